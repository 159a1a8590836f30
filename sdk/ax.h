// The console's voice mixer library: 64 voices that decode 4-bit ADPCM from memory,
// convert its rate and mix it, every 3 ms audio frame (96 samples at 32 kHz), into
// the stereo block the audio interface plays next, and into four 6 kHz outputs for
// the controller speakers. The frame callback runs first in each frame.
#pragma once
#include "sdk/types.h"

constexpr u32 AX_MAX_VOICES = 64;
// Samples per mixed frame and bytes of one stereo 16-bit frame block.
constexpr u32 AX_SAMPLES_PER_FRAME = 96;
constexpr u32 AX_FRAME_BYTES = AX_SAMPLES_PER_FRAME * 4;
// The controller-speaker outputs run at 6 kHz: 18 samples a frame.
constexpr u32 AX_RMT_CHANNELS = 4;
constexpr u32 AX_RMT_SAMPLES_PER_FRAME = 18;

constexpr u16 AX_PB_STATE_STOP = 0;
constexpr u16 AX_PB_STATE_RUN = 1;
// A stream voice keeps its decoder history when it loops (the data goes on); a
// normal voice takes the history it was given back at its loop address.
constexpr u16 AX_PB_TYPE_NORMAL = 0;
constexpr u16 AX_PB_TYPE_STREAM = 1;
constexpr u16 AX_PB_LOOP_OFF = 0;
constexpr u16 AX_PB_LOOP_ON = 1;
// Rate conversion: none steps by the ratio, linear interpolates between samples.
constexpr u32 AX_SRC_TYPE_NONE = 0;
constexpr u32 AX_SRC_TYPE_LINEAR = 1;
constexpr u32 AX_MODE_STEREO = 0;
constexpr u32 AX_MODE_SURROUND = 1;
// Mix levels are 1.15 fixed point: 0x8000 passes a sample unchanged.
constexpr u16 AX_MIX_UNITY = 0x8000;

// Decoder parameters of a voice: eight predictor pairs (4.11 fixed point), the gain,
// the predictor and scale of the current frame, and the two latest samples.
struct AXPBADPCM {
    s16 coefs[16];
    u16 gain;
    u16 predScale;
    s16 yn1;
    s16 yn2;
};
static_assert(sizeof(AXPBADPCM) == 40, "the decoder record is 40 bytes");

// Rate conversion: the ratio of input to output samples in 16.16 fixed point, the
// position between two input samples and the converter's last input samples.
struct AXPBSRC {
    u16 ratioHi;
    u16 ratioLo;
    u16 currentAddressFrac;
    s16 last[4];
};

// Levels of a voice on the main outputs (left, right, surround) and on the three
// auxiliary busses.
struct AXPBMIX {
    u16 vL, vR, vS;
    u16 auxAL, auxAR, auxAS;
    u16 auxBL, auxBR, auxBS;
    u16 auxCL, auxCR, auxCS;
};

// Levels of a voice on each controller's speaker output and its auxiliary send.
struct AXPBRMTMIX {
    u16 main[AX_RMT_CHANNELS];
    u16 aux[AX_RMT_CHANNELS];
};

// Sample addresses count 4-bit units from physical address 0 (twice the physical
// byte address); an 8-byte frame is a header byte then 14 samples, so a frame's
// first two nibbles are its header. The end address is the last sample played.
struct AXPBADDR {
    u16 loopFlag;
    u16 loopAddressHi, loopAddressLo;
    u16 endAddressHi, endAddressLo;
    u16 currentAddressHi, currentAddressLo;
};

// A voice. The mixer updates `state` and the current address while it plays, in
// interrupt context: read them with interrupts disabled.
struct AXVPB {
    u32 index;
    u32 priority;  // 0 while free
    u16 state;
    u16 type;
    u16 srcType;
    u16 rmtOn;
    AXPBADDR addr;
    AXPBADPCM adpcm;
    AXPBSRC src;
    AXPBMIX mix;
    AXPBRMTMIX rmtMix;
};

typedef void (*AXUserCallback)();
typedef void (*AXVoiceCallback)(void* voice);

// Needs AIInit first. Installs the mixer's DMA callback, frees every voice and
// starts the output.
void AXInit();
// Removes the DMA callback and stops the output.
void AXQuit();
BOOL AXIsInit();

// Called once per audio frame, before that frame is mixed; answers the old one.
AXUserCallback AXRegisterCallback(AXUserCallback callback);

// A free voice, stopped, with everything cleared; null when all 64 are taken.
// Priority 0 is raised to 1. The callback is kept and never called here.
AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback callback, u32 userContext);
void AXFreeVoice(AXVPB* voice);

// Each setter takes effect from the next frame mixed.
void AXSetVoiceState(AXVPB* voice, u16 state);
void AXSetVoiceType(AXVPB* voice, u16 type);
// Also the history a normal voice returns to at its loop address.
void AXSetVoiceAdpcm(AXVPB* voice, const AXPBADPCM* adpcm);
void AXSetVoiceSrc(AXVPB* voice, const AXPBSRC* src);
void AXSetVoiceSrcType(AXVPB* voice, u32 type);
// Stored as trunc(ratio x 65536) in 16.16; negative ratios stop the voice's position.
void AXSetVoiceSrcRatio(AXVPB* voice, f32 ratio);
void AXSetVoiceLoop(AXVPB* voice, u16 loop);
void AXSetVoiceLoopAddr(AXVPB* voice, u32 address);
void AXSetVoiceEndAddr(AXVPB* voice, u32 address);
// Moves the decoder: the next sample played is the one at the address.
void AXSetVoiceCurrentAddr(AXVPB* voice, u32 address);
void AXSetVoiceMix(AXVPB* voice, const AXPBMIX* mix);
void AXSetVoiceRmtOn(AXVPB* voice, u16 on);
void AXSetVoiceRmtMix(AXVPB* voice, const AXPBRMTMIX* mix);

// AX_MODE_STEREO or AX_MODE_SURROUND; the output block is stereo either way.
void AXSetMode(u32 mode);
u32 AXGetMode();

// Copies up to `count` of the oldest unread samples of controller output `chan`
// into `buffer` without consuming them; answers how many were copied.
s32 AXRmtGetSamples(s32 chan, s16* buffer, s32 count);
// Consumes `count` samples of all four controller outputs; answers how many.
s32 AXRmtAdvancePtr(s32 count);
