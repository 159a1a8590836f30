// Cutting segments into a walkable floor: classification and snapping, the six
// tessellation cases, refused splits, flips between owners, and the mesh's rules
// after a seeded series of insertions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "core/cManager.h"
#include "core/cObject.h"
#include "tests/navigation/NavMeshCheck.h"
#include "tests/navigation/NavMeshFixture.h"

namespace navtest {

// An object that owns the edges it constrains.
class tObstacle : public cObject {
    // A named type for cHandle to refer to. The empty AssignCopy below supplies the override and
    // copies nothing, so assigning through it leaves the target unchanged.
    cDECLARE_TYPE(tObstacle)
    explicit tObstacle(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase*) override {}
};

}  // namespace navtest

cDEFINE_TYPE(navtest::tObstacle, cObject, 0x7E5A0059u, "Nav Test Obstacle", nullptr, nullptr, 4, 0);

namespace {

using namespace navtest;
using eEdge = eNavMesh::eEdge;
using eTri = eNavMesh::eTri;
using eVert = eNavMesh::eVert;

// Each test works on one container, held by the unique_ptr and reached through the raw pointer c.
// The two obstacles act as constraint owners, identified by handle.
class eNavMeshTessellate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.Ok());
        // The snapping distances follow from this setting. At 0 an end snaps to a corner within
        // 0.05 and to an edge within 0.001, and the coordinates in the tests are chosen around
        // those two numbers.
        module.Config().fNavMeshTolerance = 0.0f;
        Reset();
        obstacle.SetGUID(cGUID(0x59A, 1));
        other.SetGUID(cGUID(0x59A, 2));
        // The owner tests compare handle values, so both obstacles are registered under different
        // GUIDs first. If the two handles came out equal, a second owner could not be told from
        // the first, which the last assertion here rules out.
        ASSERT_TRUE(cManager::Add(&obstacle));
        ASSERT_TRUE(cManager::Add(&other));
        ASSERT_NE(cHandle(&obstacle).GetValue(), cHandle(&other).GetValue());
    }

    // A fresh container: its dynamic objects go with it.
    void Reset() {
        // The old container is destroyed before the new one is built, and c is refreshed last.
        // Edge, vertex and triangle pointers taken before a Reset dangle after it, as do sets
        // still holding them.
        container.reset();
        container = std::make_unique<eNavMesh::eContainer>();
        c = container.get();
    }

    // The triangle of the container under the point.
    eTri* TriAt(const mVec3& p) { return eNavMesh::FindTri(p, 1.0f, c, nullptr); }

    // The edge joining two positions, or null.
    eEdge* EdgeAt(const mVec3& a, const mVec3& b) {
        // A linear search that accepts either direction, so callers need not know how the mesh
        // orients an edge. The edge returned may therefore run from b to a. Tests that depend on
        // the direction check verts themselves.
        for (auto it = c->GetEdges().First(); it; ++it) {
            const mVec3& p = (*it)->verts[0]->position;
            const mVec3& q = (*it)->verts[1]->position;
            if ((p.ApproxEqual(a, 1e-5f) && q.ApproxEqual(b, 1e-5f)) ||
                (p.ApproxEqual(b, 1e-5f) && q.ApproxEqual(a, 1e-5f)))
                return *it;
        }
        return nullptr;
    }

    int CountConstrained() {
        int n = 0;
        for (auto it = c->GetEdges().First(); it; ++it) n += (*it)->IsConstrained();
        return n;
    }

    // Classifies both ends against w and cuts the segment in.
    bool Cut(eTri* w, const mVec3& a, const mVec3& b, const cHandle& handle, eNavMesh::eEdgeSet* affected,
             bool dynamic = true) {
        // The cut uses the snapped positions written into seg, not a and b, and the codes must
        // come from the same triangle w that Tessellate receives. An end outside w is pulled onto
        // its border, so both points should belong to w for the cut to run where the caller asked.
        eNavMesh::eRawEdge seg;
        const unsigned int ca = eNavMesh::TessellateClassify(w, a, &seg.a);
        const unsigned int cb = eNavMesh::TessellateClassify(w, b, &seg.b);
        return eNavMesh::Tessellate(w, seg, ca, cb, c, dynamic, handle, affected);
    }

    // The triangle (10,10) (20,10) (20,20) of a floor of squares of 10.
    eTri* W() {
        eTri* w = TriAt({17, 12, 0});
        // A non-fatal check, because ASSERT_NE returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_NE(w, nullptr);
        return w;
    }

    // Members are destroyed in reverse order, so the container goes first, then the obstacles its
    // edges may name as owners, and the module last. Keep the module at the top when adding
    // members.
    NavMeshModule module;
    tObstacle obstacle{nullptr};
    tObstacle other{nullptr};
    std::unique_ptr<eNavMesh::eContainer> container;
    eNavMesh::eContainer* c = nullptr;
};

