// The step is deterministic: the same scene stepped twice by the one world, the
// second time with every model somewhere else in memory, passes through the same
// states, step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "math/mMath.h"
#include "physics/eConstraintSolver.h"
#include "physics/eJoint.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedBipedController.h"
#include "tests/physics/BipedScene.h"
#include "tests/physics/WorldHash.h"

namespace scenetest {
namespace {

constexpr int kPhysicsSteps = 120;

class ePhysicsDeterminismTest : public BipedSceneTest {
protected:
    void SetUp() override {
        BipedSceneTest::SetUp();
        Floor();
    }

    // On a floor in one room: a stack of three, a pyramid of three at its base, a
    // spinning ball thrown into the stack and a biped walking a curve past them,
    // stepped at 1/60; the state hash after every step.
    std::vector<uint64_t> Run(std::vector<const void*>* addresses) {
        ePhysics::s_nPhysicsFrame = 0;
        std::vector<eDynamicModel*> models;
        for (int i = 0; i < 3; ++i) models.push_back(BoxModel(mVec3(0.0f, 0.0f, 0.5f + i)));
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 3 - row; ++i)
                models.push_back(BoxModel(mVec3(5.0f + i + 0.5f * row, 0.0f, 0.5f + row)));
        eDynamicModel* thrown = BallModel(mVec3(-5.0f, 0.0f, 3.0f), 0.4f);
        models.push_back(thrown);
        eDynamicModel* walker = BipedModel(mVec3(3.0f, -6.0f, 0.5f));
        models.push_back(walker);

        std::vector<const eRigidBodyState*> bodies;
        for (eDynamicModel* m : models) {
            ControllerOf(m)->SetSleepState(false, true);
            bodies.push_back(BodyOf(m));
            addresses->push_back(m);
        }
        ControllerOf(thrown)->SetVelocity(mVec3(4.0f, 0.0f, 2.0f));
        BodyOf(thrown)->SetAngularVelocity(mVec3(0.0f, 3.0f, 1.0f));

        std::vector<uint64_t> hashes;
        eSimulatedBipedController* biped = BipedOf(walker);
        for (int step = 0; step < kPhysicsSteps; ++step) {
            // The game side's input each frame: along a turning heading.
            const float heading = 2.0f * static_cast<float>(step);
            float s, c;
            mSinCos(heading, &s, &c);
            biped->SetDesiredHPR(mVec3(heading, 0.0f, 0.0f));
            biped->SetDesiredVelocity(mVec3(-3.0f * s, 3.0f * c, 0.0f));
            ePhysics::Get()->Update(cTimeValue::FromSeconds(1.0f / 60.0f));
            hashes.push_back(HashPhysicsWorld(bodies) ^ HashBiped(*biped));
            ClearWorldEvents();  // after the hash, which covers the queues
        }
        walkerOnGround = biped->IsOnGround();
        positions.clear();
        for (const eRigidBodyState* b : bodies) positions.push_back(b->GetLocalToWorld().position);

        DeleteModels(models);
        return hashes;
    }

    // What the biped keeps of its own beside its body: its ground and speeds.
    static uint64_t HashBiped(const eSimulatedBipedController& b) {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const void* p, size_t n) {
            const unsigned char* c = static_cast<const unsigned char*>(p);
            for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
        };
        const float values[] = {b.GetVerticalSpeed(), b.GetVerticalSpeedTarget(), b.GetAirTime(),
                                b.GetPlanarDesiredVelocity().x, b.GetPlanarDesiredVelocity().y,
                                b.GetGroundUp().z, b.GetGroundContact().normal.z};
        mix(values, sizeof(values));
        const uint16_t flags = b.GetBipedFlags();
        const int contacts = b.GetContacts().GetCount();
        mix(&flags, sizeof(flags));
        mix(&contacts, sizeof(contacts));
        return h;
    }

