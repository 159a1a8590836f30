// Dynamic models: plays on layered controllers (restart rules, start positions from
// transitions, fades, start and end events that play again), and the node
// evaluation they drive (bind pose, weights reaching whole, zero steps, root motion).
#include <gtest/gtest.h>

#include <vector>

#include "scene/eAnimation.h"
#include "scene/eAnimationClip.h"
#include "scene/eAnimationTransitionTable.h"
#include "physics/eDynamicModel.h"
#include "tests/physics/ModelFixture.h"
#include "tests/support/TestAnimationEvent.h"
#include "tools/lib/AnimationWriter.h"

namespace {

using fixture::DataFileWriter;
using modeltest::ModelTest;

// The states of a controller from the newest to the oldest.
fixture::AnimationEventData Event(int32_t time = 0) {
    fixture::AnimationEventData e;
    e.type = tAnimationEvent::kTypeId;
    // The time also serves as a label: tests that mix end and primary events give the primary one
    // time 1 and tell them apart through GetTime().
    e.time = time;
    return e;
}

// Fixture with one model of two nodes and three animations whose clips put node 1 at x = 4, 8 or
// 6. Its bind pose has x = 1, so reading that one coordinate shows which source, or which blend of
// sources, drives the node. The two loops differ in their x value; the one-shot lasts 120 ticks.
class eDynamicModelPlaybackTest : public ModelTest {
protected:
    void SetUp() override {
        fixture::DynamicMeshData m = modeltest::Skeleton(2);
        // Must differ from the x values of the clips, or a test could not tell the bind pose from
        // a played animation.
        m.nodes[1].frame = fixture::IdentityFrame(1.0f, 0.0f, 0.0f);
        Mesh(m);
        Clip(1, 4.0f, true);
        Clip(2, 8.0f, true);
        Clip(3, 6.0f, false, 120);
        model = Model(Template({modeltest::kMeshType, 1}, 1));
        looping = Animation(1, 1);
        other = Animation(2, 2);
        once = Animation(3, 3);
    }
    // The callback is static and the lambdas put in it capture locals of a test by reference, so
    // it must be cleared before another test can fire an event.
    void TearDown() override { tAnimationEvent::s_onApply = nullptr; }
    const eModelAnimationController& Controller(int c) { return model->GetAnimationController(c); }
    float NodeX(int n) { return model->GetUpdateState().nodes[n].position.x; }

