// The map's picture: which viewports are drawn and how (split screen and its factor,
// the world cull only for viewports that show the world, the second screen), and
// whole frames through the map's own loop, read back from the display: a moving
// flat-coloured model seen at the same place after the same number of presents in
// both frame modes, drawn on the render thread while the main thread updates.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/cThread.h"
#include "game/gcCamera.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcScriptNodeHooks.h"
#include "platform/eConfigBase.h"
#include "platform/eVideo.h"
#include "render/eDrawContext.h"
#include "render/eMaterialType.h"
#include "render/eRenderer.h"
#include "scene/eWorld.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_vi.h"
#include "tests/game/MapFixture.h"
#include "tests/support/OneBinRenderer.h"
#include "tests/support/TestGeoms.h"
#include "tests/support/WaitUntil.h"
#include "game/gcStaticInstance.h"
#include "core/cGroup.h"

namespace gcmapdraw_test {

using namespace maptest;

constexpr uint32_t kMap = 0x72;

// The viewports as the test sets them up: six cameras, each viewport's switches.
struct Viewports {
    gcCamera cameras[6];
    bool active[6] = {};
    bool world[6] = {true, true, true, true, true, true};
};
Viewports* s_viewports = nullptr;

struct ViewportDraw {
    int index;
    float factor;
    bool split;
    bool operator==(const ViewportDraw& o) const {
        return index == o.index && factor == o.factor && split == o.split;
    }
};
std::vector<ViewportDraw> s_viewportDraws;
std::vector<std::pair<int, bool>> s_refTextures;
int s_nFullscreenDraws = 0;

void RecordViewportDraw(int index, eDrawContext& dc) {
    s_viewportDraws.push_back({index, dc.GetSplitScreenFactor(), eVideo::IsSplitScreen()});
}

class gcMapDrawTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        ASSERT_TRUE(eDrawContext::Initialize());
        m_prevEngineConfig = eConfigBase::s_pInstance;
        m_engineConfig.emplace(nullptr);
        m_engineConfig->nDynamicDisplayListSize = 64 * 1024;
        m_engineConfig->fSplitScreenFactor = 2.0f;
        m_bin = std::make_unique<fixture::OneBinRenderer>(&m_pool, 0x7E73);
        m_prevRenderer = eDrawContext::GetCurrentRendererHandle();
        eDrawContext::SetCurrentRendererHandle(cHandleT<eRenderer>(m_bin->renderer));
        fixture::Hooks().Reset();

