// Convex hull collision shape: vertices, faces (cyclic vertex lists with an outward
// normal) and edges (vertex pairs with a direction). The pair routines take its
// face normals and edge directions as separating axes.
#pragma once
#include "collision/eShape.h"
#include "core/cArray.h"

class eConvexHullUtil;

class eConvexHullShape : public eShape {
    cDECLARE_TYPE(eConvexHullShape)

    // A support feature holds 64 points, and every vertex goes into it.
    static constexpr int kMaxVertices = 64;

    // 4 bytes in memory and in files.
    struct ePolyFace {
        unsigned char first;        // offset of the face's first entry in the index list
        unsigned char vertexCount;
        unsigned char normalIndex;  // into the face normals
        unsigned char reversed;     // non-zero: the outward normal is the negated entry
    };
    // 3 bytes.
    struct ePolyEdge {
        unsigned char a, b;
        unsigned char directionIndex;  // into the edge directions
    };

    explicit eConvexHullShape(cBase* owner) : eShape(owner) {}

    // Version 1: the shape block, then the arrays and the two tables. Data whose
    // indices point past their arrays, or with more than 64 vertices, is refused.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    // Each face a fan of triangles.
    bool CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const override;
    bool CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info, mVec3* point,
                    mVec3* normal, float* t) const override;
    bool GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps, const eCollisionInfo& info,
                          eContactCollector* collector) const override;
    void GetAABB(mBox* box, const mOCS& frame) const override;
    using eShape::Collide;
    bool Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                 eCollisionContactInfo* info) const override;
    bool Collide(const eBoxShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCapsuleShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eConvexHullShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eMultiSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCompoundShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eMeshShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    // Wholly behind the plane: the hull's volume and all its faces to drag; cut: the
    // part behind it, clipped in the hull's own frame.
    void GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame, float* volume,
                             mVec3* centre) const override;
    void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const override;
    // The interval, and the centre of the contained sphere projected.
    void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max, float* centre) const;
    // The interval of the vertices as they are.
    void GetLocalProjectedMinMax(const mVec3& axis, float* min, float* max) const;
    // The vertex farthest along dir, the first of equals.
    void GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const override;
    // A face whose outward normal runs against dir, else the lowest edge across dir,
    // else the lowest vertex; every vertex is a candidate point.
    void GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const override;
    // The same in the hull's own space; an edge is valued by its second vertex.
    void GetLocalSupport(const mVec3& dir, eCollisionSupport* support) const;
    void ComputeMassProperties(float inertiaScale) override;
    void ComputeVolume() override;
    void ComputeCenterOfMass() override;
    void ComputeMinContainingSphere() override;
    void ComputeMaxContainedSphere() override;

    // Feeds the builder the hull's faces and finishes it with the shape's mass.
    void RunConvexHullUtil(eConvexHullUtil* util) const;
    // Builds the hull at run time: edge directions and face normals are gathered into
    // distinct entries (a face sharing a line with an earlier one is reversed), then
    // the mass properties are computed. False, and the hull left empty, for counts or
    // indices out of bounds.
    bool MakeShape(int vertexCount, int edgeCount, int indexCount, int faceCount, const mVec3* vertices,
                   const unsigned char* edgePairs, const unsigned char* indices, const unsigned char* faceSizes);

    // The ten-sided prism standing for a cylinder along Z: two rings of ten vertices
    // at z = +h and -h, thirty edges, ten side quads and the two decagon caps.
    bool MakeCylinder(float radius, float halfHeight);

    int GetFaceNormalCount() const { return m_faceNormals.GetSize(); }
    int GetEdgeNormalCount() const { return m_edgeDirections.GetSize(); }
    void GetLocalFaceNormal(int i, mVec3* out) const { *out = m_faceNormals[i]; }
    void GetLocalEdgeNormal(int i, mVec3* out) const { *out = m_edgeDirections[i]; }
    void GetFaceNormal(int i, const mOCS& frame, mVec3* out) const { out->Xform(m_faceNormals[i], frame.basis); }
    void GetEdgeNormal(int i, const mOCS& frame, mVec3* out) const { out->Xform(m_edgeDirections[i], frame.basis); }

    int GetVertexCount() const { return m_vertices.GetSize(); }
    const mVec3& GetVertex(int i) const { return m_vertices[i]; }
    int GetFaceCount() const { return m_faces.GetSize(); }
    const ePolyFace& GetFace(int i) const { return m_faces[i]; }
    int GetEdgeCount() const { return m_edges.GetSize(); }
    const ePolyEdge& GetEdge(int i) const { return m_edges[i]; }
    int GetIndexCount() const { return m_indices.GetSize(); }
    unsigned char GetIndex(int i) const { return m_indices[i]; }

private:
    // Every index within its array and at most 64 vertices.
    bool IsConsistent() const;
    // The vertex counts of the faces as they follow one another in the index list,
    // up to the last face the list holds whole; their number.
    int GetFaceSizes(unsigned char sizes[256]) const;
    void Clear();
    // The face's outward normal, its reversed flag applied.
    mVec3 GetOutwardNormal(const ePolyFace& face) const;
    // The feature along -dir in the hull's space; an edge's value is its lower end
    // (world form) or its second vertex (local form).
    void FindSupportFeature(const mVec3& dir, bool lowerEnd, eCollisionSupport* support) const;

    cArray<mVec3> m_vertices;
    cArray<mVec3> m_faceNormals;      // one per distinct face direction
    cArray<mVec3> m_edgeDirections;   // one per distinct edge line
    cArray<unsigned char> m_indices;  // every face's vertices, face after face
    cArray<ePolyFace> m_faces;
    cArray<ePolyEdge> m_edges;
};

static_assert(sizeof(eConvexHullShape::ePolyFace) == 4);
static_assert(sizeof(eConvexHullShape::ePolyEdge) == 3);
