// WPAD stand-in: four channels whose controllers a test or the input script plugs
// in; the library's callbacks wait in a queue until the host delivers them.
#include "sdk/wpad.h"

#include <iterator>
#include <utility>

#include "sdk/hostcontrol_wpad.h"
#include "sdk/os_interrupt.h"
#include "sdk/wpad_state.h"

namespace wpadstate {

// Built on first use; C++ makes that initialisation run once even if two threads arrive together.
// The state is handed out unlocked, so callers take s.lock before they touch it.
State& Get() {
    // Never destroyed: the speaker feed may ask from an interrupt while the program exits.
    static State* s = new State;
    return *s;
}

// The caller must hold s.lock and have checked chan, since neither is done here. Only the live
// state is cleared: callbacks, the data format, the command logs and any results set by the host
// stay with the channel for the next controller.
void DropController(State& s, s32 chan, bool notify) {
    Channel& c = s.channels[chan];
    c.connected = false;
    c.devType = WPAD_DEV_NONE;
    c.motorOn = false;
    c.speakerOn = false;
    c.calibrating = false;
    c.DropSamples();
    // Queued rather than called, because the lock is held here and the callback may call back into
    // these functions.
    if (notify) s.pending.push_back({Pending::kConnect, chan, WPAD_ERR_NO_CONTROLLER, nullptr});
}

}  // namespace wpadstate

using namespace wpadstate;

void WPADRegisterAllocator(WPADAllocFunc alloc, WPADFreeFunc free) {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    s.alloc = alloc;
    s.free = free;
}

s32 WPADProbe(s32 chan, u32* type) {
    if (!ValidChannel(chan)) return WPAD_ERR_INVALID;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    const Channel& c = s.channels[chan];
    if (!c.connected) {
        if (type) *type = WPAD_DEV_NONE;
        return WPAD_ERR_NO_CONTROLLER;
    }
    // Tested after the connection, so a set error shows only on an occupied channel; an empty one
    // still answers WPAD_ERR_NO_CONTROLLER. *type is not written on this path, so callers must
    // check the result before reading it.
    if (c.probeError != WPAD_ERR_NONE) return c.probeError;
    if (type) *type = c.devType;
    return WPAD_ERR_NONE;
}

s32 WPADGetInfo(s32 chan, WPADInfo* info) {
    if (!ValidChannel(chan) || !info) return WPAD_ERR_INVALID;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    const Channel& c = s.channels[chan];
    if (!c.connected) return WPAD_ERR_NO_CONTROLLER;
    if (c.infoError != WPAD_ERR_NONE) return c.infoError;
    info->pointerOn = c.pointerOn;
    info->speakerOn = c.speakerOn;
    info->attached = c.devType != WPAD_DEV_CORE;
    info->lowBattery = c.batteryLow;
    // Just two levels are ever reported: 1 with the low flag set, 4 without it.
    info->battery = c.batteryLow ? 1 : 4;
    return WPAD_ERR_NONE;
}

WPADExtensionCallback WPADSetExtensionCallback(s32 chan, WPADExtensionCallback callback) {
    if (!ValidChannel(chan)) return nullptr;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    // Swaps in the new callback and returns the old one under a single lock. An extension event
    // already queued will go to the new callback, since the lookup happens at delivery.
    return std::exchange(s.channels[chan].extensionCallback, callback);
}

s32 WPADSetDataFormat(s32 chan, u32 format) {
    if (!ValidChannel(chan)) return WPAD_ERR_INVALID;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel& c = s.channels[chan];
    // Stored as given, without a check against the WPAD_FMT values or for a connected controller.
    c.dataFormat = format;
    c.dataFormatSet = true;
    ++c.dataFormatCalls;
    return WPAD_ERR_NONE;
}

u32 WPADGetDataFormat(s32 chan) {
    // 0 is none of the WPAD_FMT values, so it cannot be mistaken for a real format.
    if (!ValidChannel(chan)) return 0;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.channels[chan].dataFormat;
}

void WPADControlMotor(s32 chan, u32 command) {
    if (!ValidChannel(chan)) return;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel& c = s.channels[chan];
    // Logged before the connection test, so the record also shows commands sent to an empty
    // channel.
    c.motorCommands.push_back(command);
    // Any command other than WPAD_MOTOR_RUMBLE stops the motor.
    if (c.connected) c.motorOn = command == WPAD_MOTOR_RUMBLE;
}

