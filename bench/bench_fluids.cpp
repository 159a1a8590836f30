// A frame of 1,000 moving dynamic fluids: each moves, updates and hands its box to
// the physics world's wake-box store (32 slots, merged).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cMemPool.h"
#include "physics/ePhysics.h"
#include "scene/eDynamicFluid.h"
#include "scene/eDynamicFluidTemplate.h"

namespace {

constexpr int kFluids = 1000;

void BM_MovingFluidsWithWakeBoxes(benchmark::State& state) {
    if (!ePhysics::Initialize()) {
        state.SkipWithError("no physics world");
        return;
    }
    cDynamicMemPool pool("bench_fluids", 4u << 20, 0, 1.0f);
    eDynamicFluidTemplate tmpl(nullptr);
    std::vector<eDynamicFluid*> fluids;
    for (int i = 0; i < kFluids; ++i) {
        eGeom* g = nullptr;
        eGeomTemplate::CreateAndResetInstance(&pool, nullptr, &tmpl, &g);
        auto* f = static_cast<eDynamicFluid*>(g);
        f->SetGeomFlagsOnOff(eGeom::kActive, 0);
        fluids.push_back(f);
    }
    // Fluids on a 32 x 32 grid 20 apart, bobbing along z frame by frame.
    int frame = 0;
    cTimeValue time(0);
    const cTimeValue dt(20);
    for (auto _ : state) {
        const float z = static_cast<float>(frame++ & 7) * 0.1f;
        for (int i = 0; i < kFluids; ++i) {
            mOCS at = mOCS::Identity();
            at.position.Set(20.0f * static_cast<float>(i % 32), 20.0f * static_cast<float>(i / 32), z);
            fluids[static_cast<size_t>(i)]->SetLocalToParent(at);
            fluids[static_cast<size_t>(i)]->Update(time, dt);
        }
        time += dt;
        benchmark::DoNotOptimize(ePhysics::Get()->GetNumWakeBoxes());
    }
    state.SetItemsProcessed(state.iterations() * kFluids);
    for (eDynamicFluid* f : fluids) delete f;
    ePhysics::Uninitialize();
}
BENCHMARK(BM_MovingFluidsWithWakeBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace
