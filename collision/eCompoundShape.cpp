// Compound shapes: stored form, surfaces over the sub-shapes, casts and sweeps on one
// sub-shape, bounds, supports, mass properties and the pair dispatch.
#include "collision/eCompoundShape.h"

#include <cfloat>

#include "collision/eBoxShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionInfo.h"
#include "collision/eContactCollector.h"
#include "collision/eCylinderShape.h"
#include "collision/eDragAreaUtil.h"
#include "math/mCollideInfo.h"
#include "core/cReadBlock.h"
#include "math/mBlockForms.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mRay.h"

// Makes a group of shapes answer as one collider. Bounds, supports, volumes, masses and inertia
// loop over the sub-shapes, place them with GetSubShapeFrame or their local offset, and merge the
// results; ray, sphere and sweep queries go to the one sub-shape picked by info.pieceIndex. Pair
// tests are handed on with the sub-shape indices, most of them to eCollision handlers.
// ComputeVolume also refreshes the stored box that GetBoxShape and GetProjectedMinMax rely on, and
// ComputeMassProperties reads the centre set by ComputeCenterOfMass, so the centre has to be
// computed first.
cDEFINE_TYPE(eCompoundShape, eShape, 557, "CompoundShape", nullptr, nullptr, 16, 16);

eCompoundShape::eCompoundShape(cBase* owner) : eShape(owner), m_subShapes(this) {}

bool eCompoundShape::Read(cFile& file, cMemPool* pool) {
    // How many compounds are being read around this one.
    static thread_local int s_depth = 0;
    cReadBlock block(file, kVersion);
    // With kMaxNesting at 32 the outermost compound reads at depth 0 and the 32nd at depth 31; one
    // more inside it is skipped and fails. This return comes before the increment, so the counter
    // stays balanced.
    if (block.GetVersion() != kVersion || s_depth >= kMaxNesting || !eShape::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // Reading the sub-shapes can re-enter this method for nested compounds, so the counter is
    // raised around this call alone. It is thread-local, so parallel reads do not count each
    // other's levels.
    ++s_depth;
    m_subShapes.Read(block);
    --s_depth;
    block.Read(m_boxCenter);
    block.Read(m_boxHalfExtents);
    bool ok = !block.IsDamaged();
    for (int i = 0; i < m_subShapes.GetSize(); ++i)
        if (!m_subShapes[i]) ok = false;
    // A compound with a hole would call through it: it keeps no sub-shapes at all.
    if (!ok) m_subShapes.RemoveAll();
    return ok;
}

// A source that is not a compound leaves this one untouched. The box is copied too, since nothing
// here recomputes it.
void eCompoundShape::AssignCopy(const cBase* source) {
    const eCompoundShape* other = dcast<const eCompoundShape*>(source);
    if (!other) return;
    eShape::operator=(*other);
    m_subShapes = other->m_subShapes;
    m_boxCenter = other->m_boxCenter;
    m_boxHalfExtents = other->m_boxHalfExtents;
}

// --- Surfaces -------------------------------------------------------------------------------

int eCompoundShape::GetSurface() const { return m_subShapes.GetSize() ? m_subShapes[0]->GetSurface() : -1; }

unsigned int eCompoundShape::GetAllCollisionMasks(const eCollisionMaskSet* set) const {
    unsigned int bits = 0;
    for (int i = 0; i < m_subShapes.GetSize(); ++i) bits |= m_subShapes[i]->GetAllCollisionMasks(set);
    return bits;
}

bool eCompoundShape::HasHardSurface(const eSurfacePropertySet* set) const {
    for (int i = 0; i < m_subShapes.GetSize(); ++i)
        if (m_subShapes[i]->HasHardSurface(set)) return true;
    return false;
}

// --- Casts and sweeps -----------------------------------------------------------------------

bool eCompoundShape::CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal,
                             float* t) const {
    // The unsigned compare rejects any index past the end and, with a size of 0, every index, so
    // the cast to int below stays in range.
    if (info.pieceIndex >= static_cast<unsigned int>(m_subShapes.GetSize())) return false;
    const eShape* s = m_subShapes[static_cast<int>(info.pieceIndex)];
    const mOCS& offset = s->GetLocalOffset();
    mRay local;
    // The sub-shape tests in its own frame, so the ray is carried there by the inverse offset. t
    // is passed back as the sub-shape wrote it.
    local.XformInv(ray, offset);
    if (!s->CastRay(local, info, point, normal, t)) return false;
    point->Xform(*point, offset);
    // A normal is a direction: only the basis turns it, and the offset's position must not shift
    // it. The point needs both.
    normal->Xform(*normal, offset.basis);
    return true;
}

