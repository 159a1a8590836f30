// The core and math services the script runtime leans on, each checked against
// values worked out by hand: text compares, number texts, the compact stream forms,
// rounding, heading differences and random fractions.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <limits>
#include <string>

#include "core/cRandom.h"
#include "core/cStream.h"
#include "core/cString.h"
#include "math/mMath.h"

namespace {

// Checks the services by tables of inputs and hand-worked results, each test looping over its own
// rows. The compares cover null, empty, case folding and unsigned bytes; later tests take number
// texts, round trips through the bit streams, and rounding, headings and random fractions. The
// tests share no state of their own, but the last one seeds the global random stream before
// drawing from it.
TEST(ScriptServices, NarrowCompares) {
    const struct {
        const char* a;
        const char* b;
        bool ignoreCase;
        int expect;
    } cases[] = {
        {nullptr, nullptr, false, 0}, {"", nullptr, false, 0}, {nullptr, "", true, 0},
        {nullptr, "a", false, -1},    {"a", nullptr, false, 1},
        {"abc", "abd", false, -1},    {"b", "a", false, 1},      {"abc", "abc", false, 0},
        {"\xE9", "a", false, 1},      // bytes compare unsigned
        {"same", "SAME", false, 1},   {"same", "SAME", true, 0},
        {"ABC", "abd", true, -1},     {"Apple", "apricot", true, 'p' - 'r'}, {"Zeta", "alpha", true, 'z' - 'a'},
        {"ab", "abc", true, -'c'},
    };
    // When case is ignored the result is the difference of the folded characters: "Zeta" against
    // "alpha" gives 'z' - 'a' = 25, and "ab" against "abc" gives 0 - 'c' = -99.
    for (const auto& c : cases)
        EXPECT_EQ(cStrCompare(c.a, c.b, c.ignoreCase), c.expect)
            << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)") << " " << c.ignoreCase;
}

// A null side against real text gives plain -1 or 1 even when case is ignored, unlike the
// character difference of a shorter text. '[' and '{' lie 32 apart just as 'A' and 'a' do, yet
// must stay different.
TEST(ScriptServices, WideCompares) {
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool ignoreCase;
        int expect;
    } cases[] = {
        {nullptr, nullptr, false, 0}, {L"", nullptr, true, 0}, {nullptr, L"x", true, -1}, {L"x", nullptr, true, 1},
        {L"ABC", L"abd", true, 'c' - 'd'}, {L"ABC", L"abc", true, 0}, {L"Zeta", L"alpha", true, 'z' - 'a'},
        {L"ab", L"abc", true, -'c'},
        // Only A to Z fold.
        {L"\u00E9", L"\u00C9", true, 0xE9 - 0xC9}, {L"[", L"{", true, '[' - '{'},
    };
    for (const auto& c : cases) EXPECT_EQ(cStrCompare(c.a, c.b, c.ignoreCase), c.expect);
}

// Digits past the last place are dropped, not rounded: 3.999 to two places is 3.99. With no
// decimals the point goes too, so 2.5 becomes "2". The returned length leaves out the terminator.
TEST(ScriptServices, NumberTextsTruncateEveryDigit) {
    const struct {
        float value;
        int decimals;
        const wchar_t* text;
    } cases[] = {
        {3.75f, 2, L"3.75"},     {2.5f, 0, L"2"},        {-0.25f, 3, L"-0.250"}, {-7.5f, 1, L"-7.5"},
        {12.0625f, 4, L"12.0625"}, {3.999f, 2, L"3.99"}, {-1234.0f, 0, L"-1234"}, {0.0f, 3, L"0.000"},
    };
    for (const auto& c : cases) {
        wchar_t out[64];
        const int n = cFtoA(c.value, out, c.decimals);
        EXPECT_EQ(std::wstring(out), std::wstring(c.text)) << c.value;
        EXPECT_EQ(n, static_cast<int>(wcslen(c.text)));
    }
}

