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

private:
    nwTransport* m_pTransport;
    unsigned char m_buffer[kMaxSize];
    int m_nStart = 0;
    uint32_t m_nSenderKey = 0;
    uint32_t m_nReceiverKey = 0;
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

private:
    unsigned char m_buffer[kMaxSize];
    int m_nPacketSize = 0;
    uint32_t m_nSenderKey = 0;
    uint32_t m_nReceiverKey = 0;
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

// The platform's OS clock (timer ticks) and its rate, for the connections' receive
// timeout and the link check.
int64_t nwGetOSTime();
int64_t nwOSTicksPerSecond();
// A fresh session key half: unpredictable to other machines and never 0.
uint32_t nwDrawSessionKey();
// The port game sockets use for the configured one: the platform may put its own in
// its place (a host setting, so that two programs on one machine can pick a free one).
unsigned short nwPlatformGamePort(unsigned short configured);
