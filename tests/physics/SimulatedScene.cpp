// The simulated box scenes.
#include "tests/physics/SimulatedScene.h"

#include <vector>

#include "collision/eShape.h"
#include "physics/eAirVehicleController.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "scene/eDynamicModel.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace scenetest {
namespace {

// A solid cube collider on node 0, undamped in air: I = m (2h)^2 / 6 about every axis.
modeltest::Collider Cube(const char* name, float half, float mass) {
    modeltest::Collider box{name, 0, -1};
    box.typeId = 553;
    box.radius = half;
    box.mass = mass;
    box.invMass = 1.0f / mass;
    const float inertia = mass * (2.0f * half) * (2.0f * half) / 6.0f;
    box.invInertia = {1.0f / inertia, 1.0f / inertia, 1.0f / inertia};
    box.linearAir = 1.0f;
    box.angularAir = 1.0f;
    box.containedRadius = half;
    return box;
}

}  // namespace

void SimulatedSceneTest::SetUp() {
    PhysicsModelTest::SetUp();
    statics.emplace(*this);
    rooms.emplace(&pool);
    room = rooms->Room(mBox(mVec3(-100.0f, -100.0f, -100.0f), mVec3(100.0f, 100.0f, 100.0f)));
}

void SimulatedSceneTest::Floor() {
    std::vector<fixture::MeshSourceTriangle> tris(2);
    tris[0].a = {-20, -20, 0};
    tris[0].b = {20, -20, 0};
    tris[0].c = {20, 20, 0};
    tris[1].a = {-20, -20, 0};
    tris[1].b = {20, 20, 0};
    tris[1].c = {-20, 20, 0};
    statics->Add(tris);
}

void SimulatedSceneTest::Update(int ticks, int frames) {
    for (int i = 0; i < frames; ++i) ePhysics::Get()->Update(cTimeValue(ticks));
}

void SimulatedSceneTest::TearDown() {
    // Models go first, while their templates and meshes are still there.
    for (cBase*& object : made) {
        if (eDynamicModel* model = dcast<eDynamicModel*>(object)) {
            model->RemoveFromWorld();
            delete model;
            object = nullptr;
        }
    }
    std::erase(made, nullptr);
    PhysicsModelTest::TearDown();
    statics.reset();
    rooms.reset();
}

eDynamicModel* SimulatedSceneTest::BoxModel(const mVec3& at, float half, float mass, uint32_t options) {
    MakeMesh({Cube("box", half, mass)}, {}, 1, 1);

    fixture::SimulatedConfigData config;
    config.name = "box";
    config.options = options;
    fixture::SimulatedTemplateData tmpl;
    tmpl.base.configs = {fixture::SimulatedConfigRecord(config)};
    tmpl.base.hitMask = 0x1;
    tmpl.base.ignoreMask = 0;
    tmpl.base.contactReportMask = 0x1;
    mOCS frame = mOCS::Identity();
    frame.position = at;
    return Place(Model(MakeTemplate({fixture::SimulatedTemplateRecord(tmpl)})), frame, eSimulatedController::Type());
}

eDynamicModel* SimulatedSceneTest::Place(eDynamicModel* model, const mOCS& at, const cType* controller) {
    model->SetAppliedPhysicsSets(statics->surfaces, statics->masks);
    // Colliders that exist already cache the sets' masks themselves.
    for (int i = 0; i < model->GetNumColliderStates(); ++i) {
        eRigidBodyState* body = nullptr;
        if (!model->GetCollisionInfoFromIndex(i, &body)) continue;
        body->CacheCollisionMask();
        body->CacheHardSurface();
    }
    model->SetLocalToWorld(at);
    model->AddToWorld(&scene);
    model->SetPrimaryRoom(room);
    model->HandleSnap();  // the colliders take their places
    EXPECT_TRUE(model->SetPhysicsController(controller));
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);
    model->ActivatePhysicsController(true);
    EXPECT_TRUE(ControllerOf(model) && ControllerOf(model)->IsActive());
    return model;
}

eDynamicModel* SimulatedSceneTest::AirVehicleModel(const mOCS& at, fixture::AirVehicleConfigData config, float half,
                                                   float mass) {
    MakeMesh({Cube("chassis", half, mass)}, {}, 1, 1);
    config.simulated.name = "chassis";
    config.simulated.options |= eSimulatedControllerConfig::kNeverSleep;
    config.chassisName = "chassis";
    fixture::VehicleTemplateData t;
    t.simulated.base.configs = {fixture::AirVehicleConfigRecord(config)};
    t.simulated.base.hitMask = 0x1;
    t.simulated.base.ignoreMask = 0;
    t.simulated.base.contactReportMask = 0x1;
    eDynamicModel* model = Place(Model(MakeTemplate({fixture::AirVehicleTemplateRecord(t)})), at,
                                 eAirVehicleController::Type());
    // Awake: the game side wakes what it flies.
    if (eSimulatedController* controller = ControllerOf(model)) controller->SetSleepState(false, true);
    return model;
}

eSimulatedController* SimulatedSceneTest::ControllerOf(const eDynamicModel* model) {
    return dcast<eSimulatedController*>(model->GetCurrentPhysicsController());
}

eRigidBodyState* SimulatedSceneTest::BodyOf(const eDynamicModel* model) {
    eSimulatedController* c = ControllerOf(model);
    eSimulatedState* state = c ? c->GetState(0) : nullptr;
    return state ? state->body : nullptr;
}

}  // namespace scenetest
