// The demo game's world as the disc tool makes it: the game section's lines and their
// errors, the same bytes on every run, and the files read back by the engine: the
// game with its settings and bell counter, the map with its preset, sets and
// environment, and each region's boxes, light and triggers where the source put them;
// the map's one room over every region, in which bodies fall and land and statics are
// culled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "collision/eMeshShape.h"
#include "collision/eRayCast.h"
#include "core/cGroup.h"
#include "game/gcConfiguration.h"
#include "platform/eConfigBase.h"
#include "tests/support/DiscFolder.h"
#include "game/gcGameSettings.h"
#include "game/gcLightInstance.h"
#include "game/gcPrefab.h"
#include "game/gcStaticInstance.h"
#include "game/gcTrigger.h"
#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "platform/eNormalTable.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eEnvironment.h"
#include "render/eRenderer.h"
#include "render/eMaterial.h"
#include "render/eSky.h"
#include "render/eTexture.h"
#include "scene/eGeom.h"
#include "scene/eRoom.h"
#include "scene/eRoomSet.h"
#include "scene/eWorld.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModelTemplate.h"
#include "script/gcFunction.h"
#include "effects/eLight.h"
#include "tests/game/MapFixture.h"
#include "tests/support/OneBinRenderer.h"
#include "tests/support/TestGeoms.h"
#include "tools/lib/DemoDisc.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tools/lib/ScriptWriter.h"
#include "tools/lib/ShapeWriter.h"

