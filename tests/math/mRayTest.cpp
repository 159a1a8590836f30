// Ray casts against spheres, planes, boxes, capsules and triangles, closest points on
// lines, and triangle weights and features. Expected values are worked by hand or, for
// the seeded sweeps, from closed forms in double precision written here.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "math/mBox.h"
#include "math/mCapsule.h"
#include "math/mLine.h"
#include "math/mOCS.h"
#include "math/mPlane.h"
#include "math/mRay.h"
#include "math/mSphere.h"
#include "math/mTriangle.h"

#include "tests/math/MathTestHelpers.h"

namespace {

using mathtest::ExpectVec;
using mathtest::kRoot2;
using mathtest::kRoot3;
using mathtest::Unit;

mRay Ray(const mVec3& start, const mVec3& dir, float length) {
    mRay r;
    r.start = start;
    r.dir = dir;
    r.length = length;
    return r;
}

using mathtest::Tri;

// The right triangle (0,0,z) (4,0,z) (0,4,z), facing +Z.
mTriangle FlatAtHeight(float z) { return Tri(mVec3(0, 0, z), mVec3(4, 0, z), mVec3(0, 4, z)); }

// A record filled with a value no cast produces, to see what a cast leaves alone.
mRayVolHit Sentinel() {
    mRayVolHit h;
    h.point.Set(7, 7, 7);
    h.normal.Set(7, 7, 7);
    h.distance = 77.0f;
    return h;
}

// --- construction and frames ---

TEST(mRay, BuiltFromTwoPoints) {
    const mRay r(mVec3(1, 2, 3), mVec3(4, 6, 3));
    ExpectVec(r.start, 1, 2, 3, 0);
    ExpectVec(r.dir, 0.6f, 0.8f, 0);
    EXPECT_FLOAT_EQ(r.length, 5.0f);
    EXPECT_FALSE(r.IsUnbounded());
    EXPECT_EQ(r.GetMaxDistance(), 5.0f);

    mRay z;
    z.Set(mVec3(2, 2, 2), mVec3(2, 2, 2));
    EXPECT_EQ(z.dir, mVec3(0, 0, 0));
    EXPECT_EQ(z.length, 0.0f);

    const mRay u = Ray(mVec3(0, 0, 0), mVec3(1, 0, 0), -1.0f);
    EXPECT_TRUE(u.IsUnbounded());
    EXPECT_EQ(u.GetMaxDistance(), 1000000.0f);
}

TEST(mRay, XformInvMovesStartAsPointAndDirectionAsVector) {
    // Local X is world +Y and local Y world -X, placed at (10, 0, 0).
    const mOCS f(mVec3(10, 0, 0), mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1)));
    mRay r = Ray(mVec3(10, 5, 2), mVec3(1, 0, 0), 7.0f);
    mRay local;
    local.XformInv(r, f);
    ExpectVec(local.start, 5, 0, 2, 0);
    ExpectVec(local.dir, 0, -1, 0, 0);
    EXPECT_EQ(local.length, 7.0f);
    // In place, and an unbounded length stays unbounded.
    r.length = -1.0f;
    r.XformInv(r, f);
    ExpectVec(r.start, 5, 0, 2, 0);
    ExpectVec(r.dir, 0, -1, 0, 0);
    EXPECT_EQ(r.length, -1.0f);
}

// --- spheres ---

TEST(mRay, SphereWithoutRecord) {
    const mSphere s(mVec3(0, 0, 0), 2.0f);
    struct Case {
        mVec3 start, dir;
        float length;
        bool hit;
    };
    const Case cases[] = {
        {mVec3(2, 0, 0), mVec3(1, 0, 0), 1.0f, true},        // on the surface counts as inside
        {mVec3(2.001f, 0, 0), mVec3(1, 0, 0), 1.0f, false},  // just outside, moving away
        {mVec3(0.5f, 0, 0), mVec3(0, 1, 0), 0.0f, true},     // inside, any length
        {mVec3(-5, 0, 0), mVec3(1, 0, 0), 10.0f, true},      // enters at 3
        {mVec3(-5, 0, 0), mVec3(1, 0, 0), 3.0f, true},       // exactly at the length
        {mVec3(-5, 0, 0), mVec3(1, 0, 0), 2.9f, false},
        {mVec3(-5, 0, 0), mVec3(1, 0, 0), -1.0f, true},      // unbounded
        {mVec3(-5, 0, 0), mVec3(-1, 0, 0), -1.0f, false},    // sphere behind
        {mVec3(-5, 2, 0), mVec3(1, 0, 0), 10.0f, true},      // grazing: closest distance 2
        {mVec3(-5, 2.5f, 0), mVec3(1, 0, 0), 10.0f, false},  // passes 2.5 from the centre
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ray(c.start, c.dir, c.length).Intersect(s), c.hit)
            << c.start.x << "," << c.start.y << " len " << c.length;
    }
}

TEST(mRay, SphereRecordFromOutside) {
    const mSphere s(mVec3(0, 0, 0), 2.0f);
    mRayVolHit h;
    ASSERT_TRUE(Ray(mVec3(-5, 0, 0), mVec3(1, 0, 0), 10.0f).Intersect(s, &h, false, false));
    EXPECT_FLOAT_EQ(h.distance, 3.0f);
    ExpectVec(h.point, -2, 0, 0);
    ExpectVec(h.normal, -1, 0, 0);

    // 1 off the axis: half chord sqrt(4 - 1), so t = 5 - sqrt(3).
    ASSERT_TRUE(Ray(mVec3(-5, 1, 0), mVec3(1, 0, 0), 10.0f).Intersect(s, &h, false, false));
    EXPECT_NEAR(h.distance, 5.0f - kRoot3, 1e-5f);
    ExpectVec(h.point, -kRoot3, 1, 0);
    ExpectVec(h.normal, -kRoot3 / 2, 0.5f, 0);

    // Too short: false, with the limit left in the record.
    EXPECT_FALSE(Ray(mVec3(-5, 0, 0), mVec3(1, 0, 0), 2.0f).Intersect(s, &h, false, false));
    EXPECT_EQ(h.distance, 2.0f);
    // Zero length misses even when the sphere is right ahead.
    EXPECT_FALSE(Ray(mVec3(-2.5f, 0, 0), mVec3(1, 0, 0), 0.0f).Intersect(s, &h, false, false));
}

