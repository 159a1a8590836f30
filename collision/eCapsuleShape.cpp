// Capsule shapes: stored form, mass properties, projections, supports, casts, sweeps
// and the sweep handler.
#include "collision/eCapsuleShape.h"

#include "collision/eCollision.h"
#include "collision/eCollisionSupport.h"
#include "collision/eSweptVolumeCollisionHandler.h"
#include "collision/mCollideInfo.h"
#include "math/mBlockForms.h"
#include "math/mBox.h"

cDEFINE_TYPE(eCapsuleShape, eShape, 554, "CapsuleShape", nullptr, nullptr, 16, 16);

bool eCapsuleShape::Read(cFile& file, cMemPool* pool) {
    return ReadShape(file, pool, [this](cReadBlock& block) {
        block.Read(m_fRadius);
        block.Read(m_fHalfLength);
    });
}

void eCapsuleShape::AssignCopy(const cBase* source) {
    if (const eCapsuleShape* other = dcast<const eCapsuleShape*>(source)) *this = *other;
}

bool eCapsuleShape::CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal,
                            float* t) const {
    return CastRayAt(GetLocalCapsule(), ray, info, point, normal, t);
}

bool eCapsuleShape::CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info,
                               mVec3* point, mVec3* normal, float* t) const {
    return CastSphereAt(GetLocalCapsule(), sphere, sweep, info, point, normal, t);
}

bool eCapsuleShape::GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps,
                                     const eCollisionInfo& info, eContactCollector* collector) const {
    return SweepSpheres(count, spheres, sweeps, GetLocalCapsule(), info, collector, false);
}

eSweptVolumeCollisionHandler* eCapsuleShape::GetCollisionHandler(const mCollideInfo& sweep, const mBasis& basis,
                                                                 float shrink) const {
    if (shrink > m_fRadius) return nullptr;
    eSweptMultiSphereCollisionHandler* handler = GetMultiSphereHandler();
    mVec3 a, b;
    a.AddScaled(sweep.start, basis.Z, -m_fHalfLength);
    b.AddScaled(sweep.start, basis.Z, m_fHalfLength);
    handler->Set(mCapsule(a, b, mMax(0.0f, m_fRadius - shrink)));
    return handler;
}

void eCapsuleShape::GetAABB(mBox* box, const mOCS& frame) const { GetAABBFromProjections(box, frame); }

bool eCapsuleShape::Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                            eCollisionContactInfo* info) const {
    return Entered(other->Collide(this, otherSubShape, subShape, otherFrame, frame, info), info);
}

bool eCapsuleShape::Collide(const eBoxShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                            eCollisionContactInfo* info) const {
    return Swapped(eCollision::BoxCapsule(other, this, otherFrame, frame, info), info);
}

bool eCapsuleShape::Collide(const eSphereShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                            eCollisionContactInfo* info) const {
    return Swapped(eCollision::SphereCapsule(other, this, otherFrame, frame, info), info);
}

bool eCapsuleShape::Collide(const eCapsuleShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                            eCollisionContactInfo* info) const {
    return Swapped(eCollision::CapsuleCapsule(other, this, otherFrame, frame, info), info);
}

bool eCapsuleShape::Collide(const eConvexHullShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                            eCollisionContactInfo* info) const {
    return eCollision::CapsuleConvexHull(this, other, frame, otherFrame, info);
}

void eCapsuleShape::GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    const float c = axis.Dot(frame.position);
    const float reach = axis.Dot(frame.basis.Z) * m_fHalfLength;
    const float top = c + reach;
    const float bottom = c - reach;
    *min = mMin(top, bottom) - m_fRadius;
    *max = mMax(top, bottom) + m_fRadius;
}

void eCapsuleShape::GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const {
    const mVec3& z = frame.basis.Z;
    point->AddScaled(frame.position, z, dir.Dot(z) > 0.0f ? m_fHalfLength : -m_fHalfLength);
    point->AddScaled(dir, m_fRadius);
}

void eCapsuleShape::GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const {
    const mVec3& z = frame.basis.Z;
    const float along = dir.Dot(z);
    if (mAbs(along) <= kPerpendicularTolerance && m_fHalfLength > 0.0f) {
        // The side line of the capsule facing against dir.
        mVec3 side;
        side.AddScaled(dir, z, -along);
        side.Normalize();
        mVec3 ends[2];
        ends[0].AddScaled(frame.position, z, m_fHalfLength);
        ends[0].AddScaled(side, -m_fRadius);
        ends[1].AddScaled(frame.position, z, -m_fHalfLength);
        ends[1].AddScaled(side, -m_fRadius);
        support->SetEdge(2, ends, 0, 1, ~0u);
        return;
    }
    mVec3 p;
    p.AddScaled(frame.position, z, along > 0.0f ? -m_fHalfLength : m_fHalfLength);
    p.AddScaled(dir, -m_fRadius);
    support->SetPoint(1, &p, 0);
}

bool eCapsuleShape::NeedsRollingFriction(float* coefficient) const {
    *coefficient = m_fRadius;
    return true;
}

void eCapsuleShape::ComputeVolume() {
    const float r2 = m_fRadius * m_fRadius;
    m_fVolume = 2.0f * m_fHalfLength * kPi * r2 + 4.0f / 3.0f * kPi * r2 * m_fRadius;
}

void eCapsuleShape::ComputeMassProperties(float inertiaScale) {
    const float r2 = m_fRadius * m_fRadius;
    const float h2 = m_fHalfLength * m_fHalfLength;
    const float cylinderVolume = 2.0f * m_fHalfLength * kPi * r2;
    const float sphereVolume = 4.0f / 3.0f * kPi * r2 * m_fRadius;
    const float volume = cylinderVolume + sphereVolume;
    float cylinderMass, sphereMass;
    if (volume != 0.0f) {
        cylinderMass = m_fMass * cylinderVolume / volume;
        sphereMass = m_fMass * sphereVolume / volume;
    } else {
        // A bare segment (radius 0): the limit of the split is all cylinder while it
        // has a length, and nothing turns a point.
        cylinderMass = m_fHalfLength > 0.0f ? m_fMass : 0.0f;
        sphereMass = 0.0f;
    }
    // The two caps count as one solid sphere at the centre.
    const float capsMoment = 0.4f * sphereMass * r2;
    const float across = cylinderMass * (3.0f * r2 + 4.0f * h2) / 12.0f + capsMoment;
    const float along = 0.5f * cylinderMass * r2 + capsMoment;
    SetPrincipalInertia(mVec3(across, across, along), inertiaScale);
}

void eCapsuleShape::ComputeMinContainingSphere() {
    m_containingSphere.Set(mVec3(0.0f, 0.0f, 0.0f), m_fRadius + m_fHalfLength);
}

void eCapsuleShape::ComputeMaxContainedSphere() { m_containedSphere.Set(mVec3(0.0f, 0.0f, 0.0f), m_fRadius); }
