// Rasteriser of the graphics-processor stand-in. Vertices snap to 1/16 pixel;
// pixel centres sit at half pixels; a pixel belongs to a triangle when its centre is
// inside or on a top or left edge, so a shared edge is covered once. Front faces
// run clockwise on screen. A primitive is set up once (edge functions in integers,
// attribute planes) and can then be drawn in any bands of rows: every value of a
// pixel comes from its position alone, so the bands give the pixels one pass would.
// Pixels are shaded in 2 x 2 quads, whose texture coordinates give the level of
// detail. Colours are interpolated linearly on screen, texture coordinates
// perspective-correctly.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "sdk/gx/bands.h"
#include "sdk/gx/efb.h"
#include "sdk/gx/pipeline.h"

namespace gxsw {

namespace {

constexpr int kSub = 16;  // sub-pixel steps
// Coordinates past this are far outside any texture; keeping them finite keeps the
// quad's differences free of infinities.
constexpr float kCoordLimit = 1.0e30f;

u8 ToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<u8>(v + 0.5f);
}

u32 ToDepth(double z) {
    if (!(z > 0.0)) return 0;
    if (z >= static_cast<double>(kMaxDepth)) return kMaxDepth;
    return static_cast<u32>(z + 0.5);
}

// As a min and a max, so that it runs as two vector instructions (a NaN passes as
// it is either way).
float Limit(float v) {
    const float m = kCoordLimit < v ? kCoordLimit : v;
    return -kCoordLimit > m ? -kCoordLimit : m;
}

// The plane through three values at the triangle's corners (pixels), solved in double.
struct Solver {
    double x0, y0, dx1, dy1, dx2, dy2, inv;
    explicit Solver(const ScreenVertex* const v[3])
        : x0(v[0]->x), y0(v[0]->y), dx1(double(v[1]->x) - v[0]->x), dy1(double(v[1]->y) - v[0]->y),
          dx2(double(v[2]->x) - v[0]->x), dy2(double(v[2]->y) - v[0]->y), inv(1.0 / (dx1 * dy2 - dx2 * dy1)) {}
    PlaneD Solve(double v0, double v1, double v2) const {
        PlaneD p;
        p.bx = ((v1 - v0) * dy2 - (v2 - v0) * dy1) * inv;
        p.by = ((v2 - v0) * dx1 - (v1 - v0) * dx2) * inv;
        p.a = v0 - p.bx * x0 - p.by * y0;
        return p;
    }
    Plane SolveF(double v0, double v1, double v2) const {
        const PlaneD p = Solve(v0, v1, v2);
        return {static_cast<float>(p.a), static_cast<float>(p.bx), static_cast<float>(p.by)};
    }
};

float At(const Plane& p, float x, float y) { return p.a + p.bx * x + p.by * y; }

#if defined(__x86_64__)
#define GXSW_RASTER_AVX2 1
const bool kRasterAvx2 = HostVectors() >= Vectors::kAvx2;

// The texture coordinates of a batch in AVX2, two quads at a time, straight from
// the quads' positions: the same operations in the same order as Interpolate's
// loops below (the target has no fused multiply-add). A last odd quad's missing
// partner repeats it, and only the quad's own lanes are stored.
struct CoordPlanes {
    __m256 a, bx, by;
};
__attribute__((target("avx2"), always_inline)) inline CoordPlanes Spread(const Plane& p) {
    return {_mm256_set1_ps(p.a), _mm256_set1_ps(p.bx), _mm256_set1_ps(p.by)};
}
__attribute__((target("avx2"), always_inline)) inline __m256 AtAvx2(const CoordPlanes& p, __m256 x, __m256 y) {
    return _mm256_add_ps(_mm256_add_ps(p.a, _mm256_mul_ps(p.bx, x)), _mm256_mul_ps(p.by, y));
}

// Limit's min and max with its operands in its order: a NaN passes as it is.
__attribute__((target("avx2"), always_inline)) inline __m256 LimitAvx2(__m256 v, __m256 most, __m256 least) {
    return _mm256_max_ps(least, _mm256_min_ps(most, v));
}

// Stores a pair's lanes, or only the first quad's when it has no partner.
__attribute__((target("avx2"), always_inline)) inline void StorePair(float* at, __m256 v, bool pair) {
    if (pair)
        _mm256_storeu_ps(at, v);
    else
        _mm_storeu_ps(at, _mm256_castps256_ps128(v));
}

// The pixel centres of quads j and j + 1 (j alone when not a pair), quad by quad
// in the order top left, top right, bottom left, bottom right.
__attribute__((target("avx2"), always_inline)) inline void QuadPositions8(const Pixels& px, int j, bool pair, __m256& x,
                                                                          __m256& y) {
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    // A quad's columns and rows and their halves added at once: the positions are
    // whole numbers far below 2^22, so every sum is exact.
    const __m256 right = _mm256_setr_ps(0.5f, 1.5f, 0.5f, 1.5f, 0.5f, 1.5f, 0.5f, 1.5f);
    const __m256 down = _mm256_setr_ps(0.5f, 0.5f, 1.5f, 1.5f, 0.5f, 0.5f, 1.5f, 1.5f);
    __m256i ix, iy;
    if (pair) {
        ix = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(px.x + j)));
        iy = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(px.y + j)));
    } else {
        ix = _mm256_set1_epi32(px.x[j]);
        iy = _mm256_set1_epi32(px.y[j]);
    }
    x = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(ix, spread)), right);
    y = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(iy, spread)), down);
}

// How a batch's coordinates come from their planes: flatQ, one w for all its
// pixels (orthographic, or a plane facing the eye); unit, that w is exactly 1, so
// the product by it is the value itself; one, a single coordinate sampled; limit,
// the values may reach Limit's bounds (without it, its min and max change none).
struct CoordForm {
    bool flatQ, unit, one, limit;
};

// What the coordinates of a batch hold from pair to pair: bounds, 1/w's plane and
// the one coordinate sampled (CoordForm::one), its planes and arrays at hand.
struct CoordConsts {
    __m256 most, least, one, floor, unit;
    CoordPlanes q, s0, t0;
    float *s0Out, *t0Out;
    int first;
};
template <bool kFlatQ>
__attribute__((target("avx2"), always_inline)) inline CoordConsts CoordSetup(const DrawSetup& s, const TriangleSetup& t,
                                                                            Pixels& px) {
    CoordConsts k;
    k.most = _mm256_set1_ps(kCoordLimit), k.least = _mm256_set1_ps(-kCoordLimit);
    k.one = _mm256_set1_ps(kFlatQ ? 1.0f / (t.q.a > t.qFloor ? t.q.a : t.qFloor) : 1.0f);
    k.q = Spread(t.q);
    k.floor = _mm256_set1_ps(t.qFloor), k.unit = _mm256_set1_ps(1.0f);
    // Some coordinate is sampled whenever a draw needs a texture.
    k.first = __builtin_ctz(s.texCoords);
    k.s0 = Spread(t.sq[k.first]), k.t0 = Spread(t.tq[k.first]);
    k.s0Out = px.s[k.first], k.t0Out = px.t[k.first];
    return k;
}

// A coordinate times w (unless w is 1) and limited (where it may reach the limit).
template <CoordForm kF>
__attribute__((target("avx2"), always_inline)) inline __m256 CoordOut(const CoordConsts& k, __m256 v, __m256 w) {
    if constexpr (!kF.unit) v = _mm256_mul_ps(v, w);
    if constexpr (kF.limit) v = LimitAvx2(v, k.most, k.least);
    return v;
}

// The coordinates of quads j and j + 1 (j alone when not a pair) at pixel centres x, y.
template <CoordForm kF>
__attribute__((target("avx2"), always_inline)) inline void CoordsPair(const DrawSetup& s, const TriangleSetup& t,
                                                                      const CoordConsts& k, Pixels& px, int j, bool pair,
                                                                      __m256 x, __m256 y) {
    __m256 w = k.one;
    if constexpr (!kF.flatQ) w = _mm256_div_ps(k.unit, _mm256_max_ps(AtAvx2(k.q, x, y), k.floor));
    if constexpr (kF.one) {
        StorePair(k.s0Out + 4 * j, CoordOut<kF>(k, AtAvx2(k.s0, x, y), w), pair);
        StorePair(k.t0Out + 4 * j, CoordOut<kF>(k, AtAvx2(k.t0, x, y), w), pair);
    } else {
        for (int c = k.first; c < s.numTexGens; ++c) {
            if (!(s.texCoords >> c & 1)) continue;
            const __m256 sc = AtAvx2(Spread(t.sq[c]), x, y), tc = AtAvx2(Spread(t.tq[c]), x, y);
            StorePair(px.s[c] + 4 * j, CoordOut<kF>(k, sc, w), pair);
            StorePair(px.t[c] + 4 * j, CoordOut<kF>(k, tc, w), pair);
        }
    }
}

template <CoordForm kF>
__attribute__((target("avx2"))) void CoordsAvx2(const DrawSetup& s, const TriangleSetup& t, Pixels& px, int q0) {
    const CoordConsts k = CoordSetup<kF.flatQ>(s, t, px);
    // The count held apart: the vector stores may alias it as far as the compiler knows.
    const int quads = px.quads;
    int j = q0;
    for (; j + 1 < quads; j += 2) {
        __m256 x, y;
        QuadPositions8(px, j, true, x, y);
        CoordsPair<kF>(s, t, k, px, j, true, x, y);
    }
    if (j < quads) {
        __m256 x, y;
        QuadPositions8(px, j, false, x, y);
        CoordsPair<kF>(s, t, k, px, j, false, x, y);
    }
}

// CoordsAvx2 four quads at a time where the host has AVX-512; the lanes of quads
// past the batch's are not stored. (This compiler's AVX-512 headers fill unused
// lanes from a deliberately undefined value, which its uninitialised-use warnings
// take for a fault.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define GXSW_RASTER_AVX512_INLINE __attribute__((target("avx512f"), always_inline)) inline
struct CoordPlanes16 {
    __m512 a, bx, by;
};
GXSW_RASTER_AVX512_INLINE CoordPlanes16 Spread16(const Plane& p) {
    return {_mm512_set1_ps(p.a), _mm512_set1_ps(p.bx), _mm512_set1_ps(p.by)};
}
GXSW_RASTER_AVX512_INLINE __m512 AtAvx512(const CoordPlanes16& p, __m512 x, __m512 y) {
    return _mm512_add_ps(_mm512_add_ps(p.a, _mm512_mul_ps(p.bx, x)), _mm512_mul_ps(p.by, y));
}
GXSW_RASTER_AVX512_INLINE __m512 LimitAvx512(__m512 v, __m512 most, __m512 least) {
    return _mm512_max_ps(least, _mm512_min_ps(most, v));
}

// The pixel centres of quads j to j + 3 (those in `quads`), as QuadPositions8 has them.
GXSW_RASTER_AVX512_INLINE void QuadPositions16(const Pixels& px, int j, __mmask16 quads, __m512& x, __m512& y) {
    const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i right = _mm512_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1);
    const __m512i down = _mm512_setr_epi32(0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1);
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512i ix = _mm512_permutexvar_epi32(spread, _mm512_maskz_loadu_epi32(quads, px.x + j));
    const __m512i iy = _mm512_permutexvar_epi32(spread, _mm512_maskz_loadu_epi32(quads, px.y + j));
    x = _mm512_add_ps(_mm512_cvtepi32_ps(_mm512_add_epi32(ix, right)), half);
    y = _mm512_add_ps(_mm512_cvtepi32_ps(_mm512_add_epi32(iy, down)), half);
}

template <bool kFlatQ, bool kOne>
__attribute__((target("avx512f"))) void CoordsAvx512(const DrawSetup& s, const TriangleSetup& t, Pixels& px, int q0) {
    const __m512 most = _mm512_set1_ps(kCoordLimit), least = _mm512_set1_ps(-kCoordLimit);
    const __m512 one = _mm512_set1_ps(kFlatQ ? 1.0f / (t.q.a > t.qFloor ? t.q.a : t.qFloor) : 1.0f);
    const CoordPlanes16 q = Spread16(t.q);
    const __m512 floor = _mm512_set1_ps(t.qFloor), unit = _mm512_set1_ps(1.0f);
    int first = 0;
    while (!(s.texCoords >> first & 1)) ++first;
    const CoordPlanes16 s0 = Spread16(t.sq[first]), t0 = Spread16(t.tq[first]);
    for (int j = q0; j < px.quads; j += 4) {
        const int left = px.quads - j;
        const __mmask16 quads = left >= 4 ? 0xF : static_cast<__mmask16>((1u << left) - 1);
        const __mmask16 lanes = left >= 4 ? 0xFFFF : static_cast<__mmask16>((1u << (4 * left)) - 1);
        __m512 x, y;
        QuadPositions16(px, j, quads, x, y);
        __m512 w = one;
        if constexpr (!kFlatQ) w = _mm512_div_ps(unit, _mm512_max_ps(AtAvx512(q, x, y), floor));
        if constexpr (kOne) {
            _mm512_mask_storeu_ps(px.s[first] + 4 * j, lanes, LimitAvx512(_mm512_mul_ps(AtAvx512(s0, x, y), w), most, least));
            _mm512_mask_storeu_ps(px.t[first] + 4 * j, lanes, LimitAvx512(_mm512_mul_ps(AtAvx512(t0, x, y), w), most, least));
        } else {
            for (int c = first; c < s.numTexGens; ++c) {
                if (!(s.texCoords >> c & 1)) continue;
                _mm512_mask_storeu_ps(px.s[c] + 4 * j, lanes,
                                      LimitAvx512(_mm512_mul_ps(AtAvx512(Spread16(t.sq[c]), x, y), w), most, least));
                _mm512_mask_storeu_ps(px.t[c] + 4 * j, lanes,
                                      LimitAvx512(_mm512_mul_ps(AtAvx512(Spread16(t.tq[c]), x, y), w), most, least));
            }
        }
    }
}

