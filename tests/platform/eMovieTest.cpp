// Full-screen movies: the movie clock and its pauses, the frames a movie shows and
// when it ends, the quad and the YUV-to-colour combiner the graphics processor is
// given, the Home Button while a movie plays, and opens that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/eAudio.h"
#include "core/cFileSystem.h"
#include "core/cMem.h"
#include "platform/THPSimple.h"
#include "platform/eConfigWii.h"
#include "platform/eEngine.h"
#include "platform/shell/eHomeButton.h"
#include "platform/eMovie.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "render/eDrawContext.h"
#include "sdk/ai.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "sdk/hostcontrol_sc.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/os.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/ThpWriter.h"

namespace {

// Width and height of the movies MakeMovie builds. The luma plane is then 32 x 32 = 1,024 bytes,
// and each colour-difference plane, at half size both ways, 16 x 16 = 256.
constexpr int kSide = 32;
// The frame buffer the tests draw into, in pixels.
constexpr int kBufferWidth = 640;
// Half of each buffer dimension gives the quad corners the tests expect: x from -320 to 320, y
// from -224 to 224.
constexpr int kBufferHeight = 448;
// OS timer ticks: the timer runs at 243 MHz / 4.
constexpr OSTime kTicksPerSecond = 60750000;
constexpr OSTime kFrameTicks = kTicksPerSecond / 30;  // 1/30 s = 20 movie-clock ticks
// The most a movie-clock step can be when read after `since`: everything the OS
// clock moved since then (host advances and real time), in 1/600 s, rounded up. A
// paused interval leaking through would add 1,200 beyond it.
int MostSince(OSTime since) {
    // Read `since` before the interval being measured and call this after UpdateTime, so the bound
    // covers the whole step. For exactly one frame, 2,025,000 ticks x 600 / 60,750,000 = 20, and
    // the spare unit makes the bound 21.
    const OSTime elapsed = OSGetTime() - since;
    return static_cast<int>((elapsed * 600 + kTicksPerSecond - 1) / kTicksPerSecond) + 1;
}

// The grey of frame i of a test movie.
uint8_t FrameGrey(int i) { return static_cast<uint8_t>(30 + 17 * i); }

// Builds a THP file in memory from flat grey pictures, so a test can tell which frame it sees by
// one luma value. With `layout` given, the writer also reports where each frame starts, which the
// tests that damage files need.
std::vector<uint8_t> MakeMovie(int frames, bool audio = false, thp::Layout* layout = nullptr) {
    thp::Movie movie;
    movie.width = kSide;
    movie.height = kSide;
    // Three bytes per pixel, all the same grey. Frame 13 has 30 + 17 x 13 = 251; frame 14 would be
    // 268 and wrap to 12 in a byte, so greys are only in rising order for up to 14 frames.
    for (int i = 0; i < frames; ++i) movie.pictures.emplace_back(kSide * kSide * 3, FrameGrey(i));
    if (audio) {
        movie.audioChannels = 1;
        movie.audioFrequency = 32000;
        // One channel at a constant level. 1,100 samples at 32,000 Hz last about 34 ms, a little
        // more than 1/30 s per frame.
        movie.tracks.emplace_back(static_cast<size_t>(frames) * 1100, int16_t{1000});
    }
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. After a failure the caller goes on with whatever `bytes` holds.
    EXPECT_TRUE(thp::Write(movie, bytes, layout, &error)) << error;
    return bytes;
}

// Has nothing to do: SetUp registers it so that an audio DMA callback is already in place when a
// movie opens.
void AudioOutput() {}

// Brings up video, audio and disc on the host for tests that open real movie files. Much of what
// it sets is static state shared by the whole program, so SetUp gives it known values and TearDown
// resets the host again.
class eMovieTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so TearDown has to cope
    // with a set-up that stopped half way.
    void SetUp() override {
        host::ResetSC();
        fixture::ResetVideoHost();
        eVideo::s_bPresentTimeSet = false;
        eVideoPlatform::s_nCurBuffer = 0;
        ASSERT_TRUE(fixture::BringUpVideo(VI_NTSC));
        // Written after BringUpVideo so that these sizes are the ones in force when a test draws.
        eVideoPlatform::s_nFBWidth = kBufferWidth;
        eVideoPlatform::s_nFBHeight = kBufferHeight;
        eVideoPlatform::s_bWidescreen = false;

        // The engine's audio output the player mixes into, stepped by hand.
        host::ResetAI();
        // Comes after ResetAI so that the reset can't undo it.
        host::SetAIManualStepping(true);
        AIInit(nullptr);
        AIRegisterDMACallback(&AudioOutput);

        host::ResetDVD();
        host::SetDiscDir(disc.Path().c_str());
        eHomeButton::ResetForTest();
        // The pause count and both volumes are statics that tests change and leave changed; the
        // volume test, for one, ends with a movie share of 0. Each test therefore starts by
        // setting them here.
        eMovie::s_nPauseCount = 0;
        eMovie::s_fVolume = 1.0f;
        eAudio::s_fMasterVolume = 1.0f;
        eMovie::SetDrawCallback(nullptr, nullptr);
    }
    // The draw callback goes first, since its context may point at a local of the test body that
    // no longer exists. The frame buffers are freed before the saved video state is put back, and
    // the host modules are reset last.
    void TearDown() override {
        eMovie::SetDrawCallback(nullptr, nullptr);
        eVideoPlatform::FreeBuffers();
        saved.Restore();
        eVideo::s_bPresentTimeSet = false;
        eHomeButton::ResetForTest();
        host::ResetAI();
        host::ResetDVD();
        host::SetDiscDir(nullptr);
        host::ResetGX();
        host::ResetVI();
        host::ResetSC();
    }

