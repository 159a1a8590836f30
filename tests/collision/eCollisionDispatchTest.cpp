// Pair dispatch and contact records: which shape's point comes first and which way
// the normals point for each way into a pair, and the packing of contact features.
#include <gtest/gtest.h>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionContactInfo.h"
#include "collision/eSphereShape.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/support/Frames.h"

using mathtest::ExpectVec;

namespace {

// Checks contact records filled by hand, then the records that shapes produce when Collide is
// called on one of them. The record tests read back packed feature words, the capacity, negated
// normals and the stored axis. The collision tests push shapes a known distance into each other
// along one axis, so normals, points and depths can be worked out on paper. There the normal
// follows the shape Collide is called on, while the owner of pointA depends on the pair of kinds.
// The tolerance covers rounding in computed results; values that are merely stored are compared
// exactly.
constexpr float kDispatchTol = 1e-5f;

// The two points share no coordinate, so a swap or a stray sign change shows up in the tests that
// read them back.
eCollisionContact DispatchContact(float nx, float depth) {
    eCollisionContact c;
    c.normal.Set(nx, 0.0f, 0.0f);
    c.pointA.Set(1.0f, 2.0f, 3.0f);
    c.pointB.Set(4.0f, 5.0f, 6.0f);
    c.depth = depth;
    c.feature.Set(3, 1, 2, 0, 5, 0);
    return c;
}

}  // namespace

TEST(eContactFeature, PacksTypeAndTheLowSixBitsOfEachIndex) {
    eContactFeature f;
    // Both words start nonzero so that the zero checks below prove Set clears them.
    f.subObject = 0x1234;
    f.mesh = 0x5678;
    f.Set(3, 65, 2, 1, 7, 63);
    EXPECT_EQ(f.featureA, (3 << 12) | (1 << 6) | 2);  // 65 keeps its low six bits: 1
    EXPECT_EQ(f.featureB, (1 << 12) | (7 << 6) | 63);
    EXPECT_EQ(f.subObject, 0);
    EXPECT_EQ(f.mesh, 0);
}

TEST(eCollisionContactInfo, StartsEmptyAndDropsThe33rdContact) {
    eCollisionContactInfo info;
    EXPECT_EQ(info.GetNumContacts(), 0);
    EXPECT_FALSE(info.HasSeperationAxis());
    EXPECT_FALSE(info.IsIntersectingNoContacts());
    // Each depth equals its index: finding 31 in the last slot shows that the extra contact, depth
    // 32, did not overwrite it.
    for (int i = 0; i < 33; ++i) info.AddContact(DispatchContact(1.0f, float(i)));
    ASSERT_EQ(info.GetNumContacts(), 32);
    EXPECT_EQ(info.GetContact(31).depth, 31.0f);
}

TEST(eCollisionContactInfo, NegateNormalsKeepsPointsDepthAndFeatures) {
    eCollisionContactInfo info;
    info.AddContact(DispatchContact(1.0f, 0.25f));
    info.NegateNormals();
    const eCollisionContact& c = info.GetContact(0);
    ExpectVec(c.normal, -1.0f, 0.0f, 0.0f, 0.0f);
    ExpectVec(c.pointA, 1.0f, 2.0f, 3.0f, 0.0f);
    ExpectVec(c.pointB, 4.0f, 5.0f, 6.0f, 0.0f);
    EXPECT_EQ(c.depth, 0.25f);
    EXPECT_EQ(c.feature.featureA, (3 << 12) | (1 << 6) | 2);
}

