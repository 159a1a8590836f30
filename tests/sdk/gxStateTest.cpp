// Graphics-library stand-in, state part: projections, combiner presets, texture
// buffer sizes, texture copies in the tiled formats, channels and lights, argument
// checks, and the reset that takes the vertex part with it.
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/gx.h"
#include "tests/sdk/GXFifo.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "sdk/mtx.h"

namespace {

// Fixture shared by these tests. The library state is global, so it is reset on both sides of a
// test: nothing set elsewhere leaks in, and nothing set here leaks out. TearDown runs before
// m_fifo is destroyed.
class GXStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetGX();
        GXInit(&m_fifo, sizeof m_fifo);
    }
    void TearDown() override { host::ResetGX(); }
    // Read-only access to the recorded pixel state. Tests call it after the GX calls they check
    // instead of keeping a copy.
    static const host::GXPixelState& P() { return host::GXPixel(); }
    fixture::GXFifo m_fifo;
};

TEST_F(GXStateTest, ProjectionKeepsTheSixValuesOfItsKind) {
    Mtx44 m;
    // Each element encodes its own position, row * 10 + column + 1, so m[1][2] is 13. A value
    // taken from the wrong element therefore shows up as a wrong number.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = static_cast<f32>(10 * i + j + 1);
    // Seven values come back: slot 0 is the projection kind (0 perspective, 1 orthographic), and
    // slots 1 to 6 are the matrix elements kept for that kind.
    f32 v[7];
    GXSetProjection(m, GX_PERSPECTIVE);
    GXGetProjectionv(v);
    // Perspective: m00, m02, m11, m12, m22, m23.
    const f32 persp[7] = {0, 1, 3, 12, 13, 23, 24};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(v[i], persp[i]) << i;
    GXSetProjection(m, GX_ORTHOGRAPHIC);
    GXGetProjectionv(v);
    // Orthographic: m00, m03, m11, m13, m22, m23.
    const f32 ortho[7] = {1, 1, 4, 12, 14, 23, 24};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(v[i], ortho[i]) << i;
    // The query itself is counted as a call, once for each kind above.
    EXPECT_EQ(host::GXCalls(host::GXCall::kGetProjectionv), 2u);
}

TEST_F(GXStateTest, OrthoHelperMapsTheBoxToClipSpace) {
    Mtx44 m;
    MTXOrtho(m, 240.0f, -240.0f, -320.0f, 320.0f, 0.0f, 1.0f);
    // x = 320 -> 1, y = -240 -> -1, z = -1 (far) -> 0, z = 0 (near) -> -1.
    EXPECT_FLOAT_EQ(m[0][0] * 320.0f + m[0][3], 1.0f);
    EXPECT_FLOAT_EQ(m[1][1] * -240.0f + m[1][3], -1.0f);
    EXPECT_FLOAT_EQ(m[2][2] * -1.0f + m[2][3], 0.0f);
    EXPECT_FLOAT_EQ(m[2][3], -1.0f);
    EXPECT_FLOAT_EQ(m[3][3], 1.0f);
}

TEST_F(GXStateTest, FrustumHelperMapsTheViewVolumeToClipSpace) {
    // Near plane 1 spanning x 0..2 and y -2..2 (off-centre in x), far plane 3.
    Mtx44 m;
    // Arguments run top, bottom, left, right, near, far. Being off-centre gives m[0][2] = (2 + 0)
    // / (2 - 0) = 1, so the far right edge maps to x = (6 - 3) / 3 = 1.
    C_MTXFrustum(m, 2.0f, -2.0f, 0.0f, 2.0f, 1.0f, 3.0f);
    struct {
        float x, y, z;   // view space, looking down -z
        float cx, cy, depth;  // after the divide
    } cases[] = {
        {2.0f, 2.0f, -1.0f, 1.0f, 1.0f, -1.0f},    // near top right corner
        {0.0f, -2.0f, -1.0f, -1.0f, -1.0f, -1.0f}, // near bottom left corner
        {6.0f, 0.0f, -3.0f, 1.0f, 0.0f, 0.0f},     // far plane, right edge
        {1.0f, 0.0f, -1.0f, 0.0f, 0.0f, -1.0f},    // the volume's axis
    };
    for (const auto& c : cases) {
        const float p[4] = {c.x, c.y, c.z, 1.0f};
        float out[4] = {};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) out[r] += m[r][k] * p[k];
        // The last row must produce w = -z, because the divide below depends on it.
        EXPECT_FLOAT_EQ(out[3], -c.z);
        EXPECT_FLOAT_EQ(out[0] / out[3], c.cx);
        EXPECT_FLOAT_EQ(out[1] / out[3], c.cy);
        // Depth gets an absolute tolerance because the far plane cancels to 0 (1.5 - 1.5), where
        // the relative tolerance of EXPECT_FLOAT_EQ allows almost no rounding error.
        EXPECT_NEAR(out[2] / out[3], c.depth, 1e-6);
    }
}