    // The name goes in without folder or extension, just as Open takes it: "clip" is written to
    // Movies/clip.thp and opened as "clip".
    void WriteMovie(const char* name, const std::vector<uint8_t>& bytes) {
        disc.Write(std::string("Movies/") + name + ".thp", bytes);
    }

    // Constructed with the fixture, before SetUp touches the video statics; TearDown calls its
    // Restore.
    fixture::SavedVideo saved;
    // TearDown takes this folder away from the host while the member still exists, as the fixture
    // object is destroyed only after TearDown.
    fixture::DiscFolder disc;
};

// --- The clock -------------------------------------------------------------------------

TEST(eMovieClock, TicksToSecondsAtAQuarterOfTheBusClock) {
    // The last row, one hour, is 218,700,000,000 ticks. That doesn't fit in 32 bits, so a
    // conversion that narrowed the count would fail there.
    const struct {
        unsigned long long ticks;
        double seconds;
    } cases[] = {
        {0, 0.0},
        {60750000ull, 1.0},
        {121500000ull, 2.0},
        {2025000ull, 1.0 / 30.0},
        {60750000ull * 3600, 3600.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_NEAR(cTicksToSeconds(c.ticks), c.seconds, 1e-9);
    }
}

TEST(eMovieClock, StepsFollowTheOSClockFromTheFirstUpdate) {
    const OSTime before = OSGetTime();
    host::AdvanceClock(kTicksPerSecond);
    // Checks the tool before the subject: if the host's advance didn't reach OSGetTime, the step
    // checks below would fail for the wrong reason. Real time runs on as well, hence "at least"
    // instead of "equal".
    ASSERT_GE(OSGetTime() - before, kTicksPerSecond) << "the OS clock does not take the host's advance";

    eMovie movie;
    EXPECT_EQ(movie.GetStartTime(), 0u);
    // The first reading starts the clock.
    OSTime since = OSGetTime();
    // The second advanced above came before this reading and must not show up in it. Counted, it
    // would make the step 600 or more, while the bound is only the few units since `since`.
    const int first = movie.UpdateTime();
    EXPECT_NE(movie.GetStartTime(), 0u);
    EXPECT_GE(first, 0);
    EXPECT_LE(first, MostSince(since));

    since = OSGetTime();
    host::AdvanceClock(kTicksPerSecond);
    // Measured from the previous UpdateTime, which read the clock a moment before `since` was
    // taken; the spare unit in MostSince leaves room for that gap.
    const int second = movie.UpdateTime();
    EXPECT_GE(second, 600);
    EXPECT_LE(second, MostSince(since));

    since = OSGetTime();
    host::AdvanceClock(kFrameTicks);
    const int third = movie.UpdateTime();
    EXPECT_GE(third, 20);
    EXPECT_LE(third, MostSince(since));
    // The movie time is the sum of the steps.
    EXPECT_EQ(static_cast<int>(movie.GetMovieTime()), first + second + third);
}

TEST(eMovieClock, ResetTimeSwallowsTheIntervalWithoutAStep) {
    eMovie movie;
    // Starts the clock. Without it the reading further down would be the first one and would
    // measure no interval.
    movie.UpdateTime();
    host::AdvanceClock(5 * kTicksPerSecond);
    const OSTime since = OSGetTime();
    movie.ResetTime();
    host::AdvanceClock(kFrameTicks);
    // The five seconds before ResetTime are worth 3,000 units. Only the frame after it may count,
    // so the step is about 20 and not 3,020.
    const int step = movie.UpdateTime();
    EXPECT_GE(step, 20);
    EXPECT_LE(step, MostSince(since));
}

TEST(eMovieClock, PausesNestAndOnlyTheLastResumeCounts) {
    // A plain TEST has no fixture to reset the static count, so a value left by an earlier test
    // has to be cleared by hand.
    eMovie::s_nPauseCount = 0;
    // Without a movie nothing is counted.
    eMovie::Pause();
    EXPECT_FALSE(eMovie::IsPaused());

    {
        eMovie movie;
        movie.UpdateTime();
        eMovie::Pause();
        eMovie::Pause();
        // Two seconds inside both pauses, worth 1,200 units if they leaked into the next step.
        host::AdvanceClock(2 * kTicksPerSecond);
        eMovie::Resume();
        EXPECT_TRUE(eMovie::IsPaused());
        // Taken before the last Resume, so the bound covers everything from the moment the clock
        // may run again.
        const OSTime since = OSGetTime();
        eMovie::Resume();
        EXPECT_FALSE(eMovie::IsPaused());
        host::AdvanceClock(kFrameTicks);
        const int step = movie.UpdateTime();
        EXPECT_GE(step, 20);
        EXPECT_LE(step, MostSince(since));

        // A resume without a pause is not banked against the next pause.
        eMovie::Resume();
        // Had the unmatched Resume taken the count below zero, this Pause would only bring it back
        // to zero and IsPaused would answer false.
        eMovie::Pause();
        EXPECT_TRUE(eMovie::IsPaused());
    }
    // The movie's end clears the count.
    EXPECT_FALSE(eMovie::IsPaused());
    // This movie never opened a file and ended while paused, so its destructor alone has to clear
    // both the count and the current-movie pointer.
    EXPECT_EQ(eMovie::s_pCurMovie, nullptr);
}

TEST(eMovieModule, RegisteredWithInitialiseAndUninitialiseOnly) {
    // The module has no flip function: in the tests below frames reach the screen through the
    // movie's own Update, with no engine hook involved.
    const eEngine::eModuleFunctions f = eEngine::GetModuleFunctions(eEngine::kMovie);
    EXPECT_EQ(f.initialize, &eMovie::Initialize);
    EXPECT_EQ(f.uninitialize, &eMovie::Uninitialize);
    EXPECT_EQ(f.flip, nullptr);
    EXPECT_TRUE(eMovie::Initialize());
    EXPECT_STREQ(eEngine::GetModule(eEngine::kMovie).GetName(), "eMovie");
}

// --- Playing ---------------------------------------------------------------------------

TEST_F(eMovieTest, UpdateIsTrueUntilTheLastFrameIsShown) {
    // 1 frame, fewer than the ten read ahead, and more (reads continue while playing).
    for (int frames : {1, 3, 13}) {
        SCOPED_TRACE(frames);
        WriteMovie("clip", MakeMovie(frames));
        eMovie movie;
        ASSERT_TRUE(movie.Open("clip"));
        const u32 shownBefore = host::VIFramesShown();
        for (int i = 0; i < frames; ++i) {
            SCOPED_TRACE(i);
            // The call that shows the last frame is the one that returns false, so false still
            // comes with a new picture. A movie of one frame returns false from its first Update;
            // one of three returns true, true, false.
            EXPECT_EQ(movie.Update(nullptr), i < frames - 1);
            EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, i);
        }
        // A lower bound, because an Update may take more than one display frame but each movie
        // frame has to be shown at least once.
        EXPECT_GE(host::VIFramesShown() - shownBefore, static_cast<u32>(frames));
        movie.Close();
    }
}

