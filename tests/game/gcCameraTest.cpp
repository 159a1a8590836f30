// The game camera: its state stack (delays, replacement, merging, cuts), blends,
// environment and projection, shake, the fixed, node and path modes, the follow modes
// against a wall, pause mode, and the save form with damaged counts and modes.
#include "game/gcCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "audio/eSound.h"
#include "collision/eRayCast.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cRandom.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcGameGlobals.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcPlayer.h"
#include "game/gcScriptNodeHooks.h"
#include "navigation/ePath.h"
#include "physics/ePhysics.h"
#include "render/eEnvironment.h"
#include "script/gcEvent.h"
#include "script/gcExpression.h"
#include "script/gcMessageHandler.h"
#include "script/gcStateInfo.h"
#include "tests/collision/StaticModelFixture.h"

// Records the first number of each message it runs for.
class gcCamTestRecordAction : public gcAction {
    cDECLARE_TYPE(gcCamTestRecordAction)
    explicit gcCamTestRecordAction(cBase* owner) : gcAction(owner) {}
    void AssignCopy(const cBase*) override {}
    // Without stack data the log gets -1, so a message that came with no numbers can be told from
    // one carrying 0 or 1. The transform is copied when both the event and the test supply one.
    float Evaluate() const override {
        const gcEventStackData* data = gcEvent::GetCurStackData();
        log->push_back(data ? data->m_fParams[0] : -1.0f);
        if (const gcEventParams* p = gcEvent::GetCurParams(); p && p->m_pTransform && transform)
            *transform = *p->m_pTransform;
        return 1.0f;
    }
    // Both pointers refer to variables of the test and are not owned. The log has to be set before
    // the action runs, since Evaluate writes through it unchecked, while the transform may stay
    // null.
    std::vector<float>* log = nullptr;
    mOCS* transform = nullptr;
};
cDEFINE_TYPE(gcCamTestRecordAction, gcAction, 0x7E81A001u, "Camera Test Record", nullptr, nullptr, 4, 0);

// A controller template only so that entities get a common controller state.
class gcCamTestController : public gcEntityController {
    cDECLARE_TYPE(gcCamTestController)
    explicit gcCamTestController(cBase* owner) : gcEntityController(owner) {}
    void AssignCopy(const cBase*) override {}
};
class gcCamTestControllerTemplate : public gcEntityControllerTemplate {
    cDECLARE_TYPE(gcCamTestControllerTemplate)
    explicit gcCamTestControllerTemplate(cBase* owner) : gcEntityControllerTemplate(owner) {}
    // This ties the template to the controller class above, so an entity whose template lists it
    // gets a controller, and with it the common state that path tracking reads.
    const cType* GetInstanceType() const override { return gcCamTestController::Type(); }
};
cDEFINE_TYPE(gcCamTestController, gcEntityController, 0x7E81A002u, "Camera Test Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcCamTestControllerTemplate, gcEntityControllerTemplate, 0x7E81A003u, "Camera Test Controller Template",
             nullptr, nullptr, 4, 0);

namespace cameratest {

constexpr int kFrame = 20;  // ticks, 1/30 s
constexpr float kTol = 1e-4f;

void ExpectVecNear(const mVec3& v, float x, float y, float z, float tol = kTol) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Controller inputs as (state, button) -> value, for pause mode.
struct Inputs {
    // Takes the first entry matching state and button, and reads 0 where there is none. The third
    // argument is ignored, so the answer is the same whatever the caller passes there.
    static float Get(int state, int button, int) {
        for (const auto& [s, b, v] : s_values)
            if (s == state && b == button) return v;
        return 0.0f;
    }
    // Static because the hook is a plain function pointer with no object to carry data. A test
    // replaces the list between updates to change what is held, and TearDown empties it.
    static inline std::vector<std::tuple<int, int, float>> s_values;
};

// Each test gets a new camera, one shared entity template and the game globals, and makes entities
// and paths through the helpers below. Time is given to the camera in ticks, 600 to the second.
// The statics touched by tests are put back around each one, because they would otherwise leak
// into the next.
class gcCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pitch limits are shared by all cameras and one test changes them, so they are set
        // again before each test.
        gcCamera::s_fMinPitch = -89.9f;
        gcCamera::s_fMaxPitch = 89.9f;
        gcCamera::s_bPauseModeEnabled = false;
        savedControllerState = gcScriptNodeHooks::s_controllerState;
        // The returned pointer is not kept. The object is reached through
        // gcGameGlobals::s_pInstance, which is also how TearDown deletes it. It is made before the
        // camera and outlives it.
        new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0x7E81, 1));
        cManager::Add(t);
        // Nothing loads this object from storage, so it is marked as loaded by hand once it has
        // its key and is registered. Entities, paths and environments below are treated the same
        // way.
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 16;
        camera = std::make_unique<gcCamera>();
    }
    void TearDown() override {
        // The camera goes first, while the entities and paths it refers to still exist. Entities
        // go before the template they were built from, and the globals last.
        camera.reset();
        for (gcEntity* e : made) delete e;
        for (cBase* b : objects) delete b;
        delete t;
        delete gcGameGlobals::s_pInstance;
        gcScriptNodeHooks::s_controllerState = savedControllerState;
        Inputs::s_values.clear();
        gcCamera::s_bPauseModeEnabled = false;
    }

    gcEntity* Entity(const mVec3& at, bool withController = false) {
        // The controller template is added once, to the template all entities share. An entity
        // made later therefore gets a controller even without asking, while one made earlier stays
        // without. A test that needs a bare entity has to make it first.
        if (withController && t->m_controllerTemplates.GetSize() == 0)
            t->m_controllerTemplates.Add(gcCamTestControllerTemplate::New(&pool, t));
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        // The key comes from the number of entities made so far, starting at 1, so it is unique
        // within a test.
        e->SetGUID(cGUID(0x7E82, static_cast<uint32_t>(made.size() + 1)));
        e->SetTemplate(t);
        e->Reset(&pool, true);
        cManager::Add(e);
        e->SetFlags(cObject::kLoaded);
        // An identity basis faces +Y. That is why follow views in these tests stand at a lower y
        // than their entity.
        e->SetLocalToWorld(mOCS(at, mBasis::Identity()));
        made.push_back(e);
        return e;
    }
    // Records the first number of system message `index` reaching the entity.
    void Record(gcEntity* e, int index, std::vector<float>* log, mOCS* transform = nullptr) {
        // Builds the chain a message runs through: a handler for the system message, an event it
        // runs, and the recording action as the event's single entry. Several calls on one entity
        // add separate handlers, so different messages can go to different logs.
        auto* h = new (&pool, __FILE__, __LINE__) gcMessageHandler(nullptr);
        h->m_message = gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(index));
        h->m_nKind = gcMessageHandler::kRunEvent;
        auto* event = new (&pool, __FILE__, __LINE__) gcEvent(h);
        auto* action = new (&pool, __FILE__, __LINE__) gcCamTestRecordAction(nullptr);
        action->log = log;
        action->transform = transform;
        event->GetActions().Insert(0, action);
        h->m_event = event;
        e->GetMessageHandlers().Add(h);
    }
    ePath* Polyline(const std::vector<mVec3>& positions, int channels = 2) {
        ePath* path = static_cast<ePath*>(ePath::New(&pool, nullptr));
        path->SetGUID(cGUID(0x7E83, static_cast<uint32_t>(objects.size() + 1)));
        cManager::Add(path);
        path->SetFlags(cObject::kLoaded);
        // Every channel gets the same points, so an entity on channel 0 and a camera on channel 1
        // travel the same line and expected positions can be read off the points.
        path->GetChannels().SetSize(channels, cArray<ePathPoint>());
        for (int c = 0; c < channels; ++c) {
            cArray<ePathPoint>& pts = path->GetChannels()[c];
            pts.SetSize(static_cast<int>(positions.size()), ePathPoint());
            for (int i = 0; i < pts.GetSize(); ++i) pts[i].frame.position = positions[i];
        }
        path->GetCurveModes().SetSize(channels, 0);
        // Distances depend on the points and have to be worked out after they are placed, since
        // paths are ridden by distance along them.
        path->CalculateDistances(-1);
        objects.push_back(path);
        return path;
    }
    static void Follows(gcEntity* e, ePath* path, float distance) {
        gcEntityControllerCommonState* cs = e->GetCommonControllerState();
        // A failed assertion leaves this helper but not the calling test. The entity needs a
        // common controller state, so it has to be made with a controller.
        ASSERT_NE(cs, nullptr);
        // Puts the entity on the path by writing the follower's fields directly. All three are
        // needed: the flag says that a path is followed, the others say which one and how far
        // along.
        cs->stateFlags |= gcEntityControllerCommonState::kFollowingPath;
        cs->pathFollower.path = cHandleT<ePath>(path);
        cs->pathFollower.current = distance;
    }

    cDynamicMemPool pool{"CameraTest", 1u << 22, 0, 1.0f};
    cDynamicMemPool globalsPool{"CameraTestGlobals", 1u << 18, 0, 1.0f};
    gcEntityTemplate* t = nullptr;
    std::vector<gcEntity*> made;
    std::vector<cBase*> objects;
    std::unique_ptr<gcCamera> camera;
    float (*savedControllerState)(int, int, int) = nullptr;
};

