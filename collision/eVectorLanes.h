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

// Four rows turned on their side: lane i of column k is component k of row i, so
// that one axis is dotted with all four rows at once, lane by lane in mVec3::Dot's
// order. Turned once, the rows serve many axes.
struct Turned {
    Lanes c0, c1, c2;
};

inline Turned Turn(const mVec3& r0, const mVec3& r1, const mVec3& r2, const mVec3& r3) {
    Lanes c0 = Load(r0), c1 = Load(r1), c2 = Load(r2), c3 = Load(r3);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    return {c0, c1, c2};
}

// Lane i: (axis.x * row_i.x + axis.y * row_i.y) + axis.z * row_i.z.
inline Lanes DotTurned(const Turned& t, const mVec3& axis) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(axis.x), t.c0), _mm_mul_ps(_mm_set1_ps(axis.y), t.c1)),
                      _mm_mul_ps(_mm_set1_ps(axis.z), t.c2));
}

// The box of half extents h (fourth lane zero) whose frame's rows X, Y, Z and
// position were turned, projected on the axis: its centre's projection and reach.
inline void ProjectTurnedBox(const Turned& t, Lanes h, const mVec3& axis, float* centre, float* reach) {
    const Lanes dots = DotTurned(t, axis);
    const Lanes absXyz = _mm_castsi128_ps(_mm_set_epi32(0, 0x7fffffff, 0x7fffffff, 0x7fffffff));
    const Lanes m = _mm_mul_ps(_mm_and_ps(dots, absXyz), h);
    *reach = _mm_cvtss_f32(
        _mm_add_ss(_mm_add_ss(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1))), _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 2, 2, 2))));
    *centre = _mm_cvtss_f32(_mm_shuffle_ps(dots, dots, _MM_SHUFFLE(3, 3, 3, 3)));
}

}  // namespace lanes
