// Mixer-settings stand-in: settings are kept per voice and turned into mix levels
// at MIXUpdateSettings, with an equal-power pan (cosine and sine of a quarter turn;
// pan 64 gives both sides -3 dB, 0 and 127 one side only).
#include "sdk/mix.h"

#include <cmath>

#include "sdk/ax_internal.h"
#include "sdk/hostcontrol_ax.h"
#include "sdk/os_interrupt.h"

namespace {

// Setters only store values in the slot picked by the voice's index and mark it changed; the
// update pass computes levels for slots that are both initialized and changed, and hands them to
// AXSetVoiceMix. The slot table and the sound mode are shared state, so the public functions touch
// them only under the interrupt guard. MIXInitChannel must come first for a voice, since it stores
// the pointer the update writes through.
struct MixChannel {
    bool initialized = false;
    bool changed = false;
    u32 mode = 0;
    int input = 0, auxA = MIX_VOLUME_SILENT, auxB = MIX_VOLUME_SILENT, auxC = MIX_VOLUME_SILENT;
    int pan = 64, span = 127, fader = 0;
    AXVPB* voice = nullptr;
};

MixChannel g_channels[AX_MAX_VOICES];
u32 g_soundMode = MIX_SOUND_MODE_STEREO;

using Guard = axinternal::InterruptGuard;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The divisor is 200 because tenths of a dB become an amplitude ratio: -60 (-6 dB) gives 10^-0.3,
// about 0.501.
double Gain(int tenths) { return tenths <= MIX_VOLUME_SILENT ? 0.0 : std::pow(10.0, tenths / 200.0); }

// Rounds to nearest and saturates before the cast, because converting an out-of-range double to
// u16 is undefined.
u16 Level(double gain) {
    const double v = std::floor(gain * AX_MIX_UNITY + 0.5);
    return static_cast<u16>(v >= 65535.0 ? 65535.0 : v <= 0.0 ? 0.0 : v);
}

// Where the pan puts a voice, 0 (left) to 1 (right), with 64 exactly in the middle.
double PanPosition(int pan) { return pan <= 64 ? pan / 128.0 : 0.5 + (pan - 64) / 126.0; }

// Runs with the guard held by the caller and needs c.voice set.
void Apply(MixChannel& c) {
    const double quarter = 1.5707963267948966;
    const double p = g_soundMode == MIX_SOUND_MODE_MONO ? 0.5 : PanPosition(c.pan);
    const double left = std::cos(p * quarter), right = std::sin(p * quarter);
    // Surround sends the part of the voice the span keeps from the front to the rear.
    double front = 1.0, rear = 0.0;
    // The squares of front and rear add up to 1, so span moves power without changing the total;
    // the 0..127 clamp keeps both roots real.
    if (g_soundMode == MIX_SOUND_MODE_SURROUND) {
        front = std::sqrt(c.span / 127.0);
        rear = std::sqrt(1.0 - c.span / 127.0);
    }
    // Adding dB values multiplies gains, and silence is judged on the sum: input -600 with fader
    // -400 gives -1000, hence zero.
    const double main = Gain(c.input + c.fader);
    AXPBMIX mix{};
    mix.vL = Level(main * left * front);
    mix.vR = Level(main * right * front);
    mix.vS = Level(main * rear);
    const double a = Gain(c.auxA + c.fader), b = Gain(c.auxB + c.fader), cc = Gain(c.auxC + c.fader);
    // The sends follow the pan and the fader but not the span.
    mix.auxAL = Level(a * left);
    mix.auxAR = Level(a * right);
    mix.auxBL = Level(b * left);
    mix.auxBR = Level(b * right);
    mix.auxCL = Level(cc * left);
    mix.auxCR = Level(cc * right);
    AXSetVoiceMix(c.voice, &mix);
    c.changed = false;
}

}  // namespace

void MIXInit() {
    Guard guard;
    for (MixChannel& c : g_channels) c = MixChannel();
    g_soundMode = MIX_SOUND_MODE_STEREO;
}

void MIXInitChannel(AXVPB* voice, u32 mode, int input, int auxA, int auxB, int auxC, int pan, int span, int fader) {
    if (!voice) return;
    Guard guard;
    MixChannel& c = g_channels[voice->index];
    c.initialized = true;
    c.changed = true;
    c.voice = voice;
    c.mode = mode;
    c.input = input;
    c.auxA = auxA;
    c.auxB = auxB;
    c.auxC = auxC;
    c.pan = Clamp(pan, 0, 127);
    c.span = Clamp(span, 0, 127);
    c.fader = fader;
}

void MIXReleaseChannel(AXVPB* voice) {
    if (!voice) return;
    Guard guard;
    // Only the flags are cleared; the voice keeps the levels last applied.
    g_channels[voice->index].initialized = false;
    g_channels[voice->index].changed = false;
}

void MIXSetInput(AXVPB* voice, int input) {
    Guard guard;
    MixChannel& c = g_channels[voice->index];
    c.input = input;
    c.changed = true;
}

void MIXSetPan(AXVPB* voice, int pan) {
    Guard guard;
    MixChannel& c = g_channels[voice->index];
    c.pan = Clamp(pan, 0, 127);
    c.changed = true;
}

void MIXSetSoundMode(u32 mode) {
    Guard guard;
    g_soundMode = mode <= MIX_SOUND_MODE_SURROUND ? mode : MIX_SOUND_MODE_STEREO;
    // The mode feeds every channel's levels, so all are marked; the update still skips
    // uninitialized ones.
    for (MixChannel& c : g_channels) c.changed = true;
}

u32 MIXGetSoundMode() {
    Guard guard;
    return g_soundMode;
}

void MIXUpdateSettings() {
    Guard guard;
    for (MixChannel& c : g_channels)
        if (c.initialized && c.changed) Apply(c);
}

namespace host {

MIXChannelState GetMIXChannel(const AXVPB* voice) {
    Guard guard;
    const MixChannel& c = g_channels[voice->index];
    return {c.initialized, c.mode, c.input, c.auxA, c.auxB, c.auxC, c.pan, c.span, c.fader};
}

void ResetMIX() { MIXInit(); }

}  // namespace host
