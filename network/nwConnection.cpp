// Connection handles resolved through the game socket, and the queue of a connection.
#include "network/nwConnection.h"

#include "network/nwNetworkManager.h"

void (*nwConnection::s_peerConnectedCallback)(nwConnectionHandle) = nullptr;

nwConnection* nwConnectionHandle::Get() const {
    if (!m_nValue) return nullptr;
    const nwSocket* socket = nwNetworkManager::GetGameSocket();
    nwConnection* c = socket ? socket->GetConnectionAt(GetIndex()) : nullptr;
    return c && c->IsOpen() && c->GetHandle() == *this ? c : nullptr;
}

bool nwConnection::Send(nwSendMethod, const nwMsg&, unsigned int, cOutStream*) {
    if (!m_bOpen) return false;
    ++m_nQueued;
    return true;
}

nwConnectionHandle nwSocket::GetConnection(int slot) const {
    const nwConnection* c = GetConnectionAt(slot);
    return c && c->IsOpen() ? c->GetHandle() : nwConnectionHandle();
}
