// The program's shell: the joined command line, the order of start-up, game and
// shut-down, a failing start-up step, the hooks it installs, the reset notification
// and the Home Button menu notification.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "core/cApp.h"
#include "core/cFileSystem.h"
#include "core/cMemPool.h"
#include "game/gcGame.h"
#include "platform/shell/eHomeButton.h"
#include "platform/shell/gcGameCore.h"
#include "platform/shell/gcGameCoreSteps.h"
#include "script/gcEvent.h"
#include "sdk/hostcontrol.h"
#include "sdk/hostcontrol_reset.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/hostcontrol_wpad.h"

namespace {

// Runs the program's shell, gcGameCore::Run, with recording functions in place of its start-up,
// game and shut-down steps, and compares the order they leave in g_log with the expected names.
// Those recorders also note which hooks are set at chosen moments. Further fixtures call the
// shell's notifications directly: a reset, which for a known kind ends the process, and the Home
// Button menu, which runs an event of the game. Step tables, hooks, the game pointer and the
// report log are shared by the whole program, so the fixtures set and restore what they touch, and
// reading the log also empties it.
constexpr int kStart = gcGameCoreSteps::kNumStartSteps;
constexpr int kStop = gcGameCoreSteps::kNumStopSteps;

// What the recording steps saw.
std::vector<std::string> g_log;
std::string g_commandLine;
// The number of the start-up step that is to report failure; -1 matches none, as steps count from
// 0.
int g_failAtStep = -1;
bool g_hooksSeenAtFirstStep = false;
bool g_callbackBeforeGame = false;
bool g_callbackAtGame = false;

// The position in this list is the step number used by g_failAtStep and the recorders, so 3 is
// cLanguage::Initialize.
const char* const kStartNames[kStart] = {
    "eVideoPlatform::Preinitialize", "cFileSystem::Initialize",    "gcConfiguration::Initialize",
    "cLanguage::Initialize",         "eVideoPlatform::Initialize", "eHomeButton::Initialize",
    "eSafetyScreen::Show",           "eAudioPlatform::Initialize", "nwNetworkManager::Initialize",
};
// The start-up order backwards, without eSafetyScreen::Show and eVideoPlatform::Preinitialize,
// which have no step here to undo them.
const char* const kStopNames[kStop] = {
    "nwNetworkManager::Uninitialize", "eAudioPlatform::Uninitialize", "eHomeButton::Uninitialize",
    "eVideoPlatform::Uninitialize",   "cLanguage::Uninitialize",      "gcConfiguration::Uninitialize",
    "cFileSystem::Uninitialize",
};

// The step number is a template argument, so each table entry gets a function of its own that
// knows its place while keeping the signature the table calls. It returns false for the step
// chosen to fail and true otherwise.
template <int N>
bool RecordStart(const char* commandLine) {
    g_log.push_back(gcGameCoreSteps::s_start[N].name);
    if (N == 0) {
        // The file hooks are looked at in step 0 because step 1 initializes the file system, and
        // they have to be in place by then.
        g_hooksSeenAtFirstStep = cFileSystem::s_errorDisplay == &gcGameCore::DisplayFileError &&
                                 cFileSystem::s_errorBegin == &gcGameCore::BeginFileError &&
                                 cFileSystem::s_errorEnd == &gcGameCore::EndFileError &&
                                 cFileSystem::s_errorNotify == &gcGame::OnFileSystemError &&
                                 host::KPADInitialized() && host::WPADAllocatorRegistered();
    }
    // Copied out of step 1, the file system's; the argument passed to the other steps is not
    // looked at.
    if (N == 1) g_commandLine = commandLine;
    // The last start-up step is the latest moment at which the Home Button callback must still be
    // unset.
    if (N == kStart - 1) g_callbackBeforeGame = eHomeButton::s_uiCallback != nullptr;
    return g_failAtStep != N;
}

template <int N>
void RecordStop() {
    g_log.push_back(gcGameCoreSteps::s_stop[N].name);
}

void RecordGame() {
    g_log.push_back("gcGame::Run");
    g_callbackAtGame = eHomeButton::s_uiCallback == &gcGameCore::OnHomeButtonMenu;
}

// Expands to one assignment for each step number. Just the run function is replaced, so the names
// in the table stay the shell's own and end up in the log.
template <int... N>
void InstallStart(std::integer_sequence<int, N...>) {
    ((gcGameCoreSteps::s_start[N].run = &RecordStart<N>), ...);
}
template <int... N>
void InstallStop(std::integer_sequence<int, N...>) {
    ((gcGameCoreSteps::s_stop[N].run = &RecordStop<N>), ...);
}

// Lets a test go through the whole shell without starting a real service: each step's run function
// and the game are replaced before the test and put back after it.
class gcGameCoreRun : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        // A text no case expects, so a step 1 that never ran cannot pass for an empty command
        // line.
        g_commandLine = "(not called)";
        g_failAtStep = -1;
        g_hooksSeenAtFirstStep = g_callbackBeforeGame = g_callbackAtGame = false;
        // The hooks are saved before they are cleared below, so that TearDown can give back what
        // was installed before the test.
        m_display = cFileSystem::s_errorDisplay;
        m_begin = cFileSystem::s_errorBegin;
        m_end = cFileSystem::s_errorEnd;
        m_notify = cFileSystem::s_errorNotify;
        // Cleared so that hooks found in step 0 can only have been installed by this run.
        cFileSystem::s_errorDisplay = cFileSystem::s_errorBegin = cFileSystem::s_errorEnd = nullptr;
        cFileSystem::s_errorNotify = nullptr;
        eHomeButton::s_uiCallback = nullptr;
        host::ResetWPAD();
        cAppResetStateForTest();
        // Must come before the recorders go in, since it would overwrite them. It also removes
        // changes the recorders do not cover, such as a step's frames function.
        gcGameCoreSteps::RestoreDefaults();
        InstallStart(std::make_integer_sequence<int, kStart>());
        InstallStop(std::make_integer_sequence<int, kStop>());
        gcGameCoreSteps::s_runGame = &RecordGame;
    }
    void TearDown() override {
        gcGameCoreSteps::RestoreDefaults();
        cFileSystem::s_errorDisplay = m_display;
        cFileSystem::s_errorBegin = m_begin;
        cFileSystem::s_errorEnd = m_end;
        cFileSystem::s_errorNotify = m_notify;
        eHomeButton::s_uiCallback = nullptr;
        cAppResetStateForTest();
        host::ResetWPAD();
    }

    // Puts a program name in front as argv[0], which the expected command lines leave out. The
    // pointers lead into the strings of args, so args must not change once they are collected. The
    // closing null is not counted in argc.
    static bool Run(std::vector<std::string> args) {
        args.insert(args.begin(), "game");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return gcGameCore::Run(static_cast<int>(args.size()), argv.data());
    }

