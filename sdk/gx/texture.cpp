// Texture sampling: level of detail from a quad's derivatives, wrap, nearest and
// bilinear texel fetches and the blend between mip levels. Coordinates become
// integers of 1/256 texel before any wrap, so every read lands inside its level.
// Samples are worked out many at a time, each step a loop over all of them, so
// that the steps run as vector code.
#include "sdk/gx/texture.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "sdk/gx/pixel_loop.h"
#include "sdk/os.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define GXSW_AVX2_FETCH 1
#endif

namespace gxsw {

namespace {

// Far beyond any coordinate that samples differently (a level is at most 1,024
// texels), small enough that 1/256 texel steps stay exact integers.
constexpr float kCoordLimit = 65536.0f;
// Texture sizes per pixel beyond which the LOD passes every level.
constexpr float kDerivLimit = 1048576.0f;
// LOD of a quad that does not move across the texture at all.
constexpr double kNoFootprintLod = -64.0;

// NaN as 0, infinities and magnitudes past `limit` as +-limit. The class is read
// from the bits: a comparison with a NaN (a signalling one above all) would trap.
float Saturate(float v, float limit) {
    u32 bits = std::bit_cast<u32>(v);
    if ((bits & 0x7F800000u) == 0x7F800000u) {
        if (bits & 0x007FFFFFu) return 0.0f;
        return (bits & 0x80000000u) ? -limit : limit;
    }
    return v < -limit ? -limit : v > limit ? limit : v;
}

// Half the base-2 logarithm of a squared length: the LOD of that footprint.
double HalfLog2(double squared) { return squared > 1e-30 ? 0.5 * std::log2(squared) : kNoFootprintLod; }

enum class Wrap { kClamp, kRepeat };

Wrap WrapOf(u8 mode) {
    if (mode == GX_CLAMP) return Wrap::kClamp;
    if (mode == GX_REPEAT) return Wrap::kRepeat;
    if (mode == GX_MIRROR) OSPanic(__FILE__, __LINE__, "GX: mirror wrap is not drawn by this stand-in\n");
    OSPanic(__FILE__, __LINE__, "GX: texture wrap mode %u does not exist\n", mode);
    return Wrap::kClamp;
}

struct Sum {
    u32 r, g, b, a;
    void Add(Texel t, u32 w) {
        r += t.r * w;
        g += t.g * w;
        b += t.b * w;
        a += t.a * w;
    }
    // Back to 8 bits from weights summing to 2^shift, rounded to nearest.
    Texel Round(u32 shift) const {
        u32 half = 1u << (shift - 1);
        return {static_cast<u8>((r + half) >> shift), static_cast<u8>((g + half) >> shift),
                static_cast<u8>((b + half) >> shift), static_cast<u8>((a + half) >> shift)};
    }
};

// Rounding down without a library call or a comparison, so that it runs as vector
// code, for |x| below 2^51: adding 1.5 x 2^52 rounds x to the nearest integer and
// leaves it in the low bits; one less where that went up, read from the sign of the
// difference (a -0 difference made +0 first).
constexpr double kRound = 6755399441055744.0;
[[gnu::always_inline]] inline u64 RoundedUp(double x, double shifted) {
    return std::bit_cast<u64>((x - (shifted - kRound)) + 0.0) >> 63;
}
// floor(x) as a double.
[[gnu::always_inline]] inline double Floor(double x) {
    const double shifted = x + kRound;
    return (shifted - kRound) - std::bit_cast<double>(std::bit_cast<u64>(1.0) & (0 - RoundedUp(x, shifted)));
}
// floor(x) as its low 32 bits (two's complement).
[[gnu::always_inline]] inline u32 FloorBits(double x) {
    const double shifted = x + kRound;
    return static_cast<u32>(std::bit_cast<u64>(shifted)) - static_cast<u32>(RoundedUp(x, shifted));
}

// A coordinate with NaN as 0 and magnitudes past the limit (infinities too) as the
// limit, worked on the bits: no floating-point comparison can trap on it.
[[gnu::always_inline]] inline float Bounded(float v, float limit) {
    const u32 b = std::bit_cast<u32>(v), most = std::bit_cast<u32>(limit);
    u32 magnitude = b & 0x7FFFFFFFu;
    magnitude = magnitude > 0x7F800000u ? 0 : magnitude;
    magnitude = magnitude > most ? most : magnitude;
    return std::bit_cast<float>((b & 0x80000000u) | magnitude);
}

// Samples worked together.
constexpr int kQuadBatch = 256;  // a whole batch of the rasteriser

// Past this a clamped coordinate reads the edge texels whatever it is; it keeps the
// 1/256-texel integers small.
constexpr float kClampLimit = 8.0f;

// Where a coordinate falls on one axis of a level `size` texels long: the coordinate
// in 1/256 texels rounded down (exact: a float times a size of up to 11 bits fits a
// double), half a texel less for bilinear filtering, then wrapped: the texel i0, its
// neighbour i1 and the weight of i1 in 1/256.
struct Axis {
    int i0, i1, frac;
};
// How an axis wraps: clamped, repeated over a power of two (the remainder is the
// low bits), or repeated over another size.
enum Mode { kClampMode, kRepeatPow2, kRepeatOther };

// The texels and weight of a position u in 1/256 texels, wrapped or clamped.
template <Mode kMode>
[[gnu::always_inline]] inline Axis SplitAxis(u32 u, int size) {
    const int iu = static_cast<int>(u);
    Axis a{iu >> 8, (iu >> 8) + 1, iu & 255};
    if constexpr (kMode == kClampMode) {
        a.i0 = a.i0 < 0 ? 0 : a.i0 >= size ? size - 1 : a.i0;
        a.i1 = a.i1 < 0 ? 0 : a.i1 >= size ? size - 1 : a.i1;
    } else {
        a.i1 = a.i1 == size ? 0 : a.i1;
    }
    return a;
}

template <Mode kMode, bool kBilinear>
[[gnu::always_inline]] inline Axis Locate(float c, int size) {
    const double period = size * 256.0;
    const double v = static_cast<double>(Bounded(c, kMode == kClampMode ? kClampLimit : kCoordLimit)) * period;
    const u32 half = kBilinear ? 128 : 0;
    u32 u;
    if constexpr (kMode == kRepeatOther) {
        // The remainder by the period, exact for these integers.
        double f = Floor(v) - half;
        f -= Floor(f / period) * period;
        u = static_cast<u32>(static_cast<int>(f));
    } else {
        u = FloorBits(v) - half;
        if constexpr (kMode == kRepeatPow2) u &= static_cast<u32>(size) * 256 - 1;
    }
    return SplitAxis<kMode>(u, size);
}

// Locate for a level whose size is a power of two, in float: the coordinate times
// the period (a power of two) is as exact as in double, and below 2^31 it
// truncates exactly. A repeated coordinate gives Locate's answer when it is below
// `most` (LimitPow2) in magnitude; others are only kept from trapping.
template <Mode kMode, bool kBilinear>
[[gnu::always_inline]] inline Axis LocatePow2(float c, int size, float most) {
    const float v = Bounded(c, kMode == kClampMode ? kClampLimit : most) * static_cast<float>(size * 256);
    const int whole = static_cast<int>(v);
    u32 u = static_cast<u32>(whole) - (static_cast<float>(whole) > v ? 1u : 0u) - (kBilinear ? 128u : 0u);
    if constexpr (kMode == kRepeatPow2) u &= static_cast<u32>(size) * 256 - 1;
    return SplitAxis<kMode>(u, size);
}

// The bits of the magnitude below which LocatePow2 repeats exactly: no NaN or
// infinity, nothing the coordinate limit would change, and below 2^31 once scaled.
u32 LimitPow2(int size) {
    const float most = static_cast<float>(1u << (23 - std::countr_zero(static_cast<u32>(size))));
    return std::bit_cast<u32>(most < kCoordLimit ? most : kCoordLimit);
}

// Where n coordinates fall on one axis.
struct Axes {
    int i0[kQuadBatch], i1[kQuadBatch], frac[kQuadBatch];
};
template <Mode kMode, bool kBilinear>
GXSW_PIXEL_LOOP void LocateAll(const float* c, int n, int size, Axes& out) {
    for (int p = 0; p < n; ++p) {
        const Axis a = Locate<kMode, kBilinear>(c[p], size);
        out.i0[p] = a.i0, out.i1[p] = a.i1, out.frac[p] = a.frac;
    }
}
// False when a repeated coordinate is past LimitPow2: the caller locates them again.
template <Mode kMode, bool kBilinear>
GXSW_PIXEL_LOOP bool LocateAllPow2(const float* c, int n, int size, u32 limit, Axes& out) {
    // The float just below the limit: scaled, it stays below 2^31.
    const float most = std::bit_cast<float>(limit - 1);
    u32 over = 0;
    for (int p = 0; p < n; ++p) {
        const Axis a = LocatePow2<kMode, kBilinear>(c[p], size, most);
        out.i0[p] = a.i0, out.i1[p] = a.i1, out.frac[p] = a.frac;
        if constexpr (kMode == kRepeatPow2) over |= (std::bit_cast<u32>(c[p]) & 0x7FFFFFFFu) >= limit;
    }
    return over == 0;
}
template <Mode kMode>
void LocateAll(const float* c, int n, int size, bool bilinear, Axes& out) {
    bilinear ? LocateAll<kMode, true>(c, n, size, out) : LocateAll<kMode, false>(c, n, size, out);
}
template <Mode kMode>
bool LocateAllPow2(const float* c, int n, int size, bool bilinear, Axes& out) {
    const u32 limit = LimitPow2(size);
    return bilinear ? LocateAllPow2<kMode, true>(c, n, size, limit, out)
                    : LocateAllPow2<kMode, false>(c, n, size, limit, out);
}
void LocateAll(const float* c, int n, int size, bool repeat, bool bilinear, Axes& out) {
    const bool pow2 = (size & (size - 1)) == 0;
    if (!repeat && pow2)
        (void)LocateAllPow2<kClampMode>(c, n, size, bilinear, out);
    else if (!repeat)
        LocateAll<kClampMode>(c, n, size, bilinear, out);
    else if (pow2 && !LocateAllPow2<kRepeatPow2>(c, n, size, bilinear, out))
        LocateAll<kRepeatPow2>(c, n, size, bilinear, out);
    else if (!pow2)
        LocateAll<kRepeatOther>(c, n, size, bilinear, out);
}

// Texels read as words (red in the low byte), four channels in one load.
using Word = u32 __attribute__((may_alias));

// The four texels around a point weighed by its fractions of 256, per channel.
__attribute__((always_inline)) inline u32 Bilerp(u32 t00, u32 t10, u32 t01, u32 t11, u32 fx, u32 fy) {
    const u32 w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    u32 v = 0;
    for (int c = 0; c < 32; c += 8) {
        const u32 sum =
            (t00 >> c & 255) * w00 + (t10 >> c & 255) * w10 + (t01 >> c & 255) * w01 + (t11 >> c & 255) * w11;
        v |= ((sum + 32768) >> 16) << c;
    }
    return v;
}

// The texels of one level (rows `stride` texels apart) at n coordinates.
GXSW_PIXEL_LOOP void Fetch(const Word* __restrict texels, int stride, const Axes& x, const Axes& y, int n,
                           bool bilinear, Texel* out) {
    if (!bilinear) {
        for (int p = 0; p < n; ++p) std::memcpy(out + p, &texels[y.i0[p] * stride + x.i0[p]], 4);
    } else {
        for (int p = 0; p < n; ++p) {
            // Texel centres sit at half texels: weigh the four around the point.
            const u32 t00 = texels[y.i0[p] * stride + x.i0[p]], t10 = texels[y.i0[p] * stride + x.i1[p]];
            const u32 t01 = texels[y.i1[p] * stride + x.i0[p]], t11 = texels[y.i1[p] * stride + x.i1[p]];
            const u32 fx = static_cast<u32>(x.frac[p]), fy = static_cast<u32>(y.frac[p]);
            const u32 v = Bilerp(t00, t10, t01, t11, fx, fy);
            std::memcpy(out + p, &v, 4);
        }
    }
}

#if GXSW_AVX2_FETCH
// Bilinear fetches in AVX2, eight pixels at a time, where the host has it: the
// same integers as Fetch. Each channel's sum is regrouped as (256 - fx) v0 + fx v1
// over the columns' v = 256 t0 + fy (t1 - t0), which fit 16 bits unsigned (their
// low 16 bits are exact whatever the intermediate signs); they are offset by 2^15
// to multiply signed, and the weights' sum of 256 gives that back.
#define GXSW_AVX2 __attribute__((target("avx2")))
#define GXSW_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#define GXSW_AVX2_INLINE_LAMBDA __attribute__((target("avx2"), always_inline))

// Row pairs start at (x0, y0) and (x0, y1); x1 is x0's right neighbour (step 1)
// unless the axis clamped there, or wrapped where its size is not a power of two.
// wx holds the 16-bit pair (256 - fx, fx); wy only needs fy in its low byte. The
// plans of power-of-two levels fill only row0, wx and wy (see BilinearPow2Avx2).
struct FetchPlan {
    alignas(32) int row0[kQuadBatch + 8], row1[kQuadBatch + 8], step[kQuadBatch + 8];
    alignas(32) u32 wy[kQuadBatch + 8], wx[kQuadBatch + 8];
};

// Eight bilinear texels, Bilerp's integers, from the texel pairs of their rows:
// top0 and bottom0 hold the (x0, x1) pairs of pixels 0, 1 | 4, 5, top1 and bottom1
// those of 2, 3 | 6, 7; wx has the 16-bit pairs (256 - fx, fx) and wy the weight
// fy in its low byte, pixel i in lane i. Even bytes (red, blue) and odd ones
// (green, alpha) go down the columns apart as v = 256 t0 + fy (t1 - t0) in 16 bits,
// offset by 2^15 to multiply signed (see the top of this part). Nothing crosses a
// 128-bit half, so the pixels come out in order.
GXSW_AVX2_INLINE __m256i BilerpPairs8(__m256i top0, __m256i top1, __m256i bottom0, __m256i bottom1, __m256i wx,
                                      __m256i wy) {
    // Half a unit of the result on each column (128 weighed by 256 in all) and the
    // 2^15 offset in one addition.
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(0x8080));
    // A channel's two columns side by side as words, ready for the multiply-add:
    // red, blue (even) or green, alpha (odd) of each (x0, x1) pair.
    const __m256i evens = _mm256_setr_epi8(0, -1, 4, -1, 2, -1, 6, -1, 8, -1, 12, -1, 10, -1, 14, -1,  //
                                           0, -1, 4, -1, 2, -1, 6, -1, 8, -1, 12, -1, 10, -1, 14, -1);
    const __m256i odds = _mm256_setr_epi8(1, -1, 5, -1, 3, -1, 7, -1, 9, -1, 13, -1, 11, -1, 15, -1,  //
                                          1, -1, 5, -1, 3, -1, 7, -1, 9, -1, 13, -1, 11, -1, 15, -1);
    // fy of pixels 0, 1 | 4, 5 and of 2, 3 | 6, 7 in each of their four words.
    const __m256i spreadY[2] = {_mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1,  //
                                                 0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1),
                                _mm256_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1,  //
                                                 8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1)};
    const __m256i wxs[2] = {_mm256_unpacklo_epi32(wx, wx), _mm256_unpackhi_epi32(wx, wx)};
    const __m256i tops[2] = {top0, top1}, bottoms[2] = {bottom0, bottom1};
    __m256i even[2], odd[2];
    for (int k = 0; k < 2; ++k) {
        const __m256i a = tops[k], b = bottoms[k], f = _mm256_shuffle_epi8(wy, spreadY[k]);
        const __m256i ea = _mm256_shuffle_epi8(a, evens), eb = _mm256_shuffle_epi8(b, evens);
        const __m256i oa = _mm256_shuffle_epi8(a, odds), ob = _mm256_shuffle_epi8(b, odds);
        const __m256i ve = _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(ea, 8), bias),
                                            _mm256_mullo_epi16(f, _mm256_sub_epi16(eb, ea)));
        const __m256i vo = _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(oa, 8), bias),
                                            _mm256_mullo_epi16(f, _mm256_sub_epi16(ob, oa)));
        // The sums come out rounded less 2^23: their upper words are the texel's
        // channels less 128, as signed words.
        even[k] = _mm256_srai_epi32(_mm256_madd_epi16(ve, wxs[k]), 16);
        odd[k] = _mm256_madd_epi16(vo, wxs[k]);
    }
    // Red, green and blue, alpha as word pairs, packed to bytes in order and given
    // their 128 back.
    const __m256i bytes =
        _mm256_packs_epi16(_mm256_blend_epi16(even[0], odd[0], 0xAA), _mm256_blend_epi16(even[1], odd[1], 0xAA));
    return _mm256_xor_si256(bytes, _mm256_set1_epi8(static_cast<char>(0x80)));
}

