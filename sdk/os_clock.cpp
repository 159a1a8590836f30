// The OS clock: the monotonic host clock at the console's timer rate, plus the
// forward offset tests move instead of waiting, and a freeze for tests that count
// what happens in a span of clock time.
#include <atomic>
#include <ctime>

#include "sdk/hostcontrol_time.h"

namespace {

std::atomic<OSTime> g_advance{0};
std::atomic<bool> g_frozen{false};
std::atomic<OSTime> g_frozenAt{0};

OSTime HostTicks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // ticks = ns * 60.75e6 / 1e9 = ns * 243 / 4000, without overflow.
    __int128 ns = static_cast<__int128>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return static_cast<OSTime>(ns * 243 / 4000);
}

}  // namespace

OSTime OSGetTime() {
    OSTime base = g_frozen.load(std::memory_order_acquire) ? g_frozenAt.load(std::memory_order_relaxed) : HostTicks();
    return base + g_advance.load(std::memory_order_relaxed);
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
