// Constrained shapes: their block, copies, and the answers of a collider that never
// collides.
#include "collision/eConstrainedShape.h"

#include <gtest/gtest.h>

#include "collision/eCollisionContactInfo.h"
#include "collision/eCollisionInfo.h"
#include "collision/eSphereShape.h"
#include "math/mBox.h"
#include "math/mRay.h"
#include "tests/collision/CollisionFixture.h"

using namespace coltest;

namespace {

// Puts constrained shapes through reads and through direct queries. The read tests follow the
// block with a sentinel and check that the reader stands at it whether or not the read succeeded;
// a refused read still returns a shape, with an empty index list. The query tests build the shape
// on the stack and fill the box and the support with other values first, so an output left
// untouched cannot pass for an empty answer.
class eConstrainedShapeTest : public CollisionTest {
protected:
    // The shape block comes from a default ShapeData, so callers vary just the version and the
    // index list. They set ok beforehand to the opposite of what they expect.
    const eConstrainedShape* Read(uint32_t version, const std::vector<int32_t>& indices, bool* ok) {
        DataFileWriter w;
        WriteConstrained(w, version, ShapeData(), indices);
        WriteSentinel(w);
        Open(w.Finish());
        return ReadNew<eConstrainedShape>(ok);
    }
};

TEST_F(eConstrainedShapeTest, IsAShapeRegisteredUnder727) {
    const cType* type = cType::GetTypeFromId(727);
    ASSERT_EQ(type, eConstrainedShape::Type());
    EXPECT_STREQ(type->GetFriendlyName(), "ConstrainedShape");
    EXPECT_TRUE(type->IsDerivedFrom(eShape::Type()));
    EXPECT_FALSE(type->IsAbstract());
}

TEST_F(eConstrainedShapeTest, ReadsTheShapeBlockAndTheMeshIndices) {
    bool ok = false;
    const eConstrainedShape* shape = Read(1, {4, 0, 2}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(shape->GetNameRef().Get(), "Collider");
    // The collider index is the first entry of the list. Here it is the largest as well, and the
    // list is unsorted, so sorting it on the way in would show.
    EXPECT_EQ(shape->GetMeshStateColliderIndex(), 4);
    ASSERT_EQ(shape->GetMeshIndices().GetSize(), 3);
    EXPECT_EQ(shape->GetMeshIndices()[0], 4);
    EXPECT_EQ(shape->GetMeshIndices()[1], 0);
    EXPECT_EQ(shape->GetMeshIndices()[2], 2);
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eConstrainedShapeTest, ACountOfZeroReadsAnEmptyList) {
    bool ok = false;
    const eConstrainedShape* shape = Read(1, {}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(shape->GetMeshIndices().GetSize(), 0);
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eConstrainedShapeTest, AnotherVersionIsSkipped) {
    bool ok = true;
    // The list is well formed, so the version alone causes the refusal.
    const eConstrainedShape* shape = Read(2, {1}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(shape->GetMeshIndices().GetSize(), 0);
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eConstrainedShapeTest, ACountPastTheBlockFailsTheRead) {
    DataFileWriter w;
    w.Begin(1);
    WriteShapeBlock(w, ShapeData());
    // Written by hand because the count must disagree with the contents: it claims 1000 indices
    // and the block holds one. That one is not kept either.
    w.S32(1000).S32(1).End();
    WriteSentinel(w);
    Open(w.Finish());
    bool ok = true;
    const eConstrainedShape* shape = ReadNew<eConstrainedShape>(&ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(shape->GetMeshIndices().GetSize(), 0);
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eConstrainedShapeTest, CopiesTheWholeList) {
    bool ok = false;
    const eConstrainedShape* source = Read(1, {7, 8}, &ok);
    ASSERT_TRUE(ok);
    eConstrainedShape copy(nullptr);
    cArray<int> one;
    one.SetSize(1, 5);
    // The copy starts with an entry of its own, so a size of 2 afterwards shows that the list is
    // replaced; appending would give 3.
    copy.SetMeshIndices(one);
    copy.AssignCopy(source);
    ASSERT_EQ(copy.GetMeshIndices().GetSize(), 2);
    EXPECT_EQ(copy.GetMeshIndices()[1], 8);
    EXPECT_STREQ(copy.GetNameRef().Get(), "Collider");
    // A shape of another kind copies nothing.
    eSphereShape sphere(nullptr);
    copy.AssignCopy(&sphere);
    EXPECT_EQ(copy.GetMeshIndices().GetSize(), 2);
}

TEST_F(eConstrainedShapeTest, NeverHitsAndHasNoExtent) {
    eConstrainedShape shape(nullptr);
    mOCS frame = mOCS::Identity();
    frame.position.Set(3.0f, -2.0f, 5.0f);

    mBox box;
    box.Set(mVec3(0, 0, 0), mVec3(1, 1, 1));
    shape.GetAABB(&box, frame);
    EXPECT_TRUE(box.IsEmpty());

    // Along (0, 0.6, 0.8): 0.6 * -2 + 0.8 * 5 = 2.8, both ends.
    float lo = 0.0f, hi = 0.0f;
    shape.GetProjectedMinMax(mVec3(0.0f, 0.6f, 0.8f), frame, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, 2.8f);
    EXPECT_FLOAT_EQ(hi, 2.8f);

    mVec3 support(9.0f, 9.0f, 9.0f);
    // The support is the zero vector and leaves out the frame's position, although the projection
    // above does use it.
    shape.GetSupport(mVec3(1.0f, 0.0f, 0.0f), frame, &support);
    EXPECT_EQ(support.x, 0.0f);
    EXPECT_EQ(support.y, 0.0f);
    EXPECT_EQ(support.z, 0.0f);

    const mRay ray(mVec3(0.0f, 0.0f, -10.0f), mVec3(0.0f, 0.0f, 10.0f));
    mVec3 point, normal;
    float t = 0.0f;
    EXPECT_FALSE(shape.CastRay(ray, eCollisionInfo(), &point, &normal, &t));
    EXPECT_FALSE(shape.CanSweep());
    eSphereShape sphere(nullptr);
    eCollisionContactInfo info;
    // Both shapes get the same frame, so their origins coincide and still no collision is
    // reported.
    EXPECT_FALSE(shape.Collide(static_cast<const eShape*>(&sphere), 0, 0, frame, frame, &info));
}

TEST_F(eConstrainedShapeTest, FinishedShapeHasNoVolumeInertiaOrSpheres) {
    eConstrainedShape shape(nullptr);
    // A mass and a non-zero vector go in, so the zeros below hold even for a shape that was given
    // properties.
    shape.SetBasicShapeProperties(mOCS::Identity(), cName("Group"), 4.0f, mVec3(1.0f, 2.0f, 3.0f), 0, 0);
    shape.FinishShape(true, 1.0f);
    EXPECT_EQ(shape.GetVolume(), 0.0f);
    EXPECT_EQ(shape.GetInverseInertia().x, 0.0f);
    EXPECT_EQ(shape.GetInverseInertia().y, 0.0f);
    EXPECT_EQ(shape.GetInverseInertia().z, 0.0f);
    EXPECT_EQ(shape.GetLocalCenterOfMass().x, 0.0f);
    EXPECT_EQ(shape.GetLocalCenterOfMass().z, 0.0f);
    // Having no sphere is answered with -1, which cannot be confused with a sphere of radius 0.
    EXPECT_EQ(shape.GetBoundingRadius(), -1.0f);
    EXPECT_EQ(shape.GetMinimumRadius(), -1.0f);
}

}  // namespace
