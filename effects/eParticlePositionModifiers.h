// Position and velocity modifiers. A template holds at most one position modifier,
// which moves particles by their velocities (plainly, with random jitter, or swept
// through the collision world), and any number of velocity modifiers, which change
// the velocities for the next update.
#pragma once
#include "effects/eParticleModifier.h"
#include "math/mVec.h"

class eContactCollector;
struct eContact;

// position += velocity x step.
class eBallisticPositionModifier : public eParticlePositionModifier {
public:
    ePARTICLE_MODIFIER_KIND(eBallisticPositionModifier, eParticlePositionModifier)
};

// Ballistic, and once the set's jitter timer reaches the period every particle is
// also pushed by up to the amplitude on each axis (draws in x, y, z order).
class eJitterPositionModifier : public eParticlePositionModifier {
public:
    ePARTICLE_MODIFIER_KIND(eJitterPositionModifier, eParticlePositionModifier)
    float fJitterPeriod = 0.0f;  // seconds
    mVec3 vJitterAmplitude = mVec3(0.0f, 0.0f, 0.0f);
};

// Ballistic, except that a share of the particles (the chance, in percent, drawn
// per particle and update) is swept as a sphere through the collision world: it
// stops or slides where it meets something, and bounces off the first hard
// surface it meets, its velocity reflected and scaled by the bounce factor.
class eCollisionPositionModifier : public eParticlePositionModifier {
public:
    ePARTICLE_MODIFIER_KIND(eCollisionPositionModifier, eParticlePositionModifier)

    // The sweep's contact callback; `user` is the particle. Reflects its velocity
    // about the first contact on a surface property that is not soft.
    static void ProcessParticleContactCallback(eContactCollector* collector, void* user, eContact* contacts,
                                               int count);
    // The current particle's sweep has bounced: shared by every collision
    // modifier, so sweeps must not overlap.
    static bool s_bCollided;

    float fCollisionChance = 0.0f;  // percent
    float fBounceFactor = 0.0f;
    unsigned int nCollisionMask = 0;
};

// velocity += acceleration x step; the acceleration is along world axes.
class eConstantAccelerationVelocityModifier : public eParticleVelocityModifier {
public:
    ePARTICLE_MODIFIER_KIND(eConstantAccelerationVelocityModifier, eParticleVelocityModifier)
    mVec3 vAcceleration = mVec3(0.0f, 0.0f, 0.0f);  // units per second squared
};

// Pulls every particle towards a point in the particles' own space.
class eAttractorVelocityModifier : public eParticleVelocityModifier {
public:
    ePARTICLE_MODIFIER_KIND(eAttractorVelocityModifier, eParticleVelocityModifier)
    mVec3 vAttractorPoint = mVec3(0.0f, 0.0f, 0.0f);
    float fStrength = 0.0f;  // units per second squared
};

// velocity -= velocity x drag x step.
class eDragVelocityModifier : public eParticleVelocityModifier {
public:
    ePARTICLE_MODIFIER_KIND(eDragVelocityModifier, eParticleVelocityModifier)
    float fDrag = 0.0f;  // per second
};