namespace {

using namespace maptest;

std::string SampleSource() {
    std::ifstream in(DEMO_GAME_SOURCE);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

demo::DemoSource ParseSample() {
    demo::DemoSource source;
    std::string error;
    EXPECT_TRUE(demo::ParseDemoSource(SampleSource(), &source, &error)) << error;
    return source;
}

// --- The game section's lines -----------------------------------------------------------------

TEST(DemoGameSource, TheSampleSectionReadsIntoTheSpec) {
    const demo::DemoSource source = ParseSample();
    const demo::GameSpec& g = source.game;
    ASSERT_TRUE(g.present);
    EXPECT_EQ(g.gravity, (demo::Vec3{0, 0, -9.8f}));
    EXPECT_EQ(g.sky, (demo::Colour{0x80, 0xA0, 0xE0}));
    EXPECT_EQ(g.sunPitch, -60.0f);
    ASSERT_EQ(g.regions.size(), 3u);
    EXPECT_EQ(g.regions[1].name, "B");
    EXPECT_EQ(g.regions[1].y0, 20.0f);
    EXPECT_EQ(g.regions[1].y1, 40.0f);
    EXPECT_EQ(g.regions[2].colour, (demo::Colour{0x30, 0x50, 0xC0}));
    ASSERT_EQ(g.boxes.size(), 7u);
    EXPECT_EQ(g.boxes[4].region, 1);
    EXPECT_EQ(g.boxes[4].colour, (demo::Colour{0xFF, 0xE0, 0x00}));
    EXPECT_EQ(g.boxes[6].position, (demo::Vec3{0, 59.75f, 0}));
    ASSERT_EQ(g.lights.size(), 1u);
    EXPECT_EQ(g.lights[0].radius, 10.0f);
    ASSERT_EQ(g.sets.size(), 2u);
    EXPECT_EQ(g.startSet, 0);
    EXPECT_EQ(g.sets[0].regions, (std::vector<int>{0, 1}));
    EXPECT_EQ(g.sets[1].regions, (std::vector<int>{2, 1}));
    ASSERT_EQ(g.triggers.size(), 4u);
    EXPECT_EQ(g.triggers[0].action, "load-set");
    EXPECT_EQ(g.triggers[0].set, 1);
    EXPECT_EQ(g.triggers[1].set, 0);
    EXPECT_EQ(g.triggers[2].action, "bell");
    EXPECT_EQ(g.triggers[3].region, 2);
    EXPECT_EQ(g.player.position, (demo::Vec3{0, 2, 0}));
    EXPECT_EQ(g.player.speed, 4.0f);
    EXPECT_EQ(g.player.colour, (demo::Colour{0xFF, 0x80, 0x00}));
    EXPECT_EQ(g.tone.frequency, 880.0f);
    // The configuration before the section is still read.
    EXPECT_EQ(source.pages[0].at(0), std::vector<std::string>{"PRESS A"});
}

TEST(DemoGameSource, ASourceWithoutAGameSectionHasNoGame) {
    demo::DemoSource source;
    std::string error;
    ASSERT_TRUE(demo::ParseDemoSource("region ww\noffer ww eng eng\n", &source, &error)) << error;
    EXPECT_FALSE(source.game.present);
    for (const auto& [name, bytes] : demo::DemoDiscFiles(source)) EXPECT_NE(name.substr(0, 5), "Maps/") << name;
}

TEST(DemoGameSource, ABadLineFailsNamingIt) {
    // Lines 1 to 4 are good; the case's lines follow from line 5.
    const std::string head = "region ww\noffer ww eng eng\ngame\nregion A -6 0 6 20 C03020\n";
    const std::string tail = "set S0 A start\nplayer 0 2 0 0 4 FF8000\n";
    struct Case {
        std::string lines;
        const char* want;
    } cases[] = {
        {"region B -6 20 6 x 808080\n", "line 5: \"x\" is not a number"},
        {"region B -6 20 6 40 8080\n", "line 5: \"8080\" is not a colour"},
        {"region B -6 20 -7 40 808080\n", "line 5: a region's extent"},
        {"region A -6 20 6 40 808080\n", "line 5: region \"A\" is declared twice"},
        {"box Z 1 1 3 909090 -4 5 0\n", "line 5: no region \"Z\""},
        {"sky 1 1 3 909090\n\nbox A 1 1 3 909090 -4 5 0 7\n", "line 5: expected \"sky RRGGBB\""},
        {"\n# a comment\nbox A 1 1 3 909090 -4 5 0 7\n", "line 7: expected \"box"},
        {"box A 1 0 3 909090 -4 5 0\n", "line 5: 0 is outside"},
        {"box A 1 1 3 909090 -4 500 0\n", "line 5: 500 is outside"},
        {"box A 1 1 3 909090 -4 25 0\n", "line 5: the position lies outside region \"A\""},
        {"mark A 2 1 FFFFFF 0 7 0\n", "line 5: expected \"mark REGION SX SY RRGGBB X Y\""},
        {"mark A 2 0 FFFFFF 0 7\n", "line 5: 0 is outside"},
        {"mark A 2 1 FFFFFF 0 27\n", "line 5: the position lies outside region \"A\""},
        {"trigger A t 6.5 5 0 1 1 1 bell\n", "line 5: the position lies outside region \"A\""},
        {"light A 0 5 4 nan FFFFFF\n", "line 5: \"nan\" is not a number"},
        {"set S1 A A\n", "line 5: a set names region \"A\" twice"},
        {"set S1 A B\n", "line 5: no region \"B\""},
        {"trigger A t 0 5 0 1 1 1 ring\n", "line 5: unknown trigger action \"ring\""},
        {"trigger A t 0 5 0 1 1 1 load-set S9\n", "line 5: no set \"S9\""},
        {"trigger A t 0 5 0 1 1 1 load-set\n", "line 5: load-set names the set"},
        {"trigger A t 0 5 0 1 1 1 bell S0\n", "line 5: bell takes no argument"},
        {"tone 5 1\n", "line 5: 5 is outside"},
        {"crate A 1 1 1 20 A0703C 0 5 0\n", "line 5: expected \"crate REGION SX SY SZ MASS RRGGBB X Y\""},
        {"crate A 1 1 1 0 A0703C 0 5\n", "line 5: 0 is outside"},
        {"crate A 1 1 1 20 brown 0 5\n", "line 5: \"brown\" is not a colour"},
        {"crate A 1 1 1 20 A0703C 0 25\n", "line 5: the position lies outside region \"A\""},
        {"crate B 1 1 1 20 A0703C 0 5\n", "line 5: no region \"B\""},
        {"ball 0.1 12 0.5 F0F0F0 0.6\n", "line 5: expected \"ball RADIUS SPEED BOUNCE RRGGBB DECAL_SIZE DECAL_RRGGBB\""},
        {"ball 0.1 12 1.5 F0F0F0 0.6 201810\n", "line 5: 1.5 is outside"},
        {"ball 0.1 12 0.5 F0F0F0 0.6 soot\n", "line 5: \"soot\" is not a colour"},
        {"ball 0.1 12 0.5 F0F0F0 0.6 201810\nball 0.1 12 0.5 F0F0F0 0.6 201810\n", "line 6: the ball is declared twice"},
        {"creature A -4 5 -90 2 A040E0\n", "line 5: no bell trigger in region \"A\""},
        {"trigger A t 0 5 0 1 1 1 bell\ncreature A -4 5 -90 2\n", "line 6: expected \"creature REGION X Y HEADING SPEED RRGGBB\""},
        {"trigger A t 0 5 0 1 1 1 bell\ncreature A -4 50 -90 2 A040E0\n", "line 6: 50 is outside"},
        {"trigger A t 0 5 0 1 1 1 bell\ncreature A -4 5 -90 0 A040E0\n", "line 6: 0 is outside"},
        {"trigger A t 0 5 0 1 1 1 bell\ncreature A -4 5 -90 2 violet\n", "line 6: \"violet\" is not a colour"},
        {"trigger A t 0 5 0 1 1 1 bell\ncreature B -4 5 -90 2 A040E0\n", "line 6: no region \"B\""},
        {"trigger A t 0 5 0 1 1 1 bell\ncreature A -4 5 -90 2 A040E0\ncreature A -4 5 -90 2 A040E0\n",
         "line 7: the creature is declared twice"},
        {"colour A FF0000\n", "line 5: unknown game key \"colour\""},
        {"offer ww eng eng\n", "line 5: unknown game key \"offer\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        demo::DemoSource source;
        std::string error;
        EXPECT_FALSE(demo::ParseDemoSource(head + c.lines + tail, &source, &error));
        EXPECT_EQ(error.rfind(c.want, 0), 0u) << error;
    }
    // What the whole section lacks names the line that opened it.
    struct Whole {
        std::string text;
        const char* want;
    } wholes[] = {
        {"region ww\noffer ww eng eng\n\ngame\n", "line 4: the game has no region"},
        {"region ww\noffer ww eng eng\ngame\nregion A 0 0 1 1 FFFFFF\n", "line 3: the game has no region set"},
        {"region ww\noffer ww eng eng\ngame\nregion A 0 0 1 1 FFFFFF\nset S A\nplayer 5 5 0 0 4 FFFFFF\n",
         "line 3: the player does not start"},
        {"region ww\ngame now\n", "line 2: \"game\" takes no argument"},
        // A vehicle nothing would start: a drive trigger of another region does not.
        {"region ww\noffer ww eng eng\ngame\nregion A 0 0 20 20 FFFFFF\nregion B 0 20 20 40 FFFFFF\nset S A start\n"
         "player 5 5 0 0 4 FFFFFF\ntrigger B go 10 30 0 2 2 2 drive\nvehicle A 0.8 1.2 0.4 0.15 20C040 3 2 4 2 16 4 16 4 4\n",
         "line 3: no drive trigger in region \"A\" to start its vehicle"},
    };
    for (const Whole& c : wholes) {
        SCOPED_TRACE(c.text);
        demo::DemoSource source;
        std::string error;
        EXPECT_FALSE(demo::ParseDemoSource(c.text, &source, &error));
        EXPECT_EQ(error.rfind(c.want, 0), 0u) << error;
    }
    // With a drive trigger in its own region the vehicle is read.
    demo::DemoSource source;
    std::string error;
    EXPECT_TRUE(demo::ParseDemoSource(
        "region ww\noffer ww eng eng\ngame\nregion A 0 0 20 20 FFFFFF\nset S A start\nplayer 5 5 0 0 4 FFFFFF\n"
        "trigger A go 10 10 0 2 2 2 drive\nvehicle A 0.8 1.2 0.4 0.15 20C040 3 2 4 2 16 4 16 4 4\n",
        &source, &error))
        << error;
}

TEST(DemoGameSource, TwoRunsWriteIdenticalBytes) {
    const auto first = demo::DemoDiscFiles(ParseSample());
    const auto second = demo::DemoDiscFiles(ParseSample());
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].first, second[i].first);
        EXPECT_TRUE(first[i].second == second[i].second) << first[i].first;
    }
    // Three regions; twelve meshes: three floors, seven boxes, the sky and the player.
    int regions = 0, meshes = 0, maps = 0;
    for (const auto& [name, bytes] : first) {
        regions += name.rfind("Regions/", 0) == 0;
        meshes += name.rfind("Meshes/", 0) == 0;
        maps += name.rfind("Maps/", 0) == 0;
    }
    EXPECT_EQ(regions, 3);
    EXPECT_EQ(meshes, 12);
    EXPECT_EQ(maps, 1);
}

