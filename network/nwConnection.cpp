// Connections: handles, the error tables, buffers, the connect and accept steps,
// closing, the seal's keys and sequence numbers, and the per-update step.
#include "network/nwConnection.h"

#include "core/cMemPool.h"
#include "network/nwNetworkManager.h"
#include "network/nwPacket.h"
#include "network/nwSocket.h"
#include "network/nwSystemMessages.h"

int nwConnection::s_localError[kMaxSlots] = {};
int nwConnection::s_remoteError[kMaxSlots] = {};
void (*nwConnection::s_peerConnectedCallback)(nwConnectionHandle) = nullptr;

nwConnection* nwConnectionHandle::GetPointer() const {
    if (!m_nValue) return nullptr;
    const nwSocket* socket = nwSocket::s_pSockets[0];
    if (!socket || GetSocketIndex() != 0) return nullptr;
    nwConnection* c = socket->GetConnectionAt(GetIndex());
    return c && c->GetHandle().GetValue() == m_nValue ? c : nullptr;
}

nwConnection::nwMsgsBlock::nwMsgsBlock() : stream(bytes, kBlockSize, false) {}

nwConnection::nwConnection(nwSocket* socket, nwConnectionHandle handle, int reliableBufferSize,
                           const nwAddress& address, nwErrorCallback errorCallback)
    : m_pSocket(socket),
      m_handle(handle),
      m_address(address),
      m_nKey(nwDrawSessionKey()),
      m_errorCallback(errorCallback),
      // The size is configuration data: whole words only, and never negative.
      m_nBufferSize((reliableBufferSize < 0 ? 0 : reliableBufferSize) & ~3),
      m_nLastReceiveOSTime(nwGetOSTime()) {}

bool nwConnection::TakesKeys(uint32_t senderKey, uint32_t receiverKey) {
    if (receiverKey != m_nKey) return false;
    if (m_nPeerKey == 0) {
        // The first answer to this side's connect (a reject names no half of its own).
        m_nPeerKey = senderKey;
        return true;
    }
    return senderKey == m_nPeerKey;
}

bool nwReplayWindow::Take(uint32_t sequence) {
    if (sequence == 0) return false;
    if (sequence > nHighest) {
        const uint32_t ahead = sequence - nHighest;
        nSeen = ahead >= kSize ? 1u : (nSeen << ahead) | 1u;
        nHighest = sequence;
        return true;
    }
    const uint32_t behind = nHighest - sequence;
    if (behind >= kSize || ((nSeen >> behind) & 1u)) return false;
    nSeen |= uint64_t(1) << behind;
    return true;
}

bool nwConnection::TakesSequence(uint32_t sequence) {
    // Rejects and cookies come from a peer that kept nothing and so counts nothing:
    // they can matter only until the peer's half is known.
    if (sequence == 0) return m_nPeerKey == 0;
    return m_received.Take(sequence);
}

void nwConnection::Seal(nwOutPacket& packet) {
    packet.SetKeys(m_nKey, m_nPeerKey);
    // At a packet a frame per method and a few resends, 32 bits last for months.
    packet.SetSequence(++m_nSentSequence);
}

void nwConnection::ReceiveCookie(nwInPacket& packet) {
    nwJoinCookie cookie;
    if (!cookie.Read(packet) || m_status != kStatusConnecting) return;
    m_cookie = cookie;
    m_bHasCookie = true;
    // Straight back: the cookie is good for a few seconds only.
    ResendConnect();
    m_lastConnectSent = m_now;
}

nwConnection::~nwConnection() {
    nwNetworkManager::Free(m_pOutBuffer);
    nwNetworkManager::Free(m_pInBuffer);
}

void nwConnection::ClearErrors() {
    for (int i = 0; i < kMaxSlots; ++i) s_localError[i] = s_remoteError[i] = 0;
}

void nwConnection::ClearErrors(int slot) {
    if (slot < 0 || slot >= kMaxSlots) return;
    s_localError[slot] = s_remoteError[slot] = 0;
}

void nwConnection::SetLocalError(nwConnectionHandle handle, nwConnectionError error) {
    nwConnection* c = handle.GetPointer();
    const int slot = handle.GetIndex();
    if (!c || slot >= kMaxSlots || s_localError[slot] != 0) return;
    s_localError[slot] = error;
    // The peer would otherwise wait out its timeout for a link this side gave up.
    if (c->m_status == kStatusConnecting || c->m_status == kStatusConnected) c->m_bOweClose = true;
    c->m_status = kStatusNone;
}

