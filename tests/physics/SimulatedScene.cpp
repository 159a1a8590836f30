// The simulated box scenes.
#include "tests/physics/SimulatedScene.h"

#include <vector>

#include "collision/eShape.h"
#include "physics/eRigidBodyState.h"
#include "scene/eDynamicModel.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace scenetest {

void SimulatedSceneTest::SetUp() {
    PhysicsModelTest::SetUp();
    statics.emplace(*this);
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
    eDynamicModel* model = Model(MakeTemplate({fixture::SimulatedTemplateRecord(tmpl)}));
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
    model->HandleSnap();  // the colliders take their places
    EXPECT_TRUE(model->SetPhysicsController(eSimulatedController::Type()));
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);
    model->ActivatePhysicsController(true);
    EXPECT_TRUE(ControllerOf(model)->IsActive());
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
