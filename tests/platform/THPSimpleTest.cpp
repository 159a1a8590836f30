// The movie player: opening and validating movie files, read-ahead through the
// ten frame buffers, decoding frames and audio, the volume ramp, mixing into the
// audio output, and reads that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/THPSimple.h"
#include "sdk/ai.h"
#include "sdk/ax.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/ThpWriter.h"

namespace {

constexpr uint32_t kW = 32, kH = 32;
constexpr int kFps = 30;
constexpr uint32_t kRate = 32000;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// A smooth picture per frame (so JPEG keeps it within a few levels).
std::vector<uint8_t> MoviePicture(int f) {
    std::vector<uint8_t> rgb(kW * kH * 3);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            uint8_t* p = &rgb[(y * kW + x) * 3];
            p[0] = uint8_t(40 + x * 4 + f * 6);
            p[1] = uint8_t(60 + y * 3);
            p[2] = uint8_t(180 - x * 2 - y - f * 3);
        }
    return rgb;
}

// Sample i of track t: a tone of a different pitch per track, right a fifth above left.
int16_t Tone(int t, size_t i, int channel) {
    double hz = (440.0 + 110.0 * t) * (channel ? 1.5 : 1.0);
    return int16_t(std::lround(6000 * std::sin(2 * M_PI * hz * double(i) / kRate)));
}

thp::Movie MovieOf(int frames, bool audio, int tracks = 1) {
    thp::Movie m;
    m.width = kW;
    m.height = kH;
    m.frameRate = kFps;
    for (int f = 0; f < frames; ++f) m.pictures.push_back(MoviePicture(f));
    if (audio) {
        m.audioChannels = 2;
        m.audioFrequency = kRate;
        size_t samples = size_t(frames) * kRate / kFps;
        for (int t = 0; t < tracks; ++t) {
            std::vector<int16_t> pcm(samples * 2);
            for (size_t i = 0; i < samples; ++i) {
                pcm[i * 2] = Tone(t, i, 0);
                pcm[i * 2 + 1] = Tone(t, i, 1);
            }
            m.tracks.push_back(pcm);
        }
    }
    return m;
}

int g_readCallbacks = 0;
void CountingReadCallback(long) { ++g_readCallbacks; }

// Runs one audio period per wait pass, so that a decode waiting for an audio buffer
// to drain makes progress without a timer.
void SteppingReadCallback(long) {
    ++g_readCallbacks;
    host::StepAIDMA(1);
}

// Lets held disc reads go after a number of waiting passes.
int g_releaseAfter = 0;
void ReleasingReadCallback(long) {
    if (++g_readCallbacks == g_releaseAfter) host::HoldDVDReads(false);
}

class THPSimpleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDVD();
        host::ResetAI();
        host::SetAIManualStepping(true);
        AIInit(nullptr);
        AXInit();
        g_readCallbacks = 0;
    }
    void TearDown() override {
        THPSimpleAudioStop();
        THPSimpleLoadStop();
        THPSimpleClose();
        THPSimpleQuit();
        free(buffer);
        host::ResetAI();
        host::ResetDVD();
    }

    void Write(const thp::Movie& m, const char* name = "Movies/test.thp") {
        std::string error;
        ASSERT_TRUE(thp::Write(m, bytes, &layout, &error)) << error;
        disc.Write(name, bytes);
    }
    void WriteBytes(const char* name = "Movies/test.thp") { disc.Write(name, bytes); }

    // Init, open, buffer and preload.
    void Start(void (*callback)(long) = CountingReadCallback, long loop = 0) {
        ASSERT_TRUE(THPSimpleInit(kTHPAudioMixEngine, callback));
        ASSERT_TRUE(THPSimpleOpen("Movies/test.thp"));
        Buffer();
        ASSERT_TRUE(THPSimplePreLoad(loop));
    }
    void Buffer() {
        u32 need = THPSimpleCalcNeedMemory();
        ASSERT_NE(need, 0u);
        buffer = static_cast<u8*>(aligned_alloc(32, (need + 31) / 32 * 32));
        ASSERT_TRUE(THPSimpleSetBuffer(buffer));
    }
    // Reads of movie frames (at or past the movie data) since the last call.
    int FrameReads() {
        int n = 0;
        for (const host::DVDReadRecord& r : host::TakeDVDReadLog())
            if (static_cast<uint32_t>(r.offset) >= layout.movieDataOffset) ++n;
        return n;
    }

    fixture::DiscFolder disc;
    std::vector<uint8_t> bytes;
    thp::Layout layout;
    u8* buffer = nullptr;
};