// The four inputs a, b, c, d combine as d + (1 - c) * a + c * b. Modulate puts texture in b and
// colour in c; replace and pass use d alone. Stage 0 has no previous result, so its colour comes
// from the rasteriser, while later stages take the previous stage's output.
TEST_F(GXStateTest, StageOperationPresetsUseTheRasterisedColourOnlyOnTheFirstStage) {
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetTevOp(GX_TEVSTAGE1, GX_MODULATE);
    GXSetTevOp(GX_TEVSTAGE2, GX_REPLACE);
    GXSetTevOp(GX_TEVSTAGE3, GX_PASSCLR);
    const GXTevColorArg s0[4] = {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO};
    const GXTevColorArg s1[4] = {GX_CC_ZERO, GX_CC_TEXC, GX_CC_CPREV, GX_CC_ZERO};
    const GXTevColorArg s2[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC};
    const GXTevColorArg s3[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(P().tev[0].colorIn[i], s0[i]);
        EXPECT_EQ(P().tev[1].colorIn[i], s1[i]);
        EXPECT_EQ(P().tev[2].colorIn[i], s2[i]);
        EXPECT_EQ(P().tev[3].colorIn[i], s3[i]);
    }
    EXPECT_EQ(P().tev[1].alphaIn[2], GX_CA_APREV);
    EXPECT_EQ(P().tev[2].alphaIn[3], GX_CA_TEXA);
    EXPECT_EQ(P().tev[0].colorClamp, GX_TRUE);
}

TEST_F(GXStateTest, TextureBufferSizesCountWholeTiles) {
    struct Case {
        u16 w, h;
        u32 format;
        GXBool mipmap;
        u8 maxLOD;
        u32 bytes;
    } cases[] = {
        {640, 480, GX_TF_RGB565, GX_FALSE, 0, 640 * 480 * 2},
        {4, 4, GX_TF_RGBA8, GX_FALSE, 0, 64},
        {9, 9, GX_TF_I4, GX_FALSE, 0, 2 * 2 * 32},    // 8x8 tiles
        {9, 5, GX_TF_I8, GX_FALSE, 0, 2 * 2 * 32},    // 8x4 tiles
        {1, 1, GX_TF_RGB565, GX_FALSE, 0, 32},
        // 8x8, 4x4, 2x2, 1x1 of RGB565: 4 tiles, then one each.
        {8, 8, GX_TF_RGB565, GX_TRUE, 4, 128 + 32 + 32 + 32},
        {8, 8, GX_TF_RGB565, GX_TRUE, 2, 128 + 32},
    };
    // Dimensions round up to whole tiles: 9x9 in I4 needs 2 by 2 tiles of 32 bytes, 128 in all.
    // With mipmaps, maxLOD acts as a count of levels, so 2 on an 8x8 image adds up 8x8 and 4x4
    // only.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format);
        EXPECT_EQ(GXGetTexBufferSize(c.w, c.h, c.format, c.mipmap, c.maxLOD), c.bytes);
    }
}

