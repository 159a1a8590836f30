// Copies out of the frame buffer: tiled texel bytes worked out by hand, the 2 x 2
// box of half-size copies, copies drawn back 1:1, the clear's update switches, and
// the vertical filter with the copy clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/sdk/GXDrawFixture.h"

namespace {

using GXCopyTest = fixture::GXDraw;

using fixture::kBlue;
using fixture::kGreen;
using fixture::kRed;
using fixture::kWhite;

// Quadrants of side n at (x, y): red, green above; blue, white below.
void Pattern(float x, float y, float n) {
    fixture::GXDraw::Quad(x, y, x + n, y + n, 0, kRed);
    fixture::GXDraw::Quad(x + n, y, x + 2 * n, y + n, 0, kGreen);
    fixture::GXDraw::Quad(x, y + n, x + n, y + 2 * n, 0, kBlue);
    fixture::GXDraw::Quad(x + n, y + n, x + 2 * n, y + 2 * n, 0, kWhite);
}

void CopyOut(u16 x, u16 y, u16 w, u16 h, GXTexFmt format, bool half, void* dest, bool clear = false) {
    GXSetTexCopySrc(x, y, w, h);
    GXSetTexCopyDst(half ? w / 2 : w, half ? h / 2 : h, format, half ? GX_TRUE : GX_FALSE);
    GXCopyTex(dest, clear ? GX_TRUE : GX_FALSE);
}

TEST_F(GXCopyTest, AFourColourPatternCopiesToTheTiledBytes) {
    Pattern(0, 0, 4);
    // RGBA8: one 4 x 4 tile a quadrant; 16 alpha-red pairs, then 16 green-blue pairs.
    alignas(32) u8 rgba[4 * 64];
    CopyOut(0, 0, 8, 8, GX_TF_RGBA8, false, rgba);
    const u8 ar[4][2] = {{255, 255}, {255, 0}, {255, 0}, {255, 255}};
    const u8 gb[4][2] = {{0, 0}, {255, 0}, {0, 255}, {255, 255}};
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(t * 100 + i);
            EXPECT_EQ(rgba[t * 64 + 2 * i], ar[t][0]);
            EXPECT_EQ(rgba[t * 64 + 2 * i + 1], ar[t][1]);
            EXPECT_EQ(rgba[t * 64 + 32 + 2 * i], gb[t][0]);
            EXPECT_EQ(rgba[t * 64 + 32 + 2 * i + 1], gb[t][1]);
        }
    // RGB565, big-endian: red F800, green 07E0, blue 001F, white FFFF.
    alignas(32) u8 rgb[4 * 32];
    CopyOut(0, 0, 8, 8, GX_TF_RGB565, false, rgb);
    const u16 words[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(rgb[t * 32 + 2 * i], words[t] >> 8) << t;
            EXPECT_EQ(rgb[t * 32 + 2 * i + 1], words[t] & 0xFF) << t;
        }
}

TEST_F(GXCopyTest, AHalfSizeCopyAveragesEachTwoByTwo) {
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            // Each 2 x 2 block holds 0, 200, 100, 100 of red; green is 40 x the block column.
            const u8 r = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 200) : 100;
            host::SetGXEfbPixel(x, y, {r, static_cast<u8>(40 * (x / 2)), 0, 255});
        }
    alignas(32) u8 out[64];
    CopyOut(0, 0, 8, 8, GX_TF_RGBA8, true, out);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out[2 * i + 1], 100) << i;
        EXPECT_EQ(out[32 + 2 * i], 40 * (i % 4)) << i;
    }
}

