// The console half of audio: start-up, channels and voices, control values turned
// into mixer levels, pans and rates, what the mixer makes of them (captured and
// measured against the arithmetic), and the controller-speaker feed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/eAudio.h"
#include "sdk/ax.h"
#include "sdk/hostcontrol_wenc.h"
#include "sdk/mix.h"
#include "sdk/os.h"
#include "sdk/os_interrupt.h"
#include "sdk/wpad.h"
#include "tests/audio/AudioFixture.h"
#include "tests/support/SoundAnalysis.h"

namespace {

using fixture::AudioPlatformTest;
using fixture::Sine;

// Samples a second on each side of the captured output. A mixer period is 96 of them, 3 ms, so
// Mix(100) is 0.3 s of sound.
constexpr double kRate = 32000;
// The mixer's ratio for 22,050 Hz data: trunc(0.6890625 x 65536) in single precision.
constexpr u32 kRatioPitch0 = 45158;

// Joins the two halves of the voice's 16.16 fixed-point rate, where 65,536 means one source sample
// for each output sample.
u32 Ratio(const AXVPB* v) {
    const AXVPB s = host::AXVoiceSnapshot(v);
    return static_cast<u32>(s.src.ratioHi) << 16 | s.src.ratioLo;
}

// One tick is 36.75 samples, which come to less than 32 bytes of frames and so round up to 32. Ten
// seconds are 15,750 frames, 126,000 bytes, rounded up to 126,016. A negative time must give 0,
// because the result is unsigned and would otherwise wrap to a huge offset.
TEST(eAudioPlatformOffsets, WholeFramesRoundedUpTo32Bytes) {
    struct Case {
        int ticks, channels;
        unsigned int bytes;
    };
    // 1 s: 22,050 samples, 1,575 frames of 8 bytes, 12,600 bytes, up to 12,608.
    const Case cases[] = {{0, 1, 0},        {600, 1, 12608}, {600, 2, 25216}, {1, 1, 32},
                          {300, 1, 6304},   {-600, 1, 0},    {6000, 1, 126016}};
    for (const Case& c : cases)
        EXPECT_EQ(eAudioPlatform::CalcByteOffset(c.ticks, c.channels), c.bytes) << c.ticks << " " << c.channels;
}

// All 64 voices, two for each of the 32 channels, are taken at start-up and not when a sound
// begins. The first four channels are tied to the four stream readers, and the link is checked
// from both ends. The mixer levels are in tenths of a decibel, so -960 is -96 dB, in effect off.
TEST_F(AudioPlatformTest, StartUpReadiesTheChannelsTheirVoicesAndTheStreamReaders) {
    EXPECT_EQ(eAudio::s_nChannels, 32);
    ASSERT_NE(eAudio::s_channels, nullptr);
    EXPECT_EQ(host::AXVoicesInUse(), 64);
    EXPECT_EQ(eAudioPlatform::s_nStreamers, 4);
    for (int i = 0; i < eAudioPlatform::kNumChannels; ++i) {
        const eAudioPlatformChannel& c = eAudioPlatform::s_platformChannel[i];
        EXPECT_EQ(c.nFlags, 0);
        EXPECT_EQ(c.nStreamer, i < 4 ? i : -1);
        if (i < 4) {
            EXPECT_EQ(eAudioPlatform::s_streamers[i].pChannel, &c);
        }
        for (AXVPB* v : c.pVoices) {
            ASSERT_NE(v, nullptr);
            const host::MIXChannelState m = host::GetMIXChannel(v);
            EXPECT_TRUE(m.initialized);
            EXPECT_EQ(m.input, 0);
            EXPECT_EQ(m.auxA, -960);
            EXPECT_EQ(m.auxB, -960);
            EXPECT_EQ(m.auxC, -960);
            EXPECT_EQ(m.pan, 64);
            EXPECT_EQ(m.span, 127);
            EXPECT_EQ(m.fader, 0);
        }
    }
    // The buffer of silence must start on a 32-byte boundary, the unit in which the console's
    // audio hardware and caches handle memory.
    const unsigned char* zero = static_cast<const unsigned char*>(eAudioPlatform::s_pZeroBuffer);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(zero) % 32, 0u);
    for (unsigned int i = 0; i < eAudioPlatform::kZeroBufferBytes; ++i) ASSERT_EQ(zero[i], 0);
    EXPECT_EQ(MIXGetSoundMode(), MIX_SOUND_MODE_STEREO);
}

