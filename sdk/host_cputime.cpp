// The calling thread's processor time from the host's per-thread clock.
#include "sdk/host_cputime.h"

#include <time.h>

double HostThreadCpuSeconds() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
