// The demo game as the program plays it, for tests that give it their own input: the
// real shell and game loop on the disc the demo tool writes from tools/demo/disc.txt,
// an input script fed to the controllers from the map's first frame, the clock stepped
// a frame at a time from the frame observer, and what each map frame left behind.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cFileSystem.h"
#include "entity/gcEntity.h"
#include "game/gcCamera.h"
#include "game/gcFrameTimes.h"
#include "game/gcGame.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "platform/shell/gcGameCore.h"
#include "platform/shell/gcGameCoreSteps.h"
#include "sdk/hostcontrol_frames.h"
#include "sdk/hostcontrol_seed.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/game/GlobalPool.h"
#include "tests/game/DemoLoaderState.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/NandFolder.h"
#include "tools/lib/DemoDisc.h"
#include "tools/lib/DemoPlay.h"
#include "ui/gcViewport.h"

namespace demoprogram {

inline std::string ReadText(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One map frame, read after it was presented.
struct Sample {
    mVec3 player{0, 0, 0};
    mVec3 facing{0, 0, 0};  // the player's forward axis
    bool camera = false;
    mVec3 cameraAt{0, 0, 0};
    mVec3 cameraLooks{0, 0, 0};  // the view's forward direction
    // Where each of the run's watched entities stood (its frame's position; zero
    // while it is not in the map).
    std::vector<mVec3> watched;
};

struct Picture {
    std::vector<uint8_t> rgb;
    uint32_t width = 0, height = 0;
    const uint8_t* At(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Before the map the game's title dialog waits for "Play": the controller is there
// as the program starts and A chooses "Play" (the title is up well before frame 100).
const char* const kBootScript = "0 0 connect nunchuk\n100 0 hold a\n102 0 hold\n";
// The map starts under the screen fader, which uncovers it over a second, with its
// opening cinematic, which A skips at map frame kSkipFrame, once its camera has
// reached the end of its path behind the player: the run's script starts
// kTitleFrames map frames in, with the player in player 0's hands and the camera
// following it.
constexpr int kTitleFrames = 100;
constexpr int kSkipFrame = 80;
constexpr int kMostFramesBeforeMap = 2000;

// The run's script from map frame 1: each line kTitleFrames later, without a first
// "connect nunchuk" of its own (the controller is already there).
inline std::string AfterTitle(const std::string& script) {
    std::string out = std::to_string(kSkipFrame) + " 0 hold a\n" + std::to_string(kSkipFrame + 2) + " 0 hold\n";
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#' || line == "0 0 connect nunchuk") continue;
        const size_t space = line.find(' ');
        out += std::to_string(std::stoi(line.substr(0, space)) + kTitleFrames) + line.substr(space) + "\n";
    }
    return out;
}

// The walk's lines from `walkStart` on, counted from there, after the stick as the
// title's lines leave it; without the power.
inline std::string MapWalk(const std::string& walk, int walkStart) {
    std::string stick, rest;
    std::istringstream lines(walk);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#' || line.find(" power") != std::string::npos) continue;
        const size_t space = line.find(' ');
        const int frame = std::stoi(line.substr(0, space));
        if (frame >= walkStart)
            rest += std::to_string(frame - walkStart) + line.substr(space) + "\n";
        else if (line.find(" stick ") != std::string::npos)
            stick = "0" + line.substr(space) + "\n";
    }
    return stick + rest;
}

struct Playthrough {
    demo::GameSpec game;
    std::string script;
    int mapFrames = 0;  // after the first kTitleFrames
    int titleFrames = 0;  // of those seen so far
    std::vector<int> pictureFrames;
    std::vector<uint32_t> watch;  // entities (second GUID words) sampled every frame
    // Called after each sample from map frame kTitleFrames + 1 on, with its index in
    // `frames` plus one.
    std::function<void(int frame)> each;
    Sample first;                // map frame 1
    std::vector<Sample> frames;  // [0]: map frame kTitleFrames + 1
    std::map<int, Picture> pictures;
    bool connected = false;
    int beforeMap = 0;  // frames presented before the map ran
};

inline Playthrough*& CurrentRun() {
    static Playthrough* run = nullptr;
    return run;
}

inline void Observe(u32, bool, void*) {
    Playthrough& run = *CurrentRun();
    if (!run.connected) {
        std::string error;
        EXPECT_TRUE(host::LoadInputScript(kBootScript, &error)) << error;
        run.connected = true;
    }
    gcMap* map = ObservableMap();
    if (!map || !gcGame::s_pGame || !map->IsRunning() || gcFrameTimes::GetUpdate().frames < 1) {
        // A title that never closes would hold the program for good.
        if (++run.beforeMap == kMostFramesBeforeMap) {
            ADD_FAILURE() << "no map after " << kMostFramesBeforeMap << " frames";
            cQuitApp();
        }
        return;
    }
    if (run.frames.empty() && run.titleFrames == 0) {
        std::string error;
        EXPECT_TRUE(host::LoadInputScript(AfterTitle(run.script), &error)) << error;
    }
    host::AdvanceClock(OS_TIMER_CLOCK / 30);
    Sample s;
    const demo::PlayerSpec player = demo::GamePlayer(run.game);
    const cGUID guid(demo::kGameGuid, player.guid.entity);
    if (const auto* p = dcast<const gcEntity*>(map->FindObject(gcEntity::Type(), guid, false))) {
        const mOCS& frameOf = p->GetLocalToWorld();
        s.player = frameOf.position;
        s.facing = frameOf.basis.Y;
    }
    if (gcCamera* camera = gcInterfaceHooks::ViewportCamera(0)) {
        s.camera = true;
        s.cameraAt = camera->GetPosition();
        s.cameraLooks.SetHP(camera->GetRotation().x, camera->GetRotation().y);
    }
    for (uint32_t b : run.watch) {
        const auto* e = dcast<const gcEntity*>(map->FindObject(gcEntity::Type(), cGUID(demo::kGameGuid, b), false));
        s.watched.push_back(e ? e->GetLocalToWorld().position : mVec3(0, 0, 0));
    }
    if (run.titleFrames < kTitleFrames) {
        if (run.titleFrames == 0) run.first = s;
        ++run.titleFrames;
        return;
    }
    const int frame = static_cast<int>(run.frames.size()) + 1;
    run.frames.push_back(s);
    if (run.each) run.each(frame);
    for (int f : run.pictureFrames)
        if (f == frame) {
            Picture& p = run.pictures[f];
            host::VIPresentedFrame(&p.rgb, &p.width, &p.height);
        }
    if (frame >= run.mapFrames) cQuitApp();
}

// Plays the title, then `run.script` on the demo disc for `run.mapFrames` map frames
// after the first kTitleFrames. The source's text may be changed first by `edit`.
class DemoProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A run before this one left its quit request and controllers behind, its game
        // globals (the system messages the interface's handlers answer), and each
        // program start fills the Global pool, which never frees, afresh.
        EmptyGlobalPool();
        cAppResetStateForTest();
        cFileSystemResetForTest();
        host::ResetWPAD();
        host::FixStartupSeed(98);
        // Unpaced, but each retrace waits until the loader and memory-card threads
        // have done what they can: their loads land on the same frame however busy
        // the machine is. The observer moves the clock a frame at a time.
        host::SetRetraceClock(host::RetraceClock::kFrames);
        host::SetClockFrozen(true);
        // The safety screen waits for a press the scripts do not make.
        gcGameCoreSteps::s_start[kSafetyScreenStep].run = [](const char*) { return true; };
    }
    void TearDown() override {
        host::SetFrameObserver(nullptr, nullptr);
        CurrentRun() = nullptr;
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        host::SetClockFrozen(false);
        host::ReleaseStartupSeed();
        gcGameCoreSteps::RestoreDefaults();
        // The game ended by quitting, which leaves its viewports (their cameras as the
        // map left them) for the process's end; the next run starts afresh.
        cAppResetStateForTest();
        ReopenLoaderAfterQuit();
        gcViewport::UninitializeViewports();
        host::ResetWPAD();
        EmptyGlobalPool();
    }

    // False (with a failure) when the source does not read or the program fails.
    bool Play(Playthrough& run, const std::function<void(std::string&)>& edit = {}) {
        std::string text = ReadText(DEMO_DISC_SOURCE);
        if (edit) edit(text);
        demo::DemoSource source;
        std::string error;
        if (!demo::ParseDemoSource(text, &source, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        run.game = source.game;
        for (const auto& [name, bytes] : demo::DemoDiscFiles(source)) disc.Write(name, bytes);
        CurrentRun() = &run;
        host::SetFrameObserver(&Observe, nullptr);
        char name[] = "game", nofps[] = "/nofps";
        char* argv[] = {name, nofps, nullptr};
        const bool ran = gcGameCore::Run(2, argv);
        host::SetFrameObserver(nullptr, nullptr);
        CurrentRun() = nullptr;
        EXPECT_TRUE(ran);
        EXPECT_GE(run.frames.size(), static_cast<size_t>(run.mapFrames));
        return ran && run.frames.size() >= static_cast<size_t>(run.mapFrames);
    }

    static constexpr int kSafetyScreenStep = 6;
    fixture::DiscFolder disc;
    fixture::NandFolder nand;
};

}  // namespace demoprogram
