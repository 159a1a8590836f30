// Video interface stand-in: settings wait for VIFlush as on the console, the
// display mode is checked against the television, and the retrace clock paces to
// real time, runs unthrottled, or is stepped by a test.
#include "sdk/vi.h"

#include "sdk/hostcontrol_autoquit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <strings.h>

#include "sdk/gx.h"
#include "sdk/host_env.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_frames.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/os.h"
#include "sdk/vi_present.h"

namespace {

using Clock = std::chrono::steady_clock;

// The display's picture area: 720 pixels wide; 480 lines at 60 Hz, 576 at 50 Hz.
constexpr u32 kDisplayWidth = 720;
constexpr u32 kLines60Hz = 480;
constexpr u32 kLines50Hz = 576;
// About 59.94 fields a second; the 60 Hz formats do not run at a full 60.
constexpr double kFields60Hz = 60000.0 / 1001.0;
constexpr double kFields50Hz = 50.0;

// Kept out of VIState as atomics, so dimming can be switched and queried without the video lock
// and before VIInit.
std::atomic<bool> s_dimming{true};
std::atomic<int> s_dimmingCalls{0};

struct VIState {
    std::mutex lock;
    std::condition_variable retrace;

    // The television.
    u32 tvFormat = VI_NTSC;
    bool componentCable = false;
    u32 scanMode = VI_INTERLACE;
    host::RetraceClock clock = host::RetraceClock::kRealTime;

    bool initialized = false;
    bool haveMode = false;
    GXRenderModeObj mode{};
    bool modePending = false;
    GXRenderModeObj pendingMode{};
    // The screen starts black and stays so until a flush applies VISetBlack(FALSE).
    bool black = true;
    bool blackPending = false;
    bool pendingBlack = true;
    void* frameBuffer = nullptr;
    bool frameBufferPending = false;
    void* pendingFrameBuffer = nullptr;

    // Retrace clock: `retraces` counted up to `origin`; in real time more follow
    // at the field rate from there.
    u32 retraces = 0;
    Clock::time_point origin = Clock::now();
    // Threads now blocked in VIWaitForRetrace, unlike `waits`, which counts the calls made.
    int waiters = 0;
    u32 waits = 0;

    u32 flushes = 0;
    u32 configures = 0;
    u32 framesShown = 0;
    u32 framesShownBlack = 0;
};

VIState& V() {
    static VIState s;
    return s;
}

bool Is50HzFormat(u32 format) { return format == VI_PAL; }
bool IsPalFamily(u32 format) { return format == VI_PAL || format == VI_EURGB60; }

// The mode in force decides the rate; before the first configured flush the television's format
// does. A tvMode is format * 4 + scan, so EURGB60 progressive is 22: 22 / 4 gives format 5 and 22
// % 4 gives scan 2.
double FieldRate(const VIState& v) {
    u32 format = v.haveMode ? static_cast<u32>(v.mode.tvMode) / 4 : v.tvFormat;
    return Is50HzFormat(format) ? kFields50Hz : kFields60Hz;
}

// A field in halves of a timer tick (60.75 MHz): 1001/60000 s or 1/50 s.
u64 FieldHalfTicks(const VIState& v) {
    // Halves keep the 60 Hz field whole: 121500000 / 60000 * 1001 is 2027025 halves, or 1013512.5
    // ticks. The exact comparison works because FieldRate returns one of the two constants
    // unchanged.
    return FieldRate(v) == kFields50Hz ? 2ull * OS_TIMER_CLOCK / 50 : 2ull * OS_TIMER_CLOCK / 60000 * 1001;
}

Clock::duration FieldPeriod(const VIState& v) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / FieldRate(v)));
}

// Only the real-time clock derives its count from elapsed time; the others store it directly. With
// 100 stored at the origin and 50 ms gone at 50 Hz, 50 / 20 gives 2 whole fields and the answer is
// 102.
u32 CurrentRetraces(const VIState& v, Clock::time_point now) {
    if (v.clock != host::RetraceClock::kRealTime) return v.retraces;
    return v.retraces + static_cast<u32>((now - v.origin) / FieldPeriod(v));
}

// Settles the count at now, so that a change of rate or clock counts on from here.
void Rebase(VIState& v) {
    // Call this with the lock held and before changing the clock, mode or format, because the
    // elapsed time must be divided by the old field period. Only whole fields are added, and a new
    // field starts at now.
    Clock::time_point now = Clock::now();
    v.retraces = CurrentRetraces(v, now);
    v.origin = now;
}

