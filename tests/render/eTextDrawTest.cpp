// Text and sprites drawn with materials: the page infos a font derives from its page
// textures, the glyph quads and texture coordinates of the drawing pass, tiled
// sprites and border grids as recorded, and the pixels of sprites, glyphs, shadows
// and inline sprites through the rasteriser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cTimeValue.h"
#include "platform/eDisplayList.h"
#include "platform/eVideo.h"
#include "render/eFontPrinter.h"
#include "render/eMaterialProperty.h"
#include "render/eSpriteGrid.h"
#include "render/eSpriteSimple.h"
#include "render/eTexture.h"
#include "tests/render/MaterialDataFixture.h"
#include "tests/support/RecordedQuads.h"
#include "tools/lib/DemoDisc.h"
#include "tools/lib/TextureEncoder.h"

namespace {

using fixture::RecordedQuad;

// Drawing is checked in two ways: Blocks reads the quads back from the current display list, and
// Pixel reads the frame buffer after rasterising. The helpers build textures, materials and fonts
// under numbers that the test chooses, and these must not collide within a test: Flat, for
// instance, takes both n and n + 1.
class eTextDrawTest : public MaterialDataFixture {
protected:
    void SetUp() override {
        MaterialDataFixture::SetUp();
        // The frame buffer starts as mid grey, so an expected colour of 128, 128, 128 in the tests
        // means that nothing was drawn there.
        config = StartPixelDraw(GXColor{128, 128, 128, 255});
        ASSERT_NE(config, nullptr);
        // A camera whose units are pixels: x to the right, z up from the bottom row.
        mFrustum box;
        // One unit is one pixel across 640 x 480, and the depth runs along y from 0 to 1. This is
        // why the frame below sits at y = 0.5.
        box.SetOrtho(0.0f, 1.0f, 0.0f, 640.0f, 480.0f, 0.0f);
        view.SetFrustum(box);
        view.SetViewport(&viewport, false);
        dc.SetCamera(view);
        dc.SetViewport(&viewport, true);
        dc.SetScissor(&viewport, true);
    }
    void TearDown() override {
        // Goes before the base's TearDown, the reverse of SetUp, where the base is set up before
        // drawing starts.
        eDisplayList::Uninitialize();
        MaterialDataFixture::TearDown();
    }

