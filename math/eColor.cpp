// Colour conversions between byte channels and floats.
#include "math/eColor.h"

#include "math/mMath.h"

namespace {

constexpr float kByteToFloat = 0.003921569f;  // 1 / 255, multiplied like the angle factors

// Halves round away from zero (0.5 gives 128). Out-of-range floats, which curves and
// unclamped lerps do produce, saturate instead of keeping the low bits of the
// rounded value; a NaN gives 0.
unsigned char ToByte(float f) {
    const float v = 255.0f * f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<unsigned char>(mRound(v));
}

float ToFloat(unsigned char c) { return static_cast<float>(c) * kByteToFloat; }

}  // namespace

void eColor::Set(float a_, float r_, float g_, float b_) {
    a = ToByte(a_);
    r = ToByte(r_);
    g = ToByte(g_);
    b = ToByte(b_);
}

void eColor::Get(float* a_, float* r_, float* g_, float* b_) const {
    *a_ = ToFloat(a);
    *r_ = ToFloat(r);
    *g_ = ToFloat(g);
    *b_ = ToFloat(b);
}

void eColor::GetRGBA(float out[4]) const {
    out[0] = ToFloat(r);
    out[1] = ToFloat(g);
    out[2] = ToFloat(b);
    out[3] = ToFloat(a);
}

void eColor::GetRGB(float out[3]) const {
    out[0] = ToFloat(r);
    out[1] = ToFloat(g);
    out[2] = ToFloat(b);
}

void eColor::GetAlpha(float* a_) const { *a_ = ToFloat(a); }

void eColor::SetAlpha(float f) { a = ToByte(f); }

void eColor::ModulateAlpha(float f) { SetAlpha(ToFloat(a) * f); }

void eColor::Modulate(const eColor& o) {
    a = static_cast<unsigned char>(a * o.a / 255);
    r = static_cast<unsigned char>(r * o.r / 255);
    g = static_cast<unsigned char>(g * o.g / 255);
    b = static_cast<unsigned char>(b * o.b / 255);
}

void eColor::Lerp(const eColor& from, const eColor& to, float t) {
    float fa[4], ta[4];
    from.Get(&fa[0], &fa[1], &fa[2], &fa[3]);
    to.Get(&ta[0], &ta[1], &ta[2], &ta[3]);
    Set(fa[0] + t * (ta[0] - fa[0]), fa[1] + t * (ta[1] - fa[1]), fa[2] + t * (ta[2] - fa[2]),
        fa[3] + t * (ta[3] - fa[3]));
}
