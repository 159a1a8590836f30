// KPAD, the console's controller-reading library over WPAD: reports read a frame
// at a time (newest first), pointer and accelerometer tuning, and MotionPlus with
// its corrections and calibration.
#pragma once
#include "sdk/types.h"
#include "sdk/vec.h"
#include "sdk/wpad.h"

// Axes of the MotionPlus orientation, each a unit vector.
struct KPADMPDir {
    Vec X, Y, Z;
};

struct KPADMPStatus {
    Vec angularVelocity;  // turns per second about the remote's axes
    Vec angle;            // accumulated turn in turns
    KPADMPDir dir;        // orientation the library integrated
};

struct KPADNunchukStatus {
    Vec2 stick;   // -1..1, y up
    Vec acc;      // g along the Nunchuk's axes
    f32 accValue; // length of acc
    f32 accSpeed; // change of accValue since the previous sample
};

struct KPADClassicStatus {
    u32 hold, trigger, release;  // WPAD_CL_* masks
    Vec2 lstick, rstick;         // -1..1, y up
    f32 ltrigger, rtrigger;      // analogue triggers 0..1
};

// One sample of one controller. Acceleration is in g along the remote's axes: a
// remote lying flat, face up, reads (0, -1, 0).
struct KPADStatus {
    u32 hold, trigger, release;  // WPAD_BUTTON_* masks
    Vec acc;
    f32 accValue;
    f32 accSpeed;
    Vec2 pos;        // pointer, -1..1 across the screen, y down
    f32 dist;        // distance from the sensor bar in metres
    f32 distSpeed;
    u8 devType;      // WPAD_DEV_* at the time of the sample
    s8 wpadErr;      // WPAD_ERR_* of the sample; not WPAD_ERR_NONE makes the rest stale
    s8 dpdValid;     // the pointer fields are valid
    u8 dataFormat;
    KPADNunchukStatus nunchuk;
    KPADClassicStatus classic;
    KPADMPStatus mpls;
};

// KPADEnableMpls modes.
constexpr u8 KPAD_MPLS_MODE_MPLS_ONLY = 4;
constexpr u8 KPAD_MPLS_MODE_MPLS_NUNCHUK = 5;
constexpr u8 KPAD_MPLS_MODE_MPLS_CLASSIC = 7;

// Starts the library; its buffers come from the allocator of WPADRegisterAllocator.
void KPADInit();
// Forgets the samples gathered so far.
void KPADReset();
// Copies up to `length` of the samples since the last read, newest first, and
// drops the rest; answers how many were copied (0 for an empty channel).
s32 KPADRead(s32 chan, KPADStatus* samples, u32 length);
void KPADSetConnectCallback(s32 chan, WPADCallback callback);

// Play radius and sensitivity of the pointer position, horizon, distance and
// accelerometer smoothing.
void KPADSetPosParam(s32 chan, f32 playRadius, f32 sensitivity);
void KPADSetHoriParam(s32 chan, f32 playRadius, f32 sensitivity);
void KPADSetDistParam(s32 chan, f32 playRadius, f32 sensitivity);
void KPADSetAccParam(s32 chan, f32 playRadius, f32 sensitivity);
void KPADEnableAimingMode(s32 chan);
void KPADDisableAimingMode(s32 chan);
// The pointer camera.
void KPADEnableDPD(s32 chan);
void KPADDisableDPD(s32 chan);

// MotionPlus: the library needs a work area of KPADGetMplsWorkSize bytes, 32-byte
// aligned, before it can be enabled (null takes it away again).
u32 KPADGetMplsWorkSize();
void KPADSetMplsWorkarea(void* workArea);
void KPADEnableMpls(s32 chan, u8 mode);
void KPADDisableMpls(s32 chan);
void KPADEnableMplsZeroPlay(s32 chan);
void KPADDisableMplsZeroPlay(s32 chan);
void KPADSetMplsZeroPlayParam(s32 chan, f32 turns);
void KPADEnableMplsDirRevise(s32 chan);
void KPADDisableMplsDirRevise(s32 chan);
void KPADSetMplsDirReviseBase(s32 chan, const KPADMPDir* base);
void KPADSetMplsDirReviseParam(s32 chan, f32 strength);
void KPADEnableMplsAccRevise(s32 chan);
void KPADDisableMplsAccRevise(s32 chan);
void KPADSetMplsAccReviseParam(s32 chan, f32 a, f32 b);
void KPADEnableMplsDpdRevise(s32 chan);
void KPADDisableMplsDpdRevise(s32 chan);
void KPADSetMplsDpdReviseParam(s32 chan, f32 strength);
void KPADStartMplsCalibration(s32 chan);
// One step of a running calibration: the fraction still to go, 0.0 once done (and
// when none is running).
f32 KPADWorkMplsCalibration(s32 chan);
void KPADStopMplsCalibration(s32 chan);
void KPADSetMplsAngle(s32 chan, f32 ax, f32 ay, f32 az);
void KPADSetMplsDirection(s32 chan, const KPADMPDir* dir);
