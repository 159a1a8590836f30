// The running game captured into a buffer and put back from it: the requests and the
// frames they run in, refusals, overflows, restores across maps, the game's and the
// map's saved forms, and a round trip that must give the same bytes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/cGroup.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcGameSettings.h"
#include "game/gcSaveHeaders.h"
#include "game/gcStreamedCinematic.h"
#include "game/gcTimer.h"
#include "game/gcTrigger.h"
#include "network/netgame/gcNetGame.h"
#include "physics/ePhysics.h"
#include "script/gcFunction.h"
#include "tests/game/MapFixture.h"

using namespace maptest;

namespace gamecapturetest {

// Low words of the GUIDs, with the high word 0. SetUp puts the same region into both maps, so a
// test can reach it from either one.
constexpr uint32_t kMapA = 0x3D0000u, kMapB = 0x3D0001u;
constexpr uint32_t kRegion = 0xD1;

// The four event tags run from 1001 to 1004. The offset of 1000 keeps them apart in the mark log
// from the game's events, which SetUp tags with their plain indices.
fixture::InlineObject CaptureTimer(uint32_t b) {
    return {gcTimer::Type()->GetTypeId(), {0, b}, "Timer", [](fixture::DataFileWriter& w) {
                w.Begin(1).ObjectBlock("timer").U32(0).S32(6000);
                for (int tag = 1; tag <= 4; ++tag) MarkEvent(w, 1000 + tag);
                w.End();
            }};
}

// Runs a small game with two maps and two capture buffers. Tests only file requests with Capture
// and Restore; nothing happens until HandleSaveGame, which stands for one frame and returns
// whether that frame is to be drawn. What the scripts did is read back from the mark log.
class gcGameCaptureTest : public MapTest {
protected:
    // The order matters: the game block must be on disc before Load reads it, and the loaded game
    // must exist before SizeBuffers resizes the buffers of its settings.
    void SetUp() override {
        MapTest::SetUp();
        ASSERT_TRUE(services.Start());
        fixture::GameBlock g;
        g.maps = {{0, kMapA}, {0, kMapB}};
        // The tag of a game event is its index, so Logged(gcGame::kOnGameCaptured) and the like
        // can take the enum value directly.
        g.event = [](fixture::DataFileWriter& w, int index) { MarkEvent(w, index); };
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
        fixture::RegionContent c;
        c.groups = {{gcTimerGroup::Type()->GetTypeId(), {CaptureTimer(0xD10), CaptureTimer(0xD11)}}};
        disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, kRegion)), fixture::RegionFile(0, kRegion, 4, 11, c));
        for (uint32_t m : {kMapA, kMapB}) {
            fixture::MapBlock block;
            block.groups = {{"G", {{0x10, {{0, kRegion}}}}}};
            // Starting a map with this preset leaves region slot 0 empty; tests that need the
            // region call LoadRegion themselves.
            WriteMap(0, m, block, gcConfig::kPresetNoRegions);
        }
        SizeBuffers(0x8000, 0x4000);
        // "OnGameCanCapture" has actions here: they must answer non-zero to allow it.
        tGameMark::s_bReturn = true;
        // The result every marked event returns. It is static, so a test that wants a refusal sets
        // it to 0 and the next SetUp puts it back to 1.
        tGameMark::s_fResult = 1.0f;
    }
    // Puts back the statics the tests change, then takes things down from the inside out: regions
    // before the map that holds them, and the map before the services stop.
    void TearDown() override {
        gcConfig::s_fUpdateTimeScale = 1.0f;
        gcNetGame::s_nFlags = 0;
        if (gcMap* map = gcMap::s_pMap) map->UnloadAllRegions();
        gcTimer::RemoveAllInactive();
        game->DeleteMap();
        config.reset();
        // Must follow the reset of the fixture's own config, so that the static instance pointer
        // does not go on naming a destroyed object.
        gcConfig::s_pInstance = previous;
        services.Stop();
        MapTest::TearDown();
    }
    // Gives the settings two buffers of a new size, dropping whatever the old ones held. May be
    // called again within a test: with 0 and 100, each buffer comes out as 100 bytes.
    void SizeBuffers(int gameSize, int mapSize) {
        // Only the first call saves the outer instance. On a second call config is already filled,
        // and saving then would make TearDown restore the fixture's own destroyed config.
        if (!config) previous = gcConfig::s_pInstance;
        config.reset();
        config.emplace(nullptr);
        config->nGameCaptureSize = gameSize;
        config->nMapCaptureSize = mapSize;
        settings().SetNumCaptureBuffers(2);
        // The new sizes and the buffer count take effect here, so this must come after both are
        // set.
        settings().Reset(cMemPool::GetPoolFromPtr(&settings()), true);
    }
    gcGameSettings& settings() { return game->GetSettings(); }
    // Loads the map and sets the running flag by hand, since no game loop does it here. Returns
    // null when the load fails, so callers must check before using the map.
    gcMap* Start(uint32_t m) {
        gcMap* map = game->LoadMap(cGUID(0, m), false);
        if (map) map->SetFlag(gcMap::kFlagRunning, true);
        return map;
    }
    // Returns a copy of the whole buffer, including the bytes past the captured data, so it can be
    // compared after later captures write to the buffer. Empty when there is no such buffer.
    std::vector<unsigned char> Buffer(int i) {
        const unsigned char* b = settings().GetCaptureBuffer(i);
        return b ? std::vector<unsigned char>(b, b + settings().GetCaptureBufferSize()) : std::vector<unsigned char>();
    }
    // The log grows until it is cleared. A test that looks for an event a second time must clear
    // it first, or the earlier mark answers.
    bool Logged(int tag) const { return std::count(MarkLog().begin(), MarkLog().end(), tag) > 0; }

    EntityServices services;
    std::optional<gcConfig> config;
    gcConfig* previous = nullptr;
};