TEST_F(eMovieTest, StepAfterATwoSecondPauseIsOneFramesTime) {
    WriteMovie("clip", MakeMovie(4));
    eMovie movie;
    ASSERT_TRUE(movie.Open("clip"));
    cTimeValue step;
    // Starts the movie clock; the length of this first step doesn't matter here.
    ASSERT_TRUE(movie.Update(&step));

    eMovie::Pause();
    host::AdvanceClock(2 * kTicksPerSecond);
    // Read while still paused, after the two seconds have gone by. A step that included them would
    // be some 1,200 units above the bound.
    const OSTime since = OSGetTime();
    eMovie::Resume();
    host::AdvanceClock(kFrameTicks);
    ASSERT_TRUE(movie.Update(&step));
    EXPECT_GE(static_cast<int>(step), 20);
    EXPECT_LE(static_cast<int>(step), MostSince(since));
}

// Cropping keeps the middle three quarters of the picture's width, 0.125 to 0.875, which makes 4:3
// out of 16:9. On a widescreen display the setting has no effect and the full width is shown.
TEST_F(eMovieTest, OneQuadOverTheWholeScreenWithTheCropRange) {
    const struct {
        bool crop, wide;
        float u0, u1;
    } cases[] = {
        {false, false, 0.0f, 1.0f},
        {true, false, 0.125f, 0.875f},
        {true, true, 0.0f, 1.0f},
        {false, true, 0.0f, 1.0f},
    };
    WriteMovie("clip", MakeMovie(2));
    for (const auto& c : cases) {
        // The trace number packs both flags: 2 means crop without widescreen, 3 means both.
        SCOPED_TRACE(c.crop * 2 + c.wide);
        // Never handed to the movie, which must therefore find the setting through shared state.
        // Declared before `movie`, it is destroyed after it.
        eConfigWii config(nullptr);
        config.bCropMovies = c.crop;
        eMovie movie;
        ASSERT_TRUE(movie.Open("clip"));
        eVideoPlatform::s_bWidescreen = c.wide;
        // Throws away whatever was recorded before, so that the list taken after Update holds only
        // what that one call drew.
        host::TakeGXPrimitives();
        movie.Update(nullptr);
        // Put back before the assertions below, since a failing ASSERT would leave the test at
        // once.
        eVideoPlatform::s_bWidescreen = false;

        const std::vector<host::GXDecodedPrimitive> drawn = host::TakeGXPrimitives();
        ASSERT_EQ(drawn.size(), 1u);
        const host::GXDecodedPrimitive& quad = drawn[0];
        EXPECT_EQ(quad.primitive, GX_QUADS);
        EXPECT_EQ(quad.format, 5);
        EXPECT_TRUE(quad.immediate);
        ASSERT_EQ(quad.vertices.size(), 4u);
        // Pixels from the screen centre: top left, top right, bottom right, bottom left,
        // the frame's first row (t = 0) along the top edge.
        const float expected[4][5] = {
            {-320, 224, 0, c.u0, 0}, {320, 224, 0, c.u1, 0}, {320, -224, 0, c.u1, 1}, {-320, -224, 0, c.u0, 1}};
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(v);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(quad.vertices[v].position[k], expected[v][k]);
            EXPECT_EQ(quad.vertices[v].texCoord[0][0], expected[v][3]);
            EXPECT_EQ(quad.vertices[v].texCoord[0][1], expected[v][4]);
        }
        movie.Close();
    }
    EXPECT_EQ(host::GXRefusedGeometry(), 0u);
}