private:
    cFileSystem::cErrorFunc m_display = nullptr, m_begin = nullptr, m_end = nullptr;
    cFileSystem::cErrorNotifyFunc m_notify = nullptr;
};

TEST_F(gcGameCoreRun, StepTablesNameTheServicesInStartUpAndShutDownOrder) {
    gcGameCoreSteps::RestoreDefaults();
    for (int i = 0; i < kStart; ++i) EXPECT_STREQ(gcGameCoreSteps::s_start[i].name, kStartNames[i]) << i;
    for (int i = 0; i < kStop; ++i) EXPECT_STREQ(gcGameCoreSteps::s_stop[i].name, kStopNames[i]) << i;
}

TEST_F(gcGameCoreRun, StartsInOrderRunsTheGameAndShutsDownInOrder) {
    EXPECT_TRUE(Run({}));
    // Nine start-up names, the game and seven shut-down names make 17 entries.
    std::vector<std::string> expected(kStartNames, kStartNames + kStart);
    expected.push_back("gcGame::Run");
    expected.insert(expected.end(), kStopNames, kStopNames + kStop);
    EXPECT_EQ(g_log, expected);
}

TEST_F(gcGameCoreRun, InstallsControllerLibraryAndDiscHooksBeforeTheFirstStep) {
    Run({});
    EXPECT_TRUE(g_hooksSeenAtFirstStep);
    // The reset notification is the shell's.
    cResetNotifyFunc installed = cSetResetNotify(nullptr);
    // cSetResetNotify returns the function it replaces, so clearing the notification also reveals
    // what Run had installed.
    EXPECT_EQ(installed, &gcGameCore::ResetNotify);
}

