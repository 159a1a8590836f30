// The game camera of one viewport: a stack of up to six camera states blended into one
// view a frame, smoothed projection, fog, environment, sun and renderer variables, a
// one-frame shake, the audio-listener frame and the development pause mode.
#pragma once
#include "core/cHandle.h"
#include "game/gcCameraMotion.h"
#include "math/mOCS.h"
#include "render/eCamera.h"

class cInStream;
class cMemPool;
class cName;
class cOutStream;
class eCameraEffect;
class eEnvironment;
class ePath;
class gcEntity;

class gcCamera {
public:
    using gcMotionLimits = ::gcMotionLimits;
    using gcScalarMotion = ::gcScalarMotion;
    using gcXYZMotion = ::gcXYZMotion;
    using gcXYZWMotion = ::gcXYZWMotion;
    using gcHPRMotion = ::gcHPRMotion;

    enum gcMode : int {
        kModeNone = 0,
        kModeLookFromPoint = 1,
        kModeLookFromPointAtEntity = 2,
        kModeLookFromEntityNode = 3,
        kModeFollowFixedDirection = 4,
        kModeFollow = 5,
        kModeFollowLocal = 6,
        kModeFollowWithAvoidance = 7,
        kModeLookFromPath = 8,
        kModeLookFromPathAtEntity = 9,
        kModeTrackEntityOnPath = 10,
        kModeTrackAndLookAtEntityOnPath = 11,
        kNumModes = 12,
    };
    static constexpr int kMaxStates = 6;
    static constexpr int kNumRendererVariables = 16;
    // A new state starts no sooner than this after the one before it.
    static constexpr int kStateDelayTicks = 300;

    // Where a state keeps the view relative to a followed entity.
    class gcEntityFollowState {
    public:
        gcEntityFollowState();
        gcEntity* GetEntity() const;
        // The followed node's position raised by the current height (along the node's
        // up axis when alongUp, else world Z); false when the entity does not resolve.
        bool CalculateLookFrom(mVec3* out, bool alongUp) const;
        // Camera and listener placement from the orbit around the target.
        void Calculate(const mVec3& target, mVec3* position, mVec3* listenerPosition, mVec3* rotation,
                       mVec3* listenerRotation, bool local) const;
        // Smooths the target's height; true when the hold-height cast hit.
        bool UpdateZ(const gcCamera* camera, float dt, float inverseDt, mVec3* target, bool alongUp);
        // The orbit of follow local, turned in the entity's frame.
        void UpdateLocalHPR(float dt, float inverseDt, const mVec3& rotation);
        void Write(cOutStream& out) const;
        void Read(cInStream& in);

        cHandle m_followed;
        int m_nNode = -1;
        cHandleT<gcEntity> m_listenerEntity;
        int m_nListenerNode = -1;
        bool m_bSteerByOrbitTarget = false;
        bool m_bKeepPitch = false;
        bool m_bHoldHeight = false;
        bool m_bCatchingUpHeight = false;
        gcScalarMotion m_height;
        gcScalarMotion m_vertical;
        float m_fDesiredDistance = 5.0f;
        float m_fMinDistance = 0.0f;
        float m_fColliderRadius = 0.0f;
        float m_fListenerFactor = 1.0f;
        gcScalarMotion m_distance;
        gcScalarMotion m_pullIn;
        gcHPRMotion m_orbit;
        gcHPRMotion m_avoidanceOrbit;
        gcHPRMotion m_avoidanceBias;
        gcHPRMotion m_orbitOffset;
        mVec3 m_angularVelocity{0.0f, 0.0f, 0.0f};
        mVec3 m_lookFrom{0.0f, 0.0f, 0.0f};
    };

    class gcMoveOnPathState {
    public:
        gcMoveOnPathState();
        ePath* GetPath() const;
        void Write(cOutStream& out) const;
        void Read(cInStream& in);

        gcScalarMotion m_distance;
        gcScalarMotion m_blendIn;
        cHandle m_tracked;
        cHandleT<ePath> m_path;
        int m_nChannel = 1;
        bool m_bBlendInDone = true;
    };

