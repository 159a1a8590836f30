// Shading of a batch of pixels in the graphics-processor stand-in: texturing, the
// combiner, and the pixel operations (depth compare and update before or after
// texturing, the alpha compare, linear fog from the depth, blending and the masked
// write). Each step runs over the whole batch before the next; pixels of one
// primitive are distinct, so this is the order one pixel at a time would give.
// Without the depth compare the depth buffer is neither read nor written.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sdk/gx/efb.h"
#include "sdk/gx/pipeline.h"
#include "sdk/os.h"

namespace gxsw {

namespace {

// The compare functions are masks of less (1), equal (2) and greater (4).
bool Passes(u32 func, u32 a, u32 b) {
    const u32 relation = a < b ? 1u : a == b ? 2u : 4u;
    return (func & relation) != 0;
}

// x / 255 rounded, for x up to 255 x 510.
u32 Div255(u32 x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// A blend factor as k a + c of the source alpha a.
struct Factor {
    int k, c;
};
Factor FactorOf(int f) {
    switch (f) {
        case GX_BL_ZERO: return {0, 0};
        case GX_BL_ONE: return {0, 255};
        case GX_BL_SRCALPHA: return {1, 0};
        default: return {-1, 255};
    }
}

// Where a batch's quads lie in a buffer: each quad's first pixel, and whether the
// quads are single pixels (a line's, all four lanes one pixel).
struct Place {
    int base[kBatchQuads];
    int quads;
    bool single;
    bool inside;  // every pixel of every quad in the frame buffer (none in its margin)
};

// The stored values of every lane, a quad's row pair in one load.
void Load(const u32* stored, const Place& at, u32* out) {
    if (at.single) {
        for (int j = 0; j < at.quads; ++j) out[4 * j] = out[4 * j + 1] = out[4 * j + 2] = out[4 * j + 3] = stored[at.base[j]];
        return;
    }
    for (int j = 0; j < at.quads; ++j) {
        const u32* top = stored + at.base[j];
        std::memcpy(out + 4 * j, top, 8);
        std::memcpy(out + 4 * j + 2, top + kEfbWidth, 8);
    }
}

// Store's quads without a branch on their lanes where the host has AVX-512: each
// row pair of a quad as a store of its live lanes alone, the bottom one from two
// lanes before its row so that lanes 2 and 3 land on it. (This compiler's AVX-512
// headers fill unused lanes from a deliberately undefined value, which its
// uninitialised-use warnings take for a fault.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512vl"))) void StoreQuadsAvx512(u32* stored, const Place& at, const u32* v, const u8* live) {
    int j = 0;
    for (; j + 4 <= at.quads; j += 4) {
        const __m512i lanes = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(live + 4 * j)));
        const u32 mask = _mm512_test_epi32_mask(lanes, lanes);
        for (int k = 0; k < 4; ++k) {
            u32* top = stored + at.base[j + k];
            const __m128i quad = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * (j + k)));
            const u32 m = mask >> (4 * k);
            _mm_mask_storeu_epi32(top, static_cast<__mmask8>(m & 3), quad);
            _mm_mask_storeu_epi32(top + kEfbWidth - 2, static_cast<__mmask8>(m & 12), quad);
        }
    }
    for (; j < at.quads; ++j) {
        u32* top = stored + at.base[j];
        const u8* l = live + 4 * j;
        const u32 m = u32(l[0] != 0) | u32(l[1] != 0) << 1 | u32(l[2] != 0) << 2 | u32(l[3] != 0) << 3;
        const __m128i quad = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * j));
        _mm_mask_storeu_epi32(top, static_cast<__mmask8>(m & 3), quad);
        _mm_mask_storeu_epi32(top + kEfbWidth - 2, static_cast<__mmask8>(m & 12), quad);
    }
}
#pragma GCC diagnostic pop

const bool kStoreAvx512 = HostVectors() >= Vectors::kAvx512;

// Stores the live lanes' values; a quad whose lanes all live in two row pairs.
void Store(u32* stored, const Place& at, const u32* v, const u8* live) {
    if (at.single) {
        for (int j = 0; j < at.quads; ++j)
            if (live[4 * j]) stored[at.base[j]] = v[4 * j];
        return;
    }
    if (kStoreAvx512) {
        StoreQuadsAvx512(stored, at, v, live);
        return;
    }
    // A batch of whole quads (the usual case) stores without a test a quad; four
    // quads' lanes are looked at in one compare.
    bool whole = true;
    const __m128i ones = _mm_set1_epi8(1);
    int j = 0;
    for (; whole && j + 4 <= at.quads; j += 4)
        whole = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(live + 4 * j)), ones)) ==
                0xFFFF;
    for (; whole && j < at.quads; ++j) {
        u32 lanes;
        std::memcpy(&lanes, live + 4 * j, 4);
        whole = lanes == 0x01010101u;
    }
    if (whole) {
        for (int j = 0; j < at.quads; ++j) {
            u32* top = stored + at.base[j];
            std::memcpy(top, v + 4 * j, 8);
            std::memcpy(top + kEfbWidth, v + 4 * j + 2, 8);
        }
        return;
    }
    for (int j = 0; j < at.quads; ++j) {
        u32* top = stored + at.base[j];
        const u8* l = live + 4 * j;
        u32 lanes;
        std::memcpy(&lanes, l, 4);
        if (lanes == 0x01010101u) {
            std::memcpy(top, v + 4 * j, 8);
            std::memcpy(top + kEfbWidth, v + 4 * j + 2, 8);
        } else if (lanes) {
            if (l[0]) top[0] = v[4 * j];
            if (l[1]) top[1] = v[4 * j + 1];
            if (l[2]) top[kEfbWidth] = v[4 * j + 2];
            if (l[3]) top[kEfbWidth + 1] = v[4 * j + 3];
        }
    }
}

// The depth compare over the live pixels, and the update where it passes; false
// when no pixel is left.
GXSW_PIXEL_LOOP bool DepthTest(const DrawSetup& s, const u32* old, const u32* depth, u8* live, int n) {
    u32 any = 0;
    if (s.zFunc == GX_ALWAYS) {
        for (int p = 0; p < n; ++p) any |= live[p];
    } else {
        // The relation as a mask of less (1), equal (2) and greater (4), without a branch.
        const u32 func = s.zFunc;
        for (int p = 0; p < n; ++p) {
            const u32 relation = old[p] > depth[p] ? 1u : old[p] == depth[p] ? 2u : 4u;
            live[p] = static_cast<u8>(live[p] & ((func & relation) != 0));
            any |= live[p];
        }
    }
    return any != 0;
}

// DepthTest's compare sixteen pixels at a time where the host has AVX-512, the
// relations as masks (the headers' undefined fill as above).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) bool DepthCompareAvx512(u32 func, const u32* old, const u32* depth, u8* live, int n) {
    const __m512i one = _mm512_set1_epi32(1);
    __m512i any = _mm512_setzero_si512();
    for (int p = 0; p < n; p += 16) {
        const int left = n - p;
        const __mmask16 m = left >= 16 ? 0xFFFF : static_cast<__mmask16>((1u << left) - 1);
        const __m512i o = _mm512_maskz_loadu_epi32(m, old + p), d = _mm512_maskz_loadu_epi32(m, depth + p);
        const __mmask16 less = _mm512_cmpgt_epu32_mask(o, d), equal = _mm512_cmpeq_epi32_mask(o, d);
        const __mmask16 pass = static_cast<__mmask16>(((func & 1) ? less : 0) | ((func & 2) ? equal : 0) |
                                                      ((func & 4) ? ~(less | equal) : 0));
        // The batch's arrays hold whole batches: the sixteen lanes can be read.
        const __m512i l = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(live + p)));
        const __m512i kept = _mm512_maskz_and_epi32(static_cast<__mmask16>(pass & m), l, one);
        _mm512_mask_cvtepi32_storeu_epi8(live + p, m, kept);
        any = _mm512_or_si512(any, kept);
    }
    return _mm512_test_epi32_mask(any, any) != 0;
}
#pragma GCC diagnostic pop

const bool kDepthAvx512 = HostVectors() >= Vectors::kAvx512;

// The AVX2 path of the pixel operations reads and writes the buffers a pair of
// quads at a time and writes a quad's lanes that are not live back as it read
// them: a masked store costs a dozen cycles on the hosts we run, a load, a blend
// and a store almost nothing. That is only sound where every lane of the quad is
// in the frame buffer (a margin lane is another row's pixel, maybe another
// thread's) and where each pair is read after the pairs before it were written
// (two quads of a shared batch can sit on the same pixels with other lanes).
// The AVX-512 level keeps its own masked stores.
const bool kPairsAvx2 = HostVectors() == Vectors::kAvx2;

// Each 8-bit mask of live lanes as the batch's bytes of 0 and 1.
struct LiveBytes {
    u64 v[256];
    constexpr LiveBytes() : v() {
        for (int m = 0; m < 256; ++m)
            for (int k = 0; k < 8; ++k) v[m] |= u64(m >> k & 1) << (8 * k);
    }
};
constexpr LiveBytes kLiveBytes;

// Quads j and j + 1 of a buffer, each as its top row then its bottom one; with
// `two` false quad j stands in both halves.
__attribute__((target("avx2"), always_inline)) inline __m128i QuadAt(const u32* top) {
    return _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top))),
                                         reinterpret_cast<const __m64*>(top + kEfbWidth)));
}
__attribute__((target("avx2"), always_inline)) inline __m256i GatherPair(const u32* stored, const Place& at, int j,
                                                                         bool two) {
    const __m128i a = QuadAt(stored + at.base[j]);
    const __m128i b = QuadAt(stored + at.base[two ? j + 1 : j]);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}
__attribute__((target("avx2"), always_inline)) inline void PutQuad(u32* top, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(top), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(top + kEfbWidth), _mm_castsi128_ps(v));
}
__attribute__((target("avx2"), always_inline)) inline void ScatterPair(u32* stored, const Place& at, int j, bool two,
                                                                       __m256i v) {
    PutQuad(stored + at.base[j], _mm256_castsi256_si128(v));
    if (two) PutQuad(stored + at.base[j + 1], _mm256_extracti128_si256(v, 1));
}
// Whether quads j and j + 1 are a pair to write together: the next quad of a
// shared batch can be at the same place (other lanes, another triangle), and must
// then read what this one wrote.
inline bool TwoApart(const int* base, int quads, int j) { return j + 1 < quads && base[j + 1] != base[j]; }
// A pair's eight values of a batch array; a lone quad's four (the batch can end there).
template <bool kTwo>
__attribute__((target("avx2"), always_inline)) inline __m256i PairValues(const u32* v) {
    if constexpr (kTwo) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
    return _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
}
// A pair's live bytes as all-ones lanes.
template <bool kTwo>
__attribute__((target("avx2"), always_inline)) inline __m256i LiveLanes(const u8* live) {
    __m128i bytes;
    if constexpr (kTwo) {
        bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(live));
    } else {
        int four;
        std::memcpy(&four, live, 4);
        bytes = _mm_cvtsi32_si128(four);
    }
    return _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(bytes), _mm256_setzero_si256());
}

// Whether quads j to j + 3 lie side by side in one row pair, left to right: their
// rows are then two runs of eight pixels, read and written without a gather.
inline bool FourInRow(const int* base, int quads, int j) {
    if (j + 4 > quads) return false;
    // One branch on all three steps: the quads of small triangles rarely pass.
    const int b = base[j];
    return ((base[j + 1] - b - 2) | (base[j + 2] - b - 4) | (base[j + 3] - b - 6)) == 0;
}
// How the quads from j go together: four side by side in one row pair (FourInRow),
// four at four different places (two pairs, each read before either is
// written), a pair (TwoApart), or one alone. The four bases are looked at in one
// register: as steps from the first, and each against the others turned round.
enum class Group { kOne, kTwo, kFour, kRow };
inline Group GroupAt(const int* base, int quads, int j) {
    if (j + 4 > quads) return TwoApart(base, quads, j) ? Group::kTwo : Group::kOne;
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + j));
    const __m128i steps = _mm_sub_epi32(b, _mm_shuffle_epi32(b, 0));
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(steps, _mm_setr_epi32(0, 2, 4, 6)))) == 15) return Group::kRow;
    const __m128i same = _mm_or_si128(_mm_cmpeq_epi32(b, _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 3, 2, 1))),
                                      _mm_cmpeq_epi32(b, _mm_shuffle_epi32(b, _MM_SHUFFLE(1, 0, 3, 2))));
    if (_mm_movemask_epi8(same) == 0) return Group::kFour;
    return base[j + 1] != base[j] ? Group::kTwo : Group::kOne;
}
// The live bytes of four such quads as the lanes of their top row and of their bottom one.
__attribute__((target("avx2"), always_inline)) inline void RowLive(const u8* live, __m256i& top, __m256i& bottom) {
    const __m128i rows = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(live)),
                                          _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15));
    top = _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(rows), _mm256_setzero_si256());
    bottom = _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(rows, rows)), _mm256_setzero_si256());
}
// Four quads' values (two pairs, each quad's top row then its bottom one) as their
// top row and their bottom one.
__attribute__((target("avx2"), always_inline)) inline void QuadsToRows(__m256i q01, __m256i q23, __m256i& top,
                                                                       __m256i& bottom) {
    top = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(q01, q23), 0xD8);
    bottom = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(q01, q23), 0xD8);
}

