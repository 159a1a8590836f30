// Triangle collision shape: one triangle filled in at run time by the mesh pair
// routines, answering in the coordinates its vertices were given in whatever frame
// a query passes. It starts no pair and is never swept.
#pragma once
#include "collision/eShape.h"

class eTriangleShape : public eShape {
    cDECLARE_TYPE(eTriangleShape)

    explicit eTriangleShape(cBase* owner) : eShape(owner) {}

    // Version 1: the shape block only; the vertices are set at run time.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    // The triangle, one- or two-sided as the info's backface switch says.
    bool CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const override;
    bool CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info, mVec3* point,
                    mVec3* normal, float* t) const override;
    bool GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps, const eCollisionInfo& info,
                          eContactCollector* collector) const override;
    // The vertices carried by the frame: the one query that applies it.
    void GetAABB(mBox* box, const mOCS& frame) const override;
    using eShape::Collide;
    bool Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                 eCollisionContactInfo* info) const override;
    void GetVolumeUnderPlane(eDragAreaUtil* util, const mPlane& plane, const mOCS& frame, float* volume,
                             mVec3* centre) const override;
    void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const override;
    // The vertex farthest along dir, the first of equals.
    void GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const override;
    // The mesh triangle's feature along -dir, its edge flags applied.
    void GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const override;
    void ComputeMassProperties(float inertiaScale) override;
    void ComputeVolume() override;
    void ComputeMinContainingSphere() override;
    void ComputeMaxContainedSphere() override;

    // The interval of axis . v over the three vertices; centre, when given, gets the
    // mean projection clamped into it.
    static void GetLocalProjectedMinMax(const mVec3* vertices, const mVec3& axis, float* min, float* max,
                                        float* centre);

    void SetVertices(const mVec3& a, const mVec3& b, const mVec3& c) {
        m_vertices[0] = a;
        m_vertices[1] = b;
        m_vertices[2] = c;
    }
    // The mesh triangle's flags word: bits 0, 1, 2 enable the edges a-b, b-c, c-a.
    void SetEdgeFlags(unsigned int flags) { m_nEdgeFlags = flags; }
    const mVec3& GetVertex(int i) const { return m_vertices[i]; }
    unsigned int GetEdgeFlags() const { return m_nEdgeFlags; }

private:
    mVec3 m_vertices[3] = {mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f)};
    unsigned int m_nEdgeFlags = 0;
};