// A varying depth or colour plane four quads at a time: the same operations in
// the same order as Interpolate's loops (ToDepth's and the colour's clamps as a
// max and a min that give zero for a NaN, as the loops' compares do).
GXSW_RASTER_AVX512_INLINE __m256i DepthAvx512(const PlaneD& z, __m256 x, __m256 y) {
    const __m512d v = _mm512_add_pd(_mm512_add_pd(_mm512_set1_pd(z.a), _mm512_mul_pd(_mm512_set1_pd(z.bx), _mm512_cvtps_pd(x))),
                                    _mm512_mul_pd(_mm512_set1_pd(z.by), _mm512_cvtps_pd(y)));
    const __m512d clamped =
        _mm512_min_pd(_mm512_max_pd(v, _mm512_setzero_pd()), _mm512_set1_pd(static_cast<double>(kMaxDepth)));
    return _mm512_cvttpd_epu32(_mm512_add_pd(clamped, _mm512_set1_pd(0.5)));
}

__attribute__((target("avx512f,avx512bw"))) void VaryingAvx512(const DrawSetup& s, const TriangleSetup& t, Pixels& px,
                                                              int q0, bool depth, u8 colours) {
    const __m512 zero = _mm512_setzero_ps(), most = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
    for (int j = q0; j < px.quads; j += 4) {
        const int left = px.quads - j;
        const __mmask16 quads = left >= 4 ? 0xF : static_cast<__mmask16>((1u << left) - 1);
        const __mmask16 lanes = left >= 4 ? 0xFFFF : static_cast<__mmask16>((1u << (4 * left)) - 1);
        __m512 x, y;
        QuadPositions16(px, j, quads, x, y);
        if (depth) {
            const __m256i lo = DepthAvx512(t.z, _mm512_castps512_ps256(x), _mm512_castps512_ps256(y));
            const __m256i hi = DepthAvx512(t.z, _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)),
                                           _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(y), 1)));
            _mm512_mask_storeu_epi32(px.depth + 4 * j, lanes, _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1));
        }
        for (int c = 0; c < s.numChans; ++c)
            for (int i = 0; i < 4; ++i) {
                if (!(colours >> (4 * c + i) & 1)) continue;
                const Plane& pl = t.color[c][i];
                __m512 v = _mm512_add_ps(_mm512_add_ps(_mm512_set1_ps(pl.a), _mm512_mul_ps(_mm512_set1_ps(pl.bx), x)),
                                         _mm512_mul_ps(_mm512_set1_ps(pl.by), y));
                v = _mm512_min_ps(_mm512_max_ps(v, zero), most);
                const __m256i words = _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(_mm512_add_ps(v, half)));
                _mm512_mask_storeu_epi16(px.ras[c][i] + 4 * j, lanes, _mm512_castsi256_si512(words));
            }
    }
}
#pragma GCC diagnostic pop

const bool kRasterAvx512 = HostVectors() >= Vectors::kAvx512;

// VaryingAvx512 two quads at a time where the host has AVX2.
struct DepthPlane {
    __m256d a, bx, by;
};
__attribute__((target("avx2"), always_inline)) inline __m128i DepthAvx2(const DepthPlane& z, __m128 x, __m128 y) {
    const __m256d v = _mm256_add_pd(_mm256_add_pd(z.a, _mm256_mul_pd(z.bx, _mm256_cvtps_pd(x))),
                                    _mm256_mul_pd(z.by, _mm256_cvtps_pd(y)));
    const __m256d clamped =
        _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(static_cast<double>(kMaxDepth)));
    // Below 2^31 after the clamp: the signed conversion gives the same integers.
    return _mm256_cvttpd_epi32(_mm256_add_pd(clamped, _mm256_set1_pd(0.5)));
}

// What the depth and colours of a triangle's pairs hold from pair to pair: its
// planes spread once, the sloped colours listed, so that a pair reads them and
// decides nothing.
struct VaryingConsts {
    DepthPlane z;
    __m256 zero, most, half;
    int planes;
    CoordPlanes colour[8];
    s16* out[8];
};

// Quads j and j + 1 (j alone without kPair): a lone quad's lanes are worked
// out from it twice and only its own are stored.
template <bool kCoords, bool kFlatQ, bool kOne, bool kPair>
__attribute__((target("avx2"), always_inline)) inline void VaryingPair(const DrawSetup& s, const TriangleSetup& t,
                                                                       const VaryingConsts& v, const CoordConsts& k,
                                                                       Pixels& px, int j, bool depth) {
    __m256 x, y;
    QuadPositions8(px, j, kPair, x, y);
    if (depth) {
        const __m128i lo = DepthAvx2(v.z, _mm256_castps256_ps128(x), _mm256_castps256_ps128(y));
        if constexpr (kPair) {
            const __m128i hi = DepthAvx2(v.z, _mm256_extractf128_ps(x, 1), _mm256_extractf128_ps(y, 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.depth + 4 * j), _mm256_set_m128i(hi, lo));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(px.depth + 4 * j), lo);
        }
    }
    for (int m = 0; m < v.planes; ++m) {
        const __m256 c = _mm256_min_ps(_mm256_max_ps(AtAvx2(v.colour[m], x, y), v.zero), v.most);
        const __m256i ints = _mm256_cvttps_epi32(_mm256_add_ps(c, v.half));
        if constexpr (kPair)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v.out[m] + 4 * j),
                             _mm_packs_epi32(_mm256_castsi256_si128(ints), _mm256_extracti128_si256(ints, 1)));
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(v.out[m] + 4 * j),
                             _mm_packs_epi32(_mm256_castsi256_si128(ints), _mm256_castsi256_si128(ints)));
    }
    if constexpr (kCoords) CoordsPair<CoordForm{kFlatQ, false, kOne, true}>(s, t, k, px, j, kPair, x, y);
}

// With kCoords, the texture coordinates too (as CoordsAvx2 with limits), from
// the same pixel centres.
template <bool kCoords, bool kFlatQ, bool kOne>
__attribute__((target("avx2"))) void VaryingAvx2(const DrawSetup& s, const TriangleSetup& t, Pixels& px, int q0,
                                                 bool depth, u8 colours) {
    VaryingConsts v;
    v.z = {_mm256_set1_pd(t.z.a), _mm256_set1_pd(t.z.bx), _mm256_set1_pd(t.z.by)};
    v.zero = _mm256_setzero_ps(), v.most = _mm256_set1_ps(255.0f), v.half = _mm256_set1_ps(0.5f);
    v.planes = 0;
    // Plane b is colour b >> 2's component b & 3: both arrays read as rows laid end to end.
    const Plane* const planes = &t.color[0][0];
    s16* const outs = &px.ras[0][0][0];
    for (u32 bits = colours & ((1u << 4 * s.numChans) - 1); bits; bits &= bits - 1) {
        const int b = __builtin_ctz(bits);
        v.colour[v.planes] = Spread(planes[b]);
        v.out[v.planes++] = outs + b * kBatchPixels;
    }
    CoordConsts k;
    if constexpr (kCoords) k = CoordSetup<kFlatQ>(s, t, px);
    // Read from memory as the pairs use them: held in registers from the start,
    // most of them would be spilled to other slots once a triangle.
    const VaryingConsts* vp = &v;
    const CoordConsts* kp = &k;
    __asm__("" : "+r"(vp), "+r"(kp));
    // The count held apart: the vector stores may alias it as far as the compiler knows.
    const int quads = px.quads;
    int j = q0;
    for (; j + 1 < quads; j += 2) VaryingPair<kCoords, kFlatQ, kOne, true>(s, t, *vp, *kp, px, j, depth);
    if (j < quads) VaryingPair<kCoords, kFlatQ, kOne, false>(s, t, *vp, *kp, px, j, depth);
}

// The planes that vary over the batch's quads from q0 on (depth when `depth`,
// colour 4 c + i when bit 4 c + i of `colours` is set).
void Varying(const DrawSetup& s, const TriangleSetup& t, Pixels& px, int q0, bool depth, u8 colours) {
    if (kRasterAvx512)
        VaryingAvx512(s, t, px, q0, depth, colours);
    else
        VaryingAvx2<false, false, false>(s, t, px, q0, depth, colours);
}

// Whether no coordinate of the triangle's quads can come near Limit's bounds, so
// that its min and max would change none: the quads' pixel centres lie within two
// pixels of the scissor, each float sum and product is within a factor 1 + 2^-24
// of the exact one and w is at most `w` in size; a tenth of the limit leaves room
// for all of it. The bound is worked in double, where no float plane overflows; a
// plane that is not finite fails.
bool CoordsWithin(const DrawSetup& s, const TriangleSetup& t, double w) {
    const auto widest = [](int a, int b) { return static_cast<double>(std::max(std::abs(a), std::abs(b))) + 2.0; };
    const double wx = widest(s.scissor[0], s.scissor[2]), wy = widest(s.scissor[1], s.scissor[3]);
    constexpr double kMost = kCoordLimit / 10;
    bool within = w < kMost;
    // Only coordinates below numTexGens are ever sampled.
    for (u32 bits = s.texCoords & ((1u << s.numTexGens) - 1); bits; bits &= bits - 1) {
        const int c = __builtin_ctz(bits);
        for (const Plane& p : {t.sq[c], t.tq[c]}) {
            const double v = std::fabs(static_cast<double>(p.a)) + std::fabs(static_cast<double>(p.bx)) * wx +
                             std::fabs(static_cast<double>(p.by)) * wy;
            // Each plane alone: no chain of compares from one to the next.
            within &= (v < kMost) & (v * w < kMost);
        }
    }
    return within;
}

template <bool kFlatQ, bool kUnit, bool kLimit>
void CoordsOf(bool one, const DrawSetup& s, const TriangleSetup& t, Pixels& px, int q0) {
    if (one)
        CoordsAvx2<CoordForm{kFlatQ, kUnit, true, kLimit}>(s, t, px, q0);
    else
        CoordsAvx2<CoordForm{kFlatQ, kUnit, false, kLimit}>(s, t, px, q0);
}

// The forms CoordsAvx2 draws a triangle's coordinates in, as Pixels::coordForm
// holds them; any other value reads as the last, which suits every triangle.
enum : u8 { kFlatUnit, kFlat, kFlatLimited, kPerPixel, kPerPixelLimited };

u8 CoordFormOf(const DrawSetup& s, const TriangleSetup& t) {
    if (!(t.q.bx == 0.0f && t.q.by == 0.0f))
        return CoordsWithin(s, t, t.qFloor > 0.0f ? 1.0 / t.qFloor : kCoordLimit) ? kPerPixel : kPerPixelLimited;
    const float w = 1.0f / (t.q.a > t.qFloor ? t.q.a : t.qFloor);
    if (!CoordsWithin(s, t, std::fabs(static_cast<double>(w)))) return kFlatLimited;
    return w == 1.0f ? kFlatUnit : kFlat;
}

// `again`: a later batch of the triangle whose form px.coordForm holds already.
void CoordsAvx2(const DrawSetup& s, const TriangleSetup& t, Pixels& px, int q0, bool again) {
    // Only coordinates below numTexGens are ever sampled.
    const bool one = (s.texCoords & (s.texCoords - 1)) == 0;
    if (kRasterAvx512) {
        if (t.q.bx == 0.0f && t.q.by == 0.0f)
            one ? CoordsAvx512<true, true>(s, t, px, q0) : CoordsAvx512<true, false>(s, t, px, q0);
        else
            one ? CoordsAvx512<false, true>(s, t, px, q0) : CoordsAvx512<false, false>(s, t, px, q0);
        return;
    }
    if (!again) px.coordForm = CoordFormOf(s, t);
    switch (px.coordForm) {
        case kFlatUnit: CoordsOf<true, true, false>(one, s, t, px, q0); break;
        case kFlat: CoordsOf<true, false, false>(one, s, t, px, q0); break;
        case kFlatLimited: CoordsOf<true, false, true>(one, s, t, px, q0); break;
        case kPerPixel: CoordsOf<false, false, false>(one, s, t, px, q0); break;
        default: CoordsOf<false, false, true>(one, s, t, px, q0); break;
    }
}

// Varying, then the texture coordinates when the draw needs them: in one pass over
// the quads where the host has AVX2 alone. Inlined into Interpolate, whose tests it
// shares, once a triangle.
__attribute__((always_inline)) inline void VaryingCoords(const DrawSetup& s, const TriangleSetup& t, Pixels& px, int q0, bool depth, u8 colours) {
    if (kRasterAvx512 || !s.needsTexture) {
        Varying(s, t, px, q0, depth, colours);
        if (s.needsTexture) CoordsAvx2(s, t, px, q0, false);
        return;
    }
    const bool flatQ = t.q.bx == 0.0f && t.q.by == 0.0f;
    const bool one = (s.texCoords & (s.texCoords - 1)) == 0;
    if (flatQ)
        one ? VaryingAvx2<true, true, true>(s, t, px, q0, depth, colours)
            : VaryingAvx2<true, true, false>(s, t, px, q0, depth, colours);
    else
        one ? VaryingAvx2<true, false, true>(s, t, px, q0, depth, colours)
            : VaryingAvx2<true, false, false>(s, t, px, q0, depth, colours);
}
#endif

// A flat value over pixels [p0, end) of a batch's array, both at the start of a
// quad: 32 bytes a store while the array has room, past `end` too. The pixels
// past it belong to quads the batch does not have yet, whose own triangle fills
// them before they are shaded.
inline void FillQuads(s16* out, int p0, int end, s16 v) {
    s16 run[16];
    for (s16& r : run) r = v;
    int p = p0;
    for (; p < end && p + 16 <= kBatchPixels; p += 16) std::memcpy(out + p, run, sizeof run);
    for (; p < end; p += 4) std::memcpy(out + p, run, 8);
}
inline void FillQuads(u32* out, int p0, int end, u32 v) {
    u32 run[8];
    for (u32& r : run) r = v;
    int p = p0;
    for (; p < end && p + 8 <= kBatchPixels; p += 8) std::memcpy(out + p, run, sizeof run);
    for (; p < end; p += 4) std::memcpy(out + p, run, 16);
}

