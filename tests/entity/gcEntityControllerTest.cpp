// Primary controllers on entities with a model: rotation filters, root motion and
// the scale filter, placing the transform, lerps, path following, the movement
// streams and the remote correction of the simple and biped controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/cEnumeration.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "entity/gcBipedController.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcSimpleController.h"
#include "navigation/ePath.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationClip.h"
#include "physics/eDynamicModelTemplate.h"
#include "tools/lib/AnimationWriter.h"
#include "script/gcEvent.h"
#include "script/gcExpression.h"
#include "tests/physics/ModelFixture.h"

// Counts the runs of an event that ends a path.
class gcCtPathEndAction : public gcAction {
    cDECLARE_TYPE(gcCtPathEndAction)
    explicit gcCtPathEndAction(cBase* owner) : gcAction(owner) {}
    void AssignCopy(const cBase*) override {}
    float Evaluate() const override {
        // The counter is static and shared by the actions of all events, so the fixture sets it
        // back to 0 before each test.
        ++s_runs;
        return 0.0f;
    }
    static int s_runs;
};
int gcCtPathEndAction::s_runs = 0;
cDEFINE_TYPE(gcCtPathEndAction, gcAction, 0x7E760001u, "Test Path End", nullptr, nullptr, 4, 0);

namespace {

int s_pathChanged = 0;
// Installed as the path-changed hook; it ignores the entity, so the count covers whichever entity
// caused the call.
void CountPathChanged(gcEntity*) { ++s_pathChanged; }

// Angles are heading, pitch and roll in degrees. Heading 0 faces +Y, +90 faces -X and -90 faces
// +X, which the expected positions below rely on.
mOCS At(float x, float y, float z, float h = 0.0f, float p = 0.0f, float r = 0.0f) {
    mOCS f;
    f.position = mVec3(x, y, z);
    f.basis.SetHPR(h, p, r);
    return f;
}

// Gives each test a two-node model, a walk that moves its root, and an entity template whose
// controller is chosen by Make. Tests write the shared controller state directly and then call the
// controller step by step, so they check one stage without the rest of the entity update. Time is
// in ticks of 1/600 second: a step of 20 is 1/30 second.
class gcEntityControllerTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        // Two nodes; the walk moves the root one unit along model X per 20 ticks.
        Mesh(modeltest::Skeleton(2));
        Clip(1, 0.0f, true, 600, 1);
        walk = Animation(1, 1);
        modelTemplate = Template({modeltest::kMeshType, 1}, 0);
        modelTemplate->SetGUID(cGUID(0x7E76, 2));
        cManager::Add(modelTemplate);

        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0x7E76, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 16;
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        names = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
        // The one entry made here supplies the name that Make gives to the controller template.
        names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        names->SetGUID(cGUID(0x7E76, 3));
        cManager::Add(names);
        names->SetFlags(cObject::kLoaded);
        gcCtPathEndAction::s_runs = 0;
        s_pathChanged = 0;
        // The hook is a global pointer, so TearDown has to take it out again or it would still be
        // called in tests that follow.
        gcEntityHooks::s_entityPathChanged = &CountPathChanged;
    }
    void TearDown() override {
        gcEntityHooks::s_entityPathChanged = nullptr;
        // Entities go first, since they refer to the template, and the template's controller name
        // refers to the enumeration deleted last.
        for (gcEntity* e : made) delete e;
        delete t;
        delete names;
    }

    // An entity at the frame whose primary controller is of the template class.
    template <typename Template>
    gcEntity* Make(const mOCS& at = mOCS::Identity()) {
        // The controller template is added on the first call alone. A later Make in the same test
        // with another class would still get the first one, so a test keeps to one controller
        // class.
        if (t->m_controllerTemplates.GetSize() == 0) {
            auto* c = static_cast<Template*>(Template::New(&pool, t));
            c->m_name = gcEnumEntryPair(names, names->GetEntry(0)->GetHandle());
            t->m_controllerTemplates.Add(c);
        }
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        e->SetTemplate(t);
        e->SetLocalToWorld(at);
        e->Reset(&pool, true);
        // Index 0 is the controller template added above. It is chosen after Reset, once the
        // entity has been set up from its template and frame.
        e->SetPrimaryController(0);
        made.push_back(e);
        return e;
    }
    // A reference to the entity's own state, so writes through it take effect on the next
    // controller call.
    static gcEntityControllerCommonState& State(gcEntity* e) { return *e->GetCommonControllerState(); }
    // Plays the walk, with the animation flags given.
    void Walk(gcEntity* e, unsigned char flags = 0) {
        eAnimation* a = walk;
        if (flags) {
            fixture::AnimationData d;
            d.flags = flags;
            // The flagged version plays the same clip under an id of its own, 0x100 plus the
            // flags, so it does not collide with the plain walk registered as 1.
            a = Animation(0x100u + flags, 1, 0, d);
        }
        ASSERT_TRUE(e->GetModel().PlayAnimation(0, a, 0.0f));
    }
    static float Heading(const gcEntity* e) { return e->GetLocalToWorld().basis.GetH(); }

    eAnimation* walk = nullptr;
    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    cEnumeration* names = nullptr;
    std::vector<gcEntity*> made;
};

// --- Rotation --------------------------------------------------------------------------------

TEST_F(gcEntityControllerTest, TurnSmoothingCoversItsShareOfTheShortWay) {
    const struct {
        float smoothing;
        float expected;
    } cases[] = {
        {0.0f, 10.0f},   // at once, +20 across the seam
        {0.5f, 0.0f},    // half of the 20
        {1.0f, -10.0f},  // never moves (350 reads as -10)
    };
    for (const auto& c : cases) {
        // Heading 350 is the same as -10, so the short way to 10 is +20 degrees and not -340.
        gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0, 350.0f));
        State(e).desiredWorldHPR = mVec3(10.0f, 0.0f, 0.0f);
        State(e).turnSmoothing = mVec3(c.smoothing, c.smoothing, c.smoothing);
        mVec3 r;
        // The last argument picks the component; -1 stands for all three. The result goes to r,
        // computed as start plus (1 - smoothing) times the turn: -10 + 0.5 x 20 = 0.
        e->GetPrimaryController()->HandleHPRChange(&r, 20, -1);
        EXPECT_NEAR(r.x, c.expected, 1e-4f) << "smoothing " << c.smoothing;
    }
}