bool eCompoundShape::CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info,
                                mVec3* point, mVec3* normal, float* t) const {
    if (info.pieceIndex >= static_cast<unsigned int>(m_subShapes.GetSize())) return false;
    const eShape* s = m_subShapes[static_cast<int>(info.pieceIndex)];
    const mOCS& offset = s->GetLocalOffset();
    mSphere localSphere;
    localSphere.XformInv(sphere, offset);
    mCollideInfo localSweep;
    localSweep.XformInv(sweep, offset);
    if (!s->CastSphere(localSphere, localSweep, info, point, normal, t)) return false;
    point->Xform(*point, offset);
    normal->Xform(*normal, offset.basis);
    return true;
}

bool eCompoundShape::GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps,
                                      const eCollisionInfo& info, eContactCollector* collector) const {
    if (info.pieceIndex >= static_cast<unsigned int>(m_subShapes.GetSize())) return false;
    const eShape* s = m_subShapes[static_cast<int>(info.pieceIndex)];
    const mOCS& offset = s->GetLocalOffset();
    // The handlers sweep at most four spheres.
    constexpr int kMaxSpheres = 4;
    // Clamping first keeps the loop inside the two fixed arrays; spheres after the fourth take no
    // part.
    if (count > kMaxSpheres) count = kMaxSpheres;
    mSphere localSpheres[kMaxSpheres];
    mCollideInfo localSweeps[kMaxSpheres];
    for (int i = 0; i < count; ++i) {
        localSpheres[i].XformInv(spheres[i], offset);
        localSweeps[i].XformInv(sweeps[i], offset);
    }
    const mOCS saved = collector->GetLocalToWorld();
    mOCS subToWorld;
    // The sub-shape reports contacts in its own frame, and the collector carries them to world
    // with one transform. That transform therefore has to go from sub-shape to compound and then
    // to world; the saved one alone would leave out the offset.
    subToWorld.Xform(offset, saved);
    collector->SetLocalToWorld(subToWorld);
    const bool added = s->GetSweptContacts(count, localSpheres, localSweeps, info, collector);
    collector->SetLocalToWorld(saved);
    return added;
}

// --- Under a plane ---------------------------------------------------------------------------

void eCompoundShape::GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame,
                                         float* volume, mVec3* centre) const {
    // Sums as it goes, so any number of sub-shapes is served. Each sub-shape reports
    // straight into the drag, and its new triangles are carried from its frame into
    // this one: the same triangles a fresh accumulator per sub-shape would pass on.
    float total = 0.0f;
    // Sums centre times volume. Volumes 2 at x = 0 and 6 at x = 4 give a moment of 24 and a total
    // of 8, so the centre lies at x = 3.
    mVec3 moment(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_subShapes.GetSize(); ++i) {
        const eShape* s = m_subShapes[i];
        mOCS subFrame;
        GetSubShapeFrame(i, frame, &subFrame);
        // Remembers where this sub-shape's triangles begin, so that those of earlier sub-shapes
        // are not carried a second time.
        const int first = drag ? drag->GetNumTriangles() : 0;
        // Triangle and constrained shapes write nothing.
        float v = 0.0f;
        mVec3 c = subFrame.position;
        s->GetVolumeUnderPlane(drag, plane, subFrame, &v, &c);
        if (drag) drag->CarryTriangles(first, s->GetLocalOffset());
        total += v;
        moment.AddScaled(c, v);
    }
    *volume = total;
    if (total > 0.0f)
        *centre = moment * (1.0f / total);
    else
        *centre = frame.position;
}

// --- Bounds and supports --------------------------------------------------------------------

void eCompoundShape::GetSubShapeFrame(int i, const mOCS& frame, mOCS* out) const {
    // The offset is applied first and the frame second; swapped, a turned compound would leave its
    // sub-shapes in the wrong places.
    out->Xform(m_subShapes[i]->GetLocalOffset(), frame);
}

