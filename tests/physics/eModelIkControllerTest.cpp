// IK controllers: rates from the template, the ring of target states, the blended
// targets, followed nodes and the ground probe against real colliders of dynamic
// models in the physics world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "collision/eSurfaceProperty.h"
#include "core/cStream.h"
#include "scene/eAnimationIkInterval.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "scene/eDynamicModelIkTemplate.h"
#include "physics/eDynamicModelTemplate.h"
#include "tests/collision/CollisionData.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/physics/ModelFixture.h"
#include "tools/lib/AnimationWriter.h"
#include "tests/support/Frames.h"

namespace {

using fixture::DataFileWriter;
using fixture::DynamicMeshData;

// Absolute bound on one component, shared by positions, unit axes and weights. The stream test can
// hold the controller's position to it because 1.5, -2.25 and 300 are exact multiples of 1/2048.
constexpr float kIkTol = 1e-4f;
constexpr int kWoodSurface = 2;  // surface 2 of the ground set: mask 0x4

void ExpectIkVec(const mVec3& a, const mVec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, kIkTol) << what;
    EXPECT_NEAR(a.y, b.y, kIkTol) << what;
    EXPECT_NEAR(a.z, b.z, kIkTol) << what;
}

// A box collider of the half-size on node 0, its rows given.
fixture::RecordWriter BoxCollider(float half, std::array<float, 3> at, std::array<float, 9> rows = {1, 0, 0, 0, 1, 0, 0, 0, 1}) {
    // The half-diagonal of a cube is sqrt(3) = 1.732 times its half-size, so 1.75 gives a radius
    // just large enough to hold the corners.
    fixture::ShapeData s = fixture::PlainShapeData("box", half * 1.75f);
    s.surface = kWoodSurface;
    for (int i = 0; i < 3; ++i) s.position[i] = at[i];
    for (int i = 0; i < 9; ++i) s.rows[i] = rows[i];
    // The shape and half-size are captured by value because the returned writer runs after this
    // function has ended.
    return [s, half](DataFileWriter& w) { coltest::WritePrimitive(w.Object(coltest::kBoxId), 1, s, {half, half, half}); };
}