        m_saved = Hooks{gcInterfaceHooks::s_viewportCamera,
                        gcInterfaceHooks::s_viewportActive,
                        gcInterfaceHooks::s_viewportShowsWorld,
                        gcInterfaceHooks::s_viewportDraw,
                        gcInterfaceHooks::s_viewportRefTextures,
                        gcInterfaceHooks::s_drawFullscreen,
                        gcInterfaceHooks::s_viewportsCopyUpdateToDrawState,
                        gcInterfaceHooks::s_viewportsUpdateAll,
                        gcScriptNodeHooks::s_controllerState};
        m_viewports = std::make_unique<Viewports>();
        s_viewports = m_viewports.get();
        gcInterfaceHooks::s_viewportCamera = [](int i) { return &s_viewports->cameras[i]; };
        gcInterfaceHooks::s_viewportActive = [](int i) { return s_viewports->active[i]; };
        gcInterfaceHooks::s_viewportShowsWorld = [](int i) { return s_viewports->world[i]; };
        gcInterfaceHooks::s_viewportDraw = &RecordViewportDraw;
        gcInterfaceHooks::s_viewportRefTextures = [](int i, eDrawContext&, bool on) {
            s_refTextures.emplace_back(i, on);
        };
        gcInterfaceHooks::s_drawFullscreen = [](eDrawContext&) { ++s_nFullscreenDraws; };
        gcInterfaceHooks::s_viewportsCopyUpdateToDrawState = [] {
            for (gcCamera& c : s_viewports->cameras) c.CopyUpdateToDrawState();
        };
        gcInterfaceHooks::s_viewportsUpdateAll = nullptr;
        s_viewportDraws.clear();
        s_refTextures.clear();
        s_nFullscreenDraws = 0;
        // Four quarters of the screen; the others cover it whole.
        const eViewport quarters[4] = {eViewport(0, 0, 320, 240), eViewport(320, 0, 320, 240),
                                       eViewport(0, 240, 320, 240), eViewport(320, 240, 320, 240)};
        for (int i = 0; i < 6; ++i) {
            const eViewport whole(0, 0, 640, 480);
            m_viewports->cameras[i].GetUpdateCamera().SetViewport(i < 4 ? &quarters[i] : &whole, true);
            m_viewports->cameras[i].CopyUpdateToDrawState();
        }
    }
    void TearDown() override {
        gcInterfaceHooks::s_viewportCamera = m_saved.camera;
        gcInterfaceHooks::s_viewportActive = m_saved.active;
        gcInterfaceHooks::s_viewportShowsWorld = m_saved.world;
        gcInterfaceHooks::s_viewportDraw = m_saved.draw;
        gcInterfaceHooks::s_viewportRefTextures = m_saved.refTextures;
        gcInterfaceHooks::s_drawFullscreen = m_saved.fullscreen;
        gcInterfaceHooks::s_viewportsCopyUpdateToDrawState = m_saved.copy;
        gcInterfaceHooks::s_viewportsUpdateAll = m_saved.update;
        gcScriptNodeHooks::s_controllerState = m_saved.controllerState;
        game->DeleteMap();
        for (cBase* o : m_objects) delete o;
        fixture::Hooks().Reset();
        s_viewports = nullptr;
        m_viewports.reset();
        eDrawContext::SetCurrentRendererHandle(m_prevRenderer);
        m_bin.reset();
        m_engineConfig.reset();
        eConfigBase::s_pInstance = m_prevEngineConfig;
        eVideo::EnableSplitScreen(false);
        MapTest::TearDown();
    }

    gcMap* MakeMap() { return game->CreateMap(cGUID(0, kMap), gcConfig::kPresetNoRegions); }

    // A test geom of the map's world at the position: a sphere of radius 1 that the
    // map's cull reaches; its draw-state copy made.
    tStaticGeom* Place(gcMap* map, const mVec3& at) {
        tStaticGeom* g = static_cast<tStaticGeom*>(tStaticGeom::New(&m_pool, nullptr));
        m_objects.push_back(g);
        g->SetVisVolume(mVec3(0, 0, 0), 1.0f);
        g->SetCullFlags(1);
        g->SetGeomFlagsOnOff(0x1000 | eGeom::kNoOcclusionTest, 0);
        g->SetLocalToWorld(fixture::At(at));
        g->AddToWorld(map->GetWorld());
        g->SetGeomFlagsOnOff(eGeom::kActive, 0);
        map->GetWorld()->CleanGeomStateChangedList();
        return g;
    }

    struct Hooks {
        gcCamera* (*camera)(int);
        bool (*active)(int);
        bool (*world)(int);
        void (*draw)(int, eDrawContext&);
        void (*refTextures)(int, eDrawContext&, bool);
        void (*fullscreen)(eDrawContext&);
        void (*copy)();
        void (*update)(cTimeValue, bool, bool);
        float (*controllerState)(int, int, int);
    };

    cDynamicMemPool m_pool{"gcMapDrawTest", 1u << 16, 0, 1.0f};
    std::unique_ptr<Viewports> m_viewports;
    std::unique_ptr<fixture::OneBinRenderer> m_bin;
    std::vector<cBase*> m_objects;

private:
    Hooks m_saved{};
    eConfigBase* m_prevEngineConfig = nullptr;
    std::optional<eConfigBase> m_engineConfig;
    cHandleT<eRenderer> m_prevRenderer;
};

TEST_F(gcMapDrawTest, SplitScreenAndItsFactorFollowTheActiveViewportsZeroToThree) {
    struct Case {
        std::vector<int> active;
        std::vector<ViewportDraw> want;
    } cases[] = {
        {{0}, {{0, 1.0f, false}}},
        {{0, 1}, {{0, 2.0f, true}, {1, 2.0f, true}}},
        {{3, 1, 2}, {{1, 2.0f, true}, {2, 2.0f, true}, {3, 2.0f, true}}},
        // Viewport 4 is never drawn, nor counted.
        {{0, 4}, {{0, 1.0f, false}}},
        {{4}, {}},
    };
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active.size());
        for (bool& a : m_viewports->active) a = false;
        for (int i : c.active) m_viewports->active[i] = true;
        s_viewportDraws.clear();
        eDrawContext dc;
        EXPECT_TRUE(map->Draw(dc));
        EXPECT_EQ(s_viewportDraws, c.want);
        EXPECT_EQ(eVideo::IsSplitScreen(), c.want.size() > 1);
    }
}

