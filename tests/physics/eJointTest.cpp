// Joints: the three kinds' blocks in every version, their states, the angles they
// measure and the rows they hand the solver, against angles and row values worked
// out by hand for bodies turned by known amounts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/cReadBlock.h"
#include "math/mMath.h"
#include "physics/eBallSocketJoint.h"
#include "physics/eConstraintSolver.h"
#include "physics/eFixedJoint.h"
#include "physics/eHingeJoint.h"
#include "physics/ePhysics.h"
#include "tests/scene/MeshFixture.h"
#include "tests/support/FixedMassController.h"
#include "tests/support/FloatTraps.h"
#include "tests/physics/PhysicsStep.h"

namespace jointtest {

using fixture::DataFileWriter;

// Joint angles are held in degrees, so this allows a thousandth of a degree; lengths, axes and
// speeds are compared with kTol below.
constexpr float kAngleTol = 1e-3f;
constexpr float kTol = 1e-4f;

// Unit axes serve both as axes to turn about and as expected row axes. With identity frames kX is
// the hinge's axis and kZ the axis a ball joint twists about.
const mVec3 kX(1.0f, 0.0f, 0.0f);
const mVec3 kY(0.0f, 1.0f, 0.0f);
const mVec3 kZ(0.0f, 0.0f, 1.0f);
const mVec3 kZero(0.0f, 0.0f, 0.0f);

// A frame turned by `degrees` about the unit axis.
mOCS Turned(const mVec3& axis, float degrees) {
    // The frame starts as identity and only its basis is set, so its origin stays at zero: turning
    // a body with it never moves the joint's point when the joint frames sit at the origin.
    mOCS f = mOCS::Identity();
    f.basis.SetAxisAngle(axis, degrees);
    return f;
}

// The target of a limit row's error row: 0.6 x (error less the one-degree dead band)
// / dt, in radians.
float LimitTarget(float error) {
    // The dead band shrinks the error toward zero on either side and cannot flip its sign: 15
    // becomes 14, -15 becomes -14, and 0.5 or -0.5 becomes 0. For 15 the result is 0.6 x 14 = 8.4
    // degrees, or 0.1466 radians, divided by dt.
    const float past = error > 0.0f ? std::max(error - 1.0f, 0.0f) : std::min(error + 1.0f, 0.0f);
    return 0.6f * past / phystest::kDt * 3.14159265f / 180.0f;
}

// Compares x, y and z one by one, so a failure names the component that is off; the fourth
// component, w, is not looked at.
void ExpectVec(const mVec3& v, const mVec3& e, float tol = kTol) {
    EXPECT_NEAR(v.x, e.x, tol);
    EXPECT_NEAR(v.y, e.y, tol);
    EXPECT_NEAR(v.z, e.z, tol);
}

// The solver links its rows in a circle, so the walk ends when next comes back to first, not at a
// null. A null first gives an empty list. The pointers lead into the solver and hold only until it
// is cleared.
std::vector<const eSolverRow*> Ring(const eSolverRow* first) {
    std::vector<const eSolverRow*> rows;
    for (const eSolverRow* r = first; r; r = r->next == first ? nullptr : r->next) rows.push_back(r);
    return rows;
}

// Two bodies of unit mass and inertia, A at the origin, and a solver.
class JointRowsTest : public ::testing::Test {
protected:
    // Physics comes up first because the joint states are taken from ePhysics::s_physicsPool. If
    // it fails, ASSERT_TRUE leaves SetUp and gtest skips the test body, so no test runs without a
    // solver.
    void SetUp() override {
        ASSERT_TRUE(ePhysics::Initialize());
        solver = std::make_unique<eConstraintSolver>(5000, 2000, 1000);
    }
    // The states came from the physics pool and are deleted while ePhysics is still up;
    // Uninitialize has to stay last.
    void TearDown() override {
        for (eJointState* s : states) delete s;
        solver.reset();
        ePhysics::Uninitialize();
    }

    // The fixture keeps the state and deletes it in TearDown, so a test must not delete it.
    // EXPECT_NE is used because gtest's ASSERT macros cannot stand in a function that returns a
    // value.
    eJointState* NewState(const eJoint& joint) {
        eJointState* state = nullptr;
        eJoint::CreateJointStateInstance(&ePhysics::s_physicsPool, nullptr, &joint, &state);
        EXPECT_NE(state, nullptr);
        states.push_back(state);
        return state;
    }
    // Places the bodies, computes the state and adds the joint's rows to a cleared
    // solver; without B the joint holds A to `world`.
    void Step(const eJoint& joint, eJointState* state, const mOCS& frameA, const mOCS* frameB,
              const mOCS& world = mOCS::Identity()) {
        // The order matters: poses first, then the joint state measured from them, then rows built
        // from that state. Only poses are set here, so velocities a test gave the bodies before
        // the call still count.
        a.state.SetLocalToWorld(frameA);
        if (frameB) b.state.SetLocalToWorld(*frameB);
        else state->SetFrameBInWorld(world);
        // Without this the rows of an earlier Step would stay in the lists and shift the indices
        // the tests rely on. Pointers from an earlier Rows() call are stale from here on, so tests
        // that step twice fetch them again.
        solver->ClearSolver();
        eRigidBodyState* other = frameB ? &b.state : nullptr;
        state->ComputeJointState(&a.state, other);
        joint.AddConstraints(solver.get(), &a.state, other, state, phystest::kDt);
    }
    // The joint's velocity rows in the order added (they all share one island).
    std::vector<const eSolverRow*> Rows() const {
        // A solver without islands gives an empty list, so island 0 is read only when it exists.
        // Since the order of adding is kept, index n here is the n-th row the joint made.
        return solver->GetNumIslands() ? Ring(solver->GetIsland(0).normalRows) : std::vector<const eSolverRow*>();
    }
    // The error rows live in a ring of their own beside the velocity rows, so their count and
    // indices are looked up separately.
    std::vector<const eSolverRow*> PositionRows() const {
        return solver->GetNumIslands() ? Ring(solver->GetIsland(0).positionRows) : std::vector<const eSolverRow*>();
    }
    // The error row that goes with the n-th velocity row (point and limit rows have
    // one each, in the same order).
    const eSolverRow* ErrorRow(int n) const {
        // An index past the last error row gives null instead of reading outside the vector.
        const std::vector<const eSolverRow*> rows = PositionRows();
        return n < static_cast<int>(rows.size()) ? rows[n] : nullptr;
    }
    // Puts a recognisable non-zero value in each slot before a step. Afterwards a slot still at
    // that value was kept for warm starting, while a slot at 0 was cleared by the joint.
    static void FillImpulses(eJointState* state, float value) {
        for (int i = 0; i < state->GetRowImpulses().GetSize(); ++i) state->GetRowImpulses()[i] = value;
    }