TEST(DemoGameSource, TheGamePoolAndCaptureSizesReachTheGameConfiguration) {
    host::ResetDVD();
    const cStr dataDir = cFile::s_dataDir;
    cFile::SetDataDirectory("");
    {
        fixture::DiscFolder disc;
        demo::DemoSource source;
        std::string error;
        ASSERT_TRUE(demo::ParseDemoSource("region ww\noffer ww eng eng\ngame.map_size 0x500000\n"
                                          "game.map_video_size 0x800000\ngame.region_pool_size 0x90000\n"
                                          "game.dynamic_instance_size 0x70000\ngame.game_capture_size 0x2000\n"
                                          "game.map_capture_size 0x8000\ngame.profile_size 0x800\n",
                                          &source, &error))
            << error;
        for (const auto& [name, bytes] : demo::DemoDiscFiles(source)) disc.Write(name, bytes);
        ASSERT_TRUE(gcConfiguration::Initialize());
        const gcConfig* game = gcConfiguration::s_pInstance->GetGameConfig();
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->nMapSize, 0x500000u);
        EXPECT_EQ(game->nMapVideoSize, 0x800000u);
        EXPECT_EQ(game->nRegionPoolSize, 0x90000u);
        EXPECT_EQ(game->nDynamicInstanceSize, 0x70000u);
        EXPECT_EQ(game->nGameCaptureSize, 0x2000);
        EXPECT_EQ(game->nMapCaptureSize, 0x8000);
        EXPECT_EQ(game->nProfileSize, 0x800);
        // Preset 1's map pool is the map size alone.
        EXPECT_EQ(game->nMapSizes[1], 0x500000u);
        gcConfiguration::Uninitialize();
        eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
    }
    cFile::SetDataDirectory(dataDir);
}

// --- The files read back by the engine ---------------------------------------------------------

class DemoGameWorldTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // The world alone: the player and its scripts are the player's and the run's tests'.
        const demo::GameHooks world;
        for (const auto& [name, bytes] : demo::DemoDiscFiles(ParseSample(), &world)) disc.Write(name, bytes);
        ASSERT_TRUE(ePhysics::Initialize());
    }
    void TearDown() override {
        if (game) game->DeleteMap();
        ePhysics::Uninitialize();
        MapTest::TearDown();
    }
    gcMap* LoadMap() { return game->LoadMap(cGUID(demo::kGameGuid, demo::kMapGuid), false); }
    static cGUID Region(int r) { return cGUID(demo::kGameGuid, demo::RegionGuid(r)); }

    template <class T>
    static std::vector<T*> Objects(const cFactory* f) {
        std::vector<T*> out;
        for (int i = 0; i < f->GetNumGroups(); ++i) {
            const cGroup* g = f->GetGroup(i);
            if (!g) continue;
            for (cObject* o = g->GetFirst(); o; o = g->GetNext(o))
                if (o->GetType() == T::Type()) out.push_back(static_cast<T*>(o));
        }
        return out;
    }
    static std::string Name(const cBase* o) {
        char text[64] = {};
        o->GetName(text);
        return text;
    }
};

TEST_F(DemoGameWorldTest, TheGameNamesTheMapAndHoldsTheSettingsAndTheBellCounter) {
    ASSERT_TRUE(game->Load());
    ASSERT_EQ(game->GetMaps().GetSize(), 1);
    EXPECT_EQ(game->GetMaps()[0], cGUIDT<gcMap>(cGUID(demo::kGameGuid, demo::kMapGuid)));
    EXPECT_EQ(game->GetDefaultMap(), cGUIDT<gcMap>(cGUID(demo::kGameGuid, demo::kMapGuid)));
    gcGameSettings* settings = gcGameSettings::Get();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetNumProfiles(), 1);
    EXPECT_EQ(settings->GetNumSaveGames(), 1);
    EXPECT_EQ(settings->GetNumCaptureBuffers(), 1);
    auto* bells = dcast<gcExternalVariable*>(
        game->FindObject(gcExternalVariable::Type(), cGUID(demo::kGameGuid, demo::kBellsGuid), false));
    ASSERT_NE(bells, nullptr);
    EXPECT_EQ(Name(bells), "demo.bells");
    EXPECT_EQ(bells->m_fValue, 0.0f);
    // Saved games carry it, and so do the server's game states.
    EXPECT_TRUE(bells->m_bSentToPeers);
}

TEST_F(DemoGameWorldTest, TheMapHasPresetOneGravityTheEnvironmentAndTheSetsOfMain) {
    EXPECT_EQ(gcMap::GetPreset(cGUIDT<gcMap>(cGUID(demo::kGameGuid, demo::kMapGuid))), 1);
    gcMap* map = LoadMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetPresetValue(), 1);
    // What the regions share is the map's, loaded with it: the eleven statics' (three
    // floors, seven boxes, the sky) templates, meshes and textures.
    for (uint32_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(map->FindObject(eStaticModelTemplate::Type(), cGUID(demo::kGameGuid, demo::kTemplateBase + i), false),
                  nullptr);
        EXPECT_NE(map->FindObject(eStaticMesh::Type(), cGUID(demo::kGameGuid, demo::kMeshBase + i), false), nullptr);
        EXPECT_NE(map->FindObject(eTextureMap::Type(), cGUID(demo::kGameGuid, demo::kTextureBase + i), false),
                  nullptr);
    }
    EXPECT_EQ(map->GetGravity().z, -9.8f);
    const eEnvironment* env = map->GetEnvironment().Get();
    ASSERT_NE(env, nullptr);
    // The sun as the source gives it ("sun 45 -60 1 FFF0D0").
    EXPECT_EQ(static_cast<int>(env->m_sunType), 1);
    EXPECT_EQ(env->m_fSunHeading, 45.0f);
    EXPECT_EQ(env->m_fSunPitch, -60.0f);
    EXPECT_EQ(env->m_sunColor, eColor(0xFF, 0xFF, 0xF0, 0xD0));
    // The sky: a box of 240 m seen from inside, one colour, nothing to collide with.
    const eSky* sky = env->m_sky.Get();
    ASSERT_NE(sky, nullptr);
    const auto* skyTemplate = dcast<const eStaticModelTemplate*>(sky->GetGeomTemplate().Get());
    ASSERT_NE(skyTemplate, nullptr);
    const auto* skyMesh = dcast<const eStaticMesh*>(skyTemplate->GetMesh());
    ASSERT_NE(skyMesh, nullptr);
    EXPECT_EQ(skyMesh->GetCollisionShape(), nullptr);
    ASSERT_NE(skyMesh->GetVisData(), nullptr);
    EXPECT_EQ(skyMesh->GetVisData()->positions.GetSize(), 72);
    // Set ids count from 1: a start set of 0 would name none.
    EXPECT_EQ(map->GetStartRegionSet(), 1u);
    ASSERT_EQ(map->GetRegionSetGroups().GetSize(), 1);
    const gcRegionSetGroup* main = map->GetRegionSetGroups().Get(0);
    EXPECT_EQ(Name(main), "Main");
    ASSERT_EQ(main->GetSets().GetSize(), 2);
    const cGUIDT<gcRegion> A(Region(0)), B(Region(1)), C(Region(2));
    EXPECT_EQ(main->GetRegionSet(0)->m_regions[0], A);
    EXPECT_EQ(main->GetRegionSet(0)->m_regions[1], B);
    EXPECT_EQ(main->GetRegionSet(1)->m_regions[0], C);
    EXPECT_EQ(main->GetRegionSet(1)->m_regions[1], B);
    EXPECT_EQ(main->GetRegionSet(1)->m_nId, 2u);
}

