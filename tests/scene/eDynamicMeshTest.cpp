// Dynamic meshes: the block and its platform data, the derived tables, node lookups,
// malformed and damaged files, shared drawable data, and the skinning arithmetic
// against values worked out by hand.
#include "scene/eDynamicMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tests/scene/MeshFixture.h"

namespace {

using fixture::DynamicMeshData;
using fixture::ListVertex;
using fixture::SkinVertexData;
using meshtest::Bytes;
using meshtest::DataFileWriter;
using meshtest::MeshTest;

// A vertex with its own weights, which are shares of 255; with four influences the fourth weight
// is what the three leave over. So {0, 0, 0} in the sample puts the full weight on the fourth
// bone. The default normal is the unit z axis, at 64 steps to the unit.
SkinVertexData Weighted(int16_t x, int16_t y, int16_t z, std::array<uint8_t, 4> bones, std::array<uint8_t, 3> w,
                        int8_t nx = 0, int8_t ny = 0, int8_t nz = 64) {
    SkinVertexData v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    for (int i = 0; i < 4; ++i) v.bones[i] = bones[i];
    for (int i = 0; i < 3; ++i) v.weights[i] = w[i];
    v.normal[0] = nx;
    v.normal[1] = ny;
    v.normal[2] = nz;
    return v;
}

// The position index of each corner is repeated in the third field, while the second just numbers
// the corners 0 to 2. All three corners share one texture index, so a test can push that index out
// of range alone.
std::vector<ListVertex> TriangleVertices(uint16_t a, uint16_t b, uint16_t c, uint16_t tex = 0) {
    return {{a, 0, a, tex}, {b, 1, b, tex}, {c, 2, c, tex}};
}

// Three nodes (root, spine, head), two bones on spine and head, an occluder following
// the head, four rigid vertices and five skin vertices (a run of two, then one each
// of two, three and four influences), one state with one slot holding a rigid list
// of two display lists and a skinned list.
DynamicMeshData SampleDynamicMesh() {
    // The counts fit each other with nothing to spare, so the malformed cases can break a rule by
    // raising a single number by one. Tests take a fresh copy and change just the fields they are
    // about.
    DynamicMeshData m;
    m.mesh.customLODDistances = true;
    m.mesh.lodDistances = {1.0f, 10.0f, 20.0f, 30.0f};
    m.nodes = {{-1, fixture::IdentityFrame(), "Root"},
               {0, fixture::IdentityFrame(0, 1, 0), "Spine"},
               {1, fixture::IdentityFrame(0, 0, 2), "Head"}};
    m.nodeOrder = {0, 1, 2};
    // Bones follow consecutive nodes from here on: bone 0 is node 1 and bone 1 is node 2. With
    // three nodes this is the highest start that two bones allow.
    m.firstBoneNode = 1;
    m.bones = {fixture::IdentityFrame(), fixture::IdentityFrame()};
    m.occluders = 1;
    m.firstOccluderNode = 2;
    m.occluderMeshes = {{fixture::SquareOccluder(0.5f)}};
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    m.texCoords = {0, 0, 1, 0, 0, 1, 1, 1};
    m.objectColours = {1, 2, 3, 4};
    // The first entry starts a run of two on bone 0 and holds the run's length. The second lies
    // inside that run, so its own length of 0 is not used as the start of a run.
    m.skinVertices = {fixture::RunStart(0, 0, 0, 0, 2), fixture::RunStart(1, 0, 0, 0, 0),
                      Weighted(0, 1, 0, {0, 1, 0, 0}, {128, 127, 0}), Weighted(0, 0, 1, {0, 1, 1, 0}, {85, 85, 85}),
                      Weighted(1, 1, 1, {0, 1, 1, 1}, {0, 0, 0})};
    m.skinColours = {5, 6, 7, 8, 9};
    fixture::DynamicStateData state;
    fixture::ObjectListData rigid;
    // The indices in the lists count from this vertex. The highest one, 2, reaches position 1 + 2
    // = 3, the last of the four; the texture indices work the same way from firstTexCoord.
    rigid.firstVertex = 1;
    rigid.firstTexCoord = 1;
    rigid.node = 2;
    rigid.lists = {fixture::TriangleList(TriangleVertices(0, 1, 2, 2), false),
                   fixture::TriangleList(TriangleVertices(0, 1, 2), false)};
    fixture::SkinListData skin;
    // The skin vertices are grouped by number of influences, one to four, and the four counts must
    // cover no more than exist: 2 + 1 + 1 + 1 = 5. The first count is in vertices, not runs, so a
    // run of two counts as 2.
    skin.influenceCounts[0] = 2;
    skin.influenceCounts[1] = 1;
    skin.influenceCounts[2] = 1;
    skin.influenceCounts[3] = 1;
    skin.lists = {fixture::TriangleList(TriangleVertices(0, 2, 4, 3), true)};
    state.objects = {{rigid}};
    state.skins = {{skin}};
    m.states = {state};
    return m;
}

class eDynamicMeshTest : public MeshTest {
protected:
    // The sentinel is written straight after the mesh, so a reader that takes too few or too many
    // bytes is noticed even when the fields it read look right.
    Bytes File(const DynamicMeshData& m, bool sentinel = true) {
        DataFileWriter w;
        fixture::WriteDynamicMesh(w, m);
        if (sentinel) WriteSentinel(w);
        return w.Finish();
    }
    // The sentinel is checked right after the read, while the file still stands where the mesh
    // left it. The mesh is returned even if the read failed, so tests can check that it was left
    // empty. It is also recorded in made, which owns it unless a test clears that list.
    eDynamicMesh* Read(const DynamicMeshData& m, bool* ok) {
        Open(File(m));
        eDynamicMesh* mesh = ReadNew<eDynamicMesh>(ok);
        sentinelFollows = SentinelFollows();
        return mesh;
    }
};

TEST_F(eDynamicMeshTest, ReadsSkeletonDrawableDataAndDerivedTables) {
    config.fDynamicMeshLODScale = 5.0f;
    DynamicMeshData data = SampleDynamicMesh();
    // Two thresholds are written for a mesh with one state, so the second must be dropped.
    data.thresholds = {7.0f, 8.0f};
    bool ok = false;
    eDynamicMesh* mesh = Read(data, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);

    ASSERT_EQ(mesh->GetNumNodes(), 3);
    EXPECT_EQ(mesh->GetNodeIndex(cName("head"), 0), 2);
    // The second argument is the node at which the search starts. Spine is node 1, so it is found
    // from 1 but not from 2.
    EXPECT_EQ(mesh->GetNodeIndex(cName("spine"), 1), 1);
    EXPECT_EQ(mesh->GetNodeIndex(cName("spine"), 2), -1);
    EXPECT_EQ(mesh->GetNodeIndex(cName("head"), 3), -1) << "a start past the last node";
    EXPECT_EQ(mesh->GetNodeIndex(cName("Head"), 0), -1) << "names are stored in lower case";
    EXPECT_EQ(mesh->GetNodeIndex(cName(""), 0), -1);
    EXPECT_EQ(mesh->GetFirstBoneNode(), 1);
    EXPECT_EQ(mesh->GetNumBones(), 2);

    EXPECT_EQ(mesh->GetNumStates(), 1);
    EXPECT_TRUE(mesh->HasObjects(0, 0));
    EXPECT_TRUE(mesh->HasSkins(0, 0));
    EXPECT_TRUE(mesh->HasSkin());
    // State or slot numbers out of range, including negative ones, answer false, so callers need
    // no range check of their own.
    EXPECT_FALSE(mesh->HasObjects(1, 0));
    EXPECT_FALSE(mesh->HasObjects(0, 1));
    EXPECT_FALSE(mesh->HasSkins(-1, 0));

    // Distances: the custom table raised to the configured minimum of 5.
    const float expected[4] = {5.0f, 10.0f, 20.0f, 30.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(mesh->GetLODDistance(i), expected[i]) << i;
    // Thresholds follow the state count.
    ASSERT_EQ(mesh->GetImpulseDestructionThresholds().GetSize(), 1);
    EXPECT_FLOAT_EQ(mesh->GetImpulseDestructionThresholds()[0], 7.0f);

    const eDynamicMeshVisData* vis = mesh->GetVisData();
    ASSERT_NE(vis, nullptr);
    // The drawable data must come from the video pool, not from the pool that the mesh itself is
    // made in.
    EXPECT_EQ(cMemPool::GetPoolFromPtr(vis), &video);
    const eDynamicMeshObjectTriList& rigid = vis->states[0].objects[0][0];
    EXPECT_EQ(rigid.node, 2);
    EXPECT_EQ(rigid.firstVertex, 1);
    ASSERT_EQ(rigid.displayLists.count, 2);
    for (int l = 0; l < 2; ++l) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(rigid.displayLists.lists[l]) % 32, 0u);
        // 3 + 3 x 7 = 24 bytes, rounded up to the next multiple of 32.
        EXPECT_EQ(rigid.displayLists.sizes[l], 32u) << "3 + 3 x 7 bytes padded to 32";
        EXPECT_EQ(cMemPool::GetPoolFromPtr(rigid.displayLists.lists[l]), &video);
    }
    EXPECT_EQ(rigid.displayLists.GetListIndex(0), 0);
    // Level 3 asks for more than the two lists there are, so the index is held at the last one, 1.
    EXPECT_EQ(rigid.displayLists.GetListIndex(3), 1) << "farther levels draw the last list";
    EXPECT_EQ(rigid.displayLists.vertexReach, 3);
    EXPECT_EQ(rigid.displayLists.texCoordReach, 3);
    const eDynamicMeshSkinTriList& skin = vis->states[0].skins[0][0];
    EXPECT_EQ(skin.GetNumSkinVertices(), 5);
    EXPECT_EQ(vis->skinVertices[0].GetRunLength(), 2u);
    EXPECT_EQ(vis->skinVertices[2].bone1, 1);
    EXPECT_EQ(vis->skinVertices[2].weights[0], 128);
    EXPECT_EQ(vis->skinVertices[2].normal[2], 64);
}