TEST_F(gcEntityControllerTest, OneComponentLeavesTheOthersAndNoPrimaryKeepsTheDesiredRotation) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0, 30.0f));
    State(e).desiredWorldHPR = mVec3(60.0f, 20.0f, 0.0f);
    // The starting 2 and 3 are markers: they must still be there after a call that handles
    // component 0 alone.
    mVec3 r(1.0f, 2.0f, 3.0f);
    e->GetPrimaryController()->HandleHPRChange(&r, 20, 0);
    EXPECT_NEAR(r.x, 60.0f, 1e-4f);
    EXPECT_EQ(r.y, 2.0f);
    EXPECT_EQ(r.z, 3.0f);

    // The controller is fetched before the primary index is set to -1, because afterwards the
    // entity has no primary to ask for.
    gcEntityController* c = e->GetPrimaryController();
    e->SetPrimaryController(-1);
    State(e).desiredWorldHPR = mVec3(45.0f, 5.0f, 0.0f);
    // Without a primary controller no filter runs and the desired rotation is passed through
    // unchanged, here 45 and 5.
    c->HandleHPRChange(&r, 20, -1);
    EXPECT_EQ(r, mVec3(45.0f, 5.0f, 0.0f));
}

TEST_F(gcEntityControllerTest, LocalModeTurnsRelativeToTheEntity) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0, 90.0f));
    gcEntityController* c = e->GetPrimaryController();
    State(e).EnableDesiredLocalHPR(true);
    State(e).desiredLocalHPR = mVec3(30.0f, 0.0f, 0.0f);
    // The local wish is added to the entity's heading: 90 + 30 = 120. This has to be worked out
    // before the filter is asked to turn toward it.
    c->UpdateDesiredWorldHPR();
    EXPECT_NEAR(State(e).desiredWorldHPR.x, 120.0f, 1e-3f);
    State(e).turnSmoothing = mVec3(0.5f, 0.5f, 0.5f);
    mVec3 r;
    // Half of the 30 degrees from 90 to 120 gives 105.
    c->HandleHPRChange(&r, 20, -1);
    EXPECT_NEAR(r.x, 105.0f, 1e-3f);
}

// --- Scale filter and root motion ------------------------------------------------------------

TEST_F(gcEntityControllerTest, TheScaleFilterHalvesTheGapAndSnapsWithinAThousandth) {
    gcEntity* e = Make<gcSimpleControllerTemplate>();
    State(e).scaleSmoothing = 0.5f;
    State(e).desiredSpeedScale = 2.0f;
    gcEntityController* c = e->GetPrimaryController();
    // 2 - 2^-n; the tenth gap (2^-10) is the first below 0.001.
    const float expected[] = {1.5f, 1.75f, 1.875f, 1.9375f, 1.96875f, 1.984375f, 1.9921875f, 1.99609375f,
                              1.998046875f, 2.0f};
    for (float x : expected) {
        // The qualified call runs the base Move and not the simple controller's override, so the
        // scale filter is tested without any movement.
        c->gcEntityController::Move(20);
        // Exact comparison works because each value is a sum of powers of two, which a float holds
        // without rounding. The first step goes from 1 to 1.5, half of the gap of 1.
        EXPECT_EQ(State(e).speedScale, x);
    }
    // The second scale has no gap to close, as its wish was not changed, so ten steps leave it at
    // 1.
    EXPECT_EQ(State(e).secondScale, 1.0f);
}

TEST_F(gcEntityControllerTest, RootMotionIsSteeredTowardTheDesiredDirectionAndScaled) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    Walk(e);
    State(e).desiredMotionDir[0] = 90.0f;  // +90 heading faces -X
    State(e).speedScale = 2.0f;
    // The wished scale is set to the same 2, so a scale filter would find nothing to change.
    State(e).desiredSpeedScale = 2.0f;
    mOCS out;
    e->GetPrimaryController()->UpdateLocalToWorld(20, &out, nullptr);
    // The walk's one unit is turned to face heading 90, which is -X, and doubled: (-2, 0).
    EXPECT_NEAR(out.position.x, -2.0f, 1e-4f);
    EXPECT_NEAR(out.position.y, 0.0f, 1e-4f);

    // With half motion smoothing the steering covers half the turn.
    State(e).motionSmoothing[0] = 0.5f;
    // The result is written to out and the entity itself stays at the origin, so this call starts
    // from there again and does not add to the first.
    e->GetPrimaryController()->UpdateLocalToWorld(20, &out, nullptr);
    EXPECT_NEAR(out.position.x, -2.0f * std::sin(45.0f * 3.14159265f / 180.0f), 1e-4f);
    EXPECT_NEAR(out.position.y, 2.0f * std::cos(45.0f * 3.14159265f / 180.0f), 1e-4f);
}

TEST_F(gcEntityControllerTest, AuthoredRootMotionIsNeitherSteeredNorScaled) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0, 90.0f));
    // With this flag the clip's movement is used as authored: the scale of 3 and the wished
    // direction 0 are both left out, and the length stays 1.
    Walk(e, eAnimation::kFlag02);
    State(e).speedScale = 3.0f;
    State(e).desiredMotionDir[0] = 0.0f;
    mOCS out;
    e->GetPrimaryController()->UpdateLocalToWorld(20, &out, nullptr);
    // Model X turned by heading 90 points along world +Y.
    EXPECT_NEAR(out.position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(out.position.y, 1.0f, 1e-4f);
}

TEST_F(gcEntityControllerTest, AMovementLimitHoldsForExactlyOneStep) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    Walk(e);
    // A limit of 0 allows no movement at all, unlike -1, which means that no limit is set.
    State(e).movementLimit = 0.0f;
    gcEntityController* c = e->GetPrimaryController();
    c->Move(20);
    EXPECT_EQ(e->GetLocalToWorld().position, mVec3(0.0f, 0.0f, 0.0f));
    // The step uses the limit up and puts -1 back, so whoever wants a lasting limit has to set it
    // before each step.
    EXPECT_EQ(State(e).movementLimit, -1.0f);
    c->Move(20);
    EXPECT_NEAR(e->GetLocalToWorld().position.y, 1.0f, 1e-4f);
    // 1 unit in 1/30 s.
    EXPECT_NEAR(State(e).velocity.y, 30.0f, 1e-2f);
}

