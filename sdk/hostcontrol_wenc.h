// Host-side decoder of the controller-speaker encoding, so that tests can hear what
// was sent to a speaker. Engine code never includes this header.
#pragma once
#include "sdk/wenc.h"

namespace host {

// The decoder's state of one stream; zero matches a fresh encoder.
struct WENCDecoder {
    s32 predicted = 0;
    s32 stepIndex = 0;
};

// Decodes `bytes` bytes into 2 x bytes samples at `out`, continuing `state`.
void WENCDecode(WENCDecoder& state, const u8* data, s32 bytes, s16* out);

}  // namespace host
