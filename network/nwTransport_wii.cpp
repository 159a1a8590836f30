// Transport type 0 over the platform's datagram service: no header of its own, the
// region hooks do nothing, and an address is (1, IPv4 address, port, 0, 0).
#include "network/nwPacket.h"

#include "sdk/dgram.h"
#include "sdk/os.h"

namespace {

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
        return DGRAMSend(m_nEndpoint, to.nWords[0], static_cast<u16>(to.nWords[1]), packet->GetBuffer(),
                         packet->NumBytesWritten());
    }

    bool ReceivePacket(nwInPacket* packet, nwAddress* from, int* size) override {
        u32 ip = 0;
        u16 port = 0;
        const int n = DGRAMReceive(m_nEndpoint, packet->GetData(), nwInPacket::kMaxSize, &ip, &port);
        if (n <= 0) return false;
        packet->SetSize(n);
        *from = Make(ip, port);
        *size = packet->GetPacketSize();
        return true;
    }

    void BeginPacket(nwOutPacket*) override {}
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