    template <typename T>
    T* Create(uint32_t n) {
        return static_cast<T*>(config->CreateObject(T::Type(), G(n), false, 0, false));
    }
    // A texture map of one colour (or of the texels given), read from its file.
    eTextureMap* Map(uint32_t n, int w, int h, int8_t filter, std::vector<texenc::Rgba> texels) {
        render::TextureMapDesc d;
        d.texture.filter = filter;
        d.texture.width = static_cast<int16_t>(w);
        d.texture.height = static_cast<int16_t>(h);
        d.format = 3;
        d.mipMapped = false;
        d.width = static_cast<uint32_t>(w);
        d.height = static_cast<uint32_t>(h);
        // A single texel is repeated over the whole map. Otherwise the caller has to supply width
        // times height texels, row by row.
        if (texels.size() == 1) texels.assign(static_cast<size_t>(w) * h, texels[0]);
        d.image = texenc::EncodeRGBA8(w, h, texels);
        Write(eTexture::Type(), render::kTextureMapTypeId, n,
              [&](DataFileWriter& w2) { render::WriteTextureMap(w2, d); });
        return Load<eTextureMap>(n);
    }
    // A material showing the texture unlit and without depth test; the texture is its
    // template's diffuse map too.
    eMaterial* Flat(uint32_t n, eTexture* texture) {
        eMaterialTemplate* t = Create<eMaterialTemplate>(n);
        // With the depth function at 0 overlapping quads are settled by drawing order alone, which
        // the shadow test relies on.
        t->GetRenderState()->m_nDepthFunc = 0;
        t->GetRenderState()->m_nCullMode = eMaterialRenderState::kCullNone;
        t->GetRenderState()->m_nBlendMode = eMaterialRenderState::kBlendAlpha;
        // Without a texture the template gets no texture property and the material an empty
        // handle. The page info test uses this for a page that has nothing to measure.
        if (texture) {
            auto* p = static_cast<eMaterialPropertyTexture*>(
                eMaterialPropertyTexture::New(cMemPool::GetPoolFromPtr(t), t));
            p->m_texture = cHandleT<eTexture>(texture);
            t->m_properties.Add(p);
        }
        eMaterial* m = Create<eMaterial>(n + 1);
        m->m_template = cHandleT<eMaterialTemplate>(t);
        m->EditPlatformData().textures[0] = cHandleT<eTexture>(texture);
        return m;
    }
    // The font has a single page. Pages, glyphs and line height are in place before Reset runs.
    eFont* Font(uint32_t n, eMaterial* page, const std::vector<eFontCharKern>& glyphs, float lineHeight = 16.0f) {
        eFont* f = Create<eFont>(n);
        cArray<cHandleT<eMaterial>> pages;
        pages.InsertAt(0, cHandleT<eMaterial>(page));
        f->SetPageMaterials(pages);
        cArray<eFontCharKern> table;
        for (const eFontCharKern& k : glyphs) table.InsertAt(table.GetSize(), k);
        f->SetGlyphs(table);
        f->SetLineHeight(lineHeight);
        f->Reset(cMemPool::GetPoolFromPtr(f), false);
        return f;
    }
    // Position is stored in 16 bits, but width, height and advance in one byte each, so a value
    // above 255 would silently lose its upper bits. The spacings and the y offset keep their
    // defaults unless a test sets them afterwards.
    static eFontCharKern Kern(wchar_t c, int x, int y, int w, int h, int advance) {
        eFontCharKern k;
        k.character = c;
        k.x = static_cast<unsigned short>(x);
        k.y = static_cast<unsigned short>(y);
        k.width = static_cast<unsigned char>(w);
        k.height = static_cast<unsigned char>(h);
        k.advance = static_cast<unsigned char>(advance);
        return k;
    }
    // Returns one inner vector for each drawn block, in drawing order. It reads the whole current
    // list, so a second drawing has to be separated from the first by flipping.
    static std::vector<std::vector<RecordedQuad>> Blocks() {
        return fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList);
    }
    // Text is printed in two passes over the same eFontDraw, which is why it is taken by non-const
    // reference. The first pass measures and needs neither context nor camera; the second draws
    // what was measured. The flags are put back in between, or the second pass would merely
    // measure again.
    void Print(const eFont* font, eFontDraw& r) {
        const unsigned int flags = r.flags;
        r.flags |= eFontDraw::kMeasureOnly;
        font->Print(nullptr, nullptr, r);
        r.flags = flags;
        font->Print(&dc, &view, r);
    }
    // The camera's z goes up while frame buffer rows go down, so z = 0 is row 479.
    static GXColor Pixel(int x, int z) { return host::GXEfbPixel(static_cast<u32>(x), static_cast<u32>(479 - z)); }
    static void ExpectColour(GXColor got, int r, int g, int b) {
        EXPECT_NEAR(got.r, r, 2);
        EXPECT_NEAR(got.g, g, 2);
        EXPECT_NEAR(got.b, b, 2);
    }

    eRendererConfig* config = nullptr;
    eDrawContext dc;
    eCamera view{0};
    const eViewport viewport{0, 0, 640, 480};
    // Frames halfway between the camera's planes.
    const mOCS frame{mVec3(0.0f, 0.5f, 0.0f), mOCS::Identity().basis};
};

