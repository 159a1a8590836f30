// Separating-axis pair routines against answers worked out by hand: depths, normals,
// contact counts, the axis stored for a pair apart, and the tie rules.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eSphereShape.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/support/Frames.h"

using mathtest::ExpectVec;
using mathtest::Unit;

namespace {

constexpr float kSeparationTol = 1e-5f;

// Shapes made in one line.
struct SatSphere : eSphereShape {
    explicit SatSphere(float r) : eSphereShape(nullptr) { SetRadius(r); }
};
struct SatBox : eBoxShape {
    SatBox(float x, float y, float z) : eBoxShape(nullptr) { SetHalfExtents(mVec3(x, y, z)); }
};
struct SatCapsule : eCapsuleShape {
    SatCapsule(float r, float h) : eCapsuleShape(nullptr) {
        SetRadius(r);
        SetHalfLength(h);
    }
};

}  // namespace

TEST(eSeperationAxis, StrictlySmallerOverlapWinsAndEarlierAxisKeepsTies) {
    eCollisionContactInfo info;
    float best = FLT_MAX;
    mVec3 normal(0, 0, 0);
    // Overlap min(2 - 1, 3 - 0) = 1; A's centre below B's: the axis as it is.
    ASSERT_TRUE(eCollision::TestSeperationAxis(0.5f, 0, 2, 2, 1, 3, mVec3(1, 0, 0), &best, &normal, &info));
    EXPECT_EQ(best, 1.0f);
    ExpectVec(normal, 1, 0, 0, 0);
    // The same overlap later keeps the first axis.
    ASSERT_TRUE(eCollision::TestSeperationAxis(0.5f, 0, 2, 2, 1, 3, mVec3(0, 1, 0), &best, &normal, &info));
    ExpectVec(normal, 1, 0, 0, 0);
    // A smaller one with the centres tied takes the negated axis.
    ASSERT_TRUE(eCollision::TestSeperationAxis(1, 0, 2, 1, 1.5f, 3, mVec3(0, 0, 1), &best, &normal, &info));
    EXPECT_EQ(best, 0.5f);
    ExpectVec(normal, 0, 0, -1, 0);
    EXPECT_FALSE(info.HasSeperationAxis());

    // Touching intervals overlap by 0; a gap stores the axis.
    ASSERT_TRUE(eCollision::TestSeperationAxis(0, 0, 1, 2, 1, 3, mVec3(1, 0, 0), &best, &normal, &info));
    EXPECT_FALSE(eCollision::TestSeperationAxis(0, 0, 1, 2, 1.5f, 3, mVec3(0, 0, 2), &best, &normal, &info));
    ExpectVec(info.GetSeperationAxis(), 0, 0, 1, 0);
}

TEST(eSeperationAxis, NonCollidableAxisSeparatesButNeverBecomesTheNormal) {
    eCollisionContactInfo info;
    EXPECT_TRUE(eCollision::TestSeperationAxisNonCollidable(0, 0, 2, 2, 1, 3, mVec3(1, 0, 0), &info));
    EXPECT_FALSE(info.HasSeperationAxis());
    EXPECT_FALSE(eCollision::TestSeperationAxisNonCollidable(0, 0, 1, 2, 1.5f, 3, mVec3(0, 1, 0), &info));
    ExpectVec(info.GetSeperationAxis(), 0, 1, 0, 0);
}

TEST(eSphereSphere, UnitSpheresOneAndAHalfApart) {
    const SatSphere a(1), b(1);
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::SphereSphere(&a, &b, fixture::At(0, 0, 0), fixture::At(1.5f, 0, 0), &info));
    ASSERT_EQ(info.GetNumContacts(), 1);
    const eCollisionContact& c = info.GetContact(0);
    ExpectVec(c.normal, 1, 0, 0, kSeparationTol);
    ExpectVec(c.pointA, 1, 0, 0, kSeparationTol);
    ExpectVec(c.pointB, 0.5f, 0, 0, kSeparationTol);
    EXPECT_NEAR(c.depth, 0.5f, kSeparationTol);

    eCollisionContactInfo apart;
    EXPECT_FALSE(eCollision::SphereSphere(&a, &b, fixture::At(0, 0, 0), fixture::At(0, 2.5f, 0), &apart));
    ExpectVec(apart.GetSeperationAxis(), 0, 1, 0, kSeparationTol);
}

