// The game's movie player over small movies written with the movie writer: results,
// sounds paused around it, the skip after one second, the pause behind game-pausing
// dialogs, the overlay cinematic, and the hand-over of the render-thread role.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicInstance.h"
#include "game/gcCinematicUIHooks.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "game/gcScriptNodeHooks.h"
#include "platform/shell/eHomeButton.h"
#include "platform/eMovie.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "render/eRenderLoop.h"
#include "sdk/vi.h"
#include "sdk/ai.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_vi.h"
#include "tests/game/CinematicFixture.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/ThpWriter.h"

namespace {

using namespace maptest;

constexpr OSTime kMovieOSTicksPerSecond = 60750000;

void MovieAudioOutput() {}

// The video layer as the movie player's own tests bring it up; a game made and
// loaded in its pool.
class gcGameMovieTest : public gamefixture::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        fixture::ResetVideoHost();
        eVideo::s_bPresentTimeSet = false;
        eVideoPlatform::s_nCurBuffer = 0;
        ASSERT_TRUE(fixture::BringUpVideo(VI_NTSC));
        // This thread draws, unless a test hands drawing to another.
        m_renderThread = eVideo::GetRenderThreadId();
        eVideo::SetRenderThreadId(cThread::GetCurrentThreadId());
        MarkLog().clear();
        tGameMark::s_onRun = nullptr;
        game = gcGame::Create();
        ASSERT_NE(game, nullptr);
        fixture::GameBlock g;
        g.event = [](fixture::DataFileWriter& w, int index) { MarkEvent(w, index); };
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
        eHomeButton::ResetForTest();
        eMovie::s_nPauseCount = 0;
        // The audio output the player mixes into, stepped by hand.
        host::ResetAI();
        host::SetAIManualStepping(true);
        AIInit(nullptr);
        AIRegisterDMACallback(&MovieAudioOutput);
        m_controllerState = gcScriptNodeHooks::s_controllerState;
        m_pausing = gcCinematicUIHooks::s_pausingDialogCount;
        s_nFrames = 0;
        s_onFrame = nullptr;
        s_nPausing = 0;
        gcScriptNodeHooks::s_controllerState = [](int state, int button, int) {
            if (state == 9 && button == 14) {
                // Asked once in every game update: once a movie frame.
                ++s_nFrames;
                host::AdvanceClock(kMovieOSTicksPerSecond / 10);
                if (s_onFrame) s_onFrame();
            }
            if (state == 0 && button == 40) return s_bSkipPressed ? 1.0f : 0.0f;
            return 0.0f;
        };
        gcCinematicUIHooks::s_pausingDialogCount = [] { return s_nPausing; };
        s_bSkipPressed = false;
        // The clock moves only by the frames' steps; retraces do not wait for it.
        m_retrace = host::GetRetraceClock();
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        host::SetClockFrozen(true);
    }
    void TearDown() override {
        host::SetClockFrozen(false);
        host::SetRetraceClock(m_retrace);
        gcScriptNodeHooks::s_controllerState = m_controllerState;
        gcCinematicUIHooks::s_pausingDialogCount = m_pausing;
        gcCinematicInstance::StopAll(true);
        gcCinematicInstance::FreeAllDestroyed();
        delete data;
        eMovie::s_nPauseCount = 0;
        eHomeButton::ResetForTest();
        host::ResetAI();
        gcBackgroundLoader::Get().OnExit();
        eVideo::SetRenderThreadId(m_renderThread);
        eVideoPlatform::FreeBuffers();
        saved.Restore();
        eVideo::s_bPresentTimeSet = false;
        host::ResetGX();
        host::ResetVI();
        GameTest::TearDown();
    }
    void WriteMovie(const char* name, int frames) {
        thp::Movie movie;
        movie.width = movie.height = 16;
        for (int i = 0; i < frames; ++i) movie.pictures.emplace_back(16 * 16 * 3, static_cast<uint8_t>(40 + 5 * i));
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(thp::Write(movie, bytes, nullptr, &error)) << error;
        disc.Write(std::string("Movies/") + name + ".thp", bytes);
    }
    int Play(const char* name, gcCinematic* cinematic = nullptr) {
        return game->PlayMovie(name, true, cinematic, cGUIDT<gcStreamedCinematic>(), cHandle(), 0.0f);
    }
    gcCinematic* Cinematic(const std::vector<int>& ticks) {
        if (!data) data = new cinematictest::CinematicSet(&disc);
        fixture::CinematicData cd;
        for (int t : ticks) {
            fixture::CinematicEventData e;
            e.ticks = t;
            cd.events.push_back(e);
        }
        gcCinematic* c = data->Make<gcCinematic>();
        fixture::DataFileWriter w;
        fixture::WriteCinematicBlock(w, cd);
        EXPECT_TRUE(data->ReadInto(c, w.Finish()));
        return c;
    }
    static int Count(int tag) { return static_cast<int>(std::count(MarkLog().begin(), MarkLog().end(), tag)); }

    gcGame* game = nullptr;
    fixture::SavedVideo saved;
    static int s_nFrames;
    static int s_nPausing;
    static bool s_bSkipPressed;
    static std::function<void()> s_onFrame;
    cinematictest::CinematicSet* data = nullptr;

