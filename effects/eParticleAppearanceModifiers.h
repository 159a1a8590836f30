// Appearance modifiers: one per slot (roll, roll velocity, colour, alpha, size,
// aspect ratio), each rewriting its one property of every live particle. Lerp kinds
// blend from the birth value to an end value over the particle's life (a particle
// without a lifetime keeps its birth value); graph kinds read a curve asset at the
// particle's age in seconds, and change nothing while the curve is not loaded.
#pragma once
#include "core/cHandle.h"
#include "effects/eParticleModifier.h"
#include "math/eColor.h"

class eColorGraphObject;
class eDataGraphObject;

// What the graph kinds add to a modifier kind: the curve reference and its visit.
#define ePARTICLE_GRAPH_MODIFIER_KIND(Class, Base, Curve)                                                  \
    ePARTICLE_MODIFIER_KIND(Class, Base)                                                                   \
    /* Itself to the callback, then its curve. */                                                         \
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user, \
                         unsigned int options) override;                                                  \
    cHandleT<Curve> hCurve;

// roll += roll velocity x step.
class eRollVelocityRollModifier : public eParticleRollModifier {
public:
    ePARTICLE_MODIFIER_KIND(eRollVelocityRollModifier, eParticleRollModifier)
};

// roll = curve(age).
class eGraphRollModifier : public eParticleRollModifier {
public:
    ePARTICLE_GRAPH_MODIFIER_KIND(eGraphRollModifier, eParticleRollModifier, eDataGraphObject)
};

// Slows the spin by drag per second, never past standing still nor beyond 1000
// degrees per second.
class eDragRollVelocityModifier : public eParticleRollVelocityModifier {
public:
    ePARTICLE_MODIFIER_KIND(eDragRollVelocityModifier, eParticleRollVelocityModifier)
    static constexpr float kMaxRollVelocity = 1000.0f;
    float fDrag = 0.0f;  // per second
};

// Red, green and blue from the birth colour to the end colour; alpha is the alpha
// slot's.
class eLerpColorModifier : public eParticleColorModifier {
public:
    ePARTICLE_MODIFIER_KIND(eLerpColorModifier, eParticleColorModifier)
    eColor endColor = eColor(255, 255, 255, 255);
};

// Red, green and blue = curve(age).
class eGraphColorModifier : public eParticleColorModifier {
public:
    ePARTICLE_GRAPH_MODIFIER_KIND(eGraphColorModifier, eParticleColorModifier, eColorGraphObject)
};

// From the birth alpha to the end alpha, within 0..1.
class eLerpAlphaModifier : public eParticleAlphaModifier {
public:
    ePARTICLE_MODIFIER_KIND(eLerpAlphaModifier, eParticleAlphaModifier)
    float fEndAlpha = 0.0f;
};

// alpha = curve(age).
class eGraphAlphaModifier : public eParticleAlphaModifier {
public:
    ePARTICLE_GRAPH_MODIFIER_KIND(eGraphAlphaModifier, eParticleAlphaModifier, eDataGraphObject)
};

// Up from 0 to the birth alpha over the fade-in time, and down to 0 over the last
// fade-out seconds of the life. A particle without a lifetime only fades in.
class eFadeInOutAlphaModifier : public eParticleAlphaModifier {
public:
    ePARTICLE_MODIFIER_KIND(eFadeInOutAlphaModifier, eParticleAlphaModifier)
    // The alpha at an age, for a particle of the lifetime (0 or less: none) born
    // with alpha a0.
    float GetAlpha(float a0, float age, float lifetime) const;
    float fFadeInTime = 0.0f;   // seconds
    float fFadeOutTime = 0.0f;  // seconds
};

// From the birth size to the end size times the set's particle scale.
class eLerpSizeModifier : public eParticleSizeModifier {
public:
    ePARTICLE_MODIFIER_KIND(eLerpSizeModifier, eParticleSizeModifier)
    float fEndSize = 0.0f;
};

// size = particle scale x curve(age).
class eGraphSizeModifier : public eParticleSizeModifier {
public:
    ePARTICLE_GRAPH_MODIFIER_KIND(eGraphSizeModifier, eParticleSizeModifier, eDataGraphObject)
};

class eLerpAspectRatioModifier : public eParticleAspectRatioModifier {
public:
    ePARTICLE_MODIFIER_KIND(eLerpAspectRatioModifier, eParticleAspectRatioModifier)
    float fEndAspectRatio = 0.0f;
};

// aspect ratio = curve(age).
class eGraphAspectRatioModifier : public eParticleAspectRatioModifier {
public:
    ePARTICLE_GRAPH_MODIFIER_KIND(eGraphAspectRatioModifier, eParticleAspectRatioModifier, eDataGraphObject)
};