TEST(mRay, SphereRecordFromInside) {
    const mSphere s(mVec3(0, 0, 0), 2.0f);
    mRayVolHit h;
    // Neither flag: inside never hits.
    EXPECT_FALSE(Ray(mVec3(0, 0, 0), mVec3(1, 0, 0), 10.0f).Intersect(s, &h, false, false));
    // Starting on the surface is inside: with hitWhenInside the record is the surface
    // point behind the start, at distance 0.
    ASSERT_TRUE(Ray(mVec3(2, 0, 0), mVec3(1, 0, 0), 10.0f).Intersect(s, &h, false, true));
    EXPECT_EQ(h.distance, 0.0f);
    ExpectVec(h.point, -2, 0, 0);
    ExpectVec(h.normal, -1, 0, 0);
    // reportExit: the exit ahead.
    ASSERT_TRUE(Ray(mVec3(0, 0, 0), mVec3(1, 0, 0), 10.0f).Intersect(s, &h, true, false));
    EXPECT_FLOAT_EQ(h.distance, 2.0f);
    ExpectVec(h.point, 2, 0, 0);
    ExpectVec(h.normal, 1, 0, 0);
    ASSERT_TRUE(Ray(mVec3(1, 0, 0), mVec3(-1, 0, 0), -1.0f).Intersect(s, &h, true, true));
    EXPECT_FLOAT_EQ(h.distance, 3.0f);
    ExpectVec(h.point, -2, 0, 0);
    // The exit lies beyond a short ray.
    EXPECT_FALSE(Ray(mVec3(0, 0, 0), mVec3(1, 0, 0), 1.0f).Intersect(s, &h, true, false));
    // A zero-length ray inside misses even with the flags.
    EXPECT_FALSE(Ray(mVec3(0, 0, 0), mVec3(0, 0, 0), 0.0f).Intersect(s, &h, true, true));
}

TEST(mRay, UnboundedRayStopsAtAMillion) {
    const mRay r = Ray(mVec3(0, 0, 0), mVec3(1, 0, 0), -1.0f);
    mRayVolHit h;
    EXPECT_TRUE(r.Intersect(mSphere(mVec3(500000, 0, 0), 1.0f), &h, false, false));
    EXPECT_FLOAT_EQ(h.distance, 499999.0f);
    EXPECT_FALSE(r.Intersect(mSphere(mVec3(2000000, 0, 0), 1.0f), &h, false, false));
    EXPECT_EQ(h.distance, 1000000.0f);
    // The plain test has no limit for an unbounded ray.
    EXPECT_TRUE(r.Intersect(mSphere(mVec3(2000000, 0, 0), 1.0f)));
    EXPECT_FALSE(r.Intersect(mBox(mVec3(2000000, -1, -1), mVec3(2000002, 1, 1)), &h, false, false));
    EXPECT_TRUE(r.Intersect(mBox(mVec3(900000, -1, -1), mVec3(900002, 1, 1)), &h, false, false));
    EXPECT_FLOAT_EQ(h.distance, 900000.0f);
    mRayTriHit th;
    const mTriangle far = Tri(mVec3(2000000, -1, -1), mVec3(2000000, 1, -1), mVec3(2000000, 0, 2));
    EXPECT_FALSE(r.Intersect(&far, 1, true, &th));
}

// --- planes ---

TEST(mRay, PlaneHitAndFlags) {
    const mPlane p(mVec3(0, 0, 1), 1.0f);  // z = 1, facing +Z
    mRayVolHit h = Sentinel();
    ASSERT_TRUE(Ray(mVec3(0, 0, 5), mVec3(0, 0, -1), 10.0f).Intersect(p, &h, true, false));
    EXPECT_EQ(h.distance, 4.0f);
    ExpectVec(h.point, 0, 0, 1, 0);
    ExpectVec(h.normal, 0, 0, 1, 0);

    // Without fillNormal the normal is left as it was.
    h = Sentinel();
    ASSERT_TRUE(Ray(mVec3(0, 0, 3), Unit(3, 0, -4), 10.0f).Intersect(p, &h, false, false));
    EXPECT_NEAR(h.distance, 2.5f, 1e-5f);
    ExpectVec(h.point, 1.5f, 0, 1);
    ExpectVec(h.normal, 7, 7, 7, 0);

    // From behind only with acceptBackFace.
    h = Sentinel();
    EXPECT_FALSE(Ray(mVec3(0, 0, -1), mVec3(0, 0, 1), 10.0f).Intersect(p, &h, true, false));
    EXPECT_EQ(h.distance, 77.0f);
    ASSERT_TRUE(Ray(mVec3(0, 0, -1), mVec3(0, 0, 1), 10.0f).Intersect(p, &h, true, true));
    EXPECT_EQ(h.distance, 2.0f);
    ExpectVec(h.point, 0, 0, 1, 0);

    // Parallel: false before anything is written.
    h = Sentinel();
    EXPECT_FALSE(Ray(mVec3(0, 0, 5), mVec3(1, 0, 0), 10.0f).Intersect(p, &h, true, true));
    EXPECT_EQ(h.distance, 77.0f);
}

TEST(mRay, PlaneWritesDistanceEvenWhenRejected) {
    const mPlane p(mVec3(0, 0, 1), 1.0f);
    mRayVolHit h = Sentinel();
    // Front-facing but the plane is behind the start: t = (1 - (-1)) / -1.
    EXPECT_FALSE(Ray(mVec3(0, 0, -1), mVec3(0, 0, -1), 10.0f).Intersect(p, &h, true, false));
    EXPECT_EQ(h.distance, -2.0f);
    ExpectVec(h.point, 7, 7, 7, 0);
    // Beyond the length.
    h = Sentinel();
    EXPECT_FALSE(Ray(mVec3(0, 0, 5), mVec3(0, 0, -1), 3.0f).Intersect(p, &h, true, false));
    EXPECT_EQ(h.distance, 4.0f);
    ExpectVec(h.normal, 7, 7, 7, 0);
}

// --- boxes ---

TEST(mRay, BoxWithoutRecord) {
    const mBox b(mVec3(-1, -1, -1), mVec3(1, 1, 1));
    const mVec3 diag = Unit(1, 1, 0);
    struct Case {
        mVec3 start, dir;
        float length;
        bool hit;
    };
    const Case cases[] = {
        {mVec3(0, 0, 0), mVec3(0, 0, 0), 0.0f, true},       // inside
        {mVec3(1, 0, 0), mVec3(1, 0, 0), 1.0f, true},       // on a face counts as inside
        {mVec3(-3, 0, 0), mVec3(1, 0, 0), 5.0f, true},      // enters at 2
        {mVec3(-3, 0, 0), mVec3(1, 0, 0), 1.5f, false},
        {mVec3(-3, 0, 0), mVec3(1, 0, 0), -1.0f, true},
        {mVec3(-3, 0, 0), mVec3(-1, 0, 0), -1.0f, false},   // box behind
        {mVec3(-3, 2, 0), mVec3(1, 0, 0), 10.0f, false},    // parallel, outside the y slab
        {mVec3(-3, 0.5f, 0), mVec3(1, 0, 0), 10.0f, true},  // parallel, inside it
        {mVec3(-3, 0, 0), diag, 10.0f, false},              // y = x + 3 passes the corner
        {mVec3(-3, -2, 0), diag, 10.0f, true},              // y = x + 1 enters at 2 sqrt 2
        {mVec3(-3, -2, 0), diag, 2.8f, false},
        {mVec3(0, 0, 5), mVec3(0, 0, 0), 1.0f, false},      // no direction, outside
        // A component of exactly 1e-5 counts as parallel, so this start above the y
        // slab misses although the line dips into the box; 2e-5 is a real slope.
        {mVec3(-3, 1.000015f, 0), mVec3(1, -1e-5f, 0), 10.0f, false},
        {mVec3(-3, 1.000015f, 0), mVec3(1, -2e-5f, 0), 10.0f, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ray(c.start, c.dir, c.length).Intersect(b), c.hit)
            << c.start.x << "," << c.start.y << "," << c.start.z << " dir " << c.dir.x << "," << c.dir.y;
    }
}

