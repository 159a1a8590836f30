// Geoms: registrations, the update state and its rings, world membership, the copy
// to draw state, the dynamic geom's hierarchy, fades and material-variable blends,
// and the engine module "eGeom".
#include "scene/eGeom.h"

#include "core/cReadBlock.h"
#include "core/cRing.h"
#include "math/mBox.h"
#include "platform/eConfigBase.h"
#include "platform/eEngine.h"
#include "render/eCull.h"
#include "scene/eGeomTemplate.h"
#include "scene/eModelIkState.h"
#include "scene/eRoom.h"
#include "scene/eWorld.h"

// Keeps two states per geom: the update state that callers change, and a draw state that culling
// and drawing use. A change sets flags and puts the geom into its world's state-changed and
// needs-update rings; UpdateLocalToWorld settles the transform and room, and CopyUpdateToDrawState
// publishes the result and moves the geom between rooms, world and flat cull. Joining and leaving
// a world therefore take full effect only at the copy step. Dynamic geoms add a parent and child
// tree, in which flags, opacity and material variables pass downwards, and update bits that call a
// notification when the first one is set.
cDEFINE_TYPE(eGeom, cBase, 22, "Geom", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eStaticGeom, eGeom, 26, "Static Geom", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eDynamicGeom, eGeom, 23, "Dynamic Geom", nullptr, nullptr, 0, 0);

// The pool of flat cull lists and the world's tree nodes; its memory comes with the
// engine module.
cDynamicMemPool eGeom::s_geomMgrPool("Geom Manager", 0, 0, 1.0f);

