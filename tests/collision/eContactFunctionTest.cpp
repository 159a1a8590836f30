// Contact functions on hand-made support features: clipping, feature identities,
// edge pairs, discs, and the exchanged lookup of the contact table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "collision/eCollision.h"
#include "collision/eCollisionSupport.h"
#include "tests/math/MathTestHelpers.h"

using mathtest::ExpectVec;

namespace {

constexpr float kContactTol = 1e-5f;
using S = eCollisionSupport;

// A polygon feature over its own points, ids 0..n-1 in order.
S Polygon(int type, std::initializer_list<mVec3> pts, int faceId, unsigned int mask = ~0u) {
    S s;
    int n = 0;
    for (const mVec3& p : pts) {
        s.points[n] = p;
        s.ids[n] = n;
        ++n;
    }
    s.numPoints = s.numIds = n;
    s.type = type;
    s.faceId = faceId;
    s.edgeMask = mask;
    return s;
}

S Edge(const mVec3& a, const mVec3& b, int id0, int id1, unsigned int mask = ~0u) {
    S s;
    mVec3 pts[64]{};
    pts[id0] = a;
    pts[id1] = b;
    s.SetEdge(64, pts, id0, id1, mask);
    return s;
}

S Point(const mVec3& p) {
    S s;
    s.SetPoint(1, &p, 0);
    return s;
}

// A disc of the radius at the centre whose frame has the given rows.
S Disc(const mVec3& centre, const mVec3& x, const mVec3& y, const mVec3& z, float radius, int faceId) {
    S s;
    s.type = S::kDisc;
    s.discFrame = mOCS(centre, mBasis(x, y, z));
    s.discRadius = radius;
    s.faceId = faceId;
    return s;
}

unsigned short F(int type, int i0, int i1) { return eContactFeature::Pack(type, i0, i1); }

}  // namespace

// Reference square [0, 2]^2 in z = 0, incident square [1, 3]^2 just below it: the
// clipped quad keeps one incident corner, two crossings on the reference's sides
// and the reference corner (2, 2), which snaps to a corner feature.
TEST(eCollisionClip, FaceOnFaceKeepsTheOverlapWithTheFeaturesOfEachPoint) {
    const S ref = Polygon(S::kFace, {mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(2, 2, 0), mVec3(0, 2, 0)}, 4);
    const S inc =
        Polygon(S::kFace, {mVec3(1, 1, -0.1f), mVec3(3, 1, -0.1f), mVec3(3, 3, -0.1f), mVec3(1, 3, -0.1f)}, 5);
    eContactResult out[32];
    ASSERT_EQ(eCollision::Clip(ref, inc, out, ~0u), 4);

    const mVec3 expected[4] = {mVec3(1, 1, 0), mVec3(2, 1, 0), mVec3(2, 2, 0), mVec3(1, 2, 0)};
    const unsigned short featA[4] = {F(S::kFace, 4, 0), F(S::kEdge, 1, 2), F(S::kPoint, 2, 0), F(S::kEdge, 2, 3)};
    const unsigned short featB[4] = {F(S::kPoint, 0, 0), F(S::kEdge, 0, 1), F(S::kFace, 5, 0), F(S::kEdge, 3, 0)};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectVec(out[i].pointA, expected[i].x, expected[i].y, 0.0f, kContactTol);
        ExpectVec(out[i].pointB, expected[i].x, expected[i].y, -0.1f, kContactTol);
        EXPECT_EQ(out[i].feature.featureA, featA[i]);
        EXPECT_EQ(out[i].feature.featureB, featB[i]);
    }
}

// Triangle (0,0), (4,0), (0,4): its edge 1 is the hypotenuse x + y = 4, which cuts
// the incident square [0.5, 2.5]^2 at (2.5, 1.5) and (1.5, 2.5).
TEST(eCollisionClip, InactiveTriangleEdgeDropsItsCrossingsButKeepsInsideVertices) {
    const S tri = Polygon(S::kTriangle, {mVec3(0, 0, 0), mVec3(4, 0, 0), mVec3(0, 4, 0)}, 0);
    const S inc =
        Polygon(S::kFace, {mVec3(0.5f, 0.5f, 0), mVec3(2.5f, 0.5f, 0), mVec3(2.5f, 2.5f, 0), mVec3(0.5f, 2.5f, 0)}, 1);
    eContactResult out[32];
    ASSERT_EQ(eCollision::Clip(tri, inc, out, 0x7), 5);
    ExpectVec(out[2].pointB, 2.5f, 1.5f, 0.0f, kContactTol);
    ExpectVec(out[3].pointB, 1.5f, 2.5f, 0.0f, kContactTol);

    ASSERT_EQ(eCollision::Clip(tri, inc, out, 0x5), 3);
    ExpectVec(out[0].pointB, 0.5f, 0.5f, 0.0f, kContactTol);
    ExpectVec(out[1].pointB, 2.5f, 0.5f, 0.0f, kContactTol);
    ExpectVec(out[2].pointB, 0.5f, 2.5f, 0.0f, kContactTol);
}

