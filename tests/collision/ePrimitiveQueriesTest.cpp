// Box, sphere and capsule shapes answering placed queries: projections and boxes,
// support points and features, ray and sphere casts, and swept contacts with the
// surfaces of the geom that owns them. Every answer is worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollisionInfo.h"
#include "collision/eCollisionSupport.h"
#include "collision/eContactCollector.h"
#include "collision/eConvexHullShape.h"
#include "collision/eSphereShape.h"
#include "math/mCollideInfo.h"
#include "math/mBox.h"
#include "math/mRay.h"
#include "math/mTriangle.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/support/Frames.h"
#include "tests/support/Rays.h"

using namespace coltest;
using mathtest::ExpectVec;
using mathtest::Unit;

namespace {

// Checks closed-form answers of the collision shapes, without building a scene. Small helpers
// place a shape with a frame, describe a ray or sweep, and wrap the query's switches in an
// eCollisionInfo; each test then calls one or more queries and compares the outputs within a small
// absolute tolerance. The plain query tests pass frames directly and use a null geom, so they need
// no assets. The swept contact tests run on a fixture that first loads surfaces and masks, hangs
// them on a geom, and sets up a collector whose frame is shifted from the origin, so that results
// show whether they were taken to world space.
constexpr float kPrimitiveTol = 1e-5f;

// A quarter turn about Z: local X is world +Y, local Y world -X.
// Local Z along world +X.
mOCS LyingAlongX(const mVec3& position) {
    // The basis takes the world directions of local X, Y and Z in that order. Z = X x Y holds
    // here, (0, 0, -1) x (0, 1, 0) = (1, 0, 0), so the frame stays right-handed and a capsule,
    // long along its local Z, lies along world X.
    return mOCS(position, mBasis(mVec3(0.0f, 0.0f, -1.0f), mVec3(0.0f, 1.0f, 0.0f), mVec3(1.0f, 0.0f, 0.0f)));
}

// Fills the start, direction, length and end of a sweep so that they agree: end = start + dir *
// length. The direction has to be a unit vector for the length to be a distance; from x = 5 along
// -X for 10 the end is x = -5.
mCollideInfo Sweep(const mVec3& start, const mVec3& dir, float length) {
    mCollideInfo s;
    s.start = start;
    s.dir = dir;
    s.length = length;
    s.end.AddScaled(start, dir, length);
    return s;
}

// Wraps a query's settings around an identity frame, so casts made with it run in the shape's own
// space. The two switches are off unless a test asks for them.
eCollisionInfo PrimitiveInfo(const eGeom* geom, const eShape* shape, unsigned short surface, bool backfaces = false,
                             bool inside = false) {
    // Piece 5 and collider 2 are arbitrary but different from each other and from 0, so a contact
    // that swaps or drops them is caught by the index checks in BoxStopsAtTheFirstSphereThatHits.
    return eCollisionInfo(geom, shape, surface, 5, 2, mOCS::Identity(), backfaces, inside);
}

// One sized shape of each kind, made anew in each test that uses it. The box has a different half
// extent on each axis, so a mixed-up axis changes the answer. The capsule's half length leaves out
// its caps: it reaches 2 + 1 = 3 along its axis.
struct Shapes {
    Shapes() {
        box.SetHalfExtents(mVec3(1.0f, 2.0f, 3.0f));
        sphere.SetRadius(2.0f);
        capsule.SetRadius(1.0f);
        capsule.SetHalfLength(2.0f);
    }
    eBoxShape box{nullptr};
    eSphereShape sphere{nullptr};
    eCapsuleShape capsule{nullptr};
};

// --- Projections and boxes ------------------------------------------------------------------

TEST(ePrimitiveProjection, BoxTurnedAQuarterAboutZ) {
    Shapes s;
    const mOCS frame = fixture::QuarterTurn(mVec3(10.0f, 0.0f, 0.0f));
    mBox box;
    s.box.GetAABB(&box, frame);
    // The box's Y extent of 2 now lies along world X.
    ExpectVec(box.min, 8.0f, -1.0f, -3.0f, kPrimitiveTol);
    ExpectVec(box.max, 12.0f, 1.0f, 3.0f, kPrimitiveTol);
    float lo, hi;
    // The centre projects to 10 / sqrt(2). The half width is (2 + 1) / sqrt(2), the turned box's X
    // and Y extents each weighted by the direction, which gives 7 and 13 over sqrt(2). The Z
    // extent adds nothing.
    s.box.GetProjectedMinMax(Unit(1.0f, 1.0f, 0.0f), frame, &lo, &hi);
    EXPECT_NEAR(lo, 7.0f / std::sqrt(2.0f), kPrimitiveTol);
    EXPECT_NEAR(hi, 13.0f / std::sqrt(2.0f), kPrimitiveTol);
    // The snap height measures the same interval.
    s.box.GetColliderSnapHeight(mVec3(0.0f, 0.0f, 1.0f), frame, &lo, &hi);
    EXPECT_NEAR(lo, -3.0f, kPrimitiveTol);
    EXPECT_NEAR(hi, 3.0f, kPrimitiveTol);
}

TEST(ePrimitiveProjection, SphereAndLyingCapsule) {
    Shapes s;
    mBox box;
    // A turned frame must not change a sphere's box: it is the centre (1, 2, 3) plus and minus the
    // radius 2 on each axis.
    s.sphere.GetAABB(&box, fixture::QuarterTurn(mVec3(1.0f, 2.0f, 3.0f)));
    ExpectVec(box.min, -1.0f, 0.0f, 1.0f, kPrimitiveTol);
    ExpectVec(box.max, 3.0f, 4.0f, 5.0f, kPrimitiveTol);
    // Lying along X, the capsule covers 2 + 1 = 3 either way in X but only its radius 1 in Y and
    // Z, here around z = 5.
    s.capsule.GetAABB(&box, LyingAlongX(mVec3(0.0f, 0.0f, 5.0f)));
    ExpectVec(box.min, -3.0f, -1.0f, 4.0f, kPrimitiveTol);
    ExpectVec(box.max, 3.0f, 1.0f, 6.0f, kPrimitiveTol);
    float lo, hi;
    // The direction points along -X, so the centre at x = 1 projects to -1 and the interval is -1
    // - 3 = -4 to -1 + 3 = 2. Measured along +X it would be -2 to 4, so a lost sign shows.
    s.capsule.GetProjectedMinMax(mVec3(-1.0f, 0.0f, 0.0f), LyingAlongX(mVec3(1.0f, 0.0f, 0.0f)), &lo, &hi);
    EXPECT_NEAR(lo, -4.0f, kPrimitiveTol);
    EXPECT_NEAR(hi, 2.0f, kPrimitiveTol);
}

// --- Support points -------------------------------------------------------------------------

TEST(ePrimitiveSupport, PointsFarthestAlongTheDirection) {
    Shapes s;
    mVec3 p;
    // Signs against the frame's rows: +X row (world +Y), -Y row (world +X), +Z row.
    s.box.GetSupport(Unit(1.0f, 1.0f, 1.0f), fixture::QuarterTurn(mVec3(10.0f, 0.0f, 0.0f)), &p);
    ExpectVec(p, 12.0f, 1.0f, 3.0f, kPrimitiveTol);
    s.sphere.GetSupport(mVec3(0.0f, -1.0f, 0.0f), fixture::At(mVec3(1.0f, 2.0f, 3.0f)), &p);
    ExpectVec(p, 1.0f, 0.0f, 3.0f, kPrimitiveTol);
    // The end on the direction's side is chosen first, then the radius is added along the
    // direction itself: (2, 0, 5) + 1 * (0.6, 0, 0.8) = (2.6, 0, 5.8). Turning the sign of x picks
    // the other end.
    s.capsule.GetSupport(mVec3(0.6f, 0.0f, 0.8f), LyingAlongX(mVec3(0.0f, 0.0f, 5.0f)), &p);
    ExpectVec(p, 2.6f, 0.0f, 5.8f, kPrimitiveTol);
    s.capsule.GetSupport(mVec3(-0.6f, 0.0f, 0.8f), LyingAlongX(mVec3(0.0f, 0.0f, 5.0f)), &p);
    ExpectVec(p, -2.6f, 0.0f, 5.8f, kPrimitiveTol);
}

// --- Support features -----------------------------------------------------------------------

struct BoxFeatureCase {
    const char* name;
    mVec3 dir;
    int type;
    std::vector<int> ids;
    // The expected face number, or -1 where the feature is an edge or a point and the face number
    // is not checked. In the table it is twice the axis, plus one for a positive direction: +Y
    // gives 2 * 1 + 1 = 3.
    int face;
};

TEST(ePrimitiveFeature, BoxFeaturesByDirection) {
    const BoxFeatureCase cases[] = {
        {"-X", mVec3(-1.0f, 0.0f, 0.0f), eCollisionSupport::kFace, {4, 0, 3, 7}, 0},
        {"+X", mVec3(1.0f, 0.0f, 0.0f), eCollisionSupport::kFace, {1, 5, 6, 2}, 1},
        {"-Y", mVec3(0.0f, -1.0f, 0.0f), eCollisionSupport::kFace, {0, 1, 2, 3}, 2},
        {"+Y", mVec3(0.0f, 1.0f, 0.0f), eCollisionSupport::kFace, {7, 6, 5, 4}, 3},
        {"-Z", mVec3(0.0f, 0.0f, -1.0f), eCollisionSupport::kFace, {5, 1, 0, 4}, 4},
        {"+Z", mVec3(0.0f, 0.0f, 1.0f), eCollisionSupport::kFace, {6, 7, 3, 2}, 5},
        // |d . X| = 0.999888, within the cosine of one degree of 1.
        {"X within a degree", Unit(1.0f, 0.015f, 0.0f), eCollisionSupport::kFace, {1, 5, 6, 2}, 1},
        // |d . X| = 0.999800: no longer a face, and across Z an edge.
        {"X past a degree", Unit(1.0f, 0.02f, 0.0f), eCollisionSupport::kEdge, {6, 5}, -1},
        {"between X and Y", Unit(1.0f, 1.0f, 0.0f), eCollisionSupport::kEdge, {6, 5}, -1},
        {"between -X and Y", Unit(-1.0f, 1.0f, 0.0f), eCollisionSupport::kEdge, {7, 4}, -1},
        {"between Y and Z", Unit(0.0f, 1.0f, -1.0f), eCollisionSupport::kEdge, {5, 4}, -1},
        // d . Z = 0.0141 is across Z within the sine of one degree; 0.0212 is not.
        {"edge within a degree", Unit(1.0f, 1.0f, 0.02f), eCollisionSupport::kEdge, {6, 5}, -1},
        {"corner past a degree", Unit(1.0f, 1.0f, 0.03f), eCollisionSupport::kPoint, {6}, -1},
        {"corner 1 2 3", Unit(1.0f, 2.0f, 3.0f), eCollisionSupport::kPoint, {6}, -1},
        {"corner - - -", Unit(-1.0f, -2.0f, -3.0f), eCollisionSupport::kPoint, {0}, -1},
    };
    Shapes s;
    const mVec3 h(1.0f, 2.0f, 3.0f);
    for (const BoxFeatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        eCollisionSupport f;
        // The frame sits at the origin unturned, so world and local directions agree and the reach
        // computed below needs no offset for the centre.
        s.box.GetSupport(c.dir, fixture::At(mVec3(0.0f, 0.0f, 0.0f)), &f);
        EXPECT_EQ(f.type, c.type);
        // Has to stop the test on a mismatch, since the loop below indexes the expected ids by the
        // count the shape returned.
        ASSERT_EQ(f.numIds, static_cast<int>(c.ids.size()));
        for (int i = 0; i < f.numIds; ++i) EXPECT_EQ(f.ids[i], c.ids[i]) << i;
        if (c.face >= 0) {
            EXPECT_EQ(f.faceId, c.face);
        }
        if (c.type == eCollisionSupport::kEdge) {
            EXPECT_EQ(f.edgeMask, ~0u);
        }
        // The points array holds all eight corners whatever the feature is; the ids pick out the
        // ones that belong to it.
        EXPECT_EQ(f.numPoints, 8);
        // The feature lies farthest against the direction: every vertex of it
        // projects onto -dir as far as the box reaches.
        const float reach = mAbs(c.dir.x) * h.x + mAbs(c.dir.y) * h.y + mAbs(c.dir.z) * h.z;
        for (int i = 0; i < f.numIds; ++i) {
            const float along = -c.dir.Dot(f.GetVertex(i));
            // A corner must attain the reach exactly, but a face or edge is also returned for
            // directions up to a degree off, where its far vertices fall short by twice the extent
            // times the stray component. The edge case with d . Z = 0.0141 loses 2 * 3 * 0.0141 =
            // 0.085, well under the 0.18 allowed.
            const float slack = c.type == eCollisionSupport::kPoint ? kPrimitiveTol : 2.0f * 0.03f * 3.0f;
            EXPECT_NEAR(along, reach, slack) << "vertex " << i;
        }
    }
}

TEST(ePrimitiveFeature, BoxCornersFollowTheFrame) {
    Shapes s;
    eCollisionSupport f;
    // World -X is the frame's +Y, so the direction must be taken into the frame before a face is
    // chosen. Picking by world axes would give face 0 instead of 3.
    s.box.GetSupport(mVec3(-1.0f, 0.0f, 0.0f), fixture::QuarterTurn(mVec3(10.0f, 0.0f, 0.0f)), &f);
    // Corner i is P - (sx X + 2 sy Y + 3 sz Z): corner 0 at local (+1, +2, +3).
    ExpectVec(f.points[0], 8.0f, 1.0f, 3.0f, kPrimitiveTol);
    // Corner 6 is opposite corner 0, at local (-1, -2, -3). Local y = -2 along world -X moves it
    // from x = 10 to 12, and local x = -1 along world +Y puts it at y = -1.
    ExpectVec(f.points[6], 12.0f, -1.0f, -3.0f, kPrimitiveTol);
    // World -X is the frame's +Y: the face of the corners with local y = -2, all at
    // world x = 12.
    ASSERT_EQ(f.type, eCollisionSupport::kFace);
    EXPECT_EQ(f.faceId, 3);
    // GetVertex goes through the feature's ids, unlike the points array read directly above:
    // points[0] lies at x = 8 and is not on this face.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(f.GetVertex(i).x, 12.0f, kPrimitiveTol);
    // World +Y is the frame's +X, giving face 1. Its corners have local x = -1, which lands at
    // world y = -1, the side facing away from the direction.
    s.box.GetSupport(mVec3(0.0f, 1.0f, 0.0f), fixture::QuarterTurn(mVec3(10.0f, 0.0f, 0.0f)), &f);
    ASSERT_EQ(f.type, eCollisionSupport::kFace);
    EXPECT_EQ(f.faceId, 1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(f.GetVertex(i).y, -1.0f, kPrimitiveTol);
}

TEST(ePrimitiveFeature, CapsuleEdgeAcrossTheAxisAndPointOtherwise) {
    Shapes s;
    eCollisionSupport f;
    // Square to the axis both ends are equally far, so the whole side line is the feature. It lies
    // on the -X side, against the direction, with the +Z end first.
    s.capsule.GetSupport(mVec3(1.0f, 0.0f, 0.0f), fixture::At(mVec3(0.0f, 0.0f, 0.0f)), &f);
    ASSERT_EQ(f.type, eCollisionSupport::kEdge);
    EXPECT_EQ(f.numPoints, 2);
    EXPECT_EQ(f.ids[0], 0);
    EXPECT_EQ(f.ids[1], 1);
    EXPECT_EQ(f.edgeMask, ~0u);
    ExpectVec(f.points[0], -1.0f, 0.0f, 2.0f, kPrimitiveTol);
    ExpectVec(f.points[1], -1.0f, 0.0f, -2.0f, kPrimitiveTol);

    // Within a degree of square to the axis the side stays an edge, level.
    s.capsule.GetSupport(Unit(1.0f, 0.0f, 0.01f), fixture::At(mVec3(0.0f, 0.0f, 0.0f)), &f);
    ASSERT_EQ(f.type, eCollisionSupport::kEdge);
    // Level means the side is offset square to the axis, not along the tilted direction. Following
    // the direction would put this end at z = 2 - 0.01 = 1.99, which the tolerance would reject.
    ExpectVec(f.points[0], -1.0f, 0.0f, 2.0f, kPrimitiveTol);

    s.capsule.GetSupport(mVec3(0.0f, 0.0f, 1.0f), fixture::At(mVec3(0.0f, 0.0f, 0.0f)), &f);
    ASSERT_EQ(f.type, eCollisionSupport::kPoint);
    EXPECT_EQ(f.numPoints, 1);
    // Against +Z the feature is the tip of the lower cap, at -(2 + 1) = -3.
    ExpectVec(f.points[0], 0.0f, 0.0f, -3.0f, kPrimitiveTol);
    s.capsule.GetSupport(Unit(1.0f, 0.0f, -1.0f), fixture::At(mVec3(0.0f, 0.0f, 0.0f)), &f);
    ASSERT_EQ(f.type, eCollisionSupport::kPoint);
    // The direction leans down, so the top end (0, 0, 2) is the one farthest against it. The
    // radius 1 is then added along (-1, 0, 1) / sqrt(2).
    ExpectVec(f.points[0], -std::sqrt(0.5f), 0.0f, 2.0f + std::sqrt(0.5f), kPrimitiveTol);

    // With no length the two ends fall together, so even a direction square to the axis must give
    // a point and not an edge of zero length. The radius is left as constructed, and the expected
    // x = -1 relies on it being 1.
    eCapsuleShape ball(nullptr);
    ball.SetHalfLength(0.0f);
    ball.GetSupport(mVec3(1.0f, 0.0f, 0.0f), fixture::At(mVec3(0.0f, 0.0f, 0.0f)), &f);
    ASSERT_EQ(f.type, eCollisionSupport::kPoint);
    ExpectVec(f.points[0], -1.0f, 0.0f, 0.0f, kPrimitiveTol);
}

TEST(ePrimitiveFeature, SphereIsOnePointAgainstTheDirection) {
    Shapes s;
    eCollisionSupport f;
    s.sphere.GetSupport(mVec3(0.0f, 1.0f, 0.0f), fixture::At(mVec3(1.0f, 2.0f, 3.0f)), &f);
    EXPECT_EQ(f.type, eCollisionSupport::kPoint);
    EXPECT_EQ(f.numPoints, 1);
    EXPECT_EQ(f.ids[0], 0);
    // The centre's y = 2 less the radius 2 gives y = 0.
    ExpectVec(f.points[0], 1.0f, 0.0f, 3.0f, kPrimitiveTol);
}

// --- Ray casts ------------------------------------------------------------------------------

TEST(ePrimitiveCast, RaysFromOutsideHitAtTheAnalyticDistance) {
    Shapes s;
    // Expected distances are the gap from the ray's start to the surface it meets: 5 - 1 = 4 for
    // the box face and the capsule side, 10 - 3 = 7 for the box along Z and the capsule cap, 10 -
    // 2 = 8 for the sphere. The capsule side is hit at z = 1, on the straight part that ends at 2.
    const struct {
        const char* name;
        const eShape* shape;
        mRay ray;
        float t;
        mVec3 point, normal;
    } cases[] = {
        {"box face", &s.box, fixture::Ray(mVec3(5.0f, 0.5f, 0.5f), mVec3(-1.0f, 0.0f, 0.0f), 10.0f), 4.0f,
         mVec3(1.0f, 0.5f, 0.5f), mVec3(1.0f, 0.0f, 0.0f)},
        {"box top", &s.box, fixture::Ray(mVec3(0.0f, 0.0f, -10.0f), mVec3(0.0f, 0.0f, 1.0f), 10.0f), 7.0f,
         mVec3(0.0f, 0.0f, -3.0f), mVec3(0.0f, 0.0f, -1.0f)},
        {"sphere", &s.sphere, fixture::Ray(mVec3(0.0f, 0.0f, 10.0f), mVec3(0.0f, 0.0f, -1.0f), 20.0f), 8.0f,
         mVec3(0.0f, 0.0f, 2.0f), mVec3(0.0f, 0.0f, 1.0f)},
        {"capsule side", &s.capsule, fixture::Ray(mVec3(5.0f, 0.0f, 1.0f), mVec3(-1.0f, 0.0f, 0.0f), 10.0f), 4.0f,
         mVec3(1.0f, 0.0f, 1.0f), mVec3(1.0f, 0.0f, 0.0f)},
        {"capsule cap", &s.capsule, fixture::Ray(mVec3(0.0f, 0.0f, 10.0f), mVec3(0.0f, 0.0f, -1.0f), 10.0f), 7.0f,
         mVec3(0.0f, 0.0f, 3.0f), mVec3(0.0f, 0.0f, 1.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mVec3 point, normal;
        // Starts at a value no hit can give, so a cast that returns true without writing the
        // distance fails the check.
        float t = -1.0f;
        ASSERT_TRUE(c.shape->CastRay(c.ray, PrimitiveInfo(nullptr, c.shape, 0), &point, &normal, &t));
        EXPECT_NEAR(t, c.t, kPrimitiveTol);
        ExpectVec(point, c.point.x, c.point.y, c.point.z, kPrimitiveTol);
        ExpectVec(normal, c.normal.x, c.normal.y, c.normal.z, kPrimitiveTol);
    }
    mVec3 point, normal;
    float t;
    // A clean miss: the ray passes at y = 2.5, beyond the box's half extent of 2.
    EXPECT_FALSE(s.box.CastRay(fixture::Ray(mVec3(5.0f, 2.5f, 0.0f), mVec3(-1.0f, 0.0f, 0.0f), 10.0f),
                               PrimitiveInfo(nullptr, &s.box, 0), &point, &normal, &t));
    // The side is 4 away and the ray is only 3.5 long, so a hit on the endless line must still be
    // turned down.
    EXPECT_FALSE(s.capsule.CastRay(fixture::Ray(mVec3(5.0f, 0.0f, 1.0f), mVec3(-1.0f, 0.0f, 0.0f), 3.5f),
                                   PrimitiveInfo(nullptr, &s.capsule, 0), &point, &normal, &t))
        << "the side lies beyond the ray's length";
}

// A ray starting inside a sphere or capsule has three outcomes: a miss with both switches off, a
// hit at distance 0 with inside set, and a hit where it leaves the surface with backfaces set.
TEST(ePrimitiveCast, RayFromInsideFollowsTheInfoSwitches) {
    Shapes s;
    const struct {
        bool backfaces, inside, hit;
        float t;
    } cases[] = {{false, false, false, 0.0f}, {false, true, true, 0.0f}, {true, false, true, 2.0f}};
    const mRay ray = fixture::Ray(mVec3(0.0f, 0.0f, 0.0f), mVec3(1.0f, 0.0f, 0.0f), 10.0f);
    const eShape* shapes[] = {&s.sphere, &s.capsule};
    // Distances from the centre to the surface along +X, in the order of the shapes array: the
    // sphere's radius 2 and the capsule's radius 1.
    const float exits[] = {2.0f, 1.0f};
    for (int k = 0; k < 2; ++k) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "shape " << k << " backfaces " << c.backfaces << " inside " << c.inside);
            mVec3 point, normal;
            float t = -1.0f;
            const bool hit = shapes[k]->CastRay(ray, PrimitiveInfo(nullptr, shapes[k], 0, c.backfaces, c.inside),
                                                &point, &normal, &t);
            ASSERT_EQ(hit, c.hit);
            // After an expected miss the outputs carry no meaning, so they are not compared.
            if (!hit) continue;
            EXPECT_NEAR(t, c.backfaces ? exits[k] : 0.0f, kPrimitiveTol);
            if (c.backfaces) ExpectVec(point, exits[k], 0.0f, 0.0f, kPrimitiveTol);
        }
    }
}

// --- Sphere casts ---------------------------------------------------------------------------

TEST(ePrimitiveCast, SphereCastsStopAtFirstContact) {
    Shapes s;
    eBoxShape cube(nullptr);
    cube.SetHalfExtents(mVec3(1.0f, 1.0f, 1.0f));
    const mSphere ball(mVec3(5.0f, 0.0f, 0.0f), 0.5f);
    const mCollideInfo left = Sweep(mVec3(5.0f, 0.0f, 0.0f), mVec3(-1.0f, 0.0f, 0.0f), 10.0f);
    const struct {
        const char* name;
        const eShape* shape;
        mSphere sphere;
        mCollideInfo sweep;
        float t;
        mVec3 centre, normal;
    } cases[] = {
        {"box", &cube, ball, left, 3.5f, mVec3(1.5f, 0.0f, 0.0f), mVec3(1.0f, 0.0f, 0.0f)},
        {"sphere", &s.sphere, ball, left, 2.5f, mVec3(2.5f, 0.0f, 0.0f), mVec3(1.0f, 0.0f, 0.0f)},
        {"capsule", &s.capsule, ball, left, 3.5f, mVec3(1.5f, 0.0f, 0.0f), mVec3(1.0f, 0.0f, 0.0f)},
        {"capsule cap", &s.capsule, mSphere(mVec3(0.0f, 0.0f, 9.0f), 0.5f),
         Sweep(mVec3(0.0f, 0.0f, 9.0f), mVec3(0.0f, 0.0f, -1.0f), 10.0f), 5.5f, mVec3(0.0f, 0.0f, 3.5f),
         mVec3(0.0f, 0.0f, 1.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mVec3 centre, normal;
        float t = -1.0f;
        ASSERT_TRUE(c.shape->CastSphere(c.sphere, c.sweep, PrimitiveInfo(nullptr, c.shape, 0), &centre, &normal, &t));
        EXPECT_NEAR(t, c.t, kPrimitiveTol) << "a length along the sweep";
        ExpectVec(centre, c.centre.x, c.centre.y, c.centre.z, kPrimitiveTol);
        ExpectVec(normal, c.normal.x, c.normal.y, c.normal.z, kPrimitiveTol);
    }
}

TEST(ePrimitiveCast, SphereOverlappingAtTheStartHitsOnlyFromInside) {
    eBoxShape cube(nullptr);
    cube.SetHalfExtents(mVec3(1.0f, 1.0f, 1.0f));
    // The ball's centre is 0.2 from the cube's face at x = 1, less than its radius of 0.5, so the
    // two overlap before any movement.
    const mSphere ball(mVec3(1.2f, 0.0f, 0.0f), 0.5f);
    const mCollideInfo sweep = Sweep(ball.GetCenter(), mVec3(-1.0f, 0.0f, 0.0f), 10.0f);
    mVec3 centre, normal;
    float t = -1.0f;
    EXPECT_FALSE(cube.CastSphere(ball, sweep, PrimitiveInfo(nullptr, &cube, 0, false, false), &centre, &normal, &t));
    ASSERT_TRUE(cube.CastSphere(ball, sweep, PrimitiveInfo(nullptr, &cube, 0, false, true), &centre, &normal, &t));
    // Exactly zero, with the centre left where it started: the overlap is reported without moving
    // the ball along the sweep.
    EXPECT_EQ(t, 0.0f);
    ExpectVec(centre, 1.2f, 0.0f, 0.0f, kPrimitiveTol);
}

// --- Swept contacts -------------------------------------------------------------------------

// Surface 0 is stone (hard, mask bits 0x1), surface 1 mud (soft, mask bits 0x2).
class eSweptContactsTest : public CollisionTest {
protected:
    // The table is loaded before the set of surfaces, and both masks are made before the mask set
    // that refers to them by id. Both sets are checked before the geom takes them, since the tests
    // compare contacts with entries of these same sets.
    void SetUp() override {
        CollisionTest::SetUp();
        ASSERT_NE(Load<eSurfacePropertyTable>(1, [](DataFileWriter& w) { WriteTable(w, 3, "Surfaces", GroundTable()); }),
                  nullptr);
        surfaces = Load<eSurfacePropertySet>(1, [](DataFileWriter& w) { WriteSurfaceSet(w, 1, "Skin", GroundSurfaces(2)); });
        Create<eCollisionMask>(1)->SetCollisionBits(0x1);
        Create<eCollisionMask>(2)->SetCollisionBits(0x2);
        masks = Load<eCollisionMaskSet>(1, [](DataFileWriter& w) {
            WriteMaskSet(w, 1, "Masks", {AssetRef(kMaskId, 1), AssetRef(kMaskId, 2)});
        });
        ASSERT_FALSE(surfaces->DidLoadFail());
        ASSERT_FALSE(masks->DidLoadFail());
        geom.surfaces = surfaces;
        geom.masks = masks;
        // The casts run around the origin while the collector's frame is shifted by 100 in X. A
        // surface point at local x = 1 must therefore come out at 101; an untransformed one would
        // show at once.
        collector.SetLocalToWorld(fixture::At(mVec3(100.0f, 0.0f, 0.0f)));
        // Matches the direction and length that Spheres gives each sweep.
        collector.SetMoveDir(mVec3(-1.0f, 0.0f, 0.0f), 10.0f);
    }

    // Spheres of radius 0.5 moving 10 along -X from their centres.
    int Spheres(std::initializer_list<mVec3> centres) {
        int n = 0;
        for (const mVec3& c : centres) {
            spheres[n] = mSphere(c, 0.5f);
            sweeps[n] = Sweep(c, mVec3(-1.0f, 0.0f, 0.0f), 10.0f);
            ++n;
        }
        return n;
    }

    eSurfacePropertySet* surfaces = nullptr;
    eCollisionMaskSet* masks = nullptr;
    tGeom geom{nullptr};
    eContactCollector collector;
    // Entry i here and entry i of the sweeps describe the same moving sphere, and its centre is
    // the sweep's start.
    mSphere spheres[4];
    mCollideInfo sweeps[4];
};

// The box takes the first sphere in array order that hits and looks no further, even if a later
// one would touch sooner. Reordering the spheres therefore changes the contact.
TEST_F(eSweptContactsTest, BoxStopsAtTheFirstSphereThatHits) {
    eBoxShape cube(nullptr);
    cube.SetHalfExtents(mVec3(1.0f, 1.0f, 1.0f));
    // The first misses; the second hits after 3.5; the third would hit sooner, after 2.5.
    const int n = Spheres({mVec3(5.0f, 5.0f, 0.0f), mVec3(5.0f, 0.0f, 0.0f), mVec3(4.0f, 0.5f, 0.0f)});
    ASSERT_TRUE(cube.GetSweptContacts(n, spheres, sweeps, PrimitiveInfo(&geom, &cube, 0), &collector));
    ASSERT_EQ(collector.GetNumContacts(eContactCollector::kHard), 1);
    const eContact& c = collector.GetContact(eContactCollector::kHard, 0);
    EXPECT_NEAR(c.distance, 3.5f, kPrimitiveTol);
    // The point touched, not the sphere's centre: the centre stops at local x = 1.5, less the
    // radius 0.5 gives 1, and the collector's frame makes it 101.
    ExpectVec(c.point, 101.0f, 0.0f, 0.0f, kPrimitiveTol);
    ExpectVec(c.normal, 1.0f, 0.0f, 0.0f, kPrimitiveTol);
    EXPECT_EQ(c.geom, &geom);
    EXPECT_EQ(c.shape, &cube);
    EXPECT_EQ(c.colliderIndex, 2);
    EXPECT_EQ(c.pieceIndex, 5);
    // A box contact carries no triangle flags, unlike the hull's at the end of this fixture's
    // tests.
    EXPECT_EQ(c.triFlags, 0u);
    EXPECT_TRUE(c.surface == surfaces->Get(0));
    // The mask is looked up with the same surface index as the surface, so entry i of one set goes
    // with entry i of the other.
    EXPECT_EQ(c.mask.Get(), masks->GetMask(0));
    EXPECT_EQ(c.mask->GetCollisionBits(), 0x1u);
}

TEST_F(eSweptContactsTest, SphereAndCapsuleAddEverySphereThatHits) {
    // Two spheres meet each shape at the same distance, one misses.
    eSphereShape ball(nullptr);
    // Both outer spheres are 0.5 off the axis, so each touches when x squared = 1.5 * 1.5 - 0.5 *
    // 0.5 = 2. The middle one at y = 9 misses and must leave no gap between the two contacts.
    int n = Spheres({mVec3(5.0f, 0.5f, 0.0f), mVec3(5.0f, 9.0f, 0.0f), mVec3(5.0f, -0.5f, 0.0f)});
    ASSERT_TRUE(ball.GetSweptContacts(n, spheres, sweeps, PrimitiveInfo(&geom, &ball, 0), &collector));
    ASSERT_EQ(collector.GetNumContacts(eContactCollector::kHard), 2);
    // Centres 1.5 from the origin at contact: x = sqrt(2).
    const float t = 5.0f - std::sqrt(2.0f);
    EXPECT_NEAR(collector.GetContact(0, 0).distance, t, kPrimitiveTol);
    // The touched point lies 1 from the origin towards the sphere's centre: (sqrt(2), 0.5) / 1.5 =
    // (0.943, 0.333), then shifted by 100.
    ExpectVec(collector.GetContact(0, 0).point, 100.0f + std::sqrt(2.0f) / 1.5f, 1.0f / 3.0f, 0.0f, kPrimitiveTol);
    ExpectVec(collector.GetContact(0, 1).point, 100.0f + std::sqrt(2.0f) / 1.5f, -1.0f / 3.0f, 0.0f, kPrimitiveTol);

    // Without this the sphere's two contacts would still be counted with the capsule's.
    collector.ClearAllContacts();
    eCapsuleShape capsule(nullptr);
    capsule.SetHalfLength(2.0f);
    // Both spheres meet the straight side, at z = 1 and -1 within the half length of 2, after 5 -
    // (1 + 0.5) = 3.5.
    n = Spheres({mVec3(5.0f, 0.0f, 1.0f), mVec3(5.0f, 0.0f, -1.0f)});
    ASSERT_TRUE(capsule.GetSweptContacts(n, spheres, sweeps, PrimitiveInfo(&geom, &capsule, 0), &collector));
    ASSERT_EQ(collector.GetNumContacts(eContactCollector::kHard), 2);
    EXPECT_NEAR(collector.GetContact(0, 0).distance, 3.5f, kPrimitiveTol);
    ExpectVec(collector.GetContact(0, 1).point, 101.0f, 0.0f, -1.0f, kPrimitiveTol);
}

TEST_F(eSweptContactsTest, SoftSurfaceGoesToTheSoftList) {
    eSphereShape ball(nullptr);
    const int n = Spheres({mVec3(5.0f, 0.0f, 0.0f)});
    // Only the surface index differs from the hard cases. Index 1 selects the soft surface, which
    // decides the list, and the mask with bits 0x2.
    ASSERT_TRUE(ball.GetSweptContacts(n, spheres, sweeps, PrimitiveInfo(&geom, &ball, 1), &collector));
    EXPECT_EQ(collector.GetNumContacts(eContactCollector::kHard), 0);
    ASSERT_EQ(collector.GetNumContacts(eContactCollector::kSoft), 1);
    const eContact& c = collector.GetContact(eContactCollector::kSoft, 0);
    EXPECT_TRUE(c.surface == surfaces->Get(1));
    EXPECT_EQ(c.mask->GetCollisionBits(), 0x2u);
    EXPECT_NEAR(c.distance, 3.5f, kPrimitiveTol);
}

TEST_F(eSweptContactsTest, OverlapAtTheStartIsNotAContact) {
    eBoxShape cube(nullptr);
    cube.SetHalfExtents(mVec3(1.0f, 1.0f, 1.0f));
    const int n = Spheres({mVec3(1.2f, 0.0f, 0.0f)});
    // The inside switch is left off, so the cast that starts in overlap counts as a miss: the call
    // returns false and adds nothing.
    EXPECT_FALSE(cube.GetSweptContacts(n, spheres, sweeps, PrimitiveInfo(&geom, &cube, 0), &collector));
    EXPECT_EQ(collector.GetNumContacts(eContactCollector::kHard), 0);
}

TEST_F(eSweptContactsTest, GeomWithoutSurfacesGivesEmptySurfaceAndMask) {
    tGeom bare(nullptr);
    eSphereShape ball(nullptr);
    const int n = Spheres({mVec3(5.0f, 0.0f, 0.0f)});
    // A geom with no surface or mask set still yields a contact, and it goes to the hard list.
    // Code reading contacts has to expect an empty surface and a null mask.
    ASSERT_TRUE(ball.GetSweptContacts(n, spheres, sweeps, PrimitiveInfo(&bare, &ball, 0), &collector));
    const eContact& c = collector.GetContact(eContactCollector::kHard, 0);
    EXPECT_TRUE(c.surface.IsEmpty());
    EXPECT_TRUE(c.mask.IsNull());
}

// A hull casts against its faces as fans of triangles; swept contacts come on the
// face with its triangle.
TEST_F(eSweptContactsTest, HullCastsAndSweepsMeetItsFaces) {
    eConvexHullShape cube(nullptr);
    ASSERT_TRUE(MakeHull(&cube, BoxHullData(1.0f, 1.0f, 1.0f)));

    // From outside the ray meets the -X face, the nearer of the two it crosses.
    mVec3 point, normal;
    float t;
    // With backfaces on, the ray also crosses the +X face from behind at distance 6; the answer
    // must stay the nearer face at 4.
    for (bool backfaces : {false, true}) {
        ASSERT_TRUE(cube.CastRay(fixture::Ray(mVec3(-5, 0.2f, 0.3f), mVec3(1, 0, 0), 10),
                                 PrimitiveInfo(nullptr, &cube, 0, backfaces), &point, &normal, &t));
        EXPECT_NEAR(t, 4.0f, kPrimitiveTol);
        ExpectVec(point, -1, 0.2f, 0.3f, kPrimitiveTol);
        ExpectVec(normal, -1, 0, 0, kPrimitiveTol);
    }
    // From inside only the back of the +X face lies ahead.
    EXPECT_FALSE(cube.CastRay(fixture::Ray(mVec3(0, 0.2f, 0.3f), mVec3(1, 0, 0), 10),
                              PrimitiveInfo(nullptr, &cube, 0, false), &point, &normal, &t));
    // Starting at x = 0, the ray leaves through the +X face at x = 1, so the distance is 1. With
    // backfaces off the same ray finds nothing, as the call before shows.
    ASSERT_TRUE(cube.CastRay(fixture::Ray(mVec3(0, 0.2f, 0.3f), mVec3(1, 0, 0), 10),
                             PrimitiveInfo(nullptr, &cube, 0, true), &point, &normal, &t));
    EXPECT_NEAR(t, 1.0f, kPrimitiveTol);

    mVec3 centre;
    ASSERT_TRUE(cube.CastSphere(mSphere(mVec3(5, 0.3f, -0.2f), 0.5f), Sweep(mVec3(5, 0.3f, -0.2f), mVec3(-1, 0, 0), 10),
                                PrimitiveInfo(nullptr, &cube, 0), &centre, &normal, &t));
    EXPECT_NEAR(t, 3.5f, kPrimitiveTol);
    ExpectVec(centre, 1.5f, 0.3f, -0.2f, kPrimitiveTol);
    ExpectVec(normal, 1, 0, 0, kPrimitiveTol);

    // The second sphere meets the inside of the +X face's first fan triangle.
    const int n = Spheres({mVec3(5, 5, 0), mVec3(5, 0.3f, -0.2f)});
    ASSERT_TRUE(cube.GetSweptContacts(n, spheres, sweeps, PrimitiveInfo(&geom, &cube, 0), &collector));
    ASSERT_EQ(collector.GetNumContacts(eContactCollector::kHard), 1);
    const eContact& c = collector.GetContact(eContactCollector::kHard, 0);
    EXPECT_NEAR(c.distance, 3.5f, kPrimitiveTol);
    ExpectVec(c.point, 101.0f, 0.3f, -0.2f, kPrimitiveTol);
    ExpectVec(c.normal, 1, 0, 0, kPrimitiveTol);
    // The sphere touches within a triangle's face and not at an edge or corner, so the flags name
    // the face alone.
    EXPECT_EQ(c.triFlags, unsigned(mTriangle::kFace));
    EXPECT_EQ(c.shape, &cube);
    EXPECT_TRUE(c.surface == surfaces->Get(0));
}

}  // namespace
