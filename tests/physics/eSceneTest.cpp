// Whole steps of small scenes in one room, against the mechanics worked out by hand:
// a box coming to rest on a floor and a box sliding to a stop under friction.
#include <gtest/gtest.h>

#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "tests/physics/SimulatedScene.h"

namespace scenetest {
namespace {

constexpr int kFrame60 = 10;  // 600ths of a second

class eSceneTest : public SimulatedSceneTest {};

TEST_F(eSceneTest, ABoxDroppedOnAFloorRestsWithinTheSlopAndSleeps) {
    Floor();
    eDynamicModel* box = BoxModel(mVec3(0.0f, 0.0f, 1.0f));
    ControllerOf(box)->SetSleepState(false, true);
    int frames = 0;
    while (!ControllerOf(box)->IsSleeping() && frames < 600) {
        Update(kFrame60);
        ++frames;
        // Resting contact is kept 0.005 deep; it never sinks further than the slop's
        // width again.
        if (frames > 60 && !ControllerOf(box)->IsSleeping()) {
            const float depth = 0.5f - BodyOf(box)->GetLocalToWorld().position.z;
            EXPECT_NEAR(depth, 0.005f, 0.005f) << frames;
        }
    }
    EXPECT_TRUE(ControllerOf(box)->IsSleeping()) << frames;
    const float depth = 0.5f - BodyOf(box)->GetLocalToWorld().position.z;
    EXPECT_NEAR(depth, 0.005f, 0.005f);
}

TEST_F(eSceneTest, ABoxSlidingAtThreeStopsAsCoulombFrictionSays) {
    // mu 0.5 and g 9.8 decelerate at a = 4.9: 3 / 4.9 = 0.612 s. Each step friction
    // takes a dt off the velocity before the position moves, so the box covers
    // dt (3 - a dt k) for k = 1 .. 36 and stops in step 37 (0.617 s):
    // (108 - 4.9 x 666 / 60) / 60 = 0.8935, the 0.918 of v^2 / 2a less v dt / 2.
    Floor();
    eDynamicModel* box = BoxModel(mVec3(0.0f, 0.0f, 0.495f));
    ControllerOf(box)->SetSleepState(false, true);
    Update(kFrame60, 30);  // settled
    eRigidBodyState* body = BodyOf(box);
    const float x0 = body->GetLocalToWorld().position.x;
    ControllerOf(box)->SetVelocity(mVec3(3.0f, 0.0f, 0.0f));
    int frames = 0;
    while (body->GetLinearVelocity().x > 0.0f && frames < 120) {
        Update(kFrame60);
        ++frames;
    }
    const float time = static_cast<float>(frames) / 60.0f;
    EXPECT_NEAR(time, 0.612f, 0.612f * 0.02f + 1.0f / 60.0f);
    EXPECT_EQ(frames, 37);
    EXPECT_NEAR(body->GetLocalToWorld().position.x - x0, 0.8935f, 0.8935f * 0.02f);
}

}  // namespace
}  // namespace scenetest
