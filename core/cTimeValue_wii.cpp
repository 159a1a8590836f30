// Processor clock, the minimum-time scope and calendar time from the console's OS
// and C library.
#include "core/cTimeValue.h"

#include "core/cFloatBits.h"
#include "core/cThread.h"

#include "sdk/os.h"
#include "sdk/os_time.h"

#include <cmath>
#include <ctime>

int64_t s_nInitialTime = 0;
double s_fSecondsPerTick = 0.0;

double cTimeInitialize() {
    s_nInitialTime = OSGetTime();
    s_fSecondsPerTick = 1.0 / static_cast<double>(OSGetBusClock() / 4);
    return s_fSecondsPerTick;
}

int64_t cSecondsToTicks(double s) {
    if (cIsNaN(s)) return 0;
    // Saturate rather than overflow the 64-bit count (about 4,800 years of ticks).
    if (s >= 1.5e11) return INT64_MAX;
    if (s <= -1.5e11) return INT64_MIN;
    return static_cast<int64_t>(s * static_cast<double>(OSGetBusClock() / 4));
}

cMinWait::cMinWait(double seconds) : m_fMinSeconds(seconds), m_nStart(OSGetTime()) {}

cMinWait::~cMinWait() {
    while (!HasPassed()) cThread::Yield();
}

double cMinWait::GetElapsed() const {
    return static_cast<double>(OSGetTime() - m_nStart) / static_cast<double>(OSGetBusClock() / 4);
}

cDateTime cDateTime::Now() { return cDateTime(static_cast<int>(time(nullptr))); }
