// Texture stages: the combiner program built for each layer blend mode in the single-
// and two-texture forms, the closing modulation and emissive stages, texture
// matrices, and the cache that skips repeated textures.
#include <gtest/gtest.h>

#include "math/mMatrix4.h"
#include "render/eDrawContext.h"
#include "render/eTexture.h"
#include "tests/support/RenderStateFixture.h"
#include "tests/support/TextureFiles.h"

namespace {

// Sets layer blend modes, flags and matrix types, asks eVideoPlatform to build the texture stages,
// then reads the combiner program back from the emulated graphics state. SetTextures remembers the
// textures it last built for and skips a repeat, so tests reusing the same maps under another
// blend mode forget them first. The lower-level SetTevStages calls append at running counters in
// the shared render state, which a test zeroes before starting a program. Tests that expect no
// work mark the command counters beforehand.
struct ColourTerms {
    GXTevColorArg a, b, c, d;
};
struct AlphaTerms {
    GXTevAlphaArg a, b, c, d;
};

// The combiner computes d plus or minus ((1 - c) x a + c x b), which is how to read the four terms
// in the tables. For example, zero, texture, register 2, previous means previous + texture x
// register 2.
void ExpectColour(int stage, ColourTerms t) {
    const host::GXTevStageState& s = host::GXPixel().tev[stage];
    EXPECT_EQ(s.colorIn[0], t.a) << "stage " << stage;
    EXPECT_EQ(s.colorIn[1], t.b) << "stage " << stage;
    EXPECT_EQ(s.colorIn[2], t.c) << "stage " << stage;
    EXPECT_EQ(s.colorIn[3], t.d) << "stage " << stage;
}

// The alpha half of a stage follows the same formula with its own inputs. The stage number goes
// into the message because a failure is reported at these shared lines, not at the caller.
void ExpectAlpha(int stage, AlphaTerms t) {
    const host::GXTevStageState& s = host::GXPixel().tev[stage];
    EXPECT_EQ(s.alphaIn[0], t.a) << "stage " << stage;
    EXPECT_EQ(s.alphaIn[1], t.b) << "stage " << stage;
    EXPECT_EQ(s.alphaIn[2], t.c) << "stage " << stage;
    EXPECT_EQ(s.alphaIn[3], t.d) << "stage " << stage;
}

// Adds two texture sources to the render state fixture: raw texture objects for the calls that
// take them directly, and maps built from data for the calls that work with eTextureMap.
class eTextureStagesTest : public RenderStateFixture {
protected:
    void SetUp() override {
        RenderStateFixture::SetUp();
        for (int i = 0; i < 4; ++i)
            GXInitTexObj(&m_obj[i], m_image[i], 8, 8, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, GX_FALSE);
        // Commands issued by the set-up above must not count towards a test's totals.
        Mark();
    }
    // The closing stage: previous result times the vertex colour, colour doubled.
    void ExpectModulation(int stage) {
        // With a and d zero, the formula leaves just b x c, a plain product.
        ExpectColour(stage, {GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO});
        ExpectAlpha(stage, {GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO});
        // Doubling makes a vertex colour of 128 nearly neutral: 2 x 128 / 255 is about 1.004.
        // Alpha is not doubled, so there 255 is neutral.
        EXPECT_EQ(P().tev[stage].colorScale, GX_CS_SCALE_2);
        EXPECT_EQ(P().tev[stage].alphaScale, GX_CS_SCALE_1);
        EXPECT_EQ(P().tev[stage].channel, GX_COLOR0A0);
        // This stage samples nothing; it works on what the earlier stages left.
        EXPECT_EQ(P().tev[stage].map, static_cast<u32>(GX_TEXMAP_NULL));
    }

    // A texture map read from data: 0 an 8x8 compressed image, 1 a compressed colour
    // image and its alpha image, 3 an 8x8 image of 32-bit texels.
    eTextureMap* Map(int format) {
        render::TextureMapDesc d;
        d.format = format;
        d.mipMapped = false;
        d.width = d.height = 8;
        // Sizes for 8x8 texels: 64 x 4 bytes = 256 for format 3, 4 bits a texel = 32 bytes for
        // format 0, and two such images = 64 for format 1.
        d.image.assign(format == 3 ? 256 : format == 1 ? 64 : 32, 0);
        bool ok = false;
        eTextureMap* map = m_files.Map(d, &ok);
        // An ASSERT would not compile in a function that returns a value, so a failed load is
        // recorded and the test carries on.
        EXPECT_TRUE(ok);
        return map;
    }
    // Index 1 is meaningful for format 1, whose alpha lives in a second image.
    static const void* Image(const eTextureMap* map, int i = 0) { return map->GetTexObj(i)->image; }

