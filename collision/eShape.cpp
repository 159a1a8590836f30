// Collision shapes: the shape block, the base answers of every shape query, run-time
// set-up of mass properties, and the shared sweep handlers.
#include "collision/eShape.h"

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionInfo.h"
#include "collision/eCollisionMask.h"
#include "collision/eCollisionSupport.h"
#include "collision/eContactCollector.h"
#include "collision/eConvexHullShape.h"
#include "collision/eCylinderShape.h"
#include "collision/eMultiSphereShape.h"
#include "collision/eSphereShape.h"
#include "collision/eSurfaceProperty.h"
#include "collision/eSweptVolumeCollisionHandler.h"
#include "math/mCollideInfo.h"
#include "core/cReadBlock.h"
#include "math/mBlockForms.h"
#include "math/mBox.h"
#include "math/mCapsule.h"
#include "math/mCollideHit.h"
#include "math/mPlane.h"
#include "math/mRay.h"
#include "scene/eGeom.h"

// Supplies what collision shapes have in common: loading and copying the shared properties,
// default answers for the queries, and helpers that derived shapes call with their own primitives.
// A pair test is routed by the overload for the other shape's class, to a generic convex routine
// or to one for multi-spheres, compounds or meshes. A shape built at run time gets its basic
// properties first and is then finished, which derives the inverse mass and calls the virtual
// compute steps. Casts and sweeps go through templates over box, sphere and capsule, and sweep
// handlers are single shared objects that each request hands out again.
cDEFINE_TYPE(eShape, cBase, 551, "Shape", nullptr, nullptr, 0, 0);

eShape::eShape(cBase* owner) : cBase(owner), m_localOffset(mOCS::Identity()) {}

// The fields are copied one by one, so a field added to the class has to be added here as well or
// copies will lack it.
eShape& eShape::operator=(const eShape& source) {
    cBase::operator=(source);
    m_localOffset = source.m_localOffset;
    m_name = source.m_name;
    m_nSurfaceIndex = source.m_nSurfaceIndex;
    m_nNodeIndex = source.m_nNodeIndex;
    m_fMass = source.m_fMass;
    m_localCenterOfMass = source.m_localCenterOfMass;
    m_bIsSubShape = source.m_bIsSubShape;
    m_nMeshStateColliderIndex = source.m_nMeshStateColliderIndex;
    m_nParentColliderIndex = source.m_nParentColliderIndex;
    m_fLinearDampingAir = source.m_fLinearDampingAir;
    m_fAngularDampingAir = source.m_fAngularDampingAir;
    m_fLinearDampingFluid = source.m_fLinearDampingFluid;
    m_fAngularDampingFluid = source.m_fAngularDampingFluid;
    m_fFluidDrag = source.m_fFluidDrag;
    m_fBuoyancyScale = source.m_fBuoyancyScale;
    m_fVolume = source.m_fVolume;
    m_fInvMass = source.m_fInvMass;
    m_invInertia = source.m_invInertia;
    m_containingSphere = source.m_containingSphere;
    m_containedSphere = source.m_containedSphere;
    return *this;
}

bool eShape::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, kVersion);
    // Another version is skipped as a whole, which leaves the file behind this block and the
    // shape's fields as they were.
    if (block.GetVersion() != kVersion) {
        block.Skip();
        return false;
    }
    // The order of these reads is the file format. Inverse mass, inverse inertia, volume and both
    // spheres come from the file as stored; nothing is recomputed here.
    m_name.Read(block);
    block.Read(m_nSurfaceIndex);
    block.Read(m_nNodeIndex);
    block.Read(m_localOffset);
    block.Read(m_fMass);
    block.Read(m_fInvMass);
    block.Read(m_invInertia);
    block.Read(m_fLinearDampingAir);
    block.Read(m_fAngularDampingAir);
    block.Read(m_fLinearDampingFluid);
    block.Read(m_fFluidDrag);
    block.Read(m_fBuoyancyScale);
    block.Read(m_nMeshStateColliderIndex);
    block.Read(m_nParentColliderIndex);
    block.Read(m_bIsSubShape);
    block.Read(m_localCenterOfMass);
    block.Read(m_containingSphere);
    block.Read(m_containedSphere);
    block.Read(m_fVolume);
    // Damage is asked for once, after the last read, so on false the fields may already have been
    // overwritten.
    return !block.IsDamaged();
}

