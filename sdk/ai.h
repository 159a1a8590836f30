// Audio interface of the console SDK: DMA of stereo 16-bit sample blocks to the
// output, one block per period, with a callback at the start of each period to
// program the next block. The stand-in runs the periods on a host timer thread.
#pragma once
#include "sdk/types.h"

typedef void (*AIDCallback)();

// Output rates AIGetDSPSampleRate answers.
constexpr u32 AI_SAMPLERATE_32KHZ = 0;
constexpr u32 AI_SAMPLERATE_48KHZ = 1;

// `stack` is the console's interrupt stack; the stand-in needs none (null is fine).
void AIInit(u8* stack);
BOOL AIIsInitialized();

// Installs the DMA callback (null removes it) and answers the one it replaces.
// The callback runs once per period with interrupts disabled.
AIDCallback AIRegisterDMACallback(AIDCallback callback);

// Programs the block the next period plays: a 32-byte aligned buffer of stereo
// 16-bit samples, length a positive multiple of 32. The stand-in keeps host
// (cached) addresses, so AIGetDMAStartAddr answers the pointer given here.
void AIInitDMA(void* start, u32 length);
void AIStartDMA();
void AIStopDMA();
BOOL AIGetDMAEnableFlag();
void* AIGetDMAStartAddr();
u32 AIGetDMALength();

u32 AIGetDSPSampleRate();
void AISetDSPSampleRate(u32 rate);
