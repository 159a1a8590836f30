// LZF decoder and the fast single-pass LZF encoder with a 2^15-entry hash table.
#include "core/cLZF.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned int kHashBits = 15;
constexpr unsigned int kHashSize = 1u << kHashBits;
constexpr unsigned int kMaxLiteral = 32;
constexpr unsigned int kMaxDistance = 8192;
constexpr unsigned int kMaxMatch = 264;  // length field 7 + 255, plus 2

inline unsigned int Hash(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    return ((v >> (24 - kHashBits)) - v * 5) & (kHashSize - 1);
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

unsigned int cLZF::Compress(const void* in, unsigned int inLength, void* out, unsigned int outCapacity) {
    if (!in || !out || inLength == 0 || outCapacity == 0) return 0;
    const uint8_t* const src = static_cast<const uint8_t*>(in);
    uint8_t* op = static_cast<uint8_t*>(out);
    uint8_t* const oend = op + outCapacity;

    // Positions of the last three-byte sequences seen; 0 doubles as "none", which
    // costs nothing since a match never starts at the first byte.
    uint32_t table[kHashSize];
    memset(table, 0, sizeof table);

    uint8_t* run = nullptr;  // control byte of the open literal run
    unsigned int lit = 0;
    auto literal = [&](uint8_t b) -> bool {
        if (!run) {
            if (oend - op < 2) return false;
            run = op++;
        } else if (op >= oend) {
            return false;
        }
        *op++ = b;
        if (++lit == kMaxLiteral) {
            *run = static_cast<uint8_t>(lit - 1);
            run = nullptr;
            lit = 0;
        }
        return true;
    };

    unsigned int pos = 0;
    while (pos + 2 < inLength) {
        unsigned int h = Hash(src + pos);
        unsigned int ref = table[h];
        table[h] = pos;
        unsigned int off = pos - ref - 1;
        if (ref > 0 && ref < pos && off < kMaxDistance && pos + 4 < inLength && src[ref] == src[pos] &&
            src[ref + 1] == src[pos + 1] && src[ref + 2] == src[pos + 2]) {
            unsigned int maxLen = inLength - pos - 2;
            if (maxLen > kMaxMatch) maxLen = kMaxMatch;
            unsigned int len = 3;
            while (len < maxLen && src[ref + len] == src[pos + len]) ++len;

            if (run) {
                *run = static_cast<uint8_t>(lit - 1);
                run = nullptr;
                lit = 0;
            }
            unsigned int field = len - 2;
            if (oend - op < (field < 7 ? 2 : 3)) return 0;
            if (field < 7) {
                *op++ = static_cast<uint8_t>((field << 5) + (off >> 8));
            } else {
                *op++ = static_cast<uint8_t>(0xE0 + (off >> 8));
                *op++ = static_cast<uint8_t>(field - 7);
            }
            *op++ = static_cast<uint8_t>(off);

            pos += len;
            table[Hash(src + pos - 2)] = pos - 2;
            table[Hash(src + pos - 1)] = pos - 1;
        } else {
            if (!literal(src[pos])) return 0;
            ++pos;
        }
    }
    while (pos < inLength) {
        if (!literal(src[pos])) return 0;
        ++pos;
    }
    if (run) *run = static_cast<uint8_t>(lit - 1);
    return static_cast<unsigned int>(op - static_cast<uint8_t*>(out));
}
