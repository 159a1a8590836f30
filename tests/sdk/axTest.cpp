// Voice mixer and mixer settings: ADPCM voices decoded from memory, rate conversion,
// loops and ends, summing with saturation, the controller outputs, pan and level
// arithmetic, the speaker encoder and the WAV file of everything played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "sdk/ai.h"
#include "sdk/ax.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_ax.h"
#include "sdk/hostcontrol_wenc.h"
#include "sdk/hostcontrol_wpad.h"
#include "sdk/mix.h"
#include "sdk/os.h"
#include "sdk/wenc.h"
#include "sdk/wpad.h"
#include "tests/support/SoundAnalysis.h"
#include "tools/lib/SoundWriter.h"
#include "tests/support/TempFile.h"

namespace {

// A 32-byte aligned copy of a wave's frames, as the voices read them.
struct Samples {
    // Rounds the size up to a multiple of 32, as 33 bytes become 64, because aligned_alloc expects
    // a size that is a multiple of the alignment. The tail past the frames is zeroed, so a voice
    // reading the last partial block finds no stray bytes.
    explicit Samples(const std::vector<uint8_t>& frames)
        : size((frames.size() + 31) & ~size_t{31}),
          bytes(static_cast<uint8_t*>(std::aligned_alloc(32, size)), &std::free) {
        memset(bytes.get(), 0, size);
        memcpy(bytes.get(), frames.data(), frames.size());
    }
    // Voice addresses count 4-bit nibbles, two to a byte, hence the doubling of the physical byte
    // address.
    u32 Address() const { return 2 * OSCachedToPhysical(bytes.get()); }
    // Must stay declared before bytes: members are initialised in declaration order, and the
    // allocation reads size.
    size_t size;
    std::unique_ptr<uint8_t, decltype(&std::free)> bytes;
};

// Starts at phase zero and rounds each value to nearest. Amplitude must stay within 32767, or the
// cast to 16 bits would no longer hold the value.
std::vector<int16_t> Sine(double hz, double rate, size_t n, double amplitude) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return out;
}

// A voice over `s` playing `w`: ratio in 16.16, hard left at unity.
void Program(AXVPB* v, const sound::Wave& w, const Samples& s, u32 ratio, bool loop, u16 type) {
    // Zeroed first, so the decoder history starts from silence, which is also where sound::Decode
    // has to start for the two outputs to agree.
    AXPBADPCM adpcm{};
    memcpy(adpcm.coefs, w.coefs, sizeof adpcm.coefs);
    adpcm.predScale = w.predScale;
    AXSetVoiceAdpcm(v, &adpcm);
    AXPBSRC src{};
    // The high half is whole input samples per output sample, the low half the fraction: 0x10000
    // gives 1 and 0, while 0x8000 gives 0 and 0x8000, half a sample a step.
    src.ratioHi = static_cast<u16>(ratio >> 16);
    src.ratioLo = static_cast<u16>(ratio);
    AXSetVoiceSrc(v, &src);
    AXSetVoiceSrcType(v, AX_SRC_TYPE_LINEAR);
    AXSetVoiceType(v, type);
    // The loop point is the first sample, so a looping voice repeats the whole wave. With looping
    // off the address is set all the same.
    AXSetVoiceLoopAddr(v, s.Address());
    AXSetVoiceLoop(v, loop ? AX_PB_LOOP_ON : AX_PB_LOOP_OFF);
    // The end address names the last sample to be played, not the one after it; a voice that does
    // not loop comes to rest on this address.
    AXSetVoiceEndAddr(v, s.Address() + sound::EndOffset(w));
    AXSetVoiceCurrentAddr(v, s.Address());
    // All other levels stay zero, so the right channel and the sends are silent until a test sets
    // its own mix.
    AXPBMIX mix{};
    mix.vL = AX_MIX_UNITY;
    AXSetVoiceMix(v, &mix);
}

