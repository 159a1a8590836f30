// Sound effects with their tracks and graph configurations, and sound graphs: the
// blocks and their versions, the reset of derived state, length estimates and
// streaming status over nested effects, random-selection memory, the attenuation
// curves, copies and reference visits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "audio/eSound.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundGraph.h"
#include "audio/eSoundGroup.h"
#include "audio/eSoundTrack.h"
#include "math/eGraphObject.h"
#include "tests/audio/SoundAssetFixture.h"

namespace {

using fixture::SoundAssetTest;

TEST(eSoundEffectTypes, Records) {
    struct Case {
        const cType* type;
        unsigned int id;
        const cType* parent;
        const char* name;
        const char* directory;
        const char* extension;
        bool abstract;
    };
    // Effects and graphs are assets with a directory and extension of their own. Tracks and graph
    // configurations have neither, as they are stored inside an effect's block.
    const Case cases[] = {
        {eSoundEffect::Type(), 776, cObject::Type(), "Sound Effect", "SoundEffects", "sfx", false},
        {eSoundGraph::Type(), 777, cObject::Type(), "Sound Graph", "SoundGraphs", "sgr", false},
        {eSoundTrack::Type(), 772, cBase::Type(), "Sound Track", nullptr, nullptr, true},
        {eSoundTrackData::Type(), 773, eSoundTrack::Type(), "Sound Track Data", nullptr, nullptr, false},
        {eSoundTrackEffect::Type(), 774, eSoundTrack::Type(), "Sound Track Effect", nullptr, nullptr, false},
        {eSoundGraphConfig::Type(), 779, cBase::Type(), "Sound Graph Config", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cType::GetTypeFromId(c.id), c.type) << c.name;
        EXPECT_EQ(c.type->GetParent(), c.parent) << c.name;
        EXPECT_STREQ(c.type->GetFriendlyName(), c.name);
        // EXPECT_STREQ treats two null pointers as equal but a null and an empty string as
        // different, so the rows with nullptr demand that there is no directory at all.
        EXPECT_STREQ(c.type->GetDataDirectory(), c.directory) << c.name;
        EXPECT_STREQ(c.type->GetFileExtension(), c.extension) << c.name;
        EXPECT_EQ(c.type->IsAbstract(), c.abstract) << c.name;
    }
    EXPECT_TRUE(eSoundEffect::Type()->IsExternal());
    EXPECT_TRUE(eSoundGraph::Type()->IsExternal());
    EXPECT_EQ(cType::GetTypeFromId(778), eSoundEffectGroup::Type());
    EXPECT_EQ(cType::GetTypeFromId(775), eSoundGraphGroup::Type());
}

class SoundEffectTest : public SoundAssetTest {
protected:
    // Wraps a single block in a complete asset file, so the loader meets it as it would a real
    // asset. The overload for graphs does the same, and the argument's type picks the writer.
    static std::vector<uint8_t> File(const sound::SoundEffect& e) {
        return sound::AssetFile([&](fixture::DataFileWriter& w) { sound::WriteSoundEffectBlock(w, e); });
    }
    static std::vector<uint8_t> File(const sound::SoundGraph& g) {
        return sound::AssetFile([&](fixture::DataFileWriter& w) { sound::WriteSoundGraphBlock(w, g); });
    }
    // With null data the track's target keeps its default, which gives a track that has delays but
    // no sound. Delays are in seconds.
    static sound::SoundTrack DataTrack(const cObject* data, float delayMin = 0.0f, float delayMax = 0.0f) {
        sound::SoundTrack t;
        if (data) t.target = RefTo(data);
        t.delayMin = delayMin;
        t.delayMax = delayMax;
        return t;
    }
    // Takes an id instead of an object, so a track can name an effect that is loaded later,
    // contains the track itself or does not exist at all. The type id and version are replaced
    // because the default record describes a data track.
    static sound::SoundTrack EffectTrack(const cGUID& effect) {
        sound::SoundTrack t;
        t.typeId = sound::kSoundTrackEffectId;
        t.version = 1;
        t.target = {sound::kSoundEffectId, effect.a, effect.b};
        return t;
    }
    eSoundGraph* Graph(int input) {
        eSoundGraph* g = Make<eSoundGraph>();
        g->nInput = input;
        return g;
    }
    // Writes the record to a file and loads it back, so the tests see an effect after its fields
    // are read and its derived state is reset. The optional id lets other records refer to the
    // effect before it exists.
    eSoundEffect* Effect(const sound::SoundEffect& e, bool* read = nullptr, cGUID guid = cGUID()) {
        return Load<eSoundEffect>(File(e), read, guid);
    }
    eSoundEffect* Effect(const std::vector<sound::SoundTrack>& tracks, int playMode = 0, cGUID guid = cGUID()) {
        sound::SoundEffect e;
        e.tracks = tracks;
        e.playMode = playMode;
        return Effect(e, nullptr, guid);
    }
};

TEST_F(SoundEffectTest, EveryFieldIsReadInFileOrder) {
    eSoundGroup* group = Make<eSoundGroup>();
    eSoundDataMap* data = MakeData(1);
    eSoundGraph* graph = Graph(eSoundGraph::kInputParam0);
    // The id is drawn first because both the nested effect and the track that refers to it need
    // the same one.
    const cGUID nestedId = NextGuid();
    eSoundEffect* nested = Make<eSoundEffect>(nestedId);
    sound::SoundEffect e;
    e.flags = eSoundEffect::kRepeat | eSoundEffect::kDry;
    e.tracks = {DataTrack(data, 0.25f, 0.75f), EffectTrack(nestedId)};
    e.tracks[1].volume = 0.5f;
    e.playMode = 2;
    e.priority = 7;
    e.paramDefaults = {0.5f, -1.0f, 3.0f};
    e.paramTimes = {60, 600, 0};
    sound::SoundGraphConfig config;
    config.trackMask = 0x5;
    config.graph = RefTo(graph);
    // The second configuration is left at its defaults, to show that one without a graph still
    // takes its place in the list, with a track mask that selects all 32 tracks.
    e.configs = {config, sound::SoundGraphConfig{}};
    e.inner = 2.0f;
    e.outer = 30.0f;
    e.centreMix = -0.5f;
    e.curve = 3;
    e.group = RefTo(group);
    e.pan = {10.0f, -10.0f};
    e.dist = {0.25f};
    e.distUnit = 0;
    bool read = false;
    const eSoundEffect* effect = Effect(e, &read);
    ASSERT_TRUE(read);
    EXPECT_STREQ(effect->GetNameRef().Get(), "Effect");
    EXPECT_EQ(effect->nFlags, 0x5u);
    ASSERT_EQ(effect->aTracks.GetSize(), 2);
    // The list holds base track pointers; the dcast checks that the type id in each record led to
    // the right kind of track, in the order of the file.
    const eSoundTrackData* t0 = dcast<const eSoundTrackData*>(effect->aTracks.Get(0));
    const eSoundTrackEffect* t1 = dcast<const eSoundTrackEffect*>(effect->aTracks.Get(1));
    ASSERT_NE(t0, nullptr);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t0->hData.Get(), data);
    EXPECT_EQ(t0->vDelay.x, 0.25f);
    EXPECT_EQ(t0->vDelay.y, 0.75f);
    // Loaded tracks must point back to the effect that holds them.
    EXPECT_EQ(t0->GetOwner(), effect);
    EXPECT_EQ(t1->hEffect.Get(), nested);
    EXPECT_EQ(t1->fVolume, 0.5f);
    EXPECT_EQ(effect->nPlayMode, 2);
    EXPECT_EQ(effect->nPriority, 7);
    ASSERT_EQ(effect->aParamDefaults.GetSize(), 3);
    EXPECT_EQ(effect->aParamDefaults[1], -1.0f);
    ASSERT_EQ(effect->aParamTimes.GetSize(), 3);
    EXPECT_EQ(static_cast<int>(effect->aParamTimes[0]), 60);
    EXPECT_EQ(static_cast<int>(effect->aParamTimes[1]), 600);
    ASSERT_EQ(effect->aGraphConfigs.GetSize(), 2);
    EXPECT_EQ(effect->aGraphConfigs.Get(0)->nTrackMask, 0x5u);
    EXPECT_EQ(effect->aGraphConfigs.Get(0)->hGraph.Get(), graph);
    EXPECT_EQ(effect->aGraphConfigs.Get(1)->nTrackMask, 0xFFFFFFFFu);
    EXPECT_TRUE(effect->aGraphConfigs.Get(1)->hGraph.IsNull());
    EXPECT_EQ(effect->fInnerRadius, 2.0f);
    EXPECT_EQ(effect->fOuterRadius, 30.0f);
    EXPECT_EQ(effect->fCentreMix, -0.5f);
    EXPECT_EQ(effect->eCurve, eSoundEffect::kCurveQuartic);
    EXPECT_EQ(effect->hGroup.Get(), group);
    ASSERT_EQ(effect->aPanOffsets.GetSize(), 2);
    EXPECT_EQ(effect->aPanOffsets[1], -10.0f);
    ASSERT_EQ(effect->aDistOffsets.GetSize(), 1);
    EXPECT_EQ(effect->aDistOffsets[0], 0.25f);
    EXPECT_EQ(effect->nDistOffsetUnit, 0);
    EXPECT_TRUE(effect->GetFlag(eSoundEffect::kRepeat));
    EXPECT_TRUE(effect->GetFlag(eSoundEffect::kDry));
    EXPECT_FALSE(effect->GetFlag(eSoundEffect::kNonPositional));
}

