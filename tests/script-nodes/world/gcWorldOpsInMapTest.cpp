// World operations that reach the running map: the physics operation's gravity and
// the placed-light operation, with a map loaded the game tests' way.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "effects/eLight.h"
#include "effects/eLightTemplate.h"
#include "game/gcLightInstance.h"
#include "game/gcMap.h"
#include "game/gcPrefab.h"
#include "game/gcRegion.h"
#include "physics/ePhysics.h"
#include "script-nodes/world/gcWorldOpNodes.h"
#include "script/gcValNumber.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/MapWriter.h"

namespace worldopsinmap_test {
namespace {

// Loads a real map from files written on the spot and evaluates world operation nodes against it.
// SetUp starts the services, writes the map and loads it, which also makes it the running map the
// nodes look up. Nodes are built in code from the fixture's own pool and evaluated directly,
// without a record. For prefab lights, LoadPrefabs writes a region file and loads it into slot 0,
// and PrefabLight then finds the light that a prefab placed there.
constexpr uint32_t kMap = 0x97B1;
constexpr uint32_t kLightT = 0x97B104u;
constexpr uint32_t kOmniT = 0x97B105u;
constexpr uint32_t kTemplate = 0x97B201u;

class gcWorldOpsInMapTest : public maptest::MapTest {
protected:
    // The services have to run and the map file has to be on the disc before LoadMap. The asserts
    // stop a test early if the map is missing or is not the running one, as the nodes reach it
    // through gcMap::s_pMap.
    void SetUp() override {
        MapTest::SetUp();
        ASSERT_TRUE(services.Start());
        WriteMap(0, kMap, fixture::MapBlock(), gcConfig::kPresetNoRegions);
        map = game->LoadMap(cGUID(0, kMap), false);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(gcMap::s_pMap, map);
    }
    // Regions go first, while the map and services are still there. The map is checked for null
    // because SetUp may have stopped before loading it. The nodes are deleted by hand before their
    // pool, a member of the fixture, is destroyed.
    void TearDown() override {
        for (int slot = 0; slot < 2; ++slot)
            if (map && map->GetLoadedRegion(slot)) map->DeleteRegion(slot);
        for (cBase* b : nodes) delete b;
        services.Stop();
        MapTest::TearDown();
    }
    // Builds an operation with a constant as its value. The operation is noted in nodes for
    // deletion, and the constant hangs on it.
    gcDoPhysicsOp* Physics(int op, float value) {
        auto* n = new (&pool, __FILE__, __LINE__) gcDoPhysicsOp(nullptr);
        n->m_nOperation = op;
        n->m_value = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, value);
        nodes.push_back(n);
        return n;
    }

    // A region holding a prefab template of one light entry and prefabs of it with the
    // light groups given, loaded into slot 0 (the light template is kept by the map).
    gcRegion* LoadPrefabs(uint32_t b, const std::vector<std::pair<uint32_t, uint32_t>>& prefabs) {
        // Looks for the object in the map first and creates it only when it is not there, so a
        // second call with the same id would reuse the template.
        auto made = [this](const cType* type, uint32_t b) {
            cObject* o = map->FindObject(type, cGUID(0, b), true);
            return o ? o : map->CreateObject(type, cGUID(0, b), false, 0, true);
        };
        auto* omni = static_cast<eOmniLightTemplate*>(made(eOmniLightTemplate::Type(), kOmniT));
        auto* lamp = static_cast<eLightTemplate*>(made(eLightTemplate::Type(), kLightT));
        EXPECT_NE(omni, nullptr);
        EXPECT_NE(lamp, nullptr);
        // The expectations above report a null but do not end the function, hence this guard.
        if (lamp) {
            lamp->m_typeTemplate = cHandleT<eGeomTemplate>(omni);
            lamp->m_lightType = eLightTypeTemplate::kLightTypeTemplate;
        }
        fixture::PrefabEntryRecord entry;
        // The entry names the light template by type and id, so the template must already be in
        // the map when the region is loaded.
        entry.objectType = eLightTemplate::Type()->GetTypeId();
        entry.object = {0, kLightT};
        const std::vector<std::optional<fixture::PrefabEntryRecord>> entries = {entry};
        fixture::RegionContent content;
        content.groups.push_back(
            {fixture::kPrefabTemplateGroupTypeId,
             {{fixture::kPrefabTemplateTypeId, {0, kTemplate}, "Lamp", [entries](fixture::DataFileWriter& w) {
                   fixture::WritePrefabTemplate(w, "Lamp", entries);
               }}}});
        fixture::GroupRecord group{fixture::kPrefabGroupTypeId, {}};
        for (const auto& [guid, lightGroups] : prefabs) {
            // The block is captured by value in the writer function below, because that function
            // runs after this loop iteration has ended.
            fixture::PrefabBlock p;
            p.templateGuid = {0, kTemplate};
            p.lightGroups = lightGroups;
            // Prefab ids use 1 as their first part; PrefabLight searches with the same 1.
            group.objects.push_back({fixture::kPrefabTypeId, {1, guid}, p.name,
                                     [p](fixture::DataFileWriter& w) { fixture::WritePrefab(w, p); }});
        }
        content.groups.push_back(group);
        // The file must be on the disc before LoadRegion asks for it on the next line.
        disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, b)), fixture::RegionFile(0, b, 4, 11, content));
        return map->LoadRegion(cGUID(0, b), 0, true);
    }
    // The light instance prefab b placed, made script-controllable in every light group.
    static gcLightInstance* PrefabLight(gcRegion* region, uint32_t b) {
        // Follows the chain from prefab to its first placed instance to the light, and gives null
        // if a link is missing, so callers have to check.
        auto* prefab = dcast<gcPrefab*>(region->FindObject(gcPrefab::Type(), cGUID(1, b), false));
        if (!prefab || prefab->m_instances.GetSize() < 1) return nullptr;
        auto* placed = dcast<gcLightInstancePrefabInstance*>(prefab->m_instances.Get(0));
        auto* light = placed ? dcast<gcLightInstance*>(placed->GetInstance()) : nullptr;
        if (light) {
            // With all bits set the light's own groups match every mask but zero, which leaves the
            // prefab's groups to decide.
            light->m_nLightGroups = 0xFFFFFFFFu;
            light->m_bScriptControllable = true;
        }
        return light;
    }

    maptest::EntityServices services;
    cDynamicMemPool pool{"WorldOpsInMap", 1u << 16, 0, 1.0f};
    std::vector<cBase*> nodes;
    gcMap* map = nullptr;
};

