// The processor's paired-single quantisation registers: how the paired-single
// loads and stores convert between floats and packed integers.
#pragma once
#include "sdk/types.h"

// Packed integer types of a quantised load or store.
constexpr u32 OS_GQR_F32 = 0;
constexpr u32 OS_GQR_U8 = 4;
constexpr u32 OS_GQR_U16 = 5;
constexpr u32 OS_GQR_S8 = 6;
constexpr u32 OS_GQR_S16 = 7;

// Sets register `reg` (0 to 7) to load and store `type` values scaled by 2^scale
// (scale 0: unscaled). Register 0 stays plain floats; other values are ignored.
void OSSetGQR(u32 reg, u32 type, u32 scale);
