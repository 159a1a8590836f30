// Light passes and shadow maps drawn through the draw context and the graphics
// processor stand-in: the quad over the scissor rectangle, lights waiting for their
// maps, cached and dynamic maps in the render-target cache, cube maps with their
// filter pass, the caster pass's masks and renderer, and shared atlases.
#include <gtest/gtest.h>

#include <cmath>

#include "core/cManager.h"
#include "effects/eLocalLights.h"
#include "render/eRenderEntry.h"
#include "sdk/hostcontrol_gx.h"
#include "tests/effects/LightDrawFixture.h"

namespace {

using eLTT = eLightTypeTemplate;

constexpr GXColor kClear{30, 60, 90, 255};
constexpr GXColor kLit{200, 40, 80, 255};

class eLightDrawTest : public LightDrawTest {
protected:
    void SetUp() override {
        LightDrawTest::SetUp();
        ClearScreen();
        // A box of half size 4 at 10 along the view: the scissor (106, 80, 428, 320).
        Place(0.0f, 10.0f, 0.0f, 4.0f);
    }
    static void ClearScreen() {
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) {
                host::SetGXEfbPixel(x, y, kClear);
                host::SetGXEfbDepth(x, y, 0xFFFFFF);
            }
    }
    // The depth the view (near 1, far 1000) stores for a point `ahead` along it: the
    // projection's z / w of -1 at the near and 0 at the far plane, moved to 0..1 and
    // scaled to 24 bits.
    static u32 WallDepth(float ahead) {
        const double n = 1.0, f = 1000.0;
        return static_cast<u32>(std::lround(f / (f - n) * (1.0 - n / ahead) * 16777215.0));
    }
    static bool Is(u32 x, u32 y, GXColor c) {
        const GXColor p = host::GXEfbPixel(x, y);
        return p.r == c.r && p.g == c.g && p.b == c.b;
    }
    // Every pixel inside the rectangle lit (one in from its edges), every pixel
    // outside it at the clear colour.
    static void ExpectLitOnly(const eViewport& r) {
        int wrong = 0;
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) {
                const int ix = static_cast<int>(x), iy = static_cast<int>(y);
                const bool inside = ix > r.x && ix < r.x + r.width - 1 && iy > r.y && iy < r.y + r.height - 1;
                const bool outside = ix < r.x || ix >= r.x + r.width || iy < r.y || iy >= r.y + r.height;
                if ((inside && !Is(x, y, kLit)) || (outside && !Is(x, y, kClear))) {
                    if (++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
                }
            }
        EXPECT_EQ(wrong, 0);
    }
    static void ExpectNothingLit() {
        EXPECT_TRUE(Is(320, 240, kClear));
        EXPECT_TRUE(Is(110, 85, kClear));
    }
    int Begins() const {
        int n = 0;
        for (const tLight::Setup& s : light->setups) n += s.begin;
        return n;
    }
};

TEST_F(eLightDrawTest, AnOpaqueLightColoursExactlyItsScissorRectangle) {
    eRenderTarget stale;
    context->SetLightShadowBuffer(&stale, 0);
    Frame();
    EXPECT_EQ(context->GetLightConstants().shadowBuffer[0], nullptr) << "no map, no buffer";
    EXPECT_EQ(light->draws, 1);
    ExpectLitOnly(eViewport(106, 80, 428, 320));
}

// The engine's kinds leave the light's frame as the object transform in their set-up:
// the screen quad still covers exactly the scissor rectangle. The light stands at
// (2.3, 10, 1.37), its box of half size 4: its near face (6 along the view) spans
// x -1.7 to 6.3 and z -2.63 to 5.37, which the 90-degree view (320 and 240 pixels
// to one unit at distance 1) puts at x 320 - 320 x 1.7 / 6 = 229.3 (to the right
// edge) and y 240 - 240 x 5.37 / 6 = 25.2 to 240 + 240 x 2.63 / 6 = 345.2; its far
// face lies inside that.
TEST_F(eLightDrawTest, AKindsOwnFrameDoesNotMoveTheScreenQuad) {
    light->likeAKind = true;
    Place(2.3f, 10.0f, 1.37f, 4.0f);
    Frame();
    EXPECT_EQ(light->draws, 1);
    ExpectLitOnly(eViewport(229, 25, 640 - 229, 346 - 25));
}