// The texel pairs of rows a[i], a[j] (low half) and a[k], a[m] (high half): with
// kAdjacent each pixel's two texels side by side, else `step` apart.
template <bool kAdjacent>
GXSW_AVX2_INLINE __m256i LoadPairs(const Word* texels, const int* a, const int* step, int i, int j, int k, int m) {
    const auto pair = [texels, a, step](int u, int v) {
        if (!kAdjacent)
            return _mm_setr_epi32(static_cast<int>(texels[a[u]]), static_cast<int>(texels[a[u] + step[u]]),
                                  static_cast<int>(texels[a[v]]), static_cast<int>(texels[a[v] + step[v]]));
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + a[u]));
        return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(texels + a[v])));
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(pair(i, j)), pair(k, m), 1);
}

// Eight bilinear texels of a plan from pixel p. kEven: every pixel's right
// neighbour is the next texel and its lower one the next row, so a row's two
// texels are one read and the lower row's sit `stride` texels further.
template <bool kEven>
GXSW_AVX2_INLINE __m256i PlannedEight(const Word* texels, int stride, const FetchPlan& f, size_t p) {
    const int *top = f.row0 + p, *bottom = kEven ? top : f.row1 + p, *step = f.step + p;
    const Word* below = kEven ? texels + stride : texels;
    return BilerpPairs8(LoadPairs<kEven>(texels, top, step, 0, 1, 4, 5), LoadPairs<kEven>(texels, top, step, 2, 3, 6, 7),
                        LoadPairs<kEven>(below, bottom, step, 0, 1, 4, 5), LoadPairs<kEven>(below, bottom, step, 2, 3, 6, 7),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(f.wx + p)),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(f.wy + p)));
}

