// Interface layers: the host in which dialogs open, update, take focus and draw,
// each with a letterbox and a screen fader. Every layer sits in one ring of all
// layers; the draw list changes only through queued commands applied at the copy to
// draw state, so drawing on another thread sees a stable list.
#pragma once
#include "core/cBase.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "math/mOCS.h"
#include "math/eRect.h"
#include "scene/eWorld.h"
#include "script/gcEvent.h"

class cInStream;
class cMemPool;
class cOutStream;
class gcReplicationVisitor;
class eCamera;
class eDrawContext;
class eMaterial;
struct eViewport;
class gcUIDialogInstance;
class gcUITemplate;
class gcMessageHandler;
template <typename T>
class cBaseArrayT;

class gcUI : public cBase {
    cDECLARE_TYPE(gcUI)

    enum gcFlags : unsigned int {
        kGeom = 0x1,
        kInUpdate = 0x2,
        kRefTextures = 0x4,
    };

    // Top-level dialogs a snapshot of the update list holds; a layer never has more.
    static constexpr int kMaxSnapshot = 200;
    static constexpr int kNumDrawCmds = 1024;

    enum gcDrawListCmdType : int {
        kCmdNone = 0,
        kCmdInsertBefore = 1,
        kCmdInsertAfter = 2,
        kCmdShow = 3,
        kCmdHide = 4,
    };

    struct gcDrawCmd {
        gcDrawCmd() { Clear(); }
        void Clear() {
            kind = kCmdNone;
            dialog = nullptr;
            other = nullptr;
        }
        gcDrawListCmdType kind;
        gcUIDialogInstance* dialog;
        gcUIDialogInstance* other;
        gcDrawCmd* prev = nullptr;
        gcDrawCmd* next = nullptr;
    };

    // A screen-covering rectangle or two letterbox bars that fade in and out.
    class gcFader {
    public:
        gcFader() = default;
        gcFader(const gcFader&) = default;
        gcFader& operator=(const gcFader&) = default;

        void Fade(bool in, bool restart, bool pausesGame, cHandleT<eMaterial> material, float barHeight,
                  cTimeValue duration, const gcEvent* event, cHandle target, gcEventStackData stack);
        void Update(cTimeValue dt);
        void Reset();
        void UpdateState();
        void Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame, const eRect& rect, bool letterbox) const;
        void OnMemPoolReset(const cMemPool* pool, unsigned int flags);
        // The saved-game form: the four bits, both times, opacity, material, bar
        // height and target. The completion event and its stack data do not travel.
        void Write(cOutStream& out) const;
        void Read(cInStream& in);

        bool IsActive() const { return m_bActive; }
        bool IsFadingIn() const { return m_bFadingIn; }
        bool PausesGame() const { return m_bPausesGame; }
        float GetOpacity() const { return m_fOpacity; }
        cTimeValue GetRemainingTime() const { return m_remainingTime; }
        cTimeValue GetEffectiveDuration() const { return m_effectiveDuration; }
        const gcEvent* GetEvent() const { return m_pEvent; }
        bool IsDrawActive() const { return m_bDrawActive; }
        float GetDrawOpacity() const { return m_fDrawOpacity; }

