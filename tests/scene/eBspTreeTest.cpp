// BSP volumes: their blocks in every version with the index checks, damaged blocks,
// the point and segment walks, hull data and query-volume blocks.
#include "scene/eBspTree.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <vector>

#include "collision/eBoxShape.h"
#include "core/cFile.h"
#include "platform/eConfigBase.h"
#include "platform/eDisplayList.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "scene/eVolume.h"
#include "tests/support/BspData.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/RenderStateFixture.h"
#include "tests/support/TestGeoms.h"
#include "tools/lib/DataFileWriter.h"

namespace {

using fixture::Push;

using fixture::BspHull;
using fixture::BspTreeBlock;
using fixture::CubeNodes;
using fixture::CubePlanes;
using fixture::DataFileWriter;
using TreeNode = fixture::BspNode;
using Plane = fixture::BspPlane;

// Keeps the trees it makes in m_objects and feeds them blocks through a file on the test disc.
// Objects get their memory pool from the fixture, so they have to be gone before the fixture's
// members are.
class eBspTreeTest : public ::testing::Test {
protected:
    // The fixture owns the result, so a test that deleted it would cause a second delete in
    // TearDown. A failed read leaves the tree in the list like any other.
    eBspTree* Tree() {
        eBspTree* t = static_cast<eBspTree*>(eBspTree::New(&pool, nullptr));
        m_objects.push_back(t);
        return t;
    }
    // Reads the bytes (and a trailing word) into the tree.
    bool Read(cBase* object, std::vector<uint8_t> bytes) {
        // The zeros follow whatever was passed in, even a block cut short, so a cut inside a field
        // is met by zero bytes before the file ends. The vector is a by-value copy; the caller's
        // bytes keep their length.
        bytes.insert(bytes.end(), {0, 0, 0, 0});
        disc.Write("bsp.dat", bytes);
        cFile f;
        // The object is touched only once the file is open; a failed open and a refused block both
        // answer false.
        return f.Open("bsp.dat") && object->Read(f, &pool);
    }
    // Checks with EXPECT because ASSERT needs a function returning void. After a failed read the
    // caller still gets a valid pointer, though to a tree without the cube.
    eBspTree* Cube(uint32_t version = 3) {
        eBspTree* t = Tree();
        EXPECT_TRUE(Read(t, BspTreeBlock(version, CubeNodes(), CubePlanes(), nullptr)));
        return t;
    }
    // Runs before the members are destroyed, so the pool still exists while the objects are
    // deleted. Leaving this to the vector would free only the pointers.
    void TearDown() override {
        for (cBase* o : m_objects) delete o;
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"eBspTreeTest", 1u << 20, 0, 1.0f};

private:
    std::vector<cBase*> m_objects;
};

// --- Reading -------------------------------------------------------------------------------------

TEST_F(eBspTreeTest, EveryVersionReadsNodesPlanesAndHull) {
    // Three vertices as nine floats, one triangle of indices, and a tag that has to come back
    // unchanged.
    const BspHull hull{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 0xC0FFEE};
    // The same nodes go in for each version and the same values must come out, whether the block
    // stores them as bytes or as words.
    for (uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        eBspTree* t = Tree();
        ASSERT_TRUE(Read(t, BspTreeBlock(version, CubeNodes(), CubePlanes(), &hull)));
        // Has to stop the test on a wrong size, because elements 0 and 5 are indexed next.
        ASSERT_EQ(t->GetNodes().GetSize(), 6);
        // Version 1's child bytes 0xFF and 0xFE stand for the two end values.
        EXPECT_EQ(t->GetNodes()[0].back, eBspNode::kOutside);
        EXPECT_EQ(t->GetNodes()[5].front, eBspNode::kInside);
        EXPECT_EQ(t->GetPlanes().GetSize(), 6);
        int triangles = 0;
        const mVec3* vertices = nullptr;
        const unsigned short* indices = nullptr;
        unsigned int tag = 0;
        t->GetHullData(&triangles, &vertices, &indices, &tag);
        // The count is of triangles, not indices: three indices make one.
        EXPECT_EQ(triangles, 1);
        EXPECT_FLOAT_EQ(vertices[1].x, 1.0f);
        EXPECT_EQ(indices[2], 2);
        EXPECT_EQ(tag, 0xC0FFEEu);
    }
}

TEST_F(eBspTreeTest, OutOfRangeIndicesFailTheRead) {
    const std::vector<Plane> planes = CubePlanes();
    struct Case {
        const char* name;
        std::vector<TreeNode> nodes;
        BspHull hull;
    };
    // Valid in itself, so the cases that use it can fail only through their node.
    const BspHull good{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 0};
    // Each case has a single fault, just past a limit where there is one. With six planes, 6 is
    // the first bad plane index; with one node, 1 is the first bad child. 0xFFFD is the highest
    // value that is not an end value, so it counts as an ordinary index. Three vertices make hull
    // index 3 too large, and four indices are not a multiple of three.
    const Case cases[] = {
        {"plane index", {{6, 0xFFFF, 0xFFFE}}, good},
        {"back child", {{0, 1, 0xFFFE}}, good},
        {"front child", {{0, 0xFFFF, 0xFFFD}}, good},
        {"hull index", {{0, 0xFFFF, 0xFFFE}}, {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3}, 0}},
        {"part of a triangle", {{0, 0xFFFF, 0xFFFE}}, {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0}, 0}},
    };
    // A refused block must leave nothing half loaded: the tree reports empty, and a point query on
    // it answers false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eBspTree* t = Tree();
        EXPECT_FALSE(Read(t, BspTreeBlock(3, c.nodes, planes, &c.hull)));
        EXPECT_TRUE(t->IsEmpty());
        EXPECT_FALSE(t->Contains(mVec3(0.5f, 0.5f, 0.5f)));
    }
    // Plane 5 of six and vertex 2 of three are accepted, so the limits above are not one too
    // strict.
    EXPECT_TRUE(Read(Tree(), BspTreeBlock(3, {{5, 0xFFFF, 0xFFFE}}, planes, &good))) << "the last valid indices";
}