// A pass material of the light-colour mode shows the light's colour times its
// intensity: white register, light colour (0x40, 0x80, 0xC0) at intensity 1.5 gives
// (0x60, 0xC0, 0x120 clamped to 0xFF), added to the black of a wall that stands
// through the light (the point the middle pixel shows is 0.03 from it, well inside
// the inner fraction of the radius, where the light has its full strength).
TEST_F(eLightDrawTest, ALightColourMaterialShowsTheLightsColourTimesItsIntensity) {
    host::SetGXEfbPixel(320, 240, GXColor{0, 0, 0, 255});
    host::SetGXEfbDepth(320, 240, WallDepth(10.0f));
    light->likeAKind = true;
    lighting->EditPlatformData().lightColour = true;
    lighting->EditPlatformData().colors[0] = eColor(0xFF, 0xFF, 0xFF, 0xFF);
    light->SetColor(eColor(0xFF, 0x40, 0x80, 0xC0), nullptr, 1.0f, false, cTimeValue(0));
    light->SetIntensity(1.5f, nullptr, 1.0f, 1.0f, false, cTimeValue(0));
    light->Update(cTimeValue(0), cTimeValue(0));
    light->CopyUpdateToDrawState();
    Frame();
    EXPECT_EQ(light->draws, 1);
    const GXColor p = host::GXEfbPixel(320, 240);
    EXPECT_EQ(p.r, 0x60);
    EXPECT_EQ(p.g, 0xC0);
    EXPECT_EQ(p.b, 0xFF);
    const GXColor outside = host::GXEfbPixel(50, 40);
    EXPECT_EQ(outside.r, kClear.r);
    EXPECT_EQ(outside.g, kClear.g);
    EXPECT_EQ(outside.b, kClear.b);
}

