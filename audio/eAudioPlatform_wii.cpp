// The console half of audio: bringing the audio libraries up, 32 channels of two
// voices each, playing sound data held in memory, turning control values into the
// mixer's levels, pans and rates, detecting the end of a sound, and feeding the
// controller speakers from a periodic alarm.
#include <cmath>
#include <cstring>

#include "audio/eAudio.h"
#include "audio/eAudioPlatformStreamer_wii.h"
#include "audio/eSoundData.h"
#include "audio/eSoundData_wii.h"
#include "core/cAlign.h"
#include "core/cMem.h"
#include "platform/eHomeButtonHooks.h"
#include "platform/eInputJoystick.h"
#include "sdk/ai.h"
#include "sdk/ax.h"
#include "sdk/cache.h"
#include "sdk/mix.h"
#include "sdk/os.h"
#include "sdk/os_alarm.h"
#include "sdk/os_interrupt.h"
#include "sdk/os_time.h"
#include "sdk/sc.h"
#include "sdk/wenc.h"
#include "sdk/wpad.h"

eAudioPlatformChannel eAudioPlatform::s_platformChannel[kNumChannels];
void* eAudioPlatform::s_pZeroBuffer = nullptr;
OSAlarm eAudioPlatform::s_remoteSpeakerUpdateAlarm;
// One encoder state per controller, because each packet continues the encoding of the one before
// it.
WENCInfo eAudioPlatform::s_encoderStates[kNumSpeakers];
bool eAudioPlatform::s_bInitialized = false;

namespace {

// 2^(1/12), the factor of one semitone.
constexpr float kSemitone = 1.0594631f;
constexpr float kMinRate = 1.0f / 512.0f;
constexpr float kMaxRate = 4.0f;
constexpr int kSilentInput = MIX_VOLUME_SILENT;

// Mixer input in tenths of a dB for a linear volume, never above 0 dB.
int Input(float volume) {
    // Half volume is about -6.02 dB, which gives -60 after truncation; a volume of 1 or more gives
    // 0.
    eVol_dB level;
    level.SetFromFloat(volume);
    const float tenths = 10.0f * level.fLevel;
    return tenths >= 0.0f ? 0 : static_cast<int>(tenths);
}

// Held to the mixer's range 0..127; data can give a matrix row beyond it.
int Pan(float value) {
    const float p = 127.0f * value;
    return p > 0.0f ? (p < 127.0f ? static_cast<int>(p) : 127) : 0;
}

}  // namespace

// --- Start and end -----------------------------------------------------------------------

bool eAudioPlatform::Initialize() {
    // A failed facade leaves no channel, so no sound begins; start-up goes on.
    eAudio::Initialize(cTimeValue(0));
    AIInit(nullptr);
    AXInit();
    MIXInit();
    eAudio::SetOutputMode((SCGetSoundMode() & 0xFF) == SC_SOUND_MODE_STEREO ? eAudio::kOutputStereo
                                                                             : eAudio::kOutputMono);
    for (eAudioPlatformChannel& c : s_platformChannel) {
        c.nFlags = 0;
        for (AXVPB*& voice : c.pVoices) {
            // Voices are kept for the program's life: a second start-up keeps those it has.
            if (AXVPB* v = AXAcquireVoice(1, nullptr, 0)) voice = v;
            MIXInitChannel(voice, 0, 0, kSilentInput, kSilentInput, kSilentInput, 64, 127, 0);
        }
    }
    // Voices that do not loop are pointed here after their end, and UpdateChannel recognises a
    // finished sound by a play address inside this buffer.
    if (!s_pZeroBuffer) s_pZeroBuffer = cPlatformMalloc(kZeroBufferBytes, 32, true, "AudioZeroBuffer");
    memset(s_pZeroBuffer, 0, kZeroBufferBytes);
    // The audio hardware reads main memory, not the CPU's cache, so the zeros have to be written
    // back.
    DCStoreRange(s_pZeroBuffer, kZeroBufferBytes);
    AXRegisterCallback(eAudioAXCallback);
    OSCreateAlarm(&s_remoteSpeakerUpdateAlarm);
    // Converts 6666667 ns to timer ticks, about 150 alarms a second. With a 243 MHz bus the timer
    // runs at 60.75 MHz, so 486 * 6666667 / 8000 gives 405000 ticks. The product, about 3.24
    // billion, is why the arithmetic is done in OSTime.
    const OSTime period = OSTime(OSGetBusClock() / 4 / 125000) * 6666667 / 8000;
    OSSetPeriodicAlarm(&s_remoteSpeakerUpdateAlarm, OSGetTime(), period, UpdateRemoteSpeaker);
    s_bInitialized = CreateStreamers();
    return s_bInitialized;
}

