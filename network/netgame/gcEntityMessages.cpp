// The entity and player messages on the wire: spawns, state updates and their
// acknowledgements, destroys, script messages, moves and attachments between
// machines. Every receiver checks that the map is ready before it applies anything,
// and takes nothing from a sender that is not one of its connections.
#include <cmath>

#include "core/cManager.h"
#include "core/cFloatBits.h"
#include "core/cRandom.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "game/gcPlayer.h"
#include "game/gcStreamedCinematic.h"
#include "network/netgame/gcGameMessages.h"
#include "network/netgame/gcNetGame.h"

namespace {

// A map is loaded, running or in the network lobby, and no full-screen cinematic runs.
bool EntityMapReady() {
    const gcMap* map = gcMap::s_pMap;
    if (!gcMap::IsMapLoaded(false) || !map) return false;
    return (map->IsRunning() || map->IsInGameLobby()) && !gcStreamedCinematic::IsFullscreenInProgress();
}

// Weaker than EntityMapReady: it does not ask whether the map runs or is in the lobby. Script
// messages and moves use it.
bool MapLoadedNoCinematic() { return gcMap::IsMapLoaded(false) && !gcStreamedCinematic::IsFullscreenInProgress(); }

gcEntity* EntityByKey(const cObjectKey& key) {
    // Key 0 means no object and is not looked up. An object of another type under the key also
    // gives null, so callers treat both as an unknown entity.
    return key.GetValue() ? dcast<gcEntity*>(cManager::Find(key)) : nullptr;
}

// Accepts null, so the result of a lookup can be passed in directly.
bool EntityInWorld(const gcEntity* e) { return e && e->IsLoaded() && e->GetModel().GetWorld(); }

// The acknowledgement mode bit comes from the internal stream: the gameplay stream
// must stay in step between machines.
bool DrawAckMode() { return (cIRand() & 1u) != 0; }

void WriteTemplateOf(cOutStream& out, const gcEntity* e, bool dynamic) {
    // Callers write the dynamic flag just before this, and the readers use it to tell whether a
    // template follows. The entity may be null only when the flag is false.
    if (dynamic) out.Write(cHandle(e->GetTemplate()));
}

bool AttachOffsetFinite(const mOCS& f) {
    const mVec3* rows[] = {&f.basis.X, &f.basis.Y, &f.basis.Z, &f.position};
    for (const mVec3* r : rows)
        if (!cIsFinite(r->x) || !cIsFinite(r->y) || !cIsFinite(r->z)) return false;
    return true;
}

}  // namespace

gcDEFINE_NET_MSG(gcMsgEntitySpawn, 6)
gcDEFINE_NET_MSG_FLAGGED(gcMsgAckEntityState, 7, 1)
gcDEFINE_NET_MSG_FLAGGED(gcMsgAckPlayerState, 8, 1)
gcDEFINE_NET_MSG(gcMsgUpdatePlayerState, 9)
gcDEFINE_NET_MSG_FLAGGED(gcMsgUpdateEntityState, 17, 1)
gcDEFINE_NET_MSG_FLAGGED(gcMsgEntityDestroy, 22, 1)
gcDEFINE_NET_MSG(gcMsgEntitySendMessage, 24)
gcDEFINE_NET_MSG(gcMsgEntityMoveTo, 25)
gcDEFINE_NET_MSG(gcMsgAttachEntity, 26)
gcDEFINE_NET_MSG(gcMsgInitialEntityReplicationComplete, 46)

void gcRegisterEntityMessages() {
    gcMsgEntitySpawn::Type();
    gcMsgAckEntityState::Type();
    gcMsgAckPlayerState::Type();
    gcMsgUpdatePlayerState::Type();
    gcMsgUpdateEntityState::Type();
    gcMsgEntityDestroy::Type();
    gcMsgEntitySendMessage::Type();
    gcMsgEntityMoveTo::Type();
    gcMsgAttachEntity::Type();
    gcMsgInitialEntityReplicationComplete::Type();
}

// --- Spawn -----------------------------------------------------------------------------------

