// Entity messages, sounds and activation as script actions.
#include "script-nodes/entity/gcEntityMessageNodes.h"

#include "core/cGroup.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityHooks.h"
#include "game/gcMap.h"
#include "game/gcPrefab.h"
#include "game/gcRegion.h"
#include "math/mMath.h"
#include "physics/eSimulatedController.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"
#include "script/gcNetAuthority.h"

// Three script actions that act on an entity when the script evaluates them: one delivers a
// message, one works a sound channel, one changes activation or physics sleep. Read fills the
// fields from a versioned block, and Evaluate resolves the entity and the value expressions afresh
// on each call, changing no field of the action itself. Without an entity to act on, evaluation
// gives 0.0. Activation alone can also spread over groups: its Evaluate builds a bit mask,
// ActivateRegionBase picks the matching entities of the map and its loaded regions, and
// ActivateEntity applies the operation to each.
cDEFINE_TYPE(gcDoEntitySendMessage, gcAction, 192, "Entity Send Message", nullptr, nullptr, 4, 0x180);
cDEFINE_TYPE(gcDoEntityPlaySound, gcAction, 335, "Entity Play Sound", nullptr, nullptr, 4, 0x80);
cDEFINE_TYPE(gcDoEntityActivate, gcAction, 195, "Entity Activate", nullptr, nullptr, 4, 0);

namespace message_nodes {

// The content's own group of exactly that type: a region's lookup would fall back on
// the map's, whose members are treated on their own.
cGroup* OwnGroup(const gcRegionBase* region, const cType* type) {
    // Null groups are skipped and the type is compared by pointer, so a group managing a derived
    // type does not match. The result is null when there is none, which callers must test.
    for (int i = 0; i < region->GetNumGroups(); ++i) {
        cGroup* g = region->GetGroup(i);
        if (g && g->GetManagedType() == type) return g;
    }
    return nullptr;
}

}  // namespace message_nodes

// --- Send Message ----------------------------------------------------------------------------

gcDoEntitySendMessage::gcDoEntitySendMessage(cBase* owner)
    : gcAction(owner), m_entity(this), m_message(this), m_params(this), m_eventParams(this) {}

bool gcDoEntitySendMessage::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 6, 8, [&](cReadBlock& block, unsigned int version) {
        m_entity.Read(file, pool);
        m_message.Read(file, pool);
        bool ok = m_params.Read(block);
        gcExpression::TrimExpressionArray(m_params);
        // The read stands left of the && so that it runs even after an earlier failure; the other
        // way round it would be skipped and the fields behind it read from the wrong place.
        ok = m_eventParams.Read(block) && ok;
        // The dropped int still has to be consumed, or the mode after it would be read from the
        // wrong position.
        if (version <= 7) gcSkipInt(block);
        if (version == 6) {
            // A stored false becomes kSend, so version 6 data never yields kPost or kPostToOwner.
            bool networked = false;
            block.Read(networked);
            m_nMode = networked ? kPostNetworked : kSend;
        } else {
            block.Read(m_nMode);
        }
        return ok;
    });
}

void gcDoEntitySendMessage::AssignCopy(const cBase* source) {
    const gcDoEntitySendMessage* o = dcast<const gcDoEntitySendMessage*>(source);
    // A source of another type leaves this action unchanged.
    if (!o) return;
    AssignAction(*o);
    m_entity = o->m_entity;
    m_message = o->m_message;
    m_params = o->m_params;
    m_eventParams = o->m_eventParams;
    m_nMode = o->m_nMode;
}

void gcDoEntitySendMessage::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) {
    // The base gets the caller's own referrer, while the members below are reported with this
    // action as theirs.
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    cVisitReference(&m_message, mask, this, callback, user, options);
    // Every stored parameter is visited, also those past kMaxParams that Evaluate ignores, since
    // they still hold references.
    for (int i = 0; i < m_params.GetSize(); ++i) cVisitReference(m_params.Get(i), mask, this, callback, user, options);
    cVisitReference(m_eventParams.Get(), mask, this, callback, user, options);
}

