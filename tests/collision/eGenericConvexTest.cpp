// The generic convex test (GJK, EPA, contacts from the support features) against
// analytic answers, and every pair routine against a reference library on seeded
// random pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eSphereShape.h"
#include "tests/collision/NarrowphaseOracle.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/support/Frames.h"

using namespace coltest;
using mathtest::ExpectVec;

namespace {

mBasis RandomBasis(std::mt19937& rng) {
    mBasis b;
    b.SetHPR(Uniform(rng, -180, 180), Uniform(rng, -90, 90), Uniform(rng, -180, 180));
    return b;
}

const mVec3& Row(const mBasis& b, int k) { return k == 0 ? b.X : (k == 1 ? b.Y : b.Z); }

float AngleDegrees(const mVec3& a, const mVec3& b) {
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, a.Dot(b) / (a.Length() * b.Length())))) * 57.29578f;
}

}  // namespace

TEST(eGenericConvex, TouchingShapesCountAsTouching) {
    eSphereShape a(nullptr), b(nullptr);
    eBoxShape box(nullptr);
    box.SetHalfExtents(mVec3(1, 1, 1));
    // Along X the first support difference is exactly the origin: p . d is 0.
    eCollisionContactInfo spheres;
    EXPECT_TRUE(eCollision::GenericConvexCollide(&a, &b, fixture::At(0, 0, 0), fixture::At(2, 0, 0), &spheres));
    eCollisionContactInfo boxes;
    EXPECT_TRUE(
        eCollision::GenericConvexCollide(&box, &box, fixture::At(0, 0, 0), fixture::At(2, 0.5f, 0.25f), &boxes));
}

TEST(eGenericConvex, ShapesApartStoreTheUnitSearchDirection) {
    eSphereShape a(nullptr), b(nullptr);
    eCollisionContactInfo info;
    // The first support difference along X is (1 - 2, 0, 0); the search turns to +X
    // and finds nothing beyond -1 there: +X parts them.
    ASSERT_FALSE(eCollision::GenericConvexCollide(&a, &b, fixture::At(0, 0, 0), fixture::At(3, 0, 0), &info));
    ASSERT_TRUE(info.HasSeperationAxis());
    ExpectVec(info.GetSeperationAxis(), 1, 0, 0, 1e-6f);
    EXPECT_EQ(info.GetNumContacts(), 0);

    mVec3 axis;
    EXPECT_FALSE(eCollision::GetSeperationAxis(&a, &b, fixture::At(0, 0, 0), fixture::At(1, 0, 0), &axis));
}

// Boxes of half size 0.5, B at (0, 4, 0). Along X the supports are A's corner
// (0.5, 0.5, 0.5) and B's (-0.5, 4.5, 0.5): difference (1, -4, 0), so the search
// turns to (-1, 4, 0), where the support difference (-1, -3, 0) falls short.
TEST(eGenericConvex, SeperationAxisIsTheRawSearchDirection) {
    eBoxShape box(nullptr);
    box.SetHalfExtents(mVec3(0.5f, 0.5f, 0.5f));
    mVec3 axis;
    ASSERT_TRUE(eCollision::GetSeperationAxis(&box, &box, fixture::At(0, 0, 0), fixture::At(0, 4, 0), &axis));
    ExpectVec(axis, -1, 4, 0, 1e-6f);
    eCollisionContactInfo info;
    ASSERT_FALSE(eCollision::GenericConvexCollide(&box, &box, fixture::At(0, 0, 0), fixture::At(0, 4, 0), &info));
    const float k = 1.0f / std::sqrt(17.0f);
    ExpectVec(info.GetSeperationAxis(), -k, 4 * k, 0, 1e-6f);
}

TEST(eGenericConvex, SpherePairsGetTheirAnalyticDepthAndNormal) {
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        eSphereShape a(nullptr), b(nullptr);
        a.SetRadius(Uniform(rng, 0.2f, 1.5f));
        b.SetRadius(Uniform(rng, 0.2f, 1.5f));
        const float depth = Uniform(rng, 0.001f, std::fmin(a.GetRadius(), b.GetRadius()));
        mVec3 dir(Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1));
        dir.Normalize();
        const mOCS fa(mVec3(1, 2, 3), RandomBasis(rng));
        mOCS fb(fa.position, RandomBasis(rng));
        fb.position.AddScaled(dir, a.GetRadius() + b.GetRadius() - depth);
        SCOPED_TRACE(i);
        eCollisionContactInfo info;
        ASSERT_TRUE(eCollision::GenericConvexCollide(&a, &b, fa, fb, &info));
        ASSERT_EQ(info.GetNumContacts(), 1);
        EXPECT_NEAR(info.GetContact(0).depth, depth, 1e-3f);
        EXPECT_LT(AngleDegrees(info.GetContact(0).normal, dir), 1.0f);
    }
}

