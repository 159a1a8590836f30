// The map object: its data block in every version, its flags and derived tests, the
// slot pools by preset, start regions, entering and leaving the world, and the game's
// next-map requests and the creation of a map in pools sized by its preset.
#include "network/netgame/gcNetGame.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/support/NetMachines.h"
#include <gtest/gtest.h>

#include "core/cRandom.h"

#include <cstdio>
#include <vector>

#include "audio/eAudio.h"
#include "core/cCommandLine.h"
#include "core/cFileSystem.h"
#include "physics/ePhysics.h"
#include "navigation/eNavMesh.h"
#include "platform/eConfigWii.h"
#include "scene/eWorld.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/CinematicWriter.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/ScriptWriter.h"
#include "ui/gcViewport.h"

using namespace maptest;

namespace {

// The low word of the GUID these tests give their map, with 0 as the high word. One test also uses
// the two values after it for further maps, so ids near this one must stay free of other uses.
constexpr uint32_t kMapObjA = 0x3A0000u;

// Each map event returns its own index plus one, so the slot it was read into shows.
void IndexEvent(fixture::DataFileWriter& w, int index) {
    // Small whole numbers are exact in a float, so the tests may compare the returned values with
    // plain equality. Index 0 gives 1, index 5 gives 6, and no index gives 0.
    fixture::Event(w, 2, {fixture::Return(fixture::Num(static_cast<float>(index + 1)))});
}

// Runs the event with parameters and stack data made fresh for this call, so nothing carries over
// from one event to the next and the result depends on the event alone.
float ApplyEvent(gcEvent& event) {
    gcEventParams params;
    gcEventStackData stack;
    return event.Apply(params, stack);
}

using gcMapDataTest = MapTest;

TEST_F(gcMapDataTest, AVersion16FileKeepsItsSetsInOneGroupNamedMain) {
    fixture::MapBlock m;
    m.version = 16;
    // The group name given here must not show up after loading: the test expects "Main" whatever
    // the block was built with.
    m.groups = {{"ignored", {{0x11, {{0, 1}, {0, 2}}}, {0x13, {{0, 3}}}}}};
    WriteMap(0, kMapObjA, m, gcConfig::kPresetNoRegions);
    gcMap* map = game->LoadMap(cGUID(0, kMapObjA), false);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->GetRegionSetGroups().GetSize(), 1);
    const gcRegionSetGroup* group = map->GetRegionSetGroups().Get(0);
    char name[64] = {};
    group->GetName(name);
    EXPECT_STREQ(name, "Main");
    ASSERT_EQ(group->GetSets().GetSize(), 2);
    EXPECT_EQ(group->GetRegionSet(0)->m_nId, 0x11u);
    EXPECT_EQ(group->GetRegionSet(0)->m_regions[1], cGUID(0, 2));
    EXPECT_EQ(group->GetRegionSet(1)->m_regions[0], cGUID(0, 3));
    // The second set names one region only, so its other entry has to come back as an invalid
    // GUID. Two regions in the first set and one in the second make the three offsets checked
    // next.
    EXPECT_FALSE(group->GetRegionSet(1)->m_regions[1].IsValid());
    // Three regions named: the state store has an offset for each.
    EXPECT_EQ(map->GetNumRegionStateOffsets(), 3);
}

TEST_F(gcMapDataTest, RegionIndicesFollowTheFullListWithTheFirstNamingKept) {
    fixture::MapBlock m;
    // Group one names 1, 2 and 3; group two names 2 again and then 4.
    m.groups = {{"One", {{0x11, {{0, 1}, {0, 2}}}, {0x12, {{0, 3}}}}}, {"Two", {{0x21, {{0, 2}, {0, 4}}}}}};
    WriteMap(0, kMapObjA, m, gcConfig::kPresetNoRegions);
    gcMap* map = game->LoadMap(cGUID(0, kMapObjA), false);
    ASSERT_NE(map, nullptr);
    // Read in order the groups name 1, 2, 3, 2, 4. The repeated 2 keeps index 1 and takes up no
    // number of its own, so region 4 gets index 3 and not 4. A region that is not named gives -1,
    // as does the null GUID.
    const struct {
        cGUID region;
        int index;
    } cases[] = {{cGUID(0, 1), 0}, {cGUID(0, 2), 1}, {cGUID(0, 3), 2}, {cGUID(0, 4), 3}, {cGUID(0, 5), -1}, {cGUID(), -1}};
    for (const auto& c : cases) EXPECT_EQ(map->GetRegionIndex(cGUIDT<gcRegion>(c.region)), c.index) << c.region.b;
}