void eAudioPlatform::Uninitialize() {
    eAudio::StopAllSounds(true);
    // No voice may go on reading rings or buffers about to be freed.
    for (eAudioPlatformChannel& c : s_platformChannel) {
        if (!c.IsInUse()) continue;
        for (int i = 0; i < c.nVoices; ++i) AXSetVoiceState(c.pVoices[i], AX_PB_STATE_STOP);
        c.applied.Invalidate();
        c.nFlags = 0;
    }
    DestroyStreamers();
    if (s_pZeroBuffer) cPlatformFree(s_pZeroBuffer, true, "AudioZeroBuffer");
    s_pZeroBuffer = nullptr;
    eAudio::Uninitialize();
    s_bInitialized = false;
}

void eAudio::SetOutputMode(eOutputMode mode) {
    MIXSetSoundMode(mode == kOutputStereo ? MIX_SOUND_MODE_STEREO : MIX_SOUND_MODE_MONO);
    // AX itself stays in stereo in both modes; mono comes from the mixer's sound mode alone.
    AXSetMode(AX_MODE_STEREO);
}

// AX calls this every audio frame. Levels and pans set through MIXSetInput and MIXSetPan reach the
// voices here, not at the moment they are set.
void eAudioAXCallback() { MIXUpdateSettings(); }

// --- Channels ----------------------------------------------------------------------------

eAudioPlatformChannel* eAudioPlatform::FindAvailableChannel() {
    // The search does not mark the channel. It stays free until the caller sets nFlags, so
    // PlayChannel can still return early with nothing to give back.
    for (int i = s_nStreamers; i < kNumChannels; ++i)
        if (s_platformChannel[i].nFlags == 0) return &s_platformChannel[i];
    return nullptr;
}

// Turns a time into a byte offset in ADPCM data at 22050 Hz, where 14 samples take 8 bytes.
// Partial frames are dropped because decoding can only start at the head of a frame. One second of
// one channel is 1575 frames, 12600 bytes before the alignment to 32.
unsigned int eAudioPlatform::CalcByteOffset(cTimeValue t, int nChannels) {
    if (t <= 0 || nChannels <= 0) return 0;
    const double samples = std::trunc(static_cast<double>(t.GetSeconds()) * 22050.0);
    const double bytes = static_cast<double>(nChannels) * std::trunc(samples / 14.0) * 8.0;
    // Beyond any data there is: the callers take the offset against the data's size.
    if (bytes >= 4294967264.0) return 4294967264u;
    return cAlign(static_cast<unsigned int>(bytes), 32);
}

// AX addresses ADPCM data in 4-bit units, so a byte address counts double.
unsigned int eAudioPlatform::ZeroBufferAddress() { return 2 * OSCachedToPhysical(s_pZeroBuffer); }

