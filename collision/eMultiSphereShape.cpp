// Multi-sphere shapes: the capsule's mass properties and bounds, casts and sweeps
// taken sphere by sphere, and the pair dispatch.
#include "collision/eMultiSphereShape.h"

#include <cfloat>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionHandler.h"
#include "collision/eCompoundShape.h"
#include "collision/eConvexHullShape.h"
#include "collision/eCylinderShape.h"
#include "collision/eMeshShape.h"
#include "collision/eSphereShape.h"
#include "math/mCollideInfo.h"
#include "core/cBlockReaders.h"
#include "math/mBlockForms.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mRay.h"

// Treats one radius and one half length in two ways: as a row of spheres for casts and swept
// contacts, and as a capsule for projection, volume, inertia and the swept handler.
// ConfigureSpheres derives the spheres from the two sizes, so it has to run after they change, as
// Read does. The casts merge the per-sphere results into the nearest one, while GetSweptContacts
// collects them all. Buoyancy goes through a box around the capsule, and the pair overloads
// forward to eCollision.
cDEFINE_TYPE(eMultiSphereShape, eShape, 475, "MultiSphereShape", nullptr, nullptr, 16, 16);

// Rebuilds m_spheres and m_nSpheres from the local capsule; kMaxSpheres is passed along as the
// limit for the array.
void eMultiSphereShape::ConfigureSpheres() {
    eCollisionHandler::ConfigureMultiSpheres(GetLocalCapsule(), &m_nSpheres, m_spheres, kMaxSpheres);
}

bool eMultiSphereShape::Read(cFile& file, cMemPool* pool) {
    const bool ok = ReadShape(file, pool, [this](cReadBlock& block) {
        block.Read(m_fRadius);
        block.Read(m_fHalfLength);
    });
    // Runs even after a failed read, so that the spheres agree with whatever sizes the shape now
    // holds.
    ConfigureSpheres();
    return ok;
}

// Assigns the object as a whole; a source of another type changes nothing.
void eMultiSphereShape::AssignCopy(const cBase* source) {
    if (const eMultiSphereShape* other = dcast<const eMultiSphereShape*>(source)) *this = *other;
}

// --- Casts and sweeps -----------------------------------------------------------------------

bool eMultiSphereShape::CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal,
                                float* t) const {
    // Starts above any real distance, so the first hit is accepted. Hits at 5, 3 and 4 leave 3 as
    // the result.
    float best = FLT_MAX;
    bool any = false;
    for (int i = 0; i < m_nSpheres; ++i) {
        mVec3 p, n;
        float d;
        // The order matters: d holds a value only after a hit, so it may be compared only then.
        // The negated test also refuses a NaN distance, and on a tie the earlier sphere stays.
        if (!CastRayAt(m_spheres[i], ray, info, &p, &n, &d) || !(d < best)) continue;
        best = d;
        *point = p;
        *normal = n;
        *t = d;
        any = true;
    }
    return any;
}

// The same nearest-of-all search as CastRay, with a moving sphere in place of the ray. The outputs
// stay untouched when nothing is met.
bool eMultiSphereShape::CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info,
                                   mVec3* point, mVec3* normal, float* t) const {
    float best = FLT_MAX;
    bool any = false;
    for (int i = 0; i < m_nSpheres; ++i) {
        mVec3 p, n;
        float d;
        if (!CastSphereAt(m_spheres[i], sphere, sweep, info, &p, &n, &d) || !(d < best)) continue;
        best = d;
        *point = p;
        *normal = n;
        *t = d;
        any = true;
    }
    return any;
}

bool eMultiSphereShape::GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps,
                                         const eCollisionInfo& info, eContactCollector* collector) const {
    bool added = false;
    // Each moving sphere is passed singly with its own sweep. The |= always evaluates its right
    // side, so later pairs still add their contacts after a first success.
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < m_nSpheres; ++j)
            added |= SweepSpheres(1, &spheres[i], &sweeps[i], m_spheres[j], info, collector, false);
    return added;
}

eSweptVolumeCollisionHandler* eMultiSphereShape::GetCollisionHandler(const mCollideInfo& sweep, const mBasis& basis,
                                                                     float shrink) const {
    // Built from the capsule's sizes, so the number of spheres has no influence on the handler.
    return eCapsuleShape::GetCapsuleHandler(sweep, basis, m_fRadius, m_fHalfLength, shrink);
}

// --- Bounds and mass properties -------------------------------------------------------------

void eMultiSphereShape::GetAABB(mBox* box, const mOCS& frame) const { GetAABBFromProjections(box, frame); }

// Projects the capsule and not the single spheres, which keeps GetAABB and the submersion test on
// the same outline.
void eMultiSphereShape::GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    eCapsuleShape::ProjectCapsule(axis, frame, m_fRadius, m_fHalfLength, min, max);
}

