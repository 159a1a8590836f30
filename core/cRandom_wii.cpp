// The gameplay stream's start-up seed comes from the platform: on the host it can be
// fixed (ENGINE_RANDOM_SEED) so that two runs play alike.
#include "core/cRandom.h"

#include "sdk/host_seed.h"

void cSeedRandomAtStartup() { cSetRandomSeed(HostStartupSeed(), 0); }
