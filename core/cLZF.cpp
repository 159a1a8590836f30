// LZF decoder and the fast single-pass LZF encoder with a 2^15-entry hash table.
#include "core/cLZF.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned int kHashBits = 15;
constexpr unsigned int kHashSize = 1u << kHashBits;
constexpr unsigned int kMaxLiteral = 32;
constexpr unsigned int kMaxDistance = 8192;
constexpr unsigned int kMaxMatch = 264;  // length field 7 + 255, plus 2
// Literals in a row after which the compressor takes the rest of the run in its
// loop for data that does not match.
constexpr unsigned int kScanAfter = 3;

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The hash of the three bytes at the start of a word loaded from memory. The hash
// decides which earlier positions a search can find, so it fixes the output: it is
// the compressed format's, and must not change.
inline uint32_t HashWord(uint32_t word) {
    uint32_t v;
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(word) >> 8;
    else
        v = word >> 8;
    return ((v >> (24 - kHashBits)) - v * 5) & (kHashSize - 1);
}

// The first byte in memory of a loaded word.
inline uint8_t FirstByte(uint32_t word) {
    return static_cast<uint8_t>(std::endian::native == std::endian::little ? word : word >> 24);
}

// Nonzero when the first three bytes in memory of two loaded words differ.
inline uint32_t Differ3(uint32_t a, uint32_t b) {
    return (a ^ b) & (std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u);
}

// The length of the match of `a` at `b`, whose first three bytes are equal, up to
// maxLen. Byte by byte: the length decides where the next search starts, and a branch
// predicted lets the next search begin at once, where a length worked out from the
// bytes would hold it until they are read.
inline unsigned int MatchLength(const uint8_t* a, const uint8_t* b, unsigned int maxLen) {
    unsigned int len = 3;
    if (maxLen == kMaxMatch) {
        // Away from the input's end: the first sixteen bytes unrolled, each with a
        // branch of its own, which predicts far better than one loop branch shared
        // by every length.
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            if (a[len] != b[len]) return len;
            ++len;
        }
    }
    while (len < maxLen && a[len] == b[len]) ++len;
    return len;
}

// Copies exactly n bytes (1 to 32) between ranges that do not overlap, in at most two
// fixed-size moves that may overlap each other: a variable-length copy costs a call.
inline void CopyShort(uint8_t* d, const uint8_t* s, size_t n) {
    if (n >= 16) {
        memcpy(d, s, 16);
        memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        memcpy(d, s, 8);
        memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        memcpy(d, s, 4);
        memcpy(d + n - 4, s + n - 4, 4);
    } else if (n >= 2) {
        memcpy(d, s, 2);
        memcpy(d + n - 2, s + n - 2, 2);
    } else {
        *d = *s;
    }
}

}  // namespace

