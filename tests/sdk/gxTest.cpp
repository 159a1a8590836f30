// Graphics-library stand-in: the standard render modes, the command FIFOs and
// draw-done, the kept settings and counts, the display copy and the cache calls.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "sdk/cache.h"
#include "sdk/gx.h"
#include "tests/sdk/GXFifo.h"
#include "sdk/hostcontrol_gx.h"

namespace {

int g_drawDone = 0;
void CountDrawDone() { ++g_drawDone; }

class GXStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetGX();
        g_drawDone = 0;
    }
    void TearDown() override { host::ResetGX(); }

    // Processor on FIFO a, graphics processor on FIFO b.
    void SplitFifos() {
        // GXInit comes first and leaves both processors on one FIFO. The two calls at the end
        // separate them, so what the processor writes to a stays unread until a is given to the
        // graphics processor.
        GXInit(&memA, sizeof memA);
        GXSetDrawDoneCallback(CountDrawDone);
        GXInitFifoBase(&a, &memA, sizeof memA);
        GXInitFifoBase(&b, &memB, sizeof memB);
        GXSetCPUFifo(&a);
        GXSetGPFifo(&b);
    }

    fixture::GXFifo memA, memB;
    GXFifoObj a, b;
};

TEST(GXRenderModes, HaveTheRealFrameBufferSizes) {
    struct {
        const GXRenderModeObj* mode;
        VITVMode tvMode;
        u16 lines;
        VIXFBMode xfbMode;
    } cases[] = {
        {&GXNtsc480IntDf, VI_TVMODE_NTSC_INT, 480, VI_XFBMODE_DF},
        {&GXNtsc480Prog, VI_TVMODE_NTSC_PROG, 480, VI_XFBMODE_SF},
        {&GXPal528IntDf, VI_TVMODE_PAL_INT, 528, VI_XFBMODE_DF},
        {&GXEurgb60Hz480IntDf, VI_TVMODE_EURGB60_INT, 480, VI_XFBMODE_DF},
        {&GXEurgb60Hz480Prog, VI_TVMODE_EURGB60_PROG, 480, VI_XFBMODE_SF},
    };
    for (const auto& c : cases) {
        const GXRenderModeObj& m = *c.mode;
        EXPECT_EQ(m.tvMode, c.tvMode);
        EXPECT_EQ(m.fbWidth, 640);
        EXPECT_EQ(m.efbHeight, c.lines);
        EXPECT_EQ(m.xfbHeight, c.lines);
        EXPECT_EQ(m.viWidth, 640);
        EXPECT_EQ(m.viXOrigin, 40);  // centred in the display's 720
        EXPECT_EQ(m.viHeight, c.lines);
        EXPECT_EQ(m.xfbMode, c.xfbMode);
        EXPECT_EQ(m.aa, GX_FALSE);
        EXPECT_EQ(m.fieldRendering, GX_FALSE);
        // The taps are weights in 64ths, so a sum of 64 is a total weight of one; 60 would darken
        // the picture to 60/64.
        int sum = 0;
        for (u8 tap : m.vfilter) sum += tap;
        EXPECT_EQ(sum, 64) << "the copy keeps the brightness";
    }
}

TEST_F(GXStandIn, AfterInitOneSharedFifoRunsDrawDoneAtOnce) {
    GXFifoObj* fifo = GXInit(&memA, sizeof memA);
    ASSERT_NE(fifo, nullptr);
    EXPECT_EQ(fifo->base, memA.bytes);
    EXPECT_TRUE(host::GXFifosLinked());
    GXSetDrawDoneCallback(CountDrawDone);
    GXSetDrawDone();
    EXPECT_EQ(g_drawDone, 1);
    // GXDrawDone sends a token of its own and waits for it, so the callback runs once more. The
    // wait ends because the shared FIFO is read as it is written.
    GXDrawDone();
    EXPECT_EQ(g_drawDone, 2);
    EXPECT_EQ(host::GXCommandsExecuted(), host::GXCommandsWritten());
}

