// The audio output played live on the host's default audio device through SDL's
// audio (loaded at run time): what each period plays is queued for the device, kept
// a little ahead of it and never more than about 100 ms behind. Internal to the
// stand-in.
#pragma once
#include <cstddef>

#include "sdk/types.h"

namespace ailive {

// Opens the device at `rateHz` (16-bit stereo) unless ENGINE_AUDIO=0 or the run is
// unthrottled; without a device says so on one line, once, and plays on silently.
// Nothing when the device is already open at that rate.
void Open(u32 rateHz);
// What a period played, interleaved stereo samples, queued for the device.
void Play(const s16* samples, size_t count);
// No more periods for now: the device running dry is not an underrun.
void Pause();
// Closes the device; what was queued and not yet taken is not played.
void Close();

}  // namespace ailive
