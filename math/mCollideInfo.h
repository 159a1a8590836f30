// The move of a swept sphere: from start to end along a unit direction over length.
#pragma once
#include <type_traits>

#include "math/mVec.h"

struct mOCS;

struct alignas(16) mCollideInfo {
    mVec3 start;
    mVec3 end;
    mVec3 dir;
    float length;

    // Left unset.
    mCollideInfo() = default;
    // dir must be a unit vector.
    mCollideInfo(const mVec3& start_, const mVec3& dir_, float length_) { Set(start_, dir_, length_); }

    // From start to end: the direction is their normalised difference (zero for two
    // equal points) and the length their distance.
    void Set(const mVec3& start_, const mVec3& end_);
    void Set(const mVec3& start_, const mVec3& dir_, float length_);
    // The move expressed in the frame: points as points, the direction as a vector,
    // the length kept. This may be info.
    void XformInv(const mCollideInfo& info, const mOCS& ocs);
};

static_assert(std::is_trivially_copyable_v<mCollideInfo>);