// --- Reset and the stack ----------------------------------------------------------------------

TEST_F(gcCameraTest, ResetLeavesOneFixedStateAtTheOriginAndACut) {
    gcCamera& c = *camera;
    EXPECT_EQ(c.GetNumStates(), 1);
    EXPECT_EQ(c.GetCurrentState()->m_mode, gcCamera::kModeLookFromPoint);
    EXPECT_TRUE(c.IsCut());
    EXPECT_EQ(c.GetFOVMotion().m_fCurrent, 75.0f);
    // The ramp time is in place from the start, but an instant set leaves a maximum speed of 0.
    // The field of view therefore stays at 75 until it is given a timed change.
    EXPECT_EQ(c.GetFOVMotion().m_limits.m_fAccelTime, 0.2f);
    EXPECT_EQ(c.GetFOVMotion().m_limits.m_fMaxSpeed, 0.0f) << "set at once";
    EXPECT_EQ(c.GetCollisionMask(), 0xFFFFFFFFu);
    EXPECT_EQ(c.GetAvoidanceMask(), 0xFFFFFFFFu);
    EXPECT_NE(c.GetUpdateCamera().GetRendererVariables(), nullptr);
    EXPECT_EQ(c.GetUpdateCamera().GetNumRendererVariables(), 16);
    c.Update(kFrame);
    EXPECT_FALSE(c.IsCut()) << "for the first frame only";
}

TEST_F(gcCameraTest, ModeChangesEveryFrameStartHalfASecondApartAndAWaitingStateIsReplaced) {
    gcCamera& c = *camera;
    c.Update(400);  // the first state is older than 300 ticks
    const mVec3 rot(0, 0, 0);
    c.LookFromPoint(600, false, mVec3(1, 0, 0), rot);
    ASSERT_EQ(c.GetNumStates(), 2);
    EXPECT_EQ(static_cast<int>(c.GetState(1).m_elapsed), 0) << "starts at once";
    c.Update(kFrame);
    c.LookFromPoint(600, false, mVec3(2, 0, 0), rot);
    ASSERT_EQ(c.GetNumStates(), 3);
    // A new state may start 300 ticks after the one before it. That one is 20 ticks old here, so
    // the new one begins at 20 - 300 = -280 and counts up; negative elapsed time means it is
    // waiting.
    EXPECT_EQ(static_cast<int>(c.GetState(2).m_elapsed), -280);
    // The third waits while the second is younger than 300 ticks.
    for (int frame = 2; frame < 15; ++frame) {
        c.Update(kFrame);
        c.LookFromPoint(600, false, mVec3(static_cast<float>(frame + 1), 0, 0), rot);
        ASSERT_EQ(c.GetNumStates(), 3) << "the waiting state is replaced";
        EXPECT_EQ(static_cast<int>(c.GetState(2).m_elapsed), static_cast<int>(c.GetState(1).m_elapsed) - 300);
        EXPECT_EQ(c.GetState(2).m_desiredPosition.x, static_cast<float>(frame + 1));
    }
    // 300 ticks after the second began, the third runs.
    while (static_cast<int>(c.GetState(1).m_elapsed) < 300) c.Update(kFrame);
    EXPECT_EQ(static_cast<int>(c.GetState(2).m_elapsed), 0);
    c.Update(kFrame);
    EXPECT_EQ(static_cast<int>(c.GetState(2).m_elapsed), kFrame);
}

TEST_F(gcCameraTest, ASeventhStateMergesTheTwoOldestAndKeepsSix) {
    gcCamera& c = *camera;
    c.Update(400);
    // Each state is 300 ticks old when the next is added, so none has to wait. The blends last
    // 6000 ticks, far longer than the 1500 run here, so all of them are still under way.
    for (int k = 1; k <= 5; ++k) {
        c.LookFromPoint(6000, false, mVec3(10.0f * static_cast<float>(k), 0, 0), mVec3(0, 0, 0));
        c.Update(300);
    }
    ASSERT_EQ(c.GetNumStates(), 6);
    // State 1 has run 1500 of 6000 ticks: t = 0.25, s = 0.15625.
    EXPECT_EQ(static_cast<int>(c.GetState(1).m_elapsed), 1500);
    c.LookFromPoint(6000, false, mVec3(60, 0, 0), mVec3(0, 0, 0));
    ASSERT_EQ(c.GetNumStates(), 6);
    // State 1 was heading from the origin to x = 10, and 10 * 0.15625 = 1.5625. The merged state
    // keeps the view already reached, so dropping a level does not make the picture jump.
    EXPECT_NEAR(c.GetState(0).m_finalPosition.x, 1.5625f, kTol);
    EXPECT_EQ(c.GetState(0).m_mode, gcCamera::kModeLookFromPoint);
    // The remaining states move down one slot: the state at x = 20 goes from slot 2 to slot 1, and
    // the newest takes the freed slot 5.
    for (int i = 1; i < 5; ++i) EXPECT_EQ(c.GetState(i).m_desiredPosition.x, 10.0f * static_cast<float>(i + 1));
    EXPECT_EQ(c.GetState(5).m_desiredPosition.x, 60.0f);
}

TEST_F(gcCameraTest, AZeroTimeChangeLeavesOneStateAndCutsForOneFrameWithoutListenerVelocity) {
    gcCamera& c = *camera;
    c.Update(400);
    c.LookFromPoint(600, false, mVec3(1, 0, 0), mVec3(0, 0, 0));
    c.Update(kFrame);
    EXPECT_FALSE(c.IsCut());
    // A blend time of 0 leaves nothing to blend from, so the older states are dropped at once,
    // before any update.
    c.LookFromPoint(0, false, mVec3(100, 0, 0), mVec3(0, 0, 0));
    EXPECT_EQ(c.GetNumStates(), 1);
    EXPECT_TRUE(c.IsCut());
    c.Update(kFrame);
    ExpectVecNear(c.GetPosition(), 100, 0, 0);
    // The view moved 99 units or more in one frame. Passed on as a velocity, that would be a huge
    // speed for the listener, so a cut reports exactly zero.
    ExpectVecNear(c.GetVelocity(), 0, 0, 0, 0.0f);
    EXPECT_FALSE(c.IsCut());
    // A glide the next frames does give a velocity.
    c.LookFromPoint(600, false, mVec3(110, 0, 0), mVec3(0, 0, 0));
    c.Update(300);
    EXPECT_GT(c.GetVelocity().x, 0.0f);
    EXPECT_FALSE(c.IsCut());
}

TEST_F(gcCameraTest, UpdateWithNoTimeChangesNothingNotEvenCameraEffects) {
    gcCamera& c = *camera;
    c.EnableCameraEffect(2, true, 600, cHandleT<eCameraEffect>());
    c.LookFromPoint(600, false, mVec3(5, 0, 0), mVec3(0, 0, 0));
    // The weight and elapsed time are read before the empty update and compared exactly, so even a
    // small advance would show.
    const float weight = c.GetUpdateCamera().GetCameraEffects().GetEntry(2).weight;
    const int elapsed = c.GetState(1).m_elapsed;
    c.Update(0);
    EXPECT_EQ(c.GetUpdateCamera().GetCameraEffects().GetEntry(2).weight, weight);
    EXPECT_EQ(static_cast<int>(c.GetState(1).m_elapsed), elapsed);
    // The cut flag is cleared by the first update that has time in it; an empty one must not use
    // it up.
    EXPECT_TRUE(c.IsCut());
    c.Update(60);
    // The same effect does move once time passes, which shows that the equality above was not due
    // to an effect that never changes.
    EXPECT_GT(c.GetUpdateCamera().GetCameraEffects().GetEntry(2).weight, weight);
}

