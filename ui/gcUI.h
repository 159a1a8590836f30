// Interface layers: the full-screen layer and one per viewport, each counting the
// dialogs it shows and how many of them pause the game; and the system-dialog object
// the game updates once a frame.
#pragma once
#include "core/cTimeValue.h"

class cBase;

class gcUI {
public:
    gcUI(cBase* owner, unsigned int flags) : m_pOwner(owner), m_nFlags(flags) {}
    gcUI(const gcUI&) = delete;
    gcUI& operator=(const gcUI&) = delete;

    cBase* GetOwner() const { return m_pOwner; }

    // Dialogs opened in this layer tell it so, with whether they pause the game.
    void OnDialogOpened(bool pausesGame);
    void OnDialogClosed(bool pausesGame);
    int GetNumOpenDialogs() const { return m_nOpenDialogs; }
    bool HasOpenDialogs() const { return m_nOpenDialogs > 0; }
    bool PausesGame() const { return m_nPausingDialogs > 0; }
    // Closes (or with true destroys) every dialog of the layer.
    void CloseAllDialogs(bool destroy);
    void Update(cTimeValue dt, bool mapPaused);
    void CopyUpdateToDrawState() { m_nDrawnDialogs = m_nOpenDialogs; }
    // Dialogs the draw state holds.
    int GetNumDrawnDialogs() const { return m_nDrawnDialogs; }
    unsigned int GetFlags() const { return m_nFlags; }

    // Frees the dynamic interface instances destroyed since the last call; how many.
    static int FreeAllDestroyed();
    // A destroyed instance waiting for FreeAllDestroyed.
    static void AddDestroyed(cBase* instance);

    // The layer over all viewports: no owner, no flags.
    static gcUI s_fullscreenUI;

private:
    cBase* m_pOwner;
    unsigned int m_nFlags;
    int m_nOpenDialogs = 0;
    int m_nPausingDialogs = 0;
    int m_nDrawnDialogs = 0;
};

// The platform's own dialogs (controller lost, disc, network) over the game.
class gcSystemUI {
public:
    // Runs the system dialog that is up, if any; frames it has run.
    void Update();
    bool IsIdle() const { return m_nPendingDialog < 0; }
    int GetNumUpdates() const { return m_nUpdates; }

    static gcSystemUI s_instance;

private:
    int m_nPendingDialog = -1;
    int m_nUpdates = 0;
};
