// The chain solver: joint limits held through a whole solve, convergence on
// reachable targets, orientation and aim, the step-before-test rule, the node cap and
// the blend back into the animated pose.
#include "scene/eIkSolver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/eAnimationClip.h"
#include "tests/support/Frames.h"

namespace {

constexpr float kPi = 3.14159265358979f;
float Rad(float deg) { return deg * kPi / 180.0f; }

void ExpectVec(const mVec3& v, float x, float y, float z, float tol) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

bool Finite(const mOCS& f) {
    const mVec3* v[4] = {&f.basis.X, &f.basis.Y, &f.basis.Z, &f.position};
    for (const mVec3* p : v)
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return false;
    return true;
}

// One node at the origin whose effector sits one unit along the given local axis.
void OneNode(eIkSolver& s, const mVec3& effector) {
    s.effectorFrame = mOCS(effector, mBasis::Identity());
    s.AddNode(mOCS::Identity(), 0);
}

void PositionOnly(eIkSolver& s) {
    s.positionWeight = 1.0f;
    const float ones[eIkSolver::kMaxNodes] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const float zeros[eIkSolver::kMaxNodes] = {};
    s.SetWeights(ones, zeros, s.GetNumNodes());
}

struct HingeCase {
    float low, high;  // x limits
    mVec3 target;
    float expected;  // the hinge angle it stops at: turned about +X, Y toward Z
};

class eIkSolverHinge : public testing::TestWithParam<HingeCase> {};

// The hinge angle stays in [-high.x, -low.x]: each step that would carry it further
// turns only as far as the limit, and later steps of the same solve do not add to it.
TEST_P(eIkSolverHinge, StopsAtItsLimitThroughTheWholeSolve) {
    const HingeCase& c = GetParam();
    eIkSolver s;
    OneNode(s, mVec3(0, 1, 0));
    s.SetJoint(mOCS::Identity(), mOCS::Identity(), 1, mVec3(c.low, 0, 0), mVec3(c.high, 0, 0));
    s.targetData.targetFrame = mOCS(c.target, mBasis::Identity());
    PositionOnly(s);
    s.Solve();
    EXPECT_NEAR(s.GetNode(0).hingeAngle, c.expected, 1e-3f);
    mOCS out[1];
    s.ApplyFinalLocalToWorlds(nullptr, 1.0f, out);
    ExpectVec(out[0].basis.Y, 0, std::cos(Rad(c.expected)), std::sin(Rad(c.expected)), 1e-4f);
    ExpectVec(out[0].basis.X, 1, 0, 0, 1e-5f);  // a hinge turns about its axis only
}

INSTANTIATE_TEST_SUITE_P(Limits, eIkSolverHinge,
                         testing::Values(HingeCase{-30, 30, mVec3(0, 0, 1), 30},
                                         HingeCase{-30, 30, mVec3(0, 0, -1), -30},
                                         HingeCase{-10, 50, mVec3(0, 0, 1), 10},
                                         HingeCase{-10, 50, mVec3(0, 0, -1), -50},
                                         // Within the range the target is reached.
                                         HingeCase{-90, 90, mVec3(0, 0.5f, 0.8660254f), 60}));

TEST(eIkSolver, HingeAxisIsAlignedWithTheJointBeforeSolving) {
    eIkSolver s;
    OneNode(s, mVec3(0, 1, 0));
    // The node's X lies 40 degrees off the hinge axis, turned about Y.
    mOCS child = mOCS::Identity();
    child.basis.SetAxisAngle(mVec3(0, 1, 0), 40.0f);
    s.SetJoint(mOCS::Identity(), child, 1, mVec3(-90, 0, 0), mVec3(90, 0, 0));
    s.Solve();  // no rows: only the alignment
    mBasis k;
    k.Xform(child.basis, s.GetNode(0).localToParent.basis);
    EXPECT_GT(k.X.Dot(mVec3(1, 0, 0)), 0.9999f);
    EXPECT_NEAR(s.GetNode(0).hingeAngle, 0.0f, 1e-3f);
}

struct SwingCase {
    mVec3 dir;      // the joint-space direction the target leans to from Z
    float limit;    // degrees the swing may reach that way
};

class eIkSolverBallSocket : public testing::TestWithParam<SwingCase> {};

// A 60-degree swing toward each side of the cone ends at that side's limit: high.y
// toward +X, low.y toward -X, high.x toward +Y, low.x toward -Y.
TEST_P(eIkSolverBallSocket, SwingEndsAtTheConeOfItsDirection) {
    const SwingCase& c = GetParam();
    eIkSolver s;
    OneNode(s, mVec3(0, 0, 1));
    s.SetJoint(mOCS::Identity(), mOCS::Identity(), 0, mVec3(-15, -20, -10), mVec3(25, 40, 10));
    const mVec3 target = mVec3(0, 0, std::cos(Rad(60))) + c.dir * std::sin(Rad(60));
    s.targetData.targetFrame = mOCS(target, mBasis::Identity());
    PositionOnly(s);
    s.Solve();
    mOCS out[1];
    s.ApplyFinalLocalToWorlds(nullptr, 1.0f, out);
    const mVec3 z = mVec3(0, 0, std::cos(Rad(c.limit))) + c.dir * std::sin(Rad(c.limit));
    ExpectVec(out[0].basis.Z, z.x, z.y, z.z, 1e-4f);
    ExpectVec(s.targetData.effectorWorld.position, z.x, z.y, z.z, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Sides, eIkSolverBallSocket,
                         testing::Values(SwingCase{mVec3(1, 0, 0), 40}, SwingCase{mVec3(-1, 0, 0), 20},
                                         SwingCase{mVec3(0, 1, 0), 25}, SwingCase{mVec3(0, -1, 0), 15}));

TEST(eIkSolverBallSocket, TwistIsClampedAndSwingWithinTheConeKept) {
    eIkSolverNodeData n{};
    n.jointType = eIkSolverNodeData::kBallSocket;
    n.jointFrame = mOCS::Identity();
    n.childFrame = mOCS::Identity();
    n.lowLimits.Set(-40, -40, -10);
    n.highLimits.Set(40, 40, 10);
    // Swung 20 degrees about Y (Z toward +X), then twisted 30 about the new Z.
    mBasis swing, twist;
    swing.SetAxisAngle(mVec3(0, 1, 0), 20.0f);
    twist.SetAxisAngle(swing.Z, 30.0f);
    n.localToParent = mOCS::Identity();
    n.localToParent.basis.Xform(swing, twist);
    ClampBallSocketAngles(n);
    EXPECT_TRUE(n.dirty);
    const mBasis& k = n.localToParent.basis;
    ExpectVec(k.Z, std::sin(Rad(20)), 0, std::cos(Rad(20)), 1e-5f);
    // X after the swing is (cos 20, 0, -sin 20), Y stays; a twist of 10 turns X toward Y.
    const mVec3 x = mVec3(std::cos(Rad(20)), 0, -std::sin(Rad(20))) * std::cos(Rad(10)) + mVec3(0, 1, 0) * std::sin(Rad(10));
    ExpectVec(k.X, x.x, x.y, x.z, 1e-5f);
}

TEST(eIkSolverBallSocket, AlignedZAxesAreNotClamped) {
    eIkSolverNodeData n{};
    n.jointType = eIkSolverNodeData::kBallSocket;
    n.jointFrame = mOCS::Identity();
    n.childFrame = mOCS::Identity();
    n.lowLimits.Set(-40, -40, -10);
    n.highLimits.Set(40, 40, 10);
    n.localToParent = mOCS::Identity();
    n.localToParent.basis.SetAxisAngle(mVec3(0, 0, 1), 30.0f);  // twist only
    const mBasis before = n.localToParent.basis;
    ClampBallSocketAngles(n);
    EXPECT_FALSE(n.dirty);
    EXPECT_TRUE(n.localToParent.basis.ApproxEqual(before, 0.0f));
}

TEST(eIkSolverBallSocket, RomRadiiBlendTheLimitsByDirection) {
    eIkSolverNodeData n{};
    n.lowLimits.Set(-30, -20, 0);
    n.highLimits.Set(60, 40, 0);
    float r1, r2;
    // Halfway between +X and +Y: sqrt((0.6 * 40)^2 + (0.8 * 60)^2) on the positive side.
    ComputeBallSocketROMParam(n, 0.6f, 0.8f, &r1, &r2);
    EXPECT_NEAR(r2, std::sqrt(24.0f * 24.0f + 48.0f * 48.0f), 1e-4f);
    EXPECT_NEAR(r1, std::sqrt(12.0f * 12.0f + 24.0f * 24.0f), 1e-4f);
    ComputeBallSocketROMParam(n, -1.0f, 0.0f, &r1, &r2);
    EXPECT_NEAR(r2, 20.0f, 1e-5f);
    EXPECT_NEAR(r1, 40.0f, 1e-5f);
}

// Root at the origin, elbow one unit up, the effector one unit further.
void TwoLinks(eIkSolver& s) {
    s.effectorFrame = fixture::At(0, 1, 0);
    s.AddNode(fixture::At(0, 0, 0), 3);
    s.AddNode(fixture::At(0, 1, 0), 4);
}

TEST(eIkSolver, ReachableTwoLinkTargetConvergesBeforeTheLimit) {
    eIkSolver s;
    s.iterationLimit = 100;  // the shared steps close the distance slowly
    TwoLinks(s);
    s.targetData.targetFrame = fixture::At(1.2f, 0.9f, 0.3f);
    PositionOnly(s);
    s.Solve();
    EXPECT_LT(s.GetIterations(), s.iterationLimit);
    EXPECT_LE(s.positionError, 0.001f);
    mOCS out[5];
    s.ApplyFinalLocalToWorlds(nullptr, 1.0f, out);
    // The solved chain keeps its link lengths and puts the effector on the target.
    EXPECT_NEAR(out[4].position.Length(), 1.0f, 1e-4f);
    mVec3 tip;
    tip.Xform(mVec3(0, 1, 0), out[4]);
    EXPECT_LE(tip.Distance(mVec3(1.2f, 0.9f, 0.3f)), 0.001f);
}

// With tolerances so wide that the start already passes, a solve still steps once
// of each weighted kind before it tests.
TEST(eIkSolver, StepsOnceBeforeTheFirstTestEvenWithinTolerance) {
    eIkSolver p;
    TwoLinks(p);
    p.positionTolerance = 10.0f;
    p.targetData.targetFrame = fixture::At(0.5f, 2.0f, 0.0f);  // 0.5 away
    PositionOnly(p);
    p.Solve();
    EXPECT_EQ(p.GetIterations(), 1);
    EXPECT_LT(p.positionError, 0.1f);

    eIkSolver o;
    OneNode(o, mVec3(0, 1, 0));
    o.orientationTolerance = 90.0f;
    o.orientationWeight = 1.0f;
    o.targetData.targetFrame.basis.SetAxisAngle(mVec3(0, 0, 1), 20.0f);  // 20 degrees off
    const float one[1] = {1};
    o.SetWeights(one, one, 1);
    o.Solve();
    EXPECT_EQ(o.GetIterations(), 1);
    const mVec3& y = o.targetData.effectorWorld.basis.Y;
    ExpectVec(y, -std::sin(Rad(20)), std::cos(Rad(20)), 0, 1e-4f);
}

TEST(eIkSolver, OrientationTargetIsMatched) {
    eIkSolver s;
    OneNode(s, mVec3(0, 1, 0));
    s.orientationWeight = 1.0f;
    mBasis turn;
    turn.SetAxisAngle(mVec3(0.6f, 0.0f, 0.8f), 70.0f);
    s.targetData.targetFrame = mOCS(mVec3(5, 5, 5), turn);
    const float one[1] = {1};
    s.SetWeights(one, one, 1);
    EXPECT_EQ(s.GetNumPositionRows(), 0);
    EXPECT_EQ(s.GetNumOrientRows(), 1);
    s.Solve();
    EXPECT_LE(s.orientationError, 0.1f);
    EXPECT_TRUE(s.targetData.effectorWorld.basis.ApproxEqual(turn, 2e-3f));
}

TEST(eIkSolver, AimTurnsTheEffectorYAxisToThePoint) {
    eIkSolver s;
    OneNode(s, mVec3(0, 0, 0));
    s.aimWeight = 1.0f;
    s.targetData.aimPoint.Set(3, 0, 4);
    const float one[1] = {1};
    s.SetWeights(one, one, 1);
    // The effector sits on the node: the aim row's lever is 0, it still turns.
    s.Solve();
    ExpectVec(s.targetData.effectorWorld.basis.Y, 0.6f, 0.0f, 0.8f, 2e-3f);
}

// Orientation and aim weighted together ask for nothing of the orientation rows: the
// position is still reached, the orientation error reads 0 and nothing is NaN.
TEST(eIkSolver, OrientationWithAimSolvesThePositionOnly) {
    eIkSolver s;
    s.iterationLimit = 300;  // half-weighted position steps
    TwoLinks(s);
    s.targetData.targetFrame = fixture::At(1.2f, 0.9f, 0.3f);
    s.targetData.targetFrame.basis.SetAxisAngle(mVec3(1, 0, 0), 50.0f);
    s.targetData.aimPoint.Set(-4, 2, 1);
    s.positionWeight = 0.5f;
    s.orientationWeight = 0.25f;
    s.aimWeight = 0.25f;
    const float ones[2] = {1, 1};
    s.SetWeights(ones, ones, 2);
    s.Solve();
    EXPECT_EQ(s.orientationError, 0.0f);
    EXPECT_LT(s.GetIterations(), s.iterationLimit);
    EXPECT_LE(s.positionError, 0.001f);
    mOCS out[5];
    s.ApplyFinalLocalToWorlds(nullptr, 1.0f, out);
    EXPECT_TRUE(Finite(out[3]));
    EXPECT_TRUE(Finite(out[4]));
}

TEST(eIkSolver, RowsOnlyForWeightsAboveZero) {
    eIkSolver s;
    for (int i = 0; i < 3; ++i) s.AddNode(fixture::At(0, float(i), 0), i);
    const float pos[3] = {0.0f, 0.5f, 1.0f};
    const float ori[3] = {1.0f, 0.0f, -1.0f};
    s.positionWeight = 1.0f;
    s.SetWeights(pos, ori, 3);
    EXPECT_EQ(s.GetNumPositionRows(), 2);
    EXPECT_EQ(s.GetNumOrientRows(), 0);  // neither orientation nor aim weighs
    s.aimWeight = 0.5f;
    s.SetWeights(pos, ori, 3);
    EXPECT_EQ(s.GetNumOrientRows(), 1);
}

// The 51st node and its joint are dropped; the 50th keeps its own joint.
TEST(eIkSolver, NodesPastTheFiftiethAreIgnored) {
    eIkSolver s;
    for (int i = 0; i < 51; ++i) {
        s.AddNode(fixture::At(0, float(i), 0), i);
        s.SetJoint(mOCS::Identity(), mOCS::Identity(), i == 50 ? 1 : 2, mVec3(0.0f), mVec3(0.0f));
    }
    EXPECT_EQ(s.GetNumNodes(), 50);
    EXPECT_EQ(s.GetNode(49).meshNode, 49);
    EXPECT_EQ(s.GetNode(49).jointType, eIkSolverNodeData::kFree);
    s.targetData.targetFrame = fixture::At(3, 40, 0);
    PositionOnly(s);
    s.Solve();
    mOCS out[51];
    out[50] = fixture::At(7, 7, 7);
    s.ApplyFinalLocalToWorlds(nullptr, 1.0f, out);
    EXPECT_EQ(out[50], fixture::At(7, 7, 7));
    EXPECT_TRUE(Finite(out[49]));
}

// Below a blend of 1 each node's local pose is the slerp from its key to the solved
// rotation at the key's position, and later nodes follow their blended parents.
TEST(eIkSolver, PartialBlendMixesTheKeysWithTheSolution) {
    eIkSolver s;
    OneNode(s, mVec3(0, 1, 0));
    s.SetJoint(mOCS::Identity(), mOCS::Identity(), 1, mVec3(-90, 0, 0), mVec3(90, 0, 0));
    s.targetData.targetFrame = fixture::At(0, 0, 1);  // 90 degrees about X
    PositionOnly(s);
    s.Solve();
    ASSERT_NEAR(s.GetNode(0).hingeAngle, 90.0f, 1e-2f);

    eAnimationClipKey keys[1];
    keys[0].position.Set(0, 0, 2);
    keys[0].rotation = mQuat::Identity();
    mOCS out[1] = {fixture::At(9, 9, 9)};
    s.ApplyFinalLocalToWorlds(keys, 0.0f, out);
    EXPECT_EQ(out[0], fixture::At(9, 9, 9));
    // The key is no turn, the solution 90 degrees about X: a blend b turns Y 90 b degrees
    // toward Z, so only the order key-to-solution gives 22.5 at a quarter.
    for (const float b : {0.25f, 0.5f, 0.75f}) {
        eIkSolver blended = s;
        blended.ApplyFinalLocalToWorlds(keys, b, out);
        ExpectVec(out[0].position, 0, 0, 2, 1e-6f);
        ExpectVec(out[0].basis.Y, 0, std::cos(Rad(90 * b)), std::sin(Rad(90 * b)), 1e-3f);
    }
}

TEST(eIkSolver, DegenerateTargetOnTheJointStaysFinite) {
    eIkSolver s;
    TwoLinks(s);
    s.targetData.targetFrame = fixture::At(0, 1, 0);  // on the elbow
    PositionOnly(s);
    s.Solve();
    mOCS out[5];
    s.ApplyFinalLocalToWorlds(nullptr, 1.0f, out);
    EXPECT_TRUE(Finite(out[3]));
    EXPECT_TRUE(Finite(out[4]));
}

}  // namespace
