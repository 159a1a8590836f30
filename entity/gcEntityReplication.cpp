// The entity's replicated state, group by group, for network passes and saved games;
// which machine controls an entity in a network game; run-time spawns in saved
// games; and the clean-ups around full-screen cinematics in network games.
#include "entity/gcEntity.h"

#include "audio/eSound.h"
#include "collision/eSkin.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "entity/gcEntityAttack.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcEntityPlanningState.h"
#include "entity/gcReplicationVisitor.h"
#include "navigation/eNavMeshPath.h"
#include "navigation/ePathController.h"
#include "physics/eRigidBodyState.h"
#include "scene/eDynamicMesh.h"
#include "script/gcEvent.h"
#include "script/gcNamedSet.h"
#include "script/gcNetAuthority.h"

namespace {

// The groups' places in the entity's table of records.
enum gcEntityGroup : int {
    // The numbers index m_replicationGroups and are not the stream order: Replicate handles
    // variables (5) first and reaches placement (1) only after sounds and controller state. A
    // group's write and read sides must use the same entry, since its record is what BeginWrite
    // and BeginRead are given.
    kGroupAppearance = 0,
    kGroupPlacement = 1,
    kGroupAnimation = 2,
    kGroupBlendNodes = 3,
    kGroupTimes = 4,
    kGroupVariables = 5,
    kGroupRelationships = 6,
    kGroupControllerState = 7,
    kGroupSubGeoms = 8,
    kGroupSounds = 9,
    kGroupStatus = 10,
    kGroupRuntime = 11,
};

// Sent by OnInitialNetUpdate to the entity itself, with no parameters.
constexpr gcStateMessages::gcSystemMessage kMsgNetInitialUpdate = static_cast<gcStateMessages::gcSystemMessage>(56);
// Sent by OnConnectionClosed to each replicated entity it collected from the lost client. An
// answer of 0 lets the entity be destroyed.
constexpr gcStateMessages::gcSystemMessage kMsgOwnerLost = static_cast<gcStateMessages::gcSystemMessage>(57);
// Replicate's scratch stream for the checksums of the state an entity starts with.
constexpr int kInitCRCBytes = 1200;

// Bounds the parent node that ReplicateStatus reads. A model without a mesh counts as 0 nodes, so
// whatever node the stream names fails the range test there and becomes -1.
int RepNodeCount(const eDynamicModel& model) {
    const eDynamicMesh* mesh = model.GetMesh();
    return mesh ? mesh->GetNumNodes() : 0;
}

// Judges by collider state 0 alone. Both counts are tested first because a model may hold no
// states, and element 0 must not be touched then; such a model counts as not obliterated.
bool ColliderObliterated(eDynamicModel& model) {
    if (model.GetNumMeshStates() <= 0 || model.GetNumColliderStates() <= 0) return false;
    return model.GetColliderStates()[0].IsObliterated();
}

// A set index travels in 5 signed bits: what does not fit, or comes back negative,
// is no set.
int SetIndexOrNone(int value) { return value >= 0 ? value : -1; }

// Walks the ring once to fill a list, then calls f from the list. The list is static, one for each
// type of f, so an f must not lead back into the same ForEachEntity call: the inner walk would
// overwrite the entries the outer loop is still reading.
template <typename F>
void ForEachEntity(F f) {
    gcEntity* first = gcEntity::s_pFirstEntity;
    if (!first) return;
    // Collect first: what f does may take entities off the ring.
    static gcEntity* list[gcEntity::kMaxActiveEntities * 2];
    int n = 0;
    gcEntity* e = first;
    do {
        // Entities past the end of the list are left out rather than written beyond it; the walk
        // itself still runs to the end of the ring.
        if (n < static_cast<int>(sizeof(list) / sizeof(list[0]))) list[n++] = e;
        e = e->GetNextEntityInRing();
    } while (e && e != first);
    for (int i = 0; i < n; ++i) f(list[i]);
}

}  // namespace

// --- Ownership -------------------------------------------------------------------------------

void gcEntity::WriteNetPose(cOutStream& out, const mOCS& f) {
    // The pose is reduced to a position and three angles, so anything else the basis holds, such
    // as scale, does not travel. ReadNetPose must mirror the order and the bit counts exactly,
    // because the stream carries no marker between the values.
    mVec3 hpr;
    f.basis.GetHPR(&hpr);
    const float pos[3] = {f.position.x, f.position.y, f.position.z};
    const float rot[3] = {hpr.x, hpr.y, hpr.z};
    // Positions have no short form: 0.0 takes its full 25 bits.
    out.Write(3, pos, 14, 11, false);
    out.Write(3, rot, 9, 2, true);
}

void gcEntity::ReadNetPose(cInStream& in, mOCS* f) {
    float pos[3] = {}, rot[3] = {};
    in.Read(3, pos, 14, 11, false);
    in.Read(3, rot, 9, 2, true);
    *f = mOCS::Identity();
    // The frame is rebuilt from identity plus the angles, so nothing of the caller's earlier frame
    // survives. A short stream is not reported here: the callers test IsUnderflow before they use
    // the result.
    f->basis.SetHPR(mVec3(rot[0], rot[1], rot[2]));
    f->position = mVec3(pos[0], pos[1], pos[2]);
}

bool gcEntity::HasIndependentNetControl() const {
    // An entity without a template answers false and is therefore handled together with its parent
    // in NetSpawn and SetNetClientId.
    const gcEntityTemplate* t = m_template.Get();
    return t && t->GetFlag(gcEntityTemplate::kIndependentNetControl);
}

void gcEntity::SetHasReplicatedTo(int connection, bool on) {
    // One bit per connection: connection 3 sets or clears the value 8. An index outside the table
    // is ignored, as shifting by a negative count is undefined.
    if (connection < 0 || connection >= kNumConnections) return;
    if (on)
        m_nReplicatedTo |= 1u << connection;
    else
        m_nReplicatedTo &= ~(1u << connection);
}

void gcEntity::NetSpawn(nwConnectionHandle connection) {
    // The entity's own spawn goes out before those of its children, so a receiver hears of a
    // parent first. In lock step, or without a connection or hook, nothing is sent, but the
    // children are still walked.
    if (!gcNetAuthority::IsLockStep() && connection && gcEntityHooks::s_sendSpawn)
        gcEntityHooks::s_sendSpawn(this, connection);
    gcEntity* list[kMaxChildren];
    // The loop runs over a copy of the child list, so it does not depend on the live links while
    // the send hook runs.
    const int n = SnapshotChildren(list);
    // A child with independent control is skipped together with everything below it, since the
    // recursion does not enter it.
    for (int i = 0; i < n; ++i)
        if (!list[i]->HasIndependentNetControl()) list[i]->NetSpawn(connection);
}

