// The game run loop: the fatal stop without a game file, the "Game" pool rebuilt for
// each game, a run that ends on a quit request, and the plain disc-error screen.
#include <gtest/gtest.h>

#include <vector>

#include "audio/eAudio.h"
#include "core/cApp.h"
#include "core/cFile.h"
#include "core/cFileSystem.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcGameGlobals.h"
#include "game/gcInterfaceHooks.h"
#include "network/nwNetworkManager.h"
#include "script/gcFunction.h"
#include "sdk/dvd.h"
#include "sdk/hostcontrol_dvd.h"
#include "tools/lib/DataFileWriter.h"
#include "tools/lib/GameWriter.h"
#include "ui/gcViewport.h"
#include "tests/game/GlobalPool.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/PlatformFixture.h"
#include "tests/game/DemoLoaderState.h"

namespace {

class gcGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The game loads behind a loading screen: whole frames are drawn.
        ASSERT_TRUE(fixture::StartFrames(&m_frontEnd));
        host::ResetDVD();
        cAppResetStateForTest();
        cFileSystemResetForTest();
        m_dataDir = cFile::s_dataDir;
        cFile::SetDataDirectory("");
        m_notify = cFileSystem::s_errorNotify;
        m_display = cFileSystem::s_errorDisplay;
        m_begin = cFileSystem::s_errorBegin;
        m_end = cFileSystem::s_errorEnd;
    }
    void TearDown() override {
        delete gcGame::s_pGame;
        cFileSystem::s_errorNotify = m_notify;
        cFileSystem::s_errorDisplay = m_display;
        cFileSystem::s_errorBegin = m_begin;
        cFileSystem::s_errorEnd = m_end;
        cSetFileStatusCheck(nullptr);
        cAppResetStateForTest();
        demoprogram::ReopenLoaderAfterQuit();
        host::ResetDVD();
        cFile::SetDataDirectory(m_dataDir);
        fixture::StopFrames(m_frontEnd);
    }

    fixture::DiscFolder disc;

private:
    eVideoPlatform::eFrontEnd m_frontEnd;
    cStr m_dataDir;
    cFileSystem::cErrorNotifyFunc m_notify = nullptr;
    cFileSystem::cErrorFunc m_display = nullptr, m_begin = nullptr, m_end = nullptr;
};

using gcGameDeathTest = gcGameTest;

TEST_F(gcGameDeathTest, WithoutAGameFileTheProgramStopsWithVeHalt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(gcGame::Run(), "gcGame\\(1448\\): veHalt");
}

TEST_F(gcGameDeathTest, AGameFileThatDoesNotReadStopsTheProgramToo) {
    fixture::DataFileWriter w;
    w.Begin(1).Begin(2).U32(0).End().End();  // a header block cut short, no data
    disc.Write("Games/0000000100000001.gam", w.Finish());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(gcGame::Run(), "veHalt");
}

TEST_F(gcGameTest, CreateBuildsAFreshGameInAPoolSizedByTheConfiguration) {
    gcConfig config(nullptr);
    config.nGamePoolSize = 0x123400;
    gcGame* first = gcGame::Create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gcGame::s_pGame, first);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(first), &gcGame::s_gamePool);
    EXPECT_EQ(gcGame::s_gamePool.GetFactory(), first);
    EXPECT_EQ(gcGame::s_gamePool.GetAllocator()->GetSize(), 0x123400u);
    EXPECT_EQ(first->GetGUID(), cGUID(1, 1));
    // Besides the automatic groups, the one that is never made automatically.
    EXPECT_NE(first->FindGroup(gcExternalVariable::Type()), nullptr);
    EXPECT_NE(first->FindGroup(gcFunction::Type()), nullptr);
    const unsigned int usedByOneGame = gcGame::s_gamePool.GetAllocator()->GetUsedSize();

    config.nGamePoolSize = 0x200000;
    gcGame* second = gcGame::Create();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(gcGame::s_pGame, second);
    EXPECT_EQ(gcGame::s_gamePool.GetAllocator()->GetSize(), 0x200000u);
    // The pool was emptied: it holds one game, not two.
    EXPECT_EQ(gcGame::s_gamePool.GetAllocator()->GetUsedSize(), usedByOneGame);
    delete second;
    EXPECT_EQ(gcGame::s_pGame, nullptr);
}

