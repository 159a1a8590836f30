// Look-at controllers: target angles from points in the parent's frame, the chase
// through 180 degrees, world-space angles, limits, the local velocity, the fade and
// the model's switches and node-controller entries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "math/mBasis.h"
#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "scene/eDynamicModelLookAtTemplate.h"
#include "physics/eDynamicModelTemplate.h"
#include "tests/physics/ModelFixture.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace {

using fixture::DynamicMeshData;
using modeltest::ModelTest;

// Exercises look-at controllers at two levels. The first group of tests calls the controller's
// LookAt directly on hand-made keys and transforms, where slot 0 is the parent and slot 1 the
// turned node, and changes flags, target and limits in place. The second group goes through a
// model: it enables look-ats by index, sets targets, calls Update and reads the node's forward
// axis from the update state. Times are in ticks, 600 to the second, and angle vectors hold
// heading, pitch and roll in x, y and z, in degrees.
constexpr float kLookAtTol = 1e-3f;

// Heading h turns +Y toward -X: the forward axis of heading h and pitch p.
mVec3 Forward(float h, float p) {
    // Heading 90 with pitch 0 gives (-1, 0, 0), and pitch 90 gives (0, 0, 1) whatever the heading.
    const float hr = h * 3.14159265f / 180.0f, pr = p * 3.14159265f / 180.0f;
    return mVec3(-std::sin(hr) * std::cos(pr), std::cos(hr) * std::cos(pr), std::sin(pr));
}

// The tolerance holds for each component by itself, and a failed one does not stop the others from
// being reported.
void ExpectLookAtVec(const mVec3& a, const mVec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, kLookAtTol) << what;
    EXPECT_NEAR(a.y, b.y, kLookAtTol) << what;
    EXPECT_NEAR(a.z, b.z, kLookAtTol) << what;
}

class LookAtTest : public ModelTest {
protected:
    // Three nodes under the root; the look-at turns node 1.
    LookAtTest() : look(nullptr) {
        // The mesh's one look-at names node 1, so results are read from transforms[1], with
        // transforms[0] as its parent.
        DynamicMeshData m = modeltest::Skeleton(3);
        fixture::LookAtData head;
        head.name = "head";
        head.node = 1;
        m.lookAts = {head};
        mesh = Mesh(m);
        // The limits start wide open, so a test that wants clamping narrows just the axis it is
        // about.
        look.headingLimited = true;
        look.rollLimited = true;
        look.minAngles.Set(-180.0f, -90.0f, -180.0f);
        look.maxAngles.Set(180.0f, 90.0f, 180.0f);
        // With no acceleration or deceleration time the angles move at full speed from the first
        // tick, which keeps the expected angles a plain speed times time.
        look.maxSpeed.Set(90.0f, 90.0f, 90.0f);
        look.accelTime.Set(0.0f, 0.0f, 0.0f);
        look.decelTime.Set(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < 3; ++i) {
            // Node 1 gets its key one unit above its parent. With identity rotations its forward
            // axis is +Y until the look-at turns it.
            keys[i].position.Set(0.0f, 0.0f, static_cast<float>(i));
            keys[i].rotation = mQuat::Identity();
            keys[i].scale.Set(1.0f, 1.0f, 1.0f);
            keys[i].positionWeight = keys[i].rotationWeight = 1.0f;
            keys[i].scaleWeight = 0.0f;
            transforms[i] = mOCS::Identity();
        }
        // Shown whole at once.
        c.flags = eModelLookAtController::kEnabled | eModelLookAtController::kActive;
    }
    // With snap the angles reach the target in one step, however short. Without it they move at
    // maxSpeed: one tick at 90 degrees a second would be only 0.15 degrees.
    void Run(int ticks, bool snap = false) { c.LookAt(transforms, keys, cTimeValue(ticks), &look, 0, mesh, snap); }

    eDynamicMesh* mesh = nullptr;
    eDynamicModelLookAtTemplate look;
    eModelLookAtController c;
    eAnimationClipKey keys[3];
    mOCS transforms[3];
};

