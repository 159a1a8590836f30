// Camera, cinematic and planner values read from written events and run in a loaded
// map, on viewport 0's camera, the map's written cinematic configurations and the
// goals of an entity of a written template.
#include "script-nodes/entity/gcCameraValues.h"

#include <gtest/gtest.h>

#include "entity/gcEntityPlanningState.h"
#include "entity/gcPlannerMethod.h"
#include "entity/gcPlannerTask.h"
#include "tests/script-nodes/entity/ValueMapFixture.h"

namespace valuemap {
namespace {

constexpr float kTol = 1e-3f;

class gcCameraValuesTest : public ValueMapTest {
protected:
    void SetUp() override {
        ValueMapTest::SetUp();
        entity = Spawn();
        ASSERT_NE(entity, nullptr);
        participants = {entity};
        // The view at the origin facing +Y, 90 degrees across and 60 high.
        eCamera& view = camera->GetUpdateCamera();
        View(90.0f, 60.0f);
        view.SetCameraToWorld(mOCS::Identity(), false, false);
    }
    void View(float across, float high) {
        mFrustum f;
        f.SetFOV(across, high, 0.05f, 600.0f);
        camera->GetUpdateCamera().SetFrustum(f);
    }
    float Variable(int v, const Embed& cam = Viewport0()) { return Value(CameraVariable(cam, false, v)); }
    void SetVariable(int v, float x, bool locked = false) { Write(CameraVariable(Viewport0(), locked, v), x); }
    const gcCamera::gcState& Current() const { return *camera->GetCurrentState(); }

