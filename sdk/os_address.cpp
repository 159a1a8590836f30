// Physical addresses of the OS stand-in. MEM1 and MEM2 are fixed host blocks and
// map by offset. Other host memory handed to the hardware stand-ins (the host heap
// of sanitizer builds, buffers of a test) is mapped on first use in 4 MB pieces into
// the physical range above MEM2; a new piece is placed next to its mapped
// neighbours, and an isolated one in the middle of the largest free range with its
// successor reserved beside it, so that a buffer running across piece boundaries
// stays contiguous in physical addresses.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "sdk/hostcontrol.h"
#include "sdk/os.h"

namespace {

constexpr int kPieceShift = 22;
constexpr uintptr_t kPieceSize = uintptr_t{1} << kPieceShift;
constexpr int kSlots = static_cast<int>((OS_PHYSICAL_END - OS_PHYSICAL_HOST) >> kPieceShift);

// Host piece number + 1 per slot; 0 for a free slot. Slots are only ever added.
std::atomic<uintptr_t> g_slots[kSlots];
std::mutex g_mapLock;

int FindSlot(uintptr_t piece) {
    const uintptr_t key = piece + 1;
    for (int i = 0; i < kSlots; ++i)
        if (g_slots[i].load(std::memory_order_acquire) == key) return i;
    return -1;
}

bool Free(int slot) { return slot >= 0 && slot < kSlots && g_slots[slot].load(std::memory_order_relaxed) == 0; }

void Take(int slot, uintptr_t piece) { g_slots[slot].store(piece + 1, std::memory_order_release); }

// Under g_mapLock: a slot for an unmapped piece.
int Place(uintptr_t piece) {
    const int above = FindSlot(piece + 1);
    if (above >= 0 && Free(above - 1)) return above - 1;
    const int below = piece > 0 ? FindSlot(piece - 1) : -1;
    if (below >= 0 && Free(below + 1)) return below + 1;
    // An island: the middle of the longest free run, so that it can grow both ways.
    int bestStart = -1, bestLength = 0;
    for (int i = 0; i < kSlots;) {
        if (!Free(i)) {
            ++i;
            continue;
        }
        int j = i;
        while (j < kSlots && Free(j)) ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    if (bestStart < 0) OSPanic(__FILE__, __LINE__, "OSCachedToPhysical: no physical range left for host memory\n");
    return bestStart + (bestLength - 1) / 2;
}

}  // namespace

void* OSPhysicalToCached(u32 physical) {
    unsigned char* mem1 = static_cast<unsigned char*>(host::Mem1Begin());
    unsigned char* mem2 = static_cast<unsigned char*>(host::Mem2Begin());
    if (physical < host::kMem1Size) return mem1 + physical;
    if (physical >= OS_PHYSICAL_MEM2 && physical - OS_PHYSICAL_MEM2 < host::kMem2Size)
        return mem2 + (physical - OS_PHYSICAL_MEM2);
    if (physical < OS_PHYSICAL_HOST || physical >= OS_PHYSICAL_END) return nullptr;
    const u32 offset = physical - OS_PHYSICAL_HOST;
    const uintptr_t key = g_slots[offset >> kPieceShift].load(std::memory_order_acquire);
    if (key == 0) return nullptr;
    return reinterpret_cast<void*>(((key - 1) << kPieceShift) + (offset & (kPieceSize - 1)));
}

u32 OSCachedToPhysical(const void* cached) {
    if (!cached) return 0;
    const unsigned char* p = static_cast<const unsigned char*>(cached);
    const unsigned char* mem1 = static_cast<const unsigned char*>(host::Mem1Begin());
    const unsigned char* mem2 = static_cast<const unsigned char*>(host::Mem2Begin());
    if (p >= mem1 && p < mem1 + host::kMem1Size) return static_cast<u32>(p - mem1);
    if (p >= mem2 && p < mem2 + host::kMem2Size) return OS_PHYSICAL_MEM2 + static_cast<u32>(p - mem2);
    const uintptr_t address = reinterpret_cast<uintptr_t>(cached);
    const uintptr_t piece = address >> kPieceShift;
    int slot = FindSlot(piece);
    if (slot < 0) {
        std::lock_guard<std::mutex> guard(g_mapLock);
        slot = FindSlot(piece);
        if (slot < 0) {
            slot = Place(piece);
            Take(slot, piece);
            if (FindSlot(piece + 1) < 0 && Free(slot + 1)) Take(slot + 1, piece + 1);
        }
    }
    return OS_PHYSICAL_HOST + (static_cast<u32>(slot) << kPieceShift) + static_cast<u32>(address & (kPieceSize - 1));
}
