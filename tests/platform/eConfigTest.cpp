// Engine configuration: the base and console blocks with their version windows, the
// defaults, update rates, resolutions, audio formats and the pool sizes derived from
// the budgets.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "core/cFile.h"
#include "core/cReadBlock.h"
#include "platform/eConfigBase.h"
#include "platform/eConfigWii.h"
#include "sdk/hostcontrol_dvd.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixture::DataFileWriter;

// Every field of the base block, each with a value unlike its default and unlike
// its neighbours, so a field read in the wrong place shows.
struct BaseFields {
    // Members stand in the order WriteBase stores them, so this struct doubles as a map of the
    // block. 0x110000, 0x120000 and 0x30000 differ from each other and from the defaults 0x100000,
    // 0x100000 and 0, so neither a swap nor a skipped read goes unseen.
    int32_t rendererPools[3] = {0x110000, 0x120000, 0x30000};
    int32_t geomPool = 0x140000;
    // Update rates for one, two and more viewports: 1 is 60 Hz, 2 is 20 Hz and 0 is 30 Hz. The
    // first must not be 0, because tests tell an applied rate from the 30 Hz set in SetUp by it.
    int32_t rates[3] = {1, 2, 0};
    int32_t displayList = 0x150000;
    // Members named unused still take up room in the block. Leaving one out of the writer would
    // shift each field stored after it.
    int32_t unused9 = 0x99;
    int32_t skinCache = 0x5000;
    int32_t unused11 = 0x1111, unused12 = 0x1212;
    uint8_t lightShadow = 1, unused14 = 1;
    int32_t resolutionIndex = 7;
    float safe[2] = {90.0f, 92.0f};
    int32_t unused17 = 17;
    uint8_t unused18 = 1;
    // Enabled, keep aspect, clamp to buffer, in that order. The narrow set in flags uses 1, 1, 0
    // instead, so exchanging the two sets, or the last two switches within one, changes a checked
    // result.
    uint8_t wideFlags[3] = {1, 0, 1};
    int32_t wideSize[2] = {853, 480};
    uint8_t flags[3] = {1, 1, 0};
    int32_t size[2] = {640, 448};
    float unused29 = 29.0f;
    float camera[3] = {60.0f, 0.25f, 500.0f};
    float unused33 = 33.0f;
    int32_t drawInfos = 3000, primaryCulls = 3, occlusionA = 0x800, occlusionB = 0x1800;
    float thresholds[3] = {0.25f, 0.125f, 0.0625f};  // version 57 on
    uint8_t thresholdBytes[3] = {127, 0, 64};          // versions 55 and 56
    float pointerSpeed = 0.5f, battery = 120.0f;
    int32_t streamers = 2, sounds2D = 6, instanceBytes = 0x8000;
    uint32_t occlusionMask = 0xF0F0F0F0u;
    int32_t maxAudible = 24;
    // In order: extra bytes, bodies, records B and C, then contact, sleep, obliterate and
    // sleeping-contact events, then settings A, B and C.
    int32_t physics[11] = {0x40000, 4000, 1500, 900, 512, 48, 16, 128, 2, 11, 12};
    float bodyBox[2] = {0.75f, 6.0f};
    // Lighting, animation and particle pool sizes, in that order.
    int32_t pools61_63[3] = {0x20000, 0x4000, 0x80000};
    int32_t unused64 = 0x64;
    int32_t decals[4] = {50, 2000, 60, 9000};
    int32_t unused69 = 69;
    float unused70_72[3] = {70.0f, 71.0f, 72.0f};
    std::vector<float> unused73 = {7.5f};
    int32_t unused73Count = -1;  // the stored count when not negative
    float scales[4] = {2.0f, 3.0f, 4.0f, 5.0f};
    std::vector<float> lods = {10.0f, 20.0f, 40.0f};
    float unused79_80[2] = {0.5f, 0.25f};
    float decalOffset = 0.02f;
    uint8_t unused82 = 0;
    std::vector<float> unused83 = {};
    int32_t navPool = 0x20000;
    uint32_t navMasks[2] = {0xA0A0u, 0x0B0Bu};
    float navHeight = 3.0f, navTolerance = 0.2f;
    int32_t bakeModes[2] = {1, 0};
    uint8_t unused91 = 1;
};

// Stores an array as a 32-bit count followed by its floats. A count of 0 or more replaces the true
// one while the floats stay the same, which lets a test store a count that disagrees with the
// data; -1 stores the real size.
void Array(DataFileWriter& w, const std::vector<float>& a, int32_t count = -1) {
    w.S32(count >= 0 ? count : static_cast<int32_t>(a.size()));
    for (float f : a) w.F32(f);
}

