// Reading region mesh blocks into the shared containers: the exact weld, shared
// edges and their windings, removal by region, damaged blocks and running out of
// memory half-way through a triangle.
#include <gtest/gtest.h>

#include "core/cBase.h"
#include "tests/navigation/NavMeshCheck.h"
#include "tests/navigation/NavMeshFixture.h"

cDEFINE_TYPE(navtest::tRegionSet, cFactory, 0x7E5A0001u, "Nav Test Region", nullptr, nullptr, 4, 0);

namespace navtest {
namespace {

using eVert = eNavMesh::eVert;
using eEdge = eNavMesh::eEdge;
using eTri = eNavMesh::eTri;

// The triangles of one owner id, in set order.
std::vector<eTri*> Tris(unsigned char id) {
    std::vector<eTri*> out;
    if (auto* entry = Walkable().GetTris().FindNode(id))
        for (auto it = entry->GetValue().GetValue().First(); it; ++it) out.push_back(*it);
    return out;
}

// The unit square split along its diagonal (0,0)-(1,1): both counter-clockwise.
NavTri Lower() { return MakeNavTri({0, 0, 0}, {1, 0, 0}, {1, 1, 0}); }
NavTri Upper() { return MakeNavTri({0, 0, 0}, {1, 1, 0}, {0, 1, 0}); }

TEST(eNavMeshLoad, TheSameTriangleTwiceGivesOne) {
    NavMeshModule m;
    ASSERT_TRUE(m.Ok());
    eNavMesh* mesh = m.Region(0);
    ASSERT_TRUE(m.Read(mesh, {Lower(), Lower()}));
    EXPECT_EQ(Walkable().GetNumTris(), 1);
    EXPECT_EQ(Walkable().GetVerts().GetSize(), 3);
    EXPECT_EQ(Walkable().GetEdges().GetSize(), 3);
    std::vector<eTri*> tris = Tris(4);
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_TRUE(tris[0]->IsValid());
    for (eEdge* e : tris[0]->edges) EXPECT_EQ(e->GetNumTris(), 1);
}

TEST(eNavMeshLoad, TrianglesSharingTwoPositionsShareOneEdgeWithOppositeWindings) {
    NavMeshModule m;
    eNavMesh* mesh = m.Region(0);
    ASSERT_TRUE(m.Read(mesh, {Lower(), Upper()}));
    EXPECT_EQ(Walkable().GetNumTris(), 2);
    EXPECT_EQ(Walkable().GetVerts().GetSize(), 4);
    EXPECT_EQ(Walkable().GetEdges().GetSize(), 5);
    std::vector<eTri*> tris = Tris(4);
    ASSERT_EQ(tris.size(), 2u);
    eTri* a = tris[0];
    eTri* b = tris[1];
    eEdge* shared = nullptr;
    for (eEdge* e : a->edges)
        if (b->Contains(e)) shared = e;
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(a->GetEdgeWinding(a->GetEdgeIndex(shared)), b->GetEdgeWinding(b->GetEdgeIndex(shared)));
    EXPECT_EQ(shared->GetTraverseTri(a), b);
    EXPECT_EQ(shared->GetTraverseTri(b), a);
    EXPECT_FALSE(shared->IsExternal());
    // The shared edge is the diagonal: its ends are (0,0,0) and (1,1,0).
    mVec3 ends[2] = {shared->verts[0]->position, shared->verts[1]->position};
    EXPECT_TRUE((ends[0] == mVec3(0, 0, 0) && ends[1] == mVec3(1, 1, 0)) ||
                (ends[1] == mVec3(0, 0, 0) && ends[0] == mVec3(1, 1, 0)));
    for (eTri* t : tris) {
        EXPECT_TRUE(t->IsValid());
        // Each vertex walks on to the next corner in the order the file gave.
        eVert* v[3];
        t->GetVerts(v);
        mVec3 n;
        t->GetNormal(&n);
        EXPECT_FLOAT_EQ(n.z, 1.0f);
    }
}

TEST(eNavMeshLoad, TrianglesFacingOppositeWaysDoNotTraverse) {
    NavMeshModule m;
    eNavMesh* mesh = m.Region(0);
    // The upper triangle given clockwise walks the diagonal the same way as the lower one.
    ASSERT_TRUE(m.Read(mesh, {Lower(), MakeNavTri({0, 0, 0}, {0, 1, 0}, {1, 1, 0})}));
    std::vector<eTri*> tris = Tris(4);
    ASSERT_EQ(tris.size(), 2u);
    eEdge* shared = nullptr;
    for (eEdge* e : tris[0]->edges)
        if (tris[1]->Contains(e)) shared = e;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetTraverseTri(tris[0]), nullptr);
}

TEST(eNavMeshLoad, WeldingIsExactAndAStepJoinsNearbyCorners) {
    NavMeshModule m;
    // Corners a millionth apart stay apart.
    ASSERT_NE(Walkable().AddTri(mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(1, 1, 0), 4, 0.0f), nullptr);
    ASSERT_NE(Walkable().AddTri(mVec3(0, 0, 0), mVec3(1.000001f, 1, 0), mVec3(0, 1, 0), 4, 0.0f), nullptr);
    EXPECT_EQ(Walkable().GetVerts().GetSize(), 5);
    EXPECT_EQ(Walkable().GetEdges().GetSize(), 6);
    // With a step of 0.5 both land on (1, 1, 0).
    ASSERT_NE(Walkable().AddTri(mVec3(5, 0, 0), mVec3(6, 0, 0), mVec3(6.1f, 0.9f, 0), 8, 0.5f), nullptr);
    ASSERT_NE(Walkable().AddTri(mVec3(5, 0, 0), mVec3(5.9f, 1.1f, 0), mVec3(5, 1, 0), 8, 0.5f), nullptr);
    EXPECT_EQ(Walkable().GetVerts().GetSize(), 5 + 4);
    EXPECT_EQ(Walkable().GetEdges().GetSize(), 6 + 5);
}

TEST(eNavMeshLoad, QuantizeRoundsHalvesAwayFromZero) {
    const struct {
        float in, out;
    } cases[] = {{0.25f, 0.5f}, {-0.25f, -0.5f}, {0.74f, 0.5f}, {0.76f, 1.0f}, {0.0f, 0.0f}, {-0.76f, -1.0f}};
    for (const auto& c : cases) {
        mVec3 q;
        eNavMesh::Quantize(mVec3(c.in, c.in, c.in), &q, 0.5f);
        EXPECT_EQ(q, mVec3(c.out, c.out, c.out)) << c.in;
    }
}

TEST(eNavMeshLoad, ADegenerateTriangleIsSkippedWithItsFlagsButItsRecordsAreRead) {
    NavMeshModule m;
    eNavMesh* mesh = m.Region(0);
    NavTri degenerate = MakeNavTri({0, 0, 0}, {0, 0, 0}, {1, 1, 0});
    degenerate.constrained = {true, true, true};
    degenerate.records[1] = {{true, 1234, 1, 2}, {false}, {true, 99, 3, 4}};
    NavTri good = Lower();
    good.constrained = {false, true, false};
    ASSERT_TRUE(m.Read(mesh, {degenerate, good}));
    std::vector<eTri*> tris = Tris(4);
    ASSERT_EQ(tris.size(), 1u);
    // Edge 1 of the good triangle runs (1,0,0)-(1,1,0).
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tris[0]->edges[i]->IsConstrained(), i == 1) << i;
}

