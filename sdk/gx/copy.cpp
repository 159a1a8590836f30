// Copies out of the embedded frame buffer. Each copied line is filtered from the
// line above (taps 0 and 1), itself (2 to 4) and the line below (5 and 6), out of
// 64; at an edge of the source the copy clamp repeats the edge line, otherwise the
// lines beyond the source are read from the frame buffer.
#include "sdk/gx/copy.h"

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstring>

#include "sdk/gx/bands.h"
#include "sdk/gx/efb.h"
#include "sdk/gx/pipeline.h"
#include "sdk/gx/texture.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/os.h"

namespace gxsw {

namespace {

// Vertical filter weights of the three lines, as set (or the line alone when off).
struct Filter {
    u32 w[3];
    bool identity;
};

Filter CurrentFilter() {
    const host::GXSettings& g = host::GXState();
    if (!g.verticalFilter) return {{0, 64, 0}, true};
    const u8* v = g.vfilter;
    Filter f{{u32(v[0]) + v[1], u32(v[2]) + v[3] + v[4], u32(v[5]) + v[6]}, false};
    f.identity = f.w[0] == 0 && f.w[1] == 64 && f.w[2] == 0;
    return f;
}

u8 Clamp(int v) { return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v); }

struct Source {
    u32 left, top, width, height;
    bool clampTop, clampBottom;
};

u32 LineAbove(const Source& src, u32 y) {
    if (y > src.top) return y - 1;
    if (src.clampTop || y == 0) return y;
    return y - 1;
}

u32 LineBelow(const Source& src, u32 y) {
    const u32 last = src.top + src.height - 1;
    if (y < last) return y + 1;
    if (src.clampBottom || y + 1 >= kEfbHeight) return y;
    return y + 1;
}

// A line of pixels as arrays of red, green, blue and alpha (0..255 each; 16 bits
// so that twice as many go through a vector instruction).
struct Line {
    s16 c[4][kEfbWidth];
};

// Source line y decoded over `width` pixels from `left`.
GXSW_PIXEL_LOOP void DecodeLine(GXPixelFmt format, u32 left, u32 width, u32 y, Line& out) {
    const u32* c = EFB().color + y * kEfbWidth + left;
    if (format == GX_PF_RGBA6_Z24) {
        for (int i = 0; i < 4; ++i)
            for (u32 x = 0; x < width; ++x) out.c[i][x] = Widen6(c[x] >> (18 - 6 * i) & 63);
    } else {
        for (int i = 0; i < 3; ++i)
            for (u32 x = 0; x < width; ++x) out.c[i][x] = static_cast<s16>(c[x] >> (16 - 8 * i) & 255);
        for (u32 x = 0; x < width; ++x) out.c[3][x] = 255;
    }
}

// Source line y through the vertical filter, over `width` pixels from `left`.
GXSW_PIXEL_LOOP void FilteredLine(const Source& src, const Filter& f, GXPixelFmt format, u32 left, u32 width, u32 y,
                                  Line& out) {
    DecodeLine(format, left, width, y, out);
    if (f.identity) return;
    Line above, below;
    DecodeLine(format, left, width, LineAbove(src, y), above);
    DecodeLine(format, left, width, LineBelow(src, y), below);
    for (int i = 0; i < 4; ++i)
        for (u32 x = 0; x < width; ++x) {
            const int v = (static_cast<int>(f.w[0]) * above.c[i][x] + static_cast<int>(f.w[1]) * out.c[i][x] +
                           static_cast<int>(f.w[2]) * below.c[i][x] + 32) >> 6;
            out.c[i][x] = static_cast<s16>(v < 255 ? v : 255);
        }
}

// Three decoded source lines through the vertical filter.
GXSW_PIXEL_LOOP void FilterLines(const Filter& f, const Line& above, const Line& mid, const Line& below, u32 width,
                                 Line& out) {
    for (int i = 0; i < 4; ++i)
        for (u32 x = 0; x < width; ++x) {
            const int v = (static_cast<int>(f.w[0]) * above.c[i][x] + static_cast<int>(f.w[1]) * mid.c[i][x] +
                           static_cast<int>(f.w[2]) * below.c[i][x] + 32) >> 6;
            out.c[i][x] = static_cast<s16>(v < 255 ? v : 255);
        }
}

// DecodeLine, or its faster form where the host has one.
void DecodeSourceLine(GXPixelFmt format, u32 left, u32 width, u32 y, Line& out);

// Source lines decoded for a filtered copy, kept for the next output lines: each
// source line is read for three of them, and decoding it is most of the work.
// Four lines, the one used longest ago making room: the three a line asks for are
// never the one that goes.
struct DecodedLines {
    Line line[4];
    u32 tag[4] = {~0u, ~0u, ~0u, ~0u};
    u32 used[4] = {};
    u32 clock = 0;
    const Line& Get(GXPixelFmt format, u32 left, u32 width, u32 y) {
        ++clock;
        int oldest = 0;
        for (int i = 0; i < 4; ++i) {
            if (tag[i] == y) {
                used[i] = clock;
                return line[i];
            }
            if (used[i] < used[oldest]) oldest = i;
        }
        DecodeSourceLine(format, left, width, y, line[oldest]);
        tag[oldest] = y;
        used[oldest] = clock;
        return line[oldest];
    }
};

// One line of the display copy: studio-range luminance a pixel, the colour
// differences averaged over each pair.
GXSW_PIXEL_LOOP void ToYUV(const Line& in, u32 width, u8* out) {
    // The sums fit 16 bits (luminance's unsigned, the differences' signed), so the
    // vector code can work in 16-bit lanes.
    s16 y[kEfbWidth], u[kEfbWidth], v[kEfbWidth];
    for (u32 x = 0; x < width; ++x) {
        const int r = in.c[0][x], g = in.c[1][x], b = in.c[2][x];
        y[x] = static_cast<s16>((static_cast<u16>(66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        u[x] = static_cast<s16>((static_cast<s16>(-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
        v[x] = static_cast<s16>((static_cast<s16>(112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
    for (u32 x = 0; x + 1 < width; x += 2) {
        out[x * 2 + 0] = Clamp(y[x]);
        out[x * 2 + 1] = Clamp((u[x] + u[x + 1]) / 2);
        out[x * 2 + 2] = Clamp(y[x + 1]);
        out[x * 2 + 3] = Clamp((v[x] + v[x + 1]) / 2);
    }
}

#if defined(__x86_64__)
// DecodeLine and ToYUV of an RGBA6 line in one pass, eight pixels at a time, where
// the host has AVX2: the same integers (no sum leaves its 16 bits, so 32-bit lanes
// give them as they are; the averaged differences are never negative and every
// value is inside 16..240, so the halving is a shift and the clamps change nothing).
#define GXSW_COPY_AVX2 1
const bool kCopyAvx2 = HostVectors() >= Vectors::kAvx2;

// A channel of eight RGBA6 pixels widened to 8 bits.
__attribute__((target("avx2"), always_inline)) inline __m256i Widen6Lanes(__m256i bits, int shift) {
    const __m256i v = _mm256_and_si256(_mm256_srli_epi32(bits, shift), _mm256_set1_epi32(63));
    return _mm256_or_si256(_mm256_slli_epi32(v, 2), _mm256_srli_epi32(v, 4));
}

// kr r + kg g + kb b of eight pixels.
__attribute__((target("avx2"), always_inline)) inline __m256i Weigh(__m256i r, __m256i g, __m256i b, int kr, int kg,
                                                                    int kb) {
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(kr)),
                                             _mm256_mullo_epi32(g, _mm256_set1_epi32(kg))),
                            _mm256_mullo_epi32(b, _mm256_set1_epi32(kb)));
}

// Sixteen pixels in 16-bit lanes, as ToYUV's sums fit them: the lanes hold pixels
// 0-3 and 8-11 in the low half, 4-7 and 12-15 in the high one, every pair together.
__attribute__((target("avx2"), always_inline)) inline __m256i Widen6Words(__m256i v) {
    return _mm256_or_si256(_mm256_slli_epi16(v, 2), _mm256_srli_epi16(v, 4));
}

// kr r + kg g + kb b + 128 of sixteen pixels, wrapping as 16-bit sums do.
__attribute__((target("avx2"), always_inline)) inline __m256i WeighWords(__m256i r, __m256i g, __m256i b, s16 kr, s16 kg,
                                                                         s16 kb) {
    const __m256i rg = _mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(kr)),
                                        _mm256_mullo_epi16(g, _mm256_set1_epi16(kg)));
    return _mm256_add_epi16(rg, _mm256_add_epi16(_mm256_mullo_epi16(b, _mm256_set1_epi16(kb)), _mm256_set1_epi16(128)));
}

// Sixteen pixels' eight-bit components in words to eight pairs' YUYV words, in the
// pixels' order within each 128-bit half. Luminance's sum is unsigned, the
// differences' signed; all three exact in 16 bits.
__attribute__((target("avx2"), always_inline)) inline __m256i YuvPairWords(__m256i r, __m256i g, __m256i b) {
    const __m256i half16 = _mm256_set1_epi16(128), sixteen = _mm256_set1_epi16(16), ones = _mm256_set1_epi16(1);
    const __m256i y = _mm256_add_epi16(_mm256_srli_epi16(WeighWords(r, g, b, 66, 129, 25), 8), sixteen);
    const __m256i u = _mm256_add_epi16(_mm256_srai_epi16(WeighWords(r, g, b, -38, -74, 112), 8), half16);
    const __m256i v = _mm256_add_epi16(_mm256_srai_epi16(WeighWords(r, g, b, 112, -94, -18), 8), half16);
    // A pair's 32-bit lane: Y0 and Y1 in bytes 0 and 2 already; the halved sums between.
    const __m256i uu = _mm256_srli_epi32(_mm256_madd_epi16(u, ones), 1);
    const __m256i vv = _mm256_srli_epi32(_mm256_madd_epi16(v, ones), 1);
    return _mm256_or_si256(y, _mm256_or_si256(_mm256_slli_epi32(uu, 8), _mm256_slli_epi32(vv, 24)));
}

__attribute__((target("avx2"))) void YuvLineRgba6Avx2(const u32* c, u32 width, u8* out) {
    const __m256i half = _mm256_set1_epi32(128);
    const __m256i low = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
    u32 x = 0;
    {
        const __m256i word = _mm256_set1_epi32(0xFFFF), six = _mm256_set1_epi16(63), top2 = _mm256_set1_epi16(3);
        for (; x + 16 <= width; x += 16) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x + 8));
            // Bits 0-15 and 16-23 of each pixel.
            const __m256i lo = _mm256_packus_epi32(_mm256_and_si256(a, word), _mm256_and_si256(b, word));
            const __m256i hi = _mm256_packus_epi32(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16));
            const __m256i r = Widen6Words(_mm256_and_si256(_mm256_srli_epi16(hi, 2), six));
            const __m256i g =
                Widen6Words(_mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(hi, top2), 4), _mm256_srli_epi16(lo, 12)));
            const __m256i bl = Widen6Words(_mm256_and_si256(_mm256_srli_epi16(lo, 6), six));
            const __m256i words = YuvPairWords(r, g, bl);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x), _mm256_permute4x64_epi64(words, 0xD8));
        }
    }
    for (; x + 8 <= width; x += 8) {
        const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x));
        const __m256i r = Widen6Lanes(bits, 18), g = Widen6Lanes(bits, 12), b = Widen6Lanes(bits, 6);
        const __m256i y = _mm256_add_epi32(_mm256_srli_epi32(_mm256_add_epi32(Weigh(r, g, b, 66, 129, 25), half), 8),
                                           _mm256_set1_epi32(16));
        const __m256i u =
            _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(Weigh(r, g, b, -38, -74, 112), half), 8), half);
        const __m256i v =
            _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(Weigh(r, g, b, 112, -94, -18), half), 8), half);
        // Each pair of pixels in a 64-bit lane: Y0, (U0 + U1) / 2, Y1, (V0 + V1) / 2.
        const __m256i yy = _mm256_or_si256(y, _mm256_srli_epi64(y, 16));
        const __m256i uu = _mm256_srli_epi32(_mm256_add_epi32(u, _mm256_srli_epi64(u, 32)), 1);
        const __m256i vv = _mm256_srli_epi32(_mm256_add_epi32(v, _mm256_srli_epi64(v, 32)), 1);
        const __m256i words = _mm256_or_si256(yy, _mm256_or_si256(_mm256_slli_epi32(uu, 8), _mm256_slli_epi32(vv, 24)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(words, low)));
    }
    if (x + 1 < width) {
        // The last few pixels as DecodeLine and ToYUV work them.
        Line rest;
        const u32 left = width - x;
        for (int i = 0; i < 4; ++i)
            for (u32 k = 0; k < left; ++k) rest.c[i][k] = Widen6(c[x + k] >> (18 - 6 * i) & 63);
        ToYUV(rest, left, out + 2 * x);
    }
}

