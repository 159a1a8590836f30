// Swept spheres against spheres, segments, capsules, boxes and triangles, and moves
// carried into frames. Expected contacts are worked by hand or, for the seeded sweep,
// from a closed form in double precision written here.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/mCollideInfo.h"
#include "math/mBox.h"
#include "math/mCapsule.h"
#include "math/mCollideHit.h"
#include "math/mOCS.h"
#include "math/mSphere.h"
#include "math/mTriangle.h"

#include "tests/math/MathTestHelpers.h"

namespace {

using mathtest::ExpectVec;
using mathtest::kRoot2;
using mathtest::kRoot3;
using mathtest::Unit;

// A move from `from` along a unit direction over length.
mCollideInfo Move(const mVec3& from, const mVec3& dir, float length) {
    mCollideInfo info;
    info.start = from;
    info.dir = dir;
    info.length = length;
    info.end = from + dir * length;
    return info;
}

using mathtest::Tri;

// The right triangle (0,0,0) (4,0,0) (0,4,0), facing +Z.
mTriangle FlatWithFlags(unsigned flags) { return Tri(mVec3(0, 0, 0), mVec3(4, 0, 0), mVec3(0, 4, 0), flags); }

TEST(mCollideInfo, XformInvMovesPointsAndDirection) {
    // Local X is world +Y and local Y world -X, placed at (10, 0, 0).
    const mOCS f(mVec3(10, 0, 0), mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1)));
    mCollideInfo info = Move(mVec3(10, 5, 2), mVec3(1, 0, 0), 3.0f);
    mCollideInfo local;
    local.XformInv(info, f);
    ExpectVec(local.start, 5, 0, 2, 0);
    ExpectVec(local.end, 5, -3, 2, 0);
    ExpectVec(local.dir, 0, -1, 0, 0);
    EXPECT_EQ(local.length, 3.0f);
    info.XformInv(info, f);
    ExpectVec(info.start, 5, 0, 2, 0);
    ExpectVec(info.end, 5, -3, 2, 0);
    ExpectVec(info.dir, 0, -1, 0, 0);
}

// --- spheres ---

TEST(mSphereCollide, Sphere) {
    const mSphere me(mVec3(0, 0, 0), 1.0f);
    const mCollideInfo info = Move(me.GetCenter(), mVec3(1, 0, 0), 10.0f);
    mCollideHit h;
    // Touching when the centres are 2 apart: at x = 3, 0.3 of the move.
    ASSERT_TRUE(me.Collide(info, mSphere(mVec3(5, 0, 0), 1.0f), &h, false));
    ExpectVec(h.position, 3, 0, 0);
    ExpectVec(h.contact, 4, 0, 0);
    ExpectVec(h.normal, -1, 0, 0);
    EXPECT_NEAR(h.distance, 3.0f, 1e-5f);
    // Grazing: the centres pass exactly 2 apart.
    ASSERT_TRUE(me.Collide(info, mSphere(mVec3(5, 2, 0), 1.0f), &h, false));
    ExpectVec(h.position, 5, 0, 0);
    ExpectVec(h.contact, 5, 1, 0);
    ExpectVec(h.normal, 0, -1, 0);
    EXPECT_FALSE(me.Collide(info, mSphere(mVec3(5, 2.5f, 0), 1.0f), &h, false));  // passes by
    EXPECT_FALSE(me.Collide(info, mSphere(mVec3(15, 0, 0), 1.0f), &h, false));    // beyond the move
    EXPECT_FALSE(me.Collide(info, mSphere(mVec3(-5, 0, 0), 1.0f), &h, true));     // moving apart

    // Already touching: only with allowInitialOverlap, at distance 0.
    const mSphere near(mVec3(1.5f, 0, 0), 1.0f);
    EXPECT_FALSE(me.Collide(info, near, &h, false));
    ASSERT_TRUE(me.Collide(info, near, &h, true));
    EXPECT_EQ(h.distance, 0.0f);
    ExpectVec(h.position, 0, 0, 0);
    ExpectVec(h.normal, -1, 0, 0);
    ExpectVec(h.contact, 0.5f, 0, 0);
    // Concentric: no direction to push along, and still no NaN.
    ASSERT_TRUE(me.Collide(info, mSphere(mVec3(0, 0, 0), 1.0f), &h, true));
    ExpectVec(h.normal, 0, 0, 0, 0);
    // A move of zero length.
    EXPECT_FALSE(me.Collide(Move(me.GetCenter(), mVec3(0, 0, 0), 0.0f), mSphere(mVec3(5, 0, 0), 1.0f), &h, true));
}