// The platform is restarted for each mode because the console's setting is taken up in Initialize.
// Only the MIX library's mode follows it; AX itself stays in stereo throughout. Stereo comes last
// in the list, so the platform has to be restarted once more before the mono listening check.
TEST_F(AudioPlatformTest, AMonoOrSurroundConsoleMixesInMono) {
    for (u8 mode : {SC_SOUND_MODE_MONO, SC_SOUND_MODE_SURROUND, SC_SOUND_MODE_STEREO}) {
        eAudioPlatform::Uninitialize();
        host::SetSCSoundMode(mode);
        ASSERT_TRUE(eAudioPlatform::Initialize());
        EXPECT_EQ(MIXGetSoundMode(), mode == SC_SOUND_MODE_STEREO ? MIX_SOUND_MODE_STEREO : MIX_SOUND_MODE_MONO);
        EXPECT_EQ(AXGetMode(), AX_MODE_STEREO);
    }
    // In mono a sound panned hard left is heard equally on both sides.
    host::SetSCSoundMode(SC_SOUND_MODE_MONO);
    eAudioPlatform::Uninitialize();
    ASSERT_TRUE(eAudioPlatform::Initialize());
    eSoundControls left(true);  // the identity row: front left alone
    // The sound lasts 1 s and only 0.3 s is mixed, so its end does not fall into the measurement.
    // The expected amplitude is 8000 x 0.7071, about 5,657, on both sides.
    Play(Load(InMemory({Sine(441, 22050, 22050, 8000)})), left);
    const std::vector<int16_t> played = Mix(100);
    const auto l = fixture::Channel(played, 0), r = fixture::Channel(played, 1);
    EXPECT_EQ(l, r);
    EXPECT_NEAR(fixture::FitSine(l, kRate, 441).amplitude, 8000 * 23170.0 / 32768, 120) << "at -3 dB";
}

// Pitch is in semitones and is multiplied with the plain frequency ratio. The product, 2^(pitch /
// 12) x frequencyRatio, is held between 1/512 and 4 before it scales the base rate.
struct RateCase {
    float pitch, frequencyRatio;
    u32 ratio;  // trunc(65536 x 0.6890625 x the held rate)
};

class PlatformRates : public AudioPlatformTest, public ::testing::WithParamInterface<RateCase> {};

// Truncation comes after the multiplication: at the upper limit 4 x 45,158.4 is 180,633.6 and
// gives 180,633, whereas four times the already truncated base would give 180,632.
TEST_P(PlatformRates, PitchAndRateSetTheVoiceRatioWithinItsLimits) {
    eSoundControls c = Centre(1.0f, GetParam().pitch);
    c.fFrequencyRatio = GetParam().frequencyRatio;
    eAudioChannel* ch = Play(Load(InMemory({Sine(441, 22050, 2205, 8000)})), c);
    ASSERT_NE(ch->pPlatform, nullptr);
    EXPECT_EQ(Ratio(ch->pPlatform->pVoices[0]), GetParam().ratio);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlatformRates,
                         ::testing::Values(RateCase{0, 1, kRatioPitch0},
                                           RateCase{12, 1, 90316},     // twice
                                           RateCase{-12, 1, 22579},    // half
                                           RateCase{0, 1e-4f, 88},     // held at 1/512
                                           RateCase{48, 1, 180633},    // held at 4
                                           RateCase{0, 2, 90316}));

// The row holds the levels for front left, front right, centre, LFE, surround left and surround
// right, in that order. The expected input is in tenths of a decibel and the pan runs from 0,
// left, to 127, right.
struct MatrixCase {
    float volume;
    float row[6];
    int input, pan;
};

class PlatformMonoMix : public AudioPlatformTest, public ::testing::WithParamInterface<MatrixCase> {};