// Builds small models in the physics world and drives IK controllers on them. Some tests use a
// bare controller of their own; the probe tests use the members below, where ProbeFrom has to come
// before Probe because it fills in the template, model and node transforms that Probe passes on.
class IkTest : public modeltest::PhysicsWorldTest {
protected:
    // A leg: nodes 1, 2, 3 each under the one before, one unit apart down Z; one IK
    // control over them; the colliders given.
    eDynamicModel* Leg(std::vector<fixture::RecordWriter> shapes = {}) {
        DynamicMeshData m;
        m.nodes.push_back({-1, fixture::IdentityFrame(), "root"});
        for (int i = 1; i <= 3; ++i) {
            // Node 1 hangs at z = 3 and the next two step down by 1, so the bind pose has nodes 1,
            // 2 and 3 at z = 3, 2 and 1, and the sole, one unit below the foot, at z = 0.
            m.nodes.push_back({i - 1, fixture::IdentityFrame(0.0f, 0.0f, i == 1 ? 3.0f : -1.0f), "n" + std::to_string(i)});
        }
        m.nodeOrder = {0, 1, 2, 3};
        fixture::IkControlData leg;
        leg.name = "leg";
        leg.chainNodes = {1, 2, 3};
        // -1 stands for no joint. This mesh has none, which is why
        // NothingToSolveSwitchesTheControllerOff can use joint 0 as an index out of range.
        leg.chainJoints = {-1, -1, -1};
        leg.effector = fixture::IdentityFrame(0.0f, 0.0f, -1.0f);  // the sole, a unit below the foot
        m.ikControls = {leg};
        m.shapes = std::move(shapes);
        m.states.resize(1);
        // The counter gives each mesh a fresh number, and Build refers to the mesh by the
        // counter's current value. Mesh and Build therefore belong together, with no other
        // increment between them.
        Mesh(m, ++meshes);
        return Build();
    }
    // A model of nothing but the colliders, active in the world.
    eDynamicModel* Ground(std::vector<fixture::RecordWriter> shapes) {
        DynamicMeshData m = modeltest::Skeleton(1);
        m.shapes = std::move(shapes);
        m.states.resize(1);
        Mesh(m, ++meshes);
        eDynamicModel* model = Build();
        model->SetGeomFlagsOnOff(eGeom::kActive, 0);
        return model;
    }
    // Reads a new template for the mesh registered last and makes a model of it. Because the
    // template is read afresh on every call, a test may change its IK templates without touching
    // those of another model.
    eDynamicModel* Build() {
        fixture::DynamicModelTemplateData d;
        d.meshType = modeltest::kMeshType;
        d.mesh = {modeltest::kMeshType, static_cast<uint32_t>(meshes)};
        d.secondaryControllers = 0;
        d.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
        bool ok = false;
        eDynamicModelTemplate* t =
            ReadBlock<eDynamicModelTemplate>([&](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok);
        EXPECT_TRUE(ok);
        eDynamicModel* model = Model(t);
        // The surface and mask sets go on before the loop, in which each collider state caches its
        // collision mask and hard surface. The probe tests pick the ground out by such a mask: 0x4
        // finds it and 0x1 does not.
        model->SetAppliedPhysicsSets(statics.surfaces, statics.masks);
        for (int i = 0; i < model->GetNumColliderStates(); ++i) {
            model->GetColliderStates()[i].CacheCollisionMask();
            model->GetColliderStates()[i].CacheHardSurface();
        }
        return model;
    }
    // One single-node IK control per entry of `controls`, on nodes 1, 2, ...
    eDynamicModel* Controls(int controls) {
        // One node more than there are controls, since node 0 is the root and stays free: control
        // i moves node i + 1.
        DynamicMeshData m = modeltest::Skeleton(controls + 1);
        for (int i = 0; i < controls; ++i) {
            fixture::IkControlData c;
            c.name = "c" + std::to_string(i);
            c.chainNodes = {i + 1};
            c.chainJoints = {-1};
            m.ikControls.push_back(c);
        }
        Mesh(m, ++meshes);
        return Build();
    }
    // An interval naming the controller entry `entry` (of no enumeration).
    const eAnimationIkInterval* Interval(uint32_t entry, float value, bool option) {
        fixture::IkIntervalData d;
        d.entry = entry;
        d.value = value;
        d.option = option;
        bool ok = false;
        const eAnimationIkInterval* interval =
            ReadBlock<eAnimationIkInterval>([&](DataFileWriter& w) { fixture::WriteIkInterval(w, d); }, &ok);
        EXPECT_TRUE(ok);
        return interval;
    }
    // The template of the first IK control. Tests write their settings straight into it before the
    // controller is updated.
    eDynamicModelIkTemplate* Ik(eDynamicModel* model) { return model->GetModelTemplate()->GetIkTemplates().Get(0); }

    // The node transforms of the model, with node 3 (the foot) placed at `foot`.
    std::vector<mOCS> Nodes(eDynamicModel* model, const mOCS& foot) {
        // Works on a copy, so moving the foot leaves the model's own transforms alone. Node 3 must
        // exist, which holds for the leg.
        std::vector<mOCS> nodes(model->GetUpdateState().nodes.GetSize(), mOCS::Identity());
        for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = model->GetUpdateState().nodes[static_cast<int>(i)];
        nodes[3] = foot;
        return nodes;
    }

    // An interval-driven controller of the leg that probes from the foot (node 3),
    // standing at `foot`, with the hit mask.
    void ProbeFrom(eDynamicModel* leg, unsigned int hitMask, const mOCS& foot) {
        rig = leg;
        rigTemplate = Ik(leg);
        rigTemplate->node = 3;
        rigTemplate->hitMask = hitMask;
        // The flags are set directly instead of going through a playing animation. followNode is
        // not switched on here, so the target has to come from a probe of the colliders.
        probe.flags = eModelIkController::kInterval | eModelIkController::kEnabled;
        feet = Nodes(leg, foot);
    }
    // Time is given in ticks, 600 to one unit of the probe timer: 60 ticks move the timer by 0.1.
    void Probe(int ticks) { probe.UpdateIkTargets(feet.data(), cTimeValue(ticks), rigTemplate, rig); }

    coltest::StaticModels statics{*this};
    int meshes = 0;
    eDynamicModel* rig = nullptr;
    eDynamicModelIkTemplate* rigTemplate = nullptr;
    eModelIkController probe;
    // The transforms handed to the controller. A test may overwrite feet[3] between two calls of
    // Probe to move the foot.
    std::vector<mOCS> feet;
};

const eSurfacePropertyHandle kNoSurface;

// --- States ---------------------------------------------------------------------------------------

TEST_F(IkTest, NewStatesStartAtOneThenZeroAndTheFifthIsDropped) {
    eModelIkController c;
    std::vector<eModelIkState*> made;
    for (int i = 0; i < 5; ++i) {
        // The arguments are the target frame, the geom it sits on and the collider in that geom
        // (-1 for none), the surface, the followed node, the mode, the blend rate, whether a new
        // state is made, and whether the state is automatic.
        eModelIkState* s = c.SetTarget(fixture::At(static_cast<float>(i), 0, 0), nullptr, -1, kNoSurface, -1,
                                       eModelIkState::kPosition, 0.01f * static_cast<float>(i + 1), true, false);
        made.push_back(s);
    }
    ASSERT_NE(made[0], nullptr);
    // The first target has no other to blend from and counts in full at once. The second starts at
    // 0 so that it can be blended in.
    EXPECT_EQ(made[0]->weight, 1.0f);
    EXPECT_EQ(made[1]->weight, 0.0f);
    EXPECT_EQ(made[4], nullptr) << "a fifth state";
    EXPECT_EQ(c.GetNumStates(), 4);
    EXPECT_EQ(c.GetCurrentState(), made[3]);
    // Every state takes the last rate that was set; the dropped call set none.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(made[static_cast<size_t>(i)]->blendRate, 0.04f);

    // Without a new state the current one takes the target.
    eModelIkState* same =
        c.SetTarget(fixture::At(9, 9, 9), nullptr, -1, kNoSurface, 2, eModelIkState::kAim, 0.5f, false, true);
    EXPECT_EQ(same, made[3]);
    EXPECT_EQ(same->target.position, mVec3(9, 9, 9));
    EXPECT_EQ(same->mode, eModelIkState::kAim);
    EXPECT_EQ(same->followedNode, 2);
    EXPECT_EQ(same->automatic, 1);

    // The index counts from the first state of the ring, so 1 is the second state made. The ring
    // holds indices 0 to 3, which puts 4 and -1 just outside it at either end.
    c.SetCurrentState(1);
    EXPECT_EQ(c.GetCurrentState(), made[1]);
    c.SetCurrentState(4);
    c.SetCurrentState(-1);
    EXPECT_EQ(c.GetCurrentState(), made[1]) << "no such state: nothing";
}

TEST_F(IkTest, CompletedStatesGoButTheCurrentOneStaysWhileEnabled) {
    eModelIkController c;
    eModelIkState* first =
        c.SetTarget(fixture::At(0, 0, 0), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0.1f, true, false);
    eModelIkState* second =
        c.SetTarget(fixture::At(1, 0, 0), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0.1f, true, false);
    c.SetTarget(fixture::At(2, 0, 0), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0.1f, true, false);
    second->weight = 0.5f;
    c.GetCurrentState()->weight = 0.0f;
    first->weight = 0.0f;
    c.Enable(true);
    // The first state is at 0 and not current, so it goes. The second still has weight 0.5. The
    // third is also at 0 but is the current one, and an enabled controller keeps that so it can
    // blend in.
    c.RemoveCompletedStates();
    EXPECT_EQ(c.GetNumStates(), 2);
    EXPECT_EQ(c.GetFirstState(), second);
    ASSERT_NE(c.GetCurrentState(), nullptr);
    c.Enable(false);
    // With the controller disabled, the current state at 0 loses its protection and goes as well.
    // The current pointer becomes null and does not pass to the second state, although that one is
    // still in the ring.
    c.RemoveCompletedStates();
    EXPECT_EQ(c.GetNumStates(), 1);
    EXPECT_EQ(c.GetCurrentState(), nullptr);
    EXPECT_EQ(c.GetFirstState(), second);
}

TEST_F(IkTest, ATargetOnAModelRidesOnItsCollider) {
    eDynamicModel* ground = Ground({BoxCollider(1.0f, {5, 0, 0})});
    ground->SetLocalToWorld(fixture::At(0, 10, 0));
    // Moving the model does not by itself give this test current collider frames, so they are
    // updated here before one is read.
    ground->UpdateColliders(ground->GetMesh(), cTimeValue(0), true, true);
    mOCS collider;
    ground->GetColliderToWorld(0, &collider);
    // Stops the test here if the collider did not follow the model, since the offsets below are
    // worked out from its place at (5, 10, 0).
    ASSERT_NEAR(collider.position.y, 10.0f, kIkTol);

    eModelIkController c;
    eModelIkState* s =
        c.SetTarget(fixture::At(6, 10, 1), ground, 0, kNoSurface, -1, eModelIkState::kPosition, 0.1f, true, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetTargetGeom(), ground);
    EXPECT_EQ(s->collider, 0);
    // The target (6, 10, 1) less the collider's origin (5, 10, 0) gives (1, 0, 1). Neither frame
    // is turned, so the subtraction is enough.
    ExpectIkVec(s->relativeTarget.position, mVec3(1, 0, 1), "the target in the collider's frame");
    // A state with a target geom is linked into a ring on that geom, which lets the geom reach the
    // states that ride on it.
    EXPECT_EQ(ground->GetFirstIkTargetState(), s);

    // The geom's own frame without a collider.
    c.SetTarget(fixture::At(6, 10, 1), ground, -1, kNoSurface, -1, eModelIkState::kPosition, 0.1f, false, false);
    // With collider -1 the model's origin (0, 10, 0) is taken off instead, which leaves (6, 0, 1).
    // The state was reused, so the pointer s still refers to it.
    ExpectIkVec(s->relativeTarget.position, mVec3(6, 0, 1), "the target in the model's frame");
    EXPECT_EQ(ground->GetFirstIkTargetState(), s) << "still riding";

    // Moved off the geom, the state leaves its ring.
    c.SetTarget(fixture::At(0, 0, 0), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0.1f, false, false);
    EXPECT_EQ(s->GetTargetGeom(), nullptr);
    EXPECT_EQ(s->collider, -1);
    // The ring on the geom is empty again. A state left linked there would still be reachable from
    // a geom it no longer depends on.
    EXPECT_EQ(ground->GetFirstIkTargetState(), nullptr);
    c.RemoveAllStates();
}

TEST_F(IkTest, BlendedTargetsWeighPositionsOrientationsAndAims) {
    eModelIkController c;
    mOCS turned = fixture::At(0, 4, 0);
    // Heading 90 turns the Y axis from (0, 1, 0) to (-1, 0, 0), which is what the orientation
    // check below expects.
    turned.basis.SetHPR(90.0f, 0.0f, 0.0f);
    eModelIkState* a =
        c.SetTarget(fixture::At(2, 0, 0), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0, true, false);
    eModelIkState* b = c.SetTarget(turned, nullptr, -1, kNoSurface, -1, eModelIkState::kPositionAndOrientation, 0, true, false);
    eModelIkState* d =
        c.SetTarget(fixture::At(0, 0, 8), nullptr, -1, kNoSurface, -1, eModelIkState::kAim, 0, true, false);
    a->weight = 0.25f;
    b->weight = 0.75f;
    d->weight = 1.0f;
    mOCS target, aim;
    // The outputs start at -1, a value no fraction can take, so one that is left unwritten fails
    // its check.
    float p = -1, o = -1, m = -1;
    c.ComputeIkBlendedTargets(&target, &aim, &p, &o, &m);
    // 0.25 * (2, 0, 0) + 0.75 * (0, 4, 0) = (0.5, 3, 0). The aim state has weight 1 but adds
    // nothing to the position.
    ExpectIkVec(target.position, mVec3(0.5f, 3.0f, 0.0f), "position weighted by 0.25 and 0.75");
    ExpectIkVec(target.basis.Y, mVec3(-1, 0, 0), "the only orientation is heading 90");
    ExpectIkVec(aim.position, mVec3(0, 0, 8), "the aim");
    EXPECT_NEAR(p, 0.5f, kIkTol);  // P = 1, A = 1
    // Position and aim weights share the total P + A = 2, which gives each of them 1 / 2. The
    // orientation comes from the second state alone, so its part is 0.75 / 2 = 0.375.
    EXPECT_NEAR(o, 0.375f, kIkTol);
    EXPECT_NEAR(m, 0.5f, kIkTol);

    // Orientation-only states weigh nothing at all.
    a->mode = b->mode = d->mode = eModelIkState::kOrientation;
    // The states keep their weights, but none of them is a position or an aim, so P + A is 0. The
    // fractions must then come back as 0, not as the quotient 0 / 0.
    c.ComputeIkBlendedTargets(&target, &aim, &p, &o, &m);
    EXPECT_EQ(p, 0.0f);
    EXPECT_EQ(o, 0.0f);
    EXPECT_EQ(m, 0.0f);
}

// --- Targets the controller makes -----------------------------------------------------------------

TEST_F(IkTest, RatesComeFromTheBlendTimes) {
    eDynamicModel* model = Leg();
    eDynamicModelIkTemplate* t = Ik(model);
    // Following a node gives the controller a target without a ground to probe, so a state exists
    // whose rate can be checked.
    t->followNode = true;
    t->node = 3;
    struct Case {
        float in, out;
        float inRate, outRate, stateRate;
    };
    // A time of 0.5 is 300 ticks, hence 1/300 per tick. A time of zero or less gives 10000, which
    // completes the blend within a tick. The state's rate fits the mean of the two times: 0 and
    // 0.5 average 0.25, or 150 ticks, and 0 and -1 average below zero, so 10000 again.
    const Case cases[] = {
        {0.5f, 0.5f, 1.0f / 300.0f, 1.0f / 300.0f, 1.0f / 300.0f},
        {0.0f, 0.5f, 10000.0f, 1.0f / 300.0f, 1.0f / 150.0f},
        {0.0f, -1.0f, 10000.0f, 10000.0f, 10000.0f},
    };
    for (const Case& k : cases) {
        // A new controller for each case, so that the state examined is one created under that
        // case's blend times.
        eModelIkController c;
        c.flags = eModelIkController::kInterval | eModelIkController::kEnabled;
        t->blendTimes.Set(k.in, k.out);
        std::vector<mOCS> nodes = Nodes(model, fixture::At(0, 0, 1));
        // No time passes in this update, yet the rates are still set and the state is still made.
        c.UpdateIkTargets(nodes.data(), cTimeValue(0), t, model);
        EXPECT_FLOAT_EQ(c.blendInRate, k.inRate) << k.in;
        EXPECT_FLOAT_EQ(c.blendOutRate, k.outRate) << k.out;
        ASSERT_NE(c.GetCurrentState(), nullptr);
        EXPECT_FLOAT_EQ(c.GetCurrentState()->blendRate, k.stateRate);
    }
}

TEST_F(IkTest, AFollowedNodeKeepsOneStateAndWeightsAdvance) {
    eDynamicModel* model = Leg();
    eDynamicModelIkTemplate* t = Ik(model);
    t->followNode = true;
    t->node = 3;
    // Template mode 2 becomes kAim in the state; the probe test below sets 0 and gets kPosition.
    t->targetMode = 2;
    eModelIkController c;
    c.flags = eModelIkController::kInterval | eModelIkController::kEnabled;
    std::vector<mOCS> nodes = Nodes(model, fixture::At(1, 2, 3));
    c.UpdateIkTargets(nodes.data(), cTimeValue(30), t, model);
    ASSERT_EQ(c.GetNumStates(), 1);
    eModelIkState* s = c.GetCurrentState();
    EXPECT_EQ(s->followedNode, 3);
    EXPECT_EQ(s->mode, eModelIkState::kAim);
    EXPECT_EQ(s->automatic, 1);
    EXPECT_EQ(s->target.position, mVec3(1, 2, 3));
    EXPECT_NEAR(c.weight, 0.1f, kIkTol) << "30 ticks at 1/300";

    // The node moves between two updates. The existing state must take the new position in place,
    // because a new state on every update would soon fill the ring of four.
    nodes[3] = fixture::At(4, 5, 6);
    c.UpdateIkTargets(nodes.data(), cTimeValue(30), t, model);
    EXPECT_EQ(c.GetNumStates(), 1);
    EXPECT_EQ(c.GetCurrentState(), s);
    EXPECT_EQ(s->target.position, mVec3(4, 5, 6));
    EXPECT_NEAR(c.weight, 0.2f, kIkTol);

    // Disabling does not drop the weight at once. It falls by the blend-out rate, from 0.2 by 15 /
    // 300 = 0.05 to 0.15.
    c.Enable(false);
    c.UpdateIkTargets(nodes.data(), cTimeValue(15), t, model);
    EXPECT_NEAR(c.weight, 0.15f, kIkTol);
    EXPECT_EQ(c.flags & (eModelIkController::kRetarget | eModelIkController::kProbeMakesState), 0);
}

TEST_F(IkTest, TheProbeFindsTheGroundBelowTheNode) {
    // The leg's own box around the foot is passed; the ground's top is at z = 0.
    eDynamicModel* model = Leg({BoxCollider(0.1f, {0, 0, 0.3f})});
    // The leg has to be active for its own box to be in the world at all. Without this the test
    // would pass even if the probe did not skip its own model.
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);
    // The box is centred at z = -4 with a half-size of 4, which puts its top face at z = 0.
    eDynamicModel* ground = Ground({BoxCollider(4.0f, {0, 0, -4})});
    ProbeFrom(model, 0x4u, fixture::At(0, 0, 0.3f));
    rigTemplate->targetMode = 0;
    Probe(6);