TEST_F(gcMapDataTest, AServerWaitsForReadyPeersToHoldEveryRegionItHasLoaded) {
    fixture::MapBlock m;
    m.groups = {{"One", {{0x11, {{0, 1}, {0, 2}}}}}};
    WriteMap(0, kMapObjA, m, gcConfig::kPresetNoRegions);
    // Only region 2 gets a file, and only region 2 is loaded below. Region 1 is named by the map,
    // so that the loaded region has an index other than 0, but the server never holds it.
    WriteRegion(0, 2);
    gcMap* map = game->LoadMap(cGUID(0, kMapObjA), false);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(gcMap::s_pMap, map);
    // Region 2 is index 1 of the list: its peers' bit is 1 << 2.
    gcRegion* region = map->LoadRegion(cGUID(0, 2), 0, true);
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(map->GetLoadedRegion(0), region);
    ASSERT_EQ(map->GetRegionIndex(cGUIDT<gcRegion>(region->GetGUID())), 1);
    // The backend is chosen before the two machines exist and put back to none after the inner
    // block has destroyed them, so neither machine has its transport changed while it is alive.
    host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
    {
        fixture::NetMachine server(7101), client(7102);
        ASSERT_TRUE(server.Host(2));
        ASSERT_TRUE(client.Join(server.Address()));
        const std::vector<fixture::NetMachine*> all = {&server, &client};
        // Frames are run on both machines until the client has been given peer index 1. The
        // server's lambda looks its connection up under that same index, so it must not run before
        // this holds.
        ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 50, [&] { return client.PeerIndex() == 1; }));
        server.Run([] {
            nwConnection* peer = nwNetworkManager::GetGameSocket()->GetConnectionAt(1);
            // An assertion in a lambda leaves only the lambda. If the peer is missing, the network
            // flags below are never set and so need no clearing.
            ASSERT_NE(peer, nullptr);
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer;
            gcNetGame::SetMaxConnections(2);
            // The first argument holds the bits to set and the second those to clear. Clearing
            // them all first means the checks below depend only on the bits this test sets.
            peer->SetSendMaskOnOff(0, ~0u);
            // The bit for a region is 1 shifted by its index plus one. 0x2 is therefore index 0,
            // region 1, which the server has not loaded. The peer is ready but lacks 0x4, the bit
            // of region 2, so the server has to wait.
            peer->SetSendMaskOnOff(nwConnection::kSendMaskReady | 0x2, 0);
            EXPECT_FALSE(gcNetGame::AreClientsInSync()) << "a ready peer without the loaded region";
            peer->SetSendMaskOnOff(0x4, 0);
            EXPECT_TRUE(gcNetGame::AreClientsInSync());
            // Takes away the ready bit together with the region's bit. The peer again lacks the
            // loaded region, as in the first check, but now the answer is true, which shows that
            // readiness decides whether a peer counts.
            peer->SetSendMaskOnOff(0, nwConnection::kSendMaskReady | 0x4);
            EXPECT_TRUE(gcNetGame::AreClientsInSync()) << "a peer that is not ready is not waited for";
            // The flags are static and would outlive this test, so later tests in the same process
            // would otherwise run as a network server.
            gcNetGame::s_nFlags = 0;
        });
    }
    host::SetDatagramBackend(host::DatagramBackend::kNone);
}

TEST_F(gcMapDataTest, Version22HasNoRegionsLoadedEventAndReadsLeftBeforeJoined) {
    fixture::MapBlock m;
    m.version = 22;
    m.event = IndexEvent;
    WriteMap(0, kMapObjA, m);
    gcMap* map = game->LoadMap(cGUID(0, kMapObjA), false);
    ASSERT_NE(map, nullptr);
    // The absent event must be empty and must not shift the others. The returns of 6, 7 and 8
    // below stand for writer indices 5, 6 and 7, so an event read into a neighbouring slot would
    // give a number that is off by one or more.
    EXPECT_TRUE(map->GetEvent(gcMap::kOnRegionsLoaded).IsEmpty());
    EXPECT_EQ(ApplyEvent(map->GetEvent(gcMap::kOnMapStarted)), 1.0f);
    EXPECT_EQ(ApplyEvent(map->GetEvent(gcMap::kOnPlayerJoining)), 6.0f);
    EXPECT_EQ(ApplyEvent(map->GetEvent(gcMap::kOnPlayerJoined)), 7.0f);
    EXPECT_EQ(ApplyEvent(map->GetEvent(gcMap::kOnPlayerLeft)), 8.0f);
    char name[64];
    // The name is checked along with the value, so that the slot's label and the event read into
    // it are known to belong together.
    map->GetEvent(gcMap::kOnPlayerJoined).GetName(name);
    EXPECT_STREQ(name, "onPlayerJoined");
}

// Gravity comes after the skipped block: reading it right shows the skip was right.
TEST_F(gcMapDataTest, OldVersionsSkipTheirNestedBlock) {
    struct Case {
        uint32_t version;
        uint32_t nestedVersion;
    };
    // Version 21 appears twice with different nested versions, 7 and 1, so the skip is tried with
    // a nested version on either side of the 2 used in the other rows.
    const Case cases[] = {{16, 2}, {17, 2}, {18, 2}, {19, 2}, {20, 2}, {21, 7}, {21, 1}, {22, 2}, {23, 2}};
    for (const Case& c : cases) {
        fixture::MapBlock m;
        m.version = c.version;
        m.nestedVersion = c.nestedVersion;
        // The values differ from each other and from the default z of -9.8, so a map that kept its
        // default gravity or read from a shifted position would not pass. All three are exact in a
        // float.
        m.gravity = {1.0f, 2.0f, -3.5f};
        WriteMap(0, kMapObjA, m);
        gcMap* map = game->LoadMap(cGUID(0, kMapObjA), false);
        ASSERT_NE(map, nullptr) << "version " << c.version;
        EXPECT_EQ(map->GetGravity().x, 1.0f) << "version " << c.version;
        EXPECT_EQ(map->GetGravity().z, -3.5f) << "version " << c.version;
        // Needed between rows: loading the GUID of the current map returns that map without
        // reading its file, so the next version would otherwise never be looked at.
        game->DeleteMap();
    }
}

TEST_F(gcMapDataTest, VersionsOutsideTheWindowFail) {
    // These are the nearest versions on either side of the accepted range, which runs from 16 to
    // 23. A refused file must also leave no current map behind.
    for (uint32_t version : {15u, 24u}) {
        fixture::MapBlock m;
        m.version = version;
        WriteMap(0, kMapObjA, m);
        EXPECT_EQ(game->LoadMap(cGUID(0, kMapObjA), false), nullptr) << version;
        EXPECT_EQ(gcMap::s_pMap, nullptr);
    }
}

