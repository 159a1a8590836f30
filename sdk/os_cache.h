// Data-cache range operations and the locked cache, as the movie player and the
// audio output use them. Host memory is coherent; these order memory and record use.
#pragma once
#include "sdk/types.h"

// Writes the range back and drops it from the cache.
void DCFlushRange(void* start, u32 size);
// Drops the range from the cache so the next reads see memory.
void DCInvalidateRange(void* start, u32 size);

// The locked cache (scratch memory inside the data cache) on and off.
void LCEnable();
void LCDisable();
