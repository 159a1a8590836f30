// A map visit's frames over maps read from their files, in both frame modes: the
// scaled game clock and its wrap, pausing, the start's events and the teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "audio/eSound.h"
#include "core/cFile.h"
#include "core/cThread.h"
#include "game/gcFrameTimes.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcScriptNodeHooks.h"
#include "platform/eConfigBase.h"
#include "platform/eVideo.h"
#include "sdk/host_cputime.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/GameWriter.h"

namespace gcmapframe_test {

using namespace maptest;

constexpr uint32_t kMap = 0x71;
constexpr int kMapTag = 100;  // map events mark 100 + their index; game events their index
constexpr int kFrameTicks = 20;

// Runs once at the start of each frame's game update: the frame number from 1.
std::function<void(int)> s_onFrame;
int s_nFrames = 0;
float FrameHook(int state, int button, int) {
    // The game asks for state 9 of button 14 once a frame.
    if (state == 9 && button == 14) {
        ++s_nFrames;
        if (s_onFrame) s_onFrame(s_nFrames);
    }
    return 0.0f;
}

bool s_bPausing = false;
bool Pausing() { return s_bPausing; }

struct ViewportUpdate {
    bool mapPaused;
    bool onlyInterfaces;
};
std::vector<ViewportUpdate> s_viewportUpdates;
void RecordViewportUpdate(cTimeValue, bool mapPaused, bool onlyInterfaces) {
    s_viewportUpdates.push_back({mapPaused, onlyInterfaces});
}

// The audio step asks for its listeners every frame it runs.
int s_nListenerQueries = 0;
int CountListenerQuery(mOCS*, mVec3*, int) {
    ++s_nListenerQueries;
    return 0;
}

class gcMapFrameTest : public MapTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MapTest::SetUp();
        fixture::GameBlock g;
        g.maps = {{0, kMap}};
        g.event = [](fixture::DataFileWriter& w, int index) { MarkEvent(w, index); };
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
        fixture::MapBlock m;
        m.event = [](fixture::DataFileWriter& w, int index) { MarkEvent(w, kMapTag + index); };
        WriteMap(0, kMap, m, gcConfig::kPresetNoRegions);

        m_updateTime = eConfigBase::s_updateTime;
        m_platform = cFile::s_nTargetPlatformId;
        m_controllerState = gcScriptNodeHooks::s_controllerState;
        m_pausesGame = gcInterfaceHooks::s_pausesGame;
        m_viewportsUpdateAll = gcInterfaceHooks::s_viewportsUpdateAll;
        m_getListeners = gcInterfaceHooks::s_getListeners;
        gcInterfaceHooks::s_getListeners = &CountListenerQuery;
        s_nListenerQueries = 0;
        eConfigBase::s_updateTime = kFrameTicks;
        cFile::s_nTargetPlatformId = 0;
        gcScriptNodeHooks::s_controllerState = &FrameHook;
        s_onFrame = nullptr;
        s_nFrames = 0;
        s_bPausing = false;
        s_viewportUpdates.clear();
        eVideo::s_gameTime = 0;
        // The game configuration chooses the frame mode.
        m_prevConfig = gcConfig::s_pInstance;
        m_config = new (cMemPool::GetGlobalPool(), __FILE__, __LINE__) gcConfig(nullptr);
        m_config->bThreadedRendering = GetParam();
    }
    void TearDown() override {
        s_onFrame = nullptr;
        eConfigBase::s_updateTime = m_updateTime;
        cFile::s_nTargetPlatformId = m_platform;
        gcScriptNodeHooks::s_controllerState = m_controllerState;
        gcInterfaceHooks::s_pausesGame = m_pausesGame;
        gcInterfaceHooks::s_viewportsUpdateAll = m_viewportsUpdateAll;
        gcInterfaceHooks::s_getListeners = m_getListeners;
        gcConfig::s_fUpdateTimeScale = 1.0f;
        eVideo::s_gameTime = 0;
        delete m_config;
        gcConfig::s_pInstance = m_prevConfig;
        MapTest::TearDown();
    }

    // The map loaded from its file; the frame hook goes on only now, so that the
    // loading screen's frames are not counted.
    gcMap* Load() {
        gcMap* map = gcMap::LoadBackground(cGUIDT<gcMap>(cGUID(0, kMap)), cGUIDT<gcLoadingScreen>(), 1);
        EXPECT_NE(map, nullptr);
        EXPECT_EQ(gcConfig::s_pInstance, m_config);
        s_nFrames = 0;
        MarkLog().clear();
        return map;
    }
    // A visit whose frame `last` asks the map to exit.
    void Visit(gcMap* map, int last) {
        const std::function<void(int)> before = s_onFrame;
        s_onFrame = [map, last, before](int frame) {
            if (before) before(frame);
            if (frame == last) map->SetExit();
        };
        map->Run();
        s_onFrame = nullptr;
        game->DeleteMap();
    }
    // Frames the pipelined mode runs before the first drawn one.
    int Priming() const { return GetParam() ? 1 : 0; }
    static bool Logged(int tag) { return std::count(MarkLog().begin(), MarkLog().end(), tag) > 0; }

