// The simulated box scenes.
#include "tests/physics/SimulatedScene.h"

#include <algorithm>
#include <vector>

#include "collision/eShape.h"
#include "physics/eAirVehicleController.h"
#include "physics/eHingeJoint.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eDynamicModel.h"
#include "tests/collision/CollisionData.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace scenetest {
namespace {

// The collider of the mass with the same inertia about every axis, undamped in air.
modeltest::Collider Solid(modeltest::Collider collider, float inertia, float mass) {
    // Mass and inertia must both be above 0, since they are inverted: mass 2 and inertia 0.5 store
    // an inverse mass of 0.5 and inverse inertias of 2.
    collider.mass = mass;
    collider.invMass = 1.0f / mass;
    collider.invInertia = {1.0f / inertia, 1.0f / inertia, 1.0f / inertia};
    collider.linearAir = 1.0f;
    collider.angularAir = 1.0f;
    // For a ball the contained sphere is the ball itself, and for a cube, whose radius field holds
    // the half size, it is the sphere that touches the faces.
    collider.containedRadius = collider.radius;
    return collider;
}

// A solid cube collider on node 0: I = m (2h)^2 / 6 about every axis.
modeltest::Collider Cube(const char* name, float half, float mass) {
    modeltest::Collider box{name, 0, -1};
    box.typeId = 553;
    box.radius = half;
    // A half size of 0.5 and a mass of 1 give I = 1 * 1 * 1 / 6, so Solid() stores inverse
    // inertias of 6.
    return Solid(box, mass * (2.0f * half) * (2.0f * half) / 6.0f, mass);
}

}  // namespace

void StepWorld(float seconds) {
    ePhysics::Get()->Update(cTimeValue::FromSeconds(seconds));
    // Dropping the events after the step keeps them from piling up over a long run. A test that
    // wants to look at them should step with Update(), which leaves them in place.
    ClearWorldEvents();
}

void ClearWorldEvents() {
    ePhysics& physics = *ePhysics::Get();
    physics.ClearContactEvents();
    physics.ClearSleepEvents();
    physics.ClearObliterateEvents();
}

void SimulatedSceneTest::SetUp() {
    // The base starts the physics world, and the statics and rooms are built on top of it.
    PhysicsModelTest::SetUp();
    statics.emplace(*this);
    rooms.emplace(&pool);
    // The room reaches 100 units each way from the origin, well beyond the 40 unit floor, so
    // models that slide off the edge are still inside it for a while.
    room = rooms->Room(mBox(mVec3(-100.0f, -100.0f, -100.0f), mVec3(100.0f, 100.0f, 100.0f)));
}

void SimulatedSceneTest::Floor() {
    // Two triangles share the diagonal from (-20, -20) to (20, 20). Both wind counterclockwise
    // seen from above, which points their normals along +Z.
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
    // Each frame is a separate world update of `ticks`, so 60 frames of 5 ticks are not the same
    // as one update of 300.
    for (int i = 0; i < frames; ++i) ePhysics::Get()->Update(cTimeValue(ticks));
}

void SimulatedSceneTest::TearDown() {
    // Models go first, while their templates and meshes are still there.
    for (cBase*& object : made) {
        // Only models are taken out here; other objects stay in the list for the base teardown to
        // delete. Each slot is set to null and not erased at once, because erasing inside the loop
        // would invalidate its iterator.
        if (eDynamicModel* model = dcast<eDynamicModel*>(object)) {
            model->RemoveFromWorld();
            delete model;
            object = nullptr;
        }
    }
    std::erase(made, nullptr);
    PhysicsModelTest::TearDown();
    // Statics and rooms are released last, after the base has deleted the remaining objects and
    // stopped physics.
    statics.reset();
    rooms.reset();
}

eDynamicModel* SimulatedSceneTest::BoxModel(const mVec3& at, float half, float mass, uint32_t options) {
    // The root name must equal the collider's name, as the controller config is matched to its
    // collider by it.
    return PlaceModel(at, {Cube("box", half, mass)}, {}, "box", 1, options);
}

eDynamicModel* SimulatedSceneTest::BallModel(const mVec3& at, float radius, float mass, uint32_t options) {
    modeltest::Collider ball{"ball", 0, -1};
    ball.typeId = 552;
    ball.radius = radius;
    // A solid ball: I = 2 m r^2 / 5 about every axis.
    return ColliderModel(ball, 0.4f * mass * radius * radius, at, mass, options);
}

eDynamicModel* SimulatedSceneTest::ColliderModel(modeltest::Collider collider, float inertia, const mVec3& at,
                                                 float mass, uint32_t options) {
    // The name is copied out first because the collider is moved from within the call below, where
    // the order in which arguments are evaluated is not fixed.
    const std::string name = collider.name;
    return PlaceModel(at, {Solid(std::move(collider), inertia, mass)}, {}, name, 1, options);
}