TEST_F(eDynamicMeshTest, OccludersReadPerState) {
    DynamicMeshData data = SampleDynamicMesh();
    // Two occluder states (the drawable data has one): two occluders following the
    // spine and head, then one; the fields after them still in place.
    data.occluders = 2;
    // The occluders follow consecutive nodes from this one, so the two of the first state take
    // nodes 1 and 2. The second state fills just the first of those places.
    data.firstOccluderNode = 1;
    fixture::OccluderData tri;
    tri.strip = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, -1}};
    tri.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    tri.indices = {0, 2, 1};
    // The bounds are stored as the minimum corner, then the maximum: (0, 0, 0) and (1, 0, 1).
    const float box[6] = {0, 0, 0, 1, 0, 1};
    std::copy(box, box + 6, tri.bounds);
    data.occluderMeshes = {{fixture::SquareOccluder(2.0f), tri}, {fixture::SquareOccluder(3.0f)}};
    // The sphere comes after the occluders in the block. A wrong length read for either occluder
    // state would therefore shift this value, which makes it a check on the reader's position.
    data.sphere[3] = 6.5f;
    bool ok = false;
    eDynamicMesh* mesh = Read(data, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    EXPECT_EQ(mesh->GetNumOccluders(), 2);
    EXPECT_EQ(mesh->GetFirstOccluderNode(), 1);
    ASSERT_EQ(mesh->GetNumOccluderStates(), 2);
    EXPECT_EQ(mesh->GetNumOccluders(0), 2);
    EXPECT_EQ(mesh->GetNumOccluders(1), 1);
    const eOcclusionMesh* o = mesh->GetOccluder(0, 1);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->strip.GetSize(), 3);
    EXPECT_EQ(o->strip[2], mVec4(0, 0, 1, -1));
    ASSERT_EQ(o->vertices.GetSize(), 3);
    EXPECT_EQ(o->vertices[1], mVec3(1, 0, 0));
    ASSERT_EQ(o->indices.GetSize(), 3);
    EXPECT_EQ(o->indices[1], 2);
    EXPECT_EQ(o->bounds.max, mVec3(1, 0, 1));
    ASSERT_NE(mesh->GetOccluder(1, 0), nullptr);
    EXPECT_FLOAT_EQ(mesh->GetOccluder(1, 0)->bounds.min.x, -3.0f);
    // The second state has a single occluder, so index 1 gives null there although the first state
    // has two. A state past the end and a negative index give null as well.
    EXPECT_EQ(mesh->GetOccluder(1, 1), nullptr);
    EXPECT_EQ(mesh->GetOccluder(2, 0), nullptr);
    EXPECT_EQ(mesh->GetOccluder(0, -1), nullptr);
    EXPECT_FLOAT_EQ(mesh->GetBoundingSphere().radius, 6.5f) << "the bounds follow the occluders";
    // The drawable states are counted apart from the occluder states, so two of the latter leave
    // this at 1.
    EXPECT_EQ(mesh->GetNumStates(), 1);
}

