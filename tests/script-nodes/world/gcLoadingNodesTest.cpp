// The map, region-set and object loading nodes and the loading value, read from
// WorldNodeWriter data into a map loaded the game tests' way, in a game with three
// maps and two loading screens: the requests they leave with the game and the map,
// the network gates, and what a server's peer receives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cStream.h"
#include "core/cThread.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcLoadingScreen.h"
#include "game/gcRegion.h"
#include "network/netgame/gcNetGame.h"
#include "script-nodes/world/gcLoadingNodes.h"
#include "script/gcTableTemplate.h"
#include "tests/game/CinematicFixture.h"
#include "tests/game/MapFixture.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/script-nodes/world/WorldWirePeer.h"
#include "tests/support/NodeHarness.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/MapWriter.h"
#include "tools/lib/WorldNodeWriter.h"

namespace loadingnodes {
namespace {

using namespace fixture;

// Maps, loading screens and regions by the low word of their GUIDs.
constexpr uint32_t kMapA = 0x51, kMapB = 0x52, kMapC = 0x53;
constexpr uint32_t kScreen0 = 0x61, kScreen1 = 0x62;
constexpr uint32_t kR1 = 0x71, kR2 = 0x72, kR3 = 0x73;
// Objects made in the map.
constexpr uint32_t kObjects = 0x4C4F;

cGUIDT<gcMap> MapGuid(uint32_t b) { return cGUIDT<gcMap>(cGUID(0, b)); }

// Runs the loading nodes inside a game whose current map is A, whose default map is B, and whose
// map C serves as a target that is neither. Nodes are written to the test disc, read back into a
// pool of their own and evaluated. Most effects are requests, so the tests look at what is left in
// the game's next map, in the static fields of gcMap and in the map's flags. The fixture is also
// the scene for the harness rows, which use ReadNode, RunEvent, Restore and Digest.
class gcLoadingNodesTest : public maptest::MapTest, public nodeharness::NodeScene {
protected:
    // Files are written before whatever reads them: the game file before game->Load, and the
    // regions and the map file before LoadBackground. An ASSERT that fails here leaves later
    // members null, and TearDown still runs.
    void SetUp() override {
        MapTest::SetUp();
        GameBlock g;
        g.maps = {{0, kMapA}, {0, kMapB}, {0, kMapC}};
        // The default map differs from the loaded one, so a test can tell an answer about the
        // default map from one about the current map.
        g.defaultMap = {0, kMapB};
        g.loadingScreens = {{0, kScreen0}, {0, kScreen1}};
        disc.Write("Games/0000000100000001.gam", GameFile(g));
        ASSERT_TRUE(game->Load());
        for (uint32_t r : {kR1, kR2, kR3}) WriteRegion(0, r);
        // Group 0: sets 0x10 (R1, R2) and 0x11 (R1, R3); group 1: set 0x20 (R3).
        MapBlock m;
        m.groups = {{"G0", {{0x10, {{0, kR1}, {0, kR2}}}, {0x11, {{0, kR1}, {0, kR3}}}}}, {"G1", {{0x20, {{0, kR3}}}}}};
        // Set 0x11 is index 1 of group 0, so the map starts with R1 in slot 0 and R3 in slot 1.
        // The region tests count their changes from that pair.
        m.startRegionSet = 0x11;
        WriteMap(0, kMapA, m, gcConfig::kPresetNoRegions);
        map = gcMap::LoadBackground(MapGuid(kMapA), cGUIDT<gcLoadingScreen>(), 1);
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(map->AddToWorld());
        // Nodes and the tables they name live in a data set of their own, whose
        // factory has a group of every kind.
        data = std::make_unique<cinematictest::CinematicSet>(&disc);
        nodePool = &data->pool;
        Restore();
    }
    // The nodes and events live in the pool that belongs to data, so they are deleted before data
    // is reset. Restore works on the game and the map and therefore runs before the base class
    // takes them down.
    void TearDown() override {
        gcNetGame::s_nFlags = 0;
        for (gcExpression* n : m_nodes) delete n;
        for (gcEvent* e : m_events) delete e;
        m_nodes.clear();
        m_events.clear();
        data.reset();
        Restore();
        MapTest::TearDown();
    }