// The base block of the version, fields in file order.
void WriteBase(DataFileWriter& w, uint32_t version, const BaseFields& f = BaseFields()) {
    // The version is both stored in the block and used below to pick the layout. Versions outside
    // 55 to 57 are accepted here on purpose: the tests need complete blocks that the reader has to
    // refuse.
    w.Begin(version);
    for (int32_t v : f.rendererPools) w.S32(v);
    w.S32(f.geomPool);
    for (int32_t v : f.rates) w.S32(v);
    w.S32(f.displayList).S32(f.unused9).S32(f.skinCache).S32(f.unused11).S32(f.unused12);
    w.U8(f.lightShadow).U8(f.unused14);
    w.S32(f.resolutionIndex).F32(f.safe[0]).F32(f.safe[1]).S32(f.unused17).U8(f.unused18);
    // Switches take one byte each, with no padding written after them, so the integers that follow
    // may start at an odd offset.
    for (uint8_t b : f.wideFlags) w.U8(b);
    w.S32(f.wideSize[0]).S32(f.wideSize[1]);
    for (uint8_t b : f.flags) w.U8(b);
    w.S32(f.size[0]).S32(f.size[1]);
    w.F32(f.unused29);
    for (float v : f.camera) w.F32(v);
    w.F32(f.unused33);
    w.S32(f.drawInfos).S32(f.primaryCulls).S32(f.occlusionA).S32(f.occlusionB);
    // The one place where the layouts differ in mid-block: 12 bytes of floats from version 57 on,
    // 3 single bytes before. A reader that picks the wrong form is 9 bytes off for the rest of the
    // block.
    if (version >= 57)
        for (float v : f.thresholds) w.F32(v);
    else
        for (uint8_t b : f.thresholdBytes) w.U8(b);
    w.F32(f.pointerSpeed).F32(f.battery);
    w.S32(f.streamers).S32(f.sounds2D).S32(f.instanceBytes).U32(f.occlusionMask).S32(f.maxAudible);
    for (int32_t v : f.physics) w.S32(v);
    w.F32(f.bodyBox[0]).F32(f.bodyBox[1]);
    for (int32_t v : f.pools61_63) w.S32(v);
    w.S32(f.unused64);
    for (int32_t v : f.decals) w.S32(v);
    w.S32(f.unused69);
    for (float v : f.unused70_72) w.F32(v);
    // The only array written with a count that can be overridden; the other two store their true
    // size.
    Array(w, f.unused73, f.unused73Count);
    for (float v : f.scales) w.F32(v);
    Array(w, f.lods);
    w.F32(f.unused79_80[0]).F32(f.unused79_80[1]).F32(f.decalOffset).U8(f.unused82);
    Array(w, f.unused83);
    w.S32(f.navPool).U32(f.navMasks[0]).U32(f.navMasks[1]).F32(f.navHeight).F32(f.navTolerance);
    w.S32(f.bakeModes[0]).S32(f.bakeModes[1]).U8(f.unused91);
    // Versions 55 and 56 are otherwise laid out alike, so a version 55 block is four bytes longer
    // than a version 56 one.
    if (version == 55) w.F32(-1.0f);  // read and discarded
    w.End();
}

// The console block around a base block.
void WriteWii(DataFileWriter& w, uint32_t version, uint32_t baseVersion, bool classic, int32_t controllers, bool crop,
              bool sideways, bool extra) {
    // The base block is written whole inside the console block, before the console's own fields.
    // The two versions are independent, so a test can pair a good outer block with a refused inner
    // one and the reverse.
    w.Begin(version);
    WriteBase(w, baseVersion);
    w.U8(classic).S32(controllers).U8(crop);
    // Each later version only appends a switch: version 1 ends after the crop byte, version 2 adds
    // sideways and version 3 adds extra. A version above 3 is written like version 3.
    if (version >= 2) w.U8(sideways);
    if (version >= 3) w.U8(extra);
    w.End();
}

// Gives each test an empty starting state, a disc folder to write config.dat into and one cFile to
// read it with. The usual order is write the blocks, add Tail, Open, Read, then ReadAfter to check
// where the file was left.
class eConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDVD();
        // The current rate is static and outlives any configuration object, so it is put back
        // before and after each test. Tests that expect a failed read to leave 30 Hz in force
        // depend on this.
        eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
    }
    void TearDown() override { eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz); }

    void Open(const Bytes& bytes) {
        disc.Write("config.dat", bytes);
        // A failed ASSERT in a helper returns from the helper only; the calling test goes on to
        // its next line.
        ASSERT_TRUE(file.Open("config.dat"));
    }
    // A word written after the blocks under test, to see that each block was left at its end.
    static constexpr uint32_t kAfter = 0x600DF00Du;
    // Opens a new block wherever the file now stands. It finds kAfter only if the read before it
    // ended exactly at the end of its own block, whether that read succeeded or not. It consumes
    // the tail block, so it works once per file.
    uint32_t ReadAfter() {
        cReadBlock tail(file);
        unsigned int v = 0;
        tail.Read(v);
        return v;
    }
    void Tail(DataFileWriter& w) { w.Begin(1).U32(kAfter).End(); }

    fixture::DiscFolder disc;
    cFile file;
};

// --- Defaults ------------------------------------------------------------------------------

