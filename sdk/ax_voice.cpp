// Voice-mixer stand-in, voice side: the 64 voices with their setters, the ADPCM
// decoder that walks a voice's sample addresses through memory, the rate converter,
// and the mixing of a frame into the stereo block and the four controller outputs.
#include <cstring>

#include "sdk/ax_internal.h"
#include "sdk/dsp_adpcm.h"
#include "sdk/hostcontrol_ax.h"
#include "sdk/os.h"
#include "sdk/os_interrupt.h"

namespace {

// What the mixer keeps of a voice beyond its parameter block.
struct Run {
    AXVoiceCallback callback = nullptr;
    u32 userContext = 0;
    s16 loopYn1 = 0, loopYn2 = 0;  // the history a normal voice loops back to
    const u8* frame = nullptr;     // the frame the decoder is in; null: read its header first
    bool pastEnd = false;          // a voice without loop decoded its end sample
    bool primed = false;           // s0 and s1 hold the converter's two input samples
    bool end0 = false, end1 = false;
    s16 s0 = 0, s1 = 0;
};

AXVPB g_voices[AX_MAX_VOICES];
Run g_runs[AX_MAX_VOICES];

// Controller outputs: a ring per controller with shared positions (all four are
// written every frame and consumed together).
constexpr u32 kRmtRing = 1536;
s16 g_rmt[AX_RMT_CHANNELS][kRmtRing];
u64 g_rmtWritten = 0;
u64 g_rmtRead = 0;

using Guard = axinternal::InterruptGuard;

u32 Join(u16 hi, u16 lo) { return u32(hi) << 16 | lo; }
void Split(u32 v, u16& hi, u16& lo) {
    hi = static_cast<u16>(v >> 16);
    lo = static_cast<u16>(v);
}

Run& RunOf(const AXVPB* voice) { return g_runs[voice->index]; }

// The converter starts over at the voice's position.
void Unprime(Run& r) {
    r.primed = false;
    r.end0 = r.end1 = false;
}

void Clear(AXVPB& v, u32 index) {
    memset(&v, 0, sizeof v);
    v.index = index;
    g_runs[index] = Run();
}

s16 Saturate(s32 v) { return static_cast<s16>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// The next input sample of a voice; *end is set (and 0 answered) once a voice
// without loop has passed its end sample or its data cannot be reached.
s16 Next(AXVPB& v, Run& r, bool* end) {
    *end = false;
    if (r.pastEnd) {
        *end = true;
        return 0;
    }
    u32 a = Join(v.addr.currentAddressHi, v.addr.currentAddressLo);
    const u32 last = Join(v.addr.endAddressHi, v.addr.endAddressLo);
    bool wrapped = false;
    for (;;) {
        if ((a & 15) < 2) {  // a frame's header: its first sample follows
            a = (a & ~15u) + 2;
            r.frame = nullptr;
        }
        if (a <= last) break;
        // Past the end without reaching it (a position or loop set beyond it): loop
        // once, or stop.
        if (!v.addr.loopFlag || wrapped) {
            r.pastEnd = true;
            *end = true;
            return 0;
        }
        a = Join(v.addr.loopAddressHi, v.addr.loopAddressLo);
        r.frame = nullptr;
        wrapped = true;
    }
    if (!r.frame) {
        r.frame = static_cast<const u8*>(OSPhysicalToCached((a & ~15u) >> 1));
        if (!r.frame) {
            r.pastEnd = true;
            *end = true;
            return 0;
        }
        v.adpcm.predScale = r.frame[0];
    }
    const int pred = v.adpcm.predScale >> 4 & 7;
    const s16 s = dsp::AdpcmSample(dsp::AdpcmNibble(r.frame, (a & 15) - 2), v.adpcm.predScale & 0xF,
                                   v.adpcm.coefs[pred * 2], v.adpcm.coefs[pred * 2 + 1], v.adpcm.yn1, v.adpcm.yn2);
    v.adpcm.yn2 = v.adpcm.yn1;
    v.adpcm.yn1 = s;
    if (a == last) {
        if (v.addr.loopFlag) {
            a = Join(v.addr.loopAddressHi, v.addr.loopAddressLo);
            r.frame = nullptr;
            if (v.type != AX_PB_TYPE_STREAM) {
                v.adpcm.yn1 = r.loopYn1;
                v.adpcm.yn2 = r.loopYn2;
            }
        } else {
            r.pastEnd = true;  // the address stays on the end sample
        }
    } else {
        ++a;
        if ((a & 15) == 0) r.frame = nullptr;
    }
    Split(a, v.addr.currentAddressHi, v.addr.currentAddressLo);
    return s;
}

// Mixes one running voice's frame into the 32-bit sums.
void MixVoice(AXVPB& v, Run& r, s32* left, s32* right, s32 (*rmt)[AX_SAMPLES_PER_FRAME]) {
    const u32 ratio = Join(v.src.ratioHi, v.src.ratioLo);
    u32 frac = v.src.currentAddressFrac;
    const bool linear = v.srcType != AX_SRC_TYPE_NONE;
    for (u32 i = 0; i < AX_SAMPLES_PER_FRAME; ++i) {
        if (!r.primed) {
            r.s0 = Next(v, r, &r.end0);
            r.s1 = Next(v, r, &r.end1);
            r.primed = true;
        }
        if (r.end0) {
            v.state = AX_PB_STATE_STOP;
            break;
        }
        const s32 out = linear ? r.s0 + static_cast<s32>((s64(r.s1) - r.s0) * s64(frac) >> 16) : r.s0;
        left[i] += static_cast<s32>(s64(out) * v.mix.vL >> 15);
        right[i] += static_cast<s32>(s64(out) * v.mix.vR >> 15);
        if (v.rmtOn)
            for (u32 n = 0; n < AX_RMT_CHANNELS; ++n) rmt[n][i] += static_cast<s32>(s64(out) * v.rmtMix.main[n] >> 15);
        u64 pos = u64(frac) + ratio;
        while (pos >= 0x10000 && !r.end0) {
            pos -= 0x10000;
            r.s0 = r.s1;
            r.end0 = r.end1;
            r.s1 = Next(v, r, &r.end1);
        }
        frac = static_cast<u32>(pos & 0xFFFF);
    }
    v.src.currentAddressFrac = static_cast<u16>(frac);
    v.src.last[0] = r.s0;
    v.src.last[1] = r.s1;
}

// 96 samples at 32 kHz to 18 at 6 kHz: each output averages the inputs of its span.
void WriteRemote(s32 (*rmt)[AX_SAMPLES_PER_FRAME]) {
    for (u32 j = 0; j < AX_RMT_SAMPLES_PER_FRAME; ++j) {
        const u32 from = j * AX_SAMPLES_PER_FRAME / AX_RMT_SAMPLES_PER_FRAME;
        const u32 to = (j + 1) * AX_SAMPLES_PER_FRAME / AX_RMT_SAMPLES_PER_FRAME;
        const u32 at = static_cast<u32>((g_rmtWritten + j) % kRmtRing);
        for (u32 n = 0; n < AX_RMT_CHANNELS; ++n) {
            s64 sum = 0;
            for (u32 i = from; i < to; ++i) sum += rmt[n][i];
            g_rmt[n][at] = Saturate(static_cast<s32>(sum / s64(to - from)));
        }
    }
    g_rmtWritten += AX_RMT_SAMPLES_PER_FRAME;
    // Nobody reading: the oldest samples make room.
    if (g_rmtWritten - g_rmtRead > kRmtRing) g_rmtRead = g_rmtWritten - kRmtRing;
}

}  // namespace

namespace axinternal {

void ResetVoices() {
    for (u32 i = 0; i < AX_MAX_VOICES; ++i) Clear(g_voices[i], i);
    memset(g_rmt, 0, sizeof g_rmt);
    g_rmtWritten = g_rmtRead = 0;
}

void MixVoices(s16* block) {
    s32 left[AX_SAMPLES_PER_FRAME] = {};
    s32 right[AX_SAMPLES_PER_FRAME] = {};
    s32 rmt[AX_RMT_CHANNELS][AX_SAMPLES_PER_FRAME] = {};
    for (u32 i = 0; i < AX_MAX_VOICES; ++i) {
        AXVPB& v = g_voices[i];
        if (v.priority != 0 && v.state == AX_PB_STATE_RUN) MixVoice(v, g_runs[i], left, right, rmt);
    }
    for (u32 i = 0; i < AX_SAMPLES_PER_FRAME; ++i) {
        block[i * 2] = Saturate(left[i]);
        block[i * 2 + 1] = Saturate(right[i]);
    }
    WriteRemote(rmt);
}

}  // namespace axinternal

AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback callback, u32 userContext) {
    Guard guard;
    for (u32 i = 0; i < AX_MAX_VOICES; ++i) {
        AXVPB& v = g_voices[i];
        if (v.priority != 0) continue;
        Clear(v, i);
        v.priority = priority ? priority : 1;
        g_runs[i].callback = callback;
        g_runs[i].userContext = userContext;
        return &v;
    }
    return nullptr;
}