    ASSERT_EQ(probe.GetNumStates(), 1);
    const eModelIkState* s = probe.GetCurrentState();
    ExpectIkVec(s->target.position, mVec3(0, 0, 0), "on the ground's top");
    ExpectIkVec(s->target.basis.Z, mVec3(0, 0, 1), "Z along the normal");
    // Node Y (0, 1, 0) crossed with the normal (0, 0, 1) gives X = (1, 0, 0), and the normal
    // crossed with that X gives Y = (0, 1, 0).
    ExpectIkVec(s->target.basis.X, mVec3(1, 0, 0), "X from the node's Y");
    ExpectIkVec(s->target.basis.Y, mVec3(0, 1, 0), "Y completes it");
    EXPECT_EQ(s->GetTargetGeom(), ground);
    EXPECT_EQ(s->collider, 0);
    EXPECT_EQ(s->mode, eModelIkState::kPosition);
    // The target came from a hit on a collider, so the state records the geom and collider and no
    // followed node.
    EXPECT_EQ(s->followedNode, -1);
    EXPECT_EQ(s->automatic, 1);
    // A probe sets the timer to 0, from where it counts toward the next one.
    EXPECT_EQ(probe.probeTimer, 0.0f);
    EXPECT_TRUE(probe.IsEnabled());