TEST_F(GXStandIn, ATokenInAFifoNobodyReadsWaitsUntilTheGraphicsProcessorTakesIt) {
    SplitFifos();
    GXInvalidateTexAll();
    GXSetDrawDone();
    GXSetDrawDone();
    EXPECT_EQ(g_drawDone, 0);
    // One invalidation and two tokens make three commands of 8 bytes, hence the 24 bytes below.
    // The callback belongs to reading a token, not to writing it, so its count is still 0.
    EXPECT_EQ(a.pendingCommands, 3u);
    EXPECT_EQ(a.writePtr - a.base, 24);

    // The flip's swap: save the states, then give the recorded FIFO to the graphics processor.
    GXFifoObj saved;
    GXGetCPUFifo(&saved);
    EXPECT_EQ(saved.writePtr, a.writePtr);
    // Attaching a makes the graphics processor read it up to the write pointer at once: both
    // waiting tokens are reached and the callback runs twice.
    GXSetGPFifo(&a);
    EXPECT_EQ(g_drawDone, 2);
    EXPECT_EQ(host::GXDrawDoneTokensReached(), 2u);
    EXPECT_EQ(a.readPtr, a.writePtr);
    // Both pointers at the base make b empty before the processor starts writing to it. The two
    // FIFOs have now changed places, so they are still not linked.
    GXInitFifoPtrs(&b, b.base, b.base);
    GXSetCPUFifo(&b);
    EXPECT_FALSE(host::GXFifosLinked());
}

TEST_F(GXStandIn, RefusesWaitsThatCouldNeverEndAndFifosThatOverflow) {
    SplitFifos();
    // The token would go into a while the graphics processor reads b, so the wait must stop with a
    // message rather than hang. A death test runs its statement in a child process, so a is
    // unchanged for the checks that follow.
    EXPECT_DEATH(GXDrawDone(), "not the graphics processor's");
    // 64 KB holds 8,192 commands of 8 bytes.
    EXPECT_DEATH(
        {
            for (int i = 0; i < 8193; ++i) GXInvalidateTexAll();
        },
        "command FIFO overflow");
    // The first pointer is one past the last byte, the smallest offset beyond the end, so the
    // bound has to be exclusive.
    EXPECT_DEATH(GXInitFifoPtrs(&a, a.base + sizeof memA, a.base), "outside the FIFO");
    // Aligned to 32 bytes so that the size, not the alignment, is what gets refused.
    struct alignas(32) Small {
        unsigned char bytes[1024];
    } small;
    EXPECT_DEATH(GXInitFifoBase(&b, &small, sizeof small), "at least 65536 bytes");
}

TEST_F(GXStandIn, ASharedFifoWrapsInsteadOfOverflowing) {
    GXInit(&memA, sizeof memA);
    // 20,000 commands of 8 bytes are 160,000 bytes, more than twice the FIFO's 65,536. They fit
    // because each is executed before the write pointer comes round to it again.
    for (int i = 0; i < 20000; ++i) GXInvalidateTexAll();
    EXPECT_EQ(host::GXCalls(host::GXCall::kInvalidateTexAll), 20000u);
    EXPECT_EQ(host::GXCommandsExecuted(), 20000u);
}

TEST_F(GXStandIn, CallsFromTwoThreadsAreAllCounted) {
    // The loader asks texture sizes while the drawing thread makes its own calls.
    constexpr int kEach = 20000;
    // Runs unchanged on both threads. The size query works without GXInit, so the test needs no
    // FIFO.
    auto ask = [] {
        for (int i = 0; i < kEach; ++i) GXGetTexBufferSize(64, 32, GX_TF_RGBA8, GX_FALSE, 0);
    };
    std::thread other(ask);
    ask();
    // Joining before the count is read makes sure the other thread has finished. An increment lost
    // between the threads would leave the total below 40,000.
    other.join();
    EXPECT_EQ(host::GXCalls(host::GXCall::kGetTexBufferSize), 2u * kEach);
}

TEST_F(GXStandIn, UseBeforeInitStops) { EXPECT_DEATH(GXSetScissor(0, 0, 1, 1), "GXSetScissor called before GXInit"); }