namespace {

const bool s_geomModule = eEngine::SetModuleFunctions(eEngine::kGeom, {&eGeom::Initialize, &eGeom::Uninitialize, nullptr});

// Used when there is no configuration object: 0x200000 is 2,097,152 bytes, or 2 MiB.
constexpr int kDefaultGeomManagerPoolSize = 0x200000;

// The largest length of a basis's three axes: how far it stretches a sphere.
float LargestAxis(const mBasis& b) { return mMax(mMax(b.X.Length(), b.Y.Length()), b.Z.Length()); }

// The local centre scaled per axis, then placed by the frame.
mVec3 PlaceCentre(const mSphere& local, const mVec3& scale, const mOCS& frame) {
    // With centre (1, 0, 0), scale (2, 1, 1) and an unrotated frame at (10, 0, 0), the result is
    // (12, 0, 0).
    mVec3 c = local.GetCenter();
    c.CompMult(scale);
    mVec3 out;
    out.Xform(c, frame);
    return out;
}

// Reads a block of version 1 around `inner` (none for the empty eGeom block).
bool ReadVersion1(cFile& file, cMemPool* pool, bool (*inner)(eGeom&, cFile&, cMemPool*), eGeom& geom) {
    cReadBlock block(file, 1);
    // The version is tested first, so the inner read never runs on a block of another version.
    if (block.GetVersion() != 1 || (inner && !inner(geom, file, pool))) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

}  // namespace

// --- eGeom ---------------------------------------------------------------------------------------

eGeom::eGeom(cBase* owner) : cBase(owner) {
    // A negative radius marks an empty sphere. The tests for a radius above 0 then keep a geom
    // without a volume out of the room lookup.
    const mSphere empty(mVec3(0.0f, 0.0f, 0.0f), -1.0f);
    m_localToWorld.MakeIdentity();
    m_localVisSphere = empty;
    m_collisionSphere = empty;

    eGeomDrawState& d = m_drawState;
    d.localToWorld.MakeIdentity();
    d.worldVisSphere = empty;
    d.placement = empty;
    // Below 0 means no slot in the flat cull; the copy step uses this to choose between adding and
    // updating.
    d.flatCullSlot = -1;
    d.scale = 1.0f;
    d.geomFlags = kInitialFlags;
    d.cullFlags = 0;
    d.worldPrev = d.worldNext = nullptr;
    d.room = nullptr;
    d.roomList = nullptr;
    d.lastCullId = 0;
}

eGeom::~eGeom() {
    if (m_pWorld) {
        // RemoveFromWorld only marks the geom as leaving. The copy step does the real removal, so
        // it has to run here, before the memory goes.
        RemoveFromWorld();
        eGeom::CopyUpdateToDrawState();
    }
    if (m_nGeomFlags & kDirty) RemoveFromNeedsUpdateList();
}

eGeom& eGeom::operator=(const eGeom& s) {
    if (&s == this) return *this;
    cBase::operator=(s);
    m_drawState = s.m_drawState;
    m_localToWorld = s.m_localToWorld;
    m_localVisSphere = s.m_localVisSphere;
    m_fScale = s.m_fScale;
    m_nGeomFlags = s.m_nGeomFlags;
    m_nCullFlags = s.m_nCullFlags;
    m_pPrimaryRoom = s.m_pPrimaryRoom;
    m_pStateChangedPrev = s.m_pStateChangedPrev;
    m_pStateChangedNext = s.m_pStateChangedNext;
    m_pNeedsUpdatePrev = s.m_pNeedsUpdatePrev;
    m_pNeedsUpdateNext = s.m_pNeedsUpdateNext;
    m_pTemplate = s.m_pTemplate;
    m_pWorld = s.m_pWorld;
    m_collisionSphere = s.m_collisionSphere;
    return *this;
}

bool eGeom::Read(cFile& file, cMemPool* pool) { return ReadVersion1(file, pool, nullptr, *this); }

void eGeom::eGeomDrawState::GetScale(mVec3* out) const {
    out->Set(geomFlags & kScaleX ? scale : 1.0f, geomFlags & kScaleY ? scale : 1.0f,
             geomFlags & kScaleZ ? scale : 1.0f);
}

// --- Default virtual behaviour ---

void eGeom::SetGeomFlagsOnOff(unsigned int on, unsigned int off) {
    const unsigned int old = m_nGeomFlags;
    // Where a bit is in both masks, off wins: old 0x3 with on 0x4 and off 0x1 gives 0x6. The mask
    // keeps the result within the 16-bit member.
    const unsigned int flags = ((old | on) & ~off) & 0xFFFFu;
    if (flags == old) return;
    m_nGeomFlags = static_cast<uint16_t>(flags);
    if ((flags ^ old) & kActive) {
        AddToStateChangedList();
        if ((flags & kActive) && GetVisRadius() > 0.0f) {
            // A geom that becomes active may have missed room lookups while inactive, so it is
            // marked for a fresh update.
            m_nGeomFlags |= kDirty;
        } else {
            // Reached when the geom is switched off, or switched on without a visible volume.
            // Leaving the ring settles a stale transform first, and only then is the room dropped.
            RemoveFromNeedsUpdateList();
            m_pPrimaryRoom = nullptr;
        }
    }
    // Reads the member and not the local flags, because the activation above may just have set
    // kDirty.
    if (m_nGeomFlags & kDirty) {
        AddToNeedsUpdateList();
        // A transform that changes is a change of state too: without this, a geom
        // moved by a caller that nothing else brings up to date before the copy step
        // (a child whose parent moved) would keep drawing where it was.
        if (!(old & kDirty)) AddToStateChangedList();
    }
}

void eGeom::GetOccluderVolume(int, mBox* box) const { box->SetEmpty(); }

bool eGeom::CastRay(const eCollisionInfo&, const mRay&, mCollideHit*) const { return false; }

bool eGeom::CastSphere(const eCollisionInfo&, const mRay&, float, mCollideHit*) const { return false; }

bool eGeom::GetSweptContacts(const eCollisionInfo&, int, const mSphere*, const mCollideInfo*,
                             eContactCollector*) const {
    return false;
}

void eGeom::SubCull(eDrawContext&, const eCamera&, unsigned int, int, const eViewport&, const mFrustum&,
                    unsigned int) const {}

void eGeom::PreDraw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&) const {}

eSurfacePropertyHandle eGeom::GetSurfaceProperty(int) const { return eSurfacePropertyHandle(); }

cHandleT<eCollisionMask> eGeom::GetCollisionMask(int) const { return cHandleT<eCollisionMask>(); }

bool eGeom::ClipPortal(const ePortal*) const { return true; }

void eGeom::GetLocalAABB(mBox* box) const { box->SetEmpty(); }

float eGeom::GetFarLOD() const { return -1.0f; }

bool eGeom::UseAABBOcclusionTest() const { return false; }

void eGeom::ApplyLocalToWorld(const mOCS& localToWorld) {
    m_localToWorld = localToWorld;
    SetGeomFlagsOnOff(kDirty, 0);
}

