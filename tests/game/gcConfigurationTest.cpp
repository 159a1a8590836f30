// The configuration object and the game configuration: loading the demo disc's
// configuration, the block versions of the game configuration, the derived sizes,
// the normalising reset and a missing file.
#include <gtest/gtest.h>

#include <string>

#include "core/cBuildStamp.h"
#include "core/cConfigBase.h"
#include "core/cFile.h"
#include "core/cReadBlock.h"
#include "game/gcConfiguration.h"
#include "network/nwConfigBase.h"
#include "platform/eConfigWii.h"
#include "sdk/hostcontrol_dvd.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/DemoDisc.h"

namespace {

using fixture::DataFileWriter;

class gcConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDVD();
        m_dataDir = cFile::s_dataDir;
        cFile::SetDataDirectory("");
    }
    void TearDown() override {
        gcConfiguration::Uninitialize();
        cFile::SetDataDirectory(m_dataDir);
    }

    fixture::DiscFolder disc;

private:
    cStr m_dataDir;
};

constexpr const char* kSource = R"(
region eu
offer ww eng eng
offer eu fre eng fre ger
engine.max_controllers 3
engine.classic_controller 1
engine.safety_screen_extra 1
engine.update_rate 1
engine.default_fov 60
network.port 5000
network.scoreboard_rows 7
game.pool_size 0x280000
game.fixed_save_id 1
warning eng main HELLO
)";

TEST_F(gcConfigurationTest, LoadsTheDemoDiscConfiguration) {
    demo::DemoSource source;
    std::string error;
    ASSERT_TRUE(demo::ParseDemoSource(kSource, &source, &error)) << error;
    for (const auto& [name, bytes] : demo::DemoDiscFiles(source)) disc.Write(name, bytes);

    ASSERT_TRUE(gcConfiguration::Initialize());
    gcConfiguration* configuration = gcConfiguration::s_pInstance;
    ASSERT_NE(configuration, nullptr);
    char name[64] = {};
    configuration->GetName(name);
    EXPECT_STREQ(name, "wii");

    const eConfigWii* engine = dcast<const eConfigWii*>(configuration->GetEngineConfig());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(eConfigBase::s_pInstance, engine);
    EXPECT_EQ(engine->nMaxControllers, 3);
    EXPECT_TRUE(engine->bClassicController);
    EXPECT_TRUE(engine->bSafetyScreenExtra);
    EXPECT_FALSE(engine->bCropMovies);
    EXPECT_EQ(engine->fDefaultFOV, 60.0f);
    EXPECT_EQ(engine->updateRateOneViewport, eConfigBase::kUpdateRate60Hz);
    // Applied: the reset made the one-viewport rate current.
    EXPECT_EQ(eConfigBase::s_currentUpdateRate, eConfigBase::kUpdateRate60Hz);
    // Fields the source leaves alone keep the engine's defaults.
    EXPECT_EQ(engine->nMaxDrawInfos, 5000);
    EXPECT_EQ(engine->nAudioStreamers, 4);

    const cConfigBase* core = configuration->GetCoreConfig();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->GetRegion(), cConfigBase::kRegionEurope);
    const cConfigRegion* eu = core->GetRegionEntry(cConfigBase::kRegionEurope);
    ASSERT_NE(eu, nullptr);
    EXPECT_EQ(eu->GetDefaultLanguage(), cLanguage::kFrench);
    EXPECT_TRUE(eu->IsOffered(cLanguage::kGerman));
    EXPECT_FALSE(eu->IsOffered(cLanguage::kSpanish));

    ASSERT_NE(configuration->GetNetworkConfig(), nullptr);
    EXPECT_EQ(configuration->GetNetworkConfig()->nPort, 5000);
    EXPECT_EQ(configuration->GetNetworkConfig()->nScoreboardRows, 7);

    const gcConfig* game = configuration->GetGameConfig();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(gcConfig::s_pInstance, game);
    EXPECT_EQ(game->nGamePoolSize, 0x280000u);
    EXPECT_EQ(game->GetSaveId(), 1u);
    eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
}

TEST_F(gcConfigurationTest, WithoutItsFileStartUpCannotGoOn) {
    EXPECT_FALSE(gcConfiguration::Initialize());
}

