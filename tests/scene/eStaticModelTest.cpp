// Static meshes, templates and models: their blocks, malformed files, the tree cull
// with its once-per-cull marks, scale and occlusion, the collision-mask cache of the
// shape's tree, and the broadphase membership.
#include "scene/eStaticModel.h"

#include <gtest/gtest.h>

#include "collision/eCollisionInfo.h"
#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "core/cManager.h"
#include "math/mCollideHit.h"
#include "math/mFrustum.h"
#include "math/mRay.h"
#include "physics/eBroadphase.h"
#include "physics/ePhysics.h"
#include "platform/eNormalTable.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eOcclusionBuffer.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModelTemplate.h"
#include "sdk/gx.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "tests/scene/MeshFixture.h"
#include "tests/sdk/GXDrawFixture.h"
#include "tests/support/RenderStateFixture.h"

namespace {

using fixture::ListVertex;
using fixture::StaticMeshData;
using meshtest::Bytes;
using meshtest::DataFileWriter;
using meshtest::MeshTest;

using NodeBox = std::array<float, 6>;

// One triangle whose corners use the same number for position, colour and texture coordinate; the
// normal index simply runs from 0 to 2. The numbers count from the first vertex and first
// coordinate of the list that holds the triangle.
std::vector<uint8_t> StaticTriangle(uint16_t a, uint16_t b, uint16_t c) {
    return fixture::TriangleList({{a, 0, a, a}, {b, 1, b, b}, {c, 2, c, c}}, false);
}

// Root (group 0) with two children: node 1 on the -x side (groups 1 and 2, group 2
// not drawn) and node 2 on the +x side (group 3). One triangle list per group.
StaticMeshData SampleStaticMesh() {
    StaticMeshData m;
    m.mesh.materialSlots = 2;
    // Each node is first group, group count, child word. In 0xC0000001 bits 31 and 30 announce two
    // children and the low bits give the index of the first, so the root's children are nodes 1
    // and 2.
    m.nodes = {{0, 1, 0xC0000001u}, {1, 2, 0}, {3, 1, 0}};
    // Boxes are min x, y, z followed by max x, y, z. The children leave x from -1 to 1 free, so a
    // slab from x = 0 upwards drops node 1 while the root and node 2 stay in view.
    m.nodeBoxes = {NodeBox{-10, -10, -10, 10, 10, 10}, NodeBox{-10, -10, -10, -1, 10, 10},
                   NodeBox{1, -10, -10, 10, 10, 10}};
    // Bit 15 means drawn and the low bits are the material slot. Group 2 names slot 1 but lacks
    // the bit, which makes it the group that no cull marks.
    m.groupWords = {0x8000, 0x8001, 0x0001, 0x8000};
    m.groupBoxes = {NodeBox{-1, -1, -1, 1, 1, 1}, NodeBox{-9, -1, -1, -8, 1, 1}, NodeBox{-5, -1, -1, -4, 1, 1},
                    NodeBox{8, -1, -1, 9, 1, 1}};
    // First list and list count for each node. Group i of a node uses list first + i, so group 1
    // of node 1 is list 1 + 1 = 2.
    m.nodeLists = {{0, 1}, {1, 2}, {3, 1}};
    m.positions = {0, 0, 0, 1024, 0, 0, 0, 0, 1024, 0, 1024, 0};
    // Coordinates have 12 fractional bits, so 4096 is 1.0.
    m.texCoords = {0, 0, 4096, 0, 0, 4096, 4096, 4096};
    // Colours are 5-6-5 bit words: red, green, blue and white for vertices 0 to 3.
    m.colours = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    // The first two values are the list's first vertex and first coordinate. Odd lists start at
    // vertex 1, so their indices 0 to 2 reach vertices 1 to 3, the last of the four; one index
    // more would be out of range.
    for (int i = 0; i < 4; ++i) m.lists.push_back({i % 2, 0, StaticTriangle(0, 1, 2)});
    return m;
}

// A frustum keeping x within [left, right] (and y, z within 100).
mFrustum Slab(float left, float right) {
    mFrustum f;
    // The third and fourth arguments bound x; the other pairs stay at 100 either way, beyond the
    // sample's boxes, so that x alone decides what is culled.
    f.SetOrtho(-100.0f, 100.0f, left, right, 100.0f, -100.0f);
    return f;
}

// An occlusion buffer whose depths are all one value, seen by a camera 100 units
// back along -y: 0 hides everything in front of the far plane, 1 hides nothing.
struct tFlatOcclusion {
    explicit tFlatOcclusion(cMemPool* pool) {
        camera.SetFOV(90.0f, 1.0f, 1000.0f);
        const eViewport screen(0, 0, 640, 448);
        camera.SetViewport(&screen, false);
        camera.SetCameraToWorld(mOCS(mVec3(0, -100, 0), mOCS::Identity().basis), false, false);
        // The buffer is built by placement new in 16-byte aligned pool memory, so the destructor
        // has to destroy it explicitly and hand the memory back to its pool instead of using
        // delete.
        void* p = cMemPool::AllocFrom(pool, sizeof(eOcclusionBuffer), 16, __FILE__, __LINE__);
        buffer = ::new (p) eOcclusionBuffer();
    }
    ~tFlatOcclusion() {
        buffer->~eOcclusionBuffer();
        cMemPool::FreeToOwner(buffer);
    }
    bool Fill(float depth) {
        // Initialize comes first because the loop below relies on the buffer's size and depth
        // array. Fill may be called again with another depth, as the occlusion test does.
        if (!buffer->Initialize(camera)) return false;
        for (int i = 0; i < buffer->GetWidth() * buffer->GetHeight(); ++i) buffer->GetDepth()[i] = depth;
        // The coarser maps are derived from the depths, so they have to be rebuilt after the
        // depths change or queries would still see the old values.
        buffer->GenerateHierarchalDepthMaps();
        return true;
    }
    eCamera camera;
    eOcclusionBuffer* buffer = nullptr;
};

// A mesh shape built in code: its casts are the collision subsystem's.
class tMeshShape : public eMeshShape {
public:
    explicit tMeshShape(cBase* owner) : eMeshShape(owner) {}
    // Sets the sphere that the model takes over as its collision volume on Reset.
    void SetSphere(const mSphere& s) { m_containingSphere = s; }
    void AssignCopy(const cBase*) override {}
    // Reports a hit at a fixed 0.5 and leaves both vectors untouched. A test that gets 0.5 back
    // knows that the model passed the ray on to its shape.
    bool CastRay(const mRay&, const eCollisionInfo&, mVec3*, mVec3*, float* t) const override {
        *t = 0.5f;
        return true;
    }
    bool CastSphere(const mSphere&, const mCollideInfo&, const eCollisionInfo&, mVec3*, mVec3*,
                    float*) const override {
        return false;
    }
    bool GetSweptContacts(int, const mSphere*, const mCollideInfo*, const eCollisionInfo&,
                          eContactCollector*) const override {
        return false;
    }
    void GetAABB(mBox* box, const mOCS&) const override { box->SetEmpty(); }
    bool Collide(const eShape*, int, int, const mOCS&, const mOCS&, eCollisionContactInfo*) const override {
        return false;
    }
    void ComputeMassProperties(float) override {}
    void ComputeVolume() override {}
    void ComputeMinContainingSphere() override {}
    void ComputeMaxContainedSphere() override {}
};

// Base of the mesh, template and model tests. ReadMesh sends data through a written file into a
// mesh, Build puts a template and a model on top of it, and CullTree walks that model with the
// fixture's context and camera, leaving cull ids in the model's marks for the test to read.
class eStaticModelTest : public MeshTest {
protected:
    tMeshShape* NewShape() {
        // A tMeshShape has to be constructed in place, in cBase memory of the right size and
        // alignment. The tests don't delete the shape themselves: they hand it to a mesh with
        // SetCollisionShape.
        void* p = cBase::AllocObject(&pool, sizeof(tMeshShape), alignof(tMeshShape));
        return ::new (p) tMeshShape(nullptr);
    }
    ~eStaticModelTest() override {
        // This runs after TearDown, so a derived fixture with its own TearDown needs no code for
        // these two. The model goes before the template it uses, and deleting null does nothing in
        // tests that build neither.
        delete model;
        delete tmpl;
    }

