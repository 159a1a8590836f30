// Mapping a track's channels onto the speakers: the panning arithmetic, offsets and
// radii taken from the track or the effect, placement relative to each listener,
// and the Doppler frequency ratio. Expected gains are worked out by hand from the
// speaker table (headings 45, -45, 0, 135, -135), the linear curve and the
// normalisation over the five panned outputs.
#include <cmath>

#include "tests/audio/RoomSoundFixture.h"

namespace {

using Mapping = fixture::RoomSoundTest;

constexpr float kTol = 1e-5f;
// Linear attenuation at 10 m with radii 5 and 50: 1 - 5 / 45.
constexpr float kAt10 = 0.8888889f;
// A source between two speakers, each at half gain, normalised: 0.5 * sqrt(2).
constexpr float kHalfPair = 0.70710678f;

void ExpectRow(const float* row, const float (&expected)[6]) {
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(row[i], expected[i], kTol) << "output " << i;
}

TEST(eSoundPanning, GainsFromDistanceHeadingAndMixes) {
    const auto linear = eSoundEffect::kCurveLinear;
    const auto panned = eSoundTrackData::kRoutePanned;
    const struct {
        const char* what;
        float d, heading;
        eSoundTrackData::eRoutingMode routing;
        float centreMix, lfe;
        float row[6];
    } cases[] = {
        {"ahead beyond the inner radius", 10, 0, panned, 0, 0, {0, 0, kAt10, 0, 0, 0}},
        {"at the listener every speaker plays", 0, 0, panned, 0, 0,
         {0.4472136f, 0.4472136f, 0.4472136f, 0, 0.4472136f, 0.4472136f}},
        {"the low-frequency output takes its level", 10, 0, panned, 0, 0.5f, {0, 0, kAt10, 0.5f * kAt10, 0, 0}},
        {"routing mode 1 at the inner radius", 5, 0, eSoundTrackData::kRouteLfeOnly, 0, 0.5f, {0, 0, 0, 0.5f, 0, 0}},
        // Before normalisation 0.25, 0.25 and 0.5; k = 1 / sqrt(0.375).
        {"centre mix -0.5 ahead", 10, 0, panned, -0.5f, 0,
         {0.4082483f * kAt10, 0.4082483f * kAt10, 0.8164966f * kAt10, 0, 0, 0}},
        // Heading 20: front left 1 - 25/45, centre 1 - 20/45; the mix moves half of
        // front left into the centre: 0.2222 and 1.0556, normalised.
        {"centre mix +0.5 at 20 degrees", 10, 20, panned, 0.5f, 0,
         {0.2060105f * kAt10, 0, 0.9785498f * kAt10, 0, 0, 0}},
        {"left", 10, 90, panned, 0, 0, {kHalfPair * kAt10, 0, 0, 0, kHalfPair * kAt10, 0}},
        {"right", 10, -90, panned, 0, 0, {0, kHalfPair * kAt10, 0, 0, 0, kHalfPair * kAt10}},
        {"270 degrees is -90", 10, 270, panned, 0, 0, {0, kHalfPair * kAt10, 0, 0, 0, kHalfPair * kAt10}},
        {"-450 degrees is -90", 10, -450, panned, 0, 0, {0, kHalfPair * kAt10, 0, 0, 0, kHalfPair * kAt10}},
        {"behind", 10, 180, panned, 0, 0, {0, 0, 0, 0, kHalfPair * kAt10, kHalfPair * kAt10}},
        {"beyond the outer radius nothing", 60, 0, panned, 0, 0.5f, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float row[6] = {};
        eSoundTrackDataInstance::CalcPanning(c.d, c.heading, 5.0f, 50.0f, c.routing, c.centreMix, c.lfe, linear, row);
        ExpectRow(row, c.row);
    }
}

TEST(eSoundPanning, RowsKeepTheLargerValue) {
    float row[6] = {0.9f, 0, 0.1f, 0, 0, 0};
    eSoundTrackDataInstance::CalcPanning(10, 0, 5, 50, eSoundTrackData::kRoutePanned, 0, 0,
                                         eSoundEffect::kCurveLinear, row);
    ExpectRow(row, {0.9f, 0, kAt10, 0, 0, 0});
}

TEST(eSoundPanning, SpeakerVolumeFallsOverItsWidths) {
    const struct {
        float heading, speaker, lower, higher, proximity, gain;
    } cases[] = {
        {90, 45, 45, 90, 1, 0.5f},         // 45 degrees over the higher width of 90
        {22.5f, 45, 45, 90, 1, 0.5f},      // 22.5 over the lower width of 45
        {-60, 45, 45, 90, 1, 0.0f},        // beyond the width: silent
        {-60, 45, 45, 90, 0.5f, 0.5f},     // half way to the inner radius: half of that fall
        {-170, 170, 90, 90, 1, 0.777778f}, // 20 degrees across the back
        {540, 180, 90, 90, 1, 1.0f},       // 540 wraps to -180, the same direction as 180
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_NEAR(eSoundTrackDataInstance::CalcPanningVolume(c.heading, c.speaker, c.lower, c.higher, c.proximity),
                    c.gain, kTol);
    }
}

// --- Mapping of playing sounds ----------------------------------------------------------------

class PlayedMapping : public Mapping {
protected:
    // A positional sound of one data track at the point, its track instance made.
    eSoundTrackDataInstance* Start(eSound& s, eSoundEffect* e, const mVec3& at) {
        s.ocsLocalToWorld = At(at.x, at.y, at.z);
        s.Play(eSound::ePlayInfo(e, 0));
        return FirstData(s);
    }
    eSoundDataMap* Stereo() {
        const auto pcm = fixture::Sine(441.0, 22050.0, 22050, 8000.0);
        return Load(InMemory({pcm, pcm}));
    }
    eSoundControls Map(eSoundTrackDataInstance* d, std::initializer_list<mOCS> frames) {
        eSoundControls c(true);
        const std::vector<mOCS> f(frames);
        d->CalcMapping(static_cast<int>(f.size()), f.data(), &c);
        return c;
    }
};

TEST_F(PlayedMapping, MonoAheadPlaysFromTheCentre) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f));
    eSound s(nullptr);
    eSoundTrackDataInstance* d = Start(s, e, mVec3(0, 10, 0));
    ASSERT_NE(d, nullptr);
    ExpectRow(Map(d, {mOCS::Identity()}).fSpeakerMatrix[0], {0, 0, kAt10, 0, 0, 0});
    // A listener turned a quarter to the left hears it on the right.
    mOCS turned = mOCS::Identity();
    turned.basis.X = mVec3(0, 1, 0);
    turned.basis.Y = mVec3(-1, 0, 0);
    ExpectRow(Map(d, {turned}).fSpeakerMatrix[0], {0, kHalfPair * kAt10, 0, 0, 0, kHalfPair * kAt10});
}