void eCompoundShape::GetAABB(mBox* box, const mOCS& frame) const {
    box->SetEmpty();
    for (int i = 0; i < m_subShapes.GetSize(); ++i) {
        mOCS subFrame;
        GetSubShapeFrame(i, frame, &subFrame);
        mBox b;
        m_subShapes[i]->GetAABB(&b, subFrame);
        box->Extend(b);
    }
}

void eCompoundShape::GetBoxShape(const mOCS& frame, eBoxShape* box, mOCS* boxFrame) const {
    box->SetHalfExtents(m_boxHalfExtents);
    *boxFrame = frame;
    // The box keeps the compound's orientation and only its position moves: centre (1, 0, 0) in an
    // unrotated frame at (5, 0, 0) gives (6, 0, 0).
    boxFrame->position.Xform(m_boxCenter, frame);
}

// The cost does not grow with the number of sub-shapes, but the interval can reach past the
// sub-shapes themselves.
void eCompoundShape::GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    eBoxShape box(nullptr);
    mOCS boxFrame;
    GetBoxShape(frame, &box, &boxFrame);
    box.eBoxShape::GetProjectedMinMax(axis, boxFrame, min, max);
}

void eCompoundShape::GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const {
    *point = frame.position;
    float best = 0.0f;
    for (int i = 0; i < m_subShapes.GetSize(); ++i) {
        mOCS subFrame;
        GetSubShapeFrame(i, frame, &subFrame);
        mVec3 p;
        m_subShapes[i]->GetSupport(dir, subFrame, &p);
        const float d = dir.Dot(p);
        // The i == 0 test matters when the dots are negative: with -5 and -3 neither would beat
        // the starting 0, while here -5 is taken first and -3 replaces it.
        if (i == 0 || d > best) {
            best = d;
            *point = p;
        }
    }
}

// --- Mass properties ------------------------------------------------------------------------

void eCompoundShape::ComputeVolume() {
    m_fVolume = 0.0f;
    for (int i = 0; i < m_subShapes.GetSize(); ++i) m_fVolume += m_subShapes[i]->GetVolume();
    mBox box;
    GetAABB(&box, mOCS::Identity());
    // Sub-shapes that take no room (constrained ones) leave the box empty.
    if (box.IsEmpty()) {
        m_boxCenter.Zero();
        m_boxHalfExtents.Zero();
        return;
    }
    box.GetCenter(&m_boxCenter);
    box.GetSize(&m_boxHalfExtents);
    // GetSize yields full edge lengths, so a box from -1 to 3 along an axis has centre 1 and half
    // extent 2.
    m_boxHalfExtents.Scale(m_boxHalfExtents, 0.5f);
}

void eCompoundShape::ComputeCenterOfMass() {
    float total = 0.0f;
    mVec3 sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_subShapes.GetSize(); ++i) {
        const eShape* s = m_subShapes[i];
        total += s->GetMass();
        sum.AddScaled(sum, s->GetLocalOffset().position, s->GetMass());
    }
    // Weightless sub-shapes put the centre where a compound without any has it.
    if (total == 0.0f)
        m_localCenterOfMass.Zero();
    else
        m_localCenterOfMass.Scale(sum, 1.0f / total);
}

void eCompoundShape::ComputeMassProperties(float inertiaScale) {
    float total = 0.0f;
    mVec3 moments(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_subShapes.GetSize(); ++i) {
        const eShape* s = m_subShapes[i];
        const mOCS& offset = s->GetLocalOffset();
        const float m = s->GetMass();
        total += m;
        mVec3 own;
        for (int k = 0; k < 3; ++k) {
            const float inv = s->GetInverseInertia()[k];
            // An inverse of 0 is taken as no moment, which also avoids dividing by zero.
            own[k] = inv == 0.0f ? 0.0f : 1.0f / inv;
        }
        own.Xform(own, offset.basis);
        // A turn can flip signs, while moments cannot be negative. Own moments (1, 2, 3) turned a
        // quarter about z end up as (2, 1, 3).
        moments.x += mAbs(own.x);
        moments.y += mAbs(own.y);
        moments.z += mAbs(own.z);
        const mVec3 d = offset.position - m_localCenterOfMass;
        // Parallel-axis terms about the compound's centre of mass: mass 2 at d = (0, 3, 4) adds
        // 50, 32 and 18.
        moments.x += m * (d.y * d.y + d.z * d.z);
        moments.y += m * (d.x * d.x + d.z * d.z);
        moments.z += m * (d.x * d.x + d.y * d.y);
    }
    m_fMass = total;
    m_fInvMass = total == 0.0f ? 0.0f : 1.0f / total;
    SetPrincipalInertia(moments, inertiaScale);
}