gcEntity* gcMsgEntitySpawn::Create(cHandleT<gcEntityTemplate> entityTemplate, cObjectKey key,
                                   nwConnectionHandle source) {
    // A repeated spawn for one key returns the entity already there, so the message can arrive
    // twice without making a second instance. A key held by an object of another type gives null.
    if (!gcMap::IsMapLoaded(false)) return nullptr;
    gcEntityTemplate* t = entityTemplate.Get();
    if (!t) return nullptr;
    // Something else holding the key would leave two objects under one key.
    if (cObject* found = key.GetValue() ? cManager::Find(key) : nullptr) return dcast<gcEntity*>(found);
    // The guard lives until the return, so the whole creation below happens within its scope.
    gcEventDisable noEvents;
    return t->CreateDynamicInstance(key.GetGUID(), gcInitialState(), source ? source.GetIndex() : -1,
                                    cHandleT<gcEntity>());
}

void gcMsgEntitySpawn::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    // An entity that is gone is written with a null template, and Create on the receiving machine
    // returns null for that.
    const gcEntity* e = m_entity.Get();
    out.Write(cHandle(e ? e->GetTemplate() : nullptr));
    out.Write(cObjectKey(e));
}

void gcMsgEntitySpawn::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    if (!EntityMapReady()) return;
    cHandleT<gcEntityTemplate> t;
    cObjectKey key;
    in.Read(t);
    in.Read(key);
    // One test after the reads covers both fields: a message cut short, or one whose sender does
    // not resolve, creates nothing.
    if (in.IsUnderflow() || !from) return;
    m_entity = cHandleT<gcEntity>(Create(t, key, from));
}

// --- Entity state ----------------------------------------------------------------------------

void gcMsgUpdateEntityState::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle to) const {
    gcEntity* e = m_entity.Get();
    // Without an owner nobody sends its state: nothing to queue.
    if (!e || e->GetNetClientId() < 0) {
        out.SetDirty(false);
        return;
    }
    out.Write(m_bInitial);
    out.Write(cObjectKey(e));
    const bool dynamic = e->IsDynamicInstance();
    out.Write(dynamic);
    WriteTemplateOf(out, e, dynamic);
    // The state follows the header in the same stream. The initial flag given to the visitor is
    // the one written above, so the reader can set up its own visitor in the same way.
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateWrite);
    v.SetNetStream(&out, to, m_bInitial, true);
    v.Visit(e);
}

void gcMsgUpdateEntityState::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    if (!EntityMapReady()) return;
    bool dynamic = false;
    cObjectKey key;
    cHandleT<gcEntityTemplate> t;
    in.Read(m_bInitial);
    in.Read(key);
    in.Read(dynamic);
    // The template is on the wire only for a dynamic instance. Reading it in the other case would
    // eat the start of the entity's state.
    if (dynamic) in.Read(t);
    if (in.IsUnderflow() || !from) return;
    gcEntity* e = EntityByKey(key);
    // Found but not in a world counts as missing. For a dynamic entity Create then hands back the
    // object that holds the key, and the second world test below stops before any state is read
    // into it.
    if (!EntityInWorld(e)) e = nullptr;
    // This machine owns it. Ownership decides: every replicated entity counts as
    // controlled on each machine for the script gates.
    if (e && e->IsNetReplicated() && e->GetNetClientId() == gcNetGame::s_nClientId) return;
    // The key names an entity of another template here, and state written for one template is not
    // applied to another.
    if (e && dynamic && e->GetTemplate() != t.Get()) return;
    // Only a dynamic entity can be created on demand, because only then does the message carry a
    // template. A missing one of the other sort is left missing and its update is dropped.
    if (!e && dynamic && t.Get()) e = gcMsgEntitySpawn::Create(t, key, from);
    // Stored before the world test, so the message refers to the entity even when its state is not
    // applied.
    m_entity = cHandleT<gcEntity>(e);
    if (!EntityInWorld(e)) return;
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateRead);
    v.SetNetStream(&in, from, m_bInitial, true);
    v.Visit(e);
    // Ownership is tested again because the visit may have changed it. A replicated entity this
    // machine already owned has left above, so a match here means that ownership came with the
    // creation or with this update.
    if (e->IsNetReplicated() && e->GetNetClientId() == gcNetGame::s_nClientId) e->ResetReplicationState();
    // Runs after the visit, so the entity's handler sees the received state.
    if (m_bInitial) e->OnInitialNetUpdate();
}

