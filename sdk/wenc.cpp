// Controller-speaker encoder stand-in: a step-adaptive 4-bit ADPCM. Each code is a
// sign and three magnitude bits of the difference from the prediction in units of
// the current step; the step grows after large codes and shrinks after small ones.
// Encoder and host decoder share one reconstruction, so they never drift apart.
#include "sdk/wenc.h"

#include "sdk/hostcontrol_wenc.h"

namespace {

constexpr int kSteps = 89;
// Steps growing by about 10% from 7 to 32767.
constexpr s16 kStep[kSteps] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexMove[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The prediction and step index after `code`.
void Reconstruct(int code, s32& predicted, s32& index) {
    const int step = kStep[index];
    int diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    predicted = Clamp(code & 8 ? predicted - diff : predicted + diff, -32768, 32767);
    index = Clamp(index + kIndexMove[code & 7], 0, kSteps - 1);
}

int EncodeSample(s32 sample, s32& predicted, s32& index) {
    const int step = kStep[index];
    int diff = sample - predicted;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    if (diff >= step >> 1) {
        code |= 2;
        diff -= step >> 1;
    }
    if (diff >= step >> 2) code |= 1;
    Reconstruct(code, predicted, index);
    return code;
}

}  // namespace

s32 WENCGetEncodeData(WENCInfo* info, u32 flag, const s16* pcm, s32 samples, u8* out) {
    if (!info || !pcm || !out || samples < 2) return 0;
    if (flag == WENC_FLAG_FIRST) {
        info->predicted = 0;
        info->stepIndex = 0;
    }
    s32 predicted = Clamp(info->predicted, -32768, 32767);
    s32 index = Clamp(info->stepIndex, 0, kSteps - 1);
    const s32 bytes = samples / 2;
    for (s32 i = 0; i < bytes; ++i) {
        const int hi = EncodeSample(pcm[2 * i], predicted, index);
        const int lo = EncodeSample(pcm[2 * i + 1], predicted, index);
        out[i] = static_cast<u8>(hi << 4 | lo);
    }
    info->predicted = predicted;
    info->stepIndex = index;
    return bytes;
}

namespace host {

void WENCDecode(WENCDecoder& state, const u8* data, s32 bytes, s16* out) {
    state.predicted = Clamp(state.predicted, -32768, 32767);
    state.stepIndex = Clamp(state.stepIndex, 0, kSteps - 1);
    for (s32 i = 0; i < bytes; ++i) {
        Reconstruct(data[i] >> 4, state.predicted, state.stepIndex);
        out[2 * i] = static_cast<s16>(state.predicted);
        Reconstruct(data[i] & 0xF, state.predicted, state.stepIndex);
        out[2 * i + 1] = static_cast<s16>(state.predicted);
    }
}

}  // namespace host