void RequireInit(const VIState& v, const char* call) {
    if (!v.initialized) OSPanic(__FILE__, __LINE__, "%s called before VIInit\n", call);
}

// The environment chooses between these two clocks; kUnthrottled and kStepped have to be set
// through SetRetraceClock.
host::RetraceClock ClockFromEnvironment() {
    return host::SettingFlag("ENGINE_UNTHROTTLED") ? host::RetraceClock::kFrames : host::RetraceClock::kRealTime;
}

u32 TvFormatFromEnvironment() {
    // In the order of the settings table's words.
    switch (host::SettingChoice("ENGINE_TV_FORMAT")) {
        // The position of the word is not the format's value: position 2 stands for VI_EURGB60,
        // which is 5, so each needs its own case.
        case 1: return VI_PAL;
        case 2: return VI_EURGB60;
        case 3: return VI_MPAL;
        default: return VI_NTSC;
    }
}

bool CableFromEnvironment() { return host::SettingFlag("ENGINE_COMPONENT_CABLE"); }

// The environment is read once, when the stand-in is first touched.
struct EnvironmentDefaults {
    // Uses V() because Ready() would re-enter the initialisation of the very static being built
    // here. No lock is needed: other callers reach the state through Ready(), which waits for this
    // constructor.
    EnvironmentDefaults() {
        VIState& v = V();
        v.clock = ClockFromEnvironment();
        v.tvFormat = TvFormatFromEnvironment();
        v.componentCable = CableFromEnvironment();
        host::SetClockOnRetraces(v.clock == host::RetraceClock::kFrames);
    }
};

// The way into the state for the public functions. It makes sure the environment's defaults are in
// place before the first caller sees or changes anything.
VIState& Ready() {
    static EnvironmentDefaults s_defaults;
    return V();
}

// Panics on a mode this television, cable or display area cannot take. It runs in VIConfigure,
// before the mode becomes pending.
void CheckMode(const VIState& v, const GXRenderModeObj* m) {
    if (!m) OSPanic(__FILE__, __LINE__, "VIConfigure: no render mode\n");
    u32 format = static_cast<u32>(m->tvMode) / 4;
    u32 scan = static_cast<u32>(m->tvMode) % 4;
    // Formats mix within a family only: a EURGB60 mode passes on a PAL television and an MPAL one
    // on NTSC, but NTSC on PAL does not.
    if (IsPalFamily(format) != IsPalFamily(v.tvFormat))
        OSPanic(__FILE__, __LINE__, "VIConfigure: mode of format %u on a television of format %u\n", format, v.tvFormat);
    if (scan == VI_PROGRESSIVE && !v.componentCable)
        OSPanic(__FILE__, __LINE__, "VIConfigure: progressive scan needs the component cable\n");
    if (m->fbWidth == 0 || m->fbWidth % 16 != 0 || m->fbWidth > GX_MAX_EFB_WIDTH)
        OSPanic(__FILE__, __LINE__, "VIConfigure: frame-buffer width %u\n", m->fbWidth);
    // The picture may be wider than the frame buffer but not narrower, and must end inside the
    // display: 704 pixels from x 8 end at 712 and fit in 720.
    if (m->viWidth < m->fbWidth || m->viXOrigin + m->viWidth > kDisplayWidth)
        OSPanic(__FILE__, __LINE__, "VIConfigure: picture of %u pixels from x %u\n", m->viWidth, m->viXOrigin);
    // The limit follows the mode's own format, so a EURGB60 mode gets 480 lines even on a PAL
    // television.
    u32 lines = Is50HzFormat(format) ? kLines50Hz : kLines60Hz;
    if (m->viHeight == 0 || m->viYOrigin + m->viHeight > lines)
        OSPanic(__FILE__, __LINE__, "VIConfigure: picture of %u lines from y %u\n", m->viHeight, m->viYOrigin);
    if (m->xfbHeight == 0 || m->xfbHeight > m->viHeight)
        OSPanic(__FILE__, __LINE__, "VIConfigure: %u frame-buffer lines for %u displayed\n", m->xfbHeight, m->viHeight);
}

}  // namespace

void VIInit() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    // The retrace count carries on over an init. Pending settings are dropped below, while the
    // active mode, black state and frame buffer stay.
    Rebase(v);
    v.initialized = true;
    v.modePending = false;
    v.blackPending = false;
    v.frameBufferPending = false;
}

void VIConfigure(const GXRenderModeObj* mode) {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    RequireInit(v, "VIConfigure");
    CheckMode(v, mode);
    // Copied, so the caller may reuse its record at once. A second call before the flush replaces
    // the first.
    v.pendingMode = *mode;
    v.modePending = true;
    ++v.configures;
}

