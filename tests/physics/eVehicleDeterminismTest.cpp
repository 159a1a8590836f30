// The step is deterministic with vehicles in the scene: the same scene stepped twice
// by the one world, the second time with every model somewhere else in memory,
// passes through the same states, step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "physics/eAirVehicleController.h"
#include "physics/eConstraintSolver.h"
#include "physics/eGroundVehicleController.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "tests/physics/VehicleScene.h"
#include "tests/physics/WorldHash.h"

namespace scenetest {
namespace {

constexpr int kVehicleSteps = 120;

class eVehicleDeterminismTest : public vehicletest::VehicleSceneTest {
protected:
    void SetUp() override {
        VehicleSceneTest::SetUp();
        Floor();
    }

    // On a floor in one room (the stacks have their own run): a ground vehicle
    // driving a left turn and an air vehicle climbing and turning, stepped at 1/60;
    // the state hash after every step.
    std::vector<uint64_t> Run(std::vector<const void*>* addresses) {
        ePhysics::s_nPhysicsFrame = 0;
        std::vector<eDynamicModel*> models;
        std::vector<const eRigidBodyState*> bodies;
        vehicletest::VehicleSpec spec;
        spec.steerable = true;
        eDynamicModel* car = GroundVehicle(mVec3(-8.0f, -12.0f, 0.85f), spec);
        eGroundVehicleController* drive = Controller(car);
        drive->SetVelocityScale(0.15f, mVec3(0.0f, 1.0f, 0.0f));
        drive->SetTurnInput(0.6f);
        bodies.push_back(drive->GetChassis());
        addresses->push_back(car);
        models.push_back(car);
        // An air vehicle climbing away over the scene while it turns and rolls.
        mOCS airAt = mOCS::Identity();
        airAt.position.Set(8.0f, 8.0f, 3.0f);
        eDynamicModel* plane = AirVehicleModel(airAt, fixture::AirVehicleConfigData());
        auto* flight = dcast<eAirVehicleController*>(plane->GetCurrentPhysicsController());
        flight->SetDesiredVelocity(mVec3(2.0f, 1.0f, 1.5f));
        flight->SetDesiredHPR(mVec3(60.0f, 10.0f, 20.0f));
        bodies.push_back(flight->GetChassis());
        addresses->push_back(plane);
        models.push_back(plane);

        std::vector<uint64_t> hashes;
        for (int step = 0; step < kVehicleSteps; ++step) {
            ePhysics::Get()->Update(cTimeValue::FromSeconds(1.0f / 60.0f));
            hashes.push_back(HashPhysicsWorld(bodies));
            ClearWorldEvents();  // after the hash, which covers the queues
        }
        positions.clear();
        for (const eRigidBodyState* b : bodies) positions.push_back(b->GetLocalToWorld().position);
        carSteer = drive->GetSupport(0)->steerAngle;

        DeleteModels(models);
        return hashes;
    }

    // Four ground vehicles side by side, each turning its own way, and the air
    // vehicle above them; the state hash after every step.
    std::vector<uint64_t> RunFleet() {
        ePhysics::s_nPhysicsFrame = 0;
        std::vector<eDynamicModel*> models;
        std::vector<const eRigidBodyState*> bodies;
        vehicletest::VehicleSpec spec;
        spec.steerable = true;
        const float turns[] = {0.6f, -0.4f, 0.0f, 1.0f};
        for (int i = 0; i < 4; ++i) {
            eDynamicModel* car = GroundVehicle(mVec3(-12.0f + 6.0f * static_cast<float>(i), -12.0f, 0.85f), spec);
            eGroundVehicleController* drive = Controller(car);
            drive->SetVelocityScale(0.15f, mVec3(0.0f, 1.0f, 0.0f));
            drive->SetTurnInput(turns[i]);
            bodies.push_back(drive->GetChassis());
            models.push_back(car);
        }
        mOCS airAt = mOCS::Identity();
        airAt.position.Set(0.0f, -12.0f, 4.0f);
        eDynamicModel* plane = AirVehicleModel(airAt, fixture::AirVehicleConfigData());
        auto* flight = dcast<eAirVehicleController*>(plane->GetCurrentPhysicsController());
        flight->SetDesiredVelocity(mVec3(0.0f, 2.0f, 1.0f));
        bodies.push_back(flight->GetChassis());
        models.push_back(plane);

        std::vector<uint64_t> hashes;
        for (int step = 0; step < kVehicleSteps; ++step) {
            ePhysics::Get()->Update(cTimeValue::FromSeconds(1.0f / 60.0f));
            hashes.push_back(HashPhysicsWorld(bodies));
            ClearWorldEvents();
        }
        positions.clear();
        for (const eRigidBodyState* b : bodies) positions.push_back(b->GetLocalToWorld().position);
        DeleteModels(models);
        return hashes;
    }

    std::vector<mVec3> positions;
    float carSteer = 0.0f;
};

// The ground vehicles' casts made on the solver's threads: every run passes through
// the one-thread run's states.
TEST_F(eVehicleDeterminismTest, SolverThreadsPassThroughTheSameStatesAsOneThread) {
    eConstraintSolver* solver = ePhysics::Get()->GetSolver();
    ASSERT_EQ(solver->GetThreads(), 1);
    const std::vector<uint64_t> one = RunFleet();
    // The cars drove on their wheels.
    ASSERT_EQ(positions.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(positions[i].z, 0.75f, 0.05f) << "car " << i;
        EXPECT_GT(positions[i].y, -12.0f + 1.0f) << "car " << i;
    }
    for (int threads : {2, 4, 8}) {
        SCOPED_TRACE(threads);
        solver->SetThreads(threads);
        ASSERT_EQ(solver->GetThreads(), threads);
        solver->SetThreadsFollowTime(false);
        const std::vector<uint64_t> many = RunFleet();
        solver->SetThreadsFollowTime(true);
        solver->SetThreads(1);
        ASSERT_EQ(one.size(), many.size());
        for (size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], many[i]) << "after step " << i + 1;
    }
}

TEST_F(eVehicleDeterminismTest, AGroundAndAnAirVehiclePassThroughTheSameStates) {
    std::vector<const void*> firstAddresses;
    const std::vector<uint64_t> first = Run(&firstAddresses);
    const std::vector<mVec3> firstPositions = positions;

    ExpectTheSameRunElsewhere(first, firstAddresses, [&](std::vector<const void*>* a) { return Run(a); });
    EXPECT_NE(first.front(), first.back());
    // The vehicle drove off to the left on its wheels.
    EXPECT_GT(carSteer, 5.0f);
    const mVec3& car = firstPositions[0];
    EXPECT_LT(car.x, -8.0f - 0.5f);
    EXPECT_GT(car.y, -12.0f + 1.0f);
    EXPECT_NEAR(car.z, 0.75f, 0.05f);
    // The air vehicle climbed against gravity toward its desired velocity.
    const mVec3& plane = firstPositions[1];
    EXPECT_GT(plane.z, 3.0f + 2.0f);
    EXPECT_GT(plane.x, 8.0f + 2.0f);
}

}  // namespace
}  // namespace scenetest
