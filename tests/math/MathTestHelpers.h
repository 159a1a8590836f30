// Helpers shared by the math tests: comparing vectors component by component and
// the constants the hand-worked answers use.
#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "math/mVec.h"

namespace mathtest {

inline const float kRoot2 = std::sqrt(2.0f);
inline const float kRoot3 = std::sqrt(3.0f);

inline void ExpectVec(const mVec3& v, float x, float y, float z, float tol) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

inline mVec3 Unit(float x, float y, float z) {
    mVec3 v(x, y, z);
    v.Normalize();
    return v;
}

}  // namespace mathtest