TEST_F(SoundEffectTest, OnlyVersionFourteenIsRead) {
    for (uint32_t version : {13u, 15u}) {
        sound::SoundEffect e;
        e.version = version;
        e.priority = 9;
        e.tracks = {DataTrack(nullptr)};
        bool read = true;
        // Priority 9 and one track are stored, yet the effect must come back with priority 1 and
        // no tracks, the state it was constructed with. Versions directly below and above 14 are
        // tried, so neither side of the check is open.
        const eSoundEffect* effect = Effect(e, &read);
        EXPECT_FALSE(read) << version;
        EXPECT_EQ(effect->nPriority, 1);
        EXPECT_EQ(effect->aTracks.GetSize(), 0);
    }
}

TEST_F(SoundEffectTest, TheRandomInputFlagComesFromTheGraphsNotTheFile) {
    struct Case {
        int input;
        bool resolves;
        uint32_t fileFlags;
        bool expect;
    };
    // The flag is derived on load. Row three stores 0x10000000 but its graph takes a parameter, so
    // the stored bit must be cleared. In row four the graph is never linked, so there is nothing
    // to take a random input from and the flag stays off.
    const Case cases[] = {{eSoundGraph::kInputRandom, true, 0, true},
                          {eSoundGraph::kInputTime, true, 0, false},
                          {eSoundGraph::kInputParam0, true, 0x10000000u, false},
                          {eSoundGraph::kInputRandom, false, 0, false}};
    for (const Case& c : cases) {
        sound::SoundEffect e;
        e.flags = c.fileFlags;
        sound::SoundGraphConfig config;
        if (c.resolves) config.graph = RefTo(Graph(c.input));
        // An empty configuration comes first, so the search has to step over a null graph and go
        // on to the next entry instead of stopping there.
        e.configs = {sound::SoundGraphConfig{}, config};
        const eSoundEffect* effect = Effect(e);
        EXPECT_EQ(effect->GetFlag(eSoundEffect::kUsesRandomInput), c.expect) << c.input << " " << c.resolves;
    }
}

