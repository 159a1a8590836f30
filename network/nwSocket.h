// A socket: one endpoint over a transport with a fixed table of connections, the
// handshake that fills it (connect, join cookie, reject, accept, the host's client
// list through which clients connect to one another) and the socket table's single
// entry. From an address without a connection only a connect is read; a connect
// takes a slot only when it brings back a cookie this socket gave that address.
#pragma once
#include "core/cTimeValue.h"
#include "network/nwConnection.h"
#include "network/nwPacket.h"

class cInStream;
class cOutStream;

class nwSocket {
public:
    enum nwSocketStatus : int { kStatusNone = 0, kStatusConnecting = 1, kStatusConnected = 2 };

    static constexpr int kMaxConnections = nwConnection::kMaxSlots;
    static constexpr int kTableSize = 1;
    // Handshake chunk codes of this engine beyond the wire's own: the sender's network
    // version, sent in a packet of its own ahead of a reject for another build, so that
    // the refused side can name the build it met. A peer that does not know the code
    // stops reading that packet and meets the reject as before.
    static constexpr unsigned int kChunkVersion = 10;
    // A host's join cookie, answering a connect that did not bring one back (see
    // nwJoinCookie).
    static constexpr unsigned int kChunkCookie = 11;

    typedef bool (*nwAcceptCallback)();
    typedef void (*nwConnectedCallback)(nwConnectionHandle);

    // A socket over a new transport of the type bound to the port; null when the
    // table entry is taken or the transport cannot be made. The capacity is held to
    // 0 .. 8, the size of the error tables.
    static nwSocketHandle Create(nwTransport::nwTransportType type, unsigned short port, unsigned int networkVersion,
                                 int capacity, int reliableBufferSize);
    static nwSocket* GetSocket(nwSocketHandle handle);
    static nwConnection* GetConnection(nwConnectionHandle handle);
    static void UpdateAll(cTimeValue dt);

    void Destroy();
    void NeedsDestroy() { m_bNeedsDestroy = true; }

    bool AddressFromString(const char* text, nwAddress* address) const;
    bool Listen(bool listening, nwAcceptCallback accept, nwConnectedCallback connected,
                nwConnection::nwErrorCallback error);
    nwConnectionHandle Connect(const nwAddress& address, bool wait, int slot);
    nwConnectionHandle CreateConnection(const nwAddress& address, int slot);
    void DestroyConnection(nwConnectionHandle handle);
    nwConnectionHandle FindConnection(const nwAddress& address) const;
    nwConnectionHandle GetConnection(int slot) const;
    nwConnection* GetConnectionAt(int slot) const {
        return slot >= 0 && slot < m_nCapacity ? m_pSlots[slot] : nullptr;
    }
    int GetMaxConnections() const { return m_nCapacity; }
    int GetNumConnections() const { return m_nNumConnections; }
    // Packets thrown away unread (see nwDropCounts), in all and by why.
    int GetDroppedPackets() const { return GetDropCounts().Total(); }
    nwDropCounts GetDropCounts() const;
    nwSocketStatus GetStatus() const { return m_status; }
    void SetStatus(nwSocketStatus status);
    int GetExpectedPeers() const { return m_nExpectedPeers; }
    void SetExpectedPeers(int n) { m_nExpectedPeers = n; }
    bool IsListening() const { return m_bListening; }
    nwSocketHandle GetHandle() const { return m_handle; }
    nwTransport* GetTransport() const { return m_pTransport; }
    int GetReliableBufferSize() const { return m_nReliableBufferSize; }
    unsigned int GetNetworkVersion() const { return m_nNetworkVersion; }
    nwConnectedCallback GetConnectedCallback() const { return m_connected; }
    nwConnection::nwErrorCallback GetErrorCallback() const { return m_error; }

    void OnClientListReceived(nwAddress* addresses, int* slots);
    void OnConnected();

    void WriteId(cOutStream& out) const;
    // Whether the id names this socket's version; `sent` (may be null) receives the
    // version the sender wrote.
    bool ReadId(cInStream& in, unsigned int* sent = nullptr) const;
    // A connect datagram is padded to this size, so that the cookie a host answers
    // with before the joiner has shown it receives at its address is never larger
    // than what it was sent.
    static constexpr int kConnectBytes = 48;
    void SendConnect(const nwAddress& address);
    // Reads the whole packet: a connect travels alone, with padding after it.
    void ReceiveConnect(nwInPacket& packet, const nwAddress& from, nwConnectionHandle connection);
    // A reject answers one connect that brought its cookie back: it names the half
    // that packet's sender drew.
    void SendReject(const nwAddress& address, nwConnection::nwConnectionError error, uint32_t receiverKey = 0);
    // The cookie chunk answering a connect, for the half it was sealed with; sent only
    // when no larger than `budget` bytes, the size of the connect.
    void SendCookie(const nwAddress& address, uint32_t receiverKey, int budget);
    const nwJoinSecret& GetJoinSecret() const { return m_secret; }
    void ReceiveReject(nwInPacket& packet, nwConnectionHandle connection);
    void ReceiveVersion(nwInPacket& packet, nwConnectionHandle connection);
    void ReceiveImmediate(nwInPacket& packet, const nwAddress& from, nwConnectionHandle connection);
    void ReceivePackets();
    // An immediate message to an address (no connection needed).
    bool SendImmediate(const nwAddress& address, const nwMsg& msg);

    unsigned int SendToAll(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int requiredBits,
                           nwConnectionHandle except, unsigned int slotMask);
    void FlushAll();
    void Update(cTimeValue dt);

    // The socket table's entry.
    static nwSocket* s_pSockets[kTableSize];

private:
    nwSocket(nwTransport* transport, unsigned int networkVersion, int capacity, int reliableBufferSize);
    ~nwSocket();
    // Counts a datagram thrown away here and in the run's totals.
    void Drop(int nwDropCounts::*kind);

    nwTransport* m_pTransport;
    int m_nReliableBufferSize;
    int m_nCapacity;
    nwConnection* m_pSlots[kMaxConnections] = {};
    int m_nNumConnections = 0;
    nwDropCounts m_dropped;  // the transport counts the damaged ones
    nwJoinSecret m_secret;
    int m_nExpectedPeers = 0;
    nwSocketHandle m_handle;
    nwSocketStatus m_status = kStatusNone;
    unsigned int m_nNetworkVersion;
    bool m_bListening = false;
    nwAcceptCallback m_accept = nullptr;
    nwConnectedCallback m_connected = nullptr;
    nwConnection::nwErrorCallback m_error = nullptr;
    bool m_bNeedsDestroy = false;
    // The last connect refused for another build, so that a peer's resent connects
    // are named once.
    nwAddress m_lastRefused;
    unsigned int m_nLastRefusedVersion = 0;
};
