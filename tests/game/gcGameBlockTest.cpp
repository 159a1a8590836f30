// The game's data block: every version's records in file order, the events put at
// their indices by name whatever the file order, the version window, and blocks that
// run short or break inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gcMap.h"
#include "tests/game/GameFixture.h"
#include "tests/support/PlatformFixture.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace {

using namespace fixture;

// Event i returns 100 + i: which event landed where shows in its result.
void DistinctEvent(DataFileWriter& w, int index) { Event(w, 2, {Return(Num(100.0f + static_cast<float>(index)))}); }

class gcGameBlockTest : public gamefixture::GameTest {
protected:
    gcGame* LoadGame(const GameBlock& g) {
        disc.Write("Games/0000000100000001.gam", GameFile(g));
        gcGame* game = gcGame::Create();
        EXPECT_NE(game, nullptr);
        m_loaded = game && game->Load();
        return game;
    }
    // What the event returns, or -1 for an empty one.
    static float Result(gcGame* game, int index) {
        const gcEvent& e = game->GetEvent(static_cast<gcGame::gcGameEvent>(index));
        if (e.IsEmpty()) return -1.0f;
        gcEventParams params;
        gcEventStackData stack;
        return e.Apply(params, stack);
    }
    bool m_loaded = false;
};

GameBlock Maps(uint32_t version) {
    GameBlock g;
    g.version = version;
    g.maps = {{0x10, 1}, {0x10, 2}, {0x10, 3}};
    g.defaultMap = {0x10, 2};
    g.spareLoadingScreen = {0x20, 9};
    g.defaultLoadingScreen = {0x20, 1};
    g.loadingScreens = {{0x20, 1}, {0x20, 2}};
    g.event = DistinctEvent;
    return g;
}

TEST_F(gcGameBlockTest, Version52PutsEveryEventAtItsIndex) {
    gcGame* game = LoadGame(Maps(52));
    ASSERT_TRUE(m_loaded);
    EXPECT_TRUE(game->IsLoaded());
    EXPECT_FALSE(game->DidLoadFail());
    for (int i = 0; i < gcGame::kNumGameEvents; ++i)
        EXPECT_EQ(Result(game, i), 100.0f + static_cast<float>(i)) << gcGame::GetEventName(i);
    // The orders that differ from the indices, named.
    EXPECT_STREQ(gcGame::GetEventName(27), "OnStreamedCinematicChained");
    EXPECT_STREQ(gcGame::GetEventName(46), "OnPlayerJoined");
    EXPECT_STREQ(gcGame::GetEventName(47), "OnPlayerLeft");
    EXPECT_STREQ(gcGame::GetEventName(34), "OnContactStartRigidBody");
    EXPECT_STREQ(gcGame::GetEventName(37), "OnContactBiped");

    EXPECT_EQ(game->GetGUID(), cGUID(1, 1));
    char name[64];
    game->GetName(name);
    EXPECT_STREQ(name, "Game");
    ASSERT_EQ(game->GetMaps().GetSize(), 3);
    EXPECT_EQ(game->GetMaps()[2], cGUID(0x10, 3));
    EXPECT_EQ(game->GetDefaultMap(), cGUID(0x10, 2));
    EXPECT_EQ(game->GetSpareLoadingScreen(), cGUID(0x20, 9));
    EXPECT_EQ(game->GetDefaultLoadingScreen(), cGUID(0x20, 1));
    ASSERT_EQ(game->GetLoadingScreens().GetSize(), 2);
    EXPECT_EQ(game->GetLoadingScreens()[1], cGUID(0x20, 2));
}

TEST_F(gcGameBlockTest, Version30ReadsTheSameMapsWithTheOldRecords) {
    GameBlock g = Maps(30);
    g.cameraEffects = 2;
    gcGame* game = LoadGame(g);
    ASSERT_TRUE(m_loaded);
    ASSERT_EQ(game->GetMaps().GetSize(), 3);
    EXPECT_EQ(game->GetMaps()[0], cGUID(0x10, 1));
    EXPECT_EQ(game->GetDefaultMap(), cGUID(0x10, 2));
    // No spare GUID before version 31: the next GUID is the default loading screen.
    EXPECT_FALSE(game->GetSpareLoadingScreen().IsValid());
    EXPECT_EQ(game->GetDefaultLoadingScreen(), cGUID(0x20, 1));
    EXPECT_EQ(game->GetLoadingScreens().GetSize(), 2);
    // The events of version 30, and none of the later ones.
    for (const GameEventSlot& e : GameEventFileOrder()) {
        const float expected = e.since <= 30 ? 100.0f + static_cast<float>(e.index) : -1.0f;
        EXPECT_EQ(Result(game, e.index), expected) << gcGame::GetEventName(e.index);
    }
}