TEST(eCollisionContactInfo, SubObjectAndMeshWordsTakeTheLowByteOfEachIndex) {
    eCollisionContactInfo info;
    info.AddContact(DispatchContact(1.0f, 0.0f));
    info.AddContact(DispatchContact(1.0f, 0.0f));
    // The first index goes to the high byte and the second to the low one: 256 leaves 0x00 and
    // 0x1ff leaves 0xff.
    info.SetSubObjectFeature(256, 0x1ff);
    EXPECT_EQ(info.GetContact(1).feature.subObject, 0x00ff);
    info.SetSubObjectFeature(3, 4);
    // Replaces the high byte alone, so 0x0304 becomes 0x0904 and the 4 stays.
    info.SetSubObjectFeatureA(9);
    EXPECT_EQ(info.GetContact(0).feature.subObject, 0x0904);
    info.SetMeshIndex(2, 0x105);
    EXPECT_EQ(info.GetContact(1).feature.mesh, 0x0205);
}

TEST(eCollisionContactInfo, SeperationAxisIsStoredUnit) {
    eCollisionContactInfo info;
    // The length is 5, hence 0.6 and 0.8 after scaling.
    info.SetSeperationAxis(mVec3(0.0f, 3.0f, 4.0f));
    EXPECT_TRUE(info.HasSeperationAxis());
    ExpectVec(info.GetSeperationAxis(), 0.0f, 0.6f, 0.8f, kDispatchTol);
}

// Unit box at the origin, unit sphere resting 0.5 into its +X face.
struct BoxAndSphere : ::testing::Test {
    // The box's face lies at x = 1 and the sphere, centred at 1.5, reaches back to 0.5: an overlap
    // of 0.5.
    BoxAndSphere() {
        box.SetHalfExtents(mVec3(1.0f, 1.0f, 1.0f));
        sphere.SetRadius(1.0f);
        box2.SetHalfExtents(mVec3(1.0f, 1.0f, 1.0f));
        sphere2.SetRadius(1.0f);
    }
    eBoxShape box{nullptr}, box2{nullptr};
    eSphereShape sphere{nullptr}, sphere2{nullptr};
    mOCS boxFrame = fixture::At(0.0f, 0.0f, 0.0f);
    mOCS sphereFrame = fixture::At(1.5f, 0.0f, 0.0f);
    eCollisionContactInfo info;
};

TEST_F(BoxAndSphere, BoxEntryPointsToTheSphereWithTheBoxPointFirst) {
    const eShape& entry = box;
    ASSERT_TRUE(entry.Collide(static_cast<const eShape*>(&sphere), 0, 0, boxFrame, sphereFrame, &info));
    ASSERT_EQ(info.GetNumContacts(), 1);
    const eCollisionContact& c = info.GetContact(0);
    ExpectVec(c.normal, 1.0f, 0.0f, 0.0f, kDispatchTol);
    ExpectVec(c.pointA, 1.0f, 0.0f, 0.0f, kDispatchTol);  // on the box's face
    ExpectVec(c.pointB, 0.5f, 0.0f, 0.0f, kDispatchTol);  // the sphere's deepest point
    EXPECT_NEAR(c.depth, 0.5f, kDispatchTol);
}

TEST_F(BoxAndSphere, SphereEntryPointsToTheBoxWithTheBoxPointStillFirst) {
    ASSERT_TRUE(sphere.Collide(static_cast<const eShape*>(&box), 0, 0, sphereFrame, boxFrame, &info));
    ASSERT_EQ(info.GetNumContacts(), 1);
    const eCollisionContact& c = info.GetContact(0);
    // Only the normal turns with the entry shape. The points match the box entry's, so pointA
    // can't be taken as the entry shape's point.
    ExpectVec(c.normal, -1.0f, 0.0f, 0.0f, kDispatchTol);
    ExpectVec(c.pointA, 1.0f, 0.0f, 0.0f, kDispatchTol);
    ExpectVec(c.pointB, 0.5f, 0.0f, 0.0f, kDispatchTol);
}

