// Sockets: the table entry, connections in slots, the handshake and the full mesh
// of clients, receiving packets, sending to many and the per-update step.
#include "network/nwSocket.h"

#include <cstdio>
#include <new>

#include "core/cDevReport.h"
#include "core/cMemPool.h"
#include "network/nwNetworkManager.h"
#include "network/nwSystemMessages.h"

// Runs one endpoint of a session in which a joiner keeps the slot number the host gave it on the
// other clients too, with the host itself in a client's slot 0. Each step, Update drains the
// transport through ReceivePackets, which hands a datagram to the connection at its address or
// else to ReceiveConnect, then updates the connections and frees those at kStatusNone. A join runs
// connect, cookie, connect with cookie, accept; the client list then sends the client on to the
// other peers. The slots own the connections, and callers hold handles that must be resolved again
// after anything that may destroy one.
nwSocket* nwSocket::s_pSockets[kTableSize] = {};

// The index only finds the table entry; comparing the whole handle is what rejects a stale one. A
// handle kept from an earlier socket names the same entry but carries another random salt, so it
// yields null instead of the new socket.
nwSocket* nwSocketHandle::Get() const {
    if (!m_nValue) return nullptr;
    nwSocket* socket = nwSocket::s_pSockets[GetSocketIndex(m_nValue)];
    return socket && socket->GetHandle() == *this ? socket : nullptr;
}

nwSocket::nwSocket(nwTransport* transport, unsigned int networkVersion, int capacity, int reliableBufferSize)
    : m_pTransport(transport),
      m_nReliableBufferSize(reliableBufferSize),
      // The error tables have eight entries per slot kind; more slots would overrun them.
      m_nCapacity(capacity < 0 ? 0 : capacity > kMaxConnections ? kMaxConnections : capacity),
      m_nNetworkVersion(networkVersion) {}

// The connections are all closed before the first is destroyed, and the transport goes only after
// both passes. The table entry is cleared last, so the socket's handle still resolves while its
// connections shut down.
nwSocket::~nwSocket() {
    for (int i = 0; i < m_nCapacity; ++i)
        if (m_pSlots[i]) m_pSlots[i]->Close();
    for (int i = 0; i < m_nCapacity; ++i) {
        if (!m_pSlots[i]) continue;
        m_pSlots[i]->~nwConnection();
        nwNetworkManager::Free(m_pSlots[i]);
        m_pSlots[i] = nullptr;
    }
    m_nNumConnections = 0;
    nwTransport::Destroy(m_pTransport);
    if (s_pSockets[0] == this) s_pSockets[0] = nullptr;
}

// The table has one entry, so a second socket is refused until the first is destroyed, and this is
// tested before a transport is made. A null handle stands for either failure.
nwSocketHandle nwSocket::Create(nwTransport::nwTransportType type, unsigned short port, unsigned int networkVersion,
                                int capacity, int reliableBufferSize) {
    if (s_pSockets[0]) return nwSocketHandle();
    nwTransport* transport = nwTransport::Create(type, port);
    if (!transport) return nwSocketHandle();
    nwSocket* socket = new nwSocket(transport, networkVersion, capacity, reliableBufferSize);
    // The forced low bit keeps the handle from being zero, which Get takes as null. A draw of
    // 0x1234 becomes 0x1235 and the handle 0x123500, its low byte left at 0 for table entry 0.
    socket->m_handle = nwSocketHandle(((nwDrawRandom() & 0xFFFFu) | 1u) << 8);
    s_pSockets[0] = socket;
    return socket->m_handle;
}

nwSocket* nwSocket::GetSocket(nwSocketHandle handle) { return handle.Get(); }

nwConnection* nwSocket::GetConnection(nwConnectionHandle handle) { return handle.GetPointer(); }

void nwSocket::UpdateAll(cTimeValue dt) {
    if (nwSocket* socket = s_pSockets[0]) socket->Update(dt);
}

void nwSocket::Destroy() { delete this; }

bool nwSocket::AddressFromString(const char* text, nwAddress* address) const {
    return m_pTransport && m_pTransport->StringToAddress(text, address);
}