// An edge lying under a face with one end below the face's corner (2, 2): that end's
// contact is named after the corner and the side below, and the names must not
// depend on what the memory the edge was made in held before (the collision
// functions make their features on the stack, pair after pair).
TEST(eCollisionClip, EdgeEndUnderAFaceCornerIsNamedAlikeWhateverTheMemoryHeld) {
    const S ref = Polygon(S::kFace, {mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(2, 2, 0), mVec3(0, 2, 0)}, 4);
    const mVec3 ends[2] = {mVec3(1, 1, -0.1f), mVec3(2, 2, -0.1f)};
    eContactFeature names[2];
    for (int k = 0; k < 2; ++k) {
        alignas(S) unsigned char memory[sizeof(S)];
        std::memset(memory, k == 0 ? 0x00 : 0xa5, sizeof memory);
        S* edge = ::new (memory) S();
        edge->SetEdge(2, ends, 0, 1, ~0u);
        eContactResult out[32];
        ASSERT_EQ(eCollision::Clip(ref, *edge, out, ~0u), 2);
        ExpectVec(out[1].pointA, 2.0f, 2.0f, 0.0f, kContactTol);
        EXPECT_EQ(out[1].feature.featureA, F(S::kPoint, 2, 0));
        names[k] = out[1].feature;
        edge->~S();
    }
    EXPECT_TRUE(names[0] == names[1]);
}

TEST(eCollisionClip, IncidentFaceOfFortyVerticesGivesAtMost32Entries) {
    S ref = Polygon(S::kFace, {mVec3(-5, -5, 0), mVec3(5, -5, 0), mVec3(5, 5, 0), mVec3(-5, 5, 0)}, 0);
    S inc;
    unsigned char ids[40];
    mVec3 pts[40];
    for (int i = 0; i < 40; ++i) {
        const float a = 2.0f * 3.14159265f * i / 40.0f;
        pts[i].Set(std::cos(a), std::sin(a), -0.1f);
        ids[i] = static_cast<unsigned char>(i);
    }
    inc.SetFace(40, pts, 40, ids, 1);
    eContactResult out[32];
    EXPECT_EQ(eCollision::Clip(ref, inc, out, ~0u), 32);

    // A reference side through the polygon: the clipped list stays within 32 too.
    ref = Polygon(S::kFace, {mVec3(-5, -5, 0), mVec3(0.5f, -5, 0), mVec3(0.5f, 5, 0), mVec3(-5, 5, 0)}, 0);
    EXPECT_LE(eCollision::Clip(ref, inc, out, ~0u), 32);
}

TEST(eCollisionContacts, EdgeOfMaskZeroMakesNothingAgainstAnyFeature) {
    const S dead = Edge(mVec3(-1, 0, 0), mVec3(1, 0, 0), 0, 1, 0);
    const S others[] = {
        Point(mVec3(0, 0, 0)),
        Edge(mVec3(0, -1, 0), mVec3(0, 1, 0), 2, 3),
        Polygon(S::kTriangle, {mVec3(-2, -2, 0), mVec3(2, -2, 0), mVec3(0, 2, 0)}, 0),
        Polygon(S::kFace, {mVec3(-2, -2, 0), mVec3(2, -2, 0), mVec3(2, 2, 0), mVec3(-2, 2, 0)}, 0),
        Disc(mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(0, 1, 0), mVec3(0, 0, 1), 2.0f, 0),
    };
    for (const S& other : others) {
        SCOPED_TRACE(other.type);
        eCollisionContactInfo info;
        eCollision::GenerateContacts(dead, other, &info, mVec3(0, 0, 1), false, mOCS::Identity());
        eCollision::GenerateContacts(other, dead, &info, mVec3(0, 0, 1), false, mOCS::Identity());
        EXPECT_EQ(info.GetNumContacts(), 0);
    }
}