// A short value costs 2 bits. Any other costs a flag bit plus its full width: 1 + 32 = 33 for
// floats and integers, 1 + 14 + 11 = 26 for fixed point. The fixed values are exact in 11 fraction
// bits (1.234375 is 2528 / 2048), so they come back equal.
TEST(ScriptServices, CompactStreamFormsGiveTwoBitsToTheirShortValues) {
    enum Form { kFloat, kFixed, kInt };
    const struct {
        Form form;
        float value;
        int bits;
    } cases[] = {
        {kFloat, 0.0f, 2},  {kFloat, 1.0f, 2},  {kFloat, -0.0f, 2}, {kFloat, 0.5f, 33}, {kFloat, 2.0f, 33},
        // 14.11 fixed point: 25 bits after the flag bit.
        {kFixed, 0.0f, 2},  {kFixed, 1.0f, 2},  {kFixed, 1.234375f, 26}, {kFixed, -3.5f, 26},
        // 32-bit integers: 0 and 2^24 are the short ones, not 1.
        {kInt, 0.0f, 2},    {kInt, 16777216.0f, 2}, {kInt, 1.0f, 33}, {kInt, -5.0f, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.form << " " << c.value);
        unsigned char buffer[16] = {};
        cOutStream out(buffer, sizeof buffer, false);
        out.SetFullPrecision(false);
        cInStream in(buffer, sizeof buffer);
        in.SetFullPrecision(false);
        // 99 is in no row, so a Read that leaves its output alone fails the compare.
        float back = 99.0f;
        if (c.form == kFloat) {
            out.Write(c.value, true);
            in.Read(back, true);
        } else if (c.form == kFixed) {
            out.Write(c.value, 14, 11, true);
            in.Read(back, 14, 11, true);
        } else {
            out.Write(static_cast<int>(c.value), 32, true);
            int i = 0;
            in.Read(i, 32, true);
            back = static_cast<float>(i);
        }
        EXPECT_EQ(out.GetCurrentOffset(), c.bits);
        // The reader must use exactly the bits written, or the next value in a stream would be
        // read from the wrong place.
        EXPECT_EQ(in.GetCurrentOffset(), c.bits);
        EXPECT_EQ(back, c.value);
    }
}

TEST(ScriptServices, RoundingHeadingsAndRandomFractions) {
    const struct {
        float x;
        int expect;
    } rounds[] = {{2.5f, 3}, {-2.5f, -3}, {0.49f, 0}, {-0.5f, -1}, {1.4999f, 1}, {-0.0f, 0}};
    // Halves round away from zero: 2.5 to 3, -2.5 to -3.
    for (const auto& r : rounds) EXPECT_EQ(mRound(r.x), r.expect) << r.x;

    const struct {
        float a, b, expect;
    } deltas[] = {{170, -170, 20}, {-170, 170, -20}, {0, 190, -170}, {90, -90, -180}, {-90, 90, 180},
                  {0, 540, -180},  {10, 10, 0}};
    // The result is b - a brought within a half turn: 170 to -170 is -340, plus 360 is 20. Exact
    // half turns keep their sign, but 540 wraps to -180.
    for (const auto& d : deltas) EXPECT_EQ(mDeltaHeading(d.a, d.b), d.expect) << d.a << " to " << d.b;
    const struct {
        float h, expect;
    } headings[] = {{190, -170}, {-190, 170}, {180, 180}, {-180, -180}, {540, -180}, {0, 0}, {-900, 180}};
    for (const auto& h : headings) EXPECT_EQ(mAdjustHeading(h.h), h.expect) << h.h;
    // Data can hold a NaN: it passes through without a floating-point trap.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(mDeltaHeading(nan, 0.0f)));
    EXPECT_TRUE(std::isnan(mAdjustHeading(nan)));

    // A fraction is the low 20 bits of the gameplay stream's next number over 2^20 - 1.
    cSetRandomSeed(77, 1000);
    const unsigned int next = cRand();
    // Seeding again with the same pair makes mRand draw the number cRand just gave.
    cSetRandomSeed(77, 1000);
    // The mask 0xFFFFF equals the divisor 1048575, so the fraction can reach 1.0 itself.
    EXPECT_EQ(mRand(), static_cast<float>(next & 0xFFFFF) / 1048575.0f);
    unsigned int seed = 0, counter = 0;
    cGetRandomSeed(&seed, &counter);
    EXPECT_EQ(counter, 1001u) << "one number of the stream per fraction";
}

}  // namespace