eDynamicModel* SimulatedSceneTest::ActiveModel(const modeltest::Collider& collider, fixture::RecordWriter controller,
                                               const mVec3& at, const cType* controllerType) {
    // One mesh state and one node are enough for a single collider, which therefore has to sit on
    // node 0.
    MakeMesh({collider}, {}, 1, 1);
    return Place(Model(MakeTemplate({std::move(controller)})), Frame(at), controllerType);
}

modeltest::Collider SimulatedSceneTest::Box(const std::string& name, int32_t node, const mVec3& half, float mass,
                                            const mVec3& at) {
    modeltest::Collider box{name, node, -1};
    box.typeId = 553;
    box.at = {at.x, at.y, at.z};
    box.half = {half.x, half.y, half.z};
    // The containing sphere must reach the corners, so its radius is the half diagonal: half sizes
    // 0.5, 0.1, 0.1 give about 0.52. The contained sphere is bounded by the thinnest side, here
    // 0.1.
    box.radius = half.Length();
    box.containedRadius = std::min({half.x, half.y, half.z});
    box.mass = mass;
    box.invMass = 1.0f / mass;
    // A solid box: I = m (b^2 + c^2) / 3 about each axis, b and c the other half sizes.
    box.invInertia = {3.0f / (mass * (half.y * half.y + half.z * half.z)),
                      3.0f / (mass * (half.x * half.x + half.z * half.z)),
                      3.0f / (mass * (half.x * half.x + half.y * half.y))};
    box.linearAir = 1.0f;
    box.angularAir = 1.0f;
    // The shape's own volume, and a fluid's usual numbers: damping 0.98, drag 0.25,
    // buoyancy 1.3.
    box.volume = 8.0f * half.x * half.y * half.z;
    box.linearFluid = 0.98f;
    box.drag = 0.25f;
    box.buoyancy = 1.3f;
    return box;
}

eDynamicModel* SimulatedSceneTest::PlaceModel(const mVec3& at, const std::vector<modeltest::Collider>& colliders,
                                              std::vector<fixture::RecordWriter> joints, const std::string& root,
                                              int nodes, uint32_t options) {
    MakeMesh(colliders, std::move(joints), 1, nodes);

    fixture::SimulatedConfigData config;
    // The config takes the root collider's name: the single body's for a box or ball, the
    // constrained group's for a chain.
    config.name = root;
    config.options = options;
    fixture::SimulatedTemplateData tmpl;
    tmpl.base.configs = {fixture::SimulatedConfigRecord(config)};
    tmpl.base.hitMask = 0x1;
    tmpl.base.ignoreMask = 0;
    tmpl.base.contactReportMask = 0x1;
    eDynamicModel* model =
        Place(Model(MakeTemplate({fixture::SimulatedTemplateRecord(tmpl)})), Frame(at), eSimulatedController::Type());
    // The reset anchored joints to the world where the model stood then.
    if (eSimulatedController* c = ControllerOf(model)) c->SnapConstraints();
    return model;
}

mOCS SimulatedSceneTest::Frame(const mVec3& at) {
    mOCS frame = mOCS::Identity();
    frame.position = at;
    return frame;
}

void SimulatedSceneTest::Place(eDynamicModel* model, const mVec3& at) { Place(model, Frame(at)); }

void SimulatedSceneTest::Place(eDynamicModel* model, const mOCS& at) {
    // The sets go on before the model enters the world, so that its colliders never meet the
    // statics with other masks or surfaces.
    model->SetAppliedPhysicsSets(statics->surfaces, statics->masks);
    // Colliders that exist already cache the sets' masks themselves.
    for (int i = 0; i < model->GetNumColliderStates(); ++i) {
        eRigidBodyState* body = nullptr;
        if (!model->GetCollisionInfoFromIndex(i, &body)) continue;
        body->CacheCollisionMask();
        body->CacheHardSurface();
    }
    // The frame is set before the model joins the scene, so it enters at its final place and not
    // where the reset left it.
    model->SetLocalToWorld(at);
    model->AddToWorld(&scene);
    model->SetPrimaryRoom(room);
    model->HandleSnap();  // the colliders take their places
}

eDynamicModel* SimulatedSceneTest::Place(eDynamicModel* model, const mOCS& at, const cType* controller) {
    Place(model, at);
    EXPECT_TRUE(model->SetPhysicsController(controller));
    // The geom is made active before its controller is activated, and the check below relies on
    // both having taken effect.
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);
    model->ActivatePhysicsController(true);
    // ControllerOf() casts to eSimulatedController, so this overload suits only controller types
    // derived from it. Keyframed models go through the plain Place() instead.
    EXPECT_TRUE(ControllerOf(model) && ControllerOf(model)->IsActive());
    return model;
}

eDynamicModel* SimulatedSceneTest::KeyframedModel(const mVec3& at, const std::vector<modeltest::Collider>& colliders) {
    // There are as many nodes as colliders, so a collider's node index must stay below the number
    // of colliders.
    MakeMesh(colliders, {}, 1, static_cast<int>(colliders.size()));
    // With no controller records the template has just its keyframed default, which is why no
    // controller is chosen or activated here.
    eDynamicModel* model = Model(MakeTemplate());
    Place(model, at);
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);
    return model;
}

eDynamicModelTemplate* SimulatedSceneTest::AirVehicleTemplate(fixture::AirVehicleConfigData config, float half,
                                                           float mass) {
    MakeMesh({Cube("chassis", half, mass)}, {}, 1, 1);
    config.simulated.name = "chassis";
    // The flag is added to the caller's options, so their other bits survive.
    config.simulated.options |= eSimulatedControllerConfig::kNeverSleep;
    // The chassis name, the simulated config's name and the cube's name above must be the same for
    // the controller to find its body.
    config.chassisName = "chassis";
    fixture::VehicleTemplateData t;
    t.simulated.base.configs = {fixture::AirVehicleConfigRecord(config)};
    t.simulated.base.hitMask = 0x1;
    t.simulated.base.ignoreMask = 0;
    t.simulated.base.contactReportMask = 0x1;
    return MakeTemplate({fixture::AirVehicleTemplateRecord(t)});
}

eDynamicModel* SimulatedSceneTest::AirVehicleModel(const mOCS& at, fixture::AirVehicleConfigData config, float half,
                                                   float mass) {
    eDynamicModel* model = Place(Model(AirVehicleTemplate(config, half, mass)), at, eAirVehicleController::Type());
    // Awake: the game side wakes what it flies.
    if (eSimulatedController* controller = ControllerOf(model)) controller->SetSleepState(false, true);
    return model;
}

fixture::RecordWriter SimulatedSceneTest::Hinge(int32_t a, int32_t b, const mVec3& inA, const mVec3& inB,
                                                uint32_t flags) {
    fixture::JointData j;
    j.name = "hinge";
    j.nodeA = a;
    j.nodeB = b;
    // The hinge turns about the frame's X: the model's Y. Rows X, Y, Z.
    j.frameA = {inA.x, inA.y, inA.z, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    // Both frames have the same axes, so the hinge starts at angle zero when the two bodies are
    // aligned. The first three numbers are the anchor in each body's own space.
    j.frameB = {inB.x, inB.y, inB.z, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    j.flags = flags;
    return [j](fixture::DataFileWriter& w) {
        fixture::WriteHingeJointBlock(w.Object(eHingeJoint::Type()->GetTypeId()), j, fixture::JointLimitsData());
    };
}

eDynamicModel* SimulatedSceneTest::HingeChain(const mVec3& anchor, int bars, uint32_t flags) {
    const mVec3 half(0.5f, 0.1f, 0.1f);
    // The group is mesh index 0 on node 0, so bar i gets mesh index and node i + 1. Its box fields
    // play no part in how its record is shaped, since the type is changed to constrained.
    modeltest::Collider group = Box("chain", 0, half);
    group.typeId = coltest::kConstrainedId;
    std::vector<modeltest::Collider> colliders = {group};
    std::vector<fixture::RecordWriter> joints;
    for (int i = 0; i < bars; ++i) {
        // Bars are 1 unit long and centred at 0.5 + i, so bar i spans i to i + 1 and its far end
        // meets the next bar's near end.
        colliders.push_back(Box("bar", i + 1, half, 1.0f, mVec3(0.5f + i, 0.0f, 0.0f)));
        // The member goes to the copy inside the vector, not to `group`. It is reached through
        // front() each time because the push above may have moved the elements.
        colliders.front().members.push_back(i + 1);
        // The bar before is body A: the joint pass carries the later bar to it.
        if (i == 0)
            joints.push_back(Hinge(1, -1, mVec3(-0.5f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f), flags));
        else
            joints.push_back(Hinge(i, i + 1, mVec3(0.5f, 0.0f, 0.0f), mVec3(-0.5f, 0.0f, 0.0f), flags));
    }
    // Three bars give colliders 0 to 3 and the hinges (1, world), (1, 2) and (2, 3). The near end
    // of the first bar lies at the model's origin, so the chain hangs from `anchor`.
    return PlaceModel(anchor, colliders, std::move(joints), "chain", bars + 1);
}

void SimulatedSceneTest::DeleteModels(const std::vector<eDynamicModel*>& models) {
    for (eDynamicModel* m : models) {
        m->RemoveFromWorld();
        // The model leaves `made` before it is deleted, or TearDown() would delete it again. The
        // caller's own pointers are dangling afterwards.
        std::erase(made, static_cast<cBase*>(m));
        delete m;
    }
}

eSimulatedController* SimulatedSceneTest::ControllerOf(const eDynamicModel* model) {
    return dcast<eSimulatedController*>(model->GetCurrentPhysicsController());
}

eRigidBodyState* SimulatedSceneTest::BodyOf(const eDynamicModel* model) {
    eSimulatedController* c = ControllerOf(model);
    // A model without a simulated controller, or a controller without a first state, gives null,
    // so callers can test the result alone.
    eSimulatedState* state = c ? c->GetState(0) : nullptr;
    return state ? state->body : nullptr;
}

}  // namespace scenetest
