// Decibel levels, faders and voice control sets.
#include "audio/eSoundControls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/cStream.h"

namespace {

TEST(eVol_dB, ConvertsPowerRatiosWithAFloorAtMinus96) {
    struct Case {
        float volume;
        float dB;
    };
    const Case cases[] = {{1.0f, 0.0f}, {0.5f, -3.0103f}, {0.1f, -10.0f}, {1e-6f, -60.0f},
                          {0.0f, -96.0f}, {-1.0f, -96.0f}, {2.5e-10f, -96.0f}};
    for (const Case& c : cases) {
        eVol_dB v;
        v.SetFromFloat(c.volume);
        EXPECT_NEAR(v.fLevel, c.dB, 1e-4f) << c.volume;
    }
    EXPECT_NEAR(static_cast<float>(eVol_dB(-96.0f)), 2.512e-10f, 1e-13f) << "the floor is not silence";
    // Below the floor the conversion gives exactly 0, where the formula would give 1e-10.
    EXPECT_EQ(static_cast<float>(eVol_dB(-100.0f)), 0.0f);
    EXPECT_NEAR(static_cast<float>(eVol_dB(-3.0103f)), 0.5f, 1e-5f);
}

TEST(eAudioFader, StartsInactiveAtFullVolume) {
    eAudioFader f;
    EXPECT_FALSE(f.bActive);
    EXPECT_EQ(f.vCurrent.fLevel, 0.0f);
    EXPECT_EQ(f.vTarget.fLevel, 0.0f);
    EXPECT_FALSE(f.Update(10)) << "an inactive fader does nothing";
    EXPECT_EQ(f.GetVolume(), 1.0f);
}

// Set spreads the change over time + 1 steps and takes the first itself, so a time of 0 is one
// step. The next Update reports the end, once, so a caller that polls Update still sees it.
TEST(eAudioFader, ATimeOfZeroReachesTheTargetAtOnceAndCompletesOnTheNextUpdate) {
    eAudioFader f;
    f.Set(0.1f, 0, false);
    EXPECT_NEAR(f.vCurrent.fLevel, -10.0f, 1e-5f);
    EXPECT_TRUE(f.bActive) << "the level changed, so the fade is still running";
    EXPECT_TRUE(f.Update(1));
    EXPECT_FALSE(f.bActive);
    EXPECT_FALSE(f.Update(1));
}

TEST(eAudioFader, AFadeOverTTicksTakesTMoreTicksOfUpdates) {
    eAudioFader f;
    f.Set(0.01f, 9, false);  // -20 dB in ten steps of -2 dB, the first in Set
    EXPECT_NEAR(f.fStep, -2.0f, 1e-6f);
    EXPECT_NEAR(f.vCurrent.fLevel, -2.0f, 1e-6f);
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(f.Update(1)) << i;
    EXPECT_TRUE(f.Update(1));
    EXPECT_EQ(f.vCurrent.fLevel, f.vTarget.fLevel);
}

TEST(eAudioFader, VolumesOutsideZeroToOneAreClamped) {
    eAudioFader f;
    // Going down to the floor first puts the level at -96 dB, so the clamped 1.5 is a real change
    // up to 0 dB.
    f.Set(0.0f, 0, false);
    f.Update(1);
    f.Set(1.5f, 0, false);
    EXPECT_EQ(f.vTarget.fLevel, 0.0f);
    f.Set(-1.0f, 0, false);
    EXPECT_EQ(f.vTarget.fLevel, -96.0f);
}

TEST(eAudioFader, ASlewLimitedFullScaleFadeTakes640StepsOf015dB) {
    eAudioFader f;
    // Ten ticks would mean 11 steps of about -8.73 dB. The limit cuts the step to -0.15 dB, and 96
    // / 0.15 = 640.
    f.Set(0.0f, 10, true);  // asked for in far less than 640 ticks
    EXPECT_FLOAT_EQ(f.fStep, -0.15f);
    EXPECT_FLOAT_EQ(f.vCurrent.fLevel, -0.15f) << "the first step is taken in Set";
    // Counts the step taken in Set, so 639 updates bring it to 640.
    int steps = 1;
    for (bool done = false; !done; ++steps) {
        done = f.Update(1);
        ASSERT_LT(steps, 1000);
    }
    EXPECT_EQ(steps, 640);
    EXPECT_EQ(f.vCurrent.fLevel, -96.0f);
}

TEST(eAudioFader, ANegativeTimeCountsAsNone) {
    // -1 tick would make the step's divisor 0.
    for (int ticks : {-1, -600}) {
        eAudioFader f;
        // Unchecked, -600 would give a divisor of -599 and a step of about +0.017 dB, away from
        // the target.
        f.Set(0.1f, ticks, false);
        EXPECT_NEAR(f.vCurrent.fLevel, -10.0f, 1e-5f) << ticks;
        EXPECT_TRUE(f.Update(1)) << ticks;
    }
}

TEST(eAudioFader, TheSavedFormRestoresTheFadeAsWritten) {
    eAudioFader f;
    // -6.02 dB over 31 steps would be about -0.194 dB a tick, so the limited step of -0.15 dB is
    // what gets saved.
    f.Set(0.25f, 30, true);
    unsigned char buffer[64] = {};
    cOutStream out(buffer, sizeof buffer, false);
    f.Write(out);
    eAudioFader g;
    cInStream in(buffer, sizeof buffer);
    g.Read(in);
    EXPECT_EQ(g.bActive, f.bActive);
    EXPECT_EQ(g.vCurrent.fLevel, f.vCurrent.fLevel);
    EXPECT_EQ(g.vTarget.fLevel, f.vTarget.fLevel);
    EXPECT_EQ(g.fStep, f.fStep);
}

TEST(eAudioFader, ASavedValueThatIsNoNumberRestoresANewFader) {
    unsigned char buffer[64] = {};
    cOutStream out(buffer, sizeof buffer, false);
    out.Write(true);
    out.Write(std::nanf(""), true);
    out.Write(-3.0f, true);
    out.Write(0.1f, true);
    eAudioFader g;
    // The fader is busy before the read, so the defaults found afterwards come from Read. One bad
    // float discards the whole record, its valid values included.
    g.Set(0.5f, 100, false);
    cInStream in(buffer, sizeof buffer);
    g.Read(in);
    EXPECT_FALSE(g.bActive);
    EXPECT_EQ(g.vCurrent.fLevel, 0.0f);
    EXPECT_EQ(g.fStep, 0.0f);
}

TEST(eSoundControls, ClearGivesTheDefaults) {
    eSoundControls c(true);
    EXPECT_EQ(c.fVolume, 1.0f);
    EXPECT_EQ(c.fPitch, 0.0f);
    EXPECT_EQ(c.fFrequencyRatio, 1.0f);
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 6; ++k) EXPECT_EQ(c.fSpeakerMatrix[r][k], r == k ? 1.0f : 0.0f);
    EXPECT_EQ(c.nBus, -1);
    EXPECT_EQ(c.nRoomBus[0], -1);
    EXPECT_EQ(c.nRoomBus[1], -1);
    EXPECT_EQ(c.fFilterFrequency, 5000.0f);
    EXPECT_EQ(c.fFilterQ, 1.0f);
}

