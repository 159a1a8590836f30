// The tests' frame observer: called once for each frame the display is handed, in
// order, with the display's count, and never again once removed.
#include <gtest/gtest.h>

#include <vector>

#include "sdk/hostcontrol_frames.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/vi.h"

namespace {

struct alignas(32) FrameBuffer {
    unsigned char bytes[64];
};

struct Seen {
    u32 frame;
    bool black;
    bool operator==(const Seen& o) const { return frame == o.frame && black == o.black; }
};

void Record(u32 frame, bool black, void* user) { static_cast<std::vector<Seen>*>(user)->push_back({frame, black}); }

// Removes itself on the second frame it sees.
void RecordTwice(u32 frame, bool black, void* user) {
    auto* seen = static_cast<std::vector<Seen>*>(user);
    seen->push_back({frame, black});
    if (seen->size() == 2) host::SetFrameObserver(nullptr, nullptr);
}

class hostFrameObserver : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetVI();
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        VIInit();
    }
    void TearDown() override {
        host::SetFrameObserver(nullptr, nullptr);
        host::ResetVI();
    }

    // Hands the display a new frame, as the video layer's flip does.
    void Present() {
        VISetNextFrameBuffer(&buffer);
        VIFlush();
    }

    FrameBuffer buffer;
    std::vector<Seen> seen;
};

TEST_F(hostFrameObserver, SeesEachPresentedFrameInOrder) {
    host::SetFrameObserver(&Record, &seen);
    Present();  // the display starts black
    VIFlush();  // nothing new: not a presented frame
    VISetBlack(FALSE);
    Present();
    Present();
    const std::vector<Seen> expected = {{1, true}, {2, false}, {3, false}};
    EXPECT_EQ(seen, expected);
}

TEST_F(hostFrameObserver, RemovedObserverIsNotCalledAgain) {
    host::SetFrameObserver(&Record, &seen);
    Present();
    host::SetFrameObserver(nullptr, nullptr);
    Present();
    Present();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frame, 1u);

    // A new observer starts with the frame after the ones it missed.
    std::vector<Seen> later;
    host::SetFrameObserver(&Record, &later);
    Present();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].frame, 4u);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(hostFrameObserver, ObserverMayRemoveItselfFromItsCall) {
    host::SetFrameObserver(&RecordTwice, &seen);
    for (int i = 0; i < 4; ++i) Present();
    const std::vector<Seen> expected = {{1, true}, {2, true}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
