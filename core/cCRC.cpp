// CRC-32 folding. Where the CPU multiplies without carries, runs of 64 bytes and more
// are folded 64 bytes a step with that multiply and reduced once at the end. Elsewhere,
// and for the short tail, sliced tables serve (16 bytes per step, one lookup per byte,
// no dependency between the lookups of a step), and long runs are braided into eight
// lanes of 8-byte words whose registers advance independently and are merged in the
// last block. All tables are built at compile time; the first is the byte table.
#include "core/cCRC.h"

#include <cmath>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define CRC_HAVE_CLMUL 1
#include <immintrin.h>
#endif

namespace {

constexpr int kSlices = 16;
constexpr int kLanes = 8;
constexpr int kWord = 8;
constexpr int kBlock = kLanes * kWord;
// Below this the braid's merge costs more than it saves.
constexpr long kBraidMin = 256;

struct Tables {
    // slice[k][i]: the register after byte i followed by k zero bytes.
    uint32_t slice[kSlices][256];
    // braid[k][i]: the register after byte i at offset k of a lane's word, carried to
    // the start of that lane's next word one block later (kBlock - k - 1 zero bytes).
    uint32_t braid[kWord][256];
};

constexpr Tables MakeTables() {
    Tables s{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        s.slice[0][i] = c;
    }
    for (int k = 1; k < kSlices; ++k)
        for (int i = 0; i < 256; ++i) s.slice[k][i] = (s.slice[k - 1][i] >> 8) ^ s.slice[0][s.slice[k - 1][i] & 0xFF];
    for (int k = 0; k < kWord; ++k)
        for (int i = 0; i < 256; ++i) {
            uint32_t r = s.slice[0][i];
            for (int z = 0; z < kBlock - k - 1; ++z) r = (r >> 8) ^ s.slice[0][r & 0xFF];
            s.braid[k][i] = r;
        }
    return s;
}

alignas(64) constexpr Tables kTables = MakeTables();

// Little-endian words, whatever the host order.
inline uint32_t Load32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t Load64(const unsigned char* p) { return uint64_t(Load32(p)) | uint64_t(Load32(p + 4)) << 32; }

uint32_t FoldSliced(uint32_t r, const unsigned char* p, long n) {
    const auto& t = kTables.slice;
    while (n >= 16) {
        uint32_t a = Load32(p) ^ r;
        uint32_t b = Load32(p + 4);
        uint32_t c = Load32(p + 8);
        uint32_t d = Load32(p + 12);
        r = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
            t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        p += 16;
        n -= 16;
    }
    while (n-- > 0) r = (r >> 8) ^ t[0][(r ^ *p++) & 0xFF];
    return r;
}

#if CRC_HAVE_CLMUL

// Folding constants over the reflected polynomial: x^n mod P bit-reversed in 32 bits
// and moved up one place (the multiply of reversed operands lands one bit low).
constexpr uint64_t XPowModP(int n) {
    uint64_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x100000000ull) r ^= 0x104C11DB7ull;
    }
    return r;
}
constexpr uint64_t Reverse(uint64_t v, int bits) {
    uint64_t r = 0;
    for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1) << (bits - 1 - i);
    return r;
}
constexpr uint64_t FoldConstant(int n) { return Reverse(XPowModP(n), 32) << 1; }
// floor(x^64 / P), reversed in 33 bits: the Barrett reduction's quotient estimate.
constexpr uint64_t BarrettMu() {
    uint64_t num[2] = {0, 1};  // x^64 as 65 bits
    uint64_t q = 0;
    for (int i = 64; i >= 32; --i) {
        const bool set = i == 64 ? (num[1] & 1) : ((num[0] >> i) & 1);
        if (!set) continue;
        q |= uint64_t(1) << (i - 32);
        const int sh = i - 32;  // P << sh
        const uint64_t lo = 0x104C11DB7ull << sh;
        const uint64_t hi = sh ? 0x104C11DB7ull >> (64 - sh) : 0;
        num[0] ^= lo;
        num[1] ^= hi;
    }
    return Reverse(q, 33);
}

