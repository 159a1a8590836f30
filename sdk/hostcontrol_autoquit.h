// Host-side control that lets a run end by itself: with ENGINE_POWER_AFTER_FRAMES=N
// the console's power button is pressed once N frames have been presented.
// Engine code never includes this header.
#pragma once
#include "sdk/types.h"

namespace host {

// Called by the video stand-in each time a new frame reaches the display. Counts
// it and presses the power button when the count reaches the limit (once).
void OnFramePresented();

// The limit: 0 never presses. Setting it starts the count again.
void SetPowerAfterFrames(u32 frames);
u32 GetPowerAfterFrames();
u32 FramesPresented();

// Back to the environment's setting, count zero.
void ResetAutoQuit();

}  // namespace host
