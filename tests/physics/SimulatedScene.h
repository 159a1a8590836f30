// Scenes of simulated boxes for the physics step's tests: unit-scale box models,
// each with a rigid-body controller made from data, on the ground table's surfaces
// and masks (stone, bit 0x1), active in a world and standing in one room.
#pragma once
#include <optional>

#include "physics/eSimulatedController.h"
#include "scene/eWorld.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/physics/ModelFixture.h"
#include "tests/support/RoomBuilder.h"
#include "tools/lib/VehicleWriter.h"

class eRoom;

namespace scenetest {

class SimulatedSceneTest : public modeltest::PhysicsModelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A static floor of stone, 40 units square, at height 0, and the room of the
    // scene (bodies outside every room do not move).
    void Floor();
    // The elapsed time in 600ths of a second (10: one 60 Hz frame).
    void Update(int ticks, int frames = 1);

    // An active box model of the half size and mass at the position, its controller
    // made current and activated (asleep when at rest, as activation has it); the
    // config's options as given.
    eDynamicModel* BoxModel(const mVec3& at, float half = 0.5f, float mass = 1.0f, uint32_t options = 0);
    // The model with the ground's surfaces and masks, at the frame in the scene's
    // world and room, its controller of the type made current and activated.
    eDynamicModel* Place(eDynamicModel* model, const mOCS& at, const cType* controller);
    // An active air vehicle whose chassis, named "chassis", is a cube of the half
    // size and mass, placed at the frame; the config's names are set to it, and it
    // never sleeps (the game side wakes what it flies). Current and awake.
    eDynamicModel* AirVehicleModel(const mOCS& at, fixture::AirVehicleConfigData config, float half = 0.5f,
                                   float mass = 1.0f);
    static eSimulatedController* ControllerOf(const eDynamicModel* model);
    static eRigidBodyState* BodyOf(const eDynamicModel* model);

    std::optional<coltest::StaticModels> statics;
    eWorld scene;
    std::optional<fixture::RoomBuilder> rooms;
    eRoom* room = nullptr;
};

}  // namespace scenetest
