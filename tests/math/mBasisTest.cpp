// Bases: the heading-pitch-roll angles and their read-back, forward directions,
// axis-angle turns, quaternion conversions, products and Gram-Schmidt.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/mBasis.h"

#include "tests/math/MathTestHelpers.h"

namespace {

constexpr unsigned kBasisSeed = 20240607;
constexpr double kPi = 3.14159265358979323846;

using mathtest::ExpectVec;

void ExpectBasis(const mBasis& b, const mBasis& e, float tol) {
    EXPECT_TRUE(b.ApproxEqual(e, tol)) << "X " << b.X.x << " " << b.X.y << " " << b.X.z << "  Y " << b.Y.x << " "
                                       << b.Y.y << " " << b.Y.z << "  Z " << b.Z.x << " " << b.Z.y << " " << b.Z.z;
}

// Plain 3x3 in double, for products worked out apart from the code under test.
struct M3 {
    double m[3][3];
};

M3 Mul(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

mBasis ToBasis(const M3& a) {
    return mBasis(mVec3(float(a.m[0][0]), float(a.m[0][1]), float(a.m[0][2])),
                  mVec3(float(a.m[1][0]), float(a.m[1][1]), float(a.m[1][2])),
                  mVec3(float(a.m[2][0]), float(a.m[2][1]), float(a.m[2][2])));
}

// The three elementary turns as rows (row i = where local axis i goes). Heading turns
// +Y towards -X about Z, pitch raises +Y towards +Z about X, roll turns about +Y.
M3 Heading(double deg) {
    const double s = std::sin(deg * kPi / 180), c = std::cos(deg * kPi / 180);
    return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}
M3 Pitch(double deg) {
    const double s = std::sin(deg * kPi / 180), c = std::cos(deg * kPi / 180);
    return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}
M3 Roll(double deg) {
    const double s = std::sin(deg * kPi / 180), c = std::cos(deg * kPi / 180);
    return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}

// Uniformly spread orientations from random unit quaternions.
mQuat RandomQuat(std::mt19937& rng) {
    std::normal_distribution<float> n(0.0f, 1.0f);
    mQuat q;
    do {
        q.Set(n(rng), n(rng), n(rng), n(rng));
    } while (q.Dot(q) < 1e-3f);
    q.Normalize();
    return q;
}

mBasis RandomBasis(std::mt19937& rng) {
    mBasis b;
    b.SetQuat(RandomQuat(rng));
    return b;
}

// The same rotation whichever sign the quaternion carries.
void ExpectSameQuat(const mQuat& a, const mQuat& b, float tol) {
    const float s = a.Dot(b) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, s * b.x, tol);
    EXPECT_NEAR(a.y, s * b.y, tol);
    EXPECT_NEAR(a.z, s * b.z, tol);
    EXPECT_NEAR(a.w, s * b.w, tol);
}

float WrapDegrees(float a) {
    while (a > 180.0f) a -= 360.0f;
    while (a <= -180.0f) a += 360.0f;
    return a;
}

TEST(mBasis, IdentityRows) {
    const mBasis& i = mBasis::Identity();
    EXPECT_EQ(i.X, mVec3(1, 0, 0));
    EXPECT_EQ(i.Y, mVec3(0, 1, 0));
    EXPECT_EQ(i.Z, mVec3(0, 0, 1));
    EXPECT_EQ(&mBasis::Identity(), &i);
    mBasis b(mVec3(5.0f), mVec3(6.0f), mVec3(7.0f));
    b.MakeIdentity();
    ExpectBasis(b, i, 0.0f);
}

TEST(mBasis, ZeroAnglesGiveExactlyTheIdentity) {
    mBasis b(mVec3(9.0f), mVec3(9.0f), mVec3(9.0f));
    b.SetH(0.0f);
    ExpectBasis(b, mBasis::Identity(), 0.0f);
    b.X.Set(9, 9, 9);
    b.SetHP(0.0f, 0.0f);
    ExpectBasis(b, mBasis::Identity(), 0.0f);
    b.X.Set(9, 9, 9);
    b.SetHPR(0.0f, 0.0f, 0.0f);
    ExpectBasis(b, mBasis::Identity(), 0.0f);
}

TEST(mBasis, HeadingNinetyTurnsForwardToMinusX) {
    mBasis b;
    b.SetH(90.0f);
    ExpectVec(b.X, 0, 1, 0, 1e-7f);
    ExpectVec(b.Y, -1, 0, 0, 1e-7f);
    ExpectVec(b.Z, 0, 0, 1, 0.0f);
}

// Roll acts first in local space, then pitch, then heading: B = R * P * H.
TEST(mBasis, AnglesComposeRollPitchHeading) {
    const float cases[][3] = {{30, 0, 0},  {0, 40, 0},   {0, 0, 50},      {30, 20, 10},
                              {-120, -60, 170}, {179, 89, -179}, {45, -45, 90}, {-90, 10, -30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2]);
        const mBasis expected = ToBasis(Mul(Mul(Roll(c[2]), Pitch(c[1])), Heading(c[0])));
        mBasis b;
        b.SetHPR(c[0], c[1], c[2]);
        ExpectBasis(b, expected, 1e-6f);
        b.SetHPR(mVec3(c[0], c[1], c[2]));
        ExpectBasis(b, expected, 1e-6f);
        if (c[2] == 0.0f) {
            b.SetHP(c[0], c[1]);
            ExpectBasis(b, expected, 1e-6f);
        }
        if (c[1] == 0.0f && c[2] == 0.0f) {
            b.SetH(c[0]);
            ExpectBasis(b, expected, 1e-6f);
        }
    }
}