TEST(eSphereSphere, SameCentreGivesOneContactWithAZeroNormal) {
    const SatSphere a(1), b(0.5f);
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::SphereSphere(&a, &b, fixture::At(1, 2, 3), fixture::At(1, 2, 3), &info));
    ASSERT_EQ(info.GetNumContacts(), 1);
    const eCollisionContact& c = info.GetContact(0);
    ExpectVec(c.normal, 0, 0, 0, 0);
    ExpectVec(c.pointA, 1, 2, 3, 0);
    ExpectVec(c.pointB, 1, 2, 3, 0);
    EXPECT_EQ(c.depth, 0.0f);
}

// The centre lies inside the box right by its +X face, yet only the third row is
// tested: the normal runs along the box's Z, not X.
TEST(eBoxSphere, CentreInsideTheBoxTestsOnlyTheThirdRow) {
    const SatBox box(1, 1, 1);
    const SatSphere sphere(0.5f);
    // The box turned a quarter about X: its third row is world -Y.
    const mOCS boxFrame(mVec3(0, 0, 0), mBasis(mVec3(1, 0, 0), mVec3(0, 0, 1), mVec3(0, -1, 0)));
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::BoxSphere(&box, &sphere, boxFrame, fixture::At(0.9f, 0.2f, 0), &info));
    ASSERT_GE(info.GetNumContacts(), 1);
    const eCollisionContact& c = info.GetContact(0);
    // On -Y the box's centre (0) is not below the sphere's (-0.2): the axis negated.
    ExpectVec(c.normal, 0, 1, 0, kSeparationTol);
    // Overlap: box [-1, 1] against the sphere's [-0.7, 0.3] on -Y.
    EXPECT_NEAR(c.depth, 1.3f, kSeparationTol);
}

// Sphere of radius 1 against a unit box, centre in the corner region, the edge
// region and a face region: the depth is the radius less the distance to the box.
TEST(eBoxSphere, CornerEdgeAndFaceRegionsTakeTheDirectionToTheNearestPoint) {
    const SatBox box(1, 1, 1);
    const SatSphere sphere(1);
    struct Case {
        mVec3 centre;
        mVec3 normal;
        float depth;
    } cases[] = {
        {mVec3(1.5f, 1.5f, 1.5f), Unit(1, 1, 1), 1.0f - std::sqrt(0.75f)},
        {mVec3(1.5f, 0.3f, 1.5f), Unit(1, 0, 1), 1.0f - std::sqrt(0.5f)},
        {mVec3(0.2f, 1.6f, -0.3f), mVec3(0, 1, 0), 0.4f},
    };
    for (const Case& k : cases) {
        eCollisionContactInfo info;
        ASSERT_TRUE(eCollision::BoxSphere(&box, &sphere, fixture::At(0, 0, 0),
                                          fixture::At(k.centre.x, k.centre.y, k.centre.z), &info));
        ASSERT_EQ(info.GetNumContacts(), 1);
        ExpectVec(info.GetContact(0).normal, k.normal.x, k.normal.y, k.normal.z, kSeparationTol);
        EXPECT_NEAR(info.GetContact(0).depth, k.depth, kSeparationTol);
    }
}

TEST(eBoxBox, FaceToFaceGivesFourContactsOfTheOverlap) {
    const SatBox a(1, 1, 1), b(1, 1, 1);
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::BoxBox(&a, &b, fixture::At(0, 0, 0), fixture::At(1.8f, 0.5f, 0.25f), &info));
    ASSERT_EQ(info.GetNumContacts(), 4);
    for (int i = 0; i < 4; ++i) {
        const eCollisionContact& c = info.GetContact(i);
        ExpectVec(c.normal, 1, 0, 0, kSeparationTol);
        EXPECT_NEAR(c.depth, 0.2f, kSeparationTol);
        // The overlap of the two faces: y in [-0.5, 1], z in [-0.75, 1].
        EXPECT_GE(c.pointA.y, -0.5f - kSeparationTol);
        EXPECT_GE(c.pointA.z, -0.75f - kSeparationTol);
    }
}

