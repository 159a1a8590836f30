// One shape against one mesh triangle: the plane normal, the axes the triangle's
// flags keep from becoming the normal, and the triangle's support feature.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionSupport.h"
#include "collision/eMeshShape.h"
#include "collision/eSphereShape.h"
#include "math/mPlane.h"
#include "tests/collision/TriangleEdgeCase.h"
#include "tests/math/MathTestHelpers.h"

using mathtest::ExpectVec;
using mathtest::Unit;

namespace {

constexpr float kTriangleAxisTol = 1e-5f;

const mVec3 kEdges[3] = {mVec3(1, 0, 0), Unit(-1, 1, 0), mVec3(0, -1, 0)};

// A half-size 0.5 box turned 40 degrees about X, then 25 about Z, its centre at
// (2, -t, -t): below the triangle's edge 0. Its third row crossed with that edge is
// the axis (0, 0.7960, 0.6053); the pair is parted along it alone at t = 0.6, and at
// t = 0.35 it is their least overlap (0.149, against 0.354 on the plane normal).
struct BoxBelowEdge {
    BoxBelowEdge()
        : basis(mVec3(0.9063078f, 0.4226183f, 0.0f), mVec3(-0.3237444f, 0.6942720f, 0.6427876f),
                mVec3(0.2716538f, -0.5825634f, 0.7660444f)) {
        box.SetHalfExtents(mVec3(0.5f, 0.5f, 0.5f));
    }
    bool Run(float t, unsigned int flags, const mOCS& meshFrame, mVec3* normal, eCollisionContactInfo* info) {
        const mOCS frame(mVec3(2, -t, -t), basis);
        float lo[3], hi[3];
        const mVec3* rows[3] = {&basis.X, &basis.Y, &basis.Z};
        for (int k = 0; k < 3; ++k) box.GetProjectedMinMax(*rows[k], frame, &lo[k], &hi[k]);
        mVec3 edges[3];
        float best = FLT_MAX;
        normal->Zero();
        return eCollision::BoxTriangle(coltest::kTri, edges, flags, coltest::kPlane, &box, frame, lo, hi, meshFrame,
                                       &best, normal, info);
    }
    eBoxShape box{nullptr};
    mBasis basis;
};

}  // namespace

TEST(eTriangleAxes, SphereOverTheFaceTakesThePlaneNormal) {
    eSphereShape sphere(nullptr);
    sphere.SetRadius(1.0f);
    const mOCS frame(mVec3(1, 1, 0.8f), mBasis::Identity());
    mVec3 edges[3], normal(0, 0, 0);
    float best = FLT_MAX;
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::SphereTriangle(coltest::kTri, edges, 0x3f, coltest::kPlane, &sphere, frame,
                                           mOCS::Identity(), &best, &normal, &info));
    EXPECT_NEAR(best, 0.2f, kTriangleAxisTol);
    ExpectVec(normal, 0, 0, -1, kTriangleAxisTol);
    for (int i = 0; i < 3; ++i) ExpectVec(edges[i], kEdges[i].x, kEdges[i].y, kEdges[i].z, kTriangleAxisTol);

    eCollisionSupport s;
    eMeshShape::GetLocalSupport(coltest::kTri, edges, coltest::kPlane.GetNormal(), 0x2d, normal, &s);
    EXPECT_EQ(s.type, eCollisionSupport::kTriangle);
    EXPECT_EQ(s.numIds, 3);
    EXPECT_EQ(s.edgeMask, 0x5u);
}

TEST(eTriangleAxes, SphereBeyondACornerIsPartedByTheCornerAxisEvenWhenItsFlagIsClear) {
    eSphereShape sphere(nullptr);
    sphere.SetRadius(0.5f);
    // Beyond vertex 0, 0.87 from it and level enough with the plane to overlap it.
    const mOCS frame(mVec3(-0.6f, -0.6f, 0.2f), mBasis::Identity());
    for (unsigned int flags : {0x3fu, 0x00u}) {
        mVec3 edges[3], normal;
        float best = FLT_MAX;
        eCollisionContactInfo info;
        EXPECT_FALSE(eCollision::SphereTriangle(coltest::kTri, edges, flags, coltest::kPlane, &sphere, frame,
                                                mOCS::Identity(), &best, &normal, &info));
        const mVec3 axis = Unit(3, 3, -1);
        ExpectVec(info.GetSeperationAxis(), axis.x, axis.y, axis.z, kTriangleAxisTol);
    }
}

TEST(eTriangleAxes, BoxIsPartedAlongAnEdgeAxisWhateverTheEdgeFlag) {
    BoxBelowEdge b;
    // The mesh turned a quarter about Z: mesh X is world +Y, mesh Y world -X.
    const mOCS meshFrame(mVec3(5, 5, 5), mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1)));
    for (unsigned int flags : {0x3fu, 0x3eu}) {
        SCOPED_TRACE(flags);
        mVec3 normal;
        eCollisionContactInfo info;
        EXPECT_FALSE(b.Run(0.6f, flags, meshFrame, &normal, &info));
        ASSERT_TRUE(info.HasSeperationAxis());
        ExpectVec(info.GetSeperationAxis(), -coltest::kEdgeAxis.y, 0.0f, coltest::kEdgeAxis.z, 1e-4f);
    }
}