    // --- The harness's scene ---
    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        gcExpression* node = nodefiles::ReadNode(disc, Name(), bytes, nodePool, ok);
        // The fixture owns every node that was read; callers must not delete the pointer they get
        // back.
        if (node) m_nodes.push_back(node);
        return node;
    }
    float Probe(const gcExpression* node) override { return node->Evaluate(); }
    // The event runs with empty parameters, so its nodes have no participants. The pointer given
    // out through loaded stays owned by the fixture.
    float RunEvent(const std::vector<uint8_t>& bytes, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, Name(), bytes, nodePool);
        m_events.push_back(event);
        if (loaded) *loaded = event;
        return event->Apply(gcEventParams(), gcEventStackData());
    }
    cMemPool* Pool() override { return nodePool; }
    // No request, the map running, no objects asked for.
    void Restore() override {
        // The checks for null let this run from TearDown even when SetUp stopped before there was
        // a game or a map.
        if (gcGame::s_pGame) gcGame::s_pGame->SetNextMapToLoad(cGUIDT<gcMap>(), cGUIDT<gcLoadingScreen>(), nullptr, 0);
        maptest::ResetMapStatics();
        if (gcMap::s_pMap)
            gcMap::s_pMap->SetFlag(gcMap::kFlagExiting | gcMap::kFlagObjectBatchOpen | gcMap::kFlagObjectDeleteScheduled,
                                   false);
    }
    // Packs the request, the region set and the map's flags into separate decimal ranges. Map C
    // with screen 1 gives 0x53 * 1000 + 0x62 = 83098. The offset of 2 keeps an unset group or set
    // of -1 visible: both unset add 0.0101, while group 0 with set 1 adds 0.0203.
    double Digest() override {
        const gcGame* g = gcGame::s_pGame;
        double d = g ? g->GetNextMap().b * 1e3 + g->GetNextLoadingScreen().b : 0.0;
        d += (gcMap::s_nInitialRegionSetGroup + 2) * 1e-2 + (gcMap::s_nInitialRegionSetIndex + 2) * 1e-4;
        d += gcMap::s_nObjectsToLoad * 1e7;
        if (const gcMap* m = gcMap::s_pMap) {
            d += m->IsExiting() ? 1e6 : 0.0;
            d += m->GetFlag(gcMap::kFlagObjectBatchOpen) ? 1e9 : 0.0;
            d += m->GetFlag(gcMap::kFlagObjectDeleteScheduled) ? 1e10 : 0.0;
        }
        return d;
    }

    // A node that cannot be read gives -99, a value no test expects, so the caller's own check
    // fails too.
    float Run(const Node& record) {
        bool ok = false;
        gcExpression* node = ReadNode(nodeharness::RecordFile(record), &ok);
        EXPECT_TRUE(ok);
        return node ? node->Evaluate() : -99.0f;
    }
    // Every call gives a new file name, so no record overwrites an earlier one on the disc.
    std::string Name() { return "loading" + std::to_string(m_nFiles++) + ".dat"; }