TEST(eBoxBox, BoxesApartStoreTheFirstSeparatingAxisInWorldSpace) {
    const SatBox a(1, 1, 1), b(1, 1, 1);
    // A turned a quarter about Z: row 0 is world +Y, row 1 world -X.
    const mOCS turned(mVec3(0, 0, 0), mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1)));
    eCollisionContactInfo info;
    EXPECT_FALSE(eCollision::BoxBox(&a, &b, turned, fixture::At(3, 0, 0), &info));
    ASSERT_TRUE(info.HasSeperationAxis());
    ExpectVec(info.GetSeperationAxis(), -1, 0, 0, kSeparationTol);

    eCollisionContactInfo other;
    EXPECT_FALSE(eCollision::BoxBox(&a, &b, turned, fixture::At(0, 3, 0), &other));
    ExpectVec(other.GetSeperationAxis(), 0, 1, 0, kSeparationTol);
}

namespace {

// Two rods of half extents (0.1, 0.1, 2), long along their third rows: A along world
// X, B along world Y above it, each turned 45 degrees about its length so that no face
// lies flat. Along each face normal and each of the first eight edge axes the pair
// overlaps by more than 1; only the last edge axis, A.Z x B.Z = world Z, meets the
// rods where they are thin: each reaches 2 (0.1 sqrt(0.5)) = 0.1414 along it, so
// centres closer than 0.2828 touch.
struct CrossedRods {
    static constexpr float kReach = 0.28284271f;
    const SatBox rod{0.1f, 0.1f, 2.0f};
    const float c = std::sqrt(0.5f);
    const mOCS a{mVec3(0, 0, 0), mBasis(mVec3(0, c, c), mVec3(0, -c, c), mVec3(1, 0, 0))};
    mOCS b(float height) const {
        return mOCS(mVec3(0, 0, height), mBasis(mVec3(c, 0, c), mVec3(-c, 0, c), mVec3(0, 1, 0)));
    }
};

}  // namespace

TEST(eBoxBox, CrossedRodsArePartedOnlyByTheLastEdgeAxis) {
    const CrossedRods rods;
    eCollisionContactInfo info;
    EXPECT_FALSE(eCollision::BoxBox(&rods.rod, &rods.rod, rods.a, rods.b(0.3f), &info));
    ASSERT_TRUE(info.HasSeperationAxis());
    ExpectVec(info.GetSeperationAxis(), 0, 0, 1, kSeparationTol);
}

TEST(eBoxBox, CrossedRodsTouchAtTheirEdgesAlongTheLastEdgeAxis) {
    const CrossedRods rods;
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::BoxBox(&rods.rod, &rods.rod, rods.a, rods.b(0.27f), &info));
    ASSERT_EQ(info.GetNumContacts(), 1);
    const eCollisionContact& contact = info.GetContact(0);
    ExpectVec(contact.normal, 0, 0, 1, kSeparationTol);
    // A's top edge and B's bottom edge cross above the origin.
    ExpectVec(contact.pointA, 0, 0, CrossedRods::kReach / 2, kSeparationTol);
    ExpectVec(contact.pointB, 0, 0, 0.27f - CrossedRods::kReach / 2, kSeparationTol);
    EXPECT_NEAR(contact.depth, CrossedRods::kReach - 0.27f, kSeparationTol);
}