TEST_F(DemoGameWorldTest, EachRegionHoldsItsFloorBoxesLightAndTriggersWhereTheSourcePutThem) {
    gcMap* map = LoadMap();
    ASSERT_NE(map, nullptr);
    // Centres worked out from the source: a floor's top is at 0 and it is 0.25 thick;
    // a box stands on its base point; the pad is a marking 1 cm high that nothing
    // collides with.
    struct Want {
        int region;
        float x, y, z;
        float half[3];
        bool solid = true;
    } statics[] = {
        {0, 0, 10, -0.125f, {6, 10, 0.125f}},  {1, 0, 30, -0.125f, {6, 10, 0.125f}},
        {2, 0, 50, -0.125f, {6, 10, 0.125f}},  {0, -4, 5, 1.5f, {0.5f, 0.5f, 1.5f}},
        {0, 4, 15, 1.5f, {0.5f, 0.5f, 1.5f}},  {1, -4, 25, 1.5f, {0.5f, 0.5f, 1.5f}},
        {2, 4, 45, 1.5f, {0.5f, 0.5f, 1.5f}},  {1, 3, 24, 0.25f, {0.5f, 0.5f, 0.25f}},
        {2, 0, 57, 0.005f, {1, 0.5f, 0.005f}, false}, {2, 0, 59.75f, 2, {6, 0.25f, 2}},
    };
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        gcRegion* region = map->LoadRegion(Region(r), r == 2 ? 0 : r, true);
        ASSERT_NE(region, nullptr);
        std::vector<gcStaticInstance*> found = Objects<gcStaticInstance>(region);
        size_t want = 0;
        for (const Want& w : statics) {
            if (w.region != r) continue;
            ++want;
            const gcStaticInstance* hit = nullptr;
            for (const gcStaticInstance* s : found) {
                const eGeom* g = s->GetGeom();
                if (!g) continue;
                const mVec3& p = g->GetLocalToWorld().position;
                if (p.x == w.x && p.y == w.y && std::fabs(p.z - w.z) < 1e-6f) hit = s;
            }
            ASSERT_NE(hit, nullptr) << w.x << " " << w.y << " " << w.z;
            // The model's template holds the box mesh with its collision mesh and one
            // checker material.
            const auto* tmpl = dcast<const eStaticModelTemplate*>(hit->GetGeom()->GetTemplate());
            ASSERT_NE(tmpl, nullptr);
            const auto* mesh = dcast<const eStaticMesh*>(tmpl->GetMesh());
            ASSERT_NE(mesh, nullptr);
            ASSERT_NE(mesh->GetVisData(), nullptr);
            // 24 corners; the +X face's first at (+x, -y, -z) in 1/256 m, kept in the
            // graphics processor's (big-endian) byte order.
            const cArray<int16_t>& stored = mesh->GetVisData()->positions;
            ASSERT_EQ(stored.GetSize(), 72);
            int16_t pos[3];
            for (int k = 0; k < 3; ++k) {
                const uint16_t v = static_cast<uint16_t>(stored[k]);
                pos[k] = static_cast<int16_t>(static_cast<uint16_t>(v >> 8 | v << 8));
            }
            EXPECT_EQ(pos[0], static_cast<int16_t>(std::lround(w.half[0] * 256)));
            EXPECT_EQ(pos[1], static_cast<int16_t>(std::lround(-w.half[1] * 256)));
            EXPECT_EQ(pos[2], static_cast<int16_t>(std::lround(-w.half[2] * 256)));
            if (!w.solid) {
                EXPECT_EQ(mesh->GetCollisionShape(), nullptr);
                continue;
            }
            ASSERT_NE(mesh->GetCollisionShape(), nullptr);
            EXPECT_NE(dcast<const eMeshShape*>(mesh->GetCollisionShape()), nullptr);
            // The first vertex (of the +X face) names the palette normal nearest +X:
            // the list is the 0x90 command, a 16-bit count, then per vertex 16-bit
            // position, 8-bit normal, 16-bit colour and coordinate indices.
            ASSERT_GE(mesh->GetVisData()->lists.GetSize(), 1);
            const auto* bytes = static_cast<const uint8_t*>(mesh->GetVisData()->lists[0].displayList);
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(bytes[0], 0x90);
            EXPECT_EQ(bytes[1] << 8 | bytes[2], 36);
            const int normal = bytes[5];
            for (int k = 0; k < 256; ++k)
                ASSERT_LE(eNormalTable::s_normalTable[k][0], eNormalTable::s_normalTable[normal][0]) << k;
            ASSERT_NE(tmpl->GetMaterialSet(), nullptr);
            EXPECT_EQ(tmpl->GetMaterialSet()->m_materials.GetSize(), 1);
            const eMaterial* material = tmpl->GetMaterialSet()->m_materials[0].Get();
            ASSERT_NE(material, nullptr);
            EXPECT_NE(material->GetTemplate(), nullptr);
            // Its checker on stage 0: 8 x 8 texels.
            const auto* texture = dcast<const eTextureMap*>(material->GetPlatformData().textures[0].Get());
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->GetWidth(), 8);
        }
        EXPECT_EQ(found.size(), want);

        const std::vector<gcTrigger*> triggers = Objects<gcTrigger>(region);
        // Lights are placed by prefabs of light templates.
        std::vector<gcLightInstance*> lights;
        for (gcPrefab* prefab : Objects<gcPrefab>(region))
            for (int i = 0; i < prefab->m_instances.GetSize(); ++i)
                if (auto* l = dcast<gcLightInstancePrefabInstance*>(prefab->m_instances.Get(i)))
                    lights.push_back(static_cast<gcLightInstance*>(l->GetInstance()));
        if (r == 0) {
            EXPECT_TRUE(triggers.empty());
            EXPECT_TRUE(lights.empty());
            // In the world, rays down meet the floor's top at 0 and a pillar's at 3.
            ASSERT_TRUE(region->AddToWorld());
            struct Ray {
                float x, y, top;
            } rays[] = {{2, 10, 0}, {-4, 5, 3}, {4.4f, 15.4f, 3}, {5.9f, 0.1f, 0}};
            for (const Ray& ray : rays) {
                eRayCast cast(mVec3(ray.x, ray.y, 10), mVec3(ray.x, ray.y, -10), demo::kWorldCollisionBits, 0, false);
                ASSERT_TRUE(cast.Intersect()) << ray.x << " " << ray.y;
                EXPECT_NEAR(cast.GetHit().position.z, ray.top, 1e-3f) << ray.x << " " << ray.y;
            }
            // Past the floor's edge there is nothing.
            eRayCast outside(mVec3(6.5f, 10, 10), mVec3(6.5f, 10, -10), demo::kWorldCollisionBits, 0, false);
            EXPECT_FALSE(outside.Intersect());
            // A query for other kinds passes the boxes by.
            eRayCast other(mVec3(2, 10, 10), mVec3(2, 10, -10), ~demo::kWorldCollisionBits, 0, false);
            EXPECT_FALSE(other.Intersect());
            ASSERT_TRUE(region->RemoveFromWorld());
        }
        if (r == 1) {
            // North and south halves of B split at y 30; the bell on its marker.
            struct T {
                const char* name;
                float x, y, z, sx, sy, sz;
            } want[] = {{"north", 0, 35, 2, 12, 10, 4}, {"south", 0, 25, 2, 12, 10, 4}, {"bell", 3, 24, 0.5f, 1, 1, 1}};
            ASSERT_EQ(triggers.size(), 3u);
            for (const T& t : want) {
                const gcTrigger* hit = nullptr;
                for (const gcTrigger* g : triggers)
                    if (Name(g) == t.name) hit = g;
                ASSERT_NE(hit, nullptr) << t.name;
                const eVolume& v = hit->GetVolume();
                EXPECT_EQ(v.GetKind(), eVolume::kBox);
                EXPECT_EQ(v.GetLocalToWorld().position, mVec3(t.x, t.y, t.z)) << t.name;
                EXPECT_EQ(v.GetSize(), mVec3(t.sx, t.sy, t.sz)) << t.name;
                // The region triggers are the player's alone; the bell rings for every
                // entity that sets off triggers (the creature too).
                EXPECT_EQ(hit->GetFilterKind(), std::string(t.name) == "bell" ? 2 : 4) << t.name;
            }
            ASSERT_EQ(lights.size(), 1u);
            ASSERT_NE(lights[0], nullptr);
            EXPECT_EQ(lights[0]->m_color, eColor(0xFF, 0xFF, 0xFF, 0xE0));
            EXPECT_EQ(lights[0]->m_fRadius, 10.0f);
            ASSERT_NE(lights[0]->GetLight(), nullptr);
            EXPECT_EQ(lights[0]->GetLight()->GetLocalToWorld().position, mVec3(0, 30, 4));
        }
        if (r == 2) {
            ASSERT_EQ(triggers.size(), 1u);
            EXPECT_EQ(Name(triggers[0]), "save");
            EXPECT_EQ(triggers[0]->GetVolume().GetLocalToWorld().position, mVec3(0, 57, 0.5f));
            EXPECT_TRUE(lights.empty());
        }
        if (r == 2) map->DeleteRegion(0);
    }
}

