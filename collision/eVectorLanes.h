// Vectors worked on four lanes at a time (SSE2, which every x86-64 has) for the hot
// loops of the solver and the mesh casts. Each lane does the multiplies, adds and
// subtracts of mVec3's own operations in their order, so the results are those of
// the scalar code to the bit; the fourth lane must hold zeros or be masked.
#pragma once
#include <emmintrin.h>

#include "math/mVec.h"

namespace lanes {

using Lanes = __m128;

inline Lanes Load(const mVec3& v) { return _mm_load_ps(&v.x); }

// The vector with its fourth lane cleared.
inline Lanes LoadXyz(const mVec3& v) {
    return _mm_and_ps(_mm_load_ps(&v.x), _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
}

inline mVec3 ToVec3(Lanes v) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return mVec3(f[0], f[1], f[2]);
}

// a x b, as mVec3::Cross.
inline Lanes Cross(Lanes a, Lanes b) {
    const Lanes aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const Lanes aZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const Lanes bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const Lanes bZXY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_sub_ps(_mm_mul_ps(aYZX, bZXY), _mm_mul_ps(aZXY, bYZX));
}

// a . b: (x * x' + y * y') + z * z', as mVec3::Dot.
inline float Dot(Lanes a, Lanes b) {
    const Lanes m = _mm_mul_ps(a, b);
    const Lanes y = _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1));
    const Lanes z = _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(m, y), z));
}

}  // namespace lanes
