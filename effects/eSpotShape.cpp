// The spot's cone or box from its source rectangle.
#include "effects/eSpotShape.h"

#include "effects/eLightTemplate.h"
#include "math/mMath.h"
#include "math/mOCS.h"

void eSpotShape::Set(const eLightProperties& props, float radius, bool ortho) {
    texScaleU = props.texScaleU;
    texScaleV = props.texScaleV;
    Set(props.width, props.height, props.coneAngle, radius, ortho);
}

void eSpotShape::Set(float w, float h, float angle, float radius, bool ortho) {
    width = w;
    height = h;
    coneAngle = mClamp(angle, kMinConeAngle, kMaxConeAngle);
    const float hx = w * 0.5f;
    const float hy = h * 0.5f;
    const float diagonal = mSqrt(hx * hx + hy * hy);
    if (ortho) {
        apexOffset.Set(0.0f, 0.0f, 0.0f);
        boundingRadius = mSqrt(diagonal * diagonal + radius * radius);
        localFrustum.SetOrtho(0.0f, radius, -hx, hx, hy, -hy);
        offsetFrustum = localFrustum;
        return;
    }
    const float t = mTan(coneAngle * 0.5f);
    const float widest = mMax(hx, hy);
    // The apex sits far enough behind the rectangle for the cone to pass through its
    // wider side. The fields of view are taken from t directly: a point spot (no
    // rectangle) would otherwise divide 0 by 0 and keeps the cone angle instead.
    const float d = widest / t;
    const float farDist = d + radius;
    const float hfov = widest > 0.0f ? 2.0f * mATan(t * hx / widest) : coneAngle;
    const float vfov = widest > 0.0f ? 2.0f * mATan(t * hy / widest) : coneAngle;
    apexOffset.Set(0.0f, -d, 0.0f);
    const float spread = farDist * t * mSqrt(2.0f);
    boundingRadius = mSqrt(spread * spread + radius * radius);
    localFrustum.SetFOV(hfov, vfov, d, farDist);
    offsetFrustum.Xform(localFrustum, mOCS(apexOffset, mBasis::Identity()));
}
