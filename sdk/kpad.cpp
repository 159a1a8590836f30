// KPAD stand-in: per-channel rings of samples that tests push or the input script
// generates once a pass over the controllers, read newest first; the pointer,
// accelerometer and MotionPlus settings are recorded for the host to check.
#include "sdk/kpad.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/host_env.h"
#include "sdk/hostcontrol_reset.h"
#include "sdk/hostcontrol_wpad.h"
#include "sdk/live_input.h"
#include "sdk/os.h"
#include "sdk/wpad_state.h"

using namespace wpadstate;

namespace {

// KPADGetMplsWorkSize answers this and KPADSetMplsWorkarea clears as much, so a buffer allocated
// by that answer is exactly covered (0x2000 = 8,192 bytes).
constexpr u32 kMplsWorkSize = 0x2000;

// --- Input script ------------------------------------------------------------------

enum class Op { kConnect, kDisconnect, kExtension, kHold, kStick, kLStick, kRStick, kPointer, kNoPointer, kAcc, kNAcc, kMpls, kBattery, kPower };

// One good script line. ParseLine fills only the fields its op uses and the others stay zero;
// `frame` is the number of the pass on which StepScript plays it.
struct Event {
    int frame;
    s32 chan;
    Op op;
    u32 device = 0;          // connect, extension
    u32 mask = 0;            // hold: remote buttons
    u32 classicMask = 0;     // hold: Classic Controller buttons
    float v[3] = {0, 0, 0};  // sticks, pointer (x, y, distance), accelerations, MotionPlus rates;
                             // battery low = v[0] != 0
};

// What the script holds for one controller; a sample is built from it each pass.
struct Scripted {
    // These values last until another event replaces them: "10 0 hold a" followed by "20 0 hold"
    // keeps the button down on passes 10 to 19.
    u32 hold = 0, classicHold = 0;
    Vec2 stick = {0, 0}, lstick = {0, 0}, rstick = {0, 0};
    bool pointer = false;
    Vec2 pos = {0, 0};
    float dist = 0;
    Vec acc = {0, -1, 0};
    Vec nacc = {0, -1, 0};
    Vec mplsRate = {0, 0, 0};  // turns per second, reported while MotionPlus is on
    // 1 is the length of the starting acceleration (0, -1, 0), so a controller left alone reports
    // accSpeed 0 from its first sample on.
    float lastAccValue = 1, lastNAccValue = 1;
    u32 lastHold = 0, lastClassicHold = 0;  // as sent in the previous sample
};

// Events stand in rising frame order, which ParseLine enforces, and `next` is the first one not
// yet played. The pass count starts at -1 because StepScript raises it before looking at events,
// so the first pass is 0 and plays the frame 0 lines.
struct Script {
    std::vector<Event> events;
    size_t next = 0;
    int pass = -1;
    s32 lastChan = WPAD_MAX_CONTROLLERS;  // the first read starts a pass
    bool powerDue = false;  // pressed once the lock is let go
    Scripted controllers[WPAD_MAX_CONTROLLERS];
};

Script g_script;
// Kept apart from the event list because a script without events still counts as loaded: connected
// controllers then get a resting sample on each pass.
bool g_scriptLoaded = false;

// Works in place. The cast matters because std::tolower is undefined for the negative values a
// plain char can hold.
bool Lower(std::string& t) {
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return true;
}

// The number must fill the whole text, so "12x" is refused. Empty text needs its own test, since
// strtol would stop at the terminator at once and give 0. A number too big for long comes back as
// the type's limit, which the callers' ranges then refuse.
bool ParseInt(const std::string& t, long lo, long hi, long* out) {
    if (t.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    if (*end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Like ParseInt, takes the whole text or nothing. The finite test refuses "nan" and "inf", and
// also a number too large for a float, which strtof turns into infinity.
bool ParseFloat(const std::string& t, float* out) {
    if (t.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(t.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Accepts a name or a plain number from 0 to 255, a range that survives the narrowing to u8 in
// RestingReport. Names are compared in lower case, which ParseLine has already seen to.
bool ParseDevice(const std::string& t, u32* out) {
    static const struct {
        const char* name;
        u32 type;
    } names[] = {{"core", WPAD_DEV_CORE},
                 {"nunchuk", WPAD_DEV_NUNCHUK},
                 {"classic", WPAD_DEV_CLASSIC},
                 {"motionplus", WPAD_DEV_MOTION_PLUS},
                 {"motionplus-nunchuk", WPAD_DEV_MPLS_NUNCHUK},
                 {"motionplus-classic", WPAD_DEV_MPLS_CLASSIC}};
    for (const auto& n : names) {
        if (t == n.name) {
            *out = n.type;
            return true;
        }
    }
    long v = 0;
    if (!ParseInt(t, 0, 255, &v)) return false;
    *out = static_cast<u32>(v);
    return true;
}

// Adds the button's bit to one of the two masks, so calling it for one word after another collects
// a whole "hold" line. An unknown name leaves both masks as they were.
bool ParseButton(const std::string& t, u32* remote, u32* classic) {
    static const struct {
        const char* name;
        u32 bit;
    } remoteNames[] = {{"up", WPAD_BUTTON_UP},       {"down", WPAD_BUTTON_DOWN},   {"left", WPAD_BUTTON_LEFT},
                       {"right", WPAD_BUTTON_RIGHT}, {"a", WPAD_BUTTON_A},         {"b", WPAD_BUTTON_B},
                       {"1", WPAD_BUTTON_1},         {"2", WPAD_BUTTON_2},         {"plus", WPAD_BUTTON_PLUS},
                       {"minus", WPAD_BUTTON_MINUS}, {"home", WPAD_BUTTON_HOME},   {"c", WPAD_BUTTON_C},
                       {"z", WPAD_BUTTON_Z}},
      classicNames[] = {{"cl-up", WPAD_CL_BUTTON_UP},       {"cl-down", WPAD_CL_BUTTON_DOWN},
                        {"cl-left", WPAD_CL_BUTTON_LEFT},   {"cl-right", WPAD_CL_BUTTON_RIGHT},
                        {"cl-a", WPAD_CL_BUTTON_A},         {"cl-b", WPAD_CL_BUTTON_B},
                        {"cl-x", WPAD_CL_BUTTON_X},         {"cl-y", WPAD_CL_BUTTON_Y},
                        {"cl-l", WPAD_CL_TRIGGER_L},        {"cl-r", WPAD_CL_TRIGGER_R},
                        {"cl-zl", WPAD_CL_TRIGGER_ZL},      {"cl-zr", WPAD_CL_TRIGGER_ZR},
                        {"cl-plus", WPAD_CL_BUTTON_PLUS},   {"cl-minus", WPAD_CL_BUTTON_MINUS},
                        {"cl-home", WPAD_CL_BUTTON_HOME}};
    for (const auto& n : remoteNames) {
        if (t == n.name) {
            *remote |= n.bit;
            return true;
        }
    }
    for (const auto& n : classicNames) {
        if (t == n.name) {
            *classic |= n.bit;
            return true;
        }
    }
    return false;
}

// One line into an event; false for a bad line. Blank and comment lines give
// *isEvent = false.
bool ParseLine(std::string line, int lastFrame, Event* e, bool* isEvent) {
    *isEvent = false;
    // A comment may also follow a command, so only the part from the # on is cut.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::vector<std::string> t;
    for (std::string word; in >> word;) t.push_back(word);
    if (t.empty()) return true;
    // Frame, channel and command are required even for `power`, which does not use its channel.
    // The test also keeps the argument count below from wrapping under zero.
    if (t.size() < 3) return false;
    for (std::string& word : t) Lower(word);

    long frame = 0, chan = 0;
    // The lower bound is the frame of the last good line, so events stay sorted and StepScript can
    // walk them with one index; equal frames are allowed and play in file order. The upper bound
    // of 2^30 fits an int.
    if (!ParseInt(t[0], lastFrame, 1L << 30, &frame) || !ParseInt(t[1], 0, WPAD_MAX_CONTROLLERS - 1, &chan))
        return false;
    e->frame = static_cast<int>(frame);
    e->chan = static_cast<s32>(chan);
    const std::string& cmd = t[2];
    const size_t args = t.size() - 3;
    // Reads between lo and hi numbers into e->v in order. Places for which no number was given
    // keep what they held, which the pointer's default distance relies on.
    auto floats = [&](size_t lo, size_t hi) {
        if (args < lo || args > hi) return false;
        for (size_t k = 0; k < args; ++k)
            if (!ParseFloat(t[3 + k], &e->v[k])) return false;
        return true;
    };

    if (cmd == "connect") {
        e->op = Op::kConnect;
        e->device = WPAD_DEV_CORE;
        // The device is optional here: without one the core device set just above stands.
        if (args > 1 || (args == 1 && !ParseDevice(t[3], &e->device))) return false;
    } else if (cmd == "disconnect") {
        e->op = Op::kDisconnect;
        if (args != 0) return false;
    } else if (cmd == "extension") {
        e->op = Op::kExtension;
        if (args != 1 || !ParseDevice(t[3], &e->device)) return false;
    } else if (cmd == "hold") {
        e->op = Op::kHold;
        // With no button named the loop does not run and both masks stay 0, which is how a script
        // lets go of everything.
        for (size_t k = 3; k < t.size(); ++k)
            if (!ParseButton(t[k], &e->mask, &e->classicMask)) return false;
    } else if (cmd == "stick" || cmd == "lstick" || cmd == "rstick") {
        e->op = cmd == "stick" ? Op::kStick : cmd == "lstick" ? Op::kLStick : Op::kRStick;
        if (!floats(2, 2)) return false;
    } else if (cmd == "pointer") {
        e->op = Op::kPointer;
        // Set before the numbers are read, so a third one replaces it: "pointer 0.5 -0.2" gives
        // (0.5, -0.2, 1), and "pointer 0.5 -0.2 2" gives distance 2.
        e->v[2] = 1.0f;
        if (!floats(2, 3)) return false;
    } else if (cmd == "nopointer") {
        e->op = Op::kNoPointer;
        if (args != 0) return false;
    } else if (cmd == "acc" || cmd == "nacc") {
        e->op = cmd == "acc" ? Op::kAcc : Op::kNAcc;
        if (!floats(3, 3)) return false;
    } else if (cmd == "mpls") {
        e->op = Op::kMpls;
        if (!floats(3, 3)) return false;
    } else if (cmd == "power") {
        e->op = Op::kPower;
        if (args != 0) return false;
    } else if (cmd == "battery") {
        e->op = Op::kBattery;
        if (args != 1 || (t[3] != "low" && t[3] != "ok")) return false;
        e->v[0] = t[3] == "low" ? 1.0f : 0.0f;
    } else {
        return false;
    }
    *isEvent = true;
    return true;
}

float Length(const Vec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// With the lock held.
void Apply(State& s, const Event& e) {
    Channel& c = s.channels[e.chan];
    Scripted& sc = g_script.controllers[e.chan];
    switch (e.op) {
    case Op::kConnect:
        // With nothing counted as held before, buttons the script is still holding show up as
        // fresh presses in the new controller's first sample.
        sc.lastHold = sc.lastClassicHold = 0;
        c.connected = true;
        c.devType = e.device;
        // Samples from before this connection must not be read as the new controller's.
        c.DropSamples();
        // Queued rather than called, because the lock is held here and a callback that used a KPAD
        // function would wait for it forever. StepScript delivers the queue once the lock is free.
        s.pending.push_back({Pending::kConnect, e.chan, WPAD_ERR_NONE, nullptr});
        break;
    case Op::kDisconnect:
        if (c.connected) DropController(s, e.chan, true);
        break;
    case Op::kExtension:
        // Without a controller the event is used up with no effect; it is not kept for a later
        // connection.
        if (c.connected) {
            c.devType = e.device;
            s.pending.push_back({Pending::kExtension, e.chan, static_cast<long>(e.device), nullptr});
        }
        break;
    case Op::kHold:
        // Replaces the whole set instead of adding to it, so a line must name each button that is
        // to stay down.
        sc.hold = e.mask;
        sc.classicHold = e.classicMask;
        break;
    case Op::kStick: sc.stick = {e.v[0], e.v[1]}; break;
    case Op::kLStick: sc.lstick = {e.v[0], e.v[1]}; break;
    case Op::kRStick: sc.rstick = {e.v[0], e.v[1]}; break;
    case Op::kPointer:
        sc.pointer = true;
        sc.pos = {e.v[0], e.v[1]};
        sc.dist = e.v[2];
        break;
    case Op::kNoPointer: sc.pointer = false; break;
    case Op::kAcc: sc.acc = {e.v[0], e.v[1], e.v[2]}; break;
    case Op::kNAcc: sc.nacc = {e.v[0], e.v[1], e.v[2]}; break;
    case Op::kMpls: sc.mplsRate = {e.v[0], e.v[1], e.v[2]}; break;
    case Op::kBattery: c.batteryLow = e.v[0] != 0.0f; break;
    // Only noted here; StepScript presses the button after it has let go of the lock.
    case Op::kPower: g_script.powerDue = true; break;
    }
}

// The caller holds the lock and has made sure the channel has a ring.
void PushLocked(Channel& c, const KPADStatus& report) {
    // A full ring gives up its oldest sample. With 32 places, first = 5 and count = 32 become 6
    // and 31, and the new sample goes to (6 + 31) % 32 = 5, the place just freed.
    if (c.ringCount == kRingSize) {
        c.ringFirst = (c.ringFirst + 1) % kRingSize;
        --c.ringCount;
    }
    c.ring[(c.ringFirst + c.ringCount) % kRingSize] = report;
    ++c.ringCount;
}

// With the lock held: one sample per connected controller from the script's state,
// but for those a person drives.
void GenerateSamples(State& s, const liveinput::Status live[WPAD_MAX_CONTROLLERS]) {
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        Channel& c = s.channels[chan];
        Scripted& sc = g_script.controllers[chan];
        // Without a ring there is nowhere to put a sample, and channels a person drives get theirs
        // from LivePass instead.
        if (!c.connected || !c.ring || live[chan].owned) continue;
        KPADStatus r = host::RestingReport(c.devType);
        // The previous masks are saved before being overwritten, since the edges compare the two.
        // Going from 0x3 to 0x6 gives trigger 0x6 & ~0x3 = 0x4 and release 0x3 & ~0x6 = 0x1.
        const u32 prevHold = sc.lastHold;
        const u32 prevClassic = sc.lastClassicHold;
        sc.lastHold = sc.hold;
        sc.lastClassicHold = sc.classicHold;
        r.hold = sc.hold;
        r.trigger = sc.hold & ~prevHold;
        r.release = prevHold & ~sc.hold;
        r.classic.hold = sc.classicHold;
        r.classic.trigger = sc.classicHold & ~prevClassic;
        r.classic.release = prevClassic & ~sc.classicHold;
        r.classic.lstick = sc.lstick;
        r.classic.rstick = sc.rstick;
        r.acc = sc.acc;
        r.accValue = Length(sc.acc);
        // The change in length since the previous sample: moving from rest to (0, -3, 4) gives
        // accValue 5 and accSpeed 4, and the next sample with the same acceleration gives accSpeed
        // 0.
        r.accSpeed = r.accValue - sc.lastAccValue;
        sc.lastAccValue = r.accValue;
        r.nunchuk.stick = sc.stick;
        r.nunchuk.acc = sc.nacc;
        r.nunchuk.accValue = Length(sc.nacc);
        r.nunchuk.accSpeed = r.nunchuk.accValue - sc.lastNAccValue;
        sc.lastNAccValue = r.nunchuk.accValue;
        // The library reports MotionPlus rates only while MotionPlus reading is on.
        if (c.mplsMode != 0) r.mpls.angularVelocity = sc.mplsRate;
        r.dpdValid = sc.pointer ? 1 : 0;
        // Without a pointer the position and distance stay at the zeros of RestingReport, whatever
        // the script last set.
        if (sc.pointer) {
            r.pos = sc.pos;
            r.dist = sc.dist;
        }
        r.dataFormat = static_cast<u8>(c.dataFormat);
        PushLocked(c, r);
    }
}

// Live input's last sample per channel, for its press and release edges.
struct LiveRecord {
    // Set on the first pass a person drives the channel and cleared only by ResetScript, so the
    // takeover from the script happens once.
    bool owned = false;
    u32 lastHold = 0;
};
LiveRecord g_live[WPAD_MAX_CONTROLLERS];

// With the lock held: the channels a person drives follow their controllers in and
// out and get one sample each.
void LivePass(State& s, const liveinput::Status live[WPAD_MAX_CONTROLLERS]) {
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        const liveinput::Status& st = live[chan];
        LiveRecord& rec = g_live[chan];
        if (!st.owned) continue;
        Channel& c = s.channels[chan];
        if (!rec.owned) {
            // Taken from the script: what it held is let go on the first sample.
            rec.owned = true;
            rec.lastHold = g_script.controllers[chan].lastHold;
        }
        // A channel can be a person's while no controller is there. It is then disconnected and
        // gets no sample.
        if (!st.present) {
            if (c.connected) DropController(s, chan, true);
            continue;
        }
        // A live controller is presented as a remote with a Nunchuk. On a new connection nothing
        // counts as held, so buttons already down are reported as presses.
        if (!c.connected) {
            c.connected = true;
            c.devType = WPAD_DEV_NUNCHUK;
            c.DropSamples();
            rec.lastHold = 0;
            s.pending.push_back({Pending::kConnect, chan, WPAD_ERR_NONE, nullptr});
        } else if (c.devType != WPAD_DEV_NUNCHUK) {
            c.devType = WPAD_DEV_NUNCHUK;
            s.pending.push_back({Pending::kExtension, chan, static_cast<long>(WPAD_DEV_NUNCHUK), nullptr});
        }
        // Tested only now, so that connections and extensions follow the person even when no
        // sample can be stored.
        if (!c.ring) continue;
        KPADStatus r = host::RestingReport(c.devType);
        r.hold = st.hold;
        r.trigger = st.hold & ~rec.lastHold;
        r.release = rec.lastHold & ~st.hold;
        rec.lastHold = st.hold;
        r.nunchuk.stick = st.stick;
        r.dpdValid = st.pointer ? 1 : 0;
        if (st.pointer) {
            r.pos = st.pos;
            r.dist = 1.0f;
        }
        r.dataFormat = static_cast<u8>(c.dataFormat);
        PushLocked(c, r);
    }
}

// The start of each pass over the controllers runs the script's events that are due,
// reads what a person did since the last pass and delivers the callbacks they queued.
// A channel a person drives no longer follows the script, and once controller 0 is
// theirs the script's power presses stop too.
void StepScript(s32 chan) {
    State& s = Get();
    bool power = false;
    // Without a script or a person the host delivers the callbacks itself.
    bool deliver = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // A channel number that does not rise marks a new pass: reads of 0, 1, 2, 3, 0 start one
        // at each 0. A program that reads only channel 0 starts a pass with every read, and
        // reading a channel twice in a row counts as two.
        const bool newPass = chan <= g_script.lastChan;
        g_script.lastChan = chan;
        if (!newPass) return;
        ++g_script.pass;
        liveinput::Status live[WPAD_MAX_CONTROLLERS];
        const bool liveOn = liveinput::TakePass(g_scriptLoaded, live);
        if (g_scriptLoaded) {
            while (g_script.next < g_script.events.size() && g_script.events[g_script.next].frame <= g_script.pass) {
                const Event& e = g_script.events[g_script.next++];
                // The index has already moved on, so an event for a person's channel is dropped
                // for good, not postponed. A power event is judged by controller 0, whatever
                // channel its line names.
                if (e.op == Op::kPower ? live[0].owned : live[e.chan].owned) continue;
                Apply(s, e);
            }
            // Comes after the events so that the samples show this pass's state: a controller
            // connected on this pass already has a sample for the read that started it.
            GenerateSamples(s, live);
        }
        if (liveOn) LivePass(s, live);
        deliver = g_scriptLoaded || liveOn;
        // Taken and cleared under the lock, so each request is acted on once; two power lines due
        // on the same pass make a single press.
        power = g_script.powerDue;
        g_script.powerDue = false;
    }
    // Runs after the lock is released, since callbacks may call KPAD functions that take it, and
    // before KPADRead copies samples, so the engine hears of a connection before it sees that
    // controller's first data.
    if (deliver) host::DeliverWPADCallbacks();
    if (power) host::PressPowerButton();
}

}  // namespace

namespace wpadstate {

// Puts the pass count back to -1 and forgets who was driving each channel, so a script loaded next
// counts its frames from 0.
void ResetScript() {
    g_script = Script();
    g_scriptLoaded = false;
    for (LiveRecord& rec : g_live) rec = LiveRecord();
    liveinput::Reset();
}

}  // namespace wpadstate

// Needs the allocator to be registered first; a repeated call returns early and neither allocates
// nor loads the script again.
void KPADInit() {
    State& s = Get();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.kpadInitialized) return;
        if (!s.alloc)
            OSPanic(__FILE__, __LINE__, "KPADInit: no allocator registered (WPADRegisterAllocator comes first)");
        const u32 bytes = static_cast<u32>(sizeof(KPADStatus) * kRingSize * WPAD_MAX_CONTROLLERS);
        // Called with the lock held, so the allocator must not use KPAD functions itself.
        s.block = s.alloc(bytes);
        if (!s.block) OSPanic(__FILE__, __LINE__, "KPADInit: the allocator gave no %u bytes", static_cast<unsigned>(bytes));
        std::memset(s.block, 0, bytes);
        KPADStatus* rings = static_cast<KPADStatus*>(s.block);
        // The one block is shared out in equal runs of kRingSize samples: with 32 to a ring,
        // channel 2 starts at sample 64.
        for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
            s.channels[chan].ring = rings + chan * kRingSize;
            s.channels[chan].DropSamples();
        }
        s.kpadInitialized = true;
    }
    // Done outside the locked part because LoadInputScript takes the same lock, which cannot be
    // taken twice by one thread.
    if (const char* path = host::SettingText("ENGINE_INPUT_SCRIPT")) {
        std::string error;
        // Each bad line is named; the lines that read still play.
        if (!host::LoadInputScriptFile(path, &error)) {
            std::istringstream lines(error);
            for (std::string line; std::getline(lines, line);)
                fprintf(stderr, "ENGINE_INPUT_SCRIPT: %s\n", line.c_str());
        }
    }
}

// Empties the rings only; connections, settings and the script's place are left alone.
void KPADReset() {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    for (Channel& c : s.channels) c.DropSamples();
    ++s.kpadResets;
}

// Answers how many samples it copied: 0 for a bad channel, a null buffer, no controller, or before
// KPADInit. With valid arguments even a read that yields nothing can start a pass.
s32 KPADRead(s32 chan, KPADStatus* samples, u32 length) {
    if (!ValidChannel(chan) || !samples) return 0;
    // Must come before the lock is taken, as it locks for itself, and before the connection test,
    // as its events may connect this very channel.
    StepScript(chan);
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel& c = s.channels[chan];
    if (!s.kpadInitialized || !c.connected) return 0;
    const int n = c.ringCount < static_cast<int>(length) ? c.ringCount : static_cast<int>(length);
    // Walks back from the newest sample: with first = 30 and count = 4 in a ring of 32, the places
    // read are 1, 0, 31, 30.
    for (int k = 0; k < n; ++k) samples[k] = c.ring[(c.ringFirst + c.ringCount - 1 - k) % kRingSize];
    // Samples that did not fit go too: with five waiting and room for three, the newest three are
    // copied and the other two are lost.
    c.DropSamples();
    return n;
}

// Only stores the callback; a controller that is already connected does not cause a call.
void KPADSetConnectCallback(s32 chan, WPADCallback callback) {
    if (!ValidChannel(chan)) return;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    s.channels[chan].connectCallback = callback;
}

namespace {

// Runs `change` on the channel's record with the lock held.
template <typename F>
void Change(s32 chan, F change) {
    // A bad channel is ignored without a word. As the lock is held while `change` runs, it must
    // not call anything that takes the lock again.
    if (!ValidChannel(chan)) return;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    change(s, s.channels[chan]);
}

}  // namespace

// This setting and the similar ones below are only recorded; GenerateSamples and LivePass do not
// shape their samples by them.
void KPADSetPosParam(s32 chan, f32 playRadius, f32 sensitivity) {
    Change(chan, [&](State&, Channel& c) { c.posParam[0] = playRadius, c.posParam[1] = sensitivity; });
}
void KPADSetHoriParam(s32 chan, f32 playRadius, f32 sensitivity) {
    Change(chan, [&](State&, Channel& c) { c.horiParam[0] = playRadius, c.horiParam[1] = sensitivity; });
}
void KPADSetDistParam(s32 chan, f32 playRadius, f32 sensitivity) {
    Change(chan, [&](State&, Channel& c) { c.distParam[0] = playRadius, c.distParam[1] = sensitivity; });
}
void KPADSetAccParam(s32 chan, f32 playRadius, f32 sensitivity) {
    Change(chan, [&](State&, Channel& c) { c.accParam[0] = playRadius, c.accParam[1] = sensitivity; });
}
void KPADEnableAimingMode(s32 chan) { Change(chan, [](State&, Channel& c) { c.aimingMode = true; }); }
void KPADDisableAimingMode(s32 chan) { Change(chan, [](State&, Channel& c) { c.aimingMode = false; }); }
void KPADEnableDPD(s32 chan) { Change(chan, [](State&, Channel& c) { c.pointerOn = true; }); }
void KPADDisableDPD(s32 chan) { Change(chan, [](State&, Channel& c) { c.pointerOn = false; }); }

u32 KPADGetMplsWorkSize() { return kMplsWorkSize; }

void KPADSetMplsWorkarea(void* workArea) {
    // An address passes only if its low five bits are zero: one ending in 0x20 is accepted, one
    // ending in 0x10 panics.
    if (workArea && (reinterpret_cast<uintptr_t>(workArea) & 31) != 0)
        OSPanic(__FILE__, __LINE__, "KPADSetMplsWorkarea: work area not 32-byte aligned");
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    // The library keeps its MotionPlus state there: touch all of it.
    if (workArea) std::memset(workArea, 0, kMplsWorkSize);
    s.workArea = workArea;
    // Taking the work area away switches MotionPlus off on every channel, in keeping with
    // KPADEnableMpls, which refuses to switch it on without one.
    if (!workArea) {
        for (Channel& c : s.channels) {
            c.mplsMode = 0;
            c.calibrating = false;
        }
    }
}

void KPADEnableMpls(s32 chan, u8 mode) {
    Change(chan, [&](State& s, Channel& c) {
        if (s.workArea) c.mplsMode = mode;
    });
}
// Also gives up a running calibration, so KPADWorkMplsCalibration answers 0 from then on.
void KPADDisableMpls(s32 chan) {
    Change(chan, [](State&, Channel& c) {
        c.mplsMode = 0;
        c.calibrating = false;
    });
}
void KPADEnableMplsZeroPlay(s32 chan) { Change(chan, [](State&, Channel& c) { c.zeroPlay = true; }); }
void KPADDisableMplsZeroPlay(s32 chan) { Change(chan, [](State&, Channel& c) { c.zeroPlay = false; }); }
void KPADSetMplsZeroPlayParam(s32 chan, f32 turns) { Change(chan, [&](State&, Channel& c) { c.zeroPlayParam = turns; }); }
void KPADEnableMplsDirRevise(s32 chan) { Change(chan, [](State&, Channel& c) { c.dirRevise = true; }); }
void KPADDisableMplsDirRevise(s32 chan) { Change(chan, [](State&, Channel& c) { c.dirRevise = false; }); }
// The directions are copied, so the caller's structure need not outlive the call; a null pointer
// changes nothing.
void KPADSetMplsDirReviseBase(s32 chan, const KPADMPDir* base) {
    if (!base) return;
    Change(chan, [&](State&, Channel& c) { c.dirReviseBase = *base; });
}
void KPADSetMplsDirReviseParam(s32 chan, f32 strength) {
    Change(chan, [&](State&, Channel& c) { c.dirReviseParam = strength; });
}
void KPADEnableMplsAccRevise(s32 chan) { Change(chan, [](State&, Channel& c) { c.accRevise = true; }); }
void KPADDisableMplsAccRevise(s32 chan) { Change(chan, [](State&, Channel& c) { c.accRevise = false; }); }
void KPADSetMplsAccReviseParam(s32 chan, f32 a, f32 b) {
    Change(chan, [&](State&, Channel& c) { c.accReviseParam[0] = a, c.accReviseParam[1] = b; });
}
void KPADEnableMplsDpdRevise(s32 chan) { Change(chan, [](State&, Channel& c) { c.dpdRevise = true; }); }
void KPADDisableMplsDpdRevise(s32 chan) { Change(chan, [](State&, Channel& c) { c.dpdRevise = false; }); }
void KPADSetMplsDpdReviseParam(s32 chan, f32 strength) {
    Change(chan, [&](State&, Channel& c) { c.dpdReviseParam = strength; });
}

// Ignored while MotionPlus is off. Starting again during a calibration begins the count afresh.
void KPADStartMplsCalibration(s32 chan) {
    Change(chan, [](State& s, Channel& c) {
        if (c.mplsMode == 0) return;
        c.calibrating = true;
        c.calibrationLeft = s.calibrationSteps;
        ++c.calibrationStarts;
    });
}

// Each call counts one step down and answers the fraction left. 0 means finished, but also that no
// calibration is running or the channel is bad, so a caller looping until 0 still ends after a
// stop.
f32 KPADWorkMplsCalibration(s32 chan) {
    f32 left = 0.0f;
    Change(chan, [&](State& s, Channel& c) {
        if (!c.calibrating) return;
        if (--c.calibrationLeft <= 0) {
            c.calibrating = false;
            return;
        }
        left = static_cast<f32>(c.calibrationLeft) / static_cast<f32>(s.calibrationSteps);
    });
    return left;
}

void KPADStopMplsCalibration(s32 chan) { Change(chan, [](State&, Channel& c) { c.calibrating = false; }); }

void KPADSetMplsAngle(s32 chan, f32 ax, f32 ay, f32 az) {
    Change(chan, [&](State&, Channel& c) { c.mplsAngle = {ax, ay, az}; });
}

void KPADSetMplsDirection(s32 chan, const KPADMPDir* dir) {
    if (!dir) return;
    Change(chan, [&](State&, Channel& c) { c.mplsDirection = *dir; });
}

namespace host {

// Stores the sample as given, without working out press or release edges, and does not start a
// pass.
bool PushReport(s32 chan, const KPADStatus& report) {
    if (!ValidChannel(chan)) return false;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel& c = s.channels[chan];
    if (!s.kpadInitialized || !c.connected) return false;
    PushLocked(c, report);
    return true;
}

int QueuedReports(s32 chan) {
    if (!ValidChannel(chan)) return 0;
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.channels[chan].ringCount;
}

// Takes no lock, and must not, because GenerateSamples and LivePass call it with the lock held.
// The zeroed rest means no button held and an invalid pointer.
KPADStatus RestingReport(u32 devType) {
    KPADStatus r;
    std::memset(&r, 0, sizeof r);
    r.acc = {0, -1, 0};
    r.accValue = 1;
    r.nunchuk.acc = {0, -1, 0};
    r.nunchuk.accValue = 1;
    r.devType = static_cast<u8>(devType);
    r.wpadErr = WPAD_ERR_NONE;
    r.mpls.dir = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    return r;
}

void SetCalibrationSteps(int steps) {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    // At least 1, since KPADWorkMplsCalibration divides by it. A calibration already running keeps
    // the count it started with.
    s.calibrationSteps = steps < 1 ? 1 : steps;
}

bool KPADInitialized() {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.kpadInitialized;
}

int KPADResets() {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.kpadResets;
}

void* KPADWorkArea() {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.workArea;
}

// Parses without the lock and swaps the result in under it. The new script replaces the old one
// whole, held buttons and pass count included, so its frame 0 is the next pass; this happens even
// when some lines were bad.
bool LoadInputScript(const std::string& text, std::string* error) {
    // Past this many, the bad lines are counted, not shown: a file that is not an
    // input script at all says so in a few lines.
    constexpr int kShownBadLines = 20;
    Script parsed;
    std::istringstream in(text);
    int lineNo = 0, lastFrame = 0, badLines = 0;
    std::string bad;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        Event e;
        bool isEvent = false;
        if (!ParseLine(line, lastFrame, &e, &isEvent)) {
            // Only for the message: ParseLine splits at white space, so the carriage return of a
            // Windows line end does not bother it.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Every bad line is counted but only the first 20 are quoted; 25 of them give 20
            // quoted lines and "and 5 more bad lines, left out".
            if (++badLines <= kShownBadLines)
                bad += "line " + std::to_string(lineNo) + ": cannot read \"" + Printable(line) + "\", left out\n";
            continue;
        }
        if (!isEvent) continue;
        // Moved on by good lines only, so a bad line does not affect which frames are accepted
        // after it.
        lastFrame = e.frame;
        parsed.events.push_back(e);
    }
    if (badLines > kShownBadLines)
        bad += "and " + std::to_string(badLines - kShownBadLines) + " more bad lines, left out\n";
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    g_script = parsed;
    g_scriptLoaded = true;
    // Drops the last line break. When every line was good, *error is left untouched.
    if (!bad.empty() && error) *error = bad.substr(0, bad.size() - 1);
    return bad.empty();
}

bool LoadInputScriptFile(const char* path, std::string* error) {
    const std::string shown = "\"" + Printable(path) + "\"";
    // Builds the message and the false answer for a file that is turned away whole, before any of
    // its text reaches LoadInputScript.
    auto refuse = [&](const std::string& why) {
        if (error) *error = why + "; playing with no input";
        return false;
    };
    std::ifstream file(path, std::ios::binary);
    struct stat st;
    if (!file || stat(path, &st) != 0) return refuse("cannot open " + shown + ": " + strerror(errno));
    // A folder opens for reading on the host but holds no lines.
    if (S_ISDIR(st.st_mode)) return refuse(shown + " is a folder, not a file");
    std::ostringstream text;
    // An empty file leaves the text empty, which loads as a script without events and counts as
    // success.
    text << file.rdbuf();
    const std::string bytes = text.str();
    // Text has no zero bytes; a file that does is not a script whose lines could be shown.
    const size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        return refuse(shown + " is not a text file (a zero byte at offset " + std::to_string(zero) + ")");
    return LoadInputScript(bytes, error);
}

}  // namespace host
