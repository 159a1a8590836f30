// Viewports: six records, each embedding its game camera; the first four can be
// drawn as split screens.
#pragma once
#include "core/cBase.h"
#include "core/cTimeValue.h"
#include "game/gcCamera.h"
#include "ui/gcUI.h"

class cMemPool;
class eWorld;
class gcEntity;

class gcViewport : public cBase {
    cDECLARE_TYPE(gcViewport)

    static constexpr int kNumViewports = 6;

    explicit gcViewport(cBase* owner) : cBase(owner), m_ui(this, 0) {}
    void AssignCopy(const cBase* source) override;
    // "Viewport%i" with the index plus 1.
    void GetName(char* out) const override;

    // Record i of the six; null outside them or before the viewports exist.
    static gcViewport* Get(int index);
    // The active viewport whose camera follows the entity; null when none.
    static gcViewport* GetFromEntity(const gcEntity* entity);
    // Makes the six records (inactive, cameras empty) and removes them again.
    static void InitializeViewports();
    static void UninitializeViewports();
    // A pool is being reset: the cameras let go of what lived in it. The game calls
    // it through the hook installed at start-up.
    static void OnMemPoolResetAll(const cMemPool* pool, unsigned int flags);

    // The world the viewports show; null while no map is in the world.
    static void AddToWorld(eWorld* world);
    static void RemoveFromWorld();
    static eWorld* GetWorld() { return s_pWorld; }
    // Each active viewport's interface, then the full-screen one.
    static void UpdateAll(cTimeValue dt, bool mapPaused, bool updateCameras);
    static void CopyUpdateToDrawState();
    // The full-screen interface or an active viewport's shows a dialog that pauses
    // the game (or any dialog, for HasOpenUIDialogs).
    static bool PausesGame();
    static bool HasOpenUIDialogs();
    // Every viewport's interface and the full-screen one.
    static void CloseAllDialogs(bool destroy);
    // Inactive, dialogs closed, no world.
    static void ResetAll();

    gcCamera& GetCamera() { return m_camera; }
    gcUI& GetUI() { return m_ui; }
    bool IsActive() const { return m_bActive; }
    void SetActive(bool active) { m_bActive = active; }
    // Whether the viewport shows the world, or only its interface layer.
    bool Is3D() const { return m_b3D; }
    void Set3D(bool on) { m_b3D = on; }
    int GetIndex() const { return m_nIndex; }

private:
    static eWorld* s_pWorld;

    gcCamera m_camera;
    gcUI m_ui;
    bool m_bActive = false;
    bool m_b3D = true;
    int m_nIndex = 0;
};