TEST_F(gcEntityControllerTest, TinyRootMotionAndZeroStepsMoveNothing) {
    // The base step takes root motion from 1e-5 units a step: 8e-6 is dropped,
    // 1.2e-5 steered along the heading (+Y) and taken whole.
    const struct {
        uint32_t guid;
        int16_t units;  // millionths of a unit a frame of 20 ticks
        float moved;
    } cases[] = {{2, 8, 0.0f}, {3, 12, 1.2e-5f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.units);
        gcEntity* e = Make<gcSimpleControllerTemplate>(At(1, 2, 3));
        fixture::AnimationClipData clip;
        clip.length = 600;
        clip.frameDuration = 20;
        clip.frameCount = 31;
        clip.looping = true;
        clip.positionScale = 1e-6f;
        clip.nodeFlags = {0x81, 0xA2};
        clip.rotations = {{0, 0, 0, 16384}};
        // Each frame adds k.units millionths of a unit, so a step of 20 ticks moves 8e-6 or
        // 1.2e-5, one on each side of the 1e-5 threshold.
        for (int f = 0; f < clip.frameCount; ++f) clip.positions.push_back({0, static_cast<int16_t>(f * k.units), 0});
        clip.positions.push_back({0, 0, 0});
        bool ok = false;
        ReadRegistered<eAnimationClip>(
            cGUID(modeltest::kClipGuid, k.guid), [&](fixture::DataFileWriter& w) { fixture::WriteAnimationClip(w, clip); },
            &ok);
        ASSERT_TRUE(ok);
        ASSERT_TRUE(e->GetModel().PlayAnimation(0, Animation(k.guid, k.guid), 0.0f));
        mOCS out;
        e->GetPrimaryController()->UpdateLocalToWorld(20, &out, nullptr);
        // No tolerance is needed on x and z: the steered motion runs along +Y, so the other two
        // coordinates must come through untouched.
        EXPECT_EQ(out.position.x, 1.0f);
        EXPECT_NEAR(out.position.y, 2.0f + k.moved, 1e-6f);
        EXPECT_EQ(out.position.z, 3.0f);
    }
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(1, 2, 3));
    gcEntityController* c = e->GetPrimaryController();
    Walk(e);
    // The walk is playing, so a step of 0 ticks must be what keeps the entity in place; dividing
    // by that step for a velocity must not disturb it either.
    c->Move(0);
    EXPECT_EQ(e->GetLocalToWorld().position, mVec3(1.0f, 2.0f, 3.0f));
}

// --- Lerps -----------------------------------------------------------------------------------

TEST_F(gcEntityControllerTest, ATimedLerpOfThreeFramesStepsAHalfThenAllAndEndsOnTheThird) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    gcEntityControllerCommonState& s = State(e);
    s.stateFlags |= gcEntityControllerCommonState::kLerpToTransform;
    s.lerpTransform = At(8, 0, 0, 90.0f);
    // The share taken in a step is step / (time left - step): 20 / (60 - 20) is a half, then 20 /
    // (40 - 20) is the whole way. With 20 left the lerp ends and places the entity on the target.
    s.lerpTimeLeft = 60;
    gcEntityController* c = e->GetPrimaryController();
    c->Move(20);
    EXPECT_NEAR(e->GetLocalToWorld().position.x, 4.0f, 1e-4f);
    // The rotation takes the same share as the position, half of the 90 degrees.
    EXPECT_NEAR(Heading(e), 45.0f, 1e-3f);
    EXPECT_TRUE(s.IsLerping());
    c->Move(20);
    EXPECT_NEAR(e->GetLocalToWorld().position.x, 8.0f, 1e-4f);
    EXPECT_TRUE(s.IsLerping());
    c->Move(20);
    EXPECT_FALSE(s.IsLerping());
    EXPECT_EQ(e->GetLocalToWorld().position, mVec3(8.0f, 0.0f, 0.0f));
    // The desired rotation is set to the target's as well; otherwise the turn filter would rotate
    // the entity away again on the next step.
    EXPECT_NEAR(s.desiredWorldHPR.x, 90.0f, 1e-3f);
}

TEST_F(gcEntityControllerTest, ALerpShorterThanAFrameEndsOnItsTarget) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    gcEntityControllerCommonState& s = State(e);
    s.stateFlags |= gcEntityControllerCommonState::kLerpToTransform;
    s.lerpTransform = At(5, 6, 7);
    // The time left is shorter than the step, so the share would be undefined or too large; the
    // lerp ends on the target instead of running past it.
    s.lerpTimeLeft = 10;
    e->GetPrimaryController()->Move(20);
    EXPECT_FALSE(s.IsLerping());
    EXPECT_EQ(e->GetLocalToWorld().position, mVec3(5.0f, 6.0f, 7.0f));
}

TEST_F(gcEntityControllerTest, ASmoothLerpAtRestOnItsTargetEndsAtOnce) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(3, 0, 0));
    gcEntityControllerCommonState& s = State(e);
    s.stateFlags |= gcEntityControllerCommonState::kLerpToTransform | gcEntityControllerCommonState::kSmoothLerp;
    s.lerpTransform = At(3, 0, 0);
    // The limits are not zero, so the lerp ends because the distance and velocity are both zero,
    // and not because it has no speed allowed.
    s.smoothLerpLimits[0] = 10.0f;
    s.smoothLerpLimits[1] = 0.5f;
    s.smoothLerpLimits[2] = 0.5f;
    e->GetPrimaryController()->Move(20);
    EXPECT_FALSE(s.IsLerping());
    EXPECT_EQ(s.lerpVelocity, mVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(gcEntityControllerTest, ASmoothLerpApproachesWithinItsSpeedAndArrives) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    gcEntityControllerCommonState& s = State(e);
    s.stateFlags |= gcEntityControllerCommonState::kLerpToTransform | gcEntityControllerCommonState::kSmoothLerp;
    s.lerpTransform = At(0, 10, 0, 90.0f);
    s.smoothLerpLimits[0] = 6.0f;  // top speed
    s.smoothLerpLimits[1] = 0.0f;  // at once
    s.smoothLerpLimits[2] = 0.0f;
    gcEntityController* c = e->GetPrimaryController();
    // 100 ticks are 1/6 second, which at 6 units a second covers 1 of the 10 units.
    c->Move(100);  // 1/6 s at 6 units/s
    EXPECT_NEAR(e->GetLocalToWorld().position.y, 1.0f, 1e-3f);
    EXPECT_NEAR(e->GetLocalToWorld().position.x, 0.0f, 1e-4f);
    // A tenth of the way: a tenth of the turn.
    EXPECT_NEAR(Heading(e), 9.0f, 0.05f);
    // The remaining 9 units take about nine steps. The bound of 20 turns a lerp that never arrives
    // into a failed check and not an endless loop.
    for (int i = 0; i < 20 && s.IsLerping(); ++i) c->Move(100);
    EXPECT_FALSE(s.IsLerping());
    // The comparison is exact because arrival puts the entity on the target frame itself, without
    // a remainder from the approach.
    EXPECT_EQ(e->GetLocalToWorld().position, mVec3(0.0f, 10.0f, 0.0f));
}