// Left = FL + SL + C/2, right = FR + SR + C/2; input 10 dB(volume x (left + right)),
// at most 0; pan trunc(127 (0.5 + right - left)) held to 0..127.
TEST_P(PlatformMonoMix, TheMatrixRowGivesInputAndPan) {
    const MatrixCase& m = GetParam();
    eSoundControls c(true);
    c.fVolume = m.volume;
    // A mono sound is mixed by row 0 alone. All six entries are overwritten, so nothing of the
    // identity matrix remains.
    for (int k = 0; k < 6; ++k) c.fSpeakerMatrix[0][k] = m.row[k];
    eAudioChannel* ch = Play(Load(InMemory({Sine(441, 22050, 2205, 8000)})), c);
    ASSERT_NE(ch->pPlatform, nullptr);
    const host::MIXChannelState s = host::GetMIXChannel(ch->pPlatform->pVoices[0]);
    EXPECT_EQ(s.input, m.input);
    EXPECT_EQ(s.pan, m.pan);
}

// With volume 0.25 on the centre, left and right are equal and the sum is 0.25, which is -6.02 dB
// or input -60; the pan is 127 x 0.5 = 63.5, cut to 63. Front right at 3 would be +4.8 dB with pan
// 444, held at 0 and 127. The LFE entry adds nothing to either side, so the sum is 0 and the input
// falls to the floor of -960.
INSTANTIATE_TEST_SUITE_P(Rows, PlatformMonoMix,
                         ::testing::Values(MatrixCase{1, {0.5f, 0.5f, 0, 0, 0, 0}, 0, 63},
                                           MatrixCase{1, {0, 0, 1, 0, 0, 0}, 0, 63},
                                           MatrixCase{1, {0, 0, 0, 0, 0.5f, 0.5f}, 0, 63},
                                           MatrixCase{1, {1, 0, 0, 0, 0, 0}, 0, 0},
                                           MatrixCase{1, {0, 1, 0, 0, 0, 0}, 0, 127},
                                           MatrixCase{0.25f, {0, 0, 1, 0, 0, 0}, -60, 63},
                                           MatrixCase{1, {0, 0, 0, 1, 0, 0}, -960, 63},   // LFE unused
                                           MatrixCase{1, {0, 3, 0, 0, 0, 0}, 0, 127},     // beyond: held
                                           MatrixCase{1, {2, 0, 0, 0, 0, 0}, 0, 0}));

// The two channels carry different tones, so swapped sides would show up in the measured
// frequencies. Volume counts as power: 0.5 is -3.01 dB, hence input -30 on both voices.
TEST_F(AudioPlatformTest, AStereoSoundGoesHardLeftAndHardRight) {
    eSoundControls c(true);  // identity: channel 0 to the left, 1 to the right
    c.fVolume = 0.5f;
    eAudioChannel* ch = Play(Load(InMemory({Sine(441, 22050, 2205, 8000), Sine(300, 22050, 2205, 8000)})), c);
    ASSERT_NE(ch->pPlatform, nullptr);
    EXPECT_EQ(ch->pPlatform->nVoices, 2);
    const host::MIXChannelState l = host::GetMIXChannel(ch->pPlatform->pVoices[0]);
    const host::MIXChannelState r = host::GetMIXChannel(ch->pPlatform->pVoices[1]);
    EXPECT_EQ(l.pan, 0);
    EXPECT_EQ(r.pan, 127);
    EXPECT_EQ(l.input, -30);
    EXPECT_EQ(r.input, -30);
    const std::vector<int16_t> played = Mix(100);
    EXPECT_NEAR(fixture::ToneFrequency(fixture::Channel(played, 0), kRate), 441, 2);
    EXPECT_NEAR(fixture::ToneFrequency(fixture::Channel(played, 1), kRate), 300, 2);
}