    gcEntity* entity = nullptr;
};

// --- Harness rows -------------------------------------------------------------------------------

TEST_F(gcCameraValuesTest, HarnessRows) {
    auto* task = static_cast<gcPlannerPrimitiveTask*>(Create(gcPlannerPrimitiveTask::Type(), 40));
    ASSERT_NE(task, nullptr);
    entity->AddGoalTask(cHandleT<gcPlannerTask>(task), nullptr, 1, false);
    // Version-2 cinematic rows ask the number of the map's groups.
    const nodeharness::NodeRow rows[] = {
        {"gcValCameraIsValid", "Camera Is Valid", 455, 108, 4, 0, 1, 1,
         [](uint32_t v) { return CameraIsValid(Viewport0(), v); }, 1},
        {"gcValCameraValue", "Camera Value", 207, 108, 4, 0, 4, 4,
         [](uint32_t v) { return CameraValue(Viewport0(), 6, v); }, 1},
        {"gcValCameraVariable", "Camera Variable", 595, 109, 4, 0, 1, 1,
         [](uint32_t v) { return CameraVariable(Viewport0(), false, 12, v); }, 1},
        {"gcValCinematicInfo", "Cinematic Info", 477, 108, 4, 0, 1, 2,
         [](uint32_t v) { return CinematicInfo(5, Num(0), Num(0), v); }, 2},
        {"gcValPlannerInfo", "Planner Info", 709, 108, 4, 0, 1, 1,
         [](uint32_t v) { return PlannerInfo(1, Participant(), Ref(gcPlannerTask::Type(), 40), v); }, 2},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Camera values ------------------------------------------------------------------------------

TEST_F(gcCameraValuesTest, TheViewsPlaceTurnAndFieldsOfView) {
    EXPECT_EQ(Value(CameraIsValid(Viewport0())), 1.0f);
    // The default selector asks for the camera of participant 1, which none shows.
    EXPECT_EQ(Value(CameraIsValid(CameraSel(0))), 0.0f);
    EXPECT_NEAR(Value(CameraValue(Viewport0(), 6)), 90.0f, kTol);
    EXPECT_NEAR(Value(CameraValue(Viewport0(), 7)), 60.0f, kTol);
    EXPECT_NEAR(Value(CameraValue(Viewport0(), 0)), 0.0f, kTol);

    // Narrower: 60 across, 40 high; and the view moved to (1, 2, 3) facing heading 90.
    eCamera& view = camera->GetUpdateCamera();
    View(60.0f, 40.0f);
    mOCS at = mOCS::Identity();
    at.position = mVec3(1.0f, 2.0f, 3.0f);
    at.basis.SetHPR(90.0f, 0.0f, 0.0f);
    view.SetCameraToWorld(at, false, false);
    const struct {
        int value;
        float expected;
    } cases[] = {{0, 90.0f}, {1, 0.0f}, {2, 0.0f}, {3, 1.0f}, {4, 2.0f}, {5, 3.0f}, {6, 60.0f}, {7, 40.0f}, {9, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(Value(CameraValue(Viewport0(), c.value)), c.expected, kTol) << c.value;
    view.UpdateFOVScalar();
    EXPECT_EQ(Value(CameraValue(Viewport0(), 8)), view.GetFOVScalar());
    EXPECT_EQ(Value(CameraValue(CameraSel(0), 3)), 0.0f) << "no camera";
}

TEST_F(gcCameraValuesTest, ReciprocalFormsShowAccelerationTimesAsRatesAndRefuseZero) {
    // 0.5 stores 1 / (30 x 0.5) = 1/15 and reads back as 0.5.
    SetVariable(23, 0.5f);
    EXPECT_NEAR(Current().m_follow.m_orbit.m_limits.m_fAccelTime, 1.0f / 15.0f, 1e-6f);
    EXPECT_NEAR(Variable(34), 0.0667f, 1e-4f);
    EXPECT_NEAR(Variable(23), 0.5f, 1e-5f);
    // An acceleration time of 0 has no rate: it reads 0.0.
    SetVariable(34, 0.0f);
    EXPECT_EQ(Variable(23), 0.0f);
    // A rate of 0 changes nothing.
    SetVariable(34, 0.25f);
    SetVariable(23, 0.0f);
    EXPECT_EQ(Variable(34), 0.25f);
    // The deceleration and the offset's pair behave alike; 2 stores 1/60.
    SetVariable(32, 2.0f);
    EXPECT_NEAR(Variable(37), 1.0f / 60.0f, 1e-6f);
    EXPECT_NEAR(Variable(32), 2.0f, 1e-4f);
    SetVariable(37, 0.0f);
    EXPECT_EQ(Variable(32), 0.0f);
    // Rates whose time a float cannot hold (1 / (30 x 1e-44) is past its range) are
    // refused, and such a time has no rate to show.
    const float before = Variable(36);
    SetVariable(31, 1e-44f);
    EXPECT_EQ(Variable(36), before);
    SetVariable(36, 1e-44f);
    EXPECT_EQ(Variable(31), 0.0f);
    EXPECT_EQ(Variable(36), 1e-44f);
}

TEST_F(gcCameraValuesTest, WritesNeedTheLockByteToMatchTheCamerasScriptLock) {
    ASSERT_FALSE(camera->IsScriptControlled());
    EXPECT_EQ(Value(CameraVariable(Viewport0(), true, 12)), 5.0f) << "reading needs no lock";
    SetVariable(12, 9.0f, true);
    EXPECT_EQ(Variable(12), 5.0f);
    SetVariable(12, 9.0f, false);
    EXPECT_EQ(Variable(12), 9.0f);
    camera->SetScriptControlled(true);
    SetVariable(12, 7.0f, false);
    EXPECT_EQ(Variable(12), 9.0f);
    SetVariable(12, 7.0f, true);
    EXPECT_EQ(Variable(12), 7.0f);
    EXPECT_EQ(Current().m_follow.m_fDesiredDistance, 7.0f);
}

TEST_F(gcCameraValuesTest, VariablesNameTheCurrentStatesFields) {
    const gcCamera::gcState& s = Current();
    const gcCamera::gcEntityFollowState& f = s.m_follow;
    // Each variable written with its own number plus 0.5 lands where its name says.
    const struct {
        int variable;
        const float* field;
    } plain[] = {
        {3, &s.m_lookOffset.m_target.x},
        {5, &s.m_lookOffset.m_target.z},
        {6, &f.m_avoidanceBias.m_target.x},
        {7, &f.m_avoidanceBias.m_target.y},
        {9, &f.m_orbit.m_target.x},
        {10, &f.m_orbit.m_target.y},
        {11, &f.m_height.m_fTarget},
        {16, &f.m_fColliderRadius},
        {17, &s.m_lookOffset.m_limits.m_fMaxSpeed},
        {18, &f.m_orbit.m_limits.m_fMaxSpeed},
        {19, &f.m_avoidanceBias.m_limits.m_fMaxSpeed},
        {20, &f.m_distance.m_limits.m_fMaxSpeed},
        {25, &f.m_fMinDistance},
        {28, &f.m_orbitOffset.m_target.x},
        {29, &f.m_orbitOffset.m_target.y},
        {30, &f.m_orbitOffset.m_limits.m_fMaxSpeed},
        {33, &f.m_fListenerFactor},
        {35, &f.m_orbit.m_limits.m_fDecelTime},
        {36, &f.m_orbitOffset.m_limits.m_fAccelTime},
        {38, &s.m_path.m_distance.m_limits.m_fMaxSpeed},
        {39, &s.m_path.m_distance.m_limits.m_fAccelTime},
        {40, &s.m_path.m_distance.m_limits.m_fDecelTime},
        {42, &s.m_lookOffset.m_limits.m_fAccelTime},
        {43, &s.m_lookOffset.m_limits.m_fDecelTime},
        {44, &f.m_pullIn.m_fTarget},
        {45, &f.m_distance.m_limits.m_fAccelTime},
        {46, &f.m_distance.m_limits.m_fDecelTime},
    };
    for (const auto& c : plain) {
        const float x = static_cast<float>(c.variable) + 0.5f;
        SetVariable(c.variable, x);
        EXPECT_EQ(*c.field, x) << c.variable;
        EXPECT_EQ(Variable(c.variable), x) << c.variable;
    }
    // Switches take any non-zero number as on.
    const struct {
        int variable;
        const bool* field;
    } flags[] = {{8, &f.m_bSteerByOrbitTarget}, {21, &f.m_bKeepPitch}, {22, &f.m_bHoldHeight}};
    for (const auto& c : flags) {
        SetVariable(c.variable, -0.5f);
        EXPECT_TRUE(*c.field) << c.variable;
        EXPECT_EQ(Variable(c.variable), 1.0f);
        SetVariable(c.variable, 0.0f);
        EXPECT_FALSE(*c.field) << c.variable;
    }
    // Current values are read only; unknown variables read 0.0.
    gcCamera::gcState& live = *camera->GetCurrentState();
    live.m_lookOffset.m_current = mVec3(1.0f, 2.0f, 3.0f);
    live.m_follow.m_orbit.m_current = mVec3(4.0f, 5.0f, 6.0f);
    live.m_path.m_distance.m_fCurrent = 7.0f;
    const struct {
        int variable;
        float expected;
    } current[] = {{13, 1.0f}, {14, 2.0f}, {15, 3.0f}, {26, 4.0f}, {27, 5.0f}, {41, 7.0f}, {49, 0.0f}, {-1, 0.0f}};
    for (const auto& c : current) {
        SetVariable(c.variable, 100.0f);
        EXPECT_EQ(Variable(c.variable), c.expected) << c.variable;
    }
}

TEST_F(gcCameraValuesTest, PitchLimitsAreEveryCamerasAndClamped) {
    SetVariable(48, 95.0f);
    EXPECT_NEAR(Variable(48), 89.9f, 1e-4f);
    EXPECT_NEAR(Variable(48, Viewport1()), 89.9f, 1e-4f);
    SetVariable(47, -30.0f);
    EXPECT_EQ(Variable(47, Viewport1()), -30.0f);
    // The camera's own rotation is read, never written.
    SetVariable(0, 45.0f);
    EXPECT_EQ(Variable(0), camera->GetRotation().x);
}

// --- Cinematic information ----------------------------------------------------------------------

TEST_F(gcCameraValuesTest, CinematicQueriesOverTheMapsGroups) {
    const struct {
        int query;
        float group, entry;
        float expected;
    } cases[] = {
        {2, 0, 0, 1.0f},    // a configuration naming a cinematic
        {2, 0, 1, 0.0f},    // one naming none
        {2, 0, 2, 0.0f},    // past the group
        {5, 0, 0, 2.0f},    // the map's groups
        {8, 0, 0, 2.0f},    // group 0's configurations
        {8, 1.9f, 0, 1.0f},  // group 1, truncated
        {8, 2, 0, 0.0f},    // beyond the map's groups
        {8, -1, 0, 0.0f},
        {3, 0, 0, 0.0f},    // the game has none
        {6, 0, 0, 0.0f},
        {10, 0, 0, 0.0f},   // no such query
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value(CinematicInfo(c.query, Num(c.group), Num(c.entry))), c.expected) << c.query << " " << c.group;
    // The owner's groups: none for an event nobody owns, the map's for one it owns.
    EXPECT_EQ(Value(CinematicInfo(4)), 0.0f);
    EXPECT_EQ(Run({Return(CinematicInfo(4))}, map), 2.0f);
    EXPECT_EQ(Run({Return(CinematicInfo(7, Num(1)))}, map), 1.0f);
}

TEST_F(gcCameraValuesTest, AVersionOneCinematicBlockAsksWhetherAFullscreenCinematicPlays) {
    // The version-1 block carries no fields: query 5's words are not there.
    EXPECT_EQ(Value(CinematicInfo(5, Num(0), Num(0), 1)), 0.0f);
    map->SetFlag(gcMap::kFlagNextCinematicFullscreen, true);
    EXPECT_EQ(Value(CinematicInfo(5, Num(0), Num(0), 1)), 1.0f);
    EXPECT_EQ(Value(CinematicInfo(0)), 1.0f);
    map->SetFlag(gcMap::kFlagNextCinematicFullscreen, false);
}

// --- Planner information ------------------------------------------------------------------------

TEST_F(gcCameraValuesTest, PlannerQueriesTheGoalsOfAnEntityControlledHere) {
    auto* first = static_cast<gcPlannerPrimitiveTask*>(Create(gcPlannerPrimitiveTask::Type(), 40));
    auto* second = static_cast<gcPlannerPrimitiveTask*>(Create(gcPlannerPrimitiveTask::Type(), 41));
    ASSERT_TRUE(entity->HasPlanningEnabled());
    entity->AddGoalTask(cHandleT<gcPlannerTask>(first), nullptr, 5, false);
    // The planner starts on the first goal.
    entity->SetCurGoalTask(0);
    const ObjRef a = Ref(gcPlannerTask::Type(), 40);
    const ObjRef b = Ref(gcPlannerTask::Type(), 41);
    EXPECT_EQ(Value(PlannerInfo(0, Participant(), a)), 1.0f);
    EXPECT_EQ(Value(PlannerInfo(0, Participant(), b)), 0.0f);
    EXPECT_EQ(Value(PlannerInfo(1, Participant(), b)), 0.0f);
    // A lower goal is a goal, not the current one.
    entity->AddGoalTask(cHandleT<gcPlannerTask>(second), nullptr, 1, false);
    EXPECT_EQ(Value(PlannerInfo(1, Participant(), b)), 1.0f);
    EXPECT_EQ(Value(PlannerInfo(0, Participant(), b)), 0.0f);
    EXPECT_EQ(Value(PlannerInfo(0, Participant(), a)), 1.0f);
    EXPECT_EQ(Value(PlannerInfo(2, Participant(), a)), 0.0f) << "no task is executing";
    EXPECT_EQ(Value(PlannerInfo(3, Participant(), a)), 0.0f);

    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    entity->SetLocallyControlled(false);
    EXPECT_EQ(Value(PlannerInfo(0, Participant(), a)), 0.0f) << "planning runs where the entity is controlled";
}

TEST_F(gcCameraValuesTest, PlannerQueryTwoAsksWhetherTheExecutingTaskMayBeInterrupted) {
    // A compound task whose one method runs a primitive task; the entity is at work
    // on that primitive.
    auto* step = static_cast<gcPlannerPrimitiveTask*>(Create(gcPlannerPrimitiveTask::Type(), 42));
    auto* whole = static_cast<gcPlannerCompoundTask*>(Create(gcPlannerCompoundTask::Type(), 43));
    auto* method = static_cast<gcPlannerMethod*>(gcPlannerMethod::New(mapPool, whole));
    whole->m_methods.Add(method);
    ASSERT_TRUE(method->m_subtasks.SetSize(1, cHandleT<gcPlannerTask>(step)));
    method->Reset(mapPool, true);
    entity->AddGoalTask(cHandleT<gcPlannerTask>(whole), nullptr, 1, false);
    entity->SetCurGoalTask(0);
    gcEntityPlanningState& s = *entity->GetPlanningState();
    s.m_nodes[0] = gcGoalTaskStateNode(cHandleT<gcPlannerTask>(whole), 0, 0);
    s.m_nDepth = 1;
    ASSERT_EQ(entity->GetCurrentSubTask(), step);

    const Node query = PlannerInfo(2, Participant(), {});
    EXPECT_EQ(Value(query), 0.0f);
    step->m_bUninterruptible = true;
    EXPECT_EQ(Value(query), 1.0f);
    EXPECT_EQ(Value(PlannerInfo(0, Participant(), Ref(gcPlannerTask::Type(), 43))), 1.0f);
    EXPECT_EQ(Value(PlannerInfo(0, Participant(), Ref(gcPlannerTask::Type(), 42))), 0.0f) << "a subtask is no goal";
    s.m_nDepth = 0;
    EXPECT_EQ(Value(query), 0.0f) << "nothing executes";
}

}  // namespace
}  // namespace valuemap