    class gcState {
    public:
        gcState();
        gcState(const gcState&) = default;
        gcState& operator=(const gcState&) = default;

        // The view between two states, s = t^2 (3 - 2t) of the newer one's blend.
        static gcState Blend(const gcState& from, gcState& to, float nearDist);
        // Heading and roll keep the way round the accumulator started on.
        static void BlendHPR(float s, const mVec3& a, const mVec3& b, mVec3* accumulator, mVec3* out);
        gcEntity* GetEntity() const { return m_follow.GetEntity(); }
        void Write(cOutStream& out) const;
        void Read(cInStream& in);

        gcMode m_mode = kModeNone;
        bool m_bFollowBlend = false;
        bool m_bPullBackAtNear = false;
        mVec3 m_desiredPosition{0.0f, 0.0f, 0.0f};
        mVec3 m_desiredRotation{0.0f, 0.0f, 0.0f};
        mVec3 m_finalPosition{0.0f, 0.0f, 0.0f};
        mVec3 m_finalRotation{0.0f, 0.0f, 0.0f};
        mVec3 m_listenerPosition{0.0f, 0.0f, 0.0f};
        mVec3 m_listenerRotation{0.0f, 0.0f, 0.0f};
        cTimeValue m_elapsed;
        cTimeValue m_blendLength;
        gcHPRMotion m_lookOffset;
        gcEntityFollowState m_follow;
        gcMoveOnPathState m_path;
        mVec3 m_listenerAccumulator{0.0f, 0.0f, 0.0f};
        mVec3 m_orbitAccumulator{0.0f, 0.0f, 0.0f};
        mVec3 m_lookAccumulator{0.0f, 0.0f, 0.0f};
    };

    using gcUpdateFn = void (*)(gcCamera* camera, gcState* state, cTimeValue dt);
    using gcStateFn = void (*)(gcCamera* camera, gcState* state);

    gcCamera();

    // --- Frame ---
    void Reset();
    void Update(cTimeValue dt);
    // Places the interface layer by the update camera's field of view and updates it;
    // run by Update only when the camera's own update went through.
    void UpdateUI(cTimeValue dt, bool mapPaused);
    bool IsPaused() const;
    // Lets go of the room and entities that a pool reset deletes.
    void OnMemPoolReset(const cMemPool* pool, unsigned int mask = 0);
    void Write(cOutStream& out) const;
    // False when the stream was short or corrupt; the camera stays usable.
    bool Read(cInStream& in);

    // --- States ---
    const gcState* GetCurrentState() const { return &m_states[m_nStates - 1]; }
    gcState* GetCurrentState() { return &m_states[m_nStates - 1]; }
    int GetNumStates() const { return m_nStates; }
    const gcState& GetState(int i) const { return m_states[i]; }
    gcState& GetState(int i) { return m_states[i]; }
    gcState* NewState(gcMode mode, cTimeValue time, bool fromView, const cHandle& entity, bool notify);
    bool CanFollowBlend() const;

    void LookFromPoint(cTimeValue time, bool fromView, const mVec3& position, const mVec3& rotation);
    void LookFromPointAtEntity(cTimeValue time, bool fromView, const mVec3& position, const mVec3& rotation,
                               cHandleT<gcEntity> target);
    void LookFromEntityNode(cTimeValue time, bool fromView, cHandleT<gcEntity> entity, const cName& node,
                            bool pullBack);
    void LookFromEntityNode(cTimeValue time, bool fromView, cHandleT<gcEntity> entity, int node, bool pullBack);
    void Follow(cTimeValue time, bool fromView, cHandleT<gcEntity> entity);
    void FollowLocal(cTimeValue time, bool fromView, cHandleT<gcEntity> entity);
    void FollowWithAvoidance(cTimeValue time, bool fromView, cHandleT<gcEntity> entity);
    void LookFromPath(cTimeValue time, bool fromView, cHandleT<ePath> path, int channel, float start, float end,
                      bool fromClosest);
    void LookFromPathAtEntity(cTimeValue time, bool fromView, cHandleT<ePath> path, cHandleT<gcEntity> target,
                              int channel, float start, float end, bool fromClosest);
    void TrackEntityOnPath(cTimeValue time, bool fromView, cHandleT<gcEntity> tracked, int channel, bool fromClosest);
    void TrackAndLookAtEntityOnPath(cTimeValue time, bool fromView, cHandleT<gcEntity> tracked,
                                    cHandleT<gcEntity> target, int channel, bool fromClosest);
    void OnEntitySnapped();
    void OnEntityPathChanged();