// One flag is taken in the last start-up step and the other inside the game, which pins the
// installation between the two.
TEST_F(gcGameCoreRun, HomeButtonCallbackIsInstalledOnlyOnceEverythingIsUp) {
    Run({});
    EXPECT_FALSE(g_callbackBeforeGame);
    EXPECT_TRUE(g_callbackAtGame);
}

struct CommandLineCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* what;
    std::vector<std::string> args;
    std::string expected;
};

class gcGameCoreCommandLine : public gcGameCoreRun, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(gcGameCoreCommandLine, IsTheArgumentsEachFollowedByABlankCutAt255) {
    Run(GetParam().args);
    EXPECT_EQ(g_commandLine, GetParam().expected);
}

std::vector<CommandLineCase> CommandLineCases() {
    // 30 arguments of nine characters: 300 characters once each has its blank.
    std::vector<std::string> many;
    std::string manyJoined;
    for (int i = 0; i < 30; ++i) {
        many.push_back("arg" + std::string(6, static_cast<char>('a' + i % 26)));
        manyJoined += many.back() + " ";
    }
    // The limit counts the blanks too. 254 characters and a blank make exactly 255, while 300
    // characters lose their tail and their blank. Of the 30 arguments, 25 fit whole with their
    // blanks, 250 characters, and the 26th is cut to its first five, "argzz".
    return {
        {"None", {}, ""},
        {"TwoArguments", {"a", "b"}, "a b "},
        {"Switches", {"/map=2", "+mute"}, "/map=2 +mute "},
        {"OneLongArgument", {std::string(300, 'x')}, std::string(255, 'x')},
        {"ManyArguments", many, manyJoined.substr(0, 255)},
        {"ExactlyFits", {std::string(254, 'y')}, std::string(254, 'y') + " "},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, gcGameCoreCommandLine, ::testing::ValuesIn(CommandLineCases()),
                         [](const auto& info) { return std::string(info.param.what); });

class gcGameCoreFailingStep : public gcGameCoreRun, public ::testing::WithParamInterface<int> {};

TEST_P(gcGameCoreFailingStep, StopsStartUpThereAndTakesNothingDown) {
    g_failAtStep = GetParam();
    EXPECT_FALSE(Run({"a"}));
    // Every step up to the failing one ran, none after it, no game, no shut-down step.
    const std::vector<std::string> expected(kStartNames, kStartNames + GetParam() + 1);
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(eHomeButton::s_uiCallback, nullptr);
}

// The upper bound is excluded, so the parameters run from the first step to the last.
INSTANTIATE_TEST_SUITE_P(EachStep, gcGameCoreFailingStep, ::testing::Range(0, kStart));

TEST_F(gcGameCoreRun, LanguageFailureLeavesVideoAndLaterStepsUncalled) {
    g_failAtStep = 3;  // cLanguage::Initialize
    EXPECT_FALSE(Run({}));
    EXPECT_EQ(g_log, (std::vector<std::string>{"eVideoPlatform::Preinitialize", "cFileSystem::Initialize",
                                               "gcConfiguration::Initialize", "cLanguage::Initialize"}));
}

// The exit report comes once the game has ended and the last stop step has run, or
// once a start-up step has failed: the last line of the development report is its
// count of refused allocations.
bool ReportedExitYet() { return host::TakeReportLog().find("Exit report:") != std::string::npos; }

TEST_F(gcGameCoreRun, ExitReportFollowsTheLastStopStepOrAFailedStartUp) {
    // ReportedExitYet empties the log each time it looks, so the game and the last stop step each
    // see what was written since the look before. What is left after Run was written after the
    // last stop step.
    gcGameCoreSteps::s_runGame = [] { g_log.push_back(ReportedExitYet() ? "report before game end" : "game"); };
    gcGameCoreSteps::s_stop[kStop - 1].run = [] { g_log.push_back(ReportedExitYet() ? "report" : "last stop"); };
    host::TakeReportLog();
    EXPECT_TRUE(Run({}));
    ASSERT_EQ(g_log.size(), static_cast<size_t>(kStart + 1 + kStop));
    EXPECT_EQ(g_log[kStart], "game");
    EXPECT_EQ(g_log.back(), "last stop");
    std::string log = host::TakeReportLog();
    // The second search starts before the closing line break and so finds the break in front of
    // the last line; in "a\nb\n" it starts at index 2 and finds index 1. Equal positions mean that
    // the refusal count is the last line.
    EXPECT_EQ(log.rfind("\nExit report: refused allocations ["), log.rfind('\n', log.size() - 2)) << log;

    // Step 2 is gcConfiguration::Initialize.
    g_failAtStep = 2;
    g_log.clear();
    EXPECT_FALSE(Run({}));
    log = host::TakeReportLog();
    // Both lines are searched for as one text, so nothing may be reported between the failure and
    // the exit report.
    EXPECT_NE(log.find("Start-up [gcConfiguration::Initialize] failed\nExit report: map frame update ["),
              std::string::npos)
        << log;
}

// The start-up lines of the development report, in order.
std::vector<std::string> StartUpReport() {
    std::vector<std::string> lines;
    // Taking the log empties it, so a second call returns the lines of the latest run alone.
    std::istringstream in(host::TakeReportLog());
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Start-up", 0) == 0) lines.push_back(line);
    return lines;
}

TEST_F(gcGameCoreRun, DevelopmentReportNamesEachStepOnceItHasRun) {
    // A fixed count for step 6, eSafetyScreen::Show, makes its line predictable; it is the one
    // step expected to mention frames.
    gcGameCoreSteps::s_start[6].frames = [] { return 61; };
    host::TakeReportLog();
    EXPECT_TRUE(Run({}));
    std::vector<std::string> expected = {"Start-up [controller library]", "Start-up [reset handling]",
                                         "Start-up [command line]", "Start-up [disc-error hooks]"};
    for (int i = 0; i < kStart; ++i)
        expected.push_back(std::string("Start-up [") + kStartNames[i] + "] ok" + (i == 6 ? " after [61] frames" : ""));
    expected.push_back("Start-up [Home Button callback]");
    expected.push_back("Start-up [gcGame::Run]");
    EXPECT_EQ(StartUpReport(), expected);

    // A failing step is the last one reported.
    g_failAtStep = 2;
    EXPECT_FALSE(Run({}));
    const std::vector<std::string> failed = StartUpReport();
    // Four lines come before the steps, then two steps that succeed and the one that fails. The
    // callback and the game must not appear.
    ASSERT_EQ(failed.size(), 7u);
    EXPECT_EQ(failed[5], "Start-up [cFileSystem::Initialize] ok");
    EXPECT_EQ(failed[6], "Start-up [gcConfiguration::Initialize] failed");
}

// --- Reset notification ------------------------------------------------------------------

class gcGameCoreReset : public ::testing::Test {
protected:
    // Brings up the video and controller state that a reset has to undo: a connected controller
    // and a picture that is not black. Without this, the checks after the reset would hold even if
    // it did nothing.
    void SetUp() override {
        host::ResetVI();
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        VIInit();
        host::ResetWPAD();
        WPADRegisterAllocator(
            [](u32 size) { return gcGameCore::WPADAlloc(size); }, [](void* p) -> s32 { return gcGameCore::WPADFree(p); });
        KPADInit();
        host::ConnectController(0);
        // The connection is made known through the library's callbacks, so they are delivered
        // before a test begins.
        host::DeliverWPADCallbacks();
        VISetBlack(FALSE);
        VIFlush();
    }
    void TearDown() override {
        host::ResetWPAD();
        host::ResetVI();
    }
};

TEST_F(gcGameCoreReset, UnknownKindBlacksTheScreenAndDropsControllersThenReturns) {
    ASSERT_FALSE(host::VIBlack());
    ASSERT_TRUE(host::GetWPADChannel(0).connected);
    // The stop and wait counts keep running over the whole program, so the test compares them with
    // their values before the call.
    const int stops = eAudio::GetStopCount();
    const u32 waits = host::RetraceWaits();
    // Kinds 0 to 3 end the process; 4 is the first beyond them, so the call returns and its
    // effects can be examined.
    gcGameCore::ResetNotify(4);
    EXPECT_TRUE(host::VIBlack());
    EXPECT_FALSE(host::GetWPADChannel(0).connected);
    EXPECT_EQ(eAudio::GetStopCount(), stops + 1);
    EXPECT_EQ(host::RetraceWaits(), waits + 2);
}

class gcGameCoreResetDeath : public gcGameCoreReset, public ::testing::WithParamInterface<int> {};

TEST_P(gcGameCoreResetDeath, EachKnownKindLeavesThroughItsWayOut) {
    const int kind = GetParam();
    // Indexed by the reset kind, so the order matters: 0 restarts, 1 shuts down, 2 returns to the
    // menu and 3 to the data manager.
    const int codes[] = {host::kExitRestart, host::kExitShutdown, host::kExitReturnToMenu,
                         host::kExitReturnToDataManager};
    // This style starts the test program afresh for the child process instead of carrying on from
    // a fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(gcGameCore::ResetNotify(kind), ::testing::ExitedWithCode(codes[kind]), "");
}

// Must stay in step with the codes array, which has an entry for kinds 0 to 3.
INSTANTIATE_TEST_SUITE_P(Kinds, gcGameCoreResetDeath, ::testing::Range(0, 4));

TEST(gcGameCoreWPAD, AllocatorGivesAlignedBlocksFromTheMainHeapAndFreeAnswersOne) {
    // 100 is not a multiple of 32, so the alignment checked below does not simply follow from the
    // size asked for.
    void* block = gcGameCore::WPADAlloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    EXPECT_EQ(gcGameCore::WPADFree(block), 1);
}

// --- Home Button menu notification -------------------------------------------------------

// Records the first parameter of every run.
class tRecordParam : public gcAction {
    cDECLARE_TYPE(tRecordParam)
    explicit tRecordParam(cBase* owner) : gcAction(owner) {}
    float Evaluate() const override {
        // Takes the parameter from the event being run, so it records what the notification passed
        // along.
        s_seen.push_back(gcEvent::GetCurStackData()->m_fParams[0]);
        return 1.0f;
    }
    void AssignCopy(const cBase* source) override {
        // A source of another type casts to null, and then nothing is copied.
        if (const tRecordParam* other = dcast<const tRecordParam*>(source)) AssignAction(*other);
    }
    // Static, so that the const Evaluate can add to it and a test can read it without holding the
    // action.
    static std::vector<float> s_seen;
};
cDEFINE_TYPE(tRecordParam, gcAction, 0x7E5A0101u, "Test Record Param", nullptr, nullptr, 4, 0);
std::vector<float> tRecordParam::s_seen;

class gcGameCoreHomeButton : public ::testing::Test {
protected:
    void SetUp() override {
        tRecordParam::s_seen.clear();
        gcEvent::SetEventsEnabled(1);
    }
    void TearDown() override {
        // Deleting null does nothing, which covers the test that creates no game. That test also
        // needs s_pGame to be null when it starts.
        delete gcGame::s_pGame;
        gcEvent::SetEventsEnabled(1);
    }
};

TEST_F(gcGameCoreHomeButton, WithoutAGameDoesNothing) {
    ASSERT_EQ(gcGame::s_pGame, nullptr);
    gcGameCore::OnHomeButtonMenu(1);
    gcGameCore::OnHomeButtonMenu(0);
    EXPECT_TRUE(tRecordParam::s_seen.empty());
}

TEST_F(gcGameCoreHomeButton, RunsTheGamesConsoleEventWithTheMenuStateAsParameterZero) {
    gcGame* game = gcGame::Create();
    ASSERT_NE(game, nullptr);
    gcEvent& event = game->GetEvent(gcGame::kOnConsoleUI);
    // The action is allocated from the pool the game itself lives in. It goes into the list before
    // the notifications are sent, as it records nothing until the event runs.
    event.GetActions().Insert(0, new (cMemPool::GetPoolFromPtr(game), __FILE__, __LINE__) tRecordParam(nullptr));
    gcGameCore::OnHomeButtonMenu(1);
    gcGameCore::OnHomeButtonMenu(0);
    // Two entries also show that the event ran once for each call, with the integers 1 and 0
    // arriving as floats.
    EXPECT_EQ(tRecordParam::s_seen, (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(gcGameCoreHomeButton, RunsNothingWhileEventsAreDisabled) {
    gcGame* game = gcGame::Create();
    ASSERT_NE(game, nullptr);
    game->GetEvent(gcGame::kOnConsoleUI)
        .GetActions()
        .Insert(0, new (cMemPool::GetPoolFromPtr(game), __FILE__, __LINE__) tRecordParam(nullptr));
    {
        // Events are off for as long as this object lives, which is to the end of the block.
        gcEventDisable off;
        gcGameCore::OnHomeButtonMenu(1);
    }
    // The action is in place just as in the test before, so an empty record comes from the
    // disabled events and not from a missing action.
    EXPECT_TRUE(tRecordParam::s_seen.empty());
}

}  // namespace