TEST_F(gcCameraTest, RepeatingASetterWithTheSameArgumentsMakesNoNewState) {
    gcCamera& c = *camera;
    gcEntity* e = Entity(mVec3(0, 10, 0), true);
    ePath* path = Polyline({mVec3(0, 0, 0), mVec3(0, 20, 0)});
    // The last two setters need an entity that is following a path. Without this they would be
    // refused and would add no state even on the first call.
    Follows(e, path, 3.0f);
    const cHandleT<gcEntity> h(e);
    const cHandleT<ePath> p(path);
    const mVec3 pos(1, 2, 3), rot(10, 0, 0);
    struct Case {
        const char* name;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"1", [&] { c.LookFromPoint(600, false, pos, rot); }},
        {"2", [&] { c.LookFromPointAtEntity(600, false, pos, rot, h); }},
        {"3", [&] { c.LookFromEntityNode(600, false, h, -1, true); }},
        {"8", [&] { c.LookFromPath(600, false, p, 1, 2.0f, 10.0f, true); }},
        {"9", [&] { c.LookFromPathAtEntity(600, false, p, h, 1, 2.0f, 10.0f, true); }},
        {"10", [&] { c.TrackEntityOnPath(600, false, h, 1, false); }},
        {"11", [&] { c.TrackAndLookAtEntityOnPath(600, false, h, h, 1, false); }},
    };
    for (const Case& k : cases) {
        // Starting over for each case keeps the states of one setter out of the count for the
        // next. The 400 ticks after it let the new state begin without a wait.
        c.Reset();
        c.Update(400);
        k.set();
        ASSERT_EQ(c.GetNumStates(), 2) << k.name;
        // A frame passes before the repeat, so the state has already run when the arguments are
        // compared. The repeat must still be recognised and not restart the blend.
        c.Update(kFrame);
        k.set();
        EXPECT_EQ(c.GetNumStates(), 2) << k.name;
    }
}

TEST_F(gcCameraTest, AStateMessageCarriesOneForACutAndTheFrameMessageStopsUnderScriptControl) {
    gcCamera& c = *camera;
    gcEntity* e = Entity(mVec3(0, 10, 0));
    std::vector<float> started, frames;
    // Message 45 is logged when a state starts on the entity and message 46 once for each update.
    Record(e, 45, &started);
    Record(e, 46, &frames);
    c.LookFromEntityNode(0, false, cHandleT<gcEntity>(e), -1, false);
    // One update of 400 ticks yields one frame message, as the count checked below shows: the
    // messages follow updates, not ticks.
    c.Update(400);
    c.LookFromPointAtEntity(600, false, mVec3(0, 0, 0), mVec3(0, 0, 0), cHandleT<gcEntity>(e));
    // The number in the start message tells the cut from the blend: the state set with time 0
    // sends 1, the one set with 600 sends 0. Both go out from the setter, the second without an
    // update after it.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], 1.0f);
    EXPECT_EQ(started[1], 0.0f);
    const size_t before = frames.size();
    EXPECT_EQ(before, 1u);
    c.Update(kFrame);
    EXPECT_EQ(frames.size(), before + 1);
    c.SetScriptControlled(true);
    c.Update(kFrame);
    EXPECT_EQ(frames.size(), before + 1);
}

// --- Blends -----------------------------------------------------------------------------------

TEST_F(gcCameraTest, APlainBlendRunsOnTheSmoothStep) {
    // Blend needs no camera, so two states are built by hand. The first keeps its default position
    // at the origin, which makes the result simply 10 times the smoothed fraction.
    gcCamera::gcState from, to;
    to.m_mode = gcCamera::kModeLookFromPoint;
    to.m_finalPosition.Set(10, 0, 0);
    to.m_blendLength = 600;
    struct Case {
        int elapsed;
        float x;
    };
    // At 150 of 600 ticks t = 0.25, and 3t^2 - 2t^3 = 0.15625 gives 1.5625. The fraction is held
    // between 0 and 1, so a state still waiting at -20 shows nothing of itself, and one at 900
    // shows no more than its own view.
    for (const Case& k : {Case{150, 1.5625f}, Case{300, 5.0f}, Case{0, 0.0f}, Case{-20, 0.0f}, Case{900, 10.0f}}) {
        to.m_elapsed = k.elapsed;
        EXPECT_NEAR(gcCamera::gcState::Blend(from, to, 0.05f).m_finalPosition.x, k.x, kTol) << k.elapsed;
    }
    // A state of no length from a save counts as blended, not as 0 / 0.
    to.m_blendLength = 0;
    to.m_elapsed = 0;
    EXPECT_EQ(gcCamera::gcState::Blend(from, to, 0.05f).m_finalPosition.x, 10.0f);
}

TEST_F(gcCameraTest, AHeadingBlendKeepsTheWayRoundItSetOffOn) {
    // The accumulator carries the turn so far from one call to the next, so it has to start at
    // zero for a new blend and be passed back unchanged while the blend runs.
    mVec3 acc(0, 0, 0), out;
    // From 170 to -170 is a turn of +20 by the short way, so half of it gives 180.
    gcCamera::gcState::BlendHPR(0.5f, mVec3(170, 0, 0), mVec3(-170, 0, 0), &acc, &out);
    EXPECT_NEAR(out.x, 180.0f, kTol);
    // The target drifts on across the back: +20, +30, +40 the same way round, even
    // where the short way would now be the other one.
    for (float b : {-160.0f, -10.0f, 0.0f}) {
        gcCamera::gcState::BlendHPR(1.0f, mVec3(170, 0, 0), mVec3(b, 0, 0), &acc, &out);
        EXPECT_NEAR(out.x, mAdjustHeading(b), kTol) << b;
    }
    EXPECT_NEAR(acc.x, 190.0f, kTol) << "170 to 0 by way of 180";
    // Pitch follows the difference and keeps the limits.
    gcCamera::gcState::BlendHPR(1.0f, mVec3(0, 80, 0), mVec3(0, 120, 0), &acc, &out);
    EXPECT_NEAR(out.y, 89.9f, kTol);
}

TEST_F(gcCameraTest, AFollowBlendWithAResolvingEntityOrbitsInModeFour) {
    gcEntity* e = Entity(mVec3(0, 10, 0));
    gcCamera::gcState from, to;
    to.m_follow.m_followed = cHandle(e);
    to.m_blendLength = 600;
    to.m_elapsed = 300;
    EXPECT_EQ(gcCamera::gcState::Blend(from, to, 0.05f).m_mode, gcCamera::kModeLookFromPoint);
    // With the flag set, the blend is made between orbits around the entity instead of between
    // positions in space, so the view does not cut through the entity on its way.
    to.m_bFollowBlend = true;
    const gcCamera::gcState r = gcCamera::gcState::Blend(from, to, 0.05f);
    EXPECT_EQ(r.m_mode, gcCamera::kModeFollowFixedDirection);
    // Orbit (0, 0): 5 units behind the entity along -Y.
    ExpectVecNear(r.m_desiredPosition, 0, 5, 0);
    // An empty handle stands for an entity that no longer resolves. There is then nothing to
    // orbit, and the plain blend is used even with the flag still set.
    to.m_follow.m_followed = cHandle();
    EXPECT_EQ(gcCamera::gcState::Blend(from, to, 0.05f).m_mode, gcCamera::kModeLookFromPoint);
}

// --- Environment, projection, pitch, shake ----------------------------------------------------

TEST_F(gcCameraTest, EnvironmentFogTurnsOnOnlyWithAStartBeforeItsEnd) {
    gcCamera& c = *camera;
    auto* env = static_cast<eEnvironment*>(eEnvironment::New(&pool, nullptr));
    env->SetGUID(cGUID(0x7E84, 1));
    cManager::Add(env);
    env->SetFlags(cObject::kLoaded);
    objects.push_back(env);
    env->m_bFogEnabled = false;
    c.SetEnvironment(cHandleT<eEnvironment>(env), 0);
    c.Update(kFrame);
    // The reference is kept across the later updates, so the checks below rely on the update
    // camera staying the same object.
    const eCamera& ec = c.GetUpdateCamera();
    EXPECT_FALSE(ec.GetFogEnabled());
    // With fog off, start and end are both moved to the far plane. The range is then empty, and
    // its reciprocal is taken over a smallest length of 0.00001 so that no division by zero
    // occurs.
    EXPECT_EQ(ec.GetFogStart(), ec.GetFar());
    EXPECT_EQ(ec.GetFogEnd(), ec.GetFar());
    EXPECT_EQ(ec.GetFogParams().y, 1.0f / 0.00001f) << "an empty range is guarded";

    env->m_bFogEnabled = true;
    env->m_fFogNear = 10.0f;
    env->m_fFogFar = 20.0f;
    env->m_fogColor = eColor(255, 255, 0, 51);  // a, r, g, b
    // The environment is set again, with a time of 0, so that its changed fog values are in place
    // at the next update and not blended in.
    c.SetEnvironment(cHandleT<eEnvironment>(env), 0);
    c.Update(kFrame);
    EXPECT_TRUE(ec.GetFogEnabled());
    // The parameters hold the start and the reciprocal of the range: 10 and 1 / (20 - 10) = 0.1.
    EXPECT_EQ(ec.GetFogParams(), mVec4(10.0f, 0.1f, 0.0f, 0.0f));
    EXPECT_EQ(ec.GetFogColor().r, 255);
    EXPECT_EQ(ec.GetFogColor().b, 51);
}