// The interpolated inputs of a triangle's quads of a batch, those from q0 on.
GXSW_PIXEL_LOOP void Interpolate(const DrawSetup& s, const TriangleSetup& t, Pixels& px, int q0) {
    const int n = 4 * px.quads, p0 = 4 * q0;
    // A batch shared by triangles has their flat values over each one's quads only.
    const int fillEnd = px.shared ? n : kBatchPixels;
#if GXSW_RASTER_AVX2
    // Flat depth and colours (as flat quads have) leave only the coordinates to
    // work out a pixel.
    const bool flat = t.sloped == 0 && (!(s.zCompare || s.fog || s.zTexOp != GX_ZT_DISABLE) ||
                                        (t.z.bx == 0.0 && t.z.by == 0.0 && s.zTexOp == GX_ZT_DISABLE));
    if (kRasterAvx2 && flat && s.lodCoords == 0) {
        // A batch after the first of a triangle drawn alone: the same triangle.
        const bool again = px.flatFilled;
        if (!px.flatFilled) {
            px.flatFilled = !px.shared;
            if (s.zCompare || s.fog) {
                const u32 z = ToDepth(t.z.a);
                FillQuads(px.depth, p0, fillEnd, z);
            }
            for (int c = 0; c < s.numChans; ++c)
                for (int i = 0; i < 4; ++i) {
                    const s16 v = ToByte(t.color[c][i].a);
                    FillQuads(px.ras[c][i], p0, fillEnd, v);
                }
        }
        if (s.needsTexture) CoordsAvx2(s, t, px, q0, again);
        return;
    }
    if (kRasterAvx2 && s.lodCoords == 0) {
        // As below, the varying planes in vectors.
        const bool fill = !px.flatFilled;
        px.flatFilled = !px.shared;
        bool depth = false;
        if (s.zCompare || s.fog || s.zTexOp != GX_ZT_DISABLE) {
            if (t.z.bx == 0.0 && t.z.by == 0.0) {
                if (fill || s.zTexOp != GX_ZT_DISABLE) {
                    const u32 z = ToDepth(t.z.a);
                    FillQuads(px.depth, p0, fillEnd, z);
                }
            } else {
                depth = true;
            }
        }
        const u8 colours = t.sloped;
        if (fill) {
            // The flat colour planes only, by their bits: a shared batch fills them
            // for each triangle, mostly one or two of them.
            const u32 channels = (1u << 4 * s.numChans) - 1;
            for (u32 flat = ~u32{colours} & channels; flat; flat &= flat - 1) {
                const int k = __builtin_ctz(flat);
                FillQuads(px.ras[k >> 2][k & 3], p0, fillEnd, ToByte(t.color[k >> 2][k & 3].a));
            }
        }
        VaryingCoords(s, t, px, q0, depth, colours);
        return;
    }
#endif
    float x[kBatchPixels], y[kBatchPixels];
    for (int j = q0; j < px.quads; ++j)
        for (int k = 0; k < 4; ++k) {
            x[4 * j + k] = static_cast<float>(px.x[j] + (k & 1)) + 0.5f;
            y[4 * j + k] = static_cast<float>(px.y[j] + (k >> 1)) + 0.5f;
        }
    // A flat plane's values stay in the batch's arrays from one batch of the
    // primitive to the next (filled over the whole array once); only a depth
    // texture writes over the depths.
    const bool fill = !px.flatFilled;
    px.flatFilled = !px.shared;
    if (s.zCompare || s.fog || s.zTexOp != GX_ZT_DISABLE) {
        if (t.z.bx == 0.0 && t.z.by == 0.0) {
            if (fill || s.zTexOp != GX_ZT_DISABLE) {
                const u32 z = ToDepth(t.z.a);
                FillQuads(px.depth, p0, fillEnd, z);
            }
        } else {
            for (int p = p0; p < n; ++p)
                px.depth[p] = ToDepth(t.z.a + t.z.bx * static_cast<double>(x[p]) + t.z.by * static_cast<double>(y[p]));
        }
    }
    for (int c = 0; c < s.numChans; ++c)
        for (int i = 0; i < 4; ++i) {
            const Plane pl = t.color[c][i];
            s16* out = px.ras[c][i];
            if (pl.bx == 0.0f && pl.by == 0.0f) {
                // Flat: the corners' colour everywhere.
                if (!fill) continue;
                const s16 v = ToByte(pl.a);
                FillQuads(out, p0, fillEnd, v);
                continue;
            }
            for (int p = p0; p < n; ++p) {
                // Rounded and clamped to 0..255; the planes never give a NaN.
                float v = At(pl, x[p], y[p]);
                v = v > 0.0f ? v : 0.0f;
                v = v < 255.0f ? v : 255.0f;
                out[p] = static_cast<s16>(v + 0.5f);
            }
        }
    if (!s.needsTexture) return;
    float w[kBatchPixels];
    // No perspective (orthographic, or a plane facing the eye): one w for all.
    const bool flatQ = t.q.bx == 0.0f && t.q.by == 0.0f;
    const float one = flatQ ? 1.0f / (t.q.a > t.qFloor ? t.q.a : t.qFloor) : 1.0f;
    if (!flatQ) {
        for (int p = p0; p < n; ++p) {
            float inv = At(t.q, x[p], y[p]);
            inv = inv > t.qFloor ? inv : t.qFloor;
            w[p] = 1.0f / inv;
        }
    }
    for (int c = 0; c < s.numTexGens; ++c) {
        if (!(s.texCoords >> c & 1)) continue;
        float* ps = px.s[c];
        float* pt = px.t[c];
        if (flatQ) {
            for (int p = p0; p < n; ++p) {
                ps[p] = Limit(At(t.sq[c], x[p], y[p]) * one);
                pt[p] = Limit(At(t.tq[c], x[p], y[p]) * one);
            }
        } else {
            for (int p = p0; p < n; ++p) {
                ps[p] = Limit(At(t.sq[c], x[p], y[p]) * w[p]);
                pt[p] = Limit(At(t.tq[c], x[p], y[p]) * w[p]);
            }
        }
        if (!(s.lodCoords >> c & 1)) continue;
        for (int j = q0; j < px.quads; ++j) {
            px.dsdx[c][j] = ps[4 * j + 1] - ps[4 * j];
            px.dtdx[c][j] = pt[4 * j + 1] - pt[4 * j];
            px.dsdy[c][j] = ps[4 * j + 2] - ps[4 * j];
            px.dtdy[c][j] = pt[4 * j + 2] - pt[4 * j];
        }
    }
}

// The live flags of a quad's four pixels for each mask of them.
constexpr u8 kLanes[16][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 0},
                              {0, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1},
                              {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};

// floor(n / d) and what is left, 0 <= r < d, for d > 0 and |n| below 2^52 (a
// triangle's edge values are far below): the quotient in double is within one of
// the floor, and the remainder puts it right, without an integer division or a
// branch.
inline void FloorDiv(long long n, long long d, long long& q, long long& r) {
    const double e = static_cast<double>(n) / static_cast<double>(d);
    q = static_cast<long long>(e);
    q -= static_cast<double>(q) > e;
    r = n - q * d;
    const long long under = r < 0, over = r >= d;
    q += over - under;
    r += (d & -under) - (d & -over);
}

// A triangle's rows as spans of columns. With n = -(c + ay y) on row y, an edge
// that grows to the right (ax > 0) covers x > n / ax and one that falls (ax < 0)
// covers x < n / ax: both bounds come from floor(n / |ax|), which moves by a fixed
// quotient and remainder from row to row, so the rows are walked without a
// division and their spans are exact. Bounds 0 and 1 are on the left, 2 and 3 on
// the right (where a triangle has one edge on a side, the other never binds);
// each is held on both rows of a quad row and stepped two rows at a time.
struct SpanWalk {
    alignas(32) long long f[2][4], r[2][4];    // floor(n / d) and n - f d (0 <= r < d), by row
    alignas(32) long long fq[4], rq[4], d[4];  // the same of n's change over two rows
    // The clamps that keep the left bounds (lanes 0, 1) and the negated right
    // ones (2, 3) to the primitive's columns, as the two rows' lanes line up.
    alignas(32) long long least[4], most[4];
    long long ya, yb;  // the band's rows that a level edge leaves
    int qy0;           // the first quad row

    SpanWalk(const TriangleSetup& t, const Prim& p, int y0, int y1) : ya(y0), yb(y1) {
        // A level edge covers a range of rows alone: c + ay y > 0, and ay is not
        // zero on a triangle with an area.
        for (int i = 0; i < 3; ++i) {
            if (t.ax[i] != 0) continue;
            long long q, m;
            if (t.ay[i] > 0) {
                FloorDiv(-t.c[i], t.ay[i], q, m);
                ya = q + 1 > ya ? q + 1 : ya;
            } else {
                FloorDiv(-t.c[i], -t.ay[i], q, m);
                yb = -q < yb ? -q : yb;
            }
        }
        qy0 = ya < yb ? static_cast<int>(ya) & ~1 : y1;
        for (int k = 0; k < 4; ++k) Open(k);
        int left = 0, right = 2;
        for (int i = 0; i < 3; ++i) {
            if (t.ax[i] == 0) continue;
            // Which side is a matter of the winding: chosen without a branch.
            const bool grows = t.ax[i] > 0;
            const int k = grows ? left : right;
            left += grows, right += !grows;
            const long long dk = grows ? t.ax[i] : -t.ax[i];
            long long q, m;
            FloorDiv(-t.ay[i], dk, q, m);
            d[k] = dk;
            FloorDiv(-(t.c[i] + t.ay[i] * qy0), dk, f[0][k], r[0][k]);
            const long long carry = r[0][k] + m >= dk, carry2 = 2 * m >= dk;
            f[1][k] = f[0][k] + q + carry, r[1][k] = r[0][k] + m - (dk & -carry);
            fq[k] = 2 * q + carry2, rq[k] = 2 * m - (dk & -carry2);
        }
        least[0] = least[1] = p.x0 - 1, least[2] = least[3] = -static_cast<long long>(p.x1);
        most[0] = most[1] = p.x1, most[2] = most[3] = 1 - static_cast<long long>(p.x0);
    }
    void Open(int k) {
        f[0][k] = f[1][k] = -(1LL << 40);
        r[0][k] = r[1][k] = fq[k] = rq[k] = 0;
        d[k] = 1;
    }
    // The spans [l, h) of the quad row's two rows (lh: l top, l bottom, h top,
    // h bottom; a row with l >= h covers nothing), and on to the next quad row.
    void Next(int* lh) {
        for (int row = 0; row < 2; ++row) {
            long long fl = f[row][0] > f[row][1] ? f[row][0] : f[row][1];
            long long fr = f[row][2] > f[row][3] ? f[row][2] : f[row][3];
            fl = fl > least[0] ? fl : least[0];
            fl = fl < most[0] ? fl : most[0];
            fr = fr > least[2] ? fr : least[2];
            fr = fr < most[2] ? fr : most[2];
            lh[row] = static_cast<int>(fl + 1);
            lh[2 + row] = static_cast<int>(-fr);
            for (int k = 0; k < 4; ++k) {
                f[row][k] += fq[k];
                r[row][k] += rq[k];
                const long long over = r[row][k] >= d[k];
                f[row][k] += over;
                r[row][k] -= d[k] & -over;
            }
        }
    }
};

#if GXSW_RASTER_AVX2
// SpanWalk's Next with the four bounds of a row in one vector.
struct SpanWalkAvx2 {
    __m256i f0, f1, r0, r1, fq, rq, d, dLess, least, most;
    __attribute__((target("avx2"))) inline explicit SpanWalkAvx2(const SpanWalk& w) {
        f0 = Load(w.f[0]), f1 = Load(w.f[1]), r0 = Load(w.r[0]), r1 = Load(w.r[1]);
        fq = Load(w.fq), rq = Load(w.rq), d = Load(w.d), least = Load(w.least), most = Load(w.most);
        dLess = _mm256_sub_epi64(d, _mm256_set1_epi64x(1));
    }
    __attribute__((target("avx2"))) static inline __m256i Load(const long long* v) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
    }
    __attribute__((target("avx2"))) static inline __m256i Max(__m256i a, __m256i b) {
        return _mm256_blendv_epi8(b, a, _mm256_cmpgt_epi64(a, b));
    }
    __attribute__((target("avx2"))) static inline __m256i Min(__m256i a, __m256i b) {
        return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi64(a, b));
    }
    __attribute__((target("avx2"))) inline void Step(__m256i& f, __m256i& r) const {
        f = _mm256_add_epi64(f, fq);
        r = _mm256_add_epi64(r, rq);
        const __m256i over = _mm256_cmpgt_epi64(r, dLess);
        f = _mm256_sub_epi64(f, over);
        r = _mm256_sub_epi64(r, _mm256_and_si256(d, over));
    }
    __attribute__((target("avx2"))) inline void Next(int* lh) {
        // Each side's larger bound, both rows' in one vector: top left, bottom
        // left, top right, bottom right.
        const __m256i m0 = Max(f0, _mm256_shuffle_epi32(f0, 0x4E)), m1 = Max(f1, _mm256_shuffle_epi32(f1, 0x4E));
        const __m256i side = Min(Max(_mm256_blend_epi32(m0, m1, 0xCC), least), most);
        // The low halves, then l = f + 1 and h = -f as ~f + 1.
        __m128i v = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(side, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        v = _mm_add_epi32(_mm_xor_si128(v, _mm_setr_epi32(0, 0, -1, -1)), _mm_set1_epi32(1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lh), v);
        Step(f0, r0);
        Step(f1, r1);
    }
};
#endif

// A shared batch's quads of earlier triangles, their live lanes (bits) at a slot
// of their position; positions 128 pixels apart across or 16 down share a slot,
// which only shades a batch early.
constexpr int kTakenSlots = 512;
inline int TakenSlot(int x, int y) { return (x >> 1 & 63) | (y >> 1 & 7) << 6; }
// A quad's live flags as bits, each flag 0 or 1 as the walk writes them: the
// product gathers byte k into bit k of its top byte.
inline u32 LaneBits(const u8* live) {
    u32 w;
    std::memcpy(&w, live, 4);
    return w * 0x01020408u >> 24;
}

#if GXSW_RASTER_AVX2
// The columns x past l and before h (all lanes set), and a mask's bits b.
__attribute__((target("avx2"))) inline __m256i Within(__m256i x, __m256i l, __m256i h) {
    return _mm256_and_si256(_mm256_cmpgt_epi32(x, l), _mm256_cmpgt_epi32(h, x));
}
__attribute__((target("avx2"))) inline __m256i Bits(__m256i m, int b) { return _mm256_and_si256(m, _mm256_set1_epi32(b)); }

