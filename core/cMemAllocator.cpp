// Allocator base (range, flags, lock, failure report) and the bump allocator.
#include "core/cMemAllocator.h"

#include <cstring>

#include "core/cAlign.h"
#include "core/cAssert.h"
#include "core/cMem.h"
#include "core/cStr.h"

// Gives an allocator its range, its lock and its refusal counts, and builds on that a bump
// allocator that hands out rising addresses. A derived constructor calls AllocPoolMemory, which
// takes the range and ends in the virtual Reset, so the derived class sets its own state to an
// empty pool. FreePoolMemory runs Reset too and must therefore be called from the derived
// destructor. The lock is taken only while kThreadSafe is set, and must allow re-entry by its own
// thread, as Malloc holds it when AllocationFailed asks for GetUsedSize.
cMemAllocator::cMemAllocator(const char* name, unsigned int flags, float scale)
    : m_flags(flags), m_name(name), m_sizeScale(scale) {}

cMemAllocator::~cMemAllocator() {}

void cMemAllocator::AllocPoolMemory(unsigned int size, void* memory) {
    {
        cLockRef lock(m_lock, TakeLock());
        // The nominal size drops to a multiple of 256, the scaled capacity to a multiple of 32.
        // Size 1000 becomes 768; a scale of 0.7 makes that 537, then 512. A size below 256 ends as
        // 0, and no heap is asked for memory.
        m_nominalSize = size & ~0xFFu;
        if (m_flags & kNoScale)
            m_capacity = m_nominalSize;
        else
            m_capacity = static_cast<unsigned int>(m_sizeScale * static_cast<float>(m_nominalSize));
        m_capacity &= ~0x1Fu;
        if (memory) {
            m_start = static_cast<char*>(memory);
            m_flags |= kCallerMemory;
        } else {
            m_start = static_cast<char*>(PlatformMalloc(m_capacity, m_flags));
        }
    }
    // Outside the scope above because Reset takes the lock itself.
    Reset();
}

void cMemAllocator::FreePoolMemory() {
    // A null start means nothing is held, so a second call does nothing.
    if (!m_start) return;
    LogAllocations();
    Reset();
    cLockRef lock(m_lock, TakeLock());
    if (!(m_flags & kCallerMemory)) PlatformFree(m_start, m_flags);
    m_start = nullptr;
    m_nominalSize = 0;
    m_capacity = 0;
}

bool cMemAllocator::Contains(const void* p) const {
    cLockRef lock(m_lock, TakeLock());
    // A disabled or hidden pool denies even its own blocks, which is why FreeToOwner has a second
    // search that skips this test.
    if (m_flags & (kDisabled | kNotFound)) return false;
    const char* c = static_cast<const char*>(p);
    return m_start && c >= m_start && c < m_start + m_capacity;
}

void cMemAllocator::SetThreadSafe(bool on) {
    // Taken unconditionally: the flag itself is what tells others to lock.
    cLockRef lock(m_lock, true);
    if (on)
        m_flags |= kThreadSafe;
    else
        m_flags &= ~kThreadSafe;
}

void cMemAllocator::Enable(bool on) {
    if (on)
        m_flags &= ~kDisabled;
    else
        m_flags |= kDisabled;
}

void* cMemAllocator::Calloc(unsigned int count, unsigned int size, int alignment, const char* file, int line) {
    // An overflowing product is an allocation failure, not a small block.
    unsigned long total = static_cast<unsigned long>(count) * size;
    // The product needs an unsigned long wider than 32 bits: 0x10000 times 0x10000 gives
    // 0x100000000 and is refused here, without reaching Malloc, so it counts once.
    if (total > 0xFFFFFFFFul) {
        AllocationFailed(0xFFFFFFFFu, 0, 0, file, line);
        return nullptr;
    }
    void* p = Malloc(static_cast<unsigned int>(total), alignment, file, line);
    if (p) memset(p, 0, total);
    return p;
}

namespace {
std::atomic<unsigned int> s_totalRefused{0};
}  // namespace

