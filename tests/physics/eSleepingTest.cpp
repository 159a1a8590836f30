// Sleeping in the step: islands of touching controllers fall asleep together, and
// wake boxes wake the sleeping bodies they cover.
#include <gtest/gtest.h>

#include "physics/eBroadphase.h"
#include "physics/eCollisionPair.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "tests/physics/SimulatedScene.h"

namespace scenetest {
namespace {

class eSleepingTest : public SimulatedSceneTest {};

TEST_F(eSleepingTest, ABoxModelActivatesAsleepAtRest) {
    eDynamicModel* model = BoxModel(mVec3(0.0f, 0.0f, 0.5f));
    eSimulatedController* c = ControllerOf(model);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsSleeping());
    ASSERT_NE(BodyOf(model), nullptr);
    EXPECT_TRUE(BodyOf(model)->IsInBroadphase());
}

TEST_F(eSleepingTest, WakeBoxesWakeNeverAwakeBodiesAndOthersOnlyWhenWakingAll) {
    eDynamicModel* fresh = BoxModel(mVec3(0.0f, 0.0f, 0.5f));
    eDynamicModel* slept = BoxModel(mVec3(3.0f, 0.0f, 0.5f));
    eDynamicModel* far = BoxModel(mVec3(10.0f, 0.0f, 0.5f));
    ePhysics& physics = *ePhysics::Get();
    // One that has been awake: its first wake-up queued a box over itself.
    ControllerOf(slept)->SetSleepState(false, true);
    ControllerOf(slept)->SetSleepState(true, true);
    ASSERT_EQ(physics.GetNumWakeBoxes(), 1);
    physics.HandleWakeBoxes();
    EXPECT_EQ(physics.GetNumWakeBoxes(), 0);
    ASSERT_TRUE(BodyOf(fresh)->IsSleeping());
    ASSERT_TRUE(BodyOf(slept)->IsSleeping());
    ASSERT_TRUE(BodyOf(slept)->HasBeenAwake());

    const mBox both(mVec3(-1.0f, -1.0f, 0.0f), mVec3(4.0f, 1.0f, 1.0f));
    physics.AddWakeBox(both, false);
    physics.HandleWakeBoxes();
    EXPECT_FALSE(ControllerOf(fresh)->IsSleeping());
    EXPECT_FALSE(BodyOf(fresh)->IsSleeping());
    EXPECT_TRUE(BodyOf(slept)->IsSleeping());
    EXPECT_TRUE(BodyOf(far)->IsSleeping());
    // The fresh body's own box, queued as it woke, was handled in the same pass.
    EXPECT_EQ(physics.GetNumWakeBoxes(), 0);

    ControllerOf(fresh)->SetSleepState(true, true);
    physics.AddWakeBox(both, true);
    physics.HandleWakeBoxes();
    EXPECT_FALSE(BodyOf(fresh)->IsSleeping());
    EXPECT_FALSE(BodyOf(slept)->IsSleeping());
    EXPECT_FALSE(ControllerOf(slept)->IsSleeping());
    EXPECT_TRUE(BodyOf(far)->IsSleeping());
}

}  // namespace
}  // namespace scenetest
