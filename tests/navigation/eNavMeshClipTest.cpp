// The clipping under projection: a point moved along a direction onto a plane, a
// polygon cut by a plane with the new edge along it left unmasked, a source
// triangle cut to the slab above the floor, a segment cut to a triangle, and the
// surface filter. Expected points are worked out by hand from the plane equations.
#include <gtest/gtest.h>

#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "math/mPlane.h"
#include "tests/navigation/NavMeshFixture.h"

namespace navtest {
namespace {

void ExpectNear(const mVec3& got, const mVec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST(eNavMeshClip, ProjectPlaneDirMovesAlongTheDirectionAndClampsOnlyThePoint) {
    const mPlane floor(mVec3(0, 0, 1), 1.0f);  // z = 1
    mVec3 out;
    EXPECT_FLOAT_EQ(eNavMesh::ProjectPlaneDir(floor, mVec3(0, 0, 3), mVec3(0, 0, -4), &out, false), 0.5f);
    EXPECT_EQ(out, mVec3(0, 0, 1));
    // Two lengths of the direction away: the point stops at the direction's end.
    EXPECT_FLOAT_EQ(eNavMesh::ProjectPlaneDir(floor, mVec3(0, 0, 3), mVec3(0, 0, -1), &out, true), 2.0f);
    EXPECT_EQ(out, mVec3(0, 0, 2));
    EXPECT_FLOAT_EQ(eNavMesh::ProjectPlaneDir(floor, mVec3(0, 0, 3), mVec3(0, 0, -1), &out, false), 2.0f);
    EXPECT_EQ(out, mVec3(0, 0, 1));
    // Along the plane: the point itself and 0.
    EXPECT_EQ(eNavMesh::ProjectPlaneDir(floor, mVec3(5, 6, 3), mVec3(1, 0, 0), &out, true), 0.0f);
    EXPECT_EQ(out, mVec3(5, 6, 3));
}

TEST(eNavMeshClip, ClipPolygonKeepsTheFrontAndUnmasksTheEdgeAlongThePlane) {
    const mVec3 tri[3] = {mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(0, 2, 0)};
    const bool masked[3] = {true, true, true};
    mVec3 out[eNavMesh::kMaxClipPoints];
    bool flags[eNavMesh::kMaxClipPoints];
    int n = -1;
    // x >= 1: the corner (2, 0) and the two crossings of its edges.
    ASSERT_TRUE(eNavMesh::ClipPolygon(3, tri, masked, mPlane(mVec3(1, 0, 0), 1.0f), n, out, flags));
    ASSERT_EQ(n, 3);
    EXPECT_EQ(out[0], mVec3(1, 0, 0));
    EXPECT_EQ(out[1], mVec3(2, 0, 0));
    EXPECT_EQ(out[2], mVec3(1, 1, 0));
    EXPECT_TRUE(flags[0]) << "part of the original edge 0";
    EXPECT_TRUE(flags[1]) << "part of the original edge 1";
    EXPECT_FALSE(flags[2]) << "the new edge along the plane";

    // Wholly in front: the polygon unchanged; wholly behind: nothing.
    const bool mixed[3] = {false, true, false};
    ASSERT_TRUE(eNavMesh::ClipPolygon(3, tri, mixed, mPlane(mVec3(0, 0, 1), -1.0f), n, out, flags));
    ASSERT_EQ(n, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i], tri[i]);
        EXPECT_EQ(flags[i], mixed[i]);
    }
    EXPECT_FALSE(eNavMesh::ClipPolygon(3, tri, mixed, mPlane(mVec3(0, 0, 1), 1.0f), n, out, flags));
    EXPECT_EQ(n, 0);
}

class eNavMeshClipTri : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m.Ok()); }
    eNavMesh::eTri* Tri(const mVec3& a, const mVec3& b, const mVec3& c) {
        eNavMesh::eTri* t = source.AddTri(a, b, c, 1, 0.0f);
        EXPECT_NE(t, nullptr);
        return t;
    }
    NavMeshModule m;
    eNavMesh::eContainer source;
    // The slab 0 <= z <= 2.
    const mPlane lower{mVec3(0, 0, 1), 0.0f};
    const mPlane upper{mVec3(0, 0, -1), -2.0f};
};

TEST_F(eNavMeshClipTri, ASteepTriangleIsCutToTheSlabWithBothCutsOnTheOutline) {
    // Upright in y = 0 from z = -1 to z = 3; edges 1 (B to C) and 2 (C to A) masked.
    eNavMesh::eTri* t = Tri(mVec3(0, 0, -1), mVec3(4, 0, -1), mVec3(0, 0, 3));
    t->edges[1]->SetMasked(true);
    t->edges[2]->SetMasked(true);
    int n = 0;
    mVec3 p[eNavMesh::kMaxClipPoints];
    bool f[eNavMesh::kMaxClipPoints];
    ASSERT_TRUE(eNavMesh::ClipTriangle(t, lower, upper, &n, p, f));
    // z = 0 crosses B-C at (3, 0, 0) and C-A at the origin; z = 2 crosses the
    // remaining B-C piece at (1, 0, 2) and C-A at (0, 0, 2).
    ASSERT_EQ(n, 4);
    ExpectNear(p[0], mVec3(3, 0, 0), "on B-C at the floor");
    ExpectNear(p[1], mVec3(1, 0, 2), "on B-C at the top");
    ExpectNear(p[2], mVec3(0, 0, 2), "on C-A at the top");
    ExpectNear(p[3], mVec3(0, 0, 0), "on C-A at the floor");
    EXPECT_TRUE(f[0]);
    EXPECT_FALSE(f[1]) << "the cut along the top";
    EXPECT_TRUE(f[2]);
    EXPECT_FALSE(f[3]) << "the cut along the floor";
}