TEST(mBasis, AnglesReadBack) {
    const float cases[][3] = {{30, 20, 10}, {-120, -60, 170}, {179, 89, -179}, {45, -45, 90}, {-90, 10, -30}, {180, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2]);
        mBasis b;
        b.SetHPR(c[0], c[1], c[2]);
        float h, p, r;
        b.GetHPR(&h, &p, &r);
        EXPECT_NEAR(WrapDegrees(h - c[0]), 0.0f, 2e-3f);
        EXPECT_NEAR(p, c[1], 2e-3f);
        EXPECT_NEAR(WrapDegrees(r - c[2]), 0.0f, 2e-3f);
        EXPECT_EQ(b.GetH(), h);
        EXPECT_EQ(b.GetP(), p);
        EXPECT_EQ(b.GetR(), r);
        float h2, p2;
        b.GetHP(&h2, &p2);
        EXPECT_EQ(h2, h);
        EXPECT_EQ(p2, p);
        mVec3 hpr;
        b.GetHPR(&hpr);
        EXPECT_EQ(hpr, mVec3(h, p, r));
    }
}

TEST(mBasis, ForwardStraightBackReadsAsHeading180) {
    const mBasis b(mVec3(-1, 0, 0), mVec3(0, -1, 0), mVec3(0, 0, 1));
    EXPECT_EQ(b.GetH(), 180.0f);
}

TEST(mBasis, UpsideDownReadsAsRoll180) {
    // Rolled half a turn about the forward axis: X = (-1, 0, 0), Z = (0, 0, -1). With
    // X.z a positive zero, -X.z is a negative zero, which is where -180 came from.
    const mQuat halfTurn(0.0f, 1.0f, 0.0f, 0.0f);
    mBasis fromQuat;
    fromQuat.SetQuat(halfTurn);
    const mBasis cases[] = {
        mBasis(mVec3(-1, 0, 0), mVec3(0, 1, 0), mVec3(0, 0, -1)),
        mBasis(mVec3(-1, 0, -0.0f), mVec3(0, 1, 0), mVec3(0, 0, -1)),
        fromQuat,
    };
    for (const mBasis& b : cases) {
        SCOPED_TRACE(testing::Message() << "X.z " << (std::signbit(b.X.z) ? "-0" : "+0"));
        EXPECT_EQ(b.GetR(), 180.0f);
        float h, p, r;
        b.GetHPR(&h, &p, &r);
        EXPECT_EQ(h, 0.0f);
        EXPECT_EQ(p, 0.0f);
        EXPECT_EQ(r, 180.0f);
    }
    float h, p, r;
    halfTurn.GetHPR(&h, &p, &r);
    EXPECT_EQ(r, 180.0f);
}