// Buffer 0 is captured at time scale 1, then the scale becomes 0.25 and both a capture and a
// restore are requested. The scale therefore shows which of them has run: still 0.25 after the
// first call, back to 1 after the second.
TEST_F(gcGameCaptureTest, ACaptureRunsFirstAndARestoreOfTheSameFrameFollowsUndrawn) {
    ASSERT_NE(Start(kMapA), nullptr);
    settings().Capture(0);
    EXPECT_TRUE(settings().HandleSaveGame());
    ASSERT_TRUE(settings().IsCaptureAvailable(0));
    EXPECT_TRUE(Logged(gcGame::kOnGameCaptured));

    gcConfig::s_fUpdateTimeScale = 0.25f;
    settings().Capture(1);
    settings().Restore(0);
    EXPECT_TRUE(settings().HandleSaveGame()) << "the capture, drawn";
    EXPECT_TRUE(settings().IsCaptureAvailable(1));
    EXPECT_EQ(gcConfig::s_fUpdateTimeScale, 0.25f);
    MarkLog().clear();
    EXPECT_FALSE(settings().HandleSaveGame()) << "the restore's frame is not drawn";
    EXPECT_EQ(gcConfig::s_fUpdateTimeScale, 1.0f);
    EXPECT_TRUE(Logged(gcGame::kOnGameCaptureRestored));
    EXPECT_EQ(settings().GetCaptureFlags(), 0u);
    // With nothing left to do, the frame is drawn again.
    EXPECT_TRUE(settings().HandleSaveGame());
}

// A result of 0 from OnGameCanCapture refuses the capture. The request flag is cleared all the
// same, so the capture is not tried again on the next frame.
TEST_F(gcGameCaptureTest, ARefusedCaptureIsConsumedAndLeavesTheBufferEmpty) {
    ASSERT_NE(Start(kMapA), nullptr);
    tGameMark::s_bReturn = true;
    tGameMark::s_fResult = 0.0f;
    settings().Capture(0);
    EXPECT_TRUE(settings().HandleSaveGame());
    EXPECT_TRUE(Logged(gcGame::kOnGameCanCapture));
    EXPECT_FALSE(Logged(gcGame::kOnGameCaptured));
    EXPECT_FALSE(settings().IsCaptureAvailable(0));
    EXPECT_EQ(settings().GetCaptureFlags(), 0u);
}