TEST_F(GXCopyTest, ACopyDrawnBackOneToOneIsThePattern) {
    for (GXTexFmt format : {GX_TF_RGBA8, GX_TF_RGB565}) {
        SCOPED_TRACE(format);
        Fill({0, 0, 0, 255});
        Pattern(0, 0, 8);
        alignas(32) static u8 texels[16 * 16 * 4];
        CopyOut(0, 0, 16, 16, format, false, texels, true);
        EXPECT_EQ(At(3, 3).r, 0);  // cleared
        GXTexObj obj;
        GXInitTexObj(&obj, texels, 16, 16, format, GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        DrawTexture(obj, 100, 60, 16, 16);
        for (u32 y = 0; y < 16; ++y)
            for (u32 x = 0; x < 16; ++x) {
                const GXColor want = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
                ExpectNear(At(100 + x, 60 + y), want, 0);
            }
    }
}

TEST_F(GXCopyTest, TheClearWritesOnlyWhatItsUpdatesAllow) {
    GXSetCopyClear({200, 10, 20, 255}, 0xFFFFFF);
    alignas(32) static u8 out[16 * 16 * 4];
    struct Case {
        bool colour, depth;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        Fill({50, 60, 70, 255}, 0x123456);
        GXSetColorUpdate(c.colour ? GX_TRUE : GX_FALSE);
        GXSetZMode(GX_TRUE, GX_LEQUAL, c.depth ? GX_TRUE : GX_FALSE);
        CopyOut(0, 0, 16, 16, GX_TF_RGBA8, false, out, true);
        ExpectNear(At(5, 5), c.colour ? GXColor{200, 10, 20, 255} : GXColor{50, 60, 70, 255}, 0);
        EXPECT_EQ(host::GXEfbDepth(5, 5), c.depth ? 0xFFFFFFu : 0x123456u);
        // Outside the copied rectangle nothing is cleared.
        EXPECT_EQ(host::GXEfbDepth(20, 5), 0x123456u);
    }
}

TEST_F(GXCopyTest, TheInterlacedFilterSpreadsAWhiteLineAndTheClampRepeatsTheEdge) {
    GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, GXNtsc480IntDf.vfilter);
    Quad(0, 10, 16, 11, 0, kWhite);
    alignas(32) static u8 out[16 * 8 * 4];
    GXSetCopyClamp(GX_CLAMP_NONE);
    CopyOut(0, 8, 16, 4, GX_TF_RGBA8, false, out);
    // Rows 8..11: line 10 is row 2 of the copy. Red of texel (0, y) in tile y / 4.
    auto red = [&](u32 y) { return out[(y / 4) * 4 * 64 + (y % 4) * 4 * 2 + 1]; };
    // Taps 4 8 | 12 16 12 | 8 4: the line above gets 12 / 64, the line 40 / 64, below 12 / 64.
    EXPECT_EQ(red(0), 0);
    EXPECT_NEAR(red(1), 48, 1);
    EXPECT_NEAR(red(2), 159, 1);
    EXPECT_NEAR(red(3), 48, 1);

    // The white line as the source's first line: clamped, the line above is itself.
    CopyOut(0, 10, 16, 4, GX_TF_RGBA8, false, out);
    EXPECT_NEAR(red(0), 159, 1);
    GXSetCopyClamp(GX_CLAMP_TOP);
    CopyOut(0, 10, 16, 4, GX_TF_RGBA8, false, out);
    EXPECT_NEAR(red(0), 207, 1);  // (12 + 40) / 64
}

// The display copy through the same filter, over eight lines with white and dark
// grey (8) lines in and around them: each line's grey is (12 above + 40 itself +
// 12 below + 32) / 64 (a dark line's 12 x 8 sits where the rounding tips), its
// luminance 16 + (220 grey + 128) / 256 and no colour difference (128); without
// the clamp the lines beyond the source are read, with it the edge line stands in
// for them.
TEST_F(GXCopyTest, TheDisplayCopysFilterSpreadsLinesAndTheClampRepeatsTheEdges) {
    Fill(fixture::kBlack);
    auto level = [](u32 y) { return y == 7 || y == 10 ? 255 : y == 13 || y == 15 ? 8 : 0; };
    for (u32 y = 0; y < 20; ++y)
        for (u32 x = 0; x < 16; ++x) {
            const u8 v = static_cast<u8>(level(y));
            host::SetGXEfbPixel(x, y, {v, v, v, 255});
        }
    GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, GXNtsc480IntDf.vfilter);
    GXSetDispCopySrc(0, 8, 16, 8);
    GXSetDispCopyDst(16, 8);
    GXSetDispCopyYScale(1.0f);
    alignas(32) static u8 out[16 * 8 * 2];
    for (u8 clamp : {u8(GX_CLAMP_NONE), u8(GX_CLAMP_TOP), u8(GX_CLAMP_BOTTOM), u8(GX_CLAMP_TOP | GX_CLAMP_BOTTOM)}) {
        SCOPED_TRACE(static_cast<int>(clamp));
        GXSetCopyClamp(static_cast<GXFBClamp>(clamp));
        std::memset(out, 0, sizeof out);
        GXCopyDisp(out, GX_FALSE);
        for (u32 line = 0; line < 8; ++line) {
            const u32 y = 8 + line;
            const u32 above = line == 0 && (clamp & GX_CLAMP_TOP) ? y : y - 1;
            const u32 below = line == 7 && (clamp & GX_CLAMP_BOTTOM) ? y : y + 1;
            const int sum = 12 * level(above) + 40 * level(y) + 12 * level(below);
            const int grey = std::min((sum + 32) >> 6, 255);
            const int luma = 16 + ((220 * grey + 128) >> 8);
            for (u32 x = 0; x < 16; x += 2) {
                const u8* p = out + line * 32 + 2 * x;
                EXPECT_EQ(p[0], luma) << x << ", " << line;
                EXPECT_EQ(p[2], luma) << x << ", " << line;
                EXPECT_EQ(p[1], 128) << x << ", " << line;
                EXPECT_EQ(p[3], 128) << x << ", " << line;
            }
        }
    }
}

