// The facade's channels, global pause and group operations.
#include "audio/eAudio.h"
#include "platform/eConfigBase.h"
#include "tests/audio/SoundFixture.h"

namespace {

using Facade = fixture::SoundTest;

// Bytes of ADPCM for a time at 22,050 Hz: whole 14-sample frames of 8 bytes,
// rounded up to 32; the voice counts in 4-bit units.
constexpr unsigned int kOneSecondNibbles = 2 * 12608;  // 22050 / 14 = 1575 frames = 12600 bytes

// Each case starts 5 s in, which is 3,000 ticks. A looping start is wrapped by the length the
// sound has at its pitch: the 2 s wave is 1,200 ticks, and 3,000 mod 1,200 leaves 600 ticks, or
// 25,216 nibbles. An octave up the wave is 600 ticks long and nothing is left over. A length of 0
// ticks must give offset 0, not a division by zero.
TEST_F(Facade, BeginSoundStartTimes) {
    eSoundDataMap* loop = Wave(2.0f, true);
    eSoundDataMap* once = Wave(2.0f, false);
    // 100 samples are 2 ticks; at +24 semitones (4x) their length is 0 ticks.
    eSoundDataMap* tiny = Load(InMemory({fixture::Sine(441.0, 22050.0, 100, 8000.0)}, true));
    struct Case {
        eSoundDataMap* data;
        float pitch;
        int expectOffset;  // -1: refused
    } cases[] = {
        {loop, 0.0f, static_cast<int>(kOneSecondNibbles)},  // 5 s mod 2 s
        {once, 0.0f, -1},                                   // held at its end: the platform refuses
        {loop, 12.0f, 0},                                   // 5 s mod 1 s
        {tiny, 24.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        const int n = eAudio::BeginSound(c.data, cTimeValue::FromSeconds(5.0f), Centre(1.0f, c.pitch), -1);
        if (c.expectOffset < 0) {
            EXPECT_EQ(n, -1);
            continue;
        }
        // VoiceOffset indexes the facade's channels with n, so a refusal has to end the test here.
        // No mixer period has been stepped, so the voice still stands at its start offset.
        ASSERT_GE(n, 0);
        EXPECT_EQ(VoiceOffset(n, c.data), static_cast<unsigned int>(c.expectOffset));
        eAudio::StopSound(n);
    }
}

TEST_F(Facade, BeginSoundRefusesMissingData) {
    EXPECT_EQ(eAudio::BeginSound(cHandleT<eSoundData>(), 0, Centre(), -1), -1);
}

TEST_F(Facade, StoppedChannelNeitherPlaysNorHasStarted) {
    eSoundDataMap* data = Wave(1.0f);
    const int n = eAudio::BeginSound(data, 0, Centre(), -1);
    ASSERT_GE(n, 0);
    EXPECT_TRUE(eAudio::IsSoundPlaying(n));
    EXPECT_TRUE(eAudio::HasSoundStarted(n));
    eAudio::StopSound(n);
    EXPECT_FALSE(eAudio::IsSoundPlaying(n));
    EXPECT_FALSE(eAudio::HasSoundStarted(n));
    EXPECT_EQ(eAudio::FindAvailableChannel(), n);
}

TEST_F(Facade, PausesNestAndResumesNeverGoNegative) {
    eAudio::PauseAllSounds();
    eAudio::PauseAllSounds();
    EXPECT_TRUE(group->instance.IsPaused());
    eAudio::ResumeAllSounds();
    EXPECT_TRUE(group->instance.IsPaused());
    eAudio::ResumeAllSounds();
    EXPECT_FALSE(group->instance.IsPaused());
    // A resume with nothing paused must not count. If it took the count to -1, the next pause
    // would only bring it back to 0 and the group would not be paused.
    eAudio::ResumeAllSounds();
    eAudio::PauseAllSounds();
    EXPECT_TRUE(group->instance.IsPaused());
    eAudio::ResumeAllSounds();
}

TEST_F(Facade, GroupPlayingSounds) {
    EXPECT_EQ(eAudio::GetGroupPlayingSounds(cHandleT<eSoundGroup>()), 0);
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f));
    eSound a(nullptr), b(nullptr);
    a.Play(eSound::ePlayInfo(e, 0));
    b.Play(eSound::ePlayInfo(e, 0));
    EXPECT_EQ(eAudio::GetGroupPlayingSounds(group), 2);
    // The stopped sound leaves the count at once, without an Update in between.
    a.Stop(true);
    EXPECT_EQ(eAudio::GetGroupPlayingSounds(group), 1);
}

TEST_F(Facade, FailedStartLeavesNoChannel) {
    {
        // The block ends the config's life before the second Initialize, which has to succeed. The
        // size asked for is 256 bytes short of 2 GiB, so this start fails.
        eConfigBase config(nullptr);
        config.nAudioInstanceBytes = 0x7FFFFF00;
        EXPECT_FALSE(eAudio::Initialize(0));
    }
    EXPECT_EQ(eAudio::s_nChannels, 0);
    EXPECT_EQ(eAudio::BeginSound(Wave(1.0f), 0, Centre(), -1), -1);
    EXPECT_EQ(eAudio::FindAvailableChannel(), -1);
    ASSERT_TRUE(eAudio::Initialize(0));
    EXPECT_EQ(eAudio::s_nChannels, 32);
}

TEST_F(Facade, UpdateWithoutListenersHearsSoundsAtTheOrigin) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f));
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(e, 0));
    // No listener frames are passed, yet the sound must still be found audible and be given a
    // channel.
    eAudio::Update(cTimeValue::FromSeconds(0.1f), 0, nullptr, nullptr);
    eSoundTrackDataInstance* d = FirstData(s);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsAudible());
    EXPECT_GE(d->nChannel, 0);
    EXPECT_EQ(eAudio::s_listeners[0].nState, eListener::kNoRoom);
}

}  // namespace
