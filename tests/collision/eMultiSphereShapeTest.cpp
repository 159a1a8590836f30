// The multi-sphere and triangle shapes: their stored forms, the multi-sphere's
// spheres, casts, sweeps, handler and pairs, and the triangle's answers in its own
// coordinates whatever the frame.
#include "collision/eMultiSphereShape.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "collision/eCollisionContactInfo.h"
#include "collision/eCollisionInfo.h"
#include "collision/eCollisionSupport.h"
#include "collision/eContactCollector.h"
#include "collision/eSphereShape.h"
#include "collision/eSweptVolumeCollisionHandler.h"
#include "collision/eTriangleShape.h"
#include "math/mBox.h"
#include "math/mRay.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/math/MathTestHelpers.h"

using namespace coltest;
using mathtest::ExpectVec;

namespace {

// Used where a result has been through arithmetic. Values that are only stored or copied, such as
// a radius, are compared exactly with EXPECT_EQ.
constexpr float kMultiSphereTol = 1e-5f;

// SetSize also lays out the spheres, so a MultiSphere can be cast against straight away. Only the
// mass properties need FinishShape first.
struct MultiSphere : eMultiSphereShape {
    MultiSphere(float r, float h) : eMultiSphereShape(nullptr) { SetSize(r, h); }
};

eCollisionInfo MultiSphereInfo(bool backfaces = false, bool inside = false) {
    return eCollisionInfo(nullptr, nullptr, 0, 0, 0, mOCS::Identity(), backfaces, inside);
}

// Turned about all three axes and moved well away from the origin, so an answer that used the
// frame could not match the identity's by chance. Its position alone would shift a projection on
// (1, 1, 0) by 50.
mOCS Far() {
    mOCS f;
    f.basis.SetHPR(0.7f, 0.2f, -0.4f);
    f.position.Set(100.0f, -50.0f, 20.0f);
    return f;
}

// googletest does not allow TEST and TEST_F in one suite, so the reading tests, which need the
// fixture, get a suite name of their own.
class eMultiSphereReadTest : public CollisionTest {};

// Two blocks with the same payload differ only in version. The first must load, the second must be
// refused, and the sentinel must still be next in the stream, so a refused block may not leave the
// reader part way through.
TEST_F(eMultiSphereReadTest, ReadsTheCapsuleAndRebuildsItsSpheres) {
    DataFileWriter w;
    // Radius 1, half length 5: (10 + 2) / 1.2 = 10 spheres, four kept.
    WritePrimitive(w, 1, ShapeData(), {1.0f, 5.0f});
    WritePrimitive(w, 2, ShapeData(), {1.0f, 5.0f});
    WriteSentinel(w);
    Open(w.Finish());
    bool ok = false;
    eMultiSphereShape* shape = ReadNew<eMultiSphereShape>(&ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(shape->GetRadius(), 1.0f);
    EXPECT_EQ(shape->GetHalfLength(), 5.0f);
    ASSERT_EQ(shape->GetNumSpheres(), 4);
    for (int i = 0; i < 4; ++i) {
        // The spheres are spaced evenly with the outer two on the ends of the segment: z = -5,
        // -1.667, 1.667 and 5.
        ExpectVec(shape->GetSphere(i).GetCenter(), 0.0f, 0.0f, -5.0f + 10.0f * i / 3.0f, kMultiSphereTol);
        EXPECT_EQ(shape->GetSphere(i).radius, 1.0f);
    }
    // A capsule of this size has a volume of about 35.6, so 11 can only have come from the file.
    EXPECT_EQ(shape->GetVolume(), 11.0f) << "the stored volume stays";
    eMultiSphereShape* other = ReadNew<eMultiSphereShape>(&ok);
    EXPECT_FALSE(ok) << "version 2";
    EXPECT_EQ(other->GetNumSpheres(), 3) << "the default capsule's spheres: 4 / 1.2";
    EXPECT_TRUE(SentinelFollows());
}

TEST(eMultiSphereShape, HasTheCapsulesMassPropertiesAndBounds) {
    MultiSphere shape(1.0f, 2.0f);
    shape.FinishShape(true, 1.0f);
    // The side is pi r^2 times the full length 4, which gives 4 pi, and the two caps make one
    // whole sphere of 4/3 pi. That is the 3:1 split used for the mass below.
    EXPECT_NEAR(shape.GetVolume(), 4.0f * kPi + 4.0f / 3.0f * kPi, 1e-4f);
    EXPECT_EQ(shape.GetBoundingRadius(), 3.0f);
    EXPECT_EQ(shape.GetMinimumRadius(), 1.0f);
    // Mass 5 split 3:1 between the side (4 pi) and the caps (4/3 pi).
    const float side = 3.75f, caps = 1.25f;
    // The side is a solid cylinder, m (3 r^2 + L^2) / 12 with r = 1 and L = 4, and the caps add
    // 2/5 m r^2. This gives 5.9375 + 0.5 = 6.4375 across the axis and 1.875 + 0.5 = 2.375 along
    // it. The shape stores the reciprocals.
    const float across = side * (3.0f + 16.0f) / 12.0f + 0.4f * caps;
    const float along = 0.5f * side + 0.4f * caps;
    ExpectVec(shape.GetInverseInertia(), 1.0f / across, 1.0f / across, 1.0f / along, 1e-5f);
    float lo, hi;
    mOCS frame = mOCS::Identity();
    frame.position.Set(1.0f, 2.0f, 3.0f);
    // The reach along the axis is half length plus radius, 2 + 1 = 3, about the frame's z = 3.
    // Across the axis it is the radius alone, as the box shows.
    shape.GetProjectedMinMax(mVec3(0.0f, 0.0f, 1.0f), frame, &lo, &hi);
    EXPECT_NEAR(lo, 0.0f, kMultiSphereTol);
    EXPECT_NEAR(hi, 6.0f, kMultiSphereTol);
    mBox box;
    shape.GetAABB(&box, frame);
    ExpectVec(box.min, 0.0f, 1.0f, 0.0f, kMultiSphereTol);
    ExpectVec(box.max, 2.0f, 3.0f, 6.0f, kMultiSphereTol);
}

TEST(eMultiSphereShape, RayReportsTheNearestSphereAndTheFirstOfEqualOnes) {
    // Radius 1, half length 1.5: spheres at z = -1.5, -0.5, 0.5, 1.5.
    MultiSphere shape(1.0f, 1.5f);
    ASSERT_EQ(shape.GetNumSpheres(), 4);
    mVec3 p, n;
    float t;
    // Up from below: sphere 0 first. Down from above: sphere 3, though it comes last.
    ASSERT_TRUE(shape.CastRay(mRay(mVec3(0, 0, -10), mVec3(0, 0, 10)), MultiSphereInfo(), &p, &n, &t));
    // The distance is in world units, not a fraction of the ray: from z = -10 to sphere 0's lowest
    // point at -2.5 is 7.5 of a ray 20 long.
    EXPECT_NEAR(t, 7.5f, kMultiSphereTol);
    ExpectVec(n, 0.0f, 0.0f, -1.0f, kMultiSphereTol);
    ASSERT_TRUE(shape.CastRay(mRay(mVec3(0, 0, 10), mVec3(0, 0, -10)), MultiSphereInfo(), &p, &n, &t));
    EXPECT_NEAR(t, 7.5f, kMultiSphereTol);
    ExpectVec(p, 0.0f, 0.0f, 2.5f, kMultiSphereTol);
    // Along x at z = -1: spheres 0 and 1 are entered at the same distance; sphere 0's
    // normal leans up, sphere 1's down.
    ASSERT_TRUE(shape.CastRay(mRay(mVec3(-10, 0, -1), mVec3(10, 0, -1)), MultiSphereInfo(), &p, &n, &t));
    // The ray passes 0.5 from both centres, so it enters each sphere sqrt(1 - 0.25) before x = 0.
    // On a tie the lower index must stay, which means a later sphere replaces the hit only when it
    // is strictly nearer.
    EXPECT_NEAR(t, 10.0f - std::sqrt(0.75f), kMultiSphereTol);
    ExpectVec(n, -std::sqrt(0.75f), 0.0f, 0.5f, kMultiSphereTol);
    EXPECT_FALSE(shape.CastRay(mRay(mVec3(-10, 0, 3), mVec3(10, 0, 3)), MultiSphereInfo(), &p, &n, &t));
}

TEST(eMultiSphereShape, SphereCastsAndSweptContactsMeetTheNearestSphere) {
    MultiSphere shape(1.0f, 1.5f);
    const mSphere ball(mVec3(0, 0, 10), 0.5f);
    const mCollideInfo down(mVec3(0, 0, 10), mVec3(0, 0, -1), 20.0f);
    mVec3 p, n;
    float t;
    ASSERT_TRUE(shape.CastSphere(ball, down, MultiSphereInfo(), &p, &n, &t));
    // Centre stops 1.5 above sphere 3's centre at z = 1.5.
    EXPECT_NEAR(t, 7.0f, kMultiSphereTol);
    ExpectVec(n, 0.0f, 0.0f, 1.0f, kMultiSphereTol);

    eContactCollector collector;
    collector.SetMoveDir(down.dir, down.length);
    // The sweep is long enough to reach the lower spheres too, sphere 2 at distance 8 for
    // instance, yet the shape hands over a single contact, the nearest. It agrees with
    // CastSphere's 7.
    EXPECT_TRUE(shape.GetSweptContacts(1, &ball, &down, MultiSphereInfo(), &collector));
    ASSERT_EQ(collector.GetNumContacts(eContactCollector::kHard), 1);
    EXPECT_NEAR(collector.GetContact(eContactCollector::kHard, 0).distance, 7.0f, kMultiSphereTol);
    EXPECT_EQ(collector.GetContact(eContactCollector::kHard, 0).shape, &shape);
}

TEST(eMultiSphereShape, HandsOutTheCapsuleHandlerShrunk) {
    MultiSphere shape(1.0f, 2.0f);
    const mCollideInfo sweep(mVec3(1, 2, 3), mVec3(1, 0, 0), 4.0f);
    auto* handler = static_cast<eSweptMultiSphereCollisionHandler*>(
        shape.GetCollisionHandler(sweep, mBasis::Identity(), 0.25f));
    ASSERT_NE(handler, nullptr);
    // The segment runs 2 to either side of the sweep's start at z = 3. The shrink of 0.25 comes
    // off the radius only, and the ends stay where they were.
    ExpectVec(handler->GetCapsule().A, 1.0f, 2.0f, 1.0f, kMultiSphereTol);
    ExpectVec(handler->GetCapsule().B, 1.0f, 2.0f, 5.0f, kMultiSphereTol);
    EXPECT_EQ(handler->GetCapsule().radius, 0.75f);
    // A shrink larger than the radius leaves no capsule, so the answer is null and callers have to
    // check for it.
    EXPECT_EQ(shape.GetCollisionHandler(sweep, mBasis::Identity(), 1.5f), nullptr);
    EXPECT_TRUE(shape.CanSweep());
}

TEST(eMultiSphereShape, PairsRunSphereBySphereWithNormalsFromTheEntryShape) {
    MultiSphere shape(1.0f, 1.5f);
    eSphereShape ball(nullptr);
    ball.SetRadius(1.0f);
    // Beside sphere 2 (z = 0.5), 0.1 deep; spheres 1 and 3 are out of reach.
    const mOCS ballFrame(mVec3(1.9f, 0.0f, 0.5f), mBasis::Identity());
    eCollisionContactInfo fromShape;
    // The other shape is passed as a plain eShape, so Collide has to find out its kind at run
    // time. The centres are 1.9 apart against radii summing to 2, hence the depth of 0.1. Spheres
    // 1 and 3 are about 2.15 away.
    ASSERT_TRUE(shape.Collide(static_cast<const eShape*>(&ball), 0, 0, mOCS::Identity(), ballFrame, &fromShape));
    ASSERT_EQ(fromShape.GetNumContacts(), 1);
    ExpectVec(fromShape.GetContact(0).normal, 1.0f, 0.0f, 0.0f, kMultiSphereTol);
    EXPECT_NEAR(fromShape.GetContact(0).depth, 0.1f, kMultiSphereTol);
    // The low byte belongs to B even though the multi-sphere is the entry shape here: the pair
    // routine takes the ball first, and the normal is turned to suit the entry.
    EXPECT_EQ(fromShape.GetContact(0).feature.subObject, 2) << "sphere 2 in B's byte";
    // Each query gets a fresh info because Collide adds to the contacts already there.
    eCollisionContactInfo fromBall;
    ASSERT_TRUE(ball.Collide(static_cast<const eShape*>(&shape), 0, 0, ballFrame, mOCS::Identity(), &fromBall));
    ASSERT_EQ(fromBall.GetNumContacts(), 1);
    ExpectVec(fromBall.GetContact(0).normal, -1.0f, 0.0f, 0.0f, kMultiSphereTol);
    eCollisionContactInfo apart;
    EXPECT_FALSE(shape.Collide(static_cast<const eShape*>(&ball), 0, 0, mOCS::Identity(), mOCS(mVec3(2.5f, 0, 0), mBasis::Identity()), &apart));
}

// --- Triangle shape -------------------------------------------------------------------------

struct Triangle : eTriangleShape {
    // The winding makes the front face +Z. Flags 0x5 set edges 0 and 2 and leave edge 1, the
    // hypotenuse, clear, so the support test can tell a set flag from a clear one.
    Triangle() : eTriangleShape(nullptr) {
        SetVertices(mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(0, 2, 0));
        SetEdgeFlags(0x5);
    }
};

// Projections and supports ignore the frame, so the direction must already be in the coordinates
// of the vertices. Exact comparison works because nothing is transformed.
TEST(eTriangleShape, AnswersInItsVerticesCoordinatesWhateverTheFrame) {
    Triangle tri;
    for (const mOCS& frame : {mOCS::Identity(), Far()}) {
        float lo, hi;
        tri.GetProjectedMinMax(mVec3(1, 1, 0), frame, &lo, &hi);
        EXPECT_EQ(lo, 0.0f);
        EXPECT_EQ(hi, 2.0f);
        mVec3 p;
        tri.GetSupport(mVec3(-1, 1, 0), frame, &p);
        ExpectVec(p, 0.0f, 2.0f, 0.0f, 0.0f);
        // Equal along +x + y: the first of vertices 1 and 2.
        tri.GetSupport(mVec3(1, 1, 0), frame, &p);
        ExpectVec(p, 2.0f, 0.0f, 0.0f, 0.0f);
        eCollisionSupport s;
        tri.GetSupport(mVec3(0, 0, 1), frame, &s);
        EXPECT_EQ(s.type, eCollisionSupport::kTriangle);
        ExpectVec(s.GetVertex(1), 2.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(s.edgeMask, 0x5u);
        // Across the hypotenuse b-c (edge 1), whose flag is clear.
        tri.GetSupport(mathtest::Unit(-1, -1, 0), frame, &s);
        // This overload returns the feature lying furthest against the direction, the opposite of
        // the point overload above. Along (-1, -1, 0) vertex 0 projects to 0 and the hypotenuse to
        // about -1.41, and the hypotenuse is chosen.
        EXPECT_EQ(s.type, eCollisionSupport::kEdge);
        EXPECT_EQ(s.ids[0], 1);
        EXPECT_EQ(s.ids[1], 2);
        EXPECT_EQ(s.edgeMask, 0u);
    }
    float lo, hi, centre;
    // The repeated vertex separates the mean of the three projections, (0 + 3 + 0) / 3 = 1, from
    // the middle of the range, 1.5. The centre is the mean.
    const mVec3 verts[3] = {mVec3(0, 0, 0), mVec3(3, 0, 0), mVec3(0, 0, 0)};
    eTriangleShape::GetLocalProjectedMinMax(verts, mVec3(1, 0, 0), &lo, &hi, &centre);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 3.0f);
    EXPECT_EQ(centre, 1.0f);
}

// Unlike the projections and supports, the box is placed by the frame. It stays flat, with no
// thickness added in z.
TEST(eTriangleShape, BoxTakesTheFrame) {
    Triangle tri;
    mBox box;
    tri.GetAABB(&box, mOCS(mVec3(10, 20, 30), mBasis::Identity()));
    ExpectVec(box.min, 10.0f, 20.0f, 30.0f, 0.0f);
    ExpectVec(box.max, 12.0f, 22.0f, 30.0f, 0.0f);
}

TEST(eTriangleShape, RayIsOneSidedUnlessBackfacesAreAsked) {
    Triangle tri;
    mVec3 p, n;
    float t;
    const mRay down(mVec3(0.5f, 0.5f, 5.0f), mVec3(0.5f, 0.5f, -5.0f));
    const mRay up(mVec3(0.5f, 0.5f, -5.0f), mVec3(0.5f, 0.5f, 5.0f));
    ASSERT_TRUE(tri.CastRay(down, MultiSphereInfo(), &p, &n, &t));
    EXPECT_NEAR(t, 5.0f, kMultiSphereTol);
    ExpectVec(n, 0.0f, 0.0f, 1.0f, kMultiSphereTol);
    EXPECT_FALSE(tri.CastRay(up, MultiSphereInfo(), &p, &n, &t));
    EXPECT_TRUE(tri.CastRay(up, MultiSphereInfo(true), &p, &n, &t));
}

TEST(eTriangleShape, NeverSweptStartsNoPairAndHasNoVolume) {
    Triangle tri;
    eSphereShape ball(nullptr);
    eCollisionContactInfo info;
    // Both shapes sit at the origin, so the refusal comes from the triangle being the entry shape
    // and not from distance. Pairs with triangles have to be entered from elsewhere.
    EXPECT_FALSE(tri.Collide(static_cast<const eShape*>(&ball), 0, 0, mOCS::Identity(), mOCS::Identity(), &info));
    const mSphere s(mVec3(0.5f, 0.5f, 5.0f), 0.5f);
    const mCollideInfo down(s.GetCenter(), mVec3(0, 0, -1), 10.0f);
    mVec3 p, n;
    float t;
    // The ball is aimed straight at the front face and would touch after 4.5 of its 10 units, so
    // false here means unsupported, not missed.
    EXPECT_FALSE(tri.CastSphere(s, down, MultiSphereInfo(), &p, &n, &t));
    eContactCollector collector;
    EXPECT_FALSE(tri.GetSweptContacts(1, &s, &down, MultiSphereInfo(), &collector));
    EXPECT_FALSE(tri.CanSweep());
    // A value the routine would not produce itself, so that an untouched output shows.
    float volume = 7.0f;
    mVec3 centre(1, 2, 3);
    tri.GetVolumeUnderPlane(nullptr, mPlane(mVec3(0, 0, 1), 10.0f), mOCS::Identity(), &volume, &centre);
    EXPECT_EQ(volume, 7.0f) << "nothing written";
    tri.FinishShape(true, 1.0f);
    EXPECT_EQ(tri.GetVolume(), 0.0f);
    ExpectVec(tri.GetInverseInertia(), 0.0f, 0.0f, 0.0f, 0.0f);
    // Zero although the vertices reach 2 from the origin: this radius cannot be used to cull a
    // triangle.
    EXPECT_EQ(tri.GetBoundingRadius(), 0.0f);
    EXPECT_EQ(tri.GetMinimumRadius(), 0.0f);
}

class eTriangleReadTest : public CollisionTest {};

TEST_F(eTriangleReadTest, ReadsOnlyTheShapeBlock) {
    DataFileWriter w;
    // The payload is empty because the vertices are not part of the stored form. Whoever loads a
    // triangle must still give it its vertices.
    WritePrimitive(w, 1, ShapeData(), {});
    WritePrimitive(w, 2, ShapeData(), {});
    WriteSentinel(w);
    Open(w.Finish());
    bool ok = false;
    const eTriangleShape* tri = ReadNew<eTriangleShape>(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tri->GetMass(), 7.0f);
    ReadNew<eTriangleShape>(&ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(SentinelFollows());
}

}  // namespace