TEST_F(gcWorldOpsInMapTest, GravityGoesToTheMapAsAVectorAndToTheWorldAsAMagnitude) {
    ePhysics* physics = ePhysics::Get();
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(Physics(gcDoPhysicsOp::kGravity, -9.8f)->Evaluate(), 1.0f);
    // The map keeps the sign in z, while the world below holds the plain size: -9.8 in the map is
    // 9.8 in the world.
    EXPECT_EQ(map->GetGravity(), mVec3(0.0f, 0.0f, -9.8f));
    EXPECT_FLOAT_EQ(physics->GetGravity(), 9.8f);
    EXPECT_EQ(Physics(gcDoPhysicsOp::kGravity, 2.5f)->Evaluate(), 1.0f);
    EXPECT_EQ(map->GetGravity(), mVec3(0.0f, 0.0f, 2.5f)) << "upward stays upward in the map";
    EXPECT_FLOAT_EQ(physics->GetGravity(), 2.5f);
    // Puts the usual gravity back, since the test left the world at 2.5.
    physics->SetGravity(9.8f);
}

TEST_F(gcWorldOpsInMapTest, PlacedLightsAnswerOneWithAMap) {
    // Neither mask finds a light to change here, yet having a map is enough for 1.0.
    for (unsigned int mask : {0u, 0xFFu}) {
        gcDoLightOp op(nullptr);
        op.m_nLightMask = mask;
        EXPECT_EQ(op.Evaluate(), 1.0f) << mask;
    }
}

// Prefab lights answer to the prefab's light groups; the light's own groups and its
// script switch are checked as for every placed light.
TEST_F(gcWorldOpsInMapTest, PrefabLightsFollowThePrefabsLightGroups) {
    // Prefab 1 is in group 0x2 and prefab 2 in 0x4, so the mask 0x2 used below reaches the first
    // alone: 0x4 & 0x2 is 0.
    gcRegion* region = LoadPrefabs(0xB1, {{1, 0x2}, {2, 0x4}});
    ASSERT_NE(region, nullptr);
    gcLightInstance* first = PrefabLight(region, 1);
    gcLightInstance* second = PrefabLight(region, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->GetLight(), nullptr);
    auto* op = new (&pool, __FILE__, __LINE__) gcDoLightOp(nullptr);
    nodes.push_back(op);
    op->m_nLightMask = 0x2;
    op->m_nOperation = gcDoLightOp::kIntensity;
    op->m_intensity = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 3.0f);
    // The second light's intensity is noted before the operation, so the check does not depend on
    // what the template starts with.
    const float before = second->GetLight()->GetIntensityState(0).intensity;
    EXPECT_EQ(op->Evaluate(), 1.0f);
    EXPECT_EQ(first->GetLight()->GetIntensityState(0).intensity, 3.0f);
    EXPECT_EQ(second->GetLight()->GetIntensityState(0).intensity, before) << "prefab groups 0x4";
    // A light the scripts may not drive stays as it is, whatever its prefab.
    first->m_bScriptControllable = false;
    // A new value is used so that a change would show: the light holds 3.0 from the first run and
    // has to keep it instead of taking 5.0.
    op->m_intensity = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 5.0f);
    op->EvaluatePrefabGroup(static_cast<const gcPrefabGroup*>(region->FindGroup(gcPrefab::Type())));
    EXPECT_EQ(first->GetLight()->GetIntensityState(0).intensity, 3.0f);
    // A region may have no prefab group, so a null group has to be accepted without effect.
    op->EvaluatePrefabGroup(nullptr);
}

}  // namespace
}  // namespace worldopsinmap_test