void gcEntity::SetNetClientId(int id, nwConnectionHandle connection) {
    gcEntity* list[kMaxChildren];
    const int n = SnapshotChildren(list);
    // The children's spawns go out before this entity's owner changes and before its initial state
    // is sent.
    for (int i = 0; i < n; ++i)
        if (!list[i]->HasIndependentNetControl()) list[i]->NetSpawn(connection);
    // The owner is stored before the initial state goes out, so the hook already sees the new one.
    // It is kept in 8 bits here, and ReplicateStatus sends it in 4, so ids must fit the smaller of
    // the two.
    m_nOwningClient = static_cast<int8_t>(id);
    if (!gcNetAuthority::IsLockStep() && connection && gcEntityHooks::s_sendInitialStateTo)
        gcEntityHooks::s_sendInitialStateTo(this, connection);
    // The parent is tested again because the snapshot may be out of date by now: a hook or an
    // earlier child's turn can have detached an entry, which must then keep its own owner.
    for (int i = 0; i < n; ++i)
        if (list[i]->m_pParent == this && !list[i]->HasIndependentNetControl()) list[i]->SetNetClientId(id, connection);
}

void gcEntity::Deliver(const nwMsg& msg, nwConnectionHandle from, bool ownerOnly) {
    // Chooses between everyone and the owner. Lock step sends to all even when ownerOnly is set;
    // otherwise ownerOnly forces the path to the owner's connection, as does an entity that is not
    // net simulated.
    if (gcNetAuthority::IsLockStep() || (IsNetSimulated() && !ownerOnly)) {
        if (gcEntityHooks::s_sendReliableToAll) gcEntityHooks::s_sendReliableToAll(msg, from);
        return;
    }
    const nwConnectionHandle owner =
        gcEntityHooks::s_clientConnection ? gcEntityHooks::s_clientConnection(m_nOwningClient) : nwConnectionHandle();
    // A message that came from the owner is not echoed back to it. A missing hook also ends here,
    // since it leaves the null handle.
    if (owner.IsNull() || owner == from) return;
    if (gcEntityHooks::s_sendReliable) gcEntityHooks::s_sendReliable(msg, owner);
}

void gcEntity::OnInitialNetUpdate() {
    // Marks the entity as one the network has updated. OnFullscreenCinematicStarting clears this
    // flag on clients and OnFullscreenCinematicStarted destroys the dynamic entities of client 0
    // that have not had it set again in between.
    m_nFlags |= kSurvivesCinematic;
    // One that has not updated yet sends it at its first update.
    if (IsNetSimulated() && !(m_nUpdateRequests & kUpdateFirst)) SendSystem(kMsgNetInitialUpdate);
}

void gcEntity::InitializeNetCRCs() {
    // Applies to placed entities in a network game; run-time spawns are left out, and so is
    // anything neither replicated nor simulated.
    if (IsDynamicInstance() || !gcNetAuthority::IsNetworkGame()) return;
    if (!(m_nFlags & (kNetReplicated | kNetSimulated))) return;
    unsigned char scratch[kInitCRCBytes];
    // The stream lives on the stack and its bytes are dropped on return. What lasts is what the
    // visitor notes about each group while Replicate writes through it.
    cOutStream out(scratch, sizeof(scratch), false);
    gcReplicationVisitor v(gcReplicationVisitor::kInitCRCWrite);
    v.SetInitCRCStream(&out, IsNetSimulated());
    Replicate(&v);
}

void gcEntity::ResetNetConnection(int connection) {
    // Returns one connection to the state before anything was sent: the records of each entity on
    // the ring are reset, its replicated bit is cleared, and the connection's initial replication
    // counts as not completed.
    gcReplicationVisitor v(gcReplicationVisitor::kNetReset);
    v.SetNetConnection(connection);
    ForEachEntity([&](gcEntity* e) {
        v.Visit(e);
        e->SetHasReplicatedTo(connection, false);
    });
    // SetHasReplicatedTo checks the index itself; this array needs its own test.
    if (connection >= 0 && connection < kNumConnections) s_bInitialReplicationCompleted[connection] = false;
}

void gcEntity::ResetReplicationState() {
    const int self = gcNetAuthority::ClientId();
    for (int c = 0; c < kNumConnections; ++c) {
        // This machine's own slot is left alone, as it does not replicate to itself.
        if (c == self) continue;
        gcReplicationVisitor v(gcReplicationVisitor::kNetReset);
        v.SetNetConnection(c);
        v.Visit(this);
    }
    // Setting all the bits makes the entity count as already replicated to each connection, the
    // opposite of what ResetNetConnection leaves behind. The group records are fresh, but the
    // entity is not treated as new to the other machines.
    m_nReplicatedTo = 0xFFFFFFFFu;
}

void gcEntity::OnConnectionClosed(int clientId) {
    // In a network game client 0 alone takes over the entities of a lost client; the others leave
    // at once.
    if (gcNetAuthority::IsNetworkGame() && gcNetAuthority::ClientId() != 0) return;
    static gcEntity* collected[kMaxActiveEntities];
    int n = 0;
    const int self = gcNetAuthority::ClientId();
    ForEachEntity([&](gcEntity* e) {
        if (e->m_nOwningClient != clientId) return;
        if (e->IsNetReplicated()) {
            if (!e->m_pParent && e->m_pCommonState) {
                mOCS at = e->GetLocalToWorld();
                // Only a root with controller state is moved. It keeps its orientation and goes to
                // the last received position, so it continues from where the lost owner reported
                // it rather than from where it is drawn now.
                at.position = e->m_pCommonState->receivedPosition;
                // This machine has judged the entity's triggers from its moves all
                // along: taking it back is no walk out of them and in again, which
                // would run each trigger it stands in (a bell, a count) once more.
                const unsigned int queries = e->JudgesTriggers() ? (e->m_nFlags & kQueriesTriggers) : 0u;
                // The mask holds the trigger flag only if it was set, so the restore after SnapTo
                // cannot switch it on for an entity that did not have it. With a mask of 0 both
                // lines change nothing.
                e->m_nFlags &= ~queries;
                e->SnapTo(at, true, true, false);
                e->m_nFlags |= queries;
            }
            // Messages wait until the ring has been walked. A handler therefore runs when all
            // entities of the lost client already belong to this machine, not while some still
            // carry the old id.
            if (n < kMaxActiveEntities) collected[n++] = e;
        }
        // Entities that are not replicated change owner too; they merely get no kMsgOwnerLost.
        e->m_nOwningClient = static_cast<int8_t>(self);
        e->ResetReplicationState();
    });
    for (int i = 0; i < n; ++i) {
        gcEntity* e = collected[i];
        gcEventParams params(e, nullptr, nullptr);
        // The closed client's id goes along as a float, so client 2 arrives as 2.0. A result of 0
        // means that nothing claimed the entity, and it is destroyed without a fade.
        if (e->Send(kMsgOwnerLost, params, gcEventStackData(static_cast<float>(clientId))) == 0.0f) e->Destroy(0, true);
    }
}

