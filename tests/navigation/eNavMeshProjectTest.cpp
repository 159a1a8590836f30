// Obstacles cut into the walkable mesh and taken out again: the outline loop owned
// by the obstacle's handle, path searches that go round it, constraints shared by
// two obstacles, the floor restored after removal, source triangles that change
// nothing, and geometry whose handle does not resolve.
#include <gtest/gtest.h>

#include "navigation/eNavMeshPath.h"
#include "navigation/ePath.h"
#include "tests/navigation/NavMeshFixture.h"
#include "tests/navigation/ObstacleFixture.h"

cDEFINE_TYPE(navtest::tObstacleRegion, cFactory, 0x7E5A0002u, "Nav Test Obstacle Region", nullptr, nullptr, 4, 0x1);
cDEFINE_TYPE(navtest::tRegionObstacle, cObject, 0x7E5A0003u, "Nav Test Region Obstacle", nullptr, nullptr, 4, 0);

namespace navtest {
namespace {

using eEdge = eNavMesh::eEdge;
using eTri = eNavMesh::eTri;

class eNavMeshProject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m.Ok());
        AddFloor(10, region.Id());
        ASSERT_EQ(Walkable().GetNumTris(), 200);
    }
    void TearDown() override { EXPECT_FALSE(eNavMesh::s_bFailure); }

    NavMeshModule m;
    ObstacleRegion region{0};
};

// Every point of the path, and every point a tenth of a unit apart along it,
// stays out of the box's footprint shrunk by `inset`.
void ExpectPathAvoids(const eNavMeshPath& path, const mBox& box, float inset) {
    const ePath* p = path.GetPath();
    ASSERT_NE(p, nullptr);
    ASSERT_GE(p->GetNumPoints(), 2);
    auto inside = [&](const mVec3& q) {
        return q.x > box.min.x + inset && q.x < box.max.x - inset && q.y > box.min.y + inset &&
               q.y < box.max.y - inset;
    };
    for (int i = 0; i + 1 < p->GetNumPoints(); ++i) {
        const mVec3 a = p->GetChannels()[0][i].frame.position;
        const mVec3 b = p->GetChannels()[0][i + 1].frame.position;
        const int steps = 1 + static_cast<int>(a.Distance(b) / 0.1f);
        for (int s = 0; s <= steps; ++s) {
            const float t = static_cast<float>(s) / static_cast<float>(steps);
            const mVec3 q = a + (b - a) * t;
            EXPECT_FALSE(inside(q)) << "path point " << i << " at (" << q.x << ", " << q.y << ")";
        }
    }
}

TEST_F(eNavMeshProject, ABoxObstacleLeavesAClosedOwnedLoopThatPathsGoRound) {
    const cHandle obstacle = region.NewObstacle();
    const mBox box(mVec3(3.5f, 3.5f, 0.0f), mVec3(6.5f, 6.5f, 1.0f));
    region.AddBoxObstacle(box, obstacle);
    ExpectClosedLoop(Walkable(), obstacle, box);
    EXPECT_EQ(CountDynamicConstraints(Walkable()), static_cast<int>(OwnedEdges(Walkable(), obstacle).size()));
    ExpectWholeFloor(100.0f);
    EXPECT_EQ(Collider().GetNumTris(), 0);

    // Straight across the floor would run through the middle of the box.
    eNavMeshPath path;
    float length = 0.0f;
    ASSERT_TRUE(eNavMesh::FindPath(mVec3(5, 1, 0.5f), mVec3(5, 9, 0.5f), 1.0f, 0.2f, &path, &length, false));
    ExpectPathAvoids(path, box, 0.0f);
    EXPECT_GT(length, 8.0f) << "a detour is longer than the straight line";
}

