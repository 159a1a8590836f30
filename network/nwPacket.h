// Packets as bit streams over 1,200-byte buffers, and the transport that carries
// them between addresses.
#pragma once
#include "core/cStream.h"
#include "network/nwHandles.h"
#include <cstdint>

class nwTransport;

class nwOutPacket : public cOutStream {
public:
    static constexpr int kMaxSize = 1200;

    // The transport writes its header; then the compressed flag (always 0) and
    // padding to the byte boundary.
    explicit nwOutPacket(nwTransport* transport);
    void EndSecureRegion();
    void EndUnsecureRegion();
    // Bit position right after the compressed flag's padding.
    int GetStartOffset() const { return m_nStart; }
    unsigned char* GetData() { return m_buffer; }
    // The session keys the transport seals the packet with: the sender's own half
    // and the half the receiver drew (0 before the receiver has told it).
    void SetKeys(uint32_t senderKey, uint32_t receiverKey) {
        m_nSenderKey = senderKey;
        m_nReceiverKey = receiverKey;
    }
    uint32_t GetSenderKey() const { return m_nSenderKey; }
    uint32_t GetReceiverKey() const { return m_nReceiverKey; }
    // The sender's running number for the packet: each connection counts its packets
    // from 1; 0 marks an answer sent without a connection (a reject, a join cookie).
    void SetSequence(uint32_t sequence) { m_nSequence = sequence; }
    uint32_t GetSequence() const { return m_nSequence; }

private:
    nwTransport* m_pTransport;
    unsigned char m_buffer[kMaxSize];
    int m_nStart = 0;
    uint32_t m_nSenderKey = 0;
    uint32_t m_nReceiverKey = 0;
    uint32_t m_nSequence = 0;
};

class nwInPacket : public cInStream {
public:
    static constexpr int kMaxSize = 1200;

    nwInPacket() : cInStream(nullptr, 0) {}
    // The transport stores the datagram here and sets its size.
    unsigned char* GetData() { return m_buffer; }
    void SetSize(int size);
    int GetPacketSize() const { return m_nPacketSize; }
    // Reads the compressed flag, ignores it, and skips to the next byte boundary.
    void Decompress(int* size);
    // The keys the packet arrived sealed with (see nwOutPacket::SetKeys).
    void SetKeys(uint32_t senderKey, uint32_t receiverKey) {
        m_nSenderKey = senderKey;
        m_nReceiverKey = receiverKey;
    }
    uint32_t GetSenderKey() const { return m_nSenderKey; }
    uint32_t GetReceiverKey() const { return m_nReceiverKey; }
    void SetSequence(uint32_t sequence) { m_nSequence = sequence; }
    uint32_t GetSequence() const { return m_nSequence; }

private:
    unsigned char m_buffer[kMaxSize];
    int m_nPacketSize = 0;
    uint32_t m_nSenderKey = 0;
    uint32_t m_nReceiverKey = 0;
    uint32_t m_nSequence = 0;
};

class nwTransport {
public:
    enum nwTransportType : int { kTypeDatagram = 0 };

    virtual ~nwTransport() = default;
    virtual bool StringToAddress(const char* text, nwAddress* address) = 0;
    virtual bool SendPacket(const nwAddress& to, nwOutPacket* packet) = 0;
    // Fills the packet and its source; the read position after the header.
    virtual bool ReceivePacket(nwInPacket* packet, nwAddress* from, int* size) = 0;
    virtual void BeginPacket(nwOutPacket* packet) = 0;
    virtual void EndSecureRegion(nwOutPacket* packet) = 0;
    virtual void EndUnsecureRegion(nwOutPacket* packet) = 0;
    // Where peers reach this transport; false when it cannot tell.
    virtual bool GetLocalAddress(nwAddress*) const { return false; }

    // Datagrams the transport threw away unread (damaged, or not of this protocol).
    int GetDroppedCount() const { return m_nDropped; }

    // A packet without bytes counts as sent.
    bool Send(const nwAddress& to, nwOutPacket* packet);
    bool Receive(nwInPacket* packet, nwAddress* from, int* size);
    static void Destroy(nwTransport* transport) { delete transport; }

    // The platform's transport of a type bound to a port; null when there is none.
    static nwTransport* Create(nwTransportType type, unsigned short port);

protected:
    int m_nDropped = 0;
};

// Datagrams a socket threw away unread, by why.
struct nwDropCounts {
    int nDamaged = 0;   // shorter than the seal, or its CRC does not match
    int nForeign = 0;   // from a connection's address without that session's key halves
    int nReplayed = 0;  // a sequence number at or behind the window already seen
    int nStranger = 0;  // from an address without a connection, and not a join: anything
                        // but a connect, or a connect whose cookie this host did not give
                        // or that has expired
    int Total() const { return nDamaged + nForeign + nReplayed + nStranger; }
};

// The platform's OS clock (timer ticks) and its rate, for the connections' receive
// timeout and the link check.
int64_t nwGetOSTime();
int64_t nwOSTicksPerSecond();
// 32 bits from the platform's entropy source, for every value the layer draws (ids
// and salts, secrets): never from the game's random streams, so that no network event
// shifts the numbers of a run with a fixed seed, and no seed predicts them.
uint32_t nwDrawRandom();
// A fresh session key half: unpredictable to other machines and never 0.
uint32_t nwDrawSessionKey();
// The port game sockets use for the configured one: the platform may put its own in
// its place (a host setting, so that two programs on one machine can pick a free one).
unsigned short nwPlatformGamePort(unsigned short configured);
