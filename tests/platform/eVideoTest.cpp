// Video front end: the flip and its pacing to the update rate, the engine clock and
// frame counter, the per-renderer statistics, the display questions and the
// development build's frame-rate overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/cManager.h"
#include "core/cCommandLine.h"
#include "core/cThread.h"
#include "core/cTimeValue.h"
#include "platform/eConfigWii.h"
#include "platform/eDisplayList.h"
#include "platform/eEngine.h"
#include "platform/eVideo.h"
#include "platform/eVideoHooks.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "render/eFont.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"
#include "platform/eViewport.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_sc.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/os.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/RecordedQuads.h"

namespace {

// OS timer ticks of a span in milliseconds (the timer runs at 60.75 MHz).
int64_t Ms(int ms) { return OS_TIMER_CLOCK / 1000 * ms; }

// The video layer keeps its state in statics, so a test would otherwise start from whatever the
// last one left. SetUp puts the simulated hardware and the pacing state at a known start, and
// TearDown puts them back. Tests call BringUp when they need real frame buffers and Buffer when
// only the reported size matters.
class eVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetSC();
        fixture::ResetVideoHost();
        eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
        // With the flag down the next Present counts as the first one and has no earlier present
        // to measure from. The waits expected below depend on that.
        eVideo::s_bPresentTimeSet = false;
        eVideoPlatform::s_nCurBuffer = 0;
    }
    // Restore runs before the update rate and the present flag are written, so those two end at 30
    // Hz and false whatever Restore puts back.
    void TearDown() override {
        eRendererConfig::Uninitialize();
        eVideoPlatform::FreeBuffers();
        saved.Restore();
        eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
        eVideo::s_bPresentTimeSet = false;
        host::ResetGX();
        host::ResetVI();
        host::ResetSC();
    }

    // Brings the graphics layer up on a television of the format, without its
    // black frames.
    static void BringUp(u32 format) { ASSERT_TRUE(fixture::BringUpVideo(format)); }
    // Only the reported size and shape are written; no frame buffer is allocated. That is enough
    // for the size questions and for placing the overlay, but not for Present.
    static void Buffer(int width, int height, bool wide) {
        eVideoPlatform::s_nFBWidth = width;
        eVideoPlatform::s_nFBHeight = height;
        eVideoPlatform::s_bWidescreen = wide;
    }

    // As a member it is constructed before SetUp changes the first static.
    fixture::SavedVideo saved;
};

// --- End of a flip -------------------------------------------------------------------------

