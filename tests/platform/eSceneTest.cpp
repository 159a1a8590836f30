// The scene bracket: the frame end's display copy and draw-done, stencil emulation
// with two copies and a subtractive quad, the full-screen quad and copy-back, the
// nine-tap blur, and the texture object over video memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/eConfigBase.h"
#include "math/mVec.h"
#include "platform/eDisplayList.h"
#include "platform/eVertChunk.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "sdk/hostcontrol_sc.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/os_cache.h"
#include "tests/support/PlatformFixture.h"

namespace {

constexpr u32 kRGB565Frame = 640 * 480 * 2;  // 4x4 tiles of 32 bytes: 160 x 120 x 32

class eSceneTest : public ::testing::Test {
protected:
    eSceneTest() : m_config(nullptr) { m_config.nDynamicDisplayListSize = 64 * 1024; }

    void SetUp() override {
        ASSERT_TRUE(fixture::StartFrames(&m_frontEnd));
        host::SetGXPrimitiveCapture(true);
        host::TakeGXPrimitives();
        Mark();
    }
    void TearDown() override { fixture::StopFrames(m_frontEnd); }

    void Mark() {
        for (int i = 0; i < static_cast<int>(host::GXCall::kCount); ++i)
            m_marks[i] = host::GXCalls(static_cast<host::GXCall>(i));
    }
    u32 Since(host::GXCall kind) const { return host::GXCalls(kind) - m_marks[static_cast<int>(kind)]; }
    static const host::GXPixelState& P() { return host::GXPixel(); }

    static void ExpectFullScreenQuad(const host::GXDecodedPrimitive& q, size_t first, float du, float dv) {
        // Engine corners and their texture coordinates: bottom-left of the screen
        // shows the bottom-left of the texture (t = 1).
        const float corners[4][3] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (size_t i = 0; i < 4; ++i) {
            const host::GXDecodedVertex& v = q.vertices[first + i];
            for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v.position[k], corners[i][k]) << i;
            EXPECT_FLOAT_EQ(v.texCoord[0][0], uv[i][0] + du) << i;
            EXPECT_FLOAT_EQ(v.texCoord[0][1], uv[i][1] + dv) << i;
        }
    }

    eConfigBase m_config;
    eVideoPlatform::eFrontEnd m_frontEnd;
    u32 m_marks[static_cast<int>(host::GXCall::kCount)] = {};
};

TEST_F(eSceneTest, AFrameWithoutStencilMakesOneDisplayCopyAndFreesBothRanges) {
    eDrawContext dc;
    ASSERT_TRUE(dc.BeginFrame());
    ASSERT_NE(eVideoPlatform::s_pFrameBuffer, nullptr);
    ASSERT_NE(eVideoPlatform::s_pStencilBuffer, nullptr);
    EXPECT_EQ(eVideoPlatform::s_vramAllocator.GetAllocatedBytes(), 2 * kRGB565Frame);
    EXPECT_FALSE(eVideoPlatform::s_bFrameDrawn);
    EXPECT_FALSE(eVideoPlatform::s_bStencilUsed);
    EXPECT_EQ(P().dither, GX_FALSE);

    dc.EndFrame();
    EXPECT_EQ(Since(host::GXCall::kCopyDisp), 1u);
    EXPECT_EQ(Since(host::GXCall::kCopyTex), 0u);
    EXPECT_EQ(host::GXState().lastCopyDest, eVideoPlatform::s_pBuffer[0]);
    EXPECT_EQ(host::GXState().lastCopyClear, GX_TRUE);
    EXPECT_EQ(P().copyClamp, GX_CLAMP_TOP);
    EXPECT_EQ(eVideoPlatform::s_vramAllocator.GetAllocatedBytes(), 0u);
    EXPECT_EQ(eVideoPlatform::s_pFrameBuffer, nullptr);
    EXPECT_EQ(eVideoPlatform::s_pStencilBuffer, nullptr);
    EXPECT_EQ(Since(host::GXCall::kSetDrawDone), 1u);
    EXPECT_TRUE(eVideoPlatform::s_bFrameDrawn);
    // The next frame's first material rebuilds.
    for (const eTexture* t : eVideoPlatform::s_rstate.stageTexture) EXPECT_EQ(t, eVideoPlatform::ForgottenTexture());
    // Depth and writes on for the copy.
    EXPECT_EQ(P().zCompare, GX_TRUE);
    EXPECT_EQ(P().zFunc, GX_LEQUAL);
}

