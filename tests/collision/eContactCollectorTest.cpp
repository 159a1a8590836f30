// The contact collector: contacts into world space, the hard list's facing test,
// nearest-distance cut, cap and triangle-feature checks, and the rules of the
// distinct-normal, soft and saved lists.
#include "collision/eContactCollector.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/collision/CollisionFixture.h"
#include "tests/math/MathTestHelpers.h"

using namespace coltest;
using mathtest::ExpectVec;

namespace {

// Feeds contacts to a collector and checks what each list lets in and in what order it holds them.
// The collector is first told its motion and its object's frame. One form of add then takes local
// points and normals and turns them into world space, while the other takes a ready-made contact
// as it stands. The last argument of an add matters to the hard list: false keeps just the nearest
// distance, true keeps the others too, sorted.
constexpr float kCollectorTol = 1e-5f;
constexpr int kHard = eContactCollector::kHard;
constexpr int kDistinct = eContactCollector::kDistinctNormals;
constexpr int kSoft = eContactCollector::kSoft;
constexpr int kSaved = eContactCollector::kSavedHard;

// A collector moving 1 along -X, its object at the world origin.
struct Moving {
    Moving() {
        // Hard contacts must face the motion, so moving along -X lets the default contact normal,
        // +X, through. The length has to be above zero as well, since a used-up move refuses them.
        c.SetMoveDir(mVec3(-1.0f, 0.0f, 0.0f), 1.0f);
        c.SetLocalToWorld(mOCS::Identity());
    }
    eContactCollector c;
};

eContact CollectedContact(float distance, const mVec3& normal = mVec3(1.0f, 0.0f, 0.0f), const eGeom* geom = nullptr) {
    // The braces zero what is not set below. That leaves triFlags at 0, a contact off any
    // triangle, and gives these contacts the same surface and mask, so that soft ones differ by
    // geom alone.
    eContact k{};
    k.normal = normal;
    k.point.Set(distance, 0.0f, 0.0f);
    k.distance = distance;
    k.geom = geom;
    return k;
}

// A contact on a feature of a triangle.
eContact OnTriangle(unsigned int feature, const mTriangle& t, float distance = 0.5f) {
    // The shared default distance keeps the nearest-distance cut out of the feature tests: equal
    // distances stay, so a contact that goes missing went because of its feature.
    eContact k = CollectedContact(distance);
    k.triFlags = feature;
    k.triangle = t;
    return k;
}

mTriangle Tri(const mVec3& a, const mVec3& b, const mVec3& c) {
    mTriangle t(a, b, c, mTriangle::kFlagAll);
    // A face contact takes its normal from the plane, so this must run before the triangle is
    // used. The corner order sets the side: (0, 0, 0), (0, 1, 0), (0, 0, 1) gives +X.
    t.ComputePlane();
    return t;
}

// --- Into world space -----------------------------------------------------------------------

TEST(eContactCollectorAdd, PointAndNormalGoToWorldSpace) {
    Moving m;
    // The object turned a quarter about Z and moved to (10, 0, 0): local X is world +Y.
    m.c.SetLocalToWorld(mOCS(mVec3(10.0f, 0.0f, 0.0f),
                             mBasis(mVec3(0.0f, 1.0f, 0.0f), mVec3(-1.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 1.0f))));
    // The facing test uses the world normal, +Y here, so the motion has to change too. Left at -X
    // it would be square to that normal and the contact would be refused.
    m.c.SetMoveDir(mVec3(0.0f, -1.0f, 0.0f), 2.0f);
    int geomTag = 0;
    const eGeom* geom = reinterpret_cast<const eGeom*>(&geomTag);
    // The two indices differ, so swapping them on the way in would show, and the normal has length
    // 3, so a missing normalisation would too.
    m.c.AddContactPoint(kHard, mVec3(1.0f, 2.0f, 3.0f), mVec3(3.0f, 0.0f, 0.0f), 0.75f, geom, nullptr, 4, 6, Surface(),
                        cHandleT<eCollisionMask>(), false);
    ASSERT_EQ(m.c.GetNumContacts(kHard), 1);
    const eContact& k = m.c.GetContact(kHard, 0);
    // Local (1, 2, 3) turns to (-2, 1, 3), and the move by 10 along X gives (8, 1, 3).
    ExpectVec(k.point, 8.0f, 1.0f, 3.0f, kCollectorTol);
    // Rotated and normalised.
    ExpectVec(k.normal, 0.0f, 1.0f, 0.0f, kCollectorTol);
    EXPECT_EQ(k.distance, 0.75f);
    EXPECT_EQ(k.geom, geom);
    EXPECT_EQ(k.colliderIndex, 4);
    EXPECT_EQ(k.pieceIndex, 6);
    EXPECT_EQ(k.triFlags, 0u);
}

TEST(eContactCollectorAdd, FaceContactTakesThePlaneNormalOutsideTheDistinctList) {
    Moving m;
    // A face whose normal is +X; the sweep reported a slanted normal.
    const mTriangle face = Tri(mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 1.0f, 0.0f), mVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NEAR(face.plane.GetNormal().x, 1.0f, kCollectorTol);
    const mVec3 slanted(1.0f, 1.0f, 0.0f);
    m.c.AddContactPoint(kHard, mVec3(0.0f, 0.0f, 0.0f), slanted, 0.5f, nullptr, nullptr, 0, 0, Surface(),
                        cHandleT<eCollisionMask>(), mTriangle::kFace, face, false);
    m.c.AddContactPoint(kDistinct, mVec3(0.0f, 0.0f, 0.0f), slanted, 0.5f, nullptr, nullptr, 0, 0, Surface(),
                        cHandleT<eCollisionMask>(), mTriangle::kFace, face, false);
    // Shares no corner with the first triangle, so the edge contact is not dropped as a feature of
    // the face already in the list.
    const mTriangle apart = Tri(mVec3(5.0f, 0.0f, 0.0f), mVec3(5.0f, 1.0f, 0.0f), mVec3(5.0f, 0.0f, 1.0f));
    m.c.AddContactPoint(kHard, mVec3(0.0f, 0.0f, 0.0f), slanted, 0.5f, nullptr, nullptr, 0, 0, Surface(),
                        cHandleT<eCollisionMask>(), mTriangle::kEdge01, apart, true);
    ASSERT_EQ(m.c.GetNumContacts(kHard), 2);
    ExpectVec(m.c.GetContact(kHard, 0).normal, 1.0f, 0.0f, 0.0f, kCollectorTol);
    EXPECT_EQ(m.c.GetContact(kHard, 0).triFlags, static_cast<unsigned int>(mTriangle::kFace));
    EXPECT_EQ(m.c.GetContact(kHard, 0).triangle.V1, face.V1);
    const float half = std::sqrt(0.5f);
    // An edge keeps its own.
    ExpectVec(m.c.GetContact(kHard, 1).normal, half, half, 0.0f, kCollectorTol);
    ASSERT_EQ(m.c.GetNumContacts(kDistinct), 1);
    ExpectVec(m.c.GetContact(kDistinct, 0).normal, half, half, 0.0f, kCollectorTol);
}

// --- Hard contacts --------------------------------------------------------------------------

TEST(eContactCollectorHard, ContactsNotFacingTheMotionAreRefused) {
    // The dot product of motion and normal has to be clearly negative. At -0.00005 the contact
    // counts as square to the motion and is refused, and a move of 0.000005 counts as no move at
    // all.
    const struct {
        const char* name;
        mVec3 normal;
        float length;
        bool kept;
    } cases[] = {
        {"facing", mVec3(1.0f, 0.0f, 0.0f), 1.0f, true},
        {"square to the motion", mVec3(0.0f, 1.0f, 0.0f), 1.0f, false},
        {"facing away", mVec3(-1.0f, 0.0f, 0.0f), 1.0f, false},
        {"barely facing", mVec3(0.00005f, 1.0f, 0.0f), 1.0f, false},
        {"facing, but no move left", mVec3(1.0f, 0.0f, 0.0f), 0.0f, false},
        {"facing, tiny move", mVec3(1.0f, 0.0f, 0.0f), 0.000005f, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Moving m;
        m.c.SetMoveDir(mVec3(-1.0f, 0.0f, 0.0f), k.length);
        m.c.AddContactPoint(kHard, CollectedContact(0.5f, k.normal), false);
        EXPECT_EQ(m.c.GetNumContacts(kHard), k.kept ? 1 : 0);
    }
}

TEST(eContactCollectorHard, OnlyTheNearestDistanceStays) {
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst);
        Moving m;
        // Arriving first, the nearer contact keeps the farther one out; arriving second, it clears
        // away what is there.
        m.c.AddContactPoint(kHard, CollectedContact(nearFirst ? 0.5f : 0.7f), false);
        m.c.AddContactPoint(kHard, CollectedContact(nearFirst ? 0.7f : 0.5f), false);
        ASSERT_EQ(m.c.GetNumContacts(kHard), 1);
        EXPECT_EQ(m.c.GetContact(kHard, 0).distance, 0.5f);
    }
    // Equal distances all stay, in the order they came.
    Moving m;
    // The normals differ so that the third contact can be told from the others. This form of add
    // keeps them as given: (1, 0.2, 0) is not normalised.
    for (int i = 0; i < 3; ++i) m.c.AddContactPoint(kHard, CollectedContact(0.5f, mVec3(1.0f, 0.1f * i, 0.0f)), false);
    ASSERT_EQ(m.c.GetNumContacts(kHard), 3);
    EXPECT_EQ(m.c.GetContact(kHard, 2).normal.y, 0.2f);
}