    // A table whose GUID column holds the given GUIDs (one per row).
    gcTableTemplate* GuidTable(uint32_t b, const std::vector<cGUID>& rows) {
        // One column slot, from a column enumeration of one entry.
        auto* names = data->Make<cEnumeration>(cGUID(kObjects + 1, b));
        names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        // The table and its column names share the low number b; the names use kObjects + 1 as the
        // other half to keep the two GUIDs apart.
        auto* table = data->Make<gcTableTemplate>(cGUID(kObjects, b));
        table->SetColumnNames(names);
        table->Reset(nodePool, false);
        auto* column = static_cast<gcTableColumnGUID*>(gcTableColumnGUID::New(nodePool, table));
        table->SetColumn(0, column);
        // The row count is set once the column is in place, and the cells are written only after
        // that, when there are rows to hold them.
        table->SetNumRows(static_cast<int>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) column->m_cells[static_cast<int>(i)] = rows[i];
        return table;
    }
    // Only builds the reference. The table need not exist, which the test for a missing table
    // makes use of.
    static ObjRef TableRef(uint32_t b) { return {gcTableTemplate::Type()->GetTypeId(), kObjects, b}; }

    // Gives the low word of the region wanted in a slot. The slot must be 0 or 1, as the map fills
    // a pair.
    uint32_t Loading(int slot) const {
        cGUIDT<gcRegion> pair[2];
        map->GetLoadingRegions(pair);
        return pair[slot].b;
    }

    gcMap* map = nullptr;
    std::unique_ptr<cinematictest::CinematicSet> data;
    cMemPool* nodePool = nullptr;

private:
    std::vector<gcExpression*> m_nodes;
    std::vector<gcEvent*> m_events;
    int m_nFiles = 0;
};

TEST_F(gcLoadingNodesTest, HarnessRows) {
    // The Object Load row refers to table 1, so the table has to exist before the rows are
    // checked.
    GuidTable(1, {cGUID(9, 9)});
    const nodeharness::NodeRow rows[] = {
        {"gcDoLoadMap", "Load Map", 178, 107, 4, 0, 6, 9,
         [](uint32_t v) {
             LoadMapData d;
             d.version = v;
             d.mapByIndex = true;
             d.mapIndex = Num(2);
             d.operation = 1;
             d.regionGroup = Num(1);
             d.regionSet = Num(0);
             return LoadMap(d);
         },
         3},
        {"gcDoLoadRegionSet", "Load Region Set", 180, 107, 4, 0, 3, 6,
         [](uint32_t v) {
             LoadRegionSetData d;
             d.version = v;
             d.id = 0x20;
             d.group = Num(0);
             d.set = Num(1);
             return LoadRegionSet(d);
         },
         2},
        {"gcDoObjectLoad", "Object Load", 586, 107, 4, 0, 1, 3,
         [](uint32_t v) {
             // Opening a batch: what a second run leaves is what the first left.
             ObjectLoadData d;
             d.version = v;
             d.operation = gcDoObjectLoad::kBegin;
             d.table = TableRef(1);
             d.row = Num(0);
             d.column = Num(0);
             d.slot = Num(1);
             return ObjectLoad(d);
         },
         5},
        {"gcValLoading", "Loading", 400, 108, 4, 0, 2, 2, [](uint32_t v) { return fixture::Loading(1, false, v); }, 0},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Load Map ---------------------------------------------------------------------------------

TEST_F(gcLoadingNodesTest, LoadMapByIndexEqualToTheMapCountRequestsNothing) {
    LoadMapData d;
    d.mapByIndex = true;
    // The three maps have indices 0 to 2, so 3 is the first one out of range.
    d.mapIndex = Num(3);
    EXPECT_EQ(Run(LoadMap(d)), 0.0f);
    EXPECT_FALSE(game->GetNextMap().IsValid());
    EXPECT_FALSE(map->IsExiting());
    d.mapIndex = Num(-1);
    EXPECT_EQ(Run(LoadMap(d)), 0.0f);
    // 2.9 is map 2; the group and set without expressions are -1.
    d.mapIndex = Num(2.9f);
    d.screenByIndex = true;
    d.screenIndex = Num(1);
    // The default operation does two things: it records the request and makes the running map
    // exit. Rounding 2.9 to 3 would have been refused as above.
    EXPECT_EQ(Run(LoadMap(d)), 1.0f);
    EXPECT_EQ(game->GetNextMap(), MapGuid(kMapC));
    EXPECT_EQ(game->GetNextLoadingScreen().b, kScreen1);
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, -1);
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, -1);
    EXPECT_TRUE(map->IsExiting());
}