TEST_F(eConfigTest, ConstructionSetsThePlatformDefaultsAndBecomesTheInstance) {
    // Constructed with no file read, so each value below is what the constructor set.
    eConfigWii config(nullptr);
    EXPECT_EQ(eConfigBase::s_pInstance, &config);
    // This platform draws at 640 x 480, entry 0 of the table, with an 85 % safe frame.
    EXPECT_EQ(config.virtualResolution.width, 640);
    EXPECT_EQ(config.virtualResolution.height, 480);
    EXPECT_EQ(config.virtualResolutionWide.width, 640);
    EXPECT_EQ(config.virtualResolutionWide.height, 480);
    EXPECT_FALSE(config.virtualResolution.enabled);
    EXPECT_TRUE(config.virtualResolution.keepAspect);
    EXPECT_EQ(config.nResolutionIndex, 0);
    EXPECT_EQ(config.safeFrame.x, 85.0f);
    EXPECT_EQ(config.safeFrame.y, 85.0f);
    EXPECT_EQ(config.nMaxControllers, 1);
    EXPECT_FALSE(config.bClassicController);
    EXPECT_FALSE(config.bCropMovies);
    EXPECT_FALSE(config.bSidewaysRemote);
    EXPECT_FALSE(config.bSafetyScreenExtra);
}

TEST_F(eConfigTest, DefaultPoolSizesFollowFromTheBudgets) {
    eConfigBase config(nullptr);
    // With the console's records: 60 x 5000 + 1184 x 2 + 16 x 4096 + 2 x 12288 + 4096
    EXPECT_EQ(config.GetDrawContextMemPoolSize(60, 1184), 396576);
    // 524288 + 272 x 5000 + 96 x (2000 + 1024 + 256) + 36 x 1000 + 8 x 64 + 64 x 32 + 1648
    EXPECT_EQ(config.GetPhysicsMemPoolSize(), 2239376);
    EXPECT_EQ(config.GetRendererConfigMemPoolSize(), 0x100000);
    EXPECT_EQ(config.GetRendererConfigVideoMemPoolSize(), 0x100000);
    EXPECT_EQ(config.GetRendererConfigPlatformMemPoolSize(), 0);
    EXPECT_EQ(config.GetLightingPoolSize(), 0x40000);
    EXPECT_EQ(config.GetAnimationMemPoolSize(), 0x8000);
    EXPECT_EQ(config.GetNavMeshMemPoolSize(), 0x40000);
}

TEST_F(eConfigTest, PoolSizesFromHugeOrNegativeBudgetsStayWithinAnInt) {
    eConfigBase config(nullptr);
    // 60 x 2147483647 is about 129 billion, far beyond an int. The sum has to be formed in a wider
    // type and then capped; int arithmetic would overflow before any cap could apply.
    config.nMaxDrawInfos = INT_MAX;
    EXPECT_EQ(config.GetDrawContextMemPoolSize(60, 1184), INT_MAX);
    // 60 x -100000 is -6000000, and the fixed parts add back only 96576, so the total is negative
    // and is raised to 0.
    config.nMaxDrawInfos = -100000;
    EXPECT_EQ(config.GetDrawContextMemPoolSize(60, 1184), 0);
    config.nPhysicsBodies = 100000000;
    EXPECT_EQ(config.GetPhysicsMemPoolSize(), INT_MAX);
    // The audio size is seconds times bytes per second, so the largest int as a duration has to
    // meet the same cap.
    EXPECT_EQ(config.GetAudioBytes(INT_MAX, 0), INT_MAX);
}

TEST_F(eConfigTest, DestroyingAnotherConfigurationKeepsTheInstance) {
    // Made through New so that the test can delete it while the second object is still alive.
    eConfigBase* first = static_cast<eConfigBase*>(eConfigBase::New(nullptr, nullptr));
    ASSERT_NE(first, nullptr);
    {
        // The latest configuration constructed takes over s_pInstance, although the first still
        // exists.
        eConfigWii second(nullptr);
        EXPECT_EQ(eConfigBase::s_pInstance, &second);
        // The destructor may clear s_pInstance only when it points to the object being destroyed.
        // Clearing it regardless would leave the living second object unreachable.
        delete first;  // not the instance any more
        EXPECT_EQ(eConfigBase::s_pInstance, &second);
    }
    // The second object was the instance when its scope ended, so this time the pointer is
    // cleared.
    EXPECT_EQ(eConfigBase::s_pInstance, nullptr);
}

TEST_F(eConfigTest, TypeRecords) {
    // Looks the types up by number, since files name an object's class by this id;
    // ReadAsAnOwnedRecordMakesAConsoleConfiguration stores the 6 in its data.
    const cType* base = cType::GetTypeFromId(651);
    const cType* wii = cType::GetTypeFromId(6);
    ASSERT_EQ(base, eConfigBase::Type());
    ASSERT_EQ(wii, eConfigWii::Type());
    EXPECT_STREQ(base->GetFriendlyName(), "Engine Config");
    EXPECT_STREQ(wii->GetFriendlyName(), "Engine Config (wii)");
    EXPECT_TRUE(wii->IsDerivedFrom(base));
    EXPECT_TRUE(base->IsDerivedFrom(cBase::Type()));
    // Creating through the type record runs the normal constructor, so the new object also becomes
    // the instance.
    cBase* made = wii->New(nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), wii);
    EXPECT_EQ(eConfigBase::s_pInstance, made);
    delete made;
}

// --- Reading -------------------------------------------------------------------------------

