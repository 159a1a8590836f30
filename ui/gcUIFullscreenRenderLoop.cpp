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
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"

// Supplies the update, post-update and draw steps of a full-screen loop, for a single dialog
// opened from a template or, without one, for all viewports. The steps ask GetDialog afresh, so
// the loop changes over to the viewports once the handle yields nothing. Update works on live
// state and PostUpdate copies it for drawing. The rest of the code wraps this body with different
// exit checks and fills the gcInterfaceHooks pointers through which the game flow reaches the
// viewports and the system dialogs.
void (*gcUIFullscreenRenderLoop::s_netUpdate)(cTimeValue) = nullptr;

gcUIFullscreenRenderLoop::gcUIFullscreenRenderLoop(gcUITemplate* uiTemplate) {
    // Without a template the handle stays empty and the loop runs the viewports.
    if (!uiTemplate) return;
    gcEventParams params;
    m_dialog = cHandleT<gcUIDialogInstance>(
        gcUI::GetDefaultUI()->OpenDialog(uiTemplate, nullptr, nullptr, params, gcEventStackData()));
}

gcUIFullscreenRenderLoop::~gcUIFullscreenRenderLoop() {
    // The dialog may have gone while the loop ran, or belong to no UI; then there is nothing to
    // close.
    if (gcUIDialogInstance* d = GetDialog())
        if (gcUI* ui = d->GetUI()) {
            gcEventParams params;
            ui->CloseDialog(d, nullptr, params, gcEventStackData());
        }
}

gcUIDialogInstance* gcUIFullscreenRenderLoop::GetDialog() const { return m_dialog.Get(); }

void gcUIFullscreenRenderLoop::Update(cTimeValue dt) {
    // Input comes first, so the game, the dialogs and the viewports below work with this step's
    // input.
    eInput::Update(dt, true, true);
    // The game's update runs the system dialogs; without a game they run here.
    if (gcGame::s_pGame)
        gcGame::s_pGame->Update(dt);
    else
        gcSystemUI::s_instance.Update();
    if (s_netUpdate) s_netUpdate(dt);
    if (gcUIDialogInstance* d = GetDialog()) {
        // Only the dialog: its layer's faders and other dialogs wait.
        gcViewport::UpdateMouse();
        d->Update(dt, dt, false);
    } else {
        gcViewport::UpdateAll(dt, true, false);
    }
    eAudio::Update(dt, 0, nullptr, nullptr);
    eUser::Update(dt);
}

void gcUIFullscreenRenderLoop::PostUpdate() {
    if (gcUIDialogInstance* d = GetDialog()) {
        // Only this dialog's draw state is refreshed; destroyed dialogs are not freed in this
        // mode.
        d->UpdateState();
        return;
    }
    // Destroyed dialogs are freed before the draw state is copied, not between the copy and the
    // drawing.
    gcUI::FreeAllDestroyed();
    gcViewport::CopyUpdateToDrawState();
}

void gcUIFullscreenRenderLoop::BeginFrame(eDrawContext& dc, bool* ok) {
    dc.SetDefaults();
    *ok = dc.BeginFrame();
    // A frame that did not begin is not cleared, and both callers then return false without
    // calling EndFrame.
    if (!*ok) return;
    dc.SetViewport(nullptr);
    dc.SetScissor(nullptr);
    dc.Clear(eDrawContext::kClearColor | eDrawContext::kClearDepth | eDrawContext::kClearStencil, 0, 1.0f, 0,
             nullptr);
}

bool gcUIFullscreenRenderLoop::Draw(eDrawContext& dc) {
    bool ok = false;
    BeginFrame(dc, &ok);
    if (!ok) return false;
    if (gcUIDialogInstance* d = GetDialog())
        d->Draw(dc);
    else
        gcViewport::DrawAll(dc);
    // Drawn after the dialog or viewports and within the same frame, so video lands on top.
    // DrawExternal has no such step.
    eVideo::Draw(dc);
    dc.EndFrame();
    return true;
}

