// Look-at templates: registration, both block layouts (the response value of version
// 2 turned into speeds and times), the axes they drive, names and copies.
#include "scene/eDynamicModelLookAtTemplate.h"

#include <gtest/gtest.h>

#include "tests/scene/MeshFixture.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace {

using fixture::LookAtTemplateData;
using meshtest::DataFileWriter;
using meshtest::MeshTest;

class eDynamicModelLookAtTemplateTest : public MeshTest {
protected:
    eDynamicModelLookAtTemplate* Read(const LookAtTemplateData& d, bool* ok) {
        // The block is built from d by the writer lambda, so a test changes just the fields it
        // cares about and leaves the rest at the fixture's values.
        return ReadBlock<eDynamicModelLookAtTemplate>([&](DataFileWriter& w) { fixture::WriteLookAtTemplate(w, d); },
                                                      ok);
    }
};

TEST_F(eDynamicModelLookAtTemplateTest, RegisteredWithItsDefaults) {
    const cType* type = cType::GetTypeFromId(72);
    ASSERT_EQ(type, eDynamicModelLookAtTemplate::Type());
    EXPECT_STREQ(type->GetFriendlyName(), "Dynamic Model LookAt Template");
    EXPECT_FALSE(type->IsAbstract());
    eDynamicModelLookAtTemplate t(nullptr);
    EXPECT_TRUE(t.headingLimited);
    EXPECT_TRUE(t.rollLimited);
    EXPECT_EQ(t.accelTime.z, 0.5f);
    EXPECT_EQ(t.decelTime.x, 0.5f);
    // The acceleration and deceleration times already start at 0.5, so a time alone does not make
    // an axis driven.
    EXPECT_FALSE(t.UsesHeading() || t.UsesPitch() || t.UsesRoll());
}