    // The timer counts while no probe is due.
    Probe(60);
    // 60 ticks at 600 to the unit make 0.1. A second probe in this call would have put the timer
    // back to 0.
    EXPECT_NEAR(probe.probeTimer, 0.1f, kIkTol);
    // The controller is a member of the fixture and outlives the test body. Its state is linked to
    // the ground's ring, so it is taken off here, before the fixture is torn down.
    probe.RemoveAllStates();
}

TEST_F(IkTest, AProbeOnATiltedBoxTakesItsFaceNormal) {
    // Turned 30 degrees about X: the top face's normal is (0, -sin 30, cos 30).
    const float s30 = 0.5f, c30 = 0.8660254f;
    // The nine numbers are the box's X, Y and Z axes as rows, so the last row is the normal of the
    // top face. The box turns about its own centre at (0, 0, -4), not about the origin.
    Ground({BoxCollider(4.0f, {0, 0, -4}, {1, 0, 0, 0, c30, s30, 0, -s30, c30})});
    ProbeFrom(Leg(), 0xFFFFFFFFu, fixture::At(0, 0, 0.3f));
    Probe(6);
    ASSERT_EQ(probe.GetNumStates(), 1);
    // The face is met at z = 4 / 0.866 - 4 = 0.619, which is above the foot at 0.3. The probe must
    // therefore start some way above the node; a ray from the node itself would begin inside the
    // box.
    const mOCS& f = probe.GetCurrentState()->target;
    // The face plane: (p - centre) . n = 4, so at x = y = 0, z = 4 / cos 30 - 4.
    ExpectIkVec(f.position, mVec3(0, 0, 4.0f / c30 - 4.0f), "where the ray meets the face");
    ExpectIkVec(f.basis.Z, mVec3(0, -s30, c30), "the face normal");
    // Node Y (0, 1, 0) crossed with the normal (0, -0.5, 0.866) is (0.866, 0, 0), which is why the
    // product has to be normalised. On level ground it already has length 1.
    ExpectIkVec(f.basis.X, mVec3(1, 0, 0), "normalise(node Y x normal)");
    ExpectIkVec(f.basis.Y, mVec3(0, c30, s30), "normal x X");
    probe.RemoveAllStates();
}

TEST_F(IkTest, ATargetFarAcrossZIsProbedTwoUnitsFromTheNode) {
    // The top face reaches 4 units out from the centre, so there is ground under x = 2 and x = 3
    // alike. The x of the hit shows whether the distance was limited, not where the ground ends.
    Ground({BoxCollider(4.0f, {0, 0, -4})});
    ProbeFrom(Leg(), 0x4u, fixture::At(0, 0, 0.3f));
    // An automatic state 3 units along X from the foot, on nothing.
    eModelIkState* s =
        probe.SetTarget(fixture::At(3, 0, 0), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0.1f, true, true);
    Probe(6);  // the timer is not running: a probe is due
    ASSERT_EQ(probe.GetNumStates(), 1) << "the automatic state is retargeted";
    EXPECT_EQ(probe.GetCurrentState(), s);
    // The distance is measured across Z from the foot at (0, 0): the target at x = 3 is brought in
    // to x = 2, and the probe from there sets z to the ground's top at 0.
    ExpectIkVec(s->target.position, mVec3(2, 0, 0), "pulled back to 2 across Z");
    probe.RemoveAllStates();
}

