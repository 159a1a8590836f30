// Tick-based time values, the processor clock conversions, the minimum-time scope
// and calendar time.
#include "core/cTimeValue.h"

#include "sdk/os.h"

#include <gtest/gtest.h>

#include <climits>
#include <cfloat>
#include <cmath>
#include <ctime>

#include <atomic>
#include <thread>

#include "sdk/hostcontrol_time.h"
#include "tests/support/WaitUntil.h"

TEST(cTimeValue, FromSecondsTruncatesTowardZero) {
    struct Case {
        float seconds;
        int ticks;
    } cases[] = {
        {1.0f, 600},
        {1.0f / 240.0f, 2},    // 2.5 ticks
        {-1.0f / 240.0f, -2},
        {0.5f, 300},
        {-2.0f, -1200},
        {1.0f / 30.0f, 20},    // one 30 Hz frame (the float is a little above 1/30)
        {0.0f, 0},
        {3600.0f, 2160000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(cTimeValue::FromSeconds(c.seconds)), c.ticks) << c.seconds;
        cTimeValue t;
        t.SetSeconds(c.seconds);
        EXPECT_EQ(static_cast<int>(t), c.ticks) << c.seconds;
    }
}

TEST(cTimeValue, FromSecondsSaturatesWhereTheProductLeavesTheIntRange) {
    // 600 x s is a float product: near 2^31 floats are 128 apart below it and 256 above.
    struct Case {
        float seconds;
        int ticks;
    } cases[] = {
        {3579139.0f, 2147483392},      // 2147483400 rounds down to a float inside the range
        {-3579139.0f, -2147483392},
        {3579139.25f, 2147483520},     // 2147483550: the largest float below 2^31
        {-3579139.25f, -2147483520},
        {3579139.5f, INT_MAX},         // 2147483700 rounds to 2^31
        {-3579139.5f, INT_MIN},        // -2^31 itself is in range
        {-3579139.75f, INT_MIN},       // -2147483850 rounds to -2147483904
        {3590000.0f, INT_MAX},
        {-3590000.0f, INT_MIN},
        {1e9f, INT_MAX},
        {-1e9f, INT_MIN},
        {FLT_MAX, INT_MAX},
        {-FLT_MAX, INT_MIN},
        {INFINITY, INT_MAX},
        {-INFINITY, INT_MIN},
        {NAN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(static_cast<int>(cTimeValue::FromSeconds(c.seconds)), c.ticks) << c.seconds;
}

TEST(cTimeValue, GetSeconds) {
    EXPECT_FLOAT_EQ(cTimeValue(600).GetSeconds(), 1.0f);
    EXPECT_FLOAT_EQ(cTimeValue(20).GetSeconds(), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(cTimeValue(10).GetSeconds(), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(cTimeValue(-300).GetSeconds(), -0.5f);
    EXPECT_EQ(cTimeValue(0).GetSeconds(), 0.0f);
}

TEST(cTimeValue, AddAndSubtractWrap) {
    cTimeValue t(10);
    t += cTimeValue(20);
    EXPECT_EQ(static_cast<int>(t), 30);
    t -= cTimeValue(50);
    EXPECT_EQ(static_cast<int>(t), -20);

    cTimeValue hi(INT_MAX);
    hi += cTimeValue(1);
    EXPECT_EQ(static_cast<int>(hi), INT_MIN);
    cTimeValue lo(INT_MIN);
    lo -= cTimeValue(1);
    EXPECT_EQ(static_cast<int>(lo), INT_MAX);
}

TEST(cTimeValue, ProcessorClock) {
    OSTime before = OSGetTime();
    double perTick = cTimeInitialize();
    OSTime after = OSGetTime();
    // The 243 MHz bus clock gives 60,750,000 timer ticks a second.
    EXPECT_DOUBLE_EQ(perTick, 1.0 / 60750000.0);
    EXPECT_EQ(s_fSecondsPerTick, perTick);
    EXPECT_GE(s_nInitialTime, before);
    EXPECT_LE(s_nInitialTime, after);

    EXPECT_EQ(cSecondsToTicks(1.0), 60750000);
    EXPECT_EQ(cSecondsToTicks(0.5), 30375000);
    EXPECT_EQ(cSecondsToTicks(-1.0), -60750000);
    EXPECT_EQ(cSecondsToTicks(1e-9), 0);  // 0.06 ticks truncated
    EXPECT_EQ(cSecondsToTicks(1e300), INT64_MAX);
    EXPECT_EQ(cSecondsToTicks(-1e300), INT64_MIN);
}

TEST(cDateTime, NowIsCalendarSeconds) {
    int before = static_cast<int>(time(nullptr));
    int now = cDateTime::Now();
    int after = static_cast<int>(time(nullptr));
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

// --- The minimum-time scope: it measures on the processor clock at a quarter of the
// bus clock and holds its thread until the minimum has passed on that clock.

namespace {

// 243 MHz bus clock / 4.
constexpr OSTime kMinWaitTicksPerSecond = 60750000;

class cMinWaitTest : public ::testing::Test {
protected:
    void SetUp() override { host::SetClockFrozen(true); }
    void TearDown() override { host::SetClockFrozen(false); }
};

TEST_F(cMinWaitTest, PassesExactlyWhenTheMinimumHasGoneByOnTheProcessorClock) {
    struct Case {
        double minimum;
        OSTime advance;
        bool passed;
    };
    const Case cases[] = {
        {1.0, 0, false},
        {1.0, kMinWaitTicksPerSecond - 1, false},
        {1.0, kMinWaitTicksPerSecond, true},
        {0.5, kMinWaitTicksPerSecond / 2 - 1, false},
        {0.5, kMinWaitTicksPerSecond / 2, true},
        {0.0, 0, true},
    };
    for (const Case& c : cases) {
        cMinWait wait(c.minimum);
        host::AdvanceClock(c.advance);
        EXPECT_EQ(wait.HasPassed(), c.passed) << c.minimum << " s after " << c.advance << " ticks";
        // Let the destructor return at once.
        if (!wait.HasPassed()) host::AdvanceClock(kMinWaitTicksPerSecond);
    }
}

TEST_F(cMinWaitTest, HoldsItsThreadUntilTheClockHasMovedOnByTheMinimum) {
    std::atomic<bool> started{false}, left{false};
    OSTime begin = 0, end = 0;
    std::thread worker([&] {
        begin = OSGetTime();
        {
            cMinWait wait(1.0);
            started = true;
        }
        end = OSGetTime();
        left = true;
    });
    ASSERT_TRUE(fixture::WaitUntil([&] { return started.load(); }));
    host::AdvanceClock(kMinWaitTicksPerSecond / 2);
    host::AdvanceClock(kMinWaitTicksPerSecond / 2);
    const bool done = fixture::WaitUntil([&] { return left.load(); });
    if (!done) host::AdvanceClock(100 * kMinWaitTicksPerSecond);
    worker.join();
    ASSERT_TRUE(done);
    // The clock stood still but for the two advances: the scope cannot have ended
    // before both had come.
    EXPECT_EQ(end - begin, kMinWaitTicksPerSecond);
}

}  // namespace
