// The seed a run's gameplay random numbers start from. The console takes the
// calendar time; the host lets ENGINE_RANDOM_SEED fix it so that two runs draw alike.
#pragma once
#include "sdk/types.h"

// The seed a test fixed (hostcontrol_seed.h); else ENGINE_RANDOM_SEED when it is a
// plain number from 0 to 4294967295; else the host's calendar time in seconds. Read
// afresh on each call.
u32 HostStartupSeed();
