// The frame times' clock: the console's processor timer.
#include "game/gcFrameTimes.h"

#include "sdk/os.h"
#include "sdk/os_time.h"

double gcFrameTimes::Now() {
    return static_cast<double>(OSGetTime()) / static_cast<double>(OSGetBusClock() / 4);
}