void eCompoundShape::ComputeMinContainingSphere() {
    float radius = 0.0f;
    for (int i = 0; i < m_subShapes.GetSize(); ++i) {
        const eShape* s = m_subShapes[i];
        // A sub-shape's reach from the compound's origin is taken as its offset's length plus its
        // bounding radius: 3 and 2 give 5. The centre stays at the origin, so a tighter sphere may
        // exist.
        const float r = s->GetLocalOffset().position.Length() + s->GetBoundingRadius();
        if (i == 0 || r > radius) radius = r;
    }
    m_containingSphere.Set(mVec3(0.0f, 0.0f, 0.0f), radius);
}

void eCompoundShape::ComputeMaxContainedSphere() {
    m_containedSphere.Set(mVec3(0.0f, 0.0f, 0.0f), -1.0f);
    for (int i = 0; i < m_subShapes.GetSize(); ++i) {
        const eShape* s = m_subShapes[i];
        // m_containedSphere doubles as the best so far. It starts at radius -1 and the test is
        // strict, so a sub-shape at -1 does not win, and -1 remains when none does.
        if (!(s->GetMinimumRadius() > m_containedSphere.radius)) continue;
        m_containedSphere.Xform(s->GetContainedSphere(), s->GetLocalOffset());
    }
}

// --- Pairs ----------------------------------------------------------------------------------

bool eCompoundShape::Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame,
                             const mOCS& otherFrame, eCollisionContactInfo* info) const {
    // Second step of the dispatch: the type of this is now known, so calling back with it picks
    // the other shape's overload for compounds. Indices and frames swap along with the shapes and
    // have to stay paired.
    return Entered(other->Collide(this, otherSubShape, subShape, otherFrame, frame, info), info);
}

bool eCompoundShape::Collide(const eBoxShape* other, int subShape, int, const mOCS& frame, const mOCS& otherFrame,
                             eCollisionContactInfo* info) const {
    // The handler takes the box first, so shapes and frames go in reversed and the result passes
    // through Swapped. The box's own sub-shape index is not used, hence the unnamed parameter.
    return Swapped(eCollision::BoxCompound(other, this, subShape, otherFrame, frame, info), info);
}

bool eCompoundShape::Collide(const eSphereShape* other, int subShape, int, const mOCS& frame,
                             const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return Swapped(eCollision::SphereCompound(other, this, subShape, otherFrame, frame, info), info);
}

bool eCompoundShape::Collide(const eMultiSphereShape* other, int subShape, int, const mOCS& frame,
                             const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return Swapped(eCollision::MultiSphereCompound(other, this, subShape, otherFrame, frame, info), info);
}

bool eCompoundShape::Collide(const eCapsuleShape* other, int subShape, int, const mOCS& frame,
                             const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return Swapped(eCollision::CapsuleCompound(other, this, subShape, otherFrame, frame, info), info);
}

bool eCompoundShape::Collide(const eCylinderShape* other, int subShape, int, const mOCS& frame,
                             const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return Swapped(eCollision::ShapeCompound(other, this, subShape, otherFrame, frame, info), info);
}

bool eCompoundShape::Collide(const eConvexHullShape* other, int subShape, int, const mOCS& frame,
                             const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return Swapped(eCollision::ConvexHullCompound(other, this, subShape, otherFrame, frame, info), info);
}

bool eCompoundShape::Collide(const eCompoundShape* other, int subShape, int otherSubShape, const mOCS& frame,
                             const mOCS& otherFrame, eCollisionContactInfo* info) const {
    // This compound goes first, matching the caller's order, so the result needs no Swapped. Both
    // indices are passed on, as both sides have sub-shapes.
    return eCollision::CompoundCompound(this, other, subShape, otherSubShape, frame, otherFrame, info);
}

bool eCompoundShape::Collide(const eMeshShape* other, int subShape, int otherSubShape, const mOCS& frame,
                             const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return eCollision::CompoundMesh(this, other, subShape, otherSubShape, frame, otherFrame, info);
}
