// Dynamic meshes: the skeleton, skinning bones, look-at and IK records, colliders and
// joints of animated models, and their drawable data: mesh states holding, per
// material slot, rigid and skinned triangle lists with up to four display lists (one
// per level of detail). Also the arithmetic that skins their vertices.
#pragma once
#include <cstdint>

#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cBlockReaders.h"
#include "core/cName.h"
#include "math/mBasis.h"
#include "math/mBlockForms.h"
#include "math/mBox.h"
#include "math/mMatrix4.h"
#include "math/mOCS.h"
#include "render/eOcclusionMesh.h"
#include "scene/eMesh.h"
#include "scene/eMeshShared.h"

// An owning array that takes only collision shapes (and their kinds) from data.
class eDynamicMeshShapeArray : public cBaseArray {
public:
    explicit eDynamicMeshShapeArray(cBase* owner) : cBaseArray(owner) {}
    eDynamicMeshShapeArray& operator=(const eDynamicMeshShapeArray& other) {
        cBaseArray::operator=(other);
        return *this;
    }
    bool Read(cReadBlock& block);
};

struct eDynamicMeshNode {
    int parent = -1;
    mOCS nodeToParent;
    cName name;  // lower case

    // Parent, frame, name; the name is lower-cased.
    void Read(cReadBlock& block);
};

struct eDynamicMeshBone {
    mOCS bindOffset;

    void Read(cReadBlock& block) { block.Read(bindOffset); }
};

struct eDynamicMeshLookAt {
    cName name;
    int node = 0;
    mOCS frame;
    mBasis restBasis;

    void Read(cReadBlock& block);
};

struct eDynamicMeshIkControl {
    cName name;
    mOCS effector;
    int spare = 0;
    cArray<int> chainNodes;
    cArray<int> chainJoints;

    void Read(cReadBlock& block);
};

struct eDynamicMeshIkJoint {
    cName name;
    int type = 0;
    mOCS jointFrame;
    mOCS childFrame;
    int spare[2] = {0, 0};
    mVec3 lowLimits{0.0f, 0.0f, 0.0f};
    mVec3 highLimits{0.0f, 0.0f, 0.0f};
    bool spareFlag = false;

    void Read(cReadBlock& block);
};

// 16 bytes: fixed-point position, four bone bytes, a normal of unit 64 and three
// weights of unit 255. The first vertex of a one-influence run holds the run length
// in its last four bytes (weights and bone 3, big-endian).
struct eDynamicMeshSkinVertex {
    int16_t position[3] = {0, 0, 0};
    uint8_t bone0 = 0;
    uint8_t bone1 = 0;
    int8_t normal[3] = {0, 0, 0};
    uint8_t bone2 = 0;
    uint8_t weights[3] = {0, 0, 0};
    uint8_t bone3 = 0;

    uint32_t GetRunLength() const {
        return (uint32_t(weights[0]) << 24) | (uint32_t(weights[1]) << 16) | (uint32_t(weights[2]) << 8) | bone3;
    }
    void Read(cReadBlock& block);
};
static_assert(sizeof(eDynamicMeshSkinVertex) == 16);

// The display lists of one triangle list, nearest level of detail first. The
// drawable data that holds the list frees them.
struct eDynamicMeshDisplayLists {
    static constexpr int kMaxLists = 4;

    int16_t count = 0;
    void* lists[kMaxLists] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t sizes[kMaxLists] = {0, 0, 0, 0};
    // What the lists index, from the list's first vertex and texture coordinate.
    int vertexReach = 0;
    int texCoordReach = 0;

    // The list a level of detail draws: min(lod, count - 1).
    int GetListIndex(int lod) const { return lod < count - 1 ? (lod < 0 ? 0 : lod) : count - 1; }
};

// A rigid piece drawn with one node's transform.
struct eDynamicMeshObjectTriList {
    mBox bounds;
    int16_t node = 0;
    int firstVertex = 0;
    int firstTexCoord = 0;
    eDynamicMeshDisplayLists displayLists;
};

// A skinned piece: its vertices in four groups of one to four influences.
struct eDynamicMeshSkinTriList {
    int firstSkinVertex = 0;
    int firstTexCoord = 0;
    int16_t influenceCounts[4] = {0, 0, 0, 0};
    eDynamicMeshDisplayLists displayLists;

    int GetNumSkinVertices() const {
        return influenceCounts[0] + influenceCounts[1] + influenceCounts[2] + influenceCounts[3];
    }
};

struct eDynamicMeshState {
    cArray<cArray<eDynamicMeshObjectTriList>> objects;  // per material slot
    cArray<cArray<eDynamicMeshSkinTriList>> skins;      // per material slot
};

// The platform geometry, in the video pool; shared by a mesh and its copies. The
// positions, texture coordinates and colours are in the graphics processor's byte
// order; the skin vertices, which skinning reads, are values.
struct eDynamicMeshVisData : eSharedRecord {
    cArray<eDynamicMeshState> states;
    cArray<int16_t> positions;
    cArray<int16_t> texCoords;
    cArray<uint16_t> objectColours;
    cArray<eDynamicMeshSkinVertex> skinVertices;
    cArray<uint16_t> skinColours;

    // Frees every display list.
    ~eDynamicMeshVisData();
};

class eDynamicMesh : public eMesh {
    cDECLARE_TYPE(eDynamicMesh)