unsigned int cLZF::Decompress(const void* in, unsigned int inLength, void* out, unsigned int outCapacity) {
    if (!in || !out) return 0;
    const uint8_t* ip = static_cast<const uint8_t*>(in);
    const uint8_t* const iend = ip + inLength;
    uint8_t* op = static_cast<uint8_t*>(out);
    uint8_t* const ostart = op;
    uint8_t* const oend = op + outCapacity;

    // Nothing is left behind the length this returns: callers may keep data there.
    // Fixed-size moves may spill past a token only while enough input follows it:
    // every token writes at least one byte for every two it reads, so the tokens
    // still to come overwrite the spill. Near the end each token writes exactly its
    // own bytes.
    while (ip < iend) {
        unsigned int c = *ip++;
        if (c < 32) {
            size_t len = c + 1;
            size_t inLeft = static_cast<size_t>(iend - ip);
            size_t outLeft = static_cast<size_t>(oend - op);
            if (len > outLeft || len > inLeft) return 0;
            if (inLeft - len >= 2 * kMaxLiteral && outLeft >= kMaxLiteral)
                memcpy(op, ip, kMaxLiteral);
            else
                CopyShort(op, ip, len);
            op += len;
            ip += len;
        } else {
            size_t len = c >> 5;
            if (len == 7) {
                if (ip >= iend) return 0;
                len += *ip++;
            }
            if (ip >= iend) return 0;
            size_t dist = ((static_cast<size_t>(c) & 0x1F) << 8) + *ip++ + 1;
            len += 2;
            if (len > static_cast<size_t>(oend - op) || dist > static_cast<size_t>(op - ostart)) return 0;
            const uint8_t* ref = op - dist;
            if (dist >= 8 && len >= 8) {
                // Eight bytes at a time: with the source at least eight bytes back,
                // every word read has been written already. The last word is moved
                // ending exactly at the match's end; it may rewrite bytes just
                // written, with the same values.
                uint8_t* d = op;
                uint8_t* const last = op + len - 8;
                for (; d < last; d += 8, ref += 8) memcpy(d, ref, 8);
                memcpy(last, last - dist, 8);
            } else if (dist >= 8 && static_cast<size_t>(iend - ip) >= 16 && static_cast<size_t>(oend - op) >= 8) {
                memcpy(op, ref, 8);  // a short match, spilling at most five bytes
            } else if (dist >= len) {
                CopyShort(op, ref, len);  // apart: the source ends before the match
            } else if (dist == 1) {
                memset(op, *ref, len);
            } else {
                for (size_t i = 0; i < len; ++i) op[i] = ref[i];
            }
            op += len;
        }
    }
    return static_cast<unsigned int>(op - ostart);
}