// CreateConnection passes m_error on to the connection it makes, so a client too calls this before
// connecting, with listening false.
bool nwSocket::Listen(bool listening, nwAcceptCallback accept, nwConnectedCallback connected,
                      nwConnection::nwErrorCallback error) {
    m_bListening = listening;
    m_accept = accept;
    m_connected = connected;
    m_error = error;
    return true;
}

// A listening socket ignores the slot asked for and takes the lowest free one from 1 up, since
// slot 0 means the host on the clients. Otherwise the caller names the slot, and one out of range
// or already filled gives a null handle.
nwConnectionHandle nwSocket::CreateConnection(const nwAddress& address, int slot) {
    if (m_bListening) {
        slot = -1;
        for (int i = 1; i < m_nCapacity && slot < 0; ++i)
            if (!m_pSlots[i]) slot = i;
        if (slot < 0) return nwConnectionHandle();
    } else if (slot < 0 || slot >= m_nCapacity || m_pSlots[slot]) {
        return nwConnectionHandle();
    }
    // The salt tells successive users of a slot apart and, being odd, keeps the handle non-zero
    // even for slot 0. A draw of 0xA4 gives salt 0xA5, and with slot 3 the handle 0x00A50003.
    const unsigned int salt = (nwDrawRandom() & 0xFFFFu) | 1u;
    const nwConnectionHandle handle(salt << 16 | 0u << 8 | static_cast<unsigned int>(slot));
    // The error entries belong to the slot and outlast a connection, so the last user's errors are
    // wiped before a new one moves in.
    nwConnection::ClearErrors(slot);
    void* p = nwNetworkManager::Alloc(sizeof(nwConnection), alignof(nwConnection));
    if (!p) return nwConnectionHandle();
    m_pSlots[slot] = new (p) nwConnection(this, handle, m_nReliableBufferSize, address, m_error);
    ++m_nNumConnections;
    return handle;
}

// Close comes first, while the slot still holds the connection. The slot is then emptied and the
// count lowered before the destructor runs, so that a lookup made from there no longer finds it.
// The memory came from nwNetworkManager::Alloc with placement new, hence the explicit destructor
// call and Free.
void nwSocket::DestroyConnection(nwConnectionHandle handle) {
    nwConnection* c = handle.GetPointer();
    if (!c || c->GetSocket() != this) return;
    if (c->OwesClose()) c->Close();
    const int slot = handle.GetIndex();
    m_pSlots[slot] = nullptr;
    --m_nNumConnections;
    c->~nwConnection();
    nwNetworkManager::Free(c);
}

// The last error is reset first, so what it holds after a null return belongs to this attempt. A
// connection that cannot start gives its slot back at once.
nwConnectionHandle nwSocket::Connect(const nwAddress& address, bool wait, int slot) {
    nwNetworkManager::SetLastError(nwNetworkManager::kNetErrorNone);
    const nwConnectionHandle handle = CreateConnection(address, slot);
    nwConnection* c = handle.GetPointer();
    if (!c) return nwConnectionHandle();
    if (!c->Connect(wait)) {
        DestroyConnection(handle);
        return nwConnectionHandle();
    }
    return handle;
}

nwConnectionHandle nwSocket::FindConnection(const nwAddress& address) const {
    for (int i = 0; i < m_nCapacity; ++i)
        if (m_pSlots[i] && m_pSlots[i]->GetAddress() == address) return m_pSlots[i]->GetHandle();
    return nwConnectionHandle();
}

nwConnectionHandle nwSocket::GetConnection(int slot) const {
    const nwConnection* c = GetConnectionAt(slot);
    return c ? c->GetHandle() : nwConnectionHandle();
}

// Falling to kStatusNone from another status drops every connection. Setting the status already
// held does nothing, connections included.
void nwSocket::SetStatus(nwSocketStatus status) {
    if (status == m_status) return;
    m_status = status;
    if (status != kStatusNone) return;
    for (int i = 0; i < m_nCapacity; ++i)
        if (m_pSlots[i]) DestroyConnection(m_pSlots[i]->GetHandle());
}