TEST(eCollisionContacts, TriangleAgainstTriangleMakesNothing) {
    const S tri = Polygon(S::kTriangle, {mVec3(0, 0, 0), mVec3(4, 0, 0), mVec3(0, 4, 0)}, 0);
    eCollisionContactInfo info;
    eCollision::GenerateContacts(tri, tri, &info, mVec3(0, 0, 1), false, mOCS::Identity());
    EXPECT_EQ(info.GetNumContacts(), 0);
}

struct EdgePairCase {
    const char* name;
    mVec3 b0, b1;
    int count;
    mVec3 a[2], b[2];
};

// A runs from (0,0,0) to (2,0,0); B lies 0.1 off it. Crossing edges give the
// closest points of the two segments, each on its own edge: past an end of either
// edge, that end and the nearest point of the other edge to it.
TEST(eCollisionContacts, EdgePairsGiveTheCrossingTheOverlapOrTheGap) {
    const EdgePairCase cases[] = {
        {"crossing", mVec3(1, -1, 0.1f), mVec3(1, 1, 0.1f), 1, {mVec3(1, 0, 0)}, {mVec3(1, 0, 0.1f)}},
        {"past A's second end", mVec3(3, -1, 0.1f), mVec3(3, 1, 0.1f), 1, {mVec3(2, 0, 0)}, {mVec3(3, 0, 0.1f)}},
        {"past A's first end", mVec3(-1, 1, 0.1f), mVec3(-1, -1, 0.1f), 1, {mVec3(0, 0, 0)}, {mVec3(-1, 0, 0.1f)}},
        // B's line meets A's above x = 1, but B starts at (1.5, 0.5): that end is
        // B's nearest point, and A's nearest to it lies below it.
        {"A past B's first end",
         mVec3(1.5f, 0.5f, 0.1f),
         mVec3(2.5f, 1.5f, 0.1f),
         1,
         {mVec3(1.5f, 0, 0)},
         {mVec3(1.5f, 0.5f, 0.1f)}},
        {"A past B's second end",
         mVec3(-0.5f, -1.5f, 0.1f),
         mVec3(0.5f, -0.5f, 0.1f),
         1,
         {mVec3(0.5f, 0, 0)},
         {mVec3(0.5f, -0.5f, 0.1f)}},
        {"past an end of each", mVec3(3, 0.5f, 0.1f), mVec3(4, 1.5f, 0.1f), 1, {mVec3(2, 0, 0)}, {mVec3(3, 0.5f, 0.1f)}},
        {"overlapping",
         mVec3(1, 0.1f, 0),
         mVec3(3, 0.1f, 0),
         2,
         {mVec3(1, 0, 0), mVec3(2, 0, 0)},
         {mVec3(1, 0.1f, 0), mVec3(2, 0.1f, 0)}},
        {"overlapping reversed",
         mVec3(3, 0.1f, 0),
         mVec3(1, 0.1f, 0),
         2,
         {mVec3(1, 0, 0), mVec3(2, 0, 0)},
         {mVec3(1, 0.1f, 0), mVec3(2, 0.1f, 0)}},
        {"disjoint",
         mVec3(3, 0.1f, 0),
         mVec3(5, 0.1f, 0),
         2,
         {mVec3(2, 0, 0), mVec3(3, 0, 0)},
         {mVec3(3, 0.1f, 0), mVec3(3, 0.1f, 0)}},
        {"inside",
         mVec3(0.5f, 0.1f, 0),
         mVec3(1.5f, 0.1f, 0),
         2,
         {mVec3(0.5f, 0, 0), mVec3(1.5f, 0, 0)},
         {mVec3(0.5f, 0.1f, 0), mVec3(1.5f, 0.1f, 0)}},
    };
    const S a = Edge(mVec3(0, 0, 0), mVec3(2, 0, 0), 3, 7);
    for (const EdgePairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const S b = Edge(c.b0, c.b1, 1, 2);
        eContactResult out[32];
        ASSERT_EQ(eCollision::GetEdgeEdgeContacts(a, b, out), c.count);
        for (int i = 0; i < c.count; ++i) {
            ExpectVec(out[i].pointA, c.a[i].x, c.a[i].y, c.a[i].z, kContactTol);
            ExpectVec(out[i].pointB, c.b[i].x, c.b[i].y, c.b[i].z, kContactTol);
            EXPECT_EQ(out[i].feature.featureA, F(S::kEdge, 3, 7));
            EXPECT_EQ(out[i].feature.featureB, F(S::kEdge, 1, 2));
        }
    }
}

