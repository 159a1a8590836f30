// Video-interface stand-in: settings reach the display at VIFlush, display modes
// are checked against the television, and the retrace clock runs in real time,
// unthrottled or stepped.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sdk/gx.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/os.h"
#include "sdk/vi.h"
#include "tests/support/WaitUntil.h"

namespace {

struct alignas(32) TestFrameBuffer {
    unsigned char bytes[64];
};

class VIStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetVI();
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
    }
    void TearDown() override { host::ResetVI(); }

    TestFrameBuffer buffer;
};

TEST_F(VIStandIn, SettingsReachTheDisplayOnlyAtFlush) {
    // Without the cable, VIConfigure would refuse the progressive mode below.
    host::SetComponentCable(true);
    VIInit();
    VIConfigure(&GXNtsc480Prog);
    VISetBlack(FALSE);
    VISetNextFrameBuffer(&buffer);
    // Still the state VIInit left: no mode, black, interlaced and no buffer.
    EXPECT_EQ(host::VIDisplayMode(), nullptr);
    EXPECT_TRUE(host::VIBlack());
    EXPECT_EQ(VIGetScanMode(), static_cast<u32>(VI_INTERLACE));
    EXPECT_EQ(host::VIShownFrameBuffer(), nullptr);

    VIFlush();
    ASSERT_NE(host::VIDisplayMode(), nullptr);
    EXPECT_EQ(host::VIDisplayMode()->tvMode, VI_TVMODE_NTSC_PROG);
    EXPECT_FALSE(host::VIBlack());
    EXPECT_EQ(VIGetScanMode(), static_cast<u32>(VI_PROGRESSIVE));
    EXPECT_EQ(host::VIShownFrameBuffer(), &buffer);
}

TEST_F(VIStandIn, CountsTheFramesHandedToTheDisplayAndThoseShownBlack) {
    VIInit();
    VISetNextFrameBuffer(&buffer);
    VIFlush();  // black at start
    VIFlush();  // nothing new to show
    VISetBlack(FALSE);
    VISetNextFrameBuffer(&buffer);
    VIFlush();
    // Of three flushes, the first and third had a buffer newly set, so two frames count; only the
    // first was black.
    EXPECT_EQ(host::VIFramesShown(), 2u);
    EXPECT_EQ(host::VIFramesShownBlack(), 1u);
    EXPECT_EQ(host::VIFlushes(), 3u);
}

TEST_F(VIStandIn, UnthrottledWaitsReturnAtOnceCountingOneRetraceEach) {
    VIInit();
    u32 start = VIGetRetraceCount();
    for (int i = 0; i < 5; ++i) VIWaitForRetrace();
    EXPECT_EQ(VIGetRetraceCount(), start + 5);
    EXPECT_EQ(host::RetraceWaits(), 5u);
}