TEST_F(eConfigTest, Version57ReadsEveryFieldInOrder) {
    DataFileWriter w;
    WriteBase(w, 57);
    Tail(w);
    Open(w.Finish());
    eConfigBase config(nullptr);
    ASSERT_TRUE(config.Read(file, nullptr));
    // Checked before the fields: if the block was not left at its end, this fails first and points
    // to a layout error rather than to a single value.
    EXPECT_EQ(ReadAfter(), kAfter);

    EXPECT_EQ(config.nRendererConfigPoolSize, 0x110000);
    EXPECT_EQ(config.nRendererConfigVideoPoolSize, 0x120000);
    EXPECT_EQ(config.nRendererConfigPlatformPoolSize, 0x30000);
    EXPECT_EQ(config.nGeomManagerPoolSize, 0x140000);
    EXPECT_EQ(config.updateRateOneViewport, eConfigBase::kUpdateRate60Hz);
    EXPECT_EQ(config.updateRateTwoViewports, eConfigBase::kUpdateRate20Hz);
    EXPECT_EQ(config.updateRateMoreViewports, eConfigBase::kUpdateRate30Hz);
    EXPECT_EQ(config.nDynamicDisplayListSize, 0x150000);
    EXPECT_EQ(config.nSkinnedVertexCacheSize, 0x5000);
    EXPECT_TRUE(config.bLightShadowSwitch);
    EXPECT_EQ(config.nResolutionIndex, 7);
    EXPECT_EQ(config.safeFrame.x, 90.0f);
    EXPECT_EQ(config.safeFrame.y, 92.0f);
    // The wide resolution is stored before the normal one, and its three switches come before its
    // width and height.
    EXPECT_TRUE(config.virtualResolutionWide.enabled);
    EXPECT_FALSE(config.virtualResolutionWide.keepAspect);
    EXPECT_TRUE(config.virtualResolutionWide.clampToBuffer);
    EXPECT_EQ(config.virtualResolutionWide.width, 853);
    EXPECT_EQ(config.virtualResolutionWide.height, 480);
    EXPECT_TRUE(config.virtualResolution.enabled);
    EXPECT_TRUE(config.virtualResolution.keepAspect);
    EXPECT_FALSE(config.virtualResolution.clampToBuffer);
    EXPECT_EQ(config.virtualResolution.width, 640);
    EXPECT_EQ(config.virtualResolution.height, 448);
    EXPECT_EQ(config.fDefaultFOV, 60.0f);
    EXPECT_EQ(config.fDefaultNear, 0.25f);
    EXPECT_EQ(config.fDefaultFar, 500.0f);
    EXPECT_EQ(config.nMaxDrawInfos, 3000);
    EXPECT_EQ(config.nMaxPrimaryCulls, 3);
    EXPECT_EQ(config.nOcclusionBufferA, 0x800);
    EXPECT_EQ(config.nOcclusionBufferB, 0x1800);
    EXPECT_EQ(config.fStickDeadZone, 0.25f);
    EXPECT_EQ(config.fStickSaturation, 0.125f);
    EXPECT_EQ(config.fButtonDeadZone, 0.0625f);
    EXPECT_EQ(config.fPointerSpeed, 0.5f);
    EXPECT_EQ(config.fBatteryInterval, 120.0f);
    EXPECT_EQ(config.nAudioStreamers, 2);
    EXPECT_EQ(config.nSounds2D, 6);
    EXPECT_EQ(config.nAudioInstanceBytes, 0x8000);
    EXPECT_EQ(config.nSoundOcclusionMask, 0xF0F0F0F0u);
    // The 24 is the value the writer holds in maxAudible.
    EXPECT_EQ(config.nDopplerPriorityThreshold, 24);
    EXPECT_EQ(config.nPhysicsExtraBytes, 0x40000);
    EXPECT_EQ(config.nPhysicsBodies, 4000);
    EXPECT_EQ(config.nPhysicsRecordsB, 1500);
    EXPECT_EQ(config.nPhysicsRecordsC, 900);
    EXPECT_EQ(config.nContactEvents, 512);
    EXPECT_EQ(config.nSleepEvents, 48);
    EXPECT_EQ(config.nObliterateEvents, 16);
    EXPECT_EQ(config.nSleepingContactEvents, 128);
    EXPECT_EQ(config.nPhysicsSettingA, 2);
    EXPECT_EQ(config.nPhysicsSettingB, 11);
    EXPECT_EQ(config.nPhysicsSettingC, 12);
    EXPECT_EQ(config.fBodyBoxScale, 0.75f);
    EXPECT_EQ(config.fBodyBoxMax, 6.0f);
    EXPECT_EQ(config.nLightingPoolSize, 0x20000);
    EXPECT_EQ(config.nAnimationPoolSize, 0x4000);
    EXPECT_EQ(config.nParticlePoolSize, 0x80000);
    EXPECT_EQ(config.nMaxDecals, 50);
    EXPECT_EQ(config.nMaxDecalTris, 2000);
    EXPECT_EQ(config.nDecalTrisPerDecal, 60);
    EXPECT_EQ(config.nDecalClipBudget, 9000);
    EXPECT_EQ(config.fMapDrawScale, 2.0f);
    EXPECT_EQ(config.fLODDistanceScale, 3.0f);
    EXPECT_EQ(config.fLODDistanceScaleB, 4.0f);
    EXPECT_EQ(config.fDynamicMeshLODScale, 5.0f);
    ASSERT_EQ(config.lodTransitionDistances.GetSize(), 3);
    EXPECT_EQ(config.lodTransitionDistances[0], 10.0f);
    EXPECT_EQ(config.lodTransitionDistances[1], 20.0f);
    EXPECT_EQ(config.lodTransitionDistances[2], 40.0f);
    EXPECT_EQ(config.fDecalOffset, 0.02f);
    EXPECT_EQ(config.nNavMeshPoolSize, 0x20000);
    EXPECT_EQ(config.nNavMeshMaskA, 0xA0A0u);
    EXPECT_EQ(config.nNavMeshMaskB, 0x0B0Bu);
    EXPECT_EQ(config.fNavMeshHeight, 3.0f);
    EXPECT_EQ(config.fNavMeshTolerance, 0.2f);
    EXPECT_EQ(config.staticMeshBakeMode, 1);
    EXPECT_EQ(config.dynamicMeshBakeMode, 0);

    // Reading ends with the one-viewport rate (60 Hz here) in force.
    EXPECT_EQ(eConfigBase::s_currentUpdateRate, eConfigBase::kUpdateRate60Hz);
    // The step is counted in units of which 600 make a second: 600 / 60 Hz gives 10, just as 30 Hz
    // gives 20 and 20 Hz gives 30.
    EXPECT_EQ(static_cast<int>(eConfigBase::s_updateTime), 10);
}

