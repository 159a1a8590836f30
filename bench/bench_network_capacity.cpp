// How much reliable traffic one connection carries before its out-buffer overflows
// (error 9): two machines on the in-process switchboard, a frame every 10 ticks
// (60 a second), the default 16,384-byte reliable buffers, and every datagram in both
// directions dropped with the row's loss. Each row searches the most 32-byte messages
// (30 bytes of payload) a frame that run 20 seconds without error 9 and with every
// message delivered, under each of five loss seeds. A lost block stays in the buffer
// with everything sent after it until its resend (0.4 s later) is acknowledged, so
// the figure falls steeply with loss and with the length of the run. Counter:
// reliable_bytes_per_frame (message bytes as queued, headers included); the time is
// the search's.
#include <benchmark/benchmark.h>

#include <new>
#include <random>
#include <vector>

#include "network/nwMsg.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/support/NetMachines.h"

namespace {

constexpr int kPayload = 30;
constexpr int kMessageBytes = kPayload + 2;
constexpr int kFrames = 1200;  // 20 seconds at 60 frames a second
constexpr int kTicksPerFrame = 10;

long g_received = 0;

class bCapacityMsg : public nwMsg {
public:
    static const nwMsgType* Type() {
        static nwMsgType* t = nwMsgType::InitializeType(60, 0, "bCapacityMsg", &New);
        return t;
    }
    static nwMsg* New(nwMsgBuffer& b) {
        void* p = b.Malloc(sizeof(bCapacityMsg), alignof(bCapacityMsg));
        return p ? new (p) bCapacityMsg() : nullptr;
    }
    const nwMsgType* GetType() const override { return Type(); }
    void Write(cOutStream& out, nwSocketHandle, const nwAddress&, nwConnectionHandle) const override {
        out.WriteRaw(kPayload, m_bytes);
    }
    void Read(cInStream& in, nwSocketHandle, const nwAddress&, nwConnectionHandle) override {
        in.ReadRaw(kPayload, m_bytes);
        if (!in.IsUnderflow()) ++g_received;
    }
    unsigned char m_bytes[kPayload] = {};
};

// Whether `perFrame` messages a frame run kFrames frames without error 9 and all
// arrive (a few frames of drain allowed at the end).
bool Carries(int lossPercent, int perFrame, unsigned int seed) {
    host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
    std::mt19937 rng(seed);
    bool ok = true;
    {
        fixture::NetMachine server(7700), client(7701);
        const std::vector<fixture::NetMachine*> both = {&server, &client};
        if (!server.Host(2) || !client.Join(server.Address()) ||
            !fixture::NetFramesUntil(both, kTicksPerFrame, 1000, [&] { return client.PeerIndex() == 1; })) {
            ok = false;
        } else {
            host::SetDatagramFilter([&](const host::Datagram&, int) {
                host::DatagramFate f;
                if (static_cast<int>(rng() % 100) < lossPercent) f.action = host::DatagramFate::kDrop;
                return f;
            });
            g_received = 0;
            long sent = 0;
            const bCapacityMsg msg;
            for (int frame = 0; ok && frame < kFrames + 600; ++frame) {
                if (frame >= kFrames && g_received == sent) break;
                client.Run([&] {
                    nwConnection* c = nwNetworkManager::GetGameSocket()->GetConnectionAt(0);
                    for (int i = 0; frame < kFrames && i < perFrame && c; ++i)
                        if (c->Send(nwConnection::kReliable, msg, 0, nullptr)) ++sent;
                });
                fixture::NetFrame(both, kTicksPerFrame);
                if (!client.failures.empty() || !server.failures.empty()) ok = false;
            }
            ok = ok && g_received == sent && sent == static_cast<long>(perFrame) * kFrames;
            host::SetDatagramFilter(nullptr);
        }
    }
    host::SetDatagramBackend(host::DatagramBackend::kNone);
    return ok;
}

bool CarriesEverySeed(int lossPercent, int perFrame) {
    for (unsigned int seed = 1; seed <= 5; ++seed)
        if (!Carries(lossPercent, perFrame, seed * 7919u)) return false;
    return true;
}

void ReliableCapacity(benchmark::State& state) {
    bCapacityMsg::Type();
    const int loss = static_cast<int>(state.range(0));
    int best = 0;
    for (auto _ : state) {
        // The largest count that holds: grow by doubling, then halve the gap.
        int lo = 0, hi = 1;
        while (hi <= 1024 && CarriesEverySeed(loss, hi)) lo = hi, hi *= 2;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (CarriesEverySeed(loss, mid))
                lo = mid;
            else
                hi = mid;
        }
        best = lo;
    }
    state.counters["reliable_bytes_per_frame"] = static_cast<double>(best * kMessageBytes);
}

}  // namespace

BENCHMARK(ReliableCapacity)->Name("ReliableCapacity/loss")->Arg(0)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);