// A frame goes into the plane set that was not used for the frame before it, so the textures last
// given to the graphics processor aren't overwritten by the next picture. Frames 0 and 2 share
// addresses and frame 1 has its own.
TEST_F(eMovieTest, FramesAlternateBetweenTwoPlaneSetsAndCarryTheirPictures) {
    WriteMovie("clip", MakeMovie(3));
    eMovie movie;
    ASSERT_TRUE(movie.Open("clip"));
    const void* planes[3][3];
    for (int i = 0; i < 3; ++i) {
        movie.Update(nullptr);
        // Texture maps 0, 1 and 2 hold Y, U and V. The planes are read inside the loop because the
        // same memory carries another picture two frames later.
        for (int m = 0; m < 3; ++m) {
            ASSERT_TRUE(host::GXPixel().texMap[m].loaded);
            planes[i][m] = host::GXPixel().texMap[m].obj.image;
        }
        // The luma the graphics processor was given is the frame's grey (JPEG keeps a
        // flat grey within a step or two).
        const uint8_t* y = static_cast<const uint8_t*>(planes[i][0]);
        // First, middle and last byte: 0, 519 and 1023. The picture is flat, so the order in which
        // the texture stores its texels makes no difference.
        for (int p : {0, kSide * kSide / 2 + 7, kSide * kSide - 1}) EXPECT_NEAR(y[p], FrameGrey(i), 3) << p;
        const uint8_t* u = static_cast<const uint8_t*>(planes[i][1]);
        // A grey has no colour difference, which in U is the middle value 128.
        EXPECT_NEAR(u[0], 128, 3);
    }
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        EXPECT_NE(planes[0][m], planes[1][m]);
        EXPECT_EQ(planes[0][m], planes[2][m]);
    }
}

TEST_F(eMovieTest, TheDrawCallbackDrawsInsideEveryFrame) {
    struct Seen {
        int calls = 0;
        bool inFrame = true;
    } seen;
    eMovie::SetDrawCallback(
        [](eDrawContext& dc, void* context) {
            // The lambda captures nothing and reaches the test's counters through the context
            // pointer, so `seen` has to outlive every Update.
            Seen& s = *static_cast<Seen*>(context);
            ++s.calls;
            // Once false it stays false, so a single call outside a frame is enough to fail the
            // test.
            s.inFrame = s.inFrame && dc.IsInFrame();
        },
        &seen);
    WriteMovie("clip", MakeMovie(3));
    eMovie movie;
    ASSERT_TRUE(movie.Open("clip"));
    // The loop body runs for the two calls that return true; the third call returns false but
    // still draws its frame, which makes three callbacks.
    while (movie.Update(nullptr)) {
    }
    EXPECT_EQ(seen.calls, 3);
    EXPECT_TRUE(seen.inFrame);
}

