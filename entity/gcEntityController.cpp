// The bases of an entity's controllers and their templates: registration, blocks,
// the factories the entity's reset runs, and the behaviour every kind shares.
#include "entity/gcEntityController.h"

#include <cstring>

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcReplicationVisitor.h"
#include "math/mFilter.h"
#include "platform/eConfigBase.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"

// Builds, updates and replicates the controllers an entity keeps in slots. The
// CreateAndResetInstance functions compare a slot with its template or config, replace the
// controller where they differ, store the source pointer in the new one and only then reset it.
// Primary controllers work on the entity's common state record, partial controllers each run a
// state machine and report its changes to the entity, and sub-geometry controllers step an opacity
// and hand it to their geom. The Read and Replicate functions depend on field order, so reader and
// writer must change together.
cDEFINE_TYPE_NO_FACTORY(gcEntityController, cNamed, 153, "Entity Controller", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcEntityControllerTemplate, cBase, 154, "Entity Controller Template", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcPartialEntityController, cBase, 261, "Partial Entity Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcPartialEntityControllerTemplate, cBase, 260, "Partial Entity Controller Template", nullptr, nullptr, 0,
             0);
cDEFINE_TYPE_NO_FACTORY(gcSubGeomController, cBase, 469, "Sub Geom Controller", nullptr, nullptr, 0, 0);

namespace {

// The buffer is emptied first, so an entry without an enumeration gives an empty string rather
// than whatever the caller had there.
void EntryName(const gcNameEntry& entry, char* out) {
    out[0] = '\0';
    if (const cEnumeration* e = entry.Get()) e->GetEntryName(entry.GetSubObjectIndex(0), out);
}

// Within this of its target a filtered scale is set to it.
constexpr float kScaleSnap = 0.001f;

}  // namespace

// --- Primary controllers ---------------------------------------------------------------------

gcEntity* gcEntityController::GetEntity() const { return dcast<gcEntity*>(GetOwner()); }

bool gcEntityController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // cNamed reads from the same file while this block is still open; damage is asked for last so
    // that the answer covers that read too.
    return cNamed::Read(file, pool) && !block.IsDamaged();
}

void gcEntityController::Reset(cMemPool*, bool) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    // Only the world rotation is seeded here; the desired local rotation and the scales keep their
    // values across a reset.
    if (s) e->GetLocalToWorld().basis.GetHPR(&s->desiredWorldHPR);
}

void gcEntityController::AssignCopy(const cBase* source) {
    const gcEntityController* o = dcast<const gcEntityController*>(source);
    if (!o) return;
    cNamed::AssignCopy(source);
    m_pTemplate = o->m_pTemplate;
    // The flags are copied whole, so a copy of a selected controller also answers true to
    // NeedsMove, without OnSelected having run on it.
    m_nControllerFlags = o->m_nControllerFlags;
}

void gcEntityController::Move(cTimeValue) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    // The smoothing is the share of the old value kept per call; the time step is not used, so the
    // speed of the filter depends on how often Move runs. With 0.9, a scale of 1 heading for 2
    // becomes 1.1, then 1.19; with 0 it arrives at once.
    const float k = s->scaleSmoothing;
    s->speedScale = k * s->speedScale + (1.0f - k) * s->desiredSpeedScale;
    s->secondScale = k * s->secondScale + (1.0f - k) * s->desiredSecondScale;
    // The two one-sided tests together bound the absolute difference. The snap ends the filter's
    // long tail, which would otherwise keep creeping toward the target.
    if (s->speedScale - s->desiredSpeedScale < kScaleSnap && s->desiredSpeedScale - s->speedScale < kScaleSnap)
        s->speedScale = s->desiredSpeedScale;
    if (s->secondScale - s->desiredSecondScale < kScaleSnap && s->desiredSecondScale - s->secondScale < kScaleSnap)
        s->secondScale = s->desiredSecondScale;
}

