// Host-side controls of the controller stand-in (WPAD and KPAD): connect and feed
// controllers, deliver the library's callbacks, and read back what the engine asked
// of the library. Engine code never includes this header.
#pragma once
#include <string>
#include <vector>

#include "sdk/kpad.h"
#include "sdk/wpad.h"

union SDL_Event;

namespace host {

// Connection changes. Each queues the callback the library would make (connect or
// extension); nothing reaches the engine until DeliverWPADCallbacks.
void ConnectController(s32 chan, u32 devType = WPAD_DEV_CORE);
void DisconnectController(s32 chan);
void ChangeExtension(s32 chan, u32 devType);

// Runs the queued connect, extension and speaker callbacks on the calling thread,
// in the order they were queued, including those the callbacks themselves queue,
// each with interrupts disabled as the console's interrupt handler makes them;
// answers how many ran.
int DeliverWPADCallbacks();

// Samples waiting for KPADRead. The stand-in keeps the newest 32 per channel; a
// channel without a controller refuses them (false).
bool PushReport(s32 chan, const KPADStatus& report);
int QueuedReports(s32 chan);
// A sample of a remote lying flat and still, no button held, pointer invalid.
KPADStatus RestingReport(u32 devType = WPAD_DEV_CORE);

// WPADProbe answers `err` (WPAD_ERR_BUSY, say) while the controller is connected;
// WPAD_ERR_NONE goes back to honest answers.
void SetProbeError(s32 chan, s32 err);
void SetBatteryLow(s32 chan, bool low);
// WPADGetInfo answers `err` instead of the information (WPAD_ERR_NONE: honest).
void SetInfoError(s32 chan, s32 err);
// The result the next speaker callbacks of the channel hear (WPAD_ERR_NONE at start).
void SetSpeakerResult(s32 chan, s32 result);
// KPADWorkMplsCalibration calls that answer a non-zero fraction before 0.0 (3 at start).
void SetCalibrationSteps(int steps);

// What the engine set on a channel.
struct WPADChannelRecord {
    bool connected;
    u32 devType;
    int disconnects;                   // WPADDisconnect calls that dropped a controller
    bool dataFormatSet;
    u32 dataFormat;
    int dataFormatCalls;
    bool motorOn;
    std::vector<u32> motorCommands;    // every WPADControlMotor, in order, empty channel or not
    std::vector<u32> speakerCommands;  // every WPADControlSpeaker that reached a controller
    bool extensionCallbackSet;
    bool connectCallbackSet;
    float posParam[2], horiParam[2], distParam[2], accParam[2];
    bool aimingMode;
    bool pointerOn;
    u8 mplsMode;                       // 0 while MotionPlus is off
    bool zeroPlay, dirRevise, accRevise, dpdRevise;
    float zeroPlayParam, dirReviseParam, accReviseParam[2], dpdReviseParam;
    KPADMPDir dirReviseBase;
    bool calibrating;
    int calibrationStarts;
    Vec mplsAngle;
    KPADMPDir mplsDirection;
};
WPADChannelRecord GetWPADChannel(s32 chan);
// Forgets the motor and speaker command lists of every channel.
void ClearWPADCommandLogs();
// The speaker sends of a channel since the last call (the newest 1,024), oldest first.
std::vector<std::vector<u8>> TakeWPADStreamData(s32 chan);

bool WPADAllocatorRegistered();
bool KPADInitialized();
int KPADResets();
void* KPADWorkArea();

// Back to the state before KPADInit: no controller, no callbacks, nothing queued or
// recorded, the allocator forgotten, no input script.
void ResetWPAD();

// The input script: a text of lines "<frame> <channel> <command> [arguments]", frames
// counted in passes over the controllers (a pass starts when KPADRead is asked for a
// channel no higher than the one before). KPADInit loads the file named by
// ENGINE_INPUT_SCRIPT. Every line that reads is loaded; a bad line is left out and
// makes the answer false, *error (may be null) then names each bad line, one a line.
// `power` presses the power button on its frame (the channel is not used).
bool LoadInputScript(const std::string& text, std::string* error);
bool LoadInputScriptFile(const char* path, std::string* error);

// Live input, as the window starts it: the keys and mouse drive controller 0 (at once
// without an input script, else from a person's first press on), and game
// controllers plugged in take channels, the first sharing controller 0 with the keys.
// What a person did reaches the controllers at the next pass. False when SDL cannot
// be loaded (keys still arrive through LiveInputEvent). ResetWPAD stops it.
bool StartLiveInput();
// An event as the window hands it over, its picture `width` by `height` at its corner.
void LiveInputEvent(const SDL_Event& e, int width, int height);
// Reads SDL's waiting events (game controllers plugged, pulled and moved) as the
// window does each frame.
void PumpLiveInput();

}  // namespace host
