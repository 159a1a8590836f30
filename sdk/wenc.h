// The controller-speaker encoder library: 16-bit samples to the speaker's 4-bit
// ADPCM, two samples a byte (the first in the high nibble), with the encoder's
// state carried from one call to the next.
#pragma once
#include "sdk/types.h"

// Start afresh, or continue from the state of the last call.
constexpr u32 WENC_FLAG_FIRST = 0;
constexpr u32 WENC_FLAG_CONT = 1;

// The encoder state of one stream; zero is a fresh encoder.
struct WENCInfo {
    s32 predicted;
    s32 stepIndex;
    u8 reserved[24];
};
static_assert(sizeof(WENCInfo) == 32, "the encoder state is 32 bytes");

// Encodes `samples` samples (an odd last one is dropped) into samples / 2 bytes at
// `out`; answers the bytes written.
s32 WENCGetEncodeData(WENCInfo* info, u32 flag, const s16* pcm, s32 samples, u8* out);
