// Cylinder collision shape along the frame's Z axis. It answers its own mass
// properties, bounds and supports, and hands its casts, sweeps and submerged volume
// to a ten-sided prism hull it owns.
#pragma once
#include "collision/eShape.h"

class eCylinderShape : public eShape {
    cDECLARE_TYPE(eCylinderShape)

    explicit eCylinderShape(cBase* owner) : eShape(owner) {}
    ~eCylinderShape() override;
    eCylinderShape(const eCylinderShape&) = delete;
    eCylinderShape& operator=(const eCylinderShape&) = delete;

    // Version 1: the shape block, then the radius and the half height; the hull is
    // built anew in the pool.
    bool Read(cFile& file, cMemPool* pool) override;
    // The dimensions; the copy builds a hull of its own from them.
    void AssignCopy(const cBase* source) override;

    bool CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const override;
    bool CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info, mVec3* point,
                    mVec3* normal, float* t) const override;
    bool GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps, const eCollisionInfo& info,
                          eContactCollector* collector) const override;
    void GetVolumeUnderPlane(eDragAreaUtil* util, const mPlane& plane, const mOCS& frame, float* volume,
                             mVec3* centre) const override;
    void GetAABB(mBox* box, const mOCS& frame) const override;
    using eShape::Collide;
    bool Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                 eCollisionContactInfo* info) const override;
    void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const override;
    // Along the axis (within a degree) the centre of the cap; else the rim point.
    void GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const override;
    // A cap disc, a side line, or a rim point.
    void GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const override;
    bool NeedsRollingFriction(float* coefficient) const override;
    void ComputeMassProperties(float inertiaScale) override;
    void ComputeVolume() override;
    void ComputeMinContainingSphere() override;
    void ComputeMaxContainedSphere() override;

    float GetRadius() const { return m_fRadius; }
    float GetHalfHeight() const { return m_fHalfHeight; }
    // A new size with a hull built for it (in the main heap).
    void SetSize(float radius, float halfHeight);
    const eConvexHullShape* GetHull() const { return m_pHull; }

private:
    void BuildHull(cMemPool* pool);

    float m_fRadius = 1.0f;
    float m_fHalfHeight = 1.0f;
    eConvexHullShape* m_pHull = nullptr;  // owned
};
