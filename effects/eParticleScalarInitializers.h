// Lifetime, colour, alpha, size, aspect-ratio and start-frame initializers. Most come
// in pairs: a scalar kind gives every particle the same value, a tolerance kind
// varies it by one draw per particle and clamps it.
#pragma once
#include "core/cTimeValue.h"
#include "effects/eParticleInitializer.h"
#include "math/eColor.h"

class eScalarLifetimeInitializer : public eParticleLifetimeInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarLifetimeInitializer, eParticleLifetimeInitializer)
    cTimeValue lifetime;  // 0: the particle never dies of age
};

// Between 0.001 and 100 seconds.
class eScalarToleranceLifetimeInitializer : public eParticleLifetimeInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarToleranceLifetimeInitializer, eParticleLifetimeInitializer)
    static constexpr float kMinLifetime = 0.001f;
    static constexpr float kMaxLifetime = 100.0f;
    cTimeValue lifetime;
    float fTolerance = 0.0f;  // seconds
};

// All four channels, alpha included.
class eRGBColorInitializer : public eParticleColorInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eRGBColorInitializer, eParticleColorInitializer)
    eColor color = eColor(255, 255, 255, 255);
};

class eScalarAlphaInitializer : public eParticleAlphaInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarAlphaInitializer, eParticleAlphaInitializer)
    float fAlpha = 0.0f;  // 0..1
};

class eScalarToleranceAlphaInitializer : public eParticleAlphaInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarToleranceAlphaInitializer, eParticleAlphaInitializer)
    float fAlpha = 0.0f;
    float fTolerance = 0.0f;
};

// Sizes are multiplied by the set's particle scale.
class eScalarSizeInitializer : public eParticleSizeInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarSizeInitializer, eParticleSizeInitializer)
    float fSize = 0.0f;
};

class eScalarToleranceSizeInitializer : public eParticleSizeInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarToleranceSizeInitializer, eParticleSizeInitializer)
    static constexpr float kMaxSize = 500.0f;
    float fSize = 0.0f;
    float fTolerance = 0.0f;
};

class eScalarAspectRatioInitializer : public eParticleAspectRatioInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarAspectRatioInitializer, eParticleAspectRatioInitializer)
    float fAspectRatio = 0.0f;
};

class eScalarToleranceAspectRatioInitializer : public eParticleAspectRatioInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eScalarToleranceAspectRatioInitializer, eParticleAspectRatioInitializer)
    static constexpr float kMaxAspectRatio = 100.0f;
    float fAspectRatio = 0.0f;
    float fTolerance = 0.0f;
};

// The template's first animation frame.
class eDefaultAnimStartFrameInitializer : public eParticleAnimStartFrameInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eDefaultAnimStartFrameInitializer, eParticleAnimStartFrameInitializer)
};

// Any frame of the template's range, equally likely.
class eRandomAnimStartFrameInitializer : public eParticleAnimStartFrameInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eRandomAnimStartFrameInitializer, eParticleAnimStartFrameInitializer)
};
