// Host-side controls of the voice mixer and its mixer-settings library: what the
// voices and channels hold, for tests. Engine code never includes this header.
#pragma once
#include "sdk/ax.h"
#include "sdk/mix.h"

namespace host {

// Voices acquired and not freed.
int AXVoicesInUse();
// A copy of a voice taken with interrupts disabled (the mixer may be running).
AXVPB AXVoiceSnapshot(const AXVPB* voice);
// Samples written to the controller outputs since the mixer started (18 a frame).
u64 AXRmtSamplesWritten();
// Every voice freed and cleared, the controller outputs emptied, stereo mode.
void ResetAX();

// The settings the mixer-settings library keeps for a voice.
struct MIXChannelState {
    bool initialized;  // MIXInitChannel was called and no MIXReleaseChannel since
    u32 mode;
    int input, auxA, auxB, auxC, pan, span, fader;  // levels in tenths of a dB
};
MIXChannelState GetMIXChannel(const AXVPB* voice);
// Every channel released, stereo sound mode, nothing pending.
void ResetMIX();

}  // namespace host