eAudioPlatformChannel* eAudio::PlayChannel(const eAudioChannel* channel, cTimeValue tStart,
                                           const eSoundControls& controls, int nSpeaker) {
    eSoundData* data = channel->hData.Get();
    if (!data) return nullptr;
    // A controller index from game data outside the four controllers reaches no voice.
    if (nSpeaker < -1 || nSpeaker >= eAudioPlatform::kNumSpeakers) return nullptr;
    const int channels = data->GetNumChannels();
    if (channels != 1 && channels != 2) return nullptr;
    if (nSpeaker != -1 && eInputJoystick::IsControllerSpeakerEnabled(nSpeaker)) {
        if (channels == 2) return nullptr;
        WPADControlSpeaker(nSpeaker, WPAD_SPEAKER_UNMUTE, nullptr);
    }
    if (data->bStreamed) {
        eAudioPlatformStreamer* s = eAudioPlatform::FindAvailableStreamer();
        if (!s) return nullptr;
        const cGUID& guid = data->GetGUID();
        // The file is named after the GUID: a = 0x1A2B and b = 3 give 00001A2B00000003.str.
        s->sRequestName.Set("%08X%08X.str", guid.a, guid.b);
        s->tRequestStart = tStart;
        s->bRequestLoop = data->bLoop;
        s->bRequestVoiceOver = data->IsVoiceOver();
        s->bRequestStereo = channels == 2;
        s->nRequestSpeaker = nSpeaker;
        s->controls = controls;
        s->bRequest = true;
        s->pChannel->nFlags = eAudioPlatformChannel::kInUse;
        return s->pChannel;
    }
    eAudioPlatformChannel* c = eAudioPlatform::FindAvailableChannel();
    if (!c) return nullptr;
    const eSoundWaveData* wave = data->pWaveData;
    if (!wave || !wave->pSamples[0] || (channels == 2 && !wave->pSamples[1])) return nullptr;
    // Each channel's samples lie in a buffer of their own: the offset counts one.
    unsigned int offset = 2 * eAudioPlatform::CalcByteOffset(tStart, 1);
    const unsigned int start = wave->nStartAddr[0], end = wave->nEndAddr[0];
    if (data->bLoop) {
        // An empty range has nothing to loop over and would make the remainder below divide by
        // zero.
        if (end <= start) return nullptr;
        // A start time past the end wraps into the loop: offset 16000 in a range of 6400 becomes
        // 3200.
        offset %= end - start;
    } else if (offset >= end - start) {
        return nullptr;
    }
    c->nVoices = static_cast<short>(channels);
    // Each voice loops back to its channel's own start, not to the offset it was started from.
    for (int i = 0; i < channels; ++i)
        eAudioPlatform::InitializeVoice(c->pVoices[i], &wave->adpcm[i], wave->nStartAddr[i] + offset, wave->nEndAddr[i],
                                        wave->nStartAddr[i], data->bLoop, false, eAudioPlatform::kSampleRateRatio,
                                        nSpeaker, controls.fVolume);
    // Levels, pan and rate are set before the voices run, so the sound does not begin with those
    // of an earlier one.
    eAudioPlatform::UpdateVoice(c, controls);
    for (int i = 0; i < channels; ++i) AXSetVoiceState(c->pVoices[i], AX_PB_STATE_RUN);
    c->nFlags = eAudioPlatformChannel::kInUse | eAudioPlatformChannel::kStarted;
    c->nSpeaker = static_cast<short>(nSpeaker);
    return c;
}

void eAudio::UpdateChannel(const eAudioChannel* channel, const eSoundControls& controls) {
    eAudioPlatformChannel* c = channel->pPlatform;
    if (!c) return;
    eAudioPlatform::UpdateVoice(c, controls);
    if (c->nStreamer >= 0) return;  // streams end in the stream update
    AXVPB* voice = c->pVoices[0];
    // AX updates voices from an interrupt. With interrupts off, the state and the two halves of
    // the address belong to the same moment.
    BOOL level = OSDisableInterrupts();
    const bool stopped = voice->state == AX_PB_STATE_STOP;
    const u32 at = VoiceAddress(voice) / 2;
    OSRestoreInterrupts(level);
    const u32 zero = OSCachedToPhysical(eAudioPlatform::s_pZeroBuffer);
    if (stopped || (at >= zero && at < zero + eAudioPlatform::kZeroBufferBytes)) {
        AXSetVoiceState(voice, AX_PB_STATE_STOP);
        // kInUse stays set: the channel remains taken until StopChannel clears its flags.
        c->nFlags |= eAudioPlatformChannel::kFinished;
    }
}