TEST_F(gcCameraTest, OrthographicOnAndOffRestoresTheFieldOfViewWithTheConfiguredNearAndFar) {
    gcCamera& c = *camera;
    c.SetFarClip(100.0f);
    EXPECT_FLOAT_EQ(c.GetUpdateCamera().GetFar(), 100.0f);
    // An instant set puts the zoom at 2 straight away, so the orthographic view can use it without
    // an update.
    c.GetZoomMotion().Set(2.0f, 0);
    c.EnableOrthoProjection(true);
    EXPECT_TRUE(c.GetUpdateCamera().IsOrtho());
    EXPECT_FLOAT_EQ(c.GetUpdateCamera().GetOrthoZoom(), 2.0f);
    c.EnableOrthoProjection(true);  // no change
    c.EnableOrthoProjection(false);
    EXPECT_FALSE(c.GetUpdateCamera().IsOrtho());
    // Returning to perspective uses the default near and far. The far distance of 100 set at the
    // top does not survive the round trip.
    EXPECT_FLOAT_EQ(c.GetUpdateCamera().GetNear(), eCamera::kDefaultNear);
    EXPECT_FLOAT_EQ(c.GetUpdateCamera().GetFar(), eCamera::kDefaultFar);
}

TEST_F(gcCameraTest, PitchLimitsAreHeldWithinTheirRange) {
    // A value beyond the range is brought to its edge, not refused: -120 becomes -89.9, while 30
    // is inside and kept as it is.
    gcCamera::SetMinPitch(-120.0f);
    EXPECT_EQ(gcCamera::GetMinPitch(), -89.9f);
    gcCamera::SetMaxPitch(30.0f);
    EXPECT_EQ(gcCamera::GetMaxPitch(), 30.0f);
    gcCamera::SetMaxPitch(400.0f);
    EXPECT_EQ(gcCamera::GetMaxPitch(), 89.9f);
}

TEST_F(gcCameraTest, ShakeRaisedTwiceAddsUpLastsOneFrameAndKeepsThePitchLimits) {
    gcCamera& a = *camera;
    // A second camera takes the whole shake in one call, to compare with the one given it in two
    // halves.
    gcCamera b;
    for (gcCamera* c : {&a, &b}) c->LookFromPoint(0, false, mVec3(0, 0, 0), mVec3(30, 10, 0));
    a.AddShake(0.5f);
    a.AddShake(0.5f);
    b.AddShake(1.0f);
    // Shake draws from a shared random generator. Seeding it before each update gives both cameras
    // the same draws, so their rotations can be compared exactly.
    cSetIRandomSeed(77, 0);
    a.Update(kFrame);
    cSetIRandomSeed(77, 0);
    b.Update(kFrame);
    EXPECT_EQ(a.GetRotation(), b.GetRotation());
    EXPECT_NE(a.GetRotation(), mVec3(30, 10, 0));
    // The update uses the shake up and resets it, so a lasting shake has to be raised again every
    // frame.
    EXPECT_EQ(a.GetShake(), 0.0f);
    a.Update(kFrame);
    EXPECT_EQ(a.GetRotation(), mVec3(30, 10, 0)) << "gone the next frame";

    // The view starts right at the upper pitch limit, so any upward shake would cross it. Many
    // seeds are tried because a single draw might happen to point down.
    a.LookFromPoint(0, false, mVec3(0, 0, 0), mVec3(0, 89.9f, 0));
    for (unsigned int seed = 1; seed < 200; ++seed) {
        cSetIRandomSeed(seed, 0);
        a.AddShake(5.0f);
        a.Update(kFrame);
        ASSERT_LE(a.GetRotation().y, 89.9f);
        ASSERT_GE(a.GetRotation().y, -89.9f);
    }
}

// --- Nodes and paths --------------------------------------------------------------------------

TEST_F(gcCameraTest, LookFromEntityNodePullsBackToTheNearPlane) {
    // The last argument asks for the pull-back, so that the near plane, not the eye, lies at the
    // node.
    gcCamera& c = *camera;
    gcEntity* e = Entity(mVec3(3, 4, 5));
    c.LookFromEntityNode(0, false, cHandleT<gcEntity>(e), -1, true);
    c.Update(kFrame);
    // Facing +Y, the view stands the near distance behind the node.
    ExpectVecNear(c.GetPosition(), 3, 4 - c.GetUpdateCamera().GetNear(), 5);
}

TEST_F(gcCameraTest, LookFromPathRidesFromStartToEndAndAChannelThePathLacksDropsIt) {
    gcCamera& c = *camera;
    ePath* path = Polyline({mVec3(0, 0, 0), mVec3(0, 20, 0)});
    // The ride goes from distance 2 to 10 on channel 1. The path is straight along y from 0, so
    // distance and y are equal, and the setter places the view at the start before any update.
    c.LookFromPath(0, false, cHandleT<ePath>(path), 1, 2.0f, 10.0f, false);
    ExpectVecNear(c.GetCurrentState()->m_desiredPosition, 0, 2, 0);
    float last = 2.0f;
    for (int i = 0; i < 90; ++i) {
        c.Update(kFrame);
        const float y = c.GetCurrentState()->m_desiredPosition.y;
        EXPECT_GE(y, last - kTol);
        // The time is 1/30 s, so 20 units a second allows about 0.667 a frame. The 90 frames last
        // 3 s, enough for the 8 units to be covered.
        EXPECT_LE(y - last, 20.0f / 30.0f + kTol) << "at most 20 units a second";
        last = y;
    }
    // The ride stops at its own end distance of 10, although the path runs on to 20.
    ExpectVecNear(c.GetCurrentState()->m_desiredPosition, 0, 10, 0);
    // Facing along the path, the near plane passes through the path point.
    ExpectVecNear(c.GetPosition(), 0, 10 - c.GetUpdateCamera().GetNear(), 0);

    // The path has channels 0 and 1, so 2 does not exist. The state is still made, but without a
    // path.
    c.LookFromPath(0, false, cHandleT<ePath>(path), 2, 0.0f, 10.0f, false);
    EXPECT_EQ(c.GetCurrentState()->m_path.GetPath(), nullptr);
    c.Update(kFrame);  // the state keeps what it started with: the view it came from
    ExpectVecNear(c.GetCurrentState()->m_desiredPosition, 0, 10 - c.GetUpdateCamera().GetNear(), 0);
}

TEST_F(gcCameraTest, TrackAndLookKeepsTheViewWithinHalfThePathsWidthOfTheEntity) {
    gcCamera& c = *camera;
    gcEntity* e = Entity(mVec3(3, 10, 0), true);
    gcEntity* look = Entity(mVec3(0, 30, 0));
    ePath* path = Polyline({mVec3(0, 0, 0), mVec3(0, 40, 0)});
    // The width is set on both channels, as the entity is on channel 0 and the camera on channel
    // 1.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2; ++i) path->GetChannels()[ch][i].width = 4.0f;
    Follows(e, path, 10.0f);
    e->GetCommonControllerState()->pathFollower.channel = 0;
    c.TrackAndLookAtEntityOnPath(0, false, cHandleT<gcEntity>(e), cHandleT<gcEntity>(look), 1, false);
    ASSERT_EQ(c.GetStateMode(), gcCamera::kModeTrackAndLookAtEntityOnPath);
    EXPECT_EQ(c.GetTarget(), look) << "the look entity gets the messages";
    c.Update(kFrame);
    // 3 units to the side, at most half of the width 4.
    EXPECT_NEAR(c.GetCurrentState()->m_desiredPosition.x, 2.0f, kTol);
    // One unit to the side is inside the allowed 2, so the view now follows the entity sideways
    // exactly.
    e->SetLocalToWorld(mOCS(mVec3(1, 10, 0), mBasis::Identity()));
    c.Update(kFrame);
    EXPECT_NEAR(c.GetCurrentState()->m_desiredPosition.x, 1.0f, kTol);
}

