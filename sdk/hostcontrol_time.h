// Host-side control of the OS clock stand-in: tests move OSGetTime forward at once
// instead of waiting. Engine code never includes this header.
#pragma once
#include "sdk/os.h"

namespace host {

// Moves the OS clock forward by `ticks` (OS_TIMER_CLOCK a second) at once; it runs
// on in real time from there. A negative amount is refused: the clock never goes back.
void AdvanceClock(OSTime ticks);
// The total the clock has been moved forward since the program started.
OSTime ClockAdvance();

}  // namespace host
