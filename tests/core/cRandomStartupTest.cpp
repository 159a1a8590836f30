// The gameplay stream's start-up seed: ENGINE_RANDOM_SEED fixes it, so two start-ups
// draw the same numbers; without a usable setting it is the calendar time.
#include <gtest/gtest.h>

#include <vector>

#include <stdlib.h>

#include <ctime>
#include <string>

#include "core/cRandom.h"
#include "sdk/hostcontrol_seed.h"

namespace {

// Keeps the gameplay stream and the setting as they were before the test.
class cRandomStartup : public ::testing::Test {
protected:
    void SetUp() override {
        cGetRandomSeed(&m_seed, &m_counter);
        if (const char* old = getenv("ENGINE_RANDOM_SEED")) {
            m_hadSetting = true;
            m_setting = old;
        }
    }
    void TearDown() override {
        if (m_hadSetting)
            setenv("ENGINE_RANDOM_SEED", m_setting.c_str(), 1);
        else
            unsetenv("ENGINE_RANDOM_SEED");
        cSetRandomSeed(m_seed, m_counter);
    }

private:
    unsigned int m_seed = 0;
    unsigned int m_counter = 0;
    bool m_hadSetting = false;
    std::string m_setting;
};

// First three draws of a stream, worked out by hand from the hash with unsigned
// 32-bit wrap-around (counter 0, 1, 2).
struct SeedCase {
    const char* setting;
    unsigned int seed;
    unsigned int draws[3];
};

const SeedCase kSeeds[] = {
    {"12345", 12345u, {4191791147u, 1080229942u, 1439525060u}},
    {"4294967295", 4294967295u, {3992761619u, 1349730822u, 2791459660u}},
    {"0", 0u, {1376317711u, 3914813262u, 2411507928u}},
};

TEST_F(cRandomStartup, SettingFixesTheSeedAndTwoStartUpsDrawAlike) {
    for (const SeedCase& c : kSeeds) {
        SCOPED_TRACE(c.setting);
        setenv("ENGINE_RANDOM_SEED", c.setting, 1);
        for (int run = 0; run < 2; ++run) {
            // Draws made before a start-up must not carry over into it.
            cRand();
            cSeedRandomAtStartup();
            unsigned int seed = 1, counter = 1;
            cGetRandomSeed(&seed, &counter);
            EXPECT_EQ(seed, c.seed);
            EXPECT_EQ(counter, 0u);
            for (unsigned int expected : c.draws) EXPECT_EQ(cRand(), expected) << "run " << run;
        }
    }
}

TEST_F(cRandomStartup, WithoutAUsableSettingTheSeedIsTheCalendarTime) {
    // Unset, empty, not a plain number, negative, beyond 32 bits.
    const char* const settings[] = {nullptr, "", "12x", " 7", "+7", "-1", "4294967296", "0x10"};
    for (const char* setting : settings) {
        SCOPED_TRACE(setting ? setting : "(unset)");
        if (setting)
            setenv("ENGINE_RANDOM_SEED", setting, 1);
        else
            unsetenv("ENGINE_RANDOM_SEED");
        const unsigned int before = static_cast<unsigned int>(time(nullptr));
        cSeedRandomAtStartup();
        const unsigned int after = static_cast<unsigned int>(time(nullptr));
        unsigned int seed = 0, counter = 1;
        cGetRandomSeed(&seed, &counter);
        EXPECT_GE(seed, before);
        EXPECT_LE(seed, after);
        EXPECT_EQ(counter, 0u);
    }
}

TEST_F(cRandomStartup, TheInternalStreamFollowsTheStartUpSeedApartFromTheGameplayStream) {
    // Dynamic instances take their GUIDs from it and saved games hold them: two
    // start-ups with one seed must name them alike, whatever was drawn before.
    auto internal = [](unsigned int seed) {
        host::FixStartupSeed(seed);
        cIRand();
        cSeedRandomAtStartup();
        host::ReleaseStartupSeed();
        std::vector<unsigned int> draws;
        for (int i = 0; i < 4; ++i) draws.push_back(cIRand());
        return draws;
    };
    const std::vector<unsigned int> a = internal(98);
    EXPECT_EQ(internal(98), a);
    EXPECT_NE(internal(99), a);
    // Not the gameplay stream's numbers from the same seed.
    host::FixStartupSeed(98);
    cSeedRandomAtStartup();
    host::ReleaseStartupSeed();
    std::vector<unsigned int> gameplay;
    for (int i = 0; i < 4; ++i) gameplay.push_back(cRand());
    EXPECT_NE(gameplay, a);
}

TEST_F(cRandomStartup, AFixedSeedWinsOverTheSettingUntilReleased) {
    setenv("ENGINE_RANDOM_SEED", "12345", 1);
    host::FixStartupSeed(0);
    cSeedRandomAtStartup();
    host::ReleaseStartupSeed();
    EXPECT_EQ(cRand(), 1376317711u);  // seed 0, counter 0
    cSeedRandomAtStartup();
    EXPECT_EQ(cRand(), 4191791147u);  // seed 12345, counter 0
}

}  // namespace