TEST_F(eNavMeshProject, AnEdgeOfTwoObstaclesStaysConstrainedWhenOneGoes) {
    const cHandle left = region.NewObstacle(), right = region.NewObstacle();
    const mBox leftBox(mVec3(2.5f, 4.5f, 0.0f), mVec3(4.5f, 6.5f, 1.0f));
    const mBox rightBox(mVec3(4.5f, 4.5f, 0.0f), mVec3(6.5f, 6.5f, 1.0f));
    region.AddBoxObstacle(leftBox, left);
    region.AddBoxObstacle(rightBox, right);
    ExpectClosedLoop(Walkable(), left, leftBox);
    ExpectClosedLoop(Walkable(), right, rightBox);

    // The side x = 4.5 belongs to both.
    int shared = 0;
    for (eEdge* e : OwnedEdges(Walkable(), left))
        if (e->owners.Find(right)) ++shared;
    EXPECT_GT(shared, 0);

    eNavMesh::RemoveDynamicObject(left);
    EXPECT_TRUE(OwnedEdges(Walkable(), left).empty());
    ExpectClosedLoop(Walkable(), right, rightBox);
    for (auto it = Walkable().GetEdges().First(); it; ++it) {
        const eEdge* e = *it;
        EXPECT_FALSE(e->owners.Find(left));
        // Only the right box's outline is still constrained.
        if (e->IsConstrained()) {
            EXPECT_TRUE(e->owners.Find(right) && OnFootprint(e->verts[0]->position, rightBox) &&
                        OnFootprint(e->verts[1]->position, rightBox));
        }
    }
    ExpectWholeFloor(100.0f);
}

TEST_F(eNavMeshProject, RemovingTheObstacleRestoresTheFloor) {
    const cHandle obstacle = region.NewObstacle();
    // Corners inside floor triangles and on floor edges alike.
    region.AddBoxObstacle(mBox(mVec3(2.5f, 3.0f, 0.0f), mVec3(5.25f, 6.5f, 1.5f)), obstacle);
    const mVec3 inside(3.5f, 4.5f, 0.5f), outside(8.5f, 8.5f, 0.5f);
    EXPECT_FALSE(eNavMesh::FindPath(inside, outside, 1.0f, 0.0f, nullptr, nullptr, false)) << "the loop encloses it";
    auto offGrid = [] {
        int n = 0;
        for (auto it = Walkable().GetVerts().First(); it; ++it) {
            const mVec3& p = (*it)->position;
            n += p.x != std::round(p.x) || p.y != std::round(p.y);
        }
        return n;
    };
    EXPECT_GT(offGrid(), 0);

    eNavMesh::RemoveDynamicObject(obstacle);
    EXPECT_EQ(CountDynamicConstraints(Walkable()), 0);
    EXPECT_EQ(Walkable().GetDynamicObjects().GetSize(), 0);
    ExpectWholeFloor(100.0f);
    // Flat ground: every vertex the outline put in is collapsed into a neighbour.
    EXPECT_EQ(offGrid(), 0);
    EXPECT_TRUE(eNavMesh::FindPath(inside, outside, 1.0f, 0.0f, nullptr, nullptr, false)) << "the way is open";
}

TEST_F(eNavMeshProject, SourceTrianglesOutsideTheSlabChangeNothing) {
    const cHandle obstacle = region.NewObstacle();
    struct Case {
        const char* what;
        float z0, z1;  // the triangle rises from z0 to z1 across y
        bool changes;
    };
    const Case cases[] = {
        {"on the floor", 0.0f, 0.0f, false},
        {"below the floor", -1.0f, -0.5f, false},
        {"more than the height above", 2.25f, 3.0f, false},
        {"within the height above", 0.5f, 1.0f, true},
    };
    for (const Case& c : cases) {
        eNavMesh::eContainer source;
        ASSERT_NE(source.AddTri(mVec3(4.2f, 4.2f, c.z0), mVec3(5.8f, 4.2f, c.z0), mVec3(5.0f, 5.8f, c.z1), 1, 0.0f),
                  nullptr);
        const int tris = Walkable().GetNumTris();
        eNavMesh::Project(&source, 2.0f, true, obstacle);
        EXPECT_EQ(source.GetNumTris(), 0) << c.what << ": the source is emptied";
        EXPECT_EQ(Walkable().GetNumTris() != tris, c.changes) << c.what;
        EXPECT_EQ(CountDynamicConstraints(Walkable()) > 0, c.changes) << c.what;
        ExpectWholeFloor(100.0f);
    }
}

