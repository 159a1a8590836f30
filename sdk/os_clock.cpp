// The host's forward offset of the OS clock, which tests move instead of waiting.
#include <atomic>

#include "sdk/hostcontrol_time.h"

namespace {
std::atomic<OSTime> g_advance{0};
}  // namespace

void host::AdvanceClock(OSTime ticks) {
    if (ticks > 0) g_advance.fetch_add(ticks, std::memory_order_relaxed);
}

OSTime host::ClockAdvance() { return g_advance.load(std::memory_order_relaxed); }