TEST_F(gcMapDataTest, DamagedFilesFailCleanly) {
    fixture::MapBlock m;
    m.version = 17;
    m.groups = {{"Main", {{0x11, {{0, 1}, {0, 2}}}}}};
    m.event = IndexEvent;
    // The file is built in memory instead of being written straight to disc, so that each round
    // below can start from the same good bytes and damage a copy.
    const std::vector<uint8_t> good = fixture::MapFile(0, kMapObjA, m, gcConfig::kPresetNoRegions);
    const std::string name = fixture::DiscName(gcMap::Type(), cGUID(0, kMapObjA));
    // Cut anywhere past the header's start: the outer block cannot close.
    for (size_t cut = 8; cut + 4 < good.size(); cut += 7) {
        // Keeps the first cut bytes of the file. The loop's bound leaves at least five bytes off
        // the end even in the longest version, so every file written here is incomplete.
        disc.Write(name, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
        EXPECT_EQ(game->LoadMap(cGUID(0, kMapObjA), false), nullptr) << "cut at " << cut;
    }
    // One flipped bit anywhere: either answer, never a crash or overrun.
    for (size_t at = 8; at < good.size(); at += 3) {
        // Each round copies the good bytes again, so exactly one bit differs from the valid file
        // and damage does not add up over the rounds.
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0x10;
        disc.Write(name, bad);
        game->LoadMap(cGUID(0, kMapObjA), false);
        // The load may have succeeded or failed, so the map is deleted either way. If a map stayed
        // current, the next load of the same GUID would return it and leave the newly damaged file
        // unread.
        game->DeleteMap();
    }
}

// --- The object -------------------------------------------------------------------------------

using gcMapObjectTest = MapTest;

TEST_F(gcMapObjectTest, ConstructionSetsItsDefaultsAndTiesThePools) {
    gcMap* map = game->CreateMap(cGUID(0, kMapObjA), gcConfig::kPresetRegions);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(gcMap::s_pMap, map);
    EXPECT_EQ(map->GetFlags(), 0x100u);
    EXPECT_EQ(map->GetReferenceMask(), 0x200000u);
    EXPECT_EQ(map->GetGravity().z, -9.8f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(map) % 16, 0u);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(map), &game->GetMapPool(gcGame::kPoolMain));
    // Pools carry values looked up by an id. The main pool leads to the audio pool and the
    // platform pool to the video pool, so code holding only the first of each pair can find the
    // second.
    void* value = nullptr;
    ASSERT_TRUE(game->GetMapPool(gcGame::kPoolMain).GetValue(eAudio::GetAudioPoolId(), &value));
    EXPECT_EQ(value, &game->GetMapPool(gcGame::kPoolAudio));
    ASSERT_TRUE(game->GetMapPool(gcGame::kPoolPlatform).GetValue(eVideo::GetVideoPoolId(), &value));
    EXPECT_EQ(value, &game->GetMapPool(gcGame::kPoolVideo));
    EXPECT_EQ(game->GetMapPool(gcGame::kPoolVideo).GetFactory(), map);
    EXPECT_STREQ(map->GetSlotPool(0).GetName(), "Region 1");
    EXPECT_STREQ(map->GetSlotPool(1).GetName(), "Region 2");
    EXPECT_NE(map->GetWorld(), nullptr);
    EXPECT_EQ(map->GetMessageStream().GetSize(), 0x8000);
    EXPECT_EQ(map->GetUserData(), 0u);
    game->DeleteMap();
    EXPECT_EQ(gcMap::s_pMap, nullptr);
}

TEST_F(gcMapObjectTest, AMapWithoutRoomForItsBuffersHasNoWorldAndDoesNotLoad) {
    // The pool holds the map and, after a filler, room for its navigation mesh only;
    // it tolerates the failures of what does not fit.
    cStaticMemPool tight("Tight", 0x8000, cMemAllocator::kTolerateFailure);
    cMemAllocator* a = tight.GetAllocator();
    void* memory = cMemPool::AllocFrom(&tight, sizeof(gcMap), 16, nullptr, 0);
    ASSERT_NE(memory, nullptr);
    const unsigned int spare = static_cast<unsigned int>(sizeof(eNavMesh)) + 32;
    // The filler takes all the free space but the size of one navigation mesh and 32 bytes. It is
    // worked out from the allocator's own figures after the map's memory is taken, so it follows
    // any change in the size of gcMap.
    ASSERT_NE(cMemPool::AllocFrom(&tight, a->GetAllocatedSize() - a->GetUsedSize() - spare, 16, nullptr, 0), nullptr);
    // Constructed in place in the memory taken above, because CreateMap would use the game's own
    // pools. Such a map must be ended by calling its destructor directly, and that has to happen
    // before the local pool goes out of scope.
    gcMap* map = ::new (memory) gcMap(nullptr, gcConfig::kPresetRegions);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetMessageBuffer(), nullptr);
    EXPECT_EQ(map->GetWorld(), nullptr);
    // A post finds no room: it is dropped, nothing is written anywhere.
    cOutStream& out = map->GetMessageStream();
    out.Write(0x1234u, 32, false);
    EXPECT_TRUE(out.IsOverflow());
    EXPECT_NE(map->GetNavMesh(), nullptr);
    EXPECT_FALSE(map->Load(false));
    map->~gcMap();
}

