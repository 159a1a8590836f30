// Processor time the calling thread has used, for the development build's frame
// times: where the render thread and the main thread share one core, the time that
// passed on the clock would count each thread's work twice.
#pragma once
#include "sdk/types.h"

// Seconds of processor time the calling thread has used since it started.
double HostThreadCpuSeconds();
