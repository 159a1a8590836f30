// Lights: the frame update of 1,000 active light instances, half of them animated
// by looping curves and half settled (only the animated ones are updated), the
// bit-stream state of 1,000 lights written and read back, as saves and replication
// carry it, one view culling 1,000 lights, half of them shadowed, and a light-colour
// pass over a whole 640 x 480 screen lit from the frame buffer's depth. No
// well-known library does any of these jobs, so the figures stand alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/cFactory.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "effects/eLight.h"
#include "effects/eLightInstance.h"
#include "effects/eLightTemplate.h"
#include "math/eGraphObject.h"
#include "platform/eConfigWii.h"
#include "render/eMaterial.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "render/eRendererLightSet.h"
#include "sdk/gx.h"
#include "sdk/hostcontrol_gx.h"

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

// --- Culling -------------------------------------------------------------------------------------

namespace {

// A light kind with one lighting material, as every kind answers with its own.
class BenchLight : public eLight {
    cDECLARE_TYPE(BenchLight)
    explicit BenchLight(cBase* owner) : eLight(owner) {}
    void AssignCopy(const cBase*) override {}
    void Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const override {}
    const eMaterial* GetMaterial(eDrawContext&, const eCamera&, int) const override { return material; }
    bool UseCubeMapShadowBuffer(int) const override { return cube; }
    const eMaterial* material = nullptr;
    bool cube = false;
};

}  // namespace

cDEFINE_TYPE(BenchLight, eLight, 0xB04C0002u, "Bench Light", nullptr, nullptr, 16, 0);

namespace {

unsigned int s_guids = 0;

// Made in the pool and registered, so that handles to it resolve; `owned` deletes it.
template <typename T>
T* Registered(cMemPool* pool, std::vector<cBase*>* owned) {
    T* o = static_cast<T*>(T::New(pool, nullptr));
    o->SetGUID(cGUID(0xB04C0100u, ++s_guids));
    cManager::Add(o);
    owned->push_back(o);
    return o;
}

// A renderer configuration with one pass, a view renderer with its light set and
// shadow renderers, and 1,000 lights spread over a 40 x 25 grid in front of the
// camera: a quarter without shadows, a quarter unshadowed by type, a quarter with
// cached 2-D maps and a quarter with dynamic cube maps of 512 texels (the level of
// detail shrinks the far ones).
struct CullScene {
    cDynamicMemPool pool{"BenchLightCull", 8u << 20, 0, 1.0f};
    std::optional<eConfigWii> engine;
    eRenderer* renderer = nullptr;
    eOmniLightTemplate* templates[3] = {};
    std::vector<BenchLight*> lights;
    std::vector<cBase*> owned;
    eCamera camera{0};
    eViewport viewport{0, 0, 640, 480};

    CullScene() {
        engine.emplace(nullptr);
        eRendererConfig* config = eRendererConfig::Create();
        if (!config) abort();
        eRenderPass* pass = Registered<eRenderPass>(&pool, &owned);
        pass->SetIndex(0);
        config->m_renderPasses.InsertAt(0, cHandleT<eRenderPass>(pass));
        eDrawContext::Initialize();

        eMaterialType* type = Registered<eMaterialType>(&pool, &owned);
        eMaterialTemplate* tmpl = Registered<eMaterialTemplate>(&pool, &owned);
        tmpl->m_materialType = cHandleT<eMaterialType>(type);
        tmpl->RebuildShaders(&pool);
        eMaterial* lighting = Registered<eMaterial>(&pool, &owned);
        lighting->m_template = cHandleT<eMaterialTemplate>(tmpl);
        eMaterial* mask = Registered<eMaterial>(&pool, &owned);
        mask->m_template = cHandleT<eMaterialTemplate>(tmpl);
        eRendererLightSet* set = Registered<eRendererLightSet>(&pool, &owned);
        set->SetMaterial(eRendererLightSet::kLightMask, cHandleT<eMaterial>(mask));

        eRenderer* shadows = Registered<eRenderer>(&pool, &owned);
        renderer = Registered<eRenderer>(&pool, &owned);
        for (eRenderer* r : {shadows, renderer}) {
            eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(&pool, r));
            bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(pass), cHandleT<eMaterialLayer>(), 0);
            r->AddEntry(bin);
        }
        renderer->SetLightSet(cHandleT<eRendererLightSet>(set));
        renderer->SetShadowRenderers(cHandleT<eRenderer>(shadows), cHandleT<eRenderer>(shadows));