void eGeom::UpdateLocalToWorld() {
    // Cleared before the ring call: RemoveFromNeedsUpdateList calls this method for a dirty geom,
    // and the two would otherwise call each other without end.
    m_nGeomFlags &= ~kDirty;
    RemoveFromNeedsUpdateList();
    // The room is looked up only for an active geom with a visible volume in a world. A geom with
    // kNoRoomLookup keeps the room it was given.
    if (m_pWorld && (m_nGeomFlags & kActive) && GetVisRadius() > 0.0f && !(m_nGeomFlags & kNoRoomLookup))
        m_pPrimaryRoom = m_pWorld->GetRoomFromPos(m_pPrimaryRoom, m_localToWorld.position, false);
    AddToStateChangedList();
}

void eGeom::OnAddedToWorld() {}

void eGeom::OnRemovedFromWorld() {}

void eGeom::OnAddedToRoom(bool) {}

bool eGeom::GetColliderToWorld(int, mOCS*) const { return false; }

// --- Update state ---

eRoom* eGeom::GetPrimaryRoom() const {
    // The getter may do the pending update, so calling it can change the transform, the room and
    // the world's rings.
    if (m_nGeomFlags & kDirty) const_cast<eGeom*>(this)->UpdateLocalToWorld();
    return m_pPrimaryRoom;
}

void eGeom::SetLocalToWorld(const mOCS& localToWorld) {
    // Against the transform brought up to date: a dynamic geom set elsewhere keeps
    // the old one until its update, and a move back there must not be lost.
    if (localToWorld == GetLocalToWorld()) return;
    // Virtual: a plain geom stores the transform at once, while a dynamic one turns it into a
    // frame relative to its parent.
    ApplyLocalToWorld(localToWorld);
}

void eGeom::SetTemplate(cHandleT<eGeomTemplate> tmpl, bool reset) {
    const bool wasActive = IsActive();
    if (wasActive) {
        SetGeomFlagsOnOff(0, kActive);
        // The copy must happen between the two flag changes. Without it, off and on would cancel
        // out and the draw side would never drop the geom as it was under the old template.
        CopyUpdateToDrawState();
    }
    m_pTemplate = tmpl.Get();
    if (reset) Reset(cMemPool::GetPoolFromPtr(this), true);
    if (wasActive) {
        SetGeomFlagsOnOff(kActive, 0);
        CopyUpdateToDrawState();
    }
}

void eGeom::GetScale(mVec3* out) const {
    // Only the flagged axes take the scale: 2 with kScaleX and kScaleZ gives (2, 1, 2).
    out->Set(m_nGeomFlags & kScaleX ? m_fScale : 1.0f, m_nGeomFlags & kScaleY ? m_fScale : 1.0f,
             m_nGeomFlags & kScaleZ ? m_fScale : 1.0f);
}

void eGeom::SetScale(float scale, unsigned int axes) {
    // The lower limit also catches zero and negative scales.
    m_fScale = mMax(scale, kMinScale);
    // The new axes replace the old ones. They are not masked here, so the caller must pass
    // scale-axis bits only, or other flags are set with them.
    m_nGeomFlags = static_cast<uint16_t>(((m_nGeomFlags & ~kScaleAxes) | axes) & 0xFFFFu);
    AddToStateChangedList();
}

void eGeom::SetVisVolume(const mSphere& sphere) {
    if (sphere.x == m_localVisSphere.x && sphere.y == m_localVisSphere.y && sphere.z == m_localVisSphere.z &&
        sphere.radius == m_localVisSphere.radius)
        return;
    m_localVisSphere = sphere;
    // A volume that was empty may now be visible, and the room lookup depends on that, so the
    // transform update runs again.
    SetGeomFlagsOnOff(kDirty, 0);
    // Needed on its own, since the flag call returns early when the geom is already dirty.
    AddToStateChangedList();
}

mSphere eGeom::GetWorldVisVolume() const {
    mVec3 scale;
    GetScale(&scale);
    return mSphere(PlaceCentre(m_localVisSphere, scale, GetLocalToWorld()), m_localVisSphere.radius * m_fScale);
}

void eGeom::SetPrimaryRoom(eRoom* room) {
    AddToStateChangedList();
    // Lasts until the next UpdateLocalToWorld that looks a room up; set kNoRoomLookup to keep it.
    m_pPrimaryRoom = room;
}

