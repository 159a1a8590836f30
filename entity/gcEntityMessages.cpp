// What reaches an entity's state machine: messages sent at once or posted for the
// next frame, the trigger volumes it enters, stays in and leaves, the physics step's
// events, its sounds' notifications and its animations' completion.
#include "audio/eSound.h"
#include "collision/eSurfaceProperty.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcPartialBodyController.h"
#include "physics/ePhysics.h"
#include "scene/eAnimation.h"
#include "scene/eModelAnimationState.h"
#include "scene/eVolume.h"
#include "scene/eWorld.h"
#include "script/gcEvent.h"
#include "script/gcNetAuthority.h"

namespace {

// Turns what happens to an entity into calls on its state machine, with Send as the gate for
// messages to the entity itself. Post writes a record to a stream and ProcessQueuedMessages reads
// it back in the same field order, then sends it. Trigger queries gather volumes from the world
// and hand the results to a hook, while physics events are read after the step, delivered and
// cleared. Sound and animation callbacks find their entity through a handle or the model's owner
// before they send.
constexpr gcStateMessages::gcSystemMessage kMsgAnimationCompleted = static_cast<gcStateMessages::gcSystemMessage>(14);
constexpr gcStateMessages::gcSystemMessage kMsgSoundStarted = static_cast<gcStateMessages::gcSystemMessage>(51);
constexpr gcStateMessages::gcSystemMessage kMsgSoundOther = static_cast<gcStateMessages::gcSystemMessage>(52);
constexpr gcStateMessages::gcSystemMessage kMsgWokeUp = static_cast<gcStateMessages::gcSystemMessage>(58);
constexpr gcStateMessages::gcSystemMessage kMsgFellAsleep = static_cast<gcStateMessages::gcSystemMessage>(59);
constexpr gcStateMessages::gcSystemMessage kMsgObliterated = static_cast<gcStateMessages::gcSystemMessage>(60);

// Trigger events as the hook numbers them.
enum { kTriggerExit = 0, kTriggerEnter = 1, kTriggerInside = 2 };

// Rounds up to a multiple of eight: 13 becomes 16 and 16 stays. Writer and reader must pad alike,
// or every later record is read from the wrong offset.
void AlignOut(cOutStream& out) { out.SetCurrentOffset((out.GetCurrentOffset() + 7) & ~7); }
void AlignIn(cInStream& in) { in.SetCurrentOffset((in.GetCurrentOffset() + 7) & ~7); }

// A frame at `position` whose forward axis points along `dir` (identity axes for a
// zero direction).
mOCS FacingFrame(const mVec3& position, const mVec3& dir) {
    mOCS frame = mOCS::Identity();
    frame.position = position;
    // A zero vector cannot be normalized, so the identity axes are left in place.
    if (dir.LengthSquared() > 0.0f) {
        mVec3 d = dir;
        d.Normalize();
        frame.basis.SetDir(d);
    }
    return frame;
}

// Null for a missing geometry and for one whose owner is not an entity.
gcEntity* EntityOf(const eGeom* geom) { return geom ? dcast<gcEntity*>(geom->GetOwner()) : nullptr; }

// Contact kinds 2, 4, 8, 16 as scripts number them, 1 to 4.
float KindIndex(int kind) {
    switch (kind) {
        case eContactEvent::kImpact: return 1.0f;
        case eContactEvent::kSliding: return 2.0f;
        case eContactEvent::kRolling: return 3.0f;
        case eContactEvent::kSoft: return 4.0f;
        default: return 0.0f;
    }
}

void ReportContact(const eContactEvent& ev) {
    // An impact without impulse has nothing to report and is dropped before any lookup.
    if (ev.kind == eContactEvent::kImpact && ev.impulse == 0.0f) return;
    int event;
    float p[5] = {};
    // A geometry that has left the world is not asked for its owner; that side of the contact is
    // then reported as null.
    cBase* a = (ev.flags & eContactEvent::kGeomLeftWorld) || !ev.geom ? nullptr : ev.geom->GetOwner();
    cBase* b = (ev.flags & eContactEvent::kOtherGeomLeftWorld) || !ev.otherGeom ? nullptr : ev.otherGeom->GetOwner();
    switch (ev.type) {
        case eContactEvent::kStart:
        case eContactEvent::kStartAndEnd:
        case eContactEvent::kUpdate:
            // The hook gets 0 for a start, 1 for an update, 2 for an end and 3 for a biped
            // contact. A contact that starts and ends in one step is reported as a start only.
            event = ev.type == eContactEvent::kUpdate ? 1 : 0;
            p[0] = KindIndex(ev.kind);
            p[1] = ev.value;
            p[2] = ev.load;
            p[3] = ev.impulse;
            p[4] = ev.headOnFactor;
            break;
        case eContactEvent::kEnd:
            event = 2;
            p[0] = KindIndex(ev.kind);
            // For an end, these two say whether each side still has an owner to name, so a script
            // can tell a parting from a side that vanished.
            p[1] = a ? 1.0f : 0.0f;
            p[2] = b ? 1.0f : 0.0f;
            break;
        case eContactEvent::kBiped:
            event = 3;
            p[0] = (ev.flags & eContactEvent::kBipedFlag) ? 1.0f : 0.0f;
            break;
        default: return;
    }
    cEnumeration::Pair e1, e2;
    eSurfacePropertyTable::GetPairProperties(ev.surface, ev.otherSurface, &e1, &e2);
    // The frame sits at the contact point and faces against the reported normal.
    mOCS at = FacingFrame(ev.position, -ev.normal);
    gcEventParams params(a, b, &at);
    gcEventStackData data(p[0], p[1], p[2], p[3], e1, e2);
    // The constructor takes four numbers, so the fifth, the head-on factor of a start or update,
    // is stored afterwards.
    data.m_fParams[4] = p[4];
    if (gcEntityHooks::s_applyContactEvent) gcEntityHooks::s_applyContactEvent(event, params, data);
}

}  // namespace

