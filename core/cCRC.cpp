// CRC-32 folding. Short runs go through sliced tables (16 bytes per step, one lookup
// per byte, no dependency between the lookups of a step); long runs are braided into
// eight lanes of 8-byte words whose registers advance independently and are merged in
// the last block. All tables are built at compile time; the first is the byte table.
#include "core/cCRC.h"

#include <cmath>
#include <cstring>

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

// The register after the bytes; neither end is inverted here.
uint32_t Fold(uint32_t r, const unsigned char* p, long n) {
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