TEST_F(GXStateTest, TextureCopyWritesTiledTexelsAndClears) {
    alignas(32) static u8 out[8 * 8 * 4];
    // A non-zero fill shows which bytes the copy wrote; an untouched byte would still read 0xEE.
    memset(out, 0xEE, sizeof out);
    // The offsets are relative to the copy source origin (10, 20), so this pixel becomes texel (6,
    // 5) of the texture.
    host::SetGXEfbPixel(10 + 6, 20 + 5, GXColor{0x12, 0x34, 0x56, 0x78});
    GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
    GXSetTexCopySrc(10, 20, 8, 8);
    GXSetTexCopyDst(8, 8, GX_TF_RGBA8, GX_FALSE);
    GXCopyTex(out, GX_TRUE);
    // (6, 5) lies in tile (1, 1) = the fourth 64-byte tile, texel 1 * 4 + 2 = 6.
    const u8* tile = out + 3 * 64;
    // The frame buffer is RGB8, which keeps no alpha: copies read it opaque.
    EXPECT_EQ(tile[12], 0xFF);
    // An RGBA8 tile holds 16 alpha/red pairs in its first 32 bytes and 16 green/blue pairs in the
    // next 32. Texel 6 thus sits at offset 12 in each half.
    EXPECT_EQ(tile[13], 0x12);
    EXPECT_EQ(tile[32 + 12], 0x34);
    EXPECT_EQ(tile[32 + 13], 0x56);
    EXPECT_EQ(out[1], 0);  // an empty pixel
    // The GX_TRUE passed to GXCopyTex clears the source pixel after it has been read.
    EXPECT_EQ(host::GXEfbPixel(16, 25).r, 0);
    EXPECT_EQ(P().lastTexCopyDest, out);

    // A mipmap copy averages 2x2 into one RGB565 texel.
    host::SetGXEfbPixel(0, 0, GXColor{200, 0, 0, 255});
    host::SetGXEfbPixel(1, 0, GXColor{100, 0, 0, 255});
    host::SetGXEfbPixel(0, 1, GXColor{0, 0, 0, 255});
    host::SetGXEfbPixel(1, 1, GXColor{100, 0, 0, 255});
    GXSetTexCopySrc(0, 0, 8, 8);
    // The last argument asks for the halving filter, which is why an 8x8 source fills a 4x4
    // destination.
    GXSetTexCopyDst(4, 4, GX_TF_RGB565, GX_TRUE);
    GXCopyTex(out, GX_FALSE);
    // Red 400 / 4 = 100, 100 >> 3 = 12.
    EXPECT_EQ(out[0], (12 << 11) >> 8);
    EXPECT_EQ(out[1], 0);
    // Without the clear flag the source pixel survives the copy.
    EXPECT_EQ(host::GXEfbPixel(0, 0).r, 200);
}

TEST_F(GXStateTest, ChannelPairsAndLightsAreKeptApart) {
    GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT1 | GX_LIGHT3, GX_DF_CLAMP, GX_AF_SPOT);
    // Light ids are single bits, so lights 1 and 3 give 2 | 8 = 0x0A. The combined channel id
    // writes both the colour and the alpha channel.
    EXPECT_EQ(P().chan[GX_COLOR0].lightMask, 0x0Au);
    EXPECT_EQ(P().chan[GX_ALPHA0].lightMask, 0x0Au);
    EXPECT_EQ(P().chan[GX_COLOR1].enable, GX_FALSE);
    GXSetChanMatColor(GX_ALPHA0, GXColor{1, 2, 3, 4});
    // Setting the material through the alpha channel alone must leave its colour partner at the
    // reset value.
    EXPECT_EQ(P().chan[GX_ALPHA0].matColor.a, 4);
    EXPECT_EQ(P().chan[GX_COLOR0].matColor.a, 0);

    GXLightObj light;
    GXInitLightColor(&light, GXColor{9, 8, 7, 6});
    GXInitLightPos(&light, 1, 2, 3);
    GXInitLightDir(&light, 0, 0, 1);
    GXLoadLightObjImm(&light, GX_LIGHT5);
    // The id GX_LIGHT5 is a bit, but the state is indexed by its position, 5.
    EXPECT_TRUE(P().light[5].loaded);
    EXPECT_FALSE(P().light[4].loaded);
    EXPECT_FLOAT_EQ(P().light[5].obj.pos[2], 3.0f);
    // Kept pointing toward the light.
    EXPECT_FLOAT_EQ(P().light[5].obj.dir[2], -1.0f);
    // Initialising a light object is no command; loading it is.
    EXPECT_EQ(host::GXCalls(host::GXCall::kLoadLightObjImm), 1u);
}