TEST_F(eMovieTest, VolumeIsTheMoviesShareOfTheMasterVolume) {
    const struct {
        float master, share;
        float volume;
    } cases[] = {{1.0f, 1.0f, 127.0f}, {0.5f, 0.5f, 31.0f}, {1.0f, 0.0f, 0.0f}};  // 31.75 truncated
    WriteMovie("talk", MakeMovie(2, true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        // Both factors are set before Open and no Update follows, so Open itself has to pass their
        // product to the player: 127 x 0.5 x 0.5 = 31.75, kept as 31.
        eAudio::s_fMasterVolume = c.master;
        eMovie::s_fVolume = c.share;
        eMovie movie;
        ASSERT_TRUE(movie.Open("talk"));
        const THPSimpleVolumeState v = THPSimpleGetVolumeState();
        EXPECT_EQ(v.current, c.volume);
        EXPECT_EQ(v.target, c.volume);
        // No ramp: the volume holds from the first sample, so current and target already agree.
        EXPECT_EQ(v.rampSamples, 0);
        movie.Close();
    }
}

// --- The combiner ------------------------------------------------------------------------

// Frame planes where the graphics processor can take them (32-byte aligned).
struct Planes {
    // The planes stay zero. The tests that use them check addresses and register state, and
    // RunCombiner is given its intensities directly.
    alignas(32) uint8_t y[kSide * kSide] = {};
    alignas(32) uint8_t u[kSide * kSide / 4] = {};
    alignas(32) uint8_t v[kSide * kSide / 4] = {};
};

// One colour value of the combiner: red, green, blue, alpha in 1/255 units, signed.
struct Value {
    // Floats, so that negative and above-255 values between stages survive until a stage clamps
    // them.
    float c[4];
};

// Handles only the selections that name a whole konst register. Any other one fails the test
// without stopping it, and 0 is used so that the run can finish.
float KonstColour(const host::GXPixelState& s, GXTevKColorSel sel, int ch) {
    if (sel >= GX_TEV_KCSEL_K0 && sel <= GX_TEV_KCSEL_K3) {
        const GXColor& k = s.kColor[sel - GX_TEV_KCSEL_K0];
        const u8 v[4] = {k.r, k.g, k.b, k.a};
        return v[ch];
    }
    ADD_FAILURE() << "konst colour selection " << sel;
    return 0;
}

float KonstAlpha(const host::GXPixelState& s, GXTevKAlphaSel sel) {
    // 0x10 + 4 x channel + register.
    if (sel >= 0x10 && sel <= 0x1F) {
        // For example 0x1D: 0x1D - 0x10 = 13, 13 % 4 = 1 picks konst register 1 and 13 / 4 = 3
        // picks its alpha.
        const GXColor& k = s.kColor[(sel - 0x10) % 4];
        const u8 v[4] = {k.r, k.g, k.b, k.a};
        return v[(sel - 0x10) / 4];
    }
    if (sel == GX_TEV_KASEL_1) return 255;
    ADD_FAILURE() << "konst alpha selection " << sel;
    return 0;
}

float Scale(GXTevScale s) { return s == GX_CS_SCALE_2 ? 2.0f : s == GX_CS_SCALE_4 ? 4.0f : s == GX_CS_DIVIDE_2 ? 0.5f : 1.0f; }

// Runs the combiner stages the stand-in holds on one pixel whose texture maps
// sample the intensities `maps` (I8: colour and alpha alike): each stage computes
// d +- ((1 - c) a + c b), plus bias, times scale, clamped to 0..255 when asked.
Value RunCombiner(const host::GXPixelState& s, const float maps[3]) {
    Value reg[4] = {};  // previous, register 0, 1, 2
    // Registers are loaded as signed values, so a negative constant enters the arithmetic as it
    // is.
    for (int r = 0; r < 4; ++r) {
        const GXColorS10 v = s.tevReg[r];
        reg[r] = Value{{float(v.r), float(v.g), float(v.b), float(v.a)}};
    }
    for (int i = 0; i < s.numTevStages; ++i) {
        const host::GXTevStageState& t = s.tev[i];
        float tex = 0;
        // A stage without a texture, or with its map flagged as disabled, reads 0 instead of a
        // sample.
        if (t.map != GX_TEXMAP_NULL && !(t.map & GX_TEX_DISABLE)) {
            EXPECT_LT(t.map, 3u);
            // The remainder keeps the index inside `maps` even when the check above has just
            // failed, since EXPECT doesn't stop the function.
            tex = maps[t.map % 3];
        }
        // reg[0] is the previous result, so hardware register n sits at reg[n + 1]. The alpha
        // inputs return channel 3 whichever colour channel is asked for.
        auto colourIn = [&](GXTevColorArg arg, int ch) -> float {
            switch (arg) {
                case GX_CC_CPREV: return reg[0].c[ch];
                case GX_CC_APREV: return reg[0].c[3];
                case GX_CC_C0: return reg[1].c[ch];
                case GX_CC_A0: return reg[1].c[3];
                case GX_CC_C1: return reg[2].c[ch];
                case GX_CC_A1: return reg[2].c[3];
                case GX_CC_C2: return reg[3].c[ch];
                case GX_CC_A2: return reg[3].c[3];
                case GX_CC_TEXC:
                case GX_CC_TEXA: return tex;
                case GX_CC_ONE: return 255;
                case GX_CC_HALF: return 128;
                case GX_CC_KONST: return KonstColour(s, t.kColorSel, ch);
                case GX_CC_ZERO: return 0;
                default: ADD_FAILURE() << "colour input " << arg; return 0;
            }
        };
        auto alphaIn = [&](GXTevAlphaArg arg) -> float {
            switch (arg) {
                case GX_CA_APREV: return reg[0].c[3];
                case GX_CA_A0: return reg[1].c[3];
                case GX_CA_A1: return reg[2].c[3];
                case GX_CA_A2: return reg[3].c[3];
                case GX_CA_TEXA: return tex;
                case GX_CA_KONST: return KonstAlpha(s, t.kAlphaSel);
                case GX_CA_ZERO: return 0;
                default: ADD_FAILURE() << "alpha input " << arg; return 0;
            }
        };
        auto combine = [](float a, float b, float c, float d, GXTevOp op, GXTevBias bias, GXTevScale scale,
                          GXBool clamp) {
            // `c` weighs b against a in 1/255 units. With a = 0, b = 200, c = 51 and d = -10 the
            // mix is 40; adding gives 30, and scale 2 makes it 60. Subtracting gives -50, then
            // -100, which a clamp turns into 0.
            const float mix = ((255 - c) * a + c * b) / 255;
            float r = op == GX_TEV_SUB ? d - mix : d + mix;
            // Bias is added before scaling, so a half bias counts as 256 in a stage with scale 2.
            r += bias == GX_TB_ADDHALF ? 128.0f : bias == GX_TB_SUBHALF ? -128.0f : 0.0f;
            r *= Scale(scale);
            return clamp ? std::clamp(r, 0.0f, 255.0f) : r;
        };
        // Colour and alpha are both worked out before either is stored. Otherwise a stage whose
        // alpha reads a register that its colour writes would see the new value.
        Value out = reg[t.colorOut];
        for (int ch = 0; ch < 3; ++ch)
            out.c[ch] = combine(colourIn(t.colorIn[0], ch), colourIn(t.colorIn[1], ch), colourIn(t.colorIn[2], ch),
                                colourIn(t.colorIn[3], ch), t.colorOp, t.colorBias, t.colorScale, t.colorClamp);
        const float alpha = combine(alphaIn(t.alphaIn[0]), alphaIn(t.alphaIn[1]), alphaIn(t.alphaIn[2]),
                                    alphaIn(t.alphaIn[3]), t.alphaOp, t.alphaBias, t.alphaScale, t.alphaClamp);
        reg[t.colorOut].c[0] = out.c[0];
        reg[t.colorOut].c[1] = out.c[1];
        reg[t.colorOut].c[2] = out.c[2];
        // Alpha has its own destination, which may differ from the colour's, so only channel 3 of
        // that register changes.
        reg[t.alphaOut].c[3] = alpha;
    }
    // The pixel's colour is what the last stage leaves in the "previous" register; a result left
    // in any other register would not be seen.
    return reg[0];
}

TEST_F(eMovieTest, TheCombinerTurnsYuvIntoColour) {
    Planes planes;
    THPTextureSet frame = {planes.y, planes.u, planes.v, 0};
    eMoviePlatform platform;
    eDrawContext dc;
    // The frame is begun first, as the render state is set on a context that is in a frame.
    dc.BeginFrame();
    platform.SetRenderState(dc, &frame, kSide, kSide);
    const host::GXPixelState& s = host::GXPixel();

    // The constants: colour register 0 (signed) and konst colours 0 to 2.
    EXPECT_EQ(s.tevReg[GX_TEVREG0].r, -90);
    EXPECT_EQ(s.tevReg[GX_TEVREG0].g, 0);
    EXPECT_EQ(s.tevReg[GX_TEVREG0].b, -114);
    EXPECT_EQ(s.tevReg[GX_TEVREG0].a, 135);
    const GXColor konst[3] = {{0, 0, 226, 88}, {179, 0, 0, 182}, {255, 0, 255, 128}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s.kColor[k].r, konst[k].r);
        EXPECT_EQ(s.kColor[k].g, konst[k].g);
        EXPECT_EQ(s.kColor[k].b, konst[k].b);
        EXPECT_EQ(s.kColor[k].a, konst[k].a);
    }
    EXPECT_EQ(s.numTevStages, 4);
    EXPECT_EQ(s.numChans, 0);
    // Two sets of coordinates for three maps: U and V have the same size, so they can share one.
    EXPECT_EQ(s.numTexGens, 2);

    // Y, U and V: 8-bit intensity, full and half size, clamped, linear, no mipmaps.
    const struct {
        const void* plane;
        // The U and V planes are 16 texels a side. A full-size value here would make the texture
        // read past the end of a 256-byte plane.
        int side;
    } maps[3] = {{planes.y, kSide}, {planes.u, kSide / 2}, {planes.v, kSide / 2}};
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        const GXTexObj& obj = s.texMap[m].obj;
        ASSERT_TRUE(s.texMap[m].loaded);
        EXPECT_EQ(obj.image, maps[m].plane);
        EXPECT_EQ(obj.width, maps[m].side);
        EXPECT_EQ(obj.height, maps[m].side);
        EXPECT_EQ(obj.format, GX_TF_I8);
        EXPECT_EQ(obj.wrapS, GX_CLAMP);
        EXPECT_EQ(obj.wrapT, GX_CLAMP);
        EXPECT_EQ(obj.mipmap, GX_FALSE);
        EXPECT_EQ(obj.minFilter, GX_LINEAR);
        EXPECT_EQ(obj.magFilter, GX_LINEAR);
    }

    // Against full-range BT.601: R = Y + 1.402 (V - 128), G = Y - 0.344 (U - 128)
    // - 0.714 (V - 128), B = Y + 1.772 (U - 128), clamped to 0..255.
    const float yuv[][3] = {{128, 128, 128}, {200, 128, 128}, {128, 200, 128}, {100, 90, 200},
                            {16, 128, 128},  {235, 240, 16},  {60, 40, 40},   {255, 255, 255}};
    // The rows reach both limits. For 235, 240, 16 green comes to about 276 and blue to 433, both
    // cut to 255; for 60, 40, 40 red and blue fall below zero and become 0.
    for (const auto& p : yuv) {
        SCOPED_TRACE(testing::Message() << p[0] << " " << p[1] << " " << p[2]);
        const Value rgb = RunCombiner(s, p);
        const float r = std::clamp(p[0] + 1.402f * (p[2] - 128), 0.0f, 255.0f);
        const float g = std::clamp(p[0] - 0.344f * (p[1] - 128) - 0.714f * (p[2] - 128), 0.0f, 255.0f);
        const float b = std::clamp(p[0] + 1.772f * (p[1] - 128), 0.0f, 255.0f);
        // The margin leaves room for coefficients that the registers hold as whole numbers out of
        // 255.
        EXPECT_NEAR(rgb.c[0], r, 2.5f);
        EXPECT_NEAR(rgb.c[1], g, 2.5f);
        EXPECT_NEAR(rgb.c[2], b, 2.5f);
    }
}

