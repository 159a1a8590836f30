// The demo's start-up loading screen as the program shows it: the real shell and game
// loop on the demo disc, the disc's reads held once the screen has loaded so that the
// game's own load waits behind it for two frames, and the frame it drew looked at.
// The screen's panel is worked out from the disc source's loading line: a checker of
// the colour (ColourTexture: the colour in the top-left and bottom-right quarters,
// three fifths of it in the others), WIDTH x HEIGHT interface units centred on the
// 640 x 480 frame, one unit a pixel across.
#include <cmath>
#include <cstdlib>

#include "core/cApp.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcLoadingScreen.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/game/DemoProgram.h"

namespace demoloading_test {
namespace {

using demoprogram::DemoProgramTest;
using demoprogram::Picture;

struct Watch {
    bool armed = false;  // the game's load waits for the held reads
    int whileLoading = 0;  // frames presented while it waits
    bool seen = false;
    bool gameLoadedBehindIt = false;
    Picture loading;
    std::string why;
    bool connected = false;
    int frames = 0;  // presented
};
Watch* g_watch = nullptr;

void Observe(u32, bool, void*) {
    Watch& w = *g_watch;
    // The title after the load waits for "Play" before the map runs.
    if (!w.connected) {
        std::string error;
        EXPECT_TRUE(host::LoadInputScript(demoprogram::kBootScript, &error)) << error;
        w.connected = true;
    }
    if (++w.frames == demoprogram::kMostFramesBeforeMap) {
        ADD_FAILURE() << "no map after " << demoprogram::kMostFramesBeforeMap << " frames";
        host::SetClockFrozen(false);
        host::HoldDVDReads(false);
        cQuitApp();
        return;
    }
    host::AdvanceClock(OS_TIMER_CLOCK / 30);
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    gcGame* game = gcGame::s_pGame;
    if (!w.seen && game && !game->IsLoaded()) {
        if (loader.IsLoadingGame()) {
            // The display shows a frame a flip after it was drawn: the second frame
            // presented while the game loads was drawn while it did, with the dialog
            // the screen's event opened.
            if (++w.whileLoading == 2) {
                w.seen = true;
                host::VIPresentedFrame(&w.loading.rgb, &w.loading.width, &w.loading.height);
                host::HoldDVDReads(false);
            }
        } else if (!w.armed) {
            // The loop that loads the screen: once its job is done, the game's load
            // (started next) finds the drive held and the loop draws behind it.
            for (int spins = 0; loader.IsRunning() && spins < 5000000; ++spins) cThread::Yield();
            if (loader.IsRunning()) {
                w.why = "the loading screen's job did not end";
                return;
            }
            host::HoldDVDReads(true);
            w.armed = true;
        }
    }
    if (w.seen && game && game->IsLoaded()) w.gameLoadedBehindIt = true;
    // Done once the map runs; the memory-card thread's waits then pass in real time.
    gcMap* map = gcMap::s_pMap;
    if (map && map->IsRunning()) {
        host::SetClockFrozen(false);
        cQuitApp();
    }
}

class DemoLoadingScreenTest : public DemoProgramTest {
protected:
    void TearDown() override {
        host::HoldDVDReads(false);
        g_watch = nullptr;
        DemoProgramTest::TearDown();
    }
};

TEST_F(DemoLoadingScreenTest, ThePanelShowsWhileTheGameLoads) {
    demo::DemoSource source;
    std::string error;
    ASSERT_TRUE(demo::ParseDemoSource(demoprogram::ReadText(DEMO_DISC_SOURCE), &source, &error)) << error;
    const demo::GameLoading& panel = source.game.loading;
    ASSERT_TRUE(panel.present) << "the disc source has no loading line";
    for (const auto& [name, bytes] : demo::DemoDiscFiles(source)) disc.Write(name, bytes);

    Watch watch;
    g_watch = &watch;
    host::SetFrameObserver(&Observe, nullptr);
    char name[] = "game", nofps[] = "/nofps";
    char* argv[] = {name, nofps, nullptr};
    EXPECT_TRUE(gcGameCore::Run(2, argv));
    host::SetFrameObserver(nullptr, nullptr);

    ASSERT_TRUE(watch.armed) << watch.why;
    ASSERT_TRUE(watch.seen) << "no frame was presented while the game loaded";
    EXPECT_TRUE(watch.gameLoadedBehindIt);
    const Picture& p = watch.loading;
    ASSERT_EQ(p.width, 640u);
    ASSERT_EQ(p.height, 480u);

    // The frame's colours pass through the display's luminance and colour
    // differences: each channel within 3 of the texel.
    const demo::Colour light = panel.colour;
    const demo::Colour dark{static_cast<uint8_t>(light.r * 3 / 5), static_cast<uint8_t>(light.g * 3 / 5),
                            static_cast<uint8_t>(light.b * 3 / 5)};
    const demo::Colour black{0, 0, 0};
    auto expect = [&](int x, int y, const demo::Colour& c, const char* what) {
        const uint8_t* got = p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        EXPECT_LE(std::abs(got[0] - c.r), 3) << what << " at " << x << ", " << y;
        EXPECT_LE(std::abs(got[1] - c.g), 3) << what << " at " << x << ", " << y;
        EXPECT_LE(std::abs(got[2] - c.b), 3) << what << " at " << x << ", " << y;
    };
    // The quarters' middles, a quarter of the panel from its centre (the screen's).
    const int qx = static_cast<int>(panel.width / 4), qy = static_cast<int>(panel.height / 4);
    expect(320 - qx, 240 - qy, light, "top-left quarter");
    expect(320 + qx, 240 - qy, dark, "top-right quarter");
    expect(320 - qx, 240 + qy, dark, "bottom-left quarter");
    expect(320 + qx, 240 + qy, light, "bottom-right quarter");
    // Across, one pixel a unit: the first and last columns of the panel and the ones
    // beside them.
    const int left = 320 - static_cast<int>(panel.width / 2), right = 320 + static_cast<int>(panel.width / 2) - 1;
    expect(left, 240 - qy, light, "the panel's first column");
    expect(right, 240 + qy, light, "the panel's last column");
    expect(left - 1, 240 - qy, black, "left of the panel");
    expect(right + 1, 240 + qy, black, "right of the panel");
    // Above and below it, the cleared frame.
    expect(320 - qx, 240 - static_cast<int>(panel.height / 2) - 12, black, "above the panel");
    expect(320 + qx, 240 + static_cast<int>(panel.height / 2) + 12, black, "below the panel");
    expect(20, 20, black, "the frame's corner");
}

}  // namespace
}  // namespace demoloading_test