TEST_F(BoxAndSphere, BoxEntryAgainstABoxPutsTheOtherBoxFirst) {
    const mOCS other = fixture::At(1.5f, 0.0f, 0.0f);
    ASSERT_TRUE(box.Collide(static_cast<const eShape*>(&box2), 0, 0, boxFrame, other, &info));
    // The other box spans x from 0.5 to 2.5, so the facing sides overlap over a whole square and
    // yield four contacts.
    ASSERT_EQ(info.GetNumContacts(), 4);
    for (int i = 0; i < 4; ++i) {
        const eCollisionContact& c = info.GetContact(i);
        ExpectVec(c.normal, 1.0f, 0.0f, 0.0f, kDispatchTol);
        // BoxBox ran with the other box first: its -X face holds the first points.
        EXPECT_NEAR(c.pointA.x, 0.5f, kDispatchTol);
        EXPECT_NEAR(c.pointB.x, 1.0f, kDispatchTol);
    }
}

TEST_F(BoxAndSphere, SphereEntryAgainstASpherePutsTheEntrySphereFirst) {
    // The frames are reused as plain positions: the entry sphere sits at the origin and the other
    // at x = 1.5.
    ASSERT_TRUE(sphere.Collide(static_cast<const eShape*>(&sphere2), 0, 0, boxFrame, sphereFrame, &info));
    ASSERT_EQ(info.GetNumContacts(), 1);
    const eCollisionContact& c = info.GetContact(0);
    ExpectVec(c.normal, 1.0f, 0.0f, 0.0f, kDispatchTol);
    ExpectVec(c.pointA, 1.0f, 0.0f, 0.0f, kDispatchTol);  // the entry sphere's far side
    ExpectVec(c.pointB, 0.5f, 0.0f, 0.0f, kDispatchTol);
}

// Every pair of the three primitives, entered from either side: the normal points
// from the entry shape to the other, and a pair apart answers false.
TEST(eCollisionDispatch, NormalsPointAwayFromTheEntryShapeForEveryPair) {
    eBoxShape box(nullptr);
    box.SetHalfExtents(mVec3(1.0f, 1.0f, 1.0f));
    eSphereShape sphere(nullptr);
    sphere.SetRadius(1.0f);
    eCapsuleShape capsule(nullptr);
    capsule.SetRadius(1.0f);
    // Along Z the capsule reaches 0.5 + 1 = 1.5 from its centre, the box and sphere 1. Two
    // capsules are therefore placed 1.75 + 0.5 + 0.5 = 2.75 apart, 0.25 less than their summed
    // reach of 3.
    capsule.SetHalfLength(0.5f);
    const eShape* shapes[3] = {&box, &sphere, &capsule};
    for (const eShape* a : shapes) {
        for (const eShape* b : shapes) {
            SCOPED_TRACE(testing::Message() << a->GetType()->GetName() << " against " << b->GetType()->GetName());
            eCollisionContactInfo info;
            // B above A, 0.25 into it: capsules stand along Z.
            ASSERT_TRUE(a->Collide(b, 0, 0, fixture::At(0.0f, 0.0f, 0.0f),
                                   fixture::At(0.0f, 0.0f, 1.75f + (a == &capsule) * 0.5f + (b == &capsule) * 0.5f),
                                   &info));
            // The number of contacts depends on the pair, so only one is required; with none, the
            // loop below would check nothing.
            ASSERT_GE(info.GetNumContacts(), 1);
            for (int i = 0; i < info.GetNumContacts(); ++i) {
                ExpectVec(info.GetContact(i).normal, 0.0f, 0.0f, 1.0f, kDispatchTol);
                EXPECT_NEAR(info.GetContact(i).depth, 0.25f, kDispatchTol);
            }
            eCollisionContactInfo apart;
            // A distance of 5 exceeds the largest summed reach, 3, so even two capsules are clear
            // of each other.
            EXPECT_FALSE(a->Collide(b, 0, 0, fixture::At(0.0f, 0.0f, 0.0f), fixture::At(0.0f, 0.0f, 5.0f), &apart));
            EXPECT_EQ(apart.GetNumContacts(), 0);
        }
    }
}
