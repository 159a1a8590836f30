// The compressor's exact output on seeded inputs. Containers and saves already
// written hold these bytes, so a faster compressor must give the same ones: the
// CRC-32s below were taken once from the compressor as it stood before it was
// tuned, and are the fixed output format, not values to update when they differ.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/cCRC.h"
#include "core/cLZF.h"

namespace lzf_output_test {

using Bytes = std::vector<uint8_t>;

// The inputs are made here rather than by the shared fixtures, so that nothing
// outside this file can move the expected values.
struct Rng {
    uint64_t s;
    // A linear congruential step; the unsigned product wraps modulo 2^64 by design. The shift
    // keeps the top 31 bits, since the low bits of such a generator repeat after short periods.
    // Changing any constant here moves the expected CRCs.
    uint32_t Next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(s >> 33);
    }
    // Gives 0 to n - 1; n must not be zero. One call uses exactly one draw, so adding or removing
    // a call shifts the bytes that follow.
    uint32_t Below(uint32_t n) { return Next() % n; }
};

// The order is part of the fixed data: a kind's number goes into the seed in Make and indexes
// kKindNames and kSweep. kKinds is the count and no input kind.
enum Kind { kText, kBinary, kRandom, kRuns, kTokens, kKinds };
const char* const kKindNames[kKinds] = {"text", "binary", "random", "runs", "tokens"};

// Returns exactly size bytes, because the inner loops also test the size and cut the last word,
// record or run short. The size does not enter the seed, so for one kind and seed a shorter input
// is a prefix of a longer one: text of 65,535 and 65,536 bytes differs only by the final byte.
Bytes Make(Kind kind, size_t size, uint32_t seed) {
    // The product is taken in 64 bits and wraps. Adding the kind gives the kinds different
    // sequences for the same seed.
    Rng rng{seed * 0x9E3779B97F4A7C15ull + kind};
    Bytes out;
    out.reserve(size);
    switch (kind) {
        case kText: {
            // Both the order and the count of 18 words decide which word a draw picks, so an added
            // word would change the text inputs.
            static const char* const kWords[] = {"the ",   "door ",  "opens ", "onto ", "a ",      "corridor ",
                                                 "of ",    "stone ", "where ", "light ", "falls ", "slowly ",
                                                 "and ",   "dust ",  "settles\n", "under ", "every ", "arch "};
            while (out.size() < size)
                for (const char* w = kWords[rng.Below(sizeof kWords / sizeof kWords[0])]; *w && out.size() < size; ++w)
                    out.push_back(static_cast<uint8_t>(*w));
            break;
        }
        case kBinary:
            // One pass makes a 24-byte record of six words, written high byte first whatever the
            // host's byte order. The last record may be cut anywhere.
            for (uint32_t counter = 0; out.size() < size; ++counter) {
                // A braced list is evaluated left to right, so the three draws happen in a fixed
                // order; as function arguments they would have no such guarantee. The constant
                // words and the slowly changing counter give matches between records, the drawn
                // words break them up.
                const uint32_t words[6] = {0xBBBBBBBBu, counter, rng.Below(16), 0x3F800000u + (rng.Next() & 0xFFF),
                                           rng.Next(), 0xBEBEBEBEu};
                for (uint32_t w : words)
                    for (int s = 24; s >= 0 && out.size() < size; s -= 8) out.push_back(static_cast<uint8_t>(w >> s));
            }
            break;
        case kRandom:
            while (out.size() < size) out.push_back(static_cast<uint8_t>(rng.Next() >> 13));
            break;
        case kRuns:
            // Runs of one byte, short and past the longest match, from a small alphabet.
            while (out.size() < size) {
                // With four letters, two runs in a row can pick the same one and merge into a
                // longer run.
                const uint8_t b = static_cast<uint8_t>('a' + rng.Below(4));
                // The inner draw is nonzero three times in four and then allows 1 to 12 bytes;
                // otherwise the run has 1 to 600, which can pass the longest match of 264.
                for (uint32_t n = 1 + rng.Below(rng.Below(4) ? 12 : 600); n && out.size() < size; --n) out.push_back(b);
            }
            break;
        default:
            // Literal runs and copies whose lengths and distances sit at the format's
            // limits: 32 literals a run, 8 and 264 bytes a match, 8,192 bytes back.
            while (out.size() < size) {
                // The three tables have ten entries to suit the Below(10) calls; a change in their
                // length or order changes the token inputs.
                static const uint32_t kLits[] = {1, 2, 7, 8, 31, 32, 33, 40, 64, 65};
                static const uint32_t kLens[] = {3, 4, 8, 9, 10, 263, 264, 265, 266, 300};
                static const uint32_t kDists[] = {1, 2, 7, 8, 9, 100, 8191, 8192, 8193, 9000};
                for (uint32_t n = kLits[rng.Below(10)]; n && out.size() < size; --n)
                    out.push_back(static_cast<uint8_t>(rng.Next() >> 11));
                const uint32_t dist = kDists[rng.Below(10)];
                // A copy cannot start before the first byte. With 40 bytes out and a distance of
                // 100 the pass ends here, but its literals are already in, so the outer loop still
                // advances. A distance equal to the current size is fine and copies from byte 0.
                if (dist > out.size()) continue;
                // The source is found afresh for every byte, so a copy longer than its distance
                // repeats itself: after "ab", distance 2 and length 5 add "ababa".
                for (uint32_t n = kLens[rng.Below(10)]; n && out.size() < size; --n) out.push_back(out[out.size() - dist]);
            }
            break;
    }
    return out;
}

