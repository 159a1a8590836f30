// The demo game as the program plays it: the real shell and game loop on the disc the
// demo tool writes from tools/demo/disc.txt, tools/demo/walk.input fed to the
// controllers from the map's first frame, the clock and the mixer stepped a frame at a
// time from the frame observer (the memory-card thread's waits pass with game time),
// and 900 map frames looked at as they are presented (the walk presses power on its
// frame 930, after them: tests/game/demo-ends.sh sees the program leave by it).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "game/gcConfiguration.h"
#include "game/gcGameGlobals.h"
#include "entity/gcEntity.h"
#include "game/gcFrameTimes.h"
#include "game/gcGame.h"
#include "game/gcGameSettings.h"
#include "game/gcMap.h"
#include "platform/eMemCard.h"
#include "platform/shell/gcGameCore.h"
#include "platform/shell/gcGameCoreSteps.h"
#include "script/gcFunction.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_frames.h"
#include "sdk/hostcontrol_seed.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/game/GlobalPool.h"
#include "tests/game/MixCapture.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/NandFolder.h"
#include "tests/support/SavedGameFile.h"
#include "tools/lib/DemoDisc.h"
#include "tools/lib/DemoPlay.h"

namespace demorun_test {
namespace {

constexpr int kMapFrames = 900;
constexpr int kPictureFrame = 60;
// The mixer's period is 3 ms: a 30 Hz frame is 100/9 of them.
constexpr int kPeriodsPerNineFrames = 100;

std::string ReadText(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What one map frame left behind, read after it was presented.
struct Sample {
    float x = 0, y = 0, z = 0;
    uint32_t slots[2] = {};
    float bells = -1;
    bool captureHeld = false;
    bool restoring = false;
    size_t mixed = 0;  // stereo samples the mixer had made by then
};

struct Walk {
    demo::GameSpec game;
    std::string script;
    std::vector<Sample> frames;  // [0]: map frame 1
    std::vector<uint8_t> picture;
    uint32_t width = 0, height = 0;
    std::vector<int16_t> mix;
    std::vector<uint8_t> firstCapture;  // buffer 0 when a capture first filled it
    std::vector<uint8_t> loadedCapture;  // buffer 0 once the saved game was loaded
    long periods = 0;
};

Walk* g_walk = nullptr;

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

template <class T>
T* Find(const cFactory* factory, const cType* type, uint32_t b) {
    return factory ? dcast<T*>(factory->FindObject(type, cGUID(demo::kGameGuid, b), false)) : nullptr;
}

std::vector<uint8_t> Buffer(gcGameSettings* settings) {
    const unsigned char* bytes = settings->GetCaptureBuffer(0);
    return bytes ? std::vector<uint8_t>(bytes, bytes + settings->GetCaptureBufferSize()) : std::vector<uint8_t>();
}

void Observe(u32, bool, void*) {
    Walk& walk = *g_walk;
    gcMap* map = gcMap::s_pMap;
    gcGame* game = gcGame::s_pGame;
    if (!map || !game || !map->IsRunning() || gcFrameTimes::GetUpdate().frames < 1) return;
    // Map frame 1 has been presented: the walk's commands count from here.
    if (walk.frames.empty()) {
        std::string error;
        EXPECT_TRUE(host::LoadInputScript(walk.script, &error)) << error;
    }
    // A frame of game time for the clock and the mixer.
    host::AdvanceClock(OS_TIMER_CLOCK / 30);
    const long frame = static_cast<long>(walk.frames.size()) + 1;
    const long periods = frame * kPeriodsPerNineFrames / 9;
    host::StepAIDMA(static_cast<int>(periods - walk.periods));
    walk.periods = periods;
    const std::vector<int16_t> mixed = host::TakeAICapture();
    walk.mix.insert(walk.mix.end(), mixed.begin(), mixed.end());

    Sample s;
    const demo::PlayerSpec player = demo::GamePlayer(walk.game);
    if (const gcEntity* p = Find<gcEntity>(map, gcEntity::Type(), player.guid.entity)) {
        const mVec3 at = p->GetLocalToWorld().position;
        s.x = at.x, s.y = at.y, s.z = at.z;
    }
    cGUIDT<gcRegion> pair[2];
    map->GetLoadedRegions(pair);
    s.slots[0] = pair[0].b, s.slots[1] = pair[1].b;
    if (const auto* bells = Find<gcExternalVariable>(game, gcExternalVariable::Type(), demo::kBellsGuid))
        s.bells = bells->m_fValue;
    gcGameSettings* settings = gcGameSettings::Get();
    s.captureHeld = settings && settings->IsCaptureAvailable(0);
    s.restoring = settings && settings->IsCaptureRestoring();
    s.mixed = walk.mix.size() / 2;
    if (s.captureHeld && walk.firstCapture.empty()) walk.firstCapture = Buffer(settings);
    // The buffer as the load left it, just before the restore reads it.
    if (s.restoring && walk.loadedCapture.empty()) walk.loadedCapture = Buffer(settings);
    walk.frames.push_back(s);

    if (frame == kPictureFrame) host::VIPresentedFrame(&walk.picture, &walk.width, &walk.height);
    if (frame >= kMapFrames) cQuitApp();
}

class DemoRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        EmptyGlobalPool();
        demo::DemoSource source;
        std::string error;
        ASSERT_TRUE(demo::ParseDemoSource(ReadText(DEMO_DISC_SOURCE), &source, &error)) << error;
        ASSERT_TRUE(source.game.present);
        walk.game = source.game;
        for (const auto& [name, bytes] : demo::DemoDiscFiles(source)) disc.Write(name, bytes);
        walk.script = ReadText(DEMO_WALK_INPUT);
        ASSERT_FALSE(walk.script.empty());
        host::FixStartupSeed(98);
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        host::SetClockFrozen(true);
        host::ResetAI();
        host::SetAIManualStepping(true);
        host::StartAICapture();
        // The safety screen waits for a press the walk makes before the map starts.
        gcGameCoreSteps::s_start[kSafetyScreenStep].run = [](const char*) { return true; };
        g_walk = &walk;
        host::SetFrameObserver(&Observe, nullptr);
    }
    void TearDown() override {
        host::SetFrameObserver(nullptr, nullptr);
        g_walk = nullptr;
        host::StopAICapture();
        host::ResetAI();
        host::SetClockFrozen(false);
        host::ReleaseStartupSeed();
        gcGameCoreSteps::RestoreDefaults();
        // The walk ends the program by asking it to quit; the next test starts afresh.
        cAppResetStateForTest();
        EmptyGlobalPool();
    }