TEST_F(eBspTreeTest, VersionsOutsideTheWindowAreSkipped) {
    // The nearest versions on either side of the accepted range, 1 to 3.
    for (uint32_t version : {0u, 4u}) {
        SCOPED_TRACE(version);
        eBspTree* t = Tree();
        EXPECT_FALSE(Read(t, BspTreeBlock(version, CubeNodes(), CubePlanes(), nullptr)));
        EXPECT_TRUE(t->IsEmpty());
    }
}

TEST_F(eBspTreeTest, CutAndBitFlippedBlocksFailOrReadWhole) {
    const BspHull hull{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 7};
    for (uint32_t version : {1u, 3u}) {
        const std::vector<uint8_t> bytes =
            BspTreeBlock(version, CubeNodes(), CubePlanes(), &hull);
        // Tries every length from nothing to one byte short of the whole block.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            eBspTree* t = Tree();
            // Only the outer block's closing word may go missing: the fields are whole.
            if (Read(t, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))))
                EXPECT_GE(cut, bytes.size() - 4) << "version " << version;
            else
                EXPECT_TRUE(t->IsEmpty());
        }
        // One bit of every byte, a different one from byte to byte.
        for (size_t at = 0; at < bytes.size(); ++at) {
            // A fresh copy each time, so exactly one bit differs from the good block.
            std::vector<uint8_t> flipped = bytes;
            // Since 3 and 8 share no factor, eight successive bytes use each bit once: 0, 3, 6, 1,
            // 4, 7, 2, 5.
            flipped[at] ^= static_cast<uint8_t>(1u << (at * 3 % 8));
            eBspTree* t = Tree();
            // Both outcomes are allowed: a flipped bit in a plane's float, for instance, still
            // leaves a number that can be read.
            if (Read(t, flipped)) {
                // Whatever reads is walkable: every index in range.
                for (int i = 0; i < t->GetNodes().GetSize(); ++i)
                    ASSERT_LT(t->GetNodes()[i].plane, t->GetPlanes().GetSize());
                // The answer is not checked, as the flip may have changed it; the walk only has to
                // come to an end.
                t->Contains(mVec3(0.5f, 0.5f, 0.5f));
            }
        }
    }
}

// Here the tree has no block of its own: ReadOld takes its fields from a block the caller has
// already opened. They are a node count, the nodes, a plane count and the planes.
TEST_F(eBspTreeTest, TheOldFormReadsNodesAndPlanesFromTheRoomsBlock) {
    DataFileWriter w;
    // Version 2 makes the nodes 16-bit words, which is why U16 writes them below.
    w.Begin(2);
    w.S32(6);
    for (const TreeNode& n : CubeNodes()) w.U16(n.plane).U16(n.back).U16(n.front);
    w.S32(6);
    for (const Plane& p : CubePlanes()) w.F32(p.x).F32(p.y).F32(p.z).F32(p.d);
    w.End();
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    disc.Write("room.dat", bytes);
    cFile f;
    ASSERT_TRUE(f.Open("room.dat"));
    cReadBlock block(f);
    eBspTree* t = Tree();
    ASSERT_TRUE(t->ReadOld(block));
    EXPECT_TRUE(t->Contains(mVec3(0.5f, 0.5f, 0.5f)));
}