TEST_F(eTextDrawTest, PageInfosComeFromThePageTexturesAndTheirFilter) {
    eMaterial* linear = Flat(10, Map(1, 256, 128, 1, {{255, 255, 255, 255}}));
    eMaterial* nearest = Flat(12, Map(2, 64, 32, 0, {{255, 255, 255, 255}}));
    eMaterial* bare = Flat(14, nullptr);
    eFont* f = Create<eFont>(20);
    cArray<cHandleT<eMaterial>> pages;
    for (eMaterial* m : {linear, nearest, bare}) pages.InsertAt(pages.GetSize(), cHandleT<eMaterial>(m));
    // The fourth page is an empty handle, whereas the third is a material without texture. Both
    // must give a texel scale of 0, with no size to divide by.
    pages.InsertAt(3, cHandleT<eMaterial>());
    f->SetPageMaterials(pages);
    f->Reset(cMemPool::GetPoolFromPtr(f), false);
    ASSERT_EQ(f->GetNumPages(), 4);
    const eFont::ePageInfo& a = f->GetPageInfo(0);
    EXPECT_FLOAT_EQ(a.texelScale.x, 1.0f / 256);
    EXPECT_FLOAT_EQ(a.texelScale.y, 1.0f / 128);
    EXPECT_FLOAT_EQ(a.halfTexel.x, 0.5f / 256);
    EXPECT_FLOAT_EQ(a.halfTexel.y, 0.5f / 128);
    // Linear filtering gives half a texel of offset and half a unit of margin; the page with
    // filter 0 gets zero for both.
    EXPECT_FLOAT_EQ(a.margin.x, 0.5f);
    EXPECT_FLOAT_EQ(a.margin.y, 0.5f);
    const eFont::ePageInfo& b = f->GetPageInfo(1);
    EXPECT_FLOAT_EQ(b.texelScale.x, 1.0f / 64);
    EXPECT_FLOAT_EQ(b.halfTexel.x, 0.0f);
    EXPECT_FLOAT_EQ(b.margin.y, 0.0f);
    for (int i = 2; i < 4; ++i) {
        EXPECT_FLOAT_EQ(f->GetPageInfo(i).texelScale.x, 0.0f) << i;
        EXPECT_FLOAT_EQ(f->GetPageInfo(i).texelScale.y, 0.0f) << i;
    }
}

TEST_F(eTextDrawTest, GlyphQuadsFollowThePlacingFormula) {
    eMaterial* page = Flat(10, Map(1, 256, 128, 1, {{255, 255, 255, 255}}));
    eFontCharKern a = Kern(L'A', 16, 32, 10, 12, 11);
    a.yOffset = -2;
    a.leftSpacing = 1;
    a.rightSpacing = 2;
    eFont* font = Font(20, page, {a});
    font->SetBaselineShift(3.0f);
    eFontDraw r;
    r.text = L"AA";
    Print(font, r);
    const std::vector<std::vector<RecordedQuad>> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u);  // one chunk for the page, exactly the measured quads
    ASSERT_EQ(blocks[0].size(), 2u);
    // The first starts the line: no left spacing. y = 0 + (3 - 2), the quad half a
    // unit larger all round (linear filtering).
    const float lefts[2] = {0.0f, 11.0f + 2.0f + 1.0f};
    for (int i = 0; i < 2; ++i) {
        const RecordedQuad& q = blocks[0][i];
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(q.Left(), lefts[i] - 0.5f);
        EXPECT_FLOAT_EQ(q.Right(), lefts[i] + 10.5f);
        EXPECT_FLOAT_EQ(q.Bottom(), 0.5f);
        EXPECT_FLOAT_EQ(q.Top(), 13.5f);
        // The vertices go round the quad from the bottom left: 0 and 1 are the bottom edge, 2 and
        // 3 the top. The texture coordinates stay on the edges of the cell, u from 16 to 26 and v
        // from 44 = 32 + 12 at the bottom to 32 at the top, although the quad is 11 wide and 13
        // high.
        EXPECT_FLOAT_EQ(q.v[0].u, 16.0f / 256);
        EXPECT_FLOAT_EQ(q.v[1].u, 26.0f / 256);
        EXPECT_FLOAT_EQ(q.v[0].v, 44.0f / 128);
        EXPECT_FLOAT_EQ(q.v[2].v, 32.0f / 128);
        EXPECT_FLOAT_EQ(q.v[3].u, 16.0f / 256);
    }
}

TEST_F(eTextDrawTest, ASimpleSpriteOverASolidTextureFillsExactlyItsBox) {
    eSpriteSimple* s = Create<eSpriteSimple>(30);
    // A single colour with filter 0 makes each covered pixel the same, so the samples depend on
    // the box alone and not on texture coordinates.
    s->SetMaterial(cHandleT<eMaterial>(Flat(10, Map(1, 4, 4, 0, {{200, 40, 60, 255}}))));
    s->SetSize(mVec2(40.0f, 20.0f));
    s->SetOffset(mVec2(120.0f, 100.0f));  // box x 100..140, z 90..110
    s->Draw(dc, view, frame, 1.0f, 0, nullptr);
    // The samples sit on the outermost covered pixels. The far edges at 140 and 110 are exclusive:
    // 139 and 109 are filled, 140 and 110 keep the background.
    ExpectColour(Pixel(100, 90), 200, 40, 60);
    ExpectColour(Pixel(139, 109), 200, 40, 60);
    ExpectColour(Pixel(120, 100), 200, 40, 60);
    for (const auto& outside : {std::pair{99, 100}, {140, 100}, {120, 89}, {120, 110}})
        ExpectColour(Pixel(outside.first, outside.second), 128, 128, 128);
}

