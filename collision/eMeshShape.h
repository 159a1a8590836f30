// Mesh collision shape: arbitrary, usually static geometry as runs of triangles with
// one surface each (tri lists) under a tree of boxed nodes. It has no volume and no
// inertia. The queries walk its tree and cast against one tri list at a time.
#pragma once
#include <cstdint>

#include "collision/eShape.h"
#include "core/cArray.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mVec.h"

struct eCollisionSupport;
struct mTriangle;

// A direction in one word: x and y as signed 11-bit fields (bits 31-21, 20-10) in
// 512ths, z as a signed 10-bit field (bits 9-0) in 256ths.
struct eMeshShapeNormal {
    uint32_t bits = 0;

    mVec3 Get() const;
    // Three stored integers packed as the newest files hold them.
    static uint32_t Pack(int32_t x, int32_t y, int32_t z);
};

// 16 bytes: corners, normals and plane as offsets from the tri list's bases, and the
// edge (bits 0-2) and corner (bits 3-5) features contacts may arise on.
struct eMeshShapeTriangle {
    uint16_t vertices[3] = {0, 0, 0};
    uint16_t normals[3] = {0, 0, 0};
    uint16_t plane = 0;
    uint16_t flags = 0;
};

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

    static constexpr unsigned int kMinVersion = 6;
    static constexpr unsigned int kMaxVersion = 8;
    // Below this a back face is taken as edge-on.
    static constexpr float kBackfaceDeterminant = -0.00001f;

    explicit eMeshShape(cBase* owner);
    ~eMeshShape() override;

    // Versions 6 to 8 after the shape block. Every index is checked against its
    // table: a mesh that names past one is refused and left empty.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    // The OR of the set's masks over the tri lists' surfaces.
    unsigned int GetAllCollisionMasks(const eCollisionMaskSet* set) const override;
    // Some tri list's surface lies in the set and is not soft.
    bool HasHardSurface(const eSurfacePropertySet* set) const override;
    // On the info's tri list: the nearest front face (back faces too with the info's
    // switch) within the ray's length.
    bool CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const override;
    bool CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info, mVec3* point,
                    mVec3* normal, float* t) const override;
    // Every hit of every sphere on every triangle of the info's tri list.
    bool GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps, const eCollisionInfo& info,
                          eContactCollector* collector) const override;
    void GetAABB(mBox* box, const mOCS& frame) const override;
    // The mesh pair routines test one tri list triangle by triangle; two meshes never
    // meet.
    using eShape::Collide;
    bool Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                 eCollisionContactInfo* info) const override;
    bool Collide(const eBoxShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCapsuleShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eMultiSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCylinderShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eConvexHullShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCompoundShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eMeshShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    // The exact interval over the vertices.
    void GetColliderSnapHeight(const mVec3& axis, const mOCS& frame, float* min, float* max) const override;
    // From the root node's box.
    void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const override;
    // No inertia and no volume; the containing sphere about the origin reaches the
    // farthest vertex; nothing is contained.
    void ComputeMassProperties(float inertiaScale) override;
    void ComputeVolume() override;
    void ComputeMinContainingSphere() override;
    void ComputeMaxContainedSphere() override;

    // The feature of triangle a, b, c (edge directions a to b, b to c, c to a, unit
    // normal n) that lies farthest along -dir: the triangle when dir runs along n,
    // an edge facing against dir when dir runs across it, else a corner. The flags'
    // edge bits (0 to 2) become the feature's edge mask.
    static void GetLocalSupport(const mVec3* vertices, const mVec3* edgeDirections, const mVec3& normal,
                                unsigned int edgeFlags, const mVec3& dir, eCollisionSupport* support);

    // Triangle i of tri list t as a math triangle with its plane and flags.
    void GetTriangle(const eMeshShapeTriList& list, int i, mTriangle* out) const;
    // False when an index of the tables leaves its table, or a leaf's run of tri
    // lists passes the end.
    bool IsConsistent() const;
    void Clear();

    // Node 0 is the root.
    const cArray<mVec3>& GetVertices() const { return m_vertices; }
    cArray<mVec3>& GetVertices() { return m_vertices; }
    const cArray<eMeshShapeNormal>& GetNormals() const { return m_normals; }
    cArray<eMeshShapeNormal>& GetNormals() { return m_normals; }
    const cArray<mPlane>& GetPlanes() const { return m_planes; }
    cArray<mPlane>& GetPlanes() { return m_planes; }
    const cArray<eMeshShapeTriangle>& GetTriangles() const { return m_triangles; }
    cArray<eMeshShapeTriangle>& GetTriangles() { return m_triangles; }
    const cArray<mBox>& GetBoxes() const { return m_boxes; }
    cArray<mBox>& GetBoxes() { return m_boxes; }
    const cArray<eMeshShapeNode>& GetNodes() const { return m_nodes; }
    cArray<eMeshShapeNode>& GetNodes() { return m_nodes; }
    const cArray<eMeshShapeTriList>& GetTriLists() const { return m_triLists; }
    cArray<eMeshShapeTriList>& GetTriLists() { return m_triLists; }
    uint16_t GetFlags() const { return m_nFlags; }
    // The sphere about the origin that reaches every vertex: a static model's
    // collision volume.
    const mSphere& GetBoundingSphere() const { return m_containingSphere; }

protected:
    cArray<mVec3> m_vertices;
    cArray<eMeshShapeNormal> m_normals;
    cArray<mPlane> m_planes;
    cArray<eMeshShapeTriangle> m_triangles;
    cArray<mBox> m_boxes;
    cArray<eMeshShapeNode> m_nodes;
    cArray<eMeshShapeTriList> m_triLists;
    uint16_t m_nFlags = 0;
};