float gcDoEntitySendMessage::Evaluate() const {
    gcEntity* e = m_entity.Get(true);
    if (!e) return 0.0f;

    gcEventStackData data;
    // With eight stored parameters the first six are evaluated; with two, only slots 0 and 1 are
    // written.
    const int n = m_params.GetSize() < kMaxParams ? m_params.GetSize() : kMaxParams;
    for (int i = 0; i < n; ++i) data.m_fParams[i] = gcEvaluate(m_params.Get(i));
    // A message sent from inside a running event passes on that event's transform; outside one the
    // transform is null.
    const gcEventParams* running = gcEvent::GetCurParams();
    gcEventParams params(nullptr, nullptr, running ? running->m_pTransform : nullptr);
    wchar_t text[kEventTextSize] = {};
    // The fill comes after the parameters and is handed the same data, so it works on values
    // already in place. The text buffer lives in this frame and so outlasts the delivery call
    // below.
    if (const gcDesiredEventParams* fill = m_eventParams.Get()) fill->Get(&params, &data, text, kEventTextSize);

    gcEnumEntryPair message;
    m_message.GetSubObject(&message);
    if (m_nMode == kPost || m_nMode == kPostNetworked || m_nMode == kPostToOwner) {
        // Outside a network game this is false for every mode, so kPostNetworked then behaves like
        // kPost. The owner request is passed separately and does not depend on it.
        const bool networked = gcNetAuthority::IsNetworkGame() && m_nMode != kPost;
        e->Post(message, params, data, networked, m_nMode == kPostToOwner);
        return 0.0f;
    }
    // Any mode that is not one of the three posting ones ends here, including an unknown stored
    // number.
    return e->Send(message, params, data);
}

// --- Play Sound ------------------------------------------------------------------------------

gcDoEntityPlaySound::gcDoEntityPlaySound(cBase* owner)
    : gcAction(owner),
      m_entity(this),
      m_channel(this),
      m_effect(this),
      m_time(this),
      m_paramIndex(this),
      m_paramValue(this),
      m_speaker(this) {}

bool gcDoEntityPlaySound::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 3, 8, [&](cReadBlock& block, unsigned int version) {
        // The fields keep their constructor defaults, which makes the operation kPlay.
        if (version < 5) return true;
        bool ok = true;
        block.Read(m_nOperation);
        m_entity.Read(file, pool);
        ok = m_channel.Read(block) && ok;
        m_effect.Read(file, pool);
        if (version >= 6) ok = m_time.Read(block) && ok;
        ok = m_paramIndex.Read(block) && ok;
        ok = m_paramValue.Read(block) && ok;
        // Older data leaves the sound unattached, and below version 8 the speaker keeps its
        // constructed state.
        if (version >= 7) block.Read(m_bAttach);
        if (version >= 8) ok = m_speaker.Read(block) && ok;
        return ok;
    });
}

void gcDoEntityPlaySound::AssignCopy(const cBase* source) {
    const gcDoEntityPlaySound* o = dcast<const gcDoEntityPlaySound*>(source);
    if (!o) return;
    AssignAction(*o);
    m_nOperation = o->m_nOperation;
    m_entity = o->m_entity;
    m_channel = o->m_channel;
    m_effect = o->m_effect;
    m_time = o->m_time;
    m_paramIndex = o->m_paramIndex;
    m_paramValue = o->m_paramValue;
    m_bAttach = o->m_bAttach;
    m_speaker = o->m_speaker;
}

void gcDoEntityPlaySound::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_channel.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_effect, mask, this, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
    m_paramIndex.VisitReferences(mask, this, callback, user, options);
    m_paramValue.VisitReferences(mask, this, callback, user, options);
    m_speaker.VisitReferences(mask, this, callback, user, options);
}