// --- Full-screen cinematics --------------------------------------------------------------------

void gcEntity::OnFullscreenCinematicStarting() {
    // First of three steps, on clients only: run-time spawns lose the mark, so the ones still in
    // use must earn it back through OnInitialNetUpdate before the cinematic has started.
    if (!gcNetAuthority::IsNetworkGame() || gcNetAuthority::ClientId() == 0) return;
    ForEachEntity([](gcEntity* e) {
        if (e->IsDynamicInstance()) e->m_nFlags &= ~kSurvivesCinematic;
    });
}

void gcEntity::OnFullscreenCinematicStarted() {
    if (!gcNetAuthority::IsNetworkGame() || gcNetAuthority::ClientId() == 0) return;
    ForEachEntity([](gcEntity* e) {
        // All three conditions are needed: placed entities stay, entities owned by other clients
        // are not this step's business, and those updated since the first step carry the mark
        // again.
        if (e->IsDynamicInstance() && e->m_nOwningClient == 0 && !(e->m_nFlags & kSurvivesCinematic))
            e->Destroy(0, true);
    });
}

void gcEntity::OnFullscreenCinematicEnded() {
    if (!gcNetAuthority::IsNetworkGame()) return;
    const bool client = gcNetAuthority::ClientId() != 0;
    ForEachEntity([client](gcEntity* e) {
        // Anything not spawned during the cinematic is untouched, whichever machine controls it.
        if (!(e->m_nFlags & kSpawnedInCinematic)) return;
        bool keep;
        if (client) {
            // A client destroys by default. The entity stays if some ancestor is controlled here
            // and was not itself spawned in the cinematic, so a root always goes, while a prop
            // attached to this client's own character is kept.
            keep = false;
            for (const gcEntity* p = e->m_pParent; p; p = p->m_pParent)
                if (p->IsLocallyControlled() && !(p->m_nFlags & kSpawnedInCinematic)) {
                    keep = true;
                    break;
                }
        } else {
            // Client 0 keeps by default, a root included, and drops the entity as soon as one
            // ancestor is controlled by another machine.
            keep = true;
            for (const gcEntity* p = e->m_pParent; p; p = p->m_pParent)
                if (!p->IsLocallyControlled()) {
                    keep = false;
                    break;
                }
        }
        // A kept entity loses the flag and becomes an ordinary one; otherwise the end of the next
        // cinematic would judge it again.
        if (keep)
            e->m_nFlags &= ~kSpawnedInCinematic;
        else
            e->Destroy(0, true);
    });
    RemoveAllInactive();
}

// --- Saved games -------------------------------------------------------------------------------

void gcEntity::MemoryCardReplicateDynamic(gcReplicationVisitor& visitor, int pass) {
    // Saving takes two passes over the same entities. Pass 0 stores a template and key for each,
    // and the other pass stores a handle and the full state. Loading thus creates all the entities
    // before any state is read, so a handle from one spawned entity to another can be resolved
    // whatever their order.
    if (visitor.IsWriteOp()) {
        cOutStream* out = visitor.GetOutStream();
        if (!out) return;
        const int self = gcNetAuthority::ClientId();
        ForEachEntity([&](gcEntity* e) {
            const gcEntityTemplate* t = e->m_template.Get();
            // Both passes must pick the same entities, so this filter stands before the split by
            // pass. An entity let through in the second pass alone would have no counterpart to
            // read its state into.
            if (!e->IsDynamicInstance() || !t || e->m_nOwningClient != self ||
                t->GetFlag(gcEntityTemplate::kNotSaved))
                return;
            // A true bit precedes each entry and a false bit closes the list, so no count is
            // needed: two entities give 1, entry, 1, entry, 0, and an empty list is a single 0.
            out->Write(true);
            if (pass == 0) {
                out->Write(cHandle(t));
                out->Write(cObjectKey(e));
            } else {
                out->Write(cHandle(e));
                visitor.Visit(e);
            }
        });
        out->Write(false);
        return;
    }
    cInStream* in = visitor.GetInStream();
    if (!in) return;
    // Holds events back for the whole load, while entities exist whose state has not been read
    // yet.
    gcEventDisable noEvents;
    if (pass == 0) {
        // The old spawns are destroyed and also freed before the list is read. One still
        // registered under a saved key would be found by the key lookup below, and its entry would
        // be skipped.
        DestroyAllDynamic();
        FreeAllDestroyed();
    }
    // Every entry is at least one bit, so a damaged stream ends the list at its end.
    for (;;) {
        bool more = false;
        in->Read(more);
        if (!more || in->IsUnderflow()) break;
        if (pass == 0) {
            cHandleT<gcEntityTemplate> tmpl;
            in->Read(tmpl);
            cObjectKey key;
            in->Read(key);
            if (in->IsUnderflow()) break;
            gcEntityTemplate* t = tmpl.Get();
            // Both values of the entry have been read by now, so skipping it leaves the stream at
            // the next entry. This is possible in pass 0 only; state entries have no such fixed
            // size.
            if (!t || cManager::Find(key)) continue;
            // The saved key becomes the new entity's id, which is what lets the handle stored in
            // the second pass find it. This machine becomes the owner, as it was when the entity
            // was written.
            t->CreateDynamicInstance(cGUID(key.GetValue(), 0), gcInitialState(), gcNetAuthority::ClientId(),
                                     cHandleT<gcEntity>());
        } else {
            cHandleT<gcEntity> handle;
            in->Read(handle);
            if (in->IsUnderflow()) break;
            gcEntity* e = handle.Get();
            // Its state carries no length: without an entity to read it into the rest
            // of the stream cannot be followed.
            if (!e) {
                // Marking the stream as run out makes the failure visible to whoever reads on from
                // it.
                in->SetUnderflow(true);
                break;
            }
            visitor.Visit(e);
        }
    }
}

