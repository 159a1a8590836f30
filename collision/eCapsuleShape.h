// Capsule collision shape: every point within the radius of the segment from
// (0, 0, -half length) to (0, 0, +half length) of its frame.
#pragma once
#include "collision/eShape.h"
#include "math/mCapsule.h"

class eCapsuleShape : public eShape {
    cDECLARE_TYPE(eCapsuleShape)

    explicit eCapsuleShape(cBase* owner) : eShape(owner) {}

    // Version 1: the shape block, then the radius and the half length.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    bool CanSweep() const override { return true; }
    bool CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const override;
    bool CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info, mVec3* point,
                    mVec3* normal, float* t) const override;
    bool GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps, const eCollisionInfo& info,
                          eContactCollector* collector) const override;
    // The shared multi-sphere handler on this capsule placed at the sweep's start
    // along the basis's Z, of this radius less the shrink.
    eSweptVolumeCollisionHandler* GetCollisionHandler(const mCollideInfo& sweep, const mBasis& basis,
                                                      float shrink) const override;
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
    // As the box (r, r, h + r) about it: wholly behind, that box's volume
    // 8 r^2 (h + r); cut, the clipped part of the box.
    void GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame, float* volume,
                             mVec3* centre) const override;
    void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const override;
    void GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const override;
    // An edge along the side when dir runs across the axis, else the point on the
    // nearer end.
    void GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const override;
    bool NeedsRollingFriction(float* coefficient) const override;
    void ComputeMassProperties(float inertiaScale) override;
    void ComputeVolume() override;
    void ComputeMinContainingSphere() override;
    void ComputeMaxContainedSphere() override;

    // What the multi-sphere shape shares with the capsule it stands for.
    static float CapsuleVolume(float radius, float halfLength);
    // About X, Y and Z of the frame: the side cylinder and both caps as one sphere.
    static mVec3 CapsuleMoments(float mass, float radius, float halfLength);
    static void ProjectCapsule(const mVec3& axis, const mOCS& frame, float radius, float halfLength, float* min,
                               float* max);
    // The shared multi-sphere handler on the capsule of that size placed at the
    // sweep's start along the basis's Z, its radius less the shrink; null when the
    // shrink exceeds the radius.
    static eSweptVolumeCollisionHandler* GetCapsuleHandler(const mCollideInfo& sweep, const mBasis& basis,
                                                           float radius, float halfLength, float shrink);

    float GetRadius() const { return m_fRadius; }
    float GetHalfLength() const { return m_fHalfLength; }
    void SetRadius(float radius) { m_fRadius = radius; }
    void SetHalfLength(float halfLength) { m_fHalfLength = halfLength; }

private:
    mCapsule GetLocalCapsule() const {
        return mCapsule(mVec3(0.0f, 0.0f, m_fHalfLength), mVec3(0.0f, 0.0f, -m_fHalfLength), m_fRadius);
    }

    float m_fRadius = 1.0f;
    float m_fHalfLength = 1.0f;
};
