// Collision shapes: registrations, the shape block and the primitive blocks, copies,
// the base answers, run-time mass properties and placed reads.
#include "collision/eShape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eMeshShape.h"
#include "collision/eSphereShape.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/support/Frames.h"

using namespace coltest;
using mathtest::ExpectVec;

namespace {

TEST(eShapeTypes, ShapesAreRegisteredUnderTheirIds) {
    const cType* shape = cType::GetTypeFromId(551);
    // The lookup has to return the very object that Type() gives, so pointers are compared. It is
    // an ASSERT because the lines below dereference shape, which would crash the run if the id
    // were unknown.
    ASSERT_EQ(shape, eShape::Type());
    EXPECT_STREQ(shape->GetName(), "eShape");
    EXPECT_STREQ(shape->GetFriendlyName(), "Shape");
    EXPECT_TRUE(shape->IsAbstract());
    EXPECT_EQ(shape->GetDataDirectory(), nullptr);
    EXPECT_EQ(shape->GetFileExtension(), nullptr);

    const struct {
        unsigned int id;
        const cType* type;
        const char* name;
        const char* display;
    } rows[] = {
        {553, eBoxShape::Type(), "eBoxShape", "BoxShape"},
        {552, eSphereShape::Type(), "eSphereShape", "SphereShape"},
        {554, eCapsuleShape::Type(), "eCapsuleShape", "CapsuleShape"},
    };
    // Each row ties the id, the type object and both names together, and checks that the class
    // hangs directly under eShape. Unlike the base, these three are not abstract, so they can be
    // created and read from a file.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(cType::GetTypeFromId(r.id), r.type);
        EXPECT_STREQ(r.type->GetName(), r.name);
        EXPECT_STREQ(r.type->GetFriendlyName(), r.display);
        EXPECT_EQ(r.type->GetParent(), eShape::Type());
        EXPECT_EQ(r.type->GetFlags(), 16u);
        EXPECT_FALSE(r.type->IsAbstract());
        EXPECT_EQ(r.type->GetDataDirectory(), nullptr);
    }
}

// --- Stored forms ---------------------------------------------------------------------------

class eShapeReadTest : public CollisionTest {};

// What a shape holds when no stored block has been taken over. The values are set rather than
// computed, so they are compared exactly; the inverse mass of 0.2 is 1 / 5 for the mass of 5.
// Sizes such as half extents and radii belong to the derived classes, so the callers check those
// themselves.
void ExpectDefaults(const eShape& s) {
    EXPECT_EQ(s.GetMass(), 5.0f);
    EXPECT_EQ(s.GetInverseMass(), 0.2f);
    EXPECT_EQ(s.GetLinearDampingAir(), 1.0f);
    EXPECT_EQ(s.GetAngularDampingAir(), 1.0f);
    EXPECT_EQ(s.GetLinearDampingFluid(), 0.98f);
    EXPECT_EQ(s.GetAngularDampingFluid(), 0.96f);
    EXPECT_EQ(s.GetFluidDrag(), 0.25f);
    EXPECT_EQ(s.GetBuoyancyScale(), 1.3f);
    EXPECT_EQ(s.GetSurface(), 0);
    EXPECT_EQ(s.GetNodeIndex(), 0);
    EXPECT_EQ(s.GetMeshStateColliderIndex(), -1);
    EXPECT_EQ(s.GetParentColliderIndex(), -1);
    EXPECT_FALSE(s.IsSubShape());
    EXPECT_EQ(s.GetVolume(), 0.0f);
    EXPECT_TRUE(s.GetNameRef().IsEmpty());
}

