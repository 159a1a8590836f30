// The run-time sound of an owner. Here: the distance attenuation curves that the
// 3-D mapping evaluates for effects and their tracks.
#pragma once
#include "audio/eSoundEffect.h"

class eSound {
public:
    // The gain at distance d: 1 inside the inner radius, else the curve at
    // t = (d - inner) / (outer - inner), t not clamped (callers stay within outer).
    static float CalcAttenuation(float d, float inner, float outer, eSoundEffect::eAttenuationCurve curve);
};