TEST_F(eTextDrawTest, APrintedTextCoversItsLaidOutGlyphRectangles) {
    // Two solid glyph cells side by side on an 8x8 page: A red, B green.
    std::vector<texenc::Rgba> texels(64, {0, 0, 0, 0});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) texels[static_cast<size_t>(y) * 8 + x] = x < 4 ? texenc::Rgba{250, 0, 0, 255} : texenc::Rgba{0, 250, 0, 255};
    eMaterial* page = Flat(10, Map(1, 8, 8, 0, texels));
    eFont* font = Font(20, page, {Kern(L'A', 0, 0, 4, 8, 6), Kern(L'B', 4, 0, 4, 8, 6)}, 8.0f);
    eFontDraw r;
    r.text = L"AB";
    r.scale.Set(5.0f, 5.0f);
    r.transform = frame;
    // The rectangle has no extent and serves as the starting point of the text. B starts one
    // advance further, 200 + 6 x 5 = 230, while A is just 4 x 5 = 20 wide, which leaves the gap
    // from 220 to 230.
    r.rect = eRect(200.0f, 300.0f, 0.0f, 0.0f);
    Print(font, r);
    // A over x 200..220, B over 230..250, both z 300..340 (scaled by 5).
    ExpectColour(Pixel(201, 301), 250, 0, 0);
    // The last column of A borders on the green cell in the page, so colour leaking over from the
    // neighbouring glyph would show here.
    ExpectColour(Pixel(219, 339), 250, 0, 0);
    ExpectColour(Pixel(231, 320), 0, 250, 0);
    ExpectColour(Pixel(249, 301), 0, 250, 0);
    ExpectColour(Pixel(225, 320), 128, 128, 128);  // the gap between the advances
    ExpectColour(Pixel(210, 341), 128, 128, 128);
    ExpectColour(Pixel(199, 320), 128, 128, 128);
}

TEST_F(eTextDrawTest, TheShadowIsDrawnFirstAndInlineSpritesLast) {
    eMaterial* page = Flat(10, Map(1, 4, 4, 0, {{255, 255, 255, 255}}));
    eFont* font = Font(20, page, {Kern(L'A', 0, 0, 4, 4, 4)}, 4.0f);
    eSpriteSimple* s = Create<eSpriteSimple>(30);
    s->SetMaterial(cHandleT<eMaterial>(Flat(12, Map(2, 4, 4, 0, {{0, 0, 220, 255}}))));
    s->SetSize(mVec2(4.0f, 4.0f));
    cArray<cHandleT<eSprite>> sprites;
    sprites.InsertAt(0, cHandleT<eSprite>(s));
    eFontDraw r;
    r.text = L"A{sprite:0}";
    // The number in the text's {sprite:0} is an index into this array. The draw info merely points
    // to it, so it has to live until both passes are done.
    r.sprites = &sprites;
    r.flags = eFontDraw::kShadow;
    r.shadowOffset = 2.0f;
    // The alpha comes first, so this is opaque black.
    r.shadowColor = eColor(255, 0, 0, 0);
    r.scale.Set(10.0f, 10.0f);
    r.transform = frame;
    r.rect = eRect(100.0f, 100.0f, 0.0f, 0.0f);
    Print(font, r);
    // The glyph covers x 100..140, z 100..140; its shadow 20 right and 20 down, where
    // the glyph does not cover it, black; the sprite (x 140..180) has no shadow.
    ExpectColour(Pixel(130, 110), 255, 255, 255);
    ExpectColour(Pixel(150, 85), 0, 0, 0);
    ExpectColour(Pixel(110, 85), 128, 128, 128);
    // This pixel is inside the shadow as well as the sprite, so blue shows that the sprite came
    // after the shadow. The next one, at 170, 85, is where a shadow of the sprite would fall.
    ExpectColour(Pixel(150, 110), 0, 0, 220);
    ExpectColour(Pixel(170, 85), 128, 128, 128);
}