// Both indices are out of range, 7 of two screens and 9 of three maps, so an operation that looked
// at either would answer 0.
TEST_F(gcLoadingNodesTest, LeavingIgnoresTheLoadingScreenFieldsEvenOutOfRange) {
    LoadMapData d;
    d.operation = gcDoLoadMap::kLeave;
    d.screenByIndex = true;
    d.screenIndex = Num(7);
    d.mapByIndex = true;
    d.mapIndex = Num(9);
    EXPECT_EQ(Run(LoadMap(d)), 1.0f);
    EXPECT_TRUE(map->IsExiting());
    EXPECT_FALSE(game->GetNextMap().IsValid()) << "no next map is asked for";
    // The same screen index fails the other operations.
    Restore();
    d.operation = gcDoLoadMap::kDefaultMap;
    EXPECT_EQ(Run(LoadMap(d)), 0.0f);
    EXPECT_FALSE(map->IsExiting());
}

TEST_F(gcLoadingNodesTest, SetNextLeavesTheMapRunningAndDefaultMapAsksForIt) {
    LoadMapData d;
    d.operation = gcDoLoadMap::kSetNext;
    d.map = {0, kMapC};
    d.screen = {0, kScreen0};
    d.regionGroup = Num(1);
    d.regionSet = Num(0);
    // Setting the next map only records the request; the exit flag stays clear, unlike with the
    // operations that load at once.
    EXPECT_EQ(Run(LoadMap(d)), 1.0f);
    EXPECT_FALSE(map->IsExiting());
    EXPECT_EQ(game->GetNextMap(), MapGuid(kMapC));
    EXPECT_EQ(game->GetNextLoadingScreen().b, kScreen0);
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, 1);
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, 0);

    // This runs on top of the request just made and shows that a new request replaces the old one:
    // map C becomes map B.
    LoadMapData def;
    def.operation = gcDoLoadMap::kDefaultMap;
    def.screenByIndex = true;
    def.screenIndex = Num(0);
    EXPECT_EQ(Run(LoadMap(def)), 1.0f);
    EXPECT_EQ(game->GetNextMap(), MapGuid(kMapB));
    EXPECT_EQ(game->GetNextLoadingScreen().b, kScreen0);
    EXPECT_FALSE(gcMap::s_initialRegionsToLoad[0].IsValid());
    EXPECT_TRUE(map->IsExiting());
}

TEST_F(gcLoadingNodesTest, OldBlocksLoadGroupZero) {
    // Version 7 stores the set only: group 0 and the set; version 6 neither: group 0 and
    // set -1.
    LoadMapData d;
    d.operation = gcDoLoadMap::kSetNext;
    d.map = {0, kMapC};
    // Both values are 1, different from the fallbacks 0 and -1, so it shows which of them the
    // block really stored.
    d.regionGroup = Num(1);
    d.regionSet = Num(1);
    d.version = 7;
    EXPECT_EQ(Run(LoadMap(d)), 1.0f);
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, 0);
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, 1);
    d.version = 6;
    EXPECT_EQ(Run(LoadMap(d)), 1.0f);
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, 0);
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, -1);
    // Version 8 stores the group as well as the set, so the same data now gives 1 and 1.
    d.version = 8;
    EXPECT_EQ(Run(LoadMap(d)), 1.0f);
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, 1);
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, 1);
}

