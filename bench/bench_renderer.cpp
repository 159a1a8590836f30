// Renderer data and the entry walk: reading a renderer configuration that names
// 50 renderers of 16 render bins each (with their pass and material types, every
// renderer from its own file), and drawing one view of such a renderer whose 16
// bins hold 5,000 draw infos through Begin, the entries' selections and draws, and
// End.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "platform/eConfigWii.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"
#include "sdk/gx.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/RenderWriter.h"

namespace {

// Puts a renderer data set on a disc folder, then times either loading it or drawing one filled
// view with it. RendererData writes the files in its constructor, and Load must succeed before the
// draw benchmark can take its renderer from the first slot of the loaded configuration. The
// geometry drawn there does almost nothing, so the time goes to the context's own walk. kBins ties
// the halves together: it is the number of bins written to the files and also the range from which
// draw infos pick a group.
constexpr int kRenderers = 50;
constexpr int kBins = 16;
constexpr int kInfos = 5000;
constexpr int kGeoms = 200;
constexpr uint32_t kSet = 0xBE210000u;

// Both numbers are printed as eight upper-case hex digits, so decimal ids look different on disc:
// material type 100 becomes "MaterialTypes/BE21000000000064.mtp".
std::string FileName(const char* dir, uint32_t n, const char* ext) {
    char text[64];
    snprintf(text, sizeof text, "%s/%08X%08X.%s", dir, kSet, n, ext);
    return text;
}

// The data set on a disc folder: the configuration (version 99), renderers 1 to
// 50, material types 100 to 115 and pass 200.
struct RendererData {
    RendererData() {
        cFile::SetDataDirectory("");
        // Held in an optional so that the engine starts here, after the data directory is set, and
        // not during member construction.
        engine.emplace(nullptr);
        const render::Ref pass{render::kRenderPassTypeId, kSet, 200, true};
        render::RendererDesc r;
        render::BufferDesc buffer;
        buffer.key = 1;
        r.buffers = {render::BufferRecord(buffer)};
        // Each turn adds a bin and writes the material type file it refers to, both from 100 + t,
        // so no reference is left without a file: t = 0 gives 100 and t = 15 gives 115.
        for (uint32_t t = 0; t < kBins; ++t) {
            render::BinDesc bin;
            bin.entry.output = 1;
            bin.materialType = {render::kMaterialTypeTypeId, kSet, 100 + t, true};
            bin.pass = pass;
            r.entries.push_back(render::BinRecord(bin));
            disc.Write(FileName("MaterialTypes", 100 + t, "mtp"),
                       fixture::ObjectFileBytes(false, render::kMaterialTypeTypeId, kSet, 100 + t, "Type", 0,
                                                [](fixture::DataFileWriter& w) {
                                                    render::WriteMaterialType(w, render::MaterialTypeDesc());
                                                }));
        }
        render::RendererConfigDesc config;
        config.passes = {pass};
        for (uint32_t n = 1; n <= kRenderers; ++n) {
            config.renderers.push_back({render::kRendererTypeId, kSet, n, true});
            // Every renderer file gets the same body from r; only the id in the file name and in
            // the object header differs.
            disc.Write(FileName("Renderers", n, "ren"),
                       fixture::ObjectFileBytes(false, render::kRendererTypeId, kSet, n, "Renderer", 0,
                                                [&](fixture::DataFileWriter& w) { render::WriteRenderer(w, r); }));
        }
        // The draw benchmark reads this slot back as m_renderer[0], so it draws with renderer 1.
        config.renderer[0] = config.renderers[0];
        config.defaultPass = pass;
        disc.Write(FileName("RenderPasses", 200, "rps"),
                   fixture::ObjectFileBytes(false, render::kRenderPassTypeId, kSet, 200, "Pass", 0,
                                            [](fixture::DataFileWriter& w) {
                                                render::WriteRenderPass(w, render::PassDesc());
                                            }));
        // The file name spells out the two ids passed below, 1 and 1, in the eight-digit form that
        // FileName uses. Changing one means changing the other.
        disc.Write("RenderConfig/0000000100000001.rcfg",
                   fixture::ObjectFileBytes(false, render::kRendererConfigTypeId, 1, 1, "RendererConfig", 0,
                                            [&](fixture::DataFileWriter& w) {
                                                render::WriteRendererConfig(w, config);
                                            }));
    }
    // The configuration is taken down while the engine still stands. The disc folder goes last,
    // because members are destroyed after this body has run.
    ~RendererData() {
        eRendererConfig::Uninitialize();
        engine.reset();
    }

    // A fresh configuration read from the folder; null when the read failed.
    static eRendererConfig* Load() {
        // The caller doesn't own the result: the destructor's Uninitialize call releases the
        // configuration, including one that was created but failed to load.
        eRendererConfig* config = eRendererConfig::Create();
        return config && config->Load() ? config : nullptr;
    }

