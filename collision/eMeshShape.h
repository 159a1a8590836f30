// Mesh collision shape: triangle lists under a tree of boxed nodes. Here so far its
// node and triangle-list tables with the bounding sphere, which static models cache
// their collision masks from, and the one-triangle support feature that the triangle
// pair tests share; the shape's stored form, casts and mass properties join it here.
#pragma once
#include <cstdint>

#include "collision/eShape.h"
#include "core/cArray.h"
#include "math/mVec.h"

struct eCollisionSupport;

// A run of triangles with one surface: bases for the triangles' 16-bit indices, a box,
// the triangle count with the leaf-end flag, and the surface index.
struct eMeshShapeTriList {
    static constexpr uint16_t kLeafEnd = 0x0080;

    uint32_t firstTriangle = 0;
    uint32_t firstVertex = 0;
    uint32_t firstPlane = 0;
    uint32_t firstNormal = 0;
    uint32_t box = 0;
    uint16_t countAndFlags = 0;
    uint16_t surface = 0;

    int GetNumTriangles() const { return countAndFlags & ~kLeafEnd; }
    bool IsLeafEnd() const { return (countAndFlags & kLeafEnd) != 0; }
};

// Bits 31, 30 and 29 mark up to three children stored one after another from the
// index in the low 29 bits; none marks a leaf whose tri lists start at that index.
struct eMeshShapeNode {
    static constexpr uint32_t kChildBits = 0xE0000000u;
    static constexpr uint32_t kIndexMask = 0x1FFFFFFFu;

    uint32_t contents = 0;
    uint32_t box = 0;

    bool IsLeaf() const { return (contents & kChildBits) == 0; }
    uint32_t GetIndex() const { return contents & kIndexMask; }
    int GetNumChildren() const {
        return ((contents >> 31) & 1u) + ((contents >> 30) & 1u) + ((contents >> 29) & 1u);
    }
};

class eMeshShape : public eShape {
    cDECLARE_TYPE(eMeshShape)

    explicit eMeshShape(cBase* owner);
    ~eMeshShape() override;

    // The feature of triangle a, b, c (edge directions a to b, b to c, c to a, unit
    // normal n) that lies farthest along -dir: the triangle when dir runs along n,
    // an edge facing against dir when dir runs across it, else a corner. The flags'
    // edge bits (0 to 2) become the feature's edge mask.
    static void GetLocalSupport(const mVec3* vertices, const mVec3* edgeDirections, const mVec3& normal,
                                unsigned int edgeFlags, const mVec3& dir, eCollisionSupport* support);

    // Node 0 is the root.
    const cArray<eMeshShapeNode>& GetNodes() const { return m_nodes; }
    cArray<eMeshShapeNode>& GetNodes() { return m_nodes; }
    const cArray<eMeshShapeTriList>& GetTriLists() const { return m_triLists; }
    cArray<eMeshShapeTriList>& GetTriLists() { return m_triLists; }
    // The sphere about the origin that reaches every vertex: a static model's
    // collision volume.
    const mSphere& GetBoundingSphere() const { return m_containingSphere; }

protected:
    cArray<eMeshShapeNode> m_nodes;
    cArray<eMeshShapeTriList> m_triLists;
};