TEST_F(gcMapObjectTest, DerivedFlagTests) {
    struct Case {
        unsigned int flags;
        bool loadingObjects, fullscreenCinematic, exitLoop;
    };
    // As the rows show, any of 0x4, 0x8 and 0x20000 means objects are loading. A fullscreen
    // cinematic needs 0x1000 and 0x4000 together, or 0x200000 alone. The loop exits on 0x2 unless
    // 0x40 is set too: 0x2 gives true and 0x42 gives false.
    const Case cases[] = {
        {0x0, false, false, false},      {0x4, true, false, false},      {0x8, true, false, false},
        {0x20000, true, false, false},   {0x10, false, false, false},    {0x4000, false, false, false},
        {0x1000, false, false, false},   {0x5000, false, true, false},   {0x200000, false, true, false},
        {0x2, false, false, true},       {0x42, false, false, false},    {0x40, false, false, false},
        {0x20006, true, false, true},
    };
    gcMap* map = game->CreateMap(cGUID(0, kMapObjA), gcConfig::kPresetRegions);
    for (const Case& c : cases) {
        // Clears every bit first, including the 0x100 a new map starts with, so that each row is
        // judged on its own flags and not on those of the row before.
        map->SetFlag(~0u, false);
        map->SetFlag(c.flags, true);
        EXPECT_EQ(map->IsBackgroundLoadingObjects(), c.loadingObjects) << std::hex << c.flags;
        EXPECT_EQ(map->IsFullscreenStreamedCinematicPlaying(), c.fullscreenCinematic) << std::hex << c.flags;
        EXPECT_EQ(map->ExitRenderLoop(), c.exitLoop) << std::hex << c.flags;
    }
    // No loading handler runs here to clear them.
    map->SetFlag(~0u, false);
}

TEST_F(gcMapObjectTest, SlotPoolsFollowThePreset) {
    gcMap* map = game->CreateMap(cGUID(0, kMapObjA), gcConfig::kPresetRegions);
    for (int slot = 0; slot < 2; ++slot) EXPECT_FALSE(map->GetSlotPool(slot).GetAllocator()->IsEnabled());

    map = game->CreateMap(cGUID(0, kMapObjA), gcConfig::kPresetNoRegions);
    cMemAllocator* a0 = map->GetSlotPool(0).GetAllocator();
    cMemAllocator* a1 = map->GetSlotPool(1).GetAllocator();
    EXPECT_TRUE(a0->IsEnabled());
    EXPECT_EQ(a0->GetSize(), 0x60000u);
    EXPECT_EQ(a1->GetSize(), 0x60000u);
    // Gives slot 0 something to hold. With an empty pool, the check after ResetPreset could not
    // tell a pool that was left alone from one that was made anew.
    ASSERT_NE(cMemPool::AllocFrom(&map->GetSlotPool(0), 64, 16, nullptr, 0), nullptr);
    const unsigned int used0 = a0->GetUsedSize();
    // Turning off slot 1 only gives ResetPreset one enabled and one disabled pool in the same
    // call, so both of its outcomes are seen at once.
    a1->Enable(false);
    map->ResetPreset();
    // Slot 0 was enabled and keeps what it holds; slot 1 got fresh memory.
    EXPECT_EQ(a0->GetUsedSize(), used0);
    EXPECT_TRUE(a1->IsEnabled());
    EXPECT_EQ(a1->GetUsedSize(), 0u);
    EXPECT_EQ(map->GetUserData(), 1u);
}

TEST_F(gcMapObjectTest, StartRegionGUIDsWinAndAreClearedWhileAPendingSetStays) {
    WriteRegion(0, 0x51);
    WriteRegion(0, 0x52);
    WriteRegion(0, 0x53);
    fixture::MapBlock m;
    m.groups = {{"Main", {{0x77, {{0, 0x53}}}}}};
    m.startRegionSet = 0x77;
    WriteMap(0, kMapObjA, m, gcConfig::kPresetNoRegions);
    // Both kinds of request are pending here: two region GUIDs, and set 0 of group 0, which names
    // region 0x53. The GUIDs are taken first, entry 0 into slot 0 and entry 1 into slot 1, and the
    // set request is left for a later map.
    gcMap::s_initialRegionsToLoad[0] = cGUID(0, 0x51);
    gcMap::s_initialRegionsToLoad[1] = cGUID(0, 0x52);
    gcMap::s_nInitialRegionSetGroup = 0;
    gcMap::s_nInitialRegionSetIndex = 0;
    gcMap* map = game->LoadMap(cGUID(0, kMapObjA), true);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetLoadedRegion(0), nullptr);
    ASSERT_NE(map->GetLoadedRegion(1), nullptr);
    EXPECT_EQ(map->GetLoadedRegion(0)->GetGUID(), cGUID(0, 0x51));
    EXPECT_EQ(map->GetLoadedRegion(1)->GetGUID(), cGUID(0, 0x52));
    EXPECT_EQ(map->GetLoadedRegion(1)->GetReferenceMask(), 0x800000u);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(map->GetLoadedRegion(1)), &map->GetSlotPool(1));
    EXPECT_FALSE(gcMap::s_initialRegionsToLoad[0].IsValid());
    EXPECT_FALSE(gcMap::s_initialRegionsToLoad[1].IsValid());
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, 0);
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, 0);
    // The map must go before the same GUID is loaded again, or the load would return the current
    // map and the pending set would not be used.
    game->DeleteMap();

    // The next map takes the pending set and uses it up.
    map = game->LoadMap(cGUID(0, kMapObjA), true);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetLoadedRegion(0), nullptr);
    EXPECT_EQ(map->GetLoadedRegion(0)->GetGUID(), cGUID(0, 0x53));
    EXPECT_EQ(map->GetLoadedRegion(1), nullptr);
    // The requested set is also the map's own start set, so region 0x53 in slot 0 does not show by
    // itself which of the two was followed. The indices going back to -1, meaning nothing is
    // pending, show that the request was used.
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, -1);
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, -1);
    // Deleting a region clears its slot.
    delete map->GetLoadedRegion(0);
    EXPECT_EQ(map->GetLoadedRegion(0), nullptr);
}