    // An 8x8 RGB565 image takes 64 x 2 = 128 bytes, and the hardware needs texture data on 32-byte
    // boundaries. Separate images let a test tell by address which object was loaded.
    alignas(32) unsigned char m_image[4][128] = {};
    GXTexObj m_obj[4];
    eDrawContext m_dc;
    fixture::TextureFiles m_files;
};

TEST_F(eTextureStagesTest, NoTextureBuildsOneStagePassingTheVertexColour) {
    eVideoPlatform::SetTextures(m_dc, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(P().numTevStages, 1);
    EXPECT_EQ(P().numTexGens, 0);
    // The vertex colour sits in d and everything else is zero, so it comes through unscaled; the
    // doubling stage is absent without a texture.
    ExpectColour(0, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC});
    ExpectAlpha(0, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA});
    EXPECT_EQ(P().tev[0].channel, GX_COLOR0A0);
    EXPECT_EQ(P().tev[0].colorClamp, GX_TRUE);
    EXPECT_EQ(P().texGen[0].func, GX_TG_MTX2x4);
    EXPECT_EQ(P().texGen[0].src, GX_TG_TEX0);
    EXPECT_EQ(P().texGen[0].mtx, static_cast<u32>(GX_TEXMTX0));

    // The raw form without a texture builds the same.
    eVideoPlatform::SetTextures(nullptr, true);
    EXPECT_EQ(P().numTevStages, 1);
    ExpectColour(0, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC});
}

TEST_F(eTextureStagesTest, OneOpaqueLayer0TextureBuildsTheTextureThenTheDoubledModulation) {
    eTextureMap& map = *Map(0);
    eVideoPlatform::SetTextures(m_dc, &map, nullptr, nullptr, false);
    EXPECT_EQ(P().numTevStages, 2);
    EXPECT_EQ(P().numTexGens, 1);
    // The texture is passed on alone here, and the vertex colour comes in at the next stage.
    ExpectColour(0, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC});
    ExpectAlpha(0, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA});
    EXPECT_EQ(P().tev[0].coord, GX_TEXCOORD0);
    EXPECT_EQ(P().tev[0].map, static_cast<u32>(GX_TEXMAP0));
    EXPECT_EQ(P().tev[0].colorOut, GX_TEVPREV);
    EXPECT_EQ(P().texMap[0].obj.image, Image(&map));
    ExpectModulation(1);
    // Register 0 is where an emissive layer would put its colour; with no such layer it holds
    // zero.
    EXPECT_EQ(P().tevReg[GX_TEVREG0].r, 0);
}

TEST_F(eTextureStagesTest, TheSameTexturesTwiceBuildOnce) {
    // Two distinct maps, so the comparison has to cover each layer and not just the first.
    eTextureMap &a = *Map(0), &b = *Map(0);
    eVideoPlatform::SetTextures(m_dc, &a, &b, nullptr, false);
    Mark();
    eVideoPlatform::SetTextures(m_dc, &a, &b, nullptr, false);
    EXPECT_EQ(Commands(), 0u);
    // Any difference rebuilds, the flag included.
    eVideoPlatform::SetTextures(m_dc, &a, &b, nullptr, true);
    EXPECT_EQ(Since(host::GXCall::kSetNumTevStages), 1u);
}

TEST_F(eTextureStagesTest, ANewTextureMatrixTypeForcesARebuild) {
    eTextureMap &a = *Map(0), &b = *Map(0);
    eVideoPlatform::SetTextures(m_dc, &a, &b, nullptr, false);
    Mark();
    // These equal the values already in place, so storing them must not spoil the cache.
    eVideoPlatform::SetTextureMatrixType(1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);  // unchanged
    eVideoPlatform::SetTextures(m_dc, &a, &b, nullptr, false);
    EXPECT_EQ(Commands(), 0u);

    // Changed values do have to spoil it: the textures stay the same, so otherwise the next
    // SetTextures would be skipped and the generator would keep its old source.
    eVideoPlatform::SetTextureMatrixType(1, GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX1);
    EXPECT_EQ(Commands(), 0u);  // stored only
    eVideoPlatform::SetTextures(m_dc, &a, &b, nullptr, false);
    EXPECT_EQ(Since(host::GXCall::kSetNumTevStages), 1u);
    // Layer 1's generator (coordinate 1) uses the new values.
    EXPECT_EQ(P().texGen[1].func, GX_TG_MTX3x4);
    EXPECT_EQ(P().texGen[1].src, GX_TG_NRM);
    EXPECT_EQ(P().texGen[1].mtx, static_cast<u32>(GX_TEXMTX1));
    EXPECT_EQ(P().texGen[0].src, GX_TG_TEX0);
}

