// Velocity, roll and roll-velocity initializers: how fast and where a newborn
// particle moves, how its quad is turned and how fast it turns.
#pragma once
#include "effects/eParticleInitializer.h"

// --- Velocity: a direction times the base's speed (drawn after the direction) ---

// The unit vector of the heading and pitch.
class eHPVelocityInitializer : public eParticleVelocityInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eHPVelocityInitializer, eParticleVelocityInitializer)
    float fHeading = 0.0f;  // degrees
    float fPitch = 0.0f;
};

// Heading and pitch each varied by a draw, the pitch's first.
class eHPTolVelocityInitializer : public eParticleVelocityInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eHPTolVelocityInitializer, eParticleVelocityInitializer)
    float fHeading = 0.0f;  // degrees
    float fHeadingTolerance = 0.0f;
    float fPitch = 0.0f;
    float fPitchTolerance = 0.0f;
};

// A random direction.
class eRandomDirectionVelocityInitializer : public eParticleVelocityInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eRandomDirectionVelocityInitializer, eParticleVelocityInitializer)
};

// Away from the emitter's origin, from the position given before; none at the origin.
class eOutwardVelocityInitializer : public eParticleVelocityInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eOutwardVelocityInitializer, eParticleVelocityInitializer)
};

// --- Roll, degrees ---

class eScalarRollInitializer : public eParticleRollInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarRollInitializer, eParticleRollInitializer)
    float fRoll = 0.0f;
};

class eScalarToleranceRollInitializer : public eParticleRollInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarToleranceRollInitializer, eParticleRollInitializer)
    float fRoll = 0.0f;
    float fTolerance = 0.0f;
};

// The offset less the emitter's heading at birth, so particles keep a world roll.
class eHeadingRollInitializer : public eParticleRollInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eHeadingRollInitializer, eParticleRollInitializer)
    float fRollOffset = 0.0f;
};

// --- Roll velocity, degrees per second, signed by the base's spin direction ---

class eScalarRollVelocityInitializer : public eParticleRollVelocityInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarRollVelocityInitializer, eParticleRollVelocityInitializer)
    float fRollVelocity = 0.0f;  // never negative: the sign is the spin's
};

class eScalarToleranceRollVelocityInitializer : public eParticleRollVelocityInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarToleranceRollVelocityInitializer, eParticleRollVelocityInitializer)
    static constexpr float kMaxRollVelocity = 1000.0f;
    float fRollVelocity = 0.0f;  // never negative
    float fTolerance = 0.0f;
};
