// The simulated box scenes.
#include "tests/physics/SimulatedScene.h"

#include <vector>

#include "collision/eShape.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "scene/eDynamicModel.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace scenetest {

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
    modeltest::Collider box{"box", 0, -1};
    box.typeId = 553;
    box.radius = half;
    box.mass = mass;
    box.invMass = 1.0f / mass;
    // A solid box: I = m (2h)^2 / 6 about every axis.
    const float inertia = mass * (2.0f * half) * (2.0f * half) / 6.0f;
    box.invInertia = {1.0f / inertia, 1.0f / inertia, 1.0f / inertia};
    box.linearAir = 1.0f;
    box.angularAir = 1.0f;
    box.containedRadius = half;
    MakeMesh({box}, {}, 1, 1);

    fixture::SimulatedConfigData config;
    config.name = "box";
    config.options = options;
    fixture::SimulatedTemplateData tmpl;
    tmpl.base.configs = {fixture::SimulatedConfigRecord(config)};
    tmpl.base.hitMask = 0x1;
    tmpl.base.ignoreMask = 0;
    tmpl.base.contactReportMask = 0x1;
    return Place(Model(MakeTemplate({fixture::SimulatedTemplateRecord(tmpl)})), at, eSimulatedController::Type());
}

eDynamicModel* SimulatedSceneTest::Place(eDynamicModel* model, const mVec3& at, const cType* controller) {
    model->SetAppliedPhysicsSets(statics->surfaces, statics->masks);
    // Colliders that exist already cache the sets' masks themselves.
    for (int i = 0; i < model->GetNumColliderStates(); ++i) {
        eRigidBodyState* body = nullptr;
        if (!model->GetCollisionInfoFromIndex(i, &body)) continue;
        body->CacheCollisionMask();
        body->CacheHardSurface();
    }
    mOCS frame = mOCS::Identity();
    frame.position = at;
    model->SetLocalToWorld(frame);
    model->AddToWorld(&scene);
    model->SetPrimaryRoom(room);
    model->HandleSnap();  // the colliders take their places
    EXPECT_TRUE(model->SetPhysicsController(controller));
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);
    model->ActivatePhysicsController(true);
    EXPECT_TRUE(ControllerOf(model) && ControllerOf(model)->IsActive());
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
