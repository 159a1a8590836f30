// Dynamic models as physical objects: colliders and joints per mesh state, broken
// pieces inheriting motion, controller choice and siblings, the keyframed
// controller's velocities and sleep, and the collider queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "collision/eCollisionIterator.h"
#include "collision/eCollisionMask.h"
#include "collision/eRayCast.h"
#include "collision/eShape.h"
#include "collision/eSkin.h"
#include "physics/eBroadphase.h"
#include "physics/eCollisionPair.h"
#include "physics/eJoint.h"
#include "physics/eKeyframedController.h"
#include "physics/ePhysics.h"
#include "physics/ePhysicsController.h"
#include "physics/ePhysicsControllerTemplate.h"
#include "physics/eRigidBodyState.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "tests/collision/CollisionData.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/physics/ModelFixture.h"
#include "tests/physics/PhysicsStep.h"

namespace physmodel {

// The two controller ids and the two template ids are each registered once by cDEFINE_TYPE below.
// The template ids are also what ControllerTemplate writes into test data, so the value in the
// data and the value in the registration have to stay the same for a record to come back as the
// right class.
constexpr uint32_t kControllerId = 0xF0290A02u;
constexpr uint32_t kDerivedControllerId = 0xF0290A03u;
constexpr uint32_t kTemplateId = 0xF0290A04u;
constexpr uint32_t kDerivedTemplateId = 0xF0290A05u;

// A controller that drives the colliders it is told to, and counts what the model
// asks of it.
class tController : public ePhysicsController {
    cDECLARE_TYPE(tController)
    explicit tController(cBase* owner) : ePhysicsController(owner) {}
    void AssignCopy(const cBase*) override {}
    // Counts resets because the factory is checked through them: a controller that has just been
    // made stands at 1, and a further reset with the same template takes the same object to 2
    // instead of making a new one.
    void Reset(cMemPool*, bool) override { ++resets; }
    void Initialize() override { ++initialized; }
    void Uninitialize() override { ++uninitialized; }
    // The activated flag is kept by the controller itself, not by its caller. A version that
    // returned true without setting it would leave IsActivated false after a mesh state change,
    // which the transition test reads.
    bool Activate() override {
        SetActivated(true);
        return true;
    }
    void Deactivate() override { SetActivated(false); }
    // Only calls that wake are counted: sleep true adds 0 and sleep false adds 1, so `woken`
    // cannot be used to see whether the controller was put to sleep.
    void SetSleepState(bool sleep, bool) override { woken += sleep ? 0 : 1; }
    void SnapConstraints() override { ++snaps; }
    void PostUpdate(mOCS*) const override {}
    // Walks `bodies` with a cursor that is a position in that list, not a collider index. The
    // caller starts at -1. With bodies {1, 4} the calls give collider 1 (cursor 0), collider 4
    // (cursor 1), then null with the cursor back at -1, so the same cursor can start another walk.
    const eRigidBodyState* GetNextRigidBodyNode(int* cursor) const override {
        const int next = *cursor + 1;
        if (next >= static_cast<int>(bodies.size())) {
            *cursor = -1;
            return nullptr;
        }
        *cursor = next;
        // The state's address is worked out from the model's array on every call. Keeping indices
        // in `bodies` means that no pointer into that array is held here between calls.
        return GetModel()->GetColliderStates() + bodies[next];
    }
    int ChangeShape(int, const mVec3&, bool) override { return 0; }
    int GetCurrentShape() const override { return 0; }
    // The count is that of colliders taken so far, not of the model's colliders. It matters to the
    // sibling search, where a controller with a single sub-object answers for every collider.
    int GetNumSubObjects() const override { return static_cast<int>(bodies.size()); }
    // Returns the box that a test has put in `aabb`, whatever frame is passed, so a caller that
    // gets exactly this box back must have asked the controller and not measured the colliders
    // itself.
    void GetColliderAABB(mBox* box, const mOCS&) const override { *box = aabb; }
    float GetColliderSnapHeight() const override { return snapHeight; }
    void GetVelocity(int, const mVec3&, mVec3* out) const override { out->Zero(); }
    void GetVelocity(int, mVec3* l, mVec3* a) const override {
        l->Zero();
        a->Zero();
    }
    // A zero inverse mass and inverse inertia stand for a body that no impulse can move, so the
    // controller needs no mass data of its own.
    void GetInvMass(int, float* m, mVec3* i, const mVec3&) const override {
        *m = 0.0f;
        i->Zero();
    }
    void GetLocalToWorld(int, mOCS* out) const override { *out = mOCS::Identity(); }
    void GetPosition(int, mVec3* out) const override { out->Zero(); }
    void SetPosition(int, const mVec3&) override {}
    void ApplyImpulse(int, const mVec3&, const mVec3&) override {}
    void ApplyPositionedImpulse(int, const mVec3&, const mVec3&) override {}
    void ApplyPrecomputedImpulse(int, const mVec3&, const mVec3&) override {}
    void ApplyPositionedForce(int, const mVec3&, const mVec3&) override {}
    void ApplyForce(int, const mVec3&, const mVec3&) override {}

    // Takes collider i from the model: physics integrates it from then on.
    void Take(int i) {
        // The controller needs its model before this is called, and i must be a slot in use, since
        // neither is checked. Pointer arithmetic gives the slot directly.
        eRigidBodyState* body = GetModel()->GetColliderStates() + i;
        GetModel()->SetShapeController(body, this);
        // Handing over the controller is not enough: the simulated flag is what makes an ordinary
        // collider update leave the body where it is. Giving the body back with
        // SetShapeController(body, nullptr) clears the flag again.
        body->SetSimulated(true);
        // The order of the Take calls is the order in which the bodies are enumerated, and it
        // settles ties in the sibling search. Nothing here looks for duplicates, so a collider
        // taken twice would be listed and counted twice.
        bodies.push_back(i);
    }

    // Indices of the taken colliders in the model's collider states, in the order they were taken.
    std::vector<int> bodies;
    int resets = 0, initialized = 0, uninitialized = 0, woken = 0, snaps = 0;
    mBox aabb;
    float snapHeight = 0.0f;
};

// Adds nothing but a type of its own. It exists to tell an exact type match from a match by
// inheritance, because an object of this class is also a tController by C++ rules.
class tDerivedController : public tController {
    cDECLARE_TYPE(tDerivedController)
    explicit tDerivedController(cBase* owner) : tController(owner) {}
};

// The data side of a controller: the factory compares template pointers to decide whether to keep
// a controller, and uses GetInstanceType to learn which class to make when it cannot.
class tControllerTemplate : public ePhysicsControllerTemplate {
    cDECLARE_TYPE(tControllerTemplate)
    explicit tControllerTemplate(cBase* owner) : ePhysicsControllerTemplate(owner) {}
    void AssignCopy(const cBase*) override {}
    const cType* GetInstanceType() const override { return tController::Type(); }
};

// Derives from the common template base and not from tControllerTemplate, so the two templates are
// siblings even though the controllers they make are parent and child.
class tDerivedControllerTemplate : public ePhysicsControllerTemplate {
    cDECLARE_TYPE(tDerivedControllerTemplate)
    explicit tDerivedControllerTemplate(cBase* owner) : ePhysicsControllerTemplate(owner) {}
    void AssignCopy(const cBase*) override {}
    const cType* GetInstanceType() const override { return tDerivedController::Type(); }
};

}  // namespace physmodel

using namespace physmodel;

