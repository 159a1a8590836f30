// World operations that reach the running map: the physics operation's gravity and
// the placed-light operation, with a map loaded the game tests' way.
#include <gtest/gtest.h>

#include "game/gcMap.h"
#include "physics/ePhysics.h"
#include "script-nodes/world/gcWorldOpNodes.h"
#include "script/gcValNumber.h"
#include "tests/game/MapFixture.h"

namespace worldopsinmap_test {
namespace {

constexpr uint32_t kMap = 0x97B1;

class gcWorldOpsInMapTest : public maptest::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        ASSERT_TRUE(services.Start());
        WriteMap(0, kMap, fixture::MapBlock(), gcConfig::kPresetNoRegions);
        map = game->LoadMap(cGUID(0, kMap), false);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(gcMap::s_pMap, map);
    }
    void TearDown() override {
        for (cBase* b : nodes) delete b;
        services.Stop();
        MapTest::TearDown();
    }
    gcDoPhysicsOp* Physics(int op, float value) {
        auto* n = new (&pool, __FILE__, __LINE__) gcDoPhysicsOp(nullptr);
        n->m_nOperation = op;
        n->m_value = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, value);
        nodes.push_back(n);
        return n;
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
    EXPECT_EQ(map->GetGravity(), mVec3(0.0f, 0.0f, -9.8f));
    EXPECT_FLOAT_EQ(physics->GetGravity(), 9.8f);
    EXPECT_EQ(Physics(gcDoPhysicsOp::kGravity, 2.5f)->Evaluate(), 1.0f);
    EXPECT_EQ(map->GetGravity(), mVec3(0.0f, 0.0f, 2.5f)) << "upward stays upward in the map";
    EXPECT_FLOAT_EQ(physics->GetGravity(), 2.5f);
    physics->SetGravity(9.8f);
}

TEST_F(gcWorldOpsInMapTest, PlacedLightsAnswerOneWithAMap) {
    for (unsigned int mask : {0u, 0xFFu}) {
        gcDoLightOp op(nullptr);
        op.m_nLightMask = mask;
        EXPECT_EQ(op.Evaluate(), 1.0f) << mask;
    }
}

}  // namespace
}  // namespace worldopsinmap_test
