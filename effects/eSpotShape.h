// The volume a spot lights: a cone from a source rectangle, or with an orthographic
// template a parallel box, and the numbers its shadow camera and culling read.
#pragma once
#include "math/mFrustum.h"
#include "math/mVec.h"

struct eSpotShape {
    // Cone angles outside this range make the apex distance infinite or zero.
    static constexpr float kMinConeAngle = 1.0f;
    static constexpr float kMaxConeAngle = 179.0f;

    mFrustum localFrustum{};   // apex at the origin
    mFrustum offsetFrustum{};  // moved back so the aperture passes through the light
    mVec3 apexOffset{0.0f, 0.0f, 0.0f};
    float boundingRadius = 0.0f;

    // Width and height of the source rectangle, full cone angle in degrees, reach.
    void Set(float width, float height, float coneAngle, float radius, bool ortho);
};