// Load for whole quads in the frame buffer.
__attribute__((target("avx2"))) void LoadPairsAvx2(const u32* stored, const Place& at, u32* out) {
    for (int j = 0; j < at.quads; j += 2)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * j), GatherPair(stored, at, j, j + 1 < at.quads));
}

// Store for whole quads in the frame buffer: the live lanes' values over what is there.
template <bool kTwo>
__attribute__((target("avx2"), always_inline)) inline void StorePair(u32* stored, const Place& at, int j, const u32* v,
                                                                     const u8* live) {
    const __m256i was = GatherPair(stored, at, j, kTwo);
    ScatterPair(stored, at, j, kTwo, _mm256_blendv_epi8(was, PairValues<kTwo>(v + 4 * j), LiveLanes<kTwo>(live + 4 * j)));
}
__attribute__((target("avx2"))) void StorePairsAvx2(u32* stored, const Place& at, const u32* v, const u8* live) {
    const int quads = at.quads;
    for (int j = 0; j < quads;) {
        if (FourInRow(at.base, quads, j)) {
            __m256i top, bottom, liveTop, liveBottom;
            QuadsToRows(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 4 * j)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 4 * j + 8)), top, bottom);
            RowLive(live + 4 * j, liveTop, liveBottom);
            __m256i* row = reinterpret_cast<__m256i*>(stored + at.base[j]);
            __m256i* below = reinterpret_cast<__m256i*>(stored + at.base[j] + kEfbWidth);
            _mm256_storeu_si256(row, _mm256_blendv_epi8(_mm256_loadu_si256(row), top, liveTop));
            _mm256_storeu_si256(below, _mm256_blendv_epi8(_mm256_loadu_si256(below), bottom, liveBottom));
            j += 4;
        } else if (TwoApart(at.base, quads, j)) {
            StorePair<true>(stored, at, j, v, live);
            j += 2;
        } else {
            StorePair<false>(stored, at, j, v, live);
            j += 1;
        }
    }
}

// DepthStep for whole quads in the frame buffer: the compare, the live lanes
// left and the update in one pass over the stored depths. The function is a
// template argument so that each compare is the one or two instructions it
// needs: with unsigned maxima and minima, new <= stored is max(new, stored) ==
// stored, and new >= stored is min(new, stored) == stored.
template <u32 kFunc>
__attribute__((target("avx2"), always_inline)) inline __m256i DepthKept(__m256i was, __m256i d, __m256i live) {
    if constexpr (kFunc == GX_NEVER)
        return _mm256_setzero_si256();
    else if constexpr (kFunc == GX_LESS)
        return _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(d, was), was), live);
    else if constexpr (kFunc == GX_EQUAL)
        return _mm256_and_si256(_mm256_cmpeq_epi32(d, was), live);
    else if constexpr (kFunc == GX_LEQUAL)
        return _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(d, was), was), live);
    else if constexpr (kFunc == GX_GREATER)
        return _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(d, was), was), live);
    else if constexpr (kFunc == GX_NEQUAL)
        return _mm256_andnot_si256(_mm256_cmpeq_epi32(d, was), live);
    else if constexpr (kFunc == GX_GEQUAL)
        return _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(d, was), was), live);
    else
        return live;
}
template <u32 kFunc, bool kUpdate, bool kTwo>
__attribute__((target("avx2"), always_inline)) inline u32 DepthPair(u32* stored, const Place& at, int j,
                                                                    const u32* depth, u8* live) {
    const __m256i was = GatherPair(stored, at, j, kTwo);
    const __m256i d = PairValues<kTwo>(depth + 4 * j);
    const __m256i kept = DepthKept<kFunc>(was, d, LiveLanes<kTwo>(live + 4 * j));
    const u32 m = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(kept))) & (kTwo ? 255u : 15u);
    std::memcpy(live + 4 * j, &kLiveBytes.v[m], kTwo ? 8 : 4);
    if constexpr (kUpdate) ScatterPair(stored, at, j, kTwo, _mm256_blendv_epi8(was, d, kept));
    return m;
}
// Each 8-bit mask of a row's lanes (two a quad) spread to the quads' lanes 0 and 1
// of a 16-bit mask of four quads' lanes.
struct RowBits {
    u16 v[256];
    constexpr RowBits() : v() {
        for (int m = 0; m < 256; ++m)
            for (int q = 0; q < 4; ++q) v[m] = static_cast<u16>(v[m] | (m >> (2 * q) & 3) << (4 * q));
    }
};
constexpr RowBits kRowBits;
template <u32 kFunc, bool kUpdate>
__attribute__((target("avx2"), always_inline)) inline u32 DepthRows(u32* stored, const Place& at, int j,
                                                                    const u32* depth, u8* live) {
    __m256i* row = reinterpret_cast<__m256i*>(stored + at.base[j]);
    __m256i* below = reinterpret_cast<__m256i*>(stored + at.base[j] + kEfbWidth);
    const __m256i top = _mm256_loadu_si256(row), bottom = _mm256_loadu_si256(below);
    __m256i dTop, dBottom, liveTop, liveBottom;
    QuadsToRows(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(depth + 4 * j)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(depth + 4 * j + 8)), dTop, dBottom);
    RowLive(live + 4 * j, liveTop, liveBottom);
    const __m256i keptTop = DepthKept<kFunc>(top, dTop, liveTop);
    const __m256i keptBottom = DepthKept<kFunc>(bottom, dBottom, liveBottom);
    const u32 m = kRowBits.v[_mm256_movemask_ps(_mm256_castsi256_ps(keptTop))] |
                  static_cast<u32>(kRowBits.v[_mm256_movemask_ps(_mm256_castsi256_ps(keptBottom))]) << 2;
    std::memcpy(live + 4 * j, &kLiveBytes.v[m & 255], 8);
    std::memcpy(live + 4 * j + 8, &kLiveBytes.v[m >> 8], 8);
    if constexpr (kUpdate) {
        _mm256_storeu_si256(row, _mm256_blendv_epi8(top, dTop, keptTop));
        _mm256_storeu_si256(below, _mm256_blendv_epi8(bottom, dBottom, keptBottom));
    }
    return m;
}
template <u32 kFunc, bool kUpdate>
__attribute__((target("avx2"))) bool DepthPairsWith(u32* stored, const Place& at, const u32* depth, u8* live) {
    u32 any = 0;
    const int* base = at.base;
    const int quads = at.quads;
    for (int j = 0; j < quads;) {
        if (FourInRow(base, quads, j)) {
            any |= DepthRows<kFunc, kUpdate>(stored, at, j, depth, live);
            j += 4;
        } else if (TwoApart(base, quads, j)) {
            any |= DepthPair<kFunc, kUpdate, true>(stored, at, j, depth, live);
            j += 2;
        } else {
            any |= DepthPair<kFunc, kUpdate, false>(stored, at, j, depth, live);
            j += 1;
        }
    }
    return any != 0;
}
template <u32 kFunc>
bool DepthPairsOf(bool update, u32* stored, const Place& at, const u32* depth, u8* live) {
    return update ? DepthPairsWith<kFunc, true>(stored, at, depth, live)
                  : DepthPairsWith<kFunc, false>(stored, at, depth, live);
}
bool DepthPairsAvx2(u32 func, bool update, u32* stored, const Place& at, const u32* depth, u8* live) {
    switch (func) {
        case GX_NEVER: return DepthPairsOf<GX_NEVER>(update, stored, at, depth, live);
        case GX_LESS: return DepthPairsOf<GX_LESS>(update, stored, at, depth, live);
        case GX_EQUAL: return DepthPairsOf<GX_EQUAL>(update, stored, at, depth, live);
        case GX_LEQUAL: return DepthPairsOf<GX_LEQUAL>(update, stored, at, depth, live);
        case GX_GREATER: return DepthPairsOf<GX_GREATER>(update, stored, at, depth, live);
        case GX_NEQUAL: return DepthPairsOf<GX_NEQUAL>(update, stored, at, depth, live);
        case GX_GEQUAL: return DepthPairsOf<GX_GEQUAL>(update, stored, at, depth, live);
        default: return DepthPairsOf<GX_ALWAYS>(update, stored, at, depth, live);
    }
}

bool DepthStep(const DrawSetup& s, u32* stored, const Place& at, const u32* depth, u8* live, int n) {
    if (kPairsAvx2 && at.inside && (s.zFunc != GX_ALWAYS || s.zUpdate))
        return DepthPairsAvx2(s.zFunc, s.zUpdate, stored, at, depth, live);
    bool any;
    if (s.zFunc == GX_ALWAYS) {
        any = DepthTest(s, nullptr, depth, live, n);
    } else {
        u32 old[kBatchPixels];
        Load(stored, at, old);
        any = kDepthAvx512 ? DepthCompareAvx512(s.zFunc, old, depth, live, n) : DepthTest(s, old, depth, live, n);
    }
    if (any && s.zUpdate) Store(stored, at, depth, live);
    return any;
}

GXSW_PIXEL_LOOP void AlphaStep(const DrawSetup& s, const u8* alpha, u8* live, int n) {
    if (s.alphaAlways) return;
    const u32 f0 = s.alphaComp[0], f1 = s.alphaComp[1], r0 = s.alphaRef[0], r1 = s.alphaRef[1];
    const int op = s.alphaOp;
    for (int p = 0; p < n; ++p) {
        const bool a = Passes(f0, alpha[p], r0), b = Passes(f1, alpha[p], r1);
        const bool pass = op == GX_AOP_AND ? a && b : op == GX_AOP_OR ? a || b : op == GX_AOP_XOR ? a != b : a == b;
        live[p] = static_cast<u8>(live[p] & pass);
    }
}

// Fog amounts 0..255 from the depths: (distance - start) / (end - start), clamped,
// the distance rebuilt from the depth with the fog's near and far; an empty or
// inverted range fogs everything from its start on.
GXSW_PIXEL_LOOP void FogAmounts(const DrawSetup& s, const u32* depth, u32* amount, int n) {
    const double near = s.fogNear, far = s.fogFar;
    float z[kBatchPixels];
    for (int p = 0; p < n; ++p) {
        const double d = DepthFraction(depth[p]);
        if (s.fog == 2) {
            z[p] = static_cast<float>(near + d * (far - near));
        } else {
            const double den = far - d * (far - near);
            const double safe = den > 0.0 ? den : 1.0;
            double e = near * far / safe;
            e = den > 0.0 ? e : far;
            z[p] = static_cast<float>(e < far ? e : far);
        }
    }
    const float start = s.fogStart, end = s.fogEnd;
    if (!(start < end)) {
        for (int p = 0; p < n; ++p) amount[p] = z[p] >= start ? 255u : 0u;
        return;
    }
    const float range = end - start;
    for (int p = 0; p < n; ++p) {
        float t = (z[p] - start) / range;
        t = t > 0.0f ? t : 0.0f;
        t = t < 1.0f ? t : 1.0f;
        amount[p] = static_cast<u32>(t * 255.0f + 0.5f);
    }
}

