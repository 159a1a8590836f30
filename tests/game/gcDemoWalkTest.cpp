// The demo game's world as a player walks it through the program: no walk leaves it,
// and the player faces the way it walks with the follow camera behind it.
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/game/DemoProgram.h"

namespace demowalk_test {
namespace {

using demoprogram::DemoProgramTest;
using demoprogram::Playthrough;
using demoprogram::Sample;

class DemoWalkTest : public DemoProgramTest {};

TEST_F(DemoWalkTest, NoWalkLeavesTheWorld) {
    // One run at each open side in turn: from the start south to A's south end, then
    // west to its side, then north-east to the east side and on along it through B
    // and C (each the program keeps one run of).
    Playthrough run;
    run.script =
        "0 0 connect nunchuk\n"
        "0 0 stick 0 -1\n"
        "90 0 stick -1 0\n"
        "180 0 stick 0.7071 0.7071\n";
    run.mapFrames = 900;
    ASSERT_TRUE(Play(run));
    const float floorZ = run.first.player.z;
    float xMin = 0, xMax = 0, yMin = 1e9f, yMax = -1e9f;
    for (const auto& g : run.game.regions) {
        xMin = std::min(xMin, g.x0), xMax = std::max(xMax, g.x1);
        yMin = std::min(yMin, g.y0), yMax = std::max(yMax, g.y1);
    }
    auto at = [&](int frame) -> const Sample& { return run.frames[static_cast<size_t>(frame - 1)]; };
    for (int f = 1; f <= run.mapFrames; ++f) {
        const Sample& s = at(f);
        ASSERT_GT(s.player.z, floorZ - 0.02f) << "frame " << f << " at " << s.player.x << ", " << s.player.y;
        ASSERT_GT(s.player.x, xMin) << "frame " << f;
        ASSERT_LT(s.player.x, xMax) << "frame " << f;
        ASSERT_GT(s.player.y, yMin) << "frame " << f;
        ASSERT_LT(s.player.y, yMax) << "frame " << f;
    }
    // Each leg reached its side and leans on it: no more way made across it in the
    // leg's last third of a second (the stick is read from the map's second frame).
    EXPECT_NEAR(at(91).player.y, at(81).player.y, 0.05f) << "south";
    EXPECT_LT(at(91).player.y, run.game.player.position[1] - 4.0f) << "south";
    EXPECT_NEAR(at(181).player.x, at(171).player.x, 0.05f) << "west";
    EXPECT_LT(at(181).player.x, -4.0f) << "west";
    EXPECT_NEAR(at(900).player.x, at(890).player.x, 0.05f) << "north-east";
    EXPECT_GT(at(900).player.x, 4.0f) << "north-east";
    // Along the east side it went on north into C.
    EXPECT_GT(at(900).player.y, run.game.regions[2].y0) << "north-east";
}

TEST_F(DemoWalkTest, PlayerFacesItsWayAndTheCameraFollowsBehind) {
    // North for two seconds, then south.
    Playthrough run;
    run.script = "0 0 connect nunchuk\n0 0 stick 0 1\n60 0 stick 0 -1\n";
    run.mapFrames = 150;
    run.pictureFrames = {150};
    ASSERT_TRUE(Play(run));
    auto check = [&](int frame, float way) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const Sample& s = run.frames[static_cast<size_t>(frame - 1)];
        // The box faces along +Y walking north, -Y walking south.
        EXPECT_NEAR(s.facing.y, way, 0.05f);
        EXPECT_NEAR(s.facing.x, 0.0f, 0.05f);
        // The camera stands behind the player and looks the way it walks.
        ASSERT_TRUE(s.camera);
        EXPECT_LT((s.cameraAt.y - s.player.y) * way, -2.0f);
        EXPECT_GT(s.cameraLooks.y * way, 0.9f);
    };
    check(55, 1.0f);
    check(150, -1.0f);
    // On the way back the box is seen from behind in the lower middle, as on the way
    // out: the player's orange (red full, no blue) fills the middle of the lower half.
    const demoprogram::Picture& p = run.pictures[150];
    ASSERT_EQ(p.rgb.size(), size_t(640) * 480 * 3);
    int box = 0;
    for (uint32_t y = 320; y < 420; ++y)
        for (uint32_t x = 300; x < 340; ++x) {
            const uint8_t* c = p.At(x, y);
            box += c[0] >= 250 && c[1] > 60 && c[1] < c[0] && c[2] <= 8;
        }
    EXPECT_EQ(box, 40 * 100);
}

}  // namespace
}  // namespace demowalk_test
