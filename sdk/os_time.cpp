// Boot-information clock rates of the OS stand-in.
#include "sdk/os_time.h"

#include "sdk/os.h"

namespace {
// The console's 243 MHz bus; OSGetTime's rate is derived from the same figure.
constexpr u32 kBusClock = 243000000;
static_assert(kBusClock / 4 == OS_TIMER_CLOCK, "timer runs at a quarter of the bus clock");
}  // namespace

u32 OSGetBusClock() { return kBusClock; }