// The one controller runs through all the cases in order, so each case also shows that nothing
// sticks from the one before: "straight up" expects heading 0 right after a case that ended at 90.
TEST_F(LookAtTest, PointTargetsGiveAnglesInTheParentsFrame) {
    // The parent stands at (1, 2, 3) turned to heading 30: directions are its own.
    transforms[0].position.Set(1.0f, 2.0f, 3.0f);
    transforms[0].basis.SetHPR(30.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        mVec3 direction;  // in the parent's frame
        float maxPitch;
        float heading, pitch;
    };
    const Case cases[] = {
        {"straight ahead", mVec3(0, 1, 0), 90.0f, 0.0f, 0.0f},
        {"along -X", mVec3(-1, 0, 0), 90.0f, 90.0f, 0.0f},
        {"straight up", mVec3(0, 0, 1), 90.0f, 0.0f, 90.0f},
        {"up, pitch limited to 45", mVec3(0, 0, 1), 45.0f, 0.0f, 45.0f},
        {"behind and down", mVec3(0, -1, -1), 90.0f, 180.0f, -45.0f},
    };
    for (const Case& k : cases) {
        // Set for every case, because the template is shared and the limit of 45 would otherwise
        // carry over to the last one.
        look.maxAngles.y = k.maxPitch;
        mVec3 world;
        // The target is five units from the parent's origin, not from the node. Straight ahead
        // expects pitch 0 although the node is one unit higher, so the direction is measured from
        // the parent's origin.
        world.Xform(k.direction * 5.0f, transforms[0]);
        c.target = world;
        // In point mode the target is a position in world space; otherwise its components are read
        // as angles.
        c.LookAtPoint(true);
        Run(1, true);
        EXPECT_NEAR(c.angles.x, k.heading, kLookAtTol) << k.what;
        EXPECT_NEAR(c.angles.y, k.pitch, kLookAtTol) << k.what;
        EXPECT_NEAR(c.angles.z, 0.0f, kLookAtTol) << k.what;
        // Without the world-space flag both sets of angles are relative to the parent and must be
        // equal.
        EXPECT_EQ(c.localAngles, c.angles) << k.what;
        // The node's forward axis points along the limited direction, in world space.
        mVec3 forward;
        // A direction is turned by the basis alone, while the position below needs the whole
        // transform.
        forward.Xform(Forward(k.heading, k.pitch), transforms[0].basis);
        ExpectLookAtVec(transforms[1].basis.Y, forward, k.what);
        mVec3 at;
        // The look-at turns the node but leaves it where its key puts it: (0, 0, 1) under this
        // parent is (1, 2, 4).
        at.Xform(keys[1].position, transforms[0]);
        ExpectLookAtVec(transforms[1].position, at, k.what);
    }
}

TEST_F(LookAtTest, AnUnlimitedHeadingChasesThroughOneEighty) {
    look.headingLimited = false;
    look.maxSpeed.x = 30.0f;
    // Written straight into the controller, so that the chase starts 20 degrees from its target
    // across the wrap.
    c.angles.x = 170.0f;
    c.target.Set(-170.0f, 0.0f, 0.0f);
    // Run without snap, as the speed is what is tested: 170 + 30 * 0.1 = 173.
    Run(60);  // a tenth of a second at 30 degrees a second
    EXPECT_NEAR(c.angles.x, 173.0f, kLookAtTol);
    EXPECT_NEAR(c.velocity.x, 30.0f, kLookAtTol);
    // A second more allows 30 degrees but only 17 remain, so the heading must stop at the target
    // and come out as -170, not 190.
    Run(600);
    EXPECT_NEAR(c.angles.x, -170.0f, kLookAtTol) << "20 degrees through 180, not 340 back through 0";
    ExpectLookAtVec(transforms[1].basis.Y, Forward(-170.0f, 0.0f), "the node faces the target");
}

TEST_F(LookAtTest, LimitsClampAndAxesWithoutSpeedStayPut) {
    look.minAngles.x = -45.0f;
    look.maxAngles.x = 45.0f;
    // An axis with a maximum speed of 0 is left alone even when snapping. The roll target of 30
    // lies within the limits, so it is the speed and not a clamp that keeps roll at 0.
    look.maxSpeed.z = 0.0f;  // roll is not driven
    c.target.Set(120.0f, 0.0f, 30.0f);
    Run(1, true);
    EXPECT_NEAR(c.angles.x, 45.0f, kLookAtTol);
    EXPECT_NEAR(c.angles.z, 0.0f, kLookAtTol);
}

