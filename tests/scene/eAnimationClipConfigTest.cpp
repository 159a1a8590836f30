// Clip configurations and IK intervals: fields, scaled and total lengths with
// their far ends, pool allocation, and interval times of every version.
#include "scene/eAnimationClipConfig.h"

#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/cEnumeration.h"
#include "core/cReferenceVisitor.h"
#include "scene/eAnimationClip.h"
#include "scene/eAnimationIkInterval.h"
#include "tests/scene/AnimationFixture.h"
#include "tests/support/AnimationOwner.h"

namespace {

using animtest::AnimationTest;
using animtest::Bytes;
using animtest::DataFileWriter;
using fixture::ClipConfigData;
using fixture::IkIntervalData;

// Reads clip configurations and IK intervals from written blocks and checks their lengths, times
// and references. The test constructor registers four clips, whose lengths are in the constants'
// names, so that configurations can name them by GUID. It also points the interval class's static
// hook at tAnimationOwner, which is how an interval reaches its owner's configurations. Intervals
// of versions 1 to 3 store ticks that become fractions of the longest configuration; version 4
// stores the fractions themselves.
const cGUID kClip100(0x7C, 1);
const cGUID kClip200(0x7C, 2);
const cGUID kClip201(0x7C, 3);
const cGUID kClip600(0x7C, 4);

ClipConfigData ClipConfig(const cGUID& clip, float speed, int32_t offset) {
    ClipConfigData c;
    // A GUID whose `a` is zero leaves the clip reference at its default. The tests pass cGUID()
    // for a configuration without a clip.
    if (clip.a) c.clip = {fixture::kAnimationClipTypeId, {clip.a, clip.b}};
    c.speed = speed;
    c.startOffset = offset;
    return c;
}

class eAnimationClipConfigTest : public AnimationTest {
protected:
    eAnimationClipConfigTest() {
        // ReadRegistered is used and not ReadClip, because a configuration can only find a clip
        // that the data set holds under its GUID. The first element spells out std::pair to fix
        // the list's type; the braces after it convert to that.
        for (auto [guid, length] : {std::pair{kClip100, 100}, {kClip200, 200}, {kClip201, 201}, {kClip600, 600}}) {
            fixture::AnimationClipData c;
            c.length = length;
            bool ok = false;
            ReadRegistered<eAnimationClip>(guid, [&](DataFileWriter& w) { fixture::WriteAnimationClip(w, c); }, &ok);
            EXPECT_TRUE(ok);
        }
        // The hook is shared by the whole process, so the old value is kept and the destructor
        // puts it back for tests that run later.
        m_saved = eAnimationIkInterval::s_pGetOwnerClipConfigs;
        eAnimationIkInterval::s_pGetOwnerClipConfigs = tAnimationOwner::GetClipConfigs;
    }
    ~eAnimationClipConfigTest() override { eAnimationIkInterval::s_pGetOwnerClipConfigs = m_saved; }

