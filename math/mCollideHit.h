// First contact of a moving sphere: its centre at contact, the contact point, the unit
// normal from the contact point towards the centre, and how far it travelled.
#pragma once
#include <type_traits>

#include "math/mVec.h"

struct alignas(16) mCollideHit {
    mVec3 position;
    mVec3 contact;
    mVec3 normal;
    float distance;
};

static_assert(std::is_trivially_copyable_v<mCollideHit>);