// The entity may have turned while this controller was not selected, so the desired rotation is
// taken afresh and no old one is steered to. The selected flag is set even when there is no entity
// or state.
void gcEntityController::OnSelected() {
    gcEntity* e = GetEntity();
    if (gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr)
        e->GetLocalToWorld().basis.GetHPR(&s->desiredWorldHPR);
    m_nControllerFlags |= kSelected;
}

bool gcEntityControllerTemplate::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 7);
    const unsigned int version = block.GetVersion();
    if (version < 6 || version > 7) {
        block.Skip();
        return false;
    }
    if (version == 7) {
        m_name.Read(block);
    } else {
        // The old layout names nothing the controllers use now.
        m_name = gcNameEntry();
        // Version 6 still counts as a successful read: its contents are skipped and the name stays
        // empty, while versions outside 6 and 7 fail.
        block.Skip();
        return true;
    }
    return !block.IsDamaged();
}

void gcEntityControllerTemplate::GetName(char* out) const { EntryName(m_name, out); }

void gcEntityControllerTemplate::VisitReferences(unsigned int mask, cBase* from,
                                                 void (*callback)(cBase*, cBase*, void*), void* user,
                                                 unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    // The reference is reported with this template as its holder, not with the object the visit
    // came from.
    cVisitReference(m_name.GetHandle(), mask, this, callback, user, options);
}

void gcEntityControllerTemplate::AssignCopy(const cBase* source) {
    if (const gcEntityControllerTemplate* o = dcast<const gcEntityControllerTemplate*>(source)) m_name = o->m_name;
}

namespace {

// A slot's controller for a template: kept when it was made for that template, else
// made anew from the template's instance type; none without a template or a type.
template <typename Controller, typename Template, typename Bind>
void RebuildControllerSlot(cMemPool* pool, gcEntity* entity, const Template* tmpl, Controller** slot, Bind bind) {
    // Templates are compared by address, so a template whose contents changed in place keeps its
    // controller, which is then merely reset.
    if (!tmpl) {
        delete *slot;
        *slot = nullptr;
        return;
    }
    if (!*slot || (*slot)->GetTemplate() != tmpl) {
        // The old controller goes and the slot is cleared before anything new is made, so every
        // early return below leaves a null slot and no dangling pointer.
        delete *slot;
        *slot = nullptr;
        const cType* type = tmpl->GetInstanceType();
        cBase* made = type ? type->New(pool, entity) : nullptr;
        *slot = dcast<Controller*>(made);
        if (!*slot) {
            // The type made an object of another class, which no slot will hold, so it is deleted
            // here; when nothing was made this deletes null, which does nothing.
            delete made;
            return;
        }
        // Binding must come before the reset: a partial controller's Reset takes its state machine
        // from the template pointer. Unbound, the controller would also fail the comparison above
        // on the next call and be rebuilt every time.
        bind(*slot);
    }
    (*slot)->Reset(pool, true);
}

}  // namespace

void gcEntityControllerTemplate::CreateAndResetInstance(cMemPool* pool, gcEntity* entity,
                                                        const gcEntityControllerTemplate* tmpl,
                                                        gcEntityController** slot) {
    // The pointer is set by a lambda written here because it is private to the controller and this
    // class is its friend; the file-local helper has no access.
    RebuildControllerSlot(pool, entity, tmpl, slot, [tmpl](gcEntityController* c) { c->m_pTemplate = tmpl; });
}

// --- Partial controllers ---------------------------------------------------------------------

namespace {
void OnPartialStateChanged(cBase* owner) {
    // The state info is constructed with the controller as its owner, so the entity is one owner
    // further up. Without one the change is not passed on.
    if (gcEntity* e = dcast<gcEntity*>(owner ? owner->GetOwner() : nullptr))
        e->SetUpdateRequests(gcEntity::kUpdatePartials);
}
}  // namespace

gcPartialEntityController::gcPartialEntityController(cBase* owner)
    : cBase(owner), m_stateInfo(this, &OnPartialStateChanged) {}