// FogAmounts of a perspective fog with a range, eight pixels at a time where the
// host has AVX-512: the same operations in the same order (the selects and clamps
// as masks, mins and maxes that choose as the loop's compares do). This
// compiler's AVX-512 headers fill unused lanes from a deliberately undefined
// value, which its uninitialised-use warnings take for a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512vl"))) void PerspectiveFogAvx512(const DrawSetup& s, const u32* depth, u32* amount,
                                                                     int n) {
    const double nearD = s.fogNear, farD = s.fogFar;
    const __m512d near = _mm512_set1_pd(nearD), far = _mm512_set1_pd(farD);
    const __m512d span = _mm512_set1_pd(farD - nearD), zeroD = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1.0);
    const __m256 start = _mm256_set1_ps(s.fogStart), range = _mm256_set1_ps(s.fogEnd - s.fogStart);
    const __m256 zero = _mm256_setzero_ps(), whole = _mm256_set1_ps(1.0f);
    const __m256 scale = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    for (int p = 0; p < n; p += 8) {
        const int left = n - p;
        const __mmask8 m = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
        // DepthFraction's sum.
        const __m512d w = _mm512_mul_pd(_mm512_cvtepu32_pd(_mm256_maskz_loadu_epi32(m, depth + p)), _mm512_set1_pd(0x1p-24));
        __m512d d = _mm512_mul_pd(w, _mm512_set1_pd(0x1p-72));
        d = _mm512_add_pd(_mm512_mul_pd(w, _mm512_set1_pd(0x1p-48)), d);
        d = _mm512_add_pd(_mm512_mul_pd(w, _mm512_set1_pd(0x1p-24)), d);
        d = _mm512_add_pd(w, d);
        const __m512d den = _mm512_sub_pd(far, _mm512_mul_pd(d, span));
        const __mmask8 ahead = _mm512_cmp_pd_mask(den, zeroD, _CMP_GT_OQ);
        const __m512d safe = _mm512_mask_mov_pd(one, ahead, den);
        const __m512d e = _mm512_mask_mov_pd(far, ahead, _mm512_div_pd(_mm512_mul_pd(near, far), safe));
        const __m256 z = _mm512_cvtpd_ps(_mm512_min_pd(e, far));
        __m256 t = _mm256_div_ps(_mm256_sub_ps(z, start), range);
        t = _mm256_min_ps(_mm256_max_ps(t, zero), whole);
        _mm256_mask_storeu_epi32(amount + p, m, _mm256_cvttps_epu32(_mm256_add_ps(_mm256_mul_ps(t, scale), half)));
    }
}
#pragma GCC diagnostic pop

const bool kFogAvx512 = HostVectors() >= Vectors::kAvx512;

// The same eight pixels at a time where the host has AVX2, each half of four in
// double lanes (n is whole quads: a last half can stand alone).
__attribute__((target("avx2"), always_inline)) inline __m128 PerspectiveZ4(__m128i depth, __m256d near, __m256d far,
                                                                         __m256d span) {
    const __m256d w = _mm256_mul_pd(_mm256_cvtepi32_pd(depth), _mm256_set1_pd(0x1p-24));
    __m256d d = _mm256_mul_pd(w, _mm256_set1_pd(0x1p-72));
    d = _mm256_add_pd(_mm256_mul_pd(w, _mm256_set1_pd(0x1p-48)), d);
    d = _mm256_add_pd(_mm256_mul_pd(w, _mm256_set1_pd(0x1p-24)), d);
    d = _mm256_add_pd(w, d);
    const __m256d den = _mm256_sub_pd(far, _mm256_mul_pd(d, span));
    const __m256d ahead = _mm256_cmp_pd(den, _mm256_setzero_pd(), _CMP_GT_OQ);
    const __m256d safe = _mm256_blendv_pd(_mm256_set1_pd(1.0), den, ahead);
    const __m256d e = _mm256_blendv_pd(far, _mm256_div_pd(_mm256_mul_pd(near, far), safe), ahead);
    return _mm256_cvtpd_ps(_mm256_min_pd(e, far));
}

// What a batch's perspective fog holds from group to group: the exact steps'
// planes, and the quick steps' (QuickFog).
struct FogConsts {
    __m256d near, far, span;
    __m256 start, range, zero, whole, scale, half;
    // The quick steps: the denominator from the depth in one product, the
    // quotients in float, trusted where y = 255 t + 0.5 lies further than
    // `margin` from a whole number.
    bool quick;
    __m256d step;
    __m256 low, nearFar, farF, inverse, margin;
};

// The amounts of pixels p to p + 7 (p to p + 3 without `whole`, repeated) by
// FogAmounts' steps.
__attribute__((target("avx2"), always_inline)) inline __m256i PerspectiveFog8(const FogConsts& k, const u32* depth,
                                                                            bool whole) {
    const __m128 lo = PerspectiveZ4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depth)), k.near, k.far, k.span);
    const __m128 hi =
        whole ? PerspectiveZ4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + 4)), k.near, k.far, k.span) : lo;
    __m256 t = _mm256_div_ps(_mm256_sub_ps(_mm256_set_m128(hi, lo), k.start), k.range);
    t = _mm256_min_ps(_mm256_max_ps(t, k.zero), k.whole);
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(t, k.scale), k.half));
}

// The denominator far - d (far - near) of four depths, from one product in double,
// as floats.
__attribute__((target("avx2"), always_inline)) inline __m128 QuickDen4(const FogConsts& k, __m128i depth) {
    return _mm256_cvtpd_ps(_mm256_sub_pd(k.far, _mm256_mul_pd(_mm256_cvtepi32_pd(depth), k.step)));
}

// Whether the quick steps can stand in for FogAmounts' and with what margin. Each
// float step is within a factor 1 +- u (u = 2^-24) of the exact value, and the
// double ones far closer. A denominator at or below near / 2 (zero and below
// too) gives at least twice the far distance before the clamp to it, as
// FogAmounts' blend to the far distance does. Past it the denominator is within
// 2^-50 far of FogAmounts' (a relative 2^-49 far / near), and the distance z within
// a relative 6 u more of FogAmounts' float z; only z between the fog's start and
// end bears on the amount (beyond them both clamp alike), so t is within
// that times max(|start|, |end|) / range, plus 6 u, of its t, and y within 255
// times that plus 510 u for its product and 2^-15 for its sum. The margin is twice
// all of it: a y that far from a whole number truncates as FogAmounts' does.
__attribute__((target("avx2"))) bool QuickFog(const DrawSetup& s, FogConsts& k) {
    const double nearD = s.fogNear, farD = s.fogFar, range = static_cast<double>(s.fogEnd - s.fogStart);
    // Far from float's limits, so no quick step can overflow.
    if (!(nearD > 1.0e-30 && farD > nearD && farD < 1.0e30 && nearD * farD < 1.0e30 && range > 0.0 && range < 1.0e30))
        return false;
    const double u = 0x1p-24, most = std::max(std::fabs(s.fogStart), std::fabs(s.fogEnd));
    const double z = 6.0 * u + 0x1p-49 * farD / nearD;
    const double margin = 2.0 * (255.0 * (z * most / range + 6.0 * u) + 510.0 * u + 0x1p-15);
    if (!(margin < 0.05)) return false;
    k.step = _mm256_set1_pd((farD - nearD) / static_cast<double>(kMaxDepth));
    k.low = _mm256_set1_ps(static_cast<float>(nearD / 2.0));
    k.nearFar = _mm256_set1_ps(static_cast<float>(nearD * farD));
    k.farF = _mm256_set1_ps(s.fogFar);
    k.inverse = _mm256_set1_ps(1.0f / (s.fogEnd - s.fogStart));
    k.margin = _mm256_set1_ps(static_cast<float>(margin));
    return true;
}

__attribute__((target("avx2"))) void PerspectiveFogAvx2(const DrawSetup& s, const u32* depth, u32* amount, int n) {
    const double nearD = s.fogNear, farD = s.fogFar;
    FogConsts k;
    k.near = _mm256_set1_pd(nearD), k.far = _mm256_set1_pd(farD), k.span = _mm256_set1_pd(farD - nearD);
    k.start = _mm256_set1_ps(s.fogStart), k.range = _mm256_set1_ps(s.fogEnd - s.fogStart);
    k.zero = _mm256_setzero_ps(), k.whole = _mm256_set1_ps(1.0f);
    k.scale = _mm256_set1_ps(255.0f), k.half = _mm256_set1_ps(0.5f);
    k.quick = QuickFog(s, k);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    for (int p = 0; p < n; p += 8) {
        const bool whole = p + 8 <= n;
        __m256i a;
        if (k.quick) {
            const __m128 lo = QuickDen4(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + p)));
            const __m128 hi = whole ? QuickDen4(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + p + 4))) : lo;
            const __m256 den = _mm256_max_ps(_mm256_set_m128(hi, lo), k.low);
            const __m256 z = _mm256_min_ps(_mm256_div_ps(k.nearFar, den), k.farF);
            __m256 t = _mm256_mul_ps(_mm256_sub_ps(z, k.start), k.inverse);
            t = _mm256_min_ps(_mm256_max_ps(t, k.zero), k.whole);
            const __m256 y = _mm256_add_ps(_mm256_mul_ps(t, k.scale), k.half);
            const __m256 off =
                _mm256_and_ps(_mm256_sub_ps(y, _mm256_round_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)), magnitude);
            a = _mm256_movemask_ps(_mm256_cmp_ps(off, k.margin, _CMP_LE_OQ)) == 0 ? _mm256_cvttps_epi32(y)
                                                                                  : PerspectiveFog8(k, depth + p, whole);
        } else {
            a = PerspectiveFog8(k, depth + p, whole);
        }
        if (whole)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(amount + p), a);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(amount + p), _mm256_castsi256_si128(a));
    }
}

const bool kFogAvx2 = HostVectors() >= Vectors::kAvx2;

// One channel of blending: Div255(source x its factor + destination x its factor)
// clamped to 255, for n pixels (a multiple of 4), with each pixel's two factors as
// a 16-bit pair. All of it fits SSE2's 16 x 16-bit multiply-add exactly.
[[gnu::always_inline]] inline __m128i Div255Lanes(__m128i x) {
    x = _mm_add_epi32(x, _mm_set1_epi32(128));
    return _mm_srli_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 8)), 8);
}
[[gnu::always_inline]] inline void BlendChannel(const u8* src, const u8* dst, const u32* factors, int n, u8* out) {
    const __m128i zero = _mm_setzero_si128();
    int p = 0;
    for (; p + 8 <= n; p += 8) {
        const __m128i pairs = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + p)),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + p)));
        const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors + p)));
        const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors + p + 4)));
        const __m128i words = _mm_packs_epi32(Div255Lanes(lo), Div255Lanes(hi));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + p), _mm_packus_epi16(words, words));
    }
    for (; p < n; p += 4) {
        u32 s4, d4;
        std::memcpy(&s4, src + p, 4);
        std::memcpy(&d4, dst + p, 4);
        const __m128i pairs = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(s4)),
                                                _mm_cvtsi32_si128(static_cast<int>(d4)));
        const __m128i sum = _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors + p)));
        const __m128i words = _mm_packs_epi32(Div255Lanes(sum), zero);
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out + p, &bytes, 4);
    }
}

// The bits the format stores for n pixels' channels; a null alpha stands for
// `alpha` everywhere. The arrays do not overlap the bits: the loops run as vector code.
[[gnu::always_inline]] inline void EncodePixels(const u8* __restrict r, const u8* __restrict g, const u8* __restrict b,
                                          const u8* __restrict a, u8 alpha, GXPixelFmt format, int n,
                                          u32* __restrict bits) {
    if (format != GX_PF_RGBA6_Z24) {
        for (int p = 0; p < n; ++p) bits[p] = EncodeColor(GXColor{r[p], g[p], b[p], 0}, format);
    } else if (a) {
        for (int p = 0; p < n; ++p) bits[p] = EncodeColor(GXColor{r[p], g[p], b[p], a[p]}, GX_PF_RGBA6_Z24);
    } else {
        for (int p = 0; p < n; ++p) bits[p] = EncodeColor(GXColor{r[p], g[p], b[p], alpha}, GX_PF_RGBA6_Z24);
    }
}

// BlendChannel sixteen pixels at a time where the host has AVX2.
__attribute__((target("avx2"), always_inline)) inline __m256i Div255Lanes8(__m256i x) {
    x = _mm256_add_epi32(x, _mm256_set1_epi32(128));
    return _mm256_srli_epi32(_mm256_add_epi32(x, _mm256_srli_epi32(x, 8)), 8);
}
__attribute__((target("avx2"))) void BlendChannelsAvx2(u8 src[4][kBatchPixels], u8 dst[4][kBatchPixels],
                                                       const u32* factors, int n, u8 out[4][kBatchPixels]) {
    const int whole = n & ~15;
    for (int i = 0; i < 4; ++i) {
        for (int p = 0; p < whole; p += 16) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[i] + p));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst[i] + p));
            const __m256i lo = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(s, d)),
                                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(factors + p)));
            const __m256i hi = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(s, d)),
                                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(factors + p + 8)));
            // Pixels 0-3 and 8-11 in the low lane, 4-7 and 12-15 in the high one: put in order.
            const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(Div255Lanes8(lo), Div255Lanes8(hi)), 0xD8);
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[i] + p), _mm256_castsi256_si128(bytes));
        }
        if (whole < n) BlendChannel(src[i] + whole, dst[i] + whole, factors + whole, n - whole, out[i] + whole);
    }
}

const bool kBlendAvx2 = HostVectors() >= Vectors::kAvx2;