// An untextured point light whose pass material is of the light-colour mode lights
// each pixel by the distance of the point it shows: full strength within the inner
// fraction of the radius, falling linearly to nothing at the radius. The light
// (0x90, 0x60, 0x30) of radius 4 and inner fraction 0.25 stands at (0, 9, 0), 1 in
// front of a wall across the view at 10; the wall is (30, 60, 90). A pixel (x, y)
// shows the wall at (10 (x + 0.5) / 320 - 10, 10, 10 - 10 (y + 0.5) / 240), so the
// light's strength there is (4 - d) / 3 for a distance d between 1 and 4:
//   (320, 239): (0.0156, 10, 0.0208), d = 1.0003: 0.9999, adds (144, 96, 48);
//   (383, 239): (1.9844, 10, 0.0208), d = 2.2222: 0.5926, adds (85.3, 56.9, 28.4);
//   (319, 200): (-0.0156, 10, 1.6458), d = 1.9259: 0.6914, adds (99.6, 66.4, 33.2);
//   (460, 239): (4.3906, 10, 0.0208), d = 4.50, beyond the radius: nothing.
// Pixels where nothing was drawn (the far plane's depth) take no light either.
TEST_F(eLightDrawTest, AnUntexturedPointLightFallsOffOverItsRadiusOnWhatItLights) {
    constexpr GXColor kWall{30, 60, 90, 255};
    for (u32 y = 0; y < 480; ++y)
        for (u32 x = 0; x < 640; ++x) {
            host::SetGXEfbPixel(x, y, kWall);
            host::SetGXEfbDepth(x, y, x >= 340 && x < 350 ? 0xFFFFFFu : WallDepth(10.0f));
        }
    lighting->EditPlatformData().lightColour = true;
    lighting->EditPlatformData().colors[0] = eColor(0xFF, 0xFF, 0xFF, 0xFF);
    lightSet->SetMaterial(eRendererLightSet::kOmni, cHandleT<eMaterial>(lighting));
    eOmniLight* omni = static_cast<eOmniLight*>(eOmniLight::New(&pool, nullptr));
    omni->SetTemplate(lightTemplate);
    omni->Reset(&pool, true);
    omni->SetProperties(eLightProperties(eLTT::kLightTypeDefault, eColor(0xFF, 0x90, 0x60, 0x30), 1.0f, 4.0f, 0.25f,
                                         1.0f, 4.0f, 0.05f, 0.5f, 0.5f, 90.0f, 1.0f, 1.0f, false, false,
                                         eLTT::kBlendModeFirstLayer, nullptr, nullptr, nullptr));
    mOCS frame = mOCS::Identity();
    frame.position.Set(0.0f, 9.0f, 0.0f);
    omni->SetLocalToWorld(frame);
    omni->GetLocalToWorld();
    omni->CopyUpdateToDrawState();

    ++eVideo::s_nCurFrame;
    Views(1);
    context->Cull(omni);
    context->Draw();

    struct Case {
        u32 x, y;
        GXColor expected;
    };
    const Case cases[] = {
        {320, 239, {30 + 144, 60 + 96, 90 + 48, 255}},
        {383, 239, {30 + 85, 60 + 57, 90 + 28, 255}},
        {319, 200, {30 + 100, 60 + 66, 90 + 33, 255}},
        {460, 239, kWall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const GXColor p = host::GXEfbPixel(c.x, c.y);
        EXPECT_NEAR(p.r, c.expected.r, 1);
        EXPECT_NEAR(p.g, c.expected.g, 1);
        EXPECT_NEAR(p.b, c.expected.b, 1);
    }
    // A strip of columns at the far plane's depth, where the wall would be lit
    // (at (345, 239) 1.28 from the light), stays as it was.
    const GXColor far = host::GXEfbPixel(345, 239);
    EXPECT_EQ(far.r, kWall.r);
    EXPECT_EQ(far.g, kWall.g);
    EXPECT_EQ(far.b, kWall.b);
    delete omni;
}

// The light-colour pass lights its scissor rectangle to the last pixel of each row
// and not one beyond, whatever its width: 37 pixels from x = 3, a width no run of 16
// pixels divides, and a rectangle running past the frame buffer's right edge. The
// light (64, 128, 32) of radius 100, full strength within 90, stands on the wall
// 10 along the view, so every point the rectangles show (at most 12.5 from it) takes
// the whole light: the wall's (30, 60, 90) becomes (94, 188, 122).
TEST_F(eLightDrawTest, ALightColourPassLightsItsWholeRectangleAndNothingBeyond) {
    constexpr GXColor kWall{30, 60, 90, 255};
    constexpr GXColor kLitWall{94, 188, 122, 255};
    lighting->EditPlatformData().lightColour = true;
    lighting->EditPlatformData().colors[0] = eColor(0xFF, 0xFF, 0xFF, 0xFF);
    context->SetLightColor(mVec4(64.0f / 255.0f, 128.0f / 255.0f, 32.0f / 255.0f, 1.0f));
    context->SetLightPosition(mVec3(0.0f, 10.0f, 0.0f));
    context->SetLightRadius(1.0f, 100.0f, 0.9f);
    const eViewport rects[] = {eViewport(3, 5, 37, 4), eViewport(630, 470, 20, 6)};
    for (const eViewport& rect : rects) {
        SCOPED_TRACE(testing::Message() << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height);
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) {
                host::SetGXEfbPixel(x, y, kWall);
                host::SetGXEfbDepth(x, y, WallDepth(10.0f));
            }
        EXPECT_TRUE(eLight::DrawPassPlatform(*context, camera, rect, *lighting));
        int wrong = 0;
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) {
                const int ix = static_cast<int>(x), iy = static_cast<int>(y);
                const bool inside = ix >= rect.x && ix < rect.x + rect.width && iy >= rect.y && iy < rect.y + rect.height;
                if (!Is(x, y, inside ? kLitWall : kWall) && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(eLightDrawTest, AProceduralLightTextureIsReferencedGeneratedAndReleasedAroundThePass) {
    tFilterTexture* texture = new (&pool, __FILE__, __LINE__) tFilterTexture();
    texture->MakeProcedural();
    texture->SetGUID(G(42));
    ASSERT_TRUE(cManager::Add(texture));
    light->SetProperties(eLightProperties(eLTT::kLightTypeDefault, eColor(255, 255, 255, 255), 1.0f, 4.0f, 0.05f,
                                          1.0f, 4.0f, 0.05f, 0.5f, 0.5f, 90.0f, 1.0f, 1.0f, false, false,
                                          eLTT::kBlendModeFirstLayer, texture, nullptr, nullptr));
    light->CopyUpdateToDrawState();
    Views(1);
    context->Cull(light);
    EXPECT_EQ(texture->GetRefCount(), 1);
    EXPECT_TRUE(texture->passes.empty());
    context->Draw();
    EXPECT_EQ(texture->passes.size(), 1u) << "generated before the pass";
    EXPECT_EQ(texture->GetRefCount(), 0);
    EXPECT_TRUE(Is(320, 240, kLit));
    // A pass that draws no lighting neither references nor generates it.
    Views(1, 0x20);
    context->Cull(light);
    context->Draw();
    EXPECT_EQ(texture->passes.size(), 1u);
    EXPECT_EQ(texture->GetRefCount(), 0);
    delete texture;
}

TEST_F(eLightDrawTest, ALightWhoseCachedMapCannotBeHadDrawsNothingThatFrameAndRetriesTheNext) {
    Shadow(eLTT::kShadowCached, 256);
    s_allowSurfaces = false;
    Frame();
    EXPECT_EQ(light->draws, 1);
    EXPECT_TRUE(light->setups.empty());
    EXPECT_FALSE(eRenderTargetCache::IsValid(light->GetShadowTarget(0)));
    ExpectNothingLit();

    s_allowSurfaces = true;
    Frame();
    EXPECT_TRUE(eRenderTargetCache::IsValid(light->GetShadowTarget(0)));
    EXPECT_EQ(Begins(), 1);
    ExpectLitOnly(eViewport(106, 80, 428, 320));
}

TEST_F(eLightDrawTest, WithTheSubCullTableFullALightDrawsOnlyOnAMapItAlreadyHas) {
    Shadow(eLTT::kShadowDynamic, 256);
    for (bool held : {false, true}) {
        SCOPED_TRACE(held);
        ClearScreen();
        if (held) {
            ASSERT_TRUE(eRenderTargetCache::Allocate(light->GetShadowTarget(0), eRenderSurface::kSurfaceType2D, 256,
                                                     256, 0, eRenderSurface::kFormatNone, eRenderSurface::kFormatNone));
        }
        Views(1);
        while (context->AddSubCull(nullptr, 0, 0, 0) >= 0) {
        }
        context->Cull(light);
        ASSERT_EQ(Infos(0).size(), 1u);
        EXPECT_EQ(Infos(0)[0]->subCulls[0], -1);
        context->Draw();
        EXPECT_TRUE(light->setups.empty()) << "no map rendered";
        if (held) {
            EXPECT_TRUE(Is(320, 240, kLit));
        } else {
            ExpectNothingLit();
        }
    }
    EXPECT_FALSE(eRenderTargetCache::IsValid(light->GetShadowTarget(0))) << "a dynamic map goes after the draw";
}

TEST_F(eLightDrawTest, ACachedMapIsRenderedOnceThenOnlyTouched) {
    Shadow(eLTT::kShadowCached, 256);
    Frame();
    ASSERT_TRUE(eRenderTargetCache::IsValid(light->GetShadowTarget(0)));
    eRenderTarget* target = light->GetShadowTarget(0)->target;
    // Colour (the back buffer's format: no target without one here) and depth, kept (0x92).
    ASSERT_EQ(s_surfaces.size(), 2u);
    for (const SurfaceRequest& s : s_surfaces) {
        EXPECT_EQ(s.type, 0);
        EXPECT_EQ(s.width, 256);
        EXPECT_EQ(s.height, 256);
        EXPECT_EQ(s.flags & 0xFFu, 0x92u);
    }
    EXPECT_EQ(s_surfaces[0].format, eRenderSurface::kFormatBackBuffer);
    EXPECT_EQ(s_surfaces[1].format, eRenderSurface::kFormatDepth);
    EXPECT_EQ(target->GetSurface(0), nullptr) << "the colour surface goes after the last map";
    EXPECT_NE(target->GetSurface(eRenderTarget::kDepthSurface), nullptr);
    ASSERT_EQ(light->setups.size(), 2u);
    EXPECT_TRUE(light->setups[0].begin);
    EXPECT_TRUE(light->setups[0].selected);
    EXPECT_EQ(light->setups[0].kind, eLight::kShadowPassCached);
    EXPECT_EQ(light->setups[0].size, 256);
    EXPECT_EQ(light->setups[0].target, target);
    EXPECT_FALSE(light->setups[1].begin);
    EXPECT_FALSE(light->setups[1].selected);

    EXPECT_EQ(context->GetLightConstants().shadowBuffer[0], target) << "bound for the pass";
    for (int frame = 0; frame < 3; ++frame) {
        ClearScreen();
        Frame();
        EXPECT_EQ(light->GetShadowTarget(0)->target, target);
        EXPECT_EQ(light->GetShadowTarget(0)->stamp, eVideo::s_nCurFrame) << "touched";
        EXPECT_TRUE(Is(320, 240, kLit));
    }
    EXPECT_EQ(s_surfaces.size(), 2u);
    EXPECT_EQ(light->setups.size(), 2u);
    EXPECT_EQ(light->passes.size(), 1u);
}

TEST_F(eLightDrawTest, ADynamicMapIsRenderedEveryFrameAndReleasedAfterTheLastSubDraw) {
    Shadow(eLTT::kShadowDynamic, 256);
    for (int frame = 1; frame <= 2; ++frame) {
        Frame();
        EXPECT_EQ(Begins(), frame);
        EXPECT_FALSE(eRenderTargetCache::IsValid(light->GetShadowTarget(0)));
        EXPECT_TRUE(Is(320, 240, kLit));
        EXPECT_EQ(light->setups.back().kind, eLight::kShadowPassDynamic);
        EXPECT_EQ(s_surfaces.back().flags & 0xFFu, 0x90u) << "not kept";
    }
}

TEST_F(eLightDrawTest, ASoftCubeMapDrawsSixFacesIntoATemporaryTargetThenOneFilterPass) {
    Shadow(eLTT::kShadowCached, 128, true);
    light->cube = true;
    tFilterTexture* filter = new (&pool, __FILE__, __LINE__) tFilterTexture();
    filter->SetGUID(G(40));
    ASSERT_TRUE(cManager::Add(filter));
    config->m_shadowTextures[0] = cHandleT<eTexture>(filter);
    const int freeTargets = eRenderTargetMgr::GetNumFree();

    Frame();
    ASSERT_TRUE(eRenderTargetCache::IsValid(light->GetShadowTarget(0)));
    eRenderTarget* cached = light->GetShadowTarget(0)->target;
    // The cached cube: colour format 2, no depth; the temporary cube: colour 3, depth 7.
    ASSERT_EQ(s_surfaces.size(), 3u);
    EXPECT_EQ(s_surfaces[0].type, 1);
    EXPECT_EQ(s_surfaces[0].format, 2);
    EXPECT_EQ(s_surfaces[0].flags & 0xFFu, 0x92u);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(s_surfaces[i].type, 1);
        EXPECT_EQ(s_surfaces[i].width, 128);
        EXPECT_EQ(s_surfaces[i].flags & 0xFFu, 0x20u);
    }
    EXPECT_EQ(s_surfaces[1].format, 3);
    EXPECT_EQ(s_surfaces[2].format, eRenderSurface::kFormatDepth);
    EXPECT_EQ(cached->GetSurface(eRenderTarget::kDepthSurface), nullptr);

    ASSERT_EQ(light->setups.size(), 12u);
    eRenderTarget* temporary = light->setups[0].target;
    EXPECT_NE(temporary, cached);
    for (int face = 0; face < 6; ++face) {
        EXPECT_TRUE(light->setups[2 * face].begin);
        EXPECT_EQ(light->setups[2 * face].face, face);
        EXPECT_EQ(light->setups[2 * face].target, temporary);
    }
    ASSERT_EQ(filter->passes.size(), 1u);
    EXPECT_EQ(filter->passes[0].input, temporary);
    EXPECT_EQ(filter->passes[0].output, cached);
    EXPECT_EQ(eInstanceTexture::s_pInstanceInput, nullptr);
    EXPECT_EQ(eInstanceTexture::s_pInstanceOutput, nullptr);
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), freeTargets - 1) << "the temporary target went back";
    ASSERT_EQ(light->passes.size(), 1u);
    EXPECT_EQ(light->passes[0].cullType, 0x30u);
    EXPECT_EQ(light->passes[0].bin, softRenderer->GetEntry(0)) << "the soft shadow renderer";
    config->m_shadowTextures[0] = cHandleT<eTexture>();
    delete filter;
}