TEST_F(PlayedMapping, TwoListenersGiveTheLargerGainNotTheSum) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f));
    eSound s(nullptr);
    eSoundTrackDataInstance* d = Start(s, e, mVec3(0, 10, 0));
    // 10 m and 6 m straight ahead: 1 - 5/45 and 1 - 1/45.
    ExpectRow(Map(d, {mOCS::Identity(), At(0, 4, 0)}).fSpeakerMatrix[0], {0, 0, 0.9777778f, 0, 0, 0});
}

TEST_F(PlayedMapping, StereoPairSpreadsAroundTheLineToTheEmitter) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    eSoundTrackData* t = AddData(e, Stereo());
    t->nFlags = eSoundTrackData::kOwnPanOffsets;
    t->Reset(&pool, false);
    ASSERT_EQ(t->aPanOffsets.GetSize(), 2);
    eSound s(nullptr);
    eSoundTrackDataInstance* d = Start(s, e, mVec3(0, 10, 0));
    EXPECT_FLOAT_EQ(d->GetOffsetPan(0), 45.0f);
    EXPECT_FLOAT_EQ(d->GetOffsetPan(1), -45.0f);
    const eSoundControls c = Map(d, {mOCS::Identity()});
    ExpectRow(c.fSpeakerMatrix[0], {kAt10, 0, 0, 0, 0, 0});
    ExpectRow(c.fSpeakerMatrix[1], {0, kAt10, 0, 0, 0, 0});
}

TEST_F(PlayedMapping, AChannelIsTurnedByItsPanOnce) {
    // Listener at the origin facing +Y, emitter 10 m ahead, one mono channel with
    // its own pan and distance offsets (in metres).
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    eSoundTrackData* t = AddData(e, Wave(1.0f));
    t->nFlags = eSoundTrackData::kOwnPanOffsets | eSoundTrackData::kOwnDistOffsets;
    t->nDistOffsetUnit = 0;
    t->Reset(&pool, false);
    ASSERT_EQ(t->aPanOffsets.GetSize(), 1);
    ASSERT_EQ(t->aDistOffsets.GetSize(), 1);
    eSound s(nullptr);
    eSoundTrackDataInstance* d = Start(s, e, mVec3(0, 10, 0));
    ASSERT_NE(d, nullptr);
    // Placed at (-10, 10, 0): 14.142136 m away at heading 45, squarely in the front
    // left speaker; linear fall 1 - (14.142136 - 5) / 45.
    const float diagonal = 0.7968414f;
    const struct {
        const char* what;
        float pan, dist;
        float row[6];
    } cases[] = {
        {"turned left of the emitter", 90, 10, {diagonal, 0, 0, 0, 0, 0}},
        {"turned right of the emitter", -90, 10, {0, diagonal, 0, 0, 0, 0}},
        // Placed at (0, 5, 0), between the listener and the emitter: ahead, at the
        // inner radius, full gain from the centre.
        {"turned back towards the listener", 180, 5, {0, 0, 1, 0, 0, 0}},
        // At the emitter the pan alone turns it: heading 45 at 10 m.
        {"at the emitter", 45, 0, {kAt10, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t->aPanOffsets[0] = c.pan;
        t->aDistOffsets[0] = c.dist;
        ExpectRow(Map(d, {mOCS::Identity()}).fSpeakerMatrix[0], c.row);
    }
}

TEST_F(PlayedMapping, NonPositionalChannelsSitAtTheirOffsets) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence, eSoundEffect::kNonPositional);
    AddData(e, Wave(1.0f));
    e->fInnerRadius = 4.0f;
    e->nDistOffsetUnit = 0;
    e->aDistOffsets.SetSize(1, 0.5f);
    e->Reset(&pool, false);
    eSound s(nullptr);
    // The emitter is far away; only the offsets count, relative to the first listener.
    eSoundTrackDataInstance* d = Start(s, e, mVec3(500, 0, 0));
    EXPECT_FLOAT_EQ(d->GetOffsetDist(0), 2.0f);
    // At half the inner radius every speaker keeps half its fall: 1 at the centre,
    // 0.5 elsewhere, normalised by sqrt(2).
    const float side = 0.35355339f, centre = 0.70710678f;
    ExpectRow(Map(d, {mOCS::Identity(), At(500, 0, 0)}).fSpeakerMatrix[0], {side, side, centre, 0, side, side});
}