TEST_F(gcGameCaptureTest, AnOverflowingCaptureKeepsTheBufferAndItsFlag) {
    // The 28 bytes left after the header are too few for the state, so the capture starts and then
    // runs out of room.
    SizeBuffers(0, 100);  // the header alone takes 72 bytes
    ASSERT_NE(Start(kMapA), nullptr);
    unsigned char* b = settings().GetCaptureBuffer(0);
    ASSERT_NE(b, nullptr);
    // A pattern the capture would not leave by chance: one changed byte in the 100 shows up in the
    // comparison below.
    std::fill(b, b + 100, 0xAB);
    // Both starting values are tried because the overflow must neither set the flag nor clear it:
    // an earlier good capture stays usable, and an empty buffer does not become available.
    for (bool available : {true, false}) {
        settings().SetCaptureAvailable(0, available);
        MarkLog().clear();
        settings().Capture(0);
        EXPECT_TRUE(settings().HandleSaveGame());
        EXPECT_EQ(settings().IsCaptureAvailable(0), available);
        EXPECT_EQ(Buffer(0), std::vector<unsigned char>(100, 0xAB));
        EXPECT_FALSE(Logged(gcGame::kOnGameCaptured));
        EXPECT_EQ(settings().GetCaptureFlags(), 0u);
    }
}

TEST_F(gcGameCaptureTest, ACaptureWaitsWhileARegionLoadHasNotBegun) {
    gcMap* map = Start(kMapA);
    ASSERT_NE(map, nullptr);
    map->SetFlag(gcMap::kFlagLoadingRegion, true);
    // With the loading flag set, a step counter of 1 holds the capture back and 2 lets it through,
    // although the flag is still on. Only a load that has not begun blocks it.
    gcBackgroundLoader::Get().SetStepCounter(1);
    settings().Capture(0);
    EXPECT_TRUE(settings().HandleSaveGame());
    EXPECT_FALSE(settings().IsCaptureAvailable(0));
    EXPECT_EQ(settings().GetCaptureFlags(), 0x1u) << "the request stays";
    gcBackgroundLoader::Get().SetStepCounter(2);
    EXPECT_TRUE(settings().HandleSaveGame());
    EXPECT_TRUE(settings().IsCaptureAvailable(0));
    // The loader is shared, so its counter and the map's flag go back before TearDown unloads
    // regions and deletes the map.
    gcBackgroundLoader::Get().SetStepCounter(0);
    map->SetFlag(gcMap::kFlagLoadingRegion, false);
}

// A capture of map A is restored while map B runs. The restore cannot finish in that frame: it
// asks B to exit, names A as the next map and leaves flag 0x4 standing for A's start.
TEST_F(gcGameCaptureTest, RestoringAnotherMapsCaptureLoadsThatMapWithItsRegions) {
    gcMap* a = Start(kMapA);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->LoadRegion(cGUID(0, kRegion), 0, true), nullptr);
    settings().Capture(1);
    settings().HandleSaveGame();
    ASSERT_TRUE(settings().IsCaptureAvailable(1));
    a->UnloadAllRegions();
    game->DeleteMap();

    gcMap* b = Start(kMapB);
    ASSERT_NE(b, nullptr);
    // Taken before the restore so the later comparison shows that any change the restore makes to
    // the event switch is undone, even when it stops early for a map change.
    const int enabled = gcEvent::s_nEnableEvents;
    settings().Restore(1);
    EXPECT_FALSE(settings().HandleSaveGame());
    EXPECT_EQ(settings().GetCaptureFlags(), 0x4u);
    EXPECT_TRUE(b->IsExiting());
    EXPECT_EQ(game->GetNextMap(), cGUIDT<gcMap>(cGUID(0, kMapA)));
    EXPECT_EQ(gcEvent::s_nEnableEvents, enabled);
    // The map's end keeps the map-change flag for the next map's start.
    settings().OnMapEnded();
    EXPECT_EQ(settings().GetCaptureFlags(), 0x4u);
    // Drops the pending map change, which this test does not carry through to the loading of map
    // A.
    settings().SetCaptureFlags(0);
}