private:
    float (*m_controllerState)(int, int, int) = nullptr;
    int (*m_pausing)() = nullptr;
    host::RetraceClock m_retrace = host::RetraceClock::kRealTime;
    unsigned int m_renderThread = 0;
};

int gcGameMovieTest::s_nFrames = 0;
int gcGameMovieTest::s_nPausing = 0;
bool gcGameMovieTest::s_bSkipPressed = false;
std::function<void()> gcGameMovieTest::s_onFrame;

TEST_F(gcGameMovieTest, AnUnknownMovieGivesZeroWithSoundsResumed) {
    const int paused = eAudio::s_nAllPausedCount;
    EXPECT_EQ(Play("missing"), gcGame::kMovieNotOpened);
    EXPECT_EQ(eAudio::s_nAllPausedCount, paused);
    EXPECT_EQ(s_nFrames, 0);
}

TEST_F(gcGameMovieTest, ACallWhileAMovieIsPausedIsRefused) {
    WriteMovie("clip", 5);
    const int paused = eAudio::s_nAllPausedCount;
    // A movie paused behind a pause dialog.
    eMovie::s_nPauseCount = 1;
    EXPECT_EQ(Play("clip"), gcGame::kMovieRefused);
    EXPECT_EQ(eAudio::s_nAllPausedCount, paused) << "nothing else happened";
    EXPECT_EQ(s_nFrames, 0);
    eMovie::s_nPauseCount = 0;
    EXPECT_EQ(Play("clip"), gcGame::kMoviePlayed);
    EXPECT_EQ(s_nFrames, 4) << "one loop pass for each frame after the first";
}

TEST_F(gcGameMovieTest, ASkipPressInTheFirstSecondIsIgnoredOneAfterItEndsTheMovie) {
    WriteMovie("clip", 30);
    // Held only through the first second (ten frames of 0.1 s): the movie plays on.
    s_onFrame = [] { s_bSkipPressed = s_nFrames <= 10; };
    EXPECT_EQ(Play("clip"), gcGame::kMoviePlayed);
    EXPECT_EQ(s_nFrames, 29);
    // Held throughout: first seen past one second in pass 11 (1.1 s), and the movie
    // ends at the start of the next pass.
    s_nFrames = 0;
    s_onFrame = [] { s_bSkipPressed = true; };
    EXPECT_EQ(Play("clip"), gcGame::kMovieSkipped);
    EXPECT_EQ(s_nFrames, 12);
}

TEST_F(gcGameMovieTest, AGamePausingDialogPausesTheMovieUntilItCloses) {
    WriteMovie("clip", 8);
    static std::vector<bool> pausedAtFrame;
    static int checks = 0;
    pausedAtFrame.clear();
    checks = 0;
    s_onFrame = [] {
        pausedAtFrame.push_back(eMovie::IsPaused());
        if (s_nFrames == 3) s_nPausing = 1;
    };
    gcCinematicUIHooks::s_pausingDialogCount = [] {
        // While paused, the dialog closes after a few looks at it.
        if (eMovie::IsPaused() && ++checks == 5) s_nPausing = 0;
        return s_nPausing;
    };
    EXPECT_EQ(Play("clip"), gcGame::kMoviePlayed);
    EXPECT_EQ(checks, 5);
    EXPECT_FALSE(eMovie::IsPaused());
    // Seven passes of the movie's own loop; every other frame ran in the pause's
    // full-screen loop, with the movie paused.
    const long paused = std::count(pausedAtFrame.begin(), pausedAtFrame.end(), true);
    EXPECT_GT(paused, 0);
    EXPECT_EQ(s_nFrames - paused, 7) << "the movie went on to its end";
    EXPECT_FALSE(pausedAtFrame.back()) << "resumed";
}