// Length of the tail CompressGuarded checks behind the capacity.
constexpr size_t kGuard = 64;
// A tail byte counts as written when it no longer has this value.
constexpr uint8_t kFill = 0xA5;

// Compresses into `capacity` bytes of a larger buffer whose tail past the capacity
// must stay untouched.
unsigned int CompressGuarded(const Bytes& in, unsigned int capacity, Bytes* out) {
    // Only the capacity is passed on, not the real buffer size, so an overrun lands in the tail
    // and is reported instead of corrupting other memory.
    Bytes buf(capacity + kGuard, kFill);
    const unsigned int n = cLZF::Compress(in.data(), static_cast<unsigned int>(in.size()), buf.data(), capacity);
    for (size_t i = capacity; i < buf.size(); ++i) EXPECT_EQ(buf[i], kFill) << "written past the capacity at " << i;
    // A refusal returns 0 and so leaves *out empty, even if the compressor wrote some bytes before
    // giving up.
    out->assign(buf.begin(), buf.begin() + n);
    return n;
}

// One control byte per 32 literals is the worst growth, and 64 bytes are spare: 1000 bytes get
// 1000 + 31 + 64 = 1095, while the random input of that size needs 1032.
unsigned int Room(size_t size) { return static_cast<unsigned int>(size + size / 32 + 64); }

struct OutputCase {
    Kind kind;
    uint32_t size;
    uint32_t seed;
    uint32_t length;  // today's compressed length
    uint32_t crc;     // CRC-32 of today's compressed bytes
};