// YuvLineRgba6Avx2 sixteen pixels at a time where the host has AVX-512 (this
// compiler's AVX-512 headers fill unused lanes from a deliberately undefined
// value, which its uninitialised-use warnings take for a fault).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"), always_inline)) inline __m512i Widen6Lanes16(__m512i bits, unsigned shift) {
    const __m512i v = _mm512_and_si512(_mm512_srli_epi32(bits, shift), _mm512_set1_epi32(63));
    return _mm512_or_si512(_mm512_slli_epi32(v, 2), _mm512_srli_epi32(v, 4));
}

__attribute__((target("avx512f"), always_inline)) inline __m512i Weigh16(__m512i r, __m512i g, __m512i b, int kr, int kg,
                                                                         int kb) {
    return _mm512_add_epi32(_mm512_add_epi32(_mm512_mullo_epi32(r, _mm512_set1_epi32(kr)),
                                             _mm512_mullo_epi32(g, _mm512_set1_epi32(kg))),
                            _mm512_mullo_epi32(b, _mm512_set1_epi32(kb)));
}

__attribute__((target("avx512f"))) void YuvLineRgba6Avx512(const u32* c, u32 width, u8* out) {
    const __m512i half = _mm512_set1_epi32(128);
    u32 x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m512i bits = _mm512_loadu_si512(c + x);
        const __m512i r = Widen6Lanes16(bits, 18), g = Widen6Lanes16(bits, 12), b = Widen6Lanes16(bits, 6);
        const __m512i y = _mm512_add_epi32(_mm512_srli_epi32(_mm512_add_epi32(Weigh16(r, g, b, 66, 129, 25), half), 8),
                                           _mm512_set1_epi32(16));
        const __m512i u =
            _mm512_add_epi32(_mm512_srai_epi32(_mm512_add_epi32(Weigh16(r, g, b, -38, -74, 112), half), 8), half);
        const __m512i v =
            _mm512_add_epi32(_mm512_srai_epi32(_mm512_add_epi32(Weigh16(r, g, b, 112, -94, -18), half), 8), half);
        const __m512i yy = _mm512_or_si512(y, _mm512_srli_epi64(y, 16));
        const __m512i uu = _mm512_srli_epi32(_mm512_add_epi32(u, _mm512_srli_epi64(u, 32)), 1);
        const __m512i vv = _mm512_srli_epi32(_mm512_add_epi32(v, _mm512_srli_epi64(v, 32)), 1);
        const __m512i words = _mm512_or_si512(yy, _mm512_or_si512(_mm512_slli_epi32(uu, 8), _mm512_slli_epi32(vv, 24)));
        // The low word of each pair's 64-bit lane.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x), _mm512_cvtepi64_epi32(words));
    }
    YuvLineRgba6Avx2(c + x, width - x, out + 2 * x);
}
#pragma GCC diagnostic pop

