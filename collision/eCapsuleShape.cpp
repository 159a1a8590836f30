// Capsule shapes: stored form, mass properties, projections, supports, casts, sweeps
// and the sweep handler.
#include "collision/eCapsuleShape.h"

#include "collision/eBoxShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionSupport.h"
#include "collision/eSweptVolumeCollisionHandler.h"
#include "math/mCollideInfo.h"
#include "math/mBlockForms.h"
#include "math/mBox.h"

// Answers collision queries for a capsule lying along its frame's Z axis. Casts and sweeps hand a
// capsule built in the shape's own space to shared routines, while projections and supports work
// from the placed frame. Pair tests reach eCollision by double dispatch. Volume, inertia and the
// two spheres are stored results of the radius and half length, so the Compute methods must run
// again after either changes.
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
    return GetCapsuleHandler(sweep, basis, m_fRadius, m_fHalfLength, shrink);
}

eSweptVolumeCollisionHandler* eCapsuleShape::GetCapsuleHandler(const mCollideInfo& sweep, const mBasis& basis,
                                                               float radius, float halfLength, float shrink) {
    // A shrink equal to the radius is still accepted and leaves a bare segment: radius 1 less 0.25
    // gives 0.75, less 1 gives 0. The handler is shared, so a later call overwrites this capsule.
    if (shrink > radius) return nullptr;
    eSweptMultiSphereCollisionHandler* handler = GetMultiSphereHandler();
    mVec3 a, b;
    a.AddScaled(sweep.start, basis.Z, -halfLength);
    b.AddScaled(sweep.start, basis.Z, halfLength);
    handler->Set(mCapsule(a, b, mMax(0.0f, radius - shrink)));
    return handler;
}

void eCapsuleShape::GetAABB(mBox* box, const mOCS& frame) const { GetAABBFromProjections(box, frame); }

bool eCapsuleShape::Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                            eCollisionContactInfo* info) const {
    // The static type of this picks the other shape's capsule overload. Sub-shapes and frames
    // change places along with the shapes, so each index and frame stays with its owner.
    return Entered(other->Collide(this, otherSubShape, subShape, otherFrame, frame, info), info);
}

bool eCapsuleShape::Collide(const eBoxShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                            eCollisionContactInfo* info) const {
    // BoxCapsule takes the box first, so the frames go in reversed and Swapped turns the result
    // back to this capsule's side. Pairs whose routine takes the capsule first return directly.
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

bool eCapsuleShape::Collide(const eMultiSphereShape* other, int, int, const mOCS& frame,
                            const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return Swapped(eCollision::MultiSphereCapsule(other, this, otherFrame, frame, info), info);
}

bool eCapsuleShape::Collide(const eCompoundShape* other, int, int otherSubShape, const mOCS& frame,
                            const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return eCollision::CapsuleCompound(this, other, otherSubShape, frame, otherFrame, info);
}

bool eCapsuleShape::Collide(const eMeshShape* other, int, int otherSubShape, const mOCS& frame,
                            const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return eCollision::CapsuleMesh(this, other, otherSubShape, frame, otherFrame, info);
}

void eCapsuleShape::GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame, float* volume,
                                        mVec3* centre) const {
    // Half extents of the enclosing box. With radius 1 and half length 2 they are (1, 1, 3), so a
    // capsule wholly behind the plane reports 24, more than the 16.76 that CapsuleVolume gives.
    const mVec3 proxy(m_fRadius, m_fRadius, m_fHalfLength + m_fRadius);
    eBoxShape::BoxUnderPlane(proxy, 8.0f * proxy.x * proxy.y * proxy.z, drag, plane, frame, volume, centre);
}

void eCapsuleShape::GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    ProjectCapsule(axis, frame, m_fRadius, m_fHalfLength, min, max);
}