gcEntity* gcPartialEntityController::GetEntity() const { return dcast<gcEntity*>(GetOwner()); }

bool gcPartialEntityController::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    return true;
}

void gcPartialEntityController::Reset(cMemPool*, bool) {
    // The flag is set directly instead of through Activate, so a reset of an active controller
    // calls no OnDeactivated and sends no message.
    m_nPartialFlags |= kInactive;
    m_stateInfo.Reset(m_pTemplate ? m_pTemplate->m_stateMachine : cHandleT<gcStateMachine>(), gcStateRef());
}

void gcPartialEntityController::AssignCopy(const cBase* source) {
    const gcPartialEntityController* o = dcast<const gcPartialEntityController*>(source);
    if (!o) return;
    m_pTemplate = o->m_pTemplate;
    m_nPartialFlags = o->m_nPartialFlags;
    m_replicationGroup = o->m_replicationGroup;
    // The source's running state is not taken over: the copy starts its machine with an empty
    // state reference, though its activity flag is the source's.
    m_stateInfo.Reset(m_pTemplate ? m_pTemplate->m_stateMachine : cHandleT<gcStateMachine>(), gcStateRef());
}

void gcPartialEntityController::Update(cTimeValue dt) {
    gcEntity* e = GetEntity();
    // The machine is stepped just where the entity is locally controlled; elsewhere full-state
    // replication can bring its runtime in.
    if (!e || !e->IsLocallyControlled() || !m_stateInfo.NeedsUpdate()) return;
    gcEventParams params(e, nullptr, nullptr);
    m_stateInfo.Update(dt, params, gcEventStackData());
}

void gcPartialEntityController::Activate(bool active, cTimeValue blend) {
    // Asking for the present activity does nothing, so the hooks and messages mark real changes
    // and a repeated replication is harmless.
    if (active == IsActive()) return;
    gcEventParams params;
    if (active) {
        // The flag is cleared before the hook and the message, so both see an active controller.
        m_nPartialFlags &= static_cast<uint16_t>(~kInactive);
        OnActivated(blend);
        Send(static_cast<gcStateMessages::gcSystemMessage>(10), params, gcEventStackData());
    } else {
        // The hook runs while the controller still counts as active; the message after it already
        // finds it inactive.
        OnDeactivated(blend);
        m_nPartialFlags |= kInactive;
        Send(static_cast<gcStateMessages::gcSystemMessage>(11), params, gcEventStackData());
    }
}

float gcPartialEntityController::Send(gcStateMessages::gcSystemMessage message, const gcEventParams& params,
                                      const gcEventStackData& stackData) {
    gcEntity* e = GetEntity();
    if (!e || !e->IsLocallyControlled()) return 0.0f;
    // The parameters are copied because the first participant is replaced by the entity, whatever
    // the caller put there; this is why Activate can pass empty ones. A return of 0 can also mean
    // that nothing was sent.
    gcEventParams p = params;
    p.m_pParticipants[0] = e;
    return m_stateInfo.Send(gcStateInfo::GetSystemMessage(message), nullptr, p, stackData);
}

void gcPartialEntityController::Replicate(gcReplicationVisitor* visitor) {
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(&m_replicationGroup, 1);
        if (!out) return;
        out->Write(IsActive());
        if (visitor->IsFullState()) m_stateInfo.Write(*out);
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(&m_replicationGroup);
    if (!in) return;
    bool active = false;
    in->Read(active);
    // Activation comes before the runtime is read, since its message may move the machine on a
    // locally controlled entity; the received runtime then has the last word. The hooks get a
    // blend time of -1.
    Activate(active, cTimeValue(-1));
    if (visitor->IsFullState()) m_stateInfo.Read(*in);
    visitor->EndRead();
}

int gcModelNodeOrRoot(const eDynamicModel& model, int node) {
    // With 12 nodes, 11 is kept, while 12 and -5 both become -1.
    return node >= 0 && node < model.GetUpdateState().nodes.GetSize() ? node : -1;
}