const bool kCopyAvx512 = HostVectors() >= Vectors::kAvx512;

// FilterLines sixteen pixels at a time in 16-bit lanes where the host has AVX2:
// with taps that add up to at most 256 no sum of 0..255 values leaves 16 bits.
bool FilterFitsWords(const Filter& f) { return f.w[0] + f.w[1] + f.w[2] <= 256; }
__attribute__((target("avx2"))) void FilterLinesAvx2(const Filter& f, const Line& above, const Line& mid,
                                                    const Line& below, u32 width, Line& out) {
    const __m256i w0 = _mm256_set1_epi16(static_cast<s16>(f.w[0])), w1 = _mm256_set1_epi16(static_cast<s16>(f.w[1]));
    const __m256i w2 = _mm256_set1_epi16(static_cast<s16>(f.w[2]));
    const __m256i half = _mm256_set1_epi16(32), most = _mm256_set1_epi16(255);
    const u32 whole = width & ~15u;
    for (int i = 0; i < 4; ++i) {
        for (u32 x = 0; x < whole; x += 16) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above.c[i] + x));
            const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid.c[i] + x));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below.c[i] + x));
            const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, w0), _mm256_mullo_epi16(m, w1)),
                                                 _mm256_add_epi16(_mm256_mullo_epi16(b, w2), half));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.c[i] + x),
                                _mm256_min_epu16(_mm256_srli_epi16(sum, 6), most));
        }
        for (u32 x = whole; x < width; ++x) {
            const int v = (static_cast<int>(f.w[0]) * above.c[i][x] + static_cast<int>(f.w[1]) * mid.c[i][x] +
                           static_cast<int>(f.w[2]) * below.c[i][x] + 32) >> 6;
            out.c[i][x] = static_cast<s16>(v < 255 ? v : 255);
        }
    }
}