    // Writes the data, reads it into a new mesh and returns the mesh even when the read fails, so
    // that callers can check what a failed read leaves behind. Tests that read several meshes pass
    // a different guid for each.
    eStaticMesh* ReadMesh(const StaticMeshData& data, bool* ok, uint32_t guid = 1) {
        eStaticMesh* mesh = Create<eStaticMesh>(cGUID(20, guid));
        DataFileWriter w;
        fixture::WriteStaticMesh(w, data);
        // The sentinel directly follows the mesh block. Finding it after the read shows that the
        // reader stopped exactly at the block's end, which has to hold for refused blocks too, or
        // whatever comes next in a file would be misread.
        WriteSentinel(w);
        Open(w.Finish());
        *ok = mesh->Read(file, &pool);
        sentinelFollows = SentinelFollows();
        return mesh;
    }
    // A model of the sample mesh, reset, its draw state current.
    void Build(const StaticMeshData& data = SampleStaticMesh()) {
        bool ok = false;
        mesh = ReadMesh(data, &ok);
        ASSERT_TRUE(ok);
        tmpl = static_cast<eStaticModelTemplate*>(eStaticModelTemplate::New(&pool, nullptr));
        tmpl->SetMesh(mesh);
        model = static_cast<eStaticModel*>(eStaticModel::New(&pool, nullptr));
        model->SetTemplate(tmpl);
        // Reset takes the bounds and the number of marks from the template's mesh, so mesh and
        // template must be in place by now. Culling and drawing use the draw state, which is why
        // the copy follows.
        model->Reset(&pool, true);
        model->CopyUpdateToDrawState();
    }
    // State 2 walks the tree without an occlusion test; the occlusion tests pass state 1 to the
    // model directly.
    void CullTree(unsigned int cullId, const mFrustum& f, unsigned int mask = 0x40, unsigned int state = 2) {
        model->CullTree(dc, camera, cullId, f, mask, state, 1.0f);
    }

