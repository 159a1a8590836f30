// The net game's running replication: once a frame each machine sends the state of
// the replicated entities it owns, and the server the game's shared state and what
// its clients own, to the peers that run its map visit. Each peer's copy is written for that peer's
// connection, so that the groups it already holds stay out of the message.
#include "entity/gcEntity.h"
#include "entity/gcReplicationGroup.h"
#include "network/netgame/gcMessages.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"

namespace {

// Connections of the game socket but the one excepted; the sends name the ready bit,
// so only peers in this map visit get anything.
template <typename F>
void ForEachPeer(int except, F send) {
    nwSocket* socket = nwNetworkManager::GetGameSocket();
    if (!socket) return;
    for (int i = 0; i < socket->GetMaxConnections(); ++i) {
        if (i == except) continue;
        nwConnectionHandle h = socket->GetConnection(i);
        if (h) send(h);
    }
}

}  // namespace

void gcNetGame::ReplicateState() {
    // In lock step every machine runs the same simulation: nothing to send.
    if (!IsNetworkGame() || IsLockStep() || s_nClientId < 0) return;
    ++gcReplicationGroup::s_nUpdateCount;
    // Every entity of the ring, active or not: a deactivated one's state travels too.
    gcEntity* const first = gcEntity::s_pFirstEntity;
    gcEntity* next = first;
    while (gcEntity* e = next) {
        next = e->GetNextEntityInRing();
        if (next == first) next = nullptr;
        if (!e->IsNetReplicated() || !e->GetModel().GetWorld()) continue;
        const int owner = e->GetNetClientId();
        // A client sends only what it owns; the server sends its own and passes each
        // client's on to every other peer, so that all machines see every player.
        if (owner < 0 || (IsClient() && owner != s_nClientId)) continue;
        const gcMsgUpdateEntityState msg(cHandleT<gcEntity>(e), false);
        if (IsClient())
            SendToServer(nwConnection::kUnreliable, msg, nwConnection::kSendMaskReady);
        else
            ForEachPeer(owner, [&](nwConnectionHandle h) {
                h->Send(nwConnection::kUnreliable, msg, nwConnection::kSendMaskReady, nullptr);
            });
    }
    if (IsServer()) {
        const gcMsgUpdateGameState game(false);
        ForEachPeer(-1, [&](nwConnectionHandle h) {
            h->Send(nwConnection::kUnreliable, game, nwConnection::kSendMaskReady, nullptr);
        });
    }
}
