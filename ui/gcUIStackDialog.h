// A dialog drawn on its own, frame by frame, while the game's frames run undrawn
// (the cinematic skip): it opens in a layer of its own over the whole screen.
#pragma once
#include "ui/gcUI.h"

class gcUITemplate;
class gcUIDialogInstance;

class gcUIStackDialog {
public:
    explicit gcUIStackDialog(gcUITemplate* dialogTemplate);
    // Closes the dialog.
    ~gcUIStackDialog();
    gcUIStackDialog(const gcUIStackDialog&) = delete;
    gcUIStackDialog& operator=(const gcUIStackDialog&) = delete;

    // One whole frame of the dialog, shown; false when the frame could not begin.
    bool Draw();

    // Null when the template is no dialog or could not be opened.
    gcUIDialogInstance* GetDialog() const { return m_pDialog; }
    const gcUI& GetUI() const { return m_ui; }

private:
    gcUI m_ui;
    gcUIDialogInstance* m_pDialog = nullptr;
};
