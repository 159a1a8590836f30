// The step is deterministic: the same scene stepped twice by the one world, the
// second time with every model somewhere else in memory, passes through the same
// states, step by step: boxes stacked and thrown, and hinged bars and a floating box.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/cMemPool.h"
#include "physics/eJoint.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "tests/physics/SimulatedScene.h"
#include "tests/physics/WorldHash.h"

namespace scenetest {
namespace {

constexpr int kSteps = 120;

class ePhysicsDeterminismTest : public SimulatedSceneTest {
protected:
    void SetUp() override {
        SimulatedSceneTest::SetUp();
        Floor();
    }

public:
    // Scenes (public: the tests name them by member pointer). On a floor in one
    // room: a stack of three, a pyramid of three at its base and a spinning box
    // thrown into the stack.
    std::vector<eDynamicModel*> Stacks() {
        std::vector<eDynamicModel*> models;
        for (int i = 0; i < 3; ++i) models.push_back(BoxModel(mVec3(0.0f, 0.0f, 0.5f + i)));
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 3 - row; ++i)
                models.push_back(BoxModel(mVec3(5.0f + i + 0.5f * row, 0.0f, 0.5f + row)));
        eDynamicModel* thrown = BoxModel(mVec3(-5.0f, 0.0f, 3.0f));
        models.push_back(thrown);
        for (eDynamicModel* m : models) ControllerOf(m)->SetSleepState(false, true);
        ControllerOf(thrown)->SetVelocity(mVec3(4.0f, 0.0f, 2.0f));
        BodyOf(thrown)->SetAngularVelocity(mVec3(0.0f, 3.0f, 1.0f));
        return models;
    }

    // Away from the floor: a chain of four hinged bars swinging down from level, its
    // hinges limited, and a flat box rising from under the water to float.
    std::vector<eDynamicModel*> ChainAndRaft() {
        eDynamicModel* chain = HingeChain(mVec3(0.0f, 40.0f, 8.0f), 4, eJoint::kHardLimit);
        eDynamicModel* raft =
            PlaceModel(mVec3(50.0f, 0.0f, -2.0f), {Box("raft", 0, mVec3(1.0f, 1.0f, 0.25f), 2.0f)}, {}, "raft");
        for (eDynamicModel* m : {chain, raft}) ControllerOf(m)->SetSleepState(false, true);
        BodyOf(raft)->SetAngularVelocity(mVec3(0.5f, 0.2f, 0.0f));
        return {chain, raft};
    }

protected:
    // The scene stepped at 1/60; the state hash after every step.
    std::vector<uint64_t> Run(std::vector<eDynamicModel*> (ePhysicsDeterminismTest::*scene)(),
                              std::vector<const void*>* addresses) {
        ePhysics::s_nPhysicsFrame = 0;
        const std::vector<eDynamicModel*> models = (this->*scene)();
        std::vector<const eRigidBodyState*> bodies;
        for (eDynamicModel* m : models) {
            eSimulatedController* c = ControllerOf(m);
            for (int i = 0; i < c->GetNumSubObjects(); ++i) bodies.push_back(c->GetState(i)->body);
            addresses->push_back(m);
        }

        ePhysics& physics = *ePhysics::Get();
        std::vector<uint64_t> hashes;
        for (int step = 0; step < kSteps; ++step) {
            physics.Update(cTimeValue::FromSeconds(1.0f / 60.0f));
            hashes.push_back(HashPhysicsWorld(bodies));
            // Game code empties the queues after each update.
            physics.ClearContactEvents();
            physics.ClearSleepEvents();
            physics.ClearObliterateEvents();
        }
        positions.clear();
        for (const eRigidBodyState* b : bodies) positions.push_back(b->GetLocalToWorld().position);

        for (eDynamicModel* m : models) {
            m->RemoveFromWorld();
            std::erase(made, static_cast<cBase*>(m));
            delete m;
        }
        return hashes;
    }

    // Two runs of the scene, the second with spacers in the heaps the models and the
    // physics records come from, so that its objects lie elsewhere: the same hash
    // after every step. The first run's hashes.
    std::vector<uint64_t> TwoRuns(std::vector<eDynamicModel*> (ePhysicsDeterminismTest::*scene)()) {
        std::vector<const void*> firstAddresses, secondAddresses;
        const std::vector<uint64_t> first = Run(scene, &firstAddresses);
        const std::vector<mVec3> firstPositions = positions;

        std::vector<std::unique_ptr<char[]>> spacers;
        std::vector<void*> physicsSpacers;
        for (int i = 1; i <= 64; ++i) {
            spacers.push_back(std::make_unique<char[]>(static_cast<size_t>(i) * 40));
            physicsSpacers.push_back(cMemPool::AllocFrom(&ePhysics::s_physicsPool, 48u * i, 16, "spacer", 0));
        }
        const std::vector<uint64_t> second = Run(scene, &secondAddresses);
        for (void* p : physicsSpacers)
            if (p) cMemPool::FreeToOwner(p);

        EXPECT_EQ(first.size(), second.size());
        for (size_t i = 0; i < first.size() && i < second.size(); ++i)
            if (first[i] != second[i]) {
                ADD_FAILURE() << "the runs part after step " << i + 1;
                break;
            }
        EXPECT_NE(firstAddresses, secondAddresses);
        positions = firstPositions;
        return first;
    }

    std::vector<mVec3> positions;
};

TEST_F(ePhysicsDeterminismTest, TwoRunsPassThroughTheSameStates) {
    const std::vector<uint64_t> first = TwoRuns(&ePhysicsDeterminismTest::Stacks);
    // The thrown box flew and the stack stood on the floor: the hash follows a
    // changing state of touching bodies.
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.front(), first.back());
    EXPECT_GT(positions.back().x, -5.0f + 1.0f);
    EXPECT_NEAR(positions[0].z, 0.5f, 0.05f);
}

TEST_F(ePhysicsDeterminismTest, AHingeChainAndAFloatingBoxPassThroughTheSameStates) {
    rooms->Water(room);
    const std::vector<uint64_t> first = TwoRuns(&ePhysicsDeterminismTest::ChainAndRaft);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.front(), first.back());
    // The chain swung down and the raft rose towards the surface.
    ASSERT_EQ(positions.size(), 5u);
    EXPECT_LT(positions[3].z, 8.0f - 1.0f);
    EXPECT_GT(positions[4].z, -1.0f);
}

}  // namespace
}  // namespace scenetest
