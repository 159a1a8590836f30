// Frames the tests place things with.
#pragma once
#include "math/mOCS.h"

namespace fixture {

// An unturned frame at a position.
inline mOCS At(float x, float y, float z) { return mOCS(mVec3(x, y, z), mBasis::Identity()); }
inline mOCS At(const mVec3& position) { return mOCS(position, mBasis::Identity()); }

// A quarter turn about Z at a position: local X along world +Y, local Y along world -X.
inline mOCS QuarterTurn(const mVec3& position) {
    return mOCS(position, mBasis(mVec3(0.0f, 1.0f, 0.0f), mVec3(-1.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 1.0f)));
}

}  // namespace fixture