TEST_F(GXStandIn, KeepsEveryValueAndCountsCallsByKind) {
    GXInit(&memA, sizeof memA);
    GXSetScissor(1, 2, 300, 400);
    // The second call replaces the first one's values but adds to its count, so the checks below
    // expect 640 in the scissor and two calls.
    GXSetScissor(0, 0, 640, 480);
    GXSetViewport(1.5f, 2.5f, 320.0f, 240.0f, 0.25f, 0.75f);
    GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_FAR);
    GXSetFieldMode(GX_TRUE, GX_TRUE);
    GXSetCopyClear({10, 20, 30, 40}, 0x123456);
    GXSetDispCopyGamma(GX_GM_2_2);
    const u8 pattern[12][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
    // The taps add up to 64 and each stays below 64, the value that
    // RefusesSettingsTheHardwareCannotHold shows being refused for a single tap.
    const u8 filter[7] = {1, 2, 3, 52, 3, 2, 1};
    GXSetCopyFilter(GX_TRUE, pattern, GX_TRUE, filter);

    const host::GXSettings& s = host::GXState();
    EXPECT_EQ(host::GXCalls(host::GXCall::kSetScissor), 2u);
    EXPECT_EQ(s.scissor[2], 640u);
    EXPECT_EQ(s.viewport[0], 1.5f);
    EXPECT_EQ(s.viewport[5], 0.75f);
    EXPECT_EQ(s.pixelFormat, GX_PF_RGB565_Z16);
    EXPECT_EQ(s.zFormat, GX_ZC_FAR);
    EXPECT_EQ(s.fieldMode, GX_TRUE);
    EXPECT_EQ(s.halfAspectRatio, GX_TRUE);
    EXPECT_EQ(s.copyClearColor.b, 30);
    EXPECT_EQ(s.copyClearZ, 0x123456u);
    EXPECT_EQ(s.dispCopyGamma, GX_GM_2_2);
    EXPECT_EQ(s.aa, GX_TRUE);
    EXPECT_EQ(memcmp(s.samplePattern, pattern, sizeof pattern), 0);
    EXPECT_EQ(memcmp(s.vfilter, filter, sizeof filter), 0);
    EXPECT_EQ(host::GXCalls(host::GXCall::kSetViewport), 1u);
    EXPECT_EQ(host::GXCalls(host::GXCall::kCopyDisp), 0u);
    // Every setting went through the FIFO.
    EXPECT_EQ(host::GXCommandsWritten(), 8u);
}

TEST_F(GXStandIn, RefusesSettingsTheHardwareCannotHold) {
    GXInit(&memA, sizeof memA);
    const u8 filter[7] = {0, 0, 0, 64, 0, 0, 0};
    // The sum of 64 is right, but a single tap of 64 is too large. The message counts taps from 0,
    // so tap 3 is the middle one.
    EXPECT_DEATH(GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, filter), "filter tap 3 is 64");
    EXPECT_DEATH(GXSetDispCopySrc(0, 0, 640, 530), "outside the embedded frame buffer");
    // 630 is 39 x 16 + 6, so it falls between two permitted widths.
    EXPECT_DEATH(GXSetDispCopyDst(630, 480), "width a multiple of 16");
    // 0x1000000 is one more than the largest 24-bit depth, 0xFFFFFF.
    EXPECT_DEATH(GXSetCopyClear({0, 0, 0, 0}, 0x1000000), "wider than 24 bits");
    EXPECT_DEATH(GXSetDispCopyYScale(0.5f), "only enlarges");
}

TEST(GXDisplayCopyScale, TurnsEmbeddedLinesIntoExternalLines) {
    struct {
        u16 efb, xfb;
        f32 scale;
    } cases[] = {
        {480, 480, 1.0f},
        {528, 528, 1.0f},
        {240, 480, 2.0f},
        {264, 528, 2.0f},
        {480, 574, 256.0f / 214.0f},  // 256 x 480 / 574 = 214.07; 480 x 256 / 214 = 574.2 lines
    };
    for (const auto& c : cases) {
        // The scale is 256 over a whole step, so it can differ slightly from the plain ratio: 574
        // / 480 is 1.1958, while 256 / 214 is 1.1963. The line count computed back from it must
        // still be the one asked for.
        f32 scale = GXGetYScaleFactor(c.efb, c.xfb);
        EXPECT_FLOAT_EQ(scale, c.scale) << c.efb << " to " << c.xfb;
        EXPECT_EQ(GXGetNumXfbLines(c.efb, scale), c.xfb);
    }
}