// --- Replicate ---------------------------------------------------------------------------------

void gcEntity::Replicate(gcReplicationVisitor* v) {
    // One routine serves writing, reading, checksums and resets; the visitor decides which. The
    // order of the calls below is part of the format, so writer and reader must share it, and a
    // group moved or made conditional on one side only breaks the other.
    if (!v || !m_template.Get()) return;
    // Network passes skip an entity whose model is in no world; saved games still take it.
    if (v->IsNetOp() && !m_model.GetWorld()) return;
    gcEventDisable noEvents;
    const bool full = v->IsFullState();

    ReplicateVariables(v, full);
    ReplicateRelationships(v, full);
    // Timer state belongs to full states only. The test uses the array sizes, which must agree at
    // both ends for the group to be present in both.
    if (full && (m_timeSince.GetSize() > 0 || m_timers.GetSize() > 0)) ReplicateTimes(v);
    ReplicateStatus(v, full);
    if (full) ReplicateRuntime(v);
    ReplicateAppearance(v);
    for (int i = 0; i < m_subGeomControllers.GetSize(); ++i)
        if (gcSubGeomController* c = m_subGeomControllers[i]) c->Replicate(v);
    for (int i = 0; i < m_controllers.GetSize(); ++i)
        if (gcEntityController* c = m_controllers[i]) c->Replicate(v);
    for (int i = 0; i < m_partialControllers.GetSize(); ++i)
        if (gcPartialEntityController* c = m_partialControllers[i]) {
            c->Replicate(v);
            // The request bits are mostly not in the stream, so each read derives them from the
            // state it has just loaded. Without this an active partial controller would sit there
            // without being updated.
            if (v->IsReadOp() && c->IsActive()) m_nUpdateRequests |= kUpdatePartials;
        }
    ReplicateSubGeomAttachment(v);
    ReplicateSounds(v, full);
    if (m_pCommonState) ReplicateControllerState(v, full);
    // Placement comes after status on purpose: status sets the parent link and gives a new link an
    // identity offset, and placement then fills in the actual pose relative to that parent.
    ReplicatePlacement(v, full);
    if (m_model.GetNumAnimationControllers() > 0) {
        if (v->IsWriteOp()) {
            // A null stream means the group takes no part in this pass, and EndWrite or EndRead is
            // called only after a stream was given. The other groups follow the same pattern.
            if (cOutStream* out = v->BeginWrite(&m_replicationGroups[kGroupAnimation], 1)) {
                m_model.WriteAnimationState(0, *out, full);
                v->EndWrite();
            }
        } else if (cInStream* in = v->BeginRead(&m_replicationGroups[kGroupAnimation])) {
            m_model.ReadAnimationState(0, *in, full);
            v->EndRead();
        }
    }
    if (m_model.HasBlendNodeState()) {
        if (v->IsWriteOp()) {
            if (cOutStream* out = v->BeginWrite(&m_replicationGroups[kGroupBlendNodes], 1)) {
                m_model.WriteAnimationBlendNodeState(*out, full);
                v->EndWrite();
            }
        } else if (cInStream* in = v->BeginRead(&m_replicationGroups[kGroupBlendNodes])) {
            m_model.ReadAnimationBlendNodeState(*in, full);
            v->EndRead();
        }
    }
}

void gcEntity::ReplicateVariables(gcReplicationVisitor* v, bool full) {
    const gcEntityTemplate* t = m_template.Get();
    // An inactive entity asks for twice the interval of an active one, so its variables go out
    // less often.
    const int interval = IsActive() ? 25 : 50;
    gcReplicationGroup* group = &m_replicationGroups[kGroupVariables];
    // If the entity's sets do not match its template, the group is still opened and closed but
    // stays empty, since indexing one table by the other's size would overrun. The reader makes
    // the same test and expects nothing.
    const bool sizesMatch = t->m_variableSets.GetSize() == m_variables.GetSize();
    // Which slots travel; the same answer on both sides.
    auto slots = [&](int set, auto f) {
        const gcFloatSet* fs = t->m_variableSets[set];
        const cEnumeration* e = fs ? fs->m_enumeration.Get() : nullptr;
        // A set whose enumeration is missing or differs in size is passed over whole, as its
        // entries could not be matched to slots.
        if (!e || e->GetSize() != m_variables[set].GetSize()) return;
        if (!full && !e->HasReplicatedEntries()) return;
        for (int k = 0; k < m_variables[set].GetSize(); ++k)
            if (full || e->IsEntryReplicated(k)) f(fs, k);
    };
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(group, interval);
        if (!out) return;
        if (sizesMatch)
            for (int s = 0; s < m_variables.GetSize(); ++s)
                slots(s, [&](const gcFloatSet* fs, int k) {
                    const float value = m_variables[s][k];
                    // Values travel as differences from the template's defaults: a slot at its
                    // default costs one 0 bit, any other a 1 bit and the value. If the default is
                    // 10 and the slot holds 10, one bit goes out; if it holds 7, the 7 follows the
                    // bit.
                    const bool changed = value != fs->Get(k);
                    out->Write(changed);
                    if (changed) out->Write(value, 17, 11, true);
                });
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(group);
    if (!in) return;
    if (sizesMatch)
        for (int s = 0; s < m_variables.GetSize(); ++s)
            slots(s, [&](const gcFloatSet* fs, int k) {
                bool changed = false;
                in->Read(changed);
                // Starting from the default and storing it even when nothing changed resets a slot
                // that had another value here but is back at its default on the sender.
                float value = fs->Get(k);
                if (changed) in->Read(value, 17, 11, true);
                m_variables[s][k] = value;
            });
    v->EndRead();
}

