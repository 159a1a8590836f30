// Transport type 0 over the platform's datagram service; an address is (1, IPv4
// address, port, 0, 0). Every datagram opens with a 16-byte seal, big-endian words:
//   CRC-32 of everything after this word | sender's key half | receiver's key half |
//   sequence number
// A datagram too short for the seal, or whose CRC does not match, is dropped and
// counted before any of it is read. The key halves and the sequence number are
// checked by the socket against the connection of the source address. The region
// hooks have nothing to add.
#include "network/nwPacket.h"

#include "core/cCRC.h"
#include "sdk/dgram.h"
#include "sdk/os.h"

namespace {

constexpr int kSealSize = 16;

void PutWord(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t GetWord(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

uint32_t SealCRC(const unsigned char* bytes, int size) {
    return cCRC::Calc(bytes + 4, size - 4, 0xFFFFFFFFu);
}

class nwDatagramTransport : public nwTransport {
public:
    explicit nwDatagramTransport(int endpoint) : m_nEndpoint(endpoint) {}
    ~nwDatagramTransport() override { DGRAMClose(m_nEndpoint); }

    bool StringToAddress(const char* text, nwAddress* address) override {
        u32 ip = 0;
        u16 port = 0;
        if (!address || !DGRAMParseAddress(text, &ip, &port)) return false;
        *address = Make(ip, port);
        return true;
    }

    bool SendPacket(const nwAddress& to, nwOutPacket* packet) override {
        if (to.nType != 1 || to.nWords[1] > 0xFFFF) return false;
        const int size = packet->NumBytesWritten();
        if (size < kSealSize) return false;
        unsigned char* bytes = packet->GetData();
        PutWord(bytes + 4, packet->GetSenderKey());
        PutWord(bytes + 8, packet->GetReceiverKey());
        PutWord(bytes + 12, packet->GetSequence());
        PutWord(bytes, SealCRC(bytes, size));
        return DGRAMSend(m_nEndpoint, to.nWords[0], static_cast<u16>(to.nWords[1]), bytes, size);
    }

    bool ReceivePacket(nwInPacket* packet, nwAddress* from, int* size) override {
        for (;;) {
            u32 ip = 0;
            u16 port = 0;
            unsigned char* bytes = packet->GetData();
            const int n = DGRAMReceive(m_nEndpoint, bytes, nwInPacket::kMaxSize, &ip, &port);
            if (n <= 0) return false;
            if (n < kSealSize || GetWord(bytes) != SealCRC(bytes, n)) {
                ++m_nDropped;
                continue;
            }
            packet->SetSize(n);
            packet->SetKeys(GetWord(bytes + 4), GetWord(bytes + 8));
            packet->SetSequence(GetWord(bytes + 12));
            packet->SetCurrentOffset(kSealSize * 8);
            *from = Make(ip, port);
            *size = packet->GetPacketSize();
            return true;
        }
    }

    // Room for the seal; its words are filled in when the packet is sent.
    void BeginPacket(nwOutPacket* packet) override {
        for (int i = 0; i < kSealSize; ++i) packet->Write(0u, 8, false);
    }
    void EndSecureRegion(nwOutPacket*) override {}
    void EndUnsecureRegion(nwOutPacket*) override {}

    bool GetLocalAddress(nwAddress* address) const override {
        const u16 port = DGRAMGetPort(m_nEndpoint);
        if (!address || port == 0) return false;
        // Endpoints are bound to the loopback address.
        *address = Make(0x7F000001u, port);
        return true;
    }

private:
    static nwAddress Make(u32 ip, u16 port) {
        nwAddress a;
        a.nType = 1;
        a.nWords[0] = ip;
        a.nWords[1] = port;
        return a;
    }

    int m_nEndpoint;
};

}  // namespace

nwTransport* nwTransport::Create(nwTransportType type, unsigned short port) {
    if (type != kTypeDatagram) return nullptr;
    const int endpoint = DGRAMOpen(port);
    if (endpoint < 0) return nullptr;
    return new nwDatagramTransport(endpoint);
}

s64 nwGetOSTime() { return OSGetTime(); }

s64 nwOSTicksPerSecond() { return OS_TIMER_CLOCK; }

uint32_t nwDrawRandom() { return DGRAMRandom32(); }

uint32_t nwDrawSessionKey() {
    uint32_t key = 0;
    while (key == 0) key = DGRAMRandom32();
    return key;
}

unsigned short nwPlatformGamePort(unsigned short configured) { return DGRAMGamePort(configured); }
