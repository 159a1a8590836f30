// Spline evaluation and fitting against values worked out by hand: B-spline weights
// and end clamping, Bezier forms, the least-squares fit, Hermite segments and tangent
// splines, the closest-point search and the cardinal spline over orientations.
#include "math/mSpline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/math/MathTestHelpers.h"

namespace {

constexpr float kTol = 1e-5f;

using mathtest::ExpectVec;
void ExpectSplineVec(const mVec3& v, float x, float y, float z) { mathtest::ExpectVec(v, x, y, z, kTol); }

// Same rotation: q and -q are one orientation.
void ExpectSameOrientation(const mQuat& a, const mQuat& b, float tol = 1e-4f) {
    EXPECT_NEAR(std::fabs(a.Dot(b)), 1.0f, tol);
}

mQuat ZTurn(float deg) {
    mQuat q = mQuat::Identity();
    q.SetAxisAngle(mVec3::ZAxis(), deg);
    return q;
}

mBasis ZBasis(float deg) {
    mBasis b;
    b.SetAxisAngle(mVec3::ZAxis(), deg);
    return b;
}

// --- B-spline ---

TEST(mBSpline, BasisWeightsAtTheEndsAndMiddle) {
    struct Case {
        float t;
        float w[4];
    };
    const Case cases[] = {
        {0.0f, {1.0f / 6, 4.0f / 6, 1.0f / 6, 0.0f}},
        {1.0f, {0.0f, 1.0f / 6, 4.0f / 6, 1.0f / 6}},
        // u = t = 0.5: 0.125/6, (4 + 0.375 - 1.5)/6, (1 + 1.5 + 0.75 - 0.375)/6, 0.125/6.
        {0.5f, {0.125f / 6, 2.875f / 6, 2.875f / 6, 0.125f / 6}},
    };
    for (const Case& c : cases) {
        float w[4];
        mBSpline::EvaluateBasis(c.t, w);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(w[k], c.w[k], 1e-6f) << "t " << c.t << " k " << k;
    }
}

TEST(mBSpline, BasisWeightsSumToOne) {
    for (int i = 0; i <= 20; ++i) {
        float w[4];
        mBSpline::EvaluateBasis(i / 20.0f, w);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6f);
    }
}

TEST(mBSpline, IndicesBeyondTheEndsRepeatTheEndPoints) {
    const mVec3 pts[4] = {mVec3(6, 0, 0), mVec3(12, 0, 0), mVec3(18, 6, 0), mVec3(30, 0, 6)};
    mVec3 out;
    // i = 0, t = 0: points -2, -1, 0 are all point 0, weights (1/6, 4/6, 1/6).
    mBSpline::Interpolate(0, 0.0f, pts, 4, 16, &out);
    ExpectSplineVec(out, 6, 0, 0);
    // i = 1, t = 0: (1/6 + 4/6) p0 + 1/6 p1 = 5 + 2.
    mBSpline::Interpolate(1, 0.0f, pts, 4, 16, &out);
    ExpectSplineVec(out, 7, 0, 0);
    // i = 3, t = 1: points 2, 3, 3 (clamped) with weights 1/6, 4/6, 1/6.
    mBSpline::Interpolate(3, 1.0f, pts, 4, 16, &out);
    ExpectSplineVec(out, 18.0f / 6 + 30.0f * 5 / 6, 1.0f, 5.0f);
    // Far past the end every index clamps to the last point.
    mBSpline::Interpolate(40, 0.3f, pts, 4, 16, &out);
    ExpectSplineVec(out, 30, 0, 6);
}

TEST(mBSpline, PointsAreReadWithTheStride) {
    struct Sample {
        float pad[2];
        float p[3];
    };
    const Sample s[3] = {{{-1, -1}, {0, 0, 0}}, {{-1, -1}, {6, 6, 6}}, {{-1, -1}, {12, 0, 0}}};
    mVec3 out;
    // i = 2, t = 0: 1/6 p0 + 4/6 p1 + 1/6 p2.
    mBSpline::Interpolate(2, 0.0f, reinterpret_cast<const mVec3*>(s[0].p), 3, sizeof(Sample), &out);
    ExpectSplineVec(out, 6, 4, 4);
}

