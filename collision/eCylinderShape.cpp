// Cylinder shapes: mass properties, bounds and supports of the true cylinder, and
// the hull that answers the casts.
#include "collision/eCylinderShape.h"

#include "collision/eCollisionSupport.h"
#include "collision/eConvexHullShape.h"
#include "core/cBlockReaders.h"
#include "math/mBox.h"

// Answers bounds, supports and mass properties with closed formulas for a round cylinder centred
// on its frame, with its axis along Z. Ray and sphere casts, swept contacts and submerged volume
// go to an owned prism hull instead, so those answers follow flat sides. Reading, copying and
// resizing all end by rebuilding that hull, which keeps it in step with the radius and half
// height. Without a hull the casts report no hit, and the submerged volume falls back to the base
// class.
cDEFINE_TYPE(eCylinderShape, eShape, 555, "CylinderShape", nullptr, nullptr, 16, 16);

namespace {

// Zero counts as positive, so a direction square to the axis still picks one definite cap.
float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

}  // namespace

eCylinderShape::~eCylinderShape() { delete m_pHull; }

// Frees the old hull first, so a pointer taken from GetHull earlier must not be used after a
// rebuild. If creation fails the member is null, which the forwarding methods check.
void eCylinderShape::BuildHull(cMemPool* pool) {
    delete m_pHull;
    m_pHull = static_cast<eConvexHullShape*>(eConvexHullShape::New(pool, this));
    if (m_pHull) m_pHull->MakeCylinder(m_fRadius, m_fHalfHeight);
}

bool eCylinderShape::Read(cFile& file, cMemPool* pool) {
    const bool ok = ReadShape(file, pool, [this](cReadBlock& block) {
        block.Read(m_fRadius);
        block.Read(m_fHalfHeight);
    });
    // The hull is made from the dimensions, so it has to wait until both have been read.
    if (ok) BuildHull(pool);
    return ok;
}

void eCylinderShape::AssignCopy(const cBase* source) {
    const eCylinderShape* other = dcast<const eCylinderShape*>(source);
    // A source of another type leaves this shape unchanged.
    if (!other) return;
    eShape::operator=(*other);
    m_fRadius = other->m_fRadius;
    m_fHalfHeight = other->m_fHalfHeight;
    // Each shape deletes its hull in its destructor, so sharing the source's pointer would free it
    // twice.
    BuildHull(nullptr);
}

// Only the dimensions and the hull change here; volume, inertia and the two spheres keep their
// values until their compute methods run.
void eCylinderShape::SetSize(float radius, float halfHeight) {
    m_fRadius = radius;
    m_fHalfHeight = halfHeight;
    BuildHull(nullptr);
}

// --- Handed to the hull ---------------------------------------------------------------------

bool eCylinderShape::CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal,
                             float* t) const {
    return m_pHull && m_pHull->CastRay(ray, info, point, normal, t);
}

bool eCylinderShape::CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info,
                                mVec3* point, mVec3* normal, float* t) const {
    return m_pHull && m_pHull->CastSphere(sphere, sweep, info, point, normal, t);
}

bool eCylinderShape::GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps,
                                      const eCollisionInfo& info, eContactCollector* collector) const {
    return m_pHull && m_pHull->GetSweptContacts(count, spheres, sweeps, info, collector);
}

void eCylinderShape::GetVolumeUnderPlane(eDragAreaUtil* util, const mPlane& plane, const mOCS& frame, float* volume,
                                         mVec3* centre) const {
    if (m_pHull)
        m_pHull->GetVolumeUnderPlane(util, plane, frame, volume, centre);
    else
        eShape::GetVolumeUnderPlane(util, plane, frame, volume, centre);
}

// --- Pairs, bounds and supports -------------------------------------------------------------

bool eCylinderShape::Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame,
                             const mOCS& otherFrame, eCollisionContactInfo* info) const {
    // Passing this selects the other shape's overload for the cylinder's own type. Sub-shapes and
    // frames trade places along with the shapes, so each index and frame stays with its owner.
    return Entered(other->Collide(this, otherSubShape, subShape, otherFrame, frame, info), info);
}

void eCylinderShape::GetAABB(mBox* box, const mOCS& frame) const { GetAABBFromProjections(box, frame); }

void eCylinderShape::GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    const mVec3& z = frame.basis.Z;
    const float along = axis.Dot(z);
    mVec3 radial;
    radial.AddScaled(axis, z, -along);
    // A disc reaches along the axis by its radius times the length of the axis's radial part. With
    // radius 1, half height 2, along 0.6 and radial length 0.8, the interval is 1.2 + 0.8 = 2 to
    // either side of the centre.
    const float reach = m_fRadius * radial.Length();
    const float c = axis.Dot(frame.position);
    const float top = c + along * m_fHalfHeight;
    const float bottom = c - along * m_fHalfHeight;
    *min = mMin(top, bottom) - reach;
    *max = mMax(top, bottom) + reach;
}