TEST(eTriangleAxes, EdgeAxisBecomesTheNormalOnlyWhenItsFlagIsSet) {
    BoxBelowEdge b;
    mVec3 normal;
    eCollisionContactInfo info;
    ASSERT_TRUE(b.Run(0.35f, 0x3f, mOCS::Identity(), &normal, &info));
    ExpectVec(normal, coltest::kEdgeAxis.x, coltest::kEdgeAxis.y, coltest::kEdgeAxis.z, 1e-4f);
    // The triangle's feature along it is edge 0, with the edge's flag as its mask.
    eCollisionSupport s;
    eMeshShape::GetLocalSupport(coltest::kTri, kEdges, coltest::kPlane.GetNormal(), 0x3f, normal, &s);
    EXPECT_EQ(s.type, eCollisionSupport::kEdge);
    EXPECT_EQ(s.ids[0], 0);
    EXPECT_EQ(s.ids[1], 1);
    EXPECT_EQ(s.edgeMask, 0x1u);

    // Edge 0 unmarked: the plane normal (box centre below the triangle) wins.
    ASSERT_TRUE(b.Run(0.35f, 0x3e, mOCS::Identity(), &normal, &info));
    ExpectVec(normal, 0, 0, 1, kTriangleAxisTol);
}

TEST(eTriangleAxes, SupportFeatureByDirection) {
    struct Case {
        mVec3 dir;
        unsigned int flags;
        int type;
        int id0, id1;
        unsigned int mask;
    } cases[] = {
        {mVec3(0, 0, -1), 0x3e, eCollisionSupport::kTriangle, 0, 1, 0x6},
        {mVec3(0, 0.6f, 0.8f), 0x3f, eCollisionSupport::kEdge, 0, 1, 0x1},
        {mVec3(0, 0.6f, 0.8f), 0x3e, eCollisionSupport::kEdge, 0, 1, 0x0},
        {Unit(-1, -1, 1), 0x3f, eCollisionSupport::kEdge, 1, 2, 0x2},
        {mVec3(0.8f, 0, 0.6f), 0x3f, eCollisionSupport::kEdge, 2, 0, 0x4},
        // Across no edge: the corner least along the direction.
        {Unit(-1, 0.2f, 1), 0x3f, eCollisionSupport::kPoint, 1, -1, ~0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dir.x << " " << c.dir.y << " " << c.dir.z);
        eCollisionSupport s;
        eMeshShape::GetLocalSupport(coltest::kTri, kEdges, coltest::kPlane.GetNormal(), c.flags, c.dir, &s);
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.ids[0], c.id0);
        if (c.type != eCollisionSupport::kPoint) {
            EXPECT_EQ(s.ids[1], c.id1);
        }
        EXPECT_EQ(s.edgeMask, c.mask);
    }
}

TEST(eTriangleAxes, CapsuleLyingOverTheFaceTakesThePlaneNormal) {
    eCapsuleShape capsule(nullptr);
    capsule.SetRadius(0.5f);
    capsule.SetHalfLength(0.5f);
    // Lying along X at height 0.4 over the triangle's inside.
    const mOCS frame(mVec3(1.5f, 1, 0.4f), mBasis(mVec3(0, 0, -1), mVec3(0, 1, 0), mVec3(1, 0, 0)));
    const mVec3 ends[2] = {mVec3(2, 1, 0.4f), mVec3(1, 1, 0.4f)};
    mVec3 edges[3], normal;
    float best = FLT_MAX;
    eCollisionContactInfo info;
    ASSERT_TRUE(eCollision::CapsuleTriangle(coltest::kTri, edges, 0x3f, coltest::kPlane, &capsule, frame, ends,
                                            mOCS::Identity(), &best, &normal, &info));
    EXPECT_NEAR(best, 0.1f, kTriangleAxisTol);
    ExpectVec(normal, 0, 0, -1, kTriangleAxisTol);

    // Raised 0.2 clear of the plane, the plane normal parts them.
    const mOCS raised(mVec3(1.5f, 1, 0.7f), frame.basis);
    const mVec3 raisedEnds[2] = {mVec3(2, 1, 0.7f), mVec3(1, 1, 0.7f)};
    best = FLT_MAX;
    EXPECT_FALSE(eCollision::CapsuleTriangle(coltest::kTri, edges, 0x3f, coltest::kPlane, &capsule, raised, raisedEnds,
                                             mOCS::Identity(), &best, &normal, &info));
    ExpectVec(info.GetSeperationAxis(), 0, 0, 1, kTriangleAxisTol);
}