// The usual blend with every channel stored, RGBA6: from the stored bits to the
// new ones in one pass, each step as in Blend's (the same integers).
[[gnu::always_inline]] inline u32 BlendRgba6Pixel(u32 was, const u8* const colour[4], int p, Factor sf, Factor df) {
    const int a = colour[3][p];
    const u32 fs = static_cast<u32>(sf.k * a + sf.c), fd = static_cast<u32>(df.k * a + df.c);
    u32 v = 0;
    for (int i = 0; i < 4; ++i) {
        const u32 d = Widen6(was >> (18 - 6 * i) & 63);
        u32 c = Div255(colour[i][p] * fs + d * fd);
        c = c < 255 ? c : 255;
        v |= (c >> 2) << (18 - 6 * i);
    }
    return v;
}

// Eight pixels at a time where the host has AVX2: each channel's source and
// destination as a 16-bit pair against the pair of factors.
__attribute__((target("avx2"))) void BlendRgba6Avx2(const u32* old, const u8* const colour[4], Factor sf, Factor df,
                                                    int n, u32* bits) {
    const __m256i sk = _mm256_set1_epi32(sf.k), sc = _mm256_set1_epi32(sf.c);
    const __m256i dk = _mm256_set1_epi32(df.k), dc = _mm256_set1_epi32(df.c);
    const __m256i six = _mm256_set1_epi32(63), most = _mm256_set1_epi32(255), half = _mm256_set1_epi32(128);
    int p = 0;
    for (; p + 8 <= n; p += 8) {
        const __m256i was = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(old + p));
        const __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(colour[3] + p)));
        const __m256i factors = _mm256_or_si256(_mm256_add_epi32(_mm256_mullo_epi32(sk, a), sc),
                                                _mm256_slli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dk, a), dc), 16));
        __m256i v = _mm256_setzero_si256();
        for (int i = 0; i < 4; ++i) {
            const int shift = 18 - 6 * i;
            const __m256i d6 = _mm256_and_si256(_mm256_srli_epi32(was, shift), six);
            const __m256i d = _mm256_or_si256(_mm256_slli_epi32(d6, 2), _mm256_srli_epi32(d6, 4));
            const __m256i src = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(colour[i] + p)));
            __m256i x = _mm256_madd_epi16(_mm256_or_si256(src, _mm256_slli_epi32(d, 16)), factors);
            x = _mm256_add_epi32(x, half);
            x = _mm256_srli_epi32(_mm256_add_epi32(x, _mm256_srli_epi32(x, 8)), 8);
            x = _mm256_min_epu32(x, most);
            v = _mm256_or_si256(v, _mm256_slli_epi32(_mm256_srli_epi32(x, 2), shift));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bits + p), v);
    }
    for (; p < n; ++p) bits[p] = BlendRgba6Pixel(old[p], colour, p, sf, df);
}

// Sixteen pixels at a time where the host has AVX-512 (this compiler's headers
// fill unused lanes from a deliberately undefined value, which its
// uninitialised-use warnings take for a fault).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) void BlendRgba6Avx512(const u32* old, const u8* const colour[4], Factor sf,
                                                                  Factor df, int n, u32* bits) {
    const __m512i sk = _mm512_set1_epi32(sf.k), sc = _mm512_set1_epi32(sf.c);
    const __m512i dk = _mm512_set1_epi32(df.k), dc = _mm512_set1_epi32(df.c);
    const __m512i six = _mm512_set1_epi32(63), most = _mm512_set1_epi32(255), half = _mm512_set1_epi32(128);
    int p = 0;
    for (; p + 16 <= n; p += 16) {
        const __m512i was = _mm512_loadu_si512(old + p);
        const __m512i a = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colour[3] + p)));
        const __m512i factors = _mm512_or_si512(_mm512_add_epi32(_mm512_mullo_epi32(sk, a), sc),
                                                _mm512_slli_epi32(_mm512_add_epi32(_mm512_mullo_epi32(dk, a), dc), 16));
        __m512i v = _mm512_setzero_si512();
        for (int i = 0; i < 4; ++i) {
            const unsigned shift = 18 - 6 * i;
            const __m512i d6 = _mm512_and_si512(_mm512_srli_epi32(was, shift), six);
            const __m512i d = _mm512_or_si512(_mm512_slli_epi32(d6, 2), _mm512_srli_epi32(d6, 4));
            const __m512i src = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colour[i] + p)));
            __m512i x = _mm512_madd_epi16(_mm512_or_si512(src, _mm512_slli_epi32(d, 16)), factors);
            x = _mm512_add_epi32(x, half);
            x = _mm512_srli_epi32(_mm512_add_epi32(x, _mm512_srli_epi32(x, 8)), 8);
            x = _mm512_min_epu32(x, most);
            v = _mm512_or_si512(v, _mm512_slli_epi32(_mm512_srli_epi32(x, 2), shift));
        }
        _mm512_storeu_si512(bits + p, v);
    }
    for (; p < n; ++p) bits[p] = BlendRgba6Pixel(old[p], colour, p, sf, df);
}
#pragma GCC diagnostic pop

const bool kBlendAvx512 = HostVectors() >= Vectors::kAvx512;

void BlendRgba6(const DrawSetup& s, const u32* old, u8 colour[4][kBatchPixels], int n, u32* bits) {
    const Factor sf = FactorOf(s.srcFactor), df = FactorOf(s.dstFactor);
    const u8* const planes[4] = {colour[0], colour[1], colour[2], colour[3]};
    if (kBlendAvx512) {
        BlendRgba6Avx512(old, planes, sf, df, n, bits);
        return;
    }
    if (kBlendAvx2) {
        BlendRgba6Avx2(old, planes, sf, df, n, bits);
        return;
    }
    for (int p = 0; p < n; ++p) bits[p] = BlendRgba6Pixel(old[p], planes, p, sf, df);
}

// Fog's mix of the fog colour over the pixels' where the host has AVX2, sixteen
// pixels at a time in 16-bit lanes: c (255 - f) + fog f is at most 255 x 255 and
// Div255's sums stay under 2^16 too, so the words give the same integers. The
// amounts become words once for the three channels.
__attribute__((target("avx2"))) void FogMixAvx2(const u32* f, const u8 fogColor[3], u8 colour[4][kBatchPixels], int n) {
    const int whole = n & ~15;
    alignas(32) u16 amount[kBatchPixels];
    for (int p = 0; p < whole; p += 16) {
        const __m256i a = _mm256_packus_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + p)),
                                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + p + 8)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(amount + p), _mm256_permute4x64_epi64(a, 0xD8));
    }
    const __m256i most = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
    for (int i = 0; i < 3; ++i) {
        const __m256i fog = _mm256_set1_epi16(fogColor[i]);
        const u32 fog32 = fogColor[i];
        for (int p = 0; p < whole; p += 16) {
            const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(amount + p));
            const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colour[i] + p)));
            const __m256i x = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(c, _mm256_sub_epi16(most, a)), _mm256_mullo_epi16(fog, a)), half);
            const __m256i v = _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(colour[i] + p), _mm256_castsi256_si128(bytes));
        }
        for (int p = whole; p < n; ++p)
            colour[i][p] = static_cast<u8>(Div255(colour[i][p] * (255 - f[p]) + fog32 * f[p]));
    }
}

// Each pixel's fog amount from its depth, the quickest way the host allows.
void FogAmountsOf(const DrawSetup& s, const u32* depth, u32* f, int n) {
    if (kFogAvx512 && s.fog == 1 && s.fogStart < s.fogEnd)
        PerspectiveFogAvx512(s, depth, f, n);
    else if (kFogAvx2 && s.fog == 1 && s.fogStart < s.fogEnd && n % 4 == 0)
        PerspectiveFogAvx2(s, depth, f, n);
    else
        FogAmounts(s, depth, f, n);
}
// The fog's colour over the pixels' by the amount their depth gives.
GXSW_PIXEL_LOOP void Fog(const DrawSetup& s, const u32* depth, u8 colour[4][kBatchPixels], int n) {
    u32 f[kBatchPixels];
    FogAmountsOf(s, depth, f, n);
    if (kBlendAvx2) {
        FogMixAvx2(f, s.fogColor, colour, n);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const u32 fog = s.fogColor[i];
        for (int p = 0; p < n; ++p) colour[i][p] = static_cast<u8>(Div255(colour[i][p] * (255 - f[p]) + fog * f[p]));
    }
}

// Whether Blend's one-pass RGBA6 blend applies.
bool UsualRgba6Blend(const DrawSetup& s) {
    return s.blend == GX_BM_BLEND && s.format == GX_PF_RGBA6_Z24 && s.colorUpdate && s.alphaUpdate && !s.dstAlpha;
}

GXSW_PIXEL_LOOP void Blend(const DrawSetup& s, const u32* old, const u32* depth, u8 colour[4][kBatchPixels], int n,
                           u32* bits) {
    if (s.fog) Fog(s, depth, colour, n);
    if (s.blend == GX_BM_NONE && s.colorUpdate && (s.alphaUpdate || s.format == GX_PF_RGB8_Z24)) {
        // Nothing stored shows through (RGB8 stores no alpha): the colour as it is.
        EncodePixels(colour[0], colour[1], colour[2], s.dstAlpha ? nullptr : colour[3], s.dstAlphaValue, s.format, n, bits);
        return;
    }
    if (UsualRgba6Blend(s)) {
        BlendRgba6(s, old, colour, n, bits);
        return;
    }
    u8 dst[4][kBatchPixels];
    if (s.format == GX_PF_RGBA6_Z24) {
        for (int p = 0; p < n; ++p)
            for (int i = 0; i < 4; ++i) dst[i][p] = Widen6(old[p] >> (18 - 6 * i) & 63);
    } else {
        for (int p = 0; p < n; ++p) {
            for (int i = 0; i < 3; ++i) dst[i][p] = static_cast<u8>(old[p] >> (16 - 8 * i));
            dst[3][p] = 255;
        }
    }
    u8 out[4][kBatchPixels];
    if (s.blend == GX_BM_BLEND) {
        const Factor sf = FactorOf(s.srcFactor), df = FactorOf(s.dstFactor);
        u32 factors[kBatchPixels];
        for (int p = 0; p < n; ++p) {
            const int a = colour[3][p];
            factors[p] = static_cast<u32>(sf.k * a + sf.c) | static_cast<u32>(df.k * a + df.c) << 16;
        }
        if (kBlendAvx2)
            BlendChannelsAvx2(colour, dst, factors, n, out);
        else
            for (int i = 0; i < 4; ++i) BlendChannel(colour[i], dst[i], factors, n, out[i]);
    } else if (s.blend == GX_BM_SUBTRACT) {
        // Destination minus source; the factors play no part.
        for (int i = 0; i < 4; ++i)
            for (int p = 0; p < n; ++p) out[i][p] = static_cast<u8>(dst[i][p] > colour[i][p] ? dst[i][p] - colour[i][p] : 0);
    } else {
        for (int i = 0; i < 4; ++i)
            for (int p = 0; p < n; ++p) out[i][p] = colour[i][p];
    }
    // The update switches keep what was stored.
    const u8* keep[4] = {out[0], out[1], out[2], s.dstAlpha ? nullptr : out[3]};
    if (!s.colorUpdate) keep[0] = dst[0], keep[1] = dst[1], keep[2] = dst[2];
    if (!s.alphaUpdate) keep[3] = dst[3];
    EncodePixels(keep[0], keep[1], keep[2], keep[3], s.dstAlphaValue, s.format, n, bits);
}

