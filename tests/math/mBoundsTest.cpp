// Bounding volumes: the box's empty state and extension, containment answers of
// boxes, spheres and planes, volumes moved by frames, and view-volume clipping.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "math/mBox.h"
#include "math/mFrustum.h"
#include "math/mOCS.h"
#include "math/mPlane.h"
#include "math/mSphere.h"

#include "tests/math/MathTestHelpers.h"

namespace {

constexpr unsigned kBoundsSeed = 777;

using mathtest::ExpectVec;

void ExpectBox(const mBox& b, const mVec3& mn, const mVec3& mx, float tol) {
    ExpectVec(b.min, mn.x, mn.y, mn.z, tol);
    ExpectVec(b.max, mx.x, mx.y, mx.z, tol);
}

using mathtest::Bits;

mBox Empty() {
    mBox b;
    b.SetEmpty();
    return b;
}

mBox Cube(float lo, float hi) { return mBox(mVec3(lo), mVec3(hi)); }

// --- mBox ---

TEST(mBox, EmptyStateIsMaxFloatInverted) {
    const mBox b = Empty();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Bits(b.min[i]), 0x7F7FFFFFu);
        EXPECT_EQ(Bits(b.max[i]), 0xFF7FFFFFu);
    }
    EXPECT_TRUE(b.IsEmpty());
}

TEST(mBox, EmptyOnlyWhenInvertedOnEveryAxis) {
    struct Case {
        mBox box;
        bool empty;
    };
    const Case cases[] = {
        {mBox(mVec3(1, 1, 1), mVec3(0, 0, 0)), true},
        {mBox(mVec3(1, 0, 0), mVec3(0, 1, 1)), false},  // inverted on x alone
        {mBox(mVec3(1, 1, 0), mVec3(0, 0, 1)), false},
        {mBox(mVec3(2, 2, 2), mVec3(2, 2, 2)), false},  // a single point
        {Cube(-1, 1), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.box.IsEmpty(), c.empty);
}

TEST(mBox, ExtendFromEmpty) {
    mBox b = Empty();
    b.Extend(mVec3(1, -2, 3));
    EXPECT_EQ(b, mBox(mVec3(1, -2, 3), mVec3(1, -2, 3)));
    EXPECT_FALSE(b.IsEmpty());
    b.Extend(mVec3(-1, 0, 5));
    EXPECT_EQ(b, mBox(mVec3(-1, -2, 3), mVec3(1, 0, 5)));
}

TEST(mBox, ExtendByStridedPoints) {
    // Points inside larger records: the stride skips the rest of each record.
    struct Vertex {
        mVec3 position;
        mVec3 normal;
    };
    Vertex v[3];
    v[0] = {mVec3(1, 2, 3), mVec3(100.0f)};
    v[1] = {mVec3(-4, 5, 0), mVec3(-100.0f)};
    v[2] = {mVec3(2, -6, 1), mVec3(100.0f)};
    mBox b = Empty();
    b.Extend(3, &v[0].position, sizeof(Vertex));
    EXPECT_EQ(b, mBox(mVec3(-4, -6, 0), mVec3(2, 5, 3)));
    mBox none = Empty();
    none.Extend(0, &v[0].position, sizeof(Vertex));
    EXPECT_TRUE(none.IsEmpty());
}

TEST(mBox, ExtendByBox) {
    mBox b = Cube(0, 1);
    b.Extend(Empty());
    EXPECT_EQ(b, Cube(0, 1));
    b.Extend(mBox(mVec3(-1, 0.5f, 0.5f), mVec3(0.5f, 0.5f, 4)));
    EXPECT_EQ(b, mBox(mVec3(-1, 0, 0), mVec3(1, 1, 4)));
    mBox e = Empty();
    e.Extend(Cube(2, 3));
    EXPECT_EQ(e, Cube(2, 3));
}

TEST(mBox, RetractIntersects) {
    mBox b = Cube(0, 2);
    b.Retract(mBox(mVec3(1, -1, 1), mVec3(3, 1, 1.5f)));
    EXPECT_EQ(b, mBox(mVec3(1, 0, 1), mVec3(2, 1, 1.5f)));
    // Disjoint on one axis only: the whole box becomes the empty state, never a box
    // that is inverted on one axis and so not empty.
    b = Cube(0, 2);
    b.Retract(mBox(mVec3(3, 0, 0), mVec3(4, 2, 2)));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b, Empty());
    // Touching faces leave a flat box.
    b = Cube(0, 2);
    b.Retract(mBox(mVec3(2, 0, 0), mVec3(4, 2, 2)));
    EXPECT_EQ(b, mBox(mVec3(2, 0, 0), mVec3(2, 2, 2)));
}