TEST_F(gcGameMovieTest, TheOverlayCinematicMayEndFirstOrIsStoppedWithTheMovie) {
    WriteMovie("clip", 12);
    // Events at 0 and 20 ticks: over within a few frames of the movie.
    EXPECT_EQ(Play("clip", Cinematic({0, 20})), gcGame::kMoviePlayed);
    EXPECT_EQ(s_nFrames, 11) << "the movie went on without its overlay";
    EXPECT_EQ(Count(gcGame::kOnCinematicStarted), 1);
    EXPECT_EQ(Count(gcGame::kOnCinematicEnded), 1);
    EXPECT_EQ(gcCinematicInstance::GetFirstActive(), nullptr);
    EXPECT_EQ(gcCinematicInstance::GetFirstDestroyed(), nullptr);
    MarkLog().clear();
    // A long one is stopped when the movie ends.
    EXPECT_EQ(Play("clip", Cinematic({0, 60000})), gcGame::kMoviePlayed);
    EXPECT_EQ(Count(gcGame::kOnCinematicEnded), 1);
    EXPECT_EQ(gcCinematicInstance::GetFirstActive(), nullptr);
    EXPECT_EQ(gcCinematicInstance::GetFirstDestroyed(), nullptr);
}

TEST_F(gcGameMovieTest, PipelinedRenderingEndsWithAClearedFrameAndGivesTheRoleBack) {
    WriteMovie("clip", 4);
    static std::vector<bool> marked;
    std::vector<u32> copiesMade;
    marked.clear();
    s_onFrame = [] { marked.push_back(eVideo::IsMarkedRenderThread()); };
    for (bool pipelined : {false, true}) {
        SCOPED_TRACE(pipelined);
        marked.clear();
        // Another thread draws the map's frames; its last one waits for the flip.
        eVideo::SetRenderThreadId(pipelined ? cThread::GetCurrentThreadId() + 1000 : cThread::GetCurrentThreadId());
        if (pipelined) {
            eDrawContext dc;
            ASSERT_TRUE(dc.BeginFrame());
            dc.EndFrame();
        }
        const u32 copies = host::GXCalls(host::GXCall::kCopyDisp);
        EXPECT_EQ(Play("clip"), gcGame::kMoviePlayed);
        EXPECT_EQ(marked, std::vector<bool>(3, pipelined)) << "the movie draws from this thread";
        EXPECT_FALSE(eVideo::IsMarkedRenderThread());
        copiesMade.push_back(host::GXCalls(host::GXCall::kCopyDisp) - copies);
        const GXColor pixel = host::GXEfbPixel(8, 8);
        EXPECT_EQ(pixel.r + pixel.g + pixel.b, 0) << "black";
    }
    // One frame more when pipelined: the cleared one.
    ASSERT_EQ(copiesMade.size(), 2u);
    EXPECT_EQ(copiesMade[1], copiesMade[0] + 1);
}

// The map's own render thread is still drawing the frame beside which a script asks
// for a movie: the movie's first flip and frames wait until that draw has ended. The
// draw holds on for a while to give a movie that does not wait the chance to start.
TEST_F(gcGameMovieTest, AMovieStartedBesideTheMapsDrawWaitsForTheRenderThread) {
    WriteMovie("clip", 4);
    gcMap* map = game->CreateMap(cGUID(0, 0x5100), gcConfig::kPresetNoRegions);
    ASSERT_NE(map, nullptr);
    static std::mutex lock;
    static std::condition_variable changed;
    static bool drawing = false, drawn = false, movieStarted = false, overlapped = false;
    drawing = drawn = movieStarted = overlapped = false;
    void (*const previousDraw)(eDrawContext&) = gcInterfaceHooks::s_drawFullscreen;
    gcInterfaceHooks::s_drawFullscreen = [](eDrawContext&) {
        std::unique_lock<std::mutex> hold(lock);
        drawing = true;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::milliseconds(300), [] { return movieStarted; });
        overlapped = movieStarted;
        drawing = false;
        drawn = true;
    };
    s_onFrame = [] {
        std::lock_guard<std::mutex> hold(lock);
        movieStarted = true;
        changed.notify_all();
    };

    eThreadedRenderLoopT<gcMap>& loop = gcMap::s_renderLoop;
    loop.SetOwner(map);
    eVideo::SetAsRenderThread(false);
    eVideo::SetRenderThreadId(loop.GetThreadId());
    loop.Start();
    {
        // The map's frame is being drawn when the movie is asked for.
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [] { return drawing; }));
    }
    EXPECT_EQ(Play("clip"), gcGame::kMoviePlayed);
    loop.WaitForFinish();
    loop.SetOwner(nullptr);
    eVideo::SetRenderThreadId(cThread::GetCurrentThreadId());
    gcInterfaceHooks::s_drawFullscreen = previousDraw;
    s_onFrame = nullptr;
    EXPECT_TRUE(drawn);
    EXPECT_FALSE(overlapped) << "the movie ran while the map's frame was drawing";
    EXPECT_FALSE(eVideo::IsMarkedRenderThread());
    game->DeleteMap();
}

}  // namespace