TEST_F(gcEntityControllerTest, APositionOnlyLerpKeepsTheRotationFilterRunning) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    gcEntityControllerCommonState& s = State(e);
    s.stateFlags |= gcEntityControllerCommonState::kLerpToTransform | gcEntityControllerCommonState::kLerpPositionOnly;
    // The target's heading of 170 must have no effect here; only the position of the target frame
    // is used.
    s.lerpTransform = At(6, 0, 0, 170.0f);
    s.lerpTimeLeft = 60;
    s.desiredWorldHPR = mVec3(40.0f, 0.0f, 0.0f);
    s.turnSmoothing = mVec3(0.5f, 0.5f, 0.5f);
    e->GetPrimaryController()->Move(20);
    EXPECT_NEAR(e->GetLocalToWorld().position.x, 3.0f, 1e-4f);
    // The filter turns from 0 toward the desired 40 and covers half with smoothing 0.5, which
    // gives 20. Following the target's heading would have given 85.
    EXPECT_NEAR(Heading(e), 20.0f, 1e-3f);
}

TEST_F(gcEntityControllerTest, ALerpToADestroyedEntityEndsWhereItStands) {
    gcEntity* target = Make<gcSimpleControllerTemplate>(At(9, 9, 9));
    target->SetGUID(cGUID(0x7E76, 9));
    // The target is registered under its GUID because the lerp keeps a handle to it, which has to
    // resolve on each step.
    ASSERT_TRUE(cManager::Add(target));
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(1, 0, 0));
    gcEntityControllerCommonState& s = State(e);
    s.stateFlags |= gcEntityControllerCommonState::kLerpToEntity;
    s.lerpTarget = cHandleT<gcEntity>(target);
    s.lerpNode = -1;
    s.lerpTimeLeft = 60;
    e->GetPrimaryController()->Move(20);
    // Half of the way from x = 1 to x = 9, as 20 of 60 ticks take half: 1 + 4 = 5.
    EXPECT_NEAR(e->GetLocalToWorld().position.x, 5.0f, 1e-4f);
    // The target was made first, so it is the first entry; it is taken out before the delete
    // because TearDown deletes what is still in the list.
    made.erase(made.begin());
    delete target;
    // The handle no longer finds an entity, so the lerp is dropped and the entity stays at the 5
    // it had reached.
    e->GetPrimaryController()->Move(20);
    EXPECT_FALSE(s.IsLerping());
    EXPECT_NEAR(e->GetLocalToWorld().position.x, 5.0f, 1e-4f);
    EXPECT_EQ(s.lerpNode, -1);
}

TEST_F(gcEntityControllerTest, ResettingALerpKeepsTheSmoothVelocityOnlyWhenAsked) {
    gcEntity* e = Make<gcSimpleControllerTemplate>();
    gcEntityControllerCommonState& s = State(e);
    for (bool clear : {false, true}) {
        // The path bit is set along with the lerp bits to show that the reset clears its own bits
        // and leaves an unrelated one alone.
        s.stateFlags = gcEntityControllerCommonState::kLerpFlags | gcEntityControllerCommonState::kFollowingPath;
        s.lerpNode = 3;
        s.lerpTimeLeft = 40;
        s.smoothLerpLimits[0] = s.smoothLerpLimits[1] = s.smoothLerpLimits[2] = 2.0f;
        s.lerpVelocity = mVec3(1.0f, 2.0f, 3.0f);
        s.ResetLerpTo(clear);
        EXPECT_EQ(s.stateFlags, gcEntityControllerCommonState::kFollowingPath);
        EXPECT_EQ(s.lerpNode, -1);
        EXPECT_EQ(static_cast<int>(s.lerpTimeLeft), 0);
        EXPECT_EQ(s.smoothLerpLimits[1], 0.0f);
        // Keeping the velocity lets a new smooth lerp carry on at the speed of the last one;
        // clearing it starts from rest.
        EXPECT_EQ(s.lerpVelocity, clear ? mVec3(0.0f, 0.0f, 0.0f) : mVec3(1.0f, 2.0f, 3.0f));
    }
}