private:
    gcConfig* m_config = nullptr;
    gcConfig* m_prevConfig = nullptr;
    cTimeValue m_updateTime;
    int m_platform = 0;
    float (*m_controllerState)(int, int, int) = nullptr;
    bool (*m_pausesGame)() = nullptr;
    void (*m_viewportsUpdateAll)(cTimeValue, bool, bool) = nullptr;
    int (*m_getListeners)(mOCS*, mVec3*, int) = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Modes, gcMapFrameTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Pipelined" : "SingleThreaded";
                         });

TEST(gcMapFrameTime, ScaledFrameTimeRoundsHalvesUpAndStopsForScalesThatMakeNoSense) {
    struct Case {
        float scale;
        int ticks;
        int want;
    } cases[] = {
        {1.0f, 20, 20},
        {0.5f, 20, 10},
        {0.5f, 21, 11},  // 10.5 rounds away from 0
        {0.25f, 10, 3},  // 2.5
        {2.0f, 20, 40},
        {0.0f, 20, 0},
        {-1.0f, 20, 0},
        {-0.0f, 20, 0},
        {std::numeric_limits<float>::quiet_NaN(), 20, 0},
        {std::numeric_limits<float>::infinity(), 20, 0},
        {3.0e9f, 20, std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(static_cast<int>(gcMap::ScaledFrameTime(c.scale, c.ticks)), c.want);
    }
}

TEST(gcMapFrameTime, TheGameClockBoundIsAnHourExceptOnPlatform7AndNothingForUnknownIds) {
    const int cases[][2] = {{0, 2160000}, {6, 2160000}, {7, 72000}, {9, 2160000}, {10, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(gcMap::GetGameTimeBound(c[0]), c[1]) << c[0];
}

using gcMapMessageTest = MapTest;

TEST_F(gcMapMessageTest, APassEndsItsHalfWithAZeroBitAndLaterPostsGoToTheOtherHalf) {
    gcMap* map = game->CreateMap(cGUID(0, kMap), gcConfig::kPresetNoRegions);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetMessageBuffer(), nullptr);
    const int half = map->GetMessageStream().GetSize();
    ASSERT_GT(half, 0);
    unsigned char* const first = map->GetMessageBuffer();
    // Nothing queued: nothing to switch.
    map->ProcessQueuedEntityMessages();
    EXPECT_EQ(map->GetMessageHalf(), 0);
    // Five set bits, least significant first; the pass's terminating 0 follows them.
    for (int i = 0; i < 5; ++i) map->GetMessageStream().Write(true);
    first[0] |= 0x20;  // a stale bit where the terminator goes
    map->ProcessQueuedEntityMessages();
    EXPECT_EQ(first[0] & 0x3F, 0x1F);
    EXPECT_EQ(map->GetMessageHalf(), 1);
    EXPECT_EQ(map->GetMessageStream().GetCurrentOffset(), 0);
    EXPECT_EQ(map->GetMessageStream().GetBuffer(), first + half);
    // A post during delivery lands in the second half and is taken by the next frame,
    // which switches back.
    map->GetMessageStream().Write(true);
    EXPECT_EQ(first[half] & 0x1, 0x1);
    map->ProcessQueuedEntityMessages();
    EXPECT_EQ(map->GetMessageHalf(), 0);
    EXPECT_EQ(map->GetMessageStream().GetBuffer(), first);
    game->DeleteMap();
}

TEST_P(gcMapFrameTest, HalfTimeScaleAdvancesTheClockTenTicksAFrameAndTheTeardownPutsItAllBack) {
    gcMap* map = Load();
    ASSERT_NE(map, nullptr);
    gcConfig::s_fUpdateTimeScale = 0.5f;
    std::vector<int> clock;
    s_onFrame = [&](int) {
        clock.push_back(eVideo::s_gameTime);
        // Split screen is left on, for the teardown to switch off.
        eVideo::EnableSplitScreen(true);
    };
    Visit(map, 4);
    // Each frame's update comes after the next frame's hook sees the clock.
    EXPECT_EQ(clock, (std::vector<int>{0, 10, 20, 30}));
    EXPECT_EQ(gcConfig::s_fUpdateTimeScale, 1.0f);
    EXPECT_EQ(static_cast<int>(eVideo::s_gameTime), 0);
    EXPECT_FALSE(eVideo::IsSplitScreen());
}

TEST_P(gcMapFrameTest, ANegativeOrNaNTimeScaleStopsTheClock) {
    for (float scale : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(scale);
        gcMap* map = Load();
        ASSERT_NE(map, nullptr);
        eVideo::s_gameTime = 100;
        gcConfig::s_fUpdateTimeScale = scale;
        std::vector<int> clock;
        s_onFrame = [&](int) { clock.push_back(eVideo::s_gameTime); };
        Visit(map, 3);
        EXPECT_EQ(clock, (std::vector<int>{100, 100, 100}));
    }
}

TEST_P(gcMapFrameTest, TheClockWrapsToZeroOnTheFrameItWouldPassAnHour) {
    gcMap* map = Load();
    ASSERT_NE(map, nullptr);
    eVideo::s_gameTime = 2160000 - 40;
    std::vector<int> clock;
    s_onFrame = [&](int) { clock.push_back(eVideo::s_gameTime); };
    Visit(map, 5);
    // Reaching the bound keeps it; passing it starts again at 0.
    EXPECT_EQ(clock, (std::vector<int>{2159960, 2159980, 2160000, 0, 20}));
}

TEST_P(gcMapFrameTest, APausedMapHoldsItsClockButUpdatesTheViewportsAndExitsOnlyOnceUnpaused) {
    gcInterfaceHooks::s_pausesGame = &Pausing;
    gcInterfaceHooks::s_viewportsUpdateAll = &RecordViewportUpdate;
    gcMap* map = Load();
    ASSERT_NE(map, nullptr);
    std::vector<int> clock;
    std::vector<int> muted;
    s_onFrame = [&](int frame) {
        clock.push_back(eVideo::s_gameTime);
        muted.push_back(eSound::s_nMuteAll3D);
        // A dialog pauses frames 2 to 5; the exit is asked for in frame 3.
        if (frame == 2) s_bPausing = true;
        if (frame == 3) map->SetExit();
        if (frame == 6) s_bPausing = false;
    };
    map->Run();
    game->DeleteMap();
    // Ended by the first unpaused frame after the exit.
    EXPECT_EQ(s_nFrames, 6);
    EXPECT_EQ(clock, (std::vector<int>{0, 20, 20, 20, 20, 20}));
    EXPECT_EQ(muted, (std::vector<int>{0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(eSound::s_nMuteAll3D, 0);
    EXPECT_EQ(std::count(MarkLog().begin(), MarkLog().end(), int{gcGame::kOnGamePaused}), 1);
    EXPECT_EQ(std::count(MarkLog().begin(), MarkLog().end(), int{gcGame::kOnGameUnpaused}), 1);
    // The viewports update every frame, only their interfaces while paused.
    ASSERT_EQ(s_viewportUpdates.size(), 6u);
    std::vector<bool> onlyInterfaces;
    for (const ViewportUpdate& u : s_viewportUpdates) {
        EXPECT_FALSE(u.mapPaused);
        onlyInterfaces.push_back(u.onlyInterfaces);
    }
    EXPECT_EQ(onlyInterfaces, (std::vector<bool>{false, true, true, true, true, false}));
    EXPECT_EQ(s_nListenerQueries, 6) << "audio runs in paused frames too";
}

TEST_P(gcMapFrameTest, TheStartAppliesTheGameThenTheMapEventsAndTheEndTheMapThenTheGame) {
    gcMap* map = Load();
    ASSERT_NE(map, nullptr);
    Visit(map, 1);
    const std::vector<int> want = {gcGame::kOnMapStarted,         kMapTag + gcMap::kOnMapStarted,
                                   kMapTag + gcMap::kOnRegionsLoaded, gcGame::kOnRegionsLoaded,
                                   kMapTag + gcMap::kOnMapEnded,    gcGame::kOnMapEnded};
    std::vector<int> seen;
    for (int tag : MarkLog())
        if (std::find(want.begin(), want.end(), tag) != want.end()) seen.push_back(tag);
    EXPECT_EQ(seen, want);
}

TEST_P(gcMapFrameTest, WithTheInitialCinematicStartingTheMapsStartAndRegionEventsDoNotRun) {
    gcMap* map = Load();
    ASSERT_NE(map, nullptr);
    game->SetFlags(game->GetFlags() | gcGame::kFlagInitialCinematic);
    Visit(map, 1);
    EXPECT_TRUE(Logged(gcGame::kOnMapStarted));
    EXPECT_FALSE(Logged(kMapTag + gcMap::kOnMapStarted));
    EXPECT_FALSE(Logged(kMapTag + gcMap::kOnRegionsLoaded));
    EXPECT_FALSE(Logged(gcGame::kOnRegionsLoaded));
    EXPECT_TRUE(Logged(kMapTag + gcMap::kOnMapEnded));
}

TEST_P(gcMapFrameTest, AMapExitingAtItsStartSkipsTheStartEventsAndEndsAfterOneFrame) {
    gcMap* map = Load();
    ASSERT_NE(map, nullptr);
    map->SetExit();
    map->Run();
    game->DeleteMap();
    EXPECT_EQ(s_nFrames, 1 + Priming());
    EXPECT_FALSE(Logged(gcGame::kOnMapStarted));
    EXPECT_FALSE(Logged(kMapTag + gcMap::kOnMapStarted));
    EXPECT_EQ(MarkLog(), (std::vector<int>{kMapTag + gcMap::kOnMapEnded, gcGame::kOnMapEnded}));
}

TEST_P(gcMapFrameTest, TheVisitsFlagsGoFromStartedAndRunningToNeither) {
    gcMap* map = Load();
    ASSERT_NE(map, nullptr);
    unsigned int during = 0;
    map->SetFlag(gcMap::kFlagServerMapStarted, true);
    bool ran = false;
    s_onFrame = [&](int frame) {
        during = map->GetFlags();
        if (frame == 1) map->SetExit();
        ran = true;
    };
    map->Run();
    EXPECT_TRUE(ran);
    EXPECT_EQ(during & (gcMap::kFlagStarted | gcMap::kFlagRunning), gcMap::kFlagStarted | gcMap::kFlagRunning);
    EXPECT_EQ(map->GetFlags() & (gcMap::kFlagStarted | gcMap::kFlagRunning | gcMap::kFlagServerMapStarted), 0u);
    game->DeleteMap();
}

TEST_P(gcMapFrameTest, TheVisitLeavesTheMainThreadAsItFoundItAndTheRenderThreadIdOnIt) {
    gcMap* map = Load();
    ASSERT_NE(map, nullptr);
    ASSERT_FALSE(eVideo::IsMarkedRenderThread());
    // As start-up leaves it: the main thread draws.
    eVideo::SetRenderThreadId(cThread::GetCurrentThreadId());
    Visit(map, 2);
    EXPECT_FALSE(eVideo::IsMarkedRenderThread()) << "the draw role goes back with the visit";
    EXPECT_EQ(eVideo::GetRenderThreadId(), cThread::GetCurrentThreadId());
}

// The exit report's frame times: every update is timed, including the pipelined
// mode's priming frame; every draw too, on whichever thread draws. Frame 3's update
// is made to use 2 ms more of its thread's processor time.
TEST_P(gcMapFrameTest, FrameTimesCountEachUpdateAndDrawAndSeeTheUpdatesTime) {
    gcMap* map = Load();
    ASSERT_NE(map, nullptr);
    gcFrameTimes::Reset();
    s_onFrame = [](int frame) {
        if (frame != 3) return;
        const double start = HostThreadCpuSeconds();
        while (HostThreadCpuSeconds() - start < 0.002) {
        }
    };
    Visit(map, 6);
    EXPECT_EQ(s_nFrames, 6);
    const gcFrameTimes::gcFrameStat update = gcFrameTimes::GetUpdate();
    const gcFrameTimes::gcFrameStat draw = gcFrameTimes::GetDraw();
    EXPECT_EQ(update.frames, 6);
    // Single-threaded, the exit frame is not drawn; pipelined, the priming frame.
    EXPECT_EQ(draw.frames, 5);
    EXPECT_GE(update.peak, 0.002);
    EXPECT_LT(update.peak, 10.0);
    EXPECT_GE(update.total, update.peak);
    EXPECT_GE(draw.total, draw.peak);
    EXPECT_GE(draw.peak, 0.0);
    gcFrameTimes::Reset();
}

}  // namespace gcmapframe_test
