// The audio output played on the host's audio device, seen through SDL's disk audio
// driver (it writes what the device would play to a file, at the pace of a device):
// the device receives the WAV file's samples, in order, each gap counted as an
// underrun; it stays off when asked, in unthrottled runs and without a device.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/ai.h"
#include "sdk/host_sound.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_time.h"
#include "tests/support/FloatTraps.h"
#include "tests/support/TempFile.h"

namespace {

constexpr u32 kFrames = 96;  // stereo frames a period: 3 ms at 32 kHz
alignas(32) s16 s_blocks[2][kFrames * 2];
int s_next = 0;
u32 s_counter = 0;

// Each period's block: frames numbered on from the last, never zero, so that silence
// the device adds can be told from what was played.
void FillBlock(s16* block) {
    for (u32 i = 0; i < kFrames; ++i, ++s_counter) {
        block[i * 2] = static_cast<s16>(s_counter % 30000 + 1);
        block[i * 2 + 1] = static_cast<s16>(-static_cast<int>(s_counter % 20000) - 1);
    }
}

void NextBlock() {
    s_next ^= 1;
    FillBlock(s_blocks[s_next]);
    AIInitDMA(s_blocks[s_next], sizeof s_blocks[0]);
}

std::vector<s16> ReadSamples(const std::string& path, size_t skip) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<s16> out;
    for (size_t at = skip; at + 1 < b.size(); at += 2) out.push_back(static_cast<s16>(b[at] | b[at + 1] << 8));
    return out;
}

class AILive : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL)) GTEST_SKIP() << "no SDL library (package libsdl2)";
        device_ = fixture::TempFilePath("ai_live_device", ".raw");
        wav_ = fixture::TempFilePath("ai_live", ".wav");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", device_.c_str(), 1);
        host::ResetAI();
    }
    void TearDown() override {
        host::ResetAI();
        setenv("ENGINE_AUDIO", "0", 1);
        unsetenv("ENGINE_AUDIO_WAV");
        unsetenv("ENGINE_UNTHROTTLED");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        host::SetClockOnRetraces(false);
        std::remove(device_.c_str());
        std::remove(wav_.c_str());
    }
    // Plays `periods` periods, stepped so that the device's queue holds 40 to 60 ms:
    // it never runs dry unless this thread is held up, and never overflows.
    void PlayKeepingAhead(int periods) {
        for (int i = 0; i < periods; ++i) {
            if (host::AILiveQueuedFrames() >= 1920) {
                ASSERT_TRUE(host::WaitForAILive(1280, 0, 5000));
            }
            host::StepAIDMA(1);
        }
    }
    std::string device_, wav_;
};

TEST_F(AILive, TheDeviceReceivesTheWavSamplesInOrderAndEachGapIsAnUnderrun) {
    FloatTrapsOff traps;  // SDL's own conversions
    setenv("ENGINE_AUDIO", "1", 1);
    setenv("ENGINE_AUDIO_WAV", wav_.c_str(), 1);
    host::SetAIManualStepping(true);
    AIInit(nullptr);
    ASSERT_TRUE(host::AILiveOpen());
    s_counter = 0;
    s_next = 0;
    FillBlock(s_blocks[0]);
    AIRegisterDMACallback(NextBlock);
    AIInitDMA(s_blocks[0], sizeof s_blocks[0]);
    AIStartDMA();
    PlayKeepingAhead(150);
    // The periods stop coming while the output runs: the device runs dry.
    const u32 before = HostSoundUnderruns();
    ASSERT_TRUE(host::WaitForAILive(0, before + 1, 5000));
    PlayKeepingAhead(150);
    // Stopped, what is queued plays out and running dry is no underrun.
    AIStopDMA();
    ASSERT_TRUE(host::WaitForAILive(0, 0, 5000));
    const u32 underruns = HostSoundUnderruns();
    EXPECT_EQ(HostSoundFramesDropped(), 0u);
    // Closing the device lets it finish the block it took.
    host::ResetAI();

    const std::vector<s16> wav = ReadSamples(wav_, 44);
    ASSERT_EQ(wav.size(), 300u * kFrames * 2);
    const std::vector<s16> device = ReadSamples(device_, 0);
    // The device's stream is the WAV's samples with silence before them and in each gap.
    size_t w = 0, gaps = 0;
    bool inGap = false;
    for (size_t d = 0; d < device.size(); ++d) {
        if (w < wav.size() && device[d] == wav[w]) {
            if (inGap && w > 0) ++gaps;
            inGap = false;
            ++w;
        } else {
            ASSERT_EQ(device[d], 0) << "sample " << d << " of the device's stream is not the WAV's sample " << w;
            inGap = true;
        }
    }
    EXPECT_EQ(w, wav.size()) << "the device did not receive everything the WAV holds";
    EXPECT_EQ(gaps, underruns);
    EXPECT_GE(underruns, before + 1);
}