bool gcReadPartialControllerBlock(gcPartialEntityController* controller, cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The qualified call bypasses virtual dispatch. A derived Read that uses this helper would
    // otherwise be called again from here without end.
    if (block.GetVersion() != 1 || !controller->gcPartialEntityController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

bool gcPartialEntityControllerTemplate::ReadIndexedBlock(gcPartialEntityControllerTemplate* tmpl, cFile& file,
                                                         cMemPool* pool, int8_t* index) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !tmpl->gcPartialEntityControllerTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The byte goes through a plain char, whose signedness depends on the platform; the cast to
    // int8_t below makes it signed everywhere. The index is stored before the damage check, so it
    // may have changed even when false is returned, but not when the version or base block fails.
    char value = -1;
    block.Read(value);
    *index = static_cast<int8_t>(value);
    return !block.IsDamaged();
}

gcEntityTemplate* gcPartialEntityControllerTemplate::GetEntityTemplate() const {
    return dcast<gcEntityTemplate*>(GetOwner());
}

const eDynamicModelTemplate* gcPartialEntityControllerTemplate::GetModelTemplate(
    const gcPartialEntityControllerTemplate* tmpl) {
    // The path runs from the template to its owner, then to that owner's geom template; a geom
    // template that is not a dynamic model also gives null.
    const gcEntityTemplate* t = tmpl ? tmpl->GetEntityTemplate() : nullptr;
    return t ? dcast<const eDynamicModelTemplate*>(t->m_geomTemplate.Get()) : nullptr;
}

bool gcPartialEntityControllerTemplate::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 2);
    if (block.GetVersion() != 2) {
        block.Skip();
        return false;
    }
    m_name.Read(block);
    m_stateMachine.Read(block);
    return !block.IsDamaged();
}

void gcPartialEntityControllerTemplate::GetName(char* out) const { EntryName(m_name, out); }

void gcPartialEntityControllerTemplate::VisitReferences(unsigned int mask, cBase* from,
                                                        void (*callback)(cBase*, cBase*, void*), void* user,
                                                        unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_name.GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_stateMachine, mask, this, callback, user, options);
}

void gcPartialEntityControllerTemplate::AssignCopy(const cBase* source) {
    if (const gcPartialEntityControllerTemplate* o = dcast<const gcPartialEntityControllerTemplate*>(source)) {
        m_name = o->m_name;
        m_stateMachine = o->m_stateMachine;
    }
}

void gcPartialEntityControllerTemplate::CreateAndResetInstance(cMemPool* pool, gcEntity* entity,
                                                               const gcPartialEntityControllerTemplate* tmpl,
                                                               gcPartialEntityController** slot) {
    RebuildControllerSlot(pool, entity, tmpl, slot,
                          [tmpl](gcPartialEntityController* c) { c->m_pTemplate = tmpl; });
}

// --- Sub-geometry controllers ----------------------------------------------------------------

gcEntity* gcSubGeomController::GetEntity() const { return dcast<gcEntity*>(GetOwner()); }

bool gcSubGeomController::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void gcSubGeomController::AssignCopy(const cBase* source) {
    const gcSubGeomController* o = dcast<const gcSubGeomController*>(source);
    if (!o) return;
    m_pConfig = o->m_pConfig;
    // The pointer is copied, not the geom, so source and copy refer to the same one.
    m_pGeom = o->m_pGeom;
    m_fOpacity = o->m_fOpacity;
    m_fTargetOpacity = o->m_fTargetOpacity;
    m_fFadeStep = o->m_fFadeStep;
    m_replicationGroup = o->m_replicationGroup;
}

