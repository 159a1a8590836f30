// The host setting that ends a run by itself: a power-button press once the given
// number of frames has been presented.
#include <gtest/gtest.h>

#include "sdk/hostcontrol_autoquit.h"
#include "sdk/os_reset.h"

namespace {

int g_presses = 0;
void Power() { ++g_presses; }

class hostAutoQuit : public ::testing::Test {
protected:
    void SetUp() override {
        g_presses = 0;
        m_previous = OSSetPowerCallback(&Power);
    }
    void TearDown() override {
        OSSetPowerCallback(m_previous);
        host::SetPowerAfterFrames(0);
    }

private:
    OSPowerCallback m_previous = nullptr;
};

TEST_F(hostAutoQuit, PressesPowerOnceOnTheNthPresentedFrame) {
    host::SetPowerAfterFrames(3);
    host::OnFramePresented();
    host::OnFramePresented();
    EXPECT_EQ(g_presses, 0);
    host::OnFramePresented();
    EXPECT_EQ(g_presses, 1);
    host::OnFramePresented();
    host::OnFramePresented();
    EXPECT_EQ(g_presses, 1);
    EXPECT_EQ(host::FramesPresented(), 5u);
}

TEST_F(hostAutoQuit, ZeroNeverPresses) {
    host::SetPowerAfterFrames(0);
    for (int i = 0; i < 100; ++i) host::OnFramePresented();
    EXPECT_EQ(g_presses, 0);
}

}  // namespace