    // --- Follow helpers ---
    // Swept sphere from `from` to `*to`; on a hit `*to` becomes where it stopped. A
    // mask of 0 tests nothing.
    bool CollideSphere(const gcEntity* ignore, unsigned int mask, const mVec3& from, mVec3* to, float radius,
                       unsigned int secondMask, mVec3* normal) const;
    float GetColliderRadius(float minimum) const;

    // --- Projection, environment, effects ---
    static float GetMinPitch() { return s_fMinPitch; }
    static float GetMaxPitch() { return s_fMaxPitch; }
    static void SetMinPitch(float pitch);
    static void SetMaxPitch(float pitch);
    void EnableOrthoProjection(bool on);
    void SetFarClip(float farDist);
    void EnableNearFade(bool on);
    void EnableCameraEffect(int slot, bool on, cTimeValue fadeTime, cHandleT<eCameraEffect> effect);
    void SetEnvironment(cHandleT<eEnvironment> environment, cTimeValue time);
    void SetDefaultEnvironment(cTimeValue time);
    gcScalarMotion& GetFOVMotion() { return m_fov; }
    gcScalarMotion& GetZoomMotion() { return m_zoom; }
    gcScalarMotion& GetRendererVariableMotion(int i) { return m_rendererVariableMotions[i]; }
    float GetRendererVariable(int i) const { return m_rendererVariables[i]; }
    void AddShake(float amount) { m_fShake += amount; }
    void SetShake(float amount) { m_fShake = amount; }
    float GetShake() const { return m_fShake; }
    unsigned int GetCollisionMask() const { return m_nCollisionMask; }
    void SetCollisionMask(unsigned int mask) { m_nCollisionMask = mask; }
    unsigned int GetAvoidanceMask() const { return m_nAvoidanceMask; }
    void SetAvoidanceMask(unsigned int mask) { m_nAvoidanceMask = mask; }
    // The blended environment parts, for scripts that drive one of them.
    gcScalarMotion& GetFogStartMotion() { return m_fogStart; }
    gcScalarMotion& GetFogEndMotion() { return m_fogEnd; }
    gcXYZMotion& GetFogColorMotion() { return m_fogColor; }
    gcScalarMotion& GetFogAlphaMotion() { return m_fogAlpha; }
    gcXYZWMotion& GetEnvColorMotion(int i) { return m_envColors[i < 0 ? 0 : (i > 2 ? 2 : i)]; }
    gcScalarMotion& GetSunHeadingMotion() { return m_sunHeading; }
    gcScalarMotion& GetSunPitchMotion() { return m_sunPitch; }
    gcScalarMotion& GetSunIntensityMotion() { return m_sunIntensity; }
    gcXYZMotion& GetSunColorMotion() { return m_sunColor; }
    bool IsScriptControlled() const { return m_bScriptControlled; }
    void SetScriptControlled(bool on) { m_bScriptControlled = on; }
    bool IsOrtho() const { return m_bOrtho; }
    bool IsCut() const { return m_bCut; }
    bool IsUpdatingMotion() const { return m_bUpdatingMotion; }
    bool IsUpdateWhilePaused() const { return m_bUpdateWhilePaused; }

