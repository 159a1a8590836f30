// The game loop's first map request from the command line, the initial profile's
// controller, and the map passes over maps loaded from their files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cCommandLine.h"
#include "script/gcEvent.h"
#include "tools/lib/ScriptWriter.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcPlayer.h"
#include "platform/eInputJoystick.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/game/ClockRunner.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/GameWriter.h"
#include "tests/game/DemoLoaderState.h"

namespace {

using namespace maptest;
// Drives gcGame from command line to running map. The fixture writes and loads a game file with
// three map entries and a separate default map; each test then sets a command line or a map
// request and calls one step of the game, or the whole loop. Results are read from the game's
// pending request, from static region and controller slots, and from the tags that scripted events
// leave in MarkLog. Much of that state outlives a test, so the fixture resets the command line,
// controllers and quit state afterwards.
constexpr uint32_t kMapA = 0x61, kMapB = 0x62, kDefault = 0x63;

class gcGameLoopTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        fixture::GameBlock g;
        // The position in this list is the number /map= takes: 0 is map A, 1 is map B, and 2 is a
        // null entry.
        g.maps = {{0, kMapA}, {0, kMapB}, {0, 0}};
        // The default is not in the list, so a fallback cannot be mistaken for a listed choice.
        g.defaultMap = {0, kDefault};
        // OnGameStarted marks 0; the rest do nothing.
        g.event = [](fixture::DataFileWriter& w, int index) {
            if (index == gcGame::kOnGameStarted)
                MarkEvent(w, 0);
            else
                fixture::Event(w, 2, {});
        };
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
        m_saved = cGetCommandLine();
        // -1 means that no controller is remembered for the slot.
        gcPlayer::s_nLocalControllerId[0] = -1;
    }
    void TearDown() override {
        cSetCommandLine(m_saved);
        gcPlayer::s_nLocalControllerId[0] = -1;
        host::ResetWPAD();
        // Undoes cQuitApp, which the loop test calls, so that later tests do not start in an
        // application that is quitting.
        cAppResetStateForTest();
        demoprogram::ReopenLoaderAfterQuit();
        MapTest::TearDown();
    }
    // Keeps the text in the fixture, so the pointer handed over stays valid until the next call
    // replaces it.
    void CommandLine(const char* text) {
        m_line = text;
        cSetCommandLine(m_line.c_str());
    }

    std::string m_line;
    const char* m_saved = nullptr;
};

TEST_F(gcGameLoopTest, MapKeyPicksAListedMapElseTheDefault) {
    struct Case {
        const char* line;
        cGUID expected;
    } cases[] = {
        {"", cGUID(0, kDefault)},        {"/map=-1 ", cGUID(0, kDefault)}, {"/map=3 ", cGUID(0, kDefault)},
        {"/map=2 ", cGUID(0, kDefault)}, {"/map=1 ", cGUID(0, kMapB)},     {"/map=0 ", cGUID(0, kMapA)},
    };
    // -1 and 3 fall outside the three entries and 2 names the null one, so all of them end at the
    // default, as does an empty line.
    for (const Case& c : cases) {
        CommandLine(c.line);
        EXPECT_EQ(game->HandleCommandLine(), c.expected) << c.line;
        EXPECT_EQ(game->GetNextMap(), c.expected) << c.line;
        EXPECT_NE(game->GetNextMapInstanceId() & 1u, 0u) << "a fresh odd instance id";
    }
}

TEST_F(gcGameLoopTest, RegionKeysAndTheRegionSetForm) {
    // A key holds sixteen hex digits, eight for each half of the GUID: 0000000a0000000b becomes
    // cGUID(0xa, 0xb).
    CommandLine("/region0=0000000a0000000b /region1=0000000c0000000d ");
    game->HandleCommandLine();
    EXPECT_EQ(gcMap::s_initialRegionsToLoad[0], cGUID(0xa, 0xb));
    EXPECT_EQ(gcMap::s_initialRegionsToLoad[1], cGUID(0xc, 0xd));

    // Both start regions are still set from the call above and region0 is even given again, so
    // finding them invalid shows that the set form clears them.
    CommandLine("/region0=0000000a0000000b /regionSet=2 ");
    game->HandleCommandLine();
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, -1) << "no group given";
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, 2);
    EXPECT_FALSE(gcMap::s_initialRegionsToLoad[0].IsValid()) << "the set form has no start regions";
    EXPECT_FALSE(gcMap::s_initialRegionsToLoad[1].IsValid());

    CommandLine("/regionSetGroup=1 /regionSet=0 ");
    game->HandleCommandLine();
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, 1);
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, 0);
}

TEST_F(gcGameLoopTest, CinematicKeySetsTheInitialCinematicSwitch) {
    // A line without the key comes first, while the flag has not yet been set.
    CommandLine("/mute ");
    game->HandleCommandLine();
    EXPECT_EQ(game->GetFlags() & gcGame::kFlagInitialCinematic, 0u);
    CommandLine("/cinematic=0000000100000002 ");
    game->HandleCommandLine();
    EXPECT_EQ(game->GetFlags() & gcGame::kFlagInitialCinematic, gcGame::kFlagInitialCinematic);
}

TEST_F(gcGameLoopTest, InitialControllerIsCheckedAndALaterPresentOneWins) {
    host::ResetWPAD();
    host::ConnectController(2);
    struct Case {
        const char* line;
        int expected;
    } cases[] = {
        {"/controller=0 ", 2},  // the first present controller is higher
        {"/controller=3 ", 3},
        {"/controller=9 ", 2},  // outside 0 to 3: counts as 0
        {"/controller=-5 ", 2},
        {"", 2},
    };
    // Only controller 2 is present. Asking for 0 moves up to 2, while asking for 3 stays at 3
    // because the present one is lower; 9 and -5 first become 0 and then 2.
    for (const Case& c : cases) {
        CommandLine(c.line);
        // The profile listing lasts a second of the OS clock.
        const gamefixture::ClockRunner clock;
        game->LoadInitialProfile();
        EXPECT_EQ(gcPlayer::s_nLocalControllerId[0], c.expected) << c.line;
    }
}