float gcDoEntityPlaySound::Evaluate() const {
    gcEntity* e = m_entity.Get(true);
    if (!e) return 0.0f;
    const int channel = gcTruncate(m_channel.Evaluate());
    // The owner's sound reaches this machine by replication.
    if (!e->IsLocallyControlled() && e->IsSoundChannelReplicated(channel)) return 0.0f;
    switch (m_nOperation) {
        case kPlay: {
            eSoundEffect* effect = m_effect.Get(true);
            if (!effect) return 0.0f;
            // A negative time counts as zero, so -0.5 gives 0 ticks. Playing takes the time in
            // ticks, whereas kSetParam below passes the seconds on unconverted.
            eSound::ePlayInfo info(cHandleT<eSoundEffect>(effect), gcSecondsToTicks(mMax(m_time.Evaluate(), 0.0f)));
            // An empty speaker value must be told apart from one that evaluates to 0, hence the
            // -1.
            info.nController = m_speaker.IsEmpty() ? -1 : gcTruncate(m_speaker.Evaluate());
            if (m_bAttach) info.hNotify = cHandle(e);
            e->PlaySound(channel, info);
            return 0.0f;
        }
        case kStop: e->StopSound(channel); return 0.0f;
        case kSetParam:
            // With no sound on the channel nothing happens, and the index, value and time
            // expressions are not evaluated.
            if (eSound* s = e->GetSound(channel))
                s->SetParam(gcTruncate(m_paramIndex.Evaluate()), m_paramValue.Evaluate(), mMax(m_time.Evaluate(), 0.0f));
            return 0.0f;
        case kIsPlaying: {
            const eSound* s = e->GetSound(channel);
            return s && s->IsPlaying() ? 1.0f : 0.0f;
        }
        default: return 0.0f;
    }
}

// --- Activate --------------------------------------------------------------------------------

gcDoEntityActivate::gcDoEntityActivate(cBase* owner)
    : gcAction(owner), m_entity(this, gcDesiredEntityHelper::kNone), m_time(this), m_bit(this) {}

bool gcDoEntityActivate::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 3, 4, [&](cReadBlock& block, unsigned int version) {
        bool ok = true;
        m_entity.Read(file, pool);
        block.Read(m_nGroupMask);
        block.Read(m_nOperation);
        ok = m_time.Read(block) && ok;
        block.Read(m_nTargetKind);
        // Version 3 data leaves the bit value as constructed; the mask is read in both versions,
        // whatever the target kind.
        if (version >= 4) ok = m_bit.Read(block) && ok;
        return ok;
    });
}

void gcDoEntityActivate::AssignCopy(const cBase* source) {
    const gcDoEntityActivate* o = dcast<const gcDoEntityActivate*>(source);
    if (!o) return;
    AssignAction(*o);
    m_entity = o->m_entity;
    m_nGroupMask = o->m_nGroupMask;
    m_nOperation = o->m_nOperation;
    m_time = o->m_time;
    m_nTargetKind = o->m_nTargetKind;
    m_bit = o->m_bit;
}

void gcDoEntityActivate::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
    m_bit.VisitReferences(mask, this, callback, user, options);
}