unsigned int cMemAllocator::GetTotalRefusedCount() { return s_totalRefused.load(std::memory_order_relaxed); }

void cMemAllocator::AllocationFailed(unsigned int size, unsigned int largestFree, int freeBlocks, const char* file, int line) {
    m_refused.fetch_add(1, std::memory_order_relaxed);
    // Both counts rise before the tolerance test, so tolerated refusals show up in them too.
    s_totalRefused.fetch_add(1, std::memory_order_relaxed);
    if (m_flags & kTolerateFailure) return;
    int totalFree = static_cast<int>(m_capacity - GetUsedSize());
    if (!file) file = "";  // some internal allocations carry no source name
    cStr text;
    if (largestFree == 0)
        text.Set("\n\nMemory allocation failed: %s( %i ) : %i bytes. From: [%s]. Total free [%i]\n\n", file, line,
                 static_cast<int>(size), m_name, totalFree);
    else
        text.Set("\n\nMemory allocation failed: %s( %i ) : %i bytes. From: [%s]. Largest free block is [%i] in [%i] blocks. Total free [%i]\n\n",
                 file, line, static_cast<int>(size), m_name, static_cast<int>(largestFree), freeBlocks, totalFree);
    cAssertDisplayFatal(text);
}

void* cMemAllocator::PlatformMalloc(unsigned int size, unsigned int flags) {
    if (size == 0) return nullptr;
    return cPlatformMalloc(size, 16, (flags & (kAuxHeap | kAuxHeap2)) != 0, m_name);
}

// The flags choose the heap, so the aux bits must be the same as when the range was taken.
void cMemAllocator::PlatformFree(void* p, unsigned int flags) {
    if (!p) return;
    cPlatformFree(p, (flags & (kAuxHeap | kAuxHeap2)) != 0, m_name);
}

// --- cFastMemAllocator ---------------------------------------------------------------

cFastMemAllocator::cFastMemAllocator(const char* name, unsigned int size, unsigned int flags, void* memory)
    : cMemAllocator(name, flags, 1.0f) {
    // With size 0 the pool has no range and refuses requests until AllocPoolMemory is called.
    if (size) AllocPoolMemory(size, memory);
}

// Called here, while Reset still resolves to this class.
cFastMemAllocator::~cFastMemAllocator() { FreePoolMemory(); }

// Takes back every block at once, running no destructors, and enables a disabled pool. The peak is
// kept.
void cFastMemAllocator::Reset() {
    cLockRef lock(m_lock, TakeLock());
    m_current = m_start;
    m_flags &= ~kDisabled;
}

unsigned int cFastMemAllocator::GetUsedSize() const {
    cLockRef lock(m_lock, TakeLock());
    // Once its memory is given back, the bump pointer still holds the old address.
    return m_start ? static_cast<unsigned int>(m_current - m_start) : 0u;
}

void* cFastMemAllocator::Malloc(unsigned int size, int alignment, const char* file, int line) {
    if (size == 0) return nullptr;
    cLockRef lock(m_lock, TakeLock());
    // A disabled pool lends its range to others meanwhile: nothing may land in it.
    if (m_flags & kDisabled) return nullptr;
    unsigned int align = alignment < 4 ? 4u : static_cast<unsigned int>(alignment);
    char* result = cAlign(m_current, align);
    // The size is rounded up as well: with the pointer at 0x1006, 10 bytes at alignment 8 start at
    // 0x1008 and end at 0x1018.
    uintptr_t end = reinterpret_cast<uintptr_t>(result) + cAlignAddr(size, align);
    // Ending exactly at the limit still fits. A refusal leaves the pointer where it was, so a
    // smaller request may yet succeed.
    if (!m_start || end > reinterpret_cast<uintptr_t>(m_start) + m_capacity) {
        AllocationFailed(size, 0, 0, file, line);
        return nullptr;
    }
    m_current = reinterpret_cast<char*>(end);
    NoteUsedSize(static_cast<unsigned int>(m_current - m_start));
    return result;
}