// The codes are bit sets: 0x10, 0x20 and 0x40 stand for edges 0, 1 and 2, and 0x01 for inside. A
// corner combines the bits of its two edges with a low bit of its own, so the first corner,
// between edges 2 and 0, is 0x40 + 0x10 + 0x02 = 0x52.
TEST_F(eNavMeshTessellate, ClassificationSnapsToCornersThenEdges) {
    eTri* w = c->AddTri({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, 4, 0.0f);
    ASSERT_NE(w, nullptr);
    // Worked distances: (9.97, 0.03) is about 0.042 from (10,0), inside the 0.05 for corners.
    // (5.0005, 5.0005) is about 0.0007 from the slanted edge, inside 0.001. (-0.06, 0) is too far
    // for the corner distance, but the nearest point of the edge is that same corner, so the tie
    // rule decides.
    struct Case {
        float margin;
        mVec3 p;
        unsigned int code;
        mVec3 snapped;
    } cases[] = {
        // Margin 0: corners within 0.05, edges within 0.001.
        {0.0f, {0.04f, 0, 0}, 0x52, {0, 0, 0}},
        {0.0f, {9.97f, 0.03f, 0}, 0x34, {10, 0, 0}},
        {0.0f, {0.01f, 9.98f, 0}, 0x68, {0, 10, 0}},
        {0.0f, {5, 0.0009f, 0}, 0x10, {5, 0, 0}},
        {0.0f, {5, 0.002f, 0}, 0x01, {5, 0.002f, 0}},
        {0.0f, {5.0005f, 5.0005f, 0}, 0x20, {5, 5, 0}},
        {0.0f, {-0.0005f, 3, 0}, 0x40, {0, 3, 0}},
        // Outside: the nearer of edge and corner, a tie to the corner.
        {0.0f, {5, -0.5f, 0}, 0x10, {5, 0, 0}},
        {0.0f, {-0.06f, 0, 0}, 0x52, {0, 0, 0}},
        {0.0f, {-1, -1, 0}, 0x52, {0, 0, 0}},
        // Margin 0.5: corners within 0.5, edges within 0.05.
        {0.5f, {0.4f, 0.1f, 0}, 0x52, {0, 0, 0}},
        {0.5f, {5, 0.04f, 0}, 0x10, {5, 0, 0}},
        {0.5f, {5, 0.06f, 0}, 0x01, {5, 0.06f, 0}},
    };
    for (const Case& k : cases) {
        // The margin has to be set before the call, as the same point can classify differently:
        // (5, 0.002) is inside at margin 0, while (5, 0.04) is on the edge at margin 0.5.
        module.Config().fNavMeshTolerance = k.margin;
        mVec3 snapped;
        EXPECT_EQ(eNavMesh::TessellateClassify(w, k.p, &snapped), k.code) << k.p.x << "," << k.p.y;
        EXPECT_TRUE(snapped.ApproxEqual(k.snapped, 1e-6f)) << k.p.x << "," << k.p.y;
    }

    eVert* v[3];
    w->GetVerts(v);
    EXPECT_EQ(eNavMesh::TessellateVertClassify(w, 0x52), v[0]);
    EXPECT_EQ(eNavMesh::TessellateVertClassify(w, 0x34), v[1]);
    EXPECT_EQ(eNavMesh::TessellateVertClassify(w, 0x68), v[2]);
    EXPECT_EQ(eNavMesh::TessellateVertClassify(w, 0x20), nullptr);
    // A corner code carries two edge bits, and the lower edge index is the one returned: 0x52
    // holds edges 0 and 2 and gives 0, 0x68 holds edges 1 and 2 and gives 1. An inside code has no
    // edge bit and gives -1.
    EXPECT_EQ(eNavMesh::GetClipResultEdgeIndex(0x52), 0);
    EXPECT_EQ(eNavMesh::GetClipResultEdgeIndex(0x68), 1);
    EXPECT_EQ(eNavMesh::GetClipResultEdgeIndex(0x40), 2);
    EXPECT_EQ(eNavMesh::GetClipResultEdgeIndex(0x01), -1);
}

// The triangle (10,10) (20,10) (20,20) of a 4 x 4 floor of squares of 10, whose
// corners are inner vertices free to move. Ends are classified first, as the
// projection does, unless both are given as inside.
TEST_F(eNavMeshTessellate, EachCaseLeavesOneConstrainedEdgeBetweenTheSnappedEnds) {
    struct Case {
        const char* name;
        mVec3 a, b;
        mVec3 from, to;  // the constrained edge expected
        // Vertices added on top of the grid's 25. It is 0 where an existing vertex can serve as
        // the end: for (10,10) to (20,15), a neighbouring inner vertex moves to (20,15) instead of
        // a new one being inserted.
        int newVerts;
        // When set, both ends are passed with code 0x1 and unsnapped, so Tessellate itself has to
        // notice that the second end lies near a corner, an edge or a spoke.
        bool inside = false;
    } cases[] = {
        {"vertex-vertex", {10, 10, 0}, {20, 10, 0}, {10, 10, 0}, {20, 10, 0}, 0},
        {"vertex-vertex snapped", {10.04f, 10, 0}, {20, 10.03f, 0}, {10, 10, 0}, {20, 10, 0}, 0},
        {"vertex-edge moves an end", {10, 10, 0}, {20, 15, 0}, {10, 10, 0}, {20, 15, 0}, 0},
        {"vertex-inside moves a corner", {10, 10, 0}, {17, 13, 0}, {10, 10, 0}, {17, 13, 0}, 0},
        {"inside-vertex reversed", {17, 13, 0}, {10, 10, 0}, {10, 10, 0}, {17, 13, 0}, 0},
        {"inside-vertex snapped", {14, 11, 0}, {19.97f, 10.02f, 0}, {14, 11, 0}, {20, 10, 0}, 0},
        {"edge-edge", {15, 10, 0}, {20, 14, 0}, {15, 10, 0}, {20, 14, 0}, 2},
        {"edge-edge snapped", {15, 10.0009f, 0}, {20.0005f, 14, 0}, {15, 10, 0}, {20, 14, 0}, 2},
        {"one edge", {12, 10, 0}, {18, 10, 0}, {12, 10, 0}, {18, 10, 0}, 2},
        {"one edge backwards", {18, 10, 0}, {12, 10, 0}, {12, 10, 0}, {18, 10, 0}, 2},
        {"edge-inside", {15, 10, 0}, {17, 13, 0}, {15, 10, 0}, {17, 13, 0}, 2},
        {"inside-edge reversed", {17, 13, 0}, {15, 10, 0}, {15, 10, 0}, {17, 13, 0}, 2},
        {"inside-inside", {14, 11, 0}, {18, 15, 0}, {14, 11, 0}, {18, 15, 0}, 2},
        {"inside-inside off the edge", {14, 11, 0}, {15.002f, 10.002f, 0}, {14, 11, 0}, {15.002f, 10.002f, 0}, 2},
        // Second ends found by the inside-inside search itself: a near corner, a
        // near edge (split where the point is), a spoke.
        {"second end at a corner", {14, 11, 0}, {19.97f, 10.02f, 0}, {14, 11, 0}, {20, 10, 0}, 1, true},
        {"second end on an edge", {14, 11, 0}, {15, 10.0005f, 0}, {14, 11, 0}, {15, 10.0005f, 0}, 2, true},
        {"second end on a spoke", {14, 11, 0}, {17, 10.5f, 0}, {14, 11, 0}, {17, 10.5f, 0}, 2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Reset();
        // 4 x 4 squares of two triangles each give 32. A new grid for each case is needed because
        // some cases move corners, which would shift the triangle that W() looks up.
        ASSERT_EQ(AddGrid(c, 4, 10.0f), 32);
        const int verts = c->GetVerts().GetSize();
        eNavMesh::eEdgeSet affected;
        if (k.inside)
            EXPECT_TRUE(eNavMesh::Tessellate(W(), {k.a, k.b}, 0x1, 0x1, c, true, cHandle(&obstacle), &affected));
        else
            EXPECT_TRUE(Cut(W(), k.a, k.b, cHandle(&obstacle), &affected));
        EXPECT_FALSE(eNavMesh::s_bFailure);
        // These checks go together: consistent links, the expected vertex count and an unchanged
        // area of 40 x 40 = 1600. A moved or split vertex that opened a gap or folded a triangle
        // would change the mesh without necessarily changing the counts.
        EXPECT_EQ(CheckMesh(c, true), "");
        EXPECT_EQ(c->GetVerts().GetSize(), verts + k.newVerts);
        EXPECT_NEAR(TotalArea(c), 1600.0, 1e-3);
        EXPECT_EQ(CountConstrained(), 1);
        // Looked up by position because splits and flips may have given the constrained edge to
        // any edge object. Together with the count of 1 above, this shows that no second piece was
        // left constrained.
        eEdge* e = EdgeAt(k.from, k.to);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->IsConstrained());
        EXPECT_FALSE(e->IsConstrainedStatic());
        ASSERT_EQ(e->owners.GetSize(), 1);
        EXPECT_EQ(e->owners.First()->GetValue(), cHandle(&obstacle).GetValue());
        // The affected set reports the edge that received the constraint, not the other edges that
        // were split, moved or flipped on the way.
        EXPECT_EQ(affected.GetSize(), 1);
        EXPECT_TRUE(affected.Find(e));
        // Ownership is recorded twice: the edge lists its owners, and the container maps each
        // owner's handle to its edges. Both sides must agree, or removing an object could miss an
        // edge.
        auto entry = c->GetDynamicObjects().Find(cHandle(&obstacle));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry.GetValue().GetSize(), 1);
    }
}