TEST_F(gcGameTest, ALoadedGameRunsUntilQuitAndPutsTheHooksBack) {
    // The smallest game: no maps, every event empty.
    disc.Write("Games/0000000100000001.gam", fixture::GameFile(fixture::GameBlock()));

    auto sentinel = [](cFileSystem::cFileStatus) {};
    cFileSystem::s_errorNotify = sentinel;
    // Quit once the loader has finished and the game is loaded: a quit during the
    // load would end the loader's reads (and the loader) instead.
    cSetFileStatusCheck([] {
        gcGame* game = gcGame::s_pGame;
        if (game && !gcBackgroundLoader::Get().IsRunning() && game->IsLoaded()) cQuitApp();
    });
    gcGame::Run();
    cSetFileStatusCheck(nullptr);
    EXPECT_EQ(gcGame::s_pGame, nullptr);
    EXPECT_EQ(cFileSystem::s_errorNotify, static_cast<cFileSystem::cErrorNotifyFunc>(sentinel));
    EXPECT_EQ(nwNetworkManager::s_errorNotify, nullptr);
}

// A soft restart requested in the first run builds a second game in the emptied
// pool; the second run sees the restart and quits.
struct RestartLog {
    gcGame* first = nullptr;
    int games = 0;
    bool restartedSeen = false;
    unsigned int used[2] = {};
} g_restart;

TEST_F(gcGameTest, ASoftRestartBuildsANewGameInTheEmptiedPool) {
    disc.Write("Games/0000000100000001.gam", fixture::GameFile(fixture::GameBlock()));
    g_restart = RestartLog();
    cSetFileStatusCheck([] {
        gcGame* game = gcGame::s_pGame;
        if (!game || gcBackgroundLoader::Get().IsRunning() || !game->IsLoaded()) return;
        if (!g_restart.first) {
            g_restart.first = game;
            g_restart.games = 1;
            g_restart.used[0] = gcGame::s_gamePool.GetAllocator()->GetUsedSize();
            if (!cIsAppRestarting()) cRestartApp(true);
        } else if (g_restart.games == 1 && !cIsAppRestarting()) {
            g_restart.games = 2;
            g_restart.restartedSeen = cIsAppRestarted();
            g_restart.used[1] = gcGame::s_gamePool.GetAllocator()->GetUsedSize();
            cQuitApp();
        }
    });
    gcGame::Run();
    cSetFileStatusCheck(nullptr);
    EXPECT_EQ(g_restart.games, 2);
    EXPECT_TRUE(g_restart.restartedSeen) << "the second run knows it follows a restart";
    EXPECT_EQ(gcGame::s_pGame, nullptr);
    // The pool was emptied for the second game: it holds one game, not two.
    EXPECT_GT(g_restart.used[0], 0u);
    EXPECT_EQ(g_restart.used[1], g_restart.used[0]);
}

// What each game run of one process found once its game had loaded.
struct ProgramLog {
    int runs = 0;
    bool globals[2] = {};   // the globals exist and name the update message
    bool viewports[2] = {};
} g_program;