void gcMsgAckEntityState::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle to) const {
    gcEntity* e = m_entity.Get();
    // Drawn once and kept, because the same value must go on the wire and into the visitor. The
    // receiver passes the bit it reads to its own visitor; a second draw could leave the two ends
    // in different modes.
    const bool mode = DrawAckMode();
    // The null test makes the flag false for an entity that is gone, which keeps WriteTemplateOf
    // from touching it.
    const bool dynamic = e && e->IsDynamicInstance();
    out.Write(cObjectKey(e));
    out.Write(mode);
    out.Write(dynamic);
    WriteTemplateOf(out, e, dynamic);
    // Queued only when some group has an acknowledgement to give.
    gcReplicationVisitor v(gcReplicationVisitor::kNetAckWrite);
    v.SetNetStream(&out, to, false, mode);
    v.Visit(e);
}

void gcMsgAckEntityState::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    if (!EntityMapReady()) return;
    cObjectKey key;
    bool mode = false, dynamic = false;
    cHandleT<gcEntityTemplate> t;
    in.Read(key);
    in.Read(mode);
    in.Read(dynamic);
    if (dynamic) in.Read(t);
    if (in.IsUnderflow() || !from) return;
    gcEntity* e = EntityByKey(key);
    // An unknown key is answered with a destroy for that same key. Key 0 takes this path too, and
    // the peer's Read then finds no entity and does nothing.
    if (!e) {
        // The peer holds an entity this machine no longer has.
        from->Send(nwConnection::kReliable, gcMsgEntityDestroy(key.GetValue()), nwConnection::kSendMaskReady,
                   nullptr);
        return;
    }
    m_entity = cHandleT<gcEntity>(e);
    // The acknowledgements are read only into an entity of the template they were written for, as
    // with updates.
    if (!EntityInWorld(e) || (dynamic && e->GetTemplate() != t.Get())) return;
    gcReplicationVisitor v(gcReplicationVisitor::kNetAckRead);
    v.SetNetStream(&in, from, false, mode);
    v.Visit(e);
}

// --- Player state ----------------------------------------------------------------------------

void gcMsgUpdatePlayerState::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle to) const {
    out.Write(m_bInitial);
    // The index travels in 4 bits, which is room for sixteen values. The width must stay the same
    // in Read and in the acknowledgement, or the fields after it shift.
    out.Write(static_cast<unsigned int>(m_nPlayer), 4, true);
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateWrite);
    v.SetNetStream(&out, to, m_bInitial, true);
    v.Visit(gcPlayer::Get(m_nPlayer));
}

void gcMsgUpdatePlayerState::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    // Player state asks only for a loaded map, so it is still taken during a full-screen
    // cinematic, when entity updates are dropped.
    if (!gcMap::IsMapLoaded(false)) return;
    unsigned int index = 0;
    in.Read(m_bInitial);
    in.Read(index, 4, true);
    m_nPlayer = static_cast<int>(index);
    if (in.IsUnderflow() || !from) return;
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateRead);
    v.SetNetStream(&in, from, m_bInitial, true);
    v.Visit(gcPlayer::Get(m_nPlayer));
}

void gcMsgAckPlayerState::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle to) const {
    // As with entities, one draw serves both the wire and the visitor. Here the index goes first
    // and the mode second, and Read must keep that order.
    const bool mode = DrawAckMode();
    out.Write(static_cast<unsigned int>(m_nPlayer), 4, true);
    out.Write(mode);
    gcReplicationVisitor v(gcReplicationVisitor::kNetAckWrite);
    v.SetNetStream(&out, to, false, mode);
    v.Visit(gcPlayer::Get(m_nPlayer));
}

void gcMsgAckPlayerState::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    if (!gcMap::IsMapLoaded(false)) return;
    unsigned int index = 0;
    bool mode = false;
    in.Read(index, 4, true);
    in.Read(mode);
    m_nPlayer = static_cast<int>(index);
    if (in.IsUnderflow() || !from) return;
    gcReplicationVisitor v(gcReplicationVisitor::kNetAckRead);
    v.SetNetStream(&in, from, false, mode);
    v.Visit(gcPlayer::Get(m_nPlayer));
}

// --- Destroy ---------------------------------------------------------------------------------

void gcMsgEntityDestroy::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    // The message holds the bare key instead of a handle, so it can be sent for an entity this
    // machine no longer has, as the reader of entity acknowledgements does.
    out.Write(cObjectKey(m_nObjectKey));
}