// Luminance and colour differences of one pixel pair of an external frame buffer.
struct YUYV {
    u8 y0, u, y1, v;
};
// Two bytes a pixel, with x even because a pair shares its colour differences. Width is that of
// the external line, not of the copied source. For width 640, the pair at 638, 479 starts at byte
// 614,396, the last four of 614,400.
YUYV PairAt(const std::vector<u8>& xfb, u32 width, u32 x, u32 y) {
    const u8* p = xfb.data() + (y * width + x) * 2;
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(GXStandIn, ADisplayCopyConvertsThePictureAndThenClears) {
    GXInit(&memA, sizeof memA);
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetDispCopySrc(0, 0, 640, 240);
    GXSetDispCopyDst(640, 480);
    // The call is given just a scale, so its result of 480 rests on the sizes set before it: 240
    // source lines times 2.
    EXPECT_EQ(GXSetDispCopyYScale(GXGetYScaleFactor(240, 480)), 480u);
    alignas(32) static u8 first[640 * 480 * 2];
    alignas(32) static u8 second[640 * 480 * 2];

    // White: Y = 16 + (66 + 129 + 25) x 255 / 256 = 235; the differences are neutral (128).
    GXSetCopyClear({255, 255, 255, 255}, 0xFFFFFF);
    GXCopyDisp(first, GX_TRUE);   // copies the black picture, then clears to white
    GXCopyDisp(second, GX_FALSE);
    // These vectors hide the fixture's FIFO objects of the same names for the rest of the test.
    std::vector<u8> a(first, first + sizeof first), b(second, second + sizeof second);
    for (u32 y : {0u, 1u, 479u}) {
        YUYV black = PairAt(a, 640, 638, y), white = PairAt(b, 640, 0, y);
        EXPECT_EQ(black.y0, 16);
        EXPECT_EQ(black.u, 128);
        EXPECT_EQ(black.y1, 16);
        EXPECT_EQ(black.v, 128);
        EXPECT_EQ(white.y0, 235);
        EXPECT_EQ(white.u, 128);
        EXPECT_EQ(white.v, 128);
    }
    // Below the copied source the embedded frame buffer is untouched.
    EXPECT_EQ(host::GXEfbPixel(0, 239).r, 255);
    EXPECT_EQ(host::GXEfbPixel(0, 240).r, 0);
    EXPECT_EQ(host::GXState().lastCopyDest, second);
}

// Every pixel pair of a display copy: luminance 16 + (66 R + 129 G + 25 B + 128) / 256
// each, the differences 128 + (-38 R - 74 G + 112 B + 128) / 256 and 128 +
// (112 R - 94 G - 18 B + 128) / 256 (rounded down) averaged over the pair; from the
// colours as each pixel format stores them, over widths that end a line mid-run.
TEST_F(GXStandIn, ADisplayCopyGivesEachPairTheStudioRangeFormula) {
    GXInit(&memA, sizeof memA);
    alignas(32) static u8 out[640 * 3 * 2];
    auto luma = [](GXColor c) { return 16 + ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8); };
    // The shift rounds negative sums down, not towards zero. Pure red gives -38 x 255 + 128 =
    // -9562, which becomes -38 and so 90; dividing would give -37 and 91.
    auto blue = [](GXColor c) { return 128 + ((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8); };
    auto red = [](GXColor c) { return 128 + ((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8); };
    for (GXPixelFmt format : {GX_PF_RGB8_Z24, GX_PF_RGBA6_Z24})
        for (u16 width : {u16(22), u16(640)}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " width " << width);
            GXSetPixelFmt(format, GX_ZC_LINEAR);
            // Restarting from the same seed gives each format and width a repeatable picture. The
            // bytes come from bits 16 to 23, since the low bits of such a generator repeat
            // quickly.
            u32 seed = 12345;
            auto next = [&seed] { return static_cast<u8>((seed = seed * 1103515245u + 12345u) >> 16); };
            for (u32 y = 0; y < 3; ++y)
                for (u32 x = 0; x < width; ++x) host::SetGXEfbPixel(x, y, {next(), next(), next(), next()});
            // The extremes of each difference: pure red, green and blue, and white beside black.
            const GXColor edges[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
            for (u32 i = 0; i < 4; ++i) host::SetGXEfbPixel(2 * i, 1, edges[i]);
            // External lines are whole multiples of 16 pixels.
            const u16 stride = static_cast<u16>((width + 15) / 16 * 16);
            GXSetDispCopySrc(0, 0, width, 3);
            GXSetDispCopyDst(stride, 3);
            GXSetDispCopyYScale(1.0f);
            GXCopyDisp(out, GX_FALSE);
            const std::vector<u8> xfb(out, out + sizeof out);
            for (u32 y = 0; y < 3; ++y)
                for (u32 x = 0; x + 1 < width; x += 2) {
                    // The expected values start from the stored pixels, not the colours written,
                    // because the 6-bit format has already reduced those.
                    const GXColor a = host::GXEfbPixel(x, y), b = host::GXEfbPixel(x + 1, y);
                    const YUYV p = PairAt(xfb, stride, x, y);
                    ASSERT_EQ(p.y0, luma(a)) << x << ", " << y;
                    ASSERT_EQ(p.y1, luma(b)) << x << ", " << y;
                    // Each pixel's difference is rounded first and the two are then averaged,
                    // rounding down again: 90 and 129 give 109.
                    ASSERT_EQ(p.u, (blue(a) + blue(b)) / 2) << x << ", " << y;
                    ASSERT_EQ(p.v, (red(a) + red(b)) / 2) << x << ", " << y;
                }
        }
}

// Whether the copy filters lines, enlarges or neither, every line it writes is the
// picture from before its clear: black lines give Y = 16 (and filtered, still black).
TEST_F(GXStandIn, EveryDisplayCopyReadsThePictureBeforeItsClear) {
    GXInit(&memA, sizeof memA);
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    struct Case {
        bool filter;
        u16 sourceLines;  // copied to 8 lines
    } const cases[] = {{false, 8}, {true, 8}, {false, 4}};
    alignas(32) static u8 out[16 * 8 * 2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        SCOPED_TRACE(c.sourceLines);
        GXSetCopyFilter(GX_FALSE, nullptr, c.filter ? GX_TRUE : GX_FALSE, GXNtsc480IntDf.vfilter);
        GXSetDispCopySrc(0, 0, 16, c.sourceLines);
        GXSetDispCopyDst(16, 8);
        GXSetDispCopyYScale(GXGetYScaleFactor(c.sourceLines, 8));
        // Black, then copied while the clear turns it white.
        GXSetCopyClear({0, 0, 0, 255}, 0xFFFFFF);
        // Its output is thrown away. The copy is made for its clear, which blackens what the
        // previous case left white.
        GXCopyDisp(out, GX_TRUE);
        GXSetCopyClear({255, 255, 255, 255}, 0xFFFFFF);
        // Zero is not a luminance the copy gives for black, so a line it failed to write shows up
        // as 0 instead of 16.
        std::memset(out, 0, sizeof out);
        // The source is black and the clear white, so a line read after its clear would give 235,
        // or something between when filtered.
        GXCopyDisp(out, GX_TRUE);
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 16; x += 2) {
                const YUYV p = PairAt(std::vector<u8>(out, out + sizeof out), 16, x, y);
                ASSERT_EQ(p.y0, 16) << x << ", " << y;
                ASSERT_EQ(p.y1, 16) << x << ", " << y;
            }
        // The last source pixel is white, which proves that the clear ran and the black lines
        // above were a real test of the order.
        EXPECT_EQ(host::GXEfbPixel(15, c.sourceLines - 1u).r, 255);
    }
}

TEST_F(GXStandIn, TheClearColourIsStoredAtThePixelFormatsPrecision) {
    GXInit(&memA, sizeof memA);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetDispCopySrc(0, 0, 16, 2);
    GXSetDispCopyDst(16, 2);
    GXSetCopyClear({128, 255, 3, 64}, 0);
    alignas(32) static u8 out[16 * 2 * 2];
    // The copy is made for its clear; the picture it writes is not checked.
    GXCopyDisp(out, GX_TRUE);
    GXColor c = host::GXEfbPixel(15, 1);
    // Six bits a channel, widened by repeating the top bits: 128 -> 32 -> 130, 3 -> 0, 64 -> 16 -> 65.
    EXPECT_EQ(c.r, 130);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 65);
}