TEST(mBox, SurroundSphere) {
    mBox b;
    b.Surround(mSphere(mVec3(1, 2, 3), 2.0f));
    EXPECT_EQ(b, mBox(mVec3(-1, 0, 1), mVec3(3, 4, 5)));
    b.Surround(mSphere(mVec3(1, 2, 3), 0.0f));
    EXPECT_EQ(b, Empty());
}

TEST(mBox, SizeCentreRadiusGrowScale) {
    const mBox b(mVec3(0, 0, 0), mVec3(2, 4, 4));
    mVec3 v;
    b.GetCenter(&v);
    EXPECT_EQ(v, mVec3(1, 2, 2));
    b.GetSize(&v);
    EXPECT_EQ(v, mVec3(2, 4, 4));
    EXPECT_EQ(b.GetRadius(), 3.0f);  // half of sqrt(4 + 16 + 16)
    mBox g = b;
    g.Grow(mVec3(1, 0, 0.5f));
    EXPECT_EQ(g, mBox(mVec3(-1, 0, -0.5f), mVec3(3, 4, 4.5f)));
    mBox s;
    s.Scale(b, mVec3(2, -1, 0.5f));
    // The negative axis comes out inverted: no reordering.
    EXPECT_EQ(s, mBox(mVec3(0, -0.0f, 0), mVec3(4, -4, 2)));
}

TEST(mBox, CornerNumbering) {
    const mBox b(mVec3(1, 2, 3), mVec3(4, 5, 6));
    mVec3 c[8];
    b.GetCorners(c);
    const mVec3 e[8] = {mVec3(1, 2, 3), mVec3(1, 2, 6), mVec3(1, 5, 3), mVec3(1, 5, 6),
                        mVec3(4, 2, 3), mVec3(4, 2, 6), mVec3(4, 5, 3), mVec3(4, 5, 6)};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], e[i]) << i;
}

