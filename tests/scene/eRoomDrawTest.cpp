// What a view through a portal shows: the room beyond is drawn only inside the
// screen rectangle of the portal.
#include <gtest/gtest.h>

#include <memory>

#include "platform/eConfigBase.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterialType.h"
#include "render/eRenderer.h"
#include "sdk/hostcontrol_gx.h"
#include "tests/scene/RoomTestFixture.h"
#include "tests/support/OneBinRenderer.h"
#include "tests/support/PlatformFixture.h"

namespace roomtest {
namespace {

// Adds to RoomTest what drawing needs: running frames, the draw context and a renderer with a
// material type to queue draws under. The test culls a view from one room into the next, draws
// what was queued and reads the pixels back from the emulated frame buffer.
class eRoomDrawTest : public RoomTest {
protected:
    eRoomDrawTest() : m_config(nullptr) { m_config.nDynamicDisplayListSize = 64 * 1024; }

    void SetUp() override {
        RoomTest::SetUp();
        ASSERT_TRUE(fixture::StartFrames(&m_frontEnd));
        ASSERT_TRUE(eDrawContext::Initialize());
        // Built from the base fixture's pool, so it can only be made once RoomTest::SetUp has run.
        m_bin = std::make_unique<fixture::OneBinRenderer>(&pool, 0x7E25);
    }
    void TearDown() override {
        // Takes down in the reverse order of SetUp; the renderer must go while the draw context
        // and the base's pool still exist.
        m_bin.reset();
        eDrawContext::Uninitialize();
        fixture::StopFrames(m_frontEnd);
        RoomTest::TearDown();
    }

    eConfigBase m_config;
    eVideoPlatform::eFrontEnd m_frontEnd;
    std::unique_ptr<fixture::OneBinRenderer> m_bin;
};

TEST_F(eRoomDrawTest, TheRoomBeyondAPortalDrawsOnlyInsideThePortalsRectangle) {
    tStaticGeomTemplate* tmpl = static_cast<tStaticGeomTemplate*>(
        data->CreateObject(tStaticGeomTemplate::Type(), cGUID(0x7E8, 1), false, 0, true));
    eRoom* a = rooms->Room(mBox(mVec3(0, 0, 0), mVec3(10, 10, 10)));
    eRoom* b = rooms->Room(mBox(mVec3(10, 0, 0), mVec3(20, 10, 10)));
    b->SetModelTemplate(cHandleT<eGeomTemplate>(tmpl));
    // Only the far room gets a model, so a queued draw can come from nowhere but beyond the
    // portal. The template is set before Reset, which prepares the room with it.
    b->Reset(&pool, false);
    // A window 2 wide and 4 high in the wall between them.
    rooms->PortalX(a, b, 10, 4, 6, 3, 7);
    Enter(rooms->Set({a, b}));

    // The far room's model queues one draw, which fills the screen.
    fixture::Hooks().cull = [&](const eGeom& g, eDrawContext& dc, const eCamera&, unsigned int, unsigned int,
                                unsigned int) {
        dc.AddInfo(cHandleT<eMaterialType>(m_bin->type), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0, &g, 0, 0.0f,
                   1.0f, 0x7F);
    };
    // The fill pays no heed to the view or to the geom's place, so whatever stays black was held
    // back by the rectangle set for the room.
    fixture::Hooks().draw = [](const eGeom&, eDrawContext& dc, const eCamera&, const eDrawContext::eInfo&) {
        fixture::FillScreen(dc, 0xFF0000);
    };

    eDrawContext dc;
    dc.SetDefaults();
    ASSERT_TRUE(dc.BeginFrame());
    // Paints the whole buffer black by hand, so that any red found later was put there by this
    // draw.
    for (u32 y = 0; y < 480; ++y)
        for (u32 x = 0; x < 640; ++x) host::SetGXEfbPixel(x, y, GXColor{0, 0, 0, 255});
    dc.Reset(1, 0x3000);
    dc.SetRenderFlags(dc.GetRenderFlags() | eDrawContext::kRenderIgnoreCullMasks);
    dc.SetWorld(&world);
    // The eye is in the near room, level with the middle of the window, which therefore lands on
    // the centre of the screen.
    const eCamera camera = LookingAlongX(mVec3(0, 5, 5));
    dc.AddPrimaryCull(cHandleT<eRenderer>(m_bin->renderer), camera, camera.GetViewport(), camera.GetWorldFrustum(), camera.GetPosition(),
                      false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
    dc.Cull(false, 0.0f, -1);
    // Culling must come before drawing, as it fills the list that Draw works through. One entry
    // means the far model was reached through the portal, and reached once.
    ASSERT_EQ(dc.GetNumDrawInfos(), 1);
    dc.Draw();

    // The window at 10 ahead: x = 320 - 32 (y - 5) over 288..352, y = 240 - 24 (z - 5)
    // over 192..288. Points two pixels or more from an edge.
    const struct {
        u32 x, y;
        bool red;
        const char* what;
    } cases[] = {
        {320, 240, true, "the window's middle"},       {290, 194, true, "its top left"},
        {349, 285, true, "its bottom right"},          {285, 240, false, "left of it"},
        {355, 240, false, "right of it"},              {320, 189, false, "above it"},
        {320, 291, false, "below it"},                 {10, 10, false, "the screen's corner"},
    };
    // The window's y of 4 and 6 fall on columns 352 and 288, and its z of 7 and 3 on rows 192 and
    // 288. So (290, 194) is two pixels inside the top left corner, and (285, 240) is three pixels
    // left of the edge.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GXColor px = host::GXEfbPixel(c.x, c.y);
        EXPECT_EQ(px.r, c.red ? 255 : 0);
        EXPECT_EQ(px.g, 0);
        EXPECT_EQ(px.b, 0);
    }
    dc.EndFrame();
}

}  // namespace
}  // namespace roomtest