TEST_F(gcCameraTest, TrackingNeedsAnEntityOnAPathAndGlidesWhenItSwitchesPaths) {
    gcCamera& c = *camera;
    // This entity has to be made before the next one, which adds the controller template to the
    // shared template. Made afterwards it would have a controller too, and the first refusal would
    // not be tested.
    gcEntity* bare = Entity(mVec3(0, 0, 0));
    gcEntity* e = Entity(mVec3(0, 0, 0), true);
    c.TrackEntityOnPath(0, false, cHandleT<gcEntity>(bare), 1, false);
    EXPECT_EQ(c.GetStateMode(), gcCamera::kModeLookFromPoint) << "no controller state: the view stays";
    c.TrackEntityOnPath(0, false, cHandleT<gcEntity>(e), 1, false);
    EXPECT_EQ(c.GetStateMode(), gcCamera::kModeLookFromPoint) << "no path followed: the view stays";

    // The paths run side by side 10 units apart, so the switch shows up as a change in x alone.
    ePath* first = Polyline({mVec3(0, 0, 0), mVec3(0, 100, 0)});
    ePath* second = Polyline({mVec3(10, 0, 0), mVec3(10, 100, 0)});
    Follows(e, first, 20.0f);
    c.TrackEntityOnPath(0, false, cHandleT<gcEntity>(e), 1, false);
    ASSERT_EQ(c.GetStateMode(), gcCamera::kModeTrackEntityOnPath);
    c.Update(kFrame);
    EXPECT_NEAR(c.GetCurrentState()->m_desiredPosition.x, 0.0f, kTol);
    EXPECT_NEAR(c.GetCurrentState()->m_desiredPosition.y, 20.0f, 0.5f);

    // The follower is changed first and the camera told afterwards, since the notice is what
    // starts the glide to the path now followed.
    Follows(e, second, 20.0f);
    c.OnEntityPathChanged();
    EXPECT_FALSE(c.GetCurrentState()->m_path.m_bBlendInDone);
    float lastX = c.GetCurrentState()->m_desiredPosition.x;
    bool moved = false;
    // At most 300 frames, 10 s, are run, so a glide that never finishes fails the check below
    // instead of hanging the test.
    for (int i = 0; i < 300 && !c.GetCurrentState()->m_path.m_bBlendInDone; ++i) {
        c.Update(kFrame);
        const float x = c.GetCurrentState()->m_desiredPosition.x;
        EXPECT_LT(x - lastX, 1.0f) << "no jump";
        EXPECT_GE(x, lastX - kTol);
        // Without this, a glide that was marked as done with no movement would pass the checks on
        // size and direction.
        moved |= x > lastX;
        lastX = x;
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(c.GetCurrentState()->m_path.m_bBlendInDone);
    c.Update(kFrame);
    EXPECT_NEAR(c.GetCurrentState()->m_desiredPosition.x, 10.0f, kTol);
}

TEST_F(gcCameraTest, ASnapDuringABlendCollapsesToTheNewestAndAFollowStateCuts) {
    gcCamera& c = *camera;
    gcEntity* e = Entity(mVec3(0, 10, 0));
    c.Update(400);
    c.LookFromPoint(600, false, mVec3(1, 0, 0), mVec3(0, 0, 0));
    c.Update(kFrame);
    // The previous state is 20 ticks old, so this one waits 280 ticks and has run 120 after the
    // update below. The state under it has run 420 of its 600, so all three are still in the
    // stack.
    c.Follow(600, false, cHandleT<gcEntity>(e));
    c.Update(400);
    ASSERT_EQ(c.GetNumStates(), 3);
    // After the entity has jumped, a blend from the old views would sweep across the whole
    // distance. The older states are dropped and the follow state starts again at the new place.
    c.OnEntitySnapped();
    EXPECT_EQ(c.GetNumStates(), 1);
    EXPECT_EQ(c.GetStateMode(), gcCamera::kModeFollow);
    EXPECT_TRUE(c.IsCut()) << "re-issued with no blend";
    EXPECT_EQ(c.GetTarget(), e);
}

// --- Follow -----------------------------------------------------------------------------------

TEST_F(gcCameraTest, ColliderRadiusReachesTheNearRectanglesCorner) {
    gcCamera& c = *camera;
    mFrustum f = c.GetUpdateCamera().GetFrustum();
    // Near 0.05, half sizes 0.06 by 0.08: planes through the eye and the rectangle's edges.
    f.SetOrtho(0.05f, 600.0f, -1, 1, 1, -1);
    const float n = 0.05f;
    auto side = [](float a, float b, float cc) {
        mVec3 normal(a, b, cc);
        normal.Normalize();
        return mPlane(normal, 0.0f);
    };
    f.plane[mFrustum::kLeft] = side(n, 0.06f, 0);    // x >= -0.06 y / n
    // A side plane passes through the eye, so its offset is 0 and its normal fixes the opening. At
    // y = 0.05, the near distance, this one allows x up to 0.06.
    f.plane[mFrustum::kRight] = side(-n, 0.06f, 0);  // x <= 0.06 y / n
    f.plane[mFrustum::kTop] = side(0, 0.08f, -n);
    f.plane[mFrustum::kBottom] = side(0, 0.08f, n);
    c.GetUpdateCamera().SetFrustum(f);
    ASSERT_FALSE(c.GetUpdateCamera().IsOrtho());
    // The corner is sqrt(0.06^2 + 0.08^2) = 0.1 from the centre of the rectangle, so a sphere of
    // that radius around the centre covers it.
    EXPECT_NEAR(c.GetColliderRadius(0.0f), 0.1f, kTol);
    // The argument is a lower bound: 0.2 is larger than the corner distance of 0.1 and is used
    // instead.
    EXPECT_NEAR(c.GetColliderRadius(0.2f), 0.2f, kTol);
}

TEST_F(gcCameraTest, CanFollowBlendOnlyOverFollowStatesOfOneEntityAndNode) {
    gcCamera& c = *camera;
    gcEntity* e = Entity(mVec3(0, 10, 0));
    gcEntity* other = Entity(mVec3(5, 10, 0));
    // With both masks at 0 no casts are made, so the test needs no physics.
    c.SetCollisionMask(0);
    c.SetAvoidanceMask(0);
    c.Follow(0, false, cHandleT<gcEntity>(e));
    c.Update(400);
    c.FollowWithAvoidance(600, false, cHandleT<gcEntity>(e));
    EXPECT_TRUE(c.GetCurrentState()->m_bFollowBlend);
    // 400 ticks is more than the 300 a new state waits for, yet less than the 600 of the blend.
    // The next state starts at once and still finds the older ones below it.
    c.Update(400);
    c.FollowWithAvoidance(600, false, cHandleT<gcEntity>(other));  // only the states below are tested
    EXPECT_TRUE(c.GetCurrentState()->m_bFollowBlend);

    c.LookFromPoint(0, false, mVec3(0, 0, 0), mVec3(0, 0, 0));
    c.Update(400);
    c.FollowWithAvoidance(600, false, cHandleT<gcEntity>(e));
    EXPECT_FALSE(c.GetCurrentState()->m_bFollowBlend) << "a fixed state below";

    c.Follow(0, false, cHandleT<gcEntity>(e));
    c.Update(400);
    // This puts a state following another entity between two that follow the first. One mismatch
    // below is enough to rule out orbiting, as there is no single point to orbit around.
    c.Follow(600, false, cHandleT<gcEntity>(other));
    c.Update(400);
    c.FollowWithAvoidance(600, false, cHandleT<gcEntity>(e));
    EXPECT_FALSE(c.GetCurrentState()->m_bFollowBlend) << "another entity below";
}

TEST_F(gcCameraTest, FollowWithAvoidanceHoldsAViewThatWouldMoveLessThanAMillimetre) {
    gcCamera& c = *camera;
    c.SetCollisionMask(0);
    c.SetAvoidanceMask(0);
    gcEntity* e = Entity(mVec3(0, 10, 0));
    c.FollowWithAvoidance(0, false, cHandleT<gcEntity>(e));
    // Two seconds let the view come to rest, so that a later change can come from the entity
    // alone.
    for (int i = 0; i < 60; ++i) c.Update(kFrame);
    const mVec3 settled = c.GetCurrentState()->m_desiredPosition;
    ExpectVecNear(settled, 0, 5, 0, 1e-3f);
    // The entity moves 0.4 mm sideways, which would shift the view by no more than that. The old
    // position has to be kept bit for bit, so tiny movements do not make the picture tremble.
    e->SetLocalToWorld(mOCS(mVec3(0.0004f, 10, 0), mBasis::Identity()));
    c.Update(kFrame);
    EXPECT_EQ(c.GetCurrentState()->m_desiredPosition, settled) << "the last position exactly";
}

TEST_F(gcCameraTest, AFollowWithNoDistanceKeepsItsDirection) {
    gcCamera& c = *camera;
    c.SetCollisionMask(0);
    c.SetAvoidanceMask(0);
    gcEntity* e = Entity(mVec3(0, 10, 0));
    c.FollowWithAvoidance(0, false, cHandleT<gcEntity>(e));
    // The state is edited in place through a pointer into the stack, which is good as long as no
    // state is added or dropped.
    gcCamera::gcState* s = c.GetCurrentState();
    s->m_follow.m_fDesiredDistance = 0.0f;
    // Current and target distance are both cleared along with the desired one, so the distance
    // motion has no gap to close and the view stays on the target.
    s->m_follow.m_distance.m_fCurrent = 0.0f;
    s->m_follow.m_distance.m_fTarget = 0.0f;
    s->m_desiredPosition.Set(0, 10, 0);  // on the target
    for (int i = 0; i < 10; ++i) c.Update(kFrame);
    const mVec3& r = c.GetRotation();
    // With the view on its target, the line between them has zero length. Taking a direction from
    // it would divide by zero, so the previous direction has to be used.
    EXPECT_FALSE(std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z));
    ExpectVecNear(c.GetCurrentState()->m_desiredPosition, 0, 10, 0, 1e-3f);
}