        const eLightTypeTemplate::eShadowType methods[3] = {eLightTypeTemplate::kShadowNone,
                                                            eLightTypeTemplate::kShadowCached,
                                                            eLightTypeTemplate::kShadowDynamic};
        for (int t = 0; t < 3; ++t) {
            templates[t] = static_cast<eOmniLightTemplate*>(eOmniLightTemplate::New(&pool, nullptr));
            templates[t]->m_shadow.type = methods[t];
            templates[t]->m_shadow.size = static_cast<eLightTypeTemplate::eShadowMapSize>(512);
        }
        for (int i = 0; i < kLights; ++i) {
            BenchLight* light = new (&pool, __FILE__, __LINE__) BenchLight(nullptr);
            const int kind = i % 4;
            light->SetTemplate(templates[kind < 2 ? 0 : kind - 1]);
            light->Reset(&pool, true);
            light->material = lighting;
            light->cube = kind == 3;
            mOCS frame = mOCS::Identity();
            frame.position.Set(static_cast<float>(i % 40) * 4.0f - 80.0f, 8.0f + static_cast<float>(i / 40) * 6.0f,
                               0.0f);
            light->SetLocalToWorld(frame);
            light->SetVisVolume(mVec3(0.0f, 0.0f, 0.0f), 4.0f);
            light->GetLocalToWorld();
            light->CopyUpdateToDrawState();
            lights.push_back(light);
        }
        mFrustum f;
        f.SetFOV(90.0f, 67.5f, 1.0f, 1000.0f);
        camera.SetFrustum(f);
        camera.SetViewport(&viewport, false);
    }
    ~CullScene() {
        for (BenchLight* l : lights) delete l;
        for (eOmniLightTemplate* t : templates) delete t;
        eDrawContext::Uninitialize();
        eRendererConfig::Uninitialize();
        for (auto o = owned.rbegin(); o != owned.rend(); ++o) delete *o;
        engine.reset();
    }
};

void BM_CullLights(benchmark::State& state) {
    CullScene scene;
    eDrawContext dc;
    dc.SetDefaults();
    int queued = 0, subCulls = 0;
    for (auto _ : state) {
        dc.Reset(1, 0x3000);
        dc.AddPrimaryCull(cHandleT<eRenderer>(scene.renderer), scene.camera, scene.viewport,
                          scene.camera.GetWorldFrustum(), scene.camera.GetPosition(), false, 1, 1, nullptr, 0,
                          nullptr, nullptr, 0, 0);
        dc.Cull(false, 0.0f, 0);
        for (const BenchLight* light : scene.lights) dc.Cull(light);
        queued = dc.GetNumDrawInfos();
        subCulls = dc.GetNumSubCulls();
    }
    if (queued != kLights) state.SkipWithError("not every light queued its draw info");
    state.counters["subculls"] = subCulls;
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_CullLights)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

// --- The light-colour pass ------------------------------------------------------------------------

namespace {

// A 90 x 67.5-degree view (near 1, far 1000) 1.5 above a floor that fills the lower
// half of the screen, sky above; a light of radius 10, full strength within 2.5, 4
// above the floor 8 ahead, its scissor the whole screen ("lit": the share of the
// screen it reaches).
void BM_LightColourPass(benchmark::State& state) {
    cDynamicMemPool pool{"BenchLightPass", 1u << 16, 0, 1.0f};
    const int width = 640, height = 480;
    const float n = 1.0f, f = 1000.0f, top = 0.75f;  // tan 33.75 degrees
    for (int y = 0; y < height; ++y) {
        // The row's height on the near plane; a row below the horizon shows the floor
        // 1.5 / -up ahead.
        const float up = top - (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * 2.0f * top;
        u32 z = 0xFFFFFF;
        if (up < 0.0f) {
            const double ahead = 1.5 / -static_cast<double>(up);
            z = static_cast<u32>(std::lround(f / (f - n) * (1.0 - n / ahead) * 16777215.0));
        }
        for (int x = 0; x < width; ++x) {
            host::SetGXEfbPixel(static_cast<u32>(x), static_cast<u32>(y), GXColor{90, 90, 90, 255});
            host::SetGXEfbDepth(static_cast<u32>(x), static_cast<u32>(y), z);
        }
    }
    eCamera camera{0};
    eViewport viewport{0, 0, width, height};
    mFrustum frustum;
    frustum.SetFOV(90.0f, 67.5f, n, f);
    camera.SetFrustum(frustum);
    camera.SetViewport(&viewport, false);
    eDrawContext dc;
    dc.SetLightColor(mVec4(0.4f, 0.25f, 0.1f, 1.0f));
    dc.SetLightPosition(mVec3(0.0f, 8.0f, 2.5f));
    dc.SetLightRadius(0.1f, 10.0f, 0.25f);
    eMaterial* material = static_cast<eMaterial*>(eMaterial::New(&pool, nullptr));
    material->EditPlatformData().lightColour = true;
    material->EditPlatformData().colors[0] = eColor(0xFF, 0xFF, 0xFF, 0xFF);
    // The share of the screen the light reaches, from a first pass.
    eLight::DrawPassPlatform(dc, camera, viewport, *material);
    int lit = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) lit += host::GXEfbPixel(static_cast<u32>(x), static_cast<u32>(y)).r != 90;
    state.counters["lit"] = static_cast<double>(lit) / (width * height);
    for (auto _ : state) {
        if (!eLight::DrawPassPlatform(dc, camera, viewport, *material)) state.SkipWithError("no light-colour pass");
        benchmark::ClobberMemory();
    }
    delete material;
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_LightColourPass)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