TEST_F(THPSimpleTest, OpenReportsTheMovieAndItsMemoryNeed) {
    Write(MovieOf(3, true));
    ASSERT_TRUE(THPSimpleInit(kTHPAudioMixEngine, CountingReadCallback));
    ASSERT_TRUE(THPSimpleOpen("Movies/test.thp"));
    THPVideoInfo v;
    THPAudioInfo a;
    ASSERT_TRUE(THPSimpleGetVideoInfo(&v));
    ASSERT_TRUE(THPSimpleGetAudioInfo(&a));
    EXPECT_EQ(v.width, kW);
    EXPECT_EQ(v.height, kH);
    EXPECT_EQ(a.channels, 2u);
    EXPECT_EQ(a.frequency, kRate);
    EXPECT_EQ(a.tracks, 1u);
    EXPECT_EQ(a.samples, 3u * kRate / kFps);
    EXPECT_EQ(THPSimpleGetTotalFrame(), 3);
    // Y 1,024 + U and V 256 each + ten read buffers + three audio buffers of
    // stereo 16-bit samples + 4,096 of decoder work, each piece in whole 32 bytes.
    // 32 kHz at 30 frames gives frames of 1,067 samples: 4,268 bytes, 4,288 a buffer.
    auto r32 = [](u32 v) { return (v + 31) / 32 * 32; };
    ASSERT_EQ(layout.maxAudioSamples, 1067u);
    u32 expect = 1024 + 256 + 256 + 10 * r32(layout.maxFrameSize) + 3 * 4288 + 4096;
    EXPECT_EQ(THPSimpleCalcNeedMemory(), expect);
    EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, -1);
}

TEST_F(THPSimpleTest, ShortMovieWithoutLoopPreloadsExactlyItsFramesAndReadsNoMore) {
    Write(MovieOf(4, false));
    host::TakeDVDReadLog();
    Start();
    EXPECT_EQ(FrameReads(), 4);
    for (int f = 0; f < 4; ++f) {
        ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk);
        EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, f);
    }
    EXPECT_EQ(host::WaitForDVDIdle(), 0);
    EXPECT_EQ(FrameReads(), 0);
    // Past the last frame nothing more can come: the decode fails at once.
    EXPECT_EQ(THPSimpleDecode(0), kTHPDecodeStalled);
    EXPECT_EQ(FrameReads(), 0);
}

TEST_F(THPSimpleTest, LongMovieIsReadAheadInTheBackgroundAndDecodedInOrder) {
    Write(MovieOf(14, false));
    host::TakeDVDReadLog();
    Start();
    EXPECT_EQ(FrameReads(), 10);
    for (int f = 0; f < 14; ++f) {
        ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk) << f;
        EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, f);
    }
    host::WaitForDVDIdle();
    EXPECT_EQ(FrameReads(), 4);
    EXPECT_EQ(THPSimpleDecode(0), kTHPDecodeStalled);
}

TEST_F(THPSimpleTest, LoopingMovieWrapsToTheFirstFrame) {
    Write(MovieOf(4, false));
    Start(CountingReadCallback, 1);
    for (int f = 0; f < 13; ++f) {
        ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk) << f;
        EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, f % 4) << f;
    }
}