// A buffer marked available is not enough for a restore: the header must carry the capture flag
// too. Without it the request is still consumed, but the time scale, the event switch and the log
// stay as they were.
TEST_F(gcGameCaptureTest, BytesWithoutTheCaptureFlagChangeNothing) {
    ASSERT_NE(Start(kMapA), nullptr);
    settings().SetCaptureAvailable(0, true);  // zeroes: no capture flag in the header
    gcConfig::s_fUpdateTimeScale = 0.5f;
    const int enabled = gcEvent::s_nEnableEvents;
    settings().Restore(0);
    EXPECT_FALSE(settings().HandleSaveGame());
    EXPECT_EQ(settings().GetCaptureFlags(), 0u);
    EXPECT_EQ(gcConfig::s_fUpdateTimeScale, 0.5f);
    EXPECT_FALSE(Logged(gcGame::kOnGameCaptureRestored));
    EXPECT_EQ(gcEvent::s_nEnableEvents, enabled);
}

// Restores 40 damaged copies of one good capture. The values that come back do not matter; each
// round must end with the restored event sent, the event switch balanced and the request gone.
TEST_F(gcGameCaptureTest, DamagedCapturesNeverOverrunAndStillEndTheRestore) {
    gcMap* map = Start(kMapA);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->LoadRegion(cGUID(0, kRegion), 0, true), nullptr);
    settings().Capture(0);
    settings().HandleSaveGame();
    ASSERT_TRUE(settings().IsCaptureAvailable(0));
    // Each round damages a fresh copy of these bytes, so the damage does not add up from round to
    // round.
    const std::vector<unsigned char> good = Buffer(0);
    const int enabled = gcEvent::s_nEnableEvents;
    unsigned int seed = 84;
    for (int round = 0; round < 40; ++round) {
        // Records the seed as it stands at the start of the round, so a failing round can be told
        // from its output.
        SCOPED_TRACE(seed);
        std::vector<unsigned char> bad = good;
        // Keep the header's capture flag so that the restore goes on; flip bits after it.
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1103515245u + 12345u;
            // Offsets run from 72 to the last byte, which leaves the header whole.
            const int at = 72 + static_cast<int>(seed % (bad.size() - 72));
            // The bit comes from bits 16 to 18 of the seed, since the lowest bits of this kind of
            // generator repeat after a few steps. From 84 the first draw is 2500979709, which
            // gives bit 1 and the mask 0x02.
            bad[at] ^= static_cast<unsigned char>(1u << (seed >> 16 & 7));
        }
        // Every fourth round also loses its tail: round 3 is all ones from offset 83, round 39
        // from offset 119. This gives long runs of implausible counts and lengths rather than
        // single wrong bits.
        if (round % 4 == 3) std::fill(bad.begin() + 80 + round, bad.end(), 0xFF);
        std::copy(bad.begin(), bad.end(), settings().GetCaptureBuffer(0));
        MarkLog().clear();
        settings().Restore(0);
        settings().HandleSaveGame();
        EXPECT_TRUE(Logged(gcGame::kOnGameCaptureRestored));
        EXPECT_EQ(gcEvent::s_nEnableEvents, enabled);
        // The mask 0xB leaves out 0x4, the map-change flag, which damaged bytes may leave set. The
        // next line clears it for the following round.
        EXPECT_EQ(settings().GetCaptureFlags() & 0xBu, 0u);
        settings().SetCaptureFlags(0);
        // Damaged state may have created dynamic entities. They are destroyed and then freed here,
        // so that they do not pile up over the rounds.
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
    }
}