TEST(eCapsuleCapsule, SegmentsMeetingAtAnEndPointGiveNoContact) {
    const SatCapsule a(0.5f, 1), b(0.5f, 1);
    // B lies along X and ends at A's top end point (0, 0, 1).
    const mOCS lying(mVec3(-1, 0, 1), mBasis(mVec3(0, 0, -1), mVec3(0, 1, 0), mVec3(1, 0, 0)));
    eCollisionContactInfo info;
    EXPECT_FALSE(eCollision::CapsuleCapsule(&a, &b, fixture::At(0, 0, 0), lying, &info));
    EXPECT_EQ(info.GetNumContacts(), 0);
}

TEST(eCapsuleCapsule, CrossedCapsulesTouchAtTheirClosestEnds) {
    const SatCapsule a(0.5f, 1), b(0.5f, 1);
    // B along X, its end (0, 0, 1.9) 0.9 above A's top end: overlap 0.1.
    const mOCS lying(mVec3(-1, 0, 1.9f), mBasis(mVec3(0, 0, -1), mVec3(0, 1, 0), mVec3(1, 0, 0)));
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::CapsuleCapsule(&a, &b, fixture::At(0, 0, 0), lying, &info));
    ASSERT_EQ(info.GetNumContacts(), 1);
    ExpectVec(info.GetContact(0).normal, 0, 0, 1, kSeparationTol);
    EXPECT_NEAR(info.GetContact(0).depth, 0.1f, kSeparationTol);
}

TEST(eSphereCapsule, SphereBesideTheSideOfACapsule) {
    const SatSphere s(1);
    const SatCapsule c(0.5f, 2);
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::SphereCapsule(&s, &c, fixture::At(0, 0, 1), fixture::At(1.25f, 0, 0), &info));
    ASSERT_EQ(info.GetNumContacts(), 1);
    ExpectVec(info.GetContact(0).normal, 1, 0, 0, kSeparationTol);
    EXPECT_NEAR(info.GetContact(0).depth, 0.25f, kSeparationTol);
}

TEST(eBoxCapsule, CapsuleLyingOnABoxFaceGivesTwoContacts) {
    const SatBox box(2, 2, 1);
    const SatCapsule capsule(0.5f, 1);
    const mOCS lying(mVec3(0, 0, 1.4f), mBasis(mVec3(0, 0, -1), mVec3(0, 1, 0), mVec3(1, 0, 0)));
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::BoxCapsule(&box, &capsule, fixture::At(0, 0, 0), lying, &info));
    ASSERT_EQ(info.GetNumContacts(), 2);
    for (int i = 0; i < 2; ++i) {
        const eCollisionContact& c = info.GetContact(i);
        ExpectVec(c.normal, 0, 0, 1, kSeparationTol);
        EXPECT_NEAR(c.depth, 0.1f, kSeparationTol);
        EXPECT_NEAR(c.pointA.z, 1.0f, kSeparationTol);
        EXPECT_NEAR(std::fabs(c.pointB.x), 1.0f, kSeparationTol);
    }
}

// A capsule passing 0.05 beyond a box corner, its segment across the corner's
// diagonal: neither the three cross axes nor the end points' axes part them, the
// direction between the closest points does.
TEST(eBoxCapsule, CapsulePastACornerIsApart) {
    const SatBox box(1, 1, 1);
    const SatCapsule capsule(0.5f, 2);
    const mVec3 w = Unit(1, 1, 1);
    mVec3 centre(1, 1, 1);
    centre.AddScaled(w, 0.55f);
    const mOCS frame(centre, mBasis(mVec3(0, 0, 1), Unit(-1, -1, 0), Unit(1, -1, 0)));
    eCollisionContactInfo info;
    EXPECT_FALSE(eCollision::BoxCapsule(&box, &capsule, fixture::At(0, 0, 0), frame, &info));
    ASSERT_TRUE(info.HasSeperationAxis());
    EXPECT_NEAR(std::fabs(info.GetSeperationAxis().Dot(w)), 1.0f, 1e-4f);

    // 0.05 closer, the same pair touches.
    centre.AddScaled(w, -0.1f);
    eCollisionContactInfo touching;
    EXPECT_TRUE(eCollision::BoxCapsule(&box, &capsule, fixture::At(0, 0, 0), mOCS(centre, frame.basis), &touching));
}