// --- Sending and posting ---------------------------------------------------------------------

float gcEntity::Send(const gcMessageRef& message, const gcEventParams& params, const gcEventStackData& stackData) {
    // The caller's record names the entity whatever follows; callers hand in their
    // own (or a temporary) record, never a constant one.
    const_cast<gcEventParams&>(params).m_pParticipants[0] = this;
    // Without a template, without local control or with events disabled, nothing runs and the
    // result is 0. The same 0 can come from a handler, so it does not prove the message was
    // refused.
    if (!m_template.Get() || !IsLocallyControlled() || !gcEvent::IsEventEnabled()) return 0.0f;
    return m_stateInfo.Send(message, &m_messageHandlers, params, stackData);
}

float gcEntity::Send(gcStateMessages::gcSystemMessage message, const gcEventParams& params,
                     const gcEventStackData& stackData) {
    return Send(gcStateInfo::GetSystemMessage(message), params, stackData);
}

void gcEntity::Post(const gcMessageRef& message, const gcEventParams& params, const gcEventStackData& stackData,
                    bool toNetwork, bool ownerOnly) {
    if (!m_template.Get()) return;
    const bool mine = m_nOwningClient == gcNetAuthority::ClientId();
    // Sending to the network and queueing locally are decided apart. With ownerOnly, the owning
    // client skips the network and queues for itself, while any other client sends and does not
    // queue.
    if (toNetwork && (IsNetSimulated() || IsNetReplicated()) && !(ownerOnly && mine) && gcEntityHooks::s_postToNetwork)
        gcEntityHooks::s_postToNetwork(this, message, params, stackData, ownerOnly);
    if (!IsLocallyControlled() || (ownerOnly && !mine)) return;
    cOutStream* out = gcEntityHooks::MessageStream();
    if (!out) return;
    const int start = out->GetCurrentOffset();
    // This leading true tells the reader that another record follows; ProcessQueuedMessages reads
    // one before each record.
    out->Write(true);
    out->Write(cHandle(this));
    // The message is stored as its enumeration's handle plus the entry's sub-handle, and the
    // reader rebuilds it from the two.
    out->Write(cHandle(message.Get()));
    out->Write(message.GetSubHandle().GetValue(), 32, true);
    params.Write(*out);
    stackData.Write(*out);
    // Checked after the last field, so one test covers the whole record. Going back to start also
    // takes out the leading marker.
    if (out->IsOverflow()) {
        // A record that does not fit is dropped whole; those before it stay.
        out->SetCurrentOffset(start);
        out->SetOverflow(false);
        return;
    }
    AlignOut(*out);
}

