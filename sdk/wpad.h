// WPAD, the console's low-level controller library, as the engine calls it:
// probing, device information, data formats, extension callbacks, the rumble motor,
// the controller speaker and the library's allocator. The host stand-in's
// controllers are connected and fed by a test or an input script
// (sdk/hostcontrol_wpad.h).
#pragma once
#include "sdk/types.h"

constexpr s32 WPAD_MAX_CONTROLLERS = 4;

// Results of the library's calls and of the callbacks.
constexpr s32 WPAD_ERR_NONE = 0;
constexpr s32 WPAD_ERR_NO_CONTROLLER = -1;
constexpr s32 WPAD_ERR_BUSY = -2;
constexpr s32 WPAD_ERR_TRANSFER = -3;
constexpr s32 WPAD_ERR_INVALID = -4;

// Device types WPADProbe and the extension callback report.
constexpr u32 WPAD_DEV_CORE = 0;               // the remote alone
constexpr u32 WPAD_DEV_NUNCHUK = 1;
constexpr u32 WPAD_DEV_CLASSIC = 2;
constexpr u32 WPAD_DEV_BALANCE_BOARD = 3;
constexpr u32 WPAD_DEV_MOTION_PLUS = 5;
constexpr u32 WPAD_DEV_MPLS_NUNCHUK = 6;       // MotionPlus with a Nunchuk behind it
constexpr u32 WPAD_DEV_MPLS_CLASSIC = 7;       // MotionPlus with a Classic Controller behind it
constexpr u32 WPAD_DEV_MPLS_FUTURE = 250;
constexpr u32 WPAD_DEV_FUTURE = 251;
constexpr u32 WPAD_DEV_NOT_SUPPORTED = 252;
constexpr u32 WPAD_DEV_NONE = 253;             // no controller on the channel
constexpr u32 WPAD_DEV_UNKNOWN = 255;          // an extension is still being identified

// Report formats: what a controller sends each sample.
constexpr u32 WPAD_FMT_CORE_ACC = 1;
constexpr u32 WPAD_FMT_CORE_ACC_DPD = 2;
constexpr u32 WPAD_FMT_NUNCHUK_ACC = 4;
constexpr u32 WPAD_FMT_NUNCHUK_ACC_DPD = 5;
constexpr u32 WPAD_FMT_CLASSIC_ACC = 7;
constexpr u32 WPAD_FMT_CLASSIC_ACC_DPD = 8;
constexpr u32 WPAD_FMT_MOTION_PLUS = 12;

constexpr u32 WPAD_MOTOR_STOP = 0;
constexpr u32 WPAD_MOTOR_RUMBLE = 1;

constexpr u32 WPAD_SPEAKER_OFF = 0;
constexpr u32 WPAD_SPEAKER_ON = 1;
constexpr u32 WPAD_SPEAKER_MUTE = 2;
constexpr u32 WPAD_SPEAKER_UNMUTE = 3;
constexpr u32 WPAD_SPEAKER_PLAY = 4;
// Bytes of encoded sound the speaker takes in one send.
constexpr u32 WPAD_STREAM_DATA_MAX = 20;

// Remote buttons in a report's masks; C and Z are the Nunchuk's, carried in the
// same mask.
constexpr u32 WPAD_BUTTON_UP = 0x0001;
constexpr u32 WPAD_BUTTON_DOWN = 0x0002;
constexpr u32 WPAD_BUTTON_LEFT = 0x0004;
constexpr u32 WPAD_BUTTON_RIGHT = 0x0008;
constexpr u32 WPAD_BUTTON_A = 0x0010;
constexpr u32 WPAD_BUTTON_B = 0x0020;
constexpr u32 WPAD_BUTTON_1 = 0x0040;
constexpr u32 WPAD_BUTTON_2 = 0x0080;
constexpr u32 WPAD_BUTTON_PLUS = 0x0100;
constexpr u32 WPAD_BUTTON_MINUS = 0x0200;
constexpr u32 WPAD_BUTTON_HOME = 0x0400;
constexpr u32 WPAD_BUTTON_C = 0x0800;
constexpr u32 WPAD_BUTTON_Z = 0x1000;