    // Away from the floor: a chain of four hinged bars swinging down from level, its
    // hinges limited, and a flat box rising from under the water to float; stepped at
    // 1/60, the state hash (joint states included) after every step.
    std::vector<uint64_t> RunChainAndRaft(std::vector<const void*>* addresses) {
        ePhysics::s_nPhysicsFrame = 0;
        eDynamicModel* chain = HingeChain(mVec3(0.0f, 40.0f, 8.0f), 4, eJoint::kHardLimit);
        eDynamicModel* raft =
            PlaceModel(mVec3(50.0f, 0.0f, -2.0f), {Box("raft", 0, mVec3(1.0f, 1.0f, 0.25f), 2.0f)}, {}, "raft");
        const std::vector<eDynamicModel*> models = {chain, raft};
        for (eDynamicModel* m : models) ControllerOf(m)->SetSleepState(false, true);
        BodyOf(raft)->SetAngularVelocity(mVec3(0.5f, 0.2f, 0.0f));
        std::vector<const eRigidBodyState*> bodies;
        for (eDynamicModel* m : models) {
            eSimulatedController* c = ControllerOf(m);
            for (int i = 0; i < c->GetNumSubObjects(); ++i) bodies.push_back(c->GetState(i)->body);
            addresses->push_back(m);
        }

        std::vector<uint64_t> hashes;
        for (int step = 0; step < kPhysicsSteps; ++step) {
            ePhysics::Get()->Update(cTimeValue::FromSeconds(1.0f / 60.0f));
            hashes.push_back(HashPhysicsWorld(bodies));
            ClearWorldEvents();  // after the hash, which covers the queues
        }
        positions.clear();
        for (const eRigidBodyState* b : bodies) positions.push_back(b->GetLocalToWorld().position);
        DeleteModels(models);
        return hashes;
    }

    std::vector<mVec3> positions;
    bool walkerOnGround = false;
};

TEST_F(ePhysicsDeterminismTest, TwoRunsPassThroughTheSameStates) {
    std::vector<const void*> firstAddresses;
    const std::vector<uint64_t> first = Run(&firstAddresses);
    const std::vector<mVec3> firstPositions = positions;

    ExpectTheSameRunElsewhere(first, firstAddresses, [&](std::vector<const void*>* a) { return Run(a); });
    // The thrown ball flew and the stack stood on the floor: the hash follows a
    // changing state of touching bodies.
    EXPECT_NE(first.front(), first.back());
    EXPECT_GT(firstPositions.back().x, -5.0f + 1.0f);
    EXPECT_NEAR(firstPositions[0].z, 0.5f, 0.05f);
    // The biped walked away from where it stood, on the floor.
    EXPECT_GT(firstPositions.back().Distance(mVec3(3.0f, -6.0f, 0.5f)), 1.0f);
    EXPECT_NEAR(firstPositions.back().z, 0.5f, 0.05f);
    EXPECT_TRUE(walkerOnGround);
}

// Islands solved, and pairs' narrowphase worked out, on worker threads: the stack,
// the pyramid, the ball and the biped each make their own island, and each run
// passes through the states (and the event queues) of the one-thread run.
TEST_F(ePhysicsDeterminismTest, SolverThreadsPassThroughTheSameStatesAsOneThread) {
    eConstraintSolver* solver = ePhysics::Get()->GetSolver();
    ASSERT_EQ(solver->GetThreads(), 1);
    std::vector<const void*> addresses;
    const std::vector<uint64_t> one = Run(&addresses);
    for (int threads : {2, 4, 8}) {
        SCOPED_TRACE(threads);
        solver->SetThreads(threads);
        ASSERT_EQ(solver->GetThreads(), threads);
        // Every solve and every collision walk shared, whatever the step times say.
        solver->SetThreadsFollowTime(false);
        const std::vector<uint64_t> many = Run(&addresses);
        solver->SetThreadsFollowTime(true);
        solver->SetThreads(1);
        EXPECT_EQ(solver->GetThreads(), 1);
        ASSERT_EQ(one.size(), many.size());
        for (size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], many[i]) << "after step " << i + 1;
    }
}

TEST_F(ePhysicsDeterminismTest, AHingeChainAndAFloatingBoxPassThroughTheSameStates) {
    rooms->Water(room);
    std::vector<const void*> firstAddresses;
    const std::vector<uint64_t> first = RunChainAndRaft(&firstAddresses);
    const std::vector<mVec3> firstPositions = positions;
    ExpectTheSameRunElsewhere(first, firstAddresses, [&](std::vector<const void*>* a) { return RunChainAndRaft(a); });
    EXPECT_NE(first.front(), first.back());
    // The chain swung down and the raft rose towards the surface.
    ASSERT_EQ(firstPositions.size(), 5u);
    EXPECT_LT(firstPositions[3].z, 8.0f - 1.0f);
    EXPECT_GT(firstPositions[4].z, -1.0f);
}

}  // namespace
}  // namespace scenetest