// How a plan tells its groups of eight apart: not at all (each read on its own),
// or all stepping evenly.
enum class Groups { kNone, kEven };

// The bilinear texels of a plan's n pixels (its lanes up to a multiple of eight
// read inside the level).
template <Groups kGroups>
GXSW_AVX2_INLINE void FetchPlanEights(const Word* __restrict texels, int stride, const FetchPlan& f, int n, Texel* out) {
    const auto eight = [&](size_t p) GXSW_AVX2_INLINE_LAMBDA {
        return PlannedEight<kGroups == Groups::kEven>(texels, stride, f, p);
    };
    const int whole = n & ~7;
    for (size_t p = 0; p < static_cast<size_t>(whole); p += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + p), eight(p));
    if (whole < n) {
        const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - whole), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + whole), in, eight(static_cast<size_t>(whole)));
    }
}

// The bilinear texels of a plan whose steps are all 1, four pixels to a register
// where the host has AVX-512: the same integers, a pixel in each 128-bit lane.
// (This compiler's AVX-512 headers fill unused lanes from a deliberately
// undefined value, which its uninitialised-use warnings take for a fault.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) void FetchAdjacentAvx512(const Word* __restrict texels,
                                                                     const FetchPlan& f, int n, Texel* out) {
    const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i pairs =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
    const __m512i flip = _mm512_set1_epi16(static_cast<short>(0x8000));
    const __m512i round = _mm512_set1_epi32((1 << 23) + 32768);
    int p = 0;
    for (; p + 4 <= n; p += 4) {
        __m512i rows[2];
        const int* starts[2] = {f.row0, f.row1};
        for (int k = 0; k < 2; ++k) {
            const int* r = starts[k];
            const __m128i a = _mm_castpd_si128(
                _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + r[p]))),
                             reinterpret_cast<const double*>(texels + r[p + 1])));
            const __m128i b = _mm_castpd_si128(
                _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + r[p + 2]))),
                             reinterpret_cast<const double*>(texels + r[p + 3])));
            rows[k] = _mm512_cvtepu8_epi16(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1));
        }
        const __m512i fy =
            _mm512_permutexvar_epi32(spread, _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.wy + p))));
        const __m512i fx =
            _mm512_permutexvar_epi32(spread, _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.wx + p))));
        __m512i v = _mm512_add_epi16(_mm512_slli_epi16(rows[0], 8),
                                     _mm512_mullo_epi16(fy, _mm512_sub_epi16(rows[1], rows[0])));
        v = _mm512_xor_si512(_mm512_shuffle_epi8(v, pairs), flip);
        const __m512i texel = _mm512_srli_epi32(_mm512_add_epi32(_mm512_madd_epi16(v, fx), round), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), _mm512_cvtepi32_epi8(texel));
    }
    for (; p < n; ++p) {
        const int a = f.row0[p], b = f.row1[p];
        const u32 v = Bilerp(texels[a], texels[a + 1], texels[b], texels[b + 1], f.wx[p] >> 16, f.wy[p] & 0xFFFF);
        std::memcpy(out + p, &v, 4);
    }
}