TEST_F(SoundEffectTest, DistanceOffsetsAreFractionsOfTheInnerRadiusInUnitOne) {
    struct Case {
        uint32_t flags;
        int32_t unit;
        int expectUnit;
        float second;
    };
    // In unit 1 an offset is limited to 1, so 1.7 becomes 1.0 while 0.5 stays. Units 0 and 3 leave
    // 1.7 alone. A non-positional effect is moved to unit 1 whatever the file says, and the limit
    // then applies to it too.
    const Case cases[] = {{0, 1, 1, 1.0f}, {0, 0, 0, 1.7f}, {0, 3, 3, 1.7f}, {eSoundEffect::kNonPositional, 0, 1, 1.0f}};
    for (const Case& c : cases) {
        sound::SoundEffect e;
        e.flags = c.flags;
        e.distUnit = c.unit;
        e.dist = {0.5f, 1.7f};
        const eSoundEffect* effect = Effect(e);
        EXPECT_EQ(effect->nDistOffsetUnit, c.expectUnit);
        ASSERT_EQ(effect->aDistOffsets.GetSize(), 2);
        EXPECT_EQ(effect->aDistOffsets[0], 0.5f);
        EXPECT_EQ(effect->aDistOffsets[1], c.second) << c.flags << " " << c.unit;
    }
}

TEST_F(SoundEffectTest, RandomSelectionMemoryClearsTheBitsOfTracksThatExist) {
    struct Case {
        int tracks;
        unsigned int expect;
    };
    // Bits of existing tracks are 0 and the rest 1: three tracks give 0xFFFFFFF8. From 32 tracks
    // on the mask is 0. That case needs care, since shifting a 32-bit value by 32 is undefined in
    // C++, so a plain shift by the track count would not do.
    for (const Case c : {Case{0, 0xFFFFFFFFu}, Case{3, 0xFFFFFFF8u}, Case{31, 0x80000000u}, Case{32, 0u}, Case{40, 0u}}) {
        sound::SoundEffect e;
        e.tracks.assign(static_cast<size_t>(c.tracks), DataTrack(nullptr));
        const eSoundEffect* effect = Effect(e);
        ASSERT_EQ(effect->aTracks.GetSize(), c.tracks);
        // The starting value already has its lowest three bits clear, so with three tracks, merely
        // masking it would leave 0x12345678. The mask has to be written afresh. The write goes
        // through a const pointer, so this member must stay mutable.
        effect->nRandomPlayed = 0x12345678u;
        effect->ClearRandomTracksPlayed();
        EXPECT_EQ(effect->nRandomPlayed, c.expect) << c.tracks << " tracks";
    }
}

// --- Length estimates and streaming status ---------------------------------------------------

TEST_F(SoundEffectTest, AnEffectWithoutTracksLastsNothingAndIsNotStreamed) {
    // The vector type is spelled out because bare braces would fit both overloads of Effect.
    const eSoundEffect* effect = Effect(std::vector<sound::SoundTrack>{});
    EXPECT_EQ(static_cast<int>(effect->GetLengthEstimate()), 0);
    EXPECT_EQ(effect->QueryStreamedStatus(), 0.0f);
}