namespace {

// The single pass over the input, with table slots of `Entry`: two bytes hold every
// position of a chunk up to 56 KB, and a smaller table is quicker to clear and stays
// nearer the processor.
template <typename Entry, bool kChecked>
unsigned int CompressWith(const void* in, unsigned int inLength, void* out, unsigned int outCapacity) {
    const uint8_t* const src = static_cast<const uint8_t*>(in);
    uint8_t* const dst = static_cast<uint8_t*>(out);
    const size_t cap = outCapacity;

    // Each slot holds the last position whose three bytes hashed there, plus
    // kMaxDistance, so that an empty slot (0) is always too far back and one test of
    // the distance does for both. Position 0 is never entered: it would read as empty.
    Entry table[kHashSize];
    memset(table, 0, sizeof table);

    // The control byte of the open literal run is reserved before its first literal,
    // at dst[o - lit - 1]; a match that follows no literal gives the byte back. When
    // checked, every write is checked against the capacity just before it is made, so
    // the output fails exactly when its full length would not fit.
    size_t o = 1;
    unsigned int lit = 0;
    unsigned int pos = 0;

    // From here on a match is possible and four bytes can be read at `pos`.
    if (inLength > 4) {
        const unsigned int matchEnd = inLength - 4;
        // The first byte is a literal: nothing lies behind it.
        if (cap < 2) return 0;
        dst[o++] = src[0];
        lit = 1;
        pos = 1;
        while (pos < matchEnd) {
            const uint32_t word = Load32(src + pos);
            const uint32_t h = HashWord(word);
            const uint32_t entry = table[h];
            table[h] = static_cast<Entry>(pos + kMaxDistance);
            uint32_t off = pos + kMaxDistance - 1 - entry;  // distance - 1
            // A slot too far back is compared with a word that cannot match, read
            // from a place that can be read.
            const bool near = off < kMaxDistance;
            uint32_t ref = near ? entry - kMaxDistance : pos;
            const uint32_t seen = Load32(src + ref);
            if (Differ3(near ? seen : ~word, word)) {
                if (kChecked && o >= cap) return 0;
                dst[o++] = FirstByte(word);
                ++pos;
                if (++lit == kMaxLiteral) {
                    dst[o - kMaxLiteral - 1] = kMaxLiteral - 1;
                    lit = 0;
                    ++o;
                    continue;
                }
                if (lit < kScanAfter) continue;
                // A stretch that does not match, as incompressible data is: the rest of
                // the run in a loop of its own, with one bound for the run's end and
                // the input's, and each literal at a fixed distance from its position.
                const unsigned int room = kMaxLiteral - lit;
                const unsigned int stop = matchEnd - pos > room ? pos + room : matchEnd;
                unsigned int p = pos;
                bool matched = false;
                for (; p < stop; ++p) {
                    const uint32_t w = Load32(src + p);
                    const uint32_t hw = HashWord(w);
                    const uint32_t e = table[hw];
                    table[hw] = static_cast<Entry>(p + kMaxDistance);
                    off = p + kMaxDistance - 1 - e;
                    const bool n = off < kMaxDistance;
                    ref = n ? e - kMaxDistance : p;
                    const uint32_t s = Load32(src + ref);
                    if (!Differ3(n ? s : ~w, w)) {
                        matched = true;
                        break;
                    }
                    if (kChecked && o + (p - pos) >= cap) return 0;
                    dst[o + (p - pos)] = FirstByte(w);
                }
                o += p - pos;
                lit += p - pos;
                pos = p;
                if (lit == kMaxLiteral) {
                    dst[o - kMaxLiteral - 1] = kMaxLiteral - 1;
                    lit = 0;
                    ++o;
                }
                if (!matched) continue;
            }
            unsigned int maxLen = inLength - pos - 2;
            if (maxLen > kMaxMatch) maxLen = kMaxMatch;
            const unsigned int len = MatchLength(src + ref, src + pos, maxLen);

            if (lit)
                dst[o - lit - 1] = static_cast<uint8_t>(lit - 1);
            else
                --o;
            const unsigned int field = len - 2;
            if (field < 7) {
                if (kChecked && cap - o < 2) return 0;
                dst[o] = static_cast<uint8_t>((field << 5) + (off >> 8));
                dst[o + 1] = static_cast<uint8_t>(off);
                o += 2;
            } else {
                if (kChecked && cap - o < 3) return 0;
                dst[o] = static_cast<uint8_t>(0xE0 + (off >> 8));
                dst[o + 1] = static_cast<uint8_t>(field - 7);
                dst[o + 2] = static_cast<uint8_t>(off);
                o += 3;
            }
            lit = 0;
            ++o;

            pos += len;
            // The two positions just before the next one, from one read: it ends
            // at pos + 1, inside the input since a match stops two bytes short.
            const uint32_t back = Load32(src + pos - 2);
            table[HashWord(back)] = static_cast<Entry>(pos - 2 + kMaxDistance);
            table[HashWord(back >> 8)] = static_cast<Entry>(pos - 1 + kMaxDistance);
        }
    }
    // Too close to the end for a match.
    while (pos < inLength) {
        if (o >= cap) return 0;
        dst[o++] = src[pos++];
        if (++lit == kMaxLiteral) {
            dst[o - kMaxLiteral - 1] = kMaxLiteral - 1;
            lit = 0;
            ++o;
        }
    }
    if (lit)
        dst[o - lit - 1] = static_cast<uint8_t>(lit - 1);
    else
        --o;
    return static_cast<unsigned int>(o);
}

}  // namespace

unsigned int cLZF::Compress(const void* in, unsigned int inLength, void* out, unsigned int outCapacity) {
    if (!in || !out || inLength == 0 || outCapacity == 0) return 0;
    // No output is longer than this: a literal run of n costs n plus one control
    // byte per 32, a match costs at least a byte less than it covers, and there is at
    // most one run more than there are matches. With that much room nothing can fail.
    const bool roomy = outCapacity >= static_cast<uint64_t>(inLength) + inLength / kMaxLiteral + 1;
    if (inLength <= 65536 - kMaxDistance)
        return roomy ? CompressWith<uint16_t, false>(in, inLength, out, outCapacity)
                     : CompressWith<uint16_t, true>(in, inLength, out, outCapacity);
    return roomy ? CompressWith<uint32_t, false>(in, inLength, out, outCapacity)
                 : CompressWith<uint32_t, true>(in, inLength, out, outCapacity);
}
