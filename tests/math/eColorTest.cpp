// Colours: byte order, packed and stored forms, float access with saturation,
// modulation and blending.
#include <gtest/gtest.h>

#include <fenv.h>

#include <cstring>
#include <limits>

#include "math/eColor.h"

namespace {

// Checks eColor against channel values worked out by hand. Bytes holds the four expected channels
// in the order alpha, red, green, blue, which is also the order of the constructor and of Set, and
// ExpectColor compares them one by one so that a failure names its channel. Two kinds of
// arithmetic are told apart: Modulate multiplies bytes and truncates, while the float functions
// scale by 255, round to the nearest byte and saturate.
struct Bytes {
    int a, r, g, b;
};

void ExpectColor(const eColor& c, Bytes e) {
    EXPECT_EQ(c.a, e.a);
    EXPECT_EQ(c.r, e.r);
    EXPECT_EQ(c.g, e.g);
    EXPECT_EQ(c.b, e.b);
}

TEST(eColor, BytesAreAlphaRedGreenBlueInMemory) {
    const eColor c(1, 2, 3, 4);
    unsigned char raw[4];
    // Copying the raw bytes checks the layout itself, without going through the accessors.
    memcpy(raw, &c, 4);
    EXPECT_EQ(raw[0], 1);  // alpha
    EXPECT_EQ(raw[1], 2);  // red
    EXPECT_EQ(raw[2], 3);  // green
    EXPECT_EQ(raw[3], 4);  // blue
    ExpectColor(c, {1, 2, 3, 4});
}

TEST(eColor, PackedAndStoredForms) {
    const eColor c(0x11, 0x22, 0x33, 0x44);
    // Alpha, 0x11, is the lowest byte of the first word and the highest of the second; red, green
    // and blue keep their order in both.
    EXPECT_EQ(c.GetABGR(), 0x22334411u);
    EXPECT_EQ(c.GetARGB(), 0x11223344u);
    eColor d;
    d.SetARGB(0xFF0F1020u);
    ExpectColor(d, {0xFF, 0x0F, 0x10, 0x20});
}

TEST(eColor, ModulateMultipliesChannelsAndTruncates) {
    eColor grey(128, 128, 128, 128);
    grey.Modulate(grey);  // 16384 / 255 = 64.25
    ExpectColor(grey, {64, 64, 64, 64});

    eColor c(10, 200, 33, 255);
    // White must change nothing, on either side. That needs a true division by 255: a shift by
    // eight bits would turn 255 * 255 into 254.
    c.Modulate(eColor(255, 255, 255, 255));
    ExpectColor(c, {10, 200, 33, 255});
    eColor white(255, 255, 255, 255);
    white.Modulate(eColor(10, 200, 33, 255));
    ExpectColor(white, {10, 200, 33, 255});
    c.Modulate(eColor(0, 254, 127, 1));  // 200*254/255 = 199.2, 33*127/255 = 16.4
    ExpectColor(c, {0, 199, 16, 1});
}

TEST(eColor, FloatChannelsRoundHalvesUp) {
    const struct {
        float f;
        int byte;
    } cases[] = {
        {0.5f, 128}, {0.0f, 0}, {1.0f, 255}, {0.2f, 51}, {0.498f, 127}, {1.0f / 255.0f, 1},
    };
    // The value 0.498 scales to 126.99 and must give 127, which truncation would miss. The other
    // channels start at 9 to show that SetAlpha leaves red alone.
    for (const auto& c : cases) {
        eColor col(9, 9, 9, 9);
        col.SetAlpha(c.f);
        EXPECT_EQ(col.a, c.byte) << c.f;
        EXPECT_EQ(col.r, 9);
    }
}

// Curves and unclamped blends overshoot; keeping the low bits of 306 would make an
// over-bright colour nearly transparent.
TEST(eColor, FloatChannelsOutsideTheRangeSaturate) {
    // The values near the ends test the order of rounding and clamping: 1.003 scales to 255.77,
    // which rounds to 256 and would wrap to 0. The value -5e20 does not fit an int, so it must be
    // clamped before it is converted.
    const struct {
        float f;
        int byte;
    } cases[] = {
        {1.2f, 255}, {-0.1f, 0}, {-0.003f, 0}, {1.003f, 255}, {1000.0f, 255}, {-5e20f, 0},
    };
    for (const auto& c : cases) {
        eColor col;
        col.SetAlpha(c.f);
        EXPECT_EQ(col.a, c.byte) << c.f;
        col.Set(c.f, c.f, c.f, c.f);
        ExpectColor(col, {c.byte, c.byte, c.byte, c.byte});
    }
}

TEST(eColor, NaNChannelGivesZero) {
    // Work on a NaN can raise the invalid-operation exception, which would end the test if it were
    // trapped. The trap is switched off for the call, and the raised flags are cleared before the
    // old traps return, so that none is left pending.
    const int traps = fegetexcept();
    fedisableexcept(FE_INVALID);
    eColor col(7, 7, 7, 7);
    col.SetAlpha(std::numeric_limits<float>::quiet_NaN());
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(traps);
    EXPECT_EQ(col.a, 0);
}

TEST(eColor, FloatAccess) {
    eColor c(255, 0, 51, 102);
    float a, r, g, b;
    c.Get(&a, &r, &g, &b);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(r, 0.0f);
    EXPECT_FLOAT_EQ(g, 0.2f);
    EXPECT_FLOAT_EQ(b, 0.4f);
    float rgba[4], rgb[3];
    // Get hands out alpha first, but the array form puts it last.
    c.GetRGBA(rgba);
    EXPECT_EQ(rgba[0], r);
    EXPECT_EQ(rgba[1], g);
    EXPECT_EQ(rgba[2], b);
    EXPECT_EQ(rgba[3], a);
    c.GetRGB(rgb);
    EXPECT_EQ(rgb[2], b);
    float alpha;
    c.GetAlpha(&alpha);
    EXPECT_EQ(alpha, 1.0f);
    // Set takes (a, r, g, b) like the constructor.
    c.Set(0.0f, 1.0f, 0.5f, 0.2f);
    ExpectColor(c, {0, 255, 128, 51});
    // Integer arguments choose the byte form, which does not saturate: 260 & 0xFF = 4.
    c.Set(1, 2, 3, 260);  // bytes keep their low eight bits
    ExpectColor(c, {1, 2, 3, 4});
}

TEST(eColor, EveryByteSurvivesTheFloatRoundTrip) {
    for (int v = 0; v < 256; ++v) {
        const eColor c(v, v, v, v);
        float a, r, g, b;
        c.Get(&a, &r, &g, &b);
        eColor d;
        // Dividing by 255 and multiplying again can land just below the byte, so the trip depends
        // on rounding to nearest.
        d.Set(a, r, g, b);
        ASSERT_EQ(d, c) << v;
    }
}

TEST(eColor, ModulateAlpha) {
    eColor c(255, 1, 2, 3);
    // 255 * 0.5 = 127.5, which rounds up to 128. The second call scales that to 512 and saturates.
    c.ModulateAlpha(0.5f);
    ExpectColor(c, {128, 1, 2, 3});
    c.ModulateAlpha(4.0f);
    EXPECT_EQ(c.a, 255);
}

TEST(eColor, LerpReturnsTheEndsExactly) {
    // Both 3 and 5 divide 255, so each loop takes in 0 and 255 themselves.
    for (int i = 0; i < 256; i += 3) {
        for (int j = 0; j < 256; j += 5) {
            const eColor from(i, j, 255 - i, 0), to(j, i, 7, 255);
            eColor c;
            c.Lerp(from, to, 0.0f);
            ASSERT_EQ(c, from) << i << " " << j;
            c.Lerp(from, to, 1.0f);
            ASSERT_EQ(c, to) << i << " " << j;
        }
    }
}

TEST(eColor, LerpBlendsAndSaturatesOvershoot) {
    eColor c;
    c.Lerp(eColor(0, 0, 255, 100), eColor(255, 255, 0, 200), 0.5f);
    ExpectColor(c, {128, 128, 128, 150});  // 127.5 rounds up
    // At 2 the blend runs past its end: red reaches 400 and green 300, both cut to 255. At -1 red
    // would be -200 and is held at 0, while green lands on 0 exactly.
    c.Lerp(eColor(0, 100, 0, 0), eColor(200, 200, 0, 0), 2.0f);
    ExpectColor(c, {255, 255, 0, 0});
    c.Lerp(eColor(0, 100, 0, 0), eColor(200, 200, 0, 0), -1.0f);
    ExpectColor(c, {0, 0, 0, 0});
}

}  // namespace
