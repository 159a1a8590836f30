// What a spot keeps of its properties (source rectangle, cone angle, texture scales)
// and the volume it lights: a cone from the rectangle, or with an orthographic
// template a parallel box, with the numbers its shadow camera and culling read.
#pragma once
#include "math/mFrustum.h"
#include "math/mVec.h"

struct eLightProperties;

struct eSpotShape {
    // Cone angles outside this range make the apex distance infinite or zero.
    static constexpr float kMinConeAngle = 1.0f;
    static constexpr float kMaxConeAngle = 179.0f;

    float width = 0.0f;
    float height = 0.0f;
    float coneAngle = 0.0f;  // degrees, full angle, held in [1, 179]
    float texScaleU = 1.0f;
    float texScaleV = 1.0f;
    mFrustum localFrustum{};   // apex at the origin
    mFrustum offsetFrustum{};  // moved back so the aperture passes through the light
    mVec3 apexOffset{0.0f, 0.0f, 0.0f};
    float boundingRadius = 0.0f;

    // The rectangle, angle and scales of the properties, and the volume they give a
    // light of that reach.
    void Set(const eLightProperties& props, float radius, bool ortho);
    // The volume alone: width and height of the source rectangle, full cone angle in
    // degrees, reach.
    void Set(float width, float height, float coneAngle, float radius, bool ortho);
};
