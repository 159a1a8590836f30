// Bit streams: the bit layout of every field form, short forms, fixed-point floats,
// texts, raw bytes, markers, overflow and underflow, the running CRC, and seeded
// round trips of random field sequences (also cut short at every byte).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/cArray.h"
#include "core/cCRC.h"
#include "core/cName.h"
#include "core/cStrW.h"
#include "core/cStream.h"
#include "core/cTimeValue.h"

namespace {

// Stream bits read straight from the bytes: bit k is bit k % 8 of byte k / 8.
std::string BitsOf(const uint8_t* buf, int from, int count) {
    // The first stream bit becomes the first character, so an expected layout can be written from
    // left to right in the order of writing.
    std::string s;
    for (int k = from; k < from + count; ++k) s += (buf[k / 8] >> (k % 8) & 1) ? '1' : '0';
    return s;
}

// A value's n low bits, least significant first.
std::string LowBits(uint32_t v, int n) {
    // Gives the same orientation as BitsOf, so the two can be compared and joined: LowBits(5, 4)
    // is "1010".
    std::string s;
    for (int i = 0; i < n; ++i) s += (v >> i & 1) ? '1' : '0';
    return s;
}

// Gives the bit pattern, so that 0.0 and -0.0 count as different and a NaN can equal itself,
// neither of which holds when floats are compared with ==.
uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// The reverse of FloatBits. It can produce any pattern, including NaNs.
float BitsFloat(uint32_t u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// --- Layout of single fields ---------------------------------------------------------

TEST(cOutStream, TrueThenFourBitFiveGivesFirstByte0x0B) {
    uint8_t buf[4] = {};
    cOutStream out(buf, 4, false);
    out.Write(true);
    // 5 is 0101 in binary. Moved up one bit behind the leading 1 it gives 1 + (5 << 1) = 11 =
    // 0x0B.
    out.Write(5, 4, false);
    EXPECT_EQ(buf[0], 0x0B);
    EXPECT_EQ(out.GetCurrentOffset(), 5);
    // The byte count is rounded up: five bits already occupy one byte.
    EXPECT_EQ(out.NumBytesWritten(), 1);
}

TEST(cOutStream, TwelveBitValueIsLowByteThenLowNibble) {
    uint8_t buf[4] = {};
    cOutStream out(buf, 4, false);
    out.Write(0xABC, 12, false);
    EXPECT_EQ(buf[0], 0xBC);
    EXPECT_EQ(buf[1], 0x0A);

    cInStream in(buf, 4);
    int s;
    in.Read(s, 12, false);
    // Bit 11 of 0xABC is set, so the signed read fills the bits above it with ones. The unsigned
    // read of the same bits below leaves them 0.
    EXPECT_EQ(static_cast<uint32_t>(s), 0xFFFFFABCu);
    in.SetCurrentOffset(0);
    unsigned int u;
    in.Read(u, 12, false);
    EXPECT_EQ(u, 0xABCu);
}

TEST(cOutStream, FieldsLeaveTheBitsAroundThemAlone) {
    uint8_t buf[3] = {0xFF, 0xFF, 0xFF};
    cOutStream out(buf, 3, false);
    out.SetCurrentOffset(3);
    // Clears bits 3 to 15 only. The three ones before them and the whole third byte must survive,
    // so a write has to merge into its first and last byte instead of replacing them.
    out.Write(0u, 13, false);
    EXPECT_EQ(BitsOf(buf, 0, 24), "111" + std::string(13, '0') + "11111111");
}

// The layout lists the stream bits in the order they are written, flag first; its length is also
// the expected position after the field.
struct ShortFormCase {
    uint32_t value;
    int bits;
    const char* layout;
};

// A leading 1 announces the short form, and one more bit selects 0 or 16777216. A leading 0 is
// followed by the value in its full width, so 1 in 3 bits becomes "0" and "100".
TEST(cOutStream, ShortFormTakesOnlyZeroAndSixteenMillion) {
    const ShortFormCase cases[] = {
        {0, 8, "10"},
        {16777216, 32, "11"},
        {16777216, 25, "11"},
        {1, 8, "010000000"},  // 1 takes the long form
        {0, 3, "10"},
        {1, 3, "0100"},
        {0, 2, "00"},  // two bits or fewer never use the short form
        {3, 2, "11"},
        {0xFFFFFFFFu, 32, "0" "11111111111111111111111111111111"},
    };
    for (const ShortFormCase& c : cases) {
        uint8_t buf[8] = {};
        cOutStream out(buf, 8, false);
        out.Write(c.value, c.bits, true);
        const int n = static_cast<int>(strlen(c.layout));
        EXPECT_EQ(out.GetCurrentOffset(), n) << c.value << " in " << c.bits;
        EXPECT_EQ(BitsOf(buf, 0, n), c.layout) << c.value << " in " << c.bits;

        cInStream in(buf, 8);
        unsigned int back;
        // The reader must be given the same width and the same short-form choice as the writer,
        // since the stream carries neither.
        in.Read(back, c.bits, true);
        EXPECT_EQ(back, c.value) << c.value << " in " << c.bits;
        EXPECT_EQ(in.GetCurrentOffset(), n);
    }
}

// 16777216 is 2^24, and bit 24 is the sign bit of a 25-bit field, so only there does it come back
// negative. In 8 bits the value would not fit at all, but the two-bit code still gives it back
// whole.
TEST(cInStream, SignedShortFormSixteenMillionSignExtendsOnlyInTwentyFiveBits) {
    const struct {
        int bits;
        int expected;
    } cases[] = {{25, -16777216}, {26, 16777216}, {32, 16777216}, {8, 16777216}};
    for (const auto& c : cases) {
        uint8_t buf[8] = {};
        cOutStream out(buf, 8, false);
        out.Write(16777216, c.bits, true);
        cInStream in(buf, 8);
        int v;
        in.Read(v, c.bits, true);
        EXPECT_EQ(v, c.expected) << c.bits << " bits";
    }
}

TEST(cStream, NarrowIntegerTypesGoThroughTheSignedOrUnsignedForm) {
    uint8_t buf[16] = {};
    cOutStream out(buf, 16, false);
    // In 12 bits -5 is 0xFFB: the sign bits are carried up to the width of the field and then cut
    // there.
    out.Write(static_cast<short>(-5), 12, false);
    out.Write(static_cast<char>(-1), 8, false);
    out.Write(static_cast<char>(-2), 12, false);  // widened as a signed value
    out.Write(static_cast<unsigned short>(0xFFFF), 16, false);
    out.Write(static_cast<unsigned char>(200), 8, false);
    out.Write(static_cast<wchar_t>(0xFFFE), 16, false);
    EXPECT_EQ(BitsOf(buf, 0, 12), LowBits(0xFFB, 12));
    EXPECT_EQ(BitsOf(buf, 12, 8), "11111111");
    EXPECT_EQ(BitsOf(buf, 20, 12), LowBits(0xFFE, 12));

    // Fields have no tags, so they are read with the same types and widths and in the same order
    // as they were written.
    cInStream in(buf, 16);
    short s;
    char c1, c2;
    unsigned short us;
    unsigned char uc;
    wchar_t w;
    in.Read(s, 12, false);
    in.Read(c1, 8, false);
    in.Read(c2, 12, false);
    in.Read(us, 16, false);
    in.Read(uc, 8, false);
    in.Read(w, 16, false);
    EXPECT_EQ(s, -5);
    // The cast makes the comparison work whether plain char is signed or unsigned on the platform.
    EXPECT_EQ(c1, static_cast<char>(-1));
    EXPECT_EQ(c2, static_cast<char>(-2));
    EXPECT_EQ(us, 0xFFFF);
    EXPECT_EQ(uc, 200);
    EXPECT_EQ(w, static_cast<wchar_t>(0xFFFE));
}

TEST(cStream, FloatGoesSignAndExponentByteFirst) {
    // 1.0f is 0x3F800000: the bytes 3F 80 00 00 in stream order.
    uint8_t buf[8] = {};
    cOutStream out(buf, 8, false);
    out.Write(1.0f, false);
    EXPECT_EQ(buf[0], 0x3F);
    EXPECT_EQ(buf[1], 0x80);
    EXPECT_EQ(buf[2], 0x00);
    EXPECT_EQ(buf[3], 0x00);

    // One bit further on the same bytes straddle byte boundaries.
    uint8_t shifted[8] = {};
    cOutStream out2(shifted, 8, false);
    out2.Write(true);
    out2.Write(1.0f, false);
    // 0x3F moved up one bit plus the leading 1 is 0x7F. The top bit of 0x80 moves on into the
    // third byte, which becomes 0x01, and leaves the second byte 0.
    const uint8_t expected[5] = {0x7F, 0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(memcmp(shifted, expected, 5), 0);

    cInStream in(shifted, 8);
    bool b;
    float f;
    in.Read(b);
    in.Read(f, false);
    EXPECT_TRUE(b);
    EXPECT_EQ(f, 1.0f);
}

TEST(cStream, FloatShortForms) {
    // The second bit means 1.0 in the plain form but 0.0 in the quantised form. A short -0.0 loses
    // its sign. 2.0f is 0x40000000, so its first byte 0x40 appears as "00000010", lowest bit
    // first.
    const struct {
        float value;
        bool fixed;  // the quantised form with 8 integer and 8 fraction bits
        const char* layout;
        float back;
    } cases[] = {
        {1.0f, false, "11", 1.0f},
        {0.0f, false, "10", 0.0f},
        {-0.0f, false, "10", 0.0f},
        {1.0f, true, "10", 1.0f},  // the opposite sense in the quantised form
        {0.0f, true, "11", 0.0f},
        {2.0f, false, "0" "00000010" "000000000000000000000000", 2.0f},
    };
    for (const auto& c : cases) {
        uint8_t buf[8] = {};
        cOutStream out(buf, 8, false);
        // The stream is in its default full-precision mode here, and the quantised overload still
        // uses its own short codes.
        if (c.fixed) out.Write(c.value, 8, 8, true);
        else out.Write(c.value, true);
        const int n = static_cast<int>(strlen(c.layout));
        EXPECT_EQ(out.GetCurrentOffset(), n) << c.value;
        EXPECT_EQ(BitsOf(buf, 0, n), c.layout) << c.value;

        cInStream in(buf, 8);
        // Starts at a value that no case expects, so a read that stores nothing is noticed.
        float back = -7.0f;
        if (c.fixed) in.Read(back, 8, 8, true);
        else in.Read(back, true);
        // Compares bit patterns, because == would accept -0.0 where +0.0 is required.
        EXPECT_EQ(FloatBits(back), FloatBits(c.back)) << c.value;
    }
}

TEST(cStream, FixedPointWithoutFullPrecision) {
    uint8_t buf[8] = {};
    cOutStream out(buf, 8, false);
    // The mode is not written to the stream: two 16-bit fields take exactly 32 bits. The reader
    // therefore has to be switched to the same mode before it reads.
    out.SetFullPrecision(false);
    out.Write(2.5f, 8, 8, false);
    out.Write(-2.5f, 8, 8, false);
    // 2.5 * 256 = 640 = 0x0280; -640 is 0xFD80 in 16 bits.
    EXPECT_EQ(buf[0], 0x80);
    EXPECT_EQ(buf[1], 0x02);
    EXPECT_EQ(buf[2], 0x80);
    EXPECT_EQ(buf[3], 0xFD);
    EXPECT_EQ(out.GetCurrentOffset(), 32);

    cInStream in(buf, 8);
    in.SetFullPrecision(false);
    float a, b;
    in.Read(a, 8, 8, false);
    in.Read(b, 8, 8, false);
    EXPECT_EQ(a, 2.5f);
    EXPECT_EQ(b, -2.5f);
}

TEST(cStream, FixedPointRoundsHalvesAwayFromZero) {
    // q is the expected integer after scaling by 2^8. Halves move away from zero on both sides, so
    // 2.5 steps become 3 and -2.5 become -3, while 100.0 becomes 25600.
    const struct {
        float value;
        int q;
    } cases[] = {
        {2.5f / 256, 3}, {-2.5f / 256, -3}, {1.5f / 256, 2}, {-1.5f / 256, -2},
        {0.49f / 256, 0}, {-0.49f / 256, 0}, {0.5f / 256, 1}, {100.0f, 25600},
    };
    for (const auto& c : cases) {
        uint8_t buf[4] = {};
        cOutStream out(buf, 4, false);
        out.SetFullPrecision(false);
        out.Write(c.value, 8, 8, false);
        // Puts the two bytes together with the low one first. The cast to 16 bits turns the top
        // bit back into a sign.
        EXPECT_EQ(static_cast<int16_t>(buf[0] | buf[1] << 8), c.q) << c.value;
    }
}

TEST(cStream, FullPrecisionWritesTheFloatBits) {
    uint8_t buf[8] = {};
    cOutStream out(buf, 8, false);
    out.Write(2.5f, 8, 8, false);  // full precision is on for a new stream
    // 2.5f is 0x40200000.
    EXPECT_EQ(out.GetCurrentOffset(), 32);
    // The sign and exponent byte comes first, as for a plain float. The widths 8 and 8 would take
    // 16 bits together, so the 32 bits counted show that they are not used in this mode.
    EXPECT_EQ(buf[0], 0x40);
    EXPECT_EQ(buf[1], 0x20);
    cInStream in(buf, 8);
    float v;
    in.Read(v, 8, 8, false);
    EXPECT_EQ(v, 2.5f);
}

TEST(cStream, FixedPointNaNAndHugeValuesStayDefined) {
    uint8_t buf[16] = {};
    cOutStream out(buf, 16, false);
    out.SetFullPrecision(false);
    // Converting a NaN to an integer is undefined in C++, so it has to be caught before the
    // scaling. Both kinds of NaN come back as 0.0.
    out.Write(std::numeric_limits<float>::quiet_NaN(), 16, 8, true);
    out.Write(std::numeric_limits<float>::signaling_NaN(), 16, 8, true);
    out.Write(3e38f, 23, 8, false);  // saturates to 2^31 - 1, whose low 31 bits are kept
    cInStream in(buf, 16);
    in.SetFullPrecision(false);
    float a, b, c;
    in.Read(a, 16, 8, true);
    in.Read(b, 16, 8, true);
    in.Read(c, 23, 8, false);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, -1.0f / 256);  // 0x7FFFFFFF in 31 bits reads as -1
}

// The limit is half a step, and exactly half counts as non-zero: with 8 fraction bits 0.001 * 256
// = 0.256 rounds to 0, but 0.002 * 256 = 0.512 rounds to 1.
TEST(cOutStream, IsZeroTellsWhetherTheValueQuantisesToZero) {
    const struct {
        float value;
        int fracBits;
        bool zero;
    } cases[] = {
        {0.001f, 8, true},  {0.002f, 8, false}, {-0.001f, 8, true}, {-0.002f, 8, false},
        {0.5f / 256, 8, false}, {0.0f, 0, true}, {0.4f, 0, true},  {0.5f, 0, false},
        {std::numeric_limits<float>::quiet_NaN(), 8, true},
    };
    for (const auto& c : cases) EXPECT_EQ(cOutStream::IsZero(c.value, c.fracBits), c.zero) << c.value;
}

// --- Texts ---------------------------------------------------------------------------

TEST(cStream, TextLayout) {
    uint8_t buf[16] = {};
    cOutStream out(buf, 16, false);
    // An empty text is nothing but its length, 0 in the two-bit short form. A null pointer is
    // written the same way below.
    out.Write("");
    EXPECT_EQ(out.GetCurrentOffset(), 2);
    EXPECT_EQ(BitsOf(buf, 0, 2), "10");

    uint8_t buf2[16] = {};
    cOutStream out2(buf2, 16, false);
    out2.Write("abc");
    // One flag bit, a 16-bit length and three characters of 8 bits; the text's terminator is not
    // sent.
    EXPECT_EQ(out2.GetCurrentOffset(), 1 + 16 + 24);
    EXPECT_EQ(BitsOf(buf2, 0, 41), "0" + LowBits(3, 16) + LowBits('a', 8) + LowBits('b', 8) + LowBits('c', 8));

    uint8_t buf3[16] = {};
    cOutStream out3(buf3, 16, false);
    out3.Write(static_cast<const char*>(nullptr));
    EXPECT_EQ(BitsOf(buf3, 0, out3.GetCurrentOffset()), "10");

    uint8_t buf4[16] = {};
    cOutStream out4(buf4, 16, false);
    out4.Write(L"\x1234z");
    // Wide characters take 16 bits each, behind the same kind of length field.
    EXPECT_EQ(BitsOf(buf4, 0, out4.GetCurrentOffset()), "0" + LowBits(2, 16) + LowBits(0x1234, 16) + LowBits('z', 16));
}

TEST(cInStream, ShortDestinationKeepsWhatFitsAndMovesPastTheWholeText) {
    uint8_t buf[32] = {};
    cOutStream out(buf, 32, false);
    out.Write("0123456789");
    // A known value behind the text. It reads back correctly only if the text was consumed to its
    // last bit, however little was stored.
    out.Write(0x5A, 8, false);

    // The capacity includes the terminator, so 4 keeps three characters and 1 keeps none but still
    // ends the text. At 0 or below the destination is not touched.
    const struct {
        int capacity;
        const char* kept;  // null: nothing stored at all
    } cases[] = {{4, "012"}, {1, ""}, {11, "0123456789"}, {40, "0123456789"}, {0, nullptr}, {-1, nullptr}};
    for (const auto& c : cases) {
        char dest[48];
        memset(dest, '#', sizeof dest);
        cInStream in(buf, 32);
        // The text goes four characters into the array, so that a write before the destination can
        // be seen as well.
        in.Read(dest + 4, c.capacity);
        // 1 flag bit + 16 length bits + 10 characters of 8 bits = 97, whatever the capacity.
        EXPECT_EQ(in.GetCurrentOffset(), 1 + 16 + 80) << c.capacity;
        int sentinel;
        in.Read(sentinel, 8, false);
        EXPECT_EQ(sentinel, 0x5A) << c.capacity;
        // Nothing before the destination is ever touched.
        EXPECT_EQ(std::string(dest, 4), "####") << c.capacity;
        if (c.kept) {
            EXPECT_STREQ(dest + 4, c.kept) << c.capacity;
            const int n = static_cast<int>(strlen(c.kept));
            // Nothing behind the terminator either.
            EXPECT_EQ(dest[4 + n + 1], '#') << c.capacity;
        } else {
            EXPECT_EQ(dest[4], '#') << c.capacity;
        }
    }
    // A null destination still consumes the text.
    cInStream in(buf, 32);
    in.Read(static_cast<char*>(nullptr), 10);
    EXPECT_EQ(in.GetCurrentOffset(), 97);
}

TEST(cStream, WideTextKeepsSixteenBitCharacters) {
    uint8_t buf[64] = {};
    cOutStream out(buf, 64, false);
    // 0xFFFF has its top bit set and must return unchanged, not sign-extended to a negative value
    // where wchar_t is wider than 16 bits.
    const wchar_t text[] = {0x41, 0xFFFF, 0x20AC, 0x7F, 0};
    out.Write(text);
    out.Write(L"");
    // The last 2 bits are the empty text in its short form.
    EXPECT_EQ(out.GetCurrentOffset(), 1 + 16 + 4 * 16 + 2);

    cInStream in(buf, 64);
    wchar_t back[8];
    wchar_t empty[2] = {L'#', L'#'};
    in.Read(back, 8);
    in.Read(empty, 2);
    EXPECT_EQ(std::wstring(back), std::wstring(text));
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(in.GetCurrentOffset(), out.GetCurrentOffset());
}

TEST(cStream, TextsLongerThanTheLengthFieldAreCutSoTheLengthStaysTrue) {
    // More than the 65535 a 16-bit length can hold. Uncut, the length would wrap to 70000 - 65536
    // = 4464, and the reader would take the remaining characters for the next fields.
    const int longText = 70000;
    std::string text(longText, 'x');
    std::vector<uint8_t> buf(80000);
    cOutStream out(buf.data(), static_cast<int>(buf.size()), false);
    out.Write(text.c_str());
    out.Write(0x33, 8, false);
    EXPECT_EQ(out.GetCurrentOffset(), 1 + 16 + 65535 * 8 + 8);

    cInStream in(buf.data(), static_cast<int>(buf.size()));
    // Big enough for the whole text, so a result of 65535 characters shows that the writer made
    // the cut, not the destination.
    std::vector<char> back(longText + 1);
    in.Read(back.data(), longText + 1);
    int sentinel;
    in.Read(sentinel, 8, false);
    EXPECT_EQ(strlen(back.data()), 65535u);
    EXPECT_EQ(sentinel, 0x33);
}

// --- Raw bytes and the bit primitives ------------------------------------------------

TEST(cStream, RawBytesStartAtTheNextByteAndLeaveSkippedBitsAlone) {
    uint8_t buf[8];
    memset(buf, 0xF0, sizeof buf);
    cOutStream out(buf, 8, false);
    out.Write(true);
    // Skips bits 1 to 7 without writing them, which is why the first byte stays 0xF1: the old 0xF0
    // with only bit 0 set. The three bytes then end at bit 8 + 24 = 32.
    out.WriteRaw(3, "abc");
    EXPECT_EQ(out.GetCurrentOffset(), 32);
    EXPECT_EQ(buf[0], 0xF1);
    EXPECT_EQ(memcmp(buf + 1, "abc", 3), 0);
    out.WriteRaw(2, "de");  // already on a boundary
    EXPECT_EQ(out.GetCurrentOffset(), 48);

    cInStream in(buf, 8);
    bool b;
    // Starts zeroed with one element more than the five bytes read, which terminates the text for
    // the comparison.
    char back[6] = {};
    in.Read(b);
    in.ReadRaw(3, back);
    // The first run ended on a byte boundary, so this one follows it without a gap.
    in.ReadRaw(2, back + 3);
    EXPECT_TRUE(b);
    EXPECT_STREQ(back, "abcde");
    EXPECT_EQ(in.GetCurrentOffset(), 48);
    EXPECT_FALSE(in.IsUnderflow());
}

TEST(cStream, WriteBitsAndReadBitsMoveBitsInMemoryOrder) {
    uint8_t buf[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t src[3] = {0x12, 0x34, 0x5F};
    cOutStream out(buf, 4, false);
    out.SetCurrentOffset(3);
    // 20 bits are two whole bytes and the low half of 0x5F. Starting at bit 3, they end at bit 23,
    // so the last nine bits of the buffer must stay ones.
    out.WriteBits(src, 20);
    EXPECT_EQ(out.GetCurrentOffset(), 23);
    std::string expected = "111";
    for (int j = 0; j < 20; ++j) expected += (src[j / 8] >> (j % 8) & 1) ? '1' : '0';
    expected += "111111111";
    EXPECT_EQ(BitsOf(buf, 0, 32), expected);

    cInStream in(buf, 4);
    in.SetCurrentOffset(3);
    // Filled with a pattern to show how far the read writes: 20 bits reach into three bytes, and
    // the fourth must keep 0xEE.
    uint8_t dest[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    in.ReadBits(dest, 20);
    EXPECT_EQ(in.GetCurrentOffset(), 23);
    EXPECT_EQ(dest[0], 0x12);
    EXPECT_EQ(dest[1], 0x34);
    EXPECT_EQ(dest[2], 0x0F);  // the bits above the field become 0
    EXPECT_EQ(dest[3], 0xEE);

    // Whole words go through the same path.
    uint8_t wide[12] = {};
    const uint8_t src2[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    cOutStream out2(wide, 12, false);
    // One bit in front makes all 72 bits of the run cross byte boundaries.
    out2.Write(true);
    out2.WriteBits(src2, 72);
    cInStream in2(wide, 12);
    bool b;
    uint8_t back[9] = {};
    in2.Read(b);
    in2.ReadBits(back, 72);
    EXPECT_EQ(memcmp(back, src2, 9), 0);
}

// --- Markers ------------------------------------------------------------------------

TEST(cStream, MarkersFollowIntegerAndBoolFieldsOnly) {
    uint8_t buf[32] = {};
    cOutStream out(buf, 32, false);
    out.SetMarkers(true);
    out.Write(true);
    // One bit for the value and eight for the marker behind it.
    EXPECT_EQ(out.GetCurrentOffset(), 9);
    EXPECT_EQ(buf[0], 0x77);  // 1, then 0xBB from bit 1 on
    EXPECT_EQ(buf[1], 0x01);
    out.Write(0, 8, true);
    // A short form also gets its marker, placed after the two bits of the code.
    EXPECT_EQ(BitsOf(buf, 9, 10), "10" + LowBits(0xBB, 8));
    out.Write(1.5f, false);
    out.Write(1.0f, true);
    // Neither plain float adds a marker: 19 + 32 bits for the long form + 2 for the short one =
    // 53.
    EXPECT_EQ(out.GetCurrentOffset(), 19 + 32 + 2);
    out.Write("ab");  // length and each character are integer fields
    // The length takes 17 bits and its marker 8; each of the two characters takes 8 bits and 8 for
    // its marker. The position moves from 53 to 110.
    EXPECT_EQ(out.GetCurrentOffset(), 53 + (17 + 8) + 2 * (8 + 8));

    cInStream in(buf, 32);
    // Markers take up room in the stream, so a reader without this setting would be 8 bits off
    // after the first field.
    in.SetMarkers(true);
    bool b;
    int i;
    float f1, f2;
    char text[4];
    in.Read(b);
    in.Read(i, 8, true);
    in.Read(f1, false);
    in.Read(f2, true);
    in.Read(text, 4);
    EXPECT_TRUE(b);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(f1, 1.5f);
    EXPECT_EQ(f2, 1.0f);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(in.GetCurrentOffset(), out.GetCurrentOffset());
}

TEST(cStream, FixedPointFloatsCarryAMarkerOnlyWhenWrittenAsIntegers) {
    const std::string marker = LowBits(0xBB, 8);
    uint8_t buf[32] = {};
    cOutStream out(buf, 32, false);
    out.SetMarkers(true);
    out.SetFullPrecision(false);
    out.Write(2.5f, 8, 8, false);  // 640 as a 16-bit integer
    out.Write(-2.5f, 8, 8, true);  // a clear flag, then -640
    out.Write(0.0f, 8, 8, true);   // the short form: flag, then 1 for 0.0
    // The clear flag of the second value has no marker of its own, and the short code of the third
    // has none at all. Together that is 24 + 25 + 2 = 51 bits.
    EXPECT_EQ(BitsOf(buf, 0, out.GetCurrentOffset()),
              LowBits(640, 16) + marker + "0" + LowBits(static_cast<uint32_t>(-640), 16) + marker + "11");
    const int fixedEnd = out.GetCurrentOffset();
    // The mode may change in the middle of a stream, but the reader must change it at the same
    // field.
    out.SetFullPrecision(true);
    out.Write(2.5f, 8, 8, false);  // the 32 float bits
    EXPECT_EQ(out.GetCurrentOffset(), fixedEnd + 32);
    // An integer behind the float shows that markers are still on and that the float really went
    // without one.
    out.Write(7, 4, false);
    EXPECT_EQ(BitsOf(buf, fixedEnd + 32, 12), LowBits(7, 4) + marker);

    cInStream in(buf, 32);
    in.SetMarkers(true);
    in.SetFullPrecision(false);
    float a, b, c, d;
    int tail;
    in.Read(a, 8, 8, false);
    in.Read(b, 8, 8, true);
    in.Read(c, 8, 8, true);
    // Checks the position before the mode changes, so an error in the quantised fields is not
    // blamed on the float behind them.
    EXPECT_EQ(in.GetCurrentOffset(), fixedEnd);
    in.SetFullPrecision(true);
    in.Read(d, 8, 8, false);
    in.Read(tail, 4, false);
    EXPECT_EQ(a, 2.5f);
    EXPECT_EQ(b, -2.5f);
    EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(d, 2.5f);
    EXPECT_EQ(tail, 7);
}

// --- Overflow and underflow -----------------------------------------------------------

TEST(cOutStream, OverflowStoresNothingButKeepsCounting) {
    uint8_t buf[2] = {0xAA, 0xAA};
    cOutStream out(buf, 2, false);
    // 17 bits do not fit in 16, so not even the first 16 are stored. The position still moves,
    // which tells the caller how large the buffer would have to be: 17 bits round up to 3 bytes.
    out.Write(0x1FFFFu, 17, false);
    EXPECT_TRUE(out.IsOverflow());
    EXPECT_EQ(out.GetCurrentOffset(), 17);
    EXPECT_EQ(out.NumBytesWritten(), 3);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(buf[1], 0xAA);

    // Later fields that would fit are not stored either.
    out.SetCurrentOffset(0);
    // Moving the position back inside the buffer ends the overflow, and writes are stored again.
    EXPECT_FALSE(out.IsOverflow());
    out.Write(0u, 10, false);
    out.Write(0x7Fu, 7, false);  // needs bits 10..16: one bit too many
    out.Write(true);
    EXPECT_TRUE(out.IsOverflow());
    // 10 + 7 + 1 bits: the two fields that were not stored count as well.
    EXPECT_EQ(out.GetCurrentOffset(), 18);
    EXPECT_EQ(buf[0], 0x00);
    EXPECT_EQ(buf[1], 0xA8);  // bits 8 and 9 cleared, the rest as before
}

TEST(cOutStream, AFieldIsValidatedWhole) {
    // 16 bits fit exactly; a short-form flag plus 8 bits does not fit one byte.
    const struct {
        // The size of the buffer in bytes. Each case sits on its limit: 8 bits fit one byte, but
        // the short-form flag makes them 9, just as it turns 32 into 33.
        int size;
        int bits;
        bool shortForm;
        bool overflow;
    } cases[] = {{2, 16, false, false}, {1, 8, true, true}, {1, 8, false, false}, {4, 32, true, true}};
    for (const auto& c : cases) {
        // All ones, so that a stray flag bit of 0 would show.
        uint8_t buf[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        cOutStream out(buf, c.size, false);
        // 5 has no short code, so with the short form on it takes the flag and its full width.
        out.Write(5u, c.bits, c.shortForm);
        EXPECT_EQ(out.IsOverflow(), c.overflow) << c.size << "/" << c.bits;
        if (c.overflow) {
            EXPECT_EQ(buf[0], 0xFF) << c.size << "/" << c.bits;
        }
    }
    uint8_t buf[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    cOutStream out(buf, 4, false);
    // The flag bit must not be stored on its own before the missing room is noticed, or the first
    // byte would change.
    out.Write(1.5f, true);  // 33 bits into 32
    EXPECT_TRUE(out.IsOverflow());
    EXPECT_EQ(buf[0], 0xFF);
    cOutStream raw(buf, 4, false);
    raw.Write(false);
    // The raw bytes would start at bit 8 and end at bit 40, past the 32 available. Only the bit
    // written before them is stored, turning 0xFF into 0xFE.
    raw.WriteRaw(4, "wxyz");  // 8 + 32 bits
    EXPECT_TRUE(raw.IsOverflow());
    EXPECT_EQ(buf[0], 0xFE);
    EXPECT_EQ(buf[1], 0xFF);
}

TEST(cOutStream, NoBufferOverflowsAtOnce) {
    // A null buffer counts as having no room, whatever size is passed with it. The position still
    // advances.
    cOutStream out(nullptr, 100, false);
    out.Write(true);
    EXPECT_TRUE(out.IsOverflow());
    EXPECT_EQ(out.NumBytesWritten(), 1);
    EXPECT_EQ(out.GetCRC(), 0u);
}

TEST(cInStream, BitsPastTheEndReadAsZeroAndSetUnderflow) {
    const uint8_t buf[2] = {0xFF, 0xFF};
    cInStream in(buf, 2);
    unsigned int v;
    in.Read(v, 12, false);
    EXPECT_EQ(v, 0xFFFu);
    EXPECT_FALSE(in.IsUnderflow());
    in.Read(v, 8, false);
    // Bits 12 to 15 are ones and the four past the end count as zeros, giving 0x0F. What is there
    // is still delivered.
    EXPECT_EQ(v, 0x0Fu);  // the last four bits, then zeros
    EXPECT_TRUE(in.IsUnderflow());
    EXPECT_EQ(in.GetCurrentOffset(), 20);
    int s = -1;
    // The missing flag bit reads as 0, which selects the long form, so this read moves the
    // position by 33 bits, not 2.
    in.Read(s, 32, true);
    EXPECT_EQ(s, 0);
    float f = 5.0f;
    in.Read(f, false);
    EXPECT_EQ(f, 0.0f);
    uint8_t raw[3] = {1, 2, 3};
    in.ReadRaw(3, raw);
    EXPECT_EQ(raw[0] | raw[1] | raw[2], 0);

    // 20 + 33 + 32 = 85 bits. The raw read moves up to bit 88 and adds 24, which ends at bit 112,
    // or 14 bytes.
    EXPECT_EQ(in.NumBytesRead(), 14);  // 20 + 33 + 32 bits, then 3 bytes from bit 88

    in.ClearUnderflow();
    in.SetCurrentOffset(0);
    // Reading exactly to the end is no underflow; it takes one bit more than there are.
    in.Read(v, 16, false);
    EXPECT_FALSE(in.IsUnderflow());
    EXPECT_EQ(in.GetBitsLeft(), 0);
    in.SetCurrentOffset(3);
    // Moves from bit 3 to the end without reading, so the skipped bits do not count as an
    // underflow.
    in.SkipToEnd();
    EXPECT_EQ(in.GetCurrentOffset(), 16);
    EXPECT_EQ(in.NumBytesRead(), 2);
    EXPECT_FALSE(in.IsUnderflow());

    cInStream none(nullptr, 64);
    // Starts as true, so that the false stored by the failed read is visible.
    bool b = true;
    none.Read(b);
    EXPECT_FALSE(b);
    EXPECT_TRUE(none.IsUnderflow());
}

TEST(cInStream, TextLongerThanTheBufferReadsAsZerosWithoutReadingPastIt) {
    uint8_t bytes[16] = {};
    cOutStream out(bytes, 16, false);
    // Writes a text's length field by hand: it announces 60000 characters, but only two follow.
    out.Write(static_cast<unsigned short>(60000), 16, true);
    out.WriteBits("hi", 16);
    // Exactly the bytes written, on the heap, so the sanitizer sees a read past them.
    const int n = out.NumBytesWritten();
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n]);
    memcpy(exact.get(), bytes, n);

    cInStream in(exact.get(), n);
    char dest[8];
    memset(dest, '#', sizeof dest);
    in.Read(dest, 6);
    EXPECT_TRUE(in.IsUnderflow());
    // The position moves past the whole announced text, 17 + 480000 bits, although only five
    // characters and a terminator can be stored.
    EXPECT_EQ(in.GetCurrentOffset(), 17 + 60000 * 8);
    EXPECT_EQ(dest[0], 'h');
    EXPECT_EQ(dest[1], 'i');
    EXPECT_EQ(dest[2], 0);
    // With a capacity of 6 the terminator goes to index 5, and index 6 must keep its fill.
    EXPECT_EQ(dest[5], 0);
    EXPECT_EQ(dest[6], '#');
}

TEST(cInStream, CountsAreCappedByTheBitsLeft) {
    // A count that the remaining bits cannot hold is cut and reported as an underflow. A negative
    // one becomes 0 and a fitting one stays as it is, both without the flag.
    const struct {
        int stored;
        int expected;
        bool underflow;
    } cases[] = {{1000000, 19, true}, {-5, 0, false}, {3, 3, false}, {16777216, 19, true}};
    for (const auto& c : cases) {
        // 33 bits of count (2 for the short forms), then 32 zero bits; 9 bytes in all.
        uint8_t buf[9] = {};
        cOutStream out(buf, 9, false);
        out.Write(c.stored, 32, true);
        cInStream in(buf, 9);
        // The argument is the least number of bits an element can take. After a 33-bit count 72 -
        // 33 = 39 bits are left, so at most 39 / 2 = 19 elements are allowed.
        const int count = in.ReadCount(2);
        const int left = 72 - in.GetCurrentOffset();
        // 16777216 is stored in 2 bits, which leaves 70 and a cap of 35, so this row uses the
        // computed value.
        EXPECT_EQ(count, c.stored == 16777216 ? left / 2 : c.expected) << c.stored;
        EXPECT_EQ(in.IsUnderflow(), c.underflow) << c.stored;
    }
}

// --- CRC ------------------------------------------------------------------------------

uint32_t Fold(std::vector<uint8_t> bytes, uint32_t seed) { return cCRC::Calc(bytes.data(), static_cast<int>(bytes.size()), seed); }

TEST(cOutStream, CRCFoldsTheBitsWrittenSinceTheLastCall) {
    uint8_t buf[8] = {};
    cOutStream out(buf, 8, true);
    // The low byte comes first in the stream, so the CRC sees 0x34 before 0x12.
    out.Write(0x1234, 16, false);
    // The register starts at 0; a whole number of bytes still folds a zero byte.
    EXPECT_EQ(out.GetCRC(), Fold({0x34, 0x12, 0x00}, 0));
    EXPECT_EQ(out.GetCRC(), Fold({0x34, 0x12, 0x00}, 0));  // nothing new: unchanged

    // Asked for twice, the same bits give a different CRC.
    uint8_t buf2[8] = {};
    cOutStream split(buf2, 8, true);
    split.Write(0x34, 8, false);
    uint32_t first = split.GetCRC();
    split.Write(0x12, 8, false);
    EXPECT_EQ(first, Fold({0x34, 0x00}, 0));
    // Each request closes its own run with a zero byte and continues from the previous result. A
    // sender and a receiver therefore have to ask at the same positions.
    EXPECT_EQ(split.GetCRC(), Fold({0x12, 0x00}, first));

    // A partial byte is zero-filled above its bits.
    uint8_t buf3[8] = {};
    cOutStream part(buf3, 8, true);
    part.Write(0x2Du, 6, false);
    part.Write(0x3u, 2, false);
    // The first two fields share a byte: 0x2D + (3 << 6) = 0xED. The last three bits give 0x05.
    // With n bits the fold covers n / 8 + 1 bytes, here 11 / 8 + 1 = 2.
    part.Write(0x5u, 3, false);
    EXPECT_EQ(part.GetCRC(), Fold({0xED, 0x05}, 0));
}

TEST(cOutStream, PausedBitsNeverEnterTheCRC) {
    uint8_t buf[8] = {};
    cOutStream out(buf, 8, true);
    out.Write(0xA1, 8, false);
    // Returns whether the CRC was running, so a caller can restore that state later. The second
    // call returns false because it is already paused.
    EXPECT_TRUE(out.PauseCRC());
    EXPECT_FALSE(out.IsCRCEnabled());
    out.Write(0xB2, 8, false);
    EXPECT_FALSE(out.PauseCRC());
    out.EnableCRC(true);
    out.Write(0xC3, 8, false);
    // The bits before the pause were folded when it began, and folding restarted behind 0xB2. The
    // two runs are chained, each with its own zero byte.
    EXPECT_EQ(out.GetCRC(), Fold({0xC3, 0x00}, Fold({0xA1, 0x00}, 0)));

    // Disabling only stops the folding.
    out.EnableCRC(false);
    // The CRC gathered so far can still be read while folding is off; it just no longer changes.
    out.Write(0xD4, 8, false);
    EXPECT_EQ(out.GetCRC(), Fold({0xC3, 0x00}, Fold({0xA1, 0x00}, 0)));

    uint8_t buf2[8] = {};
    cOutStream off(buf2, 8, false);
    off.Write(0xFFu, 8, false);
    EXPECT_EQ(off.GetCRC(), 0u);
}

TEST(cOutStream, SetCurrentOffsetFoldsFirstThenRestartsThere) {
    uint8_t buf[4] = {};
    cOutStream out(buf, 4, true);
    out.Write(0x11, 8, false);
    // Folds the pending byte before moving. Otherwise 0x11 would be lost from the CRC once 0x22 is
    // written over it.
    out.SetCurrentOffset(0);
    EXPECT_EQ(out.GetCRCPosition(), 0);
    const uint32_t first = Fold({0x11, 0x00}, 0);
    EXPECT_EQ(out.GetCRC(), first);
    out.Write(0x22, 8, false);
    EXPECT_EQ(out.GetCRC(), Fold({0x22, 0x00}, first));
}

TEST(cOutStream, CRCOfAnOverflowedStreamStaysInsideTheBuffer) {
    // Exactly two bytes on the heap, so that a memory checker can notice a fold reading a third.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[2]());
    cOutStream out(buf.get(), 2, true);
    out.Write(0xABCDu, 16, false);
    out.Write(0x1234567u, 30, false);
    EXPECT_TRUE(out.IsOverflow());
    // The CRC covers the 16 bits that were stored. The closing zero byte is supplied by the fold
    // and not read from behind the buffer.
    EXPECT_EQ(out.GetCRC(), Fold({0xCD, 0xAB, 0x00}, 0));
}

TEST(cOutStream, AssignmentCopiesEveryField) {
    uint8_t buf[8] = {};
    cOutStream a(buf, 8, true);
    a.SetMarkers(true);
    a.SetFullPrecision(false);
    a.SetDirty(true);
    a.Write(7, 5, false);
    // Differs from a in its buffer, its size and its CRC setting, so each of these has to come
    // from the assignment.
    cOutStream b(nullptr, 0, false);
    b = a;
    EXPECT_EQ(b.GetCurrentOffset(), a.GetCurrentOffset());
    EXPECT_TRUE(b.GetMarkers());
    EXPECT_FALSE(b.GetFullPrecision());
    EXPECT_TRUE(b.IsDirty());
    b.Write(true);  // into the same buffer
    // 7 in five bits is "11100", followed by the marker written through a. The final 1 is written
    // through b at bit 13, so the position was copied too.
    EXPECT_EQ(BitsOf(buf, 0, 14), "11100" + LowBits(0xBB, 8) + "1");
    // One fold over all the bits from 0: the bits a had not folded yet are still pending in b.
    EXPECT_EQ(b.GetCRC(), cCRC::Calc(buf, 0, b.GetCurrentOffset(), 0));
}

// --- Value types ------------------------------------------------------------------------

TEST(cStream, TimeValueKeepsNegativeTicks) {
    uint8_t buf[16] = {};
    cOutStream out(buf, 16, false);
    cTimeValue(-1234).Write(out);  // the member and the stream's own form agree
    out.Write(cTimeValue(0));
    // The ticks go as a signed 32-bit field with the short form, so 0 takes two bits and -1234
    // takes 33.
    EXPECT_EQ(BitsOf(buf, 0, out.GetCurrentOffset()), "0" + LowBits(static_cast<uint32_t>(-1234), 32) + "10");
    cInStream in(buf, 16);
    // Both start at 5, which neither read should leave behind.
    cTimeValue a(5), b(5);
    a.Read(in);
    in.Read(b);
    EXPECT_EQ(static_cast<int>(a), -1234);
    EXPECT_EQ(static_cast<int>(b), 0);
}

TEST(cStream, NameAndWideTextGoAsTextsAndAreCutOnRead) {
    std::vector<uint8_t> buf(2048);
    cOutStream out(buf.data(), 2048, false);
    cName("hello").Write(out);
    out.Write(std::string(40, 'n').c_str());
    std::wstring longWide(300, L'w');
    out.Write(longWide.c_str());
    out.Write(0x66, 8, false);

    uint8_t expected[16] = {};
    cOutStream plain(expected, 16, false);
    plain.Write("hello");
    // "hello" takes 1 + 16 + 40 = 57 bits, so its eighth byte holds one bit of it and then the
    // start of the next text. That shared byte is left out of the comparison.
    EXPECT_EQ(memcmp(buf.data(), expected, plain.NumBytesWritten() - 1), 0);

    cInStream in(buf.data(), 2048);
    cName a, b;
    cStrW w;
    int sentinel;
    a.Read(in);
    // A name keeps 35 of the 40 characters and the wide text 255 of its 300. The value behind them
    // reads correctly only if the dropped characters were consumed as well.
    in.Read(b);
    w.Read(in);
    in.Read(sentinel, 8, false);
    EXPECT_STREQ(a.Get(), "hello");
    EXPECT_EQ(b.GetLength(), 35);
    EXPECT_EQ(std::string(b.Get()), std::string(35, 'n'));
    EXPECT_EQ(w.GetLength(), 255);
    EXPECT_EQ(sentinel, 0x66);
}

TEST(cStream, ArraysRoundTripAndCorruptCountsStayBounded) {
    std::vector<uint8_t> buf(512);
    cOutStream out(buf.data(), 512, false);
    cArray<wchar_t> text;
    // Includes a zero in the middle: an array is sent by its count, so a zero is an ordinary
    // element and does not end it.
    const wchar_t chars[] = {L'a', 0, 0x7FFF, L'z'};
    for (wchar_t c : chars) text.InsertAt(text.GetSize(), c);
    cArray<float> floats;
    const float values[] = {0.0f, 1.0f, -3.25f};
    for (float v : values) floats.InsertAt(floats.GetSize(), v);
    cArray<cArray<wchar_t>> texts;
    texts.InsertAt(0, text);
    texts.InsertAt(1, cArray<wchar_t>());
    out.Write(text);
    out.Write(floats);
    out.Write(texts);
    // 32-bit count in short form (flag 0), then a short form per character.
    EXPECT_EQ(BitsOf(buf.data(), 0, 33), "0" + LowBits(4, 32));
    // The count takes 33 bits and 'a' takes 17 with its flag, so the second element starts at bit
    // 50 and needs only the short code.
    EXPECT_EQ(BitsOf(buf.data(), 33 + 17, 2), "10");  // the zero character

    cInStream in(buf.data(), 512);
    cArray<wchar_t> t2;
    cArray<float> f2;
    cArray<cArray<wchar_t>> tt2;
    t2.InsertAt(0, L'q');  // replaced, not appended to
    in.Read(t2);
    in.Read(f2);
    in.Read(tt2);
    // Stops the test on a wrong size, because the loop below would index past the end of the
    // array.
    ASSERT_EQ(t2.GetSize(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t2[i], chars[i]);
    ASSERT_EQ(f2.GetSize(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f2[i], values[i]);
    ASSERT_EQ(tt2.GetSize(), 2);
    EXPECT_EQ(tt2[0].GetSize(), 4);
    EXPECT_EQ(tt2[1].GetSize(), 0);
    EXPECT_EQ(in.GetCurrentOffset(), out.GetCurrentOffset());
    EXPECT_FALSE(in.IsUnderflow());

    // A count of two billion in a 9-byte buffer asks for no more than the bits allow.
    uint8_t bad[9] = {};
    cOutStream badOut(bad, 9, false);
    badOut.Write(2000000000, 32, true);
    cInStream badIn(bad, 9);
    cArray<cArray<wchar_t>> nested;
    badIn.Read(nested);
    // An element needs at least 2 bits here, and 72 - 33 = 39 bits follow the count, so at most 19
    // inner arrays can be created.
    EXPECT_LE(nested.GetSize(), (72 - 33) / 2);
    EXPECT_TRUE(badIn.IsUnderflow());
}

// --- Seeded random field sequences -----------------------------------------------------

enum Kind { kBool, kInt, kUInt, kShort, kChar, kUShort, kUChar, kWChar, kFloat, kFixed, kFloatRun, kFixedRun,
            // kKindCount has to stay last: MakeField draws a kind modulo this value, and a kind
            // placed behind it would never be tested.
            kText, kWideText, kRaw, kTime, kWideArray, kFloatArray, kKindCount };

// Describes one random field, its type as well as its value. MakeField fills only the members its
// kind needs and leaves the others at their defaults.
struct Field {
    Kind kind;
    int bits = 0;
    int intBits = 0, fracBits = 0;
    bool shortForm = false;
    // 64 bits wide, so that it holds the full range of both the signed and the unsigned 32-bit
    // fields.
    int64_t integer = 0;
    std::vector<float> floats;
    std::string text;
    std::wstring wide;
    std::vector<uint8_t> raw;
    // Destination size for reading a text back, terminator included. It can be zero or negative,
    // in which case nothing may be stored.
    int capacity = 0;
};

int64_t SignedIn(std::mt19937& rng, int bits) {
    // For 8 bits the range is -128 to 127, for 1 bit -1 to 0. The shifts are done in 64 bits
    // because 2^31 does not fit in an int.
    const int64_t lo = -(int64_t(1) << (bits - 1)), hi = (int64_t(1) << (bits - 1)) - 1;
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
}
int64_t UnsignedIn(std::mt19937& rng, int bits) {
    // At 32 bits the shift yields 2^32, which again needs the 64-bit type.
    return std::uniform_int_distribution<int64_t>(0, (int64_t(1) << bits) - 1)(rng);
}

// Half of the draws are 0.0, 1.0 or -0.0, the values that matter for the short forms and would
// almost never come up by chance.
float RandomFloat(std::mt19937& rng) {
    switch (rng() % 6) {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return -0.0f;
        case 3: return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng);
        default: return BitsFloat(static_cast<uint32_t>(rng()));  // any pattern, NaNs included
    }
}

// A fixed-point value whose rounded form fits its field with a step to spare.
float RandomFixed(std::mt19937& rng, int intBits, int fracBits) {
    const int n = intBits + fracBits;
    // One draw in five gives exactly 0.0 or 1.0, so that the short codes are used as well.
    if (rng() % 5 == 0) return rng() % 2 ? 0.0f : 1.0f;
    // q is the integer the field should hold. With 8 bits in all it lies between -127 and 126, one
    // step inside the limits, so rounding cannot push it out of range.
    const int64_t q = std::uniform_int_distribution<int64_t>(-(int64_t(1) << (n - 1)) + 1, (int64_t(1) << (n - 1)) - 2)(rng);
    // An offset of less than half a step: the value lies off the grid but still rounds back to q.
    const double u = std::uniform_real_distribution<double>(-0.49, 0.49)(rng);
    return static_cast<float>((static_cast<double>(q) + u) / std::ldexp(1.0, fracBits));
}

// Every choice comes from the generator passed in, so a seed reproduces the whole sequence. Adding
// or reordering a draw changes all the fields after it.
Field MakeField(std::mt19937& rng) {
    Field f;
    f.kind = static_cast<Kind>(rng() % kKindCount);
    f.shortForm = rng() % 2;
    // Replaces a value by 0 in one draw out of six, and by 16777216 in another where the field can
    // hold it, so that both short codes turn up often.
    auto pickShort = [&](int64_t v, bool allowBig) {
        switch (rng() % 6) {
            case 0: return int64_t(0);
            case 1: return allowBig ? int64_t(16777216) : v;
            default: return v;
        }
    };
    switch (f.kind) {
        case kBool: f.integer = rng() % 2; break;
        // 2^24 needs 26 bits to stay positive in a signed field but only 25 in an unsigned one;
        // that is why the limits on these two lines differ.
        case kInt: f.bits = 1 + rng() % 32; f.integer = pickShort(SignedIn(rng, f.bits), f.bits >= 26); break;
        case kUInt: f.bits = 1 + rng() % 32; f.integer = pickShort(UnsignedIn(rng, f.bits), f.bits >= 25); break;
        case kShort: f.bits = 1 + rng() % 16; f.integer = pickShort(SignedIn(rng, f.bits), false); break;
        case kChar: f.bits = 1 + rng() % 8; f.integer = pickShort(SignedIn(rng, f.bits), false); break;
        case kUShort: case kWChar: f.bits = 1 + rng() % 16; f.integer = pickShort(UnsignedIn(rng, f.bits), false); break;
        case kUChar: f.bits = 1 + rng() % 8; f.integer = pickShort(UnsignedIn(rng, f.bits), false); break;
        case kFloat: f.floats = {RandomFloat(rng)}; break;
        case kFloatRun: f.floats.resize(rng() % 5); for (float& v : f.floats) v = RandomFloat(rng); break;
        case kFixed: case kFixedRun:
            f.intBits = 2 + rng() % 11;  // room for 1.0 and a sign
            f.fracBits = rng() % 13;
            f.floats.resize(f.kind == kFixed ? 1 : rng() % 5);
            for (float& v : f.floats) v = RandomFixed(rng, f.intBits, f.fracBits);
            break;
        case kText:
            f.text.resize(rng() % 40);
            // Characters run from 1 to 255. A zero would end the text early when it is written
            // from its pointer, and the expected length would be wrong.
            for (char& c : f.text) c = static_cast<char>(1 + rng() % 255);
            // Capacities from -5 to 44 against texts of up to 39 characters cover destinations
            // that store nothing, cut the text or have room to spare.
            f.capacity = static_cast<int>(rng() % 50) - 5;
            break;
        case kWideText:
            f.wide.resize(rng() % 20);
            for (wchar_t& c : f.wide) c = static_cast<wchar_t>(1 + rng() % 0xFFFF);
            f.capacity = static_cast<int>(rng() % 30) - 3;
            break;
        case kRaw: f.raw.resize(rng() % 12); for (uint8_t& b : f.raw) b = static_cast<uint8_t>(rng()); break;
        case kTime: f.integer = static_cast<int32_t>(rng()); break;
        case kWideArray:
            f.wide.resize(rng() % 6);
            // One character in three is zero, which an array has to carry like any other value.
            for (wchar_t& c : f.wide) c = static_cast<wchar_t>(rng() % 3 ? rng() % 0x10000 : 0);
            break;
        case kFloatArray: f.floats.resize(rng() % 6); for (float& v : f.floats) v = RandomFloat(rng); break;
        case kKindCount: break;
    }
    return f;
}

// The casts select the stream overload that belongs to the kind. Each case must match the one in
// ReadAndCheckField in type, widths and short form, or all later fields are read from the wrong
// position.
void WriteField(cOutStream& out, const Field& f) {
    switch (f.kind) {
        case kBool: out.Write(f.integer != 0); break;
        case kInt: out.Write(static_cast<int>(f.integer), f.bits, f.shortForm); break;
        case kUInt: out.Write(static_cast<unsigned int>(f.integer), f.bits, f.shortForm); break;
        case kShort: out.Write(static_cast<short>(f.integer), f.bits, f.shortForm); break;
        case kChar: out.Write(static_cast<char>(f.integer), f.bits, f.shortForm); break;
        case kUShort: out.Write(static_cast<unsigned short>(f.integer), f.bits, f.shortForm); break;
        case kUChar: out.Write(static_cast<unsigned char>(f.integer), f.bits, f.shortForm); break;
        case kWChar: out.Write(static_cast<wchar_t>(f.integer), f.bits, f.shortForm); break;
        case kFloat: out.Write(f.floats[0], f.shortForm); break;
        case kFloatRun: out.Write(static_cast<int>(f.floats.size()), f.floats.data(), f.shortForm); break;
        case kFixed: out.Write(f.floats[0], f.intBits, f.fracBits, f.shortForm); break;
        // A run shares one pair of widths and one short-form setting among all its values; its
        // count is not stored, so the reader passes it again.
        case kFixedRun:
            out.Write(static_cast<int>(f.floats.size()), f.floats.data(), f.intBits, f.fracBits, f.shortForm);
            break;
        case kText: out.Write(f.text.c_str()); break;
        case kWideText: out.Write(f.wide.c_str()); break;
        case kRaw: out.WriteRaw(static_cast<int>(f.raw.size()), f.raw.data()); break;
        case kTime: out.Write(cTimeValue(static_cast<int>(f.integer))); break;
        case kWideArray: {
            cArray<wchar_t> a;
            a.SetSize(static_cast<int>(f.wide.size()), 0);
            for (size_t i = 0; i < f.wide.size(); ++i) a[static_cast<int>(i)] = f.wide[i];
            out.Write(a);
            break;
        }
        case kFloatArray: {
            cArray<float> a;
            a.SetSize(static_cast<int>(f.floats.size()), 0.0f);
            for (size_t i = 0; i < f.floats.size(); ++i) a[static_cast<int>(i)] = f.floats[i];
            out.Write(a);
            break;
        }
        case kKindCount: break;
    }
}

// What a float reads back as: the short forms give +0.0 or 1.0, everything else its bits.
uint32_t ExpectedFloatBits(float v, bool shortForm) {
    const uint32_t b = FloatBits(v);
    // Masking off the sign bit catches -0.0 too, which the short form turns into +0.0. 1.0 needs
    // no case of its own, since its bits come back unchanged.
    if (shortForm && (b & 0x7FFFFFFFu) == 0) return 0;
    return b;
}

// Reads one field and checks it against what was written; `full` tells whether the
// streams were in full-precision mode.
void ReadAndCheckField(cInStream& in, const Field& f, bool full, const std::string& where) {
    SCOPED_TRACE(where);
    // Exact bits are required in full-precision mode and for values with a short code. Other
    // quantised values only have to lie on the grid and close to what was written.
    auto checkFixed = [&](float v, float back) {
        if (full || (f.shortForm && (v == 0.0f || v == 1.0f))) {
            EXPECT_EQ(FloatBits(back), ExpectedFloatBits(v, f.shortForm));
            return;
        }
        const double step = std::ldexp(1.0, -f.fracBits);
        // The value counted in steps must be a whole number: with 8 fraction bits a step is 1/256.
        const double q = back / step;
        EXPECT_EQ(q, std::floor(q)) << "not on the fraction step: " << back;
        // Rounding to the nearest step moves a value by at most half of one, so with 8 fraction
        // bits the error is no more than 1/512.
        EXPECT_LE(std::fabs(static_cast<double>(back) - v), step / 2) << v << " read as " << back;
    };
    switch (f.kind) {
        case kBool: { bool b; in.Read(b); EXPECT_EQ(b, f.integer != 0); break; }
        case kInt: { int v; in.Read(v, f.bits, f.shortForm); EXPECT_EQ(v, f.integer); break; }
        case kUInt: { unsigned int v; in.Read(v, f.bits, f.shortForm); EXPECT_EQ(v, f.integer); break; }
        case kShort: { short v; in.Read(v, f.bits, f.shortForm); EXPECT_EQ(v, f.integer); break; }
        case kChar: { char v; in.Read(v, f.bits, f.shortForm); EXPECT_EQ(v, static_cast<char>(f.integer)); break; }
        case kUShort: { unsigned short v; in.Read(v, f.bits, f.shortForm); EXPECT_EQ(v, f.integer); break; }
        case kUChar: { unsigned char v; in.Read(v, f.bits, f.shortForm); EXPECT_EQ(v, f.integer); break; }
        case kWChar: { wchar_t v; in.Read(v, f.bits, f.shortForm); EXPECT_EQ(v, f.integer); break; }
        case kFloat: {
            float v;
            in.Read(v, f.shortForm);
            EXPECT_EQ(FloatBits(v), ExpectedFloatBits(f.floats[0], f.shortForm));
            break;
        }
        case kFloatRun: {
            // One element more than is read, set to 9.0, reveals a run that writes past its count.
            // It also keeps the vector from being empty when the run is.
            std::vector<float> back(f.floats.size() + 1, 9.0f);
            in.Read(static_cast<int>(f.floats.size()), back.data(), f.shortForm);
            for (size_t i = 0; i < f.floats.size(); ++i) EXPECT_EQ(FloatBits(back[i]), ExpectedFloatBits(f.floats[i], f.shortForm));
            EXPECT_EQ(back.back(), 9.0f);
            break;
        }
        case kFixed: { float v; in.Read(v, f.intBits, f.fracBits, f.shortForm); checkFixed(f.floats[0], v); break; }
        case kFixedRun: {
            std::vector<float> back(f.floats.size());
            in.Read(static_cast<int>(f.floats.size()), back.data(), f.intBits, f.fracBits, f.shortForm);
            for (size_t i = 0; i < f.floats.size(); ++i) checkFixed(f.floats[i], back[i]);
            break;
        }
        case kText: {
            std::vector<char> dest(60, '#');
            // Reading starts at index 1, so the first character guards the front of the
            // destination.
            in.Read(dest.data() + 1, f.capacity);
            if (f.capacity <= 0) {
                EXPECT_EQ(dest[1], '#');
            } else {
                // The terminator takes one place of the capacity, so at most capacity - 1
                // characters remain; a shorter text is kept whole.
                const size_t kept = std::min(f.text.size(), static_cast<size_t>(f.capacity - 1));
                EXPECT_EQ(std::string(dest.data() + 1), f.text.substr(0, kept));
            }
            EXPECT_EQ(dest[0], '#');
            break;
        }
        case kWideText: {
            std::vector<wchar_t> dest(40, L'#');
            in.Read(dest.data() + 1, f.capacity);
            if (f.capacity <= 0) {
                EXPECT_EQ(dest[1], L'#');
            } else {
                const size_t kept = std::min(f.wide.size(), static_cast<size_t>(f.capacity - 1));
                EXPECT_TRUE(std::wstring(dest.data() + 1) == f.wide.substr(0, kept));
            }
            break;
        }
        case kRaw: {
            // The extra byte 0xCC must survive, which also checks a run of no bytes.
            std::vector<uint8_t> back(f.raw.size() + 1, 0xCC);
            in.ReadRaw(static_cast<int>(f.raw.size()), back.data());
            EXPECT_TRUE(std::equal(f.raw.begin(), f.raw.end(), back.begin()));
            EXPECT_EQ(back.back(), 0xCC);
            break;
        }
        case kTime: { cTimeValue t; in.Read(t); EXPECT_EQ(static_cast<int>(t), f.integer); break; }
        case kWideArray: {
            cArray<wchar_t> a;
            in.Read(a);
            // A wrong size leaves the function here, before the loop can index past the expected
            // values.
            ASSERT_EQ(a.GetSize(), static_cast<int>(f.wide.size()));
            for (int i = 0; i < a.GetSize(); ++i) EXPECT_EQ(a[i], f.wide[i]);
            break;
        }
        case kFloatArray: {
            cArray<float> a;
            in.Read(a);
            ASSERT_EQ(a.GetSize(), static_cast<int>(f.floats.size()));
            // Array elements use the short form without being asked, so -0.0 is expected back as
            // +0.0 here whatever the field's own setting says.
            for (int i = 0; i < a.GetSize(); ++i) EXPECT_EQ(FloatBits(a[i]), ExpectedFloatBits(f.floats[i], true));
            break;
        }
        case kKindCount: break;
    }
}

struct Sequence {
    // Neither setting is stored in the bytes. They are kept here so that a reader can be set up
    // like the writer.
    bool markers, full;
    std::vector<Field> fields;
    std::vector<int> ends;  // the writer's position after each field
    std::vector<uint8_t> bytes;
};

Sequence MakeSequence(unsigned seed, int count) {
    std::mt19937 rng(seed);
    Sequence s;
    s.markers = rng() % 3 == 0;
    s.full = rng() % 2 == 0;
    for (int i = 0; i < count; ++i) s.fields.push_back(MakeField(rng));
    // Once into a roomy buffer to learn the size, then into one of exactly that size.
    std::vector<uint8_t> roomy(1 << 16);
    // CRC is on for both writers, so that the checks at the end can compare it as well.
    cOutStream probe(roomy.data(), static_cast<int>(roomy.size()), true);
    probe.SetMarkers(s.markers);
    probe.SetFullPrecision(s.full);
    for (const Field& f : s.fields) WriteField(probe, f);
    s.bytes.assign(probe.NumBytesWritten(), 0);
    // With a buffer of exactly the measured size, a writer that wrongly asks for even one byte
    // more reports an overflow.
    cOutStream out(s.bytes.data(), static_cast<int>(s.bytes.size()), true);
    out.SetMarkers(s.markers);
    out.SetFullPrecision(s.full);
    for (const Field& f : s.fields) {
        WriteField(out, f);
        s.ends.push_back(out.GetCurrentOffset());
    }
    EXPECT_FALSE(out.IsOverflow());
    EXPECT_EQ(out.GetCurrentOffset(), probe.GetCurrentOffset());
    // Bits skipped before raw bytes are never written. Both buffers start zeroed, so these bits
    // agree too and whole bytes can be compared.
    EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(), roomy.begin()));
    EXPECT_EQ(out.GetCRC(), probe.GetCRC());
    return s;
}

TEST(cStream, RandomFieldSequencesRoundTrip) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Sequence s = MakeSequence(seed, 60);
        // Heap bytes of exactly the written size: a read past them is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[s.bytes.size() + 1]);
        memcpy(exact.get(), s.bytes.data(), s.bytes.size());
        cInStream in(exact.get(), static_cast<int>(s.bytes.size()));
        in.SetMarkers(s.markers);
        in.SetFullPrecision(s.full);
        for (size_t i = 0; i < s.fields.size(); ++i) {
            ReadAndCheckField(in, s.fields[i], s.full, "field " + std::to_string(i) + " kind " + std::to_string(s.fields[i].kind));
            // Checks the position after each field and stops at the first wrong one, since every
            // later field would then be read from the wrong bits and bury the cause.
            ASSERT_EQ(in.GetCurrentOffset(), s.ends[i]) << "field " << i;
        }
        EXPECT_FALSE(in.IsUnderflow());
        // Ends after the first failing seed, whose number is in the trace, instead of repeating
        // the same fault for the rest.
        if (HasFailure()) break;
    }
}

TEST(cStream, SequencesCutShortReadWhatIsThereAndFlagTheRest) {
    for (unsigned seed = 500; seed < 520; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Sequence s = MakeSequence(seed, 25);
        // Tries every shorter length, from no bytes at all to all but the last, so the end falls
        // inside fields of many kinds.
        for (size_t cut = 0; cut < s.bytes.size(); ++cut) {
            std::unique_ptr<uint8_t[]> part(new uint8_t[cut ? cut : 1]);
            memcpy(part.get(), s.bytes.data(), cut);
            // A cut at 0 passes a null buffer, which must behave like an empty one.
            cInStream in(cut ? part.get() : nullptr, static_cast<int>(cut));
            in.SetMarkers(s.markers);
            in.SetFullPrecision(s.full);
            bool inside = true;
            for (size_t i = 0; i < s.fields.size(); ++i) {
                // A field counts only if it ends within the kept bytes: with a cut of 3, those
                // ending at bit 24 or earlier must still be correct and must not raise the flag.
                if (inside && s.ends[i] <= static_cast<int>(cut) * 8) {
                    ReadAndCheckField(in, s.fields[i], s.full, "cut " + std::to_string(cut) + " field " + std::to_string(i));
                    EXPECT_FALSE(in.IsUnderflow());
                } else {
                    // From the first field that crosses the cut on, values may be anything.
                    inside = false;
                    testing::TestPartResultArray ignored;
                    {
                        // Sends failed checks to a throwaway list while this block runs. The
                        // closing brace restores normal reporting, so the checks after it count
                        // again.
                        testing::ScopedFakeTestPartResultReporter quiet(
                            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &ignored);
                        // Called for its reads alone: they still run with the same sizes, so a
                        // memory checker can catch one that leaves the shortened buffer.
                        ReadAndCheckField(in, s.fields[i], s.full, "");
                    }
                }
            }
            // At least one byte of the sequence is always missing here, so reading all its fields
            // has to raise the flag.
            EXPECT_TRUE(in.IsUnderflow()) << "cut " << cut;
        }
        if (HasFailure()) break;
    }
}

}  // namespace