TEST_F(eSceneTest, StencilSavesTheSceneAndTheShapesThenSubtractsAndRestoresTheViewport) {
    eDrawContext dc;
    ASSERT_TRUE(dc.BeginFrame());
    const eViewport mine(10, 20, 300, 200);
    dc.SetViewport(&mine, false);
    // A scene pixel: pure red with a little green, in a column of three so that the
    // copy's vertical filter keeps it.
    for (u32 y = 0; y < 3; ++y) host::SetGXEfbPixel(5, y, GXColor{255, 8, 0, 255});

    eVideoPlatform::BeginStencil();
    EXPECT_TRUE(eVideoPlatform::s_bStencilUsed);
    const u8* scene = reinterpret_cast<const u8*>(eVideoPlatform::s_pFrameBuffer->GetAddr());
    EXPECT_EQ(P().lastTexCopyDest, scene);
    // RGB565 4x4 tiles: (5, 1) is texel 1 * 4 + 1 of tile 1; red 31, green 8 >> 2 = 2.
    const u16 texel = static_cast<u16>(31 << 11 | 2 << 5);
    EXPECT_EQ(scene[32 + 10], texel >> 8);
    EXPECT_EQ(scene[32 + 11], texel & 0xFF);
    // The copy cleared the frame buffer for the shapes.
    EXPECT_EQ(host::GXEfbPixel(5, 1).r, 0);
    EXPECT_EQ(P().zCompare, GX_FALSE);
    EXPECT_EQ(P().zUpdate, GX_FALSE);

    host::TakeGXPrimitives();
    eVideoPlatform::EndStencil(dc);
    EXPECT_EQ(Since(host::GXCall::kCopyTex), 2u);
    EXPECT_EQ(P().lastTexCopyDest, reinterpret_cast<void*>(eVideoPlatform::s_pStencilBuffer->GetAddr()));
    EXPECT_EQ(P().texCopyFormat, GX_TF_RGB565);

    // The scene is drawn back, then the shapes subtracted: two full-screen quads.
    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 2u);
    ExpectFullScreenQuad(prims[0], 0, 0, 0);
    ExpectFullScreenQuad(prims[1], 0, 0, 0);
    EXPECT_EQ(P().blendType, GX_BM_SUBTRACT);
    EXPECT_EQ(P().blendSrc, GX_BL_ONE);
    EXPECT_EQ(P().blendDst, GX_BL_SRCALPHA);
    EXPECT_EQ(P().alphaUpdate, GX_FALSE);
    EXPECT_EQ(P().texMap[0].obj.image, reinterpret_cast<void*>(eVideoPlatform::s_pStencilBuffer->GetAddr()));

    EXPECT_EQ(dc.GetViewport(), mine);
    const f32* v = host::GXState().viewport;
    EXPECT_FLOAT_EQ(v[0], 10.0f);
    EXPECT_FLOAT_EQ(v[1], 20.0f);
    EXPECT_FLOAT_EQ(v[2], 300.0f);
    EXPECT_FLOAT_EQ(v[3], 200.0f);
    dc.EndFrame();
}

TEST_F(eSceneTest, BlurDrawsNineAdditiveQuadsWeightedTo290Of255) {
    eDrawContext dc;
    eVideoPlatform::DrawBlurSprites(dc, 0.0f, 0.0f);
    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    ASSERT_EQ(prims[0].vertices.size(), 36u);
    const int weights[9] = {15, 25, 35, 45, 50, 45, 35, 25, 15};
    int sum = 0;
    for (int q = 0; q < 9; ++q) {
        SCOPED_TRACE(q);
        ExpectFullScreenQuad(prims[0], 4 * q, 0, 0);
        for (int i = 0; i < 4; ++i) {
            const GXColor c = prims[0].vertices[4 * q + i].color[0];
            EXPECT_EQ(c.r, weights[q]);
            EXPECT_EQ(c.g, weights[q]);
            EXPECT_EQ(c.b, weights[q]);
            EXPECT_EQ(c.a, 255);
        }
        sum += prims[0].vertices[4 * q].color[0].r;
    }
    EXPECT_EQ(sum, 290);
    EXPECT_EQ(P().blendType, GX_BM_BLEND);
    EXPECT_EQ(P().blendSrc, GX_BL_SRCALPHA);
    EXPECT_EQ(P().blendDst, GX_BL_ONE);
    EXPECT_EQ(P().zCompare, GX_FALSE);
    EXPECT_EQ(P().zFunc, GX_ALWAYS);
    // Destination alpha forced to 255 only while the chunk is drawn.
    EXPECT_EQ(Since(host::GXCall::kSetDstAlpha), 2u);
    EXPECT_EQ(P().dstAlphaEnable, GX_FALSE);
}

