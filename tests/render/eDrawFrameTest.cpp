// A whole frame as the map draws it: one context, the frame begun, each viewport
// reset and given a view of its own, culled and drawn, the frame ended; and what
// two overlapping views of one frame show.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/cManager.h"
#include "math/eColor.h"
#include "math/mVec.h"
#include "platform/eConfigBase.h"
#include "platform/eVertChunk.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_vi.h"
#include "tests/support/OneBinRenderer.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/TestGeoms.h"

namespace {

struct Seen {
    unsigned int user1;
    eViewport viewport;
    int views;
    bool operator==(const Seen& o) const { return user1 == o.user1 && viewport == o.viewport && views == o.views; }
};
std::vector<Seen> s_lastDraws;

// Stands for the map's last-draw callback, which gets the viewport as its first word.
void LastDraw(eDrawContext& dc, const eCamera&, const eViewport& viewport, int, unsigned int user1, unsigned int) {
    s_lastDraws.push_back({user1, viewport, dc.GetNumPrimaryCulls()});
}

// Fills the drawing viewport with the view's colour (user2, 0xRRGGBB).
void FillView(eDrawContext& dc, const eCamera&, const eViewport&, int, unsigned int, unsigned int rgb) {
    fixture::FillScreen(dc, rgb);
}

class eDrawFrameTest : public ::testing::Test {
protected:
    eDrawFrameTest() : m_config(nullptr) { m_config.nDynamicDisplayListSize = 64 * 1024; }

    void SetUp() override {
        ASSERT_TRUE(fixture::StartFrames(&m_frontEnd));
        ASSERT_TRUE(eDrawContext::Initialize());
        fixture::Hooks().Reset();
        s_lastDraws.clear();

        m_bin = std::make_unique<fixture::OneBinRenderer>(&m_pool, 0x7E22);
        m_type = m_bin->type;
        m_renderer = m_bin->renderer;
    }
    void TearDown() override {
        for (cBase* o : m_objects) delete o;
        m_bin.reset();
        fixture::Hooks().Reset();
        eDrawContext::Uninitialize();
        fixture::StopFrames(m_frontEnd);
    }