TEST_F(THPSimpleTest, DecodedFramesMatchTheirPicturesWithinJpegTolerance) {
    Write(MovieOf(3, false));
    Start();
    for (int f = 0; f < 3; ++f) {
        ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk);
        const THPTextureSet* t = THPSimpleGetTextureSet();
        std::vector<uint8_t> rgb = MoviePicture(f);
        double worstY = 0, worstU = 0, worstV = 0;
        for (uint32_t y = 0; y < kH; y += 2)
            for (uint32_t x = 0; x < kW; x += 2) {
                double u = 0, v = 0;
                for (uint32_t k = 0; k < 4; ++k) {
                    uint32_t px = x + k % 2, py = y + k / 2;
                    const uint8_t* p = &rgb[(py * kW + px) * 3];
                    double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
                    worstY = std::max(worstY, std::fabs(luma - t->ytexture[py * kW + px]));
                    u += (-0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2] + 128) / 4;
                    v += (0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2] + 128) / 4;
                }
                worstU = std::max(worstU, std::fabs(u - t->utexture[(y / 2) * (kW / 2) + x / 2]));
                worstV = std::max(worstV, std::fabs(v - t->vtexture[(y / 2) * (kW / 2) + x / 2]));
            }
        EXPECT_LE(worstY, 6.0) << "frame " << f;
        EXPECT_LE(worstU, 6.0) << "frame " << f;
        EXPECT_LE(worstV, 6.0) << "frame " << f;
    }
}

TEST_F(THPSimpleTest, AudioTrackOutsideTheFileAnswers4AndDecodesNothing) {
    Write(MovieOf(3, true, 1));
    Start();
    EXPECT_EQ(THPSimpleDecode(1), kTHPDecodeBadTrack);
    EXPECT_EQ(THPSimpleDecode(-1), kTHPDecodeBadTrack);
    EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, -1);
    // The frame is still there for a valid track.
    EXPECT_EQ(THPSimpleDecode(0), kTHPDecodeOk);
    EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, 0);
}

TEST_F(THPSimpleTest, StoppedSoundWithFullBuffersAnswers2AndKeepsTheFrame) {
    Write(MovieOf(5, true));
    Start();  // no audio period runs: nothing drains the three sound buffers
    for (int f = 0; f < 3; ++f) ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk) << f;
    // Stopped sound never empties a buffer: waiting would never end.
    EXPECT_EQ(THPSimpleDecode(0), kTHPDecodeStalled);
    EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, 2) << "the fourth frame is not decoded";
    // Playing drains the first buffer (a frame's 1,067 samples take 11.1 periods of 96),
    // and the same frame decodes.
    THPSimpleAudioStart();
    host::StepAIDMA(12);
    EXPECT_EQ(THPSimpleDecode(0), kTHPDecodeOk);
    EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, 3);
}

TEST_F(THPSimpleTest, VolumeTableRisesWithTheSquareOfTheVolume) {
    // floor(32768 x i^2 / 16129): 1 -> 2.03, 64 -> 8321.5, 100 -> 20316.4, 127 -> 32768.
    EXPECT_EQ(VolumeTable[0], 0);
    EXPECT_EQ(VolumeTable[1], 2);
    EXPECT_EQ(VolumeTable[64], 8321);
    EXPECT_EQ(VolumeTable[100], 20316);
    EXPECT_EQ(VolumeTable[127], 32768);
}

