// The half-size blur: its use of video memory (three buffers taken and all given
// back, a blur that cannot have its third buffer draws nothing) and what it draws.
#include <gtest/gtest.h>

#include "platform/eConfigBase.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "render/eRenderEntry.h"
#include "sdk/hostcontrol_gx.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/RenderStateFixture.h"

namespace {

class eRenderCustomOpBlur : public RenderStateFixture {
protected:
    void TearDown() override {
        eVideoPlatform::s_vramAllocator.Reset(0, 0, 32);
        RenderStateFixture::TearDown();
    }
    alignas(32) static unsigned char s_vram[4 * 2048 + 64];
};
alignas(32) unsigned char eRenderCustomOpBlur::s_vram[4 * 2048 + 64];

TEST_F(eRenderCustomOpBlur, BuffersComeFromVideoMemoryAndGoBack) {
    // A 64 by 32 view blurs at 32 by 16: three buffers of 2,048 bytes. A blur that
    // runs copies four times: the reduced view, the saved corner, and each pass.
    struct {
        unsigned int room;
        u32 copies;
    } cases[] = {{3 * 2048, 4}, {2 * 2048 + 1024, 0}, {1024, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        eVideoPlatform::s_vramAllocator.Reset(reinterpret_cast<uintptr_t>(s_vram), c.room, 32);
        eDrawContext dc;
        const eViewport before(3, 4, 50, 60);
        dc.SetViewport(&before);
        Mark();
        eRenderCustomOp::Blur(dc, eViewport(0, 0, 64, 32));
        EXPECT_EQ(Since(host::GXCall::kCopyTex), c.copies);
        EXPECT_EQ(eVideoPlatform::s_vramAllocator.GetAllocatedBytes(), 0u);
        EXPECT_EQ(dc.GetViewport().x, 3);
        EXPECT_EQ(dc.GetViewport().height, 60);
    }
}

// Whole frames: the blur's sprites and quads are vertex chunks in the frame's
// display list.
class eRenderCustomOpPixels : public ::testing::Test {
protected:
    eRenderCustomOpPixels() : m_config(nullptr) { m_config.nDynamicDisplayListSize = 64 * 1024; }
    void SetUp() override { ASSERT_TRUE(fixture::StartFrames(&m_frontEnd)); }
    void TearDown() override { fixture::StopFrames(m_frontEnd); }

    eConfigBase m_config;
    eVideoPlatform::eFrontEnd m_frontEnd;
};

// What the blur of a white line down x = 26 and 27 in a 64 by 32 view at (16, 8)
// shows. Reduced to 32 by 16, the line is texel 5 alone (255). The corner the passes
// draw into, (0, 0) to (31, 15), holds part of the line.
void ExpectLineBlurred() {
    // Across, texel p gets tap i (weight w of 15 25 35 45 50 45 35 25 15, out of 255)
    // from p + 1.5 i; odd taps fall between two texels and take half of each. At
    // distance d from the line: d 0: 50, d 1 and 2: 45 / 2 = 22.5, d 3: 35,
    // d 4 and 5: 25 / 2 = 12.5, d 6: 15, farther 0. Down, every column is the same
    // from row to row, so the second pass scales by 290 / 255: 56.9, 25.6, 39.8, 14.2,
    // 17.1, 0. Drawn back at twice the size, view pixel 2k takes 3/4 of texel k and
    // 1/4 of k - 1, pixel 2k + 1 3/4 of k and 1/4 of k + 1; the sum is added.
    struct Case {
        u32 x, y;
        double want;
        const char* what;
    } cases[] = {
        {26, 20, 255, "the line stays white"},
        {25, 20, 0.75 * 25.6 + 0.25 * 56.9, "beside the line, left"},
        {28, 20, 0.75 * 25.6 + 0.25 * 56.9, "beside the line, right"},
        {24, 39, 0.75 * 25.6 + 0.25 * 25.6, "two away, on the view's last row"},
        {29, 8, 0.75 * 25.6 + 0.25 * 25.6, "two away, on the view's first row"},
        {20, 12, 0.75 * 39.8 + 0.25 * 14.2, "six away, inside the saved corner"},
        {40, 20, 0.25 * 17.1, "the last pixel the blur reaches"},
        {41, 20, 0, "beyond the blur's reach"},
        {79, 39, 0, "far away in the view"},
        // The passes left their result in the corner; it is put back.
        {5, 5, 0, "the corner outside the view"},
        {26, 5, 255, "the line in the corner"},
        {28, 40, 0, "beside the line below the view"},
        {26, 100, 255, "the line below the view"},
        {15, 20, 0, "left of the view"},
    };
    // The frame buffer keeps six bits a channel (steps of 4) and the passes truncate
    // and round by a unit or so: within 4. Where no texel reaches, exactly black.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GXColor got = host::GXEfbPixel(c.x, c.y);
        EXPECT_NEAR(got.r, c.want, c.want == 0 ? 0 : 4);
        EXPECT_EQ(got.r, got.g);
        EXPECT_EQ(got.r, got.b);
    }
}

TEST_F(eRenderCustomOpPixels, AWhiteLineSpreadsIntoItsBlackSurroundingsWithinTheView) {
    // A black frame with a white line two pixels wide down x = 26 and 27, and a 64 by
    // 32 view at (16, 8).
    // The blur's copies clear to black whatever clear colour came before it: black as
    // the last frame's end leaves it, or the grey background of a render entry that
    // cleared its target.
    const GXColor clears[] = {{0, 0, 0, 0}, {128, 128, 128, 255}};
    for (const GXColor& clear : clears) {
        SCOPED_TRACE(int(clear.r));
        eDrawContext dc;
        ASSERT_TRUE(dc.BeginFrame());
        for (u32 y = 0; y < GX_MAX_EFB_HEIGHT; ++y)
            for (u32 x = 0; x < GX_MAX_EFB_WIDTH; ++x)
                host::SetGXEfbPixel(x, y, x == 26 || x == 27 ? GXColor{255, 255, 255, 255} : GXColor{0, 0, 0, 255});
        GXSetCopyClear(clear, 0xFFFFFF);
        const unsigned int before = eVideoPlatform::s_vramAllocator.GetAllocatedBytes();
        eRenderCustomOp::Blur(dc, eViewport(16, 8, 64, 32));
        ExpectLineBlurred();
        EXPECT_EQ(eVideoPlatform::s_vramAllocator.GetAllocatedBytes(), before);
        dc.EndFrame();
    }
}

}  // namespace