void gcDoEntityActivate::ActivateEntity(gcEntity* e) const {
    // Callers may pass null, as a failed cast does in the prefab loop. The control test sits here
    // so that single and group targets both obey it.
    if (!e || !e->IsLocallyControlled()) return;
    // Evaluated once per entity, so a group action runs the time expression again for each member
    // it reaches.
    const cTimeValue time = gcSecondsToTicks(m_time.Evaluate());
    switch (m_nOperation) {
        case kActivate:
            // Activated before the fade starts, so that the fade-in applies to an active entity.
            e->Activate(true, false);
            e->FadeIn(time, true);
            break;
        case kDeactivate:
            // Less than one tick, negative times included, deactivates at once. Otherwise only the
            // fade-out is started and Activate is not called here.
            if (time < 1)
                e->Activate(false, false);
            else
                e->FadeOut(time);
            break;
        case kDestroy: e->Destroy(time, false); break;
        case kWakePhysics:
        case kSleepPhysics: {
            // Waking and sleeping share this lookup; an entity whose current controller is of
            // another kind, or missing, is left alone.
            eSimulatedController* c = dcast<eSimulatedController*>(e->GetModel().GetCurrentPhysicsController());
            if (!c) break;
            if (m_nOperation == kSleepPhysics) {
                c->SetSleepState(true, true);
                break;
            }
            // Only waking breaks the threshold, and it does so before the sleep state changes;
            // putting to sleep leaves it as it is.
            if (c->HasWakeUpThreshold()) c->BreakWakeUpThreshold();
            c->SetSleepState(false, true);
            break;
        }
        default: break;
    }
}

void gcDoEntityActivate::ActivateRegionBase(gcRegionBase* region, unsigned int mask) const {
    // A zero mask can match no group bits, so both walks are skipped. An out-of-range bit number
    // arrives here as such a mask.
    if (!region || !mask) return;
    if (cGroup* entities = message_nodes::OwnGroup(region, gcEntity::Type())) {
        // The next member is taken before acting: a destroy may unlink the entity.
        for (cObject* o = entities->GetFirst(); o;) {
            cObject* next = entities->GetNext(o);
            gcEntity* e = dcast<gcEntity*>(o);
            // One shared bit is enough: groups 0x5 meet mask 0x4, but not mask 0x2.
            if (e && (e->GetActivationGroups() & mask)) ActivateEntity(e);
            o = next;
        }
    }
    // For prefabs the bits are tested on the prefab, not on the spawned entity, so one match acts
    // on all of its entity instances. Instances of other kinds are passed over.
    if (cGroup* prefabs = message_nodes::OwnGroup(region, gcPrefab::Type())) {
        for (cObject* o = prefabs->GetFirst(); o; o = prefabs->GetNext(o)) {
            const gcPrefab* p = dcast<const gcPrefab*>(o);
            if (!p || !(p->m_activationGroups & mask)) continue;
            for (int i = 0; i < p->m_instances.GetSize(); ++i)
                if (const gcEntityPrefabInstance* inst = dcast<const gcEntityPrefabInstance*>(p->m_instances.Get(i)))
                    ActivateEntity(dcast<gcEntity*>(inst->GetInstance()));
        }
    }
}

float gcDoEntityActivate::Evaluate() const {
    if (m_nTargetKind == kGroupMask || m_nTargetKind == kGroupBit) {
        gcMap* map = gcMap::s_pMap;
        // Group targets need a map; without one nothing is done and the result is 0.0.
        if (!map) return 0.0f;
        unsigned int mask = m_nGroupMask;
        if (m_nTargetKind == kGroupBit) {
            const int bit = gcTruncate(m_bit.Evaluate());
            // Bits count from 1: bit 1 gives 0x1, bit 4 gives 0x8 and bit 32 gives 0x80000000.
            // Values such as 0 or 33 give an empty mask, which also keeps the shift within the
            // range C++ defines.
            mask = bit >= 1 && bit <= 32 ? 1u << (bit - 1) : 0u;
        }
        // The map's own content goes first, then whichever of the two region slots is loaded. As
        // OwnGroup never falls back on the map's groups, the regions do not repeat the map's
        // entities.
        ActivateRegionBase(map, mask);
        for (int slot = 0; slot < 2; ++slot)
            if (gcRegion* r = map->GetLoadedRegion(slot)) ActivateRegionBase(r, mask);
        // The result is 1.0 even if no entity matched the mask.
        return 1.0f;
    }
    // Any target kind other than the two group ones is treated as a single entity.
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return 0.0f;
    ActivateEntity(e);
    return 1.0f;
}