// The `count` (at most eight) quads of a quad row from x on, their lanes within the
// rows' spans [l, h), stored at once after the batch's quads (eight of them:
// the arrays have that room) without counting them. False, storing nothing that
// counts, when one of them has no lane (the two rows' spans apart) or when
// `taken` is given and one meets an earlier triangle's quad there.
__attribute__((target("avx2"))) inline bool QuadsAvx2(Pixels& px, const int* l, const int* h, int x, int qy, int count,
                                                      const u8* taken) {
    const __m256i x0 = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14));
    const __m256i x1 = _mm256_add_epi32(x0, _mm256_set1_epi32(1));
    const __m256i la = _mm256_set1_epi32(l[0] - 1), ha = _mm256_set1_epi32(h[0]);
    const __m256i lb = _mm256_set1_epi32(l[1] - 1), hb = _mm256_set1_epi32(h[1]);
    const __m256i m0 = Within(x0, la, ha), m1 = Within(x1, la, ha), m2 = Within(x0, lb, hb), m3 = Within(x1, lb, hb);
    // Lane k's flag in byte k of each quad's word.
    const __m256i live = _mm256_or_si256(_mm256_or_si256(Bits(m0, 1), Bits(m1, 1 << 8)),
                                         _mm256_or_si256(Bits(m2, 1 << 16), Bits(m3, 1 << 24)));
    const __m256i mine = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i none = _mm256_and_si256(mine, _mm256_cmpeq_epi32(live, _mm256_setzero_si256()));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(none))) return false;
    if (taken) {
        // The row's slots follow one another unless they wrap.
        if ((x >> 1 & 63) + count > 64) return false;
        const __m256i mask =
            _mm256_and_si256(mine, _mm256_or_si256(_mm256_or_si256(Bits(m0, 1), Bits(m1, 2)),
                                                   _mm256_or_si256(Bits(m2, 4), Bits(m3, 8))));
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(mask), _mm256_extracti128_si256(mask, 1));
        u64 have;
        std::memcpy(&have, taken + TakenSlot(x, qy), 8);
        if (have & static_cast<u64>(_mm_cvtsi128_si64(_mm_packus_epi16(words, words)))) return false;
    }
    const int j = px.quads;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.x + j), x0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.y + j), _mm256_set1_epi32(qy));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.live + 4 * j), live);
    return true;
}

// Eight whole quads from x on, stored after the batch's quads (or a row's, Quads
// having Pixels' quads, x, y and live) without counting them; `lanes` is their
// live word.
template <typename Quads>
__attribute__((target("avx2"))) inline void WholeAvx2(Quads& px, int x, int qy, u32 lanes) {
    const int j = px.quads;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.x + j),
                        _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.y + j), _mm256_set1_epi32(qy));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.live + 4 * j), _mm256_set1_epi32(static_cast<int>(lanes)));
}

// A small triangle (its box at most eight quads across) walks its quad rows with
// the edge tests themselves, eight quads in a vector: no set-up division, and a
// quad row is a few compares. Its edge values over the box fit 32 bits, so a
// lane holds one quad's first pixel; its other pixels are inside an edge when
// the first's value is above minus their step.
struct SmallWalkAvx2 {
    __m256i e[3], down[3], least[3][4], cols[2];
    // Whether the triangle's edge values over the box [qx0, qx0 + 16] x [qy0, y1 + 1]
    // fit, with their values at its first corner (e0): none is further from that
    // corner's than a box's width and height of steps.
    // The three edges side by side in 64-bit lanes (the fourth lane reads the next
    // field and is never looked at).
    __attribute__((target("avx2"))) static __m256i Abs64(__m256i v) {
        return _mm256_castpd_si256(_mm256_blendv_pd(_mm256_castsi256_pd(v),
                                                    _mm256_castsi256_pd(_mm256_sub_epi64(_mm256_setzero_si256(), v)),
                                                    _mm256_castsi256_pd(v)));
    }
    __attribute__((target("avx2"))) static bool Fits(const TriangleSetup& t, int qx0, int qy0, int y1, int* e0) {
        static_assert(offsetof(TriangleSetup, ax) == offsetof(TriangleSetup, c) + 3 * sizeof(long long) &&
                      offsetof(TriangleSetup, ay) == offsetof(TriangleSetup, ax) + 3 * sizeof(long long));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.c));
        const __m256i ax = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.ax));
        const __m256i ay = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.ay));
        const __m256i ax1 = Abs64(ax), ay1 = Abs64(ay), step = _mm256_set1_epi64x((1 << 26) - 1);
        const __m256i steep = _mm256_or_si256(_mm256_cmpgt_epi64(ax1, step), _mm256_cmpgt_epi64(ay1, step));
        if (_mm256_movemask_pd(_mm256_castsi256_pd(steep)) & 7) return false;
        // Steps below 2^26 multiply as the 32-bit values they are.
        const __m256i e = _mm256_add_epi64(_mm256_add_epi64(c, _mm256_mul_epi32(ax, _mm256_set1_epi64x(qx0))),
                                           _mm256_mul_epi32(ay, _mm256_set1_epi64x(qy0)));
        const __m256i reach = _mm256_add_epi64(_mm256_add_epi64(Abs64(e), _mm256_slli_epi64(ax1, 4)),
                                               _mm256_mul_epi32(ay1, _mm256_set1_epi64x(y1 + 1 - qy0)));
        if (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(reach, _mm256_set1_epi64x((1 << 29) - 1)))) & 7)
            return false;
        // Each value fits 32 bits now: the low halves.
        const __m128i lo = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(e, _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(e0), lo);
        e0[2] = _mm_extract_epi32(lo, 2);
        return true;
    }
    __attribute__((target("avx2"))) SmallWalkAvx2(const TriangleSetup& t, const Prim& p, int qx0, const int* e0) {
        const __m256i along = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
        for (int i = 0; i < 3; ++i) {
            const int ax = static_cast<int>(t.ax[i]), ay = static_cast<int>(t.ay[i]);
            e[i] = _mm256_add_epi32(_mm256_set1_epi32(e0[i]), _mm256_mullo_epi32(_mm256_set1_epi32(ax), along));
            down[i] = _mm256_set1_epi32(2 * ay);
            const int step[4] = {0, ax, ay, ax + ay};
            for (int l = 0; l < 4; ++l) least[i][l] = _mm256_set1_epi32(-step[l]);
        }
        // The quads' first and second columns within the primitive's.
        const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(qx0), along), one = _mm256_set1_epi32(1);
        const __m256i x0 = _mm256_set1_epi32(p.x0 - 1), x1 = _mm256_set1_epi32(p.x1);
        cols[0] = Within(x, x0, x1);
        cols[1] = Within(_mm256_add_epi32(x, one), x0, x1);
    }
    __m256i live;  // the present quad row's live words (lane k's flag in byte k)
    // Works out the quad row's live words within `rows` (a quad's lanes' bits) and
    // steps down a quad row; answers the quads with a lane, bit k for quad k.
    __attribute__((target("avx2"))) u32 Row(u32 rows) {
        live = _mm256_setzero_si256();
        for (int l = 0; l < 4; ++l) {
            __m256i in = _mm256_and_si256(cols[l & 1], _mm256_cmpgt_epi32(e[0], least[0][l]));
            in = _mm256_and_si256(in, _mm256_cmpgt_epi32(e[1], least[1][l]));
            in = _mm256_and_si256(in, _mm256_cmpgt_epi32(e[2], least[2][l]));
            live = _mm256_or_si256(live, _mm256_and_si256(in, _mm256_set1_epi32(rows >> l & 1 ? 1 << (8 * l) : 0)));
        }
        for (int i = 0; i < 3; ++i) e[i] = _mm256_add_epi32(e[i], down[i]);
        return ~static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(live, _mm256_setzero_si256())))) &
               0xFFu;
    }
    __attribute__((target("avx2"))) void Words(u32* out) const {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), live);
    }
};

// NarrowWalkAvx2's live bytes (lane l of quad k at 4 k + l; quads 0-3 hold pixel
// rows 0 and 1, quads 4-7 rows 2 and 3) kept for each set of its four rows.
constexpr auto kRowBytes = [] {
    struct {
        alignas(32) u8 v[16][32];
    } table{};
    for (u32 rows = 0; rows < 16; ++rows)
        for (int i = 0; i < 32; ++i) {
            const int k = i >> 2, l = i & 3;
            table.v[rows][i] = (rows >> (2 * (k >> 2) + (l >> 1)) & 1) ? 0xFF : 0;
        }
    return table;
}();

// SmallWalkAvx2 for a box at most four quads across (most of a fine mesh's
// triangles): a lane holds one of the box's eight columns, so a step is the
// three edges tested on four rows, two quad rows, whose pixels are then gathered
// into their quads' live words. Its set-up is three edges and the columns.
struct NarrowWalkAvx2 {
    __m256i e[3], down[3], cols;
    __attribute__((target("avx2"))) NarrowWalkAvx2(const TriangleSetup& t, const Prim& p, int qx0, const int* e0) {
        const __m256i along = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        for (int i = 0; i < 3; ++i) {
            e[i] = _mm256_add_epi32(_mm256_set1_epi32(e0[i]),
                                    _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(t.ax[i])), along));
            down[i] = _mm256_set1_epi32(static_cast<int>(t.ay[i]));
        }
        cols = Within(_mm256_add_epi32(_mm256_set1_epi32(qx0), along), _mm256_set1_epi32(p.x0 - 1),
                      _mm256_set1_epi32(p.x1));
    }
    __m256i live;  // the two quad rows' live words: quads 0-3 the first's, 4-7 the second's
    u32 lanes;     // their lanes, bit 4 k + l lane l of quad k
    // Works out the live words of the next two quad rows, keeping pixel row r of
    // the four only when bit r of `rows` is set, and steps down past them;
    // answers the quads with a lane, bit k for quad k.
    __attribute__((target("avx2"))) u32 Rows(u32 rows) {
        const __m256i zero = _mm256_setzero_si256();
        __m256i m[4] = {cols, cols, cols, cols};
        for (int i = 0; i < 3; ++i) {
            __m256i v = e[i];
            for (int r = 0; r < 4; ++r) {
                m[r] = _mm256_and_si256(m[r], _mm256_cmpgt_epi32(v, zero));
                v = _mm256_add_epi32(v, down[i]);
            }
            e[i] = v;
        }
        // A quad row's top and bottom pairs side by side as words, then both
        // quad rows' as bytes, their 64-bit pieces put in quad order; the rows
        // not asked for cleared with one mask (the packs keep 0 and -1 as they are).
        const __m256i a = _mm256_packs_epi32(_mm256_unpacklo_epi64(m[0], m[1]), _mm256_unpackhi_epi64(m[0], m[1]));
        const __m256i b = _mm256_packs_epi32(_mm256_unpacklo_epi64(m[2], m[3]), _mm256_unpackhi_epi64(m[2], m[3]));
        const __m256i bytes =
            _mm256_and_si256(_mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8),
                             _mm256_load_si256(reinterpret_cast<const __m256i*>(kRowBytes.v[rows & 15])));
        live = _mm256_and_si256(bytes, _mm256_set1_epi8(1));
        lanes = static_cast<u32>(_mm256_movemask_epi8(bytes));
        return static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(bytes, zero)))) ^ 0xFFu;
    }
    __attribute__((target("avx2"))) void Words(u32* out) const {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), live);
    }
};

// For each set of eight lanes, the lanes in it in order, a byte each: the
// permutation that packs them to the front.
constexpr auto kPack = [] {
    struct {
        u64 v[256];
    } table{};
    for (u32 m = 0; m < 256; ++m) {
        int n = 0;
        for (u32 k = 0; k < 8; ++k)
            if (m >> k & 1) table.v[m] |= u64{k} << (8 * n++);
    }
    return table;
}();

// Four quads' lane bits (a nibble each, bit 4 k + l) to their slots' bytes.
constexpr u32 NibbleBytes(u32 m) {
    m = (m | m << 8) & 0x00FF00FFu;
    return (m | m << 4) & 0x0F0F0F0Fu;
}

// Quads a to a + count - 1 of a small triangle's quad row (their live words as
// the walk has them, the row's first quad at x), stored after the batch's quads (it has
// room for eight) without counting them and, when `taken` is given, entered in
// it at once. False, storing nothing that counts, when `check` is set and one
// meets an earlier triangle's quad there.
__attribute__((target("avx2"))) inline bool SmallQuadsAvx2(Pixels& px, __m256i live, int a, int count, int x, int qy,
                                                           u8* taken, bool check) {
    const __m256i from = _mm256_add_epi32(_mm256_set1_epi32(a), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    live = _mm256_permutevar8x32_epi32(live, from);
    const int first = x + 2 * a;
    if (taken) {
        if ((first >> 1 & 63) + count > 64) return false;
        // A quad's mask from its live word, as LaneBits has it, in its byte.
        const __m256i mine = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i mask = _mm256_and_si256(mine, _mm256_srli_epi32(_mm256_mullo_epi32(live, _mm256_set1_epi32(0x01020408)), 24));
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(mask), _mm256_extracti128_si256(mask, 1));
        const u64 bits = static_cast<u64>(_mm_cvtsi128_si64(_mm_packus_epi16(words, words)));
        u8* at = taken + TakenSlot(first, qy);
        u64 have;
        std::memcpy(&have, at, 8);
        if (check && (have & bits)) return false;
        have |= bits;
        std::memcpy(at, &have, 8);
    }
    const int j = px.quads;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.x + j),
                        _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.y + j), _mm256_set1_epi32(qy));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.live + 4 * j), live);
    return true;
}
#endif

// A small triangle's row is tested a group of quads at a time where the host
// has AVX-512: for each lane of a quad (0, 1 top; 2, 3 bottom), bit k of
// lanes[l] is lane l of the group's quad k inside all three edges. The walk
// holds the edges at a group's first quad (and at its row's first), and steps
// them a group across and a row down.
constexpr int kGroupQuads = 8;

