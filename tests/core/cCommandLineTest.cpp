// Command-line lookup: the key grammar, lower-casing, quoting and the 255-character bound.
#include <gtest/gtest.h>

#include <string>

#include "core/cCommandLine.h"
#include "core/cStr.h"

namespace {

// Swaps in a command line for one test and puts the previous one back.
class cCommandLineTest : public ::testing::Test {
protected:
    void TearDown() override { cSetCommandLine(m_saved); }
    void Use(const std::string& line) {
        m_line = line;
        cSetCommandLine(m_line.c_str());
    }

private:
    const char* m_saved = cGetCommandLine();
    std::string m_line;
};

struct LookupCase {
    const char* line;
    const char* key;
    bool found;
    const char* value;
};

const LookupCase kLookups[] = {
    {"/map=3 /mute", "map", true, "3"},
    {"/map=3 /mute", "mute", true, ""},
    {"/map=3 /mute", "ma", false, ""},              // only the start of a longer word
    {"/Region=EU", "region", true, "eu"},           // line and value lower-cased
    {"/region=eu", "REGION", true, "eu"},           // so is the key
    {"/noRumble ", "noRumble", true, ""},           // as the shell joins it: a blank behind each
    {"+cinematic=\"Intro Scene\" /mute", "cinematic", true, "intro scene"},
    {"/cinematic=\"Intro Scene", "cinematic", true, "intro scene"},  // unclosed quote runs to the end
    {"/mute /map=3", "mute", true, "/map=3"},       // a blank after a key introduces its value
    {"/map   3 /mute", "map", true, "3"},           // blanks before the value are skipped
    {"/map=  3", "map", true, "3"},
    {"x/map=1", "map", true, "1"},                  // the slash is enough
    {"xmap=1", "map", false, ""},
    {"map=1", "map", false, ""},                    // a key never starts the line
    {"/mapx=1 /map=2", "map", true, "2"},           // the search goes on past a longer word
    {"/xmap=1 +map=2", "map", true, "2"},
    {"/map=", "map", true, ""},
    {"", "map", false, ""},
    {"/map=3", "", false, ""},                      // an empty key is never present
};

TEST_F(cCommandLineTest, LookupFollowsTheKeyGrammar) {
    for (const LookupCase& c : kLookups) {
        SCOPED_TRACE(std::string("line '") + c.line + "' key '" + c.key + "'");
        Use(c.line);
        cStr value("stale");
        EXPECT_EQ(cGetCommandLineValue(c.key, &value), c.found);
        EXPECT_STREQ(value.Get(), c.value);  // emptied when the key is missing
        EXPECT_EQ(cGetCommandLineValue(c.key, nullptr), c.found);
    }
}

TEST_F(cCommandLineTest, NoCommandLineFindsNothing) {
    cSetCommandLine(nullptr);
    cStr value("kept");
    EXPECT_FALSE(cGetCommandLineValue("map", &value));
    EXPECT_FALSE(cGetCommandLineValue(nullptr, &value));
}

TEST_F(cCommandLineTest, NullKeyIsNeverPresent) {
    Use("/map=3");
    EXPECT_FALSE(cGetCommandLineValue(nullptr, nullptr));
}

TEST_F(cCommandLineTest, LookupDoesNotChangeTheLine) {
    Use("/Map=ABC");
    cStr value;
    ASSERT_TRUE(cGetCommandLineValue("map", &value));
    EXPECT_STREQ(value.Get(), "abc");
    EXPECT_STREQ(cGetCommandLine(), "/Map=ABC");
}

// Only the first 255 characters of the line take part; a value never outgrows its buffer.
TEST_F(cCommandLineTest, LongLinesAreSearchedOverTheirFirst255Characters) {
    Use("/k=" + std::string(300, 'A'));
    cStr value;
    ASSERT_TRUE(cGetCommandLineValue("k", &value));
    EXPECT_EQ(std::string(value.Get()), std::string(252, 'a'));

    Use("/k=\"" + std::string(300, 'b') + "\"");
    ASSERT_TRUE(cGetCommandLineValue("k", &value));
    EXPECT_EQ(std::string(value.Get()), std::string(251, 'b'));

    // "/late" starts at 251: "/lat" still fits (as a switch at the end), the 'e' does not.
    Use(std::string(251, ' ') + "/late=1 /x");
    EXPECT_TRUE(cGetCommandLineValue("lat", nullptr));
    EXPECT_FALSE(cGetCommandLineValue("late", nullptr));
    EXPECT_FALSE(cGetCommandLineValue("x", nullptr));
}

TEST_F(cCommandLineTest, KeysLongerThanTheBufferAreNeverPresent) {
    std::string key(300, 'k');
    Use("/" + key);
    EXPECT_FALSE(cGetCommandLineValue(key.c_str(), nullptr));
}

}  // namespace