TEST_F(THPSimpleTest, VolumeRampLastsTheTimeAtTheOutputRate) {
    Write(MovieOf(2, true));
    ASSERT_TRUE(THPSimpleInit(kTHPAudioMixEngine, CountingReadCallback));
    EXPECT_FALSE(THPSimpleSetVolume(0, 1000)) << "nothing open";
    ASSERT_TRUE(THPSimpleOpen("Movies/test.thp"));
    ASSERT_TRUE(THPSimpleSetVolume(0, 1000));
    THPSimpleVolumeState s = THPSimpleGetVolumeState();
    EXPECT_EQ(s.rampSamples, 32000);
    EXPECT_FLOAT_EQ(s.step, -127.0f / 32000.0f);
    EXPECT_EQ(s.current, 127.0f);
    EXPECT_EQ(s.target, 0.0f);

    AISetDSPSampleRate(AI_SAMPLERATE_48KHZ);
    ASSERT_TRUE(THPSimpleSetVolume(127, 1000));
    EXPECT_EQ(THPSimpleGetVolumeState().rampSamples, 48000);
    // Clamped to 127 and to 60 s.
    ASSERT_TRUE(THPSimpleSetVolume(500, 90000));
    s = THPSimpleGetVolumeState();
    EXPECT_EQ(s.target, 127.0f);
    EXPECT_EQ(s.rampSamples, 60000 * 48);
    // Without a time the volume jumps.
    ASSERT_TRUE(THPSimpleSetVolume(-5, 0));
    s = THPSimpleGetVolumeState();
    EXPECT_EQ(s.current, 0.0f);
    EXPECT_EQ(s.rampSamples, 0);
}

TEST_F(THPSimpleTest, MovieWithoutAudioHasNoVolume) {
    Write(MovieOf(2, false));
    ASSERT_TRUE(THPSimpleInit(kTHPAudioMixEngine, CountingReadCallback));
    ASSERT_TRUE(THPSimpleOpen("Movies/test.thp"));
    EXPECT_FALSE(THPSimpleSetVolume(64, 0));
}

TEST_F(THPSimpleTest, MixedAudioMatchesTheEncodedToneOnePeriodLate) {
    const int frames = 8;
    Write(MovieOf(frames, true));
    Start(SteppingReadCallback);
    THPSimpleAudioStart();
    host::StartAICapture();
    for (int f = 0; f < frames; ++f) ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk) << f;
    const size_t total = size_t(frames) * kRate / kFps;
    host::StepAIDMA(static_cast<int>(total / 96 + 4));
    std::vector<s16> out = host::TakeAICapture();
    // The first period played the block programmed before the player's first mix;
    // from the second on, the movie's samples follow at full volume.
    ASSERT_GE(out.size(), (96 + total) * 2);
    for (int i = 0; i < 96 * 2; ++i) ASSERT_EQ(out[i], 0) << i;
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < total; ++i)
        for (int c = 0; c < 2; ++c) {
            int d = std::abs(out[(96 + i) * 2 + c] - Tone(0, i, c));
            if (d > worst) worst = d, worstAt = i * 2 + c;
        }
    EXPECT_LE(worst, 160) << "at " << worstAt;
    // After the movie's audio the output is the mixer's silence again.
    for (size_t i = (96 + total) * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST_F(THPSimpleTest, SecondTrackIsDecodedWhenAsked) {
    Write(MovieOf(2, true, 2));
    Start(SteppingReadCallback);
    THPSimpleAudioStart();
    host::StartAICapture();
    ASSERT_EQ(THPSimpleDecode(1), kTHPDecodeOk);
    host::StepAIDMA(6);
    std::vector<s16> out = host::TakeAICapture();
    int worst = 0;
    for (size_t i = 0; i < 5 * 96; ++i) worst = std::max(worst, std::abs(out[(96 + i) * 2] - Tone(1, i, 0)));
    EXPECT_LE(worst, 160);
}

TEST_F(THPSimpleTest, RampFadesTheOutput) {
    const int frames = 3;
    Write(MovieOf(frames, true));
    Start(SteppingReadCallback);
    ASSERT_TRUE(THPSimpleSetVolume(0, 10));  // 320 samples down to silence
    THPSimpleAudioStart();
    host::StartAICapture();
    ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk);
    host::StepAIDMA(8);
    std::vector<s16> out = host::TakeAICapture();
    // Early in the ramp the gain is near full; once it has run out, silence.
    int early = 0, late = 0;
    for (size_t i = 96; i < 96 + 32; ++i) early = std::max(early, std::abs(int(out[i * 2])));
    for (size_t i = 96 + 330; i < 96 + 600; ++i) late = std::max(late, std::abs(int(out[i * 2])));
    EXPECT_GT(early, 1000);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(THPSimpleGetVolumeState().rampSamples, 0);
    EXPECT_EQ(THPSimpleGetVolumeState().current, 0.0f);
}

