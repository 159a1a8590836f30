// Scalar math shared by the whole engine: angles in degrees (radians only where the
// name ends in Rad), halves rounded away from zero, random fractions from the core streams.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

// Single-precision pi / 180 and 180 / pi. We always multiply by these: dividing would
// round differently, and saved and replicated numbers must agree everywhere.
constexpr float kDegToRad = 0.0174532924f;
constexpr float kRadToDeg = 57.29578f;

inline float mAbs(float x) { return std::fabs(x); }
inline int mAbs(int x) { return x < 0 ? -x : x; }
inline float mSquare(float x) { return x * x; }
inline float mSqrt(float x) { return std::sqrt(x); }

// Zero of either sign counts as positive.
inline float mSign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }

// Ties and a NaN first argument give the second argument.
template <typename T>
inline T mMin(T a, T b) {
    return a < b ? a : b;
}
template <typename T>
inline T mMax(T a, T b) {
    return a > b ? a : b;
}
// A NaN passes through unchanged; with lo > hi, lo wins for x <= lo.
template <typename T>
inline T mClamp(T x, T lo, T hi) {
    return x <= lo ? lo : (x >= hi ? hi : x);
}

// The floor of log2 of a positive float, read from its exponent bits (exponent
// minus 127): exact for normal numbers, -127 for zero and subnormals.
inline int mLog2(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<int>((bits >> 23) & 0xFFu) - 127;
}

inline bool mApproxEqual(float a, float b, float tol) { return mAbs(a - b) <= tol; }
inline bool mApproxZero(float a, float tol) { return mAbs(a) <= tol; }

// The blend factor comes first and is not clamped.
inline float mLerp(float t, float a, float b) { return t * (b - a) + a; }
// a == b is the caller's to avoid.
inline float mInverseLerp(float x, float a, float b) { return (x - a) / (b - a); }
inline float mSmoothLerp(float t, float a, float b) { return a + (b - a) * t * t * (3.0f - 2.0f * t); }
// 0 at or below a (and when a = b), 1 at or above b, the smooth cubic between.
inline float mSmoothStep(float x, float a, float b) {
    if (a == b || x <= a) return 0.0f;
    if (x >= b) return 1.0f;
    const float t = (x - a) / (b - a);
    return t * t * (3.0f - 2.0f * t);
}

// Halves away from zero: -2.5 gives -3, 2.5 gives 3.
inline int mRound(float x) { return x < 0.0f ? static_cast<int>(x - 0.5f) : static_cast<int>(x + 0.5f); }

inline float mFloor(float x) { return static_cast<float>(std::floor(static_cast<double>(x))); }
inline float mCeil(float x) { return static_cast<float>(std::ceil(static_cast<double>(x))); }
// The result has the sign of x.
inline float mMod(float x, float y) { return static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(y))); }
inline float mPow(float x, float y) { return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y))); }

inline float mRadToDeg(float r) { return r * kRadToDeg; }

inline void mSinCos(float deg, float* s, float* c) {
    const float r = deg * kDegToRad;
    *s = std::sin(r);
    *c = std::cos(r);
}
inline float mSin(float deg) { return static_cast<float>(std::sin(static_cast<double>(deg * kDegToRad))); }
inline float mCos(float deg) { return static_cast<float>(std::cos(static_cast<double>(deg * kDegToRad))); }
inline float mTan(float deg) { return static_cast<float>(std::tan(static_cast<double>(deg * kDegToRad))); }

inline float mATanRad(float x) { return std::atan(x); }
// Range (-180, 180] (or (-pi, pi]): straight back with a negative zero, atan2(-0, -1),
// would otherwise read -180.
inline float mATan2Rad(float y, float x) {
    const float a = std::atan2(y, x);
    return a <= -std::numbers::pi_v<float> ? std::numbers::pi_v<float> : a;
}
inline float mATan(float x) { return std::atan(x) * kRadToDeg; }
inline float mATan2(float y, float x) {
    const float a = std::atan2(y, x) * kRadToDeg;
    return a <= -180.0f ? 180.0f : a;
}

// Arguments a little outside [-1, 1] come from rounding; they are clamped rather
// than allowed to make a NaN.
inline float mASin(float x) {
    if (x <= -1.0f) x = -1.0f;
    else if (x >= 1.0f) x = 1.0f;
    return static_cast<float>(std::asin(static_cast<double>(x))) * kRadToDeg;
}
inline float mACos(float x) {
    if (x <= -1.0f) x = -1.0f;
    else if (x >= 1.0f) x = 1.0f;
    return std::acos(x) * kRadToDeg;
}

// x unchanged inside [lo, hi], otherwise folded back by the width of the range.
float mWrap(float x, float lo, float hi);

// The shortest signed step from `from` to mWrap(to, lo, hi) on the circle of
// length hi - lo.
float mWrapDelta(float from, float to, float lo, float hi);

// Signed turn in degrees from heading a to heading b, in [-180, 180] when a is.
float mDeltaHeading(float a, float b);

// A heading brought into [-180, 180].
inline float mAdjustHeading(float h) { return mWrap(h, -180.0f, 180.0f); }

// Fractions with 20 bits of resolution, 0.0 and 1.0 both possible. mRand draws from
// the gameplay stream, mIRand from the internal stream that peers never reseed.
float mRand();
float mIRand();
// 1 - 2 mIRand(): a tolerance factor in [-1, 1], both ends possible.
float mIRandTol();
// low + trunc((high - low + 1) x mIRand()), lowered to high when above it (so low
// above high always gives high).
int mIRandIntRange(int low, int high);

// Real roots of a*t^2 + b*t + c = 0 and how many there are (0, 1 or 2); a near 0 is
// solved as linear (one root). With no root both outputs are 0. A double root is
// reported in both outputs. For a > 0, *r0 is the larger root.
int mSolveQuadratic(float a, float b, float c, float* r0, float* r1);
// The smallest root that is not negative.
bool mSolveQuadratic(float a, float b, float c, float* t);