// The request changes while map A loads: A is deleted unrun and B runs on the next
// pass.
int (*s_realLoadingLoop)(const gcBackgroundLoader&) = nullptr;
// Stands in for the loading-screen loop to change the request in the middle of a load, then passes
// control to the real loop so that the load still finishes.
int ChangeRequestWhileLoading(const gcBackgroundLoader& loader) {
    gcGame::s_pGame->SetNextMapToLoad(cGUID(0, kMapB), cGUIDT<gcLoadingScreen>(), nullptr, 0);
    // The real loop is put back first, so the request changes only once and map B loads
    // undisturbed.
    gcInterfaceHooks::s_runLoadingScreenLoop = s_realLoadingLoop;
    return s_realLoadingLoop(loader);
}

TEST_F(gcGameLoopTest, ARequestChangedWhileItsMapLoadsIsLoadedAfreshAndTheOldMapNeverRuns) {
    fixture::MapBlock a, b;
    // Event 0 leaves a tag of 100 for map A or 200 for map B and the other events leave -1, so
    // filtering for 100 and above picks out the starts.
    a.event = [](fixture::DataFileWriter& w, int index) { MarkEvent(w, index == 0 ? 100 : -1); };
    b.event = [](fixture::DataFileWriter& w, int index) { MarkEvent(w, index == 0 ? 200 : -1); };
    WriteMap(0, kMapA, a, gcConfig::kPresetNoRegions);
    WriteMap(0, kMapB, b, gcConfig::kPresetNoRegions);
    // A started map ends at once.
    tGameMark::s_onRun = [] {
        if (!MarkLog().empty() && MarkLog().back() >= 100 && gcMap::s_pMap) gcMap::s_pMap->SetExit();
    };
    game->SetNextMapToLoad(cGUID(0, kMapA), cGUIDT<gcLoadingScreen>(), nullptr, 0);
    s_realLoadingLoop = gcInterfaceHooks::s_runLoadingScreenLoop;
    ASSERT_NE(s_realLoadingLoop, nullptr);
    gcInterfaceHooks::s_runLoadingScreenLoop = &ChangeRequestWhileLoading;
    game->MapPass();
    // Restored here as well, in case the pass never reached the loading loop.
    gcInterfaceHooks::s_runLoadingScreenLoop = s_realLoadingLoop;
    EXPECT_EQ(gcMap::s_pMap, nullptr) << "the stale map is deleted";
    std::vector<int> started;
    for (int tag : MarkLog())
        if (tag >= 100) started.push_back(tag);
    EXPECT_TRUE(started.empty()) << "map A never started";
    MarkLog().clear();
    // No new request is made: the one for map B, set during the first load, must still be pending.
    game->MapPass();
    started.clear();
    for (int tag : MarkLog())
        if (tag >= 100) started.push_back(tag);
    EXPECT_EQ(started, std::vector<int>{200});
    EXPECT_EQ(gcMap::s_pMap, nullptr);
}

TEST_F(gcGameLoopTest, AMapThatDoesNotLoadKeepsItsRequest) {
    // No file was written for this map, so its load fails.
    game->SetNextMapToLoad(cGUID(0, 0x6F), cGUIDT<gcLoadingScreen>(), nullptr, 0);
    // An equal id afterwards shows that the request was left alone, not issued again for the same
    // map.
    const unsigned int id = game->GetNextMapInstanceId();
    game->MapPass();
    EXPECT_EQ(gcMap::s_pMap, nullptr);
    EXPECT_EQ(game->GetNextMap(), cGUID(0, 0x6F));
    EXPECT_EQ(game->GetNextMapInstanceId(), id);
}

// A loop whose platform already asks to stop: the first request, "OnGameStarted",
// one front-end frame and the teardown.
TEST_F(gcGameLoopTest, GameStartedSaysWhetherTheDefaultMapWasRequestedAndTheProfileLoadsOtherwise) {
    host::ResetWPAD();
    host::ConnectController(1);
    struct Case {
        const char* line;
        float started;
        int controller;  // remembered for slot 0 by the initial profile; -1 when not loaded
    } cases[] = {
        {"", 1.0f, -1},
        {"/map=0 ", 0.0f, 1},
        {"/server ", 1.0f, 1},  // the default map, but the profile still loads
        {"/map=2 ", 1.0f, -1},  // a null entry: the default map
    };
    for (const Case& c : cases) {
        CommandLine(c.line);
        // Cleared for each case, so a controller remembered by the previous one cannot pass for a
        // profile load.
        gcPlayer::s_nLocalControllerId[0] = -1;
        std::vector<float> params;
        tGameMark::s_onRun = [&] { params.push_back(gcEvent::GetCurStackData()->m_fParams[0]); };
        // The quit is requested before Loop starts, which is what lets Loop return.
        cQuitApp();
        const gamefixture::ClockRunner clock;
        game->Loop();
        cAppResetStateForTest();
        // Comparing the whole vector also proves that the event ran exactly once.
        EXPECT_EQ(params, std::vector<float>{c.started}) << c.line;
        EXPECT_EQ(gcPlayer::s_nLocalControllerId[0], c.controller) << c.line;
        EXPECT_EQ(gcMap::s_pMap, nullptr);
    }
    // The last callback refers to params, which ended with its loop pass, so it must not stay
    // installed.
    tGameMark::s_onRun = nullptr;
}

}  // namespace
