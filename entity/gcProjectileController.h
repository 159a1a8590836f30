// The projectile controller and its template: an entity flown by sweeping a ray or a
// sphere along its velocity each frame, with gravity, steering, bounces, passing
// through models and homing on an attractor; every hit goes to the entity's state
// machine as a system message.
#pragma once
#include <cstdint>

#include "collision/eSurfaceProperty.h"
#include "entity/gcEntityController.h"
#include "entity/gcReplicationGroup.h"

class gcProjectileController : public gcEntityController {
    cDECLARE_TYPE(gcProjectileController)

    // Sweeps a frame at most; what is left after them is dropped.
    static constexpr int kMaxPasses = 4;
    // Frames the entity hit last is ignored by the sweeps.
    static constexpr int kIgnoreFrames = 3;
    // Speeds and distances at or below this count as none.
    static constexpr float kRest = 0.001f;
    static constexpr int kHitMessage = 13;

    explicit gcProjectileController(cBase* owner) : gcEntityController(owner) {}
    // Version 1 exactly around the base block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    void Move(cTimeValue dt) override;
    void OnSnapped() override { m_bSnappedDuringHit = true; }
    // Full-state passes only: the last hit entity and the flight distance.
    void Replicate(gcReplicationVisitor* visitor) override;

    bool IsBouncing() const { return m_bBouncing; }
    void SetBouncing(bool on) { m_bBouncing = on; }
    bool IsHitBackface() const { return m_bHitBackface; }
    void SetHitBackface(bool on) { m_bHitBackface = on; }
    float GetFlightDistance() const { return m_fFlightDistance; }
    void SetFlightDistance(float d) { m_fFlightDistance = d; }
    gcEntity* GetLastHitEntity() const { return m_lastHitEntity.Get(); }

    gcReplicationGroup m_replicationGroup;
    cHandleT<gcEntity> m_lastHitEntity;
    bool m_bBouncing = false;
    bool m_bHitBackface = false;
    uint8_t m_nIgnoreCount = 0;
    bool m_bSnappedDuringHit = false;
    float m_fFlightDistance = 0.0f;
};

class gcProjectileControllerTemplate : public gcEntityControllerTemplate {
    cDECLARE_TYPE(gcProjectileControllerTemplate)

    enum gcProjectileFlags : unsigned int {
        kTurnWithFlight = 0x1,
        kIgnoreHits = 0x2,
        kSteered = 0x4,
        kHitOriginator = 0x8,
        kHitSoft = 0x10,
        kSphere = 0x1000,
    };

    explicit gcProjectileControllerTemplate(cBase* owner) : gcEntityControllerTemplate(owner) {}
    // Versions 10 to 14 (the mask of 10 and 11 is dropped for all bits).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override { return gcProjectileController::Type(); }

    // True when any bit of the mask is set.
    bool GetFlag(unsigned int mask) const { return (m_nFlags & mask) != 0; }

    unsigned int m_nFlags = kTurnWithFlight;
    float m_fGravityFactor = 0.0f;
    float m_fBounceFactor = 1.0f;
    float m_fAttractionRate = 0.0f;
    float m_fAttractionMagnitude = 0.0f;
    float m_fSphereRadius = 0.0f;
    unsigned int m_nCollisionMask = 0xFFFFFFFFu;
    eSurfacePropertyTable::Pair m_surface;
};
