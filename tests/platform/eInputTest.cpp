// The input front end: normalisation with dead zone and saturation, the press,
// release, double-tap and auto-repeat edges of a button record, and the freeze of
// an update that does not read the devices.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/eEngine.h"
#include "platform/eInput.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputKeyboard.h"
#include "platform/eInputMouse.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/support/PlatformFixture.h"

namespace {

using eButtonState = eInput::eButtonState;

// The input clock is a program-wide static; every test sets it and puts it back.
class eInputClock : public ::testing::Test {
protected:
    void SetUp() override { m_saved = eInput::s_curTime; }
    void TearDown() override { eInput::s_curTime = m_saved; }

    // One frame of a device: raw value in, then the update against the record as it
    // stood before the read.
    static void Frame(eButtonState& b, int time, float raw, float deadZone = 0.0f, float saturation = 0.0f) {
        eInput::s_curTime = time;
        const eButtonState previous = b;
        b = raw;
        b.Update(previous, deadZone, saturation);
    }

private:
    cTimeValue m_saved;
};

TEST(eInputModule, RegistersItsStartAndStop) {
    const eEngine::eModuleFunctions f = eEngine::GetModuleFunctions(eEngine::kInput);
    EXPECT_EQ(f.initialize, &eInput::Initialize);
    EXPECT_EQ(f.uninitialize, &eInput::Uninitialize);
    EXPECT_EQ(f.flip, nullptr);
}

// --- ComputeNormalized --------------------------------------------------------------

struct NormalizedCase {
    float value, deadZone, saturation, expected;
};

TEST(eButtonState, ComputeNormalizedStretchesBetweenTheZones) {
    const NormalizedCase cases[] = {
        {0.5f, 0.2f, 0.1f, 0.3f / 0.7f},     // (0.5 - 0.2) / (1 - 0.2 - 0.1)
        {-0.5f, 0.2f, 0.1f, -0.3f / 0.7f},   // the same with the sign of the value
        {-0.95f, 0.2f, 0.1f, -1.0f},         // beyond -(1 - 0.1): full scale
        {0.9f, 0.2f, 0.1f, 1.0f},            // exactly at 1 - saturation
        {0.2f, 0.2f, 0.1f, 0.0f},            // exactly at the dead zone
        {-0.15f, 0.2f, 0.1f, 0.0f},          // inside the dead zone
        {0.55f, 0.1f, 0.0f, 0.5f},           // (0.55 - 0.1) / 0.9
        {0.25f, 0.0f, 0.0f, 0.25f},          // no zones: unchanged
        {3.0f, 0.0f, 0.0f, 1.0f},            // no zones: clamped
        {-2.0f, 0.0f, 0.0f, -1.0f},
        {0.0f, 0.1f, 0.08f, 0.0f},
    };
    for (const NormalizedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " dead zone " << c.deadZone << " saturation "
                                        << c.saturation);
        EXPECT_NEAR(eButtonState::ComputeNormalized(c.value, c.deadZone, c.saturation), c.expected, 1e-6f);
    }
}

TEST(eButtonState, ZonesThatMeetLeaveNothingToStretch) {
    // Dead zone and saturation covering the whole range read 0 everywhere rather
    // than dividing by zero (the test main traps that).
    EXPECT_EQ(eButtonState::ComputeNormalized(0.7f, 0.5f, 0.5f), 0.0f);
    EXPECT_EQ(eButtonState::ComputeNormalized(-1.0f, 0.6f, 0.5f), 0.0f);
    EXPECT_EQ(eButtonState::ComputeNormalized(1.0f, 0.0f, 1.0f), 0.0f);
}

TEST(eButtonState, AssigningAFloatStoresTheValueOnly) {
    eButtonState b;
    b.m_bPressed = true;
    b.m_pressTime = 77;
    b = 0.25f;
    EXPECT_EQ(b.m_fValue, 0.25f);
    EXPECT_TRUE(b.m_bPressed);
    EXPECT_EQ(static_cast<int>(b.m_pressTime), 77);
}

// --- Press and release --------------------------------------------------------------

struct EdgeCase {
    float before, raw, deadZone;
    bool pressed, released;
};