// Colours that do not change down a column go through the filter (its taps add up
// to 64) as they are: each pixel pair of the filtered display copy then has the
// studio-range formula of its two colours as the pixel format stores them,
// luminance 16 + (66 R + 129 G + 25 B + 128) / 256 each and the differences 128 +
// (-38 R - 74 G + 112 B + 128) / 256 and 128 + (112 R - 94 G - 18 B + 128) / 256
// averaged, over a width that ends mid-run.
TEST_F(GXCopyTest, TheDisplayCopysFilterKeepsColoursThatDoNotChangeDownAColumn) {
    auto luma = [](GXColor c) { return 16 + ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8); };
    auto blue = [](GXColor c) { return 128 + ((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8); };
    auto red = [](GXColor c) { return 128 + ((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8); };
    auto colour = [](u32 x) { return GXColor{u8(13 + 57 * x), u8(250 - 23 * x), u8(91 * x + 7), u8(40 * x)}; };
    constexpr u16 kWidth = 22, kStride = 32;
    GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, GXNtsc480IntDf.vfilter);
    GXSetCopyClamp(static_cast<GXFBClamp>(GX_CLAMP_TOP | GX_CLAMP_BOTTOM));
    GXSetDispCopySrc(0, 0, kWidth, 6);
    GXSetDispCopyDst(kStride, 6);
    GXSetDispCopyYScale(1.0f);
    alignas(32) static u8 out[kStride * 6 * 2];
    for (GXPixelFmt format : {GX_PF_RGB8_Z24, GX_PF_RGBA6_Z24}) {
        SCOPED_TRACE(format);
        GXSetPixelFmt(format, GX_ZC_LINEAR);
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < kWidth; ++x) host::SetGXEfbPixel(x, y, colour(x));
        GXCopyDisp(out, GX_FALSE);
        for (u32 line = 0; line < 6; ++line)
            for (u32 x = 0; x + 1 < kWidth; x += 2) {
                // The colours as the format stores them.
                const GXColor a = At(x, 0), b = At(x + 1, 0);
                const u8* p = out + line * kStride * 2 + 2 * x;
                EXPECT_EQ(p[0], luma(a)) << x << ", " << line;
                EXPECT_EQ(p[2], luma(b)) << x << ", " << line;
                EXPECT_EQ(p[1], (blue(a) + blue(b)) / 2) << x << ", " << line;
                EXPECT_EQ(p[3], (red(a) + red(b)) / 2) << x << ", " << line;
            }
    }
}

TEST_F(GXCopyTest, ADepthCopyKeepsTwentyFourBitsInTheColourPlaces) {
    host::SetGXEfbDepth(1, 0, 0xABCDEF);
    alignas(32) u8 out[64];
    CopyOut(0, 0, 4, 4, GX_TF_Z24X8, false, out);
    EXPECT_EQ(out[2 * 1 + 1], 0xAB);
    EXPECT_EQ(out[32 + 2 * 1], 0xCD);
    EXPECT_EQ(out[32 + 2 * 1 + 1], 0xEF);
}

// The processor's own pixel access: a peek sees what was drawn before it, a poke
// writes the colour as the pixel format stores it (RGBA6 keeps each channel's top six
// bits: 0x80, 0xFF, 0x40, 0x20 read back as 0x82, 0xFF, 0x41, 0x20), and a pixel
// outside the buffer reads 0 and takes nothing.
TEST_F(GXCopyTest, PeeksSeeWhatWasDrawnAndPokesWriteInThePixelFormat) {
    fixture::GXDraw::Quad(0, 0, 4, 4, 0, kRed);
    u32 argb = 1;
    GXPeekARGB(1, 1, &argb);
    EXPECT_EQ(argb, 0xFFFF0000u);
    GXPeekARGB(5, 1, &argb);
    EXPECT_EQ(argb, 0xFF000000u) << "the cleared buffer, opaque in RGB8";
    GXPokeARGB(2, 2, 0x00123456u);
    const GXColor c = host::GXEfbPixel(2, 2);
    EXPECT_EQ(c.r, 0x12);
    EXPECT_EQ(c.g, 0x34);
    EXPECT_EQ(c.b, 0x56);

    host::SetGXEfbDepth(3, 1, 0xABCDEF);
    u32 z = 0;
    GXPeekZ(3, 1, &z);
    EXPECT_EQ(z, 0xABCDEFu);

    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXPokeARGB(6, 6, 0x80FF4020u);
    GXPeekARGB(6, 6, &argb);
    EXPECT_EQ(argb, 0x82FF4120u);

    GXPeekARGB(GX_MAX_EFB_WIDTH, 0, &argb);
    EXPECT_EQ(argb, 0u);
    GXPeekZ(0, GX_MAX_EFB_HEIGHT, &z);
    EXPECT_EQ(z, 0u);
    GXPokeARGB(GX_MAX_EFB_WIDTH, 0, 0xFFFFFFFFu);
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

}  // namespace