// An "engine" DMA callback that programs blocks of a recognisable pattern.
alignas(32) s16 g_engine[2][96 * 2];
int g_engineIndex = 0;
int g_engineCalls = 0;
void EngineOutput() {
    g_engineIndex ^= 1;
    ++g_engineCalls;
    for (int i = 0; i < 96 * 2; ++i) g_engine[g_engineIndex][i] = static_cast<s16>(g_engineCalls * 100 + i);
    AIInitDMA(g_engine[g_engineIndex], sizeof g_engine[0]);
}

TEST_F(THPSimpleTest, WithoutDecodedAudioTheEngineOutputPassesUnchanged) {
    host::ResetAI();
    host::SetAIManualStepping(true);
    AIInit(nullptr);
    g_engineCalls = 0;
    AIRegisterDMACallback(EngineOutput);
    EngineOutput();
    AIStartDMA();
    Write(MovieOf(2, true));
    Start();
    THPSimpleAudioStart();
    host::StartAICapture();
    const int first = g_engineCalls;
    host::StepAIDMA(5);
    std::vector<s16> out = host::TakeAICapture();
    ASSERT_EQ(out.size(), 5u * 192);
    // Period 0 plays the engine block programmed before; the player's first mix has
    // no earlier engine block and is silent; from then on each period plays the
    // engine block made one period before it would have played.
    for (int i = 0; i < 192; ++i) ASSERT_EQ(out[i], static_cast<s16>(first * 100 + i)) << i;
    for (int i = 0; i < 192; ++i) ASSERT_EQ(out[192 + i], 0) << i;
    for (int p = 2; p < 5; ++p)
        for (int i = 0; i < 192; ++i)
            ASSERT_EQ(out[p * 192 + i], static_cast<s16>((first + p - 1) * 100 + i)) << "period " << p << " sample " << i;
    EXPECT_EQ(g_engineCalls, first + 5) << "the engine's callback still runs once a period";
}

TEST_F(THPSimpleTest, OwnOutputModePlaysTheMovieWithoutTheMixer) {
    host::ResetAI();
    host::SetAIManualStepping(true);
    AIInit(nullptr);
    Write(MovieOf(2, true));
    ASSERT_TRUE(THPSimpleInit(kTHPAudioOwnOutput, SteppingReadCallback));
    EXPECT_TRUE(AIGetDMAEnableFlag());
    ASSERT_TRUE(THPSimpleOpen("Movies/test.thp"));
    Buffer();
    ASSERT_TRUE(THPSimplePreLoad(0));
    THPSimpleAudioStart();
    host::StartAICapture();
    ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk);
    host::StepAIDMA(6);
    std::vector<s16> out = host::TakeAICapture();
    int worst = 0;
    for (size_t i = 0; i < 5 * 96; ++i) worst = std::max(worst, std::abs(out[(96 + i) * 2 + 1] - Tone(0, i, 1)));
    EXPECT_LE(worst, 160);
}

TEST_F(THPSimpleTest, MixingModeNeedsTheEngineOutput) {
    host::ResetAI();
    AIInit(nullptr);
    EXPECT_FALSE(THPSimpleInit(kTHPAudioMixEngine, CountingReadCallback));
    EXPECT_EQ(AIRegisterDMACallback(nullptr), nullptr) << "the player's callback is removed again";
    EXPECT_FALSE(host::LockedCacheEnabled());
}

TEST_F(THPSimpleTest, QuitRestoresTheEngineCallbackAndInitTwiceIsRefused) {
    ASSERT_TRUE(THPSimpleInit(kTHPAudioMixEngine, CountingReadCallback));
    EXPECT_TRUE(host::LockedCacheEnabled());
    EXPECT_FALSE(THPSimpleInit(kTHPAudioMixEngine, CountingReadCallback));
    THPSimpleQuit();
    EXPECT_FALSE(host::LockedCacheEnabled());
    // The mixer's own callback is back: the output is silence and frames are mixed.
    u64 before = host::AXFramesMixed();
    host::StepAIDMA(2);
    EXPECT_EQ(host::AXFramesMixed() - before, 2u);
}

