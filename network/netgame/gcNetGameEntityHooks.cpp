// Gives the entities below the network game its state (this machine's client id,
// whether a lock-step network game runs) and its entity messages: posted messages
// for other machines, and the hand-over of an entity to its new parent's machine.
#include "entity/gcEntityHooks.h"
#include "network/netgame/gcMessages.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "entity/gcEntity.h"

namespace {

int NetClientId() { return gcNetGame::s_nClientId; }
bool NetIsNetworkGame() { return gcNetGame::IsNetworkGame(); }
bool NetIsLockStep() { return gcNetGame::IsLockStep(); }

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

struct gcEntityNetHooks {
    gcEntityNetHooks() {
        gcEntityHooks::s_clientId = &NetClientId;
        gcEntityHooks::s_isNetworkGame = &NetIsNetworkGame;
        gcEntityHooks::s_isLockStep = &NetIsLockStep;
        gcEntityHooks::s_postToNetwork = &PostToNetwork;
        gcEntityHooks::s_handOverTarget = &HandOverTarget;
        gcEntityHooks::s_sendAttach = &SendAttach;
    }
};
const gcEntityNetHooks s_entityNetHooks;

}  // namespace
