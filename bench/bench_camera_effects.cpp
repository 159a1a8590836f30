// The camera's eight effect slots, all active and fading: one frame's Update of the
// slots, and the queuing of their draw infos (two layers each) into a view's render
// bin as the world's cull does it. No library does this work; the figures stand
// alone.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "core/cManager.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "platform/eConfigWii.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "scene/eCameraEffect.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/RenderWriter.h"

namespace {

constexpr int kLayers = 2;
constexpr int kCallsPerView = 100;

// A renderer configuration of one render pass, read from a disc folder.
struct OnePassConfig {
    OnePassConfig() {
        cFile::SetDataDirectory("");
        engine.emplace(nullptr);
        const render::Ref pass{render::kRenderPassTypeId, 0xBEC0000u, 1, true};
        render::RendererConfigDesc config;
        config.passes = {pass};
        config.defaultPass = pass;
        disc.Write("RenderPasses/0BEC000000000001.rps",
                   fixture::ObjectFileBytes(false, render::kRenderPassTypeId, 0xBEC0000u, 1, "Pass", 0,
                                            [](fixture::DataFileWriter& w) {
                                                render::WriteRenderPass(w, render::PassDesc());
                                            }));
        disc.Write("RenderConfig/0000000100000001.rcfg",
                   fixture::ObjectFileBytes(false, render::kRendererConfigTypeId, 1, 1, "RendererConfig", 0,
                                            [&](fixture::DataFileWriter& w) {
                                                render::WriteRendererConfig(w, config);
                                            }));
        eRendererConfig* c = eRendererConfig::Create();
        if (c) c->Load();
    }
    ~OnePassConfig() {
        eRendererConfig::Uninitialize();
        engine.reset();
    }
    fixture::DiscFolder disc;
    std::optional<eConfigWii> engine;
};

// A renderer with one bin of a material type, a material of that type, and eight
// effects of two layers in the eight slots of a camera.
struct Scene {
    OnePassConfig config;

    Scene() : pool("BenchCameraEffects", 1u << 20, 0, 1.0f) {
        eDrawContext::Initialize();
        type = Make<eMaterialType>();
        pass = Make<eRenderPass>();
        pass->SetIndex(0);
        tmpl = Make<eMaterialTemplate>();
        tmpl->m_materialType = cHandleT<eMaterialType>(type);
        // Shaders for the configuration's one pass.
        tmpl->RebuildShaders(&pool);
        material = Make<eMaterial>();
        material->m_template = cHandleT<eMaterialTemplate>(tmpl);
        renderer = Make<eRenderer>();
        eRenderBuffer* buffer = static_cast<eRenderBuffer*>(eRenderBuffer::New(&pool, renderer));
        buffer->SetKey(1);
        renderer->AddBuffer(buffer);
        eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(&pool, renderer));
        bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(pass), cHandleT<eMaterialLayer>(), 0);
        bin->SetOutputKey(1);
        renderer->AddEntry(bin);
        for (int slot = 0; slot < eCameraEffectMgr::kNumSlots; ++slot) {
            eCameraEffect* effect = Make<eCameraEffect>();
            for (int i = 0; i < kLayers; ++i) {
                auto* layer = static_cast<eCameraEffectLayer*>(eCameraEffectLayer::New(&pool, effect));
                layer->m_material = cHandleT<eMaterial>(material);
                effect->AddLayer(layer);
            }
            effects.push_back(effect);
            // Fades of 1 to 8 seconds, half of them fading out from full strength.
            const cTimeValue fade = cTimeValue::kTicksPerSecond * (slot + 1);
            camera.GetCameraEffects().EnableEffect(slot, true, slot % 2 ? cTimeValue(0) : fade,
                                                   cHandleT<eCameraEffect>(effect));
            if (slot % 2) camera.GetCameraEffects().EnableEffect(slot, false, fade, cHandleT<eCameraEffect>());
        }
    }
    ~Scene() {
        for (cObject* o : made) delete o;
        eDrawContext::Uninitialize();
    }
    template <typename T>
    T* Make() {
        T* o = static_cast<T*>(T::New(&pool, nullptr));
        o->SetGUID(cGUID(0xBEC, static_cast<uint32_t>(made.size() + 1)));
        cManager::Add(o);
        made.insert(made.begin(), o);
        return o;
    }

    cDynamicMemPool pool;
    eMaterialType* type = nullptr;
    eRenderPass* pass = nullptr;
    eMaterialTemplate* tmpl = nullptr;
    eMaterial* material = nullptr;
    eRenderer* renderer = nullptr;
    std::vector<eCameraEffect*> effects;
    std::vector<cObject*> made;
    eCamera camera{0};
};

void BM_UpdateEightSlots(benchmark::State& state) {
    Scene scene;
    eCameraEffectMgr& slots = scene.camera.GetCameraEffects();
    for (auto _ : state) {
        slots.Update(1);
        benchmark::DoNotOptimize(slots.GetEntry(7).weight);
    }
    state.SetItemsProcessed(state.iterations() * eCameraEffectMgr::kNumSlots);
}
BENCHMARK(BM_UpdateEightSlots);

void BM_AddDrawInfosEightSlots(benchmark::State& state) {
    Scene scene;
    eDrawContext dc;
    const eCameraEffectMgr& slots = scene.camera.GetCameraEffects();
    for (auto _ : state) {
        dc.Reset(1, 0x3000);
        dc.AddPrimaryCull(cHandleT<eRenderer>(scene.renderer), scene.camera, eViewport(0, 0, 640, 480),
                          scene.camera.GetWorldFrustum(), mVec3(0, 0, 0), false, 1, 1, nullptr, 0, nullptr, nullptr, 0,
                          0);
        // The view's groups become current as its cull leaves them.
        dc.Cull(false, 0.0f, 0);
        for (int i = 0; i < kCallsPerView; ++i) slots.AddDrawInfos(dc, scene.camera);
        benchmark::DoNotOptimize(dc.GetNumDrawInfos());
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerView);
    state.counters["infos"] = static_cast<double>(dc.GetNumDrawInfos());
}
BENCHMARK(BM_AddDrawInfosEightSlots);

}  // namespace
