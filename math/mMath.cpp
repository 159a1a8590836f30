// Scalar helpers too large to inline: wrapping, heading differences, random
// fractions and the quadratic solvers.
#include "math/mMath.h"

#include "core/cRandom.h"

namespace {

constexpr float kLinearTolerance = 1e-5f;
constexpr unsigned int kFractionMask = 0xFFFFF;
constexpr float kFractionScale = 1048575.0f;  // 2^20 - 1, so that all bits set is 1.0

}  // namespace

// Quiet comparisons: a NaN, which scripts may take from data, passes through as NaN
// without raising the invalid-operation exception.
float mWrap(float x, float lo, float hi) {
    if (std::isgreater(x, hi)) return lo + mMod(x - hi, hi - lo);
    if (std::isless(x, lo)) return hi - mMod(lo - x, hi - lo);
    return x;
}

float mWrapDelta(float from, float to, float lo, float hi) {
    const float span = hi - lo;
    const float d = mWrap(to, lo, hi) - from;
    if (std::islessequal(mAbs(d), 0.5f * span)) return d;
    return std::isgreater(d, 0.0f) ? d - span : d + span;
}

float mDeltaHeading(float a, float b) { return mWrapDelta(a, b, -180.0f, 180.0f); }

float mRand() { return static_cast<float>(cRand() & kFractionMask) / kFractionScale; }

float mIRand() { return static_cast<float>(cIRand() & kFractionMask) / kFractionScale; }

float mIRandTol() { return 1.0f - 2.0f * mIRand(); }

int mIRandIntRange(int low, int high) {
    // Wide, so that frame ranges from data cannot overflow the span.
    const long long span = static_cast<long long>(high) - low + 1;
    const long long v = low + static_cast<long long>(static_cast<float>(span) * mIRand());
    return v > high ? high : static_cast<int>(v);
}

int mSolveQuadratic(float a, float b, float c, float* r0, float* r1) {
    if (mAbs(a) <= kLinearTolerance) {
        if (mAbs(b) <= kLinearTolerance) {
            *r0 = *r1 = 0.0f;
            return 0;
        }
        *r0 = *r1 = -c / b;
        return 1;
    }
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) {
        *r0 = *r1 = 0.0f;
        return 0;
    }
    const float s = mSqrt(disc);
    const float k = 1.0f / (2.0f * a);
    *r0 = k * (-b + s);
    *r1 = k * (-b - s);
    return disc == 0.0f ? 1 : 2;
}

bool mSolveQuadratic(float a, float b, float c, float* t) {
    float r0, r1;
    if (!mSolveQuadratic(a, b, c, &r0, &r1) || (r0 < 0.0f && r1 < 0.0f)) {
        *t = 0.0f;
        return false;
    }
    if (r0 >= 0.0f && r1 >= 0.0f) *t = mMin(r0, r1);
    else *t = mMax(r0, r1);
    return true;
}
