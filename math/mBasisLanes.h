// Basis products on whole vectors for the units that compose frames: each of x, y
// and z sums (v.x * X + v.y * Y) + v.z * Z in the order mVec3::Xform does, so every
// component keeps its bits; the fourth lanes are cleared on the way in and out, as
// the scalar forms leave w at zero.
#pragma once
#include <emmintrin.h>

#include "math/mBasis.h"

namespace mbasislanes {

inline __m128 XyzMask() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }

inline __m128 LoadXyz(const mVec3& v, __m128 mask) { return _mm_and_ps(_mm_load_ps(&v.x), mask); }

// v in the basis whose rows are X, Y and Z.
inline __m128 Xform(const mVec3& v, __m128 X, __m128 Y, __m128 Z) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), X), _mm_mul_ps(_mm_set1_ps(v.y), Y)),
                      _mm_mul_ps(_mm_set1_ps(v.z), Z));
}

// out = a then b, as mBasis::Xform; out may be a or b.
inline void Xform(mBasis* out, const mBasis& a, const mBasis& b) {
    const __m128 mask = XyzMask();
    const __m128 X = LoadXyz(b.X, mask), Y = LoadXyz(b.Y, mask), Z = LoadXyz(b.Z, mask);
    const __m128 x = _mm_and_ps(Xform(a.X, X, Y, Z), mask);
    const __m128 y = _mm_and_ps(Xform(a.Y, X, Y, Z), mask);
    const __m128 z = _mm_and_ps(Xform(a.Z, X, Y, Z), mask);
    _mm_store_ps(&out->X.x, x);
    _mm_store_ps(&out->Y.x, y);
    _mm_store_ps(&out->Z.x, z);
}

}  // namespace mbasislanes