s32 WPADControlSpeaker(s32 chan, u32 command, WPADCallback callback) {
    if (!ValidChannel(chan)) return WPAD_ERR_INVALID;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel& c = s.channels[chan];
    if (!c.connected) return WPAD_ERR_NO_CONTROLLER;
    c.speakerCommands.push_back(command);
    // Switching on works only while the channel's speakerResult is WPAD_ERR_NONE. With
    // WPAD_ERR_TRANSFER set, for example, the speaker ends up off and the callback hears -3, yet
    // this call still answers WPAD_ERR_NONE.
    if (command == WPAD_SPEAKER_ON) c.speakerOn = c.speakerResult == WPAD_ERR_NONE;
    if (command == WPAD_SPEAKER_OFF) c.speakerOn = false;
    // The result is fixed now, so a later SetSpeakerResult does not change what this callback
    // hears.
    if (callback) s.pending.push_back({Pending::kSpeaker, chan, c.speakerResult, callback});
    return WPAD_ERR_NONE;
}

BOOL WPADCanSendStreamData(s32 chan) {
    if (!ValidChannel(chan)) return FALSE;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    const Channel& c = s.channels[chan];
    return c.connected && c.speakerOn;
}

s32 WPADSendStreamData(s32 chan, const void* data, u16 length) {
    if (!ValidChannel(chan) || !data || length == 0 || length > WPAD_STREAM_DATA_MAX) return WPAD_ERR_INVALID;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel& c = s.channels[chan];
    if (!c.connected) return WPAD_ERR_NO_CONTROLLER;
    if (!c.speakerOn) return WPAD_ERR_BUSY;
    // Keeps the newest kStreamPackets packets: a full queue loses its oldest before the new one is
    // added, so sending never fails for lack of a reader.
    if (c.streamData.size() == kStreamPackets) c.streamData.pop_front();
    const u8* bytes = static_cast<const u8*>(data);
    // Copies the bytes, so the caller may reuse its buffer at once.
    c.streamData.emplace_back(bytes, bytes + length);
    return WPAD_ERR_NONE;
}

void WPADDisconnect(s32 chan) {
    if (!ValidChannel(chan)) return;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    // A repeated call on an empty channel neither counts nor queues a second event.
    if (!s.channels[chan].connected) return;
    // Counts drops made through this call only; DisconnectController leaves the count alone.
    ++s.channels[chan].disconnects;
    DropController(s, chan, true);
}

void WPADShutdown() {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        DropController(s, chan, false);
        s.channels[chan].ring = nullptr;
    }
    // Also discards events queued before the shutdown, so none of them reaches a callback
    // afterwards.
    s.pending.clear();
    // Runs with s.lock held, and std::mutex is not recursive: the free function must not call back
    // into this library. Clearing the pointer next keeps a second shutdown from freeing the block
    // twice. The registered allocator itself stays.
    if (s.block && s.free) s.free(s.block);
    s.block = nullptr;
    s.kpadInitialized = false;
}

namespace host {

// Plugging into an occupied channel replaces the device type and queues another connect event.
void ConnectController(s32 chan, u32 devType) {
    if (!ValidChannel(chan)) return;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel& c = s.channels[chan];
    c.connected = true;
    c.devType = devType;
    c.DropSamples();
    s.pending.push_back({Pending::kConnect, chan, WPAD_ERR_NONE, nullptr});
}

void DisconnectController(s32 chan) {
    if (!ValidChannel(chan)) return;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.channels[chan].connected) DropController(s, chan, true);
}

void ChangeExtension(s32 chan, u32 devType) {
    if (!ValidChannel(chan)) return;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel& c = s.channels[chan];
    if (!c.connected) return;
    c.devType = devType;
    // The new type travels in the event, so two quick changes are delivered as two calls, each
    // with its own type.
    s.pending.push_back({Pending::kExtension, chan, static_cast<long>(devType), nullptr});
}

// Takes one event at a time in queue order and answers how many it took, including those with no
// callback to call. Events left when the bound is reached wait for the next call.
int DeliverWPADCallbacks() {
    State& s = Get();
    int delivered = 0;
    // Callbacks may queue further ones (a speaker switched on asks to play); a
    // generous bound keeps a callback that always re-queues from hanging the host.
    for (int guardCount = 0; guardCount < 1024; ++guardCount) {
        Pending p;
        WPADCallback connect = nullptr;
        WPADExtensionCallback extension = nullptr;
        {
            // The lock covers only the removal and the lookup. It must be released before the
            // callback runs, or a callback that calls, say, WPADControlSpeaker would deadlock.
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.pending.empty()) break;
            p = s.pending.front();
            s.pending.pop_front();
            // Connect and extension callbacks are read at delivery, so the one installed now is
            // called; a speaker callback comes with its event instead.
            connect = s.channels[p.chan].connectCallback;
            extension = s.channels[p.chan].extensionCallback;
        }
        // The console makes these calls from its interrupt handler: nothing an alarm
        // handler runs (the speaker feed) can run meanwhile.
        const BOOL level = OSDisableInterrupts();
        switch (p.kind) {
        case Pending::kConnect:
            if (connect) connect(p.chan, p.value);
            break;
        case Pending::kExtension:
            if (extension) extension(p.chan, p.value);
            break;
        case Pending::kSpeaker:
            if (p.speakerCallback) p.speakerCallback(p.chan, p.value);
            break;
        }
        OSRestoreInterrupts(level);
        ++delivered;
    }
    return delivered;
}