// Today's outputs, fixed by the format.
const OutputCase kCases[] = {
    {kText, 0, 1, 0, 0x00000000},
    {kText, 1, 1, 2, 0xE508D692},
    {kText, 2, 1, 3, 0xF7912ECA},
    {kText, 3, 1, 4, 0xFFF5D790},
    {kText, 4, 1, 5, 0x5B968DDD},
    {kText, 5, 1, 6, 0xFE32C757},
    {kText, 8, 1, 9, 0x9C96F1DB},
    {kText, 31, 1, 30, 0xDF5B61AB},
    {kText, 32, 1, 31, 0xC05BB5A6},
    {kText, 33, 1, 32, 0x4407B6B6},
    {kText, 34, 1, 33, 0x3A2185C7},
    {kText, 264, 1, 156, 0xC108FC7F},
    {kText, 266, 1, 157, 0x78326BC2},
    {kText, 1000, 1, 425, 0x626DD82F},
    {kText, 8192, 1, 2931, 0xD7316EB4},
    {kText, 8195, 1, 2933, 0x55FE8D48},
    {kText, 32768, 1, 11472, 0xBB386484},
    {kText, 32768, 2, 11506, 0xAEDF651A},
    {kText, 32768, 3, 11462, 0x7838B010},
    {kText, 65535, 1, 22836, 0x6BC5074C},
    {kText, 65536, 1, 22837, 0xD46723F2},
    {kText, 65537, 1, 22837, 0xC342A794},
    {kText, 70000, 1, 24389, 0x0910E8E5},
    {kBinary, 0, 1, 0, 0x00000000},
    {kBinary, 1, 1, 2, 0x1D6A78FB},
    {kBinary, 2, 1, 3, 0xA501AE52},
    {kBinary, 3, 1, 4, 0x19C41B11},
    {kBinary, 4, 1, 5, 0xD97848D0},
    {kBinary, 5, 1, 6, 0x490D75A9},
    {kBinary, 8, 1, 9, 0x3C9C727F},
    {kBinary, 31, 1, 28, 0x3F79B8AC},
    {kBinary, 32, 1, 28, 0xC8601164},
    {kBinary, 33, 1, 28, 0x3F4E67FE},
    {kBinary, 34, 1, 29, 0x9A8DD11F},
    {kBinary, 264, 1, 203, 0x9604BCFF},
    {kBinary, 266, 1, 205, 0x7E3D849E},
    {kBinary, 1000, 1, 718, 0x954D819C},
    {kBinary, 8192, 1, 5406, 0x9A1C6FF6},
    {kBinary, 8195, 1, 5408, 0x015CD93A},
    {kBinary, 32768, 1, 19921, 0x027AA2E0},
    {kBinary, 32768, 2, 19923, 0x766C7A97},
    {kBinary, 32768, 3, 19947, 0x3A0C6DBB},
    {kBinary, 65535, 1, 39335, 0x3422D5CC},
    {kBinary, 65536, 1, 39335, 0x01908FA7},
    {kBinary, 65537, 1, 39336, 0x7D0B22F0},
    {kBinary, 70000, 1, 41959, 0xE34073C5},
    {kRandom, 0, 1, 0, 0x00000000},
    {kRandom, 1, 1, 2, 0xF0D2FBDB},
    {kRandom, 2, 1, 3, 0x98348306},
    {kRandom, 3, 1, 4, 0x7FFF15F6},
    {kRandom, 4, 1, 5, 0xD1734EF3},
    {kRandom, 5, 1, 6, 0x696AFB1C},
    {kRandom, 8, 1, 9, 0x4B4961F8},
    {kRandom, 31, 1, 32, 0xB48030A8},
    {kRandom, 32, 1, 33, 0x1B4B953E},
    {kRandom, 33, 1, 35, 0x141D4E86},
    {kRandom, 34, 1, 36, 0x9E66F9AC},
    {kRandom, 264, 1, 273, 0x9C79AAE2},
    {kRandom, 266, 1, 275, 0xC7AB4503},
    {kRandom, 1000, 1, 1032, 0x48F2ED94},
    {kRandom, 8192, 1, 8448, 0x55473FA1},
    {kRandom, 8195, 1, 8451, 0xBA691D80},
    {kRandom, 32768, 1, 33785, 0x678B48FF},
    {kRandom, 32768, 2, 33785, 0x2AC52FBA},
    {kRandom, 32768, 3, 33787, 0x15A3F9F7},
    {kRandom, 65535, 1, 67569, 0x263693BD},
    {kRandom, 65536, 1, 67570, 0x4729B340},
    {kRandom, 65537, 1, 67571, 0xA2E46E62},
    {kRandom, 70000, 1, 72173, 0x7C36FBDB},
    {kRuns, 0, 1, 0, 0x00000000},
    {kRuns, 1, 1, 2, 0x7B6C4331},
    {kRuns, 2, 1, 3, 0xB8D0B80D},
    {kRuns, 3, 1, 4, 0x840BBDA8},
    {kRuns, 4, 1, 5, 0x0D5EB794},
    {kRuns, 5, 1, 6, 0x02DD8711},
    {kRuns, 8, 1, 8, 0x58837D0F},
    {kRuns, 31, 1, 19, 0xA12F395C},
    {kRuns, 32, 1, 20, 0xEC548866},
    {kRuns, 33, 1, 20, 0x7566FF2B},
    {kRuns, 34, 1, 20, 0xC4CD24A0},
    {kRuns, 264, 1, 30, 0x988BA542},
    {kRuns, 266, 1, 30, 0xE24BF622},
    {kRuns, 1000, 1, 90, 0x291B4F81},
    {kRuns, 8192, 1, 375, 0x8B031724},
    {kRuns, 8195, 1, 375, 0x7393D395},
    {kRuns, 32768, 1, 1225, 0xCC2E4CC3},
    {kRuns, 32768, 2, 1237, 0x902D3208},
    {kRuns, 32768, 3, 1273, 0x44DD1F28},
    {kRuns, 65535, 1, 2448, 0x4FE996B7},
    {kRuns, 65536, 1, 2448, 0x7289BF07},
    {kRuns, 65537, 1, 2448, 0xC0A96317},
    {kRuns, 70000, 1, 2613, 0x22E18D80},
    {kTokens, 0, 1, 0, 0x00000000},
    {kTokens, 1, 1, 2, 0x9F628C3A},
    {kTokens, 2, 1, 3, 0xC1E80E66},
    {kTokens, 3, 1, 4, 0x537F57F0},
    {kTokens, 4, 1, 5, 0x9180C5D7},
    {kTokens, 5, 1, 6, 0xA24BBB1B},
    {kTokens, 8, 1, 9, 0x3A590A9C},
    {kTokens, 31, 1, 32, 0x23292853},
    {kTokens, 32, 1, 33, 0x2B69C3CF},
    {kTokens, 33, 1, 35, 0x2C0F06A2},
    {kTokens, 34, 1, 36, 0x68E7CDBF},
    {kTokens, 264, 1, 56, 0xAC9D94F6},
    {kTokens, 266, 1, 56, 0xD65DC796},
    {kTokens, 1000, 1, 193, 0xB6841228},
    {kTokens, 8192, 1, 2283, 0xB49D89CD},
    {kTokens, 8195, 1, 2283, 0x99BB0B9B},
    {kTokens, 32768, 1, 8778, 0xE0E0DFB4},
    {kTokens, 32768, 2, 7897, 0xBE556478},
    {kTokens, 32768, 3, 8333, 0x61CF3AF1},
    {kTokens, 65535, 1, 17206, 0x641809CD},
    {kTokens, 65536, 1, 17207, 0xD9527A13},
    {kTokens, 65537, 1, 17208, 0x04AE4899},
    {kTokens, 70000, 1, 18188, 0xEFE22D19},
    // Either side of 56 KB, where the compressor changes the width of its table.
    {kText, 57344, 1, 19990, 0x316215F9},
    {kText, 57345, 1, 19990, 0xA66C52AB},
    {kBinary, 57344, 1, 34484, 0x2CE03738},
    {kBinary, 57345, 1, 34484, 0xB8DDF756},
    {kRandom, 57344, 1, 59125, 0x04797917},
    {kRandom, 57345, 1, 59127, 0x53ED2C53},
    {kRuns, 57344, 1, 2072, 0xC34CAC46},
    {kRuns, 57345, 1, 2072, 0xE03D8311},
    {kTokens, 57344, 1, 15082, 0x07944482},
    {kTokens, 57345, 1, 15082, 0x2EB95BE9},
};