// --- Pair dispatch --------------------------------------------------------------------------

bool eShape::Entered(bool hit, eCollisionContactInfo* info) {
    // Normals are turned round only for a hit; after a miss the contact info is not touched here.
    if (!hit) return false;
    info->NegateNormals();
    return true;
}

// The fallback for a shape without its own box routine. Both sub-shape indices are ignored, since
// the convex test takes the two shapes whole.
bool eShape::Collide(const eBoxShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                     eCollisionContactInfo* info) const {
    return eCollision::GenericConvexCollide(this, other, frame, otherFrame, info);
}

bool eShape::Collide(const eSphereShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                     eCollisionContactInfo* info) const {
    return eCollision::GenericConvexCollide(this, other, frame, otherFrame, info);
}

bool eShape::Collide(const eCapsuleShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                     eCollisionContactInfo* info) const {
    return eCollision::GenericConvexCollide(this, other, frame, otherFrame, info);
}

// A multi-sphere collides as a row of spheres, so it has its own routine instead of the generic
// convex one.
bool eShape::Collide(const eMultiSphereShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                     eCollisionContactInfo* info) const {
    return eCollision::ShapeMultiSphere(this, other, frame, otherFrame, info);
}

bool eShape::Collide(const eCylinderShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                     eCollisionContactInfo* info) const {
    return eCollision::GenericConvexCollide(this, other, frame, otherFrame, info);
}

bool eShape::Collide(const eConvexHullShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                     eCollisionContactInfo* info) const {
    return eCollision::GenericConvexCollide(this, other, frame, otherFrame, info);
}

// Only the other side's sub-shape index is passed on; this shape's own is dropped, as the base
// shape counts as a single piece.
bool eShape::Collide(const eCompoundShape* other, int, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                     eCollisionContactInfo* info) const {
    return eCollision::ShapeCompound(this, other, otherSubShape, frame, otherFrame, info);
}

bool eShape::Collide(const eMeshShape* other, int, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                     eCollisionContactInfo* info) const {
    return eCollision::ShapeMesh(this, other, otherSubShape, frame, otherFrame, info);
}

// --- Base answers ---------------------------------------------------------------------------

int eShape::GetNumSubShapes() const { return 1; }
// Any index gives the shape itself, so a loop from 0 to GetNumSubShapes visits a plain shape
// exactly once.
eShape* eShape::GetSubShape(int) { return this; }
const eShape* eShape::GetSubShape(int) const { return this; }
bool eShape::IsSubShape() const { return m_bIsSubShape; }
int eShape::GetSurface() const { return m_nSurfaceIndex; }
bool eShape::HasSubShapes() const { return false; }
bool eShape::CanSweep() const { return false; }

unsigned int eShape::GetAllCollisionMasks(const eCollisionMaskSet* set) const {
    // A missing set and a surface index without a mask both end as 0, meaning no collision bits.
    const eCollisionMask* mask = set ? set->GetMask(m_nSurfaceIndex) : nullptr;
    return mask ? mask->GetCollisionBits() : 0;
}

bool eShape::HasHardSurface(const eSurfacePropertySet* set) const {
    if (!set) return true;
    // Only the first property of the pair is asked. A surface without one counts as hard, like a
    // shape without a set, so nothing but the soft flag gives false.
    const eSurfaceProperty* property = set->Get(m_nSurfaceIndex).GetSubObject(0);
    return !(property && property->GetSurfaceFlag(eSurfaceProperty::kSoft));
}