// A lane is inside an edge when the edge at the quad's first pixel is above
// minus the lane's step. (The calls are inlined once the walk is, into the
// AVX-512 row walk.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
struct GroupWalkAvx512 {
    __m512i row[3], at[3], down[3], across[3], least[3][4];
    __attribute__((target("avx512f"))) inline GroupWalkAvx512(const TriangleSetup& t, int qx0, int qy) {
        for (int i = 0; i < 3; ++i) {
            // k times the step to the next quad, from its double and quadruple.
            const __m512i step = _mm512_set1_epi64(2 * t.ax[i]);
            const __m512i along = _mm512_add_epi64(
                _mm512_add_epi64(_mm512_maskz_mov_epi64(0xAA, step), _mm512_maskz_mov_epi64(0xCC, _mm512_slli_epi64(step, 1))),
                _mm512_maskz_mov_epi64(0xF0, _mm512_slli_epi64(step, 2)));
            row[i] = _mm512_add_epi64(_mm512_set1_epi64(t.c[i] + t.ax[i] * qx0 + t.ay[i] * qy), along);
            down[i] = _mm512_set1_epi64(2 * t.ay[i]);
            across[i] = _mm512_set1_epi64(2 * kGroupQuads * t.ax[i]);
            const long long lane[4] = {0, t.ax[i], t.ay[i], t.ax[i] + t.ay[i]};
            for (int l = 0; l < 4; ++l) least[i][l] = _mm512_set1_epi64(-lane[l]);
        }
    }
    __attribute__((target("avx512f"))) inline void Row() {
        for (int i = 0; i < 3; ++i) at[i] = row[i], row[i] = _mm512_add_epi64(row[i], down[i]);
    }
    __attribute__((target("avx512f"))) inline void Lanes(u32* lanes) {
        for (int l = 0; l < 4; ++l) {
            __mmask8 in = _mm512_cmpgt_epi64_mask(at[0], least[0][l]);
            in = _mm512_mask_cmpgt_epi64_mask(in, at[1], least[1][l]);
            lanes[l] = _mm512_mask_cmpgt_epi64_mask(in, at[2], least[2][l]);
        }
        for (int i = 0; i < 3; ++i) at[i] = _mm512_add_epi64(at[i], across[i]);
    }
};
#pragma GCC diagnostic pop

// Bit k of a byte at bit 4 k: lane l of each of a group's quads to its quad's nibble.
constexpr u32 SpreadBits(u32 b) {
    u32 v = 0;
    for (int k = 0; k < 8; ++k) v |= (b >> k & 1) << (4 * k);
    return v;
}
constexpr auto kSpread = [] {
    struct {
        u32 v[256];
    } table{};
    for (u32 b = 0; b < 256; ++b) table.v[b] = SpreadBits(b);
    return table;
}();

// Triangles at most this many columns wide walk their rows by groups.
constexpr int kGroupWidth = 2 * 2 * kGroupQuads;

// Asks for the frame-buffer lines a batch's shading reads or writes while the
// batch still fills: a small primitive's rows lie a buffer row apart, and the
// hardware's own prefetch does not follow them.
struct EfbLines {
    const u32* depth = nullptr;  // at screen (0, 0), null when not touched
    const u32* color = nullptr;
    EfbLines(const DrawSetup& s) {
        Efb& efb = EFB();
        const long origin = -static_cast<long>(s.offsetY) * kEfbWidth - s.offsetX;
        if (s.zCompare) depth = efb.depth + origin;
        if (s.colorUpdate || s.alphaUpdate) color = efb.color + origin;
    }
    // The lines of the eight columns from x of rows y and y + 1: one or two each.
    void AskBox(int x, int y) const {
        const long at = static_cast<long>(y) * kEfbWidth + x;
        const u32* any = depth ? depth : color;
        if (!any) return;
        const bool two = ((reinterpret_cast<uintptr_t>(any + at) ^ reinterpret_cast<uintptr_t>(any + at + 7)) >> 6) != 0;
        for (const u32* b : {depth, color}) {
            if (!b) continue;
            __builtin_prefetch(b + at, 0, 3);
            __builtin_prefetch(b + at + kEfbWidth, 0, 3);
            if (two) {
                __builtin_prefetch(b + at + 7, 0, 3);
                __builtin_prefetch(b + at + 7 + kEfbWidth, 0, 3);
            }
        }
    }
    // The lines of column x of rows y and y + 1.
    void Ask(int x, int y) const {
        const long at = static_cast<long>(y) * kEfbWidth + x;
        if (depth) {
            __builtin_prefetch(depth + at, 0, 3);
            __builtin_prefetch(depth + at + kEfbWidth, 0, 3);
        }
        if (color) {
            __builtin_prefetch(color + at, 0, 3);
            __builtin_prefetch(color + at + kEfbWidth, 0, 3);
        }
    }
};

// Adds the triangle's quads on rows [y0, y1) to the batch px after its first
// `start` quads (those of earlier triangles of a shared batch), shading it each
// time it fills; a shared batch is also shaded before a quad that shares a pixel
// with an earlier triangle's, so that each pixel sees the triangles in order.
// On return the triangle's quads left in the batch are interpolated and `start`
// is past them (a batch of its own is shaded then).
template <Vectors kLevel>
__attribute__((always_inline)) inline void AddTriangleRowsWith(const DrawSetup& s, const Prim& p, int y0, int y1,
                                                               Pixels& px, int& start, u8* taken) {
    const TriangleSetup& t = p.tri;
    auto flush = [&] {
        Interpolate(s, t, px, start);
        ShadeBatch(s, px);
        // The slots hold only the earlier triangles' quads: cleared whole, which
        // costs less than a batch of them one by one.
        if (start > 0) std::memset(taken, 0, kTakenSlots);
        px.quads = 0;
        start = 0;
    };
    const int qx0 = p.x0 & ~1;
    const EfbLines lines(s);
    bool grouped = false;
    // A quad of the triangle's, with the given lanes, into the batch.
    auto addQuad = [&](int x, int qy, u32 mask) {
        if (start > 0 && (taken[TakenSlot(x, qy)] & mask)) flush();
        lines.Ask(x, qy);
        const int j = px.quads++;
        px.x[j] = x;
        px.y[j] = qy;
        std::memcpy(px.live + 4 * j, kLanes[mask], 4);
        if (px.quads == kBatchQuads) flush();
    };
    if constexpr (kLevel == Vectors::kAvx512) {
        grouped = p.x1 - qx0 <= kGroupWidth;
        if (grouped) {
            // Every quad of a row without a branch on an edge; only the covered ones
            // are visited.
            GroupWalkAvx512 walk(t, qx0, y0 & ~1);
            for (int qy = y0 & ~1; qy < y1; qy += 2) {
                const u32 rows = (qy >= y0 ? 3u : 0u) | (qy + 1 < y1 ? 12u : 0u);
                walk.Row();
                for (int gx = qx0; gx < p.x1; gx += 2 * kGroupQuads) {
                    u32 lanes[4];
                    walk.Lanes(lanes);
                    // Quads whose first column, and whose second, lie left of x1.
                    const int cols = p.x1 - gx < 2 * kGroupQuads ? p.x1 - gx : 2 * kGroupQuads;
                    u32 even = (1u << (cols + 1) / 2) - 1;
                    const u32 odd = (1u << cols / 2) - 1;
                    if (gx < p.x0) even &= ~1u;
                    const u32 l0 = lanes[0] & (rows & 1 ? even : 0), l1 = lanes[1] & (rows & 2 ? odd : 0);
                    const u32 l2 = lanes[2] & (rows & 4 ? even : 0), l3 = lanes[3] & (rows & 8 ? odd : 0);
                    const u32 any = l0 | l1 | l2 | l3;
                    if (!any) continue;
                    const u32 nibbles = kSpread.v[l0] | kSpread.v[l1] << 1 | kSpread.v[l2] << 2 | kSpread.v[l3] << 3;
                    // The lines from the first quad's column to the last's.
                    lines.Ask(gx + 2 * __builtin_ctz(any), qy);
                    lines.Ask(gx + 2 * (31 - __builtin_clz(any)) + 1, qy);
                    for (u32 left = any; left; left &= left - 1) {
                        const int k = __builtin_ctz(left);
                        const u32 mask = nibbles >> 4 * k & 15;
                        const int x = gx + 2 * k;
                        if (start > 0 && (taken[TakenSlot(x, qy)] & mask)) flush();
                        const int j = px.quads++;
                        px.x[j] = x;
                        px.y[j] = qy;
                        std::memcpy(px.live + 4 * j, kLanes[mask], 4);
                        if (px.quads == kBatchQuads) flush();
                    }
                }
            }
        }
    }
    if (!grouped) {
        // Each row's span from its edges' bounds: the quads between a quad row's
        // common bounds are whole and skip every test; those at the ends take
        // their lanes from the spans.
        SpanWalk walk(t, p, y0, y1);
#if GXSW_RASTER_AVX2
        using Walker = std::conditional_t<kLevel == Vectors::kNone, SpanWalk&, SpanWalkAvx2>;
#else
        using Walker = SpanWalk&;
#endif
        Walker spans(walk);
        constexpr int kNone = 1 << 30;  // the ends of a row that covers nothing
        for (int qy = walk.qy0; qy < walk.yb; qy += 2) {
            int lh[4];
            spans.Next(lh);
            int l[2], h[2];
            for (int r = 0; r < 2; ++r) {
                const bool in = (qy + r >= walk.ya) & (qy + r < walk.yb) & (lh[r] < lh[2 + r]);
                l[r] = in ? lh[r] : kNone;
                h[r] = in ? lh[2 + r] : -kNone;
            }
            const u32 rows = (l[0] != kNone ? 3u : 0u) | (l[1] != kNone ? 12u : 0u);
            if (!rows) continue;
            // Lanes of the quad at x within the two spans.
            auto maskAt = [&](int x) {
                return u32(l[0] <= x && x < h[0]) | u32(l[0] <= x + 1 && x + 1 < h[0]) << 1 |
                       u32(l[1] <= x && x < h[1]) << 2 | u32(l[1] <= x + 1 && x + 1 < h[1]) << 3;
            };
            auto partial = [&](int x) {
                const u32 mask = maskAt(x);
                if (mask) addQuad(x, qy, mask);
            };
            const int lo = l[0] < l[1] ? l[0] : l[1], hi = h[0] > h[1] ? h[0] : h[1];
            // Whole quads: both columns within every covered row's span.
            const int wa = rows == 15 ? (l[0] > l[1] ? l[0] : l[1]) : lo;
            const int wb = rows == 15 ? (h[0] < h[1] ? h[0] : h[1]) : hi;
#if GXSW_RASTER_AVX2
            if constexpr (kLevel != Vectors::kNone) {
                // Eight quads at a time; those that cannot go together go quad by quad.
                u32 whole;
                std::memcpy(&whole, kLanes[rows], 4);
                for (int qx = lo & ~1; qx < hi;) {
                    int count = (hi - qx + 1) >> 1 < 8 ? (hi - qx + 1) >> 1 : 8;
                    // As many as the batch has room for: it fills to the end this way.
                    count = count < kBatchQuads - px.quads ? count : kBatchQuads - px.quads;
                    // Eight whole quads of a batch of its own need no lanes worked out.
                    if (count == 8 && start == 0 && qx >= wa && qx + 16 <= wb) {
                        WholeAvx2(px, qx, qy, whole);
                    } else if (!QuadsAvx2(px, l, h, qx, qy, count, start > 0 ? taken : nullptr)) {
                        for (int k = 0; k < count; ++k) partial(qx + 2 * k);
                        qx += 2 * count;
                        continue;
                    }
                    // Eight quads span one or two lines: the next group's (or the
                    // row's end) asks for the second.
                    lines.Ask(qx, qy);
                    px.quads += count;
                    qx += 2 * count;
                    if (px.quads == kBatchQuads) flush();
                }
                lines.Ask(hi - 1, qy);
                continue;
            }
#endif
            const int ra = (wa + 1) & ~1, rb = wb & ~1;
            int qx = lo & ~1;
            if (ra < rb) {
                for (; qx < ra; qx += 2) partial(qx);
                if (start > 0) {
                    for (int x = ra; x < rb; x += 2) {
                        if (taken[TakenSlot(x, qy)] & rows) {
                            flush();
                            break;
                        }
                    }
                }
                for (int x = ra; x < rb; x += 16) lines.Ask(x, qy);
                lines.Ask(rb - 1, qy);
                u32 whole;
                std::memcpy(&whole, kLanes[rows], 4);
                for (int count = (rb - ra) / 2; count > 0;) {
                    const int j0 = px.quads;
                    const int m = count < kBatchQuads - j0 ? count : kBatchQuads - j0;
                    for (int k = 0; k < m; ++k) {
                        px.x[j0 + k] = qx + 2 * k;
                        px.y[j0 + k] = qy;
                        std::memcpy(px.live + 4 * (j0 + k), &whole, 4);
                    }
                    px.quads += m;
                    qx += 2 * m;
                    count -= m;
                    if (px.quads == kBatchQuads) flush();
                }
            }
            for (; qx < hi; qx += 2) partial(qx);
        }
    }
    if (px.quads > start) {
        if (px.shared) {
            Interpolate(s, t, px, start);
            for (int j = start; j < px.quads; ++j) taken[TakenSlot(px.x[j], px.y[j])] |= LaneBits(px.live + 4 * j);
            start = px.quads;
        } else {
            flush();
        }
    }
}

#if GXSW_RASTER_AVX2
// The live words of the `count` quads of a quad row from x on (as QuadsAvx2 has
// them) within either of two triangles' spans (l[k][r], h[k][r]: triangle k,
// row r), stored after the batch's quads without counting them; false, storing
// nothing that counts, when one of them has no lane.
template <typename Quads>
__attribute__((target("avx2"))) inline bool PairQuadsAvx2(Quads& px, const int (*l)[2], const int (*h)[2], int x, int qy,
                                                          int count) {
    const __m256i x0 = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14));
    const __m256i x1 = _mm256_add_epi32(x0, _mm256_set1_epi32(1));
    __m256i live = _mm256_setzero_si256();
    for (int k = 0; k < 2; ++k) {
        const __m256i la = _mm256_set1_epi32(l[k][0] - 1), ha = _mm256_set1_epi32(h[k][0]);
        const __m256i lb = _mm256_set1_epi32(l[k][1] - 1), hb = _mm256_set1_epi32(h[k][1]);
        const __m256i m0 = Within(x0, la, ha), m1 = Within(x1, la, ha), m2 = Within(x0, lb, hb), m3 = Within(x1, lb, hb);
        live = _mm256_or_si256(live, _mm256_or_si256(_mm256_or_si256(Bits(m0, 1), Bits(m1, 1 << 8)),
                                                     _mm256_or_si256(Bits(m2, 1 << 16), Bits(m3, 1 << 24))));
    }
    const __m256i mine = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i none = _mm256_and_si256(mine, _mm256_cmpeq_epi32(live, _mm256_setzero_si256()));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(none))) return false;
    const int j = px.quads;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.x + j), x0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.y + j), _mm256_set1_epi32(qy));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.live + 4 * j), live);
    return true;
}