TEST_F(AILive, ADeviceFallingBehindLosesTheOldestFramesAndHearsTheNewestEightyMilliseconds) {
    FloatTrapsOff traps;
    // The device takes a block of 16 ms every 100 ms: far slower than the sound comes.
    setenv("SDL_DISKAUDIODELAY", "100", 1);
    setenv("ENGINE_AUDIO", "1", 1);
    host::SetAIManualStepping(true);
    AIInit(nullptr);
    ASSERT_TRUE(host::AILiveOpen());
    s_counter = 0;
    s_next = 0;
    FillBlock(s_blocks[0]);
    AIRegisterDMACallback(NextBlock);
    AIInitDMA(s_blocks[0], sizeof s_blocks[0]);
    AIStartDMA();
    constexpr u32 kPeriods = 100, kTotal = kPeriods * kFrames, kMost = 2560;  // 80 ms at 32 kHz
    host::StepAIDMA(kPeriods);
    EXPECT_LE(host::AILiveQueuedFrames(), kMost);
    AIStopDMA();
    ASSERT_TRUE(host::WaitForAILive(0, 0, 10000));
    const u64 dropped = HostSoundFramesDropped();
    host::ResetAI();
    // The frames the device played, by their numbers (FillBlock's left sample less one).
    const std::vector<s16> device = ReadSamples(device_, 0);
    std::vector<bool> played(kTotal, false);
    long last = -1;
    u32 count = 0;
    for (size_t i = 0; i + 1 < device.size(); i += 2) {
        if (device[i] == 0) continue;
        const long k = device[i] - 1;
        ASSERT_GT(k, last) << "frames out of order or twice";
        ASSERT_LT(k, long(kTotal));
        EXPECT_EQ(device[i + 1], static_cast<s16>(-static_cast<int>(k % 20000) - 1));
        played[k] = true;
        last = k;
        ++count;
    }
    EXPECT_EQ(count + dropped, kTotal);
    EXPECT_GE(dropped, kTotal - kMost - 5 * 512u);  // the device took a few blocks at most meanwhile
    for (u32 k = kTotal - kMost; k < kTotal; ++k) ASSERT_TRUE(played[k]) << "frame " << k << " of the newest 80 ms";
}

TEST_F(AILive, StaysOffWhenAskedInUnthrottledRunsAndWithoutADevice) {
    const struct {
        const char* what;
        const char* audio;
        const char* unthrottled;
        bool retraceClock;
        const char* driver;
        bool open;
        const char* said;  // the start of the one line said, or null
    } cases[] = {
        {"on by default", nullptr, nullptr, false, "disk", true, nullptr},
        {"ENGINE_AUDIO=1", "1", nullptr, false, "disk", true, nullptr},
        {"ENGINE_AUDIO=0", "0", nullptr, false, "disk", false, nullptr},
        {"ENGINE_UNTHROTTLED=1", nullptr, "1", false, "disk", false, nullptr},
        {"the clock on retraces", nullptr, nullptr, true, "disk", false, nullptr},
        {"no device", nullptr, nullptr, false, "no-such-driver", false, "sound: no audio device ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::ResetAI();
        if (c.audio) setenv("ENGINE_AUDIO", c.audio, 1);
        else unsetenv("ENGINE_AUDIO");
        if (c.unthrottled) setenv("ENGINE_UNTHROTTLED", c.unthrottled, 1);
        else unsetenv("ENGINE_UNTHROTTLED");
        host::SetClockOnRetraces(c.retraceClock);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        setenv("ENGINE_AUDIO_WAV", wav_.c_str(), 1);
        host::SetAIManualStepping(true);
        testing::internal::CaptureStderr();
        {
            FloatTrapsOff traps;
            AIInit(nullptr);
        }
        // SDL's disk driver says a word of its own; ours start "sound: ".
        const std::string err = testing::internal::GetCapturedStderr();
        std::string said;
        for (size_t at = err.find("sound: "); at != std::string::npos; at = err.find("sound: ", at + 1))
            said += err.substr(at, err.find('\n', at) - at + 1);
        EXPECT_EQ(host::AILiveOpen(), c.open);
        if (c.said) {
            EXPECT_EQ(said.rfind(c.said, 0), 0u) << err;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << err;
        } else {
            EXPECT_EQ(said, "") << err;
        }
        // The output plays on either way: its periods reach the WAV file.
        s_counter = 0;
        FillBlock(s_blocks[0]);
        AIRegisterDMACallback(nullptr);
        AIInitDMA(s_blocks[0], sizeof s_blocks[0]);
        AIStartDMA();
        host::StepAIDMA(4);
        AIStopDMA();
        {
            FloatTrapsOff traps;
            host::ResetAI();
        }
        EXPECT_EQ(ReadSamples(wav_, 44).size(), 4u * kFrames * 2);
        host::SetClockOnRetraces(false);
    }
}

}  // namespace