TEST_F(IkTest, NoHitDisablesTheController) {
    Ground({BoxCollider(4.0f, {0, 0, -4})});
    // Ten units above the top face is beyond the probe's reach, though the ground lies straight
    // below.
    ProbeFrom(Leg(), 0x4u, fixture::At(0, 0, 10));
    Probe(6);
    EXPECT_FALSE(probe.IsEnabled());
    EXPECT_EQ(probe.GetNumStates(), 0);
    // A hit mask the ground does not carry finds nothing either.
    rigTemplate->hitMask = 0x1u;
    // The foot is back at a height where the earlier probes hit, so now the mask alone can cause
    // the miss.
    feet[3] = fixture::At(0, 0, 0.3f);
    // The first miss switched the controller off, so it has to be enabled again before the second
    // probe can show anything.
    probe.Enable(true);
    Probe(6);
    EXPECT_FALSE(probe.IsEnabled());
}

// --- The model's side -----------------------------------------------------------------------------

TEST_F(IkTest, TheLastIntervalNamingAControllerWins) {
    eDynamicModel* model = Controls(4);
    const eAnimationIkInterval* a = Interval(0x00010000u, 1.0f, false);
    const eAnimationIkInterval* b = Interval(0x00010000u, 2.0f, true);
    const eAnimationIkInterval* other = Interval(0x00020002u, 3.0f, true);
    // The entries are first set to the default pair so that controllers 1 and 3 answer to none of
    // the intervals; 0 and 2 then get theirs from the intervals themselves.
    for (int i = 0; i < 4; ++i) model->GetModelTemplate()->GetIkTemplates().Get(i)->controllerEntry = cEnumeration::Pair();
    model->GetModelTemplate()->GetIkTemplates().Get(0)->controllerEntry = a->GetController();
    model->GetModelTemplate()->GetIkTemplates().Get(2)->controllerEntry = other->GetController();
    // Controller 0 took its entry from interval a, yet is found through b, so the lookup goes by
    // the value of the pair.
    ASSERT_EQ(model->GetIkControllerFromEnum(b->GetController()), 0);

    // 1 was interval-driven and is named no more; 2 was switched on by the game.
    eModelIkController& one = model->GetIkController(1);
    one.flags = eModelIkController::kEnabled | eModelIkController::kActive | eModelIkController::kInterval;
    model->EnableIkController(2, true);
    eModelIkController& zero = model->GetIkController(0);
    // A flag left over from earlier use, set so that the check below can show that switching on
    // clears it.
    zero.flags = eModelIkController::kProbeMakesState;

    // The list may hold null entries, which are passed over. Both a and b name controller 0, and b
    // comes later, so its value 2 and its option are the ones expected.
    const eAnimationIkInterval* list[] = {a, nullptr, b};
    model->EnableIkIntervalControllers(3, list);
    EXPECT_TRUE(zero.IsEnabled());
    EXPECT_TRUE(zero.IsActive());
    EXPECT_TRUE(zero.IsMarkedAsInterval());
    EXPECT_TRUE(zero.flags & eModelIkController::kRetargetBelowOne) << "the option of the last interval";
    EXPECT_FALSE(zero.flags & eModelIkController::kProbeMakesState);
    EXPECT_EQ(zero.probeInterval, 2.0f);
    EXPECT_TRUE(model->GetUpdateFlags() & eDynamicModel::kUpdateIkIntervals);
    // Controller 1 carries the interval mark, so losing its interval switches it off. Controller 2
    // is just as unnamed here but lacks the mark, and so stays on.
    EXPECT_FALSE(one.IsEnabled());
    EXPECT_TRUE(model->GetIkController(2).IsEnabled());

    const eAnimationIkInterval* named[] = {other};
    model->EnableIkIntervalControllers(1, named);
    EXPECT_FALSE(model->GetIkController(2).IsMarkedAsInterval()) << "switched on by other means: left alone";
    // Had the interval taken the controller over, this would read 3, the value of the interval
    // that names it.
    EXPECT_EQ(model->GetIkController(2).probeInterval, -1.0f);
    EXPECT_FALSE(zero.IsEnabled()) << "no longer named";
    EXPECT_FALSE(model->GetIkController(3).IsEnabled()) << "never named, never touched";
}

TEST_F(IkTest, AnAnimationsIntervalSwitchesItsControllerOn) {
    eDynamicModel* model = Controls(1);
    fixture::AnimationData a;
    fixture::IkIntervalData interval;
    interval.entry = 0x00010000u;
    interval.start = 0.0f;
    interval.end = 1.0f;
    interval.value = 1.5f;
    interval.option = true;
    a.ikIntervals = {interval};
    Clip(1, 1.0f, false);
    eAnimation* animation = Animation(1, 1, 0, a);
    ASSERT_EQ(animation->GetNumIkIntervals(), 1);
    eDynamicModelIkTemplate* t = Ik(model);
    // The pair is copied from the interval as the animation read it, so the controller matches
    // whatever the entry number was turned into.
    t->controllerEntry = animation->GetIkIntervalList().Get(0)->GetController();
    t->followNode = true;  // no ground to probe
    t->node = 1;

    ASSERT_TRUE(model->PlayAnimation(0, cHandleT<eAnimation>(animation), 0.0f));
    // Ten ticks into a clip of length 1 the animation is still near its start, well inside the
    // interval from 0 to 1. This single update has to find the interval, switch the controller on
    // and make its target.
    model->Update(cTimeValue(10), cTimeValue(10));
    const eModelIkController& c = model->GetIkController(0);
    EXPECT_TRUE(c.IsEnabled());
    EXPECT_TRUE(c.IsActive());
    EXPECT_TRUE(c.IsMarkedAsInterval());
    EXPECT_TRUE(c.flags & eModelIkController::kRetargetBelowOne);
    EXPECT_EQ(c.probeInterval, 1.5f);
    EXPECT_EQ(c.GetNumStates(), 1) << "its own target, made in the same update";
    EXPECT_TRUE(model->IsNodeControllerActive(0));
}

// --- The IK state stream ------------------------------------------------------------------------------

