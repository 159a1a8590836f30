// The demo's opening cinematic through the program, skipped: A while its subtitle is
// up stops it before its line ends, and the player and the camera are the player's.
#include <cmath>

#include "game/gcCamera.h"
#include "game/gcCinematicInstance.h"
#include "tests/game/DemoProgram.h"
#include "tools/lib/DemoCinematic.h"

namespace democinematicskip_test {
namespace {

using demoprogram::DemoProgramTest;
using demoprogram::Playthrough;

class DemoCinematicSkipTest : public DemoProgramTest {};

TEST_F(DemoCinematicSkipTest, AStopsTheCinematicBeforeItsLineEndsAndThePlayerTakesOver) {
    // The harness presses A at map frame kSkipFrame; the line would run to map frame
    // kVoiceSeconds x 30 and the run's samples start at kTitleFrames + 1, before it.
    static_assert(demoprogram::kTitleFrames + 1 < static_cast<int>(demo::kVoiceSeconds * 30.0f));
    Playthrough run;
    run.script = "0 0 connect nunchuk\n0 0 stick 0 1\n";
    run.mapFrames = 30;
    std::vector<int> playing, modes;
    run.each = [&](int) {
        playing.push_back(gcCinematicInstance::GetNumPlaying());
        gcViewport* v = gcViewport::Get(0);
        modes.push_back(v ? v->GetCamera().GetStateMode() : -1);
    };
    ASSERT_TRUE(Play(run));
    ASSERT_GE(playing.size(), 30u);

    // It played: at map frame 1 the camera looks from its path's first point.
    const auto& from = demo::kCameraPath[0].position;
    ASSERT_TRUE(run.first.camera);
    EXPECT_NEAR(run.first.cameraAt.y, from[1], 1.0f);
    EXPECT_NEAR(run.first.cameraAt.z, from[2], 1.0f);
    // Stopped well before its line's end: no cinematic, the camera following the
    // player from behind, and the player walking north with the stick.
    for (size_t f = 0; f < 30; ++f) {
        EXPECT_EQ(playing[f], 0) << "sample " << f + 1;
        EXPECT_EQ(modes[f], gcCamera::kModeFollowWithAvoidance) << "sample " << f + 1;
    }
    const auto& last = run.frames.back();
    EXPECT_LT(last.cameraAt.y, last.player.y - 2.0f);
    EXPECT_GT(last.player.y - run.frames.front().player.y, 2.0f);
}

}  // namespace
}  // namespace democinematicskip_test
