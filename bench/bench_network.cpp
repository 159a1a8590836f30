// Reliable delivery between two machines over UDP on the loopback address: 100,000
// messages of 32 bytes at 32 a frame, every frame the network update and a flush of
// all blocks, beside ENet on one reliable channel with one service call a frame.
// Counters: messages per CPU second (items) and wire bytes per message.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <cstring>
#include <new>
#include <vector>

#include "network/nwMsg.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/support/NetMachines.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kPerFrame = 32;
constexpr int kSize = 32;

// Global because Read has no access to the benchmark's state; reset for each iteration before
// sending starts.
long g_received = 0;

class bPayloadMsg : public nwMsg {
public:
    // Registers the type on the first call; ReliableEngine calls it before the machines exist.
    static const nwMsgType* Type() {
        static nwMsgType* t = nwMsgType::InitializeType(61, 0, "bPayloadMsg", &New);
        return t;
    }
    // Builds the message in memory taken from the buffer, or returns null when Malloc yields none.
    static nwMsg* New(nwMsgBuffer& b) {
        void* p = b.Malloc(sizeof(bPayloadMsg), alignof(bPayloadMsg));
        return p ? new (p) bPayloadMsg() : nullptr;
    }
    const nwMsgType* GetType() const override { return Type(); }
    void Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const override {
        out.WriteRaw(kSize, m_bytes);
    }
    // Has to consume the same kSize bytes Write produced. A message that runs short is not
    // counted.
    void Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle) override {
        in.ReadRaw(kSize, m_bytes);
        if (!in.IsUnderflow()) ++g_received;
    }
    unsigned char m_bytes[kSize] = {};
};

void ReliableEngine(benchmark::State& state) {
    bPayloadMsg::Type();
    host::SetDatagramBackend(host::DatagramBackend::kHostUdp);
    double bytes = 0;
    long delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture::NetMachine server(0), client(0);
        if (!server.Host(2) || !client.Join(server.Address())) {
            state.SkipWithError("no socket");
            break;
        }
        const std::vector<fixture::NetMachine*> both = {&server, &client};
        // The join completes while timing is paused, and the byte count starts after it, so
        // neither measures the handshake.
        if (!fixture::NetFramesUntil(both, 10, 1000000, [&] { return client.PeerIndex() == 1; })) {
            state.SkipWithError("no join");
            break;
        }
        g_received = 0;
        const unsigned long long before = host::DatagramBytesSent();
        state.ResumeTiming();
        int sent = 0;
        bPayloadMsg msg;
        // At 32 a frame, sending takes at least 100,000 / 32 = 3,125 frames. The loop goes on
        // until all have arrived, and the frame cap ends a run that stalls.
        for (int frame = 0; g_received < kMessages && frame < 10000000; ++frame) {
            // GetGameSocket is static and both machines share the process, so the sends go through
            // client.Run to reach the client's socket.
            client.Run([&] {
                nwConnection* c = nwNetworkManager::GetGameSocket()->GetConnectionAt(0);
                // sent grows on an accepted Send alone, so a refused message is offered again
                // later.
                for (int i = 0; i < kPerFrame && sent < kMessages && c; ++i)
                    if (c->Send(nwConnection::kReliable, msg, 0, nullptr)) ++sent;
            });
            fixture::NetFrame(both, 10);
        }
        state.PauseTiming();
        bytes += static_cast<double>(host::DatagramBytesSent() - before);
        delivered += g_received;
        state.ResumeTiming();
    }
    host::SetDatagramBackend(host::DatagramBackend::kNone);
    state.SetItemsProcessed(delivered);
    // The payload is 32 bytes, so what this figure shows above 32 is protocol cost such as headers
    // and acknowledgements.
    state.counters["wire_bytes_per_msg"] = delivered ? bytes / static_cast<double>(delivered) : 0.0;
}

// One non-blocking service call moves the traffic, then enet_host_check_events hands out the
// remaining queued events without touching the socket. A received packet belongs to the caller and
// has to be destroyed. Zero or a negative result ends the loop.
void Service(ENetHost* host, long* received) {
    ENetEvent event;
    int r = enet_host_service(host, &event, 0);
    while (r > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            if (event.packet->dataLength == kSize) ++*received;
            enet_packet_destroy(event.packet);
        }
        r = enet_host_check_events(host, &event);
    }
}

void ReliableEnet(benchmark::State& state) {
    if (enet_initialize() != 0) {
        state.SkipWithError("enet");
        return;
    }
    double bytes = 0;
    long delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        // Port 0 lets the system choose a free port, which is read back from the socket before
        // connecting.
        address.port = 0;
        ENetHost* server = enet_host_create(&address, 2, 1, 0, 0);
        ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!server || !client) {
            state.SkipWithError("no host");
            break;
        }
        ENetAddress bound;
        enet_socket_get_address(server->socket, &bound);
        enet_address_set_host(&bound, "127.0.0.1");
        ENetPeer* peer = enet_host_connect(client, &bound, 1, 0);
        long received = 0;
        // enet_host_connect just starts the handshake; both hosts run on this thread and need
        // servicing in turn to finish it.
        for (int i = 0; i < 1000000 && peer->state != ENET_PEER_STATE_CONNECTED; ++i) {
            Service(client, &received);
            Service(server, &received);
        }
        const unsigned long long before = client->totalSentData + server->totalSentData;
        state.ResumeTiming();
        unsigned char payload[kSize] = {};
        int sent = 0;
        for (int frame = 0; received < kMessages && frame < 10000000; ++frame) {
            // enet_packet_create copies the payload, so one buffer serves all sends, and a queued
            // packet is ENet's to free.
            for (int i = 0; i < kPerFrame && sent < kMessages; ++i, ++sent)
                enet_peer_send(peer, 0, enet_packet_create(payload, kSize, ENET_PACKET_FLAG_RELIABLE));
            // The client goes first so that its new packets are out when the server is serviced.
            Service(client, &received);
            Service(server, &received);
        }
        state.PauseTiming();
        bytes += static_cast<double>(client->totalSentData + server->totalSentData - before);
        delivered += received;
        enet_host_destroy(client);
        enet_host_destroy(server);
        state.ResumeTiming();
    }
    enet_deinitialize();
    state.SetItemsProcessed(delivered);
    state.counters["wire_bytes_per_msg"] = delivered ? bytes / static_cast<double>(delivered) : 0.0;
}

}  // namespace

BENCHMARK(ReliableEngine)->Name("ReliableDelivery/engine")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReliableEnet)->Name("ReliableDelivery/peer enet")->Unit(benchmark::kMillisecond)->Iterations(3);