// ToYUV sixteen pixels at a time where the host has AVX2, from the line's 16-bit
// components in pixel order (so each pair's 32-bit lane is already in place); the
// same integers as YuvLineRgba6Avx2 works, the last pixels as ToYUV does.
__attribute__((target("avx2"))) void ToYuvAvx2(const Line& in, u32 width, u8* out) {
    u32 x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.c[0] + x));
        const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.c[1] + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.c[2] + x));
        const __m256i words = YuvPairWords(r, g, b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x), words);
    }
    if (x + 1 < width) {
        Line rest;
        for (int i = 0; i < 4; ++i)
            for (u32 k = x; k < width; ++k) rest.c[i][k - x] = in.c[i][k];
        ToYUV(rest, width - x, out + 2 * x);
    }
}

// DecodeLine of an RGBA6 line sixteen pixels at a time where the host has AVX2:
// each channel's six bits widened in 16-bit lanes, put back in pixel order.
__attribute__((target("avx2"))) void DecodeLineRgba6Avx2(u32 left, u32 width, u32 y, Line& out) {
    const u32* c = EFB().color + y * kEfbWidth + left;
    const __m256i word = _mm256_set1_epi32(0xFFFF), six = _mm256_set1_epi16(63), top2 = _mm256_set1_epi16(3);
    u32 x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x + 8));
        const __m256i lo = _mm256_packus_epi32(_mm256_and_si256(a, word), _mm256_and_si256(b, word));
        const __m256i hi = _mm256_packus_epi32(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16));
        const __m256i channel[4] = {
            _mm256_and_si256(_mm256_srli_epi16(hi, 2), six),
            _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(hi, top2), 4), _mm256_srli_epi16(lo, 12)),
            _mm256_and_si256(_mm256_srli_epi16(lo, 6), six), _mm256_and_si256(lo, six)};
        for (int i = 0; i < 4; ++i)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.c[i] + x),
                                _mm256_permute4x64_epi64(Widen6Words(channel[i]), 0xD8));
    }
    for (; x < width; ++x)
        for (int i = 0; i < 4; ++i) out.c[i][x] = Widen6(c[x] >> (18 - 6 * i) & 63);
}

