// The demo game through the program when the controller goes away mid-walk: the
// system dialog's box comes up over the world asking for it back, the player stands
// while it is away, and once it is back the box is gone and the walk goes on.
#include <cmath>
#include <cstdlib>

#include "tests/game/DemoProgram.h"
#include "ui/gcSystemUI.h"

namespace democontrollergone_test {
namespace {

using demoprogram::DemoProgramTest;
using demoprogram::Picture;
using demoprogram::Playthrough;

class DemoControllerGoneTest : public DemoProgramTest {};

// The box's colour (the platform's message box: 24, 40, 96, opaque) at a point inside
// it left of its texts, and the bright glyph pixels of its two lines of text.
constexpr uint8_t kBox[3] = {24, 40, 96};

bool IsBox(const Picture& p, uint32_t x, uint32_t y) {
    const uint8_t* px = p.At(x, y);
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(px[c]) - int(kBox[c])) > 2) return false;
    return true;
}

int BrightPixels(const Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint8_t* px = p.At(x, y);
            n += px[0] > 200 && px[1] > 200 && px[2] > 200;
        }
    return n;
}

TEST_F(DemoControllerGoneTest, TheBoxAsksForTheControllerWhileThePlayerStandsAndGoesWhenItIsBack) {
    Playthrough run;
    run.script =
        "0 0 connect nunchuk\n"
        "0 0 stick 0 1\n"
        "40 0 disconnect\n"
        "70 0 connect nunchuk\n"
        "70 0 stick 0 1\n";
    run.mapFrames = 100;
    run.pictureFrames = {30, 60, 95};
    ASSERT_TRUE(Play(run));
    auto y = [&](int frame) { return run.frames[static_cast<size_t>(frame - 1)].player.y; };

    // Walking north before it goes, standing while it is away (a few frames after the
    // stick's last report to slow down), walking again once it is back.
    EXPECT_GT(y(40) - y(10), 2.0f);
    EXPECT_NEAR(y(68), y(50), 0.01f) << "the player stands while the controller is away";
    EXPECT_GT(y(100) - y(75), 2.0f) << "the walk goes on once it is back";

    // 640 x 480 frames; the box is centred, 464 pixels wide and 80 high here, its two
    // lines of text between x 140 and 500.
    for (int f : run.pictureFrames) ASSERT_EQ(run.pictures[f].rgb.size(), size_t(640) * 480 * 3) << f;
    const Picture& away = run.pictures[60];
    EXPECT_TRUE(IsBox(away, 110, 240)) << "left of the texts";
    EXPECT_TRUE(IsBox(away, 530, 240)) << "right of the texts";
    EXPECT_TRUE(IsBox(away, 320, 204)) << "above them";
    EXPECT_GT(BrightPixels(away, 100, 204, 540, 276), 200) << "the title and the message are printed";
    // The world stays drawn round the box: the sky across the top of the picture is
    // the colour it was before the controller went, and the floor below the box is
    // A's red, not the black the world was drawn in while the box was up.
    for (uint32_t x : {40u, 320u, 600u}) {
        const uint8_t* before = run.pictures[30].At(x, 20);
        const uint8_t* now = away.At(x, 20);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(now[c], before[c]) << "the sky at " << x << ", channel " << c;
    }
    for (uint32_t x : {60u, 580u}) {
        const uint8_t* floor = away.At(x, 440);
        EXPECT_GT(floor[0], 60) << "the floor at " << x;
        EXPECT_GT(floor[0], floor[1] + 40) << "the floor at " << x;
    }
    for (int f : {30, 95}) {
        EXPECT_FALSE(IsBox(run.pictures[f], 110, 240)) << "no box at frame " << f;
        EXPECT_FALSE(IsBox(run.pictures[f], 320, 204)) << "no box at frame " << f;
    }
    EXPECT_FALSE(gcSystemUI::s_instance.IsRunning()) << "the box's thread has ended";
}

}  // namespace
}  // namespace democontrollergone_test