    eAnimationClipConfig* ReadConfig(const ClipConfigData& c, bool* ok) {
        return ReadBlock<eAnimationClipConfig>([&](DataFileWriter& w) { fixture::WriteClipConfig(w, c); }, ok);
    }
    // An owner holding the configurations (null places for empty ones) and one
    // interval.
    tAnimationOwner* ReadOwner(const std::vector<std::optional<ClipConfigData>>& configs, const IkIntervalData& i,
                               bool* ok) {
        // The count includes empty places, which are written as "no object" so that they stay null
        // places in the owner. The configurations come ahead of the interval, whose ticks are
        // measured against them.
        return ReadBlock<tAnimationOwner>(
            [&](DataFileWriter& w) {
                w.Begin(1).ObjectBlock("Animation");
                w.S32(static_cast<int32_t>(configs.size()));
                for (const auto& c : configs) {
                    if (!c) {
                        w.NoObject();
                        continue;
                    }
                    w.Object(fixture::kClipConfigTypeId);
                    fixture::WriteClipConfig(w, *c);
                }
                w.S32(1).Object(fixture::kIkIntervalTypeId);
                fixture::WriteIkInterval(w, i);
                w.End();
            },
            ok);
    }

private:
    eAnimationIkInterval::cOwnerClipConfigsFn m_saved;
};

TEST_F(eAnimationClipConfigTest, ScaledAndTotalLengths) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The scaled length is clip length times speed with the fraction dropped: 201 x 1.5 = 301.5
    // gives 301. The total adds the start offset: 200 x -0.5 = -100, and 10 more is -90. Without a
    // clip both are 0, and the offset of 10 is not counted.
    const struct {
        const char* what;
        ClipConfigData config;
        int scaled, total;
    } cases[] = {
        {"half speed after an offset", ClipConfig(kClip200, 0.5f, 10), 100, 110},
        {"truncated", ClipConfig(kClip201, 1.5f, 0), 301, 301},
        {"backwards", ClipConfig(kClip200, -0.5f, 10), -100, -90},
        {"no clip", ClipConfig(cGUID(), 2.0f, 10), 0, 0},
        {"past the int range", ClipConfig(kClip600, 1e30f, 0), INT_MAX, INT_MAX},
        {"an offset past the int range", ClipConfig(kClip600, 1.0f, INT_MAX - 100), 600, INT_MAX},
        {"below the int range", ClipConfig(kClip600, -inf, 0), INT_MIN, INT_MIN},
        {"no number", ClipConfig(kClip600, nan, 5), 0, 0},
    };
    // The far ends must clamp, since converting a float outside the int range is undefined in C++.
    // 600 x 1e30 gives INT_MAX. The sum clamps separately: 600 + (INT_MAX - 100) would overflow,
    // so the scaled length stays 600 while the total is INT_MAX. A speed that is not a number
    // makes both 0, offset included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        eAnimationClipConfig* config = ReadConfig(c.config, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(config->GetScaledLength(), c.scaled);
        EXPECT_EQ(config->GetTotalLength(), c.total);
    }
}

TEST_F(eAnimationClipConfigTest, FieldsReadAndCopied) {
    ClipConfigData c = ClipConfig(kClip200, 0.5f, 10);
    c.fadeIn = 30;
    c.fadeOut = 45;
    bool ok = false;
    eAnimationClipConfig* config = ReadConfig(c, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    eAnimationClipConfig* copy = static_cast<eAnimationClipConfig*>(eAnimationClipConfig::New(&pool, nullptr));
    made.push_back(copy);
    copy->AssignCopy(config);
    // The same checks run on the object read and on its copy, so a field left out of AssignCopy
    // shows up. Offset and fade times all differ, so swapped fields fail too.
    for (const eAnimationClipConfig* k : {config, copy}) {
        ASSERT_NE(k->GetClip(), nullptr);
        EXPECT_EQ(k->GetClip()->GetLength(), 200);
        EXPECT_EQ(k->GetStartOffset(), 10);
        EXPECT_EQ(static_cast<int>(k->GetFadeInTime()), 30);
        EXPECT_EQ(static_cast<int>(k->GetFadeOutTime()), 45);
        EXPECT_EQ(k->GetSpeed(), 0.5f);
    }
    std::vector<cBase*> reached;
    // The callback captures nothing, so the vector travels through the user pointer. The clip has
    // to be among the objects reported.
    config->VisitReferences(
        0x00040000u, nullptr,
        [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); }, &reached, 0);
    EXPECT_NE(std::find(reached.begin(), reached.end(), config->GetClip()), reached.end());

    c.version = 2;
    ReadConfig(c, &ok);
    EXPECT_FALSE(ok);
    // The refused block must still be passed over in full, so that the next one is found.
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(eAnimationClipConfigTest, AllocatedFromTheGivenPool) {
    // Taken before the allocation and compared after the delete, so the delete must give back all
    // that the new took from this pool.
    const unsigned int used = pool.GetAllocator()->GetUsedSize();
    // This form of new names the pool, but the plain delete below gets only the address, so the
    // pool must be recoverable from the pointer.
    eAnimationClipConfig* config = new (&pool, __FILE__, __LINE__) eAnimationClipConfig(nullptr);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(config), &pool);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(config) % alignof(eAnimationClipConfig), 0u);
    // A configuration that was never read plays at speed 1, which leaves the clip's length as it
    // is.
    EXPECT_EQ(config->GetSpeed(), 1.0f);
    delete config;
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), used);
}