TEST_F(eTextDrawTest, TiledSpritesStepOneTexelPerUnit) {
    eSpriteSimple* s = Create<eSpriteSimple>(30);
    s->SetMaterial(cHandleT<eMaterial>(Flat(10, Map(1, 16, 16, 0, {{255, 255, 255, 255}}))));
    s->SetSize(mVec2(16.0f, 16.0f));
    s->SetTiling(eSpriteSimple::kTileH);
    eSprite::eOverrideDrawInfo info;
    info.size.Set(40.0f, 16.0f);
    s->Draw(dc, view, frame, 1.0f, eSprite::kDrawOverrideSize, &info);
    const std::vector<std::vector<RecordedQuad>> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].size(), 3u);
    // The override makes the box 40 wide, centred on the frame, so it runs from -20 to 20. Two
    // whole tiles of 16 reach 12, and the last has 8 units left and shows half the texture: 8 / 16
    // = 0.5. Its quad is cut and not squeezed.
    const float lefts[3] = {-20, -4, 12}, rights[3] = {-4, 12, 20}, us[3] = {1.0f, 1.0f, 0.5f};
    for (int i = 0; i < 3; ++i) {
        const RecordedQuad& q = blocks[0][i];
        EXPECT_FLOAT_EQ(q.Left(), lefts[i]) << i;
        EXPECT_FLOAT_EQ(q.Right(), rights[i]) << i;
        EXPECT_FLOAT_EQ(q.v[0].u, 0.0f) << i;
        EXPECT_FLOAT_EQ(q.v[1].u, us[i]) << i;
        EXPECT_FLOAT_EQ(q.v[0].v, 1.0f) << i;  // not tiled down: the whole height
        EXPECT_FLOAT_EQ(q.v[2].v, 0.0f) << i;
    }
    // Untiled and upright: one quad over the whole texture.
    eDisplayList::Flip();
    // The display lists are flipped past the first drawing; otherwise Blocks could return its
    // block together with the next one.
    eDisplayList::Flip();
    s->Draw(dc, view, frame, 1.0f, eSprite::kDrawOverrideSize | eSprite::kDrawNoTiling, &info);
    const std::vector<std::vector<RecordedQuad>> one = Blocks();
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(one[0].size(), 1u);
    EXPECT_FLOAT_EQ(one[0][0].v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(one[0][0].v[0].v, 1.0f);
    EXPECT_FLOAT_EQ(one[0][0].v[2].u, 1.0f);
    EXPECT_FLOAT_EQ(one[0][0].v[2].v, 0.0f);
}