    static constexpr unsigned int kVersion = 12;
    // The node evaluation's key buffers hold this many nodes.
    static constexpr int kMaxNodes = 125;

    explicit eDynamicMesh(cBase* owner);
    // Free, then the arrays.
    ~eDynamicMesh() override;
    // The mesh part and every field; the drawable data is shared.
    eDynamicMesh& operator=(const eDynamicMesh& source);

    // Versions 9 to 12: the mesh block, then the dynamic part and Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void CopyEditableValuesFrom(const eMesh* source) override;
    // The platform block (the pool's block allocation suspended).
    bool PlatformRead(cFile& file, cMemPool* pool);
    // Empties every array of the dynamic part, then PlatformFree.
    void Free();
    // Lets go of the drawable data.
    void PlatformFree();

    int GetNumStates() const;
    bool HasObjects(int state, int slot) const;
    bool HasSkins(int state, int slot) const;
    bool HasSkin() const;
    // The first node at or after `start` named exactly `name` (lower case); -1 for an
    // empty name or none.
    int GetNodeIndex(const cName& name, int start) const;
    // The node's frame in the ancestor's: true when the ancestor was reached, false
    // (with the frame up to the root) otherwise.
    bool GetNodeToParent(int node, int ancestor, mOCS* out) const;

    int GetNumNodes() const { return m_nodes.GetSize(); }
    const eDynamicMeshNode& GetNode(int i) const { return m_nodes[i]; }
    const cArray<int>& GetNodeOrder() const { return m_nodeOrder; }
    int GetNumBones() const { return m_bones.GetSize(); }
    const eDynamicMeshBone& GetBone(int i) const { return m_bones[i]; }
    int GetFirstBoneNode() const { return m_nFirstBoneNode; }
    int GetNumOccluders() const { return m_nOccluders; }
    int GetFirstOccluderNode() const { return m_nFirstOccluderNode; }
    // The occluders of a mesh state; occluder i follows node (first occluder node + i).
    int GetNumOccluderStates() const { return m_occluders.GetSize(); }
    int GetNumOccluders(int state) const {
        return state >= 0 && state < m_occluders.GetSize() ? m_occluders[state].GetSize() : 0;
    }
    // Null outside the state's occluders.
    const eOcclusionMesh* GetOccluder(int state, int i) const {
        return i >= 0 && i < GetNumOccluders(state) ? &m_occluders[state][i] : nullptr;
    }
    const cArray<eDynamicMeshLookAt>& GetLookAts() const { return m_lookAts; }
    const cArray<eDynamicMeshIkControl>& GetIkControls() const { return m_ikControls; }
    const cArray<eDynamicMeshIkJoint>& GetIkJoints() const { return m_ikJoints; }
    int GetNumShapes() const { return m_shapes.GetSize(); }
    // A collision shape (an eShape), or null past the end.
    cBase* GetShape(int i) const { return i >= 0 && i < m_shapes.GetSize() ? m_shapes.Get(i) : nullptr; }
    int GetNumJoints() const { return m_joints.GetSize(); }
    cBase* GetJoint(int i) const { return m_joints.Get(i); }
    const cArray<float>& GetImpulseDestructionThresholds() const { return m_thresholds; }
    float GetLODDistance(int lod) const { return m_lodDistances[lod]; }
    const eDynamicMeshVisData* GetVisData() const { return m_pVisData; }

    // Skins the vertices of one triangle list: `counts` vertices of one to four
    // influences from `vertices` on, with a matrix per bone. Positions come out as
    // three s16 per vertex in the mesh's fixed point, in the graphics processor's byte
    // order, normals as three s8 of unit 64.
    // A one-influence run never reaches past its group, and a bone past the matrices
    // leaves its vertices at zero.
    static void Skin(const eDynamicMeshSkinVertex* vertices, const int16_t counts[4], const mMatrix4* bones,
                     int numBones, float positionInvScale, float positionScale, int16_t* positions, int8_t* normals);

private:
    bool ReadSkeleton(cReadBlock& block);
    // The nested block of drawable data; its fields, read into the video pool.
    bool ReadVisData(cReadBlock& outer, cMemPool* pool);
    bool ReadVisDataFields(cReadBlock& block, cMemPool* pool);
    // The tables that data must keep within: parents, node order, bone nodes, the
    // nodes occluders follow.
    bool CheckSkeleton() const;

    int16_t m_nFirstBoneNode = 0;
    int16_t m_nOccluders = 0;
    int16_t m_nFirstOccluderNode = 0;
    int16_t m_spare[2] = {0, 0};
    int m_nStates = 0;
    cArray<eDynamicMeshNode> m_nodes;
    cArray<int> m_nodeOrder;
    cArray<eDynamicMeshBone> m_bones;
    cArray<eDynamicMeshLookAt> m_lookAts;
    cArray<eDynamicMeshIkControl> m_ikControls;
    cArray<eDynamicMeshIkJoint> m_ikJoints;
    cBaseArray m_joints;
    eDynamicMeshShapeArray m_shapes;
    cArray<cArray<eOcclusionMesh>> m_occluders;  // per mesh state
    cArray<float> m_thresholds;
    cArray<float> m_lodDistances;
    cArray<cArray<bool>> m_hasObjects;
    cArray<cArray<bool>> m_hasSkins;
    eDynamicMeshVisData* m_pVisData = nullptr;
};