// A wave coded from `pcm`, what it decodes to, its samples in memory and a voice
// programmed to play them.
struct Voice {
    // Programs the voice but leaves it stopped, so a test can still change its mix before setting
    // the run state. The voice reads from samples while it plays, so this object has to outlive
    // the mixing.
    Voice(const std::vector<int16_t>& pcm, u32 ratio, bool loop = false, u16 type = AX_PB_TYPE_NORMAL)
        : wave(sound::Encode(pcm)), decoded(sound::Decode(wave)), samples(wave.frames),
          voice(AXAcquireVoice(1, nullptr, 0)) {
        Program(voice, wave, samples, ratio, loop, type);
    }
    // Comes first because decoded and samples are both built from it in the initialiser list.
    sound::Wave wave;
    std::vector<int16_t> decoded;
    Samples samples;
    AXVPB* voice;
};

class AXTest : public ::testing::Test {
protected:
    // Manual stepping is chosen before AIInit, so periods advance when a test calls StepAIDMA and
    // the output is repeatable. Capture starts last, once the mixer is set up.
    void SetUp() override {
        host::ResetAI();
        host::SetAIManualStepping(true);
        AIInit(nullptr);
        AXInit();
        host::StartAICapture();
    }
    void TearDown() override { host::ResetAI(); }

    // Mixes `frames` frames and answers what they played: the capture runs one
    // period behind the mixer, so one more period is stepped and the first dropped.
    std::vector<int16_t> Mix(int frames) {
        // Throws away whatever an earlier step left in the capture, so the result holds this
        // call's periods alone.
        host::TakeAICapture();
        host::StepAIDMA(frames + 1);
        std::vector<int16_t> played = host::TakeAICapture();
        // Samples are interleaved left and right, so one period of 96 samples is 192 values.
        played.erase(played.begin(), played.begin() + AX_SAMPLES_PER_FRAME * 2);
        return played;
    }
};

// The noise of -300 to 300 on top of the sine makes neighbouring samples irregular, so output
// shifted by one sample would not match. The sum stays within 9300, clear of saturation.
TEST_F(AXTest, AVoiceAtRatioOneHardLeftPlaysTheDecoderOutputExactly) {
    std::vector<int16_t> pcm = Sine(700, 22050, 3000, 9000);
    // The index makes this unsigned arithmetic, which wraps below zero; the cast to 16 bits brings
    // the negative value back. At i = 1, 7919 % 601 is 106, so 194 is taken off the sine.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(pcm[i] + (i * 7919 % 601) - 300);
    Voice p(pcm, 0x10000);
    // ADPCM is lossy, so the reference is the decoded wave and not the pcm that went in.
    const std::vector<int16_t>& expected = p.decoded;
    AXVPB* v = p.voice;
    ASSERT_NE(v, nullptr);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    const std::vector<int16_t> played = Mix(40);  // 3,840 samples: past the end
    for (size_t i = 0; i < pcm.size(); ++i) {
        ASSERT_EQ(played[i * 2], expected[i]) << "sample " << i;
        ASSERT_EQ(played[i * 2 + 1], 0) << "sample " << i;
    }
    // The 840 samples left after the 3,000 of the wave have to be silent.
    for (size_t i = pcm.size(); i < played.size() / 2; ++i) ASSERT_EQ(played[i * 2], 0) << "after the end, " << i;
    const AXVPB after = host::AXVoiceSnapshot(v);
    EXPECT_EQ(after.state, AX_PB_STATE_STOP) << "stops after its end sample";
    EXPECT_EQ(static_cast<u32>(after.addr.currentAddressHi) << 16 | after.addr.currentAddressLo,
              p.samples.Address() + sound::EndOffset(p.wave));
}

// At half rate every second output falls on an input sample and the one between lies midway.
// Output frame 2k starts at value 4k of the interleaved data, and its successor's left sample is
// at 4k + 2.
TEST_F(AXTest, LinearConversionInterpolatesBetweenInputSamples) {
    Voice p(Sine(300, 22050, 700, 12000), 0x8000);  // half rate
    const std::vector<int16_t>& x = p.decoded;
    AXSetVoiceState(p.voice, AX_PB_STATE_RUN);
    const std::vector<int16_t> played = Mix(10);
    // Ten periods are 960 outputs, which use up 480 inputs; the bound keeps both x[k + 1] and
    // played[4k + 2] inside that span.
    for (size_t k = 0; k + 1 < 480; ++k) {
        ASSERT_EQ(played[4 * k], x[k]) << k;
        // The shift rounds down, also for falling signals: a difference of -3 gives -1.5, which
        // becomes -2. Dividing by two would give -1 and miss by one.
        const int mid = x[k] + ((x[k + 1] - x[k]) * 0x8000 >> 16);
        ASSERT_EQ(played[4 * k + 2], mid) << k;
    }
}