TEST_F(eMovieTest, FrameReplacesTheScreenWithoutDepthOrAlpha) {
    Planes planes;
    THPTextureSet frame = {planes.y, planes.u, planes.v, 0};
    eMoviePlatform platform;
    eDrawContext dc;
    dc.BeginFrame();
    platform.SetRenderState(dc, &frame, kSide, kSide);
    const host::GXPixelState& s = host::GXPixel();

    EXPECT_EQ(s.blendType, GX_BM_BLEND);
    // Source times one plus destination times zero: the frame overwrites what was there, whatever
    // alpha the combiner gives.
    EXPECT_EQ(s.blendSrc, GX_BL_ONE);
    EXPECT_EQ(s.blendDst, GX_BL_ZERO);
    EXPECT_EQ(s.zCompare, GX_FALSE);
    EXPECT_EQ(s.zUpdate, GX_FALSE);
    EXPECT_EQ(s.alphaUpdate, GX_FALSE);
    EXPECT_EQ(s.colorUpdate, GX_TRUE);
    // With no culling the quad shows whichever way its corners wind.
    EXPECT_EQ(s.cullMode, GX_CULL_NONE);
    EXPECT_EQ(s.fogType, GX_FOG_NONE);

    // The quad's pixel positions reach the projection unchanged, and the projection
    // takes the screen's corners (x right, y up) to the clip square: the frame's top
    // edge at the top of the screen.
    const host::GXMatrixSlot& pos = s.posMtx[0];
    ASSERT_TRUE(pos.loaded);
    // An identity matrix of three rows and four columns, so the positions pass through without
    // scale or offset.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(pos.m[r][c], r == c ? 1.0f : 0.0f) << r << c;
    EXPECT_EQ(s.currentMtx, static_cast<u32>(GX_PNMTX0));
    ASSERT_EQ(s.projection[0], static_cast<f32>(GX_ORTHOGRAPHIC));
    // For an orthographic projection, entries 1 and 2 are the x scale and offset and entries 3 and
    // 4 those of y. The four corner checks together pin them to 1/320, 0, 1/224 and 0.
    auto clipX = [&](float x) { return s.projection[1] * x + s.projection[2]; };
    auto clipY = [&](float y) { return s.projection[3] * y + s.projection[4]; };
    EXPECT_FLOAT_EQ(clipX(-320), -1.0f);
    EXPECT_FLOAT_EQ(clipX(320), 1.0f);
    EXPECT_FLOAT_EQ(clipY(224), 1.0f);
    EXPECT_FLOAT_EQ(clipY(-224), -1.0f);

    // The vertex description of format 5: position and one texture coordinate, direct.
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_POS), GX_DIRECT);
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_TEX0), GX_DIRECT);
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_CLR0), GX_NONE);
}