void gcEntity::ReplicateRelationships(gcReplicationVisitor* v, bool full) {
    const gcEntityTemplate* t = m_template.Get();
    gcReplicationGroup* group = &m_replicationGroups[kGroupRelationships];
    const int interval = IsActive() ? 25 : 50;
    const bool sizesMatch = t->m_relationshipSets.GetSize() == m_relationships.GetNumSets();
    auto slots = [&](int set, auto f) {
        const cEnumeration* e = t->m_relationshipSets[set].Get();
        const int n = m_relationships.GetNumSlots(set);
        // As with the variables, a size mismatch drops the set on both sides. Here, however, each
        // chosen slot writes its handle in full, with no bit for an unchanged default.
        if (!e || e->GetSize() != n) return;
        if (!full && !e->HasReplicatedEntries()) return;
        for (int k = 0; k < n; ++k)
            if (full || e->IsEntryReplicated(k)) f(k);
    };
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(group, interval);
        if (!out) return;
        if (sizesMatch)
            for (int s = 0; s < m_relationships.GetNumSets(); ++s)
                slots(s, [&](int k) { out->Write(m_relationships.Get(s, k)); });
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(group);
    if (!in) return;
    if (sizesMatch)
        for (int s = 0; s < m_relationships.GetNumSets(); ++s)
            slots(s, [&](int k) {
                cHandle h;
                in->Read(h);
                m_relationships.Set(s, k, h);
            });
    v->EndRead();
}

void gcEntity::ReplicateTimes(gcReplicationVisitor* v) {
    gcReplicationGroup* group = &m_replicationGroups[kGroupTimes];
    // Time stamps mean nothing against another session's clock, so they travel as ages. With the
    // clock at 5000 a stamp of 4200 is written as 800; read at clock 300 it becomes -500, and 300
    // minus -500 is again 800. Negative stamps are therefore normal after a load.
    const int clock = static_cast<int>(s_updateTime);
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(group, 1);
        if (!out) return;
        for (int s = 0; s < m_timeSince.GetSize(); ++s)
            for (int k = 0; k < m_timeSince[s].GetSize(); ++k)
                out->Write(clock - static_cast<int>(m_timeSince[s][k]), 32, true);
        // Timers are written as they stand, since they do not depend on the clock.
        for (int s = 0; s < m_timers.GetSize(); ++s)
            for (int k = 0; k < m_timers[s].GetSize(); ++k) out->Write(m_timers[s][k]);
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(group);
    if (!in) return;
    for (int s = 0; s < m_timeSince.GetSize(); ++s)
        for (int k = 0; k < m_timeSince[s].GetSize(); ++k) {
            int age = 0;
            in->Read(age, 32, true);
            m_timeSince[s][k] = clock - age;
        }
    for (int s = 0; s < m_timers.GetSize(); ++s)
        for (int k = 0; k < m_timers[s].GetSize(); ++k) {
            in->Read(m_timers[s][k]);
            // A timer above 0 is still running and needs the update that counts it; one at 0 or
            // below asks for nothing.
            if (static_cast<int>(m_timers[s][k]) > 0) m_nUpdateRequests |= kUpdateTimers;
        }
    v->EndRead();
}

void gcEntity::ReplicateStatus(gcReplicationVisitor* v, bool full) {
    gcReplicationGroup* group = &m_replicationGroups[kGroupStatus];
    // Worked out before anything is read, because the read below may change m_nOwningClient and
    // the answer must hold for the whole group. Saved games carry no owner.
    const bool ownerField = v->IsNetOp() && IsNetReplicated();
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(group, 1);
        if (!out) return;
        out->Write(IsActive());
        out->Write(WantsActivation());
        out->Write((m_nUpdateRequests & kUpdateFirst) != 0);
        const bool marked = IsMarkedForDestroy();
        out->Write(marked);
        out->Write(cHandle(m_originator.Get()));
        if (ownerField) out->Write(static_cast<int>(m_nOwningClient), 4, true);
        out->Write(m_pParent != nullptr);
        if (m_pParent) {
            out->Write(cHandle(m_pParent));
            out->Write(static_cast<int>(m_nParentNode), 8, true);
        }
        out->Write(static_cast<int>(m_nPlayerIndex), 4, true);
        if (full) out->Write(m_age);
        if (marked) {
            // The fade is no part of the state a peer must match.
            const bool crc = out->PauseCRC();
            out->Write(static_cast<int>(m_fadeDuration), 16, true);
            out->EnableCRC(crc);
        }
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(group);
    if (!in) return;
    bool active = false, wants = false, first = false, marked = false, attached = false;
    in->Read(active);
    in->Read(wants);
    in->Read(first);
    in->Read(marked);
    cHandleT<gcEntity> originator;
    in->Read(originator);
    m_originator = originator;
    if (ownerField) {
        int owner = 0;
        in->Read(owner, 4, true);
        m_nOwningClient = static_cast<int8_t>(owner);
    }
    in->Read(attached);
    gcEntity* parent = nullptr;
    int node = -1;
    if (attached) {
        cHandleT<gcEntity> p;
        in->Read(p);
        in->Read(node, 8, true);
        parent = p.Get();
        // An entity named as its own parent counts as unattached, like a handle that does not
        // resolve.
        if (parent == this) parent = nullptr;
        // A node the parent's mesh does not have becomes -1, so the entity is still attached but
        // to no particular node.
        if (parent && (node < 0 || node >= RepNodeCount(parent->m_model))) node = -1;
    }
    if (!parent) node = -1;
    // An unchanged link is left alone, so repeated updates do not unlink the entity and reset its
    // offset each time.
    if (parent != m_pParent || node != m_nParentNode) {
        bool cycle = false;
        // Climbs from the proposed parent to its root; meeting this entity would close a loop that
        // every later walk up the parents would follow forever. If B hangs from A and the stream
        // puts A under B, the climb goes B, A and stops the change, leaving the old link in place.
        for (const gcEntity* p = parent; p; p = p->m_pParent)
            if (p == this) cycle = true;
        if (!cycle) {
            UnlinkFromParent();
            if (parent) {
                LinkAtTailOf(parent);
                m_nParentNode = static_cast<int16_t>(node);
                // The placement group sends a single bit for an identity offset and then touches
                // nothing, so a new link must start at identity here.
                m_model.SetLocalToParent(mOCS::Identity());
                parent->m_model.AddChild(&m_model, node);
                DirtyParentChildUpdateFlag();
            } else {
                m_nParentNode = -1;
            }
            HandleParentChange();
        }
    }
    int player = -1;
    in->Read(player, 4, true);
    SetPlayerIndex(player);
    if (full) {
        in->Read(m_age);
        const gcEntityTemplate* t = m_template.Get();
        // The age has just been replaced, so any rumble configured by the template has to be
        // looked at again.
        if (t && t->m_rumbleConfigs.GetSize() > 0) m_nUpdateRequests |= kUpdateRumble;
    }
    if (wants)
        m_nFlags |= kWantsActivation;
    else
        m_nFlags &= ~kWantsActivation;
    if (first)
        m_nUpdateRequests |= kUpdateFirst;
    else
        m_nUpdateRequests &= ~kUpdateFirst;
    // Undoes a destruction begun here that the sender does not know of, including a fade under
    // way. It must come before the activation below, which asks whether the entity is marked.
    if (!marked) {
        m_nFlags &= ~(kMarkedForDestroy | kFadingIn | kFadingOut);
        m_fadePosition = 0;
        m_fadeDuration = 0;
        m_model.SetOpacity(1.0f);
    }
    // An entity is active only while it wants to be and is not destroyed with its fade
    // over; a stream saying otherwise would leave it where no Activate or Destroy can
    // take it away.
    HandleSelfActivation(active && wants && !(IsMarkedForDestroy() && static_cast<int>(m_fadeDuration) == 0));
    // The fade length was written last, so it is read last. It is taken from the stream even if
    // the entity is already marked, but Destroy runs only for the first mark, so a repeated update
    // does not restart a fade. A length lost to underflow destroys nothing.
    if (marked) {
        int fade = 0;
        in->Read(fade, 16, true);
        if (!IsMarkedForDestroy() && !in->IsUnderflow()) Destroy(cTimeValue(fade), false);
    }
    v->EndRead();
    // A live entity does not stay attached to a parent that is going away. This applies to network
    // passes only and waits until the group has been closed.
    if (v->IsNetOp() && m_pParent && m_pParent->IsMarkedForDestroy() && !IsMarkedForDestroy()) Detach(false);
}

