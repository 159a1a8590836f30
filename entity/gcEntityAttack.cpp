// Entity attacks: the attack and helper blocks, and the attack state's sweeps.
#include "entity/gcEntityAttack.h"

#include "collision/eRayCast.h"
#include "collision/eShape.h"
#include "core/cBlockReaders.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "physics/eRigidBodyState.h"
#include "physics/eDynamicModel.h"
#include "script/gcDesiredTyped.h"

cDEFINE_TYPE(gcEntityAttackHelper, cBase, 325, "Entity Attack Helper", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcEntityAttack, cObject, 461, "Entity Attack", "EntityAttack", "eat", 4, cType::kExternal);
cDEFINE_TYPE(gcEntityAttackGroup, cGroup, 462, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcEntityAttack::Type()));

// --- Helper ------------------------------------------------------------------------------------

bool gcEntityAttackHelper::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 2);
    // Another version is skipped whole, and the helper keeps the values it had.
    if (block.GetVersion() != 2) {
        block.Skip();
        return false;
    }
    m_node.Read(block);
    block.Read(m_fRadius);
    block.Read(m_bSearchChildren);
    return !block.IsDamaged();
}

void gcEntityAttackHelper::AssignCopy(const cBase* source) {
    // A source of another type is ignored and changes nothing.
    const gcEntityAttackHelper* o = dcast<const gcEntityAttackHelper*>(source);
    if (!o) return;
    m_node = o->m_node;
    m_fRadius = o->m_fRadius;
    m_bSearchChildren = o->m_bSearchChildren;
}

// --- Attack ------------------------------------------------------------------------------------

gcEntityAttack::gcEntityAttack(cBase* owner)
    : cObject(owner), m_helpers(this), m_onHit(this, "OnHit"), m_pSurface(new (cMemPool::GetPoolFromPtr(this), __FILE__, __LINE__) gcDesiredSurfaceProperty(this)) {}

// The constructor makes the selector and the pointer is not replaced afterwards, so the other
// methods use it without a null test.
gcEntityAttack::~gcEntityAttack() { delete m_pSurface; }

bool gcEntityAttack::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 5);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so an unknown one is skipped before the base class reads
    // anything. The base data precedes the attack's own fields.
    if (version < 2 || version > 5 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_helpers.Read(block);
    block.Read(m_onHit);
    block.Read(m_nHitMask);
    block.Read(m_bHitsSoft);
    // Version 2 stores a flag and a nested block where later versions store the surface. Both must
    // be read past to reach the end of the block, and the surface stays as constructed.
    if (version == 2) {
        bool dropped = false;
        block.Read(dropped);
        // An old enumeration-entry selector: nothing reads it any more.
        cReadBlock old(file);
        old.Skip();
    } else {
        block.Read(*m_pSurface);
    }
    // Older blocks end sooner and leave these two as they were: version 3 has neither, version 4
    // only the ignore mask.
    if (version >= 4) block.Read(m_nIgnoreMask);
    if (version >= 5) block.Read(m_bStartAtOrigin);
    // Damage shows only after the fields are read, so a false return here can leave the attack
    // partly overwritten.
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void gcEntityAttack::AssignCopy(const cBase* source) {
    const gcEntityAttack* o = dcast<const gcEntityAttack*>(source);
    // The surface selector is copied by value further down, so each attack goes on owning its own.
    if (!o || o == this) return;
    cObject::operator=(*o);
    m_nHitMask = o->m_nHitMask;
    m_nIgnoreMask = o->m_nIgnoreMask;
    m_bHitsSoft = o->m_bHitsSoft;
    m_bStartAtOrigin = o->m_bStartAtOrigin;
    m_helpers = o->m_helpers;
    m_onHit = o->m_onHit;
    *m_pSurface = *o->m_pSurface;
}

void gcEntityAttack::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                     void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_onHit, mask, this, callback, user, options);
    // Visits all helpers, including those past the eighth that no sweep uses.
    for (int i = 0; i < m_helpers.GetSize(); ++i) cVisitReference(m_helpers[i], mask, this, callback, user, options);
    cVisitReference(m_pSurface, mask, this, callback, user, options);
}

// Bounds the fixed position arrays: 11 helpers in the block give 8 here.
int gcEntityAttack::GetNumSweptHelpers() const {
    const int n = m_helpers.GetSize();
    return n < kMaxHelpers ? n : kMaxHelpers;
}

// --- State -------------------------------------------------------------------------------------

void gcEntityAttackState::Reset() {
    // The helper positions are not cleared; the pending first update fills them before anything is
    // swept.
    m_attack = cHandleT<gcEntityAttack>();
    for (cHandleT<gcEntity>& h : m_recentHits) h = cHandleT<gcEntity>();
    m_nNextHit = 0;
    m_bFirstUpdate = true;
}

void gcEntityAttackState::Begin(gcEntity*, const cHandleT<gcEntityAttack>& attack) {
    Reset();
    m_attack = attack;
}

// The caller's array needs an element for each swept helper, at most kMaxHelpers. With no attack
// or no entity it is left untouched.
void gcEntityAttackState::GetHelperPositions(const gcEntity* entity, mVec3* out) const {
    const gcEntityAttack* attack = m_attack.Get();
    if (!attack || !entity) return;
    for (int i = 0; i < attack->GetNumSweptHelpers(); ++i) {
        const gcEntityAttackHelper* h = attack->GetHelper(i);
        if (!h) continue;
        mOCS at;
        // The result is ignored on purpose: for a node found nowhere the entity's own transform
        // comes back, so the helper follows its origin.
        entity->GetNodeToWorld(h->m_node, h->m_bSearchChildren, &at);
        out[i] = at.position;
    }
}

