// One peer connection of a socket: its status, send mask and errors, and the
// delivery state of the wire protocol (three blocks under construction, the
// reliable out- and in-buffers, clocks for acknowledgements, pings and resends,
// and link statistics).
#pragma once
#include "core/cStream.h"
#include "core/cTimeValue.h"
#include "network/nwHandles.h"
#include "network/nwJoinCookie.h"
#include "network/nwMsg.h"
#include <cstdint>

class nwInPacket;
class nwOutPacket;
class nwSocket;

// The sequence numbers taken from one sender: the highest, and which of the 63 below
// it have come, so that a datagram at or behind what was seen (a replay, a duplicate,
// one far too late) is refused before anything in it is read.
struct nwReplayWindow {
    static constexpr uint32_t kSize = 64;
    uint32_t nHighest = 0;
    uint64_t nSeen = 0;  // bit i: nHighest - i has come

    // Takes a number not seen yet and within the window; false for any other (0 too).
    bool Take(uint32_t sequence);
};

class nwConnection {
public:
    enum nwSendMethod : int {
        kUnreliable = 0,
        kUnreliableSequenced = 1,  // the unsecure region's unreliable block
        kReliable = 2,
        kNumSendMethods = 3,
    };

    enum nwConnectionStatus : int {
        kStatusNone = 0,
        kStatusConnecting = 1,
        kStatusConnected = 2,
        kStatusWaiting = 3,
    };

    // Indices into the game's connection-error enumeration as well. A reject carries
    // 1, 3, 4 or 5.
    enum nwConnectionError : int {
        kErrorNone = 0,
        kErrorVersion = 1,
        kErrorAllocation = 3,
        kErrorNoSlot = 4,
        kErrorRefused = 5,
        kErrorClosed = 6,
        kErrorTimeout = 7,
        kErrorMessageTooLong = 8,
        kErrorBufferFull = 9,
        kErrorPeerLost = 11,
        kErrorPeerLeft = 13,
        kNumConnectionErrors = 15,
    };
    // Whether an error is one a reject chunk may carry.
    static bool IsRejectError(int error) {
        return error == kErrorVersion || error == kErrorAllocation || error == kErrorNoSlot || error == kErrorRefused;
    }

    // Send-mask bit 0: the peer is in the same map visit and ready.
    static constexpr unsigned int kSendMaskReady = 0x1;

    static constexpr int kMaxSlots = 8;
    static constexpr int kBlockSize = 1024;
    static constexpr int kMaxPayload = kBlockSize - 3;  // 1,021: payload plus 2 header bytes stays below 1,024
    static constexpr unsigned int kIdCount = 1024;

    typedef void (*nwErrorCallback)(nwConnectionHandle, nwConnectionError);

    nwConnection(nwSocket* socket, nwConnectionHandle handle, int reliableBufferSize, const nwAddress& address,
                 nwErrorCallback errorCallback);
    ~nwConnection();

    // The error tables, by slot.
    static void ClearErrors();
    static void ClearErrors(int slot);
    static void SetLocalError(nwConnectionHandle handle, nwConnectionError error);
    static void SetRemoteError(nwConnectionHandle handle, nwConnectionError error);

    bool AllocateBuffers();
    bool Connect(bool wait);
    void StartConnection();
    bool Accept();
    void OnConnectionAccepted();
    void Close();

    nwConnectionStatus GetStatus() const { return m_status; }
    void SetStatus(nwConnectionStatus status) { m_status = status; }
    unsigned int GetSendMask() const { return m_nSendMask; }
    void SetSendMaskOnOff(unsigned int on, unsigned int off) { m_nSendMask = (m_nSendMask | on) & ~off; }
    nwConnectionHandle GetHandle() const { return m_handle; }
    const nwAddress& GetAddress() const { return m_address; }
    nwSocket* GetSocket() const { return m_pSocket; }
    unsigned int GetToken() const { return m_nToken; }
    bool IsOpen() const { return m_status != kStatusNone; }