TEST(mBox, ContainsPointInclusive) {
    const mBox b = Cube(0, 1);
    struct Case {
        mVec3 p;
        int answer;
    };
    const Case cases[] = {{mVec3(0.5f), 2},         {mVec3(1, 0.5f, 0.5f), 2}, {mVec3(0, 0, 0), 2},
                          {mVec3(1, 1, 1), 2},      {mVec3(1.0001f, 0.5f, 0.5f), 0},
                          {mVec3(0.5f, -1e-6f, 0.5f), 0}};
    for (const Case& c : cases) EXPECT_EQ(b.Contains(c.p), c.answer) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(mBox, ContainsBox) {
    const mBox b = Cube(0, 1);
    struct Case {
        mBox other;
        int answer;
    };
    const Case cases[] = {
        {Cube(0.25f, 0.75f), 2},
        {Cube(0, 1), 2},                                         // identical
        {mBox(mVec3(1, 0, 0), mVec3(2, 1, 1)), 1},               // sharing a face
        {mBox(mVec3(1, 1, 1), mVec3(2, 2, 2)), 1},               // sharing a corner
        {mBox(mVec3(0.5f, 0.5f, 0.5f), mVec3(2, 2, 2)), 1},      // overlapping
        {Cube(-1, 2), 1},                                        // around it
        {mBox(mVec3(1.01f, 0, 0), mVec3(2, 1, 1)), 0},           // apart on x
        {mBox(mVec3(0, 0, -2), mVec3(1, 1, -0.01f)), 0},         // apart on z
    };
    for (const Case& c : cases) EXPECT_EQ(b.Contains(c.other), c.answer) << c.other.min.x << " " << c.other.max.x;
}

TEST(mBox, ContainsSphere) {
    const mBox b = Cube(0, 10);
    struct Case {
        mSphere s;
        int answer;
    };
    const Case cases[] = {
        {mSphere(mVec3(5, 5, 5), 2), 2},
        {mSphere(mVec3(5, 5, 9), 2), 1},         // centre inside, closer than r to a face
        {mSphere(mVec3(5, 5, 8), 2), 2},         // exactly r from the face
        {mSphere(mVec3(5, 5, 11), 2), 1},        // centre outside, 1 from the face
        {mSphere(mVec3(5, 5, 12), 2), 1},        // touching from outside
        {mSphere(mVec3(5, 5, 13), 2), 0},
        {mSphere(mVec3(11.5f, 11.5f, 5), 2), 0}, // past an edge: 1.5^2 + 1.5^2 > 4
        {mSphere(mVec3(11, 11, 5), 2), 1},       // 1 + 1 <= 4
    };
    for (const Case& c : cases) EXPECT_EQ(b.Contains(c.s), c.answer) << c.s.x << " " << c.s.y << " " << c.s.z;
    EXPECT_EQ(Empty().Contains(mSphere(mVec3(0.0f), 1e30f)), 0);
}

TEST(mBox, MovedByAFrameIsTheTightBox) {
    mBasis quarter;
    quarter.SetH(90.0f);
    const mOCS f(mVec3(10, 0, 0), quarter);
    mBox b;
    b.Xform(mBox(mVec3(-1, -2, -3), mVec3(1, 2, 3)), f);
    // Half extents (1, 2, 3) turned a quarter: (2, 1, 3) about (10, 0, 0).
    ExpectBox(b, mVec3(8, -1, -3), mVec3(12, 1, 3), 1e-6f);

    mBasis eighth;
    eighth.SetH(45.0f);
    b.Xform(Cube(-1, 1), mOCS(mVec3(0.0f), eighth));
    const float r2 = std::sqrt(2.0f);
    ExpectBox(b, mVec3(-r2, -r2, -1), mVec3(r2, r2, 1), 1e-6f);

    // Expressed in a turned frame the box around its corners grows the same way.
    b.XformInv(Cube(-1, 1), mOCS(mVec3(0.0f), eighth));
    ExpectBox(b, mVec3(-r2, -r2, -1), mVec3(r2, r2, 1), 1e-6f);
    b.XformInv(mBox(mVec3(8, -1, -3), mVec3(12, 1, 3)), f);
    ExpectBox(b, mVec3(-1, -2, -3), mVec3(1, 2, 3), 1e-6f);

    b.Xform(Empty(), f);
    EXPECT_EQ(b, Empty());
    b.XformInv(Empty(), f);
    EXPECT_EQ(b, Empty());
}

TEST(mBox, MovedBoxHoldsTheMovedCorners) {
    std::mt19937 rng(kBoundsSeed);
    std::uniform_real_distribution<float> a(-180.0f, 180.0f), p(-50.0f, 50.0f), e(0.1f, 5.0f);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kBoundsSeed << " case " << i);
        mOCS f;
        f.basis.SetHPR(a(rng), a(rng) * 0.5f, a(rng));
        f.position.Set(p(rng), p(rng), p(rng));
        const mVec3 c(p(rng), p(rng), p(rng));
        const mVec3 h(e(rng), e(rng), e(rng));
        const mBox src(c - h, c + h);
        mBox moved, around;
        moved.Xform(src, f);
        mVec3 corners[8];
        src.GetCorners(corners);
        around.SetEmpty();
        for (mVec3& k : corners) {
            k.Xform(k, f);
            around.Extend(k);
        }
        // The tight box is the box around the moved corners.
        EXPECT_TRUE(moved.min.ApproxEqual(around.min, 1e-4f));
        EXPECT_TRUE(moved.max.ApproxEqual(around.max, 1e-4f));
    }
}

