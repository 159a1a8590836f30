// Particle initializers give newborn particles their start values, and particle
// modifiers change live particles every update. A template owns at most one
// initializer per slot; each slot has its own abstract base, from which the kinds
// derive. The system calls them once per batch: a first record and a count.
#pragma once
#include "core/cBase.h"
#include "effects/eParticle.h"

class eParticleSystemTemplate;
struct mOCS;

class eParticleInitializer : public cBase {
    cDECLARE_TYPE(eParticleInitializer)

    explicit eParticleInitializer(cBase* owner);
    ~eParticleInitializer() override;
    // Version 1, no fields.
    bool Read(cFile& file, cMemPool* pool) override;

    // Start values for `count` records from `first`; positions and velocities are
    // emitter-local, `localToWorld` is the emitting geom's frame.
    virtual void Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo* info,
                            const eParticleSystemTemplate* tmpl, const mOCS& localToWorld) = 0;
};

// What every initializer kind declares: its type, construction from its base with
// every field at its default, its block (version 1 around the base's), the copy of
// its fields and its start values.
#define ePARTICLE_INITIALIZER_KIND(Class, Base)                                                       \
    cDECLARE_TYPE(Class)                                                                             \
                                                                                                     \
    explicit Class(cBase* owner) : Base(owner) {}                                                    \
    ~Class() override {}                                                                             \
    bool Read(cFile& file, cMemPool* pool) override;                                                 \
    void AssignCopy(const cBase* source) override;                                                   \
    void Initialize(eParticle* first, int count, const eParticleSystemUpdateInfo* info,              \
                    const eParticleSystemTemplate* tmpl, const mOCS& localToWorld) override;

// The per-slot bases without fields of their own (velocity and roll velocity below).
#define ePARTICLE_INITIALIZER_BASES(X)                                \
    X(eParticleLifetimeInitializer, eParticleInitializer)             \
    X(eParticlePositionInitializer, eParticleInitializer)             \
    X(eParticleRollInitializer, eParticleInitializer)                 \
    X(eParticleColorInitializer, eParticleInitializer)                \
    X(eParticleAlphaInitializer, eParticleInitializer)                \
    X(eParticleSizeInitializer, eParticleInitializer)                 \
    X(eParticleAspectRatioInitializer, eParticleInitializer)          \
    X(eParticleAnimStartFrameInitializer, eParticleInitializer)

ePARTICLE_INITIALIZER_BASES(ePARTICLE_SLOT_BASE)

// Velocity kinds share a speed and its tolerance: speed = clamp(speed + tolerance x
// mIRandTol(), 0, 100) units per second.
class eParticleVelocityInitializer : public eParticleInitializer {
    cDECLARE_TYPE(eParticleVelocityInitializer)

    static constexpr float kMaxSpeed = 100.0f;

    explicit eParticleVelocityInitializer(cBase* owner);
    ~eParticleVelocityInitializer() override;
    // Versions 1 and 2: the speed, from version 2 its tolerance.
    bool Read(cFile& file, cMemPool* pool) override;

    // One draw per call.
    float DrawSpeed() const;

    float fSpeed = 0.0f;
    float fSpeedTolerance = 0.0f;

protected:
    void CopyBase(const eParticleVelocityInitializer& source) {
        fSpeed = source.fSpeed;
        fSpeedTolerance = source.fSpeedTolerance;
    }
};

// Roll-velocity kinds share the spin direction: 0 a random sign per particle, 2 the
// value negated, anything else the value as given.
class eParticleRollVelocityInitializer : public eParticleInitializer {
    cDECLARE_TYPE(eParticleRollVelocityInitializer)

    enum eSpin { kSpinRandom = 0, kSpinAsGiven = 1, kSpinNegated = 2 };

    explicit eParticleRollVelocityInitializer(cBase* owner);
    ~eParticleRollVelocityInitializer() override;
    // Versions 1 and 2: from version 2 the spin direction.
    bool Read(cFile& file, cMemPool* pool) override;

    // The magnitude with its sign; the random sign takes one draw.
    float ApplySpin(float magnitude) const;

    int nSpinDirection = kSpinRandom;

protected:
    void CopyBase(const eParticleRollVelocityInitializer& source) { nSpinDirection = source.nSpinDirection; }
};
