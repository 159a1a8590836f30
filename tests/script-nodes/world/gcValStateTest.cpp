// The controller-state and console-user-status numbers that scripts, dialogs and the
// game flow read.
#include <gtest/gtest.h>

#include "game/gcPlayer.h"
#include "platform/eInputJoystick.h"
#include "platform/eUser.h"
#include "script-nodes/world/gcValControllerState.h"
#include "script-nodes/world/gcValUserStatus.h"

namespace {

using CS = gcValControllerState;
// Asks the two Evaluate functions for numbers directly, with no node or record in between. Each
// test writes raw values into the joystick states or the user masks and checks what comes back. A
// controller index from 0 to 3 reads one pad, -1 combines the four pads, and -2 goes through the
// controllers that players hold. The fixture puts pads and players back before and after each
// test, while the user test runs outside it and saves its own masks.
constexpr eInputJoystick::eButton kConfirm = eInputJoystick::kConfirm;

class gcValControllerStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& s : eInputJoystick::s_state) s = eInputJoystick::eInputState();
        // The test of index -2 starts by relying on no player holding a controller.
        for (int p = 0; p < gcPlayer::kMaxPlayers; ++p) gcPlayer::Get(p)->SetController(-1);
    }
    void TearDown() override { SetUp(); }
    static eInputJoystick::eButtonState& Button(int c) { return eInputJoystick::s_state[c].buttons[kConfirm]; }
};