// Such a file leaves the number of voices to be found from the wave itself. The second voice must
// be running, not merely counted.
TEST_F(AudioPlatformTest, FilesWithoutAChannelCountPlayTheirStereoWave) {
    sound::SoundData d = InMemory({Sine(441, 22050, 2205, 8000), Sine(441, 22050, 2205, 8000)});
    d.version = 5;
    eAudioChannel* ch = Play(Load(d), Centre());
    ASSERT_NE(ch->pPlatform, nullptr);
    EXPECT_EQ(ch->pPlatform->nVoices, 2);
    EXPECT_EQ(host::AXVoiceSnapshot(ch->pPlatform->pVoices[1]).state, AX_PB_STATE_RUN);
}

TEST_F(AudioPlatformTest, AStartTimeBecomesAnOffsetOfOneChannelsData) {
    // 2 s sounds started at 1 s: 1,575 frames, 12,608 bytes, 25,216 nibbles in.
    const std::vector<int16_t> two = Sine(441, 22050, 44100, 8000);
    eAudioChannel* mono = Play(Load(InMemory({two}, true)), Centre(), 600);
    ASSERT_NE(mono->pPlatform, nullptr);
    const eSoundWaveData* w = mono->hData.Get()->pWaveData;
    EXPECT_EQ(fixture::CurrentAddress(mono->pPlatform->pVoices[0]), w->nStartAddr[0] + 25216);
    // The offset has to be worked out for a single channel. CalcByteOffset for two channels gives
    // 25,216 bytes, 50,432 nibbles, which would put each voice twice as far into its own buffer.
    eAudioChannel* stereo = Play(Load(InMemory({two, two})), eSoundControls(true), 600);
    ASSERT_NE(stereo->pPlatform, nullptr);
    const eSoundWaveData* ws = stereo->hData.Get()->pWaveData;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(fixture::CurrentAddress(stereo->pPlatform->pVoices[i]), ws->nStartAddr[i] + 25216)
            << "each buffer holds one channel";
    // Looping at 3 s wraps to 1 s; not looping, 3 s lies past the end.
    eAudioChannel* wrapped = Play(mono->hData.Get(), Centre(), 1800);
    ASSERT_NE(wrapped->pPlatform, nullptr);
    // PlayChannel wraps by address and not by time as BeginSound does. 3 s are 4,725 frames,
    // 37,800 bytes, rounded up to 37,824; those 75,648 nibbles are then reduced by the wave's own
    // length in nibbles. Because the rounding comes first, the result need not equal the 25,216 of
    // a plain 1 s start.
    const u32 length = w->nEndAddr[0] - w->nStartAddr[0];
    EXPECT_EQ(fixture::CurrentAddress(wrapped->pPlatform->pVoices[0]), w->nStartAddr[0] + (2 * 37824u) % length);
    EXPECT_EQ(Play(Load(InMemory({two})), Centre(), 1800)->pPlatform, nullptr);
}

TEST_F(AudioPlatformTest, SoundsThatCannotPlayAreRefused) {
    // A loop whose end is its start (no modulo by zero), a sound without a wave, a
    // channel count that is neither 1 nor 2, a speaker that is no controller.
    sound::SoundData noLength = InMemory({Sine(441, 22050, 1400, 8000)}, true);
    noLength.endOffset = 0;
    EXPECT_EQ(Play(Load(noLength), Centre())->pPlatform, nullptr);
    sound::SoundData noWave = InMemory({Sine(441, 22050, 1400, 8000)});
    noWave.hasWave = false;
    EXPECT_EQ(Play(Load(noWave), Centre())->pPlatform, nullptr);
    sound::SoundData five = InMemory({Sine(441, 22050, 1400, 8000)});
    five.channels = 5;
    EXPECT_EQ(Play(Load(five), Centre())->pPlatform, nullptr);
    eSoundData* fine = Load(InMemory({Sine(441, 22050, 1400, 8000)}));
    // Speakers are numbered 0 to 3, and -1 alone stands for the television. Both neighbours of
    // that range are tried with a sound that is otherwise playable.
    EXPECT_EQ(Play(fine, Centre(), 0, 4)->pPlatform, nullptr);
    EXPECT_EQ(Play(fine, Centre(), 0, -2)->pPlatform, nullptr);
    eAudioChannel none;
    EXPECT_EQ(eAudio::PlayChannel(&none, 0, Centre(), -1), nullptr) << "no sound data";
}