TEST_F(gcConfigurationTest, DemoSourceRejectsWhatItDoesNotKnow) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"region xx\n", "unknown region"},
        {"offer ww eng\n", "at least one language"},
        {"offer ww eng eng\nengine.max_players 2\n", "unknown key"},
        {"offer ww eng eng\nengine.max_controllers four\n", "not a number"},
        {"offer ww eng eng\nwarning eng main ABCDEFGHIJKLMNOPQRSTUVWXY\n", "at most 24 characters"},
        {"region jp\noffer ww eng eng\n", "offers no language"},
    };
    for (const auto& c : cases) {
        demo::DemoSource source;
        std::string error;
        EXPECT_FALSE(demo::ParseDemoSource(c.text, &source, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// A configuration file whose engine slot holds a plain engine configuration (id 651)
// with a recognisable field.
std::vector<uint8_t> FileWithPlainEngineConfig(bool withNetwork) {
    DataFileWriter w;
    w.Begin(1);
    size_t header = 0;
    w.Begin(2, &header);
    w.S32(static_cast<int32_t>(header + 12)).U32(0).U32(1).U32(1).Name("wii").U32(440).U32(0).U32(0);
    w.End();
    w.Begin(1);
    w.Begin(2).Begin(1).Name("wii").End().U16(0).End();
    w.NoObject();  // core: none
    // A plain engine configuration: only the base block, as the engine writes it.
    w.Object(651).Begin(57);
    w.S32(0x100000).S32(0x100000).S32(0).S32(0x200000).S32(0).S32(0).S32(0);
    w.S32(0x400000).S32(0x80000).S32(0x4800).S32(0x1400000).S32(0x1400000).U8(0).U8(0);
    w.S32(0).F32(85.0f).F32(85.0f).S32(1).U8(0);
    w.U8(0).U8(1).U8(0).S32(0).S32(0).U8(0).U8(1).U8(0).S32(0).S32(0);
    w.F32(7.0f).F32(42.0f).F32(0.05f).F32(600.0f).F32(1024.0f);
    w.S32(1234).S32(2).S32(0x1000).S32(0x3000).F32(0.1f).F32(0.08f).F32(0.04f).F32(0.12f).F32(300.0f);
    w.S32(4).S32(8).S32(0x10000).U32(0).S32(0);
    for (int v : {0x80000, 5000, 2000, 1000, 1024, 64, 32, 256, 1, 10, 10}) w.S32(v);
    w.F32(0.5f).F32(5.0f).S32(0x40000).S32(0x8000).S32(0x100000).S32(0x200);
    w.S32(100).S32(4000).S32(100).S32(18000).S32(350).F32(15.0f).F32(8.0f).F32(15.0f).S32(0);
    w.F32(1.0f).F32(1.0f).F32(1.0f).F32(1.0f).S32(0).F32(0.1f).F32(0.001f).F32(0.01f).U8(1).S32(0);
    w.S32(0x40000).U32(0).U32(0).F32(2.0f).F32(0.1f).S32(2).S32(1).U8(0);
    w.End();
    if (withNetwork)
        w.Object(652).Begin(4).S32(101).U16(777).S32(16384).U8(0).U8(0).S32(10).End();
    else
        w.Object(0x7FFFFFF0u).Begin(1).U32(0).End();  // an unknown type: skipped
    w.NoObject();  // game: none
    w.End();
    w.End();
    return w.Finish();
}

TEST_F(gcConfigurationTest, ResetGivesEverySlotItsPlatformTypeKeepingBaseFields) {
    disc.Write("Configurations/0000000100000001.cfg", FileWithPlainEngineConfig(false));
    ASSERT_TRUE(gcConfiguration::Initialize());
    gcConfiguration* configuration = gcConfiguration::s_pInstance;
    // The plain engine configuration became the console's, with its fields copied.
    const eConfigWii* engine = dcast<const eConfigWii*>(configuration->GetEngineConfig());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->fDefaultFOV, 42.0f);
    EXPECT_EQ(engine->nMaxDrawInfos, 1234);
    EXPECT_EQ(engine->nMaxControllers, 1);  // the console's own default
    EXPECT_EQ(eConfigBase::s_pInstance, engine);
    // Empty and unknown entries became defaults.
    ASSERT_NE(configuration->GetCoreConfig(), nullptr);
    EXPECT_EQ(configuration->GetCoreConfig()->GetNumRegions(), 4);
    ASSERT_NE(configuration->GetNetworkConfig(), nullptr);
    EXPECT_EQ(configuration->GetNetworkConfig()->nPort, 9876);
    ASSERT_NE(configuration->GetGameConfig(), nullptr);
    EXPECT_EQ(configuration->GetGameConfig()->nGamePoolSize, 0x300000u);
}

// --- Game configuration block ----------------------------------------------------------

// Every field of the version with values unlike the defaults, the four unused values
// included for versions 2 and 3.
std::vector<uint8_t> GameConfigBlock(uint32_t version) {
    DataFileWriter w;
    w.Begin(version);
    w.U32(0x310000);
    if (version >= 5) w.U32(0x11000);
    w.U32(0x210000).U32(10).U32(0x61000);
    if (version >= 5) w.U32(0x12000);
    w.U32(0x62000).U32(3).U32(0x410000);
    if (version >= 5) w.U32(0x13000);
    w.U32(0xC10000).U32(20);
    if (version >= 7) w.F32(0.5f);
    w.U32(0x20000).U32(0x63000);
    if (version >= 6) w.U32(0x8000);
    w.S32(0x4100).S32(0x18100).S32(0x1100);
    if (version == 2 || version == 3) w.S32(-1).F32(1.0f).F32(2.0f).F32(3.0f);
    if (version >= 3) w.U8(0);
    if (version >= 8) w.U8(1);
    w.End();
    w.Begin(1).U32(0x600DF00Du).End();
    return w.Finish();
}

class gcConfigBlock : public gcConfigurationTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    bool Read(gcConfig& config, const std::vector<uint8_t>& bytes, uint32_t* after) {
        disc.Write("game.cfg", bytes);
        cFile file;
        if (!file.Open("game.cfg")) return false;
        const bool ok = config.Read(file, nullptr);
        cReadBlock tail(file);
        tail.Read(*after);
        return ok;
    }
};

TEST_P(gcConfigBlock, ReadsTheFieldsOfItsVersionAndKeepsDefaultsForTheRest) {
    const uint32_t version = GetParam();
    // The audio sizes need an engine configuration: 12,800 bytes a second here.
    eConfigWii engine(nullptr);
    gcConfig config(nullptr);
    config.SetUpdateTimeScale(3.0f);
    uint32_t after = 0;
    ASSERT_TRUE(Read(config, GameConfigBlock(version), &after));
    EXPECT_EQ(after, 0x600DF00Du) << "the block was not left at its end";
    EXPECT_EQ(config.nGamePoolSize, 0x310000u);
    EXPECT_EQ(config.nGamePlatformSize, version >= 5 ? 0x11000u : 0u);
    EXPECT_EQ(config.nGameVideoSize, 0x210000u);
    EXPECT_EQ(config.nGameAudioBytes, 10u * 12800u);
    EXPECT_EQ(config.nLoadingPlatformSize, version >= 5 ? 0x12000u : 0u);
    EXPECT_EQ(config.nLoadingAudioBytes, 3u * 12800u);
    EXPECT_EQ(config.nMapPlatformSize, version >= 5 ? 0x13000u : 0u);
    EXPECT_EQ(config.fMapPoolScale, version >= 7 ? 0.5f : 1.0f);
    EXPECT_EQ(config.nRegionPoolSize, 0x20000u);
    EXPECT_EQ(config.nMapStateBufferSize, version >= 6 ? 0x8000u : 0x10000u);
    EXPECT_EQ(config.nProfileSize, 0x1100);
    EXPECT_EQ(config.bThreadedRendering, version < 3);
    EXPECT_EQ(config.bFixedSaveId, version >= 8);
    // Derived: preset 0 holds both region slots.
    EXPECT_EQ(config.nMapSizes[0], 0x410000u + 2 * 0x20000u);
    EXPECT_EQ(config.nMapSizes[1], 0x410000u);
    EXPECT_EQ(config.nMapAudioBytes[0], 20u * 12800u);
    EXPECT_EQ(gcConfig::s_fUpdateTimeScale, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Versions, gcConfigBlock, ::testing::Range(1u, 9u));

TEST_F(gcConfigurationTest, GameConfigOutsideItsVersionsIsSkippedWithDefaults) {
    eConfigWii engine(nullptr);
    gcConfig config(nullptr);
    disc.Write("game.cfg", GameConfigBlock(9));
    cFile file;
    ASSERT_TRUE(file.Open("game.cfg"));
    EXPECT_FALSE(config.Read(file, nullptr));
    EXPECT_EQ(config.nGamePoolSize, 0x300000u);
    EXPECT_TRUE(config.bThreadedRendering);
}

TEST_F(gcConfigurationTest, DefaultPresetSizes) {
    eConfigWii engine(nullptr);
    gcConfig config(nullptr);
    const unsigned int map[4] = {0x400000 + 2 * 0x60000, 0x400000, 0x80AD0, 0x8000490};
    const unsigned int platform[4] = {0, 0, 0x20000, 0x400000};
    const unsigned int video[4] = {0xC00000, 0xC00000, 0x2000, 0x8000000};
    const unsigned int audio[4] = {1280000, 1280000, 12800, 25600000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(config.nMapSizes[i], map[i]) << i;
        EXPECT_EQ(config.nMapPlatformSizes[i], platform[i]) << i;
        EXPECT_EQ(config.nMapVideoSizes[i], video[i]) << i;
        EXPECT_EQ(config.nMapAudioBytes[i], audio[i]) << i;
    }
    EXPECT_EQ(config.nGameAudioBytes, 1280000u);
    EXPECT_EQ(config.nLoadingAudioBytes, 384000u);
    EXPECT_EQ(config.GetSaveId(), cGetBuildId());
    config.nRegionPoolSize = 0;
    config.CalcPresetSizes();
    EXPECT_EQ(config.nMapSizes[0], config.nMapSizes[1]);
}

}  // namespace