TEST_F(eVideoTest, EngineTimeWrapsToZeroOnlyPastOneHour) {
    // An hour is 2160000 ticks, so 600 to the second, and the usual step of 20 is one thirtieth of
    // a second. 2159990 + 20 = 2160010 is past the hour and gives 0, not the 10 left over.
    struct {
        int before, step, after;
    } cases[] = {
        {2159990, 20, 0},
        {2159980, 20, 2160000},  // reaching the hour is not past it
        {0, 20, 20},
        {100, 30, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        eVideo::s_engineTime = cTimeValue(c.before);
        eVideo::FlipCommon(cTimeValue(c.step));
        EXPECT_EQ(static_cast<int>(eVideo::s_engineTime), c.after);
    }
}

TEST_F(eVideoTest, FrameCounterCountsOnAndNeverReachesZero) {
    // The counter goes to 1 whenever counting on would not give a positive number: after INT_MAX,
    // where a plain increment would overflow, and from -5, where it would give -4.
    struct {
        int before, after;
    } cases[] = {{1, 2}, {41, 42}, {INT_MAX, 1}, {-5, 1}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        eVideo::s_nCurFrame = c.before;
        eVideo::FlipCommon(cTimeValue(20));
        EXPECT_EQ(eVideo::s_nCurFrame, c.after);
    }
}

TEST_F(eVideoTest, FlipCommonKeepsTheLastTwoFlipTimes) {
    // A marker value that no clock reading is needed to recognise: it has to turn up in
    // s_nPrevTime, while the new reading must lie between the two OSGetTime calls around the flip.
    eVideo::s_nCurTime = 1234;
    const int64_t before = OSGetTime();
    eVideo::FlipCommon(cTimeValue(20));
    EXPECT_EQ(eVideo::s_nPrevTime, 1234);
    EXPECT_GE(eVideo::s_nCurTime, before);
    EXPECT_LE(eVideo::s_nCurTime, OSGetTime());
}

TEST_F(eVideoTest, StatisticsAreClearedPerRendererAndForAtMost32) {
    eConfigWii config(nullptr);
    ASSERT_TRUE(eRendererConfig::Initialize());
    eRendererConfig* renderers = eRendererConfig::s_pRendererConfig;
    ASSERT_NE(renderers, nullptr);

    // Every entry gets its own nonzero value, so a cleared entry, an untouched one and one written
    // from a neighbour all look different. For example, entry 5 holds 105, 205 and 305.
    auto fill = [] {
        for (int i = 0; i < eVideo::kMaxRenderers; ++i) {
            eVideo::s_nRenderedStaticTris[i] = 100 + i;
            eVideo::s_nRenderedDynamicTris[i] = 200 + i;
            eVideo::s_nRenderedRuntimeTris[i] = 300 + i;
        }
        eVideo::s_nDrawnLights[0] = eVideo::s_nDrawnLights[1] = eVideo::s_nDrawnLights[2] = 4;
        eVideo::s_nDrawCalls = eVideo::s_nDrawInfos = eVideo::s_nDynamicModels = eVideo::s_nStaticModels = 9;
    };

    // Two renderers: their two entries are cleared, the rest are not theirs.
    ASSERT_TRUE(renderers->m_renderers.SetSize(2, cHandleT<eRenderer>()));
    // The two renderers are empty handles. The clearing goes by the size of the array, not by what
    // the handles refer to.
    fill();
    eVideo::FlipCommon(cTimeValue(20));
    for (int i = 0; i < eVideo::kMaxRenderers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(eVideo::s_nRenderedStaticTris[i], i < 2 ? 0 : 100 + i);
        EXPECT_EQ(eVideo::s_nRenderedDynamicTris[i], i < 2 ? 0 : 200 + i);
        EXPECT_EQ(eVideo::s_nRenderedRuntimeTris[i], i < 2 ? 0 : 300 + i);
    }
    // Lights, draw calls and model counts are not kept per renderer, so they go to zero whatever
    // the number of renderers.
    for (int lights : eVideo::s_nDrawnLights) EXPECT_EQ(lights, 0);
    EXPECT_EQ(eVideo::s_nDrawCalls, 0);
    EXPECT_EQ(eVideo::s_nDrawInfos, 0);
    EXPECT_EQ(eVideo::s_nDynamicModels, 0);
    EXPECT_EQ(eVideo::s_nStaticModels, 0);

    // The renderer count comes from data: 40 renderers clear the 32 entries there
    // are and write nothing beyond them (the sanitizer run watches the arrays' ends).
    ASSERT_TRUE(renderers->m_renderers.SetSize(40, cHandleT<eRenderer>()));
    // The flip before has cleared entries 0 and 1 and the shared counters, so everything is filled
    // again to make this flip's clearing visible.
    fill();
    eVideo::FlipCommon(cTimeValue(20));
    for (int i = 0; i < eVideo::kMaxRenderers; ++i) {
        EXPECT_EQ(eVideo::s_nRenderedStaticTris[i], 0);
        EXPECT_EQ(eVideo::s_nRenderedDynamicTris[i], 0);
        EXPECT_EQ(eVideo::s_nRenderedRuntimeTris[i], 0);
    }
    EXPECT_EQ(eVideo::s_nDrawnLights[0], 0);
}

// The missing configuration counts as no renderers: the per-renderer entry keeps its 5, while the
// shared draw call counter is cleared all the same.
TEST_F(eVideoTest, WithoutARendererConfigurationNoRendererEntryIsCleared) {
    ASSERT_EQ(eRendererConfig::s_pRendererConfig, nullptr);
    eVideo::s_nRenderedStaticTris[0] = 5;
    eVideo::s_nDrawCalls = 5;
    eVideo::FlipCommon(cTimeValue(20));
    EXPECT_EQ(eVideo::s_nRenderedStaticTris[0], 5);
    EXPECT_EQ(eVideo::s_nDrawCalls, 0);
}

// --- Pacing --------------------------------------------------------------------------------

TEST_F(eVideoTest, RetracesWaitedFollowTheUpdateRateAndTheFrameTime) {
    const int64_t field = cSecondsToTicks(1.0 / 59.94);  // 16.68 ms
    struct Case {
        const char* name;
        bool configured;
        int rate;
        int ms;
        int waits;
    };
    // The waits are the fields in one frame less the whole fields already gone by, and not below
    // zero. At 20 Hz a frame is three fields: 40 ms hold two whole fields of 16.68 ms, which
    // leaves 1, and 60 ms hold three, which leaves 0. 60 Hz and a rate outside the known ones do
    // not wait at all.
    const Case cases[] = {
        {"30 Hz, 10 ms", true, 0, 10, 2},
        {"30 Hz, 20 ms", true, 0, 20, 1},
        {"30 Hz, 40 ms", true, 0, 40, 0},
        {"20 Hz, 10 ms", true, 2, 10, 3},
        {"20 Hz, 20 ms", true, 2, 20, 2},
        {"20 Hz, 40 ms", true, 2, 40, 1},
        {"20 Hz, 60 ms", true, 2, 60, 0},
        {"60 Hz, 10 ms", true, 1, 10, 0},
        {"unknown rate, 10 ms", true, 7, 10, 0},
        {"no configuration paces as 20 Hz, 10 ms", false, 0, 10, 3},
        {"no configuration paces as 20 Hz, 40 ms", false, 0, 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eConfigBase::SetCurrentUpdateRate(static_cast<eConfigBase::eUpdateRate>(c.rate));
        if (c.configured) {
            // The configuration registers itself as s_pInstance while it lives. Keeping it inside
            // this branch lets the cases without one, at the end of the table, find the pointer
            // null.
            eConfigWii config(nullptr);
            EXPECT_EQ(eVideo::GetPacingRetraces(Ms(c.ms), field), c.waits);
        } else {
            ASSERT_EQ(eConfigBase::s_pInstance, nullptr);
            EXPECT_EQ(eVideo::GetPacingRetraces(Ms(c.ms), field), c.waits);
        }
    }
    // Exactly one field counts as late.
    eConfigWii config(nullptr);
    eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
    // The comparison takes in the boundary: at exactly one field one of the two retraces is used
    // up, and a single tick less still leaves both to wait for.
    EXPECT_EQ(eVideo::GetPacingRetraces(field, field), 1);
    EXPECT_EQ(eVideo::GetPacingRetraces(field - 1, field), 2);
}

TEST_F(eVideoTest, PresentShowsTheOtherBufferAndWaitsTheRetracesOfItsRate) {
    BringUp(VI_NTSC);
    struct Case {
        const char* name;
        bool configured;
        int rate;
        u32 waits;  // the first present measures no time at all
    } cases[] = {
        {"30 Hz", true, 0, 2},
        {"20 Hz", true, 2, 3},
        {"60 Hz", true, 1, 0},
        {"no configuration", false, 0, 3},
    };
    // The cases run on from each other's buffer index, 0, 1, 0, 1, so the swap is checked in both
    // directions.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made on the heap so that a case can go without one. It must be deleted at the end of
        // each round, or the last case would still find a configuration and pace by its rate.
        cBase* config = c.configured ? eConfigWii::New(nullptr, nullptr) : nullptr;
        eConfigBase::SetCurrentUpdateRate(static_cast<eConfigBase::eUpdateRate>(c.rate));
        // Without this the time since the previous case's present would count as frame time and
        // could lower the number of waits.
        eVideo::s_bPresentTimeSet = false;
        const int target = eVideoPlatform::s_nCurBuffer;
        // The simulated hardware's counters keep running through the test, so each case compares
        // against its own starting values.
        const u32 waits = host::RetraceWaits();
        const u32 shown = host::VIFramesShown();

        eVideo::Present();
        EXPECT_EQ(host::RetraceWaits() - waits, c.waits);
        EXPECT_EQ(host::VIFramesShown() - shown, 1u);
        // The index is 0 or 1, and the exclusive or with 1 gives the other buffer. The buffer
        // shown is also the one s_nCurBuffer names afterwards.
        EXPECT_EQ(host::VIShownFrameBuffer(), eVideoPlatform::s_pBuffer[target ^ 1]);
        EXPECT_EQ(eVideoPlatform::s_nCurBuffer, target ^ 1);
        delete config;
    }
}

// In PAL mode the frame time is held by watching the OS timer, so the retrace counter must stand
// still for both an early and a late frame.
TEST_F(eVideoTest, PalWaitsByTheClockNotByRetraces) {
    BringUp(VI_PAL);
    ASSERT_EQ(eVideo::s_videoMode, eVideo::kVideoModePAL);
    eConfigWii config(nullptr);
    eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
    const int64_t period = cSecondsToTicks(eConfigBase::s_fMaxFrameTime);
    const u32 waits = host::RetraceWaits();

    const int64_t start = OSGetTime();
    eVideo::Present();
    // The first present measures from itself, so it lasts more than one frame time.
    EXPECT_GT(eVideo::s_nPrevPresentTime - start, period);
    EXPECT_LE(eVideo::s_nPrevPresentTime, OSGetTime());
    EXPECT_EQ(host::RetraceWaits(), waits);
    // SetUp left the index at 0, so the first present shows buffer 1.
    EXPECT_EQ(host::VIShownFrameBuffer(), eVideoPlatform::s_pBuffer[1]);

    // A frame that is already late goes at once.
    eVideo::s_nPrevPresentTime = OSGetTime() - 2 * period;
    const int64_t lateStart = OSGetTime();
    eVideo::Present();
    // A loose bound on purpose: Present takes some time of its own, and the check only has to rule
    // out a wait of a full frame time.
    EXPECT_LT(eVideo::s_nPrevPresentTime - lateStart, period);
    EXPECT_EQ(host::RetraceWaits(), waits);
}

TEST_F(eVideoTest, FlipPresentsDrawnFramesAndAdvancesTheClocks) {
    // The graphics layer's start-up runs the front end's black frames.
    host::SetTvFormat(VI_NTSC);
    // Preinitialize reaches the video layer through this pointer. It has to be set first, as the
    // black frames are flushed inside that call.
    eVideoPlatform::s_frontEnd.flush = &eVideo::Flush;
    eConfigWii config(nullptr);
    eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
    // The counters are set before Preinitialize because its frames already advance them: four
    // frames take 10 to 14 and the clock from 0 to 4 x 20 = 80.
    eVideo::s_nCurFrame = 10;
    eVideo::s_engineTime = cTimeValue(0);
    const u32 shown = host::VIFramesShown();
    const u32 copies = host::GXCalls(host::GXCall::kCopyDisp);

    ASSERT_TRUE(eVideoPlatform::Preinitialize());
    // Two flushes of two frames: each drawn, copied out, finished by the graphics
    // processor and shown, 20 ticks of engine time apiece.
    EXPECT_EQ(eVideo::s_nCurFrame, 14);
    EXPECT_EQ(static_cast<int>(eVideo::s_engineTime), 80);
    EXPECT_EQ(host::GXCalls(host::GXCall::kCopyDisp) - copies, 4u);
    EXPECT_GE(host::VIFramesShown() - shown, 4u);
    EXPECT_GE(host::GXDrawDoneTokensReached(), 4u);

    // More frames after start-up go the same way.
    eVideo::WaitForFinish();
    EXPECT_EQ(eVideo::s_nCurFrame, 16);
    EXPECT_EQ(static_cast<int>(eVideo::s_engineTime), 120);
}

// The video layer on its own, without the renderer's hooks: no frame ends, so none
// is shown (a flip would wait for one).
TEST_F(eVideoTest, WithoutTheRendererHooksNoFrameIsShown) {
    // Takes all the renderer's hooks away for one scope. The member initialisers read the hooks
    // before the constructor body clears them, and the destructor puts them back even when a
    // failed ASSERT leaves the test early. A hook added here has to be saved, cleared and
    // restored, or it stays active in the scope or is lost to later tests.
    struct eUnhooked {
        bool (*init)() = eVideoHooks::s_initialize;
        void (*uninit)() = eVideoHooks::s_uninitialize;
        int (*renderers)() = eVideoHooks::s_numRenderers;
        void (*empty)() = eVideoHooks::s_emptyFrame;
        void (*with)(void (*)(eDrawContext&)) = eVideoHooks::s_withDrawContext;
        bool (*begin)(eDrawContext&) = eVideoHooks::s_beginClearedFrame;
        void (*end)(eDrawContext&) = eVideoHooks::s_endFrame;
        void (*rate)(eDrawContext&, const wchar_t*, bool) = eVideoHooks::s_drawFrameRate;
        void (*viewport)(eDrawContext&, const eViewport*, bool) = eVideoHooks::s_setViewport;
        eUnhooked() {
            eVideoHooks::s_initialize = nullptr;
            eVideoHooks::s_uninitialize = nullptr;
            eVideoHooks::s_numRenderers = nullptr;
            eVideoHooks::s_emptyFrame = nullptr;
            eVideoHooks::s_withDrawContext = nullptr;
            eVideoHooks::s_beginClearedFrame = nullptr;
            eVideoHooks::s_endFrame = nullptr;
            eVideoHooks::s_drawFrameRate = nullptr;
            eVideoHooks::s_setViewport = nullptr;
        }
        ~eUnhooked() {
            eVideoHooks::s_initialize = init;
            eVideoHooks::s_uninitialize = uninit;
            eVideoHooks::s_numRenderers = renderers;
            eVideoHooks::s_emptyFrame = empty;
            eVideoHooks::s_withDrawContext = with;
            eVideoHooks::s_beginClearedFrame = begin;
            eVideoHooks::s_endFrame = end;
            eVideoHooks::s_drawFrameRate = rate;
            eVideoHooks::s_setViewport = viewport;
        }
    };
    // If the hooks were missing from the start, the checks inside the scope would hold without
    // proving anything about removing them.
    ASSERT_NE(eVideoHooks::s_withDrawContext, nullptr) << "the renderer installs them before the tests run";
    host::SetTvFormat(VI_NTSC);
    eVideoPlatform::s_frontEnd.flush = &eVideo::Flush;
    eConfigWii config(nullptr);
    eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
    eVideo::s_nCurFrame = 10;
    eVideo::s_engineTime = cTimeValue(0);
    const u32 copies = host::GXCalls(host::GXCall::kCopyDisp);
    {
        const eUnhooked unhooked;
        // Start-up itself must still succeed. Only the frames drop out, so neither the frame
        // counter nor the copy count moves.
        ASSERT_TRUE(eVideoPlatform::Preinitialize());
        EXPECT_EQ(eVideo::s_nCurFrame, 10) << "no black frame was shown";
        EXPECT_EQ(host::GXCalls(host::GXCall::kCopyDisp), copies);
        eVideo::WaitForFinish();
        EXPECT_EQ(eVideo::s_nCurFrame, 10);
        EXPECT_EQ(host::GXCalls(host::GXCall::kCopyDisp), copies);
    }
    // The scope has ended and the hooks are back, so the same call that did nothing above now
    // shows two frames, 10 to 12.
    eVideo::WaitForFinish();
    EXPECT_EQ(eVideo::s_nCurFrame, 12) << "the renderer's empty frames are shown";
    EXPECT_NE(eVideoHooks::s_withDrawContext, nullptr) << "restored";
}

// --- Display questions ---------------------------------------------------------------------

TEST_F(eVideoTest, PixelAspectByModeAndAspectRatio) {
    // The last mode is none of the three named ones and gets square pixels in both shapes. The
    // results are compared exactly, since the function hands back fixed values rather than
    // computed ones.
    struct {
        eVideo::eVideoMode mode;
        float wide, narrow;
    } cases[] = {
        {eVideo::kVideoModeNTSC, 1.3f, 0.95f},
        {eVideo::kVideoModeEURGB60, 1.3f, 0.95f},
        {eVideo::kVideoModePAL, 1.53f, 1.2f},
        {static_cast<eVideo::eVideoMode>(2), 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        eVideo::SetVideoMode(c.mode);
        eVideoPlatform::s_bWidescreen = true;
        EXPECT_TRUE(eVideo::IsWidescreen());
        EXPECT_EQ(eVideo::GetPixelAspect(), c.wide);
        eVideoPlatform::s_bWidescreen = false;
        EXPECT_EQ(eVideo::GetPixelAspect(), c.narrow);
    }
}

TEST_F(eVideoTest, AspectFitInsideOrCovering) {
    // Fitting inside keeps the side that limits the picture, and covering keeps the other one. For
    // 640 x 480 at 16:9, inside gives a height of 640 x 9 / 16 = 360 and covering gives a width of
    // 480 x 16 / 9 = 853.33. A zero height or a zero aspect returns the size as given instead of
    // dividing by it.
    struct {
        float w, h, aspect;
        bool cover;
        float outW, outH;
    } cases[] = {
        {640, 480, 16.0f / 9.0f, false, 640, 360},
        {640, 480, 16.0f / 9.0f, true, 853.333333f, 480},
        {640, 360, 4.0f / 3.0f, false, 480, 360},
        {640, 360, 4.0f / 3.0f, true, 640, 480},
        {640, 480, 4.0f / 3.0f, false, 640, 480},  // the same shape fits either way
        {640, 480, 4.0f / 3.0f, true, 640, 480},
        {640, 0, 4.0f / 3.0f, false, 640, 0},  // nothing to fit
        {640, 480, 0.0f, true, 640, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.aspect << (c.cover ? " cover" : ""));
        // Starting at -1 makes an output that was never written fail the comparison, including in
        // the cases that expect a zero.
        float w = -1, h = -1;
        eVideo::GetAspectWidthHeight(c.w, c.h, c.aspect, &w, &h, c.cover);
        EXPECT_NEAR(w, c.outW, 0.001f);
        EXPECT_NEAR(h, c.outH, 0.001f);
    }
}

TEST_F(eVideoTest, VirtualSizeScalesTheViewportsShareOfTheBuffer) {
    Buffer(640, 480, false);
    eVideo::SetVideoMode(eVideo::kVideoModeNTSC);
    const eViewport half(0, 0, 320, 480);
    float w = 0, h = 0;

    // Without a configuration, the viewport or the buffer as it is.
    eVideo::GetVirtualWidthHeight(&w, &h, &half, false);
    EXPECT_EQ(w, 320.0f);
    EXPECT_EQ(h, 480.0f);
    eVideo::GetVirtualWidthHeight(&w, &h, nullptr, false);
    EXPECT_EQ(w, 640.0f);
    EXPECT_EQ(h, 480.0f);

    eConfigWii config(nullptr);
    // A disabled virtual resolution changes nothing.
    config.virtualResolution.Set(1280, 960);
    // Had the disabled 1280 x 960 been used, half the buffer's width and all of its height would
    // have given 640 x 960.
    eVideo::GetVirtualWidthHeight(&w, &h, &half, false);
    EXPECT_EQ(w, 320.0f);
    EXPECT_EQ(h, 480.0f);

    // 640 x 480 virtual: half the buffer's width is 320 virtual units.
    config.virtualResolution.Set(640, 480);
    config.virtualResolution.enabled = true;
    config.virtualResolution.keepAspect = false;
    eVideo::GetVirtualWidthHeight(&w, &h, &half, false);
    EXPECT_EQ(w, 320.0f);
    EXPECT_EQ(h, 480.0f);

    // Kept aspect: 320 x 480 covering the viewport's shown shape, 320 x 0.95 / 480.
    config.virtualResolution.keepAspect = true;
    // The shown shape is 320 x 0.95 / 480 = 0.633, narrower than the 0.667 of 320 x 480. Covering
    // therefore keeps the width and raises the height to 320 / 0.633 = 505.26.
    eVideo::GetVirtualWidthHeight(&w, &h, &half, false);
    EXPECT_NEAR(w, 320.0f, 0.001f);
    EXPECT_NEAR(h, 505.263f, 0.01f);
    // Clamped to the virtual size only when both ask for it.
    eVideo::GetVirtualWidthHeight(&w, &h, &half, true);
    EXPECT_NEAR(h, 505.263f, 0.01f);
    config.virtualResolution.clampToBuffer = true;
    eVideo::GetVirtualWidthHeight(&w, &h, &half, true);
    EXPECT_EQ(w, 320.0f);
    EXPECT_EQ(h, 480.0f);

    // A widescreen display uses the wide settings, here disabled.
    eVideoPlatform::s_bWidescreen = true;
    // The narrow settings are still enabled, and with the wide pixel aspect of 1.3 they would have
    // given a width of 480 x 320 x 1.3 / 480 = 416. The plain 320 shows that they were not used.
    eVideo::GetVirtualWidthHeight(&w, &h, &half, true);
    EXPECT_EQ(w, 320.0f);
    EXPECT_EQ(h, 480.0f);

    // Before the buffers exist there is nothing to scale by.
    Buffer(0, 0, false);
    eVideo::GetVirtualWidthHeight(&w, &h, &half, false);
    EXPECT_EQ(w, 320.0f);
    EXPECT_EQ(h, 480.0f);
}

// Each switch puts back the value it found, not a fixed false. The inner one shows the difference,
// as leaving it must bring back the outer true.
TEST_F(eVideoTest, ExternalScreenSwitchIsScoped) {
    ASSERT_FALSE(eVideo::s_bExternalScreen);
    {
        eVideo::eSetExternalScreen outer(true);
        EXPECT_TRUE(eVideo::s_bExternalScreen);
        {
            eVideo::eSetExternalScreen inner(false);
            EXPECT_FALSE(eVideo::s_bExternalScreen);
        }
        EXPECT_TRUE(eVideo::s_bExternalScreen);
    }
    EXPECT_FALSE(eVideo::s_bExternalScreen);
}

TEST_F(eVideoTest, TextureCacheInvalidationReachesTheGraphicsProcessor) {
    BringUp(VI_NTSC);
    const u32 before = host::GXCalls(host::GXCall::kInvalidateTexAll);
    eVideo::InvalidateTextureCache();
    EXPECT_EQ(host::GXCalls(host::GXCall::kInvalidateTexAll) - before, 1u);
}

// --- Life ----------------------------------------------------------------------------------

TEST_F(eVideoTest, InitializeBringsUpTheRendererConfigurationAndTheModules) {
    eConfigWii config(nullptr);
    eEngine::eModuleFunctions saved = eEngine::GetModuleFunctions(eEngine::kInput);
    // Static storage lets the lambdas below use the flag without capturing it. It is cleared by
    // hand because a static keeps its value when the test is run again in the same process.
    static bool s_inputUp;
    s_inputUp = false;
    eEngine::eModuleFunctions input;
    // The assignment's value is also the result, so the module reports success as it marks itself
    // up.
    input.initialize = [] { return s_inputUp = true; };
    input.uninitialize = [] { s_inputUp = false; };
    ASSERT_TRUE(eEngine::SetModuleFunctions(eEngine::kInput, input));

    const char* line = cGetCommandLine();
    // The switch stands behind another argument and before a trailing blank, so it has to be found
    // within the line. The overlay flag is set to true first, which makes its going to false the
    // work of Initialize.
    cSetCommandLine("/level=one /NoFps ");
    eVideo::s_bDrawFPS = true;
    // Zeroed so that the thread checks below can only hold if Initialize writes both ids.
    eVideo::s_nRenderThreadId = eVideo::s_nUpdateThreadId = 0;
    EXPECT_TRUE(eVideo::Initialize());
    EXPECT_NE(eRendererConfig::s_pRendererConfig, nullptr);
    EXPECT_TRUE(s_inputUp);
    EXPECT_FALSE(eVideo::s_bDrawFPS);
    EXPECT_EQ(eVideo::GetRenderThreadId(), cThread::s_nPrimaryThreadId);
    EXPECT_EQ(eVideo::s_nUpdateThreadId, cThread::s_nPrimaryThreadId);

    // Uninitialize undoes both halves of the start: the module is taken down and the renderer
    // configuration is gone.
    eVideo::Uninitialize();
    EXPECT_FALSE(s_inputUp);
    EXPECT_EQ(eRendererConfig::s_pRendererConfig, nullptr);

    // A module that fails ends start-up with false.
    input.initialize = [] { return false; };
    ASSERT_TRUE(eEngine::SetModuleFunctions(eEngine::kInput, input));
    EXPECT_FALSE(eVideo::Initialize());

    // The command line and the module table are shared by the whole process, so later tests need
    // the former values back.
    cSetCommandLine(line);
    eEngine::SetModuleFunctions(eEngine::kInput, saved);
}

// The null renderer configuration matters as much as the false result: a start that fails here
// leaves no half-built object for later calls to find.
TEST_F(eVideoTest, InitializeFailsWithoutAnEngineConfigurationToSizeTheRendererPools) {
    ASSERT_EQ(eConfigBase::s_pInstance, nullptr);
    EXPECT_FALSE(eVideo::Initialize());
    EXPECT_EQ(eRendererConfig::s_pRendererConfig, nullptr);
}

// --- Frame-rate overlay --------------------------------------------------------------------

#if ENGINE_DEV
// The renderer configuration with a debug font whose page material is registered:
// "FPS: 0123456789." each one unit wider than the one before (so a quad names its
// character), advancing one more; lines 16 high.
class eVideoOverlayTest : public eVideoTest {
protected:
    // The position of a character here decides its glyph's width, so MakeFont and Drawn have to
    // use the same string. '2' is at index 6 and gets a width of 7 and an advance of 8.
    static constexpr const wchar_t* kChars = L"FPS:0123456789.";

    void SetUp() override {
        eVideoTest::SetUp();
        ASSERT_TRUE(eDisplayList::Initialize());
    }
    // The objects are deleted while the pool they came from still exists, as the pool is a member
    // and outlives TearDown.
    void TearDown() override {
        for (cBase* o : m_objects) delete o;
        eDisplayList::Uninitialize();
        eVideoTest::TearDown();
    }
    // Ids 1 and 2 are taken by the page and the font, so a test that makes further objects under
    // the same first word needs others.
    void MakeFont(eRendererConfig* config) {
        eMaterial* page = static_cast<eMaterial*>(eMaterial::New(&pool, nullptr));
        page->SetGUID(cGUID(0x7E25D000u, 1));
        ASSERT_TRUE(cManager::Add(page));
        m_objects.push_back(page);
        eFont* font = static_cast<eFont*>(eFont::New(&pool, nullptr));
        font->SetGUID(cGUID(0x7E25D000u, 2));
        ASSERT_TRUE(cManager::Add(font));
        m_objects.push_back(font);
        cArray<cHandleT<eMaterial>> pages;
        pages.InsertAt(0, cHandleT<eMaterial>(page));
        font->SetPageMaterials(pages);
        std::vector<eFontCharKern> sorted;
        for (int i = 0; kChars[i]; ++i) {
            eFontCharKern k;
            k.character = kChars[i];
            k.width = static_cast<unsigned char>(i + 1);
            k.height = 12;
            k.advance = static_cast<unsigned char>(i + 2);
            sorted.push_back(k);
        }
        eFontCharKern blank;
        blank.character = L' ';
        blank.advance = 5;
        sorted.push_back(blank);
        // kChars is not in character order: the full stop comes last there but sorts before the
        // digits. The glyphs are handed to the font sorted by character.
        std::sort(sorted.begin(), sorted.end(),
                  [](const eFontCharKern& a, const eFontCharKern& b) { return a.character < b.character; });
        cArray<eFontCharKern> glyphs;
        for (const eFontCharKern& k : sorted) glyphs.InsertAt(glyphs.GetSize(), k);
        font->SetGlyphs(glyphs);
        font->Reset(&pool, false);
        config->m_debugFont = font;
    }
    // The characters of the quads recorded so far.
    static std::wstring Drawn(std::vector<fixture::RecordedQuad>* quads = nullptr) {
        std::wstring s;
        for (const auto& block : fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList))
            for (const fixture::RecordedQuad& q : block) {
                const int width = static_cast<int>(q.Right() - q.Left() + 0.5f);
                s += width >= 1 && width <= 15 ? kChars[width - 1] : L'?';
                if (quads) quads->push_back(q);
            }
        return s;
    }

    cDynamicMemPool pool{"VideoOverlayTest", 1u << 15, cMemAllocator::kTolerateFailure, 1.0f};

private:
    std::vector<cBase*> m_objects;
};

TEST_F(eVideoOverlayTest, TheOverlayPrintsTheFrameRateInsideTheSafeFrame) {
    eConfigWii config(nullptr);
    ASSERT_TRUE(eRendererConfig::Initialize());
    MakeFont(eRendererConfig::s_pRendererConfig);
    cTimeInitialize();
    BringUp(VI_NTSC);  // 640 x 480, NTSC
    eVideoPlatform::s_bWidescreen = false;
    eVideo::s_bDrawFPS = true;
    // 40 ms between the last two flips.
    eVideo::s_nPrevTime = 1000;
    // A twenty-fifth of the timer's clock is 40 ms, so the rate printed is 25.00.
    eVideo::s_nCurTime = 1000 + OS_TIMER_CLOCK / 25;

    eDrawContext dc;
    eVideo::Draw(dc);
    std::vector<fixture::RecordedQuad> quads;
    EXPECT_EQ(Drawn(&quads), L"FPS:25.00");
    // Screen half extents 320 x 240 / 0.95 = 252.63; insets floor(0.5 x 252.63 x 0.15)
    // = 18. The line (16 high) ends at the inset below the top; glyphs stand on its
    // bottom.
    ASSERT_FALSE(quads.empty());
    // The origin is the middle of the screen, so the left edge is -320 and the inset of 18 puts
    // the first glyph at -302.
    EXPECT_FLOAT_EQ(quads[0].Left(), -302.0f);
    EXPECT_NEAR(quads[0].Bottom(), 240.0f / 0.95f - 18.0f - 16.0f, 0.001f);
    EXPECT_EQ(quads[0].v[0].colour, 0xFFFFFFFFu);

    // Two flips at the same moment give no rate.
    eDisplayList::Flip();
    eDisplayList::Flip();
    // The interval is now zero and cannot be divided by; the overlay has to print 0.00 instead.
    eVideo::s_nCurTime = eVideo::s_nPrevTime;
    eDrawContext same;
    eVideo::DrawFPS(same);
    EXPECT_EQ(Drawn(), L"FPS:0.00");
}

TEST_F(eVideoOverlayTest, ASlowFrameGetsTheOverlayMaterialBehindItsText) {
    eConfigWii config(nullptr);
    ASSERT_TRUE(eRendererConfig::Initialize());
    eRendererConfig* rc = eRendererConfig::s_pRendererConfig;
    MakeFont(rc);
    // Unlike MakeFont's objects, these two are created through the renderer configuration and are
    // not put in m_objects, so TearDown's loop does not delete them.
    auto* t = static_cast<eMaterialTemplate*>(rc->CreateObject(eMaterialTemplate::Type(), cGUID(0x7E25D000u, 3), false, 0, false));
    auto* backing = static_cast<eMaterial*>(rc->CreateObject(eMaterial::Type(), cGUID(0x7E25D000u, 4), false, 0, false));
    ASSERT_NE(backing, nullptr);
    backing->m_template = cHandleT<eMaterialTemplate>(t);
    rc->m_frameRateMaterial = backing;
    cTimeInitialize();
    BringUp(VI_NTSC);
    eVideoPlatform::s_bWidescreen = false;
    eVideo::s_bDrawFPS = true;
    // At the 30 Hz rate the threshold is 29.97 - 1 frames a second: 25 is below it.
    eVideo::s_nPrevTime = 1000;
    eVideo::s_nCurTime = 1000 + OS_TIMER_CLOCK / 25;
    eDrawContext dc;
    eVideo::DrawFPS(dc);
    auto blocks = fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList);
    // The order of the blocks is the order of drawing: the backing quad must be recorded before
    // the text to lie behind it.
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(blocks[0].size(), 1u);
    const fixture::RecordedQuad& quad = blocks[0][0];
    const fixture::RecordedQuad& first = blocks[1].front();
    const fixture::RecordedQuad& last = blocks[1].back();
    // One unit beyond the measured text on every side; the text is 16 high.
    EXPECT_FLOAT_EQ(quad.Left(), first.Left() - 1.0f);
    EXPECT_FLOAT_EQ(quad.Bottom(), first.Bottom() - 1.0f);
    EXPECT_FLOAT_EQ(quad.Top(), first.Bottom() + 16.0f + 1.0f);
    // Only a lower bound, since a glyph advances one unit more than it is wide and the measured
    // text need not end at the last quad's edge.
    EXPECT_GT(quad.Right(), last.Right());
    for (const fixture::RecordedVertex& v : quad.v) EXPECT_EQ(v.colour, 0xFFFF0000u);

    // 50 a second is fast enough: the text alone.
    eDisplayList::Flip();
    eDisplayList::Flip();
    // s_nPrevTime is still 1000, so the interval is 20 ms. The material stays assigned, which
    // leaves the rate, now above 28.97, as the only reason for the backing to go.
    eVideo::s_nCurTime = 1000 + OS_TIMER_CLOCK / 50;
    eDrawContext fast;
    eVideo::DrawFPS(fast);
    EXPECT_EQ(fixture::ReadListQuads(*eDisplayList::s_pCurDisplayList).size(), 1u);
    EXPECT_EQ(Drawn(), L"FPS:50.00");
}

// The conditions are supplied one after another, so each step fails for a single reason. No flip
// is needed between them, because every step expects the list to be still empty.
TEST_F(eVideoOverlayTest, TheOverlayNeedsItsSwitchARendererConfigurationAndItsFont) {
    eConfigWii config(nullptr);
    Buffer(640, 480, false);
    eVideo::s_bDrawFPS = true;
    eDrawContext none;
    eVideo::Draw(none);
    EXPECT_EQ(Drawn(), L"");  // no renderer configuration yet

    ASSERT_TRUE(eRendererConfig::Initialize());
    eRendererConfig::s_pRendererConfig->m_debugFont = cHandleT<eFont>();  // whatever the disc names
    eVideo::Draw(none);
    EXPECT_EQ(Drawn(), L"");  // no debug font

    MakeFont(eRendererConfig::s_pRendererConfig);
    // The configuration and the font are both present by now, so only the switch can keep the text
    // away.
    eVideo::s_bDrawFPS = false;
    eDrawContext off;
    eVideo::Draw(off);
    EXPECT_EQ(Drawn(), L"");
}
#endif

}  // namespace