// BlendRgba6Pixel of sixteen pixels in 16-bit lanes where the host has AVX2,
// from and to their stored words (a, pixels p to p + 7; b, the eight after; or
// with kRows, four side-by-side quads' top row and bottom row).
// Each product of a component and its factor fits 16 bits; their sum does not,
// but a sum of 64898 or more gives 255 whatever it is, and below that the
// rounding's sums stay under 2^16 too, so saturating adds give Div255 and its
// clamp exactly. The lanes hold a pair's quads 0 and 2 in the low half, 1 and 3
// in the high one; with kRows the quads in the batch's order. kPixels is how
// many of the colours may be read: 16, 8 (a alone) or 4 (a's first four).
struct BlendLanes {
    __m256i sk, sc, dk, dc;
    // WidenField's multipliers (red's serves alpha too) and the rounding, here
    // rather than as constants: the loops around the blend hold more values than
    // there are registers, and read these as operands where a constant would be
    // built again each time round.
    __m256i redTimes, greenTimes, blueTimes, half;
};
__attribute__((target("avx2"))) BlendLanes BlendLanesOf(Factor sf, Factor df) {
    return {_mm256_set1_epi16(static_cast<s16>(sf.k)), _mm256_set1_epi16(static_cast<s16>(sf.c)),
            _mm256_set1_epi16(static_cast<s16>(df.k)), _mm256_set1_epi16(static_cast<s16>(df.c)),
            _mm256_set1_epi16(65 << 2),                _mm256_set1_epi16(65 << 8),
            _mm256_set1_epi16(65 << 6),                _mm256_set1_epi16(128)};
}
template <int kPixels, bool kRows = false>
__attribute__((target("avx2"), always_inline)) inline __m256i ColourWords(const u8* c) {
    __m128i bytes;
    if constexpr (kPixels == 16) {
        bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    } else if constexpr (kPixels == 8) {
        bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
    } else {
        int four;
        std::memcpy(&four, c, 4);
        bytes = _mm_cvtsi32_si128(four);
    }
    // Two pairs' quads in the order the stored words split into (StoredHalves).
    if constexpr (!kRows) bytes = _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm256_cvtepu8_epi16(bytes);
}
// Sixteen stored words as two words a pixel: lo its bits 0-15, mid its bits 8-23
// (every 6-bit field whole in one of them). kRows: a and b are four side-by-side
// quads' top and bottom rows, and the words come in the batch's order; otherwise
// a and b are two pairs, and quads 0 and 2 come in the low half.
template <bool kRows>
__attribute__((target("avx2"), always_inline)) inline void StoredHalves(__m256i a, __m256i b, __m256i& lo,
                                                                        __m256i& mid) {
    const __m256i split = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 1, 2, 5, 6, 9, 10, 13, 14,  //
                                           0, 1, 4, 5, 8, 9, 12, 13, 1, 2, 5, 6, 9, 10, 13, 14);
    const __m256i x = _mm256_shuffle_epi8(a, split), y = _mm256_shuffle_epi8(b, split);
    if constexpr (kRows) {
        // A quad is two pixels of each row: its top row's pair of words, then its bottom row's.
        lo = _mm256_unpacklo_epi32(x, y);
        mid = _mm256_unpackhi_epi32(x, y);
    } else {
        lo = _mm256_unpacklo_epi64(x, y);
        mid = _mm256_unpackhi_epi64(x, y);
    }
}
// The new words' low and high halves back into the stored words, in StoredHalves' places.
template <bool kRows>
__attribute__((target("avx2"), always_inline)) inline void StoredWords(__m256i lo, __m256i hi, __m256i& a, __m256i& b) {
    const __m256i x = _mm256_unpacklo_epi16(lo, hi), y = _mm256_unpackhi_epi16(lo, hi);
    if constexpr (kRows) {
        a = _mm256_unpacklo_epi64(x, y);
        b = _mm256_unpackhi_epi64(x, y);
    } else {
        a = x;
        b = y;
    }
}
// Widen6 of the field at bit s of a word, masked in place: d << s times
// 65 << (12 - s) (`times`), over 2^16, is d x 65 / 16 rounded down, d << 2 | d >> 4.
template <int kShift>
__attribute__((target("avx2"), always_inline)) inline __m256i WidenField(__m256i v, __m256i times) {
    return _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi16(static_cast<s16>(63 << kShift))), times);
}
// The blend of colours already in words (red, green, blue, alpha), in the order
// StoredHalves gives the stored words.
template <bool kRows>
__attribute__((target("avx2"), always_inline)) inline void BlendRgba6FromWords(__m256i& a, __m256i& b,
                                                                               const __m256i colour[4],
                                                                               const BlendLanes& f) {
    __m256i lo, mid;
    StoredHalves<kRows>(a, b, lo, mid);
    // Red at bit 10 of mid, green at 4, blue at 6 of lo; alpha shifted to bit 10.
    const __m256i dst[4] = {WidenField<10>(mid, f.redTimes), WidenField<4>(mid, f.greenTimes),
                            WidenField<6>(lo, f.blueTimes), _mm256_mulhi_epu16(_mm256_slli_epi16(lo, 10), f.redTimes)};
    const __m256i alpha = colour[3];
    const __m256i fs = _mm256_add_epi16(_mm256_mullo_epi16(f.sk, alpha), f.sc);
    const __m256i fd = _mm256_add_epi16(_mm256_mullo_epi16(f.dk, alpha), f.dc);
    __m256i c6[4];
    for (int i = 0; i < 4; ++i) {
        const __m256i x = _mm256_adds_epu16(_mm256_mullo_epi16(colour[i], fs), _mm256_mullo_epi16(dst[i], fd));
        const __m256i y = _mm256_adds_epu16(x, f.half);
        c6[i] = _mm256_srli_epi16(_mm256_adds_epu16(y, _mm256_srli_epi16(y, 8)), 10);
    }
    const __m256i hiNew = _mm256_or_si256(_mm256_slli_epi16(c6[0], 2), _mm256_srli_epi16(c6[1], 4));
    const __m256i loNew = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(c6[1], 12), _mm256_slli_epi16(c6[2], 6)), c6[3]);
    StoredWords<kRows>(loNew, hiNew, a, b);
}
template <int kPixels, bool kRows = false>
__attribute__((target("avx2"), always_inline)) inline void BlendRgba6Words(__m256i& a, __m256i& b,
                                                                           const u8* const colour[4], int p,
                                                                           const BlendLanes& f) {
    const __m256i words[4] = {ColourWords<kPixels, kRows>(colour[0] + p), ColourWords<kPixels, kRows>(colour[1] + p),
                              ColourWords<kPixels, kRows>(colour[2] + p), ColourWords<kPixels, kRows>(colour[3] + p)};
    BlendRgba6FromWords<kRows>(a, b, words, f);
}

// WriteStep's usual RGBA6 blend for whole quads in the frame buffer: four quads
// at a time where they lie at four places, in pairs or alone otherwise.
__attribute__((target("avx2"))) void BlendRgba6PairsAvx2(u32* stored, const Place& at, u8 colour[4][kBatchPixels],
                                                         Factor sf, Factor df, const u8* live) {
    const BlendLanes f = BlendLanesOf(sf, df);
    const u8* const planes[4] = {colour[0], colour[1], colour[2], colour[3]};
    const int* base = at.base;
    const int quads = at.quads;
    for (int j = 0; j < quads;) {
        if (FourInRow(base, quads, j)) {
            // The words of the rows go through as they are: only the colours' order changes.
            __m256i* row = reinterpret_cast<__m256i*>(stored + base[j]);
            __m256i* below = reinterpret_cast<__m256i*>(stored + base[j] + kEfbWidth);
            const __m256i top = _mm256_loadu_si256(row), bottom = _mm256_loadu_si256(below);
            __m256i nt = top, nb = bottom, liveTop, liveBottom;
            BlendRgba6Words<16, true>(nt, nb, planes, 4 * j, f);
            RowLive(live + 4 * j, liveTop, liveBottom);
            _mm256_storeu_si256(row, _mm256_blendv_epi8(top, nt, liveTop));
            _mm256_storeu_si256(below, _mm256_blendv_epi8(bottom, nb, liveBottom));
            j += 4;
        } else if (j + 4 <= quads && base[j] < base[j + 1] && base[j + 1] < base[j + 2] && base[j + 2] < base[j + 3]) {
            const __m256i a = GatherPair(stored, at, j, true), b = GatherPair(stored, at, j + 2, true);
            __m256i na = a, nb = b;
            BlendRgba6Words<16>(na, nb, planes, 4 * j, f);
            ScatterPair(stored, at, j, true, _mm256_blendv_epi8(a, na, LiveLanes<true>(live + 4 * j)));
            ScatterPair(stored, at, j + 2, true, _mm256_blendv_epi8(b, nb, LiveLanes<true>(live + 4 * j + 8)));
            j += 4;
        } else if (TwoApart(base, quads, j)) {
            const __m256i a = GatherPair(stored, at, j, true);
            __m256i na = a, nb = a;
            BlendRgba6Words<8>(na, nb, planes, 4 * j, f);
            ScatterPair(stored, at, j, true, _mm256_blendv_epi8(a, na, LiveLanes<true>(live + 4 * j)));
            j += 2;
        } else {
            const __m256i a = GatherPair(stored, at, j, false);
            __m256i na = a, nb = a;
            BlendRgba6Words<4>(na, nb, planes, 4 * j, f);
            ScatterPair(stored, at, j, false, _mm256_blendv_epi8(a, na, LiveLanes<false>(live + 4 * j)));
            j += 1;
        }
    }
}

// Blend's opaque case (EncodePixels) for whole quads in the frame buffer, the
// colours put in the format's bits as they are written: four side-by-side quads
// as their two rows in 16-bit lanes (each row's high and low halves, then
// interleaved), other quads a pair or one at a time. A null alpha stands for
// `alphaValue` everywhere.
template <int kPixels>
__attribute__((target("avx2"), always_inline)) inline __m256i Channel32(const u8* c) {
    // A pair's or a lone quad's bytes in 32-bit lanes.
    if constexpr (kPixels == 8) return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)));
    int four;
    std::memcpy(&four, c, 4);
    return _mm256_cvtepu8_epi32(_mm_cvtsi32_si128(four));
}
template <bool kRgba6, int kPixels>
__attribute__((target("avx2"), always_inline)) inline __m256i EncodePair(const u8* const colour[4], const u8* alpha,
                                                                         u8 alphaValue, int p) {
    const __m256i r = Channel32<kPixels>(colour[0] + p), g = Channel32<kPixels>(colour[1] + p);
    const __m256i b = Channel32<kPixels>(colour[2] + p);
    if constexpr (!kRgba6)
        return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)), b);
    const __m256i a = alpha ? Channel32<kPixels>(alpha + p) : _mm256_set1_epi32(alphaValue);
    const __m256i rg = _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(r, 2), 18),
                                       _mm256_slli_epi32(_mm256_srli_epi32(g, 2), 12));
    const __m256i ba = _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(b, 2), 6), _mm256_srli_epi32(a, 2));
    return _mm256_or_si256(rg, ba);
}
template <bool kRgba6>
__attribute__((target("avx2"))) void EncodeStorePairsAvx2(u32* stored, const Place& at, u8 colour[4][kBatchPixels],
                                                          const u8* alpha, u8 alphaValue, const u8* live) {
    const u8* const planes[4] = {colour[0], colour[1], colour[2], colour[3]};
    const int quads = at.quads;
    for (int j = 0; j < quads;) {
        if (FourInRow(at.base, quads, j)) {
            const int p = 4 * j;
            const __m256i r = ColourWords<16, true>(planes[0] + p), g = ColourWords<16, true>(planes[1] + p);
            const __m256i b = ColourWords<16, true>(planes[2] + p);
            __m256i hi, lo;
            if constexpr (kRgba6) {
                const __m256i a = alpha ? ColourWords<16, true>(alpha + p) : _mm256_set1_epi16(alphaValue);
                const __m256i r6 = _mm256_srli_epi16(r, 2), g6 = _mm256_srli_epi16(g, 2);
                hi = _mm256_or_si256(_mm256_slli_epi16(r6, 2), _mm256_srli_epi16(g6, 4));
                lo = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(g6, 12), _mm256_slli_epi16(_mm256_srli_epi16(b, 2), 6)),
                                     _mm256_srli_epi16(a, 2));
            } else {
                hi = r;
                lo = _mm256_or_si256(_mm256_slli_epi16(g, 8), b);
            }
            __m256i liveTop, liveBottom;
            RowLive(live + p, liveTop, liveBottom);
            __m256i* row = reinterpret_cast<__m256i*>(stored + at.base[j]);
            __m256i* below = reinterpret_cast<__m256i*>(stored + at.base[j] + kEfbWidth);
            __m256i top, bottom;
            StoredWords<true>(lo, hi, top, bottom);
            _mm256_storeu_si256(row, _mm256_blendv_epi8(_mm256_loadu_si256(row), top, liveTop));
            _mm256_storeu_si256(below, _mm256_blendv_epi8(_mm256_loadu_si256(below), bottom, liveBottom));
            j += 4;
        } else if (TwoApart(at.base, quads, j)) {
            const __m256i was = GatherPair(stored, at, j, true);
            const __m256i now = EncodePair<kRgba6, 8>(planes, alpha, alphaValue, 4 * j);
            ScatterPair(stored, at, j, true, _mm256_blendv_epi8(was, now, LiveLanes<true>(live + 4 * j)));
            j += 2;
        } else {
            const __m256i was = GatherPair(stored, at, j, false);
            const __m256i now = EncodePair<kRgba6, 4>(planes, alpha, alphaValue, 4 * j);
            ScatterPair(stored, at, j, false, _mm256_blendv_epi8(was, now, LiveLanes<false>(live + 4 * j)));
            j += 1;
        }
    }
}

