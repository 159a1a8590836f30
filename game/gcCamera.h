// The game camera as scripts reach it: the entity assigned to it and the entity it
// follows, the two engine cameras (the one the update writes and the copy drawing
// reads), and the pause-mode switch.
#pragma once
#include "core/cHandle.h"
#include "game/gcCameraMotion.h"
#include "render/eCamera.h"

class cMemPool;
class gcEntity;

class gcCamera {
public:
    using gcMotionLimits = ::gcMotionLimits;
    using gcScalarMotion = ::gcScalarMotion;
    using gcXYZMotion = ::gcXYZMotion;
    using gcXYZWMotion = ::gcXYZWMotion;
    using gcHPRMotion = ::gcHPRMotion;

    gcCamera();

    gcEntity* GetEntity() const;
    const cHandleT<gcEntity>& GetEntityHandle() const { return m_entity; }
    void SetEntity(const gcEntity* entity);
    // The current state's mode and target; modes 4 to 7 follow the target entity.
    int GetStateMode() const { return m_nStateMode; }
    gcEntity* GetTarget() const;
    void SetState(int mode, const gcEntity* target);
    static bool IsFollowMode(int mode) { return mode >= 4 && mode <= 7; }
    // The entity a following state looks after, null when none.
    gcEntity* GetFollowed() const { return IsFollowMode(m_nStateMode) ? GetTarget() : nullptr; }
    // A following state (mode 4) on the entity.
    void SetFollowed(const gcEntity* entity) { SetState(4, entity); }

    // The engine camera being updated, and its copy that drawing reads.
    eCamera& GetUpdateCamera() { return m_updateCamera; }
    const eCamera& GetUpdateCamera() const { return m_updateCamera; }
    const eCamera& GetDrawCamera() const { return m_drawCamera; }
    // Between the update and the draw of a frame, never while a draw runs.
    void CopyUpdateToDrawState() { m_drawCamera = m_updateCamera; }
    // Pause mode holds this camera (and so the map's simulation) unless the fly
    // inputs are held this frame.
    bool IsPaused() const;
    void SetPaused(bool paused) { m_bPaused = paused; }
    // A fresh engine camera, no state, not paused.
    void Reset();
    void Update(cTimeValue dt) { m_updateCamera.Update(dt); }
    // The camera's velocity for the audio listener; it stands still until it moves.
    const mVec3& GetVelocity() const { return m_velocity; }
    // Lets go of the entities that live in a pool being reset.
    void OnMemPoolReset(const cMemPool* pool);

    // The camera being updated or drawn now; null between them.
    static gcCamera* s_pCurCamera;
    // Whether the camera's pause mode is available.
    static bool s_bPauseModeEnabled;
    // Every view's pitch stays within these, in degrees.
    static float s_fMinPitch;
    static float s_fMaxPitch;

private:
    cHandleT<gcEntity> m_entity;
    cHandleT<gcEntity> m_target;
    int m_nStateMode = 0;
    bool m_bPaused = false;
    eCamera m_updateCamera;
    eCamera m_drawCamera;
    mVec3 m_velocity{0.0f, 0.0f, 0.0f};
};