// Sounds held in memory take the lowest free channel from 4 upward, since the first four belong to
// the stream readers. That leaves 28, and the 29th sound is refused although four channels are
// idle.
TEST_F(AudioPlatformTest, MemoryChannelsRunOutAfterTheStreamReadersShare) {
    eSoundData* d = Load(InMemory({Sine(441, 22050, 2205, 8000)}, true));
    for (int i = 4; i < 32; ++i) {
        eAudioChannel* ch = Play(d, Centre());
        ASSERT_EQ(ch->pPlatform, &eAudioPlatform::s_platformChannel[i]);
        EXPECT_EQ(ch->pPlatform->nFlags, eAudioPlatformChannel::kInUse | eAudioPlatformChannel::kStarted);
        EXPECT_TRUE(eAudio::IsChannelPlaying(ch));
        EXPECT_TRUE(eAudio::HasChannelStarted(ch));
    }
    EXPECT_EQ(Play(d, Centre())->pPlatform, nullptr);
}

TEST_F(AudioPlatformTest, StoppingFreesTheChannelAndItsVoices) {
    eAudioChannel* ch = Play(Load(InMemory({Sine(441, 22050, 22050, 8000)})), Centre());
    // Kept apart from the facade channel so that the platform channel itself can be examined after
    // the stop.
    eAudioPlatformChannel* p = ch->pPlatform;
    ASSERT_NE(p, nullptr);
    // Lets the voice sound for two periods first, so that the silence checked below is the work of
    // the stop.
    Mix(2);
    eAudio::StopChannel(ch);
    EXPECT_EQ(p->nFlags, 0);
    EXPECT_EQ(host::AXVoiceSnapshot(p->pVoices[0]).state, AX_PB_STATE_STOP);
    EXPECT_EQ(p->applied.fVolume, -1.0f) << "invalidated, so the next sound applies everything";
    const std::vector<int16_t> played = Mix(3);
    for (int16_t s : played) ASSERT_EQ(s, 0);
}

// --- Heard through the mixer ------------------------------------------------------------------

TEST_F(AudioPlatformTest, ASineCodedAt22050PlaysAtItsPitchAt32000) {
    // The mixer has to resample from 22,050 to 32,000 Hz, so both the pitch and the noise left
    // around the tone are measured. 0.6 s of the 1 s sound is mixed, which keeps its end out of
    // the measurement.
    eSoundData* d = Load(InMemory({Sine(441, 22050, 22050, 10000)}));
    Play(d, Centre());
    const std::vector<int16_t> played = Mix(200);  // 0.6 s
    const auto left = fixture::Channel(played, 0, 1000);
    EXPECT_NEAR(fixture::ToneFrequency(left, kRate), 441.0, 0.5);
    const fixture::SineFit fit = fixture::FitSine(left, kRate, 441.0);
    EXPECT_GT(fit.snrDb, 30.0);
    // Centre: both sides at cos(63/128 x 90 degrees) and its sine, as the pan is 63.
    EXPECT_NEAR(fit.amplitude, 10000 * std::cos(63.0 / 128 * M_PI / 2), 100);
}

TEST_F(AudioPlatformTest, TwelveSemitonesUpDoubleThePitch) {
    // At twice the rate the 1 s sound is over after 0.5 s; the 100 periods mixed are 0.3 s of it.
    Play(Load(InMemory({Sine(441, 22050, 22050, 10000)})), Centre(1.0f, 12.0f));
    const auto left = fixture::Channel(Mix(100), 0, 500);
    EXPECT_NEAR(fixture::ToneFrequency(left, kRate), 882.0, 1.0);
    EXPECT_GT(fixture::FitSine(left, kRate, 882.0).snrDb, 25.0);
}