void VISetNextFrameBuffer(void* frameBuffer) {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    RequireInit(v, "VISetNextFrameBuffer");
    if (!frameBuffer || reinterpret_cast<uintptr_t>(frameBuffer) % 32 != 0)
        OSPanic(__FILE__, __LINE__, "VISetNextFrameBuffer: %p is not a 32-byte aligned buffer\n", frameBuffer);
    v.pendingFrameBuffer = frameBuffer;
    v.frameBufferPending = true;
}

void VISetBlack(BOOL black) {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    RequireInit(v, "VISetBlack");
    v.pendingBlack = black != FALSE;
    v.blackPending = true;
}

void VIFlush() {
    VIState& v = Ready();
    bool presented = false;
    // A copy of what this flush shows, taken under the lock for use after it is released.
    struct {
        bool haveMode;
        GXRenderModeObj mode;
        void* frameBuffer;
        bool black;
        u32 number;
    } shown{};
    {
        std::lock_guard<std::mutex> guard(v.lock);
        RequireInit(v, "VIFlush");
        ++v.flushes;
        // Mode and black are applied before the frame buffer, so a frame is counted and shown with
        // the settings flushed along with it.
        if (v.modePending) {
            Rebase(v);  // the field rate may change here
            v.mode = v.pendingMode;
            v.haveMode = true;
            // Replaces whatever the host put there through SetScanMode.
            v.scanMode = static_cast<u32>(v.mode.tvMode) % 4;
            v.modePending = false;
        }
        if (v.blackPending) {
            v.black = v.pendingBlack;
            v.blackPending = false;
        }
        // Only a newly set buffer counts as a frame. A flush that changes just the mode or black
        // presents nothing until a buffer follows. Numbers start at 1, as the count is raised
        // first.
        if (v.frameBufferPending) {
            v.frameBuffer = v.pendingFrameBuffer;
            v.frameBufferPending = false;
            ++v.framesShown;
            if (v.black) ++v.framesShownBlack;
            presented = true;
            shown = {v.haveMode, v.mode, v.frameBuffer, v.black, v.framesShown};
        }
    }
    // Outside the lock: the host's auto-quit and the window may press the power
    // button, whose callback is free to call back into the video library.
    if (presented) {
        // Without a mode the buffer's size is unknown, so nothing is drawn, but the observer and
        // auto-quit still hear of the frame.
        if (shown.haveMode) {
            const u32 width = shown.mode.fbWidth;
            // The stride is the width rounded up to 16 pixels. CheckMode admits only multiples of
            // 16, so 640 stays 640.
            vipresent::Show(shown.frameBuffer, width, shown.mode.xfbHeight, (width + 15) & ~15u, shown.black,
                            shown.number);
        }
        host::NotifyFrameObserver(shown.number, shown.black);
        host::OnFramePresented();
    }
}

void VIWaitForRetrace() {
    VIState& v = Ready();
    std::unique_lock<std::mutex> guard(v.lock);
    RequireInit(v, "VIWaitForRetrace");
    ++v.waits;
    switch (v.clock) {
        case host::RetraceClock::kUnthrottled:
            ++v.retraces;
            return;
        case host::RetraceClock::kFrames: {
            ++v.retraces;
            // Read while the lock is held, since it depends on the mode; the host calls after the
            // unlock run without it.
            const u64 field = FieldHalfTicks(v);
            guard.unlock();
            host::PassRetrace(field);
            host::RunAIPeriodsDue();
            host::SettleThreads();
            return;
        }
        case host::RetraceClock::kStepped: {
            // Waits for a change from this value, so one StepRetraces(3) ends a single wait with
            // the count 3 higher.
            u32 start = v.retraces;
            // Raised under the lock that the wait releases, so a host that sees the waiter in
            // RetraceWaiters can step without the step being missed.
            ++v.waiters;
            v.retrace.wait(guard, [&] { return v.retraces != start || v.clock != host::RetraceClock::kStepped; });
            --v.waiters;
            return;
        }
        case host::RetraceClock::kRealTime: {
            Clock::time_point now = Clock::now();
            Clock::duration period = FieldPeriod(v);
            u32 passed = static_cast<u32>((now - v.origin) / period);
            // The next field boundary counted from the origin, so late wake-ups do not add up.
            // With a 20 ms period and 50 ms gone, 2 fields have passed and the wait ends at 60 ms.
            // The stored count is not raised, as CurrentRetraces derives it.
            Clock::time_point next = v.origin + period * (passed + 1);
            ++v.waiters;
            // Woken early only when the host switches the clock.
            v.retrace.wait_until(guard, next, [&] { return v.clock != host::RetraceClock::kRealTime; });
            --v.waiters;
            return;
        }
    }
}