constexpr uint64_t kFold4[2] = {FoldConstant(4 * 128 + 32), FoldConstant(4 * 128 - 32)};
constexpr uint64_t kFold1[2] = {FoldConstant(128 + 32), FoldConstant(128 - 32)};
constexpr uint64_t kFold64 = FoldConstant(64);
constexpr uint64_t kBarrett[2] = {Reverse(0x104C11DB7ull, 33), BarrettMu()};

// Carries a lane forward past the distance its constants stand for, onto `next`.
__attribute__((target("pclmul,sse4.1"), always_inline)) inline __m128i Fold16(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The register after n bytes, n a multiple of 16 and at least 64: four 128-bit lanes
// are folded forward 64 bytes a step, then into one lane, which takes the remaining
// 16-byte groups; the 128 bits left are cut to 64 and reduced to 32 by Barrett.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldClmul(uint32_t r, const unsigned char* p, long n) {
    const __m128i k4 = _mm_set_epi64x(static_cast<long long>(kFold4[1]), static_cast<long long>(kFold4[0]));
    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(r)));
    p += 64;
    n -= 64;
    while (n >= 64) {
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i y2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i y3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i y4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
        x1 = Fold16(x1, k4, y1);
        x2 = Fold16(x2, k4, y2);
        x3 = Fold16(x3, k4, y3);
        x4 = Fold16(x4, k4, y4);
        p += 64;
        n -= 64;
    }
    const __m128i k1 = _mm_set_epi64x(static_cast<long long>(kFold1[1]), static_cast<long long>(kFold1[0]));
    x1 = Fold16(x1, k1, x2);
    x1 = Fold16(x1, k1, x3);
    x1 = Fold16(x1, k1, x4);
    while (n >= 16) {
        x1 = Fold16(x1, k1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        n -= 16;
    }
    // 128 bits to 64: the low half moves past the high half, then the low 32 bits of
    // what is left move past the rest.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x2 = _mm_clmulepi64_si128(x1, k1, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low32);
    x1 = _mm_clmulepi64_si128(x1, _mm_cvtsi64_si128(static_cast<long long>(kFold64)), 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // Barrett: estimate the quotient with mu, multiply it back by P, and subtract.
    const __m128i kb = _mm_set_epi64x(static_cast<long long>(kBarrett[1]), static_cast<long long>(kBarrett[0]));
    x2 = _mm_and_si128(x1, low32);
    x2 = _mm_clmulepi64_si128(x2, kb, 0x10);
    x2 = _mm_and_si128(x2, low32);
    x2 = _mm_clmulepi64_si128(x2, kb, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool DetectClmul() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

// Decided once; a CRC taken during static start-up before this is set uses the
// tables, which give the same value.
bool s_clmul = DetectClmul();

#endif

// Multiply folding pays for its final reduction from here on.
constexpr long kClmulMin = 64;

// The register after the bytes; neither end is inverted here.
uint32_t Fold(uint32_t r, const unsigned char* p, long n) {
#if CRC_HAVE_CLMUL
    if (s_clmul && n >= kClmulMin) {
        const long whole = n & ~15L;
        r = FoldClmul(r, p, whole);
        return FoldSliced(r, p + whole, n - whole);
    }
#endif
    if (n >= kBraidMin) {
        // A register is the same as zero register with its bytes XORed into the data
        // that follows, so each lane carries its register into its own next word.
        const auto& t = kTables.braid;
        uint64_t lane[kLanes] = {r};
        const long blocks = n / kBlock;
        for (long b = 0; b < blocks - 1; ++b, p += kBlock) {
            uint64_t w[kLanes];
#pragma GCC unroll 8
            for (int j = 0; j < kLanes; ++j) w[j] = Load64(p + j * kWord) ^ lane[j];
#pragma GCC unroll 8
            for (int j = 0; j < kLanes; ++j) {
                uint32_t x = t[0][w[j] & 0xFF];
#pragma GCC unroll 8
                for (int k = 1; k < kWord; ++k) x ^= t[k][(w[j] >> (8 * k)) & 0xFF];
                lane[j] = x;
            }
        }
        // The last whole block takes every lane's register and is folded in order.
        unsigned char last[kBlock];
        for (int j = 0; j < kLanes; ++j) {
            const uint64_t x = Load64(p + j * kWord) ^ lane[j];
            for (int k = 0; k < kWord; ++k) last[j * kWord + k] = static_cast<unsigned char>(x >> (8 * k));
        }
        r = FoldSliced(0, last, kBlock);
        p += kBlock;
        n -= blocks * kBlock;
    }
    return FoldSliced(r, p, n);
}

}  // namespace

const uint32_t cCRC::s_nCRCTable[256] = {
#define ROW(i)                                                                          \
    kTables.slice[0][i], kTables.slice[0][i + 1], kTables.slice[0][i + 2], kTables.slice[0][i + 3], \
        kTables.slice[0][i + 4], kTables.slice[0][i + 5], kTables.slice[0][i + 6], kTables.slice[0][i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

uint32_t cCRC::Calc(const void* data, int length, uint32_t seed) {
    if (length <= 0 || !data) return ~seed;
    return ~Fold(seed, static_cast<const unsigned char*>(data), length);
}

uint32_t cCRC::Calc(const void* data, int fromBit, int toBit, uint32_t seed) {
    if (fromBit < 0) fromBit = 0;
    if (toBit <= fromBit || !data) return seed;
    const unsigned char* p = static_cast<const unsigned char*>(data) + (fromBit >> 3);
    const int shift = fromBit & 7;
    long whole = (static_cast<long>(toBit) - fromBit) >> 3;
    const int rest = (toBit - fromBit) & 7;
    uint32_t r = seed;
    if (shift == 0) {
        r = Fold(r, p, whole);
        p += whole;
    } else {
        // Realign through a small block on the stack so the sliced loop still serves.
        // Byte m takes the top bits of p[m] and the low bits of p[m + 1]; p[m + 1] is
        // still inside the range because the group ends at or before toBit.
        unsigned char block[512];
        while (whole > 0) {
            int n = whole < 512 ? static_cast<int>(whole) : 512;
            int m = 0;
            for (; m + 8 <= n; m += 8) {
                const uint64_t w = Load64(p + m) >> shift | uint64_t(p[m + 8]) << (64 - shift);
                for (int k = 0; k < 8; ++k) block[m + k] = static_cast<unsigned char>(w >> (8 * k));
            }
            for (; m < n; ++m) block[m] = static_cast<unsigned char>((p[m] >> shift) | (p[m + 1] << (8 - shift)));
            r = Fold(r, block, n);
            p += n;
            whole -= n;
        }
    }
    // The leftover bits, zero-filled above; read the next byte only when they reach it.
    unsigned int last = 0;
    if (rest > 0) {
        last = p[0] >> shift;
        if (shift + rest > 8) last |= static_cast<unsigned int>(p[1]) << (8 - shift);
        last &= (1u << rest) - 1;
    }
    r = (r >> 8) ^ kTables.slice[0][(r ^ last) & 0xFF];
    return ~r;
}

bool cCRC::UseMultiplyFolding(bool on) {
#if CRC_HAVE_CLMUL
    static const bool s_available = DetectClmul();
    const bool was = s_clmul;
    s_clmul = on && s_available;
    return was;
#else
    (void)on;
    return false;
#endif
}

uint32_t cCRC::Calc(const char* text) { return text ? Calc(text, static_cast<int>(strlen(text)), 0xFFFFFFFFu) : 0; }

void cCRC::Calc(float value, int fracBits) {
    // Scaled in double so that no float overflow is raised; values beyond 32 bits
    // saturate and NaN counts as 0 instead of leaving the conversion undefined.
    // Beyond +-300 bits every non-zero float saturates or truncates to 0 alike.
    if (fracBits > 300) fracBits = 300;
    if (fracBits < -300) fracBits = -300;
    uint32_t pattern;
    memcpy(&pattern, &value, 4);
    if ((pattern & 0x7FFFFFFFu) > 0x7F800000u) value = 0.0f;  // NaN, tested without touching it
    double x = std::ldexp(static_cast<double>(value), fracBits);
    int32_t q = 0;
    if (x >= 2147483647.0) q = 2147483647;
    else if (x <= -2147483648.0) q = INT32_MIN;
    else q = static_cast<int32_t>(x);  // truncates toward zero
    uint32_t u = static_cast<uint32_t>(q);
    unsigned char bytes[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                              static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    m_nCRC = Calc(bytes, 4, m_nCRC);
}
