// The console's voice mixer library, as far as the engine has used it so far:
// bringing it up installs the audio DMA callback that mixes the game's output
// into two alternating 96-sample blocks (silence while no voice plays).
#pragma once
#include "sdk/types.h"

// Samples per mixed frame and bytes of one stereo 16-bit frame block.
constexpr u32 AX_SAMPLES_PER_FRAME = 96;
constexpr u32 AX_FRAME_BYTES = AX_SAMPLES_PER_FRAME * 4;

typedef void (*AXUserCallback)();

// Needs AIInit first. Installs the mixer's DMA callback and starts the output.
void AXInit();
// Removes the DMA callback and stops the output.
void AXQuit();
BOOL AXIsInit();

// Called once per audio frame, before that frame is mixed; answers the old one.
AXUserCallback AXRegisterCallback(AXUserCallback callback);
