// Network State per evaluation, read from data: the role question (kind 2, flags
// only), the ping of a slot over a live game socket (kind 15: socket, slot, tick
// conversion) and a per-client error whose client id comes from an expression
// (kind 21). No peer library does the same job.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/NodeRecord.h"
#include "network/netgame/gcNetworkNodes.h"
#include "network/nwConnection.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "script/gcValOperators.h"
#include "sdk/hostcontrol_dgram.h"
#include "tools/lib/NetworkNodeWriter.h"

namespace {

using namespace fixture;

constexpr uint32_t kGuid = 0xBE4E0000u;

template <typename Check>
void Evaluate(benchmark::State& state, NodeBenchSet& scene, const gcValNetworkState* node, Check check) {
    if (!node) return state.SkipWithError("the node did not read");
    NodeBenchRun run(scene);
    float v = 0.0f;
    for (auto _ : state) {
        v = node->Evaluate();
        benchmark::DoNotOptimize(v);
    }
    if (!check(v)) state.SkipWithError("wrong value");
}

void BM_NetworkStateRole(benchmark::State& state) {
    NodeBenchSet scene("BenchNetworkNodes", 1u << 20, kGuid);
    const auto* node = scene.Read<gcValNetworkState>(NetworkState(gcValNetworkState::kServer));
    Evaluate(state, scene, node, [](float v) { return v == 1.0f; });
}
BENCHMARK(BM_NetworkStateRole);

void BM_NetworkStatePingOfALiveSocket(benchmark::State& state) {
    host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
    if (!nwNetworkManager::CreateGameSocket(8, 7401)) {
        host::SetDatagramBackend(host::DatagramBackend::kNone);
        return state.SkipWithError("no game socket");
    }
    {
        NodeBenchSet scene("BenchNetworkNodes", 1u << 20, kGuid);
        // Slot 5 of the socket holds no connection: 1.0.
        const auto* node = scene.Read<gcValNetworkState>(NetworkState(gcValNetworkState::kPing, Num(5)));
        Evaluate(state, scene, node, [](float v) { return v == 1.0f; });
    }
    if (nwSocket* socket = nwNetworkManager::GetGameSocket()) socket->Destroy();
    nwNetworkManager::s_hGameSocket = nwSocketHandle();
    host::SetDatagramBackend(host::DatagramBackend::kNone);
}
BENCHMARK(BM_NetworkStatePingOfALiveSocket);

void BM_NetworkStateLocalError(benchmark::State& state) {
    NodeBenchSet scene("BenchNetworkNodes", 1u << 20, kGuid);
    nwConnection::s_localError[6] = 3;
    const auto* node = scene.Read<gcValNetworkState>(
        NetworkState(gcValNetworkState::kLocalError, Binary(gcValBinaryOp::kAdd, Num(2.5f), Num(4))));
    Evaluate(state, scene, node, [](float v) { return v == 3.0f; });
    nwConnection::ClearErrors();
}
BENCHMARK(BM_NetworkStateLocalError);

}  // namespace
