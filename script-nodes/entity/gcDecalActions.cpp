// Decal spawning and removal as script actions, through the renderer
// configuration's decal system.
#include "script-nodes/entity/gcDecalActions.h"

#include "core/cReferenceVisitor.h"
#include "effects/eDecalSystem.h"
#include "entity/gcEntity.h"
#include "render/eRendererConfig.h"
#include "render/eSpriteSimple.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcEvent.h"

// Two script actions that reach the decal system through the current renderer configuration: one
// projects a sprite at the running event's frame, the other drops the decals on an entity's model.
// Read loads an action, AssignCopy duplicates it and VisitReferences walks what it refers to, so a
// new field has to be handled there as well as in Evaluate. Evaluate answers 1.0 once the request
// has been handed to the decal system, and 0.0 when something it needs is absent.
cDEFINE_TYPE(gcDoDecalSpawn, gcAction, 165, "Decal Spawn", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntityDestroyDecals, gcAction, 128, "Entity Destroy Decals", nullptr, nullptr, 4, 0);

namespace decal_nodes {

// Looked up anew on each call, so nothing is cached. It gives null when there is no renderer
// configuration, and both Evaluate methods then stop with 0.0.
eDecalSystem* Decals() {
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    return config ? config->GetDecalSystem() : nullptr;
}

}  // namespace decal_nodes

// --- Decal Spawn -----------------------------------------------------------------------------

gcDoDecalSpawn::gcDoDecalSpawn(cBase* owner)
    : gcAction(owner), m_width(this), m_height(this), m_sprite(this), m_rotation(this), m_heading(this), m_pitch(this) {}

bool gcDoDecalSpawn::Read(cFile& file, cMemPool* pool) {
    // The reads follow the stored order, so a field added by a later version needs its own version
    // test at its place in the sequence.
    return gcReadNode<gcAction>(*this, file, pool, 3, 7, [&](cReadBlock& block, unsigned int version) {
        bool ok = true;
        block.Read(m_bRandomRotation);
        // Read stands to the left of && so that it still runs, and consumes its data, after an
        // earlier read has failed.
        if (version >= 4) ok = m_width.Read(block) && ok;
        if (version >= 7) ok = m_height.Read(block) && ok;
        if (version >= 4) {
            block.Read(m_nLifetime);
            block.Read(m_nSecondTime);
        }
        if (version == 3) gcSkipInt(block);
        if (version >= 5) block.Read(m_nMask);
        m_sprite.Read(file, pool);
        ok = m_rotation.Read(block) && ok;
        if (version >= 4) {
            block.Read(m_bDecalFlag);
            block.Read(m_bUseAngles);
            ok = m_heading.Read(block) && ok;
            ok = m_pitch.Read(block) && ok;
            block.Read(m_bOnStatic);
            block.Read(m_bOnDynamic);
        }
        if (version >= 6) block.Read(m_bPermanent);
        return ok;
    });
}

void gcDoDecalSpawn::AssignCopy(const cBase* source) {
    const gcDoDecalSpawn* o = dcast<const gcDoDecalSpawn*>(source);
    if (!o) return;
    AssignAction(*o);
    m_bRandomRotation = o->m_bRandomRotation;
    m_width = o->m_width;
    m_height = o->m_height;
    m_nLifetime = o->m_nLifetime;
    m_nSecondTime = o->m_nSecondTime;
    m_nMask = o->m_nMask;
    m_sprite = o->m_sprite;
    m_rotation = o->m_rotation;
    m_bDecalFlag = o->m_bDecalFlag;
    m_bUseAngles = o->m_bUseAngles;
    m_heading = o->m_heading;
    m_pitch = o->m_pitch;
    m_bOnStatic = o->m_bOnStatic;
    m_bOnDynamic = o->m_bOnDynamic;
    m_bPermanent = o->m_bPermanent;
}

void gcDoDecalSpawn::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_width.VisitReferences(mask, this, callback, user, options);
    m_height.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_sprite, mask, this, callback, user, options);
    m_rotation.VisitReferences(mask, this, callback, user, options);
    m_heading.VisitReferences(mask, this, callback, user, options);
    m_pitch.VisitReferences(mask, this, callback, user, options);
}

float gcDoDecalSpawn::Evaluate() const {
    const gcEventParams* params = gcEvent::GetCurParams();
    // Without a running event that carries a transform there is no place to put the decal.
    if (!params || !params->m_pTransform) return 0.0f;
    const float width = m_width.Evaluate();
    if (width <= 0.0f) return 0.0f;
    // An empty height makes the decal square: a width of 2 alone gives 2 by 2. A height that is
    // set but comes out zero or negative cancels the spawn instead.
    const float height = m_height.IsEmpty() ? width : m_height.Evaluate();
    if (height <= 0.0f) return 0.0f;
    eDecalSystem* decals = decal_nodes::Decals();
    if (!decals) return 0.0f;
    eSprite* sprite = m_sprite.Get(true);
    if (!sprite || !sprite->IsA(eSpriteSimple::Type())) return 0.0f;

    // A copy, because the basis is changed below and the event's own transform must stay intact
    // for its other readers. Without angles only Y is flipped: a floor hit's (0, 0, 1) becomes (0,
    // 0, -1), pointing into the floor.
    mOCS frame = *params->m_pTransform;
    if (m_bUseAngles)
        frame.basis.SetHP(m_heading.Evaluate(), m_pitch.Evaluate());
    else
        frame.basis.Y.Negate();
    // A permanent decal passes -1 in place of the stored lifetime, which is then ignored.
    const cTimeValue lifetime(m_bPermanent ? -1 : m_nLifetime);
    decals->SpawnDecal(m_nMask, frame, width, height, m_bRandomRotation, m_rotation.Evaluate(), lifetime,
                       cTimeValue(m_nSecondTime), cHandleT<eSprite>(sprite), m_bDecalFlag, m_bOnStatic, m_bOnDynamic);
    return 1.0f;
}

// --- Entity Destroy Decals -------------------------------------------------------------------

bool gcDoEntityDestroyDecals::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock&, unsigned int) {
        m_entity.Read(file, pool);
        return true;
    });
}

void gcDoEntityDestroyDecals::AssignCopy(const cBase* source) {
    const gcDoEntityDestroyDecals* o = dcast<const gcDoEntityDestroyDecals*>(source);
    if (!o) return;
    AssignAction(*o);
    m_entity = o->m_entity;
}

void gcDoEntityDestroyDecals::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                              unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
}

float gcDoEntityDestroyDecals::Evaluate() const {
    eDecalSystem* decals = decal_nodes::Decals();
    if (!decals) return 0.0f;
    gcEntity* e = m_entity.Get(true);
    if (!e) return 0.0f;
    // The decals are picked out by the address of the entity's model, and the result is 1.0
    // whether or not there were any.
    decals->Invalidate(&e->GetModel());
    return 1.0f;
}