void nwConnection::SetRemoteError(nwConnectionHandle handle, nwConnectionError error) {
    nwConnection* c = handle.GetPointer();
    const int slot = handle.GetIndex();
    if (!c || slot >= kMaxSlots) return;
    const bool client = nwNetworkManager::s_nPeerIndex != 0;
    nwSocket* game = nwNetworkManager::GetGameSocket();
    // Links between clients are judged by the host once the session stands.
    if (client && slot != 0 && error != kErrorPeerLeft &&
        !(game && game->GetStatus() == nwSocket::kStatusConnecting))
        return;
    if (s_remoteError[slot] != 0) return;
    s_remoteError[slot] = error;
    c->m_status = kStatusNone;
    if (!client) {
        if (game) game->SendToAll(kReliable, nwMsgDisconnect(slot), 0, nwConnectionHandle(), ~0u);
    } else if (slot != 0 && error != kErrorPeerLeft && game) {
        if (nwConnectionHandle host = game->GetConnection(0)) SetLocalError(host, kErrorPeerLost);
    }
}

bool nwConnection::AllocateBuffers() {
    if (m_nBufferSize > 0) {
        m_pOutBuffer = static_cast<unsigned char*>(
            nwNetworkManager::Alloc(static_cast<unsigned int>(m_nBufferSize), 4));
        m_pInBuffer = static_cast<unsigned char*>(
            nwNetworkManager::Alloc(static_cast<unsigned int>(m_nBufferSize), 4));
        if (!m_pOutBuffer || !m_pInBuffer) {
            nwNetworkManager::Free(m_pOutBuffer);
            nwNetworkManager::Free(m_pInBuffer);
            m_pOutBuffer = m_pInBuffer = nullptr;
            SetLocalError(m_handle, kErrorAllocation);
            return false;
        }
    }
    m_nOutPeak = 0;
    return true;
}

bool nwConnection::Connect(bool wait) {
    if (!AllocateBuffers()) return false;
    if (wait) {
        m_status = kStatusWaiting;
        m_nToken = nwDrawRandom() | 1u;
        return false;
    }
    StartConnection();
    return true;
}

// The first connect chunk leaves from the update once the resend delay has passed.
void nwConnection::StartConnection() { m_status = kStatusConnecting; }

bool nwConnection::Accept() {
    if (!AllocateBuffers()) return false;
    m_status = kStatusConnected;
    Send(kReliable, nwMsgConnectionAccepted(), 0, nullptr);
    m_lastPingReply = m_now;
    if (m_pSocket) m_pSocket->OnConnected();
    return true;
}

void nwConnection::OnConnectionAccepted() {
    m_status = kStatusConnected;
    m_lastPingReply = m_now;
    if (m_handle.GetIndex() != 0 && s_peerConnectedCallback) s_peerConnectedCallback(m_handle);
    if (m_pSocket) m_pSocket->OnConnected();
}

void nwConnection::Close() {
    if (m_status == kStatusNone && !m_bOweClose) return;
    m_bOweClose = false;
    if (m_status != kStatusWaiting && m_pSocket && m_pSocket->GetTransport()) {
        nwOutPacket packet(m_pSocket->GetTransport());
        Seal(packet);
        packet.Write(5u, 4, false);
        packet.EndSecureRegion();
        packet.EndUnsecureRegion();
        m_pSocket->GetTransport()->Send(m_address, &packet);
    }
    m_status = kStatusNone;
}

void nwConnection::ResendConnect() {
    if (m_pSocket) m_pSocket->SendConnect(m_address);
}

void nwConnection::Update(cTimeValue dt) {
    m_nMsgsQueued = 0;
    m_nMsgsReceived = 0;
    m_now += dt;
    if (m_status == kStatusConnecting && m_now - m_lastConnectSent > s_resendDelay) {
        ResendConnect();
        m_lastConnectSent = m_now;
    }
    if (m_status == kStatusConnected && dt > 0) {
        UpdatePing(dt);
        UpdateSendRate(dt);
    }
    if (nwGetOSTime() - m_nLastReceiveOSTime > s_nTimeoutDelay) SetRemoteError(m_handle, kErrorTimeout);
    const int slot = m_handle.GetIndex();
    if (m_errorCallback && slot < kMaxSlots) {
        const int error = s_localError[slot] ? s_localError[slot] : s_remoteError[slot];
        if (error) m_errorCallback(m_handle, static_cast<nwConnectionError>(error));
    }
}