TEST_F(IkTest, AControllerRoundTripsWithinItsFixedPointSteps) {
    eDynamicModel* from = Controls(2);
    eDynamicModel* to = Controls(2);
    eModelIkController& c = from->GetIkController(1);
    // Positions are stored with 11 fraction bits, a step of 1/2048, and angles with 2, a step of a
    // quarter degree. These values fall on such steps, which leaves only rounding in the
    // conversions to allow for.
    c.frame.position.Set(1.5f, -2.25f, 300.0f);
    c.frame.basis.SetHPR(30.0f, -20.0f, 10.0f);
    c.weight = 0.625f;
    const eModelIkState::eModelIkMode modes[] = {eModelIkState::kPosition, eModelIkState::kPositionAndOrientation,
                                                 eModelIkState::kAim};
    for (int i = 0; i < 3; ++i) {
        mOCS f = fixture::At(0.1f * static_cast<float>(i), -7.0f, 2.0f);
        f.basis.SetHPR(-45.0f * static_cast<float>(i), 5.0f, 0.0f);
        // The followed nodes are -1, 0 and 1, so a negative index is stored too. The states are
        // made automatic here to show that reading clears that mark.
        eModelIkState* s = c.SetTarget(f, nullptr, -1, kNoSurface, i - 1, modes[i], 0.125f, true, true);
        s->weight = 0.25f * static_cast<float>(i + 1);
    }
    // The newest state would be current by default. Choosing the middle one shows that the index
    // is really stored and restored.
    c.SetCurrentState(1);

    uint8_t buffer[256] = {};
    cOutStream out(buffer, sizeof(buffer), false);
    from->WriteIkState(1, out, true);
    ASSERT_FALSE(out.IsOverflow());
    // The reader gets exactly the bytes that were written, so reading even slightly more than the
    // writer produced would show up as an underflow.
    cInStream in(buffer, out.NumBytesWritten());
    to->ReadIkState(1, in, true);
    EXPECT_FALSE(in.IsUnderflow());

    const eModelIkController& r = to->GetIkController(1);
    ExpectIkVec(r.frame.position, c.frame.position, "14.11 steps");
    mVec3 hpr;
    r.frame.basis.GetHPR(&hpr);
    // Half of the quarter-degree step, the largest error that rounding to the nearest step can
    // leave.
    EXPECT_NEAR(hpr.x, 30.0f, 0.125f);
    EXPECT_NEAR(hpr.y, -20.0f, 0.125f);
    EXPECT_NEAR(hpr.z, 10.0f, 0.125f);
    EXPECT_EQ(r.weight, 0.625f);
    ASSERT_EQ(r.GetNumStates(), 3);
    const eModelIkState* s = r.GetFirstState();
    const eModelIkState* w = c.GetFirstState();
    // Both rings are walked side by side, which also checks that the states come back in the order
    // they had.
    for (int i = 0; i < 3; ++i, s = eModelIkController::GetNextState(s), w = eModelIkController::GetNextState(w)) {
        SCOPED_TRACE(i);
        // 0.1 and 0.2 are not multiples of 1/2048, so unlike the controller's own position this
        // one is allowed a whole step.
        EXPECT_NEAR(s->target.position.x, w->target.position.x, 1.0f / 2048.0f);
        ExpectIkVec(s->target.basis.Y, w->target.basis.Y, "9.2 angles");
        EXPECT_EQ(s->mode, modes[i]);
        EXPECT_EQ(s->followedNode, i - 1);
        EXPECT_EQ(s->weight, w->weight);
        EXPECT_EQ(s->blendRate, 0.125f);
        EXPECT_EQ(s->automatic, 0) << "cleared on reading";
    }
    EXPECT_EQ(r.GetCurrentState(), eModelIkController::GetNextState(r.GetFirstState()));
    // Reading changes the targets and weights behind the pose, so the model is marked to work out
    // its nodes again.
    EXPECT_TRUE(to->GetUpdateFlags() & eDynamicModel::kUpdateNodes);

    // Only the full form, and only controllers the model has.
    cOutStream none(buffer, sizeof(buffer), false);
    from->WriteIkState(1, none, false);
    from->WriteIkState(2, none, true);
    from->WriteIkState(-1, none, true);
    // The model has controllers 0 and 1, so 2 and -1 lie just outside. All three calls must leave
    // the stream untouched, without even a partial record.
    EXPECT_EQ(none.GetCurrentOffset(), 0);
    c.RemoveAllStates();
}

TEST_F(IkTest, ACountOutsideZeroToFourIsACorruptRecord) {
    eDynamicModel* model = Controls(1);
    // The ring holds four states, so 5 is the first count too many and 4 the largest that is
    // valid. The other two try the ends of the signed range, where a plain upper limit would let
    // -1 through.
    for (int count : {5, 0x7FFFFFFF, -1, 4}) {
        SCOPED_TRACE(count);
        eModelIkController& c = model->GetIkController(0);
        // The controller is given flags and a state beforehand, so that a record that is refused
        // visibly resets it.
        c.flags = eModelIkController::kEnabled | eModelIkController::kActive;
        c.SetTarget(fixture::At(1, 1, 1), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0.1f, true, false);
        uint8_t buffer[512] = {};
        cOutStream out(buffer, sizeof(buffer), false);
        // The record is put together by hand in the reader's order: position, angles, weight, then
        // the 32-bit count. Each state adds its position, angles, mode, followed node and two
        // fractions, and the index of the current state ends the record.
        for (int i = 0; i < 3; ++i) out.Write(0.5f, 14, 11, false);
        for (int i = 0; i < 3; ++i) out.Write(0.0f, 9, 2, true);
        out.Write(0.5f, true);
        out.Write(count, 32, false);
        // Whole records follow, as many as the count says (at most five).
        for (int k = 0; k < (count > 0 && count < 6 ? count : 5); ++k) {
            for (int i = 0; i < 3; ++i) out.Write(1.0f, 14, 11, false);
            for (int i = 0; i < 3; ++i) out.Write(0.0f, 9, 2, true);
            out.Write(1, 4, false);
            out.Write(static_cast<short>(-1), 16, false);
            out.Write(0.5f, true);
            out.Write(0.5f, true);
        }
        out.Write(0, 32, false);
        cInStream in(buffer, out.NumBytesWritten());
        model->ReadIkState(0, in, true);
        if (count == 4) {
            EXPECT_FALSE(in.IsUnderflow());
            EXPECT_EQ(c.GetNumStates(), 4);
        } else {
            // A refused count is reported through the stream's underflow flag, the same signal a
            // record that is too short gives.
            EXPECT_TRUE(in.IsUnderflow());
            EXPECT_EQ(c.GetNumStates(), 0);
            EXPECT_EQ(c.flags, 0) << "left reset";
            // The record held a weight of 0.5 ahead of the bad count, so what was already read has
            // to be undone as well.
            EXPECT_EQ(c.weight, 0.0f);
        }
        c.RemoveAllStates();
    }
}