// A track lasts its mean delay plus its sound: delays (1, 3) s and 600 ticks make
// 1200 + 600; no delay and 300 ticks make 300.
TEST_F(SoundEffectTest, SequencesAddTheirTracksOthersTakeTheLongest) {
    eSoundDataMap* second = MakeData(1, 600, true);
    eSoundDataMap* half = MakeData(2, 300);
    // The third track has no sound, only a fixed delay of 0.5 s, which is 300 ticks at 600 ticks
    // per second. It still counts in the length and as an unstreamed track in the mean.
    const std::vector<sound::SoundTrack> tracks = {DataTrack(second, 1.0f, 3.0f), DataTrack(half),
                                                   DataTrack(nullptr, 0.5f, 0.5f)};
    struct Case {
        int mode;
        int ticks;
    };
    // Mode 0 adds the tracks up: 1800 + 300 + 300 = 2400. The other modes take the longest, 1800,
    // and so does 7, which stands for a value with no meaning of its own.
    for (const Case c : {Case{0, 1800 + 300 + 300}, Case{1, 1800}, Case{2, 1800}, Case{7, 1800}}) {
        const eSoundEffect* effect = Effect(tracks, c.mode);
        EXPECT_EQ(static_cast<int>(effect->GetLengthEstimate()), c.ticks) << "mode " << c.mode;
        // One track of three is streamed, and the play mode makes no difference to that share.
        EXPECT_FLOAT_EQ(effect->QueryStreamedStatus(), 1.0f / 3.0f);
    }
}

TEST_F(SoundEffectTest, RecordsOfOtherKindsLeaveEmptyTracksThatCountForNothing) {
    eSoundDataMap* streamed = MakeData(1, 600, true);
    sound::SoundTrack foreign = DataTrack(nullptr);
    foreign.typeId = sound::kSoundGraphConfigId;  // registered, but not a track
    sound::SoundTrack unknown = DataTrack(nullptr);
    unknown.typeId = 0x7E570001u;
    const eSoundEffect* effect = Effect({foreign, DataTrack(streamed), unknown}, 0);
    ASSERT_EQ(effect->aTracks.GetSize(), 3);
    // The records that make no track leave null entries instead of being dropped, so the valid
    // track stays at index 1. Code that walks the list must therefore allow for null.
    EXPECT_EQ(effect->aTracks.Get(0), nullptr);
    EXPECT_EQ(effect->aTracks.Get(2), nullptr);
    // The sum is divided by the one track that exists, not by the three entries: 1 / 1 and not 1 /
    // 3. This differs from a track without data, which does exist and is counted.
    EXPECT_EQ(effect->QueryStreamedStatus(), 1.0f) << "the mean of the tracks there are";
    EXPECT_EQ(static_cast<int>(effect->GetLengthEstimate()), 600);
    // With no track there at all the mean is 0, not 0 / 0.
    const eSoundEffect* empty = Effect({foreign, unknown}, 0);
    EXPECT_EQ(empty->QueryStreamedStatus(), 0.0f);
    EXPECT_EQ(static_cast<int>(empty->GetLengthEstimate()), 0);
}

// E1 plays 600 ticks then E2; E2 plays 300 ticks then E1. Each counts itself once.
TEST_F(SoundEffectTest, AnEffectNestedInItselfCountsOnce) {
    eSoundDataMap* streamed = MakeData(1, 600, true);
    eSoundDataMap* memory = MakeData(1, 300);
    // Both effects are created empty before either is read, so each file can refer to the other's
    // id and both references resolve.
    eSoundEffect* e1 = Make<eSoundEffect>();
    eSoundEffect* e2 = Make<eSoundEffect>();
    sound::SoundEffect f1, f2;
    f1.playMode = f2.playMode = 0;
    f1.tracks = {DataTrack(streamed), EffectTrack(e2->GetGUID())};
    f2.tracks = {DataTrack(memory), EffectTrack(e1->GetGUID())};
    ASSERT_TRUE(ReadInto(e1, File(f1)));
    ASSERT_TRUE(ReadInto(e2, File(f2)));
    // From e1 the walk adds 600, enters e2 for 300, then meets e1 again and adds 0, so 900 in all.
    // The check against effects already being visited is what ends the recursion.
    EXPECT_EQ(static_cast<int>(e1->GetLengthEstimate()), 600 + 300);
    EXPECT_EQ(static_cast<int>(e2->GetLengthEstimate()), 300 + 600);
    // The status is a mean of means, so the starting point matters. From e1, e2 yields (0 + 0) / 2
    // = 0 and the result is (1 + 0) / 2 = 0.5. From e2, e1 yields (1 + 0) / 2 = 0.5 and the result
    // is (0 + 0.5) / 2 = 0.25.
    EXPECT_FLOAT_EQ(e1->QueryStreamedStatus(), 0.5f) << "mean of 1 and E2's (0 and 0)";
    EXPECT_FLOAT_EQ(e2->QueryStreamedStatus(), 0.25f) << "mean of 0 and E1's (1 and 0)";

    // The shortest loop is an effect whose track names the effect itself. Its id has to be chosen
    // before the load so that the track can carry it. In mode 1 the longest of 300 and 0 is 300.
    const cGUID selfId = NextGuid();
    const eSoundEffect* self = Effect({DataTrack(memory), EffectTrack(selfId)}, 1, selfId);
    EXPECT_EQ(static_cast<int>(self->GetLengthEstimate()), 300);
    EXPECT_EQ(self->QueryStreamedStatus(), 0.0f);
}