TEST_F(eInputClock, PressAndReleaseFollowTheNormalisedValue) {
    const EdgeCase cases[] = {
        {0.0f, 0.3f, 0.0f, true, false},
        {0.3f, 0.7f, 0.0f, false, false},  // a change between non-zero values is no edge
        {0.7f, 0.0f, 0.0f, false, true},
        {0.0f, 0.0f, 0.0f, false, false},
        {0.0f, -0.2f, 0.0f, true, false},  // negative values press too
        {0.0f, 0.03f, 0.04f, false, false},  // inside the dead zone reads 0
        {0.5f, 0.03f, 0.04f, false, true},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.raw << " dead zone " << c.deadZone);
        eButtonState b;
        b = c.before;
        b.m_pressTime = b.m_repeatTime = 990;  // a hold too young to repeat
        Frame(b, 1000, c.raw, c.deadZone);
        EXPECT_EQ(b.m_bPressed, c.pressed);
        EXPECT_EQ(b.m_bReleased, c.released);
        EXPECT_EQ(b.m_bRepeat, c.pressed);
    }
}

TEST_F(eInputClock, ReleaseClearsTheHoldAndKeepsThePressTime) {
    eButtonState b;
    Frame(b, 1000, 1.0f);
    Frame(b, 1090, 1.0f);
    EXPECT_EQ(static_cast<int>(b.m_heldTime), 90);
    Frame(b, 1100, 0.0f);
    EXPECT_TRUE(b.m_bReleased);
    EXPECT_EQ(static_cast<int>(b.m_heldTime), 0);
    EXPECT_EQ(static_cast<int>(b.m_pressTime), 1000);
}

// --- Double tap ---------------------------------------------------------------------

TEST_F(eInputClock, DoubleTapNeedsTheSecondPressWithinAQuarterSecond) {
    const struct {
        int gap;
        bool doubleTap;
    } cases[] = {{149, true}, {150, false}, {20, true}, {600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "presses " << c.gap << " ticks apart");
        eButtonState b;
        Frame(b, 1000, 1.0f);
        EXPECT_TRUE(b.m_bPressed);
        EXPECT_FALSE(b.m_bDoubleTap);  // the previous press (time 0) is long past
        Frame(b, 1010, 0.0f);
        EXPECT_FALSE(b.m_bDoubleTap);
        Frame(b, 1000 + c.gap, 1.0f);
        EXPECT_TRUE(b.m_bPressed);
        EXPECT_EQ(b.m_bDoubleTap, c.doubleTap);
        EXPECT_EQ(static_cast<int>(b.m_pressTime), 1000 + c.gap);
        // Only the frame of the press reports it.
        Frame(b, 1000 + c.gap + 10, 1.0f);
        EXPECT_FALSE(b.m_bDoubleTap);
    }
}

// --- Auto-repeat ---------------------------------------------------------------------

TEST_F(eInputClock, HeldInputRepeatsAfterTheDelayThenAtTheRepeatInterval) {
    // Held from time 0. The delay must be exceeded (300 gives none, 301 does), and
    // later repeats need more than 37 ticks since the last one (exactly 37 gives none).
    const struct {
        int time;
        bool repeat;
    } frames[] = {{0, true},    {10, false},  {300, false}, {301, true},  {338, false},
                  {339, true},  {376, false}, {377, true},  {400, false}, {415, true}};
    eButtonState b;
    for (const auto& f : frames) {
        SCOPED_TRACE(testing::Message() << "time " << f.time);
        Frame(b, f.time, 1.0f);
        EXPECT_EQ(b.m_bRepeat, f.repeat);
        EXPECT_EQ(static_cast<int>(b.m_heldTime), f.time);
        EXPECT_EQ(b.m_bPressed, f.time == 0);
    }
}

TEST_F(eInputClock, AtSixtyHertzAHeldInputRepeatsEveryFourthFrameAfterHalfASecond) {
    // Frames of 10 ticks from time 0: the first hold past 300 is at 310, then the
    // next frame more than 37 after the last repeat, i.e. every 40 ticks.
    const int expected[] = {0, 310, 350, 390, 430, 470};
    std::vector<int> repeats;
    eButtonState b;
    for (int t = 0; t <= 500; t += 10) {
        Frame(b, t, 0.8f);
        if (b.m_bRepeat) repeats.push_back(t);
    }
    EXPECT_EQ(repeats, std::vector<int>(std::begin(expected), std::end(expected)));
}

