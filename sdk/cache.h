// Processor data cache and memory ordering: what must be written back before the
// graphics processor or the display reads memory the processor wrote.
#pragma once
#include "sdk/types.h"

// Writes the range back from the data cache and waits until it is in memory.
void DCStoreRange(void* start, u32 size);
// The same without waiting; a later PPCSync orders it.
void DCStoreRangeNoSync(void* start, u32 size);
// Orders every earlier memory access before every later one.
void PPCSync();