// A quad row's quads before they join a batch: at most one more than half the
// frame buffer's width of them, and room for a vector's more.
struct RowQuads {
    static constexpr int kRoom = static_cast<int>(kEfbWidth) / 2 + 16;
    int quads;
    alignas(32) int x[kRoom];
    alignas(32) int y[kRoom];
    alignas(32) u8 live[4 * kRoom];
};

// Two triangles that give every pixel the same values and share no pixel, walked
// together row by row as the AVX2 span walk walks one: a quad on the edge they
// share is shaded once, with the lanes of both, and their quads fill batches
// together. The planes are a's. A quad row's quads are worked out apart and then
// join the batch; a row whose spans are the last one's (every row of a rectangle
// but its first and last) takes that row's quads as they are.
__attribute__((target("avx2"))) void AddPairRowsAvx2(const DrawSetup& s, const Prim& a, const Prim& b, int y0, int y1) {
    Pixels px;
    px.quads = 0;
    px.single = false;
    px.flatFilled = false;
    px.shared = false;
    const TriangleSetup& t = a.tri;
    auto flush = [&] {
        Interpolate(s, t, px, 0);
        ShadeBatch(s, px);
        px.quads = 0;
    };
    const EfbLines lines(s);
    SpanWalk walk[2] = {SpanWalk(a.tri, a, y0 > a.y0 ? y0 : a.y0, y1 < a.y1 ? y1 : a.y1),
                        SpanWalk(b.tri, b, y0 > b.y0 ? y0 : b.y0, y1 < b.y1 ? y1 : b.y1)};
    SpanWalkAvx2 spans[2] = {SpanWalkAvx2(walk[0]), SpanWalkAvx2(walk[1])};
    constexpr int kNone = 1 << 30;  // the ends of a row that covers nothing
    RowQuads row;
    row.quads = 0;
    int held[4] = {0, 0, 0, 0};  // the joined spans (ul, uh) the row's quads are of
    bool holds = false;          // the row's quads are of joined spans, held
    int rowEnd = 0;              // one past the row's last column
    const int qyEnd = static_cast<int>(walk[0].yb > walk[1].yb ? walk[0].yb : walk[1].yb);
    for (int qy = walk[0].qy0 < walk[1].qy0 ? walk[0].qy0 : walk[1].qy0; qy < qyEnd; qy += 2) {
        int l[2][2], h[2][2];
        u32 rows = 0;
        for (int k = 0; k < 2; ++k) {
            // Each walk steps over its own quad rows only.
            int lh[4] = {0, 0, 0, 0};
            const bool on = qy >= walk[k].qy0 && qy < walk[k].yb;
            if (on) spans[k].Next(lh);
            for (int r = 0; r < 2; ++r) {
                const bool in = on && (qy + r >= walk[k].ya) & (qy + r < walk[k].yb) & (lh[r] < lh[2 + r]);
                l[k][r] = in ? lh[r] : kNone;
                h[k][r] = in ? lh[2 + r] : -kNone;
                rows |= in ? (r ? 12u : 3u) : 0u;
            }
        }
        if (!rows) continue;
        // Each row's span of both together, where the two meet end to end;
        // quads between the rows' common bounds are whole.
        int ul[2], uh[2];
        bool joined = true;
        for (int r = 0; r < 2; ++r) {
            const bool ina = l[0][r] != kNone, inb = l[1][r] != kNone;
            ul[r] = ina ? l[0][r] : l[1][r];
            uh[r] = ina ? h[0][r] : h[1][r];
            if (ina && inb) {
                joined &= h[0][r] == l[1][r] || h[1][r] == l[0][r];
                ul[r] = l[0][r] < l[1][r] ? l[0][r] : l[1][r];
                uh[r] = h[0][r] > h[1][r] ? h[0][r] : h[1][r];
            }
        }
        // Joined, a quad's lanes are those within the rows' joined spans (a row
        // neither covers has none): the last row's quads hold for the same spans.
        if (!(joined && holds && ul[0] == held[0] && ul[1] == held[1] && uh[0] == held[2] && uh[1] == held[3])) {
            const int lo = ul[0] < ul[1] ? ul[0] : ul[1], hi = uh[0] > uh[1] ? uh[0] : uh[1];
            int wa = rows == 15 ? (ul[0] > ul[1] ? ul[0] : ul[1]) : lo;
            int wb = rows == 15 ? (uh[0] < uh[1] ? uh[0] : uh[1]) : hi;
            if (!joined) wa = kNone, wb = -kNone;
            u32 whole;
            std::memcpy(&whole, kLanes[rows], 4);
            auto maskAt = [&](int k, int x) {
                return u32(l[k][0] <= x && x < h[k][0]) | u32(l[k][0] <= x + 1 && x + 1 < h[k][0]) << 1 |
                       u32(l[k][1] <= x && x < h[k][1]) << 2 | u32(l[k][1] <= x + 1 && x + 1 < h[k][1]) << 3;
            };
            row.quads = 0;
            for (int qx = lo & ~1; qx < hi;) {
                const int count = (hi - qx + 1) >> 1 < 8 ? (hi - qx + 1) >> 1 : 8;
                if (count == 8 && qx >= wa && qx + 16 <= wb) {
                    WholeAvx2(row, qx, qy, whole);
                } else if (!PairQuadsAvx2(row, l, h, qx, qy, count)) {
                    // Quad by quad, those with a lane.
                    for (int k = 0; k < count; ++k) {
                        const int x = qx + 2 * k;
                        const u32 mask = maskAt(0, x) | maskAt(1, x);
                        if (!mask) continue;
                        const int j = row.quads++;
                        row.x[j] = x;
                        std::memcpy(row.live + 4 * j, kLanes[mask], 4);
                    }
                    qx += 2 * count;
                    continue;
                }
                row.quads += count;
                qx += 2 * count;
            }
            held[0] = ul[0], held[1] = ul[1], held[2] = uh[0], held[3] = uh[1];
            holds = joined;
            rowEnd = hi;
        }
        // The row's quads into the batch, as many at a time as it has room for;
        // the copies run a vector past the end, which both have room for.
        const __m256i ys = _mm256_set1_epi32(qy);
        for (int k = 0; k < row.quads;) {
            const int j = px.quads;
            const int m = row.quads - k < kBatchQuads - j ? row.quads - k : kBatchQuads - j;
            for (int i = 0; i < m; i += 8) {
                lines.Ask(row.x[k + i], qy);
                // Opaque to the compiler, which would otherwise make each copy of a
                // few dozen bytes a call to memcpy.
                __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.x + k + i));
                __m256i live = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.live + 4 * (k + i)));
                __asm__("" : "+x"(x), "+x"(live));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.x + j + i), x);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.y + j + i), ys);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.live + 4 * (j + i)), live);
            }
            px.quads += m;
            k += m;
            if (px.quads == kBatchQuads) flush();
        }
        lines.Ask(rowEnd - 1, qy);
    }
    if (px.quads) flush();
}
#endif

__attribute__((target("avx512f"))) void AddTriangleRowsAvx512(const DrawSetup& s, const Prim& p, int y0, int y1,
                                                              Pixels& px, int& start, u8* taken) {
    AddTriangleRowsWith<Vectors::kAvx512>(s, p, y0, y1, px, start, taken);
}

// What the small-triangle walks share: the batch they fill and its slots (a
// shared batch's, taken as each row's quads are stored).
struct SmallBatch {
    const DrawSetup& s;
    const TriangleSetup& t;
    Pixels& px;
    int& start;
    u8* const taken;
    u8* const slots;
    const EfbLines lines;
    SmallBatch(const DrawSetup& setup, const TriangleSetup& tri, Pixels& batch, int& first, u8* takenSlots)
        : s(setup), t(tri), px(batch), start(first), taken(takenSlots), slots(batch.shared ? takenSlots : nullptr),
          lines(setup) {}
    __attribute__((always_inline)) void Flush() {
        Interpolate(s, t, px, start);
        ShadeBatch(s, px);
        // The slots hold the batch's quads, this triangle's too: cleared whole.
        if (slots) std::memset(slots, 0, kTakenSlots);
        px.quads = 0;
        start = 0;
    }
    // `count` quads just stored after the batch's, counted.
    __attribute__((always_inline)) void Stored(int count) {
        px.quads += count;
        if (px.quads == kBatchQuads) Flush();
    }
    // A quad on its own, the batch shaded first where it meets an earlier
    // triangle's quad.
    __attribute__((always_inline)) void Add(int x, int y, u32 mask) {
        if (start > 0 && (taken[TakenSlot(x, y)] & mask)) Flush();
        if (slots) slots[TakenSlot(x, y)] |= static_cast<u8>(mask);
        lines.Ask(x, y);
        const int j = px.quads++;
        px.x[j] = x;
        px.y[j] = y;
        std::memcpy(px.live + 4 * j, kLanes[mask], 4);
        if (px.quads == kBatchQuads) Flush();
    }
    // Each quad of `any` alone, its lanes from the walk's eight quads and its
    // place from `at`.
    template <typename Walk, typename At>
    __attribute__((target("avx2"), always_inline)) void AddEach(const Walk& walk, u32 any, At at) {
        u32 words[8];
        walk.Words(words);
        for (u32 left = any; left; left &= left - 1) {
            const int k = __builtin_ctz(left);
            const auto [x, y] = at(k);
            Add(x, y, LaneBits(reinterpret_cast<const u8*>(words + k)));
        }
    }
    // The triangle's quads interpolated, and shaded unless the batch goes on to
    // the draw's next triangle.
    __attribute__((always_inline)) void Finish() {
        if (px.quads <= start) return;
        if (px.shared) {
            Interpolate(s, t, px, start);
            start = px.quads;
        } else {
            Flush();
        }
    }
};

// AddTriangleRowsWith for a small triangle in AVX2, with a walk made for its box
// (SmallWalkAvx2 or NarrowWalkAvx2), in a function of its own that pays for none
// of the other walks' set-up. A shared batch's slots take each row's quads as
// they are stored.
template <typename Walk>
__attribute__((target("avx2"), always_inline)) inline void WalkSmallAvx2(Walk& walk, const DrawSetup& s,
                                                                         const TriangleSetup& t, int qx0, int y0, int y1,
                                                                         Pixels& px, int& start, u8* taken) {
    SmallBatch batch(s, t, px, start, taken);
    u8* const slots = batch.slots;
    const EfbLines& lines = batch.lines;
    for (int qy = y0 & ~1; qy < y1; qy += 2) {
        const u32 any = walk.Row((qy >= y0 ? 3u : 0u) | (qy + 1 < y1 ? 12u : 0u));
        if (!any) continue;
        const int a = __builtin_ctz(any), b = 31 - __builtin_clz(any), count = b - a + 1;
        // The row's quads together when none between them is empty.
        const u32 run = any >> a;
        if ((run & (run + 1)) == 0 && px.quads + count <= kBatchQuads &&
            SmallQuadsAvx2(px, walk.live, a, count, qx0, qy, slots, start > 0)) {
            lines.Ask(qx0 + 2 * a, qy);
            lines.Ask(qx0 + 2 * b + 1, qy);
            batch.Stored(count);
            continue;
        }
        batch.AddEach(walk, any, [&](int k) { return std::pair{qx0 + 2 * k, qy}; });
    }
    batch.Finish();
}

// WalkSmallAvx2 for NarrowWalkAvx2, two quad rows a step: the quads with a lane
// are packed together and stored at once, and the slots of the box's two rows
// of quads are looked at and taken a word each.
__attribute__((target("avx2,popcnt"), always_inline)) inline void WalkNarrowAvx2(NarrowWalkAvx2& walk, const DrawSetup& s,
                                                                                 const TriangleSetup& t, int qx0, int y0,
                                                                                 int y1, Pixels& px, int& start,
                                                                                 u8* taken) {
    SmallBatch batch(s, t, px, start, taken);
    u8* const slots = batch.slots;
    const EfbLines& lines = batch.lines;
    const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(qx0), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    const __m256i down = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    // The box's four slots of a row follow one another unless they wrap.
    const bool inRow = (qx0 >> 1 & 63) <= 60;
    for (int qy = y0 & ~1; qy < y1; qy += 4) {
        // The step's rows from y0 on (only the first can start above) and before y1.
        const int below = y1 - qy;
        const u32 rows = (15u << (y0 - qy > 0 ? y0 - qy : 0)) & (below >= 4 ? 15u : (1u << below) - 1);
        const u32 any = walk.Rows(rows);
        if (!any) continue;
        const int count = __builtin_popcount(any);
        bool together = inRow && px.quads + count <= kBatchQuads;
        if (together && slots) {
            const u32 a = NibbleBytes(walk.lanes & 0xFFFFu), b = NibbleBytes(walk.lanes >> 16);
            u8* const at = slots + TakenSlot(qx0, qy);
            u8* const bt = slots + TakenSlot(qx0, qy + 2);
            u32 ha, hb;
            std::memcpy(&ha, at, 4);
            std::memcpy(&hb, bt, 4);
            if (start > 0 && ((ha & a) | (hb & b))) {
                together = false;
            } else {
                ha |= a, hb |= b;
                std::memcpy(at, &ha, 4);
                std::memcpy(bt, &hb, 4);
            }
        }
        if (together) {
            const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPack.v[any])));
            const int j = px.quads;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.x + j), _mm256_permutevar8x32_epi32(xs, order));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.y + j),
                                _mm256_permutevar8x32_epi32(_mm256_add_epi32(_mm256_set1_epi32(qy), down), order));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(px.live + 4 * j), _mm256_permutevar8x32_epi32(walk.live, order));
            if (any & 15u) lines.AskBox(qx0, qy);
            if (any >> 4) lines.AskBox(qx0, qy + 2);
            batch.Stored(count);
            continue;
        }
        batch.AddEach(walk, any, [&](int k) { return std::pair{qx0 + 2 * (k & 3), qy + 2 * (k >> 2)}; });
    }
    batch.Finish();
}

