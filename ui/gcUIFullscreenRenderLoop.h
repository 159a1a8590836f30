// The body of the full-screen loops the game runs while it waits (loading screens,
// waiting for a map, foreground loads): made without an interface template it
// updates and draws all viewports; the typed form adds the waiter's exit check.
#pragma once
#include "core/cTimeValue.h"

class eDrawContext;
class gcUITemplate;

class gcUIFullscreenRenderLoop {
public:
    explicit gcUIFullscreenRenderLoop(gcUITemplate* uiTemplate);
    ~gcUIFullscreenRenderLoop();
    gcUIFullscreenRenderLoop(const gcUIFullscreenRenderLoop&) = delete;
    gcUIFullscreenRenderLoop& operator=(const gcUIFullscreenRenderLoop&) = delete;

    // Input, the game's per-frame update, the network, the viewports, audio, users.
    void Update(cTimeValue dt);
    // Frees destroyed interfaces and copies every viewport's update state to its
    // draw state.
    void PostUpdate();
    // False when the frame cannot begin.
    bool Draw(eDrawContext& dc);
    void DrawExternal(eDrawContext& dc);

    gcUITemplate* GetTemplate() const { return m_pTemplate; }

    // Installed by the network layer at start-up: its buffered sends and update.
    static void (*s_netUpdate)(cTimeValue dt);

private:
    gcUITemplate* m_pTemplate;
};

template <typename X>
class gcUIFullscreenRenderLoopT : public gcUIFullscreenRenderLoop {
public:
    gcUIFullscreenRenderLoopT(gcUITemplate* uiTemplate, const X& exitCheck)
        : gcUIFullscreenRenderLoop(uiTemplate), m_exitCheck(exitCheck) {}

    bool ExitRenderLoop() const { return m_exitCheck.ExitRenderLoop(); }

private:
    const X& m_exitCheck;
};

// The front end runs while any interface dialog is open.
struct gcUIOpenDialogExitCheck {
    bool ExitRenderLoop() const;
};
