// State the WPAD and KPAD stand-ins share (sdk internal): the four channels, the
// queue of callbacks waiting to be delivered and the library's memory.
#pragma once
#include <deque>
#include <mutex>
#include <vector>

#include "sdk/kpad.h"
#include "sdk/wpad.h"

namespace wpadstate {

// Samples kept per channel between reads; more than any read asks for, so that a
// reader's own limit is what decides how many it sees.
constexpr int kRingSize = 32;
// Speaker sends kept per channel: over five seconds of sound at 150 a second.
constexpr size_t kStreamPackets = 1024;

struct Channel {
    // Controller and WPAD.
    bool connected = false;
    u32 devType = WPAD_DEV_NONE;
    s32 probeError = WPAD_ERR_NONE;
    bool batteryLow = false;
    s32 infoError = WPAD_ERR_NONE;
    s32 speakerResult = WPAD_ERR_NONE;
    bool speakerOn = false;
    int disconnects = 0;
    bool dataFormatSet = false;
    u32 dataFormat = WPAD_FMT_CORE_ACC;
    int dataFormatCalls = 0;
    bool motorOn = false;
    std::vector<u32> motorCommands;
    std::vector<u32> speakerCommands;
    std::deque<std::vector<u8>> streamData;  // the newest kStreamPackets sends
    WPADExtensionCallback extensionCallback = nullptr;
    WPADCallback connectCallback = nullptr;

    // KPAD: the sample ring lives in the library's allocated block.
    KPADStatus* ring = nullptr;
    int ringFirst = 0;  // oldest
    int ringCount = 0;
    float posParam[2] = {0, 0}, horiParam[2] = {0, 0}, distParam[2] = {0, 0}, accParam[2] = {0, 0};
    bool aimingMode = false;
    bool pointerOn = false;
    u8 mplsMode = 0;
    bool zeroPlay = false, dirRevise = false, accRevise = false, dpdRevise = false;
    float zeroPlayParam = 0, dirReviseParam = 0, accReviseParam[2] = {0, 0}, dpdReviseParam = 0;
    KPADMPDir dirReviseBase = {};
    bool calibrating = false;
    int calibrationLeft = 0;
    int calibrationStarts = 0;
    Vec mplsAngle = {0, 0, 0};
    KPADMPDir mplsDirection = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    void DropSamples() {
        ringFirst = 0;
        ringCount = 0;
    }
};

struct Pending {
    enum Kind { kConnect, kExtension, kSpeaker } kind;
    s32 chan;
    long value;
    WPADCallback speakerCallback;  // kSpeaker only: the callback given with the command
};

struct State {
    std::mutex lock;
    Channel channels[WPAD_MAX_CONTROLLERS];
    std::deque<Pending> pending;
    WPADAllocFunc alloc = nullptr;
    WPADFreeFunc free = nullptr;
    bool kpadInitialized = false;
    void* block = nullptr;  // the sample rings, from the registered allocator
    int kpadResets = 0;
    void* workArea = nullptr;
    int calibrationSteps = 3;
};

State& Get();
inline bool ValidChannel(s32 chan) { return chan >= 0 && chan < WPAD_MAX_CONTROLLERS; }

// With the lock held: the controller leaves the channel (samples, motor and speaker
// go with it); `notify` queues the connect callback's WPAD_ERR_NO_CONTROLLER.
void DropController(State& s, s32 chan, bool notify);

// KPAD's part of a reset of the whole stand-in (kpad.cpp), with the lock held.
void ResetScript();

}  // namespace wpadstate
