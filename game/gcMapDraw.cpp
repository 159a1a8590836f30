// The map's picture: up to four split-screen viewports of the world, each with its
// interface layer, then the full-screen layer and the overlays; viewport 5 on a second
// screen. Drawing reads only draw state, so it may run on the render thread while the
// main thread updates the next frame.
#include "game/gcCamera.h"
#include "game/gcFrameTimes.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "platform/eConfigBase.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eRenderTarget.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "scene/eWorld.h"

bool (*gcInterfaceHooks::s_viewportActive)(int) = nullptr;
bool (*gcInterfaceHooks::s_viewportShowsWorld)(int) = nullptr;
void (*gcInterfaceHooks::s_viewportsUpdateAll)(cTimeValue, bool, bool) = nullptr;
void (*gcInterfaceHooks::s_viewportsCopyUpdateToDrawState)() = nullptr;
void (*gcInterfaceHooks::s_viewportDraw)(int, eDrawContext&) = nullptr;
void (*gcInterfaceHooks::s_viewportRefTextures)(int, eDrawContext&, bool) = nullptr;
void (*gcInterfaceHooks::s_drawFullscreen)(eDrawContext&) = nullptr;
int (*gcInterfaceHooks::s_getListeners)(mOCS*, mVec3*, int) = nullptr;
void (*gcInterfaceHooks::s_setDefaultEnvironments)() = nullptr;
void (*gcInterfaceHooks::s_freeDestroyedInterfaces)() = nullptr;
void (*gcInterfaceHooks::s_cleanDynamicInterfaces)(unsigned int) = nullptr;

namespace {

constexpr int kNumSplitViewports = 4;
constexpr int kExternalViewport = 5;
constexpr unsigned short kMapCullMask = 1;
constexpr unsigned int kMapGeomMask = 0x3000;

const eCamera* DrawCameraOf(int index) {
    const gcCamera* camera = gcInterfaceHooks::ViewportCamera(index);
    return camera ? &camera->GetDrawCamera() : nullptr;
}

// The context's world, the flat cull when the renderer configuration wants one, the
// defaults, and each listed viewport that shows the world reset and pre-culled.
void BeginMapContext(eDrawContext& dc, eWorld* world, const int* viewports, int count) {
    dc.SetWorld(world);
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    if (config && config->m_bFlatCull && world) dc.SetFlatCull(world->GetFlatCull());
    dc.SetDefaults();
    for (int k = 0; k < count; ++k) {
        if (!gcInterfaceHooks::ViewportShowsWorld(viewports[k])) continue;
        if (const eCamera* camera = DrawCameraOf(viewports[k])) {
            dc.Reset(kMapCullMask, kMapGeomMask);
            dc.PreCull(*camera);
        }
    }
}

}  // namespace

void gcMap::DrawViewport(eDrawContext& dc, int index) {
    const eCamera* camera = DrawCameraOf(index);
    if (!camera) return;
    dc.Reset(kMapCullMask, kMapGeomMask);
    dc.BeginOcclusion(*camera);
    // The view is made even without the world: its interface layer draws through it.
    dc.AddPrimaryCull(eDrawContext::GetCurrentRendererHandle(), *camera, camera->GetViewport(),
                      camera->GetWorldFrustum(), camera->GetPosition(), false, 1, 1, nullptr, 0, &gcMap::LastDraw,
                      nullptr, static_cast<unsigned int>(index), 0);
    gcInterfaceHooks::ViewportRefTextures(index, dc, true);
    if (gcInterfaceHooks::ViewportShowsWorld(index)) dc.Cull(false, 0.0f, 0);
    dc.Draw();
    dc.EndOcclusion();
}

bool gcMap::Draw(eDrawContext& dc) {
    gcFrameTimes::gcDrawScope timed;
    int active[kNumSplitViewports];
    int count = 0;
    for (int i = 0; i < kNumSplitViewports; ++i)
        if (gcInterfaceHooks::ViewportActive(i)) active[count++] = i;
    BeginMapContext(dc, m_pWorld, active, count);

    const bool split = count > 1;
    eVideo::EnableSplitScreen(split);
    const eConfigBase* config = eConfigBase::s_pInstance;
    dc.SetSplitScreenFactor(split && config ? config->fSplitScreenFactor : 1.0f);

    if (!dc.BeginFrame()) return false;
    for (int k = 0; k < count; ++k) DrawViewport(dc, active[k]);
    if (split && eRenderTargetMgr::HasExternalFramebuffer()) dc.DrawSplitScreen();
    gcInterfaceHooks::DrawFullscreen(dc);
    eVideo::Draw(dc);
    dc.EndFrame();
    return true;
}

bool gcMap::DrawExternal(eDrawContext& dc) {
    if (!gcInterfaceHooks::ViewportActive(kExternalViewport)) return false;
    const int only[1] = {kExternalViewport};
    BeginMapContext(dc, m_pWorld, only, 1);
    eVideo::EnableSplitScreen(false);
    dc.SetSplitScreenFactor(1.0f);

    if (!dc.BeginFrame()) return false;
    dc.Reset(kMapCullMask, kMapGeomMask);
    // The second screen is drawn at the frame buffer's size whatever the renderer's.
    eRenderer* renderer = eDrawContext::GetCurrentRendererHandle().Get();
    int maxWidth = 0, maxHeight = 0;
    if (renderer) {
        maxWidth = renderer->GetMaxWidth();
        maxHeight = renderer->GetMaxHeight();
        int width = 0, height = 0;
        eVideo::GetBufferWidthHeight(&width, &height);
        renderer->SetMaxWidthHeight(width, height);
    }
    DrawViewport(dc, kExternalViewport);
    if (renderer) renderer->SetMaxWidthHeight(maxWidth, maxHeight);
    dc.EndFrame();
    return true;
}

void gcMap::LastDraw(eDrawContext& dc, const eCamera&, const eViewport&, int, unsigned int viewportIndex,
                     unsigned int) {
    const int index = static_cast<int>(viewportIndex);
    gcInterfaceHooks::ViewportDraw(index, dc);
    gcInterfaceHooks::ViewportRefTextures(index, dc, false);
}

void gcMap::CopyUpdateToDrawState() {
    if (m_pWorld) m_pWorld->CleanGeomStateChangedList();
    gcInterfaceHooks::ViewportsCopyUpdateToDrawState();
}
