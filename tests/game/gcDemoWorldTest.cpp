// The demo game's moving things as the program plays them on the demo disc with the
// demo's walk (tools/demo/walk.input, seed fixed by the harness): values worked out
// from the disc source's lines.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "effects/eDecalSystem.h"
#include "effects/eLight.h"
#include "effects/eParticleSystem.h"
#include "render/eRendererConfig.h"
#include "tests/game/DemoProgram.h"
#include "tools/lib/DemoWorld.h"

namespace demoworld_test {
namespace {

using demoprogram::DemoProgramTest;
using demoprogram::Playthrough;
using demoprogram::Sample;

// The walk plays the title before the map and the map's opening cinematic: its lines
// before pass 282 (A on "Play" at 130, the cinematic's 150 frames from 132) are the
// title's and the cinematic's, and the stick they leave pushed north walks the player
// from the frame the player takes control, 282. Here the harness plays the title, the
// map's fader and the cinematic (skipping it); the rest of the walk counts from the
// first map frame it samples, the stick pushed there.
constexpr int kWalkStart = 282;
// B is pressed on the walk's pass 582.
constexpr int kThrowPress = 582 - kWalkStart;
// The map frames the walk is looked at for: well past the restore of the saved game
// (2 is pressed on the walk's pass 1104; the load runs on the memory card's own
// thread, which a busy machine may slow by some frames of this unpaced run). The
// walk's power is left out.
constexpr int kFrames = 1000;
// Pictures: before B throws, and with the player at the wall.
constexpr int kBeforeThrow = kThrowPress - 10, kAtWall = 480;
// And with the player stopped in B's south half on the way back (the stick let go on
// the walk's pass 1100), the camera still behind it under B's lamp and looking south
// over B's floor: drawn a few frames after both came to rest, before 2 loads the
// saved game.
constexpr int kInB = 1104 - kWalkStart;

// The burst the hit makes, read after a map frame.
struct Burst {
    bool present = false;
    mVec3 at{0, 0, 0};  // its entity's frame
    // The sparks: the particle system's live particles.
    bool sparks = false;
    std::vector<eParticle> live;
    // The flash: the light's state as drawn.
    bool light = false;
    mVec3 lightAt{0, 0, 0};
    float opacity = 0.0f, intensity = 0.0f, radius = 0.0f;
    eColor colour;
};

// What the throw left, read after each map frame.
struct Thrown {
    int balls = 0;        // balls made while the game runs
    mVec3 ball{0, 0, 0};  // the last of them
    int decals = 0;       // live decals
    Burst burst;
};
std::vector<Thrown> g_thrown;
// Pictures taken so many frames after the burst's first (and their frames): while the
// flash lasts (15 frames), and after it with the sparks still flying (24 frames).
constexpr int kFlashPictureAge = 5;
constexpr int kBurstPictureAge = 18;
demoprogram::Picture g_flashPicture, g_burstPicture;
int g_flashPictureFrame = 0, g_burstPictureFrame = 0;
// The view kInB's picture was drawn with.
eCamera g_inBCamera;
bool g_haveInBCamera = false;

bool OfTemplate(const gcEntity* e, uint32_t guid) {
    const gcEntityTemplate* t = e->GetTemplate();
    return t && t->GetGUID().a == demo::kGameGuid && t->GetGUID().b == guid;
}

Burst ReadBurst(const gcEntity* e) {
    Burst b;
    b.present = true;
    b.at = e->GetLocalToWorld().position;
    for (int i = 0; i < 2; ++i) {
        const eDynamicGeom* g = e->GetSubGeom(i);
        if (const auto* p = dcast<const eParticleSystem*>(g)) {
            b.sparks = true;
            const eParticleSystemUpdateInfo* info = p->GetUpdateInfo();
            const eParticle* first = p->GetParticles();
            if (info && first) b.live.assign(first, first + info->nLiveCount);
        } else if (const auto* l = dcast<const eLight*>(g)) {
            b.light = true;
            b.lightAt = l->GetLocalToWorld().position;
            b.opacity = l->GetDrawOpacity();
            b.intensity = l->GetDrawIntensity();
            b.radius = l->GetRadius();
            b.colour = l->GetDrawColor();
        }
    }
    return b;
}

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
            run->script = demoprogram::MapWalk(demoprogram::ReadText(DEMO_WALK_INPUT), kWalkStart);
            run->mapFrames = kFrames;
            run->watch = {demo::CrateEntityGuid(0)};
            run->pictureFrames = {kBeforeThrow, kAtWall, kInB};
            g_thrown.clear();
            g_haveInBCamera = false;
            run->each = [](int frame) {
                if (frame == kInB)
                    if (gcCamera* camera = gcInterfaceHooks::ViewportCamera(0)) {
                        g_inBCamera = camera->GetDrawCamera();
                        g_haveInBCamera = true;
                    }
                Thrown t;
                if (gcEntity* e = gcEntity::s_pFirstEntity) do {
                        if (e->IsDynamicInstance() && OfTemplate(e, demo::BallTemplateGuid()))
                            ++t.balls, t.ball = e->GetLocalToWorld().position;
                        if (e->IsDynamicInstance() && OfTemplate(e, demo::BurstGuid())) t.burst = ReadBurst(e);
                        e = e->GetNextEntityInRing();
                    } while (e && e != gcEntity::s_pFirstEntity);
                const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
                if (eDecalSystem* d = config ? config->GetDecalSystem() : nullptr) t.decals = d->GetNumLiveDecals();
                // The picture a few frames into the burst.
                const int age = static_cast<int>(std::count_if(g_thrown.begin(), g_thrown.end(),
                                                                [](const Thrown& x) { return x.burst.present; }));
                if (t.burst.present && age == kFlashPictureAge) {
                    host::VIPresentedFrame(&g_flashPicture.rgb, &g_flashPicture.width, &g_flashPicture.height);
                    g_flashPictureFrame = static_cast<int>(g_thrown.size()) + 1;
                }
                if (t.burst.present && age == kBurstPictureAge) {
                    host::VIPresentedFrame(&g_burstPicture.rgb, &g_burstPicture.width, &g_burstPicture.height);
                    g_burstPictureFrame = static_cast<int>(g_thrown.size()) + 1;
                }
                g_thrown.push_back(t);
            };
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

TEST_F(DemoWorldTest, ThePlayerPushesTheCrateOffItsWayAcrossB) {
    const Playthrough& run = Walk();
    ASSERT_GE(run.frames.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(run.game.world.crates.size(), 1u);
    const demo::GameCrate& crate = run.game.world.crates[0];
    const float half = crate.size[0] / 2, rest = crate.size[2] / 2;
    // The player's body is a sphere of its half height; it walks north along x = 0,
    // which the crate's west part overlaps.
    const float radius = demo::kPlayerHalfHeight;
    ASSERT_EQ(run.game.player.position[0], 0.0f);
    ASSERT_LT(crate.position[0] - half, radius);
    auto crateAt = [&](int f) { return At(run, f).watched[0]; };

    // Untouched until the player's front reaches its south face.
    const int touched = [&] {
        for (int f = 1; f <= kFrames; ++f)
            if (At(run, f).player.y + radius > crate.position[1] - crate.size[1] / 2 - 0.01f) return f;
        return 0;
    }();
    ASSERT_GT(touched, 1);
    for (int f = 1; f < touched; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        EXPECT_NEAR(crateAt(f).x, crate.position[0], 0.001f);
        EXPECT_NEAR(crateAt(f).y, crate.position[1], 0.001f);
        EXPECT_NEAR(crateAt(f).z, crate.position[2] + rest, 0.01f);
    }
    // Then pushed north and aside, off the player's line: within a second it rests
    // upright on the floor with its west side clear of the walker, north of where it
    // stood, and the player has walked on past it.
    const int settled = touched + 30;
    const mVec3 end = crateAt(settled);
    EXPECT_GT(end.y, crate.position[1] + 0.2f);
    EXPECT_GT(end.x - half, radius - 0.02f);
    EXPECT_GT(At(run, settled).player.y, end.y + 1.0f);
    for (int f = touched; f <= kFrames; ++f) ASSERT_NEAR(crateAt(f).z, rest, 0.05f) << "frame " << f;
    int restored = 0;
    for (int f = settled; f < kFrames && !restored; ++f)
        if (At(run, f + 1).player.y - At(run, f).player.y > 10.0f) restored = f + 1;
    ASSERT_GT(restored, 0);
    // It stays there, past the walk back south, and the pad's capture (taken after
    // the push) puts it back there.
    for (int f = settled; f <= kFrames; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        EXPECT_NEAR(crateAt(f).x, end.x, 0.001f);
        EXPECT_NEAR(crateAt(f).y, end.y, 0.001f);
    }
    // The player's walk kept to its line.
    for (int f = 1; f < restored; ++f) ASSERT_NEAR(At(run, f).player.x, 0.0f, 0.05f) << "frame " << f;
}

// The wall across C's far end: the south face of the box spanning the region's width.
float WallFace(const demo::GameSpec& game) {
    float wall = 1e9f;
    for (const demo::GameBox& b : game.boxes)
        if (b.size[0] >= 12.0f && b.size[2] > 1.0f) wall = std::min(wall, b.position[1] - b.size[1] / 2);
    return wall;
}

TEST_F(DemoWorldTest, BThrowsABallThatBouncesOffTheWallAndMarksIt) {
    const Playthrough& run = Walk();
    ASSERT_EQ(g_thrown.size(), run.frames.size());
    const demo::GameBall& ball = run.game.world.ball;
    ASSERT_TRUE(ball.present);
    const float wall = WallFace(run.game);
    auto thrown = [&](int f) -> const Thrown& { return g_thrown[static_cast<size_t>(f - 1)]; };
    // B is pressed on kThrowPress: the ball is made on that frame's update, one ball
    // for the walk to the wall.
    int made = 0;
    for (int f = 1; f <= kFrames && !made; ++f)
        if (thrown(f).balls) made = f;
    ASSERT_GT(made, kThrowPress - 5);
    ASSERT_LT(made, kThrowPress + 5);
    for (int f = made; f <= kAtWall; ++f) ASSERT_EQ(thrown(f).balls, 1) << "frame " << f;
    // It leaves the player ahead of its body and above its centre, on the line the
    // player walks, and flies north level at the throw's speed over the crate.
    const Sample& thrower = At(run, made - 1);
    const float height = thrower.player.z + demo::kBallAbove;
    const float step = ball.speed / 30.0f;
    EXPECT_NEAR(thrown(made).ball.x, thrower.player.x, 0.001f);
    EXPECT_NEAR(thrown(made).ball.z, height, 0.01f);
    // The hit is the frame the mark appears.
    int hit = 0;
    for (int f = made; f <= kFrames && !hit; ++f)
        if (thrown(f).decals) hit = f;
    ASSERT_GT(hit, made);
    for (int f = made + 1; f < hit; ++f) {
        EXPECT_NEAR(thrown(f).ball.y - thrown(f - 1).ball.y, step, 0.001f) << "frame " << f;
        EXPECT_NEAR(thrown(f).ball.z, height, 0.01f) << "frame " << f;
    }
    // 12 m/s: from where it was made to the wall (its centre a radius short of it)
    // in whole frames, the last of which reaches it.
    const float stop = wall - ball.radius;
    EXPECT_EQ(hit - made, static_cast<int>(std::ceil((stop - thrown(made).ball.y) / step)));
    // That frame it went the rest of the way and came back at half the speed for what
    // was left of the frame's step; then on south at half the speed, level.
    const float rest = stop - thrown(hit - 1).ball.y;
    EXPECT_NEAR(thrown(hit).ball.y, stop - ball.bounce * (step - rest), 0.01f);
    for (int f = hit + 1; f < hit + 60; ++f) {
        EXPECT_NEAR(thrown(f - 1).ball.y - thrown(f).ball.y, ball.bounce * step, 0.001f) << "frame " << f;
        EXPECT_NEAR(thrown(f).ball.z, height, 0.01f) << "frame " << f;
    }
    // One mark, made by the hit and still there.
    for (int f = 1; f < hit; ++f) ASSERT_EQ(thrown(f).decals, 0) << "frame " << f;
    for (int f = hit; f <= kAtWall; ++f) ASSERT_EQ(thrown(f).decals, 1) << "frame " << f;

    // The mark on the wall, seen over the crate from behind the player standing at
    // the wall: a square of the mark's colour (its texture's texel as it is: the
    // decal's vertices are white and it is drawn unlit), which nothing showed before
    // the throw. The display copy blurs its edges a little.
    const demo::Colour mark{static_cast<uint8_t>(ball.decalRgb >> 16), static_cast<uint8_t>(ball.decalRgb >> 8),
                            static_cast<uint8_t>(ball.decalRgb)};
    int middle = 0;
    auto marked = [&](const demoprogram::Picture& p, int* rows, int* columns) {
        int count = 0, top = 480, bottom = -1, left = 640, right = -1;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint8_t* c = p.At(x, y);
                const bool near = std::abs(c[0] - mark.r) <= 4 && std::abs(c[1] - mark.g) <= 4 &&
                                  std::abs(c[2] - mark.b) <= 4;
                if (!near) continue;
                ++count;
                top = std::min(top, int(y)), bottom = std::max(bottom, int(y));
                left = std::min(left, int(x)), right = std::max(right, int(x));
            }
        *rows = bottom - top + 1, *columns = right - left + 1;
        middle = (left + right) / 2;
        return count;
    };
    int rows = 0, columns = 0;
    ASSERT_EQ(run.pictures.count(kBeforeThrow), 1u);
    EXPECT_EQ(marked(run.pictures.at(kBeforeThrow), &rows, &columns), 0);
    ASSERT_EQ(run.pictures.count(kAtWall), 1u);
    const int count = marked(run.pictures.at(kAtWall), &rows, &columns);

    // A filled block (the crate's top may hide its lowest rows), in the middle of the
    // picture: the ball flew along the player's line and the camera looks along it.
    EXPECT_GT(rows, 40);
    EXPECT_GT(columns, 40);
    EXPECT_GT(count, rows * columns * 8 / 10);
    EXPECT_NEAR(middle, 320, 8);
}

TEST_F(DemoWorldTest, TheHitThrowsSparksOffTheWallAndFlashesALightThere) {
    const Playthrough& run = Walk();
    ASSERT_EQ(g_thrown.size(), run.frames.size());
    const demo::GameBall& ball = run.game.world.ball;
    const demo::GameSparks& sparks = run.game.world.sparks;
    const demo::GameFlash& flash = run.game.world.flash;
    ASSERT_TRUE(sparks.present);
    ASSERT_TRUE(flash.present);
    auto thrown = [&](int f) -> const Thrown& { return g_thrown[static_cast<size_t>(f - 1)]; };
    int made = 0, hit = 0;
    for (int f = 1; f <= kFrames && !made; ++f)
        if (thrown(f).balls) made = f;
    for (int f = made; f <= kFrames && !hit; ++f)
        if (thrown(f).decals) hit = f;
    ASSERT_GT(made, 0);
    ASSERT_GT(hit, made);
    const float wall = WallFace(run.game);
    const float height = At(run, made - 1).player.z + demo::kBallAbove;

    // Nothing of it before the hit; from the hit on, one burst where the ball met the
    // wall: on the player's line at the ball's height, the ball's radius or less
    // from the wall's face.
    for (int f = 1; f < hit; ++f) ASSERT_FALSE(thrown(f).burst.present) << "frame " << f;
    for (int f = hit; f <= kAtWall; ++f) ASSERT_TRUE(thrown(f).burst.present) << "frame " << f;
    const Burst& first = thrown(hit).burst;
    const mVec3 at = first.at;
    EXPECT_NEAR(at.x, At(run, made - 1).player.x, 0.01f);
    EXPECT_NEAR(at.z, height, 0.01f);
    EXPECT_GE(at.y, wall - ball.radius - 0.01f);
    EXPECT_LE(at.y, wall + 0.01f);

    // The sparks: all of them born together in one update (the hit's or the next),
    // each of the sparks' colour, flying off the wall at the sparks' speed within
    // 60 degrees of heading and of pitch from its normal (-Y): at least
    // cos 60 cos 60 of the speed away from it.
    ASSERT_TRUE(first.sparks);
    int born = 0;
    for (int f = hit; f <= hit + 2 && !born; ++f)
        if (!thrown(f).burst.live.empty()) born = f;
    ASSERT_GT(born, 0);
    const float d = 1.0f / 30.0f, fall = demo::kSparkFall * d;
    const eColor colour(0xFF, static_cast<uint8_t>(sparks.rgb >> 16), static_cast<uint8_t>(sparks.rgb >> 8),
                        static_cast<uint8_t>(sparks.rgb));
    const std::vector<eParticle>& newborn = thrown(born).burst.live;
    ASSERT_EQ(static_cast<int>(newborn.size()), sparks.count);
    for (const eParticle& p : newborn) {
        // Born at the burst and moved one step at its launch velocity; the fall
        // then took one step's worth off its climb.
        const mVec3 launch(p.velocity.x, p.velocity.y, p.velocity.z + fall);
        EXPECT_NEAR(launch.Length(), sparks.speed, 0.001f);
        EXPECT_LE(launch.y, -0.25f * sparks.speed + 0.001f);
        EXPECT_NEAR((p.position - at).Length(), sparks.speed * d, 0.002f);
        EXPECT_NEAR(p.age, d, 1e-5f);
        EXPECT_EQ(p.color, colour);
        EXPECT_NEAR(p.size, sparks.size, 1e-6f);
    }
    // Each frame on they fly on and fall: the same sparks in the same order, moved
    // by their last velocity, 9.8 m/s/s pulling them down; all gone once their life
    // (0.8 s, 24 frames) is over.
    const int life = static_cast<int>(std::lround(sparks.life * 30.0f));
    for (int f = born + 1; f < born + life - 1; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const std::vector<eParticle>& before = thrown(f - 1).burst.live;
        const std::vector<eParticle>& now = thrown(f).burst.live;
        ASSERT_EQ(now.size(), before.size());
        for (size_t i = 0; i < now.size(); ++i) {
            EXPECT_NEAR(now[i].velocity.x, before[i].velocity.x, 1e-4f);
            EXPECT_NEAR(now[i].velocity.y, before[i].velocity.y, 1e-4f);
            EXPECT_NEAR(now[i].velocity.z, before[i].velocity.z - fall, 1e-4f);
            EXPECT_NEAR((now[i].position - before[i].position - before[i].velocity * d).Length(), 0.0f, 1e-4f);
        }
    }
    for (int f = born + life + 1; f <= kAtWall; ++f) ASSERT_TRUE(thrown(f).burst.live.empty()) << "frame " << f;

    // They show: a few frames in, pixels of the sparks' colour (their texture is
    // white and they are drawn unlit; the display copy blurs dots a few pixels
    // across into what is round them, darkening them a little), where nothing had
    // that colour before the throw. Green and blue within 20 and 24 keep the
    // player's orange (FF8000) out.
    auto sparkPixels = [&](const demoprogram::Picture& p) {
        int count = 0;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint8_t* c = p.At(x, y);
                if (std::abs(c[0] - colour.r) <= 48 && std::abs(c[1] - colour.g) <= 20 &&
                    std::abs(c[2] - colour.b) <= 24)
                    ++count;
            }
        return count;
    };
    ASSERT_EQ(g_burstPictureFrame, hit + kBurstPictureAge);
    EXPECT_EQ(sparkPixels(run.pictures.at(kBeforeThrow)), 0);
    EXPECT_GT(sparkPixels(g_burstPicture), sparks.count / 2);