void gcEntity::ReplicateRuntime(gcReplicationVisitor* v) {
    gcReplicationGroup* group = &m_replicationGroups[kGroupRuntime];
    // Both ends hold the same states: the template decides which are present.
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(group, 1);
        if (!out) return;
        m_stateInfo.Write(*out);
        if (m_pAttackState) m_pAttackState->Write(*out);
        if (m_pPlanningState) m_pPlanningState->Write(*out);
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(group);
    if (!in) return;
    m_stateInfo.Read(*in);
    if (m_pAttackState) m_pAttackState->Read(*in);
    if (m_pPlanningState) m_pPlanningState->Read(*in);
    // The loaded states decide which updates run next; a restored state machine, attack or plan
    // would otherwise stand still until something else requested its update.
    if (m_stateInfo.NeedsUpdate()) m_nUpdateRequests |= kUpdateStateMachine;
    if (m_pAttackState && m_pAttackState->IsValid()) m_nFinalRequests |= kFinalAttack;
    if (m_pPlanningState && m_pPlanningState->IsExecuting()) m_nUpdateRequests |= kUpdatePlanning;
    v->EndRead();
}

void gcEntity::ReplicateAppearance(gcReplicationVisitor* v) {
    gcReplicationGroup* group = &m_replicationGroups[kGroupAppearance];
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(group, 1);
        if (!out) return;
        out->Write(ColliderObliterated(m_model));
        const cHandleT<eSkin>& skin = m_model.GetUpdateState().skin;
        out->Write(!skin.IsNull());
        if (!skin.IsNull()) {
            // Skin 0 is named by one bit instead of a handle, and the reader then selects its own
            // model's skin 0.
            const bool isDefault = m_model.GetSkinIndex() == 0;
            out->Write(isDefault);
            if (!isDefault) out->Write(cHandle(skin.Get()));
            out->Write(m_model.GetMaterialSetIndex(), 5, true);
            out->Write(m_model.GetSurfaceSetIndex(), 5, true);
            out->Write(m_model.GetCollisionMaskSetIndex(), 5, true);
        }
        out->Write(m_fTimeScale, 3, 7, true);
        // The usual scale of 1 costs one bit; axes and factor follow only for another value.
        const bool scaled = m_model.GetScale() != 1.0f;
        out->Write(scaled);
        if (scaled) {
            out->Write(static_cast<unsigned int>(m_model.GetGeomFlags() & eGeom::kScaleAxes), 8, true);
            out->Write(m_model.GetScale(), 4, 9, true);
        }
        const mVec4& cur = m_model.GetMaterialVariables();
        const mVec4& tgt = m_model.GetMaterialVariableTargets();
        const mVec4 zero(0.0f, 0.0f, 0.0f, 0.0f);
        // Three bits tell which of the current values, targets and times are all zero, and only
        // the others follow. An entity without material effects thus spends 3 bits here.
        bool timesZero = true;
        for (int i = 0; i < eDynamicGeom::kNumMaterialVariables; ++i)
            if (static_cast<int>(m_model.GetMaterialVariableTime(i)) != 0) timesZero = false;
        const bool curZero = cur == zero, tgtZero = tgt == zero;
        out->Write(curZero);
        out->Write(tgtZero);
        out->Write(timesZero);
        if (!curZero) ::Write(*out, cur);
        if (!tgtZero) ::Write(*out, tgt);
        if (!timesZero) {
            // The remaining times are kept out of the checksum, as the fade is in the status
            // group, so two machines that differ only in them still match.
            const bool crc = out->PauseCRC();
            for (int i = 0; i < eDynamicGeom::kNumMaterialVariables; ++i)
                out->Write(static_cast<unsigned int>(static_cast<int>(m_model.GetMaterialVariableTime(i))), 32, true);
            out->EnableCRC(crc);
        }
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(group);
    if (!in) return;
    bool obliterated = false, hasSkin = false;
    in->Read(obliterated);
    // The bit is read in any case to keep the stream in step, and applied only if the model has
    // mesh states to apply it to.
    if (m_model.GetNumMeshStates() > 0) m_model.SetColliderObliteratedState(obliterated);
    in->Read(hasSkin);
    if (hasSkin) {
        bool isDefault = true;
        in->Read(isDefault);
        cHandleT<eSkin> skin;
        if (!isDefault) in->Read(skin);
        int mat = 0, surf = 0, mask = 0;
        in->Read(mat, 5, true);
        in->Read(surf, 5, true);
        in->Read(mask, 5, true);
        if (isDefault)
            m_model.SetSkin(0, SetIndexOrNone(mat), SetIndexOrNone(surf), SetIndexOrNone(mask));
        else
            m_model.SetSkin(skin, SetIndexOrNone(mat), SetIndexOrNone(surf), SetIndexOrNone(mask));
    }
    in->Read(m_fTimeScale, 3, 7, true);
    bool scaled = false;
    in->Read(scaled);
    if (scaled) {
        unsigned int axes = 0;
        float scale = 1.0f;
        in->Read(axes, 8, true);
        in->Read(scale, 4, 9, true);
        m_model.SetScale(scale, axes & eGeom::kScaleAxes);
    } else {
        // An unscaled sender must also undo a scale set here earlier, on all axes.
        m_model.SetScale(1.0f, eGeom::kScaleAxes);
    }
    bool curZero = true, tgtZero = true, timesZero = true;
    in->Read(curZero);
    in->Read(tgtZero);
    in->Read(timesZero);
    mVec4 cur(0.0f, 0.0f, 0.0f, 0.0f), tgt(0.0f, 0.0f, 0.0f, 0.0f);
    if (!curZero) ::Read(*in, cur);
    if (!tgtZero) ::Read(*in, tgt);
    cTimeValue times[eDynamicGeom::kNumMaterialVariables] = {};
    if (!timesZero)
        for (cTimeValue& t : times) {
            unsigned int ticks = 0;
            in->Read(ticks, 32, true);
            t = static_cast<int>(ticks);
        }
    // Times alone do not count as a difference. When current values and targets already match, the
    // local times are left running rather than being overwritten by each update.
    if (!(cur == m_model.GetMaterialVariables()) || !(tgt == m_model.GetMaterialVariableTargets())) {
        m_model.SetMaterialVariableState(cur, tgt, times);
        m_model.DirtyUpdateFlag(eDynamicGeom::kUpdateMaterialVariables);
        // The children are marked as well, so they take up the changed material variables.
        m_model.DirtyChildrenUpdateFlag(eDynamicGeom::kUpdateMaterialVariables);
    }
    v->EndRead();
}

