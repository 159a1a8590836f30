// The stand-in's reading of its ENGINE_... settings: plain numbers in range, flags,
// empty values treated as unset, folders beside the program, and the settings table:
// what a bad value or an unknown variable is named with, and what the readers use.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "sdk/host_env.h"
#include "sdk/host_seed.h"
#include "sdk/hostcontrol_seed.h"

namespace {

// Sets environment variables and checks what the host's readers make of them. The first group
// tries the bare readers on this one made-up name, which its fixture clears before and after each
// test. The second group works on the program's real setting names: Problems passes a list of its
// own to host::SettingProblems and leaves the real environment alone, while the test of the
// readers goes through setenv. That test has no fixture, so it must unset each name itself, or the
// value would reach later tests in the same process.
constexpr const char* kName = "ENGINE_TEST_ENV_SETTING";

class hostEnv : public ::testing::Test {
protected:
    void SetUp() override { unsetenv(kName); }
    void TearDown() override { unsetenv(kName); }
};

TEST_F(hostEnv, NumbersArePlainDecimalsWithinRange) {
    const struct {
        const char* text;
        // The limit is inclusive: with 5, the text "5" is taken and "6" is refused.
        long max;
        bool ok;
        long value;
    } cases[] = {
        {"0", 5, true, 0},
        {"5", 5, true, 5},
        {"6", 5, false, 0},
        {"-1", 5, false, 0},
        {"", 5, false, 0},
        {"2x", 5, false, 0},
        {"x", 5, false, 0},
        {"3 ", 5, false, 0},
        {" 3", 5, false, 0},
        {"+3", 5, false, 0},
        {"4294967295", 4294967295l, true, 4294967295l},
        {"4294967296", 4294967295l, false, 0},
        {"99999999999999999999", LONG_MAX, false, 0},  // past the host's long
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The last argument makes setenv replace the text left by the case before; with 0 the
        // first text would stay.
        setenv(kName, c.text, 1);
        // No accepted setting can be negative, so -7 still being there proves that nothing was
        // written.
        long v = -7;
        EXPECT_EQ(host::EnvNumber(kName, c.max, &v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : -7);  // a refused setting leaves the value alone
    }
    // Unset is tried apart from the table, whose empty text is a variable that exists but holds
    // nothing.
    unsetenv(kName);
    long v = -7;
    EXPECT_FALSE(host::EnvNumber(kName, 5, &v));
    EXPECT_EQ(v, -7);
}

TEST_F(hostEnv, FlagsAreOnOnlyForOne) {
    const struct {
        const char* text;
        // Just the exact text "1" turns a flag on; "11" and "1 " show that the whole text is
        // compared, not its first character.
        bool on;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {"yes", false}, {"11", false}, {"1 ", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setenv(kName, c.text, 1);
        EXPECT_EQ(host::EnvFlag(kName), c.on);
    }
    unsetenv(kName);
    EXPECT_FALSE(host::EnvFlag(kName));
}

TEST_F(hostEnv, EmptyTextCountsAsUnset) {
    EXPECT_EQ(host::EnvText(kName), nullptr);
    setenv(kName, "", 1);
    EXPECT_EQ(host::EnvText(kName), nullptr);
    setenv(kName, "pal", 1);
    // An assertion that ends the test here, because the string comparison below needs a real
    // pointer.
    ASSERT_NE(host::EnvText(kName), nullptr);
    EXPECT_STREQ(host::EnvText(kName), "pal");
}

TEST_F(hostEnv, FolderIsTheSettingElseBesideTheProgram) {
    setenv(kName, "/some/where", 1);
    EXPECT_EQ(host::EnvFolder(kName, "disc"), "/some/where");

    // Unset or empty: the leaf in the folder that holds this test program.
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        // A null entry stands for the unset case, since setenv needs a text.
        if (text)
            setenv(kName, text, 1);
        else
            unsetenv(kName);
        const std::string folder = host::EnvFolder(kName, "nand");
        // "/nand" is five characters long. A shorter folder would make the subtraction below wrap
        // round, and one of exactly five would leave no folder in front of the leaf.
        ASSERT_GT(folder.size(), 5u);
        EXPECT_EQ(folder.substr(folder.size() - 5), "/nand");
        // This relies on the test program being called test_sdk; under another name the check
        // below fails although the folder is right.
        const std::string program = folder.substr(0, folder.size() - 5) + "/test_sdk";
        EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
    }
}

}  // namespace

namespace {

// The lines for an environment of NAME=VALUE texts.
std::vector<std::string> Problems(std::vector<const char*> env) {
    // The list ends with a null pointer, as the process environment does. The vector was taken by
    // value, so the caller's list does not grow.
    env.push_back(nullptr);
    return host::SettingProblems(env.data());
}

TEST(hostSettings, AValueThatCannotBeUsedIsNamedWithWhatIsUsedInstead) {
    const struct {
        const char* entry;
        // The whole expected line: the name, the refused text in quotes, what would have been
        // accepted and what is used instead.
        const char* line;
    } cases[] = {
        {"ENGINE_RANDOM_SEED=abc",
         "ENGINE_RANDOM_SEED: \"abc\" is not a number from 0 to 4294967295; using the calendar time"},
        {"ENGINE_RANDOM_SEED=-1",
         "ENGINE_RANDOM_SEED: \"-1\" is not a number from 0 to 4294967295; using the calendar time"},
        {"ENGINE_RANDOM_SEED=99999999999999999999",
         "ENGINE_RANDOM_SEED: \"99999999999999999999\" is not a number from 0 to 4294967295; using the calendar time"},
        {"ENGINE_RANDOM_SEED=4294967296",
         "ENGINE_RANDOM_SEED: \"4294967296\" is not a number from 0 to 4294967295; using the calendar time"},
        {"ENGINE_UNTHROTTLED=yes", "ENGINE_UNTHROTTLED: \"yes\" is not 0 or 1; using 0 (paced)"},
        {"ENGINE_WINDOW=true",
         "ENGINE_WINDOW: \"true\" is not one of 0, 1, auto; using auto (a window when there is a display)"},
        {"ENGINE_AUDIO=off", "ENGINE_AUDIO: \"off\" is not 0 or 1; using 1 (sound on)"},
        {"ENGINE_TV_FORMAT=secam", "ENGINE_TV_FORMAT: \"secam\" is not one of ntsc, pal, eurgb60, mpal; using ntsc"},
        {"ENGINE_SC_ASPECT=wide", "ENGINE_SC_ASPECT: \"wide\" is not one of 4:3, 16:9, 0, 1; using 4:3"},
        {"ENGINE_SC_LANGUAGE=10", "ENGINE_SC_LANGUAGE: \"10\" is not a number from 0 to 9; using 1 (English)"},
        {"ENGINE_SC_SOUND=3", "ENGINE_SC_SOUND: \"3\" is not a number from 0 to 2; using 1 (stereo)"},
        {"ENGINE_NET_PORT=0", "ENGINE_NET_PORT: \"0\" is not a number from 1 to 65535; using the disc's game port"},
        {"ENGINE_GX_THREADS=17", "ENGINE_GX_THREADS: \"17\" is not a number from 1 to 16; using 1"},
        {"ENGINE_POWER_AFTER_FRAMES=30 ",
         "ENGINE_POWER_AFTER_FRAMES: \"30 \" is not a number from 0 to 4294967295; using no power press"},
        {"ENGINE_HBM_CHOICE=3,5",
         "ENGINE_HBM_CHOICE: \"3,5\" is not \"button,frames\" with a button from 0 to 2 and frames from 1 to "
         "100000; using 0,3"},
        {"ENGINE_DISC_DIR=/nonexistent/disc",
         "ENGINE_DISC_DIR: \"/nonexistent/disc\" is not a folder; using it all the same: nothing on the disc can "
         "be read"},
        {"ENGINE_DISC_DIR=/dev/null",
         "ENGINE_DISC_DIR: \"/dev/null\" is not a folder; using it all the same: nothing on the disc can be read"},
        {"ENGINE_ROM_FONT=/nonexistent.ttf",
         "ENGINE_ROM_FONT: \"/nonexistent.ttf\" is not a file that can be read; using no ROM font"},
        {"ENGINE_ROM_FONT=/", "ENGINE_ROM_FONT: \"/\" is not a file that can be read; using no ROM font"},
        // Bytes that are not text are shown escaped, never as they are.
        {"ENGINE_RANDOM_SEED=1\x1b[2J\xff",
         "ENGINE_RANDOM_SEED: \"1\\x1B[2J\\xFF\" is not a number from 0 to 4294967295; using the calendar time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // HOME is there to show that a variable without the ENGINE_ prefix adds no line. Comparing
        // whole vectors also catches a second line for the same entry.
        EXPECT_EQ(Problems({"HOME=/root", c.entry}), std::vector<std::string>{c.line});
    }
}

TEST(hostSettings, TheReadersUseWhatTheLineSays) {
    // The seed: the calendar time, not a number made of part of the text.
    host::ReleaseStartupSeed();
    // "12abc" is the telling case: a reader that stopped at the first letter would give 12, far
    // below any calendar time.
    for (const char* bad : {"abc", "-1", "99999999999999999999", "12abc"}) {
        SCOPED_TRACE(bad);
        setenv("ENGINE_RANDOM_SEED", bad, 1);
        // The clock is read on both sides of the call, so the test holds even when a second passes
        // in between.
        const time_t before = time(nullptr);
        const u32 seed = HostStartupSeed();
        const time_t after = time(nullptr);
        EXPECT_GE(seed, static_cast<u32>(before));
        EXPECT_LE(seed, static_cast<u32>(after));
    }
    // The highest seed allowed, which must come back whole and not be taken for a failure.
    setenv("ENGINE_RANDOM_SEED", "4294967295", 1);
    EXPECT_EQ(HostStartupSeed(), 4294967295u);
    unsetenv("ENGINE_RANDOM_SEED");

    long v = -7;
    setenv("ENGINE_GX_THREADS", "0", 1);
    // This setting runs from 1 to 16, so 0 is a plain number and still refused.
    EXPECT_FALSE(host::SettingNumber("ENGINE_GX_THREADS", &v));
    setenv("ENGINE_GX_THREADS", "16", 1);
    EXPECT_TRUE(host::SettingNumber("ENGINE_GX_THREADS", &v));
    EXPECT_EQ(v, 16);
    unsetenv("ENGINE_GX_THREADS");

    const struct {
        const char* text;
        // The place in the list ntsc, pal, eurgb60, mpal, counted from 0, or -1 for no match. Case
        // does not matter, so "PAL" gives 1, but a trailing space does.
        int index;
    } choices[] = {{"PAL", 1}, {"mpal", 3}, {"ntsc", 0}, {"secam", -1}, {"pal ", -1}, {"", -1}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.text);
        setenv("ENGINE_TV_FORMAT", c.text, 1);
        EXPECT_EQ(host::SettingChoice("ENGINE_TV_FORMAT"), c.index);
    }
    unsetenv("ENGINE_TV_FORMAT");

    // A flag that cannot be read is the setting's default, on or off.
    const struct {
        const char* name;
        // Null means that the variable is unset for this case.
        const char* text;
        bool on;
    } flags[] = {{"ENGINE_AUDIO", nullptr, true},       {"ENGINE_AUDIO", "0", false},
                 {"ENGINE_AUDIO", "off", true},         {"ENGINE_AUDIO", "1", true},
                 {"ENGINE_UNTHROTTLED", nullptr, false}, {"ENGINE_UNTHROTTLED", "yes", false},
                 {"ENGINE_UNTHROTTLED", "1", true}};
    for (const auto& c : flags) {
        // The name is made a std::string first so that + joins texts, and a null text is replaced,
        // since a string cannot be built from null.
        SCOPED_TRACE(std::string(c.name) + "=" + (c.text ? c.text : "(unset)"));
        if (c.text) setenv(c.name, c.text, 1);
        else unsetenv(c.name);
        // The second argument is the default: on for ENGINE_AUDIO and off for ENGINE_UNTHROTTLED.
        // So "off" leaves the sound on, as it is neither 0 nor 1.
        EXPECT_EQ(host::SettingFlag(c.name, std::string(c.name) == "ENGINE_AUDIO"), c.on);
        unsetenv(c.name);
    }

    const struct {
        const char* text;
        bool ok;
        // Frames start at 1, so "0,0" is refused although button 0 exists; "1, 7" fails on its
        // space and "17" on the missing comma.
        int button, frames;
    } hbm[] = {{"1,7", true, 1, 7}, {"2,100000", true, 2, 100000}, {"0,0", false, 0, 0}, {"3,5", false, 0, 0},
               {"1,7x", false, 0, 0}, {"-1,2", false, 0, 0}, {"1, 7", false, 0, 0}, {"17", false, 0, 0}};
    for (const auto& c : hbm) {
        SCOPED_TRACE(c.text);
        setenv("ENGINE_HBM_CHOICE", c.text, 1);
        int button = -5, frames = -5;
        EXPECT_EQ(host::SettingHbmChoice(&button, &frames), c.ok);
        // The outputs are compared only after a success; what a refusal leaves in them is not laid
        // down here.
        if (c.ok) {
            EXPECT_EQ(button, c.button);
            EXPECT_EQ(frames, c.frames);
        }
    }
    unsetenv("ENGINE_HBM_CHOICE");
}

TEST(hostSettings, AnUnknownEngineVariableIsNamedWithTheSettingItIsLikelyMeantToBe) {
    // One letter is missing here and an underscore in the next case; both are near enough to a
    // real name for a suggestion.
    EXPECT_EQ(Problems({"ENGINE_UNTHROTLED=1"}),
              std::vector<std::string>{
                  "ENGINE_UNTHROTLED: not a setting of this program; ignored (did you mean ENGINE_UNTHROTTLED?)"});
    EXPECT_EQ(Problems({"ENGINE_RANDOMSEED=7"}),
              std::vector<std::string>{
                  "ENGINE_RANDOMSEED: not a setting of this program; ignored (did you mean ENGINE_RANDOM_SEED?)"});
    // Far from every setting: named alone; its value is not shown.
    EXPECT_EQ(Problems({"ENGINE_COLOUR=red"}),
              std::vector<std::string>{"ENGINE_COLOUR: not a setting of this program; ignored"});
    // Empty, good and other programs' variables say nothing; each problem has its line, in order.
    EXPECT_EQ(Problems({"ENGINE_RANDOM_SEED=", "ENGINE_UNTHROTTLED=1", "ENGINE_TV_FORMAT=PAL", "ENGINE_SC_ASPECT=16:9",
                        "ENGINE_INPUT_SCRIPT=/any/thing", "ENGINE_DISC_DIR=/", "ENGINE_ROM_FONT=/proc/self/exe",
                        "ENGINEX=1", "MY_ENGINE_X=1"}),
              std::vector<std::string>{});
    // The lines follow the order of the environment, with a bad value and an unknown name mixed.
    // The parentheses round the expected vector keep the comma between its two texts from
    // splitting the macro's arguments.
    EXPECT_EQ(Problems({"ENGINE_WINDOW=2", "ENGINE_X=1"}),
              (std::vector<std::string>{
                  "ENGINE_WINDOW: \"2\" is not one of 0, 1, auto; using auto (a window when there is a display)",
                                        "ENGINE_X: not a setting of this program; ignored"}));
}

TEST(hostSettings, PrintableEscapesWhatIsNotTextAndCutsLongValues) {
    const struct {
        // A std::string, because one case holds a NUL byte. Its length of 5 counts n, u, l, the
        // NUL and x; without it the text would end after "nul".
        std::string in;
        const char* out;
    } cases[] = {
        {"plain /path/x.txt", "plain /path/x.txt"},
        {"tab\there", "tab\\x09here"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"quote \" and \\", "quote \\\" and \\\\"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 stays
        {"\xc3", "\\xC3"},                                          // a sequence cut short
        {"\xc0\xaf", "\\xC0\\xAF"},                                  // an overlong form
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                          // a surrogate
        {"\x7f\x1b", "\\x7F\\x1B"},
    };
    // A failure is labelled with the expected text, which keeps the raw control bytes of the input
    // off the terminal.
    for (const auto& c : cases) EXPECT_EQ(host::Printable(c.in), c.out) << c.out;
    // The limit is 80 characters before the dots: 100 are cut to 80 and "...", while exactly 80
    // stay as they are.
    EXPECT_EQ(host::Printable(std::string(100, 'a')), std::string(80, 'a') + "...");
    EXPECT_EQ(host::Printable(std::string(80, 'a')), std::string(80, 'a'));
}

}  // namespace