void eCylinderShape::GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const {
    const mVec3& z = frame.basis.Z;
    const float along = dir.Dot(z);
    point->AddScaled(frame.position, z, Sign(along) * m_fHalfHeight);
    // Even a hair off the axis the rim point along the radial part is the farthest:
    // the cap centre falls short by up to r sin(angle), and GJK would part shapes
    // that touch. Only an exactly axial direction gives the cap centre. The radial
    // part is taken on the frame's X and Y rows: dir - (dir . Z) Z near the axis is
    // mostly rounding, partly along Z, and normalised it would lift the point off
    // the cap.
    const float x = dir.Dot(frame.basis.X), y = dir.Dot(frame.basis.Y);
    // Dividing by this length puts the point on the rim however small the radial part is, and lets
    // dir have any length.
    const float across = mSqrt(x * x + y * y);
    if (across == 0.0f) return;
    point->AddScaled(frame.basis.X, m_fRadius * x / across);
    point->AddScaled(frame.basis.Y, m_fRadius * y / across);
}

// Looks for the feature lying farthest against dir, the opposite sense to the point form above,
// hence the negated signs. The tolerance tests compare the cosine with 1 and 0, so dir must be of
// unit length.
void eCylinderShape::GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const {
    const mVec3& z = frame.basis.Z;
    const float along = dir.Dot(z);
    if (mAbs(mAbs(along) - 1.0f) <= kParallelTolerance) {
        // The cap that faces against dir.
        support->type = eCollisionSupport::kDisc;
        support->discFrame = frame;
        // Only the position moves; both caps keep the frame's orientation, and faceId tells them
        // apart: 1 for the -Z cap, 0 for the +Z cap.
        support->discFrame.position.AddScaled(frame.position, z, -Sign(along) * m_fHalfHeight);
        support->discRadius = m_fRadius;
        support->faceId = along >= 0.0f ? 1 : 0;
        return;
    }
    mVec3 u;
    u.AddScaled(dir, z, -along);
    // Near-axial directions have already returned, so the radial part is long enough to normalise.
    u.Normalize();
    if (mAbs(along) <= kPerpendicularTolerance) {
        // Square to the axis, both rims lie equally far within the tolerance, so the whole side
        // line between them is the feature rather than one end.
        mVec3 ends[2];
        ends[0].AddScaled(frame.position, z, m_fHalfHeight);
        ends[0].AddScaled(u, -m_fRadius);
        ends[1].AddScaled(frame.position, z, -m_fHalfHeight);
        ends[1].AddScaled(u, -m_fRadius);
        support->SetEdge(2, ends, 0, 1, 0xFFu);
        return;
    }
    mVec3 p;
    p.AddScaled(frame.position, z, -Sign(along) * m_fHalfHeight);
    p.AddScaled(u, -m_fRadius);
    support->SetPoint(1, &p, 0);
}

bool eCylinderShape::NeedsRollingFriction(float* coefficient) const {
    *coefficient = m_fRadius;
    return true;
}

// --- Mass properties ------------------------------------------------------------------------

void eCylinderShape::ComputeVolume() { m_fVolume = 2.0f * m_fHalfHeight * kPi * m_fRadius * m_fRadius; }

void eCylinderShape::ComputeMassProperties(float inertiaScale) {
    const float r2 = m_fRadius * m_fRadius;
    // The usual 3r² + H² with the full height H = 2h, hence the 4. Mass 12, radius 1 and half
    // height 1 give 7 across and 6 about the axis.
    const float across = m_fMass * (3.0f * r2 + 4.0f * m_fHalfHeight * m_fHalfHeight) / 12.0f;
    SetPrincipalInertia(mVec3(across, across, 0.5f * m_fMass * r2), inertiaScale);
}

void eCylinderShape::ComputeMinContainingSphere() {
    // The rim is the farthest part from the centre: radius 3 and half height 4 give 5.
    m_containingSphere.Set(mVec3(0.0f, 0.0f, 0.0f),
                           mSqrt(m_fRadius * m_fRadius + m_fHalfHeight * m_fHalfHeight));
}

void eCylinderShape::ComputeMaxContainedSphere() {
    // The nearer of side and caps limits the sphere: radius 3 and half height 4 give 3.
    m_containedSphere.Set(mVec3(0.0f, 0.0f, 0.0f), mMin(m_fRadius, m_fHalfHeight));
}
