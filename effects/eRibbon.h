// What trails and curves share: the fade ramps along a band, the side of a
// camera-facing band, and the draw-context set-up of a strip in world space.
#pragma once
#include "math/mMath.h"
#include "math/mVec.h"
#include "render/eDrawContext.h"

// ramp(t) = clamp((t - start) x scale, 0, 1).
struct eFadeRamp {
    float start;
    float scale;
    float operator()(float t) const { return mClamp((t - start) * scale, 0.0f, 1.0f); }

    // Rising from 0 at the head over `fade` of the length; always 1 for fade 0.
    static eFadeRamp Head(float fade) { return fade != 0.0f ? eFadeRamp{0.0f, 1.0f / fade} : eFadeRamp{-1.0f, 1.0f}; }
    // Falling to 0 at the tail over `fade` of the length; always 1 for fade 0.
    static eFadeRamp Tail(float fade) { return fade != 0.0f ? eFadeRamp{1.0f, -1.0f / fade} : eFadeRamp{-2.0f, 1.0f}; }
};

// The vertex alpha byte of a band at t.
inline unsigned int eRibbonAlpha(float base, const eFadeRamp& head, const eFadeRamp& tail, float t) {
    // Written so that a NaN from damaged data gives 0.
    const float a = base * head(t) * tail(t);
    return a > 0.0f ? static_cast<unsigned int>(255.0f * (a < 1.0f ? a : 1.0f)) : 0u;
}

// Across a camera-facing band at c, travelling along `along`.
inline mVec3 eRibbonSide(const mVec3& c, mVec3 along, const mVec3& eye) {
    mVec3 view, side;
    view.Sub(c, eye);
    view.Normalize();
    along.Normalize();
    side.Cross(view, along);
    side.Normalize();
    return side;
}

// A band's vertices are in world space: identity frame, unit scale, white, the
// info's opacity and the geom's material variables.
void eSetRibbonDrawState(eDrawContext& dc, const eDrawContext::eInfo& info, const eDrawContext::eState& state,
                         const mVec4& materialVariables);