TEST_F(gcGameBlockTest, Version40LeavesTheLaterEventsEmpty) {
    gcGame* game = LoadGame(Maps(40));
    ASSERT_TRUE(m_loaded);
    for (int empty : {3, 4, 10, 11, 19, 34, 35, 36, 37, 43, 44})
        EXPECT_EQ(Result(game, empty), -1.0f) << gcGame::GetEventName(empty);
    for (int read : {5, 13, 42, 0, 27, 47})
        EXPECT_EQ(Result(game, read), 100.0f + static_cast<float>(read)) << gcGame::GetEventName(read);
    EXPECT_EQ(game->GetMaps().GetSize(), 3);
}

// Every version of the window reads whole: each record its versions hold, no other.
TEST_F(gcGameBlockTest, EveryVersionOfTheWindowReads) {
    for (uint32_t v = 30; v <= 52; ++v) {
        gcGame* game = LoadGame(Maps(v));
        EXPECT_TRUE(m_loaded) << v;
        EXPECT_EQ(game->GetDefaultMap(), cGUID(0x10, 2)) << v;
        EXPECT_EQ(Result(game, 47), 147.0f) << v;
    }
}

TEST_F(gcGameBlockTest, CountsOfZeroGiveEmptyLists) {
    GameBlock g;
    gcGame* game = LoadGame(g);
    ASSERT_TRUE(m_loaded);
    EXPECT_EQ(game->GetMaps().GetSize(), 0);
    EXPECT_EQ(game->GetLoadingScreens().GetSize(), 0);
    EXPECT_TRUE(game->GetEvent(gcGame::kOnGameStarted).IsEmpty());
}

TEST_F(gcGameBlockTest, VersionsOutsideTheWindowFail) {
    for (uint32_t v : {29u, 53u}) {
        GameBlock g = Maps(52);
        g.version = v;
        gcGame* game = LoadGame(g);
        EXPECT_FALSE(m_loaded) << v;
        EXPECT_TRUE(game->DidLoadFail()) << v;
        EXPECT_EQ(game->GetMaps().GetSize(), 0) << v;
    }
}

// A block cut short used to end with the settings' reset and report success, so the
// run went on with half a game.
TEST_F(gcGameBlockTest, ABlockCutShortFails) {
    std::vector<uint8_t> whole = GameFile(Maps(52));
    // Cut inside the events, then just before the end marker: the end offsets now
    // point past the file.
    for (size_t keep : {whole.size() / 2, whole.size() - 12}) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(keep));
        disc.Write("Games/0000000100000001.gam", cut);
        gcGame* game = gcGame::Create();
        ASSERT_NE(game, nullptr);
        EXPECT_FALSE(game->Load()) << keep;
        EXPECT_TRUE(game->DidLoadFail()) << keep;
    }
}

TEST_F(gcGameBlockTest, ABlockBrokenInsideFails) {
    // A map count larger than the block can hold.
    std::vector<uint8_t> bytes = GameFile(Maps(52));
    const std::vector<uint8_t> three = {0, 0, 0, 3, 0, 0, 0, 0x10, 0, 0, 0, 1};
    auto at = std::search(bytes.begin(), bytes.end(), three.begin(), three.end());
    ASSERT_NE(at, bytes.end());
    at[0] = 0x7F;
    disc.Write("Games/0000000100000001.gam", bytes);
    gcGame* game = gcGame::Create();
    EXPECT_FALSE(game->Load());
    EXPECT_TRUE(game->DidLoadFail());
}

using gcGameBlockDeathTest = gcGameBlockTest;

TEST_F(gcGameBlockDeathTest, AHalfReadGameStopsTheRunWithVeHalt) {
    std::vector<uint8_t> whole = GameFile(Maps(52));
    whole.resize(whole.size() / 2);
    disc.Write("Games/0000000100000001.gam", whole);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The game loads behind a loading screen: whole frames are drawn.
    eVideoPlatform::eFrontEnd frontEnd;
    ASSERT_TRUE(fixture::StartFrames(&frontEnd));
    EXPECT_DEATH(gcGame::Run(), "veHalt");
    fixture::StopFrames(frontEnd);
}

}  // namespace

namespace {

// Read again while it runs, the game drops its map and its loading data before its
// groups are read; read by the loader's game load, it leaves them alone.
TEST_F(gcGameBlockTest, ReadingAgainWhileRunningDropsTheMapAndTheLoadingScreen) {
    disc.Write("Games/0000000100000001.gam", GameFile(Maps(52)));
    gcGame* game = gcGame::Create();
    ASSERT_NE(game, nullptr);
    for (bool byLoader : {true, false}) {
        gcGame::s_bLoaderLoadingGame = byLoader;
        gcMap::s_pMap = static_cast<gcMap*>(gcMap::New(&gcGame::s_gamePool, game));
        ASSERT_NE(game->CreateLoadingScreen(cGUID(0x20, 1)), nullptr);
        EXPECT_TRUE(game->Load()) << byLoader;
        EXPECT_EQ(gcMap::s_pMap != nullptr, byLoader);
        EXPECT_EQ(gcLoadingScreen::s_pLoadingScreen != nullptr, byLoader);
        delete gcMap::s_pMap;
    }
    gcGame::s_bLoaderLoadingGame = false;
}

}  // namespace