// --- World membership and rings ---

cRingLinks<eGeom> eGeom::StateChangedLinks(eGeom* g) { return {g->m_pStateChangedPrev, g->m_pStateChangedNext}; }

cRingLinks<eGeom> eGeom::NeedsUpdateLinks(eGeom* g) { return {g->m_pNeedsUpdatePrev, g->m_pNeedsUpdateNext}; }

// These links sit in the draw state, unlike the pairs of the two update rings.
cRingLinks<eGeom> eGeom::WorldLinks(eGeom* g) { return {g->m_drawState.worldPrev, g->m_drawState.worldNext}; }

void eGeom::AddToWorld(eWorld* world) {
    // A geom in a different world must first have left it, through RemoveFromWorld and the copy
    // step, because the pointer is simply overwritten below.
    if (m_pWorld == world) return;
    m_pWorld = world;
    SetGeomFlagsOnOff(kDirty, 0);
    // A geom may have become dirty before it had a world. The flag call then changes nothing, so
    // both rings are joined explicitly.
    AddToStateChangedList();
    AddToNeedsUpdateList();
    OnAddedToWorld();
}

void eGeom::RemoveFromWorld() {
    if (!m_pWorld) return;
    // Only a mark: m_pWorld stays set until the copy step, which still needs it to take the geom
    // out of the room, the world and the rings.
    SetGeomFlagsOnOff(kLeaving, 0);
    OnRemovedFromWorld();
    AddToStateChangedList();
}

void eGeom::AddToStateChangedList() {
    // Without a world there is no ring to join. AddToWorld makes up for it later.
    if (!m_pWorld) return;
    cRingAdd(m_pWorld->m_pFirstStateChanged, this, &StateChangedLinks);
}

void eGeom::RemoveFromStateChangedList() {
    if (!m_pWorld) return;
    cRingRemove(m_pWorld->m_pFirstStateChanged, this, &StateChangedLinks);
}

void eGeom::AddToNeedsUpdateList() {
    if (!m_pWorld) return;
    cRingAdd(m_pWorld->m_pFirstNeedsUpdate, this, &NeedsUpdateLinks);
}

void eGeom::RemoveFromNeedsUpdateList() {
    if (!m_pWorld) return;
    // A geom never leaves this ring with a stale transform.
    if (m_nGeomFlags & kDirty) UpdateLocalToWorld();
    // UpdateLocalToWorld has already taken a dirty geom out by now, so cRingRemove has to accept
    // one that is no longer in the ring.
    cRingRemove(m_pWorld->m_pFirstNeedsUpdate, this, &NeedsUpdateLinks);
}

// --- The copy to draw state ---

void eGeom::CopyUpdateToDrawState() {
    eGeomDrawState& d = m_drawState;
    if (m_nGeomFlags & kForgetPlacement) {
        d.placement.SetEmpty();
        m_nGeomFlags &= ~kForgetPlacement;
    }
    bool replace = false;
    if (m_nGeomFlags & kReplace) {
        // A one-time request, cleared here and remembered in the local for the placement below.
        m_nGeomFlags &= ~kReplace;
        replace = true;
    }
    if (m_nGeomFlags & kLeaving) {
        // kDirty goes too. Otherwise leaving the needs-update ring would compute the transform
        // again, look up a room in the world being left and rejoin the state-changed ring.
        m_nGeomFlags &= ~(kLeaving | kDirty);
        if (d.room) d.room->RemoveGeom(this);
        d.room = nullptr;
        if (m_pWorld) {
            m_pWorld->RemoveGeom(this);
            if (eCull* flat = m_pWorld->GetFlatCull()) flat->RemoveGeom(this);
        }
        d.placement.SetEmpty();
        m_pPrimaryRoom = nullptr;
        RemoveFromStateChangedList();
        RemoveFromNeedsUpdateList();
        // Cleared last, because both ring removals return at once without a world.
        m_pWorld = nullptr;
    }

    d.localToWorld = m_localToWorld;
    d.scale = m_fScale;
    d.geomFlags = m_nGeomFlags;
    d.cullFlags = m_nCullFlags;

    mVec3 scale;
    GetScale(&scale);
    // The radius grows by the scale and by the longest axis, so the sphere still encloses a geom
    // stretched unevenly: radius 2, scale 1.5 and axis lengths 1, 1 and 2 give 2 * 1.5 * 2 = 6.
    d.worldVisSphere.Set(PlaceCentre(m_localVisSphere, scale, m_localToWorld),
                         m_localVisSphere.radius * m_fScale * LargestAxis(m_localToWorld.basis));

    // A geom that has just left stops here too: its draw state is up to date, but there is nothing
    // to place it in.
    if (!m_pWorld || (m_nGeomFlags & kNotPlaced)) return;
    eCull* flat = m_pWorld->GetFlatCull();
    if (m_nGeomFlags & kActive) {
        if (!replace) {
            m_pWorld->UpdateGeomLocation(this);
        } else if (eRoom* room = d.room) {
            // Its room left the world: back into the world itself.
            room->RemoveGeom(this);
            d.room = nullptr;
            d.placement = GetWorldVisVolume();
            m_pWorld->AddGeom(this, d.placement);
        }
        // The update state may still name the room that went away, so it is forgotten as well.
        if (replace) m_pPrimaryRoom = nullptr;
        if (flat) {
            if (d.flatCullSlot < 0)
                flat->AddGeom(this);
            else
                flat->UpdateGeom(this);
        }
    } else {
        // An inactive geom keeps m_pWorld and so can still join the rings; it is only taken out of
        // everything that culls. The next copy after it becomes active places it again.
        m_pWorld->RemoveGeom(this);
        if (d.room) d.room->RemoveGeom(this);
        d.room = nullptr;
        d.placement.SetEmpty();
        if (flat) flat->RemoveGeom(this);
    }
}

