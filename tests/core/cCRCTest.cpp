// CRC-32: the standard check value, seeds taken as registers, the sliced loop against
// a bit-at-a-time reference, stream bit ranges and the running float fold.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/cCRC.h"

#include <zlib.h>

namespace {

// Bit-at-a-time register update over the reflected polynomial: no table involved.
uint32_t RefFold(uint32_t r, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        r ^= p[i];
        for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    return r;
}

uint32_t RefCalc(const std::vector<uint8_t>& d, uint32_t seed) { return ~RefFold(seed, d.data(), d.size()); }

int Bit(const std::vector<uint8_t>& buf, int k) { return buf[k / 8] >> (k % 8) & 1; }

// The bytes a bit range folds: whole groups of 8, then the leftover bits zero-filled
// (a zero byte when nothing is left over).
std::vector<uint8_t> RangeBytes(const std::vector<uint8_t>& buf, int from, int to) {
    std::vector<uint8_t> out;
    int k = from;
    for (; k + 8 <= to; k += 8) {
        int b = 0;
        for (int j = 0; j < 8; ++j) b |= Bit(buf, k + j) << j;
        out.push_back(static_cast<uint8_t>(b));
    }
    int b = 0;
    for (int j = 0; k + j < to; ++j) b |= Bit(buf, k + j) << j;
    out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(cCRC, StandardCheckValue) {
    EXPECT_EQ(cCRC::Calc("123456789", 9, 0xFFFFFFFFu), 0xCBF43926u);
    EXPECT_EQ(cCRC::Calc("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(cCRC::Calc("123456789"), 0xCBF43926u);
    EXPECT_EQ(cCRC::Calc(""), 0u);
    EXPECT_EQ(cCRC::Calc(static_cast<const char*>(nullptr)), 0u);
}

TEST(cCRC, TableIsTheReflectedStandardTable) {
    EXPECT_EQ(cCRC::s_nCRCTable[0], 0u);
    EXPECT_EQ(cCRC::s_nCRCTable[1], 0x77073096u);
    EXPECT_EQ(cCRC::s_nCRCTable[128], 0xEDB88320u);
    EXPECT_EQ(cCRC::s_nCRCTable[255], 0x2D02EF8Du);
}

TEST(cCRC, SeedIsTheRegisterNotInvertedOnEntry) {
    // Continuing a standard CRC therefore takes the inverted previous result.
    uint32_t first = cCRC::Calc("1234", 4, 0xFFFFFFFFu);
    EXPECT_EQ(cCRC::Calc("56789", 5, ~first), 0xCBF43926u);
    // An empty run only inverts the seed.
    EXPECT_EQ(cCRC::Calc("x", 0, 0x12345678u), ~0x12345678u);
    EXPECT_EQ(cCRC::Calc("x", -4, 0x12345678u), ~0x12345678u);
}

TEST(cCRC, SlicedLoopMatchesBitwiseReferenceAtEveryLengthAndAlignment) {
    const unsigned seed = 20240611;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::vector<uint8_t> data(33000);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    // Every length up to past the point where long runs take the braided path, then
    // lengths around its block size and packet and buffer sizes.
    std::vector<int> lengths;
    for (int n = 0; n <= 300; ++n) lengths.push_back(n);
    for (int n : {511, 512, 513, 543, 1200, 4099, 32768, 32771}) lengths.push_back(n);
    for (int offset = 0; offset < 8; ++offset) {
        for (int n : lengths) {
            std::vector<uint8_t> run(data.begin() + offset, data.begin() + offset + n);
            uint32_t s = rng();
            ASSERT_EQ(cCRC::Calc(data.data() + offset, n, s), RefCalc(run, s)) << "offset " << offset << " length " << n;
        }
    }
}

// Calc(d, n, s) continues zlib's crc32 from ~s: zlib inverts on entry and on exit.
uint32_t Zlib(const uint8_t* p, size_t n, uint32_t seed) {
    return static_cast<uint32_t>(crc32(~seed & 0xFFFFFFFFu, p, static_cast<uInt>(n)));
}

// Runs a check once on the table path and once with multiply folding (where the CPU
// has it), restoring the start-up choice afterwards.
template <typename Check>
void OnBothPaths(Check check) {
    const bool was = cCRC::UseMultiplyFolding(false);
    {
        SCOPED_TRACE("table path");
        check();
    }
    cCRC::UseMultiplyFolding(true);
    {
        SCOPED_TRACE("multiply folding where available");
        check();
    }
    cCRC::UseMultiplyFolding(was);
}

std::vector<uint8_t> RandomBuffer(unsigned seed, size_t n) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> d(n);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
}

TEST(cCRC, MatchesZlibAtEveryLengthUpTo4096OnBothPaths) {
    const unsigned seed = 4096;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const auto data = RandomBuffer(seed, 4096 + 16);
    OnBothPaths([&] {
        for (int n = 0; n <= 4096; ++n) {
            ASSERT_EQ(cCRC::Calc(data.data(), n, 0xFFFFFFFFu), Zlib(data.data(), n, 0xFFFFFFFFu)) << "length " << n;
            // Starts off any 16-byte boundary with a seed other than all ones.
            const int off = 1 + n % 15;
            const uint32_t s = 0x9E3779B9u * static_cast<uint32_t>(n + 1);
            ASSERT_EQ(cCRC::Calc(data.data() + off, n, s), Zlib(data.data() + off, n, s))
                << "length " << n << " offset " << off;
        }
    });
}

TEST(cCRC, MatchesZlibOverOneMegabyteWholeAndChained) {
    const unsigned seed = 1u << 20;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const auto data = RandomBuffer(seed, (1u << 20) + 3);
    const uint32_t whole = Zlib(data.data(), 1u << 20, 0xFFFFFFFFu);
    const uint32_t shifted = Zlib(data.data() + 3, 1u << 20, 0xFFFFFFFFu);
    OnBothPaths([&] {
        EXPECT_EQ(cCRC::Calc(data.data(), 1 << 20, 0xFFFFFFFFu), whole);
        EXPECT_EQ(cCRC::Calc(data.data() + 3, 1 << 20, 0xFFFFFFFFu), shifted);
        // Pieces of uneven sizes, each continuing from the inverted previous result,
        // cross every path's boundaries (tail bytes, 16-byte groups, 64-byte steps).
        std::mt19937 rng(seed);
        size_t at = 0;
        uint32_t crc = 0xFFFFFFFFu;
        while (at < (1u << 20)) {
            size_t piece = rng() % 3 == 0 ? rng() % 70 : rng() % 5000;
            if (piece > (1u << 20) - at) piece = (1u << 20) - at;
            crc = ~cCRC::Calc(data.data() + at, static_cast<int>(piece), crc);
            at += piece;
        }
        EXPECT_EQ(~crc, whole);
    });
}

TEST(cCRC, BitRangesAgreeOnBothPaths) {
    // Ranges long enough that their realigned blocks take the multiply path.
    const unsigned seed = 91;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const auto buf = RandomBuffer(seed, 3000);
    OnBothPaths([&] {
        for (int from : {0, 3, 8, 13}) {
            for (int to : {from + 64 * 8, from + 64 * 8 + 5, 23999}) {
                ASSERT_EQ(cCRC::Calc(buf.data(), from, to, 0x12345678u), RefCalc(RangeBytes(buf, from, to), 0x12345678u))
                    << "from " << from << " to " << to;
            }
        }
    });
}

TEST(cCRC, EmptyBitRangeReturnsSeed) {
    const uint8_t data[2] = {0xFF, 0xFF};
    EXPECT_EQ(cCRC::Calc(data, 5, 5, 0xDEADBEEFu), 0xDEADBEEFu);
    EXPECT_EQ(cCRC::Calc(data, 9, 3, 0xDEADBEEFu), 0xDEADBEEFu);
}

TEST(cCRC, BitRangeFoldsLeftoverBitsAsOneMoreByte) {
    // Bits 3..7 of 0xFF are five ones: one leftover byte 0x1F.
    const uint8_t data[1] = {0xFF};
    const uint8_t leftover[1] = {0x1F};
    EXPECT_EQ(cCRC::Calc(data, 3, 8, 0xFFFFFFFFu), cCRC::Calc(leftover, 1, 0xFFFFFFFFu));
    // A whole number of bytes still folds a zero byte after them.
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    std::vector<uint8_t> withZero(digits, digits + 9);
    withZero.push_back(0);
    EXPECT_EQ(cCRC::Calc(digits, 0, 72, 0xFFFFFFFFu), RefCalc(withZero, 0xFFFFFFFFu));
}

TEST(cCRC, BitRangesMatchReferenceAndStayInsideTheRange) {
    const unsigned seed = 77;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (int round = 0; round < 2000; ++round) {
        int from = static_cast<int>(rng() % 64);
        int to = from + 1 + static_cast<int>(rng() % (round < 1000 ? 80 : 4000));
        // Exactly as many bytes as the range reaches, so a read past it is caught by
        // the address sanitizer.
        std::vector<uint8_t> buf((to + 7) / 8);
        for (auto& b : buf) b = static_cast<uint8_t>(rng());
        uint32_t s = rng();
        ASSERT_EQ(cCRC::Calc(buf.data(), from, to, s), RefCalc(RangeBytes(buf, from, to), s))
            << "from " << from << " to " << to;
    }
}

TEST(cCRC, FloatFoldTruncatesAndChainsThroughTheRunningValue) {
    cCRC crc;
    // 1.0 with 8 fraction bits is 256: bytes 00 00 01 00, most significant first.
    crc.Calc(1.0f, 8);
    const std::vector<uint8_t> first = {0x00, 0x00, 0x01, 0x00};
    uint32_t expected = RefCalc(first, 0xFFFFFFFFu);
    EXPECT_EQ(crc.GetCRC(), expected);
    // -1.75 with 1 fraction bit is -3.5, truncated toward zero to -3.
    crc.Calc(-1.75f, 1);
    const std::vector<uint8_t> second = {0xFF, 0xFF, 0xFF, 0xFD};
    expected = RefCalc(second, expected);
    EXPECT_EQ(crc.GetCRC(), expected);
}

TEST(cCRC, FloatFoldSaturatesOutOfRangeAndTakesNaNAsZero) {
    struct Case {
        float value;
        int bits;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {1e30f, 8, {0x7F, 0xFF, 0xFF, 0xFF}},
        {-1e30f, 8, {0x80, 0x00, 0x00, 0x00}},
        {std::numeric_limits<float>::quiet_NaN(), 4, {0, 0, 0, 0}},
        {0.999f, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        cCRC crc(0x01020304u);
        crc.Calc(c.value, c.bits);
        EXPECT_EQ(crc.GetCRC(), RefCalc(c.bytes, 0x01020304u)) << c.value;
    }
}

}  // namespace
