// Interface layers: 1,024 draw-list commands queued into one layer and applied at
// its copy to draw state (the whole static pool, moving four dialogs about); and a
// frame of the interface layers (four split-screen viewports and the full-screen
// layer; the other two viewports stay inactive without an external screen) with
// both faders of each fading and drawing: the update, the copy and the draw. No
// peer library does this work: the figures stand alone.
#include <benchmark/benchmark.h>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "platform/eConfigBase.h"
#include "platform/eDisplayList.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eMaterialType.h"
#include "sdk/gx.h"
#include "sdk/hostcontrol_gx.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"

namespace {

void BM_DrawListCommands(benchmark::State& state) {
    gcUIDialog* t = static_cast<gcUIDialog*>(gcUIDialog::New(nullptr, nullptr));
    gcUI layer(nullptr, 0);
    gcUIDialogInstance* dialogs[4];
    for (gcUIDialogInstance*& d : dialogs) {
        gcEventParams params;
        d = layer.OpenDialog(t, nullptr, nullptr, params, gcEventStackData());
    }
    layer.HandleDrawListCmds();
    for (auto _ : state) {
        for (int i = 0; i < gcUI::kNumDrawCmds; ++i) {
            const gcUI::gcDrawListCmdType kind = i & 1 ? gcUI::kCmdInsertBefore : gcUI::kCmdInsertAfter;
            layer.AddDrawListCmd(kind, dialogs[i & 3], dialogs[(i + 1 + (i >> 2)) & 3]);
        }
        layer.HandleDrawListCmds();
        benchmark::DoNotOptimize(layer.GetFirstDrawn());
    }
    state.SetItemsProcessed(state.iterations() * gcUI::kNumDrawCmds);
    layer.CloseAllDialogs(true);
    delete t;
}
BENCHMARK(BM_DrawListCommands);

struct alignas(32) Fifo {
    unsigned char bytes[GX_FIFO_MINSIZE];
};
Fifo g_fifo;

// Five layers, each with a fading letterbox and screen fader of one flat material.
struct Frame {
    cDynamicMemPool pool{"BenchUILayers", 1u << 16, cMemAllocator::kTolerateFailure, 1.0f};
    eMaterialTemplate* tmpl = nullptr;
    eMaterial* material = nullptr;

    Frame() {
        host::ResetGX();
        GXInit(&g_fifo, sizeof g_fifo);
        eVideoPlatform::s_renderMode = GXNtsc480IntDf;
        eVideoPlatform::ConfigureVertexFormats();
        eVideoPlatform::ResetState();
        eDisplayList::Initialize();
        eVideoPlatform::s_nFBWidth = 640;
        eVideoPlatform::s_nFBHeight = 480;
        tmpl = static_cast<eMaterialTemplate*>(eMaterialTemplate::New(&pool, nullptr));
        tmpl->SetGUID(cGUID(0xB0, 1));
        cManager::Add(tmpl);
        material = static_cast<eMaterial*>(eMaterial::New(&pool, nullptr));
        material->SetGUID(cGUID(0xB0, 2));
        cManager::Add(material);
        material->m_template = cHandleT<eMaterialTemplate>(tmpl);
        gcViewport::Initialize();
        gcViewport::SetConfiguration(gcViewport::kConfigQuad);
        gcViewport::CopyUpdateToDrawState();
    }
    ~Frame() {
        gcViewport::UninitializeViewports();
        delete material;
        delete tmpl;
        eDisplayList::Uninitialize();
    }
    // A long fade in on every fader, so that both stay active and keep moving.
    void Fade(gcUI& ui) {
        for (gcUI::gcFader* f : {&ui.GetLetterboxFader(), &ui.GetScreenFader()})
            f->Fade(true, true, false, cHandleT<eMaterial>(material), 0.0f, 1 << 30, nullptr, cHandle(),
                    gcEventStackData());
    }
};

void BM_InterfaceFrame(benchmark::State& state) {
    Frame frame;
    for (int i = 0; i < 4; ++i) frame.Fade(gcViewport::Get(i)->GetUI());
    frame.Fade(gcUI::s_fullscreenUI);
    eDrawContext dc;
    for (auto _ : state) {
        gcViewport::UpdateAll(20, false, false);
        gcViewport::CopyUpdateToDrawState();
        gcViewport::DrawAll(dc);
        eDisplayList::Flip();
    }
    state.SetItemsProcessed(state.iterations());
    gcUI::s_fullscreenUI.GetLetterboxFader().Reset();
    gcUI::s_fullscreenUI.GetScreenFader().Reset();
}
BENCHMARK(BM_InterfaceFrame);

}  // namespace
