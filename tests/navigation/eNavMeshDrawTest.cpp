// The navigation mesh's debug view: what it queues as debug shapes, in which
// colours and widths, and when it stays quiet.
#include <gtest/gtest.h>

#include <vector>

#include "math/mFrustum.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eGeomHelper.h"
#include "tests/navigation/NavMeshFixture.h"
#include "tests/support/RecordedVertices.h"

namespace navtest {
namespace {

using Vertex = fixture::RecordedShapeVertex;
using Recorder = fixture::VertexRecorder;

void Drain() {
    eDrawContext dc;
    eGeomHelper::DrawQueue(dc, nullptr);
}

// Emitted vertices of the queued triangle lists from `first` on (the view queues
// its lists in a known order: walkable, collider, then the test points).
std::vector<std::vector<Vertex>> QueuedLists(int first) {
    std::vector<std::vector<Vertex>> out;
    for (int i = first; i < eGeomHelper::GetNumQueued(); ++i) {
        Recorder r;
        static_cast<const eTriangleListHelper*>(eGeomHelper::GetQueued(i))->Emit(r);
        out.push_back(r.v);
    }
    return out;
}

// The width across a ribbon: the distance of its far corner from the line of its
// first edge, seen from above.
float RibbonWidth(const Vertex* six) {
    const mVec3 a = six[0].p, b = six[1].p, c = six[2].p;
    const float ex = b.x - a.x, ey = b.y - a.y;
    return mAbs(ex * (c.y - a.y) - ey * (c.x - a.x)) / mSqrt(ex * ex + ey * ey);
}

class eNavMeshDraw : public ::testing::Test {
protected:
    void SetUp() override {
        Drain();
        mFrustum f;
        f.SetOrtho(0.0f, 100.0f, -10.0f, 10.0f, 10.0f, -10.0f);
        camera.SetFrustum(f);
        dc.SetRenderFlags(eDrawContext::kRenderNavMesh);
    }
    void TearDown() override { Drain(); }