void gcMsgEntityDestroy::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    if (!EntityMapReady()) return;
    cObjectKey key;
    in.Read(key);
    m_nObjectKey = key.GetValue();
    if (in.IsUnderflow() || !from) return;
    gcEntity* e = EntityByKey(key);
    // The mark keeps a second destroy message for the same entity from destroying it again while
    // the first is pending.
    if (EntityInWorld(e) && !e->IsMarkedForDestroy()) e->Destroy(0, true);
}

// --- Script messages -------------------------------------------------------------------------

void gcMsgEntitySendMessage::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    out.Write(m_entity);
    m_message.Write(out);
    m_stackData.Write(out);
    m_params.Write(out);
}

void gcMsgEntitySendMessage::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    if (!MapLoadedNoCinematic()) return;
    in.Read(m_entity);
    m_message.Read(in);
    m_stackData.Read(in);
    // The transform and text live as long as this dispatch.
    mOCS transform = mOCS::Identity();
    wchar_t text[gcEventParams::kTextSize] = {};
    // The reset must come before the two pointers are set, since the assignment would overwrite
    // them.
    m_params = gcEventParams();
    m_params.m_pTransform = &transform;
    m_params.m_pText = text;
    m_params.Read(in);
    // The whole message is read before anything is dispatched, so a truncated one never reaches
    // the entity with partial parameters.
    if (!in.IsUnderflow() && from && m_message.IsValid(0))
        if (gcEntity* e = m_entity.Get()) e->Send(m_message, m_params, m_stackData);
    // Cleared on each path that set them, even when nothing was sent: the message object outlives
    // the two locals and would be left with dangling pointers.
    m_params.m_pTransform = nullptr;
    m_params.m_pText = nullptr;
}

// --- Moves -----------------------------------------------------------------------------------

void gcMsgEntityMoveTo::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    out.Write(m_entity);
    out.Write(m_nKind, 2, false);
    // The kind decides what follows. A snap carries a pose and one flag; the two lerps carry a
    // target, a node, their timing and three flags.
    if (m_nKind == kSnap) {
        gcEntity::WriteNetPose(out, m_transform);
        out.Write(m_bSnap);
        return;
    }
    // Read has the same test, so both ends agree that nothing follows another kind.
    if (m_nKind != kLerp && m_nKind != kSmoothLerp) return;
    out.Write(m_target);
    out.Write(static_cast<int>(m_nNode), 10, true);
    if (m_nKind == kLerp) {
        out.Write(m_time);
    } else {
        // The first rate is packed with other sizes than the two after it. Read repeats these
        // numbers, and a change on one side alone would misplace the rest of the message.
        out.Write(m_fRates[0], 12, 10, true);
        out.Write(m_fRates[1], 4, 8, true);
        out.Write(m_fRates[2], 4, 8, true);
    }
    out.Write(m_bLerpFlags[0]);
    // The flags travel in the order 0, 2, 1, which is also the order in which Read passes them to
    // LerpTo and SmoothLerpTo.
    out.Write(m_bLerpFlags[2]);
    out.Write(m_bLerpFlags[1]);
}

