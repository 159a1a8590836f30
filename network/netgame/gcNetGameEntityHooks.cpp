// Gives the entities below the network game its entity messages: posted messages
// for other machines, the hand-over of an entity to its new parent's machine, and
// spawns, initial states and destroys.
#include "entity/gcEntityHooks.h"
#include "network/netgame/gcMessages.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "entity/gcEntity.h"

namespace {

void PostToNetwork(gcEntity* e, const gcMessageRef& message, const gcEventParams& params,
                   const gcEventStackData& stackData, bool ownerOnly) {
    const gcMsgEntitySendMessage msg(cHandleT<gcEntity>(e), message, stackData, params);
    e->Deliver(msg, nwConnectionHandle(), ownerOnly);
}

bool HandOverTarget(const gcEntity* parent, nwConnectionHandle* target) {
    nwSocket* socket = nwNetworkManager::GetGameSocket();
    if (!socket) return false;
    if (gcNetGame::IsClient()) {
        *target = gcNetGame::s_hServerConnection;
    } else {
        const int owner = parent->GetNetClientId();
        *target = owner > 0 && owner < nwSocket::kMaxConnections ? socket->GetConnection(owner) : nwConnectionHandle();
    }
    return true;
}

void SendAttach(gcEntity* child, gcEntity* parent, int node, bool activate, const mOCS& offset) {
    const gcMsgAttachEntity msg(cHandleT<gcEntity>(parent), cHandleT<gcEntity>(child), node, activate, offset,
                                offset == mOCS::Identity());
    parent->Deliver(msg, nwConnectionHandle(), false);
}

// The entity messages to other machines: a spawn and an initial state on one
// connection, the initial state to every ready peer not yet reached, and a destroy.
void SendSpawn(gcEntity* e, nwConnectionHandle c) {
    gcNetGame::SendTo(nwConnection::kReliable, 1, &c, gcMsgEntitySpawn(cHandleT<gcEntity>(e)), 0);
}
void SendInitialStateTo(gcEntity* e, nwConnectionHandle c) {
    gcNetGame::SendTo(nwConnection::kReliable, 1, &c, gcMsgUpdateEntityState(cHandleT<gcEntity>(e), true), 0);
}
// The connections reached.
unsigned int SendInitialState(gcEntity* e, unsigned int sent, bool reliable) {
    nwSocket* socket = gcNetGame::IsNetworkGame() ? nwNetworkManager::GetGameSocket() : nullptr;
    if (!socket) return 0;
    unsigned int reached = 0;
    const gcMsgUpdateEntityState msg(cHandleT<gcEntity>(e), true);
    for (int i = 0; i < nwSocket::kMaxConnections && i < 32; ++i) {
        if (sent & (1u << i)) continue;
        nwConnectionHandle h = socket->GetConnection(i);
        if (!h || !(h->GetSendMask() & nwConnection::kSendMaskReady)) continue;
        if (h->Send(reliable ? nwConnection::kReliable : nwConnection::kUnreliable, msg, 0, nullptr)) reached |= 1u << i;
    }
    return reached;
}
void SendDestroy(gcEntity* e) {
    gcNetGame::SendToAll(nwConnection::kReliable, gcMsgEntityDestroy(cObjectKey(e).GetValue()),
                         nwConnection::kSendMaskReady, nwConnectionHandle(), gcNetGame::kAllSlots);
}

struct gcEntityNetHooks {
    gcEntityNetHooks() {
        gcEntityHooks::s_postToNetwork = &PostToNetwork;
        gcEntityHooks::s_handOverTarget = &HandOverTarget;
        gcEntityHooks::s_sendAttach = &SendAttach;
        gcEntityHooks::s_sendSpawn = &SendSpawn;
        gcEntityHooks::s_sendInitialStateTo = &SendInitialStateTo;
        gcEntityHooks::s_sendInitialState = &SendInitialState;
        gcEntityHooks::s_sendDestroy = &SendDestroy;
    }
};
const gcEntityNetHooks s_entityNetHooks;

}  // namespace