TEST_F(gcEntityControllerTest, ASnapEndsTheLerpAndResetsWhatTheControllersWereTurningToward) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    gcEntityControllerCommonState& s = State(e);
    s.stateFlags |= gcEntityControllerCommonState::kLerpToTransform;
    s.lerpTimeLeft = 100;
    s.EnableDesiredLocalHPR(true);
    s.desiredLocalHPR = mVec3(10.0f, 0.0f, 0.0f);
    s.velocity = mVec3(4.0f, 0.0f, 0.0f);
    // Lerp, local turning and velocity would each move the entity off the new frame, so they end
    // here. The desired rotation becomes the one snapped to and the received position the new
    // place.
    e->SnapTo(At(5, 6, 7, 45.0f), true, true, false);
    EXPECT_FALSE(s.IsLerping());
    EXPECT_FALSE(s.IsUsingDesiredLocalHPR());
    EXPECT_NEAR(s.desiredWorldHPR.x, 45.0f, 1e-4f);
    EXPECT_EQ(s.desiredLocalHPR, mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(s.receivedPosition, mVec3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(s.velocity, mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(e->GetLocalToWorld().position, mVec3(5.0f, 6.0f, 7.0f));
}

TEST_F(gcEntityControllerTest, AnAttractorNamesANodeOfItsModelOrTheRoot) {
    gcEntity* a = Make<gcSimpleControllerTemplate>();
    gcEntity* e = Make<gcSimpleControllerTemplate>();
    gcEntityControllerCommonState& s = State(e);
    a->SetGUID(cGUID(0x7E76, 10));
    ASSERT_TRUE(cManager::Add(a));
    // The name is looked up among the nodes of the attractor's model: n1 has index 1, and an empty
    // name gives -1 for the root.
    s.SetAttractor(a, cName("n1"));
    EXPECT_EQ(s.attractor.Get(), a);
    EXPECT_EQ(s.attractorNode, 1);
    s.SetAttractor(a, cName(""));
    EXPECT_EQ(s.attractorNode, -1);
    // The overload with an index stores it as given, even when there is no entity to check it
    // against.
    s.SetAttractor(nullptr, 4);
    EXPECT_EQ(s.attractor.Get(), nullptr);
    EXPECT_EQ(s.attractorNode, 4);
}

// --- Paths -----------------------------------------------------------------------------------

class gcEntityPathTest : public gcEntityControllerTest {
protected:
    // The base SetUp comes first because the pool and the path-changed hook must be in place
    // before paths and events are made.
    void SetUp() override {
        gcEntityControllerTest::SetUp();
        path = Line(&pool, 0x76);
        endEvent = EndEvent(&pool);
        emptyEvent = static_cast<gcEvent*>(gcEvent::New(&pool, nullptr));
    }
    // Along x from 0 to 10, with a second channel 2 to the side.
    static ePath* Line(cMemPool* in, unsigned int guid) {
        ePath* line = static_cast<ePath*>(ePath::New(in, nullptr));
        line->GetChannels().SetSize(2, cArray<ePathPoint>());
        for (int c = 0; c < 2; ++c) {
            cArray<ePathPoint>& pts = line->GetChannels()[c];
            pts.SetSize(3, ePathPoint());
            const float xs[3] = {0.0f, 4.0f, 10.0f};
            // Channel 0 lies on y = 0 and channel 1 on y = 2, both with points at x = 0, 4 and 10,
            // so the distance along a channel equals x.
            for (int i = 0; i < 3; ++i) pts[i].frame.position = mVec3(xs[i], 2.0f * c, 0.0f);
        }
        line->GetCurveModes().SetSize(2, 0);
        // Distances are derived from the points, so this has to follow the loop that places them.
        line->CalculateDistances(-1);
        line->SetGUID(cGUID(24, guid));
        cManager::Add(line);
        line->OnSpawned("Line");
        return line;
    }
    static gcEvent* EndEvent(cMemPool* in) {
        gcEvent* event = static_cast<gcEvent*>(gcEvent::New(in, nullptr));
        // The counting action is owned by the event it is put into, so deleting the event is
        // enough.
        event->GetActions().Insert(0, static_cast<gcExpression*>(gcCtPathEndAction::New(in, event)));
        return event;
    }
    void TearDown() override {
        // The entities may still hold the path and the end event, so they are deleted before
        // either of those.
        gcEntityControllerTest::TearDown();
        delete endEvent;
        delete emptyEvent;
        delete path;
    }
    // Stands the entity at x moving along +x, then takes one path step.
    void StepAt(gcEntity* e, float x) {
        e->SetLocalToWorld(At(x, 0, 0));
        // The entity is put in place by hand, so its velocity has to be given as well for the
        // follower to see it moving forward. HandleFollowPath is then called without a Move.
        State(e).velocity = mVec3(3.0f, 0.0f, 0.0f);
        e->GetPrimaryController()->HandleFollowPath(20);
    }
    ePath* path = nullptr;
    gcEvent* endEvent = nullptr;
    gcEvent* emptyEvent = nullptr;
};

TEST_F(gcEntityPathTest, FollowingWithSnapPlacesTheEntityAtTheStartAtOnce) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(50, 50, 0));
    // The start of 0.4 is a share of the path's length: 0.4 x 10 = 4. Of the seven flags the
    // second asks for the snap.
    e->GetPrimaryController()->FollowPath(path, 0, -1, 0.4f, 1.0f, false, true, false, false, false, false, false,
                                          emptyEvent);
    EXPECT_NEAR(e->GetLocalToWorld().position.x, 4.0f, 1e-4f);
    EXPECT_NEAR(e->GetLocalToWorld().position.y, 0.0f, 1e-4f);
    EXPECT_TRUE(State(e).IsFollowingPath());
    EXPECT_EQ(State(e).pathEndEvent, nullptr) << "an empty end event is stored as none";
    // The request makes the entity's final update take the path steps; without it the follow would
    // stand still.
    EXPECT_NE(e->GetFinalRequests() & gcEntity::kFinalPath, 0);
    EXPECT_EQ(s_pathChanged, 0) << "a snap tells the camera through the snap";
}

TEST_F(gcEntityPathTest, BadChannelsAreIgnoredAndANewPathTellsTheCamera) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(1, 0, 0));
    gcEntityController* c = e->GetPrimaryController();
    // The path has channels 0 and 1. An index of 2 is out of range in either place, while -1 is
    // refused as the main channel but allowed as the second, where it means none.
    const int bad[][2] = {{2, -1}, {-1, 0}, {0, 2}};
    for (const auto& b : bad) {
        c->FollowPath(path, b[0], b[1], 0.0f, 1.0f, false, false, false, false, false, false, false, nullptr);
        EXPECT_FALSE(State(e).IsFollowingPath()) << b[0] << ", " << b[1];
    }
    c->FollowPath(nullptr, 0, -1, 0.0f, 1.0f, false, false, false, false, false, false, false, nullptr);
    EXPECT_FALSE(State(e).IsFollowingPath());
    c->FollowPath(path, 0, 1, 0.0f, 1.0f, false, false, false, false, false, false, false, endEvent);
    EXPECT_TRUE(State(e).IsFollowingPath());
    EXPECT_EQ(State(e).pathEndEvent, endEvent);
    // The count is 1 after four refused calls and one good one, so a refused follow does not tell
    // the camera anything.
    EXPECT_EQ(s_pathChanged, 1);
    c->CancelFollowPath();
    EXPECT_FALSE(State(e).IsFollowingPath());
    EXPECT_TRUE(State(e).pathFollower.path.IsNull());
    EXPECT_EQ(s_pathChanged, 2);
}

TEST_F(gcEntityPathTest, APathEndSendsTheEventOnceAndStops) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    e->GetPrimaryController()->FollowPath(path, 0, -1, 0.0f, 1.0f, false, false, false, false, false, false, false,
                                          endEvent);
    StepAt(e, 5.0f);
    EXPECT_EQ(gcCtPathEndAction::s_runs, 0);
    EXPECT_TRUE(State(e).IsFollowingPath());
    // x = 10 is the path's last point. The event runs once, and the follow is cleared together
    // with its path handle and event.
    StepAt(e, 10.0f);
    EXPECT_EQ(gcCtPathEndAction::s_runs, 1);
    EXPECT_FALSE(State(e).IsFollowingPath());
    EXPECT_EQ(State(e).pathEndEvent, nullptr);
    EXPECT_TRUE(State(e).pathFollower.path.IsNull());
}

TEST_F(gcEntityPathTest, ALoopingPathEndsAtEveryEndAndAnEndlessOneNever) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    gcEntityController* c = e->GetPrimaryController();
    // The sixth flag makes the path loop: at the end the follow starts over and keeps its event,
    // which then runs once a lap.
    c->FollowPath(path, 0, -1, 0.0f, 1.0f, false, false, false, false, false, true, false, endEvent);
    const float lap[] = {2.5f, 5.0f, 7.5f, 10.0f};
    // Going from 10 back to 2.5 between laps stands for an entity that has returned to the start,
    // so the second lap runs up to the end afresh.
    for (float x : lap) StepAt(e, x);
    EXPECT_EQ(gcCtPathEndAction::s_runs, 1);
    EXPECT_TRUE(State(e).IsFollowingPath());
    EXPECT_EQ(State(e).pathEndEvent, endEvent);
    for (float x : lap) StepAt(e, x);
    EXPECT_EQ(gcCtPathEndAction::s_runs, 2);
    EXPECT_TRUE(State(e).IsFollowingPath());

    // The fifth flag makes the path endless, which also goes round but without running the event.
    // The call replaces the looping follow directly, with no cancel in between.
    c->FollowPath(path, 0, -1, 0.0f, 1.0f, false, false, false, false, true, false, false, endEvent);
    for (int i = 0; i < 2; ++i)
        for (float x : lap) StepAt(e, x);
    // Two full laps add nothing to the 2 runs counted before.
    EXPECT_EQ(gcCtPathEndAction::s_runs, 2);
    EXPECT_TRUE(State(e).IsFollowingPath());
}