TEST(mBSpline, OnePointGivesItAndNoPointsLeaveTheOutputAlone) {
    const mVec3 one(1.5f, -2.0f, 3.25f);
    mVec3 out(9, 9, 9);
    mBSpline::Interpolate(5, 0.7f, &one, 1, 16, &out);
    EXPECT_EQ(out, one);
    out.Set(9, 9, 9);
    mBSpline::Interpolate(0, 0.5f, &one, 0, 16, &out);
    EXPECT_EQ(out, mVec3(9, 9, 9));
}

// --- Bezier ---

TEST(mBezierCurve, FloatEndsAndMiddle) {
    // Interleaved with another channel, stride 8.
    const float v[8] = {2, -1, 10, -1, -4, -1, 6, -1};
    float out;
    mBezierCurve::Bezier3Float(0.0f, v, 8, &out);
    EXPECT_FLOAT_EQ(out, 2.0f);
    mBezierCurve::Bezier3Float(1.0f, v, 8, &out);
    EXPECT_FLOAT_EQ(out, 6.0f);
    // (v0 + 3 v1 + 3 v2 + v3) / 8 = (2 + 30 - 12 + 6) / 8.
    mBezierCurve::Bezier3Float(0.5f, v, 8, &out);
    EXPECT_FLOAT_EQ(out, 3.25f);
}

TEST(mBezierCurve, QuatsOnOneAxisTurnEvenly) {
    // Control turns 0, 30, 60, 90 about Z: evenly spaced, so the curve turns 90 t.
    const mQuat q[4] = {ZTurn(0), ZTurn(30), ZTurn(60), ZTurn(90)};
    for (float t : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
        mQuat out;
        mBezierCurve::Bezier3Quat(t, q, sizeof(mQuat), &out);
        ExpectSameOrientation(out, ZTurn(90.0f * t));
    }
}

TEST(mBezierCurve, FitWithAllSamplesAtZeroKeepsTheEnds) {
    const float ts[3] = {0, 0, 0};
    const float vs[3] = {4, 7, -2};
    float out[4];
    mBezierCurve::FitFloat(ts, vs, 3, out);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[2], -2.0f);
    EXPECT_EQ(out[3], -2.0f);
}

TEST(mBezierCurve, FitRecoversTheCubicItSampled) {
    // Samples of the cubic with control values 1, 4, -2, 3.
    const float p[4] = {1, 4, -2, 3};
    float ts[6], vs[6];
    for (int i = 0; i < 6; ++i) {
        const float t = i / 5.0f, u = 1 - t;
        ts[i] = t;
        vs[i] = u * u * u * p[0] + 3 * t * u * u * p[1] + 3 * t * t * u * p[2] + t * t * t * p[3];
    }
    float out[4];
    mBezierCurve::FitFloat(ts, vs, 6, out);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], p[k], 1e-4f) << k;
}

TEST(mBezierCurve, FitOfOneSampleOrNoneNeverReadsBeforeTheArray) {
    const float t = 0.5f, v = 3.0f;
    float out[4] = {9, 9, 9, 9};
    mBezierCurve::FitFloat(&t, &v, 1, out);
    for (float f : out) EXPECT_EQ(f, 3.0f);
    float untouched[4] = {9, 9, 9, 9};
    mBezierCurve::FitFloat(&t, &v, 0, untouched);
    for (float f : untouched) EXPECT_EQ(f, 9.0f);
}

// --- Hermite ---