void WriteStep(const DrawSetup& s, u32* stored, const Place& at, const u32* depth, u8 colour[4][kBatchPixels],
               const u8* live, int n) {
    // What is stored matters to blending and to the channels not updated; RGB8
    // stores no alpha to keep.
    const bool opaque = s.blend == GX_BM_NONE && s.colorUpdate && (s.alphaUpdate || s.format == GX_PF_RGB8_Z24);
    u32 old[kBatchPixels];
    u32 bits[kBatchPixels];
    if (kPairsAvx2 && at.inside) {
        if (UsualRgba6Blend(s)) {
            if (s.fog) Fog(s, depth, colour, n);
            BlendRgba6PairsAvx2(stored, at, colour, FactorOf(s.srcFactor), FactorOf(s.dstFactor), live);
            return;
        }
        if (opaque) {
            if (s.fog) Fog(s, depth, colour, n);
            const u8* alpha = s.dstAlpha ? nullptr : colour[3];
            if (s.format == GX_PF_RGBA6_Z24)
                EncodeStorePairsAvx2<true>(stored, at, colour, alpha, s.dstAlphaValue, live);
            else
                EncodeStorePairsAvx2<false>(stored, at, colour, alpha, s.dstAlphaValue, live);
            return;
        }
        LoadPairsAvx2(stored, at, old);
        Blend(s, old, depth, colour, n, bits);
        StorePairsAvx2(stored, at, bits, live);
        return;
    }
    if (!opaque) Load(stored, at, old);
    Blend(s, old, depth, colour, n, bits);
    Store(stored, at, bits, live);
}

// Texels spread into one array per component for the combiner.
GXSW_PIXEL_LOOP void Planes(const Texel* texel, int n, StageTexels& out) {
    static_assert(sizeof(Texel) == 4);
    const u8* bytes = reinterpret_cast<const u8*>(texel);
    for (int p = 0; p < n; ++p)
        for (int c = 0; c < 4; ++c) out[c][p] = bytes[4 * p + c];
}

// A product stage's output, (b c' + 128) / 256 with b a texel's component and c
// the channel colour's (ras, its components as the stage's swap picks them), for
// n pixels straight from the texels.
[[gnu::always_inline]] inline u8 TexelTimes(u8 b, s16 c) {
    const u32 c8 = static_cast<u32>(c & 255);
    return static_cast<u8>((b * (c8 + (c8 >> 7)) + 128) >> 8);
}

__attribute__((target("avx2"))) void TexelTimesColourAvx2(const Texel* texel, const s16* const ras[4], int n,
                                                          u8 out[4][kBatchPixels]) {
    // Within each 128-bit lane, the components of four texels grouped; then the
    // groups of eight texels in order.
    const __m256i group = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i low = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
    int p = 0;
    // Thirty-two pixels a step: the rounded product as one rounding high multiply,
    // (b 2^7 c' + 2^14) >> 15 = (b c' + 128) >> 8 exactly (b 2^7 fits 16 bits, c'
    // is at most 256), and two steps' halves packed and put in order together.
    for (; p + 32 <= n; p += 32) {
        __m256i v[2][4];
        for (int h = 0; h < 2; ++h) {
            const Texel* t = texel + p + 16 * h;
            const __m256i t0 = _mm256_permutevar8x32_epi32(
                _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t)), group), order);
            const __m256i t1 = _mm256_permutevar8x32_epi32(
                _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 8)), group), order);
            const __m256i rb = _mm256_unpacklo_epi64(t0, t1), ga = _mm256_unpackhi_epi64(t0, t1);
            const __m128i component[4] = {_mm256_castsi256_si128(rb), _mm256_castsi256_si128(ga),
                                          _mm256_extracti128_si256(rb, 1), _mm256_extracti128_si256(ga, 1)};
            for (int i = 0; i < 4; ++i) {
                const __m256i c8 =
                    _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ras[i] + p + 16 * h)), low);
                const __m256i cw = _mm256_add_epi16(c8, _mm256_srli_epi16(c8, 7));
                v[h][i] = _mm256_mulhrs_epi16(_mm256_slli_epi16(_mm256_cvtepu8_epi16(component[i]), 7), cw);
            }
        }
        for (int i = 0; i < 4; ++i)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[i] + p),
                                _mm256_permute4x64_epi64(_mm256_packus_epi16(v[0][i], v[1][i]), 0xD8));
    }
    for (; p + 16 <= n; p += 16) {
        const __m256i t0 = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texel + p)), group), order);
        const __m256i t1 = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texel + p + 8)), group), order);
        // Red of the sixteen below blue, green below alpha.
        const __m256i rb = _mm256_unpacklo_epi64(t0, t1), ga = _mm256_unpackhi_epi64(t0, t1);
        const __m128i component[4] = {_mm256_castsi256_si128(rb), _mm256_castsi256_si128(ga),
                                      _mm256_extracti128_si256(rb, 1), _mm256_extracti128_si256(ga, 1)};
        for (int i = 0; i < 4; ++i) {
            const __m256i c8 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ras[i] + p)), low);
            const __m256i cw = _mm256_add_epi16(c8, _mm256_srli_epi16(c8, 7));
            const __m256i v =
                _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(component[i]), cw), half), 8);
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[i] + p), _mm256_castsi256_si128(bytes));
        }
    }
    for (; p < n; ++p) {
        const u8* b = &texel[p].r;
        for (int i = 0; i < 4; ++i) out[i][p] = TexelTimes(b[i], ras[i][p]);
    }
}

// Thirty-two pixels at a time where the host has AVX-512: the components of
// sixteen texels grouped in a register's quarters, then each component of
// thirty-two texels against its colour component in 16-bit lanes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) void TexelTimesColourAvx512(const Texel* texel, const s16* const ras[4],
                                                                       int n, u8 out[4][kBatchPixels]) {
    const __m512i group =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i low = _mm512_set1_epi16(255), half = _mm512_set1_epi16(128);
    for (int p = 0; p < n; p += 32) {
        const int left = n - p;
        const __mmask64 bytes = left >= 32 ? 0xFFFFFFFFull : (1ull << left) - 1;
        const __mmask16 first = static_cast<__mmask16>(bytes), second = static_cast<__mmask16>(bytes >> 16);
        // Quarter i of t0: component i of texels p..p + 15; of t1, of the sixteen after.
        const __m512i t0 =
            _mm512_permutexvar_epi32(order, _mm512_shuffle_epi8(_mm512_maskz_loadu_epi32(first, texel + p), group));
        const __m512i t1 =
            _mm512_permutexvar_epi32(order, _mm512_shuffle_epi8(_mm512_maskz_loadu_epi32(second, texel + p + 16), group));
        // Red and green of all thirty-two, then blue and alpha.
        const __m512i rg = _mm512_shuffle_i32x4(t0, t1, 0x44), ba = _mm512_shuffle_i32x4(t0, t1, 0xEE);
        const __m512i component[4] = {_mm512_shuffle_i32x4(rg, rg, 0x08), _mm512_shuffle_i32x4(rg, rg, 0x0D),
                                      _mm512_shuffle_i32x4(ba, ba, 0x08), _mm512_shuffle_i32x4(ba, ba, 0x0D)};
        for (int i = 0; i < 4; ++i) {
            const __m512i c8 = _mm512_and_si512(_mm512_maskz_loadu_epi16(static_cast<__mmask32>(bytes), ras[i] + p), low);
            const __m512i cw = _mm512_add_epi16(c8, _mm512_srli_epi16(c8, 7));
            const __m512i b = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(component[i]));
            const __m512i v = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(b, cw), half), 8);
            _mm512_mask_storeu_epi8(out[i] + p, bytes, _mm512_castsi256_si512(_mm512_cvtepi16_epi8(v)));
        }
    }
}
#pragma GCC diagnostic pop

const bool kProductAvx2 = HostVectors() >= Vectors::kAvx2;
const bool kProductAvx512 = HostVectors() >= Vectors::kAvx512;

void TexelTimesColour(const DrawSetup& s, const Pixels& px, const Texel* texel, int n, u8 out[4][kBatchPixels]) {
    const TevStage& st = s.tev[0];
    const s16* const ras[4] = {px.ras[st.channel][st.rasSwap[0]], px.ras[st.channel][st.rasSwap[1]],
                               px.ras[st.channel][st.rasSwap[2]], px.ras[st.channel][st.rasSwap[3]]};
    if (kProductAvx512) {
        TexelTimesColourAvx512(texel, ras, n, out);
        return;
    }
    if (kProductAvx2) {
        TexelTimesColourAvx2(texel, ras, n, out);
        return;
    }
    for (int p = 0; p < n; ++p) {
        const u8* b = &texel[p].r;
        for (int i = 0; i < 4; ++i) out[i][p] = TexelTimes(b[i], ras[i][p]);
    }
}

// The usual textured draw on AVX2 (one stage of texel times colour, no alpha
// test, then the usual RGBA6 blend or an opaque write, whole quads in the frame
// buffer) in one pass from the texels to the stored words: each group of quads'
// products stay in registers through fog and blending instead of going through
// the colour arrays. The same integers as TexelTimesColourAvx2, FogMixAvx2 and
// the pair writes, group by group as those write them.
struct TexelWrite {
    const Texel* texel;
    const s16* ras[4];
    bool twice[2];  // colour, alpha: the product scaled by 2 (and clamped)
    bool scaled;    // either
    const u32* fog;  // amounts, or null for no fog
    __m256i fogColour[3];
    __m256i most, times257;  // fog's constants, read as operands (BlendLanes)
    BlendLanes factors;
    bool dstAlpha;
    __m256i dstAlphaWords;
};

// The products of kPixels pixels from p (16, 8 or 4; the rest of the lanes zero)
// in words, pixel order: pixels 0-7 in the low half, 8-15 in the high one.
template <int kPixels, bool kScaled>
__attribute__((target("avx2"), always_inline)) inline void TexelTimesWords(const TexelWrite& w, int p, __m256i out[4]) {
    // Texels 0-3 and 8-11 in one register, 4-7 and 12-15 in the other: grouped
    // by component in each half, their red and green (blue and alpha) bytes then
    // interleave into pixel order, and widen against zero.
    const __m256i group = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m128i* t = reinterpret_cast<const __m128i*>(w.texel + p);
    __m256i t0 = _mm256_zextsi128_si256(_mm_loadu_si128(t)), t1 = _mm256_setzero_si256();
    if constexpr (kPixels >= 8) t1 = _mm256_zextsi128_si256(_mm_loadu_si128(t + 1));
    if constexpr (kPixels == 16) {
        t0 = _mm256_inserti128_si256(t0, _mm_loadu_si128(t + 2), 1);
        t1 = _mm256_inserti128_si256(t1, _mm_loadu_si128(t + 3), 1);
    }
    t0 = _mm256_shuffle_epi8(t0, group);
    t1 = _mm256_shuffle_epi8(t1, group);
    const __m256i rg = _mm256_unpacklo_epi32(t0, t1), ba = _mm256_unpackhi_epi32(t0, t1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i component[4] = {_mm256_unpacklo_epi8(rg, zero), _mm256_unpackhi_epi8(rg, zero),
                                  _mm256_unpacklo_epi8(ba, zero), _mm256_unpackhi_epi8(ba, zero)};
    const __m256i low = _mm256_set1_epi16(255);
    for (int i = 0; i < 4; ++i) {
        const s16* r = w.ras[i] + p;
        __m256i c;
        if constexpr (kPixels == 16)
            c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
        else if constexpr (kPixels == 8)
            c = _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
        else
            c = _mm256_zextsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r)));
        const __m256i c8 = _mm256_and_si256(c, low);
        const __m256i cw = _mm256_add_epi16(c8, _mm256_srli_epi16(c8, 7));
        out[i] = _mm256_mulhrs_epi16(_mm256_slli_epi16(component[i], 7), cw);
    }
    if constexpr (kScaled) {
        for (int i = 0; i < 4; ++i)
            if (w.twice[i == 3]) out[i] = _mm256_min_epi16(_mm256_add_epi16(out[i], out[i]), low);
    }
}