// The error holds until it is set again or ResetWPAD runs; connecting or dropping a controller
// does not clear it.
void SetProbeError(s32 chan, s32 err) {
    if (!ValidChannel(chan)) return;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    s.channels[chan].probeError = err;
}

void SetBatteryLow(s32 chan, bool low) {
    if (!ValidChannel(chan)) return;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    s.channels[chan].batteryLow = low;
}

void SetInfoError(s32 chan, s32 err) {
    if (!ValidChannel(chan)) return;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    s.channels[chan].infoError = err;
}

// Affects speaker commands issued from now on; those already queued keep their result.
void SetSpeakerResult(s32 chan, s32 result) {
    if (!ValidChannel(chan)) return;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    s.channels[chan].speakerResult = result;
}

// Copies everything under one lock, so the fields belong to the same moment. A bad channel gives a
// zeroed record.
WPADChannelRecord GetWPADChannel(s32 chan) {
    WPADChannelRecord r{};
    if (!ValidChannel(chan)) return r;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    const Channel& c = s.channels[chan];
    r.connected = c.connected;
    r.devType = c.devType;
    r.disconnects = c.disconnects;
    r.dataFormatSet = c.dataFormatSet;
    r.dataFormat = c.dataFormat;
    r.dataFormatCalls = c.dataFormatCalls;
    r.motorOn = c.motorOn;
    r.motorCommands = c.motorCommands;
    r.speakerCommands = c.speakerCommands;
    r.extensionCallbackSet = c.extensionCallback != nullptr;
    r.connectCallbackSet = c.connectCallback != nullptr;
    for (int k = 0; k < 2; ++k) {
        r.posParam[k] = c.posParam[k];
        r.horiParam[k] = c.horiParam[k];
        r.distParam[k] = c.distParam[k];
        r.accParam[k] = c.accParam[k];
        r.accReviseParam[k] = c.accReviseParam[k];
    }
    r.aimingMode = c.aimingMode;
    r.pointerOn = c.pointerOn;
    r.mplsMode = c.mplsMode;
    r.zeroPlay = c.zeroPlay;
    r.dirRevise = c.dirRevise;
    r.accRevise = c.accRevise;
    r.dpdRevise = c.dpdRevise;
    r.zeroPlayParam = c.zeroPlayParam;
    r.dirReviseParam = c.dirReviseParam;
    r.dpdReviseParam = c.dpdReviseParam;
    r.dirReviseBase = c.dirReviseBase;
    r.calibrating = c.calibrating;
    r.calibrationStarts = c.calibrationStarts;
    r.mplsAngle = c.mplsAngle;
    r.mplsDirection = c.mplsDirection;
    return r;
}

// Empties the logs only; motor and speaker state and the unread sound packets stay.
void ClearWPADCommandLogs() {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    for (Channel& c : s.channels) {
        c.motorCommands.clear();
        c.speakerCommands.clear();
    }
}

std::vector<std::vector<u8>> TakeWPADStreamData(s32 chan) {
    if (!ValidChannel(chan)) return {};
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    std::deque<std::vector<u8>>& sent = s.channels[chan].streamData;
    std::vector<std::vector<u8>> out(std::make_move_iterator(sent.begin()), std::make_move_iterator(sent.end()));
    // Moving from the packets leaves empty vectors in the deque; without this they would be
    // returned again and count towards kStreamPackets.
    sent.clear();
    return out;
}

bool WPADAllocatorRegistered() {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.alloc != nullptr && s.free != nullptr;
}

void ResetWPAD() {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    // Must come before s.free is cleared below, or the block could no longer be given back.
    if (s.block && s.free) s.free(s.block);
    s.block = nullptr;
    // A fresh Channel also wipes callbacks, logs and set errors, which WPADShutdown keeps.
    for (Channel& c : s.channels) c = Channel();
    s.pending.clear();
    s.alloc = nullptr;
    s.free = nullptr;
    s.kpadInitialized = false;
    s.kpadResets = 0;
    s.workArea = nullptr;
    s.calibrationSteps = 3;
    // Called with s.lock still held, so it must not take that lock itself.
    ResetScript();
}

}  // namespace host