__attribute__((target("avx2"))) void FillWordsAvx2(u32* from, u32* to, u32 value) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
    for (; to - from >= 8; from += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(from), v);
    for (; from < to; ++from) *from = value;
}
#endif

void DecodeSourceLine(GXPixelFmt format, u32 left, u32 width, u32 y, Line& out) {
#if GXSW_COPY_AVX2
    if (kCopyAvx2 && format == GX_PF_RGBA6_Z24) {
        DecodeLineRgba6Avx2(left, width, y, out);
        return;
    }
#endif
    DecodeLine(format, left, width, y, out);
}

void Store16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}

// Words set to one value, as std::fill does, eight at a time where the host has
// AVX2 (this unit is otherwise built for the baseline's sixteen-byte vectors).
void FillWords(u32* from, u32* to, u32 value) {
#if GXSW_COPY_AVX2
    if (kCopyAvx2) {
        FillWordsAvx2(from, to, value);
        return;
    }
#endif
    std::fill(from, to, value);
}

struct TileShape {
    u32 w, h, bytes;
};

// The clear after a copy, over a rectangle (within the frame buffer), a row at a time.
struct Clearing {
    GXPixelFmt format;
    GXColor clear;
    bool color, alpha, depth;
    u32 filled, z;
    u32 left, top, right, bottom;