    eDynamicModel* model = nullptr;
    eAnimation* looping = nullptr;
    eAnimation* other = nullptr;
    eAnimation* once = nullptr;
};

TEST_F(eDynamicModelPlaybackTest, ModelsWithoutPlaysHoldTheBindPose) {
    model->Update(cTimeValue(20), cTimeValue(20));
    EXPECT_EQ(NodeX(1), 1.0f);
}

TEST_F(eDynamicModelPlaybackTest, APlayMovesTheNodesAndAdvances) {
    ASSERT_TRUE(model->PlayAnimation(0, looping, 0.0f));
    EXPECT_TRUE(model->IsAnimated());
    model->Update(cTimeValue(60), cTimeValue(60));
    EXPECT_EQ(NodeX(1), 4.0f);
    // The loop lasts 600 ticks, so a step of 60 moves the phase from 0 to 60 / 600 = 0.1.
    EXPECT_FLOAT_EQ(Controller(0).pNewest->position, 0.1f);
    // Still moving: the next update is asked for.
    EXPECT_NE(model->GetUpdateFlags() & 0x2u, 0u);
}

TEST_F(eDynamicModelPlaybackTest, AZeroStepEvaluatesAgainAndAsksForMore) {
    ASSERT_TRUE(model->PlayAnimation(0, looping, 0.5f));
    model->Update(cTimeValue(20), cTimeValue(20));
    // A step of zero must not be taken for the end of the animation: the node keeps its played
    // value and the request for another update stays set.
    model->Update(cTimeValue(0), cTimeValue(0));
    EXPECT_NE(model->GetUpdateFlags() & 0x2u, 0u);
    EXPECT_EQ(NodeX(1), 4.0f);
}

TEST_F(eDynamicModelPlaybackTest, FailuresChangeNothing) {
    EXPECT_FALSE(model->PlayAnimation(0, cHandleT<eAnimation>(), 0.0f));
    // Index 2 lies just past the two controllers these tests play on, and -1 just before them.
    EXPECT_FALSE(model->PlayAnimation(2, looping, 0.0f));
    EXPECT_FALSE(model->PlayAnimation(-1, looping, 0.0f));
    // A refused play leaves no state behind, so a caller may go on after false without clearing
    // up.
    EXPECT_EQ(Controller(0).pNewest, nullptr);
    EXPECT_FALSE(model->IsAnimated());
}

TEST_F(eDynamicModelPlaybackTest, ThePlayingLoopIsKeptAndAOneShotRestarts) {
    ASSERT_TRUE(model->PlayAnimation(0, looping, 0.0f));
    model->Update(cTimeValue(60), cTimeValue(60));
    const eModelAnimationState* first = Controller(0).pNewest;
    // Playing the loop that is already newest returns true but adds no state, and the start
    // position passed in is ignored: the phase stays at 0.1 and the counter at 1.
    EXPECT_TRUE(model->PlayAnimation(0, looping, 0.0f));
    EXPECT_EQ(Controller(0).pNewest, first);
    EXPECT_EQ(Controller(0).playCounter, 1);
    EXPECT_FLOAT_EQ(first->position, 0.1f);

    ASSERT_TRUE(model->PlayAnimation(0, once, 0.0f));
    const eModelAnimationState* one = Controller(0).pNewest;
    model->Update(cTimeValue(20), cTimeValue(20));
    ASSERT_TRUE(model->PlayAnimation(0, once, 0.0f));
    // The one-shot gets a new state even though the same animation is newest, and that state
    // starts at 0 instead of taking over the old phase.
    EXPECT_NE(Controller(0).pNewest, one);
    EXPECT_EQ(Controller(0).pNewest->position, 0.0f);
    // One for the loop, two for the one-shot plays; the repeated loop play above was not counted.
    EXPECT_EQ(Controller(0).playCounter, 3);
}

TEST_F(eDynamicModelPlaybackTest, WithoutATransitionLoopsContinueAtTheOldPosition) {
    ASSERT_TRUE(model->PlayAnimation(0, looping, 0.0f));
    model->Update(cTimeValue(180), cTimeValue(180));
    const float at = Controller(0).pNewest->position;
    ASSERT_FLOAT_EQ(at, 0.3f);
    // A negative start position leaves the choice to the model. With no transition between two
    // loops, the new one takes over the phase 180 / 600 = 0.3.
    ASSERT_TRUE(model->PlayAnimation(0, other, -1.0f));
    EXPECT_EQ(Controller(0).pNewest->position, at);
    // A one-shot starts from the beginning.
    ASSERT_TRUE(model->PlayAnimation(0, once, -1.0f));
    EXPECT_EQ(Controller(0).pNewest->position, 0.0f);
    // The caller's position, held to 0..1.
    ASSERT_TRUE(model->PlayAnimation(1, looping, 1.5f));
    EXPECT_EQ(Controller(1).pNewest->position, 1.0f);
}

TEST_F(eDynamicModelPlaybackTest, AFirstPlayFadesTheControllerIn) {
    ASSERT_TRUE(model->PlayAnimation(0, looping, 0.0f));
    // Controller 0 has its whole weight from the first play, while controller 1 below starts at
    // zero and has to fade in.
    EXPECT_EQ(Controller(0).weight, 1.0f);
    EXPECT_EQ(Controller(0).rate, 1.0f);
    ASSERT_TRUE(model->PlayAnimation(1, other, 0.0f));
    // Over the blend-in time: 100 ticks without a transition.
    EXPECT_EQ(Controller(1).weight, 0.0f);
    EXPECT_FLOAT_EQ(Controller(1).rate, 0.01f);
    // The state fades in over the same time.
    EXPECT_FLOAT_EQ(Controller(1).pNewest->rate, 0.01f);
    model->Update(cTimeValue(50), cTimeValue(50));
    // 50 ticks at 0.01 per tick give 0.5. The state inside the controller has risen by the same
    // amount, so the two weights multiply to 0.25.
    EXPECT_FLOAT_EQ(Controller(1).weight, 0.5f);
    // Half of the second layer (8) over the first (4), the state at half weight too:
    // 4 + 0.25 x (8 - 4).
    EXPECT_FLOAT_EQ(NodeX(1), 5.0f);
}

TEST_F(eDynamicModelPlaybackTest, AStateAtFullWeightLetsTheOlderGo) {
    ASSERT_TRUE(model->PlayAnimation(0, looping, 0.0f));
    model->Update(cTimeValue(20), cTimeValue(20));
    ASSERT_TRUE(model->PlayAnimation(0, other, 0.0f));
    ASSERT_EQ(modeltest::Ring(Controller(0)).size(), 2u);
    model->Update(cTimeValue(40), cTimeValue(40));
    EXPECT_EQ(modeltest::Ring(Controller(0)).size(), 2u);
    // After 40 of the 100 blend ticks the new state weighs 0.4, which gives 4 + 0.4 x (8 - 4) =
    // 5.6.
    EXPECT_FLOAT_EQ(NodeX(1), 4.0f + 0.4f * 4.0f);
    // Together with the 40 ticks before, this makes 110, past the 100 of the blend. The weight
    // stops at whole, the older state leaves the ring, and the node reads exactly 8 with no
    // remainder of the old pose.
    model->Update(cTimeValue(70), cTimeValue(70));
    ASSERT_EQ(modeltest::Ring(Controller(0)).size(), 1u);
    EXPECT_EQ(Controller(0).pNewest->animation.Get(), other);
    EXPECT_EQ(NodeX(1), 8.0f);
}

TEST_F(eDynamicModelPlaybackTest, AStartEventPlayingAnotherTakesTheFirstPlaysPlace) {
    fixture::AnimationData events;
    events.startEvents = {Event()};
    eAnimation* starter = Animation(4, 1, 0, events);
    ASSERT_TRUE(model->PlayAnimation(0, looping, 0.0f));
    const eModelAnimationState* before = Controller(0).pNewest;
    int calls = 0;
    // Runs inside the outer PlayAnimation call, while that play is still applying its start
    // events. The animation played here has no events of its own, so the nesting ends after one
    // call.
    tAnimationEvent::s_onApply = [&](const eDynamicModel* m, const tAnimationEvent*) {
        ++calls;
        // The callback is given a const model, but starting a play changes it.
        const_cast<eDynamicModel*>(m)->PlayAnimation(0, other, 0.0f);
    };
    ASSERT_TRUE(model->PlayAnimation(0, starter, 0.0f));
    EXPECT_EQ(calls, 1);
    const std::vector<const eModelAnimationState*> ring = modeltest::Ring(Controller(0));
    // Two states, not three: the nested play replaced the state of the starter, and the loop from
    // before is still next in the ring.
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_EQ(ring[0]->animation.Get(), other);
    EXPECT_EQ(ring[1], before);
    // The replaced play still counts: loop 1, starter 2, nested play 3.
    EXPECT_EQ(Controller(0).playCounter, 3);
}

TEST_F(eDynamicModelPlaybackTest, EndEventsComeOnceWhenAPlayIsInterrupted) {
    fixture::AnimationData events;
    events.endEvents = {Event()};
    eAnimation* ending = Animation(4, 1, 0, events);
    int ends = 0;
    tAnimationEvent::s_onApply = [&](const eDynamicModel*, const tAnimationEvent*) { ++ends; };
    ASSERT_TRUE(model->PlayAnimation(0, ending, 0.0f));
    ASSERT_TRUE(model->PlayAnimation(0, other, 0.0f));
    // The end events run during the second PlayAnimation itself; no update is needed in between.
    EXPECT_EQ(ends, 1);
    // The ring lists the newest state first, so index 1 is the interrupted play.
    const eModelAnimationState* old = modeltest::Ring(Controller(0))[1];
    // Compared as a whole value, so an additional flag on the state would fail here too.
    EXPECT_EQ(old->flags, eModelAnimationState::kStarted | eModelAnimationState::kEndEventsApplied |
                              eModelAnimationState::kStopped);
    // Clearing drops the interrupted state as well, but its end events were already marked as
    // applied and must not run a second time.
    model->ClearPrimaryAnimation();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(Controller(0).pNewest, nullptr);
    EXPECT_EQ(Controller(0).playCounter, 0);
}

TEST_F(eDynamicModelPlaybackTest, ACompletedOneShotRunsItsEndAndPrimaryEventsAndTheHook) {
    fixture::AnimationData events;
    events.endEvents = {Event()};
    events.primaryEvents = {Event(1)};
    eAnimation* ending = Animation(4, 3, 0, events);
    std::vector<int> applied;
    tAnimationEvent::s_onApply = [&](const eDynamicModel*, const tAnimationEvent* e) {
        // Recording the times keeps the order: 0 is the end event and 1 the primary event, so {0,
        // 1} means that the end events ran first.
        applied.push_back(static_cast<int>(e->GetTime()));
    };
    // Static because the hook is a lambda without captures. It is set again below since a static
    // keeps its value if the test is repeated in one process.
    static int completed = 0;
    completed = 0;
    // Adds 10 plus the controller index, so 10 means one call for controller 0; a second call
    // would give 20, and a call for controller 1 would give 11.
    model->SetAnimationCompletedHook([](eDynamicModel*, int c) { completed += 10 + c; });
    ASSERT_TRUE(model->PlayAnimation(0, ending, 0.0f));
    // 120 ticks with a margin of 100: ended once the phase reaches 1/6.
    model->Update(cTimeValue(10), cTimeValue(10));
    // The phase is 10 / 120 = 1/12, still below (120 - 100) / 120 = 1/6. The next step brings it
    // to 30 / 120 = 1/4, past the limit.
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(completed, 0);
    model->Update(cTimeValue(20), cTimeValue(20));
    EXPECT_EQ(applied, (std::vector<int>{0, 1}));
    EXPECT_EQ(completed, 10);
    model->Update(cTimeValue(10), cTimeValue(10));
    // Later updates must not report the same completion again.
    EXPECT_EQ(applied.size(), 2u);
    EXPECT_EQ(completed, 10);
}

TEST_F(eDynamicModelPlaybackTest, AnEndEventThatPlaysAgainSkipsThePrimaryEventsAndTheHook) {
    fixture::AnimationData events;
    events.endEvents = {Event()};
    events.primaryEvents = {Event(1)};
    eAnimation* ending = Animation(4, 3, 0, events);
    int primaries = 0;
    tAnimationEvent::s_onApply = [&](const eDynamicModel* m, const tAnimationEvent* e) {
        // The end event, with time 0, starts the loop from inside the update that ended the
        // one-shot.
        if (e->GetTime() == 1) ++primaries;
        else const_cast<eDynamicModel*>(m)->PlayAnimation(0, looping, 0.0f);
    };
    static int completed = 0;
    completed = 0;
    model->SetAnimationCompletedHook([](eDynamicModel*, int) { ++completed; });
    ASSERT_TRUE(model->PlayAnimation(0, ending, 0.0f));
    // 40 / 120 = 1/3 is past the end at 1/6, so this single step triggers the end events.
    model->Update(cTimeValue(40), cTimeValue(40));
    // Once an end event has put another play on the controller, the old one no longer counts as
    // completed: neither its primary events nor the hook run.
    EXPECT_EQ(Controller(0).pNewest->animation.Get(), looping);
    EXPECT_EQ(primaries, 0);
    EXPECT_EQ(completed, 0);
}

TEST_F(eDynamicModelPlaybackTest, DisablingAControllerFadesItOutAndEndsItsPlay) {
    ASSERT_TRUE(model->PlayAnimation(1, looping, 0.0f));
    model->Update(cTimeValue(100), cTimeValue(100));
    ASSERT_EQ(Controller(1).weight, 1.0f);
    // A negative time selects the default fade of 120 ticks, hence a rate of -1 / 120. The play is
    // flagged as stopped at once, not when the fade is over.
    model->EnableAnimationController(1, false, cTimeValue(-1));
    EXPECT_FLOAT_EQ(Controller(1).rate, -1.0f / 120.0f);
    EXPECT_TRUE(Controller(1).pNewest->GetFlag(eModelAnimationState::kStopped));
    model->Update(cTimeValue(120), cTimeValue(120));
    // Faded out and not enabled: the controller is reset.
    EXPECT_EQ(Controller(1).pNewest, nullptr);
    // Nothing was played on controller 0, so with controller 1 reset the node returns to its bind
    // position.
    EXPECT_EQ(NodeX(1), 1.0f);
    // Out of range does nothing.
    model->EnableAnimationController(5, true, cTimeValue(0));
}

TEST_F(eDynamicModelPlaybackTest, RootMotionIsAskedWithoutChangingAnything) {
    Clip(5, 4.0f, true, 600, 2);
    eAnimation* walking = Animation(5, 5);
    ASSERT_TRUE(model->PlayAnimation(0, walking, 0.0f));
    model->Update(cTimeValue(20), cTimeValue(20));
    const float position = Controller(0).pNewest->position;
    mVec3 a, b;
    mQuat qa, qb;
    model->CalcMeshRootDelta(cTimeValue(40), &a, &qa);
    // Asks the same question twice: if the first call advanced the play, the second could give a
    // different answer.
    model->CalcMeshRootDelta(cTimeValue(40), &b, &qb);
    EXPECT_EQ(a, b);
    // The position check below covers the state itself, this one the result.
    EXPECT_EQ(qa, qb);
    // Two frames of two units.
    EXPECT_NEAR(a.x, 4.0f, 1e-4f);
    EXPECT_EQ(Controller(0).pNewest->position, position);
    // Nothing playing: no motion.
    model->ResetControllers();
    model->CalcMeshRootDelta(cTimeValue(40), &a, &qa);
    // The variable still held 4 from the calls above, so this also shows that the zero motion is
    // written out and not just skipped.
    EXPECT_EQ(a, mVec3(0.0f, 0.0f, 0.0f));
}

// Adds a transition table to the base fixture. Transitions are stored with the category being
// entered, and each names the category it comes from.
class eDynamicModelTransitionTest : public eDynamicModelPlaybackTest {
protected:
    // Categories A, B, C of table 1; C starts 200 ticks over A and 600 over B.
    void SetUp() override {
        // Must come first: it creates the model and the clips 1 and 2 that the animations below
        // refer to.
        eDynamicModelPlaybackTest::SetUp();
        const fixture::AnimRef table = {fixture::kTransitionTableTypeId, {modeltest::kTableGuid, 1}};
        fixture::TransitionTableData t;
        fixture::TransitionCategoryData a, b, c;
        a.subHandle = 0x00010000u;
        b.subHandle = 0x00010001u;
        c.subHandle = 0x00010002u;
        fixture::TransitionData fromA, fromB;
        fromA.table = fromB.table = table;
        // The same handle is passed to Animation() below, which is what ties an animation to its
        // category.
        fromA.category = a.subHandle;
        fromA.blendTime = 200;
        fromB.category = b.subHandle;
        fromB.blendTime = 600;
        // With the flags cleared the loop phase is not carried over, so the start position given
        // next takes effect.
        fromB.flags = 0;
        fromB.startPosition = 0.75f;
        c.transitions = {fromA, fromB};
        t.categories = {a, b, c};
        bool ok = false;
        ReadRegistered<eAnimationTransitionTable>(
            cGUID(modeltest::kTableGuid, 1), [&](DataFileWriter& w) { fixture::WriteTransitionTable(w, t); }, &ok);
        ASSERT_TRUE(ok);
        inA = Animation(11, 1, 0x00010000u);
        inB = Animation(12, 2, 0x00010001u);
        inC = Animation(13, 1, 0x00010002u);
    }
    eAnimation* inA = nullptr;
    eAnimation* inB = nullptr;
    eAnimation* inC = nullptr;
};

TEST_F(eDynamicModelTransitionTest, BlendInOverTwoOldStatesFollowsTheirWeights) {
    ASSERT_TRUE(model->PlayAnimation(0, inA, 0.0f));
    // B has no transition from A: 100 ticks.
    ASSERT_TRUE(model->PlayAnimation(0, inB, 0.0f));
    // Category B lists no transitions at all, so the blend falls back to 100 ticks, a rate of
    // 0.01.
    EXPECT_FLOAT_EQ(Controller(0).pNewest->rate, 0.01f);
    model->Update(cTimeValue(50), cTimeValue(50));
    // B at half weight means that A is still in the ring, so the next play has two old states to
    // blend from.
    ASSERT_FLOAT_EQ(Controller(0).pNewest->weight, 0.5f);
    // From A 200, then toward B's 600 by B's weight: round(200 + 0.5 x 400) = 400.
    ASSERT_TRUE(model->PlayAnimation(0, inC, -1.0f));
    EXPECT_FLOAT_EQ(Controller(0).pNewest->rate, 1.0f / 400.0f);
    // The last transition looked up (from B) keeps no loop position: its start.
    EXPECT_EQ(Controller(0).pNewest->position, 0.75f);
    // The category's state time is the end margin.
    EXPECT_EQ(static_cast<int>(Controller(0).pNewest->stateTime), 100);
}

TEST_F(eDynamicModelTransitionTest, AFirstPlayWithoutATransitionFromNothingTakesTheDefaultFade) {
    ASSERT_TRUE(model->PlayAnimation(1, inC, 0.0f));
    // No transition from an empty category: the controller's default fade, and the
    // state starts whole.
    EXPECT_FLOAT_EQ(Controller(1).rate, 1.0f / 120.0f);
    // Only the controller fades here. In the test without categories the state faded along with
    // it, and the two weights multiplied.
    EXPECT_EQ(Controller(1).pNewest->weight, 1.0f);
    EXPECT_EQ(Controller(1).pNewest->rate, 0.0f);
}

}  // namespace
