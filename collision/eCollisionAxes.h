// Small vector helpers that the separating-axis routines build their candidate
// axes with. Internal to the narrowphase sources.
#pragma once
#include "math/mVec.h"

namespace eCollisionAxes {

// A zero vector stays zero.
inline mVec3 Normalized(const mVec3& v) {
    mVec3 r = v;
    r.Normalize();
    return r;
}

inline mVec3 Cross(const mVec3& a, const mVec3& b) {
    mVec3 r;
    r.Cross(a, b);
    return r;
}

inline mVec3 NormalizedCross(const mVec3& a, const mVec3& b) { return Normalized(Cross(a, b)); }

// Perpendicular to the edge w0-w1, in the plane of the edge and p.
inline mVec3 EdgeNormalTowards(const mVec3& w0, const mVec3& w1, const mVec3& p) {
    const mVec3 e = w1 - w0;
    return Normalized(Cross(Cross(w0 - p, e), e));
}

}  // namespace eCollisionAxes