void gcEntity::ReplicateSubGeomAttachment(gcReplicationVisitor* v) {
    gcReplicationGroup* group = &m_replicationGroups[kGroupSubGeoms];
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(group, 1);
        if (!out) return;
        // One bit for each sub-geometry that exists; an empty slot writes nothing. The reader
        // skips its own empty slots, so both ends must have the same slots filled.
        for (int i = 0; i < m_subGeoms.GetSize(); ++i)
            if (const eDynamicGeom* g = m_subGeoms[i]) out->Write(g->GetParent() != nullptr);
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(group);
    if (!in) return;
    const gcEntityTemplate* t = m_template.Get();
    // In a full state this is the age ReplicateStatus has just loaded, which is why status must be
    // read before this group.
    const int age = m_age;
    for (int i = 0; i < m_subGeoms.GetSize(); ++i) {
        eDynamicGeom* g = m_subGeoms[i];
        if (!g) continue;
        bool attached = false;
        in->Read(attached);
        if (attached) {
            // Acts only on a change: a sub-geometry already attached is not attached a second
            // time.
            if (!g->GetParent()) AttachSubGeom(i);
        } else if (g->GetParent()) {
            // It is made inactive before it leaves its parent, and a plain model also gives up its
            // skin and sets, so nothing of the old look remains for a later attach.
            g->SetGeomFlagsOnOff(0, eGeom::kActive);
            g->Detach();
            if (g->IsExactlyA(eDynamicModel::Type())) static_cast<eDynamicModel*>(g)->SetSkin(-1, -1, -1, -1);
        }
        // A sub-geometry whose attach delay is still running is attached by the update.
        if (t && i < t->m_geomConfigs.GetSize())
            if (const gcEntityGeomConfig* c = t->m_geomConfigs[i]; c && static_cast<int>(c->m_attachDelay) >= age)
                m_nUpdateRequests |= kUpdateSubGeomDelay;
        if (i < m_subGeomControllers.GetSize() && m_subGeomControllers[i] && g->IsActive())
            m_nFinalRequests |= kFinalSubGeoms;
    }
    v->EndRead();
}

void gcEntity::ReplicateSounds(gcReplicationVisitor* v, bool full) {
    gcReplicationGroup* group = &m_replicationGroups[kGroupSounds];
    const bool save = v->IsMemoryCardOp();
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(group, 1);
        if (!out) return;
        // Sounds follow one another without an index, so both sides must apply the same filter:
        // existing channels, and outside full states only the replicated ones.
        for (int i = 0; i < m_sounds.GetSize(); ++i)
            if (eSound* s = m_sounds[i]; s && (full || IsSoundChannelReplicated(i))) s->Write(*out, save);
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(group);
    if (!in) return;
    for (int i = 0; i < m_sounds.GetSize(); ++i) {
        eSound* s = m_sounds[i];
        if (!s || !(full || IsSoundChannelReplicated(i))) continue;
        s->Read(*in, save);
        // A sound that plays needs the final update. One that has an effect but is silent is still
        // waiting out its delay and needs the update that starts it.
        if (s->IsPlaying())
            m_nFinalRequests |= kFinalSounds;
        else if (s->GetSoundEffect())
            m_nUpdateRequests |= kUpdateSoundDelay;
    }
    v->EndRead();
}