TEST_F(eConfigTest, BlocksOutsideVersions55To57AreSkipped) {
    // 54 and 58 lie just outside the accepted window on either side; 0 and 1 check that small
    // numbers are not let through.
    for (uint32_t version : {54u, 58u, 0u, 1u}) {
        SCOPED_TRACE(version);
        host::ResetDVD();
        DataFileWriter w;
        WriteBase(w, version);
        Tail(w);
        Open(w.Finish());
        eConfigBase config(nullptr);
        EXPECT_FALSE(config.Read(file, nullptr));
        // A refused block is still passed over in full, so whatever follows it in the file can be
        // read.
        EXPECT_EQ(ReadAfter(), kAfter);
        EXPECT_EQ(config.nMaxDrawInfos, 5000);
        EXPECT_EQ(config.nRendererConfigPoolSize, 0x100000);
        // The skipped block holds 60 Hz as its one-viewport rate, so 30 Hz here shows that nothing
        // from it was applied.
        EXPECT_EQ(eConfigBase::s_currentUpdateRate, eConfigBase::kUpdateRate30Hz);
        // The fixture has a single cFile, which the next pass opens again.
        file.Close(false);
    }
}

TEST_F(eConfigTest, OlderBlocksStoreTheAnalogueThresholdsAsBytesIn127ths) {
    for (uint32_t version : {55u, 56u}) {
        SCOPED_TRACE(version);
        host::ResetDVD();
        DataFileWriter w;
        WriteBase(w, version);
        Tail(w);
        Open(w.Finish());
        eConfigBase config(nullptr);
        ASSERT_TRUE(config.Read(file, nullptr));
        EXPECT_EQ(ReadAfter(), kAfter);
        // The stored bytes 127, 0 and 64 are divided by 127, so 127 becomes exactly 1.
        EXPECT_FLOAT_EQ(config.fStickDeadZone, 1.0f);
        EXPECT_FLOAT_EQ(config.fStickSaturation, 0.0f);
        EXPECT_NEAR(config.fButtonDeadZone, 0.503937f, 1e-6f);  // 64 / 127
        // The fields after the three bytes are where they belong.
        EXPECT_EQ(config.fPointerSpeed, 0.5f);
        EXPECT_EQ(config.nNavMeshPoolSize, 0x20000);
        EXPECT_EQ(config.dynamicMeshBakeMode, 0);
        file.Close(false);
    }
}

TEST_F(eConfigTest, ADamagedBlockAnswersFalseAndKeepsTheRate) {
    // An array count far beyond what the block holds.
    BaseFields f;
    // At four bytes a float this count asks for 0x40000004 bytes, over a gigabyte, while a single
    // float follows it. The reader must refuse it before sizing the array.
    f.unused73Count = 0x10000001;
    DataFileWriter w;
    WriteBase(w, 57, f);
    Tail(w);
    Open(w.Finish());
    eConfigBase config(nullptr);
    EXPECT_FALSE(config.Read(file, nullptr));
    // The reader gave up in mid-block, yet the file stands at the block's end. The way out
    // therefore cannot depend on how many fields were consumed.
    EXPECT_EQ(ReadAfter(), kAfter);
    EXPECT_EQ(config.unused73.GetSize(), 0);
    // Nothing after the damage is taken from the block.
    EXPECT_EQ(config.fMapDrawScale, 1.0f);
    EXPECT_EQ(config.lodTransitionDistances.GetSize(), 0);
    EXPECT_EQ(config.nNavMeshPoolSize, 0x40000);
    // The rate is put in force only after a complete read. The block's 60 Hz was stored well
    // before the damage and still must not be applied.
    EXPECT_EQ(eConfigBase::s_currentUpdateRate, eConfigBase::kUpdateRate30Hz);
}

