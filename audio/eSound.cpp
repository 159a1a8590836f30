// Distance attenuation curves.
#include "audio/eSound.h"

#include <cmath>

#include "audio/eSoundControls.h"

float eSound::CalcAttenuation(float d, float inner, float outer, eSoundEffect::eAttenuationCurve curve) {
    if (d <= inner) return 1.0f;
    const float t = (d - inner) / (outer - inner);
    switch (curve) {
        case eSoundEffect::kCurveDecibelLinear:
            return eVol_dB(eVol_dB::kFloor * t);
        case eSoundEffect::kCurveLinear:
            return 1.0f - t;
        case eSoundEffect::kCurveSquare:
            return 1.0f - t * t;
        case eSoundEffect::kCurveQuartic:
            return 1.0f - t * t * t * t;
        case eSoundEffect::kCurveExponential: {
            // e as the single-precision constant it is on the console.
            constexpr float kE = 2.71828182845904523536f;
            return std::pow(kE, -10.0f * t);
        }
        default:
            return 1.0f;
    }
}