TEST(cLZFOutput, MatchesTheFixedOutputOfSeededInputs) {
    for (const OutputCase& c : kCases) {
        // The checks inside CompressGuarded do not know the case, so this trace is what names it
        // when they fail.
        SCOPED_TRACE(testing::Message() << kKindNames[c.kind] << " size " << c.size << " seed " << c.seed);
        const Bytes in = Make(c.kind, c.size, c.seed);
        Bytes packed;
        const unsigned int n = CompressGuarded(in, Room(c.size), &packed);
        EXPECT_EQ(n, c.length);
        EXPECT_EQ(cCRC::Calc(packed.data(), static_cast<int>(packed.size())), c.crc);
        // An empty input gives length 0 and CRC 0, both checked by now, and leaves nothing to
        // unpack.
        if (c.size == 0) continue;
        Bytes back(c.size);
        // The decoder gets exactly the original size as its capacity. The round trip shows that
        // the fixed bytes are also a valid stream, not just unchanged ones.
        EXPECT_EQ(cLZF::Decompress(packed.data(), n, back.data(), c.size), c.size);
        EXPECT_EQ(back, in);
    }
}

TEST(cLZFOutput, NeedsExactlyItsOwnLengthOfRoom) {
    for (const OutputCase& c : kCases) {
        // Length 0 has to be skipped: c.length - 1 below is unsigned and would wrap to
        // 4,294,967,295 bytes of capacity.
        if (c.size == 0) continue;
        SCOPED_TRACE(testing::Message() << kKindNames[c.kind] << " size " << c.size << " seed " << c.seed);
        const Bytes in = Make(c.kind, c.size, c.seed);
        Bytes packed;
        // A compressor that gives up early on a cautious estimate of the room left would fail
        // here, although its output fits.
        EXPECT_EQ(CompressGuarded(in, c.length, &packed), c.length);
        EXPECT_EQ(cCRC::Calc(packed.data(), static_cast<int>(packed.size())), c.crc);
        EXPECT_EQ(CompressGuarded(in, c.length - 1, &packed), 0u);
        EXPECT_EQ(CompressGuarded(in, 1, &packed), 0u);  // no output is shorter than two bytes
        // The least room that no input of this size can overflow: one control byte per
        // 32 literals, and one more.
        EXPECT_EQ(CompressGuarded(in, c.size + c.size / 32 + 1, &packed), c.length);
        // More room must not change the bytes. Random input of 33 bytes is a tight case: 33 + 1 +
        // 1 = 35 bytes of room for an output of 35.
        EXPECT_EQ(cCRC::Calc(packed.data(), static_cast<int>(packed.size())), c.crc);
        // About half the room makes the compressor run out well before the end. Only length 2
        // still fits, since 2 / 2 + 1 = 2; length 3 also gets 2 and is refused, and length 425
        // gets 213.
        EXPECT_EQ(CompressGuarded(in, c.length / 2 + 1, &packed), c.length / 2 + 1 >= c.length ? c.length : 0u);
    }
}

