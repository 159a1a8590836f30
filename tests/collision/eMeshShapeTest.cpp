// Mesh shapes: packed normals, tri-list and node words, the stored versions with
// every index checked, copies, masks and surfaces over the tri lists, projections,
// and ray, sphere and swept casts on one tri list. Answers are worked by hand.
#include "collision/eMeshShape.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "collision/eCollisionInfo.h"
#include "collision/eContactCollector.h"
#include "math/mCollideInfo.h"
#include "math/mRay.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/math/MathTestHelpers.h"
#include "tools/lib/ShapeWriter.h"
#include "tests/support/Rays.h"

using namespace coltest;
using fixture::MeshShapeData;
using fixture::MeshSourceTriangle;
using mathtest::ExpectVec;

namespace {

// Absolute tolerance for hit distances, points and projections. The packed normals and stored
// tables are compared with tolerance 0 instead, because their values are exact in a float.
constexpr float kMeshTol = 1e-5f;

// Casts on a mesh work on one tri list, named by index in the info. The identity frame keeps local
// and world space the same, so expected points can be read straight off the triangle corners.
eCollisionInfo ListPiece(unsigned int list, bool backfaces = false, const eGeom* geom = nullptr) {
    return eCollisionInfo(geom, nullptr, 0, list, 0, mOCS::Identity(), backfaces, false);
}

// A triangle in the plane z = h facing +z, covering x, y in [0, 2] below x + y = 2.
MeshSourceTriangle FloorMesh(float h, uint16_t surface = 0) { return {{0, 0, h}, {2, 0, h}, {0, 2, h}, surface}; }

// The word holds x in the top 11 bits and y in the next 11, both in steps of 1/512, then z in the
// low 10 bits in steps of 1/256. All are two's complement: 0x600 is 1536 - 2048 = -512, giving y =
// -1, and 0x300 is 768 - 1024 = -256, giving z = -1. Dividing by powers of two is exact, hence the
// tolerance of 0.
TEST(eMeshShapeNormal, UnpacksSignedFields) {
    const struct {
        uint32_t bits;
        float x, y, z;
    } cases[] = {
        {(512u << 21) | 256u, 1.0f, 0.0f, 1.0f},
        {0xFFFFFFFFu, -1.0f / 512.0f, -1.0f / 512.0f, -1.0f / 256.0f},
        {(0x600u << 10) | 0x300u, 0.0f, -1.0f, -1.0f},  // y -512, z -256
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const eMeshShapeNormal n{c.bits};
        ExpectVec(n.Get(), c.x, c.y, c.z, 0.0f);
    }
    // In 11 bits -512 is 0x600, and shifted up by 21 that leaves just the top two bits. The sign
    // must not spill into the y and z fields.
    EXPECT_EQ(eMeshShapeNormal::Pack(-512, 0, 0), 0xC0000000u) << "bits 31 and 30 only";
    ExpectVec(eMeshShapeNormal{eMeshShapeNormal::Pack(-512, 0, 0)}.Get(), -1.0f, 0.0f, 0.0f, 0.0f);
}

TEST(eMeshShapeWords, CountsLeafEndsAndChildren) {
    eMeshShapeTriList list;
    // 0x80 marks the last list of a leaf and must not be counted as triangles: 0x83 is 3 triangles
    // plus the mark.
    list.countAndFlags = 0x0083;
    EXPECT_EQ(list.GetNumTriangles(), 3);
    EXPECT_TRUE(list.IsLeafEnd());
    eMeshShapeNode node;
    // The set bits among the top three give the number of children, so this word has two, just as
    // 0xC0000001 does for a root with two leaves. Children lie next to each other, so one index,
    // with those top bits masked off, is enough.
    node.contents = 0xA0000005u;  // bits 31 and 29
    EXPECT_FALSE(node.IsLeaf());
    EXPECT_EQ(node.GetNumChildren(), 2);
    EXPECT_EQ(node.GetIndex(), 5u) << "children 5 and 6";
    // With none of the top bits set the node is a leaf, and the index then names its first tri
    // list rather than a child node.
    node.contents = 7;
    EXPECT_TRUE(node.IsLeaf());
}

class eMeshShapeTest : public CollisionTest {
protected:
    // Writes the shape with a sentinel behind it and notes whether the reader stopped exactly
    // there. The check comes right after the read, while the position is still the one the reader
    // left. The shape is returned even when the read fails, so that tests can see that it stayed
    // empty.
    eMeshShape* Read(const MeshShapeData& data, bool* ok) {
        DataFileWriter w;
        fixture::WriteMeshShape(w, data);
        WriteSentinel(w);
        Open(w.Finish());
        eMeshShape* shape = ReadNew<eMeshShape>(ok);
        sentinelFollows = SentinelFollows();
        return shape;
    }
    // A leaf size of 8 puts these small meshes into a single tri list; a leaf size of 1 gives each
    // triangle its own list. A failed read is reported with EXPECT, since ASSERT cannot be used in
    // a function that returns a value.
    eMeshShape* Build(const std::vector<MeshSourceTriangle>& tris, int leafSize = 8) {
        bool ok = false;
        eMeshShape* shape = Read(fixture::BuildMeshShape(tris, leafSize), &ok);
        EXPECT_TRUE(ok);
        return shape;
    }
    // Result of the latest Read only; the next one overwrites it.
    bool sentinelFollows = false;
};

TEST_F(eMeshShapeTest, ReadsEveryVersionElementByElement) {
    MeshShapeData d = fixture::BuildMeshShape({FloorMesh(1.0f, 4), FloorMesh(3.0f, 5)}, 1);
    d.flags = 0x1234;
    // Replaces the floor's +z normal with one that packs to 0xC0000000, so the stored word itself
    // can be checked below.
    d.normals[0] = {-512, 0, 0};
    d.droppedBox = {9, 9, 9, 9, 9, 9};
    for (uint32_t version : {6u, 7u, 8u}) {
        SCOPED_TRACE(version);
        d.version = version;
        bool ok = false;
        const eMeshShape* s = Read(d, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows) << "version 6's extra box is consumed";
        EXPECT_EQ(s->GetFlags(), 0x1234);
        // Corners are not shared between triangles: two floors store 3 + 3 vertices, and index 4
        // is the second corner of the upper floor.
        ASSERT_EQ(s->GetVertices().GetSize(), 6);
        ExpectVec(s->GetVertices()[4], 2.0f, 0.0f, 3.0f, 0.0f);
        EXPECT_EQ(s->GetNormals()[0].bits, 0xC0000000u);
        ExpectVec(s->GetNormals()[1].Get(), 0.0f, 0.0f, 1.0f, 0.0f);
        ASSERT_EQ(s->GetPlanes().GetSize(), 2);
        EXPECT_FLOAT_EQ(s->GetPlanes()[1].d, 3.0f);
        ASSERT_EQ(s->GetTriangles().GetSize(), 2);
        // Vertex indices count from the list's firstVertex. Here 2 in the second list, whose base
        // is 3, means vertex 5.
        EXPECT_EQ(s->GetTriangles()[1].vertices[2], 2);
        EXPECT_EQ(s->GetTriangles()[1].flags, 0x3F);
        // Root with two leaves, one list each.
        ASSERT_EQ(s->GetNodes().GetSize(), 3);
        // Two top bits and index 1: the children are nodes 1 and 2.
        EXPECT_EQ(s->GetNodes()[0].contents, 0xC0000001u);
        ASSERT_EQ(s->GetTriLists().GetSize(), 2);
        EXPECT_EQ(s->GetTriLists()[1].firstVertex, 3u);
        // One triangle plus the leaf-end mark 0x80, as each leaf holds a single list.
        EXPECT_EQ(s->GetTriLists()[1].countAndFlags, 0x81);
        EXPECT_EQ(s->GetTriLists()[1].surface, 5);
        EXPECT_FLOAT_EQ(s->GetBoxes()[static_cast<int>(s->GetNodes()[0].box)].max.z, 3.0f);
    }
}

TEST_F(eMeshShapeTest, OtherVersionsAreSkipped) {
    MeshShapeData d = fixture::BuildMeshShape({FloorMesh(1.0f)});
    // The nearest versions on either side of the accepted 6 to 8. The reader must still step over
    // the whole body, or whatever follows in the file would be read from the wrong place.
    for (uint32_t version : {5u, 9u}) {
        d.version = version;
        // Starts as true so that the false expected below must come from the reader.
        bool ok = true;
        const eMeshShape* s = Read(d, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(s->GetNodes().GetSize(), 0);
    }
}

// Each damage names one index past its table; the mesh is refused and left empty.
TEST_F(eMeshShapeTest, IndicesPastTheirTablesRefuseTheMesh) {
    // Leaf size 1 gives two lists, two triangles, six vertices, six normals and three nodes, so
    // each bad index below can sit just past a known limit.
    const MeshShapeData good = fixture::BuildMeshShape({FloorMesh(1.0f), FloorMesh(3.0f)}, 1);
    // Some indices go wrong only after a base or a run is added. Vertex 3 on base 3 is 6, as is
    // vertex 2 on base 4, with valid indices ending at 5. Count 2 from triangle 1 reaches triangle
    // 2 of 0..1. 0xE0000001 has three children, nodes 1 to 3 of 0..2. Clearing 0x80 on the last
    // list makes its leaf run on into a list 2 that does not exist.
    const struct {
        const char* what;
        void (*damage)(MeshShapeData&);
    } cases[] = {
        {"vertex", [](MeshShapeData& d) { d.triangles[1].vertices[2] = 3; }},
        {"vertex base", [](MeshShapeData& d) { d.triLists[1].firstVertex = 4; }},
        {"normal", [](MeshShapeData& d) { d.triangles[0].normals[0] = 6; }},
        {"plane", [](MeshShapeData& d) { d.triangles[1].plane = 1; }},
        {"triangle run", [](MeshShapeData& d) { d.triLists[1].countAndFlags = 0x82; }},
        {"list box", [](MeshShapeData& d) { d.triLists[0].box = 99; }},
        {"node box", [](MeshShapeData& d) { d.nodes[2][1] = 5; }},
        {"children", [](MeshShapeData& d) { d.nodes[0][0] = 0xE0000001u; }},
        {"leaf list", [](MeshShapeData& d) { d.nodes[2][0] = 2; }},
        {"leaf run past the end", [](MeshShapeData& d) { d.triLists[1].countAndFlags = 0x01; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy each round keeps the damages apart, so a refusal can only come from the one
        // named in the trace.
        MeshShapeData d = good;
        c.damage(d);
        bool ok = true;
        const eMeshShape* s = Read(d, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(s->GetNodes().GetSize(), 0);
        EXPECT_EQ(s->GetTriLists().GetSize(), 0);
    }
}

TEST_F(eMeshShapeTest, CopyTakesEveryTable) {
    const eMeshShape* source = Build({FloorMesh(1.0f, 2), FloorMesh(3.0f)}, 1);
    eMeshShape copy(nullptr);
    copy.AssignCopy(source);
    EXPECT_EQ(copy.GetVertices().GetSize(), 6);
    EXPECT_EQ(copy.GetNormals().GetSize(), 6);
    EXPECT_EQ(copy.GetPlanes().GetSize(), 2);
    EXPECT_EQ(copy.GetTriangles().GetSize(), 2);
    // Compared with the source because the number of boxes is up to the builder.
    EXPECT_EQ(copy.GetBoxes().GetSize(), source->GetBoxes().GetSize());
    EXPECT_EQ(copy.GetNodes().GetSize(), 3);
    // A value from inside a table, to show that contents are copied and not just sizes.
    EXPECT_EQ(copy.GetTriLists()[0].surface, 2);
    EXPECT_EQ(copy.GetNameRef(), source->GetNameRef());
}

// --- Ray casts --------------------------------------------------------------------------------

TEST_F(eMeshShapeTest, RayHitsFrontFacesWithinItsLength) {
    // One list holding floors at z = 1 and z = 3: from above, the nearer one (z = 3).
    const eMeshShape* s = Build({FloorMesh(1.0f), FloorMesh(3.0f)});
    mVec3 p, n;
    float t = -1.0f;
    ASSERT_TRUE(s->CastRay(fixture::Ray(mVec3(0.5f, 0.5f, 10.0f), mVec3(0, 0, -1), 20.0f), ListPiece(0), &p, &n, &t));
    EXPECT_NEAR(t, 7.0f, kMeshTol);
    ExpectVec(p, 0.5f, 0.5f, 3.0f, kMeshTol);
    ExpectVec(n, 0.0f, 0.0f, 1.0f, kMeshTol);
    // The upper floor is 7 away, so a length of 6.5 ends above it.
    EXPECT_FALSE(s->CastRay(fixture::Ray(mVec3(0.5f, 0.5f, 10.0f), mVec3(0, 0, -1), 6.5f), ListPiece(0), &p, &n, &t))
        << "the nearest lies beyond the length";
    // x + y is 3 here, while the triangle ends at x + y = 2; the point still lies inside the
    // bounding box.
    EXPECT_FALSE(s->CastRay(fixture::Ray(mVec3(1.5f, 1.5f, 10.0f), mVec3(0, 0, -1), 20.0f), ListPiece(0), &p, &n, &t))
        << "past the hypotenuse";
    EXPECT_FALSE(s->CastRay(fixture::Ray(mVec3(-1.0f, 0.5f, 3.0f), mVec3(1, 0, 0), 20.0f), ListPiece(0), &p, &n, &t))
        << "parallel: det 0";
}

TEST_F(eMeshShapeTest, BackFacesOnlyWithTheSwitch) {
    const eMeshShape* s = Build({FloorMesh(3.0f)});
    mVec3 p, n;
    float t = -1.0f;
    const mRay up = fixture::Ray(mVec3(0.5f, 0.5f, 0.0f), mVec3(0, 0, 1), 10.0f);
    // The floor faces +z and the ray comes from below, so it meets the back.
    EXPECT_FALSE(s->CastRay(up, ListPiece(0, false), &p, &n, &t));
    ASSERT_TRUE(s->CastRay(up, ListPiece(0, true), &p, &n, &t));
    EXPECT_NEAR(t, 3.0f, kMeshTol);
    ExpectVec(n, 0.0f, 0.0f, 1.0f, kMeshTol);  // the face's own normal
    // Nearly edge-on from behind: det = -(e1 x e2) . dir = -4 dz lies in (-1e-5, 0).
    mVec3 d(1.0f, 0.0f, 2e-6f);
    d.Normalize();
    // The ray climbs 2e-6 over a distance of 1 and would cross the plane at (0.5, 0.5), inside the
    // triangle. The miss therefore comes from the determinant, about -8e-6, being too close to 0,
    // and not from the position.
    EXPECT_FALSE(s->CastRay(fixture::Ray(mVec3(-0.5f, 0.5f, 3.0f - 2e-6f), d, 10.0f), ListPiece(0, true), &p, &n, &t));
}

TEST_F(eMeshShapeTest, CastsReachOnlyTheNamedList) {
    const eMeshShape* s = Build({FloorMesh(1.0f), FloorMesh(3.0f)}, 1);
    mVec3 p, n;
    float t = -1.0f;
    const mRay down = fixture::Ray(mVec3(0.5f, 0.5f, 10.0f), mVec3(0, 0, -1), 20.0f);
    // The builder puts the z = 1 floor first or second; each list answers its own.
    ASSERT_TRUE(s->CastRay(down, ListPiece(0), &p, &n, &t));
    // Either list may hold the upper floor, so the distances are added rather than checked one by
    // one.
    const float first = t;
    ASSERT_TRUE(s->CastRay(down, ListPiece(1), &p, &n, &t));
    EXPECT_NEAR(first + t, 16.0f, kMeshTol) << "7 and 9, one from each list";
    EXPECT_FALSE(s->CastRay(down, ListPiece(2), &p, &n, &t)) << "no such list";
}

// --- Sphere casts and sweeps ------------------------------------------------------------------

TEST_F(eMeshShapeTest, SphereCastTakesTheNearestTriangle) {
    const eMeshShape* s = Build({FloorMesh(1.0f), FloorMesh(3.0f)});
    mCollideInfo sweep;
    // The sweep is filled in by hand, so its fields must agree: end is start + dir * length, which
    // is 10 - 20 = -10 in z.
    sweep.start = mVec3(0.5f, 0.5f, 10.0f);
    sweep.dir = mVec3(0, 0, -1);
    sweep.length = 20.0f;
    sweep.end = mVec3(0.5f, 0.5f, -10.0f);
    mVec3 centre, n;
    float t = -1.0f;
    ASSERT_TRUE(s->CastSphere(mSphere(sweep.start, 0.5f), sweep, ListPiece(0), &centre, &n, &t));
    // The centre stops one radius above the upper floor, at z = 3.5, after 10 - 3.5 = 6.5. The
    // lower floor would give 8.5. The point returned is the sphere's centre, not the spot where it
    // touches.
    EXPECT_NEAR(t, 6.5f, kMeshTol);
    ExpectVec(centre, 0.5f, 0.5f, 3.5f, kMeshTol);
    ExpectVec(n, 0.0f, 0.0f, 1.0f, kMeshTol);
}

TEST_F(eMeshShapeTest, SweptContactsAddEveryHit) {
    const eMeshShape* s = Build({FloorMesh(1.0f), FloorMesh(3.0f)});
    tGeom geom(nullptr);
    eContactCollector collector;
    // The collector gets its frame and move direction before the sweep starts adding contacts to
    // it.
    collector.SetLocalToWorld(mOCS::Identity());
    collector.SetMoveDir(mVec3(0, 0, -1), 20.0f);
    mSphere spheres[2] = {mSphere(mVec3(0.5f, 0.5f, 10.0f), 0.5f), mSphere(mVec3(20.0f, 0.5f, 10.0f), 0.5f)};
    mCollideInfo sweeps[2];
    for (int i = 0; i < 2; ++i) {
        sweeps[i].start = spheres[i].GetCenter();
        sweeps[i].dir = mVec3(0, 0, -1);
        sweeps[i].length = 20.0f;
        sweeps[i].end = sweeps[i].start + mVec3(0, 0, -20.0f);
    }
    ASSERT_TRUE(s->GetSweptContacts(2, spheres, sweeps, ListPiece(0, false, &geom), &collector));
    // Both floors meet the first sphere; the second sphere passes beside them.
    int hard = collector.GetNumContacts(eContactCollector::kHard) +
               collector.GetNumContacts(eContactCollector::kDistinctNormals);
    // Contacts are counted over both types, so the test does not depend on which of the two the
    // collector files a hit under.
    EXPECT_GE(hard, 1);
    float nearest = FLT_MAX;
    for (int type : {eContactCollector::kHard, eContactCollector::kDistinctNormals})
        for (int i = 0; i < collector.GetNumContacts(type); ++i) {
            const eContact& c = collector.GetContact(type, i);
            EXPECT_EQ(c.geom, &geom);
            // The sphere comes down over the inside of the triangle, away from its edges and
            // corners, so the feature hit is the face.
            EXPECT_EQ(c.triFlags, static_cast<unsigned int>(mTriangle::kFace));
            nearest = std::min(nearest, c.distance);
        }
    EXPECT_NEAR(nearest, 6.5f, kMeshTol);
}

// --- Surfaces, bounds and mass ----------------------------------------------------------------

TEST_F(eMeshShapeTest, MasksAndHardSurfacesOverTheLists) {
    // Stone (hard, bits 0x1) and mud (soft, bits 0x2).
    ASSERT_NE(Load<eSurfacePropertyTable>(1, [](DataFileWriter& w) { WriteTable(w, 3, "Surfaces", GroundTable()); }),
              nullptr);
    const eSurfacePropertySet* surfaces =
        Load<eSurfacePropertySet>(1, [](DataFileWriter& w) { WriteSurfaceSet(w, 1, "Skin", GroundSurfaces(2)); });
    // Each list's surface number picks an entry in the mask set: surface 0 gives bits 0x1 and
    // surface 1 gives 0x2.
    Create<eCollisionMask>(1)->SetCollisionBits(0x1);
    Create<eCollisionMask>(2)->SetCollisionBits(0x2);
    const eCollisionMaskSet* masks = Load<eCollisionMaskSet>(1, [](DataFileWriter& w) {
        WriteMaskSet(w, 1, "Masks", {AssetRef(kMaskId, 1), AssetRef(kMaskId, 2)});
    });

    const eMeshShape* both = Build({FloorMesh(1.0f, 0), FloorMesh(3.0f, 1)}, 1);
    // The bits of all lists are combined: 0x1 | 0x2. For the hard surface test below, one hard
    // list is enough.
    EXPECT_EQ(both->GetAllCollisionMasks(masks), 0x3u);
    EXPECT_TRUE(both->HasHardSurface(surfaces));
    const eMeshShape* mud2 = Build({FloorMesh(1.0f, 1), FloorMesh(3.0f, 7)}, 1);
    // Surface 7 lies past the two entries and must add nothing, rather than be read out of range.
    EXPECT_EQ(mud2->GetAllCollisionMasks(masks), 0x2u) << "surface 7 has no mask";
    EXPECT_FALSE(mud2->HasHardSurface(surfaces)) << "one soft list and one outside the set";
    // Without a mask set the answer is no bits at all.
    EXPECT_EQ(mud2->GetAllCollisionMasks(nullptr), 0u);
}

TEST_F(eMeshShapeTest, ProjectionsComeFromTheRootBoxAndSnapFromTheVertices) {
    // Root box [0, 2] x [0, 2] x [1, 3].
    eMeshShape* s = Build({FloorMesh(1.0f), FloorMesh(3.0f)});
    // A quarter turn about z, then a shift of 10 along x: world x is 10 - local y, and world y is
    // local x.
    const mOCS frame(mVec3(10, 0, 0), mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1)));
    float lo = 0, hi = 0;
    // Local x runs along world +y; world x takes local -y: [10 - 2, 10 - 0].
    s->GetProjectedMinMax(mVec3(1, 0, 0), frame, &lo, &hi);
    EXPECT_NEAR(lo, 8.0f, kMeshTol);
    EXPECT_NEAR(hi, 10.0f, kMeshTol);
    mBox box;
    s->GetAABB(&box, frame);
    ExpectVec(box.min, 8.0f, 0.0f, 1.0f, kMeshTol);
    ExpectVec(box.max, 10.0f, 2.0f, 3.0f, kMeshTol);
    // Along (1, 1, 0) / sqrt 2 the triangle corners give exactly 0 .. 2 / sqrt 2 locally;
    // the box's corner (2, 2) would reach 4 / sqrt 2.
    mVec3 diagonal(1.0f, 1.0f, 0.0f);
    diagonal.Normalize();
    // Uses the real corners (0, 0), (2, 0) and (0, 2), which gives a tighter range than the box
    // when the direction is oblique.
    s->GetColliderSnapHeight(diagonal, mOCS::Identity(), &lo, &hi);
    EXPECT_NEAR(lo, 0.0f, kMeshTol);
    EXPECT_NEAR(hi, 2.0f / std::sqrt(2.0f), kMeshTol);
    s->FinishShape(true, 1.0f);
    // A mesh is a surface without volume, so finishing it with a density gives no mass properties;
    // an inverse inertia of zero means that no torque can turn it.
    EXPECT_EQ(s->GetVolume(), 0.0f);
    ExpectVec(s->GetInverseInertia(), 0.0f, 0.0f, 0.0f, 0.0f);
    // The radius is measured from the local origin, not from the middle of the box: 2 * 2 + 3 * 3
    // = 13 under the root.
    EXPECT_NEAR(s->GetBoundingRadius(), std::sqrt(4.0f + 9.0f), kMeshTol) << "the corner (2, 0, 3)";
    // A negative radius serves as the mark for none, since 0 could be taken for a real size.
    EXPECT_LT(s->GetMinimumRadius(), 0.0f) << "contains no sphere";
}

}  // namespace