class gcCameraWallTest : public gcCameraTest, public meshtest::MeshSetup {
protected:
    void SetUp() override {
        gcCameraTest::SetUp();
        ASSERT_TRUE(ePhysics::Initialize());
        // The static models need physics to be running, so they are made after it and destroyed
        // before it shuts down.
        statics = std::make_unique<coltest::StaticModels>(*this);
    }
    void TearDown() override {
        statics.reset();
        ePhysics::Uninitialize();
        gcCameraTest::TearDown();
    }
    // A wall in the plane y = y0 facing +y, wide and tall.
    void Wall(float y0) {
        // Two triangles sharing a diagonal make a square of 100 by 100. The order of the corners
        // decides which way the wall faces: for both, the cross product of the first two edges
        // points along +y, toward the target.
        statics->Add({{{-50, y0, -50}, {-50, y0, 50}, {50, y0, -50}, 0}, {{50, y0, -50}, {-50, y0, 50}, {50, y0, 50}, 0}});
    }
    std::unique_ptr<coltest::StaticModels> statics;
};

TEST_F(gcCameraWallTest, AWallBehindTheTargetCutsTheDistanceAtOnceThenItGrowsBackUnderItsLimits) {
    gcCamera& c = *camera;
    gcEntity* e = Entity(mVec3(0, 10, 0));
    c.Follow(0, false, cHandleT<gcEntity>(e));
    c.Update(kFrame);
    EXPECT_NEAR(c.GetCurrentState()->m_follow.m_distance.m_fCurrent, 5.0f, kTol);
    Wall(8.0f);  // 2 units behind the target
    c.Update(kFrame);
    const float radius = c.GetColliderRadius(0.0f);
    // A single update brings the distance from 5 down to where the sphere around the view touches
    // the wall. It does not ease in, as the view would be inside the wall meanwhile.
    EXPECT_NEAR(c.GetCurrentState()->m_follow.m_distance.m_fCurrent, 2.0f - radius, 1e-3f);
    EXPECT_NEAR(c.GetCurrentState()->m_desiredPosition.y, 8.0f + radius, 1e-3f);
    // Collision off: the distance grows back at no more than 5 units a second, with
    // its 0.125 s ramp.
    c.SetCollisionMask(0);
    float last = c.GetCurrentState()->m_follow.m_distance.m_fCurrent;
    for (int i = 0; i < 90; ++i) {
        c.Update(kFrame);
        const float d = c.GetCurrentState()->m_follow.m_distance.m_fCurrent;
        // Growing back does go through the distance motion, so a frame adds at most 5 / 30 units.
        // Shrinking is immediate, growing is smooth.
        EXPECT_LE(d - last, 5.0f / 30.0f + kTol);
        EXPECT_GE(d, last - kTol);
        last = d;
    }
    EXPECT_NEAR(last, 5.0f, kTol);
}

TEST_F(gcCameraWallTest, AMaskOfZeroMakesNoCast) {
    gcCamera& c = *camera;
    Wall(8.0f);
    // This is both input and output: the end of the cast, pulled back when something is hit. The
    // first call leaves it alone, so it can serve for the second.
    mVec3 to(0, 0, 0);
    EXPECT_FALSE(c.CollideSphere(nullptr, 0, mVec3(0, 10, 0), &to, 0.1f, 0, nullptr));
    EXPECT_EQ(to, mVec3(0, 0, 0));
    EXPECT_TRUE(c.CollideSphere(nullptr, 0xFFFFFFFFu, mVec3(0, 10, 0), &to, 0.1f, 0, nullptr));
    // The sphere stops with its centre one radius in front of the wall: 8 + 0.1.
    EXPECT_NEAR(to.y, 8.1f, 1e-3f);

    gcEntity* e = Entity(mVec3(0, 10, 0));
    c.SetCollisionMask(0);
    c.SetAvoidanceMask(0);
    c.Follow(0, false, cHandleT<gcEntity>(e));
    c.Update(kFrame);
    EXPECT_NEAR(c.GetCurrentState()->m_follow.m_distance.m_fCurrent, 5.0f, kTol) << "walls are not seen";
    c.FollowWithAvoidance(0, false, cHandleT<gcEntity>(e));
    c.Update(kFrame);
    EXPECT_NEAR(c.GetCurrentState()->m_desiredPosition.y, 5.0f, 1e-3f) << "through the wall";
}

// --- Pause mode -------------------------------------------------------------------------------

TEST_F(gcCameraTest, PauseModeTogglesMutesAndSnapsThePlayersEntityToTheFlownView) {
    gcCamera& c = *camera;
    gcEntity* e = Entity(mVec3(0, 10, 0));
    std::vector<float> pause;
    Record(e, 64, &pause);
    c.SetEntity(e);
    gcCamera::s_bPauseModeEnabled = true;
    gcScriptNodeHooks::s_controllerState = &Inputs::Get;
    // The input is left at 1 for the rest of the test, and each update that reads it toggles the
    // mode: on in the first, off again in the second.
    Inputs::s_values = {{0, 21, 1.0f}};
    c.Update(kFrame);
    EXPECT_TRUE(c.GetPausedFlag());
    EXPECT_TRUE(c.IsPaused());
    EXPECT_TRUE(eSound::Is3DMuted());
    ASSERT_EQ(pause.size(), 1u);
    // The entity set on the camera is told of both changes, with 1 for entering pause mode and 0
    // for leaving it.
    EXPECT_EQ(pause[0], 1.0f);
    c.Update(kFrame);
    EXPECT_FALSE(c.GetPausedFlag());
    EXPECT_FALSE(eSound::Is3DMuted());
    ASSERT_EQ(pause.size(), 2u);
    EXPECT_EQ(pause[0 + 1], 0.0f);
    // Without the switch the inputs do nothing.
    gcCamera::s_bPauseModeEnabled = false;
    // The input still reads 1, so the switch alone keeps the mode off.
    c.Update(kFrame);
    EXPECT_FALSE(c.GetPausedFlag());
}

// The viewport hook is a plain function pointer and its lambda cannot capture anything, so the
// camera is handed over through this variable.
gcCamera* s_snapCamera = nullptr;