    eStaticMesh* mesh = nullptr;
    eStaticModelTemplate* tmpl = nullptr;
    eStaticModel* model = nullptr;
    eDrawContext dc;
    eCamera camera;
};

TEST_F(eStaticModelTest, MeshReadsTreeShapeAndVertexData) {
    bool ok = false;
    eStaticMesh* m = ReadMesh(SampleStaticMesh(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    const eStaticMeshVisTree& tree = m->GetVisTree();
    ASSERT_EQ(tree.nodes.GetSize(), 3);
    EXPECT_EQ(tree.nodes[0].childWord, 0xC0000001u);
    EXPECT_EQ(tree.groupWords[1], 0x8001);
    EXPECT_FLOAT_EQ(tree.nodeBoxes[2].min.x, 1.0f);
    const eStaticMeshVisData* vis = m->GetVisData();
    ASSERT_NE(vis, nullptr);
    // Vertex data comes from the video pool, not from the pool given to Read. That is why other
    // tests check the video allocator for leaks.
    EXPECT_EQ(cMemPool::GetPoolFromPtr(vis), &video);
    ASSERT_EQ(vis->lists.GetSize(), 4);
    // Node 1's lists start at 1, so its group 1 is list 2.
    const eStaticMeshVisTriList* list = vis->GetList(1, 1);
    ASSERT_EQ(list, &vis->lists[2]);
    EXPECT_EQ(list->firstVertex, 0);
    // The reach is the highest index used plus one: indices 0, 1 and 2 give 3. Colour arrays are
    // measured against it before a draw uses them.
    EXPECT_EQ(list->vertexReach, 3);
    // The graphics hardware takes display lists in whole 32-byte blocks.
    EXPECT_EQ(list->size % 32, 0u);
    EXPECT_EQ(vis->GetList(1, 2), &vis->lists[3]) << "inside the lists, though past the node's";
    // Node 2 starts at list 3, so its group 1 would be list 4 of four and the answer is null.
    EXPECT_EQ(vis->GetList(2, 1), nullptr);
    EXPECT_EQ(m->GetCollisionShape(), nullptr) << "no shape stored";
    EXPECT_FLOAT_EQ(m->GetBoundingBox().min.x, -10.0f) << "the root node's box";
    EXPECT_EQ(m->GetLightingMode(), 1);
}

TEST_F(eStaticModelTest, MeshWithAnOccluderReadsIt) {
    StaticMeshData data = SampleStaticMesh();
    data.hasOccluder = true;
    data.occluder = fixture::SquareOccluder(4.0f);
    // Only this strip entry gets -1 as its fourth value. Comparing entries 1 and 3 below then
    // shows that the value is read for each entry and not filled in with a constant.
    data.occluder.strip[1][3] = -1.0f;
    bool ok = false;
    eStaticMesh* m = ReadMesh(data, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    ASSERT_TRUE(m->HasOccluder());
    const eOcclusionMesh* o = m->GetOccluder();
    ASSERT_EQ(o->strip.GetSize(), 4);
    EXPECT_EQ(o->strip[1], mVec4(4, 0, -4, -1));
    EXPECT_EQ(o->strip[3], mVec4(4, 0, 4, 1));
    ASSERT_EQ(o->vertices.GetSize(), 4);
    EXPECT_EQ(o->vertices[2], mVec3(-4, 0, 4));
    ASSERT_EQ(o->indices.GetSize(), 6);
    EXPECT_EQ(o->indices[4], 3);
    EXPECT_EQ(o->bounds.min, mVec3(-4, 0, -4));
    EXPECT_EQ(o->bounds.max, mVec3(4, 0, 4));
    ASSERT_NE(m->GetVisData(), nullptr);
    EXPECT_EQ(m->GetVisData()->lists.GetSize(), 4) << "the vertex data follows the occluder";

    // A mesh without an occluder, read under another guid while the first still exists, must not
    // report one.
    EXPECT_FALSE(ReadMesh(SampleStaticMesh(), &ok, 2)->HasOccluder());
}

TEST_F(eStaticModelTest, OlderMeshBlocks) {
    // Blocks before version 10 take their lighting mode from this setting. It differs from the 1
    // written into the data, so the check can tell the two sources apart.
    config.staticMeshBakeMode = 4;
    for (uint32_t version : {7u, 8u, 9u, 10u, 11u}) {
        SCOPED_TRACE(version);
        StaticMeshData data = SampleStaticMesh();
        data.version = version;
        data.fixedRoom = true;
        data.mesh.originRadius = 3.0f;
        data.mesh.lightingMode = 1;
        data.nodeBoxes[0] = NodeBox{-2, -3, -6, 2, 3, 6};
        bool ok = false;
        // The version also serves as guid, which keeps the meshes of this test apart.
        eStaticMesh* m = ReadMesh(data, &ok, version);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        // Before 9 the origin radius reaches the farthest corner of node box 0: sqrt(4 + 9 + 36).
        EXPECT_FLOAT_EQ(m->GetOriginRadius(), version < 9 ? 7.0f : 3.0f);
        EXPECT_EQ(m->GetLightingMode(), version < 10 ? 4 : 1);
        EXPECT_EQ(m->IsFixedRoom(), version >= 11);
    }
    // 6 and 12 are the neighbours of the accepted range 7 to 11. They are refused, but the reader
    // still moves past the block, so the sentinel is found.
    for (uint32_t version : {6u, 12u}) {
        StaticMeshData data = SampleStaticMesh();
        data.version = version;
        bool ok = true;
        eStaticMesh* m = ReadMesh(data, &ok, version);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(m->GetVisData(), nullptr);
    }
}

TEST_F(eStaticModelTest, MalformedMeshesFailTheirRead) {
    struct Case {
        const char* what;
        void (*spoil)(StaticMeshData&);
    };
    // Every entry breaks one rule of a sound sample. A child must have a higher index than its
    // parent, which keeps the tree free of loops; 0xC0000002 asks for nodes 2 and 3 of three;
    // index 3 in list 1, which starts at vertex 1, is vertex 4 of four; first coordinate 2 plus
    // index 2 is coordinate 4 of four.
    const Case cases[] = {
        {"a child before its parent", [](StaticMeshData& m) { m.nodes[1].childWord = 0x80000000u; }},
        {"a child past the nodes", [](StaticMeshData& m) { m.nodes[0].childWord = 0xC0000002u; }},
        {"a group range past the groups", [](StaticMeshData& m) { m.nodes[2].groupCount = 2; }},
        {"fewer node boxes than nodes", [](StaticMeshData& m) { m.nodeBoxes.pop_back(); }},
        {"fewer group boxes than groups", [](StaticMeshData& m) { m.groupBoxes.pop_back(); }},
        {"a node's lists past the lists",
         [](StaticMeshData& m) {
             // Lists 3 and 4 are asked for, but the last list is 3.
             m.nodeLists[2] = {3, 2};
         }},
        {"fewer node list entries than nodes", [](StaticMeshData& m) { m.nodeLists.pop_back(); }},
        {"an index past the positions", [](StaticMeshData& m) { m.lists[1].list = StaticTriangle(0, 1, 3); }},
        {"a first vertex past the positions", [](StaticMeshData& m) { m.lists[0].firstVertex = 4; }},
        {"a first coordinate past the coordinates", [](StaticMeshData& m) { m.lists[0].firstTexCoord = 2; }},
        {"a display list cut short", [](StaticMeshData& m) { m.lists[0].list.resize(9); }},
        {"an occluder index past its vertices",
         [](StaticMeshData& m) {
             m.hasOccluder = true;
             m.occluder = fixture::SquareOccluder(1.0f);
             // The square has vertices 0 to 3, so 4 is the first index out of range.
             m.occluder.indices[5] = 4;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StaticMeshData data = SampleStaticMesh();
        c.spoil(data);
        bool ok = true;
        // Counts up across the cases, so each mesh gets a guid of its own, starting at 101.
        static uint32_t guid = 100;
        eStaticMesh* m = ReadMesh(data, &ok, ++guid);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        // A failed read leaves neither vertex data nor a partly filled tree, so later code sees an
        // empty mesh and not a half-checked one.
        EXPECT_EQ(m->GetVisData(), nullptr);
        EXPECT_EQ(m->GetVisTree().nodes.GetSize(), 0);
    }
    // Some cases can fail after video memory was taken for the lists. Nothing in use at the end
    // means that the failure paths gave it back.
    EXPECT_EQ(video.GetAllocator()->GetUsedSize(), 0u);
}

TEST_F(eStaticModelTest, TruncatedAndBitFlippedMeshesReadSafely) {
    StaticMeshData data = SampleStaticMesh();
    data.hasOccluder = true;
    data.occluder = fixture::SquareOccluder(1.0f);
    DataFileWriter w;
    fixture::WriteStaticMesh(w, data);
    const Bytes whole = w.Finish();
    // Steps of 7 bytes make the cuts fall at changing positions within the words and blocks of the
    // file.
    for (size_t cut = 8; cut < whole.size() - 4; cut += 7) {
        Open(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
        bool ok = true;
        eStaticMesh* m = static_cast<eStaticMesh*>(eStaticMesh::New(&pool, nullptr));
        ok = m->Read(file, &pool);
        EXPECT_FALSE(ok) << "cut at " << cut;
        delete m;
    }
    for (size_t at = 8; at < whole.size(); at += 3) {
        Bytes flipped = whole;
        // The flipped bit moves with the position: bit 0 at byte 8, bit 3 at byte 11, bit 6 at
        // byte 14. High and low bits of counts and indices are both hit over the run.
        flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
        Open(flipped);
        eStaticMesh* m = static_cast<eStaticMesh*>(eStaticMesh::New(&pool, nullptr));
        // A flipped file may still be readable, for instance when the bit belongs to a coordinate.
        // Success is therefore allowed, but the tree and the occluder's indices must then be
        // within range.
        if (m->Read(file, &pool)) {
            EXPECT_TRUE(m->GetVisTree().IsSound()) << at;
            if (const eOcclusionMesh* o = m->GetOccluder())
                for (int i = 0; i < o->indices.GetSize(); ++i) {
                    EXPECT_LT(o->indices[i], o->vertices.GetSize()) << at;
                }
        }
        delete m;
    }
    // Every mesh of both loops has been deleted, so any video memory still in use would be a leak
    // from a failed or damaged read.
    EXPECT_EQ(video.GetAllocator()->GetUsedSize(), 0u);
}

TEST_F(eStaticModelTest, CopyDeletedAfterItsSourceFreesEachRecordOnce) {
    bool ok = false;
    StaticMeshData data = SampleStaticMesh();
    data.hasOccluder = true;
    data.occluder = fixture::SquareOccluder(4.0f);
    eStaticMesh* source = ReadMesh(data, &ok);
    ASSERT_TRUE(ok);
    tMeshShape* shape = NewShape();
    source->SetCollisionShape(shape);
    eStaticMesh* copy = static_cast<eStaticMesh*>(eStaticMesh::New(&pool, nullptr));
    copy->AssignCopy(source);
    // The copy refers to the same vertex data, shape and occluder as its source; equal pointers
    // show that they are shared and not duplicated.
    EXPECT_EQ(copy->GetVisData(), source->GetVisData());
    EXPECT_EQ(copy->GetCollisionShape(), shape);
    EXPECT_EQ(copy->GetOccluder(), source->GetOccluder());
    EXPECT_EQ(copy->GetVisTree().nodes.GetSize(), 3);
    // The source goes first, so the shared records have to outlive it for the copy. The checks
    // below read through them, and deleting the copy then has to release the video memory.
    delete source;
    EXPECT_EQ(copy->GetVisData()->lists.GetSize(), 4);
    EXPECT_EQ(copy->GetCollisionShape(), shape);
    ASSERT_TRUE(copy->HasOccluder());
    EXPECT_EQ(copy->GetOccluder()->vertices.GetSize(), 4);
    delete copy;
    EXPECT_EQ(video.GetAllocator()->GetUsedSize(), 0u);
}

TEST_F(eStaticModelTest, TemplateBlocks) {
    // The template block stores its mesh and mask set as type and id pairs, here (20, 7) and (59,
    // 1). Both objects must exist before the read for the references to find them.
    ASSERT_NE(Create<eStaticMesh>(cGUID(20, 7)), nullptr);
    eCollisionMaskSet* masks = Create<eCollisionMaskSet>(cGUID(59, 1));
    ASSERT_NE(masks, nullptr);
    bool ok = false;
    for (uint32_t version : {6u, 7u, 8u, 9u, 10u, 11u}) {
        SCOPED_TRACE(version);
        fixture::StaticModelTemplateData t;
        t.version = version;
        t.mesh[0] = 20;
        t.mesh[1] = 7;
        t.maskSet[0] = 59;
        t.maskSet[1] = 1;
        t.flag = true;
        eStaticModelTemplate* read = ReadBlock<eStaticModelTemplate>(
            [&](DataFileWriter& w) { fixture::WriteStaticModelTemplate(w, t); }, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        ASSERT_NE(read->GetMesh(), nullptr);
        EXPECT_EQ(read->GetMesh()->GetGUID(), cGUID(20, 7));
        EXPECT_EQ(read->GetCollisionMaskSet(), masks);
        // The flag is written as true throughout, but versions 6 and 7 have to leave it false.
        EXPECT_EQ(read->GetFlag(), version >= 8);
        EXPECT_EQ(read->GetInstanceType(), eStaticModel::Type());
    }
    fixture::StaticModelTemplateData t;
    // One past the newest accepted version: refused, with the block still skipped as a whole.
    t.version = 12;
    ReadBlock<eStaticModelTemplate>([&](DataFileWriter& w) { fixture::WriteStaticModelTemplate(w, t); }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(eStaticModelTest, ModelBlocksPlaceTheModel) {
    bool ok = false;
    for (uint32_t version : {3u, 4u}) {
        SCOPED_TRACE(version);
        eStaticModel* read = ReadBlock<eStaticModel>(
            [&](DataFileWriter& w) { fixture::WriteStaticModel(w, version, fixture::IdentityFrame(1, 2, 3)); }, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_FLOAT_EQ(read->GetLocalToWorld().position.y, 2.0f);
        // Comparing with the mask itself requires both bits to be set; a test for non-zero would
        // accept either one.
        EXPECT_EQ(read->GetGeomFlags() & 0x9000u, 0x9000u);
    }
    ReadBlock<eStaticModel>([&](DataFileWriter& w) { fixture::WriteStaticModel(w, 5, fixture::IdentityFrame()); }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(eStaticModelTest, ResetTakesTheMeshsBoundsAndSizesTheMarks) {
    StaticMeshData data = SampleStaticMesh();
    data.fixedRoom = true;
    // The fourth value is the radius. 12 differs from the 10 of the root's box, so the checks can
    // tell that the visibility volume comes from the sphere and the local box from node 0.
    data.sphere[3] = 12.0f;
    Build(data);
    EXPECT_FLOAT_EQ(model->GetVisVolume().radius, 12.0f);
    EXPECT_NE(model->GetGeomFlags() & eGeom::kNoRoomLookup, 0u);
    // Node 2 is the last of the three, so its mark exists only if Reset sized the array for the
    // whole tree. Marks start at 0, which is why the tests cull with ids from 1 up.
    EXPECT_EQ(model->GetNodeCullId(2), 0u);
    mBox box;
    model->GetLocalAABB(&box);
    EXPECT_FLOAT_EQ(box.max.x, 10.0f) << "node 0's box";
    EXPECT_TRUE(model->GetCollisionVolume().IsEmpty()) << "no shape";

    // Without a template there is no mesh to take bounds from, and Reset must leave empty volumes.
    eStaticModel bare(nullptr);
    bare.Reset(&pool, true);
    bare.GetLocalAABB(&box);
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_TRUE(bare.GetVisVolume().IsEmpty());
}

TEST_F(eStaticModelTest, GroupsAreMarkedOncePerCullAndUndrawnNodesOfferedAgain) {
    Build();
    CullTree(5, Slab(-100, 100));
    EXPECT_EQ(model->GetGroupCullId(0), 5u);
    EXPECT_EQ(model->GetGroupCullId(1), 5u);
    EXPECT_EQ(model->GetGroupCullId(2), 0u) << "not drawn";
    EXPECT_EQ(model->GetGroupCullId(3), 5u);
    // A node's mark speaks for its own groups and not for its children: the root is marked
    // although node 1 below it is not.
    EXPECT_EQ(model->GetNodeCullId(0), 5u);
    EXPECT_EQ(model->GetNodeCullId(1), 0u) << "one of its groups is never done";
    EXPECT_EQ(model->GetNodeCullId(2), 5u);

    // A second view of the same cull: the marks stand.
    CullTree(5, Slab(0, 100));
    // A mark equal to the current cull id means that the group was already handled, so this view
    // has nothing to add for it.
    EXPECT_EQ(model->GetGroupCullId(1), 5u);

    // A later cull offers node 1 again; only the part in view is marked.
    CullTree(6, Slab(0, 100));
    EXPECT_EQ(model->GetNodeCullId(0), 6u);
    EXPECT_EQ(model->GetNodeCullId(1), 0u);
    EXPECT_EQ(model->GetGroupCullId(1), 5u) << "node 1 is outside";
    // Group 3 gets the new id while group 1 keeps 5, so the marks of one tree may come from
    // different culls.
    EXPECT_EQ(model->GetGroupCullId(3), 6u);
}

TEST_F(eStaticModelTest, ScaleOfExactlyOneUsesTheStoredBoxes) {
    Build();
    // Group 3 spans x 8 to 9: outside a slab from 9.5 unless doubled.
    CullTree(1, Slab(9.5f, 100));
    // Node 2's box reaches x = 10 and so touches the slab; it is the group's own box, ending at 9,
    // that keeps the group out.
    EXPECT_EQ(model->GetGroupCullId(3), 0u);
    model->SetScale(2.0f, eGeom::kScaleAxes);
    // The scale reaches the cull through the draw state. Without this copy the walk would still
    // use the old one.
    model->CopyUpdateToDrawState();
    CullTree(2, Slab(9.5f, 100));
    // Doubled, group 3 spans x 16 to 18 and lies inside the slab. Group 1 moves to -18 to -16 and
    // stays outside.
    EXPECT_EQ(model->GetGroupCullId(3), 2u);
    EXPECT_EQ(model->GetGroupCullId(1), 0u);
    // Scaling one axis only: x stays, so group 3 is out again.
    model->SetScale(2.0f, eGeom::kScaleY);
    model->CopyUpdateToDrawState();
    CullTree(3, Slab(9.5f, 100));
    // The mark is still the 2 of the previous cull and not 3, which shows that the group was left
    // out this time.
    EXPECT_EQ(model->GetGroupCullId(3), 2u);
}

TEST_F(eStaticModelTest, OccludedRootCullsTheWholeTree) {
    Build();
    tFlatOcclusion occlusion(&pool);
    ASSERT_TRUE(occlusion.Fill(0.0f));
    dc.SetOcclusionTestBuffer(occlusion.buffer);
    // State 1 asks the occlusion buffer. The root is tested first, and once it is found hidden the
    // walk ends, so neither its groups nor its children are looked at.
    model->CullTree(dc, occlusion.camera, 4, Slab(-100, 100), 0x40, 1, 1.0f);
    for (int g = 0; g < 4; ++g) EXPECT_EQ(model->GetGroupCullId(g), 0u) << g;
    // Without the test (state 2) nothing is asked.
    model->CullTree(dc, occlusion.camera, 4, Slab(-100, 100), 0x40, 2, 1.0f);
    // The same cull id works again here because the hidden root left no marks behind.
    EXPECT_EQ(model->GetGroupCullId(3), 4u);
    // A visible root hands its answer down and the walk goes on.
    ASSERT_TRUE(occlusion.Fill(1.0f));
    // A new id is needed now, since the walk before has marked the groups with 4.
    model->CullTree(dc, occlusion.camera, 7, Slab(-100, 100), 0x40, 1, 1.0f);
    EXPECT_EQ(model->GetGroupCullId(0), 7u);
    EXPECT_EQ(model->GetGroupCullId(3), 7u);
    // The buffer belongs to a local that ends with this test, while the context is a member and
    // lives on, so the pointer is taken out first.
    dc.SetOcclusionTestBuffer(nullptr);
}

TEST_F(eStaticModelTest, NoMaterialSlotsCullsNothing) {
    StaticMeshData data = SampleStaticMesh();
    data.mesh.materialSlots = 0;
    Build(data);
    // The counter is global and may have been raised by earlier tests, so the checks compare with
    // its value at this point.
    const int before = eVideo::s_nStaticModels;
    model->Cull(dc, camera, 9, eViewport(), Slab(-100, 100), 0x40, 2);
    EXPECT_EQ(eVideo::s_nStaticModels, before);
    EXPECT_EQ(model->GetGroupCullId(0), 0u);

    StaticMeshData full = SampleStaticMesh();
    // Build overwrites both pointers without freeing what they held, so the first model and
    // template are deleted here. They are set to null so that the fixture's destructor can't
    // delete them again if Build stops early.
    delete model;
    delete tmpl;
    model = nullptr;
    tmpl = nullptr;
    Build(full);
    model->Cull(dc, camera, 9, eViewport(), Slab(-100, 100), 0x40, 2);
    EXPECT_EQ(eVideo::s_nStaticModels, before + 1);
    EXPECT_EQ(model->GetGroupCullId(0), 9u);
}

TEST_F(eStaticModelTest, TreeOfOneNodeWithoutGroupsQueuesNothing) {
    StaticMeshData data;
    // First group 0, no groups, no children: the smallest tree that has a root.
    data.nodes = {{0, 0, 0}};
    data.nodeBoxes = {NodeBox{-1, -1, -1, 1, 1, 1}};
    data.nodeLists = {{0, 0}};
    data.hasVertexData = false;
    Build(data);
    CullTree(3, Slab(-100, 100));
    // With no group to complete, even the visited root keeps its mark at 0.
    EXPECT_EQ(model->GetNodeCullId(0), 0u);
}

class eStaticModelShapeTest : public eStaticModelTest {
protected:
    // Masks 0x1, 0x2, 0x4 for surfaces 0, 1, 2 through a mask set of the template.
    void SetUp() override {
        // The masks are created before the set is read, because the set's block refers to them by
        // id.
        for (uint32_t i = 0; i < 3; ++i) {
            eCollisionMask* m = Create<eCollisionMask>(cGUID(126, i + 1));
            ASSERT_NE(m, nullptr);
            m->SetCollisionBits(1u << i);
        }
        DataFileWriter w;
        w.Begin(1).ObjectBlock("Set").S32(4);
        for (uint32_t i = 0; i < 3; ++i) w.Reference(126, 126, i + 1);
        // The fourth entry is a null reference, so surface 3 is within the set but has no mask.
        w.Reference(0, 0, 0);
        w.End();
        Open(w.Finish());
        maskSet = Create<eCollisionMaskSet>(cGUID(59, 9));
        ASSERT_TRUE(maskSet->Read(file, &pool));
    }
    void BuildWithShape(const std::vector<eMeshShapeNode>& nodes, const std::vector<eMeshShapeTriList>& lists) {
        Build();
        shape = NewShape();
        shape->SetSphere(mSphere(mVec3(1, 2, 3), 4));
        shape->GetNodes().SetSize(static_cast<int>(nodes.size()), eMeshShapeNode{});
        for (size_t i = 0; i < nodes.size(); ++i) shape->GetNodes()[static_cast<int>(i)] = nodes[i];
        shape->GetTriLists().SetSize(static_cast<int>(lists.size()), eMeshShapeTriList{});
        for (size_t i = 0; i < lists.size(); ++i) shape->GetTriLists()[static_cast<int>(i)] = lists[i];
        mesh->SetCollisionShape(shape);
        tmpl->SetCollisionMaskSet(maskSet);
        // Build has already reset the model, but at that time the mesh had no shape. This second
        // Reset works out the masks of the shape's nodes, so shape and mask set must be assigned
        // before it.
        model->Reset(&pool, true);
    }
    static eMeshShapeTriList List(uint16_t surface, bool last) {
        eMeshShapeTriList l;
        // The low part holds a count of one triangle. The flag ends the leaf: a leaf's lists run
        // from its first one up to and including the one that has it.
        l.countAndFlags = static_cast<uint16_t>(1 | (last ? eMeshShapeTriList::kLeafEnd : 0));
        l.surface = surface;
        return l;
    }

    eCollisionMaskSet* maskSet = nullptr;
    tMeshShape* shape = nullptr;
};

TEST_F(eStaticModelShapeTest, NodeMasksAreTheUnionBeneath) {
    // Node 0: children 1 and 2 (bits 31 and 30 from index 1). Node 1: a leaf of tri
    // lists 0 and 1 (1 ends it). Node 2: a leaf whose first tri list ends it.
    BuildWithShape({{0xC0000001u, 0}, {0u, 0}, {2u, 0}},
                   {List(0, false), List(1, true), List(2, true), List(3, true)});
    // Lists 0 and 1 have surfaces 0 and 1, so the leaf's mask is 0x1 | 0x2 = 0x3.
    EXPECT_EQ(model->GetMeshShapeCollisionMask(1), 0x3u);
    EXPECT_EQ(model->GetMeshShapeCollisionMask(2), 0x4u) << "exactly its one tri list";
    // The root joins its children: 0x3 | 0x4 = 0x7. List 3 belongs to no leaf and has no part in
    // it.
    EXPECT_EQ(model->GetMeshShapeCollisionMask(0), 0x7u);
    EXPECT_FLOAT_EQ(model->GetCollisionVolume().radius, 4.0f);
    // This lookup goes by surface and not by node: surface 1 has the second mask, 0x2.
    EXPECT_EQ(model->GetCollisionMask(1).Get()->GetCollisionBits(), 0x2u);
    EXPECT_EQ(model->GetCollisionMask(3).Get(), nullptr) << "a null entry adds nothing";
    // Surface 4 lies past the four entries and gives null just like the empty entry.
    EXPECT_EQ(model->GetCollisionMask(4).Get(), nullptr);
}

TEST_F(eStaticModelShapeTest, ThreeChildrenAndCyclesEnd) {
    // Node 0 has three children from index 1 (bits 31, 30, 29); node 3 names node 0
    // again, which ends as a cycle adding nothing.
    BuildWithShape({{0xE0000001u, 0}, {0u, 0}, {1u, 0}, {0x80000000u, 0}},
                   {List(0, true), List(2, true)});
    EXPECT_EQ(model->GetMeshShapeCollisionMask(1), 0x1u);
    EXPECT_EQ(model->GetMeshShapeCollisionMask(2), 0x4u);
    // The walk comes from node 0, which is still being worked out when node 3 points back to it.
    // Node 3 therefore ends with no bits, not with the root's 0x5.
    EXPECT_EQ(model->GetMeshShapeCollisionMask(3), 0x0u);
    // Leaf 1 gives 0x1, leaf 2 gives 0x4 and node 3 nothing: 0x5.
    EXPECT_EQ(model->GetMeshShapeCollisionMask(0), 0x5u);
}

TEST_F(eStaticModelShapeTest, CastsGoToTheShape) {
    BuildWithShape({{0u, 0}}, {List(0, true)});
    mCollideHit hit{};
    eCollisionInfo info;
    EXPECT_TRUE(model->CastRay(info, mRay(mVec3(0, 0, 0), mVec3(1, 0, 0)), &hit));
    // The 0.5 that tMeshShape::CastRay writes arrives as the hit distance.
    EXPECT_FLOAT_EQ(hit.distance, 0.5f);
}

TEST_F(eStaticModelTest, ActiveModelsLiveInTheStaticCollisionTree) {
    // The static tree belongs to the physics instance, so that must exist before the model is made
    // active.
    ASSERT_TRUE(ePhysics::Initialize());
    {
        Build();
        eCollisionGeomAABBTree& tree = ePhysics::Get()->GetBroadphase()->GetStaticGeomTree();
        eCollisionGeomAABBObject entry;
        // The entry is just a search key; setting the geom is enough for FindObject to match on
        // it.
        entry.geom = model;
        EXPECT_EQ(tree.FindObject(entry), nullptr);
        // The first argument holds the flags to set and the second those to clear. Setting kActive
        // puts the model into the tree and clearing it takes the model out.
        model->SetGeomFlagsOnOff(eGeom::kActive, 0);
        EXPECT_NE(tree.FindObject(entry), nullptr);
        model->SetGeomFlagsOnOff(0, eGeom::kActive);
        EXPECT_EQ(tree.FindObject(entry), nullptr);
        // Made active once more, so that the delete below meets a model that is still in the tree.
        model->SetGeomFlagsOnOff(eGeom::kActive, 0);
        delete model;
        // Set to null so that the fixture's destructor doesn't delete the model a second time.
        model = nullptr;
        EXPECT_EQ(tree.FindObject(entry), nullptr) << "the destructor leaves the tree";
    }
    ePhysics::Uninitialize();
}

// --- Drawing ---------------------------------------------------------------------------------------

class eStaticModelDrawTest : public eStaticModelTest {
protected:
    void SetUp() override { m_host.Up(); }
    void TearDown() override { m_host.Down(); }
    // Draws group i of a node and answers the decoded triangles.
    std::vector<host::GXDecodedPrimitive> DrawGroup(int node, int i) {
        eDrawContext::eInfo info{};
        // Packed as the cull does it, node in the upper half and group within the node in the
        // lower: group 1 of node 2 is 0x20001.
        info.index = (static_cast<unsigned int>(node) << 16) | static_cast<unsigned int>(i);
        // A template without a material: the constant part sends the transform alone.
        const eDrawContext::eState state(dc, camera, nullptr, &materialTemplate, 0, 0, 1, 0, nullptr, 3, 0);
        // Taking the primitives also empties the record, so what is returned below comes from this
        // draw and not from an earlier one.
        host::TakeGXPrimitives();
        model->Draw(dc, camera, info, state);
        return host::TakeGXPrimitives();
    }
    static void ExpectColour(const GXColor& c, int r, int g, int b) {
        EXPECT_EQ(c.r, r);
        EXPECT_EQ(c.g, g);
        EXPECT_EQ(c.b, b);
    }

    RenderStateHost m_host;
    eMaterialTemplate materialTemplate{nullptr};
};

TEST_F(eStaticModelDrawTest, ArraysStartAtTheListsFirstVertexAndCoordinate) {
    StaticMeshData data = SampleStaticMesh();
    data.lists[1].firstVertex = 1;
    data.lists[1].firstTexCoord = 1;
    Build(data);
    const eStaticMeshVisData* vis = mesh->GetVisData();
    const std::vector<host::GXDecodedPrimitive> drawn = DrawGroup(1, 0);  // list 1
    // First vertex 1 times three values gives element 3. The stride of 6 is three 16-bit values.
    EXPECT_EQ(host::GXArrayBaseOf(GX_VA_POS), &vis->positions[3]);
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_POS), 6);
    // Normals come from the engine's shared table, so the list's first vertex does not move their
    // base.
    EXPECT_EQ(host::GXArrayBaseOf(GX_VA_NRM), eNormalTable::s_normalTable);
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_NRM), 3);
    // First coordinate 1 times two values gives element 2, and two 16-bit values make the stride
    // of 4.
    EXPECT_EQ(host::GXArrayBaseOf(GX_VA_TEX0), &vis->texCoords[2]);
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_TEX0), 4);
    // Colours are offset by the first vertex, as positions are, and not by the first coordinate.
    EXPECT_EQ(host::GXArrayBaseOf(GX_VA_CLR0), &vis->colours[1]) << "lighting mode 1: the mesh's colours";
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_CLR0), 2);
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_NRM), GX_INDEX8) << "format 1: 8-bit normal indices";
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_POS), GX_INDEX16);

    // Vertices 1, 2 and 3 of the mesh: their stored fixed-point positions and colours.
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].vertices.size(), 3u);
    const float expected[3][3] = {{1024, 0, 0}, {0, 0, 1024}, {0, 1024, 0}};
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(drawn[0].vertices[v].position[c], expected[v][c]) << v;
    ExpectColour(drawn[0].vertices[0].color[0], 0, 255, 0);  // 0x07E0
    ExpectColour(drawn[0].vertices[1].color[0], 0, 0, 255);  // 0x001F
    // Texture coordinates from coordinate 1 on, 12 fractional bits: (1, 0), (0, 1), (1, 1).
    EXPECT_FLOAT_EQ(drawn[0].vertices[0].texCoord[0][0], 1.0f);
    EXPECT_FLOAT_EQ(drawn[0].vertices[2].texCoord[0][1], 1.0f);
    EXPECT_EQ(host::GXRefusedGeometry(), 0u);
}