TEST_F(eTextureStagesTest, Layer1BlendModesOfTheTwoTextureForm) {
    struct Case {
        int mode;
        ColourTerms colour;
        AlphaTerms alpha;  // with an alpha-carrying (format 3) texture
    } cases[] = {
        {0, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_C2, GX_CC_CPREV}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_A2, GX_CA_APREV}},
        // Blends toward the texture by the previous alpha.
        {1, {GX_CC_CPREV, GX_CC_TEXC, GX_CC_APREV, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}},
        {2, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_C2, GX_CC_CPREV}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_A2, GX_CA_APREV}},
        {3, {GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO}},
    };
    // The layer is format 3 so that it carries alpha in its one image and needs one stage.
    eTextureMap &base = *Map(0), &layer = *Map(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        eVideoPlatform::SetTextureBlendMode(1, static_cast<eVideoPlatform::eTextureBlendMode>(c.mode));
        // Each case uses the same two maps, so a remembered pair could hide the new blend mode.
        eVideoPlatform::ForgetStageTextures();
        eVideoPlatform::SetTextures(m_dc, &base, &layer, nullptr, false);
        EXPECT_EQ(P().numTevStages, 3);
        // Mode 1 with a previous alpha of 128, previous colour 200 and texture 100 gives 200 x
        // 127/255 + 100 x 128/255, about 150. Mode 3 multiplies the two colours.
        ExpectColour(1, c.colour);
        ExpectAlpha(1, c.alpha);
        EXPECT_EQ(P().tev[1].colorOp, GX_TEV_ADD);
        EXPECT_EQ(P().tev[1].coord, GX_TEXCOORD1);
        EXPECT_EQ(P().tev[1].map, static_cast<u32>(GX_TEXMAP1));
        ExpectModulation(2);
    }
    // Without an alpha channel the layer's alpha passes the previous one.
    eTextureMap& opaque = *Map(0);
    eVideoPlatform::SetTextureBlendMode(1, eVideoPlatform::kTextureBlendAdd);
    // The layer map differs from the one last built, so this rebuilds without forgetting anything.
    eVideoPlatform::SetTextures(m_dc, &base, &opaque, nullptr, false);
    ExpectAlpha(1, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV});
}

TEST_F(eTextureStagesTest, Layer1BlendModesOfTheSingleTextureForm) {
    struct Case {
        int mode;
        ColourTerms colour;
        GXTevOp op;
    } cases[] = {
        {0, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_C2, GX_CC_CPREV}, GX_TEV_ADD},
        {1, {GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO}, GX_TEV_ADD},
        {2, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_C2, GX_CC_CPREV}, GX_TEV_SUB},
        {3, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_C2, GX_CC_CPREV}, GX_TEV_SUB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        eVideoPlatform::SetTextureBlendMode(1, static_cast<eVideoPlatform::eTextureBlendMode>(c.mode));
        // SetTevStages takes the next free stage, map and coordinate from these counters and moves
        // them on. Without the reset, each case would append after the stages of the one before.
        S().numTevStages = S().numTexGens = S().curTevStage = S().curTexMap = S().curTexCoord = 0;
        // Layer 0 goes first so that it gets stage 0, which the checks below rely on.
        eVideoPlatform::SetTevStages(0, &m_obj[0], true);
        eVideoPlatform::SetTevStages(1, &m_obj[1], true);
        EXPECT_EQ(S().numTevStages, 2);
        EXPECT_EQ(S().numTexGens, 2);
        // This form multiplies by the vertex colour in its first stage, so it needs no closing
        // modulation.
        ExpectColour(0, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO});
        ExpectAlpha(0, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO});
        ExpectColour(1, c.colour);
        ExpectAlpha(1, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV});
        // Modes 2 and 3 take the product away from d: with previous 200, texture 100 and register
        // 2 at full, the result is about 100.
        EXPECT_EQ(P().tev[1].colorOp, c.op);
        EXPECT_EQ(P().tev[1].channel, GX_COLOR0A0);
    }
    // Layer 0 without texture alpha takes its alpha from the constant 1.0.
    S().numTevStages = S().numTexGens = S().curTevStage = S().curTexMap = S().curTexCoord = 0;
    eVideoPlatform::SetTevStages(0, &m_obj[0], false);
    ExpectAlpha(0, {GX_CA_ZERO, GX_CA_KONST, GX_CA_RASA, GX_CA_ZERO});
    EXPECT_EQ(P().tev[0].kAlphaSel, GX_TEV_KASEL_1);
}

