// The demo game as the program plays it: the real shell and game loop on the disc the
// demo tool writes from tools/demo/disc.txt, tools/demo/walk.input fed to the
// controllers from the map's first frame, the clock and the mixer stepped a frame at a
// time from the frame observer (the memory-card thread's waits pass with game time),
// and 900 map frames looked at as they are presented.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "collision/eRayCast.h"
#include "core/cApp.h"
#include "entity/gcEntity.h"
#include "game/gcFrameTimes.h"
#include "game/gcGame.h"
#include "game/gcGameSettings.h"
#include "game/gcMap.h"
#include "platform/eMemCard.h"
#include "platform/gcGameCore.h"
#include "platform/gcGameCoreSteps.h"
#include "script/gcFunction.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_frames.h"
#include "sdk/hostcontrol_seed.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/game/MixCapture.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/NandFolder.h"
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
    const bool firstCapture = s.captureHeld && walk.firstCapture.empty();
    if (firstCapture) walk.firstCapture = Buffer(settings);
    walk.frames.push_back(s);
    if (frame >= 200 && frame <= 250) {
        eRayCast cast(mVec3(s.x, s.y, 10), mVec3(s.x, s.y, -10), demo::kWorldCollisionBits, 0, false);
        const bool hit = cast.Intersect();
        printf("diag %ld y %.2f z %.2f slots %x %x ray %d %.2f\n", frame, s.y, s.z, s.slots[0], s.slots[1], hit,
               hit ? cast.GetHit().position.z : 0.f);
    }

    if (frame == kPictureFrame) host::VIPresentedFrame(&walk.picture, &walk.width, &walk.height);
    if (frame >= kMapFrames) cQuitApp();
}

class DemoRunTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    char name[] = "game";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(gcGameCore::Run(1, argv));
    ASSERT_GE(walk.frames.size(), static_cast<size_t>(kMapFrames));
    for (size_t i = 0; i < walk.frames.size(); i += 30) {
        const Sample& s = walk.frames[i];
        printf("frame %zu at (%.2f %.2f %.2f) slots %x %x bells %.0f capture %d restoring %d\n", i + 1, s.x, s.y, s.z,
               s.slots[0], s.slots[1], s.bells, s.captureHeld, s.restoring);
    }
}

}  // namespace
}  // namespace demorun_test