// A face (first) against a point (second): the table has only point-face, so the
// lookup is exchanged; the contact's first point is still the face's.
TEST(eCollisionContacts, ExchangedLookupKeepsOperandOrderOfPointsButNotOfFeatures) {
    const S face = Polygon(S::kFace, {mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(2, 2, 0), mVec3(0, 2, 0)}, 3);
    S point;
    mVec3 pts[6]{};
    pts[5] = mVec3(0.5f, 0.5f, -0.2f);
    point.SetPoint(6, pts, 5);
    eCollisionContactInfo info;
    eCollision::GenerateContacts(face, point, &info, mVec3(0, 0, 1), false, mOCS::Identity());
    ASSERT_EQ(info.GetNumContacts(), 1);
    const eCollisionContact& c = info.GetContact(0);
    ExpectVec(c.pointA, 0.5f, 0.5f, 0.0f, kContactTol);
    ExpectVec(c.pointB, 0.5f, 0.5f, -0.2f, kContactTol);
    EXPECT_NEAR(c.depth, 0.2f, kContactTol);
    EXPECT_EQ(c.feature.featureA, F(S::kPoint, 5, 0));
    EXPECT_EQ(c.feature.featureB, F(S::kFace, 3, 0));
}

TEST(eCollisionContacts, TransformMovesPointsAndTurnsTheNormalOnce) {
    const S a = Point(mVec3(0, 0, 0.1f));
    const S b = Point(mVec3(0, 0, 0));
    // A quarter turn about X: local Z is world -Y.
    const mOCS frame(mVec3(5, 0, 0), mBasis(mVec3(1, 0, 0), mVec3(0, 0, 1), mVec3(0, -1, 0)));
    eCollisionContactInfo info;
    eCollision::GenerateContacts(a, b, &info, mVec3(0, 0, 1), true, frame);
    ASSERT_EQ(info.GetNumContacts(), 1);
    const eCollisionContact& c = info.GetContact(0);
    ExpectVec(c.normal, 0.0f, -1.0f, 0.0f, kContactTol);
    ExpectVec(c.pointA, 5.0f, -0.1f, 0.0f, kContactTol);
    ExpectVec(c.pointB, 5.0f, 0.0f, 0.0f, kContactTol);
    EXPECT_NEAR(c.depth, 0.1f, kContactTol);
}

// Shape A under shape B, normal +Z: A's top disc at z = 0.1 faces B's bottom disc at
// z = 0, so they interpenetrate by 0.1.
TEST(eCollisionContacts, CoaxialDiscsTouchOnTheSmallerRimWhicheverIsFirst) {
    const mVec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    for (float rA : {1.0f, 2.0f}) {
        const float rB = 3.0f - rA;
        SCOPED_TRACE(rA);
        const S top = Disc(mVec3(0, 0, 0.1f), X, Y, Z, rA, 1);
        const S bottom = Disc(mVec3(0, 0, 0), X, -Y, -Z, rB, 0);
        eCollisionContactInfo info;
        eCollision::GenerateContacts(top, bottom, &info, Z, false, mOCS::Identity());
        ASSERT_EQ(info.GetNumContacts(), 4);
        for (int i = 0; i < 4; ++i) {
            const eCollisionContact& c = info.GetContact(i);
            const mVec3& rim = rA < rB ? c.pointA : c.pointB;
            EXPECT_NEAR(std::sqrt(rim.x * rim.x + rim.y * rim.y), 1.0f, kContactTol);
            EXPECT_NEAR(c.pointA.z, 0.1f, kContactTol);
            EXPECT_NEAR(c.pointB.z, 0.0f, kContactTol);
            EXPECT_NEAR(c.depth, 0.1f, kContactTol);
            EXPECT_EQ(c.feature.featureA, F(S::kDisc, 1, i));
            EXPECT_EQ(c.feature.featureB, F(S::kDisc, 0, i));
        }
    }
}