TEST_F(gcMapObjectTest, WithNothingRequestedTheMapsOwnStartSetLoads) {
    WriteRegion(0, 0x61);
    fixture::MapBlock m;
    // The start set is found by its id and not by position: 0x20 is the second set of the second
    // group, behind an empty group. A region's place within the set picks its slot, so the null
    // first entry leaves slot 0 empty and 0x61 goes to slot 1.
    m.groups = {{"A", {}}, {"B", {{0x10, {{0, 0x99}}}, {0x20, {{0x0, 0x0}, {0, 0x61}}}}}};
    m.startRegionSet = 0x20;
    WriteMap(0, kMapObjA, m, gcConfig::kPresetNoRegions);
    gcMap* map = game->LoadMap(cGUID(0, kMapObjA), true);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetLoadedRegion(0), nullptr);
    ASSERT_NE(map->GetLoadedRegion(1), nullptr);
    EXPECT_EQ(map->GetLoadedRegion(1)->GetGUID(), cGUID(0, 0x61));
}

// A map or region file that is missing or does not read whole makes the disc read as
// one the drive cannot read: the game then waits on the disc-error screen rather than
// going on without it or trying it again every frame. A region that did not read
// leaves nothing behind in its slot's pool.
TEST_F(gcMapObjectTest, AMapOrRegionThatDoesNotReadMakesTheDiscUnreadable) {
    const std::vector<uint8_t> region = fixture::RegionFile(0, 0x81);
    const std::string regionName = fixture::DiscName(gcRegion::Type(), cGUID(0, 0x81));
    fixture::MapBlock m;
    m.groups = {{"Main", {{0x77, {{0, 0x81}}}}}};
    m.startRegionSet = 0x77;
    const std::vector<uint8_t> mapFile = fixture::MapFile(0, kMapObjA, m, gcConfig::kPresetNoRegions);
    const std::string mapName = fixture::DiscName(gcMap::Type(), cGUID(0, kMapObjA));
    // Returns the first n bytes of a file. The caller must pass an n no larger than the file,
    // since the end position is not checked.
    const auto cut = [](const std::vector<uint8_t>& bytes, size_t n) {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n));
    };
    // The last field says whether LoadMap still returns a map. A damaged map file gives none,
    // while a damaged start region gives a map whose slot 0 is empty. In both cases the disc must
    // end up unreadable.
    struct Case {
        const char* what;
        std::vector<uint8_t> map, region;  // empty: no file
        bool mapLoads;
    };
    const Case cases[] = {
        {"map cut short", cut(mapFile, mapFile.size() / 2), region, false},
        {"map missing", {}, region, false},
        {"start region cut short", mapFile, cut(region, 100), true},
        {"start region missing", mapFile, {}, true},
    };
    for (const Case& c : cases) {
        // The row before left the disc marked unreadable and its files in place. The status is
        // reset and both files are removed, so that a missing file is really missing and the
        // status checked below comes from this row.
        cFileSystemResetForTest();
        std::remove((disc.Path() + "/" + mapName).c_str());
        std::remove((disc.Path() + "/" + regionName).c_str());
        if (!c.map.empty()) disc.Write(mapName, c.map);
        if (!c.region.empty()) disc.Write(regionName, c.region);
        gcMap* map = game->LoadMap(cGUID(0, kMapObjA), true);
        EXPECT_EQ(map != nullptr, c.mapLoads) << c.what;
        if (map) {
            EXPECT_EQ(map->GetLoadedRegion(0), nullptr) << c.what;
            EXPECT_EQ(map->GetSlotPool(0).GetAllocator()->GetUsedSize(), 0u) << c.what;
        }
        EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kCannotRead) << c.what;
        game->DeleteMap();
    }

    // Whole files read as they should and leave the disc readable.
    cFileSystemResetForTest();
    disc.Write(mapName, mapFile);
    disc.Write(regionName, region);
    gcMap* map = game->LoadMap(cGUID(0, kMapObjA), true);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetLoadedRegion(0), nullptr);
    // Asking for the null GUID gives no region but is not a read failure: the status checked next
    // must still be ready.
    EXPECT_EQ(map->LoadRegion(cGUIDT<gcRegion>(), 1, true), nullptr);
    EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kReady);

    // A region cut short later, into the other slot.
    disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, 0x82)), cut(fixture::RegionFile(0, 0x82), 100));
    // Slot 0 holds a good region by now, so this shows that a failed load into the other slot
    // leaves that slot and its pool empty and marks the disc as well.
    EXPECT_EQ(map->LoadRegion(cGUID(0, 0x82), 1, true), nullptr);
    EXPECT_EQ(map->GetLoadedRegion(1), nullptr);
    EXPECT_EQ(map->GetSlotPool(1).GetAllocator()->GetUsedSize(), 0u);
    EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kCannotRead);
}