TEST_F(eStaticModelDrawTest, ColoursFromTheInstanceRecordElseTheConstant) {
    StaticMeshData data = SampleStaticMesh();
    // Mode 2 leaves the mesh's own colours unused: they come from the instance record if it has
    // enough of them, otherwise from one constant.
    data.mesh.lightingMode = 2;
    Build(data);
    // 0x8410 widened: red and blue 16 of 31, green 32 of 63.
    std::vector<host::GXDecodedPrimitive> drawn = DrawGroup(0, 0);
    // With a stride of 0 every index reads the same entry, so a single constant colours the whole
    // list.
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_CLR0), 0);
    ASSERT_EQ(drawn.size(), 1u);
    ExpectColour(drawn[0].vertices[2].color[0], 132, 130, 132);

    bool ok = false;
    fixture::InstanceDataRecord full;
    full.instanceGUID[1] = 1;
    full.meshId = 5;
    full.hasColours = true;
    full.rigid = {0xF800, 0xF800, 0x001F, 0x0000};
    // The same instance, but under mesh id 6 and with two colours. The id is what selects between
    // the two records in the lookups below.
    fixture::InstanceDataRecord shortRecord = full;
    shortRecord.meshId = 6;
    shortRecord.rigid = {0xF800, 0xF800};
    eMeshInstanceDataManager* m = ReadBlock<eMeshInstanceDataManager>(
        [&](DataFileWriter& w) { fixture::WriteInstanceDataManager(w, 5, {full, shortRecord}); }, &ok);
    ASSERT_TRUE(ok);
    m->SetGUID(cGUID(757, 1));
    ASSERT_TRUE(cManager::Add(m));

    // The key is the instance guid (0, 1) together with mesh id 5, as written in the full record.
    model->SetInstanceLighting(m->GetInstanceData(cGUID(0, 1), 5));
    drawn = DrawGroup(0, 0);
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_CLR0), 2);
    ASSERT_EQ(drawn.size(), 1u);
    ExpectColour(drawn[0].vertices[0].color[0], 255, 0, 0);
    // Vertex 2 takes the record's third colour, 0x001F, which shows that the colours are indexed
    // by vertex.
    ExpectColour(drawn[0].vertices[2].color[0], 0, 0, 255);

    // Two colours where the list reaches three: not used.
    model->SetInstanceLighting(m->GetInstanceData(cGUID(0, 1), 6));
    drawn = DrawGroup(0, 0);
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_CLR0), 0);
    ASSERT_EQ(drawn.size(), 1u);
    ExpectColour(drawn[0].vertices[0].color[0], 132, 130, 132);
}