// The return value of Tessellate tells whether a constraint was added, so false here is a normal
// outcome and must not set s_bFailure. The affected set is optional and is passed as null
// throughout.
TEST_F(eNavMeshTessellate, SegmentsThatAddNothingChangeNothing) {
    ASSERT_EQ(AddGrid(c, 4, 10.0f), 32);
    const int verts = c->GetVerts().GetSize();
    // Both ends snap to one corner.
    EXPECT_FALSE(Cut(W(), {10.01f, 10.01f, 0}, {10.02f, 10, 0}, cHandle(&obstacle), nullptr));
    EXPECT_EQ(CountConstrained(), 0);
    EXPECT_EQ(c->GetVerts().GetSize(), verts);

    // Along an edge the same handle (or, for a static cut, a static constraint) already holds.
    ASSERT_TRUE(Cut(W(), {12, 10, 0}, {18, 10, 0}, cHandle(&obstacle), nullptr));
    eEdge* e = EdgeAt({12, 10, 0}, {18, 10, 0});
    ASSERT_NE(e, nullptr);
    const int edges = c->GetEdges().GetSize();
    // The triangle is taken from the edge itself, since the first cut has split the one W() found.
    // Both ends are now its corners, so the repeated cuts fall into the vertex-vertex case and
    // need no new vertices.
    EXPECT_FALSE(Cut(e->firstTri, {12, 10, 0}, {18, 10, 0}, cHandle(&obstacle), nullptr));
    EXPECT_FALSE(e->IsConstrainedStatic());
    // Static and dynamic constraints are tracked separately on one edge. The static cut returns
    // true although the edge is already constrained, because the static mark is new; repeating it
    // returns false.
    EXPECT_TRUE(Cut(e->firstTri, {12, 10, 0}, {18, 10, 0}, cHandle(), nullptr, false));
    EXPECT_TRUE(e->IsConstrainedStatic());
    EXPECT_FALSE(Cut(e->firstTri, {12, 10, 0}, {18, 10, 0}, cHandle(), nullptr, false));
    // Another owner joins the first.
    EXPECT_TRUE(Cut(e->firstTri, {12, 10, 0}, {18, 10, 0}, cHandle(&other), nullptr));
    EXPECT_EQ(e->owners.GetSize(), 2);

    // The two vertices come from the first cut at (12,10) and (18,10). The later cuts changed only
    // marks and owners, so the edge count taken after the first one still holds.
    EXPECT_EQ(c->GetVerts().GetSize(), verts + 2);
    EXPECT_EQ(c->GetEdges().GetSize(), edges);
    EXPECT_EQ(CountConstrained(), 1);
    EXPECT_FALSE(eNavMesh::s_bFailure);
    EXPECT_EQ(CheckMesh(c, true), "");
}

