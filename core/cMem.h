// Raw allocation from the console's two memory banks: the aux heap over MEM1 and
// the main heap over MEM2. Pools take their ranges from here once.
#pragma once

void cHandleMemInit();
// size 0 gives null; alignment is rounded up to a multiple of 4. Exhaustion is fatal.
void* cPlatformMalloc(unsigned long size, int alignment, bool aux, const char* poolName);
void cPlatformFree(void* p, bool aux, const char* poolName);

// Whether p lies in the range of the chosen raw heap. With host allocation
// (sanitizer builds) the heaps have no range, and every address is taken as theirs.
bool cPlatformHeapContains(const void* p, bool aux);
// Total free bytes of the chosen raw heap.
unsigned int cPlatformHeapFree(bool aux);
