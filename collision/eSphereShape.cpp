// Sphere shapes: stored form, mass properties, projections, supports, casts, sweeps
// and the sweep handler.
#include "collision/eSphereShape.h"

#include <cmath>

#include "collision/eCollision.h"
#include "collision/eCollisionSupport.h"
#include "collision/eDragAreaUtil.h"
#include "math/mBlockForms.h"
#include "math/mBox.h"
#include "math/mPlane.h"

// Implements a sphere by reducing nearly every query to its radius and the frame's position; the
// frame's rotation plays no part in the projections, supports or submerged volume. Casts and
// sweeps hand a sphere about the origin to the base's shared templates, and pair tests go to the
// eCollision routines. Those routines fix the order of their arguments, so some overloads exchange
// the shapes and turn the resulting normals. The submersion test builds on the projection, and the
// mass functions fill base fields that other queries read later.
cDEFINE_TYPE(eSphereShape, eShape, 552, "SphereShape", nullptr, nullptr, 16, 16);

bool eSphereShape::Read(cFile& file, cMemPool* pool) {
    // The lambda runs only once the version and the nested shape block are accepted, so a refused
    // block leaves the radius as it was.
    return ReadShape(file, pool, [this](cReadBlock& block) { block.Read(m_fRadius); });
}

void eSphereShape::AssignCopy(const cBase* source) {
    if (const eSphereShape* other = dcast<const eSphereShape*>(source)) *this = *other;
}

bool eSphereShape::CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal,
                           float* t) const {
    // The ray is already in the shape's space, so the target is centred at zero and no frame is
    // needed.
    return CastRayAt(GetLocalSphere(), ray, info, point, normal, t);
}

bool eSphereShape::CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info,
                              mVec3* point, mVec3* normal, float* t) const {
    return CastSphereAt(GetLocalSphere(), sphere, sweep, info, point, normal, t);
}

bool eSphereShape::GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps,
                                    const eCollisionInfo& info, eContactCollector* collector) const {
    // The last argument is firstOnly: false lets the test go on after a hit, so several spheres
    // can each report a contact.
    return SweepSpheres(count, spheres, sweeps, GetLocalSphere(), info, collector, false);
}

eSweptVolumeCollisionHandler* eSphereShape::GetCollisionHandler(const mCollideInfo& sweep, const mBasis&,
                                                                float shrink) const {
    return GetSphereHandler(sweep, m_fRadius, shrink);
}

void eSphereShape::GetAABB(mBox* box, const mOCS& frame) const { GetAABBFromProjections(box, frame); }

bool eSphereShape::Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                           eCollisionContactInfo* info) const {
    // Calling through the other shape with a typed `this` selects the overload for a sphere
    // argument. That call sees the pair reversed, so indices and frames are exchanged here and
    // Entered turns the normals back.
    return Entered(other->Collide(this, otherSubShape, subShape, otherFrame, frame, info), info);
}

bool eSphereShape::Collide(const eBoxShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                           eCollisionContactInfo* info) const {
    // BoxSphere wants the box first, so shapes and frames are exchanged together and the normals
    // turned afterwards.
    return Swapped(eCollision::BoxSphere(other, this, otherFrame, frame, info), info);
}

bool eSphereShape::Collide(const eSphereShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                           eCollisionContactInfo* info) const {
    // The argument goes first here too, although both are spheres; dropping Swapped alone would
    // reverse the normals.
    return Swapped(eCollision::SphereSphere(other, this, otherFrame, frame, info), info);
}

bool eSphereShape::Collide(const eCapsuleShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                           eCollisionContactInfo* info) const {
    // This sphere is already the first argument, so the normals need no turning.
    return eCollision::SphereCapsule(this, other, frame, otherFrame, info);
}

bool eSphereShape::Collide(const eConvexHullShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                           eCollisionContactInfo* info) const {
    return eCollision::SphereConvexHull(this, other, frame, otherFrame, info);
}