void eAudio::StopChannel(const eAudioChannel* channel) {
    eAudioPlatformChannel* c = channel->pPlatform;
    if (!c) return;
    if (c->nSpeaker != -1 && eInputJoystick::IsControllerSpeakerEnabled(c->nSpeaker))
        WPADControlSpeaker(c->nSpeaker, WPAD_SPEAKER_MUTE, nullptr);
    if (c->nStreamer >= 0) eAudioPlatform::s_streamers[c->nStreamer].Stop();
    for (int i = 0; i < c->nVoices; ++i) AXSetVoiceState(c->pVoices[i], AX_PB_STATE_STOP);
    // Drops the record of what was last applied, so the next sound on this channel gets its pitch,
    // volume and matrix set even if they are equal.
    c->applied.Invalidate();
    c->nFlags = 0;
}

// --- Voices ------------------------------------------------------------------------------

void eAudioPlatform::InitializeVoice(AXVPB* voice, const AXPBADPCM* adpcm, unsigned int nCurrent, unsigned int nEnd,
                                     unsigned int nLoop, bool bLoop, bool bStream, float fRatio, int nSpeaker,
                                     float fVolume) {
    AXPBSRC src{};
    // Fixed point with 16 bits on each side: 1.5 becomes 0x18000, so ratioHi is 1 and ratioLo is
    // 0x8000.
    const u32 ratio = static_cast<u32>(fRatio * 65536.0f);
    src.ratioHi = static_cast<u16>(ratio >> 16);
    src.ratioLo = static_cast<u16>(ratio);
    // Keeps AX's interrupt from picking up a voice that has only some of its new settings.
    BOOL level = OSDisableInterrupts();
    AXSetVoiceAdpcm(voice, adpcm);
    AXSetVoiceEndAddr(voice, nEnd);
    AXSetVoiceSrc(voice, &src);
    AXSetVoiceSrcType(voice, AX_SRC_TYPE_LINEAR);
    AXSetVoiceType(voice, bStream ? AX_PB_TYPE_STREAM : AX_PB_TYPE_NORMAL);
    if (bLoop) {
        AXSetVoiceLoopAddr(voice, nLoop);
        AXSetVoiceLoop(voice, AX_PB_LOOP_ON);
    } else {
        // A voice that runs past its end finds silence there.
        AXSetVoiceLoopAddr(voice, ZeroBufferAddress());
        AXSetVoiceLoop(voice, AX_PB_LOOP_OFF);
    }
    if (nSpeaker == -1) {
        MIXInitChannel(voice, 0, Input(fVolume), kSilentInput, kSilentInput, kSilentInput, 64, 127, 0);
    } else {
        // The mixer gives up the voice, so its updates cannot put levels back over the zeroed mix
        // below.
        MIXReleaseChannel(voice);
        AXPBMIX mix{};
        AXSetVoiceMix(voice, &mix);
        AXSetVoiceRmtOn(voice, 1);
        AXPBRMTMIX remote{};
        remote.main[nSpeaker] = AX_MIX_UNITY;
        remote.aux[nSpeaker] = AX_MIX_UNITY;
        AXSetVoiceRmtMix(voice, &remote);
    }
    OSRestoreInterrupts(level);
    AXSetVoiceCurrentAddr(voice, nCurrent);
}