// Every size from 0 to 700 of each kind, folded into one CRC a kind: the ends of the
// input meet every token the format has.
TEST(cLZFOutput, MatchesTheFixedOutputOfEverySmallSize) {
    // Indexed by Kind, so the rows must keep the order of the enum.
    const uint32_t kSweep[kKinds] = {
        0xB449A690,  // text
        0x402F5012,  // binary
        0x80576AC3,  // random
        0x46604077,  // runs
        0xF0C35EC8,  // tokens
    };
    for (int kind = 0; kind < kKinds; ++kind) {
        // The running value goes through the calls below as their third argument, so the result
        // depends on the order of the sizes. A difference at any size changes it, but the failure
        // names only the kind.
        uint32_t crc = 0xFFFFFFFFu;
        for (uint32_t size = 0; size <= 700; ++size) {
            // The size is also the seed, so the sizes are separate inputs and not longer cuts of
            // the same one.
            const Bytes in = Make(static_cast<Kind>(kind), size, size);
            Bytes packed;
            const uint32_t n = CompressGuarded(in, Room(size), &packed);
            // The length goes in ahead of the data, high byte first on any host. It marks where an
            // output ends, so bytes that moved from one output to the next would not go unnoticed.
            const uint8_t len[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                    static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
            crc = cCRC::Calc(len, 4, crc);
            crc = cCRC::Calc(packed.data(), static_cast<int>(packed.size()), crc);
        }
        EXPECT_EQ(crc, kSweep[kind]) << kKindNames[kind];
    }
}

}  // namespace lzf_output_test