// With forward exactly vertical, heading reads 0 and roll takes the whole turn of X.
TEST(mBasis, StraightUpOrDownPutsTheWholeTurnIntoRoll) {
    const float s = std::sin(float(25 * kPi / 180)), c = std::cos(float(25 * kPi / 180));
    const mBasis up(mVec3(c, s, 0), mVec3(0, 0, 1), mVec3(s, -c, 0));
    const mBasis down(mVec3(c, -s, 0), mVec3(0, 0, -1), mVec3(s, c, 0));
    for (const mBasis& b : {up, down}) {
        float h, p, r;
        b.GetHPR(&h, &p, &r);
        EXPECT_EQ(h, 0.0f);
        EXPECT_EQ(p, b.Y.z * 90.0f);
        EXPECT_NEAR(r, 25.0f, 1e-5f);
        mBasis back;
        back.SetHPR(h, p, r);
        ExpectBasis(back, b, 1e-6f);
    }
}

// In single precision sin(89.999) rounds to 1, so that pitch already reads back as
// exactly 90 and takes the vertical branch, while Y still carries the heading in its
// last bits; 89.98 is the first pitch short of it. Either way the three angles must
// rebuild the basis: the vertical branch takes the heading it read out of the roll.
TEST(mBasis, NearlyVerticalPitchReadsBackConsistently) {
    struct Case {
        float h, p, r;
        float eh, ep, er;
    };
    const Case cases[] = {
        {30.0f, 89.98f, 10.0f, 30.0f, 89.98f, 10.0f},
        {30.0f, 89.999f, 10.0f, 30.0f, 90.0f, 10.0f},
        {30.0f, -89.999f, 10.0f, 30.0f, -90.0f, 10.0f},
        // cos(90) in single precision is -4.4e-8: Y's heading turns round to -150, and
        // roll makes up the difference (-150 + -170 is 40 less a full turn).
        {30.0f, 90.0f, 10.0f, -150.0f, 90.0f, -170.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.p << " " << c.r);
        mBasis b;
        b.SetHPR(c.h, c.p, c.r);
        float h, p, r;
        b.GetHPR(&h, &p, &r);
        EXPECT_NEAR(h, c.eh, 1e-2f);
        EXPECT_NEAR(p, c.ep, 1e-3f);
        EXPECT_NEAR(r, c.er, 1e-2f);
        EXPECT_EQ(b.GetR(), r);
        // Pitch itself reads back up to 0.001 degrees (1.7e-5) off.
        mBasis back;
        back.SetHPR(h, p, r);
        ExpectBasis(back, b, 4e-5f);
    }
}

TEST(mBasis, AnglesRoundTripOverRandomOrientations) {
    std::mt19937 rng(kBasisSeed);
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kBasisSeed << " case " << i);
        const mBasis b = RandomBasis(rng);
        float h, p, r;
        b.GetHPR(&h, &p, &r);
        EXPECT_GT(h, -180.0f);
        EXPECT_LE(h, 180.0f);
        // Within a few hundredths of a degree of vertical, roll comes from rows whose
        // z is only ~1e-4: a few 1e-4 of error there are the precision of the floats.
        mBasis back;
        back.SetHPR(h, p, r);
        ExpectBasis(back, b, 3e-4f);
    }
}

struct DirCase {
    mVec3 dir, up;
    bool withUp;
    mVec3 X, Z;
};

