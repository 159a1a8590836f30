// Viewports: six fixed screen viewports, each with its game camera and the camera's
// interface layer. Viewports 0 to 3 split the main screen by the configuration,
// 4 is never made active, 5 is the external screen where there is one. The statics
// drive all six and the full-screen layer through the frame.
#pragma once
#include "core/cBase.h"
#include "core/cTimeValue.h"
#include "game/gcCamera.h"
#include "math/mVec.h"
#include "ui/gcUI.h"

class gcReplicationVisitor;

class cFile;
class cMemPool;
class eDrawContext;
class eWorld;
class gcEntity;
struct mOCS;

class gcViewport : public cBase {
    cDECLARE_TYPE(gcViewport)

    static constexpr int kNumViewports = 6;
    static constexpr unsigned int kVersion = 1;

    enum gcConfig : int {
        kConfigSingle = 0,
        kConfigHorizontalSplit = 1,
        kConfigVerticalSplit = 2,
        kConfigQuad = 3,
    };

    // Where one pointer is this frame.
    struct gcMouseInfo {
        mVec3 uiPosition{0.0f, 0.0f, 0.0f};
        mVec3 fullscreenPosition{0.0f, 0.0f, 0.0f};
        bool fullscreenValid = false;
        gcViewport* viewport = nullptr;
    };

    explicit gcViewport(cBase* owner);
    void AssignCopy(const cBase* source) override;
    // "Viewport%i" with the index plus 1.
    void GetName(char* out) const override;
    // Version 1, no fields; any other version is skipped and fails.
    bool Read(cFile& file, cMemPool* pool) override;

    // --- The six records ---
    // Null outside 0-5 or before Initialize.
    static gcViewport* Get(int index);
    static bool Initialize();
    // The hook's name for Initialize.
    static void InitializeViewports() { Initialize(); }
    // Removes the records (program end, tests).
    static void UninitializeViewports();
    static void ResetAll();

    // --- Saved games ---
    // The full-screen layer's form, then the six cameras' forms in index order (each
    // carries its layer's form); and per pass the full-screen layer's dialogs, then
    // each viewport layer's.
    static void MemCardReplicate(gcReplicationVisitor& visitor);
    static void MemoryCardReplicateDynamic(gcReplicationVisitor& visitor, int pass);

    // --- Configuration ---
    static void SetConfiguration(gcConfig config) { s_nextConfig = config; }
    static gcConfig GetConfiguration() { return s_curConfig; }
    static void ApplyConfiguration(bool force);
    static void UpdateResolution();
    static void UpdateExternalScreen();

    // --- Frame ---
    static void UpdateAll(cTimeValue dt, bool interfaceOnly, bool gamePaused);
    static void UpdateMouse();
    static void UpdateMouse(const mVec2& position, gcMouseInfo* info);
    static void CopyUpdateToDrawState();
    void Draw(eDrawContext& dc) const;
    static void DrawAll(eDrawContext& dc);
    static void DrawFullscreen(eDrawContext& dc);

    // --- Queries ---
    static gcViewport* GetFromPosition(const mVec2& position, bool centred, float* width, float* height);
    static gcViewport* GetFromEntity(const gcEntity* entity);
    static int GetListeners(mOCS* transforms, mVec3* velocities, int max);
    static void SetDefaultEnvironments();
    static void AddToWorld(eWorld* world);
    static void RemoveFromWorld();
    static eWorld* GetWorld() { return s_pWorld; }
    static void CloseAllDialogs(bool destroy);
    static bool PausesGame();
    static bool HasOpenUIDialogs();
    static void OnMemPoolResetAll(const cMemPool* pool, unsigned int flags);
    // The camera switches to an orthographic projection or back.
    void SetOrthoEnabled(bool on) { m_camera.EnableOrthoProjection(on); }

    gcCamera& GetCamera() { return m_camera; }
    const gcCamera& GetCamera() const { return m_camera; }
    // The camera's interface layer; the viewport holds it beside the camera.
    gcUI& GetUI() { return m_ui; }
    const gcUI& GetUI() const { return m_ui; }
    bool IsActive() const { return m_bActive; }
    void SetActive(bool active) { m_bActive = active; }
    bool IsEnabled3D() const { return m_bEnabled3D; }
    void SetEnabled3D(bool enabled) { m_bEnabled3D = enabled; }
    int GetIndex() const { return m_nIndex; }

    static gcConfig s_curConfig;
    static gcConfig s_nextConfig;
    static int s_nPrevBufferWidth;
    static int s_nPrevBufferHeight;
    static bool s_bPrevHasExternalScreen;
    static bool s_bMouseAvailable;
    static gcMouseInfo s_mouseInfo;
    static gcMouseInfo s_mouseInfoJoystick[4];

    // The cameras' interface hook: the layer of the viewport that owns the camera.
    static void UpdateCameraUI(gcCamera* camera, cTimeValue dt, bool mapPaused);

private:
    // The camera's interface update: the layer placed by the camera's field of view,
    // then updated.
    void UpdateUI(cTimeValue dt, bool gamePaused);

    static eWorld* s_pWorld;

    bool m_bActive = false;
    bool m_bEnabled3D = true;
    gcCamera m_camera;
    gcUI m_ui;
    int m_nIndex = 0;
};
