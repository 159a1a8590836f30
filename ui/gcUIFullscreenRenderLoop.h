// The body of the full-screen loops the game runs while it waits (loading screens,
// waiting for a map, foreground loads): made without an interface template it
// updates and draws all viewports; the typed form adds the waiter's exit check.
#pragma once
#include "core/cHandle.h"
#include "core/cTimeValue.h"

class eDrawContext;
class gcUITemplate;
class gcUIDialogInstance;

class gcUIFullscreenRenderLoop {
public:
    // With a dialog template the loop shows that dialog alone, opened in the default
    // layer for the loop's lifetime; without one (or one the layer refuses) it
    // drives every viewport.
    explicit gcUIFullscreenRenderLoop(gcUITemplate* uiTemplate);
    // Closes the dialog in the layer it is open in.
    ~gcUIFullscreenRenderLoop();
    gcUIFullscreenRenderLoop(const gcUIFullscreenRenderLoop&) = delete;
    gcUIFullscreenRenderLoop& operator=(const gcUIFullscreenRenderLoop&) = delete;

    // Input, the game's per-frame update, the network, the dialog (real and game
    // time both dt, never paused) or every viewport's interface, audio, users.
    void Update(cTimeValue dt);
    // The dialog's copy to draw state; without one, frees destroyed interfaces and
    // copies every viewport.
    void PostUpdate();
    // False when the frame cannot begin.
    bool Draw(eDrawContext& dc);
    bool DrawExternal(eDrawContext& dc);

    // Null without a template, or once something else freed the dialog: the loop
    // then acts as one without.
    gcUIDialogInstance* GetDialog() const;

    // Installed by the network layer at start-up: its buffered sends and update.
    static void (*s_netUpdate)(cTimeValue dt);

private:
    void BeginFrame(eDrawContext& dc, bool* ok);

    // Kept by handle: another loop or a close of all dialogs may free it meanwhile.
    cHandleT<gcUIDialogInstance> m_dialog;
};

// A loop with the waiter's exit check (not owned; null leaves ending the loop to
// the platform).
template <typename X>
class gcUIFullscreenRenderLoopT : public gcUIFullscreenRenderLoop {
public:
    gcUIFullscreenRenderLoopT(const X* exitCheck, gcUITemplate* uiTemplate)
        : gcUIFullscreenRenderLoop(uiTemplate), m_pExitCheck(exitCheck) {}

    bool ExitRenderLoop() const { return m_pExitCheck && m_pExitCheck->ExitRenderLoop(); }

private:
    const X* m_pExitCheck;
};

// The front end runs while any interface dialog is open.
struct gcUIOpenDialogExitCheck {
    bool ExitRenderLoop() const;
};
