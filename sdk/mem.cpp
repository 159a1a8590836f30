// MEM stand-in: a first-fit expanded heap. Free blocks sit in an address-ordered
// list and merge with both neighbours on free; every handed-out block carries a
// header just before its payload. The heap does no locking of its own.
#include "sdk/mem.h"

#include <cstring>

// The heap head holds the free list, so the block type has the head's linkage.
struct MEMiFreeBlock {
    u32 size;  // whole block, header included
    u32 pad;
    MEMiFreeBlock* next;
    MEMiFreeBlock* prev;
};

namespace {

using FreeBlock = MEMiFreeBlock;

constexpr u32 kUsedMagic = 0x5544;  // "UD"
constexpr u32 kHeapMagic = 0x45585048;

// Sits right before every payload.
struct UsedHeader {
    u16 magic;
    u16 lead;      // bytes from the block start to this header
    u32 size;      // whole block: lead + header + payload + tail
    u32 payload;   // usable bytes behind the header
    u32 reserved;
};
static_assert(sizeof(UsedHeader) == 16);

constexpr u32 kMinFree = 32;

// Alignments need not be powers of two (the engine may ask for 20).
uintptr_t AlignUp(uintptr_t v, uintptr_t a) { return (v + a - 1) / a * a; }
uintptr_t AlignDown(uintptr_t v, uintptr_t a) { return v / a * a; }

}  // namespace

struct MEMiHeapHead {
    u32 magic;
    u16 options;
    uintptr_t begin;  // first byte blocks may use
    uintptr_t end;
    MEMiFreeBlock* freeList;
    u32 freeBytes;  // sum of free block sizes
};

namespace {

void Unlink(MEMiHeapHead* heap, FreeBlock* b) {
    if (b->prev) b->prev->next = b->next; else heap->freeList = b->next;
    if (b->next) b->next->prev = b->prev;
}

// Inserts [start, start + size) into the address-ordered list, merging neighbours.
void InsertFree(MEMiHeapHead* heap, uintptr_t start, u32 size) {
    heap->freeBytes += size;
    FreeBlock* prev = nullptr;
    FreeBlock* next = heap->freeList;
    while (next && reinterpret_cast<uintptr_t>(next) < start) {
        prev = next;
        next = next->next;
    }
    if (prev && reinterpret_cast<uintptr_t>(prev) + prev->size == start) {
        prev->size += size;
        if (next && reinterpret_cast<uintptr_t>(prev) + prev->size == reinterpret_cast<uintptr_t>(next)) {
            prev->size += next->size;
            Unlink(heap, next);
        }
        return;
    }
    FreeBlock* b = reinterpret_cast<FreeBlock*>(start);
    b->size = size;
    b->pad = 0;
    if (next && start + size == reinterpret_cast<uintptr_t>(next)) {
        b->size += next->size;
        Unlink(heap, next);
        next = prev ? prev->next : heap->freeList;
    }
    b->prev = prev;
    b->next = next;
    if (prev) prev->next = b; else heap->freeList = b;
    if (next) next->prev = b;
}

}  // namespace

MEMHeapHandle MEMCreateExpHeapEx(void* start, u32 size, u16 options) {
    uintptr_t lo = AlignUp(reinterpret_cast<uintptr_t>(start), 16);
    uintptr_t hi = AlignDown(reinterpret_cast<uintptr_t>(start) + size, 16);
    uintptr_t first = AlignUp(lo + sizeof(MEMiHeapHead), 16);
    if (hi <= first || hi - first < kMinFree) return nullptr;
    MEMiHeapHead* heap = reinterpret_cast<MEMiHeapHead*>(lo);
    heap->magic = kHeapMagic;
    heap->options = options;
    heap->begin = first;
    heap->end = hi;
    heap->freeList = nullptr;
    heap->freeBytes = 0;
    InsertFree(heap, first, static_cast<u32>(hi - first));
    return heap;
}

void MEMDestroyExpHeap(MEMHeapHandle heap) {
    if (heap) heap->magic = 0;
}

void* MEMAllocFromExpHeapEx(MEMHeapHandle heap, u32 size, int alignment) {
    if (!heap || size == 0) return nullptr;
    bool fromTop = alignment < 0;
    uintptr_t align = static_cast<uintptr_t>(fromTop ? -alignment : alignment);
    if (align < 4) align = 4;
    uintptr_t payload = AlignUp(size, 4);

    FreeBlock* chosen = nullptr;
    uintptr_t p = 0;
    for (FreeBlock* b = heap->freeList; b; b = b->next) {
        uintptr_t s = reinterpret_cast<uintptr_t>(b);
        uintptr_t e = s + b->size;
        uintptr_t candidate;
        if (fromTop) {
            if (e < payload) continue;
            candidate = AlignDown(e - payload, align);
            if (candidate < s + sizeof(UsedHeader)) continue;
        } else {
            candidate = AlignUp(s + sizeof(UsedHeader), align);
            if (candidate + payload > e) continue;
        }
        chosen = b;
        p = candidate;
        if (!fromTop) break;  // first fit from the bottom; last fit from the top
    }
    if (!chosen) return nullptr;

    uintptr_t s = reinterpret_cast<uintptr_t>(chosen);
    uintptr_t e = s + chosen->size;
    Unlink(heap, chosen);
    heap->freeBytes -= chosen->size;

    // Block boundaries stay 16-aligned so that free-block records are aligned.
    uintptr_t blockStart = s;
    uintptr_t header = p - sizeof(UsedHeader);
    uintptr_t split = AlignDown(header, 16);
    if (split - s >= kMinFree) {  // leading gap big enough to stay free
        InsertFree(heap, s, static_cast<u32>(split - s));
        blockStart = split;
    }
    uintptr_t blockEnd = AlignUp(p + payload, 16);
    if (e - blockEnd >= kMinFree) {
        InsertFree(heap, blockEnd, static_cast<u32>(e - blockEnd));
    } else {
        blockEnd = e;
    }
    UsedHeader h;
    h.magic = kUsedMagic;
    h.lead = static_cast<u16>(header - blockStart);
    h.size = static_cast<u32>(blockEnd - blockStart);
    h.payload = static_cast<u32>(blockEnd - p);
    h.reserved = 0;
    memcpy(reinterpret_cast<void*>(header), &h, sizeof h);
    if (heap->options & MEM_HEAP_OPT_0_CLEAR) memset(reinterpret_cast<void*>(p), 0, h.payload);
    return reinterpret_cast<void*>(p);
}

void MEMFreeToExpHeap(MEMHeapHandle heap, void* block) {
    if (!heap || !block) return;
    UsedHeader h;
    memcpy(&h, static_cast<char*>(block) - sizeof h, sizeof h);
    if (h.magic != kUsedMagic) return;
    uintptr_t header = reinterpret_cast<uintptr_t>(block) - sizeof h;
    uintptr_t start = header - h.lead;
    memset(reinterpret_cast<void*>(header), 0, sizeof h);  // a second free finds no header
    InsertFree(heap, start, h.size);
}

u32 MEMGetTotalFreeSizeForExpHeap(MEMHeapHandle heap) { return heap ? heap->freeBytes : 0; }

u32 MEMGetSizeForMBlockExpHeap(const void* block) {
    UsedHeader h;
    memcpy(&h, static_cast<const char*>(block) - sizeof h, sizeof h);
    return h.payload;
}