#pragma GCC diagnostic pop

const bool kHasAvx512 = HostVectors() >= Vectors::kAvx512;

GXSW_AVX2 void FetchBilinearAvx2(const Word* __restrict texels, int stride, const Axes& x, const Axes& y, int n,
                                 Texel* out) {
    FetchPlan f;
    for (int p = 0; p < n; ++p) {
        f.row0[p] = y.i0[p] * stride + x.i0[p];
        f.row1[p] = y.i1[p] * stride + x.i0[p];
        f.step[p] = x.i1[p] - x.i0[p];
        const u32 fx = static_cast<u32>(x.frac[p]), fy = static_cast<u32>(y.frac[p]);
        f.wy[p] = fy | fy << 16;
        f.wx[p] = (256 - fx) | fx << 16;
    }
    // The lanes past n read the first texel.
    for (int p = n; p % 8; ++p) f.row0[p] = f.row1[p] = f.step[p] = 0, f.wy[p] = f.wx[p] = 0;
    FetchPlanEights<Groups::kNone>(texels, stride, f, n, out);
}

// LocatePow2 of eight bilinear coordinates: i0, i1 and the position u in 1/256
// texels whose low byte is the weight of i1 (on a repeated axis u is not yet
// wrapped: its bits from 8 up, kept to the axis's size, are i0). On a repeated
// axis i1 is i0 + 1, the level's repeated column or row where i0 is the last. On a
// clamped axis where i1 is i0 itself the weight is 0: the texel after i0 (inside
// the level's rows, see DecodedTexture) then adds nothing, and the sum is the
// same, so every pixel can read i0 + 1. A repeated axis clears the lanes of
// `kept` whose coordinate is past LimitPow2: those are not Locate's answer, only
// kept from trapping.
struct Lanes8 {
    __m256i i0, i1, u;
};
template <bool kRepeat>
GXSW_AVX2_INLINE Lanes8 LocatePow2Avx2(__m256 c, int size, u32 limit, __m256i& kept) {
    const __m256i bits = _mm256_castps_si256(c);
    // Magnitudes past the bound as the bound, the sign kept: the unsigned minimum
    // bounds the negative values, the signed one the positive.
    const int most = kRepeat ? static_cast<int>(limit - 1) : std::bit_cast<int>(kClampLimit);
    __m256i b = _mm256_min_epi32(_mm256_min_epu32(bits, _mm256_set1_epi32(static_cast<int>(0x80000000u | most))),
                                 _mm256_set1_epi32(most));
    if constexpr (kRepeat) {
        // Past the bound (NaN too) exactly where the bound changed it.
        kept = _mm256_and_si256(kept, _mm256_cmpeq_epi32(b, bits));
    } else {
        // Bounded: NaN as 0.
        const __m256i mag = _mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFFFF));
        b = _mm256_andnot_si256(_mm256_cmpgt_epi32(mag, _mm256_set1_epi32(0x7F800000)), b);
    }
    // Below 2^31 the floor converts exactly.
    const __m256 v = _mm256_mul_ps(_mm256_castsi256_ps(b), _mm256_set1_ps(static_cast<float>(size * 256)));
    __m256i u = _mm256_cvttps_epi32(_mm256_round_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    u = _mm256_sub_epi32(u, _mm256_set1_epi32(128));
    Lanes8 a;
    a.u = u;
    if constexpr (kRepeat) u = _mm256_and_si256(u, _mm256_set1_epi32(size * 256 - 1));
    a.i0 = _mm256_srai_epi32(u, 8);
    a.i1 = _mm256_add_epi32(a.i0, _mm256_set1_epi32(1));
    if constexpr (!kRepeat) {
        const __m256i last = _mm256_set1_epi32(size - 1), zero = _mm256_setzero_si256();
        a.i0 = _mm256_min_epi32(_mm256_max_epi32(a.i0, zero), last);
        a.i1 = _mm256_min_epi32(_mm256_max_epi32(a.i1, zero), last);
        a.u = _mm256_and_si256(a.u, _mm256_or_si256(_mm256_cmpgt_epi32(a.i1, a.i0), _mm256_set1_epi32(~255)));
    }
    return a;
}