TEST_F(eStaticModelDrawTest, NothingForAGroupTheTablesDoNotHold) {
    Build();
    // Node 2 starts at list 3, so group 1 would need list 4 of four.
    EXPECT_TRUE(DrawGroup(2, 1).empty());
    // The tree has three nodes, so node 7 has no entry to start from.
    EXPECT_TRUE(DrawGroup(7, 0).empty());
    EXPECT_EQ(host::GXDisplayListCalls(), 0u);
}

TEST_F(eStaticModelTest, CameraCentredModelsCullAroundTheCamera) {
    Build();
    mOCS placed = mOCS::Identity();
    // Far enough that no box of the model, at most 10 units from its centre, reaches a view within
    // 5 of the origin.
    placed.position.Set(100.0f, 0.0f, 0.0f);
    model->SetLocalToWorld(placed);
    model->CopyUpdateToDrawState();
    tFlatOcclusion occlusion(&pool);
    ASSERT_TRUE(occlusion.Fill(0.0f));
    dc.SetOcclusionTestBuffer(occlusion.buffer);
    // Placed at x = 100, the model lies outside a view of x within 5 of the origin.
    model->Cull(dc, camera, 1, eViewport(), Slab(-5, 5), 0x40, 2);
    EXPECT_EQ(model->GetGroupCullId(0), 0u);
    // Camera-centred, it is culled where the camera stands (the origin), with no
    // occlusion test although the buffer hides everything.
    model->SetGeomFlagsOnOff(eGeom::kStaticModelMark, 0);
    // The flag is read from the draw state as well, so it has to be copied before the next cull.
    model->CopyUpdateToDrawState();
    model->Cull(dc, camera, 2, eViewport(), Slab(-5, 5), 0x40, 1);
    EXPECT_EQ(model->GetGroupCullId(0), 2u);
    // Node 2's box starts at x = 1 and is in view, so the walk gets as far as the group and
    // rejects it by its own box.
    EXPECT_EQ(model->GetGroupCullId(3), 0u) << "x 8 to 9 lies outside";
    dc.SetOcclusionTestBuffer(nullptr);
}

