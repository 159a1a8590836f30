// Ground vehicles in the simulated scenes: a box chassis of 1,200 mass on four
// supports at (+-1, +-1.5) below it, made from data as a model with a ground
// vehicle controller, active in the scene's world and room.
#pragma once
#include <array>

#include "physics/eGroundVehicleController.h"
#include "tests/physics/SimulatedScene.h"

namespace vehicletest {

struct VehicleSpec {
    float mass = 1200.0f;
    // The inverse inertia of a 2 x 4 x 1 box of that mass.
    std::array<float, 3> invInertia = {1.0f / 1700.0f, 1.0f / 500.0f, 1.0f / 2000.0f};
    float half = 0.5f;         // the chassis collider, a cube
    float supportZ = -0.5f;    // the supports' rest points below the chassis origin
    float radius = 0.25f;
    bool powered = true;       // all four
    bool steerable = false;    // the front two
    bool sphereCast = false;
    float maxSpeed = 40.0f;
};

class VehicleSceneTest : public scenetest::SimulatedSceneTest {
protected:
    // The template of such a vehicle (its mesh made now).
    eDynamicModelTemplate* GroundVehicleTemplate(const VehicleSpec& spec = VehicleSpec());
    // An active ground vehicle with its chassis origin at `at`, awake.
    eDynamicModel* GroundVehicle(const mVec3& at, const VehicleSpec& spec = VehicleSpec());
    static eGroundVehicleController* Controller(const eDynamicModel* model);
};

}  // namespace vehicletest
