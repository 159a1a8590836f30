// Partial-body controllers: one animation layer of the entity's model, its blend in
// and out, the controller's own attack state and replication.
#include "entity/gcPartialBodyController.h"

#include <new>

#include "core/cBaseArray.h"
#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityAttack.h"
#include "entity/gcReplicationVisitor.h"
#include "scene/eAnimation.h"
#include "physics/eDynamicModel.h"

// Drives one animation controller of the entity's model and can run attacks beside it.
// GetAnimationController turns the template's layer into a model index, and activation, playing
// and replication go through it, doing nothing to the model when it gives -1. The attack state is
// made or deleted by Reset according to the template, so BeginAttack has no effect until a reset
// has made one. Replicate keeps attack and animation data in separate groups.
cDEFINE_TYPE(gcPartialBodyController, gcPartialEntityController, 263, "Partial Body Controller", nullptr, nullptr, 4,
             0);
cDEFINE_TYPE(gcPartialBodyControllerTemplate, gcPartialEntityControllerTemplate, 262,
             "Partial Body Controller Template", nullptr, nullptr, 4, 0);

namespace {

// The state was built by placement new in memory from cBase::AllocObject, so it is destroyed by
// hand and the memory returned through cBase. Clearing the caller's pointer lets Reset and the
// destructor both call this without a second delete.
void DeleteAttackState(gcEntityAttackState*& state) {
    if (!state) return;
    state->~gcEntityAttackState();
    cBase::operator delete(state);
    state = nullptr;
}

}  // namespace

gcPartialBodyController::~gcPartialBodyController() { DeleteAttackState(m_pAttackState); }

bool gcPartialBodyController::Read(cFile& file, cMemPool* pool) { return gcReadPartialControllerBlock(this, file, pool); }

const gcPartialBodyControllerTemplate* gcPartialBodyController::GetBodyTemplate() const {
    return dcast<const gcPartialBodyControllerTemplate*>(GetTemplate());
}

void gcPartialBodyController::Reset(cMemPool* pool, bool full) {
    if (full) gcPartialEntityController::Reset(pool, full);
    const gcPartialBodyControllerTemplate* t = GetBodyTemplate();
    if (t && t->m_bHasAttacks) {
        // An existing state is kept as it is, so repeated resets neither allocate again nor
        // restart it. If the allocation fails the pointer stays null, which the other methods
        // treat as having no attacks.
        if (!m_pAttackState) {
            void* p = cBase::AllocObject(pool, sizeof(gcEntityAttackState), 16);
            if (p) m_pAttackState = ::new (p) gcEntityAttackState();
        }
    } else {
        DeleteAttackState(m_pAttackState);
    }
}

// Copying m_pAttackState as well would leave two controllers deleting the same object.
void gcPartialBodyController::AssignCopy(const cBase* source) {
    const gcPartialBodyController* o = dcast<const gcPartialBodyController*>(source);
    if (!o) return;
    gcPartialEntityController::AssignCopy(source);
    m_attackGroup = o->m_attackGroup;
    m_animationGroup = o->m_animationGroup;
}

// Layer 0 drives controller 1, so controller 0 is out of reach here. In a model with three
// controllers, layers 0 and 1 give 1 and 2, while layer 2 gives 3, which is out of range and
// becomes -1.
int gcPartialBodyController::GetAnimationController() const {
    const gcPartialBodyControllerTemplate* t = GetBodyTemplate();
    const gcEntity* e = GetEntity();
    if (!t || !e) return -1;
    // The layer comes from data: one the model lacks drives nothing.
    const int c = static_cast<int>(t->m_nAnimationLayer) + 1;
    return c < e->GetModel().GetNumAnimationControllers() ? c : -1;
}

void gcPartialBodyController::OnActivated(cTimeValue blend) {
    const int c = GetAnimationController();
    // An index of 0 or more also proves that the entity exists, so GetEntity needs no test of its
    // own here or in the methods below.
    if (c >= 0) GetEntity()->GetModel().EnableAnimationController(c, true, blend);
}