void gcEntity::ReplicateControllerState(gcReplicationVisitor* v, bool full) {
    gcEntityControllerCommonState& s = *m_pCommonState;
    gcReplicationGroup* group = &m_replicationGroups[kGroupControllerState];
    using CS = gcEntityControllerCommonState;
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(group, 1);
        if (!out) return;
        out->Write(s.desiredMotionDir[0], 2, 8, true);
        out->Write(s.desiredMotionDir[1], 2, 8, true);
        out->Write(s.desiredSpeedScale, 2, 8, true);
        out->Write(s.desiredSecondScale, 2, 8, true);
        // Flags, navigation path and path follower belong to full states only. A partial pass
        // carries the wanted motion and the lerp, and leaves the rest as it is on the reader.
        if (full) {
            out->Write(s.stateFlags, 13, true);
            s.navPath.Write(*out);
            s.pathFollower.Write(*out);
            out->Write(s.pathSpeedFactor, 3, 10, true);
        }
        // A smooth lerp is described by its three limits, any other by the time it has left. The
        // goal follows in both cases, as an entity and node or as a fixed frame.
        const bool lerping = s.IsLerping();
        out->Write(lerping);
        if (lerping) {
            const bool smooth = (s.stateFlags & CS::kSmoothLerp) != 0;
            out->Write(smooth);
            if (smooth) {
                out->Write(s.smoothLerpLimits[0], 12, 10, true);
                out->Write(s.smoothLerpLimits[1], 4, 8, true);
                out->Write(s.smoothLerpLimits[2], 4, 8, true);
            } else {
                const bool crc = out->PauseCRC();
                out->Write(s.lerpTimeLeft);
                out->EnableCRC(crc);
            }
            const gcEntity* target = s.lerpTarget.Get();
            // An entity goal is sent as such only in a full state and while the entity exists.
            // Otherwise the goal is sent as a frame.
            const bool entityTarget = full && (s.stateFlags & CS::kLerpToEntity) && target;
            out->Write(entityTarget);
            if (entityTarget) {
                out->Write(static_cast<int>(s.lerpNode), 16, true);
                out->Write(cHandle(target));
            } else {
                mOCS frame = s.lerpTransform;
                // For a target entity that still exists, the node's present world frame replaces
                // the stored one. A partial pass thus turns a lerp towards an entity into a lerp
                // towards where that node is now, and the reader sets kLerpToTransform.
                if ((s.stateFlags & CS::kLerpToEntity) && target) target->GetModel().GetSubObjectToWorld(s.lerpNode, &frame);
                // The short form is used unless the stream is in full precision. The reader asks
                // its own stream the same question, so both streams must be set up alike.
                frame.Write(*out, 14, 11, 9, 2, !out->GetFullPrecision());
            }
        }
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(group);
    if (!in) return;
    in->Read(s.desiredMotionDir[0], 2, 8, true);
    in->Read(s.desiredMotionDir[1], 2, 8, true);
    in->Read(s.desiredSpeedScale, 2, 8, true);
    in->Read(s.desiredSecondScale, 2, 8, true);
    if (full) {
        unsigned int flags = 0;
        in->Read(flags, 13, true);
        s.stateFlags = flags;
        s.navPath.Read(*in);
        s.pathFollower.Read(*in);
        in->Read(s.pathSpeedFactor, 3, 10, true);
    }
    bool lerping = false;
    in->Read(lerping);
    // Cleared after the full flags are loaded, so the fields below alone decide the lerp. The
    // sender's kLerpToEntity must not survive when a frame was sent instead, and without a lerp
    // all three stay off.
    s.stateFlags &= ~(CS::kSmoothLerp | CS::kLerpToEntity | CS::kLerpToTransform);
    if (lerping) {
        bool smooth = false;
        in->Read(smooth);
        if (smooth) {
            in->Read(s.smoothLerpLimits[0], 12, 10, true);
            in->Read(s.smoothLerpLimits[1], 4, 8, true);
            in->Read(s.smoothLerpLimits[2], 4, 8, true);
            s.stateFlags |= CS::kSmoothLerp;
        } else {
            in->Read(s.lerpTimeLeft);
        }
        bool entityTarget = false;
        in->Read(entityTarget);
        if (entityTarget) {
            int node = -1;
            in->Read(node, 16, true);
            in->Read(s.lerpTarget);
            s.lerpNode = static_cast<int16_t>(node);
            s.stateFlags |= CS::kLerpToEntity;
        } else {
            s.lerpTransform.Read(*in, 14, 11, 9, 2, !in->GetFullPrecision());
            s.stateFlags |= CS::kLerpToTransform;
        }
    }
    // Path following is updated on request, so a path restored here would not be followed without
    // this bit.
    if (s.IsFollowingPath()) m_nFinalRequests |= kFinalPath;
    v->EndRead();
}

void gcEntity::ReplicatePlacement(gcReplicationVisitor* v, bool full) {
    gcReplicationGroup* group = &m_replicationGroups[kGroupPlacement];
    const bool memCard = v->IsMemoryCardOp(), net = v->IsNetOp();
    if (v->IsWriteOp()) {
        cOutStream* out = v->BeginWrite(group, 1);
        if (!out) return;
        // A root sends its world pose or its controller's movement, an attached entity its offset
        // from the parent, so a moving parent does not force new data for each child.
        const bool free = m_pParent == nullptr;
        out->Write(free);
        out->Write(m_model.GetMeshState(), 3, true);
        out->Write(static_cast<int>(m_nPrimaryController), 4, true);
        if (free) {
            // The primary controller has its own movement format, so its index is written ahead of
            // it and the reader can choose the same controller first.
            if (gcEntityController* c = GetPrimaryController())
                c->WriteMovement(*out, memCard, net, full);
            else
                WriteNetPose(*out, GetLocalToWorld());
        } else {
            const mOCS& local = m_model.GetLocalToParent();
            const bool identity = local == mOCS::Identity();
            out->Write(identity);
            if (!identity) WriteNetPose(*out, local);
        }
        v->EndWrite();
        return;
    }
    cInStream* in = v->BeginRead(group);
    if (!in) return;
    bool free = true;
    in->Read(free);
    int meshState = 0, controller = -1;
    in->Read(meshState, 3, true);
    in->Read(controller, 4, true);
    // Indices from the stream reach model arrays: one they do not hold changes nothing.
    if (meshState >= 0 && meshState < m_model.GetMeshStateCount()) SetMeshState(meshState);
    // -1 stands for no primary controller and is accepted. The change has to happen before the
    // movement is read, because the controller chosen here parses the bytes that follow.
    if (controller >= -1 && controller < m_controllers.GetSize() && controller != m_nPrimaryController)
        SetPrimaryController(controller);
    // Follows the sender's bit rather than this entity's own parent link: the bit says which form
    // the bytes have, even where the link could not be made here.
    if (free) {
        if (gcEntityController* c = GetPrimaryController()) {
            c->ReadMovement(*in, memCard, net, full);
        } else {
            mOCS f;
            ReadNetPose(*in, &f);
            // A pose cut short by the end of the stream is dropped and the entity stays where it
            // is.
            if (!in->IsUnderflow()) SnapTo(f, true, !full, false);
        }
    } else {
        bool identity = true;
        in->Read(identity);
        if (!identity) {
            mOCS f;
            ReadNetPose(*in, &f);
            if (!in->IsUnderflow()) {
                // The offset is set first, the world transforms of the model and those below it
                // are derived from it, and only then are the entity and its children told of the
                // jump, so they see final positions.
                m_model.SetLocalToParent(f);
                m_model.UpdateLocalToWorldRecurse();
                HandleModelSnapRecurse();
            }
        }
    }
    v->EndRead();
}
