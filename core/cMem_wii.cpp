// The two raw heaps over the console's memory arenas. The heaps themselves do no
// locking, yet global new, vectors and the loader and streamer threads reach them
// from several threads, so every call here holds one heap lock.
#include "core/cMem.h"

#include "core/cAlign.h"
#include "core/cAssert.h"
#include "core/cBuild.h"
#include "core/cSaveRegion.h"
#include "core/cStr.h"
#include "sdk/mem.h"
#include "sdk/os.h"

#include <atomic>

#if ENGINE_HOST_ALLOC
#include <cstdlib>
#include <cstring>
#endif

namespace {

// Builds one expandable heap on each memory arena and serves raw blocks from the one the aux flag
// picks. The first allocation runs cHandleMemInit, which creates both heaps once and records their
// ranges for cPlatformHeapContains. Nothing notes which heap a block came from, so the caller must
// free it with the same flag. Host allocation builds use malloc for the blocks instead and keep a
// small header in front of each.
MEMHeapHandle s_hAuxHeap = nullptr;
MEMHeapHandle s_hMainHeap = nullptr;
// Start and end, the end excluded. Both are null before initialisation, so no address matches yet.
const void* s_auxRange[2] = {nullptr, nullptr};
const void* s_mainRange[2] = {nullptr, nullptr};

// Constant-initialised, so it works for allocations made by static constructors.
OSMutex s_heapLock = {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};

struct HeapLockRef {
    HeapLockRef() { OSLockMutex(&s_heapLock); }
    ~HeapLockRef() { OSUnlockMutex(&s_heapLock); }
};

// Trims the arena inward to 32-byte bounds: 0x80001234 to 0x817FFFF0 becomes 0x80001240 to
// 0x817FFFE0.
MEMHeapHandle CreateHeap(void* lo, void* hi, void (*setLo)(void*), const void** range) {
    char* start = cAlign(static_cast<char*>(lo), 32);
    char* end = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(hi) & ~uintptr_t(31));
    MEMHeapHandle heap = MEMCreateExpHeapEx(start, static_cast<u32>(end - start), 0);
    // Moves the arena's low mark to the heap's end, so the same memory isn't handed out again from
    // the arena.
    setLo(end);
    range[0] = start;
    range[1] = end;
    return heap;
}

MEMHeapHandle Heap(bool aux) { return aux ? s_hAuxHeap : s_hMainHeap; }
const char* HeapName(bool aux) { return aux ? "Aux" : "Main"; }

}  // namespace

void cHandleMemInit() {
    static std::atomic<bool> s_bInitialized{false};
    // The quick path without the lock. The acquire pairs with the release store at the end, so a
    // thread that reads true also sees the handles and ranges.
    if (s_bInitialized.load(std::memory_order_acquire)) return;
    HeapLockRef lock;
    // Asked again under the lock, as another thread may have finished while this one waited.
    if (s_bInitialized.load(std::memory_order_relaxed)) return;
    OSInit();
    cSaveRegion::HandleRestoreSaveRegion();
    s_hAuxHeap = CreateHeap(OSGetMEM1ArenaLo(), OSGetMEM1ArenaHi(), OSSetMEM1ArenaLo, s_auxRange);
    if (kDevBuild) OSReport("Aux memory heap size = [%i]\n", static_cast<int>(MEMGetTotalFreeSizeForExpHeap(s_hAuxHeap)));
    s_hMainHeap = CreateHeap(OSGetMEM2ArenaLo(), OSGetMEM2ArenaHi(), OSSetMEM2ArenaLo, s_mainRange);
    if (kDevBuild) OSReport("Main memory heap size = [%i]\n", static_cast<int>(MEMGetTotalFreeSizeForExpHeap(s_hMainHeap)));
    s_bInitialized.store(true, std::memory_order_release);
}

