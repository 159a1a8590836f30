// The game camera as scripts reach it: the entity assigned to it and the entity it
// follows, the camera being updated or drawn, and the pause-mode switch; and the two
// engine cameras, the one the update writes and the copy drawing reads.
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

    // The engine cameras back to a fresh view, the draw copy equal to the update one.
    void Reset();
    eCamera& GetUpdateCamera() { return m_updateCamera; }
    const eCamera& GetUpdateCamera() const { return m_updateCamera; }
    const eCamera& GetDrawCamera() const { return m_drawCamera; }
    // Between the update and the draw of a frame, never while a draw runs.
    void CopyUpdateToDrawState() { m_drawCamera = m_updateCamera; }
    // Pause mode holds this camera (and so the map's simulation) unless the fly
    // inputs are held this frame.
    bool IsPaused() const;

    gcEntity* GetEntity() const;
    const cHandleT<gcEntity>& GetEntityHandle() const { return m_entity; }
    void SetEntity(const gcEntity* entity);
    // The entity the camera looks after (its target), null when none.
    gcEntity* GetFollowed() const;
    void SetFollowed(const gcEntity* entity);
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
    cHandleT<gcEntity> m_followed;
    bool m_bPaused = false;
    eCamera m_updateCamera;
    eCamera m_drawCamera;
};
