// The stack dialog: opened in the default layer, drawn alone as whole frames.
#include "ui/gcUIStackDialog.h"

#include "platform/eVideo.h"
#include "render/eDrawContext.h"
#include "ui/gcUI.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"

// Opens a dialog through the default interface and draws it in whole frames of its own, each
// ending in a flip. The constructor shows it at once, Draw repeats it for the main screen and an
// external one if present, and the destructor closes it. The handle is resolved again for each
// frame, so a dialog freed meanwhile leaves a cleared frame.
gcUIStackDialog::gcUIStackDialog(gcUITemplate* dialogTemplate) {
    if (dialogTemplate) {
        gcEventParams params;
        if (gcUIDialogInstance* d =
                gcUI::GetDefaultUI()->OpenDialog(dialogTemplate, nullptr, nullptr, params, gcEventStackData())) {
            m_dialog = cHandleT<gcUIDialogInstance>(d);
            d->Unfocus();
            d->SetDialogFlag(gcUIDialogInstance::kNoMemCardReplicate, true);
        }
    }
    Draw();
    Draw();
}

gcUIStackDialog::~gcUIStackDialog() {
    if (gcUIDialogInstance* d = GetDialog())
        if (gcUI* ui = d->GetUI()) {
            gcEventParams params;
            ui->CloseDialog(d, nullptr, params, gcEventStackData());
        }
    // Waits in every case, even if the dialog is already gone.
    eVideo::WaitForFinish();
}

gcUIDialogInstance* gcUIStackDialog::GetDialog() const { return m_dialog.Get(); }

void gcUIStackDialog::DrawFrame(bool external) {
    eDrawContext dc;
    dc.SetDefaults();
    // A frame that cannot begin is neither cleared nor flipped.
    if (!dc.BeginFrame()) return;
    dc.SetViewport(nullptr);
    dc.SetScissor(nullptr);
    dc.Clear(eDrawContext::kClearColor | eDrawContext::kClearDepth | eDrawContext::kClearStencil, 0, 1.0f, 0,
             nullptr);
    gcUIDialogInstance* d = GetDialog();
    // The second screen shows only a dialog open in its own viewport's layer.
    if (d && external) {
        gcViewport* v = gcViewport::Get(5);
        if (!v || d->GetUI() != &v->GetUI()) d = nullptr;
    }
    if (d) {
        d->UpdateState();
        d->Draw(dc);
    }
    dc.EndFrame();
    eVideo::Flip();
}

void gcUIStackDialog::Draw() {
    DrawFrame(false);
    if (eVideo::HasExternalScreen()) {
        // A named object, so that its scope lasts until DrawFrame has presented.
        eVideo::eSetExternalScreen external(true);
        DrawFrame(true);
    }
}