// The field order must match Post exactly, including the padding at the end of each record.
void gcEntity::ProcessQueuedMessages(cInStream& in) {
    bool more = false;
    in.Read(more);
    while (more && !in.IsUnderflow()) {
        cHandleT<gcEntity> target;
        in.Read(target);
        cHandleT<cEnumeration> owner;
        in.Read(owner);
        unsigned int sub = 0;
        in.Read(sub, 32, true);
        mOCS transform;
        wchar_t text[gcEventParams::kTextSize] = {};
        gcEventParams params;
        // The record only points at these two buffers, which live for one turn of the loop, so a
        // handler must not keep the pointers.
        params.m_pTransform = &transform;
        params.m_pText = text;
        params.Read(in);
        gcEventStackData data;
        data.Read(in);
        AlignIn(in);
        // A record cut short is not delivered, and the reading stops there.
        if (in.IsUnderflow()) break;
        const gcMessageRef message(owner.Get(), cSubHandleT<cEnumerationEntry>(sub));
        gcEntity* e = target.Get();
        // The target may have gone, or its control may have changed, since the message was posted.
        // Such a record is skipped without stopping, as its fields have been read already.
        if (e && message.IsValid(0) && e->IsLocallyControlled()) e->Send(message, params, data);
        in.Read(more);
    }
}

// --- Triggers --------------------------------------------------------------------------------

void gcEntity::QueryTriggers(int mode) {
    const mVec3& at = GetLocalToWorld().position;
    QueryTriggers(at, at, static_cast<unsigned int>(mode), nullptr);
}

void gcEntity::QueryTriggers(const mVec3& from, const mVec3& to, unsigned int mode, const gcTrigger* only) {
    // Entities without this flag take no part in triggers, whichever overload is called.
    if (m_nFlags & kQueriesTriggers) QueryTriggers_(from, to, mode, only);
}

// The server judges the triggers of a client's replicated entity, from the moves that
// entity's replication brings, and the client does not: what a trigger does (a count,
// a sound, a spawn, a region set, any script) runs once for the game, on the server,
// which sends the peers what changed.
bool gcEntity::JudgesTriggers() const {
    // For an entity owned by client 2 that is replicated but not simulated, this makes the answer
    // true on client 0 and false on client 2. In all other cases local control decides.
    const bool clientsOwn = m_bLocallyControlled && gcNetAuthority::IsNetworkGame() && IsNetReplicated() &&
                            !IsNetSimulated() && m_nOwningClient > 0;
    if (clientsOwn) return gcNetAuthority::ClientId() == 0;
    return IsLocallyControlled();
}

void gcEntity::QueryTriggers_(const mVec3& from, const mVec3& to, unsigned int mode, const gcTrigger* only) {
    if (!JudgesTriggers() || !gcEntityHooks::s_triggerEvent) return;
    eWorld* world = m_model.GetWorld();
    if (!world) return;
    eVolumeQuery query;
    query.Set(from, to, mode, 2u | (IsPlayerControlled(false) ? 4u : 0u));
    // Limits the query to one trigger's volume. If the hook is unset or knows no volume, nothing
    // is queried, rather than falling back to all volumes.
    if (only) {
        const eVolume* v = gcEntityHooks::s_triggerVolume ? gcEntityHooks::s_triggerVolume(only) : nullptr;
        if (!v) return;
        query.single = const_cast<eVolume*>(v);
    }
    world->QueryVolumes(&query, this);
    // The query is complete before the first event, and exits go out before entries and entries
    // before stays. A script thus sees the old volume left before the new one is entered.
    for (int i = 0; i < query.numLeft; ++i) gcEntityHooks::s_triggerEvent(query.left[i], this, kTriggerExit);
    for (int i = 0; i < query.numEntered; ++i) gcEntityHooks::s_triggerEvent(query.entered[i], this, kTriggerEnter);
    for (int i = 0; i < query.numInside; ++i) gcEntityHooks::s_triggerEvent(query.inside[i], this, kTriggerInside);
}