TEST_F(gcCameraTest, TheSnapInputPlacesThePlayersTopmostEntityOnTheFlownViewLevelled) {
    gcCamera& c = *camera;
    gcEntity* rider = Entity(mVec3(5, 5, 5));
    gcEntity* mount = Entity(mVec3(5, 5, 5));
    // The rider is attached with an identity offset, so it should end up at the same position as
    // its mount.
    ASSERT_TRUE(rider->AttachToParent(mount, -1, mOCS::Identity(), false));
    std::vector<float> snapped;
    mOCS sent;
    Record(mount, 55, &snapped, &sent);
    s_snapCamera = &c;
    auto* savedViewport = gcInterfaceHooks::s_viewportCamera;
    // The snap finds its entity through the player whose viewport shows this camera. This makes
    // viewport 0 answer with the test's camera.
    gcInterfaceHooks::s_viewportCamera = [](int i) { return i == 0 ? s_snapCamera : nullptr; };
    gcPlayer* player = gcPlayer::Get(0);
    player->SetViewport(0);
    player->SetEntity(rider);

    c.LookFromPoint(0, false, mVec3(0, 0, 0), mVec3(30, 20, 0));
    c.Update(kFrame);
    gcCamera::s_bPauseModeEnabled = true;
    gcScriptNodeHooks::s_controllerState = &Inputs::Get;
    Inputs::s_values = {{0, 21, 1.0f}};
    c.Update(kFrame);
    ASSERT_TRUE(c.GetPausedFlag());
    // Stick 0 to the right, and the snap.
    Inputs::s_values = {{5, 0, 1.0f}, {0, 8, 1.0f}};
    c.Update(kFrame);
    EXPECT_FALSE(c.GetPausedFlag());
    EXPECT_FALSE(eSound::Is3DMuted());
    ASSERT_EQ(snapped.size(), 1u);
    // Moved 0.1 along the view's right axis, heading 30: (cos 30, sin 30, 0) x 0.1.
    const mOCS& at = mount->GetLocalToWorld();
    // The offset comes to about (0.0866, 0.05, 0).
    ExpectVecNear(at.position, 0.1f * std::cos(30.0f * kDegToRad), 0.1f * std::sin(30.0f * kDegToRad), 0.0f);
    mVec3 hpr;
    at.basis.GetHPR(&hpr);
    // The view was pitched by 20 degrees. The entity takes over the heading and is set upright.
    ExpectVecNear(hpr, 30.0f, 0.0f, 0.0f, 1e-3f);
    ExpectVecNear(sent.position, at.position.x, at.position.y, at.position.z);
    // The topmost entity is the one placed; the rider hangs on it and goes along.
    const mVec3 rode = rider->GetLocalToWorld().position;
    ExpectVecNear(rode, at.position.x, at.position.y, at.position.z);

    // The player outlives the test, so its references to this entity and viewport are removed. The
    // cast picks the overload for an entity pointer. The rider is detached before TearDown deletes
    // the two entities one by one.
    player->SetEntity(static_cast<gcEntity*>(nullptr));
    player->SetViewport(-1);
    rider->Detach(false);
    gcInterfaceHooks::s_viewportCamera = savedViewport;
}

// --- Save form --------------------------------------------------------------------------------

// Bits of a stream copied into another.
void CopyBits(const cOutStream& from, int begin, int end, cOutStream& to) {
    cInStream in(from.GetBuffer(), from.NumBytesWritten());
    in.SetCurrentOffset(begin);
    // Copies up to 32 bits at a time, with a shorter last piece: 70 bits go as 32, 32 and 6.
    // Working in bits matters because the cut points need not fall on a byte.
    for (int at = begin; at < end;) {
        const int n = mMin(32, end - at);
        uint32_t v = 0;
        in.ReadBits(&v, n);
        to.WriteBits(&v, n);
        at += n;
    }
}

class gcCameraSaveTest : public gcCameraTest {
protected:
    // Six blending states of several modes, with motions under way.
    void Build(gcCamera& c) {
        // The entity is kept in the fixture so that tests can check that a read camera finds the
        // same one again.
        e = Entity(mVec3(0, 10, 0));
        c.SetEntity(e);
        c.SetCollisionMask(0x5);
        c.AddShake(0.25f);
        c.GetFOVMotion().Set(50.0f, 600);
        c.Update(400);
        c.Follow(6000, false, cHandleT<gcEntity>(e));
        // The 300 ticks between the changes are just what lets each state start at once. With
        // 6000-tick blends none has ended by the last one, so the full stack of six is saved.
        c.Update(300);
        c.LookFromPoint(6000, false, mVec3(1, 2, 3), mVec3(10, 20, 0));
        c.Update(300);
        c.LookFromPointAtEntity(6000, false, mVec3(4, 0, 0), mVec3(0, 0, 0), cHandleT<gcEntity>(e));
        c.Update(300);
        c.LookFromEntityNode(6000, false, cHandleT<gcEntity>(e), -1, true);
        c.Update(300);
        c.LookFromPoint(6000, false, mVec3(-1, 0, 0), mVec3(0, 5, 0));
        c.Update(300);
        ASSERT_EQ(c.GetNumStates(), 6);
    }
    // The written camera, and where its state count sits: raw vectors start on a
    // byte, so the count is looked for near where the field sizes put it.
    void Save(const gcCamera& c) {
        // The camera is remembered, not copied, for WriteTail and WithCount, so it has to outlive
        // their use and stay unchanged.
        source = &c;
        out = std::make_unique<cOutStream>(buffer.data(), static_cast<int>(buffer.size()), false);
        c.Write(*out);
        ASSERT_FALSE(out->IsOverflow());
        std::vector<uint8_t> scratch(8192);
        cOutStream rest(scratch.data(), static_cast<int>(scratch.size()), false);
        // Writing the states and the tail on their own gives their size. Taking that and the 32
        // bits of the count from the total estimates where the count begins.
        for (int i = 0; i < c.GetNumStates(); ++i) c.GetState(i).Write(rest);
        WriteTail(rest);
        const int guess = out->GetCurrentOffset() - rest.GetCurrentOffset() - 32;
        cInStream check(out->GetBuffer(), out->NumBytesWritten());
        countAt = -1;
        // Padding before raw vectors depends on where they start, so the estimate may be off by
        // some bits. The search takes the first place within 64 bits either way where the count is
        // followed by the mode of the first state.
        for (int at = guess - 64; at <= guess + 64 && countAt < 0; ++at) {
            int count = 0, mode = 0;
            check.SetCurrentOffset(at);
            check.Read(count, 32, false);
            check.Read(mode, 32, false);
            if (count == c.GetNumStates() && mode == c.GetState(0).m_mode) countAt = at;
        }
        ASSERT_GE(countAt, 0);
    }
    // Repeats the fields the camera writes after its states. They have to be the same and in the
    // same order as in gcCamera::Write, or the estimate above and the altered saves below would no
    // longer match.
    void WriteTail(cOutStream& s) const {
        s.Write(source->GetEntityHandle());
        // The interface layer's form, where the interface is linked in.
        if (gcCamera::s_writeUI) gcCamera::s_writeUI(source, s);
        source->GetPosition().Write(s, 0, 0, false);
        source->GetRotation().Write(s, 0, 0, false);
    }
    // The save with another count, the first states kept and extra ones after them.
    std::vector<uint8_t> WithCount(int count, int keepStates, int extraStates, int extraMode = 1) {
        std::vector<uint8_t> bytes(buffer.size() + 4096);
        cOutStream s(bytes.data(), static_cast<int>(bytes.size()), false);
        CopyBits(*out, 0, countAt, s);
        s.Write(count, 32, false);
        // States are written anew instead of copied as bits, because their padding depends on the
        // offset at which they land.
        for (int i = 0; i < keepStates; ++i) source->GetState(i).Write(s);
        for (int i = 0; i < extraStates; ++i) {
            gcCamera::gcState extra;
            // The cast lets through values outside the enumeration, as a damaged save would
            // contain.
            extra.m_mode = static_cast<gcCamera::gcMode>(extraMode);
            extra.m_desiredPosition.Set(99, 99, 99);
            extra.Write(s);
        }
        WriteTail(s);
        bytes.resize(static_cast<size_t>(s.NumBytesWritten()));
        return bytes;
    }

    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);
    std::unique_ptr<cOutStream> out;
    int countAt = 0;
    const gcCamera* source = nullptr;
    gcEntity* e = nullptr;
};

