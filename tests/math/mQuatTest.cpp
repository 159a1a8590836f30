// Quaternions: the axis-angle sign convention, the product order, heading-pitch-roll
// construction and slerp, checked through the rotation each quaternion stands for.
#include <gtest/gtest.h>

#include <random>

#include "math/mQuat.h"

namespace {

// The three rows of the orientation a quaternion stands for: row i is where local
// axis i ends up, and a row vector v turns into v.x * X + v.y * Y + v.z * Z.
struct Rows {
    mVec3 X, Y, Z;
    mVec3 Turn(const mVec3& v) const {
        mVec3 r;
        r.AddScaled(X, v.x, Y, v.y, Z, v.z);
        return r;
    }
};

Rows FromQuat(const mQuat& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return {mVec3(1 - 2 * (y * y + z * z), 2 * x * y - 2 * z * w, 2 * x * z + 2 * y * w),
            mVec3(2 * x * y + 2 * z * w, 1 - 2 * (x * x + z * z), 2 * y * z - 2 * x * w),
            mVec3(2 * x * z - 2 * y * w, 2 * y * z + 2 * x * w, 1 - 2 * (x * x + y * y))};
}

// Orientation from heading (about Z, +Y towards -X), pitch (forward up towards +Z) and
// roll (about forward), worked out from the three elementary turns.
Rows FromHPR(float h, float p, float r) {
    const double k = 3.14159265358979323846 / 180.0;
    const double sh = std::sin(h * k), ch = std::cos(h * k);
    const double sp = std::sin(p * k), cp = std::cos(p * k);
    const double sr = std::sin(r * k), cr = std::cos(r * k);
    return {mVec3(float(cr * ch - sr * sp * sh), float(cr * sh + sr * sp * ch), float(-sr * cp)),
            mVec3(float(-cp * sh), float(cp * ch), float(sp)),
            mVec3(float(sr * ch + cr * sp * sh), float(sr * sh - cr * sp * ch), float(cr * cp))};
}

void ExpectVec(const mVec3& v, const mVec3& e, float tol) {
    EXPECT_NEAR(v.x, e.x, tol);
    EXPECT_NEAR(v.y, e.y, tol);
    EXPECT_NEAR(v.z, e.z, tol);
}

void ExpectQuat(const mQuat& q, float x, float y, float z, float w, float tol) {
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
    EXPECT_NEAR(q.w, w, tol);
}

const float kHalf = 0.70710678f;

TEST(mQuat, Identity) {
    EXPECT_EQ(mQuat::Identity(), mQuat(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(&mQuat::Identity(), &mQuat::Identity());
}

TEST(mQuat, AxisAngleNegatesTheVectorPart) {
    mQuat q;
    q.SetAxisAngle(mVec3::ZAxis(), 90.0f);
    ExpectQuat(q, 0.0f, 0.0f, -kHalf, kHalf, 1e-7f);
    // It still turns by +angle about the axis, right-handed: X goes to Y.
    ExpectVec(FromQuat(q).Turn(mVec3::XAxis()), mVec3::YAxis(), 1e-6f);
    q.SetAxisAngle(mVec3::XAxis(), 90.0f);
    ExpectVec(FromQuat(q).Turn(mVec3::YAxis()), mVec3::ZAxis(), 1e-6f);
}

TEST(mQuat, AxisAngleReadsBackWithBothSignsFlipped) {
    const mVec3 axes[] = {mVec3::XAxis(), mVec3::ZAxis(), mVec3(0.6f, 0.0f, -0.8f), mVec3(-0.48f, 0.6f, 0.64f)};
    const float angles[] = {10.0f, 90.0f, 179.0f, 270.0f, 350.0f};
    for (const mVec3& a : axes) {
        for (float t : angles) {
            SCOPED_TRACE(t);
            mQuat q;
            q.SetAxisAngle(a, t);
            mVec3 axis;
            float angle;
            q.GetAxisAngle(&axis, &angle);
            ExpectVec(axis, -a, 1e-4f);
            EXPECT_NEAR(angle, -t, 2e-3f);
        }
    }
    mVec3 axis(9.0f);
    float angle = 9.0f;
    mQuat::Identity().GetAxisAngle(&axis, &angle);
    ExpectVec(axis, mVec3::ZAxis(), 0.0f);
    EXPECT_EQ(angle, 0.0f);
}

// Turning b first and then a tells the order apart: with a = 90 about Z and
// b = 90 about X, X ends at Y and Y ends at Z; the other order sends X to Z.
TEST(mQuat, ProductAppliesTheSecondFactorFirst) {
    mQuat a, b, ab;
    a.SetAxisAngle(mVec3::ZAxis(), 90.0f);
    b.SetAxisAngle(mVec3::XAxis(), 90.0f);
    ab.Mult(a, b);
    const Rows r = FromQuat(ab);
    ExpectVec(r.Turn(mVec3::XAxis()), mVec3::YAxis(), 1e-6f);
    ExpectVec(r.Turn(mVec3::YAxis()), mVec3::ZAxis(), 1e-6f);
    ExpectVec(r.Turn(mVec3::ZAxis()), mVec3::XAxis(), 1e-6f);
}

TEST(mQuat, ProductMayAliasEitherFactor) {
    mQuat a, b, expected;
    a.SetAxisAngle(mVec3(0.6f, 0.8f, 0.0f), 40.0f);
    b.SetAxisAngle(mVec3(0.0f, 0.6f, 0.8f), -75.0f);
    expected.Mult(a, b);
    mQuat q = a;
    q.Mult(q, b);
    EXPECT_EQ(q, expected);
    q = b;
    q.Mult(a, q);
    EXPECT_EQ(q, expected);
    q = a;
    q.Mult(b);
    EXPECT_EQ(q, expected);
}

TEST(mQuat, ConjugateUndoesTheRotation) {
    mQuat q, inv, r;
    q.SetAxisAngle(mVec3(-0.48f, 0.6f, 0.64f), 123.0f);
    inv = q;
    inv.Inverse();
    r.Mult(q, inv);
    ExpectQuat(r, 0.0f, 0.0f, 0.0f, 1.0f, 1e-6f);
}

TEST(mQuat, HeadingPitchRollMatchTheOrientationOfTheSameAngles) {
    std::mt19937 rng(20240607);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    for (int i = 0; i < 200; ++i) {
        const float h = angle(rng), p = angle(rng) * 0.5f, r = angle(rng);
        SCOPED_TRACE(::testing::Message() << "h " << h << " p " << p << " r " << r);
        mQuat q;
        q.SetHPR(h, p, r);
        const Rows got = FromQuat(q), want = FromHPR(h, p, r);
        ExpectVec(got.X, want.X, 2e-6f);
        ExpectVec(got.Y, want.Y, 2e-6f);
        ExpectVec(got.Z, want.Z, 2e-6f);

        mQuat v;
        v.SetHPR(mVec3(h, p, r));
        EXPECT_EQ(v, q);
        mQuat hp, hp0;
        hp.SetHP(h, p);
        hp0.SetHPR(h, p, 0.0f);
        ExpectQuat(hp, hp0.x, hp0.y, hp0.z, hp0.w, 1e-7f);
    }
}

TEST(mQuat, SlerpHalfwayToAHalfTurnIsAQuarterTurn) {
    mQuat half, q;
    half.SetAxisAngle(mVec3::ZAxis(), 180.0f);
    q.Slerp(mQuat::Identity(), half, 0.5f);
    // The shorter arc runs through w > 0: a quarter turn about Z.
    ExpectQuat(q, 0.0f, 0.0f, kHalf, kHalf, 1e-6f);
    const Rows r = FromQuat(q);
    ExpectVec(r.Turn(mVec3::XAxis()), mVec3(0.0f, -1.0f, 0.0f), 1e-6f);
}

TEST(mQuat, SlerpReturnsTheEndsExactly) {
    mQuat a, b, q;
    a.SetAxisAngle(mVec3(0.6f, 0.8f, 0.0f), 40.0f);
    b.SetAxisAngle(mVec3(0.0f, 0.6f, 0.8f), 250.0f);  // dot < 0: would be flipped
    q.Slerp(a, b, 0.0f);
    EXPECT_EQ(q, a);
    q.Slerp(a, b, 1.0f);
    EXPECT_EQ(q, b);
}

TEST(mQuat, SlerpFollowsTheArc) {
    mQuat b, q, expected;
    b.SetAxisAngle(mVec3::XAxis(), 90.0f);
    expected.SetAxisAngle(mVec3::XAxis(), 22.5f);
    q.Slerp(mQuat::Identity(), b, 0.25f);
    ExpectQuat(q, expected.x, expected.y, expected.z, expected.w, 1e-6f);
    EXPECT_NEAR(q.Dot(q), 1.0f, 1e-6f);
}

TEST(mQuat, SlerpOfAQuaternionAndItsNegationStaysPut) {
    mQuat a, neg, q;
    a.SetAxisAngle(mVec3(0.6f, 0.0f, -0.8f), 70.0f);
    neg.Set(-a.x, -a.y, -a.z, -a.w);
    q.Slerp(a, neg, 0.3f);
    ExpectQuat(q, a.x, a.y, a.z, a.w, 1e-6f);
}

TEST(mQuat, SlerpMayWriteIntoAnEnd) {
    mQuat a, b, expected;
    a.SetAxisAngle(mVec3::ZAxis(), 10.0f);
    b.SetAxisAngle(mVec3::ZAxis(), 80.0f);
    expected.Slerp(a, b, 0.4f);
    mQuat q = a;
    q.Slerp(q, b, 0.4f);
    EXPECT_EQ(q, expected);
    q = b;
    q.Slerp(a, q, 0.4f);
    EXPECT_EQ(q, expected);
}

TEST(mQuat, NormalizeAsAFourVector) {
    mQuat q(0.0f, 3.0f, 0.0f, 4.0f);
    EXPECT_EQ(q.Normalize(), 5.0f);
    ExpectQuat(q, 0.0f, 0.6f, 0.0f, 0.8f, 1e-7f);
    mQuat z(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(z.Normalize(), 0.0f);
    EXPECT_EQ(z, mQuat(0.0f, 0.0f, 0.0f, 0.0f));
}

}  // namespace
