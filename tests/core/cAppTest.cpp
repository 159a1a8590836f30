// Application services: quit and restart requests, reset and power requests turned
// into the reset notification, the reset disabler, and the ways out of the program.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/cApp.h"
#include "sdk/hostcontrol_reset.h"

namespace {

// Drives the application's quit, restart and reset services through their public functions and
// checks what they report. Many tests install RecordExitCode as the reset notification, raise
// requests with the cForce functions or the host's buttons, poll with cCheckResetState or
// cUpdateOS, and compare s_codes. The application state outlives a single test, so the fixture
// resets it before and after. Handlers that end the process are run in child processes, judged by
// exit code and error output.
std::vector<int> s_codes;
void RecordExitCode(int code) { s_codes.push_back(code); }

// Every test starts from the state at program start and leaves it that way.
class cAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset has to remove the notification too: SetResetNotifyAnswersThePreviousOne
        // expects nullptr as its first answer.
        cAppResetStateForTest();
        s_codes.clear();
    }
    void TearDown() override { cAppResetStateForTest(); }
};

TEST_F(cAppTest, ApplicationFlagsHoldWhatIsSet) {
    EXPECT_FALSE(cIsAppQuitting());
    EXPECT_FALSE(cIsAppRestarting());
    EXPECT_FALSE(cIsAppRestarted());
    EXPECT_FALSE(cIsAppQuickStarted());

    cRestartedApp(true);
    cSetAppQuickStarted(true);
    EXPECT_TRUE(cIsAppRestarted());
    EXPECT_TRUE(cIsAppQuickStarted());
    EXPECT_FALSE(cIsAppQuitting());
    EXPECT_FALSE(cIsAppRestarting());
    cRestartedApp(false);
    cSetAppQuickStarted(false);
    EXPECT_FALSE(cIsAppRestarted());
    EXPECT_FALSE(cIsAppQuickStarted());
}

TEST_F(cAppTest, QuitMakesEveryLaterUpdateOSFalse) {
    EXPECT_TRUE(cUpdateOS());
    cQuitApp();
    EXPECT_TRUE(cIsAppQuitting());
    // Several polls show that the quit state lasts and is not used up by the first call.
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(cUpdateOS()) << "frame " << frame;
    cRestartApp(false);  // clearing a restart does not undo a quit
    EXPECT_FALSE(cUpdateOS());
}

TEST_F(cAppTest, RestartRequestHoldsUpdateOSUntilCleared) {
    cRestartApp(true);
    EXPECT_TRUE(cIsAppRestarting());
    EXPECT_FALSE(cUpdateOS());
    EXPECT_FALSE(cUpdateOS());
    cRestartApp(false);  // the game loop clears it at the start of each run
    EXPECT_TRUE(cUpdateOS());
}

TEST_F(cAppTest, NothingPendingNotifiesNothing) {
    // With a recorder installed, an empty s_codes proves that no call was made, not that there was
    // nobody to call.
    cSetResetNotify(RecordExitCode);
    EXPECT_FALSE(cCheckResetState());
    EXPECT_TRUE(cUpdateOS());
    EXPECT_TRUE(s_codes.empty());
    EXPECT_FALSE(cCheckPowerButton());
}

// These bits only let a table row combine requests; the notified codes are numbered separately, 0
// to 3 in the same order.
enum : unsigned { kReset = 1, kPower = 2, kSys = 4, kData = 8 };

struct RequestCase {
    unsigned requests;
    int code;
};

// The first request in code order wins, whatever else is pending.
const RequestCase kRequests[] = {
    {kReset, 0}, {kPower, 1}, {kSys, 2}, {kData, 3},
    {kReset | kPower, 0}, {kPower | kSys, 1}, {kSys | kData, 2},
    {kPower | kData, 1}, {kReset | kPower | kSys | kData, 0},
};