    // Held by pointer so that SetUp can make it after ePhysics::Initialize and TearDown can drop
    // it before Uninitialize.
    std::unique_ptr<eConstraintSolver> solver;
    FixedMassBody a{1.0f, mVec3(1.0f), kZero, kZero};
    FixedMassBody b{1.0f, mVec3(1.0f), kZero, kZero};
    // Raw owning pointers, filled by NewState and deleted in TearDown.
    std::vector<eJointState*> states;
};

// --- Hinge ------------------------------------------------------------------------------------------

TEST_F(JointRowsTest, HingeHardLimitAddsItsRowOnlyOutsideTheRange) {
    // B turned by theta about the hinge axis: the hinge angle is theta and the limits
    // bound -theta to [-45, 45].
    struct Case {
        // The error is theta less the nearest bound: -60 against -45 gives -15, 60 against 45
        // gives 15. At -44 the hinge is still inside, so only the five point rows remain.
        float theta;
        int rows;
        float error;
    } cases[] = {{-60.0f, 6, -15.0f}, {60.0f, 6, 15.0f}, {30.0f, 5, 0.0f}, {-44.0f, 5, 0.0f}, {0.0f, 5, 0.0f}};
    // No limits are set, so the range is the 45 degrees either way that a new hinge starts with.
    eHingeJoint joint(nullptr);
    joint.SetFlags(eJoint::kHardLimit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theta);
        eJointState* state = NewState(joint);
        // The 3 must survive where the limit row is added and turn to 0 where it is not; with
        // zeros from the start the two cases would look alike.
        FillImpulses(state, 3.0f);
        const mOCS turned = Turned(kX, c.theta);
        Step(joint, state, mOCS::Identity(), &turned);
        EXPECT_NEAR(state->GetValues()[eHingeJoint::kAngle], c.theta, kAngleTol);
        const std::vector<const eSolverRow*> rows = Rows();
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
        if (c.rows == 6) {
            EXPECT_EQ(state->GetRowImpulses()[5], 3.0f) << "the limit row warm-starts from impulse 5";
            EXPECT_EQ(rows[5]->impulse, &state->GetRowImpulses()[5]);
            EXPECT_EQ(rows[5]->type, eSolverRow::kAngularVelocity);
            // The clamp lets the limit push only back into the range. With B 15 degrees ahead, A
            // may only be turned positively after it; without the clamp the row would also hold B
            // back from returning by itself.
            EXPECT_EQ(rows[5]->clamp, c.error > 0 ? eSolverRow::kClampNonNegative : eSolverRow::kClampNonPositive);
            // A turn about X leaves X where it was, so the row's axis is kX whatever theta is.
            ExpectVec(rows[5]->axis, kX);
            EXPECT_NEAR(ErrorRow(5)->target, LimitTarget(c.error), 1e-2f);
        } else {
            // A leftover impulse would otherwise be used as the starting value when the limit is
            // next reached, pushing with a force from an old contact.
            EXPECT_EQ(state->GetRowImpulses()[5], 0.0f) << "the row not needed zeroes its impulse";
        }
        // The point rows take slots 0 to 4 in both outcomes, which is why the row after them has
        // slot 5.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[i]->impulse, &state->GetRowImpulses()[i]);
    }
}