TEST_F(eInputClock, TimesAreComparedAcrossTheClockWrap) {
    // The clock wraps like every time value; a press just before the wrap still
    // gives a hold of the ticks that passed, not a huge negative one.
    eButtonState b;
    Frame(b, INT_MAX - 100, 1.0f);
    Frame(b, INT_MIN + 250, 1.0f);  // 351 ticks later
    EXPECT_EQ(static_cast<int>(b.m_heldTime), 351);
    EXPECT_TRUE(b.m_bRepeat);
}

// --- Shared device steps ------------------------------------------------------------

TEST(eInputDevice, PresenceCheckReportsChangesAndWhetherToProcess) {
    const struct {
        bool before, now, process, changed;
    } cases[] = {
        {true, true, true, false},
        {true, false, true, true},   // just lost: processed once so its values drop
        {false, false, false, false},
        {false, true, true, true},
    };
    for (const auto& c : cases) {
        bool present = c.before;
        bool changed = !c.changed;
        EXPECT_EQ(eInputDevice::CheckPresent(c.now, present, changed), c.process);
        EXPECT_EQ(present, c.now);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(eInputDevice, IdleTimeGrowsOnlyWhileNothingChangesAndCounting) {
    cTimeValue idle = 50;
    eInputDevice::UpdateIdle(idle, true, 10, true);
    EXPECT_EQ(static_cast<int>(idle), 60);
    eInputDevice::UpdateIdle(idle, true, 10, false);
    EXPECT_EQ(static_cast<int>(idle), 60);
    eInputDevice::UpdateIdle(idle, false, 10, true);
    EXPECT_EQ(static_cast<int>(idle), 0);
    idle = 50;
    eInputDevice::UpdateIdle(idle, false, 10, false);
    EXPECT_EQ(static_cast<int>(idle), 0);
}

TEST(eInputDevice, RecordsCompareByteForByteIncludingTimes) {
    eButtonState a[2], b[2];
    EXPECT_TRUE(eInputDevice::SameRecords(a, b, 2));
    b[1].m_repeatTime = 1;
    EXPECT_FALSE(eInputDevice::SameRecords(a, b, 2));
    EXPECT_TRUE(eInputDevice::SameRecords(a, b, 1));
}

TEST_F(eInputClock, ResetUIDropsTheEdgesAndRestartsTheHold) {
    eButtonState b;
    Frame(b, 0, 1.0f);
    Frame(b, 1000, 1.0f);  // held long enough to repeat
    ASSERT_TRUE(b.m_bRepeat);
    eInputDevice::ResetUIButton(b);
    EXPECT_EQ(b.m_fValue, 1.0f);
    EXPECT_FALSE(b.m_bPressed);
    EXPECT_FALSE(b.m_bRepeat);
    EXPECT_FALSE(b.m_bDoubleTap);
    EXPECT_EQ(static_cast<int>(b.m_pressTime), 1000);
    EXPECT_EQ(static_cast<int>(b.m_heldTime), 0);
    // The hold counts from the reset: the full delay again before a repeat.
    Frame(b, 1300, 1.0f);
    EXPECT_FALSE(b.m_bRepeat);
    Frame(b, 1301, 1.0f);
    EXPECT_TRUE(b.m_bRepeat);
}

// --- Frozen updates -----------------------------------------------------------------

class eInputFreeze : public eInputClock {
protected:
    void SetUp() override {
        eInputClock::SetUp();
        eInputMouse::Reset();
        eInputKeyboard::Reset();
    }
    void TearDown() override {
        eInputMouse::Reset();
        eInputKeyboard::Reset();
        eInputClock::TearDown();
    }

    // A record held since time 0 that would repeat at time 1000 if read.
    static void HoldSinceZero(eButtonState& b) {
        b = eButtonState();
        b = 1.0f;
        b.m_heldTime = 990;
        b.m_pressTime = 0;
        b.m_repeatTime = 0;
    }
    static void ExpectFrozen(const eButtonState& b, float value, int now) {
        EXPECT_EQ(b.m_fValue, value);
        EXPECT_FALSE(b.m_bPressed);
        EXPECT_FALSE(b.m_bReleased);
        EXPECT_FALSE(b.m_bDoubleTap);
        EXPECT_FALSE(b.m_bRepeat);
        EXPECT_EQ(static_cast<int>(b.m_pressTime), now);
        EXPECT_EQ(static_cast<int>(b.m_heldTime), 0);
    }
};

TEST_F(eInputFreeze, WithoutDeviceReadsValuesStayAndNoEdgesArise) {
    eInputMouse::SetEnabled(0, true);
    eInputKeyboard::SetEnabled(true);
    HoldSinceZero(eInputMouse::s_state.buttons[0]);
    HoldSinceZero(eInputKeyboard::s_state.keys[eInputKeyboard::kKeyA]);

    // The same record, read as usual, would auto-repeat now.
    eInput::s_curTime = 1000;
    eButtonState read = eInputMouse::s_state.buttons[0];
    read.Update(read, 0.0f, 0.0f);
    EXPECT_TRUE(read.m_bRepeat);

    eInputMouse::Update(10, false, true);
    eInputKeyboard::Update(10, false, true);
    ExpectFrozen(eInputMouse::s_state.buttons[0], 1.0f, 1000);
    ExpectFrozen(eInputKeyboard::s_state.keys[eInputKeyboard::kKeyA], 1.0f, 1000);
    EXPECT_EQ(eInputKeyboard::s_state.lastChar, 0);
    // The freeze touched no presence.
    EXPECT_TRUE(eInputMouse::s_state.present);
    EXPECT_FALSE(eInputMouse::s_state.changed);
    EXPECT_TRUE(eInputKeyboard::s_state.present);
}

TEST_F(eInputFreeze, AfterAFreezeAHeldInputNeedsTheWholeDelayAgain) {
    eInputMouse::SetEnabled(0, true);
    HoldSinceZero(eInputMouse::s_state.buttons[2]);
    eInput::s_curTime = 1000;
    eInputMouse::Update(10, false, true);
    ExpectFrozen(eInputMouse::s_state.buttons[2], 1.0f, 1000);

    eButtonState b = eInputMouse::s_state.buttons[2];
    Frame(b, 1300, 1.0f);
    EXPECT_FALSE(b.m_bRepeat);
    Frame(b, 1301, 1.0f);
    EXPECT_TRUE(b.m_bRepeat);
}

// --- The front end over all three devices ------------------------------------------

// The whole input module started over the controller stand-in, with no controller
// connected.
class eInputFrontEnd : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedTime = eInput::s_curTime;
        host::ResetWPAD();
        fixture::StartControllerLibrary();
        ASSERT_TRUE(eInput::Initialize());
        eInput::s_curTime = 1000;
    }
    void TearDown() override {
        eInput::Uninitialize();
        eInput::Reset();
        host::ResetWPAD();
        eInput::s_curTime = m_savedTime;
    }

    static eButtonState& Pad(int i, int b) { return eInputJoystick::s_state[i].buttons[b]; }
    static eButtonState& Mouse(int b) { return eInputMouse::s_state.buttons[b]; }
    static eButtonState& Key(int k) { return eInputKeyboard::s_state.keys[k]; }

    // Held since time 0, so a read at time 1000 would auto-repeat.
    static void HoldSinceZero(eButtonState& b) {
        b = eButtonState();
        b = 1.0f;
        b.m_heldTime = 990;
    }

private:
    cTimeValue m_savedTime;
};

