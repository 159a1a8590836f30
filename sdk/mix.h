// The console's mixer-settings library over the voice mixer: per voice an input
// level, a fader, three auxiliary sends (all in tenths of a dB, gain 10^(x/200),
// -960 or below silent), a pan (0 hard left, 64 centre, 127 hard right) and a
// span (127 all front), turned into the voice's mix levels by MIXUpdateSettings.
#pragma once
#include "sdk/ax.h"

constexpr u32 MIX_SOUND_MODE_MONO = 0;
constexpr u32 MIX_SOUND_MODE_STEREO = 1;
constexpr u32 MIX_SOUND_MODE_SURROUND = 2;
constexpr int MIX_VOLUME_SILENT = -960;

// Releases every voice's settings; stereo.
void MIXInit();
// The library drives the voice with these settings from the next update on.
void MIXInitChannel(AXVPB* voice, u32 mode, int input, int auxA, int auxB, int auxC, int pan, int span, int fader);
// The library leaves the voice's mix levels alone from now on.
void MIXReleaseChannel(AXVPB* voice);
void MIXSetInput(AXVPB* voice, int input);
// Held to 0..127.
void MIXSetPan(AXVPB* voice, int pan);
// Mono folds every voice to both outputs at the centre pan's level.
void MIXSetSoundMode(u32 mode);
u32 MIXGetSoundMode();
// Applies what changed since the last update to the voices (from the frame callback).
void MIXUpdateSettings();
