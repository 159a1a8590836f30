// Whole steps of small scenes in one room, against the mechanics worked out by hand:
// a box coming to rest on a floor, a box sliding to a stop under friction, a box
// breaking on impact, and stacks of boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "tests/physics/SimulatedScene.h"

namespace scenetest {
namespace {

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

TEST_F(eSceneTest, ABoxLetDownOnOneEdgeFallsFlat) {
    // Turned 3 degrees about x, its lowest edge on the floor: the far edge is apart by
    // sin 3 = 0.052, the centre of mass lies over the face, so the box turns down flat.
    Floor();
    const float angle = 3.0f * 3.14159265f / 180.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    // The lowest corners are at (y, z) = (-0.5, -0.5) turned: z = -0.5 c - 0.5 s.
    eDynamicModel* box = BoxModel(mVec3(0.0f, 0.0f, 0.5f * c + 0.5f * s));
    mOCS frame = BodyOf(box)->GetLocalToWorld();
    frame.basis.Y = mVec3(0.0f, c, s);
    frame.basis.Z = mVec3(0.0f, -s, c);
    BodyOf(box)->SetLocalToWorld(frame, true);
    ControllerOf(box)->SetSleepState(false, true);
    Update(kFrame60, 120);
    const mOCS& now = BodyOf(box)->GetLocalToWorld();
    EXPECT_NEAR(now.basis.Z.z, 1.0f, 1e-5f);
    EXPECT_NEAR(now.position.z, 0.5f, 0.01f);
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

TEST_F(eSceneTest, AnImpactAboveTheBreakingImpulseQueuesOneObliterationAndNoRows) {
    // A unit mass meeting the static floor at v exchanges m v: 5 breaks a box that
    // breaks above 3, 2 does not.
    const struct {
        float speed;
        bool breaks;
    } cases[] = {{5.0f, true}, {2.0f, false}};
    meshThresholds = {3.0f};
    Floor();
    ePhysics& physics = *ePhysics::Get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        eDynamicModel* box = BoxModel(mVec3(0.0f, 0.0f, 0.49f));
        ASSERT_TRUE(BodyOf(box)->HasObliterateThreshold());
        ControllerOf(box)->SetSleepState(false, true);
        ControllerOf(box)->SetVelocity(mVec3(0.0f, 0.0f, -c.speed));
        physics.ClearObliterateEvents();
        Update(kFrame60);
        const eConstraintSolver* solver = physics.GetSolver();
        if (c.breaks) {
            ASSERT_EQ(physics.GetNumObliterateEvents(), 1);
            const eObliterateEvent& e = physics.GetObliterateEvents()[0];
            EXPECT_EQ(e.model, box);
            EXPECT_EQ(e.other, nullptr);
            EXPECT_NEAR(e.impulse, c.speed, 1e-4f);
            EXPECT_NEAR(e.normal.z, -1.0f, 1e-5f);
            // The pair made no rows: the box fell on under gravity alone.
            EXPECT_EQ(solver->GetNumVelocityRows() + solver->GetNumPositionRows(), 0);
            EXPECT_NEAR(BodyOf(box)->GetLinearVelocity().z, -c.speed - 9.8f / 60.0f, 1e-4f);
            EXPECT_TRUE(BodyOf(box)->IsObliterated());
        } else {
            EXPECT_EQ(physics.GetNumObliterateEvents(), 0);
            EXPECT_GT(solver->GetNumVelocityRows(), 0);
            EXPECT_GT(BodyOf(box)->GetLinearVelocity().z, -c.speed);
            EXPECT_FALSE(BodyOf(box)->IsObliterated());
        }
        box->RemoveFromWorld();
    }
}

// Unit boxes stacked on the floor, each resting on the one below.
class eStackTest : public SimulatedSceneTest {
protected:
    void Stack(int count, uint32_t options) {
        Floor();
        for (int i = 0; i < count; ++i) {
            const mVec3 at(0.0f, 0.0f, 0.5f + static_cast<float>(i));
            eDynamicModel* box = BoxModel(at, 0.5f, 1.0f, options);
            ControllerOf(box)->SetSleepState(false, true);
            boxes.push_back(box);
            starts.push_back(at);
        }
    }

    // Each centre within 0.1 of its start and each box's up axis within 5 degrees of
    // the vertical.
    static bool Upright(const mOCS& frame, const mVec3& start) {
        const float upright = std::cos(5.0f * 3.14159265f / 180.0f);
        return frame.position.Distance(start) < 0.1f && frame.basis.Z.z > upright;
    }
    void ExpectStanding() const {
        for (size_t i = 0; i < boxes.size(); ++i)
            EXPECT_TRUE(Upright(BodyOf(boxes[i])->GetLocalToWorld(), starts[i])) << "box " << i;
    }
    // The first box that is not upright, or -1.
    int FirstLeaning() const {
        for (size_t i = 0; i < boxes.size(); ++i)
            if (!Upright(BodyOf(boxes[i])->GetLocalToWorld(), starts[i])) return static_cast<int>(i);
        return -1;
    }