TEST_F(SoundEffectTest, ANestedEffectThatDoesNotResolveAddsOnlyTheDelay) {
    // This id belongs to no object, so the reference stays unresolved. The delay of 1 s still
    // counts as 600 ticks and the streamed share is 0.
    sound::SoundTrack missing = EffectTrack(cGUID(0x0BADF00Du, 1));
    missing.delayMin = missing.delayMax = 1.0f;
    const eSoundEffect* effect = Effect({missing}, 0);
    EXPECT_EQ(static_cast<int>(effect->GetLengthEstimate()), 600);
    EXPECT_EQ(effect->QueryStreamedStatus(), 0.0f);
}

// --- Attenuation curves ------------------------------------------------------------------------

TEST(eSoundAttenuation, TheFiveCurves) {
    using C = eSoundEffect::eAttenuationCurve;
    struct Case {
        int curve;
        float t;
        double expect;
    };
    // With t as the fraction of the way from inner to outer radius, curve 1 is 1 - t, curve 2 is 1
    // - t², curve 3 is 1 - t⁴ and curve 4 is e to the power -10t. At t = 0.5 the first three give
    // 0.5, 0.75 and 0.9375. Numbers outside 0 to 4 give no attenuation, even at the outer radius.
    const Case cases[] = {
        {0, 0.5f, std::pow(10.0, -4.8)},  // -48 dB
        {1, 0.5f, 0.5},
        {2, 0.5f, 0.75},
        {3, 0.5f, 0.9375},
        {4, 0.5f, std::exp(-5.0)},
        {0, 0.0f, 1.0},
        {1, 1.0f, 0.0},
        {4, 1.0f, std::exp(-10.0)},
        {0, 1.0f, std::pow(10.0, -9.6)},  // -96 dB, the floor, still above silence
        {5, 0.5f, 1.0},
        {-1, 1.0f, 1.0},
    };
    const float inner = 5.0f, outer = 45.0f;
    for (const Case& c : cases) {
        // Turns the fraction back into a distance: t = 0.5 lies at 5 + 0.5 * 40 = 25.
        const float d = inner + c.t * (outer - inner);
        const float g = eSound::CalcAttenuation(d, inner, outer, static_cast<C>(c.curve));
        // The tolerance grows with the expected value, so results near 1 and results near 0.00001
        // are both held closely. The small constant is needed where the expected value is 0, as
        // for curve 1 at t = 1.
        EXPECT_NEAR(g, c.expect, c.expect * 1e-5 + 1e-9) << "curve " << c.curve << " at t = " << c.t;
    }
    // At or inside the inner radius the gain is exactly 1 for each curve, including the unknown
    // number 5, so equality is used here in place of a tolerance. Distance 5 tests the boundary
    // itself.
    for (int curve = 0; curve <= 5; ++curve) {
        EXPECT_EQ(eSound::CalcAttenuation(3.0f, inner, outer, static_cast<C>(curve)), 1.0f) << curve;
        EXPECT_EQ(eSound::CalcAttenuation(5.0f, inner, outer, static_cast<C>(curve)), 1.0f) << curve;
    }
}

// --- Tracks --------------------------------------------------------------------------------

TEST_F(SoundEffectTest, DelaysInTicksAndRangesInSeconds) {
    sound::SoundTrack ticks = DataTrack(nullptr);
    // Base version 2 stores a single delay in ticks. It is converted to seconds and fills both
    // ends of the range: 300 / 600 = 0.5.
    ticks.baseVersion = 2;
    ticks.delayTicks = 300;
    sound::SoundTrack backwards = DataTrack(nullptr, 2.0f, 1.0f);
    eSoundEffect* effect = Effect({ticks, backwards});
    const eSoundTrack* a = effect->aTracks.Get(0);
    eSoundTrack* b = effect->aTracks.Get(1);
    EXPECT_EQ(a->vDelay.x, 0.5f);
    EXPECT_EQ(a->vDelay.y, 0.5f);
    EXPECT_EQ(b->vDelay.x, 1.0f);
    EXPECT_EQ(b->vDelay.y, 2.0f);
    // It is the effect's reset that orders the range; the track's own only when asked.
    b->vDelay.Set(2.0f, 1.0f);
    b->Reset(&pool, false);
    EXPECT_EQ(b->vDelay.x, 2.0f);
    effect->Reset(&pool, false);
    EXPECT_EQ(b->vDelay.x, 1.0f);
    EXPECT_EQ(b->vDelay.y, 2.0f);
}

