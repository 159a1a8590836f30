// The demo world as the program shows it: the real shell and game loop on the disc
// the demo tool writes, and the presented frame once the map has run a while. The
// player stands at its start; the follow camera looks down the floor of region A
// over the player's box. Also the world writer's texture coordinates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cGroup.h"
#include "game/gcStaticInstance.h"
#include "physics/ePhysics.h"
#include "scene/eGeom.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModelTemplate.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/DemoGame.h"
#include "game/gcFrameTimes.h"
#include "game/gcMap.h"
#include "game/gcRegion.h"
#include "platform/gcGameCore.h"
#include "platform/gcGameCoreSteps.h"
#include "sdk/hostcontrol_frames.h"
#include "sdk/hostcontrol_seed.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_vi.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/NandFolder.h"
#include "tools/lib/DemoDisc.h"

namespace demoworld_test {
namespace {

constexpr int kShotFrame = 30;

std::string ReadText(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Shot {
    std::vector<uint8_t> rgb;
    uint32_t width = 0, height = 0;
};

Shot* g_shot = nullptr;

// The frame is taken once both regions of the start set are in and the views have
// drawn them a while; the run ends then, or after kGiveUpFrame.
constexpr int kSettleFrames = 10;
constexpr int kGiveUpFrame = 300;
int g_loadedAt = -1;

void Observe(u32, bool, void*) {
    gcMap* map = gcMap::s_pMap;
    if (!map || !map->IsRunning()) return;
    host::AdvanceClock(OS_TIMER_CLOCK / 30);
    const int frame = gcFrameTimes::GetUpdate().frames;
    cGUIDT<gcRegion> pair[2];
    map->GetLoadedRegions(pair);
    if (g_loadedAt < 0 && pair[0].b && pair[1].b) g_loadedAt = frame;
    // Once: the shell draws on while it shuts down.
    if (!g_shot->rgb.empty()) return;
    if (g_loadedAt >= 0 && frame >= kShotFrame && frame >= g_loadedAt + kSettleFrames) {
        host::VIPresentedFrame(&g_shot->rgb, &g_shot->width, &g_shot->height);
        cQuitApp();
    } else if (frame >= kGiveUpFrame) {
        cQuitApp();
    }
}

struct Rgb {
    int r, g, b;
};

// Every surface is a texel of an 8 x 8 checker times the mesh's constant vertex
// colour 0x8410, widened to (132, 130, 132), times the white material colour; the
// combiner doubles texel x colour with its weight c + c / 128:
// 2 x ((t x (c + c / 128) + 128) >> 8).
Rgb Drawn(int r, int g, int b) {
    auto one = [](int t, int c) { return 2 * ((t * (c + c / 128) + 128) >> 8); };
    return {one(r, 132), one(g, 130), one(b, 132)};
}
// A checker's dark squares are the colour at 3/5, each channel rounded down.
Rgb DrawnDark(int r, int g, int b) { return Drawn(r * 3 / 5, g * 3 / 5, b * 3 / 5); }

// The presented frame went through the display copy's luma and chroma and back.
constexpr int kTolerance = 4;

bool Near(const uint8_t* p, const Rgb& c) {
    return std::abs(p[0] - c.r) <= kTolerance && std::abs(p[1] - c.g) <= kTolerance &&
           std::abs(p[2] - c.b) <= kTolerance;
}

class DemoWorldDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        demo::DemoSource source;
        std::string error;
        ASSERT_TRUE(demo::ParseDemoSource(ReadText(DEMO_DISC_SOURCE), &source, &error)) << error;
        for (const auto& [name, bytes] : demo::DemoDiscFiles(source)) disc.Write(name, bytes);
        host::FixStartupSeed(1234);
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        host::SetClockFrozen(true);
        // The safety screen would wait for a button.
        gcGameCoreSteps::s_start[6].run = [](const char*) { return true; };
        g_shot = &shot;
        g_loadedAt = -1;
        host::SetFrameObserver(&Observe, nullptr);
    }
    void TearDown() override {
        host::SetFrameObserver(nullptr, nullptr);
        g_shot = nullptr;
        host::SetClockFrozen(false);
        host::ReleaseStartupSeed();
        gcGameCoreSteps::RestoreDefaults();
    }
    const uint8_t* At(uint32_t x, uint32_t y) const { return &shot.rgb[(y * shot.width + x) * 3]; }

    fixture::DiscFolder disc;
    fixture::NandFolder nand;
    Shot shot;
};

TEST_F(DemoWorldDrawTest, SkyOverTheCheckeredFloorAPillarAndThePlayersBox) {
    char name[] = "game";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(gcGameCore::Run(1, argv));
    ASSERT_GE(g_loadedAt, 0) << "the start set never loaded";
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 480u);
    ASSERT_EQ(shot.rgb.size(), 640u * 480u * 3u);

