// Scenes of simulated boxes for the physics step's tests: unit-scale box models,
// each with a rigid-body controller made from data, on the ground table's surfaces
// and masks (stone, bit 0x1), active in a world.
#pragma once
#include <optional>

#include "physics/eSimulatedController.h"
#include "scene/eWorld.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/physics/ModelFixture.h"

namespace scenetest {

class SimulatedSceneTest : public modeltest::PhysicsModelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // An active box model of the half size and mass at the position, its controller
    // made current and activated (asleep when at rest, as activation has it); the
    // config's options as given.
    eDynamicModel* BoxModel(const mVec3& at, float half = 0.5f, float mass = 1.0f, uint32_t options = 0);
    static eSimulatedController* ControllerOf(const eDynamicModel* model);
    static eRigidBodyState* BodyOf(const eDynamicModel* model);

    std::optional<coltest::StaticModels> statics;
    eWorld scene;
};

}  // namespace scenetest