namespace {

// Which collider of a model was hit and the mask index of its shape; -1 and -1 unless
// the model keeps its colliders apart (dynamic-geom bit 0x8).
void AttackHitIndices(const eRayHit& hit, float* collider, float* mask) {
    *collider = -1.0f;
    *mask = -1.0f;
    const eDynamicModel* model = dcast<const eDynamicModel*>(hit.geom);
    if (!model || !(model->GetDynamicGeomFlags() & 0x8)) return;
    *collider = static_cast<float>(hit.colliderIndex);
    const eRigidBodyState* body = nullptr;
    if (model->GetCollisionInfoFromIndex(hit.colliderIndex, &body) && body && body->GetShape())
        *mask = static_cast<float>(body->GetShape()->GetSurface());
}

}  // namespace

void gcEntityAttackState::Update(gcEntity* entity, cTimeValue) {
    if (!entity || !entity->IsLocallyControlled()) return;
    const gcEntityAttack* attack = m_attack.Get();
    if (!attack) return;
    const int n = attack->GetNumSweptHelpers();

    // A sweep needs a start. Normally the first update only notes where the helpers are, and hits
    // begin with the second. With m_bStartAtOrigin they sweep from the entity's origin at once, so
    // things between it and the helpers are hit too.
    if (m_bFirstUpdate) {
        m_bFirstUpdate = false;
        if (!attack->m_bStartAtOrigin) {
            GetHelperPositions(entity, m_helperPositions);
            return;
        }
        for (int i = 0; i < n; ++i) m_helperPositions[i] = entity->GetLocalToWorld().position;
    }

    mVec3 current[gcEntityAttack::kMaxHelpers];
    // Seeded with the old positions because empty helper slots are not written by the call below.
    for (int i = 0; i < n; ++i) current[i] = m_helperPositions[i];
    // Read once before the loop, so an event that moves the entity does not change this frame's
    // end points.
    GetHelperPositions(entity, current);
    const eDynamicGeom* root = entity->GetModel().GetRoot();

    for (int i = 0; i < n; ++i) {
        const gcEntityAttackHelper* helper = attack->GetHelper(i);
        if (!helper) continue;
        const mVec3 from = m_helperPositions[i];
        eSphereCast cast(from, current[i], helper->m_fRadius, attack->m_nHitMask, attack->m_nIgnoreMask);
        cast.AddIgnoreGeom(root);
        // Entities hit lately are ignored, so one swing does not strike the same one every frame.
        // The list is a ring of seven: an eighth hit overwrites the oldest, which can then be
        // struck again.
        for (const cHandleT<gcEntity>& h : m_recentHits)
            if (gcEntity* e = h.Get()) cast.AddIgnoreGeom(&e->GetModel());
        cast.SetIgnoreSoft(!attack->m_bHitsSoft);
        cast.SetHitFromInside(true);
        cast.SetSkipStatic(true);
        // Advanced on a miss as well as a hit, so the next sweep starts where this one ended. It
        // happens before the event, whose own snap may rewrite the positions.
        m_helperPositions[i] = current[i];
        if (!cast.Intersect()) continue;

        const eRayHit& hit = cast.GetHit();
        gcEntity* target = hit.geom ? static_cast<gcEntity*>(hit.geom->GetFirstOwner(gcEntity::Type())) : nullptr;
        // Geometry without an owning entity gives a null target. That still takes a slot, and the
        // event is still sent.
        m_recentHits[m_nNextHit] = cHandleT<gcEntity>(target);
        m_nNextHit = (m_nNextHit + 1) % kNumRecentHits;

        mOCS at = mOCS::Identity();
        // Steps back from the hit position by the radius along the normal: with radius 0.5 and an
        // upward normal, the point lies 0.5 lower.
        at.position = hit.position - hit.normal * helper->m_fRadius;
        at.basis.SetDir(hit.normal);

        // Uses the copied start, as m_helperPositions[i] already holds the end.
        mVec3 dir = current[i] - from;
        dir.Normalize();
        float collider = -1.0f, mask = -1.0f;
        AttackHitIndices(hit, &collider, &mask);

        eSurfacePropertyTable::Pair surface;
        attack->GetSurface().Get(&surface);
        cEnumeration::Pair e1, e2;
        eSurfacePropertyTable::GetPairProperties(surface, hit.surface, &e1, &e2);

        // The dot product tells how squarely the sweep met the surface: 1 head on, 0.5 at 60
        // degrees off, 0 when grazing.
        const gcEventStackData data(0.0f, dir.Dot(-hit.normal), collider, mask, e1, e2);
        attack->GetHitEvent().Apply(gcEventParams(entity, target, &at), data);
        // The event ended the attack or began another one.
        if (m_attack.Get() != attack) return;
    }
}

void gcEntityAttackState::Write(cOutStream& out) const { out.Write(m_attack); }

void gcEntityAttackState::Read(cInStream& in) {
    // Clears the hits and the first-update state, which are not in the stream.
    Reset();
    in.Read(m_attack);
}