TEST_F(eInputFrontEnd, StartLeavesMouseAndKeyboardOffAndEverythingPresent) {
    EXPECT_FALSE(eInputMouse::IsEnabled(0));
    EXPECT_FALSE(eInputKeyboard::IsEnabled());
    EXPECT_TRUE(eInputMouse::IsPresent(0));
    EXPECT_TRUE(eInputKeyboard::IsPresent());
    for (int i = 0; i < eInputJoystick::kMaxControllers; ++i) EXPECT_TRUE(eInputJoystick::s_state[i].present);
}

TEST_F(eInputFrontEnd, ResetClearsEveryDevice) {
    eInputMouse::SetEnabled(0, true);
    Mouse(2) = 1.0f;
    Key(eInputKeyboard::kKeyQ) = 1.0f;
    Pad(0, eInputJoystick::kFace1) = 1.0f;
    eInput::Reset();
    EXPECT_FALSE(eInputMouse::IsEnabled(0));
    EXPECT_EQ(Mouse(2).m_fValue, 0.0f);
    EXPECT_EQ(Key(eInputKeyboard::kKeyQ).m_fValue, 0.0f);
    EXPECT_EQ(Pad(0, eInputJoystick::kFace1).m_fValue, 0.0f);
}

TEST_F(eInputFrontEnd, FrozenUpdateAdvancesTheClockAndFreezesEveryDevice) {
    eInputMouse::SetEnabled(0, true);
    eInputKeyboard::SetEnabled(true);
    HoldSinceZero(Pad(0, eInputJoystick::kFace1));
    HoldSinceZero(Mouse(0));
    HoldSinceZero(Key(eInputKeyboard::kKeyA));

    eInput::Update(10, false, true);
    EXPECT_EQ(static_cast<int>(eInput::s_curTime), 1010);
    for (eButtonState* b : {&Pad(0, eInputJoystick::kFace1), &Mouse(0), &Key(eInputKeyboard::kKeyA)}) {
        EXPECT_EQ(b->m_fValue, 1.0f);
        EXPECT_FALSE(b->m_bPressed);
        EXPECT_FALSE(b->m_bReleased);
        EXPECT_FALSE(b->m_bDoubleTap);
        EXPECT_FALSE(b->m_bRepeat);
        EXPECT_EQ(static_cast<int>(b->m_pressTime), 1010);
    }
}