TEST(mRay, BoxRecordFromOutside) {
    const mBox b(mVec3(1, 2, 3), mVec3(3, 6, 9));
    struct Case {
        mVec3 start, dir;
        float length;
        bool hit;
        float distance;
        mVec3 point, normal;
    };
    const Case cases[] = {
        {mVec3(2, 4, -1), mVec3(0, 0, 1), 10.0f, true, 4.0f, mVec3(2, 4, 3), mVec3(0, 0, -1)},
        {mVec3(10, 4, 6), mVec3(-1, 0, 0), 10.0f, true, 7.0f, mVec3(3, 4, 6), mVec3(1, 0, 0)},
        {mVec3(2, -4, 6), mVec3(0, 1, 0), -1.0f, true, 6.0f, mVec3(2, 2, 6), mVec3(0, -1, 0)},
        // A hit exactly at the length is not taken.
        {mVec3(10, 4, 6), mVec3(-1, 0, 0), 7.0f, false, 0, mVec3(), mVec3()},
        {mVec3(10, 4, 6), mVec3(-1, 0, 0), 7.5f, true, 7.0f, mVec3(3, 4, 6), mVec3(1, 0, 0)},
        {mVec3(10, 4, 6), mVec3(1, 0, 0), 10.0f, false, 0, mVec3(), mVec3()},
        {mVec3(10, 7, 6), mVec3(-1, 0, 0), 10.0f, false, 0, mVec3(), mVec3()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << "," << c.start.z);
        mRayVolHit h;
        ASSERT_EQ(Ray(c.start, c.dir, c.length).Intersect(b, &h, false, false), c.hit);
        if (!c.hit) continue;
        EXPECT_FLOAT_EQ(h.distance, c.distance);
        ExpectVec(h.point, c.point.x, c.point.y, c.point.z);
        ExpectVec(h.normal, c.normal.x, c.normal.y, c.normal.z, 0);
    }
    // Entering through an edge: x and y planes are reached at the same t; the first
    // axis keeps the face.
    mRayVolHit h;
    const mBox cube(mVec3(0, 0, 0), mVec3(2, 2, 2));
    ASSERT_TRUE(Ray(mVec3(-1, -1, 1), Unit(1, 1, 0), 10.0f).Intersect(cube, &h, false, false));
    EXPECT_NEAR(h.distance, kRoot2, 1e-5f);
    ExpectVec(h.normal, -1, 0, 0, 0);
}

TEST(mRay, BoxRecordFromInside) {
    const mBox b(mVec3(1, 2, 3), mVec3(3, 6, 9));
    mRayVolHit h;
    EXPECT_FALSE(Ray(mVec3(2, 4, 6), mVec3(0, 0, 1), 10.0f).Intersect(b, &h, false, false));
    // reportExit: the exit face ahead with its outward normal.
    ASSERT_TRUE(Ray(mVec3(2, 4, 6), mVec3(0, 0, 1), 10.0f).Intersect(b, &h, true, false));
    EXPECT_FLOAT_EQ(h.distance, 3.0f);
    ExpectVec(h.point, 2, 4, 9, 0);
    ExpectVec(h.normal, 0, 0, 1, 0);
    ASSERT_TRUE(Ray(mVec3(2, 5, 6), mVec3(0, -1, 0), 10.0f).Intersect(b, &h, true, true));
    EXPECT_FLOAT_EQ(h.distance, 3.0f);
    ExpectVec(h.normal, 0, -1, 0, 0);
    EXPECT_FALSE(Ray(mVec3(2, 4, 6), mVec3(0, 0, 1), 2.0f).Intersect(b, &h, true, false));
    // hitWhenInside alone: distance 0 and the face behind, outward normal.
    ASSERT_TRUE(Ray(mVec3(2, 5, 6), mVec3(0, 1, 0), 10.0f).Intersect(b, &h, false, true));
    EXPECT_EQ(h.distance, 0.0f);
    ExpectVec(h.point, 2, 2, 6, 0);
    ExpectVec(h.normal, 0, -1, 0, 0);
    // Leaving through an edge: the first axis wins the tie.
    const mBox cube(mVec3(0, 0, 0), mVec3(2, 2, 2));
    ASSERT_TRUE(Ray(mVec3(1, 1, 1), Unit(1, 1, 0), 10.0f).Intersect(cube, &h, true, false));
    EXPECT_NEAR(h.distance, kRoot2, 1e-5f);
    ExpectVec(h.normal, 1, 0, 0, 0);
    // No direction: no way out.
    EXPECT_FALSE(Ray(mVec3(2, 4, 6), mVec3(0, 0, 0), 0.0f).Intersect(b, &h, true, true));
}

// --- capsules ---