TEST(eNavMeshLoad, FlagsOverwriteThoseOfASharedEdge) {
    NavMeshModule m;
    eNavMesh* mesh = m.Region(0);
    NavTri a = Lower();
    a.constrained = {false, false, true};  // the diagonal, edge 2 of the lower triangle
    a.constrainedStatic = {false, false, true};
    NavTri b = Upper();  // its edge 0 is the diagonal, unconstrained
    ASSERT_TRUE(m.Read(mesh, {a, b}));
    std::vector<eTri*> tris = Tris(4);
    for (eTri* t : tris)
        for (eEdge* e : t->edges) {
            EXPECT_FALSE(e->IsConstrained());
            EXPECT_FALSE(e->IsConstrainedStatic());
        }
}

TEST(eNavMeshLoad, VersionOneHasNoStaticFlagsAndOtherVersionsKeepTheMesh) {
    NavMeshModule m;
    eNavMesh* mesh = m.Region(0);
    NavTri a = Lower();
    a.constrained = {true, false, false};
    a.constrainedStatic = {true, true, true};  // not written in version 1
    ASSERT_TRUE(m.Read(mesh, {a}, 1));
    std::vector<eTri*> tris = Tris(4);
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_TRUE(tris[0]->edges[0]->IsConstrained());
    for (eEdge* e : tris[0]->edges) EXPECT_FALSE(e->IsConstrainedStatic());

    EXPECT_FALSE(m.Read(mesh, {Upper()}, 3));
    EXPECT_FALSE(m.Read(mesh, {Upper()}, 0));
    EXPECT_EQ(Walkable().GetNumTris(), 1);
}

