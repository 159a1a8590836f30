// Rigid-body controller templates, configs and controllers read from data: every
// version's fields, the older forms, blocks of other versions, and damaged files.
#include <gtest/gtest.h>

#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace {

using fixture::SimulatedConfigData;
using fixture::SimulatedTemplateData;
using meshtest::DataFileWriter;
using meshtest::MeshTest;

// Each test describes its data in a fixture struct, has a Read overload write and load it as one
// block, and then checks the object, the ok flag and sentinelFollows. The last two are checked
// apart, because a refused block must fail and still leave sentinelFollows true.
class SimulatedBlocksTest : public MeshTest {
protected:
    // The type of d picks the overload. An object comes back even when ok ends up false, and the
    // failure tests read its defaults through it.
    eSimulatedControllerConfig* Read(const SimulatedConfigData& d, bool* ok) {
        return ReadBlock<eSimulatedControllerConfig>([&](DataFileWriter& w) { fixture::WriteSimulatedConfig(w, d); },
                                                     ok);
    }
    eSimulatedControllerTemplate* Read(const SimulatedTemplateData& d, bool* ok) {
        return ReadBlock<eSimulatedControllerTemplate>(
            [&](DataFileWriter& w) { fixture::WriteSimulatedTemplate(w, d); }, ok);
    }
    // Two configs with gravity scales of their own (2.5 and 3.5).
    static SimulatedTemplateData TwoConfigs(uint32_t version) {
        SimulatedTemplateData d;
        d.version = version;
        // The fields are version, name, options, report options and gravity scale. Both configs
        // are version 12, the one that stores a scale, whatever the version of the template around
        // them.
        SimulatedConfigData stand{12, "Stand", 0x1, 0x2, 2.5f};
        SimulatedConfigData crouch{12, "Crouch", 0x4, 0x8, 3.5f};
        d.base.configs = {fixture::SimulatedConfigRecord(stand), fixture::SimulatedConfigRecord(crouch)};
        // Differs from 2.5 and 3.5, so a test can tell whether the template's float replaced the
        // configs' own scales. All these values are exact in binary, which lets the tests compare
        // with EXPECT_EQ.
        d.gravityScale = 0.25f;
        d.wakeUpThreshold = 0.5f;
        return d;
    }
};