// A region's pool is reset and the region freed while an entity follows its path:
// the follow is forgotten with its end event, so no later step runs the event or
// reads the path. An end event of the region on a path that stays goes alone.
TEST_F(gcEntityPathTest, APathOrEndEventOfAResetPoolIsForgotten) {
    for (const bool regionPath : {true, false}) {
        SCOPED_TRACE(regionPath ? "the region's path" : "the region's end event");
        cDynamicMemPool region{"Region", 1u << 16, 0, 1.0f};
        // In the first round path and event both belong to the region; in the second only the
        // event does, and the path is the fixture's.
        ePath* followed = regionPath ? Line(&region, 0x77) : path;
        gcEvent* regionEvent = EndEvent(&region);
        gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
        // The reset call below is static and is given just the pool, so the entity is put into the
        // world first for it to be found there.
        e->AddToWorld(nullptr);
        // A looping follow would run its end event at every end.
        e->GetPrimaryController()->FollowPath(followed, 0, -1, 0.0f, 1.0f, false, false, false, false, false, true,
                                              false, regionEvent);
        // Told of the reset while path and event still exist, the entity can let go of them before
        // they are deleted below.
        gcEntity::OnMemPoolResetAll(&region, 0);
        EXPECT_EQ(State(e).pathEndEvent, nullptr);
        EXPECT_EQ(State(e).IsFollowingPath(), !regionPath);
        delete regionEvent;
        // The fixture's own path is deleted in TearDown, so only a path made in the region is
        // deleted here. Both must be gone before the region's pool leaves scope.
        if (regionPath) delete followed;
        const float lap[] = {5.0f, 10.0f, 5.0f, 10.0f};
        for (float x : lap) {
            e->SetLocalToWorld(At(x, 0, 0));
            State(e).velocity = mVec3(3.0f, 0.0f, 0.0f);
            // The request is set by hand on each step, so the final update gets to the path code
            // even after the follow has been dropped.
            e->SetFinalRequests(gcEntity::kFinalPath);
            e->UpdateFinal(20);
        }
        // The positions reach x = 10 twice, so a follow that had kept the event would have run it.
        EXPECT_EQ(gcCtPathEndAction::s_runs, 0);
        EXPECT_EQ(State(e).IsFollowingPath(), !regionPath) << "a path that stays is still followed";
    }
}

TEST_F(gcEntityPathTest, AutoFollowSteersTowardTheLeadPointAndKeepsTheRotationOnIt) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    gcEntityController* c = e->GetPrimaryController();
    c->FollowPath(path, 0, -1, 0.0f, 1.0f, false, false, false, false, false, false, false, nullptr);
    // The mode is switched on after FollowPath, directly in the state flags, because starting a
    // follow sets those flags itself.
    State(e).stateFlags |= gcEntityControllerCommonState::kPathAutoFollow;
    StepAt(e, 2.0f);
    // The lead lies ahead along +x: heading -90.
    EXPECT_NEAR(State(e).desiredWorldHPR.x, -90.0f, 1e-3f);
    // Standing on the lead point: the rotation asked for stays.
    State(e).desiredWorldHPR = mVec3(33.0f, 0.0f, 0.0f);
    // The lead is a distance along the path, so 7 is the point x = 7, where the entity is placed
    // next. The direction to it then has no length and gives no heading, so the 33 must stay.
    State(e).pathFollower.lead = 7.0f;
    e->SetLocalToWorld(At(7, 0, 0));
    c->HandlePathAutoFollow();
    EXPECT_EQ(State(e).desiredWorldHPR.x, 33.0f);
}

// --- Streams ---------------------------------------------------------------------------------

struct StreamBuffer {
    // Starts as zeros, so bits past the written end are the same in each run. Being in a struct,
    // the array can be copied whole, which the bit-flipping test uses.
    uint8_t bytes[256] = {};
};

TEST_F(gcEntityControllerTest, TheBaseStreamTakes95BitsQuantisedAnd116InFullPrecision) {
    gcEntity* e = Make<gcSimpleControllerTemplate>(At(1, 2, 3));
    // Scales 1 (2 bits each), motion 0, 0 (2 each), position 3 x 25, rotation 3 x 2,
    // velocity 3 x 2.
    for (bool full : {false, true}) {
        StreamBuffer b;
        cOutStream out(b.bytes, sizeof b.bytes, false);
        out.SetFullPrecision(full);
        // The qualified call writes the base part alone, without what a derived controller adds to
        // the stream.
        e->GetPrimaryController()->gcEntityController::WriteMovement(out, false, true, true);
        // Quantised the sum is 4 + 4 + 75 + 6 + 6 = 95. The 21 bits more in full precision are 3 x
        // 7, a position of 32 bits a component instead of 25.
        EXPECT_EQ(out.GetCurrentOffset(), full ? 116 : 95);
    }
}

TEST_F(gcEntityControllerTest, TheBaseStreamRoundTripsAtItsResolutionAndSnaps) {
    gcEntity* a = Make<gcSimpleControllerTemplate>(At(100.5f, -20.25f, 3.0f, 30.3f));
    // 1.2345 x 256 is 316.03, sent as 316, so 316 / 256 = 1.234375 arrives. The position values
    // are chosen to survive without loss and can be compared exactly.
    State(a).desiredSpeedScale = 1.2345f;
    State(a).desiredMotionDir[0] = 30.3f;
    State(a).velocity = mVec3(2.0f, 0.0f, 0.0f);
    StreamBuffer b;
    cOutStream out(b.bytes, sizeof b.bytes, false);
    out.SetFullPrecision(false);
    a->GetPrimaryController()->WriteMovement(out, false, true, true);
    gcEntity* r = Make<gcSimpleControllerTemplate>();
    cInStream in(b.bytes, out.NumBytesWritten());
    // Reader and writer must agree on the precision, as it sets how many bits a field takes; if
    // they differed, fields after the first such one would be read from the wrong place.
    in.SetFullPrecision(false);
    r->GetPrimaryController()->ReadMovement(in, false, true, true);
    EXPECT_EQ(State(r).desiredSpeedScale, 1.234375f);  // 316 / 256
    EXPECT_EQ(State(r).desiredMotionDir[0], 30.25f);
    EXPECT_EQ(r->GetLocalToWorld().position, mVec3(100.5f, -20.25f, 3.0f));
    EXPECT_NEAR(Heading(r), 30.25f, 1e-3f);
    EXPECT_EQ(State(r).velocity, mVec3(2.0f, 0.0f, 0.0f));
    // The received position is kept apart from the entity's own, so a later correction has
    // something to measure against.
    EXPECT_EQ(State(r).receivedPosition, mVec3(100.5f, -20.25f, 3.0f));
}