TEST_F(gcMapDrawTest, WithNoActiveViewportTheFrameIsStillBegunAndEnded) {
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    const u32 copies = host::GXCalls(host::GXCall::kCopyDisp);
    eDrawContext dc;
    EXPECT_TRUE(map->Draw(dc));
    EXPECT_EQ(host::GXCalls(host::GXCall::kCopyDisp), copies + 1) << "one frame ended";
    EXPECT_TRUE(s_viewportDraws.empty());
    EXPECT_EQ(s_nFullscreenDraws, 1);
    EXPECT_FALSE(eVideo::IsSplitScreen());
}

TEST_F(gcMapDrawTest, AViewportNotShowingTheWorldGetsItsViewButNoWorldCull) {
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    Place(map, mVec3(0, 10, 0));
    int culled = 0;
    fixture::Hooks().cull = [&](const eGeom&, eDrawContext&, const eCamera&, unsigned int, unsigned int,
                                unsigned int) { ++culled; };
    m_viewports->active[0] = true;
    for (bool world : {false, true}) {
        SCOPED_TRACE(world);
        m_viewports->world[0] = world;
        culled = 0;
        s_viewportDraws.clear();
        s_refTextures.clear();
        eDrawContext dc;
        EXPECT_TRUE(map->Draw(dc));
        EXPECT_EQ(s_viewportDraws, (std::vector<ViewportDraw>{{0, 1.0f, false}}));
        // Textures held while the view is built, let go once its layer is drawn.
        EXPECT_EQ(s_refTextures, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}}));
        EXPECT_EQ(culled, world ? 1 : 0);
    }
}

TEST_F(gcMapDrawTest, TheSecondScreenDrawsViewportFiveAloneAtTheFrameBufferSize) {
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    eDrawContext off;
    EXPECT_FALSE(map->DrawExternal(off)) << "viewport 5 inactive";
    m_bin->renderer->SetMaxWidthHeight(123, 45);
    int drawnWidth = 0;
    gcInterfaceHooks::s_viewportDraw = [](int index, eDrawContext& dc) {
        RecordViewportDraw(index, dc);
        eRenderer* r = dc.GetCurrentRenderer();
        s_viewportDraws.back().factor = r ? static_cast<float>(r->GetMaxWidth()) : -1.0f;
    };
    for (int i : {0, 1, 5}) m_viewports->active[i] = true;
    eDrawContext dc;
    EXPECT_TRUE(map->DrawExternal(dc));
    int width = 0, height = 0;
    eVideo::GetBufferWidthHeight(&width, &height);
    drawnWidth = static_cast<int>(s_viewportDraws.empty() ? 0.0f : s_viewportDraws[0].factor);
    ASSERT_EQ(s_viewportDraws.size(), 1u);
    EXPECT_EQ(s_viewportDraws[0].index, 5);
    EXPECT_FALSE(s_viewportDraws[0].split);
    EXPECT_EQ(drawnWidth, width);
    EXPECT_EQ(dc.GetSplitScreenFactor(), 1.0f);
    EXPECT_EQ(m_bin->renderer->GetMaxWidth(), 123) << "put back";
    EXPECT_EQ(m_bin->renderer->GetMaxHeight(), 45);
}

// --- Whole frames through the map's loop ------------------------------------------------------

constexpr unsigned int kRed = 0xFF0000;
constexpr int kSquare = 40;  // pixels

// The model stands for a flat-coloured mesh 10 units ahead of viewport 0's camera; it
// is drawn as the square its projection covers: one world unit across is 40 pixels,
// x = 0 is the screen's centre column.
int ScreenColumn(float x) { return 320 + static_cast<int>(x * kSquare); }