    // The sky 80A0E0 fills the top rows (right of the frame-rate text).
    const Rgb sky = Drawn(0x80, 0xA0, 0xE0);
    int notSky = 0;
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 130; x < 640; ++x) notSky += !Near(At(x, y), sky);
    EXPECT_EQ(notSky, 0) << "sky " << sky.r << " " << sky.g << " " << sky.b << "; top right "
                         << int(At(600, 10)[0]) << " " << int(At(600, 10)[1]) << " " << int(At(600, 10)[2]);

    // The player's box, seen from behind in the lower middle, is FF8000 times a lit
    // colour no darker than the grey 0x8410 (lights only add to it).
    const Rgb unlitOrange = Drawn(0xFF, 0x80, 0x00);
    auto orange = [&](const uint8_t* p) {
        return p[0] >= 255 - kTolerance && p[1] >= unlitOrange.g - kTolerance && p[1] < p[0] && p[2] <= kTolerance;
    };
    int box = 0;
    for (uint32_t y = 320; y < 420; ++y)
        for (uint32_t x = 300; x < 340; ++x) box += orange(At(x, y));
    EXPECT_EQ(box, 40 * 100) << "the player's box at 320, 370: " << int(At(320, 370)[0]) << " "
                             << int(At(320, 370)[1]) << " " << int(At(320, 370)[2]);

    // Around it the bottom rows are region A's floor, C03020 and its 3/5 shade, in
    // squares of a metre; only the pixels where squares meet blend the two (the
    // display copy shares chroma between neighbouring pixels).
    const Rgb light = Drawn(0xC0, 0x30, 0x20), dark = DrawnDark(0xC0, 0x30, 0x20);
    int lights = 0, darks = 0, others = 0;
    for (uint32_t y = 400; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            const uint8_t* p = At(x, y);
            if (Near(p, light))
                ++lights;
            else if (Near(p, dark))
                ++darks;
            else if (!orange(p))
                ++others;
        }
    const int all = 640 * 80;
    EXPECT_GT(lights, all / 5) << "light squares";
    EXPECT_GT(darks, all / 5) << "dark squares";
    EXPECT_LT(others, all / 12) << "only edges between squares and the box";

    // The pillar of A at (-4, 5) stands on the left, grey 909090 in squares.
    const Rgb grey = Drawn(0x90, 0x90, 0x90), darkGrey = DrawnDark(0x90, 0x90, 0x90);
    int pillar = 0;
    for (uint32_t y = 120; y < 200; ++y)
        for (uint32_t x = 10; x < 60; ++x) pillar += Near(At(x, y), grey) || Near(At(x, y), darkGrey);
    EXPECT_GT(pillar, 50 * 80 * 9 / 10);
}

// --- Texture coordinates --------------------------------------------------------------------

// The console reads a mesh's texture coordinates as 16-bit numbers with twelve
// fraction bits: a checker of a metre a square covers at most 16 m of a face. A
// floor of 200 m takes squares of 8 m, so its corners stay within 16 bits.
class DemoWorldTexCoordTest : public maptest::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        demo::DemoSource source;
        std::string error;
        ASSERT_TRUE(demo::ParseDemoSource(ReadText(DEMO_GAME_SOURCE) + "region W -100 -100 100 -80 C03020\n", &source,
                                          &error))
            << error;
        const demo::GameHooks world;
        for (const auto& [name, bytes] : demo::DemoDiscFiles(source, &world)) disc.Write(name, bytes);
        ASSERT_TRUE(ePhysics::Initialize());
    }
    void TearDown() override {
        if (game) game->DeleteMap();
        ePhysics::Uninitialize();
        MapTest::TearDown();
    }
    // Entry i of a vis-data array, kept in the graphics processor's byte order.
    static int16_t Stored(const cArray<int16_t>& a, int i) {
        const uint16_t v = static_cast<uint16_t>(a[i]);
        return static_cast<int16_t>(static_cast<uint16_t>(v >> 8 | v << 8));
    }
};

TEST_F(DemoWorldTexCoordTest, AFloorTooWideForMetreSquaresTakesLargerOnes) {
    gcMap* map = game->LoadMap(cGUID(demo::kGameGuid, demo::kMapGuid), false);
    ASSERT_NE(map, nullptr);
    // Region W is the fourth region.
    gcRegion* region = map->LoadRegion(cGUID(demo::kGameGuid, demo::RegionGuid(3)), 0, true);
    ASSERT_NE(region, nullptr);
    const eStaticMesh* floor = nullptr;
    for (int i = 0; i < region->GetNumGroups(); ++i) {
        const cGroup* g = region->GetGroup(i);
        if (!g) continue;
        for (cObject* o = g->GetFirst(); o; o = g->GetNext(o))
            if (auto* s = dcast<gcStaticInstance*>(o))
                if (const eGeom* geom = s->GetGeom())
                    if (auto* t = dcast<const eStaticModelTemplate*>(geom->GetTemplate()))
                        floor = dcast<const eStaticMesh*>(t->GetMesh());
    }
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(floor->GetVisData(), nullptr);
    const cArray<int16_t>& uv = floor->GetVisData()->texCoords;
    ASSERT_EQ(uv.GetSize(), 48);
    // The top (+Z, the fifth face) from corner (-100, -10) to (100, 10) about its
    // centre: half a texture a square and 8 m a square is 1/16 a metre, so corner 0
    // is (-6.25, -0.625) and corner 2 (6.25, 0.625), in 1/4096.
    EXPECT_EQ(Stored(uv, 2 * 16), -25600);
    EXPECT_EQ(Stored(uv, 2 * 16 + 1), -2560);
    EXPECT_EQ(Stored(uv, 2 * 18), 25600);
    EXPECT_EQ(Stored(uv, 2 * 18 + 1), 2560);
    // The +X side, 20 m along y and 0.25 m high, keeps a metre a square: its corner
    // 0 at (y, z) = (-10, -0.125) is (-5, -0.0625).
    EXPECT_EQ(Stored(uv, 0), -20480);
    EXPECT_EQ(Stored(uv, 1), -256);
}

}  // namespace
}  // namespace demoworld_test
