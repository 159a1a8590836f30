// A network machine with one connection, made connected by hand, to a peer port that
// nobody listens on: the peer is the switchboard's record of what was sent to that
// port, read back from the packet format alone (out of its 12-byte seal: a flag byte,
// then 4-bit chunk codes; a block chunk is a 10-bit id, a 10-bit length and its bytes;
// a block holds messages of a 6-bit type, a 10-bit length and their payload).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/support/NetMachines.h"
#include "tests/support/WirePeer.h"

namespace worldwire {

struct WireMsg {
    uint32_t type = 0;
    std::vector<uint8_t> payload;
};

// The messages of the block chunks of one packet; `ok` false for a packet the format
// does not explain (a compressed one included).
inline std::vector<WireMsg> MessagesOf(const std::vector<uint8_t>& packet, bool* ok) {
    std::vector<WireMsg> out;
    *ok = false;
    fixture::WireReader r(packet);
    if (r.Bits(1)) return out;  // compressed
    r.Align();
    while (!r.past && (r.Position() + 7) / 8 < packet.size()) {
        const uint32_t code = r.Bits(4);
        if (code == 6) {
            r.Bits(10);  // acknowledgement
            continue;
        }
        if (code < 7 || code > 9) return out;
        r.Bits(10);
        const uint32_t length = r.Bits(10);
        r.Align();
        std::vector<uint8_t> body;
        for (uint32_t i = 0; i < length; ++i) body.push_back(static_cast<uint8_t>(r.Bits(8)));
        if (r.past) return out;
        fixture::WireReader m(body);
        while ((m.Position() + 7) / 8 < body.size()) {
            WireMsg msg;
            msg.type = m.Bits(6);
            const uint32_t size = m.Bits(10);
            m.Align();
            for (uint32_t i = 0; i < size; ++i) msg.payload.push_back(static_cast<uint8_t>(m.Bits(8)));
            if (m.past) return out;
            out.push_back(msg);
        }
    }
    *ok = !r.past;
    return out;
}

class WireServer {
public:
    static constexpr uint16_t kPort = 7410;
    static constexpr uint16_t kPeerPort = 7411;

    WireServer() {
        host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
        m_machine = std::make_unique<fixture::NetMachine>(kPort);
        m_machine->Run([] {
            nwNetworkManager::s_hGameSocket = nwSocket::Create(nwTransport::kTypeDatagram, kPort, 1, 8, 16384);
            nwSocket* s = nwNetworkManager::GetGameSocket();
            s->Listen(true, nullptr, nullptr, nullptr);
            nwConnection* c = s->CreateConnection(fixture::LoopbackAddress(kPeerPort), 1).GetPointer();
            c->AllocateBuffers();
            c->SetStatus(nwConnection::kStatusConnected);
            // The peer runs the map: the game's messages may go to it.
            c->SetSendMaskOnOff(nwConnection::kSendMaskReady, 0);
        });
        host::TakeDatagramRecord();
    }
    ~WireServer() {
        m_machine.reset();
        host::SetDatagramBackend(host::DatagramBackend::kNone);
    }

    // Runs f inside the machine as the given role (the net game's flags).
    template <typename F>
    void Run(unsigned int netFlags, F f) {
        m_machine->Run([&] {
            gcNetGame::s_nFlags = netFlags;
            f();
            if (nwSocket* s = nwNetworkManager::GetGameSocket()) s->FlushAll();
        });
    }

    // Whether the peer counts as running the map (send-mask bit 0).
    void SetReady(bool ready) {
        m_machine->Run([ready] {
            if (nwConnection* c = nwNetworkManager::GetGameSocket()->GetConnectionAt(1))
                c->SetSendMaskOnOff(ready ? nwConnection::kSendMaskReady : 0, ready ? 0 : nwConnection::kSendMaskReady);
        });
    }

    // The messages the peer got since the last call.
    std::vector<WireMsg> Received() {
        std::vector<WireMsg> out;
        for (const host::Datagram& d : host::TakeDatagramRecord()) {
            if (d.dstPort != kPeerPort) continue;
            bool ok = false;
            for (WireMsg& m : MessagesOf(fixture::Unseal(d.bytes), &ok)) out.push_back(m);
            EXPECT_TRUE(ok) << "a packet the format does not explain";
        }
        return out;
    }

    static constexpr unsigned int kServer = gcNetGame::kNetworkGame | gcNetGame::kServer;
    static constexpr unsigned int kClient = gcNetGame::kNetworkGame | gcNetGame::kClient;

private:
    std::unique_ptr<fixture::NetMachine> m_machine;
};

}  // namespace worldwire
