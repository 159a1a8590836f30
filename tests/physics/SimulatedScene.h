// Scenes of simulated boxes for the physics step's tests: unit-scale box models,
// each with a rigid-body controller made from data, on the ground table's surfaces
// and masks (stone, bit 0x1), active in a world and standing in one room.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "physics/eSimulatedController.h"
#include "scene/eWorld.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/physics/ModelFixture.h"
#include "tests/support/RoomBuilder.h"
#include "tools/lib/VehicleWriter.h"

class eRoom;

namespace scenetest {

// A frame at 60 Hz in 600ths of a second.
constexpr int kFrame60 = 10;

// One frame of the world as game code runs it: the update, then its three event
// queues emptied.
void StepWorld(float seconds);
// Empties the world's three event queues, as game code does after each update.
void ClearWorldEvents();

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
    // The same with a ball of the radius.
    eDynamicModel* BallModel(const mVec3& at, float radius = 0.5f, float mass = 1.0f, uint32_t options = 0);
    // A model of the one collider (its shape, size and place set) with the mass and
    // the same inertia about every axis.
    eDynamicModel* ColliderModel(modeltest::Collider collider, float inertia, const mVec3& at, float mass,
                                 uint32_t options);
    // An active model of the one collider and the controller template record, at the
    // position, with the controller of the type made current and activated.
    eDynamicModel* ActiveModel(const modeltest::Collider& collider, fixture::RecordWriter controller, const mVec3& at,
                               const cType* controllerType);
    // A solid box collider of the half sizes and mass on the node, placed at `at` in
    // the model, undamped in air, with a fluid's usual numbers.
    static modeltest::Collider Box(const std::string& name, int32_t node, const mVec3& half, float mass = 1.0f,
                                   const mVec3& at = mVec3(0.0f, 0.0f, 0.0f));
    // An active model of the colliders and joints (on nodes 0 to nodes - 1) at the
    // position, its rigid-body controller's one config naming the root collider, made
    // current and activated; joints to the world are anchored where their bodies stand.
    eDynamicModel* PlaceModel(const mVec3& at, const std::vector<modeltest::Collider>& colliders,
                              std::vector<fixture::RecordWriter> joints, const std::string& root, int nodes = 1,
                              uint32_t options = 0);
    // Bars of unit mass 1 long (half sizes 0.5, 0.1, 0.1) in a row along +X from the
    // anchor, each hinged about world Y to the one before at their common end, the
    // first to the world at the anchor, the hinges' flags as given: one model whose
    // group collider "chain" holds the bars (bar i is collider i + 1).
    eDynamicModel* HingeChain(const mVec3& anchor, int bars, uint32_t flags = 0);
    // A hinge between mesh colliders a and b (-1: the world) at the points in each,
    // its axis along the model's Y; default limits.
    static fixture::RecordWriter Hinge(int32_t a, int32_t b, const mVec3& inA, const mVec3& inB, uint32_t flags);
    // A model of the colliders with no controller of its own: its keyframed controller
    // places its bodies, standing in the room, active.
    eDynamicModel* KeyframedModel(const mVec3& at, const std::vector<modeltest::Collider>& colliders);
    // The model placed as Place(model, at) does, its controller of the type made
    // current and activated.
    eDynamicModel* Place(eDynamicModel* model, const mOCS& at, const cType* controller);
    // An active air vehicle whose chassis, named "chassis", is a cube of the half
    // size and mass, placed at the frame; the config's names are set to it, and it
    // never sleeps (the game side wakes what it flies). Current and awake.
    // The template of such a model (its mesh made now).
    eDynamicModelTemplate* AirVehicleTemplate(fixture::AirVehicleConfigData config, float half = 0.5f,
                                              float mass = 1.0f);
    eDynamicModel* AirVehicleModel(const mOCS& at, fixture::AirVehicleConfigData config, float half = 0.5f,
                                   float mass = 1.0f);
    // Takes the models out of the world and deletes them now (not at tear-down).
    void DeleteModels(const std::vector<eDynamicModel*>& models);
    static eSimulatedController* ControllerOf(const eDynamicModel* model);
    static eRigidBodyState* BodyOf(const eDynamicModel* model);

    // The model in the scene's world and room at the position (or frame), its
    // colliders on the ground table's sets and in their places.
    void Place(eDynamicModel* model, const mVec3& at);
    void Place(eDynamicModel* model, const mOCS& at);
    // The frame at the position, unturned.
    static mOCS Frame(const mVec3& at);

    std::optional<coltest::StaticModels> statics;
    eWorld scene;
    std::optional<fixture::RoomBuilder> rooms;
    eRoom* room = nullptr;
};

}  // namespace scenetest