// --- segments and capsules ---

TEST(mSphereCollide, Segment) {
    const mSphere me(mVec3(0, 0, 0), 1.0f);
    const mCollideInfo info = Move(me.GetCenter(), mVec3(1, 0, 0), 10.0f);
    mCollideHit h;
    ASSERT_TRUE(me.Collide(info, mVec3(5, -3, 0), mVec3(5, 3, 0), &h));
    ExpectVec(h.position, 4, 0, 0);
    ExpectVec(h.contact, 5, 0, 0);
    ExpectVec(h.normal, -1, 0, 0);
    EXPECT_NEAR(h.distance, 4.0f, 1e-5f);
    // The line is met where the segment is not: the ends are not rounded off.
    EXPECT_FALSE(me.Collide(info, mVec3(5, 2, 0), mVec3(5, 5, 0), &h));
    EXPECT_FALSE(me.Collide(info, mVec3(5, 0, 0), mVec3(5, 0, 0), &h));  // no length
    // Moving along the segment's line, outside its reach: no root, no NaN.
    EXPECT_FALSE(me.Collide(info, mVec3(0, 3, 0), mVec3(9, 3, 0), &h));
    // Starting across the segment: the time it leaves, centre 1 past the line.
    const mSphere in(mVec3(4.5f, 0, 0), 1.0f);
    ASSERT_TRUE(in.Collide(Move(in.GetCenter(), mVec3(1, 0, 0), 5.5f), mVec3(5, -3, 0), mVec3(5, 3, 0), &h));
    ExpectVec(h.position, 6, 0, 0, 1e-4f);
    ExpectVec(h.contact, 5, 0, 0, 1e-4f);
    ExpectVec(h.normal, 1, 0, 0, 1e-4f);
    EXPECT_NEAR(h.distance, 1.5f, 1e-4f);
}