TEST_F(gcMapObjectTest, EnteringTheWorldTwiceLeavesTheWakeBoxSwitchAsItWas) {
    ASSERT_TRUE(ePhysics::Initialize());
    gcMap* map = game->CreateMap(cGUID(0, kMapObjA), gcConfig::kPresetRegions);
    // Later counts are compared with this one instead of with 0, so the test does not depend on
    // what else holds the switch when it starts.
    const int before = ePhysics::Get()->GetWakeBoxDisableCount();
    EXPECT_TRUE(map->AddToWorld());
    EXPECT_TRUE(map->IsAddedWorld());
    EXPECT_EQ(eAudio::s_pWorld, map->GetWorld());
    EXPECT_EQ(gcViewport::GetWorld(), map->GetWorld());
    EXPECT_EQ(ePhysics::Get()->GetWakeBoxDisableCount(), before);
    // The second call is refused and must not touch the count. A change here would have no
    // matching step on leaving, since the second RemoveFromWorld is refused too.
    EXPECT_FALSE(map->AddToWorld());
    EXPECT_EQ(ePhysics::Get()->GetWakeBoxDisableCount(), before);
    EXPECT_TRUE(map->RemoveFromWorld());
    EXPECT_EQ(eAudio::s_pWorld, nullptr);
    EXPECT_EQ(gcViewport::GetWorld(), nullptr);
    EXPECT_FALSE(map->IsAddedWorld());
    EXPECT_FALSE(map->RemoveFromWorld());
    EXPECT_EQ(ePhysics::Get()->GetWakeBoxDisableCount(), before);
    // Deleted while in the world: nothing is left pointing at its world.
    ASSERT_TRUE(map->AddToWorld());
    game->DeleteMap();
    EXPECT_EQ(eAudio::s_pWorld, nullptr);
    EXPECT_EQ(gcViewport::GetWorld(), nullptr);
    // Physics is shut down only after the map has been deleted, because that deletion takes the
    // map out of the world while physics is still there.
    ePhysics::Uninitialize();
}

TEST_F(gcMapObjectTest, ChildFactoriesListBothSlotsWithNullsForEmptyOnes) {
    WriteRegion(0, 0x51);
    gcMap* map = game->CreateMap(cGUID(0, kMapObjA), gcConfig::kPresetNoRegions);
    // The region goes into slot 1 on purpose: slot 0 stays empty, so its null entry has to keep
    // its place in the list instead of letting slot 1 move up.
    ASSERT_NE(map->LoadRegion(cGUID(0, 0x51), 1, true), nullptr);
    cFactory* children[cFactory::kMaxChildFactories] = {};
    // Starts at a value that is not a possible count, so the check for 3 also shows that the call
    // filled it in.
    int count = -1;
    map->GetChildFactories(children, count);
    // No lighting data (null), then slot 0 (empty) and slot 1.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(children[0], nullptr);
    EXPECT_EQ(children[1], nullptr);
    EXPECT_EQ(children[2], map->GetLoadedRegion(1));
    // Walks over the tree skip the null entries.
    EXPECT_TRUE(map->Clean(false));
}

// --- Requests and creation --------------------------------------------------------------------

using gcGameMapsTest = MapTest;

TEST_F(gcGameMapsTest, RequestsRecordTheMapAndAnOddInstanceId) {
    const cGUIDT<gcRegion> pair[2] = {cGUID(0, 1), cGUID(0, 2)};
    // These arbitrary values let the test see that a request made by region GUIDs does not disturb
    // a pending set request.
    gcMap::s_nInitialRegionSetGroup = 3;
    gcMap::s_nInitialRegionSetIndex = 4;
    // An instance id of 0 asks for a fresh one, which is made odd and so can never be 0 itself.
    // Any other id is taken as given, even an even one such as the 42 below.
    game->SetNextMapToLoad(cGUID(0, kMapObjA), cGUID(0, 9), pair, 0);
    EXPECT_EQ(game->GetNextMap(), cGUID(0, kMapObjA));
    EXPECT_EQ(game->GetNextLoadingScreen(), cGUID(0, 9));
    EXPECT_EQ(game->GetMapInstanceIdToLoad() & 1u, 1u);
    EXPECT_EQ(gcMap::s_initialRegionsToLoad[1], cGUID(0, 2));
    // A pending set request is left as it was.
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, 3);
    // A null region list is allowed and clears the regions that the earlier request had recorded.
    game->SetNextMapToLoad(cGUID(0, kMapObjA), cGUID(), nullptr, 42);
    EXPECT_EQ(game->GetMapInstanceIdToLoad(), 42u);
    EXPECT_FALSE(gcMap::s_initialRegionsToLoad[0].IsValid());

    game->SetNextMapToLoadRegionSetIndex(cGUID(0, 5), cGUID(), 1, 2, 0);
    EXPECT_EQ(game->GetNextMap(), cGUID(0, 5));
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, 1);
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, 2);
    EXPECT_EQ(game->GetMapInstanceIdToLoad() & 1u, 1u);
}

// Peers match visits by the instance id: a fresh one is drawn apart from the game's
// random streams, so a seeded run's numbers do not depend on the maps it loaded.
TEST_F(gcGameMapsTest, AFreshInstanceIdDrawsFromNeitherRandomStream) {
    constexpr unsigned int kSeed = 31337u, kInternalSeed = 4711u;
    cSetRandomSeed(kSeed, 0);
    cSetIRandomSeed(kInternalSeed, 0);
    // Both kinds of request are made with id 0, so each has to draw a fresh id between the seeding
    // above and the checks at the end.
    game->SetNextMapToLoad(cGUID(0, kMapObjA), cGUID(), nullptr, 0);
    game->SetNextMapToLoadRegionSetIndex(cGUID(0, 5), cGUID(), 1, 2, 0);
    EXPECT_EQ(game->GetMapInstanceIdToLoad() & 1u, 1u);
    // The number for a given counter and seed can be worked out without touching either stream.
    // Counter 0 gives what each stream must return first, so if a request had drawn from a stream,
    // its next value would no longer match. The counter is put back to 0 for the second seed.
    unsigned int counter = 0;
    const unsigned int firstGameplay = cRandomNumber(counter, kSeed);
    counter = 0;
    const unsigned int firstInternal = cRandomNumber(counter, kInternalSeed);
    EXPECT_EQ(cRand(), firstGameplay);
    EXPECT_EQ(cIRand(), firstInternal);
}