TEST_F(eLightDrawTest, AFailedTemporaryTargetReleasesTheCachedOne) {
    Shadow(eLTT::kShadowCached, 128, true);
    tFilterTexture* filter = new (&pool, __FILE__, __LINE__) tFilterTexture();
    filter->SetGUID(G(41));
    ASSERT_TRUE(cManager::Add(filter));
    config->m_shadowTextures[1] = cHandleT<eTexture>(filter);
    // Room for the cached target's one surface, not for the temporary one's.
    static int s_left;
    s_left = 1;
    eRenderSurface::s_pHostAllocate = [](eRenderSurface*) { return s_left-- > 0; };
    const int freeTargets = eRenderTargetMgr::GetNumFree();
    Frame();
    EXPECT_FALSE(eRenderTargetCache::IsValid(light->GetShadowTarget(0)));
    EXPECT_EQ(eRenderTargetMgr::GetNumFree(), freeTargets) << "the cached target went back too";
    EXPECT_TRUE(light->setups.empty());
    EXPECT_TRUE(filter->passes.empty());
    ExpectNothingLit();
    eRenderSurface::s_pHostAllocate = &GiveSurface;
    Frame();
    EXPECT_EQ(filter->passes.size(), 1u);
    EXPECT_TRUE(Is(320, 240, kLit));
    config->m_shadowTextures[1] = cHandleT<eTexture>();
    delete filter;
}

