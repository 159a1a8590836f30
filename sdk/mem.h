// MEM library of the console SDK: expanded heaps over a caller's memory range.
#pragma once
#include "sdk/types.h"

struct MEMiHeapHead;
typedef MEMiHeapHead* MEMHeapHandle;

constexpr u16 MEM_HEAP_OPT_0_CLEAR = 0x0001;

// Creates a heap whose bookkeeping lives inside [start, start + size).
MEMHeapHandle MEMCreateExpHeapEx(void* start, u32 size, u16 options);
void MEMDestroyExpHeap(MEMHeapHandle heap);
// Alignments below 4 count as 4; a negative alignment takes the block from the
// top of the heap.
void* MEMAllocFromExpHeapEx(MEMHeapHandle heap, u32 size, int alignment);
void MEMFreeToExpHeap(MEMHeapHandle heap, void* block);
u32 MEMGetTotalFreeSizeForExpHeap(MEMHeapHandle heap);
u32 MEMGetSizeForMBlockExpHeap(const void* block);