TEST_F(eNavMeshClipTri, NothingOnOrBelowTheFloorAboveTheSlabOrMaskedWhole) {
    int n = 7;
    mVec3 p[eNavMesh::kMaxClipPoints];
    bool f[eNavMesh::kMaxClipPoints];
    EXPECT_FALSE(eNavMesh::ClipTriangle(Tri(mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(0, 1, 0)), lower, upper, &n, p, f))
        << "on the floor";
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(eNavMesh::ClipTriangle(Tri(mVec3(5, 0, -1), mVec3(6, 0, 0), mVec3(5, 1, -2)), lower, upper, &n, p, f))
        << "below, touching at one corner";
    EXPECT_FALSE(
        eNavMesh::ClipTriangle(Tri(mVec3(0, 5, 2.5f), mVec3(1, 5, 2.5f), mVec3(0, 6, 3)), lower, upper, &n, p, f))
        << "above the slab";

    // A masked triangle whose edges are all masked gives nothing; one unmasked edge
    // is enough to keep it.
    eNavMesh::eTri* t = Tri(mVec3(10, 0, 1), mVec3(11, 0, 1), mVec3(10, 1, 1));
    t->SetMasked(true);
    for (eNavMesh::eEdge* e : t->edges) e->SetMasked(true);
    EXPECT_FALSE(eNavMesh::ClipTriangle(t, lower, upper, &n, p, f));
    t->edges[2]->SetMasked(false);
    ASSERT_TRUE(eNavMesh::ClipTriangle(t, lower, upper, &n, p, f));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(f[2]);
}

TEST(eNavMeshClip, ClipEdgeCutsTheSegmentToTheTriangle) {
    const eNavMesh::eRawTri w{{mVec3(0, 0, 0), mVec3(4, 0, 0), mVec3(0, 4, 0)}};
    const mVec3 up(0, 0, 1);
    eNavMesh::eRawEdge out;
    // One of the triangle's own edges, either way round, comes back as it is.
    ASSERT_TRUE(eNavMesh::ClipEdge(w, up, {mVec3(4, 0, 0), mVec3(0, 0, 0)}, &out));
    EXPECT_EQ(out.a, mVec3(4, 0, 0));
    EXPECT_EQ(out.b, mVec3(0, 0, 0));
    // Across the whole triangle at y = 1: from x = 0 to the hypotenuse x + y = 4.
    ASSERT_TRUE(eNavMesh::ClipEdge(w, up, {mVec3(-2, 1, 0), mVec3(6, 1, 0)}, &out));
    ExpectNear(out.a, mVec3(0, 1, 0), "at the side x = 0");
    ExpectNear(out.b, mVec3(3, 1, 0), "at the hypotenuse");
    // Inside: unchanged.
    ASSERT_TRUE(eNavMesh::ClipEdge(w, up, {mVec3(1, 1, 0), mVec3(2, 1, 0)}, &out));
    EXPECT_EQ(out.a, mVec3(1, 1, 0));
    EXPECT_EQ(out.b, mVec3(2, 1, 0));
    // Both ends beyond the hypotenuse: nothing.
    EXPECT_FALSE(eNavMesh::ClipEdge(w, up, {mVec3(5, 5, 0), mVec3(6, 4, 0)}, &out));
}

TEST(eNavMeshClip, IsValidSurfaceWantsAHardSurfaceThatExactlyOneMaskSelects) {
    eSurfaceProperty hard(nullptr), soft(nullptr);
    soft.SetFlags(eSurfaceProperty::kSoft);
    eCollisionMask walk(nullptr), block(nullptr), both(nullptr), other(nullptr);
    walk.SetCollisionBits(0x1);
    block.SetCollisionBits(0x2);
    both.SetCollisionBits(0x3);
    other.SetCollisionBits(0x4);
    struct Case {
        const eSurfaceProperty* surface;
        const eCollisionMask* mask;
        bool valid, walkable, blocking;
    };
    const Case cases[] = {
        {&hard, &walk, true, true, false},   {&hard, &block, true, false, true},
        {nullptr, &block, true, false, true}, {&hard, &both, false, true, true},
        {&hard, &other, false, false, false}, {&soft, &walk, false, false, false},
        {&hard, nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        bool walkable = true, blocking = true;
        EXPECT_EQ(eNavMesh::IsValidSurface(c.surface, c.mask, 0x1, 0x2, &walkable, &blocking), c.valid)
            << (c.mask ? c.mask->GetCollisionBits() : 0u);
        EXPECT_EQ(walkable, c.walkable);
        EXPECT_EQ(blocking, c.blocking);
    }
}

}  // namespace
}  // namespace navtest