void AXFreeVoice(AXVPB* voice) {
    if (!voice) return;
    Guard guard;
    Clear(*voice, voice->index);
}

void AXSetVoiceState(AXVPB* voice, u16 state) {
    Guard guard;
    voice->state = state == AX_PB_STATE_RUN ? AX_PB_STATE_RUN : AX_PB_STATE_STOP;
}

void AXSetVoiceType(AXVPB* voice, u16 type) {
    Guard guard;
    voice->type = type;
}

void AXSetVoiceAdpcm(AXVPB* voice, const AXPBADPCM* adpcm) {
    Guard guard;
    voice->adpcm = *adpcm;
    RunOf(voice).loopYn1 = adpcm->yn1;
    RunOf(voice).loopYn2 = adpcm->yn2;
}

void AXSetVoiceSrc(AXVPB* voice, const AXPBSRC* src) {
    Guard guard;
    voice->src = *src;
    Unprime(RunOf(voice));
}

void AXSetVoiceSrcType(AXVPB* voice, u32 type) {
    Guard guard;
    voice->srcType = static_cast<u16>(type);
}

void AXSetVoiceSrcRatio(AXVPB* voice, f32 ratio) {
    Guard guard;
    u32 r = 0;
    if (ratio >= 65535.0f)
        r = 0xFFFFFFFFu;
    else if (ratio > 0.0f)
        r = static_cast<u32>(ratio * 65536.0f);
    Split(r, voice->src.ratioHi, voice->src.ratioLo);
}