void gcEntity::HandleTriggerActivation(const gcTrigger* trigger, bool activated) {
    const eVolume* v = gcEntityHooks::s_triggerVolume ? gcEntityHooks::s_triggerVolume(trigger) : nullptr;
    if (!v) return;
    for (int i = 0; i < s_nActiveEntities; ++i) {
        gcEntity* e = s_pActiveEntities[i];
        if (!e->IsActive()) continue;
        // A copy, because the query takes its points by reference and a trigger event may move the
        // entity.
        const mVec3 at = e->GetLocalToWorld().position;
        e->QueryTriggers(at, at, activated ? 1u : 2u, trigger);
        // A trigger event switched it back: the rest of the walk would undo that.
        if (((v->GetVolumeFlags() & eVolume::kActive) != 0) != activated) break;
    }
}

// --- Physics events --------------------------------------------------------------------------

void gcEntity::ReportAllPhysicsEvents() {
    // Called from MoveAll after the post-physics moves. Each kind of event is cleared once
    // delivered, so none is reported twice.
    ePhysics* physics = ePhysics::Get();
    if (!physics) return;

    for (int i = 0; i < physics->GetNumObliterateEvents(); ++i) {
        const eObliterateEvent& ev = physics->GetObliterateEvents()[i];
        gcEntity* e = EntityOf(ev.model);
        if (!e) continue;
        cEnumeration::Pair e1, e2;
        eSurfacePropertyTable::GetPairProperties(ev.surface, ev.otherSurface, &e1, &e2);
        mOCS at = FacingFrame(ev.position, -ev.normal);
        // The other side may be missing, in which case the second participant is null. The impulse
        // travels as the first number.
        gcEventParams params(e, ev.other ? ev.other->GetOwner() : nullptr, &at);
        e->Send(kMsgObliterated, params, gcEventStackData(ev.impulse, 0.0f, 0.0f, 0.0f, e1, e2));
    }
    physics->ClearObliterateEvents();

    for (int i = 0; i < physics->GetNumSleepEvents(); ++i) {
        const eSleepEvent& ev = physics->GetSleepEvent(i);
        gcEntity* e = EntityOf(ev.geom);
        if (!e) continue;
        gcEventParams params(e, nullptr, nullptr);
        // A wake-up carries 1 when the event is flagged as initial and 0 otherwise, so scripts can
        // tell the two apart.
        if (ev.IsWakeUpEvent())
            e->Send(kMsgWokeUp, params, gcEventStackData((ev.flags & eSleepEvent::kInitial) ? 1.0f : 0.0f));
        else
            e->Send(kMsgFellAsleep, params, gcEventStackData(0.0f));
    }
    physics->ClearSleepEvents();

    // Filtering has to come before the two loops, which report whatever is left in the lists.
    physics->FilterContactEvents();
    for (int i = 0; i < physics->GetNumContactEvents(); ++i) ReportContact(physics->GetContactEvents()[i]);
    for (int i = 0; i < physics->GetNumSleepingContactEvents(); ++i)
        ReportContact(physics->GetSleepingContactEvents()[i]);
    physics->ClearContactEvents();
}

// --- Sounds ----------------------------------------------------------------------------------

eSound* gcEntity::PlaySound(int index, const eSound::ePlayInfo& info) {
    eSound* s = GetSound(index);
    if (!s) return nullptr;
    eSound::s_pNotify2 = &gcEntity::OnSoundEvent;
    // Copied so that the notification target can be set without changing the caller's record. A
    // target the caller had set is replaced.
    eSound::ePlayInfo play = info;
    play.hNotify = cHandle(this);
    s->Play(play);
    // Without this request UpdateFinal would not move the sound along with the entity.
    m_nFinalRequests |= kFinalSounds;
    return s;
}