// --- Engine module ---

bool eGeom::Initialize() {
    cMemAllocator* allocator = s_geomMgrPool.GetAllocator();
    // Memory from an earlier start is kept and used again, which fits Uninitialize leaving it in
    // place.
    if (allocator->GetStart()) return true;
    const eConfigBase* c = eConfigBase::s_pInstance;
    const int size = c ? c->nGeomManagerPoolSize : kDefaultGeomManagerPoolSize;
    // The size comes from data: none for a size of 0 or less.
    if (size > 0) allocator->AllocPoolMemory(static_cast<unsigned int>(size), nullptr);
    return true;
}

void eGeom::Uninitialize() {}

// --- eStaticGeom ---------------------------------------------------------------------------------

eStaticGeom::eStaticGeom(cBase* owner) : eGeom(owner) { m_nGeomFlags |= kStatic; }

eStaticGeom::~eStaticGeom() {}

bool eStaticGeom::Read(cFile& file, cMemPool* pool) {
    // The file holds this class's block around the eGeom block. The qualified call avoids virtual
    // dispatch, which would come back to this method and recurse.
    return ReadVersion1(
        file, pool, [](eGeom& g, cFile& f, cMemPool* p) { return g.eGeom::Read(f, p); }, *this);
}

// --- eDynamicGeom --------------------------------------------------------------------------------

cRingLinks<eDynamicGeom> eDynamicGeom::SiblingLinks(eDynamicGeom* g) { return {g->m_pSiblingPrev, g->m_pSiblingNext}; }

cRingLinks<eModelIkState> eDynamicGeom::IkStateLinks(eModelIkState* s) { return {s->m_pGeomPrev, s->m_pGeomNext}; }

eDynamicGeom::eDynamicGeom(cBase* owner) : eGeom(owner) {
    m_drawMaterialVariables.Zero();
    m_materialVariables.Zero();
    m_materialVariableTargets.Zero();
    m_localToParent.MakeIdentity();
    // Through the virtual form: this class's own, as the object is one now.
    SetGeomFlagsOnOff(kDynamic, 0);
}

eDynamicGeom::~eDynamicGeom() {
    // Parent, children and IK states hold plain pointers to this geom, so all three ties are cut
    // before it goes.
    Detach();
    DetachChildren();
    InvalidateIkTargetStates();
}

