// Allocators: one contiguous range taken once from a raw heap (or handed in),
// the flags every pool carries, the size scale, the lock and the failure report.
// cFastMemAllocator is the bump allocator of static pools.
#pragma once
#include <atomic>

#include "core/cLock.h"

class cMemBlockAllocation;

class cMemAllocator {
public:
    enum eFlags : unsigned int {
        kThreadSafe = 0x2,       // every operation holds the lock
        kCallerMemory = 0x4,     // the range was handed in: never returned to a heap
        kDisabled = 0x8,         // refuses allocations (null, quietly); Contains answers false
        kNoScale = 0x10,         // capacity equals the nominal size
        kNotFound = 0x20,        // excluded from pointer lookup
        kTolerateFailure = 0x40, // failures return null instead of stopping
        kAuxHeap = 0x100,        // range from the aux heap (MEM1)
        kAuxHeap2 = 0x400,
    };

    cMemAllocator(const char* name, unsigned int flags, float scale);
    virtual ~cMemAllocator();

    virtual void Reset() {}
    virtual void LogAllocations() const {}
    virtual unsigned int GetUsedSize() const = 0;
    virtual void* Malloc(unsigned int size, int alignment, const char* file, int line) = 0;
    virtual void Free(void* p) = 0;
    virtual cMemBlockAllocation* BeginBlock(cMemBlockAllocation*) { return nullptr; }
    virtual void EndBlock(cMemBlockAllocation*, cMemBlockAllocation*) {}
    virtual void StopBlock(bool) {}
    virtual float GetSizeScale() const = 0;

    void AllocPoolMemory(unsigned int size, void* memory);
    void FreePoolMemory();
    bool Contains(const void* p) const;

    void* GetStart() const { return m_start; }
    unsigned int GetSize() const { return m_nominalSize; }
    unsigned int GetAllocatedSize() const { return m_start ? m_capacity : 0; }
    unsigned int GetFlags() const { return m_flags; }
    const char* GetName() const { return m_name; }
    bool IsThreadSafe() const { return (m_flags & kThreadSafe) != 0; }
    void SetThreadSafe(bool on);
    void Enable(bool on);
    bool IsEnabled() const { return (m_flags & kDisabled) == 0; }
    void SetFlagsOnOff(unsigned int on, unsigned int off) { m_flags = (m_flags & ~off) | on; }
    void SetName(const char* name) { m_name = name; }

    void* Calloc(unsigned int count, unsigned int size, int alignment, const char* file, int line);
    // Reports an exhausted allocator; stops the program unless failures are tolerated.
    // Every refused request passes here exactly once and is counted.
    void AllocationFailed(unsigned int size, unsigned int largestFree, int freeBlocks, const char* file, int line);

    // Requests this allocator refused for want of room, tolerated or not. A disabled
    // allocator's quiet refusals are its design and are not counted.
    unsigned int GetRefusedCount() const { return m_refused.load(std::memory_order_relaxed); }
    // The most this allocator has had in use at once since it was made.
    unsigned int GetPeakUsedSize() const { return m_peakUsed.load(std::memory_order_relaxed); }
    // Refusals of every allocator since the program started, including allocators
    // that are gone.
    static unsigned int GetTotalRefusedCount();

    void* PlatformMalloc(unsigned int size, unsigned int flags);
    void PlatformFree(void* p, unsigned int flags);

protected:
    // Called with the used size after each allocation that grew it.
    void NoteUsedSize(unsigned int used) {
        if (used > m_peakUsed.load(std::memory_order_relaxed)) m_peakUsed.store(used, std::memory_order_relaxed);
    }
    bool TakeLock() const { return (m_flags & kThreadSafe) != 0; }
    bool FromAux() const { return (m_flags & (kAuxHeap | kAuxHeap2)) != 0; }

    unsigned int m_nominalSize = 0;
    unsigned int m_capacity = 0;
    char* m_start = nullptr;
    unsigned int m_flags;
    const char* m_name;
    float m_sizeScale;
    cLock m_lock;
    std::atomic<unsigned int> m_refused{0};
    std::atomic<unsigned int> m_peakUsed{0};
};

class cFastMemAllocator : public cMemAllocator {
public:
    cFastMemAllocator(const char* name, unsigned int size, unsigned int flags, void* memory);
    ~cFastMemAllocator() override;

    void Reset() override;
    unsigned int GetUsedSize() const override;
    void* Malloc(unsigned int size, int alignment, const char* file, int line) override;
    void Free(void*) override {}
    float GetSizeScale() const override { return 1.0f; }

private:
    char* m_current = nullptr;
};