TEST(mCubicHermiteCurve, SegmentEndsMiddleAndSlopes) {
    const mVec3 p0(0, 0, 0), p1(4, 2, 0), m0(8, 0, 0), m1(0, 8, 0);
    mVec3 out;
    mCubicHermiteCurve::Interpolate(0.0f, p0, p1, m0, m1, &out);
    EXPECT_EQ(out, p0);
    mCubicHermiteCurve::Interpolate(1.0f, p0, p1, m0, m1, &out);
    EXPECT_EQ(out, p1);
    // H00 = H01 = 1/2, H10 = 1/8, H11 = -1/8.
    mCubicHermiteCurve::Interpolate(0.5f, p0, p1, m0, m1, &out);
    ExpectSplineVec(out, 2 + 1, 1 - 1, 0);
    mCubicHermiteCurve::Derivative(0.0f, p0, p1, m0, m1, &out);
    ExpectSplineVec(out, 8, 0, 0);
    mCubicHermiteCurve::Derivative(1.0f, p0, p1, m0, m1, &out);
    ExpectSplineVec(out, 0, 8, 0);
    // At 1/2: -1.5 p0 - 0.25 m0 + 1.5 p1 - 0.25 m1.
    mCubicHermiteCurve::Derivative(0.5f, p0, p1, m0, m1, &out);
    ExpectSplineVec(out, 6 - 2, 3 - 2, 0);
}

class TangentSplineTest : public ::testing::Test {
protected:
    const mVec3 pts[3] = {mVec3(0, 0, 0), mVec3(1, 1, 0), mVec3(3, 0.5f, -1)};
    const mVec3 starts[2] = {mVec3(1, 0, 0), mVec3(2, 0, 0)};
    const mVec3 ends[2] = {mVec3(0, 1, 0), mVec3(0, 0, 3)};
};

TEST_F(TangentSplineTest, AtOrPastTheLastParameterGivesTheLastPointExactly) {
    for (float t : {2.0f, 2.5f, 100.0f}) {
        mVec3 out;
        mCubicHermiteCurve::TangentSpline(t, pts, 3, 16, starts, ends, 16, &out);
        EXPECT_EQ(out, pts[2]) << t;
    }
}

TEST_F(TangentSplineTest, SegmentsUseTheirOwnTangents) {
    mVec3 out, expected;
    mCubicHermiteCurve::TangentSpline(-1.0f, pts, 3, 16, starts, ends, 16, &out);
    EXPECT_EQ(out, pts[0]);
    mCubicHermiteCurve::TangentSpline(1.5f, pts, 3, 16, starts, ends, 16, &out);
    // Segment 1 at 1/2: (p1 + p2) / 2 + (m0 - m1) / 8.
    ExpectSplineVec(out, 2 + 0.25f, 0.75f, -0.5f - 0.375f);
    mCubicHermiteCurve::TangentSplineDerivative(2.0f, pts, 3, 16, starts, ends, 16, &out);
    EXPECT_EQ(out, ends[1]);
    mCubicHermiteCurve::TangentSplineDerivative(1.0f, pts, 3, 16, starts, ends, 16, &out);
    EXPECT_EQ(out, starts[1]);
}

TEST_F(TangentSplineTest, OnePointGivesItAndNoPointsLeaveTheOutputAlone) {
    mVec3 out(9, 9, 9);
    mCubicHermiteCurve::TangentSpline(0.5f, pts + 1, 1, 16, starts, ends, 16, &out);
    EXPECT_EQ(out, pts[1]);
    mCubicHermiteCurve::TangentSplineDerivative(0.5f, pts + 1, 1, 16, starts, ends, 16, &out);
    EXPECT_EQ(out, mVec3(0, 0, 0));
    out.Set(9, 9, 9);
    mCubicHermiteCurve::TangentSpline(0.5f, pts, 0, 16, starts, ends, 16, &out);
    EXPECT_EQ(out, mVec3(9, 9, 9));
    mCubicHermiteCurve::TangentSplineDerivative(0.5f, pts, 0, 16, starts, ends, 16, &out);
    EXPECT_EQ(out, mVec3(9, 9, 9));
}