    fixture::DiscFolder disc;
    std::optional<eConfigWii> engine;
};

void BM_ReadRendererConfig(benchmark::State& state) {
    RendererData data;
    for (auto _ : state) {
        eRendererConfig* config = RendererData::Load();
        // A load that finds fewer than 50 renderers would otherwise show up as a fast time. The
        // break is needed because SkipWithError doesn't leave the loop by itself.
        if (!config || config->m_renderers.GetSize() != kRenderers) {
            state.SkipWithError("the configuration did not read");
            break;
        }
        benchmark::DoNotOptimize(config);
    }
    // The rate is in renderers, although each iteration also covers the configuration, pass and
    // material types.
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_ReadRendererConfig)->Unit(benchmark::kMillisecond);

class BenchGeom : public eStaticGeom {
public:
    explicit BenchGeom(cBase* owner) : eStaticGeom(owner) {}
    void AssignCopy(const cBase*) override {}
    // Left empty because the draw benchmark adds its infos by hand with AddInfoEx.
    void Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int,
              unsigned int) const override {}
    void Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const override {
        // A compiler barrier that emits no work of its own, so the cost of a draw is little more
        // than the virtual call.
        benchmark::ClobberMemory();
    }
};

class BenchTemplate : public eStaticGeomTemplate {
public:
    explicit BenchTemplate(cBase* owner) : eStaticGeomTemplate(owner) {}
    void AssignCopy(const cBase*) override {}
    const cType* GetInstanceType() const override { return nullptr; }
};

void BM_DrawViewThroughEntries(benchmark::State& state) {
    RendererData data;
    // Needed for its side effect: s_pRendererConfig is dereferenced below, so going on after a
    // failed load isn't possible.
    if (!RendererData::Load()) {
        state.SkipWithError("the configuration did not read");
        return;
    }
    struct alignas(32) Fifo {
        unsigned char bytes[GX_FIFO_MINSIZE];
    };
    // Static because the graphics library goes on using this memory after GXInit returns; the
    // 32-byte alignment is what GXInit asks for.
    static Fifo fifo;
    GXInit(&fifo, sizeof fifo);
    eVideoPlatform::s_renderMode = GXNtsc480IntDf;
    eVideoPlatform::ConfigureVertexFormats();
    eVideoPlatform::ResetState();
    eDrawContext::Initialize();

    // Declared ahead of the geoms and their template, which live in its 4 MB (1 << 22 bytes).
    cDynamicMemPool pool("BenchRenderer", 1u << 22, 0, 1.0f);
    BenchTemplate* tmpl = new (&pool, __FILE__, __LINE__) BenchTemplate(nullptr);
    std::vector<BenchGeom*> geoms;
    for (int i = 0; i < kGeoms; ++i) {
        geoms.push_back(new (&pool, __FILE__, __LINE__) BenchGeom(nullptr));
        geoms.back()->SetTemplate(tmpl);
    }
    const cHandleT<eRenderer> renderer = eRendererConfig::s_pRendererConfig->m_renderer[0];
    eCamera camera(0);
    eDrawContext dc;
    // The fixed seed repeats the same number sequence on every run. It isn't reseeded per
    // iteration, so successive views differ in their mix of infos.
    std::mt19937 random(21);
    for (auto _ : state) {
        // Refilling the view is kept out of the measurement; only dc.Draw() is timed.
        state.PauseTiming();
        dc.Reset(1, 0x3000);
        dc.AddPrimaryCull(renderer, camera, eViewport(0, 0, 640, 480), camera.GetWorldFrustum(), mVec3(0, 0, 0),
                          false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        dc.ResetCullGroups(0x3000);
        eDrawContext::ePrimaryCull* view = dc.GetPrimaryCull(0);
        // The remainder keeps the group index within 0 to 15. On average a group gets about 312
        // infos (5,000 / 16) and a geom is drawn 25 times (5,000 / 200).
        for (int i = 0; i < kInfos; ++i)
            dc.AddInfoEx(view->groups[random() % kBins], nullptr, nullptr, eMaterialRenderState::kBlendOpaque, 0, 0,
                         0, static_cast<int>(random() % 3), 0, geoms[random() % kGeoms], 0, nullptr,
                         static_cast<float>(random() % 1000), 1.0f, 0x7F);
        state.ResumeTiming();
        dc.Draw();
    }
    state.SetItemsProcessed(state.iterations() * kInfos);
    // Geoms are deleted before the template they point to, and both before the pool leaves scope.
    for (BenchGeom* g : geoms) delete g;
    delete tmpl;
    eDrawContext::Uninitialize();
}
BENCHMARK(BM_DrawViewThroughEntries)->Unit(benchmark::kMicrosecond);

}  // namespace