eDynamicGeom& eDynamicGeom::operator=(const eDynamicGeom& s) {
    if (&s == this) return *this;
    eGeom::operator=(s);
    m_drawMaterialVariables = s.m_drawMaterialVariables;
    m_fDrawOpacity = s.m_fDrawOpacity;
    m_materialVariables = s.m_materialVariables;
    m_materialVariableTargets = s.m_materialVariableTargets;
    for (int i = 0; i < kNumMaterialVariables; ++i) m_materialVariableTimes[i] = s.m_materialVariableTimes[i];
    m_fOpacity = s.m_fOpacity;
    m_fCombinedOpacity = s.m_fCombinedOpacity;
    m_pUpdateNeeded = s.m_pUpdateNeeded;
    m_localToParent = s.m_localToParent;
    m_nParentNodeIndex = s.m_nParentNodeIndex;
    m_nDynamicFlags = s.m_nDynamicFlags;
    m_nUpdateFlags = s.m_nUpdateFlags;
    m_pParent = s.m_pParent;
    m_pFirstChild = s.m_pFirstChild;
    m_pSiblingPrev = s.m_pSiblingPrev;
    m_pSiblingNext = s.m_pSiblingNext;
    m_pFirstIkTargetState = s.m_pFirstIkTargetState;
    return *this;
}

bool eDynamicGeom::Read(cFile& file, cMemPool* pool) {
    return ReadVersion1(
        file, pool, [](eGeom& g, cFile& f, cMemPool* p) { return g.eGeom::Read(f, p); }, *this);
}

void eDynamicGeom::Reset(cMemPool* pool, bool flag) {
    eGeom::Reset(pool, flag);
    DirtyUpdateFlag(kUpdateAll);
}

void eDynamicGeom::SetGeomFlagsOnOff(unsigned int on, unsigned int off) {
    // Taken before the base call, so that the tests below can tell a bit that was just set from
    // one that was already there.
    const unsigned int old = m_nGeomFlags;
    eGeom::SetGeomFlagsOnOff(on, off);
    if ((on & kDirty) && !(old & kDirty)) DirtyUpdateFlag(kUpdateLocalToParent);
    // The notification normally comes with the first update bit only. A geom that collected bits
    // while inactive is announced again here when it becomes active.
    if (!(old & kActive) && (on & kActive) && m_nUpdateFlags && m_pUpdateNeeded) m_pUpdateNeeded(this);
    // Flag changes travel down the whole hierarchy.
    for (eDynamicGeom* child = m_pFirstChild; child; child = child->GetNextSibling())
        UpdateChildGeomFlags(child, on, off);
}

void eDynamicGeom::CopyUpdateToDrawState() {
    eGeom::CopyUpdateToDrawState();
    // The draw side gets the product with the parents' opacity, not the geom's own value.
    m_fDrawOpacity = m_fCombinedOpacity;
    m_drawMaterialVariables = m_materialVariables;
}

void eDynamicGeom::GetParentFrame(mOCS* out) const {
    // Needs a parent; both callers check for one first.
    m_pParent->GetSubObjectToWorld(m_nParentNodeIndex, out);
    // The geom then follows the parent's position but ignores its rotation.
    if (m_nDynamicFlags & kPositionOnly) out->basis.MakeIdentity();
}

void eDynamicGeom::ApplyLocalToWorld(const mOCS& localToWorld) {
    if (m_pParent) {
        // Expressed in the same parent frame that UpdateLocalToWorld composes with,
        // so that the geom ends where it was put.
        mOCS parent;
        GetParentFrame(&parent);
        // The inverse of the step in UpdateLocalToWorld: with an unrotated parent at (10, 0, 0), a
        // world position of (12, 0, 0) is stored as (2, 0, 0), and composing gives (12, 0, 0)
        // again.
        m_localToParent.XformInv(localToWorld, parent);
    } else {
        m_localToParent = localToWorld;
    }
    SetGeomFlagsOnOff(kDirty, 0);
}

void eDynamicGeom::UpdateLocalToWorld() {
    if (m_pParent) {
        mOCS parent;
        GetParentFrame(&parent);
        m_localToWorld.Xform(m_localToParent, parent);
    } else {
        m_localToWorld = m_localToParent;
    }
    // Comes after the new transform, because the base looks up the room from its position and
    // clears kDirty.
    eGeom::UpdateLocalToWorld();
}