TEST_F(DemoGameWorldTest, TheHooksWriteEachTriggersEnterEventByItsActionAndTheMapsEvents) {
    // Tags worked out from the sample: north asks for S1 (11), south for S0 (10), the
    // bell 20, the save pad 30; the map's start event 7.
    demo::GameHooks hooks;
    hooks.triggerEnter = [](fixture::DataFileWriter& w, const demo::GameTrigger& t) {
        MarkEvent(w, t.action == "load-set" ? 10 + t.set : t.action == "bell" ? 20 : 30);
    };
    hooks.mapEvent = [](fixture::DataFileWriter& w, int index) {
        if (index == gcMap::kOnMapStarted)
            MarkEvent(w, 7);
        else
            fixture::Event(w, 2, {});
    };
    for (const auto& [name, bytes] : demo::DemoDiscFiles(ParseSample(), &hooks)) disc.Write(name, bytes);
    gcMap* map = LoadMap();
    ASSERT_NE(map, nullptr);
    const gcEventParams params(nullptr, nullptr, nullptr);
    map->GetEvent(gcMap::kOnMapStarted).Apply(params, gcEventStackData());
    EXPECT_EQ(MarkLog(), std::vector<int>{7});
    EXPECT_TRUE(map->GetEvent(gcMap::kOnMapEnded).IsEmpty());
    struct Want {
        int region;
        const char* name;
        int tag;
    } wants[] = {{1, "north", 11}, {1, "south", 10}, {1, "bell", 20}, {2, "save", 30}};
    for (const Want& want : wants) {
        SCOPED_TRACE(want.name);
        gcRegion* region = map->LoadRegion(Region(want.region), 0, true);
        ASSERT_NE(region, nullptr);
        gcTrigger* hit = nullptr;
        for (gcTrigger* t : Objects<gcTrigger>(region))
            if (Name(t) == want.name) hit = t;
        ASSERT_NE(hit, nullptr);
        MarkLog().clear();
        hit->GetEvent(gcTrigger::kEventEnter).Apply(params, gcEventStackData());
        EXPECT_EQ(MarkLog(), std::vector<int>{want.tag});
        EXPECT_TRUE(hit->GetEvent(gcTrigger::kEventExit).IsEmpty());
        map->DeleteRegion(0);
    }
}

// --- The map's room ------------------------------------------------------------------------------