// The program's shut-down deletes the globals with the configuration (and a test
// may take the viewports down): a program started again in the same process makes
// both afresh, or its state machines would hear no system message at all.
TEST_F(gcGameTest, AProgramStartedAgainInTheProcessMakesItsGlobalsAndViewportsAfresh) {
    EmptyGlobalPool();
    disc.Write("Games/0000000100000001.gam", fixture::GameFile(fixture::GameBlock()));
    g_program = ProgramLog();
    cSetFileStatusCheck([] {
        gcGame* game = gcGame::s_pGame;
        if (!game || gcBackgroundLoader::Get().IsRunning() || !game->IsLoaded() || cIsAppQuitting()) return;
        const int run = g_program.runs++;
        if (run > 1) return;
        const gcGameGlobals* globals = gcGameGlobals::s_pInstance;
        g_program.globals[run] = globals && globals->GetSystemMessage(gcStateMessages::kUpdate).IsValid(0);
        g_program.viewports[run] = gcInterfaceHooks::ViewportCamera(0) != nullptr;
        cQuitApp();
    });
    gcGame::Run();
    // What the shell's shut-down steps and a test's tidying leave behind.
    gcConfiguration::Uninitialize();
    gcViewport::UninitializeViewports();
    ASSERT_EQ(gcGameGlobals::s_pInstance, nullptr);
    cAppResetStateForTest();
    gcGame::Run();
    cSetFileStatusCheck(nullptr);
    ASSERT_EQ(g_program.runs, 2);
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(g_program.globals[run]) << "run " << run + 1;
        EXPECT_TRUE(g_program.viewports[run]) << "run " << run + 1;
    }
    EmptyGlobalPool();
}

// --- Disc-error screen ---------------------------------------------------------------------

struct ScreenLog {
    int begins = 0;
    int displays = 0;
    int ends = 0;
    bool pausedWhileShown = true;
    int readyAfter = 3;  // displays before the drive is ready again
    bool quitInstead = false;
} g_screen;

void Begin() { ++g_screen.begins; }
void End() { ++g_screen.ends; }
void Display() {
    ++g_screen.displays;
    g_screen.pausedWhileShown = g_screen.pausedWhileShown && eAudio::IsPaused();
    // A status seen again while the screen is up does not open a second one.
    gcGame::OnFileSystemError(cFileSystem::kCoverOpen);
    if (g_screen.displays == g_screen.readyAfter) {
        if (g_screen.quitInstead)
            cQuitApp();
        else
            host::SetDriveStatus(DVD_STATE_END);
    }
}

class gcGameDiscError : public gcGameTest {
protected:
    void SetUp() override {
        gcGameTest::SetUp();
        g_screen = ScreenLog();
        cFileSystem::s_errorBegin = &Begin;
        cFileSystem::s_errorDisplay = &Display;
        cFileSystem::s_errorEnd = &End;
        host::SetDriveStatus(DVD_STATE_COVER_OPEN);
    }
};

TEST_F(gcGameDiscError, ShowsThePlainScreenUntilTheDriveIsReady) {
    gcGame::OnFileSystemError(cFileSystem::kCoverOpen);
    EXPECT_EQ(g_screen.begins, 1);
    EXPECT_EQ(g_screen.displays, 3);
    EXPECT_EQ(g_screen.ends, 1);
    EXPECT_TRUE(g_screen.pausedWhileShown);
    EXPECT_FALSE(eAudio::IsPaused());
}

TEST_F(gcGameDiscError, EndsWhenThePlatformAsksToQuit) {
    g_screen.quitInstead = true;
    g_screen.readyAfter = 2;
    gcGame::OnFileSystemError(cFileSystem::kCoverOpen);
    EXPECT_EQ(g_screen.displays, 2);
    EXPECT_EQ(g_screen.ends, 1);
    EXPECT_FALSE(eAudio::IsPaused());
}

TEST_F(gcGameDiscError, RunsItsEventsEvenWhileEventsAreDisabled) {
    // The screen forces events on for its duration and gives the counter back.
    gcEventDisable off;
    gcGame::OnFileSystemError(cFileSystem::kCoverOpen);
    EXPECT_EQ(gcEvent::s_nEnableEvents, 0);
}

}  // namespace