    // --- Views ---
    const mVec3& GetRotation() const { return m_viewRotation; }
    const mVec3& GetPosition() const { return m_viewPosition; }
    const mOCS& GetListenerFrame() const { return m_listenerFrame; }
    // The listener's velocity, world units a second; zero on a cut.
    const mVec3& GetVelocity() const { return m_listenerVelocity; }

    // The entity that receives the camera's messages (set by scripts).
    gcEntity* GetEntity() const;
    const cHandleT<gcEntity>& GetEntityHandle() const { return m_messageEntity; }
    void SetEntity(const gcEntity* entity);
    // The current state's mode and followed entity; modes 4 to 7 follow it.
    int GetStateMode() const { return GetCurrentState()->m_mode; }
    gcEntity* GetTarget() const { return GetCurrentState()->GetEntity(); }
    // Sets the current state's mode and followed entity directly, as scripts that
    // retarget a state do.
    void SetState(int mode, const gcEntity* target);
    static bool IsFollowMode(int mode) { return mode >= 4 && mode <= 7; }
    gcEntity* GetFollowed() const { return IsFollowMode(GetStateMode()) ? GetTarget() : nullptr; }
    void SetFollowed(const gcEntity* entity) { SetState(kModeFollowFixedDirection, entity); }

    // The engine camera being updated, and its copy that drawing reads.
    eCamera& GetUpdateCamera() { return m_updateCamera; }
    const eCamera& GetUpdateCamera() const { return m_updateCamera; }
    const eCamera& GetDrawCamera() const { return m_drawCamera; }
    // Between the update and the draw of a frame, never while a draw runs.
    void CopyUpdateToDrawState() { m_drawCamera = m_updateCamera; }
    void SetPaused(bool paused) { m_bPaused = paused; }
    bool GetPausedFlag() const { return m_bPaused; }

    // The camera whose update or state change runs now; null between them.
    static gcCamera* s_pCurCamera;
    static bool s_bPauseModeEnabled;
    static float s_fMinPitch;
    static float s_fMaxPitch;
    static const gcUpdateFn s_Update[kNumModes];
    static const gcStateFn s_EntitySnapped[kNumModes];
    static const gcStateFn s_EntityPathChanged[kNumModes];
    // The interface layer's part of the save form; the viewports install it.
    static void (*s_writeUI)(const gcCamera* camera, cOutStream& out);
    static void (*s_readUI)(gcCamera* camera, cInStream& in);
    static void (*s_updateUI)(gcCamera* camera, cTimeValue dt, bool mapPaused);

private:
    friend class gcCameraModes;
    void InitializeFixedState(gcState* state, const mVec3& position, const mVec3& rotation);
    void UpdateMotion(cTimeValue dt);
    void UpdateShake(mVec3* rotation);
    void UpdateZoomAndFoV(cTimeValue dt);
    void UpdateRenderVariables(cTimeValue dt);
    void UpdateEnvironment(cTimeValue dt);
    void HandlePausedState();
    void SendMessage(gcEntity* entity, int message, float number, mOCS* transform);
    // The message entity when it resolves, else the given one.
    gcEntity* MessageTarget(gcEntity* fallback) const;
    float GetNear() const { return m_updateCamera.GetNear(); }
    void CollapseToTop();

    mVec3 m_viewPosition{0.0f, 0.0f, 0.0f};
    mVec3 m_viewRotation{0.0f, 0.0f, 0.0f};
    mOCS m_listenerFrame;
    mVec3 m_listenerVelocity{0.0f, 0.0f, 0.0f};
    int m_nStates = 1;
    gcState m_states[kMaxStates];
    unsigned int m_nCollisionMask = 0xFFFFFFFFu;
    unsigned int m_nAvoidanceMask = 0xFFFFFFFFu;
    float m_fShake = 0.0f;
    gcScalarMotion m_fov;
    gcScalarMotion m_zoom;
    gcScalarMotion m_fogStart;
    gcScalarMotion m_fogEnd;
    gcXYZMotion m_fogColor;
    gcScalarMotion m_fogAlpha;
    gcXYZWMotion m_envColors[3];
    gcScalarMotion m_sunHeading;
    gcScalarMotion m_sunPitch;
    gcScalarMotion m_sunIntensity;
    gcXYZMotion m_sunColor;
    unsigned int m_nSunEnabled = 0;
    gcScalarMotion m_rendererVariableMotions[kNumRendererVariables];
    float m_rendererVariables[kNumRendererVariables] = {};
    bool m_bPaused = false;
    bool m_bUpdateWhilePaused = false;
    bool m_bUpdatingMotion = false;
    bool m_bScriptControlled = false;
    bool m_bOrtho = false;
    bool m_bCut = true;
    eCamera m_updateCamera;
    eCamera m_drawCamera;
    cHandleT<gcEntity> m_messageEntity;
    // The view flown in pause mode.
    mOCS m_flown;
};