TEST(mRay, CapsuleFromOutside) {
    const mCapsule c(mVec3(0, 0, 0), mVec3(0, 0, 4), 1.0f);
    struct Case {
        const char* what;
        mVec3 start, dir;
        bool cylinderOnly;
        bool hit;
        float distance;
        mVec3 point, normal, onAxis;
    };
    const Case cases[] = {
        {"side", mVec3(-5, 0, 2), mVec3(1, 0, 0), false, true, 4.0f, mVec3(-1, 0, 2), mVec3(-1, 0, 0), mVec3(0, 0, 2)},
        // 0.6 off the axis: half chord 0.8.
        {"off axis", mVec3(-5, 0.6f, 2), mVec3(1, 0, 0), false, true, 4.2f, mVec3(-0.8f, 0.6f, 2),
         mVec3(-0.8f, 0.6f, 0), mVec3(0, 0, 2)},
        // Along the axis: only the caps can be hit.
        {"along axis", mVec3(0, 0, -5), mVec3(0, 0, 1), false, true, 4.0f, mVec3(0, 0, -1), mVec3(0, 0, -1),
         mVec3(0, 0, 0)},
        {"along axis, cylinder only", mVec3(0, 0, -5), mVec3(0, 0, 1), true, false, 0, mVec3(), mVec3(), mVec3()},
        // Above the top end: the cap sphere at B, 0.6 below its centre.
        {"cap", mVec3(-5, 0, 4.6f), mVec3(1, 0, 0), false, true, 4.2f, mVec3(-0.8f, 0, 4.6f), mVec3(-0.8f, 0, 0.6f),
         mVec3(0, 0, 4)},
        {"cap, cylinder only", mVec3(-5, 0, 4.6f), mVec3(1, 0, 0), true, false, 0, mVec3(), mVec3(), mVec3()},
        {"miss", mVec3(-5, 1.5f, 2), mVec3(1, 0, 0), false, false, 0, mVec3(), mVec3(), mVec3()},
        {"away", mVec3(-5, 0, 2), mVec3(-1, 0, 0), false, false, 0, mVec3(), mVec3(), mVec3()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        mRayVolHit h;
        mVec3 onAxis;
        ASSERT_EQ(Ray(k.start, k.dir, 10.0f).Intersect(c, &h, &onAxis, k.cylinderOnly, false, false), k.hit);
        if (!k.hit) continue;
        EXPECT_NEAR(h.distance, k.distance, 1e-5f);
        ExpectVec(h.point, k.point.x, k.point.y, k.point.z);
        ExpectVec(h.normal, k.normal.x, k.normal.y, k.normal.z);
        ExpectVec(onAxis, k.onAxis.x, k.onAxis.y, k.onAxis.z);
    }
    // Too short, zero length, and no record of the axis point wanted.
    mRayVolHit h;
    EXPECT_FALSE(Ray(mVec3(-5, 0, 2), mVec3(1, 0, 0), 3.5f).Intersect(c, &h, nullptr, false, false, false));
    EXPECT_FALSE(Ray(mVec3(-5, 0, 2), mVec3(1, 0, 0), 0.0f).Intersect(c, &h, nullptr, false, false, false));
    EXPECT_TRUE(Ray(mVec3(-5, 0, 2), mVec3(1, 0, 0), -1.0f).Intersect(c, &h, nullptr, false, false, false));
    EXPECT_FLOAT_EQ(h.distance, 4.0f);
}

TEST(mRay, CapsuleFromInside) {
    const mCapsule c(mVec3(0, 0, 0), mVec3(0, 0, 4), 1.0f);
    mRayVolHit h;
    mVec3 onAxis;
    EXPECT_FALSE(Ray(mVec3(0, 0, 2), mVec3(1, 0, 0), 10.0f).Intersect(c, &h, &onAxis, false, false, false));
    // reportExit: the distance to the exit ahead.
    ASSERT_TRUE(Ray(mVec3(0, 0, 2), mVec3(1, 0, 0), 10.0f).Intersect(c, &h, &onAxis, false, true, false));
    EXPECT_NEAR(h.distance, 1.0f, 1e-5f);
    ExpectVec(h.point, 1, 0, 2);
    ExpectVec(h.normal, 1, 0, 0);
    ExpectVec(onAxis, 0, 0, 2);
    ASSERT_TRUE(Ray(mVec3(0.5f, 0, 2), mVec3(1, 0, 0), -1.0f).Intersect(c, &h, &onAxis, false, true, false));
    EXPECT_NEAR(h.distance, 0.5f, 1e-5f);
    // hitWhenInside alone: distance 0, the record still holds the exit ahead.
    ASSERT_TRUE(Ray(mVec3(0, 0, 3.5f), mVec3(0, 0, 1), 10.0f).Intersect(c, &h, &onAxis, false, false, true));
    EXPECT_EQ(h.distance, 0.0f);
    ExpectVec(h.point, 0, 0, 5);
    ExpectVec(h.normal, 0, 0, 1);
    ExpectVec(onAxis, 0, 0, 4);
    // The same through the caps with cylinderOnly: there is no side to leave by.
    EXPECT_FALSE(Ray(mVec3(0, 0, 3.5f), mVec3(0, 0, 1), 10.0f).Intersect(c, &h, &onAxis, true, false, true));
    // The exit lies beyond a short ray.
    EXPECT_FALSE(Ray(mVec3(0, 0, 2), mVec3(1, 0, 0), 0.5f).Intersect(c, &h, &onAxis, false, true, false));
}

TEST(mRay, DegenerateCapsuleIsASphere) {
    const mCapsule c(mVec3(1, 1, 1), mVec3(1, 1, 1), 2.0f);
    mRayVolHit h;
    ASSERT_TRUE(Ray(mVec3(1, 1, -5), mVec3(0, 0, 1), 10.0f).Intersect(c, &h, nullptr, false, false, false));
    EXPECT_FLOAT_EQ(h.distance, 4.0f);
    ExpectVec(h.normal, 0, 0, -1);
    ASSERT_TRUE(Ray(mVec3(-5, 1, 1), mVec3(1, 0, 0), 10.0f).Intersect(c, &h, nullptr, false, false, false));
    EXPECT_FLOAT_EQ(h.distance, 4.0f);
}

// --- triangles ---

TEST(mRay, TriangleHitWeightsAndNormal) {
    const mTriangle t = FlatAtHeight(0);
    mRayTriHit h;
    ASSERT_TRUE(Ray(mVec3(1, 2, 10), mVec3(0, 0, -1), 20.0f).Intersect(&t, 1, false, &h));
    EXPECT_FLOAT_EQ(h.distance, 10.0f);
    ExpectVec(h.point, 1, 2, 0, 0);
    ExpectVec(h.normal, 0, 0, 1, 0);
    EXPECT_FLOAT_EQ(h.u, 0.25f);
    EXPECT_FLOAT_EQ(h.v, 0.5f);
    EXPECT_EQ(h.index, 0);

    // The hypotenuse is part of the triangle.
    EXPECT_TRUE(Ray(mVec3(2, 2, 10), mVec3(0, 0, -1), 20.0f).Intersect(&t, 1, false, &h));
    EXPECT_FALSE(Ray(mVec3(3, 3, 10), mVec3(0, 0, -1), 20.0f).Intersect(&t, 1, false, &h));
    EXPECT_FALSE(Ray(mVec3(1, 2, -1), mVec3(0, 0, -1), 20.0f).Intersect(&t, 1, false, &h));  // behind
    EXPECT_FALSE(Ray(mVec3(1, 2, 10), mVec3(0, 0, -1), 9.0f).Intersect(&t, 1, false, &h));   // short
    EXPECT_EQ(h.distance, 9.0f);

    // From behind only when two-sided; the normal is not turned round.
    EXPECT_FALSE(Ray(mVec3(1, 2, -10), mVec3(0, 0, 1), 20.0f).Intersect(&t, 1, false, &h));
    ASSERT_TRUE(Ray(mVec3(1, 2, -10), mVec3(0, 0, 1), 20.0f).Intersect(&t, 1, true, &h));
    EXPECT_FLOAT_EQ(h.distance, 10.0f);
    ExpectVec(h.normal, 0, 0, 1, 0);
    EXPECT_FLOAT_EQ(h.u, 0.25f);
    EXPECT_FLOAT_EQ(h.v, 0.5f);
}

TEST(mRay, TrianglesNearestWinsAndLaterWinsTies) {
    const mTriangle big = Tri(mVec3(-2, -2, 0), mVec3(6, -2, 0), mVec3(-2, 6, 0));
    const mRay r = Ray(mVec3(1, 2, 10), mVec3(0, 0, -1), 20.0f);
    mRayTriHit h;
    {
        // FlatAtHeight(0) and big lie in the same plane: the later one is reported.
        const mTriangle tris[] = {FlatAtHeight(0), FlatAtHeight(-3), big};
        ASSERT_TRUE(r.Intersect(tris, 3, false, &h));
        EXPECT_EQ(h.index, 2);
        EXPECT_FLOAT_EQ(h.distance, 10.0f);
        EXPECT_FLOAT_EQ(h.u, 3.0f / 8.0f);  // weights within big
        EXPECT_FLOAT_EQ(h.v, 0.5f);
    }
    {
        const mTriangle tris[] = {big, FlatAtHeight(-3), FlatAtHeight(0)};
        ASSERT_TRUE(r.Intersect(tris, 3, false, &h));
        EXPECT_EQ(h.index, 2);
        EXPECT_FLOAT_EQ(h.u, 0.25f);
    }
    {
        // Order does not decide between different distances.
        const mTriangle tris[] = {FlatAtHeight(5), FlatAtHeight(-3), FlatAtHeight(0)};
        ASSERT_TRUE(r.Intersect(tris, 3, false, &h));
        EXPECT_EQ(h.index, 0);
        EXPECT_FLOAT_EQ(h.distance, 5.0f);
    }
    EXPECT_FALSE(r.Intersect(&big, 0, true, &h));
}

TEST(mRay, TriangleEdgeOnAndDegenerateAreSkipped) {
    mRayTriHit h;
    // The ray lies in the plane: det is exactly 0.
    const mTriangle t = FlatAtHeight(0);
    EXPECT_FALSE(Ray(mVec3(-1, 1, 0), mVec3(1, 0, 0), 10.0f).Intersect(&t, 1, true, &h));
    // Zero area.
    const mTriangle flat(mVec3(1, 1, 0), mVec3(1, 1, 0), mVec3(3, 1, 0), 0xFF);
    EXPECT_FALSE(Ray(mVec3(1, 1, 5), mVec3(0, 0, -1), 10.0f).Intersect(&flat, 1, true, &h));
    // A zero-length ray has no direction.
    EXPECT_FALSE(Ray(mVec3(1, 1, 0), mVec3(0, 0, 0), 0.0f).Intersect(&t, 1, true, &h));
}

TEST(mRay, IndexedMeshSkipsNearlyEdgeOnTriangles) {
    // Seen along -Z, det is twice the area: 2^-8 * 2^-9 = 2^-17 (below 1e-5) for the
    // first triangle and 2^-7 * 2^-9 = 2^-16 (above it) for the second.
    const float a = std::ldexp(1.0f, -8), b = std::ldexp(1.0f, -9), c = std::ldexp(1.0f, -7);
    const mVec3 verts[] = {mVec3(0, 0, 0), mVec3(a, 0, 0), mVec3(0, b, 0), mVec3(c, 0, 0)};
    const unsigned short front[] = {0, 1, 2, 0, 3, 2};
    const mVec3 at(std::ldexp(1.0f, -11), std::ldexp(1.0f, -12), 0);
    const mRay down = Ray(at + mVec3(0, 0, 1), mVec3(0, 0, -1), 2.0f);
    mRayTriHit h;
    ASSERT_TRUE(down.Intersect(verts, front, 2, false, &h));
    EXPECT_EQ(h.index, 3);  // the first index of triangle 1
    EXPECT_FLOAT_EQ(h.distance, 1.0f);
    EXPECT_FLOAT_EQ(h.u, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(h.v, 1.0f / 8.0f);
    ExpectVec(h.normal, 0, 0, 1, 0);
    EXPECT_FALSE(down.Intersect(verts, front, 1, true, &h));

    // The array form takes the small one: only det == 0 is skipped there.
    const mTriangle tiny(verts[0], verts[1], verts[2], 0xFF);
    ASSERT_TRUE(down.Intersect(&tiny, 1, false, &h));
    EXPECT_EQ(h.index, 0);

    // Back faces of the same sizes, for two-sided casts.
    const mRay up = Ray(at - mVec3(0, 0, 1), mVec3(0, 0, 1), 2.0f);
    EXPECT_FALSE(up.Intersect(verts, front, 1, true, &h));
    ASSERT_TRUE(up.Intersect(verts, front, 2, true, &h));
    EXPECT_EQ(h.index, 3);
    EXPECT_FALSE(up.Intersect(verts, front, 2, false, &h));

    // A third triangle reports index 6; triangles may share and reorder vertices.
    const mVec3 quad[] = {mVec3(0, 0, -1), mVec3(4, 0, -1), mVec3(4, 4, -1), mVec3(0, 4, -1), mVec3(0, 0, 5),
                          mVec3(9, 0, 5)};
    const unsigned short idx[] = {4, 5, 4, 0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(Ray(mVec3(1, 3, 10), mVec3(0, 0, -1), 20.0f).Intersect(quad, idx, 3, false, &h));
    EXPECT_EQ(h.index, 6);
    EXPECT_FLOAT_EQ(h.distance, 11.0f);
}

// --- lines and segments ---

TEST(mLine, ClosestPointOnSegment) {
    const mVec3 a(0, 0, 0), b(4, 0, 0);
    struct Case {
        mVec3 p;
        float t;
        mVec3 out;
    };
    const Case cases[] = {
        {mVec3(1, 3, 0), 0.25f, mVec3(1, 0, 0)},
        {mVec3(-2, 1, 0), 0.0f, a},
        {mVec3(6, 0, 0), 1.0f, b},
        {mVec3(4, 1, 5), 1.0f, b},
    };
    for (const Case& c : cases) {
        mVec3 out;
        EXPECT_EQ(mLine::FindClosestPointOnSegment(a, b, c.p, &out), c.t) << c.p.x;
        EXPECT_EQ(out, c.out);
    }
    // A zero-length segment gives its point and 0.
    mVec3 out;
    EXPECT_EQ(mLine::FindClosestPointOnSegment(mVec3(1, 2, 3), mVec3(1, 2, 3), mVec3(5, 5, 5), &out), 0.0f);
    EXPECT_EQ(out, mVec3(1, 2, 3));
}

TEST(mLine, ClosestPointOnLineIsNotClamped) {
    mVec3 out;
    mLine::FindClosestPointOnLine(mVec3(0, 0, 0), mVec3(0, 2, 0), mVec3(3, 7, -1), &out);
    ExpectVec(out, 0, 7, 0, 0);
    mLine::FindClosestPointOnLine(mVec3(1, 1, 1), mVec3(2, 2, 2), mVec3(-1, -1, 5), &out);
    // p - a = (-2, -2, 4) is square to the line's direction (1, 1, 1): the foot is a.
    ExpectVec(out, 1, 1, 1);
}

TEST(mLine, IntersectGivesClosestPointsOfLines) {
    mVec3 pa, pb;
    float ta, tb;
    // Skew lines 1 apart: the x axis and a line along y at x = 1, z = 1.
    ASSERT_TRUE(mLine::Intersect(mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(1, -1, 1), mVec3(1, 1, 1), &pa, &pb, &ta, &tb,
                                 1e-6f));
    ExpectVec(pa, 1, 0, 0);
    ExpectVec(pb, 1, 0, 1);
    EXPECT_FLOAT_EQ(ta, 0.5f);
    EXPECT_FLOAT_EQ(tb, 0.5f);
    // Beyond both segments: no clamping.
    ASSERT_TRUE(mLine::Intersect(mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(5, 1, 0), mVec3(5, 3, 0), &pa, &pb, &ta, &tb,
                                 1e-6f));
    EXPECT_FLOAT_EQ(ta, 5.0f);
    EXPECT_FLOAT_EQ(tb, -0.5f);
    ExpectVec(pa, 5, 0, 0);
    ExpectVec(pb, 5, 0, 0);
    // Parallel lines and a zero-length second line: false, outputs untouched.
    pa.Set(9, 9, 9);
    ta = 9;
    EXPECT_FALSE(mLine::Intersect(mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(0, 1, 0), mVec3(3, 1, 0), &pa, &pb, &ta, &tb,
                                  1e-6f));
    EXPECT_FALSE(mLine::Intersect(mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(0, 1, 0), mVec3(0, 1, 0), &pa, &pb, &ta, &tb,
                                  0.0f));
    EXPECT_EQ(pa, mVec3(9, 9, 9));
    EXPECT_EQ(ta, 9.0f);
}

// --- triangle weights and features ---

TEST(mTriangle, BarycentricWeights) {
    const mTriangle t(mVec3(0, 0, 0), mVec3(4, 0, 0), mVec3(1, 3, 0), 0xFF);
    struct Case {
        mVec3 p;
        float w0, w1, w2;
    };
    const Case cases[] = {
        {mVec3(0, 0, 0), 1, 0, 0},            // V0
        {mVec3(4, 0, 0), 0, 1, 0},            // V1
        {mVec3(1, 3, 0), 0, 0, 1},            // V2
        {mVec3(2.5f, 1.5f, 0), 0, 0.5f, 0.5f},  // midpoint of V1 V2
        {mVec3(2.5f, 1.5f, 7), 0, 0.5f, 0.5f},  // off the plane: its projection
        {mVec3(-1, 0, 0), 1.25f, -0.25f, 0},  // outside: a negative weight
    };
    for (const Case& c : cases) {
        float w0, w1, w2;
        ASSERT_TRUE(t.GetBarycentricCoordinate(c.p, &w0, &w1, &w2));
        EXPECT_NEAR(w0, c.w0, 1e-6f) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(w1, c.w1, 1e-6f);
        EXPECT_NEAR(w2, c.w2, 1e-6f);
    }
    // Exactly, at the two points the weights are most used at.
    float w0, w1, w2;
    t.GetBarycentricCoordinate(t.V0, &w0, &w1, &w2);
    EXPECT_EQ(w0, 1.0f);
    EXPECT_EQ(w1, 0.0f);
    EXPECT_EQ(w2, 0.0f);
    t.GetBarycentricCoordinate(mVec3(2.5f, 1.5f, 0), &w0, &w1, &w2);
    EXPECT_EQ(w0, 0.0f);
    EXPECT_EQ(w1, 0.5f);
    EXPECT_EQ(w2, 0.5f);

    const mTriangle line(mVec3(0, 0, 0), mVec3(1, 1, 1), mVec3(2, 2, 2), 0xFF);
    w0 = w1 = w2 = 5;
    EXPECT_FALSE(line.GetBarycentricCoordinate(mVec3(1, 0, 0), &w0, &w1, &w2));
    EXPECT_EQ(w0, 0.0f);
    EXPECT_EQ(w1, 0.0f);
    EXPECT_EQ(w2, 0.0f);
}

TEST(mTriangle, ClosestFeature) {
    const mTriangle t = FlatAtHeight(0);
    struct Case {
        mVec3 p;
        unsigned code;
        mVec3 out;
    };
    const Case cases[] = {
        {mVec3(1, 1, 3), mTriangle::kFace, mVec3(1, 1, 0)},
        {mVec3(2, -1, 0), mTriangle::kEdge01, mVec3(2, 0, 0)},
        {mVec3(3, 3, 0), mTriangle::kEdge12, mVec3(2, 2, 0)},
        {mVec3(6, 6, 0), mTriangle::kEdge12, mVec3(2, 2, 0)},
        {mVec3(-1, 2, 0), mTriangle::kEdge20, mVec3(0, 2, 0)},
        // One weight negative but past the end of that edge: its end vertex.
        {mVec3(4.5f, -1, 0), mTriangle::kVertex1, mVec3(4, 0, 0)},
        // Past the start of edge V1 V2.
        {mVec3(4.6f, 0.2f, 0), mTriangle::kVertex1, mVec3(4, 0, 0)},
        // Two weights negative, or one negative and one zero: clamped to a vertex.
        {mVec3(-1, -1, 0), mTriangle::kVertex0, mVec3(0, 0, 0)},
        {mVec3(5, -1, 0), mTriangle::kVertex1, mVec3(4, 0, 0)},
        {mVec3(-1, 5, 0), mTriangle::kVertex2, mVec3(0, 4, 0)},
    };
    for (const Case& c : cases) {
        mVec3 out;
        bool degenerate = true;
        const mVec3 onPlane(c.p.x, c.p.y, 0);
        EXPECT_EQ(t.FindClosestPoint(c.p, onPlane, &out, &degenerate), c.code) << c.p.x << "," << c.p.y;
        EXPECT_FALSE(degenerate);
        ExpectVec(out, c.out.x, c.out.y, c.out.z);
    }
    // Edge positions come from p, the choice of edge from the point on the plane.
    mVec3 out;
    bool degenerate;
    EXPECT_EQ(t.FindClosestPoint(mVec3(3, 5, 2), mVec3(2, -1, 0), &out, &degenerate), mTriangle::kEdge01);
    ExpectVec(out, 3, 0, 0);

    const mTriangle line(mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(2, 0, 0), 0xFF);
    out.Set(9, 9, 9);
    degenerate = false;
    EXPECT_EQ(line.FindClosestPoint(mVec3(1, 1, 0), mVec3(1, 1, 0), &out, &degenerate), mTriangle::kDegenerate);
    EXPECT_TRUE(degenerate);
    EXPECT_EQ(out, mVec3(9, 9, 9));
}

TEST(mTriangle, CopiesEverything) {
    mTriangle a = Tri(mVec3(1, 2, 3), mVec3(4, 5, 6), mVec3(7, 8, 10), 0x2A);
    mTriangle b(mVec3(0, 0, 0), mVec3(0, 0, 0), mVec3(0, 0, 0), 0);
    b = a;
    EXPECT_EQ(b.V0, a.V0);
    EXPECT_EQ(b.V2, a.V2);
    EXPECT_EQ(b.flags, 0x2Au);
    EXPECT_EQ(b.plane.GetNormal(), a.plane.GetNormal());
    EXPECT_EQ(b.plane.d, a.plane.d);
    // The plane of ComputePlane faces the side the vertices turn anticlockwise from.
    const mTriangle f = FlatAtHeight(2);
    ExpectVec(f.plane.GetNormal(), 0, 0, 1, 0);
    EXPECT_EQ(f.plane.d, 2.0f);
}

// --- seeded sweeps against closed forms ---

struct Rng {
    explicit Rng(unsigned seed) : gen(seed) {}
    float Range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
    mVec3 Point(float lo, float hi) { return mVec3(Range(lo, hi), Range(lo, hi), Range(lo, hi)); }
    mVec3 Dir() {
        std::normal_distribution<float> n;
        mVec3 d;
        do d.Set(n(gen), n(gen), n(gen));
        while (d.LengthSquared() < 1e-4f);
        d.Normalize();
        return d;
    }
    // Mostly bounded lengths, some unbounded.
    float Length() { return Range(0, 1) < 0.2f ? -1.0f : Range(0.0f, 40.0f); }
    std::mt19937 gen;
};

using mathtest::Cross;
using mathtest::D;
using mathtest::D3;
using mathtest::Dot;
using mathtest::Len;
double Get(D3 a, int i) { return i == 0 ? a.x : (i == 1 ? a.y : a.z); }

using mathtest::ExpectNear;

constexpr unsigned kRaySweepSeed = 20240611;
constexpr int kRaySweepCases = 4000;
// Cases this close to a boundary (tangent, edge, the end of the ray) are left out:
// float and double may fairly disagree there.
constexpr double kRayMargin = 1e-3;

TEST(mRay, SphereAgainstClosedForm) {
    Rng rng(kRaySweepSeed);
    int hits = 0;
    for (int i = 0; i < kRaySweepCases; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kRaySweepSeed << " case " << i);
        const mSphere s(rng.Point(-10, 10), rng.Range(0.5f, 5.0f));
        // Aim near the sphere most of the time so that hits are common.
        const mVec3 start = rng.Point(-20, 20);
        mVec3 dir = rng.Dir();
        if (rng.Range(0, 1) < 0.75f) {
            dir = s.GetCenter() + rng.Point(-4, 4) - start;
            if (dir.Normalize() == 0.0f) continue;
        }
        const mRay r = Ray(start, dir, rng.Length());
        const double limit = r.length >= 0 ? r.length : 1e6;
        // Foot of the centre on the line, then the half chord.
        const D3 s0 = D(r.start), d = D(r.dir), c = D(s.GetCenter());
        const double rad = s.radius;
        const double tc = Dot(c - s0, d);
        const double miss2 = Dot(s0 + d * tc - c, s0 + d * tc - c);
        const double start2 = Dot(s0 - c, s0 - c);
        if (std::fabs(miss2 - rad * rad) < kRayMargin || std::fabs(start2 - rad * rad) < kRayMargin) continue;
        const bool inside = start2 < rad * rad;
        const double half = miss2 < rad * rad ? std::sqrt(rad * rad - miss2) : 0;
        const double entry = tc - half, exit = tc + half;
        if (!inside && std::fabs(entry - limit) < kRayMargin) continue;
        if (inside && std::fabs(exit - limit) < kRayMargin) continue;

        const bool refPlain = inside || (miss2 < rad * rad && entry >= 0 && (r.length < 0 || entry <= r.length));
        // The plain test has no cap on unbounded rays.
        EXPECT_EQ(r.Intersect(s), refPlain);

        mRayVolHit h;
        const bool hit = r.Intersect(s, &h, true, false);
        const double t = inside ? exit : entry;
        const bool ref = miss2 < rad * rad && t >= 0 && t <= limit;
        ASSERT_EQ(hit, ref);
        if (!hit) continue;
        ++hits;
        const double tol = 1e-4 * (1 + std::fabs(t));
        EXPECT_NEAR(h.distance, t, tol);
        const D3 p = s0 + d * t;
        ExpectNear(h.point, p, tol);
        ExpectNear(h.normal, (p - c) * (1 / rad), 1e-3);
    }
    EXPECT_GT(hits, kRaySweepCases / 10);
}

TEST(mRay, BoxAgainstClosedForm) {
    Rng rng(kRaySweepSeed + 1);
    int hits = 0;
    for (int i = 0; i < kRaySweepCases; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kRaySweepSeed + 1 << " case " << i);
        const mVec3 lo = rng.Point(-10, 10);
        const mBox b(lo, lo + mVec3(rng.Range(0.5f, 8), rng.Range(0.5f, 8), rng.Range(0.5f, 8)));
        // Aim near the box half of the time so that hits are common.
        const mVec3 start = rng.Point(-20, 20);
        mVec3 dir = rng.Dir();
        if (rng.Range(0, 1) < 0.5f) {
            dir = rng.Point(-10, 10) * 0.2f + (lo + b.max) * 0.5f - start;
            if (dir.Normalize() == 0.0f) continue;
        }
        const mRay r = Ray(start, dir, rng.Length());
        const double limit = r.length >= 0 ? r.length : 1e6;
        const D3 s0 = D(r.start), d = D(r.dir);

        // Where the line crosses each face plane, and whether it crosses inside the face.
        bool inside = true, nearSurface = false;
        for (int a = 0; a < 3; ++a) {
            const double p = Get(s0, a);
            if (p < b.min[a] || p > b.max[a]) inside = false;
            if (std::fabs(p - b.min[a]) < kRayMargin || std::fabs(p - b.max[a]) < kRayMargin) nearSurface = true;
        }
        if (nearSurface) continue;
        bool ambiguous = false;
        double best = 1e30;
        D3 bestNormal{0, 0, 0};
        for (int face = 0; face < 6; ++face) {
            const int a = face / 2;
            const double sign = face % 2 ? 1.0 : -1.0;
            const double plane = face % 2 ? b.max[a] : b.min[a];
            const double da = Get(d, a);
            if (da == 0) continue;
            // Entering faces oppose the ray; from inside we look for the face we leave by.
            if (inside ? da * sign <= 0 : da * sign >= 0) continue;
            const double t = (plane - Get(s0, a)) / da;
            if (t < 0) continue;
            const D3 p = s0 + d * t;
            bool within = true;
            for (int o = 0; o < 3; ++o) {
                if (o == a) continue;
                const double v = Get(p, o);
                if (v < b.min[o] - kRayMargin || v > b.max[o] + kRayMargin)
                    within = false;
                else if (v < b.min[o] + kRayMargin || v > b.max[o] - kRayMargin)
                    ambiguous = true;
            }
            if (within && t < best) {
                best = t;
                bestNormal = {0, 0, 0};
                (a == 0 ? bestNormal.x : a == 1 ? bestNormal.y : bestNormal.z) = sign;
            }
        }
        if (ambiguous || std::fabs(best - limit) < kRayMargin) continue;

        const bool refPlain = inside || (best < 1e30 && (r.length < 0 || best <= r.length));
        EXPECT_EQ(r.Intersect(b), refPlain);
        mRayVolHit h;
        const bool hit = r.Intersect(b, &h, true, false);
        const bool ref = best < 1e30 && best < limit;
        ASSERT_EQ(hit, ref) << (inside ? "inside" : "outside");
        if (!hit) continue;
        ++hits;
        const double tol = 1e-4 * (1 + best);
        EXPECT_NEAR(h.distance, best, tol);
        ExpectNear(h.point, s0 + d * best, tol);
        ExpectNear(h.normal, bestNormal, 0);
    }
    EXPECT_GT(hits, kRaySweepCases / 10);
}

// Where the line meets the triangle's plane and whether that point is inside, judged
// by the side of each edge; u and v from sub-triangle areas.
struct TriRef {
    bool parallel = false, ambiguous = false, inside = false, front = false;
    double t = 0, u = 0, v = 0;
    D3 normal{0, 0, 0};
};

TriRef RefTriangle(const mRay& r, const mVec3& a, const mVec3& b, const mVec3& c) {
    TriRef ref;
    const D3 s0 = D(r.start), d = D(r.dir), v0 = D(a), v1 = D(b), v2 = D(c);
    const D3 n = Cross(v1 - v0, v2 - v0);
    const double area2 = Len(n);
    ref.normal = n * (1 / area2);
    const double dn = Dot(n, d) / area2;
    if (std::fabs(dn) < 1e-3) {
        ref.parallel = true;
        return ref;
    }
    ref.front = dn < 0;
    ref.t = Dot(n, v0 - s0) / area2 / dn;
    const D3 p = s0 + d * ref.t;
    const D3 corners[3] = {v0, v1, v2};
    ref.inside = true;
    for (int k = 0; k < 3; ++k) {
        const D3 e = corners[(k + 1) % 3] - corners[k];
        // Signed distance of p from the edge, within the plane.
        const double side = Dot(Cross(e, p - corners[k]), n) / area2 / Len(e);
        if (side < 0) ref.inside = false;
        if (std::fabs(side) < kRayMargin) ref.ambiguous = true;
    }
    ref.u = Dot(Cross(p - v0, v2 - v0), n) / (area2 * area2);
    ref.v = Dot(Cross(v1 - v0, p - v0), n) / (area2 * area2);
    return ref;
}

TEST(mRay, TriangleAgainstClosedForm) {
    Rng rng(kRaySweepSeed + 2);
    int hits = 0;
    for (int i = 0; i < kRaySweepCases; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kRaySweepSeed + 2 << " case " << i);
        const mTriangle t(rng.Point(-10, 10), rng.Point(-10, 10), rng.Point(-10, 10), 0xFF);
        mVec3 n;
        n.Cross(t.V1 - t.V0, t.V2 - t.V0);
        if (n.Length() < 1.0f) continue;
        // Aim at a point around the triangle.
        const float w1 = rng.Range(-0.3f, 1.0f), w2 = rng.Range(-0.3f, 1.0f);
        const mVec3 target = t.V0 + (t.V1 - t.V0) * w1 + (t.V2 - t.V0) * w2;
        const mVec3 start = rng.Point(-20, 20);
        mVec3 dir = target - start;
        if (dir.Normalize() < 0.5f) continue;
        const mRay r = Ray(start, dir, rng.Length());
        const double limit = r.length >= 0 ? r.length : 1e6;
        const TriRef ref = RefTriangle(r, t.V0, t.V1, t.V2);
        if (ref.parallel || ref.ambiguous || std::fabs(ref.t) < kRayMargin || std::fabs(ref.t - limit) < kRayMargin)
            continue;

        for (bool twoSided : {false, true}) {
            const bool expect = ref.inside && ref.t >= 0 && ref.t <= limit && (twoSided || ref.front);
            mRayTriHit h;
            ASSERT_EQ(r.Intersect(&t, 1, twoSided, &h), expect) << "two-sided " << twoSided;
            if (!expect) continue;
            ++hits;
            const double tol = 1e-4 * (1 + ref.t);
            EXPECT_NEAR(h.distance, ref.t, tol);
            ExpectNear(h.point, D(r.start) + D(r.dir) * ref.t, tol);
            ExpectNear(h.normal, ref.normal, 1e-4);
            EXPECT_NEAR(h.u, ref.u, 1e-3);
            EXPECT_NEAR(h.v, ref.v, 1e-3);
            EXPECT_EQ(h.index, 0);
        }
    }
    EXPECT_GT(hits, kRaySweepCases / 10);
}

