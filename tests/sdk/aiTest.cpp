// Audio output stand-in: DMA periods play the programmed block and then run the
// callback; the mixer's callback outputs silence; interrupt levels; WAV output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "sdk/ai.h"
#include "sdk/ax.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/os_interrupt.h"
#include "tests/support/TempFile.h"

namespace {

// Each block is 96 stereo frames, that is 192 samples or 384 bytes. AIInitDMA takes the length in
// bytes, hence the sizeof at each call.
alignas(32) s16 g_blocks[3][96 * 2];
int g_calls = 0;
// The block Alternate programmed last. It is 0 only until the first call, so block 0 is never
// programmed again by the callback.
int g_next = 0;

// Programs block 1, 2, 1, 2, ... and counts its calls.
void Alternate() {
    ++g_calls;
    g_next = g_next == 1 ? 2 : 1;
    AIInitDMA(g_blocks[g_next], sizeof g_blocks[g_next]);
}

void Other() {}

class AITest : public ::testing::Test {
protected:
    // Manual stepping is chosen before AIInit so that periods come only from StepAIDMA and the
    // counts are exact.
    void SetUp() override {
        host::ResetAI();
        host::SetAIManualStepping(true);
        AIInit(nullptr);
        // Block 0 holds 0 to 191, block 1 holds 1000 to 1191 and block 2 holds 2000 to 2191. No
        // value is shared, so a comparison tells which block was played.
        for (int b = 0; b < 3; ++b)
            for (int i = 0; i < 96 * 2; ++i) g_blocks[b][i] = static_cast<s16>(b * 1000 + i);
        g_calls = 0;
        g_next = 0;
    }
    void TearDown() override { host::ResetAI(); }
};

TEST_F(AITest, EachPeriodPlaysTheProgrammedBlockThenRunsTheCallback) {
    EXPECT_EQ(AIRegisterDMACallback(Alternate), nullptr);
    AIInitDMA(g_blocks[0], sizeof g_blocks[0]);
    host::StepAIDMA(2);
    EXPECT_EQ(g_calls, 0) << "no period runs before DMA starts";
    // Capture starts before the DMA does, so that the first period is in it.
    host::StartAICapture();
    AIStartDMA();
    host::StepAIDMA(4);
    EXPECT_EQ(g_calls, 4);
    std::vector<s16> played = host::TakeAICapture();
    ASSERT_EQ(played.size(), 4u * 96 * 2);
    // Block 0 first, then what each callback programmed: 1, 2, 1.
    const int order[4] = {0, 1, 2, 1};
    // A period is 192 samples, so period p starts at p * 192. Alternate only switches blocks and
    // never rewrites them, so they can still be compared afterwards.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(0, memcmp(&played[p * 192], g_blocks[order[p]], sizeof g_blocks[0])) << "period " << p;
    // The fourth callback programmed block 2 for the next period.
    EXPECT_EQ(AIGetDMAStartAddr(), g_blocks[2]);
    EXPECT_EQ(AIGetDMALength(), sizeof g_blocks[2]);
    AIStopDMA();
    host::StepAIDMA(3);
    EXPECT_EQ(g_calls, 4);
}

TEST_F(AITest, RegisteringAnswersTheCallbackReplaced) {
    EXPECT_EQ(AIRegisterDMACallback(Alternate), nullptr);
    EXPECT_EQ(AIRegisterDMACallback(Other), &Alternate);
    EXPECT_EQ(AIRegisterDMACallback(nullptr), &Other);
}

TEST_F(AITest, MixerOutputsSilenceAndCallsItsFrameCallbackEachFrame) {
    // Static, so that the lambda needs no capture and converts to a plain function pointer. It
    // keeps its value if the test is repeated, hence the reset.
    static int frames;
    frames = 0;
    AXInit();
    EXPECT_TRUE(AXIsInit());
    // AXInit starts the DMA itself: this test never calls AIStartDMA.
    EXPECT_TRUE(AIGetDMAEnableFlag());
    EXPECT_EQ(AXRegisterCallback([] { ++frames; }), nullptr);
    u64 before = host::AXFramesMixed();
    host::StartAICapture();
    host::StepAIDMA(5);
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(host::AXFramesMixed() - before, 5u);
    std::vector<s16> played = host::TakeAICapture();
    ASSERT_EQ(played.size(), 5u * AX_SAMPLES_PER_FRAME * 2);
    for (s16 s : played) ASSERT_EQ(s, 0);
    AXQuit();
    EXPECT_FALSE(AIGetDMAEnableFlag());
    EXPECT_EQ(AIRegisterDMACallback(nullptr), nullptr) << "the mixer's callback is gone";
}

TEST_F(AITest, TimerThreadRunsPeriodsWhenNotStepped) {
    host::SetAIManualStepping(false);
    AXInit();
    u64 start = host::AIDMAPeriods();
    // 3 ms periods: ten of them arrive well inside the bound.
    EXPECT_TRUE(host::WaitForAIDMAPeriods(start + 10, 5000));
    // Stepping by hand must be back on before the count is read, or a timer period could slip in
    // and make the difference more than one.
    host::SetAIManualStepping(true);
    u64 stopped = host::AIDMAPeriods();
    host::StepAIDMA(1);
    EXPECT_EQ(host::AIDMAPeriods(), stopped + 1);
}

TEST(OSInterrupts, LevelsNestAndRestore) {
    // Each call answers the level that held before it, so every expectation here checks the effect
    // of the call above it.
    EXPECT_TRUE(OSDisableInterrupts()) << "enabled before";
    EXPECT_FALSE(OSDisableInterrupts()) << "already disabled";
    EXPECT_FALSE(OSRestoreInterrupts(FALSE));  // stays disabled
    EXPECT_FALSE(OSEnableInterrupts());        // was disabled
    EXPECT_TRUE(OSEnableInterrupts());
    BOOL level = OSDisableInterrupts();
    OSRestoreInterrupts(level);
    EXPECT_TRUE(OSDisableInterrupts()) << "restored to enabled";
    // Leaves interrupts enabled, as the next test expects to find them.
    OSEnableInterrupts();
}

TEST(OSInterrupts, HandlerRunsDisabledAndMayEnableInside) {
    static BOOL seen;
    host::RunInterruptHandler([] {
        seen = OSDisableInterrupts();  // FALSE: handlers start disabled
        OSEnableInterrupts();
    });
    EXPECT_FALSE(seen);
    // The thread's own level is untouched.
    EXPECT_TRUE(OSDisableInterrupts());
    OSEnableInterrupts();
}

TEST(AIWav, WritesAStereoPcmFile) {
    std::vector<s16> samples = {1, -1, 0x1234, -0x1234};
    std::string path = fixture::TempFilePath("ai_test", ".wav");
    ASSERT_TRUE(host::WriteWav(path, samples, 32000));
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes are already in memory, so the file goes before the checks that could end the test
    // early.
    std::remove(path.c_str());
    ASSERT_EQ(b.size(), 44u + 8);
    // Joins four bytes, lowest first. The top byte is made unsigned because a value of 0x80 or
    // more shifted by 24 does not fit an int.
    auto u32at = [&b](int at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | unsigned(b[at + 3]) << 24; };
    EXPECT_EQ(0, memcmp(b.data(), "RIFF", 4));
    EXPECT_EQ(u32at(4), 44u);  // 36 + 8 data bytes
    EXPECT_EQ(0, memcmp(b.data() + 8, "WAVEfmt ", 8));
    EXPECT_EQ(b[22], 2);               // channels
    EXPECT_EQ(u32at(24), 32000u);      // rate
    // 32000 frames of 2 channels at 2 bytes each.
    EXPECT_EQ(u32at(28), 128000u);     // bytes per second
    EXPECT_EQ(b[34], 16);              // bits
    EXPECT_EQ(u32at(40), 8u);
    // Low byte first in two's complement: -1 is 0xFFFF, and -0x1234 is 0xEDCC, stored as CC ED.
    const unsigned char data[8] = {0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0xCC, 0xED};
    EXPECT_EQ(0, memcmp(b.data() + 44, data, 8));
}

}  // namespace