    // The session's two key halves: this side's, drawn with the connection, and the
    // peer's, taken from its connect or from its first reply. Every packet of the
    // session carries both; the socket reads a packet for this connection only when
    // it does (see TakesKeys).
    uint32_t GetKey() const { return m_nKey; }
    uint32_t GetPeerKey() const { return m_nPeerKey; }
    void SetPeerKey(uint32_t key) { m_nPeerKey = key; }
    // Whether a packet sealed with these halves belongs to this session. While the
    // peer's half is unknown, a packet that names this side's half teaches it.
    bool TakesKeys(uint32_t senderKey, uint32_t receiverKey);
    // Whether a packet that TakesKeys let in carries a sequence number not seen
    // before; number 0 (an answer sent without a connection) only while the peer's
    // half is still unknown.
    bool TakesSequence(uint32_t sequence);
    // Seals a packet of this connection: its key halves and the next sequence number.
    void Seal(nwOutPacket& packet);
    uint32_t GetSentSequence() const { return m_nSentSequence; }
    const nwReplayWindow& GetReceivedSequences() const { return m_received; }

    // The cookie the peer answered this side's connect with (see nwJoinCookie).
    bool HasCookie() const { return m_bHasCookie; }
    const nwJoinCookie& GetCookie() const { return m_cookie; }
    void ReceiveCookie(nwInPacket& packet);
    // Whether the peer is owed the disconnect chunk: this side closed the connection
    // for an error of its own; sent when it goes.
    bool OwesClose() const { return m_bOweClose; }
    // Whether the peer ever sent this connection a chunk it took.
    bool HasHeardPeer() const { return m_bHeard; }
    // The network version a peer that refused this side's connect for another build
    // said it runs (its version chunk ahead of the reject), once it has said so.
    bool GetPeerVersion(unsigned int* version) const {
        if (m_bPeerVersionKnown) *version = m_nPeerVersion;
        return m_bPeerVersionKnown;
    }
    void SetPeerVersion(unsigned int version) {
        m_nPeerVersion = version;
        m_bPeerVersionKnown = true;
    }

    void Update(cTimeValue dt);

    // Wire protocol.
    bool Send(nwSendMethod method, const nwMsg& msg, unsigned int requiredBits, cOutStream* built);
    static void BuildMessage(const nwMsg& msg, cOutStream& out, nwSocketHandle socket, const nwAddress& address,
                             nwConnectionHandle connection);
    void Flush(nwSendMethod method);
    void Flush(nwSendMethod method, nwOutPacket& packet);
    void FlushAll();
    void WriteBlock(nwSendMethod method, nwOutPacket& packet, unsigned int id, unsigned int length,
                    const unsigned char* bytes);
    void SendAckAndPing(nwOutPacket& packet);
    void BufferOutBlock(unsigned int id, int length, const unsigned char* bytes);
    void ResendReliable(nwOutPacket& packet, int room);
    bool Receive(int chunkCode, nwInPacket& packet);
    void ReceiveAck(nwInPacket& packet);
    void ReceivePing(nwInPacket& packet);
    void ReceivePingReply(nwInPacket& packet);
    void ReceiveMessages(nwSendMethod method, nwInPacket& packet);
    void ReceiveUnreliable(nwSendMethod method, unsigned int id, const unsigned char* bytes, int length);
    void ReceiveReliable(unsigned int id, const unsigned char* bytes, int length);
    void BufferInBlock(unsigned int id, const unsigned char* bytes, int length);
    bool IsBlockIdOld(unsigned int id, nwSendMethod method) const;
    static void DispatchMessages(const unsigned char* bytes, int length, nwSocketHandle socket,
                                 const nwAddress& from, nwConnectionHandle connection, bool reliable);
    static void DispatchMessage(cInStream& in, nwSocketHandle socket, const nwAddress& from,
                                nwConnectionHandle connection, bool reliable);
    void UpdatePing(cTimeValue dt);
    // 1.0 at a ping of 0.2 s or less, falling evenly to 0.0 at 1.0 s.
    static float LinkQuality(float ping);
    void UpdateSendRate(cTimeValue dt);
    void ResendConnect();
    bool TransportSend(const nwAddress& to, nwOutPacket* packet);