    // The region under a point of the route, by the regions' extents; 0 off them.
    uint32_t RegionAt(float x, float y) const {
        for (size_t r = 0; r < walk.game.regions.size(); ++r) {
            const demo::GameRegion& g = walk.game.regions[r];
            if (x >= g.x0 && x < g.x1 && y >= g.y0 && y < g.y1) return demo::RegionGuid(static_cast<int>(r));
        }
        return 0;
    }
    uint32_t Region(const char* name) const {
        for (size_t r = 0; r < walk.game.regions.size(); ++r)
            if (walk.game.regions[r].name == name) return demo::RegionGuid(static_cast<int>(r));
        return 0;
    }
    static bool Holds(const Sample& s, uint32_t region) { return s.slots[0] == region || s.slots[1] == region; }
    // The first map frame (from 1) at or after `from` where the test holds; 0 for none.
    template <class F>
    int FirstFrame(int from, F test) const {
        for (int f = from; f <= static_cast<int>(walk.frames.size()); ++f)
            if (test(walk.frames[static_cast<size_t>(f - 1)])) return f;
        return 0;
    }
    const Sample& At(int frame) const { return walk.frames[static_cast<size_t>(frame - 1)]; }

    static constexpr int kSafetyScreenStep = 6;
    fixture::DiscFolder disc;
    fixture::NandFolder nand;
    Walk walk;
};

TEST_F(DemoRunTest, TheWalkPlaysTheGameFromTheDisc) {
    // Without the frame-rate text: the picture holds only what the game draws.
    char name[] = "game", nofps[] = "/nofps";
    char* argv[] = {name, nofps, nullptr};
    ASSERT_TRUE(gcGameCore::Run(2, argv));
    ASSERT_GE(walk.frames.size(), static_cast<size_t>(kMapFrames));
    const int last = kMapFrames;
    const uint32_t A = Region("A"), B = Region("B"), C = Region("C");
    const float speed = walk.game.player.speed, start = walk.game.player.position[1];
    const float frameSeconds = 1.0f / 30.0f;

    // North at the walk's speed from the first frames: after 300 frames, ten seconds,
    // the player has walked 40 m (the biped reaches full speed within a few frames).
    EXPECT_NEAR(At(301).y - start, speed * 300 * frameSeconds, 0.1f * speed * 300 * frameSeconds);
    EXPECT_NEAR(At(301).x, 0.0f, 0.05f);
    // It stands on the floor the whole walk: never below it, and above it only by the
    // save pad's 5 cm step and the little lift of climbing it.
    for (int f = 1; f <= last; ++f) {
        ASSERT_GT(At(f).z, At(1).z - 0.02f) << "frame " << f;
        ASSERT_LT(At(f).z, At(1).z + 0.15f) << "frame " << f;
    }
    // Turned at the wall (walk.input's frame 580), it comes back south at the same speed.
    const int turned = 580 + 30;
    EXPECT_NEAR(At(turned).y - At(turned + 150).y, speed * 150 * frameSeconds, 0.1f * speed * 150 * frameSeconds);

    // The slots: {A, B} to start, {C, B} from B's north half, {A, B} from its south half on
    // the way back, and {C, B} again once the saved game is put back.
    std::vector<std::set<uint32_t>> sets;
    for (int f = 1; f <= last; ++f) {
        const Sample& s = At(f);
        if (!s.slots[0] || !s.slots[1]) continue;  // one region on its way
        const std::set<uint32_t> now{s.slots[0], s.slots[1]};
        if (sets.empty() || sets.back() != now) sets.push_back(now);
    }
    const std::vector<std::set<uint32_t>> want{{A, B}, {C, B}, {A, B}, {C, B}};
    EXPECT_EQ(sets, want);
    // C is in before the player reaches its edge; no frame has the player over a region
    // that is not in a slot.
    const float cEdge = walk.game.regions[2].y0;
    const int atC = FirstFrame(1, [&](const Sample& s) { return s.y >= cEdge; });
    ASSERT_GT(atC, 0);
    EXPECT_TRUE(Holds(At(atC - 1), C)) << "frame " << atC - 1;
    for (int f = 1; f <= last; ++f) {
        const Sample& s = At(f);
        if (s.restoring) continue;
        EXPECT_TRUE(Holds(s, RegionAt(s.x, s.y))) << "frame " << f << " at y " << s.y;
    }

    // The bell: once on the walk north, once on the way back.
    const int rang = FirstFrame(1, [](const Sample& s) { return s.bells == 1.0f; });
    ASSERT_GT(rang, 0);
    EXPECT_EQ(At(turned).bells, 1.0f) << "after the walk north";
    const int rangAgain = FirstFrame(turned, [](const Sample& s) { return s.bells == 2.0f; });
    ASSERT_GT(rangAgain, 0) << "after the walk back";

    // The pad's capture, saved as the profile's file and its saved game.
    const int captured = FirstFrame(1, [](const Sample& s) { return s.captureHeld; });
    ASSERT_GT(captured, 1);
    // The capture is taken as its frame begins: it finds the player where the frame
    // before left it.
    const Sample atCapture = At(captured - 1);
    const std::string home = eMemCardPlatform::s_sHomeDir;
    EXPECT_TRUE(nand.Exists((home + "/00000000.SAV").c_str()));
    const std::vector<uint8_t> saved = nand.Read((home + "/10000000.SAV").c_str());
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(fixture::HoldsCapture(saved, fixture::CapturedGame{{demo::kGameGuid, demo::kMapGuid},
                                                                   {{demo::kGameGuid, C}, {demo::kGameGuid, B}}}));

    // Button 2 loads it into buffer 0 and puts it back: the count of the walk north,
    // the player where the capture found it, C and B in the slots.
    const int restored = FirstFrame(rangAgain, [](const Sample& s) { return s.bells == 1.0f; });
    ASSERT_GT(restored, 0) << "the restore";
    EXPECT_NEAR(At(restored).x, atCapture.x, 0.01f);
    EXPECT_NEAR(At(restored).y, atCapture.y, 0.01f);
    EXPECT_NEAR(At(restored).z, atCapture.z, 0.01f);
    EXPECT_EQ((std::set<uint32_t>{At(last).slots[0], At(last).slots[1]}), (std::set<uint32_t>{C, B}));
    EXPECT_EQ(At(last).bells, 1.0f);
    ASSERT_FALSE(walk.loadedCapture.empty());
    EXPECT_TRUE(walk.loadedCapture == walk.firstCapture) << "the loaded saved game is the pad's capture";

    // Frame 60: the sky above, A's floor in its two checker colours below, the player's
    // box seen from behind in the lower middle.
    ASSERT_EQ(walk.width, 640u);
    ASSERT_EQ(walk.height, 480u);
    ASSERT_EQ(walk.picture.size(), size_t(walk.width) * walk.height * 3);
    auto at = [&](uint32_t x, uint32_t y) { return &walk.picture[(size_t(y) * walk.width + x) * 3]; };
    const demo::Colour skyColour = walk.game.sky;
    const Rgb sky = Drawn(skyColour.r, skyColour.g, skyColour.b);
    int notSky = 0;
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 640; ++x) notSky += !Near(at(x, y), sky);
    EXPECT_EQ(notSky, 0) << "sky " << sky.r << " " << sky.g << " " << sky.b << "; top left " << int(at(0, 0)[0])
                         << " " << int(at(0, 0)[1]) << " " << int(at(0, 0)[2]);
    // The box: the player's colour times a lit colour no darker than the grey 0x8410
    // (lights only add to it).
    const demo::Colour& body = walk.game.player.colour;
    const Rgb unlit = Drawn(body.r, body.g, body.b);
    auto orange = [&](const uint8_t* p) {
        return p[0] >= 255 - kTolerance && p[1] >= unlit.g - kTolerance && p[1] < p[0] && p[2] <= kTolerance;
    };
    int box = 0;
    for (uint32_t y = 320; y < 420; ++y)
        for (uint32_t x = 300; x < 340; ++x) box += orange(at(x, y));
    EXPECT_EQ(box, 40 * 100) << "the player's box at 320, 370: " << int(at(320, 370)[0]) << " "
                             << int(at(320, 370)[1]) << " " << int(at(320, 370)[2]);
    // Around it the bottom rows are A's floor in squares of a metre; only the pixels
    // where squares meet blend the two (the display copy shares chroma between
    // neighbouring pixels).
    const demo::Colour& floor = walk.game.regions[0].colour;
    const Rgb light = Drawn(floor.r, floor.g, floor.b), dark = DrawnDark(floor.r, floor.g, floor.b);
    int lights = 0, darks = 0, others = 0;
    for (uint32_t y = 400; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            const uint8_t* p = at(x, y);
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

    // The bell's 880 Hz within a tenth of a second of the frame it rang on, silence in
    // the second before.
    const double rate = host::AISampleRateHz();
    const std::vector<double> mix = mixcapture::Left(walk.mix);
    // The mixer runs after each frame is presented: the bell frame's share starts where
    // the frame before it ended.
    const size_t bell = At(rang - 1).mixed, tenth = static_cast<size_t>(rate / 10);
    ASSERT_GE(mix.size(), bell + tenth);
    ASSERT_GE(bell, static_cast<size_t>(rate));
    double loudest = 0;
    for (size_t i = bell - static_cast<size_t>(rate); i < bell; ++i) loudest = std::max(loudest, std::abs(mix[i]));
    EXPECT_LT(loudest, 16.0) << "silent the second before the bell";
    const std::vector<double> after(mix.begin() + static_cast<long>(bell), mix.begin() + static_cast<long>(bell + tenth));
    // A sine of amplitude A gives A^2 / 4: the tone is written at 12000 and mixed at no
    // less than a tenth of that.
    EXPECT_GT(mixcapture::Goertzel(after, rate, 880.0), 1200.0 * 1200.0 / 4.0);
    EXPECT_GT(mixcapture::Goertzel(after, rate, 880.0), 100.0 * mixcapture::Goertzel(after, rate, 1320.0));

    // No allocator refused anything.
    EXPECT_EQ(cMemAllocator::GetTotalRefusedCount(), 0u);
}

}  // namespace
}  // namespace demorun_test
