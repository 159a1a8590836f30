// Lights: the frame update of 1,000 active light instances, half of them animated
// by looping curves and half settled (only the animated ones are updated), and the
// bit-stream state of 1,000 lights written and read back, as saves and replication
// carry it. No well-known library does either job, so the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/cFactory.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "effects/eLight.h"
#include "effects/eLightInstance.h"
#include "effects/eLightTemplate.h"
#include "math/eGraphObject.h"

namespace {

class tBenchLightSet : public cFactory {
    cDECLARE_TYPE(tBenchLightSet)
    explicit tBenchLightSet(cBase* owner) : cFactory(owner) {}
    ~tBenchLightSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tBenchLightSet, cFactory, 0xB04C0001u, "Bench Light Set", "BenchLightSets", "bls", 4,
             cType::kExternal);

constexpr int kLights = 1000;

template <typename T>
T* Make(cFactory* set, unsigned int n) {
    cObject* made = set->CreateObject(T::Type(), cGUID(0xB04C0000u, n), false, 0, false);
    if (!made) abort();
    made->SetFlags(cObject::kLoaded);
    return static_cast<T*>(made);
}

// A data set with an omni type template, a looping intensity curve and a looping
// colour curve, and 1,000 instances switched on; every other one animated.
struct Scene {
    cDynamicMemPool pool{"BenchLights", 16u << 20, 0, 1.0f};
    tBenchLightSet* set = nullptr;
    std::vector<eLightInstance*> instances;

    Scene() {
        set = static_cast<tBenchLightSet*>(tBenchLightSet::New(&pool, nullptr));
        set->CreateGroups(true, true, true, nullptr);
        pool.SetFactory(set);
        eOmniLightTemplate* omni = Make<eOmniLightTemplate>(set, 1);
        eDataGraphObject* pulse = Make<eDataGraphObject>(set, 2);
        eDataGraph& p = pulse->GetDataGraph();
        for (int k = 0; k < 8; ++k) p.AddPoint(0.25f * static_cast<float>(k), k % 2 ? 2.0f : 0.5f);
        for (int k = 0; k < 7; ++k) p.SetCurveType(k, eGraph::kSmooth);
        p.SetLooping(true);
        eColorGraphObject* flicker = Make<eColorGraphObject>(set, 3);
        eColorGraph& c = flicker->GetColorGraph();
        for (int k = 0; k < 6; ++k) c.AddPoint(0.3f * static_cast<float>(k), eColor(255, 255, 40 * k, 200 - 30 * k));
        for (int k = 0; k < 5; ++k) c.SetCurveType(k, eGraph::kLinear);
        c.SetLooping(true);
        for (int i = 0; i < kLights; ++i) {
            eLightInstance* inst = Make<eLightInstance>(set, 100 + static_cast<unsigned int>(i));
            inst->m_typeTemplate = omni;
            inst->m_lightType = eLightTypeTemplate::kLightTypeTemplate;
            inst->m_bRandomGraphStart = true;
            if (i % 2 == 0) {
                inst->m_intensityGraph = pulse;
                inst->m_colorGraph = flicker;
            }
            inst->Reset(&pool, false);
            inst->Activate(true);
            instances.push_back(inst);
        }
        // The settled half leaves the update list in the first frame.
        eLightInstance::UpdateAll(cTimeValue(20));
    }
    ~Scene() {
        pool.SetFactory(nullptr);
        delete set;
    }
};

void BM_UpdateAll(benchmark::State& state) {
    Scene scene;
    int updated = 0;
    for (eLightInstance* i : scene.instances) updated += i->GetLight()->NeedsUpdate() ? 1 : 0;
    for (auto _ : state) {
        eLightInstance::UpdateAll(cTimeValue(20));
        benchmark::ClobberMemory();
    }
    state.counters["animated"] = updated;
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_UpdateAll)->MinTime(0.5);

void BM_StreamWrite(benchmark::State& state) {
    Scene scene;
    std::vector<uint8_t> buffer(kLights * 128);
    int bytes = 0;
    for (auto _ : state) {
        cOutStream out(buffer.data(), static_cast<int>(buffer.size()), true);
        out.SetFullPrecision(false);
        for (eLightInstance* i : scene.instances) i->GetLight()->Write(out);
        benchmark::DoNotOptimize(out.GetCRC());
        bytes = out.NumBytesWritten();
    }
    state.counters["bytes"] = bytes;
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_StreamWrite)->MinTime(0.5);

void BM_StreamRead(benchmark::State& state) {
    Scene scene;
    std::vector<uint8_t> buffer(kLights * 128);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), true);
    out.SetFullPrecision(false);
    for (eLightInstance* i : scene.instances) i->GetLight()->Write(out);
    const int size = out.NumBytesWritten();
    for (auto _ : state) {
        cInStream in(buffer.data(), size);
        in.SetFullPrecision(false);
        for (eLightInstance* i : scene.instances) i->GetLight()->Read(in);
        if (in.IsUnderflow()) state.SkipWithError("underflow");
    }
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_StreamRead)->MinTime(0.5);

}  // namespace