TEST_F(cAppTest, FirstPendingRequestIsNotifiedOnceWithItsCode) {
    for (const RequestCase& c : kRequests) {
        SCOPED_TRACE(::testing::Message() << "requests " << c.requests);
        // SetUp runs once for the whole table, and requests stay pending after a check, so each
        // row needs its own reset.
        cAppResetStateForTest();
        s_codes.clear();
        cSetResetNotify(RecordExitCode);
        if (c.requests & kReset) cForceRestart();
        if (c.requests & kPower) cForceShutdown();
        if (c.requests & kSys) cForceSysMenu();
        if (c.requests & kData) cForceDataMenu();
        EXPECT_TRUE(cCheckResetState());
        // Comparing the whole vector checks the code and also that no second one follows: for
        // kPower | kSys both requests are raised, yet only 1 may arrive.
        EXPECT_EQ(s_codes, std::vector<int>{c.code});
        // A forced shutdown counts as a power press here, and the other three requests do not.
        EXPECT_EQ(cCheckPowerButton(), (c.requests & kPower) != 0);
    }
}

TEST_F(cAppTest, ResetAndPowerButtonsTogetherNotifyRestartOnly) {
    // The host's button presses reach the application through these callbacks, so they are
    // installed before any press.
    cSetResetPowerCallbacks();
    cSetResetNotify(RecordExitCode);
    host::PressResetButton();
    host::PressPowerButton();
    EXPECT_TRUE(cCheckPowerButton());
    EXPECT_TRUE(cCheckResetState());
    EXPECT_EQ(s_codes, std::vector<int>{kResetCodeRestart});
}

TEST_F(cAppTest, PowerButtonAloneNotifiesShutdownThroughUpdateOS) {
    cSetResetPowerCallbacks();
    cSetResetNotify(RecordExitCode);
    host::PressPowerButton();
    EXPECT_TRUE(cUpdateOS());  // quit and restart are separate from reset requests
    EXPECT_EQ(s_codes, std::vector<int>{kResetCodeShutdown});
}

TEST_F(cAppTest, RequestsStayPendingAcrossChecks) {
    cForceSysMenu();
    EXPECT_TRUE(cCheckResetState());  // reported even with no notification installed
    cSetResetNotify(RecordExitCode);
    EXPECT_TRUE(cCheckResetState());
    EXPECT_TRUE(cCheckResetState());
    // Three checks ran but the first had no notification to call, which leaves two entries.
    EXPECT_EQ(s_codes, (std::vector<int>{2, 2}));
}

TEST_F(cAppTest, SetResetNotifyAnswersThePreviousOne) {
    EXPECT_EQ(cSetResetNotify(RecordExitCode), nullptr);
    EXPECT_EQ(cSetResetNotify(nullptr), RecordExitCode);
}

TEST_F(cAppTest, DisablerHoldsTheRequestUntilItEnds) {
    cSetResetPowerCallbacks();
    cSetResetNotify(RecordExitCode);
    {
        cResetDisabler hold;
        host::PressResetButton();
        EXPECT_TRUE(cUpdateOS());
        EXPECT_TRUE(cCheckResetState());  // pending, but nobody is told
        EXPECT_TRUE(s_codes.empty());
    }
    // The press made during the hold is not lost; the first poll after the scope delivers it.
    cUpdateOS();
    EXPECT_EQ(s_codes, std::vector<int>{kResetCodeRestart});
    EXPECT_EQ(cSetResetNotify(nullptr), RecordExitCode);  // the notification is back in place
}

TEST_F(cAppTest, NestedDisablersReleaseOnlyWhenTheLastEnds) {
    cSetResetNotify(RecordExitCode);
    // Optionals let the outer disabler end before the inner one, an order that nested scopes
    // cannot produce.
    std::optional<cResetDisabler> outer, inner;
    outer.emplace();
    inner.emplace();
    cForceDataMenu();
    outer.reset();  // the first to end is not the last
    cCheckResetState();
    EXPECT_TRUE(s_codes.empty());
    inner.reset();
    cCheckResetState();
    EXPECT_EQ(s_codes, std::vector<int>{kResetCodeDataMenu});

    // Once all have ended a new disabler holds back again.
    s_codes.clear();
    {
        // No new request is raised: the data menu request from above is still pending and would be
        // notified at once if nothing held it.
        cResetDisabler again;
        cCheckResetState();
        EXPECT_TRUE(s_codes.empty());
    }
    cCheckResetState();
    EXPECT_EQ(s_codes, std::vector<int>{kResetCodeDataMenu});
}

TEST_F(cAppTest, DisabledResetAnswersFalseEvenWithPowerPressed) {
    cSetResetPowerCallbacks();
    cSetResetNotify(RecordExitCode);
    // Unlike a cResetDisabler, under which cCheckResetState still answers true for a pending
    // request, this makes the answer itself false.
    cDisableReset();
    host::PressPowerButton();
    cForceRestart();
    EXPECT_FALSE(cCheckResetState());
    EXPECT_TRUE(cUpdateOS());
    EXPECT_TRUE(s_codes.empty());
    EXPECT_TRUE(cCheckPowerButton());  // the press itself is still seen
}

int s_polls = 0;
void CountPoll() { ++s_polls; }

TEST_F(cAppTest, UpdateOSPollsTheDiscOncePerFrame) {
    s_polls = 0;
    // The earlier hook is kept and put back at the end, so later tests do not poll through
    // CountPoll.
    cFileStatusCheckFunc previous = cSetFileStatusCheck(CountPoll);
    cUpdateOS();
    cUpdateOS();
    cQuitApp();
    cUpdateOS();  // polled even when quitting
    EXPECT_EQ(s_polls, 3);
    EXPECT_EQ(cSetFileStatusCheck(previous), CountPoll);
}

// The start-up shell's notification, in its simplest form: every code leaves the program.
void LeaveByCode(int code) {
    // The cases have no break because each handler ends the process, so control does not reach the
    // next one.
    switch (code) {
        case kResetCodeRestart: cHandleReset();
        case kResetCodeShutdown: cHandleShutdown();
        case kResetCodeSysMenu: cHandleSysMenu();
        case kResetCodeDataMenu: cHandleDataMenu();
    }
}

// The ways out end the process, so each runs in a child.
class cAppDeathTest : public cAppTest {
protected:
    void SetUp() override {
        cAppTest::SetUp();
        m_style = GTEST_FLAG_GET(death_test_style);
        // In this style the child starts the test program afresh and runs the test up to its death
        // statement, so SetUp and the lines before EXPECT_EXIT take effect there too. The old
        // style is saved first because the flag is global.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override {
        GTEST_FLAG_SET(death_test_style, m_style);
        cAppTest::TearDown();
    }

private:
    std::string m_style;
};

TEST_F(cAppDeathTest, EachHandlerLeavesWithItsOwnExitCode) {
    EXPECT_EXIT(cHandleReset(), ::testing::ExitedWithCode(host::kExitRestart),
                "OSRestart\\(1\\).*save region 128 bytes");
    EXPECT_EXIT(cHandleShutdown(), ::testing::ExitedWithCode(host::kExitShutdown), "OSShutdownSystem");
    EXPECT_EXIT(cHandleSysMenu(), ::testing::ExitedWithCode(host::kExitReturnToMenu), "OSReturnToMenu");
    EXPECT_EXIT(cHandleDataMenu(), ::testing::ExitedWithCode(host::kExitReturnToDataManager),
                "OSReturnToDataManager");
}

TEST_F(cAppDeathTest, PressedButtonsEndTheRunThroughTheNotification) {
    cSetResetPowerCallbacks();
    cSetResetNotify(LeaveByCode);
    // Power is pressed first and restart still wins, so the choice follows code order, not press
    // order. Each EXPECT_EXIT has its own child, so these presses do not carry over to the next
    // statement.
    EXPECT_EXIT((host::PressPowerButton(), host::PressResetButton(), cUpdateOS()),
                ::testing::ExitedWithCode(host::kExitRestart), "OSRestart");
    EXPECT_EXIT((host::PressPowerButton(), cUpdateOS()), ::testing::ExitedWithCode(host::kExitShutdown), "");
    EXPECT_EXIT((cForceSysMenu(), cUpdateOS()), ::testing::ExitedWithCode(host::kExitReturnToMenu), "");
    EXPECT_EXIT((cForceDataMenu(), cUpdateOS()), ::testing::ExitedWithCode(host::kExitReturnToDataManager), "");
}

TEST_F(cAppDeathTest, DisablerKeepsTheProgramRunningUntilItEnds) {
    cSetResetNotify(LeaveByCode);
    // The pattern wants "still running" ahead of "OSRestart", which proves that the three polls
    // inside the scope returned instead of leaving the program.
    EXPECT_EXIT(
        {
            {
                cResetDisabler hold;
                cForceRestart();
                for (int frame = 0; frame < 3; ++frame) cUpdateOS();
                fprintf(stderr, "still running\n");
            }
            cUpdateOS();
        },
        ::testing::ExitedWithCode(host::kExitRestart), "still running\n.*OSRestart");
}

}  // namespace