struct FrameRecord {
    std::atomic<unsigned int> drawThread{0};
    std::atomic<int> drawsInFrame{0};
    std::atomic<int> frame{0};
    std::atomic<int> updating{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> waitsTimedOut{0};
    bool handshake = false;
};
FrameRecord* s_record = nullptr;
gcMap* s_pixelMap = nullptr;
tStaticGeom* s_model = nullptr;
// Shown-frame count -> centre column of the red square in the display's middle row
// (-1 when there is none); filled at the start of each frame.
std::map<u32, int> s_shown;
u32 s_firstShown = 0;
int s_nPixelFrames = 0;
constexpr int kPixelFrames = 7;

int RedCentreOfMiddleRow() {
    std::vector<u8> rgb;
    u32 width = 0, height = 0;
    if (!host::VIPresentedFrame(&rgb, &width, &height) || width != 640) return -2;
    int first = -1, last = -1;
    for (u32 x = 0; x < width; ++x) {
        const u8* p = &rgb[(240u * width + x) * 3];
        if (p[0] > 200 && p[1] < 60 && p[2] < 60) {
            if (first < 0) first = static_cast<int>(x);
            last = static_cast<int>(x);
        }
    }
    return first < 0 ? -1 : (first + last + 1) / 2;
}

// The start of every frame on the main thread: look at the display, move the model one
// unit right, and ask for the exit in the last frame.
float PixelFrameHook(int state, int button, int) {
    if (state != 9 || button != 14 || !s_pixelMap) return 0.0f;
    ++s_nPixelFrames;
    if (s_nPixelFrames == 1) s_firstShown = host::VIFramesShown();
    s_shown[host::VIFramesShown() - s_firstShown] = RedCentreOfMiddleRow();
    // Update n places the model at x = n - 4: the fourth update centres it.
    s_model->SetLocalToWorld(fixture::At(static_cast<float>(s_nPixelFrames - 4), 10.0f, 0.0f));
    if (s_record) s_record->frame = s_nPixelFrames;
    if (s_nPixelFrames == kPixelFrames) s_pixelMap->SetExit();
    return 0.0f;
}

// The main thread's update of each frame meets the render thread's draw of that frame
// when both run at once.
void MeetTheDraw(cTimeValue, bool, bool) {
    FrameRecord& r = *s_record;
    if (!r.handshake || r.frame < 2) return;
    r.overlaps.fetch_add(1);
    // Frame f draws the state of update f - 1 (the first frame only primes).
    const int f = r.frame;
    r.updating = f;
    if (!fixture::WaitUntil([&] { return r.drawsInFrame.load() >= f - 1; }, std::chrono::seconds(5)))
        r.waitsTimedOut.fetch_add(1);
}

// The render thread's side: draw d waits until frame d + 1's update is under way.
void MeetTheUpdate() {
    FrameRecord& r = *s_record;
    const int d = r.drawsInFrame.load() + 1;
    if (r.handshake &&
        !fixture::WaitUntil([&] { return r.updating.load() >= d + 1; }, std::chrono::seconds(5)))
        r.waitsTimedOut.fetch_add(1);
    r.drawsInFrame = d;
}

class gcMapPixelsTest : public gcMapDrawTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        gcMapDrawTest::SetUp();
        m_prevConfig = gcConfig::s_pInstance;
        m_config = new (cMemPool::GetGlobalPool(), __FILE__, __LINE__) gcConfig(nullptr);
        m_config->bThreadedRendering = GetParam();
        m_prevUpdateTime = eConfigBase::s_updateTime;
        eConfigBase::s_updateTime = 10;
        s_shown.clear();
        s_nPixelFrames = 0;
    }
    void TearDown() override {
        s_pixelMap = nullptr;
        s_model = nullptr;
        s_record = nullptr;
        eConfigBase::s_updateTime = m_prevUpdateTime;
        delete m_config;
        gcConfig::s_pInstance = m_prevConfig;
        gcMapDrawTest::TearDown();
    }

    // Viewport 0 over the whole screen, the model drawn as a red square in it.
    gcMap* Scene() {
        gcMap* map = MakeMap();
        if (!map) return nullptr;
        const eViewport whole(0, 0, 640, 480);
        m_viewports->cameras[0].GetUpdateCamera().SetViewport(&whole, true);
        m_viewports->cameras[0].CopyUpdateToDrawState();
        m_viewports->active[0] = true;
        gcInterfaceHooks::s_viewportDraw = nullptr;
        s_model = Place(map, mVec3(-4.0f, 10.0f, 0.0f));
        s_pixelMap = map;
        eMaterialType* type = m_bin->type;
        fixture::Hooks().cull = [type](const eGeom& g, eDrawContext& dc, const eCamera&, unsigned int, unsigned int,
                                       unsigned int) {
            dc.AddInfo(cHandleT<eMaterialType>(type), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0, &g, 0, 0.0f,
                       1.0f, 0x7F);
        };
        fixture::Hooks().draw = [](const eGeom& g, eDrawContext& dc, const eCamera&, const eDrawContext::eInfo&) {
            if (s_record) {
                s_record->drawThread = cThread::GetCurrentThreadId();
                MeetTheUpdate();
            }
            const int centre = ScreenColumn(g.GetDrawState().localToWorld.position.x);
            const eViewport square(centre - kSquare / 2, 240 - kSquare / 2, kSquare, kSquare);
            dc.SetViewport(&square, true);
            dc.SetScissor(&square, true);
            fixture::FillScreen(dc, kRed);
        };
        gcScriptNodeHooks::s_controllerState = &PixelFrameHook;
        return map;
    }

