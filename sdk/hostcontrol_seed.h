// Host-side control of the start-up seed: a test fixes it here instead of changing
// the environment under running threads.
// Engine code never includes this header.
#pragma once
#include "sdk/types.h"

namespace host {

// From now on HostStartupSeed answers `seed`, whatever ENGINE_RANDOM_SEED says.
void FixStartupSeed(u32 seed);
// Back to the environment's setting (or the calendar time).
void ReleaseStartupSeed();

}  // namespace host