TEST(mRay, MeshNearestAgainstBruteForce) {
    // Forty triangles at once, array and indexed: the nearest reference hit is reported.
    Rng rng(kRaySweepSeed + 3);
    constexpr int kTris = 40;
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(testing::Message() << "seed " << kRaySweepSeed + 3 << " mesh " << i);
        std::vector<mVec3> verts(3 * kTris);
        std::vector<unsigned short> idx(3 * kTris);
        std::vector<mTriangle> tris(kTris);
        for (int k = 0; k < kTris; ++k) {
            const mVec3 c = rng.Point(-10, 10);
            for (int j = 0; j < 3; ++j) {
                // Stored backwards so the index list is not the identity.
                verts[3 * kTris - 1 - (3 * k + j)] = c + rng.Point(-3, 3);
                idx[3 * k + j] = static_cast<unsigned short>(3 * kTris - 1 - (3 * k + j));
            }
            tris[k] = mTriangle(verts[idx[3 * k]], verts[idx[3 * k + 1]], verts[idx[3 * k + 2]], 0xFF);
        }
        const mRay r = Ray(rng.Point(-15, 15), rng.Dir(), -1.0f);
        double best = 1e30, second = 1e30;
        int bestIndex = -1;
        bool skip = false;
        for (int k = 0; k < kTris; ++k) {
            const TriRef ref = RefTriangle(r, tris[k].V0, tris[k].V1, tris[k].V2);
            // Nearly edge-on triangles are where float and double part ways.
            if (ref.parallel) skip = true;
            if (ref.parallel) continue;
            if (ref.ambiguous && ref.t > 0) skip = true;
            if (!ref.inside || ref.t < 0) continue;
            if (ref.t < best) {
                second = best;
                best = ref.t;
                bestIndex = k;
            } else if (ref.t < second) {
                second = ref.t;
            }
        }
        if (skip || (bestIndex >= 0 && (second - best < kRayMargin || best < kRayMargin))) continue;
        mRayTriHit h;
        ASSERT_EQ(r.Intersect(tris.data(), kTris, true, &h), bestIndex >= 0);
        if (bestIndex >= 0) {
            EXPECT_EQ(h.index, bestIndex);
            EXPECT_NEAR(h.distance, best, 1e-3);
        }
        mRayTriHit hi;
        ASSERT_EQ(r.Intersect(verts.data(), idx.data(), kTris, true, &hi), bestIndex >= 0);
        if (bestIndex >= 0) {
            EXPECT_EQ(hi.index, 3 * bestIndex);
            EXPECT_NEAR(hi.distance, best, 1e-3);
        }
    }
}

}  // namespace