TEST_F(gcGameMapsTest, MapIndexOfTheNullGUIDIsMinusOneEvenWithNullEntries) {
    fixture::GameBlock g;
    // Null entries stand at 0 and 2. A plain search for the null GUID would stop at 0, but the
    // answer has to be -1. They still count as places in the list, which is why GUID 8 is at index
    // 3.
    g.maps = {{0, 0}, {0, 7}, {0, 0}, {0, 8}};
    disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
    ASSERT_TRUE(game->Load());
    EXPECT_EQ(game->GetMapIndex(cGUID()), -1);
    EXPECT_EQ(game->GetMapIndex(cGUID(0, 8)), 3);
    EXPECT_EQ(game->GetMapIndex(cGUID(0, 9)), -1);
}

TEST_F(gcGameMapsTest, TheInitialCinematicIsQueuedOnce) {
    // The game names the cinematic, so the queue takes it as its current request.
    fixture::GameBlock g;
    g.cinematicConfigGroups = [](fixture::DataFileWriter& w) {
        fixture::StreamedCinematicConfigData c;
        c.a = 2;
        c.b = 0xDEADBEEF;
        fixture::WriteStreamedCinematicConfigGroups(w, {{c}});
    };
    disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
    ASSERT_TRUE(game->Load());
    // The command line belongs to the whole process, so the old one is kept and put back at the
    // end for the tests that follow.
    const char* saved = cGetCommandLine();
    cSetCommandLine("/cinematic=00000002DEADBEEF ");
    gcMap* map = game->CreateMap(cGUID(0, kMapObjA), gcConfig::kPresetRegions);
    // The key on the command line is not enough: until the game's initial-cinematic flag is set,
    // the call returns false. With the flag set it works once, and the last call below returns
    // false again.
    EXPECT_FALSE(game->PlayInitialCinematic());
    game->SetFlags(game->GetFlags() | gcGame::kFlagInitialCinematic);
    EXPECT_TRUE(game->PlayInitialCinematic());
    ASSERT_NE(map->GetCurrentStreamedCinematic(), nullptr);
    EXPECT_EQ(map->GetCurrentStreamedCinematic()->m_streamedCinematic, cGUID(2, 0xDEADBEEF));
    EXPECT_FALSE(game->PlayInitialCinematic());
    cSetCommandLine(saved);
}

TEST_F(gcGameMapsTest, TheInitialCinematicKeyIsReadAsTheRegionKeysAre) {
    // Eight hex digits make the first word; digits past sixteen are not part of it.
    fixture::GameBlock g;
    g.cinematicConfigGroups = [](fixture::DataFileWriter& w) {
        // The game has to name every cinematic the rows below ask for, since the queue takes only
        // those as its current request. The full key and the one with its second word missing are
        // therefore both listed.
        fixture::StreamedCinematicConfigData full, half;
        full.a = 3;
        full.b = 4;
        half.a = 3;
        half.b = 0;
        fixture::WriteStreamedCinematicConfigGroups(w, {{full, half}});
    };
    disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
    ASSERT_TRUE(game->Load());
    struct Case {
        const char* line;
        cGUID expected;
    };
    // The first eight digits give 3 and the next eight give 4. With eight digits only, the second
    // word is 0. In the last row the trailing 99 comes after sixteen digits and is dropped, so the
    // result equals that of the first row.
    const Case cases[] = {
        {"/cinematic=0000000300000004 ", cGUID(3, 4)},
        {"/cinematic=00000003 ", cGUID(3, 0)},
        {"/cinematic=000000030000000499 ", cGUID(3, 4)},
    };
    const char* saved = cGetCommandLine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        cSetCommandLine(c.line);
        cStr text;
        ASSERT_TRUE(cGetCommandLineValue("cinematic", &text));
        cGUIDT<gcRegion> region;
        // The same text is read through the region GUID's own parser and held to the same expected
        // value, so the two ways of reading a key cannot drift apart unnoticed.
        region.Set(text.Get());
        EXPECT_EQ(cGUID(region), c.expected) << "the region keys' reading";
        gcMap* map = game->CreateMap(cGUID(0, kMapObjA), gcConfig::kPresetRegions);
        ASSERT_NE(map, nullptr);
        // The flag is set again in each round, because a cinematic that has been queued once is
        // not queued a second time.
        game->SetFlags(game->GetFlags() | gcGame::kFlagInitialCinematic);
        EXPECT_TRUE(game->PlayInitialCinematic());
        ASSERT_NE(map->GetCurrentStreamedCinematic(), nullptr);
        EXPECT_EQ(map->GetCurrentStreamedCinematic()->m_streamedCinematic, c.expected);
        game->DeleteMap();
    }
    cSetCommandLine(saved);
}