// A small triangle (its box at most eight quads across and its edge values over
// the box within 32 bits) drawn as AddTriangleRowsWith would; false, doing
// nothing, for any other.
__attribute__((target("avx2"), always_inline)) inline bool AddSmallTriangleAvx2(const DrawSetup& s, const Prim& p, int y0,
                                                                                int y1, Pixels& px, int& start,
                                                                                u8* taken) {
    const TriangleSetup& t = p.tri;
    const int qx0 = p.x0 & ~1;
    int e0[3];
    if (p.x1 - qx0 > 2 * kGroupQuads || !SmallWalkAvx2::Fits(t, qx0, y0 & ~1, y1, e0)) return false;
    if (p.x1 - qx0 <= kGroupQuads) {
        NarrowWalkAvx2 walk(t, p, qx0, e0);
        WalkNarrowAvx2(walk, s, t, qx0, y0, y1, px, start, taken);
    } else {
        SmallWalkAvx2 walk(t, p, qx0, e0);
        WalkSmallAvx2(walk, s, t, qx0, y0, y1, px, start, taken);
    }
    return true;
}

__attribute__((target("avx2"), noinline)) void AddWideTriangleRowsAvx2(const DrawSetup& s, const Prim& p, int y0, int y1,
                                                                      Pixels& px, int& start, u8* taken) {
    AddTriangleRowsWith<Vectors::kAvx2>(s, p, y0, y1, px, start, taken);
}

__attribute__((target("avx2"))) void AddTriangleRowsAvx2(const DrawSetup& s, const Prim& p, int y0, int y1, Pixels& px,
                                                         int& start, u8* taken) {
    if (!AddSmallTriangleAvx2(s, p, y0, y1, px, start, taken)) AddWideTriangleRowsAvx2(s, p, y0, y1, px, start, taken);
}


void AddTriangleRowsPortable(const DrawSetup& s, const Prim& p, int y0, int y1, Pixels& px, int& start, u8* taken) {
    AddTriangleRowsWith<Vectors::kNone>(s, p, y0, y1, px, start, taken);
}

void AddTriangleRows(const DrawSetup& s, const Prim& p, int y0, int y1, Pixels& px, int& start, u8* taken) {
    if (kRasterAvx512)
        AddTriangleRowsAvx512(s, p, y0, y1, px, start, taken);
    else if (kRasterAvx2)
        AddTriangleRowsAvx2(s, p, y0, y1, px, start, taken);
    else
        AddTriangleRowsPortable(s, p, y0, y1, px, start, taken);
}

void DrawTriangleRows(const DrawSetup& s, const Prim& p, int y0, int y1) {
    Pixels px;
    px.quads = 0;
    px.single = false;
    px.flatFilled = false;
    px.shared = false;
    int start = 0;
    AddTriangleRows(s, p, y0, y1, px, start, nullptr);
}

// One pixel a column (or row) along the major axis: the pixel whose centre line the
// line crosses, for each centre from its start up to its end.
void DrawLineRows(const DrawSetup& s, const Prim& p, int y0, int y1) {
    const LineSetup& l = p.seg;
    const float dx = l.bx - l.ax, dy = l.by - l.ay;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const float len = xMajor ? dx : dy;
    const float from = xMajor ? (l.ax < l.bx ? l.ax : l.bx) : (l.ay < l.by ? l.ay : l.by);
    const float to = xMajor ? (l.ax < l.bx ? l.bx : l.ax) : (l.ay < l.by ? l.by : l.ay);
    const long first = static_cast<long>(std::ceil(from - 0.5f)), last = static_cast<long>(std::ceil(to - 0.5f));
    Pixels px;
    px.quads = 0;
    px.single = true;
    px.flatFilled = false;
    px.shared = false;
    // The combiner runs over whole quads: the unused pixels read zero.
    std::memset(px.ras, 0, sizeof px.ras);
    for (long i = first; i < last; ++i) {
        const float c = static_cast<float>(i) + 0.5f;
        const float t = (c - (xMajor ? l.ax : l.ay)) / len;
        const float other = (xMajor ? l.ay : l.ax) + t * (xMajor ? dy : dx);
        const long j = static_cast<long>(std::floor(other));
        const long x = xMajor ? i : j, y = xMajor ? j : i;
        if (x < p.x0 || x >= p.x1 || y < y0 || y >= y1) continue;
        // The pixel is a quad of its own.
        const int q = px.quads++;
        const int at = 4 * q;
        px.x[q] = static_cast<int>(x);
        px.y[q] = static_cast<int>(y);
        for (int k = 0; k < 4; ++k) px.live[at + k] = k == 0;
        px.depth[at] = ToDepth(l.az + (l.bz - l.az) * t);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 4; ++k)
                px.ras[ch][k][at] = ToByte(l.color[0][ch][k] + (l.color[1][ch][k] - l.color[0][ch][k]) * t);
        if (s.needsTexture) {
            // Perspective-correct along the line; one pixel's step gives the level of detail.
            const float step = 1.0f / std::fabs(len);
            for (int n = 0; n < 2; ++n) {
                const float u = t + static_cast<float>(n) * step;
                const float inv = l.aq + (l.bq - l.aq) * u;
                const float w = 1.0f / (inv > 1.0e-30f ? inv : 1.0e-30f);
                for (int cc = 0; cc < s.numTexGens; ++cc) {
                    const float* ta = l.tex[0][cc];
                    const float* tb = l.tex[1][cc];
                    const float sv = Limit((ta[0] * l.aq + (tb[0] * l.bq - ta[0] * l.aq) * u) * w);
                    const float tv = Limit((ta[1] * l.aq + (tb[1] * l.bq - ta[1] * l.aq) * u) * w);
                    if (n == 0) {
                        px.s[cc][at] = sv;
                        px.t[cc][at] = tv;
                    } else {
                        px.dsdx[cc][q] = sv - px.s[cc][at];
                        px.dtdx[cc][q] = tv - px.t[cc][at];
                        px.dsdy[cc][q] = px.dtdy[cc][q] = 0.0f;
                    }
                }
            }
        }
        if (px.quads == kBatchQuads) {
            ShadeBatch(s, px);
            px.quads = 0;
        }
    }
    if (px.quads) ShadeBatch(s, px);
}

}  // namespace

namespace {
// llround without the library call for the values a vertex can have: the part
// past the truncation is exact, and halves go away from zero.
long long Round(double v) {
    if (!(std::fabs(v) < 0x1p62)) return std::llround(v);
    long long i = static_cast<long long>(v);
    const double rest = v - static_cast<double>(i);
    i += rest >= 0.5;
    i -= rest <= -0.5;
    return i;
}
}  // namespace

bool Project(const DrawSetup& s, const ClipVertex& v, ScreenVertex& out) {
    const float q = 1.0f / v.pos[3];
    const float* vp = s.viewport;
    const float x = vp[0] + (v.pos[0] * q + 1.0f) * 0.5f * vp[2];
    const float y = vp[1] + (1.0f - v.pos[1] * q) * 0.5f * vp[3];
    const double zn = static_cast<double>(v.pos[2]) * q;
    out.z = (static_cast<double>(vp[4]) + (zn + 1.0) * static_cast<double>(vp[5] - vp[4])) * kMaxDepth;
    out.q = q;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(out.z)) return false;
    out.X = Round(static_cast<double>(x) * kSub);
    out.Y = Round(static_cast<double>(y) * kSub);
    out.x = static_cast<float>(out.X) / kSub;
    out.y = static_cast<float>(out.Y) / kSub;
    return true;
}

#if GXSW_RASTER_AVX2
// Solver's operations on four planes at once, lane by lane in the same order, so
// each plane comes out with the bits the scalar solve gives it.
struct Solver4 {
    __m256d x0, y0, dx1, dy1, dx2, dy2, inv;
};
__attribute__((target("avx2"), always_inline)) inline Solver4 Spread4(const Solver& p) {
    return {_mm256_set1_pd(p.x0),  _mm256_set1_pd(p.y0),  _mm256_set1_pd(p.dx1), _mm256_set1_pd(p.dy1),
            _mm256_set1_pd(p.dx2), _mm256_set1_pd(p.dy2), _mm256_set1_pd(p.inv)};
}
__attribute__((target("avx2"), always_inline)) inline void Solve4(const Solver4& p, __m256d v0, __m256d v1, __m256d v2,
                                                                  __m256d& a, __m256d& bx, __m256d& by) {
    const __m256d d1 = _mm256_sub_pd(v1, v0), d2 = _mm256_sub_pd(v2, v0);
    bx = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d1, p.dy2), _mm256_mul_pd(d2, p.dy1)), p.inv);
    by = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(d2, p.dx1), _mm256_mul_pd(d1, p.dx2)), p.inv);
    a = _mm256_sub_pd(_mm256_sub_pd(v0, _mm256_mul_pd(bx, p.x0)), _mm256_mul_pd(by, p.y0));
}

// Four float planes in a row (a colour's four components): the lanes turned into
// planes, each store running one float into the next plane, which the next store
// then writes. Returns a bit for each plane with a slope.
__attribute__((target("avx2"), always_inline)) inline u32 StorePlanes4(Plane* out, __m256d a, __m256d bx, __m256d by) {
    __m128 r0 = _mm256_cvtpd_ps(a), r1 = _mm256_cvtpd_ps(bx), r2 = _mm256_cvtpd_ps(by), r3 = _mm_setzero_ps();
    // As the scalar test has it: a NaN slope counts as one.
    const u32 sloped = static_cast<u32>(_mm_movemask_ps(_mm_or_ps(_mm_cmpneq_ps(r1, r3), _mm_cmpneq_ps(r2, r3))));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    float* f = &out[0].a;
    static_assert(sizeof(Plane) == 3 * sizeof(float));
    _mm_storeu_ps(f, r0);
    _mm_storeu_ps(f + 3, r1);
    _mm_storeu_ps(f + 6, r2);
    _mm_storel_pi(reinterpret_cast<__m64*>(f + 9), r3);
    _mm_store_ss(f + 11, _mm_movehl_ps(r3, r3));
    return sloped;
}

// A vertex's texture coordinates n (and n + 1 when `two`) times its 1/w, as floats.
__attribute__((target("avx2"), always_inline)) inline __m256d TexTimesQ(const ClipVertex* v, int n, bool two, float q) {
    const __m128 st = two ? _mm_loadu_ps(v->tex[n])
                          : _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(v->tex[n])));
    return _mm256_cvtps_pd(_mm_mul_ps(st, _mm_set1_ps(q)));
}

// SetupTriangle's planes: depth with 1/w and the first coordinate, a colour's four
// components, and the other coordinates two by two.
__attribute__((target("avx2"))) void SolvePlanesAvx2(const DrawSetup& s, const Solver& plane, const ClipVertex* const o[3],
                                                     const ScreenVertex* const c[3], TriangleSetup& t) {
    const Solver4 p = Spread4(plane);
    __m256d a, bx, by;
    u32 sloped = 0;
    for (int ch = 0; ch < s.numChans; ++ch) {
        Solve4(p, _mm256_cvtps_pd(_mm_loadu_ps(o[0]->color[ch])), _mm256_cvtps_pd(_mm_loadu_ps(o[1]->color[ch])),
               _mm256_cvtps_pd(_mm_loadu_ps(o[2]->color[ch])), a, bx, by);
        sloped |= StorePlanes4(t.color[ch], a, bx, by) << 4 * ch;
    }
    t.sloped = static_cast<u8>(sloped);
    if (!s.needsTexture) {
        t.z = plane.Solve(c[0]->z, c[1]->z, c[2]->z);
        return;
    }
    const float q[3] = {c[0]->q, c[1]->q, c[2]->q};
    // Lanes: 1/w, the first coordinate's s q and t q, depth. 1/w times one is itself.
    // Coordinates past numTexGens hold nothing worth reading.
    __m256d v[3];
    for (int k = 0; k < 3; ++k) {
        const __m128 st = s.numTexGens > 0 ? _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(o[k]->tex[0])))
                                           : _mm_setzero_ps();
        const __m128 in = _mm_movelh_ps(_mm_set_ss(1.0f), st);
        const __m128 lanes = _mm_shuffle_ps(in, in, _MM_SHUFFLE(3, 3, 2, 0));
        v[k] = _mm256_blend_pd(_mm256_cvtps_pd(_mm_mul_ps(lanes, _mm_set1_ps(q[k]))), _mm256_set1_pd(c[k]->z), 8);
    }
    Solve4(p, v[0], v[1], v[2], a, bx, by);
    alignas(32) double d[3][4];
    _mm256_store_pd(d[0], a);
    _mm256_store_pd(d[1], bx);
    _mm256_store_pd(d[2], by);
    t.z = {d[0][3], d[1][3], d[2][3]};
    // Depth's lane out of the float conversion, which it could overflow.
    const __m256d zero = _mm256_setzero_pd();
    alignas(16) float f[3][4];
    _mm_store_ps(f[0], _mm256_cvtpd_ps(_mm256_blend_pd(a, zero, 8)));
    _mm_store_ps(f[1], _mm256_cvtpd_ps(_mm256_blend_pd(bx, zero, 8)));
    _mm_store_ps(f[2], _mm256_cvtpd_ps(_mm256_blend_pd(by, zero, 8)));
    t.q = {f[0][0], f[1][0], f[2][0]};
    // Pixels a little outside the triangle still give their quad's level of
    // detail; 1/w there stays above half the corners' least.
    const float least = q[0] < q[1] ? (q[0] < q[2] ? q[0] : q[2]) : (q[1] < q[2] ? q[1] : q[2]);
    t.qFloor = 0.5f * least;
    if (s.numTexGens == 0) return;
    t.sq[0] = {f[0][1], f[1][1], f[2][1]};
    t.tq[0] = {f[0][2], f[1][2], f[2][2]};
    for (int n = 1; n < s.numTexGens; n += 2) {
        const bool two = n + 1 < s.numTexGens;
        Solve4(p, TexTimesQ(o[0], n, two, q[0]), TexTimesQ(o[1], n, two, q[1]), TexTimesQ(o[2], n, two, q[2]), a, bx, by);
        _mm_store_ps(f[0], _mm256_cvtpd_ps(a));
        _mm_store_ps(f[1], _mm256_cvtpd_ps(bx));
        _mm_store_ps(f[2], _mm256_cvtpd_ps(by));
        t.sq[n] = {f[0][0], f[1][0], f[2][0]};
        t.tq[n] = {f[0][1], f[1][1], f[2][1]};
        if (!two) break;
        t.sq[n + 1] = {f[0][2], f[1][2], f[2][2]};
        t.tq[n + 1] = {f[0][3], f[1][3], f[2][3]};
    }
}
#endif