TEST_F(SoundEffectTest, AStartDelayIsDrawnFromTheRange) {
    // The first range has equal ends, so its draw is fixed at 0.5 s or 300 ticks. The second
    // allows 600 to 1200 ticks, with both ends included.
    const eSoundEffect* effect = Effect({DataTrack(nullptr, 0.5f, 0.5f), DataTrack(nullptr, 1.0f, 2.0f)});
    EXPECT_EQ(static_cast<int>(effect->aTracks.Get(0)->GetStartDelay()), 300);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        const int d = effect->aTracks.Get(1)->GetStartDelay();
        EXPECT_GE(d, 600);
        EXPECT_LE(d, 1200);
        seen.insert(d);
    }
    // There are 601 possible tick values, so 200 draws giving more than 20 different ones is a
    // loose limit that random chance will hardly miss, but a draw rounded to whole seconds, with
    // two values at most, would fail.
    EXPECT_GT(seen.size(), 20u) << "draws spread over the range";
}

// Version 10 carries one more word after the flags; read with the wrong layout,
// every field after it would shift.
TEST_F(SoundEffectTest, DataTrackVersionsTenAndEleven) {
    eSoundDataMap* data = MakeData(2);
    for (uint32_t version : {10u, 11u}) {
        sound::SoundTrack t = DataTrack(data);
        t.version = version;
        // The bits add up to 0x4E. Bit 0x10, which says that the track has its own pan offsets, is
        // left out so that the last check has a flag to find clear.
        t.flags = 0x2 | 0x4 | 0x8 | 0x40;
        // The extra word gets a value unlike the fields after it. If version 10 did not skip it,
        // it would appear as the routing mode, and the later fields would be off by one word.
        t.oldWord = 0x7777;
        t.routing = 1;
        t.centreMix = 0.25f;
        t.lfeLevel = 0.5f;
        t.inner = 3.0f;
        t.outer = 12.0f;
        t.curve = 4;
        t.distUnit = 0;
        const eSoundEffect* effect = Effect({t});
        const eSoundTrackData* track = dcast<const eSoundTrackData*>(effect->aTracks.Get(0));
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->nFlags, 0x4Eu);
        EXPECT_EQ(track->nRoutingMode, eSoundTrackData::kRouteLfeOnly) << version;
        EXPECT_EQ(track->fCentreMix, 0.25f);
        EXPECT_EQ(track->fLfeLevel, 0.5f);
        EXPECT_EQ(track->fInnerRadius, 3.0f);
        EXPECT_EQ(track->fOuterRadius, 12.0f);
        EXPECT_EQ(track->eCurve, eSoundEffect::kCurveExponential);
        EXPECT_EQ(track->nDistOffsetUnit, 0);
        EXPECT_TRUE(track->GetFlag(eSoundTrackData::kOwnCentreMix));
        EXPECT_FALSE(track->GetFlag(eSoundTrackData::kOwnPanOffsets));
    }
    // Versions on either side of the supported pair still leave a track object in the list, but
    // with its volume at the default 1.0 instead of the stored 0.5.
    for (uint32_t version : {9u, 12u}) {
        sound::SoundTrack t = DataTrack(data);
        t.version = version;
        t.volume = 0.5f;
        const eSoundEffect* effect = Effect({t});
        ASSERT_NE(effect->aTracks.Get(0), nullptr);
        EXPECT_EQ(effect->aTracks.Get(0)->fVolume, 1.0f) << "version " << version << " is not read";
    }
}