TEST_F(eMovieTest, RenderStateIsPutBackAfterEachFrame) {
    WriteMovie("clip", MakeMovie(2));
    eMovie movie;
    ASSERT_TRUE(movie.Open("clip"));
    // Culling, depth and alpha writing are each set to the opposite of what a movie frame uses, so
    // anything the frame fails to put back shows up. This has to come before Update, which does
    // the saving.
    eVideoPlatform::SetCullMode(GX_CULL_BACK, true);
    eVideoPlatform::SetZMode(true, true, GX_LEQUAL);
    eVideoPlatform::EnableAlphaWrite(true);
    movie.Update(nullptr);

    const host::GXPixelState& s = host::GXPixel();
    EXPECT_EQ(s.cullMode, GX_CULL_BACK);
    EXPECT_EQ(s.zCompare, GX_TRUE);
    EXPECT_EQ(s.zUpdate, GX_TRUE);
    EXPECT_EQ(s.zFunc, GX_LEQUAL);
    EXPECT_EQ(s.alphaUpdate, GX_TRUE);
    // The engine's own record has to agree with the graphics processor's state, not just the
    // processor itself.
    EXPECT_EQ(eVideoPlatform::s_rstate.cullMode, GX_CULL_BACK);
    // The frame ran with no colour channel; one is back for drawing that uses vertex colours.
    EXPECT_EQ(s.numChans, 1);
    // The conversion constants are gone and the four stages do nothing.
    EXPECT_EQ(s.tevReg[GX_TEVREG0].r, 0);
    EXPECT_EQ(s.tevReg[GX_TEVREG0].b, 0);
    EXPECT_EQ(s.tevReg[GX_TEVREG0].a, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s.kColor[k].r, 255);
        EXPECT_EQ(s.kColor[k].g, 255);
        EXPECT_EQ(s.kColor[k].b, 255);
        EXPECT_EQ(s.kColor[k].a, 255);
    }
    // Covers all four stages the frame used. With a null map none of them still refers to the
    // movie's planes.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.tev[i].colorIn[k], GX_CC_ZERO);
            EXPECT_EQ(s.tev[i].alphaIn[k], GX_CA_ZERO);
        }
        EXPECT_EQ(s.tev[i].map, static_cast<u32>(GX_TEXMAP_NULL));
    }
    movie.Close();
}

// --- Home Button, disc errors, failed opens ----------------------------------------------

TEST_F(eMovieTest, HomeButtonIsDisabledFromOpenToClose) {
    WriteMovie("clip", MakeMovie(2));
    // Alone, and with another disabler (the safety screen) already holding it.
    for (uint16_t others : {0, 1}) {
        SCOPED_TRACE(others);
        eHomeButton::s_nHomeButtonDisableCounter = others;
        eMovie movie;
        ASSERT_TRUE(movie.Open("clip"));
        // Open adds one to the count instead of setting it to one, which only the run with another
        // disabler can tell apart: 2, not 1.
        EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, others + 1);
        movie.Update(nullptr);
        EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, others + 1);
        movie.Close();
        EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, others);
        // A second close does nothing.
        movie.Close();
        EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, others);
    }
}

// Open may fail at several depths: no file, a header that is refused, or a preload that runs out
// of data. In each case it has to undo its own work before returning, without relying on Close.
TEST_F(eMovieTest, FailedOpenHoldsNothingAndCloseAfterwardsDoesNothing) {
    thp::Layout layout;
    const std::vector<uint8_t> good = MakeMovie(3, false, &layout);
    std::vector<uint8_t> badVersion = good;
    badVersion[5] = 0x00;  // 0x11000 -> 0x10000
    // Cut inside the second frame: the header reads, the preload does not.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + layout.frameOffsets[1] + 16);
    WriteMovie("version", badVersion);
    WriteMovie("truncated", truncated);
    WriteMovie("good", good);

    for (const char* name : {"missing", "version", "truncated"}) {
        SCOPED_TRACE(name);
        // Another disabler holds the Home Button; a stray enable would free it.
        eHomeButton::s_nHomeButtonDisableCounter = 1;
        // Taken before the movie exists, so that any block a failed Open leaves allocated shows up
        // as a smaller figure.
        const unsigned int heapFree = cPlatformHeapFree(false);
        {
            eMovie movie;
            EXPECT_FALSE(movie.Open(name));
            EXPECT_FALSE(movie.GetPlatform().IsOpen());
            // Checked before Close is called, which proves that the failing Open freed its memory
            // and closed its file itself.
            EXPECT_EQ(cPlatformHeapFree(false), heapFree);
            EXPECT_EQ(host::OpenDVDFileCount(), 0);
            EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, 1);
            // A movie that isn't open answers false, so a play loop around Update ends at once.
            EXPECT_FALSE(movie.Update(nullptr));
            movie.Close();
            // The failed Open added nothing to the count, so Close must not take anything off: 1
            // would become 0 and the other disabler's hold would be lost.
            EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, 1);
        }
        // The player was left fit for the next movie.
        eMovie next;
        EXPECT_TRUE(next.Open("good"));
        next.Close();
        EXPECT_EQ(cPlatformHeapFree(false), heapFree);
    }
}

TEST_F(eMovieTest, OpeningAgainClosesTheMovieThatPlays) {
    WriteMovie("one", MakeMovie(2));
    WriteMovie("two", MakeMovie(3));
    const unsigned int heapFree = cPlatformHeapFree(false);
    eMovie movie;
    ASSERT_TRUE(movie.Open("one"));
    ASSERT_TRUE(movie.Open("two"));
    // One and not two: the second Open released the first movie's hold before taking its own.
    EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, 1);
    // Three frames is the length of "two", so the player now holds the second file.
    EXPECT_EQ(THPSimpleGetTotalFrame(), 3);
    movie.Close();
    EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, 0);
    EXPECT_EQ(cPlatformHeapFree(false), heapFree);
}

