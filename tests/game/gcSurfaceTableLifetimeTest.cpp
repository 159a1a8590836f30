// The surface table every contact looks up, through a region leaving: the table a
// data set lists in its own groups stays while that set is loaded, even when no
// surface set names it, while other listed objects nothing reaches still go.
#include <gtest/gtest.h>

#include "collision/eSurfaceProperty.h"
#include "core/cGroup.h"
#include "scene/eGeom.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/GameWriter.h"

using namespace maptest;

namespace {

constexpr uint32_t kTableMap = 0x3D0000u;
constexpr uint32_t kRegion = 0x3D00A1u;
// The first table read becomes the one in use; the second is listed and unused.
constexpr uint32_t kInUse = 0x3D0101u, kUnused = 0x3D0102u;

// A table of no surfaces and no pairs: its default pair answers every contact.
std::vector<uint8_t> TableFile(uint32_t b) {
    const uint32_t type = eSurfacePropertyTable::Type()->GetTypeId();
    return fixture::ObjectFile(false, type, cGUID(0, b), "Surfaces", 0, [](fixture::DataFileWriter& w) {
        w.Begin(3).ObjectBlock("Surfaces");
        w.S32(0).NoObject().S32(0);
        w.End();
    });
}

// The list that loads both tables from their files.
std::vector<fixture::GroupRecord> TableList() {
    const uint32_t type = eSurfacePropertyTable::Type()->GetTypeId();
    fixture::GroupRecord list{eSurfacePropertyTableGroup::Type()->GetTypeId(), {}};
    for (uint32_t b : {kInUse, kUnused}) list.objects.push_back({type, {0, b}, "Surfaces", nullptr});
    return {list};
}

struct Case {
    const char* what;
    bool listedByGame;  // else by the map
    bool handedOver;    // the map runs (a region goes by its mask), else a whole collection
    // Whether the unused table is cleaned away: a region leaving by its mask cleans the
    // map and the game above it; a whole collection of a loading map only the map's tree.
    bool unusedGoes;
};

class gcSurfaceTableLifetimeTest : public MapTest, public ::testing::WithParamInterface<Case> {};

TEST_P(gcSurfaceTableLifetimeTest, TheTableInUseOutlivesARegionThatLeaves) {
    const Case c = GetParam();
    ASSERT_EQ(eSurfacePropertyTable::s_pInstance, nullptr) << "a table left over from another test";
    for (uint32_t b : {kInUse, kUnused}) disc.Write(fixture::DiscName(eSurfacePropertyTable::Type(), cGUID(0, b)), TableFile(b));
    disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, kRegion)), fixture::RegionFile(0, kRegion));

    fixture::GameBlock g;
    g.maps = {{0, kTableMap}};
    if (c.listedByGame)
        g.groups = [](fixture::DataFileWriter& w) { fixture::WriteGroups(w, TableList()); };
    disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
    ASSERT_TRUE(game->Load());
    fixture::MapBlock m;
    if (!c.listedByGame) m.objectGroups = TableList();
    WriteMap(0, kTableMap, m, gcConfig::kPresetNoRegions);
    gcMap* map = game->LoadMap(cGUID(0, kTableMap), false);
    ASSERT_NE(map, nullptr);

    cFactory* owner = c.listedByGame ? static_cast<cFactory*>(game) : static_cast<cFactory*>(map);
    auto* table = static_cast<eSurfacePropertyTable*>(
        owner->FindObject(eSurfacePropertyTable::Type(), cGUID(0, kInUse), false));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(owner->FindObject(eSurfacePropertyTable::Type(), cGUID(0, kUnused), false), nullptr);
    ASSERT_EQ(eSurfacePropertyTable::s_pInstance, table);

    map->SetFlag(gcMap::kFlagNotHandedOver, !c.handedOver);
    ASSERT_NE(map->LoadRegion(cGUIDT<gcRegion>(cGUID(0, kRegion)), 0, true), nullptr);
    map->DeleteRegion(0);

    // Nothing names either table; the one in use stays and answers contacts with its
    // default pair, the other is cleaned away as before.
    EXPECT_EQ(owner->FindObject(eSurfacePropertyTable::Type(), cGUID(0, kInUse), false), table);
    EXPECT_EQ(eSurfacePropertyTable::s_pInstance, table);
    const eSurfacePropertyHandle none;
    EXPECT_NE(eSurfacePropertyTable::GetPairProperties(none, none, nullptr, nullptr), nullptr);
    EXPECT_EQ(owner->FindObject(eSurfacePropertyTable::Type(), cGUID(0, kUnused), false) == nullptr, c.unusedGoes);

    game->DeleteMap();
    if (!c.listedByGame) {
        EXPECT_EQ(eSurfacePropertyTable::s_pInstance, nullptr) << "the map's table goes with it";
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, gcSurfaceTableLifetimeTest,
                         ::testing::Values(Case{"map, running", false, true, true}, Case{"map, loading", false, false, true},
                                           Case{"game, running", true, true, true},
                                           Case{"game, loading", true, false, false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.listedByGame ? "Game" : "Map") +
                                    (info.param.handedOver ? "Running" : "Loading");
                         });

}  // namespace
