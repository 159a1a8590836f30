// How the host's audio device kept up with the audio output, for the development
// build's exit report.
#pragma once
#include "sdk/types.h"

// Gaps in which the device had nothing to play while the output was running.
u32 HostSoundUnderruns();
// Stereo frames left out to keep the sound within about 100 ms of the picture.
u64 HostSoundFramesDropped();