TEST_F(THPSimpleTest, CloseRefusesWhilePreloadedOrPlaying) {
    Write(MovieOf(3, true));
    Start();
    EXPECT_FALSE(THPSimpleClose()) << "preloaded";
    THPSimpleAudioStart();
    EXPECT_FALSE(THPSimpleLoadStop()) << "audio playing";
    THPSimpleAudioStop();
    ASSERT_TRUE(THPSimpleLoadStop());
    EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, -1);
    ASSERT_TRUE(THPSimpleClose());
    EXPECT_EQ(host::OpenDVDFileCount(), 0);
    EXPECT_EQ(THPSimpleGetTotalFrame(), 0);
}

TEST_F(THPSimpleTest, LoadStopMidMovieRestartsFromTheFirstFrame) {
    Write(MovieOf(14, false));
    Start();
    for (int f = 0; f < 3; ++f) ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk);
    ASSERT_TRUE(THPSimpleLoadStop());
    ASSERT_TRUE(THPSimplePreLoad(0));
    ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk);
    EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, 0);
}

TEST_F(THPSimpleTest, DecodingFasterThanTheDiscWaitsCallingTheReadCallback) {
    Write(MovieOf(12, false));
    Start(ReleasingReadCallback);
    host::HoldDVDReads(true);
    for (int f = 0; f < 10; ++f) ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk);
    g_readCallbacks = 0;
    g_releaseAfter = 5;
    ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk);
    EXPECT_GE(g_readCallbacks, 5);
    EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, 10);
}

// --- Damaged files ---------------------------------------------------------------

struct HeaderCase {
    const char* what;
    size_t at;  // byte offset of a u32 field (SIZE_MAX: see `cut`)
    uint32_t value;
    size_t cut;  // keep only this many bytes (0: whole)
};

// Field offsets: header at 0 (see the writer), components at 48: count at 48, types
// at 52, video record at 68 (width, height, type), audio record at 80.
const HeaderCase kHeaderCases[] = {
    {"magic", 0, 0x54485000 ^ 0x01000000, 0},
    {"version", 4, 0x10000, 0},
    {"largest frame huge", 8, 0xFFFFFFF0, 0},
    {"largest frame below a frame header", 8, 8, 0},
    {"largest audio frame huge", 12, 0x40000000, 0},
    {"no frames", 20, 0, 0},
    {"component table past the end", 32, 0x7FFFFFF0, 0},
    {"component table unaligned", 32, 50, 0},
    {"movie data past the end", 40, 0x7FFFFFF0, 0},
    {"no components", 48, 0, 0},
    {"seventeen components", 48, 17, 0},
    {"unknown component type", 52, 0x02010000, 0},
    {"two video components", 52, 0x00000000, 0},
    {"zero width", 68, 0, 0},
    {"width past a texture", 68, 4096, 0},
    {"odd width", 68, 31, 0},
    {"height overflowing the planes", 72, 0x80000000, 0},
    {"three audio channels", 80, 3, 0},
    {"no audio tracks", 92, 0, 0},
    {"cut inside the header", SIZE_MAX, 0, 40},
    {"cut inside the components", SIZE_MAX, 0, 70},
};