// The arrays hold the listed peers and then the host, kMaxListed + 1 entries at most, which is why
// the bound includes kMaxListed. The host already has a connection, so FindConnection skips it, as
// it does a peer whose own connect got here first.
void nwSocket::OnClientListReceived(nwAddress* addresses, int* slots) {
    SetStatus(kStatusConnecting);
    const bool wait = nwNetworkManager::s_session.IsWaitingForConnections();
    for (int i = 0; i < m_nExpectedPeers && i <= nwMsgConnectionAccepted::kMaxListed; ++i)
        if (!FindConnection(addresses[i])) Connect(addresses[i], wait, slots[i]);
}

// A client counts as connected only when the mesh is whole: as many connections as peers expected,
// and each of them connected. With two other clients and the host that is three; two connected and
// one still connecting leaves the status alone.
void nwSocket::OnConnected() {
    if (m_bListening || m_nNumConnections != m_nExpectedPeers) return;
    for (int i = 0; i < m_nCapacity; ++i)
        if (m_pSlots[i] && m_pSlots[i]->GetStatus() != nwConnection::kStatusConnected) return;
    SetStatus(kStatusConnected);
}

// --- Handshake chunks --------------------------------------------------------------------------------

void nwSocket::WriteId(cOutStream& out) const {
    // The version travels masked by a fresh random word. With r = 5 and version 3, r ^ 3 is 6 and
    // the second word is ~6; ReadId inverts it back to 6 and 6 ^ 5 gives 3.
    const unsigned int r = nwDrawRandom();
    out.Write(r, 32, true);
    out.Write(~(r ^ m_nNetworkVersion), 32, true);
}

bool nwSocket::ReadId(cInStream& in, unsigned int* sent) const {
    unsigned int r = 0;
    unsigned int check = 0;
    in.Read(r, 32, true);
    in.Read(check, 32, true);
    // check = ~(r ^ version): the sender's version is ~check ^ r.
    if (sent) *sent = ~check ^ r;
    return !in.IsUnderflow() && check == ~(r ^ m_nNetworkVersion);
}

namespace {

// "a.b.c.d:port" for a datagram address, else the address's words.
void AddressText(const nwAddress& a, char* text, size_t size) {
    if (a.nType == 1)
        snprintf(text, size, "%u.%u.%u.%u:%u", a.nWords[0] >> 24, (a.nWords[0] >> 16) & 0xFF,
                 (a.nWords[0] >> 8) & 0xFF, a.nWords[0] & 0xFF, a.nWords[1]);
    else
        snprintf(text, size, "%08x %08x", a.nWords[0], a.nWords[1]);
}

}  // namespace

// Damaged datagrams never reach ReceivePackets, so their number is read from the transport here
// and not kept in m_dropped.
nwDropCounts nwSocket::GetDropCounts() const {
    nwDropCounts counts = m_dropped;
    counts.nDamaged = m_pTransport ? m_pTransport->GetDroppedCount() : 0;
    return counts;
}

void nwSocket::Drop(int nwDropCounts::*kind) {
    ++(m_dropped.*kind);
    ++(nwNetworkManager::s_dropped.*kind);
}

// A first connect goes out without a cookie; once the connection has been given one, the same call
// sends it back. The peer index lets another client put this one in the right slot. Padding is
// added before sealing, and brings even a connect without a cookie up to kConnectBytes.
void nwSocket::SendConnect(const nwAddress& address) {
    nwOutPacket packet(m_pTransport);
    nwConnection* c = FindConnection(address).GetPointer();
    packet.Write(0u, 4, false);
    WriteId(packet);
    packet.Write(nwNetworkManager::s_nPeerIndex, 32, true);
    const bool cookie = c && c->HasCookie();
    packet.Write(cookie);
    if (cookie) c->GetCookie().Write(packet);
    while (packet.NumBytesWritten() < kConnectBytes) packet.Write(0u, 8, false);
    if (c) c->Seal(packet);
    if (m_pTransport) m_pTransport->Send(address, &packet);
}