TEST_F(eDynamicModelLookAtTemplateTest, VersionThreeReadsEveryAxis) {
    LookAtTemplateData d;
    // Roll is limited by default, so false can only have come from the block.
    d.rollLimited = false;
    bool ok = false;
    const eDynamicModelLookAtTemplate* t = Read(d, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(t->headingLimited);
    EXPECT_FALSE(t->rollLimited);
    // The vectors hold heading in x, pitch in y and roll in z, for the angles as well as the
    // speeds and times.
    EXPECT_EQ(t->minAngles.x, -90.0f);
    EXPECT_EQ(t->maxAngles.x, 90.0f);
    EXPECT_EQ(t->minAngles.y, -45.0f);
    EXPECT_EQ(t->maxAngles.y, 45.0f);
    EXPECT_EQ(t->minAngles.z, -10.0f);
    EXPECT_EQ(t->maxAngles.z, 10.0f);
    EXPECT_EQ(t->maxSpeed.x, 180.0f);
    EXPECT_EQ(t->maxSpeed.z, 45.0f);
    EXPECT_EQ(t->accelTime.y, 0.5f);
    EXPECT_EQ(t->accelTime.z, 0.75f);
    EXPECT_EQ(t->decelTime.x, 1.0f);
    EXPECT_EQ(t->decelTime.z, 1.5f);
    EXPECT_TRUE(t->UsesHeading() && t->UsesPitch() && t->UsesRoll());
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(eDynamicModelLookAtTemplateTest, VersionTwoTurnsTheResponseIntoSpeedsAndTimes) {
    // Response 0.25: 30 x 360 x 0.75 = 8100 degrees per second, 0.5 x 0.25 = 0.125 s.
    LookAtTemplateData d;
    d.version = 2;
    // A single value feeds both axes: the factor 0.75 in the speed is 1 - 0.25, and the same time
    // serves for speeding up and slowing down.
    d.response = 0.25f;
    bool ok = false;
    const eDynamicModelLookAtTemplate* t = Read(d, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(t->maxSpeed.x, 8100.0f);
    EXPECT_FLOAT_EQ(t->maxSpeed.y, 8100.0f);
    EXPECT_FLOAT_EQ(t->accelTime.x, 0.125f);
    EXPECT_FLOAT_EQ(t->accelTime.y, 0.125f);
    EXPECT_FLOAT_EQ(t->decelTime.x, 0.125f);
    EXPECT_FLOAT_EQ(t->decelTime.y, 0.125f);
    EXPECT_EQ(t->minAngles.y, -45.0f);
    // Roll is not stored: it keeps its defaults and is not driven.
    EXPECT_TRUE(t->rollLimited);
    EXPECT_EQ(t->minAngles.z, 0.0f);
    // The 0.125 s worked out for heading and pitch must not spill over into roll, which stays at
    // 0.5.
    EXPECT_EQ(t->accelTime.z, 0.5f);
    EXPECT_FALSE(t->UsesRoll());
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(eDynamicModelLookAtTemplateTest, VersionTwoAxesWithEqualLimitsAreNotDriven) {
    const struct {
        bool headingLimited;
        float heading, pitch;  // both limits
        bool usesHeading, usesPitch;
    } rows[] = {
        {true, 30.0f, 10.0f, false, false},
        // Unlimited heading wraps, so equal limits do not stop it.
        {false, 30.0f, 10.0f, true, false},
    };
    for (const auto& r : rows) {
        LookAtTemplateData d;
        d.version = 2;
        d.response = 0.25f;
        d.headingLimited = r.headingLimited;
        // Setting both limits to one value leaves the axis no range to turn through.
        d.heading[0] = d.heading[1] = r.heading;
        d.pitch[0] = d.pitch[1] = r.pitch;
        bool ok = false;
        const eDynamicModelLookAtTemplate* t = Read(d, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(t->UsesHeading(), r.usesHeading);
        EXPECT_EQ(t->UsesPitch(), r.usesPitch);
        // The response of 0.25 would otherwise give 8100. With equal limits the conversion leaves
        // the speed at 0, and that goes with the axis not being driven.
        EXPECT_EQ(t->maxSpeed.y, 0.0f);
    }
}

TEST_F(eDynamicModelLookAtTemplateTest, OtherVersionsAreSkippedAndKeepTheDefaults) {
    // The neighbours on either side of the two accepted versions, 2 and 3.
    for (uint32_t version : {1u, 4u}) {
        SCOPED_TRACE(version);
        LookAtTemplateData d;
        d.version = version;
        bool ok = true;
        const eDynamicModelLookAtTemplate* t = Read(d, &ok);
        EXPECT_FALSE(ok);
        // An accepted version 3 block from this fixture gives 180 here and -90 for the angle
        // below, so the zeros show that neither was taken from the block.
        EXPECT_EQ(t->maxSpeed.x, 0.0f);
        EXPECT_EQ(t->minAngles.x, 0.0f);
        EXPECT_TRUE(sentinelFollows);
    }
}

TEST_F(eDynamicModelLookAtTemplateTest, NameAndCopies) {
    bool ok = false;
    // The temporary lives until the end of this statement, so the writer lambda can still refer to
    // it while the block is written.
    eDynamicModelLookAtTemplate* t = Read(LookAtTemplateData(), &ok);
    ASSERT_TRUE(ok);
    t->name = cName("head");
    // Filled beforehand so that a missing terminator shows: the text would then read "headxxxx".
    char text[cName::kSize] = "xxxxxxxx";
    t->GetName(text);
    EXPECT_STREQ(text, "head");
    eDynamicModelLookAtTemplate copy(nullptr);
    copy.AssignCopy(t);
    EXPECT_EQ(copy.name, cName("head"));
    // This speed and the time below came from the block, so the copy has to carry the values read
    // and not just the name set by hand.
    EXPECT_EQ(copy.maxSpeed.z, 45.0f);
    EXPECT_EQ(copy.decelTime.y, 1.25f);
}

}  // namespace
