// Movie decoder library of the console SDK and the movie file's records. Frames
// are baseline 4:2:0 JPEG decoded into a Y plane and half-size U and V planes;
// audio is the console's 4-bit ADPCM decoded to interleaved stereo 16-bit.
#pragma once
#include "sdk/types.h"

// --- File records (all big-endian in the file) --------------------------------------
constexpr u32 THP_VERSION = 0x11000;
constexpr u32 THP_HEADER_SIZE = 48;
constexpr u32 THP_MAX_COMPONENTS = 16;
constexpr u32 THP_COMPONENT_INFO_SIZE = 4 + THP_MAX_COMPONENTS;  // count + type bytes
constexpr u32 THP_VIDEO_INFO_SIZE = 12;
constexpr u32 THP_AUDIO_INFO_SIZE = 16;

constexpr u8 THP_VIDEO_COMP = 0;
constexpr u8 THP_AUDIO_COMP = 1;
constexpr u8 THP_NOCOMP = 0xFF;

struct THPHeader {
    char magic[4];           // "THP" and its terminating zero
    u32 version;             // THP_VERSION
    u32 maxFrameSize;        // largest frame in bytes
    u32 maxAudioSamples;     // largest audio sample count of one frame
    f32 frameRate;
    u32 frameCount;
    u32 firstFrameSize;
    u32 movieDataSize;
    u32 componentInfoOffset;
    u32 frameOffsetsOffset;  // table of frame offsets, 0 when absent
    u32 movieDataOffset;
    u32 lastFrameOffset;
};

struct THPFrameCompInfo {
    u32 count;
    u8 types[THP_MAX_COMPONENTS];
};

struct THPVideoInfo {
    u32 width;
    u32 height;
    u32 videoType;
};

struct THPAudioInfo {
    u32 channels;
    u32 frequency;
    u32 samples;  // per track, the whole movie
    u32 tracks;
};

// The decoded frame: planes of width x height and (width / 2) x (height / 2) bytes.
struct THPTextureSet {
    u8* ytexture;
    u8* utexture;
    u8* vtexture;
    s32 frameNumber;
};

// A frame starts with the size of the next frame, the size of the previous one and
// one size per component; the components' data follow in component order.
constexpr u32 THP_FRAME_HEADER_SIZE = 8;

// One audio block (one track of one frame's audio component):
//   u32 bytes of ADPCM data per channel (a multiple of 8), u32 sample count,
//   u32 channels (1 or 2), u32 zero,
//   per channel 8 predictor pairs of s16 (4.11 fixed point),
//   per channel the two previous samples (s16, the most recent first),
//   8 zero bytes, then each channel's ADPCM frames in turn.
// An ADPCM frame is 8 bytes: predictor index << 4 | scale, then 14 four-bit
// samples, high nibble first.
constexpr u32 THP_AUDIO_BLOCK_HEADER = 96;
constexpr u32 THP_ADPCM_FRAME_BYTES = 8;
constexpr u32 THP_ADPCM_FRAME_SAMPLES = 14;

// Scratch the console's decoder needs beside the planes.
constexpr u32 THP_DECODER_WORK_SIZE = 4096;

// --- Decoder ---------------------------------------------------------------------------
BOOL THPInit();

// Decodes one JPEG frame of `size` bytes into the three planes, which hold
// width x height and (width / 2) x (height / 2) bytes, using all
// THP_DECODER_WORK_SIZE bytes at `work` as scratch. 0 on success; non-zero
// when the data is not a baseline 4:2:0 YCbCr picture of exactly that size, or is
// damaged.
s32 THPVideoDecode(const void* data, u32 size, u8* y, u8* u, u8* v, u32 width, u32 height, void* work);

// Decodes one audio block of `size` bytes into `out` as interleaved stereo pairs
// (a mono block is copied to both sides). Answers the number of stereo samples,
// 0 when the block is damaged or would need more than `maxSamples`.
u32 THPAudioDecode(s16* out, u32 maxSamples, const void* block, u32 size);
