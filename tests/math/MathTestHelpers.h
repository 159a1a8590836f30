// Helpers shared by the math tests: comparing vectors component by component and
// the constants the hand-worked answers use.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/mTriangle.h"
#include "math/mVec.h"

namespace mathtest {

inline const float kRoot2 = std::sqrt(2.0f);
inline const float kRoot3 = std::sqrt(3.0f);

// The default tolerance is what single precision keeps a few units from the origin.
inline void ExpectVec(const mVec3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

inline mVec3 Unit(float x, float y, float z) {
    mVec3 v(x, y, z);
    v.Normalize();
    return v;
}

// The bit pattern of a float.
inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// S(t) = t^2 (3 - 2t).
inline float SmoothStep(float t) { return t * t * (3 - 2 * t); }

inline mTriangle Tri(const mVec3& a, const mVec3& b, const mVec3& c, unsigned flags = 0xFF) {
    mTriangle t(a, b, c, flags);
    t.ComputePlane();
    return t;
}

// Double-precision vectors for closed-form answers the float code is checked against.
struct D3 {
    double x, y, z;
};
inline D3 D(const mVec3& v) { return {v.x, v.y, v.z}; }
inline D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Len(D3 a) { return std::sqrt(Dot(a, a)); }

inline void ExpectNear(const mVec3& v, D3 e, double tol) {
    EXPECT_NEAR(v.x, e.x, tol);
    EXPECT_NEAR(v.y, e.y, tol);
    EXPECT_NEAR(v.z, e.z, tol);
}

}  // namespace mathtest