    // The flash in the picture: the light adds its colour (503010) over the screen
    // rectangle its sphere covers, so the grey wall and kerbs there show as a grey
    // plus that colour, which nothing shows without the flash. The rectangle stands
    // about the hit, in the middle of the picture (the camera looks along the
    // ball's line).
    const int fr = static_cast<int>(flash.rgb >> 16), fg = static_cast<int>((flash.rgb >> 8) & 0xFF),
              fb = static_cast<int>(flash.rgb & 0xFF);
    int left = 0, right = 0;
    auto flashed = [&](const demoprogram::Picture& p) {
        int count = 0;
        left = 640, right = -1;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint8_t* c = p.At(x, y);
                const int r = c[0] - fr, g = c[1] - fg, b = c[2] - fb;
                if (r < 40 || r > 200 || std::abs(r - g) > 4 || std::abs(g - b) > 4) continue;
                ++count;
                left = std::min(left, int(x)), right = std::max(right, int(x));
            }
        return count;
    };
    ASSERT_EQ(g_flashPictureFrame, hit + kFlashPictureAge);
    EXPECT_EQ(flashed(run.pictures.at(kBeforeThrow)), 0);
    // Once the flash is over its thousands of pixels are gone; the sparks still flying
    // then can blend orange into the grey wall to a stray pixel of the same tint.
    EXPECT_LT(flashed(g_burstPicture), 50) << "the flash is over";
    EXPECT_GT(flashed(g_flashPicture), 5000);
    EXPECT_NEAR((left + right) / 2, 320, 10);