TEST_F(eLightDrawTest, TheCasterPassTakesItsBinsDrawMaskRendererAndValue) {
    const struct {
        eLTT::eShadowType type;
        bool dynamicCastersOnly;
        unsigned int geomMask, drawMask, value;
    } cases[] = {
        {eLTT::kShadowCached, false, 0x3000, 2, 0x100},
        {eLTT::kShadowDynamic, false, 0x3000, 4, 0x200},
        {eLTT::kShadowDynamic, true, 0x2000, 4, 0x200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.dynamicCastersOnly);
        eRenderTargetCache::InvalidateAll();
        light->passes.clear();
        Shadow(c.type, 256);
        lightTemplate->SetDynamicCastersOnly(c.dynamicCastersOnly);
        Frame();
        ASSERT_EQ(light->passes.size(), 1u);
        EXPECT_EQ(light->passes[0].geomMask, c.geomMask);
        EXPECT_EQ(light->passes[0].drawMask, c.drawMask);
        EXPECT_EQ(light->passes[0].value, c.value);
        EXPECT_EQ(light->passes[0].bin, hardRenderer->GetEntry(0));
        EXPECT_TRUE(light->GetShadowsSubCulled());
    }
}

TEST_F(eLightDrawTest, ASharedAtlasIsSelectedBeforeTheFirstCascadeAndResolvedAfterTheLast) {
    // A sun's template: four cascades in one buffer.
    eSunLightTemplate* sunTemplate = static_cast<eSunLightTemplate*>(eSunLightTemplate::New(&pool, nullptr));
    for (float split : {10.0f, 30.0f, 80.0f, 200.0f})
        sunTemplate->m_splitDistances.InsertAt(sunTemplate->m_splitDistances.GetSize(), split);
    sunTemplate->m_bSingleShadowBuffer = true;
    light->SetTemplate(sunTemplate);
    eRenderTarget* atlas = eRenderTargetMgr::Allocate(eRenderSurface::kSurfaceType2D, 1024, 1024, 0,
                                                      eRenderSurface::kFormatNone, eRenderSurface::kFormatNone);
    ASSERT_NE(atlas, nullptr);
    eDrawContext& dc = *context;
    const eViewport before(1, 2, 3, 4);
    dc.SetWindow(&before);
    const eViewport whole(0, 0, 1024, 1024);
    eCamera shadow;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(light->ShadowSetup(dc, camera, true, 2, i, 0, 1024, &shadow, atlas));
        EXPECT_TRUE(atlas->IsSelected()) << i;
        EXPECT_EQ(dc.GetWindow(), whole) << i;
        ASSERT_TRUE(light->ShadowSetup(dc, camera, false, 2, i, 0, 1024, &shadow, atlas));
        EXPECT_EQ(atlas->IsSelected(), i < 3) << i;
    }
    // Selected twice, the one unselect would have put back the first selection's window.
    EXPECT_EQ(dc.GetWindow(), before);
    EXPECT_FALSE(light->ShadowSetup(dc, camera, true, 2, 0, 0, 1024, &shadow, nullptr));
    eRenderTargetMgr::Free(atlas);
    light->SetTemplate(lightTemplate);
    delete sunTemplate;
}

}  // namespace
