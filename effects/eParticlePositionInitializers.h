// Position initializers: where around the emitter a particle is born (inside a box,
// on a box's edges, along a line, inside a sphere, on a circle), in the emitter's
// own space.
#pragma once
#include "effects/eParticleInitializer.h"

// Uniform inside a box of these full edge lengths centred on the emitter.
class eBoxPositionInitializer : public eParticlePositionInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eBoxPositionInitializer, eParticlePositionInitializer)
    mVec3 vSize = mVec3(0.0f, 0.0f, 0.0f);
};

// On the segment from the emitter along the heading and pitch.
class eLinePositionInitializer : public eParticlePositionInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eLinePositionInitializer, eParticlePositionInitializer)
    float fLength = 0.0f;
    float fHeading = 0.0f;  // degrees
    float fPitch = 0.0f;
};

// On a random line through the emitter, within the radius on either side.
class eSpherePositionInitializer : public eParticlePositionInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eSpherePositionInitializer, eParticlePositionInitializer)
    float fRadius = 0.0f;
};

// On the circle of the radius in the emitter's XY plane.
class eCirclePositionInitializer : public eParticlePositionInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eCirclePositionInitializer, eParticlePositionInitializer)
    float fRadius = 0.0f;
};

// Uniform along one of the three edges through a random corner of the box.
class eBoxEdgePositionInitializer : public eParticlePositionInitializer {
public:
    ePARTICLE_INITIALIZER_KIND(eBoxEdgePositionInitializer, eParticlePositionInitializer)
    mVec3 vSize = mVec3(0.0f, 0.0f, 0.0f);
};