TEST_F(SimulatedBlocksTest, ConfigVersionsReadTheirFields) {
    // Options 0x1F everywhere; the report options from 10, the quarter-inertia option
    // (0x2) survives from 11, the gravity scale from 12.
    const struct {
        uint32_t version;
        // Without the 0x2 bit, 0x1F (binary 11111) becomes 0x1D (11101), which is what versions 9
        // and 10 must give.
        unsigned int options, report;
        float gravity;
    } rows[] = {{9, 0x1D, 0, 1.0f}, {10, 0x1D, 0xC, 1.0f}, {11, 0x1F, 0xC, 1.0f}, {12, 0x1F, 0xC, 0.5f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        // Starts at the opposite of the expected result, so a read that leaves ok untouched fails
        // the test. The tests of refused blocks start it at true for the same reason.
        bool ok = false;
        // The same values go in for every row, so the version alone accounts for the differences.
        // The 0.5 scale shows up at 12 only; before that the default 1.0 stays.
        const eSimulatedControllerConfig* c = Read(SimulatedConfigData{r.version, "Body", 0x1F, 0xC, 0.5f}, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(c->GetNameRef(), cName("Body"));
        EXPECT_EQ(c->GetOptions(), r.options);
        EXPECT_EQ(c->GetReportOptions(), r.report);
        EXPECT_EQ(c->GetGravityScale(), r.gravity);
    }
}

TEST_F(SimulatedBlocksTest, TemplateVersionsReadTheirFields) {
    // 7 and 8: the float after the base block is every config's gravity scale; 8 and
    // 9: the wake-up threshold; 9 leaves the configs' own scales.
    const struct {
        uint32_t version;
        float stand, crouch, threshold;
    } rows[] = {{7, 0.25f, 0.25f, 0.0f}, {8, 0.25f, 0.25f, 0.5f}, {9, 2.5f, 3.5f, 0.5f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        bool ok = false;
        const eSimulatedControllerTemplate* t = Read(TwoConfigs(r.version), &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        ASSERT_EQ(t->GetNumConfigs(), 2);
        // Checked before the pointer is used below, as a null here would crash the run instead of
        // failing one test.
        ASSERT_NE(t->GetSimulatedConfig(1), nullptr);
        EXPECT_EQ(t->GetSimulatedConfig(0)->GetGravityScale(), r.stand);
        EXPECT_EQ(t->GetSimulatedConfig(1)->GetGravityScale(), r.crouch);
        EXPECT_EQ(t->GetSimulatedConfig(1)->GetNameRef(), cName("Crouch"));
        EXPECT_EQ(t->GetWakeUpThreshold(), r.threshold);
        EXPECT_EQ(t->GetHitMask(), 0x11u);
    }
}

TEST_F(SimulatedBlocksTest, OldTemplatesHoldAnInnerBlockOfVersionSix) {
    // The two ends of the range that has an inner block: 1 is refused, and 7 has the later layout.
    // The wake-up threshold of 0.5 in the data must not appear for either.
    for (uint32_t version : {2u, 6u}) {
        SCOPED_TRACE(version);
        bool ok = false;
        const eSimulatedControllerTemplate* t = Read(TwoConfigs(version), &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        ASSERT_EQ(t->GetNumConfigs(), 2);
        EXPECT_EQ(t->GetSimulatedConfig(0)->GetGravityScale(), 0.25f);
        EXPECT_EQ(t->GetSimulatedConfig(1)->GetGravityScale(), 0.25f);
        EXPECT_EQ(t->GetWakeUpThreshold(), 0.0f);
    }
    // An inner block of another version fails the whole block.
    SimulatedTemplateData d = TwoConfigs(5);
    // The outer version 5 is a good one, so only the inner version can cause the failure.
    d.innerVersion = 5;
    bool ok = true;
    const eSimulatedControllerTemplate* t = Read(d, &ok);
    EXPECT_FALSE(ok);
    // No config may remain from a block that failed part way.
    EXPECT_EQ(t->GetNumConfigs(), 0);
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(SimulatedBlocksTest, BlocksOfOtherVersionsAreSkippedAndFail) {
    // The nearest versions outside the accepted 2 to 9.
    for (uint32_t version : {1u, 10u}) {
        SCOPED_TRACE(version);
        bool ok = true;
        const eSimulatedControllerTemplate* t = Read(TwoConfigs(version), &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(t->GetNumConfigs(), 0);
        EXPECT_EQ(t->GetWakeUpThreshold(), 0.0f);
        EXPECT_TRUE(sentinelFollows);
    }
    // The nearest versions outside the accepted 9 to 12. The options and scale must keep their
    // defaults, 0 and 1.0, not the 0x1F and 0.5 in the data.
    for (uint32_t version : {8u, 13u}) {
        SCOPED_TRACE(version);
        bool ok = true;
        const eSimulatedControllerConfig* c = Read(SimulatedConfigData{version, "Body", 0x1F, 0xC, 0.5f}, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(c->GetOptions(), 0u);
        EXPECT_EQ(c->GetGravityScale(), 1.0f);
        EXPECT_TRUE(sentinelFollows);
    }
    // The controller's block is version 1 exactly, around the base block.
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        bool ok = false;
        // Only the outer version changes; the inner block, the base's, stays at 1.
        ReadBlock<eSimulatedController>([&](DataFileWriter& w) { w.Begin(version).Begin(1).End().End(); }, &ok);
        EXPECT_EQ(ok, version == 1);
        EXPECT_TRUE(sentinelFollows);
    }
}

TEST_F(SimulatedBlocksTest, DamagedTemplatesFailCleanly) {
    // One version for each layout: an inner block at 5, a scale for all configs plus a threshold
    // at 8, and the configs' own scales at 9.
    for (uint32_t version : {5u, 8u, 9u}) {
        SCOPED_TRACE(version);
        DataFileWriter w;
        fixture::WriteSimulatedTemplate(w, TwoConfigs(version));
        ReadDamaged<eSimulatedControllerTemplate>(w.Finish(), [](const eSimulatedControllerTemplate* t) {
            // A damaged read may leave fewer configs or empty slots, so the loop trusts only the
            // object's own count and tests each pointer.
            for (int i = 0; i < t->GetNumConfigs(); ++i)
                if (const eSimulatedControllerConfig* c = t->GetSimulatedConfig(i)) (void)c->GetGravityScale();
        });
    }
}

TEST_F(SimulatedBlocksTest, CopiesCarryEveryField) {
    bool ok = false;
    const eSimulatedControllerTemplate* t = Read(TwoConfigs(9), &ok);
    ASSERT_TRUE(ok);
    cBase* copy = t->Copy(&pool, nullptr);
    // Handed to the fixture's list before the first assertion on it, since a failing ASSERT leaves
    // the test at once.
    made.push_back(copy);
    const eSimulatedControllerTemplate* c = dcast<const eSimulatedControllerTemplate*>(copy);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetWakeUpThreshold(), 0.5f);
    ASSERT_EQ(c->GetNumConfigs(), 2);
    // The configs must be new objects, not shared pointers. The values of config 1 are then
    // compared, as they differ from those of config 0 and would reveal a mix-up.
    EXPECT_NE(c->GetConfig(1), t->GetConfig(1)) << "deep";
    EXPECT_EQ(c->GetSimulatedConfig(1)->GetOptions(), 0x4u);
    EXPECT_EQ(c->GetSimulatedConfig(1)->GetReportOptions(), 0x8u);
    EXPECT_EQ(c->GetSimulatedConfig(1)->GetGravityScale(), 3.5f);
}

}  // namespace