TEST_F(eTextDrawTest, ABorderGridStretchesItsMiddleAndDrawsTheCentreFirst) {
    eMaterial* m = Flat(10, Map(1, 4, 4, 0, {{255, 255, 255, 255}}));
    // The grid takes number n and its pieces the numbers after it, so the 3 x 3 grid uses 100 to
    // 109 and the 4 x 4 grid 200 to 216.
    auto grid = [&](uint32_t n, int cells) {
        eSpriteGrid* g = Create<eSpriteGrid>(n);
        g->SetGrid(cells, cells, eSpriteGrid::kBorderMode);
        g->Reset(cMemPool::GetPoolFromPtr(g), false);
        for (int r = 0; r < cells; ++r)
            for (int c = 0; c < cells; ++c) {
                eSpriteSimple* piece = Create<eSpriteSimple>(n + 1 + static_cast<uint32_t>(r * cells + c));
                piece->SetMaterial(cHandleT<eMaterial>(m));
                piece->SetSize(mVec2(8.0f, 8.0f));
                g->SetPiece(r, c, cHandleT<eSprite>(piece));
            }
        g->SetSize(mVec2(100.0f, 50.0f));
        return g;
    };
    eSpriteGrid* nine = grid(100, 3);
    nine->Draw(dc, view, frame, 1.0f, 0, nullptr);
    std::vector<std::vector<RecordedQuad>> blocks = Blocks();
    // Every piece makes its own block although they share one material, so the index of a block is
    // the position in the drawing order.
    ASSERT_EQ(blocks.size(), 9u);
    // Centre first: 84 x 34 inside the 8-wide frame of the box -50..50, -25..25.
    EXPECT_FLOAT_EQ(blocks[0][0].Left(), -42.0f);
    EXPECT_FLOAT_EQ(blocks[0][0].Right(), 42.0f);
    EXPECT_FLOAT_EQ(blocks[0][0].Bottom(), -17.0f);
    EXPECT_FLOAT_EQ(blocks[0][0].Top(), 17.0f);
    // Then from the bottom row, left to right: the bottom-left corner, the bottom edge.
    EXPECT_FLOAT_EQ(blocks[1][0].Left(), -50.0f);
    EXPECT_FLOAT_EQ(blocks[1][0].Bottom(), -25.0f);
    EXPECT_FLOAT_EQ(blocks[1][0].Top(), -17.0f);
    EXPECT_FLOAT_EQ(blocks[2][0].Left(), -42.0f);
    EXPECT_FLOAT_EQ(blocks[2][0].Right(), 42.0f);
    EXPECT_FLOAT_EQ(blocks[8][0].Right(), 50.0f);
    EXPECT_FLOAT_EQ(blocks[8][0].Top(), 25.0f);

    // Four by four is beyond the border tables: an even grid of 25 x 12.5 cells.
    eDisplayList::Flip();
    eDisplayList::Flip();
    // This grid has the border flag as well, but is drawn without a border: 100 / 4 = 25 and 50 /
    // 4 = 12.5. The centre is not moved to the front either, so the first block is the bottom-left
    // cell and the last the top-right one.
    grid(200, 4)->Draw(dc, view, frame, 1.0f, 0, nullptr);
    blocks = Blocks();
    ASSERT_EQ(blocks.size(), 16u);
    EXPECT_FLOAT_EQ(blocks[0][0].Left(), -50.0f);
    EXPECT_FLOAT_EQ(blocks[0][0].Right(), -25.0f);
    EXPECT_FLOAT_EQ(blocks[0][0].Bottom(), -25.0f);
    EXPECT_FLOAT_EQ(blocks[0][0].Top(), -12.5f);
    EXPECT_FLOAT_EQ(blocks[15][0].Right(), 50.0f);
    EXPECT_FLOAT_EQ(blocks[15][0].Top(), 25.0f);
}

#if ENGINE_DEV
TEST_F(eTextDrawTest, TheDemoDiscsDebugFontShowsTheFrameRate) {
    // The renderer configuration is started afresh from the demo files, which must be on the disc
    // before Initialize. The fixture's config pointer belongs to the earlier one, so the test goes
    // through s_pRendererConfig from here on.
    eRendererConfig::Uninitialize();
    for (const auto& [name, bytes] : demo::RendererFiles()) disc.Write(name, bytes);
    ASSERT_TRUE(eRendererConfig::Initialize());
    ASSERT_NE(eRendererConfig::s_pRendererConfig->m_debugFont.Get(), nullptr);
    // The grey background has a green value of 128 and would count as text under the threshold of
    // 100 below, so the frame buffer is first made black.
    for (u32 y = 0; y < 480; ++y)
        for (u32 x = 0; x < 640; ++x) host::SetGXEfbPixel(x, y, GXColor{0, 0, 0, 255});
    eVideoPlatform::s_bWidescreen = false;
    cTimeInitialize();
    eVideo::s_bDrawFPS = true;
    eVideo::s_nPrevTime = 1000;
    // One fiftieth of a second between the two times amounts to 50 frames per second. Fixed times
    // keep the displayed number independent of the real clock.
    eVideo::s_nCurTime = 1000 + OS_TIMER_CLOCK / 50;
    eVideo::DrawFPS(dc);
    // The screen camera is 640 x 505.3 units (NTSC pixels are 0.95 wide): the safe
    // frame's inset of 18 units puts the text's left edge at pixel 18 and its top at
    // row 17; a 16-pixel font stays above row 35.
    int inside = 0, outside = 0;
    for (u32 y = 0; y < 480; ++y)
        for (u32 x = 0; x < 640; ++x) {
            if (host::GXEfbPixel(x, y).g < 100) continue;
            (x >= 16 && x < 200 && y >= 15 && y < 36 ? inside : outside) += 1;
        }
    // The counted area leaves a little room around the computed position. The lower limit asks for
    // real glyphs and not a few stray pixels, and the second check allows no bright pixel
    // elsewhere on the screen.
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}
#endif

}  // namespace