void gcMsgEntityMoveTo::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    if (!MapLoadedNoCinematic()) return;
    in.Read(m_entity);
    // The kind's two bits are read unsigned: signed, kind 2 would come back as -2.
    unsigned int kind = 0;
    in.Read(kind, 2, false);
    m_nKind = static_cast<int>(kind);
    gcEntity* e = m_entity.Get();
    // Without the entity the rest of the message has no use, so it is left unread.
    if (!e || in.IsUnderflow() || !from) return;
    if (m_nKind == kSnap) {
        gcEntity::ReadNetPose(in, &m_transform);
        in.Read(m_bSnap);
        // These two flags are not sent with a snap, so they are cleared instead of keeping values
        // from earlier use of the object.
        m_bLerpFlags[1] = m_bLerpFlags[2] = false;
        // Only a machine that controls the entity locally carries out the move; elsewhere the
        // message is read and dropped.
        if (!in.IsUnderflow() && e->IsLocallyControlled()) e->SnapTo(m_transform, true, true, m_bSnap);
        return;
    }
    if (m_nKind != kLerp && m_nKind != kSmoothLerp) return;
    int node = -1;
    in.Read(m_target);
    in.Read(node, 10, true);
    // Ten bits fit into a short, so the cast loses nothing.
    m_nNode = static_cast<short>(node);
    if (m_nKind == kLerp) {
        in.Read(m_time);
    } else {
        in.Read(m_fRates[0], 12, 10, true);
        in.Read(m_fRates[1], 4, 8, true);
        in.Read(m_fRates[2], 4, 8, true);
    }
    in.Read(m_bLerpFlags[0]);
    in.Read(m_bLerpFlags[2]);
    in.Read(m_bLerpFlags[1]);
    const gcEntity* target = m_target.Get();
    // Tested only after the last flag is read, so a lerp cut short anywhere is dropped as a whole.
    // A target that does not resolve here drops it too.
    if (in.IsUnderflow() || !target || !e->IsLocallyControlled()) return;
    if (m_nKind == kLerp)
        e->LerpTo(target, m_nNode, m_time, m_bLerpFlags[0], m_bLerpFlags[2], m_bLerpFlags[1]);
    else
        e->SmoothLerpTo(target, m_nNode, m_fRates[0], m_fRates[1], m_fRates[2], m_bLerpFlags[0], m_bLerpFlags[2],
                        m_bLerpFlags[1]);
}

// --- Attachment ------------------------------------------------------------------------------

void gcMsgAttachEntity::Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const {
    out.Write(m_entity);
    out.Write(m_parent);
    // The node has 9 bits here but 10 in a move, so the widths cannot be shared between the two
    // messages.
    out.Write(static_cast<int>(m_nNode), 9, true);
    out.Write(m_bKeep);
    out.Write(m_bIdentityOffset);
    // The flag goes ahead of the offset so that Read knows whether one follows. An identity offset
    // saves sixteen floats, 64 bytes.
    if (m_bIdentityOffset) return;
    // Four rows of four big-endian floats from a byte boundary; the fourth is unused.
    const mVec3* rows[] = {&m_offset.basis.X, &m_offset.basis.Y, &m_offset.basis.Z, &m_offset.position};
    // The leading :: is needed: inside this method a plain Write would find the class's own member
    // and hide the free function for vectors.
    for (const mVec3* r : rows) ::Write(out, mVec4(r->x, r->y, r->z, 0.0f));
}

void gcMsgAttachEntity::Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle from) {
    if (!EntityMapReady()) return;
    int node = -1;
    in.Read(m_entity);
    in.Read(m_parent);
    in.Read(node, 9, true);
    in.Read(m_bKeep);
    in.Read(m_bIdentityOffset);
    m_nNode = static_cast<short>(node);
    // Set first, so the offset is the identity when none was sent, whatever the object held
    // before.
    m_offset = mOCS::Identity();
    if (!m_bIdentityOffset) {
        mVec3* rows[] = {&m_offset.basis.X, &m_offset.basis.Y, &m_offset.basis.Z, &m_offset.position};
        for (mVec3* r : rows) {
            mVec4 v;
            ::Read(in, v);
            *r = mVec3(v.x, v.y, v.z);
        }
    }
    // A transform of infinities or NaNs would spread through the child's world.
    if (in.IsUnderflow() || !from || !AttachOffsetFinite(m_offset)) return;
    gcEntity* child = m_entity.Get();
    gcEntity* parent = m_parent.Get();
    // Both handles must resolve on this machine. If either entity is missing, the attachment is
    // dropped and not tried again here.
    if (child && parent) child->AttachToParent(parent, m_nNode, m_offset, m_bKeep);
}

// --- Initial replication ---------------------------------------------------------------------

void gcMsgInitialEntityReplicationComplete::Write(cOutStream&, nwSocketHandle, const nwAddress&,
                                                  nwConnectionHandle) const {}

void gcMsgInitialEntityReplicationComplete::Read(cInStream&, nwSocketHandle, const nwAddress&,
                                                 nwConnectionHandle from) {
    // The message has no body: its arrival from a live connection is the whole signal, and the
    // game's event is applied with empty parameters.
    if (!from || !gcGame::s_pGame) return;
    gcEventParams params;
    gcGame::s_pGame->GetEvent(gcGame::kOnInitialNetUpdateComplete).Apply(params, gcEventStackData());
}