TEST(eNavMeshLoad, RemovingOneRegionKeepsTheOthersTrianglesAndWhatTheyShare) {
    NavMeshModule m;
    eNavMesh* first = m.Region(0);
    eNavMesh* second = m.Region(2);
    EXPECT_EQ(first->GetId(), 4);
    EXPECT_EQ(second->GetId(), 16);
    ASSERT_TRUE(m.Read(first, {Lower()}));
    ASSERT_TRUE(m.Read(second, {Upper()}));
    ASSERT_EQ(Tris(16).size(), 1u);
    EXPECT_EQ(Walkable().GetEdges().GetSize(), 5);

    first->RemoveFromWorld();
    EXPECT_TRUE(Tris(4).empty());
    EXPECT_EQ(Walkable().GetTris().FindNode(4), nullptr);
    std::vector<eTri*> left = Tris(16);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0]->IsValid());
    EXPECT_EQ(Walkable().GetVerts().GetSize(), 3);
    EXPECT_EQ(Walkable().GetEdges().GetSize(), 3);
    for (eEdge* e : left[0]->edges) {
        EXPECT_EQ(e->firstTri, left[0]);
        EXPECT_EQ(e->GetNumTris(), 1);
        EXPECT_TRUE(e->verts[0]->Contains(e));
        EXPECT_TRUE(e->verts[1]->Contains(e));
    }
    EXPECT_FALSE(eNavMesh::s_bFailure);
    // The second region reads its block again after the first left.
    ASSERT_TRUE(m.Read(second, {Upper(), MakeNavTri({0, 1, 0}, {1, 1, 0}, {0, 2, 0})}));
    EXPECT_EQ(Walkable().GetNumTris(), 2);
}

TEST(eNavMeshLoad, RemovingALinkedElementFailsAndTheSeventeenthFailureRecordsNoPoint) {
    NavMeshModule m;
    eTri* tri = Walkable().AddTri(mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(1, 1, 0), 4, 0.0f);
    ASSERT_NE(tri, nullptr);
    eVert* v[3];
    tri->GetVerts(v);
    Walkable().RemoveTri(tri);
    EXPECT_TRUE(eNavMesh::s_bFailure);
    EXPECT_TRUE(tri->flags & eTri::kFailure);
    EXPECT_EQ(Walkable().GetNumTris(), 1);
    Walkable().RemoveEdge(tri->edges[0]);
    ASSERT_EQ(eNavMesh::s_nTestPoints, 1);
    EXPECT_TRUE(eNavMesh::s_testPoints[0].isLine);
    for (int i = 1; i < 16; ++i) Walkable().RemoveVert(v[i % 3]);
    ASSERT_EQ(eNavMesh::s_nTestPoints, 16);
    EXPECT_FALSE(eNavMesh::s_testPoints[15].isLine);
    EXPECT_EQ(eNavMesh::s_testPoints[15].a, v[15 % 3]->position);
    Walkable().RemoveVert(v[0]);
    EXPECT_EQ(eNavMesh::s_nTestPoints, 16);
    EXPECT_EQ(Walkable().GetVerts().GetSize(), 3);
}

