// Rays the tests cast, from a start along a unit direction over a length.
#pragma once
#include "math/mRay.h"

namespace fixture {

inline mRay Ray(const mVec3& start, const mVec3& dir, float length) {
    mRay r;
    r.start = start;
    r.dir = dir;
    r.length = length;
    return r;
}

}  // namespace fixture