// A group's colours in words in the order its writes take them (StoredHalves):
// kRows, four side-by-side quads in the batch's order; otherwise pairs (quads 0
// and 2 in the low half, 1 and 3 in the high).
template <int kPixels, bool kRows, bool kScaled, bool kFog>
__attribute__((target("avx2"), always_inline)) inline void TexelGroupWords(const TexelWrite& w, int p, __m256i out[4]) {
    TexelTimesWords<kPixels, kScaled>(w, p, out);
    // Pairs' order first: the amounts packed into words come in it already.
    if constexpr (!kRows)
        for (int i = 0; i < 4; ++i) out[i] = _mm256_permute4x64_epi64(out[i], 0xD8);
    if constexpr (kFog) {
        __m256i f;
        const u32* amount = w.fog + p;
        if constexpr (kPixels == 16)
            f = _mm256_packus_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(amount)),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(amount + 8)));
        else if constexpr (kPixels == 8)
            f = _mm256_packus_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(amount)),
                                    _mm256_setzero_si256());
        else
            f = _mm256_packus_epi32(_mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(amount))),
                                    _mm256_setzero_si256());
        if constexpr (kRows) f = _mm256_permute4x64_epi64(f, 0xD8);
        const __m256i keep = _mm256_sub_epi16(w.most, f);
        // x < 2^16, so (x + (x >> 8)) >> 8 is the high half of x times 257.
        for (int i = 0; i < 3; ++i) {
            const __m256i x = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(out[i], keep), _mm256_mullo_epi16(w.fogColour[i], f)), w.factors.half);
            out[i] = _mm256_mulhi_epu16(x, w.times257);
        }
    }
}

// The stored words of a group's colours, as EncodeStorePairsAvx2 makes them: a
// pair each, or the top row and the bottom one.
template <bool kRgba6, bool kRows>
__attribute__((target("avx2"), always_inline)) inline void EncodeWords(const TexelWrite& w, const __m256i c[4],
                                                                       __m256i& a, __m256i& b) {
    __m256i hi, lo;
    if constexpr (kRgba6) {
        const __m256i alpha = w.dstAlpha ? w.dstAlphaWords : c[3];
        const __m256i r6 = _mm256_srli_epi16(c[0], 2), g6 = _mm256_srli_epi16(c[1], 2);
        hi = _mm256_or_si256(_mm256_slli_epi16(r6, 2), _mm256_srli_epi16(g6, 4));
        const __m256i b6 = _mm256_srli_epi16(c[2], 2);
        lo = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(g6, 12), _mm256_slli_epi16(b6, 6)),
                             _mm256_srli_epi16(alpha, 2));
    } else {
        hi = c[0];
        lo = _mm256_or_si256(_mm256_slli_epi16(c[1], 8), c[2]);
    }
    StoredWords<kRows>(lo, hi, a, b);
}

template <int kMode, bool kScaled, bool kFog, int kPixels, bool kRows>
__attribute__((target("avx2"), always_inline)) inline void TexelGroupBits(const TexelWrite& w, int p, __m256i& a,
                                                                          __m256i& b) {
    __m256i c[4];
    TexelGroupWords<kPixels, kRows, kScaled, kFog>(w, p, c);
    if constexpr (kMode == 0)
        BlendRgba6FromWords<kRows>(a, b, c, w.factors);
    else
        EncodeWords<kMode == 1, kRows>(w, c, a, b);
}

// The depth compare and update of a group's lanes in the same pass: kFunc is a
// compare function, or kNoDepth where the draw compares nothing (or compared
// before). The lanes a group keeps are the ones its colours are written to.
constexpr u32 kNoDepth = 8;
struct DepthWrite {
    u32* stored;
    const u32* depth;  // the batch's
    bool update;
};
// Two quads' values in the frame buffer at bases b0 and b1 (each its top row then
// its bottom one), and back. The bases come as values: a store through the frame
// buffer could otherwise be taken to change the batch's table of them.
__attribute__((target("avx2"), always_inline)) inline __m256i QuadsAt(const u32* stored, long b0, long b1) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(QuadAt(stored + b0)), QuadAt(stored + b1), 1);
}
template <bool kTwo>
__attribute__((target("avx2"), always_inline)) inline void PutQuads(u32* stored, long b0, long b1, __m256i v) {
    PutQuad(stored + b0, _mm256_castsi256_si128(v));
    if constexpr (kTwo) PutQuad(stored + b1, _mm256_extracti128_si256(v, 1));
}
// The lanes of `now` where `mask` is set, of `was` elsewhere, as the blend
// instruction itself: the compiler rewrites the intrinsic as a select on the
// mask's sign, and where the mask comes by two paths it tests that sign again
// with a compare of its own.
__attribute__((target("avx2"), always_inline)) inline __m256i Select(__m256i was, __m256i now, __m256i mask) {
    __m256i out;
    __asm__("vpblendvb %3, %2, %1, %0" : "=x"(out) : "x"(was), "x"(now), "x"(mask));
    return out;
}
// kWhole: every lane of the rows is live (liveTop and liveBottom all set), so an
// update that always passes need not read what it replaces.
template <u32 kFunc, bool kWhole>
__attribute__((target("avx2"), always_inline)) inline void DepthRowsKept(const DepthWrite& z, int base, int p,
                                                                         __m256i& liveTop, __m256i& liveBottom) {
    if constexpr (kFunc != kNoDepth) {
        __m256i* row = reinterpret_cast<__m256i*>(z.stored + base);
        __m256i* below = reinterpret_cast<__m256i*>(z.stored + base + kEfbWidth);
        __m256i dTop, dBottom;
        QuadsToRows(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(z.depth + p)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z.depth + p + 8)), dTop, dBottom);
        if constexpr (kWhole && kFunc == GX_ALWAYS) {
            if (z.update) {
                _mm256_storeu_si256(row, dTop);
                _mm256_storeu_si256(below, dBottom);
            }
        } else {
            const __m256i top = _mm256_loadu_si256(row), bottom = _mm256_loadu_si256(below);
            liveTop = DepthKept<kFunc>(top, dTop, liveTop);
            liveBottom = DepthKept<kFunc>(bottom, dBottom, liveBottom);
            if (z.update) {
                _mm256_storeu_si256(row, Select(top, dTop, liveTop));
                _mm256_storeu_si256(below, Select(bottom, dBottom, liveBottom));
            }
        }
    }
}
template <u32 kFunc, bool kTwo>
__attribute__((target("avx2"), always_inline)) inline __m256i DepthPairKept(const DepthWrite& z, long b0, long b1,
                                                                            int p, __m256i live) {
    if constexpr (kFunc == kNoDepth) {
        return live;
    } else {
        const __m256i was = QuadsAt(z.stored, b0, b1);
        const __m256i d = PairValues<kTwo>(z.depth + p);
        const __m256i kept = DepthKept<kFunc>(was, d, live);
        if (z.update) PutQuads<kTwo>(z.stored, b0, b1, Select(was, d, kept));
        return kept;
    }
}

// Four side-by-side quads from pixel p: their rows read and written whole. With
// kWhole every lane is live, and where the depth cannot fail and the colours do
// not blend nothing stored is read.
template <int kMode, bool kScaled, bool kFog, u32 kFunc, bool kWhole>
__attribute__((target("avx2"), always_inline)) inline void RowGroup(u32* stored, const TexelWrite& w,
                                                                    const DepthWrite& z, int base, int p,
                                                                    const u8* live) {
    // The row pair below is usually the next this primitive draws there: what
    // it will read is asked for now, to be at hand when it comes.
    constexpr bool kReadsDepth = kFunc != kNoDepth && !(kWhole && kFunc == GX_ALWAYS);
    constexpr bool kReadsColour = !(kWhole && kMode != 0 && (kFunc == kNoDepth || kFunc == GX_ALWAYS));
    const long below2 = base + 2 * static_cast<long>(kEfbWidth);
    if constexpr (kReadsColour) {
        _mm_prefetch(reinterpret_cast<const char*>(stored + below2), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(stored + below2 + kEfbWidth), _MM_HINT_T0);
    }
    if constexpr (kReadsDepth) {
        _mm_prefetch(reinterpret_cast<const char*>(z.stored + below2), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(z.stored + below2 + kEfbWidth), _MM_HINT_T0);
    }
    __m256i liveTop = _mm256_set1_epi32(-1), liveBottom = liveTop;
    if constexpr (!kWhole) RowLive(live + p, liveTop, liveBottom);
    DepthRowsKept<kFunc, kWhole>(z, base, p, liveTop, liveBottom);
    __m256i* row = reinterpret_cast<__m256i*>(stored + base);
    __m256i* below = reinterpret_cast<__m256i*>(stored + base + kEfbWidth);
    if constexpr (kWhole && kMode != 0 && (kFunc == kNoDepth || kFunc == GX_ALWAYS)) {
        __m256i nt, nb;
        TexelGroupBits<kMode, kScaled, kFog, 16, true>(w, p, nt, nb);
        _mm256_storeu_si256(row, nt);
        _mm256_storeu_si256(below, nb);
    } else {
        const __m256i top = _mm256_loadu_si256(row), bottom = _mm256_loadu_si256(below);
        __m256i nt = top, nb = bottom;
        TexelGroupBits<kMode, kScaled, kFog, 16, true>(w, p, nt, nb);
        if constexpr (kWhole && (kFunc == kNoDepth || kFunc == GX_ALWAYS)) {
            _mm256_storeu_si256(row, nt);
            _mm256_storeu_si256(below, nb);
        } else {
            _mm256_storeu_si256(row, Select(top, nt, liveTop));
            _mm256_storeu_si256(below, Select(bottom, nb, liveBottom));
        }
    }
}

// Quads j and j + 1 at two places (kPair), or quad j alone, written as a group.
template <int kMode, bool kScaled, bool kFog, u32 kFunc, bool kPair>
__attribute__((target("avx2"), always_inline)) inline void PairOrLoneAvx2(u32* stored, const TexelWrite& w,
                                                                          const DepthWrite& z, const int* base, int j,
                                                                          const u8* live) {
    const long b0 = base[j], b1 = kPair ? base[j + 1] : b0;
    const __m256i keep = DepthPairKept<kFunc, kPair>(z, b0, b1, 4 * j, LiveLanes<kPair>(live + 4 * j));
    const __m256i a = QuadsAt(stored, b0, b1);
    __m256i na = a, nb = a;
    TexelGroupBits<kMode, kScaled, kFog, kPair ? 8 : 4, false>(w, 4 * j, na, nb);
    PutQuads<kPair>(stored, b0, b1, Select(a, na, keep));
}

// kMode 0: the usual RGBA6 blend; 1: opaque RGBA6; 2: opaque RGB8. kScaled: some
// product is doubled (TexelWrite::twice); kFog: the draw is fogged.
template <int kMode, bool kScaled, bool kFog, u32 kFunc>
__attribute__((target("avx2"))) void TexelWritePairsAvx2(u32* stored, const Place& at, const TexelWrite& w,
                                                         const DepthWrite& z, const u8* live) {
    const int* base = at.base;
    const int quads = at.quads;
    for (int j = 0; j < quads;) {
        Group group = GroupAt(base, quads, j);
        // A large primitive's batch is mostly runs of rows: their own loop keeps
        // its values in registers.
        while (group == Group::kRow) {
            // Inside a large primitive the sixteen pixels are usually all live.
            if (_mm_testc_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(live + 4 * j)), _mm_set1_epi8(1)))
                RowGroup<kMode, kScaled, kFog, kFunc, true>(stored, w, z, base[j], 4 * j, live);
            else
                RowGroup<kMode, kScaled, kFog, kFunc, false>(stored, w, z, base[j], 4 * j, live);
            j += 4;
            if (j >= quads) return;
            group = GroupAt(base, quads, j);
        }
        if (group == Group::kFour) {
            const long b0 = base[j], b1 = base[j + 1], b2 = base[j + 2], b3 = base[j + 3];
            const __m256i keep0 = DepthPairKept<kFunc, true>(z, b0, b1, 4 * j, LiveLanes<true>(live + 4 * j));
            const __m256i keep1 = DepthPairKept<kFunc, true>(z, b2, b3, 4 * j + 8, LiveLanes<true>(live + 4 * j + 8));
            const __m256i a = QuadsAt(stored, b0, b1), b = QuadsAt(stored, b2, b3);
            __m256i na = a, nb = b;
            TexelGroupBits<kMode, kScaled, kFog, 16, false>(w, 4 * j, na, nb);
            PutQuads<true>(stored, b0, b1, Select(a, na, keep0));
            PutQuads<true>(stored, b2, b3, Select(b, nb, keep1));
            j += 4;
        } else if (group == Group::kTwo) {
            PairOrLoneAvx2<kMode, kScaled, kFog, kFunc, true>(stored, w, z, base, j, live);
            j += 2;
        } else {
            PairOrLoneAvx2<kMode, kScaled, kFog, kFunc, false>(stored, w, z, base, j, live);
            j += 1;
        }
    }
}