// --- Damaged blocks ------------------------------------------------------------------

std::vector<uint8_t> Block(const std::vector<NavTri>& tris, uint32_t version = 2) {
    DataFileWriter w;
    fixture::WriteNavMeshBlock(w, tris, version);
    return w.Finish();
}

// Offset of the triangle count: magic, platform, start marker, end, version.
constexpr size_t kCountAt = 8 + 12;

void PutS32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * i));
}

TEST(eNavMeshLoad, CountsThatDoNotFitFailTheRead) {
    const struct {
        const char* what;
        size_t at;
        int32_t value;
    } cases[] = {
        {"negative triangle count", kCountAt, -1},
        {"one triangle too many", kCountAt, 3},
        {"huge triangle count", kCountAt, 0x3FFFFFFF},
        // The first record count follows the first triangle's 54 fixed bytes.
        {"negative record count", kCountAt + 4 + 54, -5},
        {"record count past the end", kCountAt + 4 + 54, 1000},
    };
    for (const auto& c : cases) {
        NavMeshModule m;
        eNavMesh* mesh = m.Region(0);
        std::vector<uint8_t> bytes = Block({Lower(), Upper()});
        PutS32(bytes, c.at, c.value);
        EXPECT_FALSE(m.ReadBytes(mesh, bytes)) << c.what;
        EXPECT_LE(Walkable().GetNumTris(), 2) << c.what;
    }
}

TEST(eNavMeshLoad, TruncatedAndFlippedBlocksFailCleanly) {
    NavTri a = Lower();
    a.records[0] = {{true, 1, 2, 3}, {false}};
    const std::vector<uint8_t> whole = Block({a, Upper(), MakeNavTri({0, 1, 0}, {1, 1, 0}, {0, 2, 0})});
    // Cuts anywhere before the file's trailer word.
    for (size_t size = 8; size < whole.size() - 4; size += 3) {
        NavMeshModule m;
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + size);
        EXPECT_FALSE(m.ReadBytes(m.Region(0), cut)) << size;
    }
    for (size_t bit = 8 * 8; bit < whole.size() * 8; bit += 7) {
        NavMeshModule m;
        std::vector<uint8_t> flipped = whole;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        m.ReadBytes(m.Region(0), flipped);
        EXPECT_LE(Walkable().GetNumTris(), 3) << bit;
    }
}

TEST(eNavMeshLoad, AReadBeforeTheModuleStartedFailsEvenWhenTheBlockIsEmpty) {
    NavMeshModule m;
    eNavMesh* mesh = m.Region(0);
    eNavMesh::Uninitialize();
    EXPECT_FALSE(m.Read(mesh, {}));
    EXPECT_FALSE(m.Read(mesh, {Lower()}));
    ASSERT_TRUE(eNavMesh::Initialize());
    EXPECT_TRUE(m.Read(mesh, {}));
}

TEST(eNavMeshLoad, RunningOutOfMemoryHalfWayTakesTheTriangleBackAndFailsTheRead) {
    // Room for a few triangles only: the read runs out somewhere inside one.
    NavMeshModule m(4000);
    ASSERT_TRUE(m.Ok());
    eNavMesh* mesh = m.Region(0);
    std::vector<NavTri> strip;
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>(i);
        strip.push_back(MakeNavTri({x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}));
        strip.push_back(MakeNavTri({x, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}));
    }
    EXPECT_FALSE(m.Read(mesh, strip));
    EXPECT_TRUE(eNavMesh::s_bFailure);
    const int tris = Walkable().GetNumTris();
    EXPECT_GT(tris, 0);
    EXPECT_LT(tris, 80);
    // Every vertex and edge left belongs to a whole triangle.
    for (auto it = Walkable().GetEdges().First(); it; ++it) EXPECT_NE((*it)->firstTri, nullptr);
    for (auto it = Walkable().GetVerts().First(); it; ++it) EXPECT_NE((*it)->firstEdge, nullptr);
    mesh->RemoveAll();
    EXPECT_EQ(Walkable().GetVerts().GetSize(), 0);
    EXPECT_EQ(Walkable().GetEdges().GetSize(), 0);
}

}  // namespace
}  // namespace navtest