TEST_F(AudioPlatformTest, AQuarterOfThePowerIsHalfTheAmplitude) {
    eSoundData* d = Load(InMemory({Sine(441, 22050, 22050, 10000)}));
    Play(d, Centre(1.0f));
    const double full = fixture::FitSine(fixture::Channel(Mix(60), 0, 500), kRate, 441).amplitude;
    // Restarting the platform silences the first sound, which would otherwise be added to the
    // second measurement. The sound data belongs to the fixture and outlives the restart.
    eAudioPlatform::Uninitialize();
    ASSERT_TRUE(eAudioPlatform::Initialize());
    Play(d, Centre(0.25f));
    const double quarter = fixture::FitSine(fixture::Channel(Mix(60), 0, 500), kRate, 441).amplitude;
    // -6.02 dB is input -60: a gain of 10^(-60/200) = 0.5012.
    EXPECT_NEAR(quarter / full, 0.5012, 0.005);
}

TEST_F(AudioPlatformTest, AFrontLeftOnlyRowLeavesTheRightSilent) {
    eSoundControls c(true);  // row 0 of the identity: front left only
    Play(Load(InMemory({Sine(441, 22050, 22050, 10000)})), c);
    const std::vector<int16_t> played = Mix(50);
    // Samples are interleaved, left then right. The right side must be exactly zero, not just
    // faint.
    for (size_t i = 0; i < played.size() / 2; ++i) ASSERT_EQ(played[i * 2 + 1], 0) << i;
    // Hard left keeps nearly the whole amplitude of 10,000, where a centred sound would leave
    // about 7,100 on each side.
    EXPECT_GT(fixture::FitSine(fixture::Channel(played, 0, 200), kRate, 441).amplitude, 9000);
}

TEST_F(AudioPlatformTest, AHalfSecondSoundFinishesWithinTwoPeriodsOfHalfASecond) {
    eAudioChannel* ch = Play(Load(InMemory({Sine(441, 22050, 11025, 10000)})), Centre());
    ASSERT_NE(ch->pPlatform, nullptr);
    int periods = 0;
    // Steps one period at a time and updates the channel after each, so the count tells within one
    // period when the end is noticed. Until then the facade must go on reporting the sound as
    // playing.
    while (!ch->pPlatform->HasFinished()) {
        ASSERT_TRUE(eAudio::IsChannelPlaying(ch));
        host::StepAIDMA(1);
        ++periods;
        eAudio::UpdateChannel(ch, Centre());
        // Ends the test if the sound never finishes; 400 periods are 1.2 s.
        ASSERT_LT(periods, 400);
    }
    // Periods are 3 ms: 0.5 s is 166.7 of them.
    EXPECT_GE(periods * 3.0, 500.0);
    // Together the bounds admit only 167 or 168 periods, 501 or 504 ms.
    EXPECT_LE(periods * 3.0, 506.0);
    EXPECT_FALSE(eAudio::IsChannelPlaying(ch));
    // A sound that ran to its end still counts as started, unlike one that was stopped, for which
    // both answers are false.
    EXPECT_TRUE(eAudio::HasChannelStarted(ch));
}

TEST_F(AudioPlatformTest, ALoopingSoundWrapsWithoutAGap) {
    // 0.1 s holding 44.1 periods would click; 700 samples hold exactly 14.
    eAudioChannel* ch = Play(Load(InMemory({Sine(441, 22050, 700, 10000)}, true)), Centre());
    ASSERT_NE(ch->pPlatform, nullptr);
    // One pass of 700 samples takes 31.7 ms, so 300 ms cross the loop point nine times. A jump in
    // phase there would lower the signal-to-noise ratio, and a gap would show as a long quiet run.
    const auto left = fixture::Channel(Mix(100), 0, 100);  // 0.3 s: nine wraps
    EXPECT_GT(fixture::FitSine(left, kRate, 441).snrDb, 30.0);
    EXPECT_LT(fixture::LongestQuietRun(left, 100), 20u) << "only the sine's own zero crossings";
    // An update after the wraps must not take a voice that has passed its end address for a
    // finished one.
    eAudio::UpdateChannel(ch, Centre());
    EXPECT_TRUE(eAudio::IsChannelPlaying(ch));
}

// --- Controller speakers ------------------------------------------------------------------------