// --- IK intervals ---------------------------------------------------------------------------------

IkIntervalData Interval(uint32_t version, int32_t start, int32_t end) {
    IkIntervalData i;
    i.version = version;
    i.startTicks = start;
    i.endTicks = end;
    // Set for every version, though older ones do not bring both back: version 1 reads as value -1
    // with the option off, and version 2 has the value but not the option.
    i.value = 0.7f;
    i.option = true;
    return i;
}

TEST_F(eAnimationClipConfigTest, IkIntervalTimesOfEveryVersion) {
    // The longest configuration lasts 120 ticks: 100 after an offset of 20.
    const std::vector<std::optional<ClipConfigData>> configs = {ClipConfig(kClip100, 0.5f, 0), std::nullopt,
                                                                ClipConfig(kClip100, 1.0f, 20)};
    // The tick fields are 0 here, so the expected 0.1 and 0.9 can only come from the stored
    // fractions.
    IkIntervalData v4 = Interval(4, 0, 0);
    v4.start = 0.1f;
    v4.end = 0.9f;
    // The configurations last 100 x 0.5 = 50 and 100 + 20 = 120 ticks, and the longer one is the
    // measure. Ticks 30 and 60 become 30 / 120 = 0.25 and 60 / 120 = 0.5. In version 3, -30 falls
    // below 0 and 600 / 120 = 5 lies above 1, so they clamp to 0 and 1.
    const struct {
        const char* what;
        IkIntervalData data;
        float start, end, value;
        bool option;
    } cases[] = {
        {"version 1", Interval(1, 30, 60), 0.25f, 0.5f, -1.0f, false},
        {"version 2", Interval(2, 30, 60), 0.25f, 0.5f, 0.7f, false},
        {"version 3, clamped", Interval(3, -30, 600), 0.0f, 1.0f, 0.7f, true},
        {"version 4, stored as fractions", v4, 0.1f, 0.9f, 0.7f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        tAnimationOwner* owner = ReadOwner(configs, c.data, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        ASSERT_EQ(owner->intervals.GetSize(), 1);
        const eAnimationIkInterval* interval = owner->intervals.Get(0);
        ASSERT_NE(interval, nullptr);
        EXPECT_FLOAT_EQ(interval->GetInterval().x, c.start);
        EXPECT_FLOAT_EQ(interval->GetInterval().y, c.end);
        EXPECT_EQ(interval->GetValue(), c.value);
        EXPECT_EQ(interval->GetOption(), c.option);
    }
}

TEST_F(eAnimationClipConfigTest, IkIntervalTicksWithoutALengthToMeasureByAreZero) {
    bool ok = false;
    // No configuration lasts: the interval keeps (0, 0).
    tAnimationOwner* owner = ReadOwner({std::nullopt, ClipConfig(cGUID(), 1.0f, 50)}, Interval(2, 30, 60), &ok);
    // The offset of 50 counts for nothing without a clip, so the longest total is 0, and dividing
    // 30 ticks by it would not give a usable time.
    ASSERT_TRUE(ok);
    EXPECT_EQ(owner->intervals.Get(0)->GetInterval().x, 0.0f);
    EXPECT_EQ(owner->intervals.Get(0)->GetInterval().y, 0.0f);
    // An interval whose owner is not an animation.
    eAnimationIkInterval* alone =
        ReadBlock<eAnimationIkInterval>([](DataFileWriter& w) { fixture::WriteIkInterval(w, Interval(2, 30, 60)); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(alone->GetInterval().x, 0.0f);
    EXPECT_EQ(alone->GetInterval().y, 0.0f);
    // The value needs no length to measure by, so it still arrives when the times cannot be worked
    // out.
    EXPECT_EQ(alone->GetValue(), 0.7f);
}

TEST_F(eAnimationClipConfigTest, IkIntervalNamesItsControllerAndRejectsOtherVersions) {
    // An enumeration of two entries, the second the controller.
    bool ok = false;
    // Registered under the GUID that the interval's data names further down, and read before the
    // interval so that the controller resolves.
    cEnumeration* controls = ReadRegistered<cEnumeration>(
        cGUID(0x7E, 1),
        [](DataFileWriter& w) {
            w.Begin(1).ObjectBlock("Controls").S32(2);
            // Both entries have the same name, so only the sub-handle can tell them apart: salt
            // 0x21 at index 0, salt 0x23 at index 1.
            for (uint32_t sub : {0x00210000u, 0x00230001u}) {
                w.Object(170).Begin(2).Begin(1).Name("Leg").End().U32(sub).U8(0).End();
            }
            w.End();
        },
        &ok);
    ASSERT_TRUE(ok);
    IkIntervalData data = Interval(4, 0, 0);
    data.enumeration = {fixture::kEnumerationTypeId, {0x7E, 1}};
    data.entry = 0x00230001u;
    eAnimationIkInterval* interval =
        ReadBlock<eAnimationIkInterval>([&](DataFileWriter& w) { fixture::WriteIkInterval(w, data); }, &ok);
    ASSERT_TRUE(ok);
    // 0x00230001 has to match the second entry in both index and salt to resolve to it.
    EXPECT_EQ(interval->GetController().GetSubObject(0), controls->GetEntry(1));
    std::vector<cBase*> reached;
    interval->VisitReferences(
        0x00040000u, nullptr,
        [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); }, &reached, 0);
    EXPECT_NE(std::find(reached.begin(), reached.end(), controls), reached.end());

    // These lie just outside the accepted versions 1 to 4, one on each side.
    for (uint32_t version : {0u, 5u}) {
        SCOPED_TRACE(version);
        data.version = version;
        ReadBlock<eAnimationIkInterval>([&](DataFileWriter& w) { fixture::WriteIkInterval(w, data); }, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
    }
}

TEST_F(eAnimationClipConfigTest, TruncatedAndBitFlippedOwnersReadSafely) {
    // Built by hand because ReadDamaged needs the bytes themselves, with nothing after the owner's
    // block. One interval stores ticks and the other fractions, so damage reaches both ways of
    // reading times.
    DataFileWriter w;
    w.Begin(1).ObjectBlock("Animation").S32(2).Object(fixture::kClipConfigTypeId);
    fixture::WriteClipConfig(w, ClipConfig(kClip100, 1.0f, 20));
    w.Object(fixture::kClipConfigTypeId);
    fixture::WriteClipConfig(w, ClipConfig(kClip200, 0.5f, 0));
    w.S32(2).Object(fixture::kIkIntervalTypeId);
    fixture::WriteIkInterval(w, Interval(2, 30, 60));
    w.Object(fixture::kIkIntervalTypeId);
    fixture::WriteIkInterval(w, Interval(4, 0, 0));
    w.End();
    const Bytes whole = w.Finish();
    ReadDamaged<tAnimationOwner>(whole, [](const tAnimationOwner* owner) {
        // Damage can leave null places, so each one is checked before use. GetTotalLength goes on
        // to the clip and GetSubObject to the controller's enumeration, so references left by a
        // failed read are followed too.
        for (int i = 0; i < owner->configs.GetSize(); ++i)
            if (const eAnimationClipConfig* c = owner->configs.Get(i)) (void)c->GetTotalLength();
        for (int i = 0; i < owner->intervals.GetSize(); ++i)
            if (const eAnimationIkInterval* k = owner->intervals.Get(i)) (void)k->GetController().GetSubObject(0);
    });
}

}  // namespace