TEST_F(eConfigTest, ACutOffFileAnswersFalse) {
    DataFileWriter w;
    // No tail block is added, because the cut below would remove it anyway.
    WriteBase(w, 57);
    Bytes bytes = w.Finish();
    // Keep the frame and the block's start, lose the rest of the file.
    bytes.resize(8 + 12 + 40);
    Open(bytes);
    eConfigBase config(nullptr);
    EXPECT_FALSE(config.Read(file, nullptr));
    // 109 bytes of other fields come before this one in the block and only 60 bytes of the file
    // remain, so the default has to survive.
    EXPECT_EQ(config.nMaxDrawInfos, 5000);
    EXPECT_EQ(eConfigBase::s_currentUpdateRate, eConfigBase::kUpdateRate30Hz);
}

// One console block version with the expected outcome. The writer stores true for both switches
// each time, so a false here means the version lacks that switch or was refused.
struct WiiCase {
    uint32_t version;
    bool read;
    bool sideways, extra;  // what the object holds afterwards
};

TEST_F(eConfigTest, ConsoleBlockVersionsAddTheirSwitches) {
    const WiiCase cases[] = {
        {1, true, false, false},
        {2, true, true, false},
        {3, true, true, true},
        {4, false, false, false},
        {0, false, false, false},
    };
    for (const WiiCase& c : cases) {
        SCOPED_TRACE(c.version);
        host::ResetDVD();
        DataFileWriter w;
        WriteWii(w, c.version, 57, true, 4, true, true, true);
        Tail(w);
        Open(w.Finish());
        eConfigWii config(nullptr);
        // The flag c.read also serves as the expected value of the classic and crop switches: both
        // are stored as true and default to false, so they are true exactly when the block was
        // taken.
        EXPECT_EQ(config.Read(file, nullptr), c.read);
        EXPECT_EQ(ReadAfter(), kAfter);
        EXPECT_EQ(config.bClassicController, c.read);
        EXPECT_EQ(config.nMaxControllers, c.read ? 4 : 1);
        EXPECT_EQ(config.bCropMovies, c.read);
        EXPECT_EQ(config.bSidewaysRemote, c.sideways);
        EXPECT_EQ(config.bSafetyScreenExtra, c.extra);
        // The base block inside is valid version 57 in each case. With a refused outer version it
        // must not be read either, so the default 5000 stays instead of 3000.
        EXPECT_EQ(config.nMaxDrawInfos, c.read ? 3000 : 5000);
        file.Close(false);
    }
}