void nwSocket::SendReject(const nwAddress& address, nwConnection::nwConnectionError error, uint32_t receiverKey) {
    // The version goes ahead of the reject because ReceiveVersion listens only while the
    // connection is still connecting, and the reject ends that state.
    if (error == nwConnection::kErrorVersion) {
        nwOutPacket version(m_pTransport);
        version.SetKeys(0, receiverKey);
        version.Write(kChunkVersion, 4, false);
        version.Write(m_nNetworkVersion, 32, true);
        if (m_pTransport) m_pTransport->Send(address, &version);
    }
    nwOutPacket packet(m_pTransport);
    packet.SetKeys(0, receiverKey);
    packet.Write(1u, 4, false);
    packet.Write(static_cast<int>(error), 32, true);
    if (m_pTransport) m_pTransport->Send(address, &packet);
}

// Nothing is stored for the joiner: the cookie is made from its address, its key half and the
// time, and ReceiveConnect later checks it against the same address and half. Both regions are
// ended before the size is tested, so the budget is held against the finished packet.
void nwSocket::SendCookie(const nwAddress& address, uint32_t receiverKey, int budget) {
    nwOutPacket packet(m_pTransport);
    packet.SetKeys(0, receiverKey);
    packet.Write(kChunkCookie, 4, false);
    m_secret.Make(address, receiverKey, nwJoinSecret::Now()).Write(packet);
    packet.EndSecureRegion();
    packet.EndUnsecureRegion();
    if (m_pTransport && !packet.IsOverflow() && packet.NumBytesWritten() <= budget) m_pTransport->Send(address, &packet);
}

void nwSocket::ReceiveConnect(nwInPacket& packet, const nwAddress& from, nwConnectionHandle) {
    unsigned int sent = 0;
    const bool versionOk = ReadId(packet, &sent);
    int peerIndex = 0;
    bool hasCookie = false;
    nwJoinCookie cookie;
    // Another build lays its connect out as this one: the version is judged once the
    // joiner has shown it receives at its address, so that strangers cannot fill the
    // log with refusals from addresses they only write on.
    packet.Read(peerIndex, 32, true);
    packet.Read(hasCookie);
    if (hasCookie) cookie.Read(packet);
    const bool whole = !packet.IsUnderflow();
    // Skipping the padding ends the chunk loop in ReceivePackets when the connect came from a
    // known address. Such a repeat is then dropped below by FindConnection, without an answer.
    packet.SkipToEnd();
    if (!whole) return;
    // Until the joiner has shown it receives at its address, no answer is larger than
    // the datagram that asked for it.
    const int budget = packet.GetPacketSize();
    const uint32_t senderKey = packet.GetSenderKey();
    // Without a half of the sender's own no session key can be agreed.
    if (m_nCapacity == 0 || FindConnection(from) || senderKey == 0) return;
    if (!hasCookie || !m_secret.Check(cookie, from, senderKey, nwJoinSecret::Now())) {
        // A cookie this socket did not give that address and half, or an old one.
        if (hasCookie) Drop(&nwDropCounts::nStranger);
        SendCookie(from, senderKey, budget);
        return;
    }
    if (!versionOk) {
        // A refused joiner keeps resending, so only a change of address or version since the last
        // refusal is logged. The reject itself is sent each time.
        if (from != m_lastRefused || sent != m_nLastRefusedVersion) {
            char text[40];
            AddressText(from, text, sizeof text);
            cDevReport("Network: [%s] runs another build (network version %u, ours %u): join refused\n", text, sent,
                       m_nNetworkVersion);
            m_lastRefused = from;
            m_nLastRefusedVersion = sent;
        }
        SendReject(from, nwConnection::kErrorVersion, senderKey);
        return;
    }
    if (!m_bListening) {
        // A client takes connects only from other clients of the session it is in:
        // a peer slot other than its own, once its host connection exists.
        const nwConnection* host = m_pSlots[0];
        if (!host || host->GetStatus() == nwConnection::kStatusNone || peerIndex < 1 ||
            peerIndex > nwMsgConnectionAccepted::kMaxListed || peerIndex == nwNetworkManager::s_nPeerIndex)
            return;
    }
    if (m_accept && !m_accept()) {
        SendReject(from, nwConnection::kErrorRefused, senderKey);
        return;
    }
    // The peer index picks the slot only on a client; a listening socket chooses its own. On a
    // client, a slot already in use makes this fail and the peer is told kErrorNoSlot.
    const nwConnectionHandle handle = CreateConnection(from, peerIndex);
    nwConnection* c = handle.GetPointer();
    if (!c) {
        SendReject(from, nwConnection::kErrorNoSlot, senderKey);
        return;
    }
    c->SetPeerKey(senderKey);
    // The connect's own number is marked as taken, so the same datagram arriving again is refused
    // as a replay by ReceivePackets.
    c->TakesSequence(packet.GetSequence());
    if (!c->Accept()) {
        SendReject(from, nwConnection::kErrorAllocation, senderKey);
        DestroyConnection(handle);
        return;
    }
    if (m_connected) m_connected(handle);
}

