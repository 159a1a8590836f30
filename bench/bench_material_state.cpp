// Material state per draw: 10,000 draws over 50 materials (10 templates of differing
// render states, colours and texture-blend bytes), each draw applying the material
// state and the per-object state, in the sorted order the draw lists give and in a
// shuffled order. Reports the graphics commands issued per draw beside the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "sdk/gx.h"
#include "sdk/hostcontrol_gx.h"

namespace {

// Times how long a draw context takes to bring in the state of one draw after another. Scene sets
// up the graphics layer, then builds templates, materials over them and two orders of the same
// draws. Run walks one of these orders per pass, making an eState for each draw and applying its
// material state, then its constant state. The orders hold bare pointers to materials the scene
// owns, so the scene must outlive the loop. Command and state counts come from differences of
// running totals.
constexpr int kDraws = 10000;
constexpr int kMaterials = 50;
constexpr int kTemplates = 10;

// GXInit needs its FIFO memory on a 32-byte boundary and at least GX_FIFO_MINSIZE long, hence the
// alignment and the size.
struct alignas(32) Fifo {
    unsigned char bytes[GX_FIFO_MINSIZE];
};
Fifo g_fifo;

struct Scene {
    Scene() : pool("BenchMaterialState", 1u << 20, 0, 1.0f) {
        host::ResetGX();
        GXInit(&g_fifo, sizeof g_fifo);
        eVideoPlatform::s_renderMode = GXNtsc480IntDf;
        eVideoPlatform::ConfigureVertexFormats();
        eVideoPlatform::ResetState();
        for (int i = 0; i < kTemplates; ++i) {
            eMaterialTemplate* t = static_cast<eMaterialTemplate*>(eMaterialTemplate::New(&pool, nullptr));
            Register(t);
            eMaterialRenderState* s = t->GetRenderState();
            // The remainders by 3 and by 2 repeat together every six templates, so template 6 gets
            // the same values here as template 0.
            s->m_nBlendMode = static_cast<eMaterialRenderState::eBlendMode>(i % 3);
            s->m_nCullMode = static_cast<eMaterialRenderState::eCullMode>(i % 3);
            s->m_nDepthFunc = 1 + i % 3;
            s->m_nFlags = static_cast<unsigned short>(i % 2 ? eMaterialRenderState::kAlphaTest : 0);
            templates.push_back(t);
        }
        for (int i = 0; i < kMaterials; ++i) {
            eMaterial* m = static_cast<eMaterial*>(eMaterial::New(&pool, nullptr));
            Register(m);
            m->m_template = cHandleT<eMaterialTemplate>(templates[static_cast<size_t>(i % kTemplates)]);
            eMaterial::ePlatformData& d = m->EditPlatformData();
            d.lightingMode = static_cast<unsigned char>(1 + i % 3);
            // With i at most 49 these fit a byte: i * 5 ends at 245 and 255 - i at 206.
            d.colors[0] = eColor(255, static_cast<unsigned char>(i * 5), 128, static_cast<unsigned char>(255 - i));
            d.colorBytes[1] = static_cast<unsigned char>(i % 4);
            materials.push_back(m);
        }
        // Sorted: the draws of one material follow each other, as sorted lists give them.
        for (int i = 0; i < kDraws; ++i) sorted.push_back(materials[static_cast<size_t>(i * kMaterials / kDraws)]);
        // The sorted order holds 200 draws in a row for each material: draw 199 gives 9950 / 10000
        // = 0 and draw 200 gives 1. Shuffling a copy keeps those counts, so the two runs differ in
        // order alone.
        shuffled = sorted;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(22));
    }
    // Materials go before the templates they refer to, and both before the pool, which as the
    // first member is destroyed last.
    ~Scene() {
        for (eMaterial* m : materials) delete m;
        for (eMaterialTemplate* t : templates) delete t;
        host::ResetGX();
    }
    void Register(cObject* o) {
        o->SetGUID(cGUID(0xBE22, ++guids));
        cManager::Add(o);
    }

    cDynamicMemPool pool;
    std::vector<eMaterialTemplate*> templates;
    std::vector<eMaterial*> materials;
    std::vector<const eMaterial*> sorted;
    std::vector<const eMaterial*> shuffled;
    uint32_t guids = 0;
};

void Run(benchmark::State& state, bool shuffledOrder) {
    Scene scene;
    const std::vector<const eMaterial*>& order = shuffledOrder ? scene.shuffled : scene.sorted;
    eDrawContext dc;
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    dc.SetOpacity(1.0f);
    dc.SetColor(eColor(255, 255, 255, 255));
    const eCamera camera(0);
    const u32 before = host::GXCommandsWritten();
    int applied = 0;
    for (auto _ : state) {
        dc.ClearLastMaterial();
        const int start = dc.GetNumMaterialStatesApplied();
        for (const eMaterial* m : order) {
            const eDrawContext::eState s(dc, camera, m, m->GetTemplate(), 0, 1, 1, m->GetPixelFormat(), nullptr, 0,
                                         0);
            dc.ApplyMaterialState(s);
            dc.ApplyConstantState(s);
        }
        // The context's count runs on across passes, so this difference is the figure of one pass,
        // and the counter reports the last one.
        applied = dc.GetNumMaterialStatesApplied() - start;
    }
    const double draws = static_cast<double>(state.iterations()) * kDraws;
    state.SetItemsProcessed(static_cast<int64_t>(draws));
    state.counters["gx_commands_per_draw"] = static_cast<double>(host::GXCommandsWritten() - before) / draws;
    state.counters["states_applied_per_pass"] = applied;
}

void BM_MaterialStateSorted(benchmark::State& state) { Run(state, false); }
void BM_MaterialStateShuffled(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_MaterialStateSorted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaterialStateShuffled)->Unit(benchmark::kMicrosecond);

}  // namespace