// The second argument names the parent type and has to follow the C++ base class. For
// tDerivedController that is tController, which gives the lookup by type a real derived type to
// refuse.
cDEFINE_TYPE(tController, ePhysicsController, kControllerId, "Test Controller", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(tDerivedController, tController, kDerivedControllerId, "Test Derived Controller", nullptr, nullptr, 16,
             0);
cDEFINE_TYPE(tControllerTemplate, ePhysicsControllerTemplate, kTemplateId, "Test Controller Template", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(tDerivedControllerTemplate, ePhysicsControllerTemplate, kDerivedTemplateId,
             "Test Derived Controller Template", nullptr, nullptr, 4, 0);

namespace {

using fixture::DataFileWriter;
using fixture::DynamicMeshData;
using modeltest::kMeshType;
using modeltest::Skeleton;

// Returns a writer that runs later, when the model template's data is put together. The type id is
// therefore captured by value: a reference to the parameter would dangle once this function has
// returned.
fixture::RecordWriter ControllerTemplate(uint32_t typeId) {
    return [typeId](DataFileWriter& w) {
        fixture::PhysicsTemplateData t;
        fixture::WritePhysicsTemplateBlock(w.Object(typeId), t);
    };
}

using modeltest::Collider;
using modeltest::Joint;
using modeltest::kJointId;
using modeltest::tJoint;
using modeltest::PhysicsModelTest;
using modeltest::Write;

using Names = std::vector<std::string>;

// --- Mesh states ------------------------------------------------------------------------------------

TEST_F(PhysicsModelTest, CollidersOfStatesMinusOneAndOne) {
    // Each entry reads name, node, mesh state, then optionally parent, position and rotation.
    // State -1 means present in every state. The two kinds are interleaved here on purpose of
    // order: the expected lists show the colliders of every state moving to the front, ahead of
    // those of one state.
    MakeMesh({{"a", 0, -1}, {"x", 1, 1}, {"b", 2, -1}, {"y", 3, 1}});
    eDynamicModel* model = Model(MakeTemplate());
    // Capacity covers the fullest state, not the current one: a and b are always there and state 1
    // adds x and y, so 2 + 2 = 4 although only two slots are in use at first.
    EXPECT_EQ(model->GetColliderCapacity(), 4);
    EXPECT_EQ(ColliderNames(model), (Names{"a", "b"}));

    model->SetMeshState(1);
    EXPECT_EQ(model->GetMeshState(), 1);
    EXPECT_EQ(ColliderNames(model), (Names{"a", "b", "x", "y"}));
    // Each body knows its model, its slot and the default controller.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Body(model, i)->GetGeom(), model);
        EXPECT_EQ(Body(model, i)->GetSubObjectIndex(), i);
        EXPECT_EQ(Body(model, i)->GetController(), model->GetDefaultPhysicsController());
    }

    // Out of range: below 0, the mesh's three states, and 8.
    for (int s : {-1, 3, 8}) {
        // A refused state must change nothing at all. That is why both the state number and the
        // count of colliders are checked after each attempt.
        model->SetMeshState(s);
        EXPECT_EQ(model->GetMeshState(), 1) << s;
        EXPECT_EQ(model->GetNumColliderStates(), 4) << s;
    }
    // State 2 has no colliders of its own, so x and y go and only the colliders of every state
    // remain. The same holds for state 0 below.
    model->SetMeshState(2);
    EXPECT_EQ(ColliderNames(model), (Names{"a", "b"}));
    model->SetMeshState(0);
    EXPECT_EQ(ColliderNames(model), (Names{"a", "b"}));
}

TEST_F(PhysicsModelTest, StatesAreReachedOneAtATimeAndLowerOnesThroughZero) {
    // p spins in state 0; q breaks from p in state 1, r from q in state 2, and s,
    // back in state 0, breaks from r.
    Collider p{"p", 0, 0};
    // The fourth value is the parent's index in the mesh's list: 0 is p for q, 1 is q for r, and 2
    // is r for s. It is not a slot among the model's current states, which change with the mesh
    // state.
    Collider q{"q", 0, 1, 0, {1.0f, 0.0f, 0.0f}};
    Collider r{"r", 0, 2, 1, {1.0f, 1.0f, 0.0f}};
    Collider s{"s", 0, 0, 2, {0.0f, 1.0f, 0.0f}};
    MakeMesh({p, q, r, s});
    eDynamicModel* model = Model(MakeTemplate());
    Body(model, 0)->SetAngularVelocity(mVec3(0.0f, 0.0f, 1.0f));

    // q passes p's spin on to r only when state 1 came between: q starts with
    // w x (1, 0, 0) = (0, 1, 0), r with that plus w x (0, 1, 0) = (-1, 0, 0).
    EXPECT_EQ(ColliderNames(model), (Names{"p", "s"}));
    // A single call asks for state 2, but the model goes through state 1 on the way. Going there
    // directly would leave r without a parent to inherit from, since q exists in state 1 alone.
    model->SetMeshState(2);
    EXPECT_EQ(ColliderNames(model), (Names{"r"}));
    EXPECT_EQ(Body(model, 0)->GetAngularVelocity(), mVec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Body(model, 0)->GetLinearVelocity(), mVec3(-1.0f, 1.0f, 0.0f));

    // Straight down to 0: s finds r among the colliders of state 2, one along -X
    // from it: (0, 0, 5) + w x (-1, 0, 0).
    Body(model, 0)->SetLinearVelocity(mVec3(0.0f, 0.0f, 5.0f));
    model->SetMeshState(0);
    EXPECT_EQ(ColliderNames(model), (Names{"p", "s"}));
    EXPECT_EQ(Body(model, 1)->GetLinearVelocity(), mVec3(0.0f, -1.0f, 5.0f));
    // p breaks from nothing, so it starts at rest. The spin it had when state 0 was left is not
    // remembered.
    EXPECT_EQ(Body(model, 0)->GetLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(PhysicsModelTest, ABrokenPieceStartsWithTheMotionOfItsPointOnTheParent) {
    MakeMesh({{"whole", 0, 0}, {"piece", 0, 1, 0, {1.0f, 0.0f, 0.0f}}, {"other", 0, 1, -1, {0.0f, 0.0f, 2.0f}}});
    eDynamicModel* model = Model(MakeTemplate());
    Body(model, 0)->SetAngularVelocity(mVec3(0.0f, 0.0f, 1.0f));
    model->SetMeshState(1);
    // Stops the test if the order differs, because the checks below address the bodies by slot:
    // slot 0, which held the whole before, now holds the piece.
    ASSERT_EQ(ColliderNames(model), (Names{"piece", "other"}));
    // The piece sits one along X from the parent's origin and the parent spins at 1 about Z, so
    // its point moves with (0, 0, 1) x (1, 0, 0) = (0, 1, 0). The spin itself is passed on
    // unchanged.
    EXPECT_EQ(Body(model, 0)->GetLinearVelocity(), mVec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Body(model, 0)->GetAngularVelocity(), mVec3(0.0f, 0.0f, 1.0f));
    // A piece that breaks from nothing starts at rest.
    EXPECT_EQ(Body(model, 1)->GetLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Body(model, 1)->GetAngularVelocity(), mVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(PhysicsModelTest, AStoredMeshStateIsReachedByTheReset) {
    Collider r{"r", 0, 2};
    MakeMesh({{"a", 0, -1}, {"p", 0, 0}, {"q", 0, 1}, r});
    eDynamicModelTemplate* t = MakeTemplate();
    eDynamicModel* model = NewModel(nullptr);
    // The template is attached before the read, because the stored mesh state only means something
    // for a model that has a mesh and colliders to apply it to.
    model->SetTemplate(t);
    DataFileWriter w;
    fixture::DynamicModelData d;
    d.meshState = 2;
    fixture::WriteDynamicModel(w, d);
    Open(w.Finish());
    ASSERT_TRUE(model->Read(file, &pool));
    EXPECT_EQ(model->GetMeshState(), 2);
    // p and q belong to states 0 and 1 and are gone once state 2 is reached. Only a, which is in
    // every state, and r are left.
    EXPECT_EQ(ColliderNames(model), (Names{"a", "r"}));
}

TEST_F(PhysicsModelTest, CollidersFollowTheirNodesAndKeepTheirFlags) {
    // The nine numbers are the rows X, Y and Z of the basis. X becomes (0, 1, 0) and Y becomes
    // (-1, 0, 0), a quarter turn about Z, so a swapped row or column shows in the check of
    // basis.X.
    Collider spun{"spun", 1, -1, -1, {2.0f, 0.0f, 0.0f}, {0, 1, 0, -1, 0, 0, 0, 0, 1}};
    Collider link{"link", 0, -1};
    link.typeId = coltest::kConstrainedId;
    DynamicMeshData m = Skeleton(2);
    m.nodes[1].frame = fixture::IdentityFrame(0.0f, 0.0f, 3.0f);
    m.shapes = {Write(spun), Write(link)};
    // There is one threshold for each mesh state, so the two values go with the two states made
    // below. The model is in state 0, where the 5 applies.
    m.thresholds = {5.0f, 0.0f};
    m.states.resize(2);
    // The number given here and the one in `d.mesh` must agree, since the template finds its mesh
    // through that reference.
    Mesh(m, 50);
    fixture::DynamicModelTemplateData d;
    d.meshType = kMeshType;
    d.mesh = {kMeshType, 50};
    // The keyframed controller is the default one, and it is the default controller that places
    // the bodies which no other controller has taken.
    d.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
    bool ok = false;
    eDynamicModel* model = Model(
        ReadBlock<eDynamicModelTemplate>([&](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok));

    mOCS frame;
    model->GetColliderToWorld(0, &frame);
    // Node 1 stands three up; the collider sits two along X in it, a quarter turn.
    EXPECT_EQ(frame.position, mVec3(2.0f, 0.0f, 3.0f));
    EXPECT_EQ(frame.basis.X, mVec3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(Body(model, 0)->DoesCollide());
    EXPECT_FALSE(Body(model, 1)->DoesCollide()) << "a constrained shape links, never collides";
    EXPECT_TRUE(Body(model, 0)->HasObliterateThreshold()) << "state 0 breaks above 5";
    // Becoming part of a model places a body without any motion between two poses, so it starts
    // asleep with no need to stay still for a number of updates first.
    EXPECT_TRUE(Body(model, 0)->IsSleeping()) << "placed by a teleport";
}

// --- Joints ---------------------------------------------------------------------------------------------

TEST_F(PhysicsModelTest, JointStatesPerMeshStateWithTheirBodiesAndWorldAnchor) {
    // Collider 0 (every state) is turned a quarter about Z and stands at (3, 0, 0).
    Collider turned{"turned", 0, -1, -1, {3.0f, 0.0f, 0.0f}, {0, 1, 0, -1, 0, 0, 0, 0, 1}};
    // The first two values of a joint are indices of colliders in the mesh, and -1 is the world. A
    // joint exists only while its colliders do: the first needs just collider 0, which is in every
    // state, while the other two need "late", which appears in state 1.
    MakeMesh({turned, {"late", 0, 1}},
             {Joint(0, -1, fixture::IdentityFrame(1.0f, 0.0f, 0.0f)), Joint(1, 0), Joint(1, -1)});
    eDynamicModel* model = Model(MakeTemplate());
    EXPECT_EQ(model->GetJointCapacity(), 3);
    ASSERT_EQ(model->GetNumJointStates(), 1);
    const eJointState* world = model->GetJointState(0);
    ASSERT_NE(world, nullptr);
    // The body numbers are slots among the model's collider states. Here they happen to equal the
    // mesh indices, because the collider of every state is also first in the mesh.
    EXPECT_EQ(world->GetBodyA(), 0);
    EXPECT_EQ(world->GetBodyB(), -1);
    // One along the turned collider's X row: (3, 0, 0) + (0, 1, 0).
    EXPECT_EQ(world->GetFrameBInWorld().position, mVec3(3.0f, 1.0f, 0.0f));
    EXPECT_EQ(world->GetFrameBInWorld().basis.X, mVec3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(world->IsEnabled());
    EXPECT_EQ(world->GetRowImpulses().GetSize(), 3);
    EXPECT_EQ(world->GetValues().GetSize(), 2);

    model->SetMeshState(1);
    ASSERT_EQ(model->GetNumJointStates(), 3);
    // The pointer itself is compared. A joint that lasts over the change must not be rebuilt,
    // since a new state would lose what the old one had gathered.
    EXPECT_EQ(model->GetJointState(0), world) << "a joint of every state is kept";
    EXPECT_EQ(model->GetJointState(1)->GetBodyA(), 1);
    EXPECT_EQ(model->GetJointState(1)->GetBodyB(), 0);
    EXPECT_EQ(model->GetJointState(2)->GetBodyB(), -1);

    model->SetMeshState(0);
    EXPECT_EQ(model->GetNumJointStates(), 1);
    // Slots past the current count give null even though the capacity is 3 and these slots were
    // filled a moment ago.
    EXPECT_EQ(model->GetJointState(1), nullptr);
}

TEST_F(PhysicsModelTest, IndicesFromOutsideAreChecked) {
    MakeMesh({{"a", 0, -1}}, {Joint(0, -1)});
    eDynamicModel* model = Model(MakeTemplate());
    // One below the range, the first index past the only collider and joint, and one far beyond
    // it.
    for (int i : {-1, 1, 1000}) {
        EXPECT_EQ(model->GetJointState(i), nullptr) << i;
        mOCS frame;
        // Starts from a position that no valid answer would have, so that an identity frame
        // afterwards proves that the call wrote its output and did not simply return.
        frame.position.Set(9.0f, 9.0f, 9.0f);
        model->GetColliderToWorld(i, &frame);
        EXPECT_EQ(frame, mOCS::Identity()) << i;
        // The pointer starts at a real body for the same reason: on failure the call has to clear
        // it as well as return false, or a caller would go on with the previous body.
        eRigidBodyState* body = Body(model, 0);
        EXPECT_FALSE(model->GetCollisionInfoFromIndex(i, &body)) << i;
        EXPECT_EQ(body, nullptr) << i;
    }
    eRigidBodyState* body = nullptr;
    EXPECT_TRUE(model->GetCollisionInfoFromName(cName("a"), &body));
    EXPECT_EQ(body, Body(model, 0));
    EXPECT_FALSE(model->GetCollisionInfoFromName(cName("b"), &body));
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(model->GetColliderStateIndexFromMeshIndex(0), 0);
    EXPECT_EQ(model->GetColliderStateIndexFromMeshIndex(-1), -1);
    EXPECT_EQ(model->GetColliderStateIndexFromMeshIndex(5), -1);
}

// --- Controllers ----------------------------------------------------------------------------------------

TEST_F(PhysicsModelTest, ControllersAreChosenByExactType) {
    MakeMesh({{"a", 0, -1}});
    // The derived controller comes first in the list. A search that accepted subclasses would stop
    // at index 0 when asked for tController, and the check below would fail.
    eDynamicModel* model = Model(MakeTemplate({ControllerTemplate(kDerivedTemplateId), ControllerTemplate(kTemplateId)}));
    ASSERT_EQ(model->GetNumPhysicsControllers(), 2);
    auto* derived = static_cast<tController*>(model->GetPhysicsController(0));
    auto* base = static_cast<tController*>(model->GetPhysicsController(1));
    EXPECT_EQ(derived->GetType(), tDerivedController::Type());
    EXPECT_EQ(derived->resets, 1);
    EXPECT_EQ(derived->GetModel(), model);
    EXPECT_EQ(model->GetPhysicsControllerByType(tController::Type()), base) << "a derived type is not the type";
    EXPECT_EQ(model->GetPhysicsControllerByType(tDerivedController::Type()), derived);
    EXPECT_EQ(model->GetPhysicsControllerByType(nullptr), nullptr);
    // Having controllers does not make one current. Until SetPhysicsController succeeds, the
    // bodies stay with the default controller.
    EXPECT_EQ(model->GetCurrentPhysicsController(), nullptr);

    EXPECT_TRUE(model->SetPhysicsController(tController::Type()));
    EXPECT_EQ(model->GetCurrentPhysicsController(), base);
    EXPECT_EQ(base->initialized, 1);
    // Asking for the type that is already current succeeds without a second Initialize, so callers
    // may repeat the call freely without losing the controller's state.
    EXPECT_TRUE(model->SetPhysicsController(tController::Type()));
    EXPECT_EQ(base->initialized, 1) << "already current";

    // A type no controller has: the old one is uninitialised and none is current.
    EXPECT_FALSE(model->SetPhysicsController(eKeyframedController::Type()));
    EXPECT_EQ(base->uninitialized, 1);
    EXPECT_EQ(model->GetCurrentPhysicsController(), nullptr);
    // A null type asks for no controller, and that succeeds. The count stays at 1 because there is
    // no current controller left to uninitialize.
    EXPECT_TRUE(model->SetPhysicsController(nullptr));
    EXPECT_EQ(base->uninitialized, 1);

    // A reset keeps controllers of the same templates and resets them.
    model->Reset(&pool, false);
    EXPECT_EQ(model->GetPhysicsController(1), base);
    EXPECT_EQ(base->resets, 2);
}

TEST_F(PhysicsModelTest, SiblingsOfTheCurrentController) {
    // Nodes: 0 root, 1 and 2 under it, 3 under 2.
    DynamicMeshData m = Skeleton(4);
    // Only node 3 needs its parent set: the other nodes already hang from the root. This gives the
    // chain 3, 2, 0 that the search below climbs, with node 1 on a branch of its own.
    m.nodes[3].parent = 2;
    m.shapes = {Write({"root", 0, -1}), Write({"one", 1, -1}), Write({"two", 2, -1}), Write({"three", 3, -1}),
                Write({"twoToo", 2, -1})};
    m.states.resize(1);
    Mesh(m, 60);
    fixture::DynamicModelTemplateData d;
    d.meshType = kMeshType;
    d.mesh = {kMeshType, 60};
    d.physics = {ControllerTemplate(kTemplateId)};
    d.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
    bool ok = false;
    eDynamicModel* model = Model(
        ReadBlock<eDynamicModelTemplate>([&](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok));
    auto* c = static_cast<tController*>(model->GetPhysicsController(0));
    EXPECT_EQ(model->GetCurrentControllerColliderSibling(3, true), -1) << "no current controller";
    ASSERT_TRUE(model->SetPhysicsController(tController::Type()));

    // One sub-object stands for every collider.
    c->Take(1);
    EXPECT_EQ(Body(model, 1)->GetController(), c);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(model->GetCurrentControllerColliderSibling(i, false), 1) << i;

    c->Take(4);
    // From two bodies on, the answer depends on place. A taken collider finds itself first, then
    // one on the same node counts, and with the flag false the search ends there.
    EXPECT_EQ(model->GetCurrentControllerColliderSibling(4, false), 4) << "its own";
    EXPECT_EQ(model->GetCurrentControllerColliderSibling(2, false), 4) << "on the same node";
    // Collider 3 is alone on node 3 and was not taken. Only the flag lets the search climb to
    // parents, as the next call does.
    EXPECT_EQ(model->GetCurrentControllerColliderSibling(3, false), -1);
    // From node 3: collider 4's walk starts at node 2 (1 step), position 1 in 3's
    // chain: 2. Collider 1's reaches the root after 2 steps, position 2: 4.
    EXPECT_EQ(model->GetCurrentControllerColliderSibling(3, true), 4);
    // The tie goes to the body listed first by the controller. Collider 1 was taken before
    // collider 4, so swapping the two Take calls would change this answer.
    EXPECT_EQ(model->GetCurrentControllerColliderSibling(0, true), 1) << "both 2 from the root: the first wins";

    // Given back, a body returns to the default controller, no longer simulated.
    model->SetShapeController(Body(model, 4), nullptr);
    EXPECT_EQ(Body(model, 4)->GetController(), model->GetDefaultPhysicsController());
    EXPECT_FALSE(Body(model, 4)->IsSimulated());
}

TEST_F(PhysicsModelTest, ATransitionHandsTheCurrentControllerBackWoken) {
    MakeMesh({{"a", 0, -1}, {"b", 0, 1}});
    eDynamicModel* model = Model(MakeTemplate({ControllerTemplate(kTemplateId)}));
    auto* c = static_cast<tController*>(model->GetPhysicsController(0));
    ASSERT_TRUE(model->SetPhysicsController(tController::Type()));
    // Activated before the change of state, so that the test can see the activation survive it.
    model->ActivatePhysicsController(true);
    // The change takes the current controller off and puts it back: one Uninitialize, then a
    // second Initialize on top of the one from SetPhysicsController. It is the same object,
    // because its template has not changed.
    model->SetMeshState(1);
    EXPECT_EQ(model->GetCurrentPhysicsController(), c);
    EXPECT_EQ(c->uninitialized, 1);
    EXPECT_EQ(c->initialized, 2);
    EXPECT_TRUE(c->IsActivated());
    EXPECT_EQ(c->woken, 1);
    model->HandleSnap();
    EXPECT_EQ(c->snaps, 1) << "a snap places the colliders and snaps the current controller";
}

TEST_F(PhysicsModelTest, SimulatedBodiesMoveWithTheirNodesOnlyWhenSnapped) {
    MakeMesh({{"a", 1, -1}});
    eDynamicModel* model = Model(MakeTemplate({ControllerTemplate(kTemplateId)}));
    auto* c = static_cast<tController*>(model->GetPhysicsController(0));
    // Taking the body is enough to make it simulated. The controller was never made the current
    // one, so what the updates below do depends on the body's flag alone.
    c->Take(0);
    eRigidBodyState* body = Body(model, 0);
    mOCS away = mOCS::Identity();
    away.position.Set(7.0f, 0.0f, 0.0f);
    // Moves the body away from its node, which stands at the origin, so that following the node
    // and staying put give different positions.
    body->SetLocalToWorld(away);
    body->SetLinearVelocity(mVec3(1.0f, 2.0f, 3.0f));

    model->UpdateColliders(model->GetMesh(), 20, false, false);
    EXPECT_EQ(body->GetLocalToWorld().position, mVec3(7.0f, 0.0f, 0.0f)) << "physics integrates it";
    // Only the last argument differs from the call above. A snap overrides the integration: the
    // body goes back to its node and loses the velocity it had, which belonged to the place it has
    // left.
    model->UpdateColliders(model->GetMesh(), 20, false, true);
    EXPECT_EQ(body->GetLocalToWorld().position, mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(body->GetLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f));
}

// --- Keyframed controller ---------------------------------------------------------------------------------

TEST_F(PhysicsModelTest, KeyframedBodiesSleepAfterFiveStillUpdatesOrATeleport) {
    MakeMesh({{"a", 0, -1}});
    eDynamicModel* model = Model(MakeTemplate());
    auto* k = dcast<eKeyframedController*>(model->GetDefaultPhysicsController());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->GetNumSubObjects(), 1);
    eRigidBodyState* body = Body(model, 0);
    EXPECT_TRUE(body->IsSleeping());

    mOCS pose = mOCS::Identity();
    pose.position.Set(1.0f, 0.0f, 0.0f);
    // The arguments are body, pose, time in ticks, teleport and deferred. There are 600 ticks to a
    // second, so 300 are half a second and one unit of travel gives 1 / 0.5 = 2 units a second.
    k->SetLocalToWorld(0, pose, 300, false, false);
    EXPECT_FALSE(body->IsSleeping()) << "a move wakes it";
    EXPECT_NEAR(body->GetLinearVelocity().x, 2.0f, 1e-5f) << "one unit in half a second";
    EXPECT_EQ(body->GetLinearVelocity().y, 0.0f);
    EXPECT_EQ(body->GetLocalToWorld().position, pose.position);
    // Repeats the same pose. The first five still updates leave the body awake and the sixth puts
    // it to sleep, so a short pause in an animation does not stop it at once.
    for (int i = 1; i <= 6; ++i) {
        k->SetLocalToWorld(0, pose, 300, false, false);
        EXPECT_EQ(body->IsSleeping(), i == 6) << "still update " << i;
    }
    EXPECT_EQ(body->GetLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f)) << "sleep stops it";

    // A teleport sleeps at once, wherever it lands.
    pose.position.Set(-4.0f, 0.0f, 0.0f);
    // No time and no teleport flag: this still counts as a move, which wakes the body, but there
    // is no interval to divide by and the velocity is set to zero.
    k->SetLocalToWorld(0, pose, 0, false, false);
    EXPECT_FALSE(body->IsSleeping());
    EXPECT_EQ(body->GetLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f)) << "no time: no velocity";
    pose.position.Set(5.0f, 0.0f, 0.0f);
    // The teleport flag outweighs the 300 ticks. The nine units from -4 to 5 are not taken as
    // motion, and the body does not go through the still updates first.
    k->SetLocalToWorld(0, pose, 300, true, false);
    EXPECT_TRUE(body->IsSleeping());
    EXPECT_EQ(body->GetLocalToWorld().position, pose.position);
}

TEST_F(PhysicsModelTest, KeyframedQuarterTurnInASecond) {
    MakeMesh({{"a", 0, -1}});
    eDynamicModel* model = Model(MakeTemplate());
    auto* k = dcast<eKeyframedController*>(model->GetDefaultPhysicsController());
    ASSERT_NE(k, nullptr);
    mOCS pose = mOCS::Identity();
    // X onto Y: a quarter turn about +Z.
    pose.basis.X.Set(0.0f, 1.0f, 0.0f);
    pose.basis.Y.Set(-1.0f, 0.0f, 0.0f);
    // 600 ticks make one second, so the quarter turn gives an angular velocity of pi / 2 about Z.
    // The move is deferred: the velocity is set now, but the pose is left for the integration
    // step.
    k->SetLocalToWorld(0, pose, 600, false, true);
    const mVec3 w = Body(model, 0)->GetAngularVelocity();
    EXPECT_NEAR(w.x, 0.0f, 1e-6f);
    EXPECT_NEAR(w.y, 0.0f, 1e-6f);
    EXPECT_NEAR(w.z, phystest::kPi / 2.0f, 1e-5f);
    EXPECT_EQ(Body(model, 0)->GetLocalToWorld(), mOCS::Identity()) << "a deferred move waits";

    // A sixtieth of a second of the spin: the quaternion (0, 0, 0, 1) plus
    // (w, 1) x (0, 0, 0, -0.5) x dt = (0, 0, -pi/240, 119/120), normalised: a turn
    // about Z by twice atan2(pi/240, 119/120); the body's position stays.
    k->IntegrateLocalToWorld(1.0f / 60.0f);
    const mOCS& turned = Body(model, 0)->GetLocalToWorld();
    // The step is a first-order one, so the angle comes to about 0.02640 and not to the exact pi /
    // 120, about 0.02618. The difference is larger than the tolerance of 1e-5 on the sine, so the
    // expected value has to follow the integrator's own formula.
    const double angle = 2.0 * std::atan2(3.14159265 / 240.0, 119.0 / 120.0);
    // Takes the size of the sine only, so this check does not settle which way the body turns.
    EXPECT_NEAR(std::fabs(turned.basis.X.y), std::sin(angle), 1e-5);
    EXPECT_NEAR(turned.basis.X.x, std::cos(angle), 1e-5);
    EXPECT_EQ(turned.basis.Z, mVec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(turned.position, mVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(PhysicsModelTest, KeyframedMovesWithoutTimeGiveNoVelocityButStillMove) {
    MakeMesh({{"a", 0, -1}});
    eDynamicModel* model = Model(MakeTemplate());
    auto* k = dcast<eKeyframedController*>(model->GetDefaultPhysicsController());
    ASSERT_NE(k, nullptr);
    eRigidBodyState* body = Body(model, 0);
    // Zero and negative times, each made at once and deferred. A negative time must not give a
    // velocity that points backwards.
    struct {
        int ticks;
        bool deferred;
    } cases[] = {{0, false}, {-300, false}, {0, true}, {-300, true}};
    float x = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ticks << (c.deferred ? " deferred" : ""));
        const mVec3 before = body->GetLocalToWorld().position;
        mOCS pose = mOCS::Identity();
        // x grows by 2 with each case, giving 2, 4, 6 and 8, so that every case is a real move and
        // never counts as a still update.
        pose.position.Set(x += 2.0f, 0.0f, 0.0f);
        pose.basis.X.Set(0.0f, 1.0f, 0.0f);
        pose.basis.Y.Set(-1.0f, 0.0f, 0.0f);
        k->SetLocalToWorld(0, pose, c.ticks, false, c.deferred);
        EXPECT_EQ(body->GetLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(body->GetAngularVelocity(), mVec3(0.0f, 0.0f, 0.0f));
        EXPECT_FALSE(body->IsSleeping()) << "a move wakes it";
        EXPECT_EQ(body->GetLocalToWorld().position, c.deferred ? before : pose.position);
        // Carries out the deferred move by hand. Without it the last case would start from x = 4
        // instead of 6, and each case is meant to start where the one before it was going.
        if (c.deferred) body->SetLocalToWorld(pose, true);
    }
}

TEST_F(PhysicsModelTest, DeferredKeyframedMovesListTheControllerOnceAnUpdate) {
    MakeMesh({{"a", 0, -1}, {"b", 1, -1}});
    eDynamicModel* model = Model(MakeTemplate());
    auto* k = dcast<eKeyframedController*>(model->GetDefaultPhysicsController());
    ASSERT_NE(k, nullptr);
    ePhysics* physics = ePhysics::Get();
    ASSERT_NE(physics, nullptr);
    // The ring belongs to the one physics object and not to the model, so the counts below only
    // mean something if it starts empty.
    ASSERT_EQ(physics->GetNumKeyframedList(), 0);
    mOCS pose = mOCS::Identity();
    pose.position.Set(1.0f, 0.0f, 0.0f);
    k->SetLocalToWorld(0, pose, 600, false, false);
    EXPECT_FALSE(k->IsInKeyframedList()) << "a move made at once needs no update";
    EXPECT_EQ(physics->GetNumKeyframedList(), 0);

    pose.position.Set(2.0f, 0.0f, 0.0f);
    // Three deferred moves of two bodies, one of them moved twice, still make a single entry: the
    // ring holds controllers, not bodies or moves.
    k->SetLocalToWorld(0, pose, 600, false, true);
    k->SetLocalToWorld(1, pose, 600, false, true);
    pose.position.Set(3.0f, 0.0f, 0.0f);
    k->SetLocalToWorld(0, pose, 600, false, true);
    EXPECT_TRUE(k->IsInKeyframedList());
    EXPECT_EQ(physics->GetNumKeyframedList(), 1);
    EXPECT_EQ(physics->GetKeyframedList(), k);
    // Still at the position from the move that was made at once. Neither of the two deferred poses
    // at 2 and 3 has been applied.
    EXPECT_EQ(Body(model, 0)->GetLocalToWorld().position, mVec3(1.0f, 0.0f, 0.0f)) << "deferred";

    // The end of an update empties the ring; the next deferred move lists it again.
    physics->CleanupUpdatingKeyframedControllers();
    EXPECT_FALSE(k->IsInKeyframedList());
    pose.position.Set(5.0f, 0.0f, 0.0f);
    k->SetLocalToWorld(1, pose, 600, false, true);
    EXPECT_EQ(physics->GetNumKeyframedList(), 1);
    // Empties the ring again, so that the shared physics object keeps no link to this test's
    // controller.
    physics->CleanupUpdatingKeyframedControllers();
}

TEST_F(PhysicsModelTest, AKeyframedCopyStartsOffTheWorldsRing) {
    MakeMesh({{"a", 0, -1}});
    eDynamicModel* model = Model(MakeTemplate());
    auto* k = dcast<eKeyframedController*>(model->GetDefaultPhysicsController());
    ASSERT_NE(k, nullptr);
    ePhysics* physics = ePhysics::Get();
    mOCS pose = mOCS::Identity();
    pose.position.Set(1.0f, 0.0f, 0.0f);
    k->SetLocalToWorld(0, pose, 600, false, true);
    ASSERT_TRUE(k->IsInKeyframedList());

    // A copy of a listed controller is not on the ring, and the ring still holds the
    // source alone; listed itself, it joins beside the source.
    auto* copy = static_cast<eKeyframedController*>(eKeyframedController::New(&pool, nullptr));
    // `made` is the fixture's list of objects to delete at the end, so the copy is not deleted
    // here.
    made.push_back(copy);
    // The links of the ring are part of the source's state but must not be copied. A copied link
    // would point into the ring from outside, and the copy would pass for listed while no other
    // entry leads to it.
    copy->AssignCopy(k);
    EXPECT_FALSE(copy->IsInKeyframedList());
    EXPECT_EQ(copy->GetNextKeyframed(), nullptr);
    EXPECT_EQ(physics->GetNumKeyframedList(), 1);
    // A ring with one entry points at itself. A null link therefore means that the controller is
    // not listed, which is how the copy above is told apart.
    EXPECT_EQ(k->GetNextKeyframed(), k);
    physics->AddToKeyframedUpdateList(copy);
    EXPECT_EQ(physics->GetNumKeyframedList(), 2);
    // Both links are checked because the ring has to stay closed: from the source to the copy and
    // back to the source.
    EXPECT_EQ(k->GetNextKeyframed(), copy);
    EXPECT_EQ(copy->GetNextKeyframed(), k);
    physics->CleanupUpdatingKeyframedControllers();
    EXPECT_FALSE(k->IsInKeyframedList());
    EXPECT_FALSE(copy->IsInKeyframedList());

    // So does the controller of a model copied while its own is listed.
    pose.position.Set(2.0f, 0.0f, 0.0f);
    k->SetLocalToWorld(0, pose, 600, false, true);
    eDynamicModel* twin = NewModel(nullptr);
    // Copying a model copies its default controller too. The source is listed at that moment, and
    // the count stays at 1 since the twin has no deferred moves of its own.
    twin->AssignCopy(model);
    auto* kt = dcast<eKeyframedController*>(twin->GetDefaultPhysicsController());
    ASSERT_NE(kt, nullptr);
    EXPECT_FALSE(kt->IsInKeyframedList());
    EXPECT_EQ(physics->GetNumKeyframedList(), 1);
    physics->CleanupUpdatingKeyframedControllers();
}

TEST_F(PhysicsModelTest, KeyframedBodiesOutsideTheCountersAreIgnoredUntilAStateChangeAddsThem) {
    MakeMesh({{"a", 0, -1}, {"x", 1, 1}});
    eDynamicModel* model = Model(MakeTemplate());
    auto* k = dcast<eKeyframedController*>(model->GetDefaultPhysicsController());
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(model->GetNumColliderStates(), 1);
    mOCS pose = mOCS::Identity();
    pose.position.Set(0.0f, 3.0f, 0.0f);
    // Index 1 is a collider of the mesh that is not in use in state 0, so it has to be refused
    // just like the indices that no state could reach.
    for (int i : {-1, 1, 2, 100}) k->SetLocalToWorld(i, pose, 600, false, false);
    EXPECT_EQ(Body(model, 0)->GetLocalToWorld(), mOCS::Identity());

    // State 1 adds the second collider; the counters follow, all still at 0.
    model->SetMeshState(1);
    ASSERT_EQ(model->GetNumColliderStates(), 2);
    eRigidBodyState* second = Body(model, 1);
    // Passing the pose the body already has is a still update and raises the counter to 1. This
    // shows that the counter for the new slot exists and started from 0.
    k->SetLocalToWorld(1, second->GetLocalToWorld(), 600, false, false);
    EXPECT_EQ(k->GetStillCount(1), 1);
    // Three units up in 600 ticks, one second, give a velocity of 3. As a real move it also sets
    // the still counter back to 0.
    pose.position = second->GetLocalToWorld().position + mVec3(0.0f, 3.0f, 0.0f);
    k->SetLocalToWorld(1, pose, 600, false, false);
    EXPECT_EQ(k->GetStillCount(1), 0);
    EXPECT_NEAR(second->GetLinearVelocity().y, 3.0f, 1e-5f);
    EXPECT_EQ(second->GetLocalToWorld().position, pose.position);
}

TEST_F(PhysicsModelTest, KeyframedBodiesHaveInfiniteMassAndIgnorePushes) {
    MakeMesh({{"a", 0, -1}});
    eDynamicModel* model = Model(MakeTemplate());
    auto* k = dcast<eKeyframedController*>(model->GetDefaultPhysicsController());
    ASSERT_NE(k, nullptr);
    mOCS pose = mOCS::Identity();
    pose.position.Set(1.0f, 2.0f, 3.0f);
    k->SetLocalToWorld(0, pose, 600, false, false);
    eRigidBodyState* body = Body(model, 0);
    // Taken after the move, so the velocity is not zero and any change made by the pushes would
    // show against it.
    const mVec3 v = body->GetLinearVelocity();
    const mVec3 push(5.0f, -5.0f, 5.0f);
    k->ApplyImpulse(0, push, push);
    k->ApplyPositionedImpulse(0, push, push);
    k->ApplyPrecomputedImpulse(0, push, push);
    k->ApplyForce(0, push, push);
    k->ApplyPositionedForce(0, push, push);
    // SetPosition is ignored along with the pushes: a keyframed body takes its place through
    // SetLocalToWorld, and a push of 5 would be easy to see here.
    k->SetPosition(0, push);
    EXPECT_EQ(body->GetLinearVelocity(), v);
    EXPECT_EQ(body->GetAngularVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(body->GetLocalToWorld().position, pose.position);

    // Both outputs start at 1, so the zeros afterwards must have been written by the call.
    float invMass = 1.0f;
    mVec3 invInertia(1.0f, 1.0f, 1.0f);
    k->GetInvMass(0, &invMass, &invInertia, mVec3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(invMass, 0.0f);
    EXPECT_EQ(invInertia, mVec3(0.0f, 0.0f, 0.0f));
    mVec3 at;
    // The velocity of a point is that of the body plus the spin crossed with the offset. Without
    // spin the second part is zero, so a far point gives exactly the same vector.
    k->GetVelocity(0, mVec3(9.0f, 9.0f, 9.0f), &at);
    EXPECT_EQ(at, v) << "no spin: every point moves alike";
    EXPECT_TRUE(k->Activate());
    EXPECT_EQ(k->ChangeShape(1, push, true), 0);
    EXPECT_EQ(k->GetCurrentShape(), 0);
}

TEST_F(PhysicsModelTest, KeyframedColliderQueriesAnswerForTheConfiguredBody) {
    Collider a{"a", 0, -1, -1, {0.0f, 0.0f, 0.0f}};
    Collider b{"b", 0, -1, -1, {2.0f, 0.0f, -3.0f}};
    b.typeId = coltest::kBoxId;
    b.radius = 1.0f;
    MakeMesh({a, b});
    const auto makeTemplate = [&](const char* config) {
        fixture::PhysicsTemplateData keyframed;
        // A null name leaves the list of configurations empty, which is a case of its own next to
        // a name that matches no collider. Both have to end in the same answer.
        if (config) keyframed.configs = {fixture::KeyframedConfigRecord(config)};
        fixture::DynamicModelTemplateData d;
        d.meshType = kMeshType;
        d.mesh = {kMeshType, 1};  // the first mesh made here
        d.secondaryControllers = 0;
        d.defaultController = fixture::KeyframedTemplateRecord(keyframed);
        bool ok = false;
        eDynamicModelTemplate* t = ReadBlock<eDynamicModelTemplate>(
            [&](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok);
        EXPECT_TRUE(ok);
        return t;
    };
    mOCS place = mOCS::Identity();
    // The model stands away from the origin so that an answer in world space cannot pass for one
    // in model space.
    place.position.Set(10.0f, 0.0f, 5.0f);
    struct {
        const char* config;
        bool found;
    } cases[] = {{"b", true}, {"nothing", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config ? c.config : "no config");
        eDynamicModel* model = Model(makeTemplate(c.config));
        model->SetLocalToWorld(place);
        // Moving the model does not move its bodies. They are placed here, before the queries,
        // which measure them where they are.
        model->UpdateColliders(model->GetMesh(), 0, true, true);
        auto* k = dcast<eKeyframedController*>(model->GetDefaultPhysicsController());
        ASSERT_NE(k, nullptr);
        mBox box;
        // The box comes back in the space of the frame passed in. In the world the collider is at
        // (12, 0, 2), and taking off (10, 0, 5) gives (2, 0, -3), hence the limits checked below.
        k->GetColliderAABB(&box, place);
        if (c.found) {
            // The box of half size 1 at (2, 0, -3) in the model; its bottom at world
            // z 1, four below the model.
            EXPECT_EQ(box.min, mVec3(1.0f, -1.0f, -4.0f));
            EXPECT_EQ(box.max, mVec3(3.0f, 1.0f, -2.0f));
            EXPECT_FLOAT_EQ(k->GetColliderSnapHeight(), 4.0f);
        } else {
            // Without a configured body there is nothing to measure. The box is empty rather than
            // a point at the origin, and the height is 0.
            EXPECT_TRUE(box.IsEmpty());
            EXPECT_EQ(k->GetColliderSnapHeight(), 0.0f);
        }
    }
}

// --- Queries ------------------------------------------------------------------------------------------------

TEST_F(PhysicsModelTest, SnapHeightSkipsLinksAndSoftNonMeshSurfaces) {
    coltest::StaticModels statics(*this);
    Collider hard{"hard", 0, -1, -1, {0.0f, 0.0f, -1.0f}};  // surface 0, stone: bottom -2
    hard.radius = 1.0f;
    Collider soft{"soft", 0, -1, -1, {0.0f, 0.0f, -3.0f}};  // surface 1, mud (0x1): bottom -4
    soft.radius = 1.0f;
    soft.surface = 1;
    // Lies lowest of the three, with its centre at -8, so counting it would push the height well
    // past both expected values.
    Collider link{"link", 0, -1, -1, {0.0f, 0.0f, -8.0f}};
    link.typeId = coltest::kConstrainedId;
    MakeMesh({hard, soft, link});
    eDynamicModel* model = Model(MakeTemplate());
    // Without the surface set the soft sphere counts.
    EXPECT_FLOAT_EQ(model->GetColliderSnapHeight(), 4.0f);
    model->SetAppliedPhysicsSets(statics.surfaces, statics.masks);
    // Now that the surfaces are known, the soft sphere drops out and the hard one decides: centre
    // -1 less radius 1 gives 2.
    EXPECT_FLOAT_EQ(model->GetColliderSnapHeight(), 2.0f);
    EXPECT_EQ(model->GetSurfaceProperty(1).GetSubObject(0), statics.surfaces->Get(1).GetSubObject(0));
    // An index past the end of the set gives an empty answer, and so does mask 3 below, so
    // colliders may carry surface numbers that the set does not have.
    EXPECT_EQ(model->GetSurfaceProperty(5).GetSubObject(0), nullptr);
    EXPECT_EQ(model->GetCollisionMask(2).Get()->GetCollisionBits(), 0x4u);
    EXPECT_EQ(model->GetCollisionMask(3).Get(), nullptr);

    // A controller's own height wins.
    MakeMesh({hard});
    eDynamicModel* driven = Model(MakeTemplate({ControllerTemplate(kTemplateId)}));
    static_cast<tController*>(driven->GetPhysicsController(0))->snapHeight = 0.75f;
    EXPECT_FLOAT_EQ(driven->GetColliderSnapHeight(), 0.75f) << "the first controller, none being current";
}

TEST_F(PhysicsModelTest, ColliderBoxInModelSpace) {
    Collider box{"box", 0, -1, -1, {2.0f, 0.0f, 0.0f}};
    box.typeId = coltest::kBoxId;
    Collider ball{"ball", 0, -1, -1, {0.0f, -3.0f, 1.0f}};
    MakeMesh({box, ball});
    eDynamicModel* model = Model(MakeTemplate({ControllerTemplate(kTemplateId)}));
    mOCS place = mOCS::Identity();
    place.position.Set(10.0f, 0.0f, 0.0f);
    model->SetLocalToWorld(place);
    model->UpdateColliders(model->GetMesh(), 0, true, true);

    mBox box3;
    model->GetColliderAABB(&box3);
    // The box covers x from 1.5 to 2.5 and the ball covers y from -3.5 to -2.5 and z from 0.5 to
    // 1.5. Their union gives both corners, and the model's 10 along X does not appear in it.
    EXPECT_EQ(box3.min, mVec3(-0.5f, -3.5f, -0.5f));
    EXPECT_EQ(box3.max, mVec3(2.5f, 0.5f, 1.5f));

    auto* c = static_cast<tController*>(model->GetPhysicsController(0));
    // The canned box overlaps neither the measured limits nor the model's place, and it is ignored
    // until the controller becomes the current one.
    c->aabb.Set(mVec3(1.0f, 1.0f, 1.0f), mVec3(2.0f, 2.0f, 2.0f));
    ASSERT_TRUE(model->SetPhysicsController(tController::Type()));
    model->GetColliderAABB(&box3);
    EXPECT_EQ(box3.min, mVec3(1.0f, 1.0f, 1.0f)) << "the current controller answers";
}

TEST_F(PhysicsModelTest, ObliterationMarksEveryColliderInUse) {
    MakeMesh({{"a", 0, -1}, {"b", 0, 0}, {"c", 0, 1}, {"d", 0, 1}});
    eDynamicModel* model = Model(MakeTemplate());
    // One collider of every state plus the larger of one in state 0 and two in state 1 makes 3. In
    // state 0 only two slots are used, which leaves slot 2 for the last check.
    ASSERT_EQ(model->GetColliderCapacity(), 3);
    model->MarkCollidersForObliterate();
    model->SetColliderObliteratedState(true);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Body(model, i)->IsMarkedForObliterate()) << i;
        EXPECT_TRUE(Body(model, i)->IsObliterated()) << i;
    }
    // The slot not in use stays untouched.
    EXPECT_FALSE(model->GetColliderStates()[2].IsMarkedForObliterate());
}

// --- Bodies, joints and the controller factory ----------------------------------------------------------

TEST_F(PhysicsModelTest, ABodyWakesWhatLiesAroundItOnlyTheFirstTime) {
    MakeMesh({{"a", 0, -1, -1, {0.0f, 0.0f, 0.0f}}});
    eDynamicModel* model = Model(MakeTemplate());
    eRigidBodyState* body = Body(model, 0);
    ePhysics& physics = *ePhysics::Get();
    ASSERT_TRUE(body->IsSleeping());
    ASSERT_FALSE(body->HasBeenAwake());
    // The queue is shared by the whole world, so the test counts from what is already there and
    // looks at the entry that follows.
    const int before = physics.GetNumWakeBoxes();

    // The first wake queues the body's box, so that neighbours resting on it can be woken. The
    // sphere's radius of 0.5 plus 0.01 gives the limits of 0.51 below.
    body->SetSleepState(false);
    EXPECT_TRUE(body->HasBeenAwake());
    ASSERT_EQ(physics.GetNumWakeBoxes(), before + 1);
    // The sphere's box, grown by the queue's hundredth.
    EXPECT_FLOAT_EQ(physics.GetWakeBox(before).box.min.x, -0.51f);
    EXPECT_FLOAT_EQ(physics.GetWakeBox(before).box.max.z, 0.51f);

    body->SetLinearVelocity(mVec3(1.0f, 0.0f, 0.0f));
    body->SetAngularVelocity(mVec3(0.0f, 1.0f, 0.0f));
    body->SetSleepState(true);
    EXPECT_EQ(body->GetLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(body->GetAngularVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    // HasBeenAwake is not cleared by sleep, so the second wake queues nothing. Waking and sleeping
    // over and over does not fill the queue.
    body->SetSleepState(false);
    EXPECT_EQ(physics.GetNumWakeBoxes(), before + 1) << "it has been awake before";
}

TEST_F(PhysicsModelTest, BroadphaseBoxesGrowAndLookAheadAlongTheVelocity) {
    MakeMesh({{"a", 0, -1}});
    eDynamicModel* model = Model(MakeTemplate());
    eRigidBodyState* body = Body(model, 0);
    // The sphere's box is +-0.5 about the origin.
    const struct {
        bool asleep, simulated, force;
        float speed;
        // `side` stands for the Y and Z directions. The velocity is along X, so only maxX may be
        // stretched, and the other limits show the plain margin: 0.5 + 0.4 = 0.9 or 0.5 + 0.1 =
        // 0.6.
        float minX, maxX, side;
    } cases[] = {
        {true, false, false, 4.0f, -0.9f, 0.9f, 0.9f},   // asleep: 0.4, no look-ahead
        {false, true, true, 4.0f, -0.9f, 0.9f, 0.9f},    // forced likewise
        {false, true, false, 4.0f, -0.6f, 2.6f, 0.6f},   // 0.1, then 4 x 0.5 ahead
        {false, false, false, 20.0f, -0.9f, 5.9f, 0.9f}, // 0.4, ahead at most 5
        {false, false, false, 0.0f, -0.9f, 0.9f, 0.9f},  // standing still
    };
    for (const auto& c : cases) {
        // Sets the flag directly instead of calling SetSleepState, which would also zero the
        // velocity and might queue a wake box. The velocity is set after it, so the sleeping case
        // really has a speed to ignore.
        body->SetFlag(c.asleep, eRigidBodyState::kSleeping);
        body->SetSimulated(c.simulated);
        body->SetLinearVelocity(mVec3(c.speed, 0.0f, 0.0f));
        body->GenerateAABB(c.force);
        mBox box;
        // For speed 4 simulated, 0.6 + 4 x 0.5 gives 2.6. For speed 20 the same half second would
        // be 10, which is held to 5, so the limit is 0.9 + 5 = 5.9.
        body->GetCullAABB(&box);
        EXPECT_FLOAT_EQ(box.min.x, c.minX) << c.speed;
        EXPECT_FLOAT_EQ(box.max.x, c.maxX) << c.speed;
        EXPECT_FLOAT_EQ(box.max.y, c.side) << c.speed;
        EXPECT_FLOAT_EQ(box.min.z, -c.side) << c.speed;
    }
}

// A skin's sets reach the colliders: every collider re-caches its mask and
// hard-surface flag when the set changes, and clearing the sets keeps what they cached.
TEST_F(PhysicsModelTest, SkinSetsAreCachedByTheColliders) {
    coltest::StaticModels statics(*this);
    bool ok = false;
    eSkin* skin = ReadRegistered<eSkin>(
        cGUID(0x5D, 1),
        [](DataFileWriter& w) {
            // The skin names one mask set and one surface set, so index 0 is the only valid one of
            // either kind.
            fixture::WriteSkin(w, 2, "Skin", {}, {{coltest::kMaskSetId, 1}}, {{coltest::kSurfaceSetId, 1}});
        },
        &ok);
    ASSERT_TRUE(ok);
    Collider fixed{"fixed", 0, -1};
    fixed.surface = 2;
    Collider other{"other", 0, -1};
    other.surface = 1;
    MakeMesh({fixed, other});
    eDynamicModel* model = Model(MakeTemplate());
    EXPECT_EQ(Body(model, 0)->GetCachedCollisionMask(), 0u) << "no mask set yet";

    model->SetSkin(cHandleT<eSkin>(skin), -1, 0, 0);
    EXPECT_EQ(model->GetSurfaceSetIndex(), 0);
    EXPECT_EQ(model->GetCollisionMaskSetIndex(), 0);
    // The mask is looked up by the collider's surface number: surface 2 gives 0x4 and surface 1
    // gives 0x2. Both were 0 until the skin brought the sets.
    EXPECT_EQ(Body(model, 0)->GetCachedCollisionMask(), 0x4u);
    EXPECT_EQ(Body(model, 1)->GetCachedCollisionMask(), 0x2u);
    EXPECT_TRUE(Body(model, 0)->HasCachedHardSurface()) << "wood";

    // Choosing no set through this call does refresh the caches, so the mask falls to 0. Compare
    // the call to SetSkin below, which clears the index but leaves the caches alone.
    model->SetCollisionMaskSet(-1, false);
    EXPECT_EQ(model->GetCollisionMaskSetIndex(), -1);
    EXPECT_EQ(Body(model, 0)->GetCachedCollisionMask(), 0u) << "re-cached from no set";

    // Brings the mask back to 0x4 first. With the 0 from the step above, the last check could not
    // tell a value that was kept from one that was cleared.
    model->SetCollisionMaskSet(0, false);
    model->SetSkin(7, 0, 0, 0);  // past the template's skins: everything cleared
    EXPECT_EQ(model->GetCollisionMaskSetIndex(), -1);
    EXPECT_EQ(Body(model, 0)->GetCachedCollisionMask(), 0x4u) << "cached values stay";
}

TEST_F(PhysicsModelTest, CollisionFollowsTheModelsActivity) {
    coltest::StaticModels statics(*this);
    Collider fixed{"fixed", 0, -1};
    Collider piece{"piece", 0, 1};
    piece.surface = 2;
    Collider link{"link", 0, 1};
    link.surface = 2;
    link.typeId = coltest::kConstrainedId;
    MakeMesh({fixed, piece, link});
    eDynamicModel* model = Model(MakeTemplate());
    // Applying the sets does not refresh colliders that already exist. `fixed` keeps its mask of 0
    // for that reason, while the two added by the change of state get theirs.
    model->SetAppliedPhysicsSets(statics.surfaces, statics.masks);
    model->SetMeshState(1);
    // Masks are cached by the transition for the colliders it adds.
    EXPECT_EQ(Body(model, 0)->GetCachedCollisionMask(), 0u);
    EXPECT_EQ(Body(model, 1)->GetCachedCollisionMask(), 0x4u);
    EXPECT_TRUE(Body(model, 1)->HasCachedHardSurface()) << "wood";

    eBroadphase& broadphase = *ePhysics::Get()->GetBroadphase();
    // The first argument lists the flags to switch on and the second those to switch off.
    // Activation enters the model in one tree and its bodies in another, and a body needs both a
    // mask and a shape that collides.
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);
    EXPECT_EQ(broadphase.GetDynamicGeomTree().GetNumObjects(), 1);
    EXPECT_EQ(broadphase.GetRigidBodyTree().GetNumObjects(), 1) << "only a colliding body with a mask";
    EXPECT_TRUE(Body(model, 1)->IsInBroadphase());
    EXPECT_EQ(Body(model, 2)->GetCachedCollisionMask(), 0x4u);
    // The link has the same mask as the piece, so it is left out for being a constrained shape.
    // The fixed collider is left out for its mask of 0.
    EXPECT_FALSE(Body(model, 2)->IsInBroadphase());
    EXPECT_FALSE(Body(model, 0)->IsInBroadphase());

    model->SetGeomFlagsOnOff(0, eGeom::kActive);
    EXPECT_EQ(broadphase.GetDynamicGeomTree().GetNumObjects(), 0);
    EXPECT_EQ(broadphase.GetRigidBodyTree().GetNumObjects(), 0);
    mBox box;
    Body(model, 1)->GetCullAABB(&box);
    // A body that leaves the tree gives up its cull box as well, so no old place stays behind for
    // a later overlap test.
    EXPECT_TRUE(box.IsEmpty());

    // An obliterated body leaves; a model that goes takes its bodies with it.
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);
    model->SetColliderObliteratedState(true);
    EXPECT_EQ(broadphase.GetRigidBodyTree().GetNumObjects(), 0);
    // Leaving by obliteration can be undone while the model is active: the body returns to the
    // tree without a new activation.
    model->SetColliderObliteratedState(false);
    EXPECT_EQ(broadphase.GetRigidBodyTree().GetNumObjects(), 1);
    // Taken off the fixture's list first, because the fixture would otherwise delete the model a
    // second time.
    made.erase(std::find(made.begin(), made.end(), model));
    delete model;
    EXPECT_EQ(broadphase.GetDynamicGeomTree().GetNumObjects(), 0);
    EXPECT_EQ(broadphase.GetRigidBodyTree().GetNumObjects(), 0);
}

TEST_F(PhysicsModelTest, TheControllerFactoryKeepsReplacesAndDeletes) {
    auto* first = static_cast<tControllerTemplate*>(tControllerTemplate::New(&pool, nullptr));
    auto* second = static_cast<tDerivedControllerTemplate*>(tDerivedControllerTemplate::New(&pool, nullptr));
    made.push_back(first);
    made.push_back(second);
    ePhysicsController* slot = nullptr;
    // The slot is both input and output. An empty one is filled with a controller made from the
    // template, which is reset once on the way.
    ePhysicsControllerTemplate::CreateAndResetInstance(&pool, nullptr, first, &slot);
    ASSERT_NE(slot, nullptr);
    tController* made1 = static_cast<tController*>(slot);
    EXPECT_EQ(made1->GetTemplate(), first);
    EXPECT_EQ(made1->resets, 1);
    // The slot's controller already comes from this template, so it is kept and only reset again.
    // Pointers to it stay good in this case.
    ePhysicsControllerTemplate::CreateAndResetInstance(&pool, nullptr, first, &slot);
    EXPECT_EQ(slot, made1);
    EXPECT_EQ(made1->resets, 2);
    // Another template replaces the controller in the slot. `made1` must not be used from here on,
    // and the new object starts again with a single reset.
    ePhysicsControllerTemplate::CreateAndResetInstance(&pool, nullptr, second, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetType(), tDerivedController::Type());
    EXPECT_EQ(slot->GetTemplate(), second);
    EXPECT_EQ(static_cast<tController*>(slot)->resets, 1);
    // No template means no controller: the one in the slot is deleted and the slot is cleared.
    ePhysicsControllerTemplate::CreateAndResetInstance(&pool, nullptr, nullptr, &slot);
    EXPECT_EQ(slot, nullptr);
}

TEST_F(PhysicsModelTest, JointBlocksAndStates) {
    fixture::JointData j;
    j.name = "Hip";
    j.nodeA = 2;
    j.nodeB = 5;
    j.frameA = fixture::IdentityFrame(1.0f, 0.0f, 0.0f);
    j.frameB = fixture::IdentityFrame(0.0f, 2.0f, 0.0f);
    // Both limit flags are set at once, and the two checks below show that each is read from this
    // one field.
    j.flags = 0x6;
    bool ok = false;
    tJoint* joint = ReadBlock<tJoint>([&](DataFileWriter& w) { fixture::WriteJointBlock(w, j); }, &ok);
    EXPECT_TRUE(ok);
    // The reader has to end exactly where the block does, whether or not it accepted the contents,
    // or whatever comes after it in the data would be read from the wrong place.
    EXPECT_TRUE(sentinelFollows);
    EXPECT_EQ(joint->GetNameRef(), cName("Hip"));
    EXPECT_EQ(joint->GetNodeA(), 2);
    EXPECT_EQ(joint->GetNodeB(), 5);
    EXPECT_EQ(joint->GetFrameB().position, mVec3(0.0f, 2.0f, 0.0f));
    EXPECT_TRUE(joint->IsHardLimitEnabled());
    EXPECT_TRUE(joint->IsSoftLimitEnabled());
    tJoint* other = ReadBlock<tJoint>([&](DataFileWriter& w) { fixture::WriteJointBlock(w, j, 2); }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sentinelFollows) << "the block of another version is stepped over";
    // A refused block leaves the joint as it was made, with no node, instead of filling in part of
    // the values.
    EXPECT_EQ(other->GetNodeA(), -1);

    eJointState* slot = nullptr;
    eJoint::CreateJointStateInstance(&pool, nullptr, joint, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetJoint(), joint);
    EXPECT_EQ(slot->GetRowImpulses().GetSize(), 3);
    // A new state knows its joint but no bodies yet: -1 stands there until they are assigned.
    EXPECT_EQ(slot->GetBodyA(), -1);
    slot->Lock(true, false);
    EXPECT_TRUE(slot->IsLockChanged());
    // The computation samples the lock and places frame A on body A.
    MakeMesh({{"a", 0, -1, -1, {0.0f, 0.0f, 4.0f}}});
    eDynamicModel* model = Model(MakeTemplate());
    // A null second body stands for the world. Body A is at (0, 0, 4) and frame A is one along X
    // in it, which puts the frame at (1, 0, 4). The lock change is consumed by the same call.
    slot->ComputeJointState(Body(model, 0), nullptr);
    EXPECT_FALSE(slot->IsLockChanged());
    EXPECT_EQ(slot->GetFrameAInWorld().position, mVec3(1.0f, 0.0f, 4.0f));
    slot->Lock(true, false);
    EXPECT_FALSE(slot->IsLockChanged()) << "the same value again";
    // The change is judged on both arguments. The first is the same as before, and the second
    // alone is enough to mark the lock as changed.
    slot->Lock(true, true);
    EXPECT_TRUE(slot->IsLockChanged());

    // A state of another joint makes way for a new one.
    eJoint::CreateJointStateInstance(&pool, nullptr, other, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetJoint(), other);
    EXPECT_FALSE(slot->IsLocked());
    // The state belongs to whoever holds the slot, and the fixture does not know about it, so it
    // is deleted here.
    delete slot;
}

TEST_F(PhysicsModelTest, DamagedJointBlocksFailSafely) {
    fixture::JointData j;
    j.name = "Knee";
    j.nodeA = 1;
    DataFileWriter w;
    fixture::WriteJointBlock(w, j);
    // No exact values are asked for, since damaged data may still read as a joint with other
    // numbers. The callback only uses both frames and the name, so that a joint left in a broken
    // state shows itself.
    ReadDamaged<tJoint>(w.Finish(), [](const tJoint* joint) {
        mOCS frame;
        frame.Xform(joint->GetFrameA(), joint->GetFrameB());
        EXPECT_GE(joint->GetNameRef().GetLength(), 0);
    });
}

TEST_F(PhysicsModelTest, ACopysBodiesAndControllersAreItsOwn) {
    MakeMesh({{"a", 0, -1, -1, {1.0f, 0.0f, 0.0f}}});
    eDynamicModel* source = Model(MakeTemplate());
    eDynamicModel* copy = NewModel(nullptr);
    copy->AssignCopy(source);
    ASSERT_EQ(copy->GetNumColliderStates(), 1);
    ASSERT_NE(copy->GetDefaultPhysicsController(), nullptr);
    // The copy has a controller of its own, pointing back at the copy. With a shared one, moving
    // the copy would drive the bodies of the source.
    EXPECT_NE(copy->GetDefaultPhysicsController(), source->GetDefaultPhysicsController());
    EXPECT_EQ(copy->GetDefaultPhysicsController()->GetModel(), copy);
    EXPECT_EQ(Body(copy, 0)->GetGeom(), copy);
    EXPECT_EQ(Body(copy, 0)->GetController(), copy->GetDefaultPhysicsController());

    // Moving the copy moves its own bodies only.
    mOCS place = mOCS::Identity();
    place.position.Set(0.0f, 5.0f, 0.0f);
    copy->SetLocalToWorld(place);
    copy->UpdateColliders(copy->GetMesh(), 20, false, false);
    // The collider's offset of (1, 0, 0) is added to the model's new place. The source is checked
    // too, since bodies that still led back to it would have moved along.
    EXPECT_EQ(Body(copy, 0)->GetLocalToWorld().position, mVec3(1.0f, 5.0f, 0.0f));
    EXPECT_EQ(Body(source, 0)->GetLocalToWorld().position, mVec3(1.0f, 0.0f, 0.0f));
}

}  // namespace

// --- World queries over a dynamic model's colliders -------------------------------------------------

namespace {

// Masks and surfaces of the shared sets: 0 stone (0x1), 1 mud (0x2, soft), 2 wood (0x4).
constexpr unsigned int kAll = 0xFFFFFFFFu;

// A downward ray along z through the origin.
eRayHit CastDown(unsigned int hitMask, unsigned int ignoreMask, unsigned int ownMask, unsigned int options) {
    // The iterator writes its result through a pointer to this local, so the traversal has to
    // finish before the value is returned. The ray starts at z = 10, so a surface at height z is
    // met at distance 10 - z: 9.5 for 0.5 and 6.5 for 3.5.
    eRayHit hit;
    eRayCollisionIterator it(hitMask, ignoreMask, ownMask, options, mRay(mVec3(0, 0, 10), mVec3(0, 0, -10)), &hit,
                             nullptr);
    it.Traverse();
    return hit;
}

// A sphere collider of radius 0.5 on node 0 at (0, 0, z).
Collider BallPart(const char* name, int32_t surface, float z = 0.0f) {
    // State -1 keeps the ball in every mesh state, so its slot equals its place in the mesh as
    // long as all the parts are made this way.
    Collider c{name, 0, -1};
    c.surface = surface;
    c.at = {0.0f, 0.0f, z};
    return c;
}

// The shared sets applied, cached by every collider.
void Apply(eDynamicModel* model, const coltest::StaticModels& statics) {
    model->SetAppliedPhysicsSets(statics.surfaces, statics.masks);
    // Applying the sets leaves the caches of existing colliders as they were, so each one is
    // refreshed by hand. Without the loop the masks would stay at 0 and the bodies would not enter
    // the broadphase.
    for (int i = 0; i < model->GetNumColliderStates(); ++i) {
        model->GetColliderStates()[i].CacheCollisionMask();
        model->GetColliderStates()[i].CacheHardSurface();
    }
}

}  // namespace

TEST_F(PhysicsModelTest, RaysMeetTheCollidersOfADynamicModelInTheTree) {
    coltest::StaticModels statics(*this);
    // Wood at the origin (collider 0), mud at z = 3 (collider 1), both radius 0.5.
    MakeMesh({BallPart("wood", 2), BallPart("mud", 1, 3.0f)});
    eDynamicModel* model = Model(MakeTemplate());
    Apply(model, statics);
    // Comes after Apply because the masks have to be in the caches when the bodies are considered
    // for the broadphase.
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);
    ASSERT_EQ(ePhysics::Get()->GetBroadphase()->GetDynamicGeomTree().GetNumObjects(), 1);

    // By default soft pieces are passed: the mud collider has no hard surface.
    eRayCast cast(mVec3(0, 0, 10), mVec3(0, 0, -10), kAll, 0, false);
    ASSERT_TRUE(cast.Intersect());
    EXPECT_NEAR(cast.GetHit().distance, 9.5f, 1e-4f);
    EXPECT_NEAR(cast.GetHit().position.z, 0.5f, 1e-4f);
    EXPECT_EQ(cast.GetHit().geom, model);
    EXPECT_EQ(cast.GetHit().colliderIndex, 0);
    EXPECT_EQ(cast.GetHit().pieceIndex, 0);

    // The mud's top is at 3.5, so with soft pieces allowed the ray stops after 6.5, before it gets
    // to the wood at 9.5.
    cast.SetIgnoreSoft(false);
    ASSERT_TRUE(cast.Intersect());
    EXPECT_NEAR(cast.GetHit().distance, 6.5f, 1e-4f) << "the mud stops it";
    EXPECT_EQ(cast.GetHit().colliderIndex, 1);
    EXPECT_EQ(cast.GetHit().mask.Get()->GetCollisionBits(), 0x2u);

    // A hit mask that meets neither collider's bits finds nothing.
    eRayCast stone(mVec3(0, 0, 10), mVec3(0, 0, -10), 0x1u, 0, false);
    EXPECT_FALSE(stone.Intersect());

    // The ignore mask does not hold back colliders that physics does not move.
    EXPECT_NEAR(CastDown(kAll, 0x2u, kAll, 0).distance, 6.5f, 1e-4f);

    // Ignored models are passed whole.
    eRayCast ignoring(mVec3(0, 0, 10), mVec3(0, 0, -10), kAll, 0, false);
    ignoring.AddIgnoreGeom(model);
    EXPECT_FALSE(ignoring.Intersect());
}

TEST_F(PhysicsModelTest, IntegratedCollidersUnderTheIgnoreMaskAndOptions) {
    coltest::StaticModels statics(*this);
    MakeMesh({BallPart("wood", 2), BallPart("stone", 0, 3.0f)});
    eDynamicModel* model = Model(MakeTemplate({ControllerTemplate(kTemplateId)}));
    Apply(model, statics);
    auto* c = static_cast<tController*>(model->GetPhysicsController(0));
    c->Take(1);  // the stone above is integrated by physics
    // This is the body's own hit mask, which only matters with the mutual mask option: 0x4 meets
    // an own mask of 0x4 and misses one of 0x1, the last two cases of the table.
    Body(model, 1)->SetHitMask(0x4u);
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);

    struct Case {
        const char* what;
        unsigned int ignore, own, options;
        float distance;  // 6.5: the stone on top; 9.5: the wood below
    };
    const Case cases[] = {
        {"everything", 0, kAll, 0, 6.5f},
        {"ignore mask on an integrated piece", 0x1u, kAll, 0, 9.5f},
        {"ignore mask misses it", 0x4u, kAll, 0, 6.5f},
        {"0x4000 skips integrated colliders", 0, kAll, kCollideSkipIntegrated, 9.5f},
        {"0x80: its hit mask meets the own mask", 0, 0x4u, kCollideMutualMask, 6.5f},
        {"0x80: its hit mask misses the own mask", 0, 0x1u, kCollideMutualMask, 9.5f},
    };
    // The stone is always the nearer of the two, so a distance of 9.5 means that exactly the
    // integrated piece was passed. The wood is never held back in any of these cases.
    for (const Case& k : cases) {
        const eRayHit hit = CastDown(kAll, k.ignore, k.own, k.options);
        EXPECT_NEAR(hit.distance, k.distance, 1e-4f) << k.what;
    }
}

// A sweep through its own model hands the walk the model's colliders it can meet
// (those physics does not integrate); the walk looks at those alone, and at none
// when the list is empty.
TEST_F(PhysicsModelTest, ASkipIntegratedCullLooksOnlyAtTheListedColliders) {
    coltest::StaticModels statics(*this);
    MakeMesh({BallPart("wood", 2), BallPart("stone", 0, 3.0f)});
    eDynamicModel* model = Model(MakeTemplate({ControllerTemplate(kTemplateId)}));
    Apply(model, statics);
    static_cast<tController*>(model->GetPhysicsController(0))->Take(1);  // the stone is integrated
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);

    struct Recorder {
        // The callback is a plain function, so the list to fill travels through the user pointer,
        // and the cast has to match the type given to SetProcessFunction.
        static void Record(const eCollisionInfo& info, void* user) {
            static_cast<std::vector<int>*>(user)->push_back(info.colliderIndex);
        }
    };
    const unsigned short wood[] = {0};
    struct Case {
        const char* what;
        // Null and empty are different. Without a list the walk looks at all the colliders and
        // skips the integrated ones itself, while an empty list tells it that none can be met.
        const unsigned short* list;  // null: no list
        int count;
        std::vector<int> met;
    };
    const Case cases[] = {
        {"no list: the integrated stone is skipped", nullptr, 0, {0}},
        {"the wood listed", wood, 1, {0}},
        {"an empty list", wood, 0, {}},
    };
    for (const Case& k : cases) {
        std::vector<int> met;
        // The sphere of radius 100 contains both balls, so place never decides the result, only
        // the option and the list.
        eSphereCullCollisionIterator it(kAll, 0, 0, kCollideSkipIntegrated, nullptr, mSphere(mVec3(0, 0, 0), 100.0f));
        it.SetProcessFunction(&Recorder::Record, &met);
        // The call is left out for a null list, because passing a count of 0 would mean an empty
        // one and give the third case instead of the first.
        if (k.list) it.SetUnintegratedColliders(model, k.list, k.count);
        it.Traverse();
        EXPECT_EQ(met, k.met) << k.what;
    }
}

TEST_F(PhysicsModelTest, ARayFromInsideASphereCollider) {
    coltest::StaticModels statics(*this);
    MakeMesh({BallPart("wood", 2)});
    eDynamicModel* model = Model(MakeTemplate());
    Apply(model, statics);
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);

    // From z = -0.2 inside the sphere of radius 0.5 down to z = -10.
    eRayCast cast(mVec3(0, 0, -0.2f), mVec3(0, 0, -10), kAll, 0, false);
    // By default a start inside the shape gives no hit, neither at the start nor at the far side.
    EXPECT_FALSE(cast.Intersect()) << "neither switch";
    cast.SetHitFromInside(true);
    // The start itself counts as the hit, hence distance 0. This switch is turned off again below
    // so that the exit point is found by the backface switch alone.
    ASSERT_TRUE(cast.Intersect());
    EXPECT_NEAR(cast.GetHit().distance, 0.0f, 1e-4f);
    cast.SetHitFromInside(false);
    cast.SetCheckBackfaces(true);
    ASSERT_TRUE(cast.Intersect());
    // The ray leaves the sphere at z = -0.5, which is 0.3 below its start at -0.2.
    EXPECT_NEAR(cast.GetHit().distance, 0.3f, 1e-4f) << "the exit point";
    EXPECT_NEAR(cast.GetHit().position.z, -0.5f, 1e-4f);
}

TEST_F(PhysicsModelTest, AStaticAndADynamicPieceAtOneDistanceGiveTheStatic) {
    coltest::StaticModels statics(*this);
    // A stone floor at z = 0.5 over x, y in [-1, 1] below the diagonal x + y = 0, and
    // the wood sphere of radius 0.5 at the origin whose top touches it.
    const eStaticModel* floor = statics.Add({{{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f}, 0}});
    MakeMesh({BallPart("wood", 2)});
    eDynamicModel* model = Model(MakeTemplate());
    Apply(model, statics);
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);

    eRayCast cast(mVec3(0, 0, 10), mVec3(0, 0, -10), kAll, 0, false);
    ASSERT_TRUE(cast.Intersect());
    // Both distances are exact in floats, so the tie is a real one.
    EXPECT_EQ(cast.GetHit().distance, 9.5f);
    EXPECT_EQ(cast.GetHit().geom, floor);
    // Shows that the sphere was really there at the same distance and lost only because of the
    // tie.
    cast.SetSkipStatic(true);
    ASSERT_TRUE(cast.Intersect());
    EXPECT_EQ(cast.GetHit().distance, 9.5f);
    EXPECT_EQ(cast.GetHit().geom, model);
}

// Models whose first collider is a mesh shape of the triangles, one tri list each.
class MeshColliderTest : public PhysicsModelTest {
protected:
    eDynamicModel* MeshModel(const std::vector<fixture::MeshSourceTriangle>& tris,
                             const std::vector<Collider>& others) {
        fixture::MeshShapeData mesh = fixture::BuildMeshShape(tris, 1);
        mesh.shape.node = 0;
        // State -1 together with being first in the mesh keeps this shape in slot 0, which is what
        // callers and the check below count on.
        mesh.shape.meshState = -1;
        mesh.shape.parent = -1;
        mesh.shape.sub = false;
        mesh.shape.surface = 0;
        // The lambda holds a copy of the shape data, since the writer is run later and should not
        // depend on a local of this function.
        std::vector<fixture::RecordWriter> shapes = {
            [mesh](DataFileWriter& w) { fixture::WriteMeshShapeRecord(w, mesh); }};
        for (const Collider& c : others) shapes.push_back(Write(c));
        MakeMeshOf(std::move(shapes));
        eDynamicModel* model = Model(MakeTemplate());
        EXPECT_TRUE(Body(model, 0)->HasMeshShape());
        return model;
    }
};

TEST_F(MeshColliderTest, TheIgnoreMaskHoldsBackMeshCollidersButNotStillSpheres) {
    coltest::StaticModels statics(*this);
    // A mesh collider with a stone triangle at z = 0 over the origin (collider 0), and
    // a wood sphere of radius 0.5 at z = -3 (collider 1); neither moved by physics.
    eDynamicModel* model = MeshModel({{{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, 0}}, {BallPart("wood", 2, -3.0f)});
    ASSERT_EQ(model->GetNumColliderStates(), 2);
    Apply(model, statics);
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);

    // Down from z = 10: the floor at 10, the sphere's top (z = -2.5) at 12.5.
    EXPECT_EQ(CastDown(kAll, 0, kAll, 0).distance, 10.0f);
    // The mask 0x5 covers both stone (0x1) and wood (0x4), yet only the mesh is passed. For meshes
    // the ignore mask applies to each tri list, while a sphere that physics does not move is
    // exempt from it.
    const eRayHit hit = CastDown(kAll, 0x5u, kAll, 0);
    EXPECT_EQ(hit.distance, 12.5f) << "the stone tri list is ignored, the wood sphere is not";
    EXPECT_EQ(hit.colliderIndex, 1);
    EXPECT_EQ(CastDown(0x4u, 0, kAll, 0).distance, 12.5f) << "the hit mask misses the stone";
}

TEST_F(MeshColliderTest, ABodysMeshPairWalksEveryTriListUnderItsHitMask) {
    coltest::StaticModels statics(*this);
    // Stone, wood, stone triangles side by side at z = 0: tri lists 0, 1, 2.
    eDynamicModel* model = MeshModel({{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, 0},
                                      {{4, 0, 0}, {6, 0, 0}, {4, 2, 0}, 2},
                                      {{8, 0, 0}, {10, 0, 0}, {8, 2, 0}, 0}},
                                     {});
    Apply(model, statics);
    eRigidBodyState* mesh = Body(model, 0);
    // A body that belongs to no model. Its own box and hit mask are all that the walk takes from
    // it, and the pair brings in the mesh.
    eRigidBodyState body;
    body.SetCullAABB(mBox(mVec3(-1, -1, -1), mVec3(1, 1, 1)));
    body.SetHitMask(0x1u);
    // Both pairs name piece 1, the wood. With the mesh flag that number does not limit the walk,
    // and without it that piece is the only one looked at.
    eCollisionPair whole(&body, mesh, 0, 1, eCollisionPair::kMeshPair), one(&body, mesh, 0, 1, 0);
    body.AddToPair(&whole);

    struct Recorder {
        static void Record(const eCollisionInfo& info, void* user) {
            static_cast<std::vector<unsigned int>*>(user)->push_back(info.pieceIndex);
        }
    };
    auto cull = [&](const mSphere& sphere) {
        std::vector<unsigned int> pieces;
        // This form of the iterator takes the body and walks the pairs attached to it, instead of
        // searching the world's trees.
        eSphereCullCollisionIterator it(&body, 0, nullptr, sphere);
        it.SetProcessFunction(&Recorder::Record, &pieces);
        it.Traverse();
        return pieces;
    };
    const mSphere everywhere(mVec3(0, 0, 0), 100.0f);
    EXPECT_EQ(cull(everywhere), (std::vector<unsigned int>{0, 2})) << "the wood misses the body's hit mask";
    // The sphere covers x from 8 to 10 and so reaches only the third triangle. The body's own box
    // ends at 1, which shows that it does not narrow the walk.
    EXPECT_EQ(cull(mSphere(mVec3(9, 0.5f, 0), 1.0f)), (std::vector<unsigned int>{2})) << "each list's own box";

    // Without the flag only the pair's own piece, whatever its mask.
    body.RemoveFromPair(&whole);
    body.AddToPair(&one);
    // Piece 1 is wood with the bit 0x4, which the body's hit mask of 0x1 misses. It is still
    // reported, because a pair for a single piece is taken as already decided.
    EXPECT_EQ(cull(everywhere), (std::vector<unsigned int>{1}));
}

TEST_F(PhysicsModelTest, ASubShapesBoxIsPlacedByItsOffset) {
    coltest::StaticModels statics(*this);
    // A compound collider: a wood sphere of radius 0.5 offset to x = 4 (piece 0) and a
    // stone one at its origin (piece 1).
    coltest::ShapeData whole = fixture::PlainShapeData("compound", 5.0f);
    whole.node = 0;
    whole.meshState = -1;
    whole.parent = -1;
    whole.sub = false;
    whole.surface = 0;
    coltest::ShapeData far = fixture::PlainShapeData("far", 0.5f);
    far.surface = 2;
    // Only the far sphere has an offset. With the offset ignored, both pieces would lie at the
    // origin and the first ray would meet nothing at x = 4.
    far.position[0] = 4.0f;
    far.sub = true;
    coltest::ShapeData near = fixture::PlainShapeData("near", 0.5f);
    near.surface = 0;
    near.sub = true;
    MakeMeshOf({[=](DataFileWriter& w) {
        // The compound's box has its centre at x = 2 and a half size of 2.5, so it runs from -0.5
        // to 4.5 and holds both spheres. A smaller box would let a ray miss a piece that is there.
        coltest::WriteCompound(
            w.Object(coltest::kCompoundId), 2, whole, 2,
            [&](DataFileWriter& s) {
                coltest::WritePrimitive(s.Object(coltest::kSphereId), 1, far, {0.5f});
                coltest::WritePrimitive(s.Object(coltest::kSphereId), 1, near, {0.5f});
            },
            {2.0f, 0.0f, 0.0f}, {2.5f, 0.5f, 0.5f});
    }});
    eDynamicModel* model = Model(MakeTemplate());
    ASSERT_EQ(model->GetNumColliderStates(), 1);
    Apply(model, statics);
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);

    // Straight down on the far sphere: its top is at 0.5, so the distance is 9.5, and the mask
    // found is the wood's and not that of the compound, whose surface is 0.
    eRayCast cast(mVec3(4, 0, 10), mVec3(4, 0, -10), kAll, 0, false);
    ASSERT_TRUE(cast.Intersect());
    EXPECT_EQ(cast.GetHit().distance, 9.5f);
    EXPECT_EQ(cast.GetHit().pieceIndex, 0);
    EXPECT_EQ(cast.GetHit().mask.Get()->GetCollisionBits(), 0x4u);
    // The second ray meets the piece without an offset, which shows that the pieces are placed one
    // by one and that the index tells them apart.
    eRayCast origin(mVec3(0, 0, 10), mVec3(0, 0, -10), kAll, 0, false);
    ASSERT_TRUE(origin.Intersect());
    EXPECT_EQ(origin.GetHit().pieceIndex, 1);
}