void nwSocket::ReceiveReject(nwInPacket& packet, nwConnectionHandle connection) {
    int error = 0;
    packet.Read(error, 32, true);
    if (packet.IsUnderflow()) return;
    // Only the refusals a host makes: any other value is no reject of this protocol.
    if (!nwConnection::IsRejectError(error)) {
        packet.SkipToEnd();
        return;
    }
    nwConnection* c = connection.GetPointer();
    if (!c) return;
    // The peer turned the connect away and holds nothing to close.
    c->SetStatus(nwConnection::kStatusNone);
    nwConnection::SetLocalError(connection, static_cast<nwConnection::nwConnectionError>(error));
}

void nwSocket::ReceiveVersion(nwInPacket& packet, nwConnectionHandle connection) {
    unsigned int version = 0;
    packet.Read(version, 32, true);
    if (packet.IsUnderflow()) return;
    // Only a peer this side is still connecting to has a refusal to explain.
    nwConnection* c = connection.GetPointer();
    if (c && c->GetStatus() == nwConnection::kStatusConnecting) c->SetPeerVersion(version);
}

void nwSocket::ReceiveImmediate(nwInPacket& packet, const nwAddress& from, nwConnectionHandle connection) {
    // Nothing but the join is read from an address without a connection.
    if (!connection.GetPointer() || !ReadId(packet)) {
        packet.SkipToEnd();
        return;
    }
    // The body starts on a byte boundary, as SendImmediate laid it out: the 4-bit code and the
    // 64-bit id end at bit 68, which rounds up to 72.
    packet.SetCurrentOffset((packet.GetCurrentOffset() + 7) & ~7);
    nwConnection::DispatchMessage(packet, m_handle, from, connection, false);
}

// The payload is built in a scratch buffer first because its length is written ahead of it. The
// 6-bit type and 10-bit length make two whole bytes, so the raw bytes that follow stay aligned. An
// oversized message is refused before a packet is started.
bool nwSocket::SendImmediate(const nwAddress& address, const nwMsg& msg) {
    unsigned char scratch[nwOutPacket::kMaxSize];
    cOutStream payload(scratch, sizeof scratch, false);
    nwConnection::BuildMessage(msg, payload, m_handle, address, nwConnectionHandle());
    const int length = payload.NumBytesWritten();
    if (payload.IsOverflow() || length > nwConnection::kMaxPayload) return false;
    nwOutPacket packet(m_pTransport);
    if (nwConnection* c = FindConnection(address).GetPointer()) c->Seal(packet);
    packet.Write(2u, 4, false);
    WriteId(packet);
    packet.SetCurrentOffset((packet.GetCurrentOffset() + 7) & ~7);
    packet.Write(static_cast<unsigned int>(msg.GetTypeId()), 6, false);
    packet.Write(static_cast<unsigned int>(length), 10, false);
    packet.WriteRaw(length, scratch);
    packet.EndSecureRegion();
    packet.EndUnsecureRegion();
    return !packet.IsOverflow() && m_pTransport && m_pTransport->Send(address, &packet);
}