TEST_F(VIStandIn, ASteppedClockReleasesAWaiterOnlyWhenStepped) {
    host::SetRetraceClock(host::RetraceClock::kStepped);
    VIInit();
    std::atomic<bool> returned{false};
    // The wait blocks until the clock is stepped, so it needs a thread of its own while this one
    // steps.
    std::thread waiter([&] {
        VIWaitForRetrace();
        returned = true;
    });
    // Stepping before the waiter is counted could spend the retrace early and leave it waiting for
    // another. It also gives the check that it has not returned its meaning.
    ASSERT_TRUE(fixture::WaitUntil([] { return host::RetraceWaiters() == 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(returned.load());
    host::StepRetraces(1);
    EXPECT_TRUE(fixture::WaitUntil([&] { return returned.load(); }, std::chrono::seconds(10)));
    waiter.join();
    EXPECT_EQ(VIGetRetraceCount(), 1u);
    EXPECT_EQ(host::RetraceWaiters(), 0);
}

TEST_F(VIStandIn, TheRealTimeClockPacesWaitsToTheFieldRate) {
    host::SetRetraceClock(host::RetraceClock::kRealTime);
    VIInit();
    u32 start = VIGetRetraceCount();
    OSTime t0 = OSGetTime();
    // The first wait may begin just before a retrace and end almost at once, so only two fields
    // are certain: 2 x 1001 / 60000 s, about 33.4 ms.
    for (int i = 0; i < 3; ++i) VIWaitForRetrace();
    OSTime elapsed = OSGetTime() - t0;
    // Three waits end on three successive retraces: at least two whole fields apart.
    EXPECT_GE(elapsed, 2 * OS_TIMER_CLOCK * 1001 / 60000);
    // At least, not exactly: a busy host may let further retraces pass between the waits.
    EXPECT_GE(VIGetRetraceCount(), start + 3);
}

TEST_F(VIStandIn, TheFieldRateFollowsTheTelevisionAndTheDisplayMode) {
    struct {
        u32 format;
        const GXRenderModeObj* mode;
        double fields;
    } cases[] = {
        {VI_NTSC, nullptr, 60000.0 / 1001.0},
        {VI_PAL, nullptr, 50.0},
        {VI_PAL, &GXPal528IntDf, 50.0},
        {VI_EURGB60, &GXEurgb60Hz480IntDf, 60000.0 / 1001.0},
        {VI_EURGB60, &GXPal528IntDf, 50.0},
        {VI_MPAL, &GXNtsc480IntDf, 60000.0 / 1001.0},
    };
    // A case without a mode shows the television's own rate. With one, the mode decides: a 50 Hz
    // mode on the EURGB60 television gives 50 fields, not 59.94.
    for (const auto& c : cases) {
        host::ResetVI();
        host::SetTvFormat(c.format);
        VIInit();
        if (c.mode) {
            VIConfigure(c.mode);
            VIFlush();
        }
        EXPECT_DOUBLE_EQ(host::FieldsPerSecond(), c.fields) << c.format;
    }
}

TEST_F(VIStandIn, TheEnvironmentChoosesTheTelevisionCableAndClock) {
    setenv("ENGINE_UNTHROTTLED", "1", 1);
    setenv("ENGINE_TV_FORMAT", "eurgb60", 1);
    setenv("ENGINE_COMPONENT_CABLE", "1", 1);
    // The reset reads the variables and replaces the clock chosen in SetUp.
    host::ResetVI();
    // The variable selects the clock on frames, not kUnthrottled.
    EXPECT_EQ(host::GetRetraceClock(), host::RetraceClock::kFrames);
    EXPECT_EQ(VIGetTvFormat(), static_cast<u32>(VI_EURGB60));
    EXPECT_EQ(VIGetDTVStatus(), 1u);
    unsetenv("ENGINE_UNTHROTTLED");
    unsetenv("ENGINE_TV_FORMAT");
    unsetenv("ENGINE_COMPONENT_CABLE");
    // With the variables gone, a second reset must fall back to the defaults and keep nothing of
    // the first.
    host::ResetVI();
    EXPECT_EQ(host::GetRetraceClock(), host::RetraceClock::kRealTime);
    EXPECT_EQ(VIGetTvFormat(), static_cast<u32>(VI_NTSC));
    EXPECT_EQ(VIGetDTVStatus(), 0u);
}

TEST_F(VIStandIn, RefusesModesTheTelevisionCannotShow) {
    VIInit();
    // EXPECT_DEATH runs the call in a child process and matches its stderr, so this process keeps
    // its state and the next check starts from the same point.
    EXPECT_DEATH(VIConfigure(&GXPal528IntDf), "format 1 on a television of format 0");
    EXPECT_DEATH(VIConfigure(&GXNtsc480Prog), "progressive scan needs the component cable");
    GXRenderModeObj wide = GXNtsc480IntDf;
    wide.viWidth = 700;
    wide.viXOrigin = 30;  // ends at 730 of 720
    EXPECT_DEATH(VIConfigure(&wide), "picture of 700 pixels from x 30");
    // A fresh copy, so that the width set above cannot be what gets this mode refused.
    GXRenderModeObj tall = GXNtsc480IntDf;
    tall.viYOrigin = 1;  // 481 lines at 60 Hz
    EXPECT_DEATH(VIConfigure(&tall), "picture of 480 lines from y 1");
}

TEST_F(VIStandIn, RefusesUnalignedFrameBuffersAndUseBeforeInit) {
    // Has to come before VIInit, as the refusal depends on it not having been called since the
    // reset.
    EXPECT_DEATH(VIFlush(), "VIFlush called before VIInit");
    VIInit();
    // 16 bytes past an aligned start is still inside the buffer, but off the 32-byte boundary.
    EXPECT_DEATH(VISetNextFrameBuffer(buffer.bytes + 16), "not a 32-byte aligned buffer");
}

}  // namespace
