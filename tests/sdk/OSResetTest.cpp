// Reset and power stand-in: button callbacks, presses from the host, and the ways
// out, each ending the process with its own exit code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <set>
#include <thread>

#include "sdk/hostcontrol_reset.h"
#include "sdk/os_reset.h"

namespace {

std::atomic<int> s_resets{0};
std::atomic<int> s_powers{0};
void OnReset() { ++s_resets; }
void OnPower() { ++s_powers; }

// Installs the counting callbacks and puts back whatever was there.
class OSResetTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_resets = 0;
        s_powers = 0;
        m_reset = OSSetResetCallback(OnReset);
        m_power = OSSetPowerCallback(OnPower);
    }
    void TearDown() override {
        OSSetResetCallback(m_reset);
        OSSetPowerCallback(m_power);
    }

private:
    OSResetCallback m_reset = nullptr;
    OSPowerCallback m_power = nullptr;
};

TEST_F(OSResetTest, PressCallsOnlyThatButtonsCallback) {
    host::PressResetButton();
    EXPECT_EQ(s_resets, 1);
    EXPECT_EQ(s_powers, 0);
    host::PressPowerButton();
    host::PressPowerButton();
    EXPECT_EQ(s_resets, 1);
    EXPECT_EQ(s_powers, 2);
}

TEST_F(OSResetTest, SettingACallbackAnswersThePreviousOne) {
    EXPECT_EQ(OSSetResetCallback(nullptr), OnReset);
    EXPECT_EQ(OSSetPowerCallback(nullptr), OnPower);
    host::PressResetButton();  // nothing installed: nothing happens
    host::PressPowerButton();
    EXPECT_EQ(s_resets + s_powers, 0);
}

TEST_F(OSResetTest, ButtonsCanBePressedFromAnotherThread) {
    std::thread presser([] {
        host::PressResetButton();
        host::PressPowerButton();
    });
    presser.join();
    EXPECT_EQ(s_resets, 1);
    EXPECT_EQ(s_powers, 1);
}

TEST(OSResetExit, ExitCodesAreDistinct) {
    std::set<int> codes = {host::kExitRestart, host::kExitShutdown, host::kExitReturnToMenu,
                           host::kExitReturnToDataManager, 0, 1};
    EXPECT_EQ(codes.size(), 6u);
}

// The ways out end the process, so each runs in a child.
class OSResetExitDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }

private:
    std::string m_style;
};

TEST_F(OSResetExitDeathTest, EachWayOutEndsTheProcessWithItsCode) {
    EXPECT_EXIT(OSRestart(1), ::testing::ExitedWithCode(host::kExitRestart), "OSRestart\\(1\\)");
    EXPECT_EXIT(OSShutdownSystem(), ::testing::ExitedWithCode(host::kExitShutdown), "OSShutdownSystem");
    EXPECT_EXIT(OSReturnToMenu(), ::testing::ExitedWithCode(host::kExitReturnToMenu), "OSReturnToMenu");
    EXPECT_EXIT(OSReturnToDataManager(), ::testing::ExitedWithCode(host::kExitReturnToDataManager),
                "OSReturnToDataManager");
}

TEST_F(OSResetExitDeathTest, BufferedOutputIsWrittenBeforeLeaving) {
    // Standard output into a pipe is fully buffered: the text only arrives if the
    // way out flushes it.
    EXPECT_EXIT((dup2(2, 1), printf("last words"), OSReturnToMenu()),
                ::testing::ExitedWithCode(host::kExitReturnToMenu), "last words.*OSReturnToMenu");
}

}  // namespace