// The weight pairs (256 - fx, fx) of positions whose low bytes are fx: the byte
// spread to both words, the first negated, 256 added to it.
GXSW_AVX2_INLINE __m256i WeightPairs(__m256i u) {
    const __m256i spread = _mm256_setr_epi8(0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1,  //
                                            0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1);
    const __m256i f = _mm256_sign_epi16(_mm256_shuffle_epi8(u, spread), _mm256_set1_epi32(0x0001FFFF));
    return _mm256_add_epi16(f, _mm256_set1_epi32(256));
}

// Bilinear samples of a level whose sides are powers of two: located eight at a
// time into a plan, then fetched; false (nothing written) when a repeated
// coordinate is past the float path's range. The plan keeps the texel reads free
// of the arithmetic that finds them, so they overlap. Every pixel reads the texel
// after i0 and the row after it (see LocatePow2Avx2), so the plan keeps only the
// upper offsets, and every lane, the part group's extra ones too, reads inside
// the level.
template <bool kRepeatS, bool kRepeatT>
GXSW_AVX2 bool BilinearPow2Avx2(const DecodedTexture::Level& l, const float* s, const float* t, int n, Texel* out) {
    static_assert(kQuadBatch % 8 == 0);
    const int w = static_cast<int>(l.width), h = static_cast<int>(l.height), stride = static_cast<int>(l.stride);
    const u32 limitS = LimitPow2(w), limitT = LimitPow2(h);
    FetchPlan f;
    const __m256i all = _mm256_set1_epi32(-1);
    __m256i kept = all;
    // The column in the low word and the row in the high one, and one multiply-add
    // to the offset; repeated both ways, one mask wraps both.
    const __m256i wrapXY = _mm256_set1_epi32(static_cast<int>(static_cast<u32>(h - 1) << 16 | static_cast<u32>(w - 1)));
    const __m256i rowStep = _mm256_set1_epi32(stride << 16 | 1);
    const auto plan = [&](size_t p, __m256 cs, __m256 ct) GXSW_AVX2_INLINE_LAMBDA {
        const Lanes8 x = LocatePow2Avx2<kRepeatS>(cs, w, limitS, kept);
        const Lanes8 y = LocatePow2Avx2<kRepeatT>(ct, h, limitT, kept);
        __m256i xy;
        if constexpr (kRepeatS && kRepeatT)
            xy = _mm256_and_si256(_mm256_blend_epi16(_mm256_srli_epi32(x.u, 8), _mm256_slli_epi32(y.u, 8), 0xAA), wrapXY);
        else
            xy = _mm256_blend_epi16(x.i0, _mm256_slli_epi32(y.i0, 16), 0xAA);
        _mm256_store_si256(reinterpret_cast<__m256i*>(f.row0 + p), _mm256_madd_epi16(xy, rowStep));
        _mm256_store_si256(reinterpret_cast<__m256i*>(f.wy + p), y.u);
        _mm256_store_si256(reinterpret_cast<__m256i*>(f.wx + p), WeightPairs(x.u));
    };
    const int whole = n & ~7;
    for (size_t p = 0; p < static_cast<size_t>(whole); p += 8) plan(p, _mm256_loadu_ps(s + p), _mm256_loadu_ps(t + p));
    // The lanes past n locate 0.
    const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - whole), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    if (whole < n)
        plan(static_cast<size_t>(whole), _mm256_maskload_ps(s + whole, in), _mm256_maskload_ps(t + whole, in));
    if ((kRepeatS || kRepeatT) && !_mm256_testc_si256(kept, all)) return false;
    FetchPlanEights<Groups::kEven>(reinterpret_cast<const Word*>(l.texels), stride, f, n, out);
    return true;
}