TEST_F(gcGameMapsTest, CreateMapSizesThePoolsByThePreset) {
    // The expected sizes in bytes of the main, platform, video and audio pools for one preset. For
    // kPresetRegions the main pool is 0x400000 plus twice 0x60000, which is 0x4C0000. The small
    // preset's 12800 bytes of audio are one second's worth.
    struct Case {
        gcConfig::gcMapRegionPreset preset;
        unsigned int map, platform, video, audio;
    };
    // Defaults: map 0x400000 plus two region pools of 0x60000, video 0xC00000, 100
    // seconds of audio at 12,800 bytes a second. Pools keep whole 256-byte units, so
    // the small preset's 0x80AD0 becomes 0x80A00.
    const Case cases[] = {
        {gcConfig::kPresetRegions, 0x4C0000, 0, 0xC00000, 1280000},
        {gcConfig::kPresetNoRegions, 0x400000, 0, 0xC00000, 1280000},
        {gcConfig::kPresetSmall, 0x80A00, 0x20000, 0x2000, 12800},
    };
    eConfigWii engine(nullptr);  // audio bytes per second come from the engine's configuration
    gcConfig config(nullptr);
    for (const Case& c : cases) {
        ASSERT_NE(game->CreateMap(cGUID(0, kMapObjA), c.preset), nullptr);
        EXPECT_EQ(game->GetMapPool(gcGame::kPoolMain).GetAllocator()->GetSize(), c.map) << c.preset;
        EXPECT_EQ(game->GetMapPool(gcGame::kPoolPlatform).GetAllocator()->GetSize(), c.platform) << c.preset;
        EXPECT_EQ(game->GetMapPool(gcGame::kPoolVideo).GetAllocator()->GetSize(), c.video) << c.preset;
        EXPECT_EQ(game->GetMapPool(gcGame::kPoolAudio).GetAllocator()->GetSize(), c.audio) << c.preset;
    }
}

TEST_F(gcGameMapsTest, CreateMapSizesByTheConfigurationInForceAndLeavesItInForce) {
    gcConfig* const previous = gcConfig::s_pInstance;
    {
        gcConfig config(nullptr);
        // Only this row is changed, to a size that differs from the default 0x400000, so the pool
        // size below shows that the configuration in force was read and not a built-in default.
        config.nMapSizes[gcConfig::kPresetNoRegions] = 0x100000;
        ASSERT_NE(game->CreateMap(cGUID(0, 0x61), gcConfig::kPresetNoRegions), nullptr);
        EXPECT_EQ(game->GetMapPool(gcGame::kPoolMain).GetAllocator()->GetSize(), 0x100000u);
        EXPECT_EQ(gcConfig::s_pInstance, &config);
        game->DeleteMap();
    }
    // The local configuration is gone once its block ends, so the earlier pointer is put back for
    // the code that runs after this test. The map was deleted inside the block, while the
    // configuration still existed.
    gcConfig::s_pInstance = previous;
}

TEST_F(gcGameMapsTest, APresetOutsideTheFourRowsSizesThePoolsAsPresetZero) {
    WriteMap(0, kMapObjA, fixture::MapBlock(), 7);
    EXPECT_EQ(gcMap::GetPreset(cGUID(0, kMapObjA)), gcConfig::kPresetRegions);
    gcMap* map = game->LoadMap(cGUID(0, kMapObjA), false);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetUserData(), 0u);
    EXPECT_EQ(game->GetMapPool(gcGame::kPoolMain).GetAllocator()->GetSize(), 0x4C0000u);
    WriteMap(0, kMapObjA + 1, fixture::MapBlock(), 2);
    EXPECT_EQ(gcMap::GetPreset(cGUID(0, kMapObjA + 1)), gcConfig::kPresetSmall);
    EXPECT_EQ(gcMap::GetPreset(cGUID(0, 0x404)), gcConfig::kPresetRegions) << "no file";
    // One past the last row, from the file and from a caller.
    WriteMap(0, kMapObjA + 2, fixture::MapBlock(), gcConfig::kNumPresets);
    EXPECT_EQ(gcMap::GetPreset(cGUID(0, kMapObjA + 2)), gcConfig::kPresetRegions);
    // A caller can pass a bad preset without going through GetPreset, so CreateMap has to apply
    // the same fallback itself. The main pool then has the 0x4C0000 bytes of kPresetRegions.
    ASSERT_NE(game->CreateMap(cGUID(0, kMapObjA + 2), static_cast<gcConfig::gcMapRegionPreset>(gcConfig::kNumPresets)),
              nullptr);
    EXPECT_EQ(game->GetMapPool(gcGame::kPoolMain).GetAllocator()->GetSize(), 0x4C0000u);
}

TEST_F(gcGameMapsTest, LoadingTheCurrentMapKeepsItAndItsPool) {
    WriteMap(0, kMapObjA, fixture::MapBlock());
    gcMap* map = game->LoadMap(cGUID(0, kMapObjA), false);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsLoaded());
    // A block that does not belong to the map marks the pool. If the second load had emptied or
    // rebuilt the pool, the used size measured after this allocation would no longer match.
    void* kept = cMemPool::AllocFrom(&game->GetMapPool(gcGame::kPoolMain), 32, 16, nullptr, 0);
    ASSERT_NE(kept, nullptr);
    const unsigned int used = game->GetMapPool(gcGame::kPoolMain).GetAllocator()->GetUsedSize();
    EXPECT_EQ(game->LoadMap(cGUID(0, kMapObjA), false), map);
    EXPECT_EQ(game->GetMapPool(gcGame::kPoolMain).GetAllocator()->GetUsedSize(), used);
    EXPECT_EQ(game->LoadMap(cGUID(), false), nullptr);
    cMemPool::FreeToOwner(kept);
}

}  // namespace
