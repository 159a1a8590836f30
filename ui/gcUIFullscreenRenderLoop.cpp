// The full-screen loop body over all viewports.
#include "ui/gcUIFullscreenRenderLoop.h"

#include "audio/eAudio.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcGame.h"
#include "game/gcInterfaceHooks.h"
#include "platform/eInput.h"
#include "platform/eUser.h"
#include "platform/eVideo.h"
#include "render/eDrawContext.h"
#include "render/eRenderLoop.h"
#include "ui/gcSystemUI.h"
#include "ui/gcUI.h"
#include "ui/gcUITemplate.h"
#include "ui/gcViewport.h"

void (*gcUIFullscreenRenderLoop::s_netUpdate)(cTimeValue) = nullptr;

gcUIFullscreenRenderLoop::gcUIFullscreenRenderLoop(gcUITemplate* uiTemplate) : m_pTemplate(uiTemplate) {}

// A loop made with a template opens it as a dialog once the interface has dialogs;
// until then every loop drives the viewports.
gcUIFullscreenRenderLoop::~gcUIFullscreenRenderLoop() {}

void gcUIFullscreenRenderLoop::Update(cTimeValue dt) {
    eInput::Update(dt, true, true);
    // The game's update runs the system dialogs; without a game they run here.
    if (gcGame::s_pGame)
        gcGame::s_pGame->Update(dt);
    else
        gcSystemUI::s_instance.Update();
    if (s_netUpdate) s_netUpdate(dt);
    gcViewport::UpdateAll(dt, true, false);
    eAudio::Update(dt, 0, nullptr, nullptr);
    eUser::Update(dt);
}

void gcUIFullscreenRenderLoop::PostUpdate() {
    gcUI::FreeAllDestroyed();
    gcViewport::CopyUpdateToDrawState();
}

bool gcUIFullscreenRenderLoop::Draw(eDrawContext& dc) {
    dc.SetDefaults();
    if (!dc.BeginFrame()) return false;
    dc.Clear(eDrawContext::kClearColor | eDrawContext::kClearDepth | eDrawContext::kClearStencil, 0, 1.0f, 0,
             nullptr);
    eVideo::Draw(dc);
    dc.EndFrame();
    return true;
}

void gcUIFullscreenRenderLoop::DrawExternal(eDrawContext& dc) { Draw(dc); }

bool gcUIOpenDialogExitCheck::ExitRenderLoop() const { return !gcViewport::HasOpenUIDialogs(); }

// --- The game flow's hooks --------------------------------------------------------------------

namespace {

int RunLoadingScreenLoop(const gcBackgroundLoader& loader) {
    gcUIFullscreenRenderLoopT<gcBackgroundLoader> body(nullptr, loader);
    eRenderLoopT<gcUIFullscreenRenderLoopT<gcBackgroundLoader>> loop(body);
    loop.Run();
    return loop.GetNumFrames();
}

// Any exit check the game flow hands over.
struct gcHookedExitCheck {
    bool (*check)(const void*);
    const void* user;
    bool ExitRenderLoop() const { return check(user); }
};

int RunHookedLoop(cObject* uiTemplate, bool (*check)(const void*), const void* user) {
    const gcHookedExitCheck exitCheck{check, user};
    gcUIFullscreenRenderLoopT<gcHookedExitCheck> body(dcast<gcUITemplate*>(uiTemplate), exitCheck);
    eRenderLoopT<gcUIFullscreenRenderLoopT<gcHookedExitCheck>> loop(body);
    loop.Run();
    return loop.GetNumFrames();
}

int RunFrontEndLoop() {
    const gcUIOpenDialogExitCheck exitCheck;
    gcUIFullscreenRenderLoopT<gcUIOpenDialogExitCheck> body(nullptr, exitCheck);
    eRenderLoopT<gcUIFullscreenRenderLoopT<gcUIOpenDialogExitCheck>> loop(body);
    loop.Run();
    return loop.GetNumFrames();
}

[[maybe_unused]] const bool s_bGameFlowHooked =
    (gcInterfaceHooks::s_viewportsAddToWorld = &gcViewport::AddToWorld,
     gcInterfaceHooks::s_viewportsRemoveFromWorld = &gcViewport::RemoveFromWorld,
     gcInterfaceHooks::s_pausesGame = &gcViewport::PausesGame,
     gcInterfaceHooks::s_runLoadingScreenLoop = &RunLoadingScreenLoop,
     gcInterfaceHooks::s_systemUIUpdate = [] { gcSystemUI::s_instance.Update(); },
     gcInterfaceHooks::s_runFullscreenLoop = &RunHookedLoop, gcInterfaceHooks::s_runFrontEndLoop = &RunFrontEndLoop,
     gcInterfaceHooks::s_resetViewports = &gcViewport::ResetAll,
     gcInterfaceHooks::s_initializeViewports = &gcViewport::InitializeViewports,
     gcInterfaceHooks::s_closeAllDialogs =
         [] {
             gcViewport::CloseAllDialogs(true);
             gcUI::FreeAllDestroyed();
         },
     gcInterfaceHooks::s_viewportsUpdateAll = &gcViewport::UpdateAll,
     gcInterfaceHooks::s_viewportsCopyUpdateToDrawState = &gcViewport::CopyUpdateToDrawState,
     gcInterfaceHooks::s_viewportDraw =
         [](int i, eDrawContext& dc) {
             if (const gcViewport* v = gcViewport::Get(i)) v->Draw(dc);
         },
     gcInterfaceHooks::s_drawFullscreen = &gcViewport::DrawFullscreen,
     gcInterfaceHooks::s_getListeners = &gcViewport::GetListeners,
     gcInterfaceHooks::s_setDefaultEnvironments = &gcViewport::SetDefaultEnvironments,
     gcInterfaceHooks::s_viewportCamera = [](int i) -> gcCamera* {
         gcViewport* v = gcViewport::Get(i);
         return v ? &v->GetCamera() : nullptr;
     },
     gcInterfaceHooks::s_viewportActive = [](int i) {
         const gcViewport* v = gcViewport::Get(i);
         return v && v->IsActive();
     },
     gcInterfaceHooks::s_viewportShowsWorld = [](int i) {
         const gcViewport* v = gcViewport::Get(i);
         return v && v->IsEnabled3D();
     },
     gcInterfaceHooks::s_freeDestroyedInterfaces = [] { gcUI::FreeAllDestroyed(); },
     gcInterfaceHooks::s_cleanDynamicInterfaces = [](unsigned int mask) { gcUI::CleanDynamicAll(mask); }, true);

}  // namespace
