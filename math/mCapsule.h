// Capsule: the points within radius of the segment A-B.
#pragma once
#include <type_traits>

#include "math/mVec.h"

struct alignas(16) mCapsule {
    mVec3 A, B;
    float radius;

    mCapsule() = default;
    mCapsule(const mVec3& a, const mVec3& b, float r) : A(a), B(b), radius(r) {}
};

static_assert(std::is_trivially_copyable_v<mCapsule>);