TEST_F(gcLoadingNodesTest, KeepRegionSetAndReloadWithTheRequestsScreen) {
    // The map started with set 0x11: group 0, set 1.
    LoadMapData keep;
    keep.operation = gcDoLoadMap::kSetNext;
    keep.map = {0, kMapC};
    keep.keepRegionSet = true;
    // The group given here is ignored: the keep flag wins, and the running map's group 0 and set 1
    // are requested.
    keep.regionGroup = Num(1);
    EXPECT_EQ(Run(LoadMap(keep)), 1.0f);
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, 0);
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, 1);

    // A reload by screen index without an expression keeps the request's screen.
    game->SetNextMapToLoad(MapGuid(kMapB), cGUIDT<gcLoadingScreen>(cGUID(0, kScreen1)), nullptr, 0);
    LoadMapData reload;
    reload.operation = gcDoLoadMap::kReload;
    reload.screenByIndex = true;
    // The pending request names map B, but a reload asks for the running map, A, and takes only
    // the screen from that request.
    EXPECT_EQ(Run(LoadMap(reload)), 1.0f);
    EXPECT_EQ(game->GetNextMap(), MapGuid(kMapA));
    EXPECT_EQ(game->GetNextLoadingScreen().b, kScreen1);
    EXPECT_TRUE(map->IsExiting());

    // Without a map neither can run.
    gcMap* saved = gcMap::s_pMap;
    // The pointer is taken away only for these two runs and put back by hand, so that teardown
    // finds the map again.
    gcMap::s_pMap = nullptr;
    EXPECT_EQ(Run(LoadMap(keep)), 0.0f);
    EXPECT_EQ(Run(LoadMap(reload)), 0.0f);
    gcMap::s_pMap = saved;
}

// Leaving and loading by index both succeed outside a network game in the other tests, so the
// zeros here come from the client flags. TearDown clears the flags.
TEST_F(gcLoadingNodesTest, AClientLoadsNoMapAndNoRegions) {
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    LoadMapData d;
    d.operation = gcDoLoadMap::kLeave;
    EXPECT_EQ(Run(LoadMap(d)), 0.0f);
    EXPECT_FALSE(map->IsExiting());
    LoadRegionSetData r;
    r.byIndex = true;
    EXPECT_EQ(Run(LoadRegionSet(r)), 0.0f);
    EXPECT_EQ(map->GetNumPendingRegions(), 0);
}

// --- Load Region Set --------------------------------------------------------------------------

TEST_F(gcLoadingNodesTest, ByIndexWithoutExpressionsLoadsGroupZeroSetZero) {
    ASSERT_EQ(map->GetLoadedRegion(0)->GetGUID().b, kR1);
    ASSERT_EQ(map->GetLoadedRegion(1)->GetGUID().b, kR3);
    LoadRegionSetData d;
    d.byIndex = true;
    // Group 0, set 0 is R1 and R2, while R1 and R3 are loaded. Only slot 1 changes, hence one
    // pending region, yet the loading pair also reports the slot that stays the same.
    EXPECT_EQ(Run(LoadRegionSet(d)), 1.0f);
    EXPECT_EQ(map->GetNumPendingRegions(), 1);
    EXPECT_EQ(Loading(0), kR1);
    EXPECT_EQ(Loading(1), kR2);
}

TEST_F(gcLoadingNodesTest, ByIdFindsTheSetAndAnUnknownIdGivesZero) {
    LoadRegionSetData d;
    d.id = 0x99;
    EXPECT_EQ(Run(LoadRegionSet(d)), 0.0f);
    EXPECT_EQ(map->GetNumPendingRegions(), 0);
    // Set 0x20 is in group 1, so the search by id is not limited to the first group.
    d.id = 0x20;
    EXPECT_EQ(Run(LoadRegionSet(d)), 1.0f);
    // Set 0x20 holds R3 alone: slot 1 keeps it, slot 0 is to be emptied.
    EXPECT_EQ(map->GetNumPendingRegions(), 1);
    EXPECT_EQ(Loading(1), kR3);
}