TEST_F(GXStateTest, ResetAlsoClearsTheVertexPart) {
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetTevColor(GX_TEVREG2, GXColor{1, 2, 3, 4});
    host::ResetGX();
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_POS), GX_NONE);
    EXPECT_EQ(P().tevReg[GX_TEVREG2].r, 0);
    // The reset also zeroes the call counters, so the GXSetTevColor call above no longer shows.
    EXPECT_EQ(host::GXCalls(host::GXCall::kSetTevColor), 0u);
}

TEST_F(GXStateTest, MatrixSlotsAreAddressedByLibraryIds) {
    const f32 m[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    GXLoadPosMtxImm(m, GX_PNMTX3);
    GXLoadTexMtxImm(m, GX_TEXMTX2, GX_MTX2x4);
    EXPECT_TRUE(host::GXPosMtxSlot(GX_PNMTX3)->loaded);
    EXPECT_FALSE(host::GXPosMtxSlot(GX_PNMTX0)->loaded);
    EXPECT_FLOAT_EQ(host::GXPosMtxSlot(GX_PNMTX3)->m[2][3], 12.0f);
    // A 2x4 load takes two rows.
    EXPECT_FLOAT_EQ(host::GXTexMtxSlot(GX_TEXMTX2)->m[1][0], 5.0f);
    // The third source row starts with 9, so a zero here shows that it was not copied.
    EXPECT_FLOAT_EQ(host::GXTexMtxSlot(GX_TEXMTX2)->m[2][0], 0.0f);
    // Position matrix ids advance by 3, one for each matrix row, so 4 falls between two slots. A
    // position id is likewise no texture matrix id. Both lookups return null.
    EXPECT_EQ(host::GXPosMtxSlot(4), nullptr);
    EXPECT_EQ(host::GXTexMtxSlot(GX_PNMTX1), nullptr);
}

using GXStateDeathTest = GXStateTest;

// Each EXPECT_DEATH statement runs in a child process, and its second argument is a pattern
// matched against the error output. Changes made by the statement never reach the parent, so the
// cases do not affect one another.
TEST_F(GXStateDeathTest, BadArgumentsStop) {
    EXPECT_DEATH(GXSetNumTevStages(0), "GXSetNumTevStages");
    EXPECT_DEATH(GXSetNumTevStages(17), "GXSetNumTevStages");
    // Texture maps are numbered 0 to 7, so 8 is the first one out of range.
    EXPECT_DEATH(GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, 8, GX_COLOR0A0), "texture map");
    EXPECT_DEATH(GXSetTevColorIn(static_cast<GXTevStageID>(16), GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO),
                 "no such stage");
    // A signed 10-bit-plus-sign component ends at 1023, so 1024 is one too many.
    EXPECT_DEATH(GXSetTevColorS10(GX_TEVREG0, GXColorS10{1024, 0, 0, 0}), "10 bits");
    EXPECT_DEATH(GXLoadLightObjImm(nullptr, GX_LIGHT0), "no light object");
    GXLightObj light{};
    // Loading takes exactly one light, so two bits combined are refused even though each is valid
    // alone.
    EXPECT_DEATH(GXLoadLightObjImm(&light, static_cast<GXLightID>(GX_LIGHT0 | GX_LIGHT1)), "light");
    EXPECT_DEATH(GXLoadPosMtxImm(nullptr, GX_TEXMTX0), "matrix");
    alignas(32) static u8 image[64];
    GXTexObj obj{};
    EXPECT_DEATH(GXInitTexObj(&obj, image + 1, 4, 4, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE), "aligned");
    // The object is still zeroed here, since the failed initialisation above happened only in the
    // child process.
    EXPECT_DEATH(GXLoadTexObj(&obj, GX_TEXMAP0), "not initialised");
    EXPECT_DEATH(GXSetTexCopyDst(8, 8, GX_TF_I4, GX_FALSE), "copy format");
    // The array itself is 32-byte aligned, so adding 8 guarantees a misaligned destination.
    EXPECT_DEATH(GXCopyTex(image + 8, GX_FALSE), "32-byte aligned");
}

}  // namespace