void gcPartialBodyController::OnDeactivated(cTimeValue blend) {
    const int c = GetAnimationController();
    if (c >= 0) GetEntity()->GetModel().EnableAnimationController(c, false, blend);
}

bool gcPartialBodyController::PlayAnimation(cHandleT<eAnimation> animation, float value) {
    const int c = GetAnimationController();
    return c >= 0 && GetEntity()->GetModel().PlayAnimation(c, animation, value);
}

void gcPartialBodyController::Update(cTimeValue dt) {
    gcPartialEntityController::Update(dt);
    if (m_pAttackState) m_pAttackState->Update(GetEntity(), dt);
}

void gcPartialBodyController::BeginAttack(cHandleT<gcEntityAttack> attack) {
    if (m_pAttackState) m_pAttackState->Begin(GetEntity(), attack);
}

void gcPartialBodyController::EndAttack() {
    if (m_pAttackState) m_pAttackState->End();
}

void gcPartialBodyController::Replicate(gcReplicationVisitor* visitor) {
    const bool full = visitor->IsFullState();
    if (full) {
        gcPartialEntityController::Replicate(visitor);
        // Attack data travels with the full state alone, and just where an attack state exists, so
        // Reset has to come before a full read for the data to be taken in.
        if (m_pAttackState) {
            if (visitor->IsWriteOp()) {
                if (cOutStream* out = visitor->BeginWrite(&m_attackGroup, 1)) {
                    m_pAttackState->Write(*out);
                    visitor->EndWrite();
                }
            } else if (cInStream* in = visitor->BeginRead(&m_attackGroup)) {
                m_pAttackState->Read(*in);
                visitor->EndRead();
            }
        }
    }
    const int c = GetAnimationController();
    eDynamicModel* m = c >= 0 ? &GetEntity()->GetModel() : nullptr;
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(&m_animationGroup, 1);
        if (!out) return;
        out->Write(IsActive());
        // Without a usable layer the active flag is still sent, but no animation state follows it.
        // The reader tests the same condition after reading the flag.
        if ((IsActive() || full) && m) m->WriteAnimationState(c, *out, full);
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(&m_animationGroup);
    if (!in) return;
    bool active = false;
    in->Read(active);
    // Activation comes before the animation state is read, so the values from the stream are
    // applied last.
    Activate(active, cTimeValue(-1));
    if ((active || full) && m) m->ReadAnimationState(c, *in, full);
    visitor->EndRead();
}

// --- Template --------------------------------------------------------------------------------

bool gcPartialBodyControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 4);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so the base part is not read from a block of unknown layout.
    // Either failure skips the block.
    if (version < 3 || version > 4 || !gcPartialEntityControllerTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version >= 4) block.Read(m_bHasAttacks);
    // Version 3 holds an array, the layer and another array after the base part; version 4 holds
    // the attack flag and the layer. The arrays are read past and dropped, since the layer would
    // otherwise be taken from the wrong place. Version 3 leaves m_bHasAttacks at its present
    // value, false by default.
    if (version == 3) {
        cBaseArray dropped(this);
        dropped.SkipRead(block);
    }
    // Two bytes, high byte first.
    block.Read(m_nAnimationLayer);
    if (version == 3) {
        cBaseArray dropped(this);
        dropped.SkipRead(block);
    }
    // Damage is checked at the end, so the fields may already have changed when this returns
    // false.
    return !block.IsDamaged();
}

// Base fields are copied first; the flag and layer follow only from a source of this type.
void gcPartialBodyControllerTemplate::AssignCopy(const cBase* source) {
    gcPartialEntityControllerTemplate::AssignCopy(source);
    if (const gcPartialBodyControllerTemplate* o = dcast<const gcPartialBodyControllerTemplate*>(source)) {
        m_bHasAttacks = o->m_bHasAttacks;
        m_nAnimationLayer = o->m_nAnimationLayer;
    }
}

const cType* gcPartialBodyControllerTemplate::GetInstanceType() const { return gcPartialBodyController::Type(); }