TEST_F(gcLoadingNodesTest, OldBlocksReadPastTheirTwoBlocks) {
    // Version 3 has no values: by id. Version 4 has values but no by-index flag.
    LoadRegionSetData d;
    d.version = 3;
    d.id = 0x10;
    EXPECT_EQ(Run(LoadRegionSet(d)), 1.0f);
    EXPECT_EQ(Loading(1), kR2);
    d.version = 4;
    d.id = 0x99;
    // Group 0, set 0 exists, so a node that used these values would answer 1.
    d.group = Num(0);
    d.set = Num(0);
    EXPECT_EQ(Run(LoadRegionSet(d)), 0.0f) << "without the flag the values are not used";
}

TEST_F(gcLoadingNodesTest, AServersPeerGetsTheSetNeverForcedAndNothingForAnUnknownSet) {
    worldwire::WireServer server;
    LoadRegionSetData d;
    d.id = 0x10;
    // Force is set on the node so that the zero bit read from the message below means something.
    d.force = true;
    server.Run(worldwire::WireServer::kServer, [&] { EXPECT_EQ(Run(LoadRegionSet(d)), 1.0f); });
    std::vector<worldwire::WireMsg> got = server.Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 27u);
    // Two GUIDs of two small-form words each, then the force bit.
    WireReader r(got[0].payload);
    EXPECT_EQ(r.Small(32), 0u);
    EXPECT_EQ(r.Small(32), kR1);
    EXPECT_EQ(r.Small(32), 0u);
    EXPECT_EQ(r.Small(32), kR2);
    EXPECT_EQ(r.Bits(1), 0u) << "force is never sent";
    // The reader stayed within the payload, so the values above were really in the message and not
    // read past its end.
    EXPECT_FALSE(r.past);

    // A peer not yet running the map gets nothing.
    server.SetReady(false);
    d.id = 0x11;
    // The node still answers 1 because the server loads the regions for itself; only the sending
    // depends on the peer being ready.
    server.Run(worldwire::WireServer::kServer, [&] { EXPECT_EQ(Run(LoadRegionSet(d)), 1.0f); });
    // Received hands over what has arrived since the last call, so the message checked above does
    // not show up again.
    EXPECT_TRUE(server.Received().empty());
    server.SetReady(true);

    // A set the map lacks would have the clients empty their slots: nothing is sent.
    d.id = 0x99;
    server.Run(worldwire::WireServer::kServer, [&] { EXPECT_EQ(Run(LoadRegionSet(d)), 0.0f); });
    EXPECT_TRUE(server.Received().empty());
    // A client sends nothing and loads nothing.
    d.id = 0x20;
    // Set 0x20 exists and loads elsewhere, so the zero comes from running as a client and not from
    // the lookup.
    server.Run(worldwire::WireServer::kClient, [&] { EXPECT_EQ(Run(LoadRegionSet(d)), 0.0f); });
    EXPECT_TRUE(server.Received().empty());
}

// --- Object Load ------------------------------------------------------------------------------

TEST_F(gcLoadingNodesTest, AddQueuesTheRowsTemplateAndARowPastTheEndNothing) {
    // The rows cover the three cases in turn: a usable GUID, a null one, and a second usable one
    // that is queued at the end.
    GuidTable(2, {cGUID(7, 1), cGUID(), cGUID(7, 3)});
    ObjectLoadData d;
    d.table = TableRef(2);
    d.column = Num(0);
    d.slot = Num(1);
    // Three rows have indices 0 to 2, so 3 is the first past the end. The node answers 1 whether
    // or not it queues something, which is why the count is checked after every run.
    d.row = Num(3);
    EXPECT_EQ(Run(ObjectLoad(d)), 1.0f);
    EXPECT_EQ(gcMap::s_nObjectsToLoad, 0);
    d.row = Num(1);  // a null GUID
    EXPECT_EQ(Run(ObjectLoad(d)), 1.0f);
    EXPECT_EQ(gcMap::s_nObjectsToLoad, 0);
    d.column = Num(1);  // no such column
    d.row = Num(2);
    EXPECT_EQ(Run(ObjectLoad(d)), 1.0f);
    EXPECT_EQ(gcMap::s_nObjectsToLoad, 0);
    d.table = TableRef(3);  // no such table
    d.column = Num(0);
    EXPECT_EQ(Run(ObjectLoad(d)), 1.0f);
    EXPECT_EQ(gcMap::s_nObjectsToLoad, 0);
    d.table = TableRef(2);
    // Only the table reference differs from the failed run before, so row 2 and column 0 are now
    // found and one object is queued.
    EXPECT_EQ(Run(ObjectLoad(d)), 1.0f);
    ASSERT_EQ(gcMap::s_nObjectsToLoad, 1);
    EXPECT_EQ(gcMap::s_objectsToLoad[0].m_guid, cGUID(7, 3));
    EXPECT_EQ(gcMap::s_objectsToLoad[0].m_pType, gcEntityTemplate::Type());
    // The slot shifts the reference mask: slot 1 moves it up by one bit.
    EXPECT_EQ(gcMap::s_objectsToLoad[0].m_nReferenceMask, gcMap::kObjectLoadMask << 1) << "slot 1";
}

