// The start-up seed: the environment's, else the calendar clock's.
#include "sdk/host_seed.h"

#include <ctime>

#include "sdk/host_env.h"

u32 HostStartupSeed() {
    long value = 0;
    if (host::EnvNumber("ENGINE_RANDOM_SEED", 0xFFFFFFFFl, &value)) return static_cast<u32>(value);
    return static_cast<u32>(time(nullptr));
}