void AXSetVoiceLoop(AXVPB* voice, u16 loop) {
    Guard guard;
    voice->addr.loopFlag = loop ? AX_PB_LOOP_ON : AX_PB_LOOP_OFF;
}

void AXSetVoiceLoopAddr(AXVPB* voice, u32 address) {
    Guard guard;
    Split(address, voice->addr.loopAddressHi, voice->addr.loopAddressLo);
}

void AXSetVoiceEndAddr(AXVPB* voice, u32 address) {
    Guard guard;
    Split(address, voice->addr.endAddressHi, voice->addr.endAddressLo);
}

void AXSetVoiceCurrentAddr(AXVPB* voice, u32 address) {
    Guard guard;
    Split(address, voice->addr.currentAddressHi, voice->addr.currentAddressLo);
    Run& r = RunOf(voice);
    r.frame = nullptr;
    r.pastEnd = false;
    Unprime(r);
}

void AXSetVoiceMix(AXVPB* voice, const AXPBMIX* mix) {
    Guard guard;
    voice->mix = *mix;
}

void AXSetVoiceRmtOn(AXVPB* voice, u16 on) {
    Guard guard;
    voice->rmtOn = on ? 1 : 0;
}

void AXSetVoiceRmtMix(AXVPB* voice, const AXPBRMTMIX* mix) {
    Guard guard;
    voice->rmtMix = *mix;
}

s32 AXRmtGetSamples(s32 chan, s16* buffer, s32 count) {
    if (chan < 0 || chan >= static_cast<s32>(AX_RMT_CHANNELS) || !buffer || count <= 0) return 0;
    Guard guard;
    const u64 available = g_rmtWritten - g_rmtRead;
    const s32 n = static_cast<s32>(u64(count) < available ? u64(count) : available);
    for (s32 i = 0; i < n; ++i) buffer[i] = g_rmt[chan][(g_rmtRead + u64(i)) % kRmtRing];
    return n;
}

s32 AXRmtAdvancePtr(s32 count) {
    if (count <= 0) return 0;
    Guard guard;
    const u64 available = g_rmtWritten - g_rmtRead;
    const u64 n = u64(count) < available ? u64(count) : available;
    g_rmtRead += n;
    return static_cast<s32>(n);
}

namespace host {

int AXVoicesInUse() {
    Guard guard;
    int n = 0;
    for (const AXVPB& v : g_voices) n += v.priority != 0;
    return n;
}

AXVPB AXVoiceSnapshot(const AXVPB* voice) {
    Guard guard;
    return *voice;
}

u64 AXRmtSamplesWritten() {
    Guard guard;
    return g_rmtWritten;
}

}  // namespace host