TEST_F(LookAtTest, WorldSpaceAnglesAreTurnedIntoTheParentsFrame) {
    // The parent turns in heading only, so pitch is the same in both frames and just the heading
    // differs.
    transforms[0].basis.SetHPR(90.0f, 0.0f, 0.0f);
    look.maxSpeed.Set(0.0f, 0.0f, 0.0f);  // world space drives heading and pitch anyway
    c.flags |= eModelLookAtController::kWorldSpace;
    c.target.Set(30.0f, 20.0f, 0.0f);
    Run(1, true);
    EXPECT_NEAR(c.angles.x, 30.0f, kLookAtTol);
    EXPECT_NEAR(c.angles.y, 20.0f, kLookAtTol);
    // The angles stay in world space while the local ones are taken relative to the parent: 30 -
    // 90 = -60.
    EXPECT_NEAR(c.localAngles.x, -60.0f, kLookAtTol);
    EXPECT_NEAR(c.localAngles.y, 20.0f, kLookAtTol);
    ExpectLookAtVec(transforms[1].basis.Y, Forward(30.0f, 20.0f), "world heading 30 and pitch 20");
}

TEST_F(LookAtTest, TheLocalVelocityStartsAtZeroThenFollowsTheAngles) {
    c.target.Set(10.0f, 0.0f, 0.0f);
    // The first step has no earlier angles to compare with, so the jump from 0 to 10 must not
    // count as speed.
    Run(60, true);
    EXPECT_TRUE(c.flags & eModelLookAtController::kLocalVelocityValid);
    EXPECT_EQ(c.localVelocity, mVec3(0.0f, 0.0f, 0.0f));
    c.target.Set(25.0f, -5.0f, 0.0f);
    // The angles still move to 25 and -5 in this step and become the base for the next difference.
    // Measured from 10 instead, the heading speed below would be 300.
    Run(0, true);  // a zero step leaves the velocity alone
    EXPECT_EQ(c.localVelocity, mVec3(0.0f, 0.0f, 0.0f));
    c.target.Set(40.0f, -10.0f, 0.0f);
    Run(60, true);
    EXPECT_NEAR(c.localVelocity.x, 150.0f, 1e-2f);  // (40 - 25) / 0.1 s
    // Pitch went from -5 to -10 in a tenth of a second. The division multiplies any error in the
    // angles by ten, hence the wider tolerance.
    EXPECT_NEAR(c.localVelocity.y, -50.0f, 1e-2f);
}

TEST_F(LookAtTest, TheFadeBlendsTheAnimatedRotationByTheCount) {
    // The fade lasts 120 ticks and its count starts at 0, so 60 ticks give a weight of one half
    // and turn the node 45 of the 90 degrees.
    c.blendTime = cTimeValue(120);
    c.target.Set(90.0f, 0.0f, 0.0f);
    Run(60, true);
    EXPECT_EQ(c.blendCount, 60);
    ExpectLookAtVec(transforms[1].basis.Y, Forward(45.0f, 0.0f), "halfway from the key to the look-at");
    Run(600, true);
    EXPECT_EQ(c.blendCount, 120) << "held at the blend time";
    ExpectLookAtVec(transforms[1].basis.Y, Forward(90.0f, 0.0f), "whole");

    // Only the enabled flag goes; the active flag stays so that the fade can run back down. The
    // cast is needed because ~ works on a promoted int.
    c.flags &= static_cast<uint16_t>(~eModelLookAtController::kEnabled);
    // The count runs down from 120 to 30, and the controller goes on working until the fade is
    // used up.
    Run(90, true);
    EXPECT_EQ(c.blendCount, 30);
    EXPECT_TRUE(c.IsActive());
    // One tick more than the 30 left takes the count below 0, which ends the controller and puts
    // the count back to 0.
    Run(31, true);
    EXPECT_FALSE(c.IsActive()) << "below 0: the controller stops";
    EXPECT_EQ(c.blendCount, 0);
    ExpectLookAtVec(transforms[1].basis.Y, mVec3(0, 1, 0), "the key's rotation again");
}

// --- The model's side -----------------------------------------------------------------------------