class THPSimpleHeaderTest : public THPSimpleTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(THPSimpleHeaderTest, DamagedHeaderFailsTheOpenAndClosesTheFile) {
    const HeaderCase& c = GetParam();
    Write(MovieOf(3, true));
    std::vector<uint8_t> good = bytes;
    if (c.at != SIZE_MAX) {
        if (c.at == 52) {
            // The type bytes as one word: first two components' types.
            bytes[52] = uint8_t(c.value >> 24);
            bytes[53] = uint8_t(c.value >> 16);
        } else {
            Put32(bytes, c.at, c.value);
        }
    }
    if (c.cut) bytes.resize(c.cut);
    WriteBytes("Movies/bad.thp");
    ASSERT_TRUE(THPSimpleInit(kTHPAudioMixEngine, CountingReadCallback));
    EXPECT_FALSE(THPSimpleOpen("Movies/bad.thp")) << c.what;
    EXPECT_EQ(host::OpenDVDFileCount(), 0);
    EXPECT_EQ(THPSimpleCalcNeedMemory(), 0u);
    // The player is left closed and takes the good file.
    EXPECT_TRUE(THPSimpleOpen("Movies/test.thp"));
}

INSTANTIATE_TEST_SUITE_P(Fields, THPSimpleHeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

TEST_F(THPSimpleTest, OversizedFrameInThePreloadFailsIt) {
    Write(MovieOf(4, false));
    // Frame 1 names a next frame larger than the largest frame.
    Put32(bytes, layout.frameOffsets[1], layout.maxFrameSize + 32);
    WriteBytes();
    ASSERT_TRUE(THPSimpleInit(kTHPAudioMixEngine, CountingReadCallback));
    ASSERT_TRUE(THPSimpleOpen("Movies/test.thp"));
    Buffer();
    EXPECT_FALSE(THPSimplePreLoad(0));
    EXPECT_TRUE(THPSimpleClose());
}

TEST_F(THPSimpleTest, TruncatedMovieDataFailsThePreload) {
    Write(MovieOf(4, false));
    bytes.resize(layout.frameOffsets[2] + 40);
    WriteBytes();
    ASSERT_TRUE(THPSimpleInit(kTHPAudioMixEngine, CountingReadCallback));
    ASSERT_TRUE(THPSimpleOpen("Movies/test.thp"));
    Buffer();
    EXPECT_FALSE(THPSimplePreLoad(0));
}

struct FrameFault {
    const char* what;
    int frame;        // frame whose words are damaged
    size_t word;      // 0 next size, 2 first component size
    uint32_t value;   // 0: the largest frame size + 32
};

class THPSimpleReadErrorTest : public THPSimpleTest, public ::testing::WithParamInterface<FrameFault> {};

// Frames 0 to 9 are preloaded; frame 11 is read in the background and is damaged
// (or named wrongly by frame 10). Decoding reaches it, calls the read callback
// once for that pass and fails instead of waiting for ever.
TEST_P(THPSimpleReadErrorTest, BackgroundReadErrorEndsTheDecodeInsteadOfWaiting) {
    const FrameFault& c = GetParam();
    Write(MovieOf(14, false));
    uint32_t value = c.value ? c.value : layout.maxFrameSize + 32;
    Put32(bytes, layout.frameOffsets[c.frame] + c.word * 4, value);
    WriteBytes();
    Start();
    for (int f = 0; f < 11; ++f) ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk) << f;
    host::WaitForDVDIdle();
    g_readCallbacks = 0;
    EXPECT_EQ(THPSimpleDecode(0), kTHPDecodeStalled) << c.what;
    EXPECT_EQ(g_readCallbacks, 1);
    EXPECT_EQ(THPSimpleDecode(0), kTHPDecodeStalled);
    // The player still stops and closes cleanly.
    EXPECT_TRUE(THPSimpleLoadStop());
    EXPECT_TRUE(THPSimpleClose());
}

