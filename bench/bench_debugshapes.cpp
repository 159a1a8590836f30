// Queuing debug shapes: Add (a copy under the queue's lock) from one thread and from
// four at once, and the frame end that draws and frees the queue.
#include <benchmark/benchmark.h>

#include "render/eDrawContext.h"
#include "render/eGeomHelper.h"

namespace {

constexpr int kAddsPerThread = 100000;

void Drain(const benchmark::State&) {
    eDrawContext dc;
    eGeomHelper::DrawQueue(dc, nullptr);
}

void BM_GeomHelperAdd(benchmark::State& state) {
    const eBoxHelper box(mOCS::Identity(), 0xFF00FF00u, eGeomHelper::kWireframe, mBox(mVec3(0, 0, 0), mVec3(1, 1, 1)));
    for (auto _ : state) box.Add();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeomHelperAdd)->Iterations(kAddsPerThread)->Threads(1)->Threads(4)->UseRealTime()->Teardown(Drain);

// The frame end's share: 1,000 queued shapes drawn (refused here) and freed.
void BM_GeomHelperDrawQueue(benchmark::State& state) {
    const eBoxHelper box(mOCS::Identity(), 0xFF00FF00u, eGeomHelper::kWireframe, mBox(mVec3(0, 0, 0), mVec3(1, 1, 1)));
    eDrawContext dc;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i) box.Add();
        state.ResumeTiming();
        eGeomHelper::DrawQueue(dc, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GeomHelperDrawQueue);

}  // namespace