    // The column's energy: each unit box's height against gravity, its motion and its
    // spin (a unit cube of mass 1 has the moment 1/6 about every axis).
    double Energy() const {
        double e = 0.0;
        for (const eDynamicModel* box : boxes) {
            const eRigidBodyState* b = BodyOf(box);
            const mVec3& v = b->GetLinearVelocity();
            const mVec3& w = b->GetAngularVelocity();
            e += 9.8 * b->GetLocalToWorld().position.z + 0.5 * (double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z) +
                 0.5 / 6.0 * (double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z);
        }
        return e;
    }

    // A stack that never sleeps, stepped at the rate: upright at every step, and,
    // moved by gravity alone, never holding more energy than it started with (past
    // a hundredth of a joule).
    void StandNeverSleeping(int count, int ticks, int steps = 1000) {
        Stack(count, eSimulatedControllerConfig::kNeverSleep);
        const double start = Energy();
        double most = -1.0;
        int leaning = -1, leaningStep = 0;
        for (int step = 1; step <= steps; ++step) {
            Update(ticks);
            if (leaning < 0 && (leaning = FirstLeaning()) >= 0) leaningStep = step;
            most = std::max(most, Energy() - start);
        }
        EXPECT_EQ(leaning, -1) << "from step " << leaningStep;
        EXPECT_LT(most, 0.01);
        for (eDynamicModel* box : boxes) EXPECT_FALSE(ControllerOf(box)->IsSleeping());
    }

    std::vector<eDynamicModel*> boxes;
    std::vector<mVec3> starts;
};

struct StackCase {
    int count, ticks;  // boxes; the step in 600ths of a second (10: 1/60 s, 20: 1/30 s)
};

void PrintTo(const StackCase& c, std::ostream* out) { *out << c.count << " boxes at " << c.ticks << "/600 s"; }

class eStackRateTest : public eStackTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(eStackRateTest, NeverSleepingStandsForAThousandStepsAtTenIterations) {
    StandNeverSleeping(GetParam().count, GetParam().ticks);
}

// Three boxes at either rate, seven at 1/60 and five at 1/30. Each interface is soft
// within the unembedding slop (a face may sink up to 0.005 before anything pushes it
// out, and that push has no turn), and ten iterations leave a column a little short
// of its support each step, more so on the side it leans to and four times more at
// twice the step: a taller column leans further each step than anything rights it.
INSTANTIATE_TEST_SUITE_P(Stacks, eStackRateTest,
                         ::testing::Values(StackCase{3, 10}, StackCase{3, 20}, StackCase{7, 10}, StackCase{5, 20}));

TEST_F(eStackTest, TenBoxesNeverSleepingStandWhenTheSolverConverges) {
    // Forty iterations at 1/60 reach the column's support well enough: over 2,000
    // steps it only settles into the slop. At ten the passes stop short of the support
    // each step: the column sways (its top up to 0.34 off within 1,000 steps, 0.6
    // within 2,000) and its energy climbs half a joule above the start.
    ePhysics& physics = *ePhysics::Get();
    const int iterations = physics.GetVelocityIterations();
    physics.SetVelocityIterations(40);
    StandNeverSleeping(10, kFrame60, 2000);
    physics.SetVelocityIterations(iterations);
}

class eStackSleepTest : public eStackTest, public ::testing::WithParamInterface<int> {};

TEST_P(eStackSleepTest, AllowedToSleepFallsAsleepTogetherWhereItStands) {
    // At rest every step turns each box's first jitter sphere twice: ten reversals
    // take five steps; ten boxes settle for a few more first.
    const int count = GetParam();
    Stack(count, 0);
    int steps = 0;
    auto asleep = [&] {
        return std::all_of(boxes.begin(), boxes.end(), [](const eDynamicModel* b) { return ControllerOf(b)->IsSleeping(); });
    };
    while (!asleep() && steps < 600) {
        Update(kFrame60);
        ++steps;
        // One island: all of them or none.
        const int sleeping = static_cast<int>(std::count_if(
            boxes.begin(), boxes.end(), [](const eDynamicModel* b) { return ControllerOf(b)->IsSleeping(); }));
        EXPECT_TRUE(sleeping == 0 || sleeping == count) << sleeping << " after step " << steps;
    }
    EXPECT_TRUE(asleep()) << steps;
    EXPECT_LT(steps, 60);
    ExpectStanding();
}

INSTANTIATE_TEST_SUITE_P(Stacks, eStackSleepTest, ::testing::Values(3, 10));

}  // namespace
}  // namespace scenetest