    // Statistics and state for the game and tests.
    float GetPing() const { return m_fPing; }
    float GetLinkQuality() const { return m_fLinkQuality; }
    float GetSendRate() const { return m_fSendRate; }
    int GetLastRoundTrip() const { return m_nLastRoundTrip; }
    cTimeValue GetTime() const { return m_now; }
    int GetLostCount(nwSendMethod m) const { return m_blocks[m].nLost; }
    unsigned int GetLastSentId(nwSendMethod m) const { return m_blocks[m].nLastSent; }
    unsigned int GetLastReceivedId(nwSendMethod m) const { return m_blocks[m].nLastReceived; }
    int GetBlockBytes(nwSendMethod m) const { return m_blocks[m].stream.NumBytesWritten(); }
    int GetOutBufferFill() const { return m_nOutFill; }
    int GetOutBufferPeak() const { return m_nOutPeak; }
    int GetInBufferFill() const { return m_nInFill; }
    int GetReliableBufferSize() const { return m_nBufferSize; }
    int GetMessagesQueued() const { return m_nMsgsQueued; }
    int GetMessagesReceived() const { return m_nMsgsReceived; }
    // Ids of the entries in the out-buffer, in order (at most max written); the count.
    int GetOutBlockIds(unsigned int* ids, int max) const;
    int GetInBlockIds(unsigned int* ids, int max) const;

    // A block of one send method under construction.
    struct nwMsgsBlock {
        nwMsgsBlock();
        unsigned char bytes[kBlockSize];
        cOutStream stream;
        unsigned int nLastSent = 0;
        unsigned int nLastReceived = 0;
        int nLost = 0;
    };

    // An out-buffer entry's header; the bytes follow it.
    struct nwOutBlockInfo {
        static constexpr int kHeader = 12;
        uint32_t nId;
        uint16_t nLength;
        uint16_t nSendCount;
        int32_t nTime;
        int Size() const { return ((nLength + 3) & ~3) + kHeader; }
        nwOutBlockInfo* Next() { return reinterpret_cast<nwOutBlockInfo*>(reinterpret_cast<unsigned char*>(this) + Size()); }
        unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this) + kHeader; }
        // Covered by an acknowledgement of ackId when lastSent was the last id sent.
        bool Ack(unsigned int ackId, unsigned int lastSent) const;
    };

    struct nwInBlockInfo {
        static constexpr int kHeader = 8;
        uint32_t nId;
        uint16_t nLength;
        uint16_t nUnused;
        int Size() const { return ((nLength + 3) & ~3) + kHeader; }
        nwInBlockInfo* Next() { return reinterpret_cast<nwInBlockInfo*>(reinterpret_cast<unsigned char*>(this) + Size()); }
        unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this) + kHeader; }
    };

    static int s_localError[kMaxSlots];
    static int s_remoteError[kMaxSlots];
    static void (*s_peerConnectedCallback)(nwConnectionHandle);

    static cTimeValue s_ackDelay;
    static cTimeValue s_resendDelay;
    static cTimeValue s_pingDelay;
    static int64_t s_nTimeoutDelay;

private:
    nwSocket* m_pSocket;
    nwConnectionHandle m_handle;
    nwAddress m_address;
    nwConnectionStatus m_status = kStatusNone;
    unsigned int m_nToken = 0;
    uint32_t m_nKey;
    uint32_t m_nPeerKey = 0;
    uint32_t m_nSentSequence = 0;
    nwReplayWindow m_received;
    nwJoinCookie m_cookie;
    bool m_bHasCookie = false;
    bool m_bOweClose = false;
    bool m_bHeard = false;
    unsigned int m_nPeerVersion = 0;
    bool m_bPeerVersionKnown = false;
    unsigned int m_nSendMask = 0;
    nwErrorCallback m_errorCallback;

    nwMsgsBlock m_blocks[kNumSendMethods];
    unsigned char* m_pOutBuffer = nullptr;
    unsigned char* m_pInBuffer = nullptr;
    int m_nBufferSize;  // usable bytes of each reliable buffer
    int m_nOutFill = 0;
    int m_nOutPeak = 0;
    bool m_bOutBufferOverflowed = false;  // set while assembling the packet that overflowed it
    int m_nInFill = 0;

    cTimeValue m_now;
    cTimeValue m_lastConnectSent;
    cTimeValue m_lastAckSent;
    cTimeValue m_lastPingSent;
    cTimeValue m_lastPingReply;
    int m_nPendingPingReply = -1;
    int m_nLastRoundTrip = 0;
    int64_t m_nLastReceiveOSTime;

    float m_fPing = 0.0f;
    float m_fLinkQuality = 1.0f;
    int m_nBytesSent = 0;
    float m_fSendRate = 0.0f;
    int m_nMsgsQueued = 0;
    int m_nMsgsReceived = 0;

    friend class nwSocket;
};