TEST_F(eMovieTest, ReadWaitReportsDiscTroubleToTheGame) {
    // Static, because the handler is a lambda without captures and can't reach a local. It
    // outlives the test, so it is cleared for the case of a repeated run.
    static std::vector<cFileSystem::cFileStatus> reported;
    reported.clear();
    const cFileSystem::cErrorNotifyFunc before = cFileSystem::s_errorNotify;
    cFileSystem::s_errorNotify = [](cFileSystem::cFileStatus status) { reported.push_back(status); };

    // With the drive in order the callback reports nothing; only the call made while the cover is
    // open adds an entry, so the three calls give one report.
    eMoviePlatform::ReadCallback(0);
    EXPECT_TRUE(reported.empty());
    host::SetDriveStatus(DVD_STATE_COVER_OPEN);
    eMoviePlatform::ReadCallback(0);
    host::SetDriveStatus(DVD_STATE_END);
    eMoviePlatform::ReadCallback(0);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], cFileSystem::kCoverOpen);

    // Without a handler nothing is called.
    cFileSystem::s_errorNotify = nullptr;
    host::SetDriveStatus(DVD_STATE_COVER_OPEN);
    eMoviePlatform::ReadCallback(0);
    host::SetDriveStatus(DVD_STATE_END);
    // The handler is shared by the whole program, so the one found at the start goes back.
    cFileSystem::s_errorNotify = before;
    cFileSystem::GetFileStatus();
}

// Frame 11 says its picture runs past the frame's end: the background read that
// brings it sets the read error, and the movie ends there instead of waiting.
TEST_F(eMovieTest, DamagedFrameEndsTheMovieAndItStillCloses) {
    thp::Layout layout;
    std::vector<uint8_t> bytes = MakeMovie(14, false, &layout);
    const size_t sizeWord = layout.frameOffsets[11] + 8;  // after the next and previous sizes
    // Writes the picture size as the big-endian word 0x00010000. Those 65,536 bytes are far more
    // than a 32 x 32 frame takes up.
    bytes[sizeWord] = 0x00;
    bytes[sizeWord + 1] = 0x01;
    bytes[sizeWord + 2] = 0x00;
    bytes[sizeWord + 3] = 0x00;
    WriteMovie("damaged", bytes);
    eMovie movie;
    ASSERT_TRUE(movie.Open("damaged"));
    // Frames 0 to 10 are intact and aren't the last, so all eleven calls return true. Frame 11
    // lies beyond the ten read ahead, so it is fetched while the movie plays.
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(movie.Update(nullptr)) << i;
    EXPECT_FALSE(movie.Update(nullptr));
    // Here false comes without a new picture, unlike at a normal end: the last good frame, 10, is
    // still the current one.
    EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, 10);
    movie.Close();
    EXPECT_FALSE(movie.GetPlatform().IsOpen());
    EXPECT_EQ(host::OpenDVDFileCount(), 0);
    EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, 0);
}

}  // namespace

namespace {

// The colour program on flat planes: Y, U and V the same over the whole frame.
TEST_F(eMovieTest, TheColourProgramTurnsFlatPlanesIntoColour) {
    // The wanted colours follow from the formula. For V = 160 the difference is 32, so red is 100
    // + 1.402 x 32 = 145 and green 100 - 0.714 x 32 = 77.
    struct Case {
        u8 y, u, v;
        GXColor want;
    } cases[] = {
        {100, 128, 128, {100, 100, 100, 255}},  // neutral differences: grey equal to Y
        {200, 128, 128, {200, 200, 200, 255}},
        // R = Y + 1.4 (V - 128), G = Y - 0.71 (V - 128), B about Y.
        {100, 128, 160, {145, 77, 99, 255}},
    };
    // A 64 x 64 frame with half-size U and V, aligned to 32 bytes as the texture hardware
    // requires.
    alignas(32) static u8 y[64 * 64], u[32 * 32], v[32 * 32];
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.v));
        std::memset(y, c.y, sizeof y);
        std::memset(u, c.u, sizeof u);
        std::memset(v, c.v, sizeof v);
        THPTextureSet frame = {y, u, v, 0};
        eDrawContext dc;
        ASSERT_TRUE(dc.BeginFrame());
        eMoviePlatform player;
        player.SetRenderState(dc, &frame, 64, 64);
        const s16 w = kBufferWidth / 2, h = kBufferHeight / 2;
        // Exactly four vertices have to follow, each a position and then its texture coordinate,
        // the order the vertex description set by SetRenderState calls for.
        GXBegin(GX_QUADS, GX_VTXFMT5, 4);
        GXPosition3s16(-w, h, 0);
        GXTexCoord2f32(0, 0);
        GXPosition3s16(w, h, 0);
        GXTexCoord2f32(1, 0);
        GXPosition3s16(w, -h, 0);
        GXTexCoord2f32(1, 1);
        GXPosition3s16(-w, -h, 0);
        GXTexCoord2f32(0, 1);
        GXEnd();
        // Only after the quad is drawn, because this clears the conversion constants and stages
        // that the quad depends on.
        player.RestoreRenderState(dc);
        // A point well inside the quad; with flat planes any covered pixel has the same colour. It
        // is read before EndFrame, while the picture is still in the frame buffer.
        const GXColor got = host::GXEfbPixel(320, 200);
        EXPECT_NEAR(got.r, c.want.r, 4);
        EXPECT_NEAR(got.g, c.want.g, 4);
        EXPECT_NEAR(got.b, c.want.b, 4);
        dc.EndFrame();
    }
}

}  // namespace