eSweptVolumeCollisionHandler* eShape::GetCollisionHandler(const mCollideInfo& sweep, const mBasis&,
                                                          float shrink) const {
    // By default a shape is swept as a sphere of its minimum radius, whatever its orientation. The
    // result can be null, see the shrink test in GetSphereHandler.
    return GetSphereHandler(sweep, GetMinimumRadius(), shrink);
}

// The centre is not written, so a caller must not read it on the strength of this answer.
void eShape::GetVolumeUnderPlane(eDragAreaUtil*, const mPlane&, const mOCS&, float* volume, mVec3*) const {
    *volume = 0.0f;
}

eShape::eSubmersion eShape::Submerge(float min, float max, const mPlane& plane, float whole, const mOCS& frame,
                                     float* volume, mVec3* centre) {
    // Touching the plane does not count as cut. With the plane's offset at 2, an interval of 2 to
    // 5 is above, -1 to 2 is below and 1 to 3 is cut.
    const eSubmersion where =
        min >= plane.GetOffset() ? kAbovePlane : max <= plane.GetOffset() ? kBelowPlane : kCutByPlane;
    // For a cut shape neither output is written; the caller has to work out volume and centre
    // itself. In the other two cases the centre is the frame's position, which suits shapes
    // centred on their own origin.
    if (where == kCutByPlane) return where;
    *volume = where == kBelowPlane ? whole : 0.0f;
    *centre = frame.position;
    return where;
}

void eShape::GetColliderSnapHeight(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    GetProjectedMinMax(axis, frame, min, max);
}

// The base shape has no extent and ignores the frame. A derived shape that relies on
// GetAABBFromProjections must override this, or its box collapses to the world origin.
void eShape::GetProjectedMinMax(const mVec3&, const mOCS&, float* min, float* max) const {
    *min = 0.0f;
    *max = 0.0f;
}

void eShape::GetSupport(const mVec3&, const mOCS&, mVec3* point) const { point->Zero(); }

// Leaves the support record exactly as the caller passed it.
void eShape::GetSupport(const mVec3&, const mOCS&, eCollisionSupport*) const {}

bool eShape::NeedsRollingFriction(float* coefficient) const {
    *coefficient = 0.0f;
    return false;
}

void eShape::ComputeCenterOfMass() { m_localCenterOfMass.Zero(); }

// --- Run-time set-up and placed reads -------------------------------------------------------

void eShape::FinishShape(bool computeCenterOfMass, float inertiaScale) {
    // An inverse mass of 0 stands for a body that forces do not move, and it avoids the division
    // by zero. A mass of 4 gives 0.25.
    m_fInvMass = m_fMass == 0.0f ? 0.0f : 1.0f / m_fMass;
    ComputeVolume();
    ComputeMinContainingSphere();
    ComputeMaxContainedSphere();
    // Without this step the centre given to SetBasicShapeProperties stays. Mass properties come
    // last, when volume, both spheres and the centre of mass are already up to date.
    if (computeCenterOfMass) ComputeCenterOfMass();
    ComputeMassProperties(inertiaScale);
}

// Stores the values and derives nothing: the inverse mass still belongs to the old mass until
// FinishShape runs, so call this first.
void eShape::SetBasicShapeProperties(const mOCS& localOffset, const cName& name, float mass,
                                     const mVec3& centerOfMass, int surfaceIndex, int nodeIndex) {
    m_localOffset = localOffset;
    m_name = name;
    m_fMass = mass;
    m_localCenterOfMass = centerOfMass;
    m_nSurfaceIndex = surfaceIndex;
    m_nNodeIndex = nodeIndex;
}

void eShape::SetMeshStateProperties(int meshStateColliderIndex, int parentColliderIndex) {
    m_nMeshStateColliderIndex = meshStateColliderIndex;
    m_nParentColliderIndex = parentColliderIndex;
}