// --- mSphere ---

TEST(mSphere, EmptyWhenRadiusIsNotPositive) {
    mSphere s(mVec3(1, 2, 3), 0.5f);
    EXPECT_FALSE(s.IsEmpty());
    s.SetEmpty();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetRadius(), -1.0f);
    EXPECT_EQ(s.GetCenter(), mVec3(1, 2, 3));
    EXPECT_TRUE(mSphere(mVec3(0.0f), 0.0f).IsEmpty());
    s.Set(mVec3(4, 5, 6), 3.0f);
    s.SetCenter(mVec3(7, 8, 9));
    EXPECT_EQ(s.GetCenter(), mVec3(7, 8, 9));
    EXPECT_EQ(s.GetRadiusSquared(), 9.0f);
}

TEST(mSphere, ContainsPoint) {
    const mSphere s(mVec3(1, 1, 1), 2.0f);
    EXPECT_EQ(s.Contains(mVec3(1, 1, 1)), 2);
    EXPECT_EQ(s.Contains(mVec3(3, 1, 1)), 2);  // on the surface
    EXPECT_EQ(s.Contains(mVec3(3.001f, 1, 1)), 0);
}

TEST(mSphere, ContainsSphere) {
    const mSphere s(mVec3(0.0f), 3.0f);
    struct Case {
        mSphere other;
        int answer;
    };
    const Case cases[] = {
        {mSphere(mVec3(0.0f), 0.0f), 0},        // empty: never contained
        {mSphere(mVec3(1, 0, 0), -1.0f), 0},
        {mSphere(mVec3(1, 0, 0), 1.0f), 2},
        {mSphere(mVec3(2, 0, 0), 1.0f), 2},     // touching from inside
        {mSphere(mVec3(2.5f, 0, 0), 1.0f), 1},
        {mSphere(mVec3(4, 0, 0), 1.0f), 1},     // touching from outside
        {mSphere(mVec3(4.01f, 0, 0), 1.0f), 0},
        {mSphere(mVec3(0.0f), 3.0f), 1},        // the same sphere only overlaps
        {mSphere(mVec3(0.0f), 5.0f), 1},        // around it
    };
    for (const Case& c : cases) EXPECT_EQ(s.Contains(c.other), c.answer) << c.other.x << " r " << c.other.radius;
}