TEST_F(eInputFrontEnd, CountIdleReachesEveryDevice) {
    for (bool countIdle : {true, false}) {
        SCOPED_TRACE(countIdle ? "counting" : "not counting");
        eInput::Reset();
        eInput::RecheckPresent();
        eInputMouse::SetEnabled(0, true);
        eInputKeyboard::SetEnabled(true);
        eInputMouse::s_state.idleTime = 100;
        eInputKeyboard::s_state.idleTime = 100;
        eInputJoystick::s_state[0].idleTime = 100;
        // Nothing is connected or held: the update finds every device gone, and
        // since no value changes the idle time runs on when counted.
        eInput::Update(10, true, countIdle);
        const int expected = countIdle ? 110 : 100;
        EXPECT_EQ(static_cast<int>(eInputMouse::GetIdleTime(0)), expected);
        EXPECT_EQ(static_cast<int>(eInputKeyboard::GetIdleTime()), expected);
        EXPECT_EQ(static_cast<int>(eInputJoystick::GetIdleTime(0)), expected);
    }
}

TEST_F(eInputFrontEnd, IdleResetAndPresenceRecheckReachEveryDevice) {
    eInputMouse::s_state.idleTime = 50;
    eInputKeyboard::s_state.idleTime = 50;
    eInputMouse::s_state.present = false;
    eInputKeyboard::s_state.present = false;
    for (int i = 0; i < eInputJoystick::kMaxControllers; ++i) {
        eInputJoystick::s_state[i].idleTime = 50 + i;
        eInputJoystick::s_state[i].present = false;
    }
    eInput::ResetIdleTime();
    eInput::RecheckPresent();
    EXPECT_EQ(static_cast<int>(eInputMouse::GetIdleTime(0)), 0);
    EXPECT_EQ(static_cast<int>(eInputKeyboard::GetIdleTime()), 0);
    EXPECT_TRUE(eInputMouse::IsPresent(0));
    EXPECT_TRUE(eInputKeyboard::IsPresent());
    for (int i = 0; i < eInputJoystick::kMaxControllers; ++i) {
        EXPECT_EQ(static_cast<int>(eInputJoystick::GetIdleTime(i)), 0) << i;
        EXPECT_TRUE(eInputJoystick::s_state[i].present) << i;
    }
}

TEST_F(eInputFrontEnd, ResetUIDropsTheInterfaceEdgesOfControllersAndKeyboard) {
    for (eButtonState* b : {&Pad(1, eInputJoystick::kConfirm), &Key(eInputKeyboard::kKeyUIConfirm)}) {
        *b = eButtonState();
        *b = 1.0f;
        b->Update(eButtonState(), 0.0f, 0.0f);
        ASSERT_TRUE(b->m_bPressed);
    }
    eInput::ResetUI();
    for (eButtonState* b : {&Pad(1, eInputJoystick::kConfirm), &Key(eInputKeyboard::kKeyUIConfirm)}) {
        EXPECT_FALSE(b->m_bPressed);
        EXPECT_FALSE(b->m_bRepeat);
        EXPECT_EQ(b->m_fValue, 1.0f);
        EXPECT_EQ(static_cast<int>(b->m_pressTime), 1000);
    }
}

TEST_F(eInputFrontEnd, NothingToDrawWithoutCursors) { EXPECT_FALSE(eInput::WillDraw()); }

}  // namespace