    // The flash: a light of the flash's colour and radius where the burst is (from
    // the burst's first update, which places its parts), drawn at full strength
    // while the flash lasts (0.5 s, 15 frames) and no longer drawn after.
    const int lit = static_cast<int>(std::lround(flash.seconds * 30.0f));
    const eColor warm(0xFF, static_cast<uint8_t>(flash.rgb >> 16), static_cast<uint8_t>(flash.rgb >> 8),
                      static_cast<uint8_t>(flash.rgb));
    for (int f = hit; f <= kAtWall; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const Burst& b = thrown(f).burst;
        ASSERT_TRUE(b.light);
        if (f >= born) {
            EXPECT_NEAR((b.lightAt - at).Length(), 0.0f, 0.001f);
        }
        EXPECT_EQ(b.radius, flash.radius);
        EXPECT_EQ(b.colour, warm);
        EXPECT_EQ(b.intensity, 1.0f);
        if (f < hit + lit - 1) {
            EXPECT_EQ(b.opacity, 1.0f);
        }
        if (f > hit + lit + 1) {
            EXPECT_EQ(b.opacity, 0.0f);
        }
    }
}

}  // namespace
}  // namespace demoworld_test

namespace demoworld_test {
namespace {

// B's lamp (a point light of radius 10, colour 604020, intensity 1, inner fraction
// 0.05, 4 m above B's floor at (0, 30)) adds to what B's floor shows its colour times
// (10 - d) / 9.5 at a distance d between 0.5 and 10, nothing beyond. What the floor
// shows without it comes from the same walk on a disc without the lamp, to the same
// picture (the floor's checker is filtered by its distance, so its two shades are not
// alike all over the picture). With the player stopped at (0, 27.27) facing south and
// the camera behind it at (0, 30.22), the middles of these squares of B's floor ahead
// show the lamp's share worked out from the distance (times 96, 64, 32):
//   (-1.5, 26.5): d = sqrt(1.5^2 + 3.5^2 + 4^2) = 5.523, 0.4713: adds (45.2, 30.2, 15.1);
//   (2.5, 25.5):  d = sqrt(2.5^2 + 4.5^2 + 4^2) = 6.519, 0.3664: adds (35.2, 23.4, 11.7);
//   (-2.5, 24.5): d = sqrt(2.5^2 + 5.5^2 + 4^2) = 7.246, 0.2899: adds (27.8, 18.6, 9.3);
//   (0.5, 23.5):  d = sqrt(0.5^2 + 6.5^2 + 4^2) = 7.649, 0.2475: adds (23.8, 15.8, 7.9);
//   (-4.5, 22.5): d = sqrt(4.5^2 + 7.5^2 + 4^2) = 9.618, 0.0402: adds (3.9, 2.6, 1.3);
//   (-3.5, 20.5): d = sqrt(3.5^2 + 9.5^2 + 4^2) = 10.886, beyond the radius: nothing;
// each clamped to 255. The pixel a point shows comes from the view the picture was
// drawn with. Tolerance 3 in each channel: a pixel's middle is at most 3 cm from the
// point there, a change of the lamp's share by less than 0.005.
TEST_F(DemoWorldTest, BsLampLightsTheFloorUnderItFallingOffToItsRadius) {
    const Playthrough& run = Walk();
    ASSERT_EQ(run.game.lights.size(), 1u);
    const demo::GameLight& lamp = run.game.lights[0];
    ASSERT_EQ(lamp.position[0], 0.0f);
    ASSERT_EQ(lamp.position[1], 30.0f);
    ASSERT_EQ(lamp.position[2], 4.0f);
    ASSERT_EQ(lamp.radius, 10.0f);
    ASSERT_TRUE((lamp.colour == demo::Colour{0x60, 0x40, 0x20}));
    ASSERT_TRUE(g_haveInBCamera);
    const demoprogram::Picture& lit = run.pictures.at(kInB);
    ASSERT_EQ(lit.width, 640u);
    ASSERT_EQ(lit.height, 480u);

    // The same walk to the same picture without the lamp.
    TearDown();
    SetUp();
    Playthrough dark;
    dark.script = demoprogram::MapWalk(demoprogram::ReadText(DEMO_WALK_INPUT), kWalkStart);
    dark.mapFrames = kInB;
    dark.pictureFrames = {kInB};
    ASSERT_TRUE(Play(dark, [](std::string& text) {
        const size_t at = text.find("\nlight B ");
        ASSERT_NE(at, std::string::npos);
        text.erase(at + 1, text.find('\n', at + 1) - at);
    }));
    ASSERT_TRUE(dark.game.lights.empty());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ((&At(dark, kInB).cameraAt.x)[i], (&At(run, kInB).cameraAt.x)[i]) << "the same view";
        ASSERT_EQ((&At(dark, kInB).cameraLooks.x)[i], (&At(run, kInB).cameraLooks.x)[i]) << "the same view";
    }
    const demoprogram::Picture& floor = dark.pictures.at(kInB);
    ASSERT_EQ(floor.rgb.size(), lit.rgb.size());