TEST_F(eConfigTest, SwitchesNewerThanTheBlockAreNotTouched) {
    // The padding after a short block reads as false, so start from true to see
    // that nothing was taken from it.
    struct {
        uint32_t version;
        // Expected values after the read, with false stored for each switch the version has.
        // Version 1 leaves both at true; version 2 overwrites sideways and leaves extra.
        bool sideways, extra;
    } cases[] = {{1, true, true}, {2, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        host::ResetDVD();
        DataFileWriter w;
        WriteWii(w, c.version, 57, false, 2, false, false, false);
        Open(w.Finish());
        eConfigWii config(nullptr);
        config.bSidewaysRemote = true;
        config.bSafetyScreenExtra = true;
        ASSERT_TRUE(config.Read(file, nullptr));
        EXPECT_EQ(config.bSidewaysRemote, c.sideways);
        EXPECT_EQ(config.bSafetyScreenExtra, c.extra);
        file.Close(false);
    }
}

TEST_F(eConfigTest, AVersion55BaseDiscardsItsTrailingFloat) {
    DataFileWriter w;
    // The console fields come straight after the base block's extra float. Were that float left
    // unread and the base block not passed to its end, the controller count would be taken from
    // the wrong bytes and not be 2.
    WriteWii(w, 3, 55, true, 2, false, true, true);
    Tail(w);
    Open(w.Finish());
    eConfigWii config(nullptr);
    ASSERT_TRUE(config.Read(file, nullptr));
    EXPECT_EQ(ReadAfter(), kAfter);
    EXPECT_TRUE(config.bClassicController);
    EXPECT_EQ(config.nMaxControllers, 2);
    EXPECT_FALSE(config.bCropMovies);
    EXPECT_TRUE(config.bSidewaysRemote);
    EXPECT_TRUE(config.bSafetyScreenExtra);
}

TEST_F(eConfigTest, AFailingBaseBlockSkipsTheConsoleBlock) {
    DataFileWriter w;
    // The outer version 3 is valid and only the inner 58 is refused. The failure has to carry
    // outward and stop the console fields from being read, although they are present and well
    // formed.
    WriteWii(w, 3, 58, true, 4, true, true, true);
    Tail(w);
    Open(w.Finish());
    eConfigWii config(nullptr);
    EXPECT_FALSE(config.Read(file, nullptr));
    EXPECT_EQ(ReadAfter(), kAfter);
    EXPECT_FALSE(config.bClassicController);
    EXPECT_EQ(config.nMaxControllers, 1);
}

TEST_F(eConfigTest, ReadAsAnOwnedRecordMakesAConsoleConfiguration) {
    DataFileWriter w;
    // The outer block holds one owned object: the type id 6, then that object's own block.
    w.Begin(1).Object(6);
    WriteWii(w, 2, 57, false, 3, false, true, false);
    w.End();
    Open(w.Finish());
    cReadBlock outer(file);
    // Declared as the base class on purpose: the id in the file, not the pointer's type, decides
    // which class is created.
    eConfigBase* config = nullptr;
    outer.ReadBase(nullptr, nullptr, config);
    ASSERT_NE(config, nullptr);
    // Has to hold before the static_casts below, which do no check of their own.
    ASSERT_EQ(config->GetType(), eConfigWii::Type());
    EXPECT_EQ(eConfigBase::s_pInstance, config);
    EXPECT_EQ(static_cast<eConfigWii*>(config)->nMaxControllers, 3);
    EXPECT_TRUE(static_cast<eConfigWii*>(config)->bSidewaysRemote);
    // ReadBase hands the new object over to the caller, so the test deletes it.
    delete config;
}

// --- Copies --------------------------------------------------------------------------------

TEST_F(eConfigTest, AssignCopyTakesEveryFieldAndOwnsItsArrays) {
    eConfigWii source(nullptr);
    source.nMaxDrawInfos = 1234;
    source.fDefaultFOV = 45.0f;
    source.virtualResolution.Set(320, 240);
    source.updateRateTwoViewports = eConfigBase::kUpdateRate20Hz;
    source.nMaxControllers = 4;
    source.bSafetyScreenExtra = true;
    // Two elements, both 8, so that a later change to one of them can be told apart from the
    // copied value.
    ASSERT_TRUE(source.lodTransitionDistances.SetSize(2, 8.0f));
    eConfigWii copy(nullptr);
    // Changes are spread over base fields, a nested resolution, an array and console fields, so a
    // copy that handled only one of the two classes would be caught.
    copy.AssignCopy(&source);
    EXPECT_EQ(copy.nMaxDrawInfos, 1234);
    EXPECT_EQ(copy.fDefaultFOV, 45.0f);
    EXPECT_EQ(copy.virtualResolution.width, 320);
    EXPECT_EQ(copy.updateRateTwoViewports, eConfigBase::kUpdateRate20Hz);
    EXPECT_EQ(copy.nMaxControllers, 4);
    EXPECT_TRUE(copy.bSafetyScreenExtra);
    ASSERT_EQ(copy.lodTransitionDistances.GetSize(), 2);
    // Changed after the copy: if both objects shared one buffer, the copy would now show 1 instead
    // of 8.
    source.lodTransitionDistances[0] = 1.0f;
    EXPECT_EQ(copy.lodTransitionDistances[0], 8.0f);
    // Copying does not change which object is the configuration.
    EXPECT_EQ(eConfigBase::s_pInstance, &copy);
}

TEST_F(eConfigTest, AssignCopyFromAnotherClassCopiesNothing) {
    eConfigBase base(nullptr);
    base.nMaxDrawInfos = 77;
    eConfigWii wii(nullptr);
    wii.nMaxControllers = 3;
    wii.AssignCopy(&base);  // not an eConfigWii
    // The default, not 77. The type is checked before anything is copied, so even the base fields
    // that both classes share stay untouched.
    EXPECT_EQ(wii.nMaxDrawInfos, 5000);
    EXPECT_EQ(wii.nMaxControllers, 3);
    // The base part of a console configuration is a base configuration.
    wii.nMaxDrawInfos = 88;
    // The opposite direction is allowed, since a derived object passes the type check for its
    // base.
    base.AssignCopy(&wii);
    EXPECT_EQ(base.nMaxDrawInfos, 88);
}

// --- Update rate ---------------------------------------------------------------------------

TEST_F(eConfigTest, UpdateRatesSetTheStepAndTheFrameTime) {
    struct Case {
        int rate;
        int ticks;
        double frameTime;
    };
    const Case cases[] = {
        {0, 20, 1.0 / 29.97},
        {1, 10, 1.0 / 59.94},
        {2, 30, 1.0 / 19.98},
        {7, 20, 1.0 / 29.97},  // anything else runs as 30 Hz
        {-1, 20, 1.0 / 29.97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        eConfigBase::SetCurrentUpdateRate(static_cast<eConfigBase::eUpdateRate>(c.rate));
        // The rate is stored as given, even when unknown. Only the step and the frame time fall
        // back to the 30 Hz values.
        EXPECT_EQ(static_cast<int>(eConfigBase::s_currentUpdateRate), c.rate);
        EXPECT_EQ(static_cast<int>(eConfigBase::s_updateTime), c.ticks);
        EXPECT_DOUBLE_EQ(eConfigBase::s_fMaxFrameTime, c.frameTime);
    }
    // Compares the quotient with a written-out decimal, so the table above does not rest on the
    // same expression alone.
    EXPECT_NEAR(1.0 / 29.97, 0.0333667000333667, 1e-15);
}

TEST_F(eConfigTest, Is30HzWithoutAConfigurationOrAtRate0Only) {
    // Holds only if each earlier test destroyed its configuration; one left alive would break the
    // next check.
    ASSERT_EQ(eConfigBase::s_pInstance, nullptr);
    eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate60Hz);
    EXPECT_TRUE(eConfigBase::Is30Hz());  // nothing configured yet
    eConfigWii config(nullptr);
    // The 60 Hz set before construction is still in force, so constructing a configuration does
    // not change the current rate.
    EXPECT_FALSE(eConfigBase::Is30Hz());
    eConfigBase::SetCurrentUpdateRate(eConfigBase::kUpdateRate30Hz);
    EXPECT_TRUE(eConfigBase::Is30Hz());
    // An unknown rate steps as 30 Hz but is not the 30 Hz rate.
    eConfigBase::SetCurrentUpdateRate(static_cast<eConfigBase::eUpdateRate>(7));
    EXPECT_EQ(static_cast<int>(eConfigBase::s_updateTime), 20);
    EXPECT_DOUBLE_EQ(eConfigBase::s_fMaxFrameTime, 1.0 / 29.97);
    EXPECT_FALSE(eConfigBase::Is30Hz());
}

TEST_F(eConfigTest, ViewportCountsPickTheirConfiguredRate) {
    eConfigBase config(nullptr);
    config.updateRateOneViewport = eConfigBase::kUpdateRate60Hz;
    config.updateRateTwoViewports = eConfigBase::kUpdateRate30Hz;
    config.updateRateMoreViewports = eConfigBase::kUpdateRate20Hz;
    // One viewport gives 60 Hz (1), two give 30 Hz (0), three and four give 20 Hz (2). Counts
    // outside 1 to 4 fall back to the one-viewport rate. The three rates differ, so a wrong pick
    // shows.
    const int expect[] = {1, 1, 0, 2, 2, 1, 1};  // for 0 to 5 viewports, then -1
    const int counts[] = {0, 1, 2, 3, 4, 5, -1};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(counts[i]);
        config.SetFramerateForViewportConfiguration(counts[i]);
        EXPECT_EQ(static_cast<int>(eConfigBase::s_currentUpdateRate), expect[i]);
    }
    // Moves to 20 Hz first, so that the return to 60 Hz can only come from Reset.
    config.SetFramerateForViewportConfiguration(3);
    config.Reset(nullptr, false);  // back to the one-viewport rate
    EXPECT_EQ(eConfigBase::s_currentUpdateRate, eConfigBase::kUpdateRate60Hz);
}