// The same game is written once as a network update and once as a saved game. All values are
// changed before reading back, so a value that returns must have come from the stream and one that
// stays was not in it.
TEST_F(gcGameCaptureTest, TheTimeScaleTravelsOnlyInSavedGamesAndUnsentVariablesOnlyThere) {
    cGroup* vars = game->FindGroup(gcExternalVariable::Type());
    ASSERT_NE(vars, nullptr);
    auto* sent = static_cast<gcExternalVariable*>(
        vars->CreateObject(gcExternalVariable::Type(), cGUID(7, 1), cMemPool::GetPoolFromPtr(game), false, false));
    auto* kept = static_cast<gcExternalVariable*>(
        vars->CreateObject(gcExternalVariable::Type(), cGUID(7, 2), cMemPool::GetPoolFromPtr(game), false, false));
    ASSERT_TRUE(sent && kept);
    // Only this variable is marked for peers; the other must survive in the saved game alone.
    sent->m_bSentToPeers = true;
    sent->m_fValue = 3.0f;
    kept->m_fValue = 4.0f;
    gcConfig::s_fUpdateTimeScale = 0.5f;

    std::vector<unsigned char> net(256, 0), card(256, 0);
    cOutStream netOut(net.data(), 256, false), cardOut(card.data(), 256, false);
    gcReplicationVisitor nw(gcReplicationVisitor::kNetUpdateWrite);
    nw.SetNetStream(&netOut, nwConnectionHandle(), true, false);
    nw.Visit(game);
    gcReplicationVisitor cw(gcReplicationVisitor::kMemCardWrite);
    cw.SetMemCardStream(&cardOut);
    cw.Visit(game);

    gcConfig::s_fUpdateTimeScale = 2.0f;
    sent->m_fValue = kept->m_fValue = 0.0f;
    cInStream netIn(net.data(), 256);
    gcReplicationVisitor nr(gcReplicationVisitor::kNetUpdateRead);
    nr.SetNetStream(&netIn, nwConnectionHandle(), true, false);
    nr.Visit(game);
    // Still the value set just before the read: the network form carries no time scale.
    EXPECT_EQ(gcConfig::s_fUpdateTimeScale, 2.0f);
    EXPECT_EQ(sent->m_fValue, 3.0f);
    EXPECT_EQ(kept->m_fValue, 0.0f);

    cInStream cardIn(card.data(), 256);
    gcReplicationVisitor cr(gcReplicationVisitor::kMemCardRead);
    cr.SetMemCardStream(&cardIn);
    cr.Visit(game);
    EXPECT_FALSE(cardIn.IsUnderflow());
    EXPECT_EQ(gcConfig::s_fUpdateTimeScale, 0.5f);
    EXPECT_EQ(kept->m_fValue, 4.0f);
}

// A saved game state cut short inside the game's variables: what the bytes still hold
// is read, and every variable past the cut keeps its value. The bits: the time-scale
// group is 1 present bit and 33 for 0.5 (a long-form flag and the float); the
// variables' group 1 present bit, then 33 for each of 3.0, 4.0 and 5.0 (saves keep
// whole floats). The first variable ends at bit 68, the second at 101, the third at
// 134: 4 bytes cut the time scale, 8 the first variable, 9 and 13 the next ones.
TEST_F(gcGameCaptureTest, AGameStateCutShortInTheVariablesKeepsTheValuesItDoesNotHold) {
    cGroup* vars = game->FindGroup(gcExternalVariable::Type());
    ASSERT_NE(vars, nullptr);
    // The bit counts below hold only if the group contains exactly the three variables made here.
    ASSERT_EQ(vars->GetFirst(), nullptr) << "the game file names no variables";
    gcExternalVariable* v[3];
    for (unsigned int i = 0; i < 3; ++i) {
        v[i] = static_cast<gcExternalVariable*>(vars->CreateObject(gcExternalVariable::Type(), cGUID(7, 11 + i),
                                                                   cMemPool::GetPoolFromPtr(game), false, false));
        ASSERT_NE(v[i], nullptr);
        v[i]->m_fValue = 3.0f + static_cast<float>(i);
    }
    gcConfig::s_fUpdateTimeScale = 0.5f;
    std::vector<unsigned char> card(256, 0);
    cOutStream out(card.data(), 256, false);
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    w.Visit(game);
    // The offset counts bits: 34 for the time scale, 1 for the variables' group and 99 for the
    // three values, 134 in all.
    ASSERT_EQ(out.GetCurrentOffset(), 34 + 1 + 3 * 33);

    // Each row gives the bytes kept and the values expected afterwards. For example, 9 bytes are
    // 72 bits: past bit 68, so the first variable reads 3, but short of 101, so the second keeps
    // its 8.
    const struct {
        int bytes;
        float scale;
        float values[3];
    } cases[] = {
        {4, 2.0f, {7.0f, 8.0f, 9.0f}},
        {8, 0.5f, {7.0f, 8.0f, 9.0f}},
        {9, 0.5f, {3.0f, 8.0f, 9.0f}},
        {13, 0.5f, {3.0f, 4.0f, 9.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        gcConfig::s_fUpdateTimeScale = 2.0f;
        // The starting values 7, 8 and 9 differ from the saved 3, 4 and 5, so a kept value cannot
        // be taken for one that was read. A value cut in the middle must count as not read.
        for (int i = 0; i < 3; ++i) v[i]->m_fValue = 7.0f + static_cast<float>(i);
        cInStream in(card.data(), c.bytes);
        gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
        r.SetMemCardStream(&in);
        r.Visit(game);
        EXPECT_TRUE(in.IsUnderflow());
        EXPECT_EQ(gcConfig::s_fUpdateTimeScale, c.scale);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i]->m_fValue, c.values[i]) << i;
    }
}