struct LoopCase {
    u16 type;
    // Whether the decoder's previous outputs carry across the loop point. ADPCM predicts from
    // them, so the second pass can differ from the first.
    bool keepsHistory;
};

class AXLoopTest : public AXTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(AXLoopTest, ALoopingVoiceWrapsAfterItsEndSample) {
    Voice p(Sine(441, 22050, 700, 10000), 0x10000, true, GetParam().type);  // 14 whole periods
    const sound::Wave& w = p.wave;
    // Two passes as the decoder makes them: from the record's history again (a normal
    // voice) or carrying the history over (a stream voice).
    std::vector<int16_t> expected(1400);
    // Decode updates the history in place, so passing the same object again continues where the
    // first pass ended.
    adpcm::History h;
    adpcm::Decode(w.frames.data(), 700, w.coefs, h, expected.data());
    if (!GetParam().keepsHistory) h = adpcm::History();
    adpcm::Decode(w.frames.data(), 700, w.coefs, h, expected.data() + 700);
    AXSetVoiceState(p.voice, AX_PB_STATE_RUN);
    // 15 periods are 1,440 samples, enough to cover both passes of 700.
    const std::vector<int16_t> played = Mix(15);
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(played[i * 2], expected[i]) << "sample " << i;
    EXPECT_EQ(host::AXVoiceSnapshot(p.voice).state, AX_PB_STATE_RUN);
}

INSTANTIATE_TEST_SUITE_P(Types, AXLoopTest,
                         ::testing::Values(LoopCase{AX_PB_TYPE_NORMAL, false}, LoopCase{AX_PB_TYPE_STREAM, true}));

// On the left each voice is above 16384 at unity, so two add up to at least 32770 and must clip to
// 32767. On the right each is scaled to a quarter before the sum, about 6000 + 6000, which must
// come through unclipped.
TEST_F(AXTest, VoicesSumInThirtyTwoBitsAndSaturateToSixteen) {
    const std::vector<int16_t> pcm(1400, 24000);
    Voice a(pcm, 0x10000), b(pcm, 0x10000);
    const std::vector<int16_t>& x = a.decoded;
    for (AXVPB* v : {a.voice, b.voice}) {
        AXPBMIX mix{};
        mix.vL = AX_MIX_UNITY;
        mix.vR = AX_MIX_UNITY / 4;
        AXSetVoiceMix(v, &mix);
        AXSetVoiceState(v, AX_PB_STATE_RUN);
    }
    const std::vector<int16_t> played = Mix(5);
    // Skips the start of the wave; the assertion below proves that each sample compared is loud
    // enough to clip.
    for (size_t i = 100; i < 400; ++i) {
        ASSERT_GT(x[i], 16384);
        EXPECT_EQ(played[i * 2], 32767) << i;
        EXPECT_EQ(played[i * 2 + 1], 2 * (x[i] * 0x2000 >> 15)) << i;
    }
}