    const float w = static_cast<float>(lit.width), h = static_cast<float>(lit.height);
    struct Case {
        float x, y;
        float adds[3];
    };
    const Case cases[] = {
        {-1.5f, 26.5f, {45.2f, 30.2f, 15.1f}},
        {2.5f, 25.5f, {35.2f, 23.4f, 11.7f}},
        {-2.5f, 24.5f, {27.8f, 18.6f, 9.3f}},
        {0.5f, 23.5f, {23.8f, 15.8f, 7.9f}},
        {-4.5f, 22.5f, {3.9f, 2.6f, 1.3f}},
        {-3.5f, 20.5f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        mVec3 s;
        ASSERT_TRUE(g_inBCamera.XformWorldToScreen(mVec3(c.x, c.y, 0.0f), &s, w, h));
        const int px = static_cast<int>(std::floor(s.x + 0.5f * w));
        const int py = static_cast<int>(std::floor(h - (s.y + 0.5f * h)));
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") at " << px << "," << py);
        ASSERT_TRUE(px >= 0 && py >= 0 && px < static_cast<int>(w) && py < static_cast<int>(h));
        const uint8_t* got = lit.At(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
        const uint8_t* base = floor.At(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], std::min(255.0f, static_cast<float>(base[i]) + c.adds[i]), 3.0f) << "channel " << i;
    }
}

}  // namespace
}  // namespace demoworld_test