// B pushed into A along one of A's face normals by depth; a sphere over the face,
// or a box turned like A and shifted sideways by less than the faces' sizes.
TEST(eGenericConvex, SphereBoxAndBoxBoxFaceContactsGetTheirAnalyticDepthAndNormal) {
    std::mt19937 rng(12);
    for (int i = 0; i < 200; ++i) {
        eBoxShape a(nullptr), boxB(nullptr);
        eSphereShape sphereB(nullptr);
        const mVec3 ea(Uniform(rng, 0.5f, 1.5f), Uniform(rng, 0.5f, 1.5f), Uniform(rng, 0.5f, 1.5f));
        const mVec3 eb(Uniform(rng, 0.5f, 1.5f), Uniform(rng, 0.5f, 1.5f), Uniform(rng, 0.5f, 1.5f));
        a.SetHalfExtents(ea);
        boxB.SetHalfExtents(eb);
        sphereB.SetRadius(Uniform(rng, 0.2f, 1.5f));
        const mOCS fa(mVec3(-1, 0, 2), RandomBasis(rng));
        const int k = i % 3;
        const float sign = (i / 3) % 2 ? 1.0f : -1.0f;
        const mVec3 n = Row(fa.basis, k) * sign;
        const int u = (k + 1) % 3, v = (k + 2) % 3;
        SCOPED_TRACE(i);

        const bool sphere = i % 2 == 0;
        const float size = sphere ? sphereB.GetRadius() : std::fmin(ea[k], eb[k]);
        const float depth = Uniform(rng, 0.01f, 0.9f * size);
        mOCS fb(fa.position, fa.basis);
        fb.position.AddScaled(n, ea[k] + (sphere ? sphereB.GetRadius() : eb[k]) - depth);
        // Sideways within the face, so the face stays the way out.
        const float lu = sphere ? ea[u] : std::fmin(ea[u], eb[u]);
        const float lv = sphere ? ea[v] : std::fmin(ea[v], eb[v]);
        fb.position.AddScaled(Row(fa.basis, u), Uniform(rng, -0.5f, 0.5f) * lu);
        fb.position.AddScaled(Row(fa.basis, v), Uniform(rng, -0.5f, 0.5f) * lv);
        // Boxes: the face axis must be the shallowest way out.
        if (!sphere) {
            const float ou = ea[u] + eb[u] - std::fabs((fb.position - fa.position).Dot(Row(fa.basis, u)));
            const float ov = ea[v] + eb[v] - std::fabs((fb.position - fa.position).Dot(Row(fa.basis, v)));
            if (depth + 0.05f >= std::fmin(ou, ov)) continue;
        }

        const eShape* b = sphere ? static_cast<const eShape*>(&sphereB) : &boxB;
        eCollisionContactInfo info;
        ASSERT_TRUE(eCollision::GenericConvexCollide(&a, b, fa, fb, &info));
        ASSERT_GE(info.GetNumContacts(), 1);
        for (int c = 0; c < info.GetNumContacts(); ++c) {
            EXPECT_NEAR(info.GetContact(c).depth, depth, 1e-3f);
            ExpectVec(info.GetContact(c).normal, n.x, n.y, n.z, 1e-3f);
        }
        if (!sphere) {
            EXPECT_EQ(info.GetNumContacts(), 4);
        }
    }
}

TEST(eGenericConvex, DeeplyOverlappingSpheresStayWithinTheFixedCapacities) {
    eSphereShape a(nullptr), b(nullptr);
    eCollisionContactInfo info;
    ASSERT_TRUE(
        eCollision::GenericConvexCollide(&a, &b, fixture::At(0, 0, 0), fixture::At(0.03f, 0.1f, -0.05f), &info));
    ASSERT_EQ(info.GetNumContacts(), 1);
    const float d = std::sqrt(0.03f * 0.03f + 0.1f * 0.1f + 0.05f * 0.05f);
    EXPECT_NEAR(info.GetContact(0).depth, 2.0f - d, 1e-2f);
}