TEST(mSphereCollide, Capsule) {
    const mCapsule cap(mVec3(5, -3, 0), mVec3(5, 3, 0), 0.5f);
    mCollideHit h;
    // Radii add to 1.5: stops at x = 3.5.
    const mSphere me(mVec3(0, 0, 0), 1.0f);
    ASSERT_TRUE(me.Collide(Move(me.GetCenter(), mVec3(1, 0, 0), 10.0f), cap, &h, false));
    ExpectVec(h.position, 3.5f, 0, 0);
    ExpectVec(h.contact, 4.5f, 0, 0);
    ExpectVec(h.normal, -1, 0, 0);
    EXPECT_NEAR(h.distance, 3.5f, 1e-5f);
    EXPECT_FALSE(me.Collide(Move(me.GetCenter(), mVec3(1, 0, 0), 3.0f), cap, &h, false));
    // Around the end: the cap sphere at B, hit 0.9 above the axis of the move.
    ASSERT_TRUE(me.Collide(Move(mVec3(0, 3.9f, 0), mVec3(1, 0, 0), 10.0f), cap, &h, false));
    ExpectVec(h.position, 3.8f, 3.9f, 0, 1e-4f);

    struct Case {
        const char* what;
        mVec3 start, dir;
        bool allow, hit;
        mVec3 normal;
    };
    const Case cases[] = {
        // Overlapping the capsule's reach but the centre outside its core: reported
        // at distance 0 whether or not overlap is allowed.
        {"overlap", mVec3(4, 0, 0), mVec3(1, 0, 0), false, true, mVec3(-1, 0, 0)},
        {"overlap, moving away", mVec3(4, 0, 0), mVec3(-1, 0, 0), true, false, mVec3()},
        {"overlap, sliding along", mVec3(4, 0, 0), mVec3(0, 1, 0), true, false, mVec3()},
        // Centre inside the core: only with allowInitialOverlap.
        {"deep", mVec3(4.8f, 0, 0), mVec3(1, 0, 0), false, false, mVec3()},
        {"deep, allowed", mVec3(4.8f, 0, 0), mVec3(1, 0, 0), true, true, mVec3(-1, 0, 0)},
        // Right on the axis there is no way out: +X is taken.
        {"on the axis", mVec3(5, 1, 0), mVec3(-1, 0, 0), true, true, mVec3(1, 0, 0)},
        {"on the axis, moving +X", mVec3(5, 1, 0), mVec3(1, 0, 0), true, false, mVec3()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const mSphere s(c.start, 1.0f);
        ASSERT_EQ(s.Collide(Move(c.start, c.dir, 2.0f), cap, &h, c.allow), c.hit);
        if (!c.hit) continue;
        EXPECT_EQ(h.distance, 0.0f);
        ExpectVec(h.position, c.start.x, c.start.y, c.start.z, 0);
        ExpectVec(h.normal, c.normal.x, c.normal.y, c.normal.z);
        ExpectVec(h.contact, c.start.x - c.normal.x, c.start.y - c.normal.y, c.start.z - c.normal.z);
    }
}

// --- boxes ---

TEST(mSphereCollide, BoxFaceEdgeAndCorner) {
    const mBox box(mVec3(0, 0, 0), mVec3(2, 2, 2));
    const float r = 0.5f;
    struct Case {
        const char* what;
        mVec3 start, dir;
        float length;
        bool hit;
        float distance;
        mVec3 position, contact, normal;
    };
    const float edgeT = kRoot2 - 0.5f;   // centre 0.5 from the edge line x = y = 0
    const float cornerT = kRoot3 - 0.5f;  // centre 0.5 from the corner
    const float e = 0.5f / kRoot2, k = 0.5f / kRoot3;
    const Case cases[] = {
        {"face", mVec3(-3, 1, 1), mVec3(1, 0, 0), 10.0f, true, 2.5f, mVec3(-0.5f, 1, 1), mVec3(0, 1, 1), mVec3(-1, 0, 0)},
        {"face from above", mVec3(1, 1.5f, 6), mVec3(0, 0, -1), 10.0f, true, 3.5f, mVec3(1, 1.5f, 2.5f), mVec3(1, 1.5f, 2),
         mVec3(0, 0, 1)},
        {"edge", mVec3(-1, -1, 1), Unit(1, 1, 0), 10.0f, true, edgeT, mVec3(-e, -e, 1), mVec3(0, 0, 1),
         mVec3(-kRoot2 / 2, -kRoot2 / 2, 0)},
        {"corner", mVec3(-1, -1, -1), Unit(1, 1, 1), 10.0f, true, cornerT, mVec3(-k, -k, -k), mVec3(0, 0, 0),
         mVec3(-1 / kRoot3, -1 / kRoot3, -1 / kRoot3)},
        // Resting beside the -X face and sliding past the edge x = 0, y = 2.
        {"edge from rest", mVec3(-0.5f, 2.3f, 1), mVec3(1, 0, 0), 10.0f, true, 0.1f, mVec3(-0.4f, 2.3f, 1), mVec3(0, 2, 1),
         mVec3(-0.8f, 0.6f, 0)},
        {"passes beside", mVec3(-0.5f, 3, 1), mVec3(1, 0, 0), 10.0f, false, 0, mVec3(), mVec3(), mVec3()},
        {"short", mVec3(-3, 1, 1), mVec3(1, 0, 0), 2.0f, false, 0, mVec3(), mVec3(), mVec3()},
        {"away", mVec3(-3, 1, 1), mVec3(-1, 0, 0), 10.0f, false, 0, mVec3(), mVec3(), mVec3()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const mSphere s(c.start, r);
        mCollideHit h;
        ASSERT_EQ(s.Collide(Move(c.start, c.dir, c.length), box, &h, false), c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(h.distance, c.distance, 1e-5f);
        ExpectVec(h.position, c.position.x, c.position.y, c.position.z);
        ExpectVec(h.contact, c.contact.x, c.contact.y, c.contact.z);
        ExpectVec(h.normal, c.normal.x, c.normal.y, c.normal.z);
    }
}

TEST(mSphereCollide, BoxTouchingAtStart) {
    const mBox box(mVec3(0, 0, 0), mVec3(2, 2, 2));
    const mSphere s(mVec3(-0.5f, 1, 1), 0.5f);
    const mCollideInfo info = Move(s.GetCenter(), mVec3(1, 0, 0), 5.0f);
    mCollideHit h;
    EXPECT_FALSE(s.Collide(info, box, &h, false));
    ASSERT_TRUE(s.Collide(info, box, &h, true));
    EXPECT_EQ(h.distance, 0.0f);
    ExpectVec(h.position, -0.5f, 1, 1, 0);
    ExpectVec(h.contact, 0, 1, 1, 0);
    ExpectVec(h.normal, -1, 0, 0, 0);
}

TEST(mSphereCollide, BoxFromInside) {
    // Away from the origin, so that only the box's own geometry can decide.
    const mBox box(mVec3(10, 10, 10), mVec3(14, 14, 14));
    struct Case {
        const char* what;
        mVec3 start, dir;
        float length;
        bool hit;
        mVec3 normal;
    };
    const Case cases[] = {
        // In the -X half moving +X: pushed back out through -X.
        {"near -X", mVec3(11, 12, 12), mVec3(1, 0, 0), 1.0f, true, mVec3(-1, 0, 0)},
        // In the +X half moving +X: heading for the near face, nothing to report.
        {"near +X", mVec3(13, 12, 12), mVec3(1, 0, 0), 1.0f, false, mVec3()},
        // Two faces qualify: the nearer (-Y, 0.5 away) wins over -X (1 away).
        {"nearest", mVec3(11, 10.5f, 12), Unit(1, 1, 0), 1.0f, true, mVec3(0, -1, 0)},
        // Equally near: the first face in order.
        {"tie", mVec3(11, 11, 12), Unit(1, 1, 0), 1.0f, true, mVec3(-1, 0, 0)},
        // Not moving is parallel to every face.
        {"still", mVec3(11, 12, 12), mVec3(0, 0, 0), 0.0f, false, mVec3()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const mSphere s(c.start, 0.5f);
        const mCollideInfo info = Move(c.start, c.dir, c.length);
        mCollideHit h;
        EXPECT_FALSE(s.Collide(info, box, &h, false));
        ASSERT_EQ(s.Collide(info, box, &h, true), c.hit);
        if (!c.hit) continue;
        EXPECT_EQ(h.distance, 0.0f);
        ExpectVec(h.position, c.start.x, c.start.y, c.start.z, 0);
        ExpectVec(h.normal, c.normal.x, c.normal.y, c.normal.z, 0);
        ExpectVec(h.contact, c.start.x - 0.5f * c.normal.x, c.start.y - 0.5f * c.normal.y,
                  c.start.z - 0.5f * c.normal.z);
    }
}

// --- triangles ---

TEST(mSphereCollide, TriangleFace) {
    const mTriangle t = FlatWithFlags(0xFF);
    const mSphere s(mVec3(1, 1, 3), 1.0f);
    mCollideHit h;
    mTriangle::mTriColPos at = mTriangle::kDegenerate;
    // The lowest point, 2 above the plane, lands at (1, 1, 0).
    ASSERT_TRUE(s.Collide(Move(s.GetCenter(), mVec3(0, 0, -1), 5.0f), t, &h, &at));
    EXPECT_EQ(at, mTriangle::kFace);
    EXPECT_FLOAT_EQ(h.distance, 2.0f);
    ExpectVec(h.position, 1, 1, 1);
    ExpectVec(h.contact, 1, 1, 0);
    ExpectVec(h.normal, 0, 0, 1);
    // Oblique: the lowest point, 2 above the plane, lands at (2.5, 1, 0) after 2 sqrt 2.
    const mSphere side(mVec3(0.5f, 1, 3), 1.0f);
    ASSERT_TRUE(side.Collide(Move(side.GetCenter(), Unit(1, 0, -1), 5.0f), t, &h, nullptr));
    EXPECT_NEAR(h.distance, 2 * kRoot2, 1e-5f);
    ExpectVec(h.position, 2.5f, 1, 1);
    ExpectVec(h.contact, 2.5f, 1, 0);
    ExpectVec(h.normal, 0, 0, 1);

    // Behind the plane, too far, or moving up: nothing.
    const mSphere below(mVec3(1, 1, -3), 1.0f);
    EXPECT_FALSE(below.Collide(Move(below.GetCenter(), mVec3(0, 0, -1), 5.0f), t, &h, nullptr));
    EXPECT_FALSE(s.Collide(Move(s.GetCenter(), mVec3(0, 0, -1), 1.5f), t, &h, nullptr));
    EXPECT_FALSE(s.Collide(Move(s.GetCenter(), mVec3(0, 0, 1), 5.0f), t, &h, nullptr));
}

TEST(mSphereCollide, TriangleNeedsASteeperApproachThanOneInTenThousand) {
    const mTriangle t = FlatWithFlags(0xFF);
    // Resting on the face, so any accepted approach reports a touch at distance 0.
    const mSphere s(mVec3(1, 1, 1), 1.0f);
    struct Case {
        float nDotDir;
        bool hit;
    };
    const Case cases[] = {{-0.00005f, false}, {-0.0001f, false}, {-0.0002f, true}, {-1.0f, true}};
    for (const Case& c : cases) {
        const mVec3 dir(std::sqrt(1.0f - c.nDotDir * c.nDotDir), 0, c.nDotDir);
        ASSERT_FLOAT_EQ(t.plane.GetNormal().Dot(dir), c.nDotDir);
        mCollideHit h;
        mTriangle::mTriColPos at;
        ASSERT_EQ(s.Collide(Move(s.GetCenter(), dir, 5.0f), t, &h, &at), c.hit) << c.nDotDir;
        if (!c.hit) continue;
        EXPECT_EQ(at, mTriangle::kFace);
        EXPECT_EQ(h.distance, 0.0f);
        ExpectVec(h.contact, 1, 1, 0);
        ExpectVec(h.normal, 0, 0, 1);
    }
}

TEST(mSphereCollide, TriangleEdges) {
    mCollideHit h;
    mTriangle::mTriColPos at;
    // Coming down at 45 degrees onto the edge V0 V1 (the x axis) from -Y.
    const mSphere s(mVec3(1, -2, 2), 1.0f);
    const mCollideInfo info = Move(s.GetCenter(), Unit(0, 1, -1), 5.0f);
    ASSERT_TRUE(s.Collide(info, FlatWithFlags(mTriangle::kFlagEdge01), &h, &at));
    EXPECT_EQ(at, mTriangle::kEdge01);
    EXPECT_NEAR(h.distance, 2 * kRoot2 - 1, 1e-5f);
    ExpectVec(h.position, 1, -kRoot2 / 2, kRoot2 / 2);
    ExpectVec(h.contact, 1, 0, 0);
    ExpectVec(h.normal, 0, -kRoot2 / 2, kRoot2 / 2);
    // That edge disabled: the far edge and its vertices are out of reach.
    EXPECT_FALSE(s.Collide(
        info, FlatWithFlags(mTriangle::kFlagEdge12 | mTriangle::kFlagVertex1 | mTriangle::kFlagVertex2), &h, &at));

    // Resting on the plane beside edge V2 V0 but not touching it: the face is not
    // swept, and the edge is met after sqrt(2) / 2.
    const mSphere rest(mVec3(-1.5f, 1, 0.5f), 1.0f);
    ASSERT_TRUE(
        rest.Collide(Move(rest.GetCenter(), Unit(1, 0, -1), 5.0f), FlatWithFlags(mTriangle::kFlagEdge20), &h, &at));
    EXPECT_EQ(at, mTriangle::kEdge20);
    EXPECT_NEAR(h.distance, kRoot2 / 2, 1e-5f);
    ExpectVec(h.position, -1, 1, 0);
    ExpectVec(h.contact, 0, 1, 0);
    ExpectVec(h.normal, -1, 0, 0);
}

TEST(mSphereCollide, TriangleTouchingAtStart) {
    mCollideHit h;
    mTriangle::mTriColPos at;
    // Over edge V2 V0, 0.707 from it: touching only when that edge is enabled.
    const mSphere s(mVec3(-0.5f, 1, 0.5f), 1.0f);
    const mCollideInfo info = Move(s.GetCenter(), mVec3(0, 0, -1), 2.0f);
    EXPECT_FALSE(s.Collide(info, FlatWithFlags(0), &h, &at));
    EXPECT_FALSE(s.Collide(info, FlatWithFlags(mTriangle::kFlagEdge01 | mTriangle::kFlagVertices), &h, &at));
    ASSERT_TRUE(s.Collide(info, FlatWithFlags(mTriangle::kFlagEdge20), &h, &at));
    EXPECT_EQ(at, mTriangle::kEdge20);
    EXPECT_EQ(h.distance, 0.0f);
    ExpectVec(h.position, -0.5f, 1, 0.5f, 0);
    ExpectVec(h.contact, 0, 1, 0);
    ExpectVec(h.normal, -kRoot2 / 2, 0, kRoot2 / 2);
    // On the face itself the face always counts.
    const mSphere on(mVec3(1, 1, 1), 1.0f);
    ASSERT_TRUE(on.Collide(Move(on.GetCenter(), mVec3(0, 0, -1), 2.0f), FlatWithFlags(0), &h, &at));
    EXPECT_EQ(at, mTriangle::kFace);
    // A centre right on the face has no direction to push along: a zero normal.
    const mSphere in(mVec3(1, 1, 0), 1.0f);
    ASSERT_TRUE(in.Collide(Move(in.GetCenter(), mVec3(0, 0, -1), 2.0f), FlatWithFlags(0), &h, &at));
    ExpectVec(h.normal, 0, 0, 0, 0);
    // A degenerate triangle is never touched.
    mTriangle line(mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(4, 0, 0), 0xFF);
    line.plane.Set(mVec3(0, 0, 1), 0.0f);
    const mSphere over(mVec3(1, 0, 0.5f), 1.0f);
    EXPECT_FALSE(over.Collide(Move(over.GetCenter(), mVec3(0, 0, -1), 2.0f), line, &h, &at));
    EXPECT_EQ(at, mTriangle::kDegenerate);
}

TEST(mSphereCollide, TriangleFlagsChooseEdgesAndVertices) {
    // Heading diagonally down at V0 from outside the corner: the face and both edges
    // at V0 are passed by, only the vertex itself is met, after 2 sqrt 3 - 1.
    const mSphere s(mVec3(-2, -2, 2), 1.0f);
    const mVec3 dir = Unit(1, 1, -1);
    const mCollideInfo info = Move(s.GetCenter(), dir, 10.0f);
    const float t = 2 * kRoot3 - 1;
    const float p = -2 + t / kRoot3;  // every coordinate of the centre at contact, up to sign
    struct Case {
        unsigned flags;
        bool hit;
    };
    const Case cases[] = {
        {0, false},                         // faces only
        {mTriangle::kFlagEdges, false},     // the edges are missed
        {mTriangle::kFlagVertex0, true},    // V0 alone
        {mTriangle::kFlagVertex1, false},   // a vertex off the path
        {mTriangle::kFlagAll, true},
    };
    for (const Case& c : cases) {
        mCollideHit h;
        mTriangle::mTriColPos at = mTriangle::kDegenerate;
        ASSERT_EQ(s.Collide(info, FlatWithFlags(c.flags), &h, &at), c.hit) << c.flags;
        if (!c.hit) continue;
        EXPECT_EQ(at, mTriangle::kVertex0);
        EXPECT_NEAR(h.distance, t, 1e-5f);
        ExpectVec(h.position, p, p, -p);
        ExpectVec(h.contact, 0, 0, 0, 0);
        ExpectVec(h.normal, -1 / kRoot3, -1 / kRoot3, 1 / kRoot3);
    }
}

TEST(mSphereCollide, TriangleVertexMetBeforeTheOppositeEdge) {
    // Coming in shallow from beyond V2: the sphere grazes V2, sinks past the plane and
    // only later reaches the edge V0 V1 from below. The first contact is V2.
    // Along the unnormalised direction (0, -1, -0.2), s units of travel are s sqrt 1.04.
    const float scale = std::sqrt(1.04f);
    const mSphere s(mVec3(0.3f, 7, 1.2f), 1.0f);
    const mCollideInfo info = Move(s.GetCenter(), Unit(0, -1, -0.2f), 10.0f);
    // V2: 0.09 + (3 - s)^2 + (1.2 - 0.2 s)^2 = 1, that is 1.04 s^2 - 6.48 s + 9.53 = 0.
    const float sV2 = (6.48f - std::sqrt(6.48f * 6.48f - 4 * 1.04f * 9.53f)) / (2 * 1.04f);
    mCollideHit h;
    mTriangle::mTriColPos at;
    ASSERT_TRUE(s.Collide(info, FlatWithFlags(mTriangle::kFlagAll), &h, &at));
    EXPECT_EQ(at, mTriangle::kVertex2);
    EXPECT_NEAR(h.distance, sV2 * scale, 1e-4f);
    ExpectVec(h.contact, 0, 4, 0, 0);
    ExpectVec(h.position, 0.3f, 7 - sV2, 1.2f - 0.2f * sV2, 1e-4f);
    // With V2 left to a neighbour the edge is what this triangle reports: (7 - s)^2 +
    // (1.2 - 0.2 s)^2 = 1 gives s = 6, the centre at (0.3, 1, 0).
    ASSERT_TRUE(s.Collide(info, FlatWithFlags(mTriangle::kFlagAll & ~mTriangle::kFlagVertex2), &h, &at));
    EXPECT_EQ(at, mTriangle::kEdge01);
    EXPECT_NEAR(h.distance, 6 * scale, 1e-4f);
    ExpectVec(h.position, 0.3f, 1, 0, 1e-4f);
    ExpectVec(h.contact, 0.3f, 0, 0, 1e-4f);
    ExpectVec(h.normal, 0, 1, 0, 1e-4f);
}

// --- seeded sweep against a closed form ---

using mathtest::Cross;
using mathtest::D;
using mathtest::D3;
using mathtest::Dot;
using mathtest::Len;

using mathtest::ExpectNear;

constexpr unsigned kSweptSeed = 7130;
constexpr int kSweptCases = 4000;
constexpr double kSweptMargin = 1e-3;

// First contact of a sphere (centre c, radius r) moving along unit d with the solid
// triangle: the earliest of the face plane lifted by r, the cylinders round the
// edges and the spheres round the vertices, each counted only where it is the real
// surface of the swept triangle.
struct SweepRef {
    bool hit = false, ambiguous = false;
    double t = 1e30;
    D3 contact{0, 0, 0};
    unsigned feature = 0;
};

void Offer(SweepRef* ref, double t, D3 contact, unsigned feature) {
    if (std::fabs(t - ref->t) < kSweptMargin) ref->ambiguous = true;
    if (t < ref->t) {
        ref->t = t;
        ref->contact = contact;
        ref->feature = feature;
        ref->hit = true;
    }
}

SweepRef RefSweep(const mTriangle& tri, const mVec3& centre, float radius, const mVec3& dir) {
    SweepRef ref;
    const D3 c = D(centre), d = D(dir), v[3] = {D(tri.V0), D(tri.V1), D(tri.V2)};
    const double r = radius;
    D3 n = Cross(v[1] - v[0], v[2] - v[0]);
    n = n * (1 / Len(n));
    const double dist = Dot(n, c - v[0]);
    const double nd = Dot(n, d);
    // Face: where the lowest point of the sphere meets the plane.
    {
        const double t = (dist - r) / -nd;
        const D3 p = c + d * t - n * r;
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const D3 e = v[(k + 1) % 3] - v[k];
            const double side = Dot(Cross(e, p - v[k]), n) / Len(e);
            if (side < 0) inside = false;
            if (std::fabs(side) < kSweptMargin) ref.ambiguous = true;
        }
        if (inside) Offer(&ref, t, p, mTriangle::kFace);
    }
    // Edges: entry into the cylinder of radius r round the edge's line, within the edge.
    for (int k = 0; k < 3; ++k) {
        const D3 a = v[k], e = v[(k + 1) % 3] - v[k];
        const double ee = Dot(e, e);
        const D3 w = c - a;
        const D3 wp = w - e * (Dot(w, e) / ee), dp = d - e * (Dot(d, e) / ee);
        const double A = Dot(dp, dp), B = Dot(wp, dp), C = Dot(wp, wp) - r * r;
        const double disc = B * B - A * C;
        if (A < 1e-9 || disc < 0) continue;
        if (disc < kSweptMargin) ref.ambiguous = true;
        const double t = (-B - std::sqrt(disc)) / A;
        const double u = Dot(w + d * t, e) / ee;
        if (std::fabs(u) < kSweptMargin || std::fabs(u - 1) < kSweptMargin) ref.ambiguous = true;
        if (t >= 0 && u >= 0 && u <= 1) Offer(&ref, t, a + e * u, 2u << k);
    }
    // Vertices: entry into the sphere of radius r round each vertex.
    for (int k = 0; k < 3; ++k) {
        const D3 w = c - v[k];
        const double B = Dot(w, d), C = Dot(w, w) - r * r;
        const double disc = B * B - C;
        if (disc < 0) continue;
        if (disc < kSweptMargin) ref.ambiguous = true;
        const double t = -B - std::sqrt(disc);
        if (t >= 0) Offer(&ref, t, v[k], 0x10u << k);
    }
    return ref;
}

TEST(mSphereCollide, TriangleAgainstClosedForm) {
    std::mt19937 gen(kSweptSeed);
    auto range = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); };
    auto point = [&](float lo, float hi) { return mVec3(range(lo, hi), range(lo, hi), range(lo, hi)); };
    int hits = 0, faces = 0, edges = 0, vertices = 0;
    for (int i = 0; i < kSweptCases; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kSweptSeed << " case " << i);
        const mTriangle tri = Tri(point(-6, 6), point(-6, 6), point(-6, 6), 0xFF);
        mVec3 n;
        n.Cross(tri.V1 - tri.V0, tri.V2 - tri.V0);
        if (n.Length() < 2.0f) continue;
        n = tri.plane.GetNormal();
        const float r = range(0.2f, 2.0f);
        // A centre clear of the plane on the front side, aimed near the triangle.
        mVec3 c = point(-10, 10);
        float dist = tri.plane.Distance(c);
        if (dist < 0) {
            c = c - n * (2 * dist);
            dist = -dist;
        }
        if (dist < r + 0.01f) continue;
        const float w1 = range(-0.6f, 1.2f), w2 = range(-0.6f, 1.2f);
        const mVec3 target = tri.V0 + (tri.V1 - tri.V0) * w1 + (tri.V2 - tri.V0) * w2;
        mVec3 dir = target - c;
        if (dir.Normalize() < 0.5f || n.Dot(dir) > -0.05f) continue;
        const float length = range(0.0f, 30.0f);

        const SweepRef ref = RefSweep(tri, c, r, dir);
        if (ref.ambiguous || (ref.hit && std::fabs(ref.t - length) < kSweptMargin)) continue;
        const bool expect = ref.hit && ref.t <= length;
        const mSphere s(c, r);
        mCollideHit h;
        mTriangle::mTriColPos at;
        ASSERT_EQ(s.Collide(Move(c, dir, length), tri, &h, &at), expect);
        if (!expect) continue;
        ++hits;
        faces += ref.feature == mTriangle::kFace;
        edges += ref.feature >= 2 && ref.feature <= 8;
        vertices += ref.feature >= 0x10;
        EXPECT_EQ(static_cast<unsigned>(at), ref.feature);
        const double tol = 1e-4 * (1 + ref.t);
        EXPECT_NEAR(h.distance, ref.t, tol);
        const D3 pos = D(c) + D(dir) * ref.t;
        ExpectNear(h.position, pos, tol);
        ExpectNear(h.contact, ref.contact, tol);
        ExpectNear(h.normal, (pos - ref.contact) * (1 / r), 1e-3);
    }
    // Every kind of first contact was met many times.
    EXPECT_GT(faces, 100);
    EXPECT_GT(edges, 100);
    EXPECT_GT(vertices, 50);
    EXPECT_GT(hits, kSweptCases / 10);
}

}  // namespace