TEST(mBasis, SetDirChoosesTheUpAxis) {
    const float k = 0.6f, l = 0.8f;
    const DirCase cases[] = {
        {mVec3(0, 0, 1), mVec3(0.0f), false, mVec3(1, 0, 0), mVec3(0, -1, 0)},
        {mVec3(0, 0, -1), mVec3(0.0f), false, mVec3(1, 0, 0), mVec3(0, 1, 0)},
        {mVec3(0, 1, 0), mVec3(0.0f), false, mVec3(1, 0, 0), mVec3(0, 0, 1)},
        {mVec3(1, 0, 0), mVec3(0.0f), false, mVec3(0, -1, 0), mVec3(0, 0, 1)},
        // Forward along up, but not vertical: +Z is taken as up.
        {mVec3(1, 0, 0), mVec3(1, 0, 0), true, mVec3(0, -1, 0), mVec3(0, 0, 1)},
        // Forward against up and vertical: up comes from -Y.
        {mVec3(0, 0, 1), mVec3(0, 0, -1), true, mVec3(1, 0, 0), mVec3(0, -1, 0)},
        // A given up that is not parallel: rolled 90 degrees about forward.
        {mVec3(0, 1, 0), mVec3(1, 0, 0), true, mVec3(0, 0, -1), mVec3(1, 0, 0)},
        // Pitched up by atan(0.8 / 0.6): up leans back.
        {mVec3(0, k, l), mVec3(0, 0, 1), true, mVec3(1, 0, 0), mVec3(0, -l, k)},
    };
    for (const DirCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dir.x << " " << c.dir.y << " " << c.dir.z << " up " << c.withUp);
        mBasis b;
        if (c.withUp) b.SetDir(c.dir, c.up);
        else b.SetDir(c.dir);
        ExpectVec(b.Y, c.dir.x, c.dir.y, c.dir.z, 0.0f);
        ExpectVec(b.X, c.X.x, c.X.y, c.X.z, 1e-6f);
        ExpectVec(b.Z, c.Z.x, c.Z.y, c.Z.z, 1e-6f);
    }
}

TEST(mBasis, AxisAngleTurnsRightHanded) {
    mBasis b;
    b.SetAxisAngle(mVec3::ZAxis(), 90.0f);
    ExpectVec(b.X, 0, 1, 0, 1e-7f);  // X goes to Y
    ExpectVec(b.Y, -1, 0, 0, 1e-7f);
    b.SetAxisAngle(mVec3::XAxis(), 90.0f);
    ExpectVec(b.Y, 0, 0, 1, 1e-7f);  // Y goes to Z
    b.SetAxisAngle(mVec3::YAxis(), 90.0f);
    ExpectVec(b.Z, 1, 0, 0, 1e-7f);  // Z goes to X
    // About (1, 1, 1) / sqrt(3) by 120 degrees the axes cycle X -> Y -> Z -> X.
    const float k = float(1.0 / std::sqrt(3.0));
    b.SetAxisAngle(mVec3(k, k, k), 120.0f);
    ExpectVec(b.X, 0, 1, 0, 1e-6f);
    ExpectVec(b.Y, 0, 0, 1, 1e-6f);
    ExpectVec(b.Z, 1, 0, 0, 1e-6f);
}

TEST(mBasis, AxisAngleMatchesTheQuaternion) {
    const mVec3 axes[] = {mVec3(0.6f, 0.0f, -0.8f), mVec3(-0.48f, 0.6f, 0.64f), mVec3::YAxis()};
    for (const mVec3& a : axes) {
        for (float t : {15.0f, -100.0f, 200.0f}) {
            mBasis b, e;
            b.SetAxisAngle(a, t);
            mQuat q;
            q.SetAxisAngle(a, t);
            e.SetQuat(q);
            ExpectBasis(b, e, 1e-6f);
        }
    }
}

TEST(mBasis, QuaternionOfHalfTurnsTakesEachNonTraceBranch) {
    // Half turns have trace -1; the largest diagonal picks the component.
    const mVec3 axes[] = {mVec3::XAxis(), mVec3::YAxis(), mVec3::ZAxis()};
    for (int i = 0; i < 3; ++i) {
        mBasis b;
        b.SetAxisAngle(axes[i], 180.0f);
        mQuat q;
        b.GetQuat(&q);
        const float e[3] = {i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f};
        EXPECT_NEAR(q.x, e[0], 1e-6f);
        EXPECT_NEAR(q.y, e[1], 1e-6f);
        EXPECT_NEAR(q.z, e[2], 1e-6f);
        EXPECT_NEAR(q.w, 0.0f, 1e-6f);
    }
    // A quarter turn about Z keeps the trace positive: (0, 0, -sin 45, cos 45).
    mBasis b;
    b.SetH(90.0f);
    const mQuat q(b);
    EXPECT_NEAR(q.x, 0.0f, 1e-7f);
    EXPECT_NEAR(q.y, 0.0f, 1e-7f);
    EXPECT_NEAR(q.z, -0.70710678f, 1e-6f);
    EXPECT_NEAR(q.w, 0.70710678f, 1e-6f);
}