    Clearing(u32 x, u32 y, u32 width, u32 height) {
        const host::GXSettings& g = host::GXState();
        const host::GXPixelState& p = host::GXPixel();
        format = g.pixelFormat;
        clear = g.copyClearColor;
        color = p.colorUpdate, alpha = p.alphaUpdate, depth = p.zUpdate;
        filled = EncodeColor(clear, format), z = g.copyClearZ;
        left = x < kEfbWidth ? x : kEfbWidth;
        top = y < kEfbHeight ? y : kEfbHeight;
        right = x < kEfbWidth && width < kEfbWidth - x ? x + width : kEfbWidth;
        bottom = y < kEfbHeight && height < kEfbHeight - y ? y + height : kEfbHeight;
    }

    void Row(u32 y) const {
        if (y < top || y >= bottom) return;
        Efb& efb = EFB();
        u32* c = efb.color + y * kEfbWidth;
        if (color && alpha) {
            FillWords(c + left, c + right, filled);
        } else if (color || alpha) {
            for (u32 x = left; x < right; ++x) {
                GXColor v = DecodeColor(c[x], format);
                if (color) v.r = clear.r, v.g = clear.g, v.b = clear.b;
                if (alpha) v.a = clear.a;
                c[x] = EncodeColor(v, format);
            }
        }
        if (depth) FillWords(efb.depth + y * kEfbWidth + left, efb.depth + y * kEfbWidth + right, z);
    }
};

}  // namespace

void ClearRect(u32 left, u32 top, u32 width, u32 height) {
    const Clearing c(left, top, width, height);
    if (c.left >= c.right || c.top >= c.bottom) return;
    RunRows(static_cast<int>(c.top), static_cast<int>(c.bottom), [&c](int y0, int y1) {
        for (u32 y = static_cast<u32>(y0); y < static_cast<u32>(y1); ++y) c.Row(y);
    });
}

void CopyDisplay(void* dest, bool clear, u32 yStep) {
    FinishDrawing();
    const host::GXSettings& g = host::GXState();
    RequireDrawableFormat("the display copy");
    if (g.dispCopyGamma != GX_GM_1_0)
        OSPanic(__FILE__, __LINE__, "GX stand-in: display copy gamma %d is not supported\n", g.dispCopyGamma);
    const host::GXPixelState& p = host::GXPixel();
    const Source src{g.dispCopySrc[0], g.dispCopySrc[1], g.dispCopySrc[2], g.dispCopySrc[3],
                     (p.copyClamp & GX_CLAMP_TOP) != 0, (p.copyClamp & GX_CLAMP_BOTTOM) != 0};
    const Filter f = CurrentFilter();
    const GXPixelFmt format = g.pixelFormat;
    const u32 stride = g.dispCopyDstWidth * 2;
    const u32 lines = src.height * 256 / yStep;
    u8* out = static_cast<u8*>(dest);
    // Where each line reads its own source line and no other, that line is cleared
    // as soon as it is read, while it is still at hand.
    const bool clearEach = clear && f.identity && yStep == 256;
    const Clearing c(src.left, src.top, src.width, src.height);
    // Lines written are independent of each other: the drawing threads share them.
#if GXSW_COPY_AVX2
    const bool direct = kCopyAvx2 && format == GX_PF_RGBA6_Z24 && f.identity;
#else
    const bool direct = false;
#endif
    RunRows(0, static_cast<int>(lines), [&](int y0, int y1) {
        Line line;
        DecodedLines decoded;
        for (u32 y = static_cast<u32>(y0); y < static_cast<u32>(y1); ++y) {
            const u32 from = src.top + (y * yStep) / 256;
#if GXSW_COPY_AVX2
            if (direct) {
                if (kCopyAvx512)
                    YuvLineRgba6Avx512(EFB().color + from * kEfbWidth + src.left, src.width, out + y * stride);
                else
                    YuvLineRgba6Avx2(EFB().color + from * kEfbWidth + src.left, src.width, out + y * stride);
                if (clearEach) c.Row(src.top + y);
                continue;
            }
#endif
            if (f.identity) {
                FilteredLine(src, f, format, src.left, src.width, from, line);
            } else {
                const Line& above = decoded.Get(format, src.left, src.width, LineAbove(src, from));
                const Line& mid = decoded.Get(format, src.left, src.width, from);
                const Line& below = decoded.Get(format, src.left, src.width, LineBelow(src, from));
#if GXSW_COPY_AVX2
                if (kCopyAvx2 && FilterFitsWords(f)) {
                    FilterLinesAvx2(f, above, mid, below, src.width, line);
                    ToYuvAvx2(line, src.width, out + y * stride);
                    if (clearEach) c.Row(src.top + y);
                    continue;
                }
#endif
                FilterLines(f, above, mid, below, src.width, line);
            }
            ToYUV(line, src.width, out + y * stride);
            if (clearEach) c.Row(src.top + y);
        }
    });
    if (clear && !clearEach) ClearRect(src.left, src.top, src.width, src.height);
}