TEST(eContactCollectorHard, KeepAllSortsByDistance) {
    Moving m;
    for (float d : {0.7f, 0.2f, 0.9f, 0.2f, 0.5f}) m.c.AddContactPoint(kHard, CollectedContact(d), true);
    const float expect[] = {0.2f, 0.2f, 0.5f, 0.7f, 0.9f};
    ASSERT_EQ(m.c.GetNumContacts(kHard), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.c.GetContact(kHard, i).distance, expect[i]) << i;
}

TEST(eContactCollectorHard, ListHoldsThirtyTwo) {
    Moving m;
    // The distances cycle from 1 down to 0.96, eight contacts at each of five values, so 40
    // contacts compete for 32 places.
    for (int i = 0; i < 40; ++i)
        m.c.AddContactPoint(kHard, CollectedContact(1.0f - 0.01f * static_cast<float>(i % 5)), true);
    EXPECT_EQ(m.c.GetNumContacts(kHard), eContactCollector::kMaxContacts);
    EXPECT_EQ(m.c.GetContact(kHard, 0).distance, 0.96f) << "the nearest are kept";
}

TEST(eContactCollectorHard, TriangleFeaturesHeldByAnotherContactAreDropped) {
    // The four points are the corners of a unit square in the X = 0 plane, cut in two along b-c. A
    // corner has a different number in each half: b is vertex 1 of abc and vertex 0 of bdc, so
    // features have to be matched by position.
    const mVec3 a(0.0f, 0.0f, 0.0f), b(0.0f, 1.0f, 0.0f), c(0.0f, 0.0f, 1.0f), d(0.0f, 1.0f, 1.0f);
    const mTriangle abc = Tri(a, b, c);
    const mTriangle bdc = Tri(b, d, c);  // shares edge b-c (as c-b) with abc
    // A face drops its own edges and corners, even ones already in the list, and an edge drops a
    // corner at its end. Between equals the earlier contact stays: edge b-c, added first as
    // kEdge12 of abc, outlasts kEdge20 of bdc.
    const struct {
        const char* name;
        std::vector<eContact> batch;
        std::vector<unsigned int> kept;  // the features that remain, in order
    } cases[] = {
        {"vertex of a face in the batch",
         {OnTriangle(mTriangle::kVertex0, bdc), OnTriangle(mTriangle::kFace, abc)},
         {mTriangle::kFace}},
        {"vertex before the face",
         {OnTriangle(mTriangle::kFace, abc), OnTriangle(mTriangle::kVertex0, bdc)},
         {mTriangle::kFace}},
        {"vertex at an edge's end",
         {OnTriangle(mTriangle::kEdge20, bdc), OnTriangle(mTriangle::kVertex2, abc)},
         {mTriangle::kEdge20}},
        {"same vertex twice",
         {OnTriangle(mTriangle::kVertex2, abc), OnTriangle(mTriangle::kVertex2, bdc)},
         {mTriangle::kVertex2}},
        {"edge of a face, either way round",
         {OnTriangle(mTriangle::kEdge12, abc), OnTriangle(mTriangle::kFace, bdc)},
         {mTriangle::kFace}},
        {"same edge twice",
         {OnTriangle(mTriangle::kEdge12, abc), OnTriangle(mTriangle::kEdge20, bdc)},
         {mTriangle::kEdge12}},
        {"same face twice", {OnTriangle(mTriangle::kFace, abc), OnTriangle(mTriangle::kFace, abc)}, {mTriangle::kFace}},
        {"two faces sharing an edge",
         {OnTriangle(mTriangle::kFace, abc), OnTriangle(mTriangle::kFace, bdc)},
         {mTriangle::kFace, mTriangle::kFace}},
        {"vertex of another face",
         {OnTriangle(mTriangle::kVertex1, bdc), OnTriangle(mTriangle::kFace, Tri(a, c, c + c))},
         {mTriangle::kVertex1, mTriangle::kFace}},
        {"off triangles", {CollectedContact(0.5f), CollectedContact(0.5f)}, {0u, 0u}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Moving m;
        for (const eContact& e : k.batch) m.c.AddContactPoint(kHard, e, false);
        ASSERT_EQ(m.c.GetNumContacts(kHard), static_cast<int>(k.kept.size()));
        for (size_t i = 0; i < k.kept.size(); ++i) EXPECT_EQ(m.c.GetContact(kHard, static_cast<int>(i)).triFlags, k.kept[i]);
    }
}

// --- The other lists ------------------------------------------------------------------------

TEST(eContactCollectorLists, DistinctNormalsOnly) {
    Moving m;
    m.c.AddContactPoint(kDistinct, CollectedContact(0.5f, mVec3(1.0f, 0.0f, 0.0f)), false);
    // Nearer than the first but with the same normal, so it is dropped: this list does not trade
    // for a nearer contact. The next two do not face the motion, which would bar them from the
    // hard list, and still get in.
    m.c.AddContactPoint(kDistinct, CollectedContact(0.2f, mVec3(1.0f, 0.0f, 0.0f)), false);
    m.c.AddContactPoint(kDistinct, CollectedContact(0.2f, mVec3(-1.0f, 0.0f, 0.0f)), false);
    m.c.AddContactPoint(kDistinct, CollectedContact(0.2f, mVec3(0.0f, 1.0f, 0.0f)), false);
    ASSERT_EQ(m.c.GetNumContacts(kDistinct), 3) << "a repeated normal is dropped; any other is kept";
    EXPECT_EQ(m.c.GetContact(kDistinct, 0).distance, 0.5f);
}

TEST(eContactCollectorLists, OneSoftContactPerSurfaceMaskAndGeom) {
    Moving m;
    int tags[2];
    const eGeom* g0 = reinterpret_cast<const eGeom*>(&tags[0]);
    const eGeom* g1 = reinterpret_cast<const eGeom*>(&tags[1]);
    m.c.AddContactPoint(kSoft, CollectedContact(0.6f, mVec3(1.0f, 0.0f, 0.0f), g0), false);
    m.c.AddContactPoint(kSoft, CollectedContact(0.8f, mVec3(1.0f, 0.0f, 0.0f), g0), false);
    // The 0.8 before it left the held 0.6 alone. This one is nearer and takes over the same slot,
    // so the contact on g1 still ends up second.
    m.c.AddContactPoint(kSoft, CollectedContact(0.4f, mVec3(0.0f, 1.0f, 0.0f), g0), false);
    m.c.AddContactPoint(kSoft, CollectedContact(0.9f, mVec3(1.0f, 0.0f, 0.0f), g1), false);
    ASSERT_EQ(m.c.GetNumContacts(kSoft), 2);
    EXPECT_EQ(m.c.GetContact(kSoft, 0).distance, 0.4f) << "the nearer replaced it, whatever its normal";
    EXPECT_EQ(m.c.GetContact(kSoft, 1).geom, g1);
}

TEST(eContactCollectorLists, SavedAndCopiedListsStopAtThirtyTwo) {
    Moving m;
    for (int i = 0; i < 20; ++i) m.c.AddContactPoint(kSaved, CollectedContact(0.5f, mVec3(-1.0f, 0.0f, 0.0f)), false);
    EXPECT_EQ(m.c.GetNumContacts(kSaved), 20) << "kept whatever their normal";
    // Twenty are held and twenty more offered; twelve of them fit before the cap.
    for (int i = 0; i < 20; ++i) m.c.AddContactPoint(kSaved, CollectedContact(0.1f * static_cast<float>(i)), true);
    EXPECT_EQ(m.c.GetNumContacts(kSaved), 32);
    m.c.AddContactPoint(kHard, CollectedContact(0.3f), false);
    // The destination comes first. The hard list already holds one contact, so 31 of the 32 saved
    // ones fit behind it. They skip the facing test and the nearest-distance cut: the first copied
    // one faces away and lies at 0.5, past the 0.3 in front.
    m.c.CopyContacts(kHard, kSaved);
    EXPECT_EQ(m.c.GetNumContacts(kHard), 32);
    EXPECT_EQ(m.c.GetContact(kHard, 0).distance, 0.3f);
    EXPECT_EQ(m.c.GetContact(kHard, 1).normal.x, -1.0f) << "copied as they are";
    m.c.ClearContacts(kHard);
    EXPECT_EQ(m.c.GetNumContacts(kHard), 0);
    EXPECT_EQ(m.c.GetNumContacts(kSaved), 32);
    m.c.ClearAllContacts();
    for (int list = 0; list < eContactCollector::kNumContactTypes; ++list) EXPECT_EQ(m.c.GetNumContacts(list), 0);
}

TEST(eContactCollectorLists, SoftContactsBeyondTheFirstHardOneGo) {
    Moving m;
    int tags[4];
    const float distances[] = {0.2f, 0.9f, 0.5f, 0.6f};
    // Each contact gets its own geom, since contacts sharing one would replace or drop one
    // another.
    for (int i = 0; i < 4; ++i)
        m.c.AddContactPoint(
            kSoft, CollectedContact(distances[i], mVec3(1.0f, 0.0f, 0.0f), reinterpret_cast<const eGeom*>(&tags[i])),
            false);
    m.c.VerifySoftContacts();
    EXPECT_EQ(m.c.GetNumContacts(kSoft), 4) << "nothing goes without a hard contact";
    m.c.AddContactPoint(kHard, CollectedContact(0.5f), false);
    // The cut falls at the hard contact's distance, and an equal distance stays: 0.2 and 0.5
    // remain in their order, while 0.9 and 0.6 go.
    m.c.VerifySoftContacts();
    ASSERT_EQ(m.c.GetNumContacts(kSoft), 2);
    EXPECT_EQ(m.c.GetContact(kSoft, 0).distance, 0.2f);
    EXPECT_EQ(m.c.GetContact(kSoft, 1).distance, 0.5f);
}

TEST(eContactCollectorLists, UnknownListsAreIgnored) {
    Moving m;
    // Indices on both sides of the valid range are tried, and the loop below checks that nothing
    // landed in a real list instead.
    m.c.AddContactPoint(4, CollectedContact(0.5f), false);
    m.c.AddContactPoint(-1, CollectedContact(0.5f), false);
    m.c.CopyContacts(7, kHard);
    for (int list = 0; list < eContactCollector::kNumContactTypes; ++list) EXPECT_EQ(m.c.GetNumContacts(list), 0);
    // Asking for the count of an unknown list is allowed too and answers 0.
    EXPECT_EQ(m.c.GetNumContacts(9), 0);
}

}  // namespace