TEST_F(gcLoadingNodesTest, BatchesAndUnloadsGoToTheMap) {
    ObjectLoadData d;
    d.operation = gcDoObjectLoad::kBegin;
    EXPECT_EQ(Run(ObjectLoad(d)), 1.0f);
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagObjectBatchOpen));
    d.operation = gcDoObjectLoad::kEnd;
    EXPECT_EQ(Run(ObjectLoad(d)), 1.0f);
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagObjectBatchOpen)) << "an empty batch closes";
    d.operation = gcDoObjectLoad::kUnload;
    d.slot = Num(1);
    // Unloading only schedules the deletion; the flag is what the node leaves for the map to act
    // on.
    EXPECT_EQ(Run(ObjectLoad(d)), 1.0f);
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagObjectDeleteScheduled));
    d.operation = 4;
    // This operation number answers 1 as well, so the return value says nothing about what the
    // node did.
    EXPECT_EQ(Run(ObjectLoad(d)), 1.0f);
}

// --- Loading ----------------------------------------------------------------------------------

TEST_F(gcLoadingNodesTest, MapIndexAndRegionSetOfTheLoadedMap) {
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kMapLoaded)), 1.0f);
    // The second argument turns the question to the game's default map, B, while A is the one
    // loaded.
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kMapLoaded, true)), 0.0f) << "not the default map";
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kMapLoading)), 0.0f);
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kMapIndex)), 0.0f) << "map A is first in the list";
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kMapIndex, true)), 1.0f) << "the default map";
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kRegionSetGroup)), 0.0f);
    // The start set 0x11 is reported as group 0, index 1, its position in the map's groups and not
    // its id.
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kRegionSetIndex)), 1.0f);
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kGameLoaded)), 1.0f);
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kGameLoading)), 0.0f);
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kRestoring)), 0.0f);
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kRegionsLoading)), 0.0f);
    EXPECT_EQ(Run(fixture::Loading(10)), 0.0f);
    // A region change pending: regions loading.
    ASSERT_TRUE(map->LoadRegionsBackground(0, 0, false, false));
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kRegionsLoading)), 1.0f);
}

TEST_F(gcLoadingNodesTest, ObjectsQueuedCountAsLoading) {
    // Checked before anything is queued, so the 1 below is due to the added object alone. No batch
    // has to be open for it to count.
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kObjectsLoading)), 0.0f);
    map->LoadObjectBackgroundAdd(0, gcEntityTemplate::Type(), cGUID(5, 5));
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kObjectsLoading)), 1.0f);
}

TEST_F(gcLoadingNodesTest, WithoutAMapRegionSetsAreMinusOneAndTheIndexIsTheRequests) {
    // Map C is index 2 and the loaded map A is index 0, so the answer shows that it was taken from
    // the request.
    game->SetNextMapToLoad(MapGuid(kMapC), cGUIDT<gcLoadingScreen>(), nullptr, 0);
    gcMap* saved = gcMap::s_pMap;
    gcMap::s_pMap = nullptr;
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kRegionSetGroup)), -1.0f);
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kRegionSetIndex)), -1.0f);
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kMapIndex)), 2.0f);
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kRegionsLoading)), 0.0f);
    gcMap::s_pMap = saved;
}

