// The constrained shape: a collider slot that never collides and lists, by mesh
// index, the other colliders of its model that a controller drives together.
#pragma once
#include "collision/eShape.h"
#include "core/cArray.h"

class eConstrainedShape : public eShape {
    cDECLARE_TYPE(eConstrainedShape)

    explicit eConstrainedShape(cBase* owner) : eShape(owner) {}

    // Version 1: the shape block, then an s32 count and that many mesh indices.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    // Nothing is ever hit, swept or touched.
    bool CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const override;
    bool CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info, mVec3* point,
                    mVec3* normal, float* t) const override;
    bool GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps, const eCollisionInfo& info,
                          eContactCollector* collector) const override;
    using eShape::Collide;
    bool Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                 eCollisionContactInfo* info) const override;
    // Writes nothing.
    void GetVolumeUnderPlane(eDragAreaUtil* util, const mPlane& plane, const mOCS& frame, float* volume,
                             mVec3* centre) const override;
    // An empty box.
    void GetAABB(mBox* box, const mOCS& frame) const override;
    // The single value axis . frame position.
    void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const override;
    // No inertia, no volume, centre of mass at the origin, both spheres empty.
    void ComputeMassProperties(float inertiaScale) override;
    void ComputeVolume() override;
    void ComputeMinContainingSphere() override;
    void ComputeMaxContainedSphere() override;

    const cArray<int>& GetMeshIndices() const { return m_meshIndices; }
    void SetMeshIndices(const cArray<int>& indices) { m_meshIndices = indices; }

private:
    cArray<int> m_meshIndices;
};