TEST_F(eStaticModelTest, OccluderVolumeWithoutAnOccluderIsATinyBoxAtTheModel) {
    Build();
    mOCS placed = mOCS::Identity();
    placed.position.Set(3.0f, 4.0f, 5.0f);
    model->SetLocalToWorld(placed);
    model->CopyUpdateToDrawState();
    mBox box;
    model->GetOccluderVolume(0, &box);
    // The box reaches 0.001 to each side of the position: 3 - 0.001 = 2.999 in x and 5 + 0.001 =
    // 5.001 in z.
    EXPECT_NEAR(box.min.x, 2.999f, 1e-5f);
    EXPECT_NEAR(box.max.z, 5.001f, 1e-5f);
}

// A static model drawn into the frame buffer: pixel projection (y down), the vertex
// colour passed through, the engine's vertex formats.
class eStaticModelPixelTest : public fixture::GXDraw, public meshtest::MeshSetup {
protected:
    void SetUp() override {
        fixture::GXDraw::SetUp();
        // The draw picks one of these vertex formats, so they have to be set up before it.
        eVideoPlatform::ConfigureVertexFormats();
        // With an identity view the model's own placement alone decides which pixels its vertices
        // land on.
        eVideoPlatform::s_rstate.view = mMatrix4::Identity();
        // Marks the remembered format as unknown, so that the first draw sets its format instead
        // of relying on what an earlier test left.
        eVideoPlatform::s_rstate.vertexFormat = eVideoPlatform::kVertexFormatUnknown;
    }
    void TearDown() override {
        delete model;
        delete tmpl;
        // The render state is global; clearing it keeps this test's view and format out of the
        // tests that follow.
        eVideoPlatform::s_rstate = {};
        fixture::GXDraw::TearDown();
    }