void gcSubGeomController::SetFade(float opacity, cTimeValue time) {
    const int ticks = static_cast<int>(time);
    const int step = static_cast<int>(eConfigBase::s_updateTime);
    if (ticks > 0 && step > 0) {
        // The ticks per second cancel out, leaving the time in update steps, fractions included.
        // For 2.5 steps from 1 to 0 the fade step is -0.4: the opacity goes 0.6, 0.2, and the
        // third step would give -0.2, which Update clamps to 0.
        const float steps = (static_cast<float>(ticks) / cTimeValue::kTicksPerSecond) /
                            (static_cast<float>(step) / cTimeValue::kTicksPerSecond);
        m_fTargetOpacity = opacity;
        m_fFadeStep = (opacity - m_fOpacity) / steps;
    } else {
        // Current and target opacity are set together with a zero step, because a non-zero step is
        // what marks a running fade.
        m_fOpacity = m_fTargetOpacity = opacity;
        m_fFadeStep = 0.0f;
    }
}

void gcSubGeomController::Update(cTimeValue dt) {
    if (!m_pGeom) return;
    if (m_fFadeStep != 0.0f) {
        // One fade step is taken per call whatever dt is, so the fade lasts as long as SetFade was
        // asked for only when calls come at the fixed update rate.
        m_fOpacity += m_fFadeStep;
        // The direction of the step decides which side of the target counts as past it; the clamp
        // makes the fade end exactly on the target.
        if ((m_fFadeStep > 0.0f && m_fOpacity >= m_fTargetOpacity) ||
            (m_fFadeStep < 0.0f && m_fOpacity <= m_fTargetOpacity)) {
            m_fOpacity = m_fTargetOpacity;
            m_fFadeStep = 0.0f;
        }
    }
    // The opacity is applied even without a fade, so a value set by SetFade or Replicate reaches
    // the geom at the next update.
    m_pGeom->SetOpacity(m_fOpacity);
    if (m_pGeom->NeedsUpdate()) m_pGeom->Update(dt, dt);
}

void gcSubGeomController::Replicate(gcReplicationVisitor* visitor) {
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(&m_replicationGroup, kBaseInterval);
        if (!out) return;
        out->Write(m_fFadeStep, 2, 10, false);
        // The step sent first tells the reader what this second number means, so both sides must
        // apply the same zero test with the same 10 bits.
        out->Write(cOutStream::IsZero(m_fFadeStep, 10) ? m_fOpacity : m_fTargetOpacity, 2, 10, false);
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(&m_replicationGroup);
    if (!in) return;
    // Both numbers are read into locals and applied only if the stream held them, so a short
    // stream leaves the fade as it was; EndRead is still called. During a fade the local opacity
    // is not corrected, it just runs on to the received target.
    float step = 0.0f, value = 0.0f;
    in->Read(step, 2, 10, false);
    in->Read(value, 2, 10, false);
    if (!in->IsUnderflow()) {
        m_fFadeStep = step;
        // The writer's test: a saved game carries the raw step, which may be too
        // small for the network's form.
        if (!cOutStream::IsZero(step, 10))
            m_fTargetOpacity = value;
        else
            m_fOpacity = value;
    }
    visitor->EndRead();
}

void gcSubGeomController::CreateAndResetInstance(cMemPool* pool, gcEntity* entity, const gcEntityGeomConfig* config,
                                                 eDynamicGeom* geom, gcSubGeomController** slot) {
    if (!config) {
        delete *slot;
        *slot = nullptr;
        return;
    }
    // The geom is compared as well as the config, because a controller holds a plain pointer to
    // its geom and must not outlast a change of it.
    if (!*slot || (*slot)->m_pConfig != config || (*slot)->m_pGeom != geom) {
        delete *slot;
        *slot = nullptr;
        // Having no controller is a normal result here: a config that is not controllable, or that
        // names no type, leaves the slot null and the reset below is passed over.
        const cType* type = config->m_bControllable ? config->GetControllerType() : nullptr;
        if (type) {
            cBase* made = type->New(pool, entity);
            *slot = dcast<gcSubGeomController*>(made);
            if (!*slot) delete made;
        }
        if (*slot) {
            (*slot)->m_pConfig = config;
            (*slot)->m_pGeom = geom;
        }
    }
    if (*slot) (*slot)->Reset(pool, true);
}