TEST_F(JointRowsTest, HingePointRowsHoldTheFramesAndTheAxes) {
    // Frame A one unit up on A, frame B at B's origin, B one unit off along Y.
    eHingeJoint joint(nullptr);
    mOCS frameA = mOCS::Identity();
    frameA.position = kZ;
    joint.SetFrames(frameA, mOCS::Identity());
    eJointState* state = NewState(joint);
    mOCS placeB = mOCS::Identity();
    placeB.position = kY;
    Step(joint, state, mOCS::Identity(), &placeB);
    const std::vector<const eSolverRow*> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    // The first three rows hold the joint's point along X, Y and Z. The last two hold a second
    // point, one unit out along the hinge axis, along Z and Y, which stops turns about Y and Z. No
    // row resists a turn about X, the freedom a hinge keeps.
    const mVec3 axes[5] = {kX, kY, kZ, kZ, kY};
    for (int i = 0; i < 5; ++i) ExpectVec(rows[i]->axis, axes[i]);
    // Each error row closes the gap pB - pA = (0, 1, -1) along its axis.
    const float gap[5] = {0.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    // Neither body is turned, so the points one unit out are as far apart as the joint points and
    // rows 3 and 4 repeat the Z and Y gaps. Along Z that is 0.6 x -1 / dt. Point rows have no dead
    // band, unlike limit rows.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(ErrorRow(i)->target, 0.6f * gap[i] / phystest::kDt, kTol) << i;
    // The axis rows sit one unit out along X from each frame.
    ExpectVec(rows[3]->leverA, mVec3(1.0f, 0.0f, 1.0f));
    // Levers run from each body's own origin: B stands at (0, 1, 0) and its outer point at (1, 1,
    // 0), which leaves (1, 0, 0). On A the frame's height of 1 is still part of the lever.
    ExpectVec(rows[3]->leverB, mVec3(1.0f, 0.0f, 0.0f));
}

TEST_F(JointRowsTest, HingeSoftMotorFollowsItsBand) {
    struct Case {
        const char* what;
        // The limits bound -theta. At theta -40 the bounded angle is 40, which is 10 into the
        // upper band from 30 to 45: a fraction of 2/3. At theta 40 it is -40, likewise 2/3 into
        // the lower band from -30 to -45. The fraction scales both the target speed and the
        // strength.
        float hardLower, hardUpper, softLower, softUpper, theta;
        bool row;
        float target;  // speeds toward lower 4, toward upper 2
        float limit;   // strengths toward lower 6, toward upper 3
        int clamp;
    } cases[] = {
        {"two thirds into the upper band", -45, 45, -45, 30, -40, true, -2.0f * 2 / 3, 3.0f * 2 / 3 * phystest::kDt,
         eSolverRow::kClampNegativeLimit},
        {"two thirds into the lower band", -45, 45, -30, 45, 40, true, 4.0f * 2 / 3, 6.0f * 2 / 3 * phystest::kDt,
         eSolverRow::kClampPositiveLimit},
        {"past the hard limit: the fraction stops at -1", -45, 45, -45, 30, -60, true, -2.0f, 3.0f * phystest::kDt,
         eSolverRow::kClampNegativeLimit},
        {"inside the soft range", -45, 45, -30, 30, 10, false, 0, 0, 0},
        // 0.5 - 2^-17 and 0.5 - 2^-16 are exact: bands of 7.6e-6 and 1.5e-5.
        {"a band of 7.6e-6 is none", -45, 0.5f, -45, 0.5f - 1.0f / 131072, -10, false, 0, 0, 0},
        {"a band of 1.5e-5 is one", -45, 0.5f, -45, 0.5f - 1.0f / 65536, -10, true, -2.0f, 3.0f * phystest::kDt,
         eSolverRow::kClampNegativeLimit},
        {"no band on the upper side, none read from the lower", -45, 45, -45, 45, -50, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eHingeJoint joint(nullptr);
        // Only the soft flag is set, so at theta -60 no hard limit row appears beside the motor.
        // The hard limits still matter, as the far ends of the bands.
        joint.SetFlags(eJoint::kSoftLimit);
        eJointLimits<float> l;
        l.hardLower = c.hardLower;
        l.hardUpper = c.hardUpper;
        l.softLower = c.softLower;
        l.softUpper = c.softUpper;
        // The four speeds and strengths all differ, so a motor that took a value from the wrong
        // side or the wrong field would miss its expected number.
        l.speedLower = 4.0f;
        l.speedUpper = 2.0f;
        l.strengthLower = 6.0f;
        l.strengthUpper = 3.0f;
        joint.SetLimits(l);
        eJointState* state = NewState(joint);
        FillImpulses(state, 3.0f);
        const mOCS turned = Turned(kX, c.theta);
        Step(joint, state, mOCS::Identity(), &turned);
        const std::vector<const eSolverRow*> rows = Rows();
        // Five point rows are there in each case; the motor, when it is wanted, is the sixth.
        ASSERT_EQ(rows.size(), c.row ? 6u : 5u);
        if (!c.row) {
            EXPECT_EQ(state->GetRowImpulses()[5], 0.0f);
            continue;
        }
        EXPECT_EQ(rows[5]->type, eSolverRow::kAngularVelocity);
        EXPECT_NEAR(rows[5]->target, c.target, 1e-3f);
        // Strength times dt makes the limit an impulse for one step. Two thirds into the upper
        // band it is 3 x 2/3 x dt = 2 dt, and past the hard limit it stays at 3 dt.
        EXPECT_NEAR(rows[5]->limit, c.limit, 1e-5f);
        // The clamp agrees with the target's sign: a motor driving negatively is bounded on the
        // negative side, so it can push toward the soft range but not away from it.
        EXPECT_EQ(rows[5]->clamp, c.clamp);
        EXPECT_EQ(rows[5]->impulse, &state->GetRowImpulses()[5]) << "the first row after the points is number 5";
    }
}

TEST_F(JointRowsTest, HingeFrictionRowBrakesTheTurnUnlessLocked) {
    eHingeJoint joint(nullptr);
    joint.SetFriction(2.0f);
    // Five point rows and one for friction; no limit flag is set.
    EXPECT_EQ(joint.GetConstraintRows(), 6);
    eJointState* state = NewState(joint);
    // Set before the first Step and kept through both, since Step changes only poses. A is still,
    // so the relative speed is 0 - (-1) = 1.
    b.state.SetAngularVelocity(mVec3(-1.0f, 0.0f, 0.0f));
    const mOCS still = mOCS::Identity();
    Step(joint, state, mOCS::Identity(), &still);
    EXPECT_NEAR(state->GetValues()[eHingeJoint::kSpeed], 1.0f, kTol) << "A's turn less B's about the hinge";
    std::vector<const eSolverRow*> rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    // Friction aims at no relative turn and never at a turn the other way; its limit caps how much
    // of the speed one step can take away.
    EXPECT_EQ(rows[5]->target, 0.0f);
    EXPECT_NEAR(rows[5]->limit, 2.0f * phystest::kDt, 1e-6f);
    EXPECT_EQ(rows[5]->clamp, eSolverRow::kClampNegativeLimit) << "against the positive relative turn";
    // With no turn since, the step that follows locks the hinge at angle 0 and finds it there, so
    // no limit row takes the place of the dropped friction row.
    state->Lock(true, false);
    Step(joint, state, mOCS::Identity(), &still);
    EXPECT_EQ(Rows().size(), 5u) << "locked: no friction, and the lock's error is 0 this step";
}

TEST_F(JointRowsTest, LockingAHingeSamplesTheAngleWithinTheHardRange) {
    struct Case {
        // With the hard flag the locked angle is clamped to 45 either way: -60 becomes -45 and 70
        // becomes 45, while 20 is kept. Without the flag -60 is kept as it is, though the limit
        // values are the same.
        bool hard;
        float theta, locked;
    } cases[] = {{true, -60.0f, -45.0f}, {true, 70.0f, 45.0f}, {true, 20.0f, 20.0f}, {false, -60.0f, -60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theta);
        eHingeJoint joint(nullptr);
        joint.SetFlags(c.hard ? eJoint::kHardLimit : 0u);
        eJointState* state = NewState(joint);
        // Lock is called before the hinge has been measured at all: the angle to hold is the one
        // found in the step that follows, not one known at the time of the call.
        state->Lock(true, false);
        const mOCS turned = Turned(kX, c.theta);
        Step(joint, state, mOCS::Identity(), &turned);
        EXPECT_NEAR(state->GetValues()[eHingeJoint::kLockedAngle], c.locked, kAngleTol);
        // Five degrees further on, the limit row pulls back to the locked angle.
        const mOCS further = Turned(kX, c.theta + 5.0f);
        Step(joint, state, mOCS::Identity(), &further);
        const std::vector<const eSolverRow*> rows = Rows();
        ASSERT_EQ(rows.size(), 6u);
        // The second step must keep the angle from the first. For 20 the error is 25 - 20 = 5;
        // were the angle sampled again it would be 0 and there would be no sixth row. For -60 with
        // the flag it is -55 + 45 = -10, for 70 it is 75 - 45 = 30.
        EXPECT_NEAR(ErrorRow(5)->target, LimitTarget(c.theta + 5.0f - c.locked), 1e-2f);
        // The slots number kMaxRows from the start, so the row that locking adds has a place
        // although this joint's flags do not count it.
        EXPECT_EQ(state->GetRowImpulses().GetSize(), eHingeJoint::kMaxRows);
    }
}

TEST_F(JointRowsTest, AHingeToTheWorldSwapsItsFramesAndNegatesItsErrors) {
    eHingeJoint joint(nullptr);
    joint.SetFlags(eJoint::kHardLimit);
    // A turned -60 about X against the world: the angle of A in the world frame.
    eJointState* state = NewState(joint);
    Step(joint, state, Turned(kX, -60.0f), nullptr);
    EXPECT_NEAR(state->GetValues()[eHingeJoint::kAngle], -60.0f, kAngleTol);
    std::vector<const eSolverRow*> rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    ExpectVec(rows[1]->axis, kY);  // the world's frame is the reference
    // A row against the world has no second body, so whoever walks the rows must expect a null
    // dataB.
    EXPECT_EQ(rows[1]->dataB, nullptr);
    EXPECT_EQ(rows[5]->clamp, eSolverRow::kClampNonNegative) << "-15 negated: A is turned back positively";
    EXPECT_NEAR(ErrorRow(5)->target, LimitTarget(15.0f), 1e-2f);

    // The same turn between two bodies: the reference is frame A, and B stands at
    // +60 in it, 15 past the lower limit: the same push on A.
    eJointState* pair = NewState(joint);
    const mOCS still = mOCS::Identity();
    Step(joint, pair, Turned(kX, -60.0f), &still);
    EXPECT_NEAR(pair->GetValues()[eHingeJoint::kAngle], 60.0f, kAngleTol);
    rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    // Between two bodies the rows' axes turn with frame A, here by -60 degrees. Against the world
    // the same row kept the plain Y axis, since the world's frame was the reference.
    ExpectVec(rows[1]->axis, Turned(kX, -60.0f).basis.Y);
    EXPECT_EQ(rows[5]->clamp, eSolverRow::kClampNonNegative);
    // Here 60 - 45 = 15 is used as it stands, while against the world -60 + 45 = -15 had its sign
    // changed. Both end in one target, so anchoring to a still body or to the world corrects A
    // alike.
    EXPECT_NEAR(ErrorRow(5)->target, LimitTarget(15.0f), 1e-2f);
}

// --- Ball and socket -------------------------------------------------------------------------------

TEST(eBallSocketJoint, ConeValueTakesEachSidesLimit) {
    // Each component of the direction is weighted by the limit on its own side, and the cone is
    // the length of the result. For (0.6, 0.8) that is 0.6 x 40 = 24 and 0.8 x 20 = 16, giving
    // about 28.8; for (-0.6, -0.8) it is 18 and 8, giving about 19.7. Tipping toward X is a turn
    // about Y, hence the crossed limits.
    struct Case {
        mVec3 d;
        float cone;
    } cases[] = {
        {mVec3(1, 0, 0), 40.0f},       // toward +X: the upper Y limit
        {mVec3(-1, 0, 0), 30.0f},      // toward -X: the lower Y limit
        {mVec3(0, 1, 0), 20.0f},       // toward +Y: the upper X limit
        {mVec3(0, -1, 0), 10.0f},      // toward -Y: the lower X limit
        {mVec3(0.6f, 0.8f, 0), std::sqrt(24.0f * 24.0f + 16.0f * 16.0f)},
        {mVec3(-0.6f, -0.8f, 0), std::sqrt(18.0f * 18.0f + 8.0f * 8.0f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(eBallSocketJoint::ComputeBallSocketROMParam(c.d, -10.0f, 20.0f, -30.0f, 40.0f), c.cone, 1e-4f)
            << c.d.x << ", " << c.d.y;
}

TEST_F(JointRowsTest, BallSocketSwingLimitIsACircularCone) {
    eBallSocketJoint joint(nullptr);
    joint.SetFlags(eJoint::kHardLimit);
    eJointLimits<mVec3> l;
    // With 30 on each side of X and Y the weighted length is 30 for any unit direction, so a swing
    // of 40 is 10 past it on the diagonal too. The twist range of 45 stays out of the way.
    l.hardLower = mVec3(-30.0f, -30.0f, -45.0f);
    l.hardUpper = mVec3(30.0f, 30.0f, 45.0f);
    joint.SetLimits(l);
    const mVec3 directions[] = {mVec3(1, 0, 0), mVec3(0, 1, 0), mVec3(0.70710678f, 0.70710678f, 0),
                                mVec3(-0.6f, 0.8f, 0)};
    for (const mVec3& d : directions) {
        SCOPED_TRACE(testing::Message() << d.x << ", " << d.y);
        // The turn that tips Z toward d by 40 degrees is about Z x d.
        mVec3 axis;
        // Z x d is square to both and of length 1, as SetAxisAngle needs. For d = X it is Y, and a
        // positive turn about Y does tip Z toward X.
        axis.Cross(kZ, d);
        const mOCS tipped = Turned(axis, 40.0f);
        eJointState* state = NewState(joint);
        Step(joint, state, mOCS::Identity(), &tipped);
        EXPECT_NEAR(state->GetValues()[eBallSocketJoint::kSwing], 40.0f, kAngleTol);
        // A pure swing must not show up as twist, in the slanted directions either.
        EXPECT_NEAR(state->GetValues()[eBallSocketJoint::kTwist], 0.0f, kAngleTol);
        const std::vector<const eSolverRow*> rows = Rows();
        ASSERT_EQ(rows.size(), 4u) << "three points and the swing row; the twist is inside";
        // The row turns about the same axis that made the swing, so its correction takes the
        // shortest way back to the cone.
        ExpectVec(rows[3]->axis, axis);
        EXPECT_EQ(rows[3]->clamp, eSolverRow::kClampNonNegative);
        EXPECT_NEAR(ErrorRow(3)->target, LimitTarget(10.0f), 1e-2f) << "swing error 10";
    }
}

TEST_F(JointRowsTest, BallSocketSeparatesTwistFromSwing) {
    // B twisted 20 about its Z, then swung 30 toward +X.
    eBallSocketJoint joint(nullptr);
    // Swing and twist have separate limits, 45 and 10, chosen so that just one is exceeded: a
    // mix-up of the two angles would change which row appears.
    joint.SetFlags(eJoint::kHardLimit);
    eJointLimits<mVec3> l;
    l.hardLower = mVec3(-45.0f, -45.0f, -10.0f);
    l.hardUpper = mVec3(45.0f, 45.0f, 10.0f);
    joint.SetLimits(l);
    mOCS frameB = mOCS::Identity();
    // The twist comes first and the swing second. The other way round the twist would carry the
    // tipped Z 20 degrees away from X, and neither the swing axis Y nor the twist axis t expected
    // below would hold.
    frameB.basis.Xform(Turned(kZ, 20.0f).basis, Turned(kY, 30.0f).basis);
    eJointState* state = NewState(joint);
    // B is still, so this is the relative turn. Only its part along a joint axis counts as speed:
    // 2 x 0.866 = 1.732 along the twist axis, and nothing along the swing axis Y, which is square
    // to Z.
    a.state.SetAngularVelocity(mVec3(0.0f, 0.0f, 2.0f));
    Step(joint, state, mOCS::Identity(), &frameB);
    const cArray<float>& v = state->GetValues();
    EXPECT_NEAR(v[eBallSocketJoint::kSwing], 30.0f, kAngleTol);
    EXPECT_NEAR(v[eBallSocketJoint::kTwist], 20.0f, kAngleTol);
    // The twist axis is B's Z, tipped 30 toward X; A's turn about world Z shows on it.
    const mVec3 t(0.5f, 0.0f, 0.8660254f);
    EXPECT_NEAR(v[eBallSocketJoint::kTwistSpeed], 2.0f * t.z, kTol);
    EXPECT_NEAR(v[eBallSocketJoint::kSwingSpeed], 0.0f, kTol) << "the swing axis is Y";
    EXPECT_EQ(v[eBallSocketJoint::kPoseX], 0.0f) << "no pose while unlocked";
    const std::vector<const eSolverRow*> rows = Rows();
    ASSERT_EQ(rows.size(), 4u) << "the swing is inside its cone, the twist 10 past";
    // Row 3 is the twist's because the swing, at 30 of 45, added none: rows close up, so an index
    // past the points does not tell by itself which limit it belongs to.
    ExpectVec(rows[3]->axis, t);
    EXPECT_NEAR(ErrorRow(3)->target, LimitTarget(10.0f), 1e-2f);
}

TEST_F(JointRowsTest, BallSocketSoftRowsAreUnclampedMotors) {
    eBallSocketJoint joint(nullptr);
    joint.SetFlags(eJoint::kSoftLimit);
    eJointLimits<mVec3> l;
    l.softLower = mVec3(-15.0f, -15.0f, -15.0f);
    l.softUpper = mVec3(15.0f, 15.0f, 15.0f);
    l.speedUpper = mVec3(1.0f, 1.0f, 5.0f);
    // On Z the two sides have different speeds and strengths, so the twist motor shows which side
    // it read; X and Y are alike because the swing blends them.
    l.speedLower = mVec3(1.0f, 1.0f, 7.0f);
    l.strengthUpper = mVec3(2.0f, 2.0f, 3.0f);
    l.strengthLower = mVec3(2.0f, 2.0f, 4.0f);
    joint.SetLimits(l);
    // Swung 75 toward +X: 2 bands of 30 past the soft cone of 15; twisted -45: 1
    // band of 30 past the soft lower -15.
    mOCS frameB = mOCS::Identity();
    frameB.basis.Xform(Turned(kZ, -45.0f).basis, Turned(kY, 75.0f).basis);
    eJointState* state = NewState(joint);
    Step(joint, state, mOCS::Identity(), &frameB);
    const std::vector<const eSolverRow*> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    // The swing is (75 - 15) / (45 - 15) = 2 bands past the soft cone. A hinge's motor would stop
    // at 1; this one keeps growing, so the target is 2 x 1 and the limit 2 x 2 x dt.
    EXPECT_NEAR(rows[3]->target, 2.0f * 1.0f, 1e-3f) << "fraction 2, not clamped to 1";
    EXPECT_NEAR(rows[3]->limit, 2.0f * 2.0f * phystest::kDt, 1e-4f);
    EXPECT_EQ(rows[3]->clamp, eSolverRow::kClampPositiveLimit);
    // The twist is (-45 + 15) / 30 = -1 band out, so the motor takes the lower side's speed of 7
    // and strength of 4, with the sign of the fraction.
    EXPECT_NEAR(rows[4]->target, -1.0f * 7.0f, 1e-3f) << "toward the lower twist limit";
    EXPECT_NEAR(rows[4]->limit, 4.0f * phystest::kDt, 1e-4f);
    EXPECT_EQ(rows[4]->clamp, eSolverRow::kClampNegativeLimit);
}

TEST_F(JointRowsTest, LockedBallSocketHoldsItsPoseWithinTheHardRange) {
    eBallSocketJoint joint(nullptr);
    joint.SetFlags(eJoint::kHardLimit);
    eJointLimits<mVec3> l;
    l.hardLower = mVec3(-10.0f, -10.0f, -10.0f);
    l.hardUpper = mVec3(20.0f, 20.0f, 20.0f);
    joint.SetLimits(l);
    // X is bounded by [-upper, -lower] = [-20, 10], Y and Z by [-10, 20].
    struct Case {
        // Clamping the pose to the bounds gives the locked value: 30 about X stops at 10, -15
        // about X is kept, 30 about Y stops at 20 and -30 about Z stops at -10. The errors are 20,
        // 0, 10 and -20.
        mVec3 axis;
        float theta;
        int value;
        float locked;
    } cases[] = {{kX, 30.0f, eBallSocketJoint::kLockedPoseX, 10.0f},
                 {kX, -15.0f, eBallSocketJoint::kLockedPoseX, -15.0f},
                 {kY, 30.0f, eBallSocketJoint::kLockedPoseY, 20.0f},
                 {kZ, -30.0f, eBallSocketJoint::kLockedPoseZ, -10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theta);
        eJointState* state = NewState(joint);
        // Locking comes before the first step, so one Step both samples the pose and already pulls
        // against the part that lay outside the range.
        state->Lock(true, false);
        const mOCS turned = Turned(c.axis, c.theta);
        Step(joint, state, mOCS::Identity(), &turned);
        EXPECT_NEAR(state->GetValues()[c.value], c.locked, kAngleTol);
        // The measured poses stand three places before their locked values, in the same X, Y, Z
        // order; reordering the value indices would break this and the axis worked out below.
        EXPECT_NEAR(state->GetValues()[c.value - 3], c.theta, kAngleTol) << "the pose itself";
        const std::vector<const eSolverRow*> rows = Rows();
        const int axis = c.value - eBallSocketJoint::kLockedPoseX;
        const float error = c.theta - c.locked;
        // Three point rows and the one limit row whose pose is off.
        ASSERT_EQ(rows.size(), error != 0.0f ? 4u : 3u);
        // Inside the range the locked pose equals the measured one, so there is no fourth row to
        // look at.
        if (error == 0.0f) continue;
        // The axis is the positive one whichever way the joint is off; the direction is carried by
        // the target's sign, as for Z, where the error of -20 gives a negative target.
        ExpectVec(rows[3]->axis, axis == 0 ? kX : axis == 1 ? kY : kZ);
        EXPECT_NEAR(ErrorRow(3)->target, LimitTarget(error), 1e-2f);
    }
}

// --- Fixed ------------------------------------------------------------------------------------------

TEST_F(JointRowsTest, FixedJointAddsSevenPointRowsOnFrameAsAxes) {
    eFixedJoint joint(nullptr);
    const mOCS frameA = Turned(kZ, 90.0f);  // X along world Y, Y along world -X
    joint.SetFrames(frameA, mOCS::Identity());
    // Against the world the default world frame is identity, the same place B has in the other
    // pass, so both passes share one set of expected rows. Unlike the hinge, this joint takes
    // frame A's axes in both.
    for (bool world : {false, true}) {
        SCOPED_TRACE(world);
        eJointState* state = NewState(joint);
        const mOCS still = mOCS::Identity();
        Step(joint, state, mOCS::Identity(), world ? nullptr : &still);
        const std::vector<const eSolverRow*> rows = Rows();
        ASSERT_EQ(rows.size(), 7u);
        const mVec3 x = kY, y = -kX, z = kZ;
        // Rows 0 to 2 hold the joint's point, rows 3 and 4 a point out along X, rows 5 and 6 a
        // point out along Y. Together they stop all three turns: Z on the X point stops turns
        // about Y, Z on the Y point turns about X, and rows 4 and 6 both resist turns about Z.
        const mVec3 axes[7] = {x, y, z, z, y, z, x};
        for (int i = 0; i < 7; ++i) {
            ExpectVec(rows[i]->axis, axes[i]);
            // The joint has no optional rows, so row i uses slot i in each step.
            EXPECT_EQ(rows[i]->impulse, &state->GetRowImpulses()[i]);
        }
        // Rows 3-4 are one unit out along frame A's X, rows 5-6 along its Y.
        ExpectVec(rows[3]->leverA, x);
        ExpectVec(rows[5]->leverA, y);
        // Frame B's X is world X: the X tips stand (1, -1, 0) apart, -1 along frame A's Y.
        EXPECT_NEAR(ErrorRow(4)->target, 0.6f * (kX - x).Dot(y) / phystest::kDt, kTol);
    }
}

// Point rows made together are the rows made one by one: the same rows in the same
// order, bit for bit, for two and three axes, between two bodies and against the world,
// and refused at the same place when the solver runs out of rows.
TEST_F(JointRowsTest, PointRowsMadeTogetherAreThoseMadeOneByOne) {
    // The joint serves here just to make a state with impulse slots; the rows come straight from
    // the row builders below.
    eFixedJoint joint(nullptr);
    eJointState* state = NewState(joint);
    mOCS placeA = Turned(kY, 20.0f), placeB = Turned(kX, -35.0f);
    placeA.position.Set(0.1f, -0.2f, 0.3f);
    placeB.position.Set(0.3f, 1.1f, -0.4f);
    a.state.SetLocalToWorld(placeA);
    b.state.SetLocalToWorld(placeB);
    // The two points differ by 0.05 on each axis, so the error rows get non-zero targets and a
    // slip in them would show.
    const mVec3 pA(0.2f, 0.9f, -0.1f), pB(0.25f, 0.95f, -0.05f);
    const mVec3 axes[3] = {mVec3(0.6f, 0.8f, 0.0f), mVec3(0.0f, 0.0f, 1.0f), mVec3(0.8f, -0.6f, 0.0f)};

    // Each row's values as the solver keeps them.
    struct Made {
        // Each row gives 11 vectors of 4 floats and 7 single values, 51 in all, the factor used in
        // the size check below. Adding a field to the copy means changing that number too.
        std::vector<float> values;
        std::vector<const void*> links;
    };
    // Copies the values out because the solver is cleared between the two builds and the row
    // pointers do not outlast that. Velocity rows come first and error rows after them, island by
    // island.
    auto made = [](eConstraintSolver& s) {
        Made m;
        std::vector<const eSolverRow*> rows;
        for (int i = 0; i < s.GetNumIslands(); ++i)
            for (const eSolverRow* ring : {s.GetIsland(i).normalRows, s.GetIsland(i).positionRows})
                for (const eSolverRow* r : Ring(ring)) rows.push_back(r);
        for (const eSolverRow* r : rows) {
            for (const mVec3* v : {&r->linearA, &r->linearB, &r->angularA, &r->angularB, &r->leverA, &r->leverB,
                                   &r->leverAYzx, &r->leverAZxy, &r->leverBYzx, &r->leverBZxy, &r->axis})
                m.values.insert(m.values.end(), {v->x, v->y, v->z, v->w});
            m.values.insert(m.values.end(), {r->target, r->mass, r->coefficient, r->limit, r->currentVelocity,
                                             static_cast<float>(r->type), static_cast<float>(r->clamp)});
            // A row without a shared slot points at its own impulse, an address that depends on
            // where the row is stored. It is noted as null so that only links to the joint's slots
            // and the bodies are compared.
            m.links.insert(m.links.end(), {r->impulse == &r->ownImpulse ? nullptr : r->impulse, r->dataA, r->dataB});
        }
        return m;
    };
    // Three axes need six rows, so a limit of 3 stops the building partway; with a limit of 1 even
    // the first axis gets only one of its two rows. Both ways of building must stop at the same
    // point.
    struct Case {
        int axes;
        bool world;
        int maxRows;
    } cases[] = {{2, false, 100}, {3, false, 100}, {3, true, 100}, {3, false, 3}, {2, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axes << " axes, world " << c.world << ", rows " << c.maxRows);
        eConstraintSolver small(c.maxRows, 10, 10);
        eRigidBodyState* other = c.world ? nullptr : &b.state;
        eJointRowBuilder together(&small, &a.state, other, state, phystest::kDt);
        if (c.axes == 2) together.Points(pA, pB, axes[0], axes[1]);
        else together.Points(pA, pB, axes[0], axes[1], axes[2]);
        // Taken before ClearSolver, and as a copy, so the second build can use the same solver.
        const Made first = made(small);
        small.ClearSolver();
        // A new builder starts its row count afresh, so the second build uses the same impulse
        // slots as the first and the links can be compared directly.
        eJointRowBuilder single(&small, &a.state, other, state, phystest::kDt);
        for (int k = 0; k < c.axes; ++k) single.Point(pA, pB, axes[k]);
        const Made second = made(small);
        small.ClearSolver();
        EXPECT_EQ(together.GetCount(), single.GetCount());
        // Two axes with room give 4 rows and 204 values; three axes cut off at 3 rows give 153.
        // This also catches both builds being empty, which the comparison alone would pass.
        EXPECT_EQ(first.values.size(), static_cast<size_t>(std::min(2 * c.axes, c.maxRows)) * 51u);
        // Sizes must match before memcmp, which reads as many bytes from the second vector as the
        // first one has.
        ASSERT_EQ(first.values.size(), second.values.size());
        EXPECT_EQ(std::memcmp(first.values.data(), second.values.data(), first.values.size() * sizeof(float)), 0);
        EXPECT_EQ(first.links, second.links);
    }
}

TEST_F(JointRowsTest, FixedJointStopsTheRelativeMotion) {
    eFixedJoint joint(nullptr);
    eJointState* state = NewState(joint);
    a.state.SetLinearVelocity(mVec3(1.0f, 0.0f, 0.0f));
    a.state.SetAngularVelocity(mVec3(0.0f, 2.0f, 0.0f));
    b.state.SetAngularVelocity(mVec3(0.0f, 0.0f, -1.0f));
    // Both bodies stand in the same pose, so the joint's points coincide and there is no position
    // error: what the solver changes comes from the velocities alone.
    const mOCS still = mOCS::Identity();
    Step(joint, state, mOCS::Identity(), &still);
    solver->Solve(50, 0);
    const mVec3 dv = a.state.GetLinearVelocity() - b.state.GetLinearVelocity();
    const mVec3 dw = a.state.GetAngularVelocity() - b.state.GetAngularVelocity();
    // Both the linear and the angular difference have to vanish: only then do the bodies move as
    // one piece, since the joint's point is at both origins and the turns do not move it.
    ExpectVec(dv, kZero, 1e-3f);
    ExpectVec(dw, kZero, 1e-3f);
    // Momentum is shared: equal masses end at the mean.
    ExpectVec(a.state.GetLinearVelocity(), mVec3(0.5f, 0.0f, 0.0f), 1e-3f);
}

// --- Row counts and the state's arrays -------------------------------------------------------------

TEST(eJointRows, CountsFollowTheFlagsButImpulsesFitEveryRow) {
    // This test stands outside the fixture and brings its own pool; being declared first, it
    // outlives the states made from it.
    cDynamicMemPool pool{"JointTest", 1u << 16, cMemAllocator::kTolerateFailure, 1.0f};
    // A hinge has 5 rows plus 1 each for hard limit, soft limit and friction; a ball joint has 3
    // plus 3 for each. A friction of -0.5 adds nothing to the hinge (5 + 1 = 6) but counts for the
    // ball joint (3 + 3 + 3 = 9). A fixed joint stays at 7 whatever its flags.
    struct Case {
        int kind;
        unsigned int flags;
        float friction;
        int rows, values, impulses;
    } cases[] = {
        {eJoint::kHinge, 0, 0.0f, 5, 3, 8},
        {eJoint::kHinge, eJoint::kHardLimit, 0.0f, 6, 3, 8},
        {eJoint::kHinge, eJoint::kHardLimit | eJoint::kSoftLimit, 0.5f, 8, 3, 8},
        {eJoint::kHinge, eJoint::kSoftLimit, -0.5f, 6, 3, 8},
        {eJoint::kBallSocket, 0, 0.0f, 3, 12, 12},
        {eJoint::kBallSocket, eJoint::kHardLimit, 0.0f, 6, 12, 12},
        {eJoint::kBallSocket, eJoint::kSoftLimit, -0.5f, 9, 12, 12},
        {eJoint::kBallSocket, eJoint::kHardLimit | eJoint::kSoftLimit | eJoint::kBodiesCollide, 1.0f, 12, 12, 12},
        {eJoint::kFixed, 0, 0.0f, 7, 1, 7},
        {eJoint::kFixed, eJoint::kHardLimit, 0.0f, 7, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " flags " << c.flags);
        eHingeJoint hinge(nullptr);
        eBallSocketJoint ball(nullptr);
        eFixedJoint fixed(nullptr);
        hinge.SetFriction(c.friction);
        ball.SetFriction(c.friction);
        eJoint* joint = c.kind == eJoint::kHinge ? static_cast<eJoint*>(&hinge)
                        : c.kind == eJoint::kBallSocket ? static_cast<eJoint*>(&ball)
                                                        : &fixed;
        joint->SetFlags(c.flags);
        EXPECT_EQ(joint->GetKind(), c.kind);
        EXPECT_EQ(joint->GetConstraintRows(), c.rows);
        EXPECT_EQ(joint->GetStateSize(), c.values);
        eJointState* state = nullptr;
        eJoint::CreateJointStateInstance(&pool, nullptr, joint, &state);
        ASSERT_NE(state, nullptr);
        // The slots are sized for the kind's largest row count and not for today's flags: a plain
        // hinge counts 5 rows but gets 8 slots, which leaves room for rows that locking adds.
        EXPECT_EQ(state->GetRowImpulses().GetSize(), c.impulses);
        EXPECT_EQ(state->GetValues().GetSize(), c.values);
        delete state;
    }
}

TEST_F(JointRowsTest, LockedJointsWithoutLimitsStayInsideTheirArrays) {
    // Locked, both kinds add limit rows that their flags do not count.
    eHingeJoint hinge(nullptr);
    // No flags and no friction, so this hinge counts only its 5 point rows. Locked at 10 and then
    // turned to 25, it adds a sixth, whose slot would lie past the end of an array sized by that
    // count.
    eJointState* h = NewState(hinge);
    h->Lock(true, false);
    const mOCS first = Turned(kX, 10.0f), then = Turned(kX, 25.0f);
    Step(hinge, h, mOCS::Identity(), &first);
    EXPECT_EQ(Rows().size(), 5u);
    Step(hinge, h, mOCS::Identity(), &then);
    std::vector<const eSolverRow*> rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[5]->impulse, &h->GetRowImpulses()[5]);

    eBallSocketJoint ball(nullptr);
    eJointState* s = NewState(ball);
    s->Lock(true, false);
    Step(ball, s, mOCS::Identity(), &first);
    EXPECT_EQ(Rows().size(), 3u);
    mOCS turned = mOCS::Identity();
    // This pose differs from the locked one, 10 about X, on all three axes, so three limit rows
    // join the three point rows.
    turned.basis.Xform(Turned(kZ, 30.0f).basis, Turned(kY, 20.0f).basis);
    Step(ball, s, mOCS::Identity(), &turned);
    rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(rows[i]->impulse, &s->GetRowImpulses()[i]);
}

// --- Blocks -----------------------------------------------------------------------------------------

class JointBlockTest : public meshtest::MeshTest {
protected:
    // Name, nodes, frame and flags are all unlike what a new joint holds, so a field that was not
    // read would show; a new joint's node, for one, is -1.
    static fixture::JointData Base() {
        fixture::JointData j;
        j.name = "Elbow";
        j.nodeA = 1;
        j.nodeB = 2;
        j.frameA = fixture::IdentityFrame(0.0f, 0.0f, 1.0f);
        j.flags = 0x7;
        return j;
    }
    static fixture::JointLimitsData Limits() {
        fixture::JointLimitsData l;
        // On any one axis no two of these fields share a value, and neighbouring axes differ by 1,
        // so a reader that swaps fields or axes misses the expected numbers.
        for (int i = 0; i < 3; ++i) {
            l.hardLower[i] = -10.0f - i;
            l.hardUpper[i] = 20.0f + i;
            l.softLower[i] = -5.0f - i;
            l.softUpper[i] = 15.0f + i;
            l.speedLower[i] = 1.0f + i;
            l.speedUpper[i] = 2.0f + i;
            l.strengthLower[i] = 3.0f + i;
            l.strengthUpper[i] = 4.0f + i;
            l.spare1[i] = 5.0f + i;
            l.spare2[i] = 6.0f + i;
        }
        // The single speed and strength are what version 3 applies to both sides; version 4 uses
        // the per-side values above instead. The two sets differ on the first axis, so the tests
        // can tell which was read.
        l.speed = 7.0f;
        l.strength = 8.0f;
        l.friction = 0.25f;
        l.limitResponse = 0.5f;
        return l;
    }
};

TEST_F(JointBlockTest, HingeVersionsReadTheirFields) {
    // Version 1 reads the hard limits and the friction, version 2 adds the limit response, version
    // 3 the soft limits with one speed and strength for both sides, version 4 separate ones and
    // the spare values. What a version lacks keeps its default. Up to version 3 friction is scaled
    // by 60, so 0.25 becomes 15.
    struct Case {
        uint32_t version;
        float softLower, softUpper, speedLower, speedUpper, strengthLower, strengthUpper, spare1;
        float friction, response;
    } cases[] = {
        {1, -45, 45, 0, 0, 0, 0, 0, 0.25f * 60, 1.0f},
        {2, -45, 45, 0, 0, 0, 0, 0, 0.25f * 60, 0.5f},
        {3, -5, 15, 7, 7, 8, 8, 0, 0.25f * 60, 0.5f},
        {4, -5, 15, 1, 2, 3, 4, 5, 0.25f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        bool ok = false;
        eHingeJoint* h = ReadBlock<eHingeJoint>(
            [&](DataFileWriter& w) { fixture::WriteHingeJointBlock(w, Base(), Limits(), c.version); }, &ok);
        ASSERT_TRUE(ok);
        // The reader must end exactly at the block's end, whichever fields the version has, or
        // whatever follows in the stream would be misread.
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(h->GetNameRef(), cName("Elbow"));
        EXPECT_EQ(h->GetNodeB(), 2);
        EXPECT_EQ(h->GetFrameA().position, kZ);
        EXPECT_EQ(h->GetKind(), eJoint::kHinge);
        const eJointLimits<float>& l = h->GetLimits();
        EXPECT_EQ(l.hardLower, -10.0f);
        EXPECT_EQ(l.hardUpper, 20.0f);
        EXPECT_EQ(l.softLower, c.softLower);
        EXPECT_EQ(l.softUpper, c.softUpper);
        EXPECT_EQ(l.speedLower, c.speedLower);
        EXPECT_EQ(l.speedUpper, c.speedUpper);
        EXPECT_EQ(l.strengthLower, c.strengthLower);
        EXPECT_EQ(l.strengthUpper, c.strengthUpper);
        EXPECT_EQ(l.spare1, c.spare1);
        EXPECT_EQ(h->GetFriction(), c.friction);
        EXPECT_EQ(h->GetLimitResponse(), c.response);
    }
}

TEST_F(JointBlockTest, BallSocketVersionsReadTheirFields) {
    // Version 1 has no hard limits for Z, which stay at 45 either way; from version 2 they are
    // read as -12 and 22. Version 3 spreads its one speed, 7, and strength, 8, over the three
    // axes, and version 4 gives each axis its own.
    struct Case {
        uint32_t version;
        mVec3 hardLower, hardUpper, softLower, speedUpper, strengthLower, spare2;
        float friction, response;
    } cases[] = {
        {1, mVec3(-10, -11, -45), mVec3(20, 21, 45), mVec3(-45.0f), mVec3(0.0f), mVec3(0.0f), mVec3(0.0f), 15.0f, 1.0f},
        {2, mVec3(-10, -11, -12), mVec3(20, 21, 22), mVec3(-45.0f), mVec3(0.0f), mVec3(0.0f), mVec3(0.0f), 15.0f, 0.5f},
        {3, mVec3(-10, -11, -12), mVec3(20, 21, 22), mVec3(-5, -6, -7), mVec3(7.0f), mVec3(8.0f), mVec3(0.0f), 15.0f, 0.5f},
        {4, mVec3(-10, -11, -12), mVec3(20, 21, 22), mVec3(-5, -6, -7), mVec3(2, 3, 4), mVec3(3, 4, 5),
         mVec3(6, 7, 8), 0.25f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        bool ok = false;
        eBallSocketJoint* s = ReadBlock<eBallSocketJoint>(
            [&](DataFileWriter& w) { fixture::WriteBallSocketJointBlock(w, Base(), Limits(), c.version); }, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(s->GetFlags(), 0x7u);
        EXPECT_EQ(s->GetKind(), eJoint::kBallSocket);
        const eJointLimits<mVec3>& l = s->GetLimits();
        EXPECT_EQ(l.hardLower, c.hardLower);
        EXPECT_EQ(l.hardUpper, c.hardUpper);
        EXPECT_EQ(l.softLower, c.softLower);
        EXPECT_EQ(l.speedUpper, c.speedUpper);
        EXPECT_EQ(l.strengthLower, c.strengthLower);
        EXPECT_EQ(l.spare2, c.spare2);
        EXPECT_EQ(s->GetFriction(), c.friction);
        EXPECT_EQ(s->GetLimitResponse(), c.response);
    }
}

TEST_F(JointBlockTest, OtherVersionsAndDamagedJointBlocksAreSteppedOver) {
    struct Case {
        const char* what;
        std::function<void(DataFileWriter&)> write;
        std::function<cBase*(bool*)> read;
    };
    auto hinge = [this](bool* ok) { return static_cast<cBase*>(ReadNew<eHingeJoint>(ok)); };
    auto ball = [this](bool* ok) { return static_cast<cBase*>(ReadNew<eBallSocketJoint>(ok)); };
    auto fixed = [this](bool* ok) { return static_cast<cBase*>(ReadNew<eFixedJoint>(ok)); };
    auto state = [this](bool* ok) { return static_cast<cBase*>(ReadNew<eJointState>(ok)); };
    // The outer block has a version its reader accepts, but the joint block inside it has version
    // 2. The refusal must come from the inner block and still leave the stream after the outer
    // one.
    auto inner = [](DataFileWriter& w, uint32_t outer) {
        w.Begin(outer);
        fixture::WriteJointBlock(w, Base(), 2);
        w.F32(1).F32(2).F32(3).End();
    };
    const Case cases[] = {
        {"hinge 0", [](DataFileWriter& w) { fixture::WriteHingeJointBlock(w, Base(), Limits(), 0); }, hinge},
        {"hinge 5", [](DataFileWriter& w) { fixture::WriteHingeJointBlock(w, Base(), Limits(), 5); }, hinge},
        {"hinge, joint 2", [&](DataFileWriter& w) { inner(w, 1); }, hinge},
        {"ball 5", [](DataFileWriter& w) { fixture::WriteBallSocketJointBlock(w, Base(), Limits(), 5); }, ball},
        {"ball, joint 2", [&](DataFileWriter& w) { inner(w, 2); }, ball},
        {"fixed 2", [](DataFileWriter& w) { fixture::WriteFixedJointBlock(w, Base(), 2); }, fixed},
        {"fixed, joint 2", [&](DataFileWriter& w) { inner(w, 1); }, fixed},
        {"state 2", [](DataFileWriter& w) { w.Begin(2).End(); }, state},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileWriter w;
        c.write(w);
        WriteSentinel(w);
        Open(w.Finish());
        // Starts as true so that the check below passes only if the reader itself reports the
        // failure.
        bool ok = true;
        c.read(&ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(SentinelFollows());
    }
    // Fixed joints and states in their valid version do read, so the refusals above come from the
    // version and not from a reader that fails on anything. Here ok starts as false, for the
    // opposite reason.
    bool ok = false;
    ReadBlock<eFixedJoint>([](DataFileWriter& w) { fixture::WriteFixedJointBlock(w, Base()); }, &ok);
    EXPECT_TRUE(ok);
    ReadBlock<eJointState>([](DataFileWriter& w) { w.Begin(1).End(); }, &ok);
    EXPECT_TRUE(ok);
}

TEST_F(JointBlockTest, TruncatedAndBitFlippedBlocksReadSafely) {
    // Whatever reads must answer its row counts and copy; flipped floats may be any
    // number, so the traps are off.
    FloatTrapsOff traps;
    // Three is the fewest rows any kind has, the ball joint's points. The upper bound matters
    // because the impulse slots are sized by the maximum: damaged flags or friction must not count
    // rows beyond it. Asking for the name's length makes sure a damaged name can still be used.
    auto walk = [](const eJoint* joint) {
        EXPECT_GE(joint->GetConstraintRows(), 3);
        EXPECT_LE(joint->GetConstraintRows(), joint->GetMaxConstraintRows());
        EXPECT_GE(joint->GetNameRef().GetLength(), 0);
    };
    // Each version has its own layout, so a cut or a flipped bit lands on different fields; the
    // four are damaged separately.
    for (uint32_t version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        DataFileWriter h;
        fixture::WriteHingeJointBlock(h, Base(), Limits(), version);
        ReadDamaged<eHingeJoint>(h.Finish(), walk);
        DataFileWriter s;
        fixture::WriteBallSocketJointBlock(s, Base(), Limits(), version);
        ReadDamaged<eBallSocketJoint>(s.Finish(), walk);
    }
    DataFileWriter f;
    fixture::WriteFixedJointBlock(f, Base());
    ReadDamaged<eFixedJoint>(f.Finish(), walk);
}

TEST_F(JointBlockTest, KindsAreMadeFromTheirTypeIds) {
    struct Case {
        // The ids are written in the data files and pick the class to create, so changing one
        // would make existing files read as another kind or not at all.
        uint32_t id;
        const cType* type;
        const char* name;
        std::function<void(DataFileWriter&)> write;
    } cases[] = {
        {731, eBallSocketJoint::Type(), "BallSocketJoint",
         [](DataFileWriter& w) { fixture::WriteBallSocketJointBlock(w, Base(), Limits()); }},
        {732, eHingeJoint::Type(), "HingeJoint",
         [](DataFileWriter& w) { fixture::WriteHingeJointBlock(w, Base(), Limits()); }},
        {740, eFixedJoint::Type(), "FixedJoint", [](DataFileWriter& w) { fixture::WriteFixedJointBlock(w, Base()); }},
    };
    EXPECT_EQ(eJoint::Type()->GetTypeId(), 730u);
    EXPECT_EQ(eJointState::Type()->GetTypeId(), 738u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type->GetTypeId(), c.id);
        EXPECT_STREQ(c.type->GetFriendlyName(), c.name);
        eJoint* joint = nullptr;
        // An owned record as the mesh holds its joints: the id, then the block.
        Open([&] {
            DataFileWriter o;
            o.Begin(1);
            c.write(o.Object(c.id));
            o.End();
            WriteSentinel(o);
            return o.Finish();
        }());
        {
            // The inner scope ends the holder block before the sentinel is looked for, so the
            // stream must stand behind the outer record and not just behind the joint inside it.
            cReadBlock holder(file);
            holder.ReadBase(&pool, nullptr, joint);
        }
        ASSERT_NE(joint, nullptr);
        made.push_back(joint);
        // The pointer was only an eJoint, so the exact type shows that the id in the record chose
        // the class.
        EXPECT_EQ(joint->GetType(), c.type);
        EXPECT_EQ(joint->GetNameRef(), cName("Elbow"));
        EXPECT_EQ(joint->GetInstanceType(), eJointState::Type());
        EXPECT_TRUE(SentinelFollows());
        // A copy takes every field; a source of another kind leaves it as it was.
        cBase* copy = c.type->New(&pool, nullptr);
        made.push_back(copy);
        copy->AssignCopy(joint);
        const eJoint* j = static_cast<const eJoint*>(copy);
        // Base sets node A to 1 and a new joint has -1, so this value can only have come through
        // the copy.
        EXPECT_EQ(j->GetNodeA(), 1);
        EXPECT_EQ(j->GetConstraintRows(), joint->GetConstraintRows());
        // A fixed joint is copied into a hinge and the other two into a fixed joint, so source and
        // target always differ in kind. The target's node then stays at -1, the value of a new
        // joint.
        cBase* other = (c.id == 740 ? eHingeJoint::Type() : eFixedJoint::Type())->New(&pool, nullptr);
        made.push_back(other);
        other->AssignCopy(joint);
        EXPECT_EQ(static_cast<const eJoint*>(other)->GetNodeA(), -1);
    }
    // A joint never read has no friction.
    eHingeJoint hinge(nullptr);
    EXPECT_EQ(hinge.GetFriction(), 0.0f);
    EXPECT_EQ(hinge.GetLimitResponse(), 1.0f);
    // The row tests above that set no limits of their own depend on this default of 45 degrees.
    EXPECT_EQ(hinge.GetLimits().hardUpper, 45.0f);
    eBallSocketJoint ball(nullptr);
    EXPECT_EQ(ball.GetFriction(), 0.0f);
    EXPECT_EQ(ball.GetLimits().softLower, mVec3(-45.0f));
}

}  // namespace jointtest