TEST_F(GXStandIn, TheStatusReportsABusyGraphicsProcessorAsAskedThenIdle) {
    GXInit(&memA, sizeof memA);
    host::SetGPBusyPolls(2);
    GXBool overhi, underlow, readIdle, cmdIdle, brkpt;
    for (int i = 0; i < 3; ++i) {
        GXGetGPStatus(&overhi, &underlow, &readIdle, &cmdIdle, &brkpt);
        // The first two polls must report at least one part busy, and the third both idle.
        EXPECT_EQ(readIdle && cmdIdle, i == 2);
    }
}

TEST(CacheStandIn, LogsStoresAndCountsSyncs) {
    // Taking the log also empties it. Stores from earlier tests in the same process would
    // otherwise be counted here.
    host::TakeCacheStores();
    alignas(32) static u8 block[64];
    u32 syncs = host::PPCSyncs();
    DCStoreRange(block, 64);
    DCStoreRangeNoSync(block + 32, 32);
    PPCSync();
    std::vector<host::CacheStore> stores = host::TakeCacheStores();
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_TRUE(stores[0].start == block && stores[0].size == 64 && stores[0].sync);
    EXPECT_TRUE(stores[1].start == block + 32 && stores[1].size == 32 && !stores[1].sync);
    // The sync count is compared with its earlier value because it is not reset. It rises by one,
    // for PPCSync: the sync within DCStoreRange appears as a flag on its log entry instead.
    EXPECT_EQ(host::PPCSyncs(), syncs + 1);
    EXPECT_TRUE(host::TakeCacheStores().empty());
}

}  // namespace