void nwSocket::ReceivePackets() {
    if (!m_pTransport) return;
    nwInPacket packet;
    nwAddress from;
    int size = 0;
    nwTransport* const transport = m_pTransport;
    // The transport's count runs over its whole life, so only the growth during this call is added
    // to the run's totals at the end.
    const int damaged = transport->GetDroppedCount();
    while (transport->Receive(&packet, &from, &size)) {
        const nwConnectionHandle known = FindConnection(from);
        if (nwConnection* c = known.GetPointer()) {
            // A connection's address alone proves nothing: its packets carry the
            // session's keys, and a number the connection has not taken yet.
            const uint32_t peerKey = c->GetPeerKey();
            // The keys are tested before the number, so a packet with foreign keys cannot use up a
            // sequence number the real peer has yet to send.
            if (!c->TakesKeys(packet.GetSenderKey(), packet.GetReceiverKey())) {
                Drop(&nwDropCounts::nForeign);
                continue;
            }
            if (!c->TakesSequence(packet.GetSequence())) {
                // What a refused packet said of the peer's half is not learnt either.
                c->SetPeerKey(peerKey);
                Drop(&nwDropCounts::nReplayed);
                continue;
            }
        } else {
            // From anyone else only a join is read.
            unsigned int code = 0;
            packet.Read(code, 4, false);
            if (packet.IsUnderflow() || code != 0) {
                Drop(&nwDropCounts::nStranger);
                continue;
            }
            ReceiveConnect(packet, from, known);
            continue;
        }
        while (packet.NumBytesRead() < size) {
            // A message read may have stopped the game and taken the connection.
            nwConnection* connection = known.GetPointer();
            if (!connection) break;
            unsigned int code = 0;
            packet.Read(code, 4, false);
            if (packet.IsUnderflow()) break;
            // The connection gets first refusal of each chunk, and only codes it does not take are
            // tried as handshake chunks. An unknown code ends the packet, since its length cannot
            // be known.
            if (connection->Receive(static_cast<int>(code), packet)) continue;
            if (code == 0)
                ReceiveConnect(packet, from, known);
            else if (code == 1)
                ReceiveReject(packet, known);
            else if (code == 2)
                ReceiveImmediate(packet, from, known);
            else if (code == kChunkVersion)
                ReceiveVersion(packet, known);
            else
                break;
        }
    }
    nwNetworkManager::s_dropped.nDamaged += transport->GetDroppedCount() - damaged;
}

// --- Sending to many and updating -------------------------------------------------------------------

unsigned int nwSocket::SendToAll(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int requiredBits,
                                 nwConnectionHandle except, unsigned int slotMask) {
    // The message is written once and the same bytes serve every slot, so its Write sees an empty
    // address and a null connection handle. The result has a bit for each slot whose Send
    // succeeded: slots 1 and 3 give 0xA. Slots outside the mask, empty or equal to `except` are
    // left at 0.
    if (m_nNumConnections == 0) return 0;
    unsigned char scratch[nwOutPacket::kMaxSize];
    cOutStream payload(scratch, sizeof scratch, false);
    nwConnection::BuildMessage(msg, payload, m_handle, nwAddress(), nwConnectionHandle());
    unsigned int sent = 0;
    for (int i = 0; i < m_nCapacity; ++i) {
        nwConnection* c = m_pSlots[i];
        if (!(slotMask & (1u << i)) || !c || c->GetHandle() == except) continue;
        if (c->Send(method, msg, requiredBits, &payload)) sent |= 1u << i;
    }
    return sent;
}

void nwSocket::FlushAll() {
    for (int i = 0; i < m_nCapacity; ++i)
        if (m_pSlots[i]) m_pSlots[i]->FlushAll();
}

void nwSocket::Update(cTimeValue dt) {
    // NeedsDestroy only sets a flag, so a message handler can ask for the end of the socket while
    // ReceivePackets is still running on it. After Destroy the object is gone, hence the immediate
    // return.
    if (m_bNeedsDestroy) {
        Destroy();
        return;
    }
    // Receiving comes first, so the connections update on what has just arrived, and one that a
    // reject put at kStatusNone can be freed in the same step.
    ReceivePackets();
    for (int i = 0; i < m_nCapacity; ++i) {
        nwConnection* c = m_pSlots[i];
        if (!c) continue;
        c->Update(dt);
        // The error callback may have stopped the game, taking the connections.
        if (m_pSlots[i] == c && c->GetStatus() == nwConnection::kStatusNone) {
            DestroyConnection(c->GetHandle());
            // Lowering the count with the connection lets a later OnConnected compare against the
            // peers that remain, not wait for one that is gone.
            --m_nExpectedPeers;
        }
    }
}