// Makes a camera current for a scope.
class gcCameraSetCurrent {
public:
    explicit gcCameraSetCurrent(gcCamera* camera) : m_saved(gcCamera::s_pCurCamera) { gcCamera::s_pCurCamera = camera; }
    ~gcCameraSetCurrent() { gcCamera::s_pCurCamera = m_saved; }
    gcCameraSetCurrent(const gcCameraSetCurrent&) = delete;
    gcCameraSetCurrent& operator=(const gcCameraSetCurrent&) = delete;

private:
    gcCamera* m_saved;
};

// The per-frame functions of the modes and the placement helpers they share.
class gcCameraModes {
public:
    static void UpdateFinalRotation(gcCamera::gcState* state, float dt);
    static void UpdateFinalPosition(gcCamera::gcState* state, float nearDist, float dt);

    static void UpdateLookFromPoint(gcCamera*, gcCamera::gcState*, cTimeValue) {}
    static void UpdateLookFromPointAtEntity(gcCamera* camera, gcCamera::gcState* state, cTimeValue dt);
    static void UpdateLookFromEntityNode(gcCamera* camera, gcCamera::gcState* state, cTimeValue dt);
    static void UpdateFollowFixedDirection(gcCamera* camera, gcCamera::gcState* state, cTimeValue dt);
    static void UpdateFollow(gcCamera* camera, gcCamera::gcState* state, cTimeValue dt);
    static void UpdateFollowLocal(gcCamera* camera, gcCamera::gcState* state, cTimeValue dt);
    static void UpdateFollowWithAvoidance(gcCamera* camera, gcCamera::gcState* state, cTimeValue dt);
    static void UpdateLookFromPath(gcCamera* camera, gcCamera::gcState* state, cTimeValue dt);
    static void UpdateLookFromPathAtEntity(gcCamera* camera, gcCamera::gcState* state, cTimeValue dt);
    static void UpdateTrackEntityOnPath(gcCamera* camera, gcCamera::gcState* state, cTimeValue dt);
    static void UpdateTrackAndLookAtEntityOnPath(gcCamera* camera, gcCamera::gcState* state, cTimeValue dt);

    static void OnEntitySnappedFollow(gcCamera* camera, gcCamera::gcState* state);
    static void OnEntitySnappedFollowLocal(gcCamera* camera, gcCamera::gcState* state);
    static void OnEntitySnappedFollowWithAvoidance(gcCamera* camera, gcCamera::gcState* state);
    static void OnEntitySnappedTrackEntityOnPath(gcCamera* camera, gcCamera::gcState* state);
    static void OnEntitySnappedTrackAndLookAtEntityOnPath(gcCamera* camera, gcCamera::gcState* state);
    static void OnEntityPathChangedTrackEntityOnPath(gcCamera* camera, gcCamera::gcState* state);
    static void OnEntityPathChangedTrackAndLookAtEntityOnPath(gcCamera* camera, gcCamera::gcState* state);

    // The pull-in toward the target shared by the follow modes.
    static void PullIn(gcCamera* camera, gcCamera::gcState* state, const mVec3& target, float dt, bool cast);
    // Aims a path state at its look entity (modes 9 and 11).
    static void AimAt(gcCamera::gcState* state, const mVec3& target);
};