// A draw whose stages give a texel times the channel colour: one product stage
// (texelTimesColour), or a stage that passes its texel on and one that multiplies
// it by the colour, maybe scaling by 2 (the usual lit texture). `stage` is the one
// whose channel colour is read.
struct TexelProduct {
    bool is;
    int stage;
    bool twice[2];
};
TexelProduct TexelProductOf(const DrawSetup& s) {
    if (s.texelTimesColour) return {true, 0, {false, false}};
    if (s.numStages != 2 || s.tevRegsRead != 0 || !s.texture[0].decoded || s.zTexOp != GX_ZT_DISABLE)
        return {false, 0, {false, false}};
    const TevStage& t = s.tev[0];
    const TevStage& m = s.tev[1];
    // The first stage: d alone (a, b and c zero), the texel unswapped, into the
    // previous register, added and not scaled (a texel is 0..255: no clamp matters).
    bool ok = !t.colorSub && !t.alphaSub && t.colorShift == 0 && t.alphaShift == 0 && t.colorOut == kSlotPrev &&
              t.alphaOut == kSlotPrev + 3 && t.alphaIn[0] == kSlotZero && t.alphaIn[1] == kSlotZero &&
              t.alphaIn[2] == kSlotZero && t.alphaIn[3] == kSlotTex + 3 && t.texSwap[3] == 3;
    for (int i = 0; i < 3; ++i)
        ok = ok && t.colorIn[0][i] == kSlotZero && t.colorIn[1][i] == kSlotZero && t.colorIn[2][i] == kSlotZero &&
             t.colorIn[3][i] == kSlotTex + i && t.texSwap[i] == i;
    // The second: b the previous register times c its channel colour, a and d
    // zero, added, into the previous register; no texture read. Scaled by 2 it
    // is at most 510, which the output's clamp to a byte takes to 255 with or
    // without the stage's own clamp.
    ok = ok && m.channel >= 0 && !m.colorSub && !m.alphaSub && m.colorOut == kSlotPrev &&
         m.alphaOut == kSlotPrev + 3 && m.alphaIn[0] == kSlotZero && m.alphaIn[1] == kSlotPrev + 3 &&
         m.alphaIn[2] == kSlotRas + 3 && m.alphaIn[3] == kSlotZero;
    for (int i = 0; i < 3; ++i)
        ok = ok && m.colorIn[0][i] == kSlotZero && m.colorIn[1][i] == kSlotPrev + i && m.colorIn[2][i] == kSlotRas + i &&
             m.colorIn[3][i] == kSlotZero;
    return {ok, 1, {m.colorShift != 0, m.alphaShift != 0}};
}

// TexelProductOf a draw, looked at once a draw (each has its own serial number)
// rather than once a batch; each drawing thread keeps its own.
const TexelProduct& TexelProductFor(const DrawSetup& s) {
    thread_local u32 serial = 0;
    thread_local TexelProduct product;
    if (serial != s.serial) {
        product = TexelProductOf(s);
        serial = s.serial;
    }
    return product;
}

// Whether the draw's texel times colour and writes go as one pass (TexelWrite):
// nothing between them reads the colours but fog and the write.
bool TexelWriteApplies(const DrawSetup& s) {
    if (!kPairsAvx2 || !s.alphaAlways || !TexelProductFor(s).is) return false;
    const bool opaque = s.blend == GX_BM_NONE && s.colorUpdate && (s.alphaUpdate || s.format == GX_PF_RGB8_Z24);
    return UsualRgba6Blend(s) || opaque;
}
// Whether that pass also compares (and updates) the depth, group by group: the
// usual compare functions. Nothing else reads or writes the depth in between, so
// that is where the depth pass would have left it.
bool DepthInTexelWrite(const DrawSetup& s) {
    return s.zCompare && (s.zFunc == GX_ALWAYS || s.zFunc == GX_LEQUAL || s.zFunc == GX_LESS);
}

// Whether any live lane passes the depth compare against the stored depths, as a
// batch drawn in order would find (a lane can only pass where an earlier one
// updated if that one passed): enough to know before texturing whether the batch
// draws anything, the compare itself waiting for the write.
template <u32 kFunc>
__attribute__((target("avx2"))) bool AnyDepthPasses(const u32* stored, const Place& at, const u32* depth,
                                                    const u8* live) {
    const int quads = at.quads;
    for (int j = 0; j < quads; j += 2) {
        __m256i kept;
        if (j + 1 < quads)
            kept = DepthKept<kFunc>(GatherPair(stored, at, j, true), PairValues<true>(depth + 4 * j),
                                    LiveLanes<true>(live + 4 * j));
        else
            kept = DepthKept<kFunc>(GatherPair(stored, at, j, false), PairValues<false>(depth + 4 * j),
                                    LiveLanes<false>(live + 4 * j));
        if (!_mm256_testz_si256(kept, kept)) return true;
    }
    return false;
}
bool AnyDepthPassesOf(u32 func, const u32* stored, const Place& at, const u32* depth, const u8* live) {
    switch (func) {
        case GX_LEQUAL: return AnyDepthPasses<GX_LEQUAL>(stored, at, depth, live);
        case GX_LESS: return AnyDepthPasses<GX_LESS>(stored, at, depth, live);
        default: return AnyDepthPasses<GX_ALWAYS>(stored, at, depth, live);
    }
}

template <int kMode, bool kScaled, bool kFog>
__attribute__((target("avx2"))) void TexelWriteFogged(u32 func, u32* stored, const Place& at, const TexelWrite& w,
                                                      const DepthWrite& z, const u8* live) {
    switch (func) {
        case GX_ALWAYS: TexelWritePairsAvx2<kMode, kScaled, kFog, GX_ALWAYS>(stored, at, w, z, live); break;
        case GX_LEQUAL: TexelWritePairsAvx2<kMode, kScaled, kFog, GX_LEQUAL>(stored, at, w, z, live); break;
        case GX_LESS: TexelWritePairsAvx2<kMode, kScaled, kFog, GX_LESS>(stored, at, w, z, live); break;
        default: TexelWritePairsAvx2<kMode, kScaled, kFog, kNoDepth>(stored, at, w, z, live); break;
    }
}
template <int kMode, bool kScaled>
__attribute__((target("avx2"))) void TexelWriteScaled(u32 func, u32* stored, const Place& at, const TexelWrite& w,
                                                      const DepthWrite& z, const u8* live) {
    if (w.fog)
        TexelWriteFogged<kMode, kScaled, true>(func, stored, at, w, z, live);
    else
        TexelWriteFogged<kMode, kScaled, false>(func, stored, at, w, z, live);
}
template <int kMode>
__attribute__((target("avx2"))) void TexelWriteWith(u32 func, u32* stored, const Place& at, const TexelWrite& w,
                                                    const DepthWrite& z, const u8* live) {
    if (w.scaled)
        TexelWriteScaled<kMode, true>(func, stored, at, w, z, live);
    else
        TexelWriteScaled<kMode, false>(func, stored, at, w, z, live);
}

// withDepth: the depth compare is left to this pass (DepthInTexelWrite).
__attribute__((target("avx2"))) void WriteTexelTimesColour(const DrawSetup& s, const Pixels& px, Efb& efb,
                                                           const Place& at, const Texel* texel, int n, bool withDepth) {
    const TexelProduct& product = TexelProductFor(s);
    const TevStage& st = s.tev[product.stage];
    TexelWrite w;
    w.texel = texel;
    for (int i = 0; i < 4; ++i) w.ras[i] = px.ras[st.channel][st.rasSwap[i]];
    w.twice[0] = product.twice[0], w.twice[1] = product.twice[1];
    w.scaled = w.twice[0] || w.twice[1];
    u32 amounts[kBatchPixels];
    w.fog = nullptr;
    if (s.fog) {
        FogAmountsOf(s, px.depth, amounts, n);
        w.fog = amounts;
        for (int i = 0; i < 3; ++i) w.fogColour[i] = _mm256_set1_epi16(s.fogColor[i]);
        w.most = _mm256_set1_epi16(255);
        w.times257 = _mm256_set1_epi16(257);
    }
    const Factor sf = FactorOf(s.srcFactor), df = FactorOf(s.dstFactor);
    w.factors = BlendLanesOf(sf, df);
    w.dstAlpha = s.dstAlpha;
    w.dstAlphaWords = _mm256_set1_epi16(s.dstAlphaValue);
    const DepthWrite z{efb.depth, px.depth, s.zUpdate};
    // Always passing and kept as it is, the depth is not looked at.
    const bool looks = withDepth && (s.zFunc != GX_ALWAYS || s.zUpdate);
    const u32 func = looks ? static_cast<u32>(s.zFunc) : kNoDepth;
    if (UsualRgba6Blend(s))
        TexelWriteWith<0>(func, efb.color, at, w, z, px.live);
    else if (s.format == GX_PF_RGBA6_Z24)
        TexelWriteWith<1>(func, efb.color, at, w, z, px.live);
    else
        TexelWriteWith<2>(func, efb.color, at, w, z, px.live);
}

// Each quad's first pixel in the buffers; whether every quad lies in the frame
// buffer whole.
GXSW_PIXEL_LOOP bool PlaceQuads(const int* x, const int* y, int quads, int offsetX, int offsetY, int* base) {
    u32 outside = 0;
    for (int j = 0; j < quads; ++j) {
        const int qx = x[j] - offsetX, qy = y[j] - offsetY;
        base[j] = qy * static_cast<int>(kEfbWidth) + qx;
        outside |= static_cast<u32>(static_cast<u32>(qx) > kEfbWidth - 2) |
                   static_cast<u32>(static_cast<u32>(qy) > kEfbHeight - 2);
    }
    return outside == 0;
}

}  // namespace

void RequireDrawableFormat(const char* what) {
    if (host::GXState().pixelFormat == GX_PF_RGB565_Z16)
        OSPanic(__FILE__, __LINE__, "GX stand-in: %s in the RGB565_Z16 pixel format is not supported\n", what);
}

void ShadeBatch(const DrawSetup& s, Pixels& px) {
    Efb& efb = EFB();
    const int n = 4 * px.quads;
    // The scissor keeps live pixels in the frame buffer; the others of their quads
    // lie in it or in its margin.
    Place at;
    at.quads = px.quads;
    at.single = px.single;
    at.inside = PlaceQuads(px.x, px.y, px.quads, s.offsetX, s.offsetY, at.base) && !px.single;
    const bool fused = at.inside && TexelWriteApplies(s);
    const bool depthInWrite = fused && DepthInTexelWrite(s);
    if (s.zEarly && s.zCompare) {
        if (depthInWrite ? !AnyDepthPassesOf(s.zFunc, efb.depth, at, px.depth, px.live)
                         : !DepthStep(s, efb.depth, at, px.depth, px.live, n))
            return;
    }

    StageTexels tex[GX_MAX_TEVSTAGE];
    u8 colour[4][kBatchPixels];
    if (s.needsTexture) {
        for (int i = 0; i < s.numStages; ++i) {
            const StageTexture& st = s.texture[i];
            if (!st.decoded) continue;
            const int c = st.coord;
            float lod[kBatchQuads];
            if (st.lodMatters)
                for (int j = 0; j < px.quads; ++j)
                    lod[j] = ComputeLod(st.obj, px.dsdx[c][j], px.dtdx[c][j], px.dsdy[c][j], px.dtdy[c][j]);
            Texel texel[kBatchPixels];
            SampleQuads(*st.decoded, st.obj, px.s[c], px.t[c], st.lodMatters ? lod : nullptr, n, texel);
            if (fused) {
                // Without an alpha test the late depth compare reads nothing of the colours.
                if (!s.zEarly && s.zCompare && !depthInWrite && !DepthStep(s, efb.depth, at, px.depth, px.live, n))
                    return;
                WriteTexelTimesColour(s, px, efb, at, texel, n, depthInWrite);
                return;
            }
            if (s.texelTimesColour)
                TexelTimesColour(s, px, texel, n, colour);
            else
                Planes(texel, n, tex[i]);
        }
    }
    if (!s.texelTimesColour) Combine(s, px, tex, colour);

    // A depth texture on the last stage replaces or offsets the depth.
    const int last = s.numStages - 1;
    if (s.zTexOp != GX_ZT_DISABLE && last >= 0) {
        const bool textured = static_cast<bool>(s.texture[last].decoded);
        for (int p = 0; p < n; ++p) {
            u32 z = s.zTexBias;
            if (textured) z += u32(tex[last][0][p]) << 16 | u32(tex[last][1][p]) << 8 | u32(tex[last][2][p]);
            if (s.zTexOp == GX_ZT_ADD) z += px.depth[p];
            px.depth[p] = z > kMaxDepth ? kMaxDepth : z;
        }
    }
    AlphaStep(s, colour[3], px.live, n);
    if (!s.zEarly && s.zCompare && !DepthStep(s, efb.depth, at, px.depth, px.live, n)) return;
    if (s.colorUpdate || s.alphaUpdate) WriteStep(s, efb.color, at, px.depth, colour, px.live, n);
}

}  // namespace gxsw