// In a network game a client writes nothing at all, not even an empty header: the stream's offset
// stays 0. TearDown clears the static flags set here.
TEST_F(gcGameCaptureTest, AClientWritesNoGameState) {
    ASSERT_NE(Start(kMapA), nullptr);
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    std::vector<unsigned char> bytes(0x1000, 0);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
    v.SetMemCardStream(&out);
    gcGame::MemCardReplicate(v);
    EXPECT_EQ(out.GetCurrentOffset(), 0);
}

// The request table holds 100 entries. Writing stops at that number; reading keeps the first 100
// but must still consume the rest, or whatever follows the list would be read from the wrong
// place.
TEST_F(gcGameCaptureTest, ObjectListsKeepAHundredAndTypesThatDoNotResolveKeepTheirPlace) {
    gcMap* map = Start(kMapA);
    ASSERT_NE(map, nullptr);
    cGroup* group = map->FindGroup(gcEntityTemplate::Type());
    ASSERT_NE(group, nullptr);
    // One template more than the table holds, with low GUID words 100 to 200. The list ends at
    // 199, so the template numbered 200 is left out.
    for (int i = 0; i < 101; ++i) {
        cObject* t = group->CreateObject(gcEntityTemplate::Type(), cGUID(9, 100 + i), cMemPool::GetPoolFromPtr(map),
                                         false, false);
        ASSERT_NE(t, nullptr);
        t->SetFlags(0x40000u | cObject::kForceExternal);
    }
    std::vector<unsigned char> bytes(0x4000, 0);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    map->WriteDynamicallyLoadedObjects(out);
    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    int count = 0;
    in.Read(count, 32, false);
    EXPECT_EQ(count, 100);
    // A second stream over the same bytes, because the first has already consumed the count that
    // the map reads for itself.
    cInStream again(bytes.data(), static_cast<int>(bytes.size()));
    map->ReadDynamicallyLoadedObjects(again);
    EXPECT_EQ(gcMap::s_nObjectsToLoad, 100);
    EXPECT_EQ(gcMap::s_objectsToLoad[99].m_guid, cGUID(9, 199));
    EXPECT_EQ(gcMap::s_objectsToLoad[0].m_nReferenceMask, 0x40000u);
    EXPECT_TRUE(map->DynamicallyLoadedObjectsSetToLoadDiffer()) << "101 templates, 100 requests";

    // A hand-made list of the templates: 102 requests, the second of type id 0, which
    // no type has, then a 32-bit word after the list.
    std::vector<unsigned char> list(0x4000, 0);
    cOutStream w(list.data(), static_cast<int>(list.size()), false);
    w.Write(102, 32, false);
    for (int i = 0; i < 102; ++i) {
        gcMap::cObjectLoad r;
        r.m_pType = i == 1 ? nullptr : gcEntityTemplate::Type();
        r.m_guid = cGUID(9, 100 + i);
        r.m_nReferenceMask = 0x40000u;
        r.Write(w);
    }
    // A known word right behind the list. It reads back correctly only if the two requests beyond
    // the hundred were consumed as well.
    w.Write(0x5A5A5A5Au, 32, true);
    cInStream r(list.data(), static_cast<int>(list.size()));
    map->ReadDynamicallyLoadedObjects(r);
    unsigned int after = 0;
    r.Read(after, 32, true);
    EXPECT_EQ(after, 0x5A5A5A5Au) << "the whole list is read";
    EXPECT_EQ(gcMap::s_nObjectsToLoad, 100);
    EXPECT_EQ(gcMap::s_objectsToLoad[1].m_guid, cGUID(9, 101)) << "the unknown type keeps its place";
    EXPECT_EQ(gcMap::s_objectsToLoad[1].m_pType, nullptr);
    EXPECT_EQ(gcMap::s_objectsToLoad[99].m_guid, cGUID(9, 199));
    // Loaded, each request finds its own template; the unknown one finds nothing.
    EXPECT_FALSE(gcBackgroundLoader::LoadObjectsThread(gcMap::s_nObjectsToLoad, gcMap::s_objectsToLoad));
    // The indices on both sides of the unknown entry are checked. Had it been dropped instead of
    // kept, index 2 would hold GUID 103 rather than 102.
    for (int i : {0, 2, 99}) {
        ASSERT_NE(gcMap::s_objectsToLoad[i].m_pObject, nullptr) << i;
        EXPECT_EQ(gcMap::s_objectsToLoad[i].m_pObject->GetGUID(), cGUID(9, 100 + i)) << i;
    }
    EXPECT_EQ(gcMap::s_objectsToLoad[1].m_pObject, nullptr);
    // The table is static and its entries point at objects of this map, so the count is cleared
    // before the map is deleted.
    gcMap::s_nObjectsToLoad = 0;
}

