// The demo game as the program plays it: the real shell and game loop on the disc the
// demo tool writes from tools/demo/disc.txt, tools/demo/walk.input fed to the
// controllers from the map's first frame, the clock and the mixer stepped a frame at a
// time from the frame observer (the memory-card thread's waits pass with game time),
// and every map frame looked at as it is presented until shortly before the walk
// presses power (tests/game/demo-ends.sh sees the program leave by it). Before the map
// the game's title dialog waits for "Play"; the map starts under the screen fader with
// its opening cinematic (a camera flight, a spoken line and its subtitle),
// shows the HUD's bell count, near the walk's end is held by the pause dialog, and at
// its end is covered by the fader again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cFileSystem.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "game/gcCamera.h"
#include "game/gcCinematicInstance.h"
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
#include "platform/eVideo.h"
#include "ui/gcUI.h"
#include "ui/gcViewport.h"
#include "ui/gcUIListBox.h"
#include "ui/gcUITemplateInstance.h"
#include "tests/game/DemoProgram.h"
#include "tests/game/DemoLoaderState.h"
#include "tests/game/GlobalPool.h"
#include "tests/game/MixCapture.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/NandFolder.h"
#include "tests/support/SavedGameFile.h"
#include "tools/lib/DemoCinematic.h"
#include "tools/lib/DemoCreature.h"
#include "tools/lib/DemoDisc.h"
#include "tools/lib/DemoFont.h"
#include "tools/lib/DemoInterface.h"
#include "tools/lib/DemoPlay.h"

namespace demorun_test {
namespace {

// The walk (walk.input) plays the title before the map: the stick moves its focus
// down to "Quit" and back up to "Play" (where it stays, north), and A chooses "Play"
// at its frame 130. Here its lines before kMapStart run as the program starts and the
// rest count from map frame 1 (its frame kMapStart).
constexpr int kMapStart = 132;
// The map opens with its cinematic, which ends with its line: its voice-over's
// kVoiceSeconds, 150 frames of 1/30 s, from its first update in map frame 1 (the
// update that passes the line's end stops it: the 151st). The player takes control on
// that frame, the walk's kWalkStart. The samples (`Walk::frames`, `At`) count from
// there; the cinematic's frames are kept apart.
constexpr int kOpeningFrames = static_cast<int>(demo::kVoiceSeconds * 30.0f);
constexpr int kWalkStart = kMapStart + kOpeningFrames;
// Plus opens the pause dialog at the walk's 1190 and A closes it at 1220.
constexpr int kPauseOpened = 1190 - kWalkStart, kPauseClosed = 1220 - kWalkStart, kPauseFrame = kPauseOpened + 15;
// Minus ends the map at the walk's 1240 (its frames lag the map's by the few the load
// took, as the pause's do): the fader covers it over a second, which ends before the
// walk presses power at its 1280. The screen is measured from a frame before.
constexpr int kEndPressed = 1240 - kWalkStart + 1;
constexpr int kMapFrames = kEndPressed + 37;
static_assert(kMapFrames < 1280 - kWalkStart + 1, "the samples end before the power press");
// The cinematic's subtitle is shot a second in, and again once ended (map frames).
constexpr int kSubtitleFrame = 30, kEndedFrame = kOpeningFrames + 10;
constexpr int kPictureFrame = 60;
// Walking north through B's south half, the player has the creature at its post ahead
// on the left.
constexpr int kCreatureShot = 160;
// The title is up well before the walk's A at 130.
constexpr int kMostFramesBeforeMap = 2000;
// Shots of the fader uncovering the map: at its start, half-way through its second,
// once done (map frames).
constexpr int kFadeFrames[3] = {2, 15, 40};
// The shots of the title, by the row its list has selected.
constexpr int kPlayShot = -1, kQuitShot = -2;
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
    bool creature = false;  // the creature entity is there
    float cx = 0, cy = 0;   // and stands here
    float call = -1;        // the variable that calls it to the bell
    bool paused = false;  // the map holds
    int gameTime = 0;  // the map's clock, ticks
    uint32_t slots[2] = {};
    float bells = -1;
    bool captureHeld = false;
    bool restoring = false;
    size_t mixed = 0;  // stereo samples the mixer had made by then
    int cinematics = 0;  // cinematic instances playing
    int cameraMode = -1;  // viewport 0's
    double middle = -1;  // the screen's middle, summed (from a frame before the end's press)
    double edges = -1;   // its top and bottom 12 rows, summed (the same frames)
};

// A map frame of the opening cinematic.
struct Opening {
    mVec3 player{0.0f, 0.0f, 0.0f};
    int cameraMode = -1;
    mVec3 camera{0.0f, 0.0f, 0.0f};  // where the camera's state wants the view
    int cinematics = 0;              // instances playing
    size_t mixed = 0;
};

struct Walk {
    demo::GameSpec game;
    std::string bootScript, script;
    std::vector<Opening> opening;  // [0]: map frame 1
    std::vector<Sample> frames;    // [0]: map frame kOpeningFrames + 1, the walk's kWalkStart
    std::vector<uint8_t> picture;
    uint32_t width = 0, height = 0;
    // Frames of the title, and of the map's first frames (the start's fade, the
    // cinematic's subtitle) by map frame.
    std::map<int, demoprogram::Picture> shots;
    // The HUD's counts and the pause dialog, by the frame of the samples.
    std::map<int, demoprogram::Picture> ends;
    bool connected = false;
    // The title: the selection of its list and the frames it has held; whether a
    // map ran while it was up.
    int titleSelection = -1, titleHeld = 0;
    bool mapUnderTitle = false;
    int beforeMap = 0;  // frames presented before the map ran
    std::vector<int> countShots;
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

// Every channel of the rows below the HUD and inside the screen fader's, summed.
double MiddleBrightness(const demoprogram::Picture& p) {
    double sum = 0;
    if (p.rgb.size() != size_t(640) * 480 * 3) return 0;
    for (uint32_t y = 80; y < 400; ++y)
        for (uint32_t x = 0; x < 640; ++x) sum += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2];
    return sum;
}

// Every channel of the 12 rows at the top and the 12 at the bottom: past a 480-unit
// tall area on a 505-unit NTSC screen.
double EdgeBrightness(const demoprogram::Picture& p) {
    double sum = 0;
    if (p.rgb.size() != size_t(640) * 480 * 3) return 0;
    for (uint32_t y = 0; y < 480; y = y == 11 ? 468 : y + 1)
        for (uint32_t x = 0; x < 640; ++x) sum += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2];
    return sum;
}