void eDynamicGeom::Update(cTimeValue, cTimeValue dt) {
    const unsigned int flags = m_nUpdateFlags;
    // Cleared before the work, so that bits set during this update, such as those of a running
    // blend, survive for the next one and trigger the notification again.
    m_nUpdateFlags = 0;
    // An own opacity of 0.8 under a parent at 0.5 gives 0.4. The parent's product is read as it
    // stands, so parents have to be updated before their children.
    if (flags & kUpdateOpacity) m_fCombinedOpacity = m_fOpacity * (m_pParent ? m_pParent->m_fCombinedOpacity : 1.0f);
    if (flags & kUpdateMaterialVariables) {
        if (m_pParent && !(m_nDynamicFlags & kIndependent)) {
            m_materialVariables = m_pParent->m_materialVariables;
        } else {
            bool stepped = false;
            for (int i = 0; i < kNumMaterialVariables; ++i) {
                cTimeValue& left = m_materialVariableTimes[i];
                if (static_cast<int>(left) <= 0) continue;
                stepped = true;
                float& value = m_materialVariables[i];
                // Moves by the share of the remaining time, which makes the blend linear: from 0
                // to 1 with 0.4 s left, a step of 0.1 s gives 0.25, and the next adds 0.75 * 0.1 /
                // 0.3 = 0.25 again.
                value += (m_materialVariableTargets[i] - value) * dt.GetSeconds() / left.GetSeconds();
                left -= dt;
                // A step longer than the time left overshoots: 0.1 s with 0.05 s left adds twice
                // the difference. Setting the target exactly corrects that.
                if (static_cast<int>(left) <= 0) {
                    left = cTimeValue(0);
                    value = m_materialVariableTargets[i];
                }
            }
            // The blend goes on next frame.
            if (stepped) DirtyUpdateFlagRecurse(kUpdateMaterialVariables);
        }
    }
    AddToStateChangedList();
}

void eDynamicGeom::SetLocalToParent(const mOCS& localToParent) {
    if (localToParent == m_localToParent) return;
    m_localToParent = localToParent;
    SetGeomFlagsOnOff(kDirty, 0);
    // The flag call sets this bit only when kDirty is new, so an already dirty geom needs it set
    // here.
    DirtyUpdateFlag(kUpdateLocalToParent);
}

int eDynamicGeom::GetSubObjectIndex(const cName&, int) const { return -1; }

// The plain dynamic geom has no sub-objects; any index, -1 included, gives the frame of the whole
// geom.
void eDynamicGeom::GetSubObjectToWorld(int, mOCS* out) const { *out = GetLocalToWorld(); }

// --- Hierarchy ---

eDynamicGeom* eDynamicGeom::GetNextSibling() const {
    // The children form a ring, so the last one points back to the first. Returning null there is
    // what ends the loops over children.
    if (!m_pParent || m_pSiblingNext == m_pParent->m_pFirstChild) return nullptr;
    return m_pSiblingNext;
}

void eDynamicGeom::AddChild(eDynamicGeom* child, int nodeIndex) {
    if (child->m_pParent == this && child->m_nParentNodeIndex == nodeIndex) return;
    // A move to another node of the same parent also passes through here, since only an equal
    // parent and node return early.
    if (child->m_pParent) child->Detach();
    cRingAdd(m_pFirstChild, child, &SiblingLinks);
    // m_localToParent is not converted. From here on it is read relative to the parent's node,
    // even if Detach has just filled it with a world frame.
    child->m_pParent = this;
    child->m_nParentNodeIndex = static_cast<int16_t>(nodeIndex);
    // The child takes the parent's flags; a scale axis stays only where both have it.
    const unsigned int flags = m_nGeomFlags;
    // A scale axis is never switched on here, only off where the parent lacks it: with X on the
    // parent and X and Y on the child, the child keeps X.
    UpdateChildGeomFlags(child, (flags & ~kScaleAxes) | kDirty, ~(flags | kDirty) & 0xFFFFu);
    child->DirtyUpdateFlagRecurse(kUpdateOpacity);
}

void eDynamicGeom::Detach() {
    if (!m_pParent) return;
    // Taken while the parent is still set, because a pending update composes with it.
    mOCS world = GetLocalToWorld();
    // Removes any stretch or skew that came from the parent's frame, leaving a pure rotation.
    world.basis.Orthonormalize();
    // Marked here because SetLocalToParent returns without marking anything when the stored frame
    // already equals the world frame.
    SetGeomFlagsOnOff(kDirty, 0);
    cRingRemove(m_pParent->m_pFirstChild, this, &SiblingLinks);
    m_pParent = nullptr;
    m_nParentNodeIndex = -1;
    // Without a parent this frame is the world transform, so the geom stays where it was.
    SetLocalToParent(world);
}