TEST_F(AudioPlatformTest, AStereoSoundIsRefusedOnAnEnabledSpeaker) {
    host::ConnectController(0);
    // The fixture's SetUp clears this flag for every controller, so the test has to raise it.
    eInputJoystickPlatform::s_controllers[0].speakerEnabled = true;
    eSoundData* stereo = Load(InMemory({Sine(441, 22050, 2205, 8000), Sine(441, 22050, 2205, 8000)}));
    EXPECT_EQ(Play(stereo, eSoundControls(true), 0, 0)->pPlatform, nullptr);
    // The refusal must come before any command goes out; otherwise the speaker would be left
    // unmuted with nothing to play.
    EXPECT_TRUE(host::GetWPADChannel(0).speakerCommands.empty());
    EXPECT_NE(Play(stereo, eSoundControls(true), 0, -1)->pPlatform, nullptr) << "the television takes it";
}

TEST_F(AudioPlatformTest, ASoundForASpeakerThatIsOffGoesSilentlyToItsRemoteOutput) {
    // The controller is connected but its speakerEnabled flag stays false, as SetUp left it. The
    // sound is still accepted and mixed to remote output 2.
    host::ConnectController(2);
    eAudioChannel* ch = Play(Load(InMemory({Sine(441, 22050, 22050, 8000)})), Centre(), 0, 2);
    ASSERT_NE(ch->pPlatform, nullptr);
    AXVPB* v = ch->pPlatform->pVoices[0];
    EXPECT_FALSE(host::GetMIXChannel(v).initialized) << "the mixer settings leave it alone";
    const AXVPB s = host::AXVoiceSnapshot(v);
    EXPECT_EQ(s.rmtOn, 1);
    EXPECT_EQ(s.mix.vL, 0);
    EXPECT_EQ(s.mix.vR, 0);
    // Only the output of the chosen controller is open, at unity gain; the other three stay shut
    // so that the sound does not reach a second controller.
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(s.rmtMix.main[n], n == 2 ? AX_MIX_UNITY : 0) << n;
        EXPECT_EQ(s.rmtMix.aux[n], n == 2 ? AX_MIX_UNITY : 0) << n;
    }
    // Remote output runs at 6,000 Hz, 18 samples a period, so 20 periods make 360 samples, enough
    // for the 300 read below.
    const std::vector<int16_t> played = Mix(20);
    for (int16_t x : played) ASSERT_EQ(x, 0) << "nothing on the television";
    std::vector<s16> remote(300);
    ASSERT_EQ(AXRmtGetSamples(2, remote.data(), 300), 300);
    EXPECT_GT(fixture::FitSine(fixture::ToDouble(std::vector<int16_t>(remote.begin() + 50, remote.end())), 6000, 441)
                  .amplitude,
              6000);
    eAudio::StopChannel(ch);
    EXPECT_TRUE(host::GetWPADChannel(2).speakerCommands.empty()) << "no speaker command either way";
}

// Tests the alarm that takes remote samples from the mixer, encodes them and sends them to the
// controllers. Mixer, clock and alarms move only when told to, so the number of packets can be
// predicted exactly.
class SpeakerFeedTest : public AudioPlatformTest {
protected:
    void SetUp() override {
        AudioPlatformTest::SetUp();
        host::ConnectController(0);
        host::ConnectController(1);
        // Both speakers are switched on at the WPAD level, so only the input layer's flag tells
        // the two controllers apart.
        WPADControlSpeaker(0, WPAD_SPEAKER_ON, nullptr);
        WPADControlSpeaker(1, WPAD_SPEAKER_ON, nullptr);
        // The input layer has enabled controller 1's speaker only.
        eInputJoystickPlatform::s_controllers[1].speakerEnabled = true;
        // The commands sent just above are cleared from the log, so that the tests see only those
        // sent by the audio code.
        host::ClearWPADCommandLogs();
        host::RunDueAlarms();  // the alarm's first time, at start-up
        // Whatever the first alarm sent is thrown away, so that packet counts start from zero.
        host::TakeWPADStreamData(0);
        host::TakeWPADStreamData(1);
    }

    // Steps mixer periods and alarms together through `periods` periods of clock.
    static void Run(int periods) {
        for (int i = 0; i < periods; ++i) {
            // The order matters: the mixer produces its samples for the period before the alarms
            // due in it are run, so the feed finds them ready.
            host::AdvanceClock(kPeriodTicks);
            host::StepAIDMA(1);
            host::RunDueAlarms();
        }
    }

