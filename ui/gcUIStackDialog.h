// A dialog drawn on its own, frame by frame, while its owner runs a loop of its own
// (the cinematic skip): it opens in the default layer, gives up focus, is never
// saved, and is updated with that layer by whatever loop runs meanwhile.
#pragma once
#include "core/cHandle.h"

class gcUITemplate;
class gcUIDialogInstance;
class eDrawContext;

class gcUIStackDialog {
public:
    // Opens the template (nothing for none or a non-dialog) and shows it on both
    // frame buffers.
    explicit gcUIStackDialog(gcUITemplate* dialogTemplate);
    // Closes the dialog in its layer and waits for the GPU.
    ~gcUIStackDialog();
    gcUIStackDialog(const gcUIStackDialog&) = delete;
    gcUIStackDialog& operator=(const gcUIStackDialog&) = delete;

    // One whole frame of the dialog (a cleared one without), presented.
    void Draw();

    // Null without a template, or once something else freed the dialog.
    gcUIDialogInstance* GetDialog() const;

private:
    void DrawFrame(bool external);

    // Kept by handle: a layer may free the dialog between frames.
    cHandleT<gcUIDialogInstance> m_dialog;
};
