// The step is deterministic with a drifting simple vehicle: the same run stepped
// twice by the one world, the second time with the models somewhere else in memory,
// passes through the same states, step by step. Boxes share its floor: a stack and a
// pyramid that fall asleep and a box thrown into the stack, which wakes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "tests/physics/SimpleVehicleScene.h"
#include "tests/physics/WorldHash.h"

namespace scenetest {
namespace {

constexpr int kSimpleVehicleSteps = 120;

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
        std::vector<eDynamicModel*> boxes;
        for (int i = 0; i < 3; ++i) boxes.push_back(BoxModel(mVec3(0.0f, 0.0f, 0.5f + i)));
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 3 - row; ++i)
                boxes.push_back(BoxModel(mVec3(5.0f + i + 0.5f * row, 0.0f, 0.5f + row)));
        eDynamicModel* thrown = BoxModel(mVec3(-5.0f, 0.0f, 3.0f));
        boxes.push_back(thrown);
        eDynamicModel* car = VehicleModel(mVec3(-10.0f, -10.0f, 0.89f));
        eSimpleGroundVehicleController* vehicle = VehicleOf(car);
        vehicle->SetVelocityScale(0.5f, mVec3(0.0f, 1.0f, 0.0f));
        vehicle->SetTurnInput(1.0f);
        addresses->push_back(car);
        for (eDynamicModel* m : boxes) ControllerOf(m)->SetSleepState(false, true);
        ControllerOf(thrown)->SetVelocity(mVec3(4.0f, 0.0f, 2.0f));
        BodyOf(thrown)->SetAngularVelocity(mVec3(0.0f, 3.0f, 1.0f));
        std::vector<const eRigidBodyState*> bodies = {vehicle->GetChassis()};
        for (eDynamicModel* m : boxes) {
            bodies.push_back(BodyOf(m));
            addresses->push_back(m);
        }
        std::vector<uint64_t> hashes;
        for (int step = 0; step < kSimpleVehicleSteps; ++step) {
            if (step == kSimpleVehicleSteps / 2) vehicle->EnableDrifting(true);
            ePhysics::Get()->Update(cTimeValue::FromSeconds(1.0f / 60.0f));
            hashes.push_back(HashPhysicsWorld(bodies));
            ClearWorldEvents();  // after the hash, which covers the queues
        }
        drifted = vehicle->IsDrifting() && vehicle->GetDriftChassisAngle() != 0.0f;
        positions = {vehicle->GetChassis()->GetLocalToWorld().position};
        boxes.push_back(car);
        DeleteModels(boxes);
        return hashes;
    }

    std::vector<mVec3> positions;
    bool drifted = false;
};

TEST_F(eSimpleVehicleDeterminismTest, ADriftingVehiclePassesThroughTheSameStates) {
    std::vector<const void*> firstAddresses;
    const std::vector<uint64_t> first = RunVehicle(&firstAddresses);
    const mVec3 end = positions[0];
    EXPECT_TRUE(drifted);
    ExpectTheSameRunElsewhere(first, firstAddresses, [&](std::vector<const void*>* a) { return RunVehicle(a); });
    // It drove off at its ride height.
    EXPECT_GT(end.y, -10.0f + 1.0f);
    EXPECT_NEAR(end.z, 0.9f, 0.05f);
}

}  // namespace
}  // namespace scenetest
