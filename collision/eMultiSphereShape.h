// Multi-sphere collision shape: a capsule along the frame's Z axis that collides as
// a row of at most four spheres on its core.
#pragma once
#include "collision/eShape.h"
#include "math/mCapsule.h"

class eMultiSphereShape : public eShape {
    cDECLARE_TYPE(eMultiSphereShape)

    static constexpr int kMaxSpheres = 4;

    explicit eMultiSphereShape(cBase* owner) : eShape(owner) { ConfigureSpheres(); }

    // Version 1: the shape block, then the radius and the half length; the spheres
    // are always rebuilt from them.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    bool CanSweep() const override { return true; }
    // The nearest hit over the spheres; of equal distances the first sphere's.
    bool CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const override;
    bool CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info, mVec3* point,
                    mVec3* normal, float* t) const override;
    // Every swept sphere against every own sphere, each hit a contact.
    bool GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps, const eCollisionInfo& info,
                          eContactCollector* collector) const override;
    // The capsule's handler, as the capsule shape hands it out.
    eSweptVolumeCollisionHandler* GetCollisionHandler(const mCollideInfo& sweep, const mBasis& basis,
                                                      float shrink) const override;
    void GetAABB(mBox* box, const mOCS& frame) const override;
    // The pair entry, and the argument overloads of the multi-sphere routines.
    using eShape::Collide;
    bool Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                 eCollisionContactInfo* info) const override;
    bool Collide(const eBoxShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eMultiSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCapsuleShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCylinderShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eConvexHullShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCompoundShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eMeshShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    // The capsule's answers: projections of the two end spheres, its volume and
    // moments, containing radius r + h, contained radius r.
    // The capsule's projection decides; the box (r, r, h + r) about it stands in for
    // the drag and the clip, whose volume is scaled by this shape's own over the
    // box's. A cut shape of radius 0 has no volume below the plane.
    void GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame, float* volume,
                             mVec3* centre) const override;
    void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const override;
    void ComputeMassProperties(float inertiaScale) override;
    void ComputeVolume() override;
    void ComputeMinContainingSphere() override;
    void ComputeMaxContainedSphere() override;

    float GetRadius() const { return m_fRadius; }
    float GetHalfLength() const { return m_fHalfLength; }
    // The spheres follow the new size.
    void SetSize(float radius, float halfLength) {
        m_fRadius = radius;
        m_fHalfLength = halfLength;
        ConfigureSpheres();
    }
    int GetNumSpheres() const { return m_nSpheres; }
    // Sphere i as a sphere shape of its radius and the frame that places it: the
    // shape's frame moved along its Z axis by the sphere's offset.
    void GetSphereShape(int i, const mOCS& frame, eSphereShape* sphere, mOCS* sphereFrame) const;
    const mSphere& GetSphere(int i) const { return m_spheres[i]; }
    mCapsule GetLocalCapsule() const {
        return mCapsule(mVec3(0.0f, 0.0f, -m_fHalfLength), mVec3(0.0f, 0.0f, m_fHalfLength), m_fRadius);
    }

private:
    void ConfigureSpheres();

    float m_fRadius = 1.0f;
    float m_fHalfLength = 1.0f;
    int m_nSpheres = 0;
    mSphere m_spheres[kMaxSpheres];  // in the shape's frame
};