TEST_F(gcEntityControllerTest, ShortAndFlippedMovementStreamsNeverOverrun) {
    gcEntity* a = Make<gcSimpleControllerTemplate>(At(7, 8, 9, 45.0f));
    State(a).velocity = mVec3(1.5f, -2.0f, 0.5f);
    gcEntity* r = Make<gcSimpleControllerTemplate>(At(7, 8, 9));
    r->SetLocallyControlled(false);
    // Both stream forms, quantised (network) and full precision (saved games).
    for (int mode = 0; mode < 4; ++mode) {
        // The two bits of mode give the four combinations: the first is the last argument of
        // WriteMovement and ReadMovement, the second is the stream's precision.
        const bool full = (mode & 1) != 0, precise = (mode & 2) != 0;
        StreamBuffer b;
        cOutStream out(b.bytes, sizeof b.bytes, false);
        out.SetFullPrecision(precise);
        a->GetPrimaryController()->WriteMovement(out, false, true, full);
        const int n = out.NumBytesWritten();
        for (int cut = 0; cut < n; ++cut) {
            // Put back before each cut. The sender stands at (7, 8, 9), so a position applied from
            // a stream that is too short would show.
            r->SetLocalToWorld(At(1, 2, 3));
            cInStream in(b.bytes, cut);
            in.SetFullPrecision(precise);
            r->GetPrimaryController()->ReadMovement(in, false, true, full);
            EXPECT_EQ(r->GetLocalToWorld().position, mVec3(1.0f, 2.0f, 3.0f)) << "a short stream applies nothing";
        }
        for (int bit = 0; bit < n * 8; ++bit) {
            // Each flip starts from a fresh copy, so exactly one bit differs from the written
            // stream.
            StreamBuffer f = b;
            f.bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            cInStream in(f.bytes, n);
            in.SetFullPrecision(precise);
            r->GetPrimaryController()->ReadMovement(in, false, true, full);
            const mOCS& at = r->GetLocalToWorld();
            // In full precision a flipped exponent bit can turn a float into infinity or NaN. The
            // reader has to keep such a value from reaching the transform, where it would spread
            // to later steps.
            EXPECT_TRUE(std::isfinite(at.position.x) && std::isfinite(at.position.y) && std::isfinite(at.position.z))
                << "bit " << bit;
            EXPECT_TRUE(std::isfinite(State(r).velocity.x)) << "bit " << bit;
        }
    }
}

// --- The simple controller's remote correction -----------------------------------------------

class gcSimpleRemoteTest : public gcEntityControllerTest {
protected:
    // What a peer at `at` moving at `velocity` sends, read by the remote copy.
    void Receive(gcEntity* remote, const mVec3& at, const mVec3& velocity) {
        // The peer stays in the list of made entities and is deleted in TearDown; a second call in
        // a test simply makes another.
        gcEntity* peer = Make<gcSimpleControllerTemplate>(At(at.x, at.y, at.z));
        State(peer).velocity = velocity;
        StreamBuffer b;
        cOutStream out(b.bytes, sizeof b.bytes, false);
        peer->GetPrimaryController()->WriteMovement(out, false, true, false);
        cInStream in(b.bytes, out.NumBytesWritten());
        // The flags have to be the same as in WriteMovement, since they decide which fields the
        // stream holds.
        remote->GetPrimaryController()->ReadMovement(in, false, true, false);
    }
};

TEST_F(gcSimpleRemoteTest, TheSnapDistanceGrowsWithTheReceivedSpeed) {
    const struct {
        float error;
        float speed;
        bool snaps;
    } cases[] = {
        {4.9f, 0.0f, false}, {5.1f, 0.0f, true}, {9.9f, 100.0f, false}, {10.1f, 100.0f, true},
    };
    for (const auto& c : cases) {
        gcEntity* r = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
        r->SetLocallyControlled(false);
        // The speed runs along Y, at right angles to the error in X, so the two can be chosen
        // separately. The limit lies at 5 for a speed of 0 and at 10 for 100; the errors stand 0.1
        // to either side.
        Receive(r, mVec3(c.error, 0.0f, 0.0f), mVec3(0.0f, c.speed, 0.0f));
        const float x = r->GetLocalToWorld().position.x;
        EXPECT_NEAR(x, c.snaps ? c.error : 0.0f, 1e-3f) << c.error << " at " << c.speed;
        // Below the limit the entity does not move on receipt: the error is kept and shared out
        // over 4 later steps. A snap leaves nothing to work off.
        EXPECT_EQ(State(r).correctionSteps, c.snaps ? 0 : 4);
    }
}

TEST_F(gcSimpleRemoteTest, AnErrorIsWorkedOffInFourEqualMovesOnlyOnARemoteEntity) {
    gcEntity* r = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    r->SetLocallyControlled(false);
    Receive(r, mVec3(4.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(State(r).correctionSteps, 4);
    // An error of 4 over 4 steps gives 1 unit a step. The step after the loop must add nothing,
    // which shows that the correction stops once it is used up.
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f}) {
        r->GetPrimaryController()->Move(20);
        EXPECT_NEAR(r->GetLocalToWorld().position.x, x, 1e-4f);
    }
    r->GetPrimaryController()->Move(20);
    EXPECT_NEAR(r->GetLocalToWorld().position.x, 4.0f, 1e-4f);

    gcEntity* local = Make<gcSimpleControllerTemplate>(At(0, 0, 0));
    // An error of 4 is within the snap limit of 5, so a correction would be the one thing able to
    // move this entity.
    Receive(local, mVec3(4.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f));
    local->GetPrimaryController()->Move(20);
    EXPECT_EQ(local->GetLocalToWorld().position.x, 0.0f) << "the controlling machine applies no correction";
}

// --- The biped without a body ----------------------------------------------------------------