private:
    gcConfig* m_config = nullptr;
    gcConfig* m_prevConfig = nullptr;
    cTimeValue m_prevUpdateTime;
};

INSTANTIATE_TEST_SUITE_P(Modes, gcMapPixelsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Pipelined" : "SingleThreaded";
                         });

TEST_P(gcMapPixelsTest, TheNthPresentShowsTheModelWhereTheNthUpdatePutIt) {
    FrameRecord record;
    s_record = &record;
    gcMap* map = Scene();
    ASSERT_NE(map, nullptr);
    map->Run();
    ASSERT_EQ(s_nPixelFrames, kPixelFrames);
    // Present n shows update n: x = n - 4, so present 4 covers the centre pixel. A
    // frame handed to the display is shown from the flush after the next one, so the
    // n-th present is on screen once n + 1 frames were shown.
    std::map<u32, int> want;
    for (u32 shown = 2; shown <= s_shown.rbegin()->first; ++shown) {
        const int n = static_cast<int>(shown) - 1;
        want[shown] = ScreenColumn(static_cast<float>(n - 4));
    }
    std::map<u32, int> seen;
    for (const auto& [shown, centre] : s_shown)
        if (shown >= 2) seen[shown] = centre;
    EXPECT_EQ(seen, want);
    ASSERT_TRUE(want.count(5));
    EXPECT_EQ(seen[5], 320) << "the fourth present covers the centre pixel";
}

TEST_P(gcMapPixelsTest, DrawRunsOnTheRenderThreadWhileTheMainThreadUpdates) {
    FrameRecord record;
    record.handshake = GetParam();
    s_record = &record;
    gcInterfaceHooks::s_viewportsUpdateAll = &MeetTheDraw;
    gcMap* map = Scene();
    ASSERT_NE(map, nullptr);
    const unsigned int main = cThread::GetCurrentThreadId();
    map->Run();
    EXPECT_GT(record.drawsInFrame.load(), 0);
    if (GetParam()) {
        EXPECT_NE(record.drawThread.load(), main);
        // Every drawn frame's update waited for, and saw, that frame's draw.
        EXPECT_EQ(record.overlaps.load(), kPixelFrames - 1);
        EXPECT_EQ(record.waitsTimedOut.load(), 0);
    } else {
        EXPECT_EQ(record.drawThread.load(), main);
    }
}