    // 3 ms of the OS clock (60.75 MHz).
    static constexpr OSTime kPeriodTicks = 182250;
};

TEST_F(SpeakerFeedTest, AMonoSoundIsSentToItsControllerFifteenPacketsATenthOfASecond) {
    const eSoundData* d = Load(InMemory({Sine(441, 22050, 44100, 12000)}));
    eAudioChannel* ch = Play(const_cast<eSoundData*>(d), Centre(), 0, 1);
    ASSERT_NE(ch->pPlatform, nullptr);
    // Starting the sound unmutes the speaker exactly once.
    EXPECT_EQ(host::GetWPADChannel(1).speakerCommands, std::vector<u32>{WPAD_SPEAKER_UNMUTE});
    // The mixer runs ahead first (40 periods, 720 samples), so that the feed finds 40
    // samples every time, also in the burst of 15 below.
    host::StepAIDMA(40);
    host::WENCDecoder decoder;
    // The code is differential, each sample building on the one before, and the encoder may have
    // run already at start-up. The decoder therefore has to begin from the encoder's present
    // state.
    decoder.predicted = eAudioPlatform::s_encoderStates[1].predicted;
    decoder.stepIndex = eAudioPlatform::s_encoderStates[1].stepIndex;
    // 0.1 s of clock is 15 alarm periods of 405,000 ticks.
    host::AdvanceClock(6075000);
    // One call has to make up all 15 missed alarm periods. They use 15 x 40 = 600 of the 720
    // samples waiting, so 120 remain as a lead for the steady run that follows.
    host::RunDueAlarms();
    std::vector<std::vector<u8>> sent = host::TakeWPADStreamData(1);
    EXPECT_EQ(sent.size(), 15u);
    // 100 periods are 18,225,000 ticks, 45 alarm periods, which brings the total to 60 packets.
    Run(100);  // 0.3 s more
    for (auto& p : host::TakeWPADStreamData(1)) sent.push_back(p);
    EXPECT_EQ(sent.size(), 60u);
    EXPECT_TRUE(host::TakeWPADStreamData(0).empty()) << "controller 0's speaker is not enabled";
    std::vector<s16> heard;
    for (const auto& p : sent) {
        // 40 samples of 4 bits each fill 20 bytes, and at 6,000 Hz they last 6.67 ms, exactly one
        // alarm period.
        ASSERT_EQ(p.size(), 20u);
        s16 out[40];
        // The decoder's state carries over from packet to packet, so the packets must be decoded
        // in the order they were sent.
        host::WENCDecode(decoder, p.data(), 20, out);
        heard.insert(heard.end(), out, out + 40);
    }
    const std::vector<double> x(heard.begin() + 200, heard.end());
    EXPECT_NEAR(fixture::ToneFrequency(x, 6000), 441.0, 3.0);
    EXPECT_GT(fixture::FitSine(x, 6000, 441).snrDb, 15.0);
    eAudio::StopChannel(ch);
    // Stopping adds a single mute after the unmute, and the 60 packets in between caused no
    // further commands.
    EXPECT_EQ(host::GetWPADChannel(1).speakerCommands, (std::vector<u32>{WPAD_SPEAKER_UNMUTE, WPAD_SPEAKER_MUTE}));
}

// The sound is started before the menu opens and lasts 1 s, while the two runs take 0.3 s
// together. It is therefore still playing when the menu closes, and the feed has to resume by
// itself without a new start.
TEST_F(SpeakerFeedTest, NothingIsSentWhileTheHomeButtonMenuIsShown) {
    Play(Load(InMemory({Sine(441, 22050, 22050, 12000)})), Centre(), 0, 1);
    eHomeButton::s_bHomeMenuShown = true;
    Run(50);
    EXPECT_TRUE(host::TakeWPADStreamData(1).empty());
    eHomeButton::s_bHomeMenuShown = false;
    Run(50);
    EXPECT_FALSE(host::TakeWPADStreamData(1).empty());
}

}  // namespace