void Observe(u32, bool, void*) {
    Walk& walk = *g_walk;
    gcMap* map = demoprogram::ObservableMap();
    gcGame* game = gcGame::s_pGame;
    // The walk's title lines run as the program starts.
    if (!walk.connected) {
        std::string error;
        EXPECT_TRUE(host::LoadInputScript(walk.bootScript, &error)) << error;
        walk.connected = true;
    }
    if (const gcUIDialogInstance* title = gcUI::s_fullscreenUI.GetFirstUpdate()) {
        // A shot of each row focused, a few frames after the focus moved.
        const auto* list = dcast<const gcUIListBoxInstance*>(title->GetRoot().GetChildByIndex(1));
        const cListSubscriber* source = list ? list->GetSource() : nullptr;
        const int selected = source && source->GetNumItems() == 2 ? source->GetSelected() : -1;
        walk.titleHeld = selected == walk.titleSelection ? walk.titleHeld + 1 : 0;
        walk.titleSelection = selected;
        const int shot = selected == 0 ? kPlayShot : selected == 1 ? kQuitShot : 0;
        if (shot && walk.titleHeld == 3 && !walk.shots.count(shot)) {
            host::VIPresentedFrame(&walk.shots[shot].rgb, &walk.shots[shot].width, &walk.shots[shot].height);
            walk.mapUnderTitle = walk.mapUnderTitle || (map && map->IsRunning());
        }
    }
    if (!map || !game || !map->IsRunning() || gcFrameTimes::GetUpdate().frames < 1) {
        // A title that never closes would hold the program for good.
        if (++walk.beforeMap == kMostFramesBeforeMap) {
            ADD_FAILURE() << "no map after " << kMostFramesBeforeMap << " frames";
            cQuitApp();
        }
        return;
    }
    // Map frame 1 has been presented: the rest of the walk counts from here.
    if (walk.opening.empty()) {
        std::string error;
        EXPECT_TRUE(host::LoadInputScript(walk.script, &error)) << error;
    }
    // A frame of game time for the clock and the mixer.
    host::AdvanceClock(OS_TIMER_CLOCK / 30);
    const long mapFrame = static_cast<long>(walk.opening.size() + walk.frames.size()) + 1;
    const long periods = mapFrame * kPeriodsPerNineFrames / 9;
    host::StepAIDMA(static_cast<int>(periods - walk.periods));
    walk.periods = periods;
    const std::vector<int16_t> mixed = host::TakeAICapture();
    walk.mix.insert(walk.mix.end(), mixed.begin(), mixed.end());
    for (int f : {kFadeFrames[0], kFadeFrames[1], kFadeFrames[2], kSubtitleFrame, kEndedFrame})
        if (mapFrame == f) host::VIPresentedFrame(&walk.shots[f].rgb, &walk.shots[f].width, &walk.shots[f].height);

    const demo::PlayerSpec player = demo::GamePlayer(walk.game);
    if (mapFrame <= kOpeningFrames) {
        Opening o;
        if (const gcEntity* p = Find<gcEntity>(map, gcEntity::Type(), player.guid.entity))
            o.player = p->GetLocalToWorld().position;
        if (gcViewport* v = gcViewport::Get(0)) {
            o.cameraMode = v->GetCamera().GetStateMode();
            o.camera = v->GetCamera().GetCurrentState()->m_desiredPosition;
        }
        o.cinematics = gcCinematicInstance::GetNumPlaying();
        o.mixed = walk.mix.size() / 2;
        walk.opening.push_back(o);
        return;
    }
    const long frame = static_cast<long>(walk.frames.size()) + 1;
    Sample s;
    if (const gcEntity* p = Find<gcEntity>(map, gcEntity::Type(), player.guid.entity)) {
        const mVec3 at = p->GetLocalToWorld().position;
        s.x = at.x, s.y = at.y, s.z = at.z;
    }
    if (const gcEntity* c = Find<gcEntity>(map, gcEntity::Type(), demo::kCreatureEntityGuid)) {
        const mVec3 at = c->GetLocalToWorld().position;
        s.creature = true, s.cx = at.x, s.cy = at.y;
    }
    cGUIDT<gcRegion> pair[2];
    map->GetLoadedRegions(pair);
    s.slots[0] = pair[0].b, s.slots[1] = pair[1].b;
    if (const auto* bells = Find<gcExternalVariable>(game, gcExternalVariable::Type(), demo::kBellsGuid))
        s.bells = bells->m_fValue;
    if (const auto* call = Find<gcExternalVariable>(game, gcExternalVariable::Type(), demo::kCallGuid))
        s.call = call->m_fValue;
    gcGameSettings* settings = gcGameSettings::Get();
    s.captureHeld = settings && settings->IsCaptureAvailable(0);
    s.restoring = settings && settings->IsCaptureRestoring();
    s.mixed = walk.mix.size() / 2;
    if (s.captureHeld && walk.firstCapture.empty()) walk.firstCapture = Buffer(settings);
    // The buffer as the load left it, just before the restore reads it.
    if (s.restoring && walk.loadedCapture.empty()) walk.loadedCapture = Buffer(settings);
    s.paused = map->IsPaused();
    s.cinematics = gcCinematicInstance::GetNumPlaying();
    if (gcViewport* v = gcViewport::Get(0)) s.cameraMode = v->GetCamera().GetStateMode();
    s.gameTime = static_cast<int>(eVideo::s_gameTime);
    const bool counted = !walk.frames.empty() && walk.frames.back().bells != s.bells;
    walk.frames.push_back(s);

    if (frame == kPictureFrame) host::VIPresentedFrame(&walk.picture, &walk.width, &walk.height);
    if (frame == kCreatureShot)
        host::VIPresentedFrame(&walk.ends[kCreatureShot].rgb, &walk.ends[kCreatureShot].width,
                               &walk.ends[kCreatureShot].height);
    if (counted) walk.countShots.push_back(static_cast<int>(frame) + 5);
    if (frame == kPauseFrame)
        host::VIPresentedFrame(&walk.ends[kPauseFrame].rgb, &walk.ends[kPauseFrame].width, &walk.ends[kPauseFrame].height);
    if (frame >= kEndPressed - 1) {
        demoprogram::Picture p;
        host::VIPresentedFrame(&p.rgb, &p.width, &p.height);
        walk.frames.back().middle = MiddleBrightness(p);
        walk.frames.back().edges = EdgeBrightness(p);
    }
    for (int f : walk.countShots)
        if (frame == f) host::VIPresentedFrame(&walk.ends[f].rgb, &walk.ends[f].width, &walk.ends[f].height);
    if (frame >= kMapFrames) cQuitApp();
}

class DemoRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        EmptyGlobalPool();
        cFileSystemResetForTest();
        demo::DemoSource source;
        std::string error;
        ASSERT_TRUE(demo::ParseDemoSource(ReadText(DEMO_DISC_SOURCE), &source, &error)) << error;
        ASSERT_TRUE(source.game.present);
        walk.game = source.game;
        for (const auto& [name, bytes] : demo::DemoDiscFiles(source)) disc.Write(name, bytes);
        // The walk's lines before kMapStart from the program's start, without the
        // safety screen's press (the screen is skipped here); the rest from map frame 1.
        // The stick the title's lines leave held stays held as the rest begins.
        std::istringstream lines(ReadText(DEMO_WALK_INPUT));
        std::string stick;
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#' || line == "50 0 hold a" || line == "52 0 hold") continue;
            const size_t space = line.find(' ');
            const int at = std::stoi(line.substr(0, space));
            if (at < kMapStart) {
                walk.bootScript += line + "\n";
                if (line.find(" stick ") != std::string::npos) stick = "0" + line.substr(space) + "\n";
            } else {
                walk.script += std::to_string(at - kMapStart) + line.substr(space) + "\n";
            }
        }
        walk.script = stick + walk.script;
        ASSERT_FALSE(walk.bootScript.empty());
        ASSERT_FALSE(walk.script.empty());
        host::FixStartupSeed(98);
        // Each retrace waits for the loader and memory-card threads, so that their
        // work lands on the same frame on a busy machine.
        host::SetRetraceClock(host::RetraceClock::kFrames);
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
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        host::SetClockFrozen(false);
        host::ReleaseStartupSeed();
        gcGameCoreSteps::RestoreDefaults();
        // The walk ends the program by asking it to quit; the next test starts afresh,
        // without the viewports (their cameras as the map left them) either.
        cAppResetStateForTest();
        demoprogram::ReopenLoaderAfterQuit();
        gcViewport::UninitializeViewports();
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

    // --- The interface's pictures ---
    // The screen layer's units are pixels across; down the screen the console's pixel
    // aspect (0.95 on a 4:3 NTSC set) squeezes them: a layer height z stands on row
    // 240 - 0.95 z. Text is kFontPixels x kTextScale units high.
    static int Row(float z) { return static_cast<int>(std::lround(240.0f - 0.95f * z)); }
    static constexpr int kHalfText = static_cast<int>(demo::kFontPixels * demo::kTextScale * 0.95f / 2.0f) + 2;
    static bool Yellow(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 90; }
    static bool White(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
    // Luma: over a coloured floor the display copy shares its chroma with the text's
    // edges, but keeps each pixel's luma.
    static float Luma(const uint8_t* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }
    // The pixels of a kind in the text band round layer height z, over columns x0 to x1.
    template <class F>
    static int Band(const demoprogram::Picture& p, float z, int x0, int x1, F kind) {
        int n = 0;
        for (int y = Row(z) - kHalfText; y <= Row(z) + kHalfText; ++y)
            for (int x = x0; x < x1; ++x) n += kind(p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
        return n;
    }
    static constexpr float kFirstRowZ = demo::kListZ + demo::kRowZ, kSecondRowZ = demo::kListZ - demo::kRowZ;

    // A menu dialog: the heading in white, the focused row in the style's yellow, the
    // other in white, nothing yellow elsewhere.
    void CheckMenu(const demoprogram::Picture& p, int focused, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(p.rgb.size(), size_t(640) * 480 * 3);
        EXPECT_GT(Band(p, demo::kHeadingZ, 0, 640, White), 150) << "the heading";
        EXPECT_EQ(Band(p, demo::kHeadingZ, 0, 640, Yellow), 0);
        const float rows[2] = {kFirstRowZ, kSecondRowZ};
        for (int r = 0; r < 2; ++r) {
            EXPECT_GT(Band(p, rows[r], 0, 640, r == focused ? Yellow : White), 30) << "row " << r;
            if (r != focused) {
                EXPECT_EQ(Band(p, rows[r], 0, 640, Yellow), 0) << "row " << r;
            }
        }
    }

    void CheckTitle() {
        // Before the map: no map ran while the title was up.
        EXPECT_FALSE(walk.mapUnderTitle);
        // The title over black: "Play" focused, then "Quit" after the stick pushed
        // down, and nothing round the texts.
        ASSERT_TRUE(walk.shots.count(kPlayShot));
        ASSERT_TRUE(walk.shots.count(kQuitShot));
        CheckMenu(walk.shots[kPlayShot], 0, "Play focused");
        CheckMenu(walk.shots[kQuitShot], 1, "Quit focused");
        for (int f : {kPlayShot, kQuitShot}) {
            const demoprogram::Picture& p = walk.shots[f];
            for (const auto& [x, y] : {std::pair{40u, 240u}, {600u, 400u}, {320u, 400u}, {100u, 164u}, {320u, 5u}}) {
                const uint8_t* c = p.At(x, y);
                EXPECT_LE(c[0] + c[1] + c[2], 3 * kTolerance) << "shot " << f << " at " << x << ", " << y;
            }
        }
        // The map starts under the fader's black, which it takes off over a second
        // (its opacity falls by 1/28 a frame: the fade ends two frames early): the sky
        // at the top of the screen dark at first, about half way at frame 15, whole
        // by frame 40. The fader covers the layer's 480 rows, drawn over 456 of the
        // screen's (the 0.95 squeeze): the sky is measured inside them, at row 40.
        const Rgb sky = Drawn(walk.game.sky.r, walk.game.sky.g, walk.game.sky.b);
        const float shares[3][2] = {{0.0f, 0.15f}, {0.3f, 0.7f}, {0.98f, 1.02f}};
        for (int i = 0; i < 3; ++i) {
            const demoprogram::Picture& p = walk.shots[kFadeFrames[i]];
            ASSERT_EQ(p.rgb.size(), size_t(640) * 480 * 3) << "frame " << kFadeFrames[i];
            const float share = p.At(320, 40)[2] / static_cast<float>(sky.b);
            EXPECT_GE(share, shares[i][0]) << "frame " << kFadeFrames[i];
            EXPECT_LE(share, shares[i][1]) << "frame " << kFadeFrames[i];
        }
    }

    void CheckHud() {
        // The HUD counts 0, then 1, 2 and 3 as the player, the creature and the player
        // again ring the bell, then 1 again with the restored game: one shot a few
        // frames after each change.
        ASSERT_EQ(walk.countShots.size(), 4u);
        const demoprogram::Picture* shots[5] = {};
        const demoprogram::Picture zero = [&] {
            demoprogram::Picture p;
            p.rgb = walk.picture, p.width = walk.width, p.height = walk.height;
            return p;
        }();
        shots[0] = &zero;
        for (int i = 0; i < 4; ++i) shots[i + 1] = &walk.ends[walk.countShots[static_cast<size_t>(i)]];
        const float counts[5] = {0, 1, 2, 3, 1};
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(At(walk.countShots[static_cast<size_t>(i - 1)]).bells, counts[i]) << "shot " << i;
        // Each digit against its glyph in the font the disc's tool renders: the lit
        // texels of the glyph, each drawn kTextScale x (kTextScale x 0.95) pixels.
        demo::FontPage page;
        ASSERT_TRUE(demo::RenderFontPage(demo::HostFontPath(), demo::kFontPixels, &page, nullptr));
        auto glyph = [&](char c) -> const render::GlyphDesc* {
            for (const render::GlyphDesc& g : page.glyphs)
                if (g.character == static_cast<uint16_t>(c)) return &g;
            return nullptr;
        };
        auto litTexels = [&](const render::GlyphDesc& g) {
            int n = 0;
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) n += page.coverage[size_t(g.y + y) * size_t(page.width) + g.x + x] >= 128;
            return n;
        };
        const int x0 = static_cast<int>(320 + demo::kHudX) - 100, x1 = static_cast<int>(320 + demo::kHudX) + 100;
        int digit[5] = {};
        for (int i = 0; i < 5; ++i) {
            const demoprogram::Picture& p = *shots[i];
            ASSERT_EQ(p.rgb.size(), size_t(640) * 480 * 3) << "shot " << i;
            // The text is centred on the HUD's place; its last character is the count.
            int right = 0;
            for (int y = Row(demo::kHudZ) - kHalfText; y <= Row(demo::kHudZ) + kHalfText; ++y)
                for (int x = x0; x < x1; ++x)
                    if (White(p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)))) right = std::max(right, x);
            ASSERT_GT(right, 0) << "shot " << i << ": no HUD text";
            EXPECT_GT(right, static_cast<int>(320 + demo::kHudX)) << "shot " << i;
            const render::GlyphDesc* g = glyph(static_cast<char>('0' + static_cast<int>(counts[i])));
            ASSERT_NE(g, nullptr);
            const int wide = static_cast<int>(g->width * demo::kTextScale);
            const int lit = Band(p, demo::kHudZ, right - wide, right + 1, White);
            digit[i] = lit;
            const int texels = litTexels(*g);
            ASSERT_GT(texels, 0);
            const float expected = texels * demo::kTextScale * demo::kTextScale * 0.95f;
            EXPECT_NEAR(lit, expected, 0.35f * expected) << "shot " << i << ": count " << counts[i];
        }
        // The same count draws the same digit; 0, 1, 2 and 3 differ.
        EXPECT_NEAR(digit[1], digit[4], 0.1f * digit[1]);
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) EXPECT_NE(digit[i], digit[j]) << i << " " << j;
    }

    // Whether the segment from a to b crosses the rectangle (x0, y0, x1, y1): clipped
    // against its four sides in turn.
    static bool Crosses(float ax, float ay, float bx, float by, const std::array<float, 4>& r) {
        float t0 = 0.0f, t1 = 1.0f;
        const float d[2] = {bx - ax, by - ay}, a[2] = {ax, ay};
        for (int k = 0; k < 2; ++k) {
            const float lo = r[static_cast<size_t>(k)], hi = r[static_cast<size_t>(k) + 2];
            if (d[k] == 0.0f) {
                if (a[k] < lo || a[k] > hi) return false;
                continue;
            }
            float u = (lo - a[k]) / d[k], v = (hi - a[k]) / d[k];
            if (u > v) std::swap(u, v);
            t0 = std::max(t0, u), t1 = std::min(t1, v);
        }
        return t0 <= t1;
    }

    void CheckCreature() {
        const demo::GameCreature& c = walk.game.world.creature;
        ASSERT_TRUE(c.present);
        const demo::GameTrigger& bell = walk.game.triggers[static_cast<size_t>(c.bell)];
        const demo::GameRegion& region = walk.game.regions[static_cast<size_t>(c.region)];
        // Its body: a box 0.8 m wide on a sphere of 0.4 m. Its paths keep their radius
        // (and the mesh's margin) from every corner; steering a quarter second ahead
        // cuts a corner by a few centimetres: the body's centre keeps at least a tenth
        // less than the path's radius from what stands there, more than the body alone
        // would (a body pushed along a pillar's side keeps just its radius).
        const float body = demo::kPlayerHalfWidth;
        const float clearance = demo::kCreaturePathRadius - 0.1f;
        ASSERT_GT(clearance, body + 0.05f);
        // What stands in its region: the boxes' footprints.
        std::vector<std::array<float, 4>> footprints;
        for (const demo::GameBox& b : walk.game.boxes) {
            if (b.region != c.region || b.marking) continue;
            const std::array<float, 4> f{b.position[0] - b.size[0] / 2, b.position[1] - b.size[1] / 2,
                                         b.position[0] + b.size[0] / 2, b.position[1] + b.size[1] / 2};
            footprints.push_back(f);
        }
        // The straight way from the post to the bell crosses a pillar: a path round it
        // must bend.
        bool blocked = false;
        for (const auto& f : footprints) blocked = blocked || Crosses(c.post[0], c.post[1], bell.position[0], bell.position[1], f);
        ASSERT_TRUE(blocked) << "the data's pillar stands on the straight way";
        auto inBell = [&](const Sample& s) {
            return std::abs(s.cx - bell.position[0]) <= bell.size[0] / 2 && std::abs(s.cy - bell.position[1]) <= bell.size[1] / 2;
        };
        auto fromPost = [&](const Sample& s) { return std::hypot(s.cx - c.post[0], s.cy - c.post[1]); };

        const int last = kMapFrames;
        for (int f = 1; f <= last; ++f) {
            const Sample& s = At(f);
            ASSERT_TRUE(s.creature) << "frame " << f;
            // On its region's floor, never into anything standing there, never against
            // the player.
            ASSERT_TRUE(s.cx > region.x0 && s.cx < region.x1 && s.cy > region.y0 && s.cy < region.y1)
                << "frame " << f << " at " << s.cx << ", " << s.cy;
            for (const auto& g : footprints) {
                const float dx = std::max({g[0] - s.cx, 0.0f, s.cx - g[2]});
                const float dy = std::max({g[1] - s.cy, 0.0f, s.cy - g[3]});
                ASSERT_GE(std::hypot(dx, dy), clearance) << "frame " << f << " at " << s.cx << ", " << s.cy
                                                         << " by the box round " << (g[0] + g[2]) / 2 << ", "
                                                         << (g[1] + g[3]) / 2;
            }
            if (!s.restoring) {
                EXPECT_GT(std::hypot(s.cx - s.x, s.cy - s.y), 2 * body + 0.2f) << "frame " << f;
            }
        }
        // Uncalled, it stands at its post until the pad's save starts, in the frame that
        // took the capture, which calls it: the capture, taken as that frame began, has
        // it there, uncalled.
        const int captured = FirstFrame(1, [](const Sample& s) { return s.captureHeld; });
        ASSERT_GT(captured, 1);
        const int called = FirstFrame(1, [](const Sample& s) { return s.call == 1.0f; });
        ASSERT_GE(called, captured);
        EXPECT_LE(called, captured + 1);
        for (int f = 1; f < called; ++f) {
            ASSERT_EQ(At(f).call, 0.0f) << "frame " << f;
            ASSERT_LT(fromPost(At(f)), 0.05f) << "frame " << f;
        }
        // Called, it sets off once its task next asks (every kCreatureCheckTicks, 20 a
        // frame) and walks into the bell's trigger while the player is in C; the bell
        // counts it there.
        const int left = FirstFrame(called, [&](const Sample& s) { return fromPost(s) > 0.05f; });
        ASSERT_GT(left, 0);
        EXPECT_LE(left, called + demo::kCreatureCheckTicks / 20 + 2);
        const int reached = FirstFrame(left, inBell);
        ASSERT_GT(reached, 0) << "never at the bell";
        EXPECT_EQ(At(reached - 1).bells, 1.0f);
        EXPECT_EQ(At(reached).bells, 2.0f) << "frame " << reached;
        EXPECT_GE(At(reached).y, walk.game.regions[2].y0) << "the player is in C";
        // At its speed (one frame's step at most, on average most of one), no faster.
        const float step = c.speed / 30.0f;
        float walked = 0.0f;
        for (int f = left; f <= reached; ++f) {
            const float d = std::hypot(At(f).cx - At(f - 1).cx, At(f).cy - At(f - 1).cy);
            ASSERT_LT(d, 1.1f * step) << "frame " << f;
            walked += d;
        }
        EXPECT_GT(walked / static_cast<float>(reached - left + 1), 0.7f * step);
        // Longer than the straight way: it went round.
        EXPECT_GT(walked, std::hypot(At(reached).cx - c.post[0], At(reached).cy - c.post[1]) + 0.1f);
        // At the path's end, the point at the trigger's centre within the trigger, it
        // puts the variable back to 0 and walks home, there before the player comes back
        // into B, and stays until the saved game is put back.
        const int answered = FirstFrame(reached, [](const Sample& s) { return s.call == 0.0f; });
        ASSERT_GT(answered, 0);
        EXPECT_LT(answered - reached, 30.0f * (bell.size[1] / 2 + 0.5f) / c.speed) << "from the trigger's edge";
        EXPECT_NEAR(At(answered).cx, bell.position[0], 0.3f);
        EXPECT_NEAR(At(answered).cy, bell.position[1], 0.3f);
        const int home = FirstFrame(reached, [&](const Sample& s) { return fromPost(s) < 0.3f; });
        ASSERT_GT(home, 0) << "never back at its post";
        EXPECT_LT(home - reached, static_cast<int>(30.0f * 2.0f * walked / c.speed)) << "home about as fast";
        EXPECT_GE(At(home).y, walk.game.regions[2].y0) << "the player is still in C";
        const int restored = FirstFrame(home, [](const Sample& s) { return s.restoring; });
        ASSERT_GT(restored, 0);
        for (int f = home; f < restored; ++f) ASSERT_LT(fromPost(At(f)), 0.3f) << "frame " << f;
        // The saved game has it at its post, uncalled: it stays there.
        const int back = FirstFrame(restored, [](const Sample& s) { return !s.restoring; });
        ASSERT_GT(back, 0);
        for (int f = back; f <= last; ++f) {
            ASSERT_EQ(At(f).call, 0.0f) << "frame " << f;
            ASSERT_LT(fromPost(At(f)), 0.05f) << "frame " << f;
        }

        // Seen as the player walks through B's south half: violet pixels (the body's
        // colour lit no darker than the mesh's grey), all left of the player's line.
        const demoprogram::Picture& p = walk.ends[kCreatureShot];
        ASSERT_EQ(p.rgb.size(), size_t(640) * 480 * 3);
        const Rgb unlit = Drawn(static_cast<int>(c.rgb >> 16), static_cast<int>((c.rgb >> 8) & 0xFF),
                                static_cast<int>(c.rgb & 0xFF));
        auto violet = [&](const uint8_t* q) {
            return q[0] >= unlit.r - kTolerance && q[2] >= unlit.b - kTolerance && q[1] + 60 < q[0];
        };
        int count = 0, right = 0;
        for (uint32_t y = 0; y < 480; ++y)
            for (uint32_t x = 0; x < 640; ++x)
                if (violet(p.At(x, y))) ++count, right = std::max(right, static_cast<int>(x));
        EXPECT_GT(count, 100) << "the creature at " << At(kCreatureShot).cx << ", " << At(kCreatureShot).cy;
        EXPECT_LT(right, 320);
    }

    void CheckPause() {
        // Plus opens the pause dialog and A on "Resume" closes it 30 of the walk's frames
        // later (its frames lag the map's by the few the load took): the map holds
        // that long, its clock and the player standing still, and runs on after.
        const int opened = FirstFrame(kPauseOpened - 10, [](const Sample& s) { return s.paused; });
        ASSERT_GE(opened, kPauseOpened);
        ASSERT_LE(opened, kPauseOpened + 10);
        const int closed = FirstFrame(opened, [](const Sample& s) { return !s.paused; });
        ASSERT_GT(closed, 0);
        EXPECT_NEAR(closed - opened, kPauseClosed - kPauseOpened, 1);
        for (int f = opened; f < closed; ++f) {
            ASSERT_EQ(At(f).gameTime, At(opened).gameTime) << "frame " << f;
            ASSERT_NEAR(At(f).y, At(opened).y, 1e-4f) << "frame " << f;
        }
        EXPECT_GT(At(closed + 2).gameTime, At(opened).gameTime);
        // Drawn over the map: "Paused" and "Load saved game" in white, "Resume" focused.
        ASSERT_GT(kPauseFrame, opened);
        ASSERT_LT(kPauseFrame, closed);
        CheckMenu(walk.ends[kPauseFrame], 0, "the pause dialog");
    }


    // Where a point lies along the camera's path: the distance along the polyline of
    // its nearest point, and how far it is from it.
    static std::pair<float, float> AlongPath(const mVec3& q) {
        float best = 1e9f, along = 0.0f, start = 0.0f;
        for (int i = 0; i + 1 < demo::kCameraPoints; ++i) {
            const auto& a = demo::kCameraPath[i].position;
            const auto& b = demo::kCameraPath[i + 1].position;
            const mVec3 pa(a[0], a[1], a[2]), d(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float t = std::clamp(((q.x - pa.x) * d.x + (q.y - pa.y) * d.y + (q.z - pa.z) * d.z) / (length * length),
                                       0.0f, 1.0f);
            const float ex = pa.x + t * d.x - q.x, ey = pa.y + t * d.y - q.y, ez = pa.z + t * d.z - q.z;
            const float off = std::sqrt(ex * ex + ey * ey + ez * ez);
            if (off < best) best = off, along = start + t * length;
            start += length;
        }
        return {along, best};
    }
    static float PathLength() { return AlongPath(Point(demo::kCameraPoints - 1)).first; }
    static mVec3 Point(int i) {
        const auto& p = demo::kCameraPath[i].position;
        return mVec3(p[0], p[1], p[2]);
    }
    const Opening& Open(int mapFrame) const { return walk.opening[static_cast<size_t>(mapFrame - 1)]; }

    // The lit texels of a text in the font the disc's tool renders, each drawn
    // kTextScale x (kTextScale x 0.95) pixels.
    static float TextPixels(const char16_t* text) {
        demo::FontPage page;
        if (!demo::RenderFontPage(demo::HostFontPath(), demo::kFontPixels, &page, nullptr)) return 0.0f;
        int lit = 0;
        for (const char16_t* c = text; *c; ++c)
            for (const render::GlyphDesc& g : page.glyphs) {
                if (g.character != static_cast<uint16_t>(*c)) continue;
                for (int y = 0; y < g.height; ++y)
                    for (int x = 0; x < g.width; ++x)
                        lit += page.coverage[size_t(g.y + y) * size_t(page.width) + g.x + x] >= 128;
                break;
            }
        return lit * demo::kTextScale * demo::kTextScale * 0.95f;
    }

    void CheckOpening() {
        ASSERT_EQ(walk.opening.size(), static_cast<size_t>(kOpeningFrames));
        // The cinematic plays from the map's first frame to its line's end.
        const int ended = kOpeningFrames;
        for (int f = 1; f <= ended; ++f) ASSERT_EQ(Open(f).cinematics, 1) << "map frame " << f;
        EXPECT_EQ(At(1).cinematics, 0) << "ended with its line";
        // Nobody drives the player meanwhile, though the stick is held north: it stands
        // where the map placed it. The map frame updates its cinematics before its
        // entities: the end gives the player to player 0 and it sets off that frame.
        const float x0 = walk.game.player.position[0], y0 = walk.game.player.position[1];
        for (int f = 1; f <= ended; ++f) {
            ASSERT_NEAR(Open(f).player.x, x0, 1e-3f) << "map frame " << f;
            ASSERT_NEAR(Open(f).player.y, y0, 1e-3f) << "map frame " << f;
        }
        EXPECT_EQ(FirstFrame(1, [&](const Sample& s) { return s.y > y0 + 1e-3f; }), 1);

        // The camera flies the path: from the cinematic's first update (map frame 1 or
        // 2) it looks from the path, on the polyline, never going back, starting at its
        // first point and, at up to 20 m/s, at its last well before the end, which hands
        // it to the follow camera.
        const int first = Open(1).cameraMode == gcCamera::kModeLookFromPath ? 1 : 2;
        float last = -1.0f;
        for (int f = first; f <= ended; ++f) {
            ASSERT_EQ(Open(f).cameraMode, gcCamera::kModeLookFromPath) << "map frame " << f;
            const auto [along, off] = AlongPath(Open(f).camera);
            ASSERT_LT(off, 0.01f) << "map frame " << f << " at " << Open(f).camera.x << ", " << Open(f).camera.y
                                  << ", " << Open(f).camera.z;
            ASSERT_GE(along, last - 1e-3f) << "map frame " << f;
            ASSERT_LE(along - std::max(last, 0.0f), 20.0f / 30.0f + 0.01f) << "map frame " << f;
            last = along;
        }
        EXPECT_LT(AlongPath(Open(first).camera).first, 0.5f) << "the path's start";
        const mVec3 end = Open(ended).camera, to = Point(demo::kCameraPoints - 1);
        EXPECT_NEAR(end.x, to.x, 0.01f);
        EXPECT_NEAR(end.y, to.y, 0.01f);
        EXPECT_NEAR(end.z, to.z, 0.01f);
        EXPECT_NEAR(last, PathLength(), 0.01f);
        EXPECT_EQ(At(1).cameraMode, gcCamera::kModeFollowWithAvoidance);

        // The subtitle a second in: the line's text, centred low on the screen, the
        // glyphs' lit texels in white; gone once the cinematic has ended.
        const demoprogram::Picture& line = walk.shots[kSubtitleFrame];
        ASSERT_EQ(line.rgb.size(), size_t(640) * 480 * 3);
        // A texel of half coverage or more blends the white text over the floor to at
        // least half way between the floor's luma and white: the floor's is the
        // brightest of the rows just above and below the text.
        float floor = 0.0f;
        for (int y : {Row(demo::kSubtitleZ) - kHalfText - 1, Row(demo::kSubtitleZ) + kHalfText + 1})
            for (uint32_t x = 0; x < 640; ++x) floor = std::max(floor, Luma(line.At(x, static_cast<uint32_t>(y))));
        ASSERT_LT(floor, 200.0f);
        const float half = (255.0f + floor) / 2.0f;
        auto light = [half](const uint8_t* p) { return Luma(p) >= half; };
        const int lit = Band(line, demo::kSubtitleZ, 0, 640, light);
        const float expected = TextPixels(demo::kUITexts[demo::kLineText]);
        ASSERT_GT(expected, 0.0f);
        EXPECT_NEAR(lit, expected, 0.35f * expected);
        int left = 640, right = 0;
        for (int y = Row(demo::kSubtitleZ) - kHalfText; y <= Row(demo::kSubtitleZ) + kHalfText; ++y)
            for (int x = 0; x < 640; ++x)
                if (light(line.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)))) left = std::min(left, x), right = std::max(right, x);
        EXPECT_NEAR((left + right) / 2.0f, 320.0f, 12.0f) << "centred: " << left << " to " << right;
        EXPECT_EQ(Band(walk.shots[kEndedFrame], demo::kSubtitleZ, 0, 640, light), 0) << "after the end";

        // The line in the mix: the voice's hum from the map's first frames, mixed like
        // the bell's tone (the same entity's channel, heard alike everywhere), so the
        // two stand in the ratio of their written amplitudes; still sounding a tenth of
        // a second before its end, silent after it.
        const double rate = host::AISampleRateHz();
        const std::vector<double> mix = mixcapture::Left(walk.mix);
        const size_t tenth = static_cast<size_t>(rate / 10);
        size_t started = 0;
        while (started < mix.size() && std::abs(mix[started]) < 16.0) ++started;
        EXPECT_LT(started, Open(2).mixed) << "the line starts with the map";
        auto window = [&](size_t from) {
            return std::vector<double>(mix.begin() + static_cast<long>(from), mix.begin() + static_cast<long>(from + tenth));
        };
        ASSERT_GE(mix.size(), Open(ended).mixed + static_cast<size_t>(rate));
        const std::vector<double> early = window(Open(2).mixed), late = window(Open(ended - 3).mixed - tenth);
        const double hum = mixcapture::Goertzel(early, rate, demo::kVoiceHz);
        EXPECT_GT(hum, 100.0 * mixcapture::Goertzel(early, rate, demo::kVoiceHz * 1.5));
        EXPECT_NEAR(mixcapture::Goertzel(late, rate, demo::kVoiceHz), hum, 0.2 * hum) << "still speaking near its end";
        const int rang = FirstFrame(1, [](const Sample& s) { return s.bells == 1.0f; });
        ASSERT_GT(rang, 0);
        const double tone = mixcapture::Goertzel(window(At(rang).mixed), rate, walk.game.tone.frequency);
        const double ratio = double(demo::kVoiceAmplitude) / 12000.0;
        EXPECT_NEAR(hum / tone, ratio * ratio, 0.15 * ratio * ratio);
        double loudest = 0;
        for (size_t i = At(2).mixed; i < At(2).mixed + static_cast<size_t>(rate); ++i) loudest = std::max(loudest, std::abs(mix[i]));
        EXPECT_LT(loudest, 16.0) << "silent the second after its end";
    }

    void CheckEnd() {
        // Minus covers the map. The game sees it as many frames after its line as it saw
        // the plus that opened the pause dialog (no load between them): the fade starts
        // there, its opacity rising by 1/28 a frame, and the screen's middle (below the
        // HUD, inside the fader's rows) darkens by it against the frame before the press.
        const int opened = FirstFrame(kPauseOpened - 10, [](const Sample& s) { return s.paused; });
        ASSERT_GT(opened, 0);
        const int fade = kEndPressed + (opened - kPauseOpened);
        ASSERT_LE(fade + 28, kMapFrames);
        const double before = At(kEndPressed - 1).middle;
        ASSERT_GT(before, 0.0);
        auto black = [&](int f) { return 1.0 - At(f).middle / before; };
        for (int f = kEndPressed - 1; f < fade; ++f) EXPECT_NEAR(black(f), 0.0, 0.01) << "frame " << f;
        for (int k : {0, 6, 13, 20}) EXPECT_NEAR(black(fade + k), (k + 1) / 28.0, 0.06) << "frame " << fade + k;
        for (int f = fade + 27; f <= kMapFrames; ++f) EXPECT_GT(black(f), 0.995) << "frame " << f;
        // The fader covers the whole screen, its top and bottom rows too.
        const double edgesBefore = At(kEndPressed - 1).edges;
        ASSERT_GT(edgesBefore, 0.0);
        for (int f = fade + 27; f <= kMapFrames; ++f)
            EXPECT_GT(1.0 - At(f).edges / edgesBefore, 0.995) << "frame " << f;
    }

    static constexpr int kSafetyScreenStep = 6;
    fixture::DiscFolder disc;
    fixture::NandFolder nand;
    Walk walk;
};