// A unit ball with spikes of reach 3 in about one direction in eleven, at random:
// its supports fit no convex polytope, so EPA runs until its iteration limit or one
// of its fixed capacities ends it.
class eWobblyBall : public eShape {
public:
    explicit eWobblyBall(unsigned seed) : eShape(nullptr), m_seed(seed) {}
    void AssignCopy(const cBase*) override {}
    bool CastRay(const mRay&, const eCollisionInfo&, mVec3*, mVec3*, float*) const override { return false; }
    bool CastSphere(const mSphere&, const mCollideInfo&, const eCollisionInfo&, mVec3*, mVec3*, float*) const override {
        return false;
    }
    bool GetSweptContacts(int, const mSphere*, const mCollideInfo*, const eCollisionInfo&,
                          eContactCollector*) const override {
        return false;
    }
    void GetAABB(mBox*, const mOCS&) const override {}
    bool Collide(const eShape*, int, int, const mOCS&, const mOCS&, eCollisionContactInfo*) const override {
        return false;
    }
    void ComputeMassProperties(float) override {}
    void ComputeVolume() override {}
    void ComputeMinContainingSphere() override {}
    void ComputeMaxContainedSphere() override {}
    void GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const override {
        unsigned h = m_seed;
        for (float f : {dir.x, dir.y, dir.z}) {
            unsigned bits;
            std::memcpy(&bits, &f, 4);
            h = (h ^ bits) * 0x9E3779B1u;
        }
        point->AddScaled(frame.position, dir, (h >> 24) < 24 ? 3.0f : 1.0f);
    }

private:
    unsigned m_seed;
};

TEST(eGenericConvex, EPAEndsWithinItsCapacitiesWhateverTheSupports) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const eWobblyBall a(seed), b(seed * 7919u);
        mVec3 simplex[4], normal;
        float depth = -1.0f;
        int iterations = 0;
        const mOCS fb(mVec3(0.3f, -0.2f, 0.1f), mBasis::Identity());
        ASSERT_TRUE(
            eCollision::GJK(&a, &b, mOCS::Identity(), fb, mVec3::XAxis(), 100, simplex, nullptr, nullptr, nullptr));
        eCollision::EPA(&a, &b, mOCS::Identity(), fb, simplex, &normal, &depth, 100, &iterations);
        EXPECT_LE(iterations, 100);
        // A support point of A - B or a plane through three: no deeper than the
        // longest reaches and the offset together.
        EXPECT_GE(depth, 0.0f);
        EXPECT_LT(depth, 6.0f + 0.38f);
        EXPECT_NEAR(normal.Length(), 1.0f, 1e-5f);
    }
}

// --- Against the reference --------------------------------------------------------------

class eNarrowphaseOracle : public ::testing::TestWithParam<KindPair> {};
class eNarrowphaseDepth : public ::testing::TestWithParam<KindPair> {};

// Whatever way the pair is decided (its own routine through the dispatch, or the
// generic test), the touching verdict agrees with the reference wherever the pair
// is not within 1e-4 of touching. Every pair of the five convex kinds, in both
// orders (the hull pairs without a cylinder are run against the reference with the
// hulls' tests).
TEST_P(eNarrowphaseOracle, TouchingVerdictAgreesWithTheReference) {
    const KindPair kinds = GetParam();
    const unsigned seed = 1000 + 10 * int(kinds.a) + int(kinds.b);
    std::mt19937 rng(seed);
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        PlacedShape a, b;
        MakeRandomPair(rng, kinds.a, kinds.b, &a, &b);
        if (CcdNearTouching(a, b, 1e-4f)) continue;
        const bool expected = CcdIntersect(a, b);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " pair " << i);
        eCollisionContactInfo routine, generic;
        EXPECT_EQ(a.Get()->Collide(b.Get(), 0, 0, a.frame, b.frame, &routine), expected);
        EXPECT_EQ(eCollision::GenericConvexCollide(a.Get(), b.Get(), a.frame, b.frame, &generic), expected);
        if (!expected) {
            EXPECT_TRUE(generic.HasSeperationAxis());
        }
        ++compared;
    }
    EXPECT_GT(compared, 2500);
}

