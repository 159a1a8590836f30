// The demo's saves as a player meets them: the development program itself played
// on the demo disc with the demo's walk, several times on one flash folder, over
// damaged save files, paced and unthrottled; and one walk played in this process
// whose saved game is damaged between the pad's save and the 2 button.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cFileSystem.h"
#include "entity/gcEntity.h"
#include "game/gcBackgroundSave.h"
#include "game/gcFrameTimes.h"
#include "game/gcGame.h"
#include "game/gcGameSettings.h"
#include "game/gcMap.h"
#include "platform/eMemCard.h"
#include "platform/shell/gcGameCore.h"
#include "sdk/hostcontrol.h"
#include "sdk/hostcontrol_frames.h"
#include "sdk/hostcontrol_seed.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/game/GlobalPool.h"
#include "tests/game/DemoLoaderState.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/NandFolder.h"
#include "tools/lib/DemoDisc.h"
#include "tools/lib/DemoPlay.h"
#include "ui/gcViewport.h"

extern char** environ;

namespace demosave_test {
namespace {

namespace fs = std::filesystem;

// The flash folder's home folder, as the stand-in lays it out under ENGINE_NAND_DIR.
constexpr const char* kHome = "title/00010000/00000001/data";
// Multiples of 15, the dump's step in the paced run.
constexpr int kPowerFrame = 1185;  // the walk's 2 is pressed near presented frame 1107
constexpr int kOnPadFrame = 1170;  // the player stands on the pad again by then
constexpr uint32_t kSeed = 1234;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifdef GAME_PROGRAM
// One run of the development program: its folder holds the flash folder, the
// dumped frames, the recording and what it printed.
struct ProgramRun {
    fs::path dir;
    int code = -1;
    fs::path Nand() const { return dir / "nand"; }
    fs::path Save(const char* name) const { return Nand() / kHome / name; }
    fs::path Frame(int n) const { return dir / "frames" / ("frame-" + std::to_string(n) + ".png"); }
    std::string Log() const { return ReadText(dir / "log.txt"); }
};

// Plays the demo disc with the walk until the power button at kPowerFrame, every
// `dumpEvery`th frame written. The caller's ENGINE_ settings do not reach it.
ProgramRun Play(const fs::path& dir, bool unthrottled, int dumpEvery, const fs::path& nand = {}) {
    ProgramRun run;
    run.dir = dir;
    fs::create_directories(dir / "frames");
    const fs::path flash = nand.empty() ? run.Nand() : nand;
    fs::create_directories(flash);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ENGINE_", 0) != 0) env.emplace_back(*e);
    env.push_back(std::string("ENGINE_DISC_DIR=") + DEMO_DISC_DIR);
    env.push_back("ENGINE_NAND_DIR=" + flash.string());
    env.push_back(std::string("ENGINE_INPUT_SCRIPT=") + DEMO_WALK_INPUT);
    env.push_back("ENGINE_RANDOM_SEED=" + std::to_string(kSeed));
    env.push_back("ENGINE_POWER_AFTER_FRAMES=" + std::to_string(kPowerFrame));
    env.push_back("ENGINE_FRAME_DUMP=" + (dir / "frames").string() + "," + std::to_string(dumpEvery));
    env.push_back("ENGINE_AUDIO_WAV=" + (dir / "sound.wav").string());
    // Watched through its dumps and recording: no window, no live sound.
    env.push_back("ENGINE_WINDOW=0");
    env.push_back("ENGINE_AUDIO=0");
    if (unthrottled) env.push_back("ENGINE_UNTHROTTLED=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = GAME_PROGRAM, nofps = "/nofps";
    char* argv[] = {program.data(), nofps.data(), nullptr};

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = (dir / "log.txt").string();
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return run;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
    return run;
}

// The power button ends the program with 91.
constexpr int kPowerExit = 91;

class DemoSaveRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("demo-save-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }
    fs::path root;
};

// The save file's own 32-byte header, then the saved game's 72-byte header whose
// bytes 16 to 19 hold the play time: those and the check value over them may differ
// between sessions, nothing else.
constexpr size_t kPlayedAt = 32 + 16;
bool SameGame(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.size() < kPlayedAt + 4) return false;
    for (size_t i = 4; i < a.size(); ++i)
        if ((i < kPlayedAt || i >= kPlayedAt + 4) && a[i] != b[i]) return false;
    return true;
}

TEST_F(DemoSaveRunTest, EverySessionOnOneFlashFolderSavesAndLoads) {
    // First session on an empty flash folder: the pad saves, 2 puts the player back.
    const ProgramRun first = Play(root / "first", true, kOnPadFrame);
    ASSERT_EQ(first.code, kPowerExit) << first.Log();
    const std::vector<uint8_t> profile = ReadBytes(first.Save("00000000.SAV"));
    const std::vector<uint8_t> game = ReadBytes(first.Save("10000000.SAV"));
    ASSERT_FALSE(profile.empty());
    ASSERT_FALSE(game.empty());
    const std::vector<uint8_t> onPad = ReadBytes(first.Frame(kOnPadFrame));
    ASSERT_FALSE(onPad.empty());

    // Second session on the same folder: the profile loads, the pad saves over both
    // files (the same walk saves the same game) and 2 puts the player back on the pad.
    const auto profileTime = fs::last_write_time(first.Save("00000000.SAV"));
    const auto gameTime = fs::last_write_time(first.Save("10000000.SAV"));
    const ProgramRun second = Play(root / "second", true, kOnPadFrame, first.Nand());
    ASSERT_EQ(second.code, kPowerExit) << second.Log();
    EXPECT_GT(fs::last_write_time(first.Save("10000000.SAV")), gameTime) << "the saved game was not written again";
    EXPECT_GT(fs::last_write_time(first.Save("00000000.SAV")), profileTime) << "the profile was not written again";
    EXPECT_TRUE(SameGame(ReadBytes(first.Save("10000000.SAV")), game));
    EXPECT_EQ(ReadBytes(first.Save("00000000.SAV")), profile);
    EXPECT_EQ(ReadBytes(second.Frame(kOnPadFrame)), onPad) << "the second session's 2 did not put the player on the pad";
    EXPECT_EQ(second.Log().find("not loaded"), std::string::npos) << second.Log();
}

TEST_F(DemoSaveRunTest, DamagedOrEmptySaveFilesLeftOnTheCardAreReplaced) {
    const ProgramRun clean = Play(root / "clean", true, kOnPadFrame);
    ASSERT_EQ(clean.code, kPowerExit) << clean.Log();
    const std::vector<uint8_t> profile = ReadBytes(clean.Save("00000000.SAV"));
    const std::vector<uint8_t> game = ReadBytes(clean.Save("10000000.SAV"));
    ASSERT_FALSE(game.empty());
    const std::vector<uint8_t> onPad = ReadBytes(clean.Frame(kOnPadFrame));

    std::vector<uint8_t> flipped = game;
    for (size_t i = 0; i < 20; ++i) flipped[200 + i * 997] ^= 0x5A;
    struct Case {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;
        const char* report;  // the program's line on the file at start, or null
    } cases[] = {
        {"an empty profile", "00000000.SAV", {}, "00000000.SAV] not loaded: its header cannot be read whole"},
        {"a saved game with 20 bytes flipped", "10000000.SAV", flipped, nullptr},
        {"a saved game cut to 5000 bytes", "10000000.SAV",
         std::vector<uint8_t>(game.begin(), game.begin() + 5000), nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path nand = root / ("case" + std::to_string(n++)) / "nand";
        WriteBytes(nand / kHome / c.file, c.bytes);
        const ProgramRun run = Play(nand.parent_path(), true, kOnPadFrame, nand);
        ASSERT_EQ(run.code, kPowerExit) << run.Log();
        // Nothing was there to load before the pad: the files come out as a first
        // session's.
        EXPECT_EQ(ReadBytes(nand / kHome / "00000000.SAV"), profile);
        EXPECT_EQ(ReadBytes(nand / kHome / "10000000.SAV"), game);
        EXPECT_EQ(ReadBytes(run.Frame(kOnPadFrame)), onPad);
        if (c.report) {
            EXPECT_NE(run.Log().find(c.report), std::string::npos) << run.Log();
        }
    }
}

TEST_F(DemoSaveRunTest, AReadOnlySaveFileIsNamedThePlayGoesOnAndOnceWritableItIsSavedAgain) {
    const ProgramRun clean = Play(root / "clean", true, kOnPadFrame);
    ASSERT_EQ(clean.code, kPowerExit) << clean.Log();
    const std::vector<uint8_t> profile = ReadBytes(clean.Save("00000000.SAV"));
    const std::vector<uint8_t> game = ReadBytes(clean.Save("10000000.SAV"));
    ASSERT_FALSE(profile.empty());
    ASSERT_FALSE(game.empty());
    const std::vector<uint8_t> onPad = ReadBytes(clean.Frame(kOnPadFrame));

    // An empty saved game that nobody may write: the flash keeps its own permission
    // bits, which the stand-in reads itself, so the file stays unwritable also to a
    // program run by root.
    const fs::path nand = root / "readonly" / "nand";
    const fs::path saved = nand / kHome / "10000000.SAV";
    WriteBytes(saved, {});
    fs::permissions(saved, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ProgramRun locked = Play(nand.parent_path(), true, kOnPadFrame, nand);
    // The game plays on to the power button; the profile saves, the saved game does
    // not, and the line names the file and why. The 2 finds no saved game to load: the
    // player is not put back on the pad.
    EXPECT_EQ(locked.code, kPowerExit) << locked.Log();
    EXPECT_EQ(ReadBytes(nand / kHome / "00000000.SAV").size(), profile.size());
    EXPECT_TRUE(ReadBytes(saved).empty());
    EXPECT_NE(locked.Log().find("Flash [/" + std::string(kHome) + "/10000000.SAV]: not writable (result -1)\n"),
              std::string::npos)
        << locked.Log();
    EXPECT_NE(ReadBytes(locked.Frame(kOnPadFrame)), onPad);

    // Writable again: the next session saves the game over it and 2 restores it (the
    // profile the failed session kept differs in a few values, and the capture with it).
    fs::permissions(saved, fs::perms::owner_write, fs::perm_options::add);
    const ProgramRun freed = Play(root / "freed", true, kOnPadFrame, nand);
    ASSERT_EQ(freed.code, kPowerExit) << freed.Log();
    EXPECT_EQ(ReadBytes(saved).size(), game.size());
    EXPECT_EQ(ReadBytes(freed.Frame(kOnPadFrame)), onPad);
    EXPECT_EQ(freed.Log().find("not writable"), std::string::npos) << freed.Log();
}

// Seconds of sound in a recording of 32 kHz stereo 16-bit samples.
double Seconds(const fs::path& wav) {
    const auto bytes = fs::file_size(wav);
    return bytes > 44 ? static_cast<double>(bytes - 44) / (32000.0 * 4) : 0.0;
}

TEST_F(DemoSaveRunTest, AnUnthrottledRunIsThePacedRunPlayedFaster) {
    constexpr int kEvery = 15;
    const ProgramRun paced = Play(root / "paced", false, kEvery);
    ASSERT_EQ(paced.code, kPowerExit) << paced.Log();
    const ProgramRun fast = Play(root / "fast", true, kEvery);
    ASSERT_EQ(fast.code, kPowerExit) << fast.Log();

    // The same saves: the pad's capture and its play time, byte for byte.
    const std::vector<uint8_t> game = ReadBytes(paced.Save("10000000.SAV"));
    ASSERT_FALSE(game.empty());
    EXPECT_EQ(ReadBytes(fast.Save("10000000.SAV")), game);
    EXPECT_EQ(ReadBytes(fast.Save("00000000.SAV")), ReadBytes(paced.Save("00000000.SAV")));
    // The same picture once the 2 has put the game back: the player on the pad, the
    // camera settled behind it, to the last frame.
    for (int f : {kOnPadFrame, kPowerFrame}) {
        const std::vector<uint8_t> a = ReadBytes(paced.Frame(f));
        ASSERT_FALSE(a.empty()) << "frame " << f;
        EXPECT_EQ(ReadBytes(fast.Frame(f)), a) << "frame " << f;
    }
    // The sound plays on the console's time: the unthrottled recording lasts the
    // frames it was made over (all but the start-up frames before the audio starts,
    // two fields each), not the few seconds the run took.
    const double fieldSeconds = 1001.0 / 60000.0;
    const double seconds = Seconds(fast.dir / "sound.wav");
    EXPECT_GT(seconds, (kPowerFrame - 150) * 2 * fieldSeconds);
    EXPECT_LE(seconds, kPowerFrame * 2 * fieldSeconds);
}

#endif  // GAME_PROGRAM

// --- One walk in this process: the saved game damaged before the 2 -----------------

struct Watch {
    demo::GameSpec game;
    std::string savePath;  // host path of the saved game
    std::vector<uint8_t> saved;  // the pad's saved game
    int cutAt = 0, flippedAt = 0;  // presented frames of the two damages
    bool restoredAfter = false;
    float y = 0;  // the player's last position along the route
};
Watch* g_watch = nullptr;

// The walk's 2 at pass 1104 loads near frame 1137; this walk presses 2 again at 1162.
constexpr int kCutFrame = 1042, kFlipFrame = 1150, kQuitFrame = 1242;

void Observe(u32 frame, bool, void*) {
    Watch& w = *g_watch;
    // The power button would leave the process: the walk ends by quitting instead.
    if (frame >= static_cast<u32>(kQuitFrame)) cQuitApp();
    // While the loader builds a map its pointer is not ours to read; the save files
    // are watched all the same.
    const bool loading = demoprogram::LoaderBuildsGameOrMap();
    gcMap* map = loading ? nullptr : gcMap::s_pMap;
    gcGameSettings* settings = gcGameSettings::Get();
    if ((!map && !loading) || !settings) return;
    const bool idle = !gcBackgroundSave::Get()->IsAsyncBusy();
    // Well after the pad's saves and before the walk's 2: the file cut to 5,000 bytes.
    if (!w.cutAt && frame >= kCutFrame && idle && fs::exists(w.savePath)) {
        w.saved = ReadBytes(w.savePath);
        WriteBytes(w.savePath, std::vector<uint8_t>(w.saved.begin(), w.saved.begin() + 5000));
        w.cutAt = static_cast<int>(frame);
    }
    // After that load and before the second 2: whole again, 20 bytes flipped.
    if (w.cutAt && !w.flippedAt && frame >= kFlipFrame && idle) {
        std::vector<uint8_t> bytes = w.saved;
        for (size_t i = 0; i < 20; ++i) bytes[300 + i * 4099] ^= 0xA5;
        WriteBytes(w.savePath, bytes);
        w.flippedAt = static_cast<int>(frame);
    }
    if (w.cutAt && settings->IsCaptureRestoring()) w.restoredAfter = true;
    if (!map) return;
    const demo::PlayerSpec player = demo::GamePlayer(w.game);
    if (const auto* p = dcast<gcEntity*>(map->FindObject(gcEntity::Type(), cGUID(demo::kGameGuid, player.guid.entity),
                                                         false)))
        w.y = p->GetLocalToWorld().position.y;
}

class DemoDamagedLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        EmptyGlobalPool();
        cFileSystemResetForTest();
        demo::DemoSource source;
        std::string error;
        ASSERT_TRUE(demo::ParseDemoSource(ReadText(DEMO_DISC_SOURCE), &source, &error)) << error;
        watch.game = source.game;
        for (const auto& [name, bytes] : demo::DemoDiscFiles(source)) disc.Write(name, bytes);
        // The demo's walk without its power press (that would leave the process), and
        // 2 once more after its load.
        walk = fs::temp_directory_path() / ("demo-save-walk-" + std::to_string(getpid()) + ".input");
        std::istringstream lines(ReadText(DEMO_WALK_INPUT));
        std::ofstream out(walk);
        bool again = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" power") != std::string::npos) continue;
            // The script's frames only go forward: the second 2 goes in its place.
            if (!again && !line.empty() && line[0] != '#' && std::stoi(line) > 1162) {
                out << "1162 0 hold 2\n1164 0 hold\n";
                again = true;
            }
            out << line << "\n";
        }
        if (!again) out << "1162 0 hold 2\n1164 0 hold\n";
        out.close();
        setenv("ENGINE_INPUT_SCRIPT", walk.c_str(), 1);
        host::FixStartupSeed(kSeed);
        host::SetRetraceClock(host::RetraceClock::kFrames);
        host::TakeReportLog();
        g_watch = &watch;
        host::SetFrameObserver(&Observe, nullptr);
    }
    void TearDown() override {
        host::SetFrameObserver(nullptr, nullptr);
        g_watch = nullptr;
        host::SetRetraceClock(host::RetraceClock::kUnthrottled);
        host::ReleaseStartupSeed();
        unsetenv("ENGINE_INPUT_SCRIPT");
        fs::remove(walk);
        // The game ended by quitting, which leaves its viewports and controllers for
        // the process's end; the next test starts afresh.
        cAppResetStateForTest();
        gcViewport::UninitializeViewports();
        host::ResetWPAD();
        EmptyGlobalPool();
    }

    fixture::DiscFolder disc;
    fixture::NandFolder nand;
    fs::path walk;
    Watch watch;
};