TEST_F(gcValControllerStateTest, OneControllerStates) {
    // Value and held time both come out as 0.5 by different routes: the value is passed on as
    // stored, while 300 ticks are divided by 600 ticks per second.
    Button(2).m_fValue = 0.5f;
    Button(2).m_bPressed = true;
    Button(2).m_bRepeat = true;
    Button(2).m_heldTime = 300;  // half a second
    eInputJoystick::s_state[2].lastPressed = kConfirm;
    eInputJoystick::s_state[2].batteryLow = true;
    struct Case {
        CS::gcState state;
        float expected;
    } cases[] = {
        {CS::kPressed, 1.0f},  {CS::kHeld, 1.0f},      {CS::kReleased, 0.0f},      {CS::kDoubleTap, 0.0f},
        {CS::kLastPressed, 1.0f}, {CS::kValue, 0.5f},  {CS::kHeldTime, 0.5f},      {CS::kPresent, 1.0f},
        {CS::kPresenceChanged, 0.0f}, {CS::kIndex, 2.0f}, {CS::kNone, 0.0f},       {CS::kBinding, 30.0f},
        {CS::kBatteryLow, 1.0f}, {CS::kRepeat, 1.0f}, {static_cast<CS::gcState>(20), 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(CS::Evaluate(c.state, kConfirm, 2), c.expected) << c.state;
    EXPECT_EQ(CS::Evaluate(CS::kPressed, kConfirm, 1), 0.0f) << "another controller";
}

TEST_F(gcValControllerStateTest, IndicesAboveThreeReadZeroAndNegativeOnesSum) {
    for (int c : {0, 1, 3}) Button(c).m_bPressed = true;
    // Index 4 can be assigned to a player as keyboard and mouse, but it reads 0.0 here. Even
    // kIndex gives 0.0 for 7 and doesn't echo the number.
    EXPECT_EQ(CS::Evaluate(CS::kPressed, kConfirm, 4), 0.0f);
    EXPECT_EQ(CS::Evaluate(CS::kIndex, kConfirm, 7), 0.0f);
    // Pads 0, 1 and 3 are pressed and pad 2 is not: 1 + 1 + 0 + 1 = 3.
    EXPECT_EQ(CS::Evaluate(CS::kPressed, kConfirm, -1), 3.0f);
    EXPECT_EQ(CS::Evaluate(CS::kPressed, kConfirm, -3), 0.0f) << "only -1 and -2 name sets";
}

TEST_F(gcValControllerStateTest, EveryPlayersControllerCountsASharedOneTwice) {
    Button(1).m_bPressed = true;
    Button(2).m_bPressed = true;
    EXPECT_EQ(CS::Evaluate(CS::kPressed, kConfirm, -2), 0.0f) << "no player has a controller";
    // Players 0 and 5 share pad 1, which is counted once for each of them, giving 2. Pad 2 is
    // pressed too but no player holds it, so it adds nothing.
    gcPlayer::Get(0)->SetController(1);
    gcPlayer::Get(5)->SetController(1);
    gcPlayer::Get(6)->SetController(4);  // keyboard and mouse: not a controller
    EXPECT_EQ(CS::Evaluate(CS::kPressed, kConfirm, -2), 2.0f);
}

TEST_F(gcValControllerStateTest, IdleTimeOverASetIsTheLeast) {
    eInputJoystick::s_state[0].idleTime = 1200;
    eInputJoystick::s_state[1].idleTime = 600;
    eInputJoystick::s_state[2].idleTime = 1800;
    eInputJoystick::s_state[3].idleTime = 900;
    // The pads have idled 2, 1, 3 and 1.5 seconds. The answer is the smallest, 600 / 600 = 1,
    // where button presses would be summed.
    EXPECT_FLOAT_EQ(CS::Evaluate(CS::kIdleTime, kConfirm, -1), 1.0f);
}

TEST_F(gcValControllerStateTest, BatteryReminderFiresWhenTheCountdownRestarts) {
    // The interval is in seconds and the timer in ticks. The reminder shows while the timer equals
    // the full count and the battery is low; one tick less already gives 0.0.
    const int ticks = static_cast<int>(eInputJoystick::GetTuning().batteryInterval * 600.0f);
    eInputJoystick::s_state[0].batteryWarningTimer = ticks;
    EXPECT_EQ(CS::Evaluate(CS::kBatteryReminder, kConfirm, 0), 0.0f) << "battery not low";
    eInputJoystick::s_state[0].batteryLow = true;
    EXPECT_EQ(CS::Evaluate(CS::kBatteryReminder, kConfirm, 0), 1.0f);
    eInputJoystick::s_state[0].batteryWarningTimer = ticks - 1;
    EXPECT_EQ(CS::Evaluate(CS::kBatteryReminder, kConfirm, 0), 0.0f);
}

TEST(gcValUserStatus, BitsOfUsersZeroToFifteenOnly) {
    // These masks are shared with other tests. The checks below are EXPECT and not ASSERT, so a
    // failure still reaches the lines that put them back.
    const unsigned short changed = eUser::s_nUserChangedMask, signin = eUser::s_nSigninChangedMask;
    // Bit 15 is the highest a 16-bit mask holds. User 7 is set in the other mask alone, which
    // shows that the two statuses read separate masks.
    eUser::s_nUserChangedMask = (1u << 15) | (1u << 3);
    eUser::s_nSigninChangedMask = 1u << 7;
    EXPECT_EQ(gcValUserStatus::Evaluate(gcValUserStatus::kUserChanged, 3), 1.0f);
    EXPECT_EQ(gcValUserStatus::Evaluate(gcValUserStatus::kUserChanged, 15), 1.0f);
    EXPECT_EQ(gcValUserStatus::Evaluate(gcValUserStatus::kUserChanged, 7), 0.0f);
    EXPECT_EQ(gcValUserStatus::Evaluate(gcValUserStatus::kSigninChanged, 7), 1.0f);
    EXPECT_EQ(gcValUserStatus::Evaluate(gcValUserStatus::kUserChanged, 16), 0.0f);
    EXPECT_EQ(gcValUserStatus::Evaluate(gcValUserStatus::kUserChanged, -1), 0.0f);
    // User 3's changed bit is set, so the zero is due to the unknown status.
    EXPECT_EQ(gcValUserStatus::Evaluate(static_cast<gcValUserStatus::gcStatus>(11), 3), 0.0f);
    eUser::s_nUserChangedMask = changed;
    eUser::s_nSigninChangedMask = signin;
}

}  // namespace