TEST_F(IkTest, ARecordCutShortLeavesNoStates) {
    eDynamicModel* model = Controls(1);
    eModelIkController& c = model->GetIkController(0);
    // Two states, so that the cuts below fall before, inside and between state records. They also
    // give the first read something to clear away.
    for (int i = 0; i < 2; ++i)
        c.SetTarget(fixture::At(1, 2, 3), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0.1f, true, false);
    uint8_t buffer[256] = {};
    cOutStream out(buffer, sizeof(buffer), false);
    model->WriteIkState(0, out, true);
    const int bytes = out.NumBytesWritten();
    // Tries every shorter length, from an empty stream to one byte less than the whole. A cut late
    // in the record has already delivered complete states, and those must not survive either.
    for (int cut = 0; cut < bytes; ++cut) {
        cInStream in(buffer, cut);
        model->ReadIkState(0, in, true);
        EXPECT_TRUE(in.IsUnderflow()) << cut;
        EXPECT_EQ(model->GetIkController(0).GetNumStates(), 0) << cut;
    }
}

// --- The solve ------------------------------------------------------------------------------------

class IkSolveTest : public IkTest {
protected:
    // The leg's bind pose as keys, and the node transforms it composes to.
    void SetUpLeg() {
        model = Leg();
        t = Ik(model);
        const eDynamicMesh* mesh = model->GetMesh();
        for (int i = 0; i < mesh->GetNumNodes(); ++i) {
            keys[i].position = mesh->GetNode(i).nodeToParent.position;
            keys[i].rotation = mQuat::Identity();
            keys[i].scale.Set(1, 1, 1);
            keys[i].positionWeight = keys[i].rotationWeight = 1.0f;
            keys[i].scaleWeight = 0.0f;
        }
        nodes.assign(static_cast<size_t>(mesh->GetNumNodes()), mOCS::Identity());
        // Starts at 1 because the root has parent -1 and stays at identity. Parents come before
        // their children in the mesh, so the parent's transform is ready when it is used.
        for (int i = 1; i < mesh->GetNumNodes(); ++i)
            nodes[static_cast<size_t>(i)].Xform(mesh->GetNode(i).nodeToParent,
                                                nodes[static_cast<size_t>(mesh->GetNode(i).parent)]);
        // An untouched copy of the bind pose, to compare with after Solve has changed the
        // transforms in place.
        posed = nodes;
    }
    // Calls the solver alone for control 0. No targets are updated and no weights advance, so a
    // test sets the states and the controller's weight itself.
    void Solve(eModelIkController& c) { c.ComputeIkSolution(nodes.data(), keys, t, 0, model->GetMesh()); }

    eDynamicModel* model = nullptr;
    eDynamicModelIkTemplate* t = nullptr;
    eAnimationClipKey keys[8];
    std::vector<mOCS> nodes, posed;
};

TEST_F(IkSolveTest, AReachableTargetIsMetAndTheOffsetMovesItAlongZ) {
    SetUpLeg();
    t->iterations = 100;
    // The offset lifts the target from z = 1 to z = 1.25. That point is sqrt(1 + 1.75 * 1.75) =
    // 2.02 from node 1 at z = 3, within the 3 units that two links and the sole can span.
    t->targetOffset = 0.25f;
    eModelIkController c;
    c.flags = eModelIkController::kEnabled | eModelIkController::kActive;
    c.weight = 1.0f;
    c.SetTarget(fixture::At(1.0f, 0.0f, 1.0f), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0.0f, true,
                false);
    // Scrambled transforms: the chain starts from its keys whatever they held.
    nodes[2] = fixture::At(7, 7, 7);
    Solve(c);
    EXPECT_TRUE(c.IsActive());
    mVec3 sole;
    // The sole is the effector's offset carried through the solved foot. It is this point that has
    // to meet the target, not the foot's own origin.
    sole.Xform(mVec3(0.0f, 0.0f, -1.0f), nodes[3]);
    EXPECT_LT(sole.Distance(mVec3(1.0f, 0.0f, 1.25f)), 2e-3f);
    EXPECT_EQ(nodes[1].position, posed[1].position) << "the root of the chain stays in place";
    EXPECT_NEAR(nodes[2].position.Distance(nodes[1].position), 1.0f, 1e-4f) << "links keep their lengths";
    EXPECT_NEAR(nodes[3].position.Distance(nodes[2].position), 1.0f, 1e-4f);
}

TEST_F(IkSolveTest, OrientationOnlyStatesSolveNothing) {
    SetUpLeg();
    eModelIkController c;
    c.flags = eModelIkController::kEnabled | eModelIkController::kActive;
    c.weight = 1.0f;
    mOCS turned = fixture::At(3, 0, 0);
    // The target is both 3 units away and pitched by 60 degrees, so following either part of it
    // would show in the checks below.
    turned.basis.SetHPR(0.0f, 60.0f, 0.0f);
    c.SetTarget(turned, nullptr, -1, kNoSurface, -1, eModelIkState::kOrientation, 0.0f, true, false);
    Solve(c);
    // The controller still has a state and weight, so it stays active, unlike in the cases of the
    // next test, even though the chain does not move.
    EXPECT_TRUE(c.IsActive());
    for (int i = 1; i <= 3; ++i)
        ExpectIkVec(nodes[static_cast<size_t>(i)].position, posed[static_cast<size_t>(i)].position,
                    "the animated pose");
    ExpectIkVec(nodes[3].basis.Z, mVec3(0, 0, 1), "unturned");
}