TEST_F(gcEntityControllerTest, ABipedWithoutABodyAnswersFalseAndZero) {
    gcEntity* e = Make<gcBipedControllerTemplate>(At(0, 0, 0));
    auto* b = e->GetPrimaryController<gcBipedController>();
    ASSERT_NE(b, nullptr);
    // The model is there but has no biped to simulate, so questions about ground, falling and
    // gravity answer false, and attempts to switch something on report that they did not succeed.
    EXPECT_FALSE(b->IsPhysicsBased()) << "the model has no simulated biped";
    EXPECT_FALSE(b->IsOnGround());
    EXPECT_FALSE(b->IsFalling());
    EXPECT_FALSE(b->IsGravityEnabled());
    EXPECT_FALSE(b->EnableGravity(true));
    EXPECT_FALSE(b->EnableUpMotion(true));
    // Zero is the answer for no shape, both when one is asked for and when the current one is
    // read.
    EXPECT_EQ(b->SetShape(1, mVec3(0.0f, 0.0f, 0.0f)), 0);
    EXPECT_EQ(b->GetShape(), 0);
    b->SetGravityHeading(45.0f);
    EXPECT_EQ(b->m_gravityDirection[0], 0.0f) << "only while wall-walking";
    // The second angle keeps its -90 although the call was refused.
    EXPECT_EQ(b->m_gravityDirection[1], -90.0f);
}

TEST_F(gcEntityControllerTest, ABipedLimitClampsOnlyTheHorizontalPart) {
    // Root motion of (3, 0, 4) per frame.
    fixture::AnimationClipData c;
    c.length = 600;
    c.frameDuration = 20;
    c.frameCount = 31;
    c.looping = true;
    // A scale of 1 makes the stored integers whole units, so from one frame to the next the root
    // moves 3 across and 4 up.
    c.positionScale = 1.0f;
    c.nodeFlags = {0x81, 0xA2};
    c.rotations = {{0, 0, 0, 16384}};
    for (int f = 0; f < c.frameCount; ++f)
        c.positions.push_back({static_cast<int16_t>(3 * f), 0, static_cast<int16_t>(4 * f)});
    c.positions.push_back({0, 0, 0});
    bool ok = false;
    ReadRegistered<eAnimationClip>(cGUID(modeltest::kClipGuid, 3),
                                   [&](DataFileWriter& w) { fixture::WriteAnimationClip(w, c); }, &ok);
    ASSERT_TRUE(ok);
    eAnimation* climb = Animation(3, 3);
    gcEntity* e = Make<gcBipedControllerTemplate>(At(0, 0, 0));
    ASSERT_TRUE(e->GetModel().PlayAnimation(0, climb, 0.0f));
    auto* b = e->GetPrimaryController<gcBipedController>();
    State(e).movementLimit = 1.0f;
    // The second scale applies to the vertical part alone. The limit of 1 cuts the horizontal 3
    // down but does not touch the vertical 4, which is why z ends at 4 x 0.5 = 2.
    State(e).secondScale = 0.5f;
    mOCS out;
    mVec3 r, d;
    float h = 0.0f, v = 0.0f;
    b->UpdateLocalToWorld(20, &out, &r, &h, &v, &d);
    EXPECT_NEAR(d.x, 0.0f, 1e-4f);
    EXPECT_NEAR(d.y, 1.0f, 1e-4f);  // 3 clamped to 1, facing the desired heading 0
    EXPECT_NEAR(d.z, 2.0f, 1e-4f);  // 4 x the second scale
    EXPECT_NE(b->m_nBipedFlags & gcBipedController::kExactDisplacement, 0);
    // The biped uses the limit up in one step just as the simple controller does.
    EXPECT_EQ(State(e).movementLimit, -1.0f);
}

TEST_F(gcEntityControllerTest, BipedAccelerationsComeFromTheChangeAgainstTheLastStep) {
    gcEntity* e = Make<gcBipedControllerTemplate>(At(0, 0, 0));
    Walk(e);
    // The walk's one unit a step becomes 0.1. UpdateLocalToWorld is called directly, so no scale
    // filter changes this between the calls.
    State(e).speedScale = 0.1f;
    auto* b = e->GetPrimaryController<gcBipedController>();
    mOCS out;
    mVec3 r, d;
    // The -1 is a marker that no result below can equal, so the checks show that both values were
    // written.
    float h = -1.0f, v = -1.0f;
    // 0.1 forward, 0.1 again, then nothing: 0.1 / (1/30)^2 = 90 at each change.
    b->UpdateLocalToWorld(20, &out, &r, &h, &v, &d);
    EXPECT_NEAR(h, 90.0f, 1e-2f);
    EXPECT_EQ(v, 0.0f);
    b->UpdateLocalToWorld(20, &out, &r, &h, &v, &d);
    EXPECT_NEAR(h, 0.0f, 1e-3f);
    State(e).speedScale = 0.0f;
    b->UpdateLocalToWorld(20, &out, &r, &h, &v, &d);
    // Going from 0.1 to nothing is a slowdown, yet the value is positive: it is the size of the
    // change, 0.1 / (1/30)^2 = 90, without its direction.
    EXPECT_NEAR(h, 90.0f, 1e-2f);
}

TEST_F(gcEntityControllerTest, ARemoteBipedSnapsBeyond3Point5AndOtherwiseSpreadsTheErrorOver3) {
    const struct {
        // The two errors lie on either side of the limit of 3.5, with neither entity moving, so
        // the distance alone decides.
        float error;
        bool snaps;
    } cases[] = {{4.0f, true}, {3.0f, false}};
    for (const auto& c : cases) {
        gcEntity* peer = Make<gcBipedControllerTemplate>(At(c.error, 0, 0));
        gcEntity* r = Make<gcBipedControllerTemplate>(At(0, 0, 0));
        r->SetLocallyControlled(false);
        StreamBuffer buf;
        cOutStream out(buf.bytes, sizeof buf.bytes, false);
        peer->GetPrimaryController()->WriteMovement(out, false, true, false);
        cInStream in(buf.bytes, out.NumBytesWritten());
        r->GetPrimaryController()->ReadMovement(in, false, true, false);
        EXPECT_NEAR(r->GetLocalToWorld().position.x, c.snaps ? c.error : 0.0f, 1e-3f);
        // A biped spreads its error over 3 steps where the simple controller takes 4, and after a
        // snap no steps are left.
        EXPECT_EQ(State(r).correctionSteps, c.snaps ? 0 : 3);
        // The correction holds the full error of 3 and not a third of it; the step count beside it
        // tells over how many moves it is to be spread.
        EXPECT_NEAR(State(r).remoteCorrection.x, c.snaps ? 0.0f : c.error, 1e-3f);
    }
}

}  // namespace