void eAudioPlatform::UpdateVoice(eAudioPlatformChannel* channel, const eSoundControls& controls) {
    // A stream whose voices are not running yet keeps the newest controls, to be applied when they
    // start.
    if (channel->nStreamer >= 0 && !channel->HasPlaybackStarted()) {
        s_streamers[channel->nStreamer].controls = controls;
        return;
    }
    eSoundControls& applied = channel->applied;
    const int voices = channel->nVoices;
    if (applied.UpdatePitch(controls)) {
        // fPitch counts semitones: 12 doubles the rate. With a frequency ratio of 1, fPitch 36
        // gives about 8, which is then held to kMaxRate, 4.
        float rate = controls.fFrequencyRatio * std::pow(kSemitone, controls.fPitch);
        // Written as a negation so that a rate that is not a number also ends at kMinRate.
        if (!(rate > kMinRate)) rate = kMinRate;
        if (rate > kMaxRate) rate = kMaxRate;
        for (int i = 0; i < voices; ++i) AXSetVoiceSrcRatio(channel->pVoices[i], kSampleRateRatio * rate);
    }
    // Both calls must run before the test. Joined in one condition, the second would be skipped
    // whenever the first returned true, and applied would keep the old matrix.
    const bool volume = applied.UpdateVolume(controls);
    const bool matrix = applied.UpdateMatrix(controls, voices);
    if (!volume && !matrix) return;
    const auto& m = applied.fSpeakerMatrix;
    // Folds a matrix row into two sides: columns 0 and 4 go left, 1 and 5 go right, and half of 2
    // goes to each. With 0.5, 0.1 and 0.4 in columns 0, 4 and 2 and zeros elsewhere, left is 0.8
    // and right is 0.2.
    auto left = [&m](int k) { return m[k][0] + m[k][4] + 0.5f * m[k][2]; };
    auto right = [&m](int k) { return m[k][1] + m[k][5] + 0.5f * m[k][2]; };
    if (voices == 2) {
        MIXSetInput(channel->pVoices[0], Input(applied.fVolume * (left(0) + left(1))));
        MIXSetPan(channel->pVoices[0], 0);
        MIXSetInput(channel->pVoices[1], Input(applied.fVolume * (right(0) + right(1))));
        MIXSetPan(channel->pVoices[1], 127);
    } else {
        // The sum of the two sides sets the level and their difference the pan. Left 0.5 and right
        // 0.25 give level 0.75 and pan 0.25, which is 31 on the mixer's scale.
        MIXSetInput(channel->pVoices[0], Input(applied.fVolume * (left(0) + right(0))));
        MIXSetPan(channel->pVoices[0], Pan(0.5f + right(0) - left(0)));
    }
}

// --- Controller speakers -------------------------------------------------------------------

void eAudioPlatform::UpdateRemoteSpeaker(OSAlarm*, OSContext*) {
    if (eHomeButtonHooks::MenuShown()) return;
    bool taken = false;
    for (int n = 0; n < kNumSpeakers; ++n) {
        s16 samples[kSpeakerSamples] = {};
        // Samples are read even for a controller whose speaker is off; one full read is enough to
        // advance the shared position below.
        if (AXRmtGetSamples(n, samples, kSpeakerSamples) == kSpeakerSamples) taken = true;
        if (!eInputJoystick::IsControllerSpeakerEnabled(n)) continue;
        BOOL level = OSDisableInterrupts();
        if (WPADCanSendStreamData(n)) {
            u8 encoded[kSpeakerBytes];
            WENCGetEncodeData(&s_encoderStates[n], WENC_FLAG_CONT, samples, kSpeakerSamples, encoded);
            WPADSendStreamData(n, encoded, kSpeakerBytes);
        }
        OSRestoreInterrupts(level);
    }
    // The read position is shared by all controllers, so it moves once, after the loop. Moving it
    // inside would make the later controllers skip samples.
    if (taken) AXRmtAdvancePtr(kSpeakerSamples);
}