bool eSphereShape::Collide(const eMultiSphereShape* other, int, int, const mOCS& frame,
                           const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return eCollision::SphereMultiSphere(this, other, frame, otherFrame, info);
}

bool eSphereShape::Collide(const eCompoundShape* other, int, int otherSubShape, const mOCS& frame,
                           const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return eCollision::SphereCompound(this, other, otherSubShape, frame, otherFrame, info);
}

bool eSphereShape::Collide(const eMeshShape* other, int, int otherSubShape, const mOCS& frame,
                           const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return eCollision::SphereMesh(this, other, otherSubShape, frame, otherFrame, info);
}

void eSphereShape::GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    // The interval is right only for an axis of unit length, since the radius is not scaled by it.
    // With the centre at 5 along the axis and radius 2 it is [3, 7].
    const float c = axis.Dot(frame.position);
    *min = c - m_fRadius;
    *max = c + m_fRadius;
}

void eSphereShape::GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame, float* volume,
                                       mVec3* centre) const {
    const mVec3 normal = plane.GetNormal();
    float min, max;
    GetProjectedMinMax(normal, frame, &min, &max);
    const float r = m_fRadius;
    // Submerge writes volume and centre itself for the two uncut cases, using the stored volume;
    // only a cut sphere goes on to the cap formulas.
    const eSubmersion where = Submerge(min, max, plane, m_fVolume, frame, volume, centre);
    if (where == kBelowPlane && drag) drag->AddExtraArea(kPi * r * r);
    if (where != kCutByPlane) return;
    // h is the depth of the submerged cap, strictly between 0 and 2r here.
    const float h = plane.GetOffset() - min;
    *volume = kPi * h * h * (3.0f * r - h) / 3.0f;
    // The cap's centroid lies below the centre along the plane's normal.
    const float below = 3.0f * (2.0f * r - h) * (2.0f * r - h) / (4.0f * (3.0f * r - h));
    // Check at half depth, h = r: the volume is 2/3 pi r^3, half the sphere, and the centroid lies
    // 3r/8 below the centre. As h nears 2r the shift goes to 0.
    centre->AddScaled(frame.position, normal, -below);
    if (drag) {
        // Both clamps guard against rounding when the plane barely touches the sphere: acos
        // outside [-1, 1] or the root of a negative number would give NaN. At h = r the area is
        // r^2 pi/2, half the disc.
        const float cosine = mMax(-1.0f, mMin(1.0f, (r - h) / r));
        drag->AddExtraArea(r * r * std::acos(cosine) - (r - h) * mSqrt(mMax(0.0f, 2.0f * r * h - h * h)));
    }
}

void eSphereShape::GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const {
    // Takes dir as unit length; a longer one would put the point outside the sphere.
    point->AddScaled(frame.position, dir, m_fRadius);
}

void eSphereShape::GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const {
    mVec3 p;
    // The sign is opposite to the point overload: at the origin with radius 2 and dir (0, 1, 0),
    // that one gives (0, 2, 0) and this one (0, -2, 0).
    p.AddScaled(frame.position, dir, -m_fRadius);
    support->SetPoint(1, &p, 0);
}

bool eSphereShape::NeedsRollingFriction(float* coefficient) const {
    *coefficient = m_fRadius;
    return true;
}

void eSphereShape::ComputeVolume() { m_fVolume = 4.0f / 3.0f * kPi * m_fRadius * m_fRadius * m_fRadius; }

void eSphereShape::ComputeMassProperties(float inertiaScale) {
    // A solid sphere has the same moment, 2/5 m r^2, about every axis through its centre. Mass 5
    // and radius 1 give 2, stored as an inverse of 0.5 at scale 1.
    SetPrincipalInertia(mVec3(0.4f * m_fMass * m_fRadius * m_fRadius), inertiaScale);
}

void eSphereShape::ComputeMinContainingSphere() { m_containingSphere = GetLocalSphere(); }

void eSphereShape::ComputeMaxContainedSphere() { m_containedSphere = GetLocalSphere(); }