TEST_F(gcCameraSaveTest, AStackOfSixBlendingStatesRoundTripsAndCuts) {
    gcCamera& c = *camera;
    Build(c);
    Save(c);
    gcCamera back;
    cInStream in(out->GetBuffer(), out->NumBytesWritten());
    ASSERT_TRUE(back.Read(in));
    EXPECT_FALSE(in.IsUnderflow());
    EXPECT_TRUE(back.IsCut());
    EXPECT_EQ(back.GetNumStates(), 6);
    EXPECT_EQ(back.GetEntity(), e) << "by key";
    EXPECT_EQ(back.GetState(1).GetEntity(), e);
    EXPECT_EQ(back.GetState(1).m_mode, gcCamera::kModeFollow);
    EXPECT_EQ(back.GetCollisionMask(), 0x5u);
    EXPECT_EQ(back.GetFOVMotion().m_fTarget, 50.0f);
    // The position is compared before any update: the save carries the view itself, so the camera
    // can be used as soon as it is read.
    EXPECT_EQ(back.GetPosition(), c.GetPosition());
    ExpectVecNear(back.GetUpdateCamera().GetCameraToWorld().position, c.GetPosition().x, c.GetPosition().y,
                  c.GetPosition().z);
    // Written again it is the same bits.
    std::vector<uint8_t> again(buffer.size());
    cOutStream out2(again.data(), static_cast<int>(again.size()), false);
    back.Write(out2);
    // The offsets are compared in bits first, as two streams could differ by a few bits and still
    // fill the same number of bytes.
    ASSERT_EQ(out2.GetCurrentOffset(), out->GetCurrentOffset());
    EXPECT_EQ(0, memcmp(again.data(), buffer.data(), static_cast<size_t>(out2.NumBytesWritten())));
    // Both run on.
    c.Update(kFrame);
    back.Update(kFrame);
    ExpectVecNear(back.GetPosition(), c.GetPosition().x, c.GetPosition().y, c.GetPosition().z, 1e-3f);
}

TEST_F(gcCameraSaveTest, DamagedCountsAndModesAreReadSafely) {
    gcCamera source;
    Build(source);
    Save(source);
    struct Case {
        const char* name;
        int count, keep, extra, extraMode;
        int states;  // after reading into a camera of two states
        int mode0;
    };
    // A seventh state must be read and thrown away, not skipped, or the fields behind it would be
    // taken from the wrong place. A count of 0 or less reads no states, and a mode outside the
    // known range turns into the fixed view.
    const Case cases[] = {
        {"seven: the seventh read past", 7, 6, 1, 1, 6, gcCamera::kModeLookFromPoint},
        {"none: the stack stays", 0, 0, 0, 1, 2, gcCamera::kModeLookFromPoint},
        {"negative: the stack stays", -1, 0, 0, 1, 2, gcCamera::kModeLookFromPoint},
        {"mode 12 becomes mode 1", 1, 0, 1, 12, 1, gcCamera::kModeLookFromPoint},
        {"mode 0 becomes mode 1", 1, 0, 1, 0, 1, gcCamera::kModeLookFromPoint},
    };
    for (const Case& k : cases) {
        const std::vector<uint8_t> bytes = WithCount(k.count, k.keep, k.extra, k.extraMode);
        gcCamera c;
        c.LookFromPoint(0, false, mVec3(0, 0, 0), mVec3(0, 0, 0));
        c.Update(400);
        // The reading camera has two states, so a stack left alone can be told from a fresh one,
        // which has a single state.
        c.LookFromPoint(600, false, mVec3(7, 0, 0), mVec3(0, 0, 0));
        ASSERT_EQ(c.GetNumStates(), 2);
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_TRUE(c.Read(in)) << k.name;
        EXPECT_EQ(c.GetNumStates(), k.states) << k.name;
        EXPECT_EQ(c.GetState(0).m_mode, k.mode0) << k.name;
        // The entity handle comes right after the states in the stream, so finding the right
        // entity shows that exactly the written states were consumed.
        EXPECT_EQ(c.GetEntity(), e) << k.name << ": the fields after the states are in place";
        c.Update(kFrame);
    }
    // Cut short anywhere: a fresh camera and a failed read.
    for (int bytes : {1, 40, out->NumBytesWritten() / 2, out->NumBytesWritten() - 1}) {
        gcCamera c;
        cInStream in(out->GetBuffer(), bytes);
        EXPECT_FALSE(c.Read(in)) << bytes;
        EXPECT_EQ(c.GetNumStates(), 1);
        c.Update(kFrame);
    }
}

// A motion value that is no number, or infinite, would reach the colours the next
// update makes: the save is refused like any other damaged one. The signalling NaN
// must be told by its bits, as the tests trap on any arithmetic with it.
TEST_F(gcCameraSaveTest, MotionValuesThatAreNotFiniteRefuseTheSave) {
    // In the order given: a quiet NaN, a negative quiet NaN with another payload, a signalling
    // NaN, and plus and minus infinity. All have the exponent bits fully set.
    const uint32_t badBits[] = {0x7FC00000u, 0xFFC00001u, 0x7FA00000u, 0x7F800000u, 0xFF800000u};
    struct Case {
        const char* name;
        // Returns a reference into the given camera, so the same entry can damage the source and
        // later inspect the camera that read it.
        std::function<float&(gcCamera&)> field;
    };
    const Case cases[] = {
        {"sun colour", [](gcCamera& c) -> float& { return c.GetSunColorMotion().m_current.y; }},
        {"fog colour", [](gcCamera& c) -> float& { return c.GetFogColorMotion().m_target.z; }},
        {"fog alpha", [](gcCamera& c) -> float& { return c.GetFogAlphaMotion().m_fCurrent; }},
        {"fog alpha speed", [](gcCamera& c) -> float& { return c.GetFogAlphaMotion().m_limits.m_fMaxSpeed; }},
        {"environment colour 0", [](gcCamera& c) -> float& { return c.GetEnvColorMotion(0).m_current.w; }},
        {"environment colour 2", [](gcCamera& c) -> float& { return c.GetEnvColorMotion(2).m_velocity.x; }},
        {"field of view", [](gcCamera& c) -> float& { return c.GetFOVMotion().m_fTarget; }},
        {"renderer variable 15", [](gcCamera& c) -> float& { return c.GetRendererVariableMotion(15).m_fCurrent; }},
    };
    for (const Case& k : cases) {
        for (uint32_t bits : badBits) {
            SCOPED_TRACE(testing::Message() << k.name << " 0x" << std::hex << bits);
            gcCamera source;
            source.Update(400);
            // The bits are copied in as bytes, since passing a signalling NaN through a float
            // operation could trap or turn it into a quiet one.
            std::memcpy(&k.field(source), &bits, sizeof bits);
            std::vector<uint8_t> bytes(1 << 16);
            cOutStream w(bytes.data(), static_cast<int>(bytes.size()), false);
            source.Write(w);
            ASSERT_FALSE(w.IsOverflow());
            // The source gets a finite value again once it has been written, so the bad one
            // remains in the saved bytes alone.
            std::memset(&k.field(source), 0, sizeof(float));

            gcCamera c;
            c.LookFromPoint(0, false, mVec3(5, 0, 0), mVec3(0, 0, 0));
            c.Update(400);
            c.LookFromPoint(600, false, mVec3(7, 0, 0), mVec3(0, 0, 0));
            ASSERT_EQ(c.GetNumStates(), 2);
            cInStream in(bytes.data(), w.NumBytesWritten());
            EXPECT_FALSE(c.Read(in));
            EXPECT_EQ(c.GetNumStates(), 1) << "a fresh camera";
            uint32_t after = 0;
            std::memcpy(&after, &k.field(c), sizeof after);
            // Bits are compared instead of floats. A NaN is unequal to everything, itself
            // included, so a float comparison would pass even if the bad value had been taken
            // over.
            EXPECT_NE(after, bits);
            c.Update(kFrame);
        }
    }
}

TEST_F(gcCameraSaveTest, BitFlipsAnywhereReadWithoutHarm) {
    gcCamera source;
    Build(source);
    Save(source);
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(out->GetBuffer()),
                               static_cast<const uint8_t*>(out->GetBuffer()) + out->NumBytesWritten());
    // Every 7th bit in turn: the camera is taken whole, with one to six states of
    // known modes, or refused and left fresh.
    for (size_t bit = 0; bit < bytes.size() * 8; bit += 7) {
        // Each round starts from the intact save, so exactly one bit is wrong at a time.
        std::vector<uint8_t> damaged = bytes;
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        gcCamera c;
        cInStream in(damaged.data(), static_cast<int>(damaged.size()));
        // Either outcome is accepted, as a flipped bit in a position or colour can still be a
        // valid value. What must hold is that the camera is left in a state that Update can work
        // with.
        if (c.Read(in)) {
            ASSERT_GE(c.GetNumStates(), 1) << bit;
            ASSERT_LE(c.GetNumStates(), gcCamera::kMaxStates) << bit;
            for (int i = 0; i < c.GetNumStates(); ++i) {
                ASSERT_GE(c.GetState(i).m_mode, gcCamera::kModeLookFromPoint) << bit;
                ASSERT_LT(c.GetState(i).m_mode, gcCamera::kNumModes) << bit;
            }
        } else {
            ASSERT_EQ(c.GetNumStates(), 1) << bit;
        }
    }
}

}  // namespace cameratest