TEST_F(AXTest, RemoteVoicesFeedTheirControllerOutputsAtSixKilohertz) {
    Voice p(Sine(200, 32000, 1400, 8000), 0x10000);
    const std::vector<int16_t>& x = p.decoded;
    AXVPB* v = p.voice;
    // Replaces the hard left mix from Program, so the voice can be heard through its remote sends
    // alone.
    AXPBMIX silent{};
    AXSetVoiceMix(v, &silent);
    AXSetVoiceRmtOn(v, 1);
    AXPBRMTMIX remote{};
    // Feeds the third controller only; the other outputs must still produce samples, but silent
    // ones.
    remote.main[2] = AX_MIX_UNITY;
    AXSetVoiceRmtMix(v, &remote);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    const u64 before = host::AXRmtSamplesWritten();
    host::StepAIDMA(3);
    EXPECT_EQ(host::AXRmtSamplesWritten() - before, 3u * AX_RMT_SAMPLES_PER_FRAME);
    std::vector<s16> out(64);
    // Asks for 64 and gets the 54 there are, 18 for each of the three periods.
    ASSERT_EQ(AXRmtGetSamples(2, out.data(), 64), 54);
    // Each 6 kHz sample averages the 5 or 6 mixer samples of its span: 16/3 a sample.
    for (int j = 0; j < 54; ++j) {
        // Integer division spreads the uneven spans: samples 0, 1 and 2 cover inputs 0-4, 5-9 and
        // 10-15, so 16 inputs make exactly 3 outputs with no gap or overlap.
        const int from = j * 16 / 3, to = (j + 1) * 16 / 3;
        int sum = 0;
        for (int i = from; i < to; ++i) sum += x[i];
        EXPECT_EQ(out[j], sum / (to - from)) << j;
    }
    std::vector<s16> other(54);
    ASSERT_EQ(AXRmtGetSamples(0, other.data(), 54), 54);
    for (s16 o : other) EXPECT_EQ(o, 0);
    EXPECT_EQ(AXRmtGetSamples(2, out.data(), 10), 10) << "reading does not consume";
    EXPECT_EQ(AXRmtAdvancePtr(40), 40);
    // 54 less the 40 advanced leaves 14, read here from a different controller than before.
    EXPECT_EQ(AXRmtGetSamples(1, out.data(), 64), 14) << "advancing consumes all four";
    const std::vector<int16_t> tv = Mix(1);
    for (int16_t t : tv) EXPECT_EQ(t, 0) << "nothing reaches the television";
}

TEST_F(AXTest, AllSixtyFourVoicesAreHandedOutOnce) {
    std::vector<AXVPB*> voices;
    for (u32 i = 0; i < AX_MAX_VOICES; ++i) voices.push_back(AXAcquireVoice(1, nullptr, 0));
    for (AXVPB* v : voices) ASSERT_NE(v, nullptr);
    // With all voices held at the same priority, a further request gets null instead of somebody
    // else's voice.
    EXPECT_EQ(AXAcquireVoice(1, nullptr, 0), nullptr);
    AXFreeVoice(voices[10]);
    // The freed voice is the sole one available, so it has to be the one handed out again.
    EXPECT_EQ(AXAcquireVoice(1, nullptr, 0), voices[10]);
    EXPECT_EQ(host::AXVoicesInUse(), 64);
}

// --- Mixer settings -------------------------------------------------------------------------

struct PanCase {
    u32 mode;
    // Input is in tenths of a decibel: -60 is -6 dB, a factor of 0.501, giving 16423 from 32768.
    // Pan runs from 0 for left to 127 for right.
    int input, pan;
    u16 left, right;
};

class MIXTest : public AXTest, public ::testing::WithParamInterface<PanCase> {};

// Levels worked out as round(32768 x 10^(input/200) x cos or sin of (position x 90
// degrees)), the position pan/128 up to the centre and 0.5 + (pan - 64)/126 above.
TEST_P(MIXTest, UpdateTurnsLevelAndPanIntoMixLevels) {
    const PanCase& c = GetParam();
    MIXInit();
    MIXSetSoundMode(c.mode);
    AXVPB* v = AXAcquireVoice(1, nullptr, 0);
    // The three sends start silent, so the levels checked come from input and pan alone.
    MIXInitChannel(v, 0, 0, MIX_VOLUME_SILENT, MIX_VOLUME_SILENT, MIX_VOLUME_SILENT, 64, 127, 0);
    MIXSetInput(v, c.input);
    MIXSetPan(v, c.pan);
    // The setters just store their values; the voice's mix changes when MIXUpdateSettings runs.
    EXPECT_EQ(host::AXVoiceSnapshot(v).mix.vL, 0) << "nothing before the update";
    MIXUpdateSettings();
    const AXVPB after = host::AXVoiceSnapshot(v);
    EXPECT_EQ(after.mix.vL, c.left);
    EXPECT_EQ(after.mix.vR, c.right);
    EXPECT_EQ(after.mix.auxAL, 0) << "sends at -96 dB are silent";
}