TEST_F(eNavMeshTessellate, AnUnclassifiedEndFailsAndMarksTheTriangle) {
    ASSERT_EQ(AddGrid(c, 2, 10.0f), 8);
    eTri* w = W();
    ASSERT_NE(w, nullptr);
    const eNavMesh::eRawEdge seg{{13, 12, 0}, {17, 14, 0}};
    // Code 0 for the second end names neither a corner, an edge nor the inside, so no case
    // applies. The call returns false, records the segment as a debug line, marks the triangle and
    // leaves the 9 vertices of the 2 x 2 grid alone.
    EXPECT_FALSE(eNavMesh::Tessellate(w, seg, 0x01, 0, c, true, cHandle(&obstacle), nullptr));
    EXPECT_TRUE(eNavMesh::s_bFailure);
    // Fatal on purpose: the entry at index 0 is read next and means nothing if none was recorded.
    ASSERT_EQ(eNavMesh::s_nTestPoints, 1);
    EXPECT_TRUE(eNavMesh::s_testPoints[0].isLine);
    EXPECT_EQ(eNavMesh::s_testPoints[0].a, seg.a);
    EXPECT_EQ(eNavMesh::s_testPoints[0].b, seg.b);
    EXPECT_TRUE(w->flags & eTri::kFailure);
    EXPECT_EQ(c->GetVerts().GetSize(), 9);
}