bool gcUIFullscreenRenderLoop::DrawExternal(eDrawContext& dc) {
    bool ok = false;
    BeginFrame(dc, &ok);
    if (!ok) return false;
    gcViewport* external = gcViewport::Get(5);
    gcUIDialogInstance* d = GetDialog();
    // The dialog is drawn alone only when it belongs to this viewport's UI; otherwise the viewport
    // draws itself. With no viewport the frame is still begun, cleared and ended, and the result
    // is true.
    if (d && external && d->GetUI() == &external->GetUI())
        d->Draw(dc);
    else if (external)
        external->Draw(dc);
    dc.EndFrame();
    return true;
}

bool gcUIOpenDialogExitCheck::ExitRenderLoop() const { return !gcViewport::HasOpenUIDialogs(); }

// --- The game flow's hooks --------------------------------------------------------------------

namespace {

int RunLoadingScreenLoop(const gcBackgroundLoader& loader) {
    // The loader itself is the exit check, and the null template means the viewports are shown.
    gcUIFullscreenRenderLoopT<gcBackgroundLoader> body(&loader, nullptr);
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
    // The body keeps only a pointer to this local, which is enough because the loop finishes
    // before the function returns.
    const gcHookedExitCheck exitCheck{check, user};
    // A null object or one of another type gives a null template, so the viewports run instead. A
    // dialog opened here is closed by the body's destructor on return.
    gcUIFullscreenRenderLoopT<gcHookedExitCheck> body(&exitCheck, dcast<gcUITemplate*>(uiTemplate));
    eRenderLoopT<gcUIFullscreenRenderLoopT<gcHookedExitCheck>> loop(body);
    loop.Run();
    return loop.GetNumFrames();
}

int RunFrontEndLoop() {
    // This loop ends when no dialog is open, so what it shows has to be opened by other code.
    const gcUIOpenDialogExitCheck exitCheck;
    gcUIFullscreenRenderLoopT<gcUIOpenDialogExitCheck> body(&exitCheck, nullptr);
    eRenderLoopT<gcUIFullscreenRenderLoopT<gcUIOpenDialogExitCheck>> loop(body);
    loop.Run();
    return loop.GetNumFrames();
}

// One comma expression, run when this file's statics are initialised, makes all the assignments;
// its value is the final true. A new hook has to go before that true.
[[maybe_unused]] const bool s_bGameFlowHooked =
    (gcInterfaceHooks::s_viewportsAddToWorld = &gcViewport::AddToWorld,
     gcInterfaceHooks::s_viewportsRemoveFromWorld = &gcViewport::RemoveFromWorld,
     gcInterfaceHooks::s_pausesGame = &gcViewport::PausesGame,
     gcInterfaceHooks::s_runLoadingScreenLoop = &RunLoadingScreenLoop,
     gcInterfaceHooks::s_systemUIUpdate = [] { gcSystemUI::s_instance.Update(); },
     gcInterfaceHooks::s_prepareSystemUI = [] { gcSystemUI::s_instance.Prepare(); },
     gcInterfaceHooks::s_abandonSystemUI = [] { gcSystemUI::s_instance.Abandon(); },
     gcInterfaceHooks::s_runFullscreenLoop = &RunHookedLoop, gcInterfaceHooks::s_runFrontEndLoop = &RunFrontEndLoop,
     gcInterfaceHooks::s_resetViewports = &gcViewport::ResetAll,
     gcInterfaceHooks::s_initializeViewports = &gcViewport::InitializeViewports,
     gcInterfaceHooks::s_closeAllDialogs =
         [] {
             // The closed dialogs are freed at once instead of waiting for the next PostUpdate.
             gcViewport::CloseAllDialogs(true);
             gcUI::FreeAllDestroyed();
         },
     gcInterfaceHooks::s_viewportsUpdateAll = &gcViewport::UpdateAll,
     gcInterfaceHooks::s_viewportsCopyUpdateToDrawState = &gcViewport::CopyUpdateToDrawState,
     gcInterfaceHooks::s_viewportDraw =
         [](int i, eDrawContext& dc) {
             // An index without a viewport draws nothing; the other hooks taking an index likewise
             // do nothing or return null or false.
             if (const gcViewport* v = gcViewport::Get(i)) v->Draw(dc);
         },
     gcInterfaceHooks::s_viewportRefTextures =
         [](int i, eDrawContext& dc, bool on) {
             if (const gcViewport* v = gcViewport::Get(i)) v->GetUI().RefTextures(dc, on);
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