// A region's static instance, read from its file, is drawn by the map's frame while
// the region is in the world and not after it left. Its geom stands for a flat red
// square: at x = 1 ahead of the camera its centre column is 320 + 40 = 360, and it
// covers columns 340 to 379 of row 240.
TEST_F(gcMapDrawTest, ARegionsStaticInstanceIsDrawnWhileTheRegionIsInTheWorld) {
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    cGroup* templates = map->FindGroup(tStaticGeomTemplate::Type());
    ASSERT_NE(templates, nullptr);
    ASSERT_NE(templates->CreateObject(tStaticGeomTemplate::Type(), cGUID(0, 0x7D01), &m_pool, false, false), nullptr);
    fixture::StaticInstanceBlock block;
    block.templateType = tStaticGeomTemplate::Type()->GetTypeId();
    block.templateGuid = {0, 0x7D01};
    block.geomType = tStaticGeom::Type()->GetTypeId();
    block.geomBody = [](fixture::DataFileWriter& w) { w.Begin(1).End(); };
    fixture::RegionContent content;
    content.groups = {{fixture::kStaticInstanceGroupTypeId,
                       {{gcStaticInstance::Type()->GetTypeId(), {0, 0x7D02}, "Square",
                         [block](fixture::DataFileWriter& w) { fixture::WriteStaticInstance(w, block); }}}}};
    disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, 0x7D03)), fixture::RegionFile(0, 0x7D03, 4, 11, content));
    gcRegion* region = map->LoadRegion(cGUID(0, 0x7D03), 0, true);
    ASSERT_NE(region, nullptr);
    const cGroup* statics = region->FindGroup(gcStaticInstance::Type());
    ASSERT_NE(statics, nullptr);
    auto* instance = static_cast<gcStaticInstance*>(statics->GetFirst());
    ASSERT_NE(instance, nullptr);
    eGeom* geom = instance->GetGeom();
    ASSERT_NE(geom, nullptr);
    geom->SetVisVolume(mVec3(0, 0, 0), 1.0f);
    geom->SetCullFlags(1);
    geom->SetGeomFlagsOnOff(0x1000 | eGeom::kNoOcclusionTest, 0);
    geom->SetLocalToWorld(fixture::At(1.0f, 10.0f, 0.0f));

    const eViewport whole(0, 0, 640, 480);
    m_viewports->cameras[0].GetUpdateCamera().SetViewport(&whole, true);
    m_viewports->cameras[0].CopyUpdateToDrawState();
    m_viewports->active[0] = true;
    gcInterfaceHooks::s_viewportDraw = nullptr;
    eMaterialType* type = m_bin->type;
    fixture::Hooks().cull = [type](const eGeom& g, eDrawContext& dc, const eCamera&, unsigned int, unsigned int,
                                   unsigned int) {
        dc.AddInfo(cHandleT<eMaterialType>(type), eMaterialRenderState::kBlendOpaque, 0, 0, 0, 1, 0, &g, 0, 0.0f, 1.0f,
                   0x7F);
    };
    fixture::Hooks().draw = [](const eGeom& g, eDrawContext& dc, const eCamera&, const eDrawContext::eInfo&) {
        const int centre = ScreenColumn(g.GetDrawState().localToWorld.position.x);
        const eViewport square(centre - kSquare / 2, 240 - kSquare / 2, kSquare, kSquare);
        dc.SetViewport(&square, true);
        dc.SetScissor(&square, true);
        fixture::FillScreen(dc, kRed);
    };
    // The display shows a frame from the flush after the one that handed it over:
    // each state is drawn and presented twice, and the first of the two is read.
    std::vector<u8> shown;
    auto redAt = [&](u32 x) {
        const u8* p = &shown[(240u * 640u + x) * 3];
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    };
    auto frame = [&] {
        map->GetWorld()->CleanGeomStateChangedList();
        for (int i = 0; i < 2; ++i) {
            eDrawContext dc;
            if (!map->Draw(dc)) return false;
            eVideo::Flip();
        }
        u32 width = 0, height = 0;
        return host::VIPresentedFrame(&shown, &width, &height) && width == 640 && height == 480;
    };

    // Not yet in the world: nothing drawn.
    ASSERT_TRUE(frame());
    EXPECT_FALSE(redAt(360));
    ASSERT_TRUE(region->AddToWorld());
    ASSERT_TRUE(frame());
    EXPECT_TRUE(redAt(340));
    EXPECT_TRUE(redAt(360));
    EXPECT_TRUE(redAt(379));
    EXPECT_FALSE(redAt(339));
    EXPECT_FALSE(redAt(380));
    ASSERT_TRUE(region->RemoveFromWorld());
    ASSERT_TRUE(frame());
    EXPECT_FALSE(redAt(360));
}

}  // namespace gcmapdraw_test
