// The step is deterministic: the same scene stepped twice by the one world, the
// second time with every model somewhere else in memory, passes through the same
// states, step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/cMemPool.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "tests/physics/SimpleVehicleScene.h"
#include "tests/physics/WorldHash.h"

namespace scenetest {
namespace {

constexpr int kSteps = 120;

class ePhysicsDeterminismTest : public SimpleVehicleSceneTest {
protected:
    void SetUp() override {
        SimpleVehicleSceneTest::SetUp();
        Floor();
    }

    // On a floor in one room: a stack of three, a pyramid of three at its base and a
    // spinning box thrown into the stack, stepped at 1/60; the state hash after
    // every step.
    std::vector<uint64_t> Run(std::vector<const void*>* addresses) {
        ePhysics::s_nPhysicsFrame = 0;
        std::vector<eDynamicModel*> models;
        for (int i = 0; i < 3; ++i) models.push_back(BoxModel(mVec3(0.0f, 0.0f, 0.5f + i)));
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 3 - row; ++i)
                models.push_back(BoxModel(mVec3(5.0f + i + 0.5f * row, 0.0f, 0.5f + row)));
        eDynamicModel* thrown = BoxModel(mVec3(-5.0f, 0.0f, 3.0f));
        models.push_back(thrown);

        std::vector<const eRigidBodyState*> bodies;
        for (eDynamicModel* m : models) {
            ControllerOf(m)->SetSleepState(false, true);
            bodies.push_back(BodyOf(m));
            addresses->push_back(m);
        }
        ControllerOf(thrown)->SetVelocity(mVec3(4.0f, 0.0f, 2.0f));
        BodyOf(thrown)->SetAngularVelocity(mVec3(0.0f, 3.0f, 1.0f));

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

    // A simple vehicle on the floor driving at half throttle, turning left, and
    // drifting from the middle of the run; the state hash after every step.
    std::vector<uint64_t> RunVehicle(std::vector<const void*>* addresses) {
        ePhysics::s_nPhysicsFrame = 0;
        eDynamicModel* car = VehicleModel(mVec3(-10.0f, -10.0f, 0.89f));
        eSimpleGroundVehicleController* vehicle = VehicleOf(car);
        vehicle->SetVelocityScale(0.5f, mVec3(0.0f, 1.0f, 0.0f));
        vehicle->SetTurnInput(1.0f);
        addresses->push_back(car);
        const std::vector<const eRigidBodyState*> bodies = {vehicle->GetChassis()};
        ePhysics& physics = *ePhysics::Get();
        std::vector<uint64_t> hashes;
        for (int step = 0; step < kSteps; ++step) {
            if (step == kSteps / 2) vehicle->EnableDrifting(true);
            physics.Update(cTimeValue::FromSeconds(1.0f / 60.0f));
            hashes.push_back(HashPhysicsWorld(bodies));
            physics.ClearContactEvents();
            physics.ClearSleepEvents();
            physics.ClearObliterateEvents();
        }
        drifted = vehicle->IsDrifting() && vehicle->GetDriftChassisAngle() != 0.0f;
        positions = {vehicle->GetChassis()->GetLocalToWorld().position};
        car->RemoveFromWorld();
        std::erase(made, static_cast<cBase*>(car));
        delete car;
        return hashes;
    }

    std::vector<mVec3> positions;
    bool drifted = false;
};

TEST_F(ePhysicsDeterminismTest, TwoRunsPassThroughTheSameStates) {
    std::vector<const void*> firstAddresses, secondAddresses;
    const std::vector<uint64_t> first = Run(&firstAddresses);
    const std::vector<mVec3> firstPositions = positions;

    // Spacers in the heaps the models and the physics records come from, so that the
    // second run's objects lie elsewhere.
    std::vector<std::unique_ptr<char[]>> spacers;
    std::vector<void*> physicsSpacers;
    for (int i = 1; i <= 64; ++i) {
        spacers.push_back(std::make_unique<char[]>(static_cast<size_t>(i) * 40));
        physicsSpacers.push_back(cMemPool::AllocFrom(&ePhysics::s_physicsPool, 48u * i, 16, "spacer", 0));
    }
    const std::vector<uint64_t> second = Run(&secondAddresses);
    for (void* p : physicsSpacers)
        if (p) cMemPool::FreeToOwner(p);

    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "after step " << i + 1;
    EXPECT_NE(firstAddresses, secondAddresses);
    // The thrown box flew and the stack stood on the floor: the hash follows a
    // changing state of touching bodies.
    EXPECT_NE(first.front(), first.back());
    EXPECT_GT(firstPositions.back().x, -5.0f + 1.0f);
    EXPECT_NEAR(firstPositions[0].z, 0.5f, 0.05f);
}

TEST_F(ePhysicsDeterminismTest, ADriftingVehiclePassesThroughTheSameStates) {
    std::vector<const void*> firstAddresses, secondAddresses;
    const std::vector<uint64_t> first = RunVehicle(&firstAddresses);
    const mVec3 end = positions[0];
    EXPECT_TRUE(drifted);
    std::vector<void*> physicsSpacers;
    std::vector<std::unique_ptr<char[]>> spacers;
    for (int i = 1; i <= 64; ++i) {
        spacers.push_back(std::make_unique<char[]>(static_cast<size_t>(i) * 40));
        physicsSpacers.push_back(cMemPool::AllocFrom(&ePhysics::s_physicsPool, 48u * i, 16, "spacer", 0));
    }
    const std::vector<uint64_t> second = RunVehicle(&secondAddresses);
    for (void* p : physicsSpacers)
        if (p) cMemPool::FreeToOwner(p);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "after step " << i + 1;
    EXPECT_NE(firstAddresses, secondAddresses);
    // It drove off at its ride height.
    EXPECT_GT(end.y, -10.0f + 1.0f);
    EXPECT_NEAR(end.z, 0.9f, 0.05f);
}

}  // namespace
}  // namespace scenetest