TEST_F(DemoRunTest, TheWalkPlaysTheGameFromTheDisc) {
    // Without the frame-rate text: the picture holds only what the game draws.
    char name[] = "game", nofps[] = "/nofps";
    char* argv[] = {name, nofps, nullptr};
    // The count is the process's: tests before this one may have filled pools on purpose.
    const unsigned int refusedBefore = cMemAllocator::GetTotalRefusedCount();
    ASSERT_TRUE(gcGameCore::Run(2, argv));
    ASSERT_GE(walk.frames.size(), static_cast<size_t>(kMapFrames));
    const int last = kMapFrames;
    const uint32_t A = Region("A"), B = Region("B"), C = Region("C");
    const float speed = walk.game.player.speed, start = walk.game.player.position[1];
    const float frameSeconds = 1.0f / 30.0f;

    // North at the walk's speed once the stick is pushed: after 300 frames, ten seconds,
    // the player has walked 40 m (the biped reaches full speed within a few frames).
    EXPECT_NEAR(At(301).y - start, speed * 300 * frameSeconds, 0.1f * speed * 300 * frameSeconds);
    EXPECT_NEAR(At(301).x, 0.0f, 0.05f);
    // It stands on the floor the whole walk: never below it, and above it only by the
    // save pad's 5 cm step and the little lift of climbing it.
    for (int f = 1; f <= last; ++f) {
        ASSERT_GT(At(f).z, At(1).z - 0.02f) << "frame " << f;
        ASSERT_LT(At(f).z, At(1).z + 0.15f) << "frame " << f;
    }
    // Turned at the wall (walk.input's frame 712), it comes back south at the same speed.
    const int turned = 862 - kWalkStart + 30;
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

    // The bell: once on the walk north, once by the creature while the player is in
    // C, once more on the way back.
    const int rang = FirstFrame(1, [](const Sample& s) { return s.bells == 1.0f; });
    ASSERT_GT(rang, 0);
    EXPECT_EQ(At(turned).bells, 2.0f) << "after the walk north and the creature's errand";
    const int rangAgain = FirstFrame(turned, [](const Sample& s) { return s.bells == 3.0f; });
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

    // No allocator refused anything during the run.
    EXPECT_EQ(cMemAllocator::GetTotalRefusedCount(), refusedBefore);

    CheckTitle();
    CheckOpening();
    CheckHud();
    CheckCreature();
    CheckPause();
    CheckEnd();
}

}  // namespace
}  // namespace demorun_test