TEST_F(eTextureStagesTest, AColourAndAlphaTextureTakeTwoStagesOnOneCoordinate) {
    eTextureMap& map = *Map(1);
    eVideoPlatform::SetTextures(m_dc, &map, nullptr, nullptr, false);
    EXPECT_EQ(P().numTevStages, 3);
    // The colour and alpha images are sampled at the same place, so they share one generator while
    // using two maps.
    EXPECT_EQ(P().numTexGens, 1);
    ExpectColour(0, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC});
    // The second stage is there for alpha; the colour from stage 0 has to pass through it
    // unchanged.
    ExpectColour(1, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV});
    ExpectAlpha(1, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA});
    // The alpha texture's value is read from green.
    EXPECT_EQ(P().tev[1].texSwap, GX_TEV_SWAP1);
    // The swap is chosen per stage, so the colour stage must keep the ordinary channel order.
    EXPECT_EQ(P().tev[0].texSwap, GX_TEV_SWAP0);
    EXPECT_EQ(P().tev[1].coord, GX_TEXCOORD0);
    EXPECT_EQ(P().tev[1].map, static_cast<u32>(GX_TEXMAP1));
    EXPECT_EQ(P().texMap[1].obj.image, Image(&map, 1));
    ExpectModulation(2);
}

TEST_F(eTextureStagesTest, ALayerMarkedAlphaAsColourUsesOnlyTheFirstImageSwapped) {
    eTextureMap& map = *Map(1);
    S().alphaAsColour[0] = true;
    eVideoPlatform::SetTextures(m_dc, &map, nullptr, nullptr, false);
    // One stage fewer than the same map takes without the flag, as its alpha image is not used.
    EXPECT_EQ(P().numTevStages, 2);
    // The colour is a constant one, so the texture affects nothing but alpha and the modulation
    // then yields the vertex colour alone, doubled.
    ExpectColour(0, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ONE});
    ExpectAlpha(0, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA});
    EXPECT_EQ(P().tev[0].texSwap, GX_TEV_SWAP2);
    EXPECT_EQ(P().texMap[0].obj.image, Image(&map, 0));
}

TEST_F(eTextureStagesTest, AnEmissiveLayerGoesToRegister0AndIsAddedLast) {
    eTextureMap &base = *Map(0), &glow = *Map(0);
    S().addAsEmissive[1] = true;
    eVideoPlatform::SetTextures(m_dc, &base, &glow, nullptr, false);
    // Four stages: base, glow, modulation and the final addition.
    EXPECT_EQ(P().numTevStages, 4);
    ExpectColour(1, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC});
    // Writing to register 0 instead of the previous result keeps the glow out of the modulation,
    // so vertex lighting does not darken it.
    EXPECT_EQ(P().tev[1].colorOut, GX_TEVREG0);
    EXPECT_EQ(P().tev[1].alphaOut, GX_TEVREG0);
    ExpectModulation(2);
    // As c is zero, the formula reduces to register 0 + previous: a glow of 50 over a lit 100
    // gives 150.
    ExpectColour(3, {GX_CC_C0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV});
    ExpectAlpha(3, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV});
}

// The cache is only a shortcut while the hardware still holds its program.
TEST_F(eTextureStagesTest, AfterTheFrameEndOrARawProgramTheSameMaterialRebuilds) {
    eTextureMap& a = *Map(0);
    eVideoPlatform::SetTextures(m_dc, nullptr, nullptr, nullptr, false);  // the reset program already
    EXPECT_EQ(Since(host::GXCall::kSetNumTevStages), 0u);

    eVideoPlatform::SetTextures(m_dc, &a, nullptr, nullptr, false);
    // The raw form replaces the program and map 0, so it must also drop the remembered layers.
    // Otherwise the next call with the same map would be skipped and leave this image bound.
    eVideoPlatform::SetTextures(&m_obj[2], true);  // a full-screen copy in between
    EXPECT_EQ(P().texMap[0].obj.image, m_image[2]);
    eVideoPlatform::SetTextures(m_dc, &a, nullptr, nullptr, false);
    EXPECT_EQ(P().texMap[0].obj.image, Image(&a));
    EXPECT_EQ(P().numTevStages, 2);

    // A frame end forgets all three; an untextured material then rebuilds too.
    eVideoPlatform::ForgetStageTextures();
    // Null is a real value here, meaning no texture, so forgetting must leave something other than
    // null or this call would be taken for a repeat.
    eVideoPlatform::SetTextures(m_dc, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(P().numTevStages, 1);
    ExpectColour(0, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC});
}