    private:
        // Update state.
        bool m_bActive = false;
        bool m_bFadingIn = false;
        bool m_bSkipUpdate = false;
        bool m_bPausesGame = false;
        cTimeValue m_effectiveDuration{600};
        cTimeValue m_remainingTime{0};
        float m_fOpacity = 0.0f;
        cHandleT<eMaterial> m_material;
        float m_fBarHeight = 0.0f;
        const gcEvent* m_pEvent = nullptr;
        cHandle m_target;
        gcEventStackData m_stack;
        // Draw state.
        bool m_bDrawActive = false;
        float m_fDrawOpacity = 1.0f;
        cHandleT<eMaterial> m_drawMaterial;
        float m_fDrawBarHeight = 0.0f;
    };

    // Makes a layer current for the length of a scope.
    class gcSetCurrent {
    public:
        explicit gcSetCurrent(gcUI* ui) : m_pPrev(s_pCurrent) { s_pCurrent = ui; }
        ~gcSetCurrent() { s_pCurrent = m_pPrev; }
        gcSetCurrent(const gcSetCurrent&) = delete;
        gcSetCurrent& operator=(const gcSetCurrent&) = delete;

    private:
        gcUI* m_pPrev;
    };

    gcUI(cBase* owner, unsigned int flags);
    explicit gcUI(cBase* owner) : gcUI(owner, 0) {}
    ~gcUI() override;
    void AssignCopy(const cBase* source) override;
    void GetName(char* out) const override;
    void OnMemPoolReset(const cMemPool* pool, unsigned int flags) override;

    // --- Placement ---
    static gcUI* GetDefaultUI();
    // Null places the layer over the whole screen.
    void SetViewport(const eViewport* viewport);
    void SetViewport(const eRect& rect);
    void SetViewportFromOther(const gcUI* other);
    // Horizontal field of view in degrees.
    void SetLocalToWorld(float fov);
    // A frame of its own: a layer on a panel in the world.
    void SetLocalToWorld(const mOCS& frame) { m_localToWorld = frame; }
    static float GetWorldUIScale(float width, float fov);
    static void ComputeScaledLocalToWorld(float width, float fov, mOCS* out);
    bool XformWorldToUI(const eCamera& camera, const mVec3& p, mVec3* out, bool clamp, bool screenSpace);
    bool IsGeom() const { return (m_nFlags & kGeom) != 0; }

    // --- Dialogs ---
    gcUIDialogInstance* OpenDialog(gcUITemplate* dialogTemplate, gcUIDialogInstance* parent,
                                   const cBaseArrayT<gcMessageHandler*>* handlers, gcEventParams& params,
                                   const gcEventStackData& stack);
    void CloseDialog(gcUIDialogInstance* dialog, const cBaseArrayT<gcMessageHandler*>* handlers,
                     gcEventParams& params, const gcEventStackData& stack);
    void CloseAllDialogs(bool destroy);
    gcUIDialogInstance* FindDialog(gcUITemplate* dialogTemplate) const;
    void FocusDialog(gcUIDialogInstance* dialog);
    void UnfocusDialog(gcUIDialogInstance* dialog);

    // --- Frame ---
    void Update(cTimeValue dt, bool gamePaused);
    bool NeedsUpdate() const;
    bool PausesGame() const;
    bool WillDraw() const;
    void CopyUpdateToDrawState();
    void SetDirtyState();
    void AddDrawListCmd(gcDrawListCmdType kind, gcUIDialogInstance* dialog, gcUIDialogInstance* other);
    void RemoveFromDrawListCmd(gcUIDialogInstance* dialog);
    void HandleDrawListCmds();
    static void DeleteDrawListCmd(gcDrawCmd* cmd);
    void Draw(eDrawContext& dc, const eCamera& camera, float opacity) const;
    void RefTextures(eDrawContext& dc, bool on) const;
    // Screen drawing: the whole buffer as main viewport, a screen camera and no
    // viewport or scissor of its own; the camera is handed back.
    static eCamera SetScreenDrawState(eDrawContext& dc);
    // The layer's textures held while it draws at full opacity with that camera.
    void DrawOverScreen(eDrawContext& dc, const eCamera& camera) const;

    // --- Saved games ---
    // The layer's own form: its saved dialogs in focus order, the pausing count (and
    // for the full-screen layer the system-modal count), then both faders.
    using cBase::Read;
    void Write(cOutStream& out) const;
    // Events stay off while it reads; false when the stream ran short.
    bool Read(cInStream& in);
    // Pass 0 the saved dialogs' recreation forms, pass 1 their states.
    void MemoryCardReplicateDynamic(gcReplicationVisitor& visitor, int pass);

    // --- Freeing and pools ---
    void FreeDynamicInstances();
    static void FreeAllDestroyed();
    void DestroyAllDialogs(const cMemPool* pool);
    static void DestroyAll(const cMemPool* pool);
    static void OnMemPoolResetAll(const cMemPool* pool, unsigned int flags);
    void CleanDynamic(unsigned int flags);
    static void CleanDynamicAll(unsigned int flags);

    // --- State ---
    unsigned int GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned int on, unsigned int off) { m_nFlags = on | (m_nFlags & ~off); }
    gcFader& GetLetterboxFader() { return m_letterbox; }
    gcFader& GetScreenFader() { return m_screen; }
    const mOCS& GetLocalToWorld() const { return m_localToWorld; }
    const mOCS& GetDrawTransform() const { return m_drawTransform; }
    const eRect& GetViewportRect() const { return m_viewportRect; }
    const eRect& GetSafeRect() const { return m_safeRect; }
    const mVec2& GetSafeOffset() const { return m_safeOffset; }
    int GetPausingCount() const { return m_nPausing; }
    // The layer's own world, where the geoms of its 3-D widgets live.
    eWorld* GetWorld() const { return &m_world; }
    // Heads of the three dialog rings and the queue (null when empty).
    gcUIDialogInstance* GetFirstUpdate() const { return m_pFirstUpdate; }
    gcUIDialogInstance* GetFirstFocus() const { return m_pFirstFocus; }
    gcUIDialogInstance* GetFirstDrawn() const { return m_pFirstDraw; }
    gcUIDialogInstance* GetFirstDestroyed() const { return m_pFirstDestroyed; }
    const gcDrawCmd* GetFirstCmd() const { return m_pFirstCmd; }
    int GetNumUpdate() const;
    // The layer after this one in the ring of all layers.
    gcUI* GetNextLayer() const { return m_pNextLayer; }

    static gcUI* s_pFirst;
    static gcUI* s_pCurrent;
    static gcUI s_fullscreenUI;
    static int s_nSystemModalDialogs;
    static gcDrawCmd s_drawCmds[kNumDrawCmds];
    static int s_nAllocatedDrawCmds;
    static gcDrawCmd* s_pFirstFreeDrawCmd;

private:
    friend class gcUIDialogInstance;

    int SnapshotUpdate(gcUIDialogInstance** out) const;
    void ApplyDrawCmd(const gcDrawCmd& cmd);

    gcFader m_letterbox;
    gcFader m_screen;
    unsigned int m_nFlags;
    mOCS m_localToWorld;
    gcUI* m_pPrevLayer = nullptr;
    gcUI* m_pNextLayer = nullptr;
    gcUIDialogInstance* m_pFirstUpdate = nullptr;
    gcUIDialogInstance* m_pFirstDestroyed = nullptr;
    gcUIDialogInstance* m_pFirstFocus = nullptr;
    int m_nPausing = 0;
    eRect m_viewportRect;
    eRect m_safeRect;
    mVec2 m_safeOffset{0.0f, 0.0f};
    // Geoms join it through the layer's const paths (a dialog opening asks for it),
    // so it is mutable; it lives and dies with the layer.
    mutable eWorld m_world;
    unsigned int m_nDrawFlags = 0;
    mOCS m_drawTransform;
    gcUIDialogInstance* m_pFirstDraw = nullptr;
    gcDrawCmd* m_pFirstCmd = nullptr;
};