const bool kHasAvx2 = HostVectors() >= Vectors::kAvx2;

// LocatePow2Avx2 and BilinearPow2Avx2 sixteen coordinates at a time where the
// host has AVX-512: the same operations on each lane.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define GXSW_AVX512 __attribute__((target("avx512f,avx512bw")))
#define GXSW_AVX512_INLINE __attribute__((target("avx512f,avx512bw"), always_inline)) inline

struct Lanes16 {
    __m512i i0, i1, frac;
};
template <bool kRepeat>
GXSW_AVX512_INLINE Lanes16 LocatePow2Avx512(__m512 c, int size, u32 limit, __mmask16& over) {
    const __m512i bits = _mm512_castps_si512(c);
    const __m512i sign = _mm512_and_si512(bits, _mm512_set1_epi32(static_cast<int>(0x80000000u)));
    __m512i mag = _mm512_and_si512(bits, _mm512_set1_epi32(0x7FFFFFFF));
    if constexpr (kRepeat) {
        const __m512i most = _mm512_set1_epi32(static_cast<int>(limit - 1));
        over = static_cast<__mmask16>(over | _mm512_cmpgt_epi32_mask(mag, most));
        mag = _mm512_min_epu32(mag, most);
    } else {
        // Bounded: NaN as 0, past the clamp limit as the limit.
        mag = _mm512_maskz_mov_epi32(static_cast<__mmask16>(~_mm512_cmpgt_epi32_mask(mag, _mm512_set1_epi32(0x7F800000))),
                                     mag);
        mag = _mm512_min_epu32(mag, _mm512_set1_epi32(std::bit_cast<int>(kClampLimit)));
    }
    const __m512 v = _mm512_mul_ps(_mm512_castsi512_ps(_mm512_or_si512(sign, mag)),
                                   _mm512_set1_ps(static_cast<float>(size * 256)));
    __m512i u = _mm512_cvttps_epi32(v);
    u = _mm512_mask_sub_epi32(u, _mm512_cmp_ps_mask(v, _mm512_cvtepi32_ps(u), _CMP_LT_OQ), u, _mm512_set1_epi32(1));
    u = _mm512_sub_epi32(u, _mm512_set1_epi32(128));
    if constexpr (kRepeat) u = _mm512_and_si512(u, _mm512_set1_epi32(size * 256 - 1));
    Lanes16 a;
    a.frac = _mm512_and_si512(u, _mm512_set1_epi32(255));
    a.i0 = _mm512_srai_epi32(u, 8);
    a.i1 = _mm512_add_epi32(a.i0, _mm512_set1_epi32(1));
    if constexpr (!kRepeat) {
        const __m512i last = _mm512_set1_epi32(size - 1), zero = _mm512_setzero_si512();
        a.i0 = _mm512_min_epi32(_mm512_max_epi32(a.i0, zero), last);
        a.i1 = _mm512_min_epi32(_mm512_max_epi32(a.i1, zero), last);
    }
    return a;
}

