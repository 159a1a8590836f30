// The game camera as scripts reach it: the entity assigned to it and the entity it
// follows, the camera being updated or drawn, and the pause-mode switch.
#pragma once
#include "core/cHandle.h"
#include "game/gcCameraMotion.h"

class cMemPool;
class gcEntity;

class gcCamera {
public:
    using gcMotionLimits = ::gcMotionLimits;
    using gcScalarMotion = ::gcScalarMotion;
    using gcXYZMotion = ::gcXYZMotion;
    using gcXYZWMotion = ::gcXYZWMotion;
    using gcHPRMotion = ::gcHPRMotion;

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
};