TEST(eSoundControls, AfterInvalidateEveryGroupComparesAsChanged) {
    const eSoundControls cleared(true);
    eSoundControls applied(true);
    // Both sets are equal at first, so a difference can come only from Invalidate.
    applied.Invalidate();
    EXPECT_TRUE(applied.UpdateVolume(cleared));
    EXPECT_TRUE(applied.UpdatePitch(cleared));
    EXPECT_TRUE(applied.UpdateMatrix(cleared, 1));
    // Copied now: nothing differs any more.
    EXPECT_FALSE(applied.UpdateVolume(cleared));
    EXPECT_FALSE(applied.UpdatePitch(cleared));
    EXPECT_FALSE(applied.UpdateMatrix(cleared, 6));
    EXPECT_EQ(applied.fSpeakerMatrix[0][0], 1.0f);
}

// The second argument counts rows from the top: row 1 lies outside a count of 1 and inside a count
// of 2. A difference in a row not asked for is neither reported nor copied.
TEST(eSoundControls, MatrixUpdatesCompareOnlyTheRowsAsked) {
    eSoundControls a(true), b(true);
    b.fSpeakerMatrix[1][3] = 0.5f;
    EXPECT_FALSE(a.UpdateMatrix(b, 0)) << "no rows";
    EXPECT_FALSE(a.UpdateMatrix(b, 1));
    EXPECT_EQ(a.fSpeakerMatrix[1][3], 0.0f);
    EXPECT_TRUE(a.UpdateMatrix(b, 2));
    EXPECT_EQ(a.fSpeakerMatrix[1][3], 0.5f);
    b.fFrequencyRatio = 2.0f;
    EXPECT_TRUE(a.UpdatePitch(b)) << "the rate belongs to the pitch group";
    EXPECT_EQ(a.fFrequencyRatio, 2.0f);
}

}  // namespace