TEST(eCollisionContacts, EqualCoaxialDiscsGiveTheFirstDiscsFourRimPoints) {
    const mVec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    const S top = Disc(mVec3(0, 0, 0.1f), X, Y, Z, 1.0f, 1);
    const S bottom = Disc(mVec3(0, 0, 0), X, -Y, -Z, 1.0f, 0);
    eContactResult out[32];
    ASSERT_EQ(eCollision::GetCircleCircleContacts(top, bottom, out), 4);
    const mVec3 rim[4] = {mVec3(0, 1, 0.1f), mVec3(0, -1, 0.1f), mVec3(1, 0, 0.1f), mVec3(-1, 0, 0.1f)};
    for (int i = 0; i < 4; ++i) {
        ExpectVec(out[i].pointA, rim[i].x, rim[i].y, rim[i].z, kContactTol);
        ExpectVec(out[i].pointB, rim[i].x, rim[i].y, 0.0f, kContactTol);
    }
}

TEST(eCollisionContacts, EdgeAcrossADiscGivesItsTwoRimCrossings) {
    const S edge = Edge(mVec3(-2, 0, 0.1f), mVec3(2, 0, 0.1f), 0, 1);
    const S disc = Disc(mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(0, -1, 0), mVec3(0, 0, -1), 1.0f, 2);
    eContactResult out[32];
    ASSERT_EQ(eCollision::GetEdgeCircleContacts(edge, disc, out), 2);
    ExpectVec(out[0].pointA, -1.0f, 0.0f, 0.1f, kContactTol);
    ExpectVec(out[0].pointB, -1.0f, 0.0f, 0.0f, kContactTol);
    EXPECT_EQ(out[0].feature.featureB, F(S::kEdge, 2, 0));
    ExpectVec(out[1].pointA, 1.0f, 0.0f, 0.1f, kContactTol);
    EXPECT_EQ(out[1].feature.featureB, F(S::kEdge, 2, 1));
}

// A disc of radius 1 inside a square of side 4: no corner is near it and no side
// crosses its rim, so only its four rim points remain.
TEST(eCollisionContacts, DiscInsideAFaceGivesItsFourRimPointsOnTheFace) {
    const S face = Polygon(S::kFace, {mVec3(-2, -2, 0), mVec3(2, -2, 0), mVec3(2, 2, 0), mVec3(-2, 2, 0)}, 3);
    const S disc = Disc(mVec3(0, 0, -0.1f), mVec3(1, 0, 0), mVec3(0, -1, 0), mVec3(0, 0, -1), 1.0f, 0);
    eContactResult out[32];
    ASSERT_EQ(eCollision::GetFaceCircleContacts(face, disc, out), 4);
    const mVec3 rim[4] = {mVec3(0, -1, 0), mVec3(0, 1, 0), mVec3(1, 0, 0), mVec3(-1, 0, 0)};
    for (int i = 0; i < 4; ++i) {
        ExpectVec(out[i].pointA, rim[i].x, rim[i].y, 0.0f, kContactTol);
        ExpectVec(out[i].pointB, rim[i].x, rim[i].y, -0.1f, kContactTol);
        EXPECT_EQ(out[i].feature.featureA, F(S::kFace, 3, i));
        EXPECT_EQ(out[i].feature.featureB, F(S::kDisc, 0, i));
    }
}

TEST(eCollisionIntersectCylinder, LineAcrossTheAxisAndAlongIt) {
    const mVec3 axis(0, 0, 1), centre(0, 0, 0);
    float t0 = -1.0f, t1 = -1.0f;
    ASSERT_TRUE(eCollision::IntersectCylinder(axis, centre, 1.0f, mVec3(-2, 0, 5), mVec3(1, 0, 0), &t0, &t1));
    EXPECT_NEAR(t0, 1.0f, kContactTol);
    EXPECT_NEAR(t1, 3.0f, kContactTol);
    EXPECT_FALSE(eCollision::IntersectCylinder(axis, centre, 1.0f, mVec3(-2, 1.5f, 0), mVec3(1, 0, 0), &t0, &t1));
    // Along the axis there is no crossing to find, inside or out.
    EXPECT_FALSE(eCollision::IntersectCylinder(axis, centre, 1.0f, mVec3(0.5f, 0, 0), axis, &t0, &t1));
}