TEST(mCubicHermiteCurve, ClosestPointOnAStraightSegment) {
    // Tangents equal to the chord make the segment the straight line x = t.
    const mVec3 p0(0, 0, 0), p1(1, 0, 0), m(1, 0, 0);
    struct Case {
        mVec3 target;
        float t;
    };
    const Case cases[] = {
        // Near the line: far off, the squared distances differ below float resolution.
        {mVec3(0.3f, 0.05f, 0), 0.3f},
        {mVec3(0.71f, 0, -0.02f), 0.71f},
        {mVec3(-5, 1, 1), 0.0f},
        {mVec3(4, -1, 0), 1.0f},
    };
    for (const Case& c : cases) {
        mVec3 out;
        const float t = mCubicHermiteCurve::TangentSplineClosest(p0, p1, m, m, c.target, &out);
        EXPECT_NEAR(t, c.t, 0.005f) << c.target.x;
        ExpectVec(out, c.t, 0, 0, 1e-4f);
    }
}

TEST(mCubicHermiteCurve, ClosestPointOnACurvedSegment) {
    // p0 = (0,0), p1 = (1,0), m0 = (0,2), m1 = (0,-2): y = 2 (t^3 - 2t^2 + t) - 2 (t^3 - t^2)
    // = 2t - 2t^2, x = 3t^2 - 2t^3; symmetric about t = 1/2, peak (0.5, 0.5).
    const mVec3 p0(0, 0, 0), p1(1, 0, 0), m0(0, 2, 0), m1(0, -2, 0);
    mVec3 out;
    const float t = mCubicHermiteCurve::TangentSplineClosest(p0, p1, m0, m1, mVec3(0.5f, 3, 0), &out);
    EXPECT_NEAR(t, 0.5f, 0.01f);
    ExpectVec(out, 0.5f, 0.5f, 0, 1e-3f);
}

TEST(mCubicHermiteCurve, CardinalBasisSplinePassesThroughItsBases) {
    const mBasis b[4] = {ZBasis(0), ZBasis(30), ZBasis(60), ZBasis(90)};
    for (int i = 0; i < 4; ++i) {
        mBasis out;
        mCubicHermiteCurve::CardinalBasisSpline(static_cast<float>(i), b, 4, sizeof(mBasis), &out);
        EXPECT_TRUE(out.ApproxEqual(b[i], 1e-4f)) << i;
    }
}

TEST(mCubicHermiteCurve, CardinalBasisSplineTurnsEvenlyThroughEvenTurns) {
    // Even 30-degree steps about Z: the inner control turns lie 10 degrees along, so
    // the segment from 30 to 60 turns linearly: t = 1.25 is 37.5 degrees.
    const mBasis b[4] = {ZBasis(0), ZBasis(30), ZBasis(60), ZBasis(90)};
    for (float t : {1.25f, 1.5f, 1.9f}) {
        mBasis out;
        mCubicHermiteCurve::CardinalBasisSpline(t, b, 4, sizeof(mBasis), &out);
        EXPECT_TRUE(out.ApproxEqual(ZBasis(30.0f * t), 1e-4f)) << t;
    }
}

TEST(mCubicHermiteCurve, CardinalBasisSplineWithOneBasisOrNone) {
    const mBasis one = ZBasis(42);
    mBasis out = ZBasis(7);
    mCubicHermiteCurve::CardinalBasisSpline(0.6f, &one, 1, sizeof(mBasis), &out);
    EXPECT_TRUE(out.ApproxEqual(one, 0.0f));
    out = ZBasis(7);
    mCubicHermiteCurve::CardinalBasisSpline(0.6f, &one, 0, sizeof(mBasis), &out);
    EXPECT_TRUE(out.ApproxEqual(ZBasis(7), 0.0f));
}

}  // namespace
