// A whole frame as the map draws it: one context, the frame begun, each viewport
// reset and given a view of its own, culled and drawn, the frame ended.
#include <gtest/gtest.h>

#include <vector>

#include "core/cManager.h"
#include "platform/eConfigBase.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "sdk/hostcontrol_gx.h"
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

class eDrawFrameTest : public ::testing::Test {
protected:
    eDrawFrameTest() : m_config(nullptr) { m_config.nDynamicDisplayListSize = 64 * 1024; }

    void SetUp() override {
        ASSERT_TRUE(fixture::StartFrames(&m_frontEnd));
        ASSERT_TRUE(eDrawContext::Initialize());
        fixture::Hooks().Reset();
        s_lastDraws.clear();

        m_type = Registered<eMaterialType>();
        m_pass = Registered<eRenderPass>();
        m_renderer = Registered<eRenderer>();
        eRenderBuffer* buffer = static_cast<eRenderBuffer*>(eRenderBuffer::New(&m_pool, m_renderer));
        buffer->SetKey(1);
        m_renderer->AddBuffer(buffer);
        eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(&m_pool, m_renderer));
        bin->Set(cHandleT<eMaterialType>(m_type), cHandleT<eRenderPass>(m_pass), cHandleT<eMaterialLayer>(), 0);
        bin->SetOutputKey(1);
        m_renderer->AddEntry(bin);
    }
    void TearDown() override {
        for (cBase* o : m_objects) delete o;
        fixture::Hooks().Reset();
        eDrawContext::Uninitialize();
        fixture::StopFrames(m_frontEnd);
    }

    template <typename T>
    T* Registered() {
        T* o = static_cast<T*>(T::New(&m_pool, nullptr));
        o->SetGUID(cGUID(0x7E22, static_cast<uint32_t>(m_objects.size() + 1)));
        EXPECT_TRUE(cManager::Add(o));
        m_objects.push_back(o);
        return o;
    }

    eConfigBase m_config;
    eVideoPlatform::eFrontEnd m_frontEnd;
    cDynamicMemPool m_pool{"eDrawFrameTest", 1u << 16, 0, 1.0f};
    eMaterialType* m_type = nullptr;
    eRenderPass* m_pass = nullptr;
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

}  // namespace