TEST(mSphere, ContainsBox) {
    const mSphere s(mVec3(0.0f), 2.0f);
    struct Case {
        mBox box;
        int answer;
    };
    const Case cases[] = {
        {Cube(-1, 1), 2},                                           // farthest corner sqrt(3)
        {Cube(-1.2f, 1.2f), 1},                                     // farthest corner sqrt(4.32)
        {mBox(mVec3(1, -0.5f, -0.5f), mVec3(3, 0.5f, 0.5f)), 1},
        {mBox(mVec3(2, -0.5f, -0.5f), mVec3(3, 0.5f, 0.5f)), 1},    // touching
        {mBox(mVec3(2.01f, -0.5f, -0.5f), mVec3(3, 0.5f, 0.5f)), 0},
        {mBox(mVec3(-3, -0.5f, -0.5f), mVec3(-2.01f, 0.5f, 0.5f)), 0},
        // Clear of the sphere only across the diagonal (nearest corner 2.12 away): no
        // single axis separates it, so the answer stays 1.
        {mBox(mVec3(1.5f, 1.5f, -0.1f), mVec3(3, 3, 0.1f)), 1},
        {Empty(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(s.Contains(c.box), c.answer) << c.box.min.x << " " << c.box.max.x;
}

TEST(mSphere, MovedByAFrameKeepsItsRadius) {
    mBasis quarter;
    quarter.SetH(90.0f);
    const mOCS f(mVec3(1, 2, 3), quarter);
    mSphere s(mVec3(1, 0, 0), 4.0f);
    s.Xform(s, f);
    ExpectVec(s.GetCenter(), 1, 3, 3, 1e-6f);
    EXPECT_EQ(s.radius, 4.0f);
    s.XformInv(s, f);
    ExpectVec(s.GetCenter(), 1, 0, 0, 1e-6f);
    EXPECT_EQ(s.radius, 4.0f);
}

// --- mPlane ---

TEST(mPlane, ThroughThreePoints) {
    mPlane pl;
    pl.Set(mVec3(0, 0, 1), mVec3(1, 0, 1), mVec3(1, 1, 1));
    EXPECT_EQ(pl.GetNormal(), mVec3(0, 0, 1));
    EXPECT_EQ(pl.GetOffset(), 1.0f);
    EXPECT_EQ(pl.Distance(mVec3(5, 5, 3)), 2.0f);
    EXPECT_EQ(pl.Distance(mVec3(5, 5, 0)), -1.0f);
    EXPECT_EQ(pl.Contains(mVec3(7, -3, 1)), 2);  // on the plane: inside
    EXPECT_EQ(pl.Contains(mVec3(0, 0, 0.999f)), 0);
    // Points on one line give a zero normal, and no NaN.
    pl.Set(mVec3(0, 0, 0), mVec3(1, 1, 1), mVec3(2, 2, 2));
    EXPECT_EQ(pl.GetNormal(), mVec3(0, 0, 0));
    EXPECT_EQ(pl.GetOffset(), 0.0f);
}

TEST(mPlane, MovedByAFrameKeepsSignedDistances) {
    std::mt19937 rng(kBoundsSeed + 1);
    std::uniform_real_distribution<float> a(-180.0f, 180.0f), p(-20.0f, 20.0f);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kBoundsSeed + 1 << " case " << i);
        mOCS f;
        f.basis.SetHPR(a(rng), a(rng) * 0.5f, a(rng));
        f.position.Set(p(rng), p(rng), p(rng));
        mVec3 n(p(rng), p(rng), p(rng));
        n.Normalize();
        const mPlane local(n, p(rng));
        const mVec3 q(p(rng), p(rng), p(rng));
        mPlane world;
        world.Xform(local, f);
        mVec3 wq;
        wq.Xform(q, f);
        EXPECT_NEAR(world.Distance(wq), local.Distance(q), 1e-3f);
        mPlane back = world;
        back.XformInv(back, f);
        EXPECT_TRUE(back.GetNormal().ApproxEqual(n, 1e-5f));
        EXPECT_NEAR(back.d, local.d, 1e-3f);
    }
}

TEST(mPlane, IntersectionOfThreePlanes) {
    mVec3 out(7.0f);
    EXPECT_TRUE(mPlane::Intersection(mPlane(mVec3(1, 0, 0), 2), mPlane(mVec3(0, 1, 0), -3), mPlane(mVec3(0, 0, 1), 4),
                                     &out));
    EXPECT_EQ(out, mVec3(2, -3, 4));
    // x + y = 2 (normalised), y = 1, z = 0 meet at (1, 1, 0).
    const float k = float(1.0 / std::sqrt(2.0));
    EXPECT_TRUE(mPlane::Intersection(mPlane(mVec3(k, k, 0), 2 * k), mPlane(mVec3(0, 1, 0), 1),
                                     mPlane(mVec3(0, 0, 1), 0), &out));
    ExpectVec(out, 1, 1, 0, 1e-6f);

    // Two parallel planes (also facing apart), or three through one line: no point,
    // and out is left alone.
    out.Set(7, 7, 7);
    EXPECT_FALSE(mPlane::Intersection(mPlane(mVec3(1, 0, 0), 0), mPlane(mVec3(1, 0, 0), 5), mPlane(mVec3(0, 1, 0), 1),
                                      &out));
    EXPECT_FALSE(mPlane::Intersection(mPlane(mVec3(0, 0, 1), 0), mPlane(mVec3(1, 0, 0), 1), mPlane(mVec3(0, 0, -1), 2),
                                      &out));
    EXPECT_FALSE(mPlane::Intersection(mPlane(mVec3(1, 0, 0), 0), mPlane(mVec3(0, 1, 0), 0), mPlane(mVec3(k, k, 0), 0),
                                      &out));
    EXPECT_EQ(out, mVec3(7, 7, 7));
}

// --- mFrustum ---

mFrustum Ortho() {
    mFrustum f;
    f.SetOrtho(1, 10, -2, 2, 3, -3);
    return f;
}

TEST(mFrustum, OrthoCorners) {
    mVec3 c[8];
    Ortho().GetCorners(c);
    EXPECT_EQ(c[0], mVec3(-2, 1, -3));
    EXPECT_EQ(c[7], mVec3(2, 10, 3));
    // Bit 2 far, bit 1 top, bit 0 right.
    EXPECT_EQ(c[1], mVec3(2, 1, -3));
    EXPECT_EQ(c[2], mVec3(-2, 1, 3));
    EXPECT_EQ(c[4], mVec3(-2, 10, -3));
    EXPECT_EQ(c[6], mVec3(-2, 10, 3));
}

TEST(mFrustum, OrthoReadsBack) {
    const mFrustum f = Ortho();
    EXPECT_TRUE(f.IsOrtho());
    float n, fa, l, r, t, b;
    f.GetOrtho(&n, &fa, &l, &r, &t, &b);
    EXPECT_EQ(n, 1.0f);
    EXPECT_EQ(fa, 10.0f);
    EXPECT_EQ(l, -2.0f);
    EXPECT_EQ(r, 2.0f);
    EXPECT_EQ(t, 3.0f);
    EXPECT_EQ(b, -3.0f);
}

// 90 by 60 degrees from 1 to 100: on the near plane x runs over [-1, 1] and z over
// [-tan 30, tan 30].
TEST(mFrustum, PerspectiveReadsBack) {
    mFrustum f;
    f.SetFOV(90.0f, 60.0f, 1.0f, 100.0f);
    EXPECT_FALSE(f.IsOrtho());
    float h, v;
    f.GetFOV(&h, &v);
    EXPECT_NEAR(h, 90.0f, 1e-4f);
    EXPECT_NEAR(v, 60.0f, 1e-4f);
    EXPECT_EQ(f.GetHFOV(), h);
    float n, fa, l, r, t, b;
    f.GetPerspective(&n, &fa, &l, &r, &t, &b);
    const float t30 = float(std::tan(30.0 * 3.14159265358979 / 180.0));
    EXPECT_EQ(n, 1.0f);
    EXPECT_EQ(fa, 100.0f);
    EXPECT_NEAR(l, -1.0f, 1e-6f);
    EXPECT_NEAR(r, 1.0f, 1e-6f);
    EXPECT_NEAR(t, t30, 1e-6f);
    EXPECT_NEAR(b, -t30, 1e-6f);
    mVec3 c[8];
    f.GetCorners(c);
    ExpectVec(c[0], -1, 1, -t30, 1e-5f);
    ExpectVec(c[7], 100, 100, 100 * t30, 1e-3f);
}

TEST(mFrustum, ClipPoints) {
    const mFrustum f = Ortho();
    struct Case {
        mVec3 p;
        unsigned mask, answer;
    };
    const Case cases[] = {
        {mVec3(0, 5, 0), 0x40, 0x7F},
        {mVec3(-2, 5, 0), 0x40, 0x7F},   // on the left plane: inside
        {mVec3(2, 10, 3), 0x40, 0x7F},   // on a corner
        {mVec3(-2.5f, 5, 0), 0x40, 0},   // left of it
        {mVec3(0, 0.5f, 0), 0x40, 0},    // before the near plane
        // Planes in the mask are never tested: outside left, but left is known.
        {mVec3(-2.5f, 5, 0), 0x44, 0x7F},
        {mVec3(0, 5, 0), 0x00, 0x3F},
        {mVec3(0, 5, 0), 0x03, 0x3F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.Clip(c.p, c.mask), c.answer) << c.p.x << " " << c.p.y << " " << c.p.z << " mask " << c.mask;
    }
}

TEST(mFrustum, ClipSpheres) {
    const mFrustum f = Ortho();
    struct Case {
        mSphere s;
        unsigned mask, answer;
    };
    const Case cases[] = {
        {mSphere(mVec3(0, 5, 0), 1), 0x40, 0x7F},
        {mSphere(mVec3(-1, 5, 0), 1), 0x40, 0x7F},   // touching left from inside
        {mSphere(mVec3(-2, 5, 0), 1), 0x40, 0x7B},   // straddling left: its bit stays clear
        {mSphere(mVec3(-3, 5, 0), 1), 0x40, 0x7B},   // touching left from outside
        {mSphere(mVec3(-3.5f, 5, 0), 1), 0x40, 0},
        {mSphere(mVec3(-3.5f, 5, 0), 1), 0x44, 0x7F}, // left already known: not tested
        {mSphere(mVec3(0, 5, 0), 3.5f), 0x40, 0x43},  // over left, right, top, bottom
    };
    for (const Case& c : cases) EXPECT_EQ(f.Clip(c.s, c.mask), c.answer) << c.s.x << " r " << c.s.radius;
}

TEST(mFrustum, ClipBoxes) {
    const mFrustum f = Ortho();
    struct Case {
        mBox b;
        unsigned mask, answer;
    };
    const Case cases[] = {
        {mBox(mVec3(-1, 2, -1), mVec3(1, 3, 1)), 0x40, 0x7F},
        {mBox(mVec3(-2, 1, -3), mVec3(2, 10, 3)), 0x40, 0x7F},   // the volume itself
        {mBox(mVec3(-3, 2, -1), mVec3(-1, 3, 1)), 0x40, 0x7B},   // over the left plane
        {mBox(mVec3(-3, 2, -1), mVec3(-2, 3, 1)), 0x40, 0x7B},   // touching left from outside
        {mBox(mVec3(-4, 2, -1), mVec3(-2.5f, 3, 1)), 0x40, 0},
        {mBox(mVec3(-1, 11, -1), mVec3(1, 12, 1)), 0x40, 0},     // beyond far
        {mBox(mVec3(-4, 2, -1), mVec3(-2.5f, 3, 1)), 0x44, 0x7F},
        {mBox(mVec3(-5, 0, -5), mVec3(5, 11, 5)), 0x40, 0x40},   // around the volume
    };
    for (const Case& c : cases) EXPECT_EQ(f.Clip(c.b, c.mask), c.answer) << c.b.min.x << " " << c.b.max.x;
}

TEST(mFrustum, ClipAgainstPerspectiveVolume) {
    mFrustum f;
    f.SetFOV(90.0f, 90.0f, 1.0f, 100.0f);
    EXPECT_EQ(f.Clip(mSphere(mVec3(0, 50, 0), 5), 0x40), 0x7Fu);
    // At depth 10 the left plane is x = -10: a sphere centred there straddles it.
    EXPECT_EQ(f.Clip(mSphere(mVec3(-10, 10, 0), 1), 0x40), 0x7Bu);
    EXPECT_EQ(f.Clip(mSphere(mVec3(-12, 10, 0), 1), 0x40), 0u);
    EXPECT_EQ(f.Clip(mSphere(mVec3(0, -5, 0), 1), 0x40), 0u);  // behind the viewer
    EXPECT_EQ(f.Clip(mBox(mVec3(-1, 20, -1), mVec3(1, 30, 1)), 0x40), 0x7Fu);
    EXPECT_EQ(f.Clip(mBox(mVec3(-1, 90, -1), mVec3(1, 110, 1)), 0x40), 0x7Du);  // over far
}

TEST(mFrustum, MovedByAFrame) {
    mBasis quarter;
    quarter.SetH(90.0f);
    const mOCS cam(mVec3(5, 0, 0), quarter);
    mFrustum w;
    w.Xform(Ortho(), cam);
    mVec3 local[8], world[8];
    Ortho().GetCorners(local);
    w.GetCorners(world);
    for (int i = 0; i < 8; ++i) {
        mVec3 e;
        e.Xform(local[i], cam);
        EXPECT_TRUE(world[i].ApproxEqual(e, 1e-5f)) << i;
    }
    // Facing -X from (5, 0, 0): a point at (0, 0, 0) is 5 ahead, inside.
    EXPECT_EQ(w.Clip(mVec3(0, 0, 0), 0x40), 0x7Fu);
    EXPECT_EQ(w.Clip(mVec3(6, 0, 0), 0x40), 0u);
    w.XformInv(w, cam);
    for (int i = 0; i < mFrustum::kPlanes; ++i) {
        EXPECT_TRUE(w.plane[i].GetNormal().ApproxEqual(Ortho().plane[i].GetNormal(), 1e-6f)) << i;
        EXPECT_NEAR(w.plane[i].d, Ortho().plane[i].d, 1e-5f) << i;
    }
}

// A cube volume, turned and placed.
mFrustum CubeVolume(const mBasis& b, const mVec3& at) {
    mFrustum f;
    f.SetOrtho(-1, 1, -1, 1, 1, -1);
    f.Xform(f, mOCS(at, b));
    return f;
}

TEST(mFrustum, ClipVolumeAgainstVolume) {
    const mFrustum f = Ortho();
    EXPECT_EQ(f.Clip(f, 0x40), 0x40u);  // overlap reports no containment bits
    EXPECT_EQ(f.Clip(f, 0x45), 0x45u);
    EXPECT_EQ(f.Clip(CubeVolume(mBasis::Identity(), mVec3(0, 5, 0)), 0x40), 0x40u);
    EXPECT_EQ(f.Clip(CubeVolume(mBasis::Identity(), mVec3(0, 20, 0)), 0x40), 0u);
    mFrustum persp;
    persp.SetFOV(60.0f, 40.0f, 0.5f, 50.0f);
    EXPECT_EQ(persp.Clip(CubeVolume(mBasis::Identity(), mVec3(0, 20, 0)), 0x40), 0x40u);
    EXPECT_EQ(persp.Clip(CubeVolume(mBasis::Identity(), mVec3(0, -3, 0)), 0x40), 0u);
}

// Two cubes meeting edge to edge: A turned 45 degrees about Z has an edge along Z at
// x = sqrt 2; B turned 45 degrees about Y has an edge along Y at its x - sqrt 2. Only
// the cross product of those two edges (the X axis) separates them, and only when
// the gap is positive: on every face normal their shadows overlap.
TEST(mFrustum, ClipVolumesApartOnlyAcrossAnEdgePair) {
    mBasis aTurn, bTurn;
    aTurn.SetAxisAngle(mVec3::ZAxis(), 45.0f);
    bTurn.SetAxisAngle(mVec3::YAxis(), 45.0f);
    const float r2 = std::sqrt(2.0f);
    const mFrustum a = CubeVolume(aTurn, mVec3(0.0f));
    EXPECT_EQ(a.Clip(CubeVolume(bTurn, mVec3(2 * r2 + 0.1f, 0, 0)), 0x40), 0u);
    EXPECT_EQ(a.Clip(CubeVolume(bTurn, mVec3(2 * r2 - 0.1f, 0, 0)), 0x40), 0x40u);
}

}  // namespace