TEST(mBasis, QuaternionRoundTripsOverRandomOrientations) {
    std::mt19937 rng(kBasisSeed + 1);
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kBasisSeed + 1 << " case " << i);
        const mQuat q = RandomQuat(rng);
        mBasis b;
        b.SetQuat(q);
        mQuat back;
        b.GetQuat(&back);
        ExpectSameQuat(back, q, 4e-6f);
        mBasis again;
        again.SetQuat(back);
        ExpectBasis(again, b, 4e-6f);
    }
}

TEST(mBasis, QuaternionAnglesMatchTheBasis) {
    const float cases[][3] = {{30, 20, 10}, {-120, -60, 170}, {90, 0, 0}, {45, -45, 90}};
    for (const auto& c : cases) {
        mQuat q;
        q.SetHPR(c[0], c[1], c[2]);
        float h, p, r;
        q.GetHPR(&h, &p, &r);
        EXPECT_NEAR(h, c[0], 2e-3f);
        EXPECT_NEAR(p, c[1], 2e-3f);
        EXPECT_NEAR(r, c[2], 2e-3f);
        mVec3 hpr;
        q.GetHPR(&hpr);
        EXPECT_EQ(hpr, mVec3(h, p, r));
        q.SetHP(c[0], c[1]);
        q.GetHP(&h, &p);
        EXPECT_NEAR(h, c[0], 2e-3f);
        EXPECT_NEAR(p, c[1], 2e-3f);
    }
}

TEST(mBasis, SlerpOfBasesGoesHalfWay) {
    mBasis a = mBasis::Identity(), b, r, e;
    b.SetH(90.0f);
    r.Slerp(a, b, 0.5f);
    e.SetH(45.0f);
    ExpectBasis(r, e, 1e-6f);
    a.Slerp(a, b, 1.0f);  // this may be an argument
    ExpectBasis(a, b, 1e-6f);
}

TEST(mBasis, AxisAngleToItselfIsNoTurnAboutItsUp) {
    mBasis b;
    b.SetHPR(30.0f, 20.0f, 10.0f);
    mVec3 axis;
    float angle = 7.0f;
    b.GetAxisAngleTo(b, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    ExpectVec(axis, b.Z.x, b.Z.y, b.Z.z, 0.0f);
}

TEST(mBasis, AxisAngleToKnownTurns) {
    mVec3 axis;
    float angle;
    mBasis to;
    to.SetH(90.0f);
    mBasis::Identity().GetAxisAngleTo(to, &axis, &angle);
    // Either sign pair: the product is 90 degrees about +Z.
    ExpectVec(axis * angle, 0, 0, 90, 1e-3f);
    // 160 about X reads back past -180 and is folded into range.
    to.SetAxisAngle(mVec3::XAxis(), 160.0f);
    mBasis::Identity().GetAxisAngleTo(to, &axis, &angle);
    ExpectVec(axis, 1, 0, 0, 1e-6f);
    EXPECT_NEAR(angle, 160.0f, 1e-3f);
}

TEST(mBasis, AxisAngleToTakesThisToTheTarget) {
    std::mt19937 rng(kBasisSeed + 2);
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kBasisSeed + 2 << " case " << i);
        const mBasis from = RandomBasis(rng), to = RandomBasis(rng);
        mVec3 axis;
        float angle;
        from.GetAxisAngleTo(to, &axis, &angle);
        EXPECT_GE(angle, -180.0f);
        EXPECT_LE(angle, 180.0f);
        mBasis turn, result;
        turn.SetAxisAngle(axis, angle);
        result.Xform(from, turn);
        ExpectBasis(result, to, 1e-3f);
    }
}

