// The frame times' clock: the processor time of the thread that runs the step, so
// that an update and a draw sharing one core are each charged only their own work.
#include "game/gcFrameTimes.h"

#include "sdk/host_cputime.h"

double gcFrameTimes::Now() { return HostThreadCpuSeconds(); }