// Overlapping pairs whose exact depth is known: the deepest contact of the pair's
// own routine and the generic test's EPA depth both match it, except where the
// method cannot: the axes of a capsule against a box or a capsule come from its end
// points and cross products only, a sphere centre inside a box is pushed along the
// box's third row, and EPA on a capsule's flat side, or with a sphere centre inside
// a cylinder (curved on both sides of the way out), may run out of faces and
// answer with its nearest support point.
TEST_P(eNarrowphaseDepth, DepthsMatchTheExactDepth) {
    const KindPair kinds = GetParam();
    auto is = [&](ShapeKind a, ShapeKind b) {
        return (kinds.a == a && kinds.b == b) || (kinds.a == b && kinds.b == a);
    };
    const bool capsules = is(ShapeKind::Capsule, ShapeKind::Capsule);
    const bool routineExact = !capsules && !is(ShapeKind::Box, ShapeKind::Capsule);
    const bool genericExact = !capsules && !is(ShapeKind::Sphere, ShapeKind::Capsule);
    std::mt19937 rng(2000 + 10 * int(kinds.a) + int(kinds.b));
    int compared = 0;
    for (int i = 0; i < 1000; ++i) {
        PlacedShape a, b;
        MakeRandomPair(rng, kinds.a, kinds.b, &a, &b);
        float exact;
        mVec3 normal;
        if (!ExactDepth(a, b, &exact, &normal) || exact < 1e-3f) continue;
        SCOPED_TRACE(i);
        eCollisionContactInfo routine;
        ASSERT_TRUE(a.Get()->Collide(b.Get(), 0, 0, a.frame, b.frame, &routine));
        mVec3 centre;
        centre.XformInv(kinds.a == ShapeKind::Sphere ? a.frame.position : b.frame.position,
                        kinds.a == ShapeKind::Box ? a.frame : b.frame);
        const mVec3& e = (kinds.a == ShapeKind::Box ? a : b).box.GetHalfExtents();
        const bool inside = is(ShapeKind::Box, ShapeKind::Sphere) && std::fabs(centre.x) <= e.x &&
                            std::fabs(centre.y) <= e.y && std::fabs(centre.z) <= e.z;
        if (is(ShapeKind::Sphere, ShapeKind::Cylinder)) {
            const PlacedShape& cyl = kinds.a == ShapeKind::Cylinder ? a : b;
            centre.XformInv((kinds.a == ShapeKind::Sphere ? a : b).frame.position, cyl.frame);
            const float r = cyl.cylinder.GetRadius();
            if (centre.x * centre.x + centre.y * centre.y <= r * r &&
                std::fabs(centre.z) <= cyl.cylinder.GetHalfHeight())
                continue;
        }
        if (routineExact && !inside && routine.GetNumContacts() > 0) {
            float deepest = routine.GetContact(0).depth;
            for (int c = 1; c < routine.GetNumContacts(); ++c)
                deepest = std::fmax(deepest, routine.GetContact(c).depth);
            EXPECT_NEAR(deepest, exact, 1e-3f);
        }
        if (genericExact) {
            mVec3 simplex[4], n;
            float depth;
            ASSERT_TRUE(eCollision::GJK(a.Get(), b.Get(), a.frame, b.frame, mVec3::XAxis(), 100, simplex, nullptr,
                                        nullptr, nullptr));
            eCollision::EPA(a.Get(), b.Get(), a.frame, b.frame, simplex, &n, &depth, 100, nullptr);
            EXPECT_NEAR(depth, exact, 1e-3f);
        }
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

const KindPair kPrimitivePairs[] = {
    {ShapeKind::Sphere, ShapeKind::Sphere},   {ShapeKind::Box, ShapeKind::Box},
    {ShapeKind::Box, ShapeKind::Sphere},      {ShapeKind::Sphere, ShapeKind::Box},
    {ShapeKind::Box, ShapeKind::Capsule},     {ShapeKind::Capsule, ShapeKind::Box},
    {ShapeKind::Capsule, ShapeKind::Capsule}, {ShapeKind::Sphere, ShapeKind::Capsule},
    {ShapeKind::Capsule, ShapeKind::Sphere},
};

const KindPair kCylinderPairs[] = {
    {ShapeKind::Cylinder, ShapeKind::Cylinder}, {ShapeKind::Cylinder, ShapeKind::Box},
    {ShapeKind::Box, ShapeKind::Cylinder},      {ShapeKind::Cylinder, ShapeKind::Sphere},
    {ShapeKind::Sphere, ShapeKind::Cylinder},   {ShapeKind::Cylinder, ShapeKind::Capsule},
    {ShapeKind::Capsule, ShapeKind::Cylinder},  {ShapeKind::Cylinder, ShapeKind::Hull},
    {ShapeKind::Hull, ShapeKind::Cylinder},
};

INSTANTIATE_TEST_SUITE_P(Pairs, eNarrowphaseOracle, ::testing::ValuesIn(kPrimitivePairs));
INSTANTIATE_TEST_SUITE_P(Cylinders, eNarrowphaseOracle, ::testing::ValuesIn(kCylinderPairs));
INSTANTIATE_TEST_SUITE_P(Pairs, eNarrowphaseDepth, ::testing::ValuesIn(kPrimitivePairs));
INSTANTIATE_TEST_SUITE_P(Cylinders, eNarrowphaseDepth,
                         ::testing::Values(KindPair{ShapeKind::Sphere, ShapeKind::Cylinder},
                                           KindPair{ShapeKind::Cylinder, ShapeKind::Sphere}));