void* cPlatformMalloc(unsigned long size, int alignment, bool aux, const char* poolName) {
    cHandleMemInit();
    // Alignments are at least 4 and multiples of 4; 0 (no wish) means 4.
    alignment = alignment <= 0 ? 4 : static_cast<int>(cAlign4(static_cast<unsigned int>(alignment)));
    if (size == 0) return nullptr;
#if ENGINE_HOST_ALLOC
    // Sanitizer builds: let the host allocator see every block. Alignments need
    // not be powers of two, so align by hand and keep the raw pointer and size
    // in front of the block.
    size_t align = static_cast<size_t>(alignment);
    // Room for the block, the worst alignment shift and the header. With 8-byte size_t, 100 bytes
    // at alignment 16 ask for 132; a raw address of 0x1008 puts the block at 0x1020, ending at
    // 0x1084 within 0x108C.
    char* raw = static_cast<char*>(malloc(size + align + 2 * sizeof(size_t)));
    if (!raw) {
        cAssertDisplayFatal(cStr("Failed to allocate [%i] bytes from %s heap. Remaining [%i]", static_cast<int>(size), aux ? "aux" : "main", 0));
    }
    char* p = reinterpret_cast<char*>(cAlignAddr(reinterpret_cast<uintptr_t>(raw) + 2 * sizeof(size_t), align));
    size_t header[2] = {static_cast<size_t>(p - raw), size};
    // Copied bytewise because a block aligned to 4 may leave the header misaligned for size_t.
    memcpy(p - sizeof header, header, sizeof header);
    if (kDevBuild && poolName) OSReport("Alloc [%8i] bytes from %5s. Remaining [%8i]. Pool %s.\n", static_cast<int>(size), HeapName(aux), 0, poolName);
    return p;
#else
    void* p;
    unsigned int remaining;
    {
        HeapLockRef lock;
        // A size beyond 32 bits would be cut short by the cast, so it is turned into a failure.
        // The free total is read under the same lock to match this allocation, and reporting waits
        // until the lock is released.
        p = size > 0xFFFFFFFFul ? nullptr : MEMAllocFromExpHeapEx(Heap(aux), static_cast<u32>(size), alignment);
        remaining = MEMGetTotalFreeSizeForExpHeap(Heap(aux));
    }
    if (!p) {
        cAssertDisplayFatal(cStr("Failed to allocate [%i] bytes from %s heap. Remaining [%i]", static_cast<int>(size), aux ? "aux" : "main", static_cast<int>(remaining)));
    }
    if (kDevBuild && poolName) OSReport("Alloc [%8i] bytes from %5s. Remaining [%8i]. Pool %s.\n", static_cast<int>(size), HeapName(aux), static_cast<int>(remaining), poolName);
    return p;
#endif
}

void cPlatformFree(void* p, bool aux, const char* poolName) {
    if (!p) return;
#if ENGINE_HOST_ALLOC
    size_t header[2];
    memcpy(header, static_cast<char*>(p) - sizeof header, sizeof header);
    // The stored offset leads back to the address malloc gave.
    free(static_cast<char*>(p) - header[0]);
    if (kDevBuild && poolName) OSReport("Freed [%8i] bytes from %5s. Remaining [%8i]. Pool %s.\n", static_cast<int>(header[1]), HeapName(aux), 0, poolName);
#else
    unsigned int size;
    unsigned int remaining;
    {
        HeapLockRef lock;
        // Read before the free, while the block's record is still valid.
        size = MEMGetSizeForMBlockExpHeap(p);
        MEMFreeToExpHeap(Heap(aux), p);
        remaining = MEMGetTotalFreeSizeForExpHeap(Heap(aux));
    }
    if (kDevBuild && poolName) OSReport("Freed [%8i] bytes from %5s. Remaining [%8i]. Pool %s.\n", static_cast<int>(size), HeapName(aux), static_cast<int>(remaining), poolName);
#endif
}

bool cPlatformHeapContains(const void* p, bool aux) {
#if ENGINE_HOST_ALLOC
    (void)aux;
    return p != nullptr;
#else
    // Doesn't initialise the heaps. FreeToOwner relies on this answer to return only the main
    // heap's own blocks.
    const void* const* range = aux ? s_auxRange : s_mainRange;
    return p >= range[0] && p < range[1];
#endif
}

unsigned int cPlatformHeapFree(bool aux) {
    // Lets the size be asked before any allocation. The result sums all free blocks, so a single
    // request of that size can still fail.
    cHandleMemInit();
    HeapLockRef lock;
    return MEMGetTotalFreeSizeForExpHeap(Heap(aux));
}