TEST_F(eSceneTest, BlurPassStepsByTexelsAndCopiesOutAsRGBA8) {
    eDrawContext dc;
    alignas(32) static u8 source[64];
    alignas(32) static u8 destination[320 * 240 * 4];
    GXTexObj src;
    GXInitTexObj(&src, source, 4, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    // A pixel the blur of an empty (black) source adds nothing to; the copy out
    // runs unfiltered, as the blur operation sets it.
    host::SetGXEfbPixel(0, 0, GXColor{4, 8, 12, 16});
    eVideoPlatform::SetCopyFilterNone();

    // 3.2 texels over 320: 0.01 a tap.
    eRenderCustomOp_Blur(dc, &src, destination, 320, 240, 3.2f, 0.0f);
    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    for (int q = 0; q < 9; ++q) ExpectFullScreenQuad(prims[0], 4 * q, 0.01f * static_cast<float>(q - 4), 0.0f);
    EXPECT_EQ(P().texMap[0].obj.image, source);
    EXPECT_EQ(dc.GetViewport(), eViewport(0, 0, 320, 240));
    EXPECT_EQ(P().lastTexCopyDest, destination);
    EXPECT_EQ(P().texCopyFormat, GX_TF_RGBA8);
    EXPECT_EQ(P().texCopyDstWidth, 320);
    // RGBA8 tile: alpha and red first, green and blue 32 bytes on; the blur forces
    // the destination alpha to 255.
    EXPECT_EQ(destination[0], 255);
    EXPECT_EQ(destination[1], 4);
    EXPECT_EQ(destination[32], 8);
    EXPECT_EQ(destination[33], 12);
    EXPECT_EQ(Since(host::GXCall::kPixModeSync), 1u);

    // An empty target does nothing.
    Mark();
    eRenderCustomOp_Blur(dc, &src, destination, 0, 240, 3.2f, 0.0f);
    EXPECT_EQ(Since(host::GXCall::kCopyTex), 0u);
    EXPECT_TRUE(host::TakeGXPrimitives().empty());
}

TEST_F(eSceneTest, DrawQuadCoversItsViewportWithWhiteVerticesAndTheGivenBlend) {
    eDrawContext dc;
    alignas(32) static u8 image[32];
    GXTexObj tex;
    GXInitTexObj(&tex, image, 4, 4, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
    eVideoPlatform::DrawQuad(dc, &tex, 16, 32, 128, 64, eMaterialRenderState::kBlendAlpha);
    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    ASSERT_EQ(prims[0].vertices.size(), 4u);
    ExpectFullScreenQuad(prims[0], 0, 0, 0);
    for (const host::GXDecodedVertex& v : prims[0].vertices) {
        EXPECT_EQ(v.color[0].r, 255);
        EXPECT_EQ(v.color[0].a, 255);
    }
    EXPECT_EQ(dc.GetViewport(), eViewport(16, 32, 128, 64));
    EXPECT_EQ(P().blendType, GX_BM_BLEND);
    EXPECT_EQ(P().blendDst, GX_BL_INVSRCALPHA);
    EXPECT_EQ(P().colorUpdate, GX_TRUE);
    EXPECT_EQ(P().alphaUpdate, GX_FALSE);
    EXPECT_EQ(P().chan[GX_COLOR0].matColor.r, 255);
    EXPECT_EQ(P().chan[GX_COLOR0].lightMask, static_cast<u32>(GX_LIGHT_NULL));
    EXPECT_EQ(P().texGen[0].func, GX_TG_MTX2x4);
    EXPECT_EQ(P().texGen[0].mtx, static_cast<u32>(GX_IDENTITY));
    // The texture times the vertex colour, on one stage.
    EXPECT_EQ(P().numTevStages, 1);
    EXPECT_EQ(P().tev[0].colorIn[1], GX_CC_TEXC);
    EXPECT_EQ(P().tev[0].colorIn[2], GX_CC_RASC);
}

TEST_F(eSceneTest, CopyBackWithDepthReplacesDepthOnlyWhileDrawing) {
    eDrawContext dc;
    alignas(32) static u8 colourImage[32], depthImage[64];
    GXTexObj colour, depth;
    GXInitTexObj(&colour, colourImage, 4, 4, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObj(&depth, depthImage, 4, 4, GX_TF_Z24X8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    eVideoPlatform::RestoreCopyBuffer(dc, &colour, &depth);
    EXPECT_EQ(host::TakeGXPrimitives().size(), 1u);
    EXPECT_EQ(P().numTevStages, 2);
    EXPECT_EQ(P().texMap[1].obj.image, depthImage);
    EXPECT_EQ(P().tev[1].map, static_cast<u32>(GX_TEXMAP1));
    EXPECT_EQ(P().tev[1].coord, GX_TEXCOORD0);
    EXPECT_EQ(P().tev[1].colorIn[3], GX_CC_CPREV);
    EXPECT_EQ(Since(host::GXCall::kSetZTexture), 2u);
    EXPECT_EQ(P().zTexOp, GX_ZT_DISABLE);
    EXPECT_EQ(P().zCompare, GX_TRUE);
    EXPECT_EQ(P().zFunc, GX_ALWAYS);
    EXPECT_EQ(P().blendType, GX_BM_NONE);

    // Without depth: one stage, depth untouched.
    Mark();
    eVideoPlatform::RestoreCopyBuffer(dc, &colour, nullptr);
    EXPECT_EQ(P().numTevStages, 1);
    EXPECT_EQ(Since(host::GXCall::kSetZTexture), 0u);
}

TEST_F(eSceneTest, GetTexObjReturnsOneObjectHoldingTheLatestDescription) {
    eDrawContext dc;
    ASSERT_TRUE(dc.BeginFrame());
    _GXTexObj* first = eVideoPlatform::GetTexObj(eVideoPlatform::s_pFrameBuffer, 640, 480, 0);
    _GXTexObj* second = eVideoPlatform::GetTexObj(eVideoPlatform::s_pStencilBuffer, 320, 240, 64);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->image, reinterpret_cast<void*>(eVideoPlatform::s_pStencilBuffer->GetAddr() + 64));
    EXPECT_EQ(second->width, 320);
    EXPECT_EQ(second->height, 240);
    EXPECT_EQ(second->format, GX_TF_RGB565);
    EXPECT_EQ(second->wrapS, GX_CLAMP);
    EXPECT_EQ(second->wrapT, GX_CLAMP);
    EXPECT_EQ(second->mipmap, GX_FALSE);
    EXPECT_EQ(second->minFilter, GX_NEAR);
    EXPECT_EQ(second->magFilter, GX_NEAR);
    EXPECT_EQ(second->lodBias, 0);
    dc.EndFrame();
}

TEST_F(eSceneTest, AFrameBegunTwiceKeepsOnlyOnePairOfRanges) {
    eDrawContext dc;
    ASSERT_TRUE(dc.BeginFrame());
    ASSERT_TRUE(dc.BeginFrame());
    EXPECT_EQ(eVideoPlatform::s_vramAllocator.GetAllocatedBytes(), 2 * kRGB565Frame);
    dc.EndFrame();
    EXPECT_EQ(eVideoPlatform::s_vramAllocator.GetAllocatedBytes(), 0u);
}

TEST_F(eSceneTest, ABringUpAgainForgetsTheRangesOfTheFrameInProgress) {
    eDrawContext dc;
    ASSERT_TRUE(dc.BeginFrame());
    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    EXPECT_EQ(eVideoPlatform::s_pFrameBuffer, nullptr);
    EXPECT_EQ(eVideoPlatform::s_pStencilBuffer, nullptr);
    // The fresh allocator hands out both ranges again and takes them back whole.
    ASSERT_TRUE(dc.BeginFrame());
    EXPECT_EQ(eVideoPlatform::s_vramAllocator.GetAllocatedBytes(), 2 * kRGB565Frame);
    dc.EndFrame();
    EXPECT_EQ(eVideoPlatform::s_vramAllocator.GetAllocatedBytes(), 0u);
}

// --- Pixels ------------------------------------------------------------------------------

// A constant RGBA8 texture of side n: every texel grey g, opaque; written back, as
// texels must be before the graphics processor reads them.
void FillRGBA8(u8* texels, int n, u8 g) {
    for (int t = 0; t < n * n / 16; ++t)
        for (int i = 0; i < 16; ++i) {
            texels[t * 64 + 2 * i] = 255;
            texels[t * 64 + 2 * i + 1] = g;
            texels[t * 64 + 32 + 2 * i] = g;
            texels[t * 64 + 32 + 2 * i + 1] = g;
        }
    DCFlushRange(texels, static_cast<u32>(n * n * 4));
}

TEST_F(eSceneTest, BlurWithoutOffsetsScalesByTheWeightsAndClamps) {
    eDrawContext dc;
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    alignas(32) static u8 source[64 * 64 * 4];
    alignas(32) static u8 destination[64 * 64 * 4];
    struct Case {
        u8 texel, want;
    } cases[] = {
        {51, 58},    // 51 x 290 / 255 = 58
        {255, 255},  // clamped
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.texel));
        FillRGBA8(source, 64, c.texel);
        GXTexObj src;
        GXInitTexObj(&src, source, 64, 64, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObjLOD(&src, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        eRenderCustomOp_Blur(dc, &src, destination, 64, 64, 0.0f, 0.0f);
        // Texel (5, 5): tile 1 of row 1 (16 tiles across), texel 5.
        const u8* tile = destination + (1 * 16 + 1) * 64;
        EXPECT_NEAR(tile[2 * 5 + 1], c.want, 2);
        EXPECT_NEAR(tile[32 + 2 * 5], c.want, 2);
        EXPECT_NEAR(tile[32 + 2 * 5 + 1], c.want, 2);
    }
}

TEST_F(eSceneTest, AStencilPassShowsTheSceneMinusTheShapes) {
    eDrawContext dc;
    ASSERT_TRUE(dc.BeginFrame());
    const GXColor red = {200, 40, 40, 255}, green = {40, 200, 40, 255}, shape = {100, 100, 100, 255};
    for (u32 y = 0; y < 480; ++y)
        for (u32 x = 0; x < 640; ++x) host::SetGXEfbPixel(x, y, x < 320 ? red : green);
    eVideoPlatform::BeginStencil();
    EXPECT_EQ(host::GXEfbPixel(100, 100).r, 0);  // cleared for the shapes
    for (u32 y = 100; y < 300; ++y)
        for (u32 x = 200; x < 440; ++x) host::SetGXEfbPixel(x, y, shape);
    eVideoPlatform::EndStencil(dc);
    struct Case {
        u32 x, y;
        GXColor want;
    } cases[] = {
        {100, 50, red},          // scene only
        {500, 400, green},
        {250, 200, {100, 0, 0, 255}},  // scene minus shape
        {400, 200, {0, 100, 0, 255}},
    };
    // The scene and the shapes each pass RGBA6 and RGB565 (5 bits of red and blue)
    // before the result is stored in RGBA6 again: 200 -> 203 -> 206 -> 207, 100 -> 99,
    // 207 - 99 = 108 -> 109. Each step may lose up to 7.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const GXColor got = host::GXEfbPixel(c.x, c.y);
        EXPECT_NEAR(got.r, c.want.r, 12);
        EXPECT_NEAR(got.g, c.want.g, 12);
        EXPECT_NEAR(got.b, c.want.b, 12);
    }
    dc.EndFrame();
}

TEST_F(eSceneTest, AWhiteFullScreenChunkQuadIsPresentedWhite) {
    for (int frame = 0; frame < 2; ++frame) {
        eDrawContext dc;
        ASSERT_TRUE(dc.BeginFrame());
        eVideoPlatform::ResetState();
        eVideoPlatform::SetOrtho();
        eVideoPlatform::SetMaterialColor(eColor(255, 255, 255, 255));
        eVertChunk chunk;
        ASSERT_TRUE(chunk.Begin(eVertChunk::kQuads, 1, 0, eVertChunk::kPosition | eVertChunk::kColor | eVertChunk::kTexCoord, 0));
        const float corners[4][3] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
        for (const auto& c : corners) {
            chunk.AddPosition(mVec3(c[0], c[1], c[2]));
            chunk.AddColor(eColor(255, 255, 255, 255).GetABGR());
            chunk.AddTexCoord(mVec2(0, 0));
        }
        chunk.End();
        chunk.Draw(dc);
        dc.EndFrame();
        eVideo::Flip();
    }
    // The display shows a frame one flip after it was drawn: the first one now.
    std::vector<u8> rgb;
    u32 width = 0, height = 0;
    ASSERT_TRUE(host::VIPresentedFrame(&rgb, &width, &height));
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 480u);
    size_t white = 0;
    for (size_t i = 0; i < 640 * 479 * 3; ++i) white += rgb[i] >= 254;
    EXPECT_EQ(white, 640u * 479 * 3);
    // The frame end clamps only the top edge: the last line's filter reads the black
    // line below it, 12 of 64: 255 x 52 / 64 = 207.
    for (size_t i = 640 * 479 * 3; i < rgb.size(); ++i) ASSERT_NEAR(rgb[i], 207, 2) << i;
}

}  // namespace