INSTANTIATE_TEST_SUITE_P(Levels, MIXTest,
                         ::testing::Values(PanCase{MIX_SOUND_MODE_STEREO, 0, 0, 32768, 0},
                                           PanCase{MIX_SOUND_MODE_STEREO, 0, 64, 23170, 23170},
                                           PanCase{MIX_SOUND_MODE_STEREO, 0, 127, 0, 32768},
                                           PanCase{MIX_SOUND_MODE_STEREO, 0, 200, 0, 32768},
                                           PanCase{MIX_SOUND_MODE_STEREO, -60, 0, 16423, 0},
                                           PanCase{MIX_SOUND_MODE_STEREO, 0, 32, 30274, 12540},
                                           PanCase{MIX_SOUND_MODE_STEREO, -960, 64, 0, 0},
                                           PanCase{MIX_SOUND_MODE_MONO, 0, 0, 23170, 23170},
                                           PanCase{MIX_SOUND_MODE_MONO, 0, 127, 23170, 23170}));

TEST_F(AXTest, AReleasedChannelKeepsTheMixItWasGiven) {
    MIXInit();
    AXVPB* v = AXAcquireVoice(1, nullptr, 0);
    MIXInitChannel(v, 0, 0, MIX_VOLUME_SILENT, MIX_VOLUME_SILENT, MIX_VOLUME_SILENT, 64, 127, 0);
    MIXReleaseChannel(v);
    AXPBMIX mix{};
    // A marker written straight to the voice after the release. If the update still served this
    // channel, it would overwrite the value.
    mix.vR = 1234;
    AXSetVoiceMix(v, &mix);
    MIXSetInput(v, -30);
    MIXUpdateSettings();
    EXPECT_EQ(host::AXVoiceSnapshot(v).mix.vR, 1234);
    EXPECT_FALSE(host::GetMIXChannel(v).initialized);
}

TEST_F(AXTest, TheFrameCallbackRunsBeforeTheFrameIsMixed) {
    // The callback switches the voice on: its first samples are in that same frame.
    static AXVPB* v;
    Voice p(std::vector<int16_t>(700, 5000), 0x10000);
    const std::vector<int16_t>& x = p.decoded;
    v = p.voice;
    // The lambda has to convert to a plain function pointer and so cannot capture; that is why v
    // is static.
    AXRegisterCallback([] { AXSetVoiceState(v, AX_PB_STATE_RUN); });
    const std::vector<int16_t> played = Mix(1);
    EXPECT_EQ(played[0], x[0]);
    // Index 190 is the left value of sample 95, the last of the period, so the voice played
    // through the whole frame.
    EXPECT_EQ(played[190], x[95]);
}

// --- Speaker encoder and the controller library's speaker ---------------------------------

TEST(WENC, ContinuedBlocksEncodeAsOneStreamAndDecodeToTheSignal) {
    const std::vector<int16_t> pcm = Sine(441, 6000, 400, 12000);
    WENCInfo whole{}, pieces{};
    std::vector<u8> a(200), b(200);
    EXPECT_EQ(WENCGetEncodeData(&whole, WENC_FLAG_FIRST, pcm.data(), 400, a.data()), 200);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(WENCGetEncodeData(&pieces, i == 0 ? WENC_FLAG_FIRST : WENC_FLAG_CONT, pcm.data() + 40 * i, 40,
                                    b.data() + 20 * i),
                  20);
    EXPECT_EQ(a, b);
    host::WENCDecoder d;
    std::vector<s16> back(400);
    host::WENCDecode(d, b.data(), 200, back.data());
    // The coding is lossy, so a sine is fitted to the decoded signal instead of comparing samples;
    // the first 100 are left out of the fit. 20 dB means noise at a tenth of the signal's
    // amplitude.
    std::vector<double> tail(back.begin() + 100, back.end());
    const fixture::SineFit fit = fixture::FitSine(tail, 6000, 441);
    EXPECT_GT(fit.snrDb, 20.0);
    EXPECT_NEAR(fit.amplitude, 12000, 600);
}