// --- Resolutions, audio, safe frame --------------------------------------------------------

TEST_F(eConfigTest, FindResolutionAnswersTheFirstExactMatchOr0) {
    EXPECT_EQ(eConfigBase::FindResolution(853, 480), 5);
    // One pixel off is no match; there is no search for the nearest size. The answer 0 is
    // ambiguous, as it means both not found and entry 0, which is 640 x 480.
    EXPECT_EQ(eConfigBase::FindResolution(641, 480), 0);
    EXPECT_EQ(eConfigBase::FindResolution(640, 480), 0);
    EXPECT_EQ(eConfigBase::FindResolution(640, 360), 4);
    EXPECT_EQ(eConfigBase::FindResolution(720, 408), 13);
    EXPECT_EQ(eConfigBase::FindResolution(1920, 1080), 9);
    // Width and height are not interchangeable.
    EXPECT_EQ(eConfigBase::FindResolution(480, 640), 0);
}

TEST_F(eConfigTest, AudioFormatsByPlatform) {
    eConfigWii config(nullptr);
    EXPECT_EQ(config.GetAudioFrequency(false), 32000);
    EXPECT_EQ(config.GetAudioFrequency(true), 32000);
    EXPECT_EQ(config.GetAudioBytesPerSecond(3), 12800);
    EXPECT_EQ(config.GetAudioBytesPerSecond(1), 16884);
    EXPECT_EQ(config.GetAudioBytesPerSecond(8), 8192);
    EXPECT_EQ(config.GetAudioBytesPerSecond(42), 88200);
    // Ten seconds at 12800 bytes per second, the rate of format 3 checked above.
    EXPECT_EQ(config.GetAudioBytes(10, 3), 128000);
    EXPECT_EQ(eGetPlatformAudioFrequency(2), 48000);
    EXPECT_EQ(eGetPlatformAudioFrequency(9), 44100);
}

TEST_F(eConfigTest, PlatformDefaultsBySafeFrameAndResolution) {
    EXPECT_EQ(eGetPlatformDefaultSafeFrame(3).x, 85.0f);
    EXPECT_EQ(eGetPlatformDefaultSafeFrame(6).y, 99.0f);
    // 100 answers the same 85 as platform 3.
    EXPECT_EQ(eGetPlatformDefaultSafeFrame(100).x, 85.0f);
    // Starts at -1, a size no platform reports here, so a call that left the outputs alone would
    // show.
    int w = -1, h = -1;
    eGetPlatformResolution(5, &w, &h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 272);
    eGetPlatformResolution(11, &w, &h);
    // Platform 11 answers 0 x 0. The variables still held 480 and 272 from the call before, so the
    // zeros prove that the outputs are written in this case too.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_STREQ(eConfigBase::GetImageFileFormatName(), "???");
}

}  // namespace
