// Sleeping in the step: islands of touching controllers fall asleep together, and
// wake boxes wake the sleeping bodies they cover.
#include <gtest/gtest.h>

#include "physics/eBroadphase.h"
#include "physics/eCollisionPair.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "tests/physics/SimulatedScene.h"
#include "tests/physics/PhysicsStep.h"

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

TEST_F(eSleepingTest, AWakeAllBoxInsideAPlainOneStillWakesBodiesThatHaveBeenAwake) {
    // A plain box wakes only bodies that were never awake, so the wake-all box it
    // comes to cover must stay queued for the body that has.
    eDynamicModel* slept = BoxModel(mVec3(3.0f, 0.0f, 0.5f));
    ePhysics& physics = *ePhysics::Get();
    ControllerOf(slept)->SetSleepState(false, true);
    ControllerOf(slept)->SetSleepState(true, true);
    physics.HandleWakeBoxes();
    ASSERT_TRUE(BodyOf(slept)->IsSleeping());
    ASSERT_TRUE(BodyOf(slept)->HasBeenAwake());

    physics.AddWakeBox(mBox(mVec3(-10.0f, -5.0f, 0.0f), mVec3(0.0f, 5.0f, 1.0f)), false);
    physics.AddWakeBox(mBox(mVec3(2.0f, -1.0f, 0.0f), mVec3(4.0f, 1.0f, 1.0f)), true);
    // Covers both and adds nothing to either: it extends the first, plain slot,
    // which then holds the wake-all box.
    physics.AddWakeBox(mBox(mVec3(-10.0f, -5.0f, 0.0f), mVec3(4.0f, 5.0f, 1.0f)), false);
    ASSERT_EQ(physics.GetNumWakeBoxes(), 2);
    ASSERT_FALSE(physics.GetWakeBox(0).IsWakeAll());
    physics.HandleWakeBoxes();
    EXPECT_FALSE(BodyOf(slept)->IsSleeping());
    EXPECT_FALSE(ControllerOf(slept)->IsSleeping());
}

TEST_F(eSleepingTest, TouchingControllersSleepTogetherOrNotAtAll) {
    for (const bool touching : {true, false}) {
        SCOPED_TRACE(touching);
        const float x = touching ? 0.0f : 10.0f;
        eDynamicModel* lower = BoxModel(mVec3(x, 0.0f, 0.5f));
        eDynamicModel* upper = BoxModel(mVec3(x, 0.0f, 1.49f));
        eSimulatedController* a = ControllerOf(lower);
        eSimulatedController* b = ControllerOf(upper);
        a->SetSleepState(false, true);
        b->SetSleepState(false, true);
        ASSERT_FALSE(a->IsSleeping());
        eCollisionPair* pair = BodyOf(lower)->GetFirstPair();
        ASSERT_NE(pair, nullptr);
        ASSERT_EQ(BodyOf(lower)->NextPair(pair), pair) << "one pair: the two boxes";
        if (touching) pair->SetFlags(eCollisionPair::kTouching, 0);

        // The upper box keeps moving: its first sphere never counts, so the lower one,
        // resting, may sleep only when nothing moving touches it.
        ePhysics& physics = *ePhysics::Get();
        for (int i = 0; i < 20; ++i) {
            BodyOf(upper)->SetLinearVelocity(mVec3(1.0f, 0.0f, 0.0f));
            physics.CheckForSleeping(phystest::kDt);
        }
        EXPECT_FALSE(b->IsSleeping());
        EXPECT_EQ(a->IsSleeping(), !touching);
        if (!touching) {
            physics.RemoveFromUpdateList(a);
            physics.RemoveFromUpdateList(b);
            continue;
        }
        // At rest both count reversals; they fall asleep in the same check.
        BodyOf(upper)->SetLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
        int checks = 0;
        while (!a->IsSleeping() && checks < 30) {
            physics.CheckForSleeping(phystest::kDt);
            ++checks;
            EXPECT_EQ(a->IsSleeping(), b->IsSleeping()) << checks;
        }
        EXPECT_TRUE(a->IsSleeping());
        EXPECT_GE(checks, 10);
        EXPECT_EQ(physics.GetNumUpdateList(), 0);
        EXPECT_EQ(physics.GetNumSleepList(), 2);
        EXPECT_FALSE(a->IsVisited());
        EXPECT_FALSE(b->IsVisited());
        physics.RemoveFromUpdateList(a);
        physics.RemoveFromUpdateList(b);
    }
}

TEST_F(eSleepingTest, AControllerThatNeverSleepsHoldsItsIslandAwake) {
    // The integration counts every body's reversals, never-sleeping or not.
    for (const uint32_t options : {0u, 4u}) {
        SCOPED_TRACE(options);
        eSimulatedController* c = ControllerOf(BoxModel(mVec3(options ? 10.0f : 0.0f, 0.0f, 0.5f), 0.5f, 1.0f, options));
        c->SetSleepState(false, true);
        ASSERT_FALSE(c->IsSleeping());
        for (int i = 0; i < 12; ++i) c->GetState(0)->UpdateSleeping();
        ePhysics::Get()->CheckForSleeping(phystest::kDt);
        EXPECT_EQ(c->IsSleeping(), options == 0);
        ePhysics::Get()->RemoveFromUpdateList(c);
    }
}

// A box that may sleep, resting on one that never does, stays awake with it, while a
// box of its kind alone elsewhere falls asleep; with only never-sleeping boxes awake,
// none sleeps and no mark is left.
TEST_F(eSleepingTest, ABoxOnANeverSleepingOneStaysAwakeWhileOneAloneSleeps) {
    eSimulatedController* lower = ControllerOf(BoxModel(mVec3(0.0f, 0.0f, 0.5f), 0.5f, 1.0f, 4u));
    eSimulatedController* upper = ControllerOf(BoxModel(mVec3(0.0f, 0.0f, 1.49f)));
    eSimulatedController* alone = ControllerOf(BoxModel(mVec3(10.0f, 0.0f, 0.5f)));
    for (eSimulatedController* c : {lower, upper, alone}) c->SetSleepState(false, true);
    eCollisionPair* pair = BodyOf(lower->GetModel())->GetFirstPair();
    ASSERT_NE(pair, nullptr);
    pair->SetFlags(eCollisionPair::kTouching, 0);
    ePhysics& physics = *ePhysics::Get();
    for (int i = 0; i < 30 && !alone->IsSleeping(); ++i) physics.CheckForSleeping(phystest::kDt);
    EXPECT_TRUE(alone->IsSleeping());
    EXPECT_FALSE(upper->IsSleeping());
    EXPECT_FALSE(lower->IsSleeping());

    physics.RemoveFromUpdateList(upper);
    for (int i = 0; i < 30; ++i) physics.CheckForSleeping(phystest::kDt);
    EXPECT_FALSE(lower->IsSleeping());
    EXPECT_FALSE(lower->IsVisited());
    physics.RemoveFromUpdateList(lower);
    physics.RemoveFromUpdateList(alone);
}

TEST_F(eSleepingTest, AFullIslandListTakesNoMoreAndKeepsTheIslandAwake) {
    eSimulatedController* c = ControllerOf(BoxModel(mVec3(0.0f, 0.0f, 0.5f)));
    eSimulatedController* island[1024] = {};
    int count = 1024;
    bool canSleep = true;
    ePhysics::Get()->BuildIslandForSleep(c, &count, island, &canSleep);
    EXPECT_EQ(count, 1024);
    EXPECT_FALSE(canSleep);
    c->SetVisited(false);
}

}  // namespace
}  // namespace scenetest
