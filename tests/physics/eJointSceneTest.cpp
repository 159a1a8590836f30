// Whole world steps of jointed, keyframed and floating bodies in one room, against
// answers worked out by hand: a hinge stopped by its limit, a chain whose joints
// hold after every integration, a box carried by a moving platform's friction and a
// flat box floating with the share of its volume under water that buoyancy sets.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/mMath.h"
#include "physics/eJoint.h"
#include "physics/eKeyframedController.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "physics/eDynamicModel.h"
#include "tests/physics/SimulatedScene.h"

namespace scenetest {
namespace {

class eJointSceneTest : public SimulatedSceneTest {
protected:
    // Where a joint's point stands on each of its bodies (B: the world anchor).
    static void Anchors(const eDynamicModel* model, const eJointState* state, mVec3* onA, mVec3* onB) {
        eRigidBodyState* a = nullptr;
        eRigidBodyState* b = nullptr;
        const_cast<eDynamicModel*>(model)->GetCollisionInfoFromIndex(state->GetBodyA(), &a);
        const_cast<eDynamicModel*>(model)->GetCollisionInfoFromIndex(state->GetBodyB(), &b);
        onA->Xform(state->GetJoint()->GetFrameA().position, a->GetLocalToWorld());
        if (b)
            onB->Xform(state->GetJoint()->GetFrameB().position, b->GetLocalToWorld());
        else
            *onB = state->GetFrameBInWorld().position;
    }
};

TEST_F(eJointSceneTest, AHingeLimitedToFortyFiveDegreesHoldsABarShortOfHangingDown) {
    // A bar 1 long, level, hinged at its end to the world about Y: gravity swings it
    // down towards 90 degrees, the hard limit stops it at 45; the limit row's error
    // has a dead band of one degree, so it rests between 45 and 46.5.
    eDynamicModel* model = PlaceModel(mVec3(0.5f, 0.0f, 5.0f), {Box("bar", 0, mVec3(0.5f, 0.1f, 0.1f))},
                                      {Hinge(0, -1, mVec3(-0.5f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f),
                                             eJoint::kHardLimit)},
                                      "bar");
    eSimulatedController* c = ControllerOf(model);
    ASSERT_TRUE(c->HasJointToWorld());
    c->SetSleepState(false, true);
    eRigidBodyState* bar = BodyOf(model);
    float deepest = 0.0f;
    for (int frame = 0; frame < 600; ++frame) {
        Update(kFrame60);
        const mVec3& x = bar->GetLocalToWorld().basis.X;
        deepest = std::fmax(deepest, std::atan2(-x.z, x.x) * kRadToDeg);
    }
    const mOCS& pose = bar->GetLocalToWorld();
    const float angle = std::atan2(-pose.basis.X.z, pose.basis.X.x) * kRadToDeg;
    EXPECT_GE(angle, 45.0f);
    EXPECT_LE(angle, 46.5f);
    EXPECT_LT(deepest, 50.0f) << "the limit caught the swing";
    EXPECT_LT(bar->GetAngularVelocity().Length(), 0.05f) << "at rest";
    // The bar still hangs from its anchor, its centre half its length from it.
    const mVec3 centre = pose.position;
    EXPECT_NEAR((centre - mVec3(0.0f, 0.0f, 5.0f)).Length(), 0.5f, 0.01f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-3f);
}

TEST_F(eJointSceneTest, AChainOfThreeKeepsEveryAnchorOnItsParentsAfterEachStep) {
    // Three bars hinged end to end, the first to the world, swinging down from level:
    // the joint pass carries each child onto its parent's anchor after integration.
    eDynamicModel* model = HingeChain(mVec3(0.0f, 0.0f, 6.0f), 3);
    eSimulatedController* c = ControllerOf(model);
    ASSERT_EQ(c->GetNumSubObjects(), 3);
    ASSERT_EQ(model->GetNumJointStates(), 3);
    ASSERT_EQ(c->GetNumJointOrder(), 3);
    c->SetSleepState(false, true);
    float lowest = 6.0f;
    for (int frame = 0; frame < 120; ++frame) {
        Update(kFrame60);
        for (int j = 0; j < model->GetNumJointStates(); ++j) {
            mVec3 onA, onB;
            Anchors(model, model->GetJointState(j), &onA, &onB);
            ASSERT_LT((onA - onB).Length(), 1e-4f) << "joint " << j << " after step " << frame + 1;
        }
        lowest = std::fmin(lowest, Body(model, 3)->GetLocalToWorld().position.z);
    }
    // The chain swung: the last bar fell well below the anchor's height.
    EXPECT_LT(lowest, 6.0f - 1.5f);
}

TEST_F(eJointSceneTest, ABoxOnAPlatformMovingAtOneIsCarriedToItsSpeedByFriction) {
    // A keyframed platform 4 x 4 x 0.5 moved along X at 1 by deferred updates; a unit
    // box resting on it. Friction (mu 0.5, 4.9 per second squared) brings the box to
    // the platform's speed within a quarter of a second and holds it there.
    eDynamicModel* platform = KeyframedModel(mVec3(0.0f, 0.0f, 1.0f), {Box("platform", 0, mVec3(2.0f, 2.0f, 0.25f))});
    auto* k = dcast<eKeyframedController*>(platform->GetDefaultPhysicsController());
    ASSERT_NE(k, nullptr);
    eRigidBodyState* deck = Body(platform, 0);
    eDynamicModel* box = BoxModel(mVec3(0.0f, 0.0f, 1.745f));
    ControllerOf(box)->SetSleepState(false, true);
    eRigidBodyState* body = BodyOf(box);

    mOCS pose = deck->GetLocalToWorld();
    for (int frame = 0; frame < 120; ++frame) {
        pose.position.x += 1.0f / 60.0f;
        k->SetLocalToWorld(0, pose, cTimeValue(kFrame60), false, true);
        EXPECT_NEAR(deck->GetLinearVelocity().x, 1.0f, 1e-3f);
        Update(kFrame60);
        EXPECT_NEAR(deck->GetLocalToWorld().position.x, pose.position.x, 1e-4f) << "the step carried it there";
        if (frame >= 60) {
            EXPECT_NEAR(body->GetLinearVelocity().x, 1.0f, 0.05f) << "frame " << frame;
        }
    }
    EXPECT_NEAR(body->GetLocalToWorld().position.z, 1.745f, 0.01f) << "still on the deck";
    // It slid only while it caught up: about v^2 / 2a = 0.1 behind the deck.
    const float behind = pose.position.x - body->GetLocalToWorld().position.x;
    EXPECT_GT(behind, 0.05f);
    EXPECT_LT(behind, 0.2f);
}

TEST_F(eJointSceneTest, AFlatBoxReleasedUnderWaterFloatsWithItsShareSubmerged) {
    // A box 2 x 2 x 0.5 under water whose surface is z = 0. Buoyancy is 1.3 times the
    // weight of the submerged share of the volume: it floats with 1 / 1.3 of its
    // volume under, its bottom 0.5 / 1.3 = 0.385 deep. It never sleeps: its bob, slow
    // at either end, would count as jitter and stop it before it settles.
    rooms->Water(room);
    eDynamicModel* model = PlaceModel(mVec3(0.0f, 0.0f, -3.0f), {Box("raft", 0, mVec3(1.0f, 1.0f, 0.25f), 2.0f)}, {},
                                      "raft", 1, eSimulatedControllerConfig::kNeverSleep);
    ControllerOf(model)->SetSleepState(false, true);
    eRigidBodyState* raft = BodyOf(model);
    Update(kFrame60, 1200);
    EXPECT_TRUE(raft->IsInFluid());
    const mOCS& pose = raft->GetLocalToWorld();
    EXPECT_GT(pose.basis.Z.z, 0.99f) << "floats flat";
    const float submerged = (0.25f - pose.position.z) / 0.5f;
    EXPECT_NEAR(submerged, 1.0f / 1.3f, 0.05f / 1.3f);
    EXPECT_LT(raft->GetLinearVelocity().Length(), 0.05f);
}

}  // namespace
}  // namespace scenetest
