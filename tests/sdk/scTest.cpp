// Console-settings stand-in: defaults, the environment and host changes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "sdk/hostcontrol_sc.h"
#include "sdk/sc.h"

namespace {

// Both SetUp and TearDown clear this whole list; a setting whose variable is missing from it could
// leak in from the developer's shell or from another test.
const char* kVariables[] = {"ENGINE_SC_LANGUAGE", "ENGINE_SC_ASPECT", "ENGINE_SC_PROGRESSIVE", "ENGINE_SC_EURGB60",
                            "ENGINE_SC_SOUND"};

class SCStandIn : public ::testing::Test {
protected:
    // The variables go first because ResetSC reads the environment; in the other order the
    // settings would keep the old values.
    void SetUp() override {
        for (const char* v : kVariables) unsetenv(v);
        host::ResetSC();
    }
    // Leaves default settings behind for whatever test runs next in this process.
    void TearDown() override {
        for (const char* v : kVariables) unsetenv(v);
        host::ResetSC();
    }
};

TEST_F(SCStandIn, DefaultsToAnEnglishStereo4x3InterlacedConsole) {
    EXPECT_EQ(SCGetLanguage(), SC_LANG_ENGLISH);
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_4x3);
    EXPECT_EQ(SCGetProgressiveMode(), SC_PROGRESSIVE_MODE_OFF);
    EXPECT_EQ(SCGetEuRgb60Mode(), SC_EURGB60_MODE_OFF);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_STEREO);
}

TEST_F(SCStandIn, TheEnvironmentSetsEachValueAndBadValuesKeepTheDefault) {
    setenv("ENGINE_SC_LANGUAGE", "2", 1);
    setenv("ENGINE_SC_ASPECT", "16:9", 1);
    setenv("ENGINE_SC_PROGRESSIVE", "1", 1);
    setenv("ENGINE_SC_EURGB60", "1", 1);
    setenv("ENGINE_SC_SOUND", "0", 1);
    // The new values count only from this reset on.
    host::ResetSC();
    EXPECT_EQ(SCGetLanguage(), SC_LANG_GERMAN);
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_16x9);
    EXPECT_EQ(SCGetProgressiveMode(), SC_PROGRESSIVE_MODE_ON);
    EXPECT_EQ(SCGetEuRgb60Mode(), SC_EURGB60_MODE_ON);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_MONO);

    // 10 is no known language and 2x has a stray letter after its digit. Each falls back to the
    // default, not to the German and mono set above, and 2x is not read as 2.
    setenv("ENGINE_SC_LANGUAGE", "10", 1);
    setenv("ENGINE_SC_SOUND", "2x", 1);
    host::ResetSC();
    EXPECT_EQ(SCGetLanguage(), SC_LANG_ENGLISH);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_STEREO);
}

// Host changes show at once without a reset. ResetSC then drops them and reads the environment
// again, which is empty here, so the language returns to English.
TEST_F(SCStandIn, TheHostChangesSettingsUntilTheNextReset) {
    host::SetSCLanguage(SC_LANG_KOREAN);
    host::SetSCAspectRatio(SC_ASPECT_RATIO_16x9);
    host::SetSCSoundMode(SC_SOUND_MODE_SURROUND);
    EXPECT_EQ(SCGetLanguage(), SC_LANG_KOREAN);
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_16x9);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_SURROUND);
    host::ResetSC();
    EXPECT_EQ(SCGetLanguage(), SC_LANG_ENGLISH);
}

}  // namespace
