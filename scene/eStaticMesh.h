// Static meshes: level geometry split into triangle groups (one material each) under
// a visibility tree of boxed nodes, with fixed-point vertex arrays and one display
// list per group, a collision shape and an occluder.
#pragma once
#include <cstdint>

#include "core/cArray.h"
#include "math/mBox.h"
#include "render/eOcclusionMesh.h"
#include "scene/eMesh.h"
#include "scene/eMeshShared.h"

struct eStaticMeshVisNode {
    static constexpr uint32_t kFirstChild = 0x80000000u;
    static constexpr uint32_t kSecondChild = 0x40000000u;

    uint16_t firstGroup = 0;
    uint16_t groupCount = 0;
    uint32_t childWord = 0;  // bits 31 and 30: children; bits 0-15: the first one's index

    void Read(cReadBlock& block);
};

struct eStaticMeshVisTree {
    // Group word bit 15: the group is drawn; bits 0-14: its material in the set.
    static constexpr uint16_t kGroupDrawn = 0x8000;
    static constexpr uint16_t kMaterialMask = 0x7FFF;

    cArray<eStaticMeshVisNode> nodes;
    cArray<mBox> nodeBoxes;
    cArray<uint16_t> groupWords;
    cArray<mBox> groupBoxes;

    bool Read(cReadBlock& block);
    // Children inside the node array after their parent, boxes for every node and
    // group, and group ranges inside the group arrays.
    bool IsSound() const;
};

// One group's geometry: where its vertices and texture coordinates start, its display
// list, and what the list reaches from there.
struct eStaticMeshVisTriList {
    int firstVertex = 0;
    int firstTexCoord = 0;
    void* displayList = nullptr;
    uint32_t size = 0;
    int vertexReach = 0;
    int texCoordReach = 0;
};

// Per tree node: its first triangle list and how many.
struct eStaticMeshVisTriGroup {
    uint16_t firstList = 0;
    uint16_t count = 0;
};

// The platform geometry, in the video pool; shared by a mesh and its copies. The
// vertex arrays are in the graphics processor's byte order.
struct eStaticMeshVisData : eSharedRecord {
    cArray<eStaticMeshVisTriGroup> groups;
    cArray<eStaticMeshVisTriList> lists;
    cArray<int16_t> positions;
    cArray<int16_t> texCoords;
    cArray<uint16_t> colours;

    // Frees every display list.
    ~eStaticMeshVisData();
    // The list of group i of a node, or null when the tables do not hold it.
    const eStaticMeshVisTriList* GetList(int node, int i) const;
};

// The mesh's occluder, shared by the mesh and its copies.
struct eStaticMeshOccluder : eSharedRecord {
    eOcclusionMesh mesh;
};

class eStaticMesh : public eMesh {
    cDECLARE_TYPE(eStaticMesh)

    static constexpr unsigned int kVersion = 11;

    explicit eStaticMesh(cBase* owner);
    ~eStaticMesh() override;
    // The mesh part and the tree; drawable data, occluder and shape are shared.
    eStaticMesh& operator=(const eStaticMesh& source);

    // Versions 7 to 11.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    bool PlatformRead(cFile& file, cMemPool* pool);
    // Lets go of the drawable data, the shape and the occluder.
    void PlatformFree();

    const eStaticMeshVisTree& GetVisTree() const { return m_tree; }
    eStaticMeshVisTree& GetVisTree() { return m_tree; }
    const eStaticMeshVisData* GetVisData() const { return m_pVisData; }
    // The mesh holds one claim on the data it is given.
    void SetVisData(eStaticMeshVisData* data);
    cBase* GetCollisionShape() const { return m_pShape ? m_pShape->object : nullptr; }
    // The mesh owns the shape it is given.
    void SetCollisionShape(cBase* shape);
    bool HasOccluder() const { return m_pOccluder != nullptr; }
    // Null without one.
    const eOcclusionMesh* GetOccluder() const { return m_pOccluder ? &m_pOccluder->mesh : nullptr; }
    bool IsFixedRoom() const { return m_bFixedRoom; }
    void SetFixedRoom(bool on) { m_bFixedRoom = on; }

private:
    bool ReadPlatformFields(cReadBlock& block, cMemPool* pool);
    bool ReadVertexData(cReadBlock& outer, cMemPool* video);
    // Node lists and display lists inside their arrays.
    bool CheckVisData() const;

    eStaticMeshVisTree m_tree;
    eStaticMeshVisData* m_pVisData = nullptr;
    eSharedObject* m_pShape = nullptr;
    eStaticMeshOccluder* m_pOccluder = nullptr;
    bool m_bFixedRoom = false;
};
