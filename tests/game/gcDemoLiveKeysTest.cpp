// The demo game in a window on a virtual X server, played from the keyboard: keys sent
// to the window (xdotool) between two frames take the player from the input script
// and walk it the way they point, frame by frame, and the plus key opens the pause
// dialog. Runs only under tests/game/live-keys.sh (LIVE_KEYS_TEST=1), which starts
// the X server: elsewhere it would send keys to a person's own display.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/DemoLoaderState.h"
#include "tests/game/DemoProgram.h"
#include "tests/support/FloatTraps.h"

namespace demolivekeys_test {
namespace {

using demoprogram::DemoProgramTest;
using demoprogram::Playthrough;

class DemoLiveKeysTest : public DemoProgramTest {
protected:
    void SetUp() override {
        const char* on = std::getenv("LIVE_KEYS_TEST");
        if (!on || std::string(on) != "1" || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "runs under tests/game/live-keys.sh, on a virtual X server";
        DemoProgramTest::SetUp();
        setenv("ENGINE_WINDOW", "1", 1);
    }
    void TearDown() override {
        unsetenv("ENGINE_WINDOW");
        DemoProgramTest::TearDown();
    }
};

// Runs xdotool and waits for it: once it returns, the X server has delivered what it sent.
bool Xdotool(const std::string& args) {
    const std::string command = "xdotool " + args;
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    return status == 0;
}

TEST_F(DemoLiveKeysTest, KeysWalkThePlayerFromTheNextFrameAndPlusPauses) {
    // The frames on which keys are sent (after that frame is shown) and what they do.
    constexpr int kFocus = 1, kNorth = 5, kEast = 25, kLetGo = 45, kGentleWest = 60, kLetGoAgain = 80, kPlus = 90;
    constexpr int kFrames = 105;
    Playthrough run;
    // The script would turn the player south; the person has it by then.
    run.script = std::to_string(demoprogram::kTitleFrames + 30) + " 0 stick 0 -1\n";
    run.mapFrames = kFrames;
    std::vector<bool> paused(kFrames + 1, false);
    run.each = [&](int frame) {
        if (gcMap* map = demoprogram::ObservableMap()) paused[static_cast<size_t>(frame)] = map->IsPaused();
        switch (frame) {
        case kFocus: Xdotool("search --sync --name '^engine$' windowfocus --sync"); break;
        case kNorth: Xdotool("keydown Up"); break;
        case kEast: Xdotool("keyup Up keydown Right"); break;
        case kLetGo: Xdotool("keyup Right"); break;
        case kGentleWest: Xdotool("keydown shift Left"); break;
        case kLetGoAgain: Xdotool("keyup Left shift"); break;
        case kPlus: Xdotool("key plus"); break;
        default: break;
        }
    };
    {
        // The X server's software OpenGL, which SDL starts for the window, raises
        // floating-point exceptions of its own.
        FloatTrapsOff hostGraphics;
        ASSERT_TRUE(Play(run));
    }
    auto at = [&](int frame) { return run.frames[static_cast<size_t>(frame - 1)].player; };

    // A key sent after frame f is seen by the window once frame f + 1 is shown, and the
    // game reads it at the start of frame f + 2: the player stands until then.
    for (int f = 2; f <= kNorth + 1; ++f) {
        EXPECT_EQ(at(f).x, at(1).x) << "frame " << f;
        EXPECT_EQ(at(f).y, at(1).y) << "frame " << f;
    }
    EXPECT_GT(at(kNorth + 2).y, at(kNorth + 1).y) << "Up walks north from the frame that reads it";
    // Full tilt, north: 4 m/s, in 1/30 s frames once under way.
    const float northSpeed = (at(kEast).y - at(kEast - 8).y) / 8.0f * 30.0f;
    EXPECT_NEAR(northSpeed, 4.0f, 0.2f);
    EXPECT_NEAR(at(kEast).x, at(1).x, 0.01f);

    // Right: east, and the script's south line on the way is not followed.
    EXPECT_EQ(at(kEast + 1).x, at(kEast).x);
    EXPECT_GT(at(kEast + 2).x, at(kEast + 1).x) << "Right walks east from the frame that reads it";
    const float eastSpeed = (at(kLetGo).x - at(kLetGo - 8).x) / 8.0f * 30.0f;
    EXPECT_NEAR(eastSpeed, 4.0f, 0.2f);
    EXPECT_NEAR(at(kLetGo).y, at(kLetGo - 8).y, 0.01f) << "no longer north, nor south as the script says";

    // Let go: the player stops.
    EXPECT_NEAR(at(kGentleWest).x, at(kGentleWest - 5).x, 1e-3f);
    EXPECT_NEAR(at(kGentleWest).y, at(kGentleWest - 5).y, 1e-3f);

    // Shift with Left: west at half the speed.
    EXPECT_GT(at(kGentleWest + 1).x - at(kGentleWest + 2).x, 0.0f) << "Left walks west once read";
    const float westSpeed = (at(kLetGoAgain - 8).x - at(kLetGoAgain).x) / 8.0f * 30.0f;
    EXPECT_NEAR(westSpeed, 2.0f, 0.2f);

    // Plus, pressed and let go between two frames: the HUD opens the pause dialog in
    // the interface's update of the frame that reads it, after the map's, so the map
    // holds from the next frame on, the player with it.
    for (int f = kPlus - 5; f <= kPlus + 2; ++f) EXPECT_FALSE(paused[static_cast<size_t>(f)]) << "frame " << f;
    for (int f = kPlus + 3; f <= kFrames; ++f) {
        EXPECT_TRUE(paused[static_cast<size_t>(f)]) << "frame " << f;
        EXPECT_EQ(at(f).x, at(kPlus + 3).x) << "frame " << f;
    }
}

}  // namespace
}  // namespace demolivekeys_test
