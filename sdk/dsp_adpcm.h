// The audio DSP's 4-bit ADPCM reconstruction, shared by the stand-ins that decode it
// (the voice mixer and the movie decoder). sdk internal.
#pragma once
#include "sdk/types.h"

namespace dsp {

constexpr u32 kAdpcmFrameBytes = 8;
constexpr u32 kAdpcmFrameSamples = 14;

// One sample from its signed nibble (-8..7), the frame's scale and the predictor
// pair (4.11 fixed point) applied to the two previous samples.
inline s16 AdpcmSample(int nibble, int scale, s32 c1, s32 c2, s16 yn1, s16 yn2) {
    s64 acc = s64(c1) * yn1 + s64(c2) * yn2 + (s64(nibble) << scale) * 2048 + 1024;
    acc >>= 11;
    if (acc > 32767) acc = 32767;
    if (acc < -32768) acc = -32768;
    return static_cast<s16>(acc);
}

// The signed nibble of sample k (0..13) of a frame.
inline int AdpcmNibble(const u8* frame, u32 k) {
    const u8 b = frame[1 + k / 2];
    const int n = k % 2 == 0 ? b >> 4 : b & 0xF;
    return (n ^ 8) - 8;
}

}  // namespace dsp