    NavMeshModule m;
    eCamera camera;
    eDrawContext dc;
};

TEST_F(eNavMeshDraw, WalkableGreenColliderRedVisitedYellowAndConstrainedOrOuterEdgesWider) {
    // Two triangles in view sharing their diagonal, one behind the camera.
    eNavMesh::eContainer& w = *eNavMesh::s_dataWalkable;
    eNavMesh::eTri* lower = w.AddTri(mVec3(0, 1, 0), mVec3(1, 1, 0), mVec3(1, 2, 0), 4, 0.0f);
    eNavMesh::eTri* upper = w.AddTri(mVec3(0, 1, 0), mVec3(1, 2, 0), mVec3(0, 2, 0), 4, 0.0f);
    ASSERT_NE(w.AddTri(mVec3(0, -20, 0), mVec3(1, -20, 0), mVec3(1, -19, 0), 4, 0.0f), nullptr);
    ASSERT_TRUE(lower && upper);
    upper->SetVisited(true);
    ASSERT_NE(eNavMesh::s_dataCollider->AddTri(mVec3(5, 5, 0), mVec3(6, 5, 0), mVec3(6, 6, 0), 4, 0.0f), nullptr);

    eNavMesh::Cull(dc, camera);
    const std::vector<std::vector<Vertex>> lists = QueuedLists(0);
    ASSERT_EQ(lists.size(), 2u);
    // Walkable: two triangles, three ribbons of two triangles each.
    const std::vector<Vertex>& walk = lists[0];
    ASSERT_EQ(walk.size(), 2u * 3 * 2 * 3);
    int green = 0, yellow = 0, wide = 0, narrow = 0;
    for (size_t r = 0; r < walk.size(); r += 6) {
        for (size_t k = r; k < r + 6; ++k) {
            EXPECT_FLOAT_EQ(walk[k].p.z, 0.005f);
            EXPECT_GE(walk[k].p.y, 0.98f);
        }
        (walk[r].color == 0x00FF00FFu ? green : yellow) += 1;
        EXPECT_TRUE(walk[r].color == 0x00FF00FFu || walk[r].color == 0xFFFF00FFu);
        const float width = RibbonWidth(&walk[r]);
        if (mAbs(width - 0.03f) < 1e-5f) ++wide;
        else if (mAbs(width - 0.02f) < 1e-5f) ++narrow;
        else ADD_FAILURE() << width;
    }
    EXPECT_EQ(green, 3);
    EXPECT_EQ(yellow, 3);
    // The shared diagonal is drawn by each triangle, narrow; the four outer edges wide.
    EXPECT_EQ(wide, 4);
    EXPECT_EQ(narrow, 2);
    ASSERT_EQ(lists[1].size(), 18u);
    for (const Vertex& v : lists[1]) EXPECT_EQ(v.color, 0xFF0000FFu);
    upper->SetVisited(false);

    // Constraining the diagonal widens it.
    Drain();
    lower->edges[2]->SetConstrained(true);
    eNavMesh::Cull(dc, camera);
    const std::vector<std::vector<Vertex>> again = QueuedLists(0);
    ASSERT_EQ(again.size(), 2u);
    for (size_t r = 0; r < again[0].size(); r += 6) EXPECT_NEAR(RibbonWidth(&again[0][r]), 0.03f, 1e-5f);
}

TEST_F(eNavMeshDraw, NothingWithoutTheRenderFlagOrForCamerasOfFlags0x58) {
    ASSERT_NE(eNavMesh::s_dataWalkable->AddTri(mVec3(0, 1, 0), mVec3(1, 1, 0), mVec3(1, 2, 0), 4, 0.0f), nullptr);
    dc.SetRenderFlags(0);
    eNavMesh::Cull(dc, camera);
    EXPECT_EQ(eGeomHelper::GetNumQueued(), 0);
    dc.SetRenderFlags(eDrawContext::kRenderNavMesh);
    for (unsigned int flag : {0x08u, 0x10u, 0x40u}) {
        camera.SetFlags(flag, 0x58u);
        eNavMesh::Cull(dc, camera);
        EXPECT_EQ(eGeomHelper::GetNumQueued(), 0) << flag;
    }
    camera.SetFlags(0, 0x58u);
    eNavMesh::Cull(dc, camera);
    EXPECT_EQ(eGeomHelper::GetNumQueued(), 1);
}

TEST_F(eNavMeshDraw, TestPointsAreSmallYellowBoxesAndLiftedLines) {
    eNavMesh::AddTestPoint(mVec3(1, 2, 3));
    eNavMesh::eVert a, b;
    a.position.Set(0, 0, 0);
    b.position.Set(2, 0, 0);
    eNavMesh::eEdge e;
    e.verts[0] = &a;
    e.verts[1] = &b;
    eNavMesh::AddTestPoint(&e);
    eNavMesh::Cull(dc, camera);
    ASSERT_EQ(eGeomHelper::GetNumQueued(), 2);
    const auto* box = static_cast<const eBoxHelper*>(eGeomHelper::GetQueued(0));
    EXPECT_EQ(box->GetColor(), 0xFFFF00FFu);
    EXPECT_EQ(box->GetBox().min, mVec3(1 - 0.005f, 2 - 0.005f, 3 - 0.005f));
    EXPECT_EQ(box->GetBox().max, mVec3(1 + 0.005f, 2 + 0.005f, 3 + 0.005f));
    const std::vector<std::vector<Vertex>> lists = QueuedLists(1);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 6u);
    for (const Vertex& v : lists[0]) {
        EXPECT_EQ(v.color, 0xFFFF00FFu);
        EXPECT_FLOAT_EQ(v.p.z, 0.005f);
        EXPECT_NEAR(mAbs(v.p.y), 0.01f, 1e-6f);
    }
}

}  // namespace
}  // namespace navtest