template <bool kRepeatS, bool kRepeatT>
GXSW_AVX512 bool BilinearPow2Avx512(const DecodedTexture::Level& l, const float* s, const float* t, int n,
                                    Texel* out) {
    const int w = static_cast<int>(l.width), h = static_cast<int>(l.height), stride = static_cast<int>(l.stride);
    const int shift = std::countr_zero(l.width);
    const u32 limitS = LimitPow2(w), limitT = LimitPow2(h);
    FetchPlan f;
    __mmask16 over = 0, apart = 0;
    for (int p = 0; p < n; p += 16) {
        // The lanes past n locate 0.
        const __mmask16 in = n - p >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << (n - p)) - 1);
        const __m512 cs = _mm512_maskz_loadu_ps(in, s + p), ct = _mm512_maskz_loadu_ps(in, t + p);
        const Lanes16 x = LocatePow2Avx512<kRepeatS>(cs, w, limitS, over);
        const Lanes16 y = LocatePow2Avx512<kRepeatT>(ct, h, limitT, over);
        // Row y starts at y * stride = (y << shift) + y.
        const __m512i x0 = x.i0;
        _mm512_storeu_si512(f.row0 + p, _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(y.i0, shift), y.i0), x0));
        _mm512_storeu_si512(f.row1 + p, _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(y.i1, shift), y.i1), x0));
        const __m512i step = _mm512_sub_epi32(x.i1, x0);
        _mm512_storeu_si512(f.step + p, step);
        apart = static_cast<__mmask16>(apart | _mm512_mask_cmpneq_epi32_mask(in, step, _mm512_set1_epi32(1)));
        _mm512_storeu_si512(f.wy + p, _mm512_or_si512(y.frac, _mm512_slli_epi32(y.frac, 16)));
        _mm512_storeu_si512(f.wx + p, _mm512_or_si512(_mm512_sub_epi32(_mm512_set1_epi32(256), x.frac),
                                                      _mm512_slli_epi32(x.frac, 16)));
    }
    if (over) return false;
    if (!apart)
        FetchAdjacentAvx512(reinterpret_cast<const Word*>(l.texels), f, n, out);
    else
        FetchPlanEights<Groups::kNone>(reinterpret_cast<const Word*>(l.texels), stride, f, n, out);
    return true;
}
#pragma GCC diagnostic pop
#endif

void LevelSamples(const DecodedTexture::Level& l, const float* s, const float* t, int n, bool bilinear, Wrap ws,
                  Wrap wt, Texel* out) {
#if GXSW_AVX2_FETCH
    const bool pow2 = (l.width & (l.width - 1)) == 0 && (l.height & (l.height - 1)) == 0;
    if (bilinear && kHasAvx512 && pow2) {
        const bool rs = ws == Wrap::kRepeat, rt = wt == Wrap::kRepeat;
        const bool done = rs ? (rt ? BilinearPow2Avx512<true, true>(l, s, t, n, out)
                                   : BilinearPow2Avx512<true, false>(l, s, t, n, out))
                             : (rt ? BilinearPow2Avx512<false, true>(l, s, t, n, out)
                                   : BilinearPow2Avx512<false, false>(l, s, t, n, out));
        if (done) return;
    } else if (bilinear && kHasAvx2 && pow2) {
        const bool rs = ws == Wrap::kRepeat, rt = wt == Wrap::kRepeat;
        const bool done = rs ? (rt ? BilinearPow2Avx2<true, true>(l, s, t, n, out)
                                   : BilinearPow2Avx2<true, false>(l, s, t, n, out))
                             : (rt ? BilinearPow2Avx2<false, true>(l, s, t, n, out)
                                   : BilinearPow2Avx2<false, false>(l, s, t, n, out));
        if (done) return;
    }
#endif
    Axes x, y;
    LocateAll(s, n, static_cast<int>(l.width), ws == Wrap::kRepeat, bilinear, x);
    LocateAll(t, n, static_cast<int>(l.height), wt == Wrap::kRepeat, bilinear, y);
#if GXSW_AVX2_FETCH
    if (bilinear && kHasAvx2) {
        FetchBilinearAvx2(reinterpret_cast<const Word*>(l.texels), static_cast<int>(l.stride), x, y, n, out);
        return;
    }
#endif
    Fetch(reinterpret_cast<const Word*>(l.texels), static_cast<int>(l.stride), x, y, n, bilinear, out);
}

// What a level of detail makes of a sample: one level, or the blend of two with
// weight `f` (of 256) on the second.
struct Choice {
    u32 first;
    bool blend;
    bool bilinear;
    u32 f;
    bool operator==(const Choice&) const = default;
};

void CheckFilter(const char* which, u8 filter, u8 last) {
    if (filter > last) OSPanic(__FILE__, __LINE__, "GX: %s filter %u does not exist\n", which, filter);
}

}  // namespace