TEST_F(SoundEffectTest, OwnedOffsetsAreSizedToTheChannels) {
    eSoundDataMap* stereo = MakeData(2);
    eSoundDataMap* mono = MakeData(1);
    eSoundDataMap* huge = MakeData(1000);
    struct Case {
        eSoundDataMap* data;
        uint32_t flags;
        std::vector<float> pan, dist;
        std::vector<float> expectPan, expectDist;
    };
    // Flag 0x10 keeps pan offsets and 0x20 distance offsets; without the flag a stored list is
    // emptied. Too few values are replaced by defaults, so the stored 7 is lost and stereo gets 45
    // and -45. Too many are cut, so mono keeps only 10. No data means no channels and empty lists,
    // and 1000 channels are limited to 6 offsets.
    const std::vector<Case> cases = {
        {stereo, 0x10, {}, {}, {45.0f, -45.0f}, {}},
        {stereo, 0x20, {}, {}, {}, {0.0f, 0.0f}},
        {stereo, 0x30, {10.0f, 20.0f}, {1.0f, 2.0f}, {10.0f, 20.0f}, {1.0f, 2.0f}},
        {stereo, 0x10, {7.0f}, {}, {45.0f, -45.0f}, {}},
        {mono, 0x30, {10.0f, 20.0f}, {3.0f, 4.0f}, {10.0f}, {3.0f}},
        {stereo, 0x00, {10.0f, 20.0f}, {1.0f, 2.0f}, {}, {}},
        {nullptr, 0x30, {10.0f}, {1.0f}, {}, {}},
        {huge, 0x20, {}, {}, {}, {0, 0, 0, 0, 0, 0}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        sound::SoundTrack t = DataTrack(c.data);
        t.flags = c.flags;
        t.pan = c.pan;
        t.dist = c.dist;
        const eSoundEffect* effect = Effect({t});
        const eSoundTrackData* track = dcast<const eSoundTrackData*>(effect->aTracks.Get(0));
        ASSERT_NE(track, nullptr);
        // The size is asserted before the values are compared, so the loop cannot index past the
        // end of a list that came out too short.
        ASSERT_EQ(track->aPanOffsets.GetSize(), static_cast<int>(c.expectPan.size())) << "case " << i;
        for (size_t k = 0; k < c.expectPan.size(); ++k) EXPECT_EQ(track->aPanOffsets[static_cast<int>(k)], c.expectPan[k]);
        ASSERT_EQ(track->aDistOffsets.GetSize(), static_cast<int>(c.expectDist.size())) << "case " << i;
        for (size_t k = 0; k < c.expectDist.size(); ++k)
            EXPECT_EQ(track->aDistOffsets[static_cast<int>(k)], c.expectDist[k]);
    }
}

TEST_F(SoundEffectTest, TrackNamesAreThoseOfWhatTheyPlay) {
    eSoundDataMap* data = MakeData(1);
    data->SetName("Footstep");
    const cGUID nestedId = NextGuid();
    eSoundEffect* nested = Make<eSoundEffect>(nestedId);
    nested->SetName("Rain");
    const eSoundEffect* effect = Effect({DataTrack(data), EffectTrack(nestedId), DataTrack(nullptr)});
    // GetName writes into the caller's buffer, so the buffer needs the full size of a name.
    // Reusing it for all three tracks means that each call has to overwrite what the one before it
    // left.
    char name[cName::kSize];
    effect->aTracks.Get(0)->GetName(name);
    EXPECT_STREQ(name, "Footstep");
    effect->aTracks.Get(1)->GetName(name);
    EXPECT_STREQ(name, "Rain");
    effect->aTracks.Get(2)->GetName(name);
    EXPECT_STREQ(name, "<none>");
}

TEST_F(SoundEffectTest, ACopyIsDeepAndVisitingReachesEverythingReferenced) {
    eSoundGroup* group = Make<eSoundGroup>();
    eSoundDataMap* data = MakeData(2);
    eSoundGraph* graph = Graph(eSoundGraph::kInputRandom);
    eDataGraphObject* curve = Make<eDataGraphObject>();
    // The curve is linked straight into the graph object after it was made. It lies one step
    // further than the effect's own references, so the visit below has to pass through the graph
    // to reach it.
    graph->hGraph = curve;
    const cGUID nestedId = NextGuid();
    eSoundEffect* nested = Make<eSoundEffect>(nestedId);
    sound::SoundEffect e;
    e.tracks = {DataTrack(data, 1.0f, 2.0f), EffectTrack(nestedId)};
    // The track owns its pan offsets but stores none, so loading fills in one for each of the two
    // channels. The copy is later expected to have both.
    e.tracks[0].flags = 0x10;
    sound::SoundGraphConfig config;
    config.graph = RefTo(graph);
    config.trackMask = 2;
    e.configs = {config};
    e.group = RefTo(group);
    e.paramTimes = {30, 60};
    const eSoundEffect* source = Effect(e);

    eSoundEffect* copy = Make<eSoundEffect>();
    copy->AssignCopy(source);
    ASSERT_EQ(copy->aTracks.GetSize(), 2);
    EXPECT_NE(copy->aTracks.Get(0), source->aTracks.Get(0)) << "tracks are copied, not shared";
    // A copied track must belong to the copy; if it kept the source as its owner, it would refer
    // to an effect that may be deleted first.
    EXPECT_EQ(copy->aTracks.Get(0)->GetOwner(), copy);
    const eSoundTrackData* t = dcast<const eSoundTrackData*>(copy->aTracks.Get(0));
    ASSERT_NE(t, nullptr);
    // What the tracks and configurations refer to stays shared: the copy's track leads to the same
    // sound data object as the source's, though the track itself is a new one.
    EXPECT_EQ(t->hData.Get(), data);
    EXPECT_EQ(t->vDelay.y, 2.0f);
    EXPECT_EQ(t->aPanOffsets.GetSize(), 2);
    EXPECT_EQ(dcast<const eSoundTrackEffect*>(copy->aTracks.Get(1))->hEffect.Get(), nested);
    ASSERT_EQ(copy->aGraphConfigs.GetSize(), 1);
    EXPECT_NE(copy->aGraphConfigs.Get(0), source->aGraphConfigs.Get(0));
    EXPECT_EQ(copy->aGraphConfigs.Get(0)->nTrackMask, 2u);
    EXPECT_EQ(copy->aParamTimes.GetSize(), 2);
    EXPECT_EQ(copy->hGroup.Get(), group);
    EXPECT_TRUE(copy->GetFlag(eSoundEffect::kUsesRandomInput));

    std::set<cBase*> reached;
    // The callback captures nothing and reaches the set through the user pointer. Since a set
    // holds an object once, the test shows that each was reached but not how many times it was
    // reported.
    copy->VisitReferences(
        0x80000, nullptr, [](cBase*, cBase* to, void* user) { static_cast<std::set<cBase*>*>(user)->insert(to); },
        &reached, 0);
    // The copy itself is in the list, so the visit has to report the object it starts from as well
    // as its tracks, its configuration and what these refer to.
    for (cBase* expected : std::vector<cBase*>{copy, copy->aTracks.Get(0), copy->aTracks.Get(1), data, nested,
                                               copy->aGraphConfigs.Get(0), graph, curve, group})
        EXPECT_EQ(reached.count(expected), 1u);
}

// --- Graphs --------------------------------------------------------------------------------

TEST_F(SoundEffectTest, AGraphOfTheCurrentVersion) {
    eDataGraphObject* curve = Make<eDataGraphObject>();
    sound::SoundGraph g;
    // The two bits make 0xA. One of them is the release flag checked below, while the boost flag
    // is among those left clear.
    g.flags = 0x2 | 0x8;
    g.input = 13;
    g.output = 14;
    g.curve = RefTo(curve);
    bool read = false;
    const eSoundGraph* graph = Load<eSoundGraph>(File(g), &read);
    ASSERT_TRUE(read);
    EXPECT_EQ(graph->nFlags, 0xAu);
    EXPECT_TRUE(graph->GetFlag(eSoundGraph::kRelease));
    EXPECT_FALSE(graph->GetFlag(eSoundGraph::kBoost));
    EXPECT_EQ(graph->nInput, eSoundGraph::kInputDopplerSpeed);
    EXPECT_EQ(graph->nOutput, eSoundGraph::kOutputPan);
    EXPECT_EQ(graph->hGraph.Get(), curve);
}

// Before version 5 one parameter input had its index beside it: old 0 is parameter
// p (input p + 3); old 1, 2 and 3 are now 0, 1 and 2.
TEST_F(SoundEffectTest, OldGraphsRenumberTheirInput) {
    eDataGraphObject* curve = Make<eDataGraphObject>();
    struct Case {
        int oldInput;
        int param;
        int input;
    };
    // The columns are old input, parameter and new input. Old 0 with parameter 2 becomes 2 + 3 =
    // 5. For old 1 to 3 the parameter is ignored and the number drops by one, so 3 becomes 2.
    // Higher numbers such as 13 stay as they are.
    for (const Case c : {Case{0, 2, 5}, Case{0, 0, 3}, Case{3, 2, 2}, Case{2, 2, 1}, Case{1, 2, 0}, Case{13, 2, 13}}) {
        sound::SoundGraph g;
        g.version = 4;
        g.input = c.oldInput;
        g.param = c.param;
        g.output = 1;
        g.curve = RefTo(curve);
        bool read = false;
        const eSoundGraph* graph = Load<eSoundGraph>(File(g), &read);
        ASSERT_TRUE(read);
        EXPECT_EQ(graph->nInput, c.input) << "old " << c.oldInput << ", parameter " << c.param;
        EXPECT_EQ(graph->nOutput, 1);
        EXPECT_EQ(graph->hGraph.Get(), curve);
    }
}

// Graphs before version 4 have no curve; before version 3 an unused word comes
// first. A graph read after one in the same file shows the layout was followed.
TEST_F(SoundEffectTest, GraphsBeforeVersionFourHaveNoCurve) {
    for (uint32_t version : {1u, 2u, 3u}) {
        sound::SoundGraph g;
        g.version = version;
        g.input = 1;
        g.output = 2;
        g.oldWord = 0xDEAD;
        // The second graph uses the default version and is read from wherever the first one
        // stopped. If the first read a word too many or too few, the second would not come out
        // with input 7.
        sound::SoundGraph next;
        next.input = 7;
        eSoundGraph* a = Make<eSoundGraph>();
        eSoundGraph* b = Make<eSoundGraph>();
        disc.Write("Assets/graphs.bin", sound::AssetFile([&](fixture::DataFileWriter& w) {
                       sound::WriteSoundGraphBlock(w, g);
                       sound::WriteSoundGraphBlock(w, next);
                   }));
        // Both graphs are read by hand from one open file, because the fixture's Load takes only
        // one asset from each file.
        cFile file;
        ASSERT_TRUE(file.Open("/Assets/graphs.bin"));
        EXPECT_TRUE(a->Read(file, &pool));
        EXPECT_TRUE(b->Read(file, &pool));
        file.Close(false);
        EXPECT_TRUE(a->hGraph.IsNull()) << version;
        // The stored input is 1, which is renumbered here as it is for version 4.
        EXPECT_EQ(a->nInput, eSoundGraph::kInputTime);
        EXPECT_EQ(a->nOutput, 2);
        EXPECT_EQ(b->nInput, 7) << "version " << version;
    }
    // These are the nearest versions outside the supported range of 1 to 5. The read has to fail
    // and leave the output at 0, not at the stored 3.
    for (uint32_t version : {0u, 6u}) {
        sound::SoundGraph g;
        g.version = version;
        g.output = 3;
        bool read = true;
        const eSoundGraph* graph = Load<eSoundGraph>(File(g), &read);
        EXPECT_FALSE(read);
        EXPECT_EQ(graph->nOutput, 0);
    }
}

}  // namespace