TEST_F(DemoDamagedLoadTest, ADamagedSavedGameIsRefusedAndTheGameGoesOn) {
    watch.savePath = (fs::path(nand.Path()) / kHome / "10000000.SAV").string();
    char name[] = "game", nofps[] = "/nofps";
    char* argv[] = {name, nofps, nullptr};
    gcGameCore::Run(2, argv);

    ASSERT_GT(watch.cutAt, 0) << "the pad saved no game";
    ASSERT_GT(watch.flippedAt, 0);
    // Each 2 loads the file, which is refused: no restore, and the player stays where
    // the walk left it, back south in B, short of C and its pad.
    EXPECT_FALSE(watch.restoredAfter);
    EXPECT_LT(watch.y, watch.game.regions[2].y0);
    // One line each names the file and the reason.
    const std::string log = host::TakeReportLog();
    const std::string file = "Save file [" + std::string(eMemCardPlatform::s_sHomeDir) + "/10000000.SAV] not loaded: ";
    const size_t cut = log.find(file + "it is shorter than its header says\n");
    const size_t flipped = log.find(file + "its check value does not match its content\n");
    EXPECT_NE(cut, std::string::npos) << log;
    EXPECT_NE(flipped, std::string::npos) << log;
    EXPECT_LT(cut, flipped);
    size_t lines = 0;
    for (size_t at = log.find("not loaded"); at != std::string::npos; at = log.find("not loaded", at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << log;
}

}  // namespace
}  // namespace demosave_test