#if GXSW_RASTER_AVX2
// SetupTriangle's edge functions, the three side by side in 64-bit lanes, for
// corners within 2^29 sixteenths of the origin (all a clipped triangle has), whose
// differences and products fit the 32-bit multiply; false, setting nothing, for
// others.
__attribute__((target("avx2"))) bool EdgesAvx2(const ScreenVertex* const c[3], TriangleSetup& t) {
    static_assert(offsetof(ScreenVertex, Y) == offsetof(ScreenVertex, X) + sizeof(long long));
    static_assert(offsetof(TriangleSetup, ax) == offsetof(TriangleSetup, c) + 3 * sizeof(long long) &&
                  offsetof(TriangleSetup, ay) == offsetof(TriangleSetup, ax) + 3 * sizeof(long long));
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[0]->X));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[1]->X));
    const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[2]->X));
    // Each edge's first corner (0, 1, 2; the fourth lane repeats the first) and its second.
    const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(p0), p1, 1);
    const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(p2), p0, 1);
    const __m256i xe = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8);
    const __m256i ye = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(a, b), 0xD8);
    const __m256i near = _mm256_set1_epi64x(1LL << 29);
    const __m256i far = _mm256_or_si256(_mm256_srli_epi64(_mm256_add_epi64(xe, near), 30),
                                        _mm256_srli_epi64(_mm256_add_epi64(ye, near), 30));
    if (!_mm256_testz_si256(far, far)) return false;
    const __m256i dx = _mm256_sub_epi64(_mm256_permute4x64_epi64(xe, 0x49), xe);
    const __m256i dy = _mm256_sub_epi64(_mm256_permute4x64_epi64(ye, 0x49), ye);
    const __m256i zero = _mm256_setzero_si256(), eight = _mm256_set1_epi64x(8);
    // dx (16 y + 8 - Ye) - dy (16 x + 8 - Xe), plus one on a top or left edge.
    const __m256i topLeft = _mm256_or_si256(_mm256_cmpgt_epi64(zero, dy),
                                            _mm256_and_si256(_mm256_cmpeq_epi64(dy, zero), _mm256_cmpgt_epi64(dx, zero)));
    const __m256i cv = _mm256_sub_epi64(_mm256_sub_epi64(_mm256_mul_epi32(dx, _mm256_sub_epi64(eight, ye)),
                                                         _mm256_mul_epi32(dy, _mm256_sub_epi64(eight, xe))),
                                        topLeft);
    static_assert(kSub == 16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.c), cv);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.ax), _mm256_slli_epi64(_mm256_sub_epi64(zero, dy), 4));
    _mm256_maskstore_epi64(t.ay, _mm256_setr_epi64x(-1, -1, -1, 0), _mm256_slli_epi64(dx, 4));
    return true;
}
#endif

bool SetupTriangle(const DrawSetup& s, const ClipVertex* const v[3], const ScreenVertex* const sv[3], Prim& out) {
    const long long area =
        (sv[1]->X - sv[0]->X) * (sv[2]->Y - sv[0]->Y) - (sv[1]->Y - sv[0]->Y) * (sv[2]->X - sv[0]->X);
    if (area == 0) return false;
    const bool front = area > 0;
    if (s.cull == GX_CULL_ALL || (s.cull == GX_CULL_FRONT && front) || (s.cull == GX_CULL_BACK && !front)) return false;
    // Clockwise from here on.
    const ClipVertex* const o[3] = {v[0], front ? v[1] : v[2], front ? v[2] : v[1]};
    const ScreenVertex* const c[3] = {sv[0], front ? sv[1] : sv[2], front ? sv[2] : sv[1]};

    // Pixels whose centres (16 x + 8) lie within the corners' box, within the
    // scissor: no other centre can be inside. A small triangle's walk pays for
    // every quad row of the box, so it is kept tight.
    long long minX = c[0]->X, maxX = c[0]->X, minY = c[0]->Y, maxY = c[0]->Y;
    for (int i = 1; i < 3; ++i) {
        minX = c[i]->X < minX ? c[i]->X : minX;
        maxX = c[i]->X > maxX ? c[i]->X : maxX;
        minY = c[i]->Y < minY ? c[i]->Y : minY;
        maxY = c[i]->Y > maxY ? c[i]->Y : maxY;
    }
    // The first centre at or past v and one past the last at or before it: the
    // arithmetic shift floors negatives too.
    auto first = [](long long v) { return (v + 7) >> 4; };
    auto end = [](long long v) { return ((v - 8) >> 4) + 1; };
    static_assert(kSub == 16);
    long long x0 = first(minX), x1 = end(maxX), y0 = first(minY), y1 = end(maxY);
    if (x0 < s.scissor[0]) x0 = s.scissor[0];
    if (x1 > s.scissor[2]) x1 = s.scissor[2];
    if (y0 < s.scissor[1]) y0 = s.scissor[1];
    if (y1 > s.scissor[3]) y1 = s.scissor[3];
    if (x0 >= x1 || y0 >= y1) return false;
    out.line = false;
    out.x0 = static_cast<int>(x0), out.x1 = static_cast<int>(x1);
    out.y0 = static_cast<int>(y0), out.y1 = static_cast<int>(y1);

    TriangleSetup& t = out.tri;
#if GXSW_RASTER_AVX2
    if (!(kRasterAvx2 && EdgesAvx2(c, t)))
#endif
    for (int e = 0; e < 3; ++e) {
        const int f = (e + 1) % 3;
        const long long dx = c[f]->X - c[e]->X, dy = c[f]->Y - c[e]->Y;
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        // dx (16 y + 8 - Ye) - dy (16 x + 8 - Xe), plus one on a top or left edge.
        t.ax[e] = -dy * kSub;
        t.ay[e] = dx * kSub;
        t.c[e] = dx * (8 - c[e]->Y) - dy * (8 - c[e]->X) + (topLeft ? 1 : 0);
    }

    const Solver plane(c);
#if GXSW_RASTER_AVX2
    if (kRasterAvx2) {
        SolvePlanesAvx2(s, plane, o, c, t);
        return true;
    }
#endif
    t.z = plane.Solve(c[0]->z, c[1]->z, c[2]->z);
    t.sloped = 0;
    for (int ch = 0; ch < s.numChans; ++ch)
        for (int i = 0; i < 4; ++i) {
            const Plane pl = plane.SolveF(o[0]->color[ch][i], o[1]->color[ch][i], o[2]->color[ch][i]);
            t.color[ch][i] = pl;
            if (pl.bx != 0.0f || pl.by != 0.0f) t.sloped |= static_cast<u8>(1u << (4 * ch + i));
        }
    if (s.needsTexture) {
        const float q[3] = {c[0]->q, c[1]->q, c[2]->q};
        t.q = plane.SolveF(q[0], q[1], q[2]);
        // Pixels a little outside the triangle still give their quad's level of
        // detail; 1/w there stays above half the corners' least.
        const float least = q[0] < q[1] ? (q[0] < q[2] ? q[0] : q[2]) : (q[1] < q[2] ? q[1] : q[2]);
        t.qFloor = 0.5f * least;
        for (int n = 0; n < s.numTexGens; ++n) {
            t.sq[n] = plane.SolveF(o[0]->tex[n][0] * q[0], o[1]->tex[n][0] * q[1], o[2]->tex[n][0] * q[2]);
            t.tq[n] = plane.SolveF(o[0]->tex[n][1] * q[0], o[1]->tex[n][1] * q[1], o[2]->tex[n][1] * q[2]);
        }
    }
    return true;
}

bool SetupLine(const DrawSetup& s, const ClipVertex& a, const ClipVertex& b, Prim& out) {
    ScreenVertex sa, sb;
    LineSetup& l = out.seg;
    if (!Project(s, a, sa) || !Project(s, b, sb)) return false;
    l.ax = sa.x, l.ay = sa.y, l.bx = sb.x, l.by = sb.y;
    if ((std::fabs(l.bx - l.ax) >= std::fabs(l.by - l.ay) ? l.bx - l.ax : l.by - l.ay) == 0.0f) return false;
    l.az = sa.z, l.bz = sb.z;
    l.aq = sa.q, l.bq = sb.q;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i) l.color[0][c][i] = a.color[c][i], l.color[1][c][i] = b.color[c][i];
    for (int c = 0; c < s.numTexGens; ++c)
        for (int i = 0; i < 2; ++i) l.tex[0][c][i] = a.tex[c][i], l.tex[1][c][i] = b.tex[c][i];
    // Rows and columns it can touch: those of its ends and between, within the scissor.
    const float lx = l.ax < l.bx ? l.ax : l.bx, hx = l.ax < l.bx ? l.bx : l.ax;
    const float ly = l.ay < l.by ? l.ay : l.by, hy = l.ay < l.by ? l.by : l.ay;
    const long x0 = static_cast<long>(std::floor(lx)) - 1, x1 = static_cast<long>(std::floor(hx)) + 2;
    const long y0 = static_cast<long>(std::floor(ly)) - 1, y1 = static_cast<long>(std::floor(hy)) + 2;
    out.line = true;
    out.x0 = static_cast<int>(x0 > s.scissor[0] ? x0 : s.scissor[0]);
    out.x1 = static_cast<int>(x1 < s.scissor[2] ? x1 : s.scissor[2]);
    out.y0 = static_cast<int>(y0 > s.scissor[1] ? y0 : s.scissor[1]);
    out.y1 = static_cast<int>(y1 < s.scissor[3] ? y1 : s.scissor[3]);
    return out.x0 < out.x1 && out.y0 < out.y1;
}

void DrawRows(const DrawSetup& s, const Prim& p, int y0, int y1) {
    if (y0 < p.y0) y0 = p.y0;
    if (y1 > p.y1) y1 = p.y1;
    if (y0 >= y1) return;
    if (p.line)
        DrawLineRows(s, p, y0, y1);
    else
        DrawTriangleRows(s, p, y0, y1);
}

void Submit(const DrawSetup& s, const Prim& p) {
    if (DrawingAloneNow())
        DrawRows(s, p, p.y0, p.y1);
    else
        QueuePrim(s, p);
}

// Triangles whose box covers more pixels than this draw with batches of their own.
constexpr long kSharedArea = 2 * kBatchPixels;

// Eight bytes past the slots: a row's eight slots are read at once.
SharedBatch::SharedBatch() : m_taken(new u8[kTakenSlots + 8]()) {
    m_px.quads = 0;
    m_px.single = false;
    m_px.flatFilled = false;
    m_px.shared = true;
}
SharedBatch::~SharedBatch() { delete[] m_taken; }

void SharedBatch::Add(const DrawSetup& s, const Prim& p) {
    if (!DrawingAloneNow()) {
        Finish();
        QueuePrim(s, p);
        return;
    }
    AddRows(s, p, p.y0, p.y1);
}

void SharedBatch::AddRows(const DrawSetup& s, const Prim& p, int y0, int y1) {
    if (y0 < p.y0) y0 = p.y0;
    if (y1 > p.y1) y1 = p.y1;
    if (y0 >= y1) return;
    // A line, or a triangle that fills batches of its own: drawn as DrawRows would.
    if (p.line || static_cast<long>(p.x1 - p.x0) * (y1 - y0) > kSharedArea) {
        Finish();
        DrawRows(s, p, y0, y1);
        return;
    }
    if (m_setup != &s) Finish();
    m_setup = &s;
    AddTriangleRows(s, p, y0, y1, m_px, m_start, m_taken);
}

#if GXSW_RASTER_AVX2
namespace {
// The two triangles share an edge that they hold in opposite directions: their
// edge functions there are negatives of each other, and the top-left rule gives
// a pixel centre on it to one of them alone, so no pixel is in both.
bool ShareAnEdge(const TriangleSetup& a, const TriangleSetup& b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.ax[i] == -b.ax[j] && a.ay[i] == -b.ay[j] && a.c[i] + b.c[j] == 1) return true;
    return false;
}

// Every value a pixel is given comes out of the same planes, bit for bit.
bool SamePlanes(const DrawSetup& s, const TriangleSetup& a, const TriangleSetup& b) {
    if (a.sloped != b.sloped || std::memcmp(&a.z, &b.z, sizeof a.z) != 0) return false;
    if (std::memcmp(a.color, b.color, sizeof a.color[0] * static_cast<size_t>(s.numChans)) != 0) return false;
    if (!s.needsTexture) return true;
    const size_t n = sizeof a.sq[0] * static_cast<size_t>(s.numTexGens);
    return std::memcmp(&a.q, &b.q, sizeof a.q) == 0 && std::memcmp(&a.qFloor, &b.qFloor, sizeof a.qFloor) == 0 &&
           std::memcmp(a.sq, b.sq, n) == 0 && std::memcmp(a.tq, b.tq, n) == 0;
}
}  // namespace
#endif

bool SharedBatch::AddPair(const DrawSetup& s, const Prim& a, const Prim& b) {
#if GXSW_RASTER_AVX2
    // Large ones only, which draw with batches of their own either way; the other
    // vector levels draw them one after the other.
    if (!kRasterAvx2 || kRasterAvx512 || a.line || b.line || !DrawingAloneNow()) return false;
    if (static_cast<long>(a.x1 - a.x0) * (a.y1 - a.y0) <= kSharedArea ||
        static_cast<long>(b.x1 - b.x0) * (b.y1 - b.y0) <= kSharedArea)
        return false;
    if (!ShareAnEdge(a.tri, b.tri) || !SamePlanes(s, a.tri, b.tri)) return false;
    Finish();
    AddPairRowsAvx2(s, a, b, a.y0 < b.y0 ? a.y0 : b.y0, a.y1 > b.y1 ? a.y1 : b.y1);
    return true;
#else
    (void)s, (void)a, (void)b;
    return false;
#endif
}

void SharedBatch::Finish() {
    if (m_px.quads) ShadeBatch(*m_setup, m_px);
    if (m_start > 0) std::memset(m_taken, 0, kTakenSlots);
    m_px.quads = 0;
    m_start = 0;
}

}  // namespace gxsw
