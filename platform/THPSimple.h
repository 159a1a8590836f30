// The movie player: streams one THP movie from the disc with ten frames read
// ahead, decodes a frame per call into YUV planes and audio buffers, and mixes
// the movie's sound into the audio output from the audio DMA callback.
#pragma once
#include "sdk/thp.h"
#include "sdk/types.h"

// THPSimpleDecode results.
constexpr long kTHPDecodeOk = 0;
constexpr long kTHPDecodeVideoFailed = 1;
// Nothing more can arrive: a read failed, the movie has no further frame, or the
// audio buffers are full while the audio is stopped.
constexpr long kTHPDecodeStalled = 2;
constexpr long kTHPDecodeBadTrack = 4;

// Mixing modes: 0 the player drives the audio output itself, 1 it mixes over the
// output the previously installed DMA callback produces.
constexpr long kTHPAudioOwnOutput = 0;
constexpr long kTHPAudioMixEngine = 1;

// Gains for volumes 0 to 127: floor(32768 x i^2 / 127^2).
extern const u16 VolumeTable[128];

bool THPSimpleInit(long audioSystem, void (*readCallback)(long));
void THPSimpleQuit();
bool THPSimpleOpen(const char* path);
bool THPSimpleClose();
u32 THPSimpleCalcNeedMemory();
bool THPSimpleSetBuffer(u8* buffer);
bool THPSimplePreLoad(long loop);
void THPSimpleAudioStart();
void THPSimpleAudioStop();
bool THPSimpleLoadStop();
long THPSimpleDecode(long audioTrack);
THPTextureSet* THPSimpleGetTextureSet();
bool THPSimpleGetVideoInfo(THPVideoInfo* info);
bool THPSimpleGetAudioInfo(THPAudioInfo* info);
long THPSimpleGetTotalFrame();
bool THPSimpleSetVolume(long volume, long milliseconds);
void THPAudioMixCallback();

// The volume ramp as the mixer sees it (volumes on the 0-127 scale).
struct THPSimpleVolumeState {
    float current;
    float target;
    float step;
    s32 rampSamples;
};
THPSimpleVolumeState THPSimpleGetVolumeState();