class ModelLookAtTest : public ModelTest {
protected:
    // Node 1 (update position 1) carries the look-at; a fast template.
    eDynamicModel* MakeModel(std::vector<int32_t> nodes = {1}) {
        // Each listed node adds one look-at to the mesh and one record to the template, in the
        // same order, so that one index stands for the same look-at in both. A node may be listed
        // more than once.
        DynamicMeshData m = modeltest::Skeleton(3);
        fixture::DynamicModelTemplateData d;
        for (int32_t node : nodes) {
            fixture::LookAtData look;
            look.name = "look" + std::to_string(m.lookAts.size());
            look.node = node;
            m.lookAts.push_back(look);
            d.lookAts.push_back(fixture::LookAtTemplateRecord(fixture::LookAtTemplateData()));
        }
        Mesh(m);
        d.meshType = modeltest::kMeshType;
        d.mesh = {modeltest::kMeshType, 1};
        d.secondaryControllers = 0;
        bool ok = false;
        eDynamicModelTemplate* t = ReadBlock<eDynamicModelTemplate>(
            [&](fixture::DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok);
        // An ASSERT cannot be used here, since it returns without a value and this function
        // returns a model.
        EXPECT_TRUE(ok);
        for (size_t i = 0; i < nodes.size(); ++i) {
            eDynamicModelLookAtTemplate* look = t->GetLookAtTemplates().Get(static_cast<int>(i));
            // 90000 degrees a second is 150 a tick, so the model tests reach their target angles
            // within an update of a few ticks and see only the fade. Roll is not driven.
            look->maxSpeed.Set(90000.0f, 90000.0f, 0.0f);
            look->accelTime.Set(0.0f, 0.0f, 0.0f);
            look->decelTime.Set(0.0f, 0.0f, 0.0f);
            look->minAngles.Set(-180.0f, -90.0f, 0.0f);
            look->maxAngles.Set(180.0f, 90.0f, 0.0f);
        }
        return Model(t);
    }
    // The reference points into the model's update state, so read it again after each Update.
    const mVec3& HeadForward(eDynamicModel* model) { return model->GetUpdateState().nodes[1].basis.Y; }
};

TEST_F(ModelLookAtTest, BlendTimeZeroShowsTheLookAtAtOnceAndStopsAtTheNextStep) {
    eDynamicModel* model = MakeModel();
    model->EnableLookAtController(0, true, cTimeValue(0));
    model->SetLookAtHeading(0, 90.0f);
    // Ten ticks allow 1500 degrees, far more than the 90 asked for.
    model->Update(cTimeValue(10), cTimeValue(10));
    ASSERT_TRUE(model->IsNodeControllerActive(0));
    ExpectLookAtVec(HeadForward(model), Forward(90.0f, 0.0f), "whole at once");
    EXPECT_TRUE(model->IsAnimated());

    // Disabling over 0 ticks leaves a count of 0, but the controller stops only when a step takes
    // the count below 0. That is why the zero step keeps it and the one-tick step ends it.
    model->EnableLookAtController(0, false, cTimeValue(0));
    model->Update(cTimeValue(0), cTimeValue(0));
    EXPECT_TRUE(model->GetLookAtControllerState(0)->IsActive()) << "a zero step keeps it";
    ExpectLookAtVec(HeadForward(model), Forward(90.0f, 0.0f), "still turned");
    model->Update(cTimeValue(1), cTimeValue(1));
    EXPECT_FALSE(model->GetLookAtControllerState(0)->IsActive());
    EXPECT_FALSE(model->IsNodeControllerActive(0)) << "no longer applied";
    ExpectLookAtVec(HeadForward(model), mVec3(0, 1, 0), "the bind pose");
    // A further update, with the controller already out of use, must give the same pose.
    model->Update(cTimeValue(1), cTimeValue(1));
    ExpectLookAtVec(HeadForward(model), mVec3(0, 1, 0), "the node walk places it");
}

TEST_F(ModelLookAtTest, SwitchingCarriesTheFadeOver) {
    eDynamicModel* model = MakeModel();
    model->EnableLookAtController(0, true, cTimeValue(120));
    // The point lies along -X from the parent, which is heading 90; at half the fade the node
    // shows 45.
    model->LookAtPoint(0, mVec3(-5.0f, 0.0f, 0.0f));
    model->Update(cTimeValue(60), cTimeValue(60));
    // This points at the model's own controller, so later checks through it see the effect of each
    // switch. No Update comes between the switches below, so the counts change through them alone.
    const eModelLookAtController* c = model->GetLookAtControllerState(0);
    ASSERT_EQ(c->blendCount, 60);
    ExpectLookAtVec(HeadForward(model), Forward(45.0f, 0.0f), "half the turn toward -X");

    // A switch keeps the fraction of the fade reached and rescales the count to the new blend
    // time, so the pose does not jump.
    model->EnableLookAtController(0, false, cTimeValue(60));
    EXPECT_EQ(c->blendCount, 30) << "60 of 120 is 30 of 60";
    EXPECT_EQ(static_cast<int>(c->blendTime), 60);
    model->EnableLookAtController(0, false, cTimeValue(10));
    EXPECT_EQ(c->blendCount, 30) << "already disabled: nothing";

    // From a blend time of 0 the count starts at 0 enabling and at the fade disabling.
    model->EnableLookAtController(0, true, cTimeValue(0));
    EXPECT_EQ(c->blendCount, 0) << "rescaled to a fade of 0";
    // There is no fraction to keep from a blend time of 0, so the count starts at the full 25 to
    // have something to run down.
    model->EnableLookAtController(0, false, cTimeValue(25));
    EXPECT_EQ(c->blendCount, 25);
    // 25 of 25 becomes 50 of 50.
    model->EnableLookAtController(0, true, cTimeValue(50));
    EXPECT_EQ(c->blendCount, 50);
    // This brings the count and blend time to 0 again, so the enabling that follows starts its
    // fade from the beginning.
    model->EnableLookAtController(0, false, cTimeValue(0));
    model->EnableLookAtController(0, true, cTimeValue(30));
    EXPECT_EQ(c->blendCount, 0);
}

TEST_F(ModelLookAtTest, SettersSwitchModesAndIndicesOutOfRangeDoNothing) {
    eDynamicModel* model = MakeModel();
    const eModelLookAtController* c = model->GetLookAtControllerState(0);
    model->LookAtPoint(0, mVec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(c->IsLookAtPoint());
    // Setting an angle leaves point mode and replaces just its own component. The point's 1 and 3
    // stay in the target and now count as heading and roll.
    model->SetLookAtPitch(0, 15.0f);
    EXPECT_FALSE(c->IsLookAtPoint());
    EXPECT_EQ(c->target, mVec3(1.0f, 15.0f, 3.0f));
    model->SetLookAtRoll(0, 5.0f);
    EXPECT_EQ(c->target.z, 5.0f);
    // The target (1, 15, 5) was meant for the parent's frame, and it is dropped when the frame
    // changes.
    model->SetLookAtWorldSpaceEnabled(0, true);
    EXPECT_TRUE(c->IsWorldSpaceEnabled());
    EXPECT_EQ(c->target, mVec3(0.0f, 0.0f, 0.0f)) << "a change clears the target";
    model->SetLookAtHeading(0, 40.0f);
    model->SetLookAtWorldSpaceEnabled(0, true);
    EXPECT_EQ(c->target.x, 40.0f) << "no change, no clearing";

    // The model has one look-at, so 1 is the first index past the end.
    for (int bad : {-1, 1, 1000}) {
        EXPECT_EQ(model->GetLookAtControllerState(bad), nullptr);
        model->EnableLookAtController(bad, true, cTimeValue(0));
        model->SetLookAtHeading(bad, 1.0f);
        model->SetLookAtPitch(bad, 1.0f);
        model->SetLookAtRoll(bad, 1.0f);
        model->LookAtPoint(bad, mVec3(1.0f, 1.0f, 1.0f));
        model->SetLookAtWorldSpaceEnabled(bad, false);
        model->EnableIkController(bad, true);
    }
    // Controller 0 was never enabled here, so an active state or a changed target would mean that
    // a bad index had reached it.
    EXPECT_FALSE(c->IsActive());
    EXPECT_EQ(c->target.x, 40.0f);
}

TEST_F(ModelLookAtTest, OneControllerANodeAndNeverTheRoot) {
    // Look-ats on the root and twice on node 1, all switched on.
    eDynamicModel* model = MakeModel({0, 1, 1});
    // All three are enabled, so what is left out below is left out by the model's choice and not
    // for want of a switch.
    for (int i = 0; i < 3; ++i) model->EnableLookAtController(i, true, cTimeValue(0));
    model->Update(cTimeValue(1), cTimeValue(1));
    const cArray<eNodeControllerInfo>& entries = model->GetModelTemplate()->GetNodeControllers();
    ASSERT_EQ(entries.GetSize(), 3);
    int onNodeOne = 0;
    // Entries are told apart by their node position, not by their place in the list, so the test
    // does not depend on their order.
    for (int i = 0; i < entries.GetSize(); ++i) {
        if (entries[i].nodePosition == 0)
            EXPECT_FALSE(model->IsNodeControllerActive(i)) << "the root";
        else
            onNodeOne += model->IsNodeControllerActive(i) ? 1 : 0;
    }
    // Two entries share node 1 and exactly one may be applied; the test does not say which.
    EXPECT_EQ(onNodeOne, 1);
}

}  // namespace
