// What cinematics and movies need of the interface, installed at start-up: subtitle
// and speaker dialogs over real layers and text boxes, the skip's stack dialog, the
// movie overlay's own layer, the pausing-dialog count and the pool clean-ups.
#include "game/gcCinematicUIHooks.h"

#include "platform/eConfigBase.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "ui/gcUI.h"
#include "ui/gcUIStackDialog.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcUITextBoxInstance.h"

namespace {

using WidgetPair = gcCinematicUIHooks::WidgetPair;
using StringPair = gcCinematicUIHooks::StringPair;

gcUITemplate* BoxTemplate(const WidgetPair& box) { return box.Get(); }

// True only when the template resolves and also holds the widget named by the sub-handle.
bool CinWidgetResolves(const WidgetPair& box) {
    const gcUITemplate* t = BoxTemplate(box);
    return t && t->IsValid(box.GetSubHandle(), 0);
}

cBase* CinFindDialog(gcUI* ui, const WidgetPair& box) { return ui ? ui->FindDialog(BoxTemplate(box)) : nullptr; }

// The initiator travels in the event parameters. The dialog goes back as a plain cBase, which
// CinSetText and CinCloseDialog cast down again.
cBase* CinOpenDialog(gcUI* ui, const WidgetPair& box, cBase* initiator) {
    if (!ui) return nullptr;
    gcEventParams params(nullptr, initiator, nullptr);
    return ui->OpenDialog(BoxTemplate(box), nullptr, nullptr, params, gcEventStackData());
}

void CinSetText(cBase* dialog, const WidgetPair& box, const StringPair& text) {
    const gcUITemplateInstance* d = dcast<gcUITemplateInstance*>(dialog);
    // Looks up the live widget by the same sub-handle the template uses. If the dialog is no
    // template instance or the widget is no text box, nothing is set.
    gcUITextBoxInstance* w = d ? dcast<gcUITextBoxInstance*>(d->GetWidget(box.GetSubHandle())) : nullptr;
    if (w) w->SetText(text, 0, -1);
}

void CinCloseDialog(cBase* dialog) {
    gcUIDialogInstance* d = dcast<gcUIDialogInstance*>(dialog);
    // A dialog already closing is left alone, so a second call does not close it twice.
    if (!d || !d->GetUI() || d->IsClosing()) return;
    gcEventParams params;
    d->GetUI()->CloseDialog(d, nullptr, params, gcEventStackData());
}

// Returns the former interface so that the caller can put it back afterwards; null is accepted as
// well.
gcUI* CinSetCurrent(gcUI* ui) {
    gcUI* former = gcUI::s_pCurrent;
    gcUI::s_pCurrent = ui;
    return former;
}

// The caller owns the result and hands it back through CinDestroyLocalUI.
gcUI* CinCreateLocalUI() { return static_cast<gcUI*>(gcUI::New(nullptr, nullptr)); }

void CinDestroyLocalUI(gcUI* ui) {
    if (!ui) return;
    // The order matters: dialogs are closed while the interface is whole, then its draw list
    // commands are handled and its dynamic instances freed, and only then is it deleted.
    ui->CloseAllDialogs(true);
    ui->HandleDrawListCmds();
    ui->FreeDynamicInstances();
    delete ui;
}

void CinTakeDefaultViewport(gcUI* ui) {
    ui->SetViewportFromOther(gcUI::GetDefaultUI());
    const eConfigBase* config = eConfigBase::s_pInstance;
    // Without a configuration object the camera's default field of view is used.
    ui->SetLocalToWorld(config ? config->fDefaultFOV : eCamera::kDefaultFOV);
}

void CinUpdateUI(gcUI* ui, cTimeValue dt) {
    ui->Update(dt, false);
    // Freed after the update, and before the copy, so the draw state is taken from what remains.
    ui->FreeDynamicInstances();
    ui->CopyUpdateToDrawState();
}

void CinDrawUI(const gcUI* ui, eDrawContext& dc) {
    if (!ui->WillDraw()) return;
    // The camera returned here is the one the drawing call needs, so the state must be set first.
    const eCamera camera = gcUI::SetScreenDrawState(dc);
    ui->DrawOverScreen(dc, camera);
}

gcUIStackDialog* CinOpenStackDialog(const cHandle& uiTemplate) {
    gcUITemplate* t = dcast<gcUITemplate*>(uiTemplate.Get());
    if (!t) return nullptr;
    // Only a test: the template must also be a dialog, though the stack dialog is built from the
    // template pointer. The caller owns the new object and ends it through s_closeStackDialog.
    if (!dcast<gcUIDialog*>(t)) return nullptr;
    return new gcUIStackDialog(t);
}

// A comma expression run while this unit's static objects are initialised: each assignment fills
// one hook and the final true becomes the value. Code that runs earlier, such as another unit's
// static initialisers, cannot count on the hooks being set. A new hook must go before that last
// true.
[[maybe_unused]] const bool s_bCinematicUIHooked =
    (gcCinematicUIHooks::s_defaultUI = &gcUI::GetDefaultUI, gcCinematicUIHooks::s_widgetResolves = &CinWidgetResolves,
     gcCinematicUIHooks::s_findDialog = &CinFindDialog, gcCinematicUIHooks::s_openDialog = &CinOpenDialog,
     gcCinematicUIHooks::s_setText = &CinSetText, gcCinematicUIHooks::s_closeDialog = &CinCloseDialog,
     gcCinematicUIHooks::s_setCurrent = &CinSetCurrent, gcCinematicUIHooks::s_createLocalUI = &CinCreateLocalUI,
     gcCinematicUIHooks::s_destroyLocalUI = &CinDestroyLocalUI,
     gcCinematicUIHooks::s_takeDefaultViewport = &CinTakeDefaultViewport,
     gcCinematicUIHooks::s_updateUI = &CinUpdateUI, gcCinematicUIHooks::s_drawUI = &CinDrawUI,
     gcCinematicUIHooks::s_pausingDialogCount = [] { return gcUI::s_fullscreenUI.GetPausingCount(); },
     gcCinematicUIHooks::s_openStackDialog = &CinOpenStackDialog,
     gcCinematicUIHooks::s_drawStackDialog = [](gcUIStackDialog* s) { s->Draw(); },
     gcCinematicUIHooks::s_closeStackDialog = [](gcUIStackDialog* s) { delete s; },
     gcCinematicUIHooks::s_destroyAllInPool = &gcUI::DestroyAll,
     gcCinematicUIHooks::s_cleanDynamicAll = [] { gcUI::CleanDynamicAll(0); }, true);

}  // namespace