TEST_F(eTextureStagesTest, TextureMatrixIsLoadedTransposed) {
    mMatrix4 m;
    // Element (r, c) is 4r + c + 1, so every value tells its own position: the 5 expected at row
    // 0, column 1 of the loaded matrix comes from row 1, column 0.
    for (int r = 0; r < 4; ++r) m.row[r] = mVec4(r * 4 + 1.0f, r * 4 + 2.0f, r * 4 + 3.0f, r * 4 + 4.0f);
    eVideoPlatform::SetTextureMatrix(1, m, GX_TEXMTX3, GX_MTX3x4);
    const host::GXMatrixSlot* slot = host::GXTexMtxSlot(GX_TEXMTX3);
    // Row i of the loaded matrix is column i: (m[0][i], m[1][i], m[2][i], m[3][i]).
    const float expected[3][4] = {{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(slot->m[i][j], expected[i][j]);
    EXPECT_EQ(slot->type, GX_MTX3x4);
    EXPECT_EQ(S().textureMatrixType[1], GX_MTX3x4);
    EXPECT_FLOAT_EQ(S().textureMatrix[1].row[2].z, 11.0f);

    eVideoPlatform::SetTextureMatrix(0, m, GX_TEXMTX0, GX_MTX2x4);
    // A 2x4 load writes two rows: row 1, column 3 is source element (3, 1), 3 x 4 + 1 + 1 = 14,
    // and the third row stays zero.
    EXPECT_FLOAT_EQ(host::GXTexMtxSlot(GX_TEXMTX0)->m[1][3], 14.0f);
    EXPECT_FLOAT_EQ(host::GXTexMtxSlot(GX_TEXMTX0)->m[2][0], 0.0f);
}

TEST_F(eTextureStagesTest, LayersOutsideTheThreeAreIgnored) {
    // The bad indices lie on both sides of the valid 0 to 2, including 3, the first one past the
    // end.
    eVideoPlatform::SetTextureBlendMode(3, eVideoPlatform::kTextureBlendLerp);
    eVideoPlatform::SetTextureMatrixType(-1, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0);
    eVideoPlatform::SetTevStages(5, &m_obj[0], true);
    eVideoPlatform::SetTevStages(3, &m_obj[0], &m_obj[1], false, true);
    EXPECT_EQ(Commands(), 0u);
}

TEST_F(eTextureStagesTest, Layer1AlphaTextureStageByBlendMode) {
    struct Case {
        int mode;
        AlphaTerms alpha;
        GXTevOp op;
    } cases[] = {
        {0, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_A2, GX_CA_APREV}, GX_TEV_ADD},  // P + T x register 2
        {1, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}, GX_TEV_ADD},  // P
        {2, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_A2, GX_CA_APREV}, GX_TEV_SUB},  // P - T x register 2
        {3, {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO}, GX_TEV_ADD},  // P x T
    };
    eTextureMap& base = *Map(0);
    // Format 1 keeps alpha in its own image, so the layer's alpha gets a separate stage, the one
    // checked here.
    eTextureMap& layer = *Map(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        eVideoPlatform::SetTextureBlendMode(1, static_cast<eVideoPlatform::eTextureBlendMode>(c.mode));
        eVideoPlatform::ForgetStageTextures();
        eVideoPlatform::SetTextures(m_dc, &base, &layer, nullptr, false);
        // Base colour, layer colour, layer alpha, modulation.
        EXPECT_EQ(P().numTevStages, 4);
        // Layer 1's two images share coordinate 1, so there are two generators for three maps.
        EXPECT_EQ(P().numTexGens, 2);
        ExpectColour(2, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV});
        ExpectAlpha(2, c.alpha);
        EXPECT_EQ(P().tev[2].alphaOp, c.op);
        // Colour is just passed through in this stage, so its operation stays an addition even
        // when mode 2 subtracts alpha.
        EXPECT_EQ(P().tev[2].colorOp, GX_TEV_ADD);
        EXPECT_EQ(P().tev[2].texSwap, GX_TEV_SWAP1);
        EXPECT_EQ(P().tev[2].coord, GX_TEXCOORD1);
        // Map numbers run on across layers: the base takes 0, the layer's colour 1 and its alpha
        // 2, so map and coordinate differ here.
        EXPECT_EQ(P().tev[2].map, static_cast<u32>(GX_TEXMAP2));
        EXPECT_EQ(P().texMap[2].obj.image, Image(&layer, 1));
        ExpectModulation(3);
    }
}

}  // namespace