TEST_F(IkSolveTest, NothingToSolveSwitchesTheControllerOff) {
    SetUpLeg();
    struct Case {
        const char* what;
        bool state, enabled;
        float weight;
        std::vector<int> chain, joints;
    };
    const Case cases[] = {
        {"no state", false, true, 1.0f, {1, 2, 3}, {-1, -1, -1}},
        {"disabled at weight 0", true, false, 0.0f, {1, 2, 3}, {-1, -1, -1}},
        {"a chain node outside the mesh", true, true, 1.0f, {1, 2, 99}, {-1, -1, -1}},
        {"a joint outside the mesh's joints", true, true, 1.0f, {1, 2, 3}, {-1, 0, -1}},
        {"an empty chain", true, true, 1.0f, {}, {}},
    };
    // The chain is rewritten inside the model's own mesh for each case. Both arrays are emptied
    // first, so nothing carries over from the case before.
    eDynamicMeshIkControl& control = const_cast<eDynamicMeshIkControl&>(model->GetMesh()->GetIkControls()[0]);
    for (const Case& k : cases) {
        control.chainNodes.RemoveAll();
        control.chainJoints.RemoveAll();
        for (int n : k.chain) control.chainNodes.InsertAt(control.chainNodes.GetSize(), n);
        for (int j : k.joints) control.chainJoints.InsertAt(control.chainJoints.GetSize(), j);
        eModelIkController c;
        // Every other flag is set on purpose: after the solve kEnabled alone may remain, and just
        // where the case had it.
        c.flags = eModelIkController::kActive | eModelIkController::kInterval | eModelIkController::kRetarget |
                  eModelIkController::kProbeMakesState | (k.enabled ? eModelIkController::kEnabled : 0);
        c.weight = k.weight;
        // Values other than -1, so that the reset of the timer and the interval can be seen.
        c.probeTimer = 0.5f;
        c.probeInterval = 2.0f;
        if (k.state)
            c.SetTarget(fixture::At(0.5f, 0, 1), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0.0f, true,
                        false);
        // The previous case changed these transforms, so they start again from the pose. Node 2 is
        // then displaced to see whether the chain is still put back on its keys.
        nodes = posed;
        nodes[2] = fixture::At(7, 7, 7);
        Solve(c);
        EXPECT_EQ(c.flags, k.enabled ? eModelIkController::kEnabled : 0) << k.what;
        EXPECT_EQ(c.GetNumStates(), 0) << k.what;
        EXPECT_EQ(c.probeTimer, -1.0f) << k.what;
        EXPECT_EQ(c.probeInterval, -1.0f) << k.what;
        // Checked where the chain is 1, 2, 3, which includes the case with the bad joint: even
        // there node 2 returns to its animated place. The test for an empty chain comes first
        // because the index 2 would be out of range.
        if (!k.chain.empty() && k.chain[2] == 3) ExpectIkVec(nodes[2].position, posed[2].position, k.what);
    }
}

TEST_F(IkSolveTest, OnlyTheFirstFiftyChainNodesAreSolved) {
    // A chain of 52 nodes hanging 0.1 apart below the root.
    DynamicMeshData m;
    m.nodes.push_back({-1, fixture::IdentityFrame(), "root"});
    fixture::IkControlData chain;
    chain.name = "tail";
    for (int i = 1; i <= 52; ++i) {
        m.nodes.push_back({i - 1, fixture::IdentityFrame(0.0f, 0.0f, -0.1f), "n" + std::to_string(i)});
        chain.chainNodes.push_back(i);
        chain.chainJoints.push_back(-1);
    }
    chain.effector = fixture::IdentityFrame(0.0f, 0.0f, -0.1f);
    for (int i = 0; i <= 52; ++i) m.nodeOrder.push_back(i);
    m.ikControls = {chain};
    m.states.resize(1);
    Mesh(m, ++meshes);
    eDynamicModel* tail = Build();
    const eDynamicMesh* mesh = tail->GetMesh();
    // The root and 52 chain nodes make 53 entries, indexed by node.
    std::vector<eAnimationClipKey> tailKeys(53);
    std::vector<mOCS> transforms(53, mOCS::Identity());
    for (int i = 0; i <= 52; ++i) {
        tailKeys[static_cast<size_t>(i)].position = mesh->GetNode(i).nodeToParent.position;
        tailKeys[static_cast<size_t>(i)].rotation = mQuat::Identity();
    }
    eModelIkController c;
    c.flags = eModelIkController::kEnabled | eModelIkController::kActive;
    c.weight = 1.0f;
    c.SetTarget(fixture::At(1.0f, 0.0f, -3.0f), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0.0f, true,
                false);
    // The target is about 3.07 from node 1, while the 49 links from there to node 50 measure 4.9.
    // The tail cannot meet it straight and has to bend.
    Ik(tail)->iterations = 100;
    c.ComputeIkSolution(transforms.data(), tailKeys.data(), Ik(tail), 0, mesh);
    EXPECT_TRUE(c.IsActive());
    EXPECT_GT(transforms[50].position.x, 0.05f) << "the 50th node was bent toward the target";
    // The 51st and 52nd follow their keys from the solved 50th.
    for (int i = 51; i <= 52; ++i) {
        mVec3 expected;
        expected.Xform(tailKeys[static_cast<size_t>(i)].position, transforms[static_cast<size_t>(i - 1)]);
        // Nodes 51 and 52 are not solved but must still be composed after their parent. Left where
        // they were, they would come apart from the bent chain.
        ExpectIkVec(transforms[static_cast<size_t>(i)].position, expected, "left to its key");
        ExpectIkVec(transforms[static_cast<size_t>(i)].basis.Z, transforms[50].basis.Z, "the 50th node's turn");
    }
}

TEST_F(IkSolveTest, AThreeJointChainIsSolvedOncePerUpdate) {
    SetUpLeg();
    model->EnableIkController(0, true);
    eModelIkController& c = model->GetIkController(0);
    // The rates are set by hand, as this controller was switched on directly and its target was
    // not made from the template.
    c.blendInRate = 1.0f / 300.0f;
    c.blendOutRate = 1.0f / 300.0f;
    // The sole where it stands: the foot stays.
    c.SetTarget(fixture::At(0, 0, 0), nullptr, -1, kNoSurface, -1, eModelIkState::kPosition, 0.0f, true, false);
    model->Update(cTimeValue(30), cTimeValue(30));
    const cArray<eNodeControllerInfo>& entries = model->GetModelTemplate()->GetNodeControllers();
    ASSERT_EQ(entries.GetSize(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(model->IsNodeControllerActive(i)) << i;
    // Three node controller entries lead to the same controller. Advancing it once for each entry
    // would have given 3 * 0.1 = 0.3.
    EXPECT_NEAR(c.weight, 0.1f, kIkTol) << "30 ticks at 1/300, once";
    EXPECT_EQ(c.GetNumStates(), 1);
    ExpectIkVec(model->GetUpdateState().nodes[3].position, mVec3(0, 0, 1), "the foot stays");

    // Switched off with nothing left to blend, the controller stops at once and its
    // entries are no longer applied.
    model->EnableIkController(0, false);
    // The weight stood at 0.1 after the first update. Setting it to 0 skips the blend out, so this
    // update is the one that stops the controller.
    c.weight = 0.0f;
    model->Update(cTimeValue(30), cTimeValue(30));
    EXPECT_FALSE(c.IsActive());
    // The entries must go with the controller: one left active would go on being applied for a
    // chain that is no longer solved.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(model->IsNodeControllerActive(i)) << i;
    ExpectIkVec(model->GetUpdateState().nodes[3].position, mVec3(0, 0, 1), "the animated pose");
}

}  // namespace
