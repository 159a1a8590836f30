// Connections of the network layer as the game sees them: the message base the game's
// messages derive from, one peer connection with its send mask, the one-word handle
// that names a connection by slot, and the game socket that holds the slots. The
// console has no transport: no socket is ever opened, so no handle is ever live.
#pragma once

class cOutStream;
class nwConnection;

// A network message: its 6-bit type id; the wire forms belong to each class.
class nwMsg {
public:
    virtual ~nwMsg() = default;
    virtual unsigned char GetTypeId() const = 0;
};

// One word: the low 8 bits are the connection's slot, the bits above the serial the
// socket gave the connection when it filled the slot. Null is 0.
class nwConnectionHandle {
public:
    nwConnectionHandle() = default;
    explicit nwConnectionHandle(unsigned int value) : m_nValue(value) {}

    // The connection while it lives in the game socket's slot; null otherwise.
    nwConnection* Get() const;
    explicit operator bool() const { return Get() != nullptr; }
    nwConnection* operator->() const { return Get(); }
    int GetIndex() const { return static_cast<int>(m_nValue & 0xFFu); }
    unsigned int GetValue() const { return m_nValue; }
    bool operator==(const nwConnectionHandle& o) const { return m_nValue == o.m_nValue; }
    bool operator!=(const nwConnectionHandle& o) const { return m_nValue != o.m_nValue; }

private:
    unsigned int m_nValue = 0;
};

class nwConnection {
public:
    enum nwSendMethod : int {
        kUnreliable = 0,
        kUnreliableSequenced = 1,
        kReliable = 2,
    };

    // What went wrong with a connection; the index into the game globals'
    // connection-error enumeration.
    enum nwConnectionError : int {
        kErrorNone = 0,
        kNumConnectionErrors = 15,
    };

    // Send-mask bit 0: the peer is in the same map visit and ready.
    static constexpr unsigned int kSendMaskReady = 0x1;

    nwConnection(int slot, unsigned int serial) : m_nSlot(slot), m_nSerial(serial) {}

    // Queues a message; false once closed. Without a transport nothing leaves.
    bool Send(nwSendMethod method, const nwMsg& msg, unsigned int flags, cOutStream* stream);
    void Close() { m_bOpen = false; }
    bool IsOpen() const { return m_bOpen; }
    unsigned int GetSendMask() const { return m_nSendMask; }
    void SetSendMaskOnOff(unsigned int on, unsigned int off) { m_nSendMask = (m_nSendMask & ~off) | on; }
    nwConnectionHandle GetHandle() const { return nwConnectionHandle((m_nSerial << 8) | static_cast<unsigned int>(m_nSlot)); }
    // Messages queued so far.
    int GetNumQueued() const { return m_nQueued; }

    // Told of every new peer connection (the map installs it).
    static void (*s_peerConnectedCallback)(nwConnectionHandle);

private:
    int m_nSlot;
    unsigned int m_nSerial;
    unsigned int m_nSendMask = 0;
    int m_nQueued = 0;
    bool m_bOpen = true;
};

// The socket the game's connections live in: eight slots.
class nwSocket {
public:
    static constexpr int kMaxConnections = 8;

    // The connection of slot i; a null handle when the slot is empty or outside.
    nwConnectionHandle GetConnection(int slot) const;
    nwConnection* GetConnectionAt(int slot) const {
        return slot >= 0 && slot < kMaxConnections ? m_pConnections[slot] : nullptr;
    }
    // The transport puts a connection it accepted or opened into its slot (null
    // empties it); false outside the slots.
    bool SetConnection(int slot, nwConnection* connection) {
        if (slot < 0 || slot >= kMaxConnections) return false;
        m_pConnections[slot] = connection;
        return true;
    }

private:
    nwConnection* m_pConnections[kMaxConnections] = {};
};