// Only slots 0 and 1 exist. A stream that names slot 5 must leave slot 0 current and both slots
// empty, while the GUIDs after the slot number are still read without running short.
TEST_F(gcGameCaptureTest, AStreamedCinematicSlotOutsideTheTwoNamesNothing) {
    gcMap* map = Start(kMapA);
    ASSERT_NE(map, nullptr);
    std::vector<unsigned char> bytes(64, 0);
    cOutStream w(bytes.data(), 64, false);
    w.Write(5, 32, false);
    w.Write(cGUID(0, 0x77));
    w.Write(true);
    w.Write(cGUID(0, 0x78));
    cInStream in(bytes.data(), 64);
    gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
    v.SetMemCardStream(&in);
    map->MemCardReplicateStreamedCinematicLoad(v);
    EXPECT_EQ(gcStreamedCinematic::s_nStreamedCinematic, 0);
    EXPECT_EQ(gcStreamedCinematic::Get(0), nullptr);
    EXPECT_EQ(gcStreamedCinematic::Get(1), nullptr);
    EXPECT_FALSE(in.IsUnderflow());
}

TEST_F(gcGameCaptureTest, TheStatePassTakesASlotOutsideTheTwoAsSlotZeroAndReadsOn) {
    gcMap* map = Start(kMapA);
    ASSERT_NE(map, nullptr);
    // Starts at 1 so that the 0 expected below must come from handling the bad slot number, not
    // from a value that was there already.
    gcStreamedCinematic::s_nStreamedCinematic = 1;
    std::vector<unsigned char> bytes(64, 0);
    cOutStream w(bytes.data(), 64, false);
    w.Write(-3, 32, false);
    w.Write(false);  // no state in the current slot
    w.Write(true);
    w.Write(false);  // nor in the other
    // The seven saved flags: cinematic in progress on, the rest off.
    for (int i = 0; i < 7; ++i) w.Write(i == 0);
    w.Write(false);  // no current request
    // The last field of the stream. It arrives as 0x79 only if every field before it was read in
    // order and at its full width, despite the bad slot number.
    w.Write(cGUID(0, 0x79));
    cInStream in(bytes.data(), 64);
    gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
    v.SetMemCardStream(&in);
    map->MemCardReplicateStreamedCinematic(v);
    EXPECT_FALSE(in.IsUnderflow());
    EXPECT_EQ(gcStreamedCinematic::s_nStreamedCinematic, 0);
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagCinematicInProgress));
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagCinematicNotStarted));
    EXPECT_EQ(cGUID(map->GetNextStreamedCinematic()), cGUID(0, 0x79));
    // The flag came from hand-made bytes with no cinematic behind it, so it is cleared before the
    // map is taken down.
    map->SetFlag(gcMap::kFlagCinematicInProgress, false);
}

