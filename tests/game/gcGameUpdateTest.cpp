// The game's per-frame update over a game read from its file: controller and
// console-user events, and the end of a map visit.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/gcScriptNodeHooks.h"
#include "platform/eInputJoystick.h"
#include "platform/eUser.h"
#include "script/gcEvent.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/GameWriter.h"

namespace {

using namespace maptest;

// Runs single game updates against static controller and user state and checks which events the
// game applied. Running an event adds its index to MarkLog() and its parameter 0 to m_params, so
// the two logs grow in step until Taken() pairs and empties them. The input flags and user masks
// outlive a test, so SetUp saves the masks and status hook and clears the flags and masks, and
// TearDown puts things back before the base class tears down the game.
class gcGameUpdateTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // Every event marks its index and logs the stack's parameter 0 with it.
        fixture::GameBlock g;
        g.event = [](fixture::DataFileWriter& w, int index) { MarkEvent(w, index); };
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
        tGameMark::s_onRun = [this] {
            // With no stack data the log gets -1, which no test expects, so it can't pass for a
            // real parameter of 0.
            const gcEventStackData* s = gcEvent::GetCurStackData();
            m_params.push_back(s ? s->m_fParams[0] : -1.0f);
        };
        // Flags left over from another test would add events to the first update. The warning
        // timers are not reset here, so a test that sets one must zero it itself.
        for (auto& s : eInputJoystick::s_state) s.changed = s.batteryLow = false;
        m_userChanged = eUser::s_nUserChangedMask;
        m_signinChanged = eUser::s_nSigninChangedMask;
        eUser::s_nUserChangedMask = eUser::s_nSigninChangedMask = 0;
        m_userStatus = gcScriptNodeHooks::s_userStatus;
    }
    void TearDown() override {
        for (auto& s : eInputJoystick::s_state) s.changed = s.batteryLow = false;
        eUser::s_nUserChangedMask = m_userChanged;
        eUser::s_nSigninChangedMask = m_signinChanged;
        gcScriptNodeHooks::s_userStatus = m_userStatus;
        MapTest::TearDown();
    }
    // (event index, parameter 0) of each event applied since the last call.
    std::vector<std::pair<int, float>> Taken() {
        std::vector<std::pair<int, float>> out;
        // Pairs by position: m_params needs an entry for each mark, and both logs must be cleared
        // together or later pairs would shift.
        for (size_t i = 0; i < MarkLog().size(); ++i) out.emplace_back(MarkLog()[i], m_params[i]);
        MarkLog().clear();
        m_params.clear();
        return out;
    }

    std::vector<float> m_params;
    unsigned short m_userChanged = 0, m_signinChanged = 0;
    float (*m_userStatus)(int, int) = nullptr;
};

using TakenLog = std::vector<std::pair<int, float>>;

TEST_F(gcGameUpdateTest, QuietFrameAppliesNothing) {
    game->Update(cTimeValue(20));
    EXPECT_EQ(Taken(), TakenLog{});
}

TEST_F(gcGameUpdateTest, TwoControllersChangingInOneFrameApplyOnControllerChangedOnce) {
    eInputJoystick::s_state[1].changed = true;
    eInputJoystick::s_state[3].changed = true;
    game->Update(cTimeValue(20));
    // Slots 1 and 3 both changed, yet one entry is expected, and its parameter 0 names neither
    // slot.
    EXPECT_EQ(Taken(), (TakenLog{{gcGame::kOnControllerChanged, 0.0f}}));
}

TEST_F(gcGameUpdateTest, BatteryReminderAppliesOnControllerBatteryLow) {
    // The reminder fires on the update its countdown restarts at the full interval.
    const int ticks = static_cast<int>(eInputJoystick::GetTuning().batteryInterval * 600.0f);
    ASSERT_GT(ticks, 0);
    eInputJoystick::s_state[2].batteryLow = true;
    eInputJoystick::s_state[2].batteryWarningTimer = ticks;
    game->Update(cTimeValue(20));
    EXPECT_EQ(Taken(), (TakenLog{{gcGame::kOnControllerBatteryLow, 0.0f}}));
    // batteryLow is still set, so the timer being 20 below the full interval is the only
    // difference from the update that fired.
    eInputJoystick::s_state[2].batteryWarningTimer = ticks - 20;
    game->Update(cTimeValue(20));
    EXPECT_EQ(Taken(), TakenLog{}) << "counting down: no reminder";
    eInputJoystick::s_state[2].batteryWarningTimer = 0;
}

TEST_F(gcGameUpdateTest, UsersThreeAndSevenApplyOnConsoleUserChangedInOrderAndAreCleared) {
    eUser::s_nUserChangedMask = 1u << 3;
    eUser::s_nSigninChangedMask = 1u << 7;  // a sign-in change counts as well
    game->Update(cTimeValue(20));
    // The bit's position becomes parameter 0: bit 3 gives 3.0 and bit 7 gives 7.0, in ascending
    // order although they come from different masks.
    EXPECT_EQ(Taken(), (TakenLog{{gcGame::kOnConsoleUserChanged, 3.0f}, {gcGame::kOnConsoleUserChanged, 7.0f}}));
    EXPECT_EQ(eUser::s_nUserChangedMask, 0);
    // The sign-in mask is its owner's to clear; the user-changed bit is the game's.
    EXPECT_EQ(eUser::s_nSigninChangedMask, 1u << 7);
}

TEST_F(gcGameUpdateTest, ChangedBitIsClearedEvenWhenTheStatusReadsZero) {
    gcScriptNodeHooks::s_userStatus = [](int, int) { return 0.0f; };
    // Bit 15 is the top bit of a 16-bit mask, so the clearing is checked at the upper end too.
    eUser::s_nUserChangedMask = (1u << 5) | (1u << 15);
    game->Update(cTimeValue(20));
    EXPECT_EQ(Taken(), TakenLog{});
    EXPECT_EQ(eUser::s_nUserChangedMask, 0);
}

TEST_F(gcGameUpdateTest, MapEndedAppliesItsEventAndDropsPendingCaptureRequests) {
    game->GetSettings().SetCaptureFlags(0xF);
    game->OnMapEnded();
    EXPECT_EQ(Taken(), (TakenLog{{gcGame::kOnMapEnded, 0.0f}}));
    // Of 0xF only the low two bits (0x3) are dropped; 0xC must survive the end of the map.
    EXPECT_EQ(game->GetSettings().GetCaptureFlags(), 0xCu);
}

}  // namespace
