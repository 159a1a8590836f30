// The stand-in's reading of its ENGINE_... settings: plain numbers in range, flags,
// empty values treated as unset, and folders beside the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "sdk/host_env.h"

namespace {

constexpr const char* kName = "ENGINE_TEST_ENV_SETTING";

class hostEnv : public ::testing::Test {
protected:
    void SetUp() override { unsetenv(kName); }
    void TearDown() override { unsetenv(kName); }
};

TEST_F(hostEnv, NumbersArePlainDecimalsWithinRange) {
    const struct {
        const char* text;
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
        setenv(kName, c.text, 1);
        long v = -7;
        EXPECT_EQ(host::EnvNumber(kName, c.max, &v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : -7);  // a refused setting leaves the value alone
    }
    unsetenv(kName);
    long v = -7;
    EXPECT_FALSE(host::EnvNumber(kName, 5, &v));
    EXPECT_EQ(v, -7);
}

TEST_F(hostEnv, FlagsAreOnOnlyForOne) {
    const struct {
        const char* text;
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
    ASSERT_NE(host::EnvText(kName), nullptr);
    EXPECT_STREQ(host::EnvText(kName), "pal");
}

TEST_F(hostEnv, FolderIsTheSettingElseBesideTheProgram) {
    setenv(kName, "/some/where", 1);
    EXPECT_EQ(host::EnvFolder(kName, "disc"), "/some/where");

    // Unset or empty: the leaf in the folder that holds this test program.
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        if (text)
            setenv(kName, text, 1);
        else
            unsetenv(kName);
        const std::string folder = host::EnvFolder(kName, "nand");
        ASSERT_GT(folder.size(), 5u);
        EXPECT_EQ(folder.substr(folder.size() - 5), "/nand");
        const std::string program = folder.substr(0, folder.size() - 5) + "/test_sdk";
        EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
    }
}

}  // namespace