// --- Walks ---------------------------------------------------------------------------------------

TEST_F(eBspTreeTest, PointsOnAPlaneAreInFront) {
    // The cell runs from 0 to 1 on each axis. A point on the face x = 0 and the corner (1, 1, 1),
    // which lies on three planes, count as inside; 0.01 beyond a face is outside.
    eBspTree* t = Cube();
    const struct {
        mVec3 p;
        bool inside;
    } cases[] = {
        {mVec3(0.5f, 0.5f, 0.5f), true}, {mVec3(0, 0.5f, 0.5f), true},   {mVec3(1, 1, 1), true},
        {mVec3(-0.01f, 0.5f, 0.5f), false}, {mVec3(0.5f, 0.5f, 1.01f), false},
    };
    for (const auto& c : cases) EXPECT_EQ(t->Contains(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

// The nodes are pushed straight into the arrays, without a read. Node 0 leads to node 1 in front
// and node 1 back to node 0, and x = 1 is in front of the plane x = 0, so following the links
// alone would never reach an end value.
TEST_F(eBspTreeTest, ACycleAnswersOutsideWithoutHanging) {
    eBspTree* t = Tree();
    Push(t->GetPlanes(), mPlane(mVec3(1, 0, 0), 0.0f));
    eBspNode n;
    n.plane = 0;
    n.back = eBspNode::kOutside;
    n.front = 1;
    Push(t->GetNodes(), n);
    n.front = 0;  // back to the root
    Push(t->GetNodes(), n);
    EXPECT_FALSE(t->Contains(mVec3(1, 0, 0)));
    bool hit = false;
    float best = FLT_MAX;
    mPlane plane;
    // From x = 1 to x = 2 the segment stays in front of the plane, so this walk too meets nothing
    // but the cycle.
    t->Intersect(0, mVec3(1, 0, 0), mVec3(1, 0, 0), mVec3(2, 0, 0), -1, -1, &hit, &best, &plane);
    EXPECT_FALSE(hit);
}

TEST_F(eBspTreeTest, TheSegmentWalkFindsTheNearestEntryIntoTheBack) {
    eBspTree* t = Cube();
    struct Case {
        const char* name;
        mVec3 a, b;
        bool hit;
        mVec3 at;      // the entry point
        int plane;     // the plane entered through
    };
    // Squared distances from the start are expected in best: "down" enters at z = 0 after 0.5,
    // giving 0.25, and "right" at x = 1 after 0.75, giving 0.5625. The last segment ends at x =
    // 0.75, short of the face.
    const Case cases[] = {
        // From inside down through z = 0: out of the cell through the bottom plane.
        {"down", mVec3(0.5f, 0.5f, 0.5f), mVec3(0.5f, 0.5f, -1), true, mVec3(0.5f, 0.5f, 0), 4},
        {"right", mVec3(0.25f, 0.5f, 0.5f), mVec3(3, 0.5f, 0.5f), true, mVec3(1, 0.5f, 0.5f), 1},
        {"stays inside", mVec3(0.25f, 0.5f, 0.5f), mVec3(0.75f, 0.5f, 0.5f), false, mVec3(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool hit = false;
        // hit, best and plane are set up by the caller before each walk, so no case sees the
        // result of the one before.
        float best = FLT_MAX;
        mPlane plane(mVec3(0, 0, 0), 0.0f);
        t->Intersect(0, c.a, c.a, c.b, -1, -1, &hit, &best, &plane);
        EXPECT_EQ(hit, c.hit);
        // Without a hit there is no entry to compare, and the plane number -1 must not reach the
        // index below.
        if (!c.hit) continue;
        EXPECT_NEAR(best, c.a.DistanceSquared(c.at), 1e-5f);
        const Plane want = CubePlanes()[static_cast<size_t>(c.plane)];
        EXPECT_FLOAT_EQ(plane.x, want.x);
        EXPECT_FLOAT_EQ(plane.y, want.y);
        EXPECT_FLOAT_EQ(plane.z, want.z);
        EXPECT_FLOAT_EQ(plane.d, want.d);
    }
}

TEST_F(eBspTreeTest, HullDataIsCopiedInAndOut) {
    eBspTree* t = Tree();
    const mVec3 vertices[] = {mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(0, 1, 0), mVec3(1, 1, 0)};
    const unsigned short indices[] = {0, 1, 2, 2, 1, 3};
    // Takes the number of indices, 6, whereas GetHullData answers the number of triangles, 2.
    t->SetHullData(4, vertices, 6, indices, 42);
    int triangles = 0;
    const mVec3* v = nullptr;
    const unsigned short* i = nullptr;
    unsigned int tag = 0;
    t->GetHullData(&triangles, &v, &i, &tag);
    EXPECT_EQ(triangles, 2);
    // A different address shows that the tree holds its own copy and does not point into the
    // caller's array.
    EXPECT_NE(v, vertices);
    EXPECT_FLOAT_EQ(v[3].y, 1.0f);
    EXPECT_EQ(i[5], 3);
    EXPECT_EQ(tag, 42u);
}

// Builds on the render state fixture rather than eBspTreeTest, so nothing is deleted
// automatically: the test deletes its own tree.
class eBspDrawTest : public RenderStateFixture {
protected:
    cDynamicMemPool pool{"eBspDrawTest", 1u << 16, 0, 1.0f};
};

TEST_F(eBspDrawTest, TheHullIsDrawnAsWhiteTrianglesAtTheFrame) {
    eConfigBase config(nullptr);
    config.nDynamicDisplayListSize = 4096;
    ASSERT_TRUE(eDisplayList::Initialize());
    eBspTree* t = static_cast<eBspTree*>(eBspTree::New(&pool, nullptr));
    // The last vertex has z = 2 while the others have 0, so the z comparison below can tell them
    // apart.
    const mVec3 vertices[] = {mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(0, 1, 0), mVec3(1, 1, 2)};
    const unsigned short indices[] = {0, 1, 2, 2, 1, 3};
    t->SetHullData(4, vertices, 6, indices, 0);
    eDrawContext dc;
    eCamera camera(0);
    const eDrawContext::eState state(dc, camera, nullptr, nullptr, 0, 7, 0, 0, nullptr, 0, 0);
    // The shadowed vertex format elsewhere, so that the draw selects its own.
    eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexIndexed);
    host::ResetGXVertex();
    eVideoPlatform::ConfigureVertexFormats();
    t->Draw(dc, camera, fixture::At(5, 0, 0), state);
    const auto prims = host::TakeGXPrimitives();
    // Clean-up comes before the assertions, because a failing ASSERT returns from the test at once
    // and would skip it. The primitives are already held in a local by then.
    eDisplayList::Uninitialize();
    delete t;
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].primitive, GX_TRIANGLES);
    ASSERT_EQ(prims[0].vertices.size(), 6u);
    // The indices are expanded in order: output vertex 3 is vertex 2 again, and output vertex 5 is
    // vertex 3.
    for (int i = 0; i < 6; ++i) {
        const host::GXDecodedVertex& v = prims[0].vertices[static_cast<size_t>(i)];
        const mVec3& want = vertices[indices[i]];
        EXPECT_EQ(v.position[0], want.x) << i;  // local: the frame goes to the matrix
        EXPECT_EQ(v.position[2], want.z) << i;
        EXPECT_EQ(v.color[0].r, 255) << i;
        EXPECT_EQ(v.color[0].a, 255) << i;
        EXPECT_EQ(v.texCoord[0][0], 0.0f) << i;
        EXPECT_EQ(v.texCoord[0][1], 0.0f) << i;
    }
}

// --- Shapes against a fluid ----------------------------------------------------------------------

// Fluid below z = 0: the front of the one plane is above the surface, the back is in
// the fluid.
eBspTree* FluidBelowZero(eBspTree* t) {
    // The tree passed in must be empty, so that this node becomes the root. The space above the
    // surface ends in kInside and the fluid in kOutside, so "inside" here means out of the fluid.
    Push(t->GetPlanes(), mPlane(mVec3(0, 0, 1), 0.0f));
    eBspNode n;
    n.front = eBspNode::kInside;
    n.back = eBspNode::kOutside;
    Push(t->GetNodes(), n);
    return t;
}

TEST_F(eBspTreeTest, AShapeIsAboveInOrAcrossTheFluid) {
    eBspTree* t = FluidBelowZero(Tree());
    eBoxShape box(nullptr);
    box.SetHalfExtents(mVec3(1, 1, 1));
    const struct {
        float z;
        int answer;
    } cases[] = {{5, eBspTree::kFront}, {1, eBspTree::kFront}, {0.5f, eBspTree::kStraddle}, {-5, eBspTree::kBack}};
    // The box reaches 1 up and down from its centre. At z = 1 it spans 0 to 2 and only touches the
    // surface, which still counts as in front; at 0.5 it spans -0.5 to 1.5 and straddles.
    for (const auto& c : cases) EXPECT_EQ(t->Contains(&box, fixture::At(0, 0, c.z)), c.answer) << c.z;

    eBspTree* empty = Tree();
    // The fluid tree answered kBack at this same place, so the difference comes from having no
    // nodes.
    EXPECT_EQ(empty->Contains(&box, fixture::At(0, 0, -5)), eBspTree::kFront) << "an empty tree holds nothing";
}

TEST_F(eBspTreeTest, TheFluidSurfaceComesBackInWorldSpace) {
    eBspTree* t = FluidBelowZero(Tree());
    eBoxShape box(nullptr);
    box.SetHalfExtents(mVec3(1, 1, 1));
    // The fluid's frame lifts the surface to z = 3; the box straddles it.
    const mOCS fluidFrame = fixture::At(10, 0, 3);
    // Starts as all zeros, so the normal and the distance checked below must have been written by
    // the call.
    mPlane surface(mVec3(0, 0, 0), 0.0f);
    // The box spans z = 1.5 to 3.5 in the world, which is -1.5 to 0.5 in the fluid's frame. The
    // plane goes the other way: local distance 0 becomes 3.
    EXPECT_EQ(t->Contains(fluidFrame, &box, fixture::At(10, 0, 2.5f), &surface), eBspTree::kStraddle);
    EXPECT_FLOAT_EQ(surface.x, 0.0f);
    EXPECT_FLOAT_EQ(surface.y, 0.0f);
    EXPECT_FLOAT_EQ(surface.z, 1.0f);
    EXPECT_FLOAT_EQ(surface.d, 3.0f);

    // Wholly in the fluid, far below: the probes still find the surface above.
    mPlane below(mVec3(0, 0, 0), 0.0f);
    EXPECT_EQ(t->Contains(fluidFrame, &box, fixture::At(10, 0, -100), &below), eBspTree::kBack);
    EXPECT_FLOAT_EQ(below.d, 3.0f);
    // Above it: no surface is looked for.
    mPlane untouched(mVec3(0, 0, 0), 7.0f);
    EXPECT_EQ(t->Contains(fluidFrame, &box, fixture::At(10, 0, 10), &untouched), eBspTree::kFront);
    EXPECT_FLOAT_EQ(untouched.d, 7.0f);
}

// --- Query-volume blocks -------------------------------------------------------------------------

std::vector<uint8_t> VolumeBlock(uint32_t version) {
    const float size[3] = {4, 5, 6};
    // The position (7, 8, 9) comes first, then the nine numbers of an unrotated frame.
    const float frame[12] = {7, 8, 9, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    return fixture::VolumeBlock(version, eVolume::kBox, 2.5f, size, frame);
}

TEST_F(eBspTreeTest, AVolumeReadsItsKindSizeAndFrame) {
    // Made without Tree(), so it is not in m_objects and the delete at the end is what releases
    // it.
    eVolume* v = static_cast<eVolume*>(eVolume::New(&pool, nullptr));
    ASSERT_TRUE(Read(v, VolumeBlock(1)));
    EXPECT_EQ(v->GetKind(), eVolume::kBox);
    EXPECT_FLOAT_EQ(v->GetRadius(), 2.5f);
    EXPECT_FLOAT_EQ(v->GetSize().z, 6.0f);
    mSphere s;
    v->GetWorldVolume(&s);
    // The sphere's centre is the frame's position, whose y is 8.
    EXPECT_FLOAT_EQ(s.GetCenter().y, 8.0f);
    EXPECT_FLOAT_EQ(s.radius, 2.5f);
    // A BSP block may be version 2, but a volume block may not.
    EXPECT_FALSE(Read(v, VolumeBlock(2)));

    const std::vector<uint8_t> bytes = VolumeBlock(1);
    // Stops before the last four bytes, since a block that lacks only its closing word can still
    // read. Adding 4 to cut avoids an unsigned subtraction that could wrap.
    for (size_t cut = 0; cut + 4 < bytes.size(); ++cut)
        EXPECT_FALSE(Read(v, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)))) << cut;
    delete v;
}

}  // namespace