// Sorts the shape against the plane by its projection on the plane's normal, and clips only when
// the plane cuts through it.
void eMultiSphereShape::GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame,
                                            float* volume, mVec3* centre) const {
    float min, max;
    GetProjectedMinMax(plane.GetNormal(), frame, &min, &max);
    // Half sizes of the box around the capsule, whose axis is z: radius 1 and half length 2 give
    // (1, 1, 3) and a volume of 24.
    const mVec3 proxy(m_fRadius, m_fRadius, m_fHalfLength + m_fRadius);
    const float proxyVolume = 8.0f * proxy.x * proxy.y * proxy.z;
    // Has to fill volume and centre for an uncut shape, because the function returns below without
    // writing them.
    const eSubmersion where = Submerge(min, max, plane, m_fVolume, frame, volume, centre);
    // A wholly submerged shape adds the full box to the drag; a cut one leaves that to ClipBox, so
    // the drag is not added twice.
    if (where == kBelowPlane) eBoxShape::AddBoxToDrag(proxy, drag);
    if (where != kCutByPlane) return;
    // A radius of 0 makes the box flat, and the division at the end would be 0 / 0.
    if (proxyVolume == 0.0f) {
        // Nothing to scale by: a shape without girth holds no volume.
        *volume = 0.0f;
        *centre = frame.position;
        return;
    }
    float clipped;
    // The centre written here is that of the clipped box. Only the volume is scaled back: 12 of a
    // box of 24 gives half of m_fVolume.
    eBoxShape::ClipBox(proxy, plane, frame, drag, &clipped, centre);
    *volume = clipped / proxyVolume * m_fVolume;
}

void eMultiSphereShape::ComputeVolume() { m_fVolume = eCapsuleShape::CapsuleVolume(m_fRadius, m_fHalfLength); }

// Reads m_fMass, so the mass has to be set before this runs.
void eMultiSphereShape::ComputeMassProperties(float inertiaScale) {
    SetPrincipalInertia(eCapsuleShape::CapsuleMoments(m_fMass, m_fRadius, m_fHalfLength), inertiaScale);
}

void eMultiSphereShape::ComputeMinContainingSphere() {
    // The tip of a cap lies half length plus radius from the centre: 2 + 1 = 3.
    m_containingSphere.Set(mVec3(0.0f, 0.0f, 0.0f), m_fRadius + m_fHalfLength);
}

// The side is one radius from the axis, so a greater half length makes no room for a larger
// sphere.
void eMultiSphereShape::ComputeMaxContainedSphere() { m_containedSphere.Set(mVec3(0.0f, 0.0f, 0.0f), m_fRadius); }

// --- Pairs ----------------------------------------------------------------------------------

bool eMultiSphereShape::Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame,
                                const mOCS& otherFrame, eCollisionContactInfo* info) const {
    // Calls back on other with this shape's own type known, exchanging sub-shapes and frames to
    // match.
    return Entered(other->Collide(this, otherSubShape, subShape, otherFrame, frame, info), info);
}

// Presents sphere i as a shape of its own in storage the caller provides. i is not checked and
// must be below m_nSpheres.
void eMultiSphereShape::GetSphereShape(int i, const mOCS& frame, eSphereShape* sphere, mOCS* sphereFrame) const {
    sphere->SetRadius(m_spheres[i].radius);
    *sphereFrame = frame;
    // The orientation stays that of the whole shape; only the position moves to the sphere's
    // centre, taken from local space through frame.
    sphereFrame->position.Xform(m_spheres[i].GetCenter(), frame);
}

bool eMultiSphereShape::Collide(const eBoxShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                                eCollisionContactInfo* info) const {
    // The box comes first in this routine, so the frames are exchanged and Swapped handles the
    // result. Overloads that pass this shape first need neither.
    return Swapped(eCollision::BoxMultiSphere(other, this, otherFrame, frame, info), info);
}

bool eMultiSphereShape::Collide(const eSphereShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                                eCollisionContactInfo* info) const {
    return Swapped(eCollision::SphereMultiSphere(other, this, otherFrame, frame, info), info);
}

bool eMultiSphereShape::Collide(const eMultiSphereShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                                eCollisionContactInfo* info) const {
    // Both shapes have the same type, yet other is passed first, so the result still has to go
    // through Swapped.
    return Swapped(eCollision::MultiSphereMultiSphere(other, this, otherFrame, frame, info), info);
}

bool eMultiSphereShape::Collide(const eCapsuleShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                                eCollisionContactInfo* info) const {
    // This shape comes first here, so frames and result are used as they are.
    return eCollision::MultiSphereCapsule(this, other, frame, otherFrame, info);
}

bool eMultiSphereShape::Collide(const eCylinderShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                                eCollisionContactInfo* info) const {
    return Swapped(eCollision::ShapeMultiSphere(other, this, otherFrame, frame, info), info);
}

bool eMultiSphereShape::Collide(const eConvexHullShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                                eCollisionContactInfo* info) const {
    return eCollision::MultiSphereConvexHull(this, other, frame, otherFrame, info);
}

bool eMultiSphereShape::Collide(const eCompoundShape* other, int, int otherSubShape, const mOCS& frame,
                                const mOCS& otherFrame, eCollisionContactInfo* info) const {
    // Only the compound's sub-shape is passed on; this shape's own index is ignored.
    return eCollision::MultiSphereCompound(this, other, otherSubShape, frame, otherFrame, info);
}

bool eMultiSphereShape::Collide(const eMeshShape* other, int, int otherSubShape, const mOCS& frame,
                                const mOCS& otherFrame, eCollisionContactInfo* info) const {
    // otherSubShape picks the mesh's tri list. The mesh's own overload for this pair calls the
    // same routine, with its result passed through Swapped.
    return eCollision::MultiSphereMesh(this, other, otherSubShape, frame, otherFrame, info);
}