void gcEntity::StopSound(int index) {
    // An inactive entity's sounds are left alone here; RemoveAllInactive pauses them, or stops
    // them if the entity is destroyed.
    if (!IsActive()) return;
    if (eSound* s = GetSound(index)) s->Stop(false);
}

bool gcEntity::IsSoundChannelReplicated(int index) const {
    if (!GetSound(index)) return false;
    const gcEntityTemplate* t = m_template.Get();
    // The template may list fewer configurations than there are sounds; those beyond the end count
    // as not replicated.
    const gcEntitySoundConfig* c = t && index < t->m_soundConfigs.GetSize() ? t->m_soundConfigs[index] : nullptr;
    return c && (c->m_nSoundFlags & 0x1) != 0;
}

void gcEntity::UpdateSoundLocalToWorld(int index) {
    eSound* s = GetSound(index);
    if (!s) return;
    // Taken from the joint the sound is tied to, so it follows the animated model and not just the
    // entity's origin.
    mOCS at;
    m_model.GetSubObjectToWorld(s->nJoint, &at);
    s->ocsLocalToWorld = at;
}

void gcEntity::OnSoundEvent(eSound::eEventType kind, eSound*, const eSoundTrackData* track, cHandle owner,
                            int value) {
    // The sound holds a handle and not a pointer, so a notification for an entity that is gone
    // resolves to null and is dropped.
    gcEntity* e = dcast<gcEntity*>(owner.Get());
    if (!e) return;
    cBase* subtitle = gcEntityHooks::s_voiceOverSubtitle ? gcEntityHooks::s_voiceOverSubtitle(track) : nullptr;
    gcEventParams params(e, subtitle, nullptr);
    // Only a start has a message of its own; the other kinds share one, with the value as its
    // number.
    e->Send(kind == eSound::kEventStarted ? kMsgSoundStarted : kMsgSoundOther, params,
            gcEventStackData(static_cast<float>(value)));
}

// --- Animation -------------------------------------------------------------------------------

void gcEntity::PlayAnimation(cHandleT<eAnimation> animation, float speed) { m_model.PlayAnimation(0, animation, speed); }

void gcEntity::ClearAnimation() { m_model.ClearPrimaryAnimation(); }

eAnimation* gcEntity::GetAnimation() const {
    // Null when the model has no animation controllers, or when the first one has no newest state.
    if (m_model.GetNumAnimationControllers() == 0) return nullptr;
    const eModelAnimationState* s = m_model.GetAnimationController(0).pNewest;
    return s ? s->animation.Get() : nullptr;
}

void gcEntity::StaticOnAnimationCompleted(eDynamicModel* model, int layer) {
    // A model whose owner is not an entity is ignored.
    if (gcEntity* e = model ? dcast<gcEntity*>(model->GetOwner()) : nullptr) e->OnAnimationCompleted(layer);
}

void gcEntity::OnAnimationCompleted(int layer) {
    if (layer == 0) {
        SendSystem(kMsgAnimationCompleted);
        return;
    }
    // Other layers belong to the partial-body controllers: layer n + 1 is the one
    // whose template names layer n.
    for (int i = 0; i < m_partialControllers.GetSize(); ++i) {
        gcPartialBodyController* p = dcast<gcPartialBodyController*>(m_partialControllers[i]);
        const gcPartialBodyControllerTemplate* t = p ? p->GetBodyTemplate() : nullptr;
        // Layer 0 was handled above, so layer 3 here reaches the controllers whose template says
        // 2. The loop does not stop at the first match, and each match is told.
        if (t && static_cast<int>(t->m_nAnimationLayer) == layer - 1)
            p->Send(kMsgAnimationCompleted, gcEventParams(this, nullptr, nullptr), gcEventStackData());
    }
}
