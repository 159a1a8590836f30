// The OS clock: the monotonic host clock at the console's timer rate, plus the
// forward offset tests move instead of waiting, and a freeze for tests that count
// what happens in a span of clock time. An unthrottled program runs it on its
// retraces instead, so that its time is the time a paced run would have taken.
#include <atomic>
#include <ctime>

#include "sdk/hostcontrol_time.h"

namespace {

std::atomic<OSTime> g_advance{0};
std::atomic<bool> g_frozen{false};
std::atomic<OSTime> g_frozenAt{0};
// On retraces: the clock stands at its base plus the fields counted since, kept in
// half ticks (a 59.94 Hz field is 1,013,512.5 ticks).
std::atomic<bool> g_onRetraces{false};
std::atomic<OSTime> g_retraceBase{0};
std::atomic<u64> g_retraceHalfTicks{0};

OSTime HostTicks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // ticks = ns * 60.75e6 / 1e9 = ns * 243 / 4000, without overflow.
    __int128 ns = static_cast<__int128>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return static_cast<OSTime>(ns * 243 / 4000);
}

OSTime RetraceTicks() {
    return g_retraceBase.load(std::memory_order_relaxed) +
           static_cast<OSTime>(g_retraceHalfTicks.load(std::memory_order_acquire) / 2);
}

OSTime BaseTicks() {
    if (g_frozen.load(std::memory_order_acquire)) return g_frozenAt.load(std::memory_order_relaxed);
    return g_onRetraces.load(std::memory_order_acquire) ? RetraceTicks() : HostTicks();
}

}  // namespace

OSTime OSGetTime() { return BaseTicks() + g_advance.load(std::memory_order_relaxed); }

void host::SetClockOnRetraces(bool on) {
    if (on == g_onRetraces.load(std::memory_order_acquire)) return;
    if (on) {
        g_retraceBase.store(HostTicks(), std::memory_order_relaxed);
        g_retraceHalfTicks.store(0, std::memory_order_relaxed);
    } else {
        // Back on the host clock, which an unthrottled run has usually fallen behind:
        // the difference joins the forward offset, so the clock never goes back.
        const OSTime ran = RetraceTicks(), host = HostTicks();
        if (ran > host) g_advance.fetch_add(ran - host, std::memory_order_relaxed);
    }
    g_onRetraces.store(on, std::memory_order_release);
}

bool host::ClockOnRetraces() { return g_onRetraces.load(std::memory_order_acquire); }

void host::PassRetrace(u64 halfTicks) {
    if (g_onRetraces.load(std::memory_order_acquire)) g_retraceHalfTicks.fetch_add(halfTicks, std::memory_order_acq_rel);
}

void host::AdvanceClock(OSTime ticks) {
    if (ticks > 0) g_advance.fetch_add(ticks, std::memory_order_relaxed);
}

OSTime host::ClockAdvance() { return g_advance.load(std::memory_order_relaxed); }

void host::SetClockFrozen(bool frozen) {
    if (frozen == g_frozen.load(std::memory_order_acquire)) return;
    // Thawing lets the clock catch up with the host clock: it only ever moves forward.
    if (frozen) g_frozenAt.store(HostTicks(), std::memory_order_relaxed);
    g_frozen.store(frozen, std::memory_order_release);
}