// Walks one channel through its states in order: no controller, speaker off, speaker on. Each has
// its own error code, and a packet of 21 bytes is refused even with the speaker on.
TEST(WPADSpeakerStream, OnlyASpeakerSwitchedOnTakesData) {
    host::ResetWPAD();
    const u8 packet[20] = {1, 2, 3};
    EXPECT_FALSE(WPADCanSendStreamData(1));
    EXPECT_EQ(WPADSendStreamData(1, packet, 20), WPAD_ERR_NO_CONTROLLER);
    host::ConnectController(1);
    EXPECT_FALSE(WPADCanSendStreamData(1)) << "speaker off";
    EXPECT_EQ(WPADSendStreamData(1, packet, 20), WPAD_ERR_BUSY);
    WPADControlSpeaker(1, WPAD_SPEAKER_ON, nullptr);
    EXPECT_TRUE(WPADCanSendStreamData(1));
    EXPECT_EQ(WPADSendStreamData(1, packet, 21), WPAD_ERR_INVALID);
    EXPECT_EQ(WPADSendStreamData(1, packet, 20), WPAD_ERR_NONE);
    const auto sent = host::TakeWPADStreamData(1);
    // One entry shows that none of the refused packets were recorded.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::vector<u8>(packet, packet + 20));
    EXPECT_TRUE(host::TakeWPADStreamData(0).empty());
    host::ResetWPAD();
}

// --- The WAV file of everything played --------------------------------------------------------

TEST(AIWavFile, HoldsExactlyWhatWasPlayed) {
    const std::string path = fixture::TempFilePath("ax_played", ".wav");
    host::ResetAI();
    // The variable is in place just while AIInit runs and is removed straight after, so later
    // tests do not write a file too.
    setenv("ENGINE_AUDIO_WAV", path.c_str(), 1);
    host::SetAIManualStepping(true);
    AIInit(nullptr);
    unsetenv("ENGINE_AUDIO_WAV");
    AXInit();
    // 45158 is 22050 / 32000 in 16.16. The 2,800 inputs last about 4,063 outputs, longer than the
    // 2,880 of the 30 periods, so the voice does not end during the run.
    Voice p(Sine(441, 22050, 2800, 9000), 45158);
    AXVPB* v = p.voice;
    AXPBMIX mix{};
    mix.vL = AX_MIX_UNITY;
    mix.vR = AX_MIX_UNITY / 2;
    AXSetVoiceMix(v, &mix);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    // No period has been stepped yet, so the capture and the file begin at the same sample.
    host::StartAICapture();
    host::StepAIDMA(30);
    const std::vector<s16> captured = host::TakeAICapture();
    // The file is closed before it is read, so that its contents and header sizes are final.
    host::CloseAIWav();
    host::ResetAI();
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Deleted once its bytes are in memory and before any assertion can leave the test.
    std::remove(path.c_str());
    ASSERT_EQ(b.size(), 44 + captured.size() * 2);
    // WAV fields are little-endian. The top byte is made unsigned, as shifting it into the sign
    // bit of an int would go wrong.
    auto u32at = [&b](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | unsigned(b[at + 3]) << 24; };
    EXPECT_EQ(0, memcmp(b.data(), "RIFF", 4));
    // The RIFF size leaves out its own 8-byte preamble: 44 header bytes less 8 is 36, plus the
    // sample data.
    EXPECT_EQ(u32at(4), 36 + captured.size() * 2);
    EXPECT_EQ(u32at(24), 32000u);
    EXPECT_EQ(b[22], 2) << "stereo";
    EXPECT_EQ(b[34], 16) << "16 bits";
    EXPECT_EQ(u32at(40), captured.size() * 2);
    for (size_t i = 0; i < captured.size(); ++i)
        ASSERT_EQ(static_cast<s16>(b[44 + 2 * i] | b[45 + 2 * i] << 8), captured[i]) << i;
    // A silent run would pass every comparison above, so at least one sample has to be nonzero.
    bool sound = false;
    for (s16 c : captured) sound = sound || c != 0;
    EXPECT_TRUE(sound);
}

}  // namespace