// The box worked out from the sample by hand: the regions span x -6 to 6 and y 0 to
// 60, and reach 5 m further each way; the floor's top is at 0, the room 5 m below;
// the tallest things (the wall at C's end, the halves' triggers) reach 4 m, and the
// room 20 m above that.
constexpr float kRoomMin[3] = {-11, -5, -5};
constexpr float kRoomMax[3] = {11, 65, 24};

class DemoGameRoomTest : public DemoGameWorldTest {
protected:
    void SetUp() override {
        DemoGameWorldTest::SetUp();
        // The room filing's pool, as the engine brings it up; it stays up.
        ASSERT_TRUE(eGeom::Initialize());
    }
    void TearDown() override {
        for (eGeom* g : geoms) {
            g->RemoveFromWorld();
            g->CopyUpdateToDrawState();
            delete g;
        }
        geoms.clear();
        if (inWorld) inWorld->RemoveFromWorld();
        DemoGameWorldTest::TearDown();
    }
    // The map with regions A and B (the start set) in its world, the copy step run.
    gcMap* MapInWorld() {
        gcMap* map = LoadMap();
        if (!map) return nullptr;
        EXPECT_NE(map->LoadRegion(Region(0), 0, true), nullptr);
        EXPECT_NE(map->LoadRegion(Region(1), 1, true), nullptr);
        EXPECT_TRUE(map->AddToWorld());
        inWorld = map;
        map->GetWorld()->CleanGeomStateChangedList();
        return map;
    }
    // The map's one room, through its room set.
    static eRoom* TheRoom(const gcMap* map) {
        const eRoomSet* set = map->GetRoomSet().Get();
        if (!set || set->GetRoomTree().GetRooms().GetSize() != 1) return nullptr;
        return set->GetRoomTree().GetRooms()[0].Get();
    }
    // A moving geom of radius 0.5 in the world at the position, active, its state
    // copied (and so filed).
    tDynamicGeom* Moving(gcMap* map, const mVec3& at) {
        auto* g = static_cast<tDynamicGeom*>(tDynamicGeom::New(&pool, nullptr));
        geoms.push_back(g);
        g->SetVisVolume(mVec3(0, 0, 0), 0.5f);
        g->SetLocalToWorld(fixture::At(at.x, at.y, at.z));
        g->AddToWorld(map->GetWorld());
        g->SetGeomFlagsOnOff(eGeom::kActive, 0);
        map->GetWorld()->CleanGeomStateChangedList();
        return g;
    }

    cDynamicMemPool pool{"DemoGameRoom", 1u << 16, 0, 1.0f};
    std::vector<eGeom*> geoms;
    gcMap* inWorld = nullptr;  // the map put into its world
};

TEST_F(DemoGameRoomTest, TheMapsRoomSetLoadsWithItsOneOutdoorRoom) {
    gcMap* map = LoadMap();
    ASSERT_NE(map, nullptr);
    const eRoomSet* set = map->GetRoomSet().Get();
    ASSERT_NE(set, nullptr);
    // The map's own, loaded from its file with the map.
    EXPECT_EQ(set, map->FindObject(eRoomSet::Type(), cGUID(demo::kGameGuid, demo::kRoomSetGuid), false));
    eRoom* room = TheRoom(map);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room, map->FindObject(eRoom::Type(), cGUID(demo::kGameGuid, demo::kRoomGuid), false));
    EXPECT_TRUE(room->IsOutdoor());
    EXPECT_EQ(set->GetPortals().GetSize(), 0);
    EXPECT_EQ(room->GetBounds().min, mVec3(kRoomMin[0], kRoomMin[1], kRoomMin[2]));
    EXPECT_EQ(room->GetBounds().max, mVec3(kRoomMax[0], kRoomMax[1], kRoomMax[2]));
    // Its inside is told by a BSP volume as well as by the bounds.
    ASSERT_NE(room->GetBspVolume(), nullptr);
    // No region's content has rooms of its own.
    for (int r = 0; r < 3; ++r) {
        gcRegion* region = map->LoadRegion(Region(r), 0, true);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->GetRoomSet().Get(), nullptr) << r;
        map->DeleteRegion(0);
    }
}

TEST_F(DemoGameRoomTest, TheWorldFindsTheRoomOverEveryRegionAndNoneOutsideItsBox) {
    gcMap* map = MapInWorld();
    ASSERT_NE(map, nullptr);
    eRoom* room = TheRoom(map);
    ASSERT_NE(room, nullptr);
    const eWorld* world = map->GetWorld();
    EXPECT_EQ(room->GetWorld(), world);
    struct Point {
        float x, y, z;
        bool inside;
    } points[] = {
        // Each region's centre a metre up (A, B, C: regions in the world or not).
        {0, 10, 1, true}, {0, 30, 1, true}, {0, 50, 1, true},
        // The top of the tallest box (the wall at C's end), and the player's start.
        {0, 59.75f, 4, true}, {0, 2, 0, true},
        // Just inside each face of the box.
        {-10.9f, 30, 1, true}, {10.9f, 30, 1, true}, {0, -4.9f, 1, true},
        {0, 64.9f, 1, true}, {0, 30, -4.9f, true}, {0, 30, 23.9f, true},
        // Just outside each face.
        {-11.1f, 30, 1, false}, {11.1f, 30, 1, false}, {0, -5.1f, 1, false},
        {0, 65.1f, 1, false}, {0, 30, -5.1f, false}, {0, 30, 24.1f, false},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
        const mVec3 at(p.x, p.y, p.z);
        // The lookup of what moves and the view's (which the copy step gave the set).
        EXPECT_EQ(world->GetRoomFromPos(nullptr, at, false), p.inside ? room : nullptr);
        EXPECT_EQ(world->GetRoomFromPos(nullptr, at, true), p.inside ? room : nullptr);
    }
}

TEST_F(DemoGameRoomTest, TheLoadedRegionsStaticsAreFiledInTheRoomSoItsCullDrawsThem) {
    gcMap* map = MapInWorld();
    ASSERT_NE(map, nullptr);
    eRoom* room = TheRoom(map);
    ASSERT_NE(room, nullptr);
    // A's floor and two pillars, B's floor, pillar and marker.
    int filed = 0;
    for (int slot = 0; slot < 2; ++slot) {
        gcRegion* region = map->LoadRegion(Region(slot), slot, true);
        ASSERT_NE(region, nullptr);
        for (gcStaticInstance* s : Objects<gcStaticInstance>(region)) {
            const eGeom* g = s->GetGeom();
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->GetDrawState().room, room) << g->GetLocalToWorld().position.y;
            ++filed;
        }
    }
    EXPECT_EQ(filed, 6);
}