// Classic Controller buttons in its own masks.
constexpr u32 WPAD_CL_BUTTON_UP = 0x0001;
constexpr u32 WPAD_CL_BUTTON_LEFT = 0x0002;
constexpr u32 WPAD_CL_BUTTON_A = 0x0004;
constexpr u32 WPAD_CL_BUTTON_B = 0x0008;
constexpr u32 WPAD_CL_BUTTON_X = 0x0010;
constexpr u32 WPAD_CL_BUTTON_Y = 0x0020;
constexpr u32 WPAD_CL_TRIGGER_L = 0x0040;
constexpr u32 WPAD_CL_TRIGGER_R = 0x0080;
constexpr u32 WPAD_CL_TRIGGER_ZL = 0x0100;
constexpr u32 WPAD_CL_TRIGGER_ZR = 0x0200;
constexpr u32 WPAD_CL_BUTTON_PLUS = 0x0400;
constexpr u32 WPAD_CL_BUTTON_MINUS = 0x0800;
constexpr u32 WPAD_CL_BUTTON_HOME = 0x1000;
constexpr u32 WPAD_CL_BUTTON_DOWN = 0x4000;
constexpr u32 WPAD_CL_BUTTON_RIGHT = 0x8000;

// Callbacks run on the library's side, outside the caller's frame: (channel,
// result) for connection and speaker commands, (channel, device type) for a change
// of extension.
typedef void (*WPADCallback)(long chan, long result);
typedef void (*WPADExtensionCallback)(long chan, long devType);

// Memory the library takes for its buffers when it starts (KPADInit).
typedef void* (*WPADAllocFunc)(u32 size);
typedef s32 (*WPADFreeFunc)(void* block);

struct WPADInfo {
    BOOL pointerOn;    // the pointer camera is running
    BOOL speakerOn;
    BOOL attached;     // an extension is plugged in
    BOOL lowBattery;   // the controller's own low-battery flag
    u8 battery;        // charge level 0 (empty) to 4 (full)
};

// Installs the memory functions; must come before KPADInit.
void WPADRegisterAllocator(WPADAllocFunc alloc, WPADFreeFunc free);

// WPAD_ERR_NONE with *type the attached device, WPAD_ERR_NO_CONTROLLER (and
// WPAD_DEV_NONE) for an empty channel, WPAD_ERR_BUSY while the controller cannot
// answer yet, WPAD_ERR_INVALID for a channel outside 0-3. type may be null.
s32 WPADProbe(s32 chan, u32* type);
s32 WPADGetInfo(s32 chan, WPADInfo* info);
// Each answers the callback it replaces.
WPADExtensionCallback WPADSetExtensionCallback(s32 chan, WPADExtensionCallback callback);
s32 WPADSetDataFormat(s32 chan, u32 format);
u32 WPADGetDataFormat(s32 chan);
void WPADControlMotor(s32 chan, u32 command);
// The callback (may be null) hears whether the command took; nothing is sent to an
// empty channel, which answers WPAD_ERR_NO_CONTROLLER at once.
s32 WPADControlSpeaker(s32 chan, u32 command, WPADCallback callback);
// Whether the controller's speaker takes sound now (connected, speaker on); may be
// asked in interrupt context.
BOOL WPADCanSendStreamData(s32 chan);
// Sends up to WPAD_STREAM_DATA_MAX bytes of encoded sound to the speaker:
// WPAD_ERR_NONE, or WPAD_ERR_NO_CONTROLLER / WPAD_ERR_BUSY when it cannot take them,
// WPAD_ERR_INVALID for a bad channel, buffer or length.
s32 WPADSendStreamData(s32 chan, const void* data, u16 length);
// Drops the controller; the connect callback then hears WPAD_ERR_NO_CONTROLLER.
void WPADDisconnect(s32 chan);
// Stops the library before the console resets: motors stop, every controller is
// dropped without callbacks and the library's memory goes back to the allocator.
void WPADShutdown();