INSTANTIATE_TEST_SUITE_P(Faults, THPSimpleReadErrorTest,
                         ::testing::Values(FrameFault{"next frame larger than the largest", 10, 0, 0},
                                           FrameFault{"next frame past the file", 10, 0, 0x7FFFFFE0},
                                           FrameFault{"component past the frame", 11, 2, 0x10000},
                                           FrameFault{"component size wrapping", 11, 2, 0xFFFFFFF0}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(THPSimpleTest, DamagedPictureFailsItsDecode) {
    Write(MovieOf(3, false));
    // Overwrite the JPEG's start of frame 1 with zeros.
    size_t jpeg = layout.frameOffsets[1] + 12;
    memset(&bytes[jpeg], 0, 16);
    WriteBytes();
    Start();
    EXPECT_EQ(THPSimpleDecode(0), kTHPDecodeOk);
    EXPECT_EQ(THPSimpleDecode(0), kTHPDecodeVideoFailed);
    EXPECT_EQ(THPSimpleGetTextureSet()->frameNumber, 0);
}

TEST_F(THPSimpleTest, BitFlipsAnywhereNeverCrashTheReader) {
    Write(MovieOf(3, true));
    const std::vector<uint8_t> good = bytes;
    ASSERT_TRUE(THPSimpleInit(kTHPAudioMixEngine, SteppingReadCallback));
    for (size_t at = 0; at < good.size(); at += 37) {
        bytes = good;
        bytes[at] ^= uint8_t(1u << (at % 8));
        WriteBytes("Movies/flip.thp");
        if (!THPSimpleOpen("Movies/flip.thp")) continue;
        u32 need = THPSimpleCalcNeedMemory();
        ASSERT_LE(need, 64u << 20);
        u8* mem = static_cast<u8*>(aligned_alloc(32, (need + 31) / 32 * 32));
        ASSERT_TRUE(THPSimpleSetBuffer(mem));
        if (THPSimplePreLoad(0)) {
            THPSimpleAudioStart();
            for (int f = 0; f < 4; ++f)
                if (THPSimpleDecode(0) == kTHPDecodeStalled) break;
            THPSimpleAudioStop();
            ASSERT_TRUE(THPSimpleLoadStop());
        }
        ASSERT_TRUE(THPSimpleClose()) << "flip at " << at;
        free(mem);
    }
}

// The audio buffers are carved 32-byte aligned one by one; the decoder's scratch
// after them must still lie inside the memory the player asked for.
TEST_F(THPSimpleTest, DecodingStaysInsideTheMemoryItAskedFor) {
    Write(MovieOf(3, true));
    ASSERT_TRUE(THPSimpleInit(kTHPAudioMixEngine, SteppingReadCallback));
    ASSERT_TRUE(THPSimpleOpen("Movies/test.thp"));
    const u32 need = THPSimpleCalcNeedMemory();
    ASSERT_EQ(need % 32, 0u);
    constexpr u32 kGuard = 256;
    buffer = static_cast<u8*>(aligned_alloc(32, need + kGuard));
    memset(buffer + need, 0xA5, kGuard);
    ASSERT_TRUE(THPSimpleSetBuffer(buffer));
    ASSERT_TRUE(THPSimplePreLoad(0));
    THPSimpleAudioStart();
    for (int f = 0; f < 3; ++f) ASSERT_EQ(THPSimpleDecode(0), kTHPDecodeOk) << f;
    for (u32 i = 0; i < kGuard; ++i) ASSERT_EQ(buffer[need + i], 0xA5) << "byte " << i << " past the need";
}

// A run that drove the output itself leaves its callback installed; a later run
// that mixes must not take it for the engine's output and chain to itself.
TEST_F(THPSimpleTest, MixingAfterAnOwnOutputRunDoesNotChainToItself) {
    host::ResetAI();
    host::SetAIManualStepping(true);
    AIInit(nullptr);
    ASSERT_TRUE(THPSimpleInit(kTHPAudioOwnOutput, CountingReadCallback));
    THPSimpleQuit();
    EXPECT_FALSE(THPSimpleInit(kTHPAudioMixEngine, CountingReadCallback)) << "there is no engine output to mix over";
    host::StepAIDMA(2);

    // With the engine's output back the mixing run works as usual.
    g_engineCalls = 0;
    AIRegisterDMACallback(EngineOutput);
    EngineOutput();
    AIStartDMA();
    ASSERT_TRUE(THPSimpleInit(kTHPAudioMixEngine, CountingReadCallback));
    host::StepAIDMA(2);
    EXPECT_EQ(g_engineCalls, 3);
}

}  // namespace