TEST_F(eNavMeshTessellate, SplitsWithinATinyDistanceOfAVertexAreRefused) {
    eTri* w = c->AddTri({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, 4, 0.0f);
    ASSERT_NE(w, nullptr);
    // The point is about 7e-6 from the corner (10,0), too close to split there. The accepted split
    // further down is 2e-5 away, so the limit lies between the two. Without it, a split would
    // leave an edge of almost no length.
    EXPECT_EQ(eNavMesh::TessellateOnEdge(w->edges[0], {10 - 5e-6f, 5e-6f, 0}, c, nullptr, nullptr), nullptr);
    EXPECT_TRUE(eNavMesh::s_bFailure);
    EXPECT_EQ(eNavMesh::s_nTestPoints, 2);  // the edge and the point
    EXPECT_EQ(eNavMesh::TessellateOnTri(w, {5e-6f, 5e-6f, 0}, c, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(w->flags & eTri::kFailure);
    // A refused split returns null before it changes the topology: still three vertices and one
    // triangle.
    EXPECT_EQ(c->GetVerts().GetSize(), 3);
    EXPECT_EQ(c->GetNumTris(), 1);

    // Just outside the tolerance the splits go through.
    eNavMesh::s_bFailure = false;
    EXPECT_NE(eNavMesh::TessellateOnEdge(w->edges[0], {10 - 2e-5f, 0, 0}, c, nullptr, nullptr), nullptr);
    EXPECT_NE(eNavMesh::TessellateOnTri(w, {2e-5f, 2e-5f, 0}, c, nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(eNavMesh::s_bFailure);
    EXPECT_EQ(CheckMesh(c, false), "");
    EXPECT_NEAR(TotalArea(c), 50.0, 1e-4);
}

TEST_F(eNavMeshTessellate, SplittingAConstrainedEdgeKeepsItsConstraintOnBothParts) {
    ASSERT_EQ(AddGrid(c, 2, 10.0f), 8);
    eEdge* e = EdgeAt({0, 10, 0}, {10, 10, 0});
    ASSERT_NE(e, nullptr);
    // The constraint is built by hand with both kinds, the static mark and an owner, so that the
    // split has to carry over each of them.
    e->SetConstrained(true);
    e->SetConstrainedStatic(true);
    c->AddDynamicObject(e, cHandle(&obstacle));
    eVert* start = e->verts[0];
    eVert* end = e->verts[1];
    eEdge* part = nullptr;
    eVert* n = eNavMesh::TessellateOnEdge(e, {4, 10, 0}, c, nullptr, &part);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(n->position, mVec3(4, 10, 0));
    // The original edge object keeps its start and now ends at the new vertex; the new part runs
    // from there to the old end. Code that holds the original pointer across a split therefore
    // holds the first part only.
    EXPECT_EQ(e->verts[0], start);
    EXPECT_EQ(e->verts[1], n);
    EXPECT_EQ(part->verts[0], n);
    EXPECT_EQ(part->verts[1], end);
    EXPECT_TRUE(part->IsConstrained());
    EXPECT_TRUE(part->IsConstrainedStatic());
    ASSERT_EQ(part->owners.GetSize(), 1);
    EXPECT_EQ(part->owners.First()->GetValue(), cHandle(&obstacle).GetValue());
    auto entry = c->GetDynamicObjects().Find(cHandle(&obstacle));
    ASSERT_TRUE(entry);
    // Both parts are registered under the handle. If the new part were missing here, releasing the
    // object would leave half of its constraint in the mesh.
    EXPECT_EQ(entry.GetValue().GetSize(), 2);
    // Both triangles on the edge were split in two.
    EXPECT_EQ(c->GetNumTris(), 10);
    EXPECT_EQ(CheckMesh(c, true), "");
    EXPECT_NEAR(TotalArea(c), 400.0, 1e-3);
}

// A quad whose diagonal (0,0)-(10,1) faces two sharp corners: it wants flipping.
TEST_F(eNavMeshTessellate, TrianglesOfDifferentIdsAreNeverFlippedAgainstEachOther) {
    for (unsigned char second : {4, 8}) {
        SCOPED_TRACE(static_cast<int>(second));
        Reset();
        ASSERT_NE(c->AddTri({0, 0, 0}, {10, 1, 0}, {4, 3, 0}, 4, 0.0f), nullptr);
        ASSERT_NE(c->AddTri({0, 0, 0}, {6, -2, 0}, {10, 1, 0}, second, 0.0f), nullptr);
        eEdge* diagonal = EdgeAt({0, 0, 0}, {10, 1, 0});
        ASSERT_NE(diagonal, nullptr);
        // This holds for both ids: the Delaunay test looks at the shape alone, and it is FlipEdge
        // that refuses when the triangle ids differ.
        EXPECT_FALSE(eNavMesh::IsDelaunay(diagonal, nullptr));
        EXPECT_EQ(eNavMesh::FlipEdge(diagonal, false, c, nullptr), second == 4);
        eNavMesh::eEdgeList list;
        list.AddToFront(diagonal);
        eNavMesh::MakeDelaunay(&list, c);
        if (second == 4) {
            EXPECT_EQ(EdgeAt({0, 0, 0}, {10, 1, 0}), nullptr);
            // A flip reuses the edge object: the same pointer now joins the other two corners.
            // Lists and sets that hold the edge stay valid, but its end positions have changed.
            EXPECT_EQ(EdgeAt({4, 3, 0}, {6, -2, 0}), diagonal);
        } else {
            EXPECT_EQ(EdgeAt({0, 0, 0}, {10, 1, 0}), diagonal);
        }
        EXPECT_EQ(CheckMesh(c, true), "");
        // The quad is a parallelogram of area 10 x 3 - 1 x 4 = 26, and either diagonal has to
        // cover it fully.
        EXPECT_NEAR(TotalArea(c), 26.0, 1e-4);
    }
}

// The flat case is the control: the same quad flips when nothing forbids it, so each refusal comes
// from the one property changed. In the non-convex case the new diagonal from (4,3) to (16,-0.5)
// has y = 1.25 at x = 10, above (10,1), so it would run outside the quad.
TEST_F(eNavMeshTessellate, FlipsAreRefusedAcrossConstraintsBendsAndSlivers) {
    struct Case {
        const char* name;
        mVec3 far;  // the second triangle's corner across (0,0)-(10,1)
        bool constrained;
        bool flips;
    } cases[] = {
        {"flat", {6, -2, 0}, false, true},
        {"constrained", {6, -2, 0}, true, false},
        {"bent", {6, -2, 0.5f}, false, false},
        {"the quad is not convex", {16, -0.5f, 0}, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Reset();
        ASSERT_NE(c->AddTri({0, 0, 0}, {10, 1, 0}, {4, 3, 0}, 4, 0.0f), nullptr);
        ASSERT_NE(c->AddTri({0, 0, 0}, k.far, {10, 1, 0}, 4, 0.0f), nullptr);
        eEdge* diagonal = EdgeAt({0, 0, 0}, {10, 1, 0});
        ASSERT_NE(diagonal, nullptr);
        diagonal->SetConstrained(k.constrained);
        EXPECT_EQ(eNavMesh::FlipEdge(diagonal, false, c, nullptr), k.flips);
    }
}

// Points in one triangle at a time of a flat grid, dynamic and static in turn.
TEST_F(eNavMeshTessellate, SeededInsertionsKeepTheMeshConsistentAndDelaunay) {
    const unsigned int seed = 5901;
    SCOPED_TRACE(seed);
    // The fixed seed, shown in the trace, makes a failing run repeatable. The values drawn through
    // the distributions also depend on the standard library, so the meshes may differ between
    // platforms while the rules checked must hold on all of them.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(0.5f, 59.5f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ASSERT_EQ(AddGrid(c, 6, 10.0f), 72);
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const mVec3 a(coord(rng), coord(rng), 0);
        // Looked up anew at each step, because earlier insertions split and flip triangles.
        eTri* w = TriAt(a);
        ASSERT_NE(w, nullptr);
        eVert* v[3];
        w->GetVerts(v);
        float s = unit(rng), t = unit(rng);
        // Folds the unit square onto its lower half so that the three weights stay non-negative.
        // For example s = 0.8, t = 0.6 becomes 0.2 and 0.4, leaving 0.4 for the first corner. The
        // point b then lies in the same triangle as a, as Tessellate needs.
        if (s + t > 1.0f) {
            s = 1.0f - s;
            t = 1.0f - t;
        }
        mVec3 b;
        b.AddScaled(v[0]->position, 1.0f - s - t, v[1]->position, s, v[2]->position, t);
        eNavMesh::eRawEdge seg;
        const unsigned int ca = eNavMesh::TessellateClassify(w, a, &seg.a);
        const unsigned int cb = eNavMesh::TessellateClassify(w, b, &seg.b);
        // The result is ignored, since a random segment may snap to a point or to an existing
        // constraint and add nothing. Real failures show in s_bFailure, checked after the loop.
        eNavMesh::Tessellate(w, seg, ca, cb, c, step % 2 == 0, cHandle(&obstacle), nullptr);
        ASSERT_EQ(CheckMesh(c, true), "");
        ASSERT_NEAR(TotalArea(c), 3600.0, 1e-2);
    }
    EXPECT_FALSE(eNavMesh::s_bFailure);
}

// Cocircular corners: a rotated grid of squares (every diagonal measures 180
// degrees up to rounding) and a fan over a regular 12-gon.
TEST_F(eNavMeshTessellate, CocircularPointsDoNotFlipForEver) {
    const float angle = 0.5f;  // radians
    const float cs = std::cos(angle), sn = std::sin(angle), d = 1.37f;
    // Turning and scaling the grid makes its coordinates inexact, so the angle sums scatter around
    // 180 instead of meeting it exactly.
    auto rot = [&](int i, int j) { return mVec3(d * (cs * i - sn * j), d * (sn * i + cs * j), 0); };
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            c->AddTri(rot(i, j), rot(i + 1, j), rot(i + 1, j + 1), 4, 0.0f);
            c->AddTri(rot(i, j), rot(i + 1, j + 1), rot(i, j + 1), 4, 0.0f);
        }
    const float r = 5.0f;
    const mVec3 center(40, 0, 0);
    auto corner = [&](int k) {
        const float a = 2.0f * 3.14159265f * k / 12.0f;
        return mVec3(center.x + r * std::cos(a), center.y + r * std::sin(a), 0);
    };
    for (int k = 1; k < 11; ++k) c->AddTri(corner(0), corner(k), corner(k + 1), 4, 0.0f);
    // Four points on one circle whose diagonals both measure 180.000015 degrees.
    const mVec3 q[4] = {{27.6907768f, 32.4823112f, 0},
                        {21.3530884f, 40.4431305f, 0},
                        {8.8159256f, 43.8153763f, 0},
                        {-1.67714596f, 39.2750969f, 0}};
    c->AddTri(q[0], q[1], q[2], 4, 0.0f);
    c->AddTri(q[0], q[2], q[3], 4, 0.0f);
    eEdge* diagonal = EdgeAt(q[0], q[2]);
    ASSERT_NE(diagonal, nullptr);
    // The results of AddTri are not checked one by one above, so this count does it: 8 x 8 x 2 =
    // 128 for the grid, 12 - 2 = 10 for the fan and 2 for the quad.
    ASSERT_EQ(c->GetNumTris(), 128 + 10 + 2);

    eNavMesh::eEdgeList list;
    for (auto it = c->GetEdges().First(); it; ++it)
        if ((*it)->ShouldDelaunay()) list.AddToFront(*it);
    eNavMesh::MakeDelaunay(&list, c);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(eNavMesh::s_bFailure);
    EXPECT_EQ(CheckMesh(c, true), "");
    EXPECT_EQ(c->GetNumTris(), 140);
    // 180.000015 is one float step above 180, so it has to count as Delaunay within the tolerance.
    // The diagonal ends where it started.
    EXPECT_EQ(EdgeAt(q[0], q[2]), diagonal);
}

}  // namespace

// --- Simplification ------------------------------------------------------------------

namespace {

// Releases a static constraint and hands back the edges around its two ends.
void Release(eEdge* e, eNavMesh::eEdgeSet* affected) {
    // Only the marks are cleared, not the owners or the container's map, so this suits edges cut
    // statically with an empty handle. The mesh itself is untouched, which lets a caller use it
    // while walking the container's edges.
    e->SetConstrained(false);
    e->SetConstrainedStatic(false);
    for (eVert* v : e->verts)
        for (eEdge* f = v->firstEdge; f; f = f->GetNext(v)) affected->Add(f);
}

// Searches by position because a collapsed vertex is gone from the mesh, and a pointer kept from
// before Simplify could not be examined.
bool HasVertAt(eNavMesh::eContainer* c, const mVec3& p) {
    for (auto it = c->GetVerts().First(); it; ++it)
        if ((*it)->position.ApproxEqual(p, 1e-5f)) return true;
    return false;
}

TEST_F(eNavMeshTessellate, FreedVerticesOnFlatGroundAreCollapsed) {
    // One square: the freed vertex goes into a corner and the two triangles are back.
    ASSERT_NE(c->AddTri({0, 0, 0}, {10, 0, 0}, {10, 10, 0}, 4, 0.0f), nullptr);
    ASSERT_NE(c->AddTri({0, 0, 0}, {10, 10, 0}, {0, 10, 0}, 4, 0.0f), nullptr);
    eEdge* spokes[3];
    // Replacing one triangle by three around the new vertex turns 2 triangles into 4. Nothing
    // constrains the vertex, so Simplify should undo exactly this step.
    eVert* n = eNavMesh::TessellateOnTri(TriAt({3, 6, 0}), {3, 6, 0}, c, nullptr, nullptr, spokes);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(c->GetNumTris(), 4);
    eNavMesh::eEdgeSet affected;
    for (eEdge* f = n->firstEdge; f; f = f->GetNext(n)) affected.Add(f);
    eNavMesh::eEdgeList list;
    eNavMesh::Simplify(c, &affected, 0.0f, &list);
    EXPECT_EQ(c->GetVerts().GetSize(), 4);
    EXPECT_EQ(c->GetNumTris(), 2);
    EXPECT_FALSE(HasVertAt(c, {3, 6, 0}));
    EXPECT_EQ(CheckMesh(c, true), "");
    EXPECT_NEAR(TotalArea(c), 100.0, 1e-4);

    // A released constraint on a floor of squares: both of its ends go (flat
    // vertices next to them may follow), nothing is added and the floor stays whole.
    Reset();
    ASSERT_EQ(AddGrid(c, 4, 10.0f), 32);
    ASSERT_TRUE(Cut(W(), {14, 11, 0}, {18, 15, 0}, cHandle(), nullptr, false));
    ASSERT_EQ(c->GetVerts().GetSize(), 27);
    eEdge* e = EdgeAt({14, 11, 0}, {18, 15, 0});
    ASSERT_NE(e, nullptr);
    // The set still holds edges of the container that Reset destroyed, so it must be emptied
    // before it is used with the new one.
    affected.RemoveAll();
    Release(e, &affected);
    eNavMesh::Simplify(c, &affected, 0.0f, &list);
    EXPECT_FALSE(eNavMesh::s_bFailure);
    // The cut raised 25 vertices to 27, and both must go. The bound is not exact because other
    // flat, unconstrained vertices of the grid may collapse too.
    EXPECT_LE(c->GetVerts().GetSize(), 25);
    EXPECT_FALSE(HasVertAt(c, {14, 11, 0}));
    EXPECT_FALSE(HasVertAt(c, {18, 15, 0}));
    EXPECT_EQ(CountConstrained(), 0);
    EXPECT_EQ(CheckMesh(c, true), "");
    EXPECT_NEAR(TotalArea(c), 1600.0, 1e-3);
    EXPECT_TRUE(list.IsEmpty());
    // What is left in the set is still in the mesh.
    for (auto it = affected.First(); it; ++it) EXPECT_TRUE(c->GetEdges().Find(*it));
}

// A constraint cut at (15,10) into two parts: the middle vertex goes only where
// both parts say the same.
TEST_F(eNavMeshTessellate, AVertexInsideAStraightConstraintCollapsesOnlyWhenBothPartsMatch) {
    for (bool sameOwners : {true, false}) {
        SCOPED_TRACE(sameOwners);
        Reset();
        ASSERT_EQ(AddGrid(c, 4, 10.0f), 32);
        ASSERT_TRUE(Cut(W(), {12, 10, 0}, {18, 10, 0}, cHandle(), nullptr, false));
        eEdge* whole = EdgeAt({12, 10, 0}, {18, 10, 0});
        ASSERT_NE(whole, nullptr);
        eEdge* part = nullptr;
        ASSERT_NE(eNavMesh::TessellateOnEdge(whole, {15, 10, 0}, c, nullptr, &part), nullptr);
        // The owner is added after the split, because a split copies the owners to both parts and
        // they would match again.
        if (!sameOwners) c->AddDynamicObject(part, cHandle(&obstacle));
        const int verts = c->GetVerts().GetSize();
        eNavMesh::eEdgeSet edges;
        edges.Add(whole);
        edges.Add(part);
        eNavMesh::eEdgeList list;
        eNavMesh::Simplify(c, &edges, 0.0f, &list);
        // With matching parts, (15,10) goes and one edge from (12,10) to (18,10) remains. With an
        // owner on one part only, merging would either drop that owner's constraint or stretch it
        // over the other part, so the vertex stays.
        EXPECT_EQ(c->GetVerts().GetSize(), sameOwners ? verts - 1 : verts);
        EXPECT_EQ(HasVertAt(c, {15, 10, 0}), !sameOwners);
        if (sameOwners) {
            eEdge* e = EdgeAt({12, 10, 0}, {18, 10, 0});
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->IsConstrainedStatic());
        }
        EXPECT_EQ(CheckMesh(c, true), "");
        EXPECT_NEAR(TotalArea(c), 1600.0, 1e-3);
    }
}

// The border vertex (10,0) has an inner edge to (15,0.1), a fiftieth of a radian
// off the border: a collapse along it would cut the sliver (0,0) (10,0) (15,0.1)
// off the floor. The inner vertex goes into the border one instead.
TEST_F(eNavMeshTessellate, ABorderVertexCollapsesOnlyAlongTheBorder) {
    const mVec3 a(0, 0, 0), v(10, 0, 0), b(20, 0, 0), cc(20, 10, 0), d(0, 10, 0), w(15, 0.1f, 0);
    ASSERT_NE(c->AddTri(a, v, d, 4, 0.0f), nullptr);
    ASSERT_NE(c->AddTri(v, w, d, 4, 0.0f), nullptr);
    ASSERT_NE(c->AddTri(v, b, w, 4, 0.0f), nullptr);
    ASSERT_NE(c->AddTri(b, cc, w, 4, 0.0f), nullptr);
    ASSERT_NE(c->AddTri(w, cc, d, 4, 0.0f), nullptr);
    eEdge* e = EdgeAt(v, w);
    ASSERT_NE(e, nullptr);
    // The index passed to CanCollapseEdge names the end that would disappear, so the test must
    // know which end is v. Index 0 asks whether v may go into w, index 1 whether w may go into v.
    ASSERT_EQ(e->verts[0]->position, v);
    EXPECT_FALSE(eNavMesh::CanCollapseEdge(e, 0, 1.0f, c));
    EXPECT_TRUE(eNavMesh::CanCollapseEdge(e, 1, 1.0f, c));
    eNavMesh::eEdgeSet edges;
    edges.Add(e);
    eNavMesh::eEdgeList list;
    eNavMesh::Simplify(c, &edges, 0.0f, &list);
    EXPECT_TRUE(HasVertAt(c, v));
    EXPECT_FALSE(HasVertAt(c, w));
    // Moving w into v removes the two triangles that contain both, so 5 become 3. The opposite
    // collapse would pull the border up to (15,0.1) and shrink the floor from 200 to 199.
    EXPECT_EQ(c->GetNumTris(), 3);
    EXPECT_EQ(CheckMesh(c, true), "");
    EXPECT_NEAR(TotalArea(c), 200.0, 1e-4);
}

// Static cuts in one triangle at a time, then every constraint released at once.
TEST_F(eNavMeshTessellate, ReleasingASeededSeriesOfCutsLeavesTheFloorWhole) {
    const unsigned int seed = 5902;
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(0.5f, 59.5f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ASSERT_EQ(AddGrid(c, 6, 10.0f), 72);
    for (int step = 0; step < 80; ++step) {
        const mVec3 a(coord(rng), coord(rng), 0);
        eTri* w = TriAt(a);
        ASSERT_NE(w, nullptr);
        eVert* v[3];
        w->GetVerts(v);
        float s = unit(rng), t = unit(rng);
        if (s + t > 1.0f) {
            s = 1.0f - s;
            t = 1.0f - t;
        }
        mVec3 b;
        b.AddScaled(v[0]->position, 1.0f - s - t, v[1]->position, s, v[2]->position, t);
        // Static cuts with an empty handle leave no owners behind, so clearing the marks in
        // Release is enough to free these edges completely.
        Cut(w, a, b, cHandle(), nullptr, false);
    }
    ASSERT_EQ(CheckMesh(c, true), "");
    const int verts = c->GetVerts().GetSize();
    eNavMesh::eEdgeSet affected;
    for (auto it = c->GetEdges().First(); it; ++it)
        if ((*it)->IsConstrained()) Release(*it, &affected);
    eNavMesh::eEdgeList list;
    eNavMesh::Simplify(c, &affected, 0.0f, &list);
    EXPECT_FALSE(eNavMesh::s_bFailure);
    EXPECT_LT(c->GetVerts().GetSize(), verts);
    EXPECT_EQ(CountConstrained(), 0);
    EXPECT_EQ(CheckMesh(c, true), "");
    EXPECT_NEAR(TotalArea(c), 3600.0, 1e-2);
    // The floor's corners stay.
    for (const mVec3& corner : {mVec3(0, 0, 0), mVec3(60, 0, 0), mVec3(60, 60, 0), mVec3(0, 60, 0)})
        EXPECT_TRUE(HasVertAt(c, corner));
}

// A centre vertex fanned to a ring of ten: a spiky star, where every collapse of
// the centre turns a triangle over, and a convex decagon, where it does not.
TEST_F(eNavMeshTessellate, ACollapseThatWouldTurnATriangleOverIsNotMade) {
    for (float inner : {3.0f, 10.0f}) {
        SCOPED_TRACE(inner);
        Reset();
        // Ten points 36 degrees apart, starting at the top, with odd ones at the inner radius.
        // With 3 the centre cannot go into the top (0,10): the triangle over ring(1) and ring(2)
        // would go from a cross product of about +17.6 to about -59.8, which means it is turned
        // over.
        auto ring = [&](int k) {
            const float a = (90.0f + 36.0f * k) * 3.14159265f / 180.0f;
            const float r = k % 2 ? inner : 10.0f;
            return mVec3(r * std::cos(a), r * std::sin(a), 0);
        };
        const mVec3 centre(0, 0, 0);
        for (int k = 0; k < 10; ++k) ASSERT_NE(c->AddTri(centre, ring(k), ring((k + 1) % 10), 4, 0.0f), nullptr);
        const double area = TotalArea(c);
        eNavMesh::eEdgeSet spokes;
        // Only the spokes are handed in; the rim edges are external, which leaves ten.
        for (auto it = c->GetEdges().First(); it; ++it)
            if (!(*it)->IsExternal()) spokes.Add(*it);
        ASSERT_EQ(spokes.GetSize(), 10);
        eNavMesh::eEdgeList list;
        eNavMesh::Simplify(c, &spokes, 0.0f, &list);
        const bool convex = inner == 10.0f;
        EXPECT_EQ(HasVertAt(c, centre), !convex);
        EXPECT_EQ(c->GetVerts().GetSize(), convex ? 10 : 11);
        // A decagon without its centre needs 10 - 2 = 8 triangles. The star keeps all ten and its
        // centre, and in both shapes the area must equal the one measured before Simplify.
        EXPECT_EQ(c->GetNumTris(), convex ? 8 : 10);
        EXPECT_EQ(CheckMesh(c, false), "");
        EXPECT_NEAR(TotalArea(c), area, 1e-3);
    }
}

}  // namespace