// The stored sphere is in the shape's own space and is only as current as the last load or
// FinishShape.
void eShape::GetMaxContainedSphere(const mOCS& frame, mSphere* out) const { out->Xform(m_containedSphere, frame); }

void eShape::GetAABBFromProjections(mBox* box, const mOCS& frame) const {
    // Projecting onto each world axis in turn gives that axis's bounds. A sphere of radius 1 at
    // (5, 0, 0) yields 4 to 6 in x and -1 to 1 in y and z. The axis must have unit length, or the
    // bounds would be scaled with it.
    for (int axis = 0; axis < 3; ++axis) {
        mVec3 a(0.0f, 0.0f, 0.0f);
        a[axis] = 1.0f;
        GetProjectedMinMax(a, frame, &box->min[axis], &box->max[axis]);
    }
}

void eShape::SetPrincipalInertia(const mVec3& moments, float inertiaScale) {
    for (int axis = 0; axis < 3; ++axis) {
        // The scale applies before inverting, so a larger one makes the body harder to turn:
        // moment 2 with scale 2 is stored as 0.25. A scale of 0 stops rotation about all three
        // axes.
        const float moment = moments[axis] * inertiaScale;
        // A moment of 0 means the body does not turn about that axis.
        m_invInertia[axis] = moment == 0.0f ? 0.0f : 1.0f / moment;
    }
}

// --- Casts and sweeps against the primitives ------------------------------------------------

namespace {

// The ray intersectors of the primitives, all with (report exit, hit when inside).
bool RayHit(const mRay& ray, const mBox& box, mRayVolHit* hit, bool backfaces, bool inside) {
    return ray.Intersect(box, hit, backfaces, inside);
}
bool RayHit(const mRay& ray, const mSphere& sphere, mRayVolHit* hit, bool backfaces, bool inside) {
    return ray.Intersect(sphere, hit, backfaces, inside);
}
// The capsule intersector takes two more arguments than the others; fixing them here lets
// CastRayAt treat the three primitives alike.
bool RayHit(const mRay& ray, const mCapsule& capsule, mRayVolHit* hit, bool backfaces, bool inside) {
    return ray.Intersect(capsule, hit, nullptr, false, backfaces, inside);
}

}  // namespace

// The primitive has to be in the same space as the ray, since no frame is applied here. The
// outputs are written only on a hit, so a caller looking for the nearest of several can keep its
// best result across misses.
template <typename Primitive>
bool eShape::CastRayAt(const Primitive& primitive, const mRay& ray, const eCollisionInfo& info, mVec3* point,
                       mVec3* normal, float* t) {
    mRayVolHit hit;
    if (!RayHit(ray, primitive, &hit, info.checkBackfaces, info.hitFromInside)) return false;
    *point = hit.point;
    *normal = hit.normal;
    *t = hit.distance;
    return true;
}

template <typename Primitive>
bool eShape::CastSphereAt(const Primitive& primitive, const mSphere& sphere, const mCollideInfo& sweep,
                          const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) {
    mCollideHit hit;
    // Overload resolution on the primitive picks the sphere test at compile time. As with rays, a
    // miss leaves the three outputs alone.
    if (!sphere.Collide(sweep, primitive, &hit, info.hitFromInside)) return false;
    *point = hit.position;
    *normal = hit.normal;
    *t = hit.distance;
    return true;
}