u32 VIGetRetraceCount() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return CurrentRetraces(v, Clock::now());
}

u32 VIGetNextField() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    // Progressive displays show whole frames: always the lower field's place.
    if (v.scanMode == VI_PROGRESSIVE) return 1;
    // The parity of the coming retrace: at count 4 the next is 5, giving 1 (lower); at count 5 it
    // is 6, giving 0 (upper).
    return (CurrentRetraces(v, Clock::now()) + 1) & 1;
}

u32 VIGetTvFormat() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.tvFormat;
}

u32 VIGetDTVStatus() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.componentCable ? 1u : 0u;
}

u32 VIGetScanMode() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.scanMode;
}

BOOL VIEnableDimming(BOOL enable) {
    s_dimmingCalls.fetch_add(1, std::memory_order_relaxed);
    // The exchange sets the new value and fetches the old one in a single step, so concurrent
    // callers each get the setting they replaced.
    return s_dimming.exchange(enable != FALSE) ? TRUE : FALSE;
}

namespace host {

bool DimmingEnabled() { return s_dimming.load(); }
int DimmingCalls() { return s_dimmingCalls.load(); }

void ResetDimming() {
    s_dimming = true;
    s_dimmingCalls = 0;
}

void SetRetraceClock(RetraceClock clock) {
    VIState& v = Ready();
    {
        std::lock_guard<std::mutex> guard(v.lock);
        // Folds the fields elapsed in real time into the count before the clock changes;
        // afterwards they would no longer be derived.
        Rebase(v);
        v.clock = clock;
        // Wakes stepped and real-time waiters alike; each tests whether its own clock is still the
        // one selected.
        v.retrace.notify_all();
    }
    SetClockOnRetraces(clock == RetraceClock::kFrames);
}

RetraceClock GetRetraceClock() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.clock;
}

void StepRetraces(u32 n) {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    // Steps are ignored on the other clocks, which advance by themselves or by waiting.
    if (v.clock != RetraceClock::kStepped) return;
    v.retraces += n;
    v.retrace.notify_all();
}

int RetraceWaiters() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.waiters;
}

u32 RetraceWaits() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.waits;
}

double FieldsPerSecond() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return FieldRate(v);
}

void SetTvFormat(u32 format) {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    // Until a mode is flushed the rate follows the television's format, so the count is settled at
    // the old rate first.
    Rebase(v);
    v.tvFormat = format;
}

void SetComponentCable(bool plugged) {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    // Affects the next VIConfigure; a progressive mode already accepted is not checked again.
    v.componentCable = plugged;
}

void SetScanMode(u32 scan) {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    v.scanMode = scan;
}

bool VIInitialized() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.initialized;
}

bool VIBlack() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.black;
}

const GXRenderModeObj* VIDisplayMode() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    // Points into the shared state, so a later flush or reset changes what the caller sees through
    // it.
    return v.haveMode ? &v.mode : nullptr;
}

void* VIShownFrameBuffer() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.frameBuffer;
}

u32 VIFlushes() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.flushes;
}

u32 VIConfigures() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.configures;
}

u32 VIFramesShown() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.framesShown;
}

u32 VIFramesShownBlack() {
    VIState& v = Ready();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.framesShownBlack;
}

// Returns to the state before VIInit and reads the environment again, so VIInit has to be called
// anew. `waiters` is left alone because threads still blocked lower it themselves when they wake.
void ResetVI() {
    {
        VIState& v = Ready();
        std::lock_guard<std::mutex> guard(v.lock);
        v.clock = ClockFromEnvironment();
        v.tvFormat = TvFormatFromEnvironment();
        v.componentCable = CableFromEnvironment();
        v.scanMode = VI_INTERLACE;
        v.initialized = false;
        v.haveMode = false;
        v.mode = GXRenderModeObj{};
        v.modePending = false;
        v.black = true;
        v.blackPending = false;
        v.frameBuffer = nullptr;
        v.frameBufferPending = false;
        v.retraces = 0;
        v.origin = Clock::now();
        v.waits = 0;
        v.flushes = 0;
        v.configures = 0;
        v.framesShown = 0;
        v.framesShownBlack = 0;
        v.retrace.notify_all();
    }
    // Outside the block above because GetRetraceClock takes the same lock, which is not recursive.
    SetClockOnRetraces(GetRetraceClock() == RetraceClock::kFrames);
    vipresent::Reset();
    ResetDimming();
}

}  // namespace host