namespace navtest {
namespace {

TEST(eNavMeshFindTri, EveryTriangleOfALargeFloorIsFoundUnderItsCentre) {
    // Neighbours walk shared edges the other way round, so many windings are set
    // only after a triangle has entered the index.
    NavMeshModule m;
    std::vector<NavTri> tris;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const float fx = 0.5f * x, fy = 0.5f * y;
            tris.push_back(MakeNavTri({fx, fy, 0}, {fx + 0.5f, fy, 0}, {fx + 0.5f, fy + 0.5f, 0}));
            tris.push_back(MakeNavTri({fx, fy, 0}, {fx + 0.5f, fy + 0.5f, 0}, {fx, fy + 0.5f, 0}));
        }
    ASSERT_TRUE(m.Read(m.Region(0), tris));
    for (const NavTri& t : tris) {
        const mVec3 c((t.p[0][0] + t.p[1][0] + t.p[2][0]) / 3, (t.p[0][1] + t.p[1][1] + t.p[2][1]) / 3, 0);
        mVec3 hit;
        eNavMesh::eTri* found = eNavMesh::FindTri(c, 1.0f, eNavMesh::s_dataWalkable, &hit);
        ASSERT_NE(found, nullptr) << c.x << " " << c.y;
        EXPECT_TRUE(found->Contains(c, 0.0f));
    }
}

TEST(eNavMeshFindTri, TheHighestUpwardTriangleUnderThePointWithinTheDepth) {
    NavMeshModule m;
    eNavMesh::eContainer& c = *eNavMesh::s_dataWalkable;
    // A floor at z 0, a shelf at z 1 over half of it, and a clockwise roof at z 1.5.
    ASSERT_NE(c.AddTri(mVec3(0, 0, 0), mVec3(4, 0, 0), mVec3(0, 4, 0), 4, 0.0f), nullptr);
    eNavMesh::eTri* shelf = c.AddTri(mVec3(0, 0, 1), mVec3(2, 0, 1), mVec3(0, 2, 1), 4, 0.0f);
    ASSERT_NE(shelf, nullptr);
    ASSERT_NE(c.AddTri(mVec3(0, 0, 1.5f), mVec3(0, 2, 1.5f), mVec3(2, 0, 1.5f), 4, 0.0f), nullptr);
    const struct {
        float x, y, z, depth;
        bool found;
        float hitZ;
    } cases[] = {
        {0.5f, 0.5f, 2.0f, 1.0f, true, 1.0f},    // through the clockwise roof onto the shelf
        {0.5f, 0.5f, 0.95f, 0.5f, true, 1.0f},   // just below the shelf: the lift reaches it
        {0.5f, 0.5f, 0.85f, 0.5f, false, 0.0f},  // too far below the shelf, floor too deep
        {0.5f, 0.5f, 0.85f, 1.0f, true, 0.0f},   // a deeper ray finds the floor
        {3.0f, 0.5f, 0.5f, 1.0f, true, 0.0f},    // beside the shelf
        {3.0f, 3.0f, 0.5f, 1.0f, false, 0.0f},   // outside the floor
    };
    for (const auto& k : cases) {
        mVec3 hit;
        eNavMesh::eTri* tri = eNavMesh::FindTri(mVec3(k.x, k.y, k.z), k.depth, &c, &hit);
        EXPECT_EQ(tri != nullptr, k.found) << k.x << " " << k.y << " " << k.z;
        if (!tri) continue;
        EXPECT_EQ(hit, mVec3(k.x, k.y, k.hitZ));
    }
}

}  // namespace
}  // namespace navtest