// Each Detach takes the first child out of the ring, so the loop ends when none is left.
void eDynamicGeom::DetachChildren() {
    while (m_pFirstChild) m_pFirstChild->Detach();
}

eDynamicGeom* eDynamicGeom::GetRoot() const {
    const eDynamicGeom* g = this;
    while (g->m_pParent) g = g->m_pParent;
    return const_cast<eDynamicGeom*>(g);
}

bool eDynamicGeom::HasParent(const eDynamicGeom* ancestor) const {
    // The walk starts at the parent, so a geom does not count as its own ancestor.
    for (const eDynamicGeom* g = m_pParent; g; g = g->m_pParent)
        if (g == ancestor) return true;
    return false;
}

void eDynamicGeom::UpdateLocalToWorldRecurse() {
    // The geom comes before its children, whose transforms are composed with its own. Children are
    // visited even when it is clean, as they may be dirty by themselves.
    if (m_nGeomFlags & kDirty) UpdateLocalToWorld();
    for (eDynamicGeom* child = m_pFirstChild; child; child = child->GetNextSibling())
        child->UpdateLocalToWorldRecurse();
}

void eDynamicGeom::UpdateChildGeomFlags(eDynamicGeom* child, unsigned int on, unsigned int off) {
    // An independent child decides for itself whether it is active; the other flags still reach
    // it.
    if (child->m_nDynamicFlags & kIndependent) {
        on &= ~kActive;
        off &= ~kActive;
    }
    child->SetGeomFlagsOnOff(on, off);
}

// --- Opacity, material variables and update flags ---

void eDynamicGeom::SetOpacity(float opacity) {
    if (opacity == m_fOpacity) return;
    m_fOpacity = opacity;
    DirtyUpdateFlagRecurse(kUpdateOpacity);
}

void eDynamicGeom::SetMaterialVariable(int index, float value, cTimeValue time) {
    if (index < 0 || index >= kNumMaterialVariables) return;
    // Compared with the target, not the current value: asking again for the same target neither
    // restarts a running blend nor changes its time.
    if (value == m_materialVariableTargets[index]) return;
    m_materialVariableTimes[index] = time;
    m_materialVariableTargets[index] = value;
    // With no time the value jumps at once, as Update steps only variables that have time left.
    if (static_cast<int>(time) == 0) m_materialVariables[index] = value;
    DirtyUpdateFlagRecurse(kUpdateMaterialVariables);
}

void eDynamicGeom::DirtyUpdateFlag(unsigned int bits) {
    // Called for the first bit only, and before it is stored, so the callback still sees the flags
    // as 0.
    if (m_nUpdateFlags == 0 && m_pUpdateNeeded) m_pUpdateNeeded(this);
    m_nUpdateFlags |= bits;
}

void eDynamicGeom::DirtyChildrenUpdateFlag(unsigned int bits) {
    for (eDynamicGeom* child = m_pFirstChild; child; child = child->GetNextSibling()) {
        // A child that has every bit already has them in its whole subtree.
        if ((child->m_nUpdateFlags & bits) == bits) continue;
        child->DirtyUpdateFlag(bits);
        child->DirtyChildrenUpdateFlag(bits);
    }
}

void eDynamicGeom::SetUpdateNeededNotification(eUpdateNeededFn notification) {
    m_pUpdateNeeded = notification;
    // Bits set before the callback was known would otherwise go unannounced, because
    // DirtyUpdateFlag reports only the change from 0.
    if (m_pUpdateNeeded && m_nUpdateFlags) m_pUpdateNeeded(this);
}

// --- IK states ---

void eDynamicGeom::AddIkTargetState(eModelIkState* state) { cRingAdd(m_pFirstIkTargetState, state, &IkStateLinks); }

void eDynamicGeom::RemoveIkTargetState(eModelIkState* state) {
    if (state) cRingRemove(m_pFirstIkTargetState, state, &IkStateLinks);
}

void eDynamicGeom::InvalidateIkTargetStates() {
    while (eModelIkState* s = m_pFirstIkTargetState) {
        // Taking the state out moves the head on, which is what ends the loop.
        cRingRemove(m_pFirstIkTargetState, s, &IkStateLinks);
        s->SetTargetGeom(nullptr);
        s->SetLostTarget(true);
    }
}