// Captures, changes everything it looks at, restores and captures again. Equal bytes show that the
// restore brought back all the state a capture writes, not just the timer and the time scale
// checked by name.
TEST_F(gcGameCaptureTest, ARoundTripBringsBackWhatWasCapturedAndCapturesTheSameBytesAgain) {
    gcMap* map = Start(kMapA);
    ASSERT_NE(map, nullptr);
    gcRegion* region = map->LoadRegion(cGUID(0, kRegion), 0, true);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(region->AddToWorld());
    auto* timer = dcast<gcTimer*>(region->FindObject(gcTimer::Type(), cGUID(0, 0xD10), false));
    ASSERT_NE(timer, nullptr);
    timer->Activate(true, true);
    timer->SetElapsed(321);
    gcConfig::s_fUpdateTimeScale = 0.75f;

    settings().Capture(0);
    settings().HandleSaveGame();
    ASSERT_TRUE(settings().IsCaptureAvailable(0));
    const std::vector<unsigned char> first = Buffer(0);
    EXPECT_EQ(map->GetRegionStateOffset(0), 0);

    // Each value is moved away from what was captured, so the checks after the restore cannot pass
    // on leftovers.
    timer->SetElapsed(5);
    timer->Activate(false, false);
    gcConfig::s_fUpdateTimeScale = 3.0f;
    settings().Restore(0);
    EXPECT_FALSE(settings().HandleSaveGame());
    EXPECT_EQ(gcConfig::s_fUpdateTimeScale, 0.75f);
    // The pointer from before the restore is used again: on the same map, the restore writes into
    // the timer that is already there.
    EXPECT_TRUE(timer->IsActive());
    EXPECT_EQ(static_cast<int>(timer->GetElapsed()), 321);

    settings().Capture(1);
    settings().HandleSaveGame();
    ASSERT_TRUE(settings().IsCaptureAvailable(1));
    // Compares the whole of both buffers, header and unused tail included. Anything in a capture
    // that depended on the buffer's number or on the moment it was taken would fail here.
    EXPECT_EQ(Buffer(1), first);
}

TEST_F(gcGameCaptureTest, TheTargetRegionsStreamInAfterTheRestore) {
    gcMap* map = Start(kMapA);
    ASSERT_NE(map, nullptr);
    settings().Capture(0);
    settings().HandleSaveGame();
    ASSERT_TRUE(settings().IsCaptureAvailable(0));
    // Taken while the region was on its way in: it is the target of slot 0.
    gcSaveGameHeader header;
    header.Read(settings().GetCaptureBuffer(0));
    // Slot 0 must be empty in the capture itself, so that the region seen at the end can only come
    // from the target written next.
    ASSERT_FALSE(header.m_loadedRegions[0].IsValid());
    // Edits the header in place through Read and Write, while the state behind it stays as
    // captured.
    header.m_targetRegions[0] = cGUID(0, kRegion);
    header.Write(settings().GetCaptureBuffer(0));

    settings().Restore(0);
    EXPECT_FALSE(settings().HandleSaveGame());
    EXPECT_EQ(map->GetLoadedRegion(0), nullptr) << "loaded after the restore, not by it";
    // The restore only notes the target region. The map's own update then loads it and adds it to
    // the world.
    map->PostUpdate();  // the next frame's region handlers
    gcRegion* region = map->GetLoadedRegion(0);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->GetGUID(), cGUID(0, kRegion));
    EXPECT_TRUE(region->IsAddedWorld());
}

}  // namespace gamecapturetest