float ComputeLod(const GXTexObj& obj, float dsdx, float dtdx, float dsdy, float dtdy) {
    // Derivatives in texels of the base level.
    double w = obj.width, h = obj.height;
    double ux = Saturate(dsdx, kDerivLimit) * w, vx = Saturate(dtdx, kDerivLimit) * h;
    double uy = Saturate(dsdy, kDerivLimit) * w, vy = Saturate(dtdy, kDerivLimit) * h;
    double across = ux * ux + vx * vx, down = uy * uy + vy * vy;
    double major;
    if (obj.edgeLOD) {
        // Edge LOD: the steps to the neighbours across and down.
        major = across > down ? across : down;
    } else {
        // Otherwise the quad's diagonals, each over sqrt(2) pixels.
        double d1 = (ux + uy) * (ux + uy) + (vx + vy) * (vx + vy);
        double d2 = (ux - uy) * (ux - uy) + (vx - vy) * (vx - vy);
        major = (d1 > d2 ? d1 : d2) * 0.5;
    }
    // Anisotropy is drawn as isotropic filtering of the larger footprint.
    double lod = HalfLog2(major);
    double bias = obj.lodBias / 32.0;
    double biased = lod + bias;
    if (obj.biasClamp && bias < 0.0) {
        // A negative bias sharpens no further than the smaller footprint.
        double minor = HalfLog2(across < down ? across : down);
        if (biased < minor) biased = minor;
    }
    double lo = obj.minLOD / 16.0, hi = obj.maxLOD / 16.0;
    if (biased < lo) biased = lo;
    if (biased > hi) biased = hi;
    return static_cast<float>(biased);
}

namespace {

Choice Choose(const DecodedTexture& tex, const GXTexObj& obj, float lod) {
    float l = Saturate(lod, 16.0f);
    u32 last = tex.levels - 1u;
    if (l <= 0.0f) {
        CheckFilter("magnification", obj.magFilter, GX_LINEAR);
        return {0, false, obj.magFilter == GX_LINEAR, 0};
    }
    CheckFilter("minification", obj.minFilter, GX_LIN_MIP_LIN);
    switch (obj.minFilter) {
        case GX_NEAR:
        case GX_LINEAR: return {0, false, obj.minFilter == GX_LINEAR, 0};
        case GX_NEAR_MIP_NEAR:
        case GX_LIN_MIP_NEAR: {
            u32 n = static_cast<u32>(l + 0.5f);
            return {n < last ? n : last, false, obj.minFilter == GX_LIN_MIP_NEAR, 0};
        }
        default: {
            bool bilinear = obj.minFilter == GX_LIN_MIP_LIN;
            u32 n = static_cast<u32>(l);
            if (n >= last) return {last, false, bilinear, 0};
            return {n, true, bilinear, static_cast<u32>((l - static_cast<float>(n)) * 256.0f)};
        }
    }
}

// n samples that share one choice.
void Samples(const DecodedTexture& tex, const Choice& c, Wrap ws, Wrap wt, const float* s, const float* t, int n,
             Texel* out) {
    LevelSamples(tex.level[c.first], s, t, n, c.bilinear, ws, wt, out);
    if (!c.blend) return;
    Texel next[kQuadBatch];
    LevelSamples(tex.level[c.first + 1], s, t, n, c.bilinear, ws, wt, next);
    for (int p = 0; p < n; ++p) {
        Sum sum{};
        sum.Add(out[p], 256 - c.f);
        sum.Add(next[p], c.f);
        out[p] = sum.Round(8);
    }
}

}  // namespace

bool LodMatters(const DecodedTexture& tex, const GXTexObj& obj) {
    if (obj.magFilter > GX_LINEAR || obj.minFilter > GX_LIN_MIP_LIN) return true;
    const bool mipmapped = obj.minFilter >= GX_NEAR_MIP_NEAR && tex.levels > 1;
    const bool minBilinear = obj.minFilter == GX_LINEAR || obj.minFilter == GX_LIN_MIP_NEAR ||
                             obj.minFilter == GX_LIN_MIP_LIN;
    return mipmapped || minBilinear != (obj.magFilter == GX_LINEAR);
}

void SampleQuads(const DecodedTexture& tex, const GXTexObj& obj, const float* s, const float* t, const float* lod,
                 int n, Texel* out) {
    const Wrap ws = WrapOf(obj.wrapS), wt = WrapOf(obj.wrapT);
    if (!lod) {
        for (int at = 0; at < n; at += kQuadBatch) {
            const int count = n - at < kQuadBatch ? n - at : kQuadBatch;
            Samples(tex, Choose(tex, obj, 0.0f), ws, wt, s + at, t + at, count, out + at);
        }
        return;
    }
    // Runs of quads whose level of detail chooses alike are sampled together.
    const int quads = (n + 3) / 4;
    for (int q = 0; q < quads;) {
        const Choice c = Choose(tex, obj, lod[q]);
        int end = q + 1;
        while (end < quads && (end - q) * 4 < kQuadBatch && Choose(tex, obj, lod[end]) == c) ++end;
        const int from = 4 * q, to = 4 * end < n ? 4 * end : n;
        Samples(tex, c, ws, wt, s + from, t + from, to - from, out + from);
        q = end;
    }
}

Texel Sample(const DecodedTexture& tex, const GXTexObj& obj, float s, float t, float lod) {
    Texel out;
    SampleQuads(tex, obj, &s, &t, &lod, 1, &out);
    return out;
}

}  // namespace gxsw