TEST(mBasis, OrthonormalizeKeepsZThenY) {
    mBasis b(mVec3(1, 1, 0), mVec3(0, 1, 1), mVec3(0, 0, 2));
    b.Orthonormalize();
    ExpectBasis(b, mBasis::Identity(), 1e-7f);

    std::mt19937 rng(kBasisSeed + 3);
    std::uniform_real_distribution<float> d(-0.2f, 0.2f);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kBasisSeed + 3 << " case " << i);
        mBasis s = RandomBasis(rng);
        s.X += mVec3(d(rng), d(rng), d(rng));
        s.Y += mVec3(d(rng), d(rng), d(rng));
        s.Z.Scale(1.5f);
        mVec3 zdir = s.Z;
        zdir.Normalize();
        s.Orthonormalize();
        ExpectVec(s.Z, zdir.x, zdir.y, zdir.z, 1e-6f);
        EXPECT_NEAR(s.X.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(s.Y.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(s.X.Dot(s.Y), 0.0f, 1e-6f);
        EXPECT_NEAR(s.X.Dot(s.Z), 0.0f, 1e-6f);
        EXPECT_NEAR(s.Y.Dot(s.Z), 0.0f, 1e-6f);
    }
}

// a = a quarter turn about X, b = a quarter turn about Z. a then b sends X to b's X,
// Y (via Z) to Z, Z (via -Y) to +X; the other order differs.
TEST(mBasis, ProductsInRowVectorOrder) {
    mBasis a, b, ab, ba;
    a.SetAxisAngle(mVec3::XAxis(), 90.0f);
    b.SetH(90.0f);
    ab.Xform(a, b);
    ExpectVec(ab.X, 0, 1, 0, 1e-6f);
    ExpectVec(ab.Y, 0, 0, 1, 1e-6f);
    ExpectVec(ab.Z, 1, 0, 0, 1e-6f);
    ba.Xform(b, a);
    ExpectVec(ba.X, 0, 0, 1, 1e-6f);

    // Expressing the product in b gives a back; the transpose undoes an orthonormal b.
    mBasis r;
    r.XformInv(ab, b);
    ExpectBasis(r, a, 1e-6f);
    mBasis t = b;
    t.Inverse(t);
    r.Xform(b, t);
    ExpectBasis(r, mBasis::Identity(), 1e-6f);
}

TEST(mBasis, ProductsMayAliasTheirArguments) {
    std::mt19937 rng(kBasisSeed + 4);
    const mBasis a = RandomBasis(rng), b = RandomBasis(rng);
    mBasis e, r;
    e.Xform(a, b);
    r = a;
    r.Xform(r, b);
    ExpectBasis(r, e, 0.0f);
    r = b;
    r.Xform(a, r);
    ExpectBasis(r, e, 0.0f);
    e.XformInv(a, b);
    r = a;
    r.XformInv(r, b);
    ExpectBasis(r, e, 0.0f);
    r = b;
    r.XformInv(a, r);
    ExpectBasis(r, e, 0.0f);
}

TEST(mBasis, VectorTransforms) {
    mBasis b;
    b.SetH(90.0f);
    mVec3 v(1, 2, 3);
    v.Xform(v, b);  // 1 * (0, 1, 0) + 2 * (-1, 0, 0) + 3 * (0, 0, 1)
    ExpectVec(v, -2, 1, 3, 1e-6f);
    v.XformInv(v, b);
    ExpectVec(v, 1, 2, 3, 1e-6f);
    // XformInv is only a projection on the rows: for a scaled basis it is not the inverse.
    const mBasis s(mVec3(2, 0, 0), mVec3(0, 2, 0), mVec3(0, 0, 2));
    v.Set(1, 1, 1);
    v.XformInv(v, s);
    ExpectVec(v, 2, 2, 2, 0.0f);
}

TEST(mBasis, PreScaleScalesTheRows) {
    mBasis b = mBasis::Identity();
    b.PreScale(mVec3(2, 3, 4));
    ExpectVec(b.X, 2, 0, 0, 0.0f);
    ExpectVec(b.Y, 0, 3, 0, 0.0f);
    ExpectVec(b.Z, 0, 0, 4, 0.0f);
    EXPECT_FALSE(b.ApproxEqual(mBasis::Identity(), 0.5f));
    EXPECT_TRUE(b.ApproxEqual(mBasis::Identity(), 3.0f));
}

}  // namespace