void eCapsuleShape::ProjectCapsule(const mVec3& axis, const mOCS& frame, float radius, float halfLength, float* min,
                                   float* max) {
    const float c = axis.Dot(frame.position);
    // The axis must be unit length, or the radius is out of scale with the rest. The reach is
    // negative when the axis runs against Z, hence the min and max: along -Z from the origin, half
    // length 2 and radius 1 give ends -2 and 2, span -3 to 3.
    const float reach = axis.Dot(frame.basis.Z) * halfLength;
    const float top = c + reach;
    const float bottom = c - reach;
    *min = mMin(top, bottom) - radius;
    *max = mMax(top, bottom) + radius;
}

void eCapsuleShape::GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const {
    const mVec3& z = frame.basis.Z;
    // Farthest point along a unit dir. When dir is square to Z both ends tie and the negative one
    // is taken.
    point->AddScaled(frame.position, z, dir.Dot(z) > 0.0f ? m_fHalfLength : -m_fHalfLength);
    point->AddScaled(dir, m_fRadius);
}

void eCapsuleShape::GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const {
    const mVec3& z = frame.basis.Z;
    // This overload looks the opposite way from the point one: it returns the feature farthest
    // against dir. With dir along +Z at the origin, half length 2 and radius 1, the point version
    // gives z = 3 and this one z = -3.
    const float along = dir.Dot(z);
    // A half length of 0 goes to the point case, since both edge ends would coincide.
    if (mAbs(along) <= kPerpendicularTolerance && m_fHalfLength > 0.0f) {
        // The side line of the capsule facing against dir.
        mVec3 side;
        // dir may still lean by up to the tolerance; taking out its Z part and normalising keeps
        // both ends a full radius from the axis.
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

float eCapsuleShape::CapsuleVolume(float radius, float halfLength) {
    const float r2 = radius * radius;
    return 2.0f * halfLength * kPi * r2 + 4.0f / 3.0f * kPi * r2 * radius;
}

mVec3 eCapsuleShape::CapsuleMoments(float mass, float radius, float halfLength) {
    const float r2 = radius * radius;
    const float h2 = halfLength * halfLength;
    const float cylinderVolume = 2.0f * halfLength * kPi * r2;
    const float sphereVolume = 4.0f / 3.0f * kPi * r2 * radius;
    const float volume = cylinderVolume + sphereVolume;
    float cylinderMass, sphereMass;
    if (volume != 0.0f) {
        cylinderMass = mass * cylinderVolume / volume;
        sphereMass = mass * sphereVolume / volume;
    } else {
        // A bare segment (radius 0): the limit of the split is all cylinder while it
        // has a length, and nothing turns a point.
        cylinderMass = halfLength > 0.0f ? mass : 0.0f;
        // Mass 12 with half length 1 then gives 4 across and 0 along.
        sphereMass = 0.0f;
    }
    // The two caps count as one solid sphere at the centre.
    const float capsMoment = 0.4f * sphereMass * r2;
    // 4 h2 is the square of the full length 2h. With mass 11, radius 1 and half length 3 the mass
    // splits 9 to 2, so the caps add 0.8, across is 30.05 and along 5.3.
    const float across = cylinderMass * (3.0f * r2 + 4.0f * h2) / 12.0f + capsMoment;
    const float along = 0.5f * cylinderMass * r2 + capsMoment;
    return mVec3(across, across, along);
}

void eCapsuleShape::ComputeVolume() { m_fVolume = CapsuleVolume(m_fRadius, m_fHalfLength); }

void eCapsuleShape::ComputeMassProperties(float inertiaScale) {
    // Uses m_fMass as it stands, so the mass must be set first. The moments need no rotation, as
    // the frame's axes are the capsule's principal ones.
    SetPrincipalInertia(CapsuleMoments(m_fMass, m_fRadius, m_fHalfLength), inertiaScale);
}

void eCapsuleShape::ComputeMinContainingSphere() {
    // Just reaches the cap tips, which lie at half length plus radius on either side of the
    // centre.
    m_containingSphere.Set(mVec3(0.0f, 0.0f, 0.0f), m_fRadius + m_fHalfLength);
}

void eCapsuleShape::ComputeMaxContainedSphere() { m_containedSphere.Set(mVec3(0.0f, 0.0f, 0.0f), m_fRadius); }