TEST_F(eDynamicMeshTest, LookAtAndIkRecords) {
    DynamicMeshData data = SampleDynamicMesh();
    // The last nine numbers are the rest basis, axis by axis: X is (0, 1, 0), Y is (-1, 0, 0) and
    // Z is (0, 0, 1). This is why Y.x is checked against -1 below.
    data.lookAts = {{"Look", 2, fixture::IdentityFrame(1, 2, 3), {0, 1, 0, -1, 0, 0, 0, 0, 1}}};
    fixture::IkControlData chain;
    chain.name = "LeftArm";
    chain.effector = fixture::IdentityFrame(0, 0, 4);
    chain.spare = 9;
    chain.chainNodes = {1, 2};
    // Runs parallel to chainNodes, one entry per node. The -1 must come through the read as it is,
    // not be refused as out of range.
    chain.chainJoints = {0, -1};
    data.ikControls = {chain};
    fixture::IkJointData joint;
    joint.name = "Elbow";
    joint.type = 1;
    joint.childFrame = fixture::IdentityFrame(5, 0, 0);
    // One low limit and one high limit are set on different axes, so mixing up the two vectors or
    // their components would show.
    joint.low[0] = -10.0f;
    joint.high[2] = 45.0f;
    joint.spareFlag = true;
    data.ikJoints = {joint};
    bool ok = false;
    eDynamicMesh* mesh = Read(data, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    ASSERT_EQ(mesh->GetLookAts().GetSize(), 1);
    const eDynamicMeshLookAt& look = mesh->GetLookAts()[0];
    EXPECT_TRUE(look.name == cName("look")) << "lower-cased";
    EXPECT_EQ(look.node, 2);
    EXPECT_FLOAT_EQ(look.frame.position.z, 3.0f);
    EXPECT_FLOAT_EQ(look.restBasis.Y.x, -1.0f);
    ASSERT_EQ(mesh->GetIkControls().GetSize(), 1);
    const eDynamicMeshIkControl& c = mesh->GetIkControls()[0];
    EXPECT_TRUE(c.name == cName("leftarm"));
    EXPECT_FLOAT_EQ(c.effector.position.z, 4.0f);
    EXPECT_EQ(c.spare, 9);
    ASSERT_EQ(c.chainNodes.GetSize(), 2);
    EXPECT_EQ(c.chainNodes[1], 2);
    EXPECT_EQ(c.chainJoints[1], -1);
    ASSERT_EQ(mesh->GetIkJoints().GetSize(), 1);
    const eDynamicMeshIkJoint& j = mesh->GetIkJoints()[0];
    EXPECT_TRUE(j.name == cName("elbow"));
    EXPECT_EQ(j.type, 1);
    EXPECT_FLOAT_EQ(j.childFrame.position.x, 5.0f);
    EXPECT_FLOAT_EQ(j.lowLimits.x, -10.0f);
    EXPECT_FLOAT_EQ(j.highLimits.z, 45.0f);
    EXPECT_TRUE(j.spareFlag);
}

TEST_F(eDynamicMeshTest, OlderBlocks) {
    // Blocks before version 10 carry no lighting mode, and the mesh then takes this configured
    // value. It differs from the 7 written below, so the test can tell where the mode came from.
    config.dynamicMeshBakeMode = 3;
    for (uint32_t version : {9u, 10u, 11u, 12u}) {
        SCOPED_TRACE(version);
        DynamicMeshData data = SampleDynamicMesh();
        data.version = version;
        data.mesh.lightingMode = 7;
        data.mesh.shownInSpecialViews = true;
        data.thresholds = {4.0f};
        bool ok = false;
        eDynamicMesh* mesh = Read(data, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        // Each version adds one field: the lighting mode in 10, the thresholds in 11 and the
        // special-view flag in 12. A block without the field must give the fallback and still end
        // at the sentinel.
        EXPECT_EQ(mesh->GetLightingMode(), version < 10 ? 3 : 7);
        EXPECT_EQ(mesh->IsShownInSpecialViews(), version >= 12);
        EXPECT_FLOAT_EQ(mesh->GetImpulseDestructionThresholds()[0], version >= 11 ? 4.0f : 0.0f);
    }
    // The versions just outside the accepted range of 9 to 12. The read fails, yet the sentinel
    // still follows, so the unknown block is skipped as a whole and what comes after it stays
    // readable.
    for (uint32_t version : {8u, 13u}) {
        SCOPED_TRACE(version);
        DynamicMeshData data = SampleDynamicMesh();
        data.version = version;
        bool ok = true;
        eDynamicMesh* mesh = Read(data, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(mesh->GetNumNodes(), 0);
    }
}

TEST_F(eDynamicMeshTest, PlatformBlockOfVersionZeroOrNoDrawableData) {
    DynamicMeshData data = SampleDynamicMesh();
    // Platform version 0 is not an error: the read succeeds, but nodes and drawable data are left
    // out, and the lookups must cope with null drawable data.
    data.platformVersion = 0;
    bool ok = false;
    eDynamicMesh* mesh = Read(data, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    EXPECT_EQ(mesh->GetNumNodes(), 0);
    EXPECT_EQ(mesh->GetVisData(), nullptr);
    EXPECT_EQ(mesh->GetNumStates(), 0);
    EXPECT_FALSE(mesh->HasObjects(0, 0));

    data = SampleDynamicMesh();
    data.hasVisData = false;
    mesh = Read(data, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(mesh->GetNumNodes(), 3);
    // Without drawable data in a current platform block the object still exists, but with no
    // states, unlike the null pointer of version 0.
    ASSERT_NE(mesh->GetVisData(), nullptr);
    EXPECT_EQ(mesh->GetNumStates(), 0);
    EXPECT_FALSE(mesh->HasSkin());
}

TEST_F(eDynamicMeshTest, NoMaterialSlotsGivesEmptyRows) {
    DynamicMeshData data = SampleDynamicMesh();
    // HasSkin looks through the material slots, so with none of them it finds nothing. HasSkins
    // asks for the list of one state and slot directly and still finds it.
    data.mesh.materialSlots = 0;
    bool ok = false;
    eDynamicMesh* mesh = Read(data, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(mesh->HasSkin());
    EXPECT_TRUE(mesh->HasSkins(0, 0)) << "the list itself exists";
}

TEST_F(eDynamicMeshTest, NodeToAncestor) {
    DynamicMeshData data = SampleDynamicMesh();
    // Spine turned a quarter about z: its X axis points along world y.
    data.nodes[1].frame = {0, 1, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    // A frame's twelve numbers are the position followed by the X, Y and Z axes, so the spine sits
    // at (0, 1, 0). The head is one unit along the spine's X axis, which is world y, and ends up
    // at (0, 1, 0) + (0, 1, 0) = (0, 2, 0).
    data.nodes[2].frame = fixture::IdentityFrame(1, 0, 0);
    bool ok = false;
    eDynamicMesh* mesh = Read(data, &ok);
    ASSERT_TRUE(ok);
    mOCS f;
    EXPECT_TRUE(mesh->GetNodeToParent(2, 1, &f)) << "the node's own parent";
    EXPECT_FLOAT_EQ(f.position.x, 1.0f);
    EXPECT_FLOAT_EQ(f.position.y, 0.0f);
    // Into the root: (1, 0, 0) through the spine: X axis (0, 1, 0), then (0, 1, 0) on.
    EXPECT_TRUE(mesh->GetNodeToParent(2, 0, &f));
    EXPECT_NEAR(f.position.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(f.position.y, 2.0f);
    EXPECT_FLOAT_EQ(f.basis.X.y, 1.0f);
    // No such ancestor: false, with the frame up to the root.
    EXPECT_FALSE(mesh->GetNodeToParent(2, 5, &f));
    // A false result does not mean an untouched frame. The walk went up to the root without
    // meeting node 5, so the output equals the one for ancestor 0.
    EXPECT_FLOAT_EQ(f.position.y, 2.0f);
    EXPECT_FALSE(mesh->GetNodeToParent(7, 0, &f));
}

// Each case spoils one thing in a mesh that otherwise reads, so the failure can be put down to
// that one rule. The read must fail as a whole: no nodes, no drawable data, and the file left just
// after the mesh.
TEST_F(eDynamicMeshTest, MalformedMeshesFailTheirRead) {
    struct Case {
        const char* what;
        void (*spoil)(DynamicMeshData&);
    };
    const Case cases[] = {
        {"five display lists",
         [](DynamicMeshData& m) {
             // The added lists are copies of a valid one, so the number of lists is the sole
             // fault.
             auto& l = m.states[0].objects[0][0].lists;
             while (l.size() < 5) l.push_back(l[0]);
         }},
        {"a negative display-list count",
         [](DynamicMeshData& m) {
             // Makes the writer store the given count instead of the real number of lists, which
             // could not be negative.
             m.states[0].objects[0][0].storeListCount = true;
             m.states[0].objects[0][0].storedListCount = -1;
         }},
        {"a bone past the count", [](DynamicMeshData& m) { m.skinVertices[3].bones[2] = 2; }},
        {"a run bone past the count", [](DynamicMeshData& m) { m.skinVertices[0].bones[0] = 2; }},
        {"a run past its group", [](DynamicMeshData& m) { m.skinVertices[0] = fixture::RunStart(0, 0, 0, 0, 3); }},
        {"a run of length 0", [](DynamicMeshData& m) { m.skinVertices[0] = fixture::RunStart(0, 0, 0, 0, 0); }},
        {"126 nodes",
         [](DynamicMeshData& m) {
             while (m.nodes.size() < 126) m.nodes.push_back({0, fixture::IdentityFrame(), "n"});
         }},
        {"a parent cycle",
         [](DynamicMeshData& m) {
             // Both parents are in range, so a range check alone would accept them. Without a
             // check for cycles, a walk from node 1 to its ancestors would go round between 1 and
             // 2 for ever.
             m.nodes[1].parent = 2;
             m.nodes[2].parent = 1;
         }},
        {"a parent out of range", [](DynamicMeshData& m) { m.nodes[2].parent = 3; }},
        {"a node order entry out of range", [](DynamicMeshData& m) { m.nodeOrder[1] = 3; }},
        {"bones past the nodes", [](DynamicMeshData& m) { m.firstBoneNode = 2; }},
        {"a position index past the array",
         [](DynamicMeshData& m) {
             // Index 3 is in range by itself; it is the first vertex that takes it out: 1 + 3 = 4,
             // past the last position, 3. The check must add the two, and the texture case below
             // does the same with firstTexCoord.
             m.states[0].objects[0][0].lists[1] = fixture::TriangleList(TriangleVertices(0, 1, 3), false);
         }},
        {"a texture index past the array",
         [](DynamicMeshData& m) {
             m.states[0].objects[0][0].lists[0] = fixture::TriangleList(TriangleVertices(0, 1, 2, 3), false);
         }},
        {"a first vertex past the array", [](DynamicMeshData& m) { m.states[0].objects[0][0].firstVertex = 5; }},
        {"a skinned index past the array",
         [](DynamicMeshData& m) {
             // There are five skin vertices, so 5 is the first index past the end.
             m.states[0].skins[0][0].lists[0] = fixture::TriangleList(TriangleVertices(0, 2, 5), true);
         }},
        {"skin groups past the skin vertices",
         [](DynamicMeshData& m) { m.states[0].skins[0][0].influenceCounts[3] = 2; }},
        {"a negative influence count", [](DynamicMeshData& m) { m.states[0].skins[0][0].influenceCounts[1] = -1; }},
        {"an unknown display-list command",
         [](DynamicMeshData& m) {
             m.states[0].objects[0][0].lists[0] = {0x61, 0, 0, 0, 0};
         }},
        {"a display list cut short", [](DynamicMeshData& m) { m.states[0].objects[0][0].lists[0].resize(10); }},
        {"occluders past the nodes", [](DynamicMeshData& m) { m.occluderMeshes[0].push_back(m.occluderMeshes[0][0]); }},
        {"a negative first occluder node", [](DynamicMeshData& m) { m.firstOccluderNode = -1; }},
        {"an occluder index past its vertices", [](DynamicMeshData& m) { m.occluderMeshes[0][0].indices[4] = 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh sample for each case, so the damage of one does not carry over into the next.
        DynamicMeshData data = SampleDynamicMesh();
        c.spoil(data);
        bool ok = true;
        eDynamicMesh* mesh = Read(data, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(mesh->GetVisData(), nullptr);
        EXPECT_EQ(mesh->GetNumNodes(), 0);
    }
    // The failed meshes have not been deleted yet at this point, so the read itself must have
    // released what it had taken from the video pool.
    EXPECT_EQ(video.GetAllocator()->GetUsedSize(), 0u) << "nothing of the failed reads stays in the video pool";
}

TEST_F(eDynamicMeshTest, TruncatedAndBitFlippedFilesReadSafely) {
    // Written without the sentinel, so apart from the trailer the file ends where the mesh ends,
    // and each cut loses part of the mesh.
    const Bytes whole = File(SampleDynamicMesh(), false);
    // The last word is the file's trailer, not the mesh's.
    for (size_t cut = 8; cut < whole.size() - 4; cut += 7) {
        Open(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
        bool ok = true;
        eDynamicMesh* mesh = ReadNew<eDynamicMesh>(&ok);
        EXPECT_FALSE(ok) << "cut at " << cut;
        (void)mesh->HasSkin();
    }
    // One bit is flipped in every third byte after the first eight. The bit number follows the
    // offset modulo 8, and since 3 and 8 share no factor, the loop works through all eight bit
    // positions: 0, 3, 6, 1 and so on.
    for (size_t at = 8; at < whole.size(); at += 3) {
        Bytes flipped = whole;
        flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
        Open(flipped);
        bool ok = false;
        // The result is left unchecked, because a flip in a float or a name can still give a
        // readable mesh. What must hold is that the tables agree with each other, whether the read
        // succeeded or left the mesh empty.
        eDynamicMesh* mesh = ReadNew<eDynamicMesh>(&ok);
        // Whatever reads is safe to walk (flipped floats may be anything, so only the
        // tables are walked here).
        for (int n = 0; n < mesh->GetNumNodes(); ++n) EXPECT_GE(mesh->GetNodeIndex(mesh->GetNode(n).name, 0), 0);
        for (int st = 0; st < mesh->GetNumStates(); ++st) (void)mesh->HasObjects(st, 0);
        (void)mesh->HasSkin();
        for (int st = 0; st < mesh->GetNumOccluderStates(); ++st)
            for (int i = 0; i < mesh->GetNumOccluders(st); ++i) {
                // Occluder i follows node first + i, so the last one of each state must still have
                // a node.
                EXPECT_LT(mesh->GetFirstOccluderNode() + i, mesh->GetNumNodes()) << at;
                const eOcclusionMesh* o = mesh->GetOccluder(st, i);
                // Indices are used to look up vertices directly, so one that got past the reader
                // would reach outside the array.
                for (int k = 0; k < o->indices.GetSize(); ++k) EXPECT_LT(o->indices[k], o->vertices.GetSize()) << at;
            }
        // The meshes are deleted in each round so that they do not pile up over the many reads.
        // The list is then cleared, or the next round would delete them again.
        for (cBase* object : made) delete object;
        made.clear();
    }
}

TEST_F(eDynamicMeshTest, CopyDeletedAfterItsSourceFreesTheDrawableDataOnce) {
    bool ok = false;
    eDynamicMesh* source = Read(SampleDynamicMesh(), &ok);
    ASSERT_TRUE(ok);
    // Made directly and not through ReadNew, so it is not in the made list and the test deletes it
    // itself.
    eDynamicMesh* copy = static_cast<eDynamicMesh*>(eDynamicMesh::New(&pool, nullptr));
    copy->AssignCopy(source);
    EXPECT_EQ(copy->GetVisData(), source->GetVisData());
    EXPECT_EQ(copy->GetNumNodes(), 3);
    EXPECT_TRUE(copy->HasSkin());
    // The source is deleted by hand on the next line, so it must no longer be listed for the
    // fixture to delete.
    made.clear();
    delete source;
    EXPECT_TRUE(copy->HasObjects(0, 0)) << "the copy still holds the drawable data";
    ASSERT_NE(copy->GetOccluder(0, 0), nullptr) << "and its own occluders";
    EXPECT_FLOAT_EQ(copy->GetOccluder(0, 0)->bounds.max.x, 0.5f);
    // The drawable data is shared, so it stays in the video pool until its last holder goes.
    // Deleting the source leaves it there; deleting the copy empties the pool.
    EXPECT_NE(video.GetAllocator()->GetUsedSize(), 0u);
    delete copy;
    EXPECT_EQ(video.GetAllocator()->GetUsedSize(), 0u);
}

// --- Skinning -------------------------------------------------------------------------------------

mMatrix4 Matrix(const mVec3& x, const mVec3& y, const mVec3& z, const mVec3& p) {
    // The position comes last in this helper but first in mOCS.
    return mMatrix4(mOCS(p, mBasis(x, y, z)));
}

// One input vertex with its expected output. Positions are in 16 steps to the unit and normals in
// 64, both already truncated.
struct SkinCase {
    eDynamicMeshSkinVertex vertex;
    int16_t position[3];
    int8_t normal[3];
};

// The fourth bone has two uses. At the start of a run in the one-influence group it is the run's
// length, as in {0, 0, 0, 2}; with four influences it is the fourth bone's index.
eDynamicMeshSkinVertex Vertex(int16_t x, int16_t y, int16_t z, int8_t nx, int8_t ny, int8_t nz,
                              std::array<uint8_t, 4> bones, std::array<uint8_t, 3> w) {
    eDynamicMeshSkinVertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[0] = nx;
    v.normal[1] = ny;
    v.normal[2] = nz;
    v.bone0 = bones[0];
    v.bone1 = bones[1];
    v.bone2 = bones[2];
    v.bone3 = bones[3];
    for (int i = 0; i < 3; ++i) v.weights[i] = w[i];
    return v;
}

TEST(eDynamicMeshSkin, GroupsOfOneToFourInfluences) {
    // Bone 0 moves by (10, 0, 0), bone 1 doubles, bone 2 turns a quarter about z
    // (x to y), bone 3 moves by (0, 0, -5). Fixed point: 16 units per model unit.
    const mMatrix4 bones[4] = {
        Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}),
        Matrix({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0}),
        Matrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}),
        Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -5}),
    };
    const SkinCase cases[] = {
        // A run of two on bone 0: (1, 2, 0) + (10, 0, 0) = (11, 2, 0); normals keep.
        {Vertex(16, 32, 0, 0, 0, 64, {0, 0, 0, 2}, {0, 0, 0}), {176, 32, 0}, {0, 0, 64}},
        {Vertex(-16, 0, 0, 64, 0, 0, {0, 0, 0, 0}, {0, 0, 0}), {144, 0, 0}, {64, 0, 0}},
        // A run of one on bone 1: doubled, normal (0.25, 0, 0) doubled.
        {Vertex(16, 16, 16, 16, 0, 0, {1, 0, 0, 1}, {0, 0, 0}), {32, 32, 32}, {32, 0, 0}},
        // Two: (1, 0, 0) to 11 x 128/255 + 2 x 127/255 = 6.5176, x 16 = 104.28;
        // normal (0, 1, 0) to 128/255 + 2 x 127/255 = 1.498, x 64 = 95.9.
        {Vertex(16, 0, 0, 0, 64, 0, {0, 1, 0, 0}, {128, 127, 0}), {104, 0, 0}, {0, 95, 0}},
        // Three, a third each of bones 0, 2, 3: (0, 1, 0) to ((10, 1, 0) + (-1, 0, 0) +
        // (0, 1, -5)) / 3 = (3, 0.667, -1.667), x 16 truncated toward zero.
        {Vertex(0, 16, 0, 0, 0, 64, {0, 2, 3, 0}, {85, 85, 85}), {48, 10, -26}, {0, 0, 64}},
        // Four with weights 255, 0, 0: w3 = 0, wholly bone 0.
        {Vertex(0, 0, 16, 0, 0, 64, {0, 1, 2, 3}, {255, 0, 0}), {160, 0, 16}, {0, 0, 64}},
        // Four with weights 0, 0, 0: wholly bone 3.
        {Vertex(0, 0, 16, 0, 0, 64, {0, 1, 2, 3}, {0, 0, 0}), {0, 0, -64}, {0, 0, 64}},
    };
    constexpr int n = sizeof(cases) / sizeof(cases[0]);
    eDynamicMeshSkinVertex vertices[n];
    for (int i = 0; i < n; ++i) vertices[i] = cases[i].vertex;
    // Vertices per group, in the order of the cases: 3 with one influence (a run of two and a run
    // of one), 1 with two, 1 with three and 2 with four, seven in all.
    const int16_t counts[4] = {3, 1, 1, 2};
    // One extra vertex at the end of each output keeps its fill pattern if Skin stops where it
    // should.
    int16_t positions[3 * n + 3];
    int8_t normals[3 * n + 3];
    for (int16_t& p : positions) p = 0x5A5A;
    for (int8_t& v : normals) v = 0x5A;
    // Positions are multiplied by 1/16 on the way in and by 16 on the way out, so 16 becomes 1
    // unit and a result of 11 units becomes 176. Normals take no translation and are not brought
    // back to unit length: the doubling bone turns 16 into 32.
    eDynamicMesh::Skin(vertices, counts, bones, 4, 1.0f / 16.0f, 16.0f, positions, normals);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c) {
            // Positions are read back through eGXValue, whereas the normals are single bytes and
            // are compared as they are.
            EXPECT_EQ(eGXValue(positions[3 * i + c]), cases[i].position[c]) << "component " << c;
            EXPECT_EQ(normals[3 * i + c], cases[i].normal[c]) << "component " << c;
        }
    }
    EXPECT_EQ(positions[3 * n], 0x5A5A) << "nothing past the outputs";
    EXPECT_EQ(normals[3 * n], 0x5A);
}

TEST(eDynamicMeshSkin, RunsNeverReachPastTheirGroup) {
    const mMatrix4 bone = Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    // A run claiming five vertices in a group of two, then a two-influence vertex.
    eDynamicMeshSkinVertex vertices[3] = {Vertex(16, 0, 0, 0, 0, 64, {0, 0, 0, 5}, {0, 0, 0}),
                                          Vertex(32, 0, 0, 0, 0, 64, {0, 0, 0, 0}, {0, 0, 0}),
                                          Vertex(0, 0, 0, 0, 0, 64, {0, 7, 0, 0}, {128, 127, 0})};
    // The first group holds two vertices, so the claimed run of five must be cut to two. Otherwise
    // it would go on over the third vertex, which belongs to the next group, and past the end of
    // the array.
    const int16_t counts[4] = {2, 1, 0, 0};
    int16_t positions[12] = {};
    int8_t normals[12] = {};
    // Filled with a value that Skin does not produce here, so a zero further down shows that the
    // vertex was written, not skipped.
    for (int16_t& p : positions) p = 99;
    eDynamicMesh::Skin(vertices, counts, &bone, 1, 1.0f / 16.0f, 16.0f, positions, normals);
    // One unit plus the bone's move of one gives 2 x 16 = 32; the second vertex goes from 2 to 3
    // units, which is 48.
    EXPECT_EQ(eGXValue(positions[0]), 32);
    EXPECT_EQ(eGXValue(positions[3]), 48);
    // The third vertex names bone 7 of one: left at zero.
    EXPECT_EQ(eGXValue(positions[6]), 0);
    EXPECT_EQ(positions[9], 99) << "nothing past the three outputs";
}

}  // namespace
