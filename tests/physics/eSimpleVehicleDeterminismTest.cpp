// The step is deterministic with a drifting simple vehicle: the same run stepped
// twice by the one world, the second time with the model somewhere else in memory,
// passes through the same states, step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "tests/physics/SimpleVehicleScene.h"
#include "tests/physics/WorldHash.h"

namespace scenetest {
namespace {

constexpr int kSteps = 120;

class eSimpleVehicleDeterminismTest : public SimpleVehicleSceneTest {
protected:
    void SetUp() override {
        SimpleVehicleSceneTest::SetUp();
        Floor();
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

TEST_F(eSimpleVehicleDeterminismTest, ADriftingVehiclePassesThroughTheSameStates) {
    std::vector<const void*> firstAddresses, secondAddresses;
    const std::vector<uint64_t> first = RunVehicle(&firstAddresses);
    const mVec3 end = positions[0];
    EXPECT_TRUE(drifted);
    const std::vector<uint64_t> second = RunElsewhere([&] { return RunVehicle(&secondAddresses); });
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "after step " << i + 1;
    EXPECT_NE(firstAddresses, secondAddresses);
    // It drove off at its ride height.
    EXPECT_GT(end.y, -10.0f + 1.0f);
    EXPECT_NEAR(end.z, 0.9f, 0.05f);
}

}  // namespace
}  // namespace scenetest