void CopyTexture(void* dest, bool clear) {
    FinishDrawing();
    const host::GXSettings& g = host::GXState();
    const host::GXPixelState& p = host::GXPixel();
    RequireDrawableFormat("a texture copy");
    const Source src{p.texCopySrc[0], p.texCopySrc[1], p.texCopySrc[2], p.texCopySrc[3],
                     (p.copyClamp & GX_CLAMP_TOP) != 0, (p.copyClamp & GX_CLAMP_BOTTOM) != 0};
    const bool depth = p.texCopyFormat == GX_TF_Z24X8;
    const Filter f = depth ? Filter{{0, 64, 0}, true} : CurrentFilter();
    // A half-size copy averages each 2 x 2 block.
    const u32 box = p.texCopyMipmap ? 2 : 1;
    const u32 w = src.width / box, h = src.height / box;
    const TileShape t = p.texCopyFormat == GX_TF_RGB565 ? TileShape{4, 4, 32} : TileShape{4, 4, 64};
    const u32 tilesAcross = (p.texCopyDstWidth + t.w - 1) / t.w;
    u8* out = static_cast<u8*>(dest);
    const Efb& efb = EFB();
    Line line[2];
    for (u32 y = 0; y < h; ++y) {
        for (u32 dy = 0; dy < box; ++dy) {
            const u32 sy = src.top + y * box + dy;
            if (!depth) {
                FilteredLine(src, f, g.pixelFormat, src.left, w * box, sy, line[dy]);
                continue;
            }
            // A depth copy keeps its top byte where red goes.
            for (u32 x = 0; x < w * box; ++x) {
                const u32 z = efb.depth[sy * kEfbWidth + src.left + x];
                line[dy].c[0][x] = static_cast<s16>(z >> 16), line[dy].c[1][x] = static_cast<s16>(z >> 8 & 255);
                line[dy].c[2][x] = static_cast<s16>(z & 255), line[dy].c[3][x] = 255;
            }
        }
        for (u32 x = 0; x < w; ++x) {
            u32 sum[4] = {};
            for (u32 dy = 0; dy < box; ++dy)
                for (u32 dx = 0; dx < box; ++dx)
                    for (int i = 0; i < 4; ++i) sum[i] += static_cast<u32>(line[dy].c[i][x * box + dx]);
            const u32 n = box * box;
            const u32 r = sum[0] / n, gr = sum[1] / n, b = sum[2] / n, a = sum[3] / n;
            u8* tile = out + ((y / t.h) * tilesAcross + x / t.w) * t.bytes;
            const u32 i = (y % t.h) * t.w + x % t.w;
            if (p.texCopyFormat == GX_TF_RGB565) {
                Store16(tile + i * 2, (r >> 3) << 11 | (gr >> 2) << 5 | (b >> 3));
            } else {
                // Alpha and red pairs in the first half of the tile, green and blue in
                // the second.
                tile[i * 2] = static_cast<u8>(a);
                tile[i * 2 + 1] = static_cast<u8>(r);
                tile[32 + i * 2] = static_cast<u8>(gr);
                tile[32 + i * 2 + 1] = static_cast<u8>(b);
            }
        }
    }
    const u32 rows = (p.texCopyDstHeight + t.h - 1) / t.h;
    InvalidateRange(dest, tilesAcross * rows * t.bytes);
    if (clear) ClearRect(src.left, src.top, src.width, src.height);
}

}  // namespace gxsw