// Sphere i moves along sweep i, so both arrays need count entries, and each sphere adds at most
// one contact. With firstOnly the loop ends at the first hit in array order, not the nearest: if
// sphere 0 misses and spheres 1 and 2 hit, only sphere 1 is recorded. A count of 0 returns false.
template <typename Primitive>
bool eShape::SweepSpheres(int count, const mSphere* spheres, const mCollideInfo* sweeps, const Primitive& primitive,
                          const eCollisionInfo& info, eContactCollector* collector, bool firstOnly) const {
    bool added = false;
    for (int i = 0; i < count; ++i) {
        mCollideHit hit;
        if (!spheres[i].Collide(sweeps[i], primitive, &hit, false)) continue;
        // The piece's surface as its model names it.
        const eGeom* geom = info.geom;
        // The lookup uses the index in the query info, not the shape's own surface index. Without
        // a geom the contact carries an empty pair and an empty mask.
        const eSurfacePropertyTable::Pair surface = geom ? geom->GetSurfaceProperty(info.surfaceIndex)
                                                         : eSurfacePropertyTable::Pair();
        const cHandleT<eCollisionMask> mask = geom ? geom->GetCollisionMask(info.surfaceIndex)
                                                   : cHandleT<eCollisionMask>();
        collector->AddContactPoint(eContactCollector::kHard, hit.contact, hit.normal, hit.distance, geom, this,
                                   info.colliderIndex, static_cast<int>(info.pieceIndex), surface, mask, false);
        added = true;
        if (firstOnly) break;
    }
    return added;
}

// The templates are defined in this source file, so other sources can link only against the
// instantiations listed here. A new primitive needs its line in each group, and a RayHit overload
// for the ray cast.
template bool eShape::CastRayAt(const mBox&, const mRay&, const eCollisionInfo&, mVec3*, mVec3*, float*);
template bool eShape::CastRayAt(const mSphere&, const mRay&, const eCollisionInfo&, mVec3*, mVec3*, float*);
template bool eShape::CastRayAt(const mCapsule&, const mRay&, const eCollisionInfo&, mVec3*, mVec3*, float*);
template bool eShape::CastSphereAt(const mBox&, const mSphere&, const mCollideInfo&, const eCollisionInfo&, mVec3*,
                                   mVec3*, float*);
template bool eShape::CastSphereAt(const mSphere&, const mSphere&, const mCollideInfo&, const eCollisionInfo&,
                                   mVec3*, mVec3*, float*);
template bool eShape::CastSphereAt(const mCapsule&, const mSphere&, const mCollideInfo&, const eCollisionInfo&,
                                   mVec3*, mVec3*, float*);
template bool eShape::SweepSpheres(int, const mSphere*, const mCollideInfo*, const mBox&, const eCollisionInfo&,
                                   eContactCollector*, bool) const;
template bool eShape::SweepSpheres(int, const mSphere*, const mCollideInfo*, const mSphere&, const eCollisionInfo&,
                                   eContactCollector*, bool) const;
template bool eShape::SweepSpheres(int, const mSphere*, const mCollideInfo*, const mCapsule&, const eCollisionInfo&,
                                   eContactCollector*, bool) const;

// --- Shared handlers ------------------------------------------------------------------------

eSweptSphereCollisionHandler* eShape::GetSphereHandler() {
    // One handler serves every caller and is built on first use. A second request returns the same
    // object, so finish with it before anything else asks, and expect settings from its previous
    // use.
    static eSweptSphereCollisionHandler s_handler;
    return &s_handler;
}

// Shared in the same way, but a separate object, so a sphere sweep and a multi-sphere sweep do not
// overwrite each other's settings.
eSweptMultiSphereCollisionHandler* eShape::GetMultiSphereHandler() {
    static eSweptMultiSphereCollisionHandler s_handler;
    return &s_handler;
}

eSweptVolumeCollisionHandler* eShape::GetSphereHandler(const mCollideInfo& sweep, float radius, float shrink) {
    // A shrink larger than the radius leaves no sphere, and the caller has to cope with null.
    // Radius 0.5 with shrink 0.1 gives a sphere of 0.4; a shrink of exactly 0.5 still returns a
    // handler, with radius 0.
    if (shrink > radius) return nullptr;
    eSweptSphereCollisionHandler* handler = GetSphereHandler();
    // Only the sphere is set here, placed at the start of the sweep. The sweep itself, flags and
    // callback are left for the caller to set.
    handler->Set(mSphere(sweep.start, mMax(0.0f, radius - shrink)));
    return handler;
}