TEST_F(PlayedMapping, OffsetsComeFromTheTrackOrTheEffect) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    e->aPanOffsets.SetSize(2, 0.0f);
    e->aPanOffsets[0] = 10.0f;
    e->aPanOffsets[1] = 30.0f;
    e->aDistOffsets.SetSize(1, 0.6f);
    eSoundTrackData* mono = AddData(e, Wave(1.0f));
    eSoundTrackData* own = AddData(e, Stereo());
    own->nFlags = eSoundTrackData::kOwnDistOffsets | eSoundTrackData::kOwnInnerRadius;
    own->fInnerRadius = 8.0f;
    own->aDistOffsets.SetSize(2, 0.5f);
    own->aDistOffsets[1] = 0.25f;
    e->nPlayMode = eSoundEffect::kAll;
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(e, 0));
    auto* m = static_cast<eSoundTrackDataInstance*>(s.root.GetFirstChild());
    auto* st = static_cast<eSoundTrackDataInstance*>(m->GetNextSibling());
    ASSERT_EQ(m->GetDataTrack(), mono);
    ASSERT_EQ(st->GetDataTrack(), own);
    // Two effect offsets for one channel: their mean.
    EXPECT_FLOAT_EQ(m->GetOffsetPan(0), 20.0f);
    // The effect's 0.6 of its inner radius 5.
    EXPECT_FLOAT_EQ(m->GetOffsetDist(0), 3.0f);
    EXPECT_FLOAT_EQ(m->GetCullRadius(), 53.0f);
    // The track's own offsets, of its own inner radius.
    EXPECT_FLOAT_EQ(st->GetOffsetDist(0), 4.0f);
    EXPECT_FLOAT_EQ(st->GetOffsetDist(1), 2.0f);
    EXPECT_FLOAT_EQ(st->GetCullRadius(), 54.0f);
    // In metres when the track does not own its inner radius.
    own->nFlags = eSoundTrackData::kOwnDistOffsets;
    EXPECT_FLOAT_EQ(st->GetOffsetDist(0), 0.5f);
    // Owned offsets left empty (data that resolved after the reset) are none at all.
    own->aDistOffsets.RemoveAll();
    EXPECT_EQ(st->GetOffsetDist(0), 0.0f);
    EXPECT_EQ(st->GetOffsetDist(1), 0.0f);
    const eSoundControls c = Map(st, {mOCS::Identity()});
    for (float g : c.fSpeakerMatrix[0]) EXPECT_FALSE(std::isnan(g));
}

TEST_F(PlayedMapping, DopplerRatioUnlessAGraphSetOne) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f));
    eSound s(nullptr);
    eSoundTrackDataInstance* d = Start(s, e, mVec3(0, 10, 0));
    const struct {
        float speed;
        bool set;
        float graph, ratio;
    } cases[] = {
        {34.3f, false, 1.0f, 343.0f / 377.3f},  // receding
        {-320.0f, false, 1.0f, 10.0f},          // 343 - 320 is below 34.3
        {0.0f, false, 1.0f, 1.0f},
        {34.3f, true, 0.5f, 0.5f},              // a graph's ratio stands
        {34.3f, true, 0.0f, 0.0f},
        {34.3f, true, -1.0f, 343.0f / 377.3f},  // a negative one gives way to Doppler
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        s.fDopplerSpeed = c.speed;
        eSoundControls controls(true);
        controls.bFrequencyRatioSet = c.set;
        controls.fFrequencyRatio = c.graph;
        d->CalcMapping(1, &mOCS::Identity(), &controls);
        EXPECT_NEAR(controls.fFrequencyRatio, c.ratio, kTol);
    }
}

}  // namespace