    eConfigBase m_config;
    eVideoPlatform::eFrontEnd m_frontEnd;
    cDynamicMemPool m_pool{"eDrawFrameTest", 1u << 16, 0, 1.0f};
    std::unique_ptr<fixture::OneBinRenderer> m_bin;
    eMaterialType* m_type = nullptr;
    eRenderer* m_renderer = nullptr;
    std::vector<cBase*> m_objects;
};

TEST_F(eDrawFrameTest, EachViewportIsDrawnThroughAViewOfItsOwn) {
    tStaticGeom* geom = static_cast<tStaticGeom*>(tStaticGeom::New(&m_pool, nullptr));
    m_objects.push_back(geom);
    // The geom stands for what the world's cull would find.
    fixture::Hooks().cull = [&](const eGeom& g, eDrawContext& dc, const eCamera& camera, unsigned int, unsigned int,
                                unsigned int) {
        dc.AddInfo(cHandleT<eMaterialType>(m_type), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0, &g,
                   static_cast<unsigned int>(camera.GetViewport().x), 0.0f, 1.0f, 0x7F);
    };
    std::vector<eViewport> drawnIn;
    fixture::Hooks().draw = [&](const eGeom&, eDrawContext&, const eCamera& camera, const eDrawContext::eInfo&) {
        drawnIn.push_back(camera.GetViewport());
    };

    const eViewport viewports[2] = {eViewport(0, 0, 320, 480), eViewport(320, 0, 320, 480)};
    eDrawContext dc;
    dc.SetDefaults();
    ASSERT_TRUE(dc.BeginFrame());
    for (unsigned int i = 0; i < 2; ++i) {
        dc.Reset(1, 0x3000);
        eCamera camera(eCamera::kFlagViewportAspect);
        camera.SetViewport(&viewports[i], true);
        dc.AddPrimaryCull(cHandleT<eRenderer>(m_renderer), camera, camera.GetViewport(), camera.GetWorldFrustum(),
                          camera.GetPosition(), false, 1, 1, nullptr, 0, &LastDraw, nullptr, i, 0);
        dc.Cull(false, 0.0f, 0);
        dc.Cull(geom);
        EXPECT_EQ(dc.GetNumDrawInfos(), 1);
        dc.Draw();
    }
    const std::vector<Seen> expected = {{0, viewports[0], 1}, {1, viewports[1], 1}};
    EXPECT_EQ(s_lastDraws, expected);
    EXPECT_EQ(drawnIn, (std::vector<eViewport>{viewports[0], viewports[1]}));
    ASSERT_EQ(fixture::Hooks().draws.size(), 2u);
    EXPECT_EQ(fixture::Hooks().draws[1].index, 320u);
    dc.EndFrame();
    EXPECT_EQ(host::GXCalls(host::GXCall::kCopyDisp), 1u);
    EXPECT_TRUE(eVideoPlatform::s_bFrameDrawn);
}

TEST_F(eDrawFrameTest, OverlappingViewsShowTheFirstViewOnTopAndTheClearColourOutside) {
    // The frame before leaves a picture everywhere; its end clears the frame buffer
    // to black for this one.
    {
        eDrawContext before;
        ASSERT_TRUE(before.BeginFrame());
        for (u32 y = 0; y < 480; ++y)
            for (u32 x = 0; x < 640; ++x) host::SetGXEfbPixel(x, y, GXColor{0, 255, 0, 255});
        before.EndFrame();
        eVideo::Flip();
    }
    constexpr unsigned int kRed = 0xFF0000, kBlue = 0x0000FF;
    const eViewport first(64, 48, 320, 240), second(256, 192, 320, 240);
    eDrawContext dc;
    dc.SetDefaults();
    ASSERT_TRUE(dc.BeginFrame());
    dc.Reset(1, 0x3000);
    eCamera camera;
    for (const auto& [viewport, rgb] : {std::pair{first, kRed}, std::pair{second, kBlue}}) {
        camera.SetViewport(&viewport, true);
        dc.AddPrimaryCull(cHandleT<eRenderer>(m_renderer), camera, viewport, camera.GetWorldFrustum(),
                          camera.GetPosition(), false, 1, 1, nullptr, 0, &FillView, nullptr, 0, rgb);
    }
    ASSERT_EQ(dc.GetNumPrimaryCulls(), 2);
    dc.Draw();
    dc.EndFrame();
    eVideo::Flip();
    // The display shows a frame from the flip after the next one on.
    eVideo::FlipCommandBuffers();

    std::vector<u8> rgb;
    u32 width = 0, height = 0;
    ASSERT_TRUE(host::VIPresentedFrame(&rgb, &width, &height));
    ASSERT_EQ(width, 640u);
    struct Case {
        u32 x, y;
        GXColor want;
        const char* what;
    } cases[] = {
        {320, 240, {255, 0, 0, 0}, "the overlap's middle"},
        {262, 198, {255, 0, 0, 0}, "the overlap's top left"},
        {376, 282, {255, 0, 0, 0}, "the overlap's bottom right"},
        {128, 100, {255, 0, 0, 0}, "the first view alone"},
        {500, 400, {0, 0, 255, 0}, "the second view alone"},
        {150, 400, {0, 0, 0, 0}, "below the first, left of the second"},
        {500, 100, {0, 0, 0, 0}, "right of the first, above the second"},
        {20, 20, {0, 0, 0, 0}, "the top left corner"},
        {620, 460, {0, 0, 0, 0}, "the bottom right corner"},
    };
    // Points lie four lines or more from an edge, beyond the display copy's vertical
    // filter, and two pixels or more, beyond its colour pairs; what is left is the
    // rounding of the colour-difference form: within 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u8* px = &rgb[(static_cast<size_t>(c.y) * width + c.x) * 3];
        EXPECT_NEAR(px[0], c.want.r, 2);
        EXPECT_NEAR(px[1], c.want.g, 2);
        EXPECT_NEAR(px[2], c.want.b, 2);
    }
}

}  // namespace
