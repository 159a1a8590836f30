// The general heap of dynamic pools: boundary tags, 96 size bins with a bit map,
// a next-fit hint and per-thread block allocation (a whole object tree in one block).
#pragma once
#include <cstdint>

#include "core/cMemAllocator.h"

class cMemPool;
class cStr;

// One open block of a pool's heap: allocations of the owner thread are pointer
// bumps inside it until it is closed.
class cMemBlockAllocation {
public:
    // Opens a block of `size` bytes for new allocations; with size 0, or when the
    // heap cannot give the memory, the block is not opened and its memory is null.
    cMemBlockAllocation(cMemPool* pool, unsigned int size, int alignment, bool);
    // Opens a block over an object built in a block: freeing its parts does nothing
    // while open, and closing frees the whole heap block, unless keepMemory: then
    // the object lives on (a tree in a block changing after its block was closed;
    // its new parts come from the heap).
    cMemBlockAllocation(void* existing, bool, bool keepMemory = false);
    ~cMemBlockAllocation();
    cMemBlockAllocation(const cMemBlockAllocation&) = delete;
    cMemBlockAllocation& operator=(const cMemBlockAllocation&) = delete;

    // Null after opening tells the creator the block was refused or got no memory.
    void* GetMemory() const { return m_memory; }
    unsigned int GetOffset() const { return m_offset; }
    unsigned int GetBlockSize() const { return m_blockSize; }
    unsigned int GetAlignment() const { return m_alignment; }
    bool IsOverExistingMemory() const { return m_overExisting; }
    cMemPool* GetPool() const { return m_pool; }
    cMemBlockAllocation* GetPrevious() const { return m_previous; }

private:
    friend class cDynamicMemAllocator;

    char* m_memory = nullptr;
    unsigned int m_offset = 0;  // requested size until opened, then bytes handed out
    unsigned int m_blockSize = 0;
    unsigned int m_alignment = 4;
    int m_stopCount = 0;
    bool m_overExisting = false;
    bool m_keepMemory = false;
    cMemPool* m_pool = nullptr;
    cMemBlockAllocation* m_previous = nullptr;
};

// Keeps the pool's open block out of the way: allocations go to the heap meanwhile.
class cMemBlockSuspend {
public:
    explicit cMemBlockSuspend(cMemPool* pool);
    ~cMemBlockSuspend();
    cMemBlockSuspend(const cMemBlockSuspend&) = delete;
    cMemBlockSuspend& operator=(const cMemBlockSuspend&) = delete;

private:
    cMemPool* m_pool;
};

class cDynamicMemAllocator : public cMemAllocator {
public:
    static constexpr int kNumBins = 96;
    static constexpr int kFirstSortedBin = 32;
    static constexpr unsigned int kNoOwner = 0xFFFFFFFFu;

    cDynamicMemAllocator(const char* name, unsigned int size, unsigned int flags, float scale, void* memory);
    ~cDynamicMemAllocator() override;

    void Reset() override;
    void LogAllocations() const override {}
    unsigned int GetUsedSize() const override;
    void* Malloc(unsigned int size, int alignment, const char* file, int line) override;
    void Free(void* p) override;
    cMemBlockAllocation* BeginBlock(cMemBlockAllocation* block) override;
    void EndBlock(cMemBlockAllocation* block, cMemBlockAllocation* previous) override;
    void StopBlock(bool stop) override;
    float GetSizeScale() const override { return 1.0f; }

    // Stops the program when this request makes usage cross the nominal size.
    void CheckLimits(unsigned int size, const char* /*file*/, int /*line*/) {
        if (m_used < m_nominalSize && static_cast<uint64_t>(m_used) + size >= m_nominalSize) LimitReached(size);
    }
    // The open block when the caller owns it (or nobody does), else null.
    cMemBlockAllocation* GetBlock() const;

    // Bin that holds a free block of `size` bytes.
    static int GetBinFromFreeTag(unsigned int size);
    // First bin searched for a request of `size` bytes (a multiple of 8).
    static int GetBinFromRequest(unsigned int size);

    // Inspection for tests and heap dumps. Sizes of the free blocks in address
    // order (at most `max` stored); answers their number.
    int GetFreeBlocks(unsigned int* sizes, int max) const;
    // Walks every tag and every bin; false, with the first fault described, when
    // the heap is inconsistent.
    bool CheckInvariants(cStr* fault) const;

private:
    void LimitReached(unsigned int size);
    void* MallocData(unsigned int size, int alignment, const char* file, int line);
    void FreeData(void* p);
    void AddToBin(char* tag);
    void RemoveFromBin(char* tag);
    void LinkBefore(int bin, char* tag, char* before);
    int FindBinAtOrAbove(int bin) const;
    bool BlockHolds(const cMemBlockAllocation* block, const void* p) const;
    bool CheckRuns(int bin, cStr* fault) const;

    // Free-list links are 32-bit offsets of headers from the heap base; this one
    // ends a list. A tag pointer addresses the word before its header.
    static constexpr uint32_t kNoLink = 0xFFFFFFFFu;
    uint32_t LinkTo(const char* tag) const { return static_cast<uint32_t>(tag + 4 - m_base); }
    char* FromLink(uint32_t link) const { return link == kNoLink ? nullptr : m_base + (link & ~1u) - 4; }

    char* m_bins[kNumBins];
    char* m_tails[kNumBins];  // last block of each bin, where a block larger than all others goes
    uint32_t m_binMap[3];
    unsigned int m_used = 0;
    char* m_lastAlloc = nullptr;  // next-fit hint: tag of the last allocated block
    cMemBlockAllocation* m_block = nullptr;
    unsigned int m_blockOwner = kNoOwner;
    char* m_base = nullptr;       // 16-aligned first header of the range
    unsigned int m_heapSize = 0;  // bytes from m_base to the end of the range
};

inline int cDynamicMemAllocator::GetBinFromFreeTag(unsigned int s) {
    if (s <= 256) return static_cast<int>(s / 8) - 1;
    if (s <= 4352) return static_cast<int>((s - 256) / 128) + 31;
    if (s <= 12544) return static_cast<int>((s - 4352) / 512) + 63;
    if (s <= 45312) return static_cast<int>((s - 12544) / 2048) + 79;
    return 95;
}

inline int cDynamicMemAllocator::GetBinFromRequest(unsigned int n) {
    unsigned int x = n - 1;
    if (x <= 256) return static_cast<int>(x / 8);
    if (x <= 4352) return static_cast<int>((n - 257) / 128) + 32;
    if (x <= 12544) return static_cast<int>((n - 4353) / 512) + 64;
    if (x <= 45312) return static_cast<int>((n - 12545) / 2048) + 80;
    return 95;
}
