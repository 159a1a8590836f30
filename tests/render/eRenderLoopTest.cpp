// The render thread's frame: drawn with the game clock of the frame handed over, not
// the clock the main thread is already advancing for the next one.
#include <gtest/gtest.h>

#include "platform/eVideo.h"
#include "render/eDrawContext.h"
#include "render/eRenderLoop.h"

namespace {

struct tClockOwner {
    cTimeValue seen;
    bool Draw(eDrawContext& dc) {
        seen = dc.GetGameTime();
        return true;
    }
};

TEST(eThreadedRenderLoopT, AFrameIsDrawnOnTheGameClockItWasHandedOverWith) {
    const cTimeValue saved = eVideo::s_gameTime;
    tClockOwner owner;
    eThreadedRenderLoopT<tClockOwner> loop;
    loop.SetOwner(&owner);
    for (int frame = 1; frame <= 3; ++frame) {
        eVideo::s_gameTime = frame * 20;
        loop.Start();
        // The next frame's update moves the clock on while this one is drawn.
        eVideo::s_gameTime = frame * 20 + 10;
        loop.WaitForFinish();
        EXPECT_EQ(static_cast<int>(owner.seen), frame * 20) << "frame " << frame;
    }
    loop.SetOwner(nullptr);
    eVideo::s_gameTime = saved;
}

TEST(eThreadedRenderLoopT, AContextOffTheRenderThreadRunsOnTheClockItself) {
    const cTimeValue saved = eVideo::s_gameTime;
    eVideo::s_gameTime = 70;
    eDrawContext dc;
    EXPECT_EQ(static_cast<int>(dc.GetGameTime()), 70);
    eVideo::s_gameTime = 90;
    EXPECT_EQ(static_cast<int>(dc.GetGameTime()), 90);
    dc.SetGameTime(40);
    EXPECT_EQ(static_cast<int>(dc.GetGameTime()), 40);
    eVideo::s_gameTime = saved;
}

}  // namespace