// Without a game the index is -1, since 0 would name the first map, while the yes-or-no values are
// simply 0.
TEST_F(gcLoadingNodesTest, MapIndexWithoutAGameIsMinusOne) {
    gcGame* saved = gcGame::s_pGame;
    gcGame::s_pGame = nullptr;
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kMapIndex)), -1.0f);
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kMapIndex, true)), -1.0f);
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kGameLoaded)), 0.0f);
    EXPECT_EQ(Run(fixture::Loading(gcValLoading::kRestoring)), 0.0f);
    gcGame::s_pGame = saved;
}

// The loading loop's stand-in: reads the value once while the loader is held in its
// map job, then lets the job finish.
const gcExpression* s_probe = nullptr;
// One entry for each run of the loop: whether a map was loading at that moment, and the value read
// then. The flag shows that the value was taken at the right time.
std::vector<std::pair<bool, float>> s_seen;

// The order matters: the value is read while the held disc reads keep the job from finishing, and
// only then are they released. Waiting for the loader without releasing them first would never
// end.
int ProbeWhileLoading(const gcBackgroundLoader& loader) {
    s_seen.push_back({gcMap::IsMapLoading(false), s_probe->Evaluate()});
    host::HoldDVDReads(false);
    while (loader.IsRunning()) cThread::Yield();
    return 1;
}

TEST_F(gcLoadingNodesTest, DuringAMapLoadTheIndexIsTheRequestedMaps) {
    WriteMap(0, kMapC, MapBlock(), gcConfig::kPresetNoRegions);
    // The map's pool goes with map A: the value lives in a pool of its own.
    cDynamicMemPool own{"LoadingProbe", 1u << 16, 0, 1.0f};
    bool ok = false;
    // Read without the fixture's ReadNode, so TearDown does not know this node. It has to be
    // deleted below, before its pool goes out of scope.
    gcExpression* node = nodefiles::ReadNode(disc, Name(), nodeharness::RecordFile(fixture::Loading(gcValLoading::kMapIndex)), &own, &ok);
    ASSERT_TRUE(ok);
    s_probe = node;
    // Loaded, with no load running: the current map's index.
    EXPECT_EQ(s_probe->Evaluate(), 0.0f);
    // Requesting C makes the two possible answers differ: 2 for the request, 0 for the map still
    // current.
    game->SetNextMapToLoad(MapGuid(kMapC), cGUIDT<gcLoadingScreen>(), nullptr, 0);
    s_seen.clear();
    int (*saved)(const gcBackgroundLoader&) = gcInterfaceHooks::s_runLoadingScreenLoop;
    gcInterfaceHooks::s_runLoadingScreenLoop = &ProbeWhileLoading;
    // The reads are held before the load starts, so the job cannot finish before the loop has read
    // the value.
    host::HoldDVDReads(true);
    gcMap* loaded = gcMap::LoadBackground(MapGuid(kMapC), cGUIDT<gcLoadingScreen>(), 3);
    // Releases the reads again in case the loop never ran; otherwise later reads would stay held.
    host::HoldDVDReads(false);
    // The hook is static, so it is put back before the assertions, which can leave the test early.
    gcInterfaceHooks::s_runLoadingScreenLoop = saved;
    s_probe = nullptr;
    delete node;
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_TRUE(s_seen[0].first) << "the loader was in its map job";
    EXPECT_EQ(s_seen[0].second, 2.0f) << "map C, not the map still current";
    // Map A is gone after the load, so the fixture's pointer moves to the new map.
    map = loaded;
}

}  // namespace
}  // namespace loadingnodes
