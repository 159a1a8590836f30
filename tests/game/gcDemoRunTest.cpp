// The demo game as the program plays it: the real shell and game loop on the disc the
// demo tool writes, fed tools/demo/walk.input from the map's first frame, with the
// clock, the mixer and the retraces stepped from the frame observer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cFactory.h"
#include "entity/gcEntity.h"
#include "game/gcFrameTimes.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "game/gcCamera.h"
#include "game/gcPlayer.h"
#include "platform/gcGameCore.h"
#include "platform/gcGameCoreSteps.h"
#include "script/gcFunction.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_frames.h"
#include "sdk/hostcontrol_seed.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/NandFolder.h"
#include "tools/lib/DemoDisc.h"
#include "tools/lib/DemoPlay.h"
#include "ui/gcViewport.h"

namespace demorun_test {
namespace {

std::string ReadText(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Sample {
    int frame = 0;
    float x = 0, y = 0, z = 0;
    uint32_t slots[2] = {};
    float bells = 0;
};

struct Walk {
    int firstPresented = 0;  // the presented frame of map frame 1
    int mapFrames = 0;
    std::string walk;
    std::vector<Sample> samples;
    std::vector<uint8_t> frame60;
    uint32_t width = 0, height = 0;
};

Walk* g_run = nullptr;

gcEntity* Player() {
    gcMap* map = gcMap::s_pMap;
    if (!map) return nullptr;
    const demo::PlayerSpec spec = demo::GamePlayer(demo::GameSpec());
    return dcast<gcEntity*>(map->FindObject(gcEntity::Type(), cGUID(spec.guidA, spec.guid.entity), false));
}

void Observe(u32 presented, bool, void*) {
    Walk& run = *g_run;
    gcMap* map = gcMap::s_pMap;
    if (!map || !map->IsRunning()) return;
    const int frame = gcFrameTimes::GetUpdate().frames;
    if (run.mapFrames == 0) {
        run.firstPresented = static_cast<int>(presented);
        std::string error;
        EXPECT_TRUE(host::LoadInputScript(run.walk, &error)) << error;
    }
    run.mapFrames = frame;
    host::AdvanceClock(OS_TIMER_CLOCK / 30);
    Sample s;
    s.frame = frame;
    if (gcEntity* p = Player()) {
        const mVec3 at = p->GetLocalToWorld().position;
        s.x = at.x, s.y = at.y, s.z = at.z;
    }
    cGUIDT<gcRegion> pair[2];
    map->GetLoadedRegions(pair);
    s.slots[0] = pair[0].b, s.slots[1] = pair[1].b;
    run.samples.push_back(s);
    if (frame == 30) {
        gcPlayer* p0 = gcPlayer::Get(0);
        gcViewport* v = gcViewport::Get(0);
        printf("player0 entity %p (player %p) viewport %d; viewport0 active %d camera at (%.2f %.2f %.2f)\n",
               p0 ? (void*)p0->GetEntity().Get() : nullptr, (void*)Player(), p0 ? p0->GetViewport() : -9,
               v ? v->IsActive() : -1, v ? v->GetCamera().GetPosition().x : 0.f, v ? v->GetCamera().GetPosition().y : 0.f,
               v ? v->GetCamera().GetPosition().z : 0.f);
    }
    if (frame == 60) host::VIPresentedFrame(&run.frame60, &run.width, &run.height);
    if (frame >= 900) cQuitApp();
}

class DemoRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        demo::DemoSource source;
        std::string error;
        ASSERT_TRUE(demo::ParseDemoSource(ReadText(DEMO_DISC_SOURCE), &source, &error)) << error;
        for (const auto& [name, bytes] : demo::DemoDiscFiles(source)) disc.Write(name, bytes);
        run.walk = ReadText(DEMO_WALK_INPUT);
        ASSERT_FALSE(run.walk.empty());
        host::FixStartupSeed(1234);
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        host::SetClockFrozen(true);
        // The safety screen waits for a button the walk does not press.
        gcGameCoreSteps::s_start[6].run = [](const char*) { return true; };
        g_run = &run;
        host::SetFrameObserver(&Observe, nullptr);
    }
    void TearDown() override {
        host::SetFrameObserver(nullptr, nullptr);
        g_run = nullptr;
        host::SetClockFrozen(false);
        host::ReleaseStartupSeed();
        gcGameCoreSteps::RestoreDefaults();
    }

    fixture::DiscFolder disc;
    fixture::NandFolder nand;
    Walk run;
};

TEST_F(DemoRunTest, TheWalkPlaysTheGame) {
    char name[] = "game";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(gcGameCore::Run(1, argv));
    ASSERT_GE(run.mapFrames, 900);
    {
        std::map<uint32_t, int> colours;
        for (size_t i = 0; i + 2 < run.frame60.size(); i += 3)
            ++colours[uint32_t(run.frame60[i]) << 16 | uint32_t(run.frame60[i + 1]) << 8 | run.frame60[i + 2]];
        printf("frame 60: %u x %u, %zu colours\n", run.width, run.height, colours.size());
        for (auto& [c, n] : colours) if (n > 200) printf("  %06x x %d\n", c, n);
        if (FILE* f = fopen("/work/scratch/frame60.ppm", "wb")) {
            fprintf(f, "P6 %u %u 255\n", run.width, run.height);
            fwrite(run.frame60.data(), 1, run.frame60.size(), f);
            fclose(f);
        }
    }
    for (const Sample& s : run.samples)
        if (s.frame % 30 == 0)
            printf("frame %d at (%.2f %.2f %.2f) slots %x %x\n", s.frame, s.x, s.y, s.z, s.slots[0], s.slots[1]);
}

}  // namespace
}  // namespace demorun_test