    eStaticModelTemplate* tmpl = nullptr;
    eStaticModel* model = nullptr;
};

TEST_F(eStaticModelPixelTest, TrianglesAppearWhereTheyProject) {
    // One node, one group: a right triangle of one model unit (1024 fixed-point
    // steps) along x and y, all red.
    StaticMeshData data = meshtest::UnitTriangleMesh(0xF800);
    data.lists = {{0, 0, StaticTriangle(0, 1, 2)}};
    eStaticMesh* mesh = Create<eStaticMesh>(cGUID(20, 0x91));
    DataFileWriter w;
    fixture::WriteStaticMesh(w, data);
    Open(w.Finish());
    ASSERT_TRUE(mesh->Read(file, &pool));
    tmpl = static_cast<eStaticModelTemplate*>(eStaticModelTemplate::New(&pool, nullptr));
    tmpl->SetMesh(mesh);
    model = static_cast<eStaticModel*>(eStaticModel::New(&pool, nullptr));
    model->SetTemplate(tmpl);
    model->Reset(&pool, true);
    // A model unit is 100 pixels; the origin at pixel (200, 100).
    model->SetLocalToWorld(mOCS(mVec3(200, 100, 0), mBasis(mVec3(100, 0, 0), mVec3(0, 100, 0), mVec3(0, 0, 1))));
    model->CopyUpdateToDrawState();

    // A dark blue background differs from both the red triangle and black, so an untouched pixel
    // can be told from one drawn without colour.
    Fill(GXColor{0, 0, 64, 255});
    eDrawContext dc;
    eCamera camera;
    // A zeroed info has index 0, which is group 0 of node 0.
    eDrawContext::eInfo info{};
    eMaterialTemplate materialTemplate(nullptr);
    const eDrawContext::eState state(dc, camera, nullptr, &materialTemplate, 0, 0, 1, 0, nullptr, 3, 0);
    model->Draw(dc, camera, info, state);
    EXPECT_EQ(host::GXRefusedGeometry(), 0u);
    // Corners (200, 100), (300, 100), (200, 200): inside near the right angle, outside
    // beyond the hypotenuse.
    ExpectNear(At(210, 110), GXColor{255, 0, 0, 255}, 0);
    // The hypotenuse is the line x + y = 400. This point and the next both add up to 395 and lie
    // just inside.
    ExpectNear(At(290, 105), GXColor{255, 0, 0, 255}, 0);
    ExpectNear(At(205, 190), GXColor{255, 0, 0, 255}, 0);
    // 260 + 160 = 420, past the hypotenuse though still within the triangle's bounding square. The
    // two points after it lie left of x = 200 and above y = 100.
    ExpectNear(At(260, 160), GXColor{0, 0, 64, 255}, 0);
    ExpectNear(At(190, 150), GXColor{0, 0, 64, 255}, 0);
    ExpectNear(At(250, 95), GXColor{0, 0, 64, 255}, 0);
}

}  // namespace