TEST_F(DemoGameRoomTest, WhatMovesAnywhereOnTheRouteHasTheRoomAsItsPrimaryRoom) {
    // The physics moves only bodies whose geom has a primary room: along the route
    // from the start to the wall, and the camera's height above it, every geom has it.
    gcMap* map = MapInWorld();
    ASSERT_NE(map, nullptr);
    eRoom* room = TheRoom(map);
    ASSERT_NE(room, nullptr);
    for (float y = 2; y <= 58; y += 4) {
        SCOPED_TRACE(y);
        tDynamicGeom* g = Moving(map, mVec3(0, y, 0.5f));
        EXPECT_EQ(g->GetPrimaryRoom(), room);
        EXPECT_EQ(g->GetDrawState().room, room);
        // Moved up to where a following camera rides, it keeps the room.
        g->SetLocalToWorld(fixture::At(0, y - 4, 6));
        map->GetWorld()->CleanGeomStateChangedList();
        EXPECT_EQ(g->GetPrimaryRoom(), room);
    }
    // Past the room's side there is none: such a body would stand still.
    tDynamicGeom* outside = Moving(map, mVec3(12, 30, 0.5f));
    EXPECT_EQ(outside->GetPrimaryRoom(), nullptr);
    // Moved in, it finds the room.
    outside->SetLocalToWorld(fixture::At(5, 30, 0.5f));
    map->GetWorld()->CleanGeomStateChangedList();
    EXPECT_EQ(outside->GetPrimaryRoom(), room);
}

TEST_F(DemoGameRoomTest, ABallDroppedAboveTheFloorOfAFallsAndLandsOnIt) {
    // A unit-mass ball of radius 0.25 with a rigid-body controller, made from data in
    // the map: without a room it would hang where it was put.
    constexpr float kRadius = 0.25f;
    constexpr uint32_t kBallA = 0x7E980000u;
    gcMap* map = MapInWorld();
    ASSERT_NE(map, nullptr);
    cMemPool* mapPool = cMemPool::GetPoolFromPtr(map);
    auto read = [&](const cType* type, uint32_t b, const std::function<void(fixture::DataFileWriter&)>& body) {
        cObject* object = map->CreateObject(type, cGUID(kBallA, b), false, 0, false);
        EXPECT_NE(object, nullptr) << type->GetFriendlyName();
        if (!object) return object;
        object->SetFlags(cObject::kLoaded);
        fixture::DataFileWriter w;
        body(w);
        const std::string name = "ball" + std::to_string(b) + ".dat";
        disc.Write(name, w.Finish());
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        EXPECT_TRUE(object->Read(file, mapPool));
        file.Close(false);
        return object;
    };
    fixture::DynamicMeshData m;
    m.nodes = {{-1, fixture::IdentityFrame(), "root"}};
    m.nodeOrder = {0};
    fixture::ShapeData shape = fixture::PlainShapeData("ball", kRadius);
    shape.node = 0;
    shape.meshState = shape.parent = -1;
    shape.sub = false;
    shape.surface = 0;
    shape.mass = shape.invMass = 1.0f;
    // A solid ball: I = 2 m r^2 / 5.
    for (float& i : shape.invInertia) i = 1.0f / (0.4f * kRadius * kRadius);
    shape.linearAir = shape.angularAir = 1.0f;
    shape.contained[0] = shape.contained[1] = shape.contained[2] = 0.0f;
    shape.contained[3] = kRadius;
    m.shapes = {[shape](fixture::DataFileWriter& w) {
        w.Object(552).Begin(1);  // a sphere: the shape block, then the radius
        fixture::WriteShapeBlock(w, shape);
        w.F32(kRadius).End();
    }};
    m.states.resize(1);
    ASSERT_NE(read(eDynamicMesh::Type(), 1, [&](fixture::DataFileWriter& w) { fixture::WriteDynamicMesh(w, m); }),
              nullptr);
    fixture::SimulatedConfigData config;
    config.name = "ball";
    fixture::SimulatedTemplateData simulated;
    simulated.base.configs = {fixture::SimulatedConfigRecord(config)};
    simulated.base.hitMask = demo::kWorldCollisionBits;
    simulated.base.ignoreMask = 0;
    simulated.base.contactReportMask = 0;
    fixture::DynamicModelTemplateData d;
    d.name = "Ball";
    d.meshType = eDynamicMesh::Type()->GetTypeId();
    d.mesh = {kBallA, 1};
    d.secondaryControllers = 0;
    d.physics = {fixture::SimulatedTemplateRecord(simulated)};
    d.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
    auto* tmpl = dcast<eDynamicModelTemplate*>(read(eDynamicModelTemplate::Type(), 2, [&](fixture::DataFileWriter& w) {
        fixture::WriteDynamicModelTemplate(w, d);
    }));
    ASSERT_NE(tmpl, nullptr);

    // Contacts answer through the map's surface table (its default pair).
    const std::vector<eSurfacePropertyTable*> tables = Objects<eSurfacePropertyTable>(map);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(eSurfacePropertyTable::s_pInstance, tables[0]);
    // Each surface is of the world's kind, as the boxes' are.
    const std::vector<eCollisionMaskSet*> masks = Objects<eCollisionMaskSet>(map);
    ASSERT_EQ(masks.size(), 1u);
    auto drop = [&](const mVec3& at) -> eSimulatedController* {
        auto* ball = static_cast<eDynamicModel*>(eDynamicModel::New(&pool, nullptr));
        if (!ball) return nullptr;
        geoms.push_back(ball);
        ball->SetTemplate(tmpl);
        ball->Reset(&pool, true);
        ball->SetAppliedPhysicsSets(cHandleT<eSurfacePropertySet>(), cHandleT<eCollisionMaskSet>(masks[0]));
        // Its collider, made by the reset, takes the set's mask.
        eRigidBodyState* body = nullptr;
        if (!ball->GetCollisionInfoFromIndex(0, &body)) return nullptr;
        body->CacheCollisionMask();
        body->CacheHardSurface();
        ball->SetLocalToWorld(fixture::At(at.x, at.y, at.z));
        ball->AddToWorld(map->GetWorld());
        ball->HandleSnap();
        if (!ball->SetPhysicsController(eSimulatedController::Type())) return nullptr;
        ball->SetGeomFlagsOnOff(eGeom::kActive, 0);
        ball->ActivatePhysicsController(true);
        auto* c = dcast<eSimulatedController*>(ball->GetCurrentPhysicsController());
        if (!c || !c->IsActive()) return nullptr;
        // Activated at rest it sleeps; it is let go.
        c->SetSleepState(false, true);
        return c;
    };
    // Dropped 2 m above A's floor, away from the pillars; and one past the room's
    // side (x 11), where nothing holds it up.
    eSimulatedController* inside = drop(mVec3(1, 8, 2));
    eSimulatedController* outside = drop(mVec3(12, 8, 2));
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(outside, nullptr);
    eDynamicModel* ball = static_cast<eDynamicModel*>(geoms[0]);
    eDynamicModel* stray = static_cast<eDynamicModel*>(geoms[1]);
    map->GetWorld()->CleanGeomStateChangedList();
    EXPECT_EQ(ball->GetPrimaryRoom(), TheRoom(map));
    EXPECT_EQ(stray->GetPrimaryRoom(), nullptr);

    // Free fall from 1.75 m above the floor (the ball's bottom) takes
    // sqrt(2 * 1.75 / 9.8) = 0.6 s; two seconds of 30 Hz frames land and settle it.
    ePhysics& physics = *ePhysics::Get();
    physics.SetGravity(9.8f);
    float lowest = 2.0f;
    for (int step = 0; step < 60; ++step) {
        physics.Update(cTimeValue(20));
        physics.ClearContactEvents();
        physics.ClearSleepEvents();
        physics.ClearObliterateEvents();
        // The models follow their bodies, as their entities move them after the physics.
        for (eSimulatedController* c : {inside, outside}) {
            mOCS frame;
            c->PostUpdate(&frame);
            (c == inside ? ball : stray)->SetLocalToWorld(frame);
        }
        map->GetWorld()->CleanGeomStateChangedList();
        const float z = ball->GetLocalToWorld().position.z;
        lowest = std::min(lowest, z);
        if (step == 9) {
            // 0.33 s: 9.8 / 2 * 0.33^2 = 0.54 m down.
            EXPECT_LT(z, 2.0f - 0.4f) << "falling after a third of a second";
        }
    }
    const mVec3 at = ball->GetLocalToWorld().position;
    // On the floor (top at 0): its centre a radius up. Landing at 6 m/s in 30 Hz
    // steps sinks it at most one step's fall (0.2 m) before the contact pushes it
    // out, never through the top.
    EXPECT_NEAR(at.z, kRadius, 0.02f);
    EXPECT_GT(lowest, 0.0f);
    EXPECT_NEAR(at.x, 1.0f, 0.05f);
    EXPECT_NEAR(at.y, 8.0f, 0.05f);
    // Outside every room a body stands still.
    EXPECT_EQ(stray->GetLocalToWorld().position, mVec3(12, 8, 2));
}

