// Environments: every block version with its fields and defaults, copies, and
// damaged files.
#include "render/eEnvironment.h"

#include <gtest/gtest.h>

#include "tests/scene/MeshFixture.h"
#include "tools/lib/EnvironmentWriter.h"

namespace {

// Each test fills a render::EnvironmentDesc, has Read write it as a block of the chosen version
// and load it back, then compares the fields of the resulting eEnvironment. Values that differ
// from the defaults make a field that was read distinguishable from one that was left alone. The
// ok flag reports whether the read succeeded, and sentinelFollows whether the reader stopped
// exactly at the end of the block.
class eEnvironmentTest : public meshtest::MeshTest {
protected:
    eEnvironment* Read(const render::EnvironmentDesc& d, bool* ok) {
        return ReadBlock<eEnvironment>([&](fixture::DataFileWriter& w) { render::WriteEnvironment(w, d); }, ok);
    }
    // Every field away from its default.
    static render::EnvironmentDesc Changed(uint32_t version) {
        render::EnvironmentDesc d;
        d.version = version;
        d.colour1 = 0xFF102030u;
        d.colour2 = 0x80405060u;
        d.colour3 = 0x11223344u;
        d.sunType = 3;
        d.sunHeading = 10.0f;
        d.sunPitch = -20.0f;
        d.sunIntensity = 0.5f;
        d.sunColour = 0xFFAABBCCu;
        d.fog = true;
        d.fogNear = 5.0f;
        d.fogFar = 50.0f;
        d.fogColour = 0xFF0000FFu;
        d.dropped = {12, 0x794, 9};  // a texture that is not there
        return d;
    }
};

TEST_F(eEnvironmentTest, VersionOneKeepsTheDefaultsOfLaterFields) {
    bool ok = false;
    const eEnvironment* e = Read(Changed(1), &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    EXPECT_EQ(e->m_envColor1.GetARGB(), 0xFF102030u);
    EXPECT_EQ(e->m_envColor2.GetARGB(), 0x80405060u);
    // The description asks for sun type 3, but this version stores the sun as a byte, so a set
    // byte comes back as kSunDefault and the 3 is lost.
    EXPECT_EQ(e->m_sunType, eEnvironment::kSunDefault) << "the old byte, true";
    EXPECT_FLOAT_EQ(e->m_fSunHeading, 10.0f);
    EXPECT_FLOAT_EQ(e->m_fSunPitch, -20.0f);
    EXPECT_TRUE(e->m_sky.IsNull());
    EXPECT_EQ(e->m_envColor3.GetARGB(), 0xFF000000u);
    EXPECT_FLOAT_EQ(e->m_fSunIntensity, 1.0f);
    EXPECT_EQ(e->m_sunColor.GetARGB(), 0x0FFFF0D0u);
    EXPECT_FALSE(e->m_bFogEnabled);
    EXPECT_FLOAT_EQ(e->m_fFogNear, 20.0f);
    EXPECT_FLOAT_EQ(e->m_fFogFar, 200.0f);
    EXPECT_EQ(e->m_fogColor.GetARGB(), 0xFFFFFFFFu);
    for (const cHandleT<eTexture>& t : e->m_textures) EXPECT_TRUE(t.IsNull());
}

// Which fields each version carries; the sentinel after the block shows the reader
// took exactly the block's bytes (the dropped handle of versions 6 and 7 included).
TEST_F(eEnvironmentTest, EachVersionReadsItsFields) {
    // Fields join in steps: sun intensity and colour at 2, the third colour at 4, fog at 5 and the
    // full sun type at 7. Version 4, for example, must give 0x11223344 for the third colour but
    // still 200 for the far fog distance.
    for (uint32_t version = 1; version <= 9; ++version) {
        SCOPED_TRACE(version);
        bool ok = false;
        const eEnvironment* e = Read(Changed(version), &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(e->m_envColor3.GetARGB(), version >= 4 ? 0x11223344u : 0xFF000000u);
        EXPECT_EQ(e->m_sunType, version >= 7 ? 3 : eEnvironment::kSunDefault);
        EXPECT_FLOAT_EQ(e->m_fSunIntensity, version >= 2 ? 0.5f : 1.0f);
        EXPECT_EQ(e->m_sunColor.GetARGB(), version >= 2 ? 0xFFAABBCCu : 0x0FFFF0D0u);
        EXPECT_EQ(e->m_bFogEnabled, version >= 5);
        EXPECT_FLOAT_EQ(e->m_fFogFar, version >= 5 ? 50.0f : 200.0f);
        EXPECT_EQ(e->m_fogColor.GetARGB(), version >= 5 ? 0xFF0000FFu : 0xFFFFFFFFu);
    }
}

TEST_F(eEnvironmentTest, OldSunByteFalseMeansNoSun) {
    // Version 6 is the last one that stores the sun as a byte. Zero there must become kSunNone
    // rather than the kSunDefault that a set byte gives.
    render::EnvironmentDesc d = Changed(6);
    d.sunType = 0;
    bool ok = false;
    EXPECT_EQ(Read(d, &ok)->m_sunType, eEnvironment::kSunNone);
    EXPECT_TRUE(ok);
}

TEST_F(eEnvironmentTest, VersionsOutsideOneToNineFail) {
    for (uint32_t version : {0u, 10u}) {
        render::EnvironmentDesc d = Changed(9);
        // Starts as true so that the check below passes just when the read itself reports the
        // failure.
        bool ok = true;
        d.version = version;
        const eEnvironment* e = Read(d, &ok);
        EXPECT_FALSE(ok);
        // Even a refused version must leave the stream at the end of its block, or whatever is
        // stored next would be read from the wrong place.
        EXPECT_TRUE(sentinelFollows);
        // The written colour was 0xFF102030, so this value shows that nothing from the refused
        // block reached the environment.
        EXPECT_EQ(e->m_envColor1.GetARGB(), 0xFF333333u);
    }
}

TEST_F(eEnvironmentTest, ACopyTakesEveryField) {
    bool ok = false;
    const eEnvironment* e = Read(Changed(9), &ok);
    ASSERT_TRUE(ok);
    eEnvironment* copy = static_cast<eEnvironment*>(eEnvironment::New(&pool, nullptr));
    made.push_back(copy);
    // The source was read from version 9, which carries the full set of changed fields, while the
    // copy is freshly made, so matching values must come from AssignCopy.
    copy->AssignCopy(e);
    EXPECT_EQ(copy->m_envColor3.GetARGB(), 0x11223344u);
    EXPECT_EQ(copy->m_sunType, 3);
    EXPECT_FLOAT_EQ(copy->m_fSunPitch, -20.0f);
    EXPECT_EQ(copy->m_sunColor.GetARGB(), 0xFFAABBCCu);
    EXPECT_TRUE(copy->m_bFogEnabled);
    EXPECT_FLOAT_EQ(copy->m_fFogNear, 5.0f);
    EXPECT_EQ(copy->m_fogColor.GetARGB(), 0xFF0000FFu);
}

TEST_F(eEnvironmentTest, DamagedEnvironmentFilesReadSafely) {
    // One version with the old sun byte and the dropped texture handle, and the newest layout.
    for (uint32_t version : {6u, 9u}) {
        fixture::DataFileWriter w;
        render::WriteEnvironment(w, Changed(version));
        // Damaged bytes can leave odd field values behind, so just the object's existence is
        // checked. ASSERT_NE needs a function returning void, which this lambda is.
        ReadDamaged<eEnvironment>(w.Finish(), [](const eEnvironment* e) { ASSERT_NE(e, nullptr); });
    }
}

}  // namespace
