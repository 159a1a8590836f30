// The demo game's moving things as the program plays them on the demo disc with the
// demo's walk (tools/demo/walk.input, seed fixed by the harness): values worked out
// from the disc source's lines.
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/game/DemoProgram.h"
#include "tools/lib/DemoWorld.h"

namespace demoworld_test {
namespace {

using demoprogram::DemoProgramTest;
using demoprogram::Playthrough;
using demoprogram::Sample;

// The map frames the walk is looked at for: past the restore of the saved game (2 is
// pressed on pass 822).
constexpr int kFrames = 880;

class DemoWorldTest : public DemoProgramTest {
protected:
    // The walk played once for every test of the file.
    static void SetUpTestSuite() { s_run = nullptr; }
    static void TearDownTestSuite() {
        delete s_run;
        s_run = nullptr;
    }
    const Playthrough& Walk() {
        if (!s_run) {
            auto* run = new Playthrough;
            run->script = demoprogram::ReadText(DEMO_WALK_INPUT);
            run->mapFrames = kFrames;
            run->watch = {demo::CrateEntityGuid(0)};
            const bool played = Play(*run);
            s_run = run;
            EXPECT_TRUE(played);
        }
        return *s_run;
    }
    static const Sample& At(const Playthrough& run, int frame) { return run.frames[static_cast<size_t>(frame - 1)]; }
    static Playthrough* s_run;
};
Playthrough* DemoWorldTest::s_run = nullptr;

TEST_F(DemoWorldTest, ThePlayerPushesTheCrateAcrossBToTheWall) {
    const Playthrough& run = Walk();
    ASSERT_GE(run.frames.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(run.game.world.crates.size(), 1u);
    const demo::GameCrate& crate = run.game.world.crates[0];
    const float half = crate.size[1] / 2, rest = crate.size[2] / 2;
    // The player's body is a sphere of its half height; it walks north along x = 0,
    // where the crate stands.
    const float reach = demo::kPlayerHalfHeight + half;
    ASSERT_EQ(run.game.player.position[0], crate.position[0]);
    // The wall across C's far end: the box spanning the region's width; the crate
    // stops against its south face.
    float wall = 1e9f;
    for (const demo::GameBox& b : run.game.boxes)
        if (b.size[0] >= 12.0f && b.size[2] > 1.0f) wall = std::min(wall, b.position[1] - b.size[1] / 2);
    ASSERT_LT(wall, 60.0f);
    auto crateAt = [&](int f) { return At(run, f).watched[0]; };

    // Untouched until the player's front reaches its south face.
    const int touched = [&] {
        for (int f = 1; f <= kFrames; ++f)
            if (At(run, f).player.y + reach > crate.position[1] - 0.01f) return f;
        return 0;
    }();
    ASSERT_GT(touched, 1);
    for (int f = 1; f < touched; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        EXPECT_NEAR(crateAt(f).x, crate.position[0], 0.001f);
        EXPECT_NEAR(crateAt(f).y, crate.position[1], 0.001f);
        EXPECT_NEAR(crateAt(f).z, crate.position[2] + rest, 0.01f);
    }
    // Then pushed ahead of the player, face to sphere, upright on the floor, at the
    // walk's speed: 4 m/s, 20 m in five seconds, until it meets the wall.
    const int atWall = [&] {
        for (int f = touched; f <= kFrames; ++f)
            if (crateAt(f).y + half > wall - 0.05f) return f;
        return 0;
    }();
    ASSERT_GT(atWall, touched + 150) << "touched on frame " << touched;
    for (int f = touched + 5; f < atWall; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        EXPECT_NEAR(crateAt(f).y - At(run, f).player.y, reach, 0.02f);
        EXPECT_NEAR(crateAt(f).x, crate.position[0], 0.01f);
        EXPECT_NEAR(crateAt(f).z, rest, 0.01f);
    }
    const float speed = run.game.player.speed;
    EXPECT_NEAR(crateAt(touched + 155).y - crateAt(touched + 5).y, speed * 5.0f, 0.05f * speed * 5.0f);
    // Pressed against the wall it stays there: the player leans on it until it slips
    // round it, and it never goes through (each push sinks it less than a walk
    // frame's 13 cm into the wall before the contact puts it back).
    float furthest = 0;
    for (int f = 1; f <= kFrames; ++f) furthest = std::max(furthest, crateAt(f).y + half);
    EXPECT_GT(furthest, wall - 0.02f);
    EXPECT_LT(furthest, wall + speed / 30.0f);

    // The walk left it off the route by the wall; the pad's capture had taken it on
    // the route, pushed ahead of the player, moving at the walk's speed. The walk's 2
    // puts that back (the restore is the frame the player jumps north by more than a
    // walk could): on the route, just ahead of the player standing on the pad (it
    // has moved on by at most two frames of the walk), and still sliding north.
    int restored = 0;
    for (int f = atWall; f < kFrames && !restored; ++f)
        if (At(run, f + 1).player.y - At(run, f).player.y > 10.0f) restored = f + 1;
    ASSERT_GT(restored, 0);
    EXPECT_GT(std::abs(crateAt(restored - 1).x - crate.position[0]), half) << "left off the route";
    const float ahead = crateAt(restored).y - At(run, restored).player.y;
    EXPECT_GE(ahead, reach - 0.02f);
    EXPECT_LE(ahead, reach + 2.0f * speed / 30.0f);
    EXPECT_NEAR(crateAt(restored).x, crate.position[0], 0.01f);
    EXPECT_NEAR(crateAt(restored).z, rest, 0.01f);
    EXPECT_GT(crateAt(restored + 1).y - crateAt(restored).y, 0.5f * speed / 30.0f) << "still sliding";
}

}  // namespace
}  // namespace demoworld_test