TEST_F(DemoGameRoomTest, TheViewFromTheStartCullsTheStaticsThePlayerAndTheSkyThroughTheRoom) {
    gcMap* map = MapInWorld();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(eDrawContext::Initialize());
    fixture::OneBinRenderer bin(&pool, 0x7E98);
    fixture::Hooks().Reset();
    // The player's stand-in 2 m ahead of the camera, its culls counted.
    int playerCulls = 0;
    fixture::Hooks().cull = [&](const eGeom&, eDrawContext&, const eCamera&, unsigned int, unsigned int,
                                unsigned int) { ++playerCulls; };
    auto* player = static_cast<tStaticGeom*>(tStaticGeom::New(&pool, nullptr));
    geoms.push_back(player);
    player->SetVisVolume(mVec3(0, 0, 0), 0.5f);
    player->SetCullFlags(1);
    player->SetGeomFlagsOnOff(eGeom::kNoOcclusionTest, 0);
    player->SetLocalToWorld(fixture::At(0, 2, 0.5f));
    player->AddToWorld(map->GetWorld());
    player->SetGeomFlagsOnOff(eGeom::kActive, 0);
    map->GetWorld()->CleanGeomStateChangedList();
    eRoom* room = TheRoom(map);
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(player->GetDrawState().room, room);

    // Behind the start, 3 m up, looking north along +Y (right is +X).
    eCamera camera;
    const eViewport screen(0, 0, 640, 480);
    camera.SetViewport(&screen, false);
    camera.SetFOV(90.0f, 0.1f, 1000.0f);
    mOCS frame;
    frame.basis.X.Set(1, 0, 0);
    frame.basis.Y.Set(0, 1, 0);
    frame.basis.Z.Set(0, 0, 1);
    frame.position.Set(0, -2, 3);
    camera.SetCameraToWorld(frame, true, false);
    camera.SetCullType(1);
    // The view's sky is the environment's, as the viewport's camera takes it.
    ASSERT_NE(map->GetEnvironment().Get(), nullptr);
    camera.SetSky(map->GetEnvironment().Get()->m_sky);
    ASSERT_NE(camera.GetSky().Get(), nullptr);
    ASSERT_EQ(map->GetWorld()->GetRoomFromPos(nullptr, frame.position, true), room);

    // The draw context goes before the draw lists it holds are uninitialised.
    {
        eDrawContext dc;
        dc.SetDefaults();
        ASSERT_TRUE(dc.BeginFrame());
        dc.Reset(1, 0x3000);
        dc.SetRenderFlags(dc.GetRenderFlags() | eDrawContext::kRenderIgnoreCullMasks);
        dc.SetWorld(map->GetWorld());
        dc.AddPrimaryCull(cHandleT<eRenderer>(bin.renderer), camera, camera.GetViewport(), camera.GetWorldFrustum(),
                          camera.GetPosition(), false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        eVideo::s_nStaticModels = 0;
        dc.Cull(false, 0.0f, -1);
        const unsigned int cullId = eWorld::s_nCullId;
        EXPECT_EQ(playerCulls, 1);
        // The six statics of A and B ahead, and the sky box, which the outdoor room
        // lets the view show.
        EXPECT_EQ(eVideo::s_nStaticModels, 7);
        // Every static of A and B lies ahead (y from 0 to 40) and was culled this time.
        int culled = 0;
        for (int slot = 0; slot < 2; ++slot)
            for (gcStaticInstance* s : Objects<gcStaticInstance>(map->LoadRegion(Region(slot), slot, true))) {
                EXPECT_EQ(s->GetGeom()->GetDrawState().lastCullId, cullId) << s->GetGeom()->GetLocalToWorld().position.y;
                ++culled;
            }
        EXPECT_EQ(culled, 6);
        dc.EndFrame();
    }
    fixture::Hooks().Reset();
    eDrawContext::Uninitialize();
}

}  // namespace