TEST_F(eNavMeshProject, AnUprightTriangleCutsOnlyTheSegmentUnderIt) {
    const cHandle obstacle = region.NewObstacle();
    // In the plane x = 5.5 with the vertical edge (5.5, 4.5) from z 0.5 to 1.5.
    eNavMesh::eContainer source;
    ASSERT_NE(source.AddTri(mVec3(5.5f, 4.5f, 0.5f), mVec3(5.5f, 6.5f, 1.0f), mVec3(5.5f, 4.5f, 1.5f), 1, 0.0f),
              nullptr);
    eNavMesh::Project(&source, 2.0f, true, obstacle);
    const std::vector<eEdge*> edges = OwnedEdges(Walkable(), obstacle);
    ASSERT_FALSE(edges.empty());
    float length = 0.0f;
    for (eEdge* e : edges) {
        for (const eNavMesh::eVert* v : e->verts) {
            EXPECT_NEAR(v->position.x, 5.5f, 1e-4f);
            EXPECT_GE(v->position.y, 4.5f - 1e-4f);
            EXPECT_LE(v->position.y, 6.5f + 1e-4f);
        }
        length += e->verts[0]->position.Distance(e->verts[1]->position);
    }
    EXPECT_NEAR(length, 2.0f, 1e-3f) << "the segment once, nothing along the vertical edge";
    ExpectWholeFloor(100.0f);
}

TEST_F(eNavMeshProject, AWalkableBoxOfAnObstacleAddsNothing) {
    const cHandle obstacle = region.NewObstacle();
    const int verts = Walkable().GetVerts().GetSize(), edges = Walkable().GetEdges().GetSize();
    region.Mesh().AddBox(mBox(mVec3(3.5f, 3.5f, 0.0f), mVec3(6.5f, 6.5f, 1.0f)), mOCS::Identity(), true, obstacle,
                         true, region.Id());
    EXPECT_EQ(Walkable().GetNumTris(), 200);
    EXPECT_EQ(Walkable().GetVerts().GetSize(), verts);
    EXPECT_EQ(Walkable().GetEdges().GetSize(), edges);
    EXPECT_EQ(Collider().GetNumTris(), 0);
    EXPECT_EQ(Walkable().GetDynamicObjects().GetSize(), 0);
}

TEST_F(eNavMeshProject, WithoutAResolvingHandleBoxesGoStraightIntoTheContainers) {
    cHandle gone = region.NewObstacle();
    cManager::Remove(gone.Get());
    ASSERT_EQ(gone.Get(), nullptr);
    const mBox box(mVec3(3.5f, 3.5f, 0.0f), mVec3(6.5f, 6.5f, 1.0f));
    mOCS lifted = mOCS::Identity();
    lifted.position.Set(0.0f, 0.0f, 5.0f);

    // Blocking: twelve triangles of the box in the collider container, tagged with
    // the region's id; the walkable mesh untouched.
    region.Mesh().AddBox(box, lifted, true, gone, false, region.Id());
    EXPECT_EQ(Walkable().GetNumTris(), 200);
    EXPECT_EQ(CountDynamicConstraints(Walkable()), 0);
    ASSERT_EQ(Collider().GetNumTris(), 12);
    EXPECT_EQ(Collider().GetVerts().GetSize(), 8);
    ASSERT_NE(Collider().GetTris().FindNode(region.Id()), nullptr);
    mBox bounds;
    bounds.SetEmpty();
    for (auto it = Collider().GetVerts().First(); it; ++it) bounds.Extend((*it)->position);
    EXPECT_EQ(bounds.min, mVec3(3.5f, 3.5f, 5.0f));
    EXPECT_EQ(bounds.max, mVec3(6.5f, 6.5f, 6.0f));

    // Walkable: the same box joins the walkable container as it is, its top facing up.
    region.Mesh().AddBox(box, lifted, true, gone, true, region.Id());
    EXPECT_EQ(Walkable().GetNumTris(), 212);
    EXPECT_EQ(CountDynamicConstraints(Walkable()), 0);
    eTri* top = eNavMesh::FindTri(mVec3(5, 5, 6.5f), 1.0f, &Walkable(), nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->id, region.Id());

    // The region's removal takes both away again.
    region.Mesh().RemoveAll();
    EXPECT_EQ(Walkable().GetNumTris(), 0);
    EXPECT_EQ(Collider().GetNumTris(), 0);
}

}  // namespace
}  // namespace navtest