TEST_F(eShapeReadTest, ShapeBlockOfAnotherVersionIsSkippedAndDefaultsStay) {
    // The box's own block carries version 1, which other tests read without trouble. Here the
    // version of the shape block inside it is refused, and that alone must stop the whole read.
    for (uint32_t version : {7u, 9u}) {
        SCOPED_TRACE(version);
        DataFileWriter w;
        WritePrimitive(w, 1, ShapeData(), {1.0f, 2.0f, 3.0f}, version);
        WriteSentinel(w);
        Open(w.Finish());
        // The flag starts at the opposite of the expected result, so the check also proves that
        // the read wrote to it.
        bool ok = true;
        eBoxShape* box = ReadNew<eBoxShape>(&ok);
        EXPECT_FALSE(ok);
        ExpectDefaults(*box);
        ExpectVec(box->GetHalfExtents(), 0.0f, 0.0f, 0.0f, 0.0f);
        // A refused record must still be stepped over whole. If the reader stopped inside it,
        // whatever is stored next would be read from the wrong place.
        EXPECT_TRUE(SentinelFollows());
    }
}

TEST_F(eShapeReadTest, ShapeBlockHoldsItsFieldsInOrderAndNothingIsRecomputed) {
    DataFileWriter w;
    WritePrimitive(w, 1, ShapeData(), {1.0f, 2.0f, 3.0f});
    WriteSentinel(w);
    Open(w.Finish());
    bool ok = false;
    const eBoxShape* box = ReadNew<eBoxShape>(&ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(box->GetNameRef().Get(), "Collider");
    EXPECT_EQ(box->GetSurface(), 3);
    EXPECT_EQ(box->GetNodeIndex(), 2);
    const mOCS& offset = box->GetLocalOffset();
    ExpectVec(offset.position, 1.0f, 2.0f, 3.0f, 0.0f);
    ExpectVec(offset.basis.X, 0.0f, 1.0f, 0.0f, 0.0f);
    ExpectVec(offset.basis.Y, -1.0f, 0.0f, 0.0f, 0.0f);
    ExpectVec(offset.basis.Z, 0.0f, 0.0f, 1.0f, 0.0f);
    // The stored numbers deliberately disagree with each other: a mass of 7 would give an inverse
    // of about 0.143, not 0.125. A reader that derived one field from another would therefore be
    // caught here.
    EXPECT_EQ(box->GetMass(), 7.0f);
    EXPECT_EQ(box->GetInverseMass(), 0.125f);
    ExpectVec(box->GetInverseInertia(), 0.5f, 0.25f, 0.75f, 0.0f);
    EXPECT_EQ(box->GetLinearDampingAir(), 0.9f);
    EXPECT_EQ(box->GetAngularDampingAir(), 0.8f);
    EXPECT_EQ(box->GetLinearDampingFluid(), 0.7f);
    // The value is the default from ExpectDefaults, left standing because the block has no field
    // for it.
    EXPECT_EQ(box->GetAngularDampingFluid(), 0.96f) << "not stored";
    EXPECT_EQ(box->GetFluidDrag(), 0.6f);
    EXPECT_EQ(box->GetBuoyancyScale(), 2.5f);
    EXPECT_EQ(box->GetMeshStateColliderIndex(), 4);
    EXPECT_EQ(box->GetParentColliderIndex(), 5);
    // A parent index of 5 makes this a sub-shape, while the default index of -1 does not.
    EXPECT_TRUE(box->IsSubShape());
    ExpectVec(box->GetLocalCenterOfMass(), 0.1f, 0.2f, 0.3f, 0.0f);
    // A 1 x 2 x 3 box would have a volume of 48 and spheres of 3.74 and 1.
    EXPECT_EQ(box->GetBoundingRadius(), 9.0f);
    EXPECT_EQ(box->GetMinimumRadius(), 0.25f);
    ExpectVec(box->GetCenterOfCollision(), 0.0f, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(box->GetVolume(), 11.0f);
    ExpectVec(box->GetHalfExtents(), 1.0f, 2.0f, 3.0f, 0.0f);
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eShapeReadTest, EachPrimitiveReadsItsOwnFields) {
    DataFileWriter w;
    // Two records lie back to back without a sentinel, so the capsule reads correctly only if the
    // sphere took exactly its own length. The capsule's radius is stored before its half length.
    WritePrimitive(w, 1, ShapeData(), {2.5f});
    WritePrimitive(w, 1, ShapeData(), {0.5f, 1.5f});
    Open(w.Finish());
    bool ok = false;
    EXPECT_EQ(ReadNew<eSphereShape>(&ok)->GetRadius(), 2.5f);
    EXPECT_TRUE(ok);
    const eCapsuleShape* capsule = ReadNew<eCapsuleShape>(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(capsule->GetRadius(), 0.5f);
    EXPECT_EQ(capsule->GetHalfLength(), 1.5f);
}

TEST_F(eShapeReadTest, PrimitiveBlockOfAnotherVersionLeavesTheShapeUnloaded) {
    DataFileWriter w;
    // The shape blocks in these three records are well formed and hold a mass of 7. Only the outer
    // version is wrong: 2 for the box, 0 for the sphere and 2 for the capsule.
    WritePrimitive(w, 2, ShapeData(), {4.0f, 4.0f, 4.0f});
    WritePrimitive(w, 0, ShapeData(), {4.0f});
    WritePrimitive(w, 2, ShapeData(), {4.0f, 4.0f});
    WriteSentinel(w);
    Open(w.Finish());
    bool ok = true;
    const eBoxShape* box = ReadNew<eBoxShape>(&ok);
    EXPECT_FALSE(ok);
    // The mass is still 5, so nothing of the readable shape block reaches the object once the
    // primitive's version is refused.
    ExpectDefaults(*box);
    ExpectVec(box->GetHalfExtents(), 0.0f, 0.0f, 0.0f, 0.0f);
    // The previous read left the flag false, so it is raised again; otherwise the next check would
    // pass without the read doing anything.
    ok = true;
    // ReadNew returns an object even when the read is refused, which is why the result can be used
    // directly. An unread sphere has radius 1, an unread capsule radius 1 and half length 1, but
    // an unread box has no extent.
    EXPECT_EQ(ReadNew<eSphereShape>(&ok)->GetRadius(), 1.0f);
    EXPECT_FALSE(ok);
    ok = true;
    const eCapsuleShape* capsule = ReadNew<eCapsuleShape>(&ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(capsule->GetRadius(), 1.0f);
    EXPECT_EQ(capsule->GetHalfLength(), 1.0f);
    ExpectDefaults(*capsule);
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eShapeReadTest, ContainedSphereGoesThroughTheFrame) {
    DataFileWriter w;
    WritePrimitive(w, 1, ShapeData(), {1.0f});
    Open(w.Finish());
    bool ok = false;
    const eSphereShape* sphere = ReadNew<eSphereShape>(&ok);
    ASSERT_TRUE(ok);
    // Stored centre (0, 0.5, 0), radius 0.25; local Y is world -X.
    const mOCS frame(mVec3(5.0f, 5.0f, 5.0f),
                     mBasis(mVec3(0.0f, 1.0f, 0.0f), mVec3(-1.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 1.0f)));
    mSphere out;
    sphere->GetMaxContainedSphere(frame, &out);
    // The centre is 0.5 along local Y, which the frame turns to (-0.5, 0, 0); adding the position
    // gives (4.5, 5, 5). The frame turns and moves but does not scale, so the radius stays as
    // stored.
    ExpectVec(out.GetCenter(), 4.5f, 5.0f, 5.0f, 1e-6f);
    EXPECT_EQ(out.radius, 0.25f);
}

TEST_F(eShapeReadTest, CopyTakesEveryFieldOfTheSameClassOnly) {
    DataFileWriter w;
    WritePrimitive(w, 1, ShapeData(), {0.5f, 1.5f});
    Open(w.Finish());
    bool ok = false;
    const eCapsuleShape* source = ReadNew<eCapsuleShape>(&ok);
    ASSERT_TRUE(ok);
    cBase* copy = source->Copy(&pool, nullptr);
    made.push_back(copy);
    // Copy returns a cBase pointer, so the cast checks that the new object has the class of its
    // source and not merely that of a shape.
    const eCapsuleShape* capsule = dcast<const eCapsuleShape*>(copy);
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->GetRadius(), 0.5f);
    EXPECT_EQ(capsule->GetHalfLength(), 1.5f);
    EXPECT_STREQ(capsule->GetNameRef().Get(), "Collider");
    EXPECT_EQ(capsule->GetLocalOffset(), source->GetLocalOffset());
    EXPECT_EQ(capsule->GetMass(), 7.0f);
    EXPECT_EQ(capsule->GetVolume(), 11.0f);
    EXPECT_EQ(capsule->GetContainedSphere().radius, 0.25f);
    EXPECT_EQ(capsule->GetParentColliderIndex(), 5);

    eSphereShape sphere(nullptr);
    // With a source of another class the assignment does nothing at all. Even the fields both
    // classes inherit from eShape stay put: the mass remains 5 instead of becoming 7.
    sphere.AssignCopy(source);
    EXPECT_EQ(sphere.GetMass(), 5.0f) << "a capsule is not copied onto a sphere";
}

// --- Base answers ---------------------------------------------------------------------------

TEST(eShapeBase, AShapeIsItsOwnOnlySubShape) {
    eBoxShape box(nullptr);
    EXPECT_EQ(box.GetNumSubShapes(), 1);
    EXPECT_FALSE(box.HasSubShapes());
    // The index is ignored, so an index out of range cannot be noticed from the result. Callers
    // have to bound their loops with GetNumSubShapes.
    for (int i : {-1, 0, 1, 1000}) EXPECT_EQ(box.GetSubShape(i), &box);
}

TEST(eShapeBase, SweepingAndRollingBelongToRoundShapes) {
    eBoxShape box(nullptr);
    eSphereShape sphere(nullptr);
    eCapsuleShape capsule(nullptr);
    sphere.SetRadius(2.0f);
    capsule.SetRadius(0.5f);
    float coefficient = -1.0f;
    EXPECT_FALSE(box.CanSweep());
    EXPECT_FALSE(box.NeedsRollingFriction(&coefficient));
    // The output is written even when the answer is no: the -1 from above has become 0. For round
    // shapes the coefficient is the radius, and the shared variable shows each call writing its
    // own value.
    EXPECT_EQ(coefficient, 0.0f);
    EXPECT_TRUE(sphere.CanSweep());
    EXPECT_TRUE(sphere.NeedsRollingFriction(&coefficient));
    EXPECT_EQ(coefficient, 2.0f);
    EXPECT_TRUE(capsule.CanSweep());
    EXPECT_TRUE(capsule.NeedsRollingFriction(&coefficient));
    EXPECT_EQ(coefficient, 0.5f);
}

TEST(eShapeBase, NoVolumeLiesUnderAPlaneAndTheCentreIsLeftAlone) {
    // A mesh keeps the base answer.
    const eMeshShape mesh(nullptr);
    float volume = -1.0f;
    mVec3 centre(7.0f, 8.0f, 9.0f);
    // The volume is overwritten but the centre is not, so a caller may not rely on the centre when
    // the volume comes back as 0. The base answer manages with null as its first argument.
    mesh.GetVolumeUnderPlane(nullptr, mPlane(mVec3(0.0f, 0.0f, 1.0f), 10.0f), mOCS::Identity(), &volume, &centre);
    EXPECT_EQ(volume, 0.0f);
    ExpectVec(centre, 7.0f, 8.0f, 9.0f, 0.0f);
}

// --- Run-time mass properties ---------------------------------------------------------------

void Set(eShape& s, float mass, const mVec3& com = mVec3(0.0f, 0.0f, 0.0f)) {
    s.SetBasicShapeProperties(mOCS::Identity(), cName("Built"), mass, com, 1, 2);
}

// The moments of inertia behind the stored inverses.
mVec3 Moments(const eShape& s) {
    const mVec3& inv = s.GetInverseInertia();
    return mVec3(inv.x == 0.0f ? 0.0f : 1.0f / inv.x, inv.y == 0.0f ? 0.0f : 1.0f / inv.y,
                 inv.z == 0.0f ? 0.0f : 1.0f / inv.z);
}

TEST(eShapeMass, ZeroMassHasNoInverseMass) {
    eBoxShape box(nullptr);
    // The box has a real size, so the zeros below can come only from the mass. Zero mass gives
    // inverses of 0 rather than a division by zero.
    box.SetHalfExtents(mVec3(1.0f, 1.0f, 1.0f));
    Set(box, 0.0f);
    box.FinishShape(true, 1.0f);
    EXPECT_EQ(box.GetInverseMass(), 0.0f);
    ExpectVec(box.GetInverseInertia(), 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST(eShapeMass, BoxOfHalfExtentsOneTwoThree) {
    eBoxShape box(nullptr);
    box.SetHalfExtents(mVec3(1.0f, 2.0f, 3.0f));
    Set(box, 6.0f);
    box.FinishShape(true, 1.0f);
    EXPECT_FLOAT_EQ(box.GetInverseMass(), 1.0f / 6.0f);
    // The sides are twice the half extents: 2 * 4 * 6 = 48. The moments are 6 / 3 * (13, 10, 5) =
    // (26, 20, 10), the bounding radius is the distance to a corner, sqrt(1 + 4 + 9), and the
    // minimum radius is the smallest half extent.
    EXPECT_FLOAT_EQ(box.GetVolume(), 48.0f);
    // mass / 3 * (4 + 9, 1 + 9, 1 + 4)
    EXPECT_FLOAT_EQ(box.GetInverseInertia().x, 1.0f / 26.0f);
    EXPECT_FLOAT_EQ(box.GetInverseInertia().y, 1.0f / 20.0f);
    EXPECT_FLOAT_EQ(box.GetInverseInertia().z, 1.0f / 10.0f);
    EXPECT_FLOAT_EQ(box.GetBoundingRadius(), std::sqrt(14.0f));
    EXPECT_EQ(box.GetMinimumRadius(), 1.0f);
    ExpectVec(box.GetContainingSphere().GetCenter(), 0.0f, 0.0f, 0.0f, 0.0f);
    ExpectVec(box.GetCenterOfCollision(), 0.0f, 0.0f, 0.0f, 0.0f);

    // The scale multiplies the moments.
    box.FinishShape(true, 2.0f);
    // Finishing again replaces the earlier result rather than adding to it: 2 * 26 = 52.
    EXPECT_FLOAT_EQ(box.GetInverseInertia().x, 1.0f / 52.0f);
}

TEST(eShapeMass, CapsuleSplitsItsMassBetweenCylinderAndCaps) {
    eCapsuleShape capsule(nullptr);
    // Neither size is set, so the capsule keeps its default radius of 1 and half length of 1. The
    // cylinder is thus 2 long and the bounding radius is 1 + 1 = 2.
    Set(capsule, 1.0f);
    capsule.FinishShape(true, 1.0f);
    // Volume 2 pi + 4/3 pi: 0.6 of the mass in the cylinder, 0.4 in the caps;
    // 0.6 (3 + 4) / 12 + 0.16 across, 0.3 + 0.16 along.
    EXPECT_FLOAT_EQ(capsule.GetVolume(), 10.0f / 3.0f * kPi);
    const mVec3 m = Moments(capsule);
    EXPECT_NEAR(m.x, 0.51f, 1e-6f);
    EXPECT_NEAR(m.y, 0.51f, 1e-6f);
    EXPECT_NEAR(m.z, 0.46f, 1e-6f);
    EXPECT_EQ(capsule.GetBoundingRadius(), 2.0f);
    EXPECT_EQ(capsule.GetMinimumRadius(), 1.0f);
}

TEST(eShapeMass, SphereOfRadiusTwo) {
    eSphereShape sphere(nullptr);
    sphere.SetRadius(2.0f);
    Set(sphere, 5.0f);
    sphere.FinishShape(true, 1.0f);
    EXPECT_FLOAT_EQ(sphere.GetVolume(), 32.0f / 3.0f * kPi);
    // A solid sphere has 2 / 5 * mass * r^2 = 0.4 * 5 * 4 = 8 about each axis. The tolerance
    // covers the way through the inverse and back.
    ExpectVec(Moments(sphere), 8.0f, 8.0f, 8.0f, 1e-5f);
    EXPECT_EQ(sphere.GetBoundingRadius(), 2.0f);
    EXPECT_EQ(sphere.GetMinimumRadius(), 2.0f);
}

TEST(eShapeMass, CapsuleOfRadiusZeroIsAThinRodOrNothing) {
    // With no volume the split is 0 / 0; the rod's limit holds instead.
    eCapsuleShape rod(nullptr);
    rod.SetRadius(0.0f);
    rod.SetHalfLength(2.0f);
    Set(rod, 3.0f);
    rod.FinishShape(true, 1.0f);
    EXPECT_EQ(rod.GetVolume(), 0.0f);
    // mass h^2 / 3 = 4 across, 0 along.
    ExpectVec(rod.GetInverseInertia(), 0.25f, 0.25f, 0.0f, 1e-7f);

    // Without radius or length there is no moment about any axis. The inverses must come out as 0,
    // not as infinity or NaN, although the mass is 3.
    eCapsuleShape point(nullptr);
    point.SetRadius(0.0f);
    point.SetHalfLength(0.0f);
    Set(point, 3.0f);
    point.FinishShape(true, 1.0f);
    ExpectVec(point.GetInverseInertia(), 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST(eShapeMass, CentreOfMassIsResetOnlyWhenAsked) {
    eSphereShape sphere(nullptr);
    Set(sphere, 1.0f, mVec3(1.0f, 2.0f, 3.0f));
    // The first argument decides whether the centre of mass given earlier survives. False suits a
    // centre supplied from outside; true moves it to the shape's origin.
    sphere.FinishShape(false, 1.0f);
    ExpectVec(sphere.GetLocalCenterOfMass(), 1.0f, 2.0f, 3.0f, 0.0f);
    sphere.FinishShape(true, 1.0f);
    ExpectVec(sphere.GetLocalCenterOfMass(), 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST(eShapeMass, SetUpSetsTheBasicAndMeshStateFields) {
    eBoxShape box(nullptr);
    mOCS offset = mOCS::Identity();
    offset.position.Set(4.0f, 5.0f, 6.0f);
    // The numbers all differ, so two swapped arguments would show. The fields can be read at once,
    // without a call to FinishShape.
    box.SetBasicShapeProperties(offset, cName("Torso"), 2.0f, mVec3(0.5f, 0.0f, 0.0f), 7, 8);
    box.SetMeshStateProperties(3, 1);
    EXPECT_EQ(box.GetLocalOffset(), offset);
    EXPECT_STREQ(box.GetNameRef().Get(), "Torso");
    EXPECT_EQ(box.GetMass(), 2.0f);
    EXPECT_EQ(box.GetSurface(), 7);
    EXPECT_EQ(box.GetNodeIndex(), 8);
    EXPECT_EQ(box.GetMeshStateColliderIndex(), 3);
    EXPECT_EQ(box.GetParentColliderIndex(), 1);
}

// --- Placed reads ---------------------------------------------------------------------------

// A quarter turn about Z: local X is world +Y, local Y world -X.

TEST(eShapePlaced, CentreOfMassGoesThroughTheFrame) {
    eBoxShape box(nullptr);
    // The centre of mass is still zero, so the position must come out exactly, even with 1e7
    // beside 0.1. Any detour that rounds would break the equality below.
    const mOCS frame = fixture::QuarterTurn(mVec3(0.1f, 1e7f, -3.3f));
    mVec3 out;
    box.GetCenterOfMass(frame, &out);
    EXPECT_EQ(out, frame.position);
    Set(box, 1.0f, mVec3(1.0f, 0.0f, 0.0f));
    box.GetCenterOfMass(fixture::QuarterTurn(mVec3(5.0f, 5.0f, 5.0f)), &out);
    // The centre (1, 0, 0) turns to (0, 1, 0) and is then moved by (5, 5, 5).
    ExpectVec(out, 5.0f, 6.0f, 5.0f, 1e-6f);
}

}  // namespace
