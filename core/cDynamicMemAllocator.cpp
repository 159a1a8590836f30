// The boundary-tag heap of dynamic pools and the per-thread block allocation on top.
// Tag words and free-list links are 32-bit values read and written with memcpy, so
// the layout inside the range is the same on every host.
#include "core/cDynamicMemAllocator.h"

#include <cstring>

#include "core/cAlign.h"
#include "core/cAssert.h"
#include "core/cMemPool.h"
#include "core/cStr.h"
#include "core/cThread.h"

namespace {

// Sizes live in 29 bits of the header, shifted left by one.
constexpr uint64_t kMaxBlockSize = 0x7FFFFFF8u;

constexpr uint32_t kFree = 0x4;
constexpr uint32_t kPrevFree = 0x2;
constexpr uint32_t kPadded = 0x1;

inline uint32_t ReadWord(const char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline void WriteWord(char* p, uint32_t v) { memcpy(p, &v, 4); }

// A tag is the pair (previous block's size, header); a tag pointer addresses the
// first of the two words, the payload begins 8 bytes further.
struct cDynamicMemTag {
    static uint32_t Header(const char* t) { return ReadWord(t + 4); }
    static void SetHeader(char* t, uint32_t h) { WriteWord(t + 4, h); }
    static uint32_t GetSize(const char* t) { return (Header(t) >> 1) & 0x7FFFFFFCu; }
    static void SetSize(char* t, uint32_t size) { SetHeader(t, (Header(t) & 7u) | ((size << 1) & 0xFFFFFFF8u)); }
    static bool IsFree(const char* t) { return (Header(t) & kFree) != 0; }
    static char* Next(char* t) { return t + GetSize(t) + 4; }
    // An 8-byte free block keeps its back link where the next tag's previous-size
    // word lies (links have bit 0 set, sizes never do), so such a word means 8.
    static char* Prev(char* t) {
        uint32_t w = ReadWord(t);
        return t - (((w & 1) ? 8 : w) + 4);
    }
    static char* Payload(char* t) { return t + 8; }
    static const char* Payload(const char* t) { return t + 8; }

    // Free-list words of a free block: the next block of its bin, the previous one
    // (marked with bit 0), and in the first block of a run of equal sizes in a
    // sorted bin, the first blocks of the next and the previous run.
    static uint32_t NextLink(const char* t) { return ReadWord(Payload(t)); }
    static void SetNextLink(char* t, uint32_t link) { WriteWord(Payload(t), link); }
    static uint32_t BackLink(const char* t) { return ReadWord(Payload(t) + 4); }
    static void SetBackLink(char* t, uint32_t link) { WriteWord(Payload(t) + 4, link | 1u); }
    static uint32_t NextRun(const char* t) { return ReadWord(Payload(t) + 8); }
    static void SetNextRun(char* t, uint32_t link) { WriteWord(Payload(t) + 8, link); }
    static uint32_t PrevRun(const char* t) { return ReadWord(Payload(t) + 12); }
    static void SetPrevRun(char* t, uint32_t link) { WriteWord(Payload(t) + 12, link); }

    // The word before a payload is either the header (bit 0x1 clear) or the
    // padding marker (P << 1) | 1.
    static char* GetTag(void* p) {
        char* c = static_cast<char*>(p);
        uint32_t w = ReadWord(c - 4);
        return (w & kPadded) ? c - ((w >> 1) + 8) : c - 8;
    }
};

using Tag = cDynamicMemTag;

// Alignment for the heap: at least 4 and a multiple of 4, so that padding from a
// 4-aligned payload is a multiple of 4 and the worst case is alignment - 4 bytes.
// A non-multiple of 4 becomes its least common multiple with 4.
inline uint64_t HeapAlignment(int alignment) {
    uint64_t a = alignment < 4 ? 4u : static_cast<uint64_t>(alignment);
    if (a & 3) a = (a & 1) ? a * 4 : a * 2;
    return a;
}

inline uint64_t Align8(uint64_t v) { return (v + 7) & ~uint64_t(7); }

}  // namespace

// --- cDynamicMemAllocator --------------------------------------------------------

cDynamicMemAllocator::cDynamicMemAllocator(const char* name, unsigned int size, unsigned int flags, float scale,
                                           void* memory)
    : cMemAllocator(name, flags, scale) {
    memset(m_bins, 0, sizeof m_bins);
    memset(m_tails, 0, sizeof m_tails);
    memset(m_binMap, 0, sizeof m_binMap);
    if (size) AllocPoolMemory(size, memory);
}

cDynamicMemAllocator::~cDynamicMemAllocator() { FreePoolMemory(); }

void cDynamicMemAllocator::Reset() {
    cLockRef guard(m_lock, TakeLock());
    if (m_nominalSize == 0) return;
    memset(m_bins, 0, sizeof m_bins);
    memset(m_tails, 0, sizeof m_tails);
    memset(m_binMap, 0, sizeof m_binMap);
    m_block = nullptr;
    m_blockOwner = kNoOwner;
    m_flags &= ~static_cast<unsigned int>(kDisabled);
    m_used = 0;
    m_lastAlloc = nullptr;
    m_base = nullptr;
    m_heapSize = 0;
    if (!m_start) return;

    // Raw heaps hand out 16-aligned ranges; a range handed in by a creator is
    // trimmed to that so the payload offsets stay the same everywhere.
    char* base = cAlign(m_start, 16);
    uint64_t skip = static_cast<uint64_t>(base - m_start);
    if (skip + 16 > m_capacity) return;  // too small for one block and the sentinel
    uint64_t bytes = (m_capacity - skip) & ~uint64_t(3);
    if (bytes - 8 > kMaxBlockSize) bytes = kMaxBlockSize + 8;
    m_base = base;
    m_heapSize = static_cast<unsigned int>(bytes);

    char* first = base - 4;  // its previous-size word lies before the range and is never read
    Tag::SetHeader(first, 0);
    Tag::SetSize(first, m_heapSize - 8);
    char* sentinel = base + m_heapSize - 8;
    Tag::SetHeader(sentinel, 0);
    AddToBin(first);
}

unsigned int cDynamicMemAllocator::GetUsedSize() const {
    cLockRef guard(m_lock, TakeLock());
    return m_used;
}

cMemBlockAllocation* cDynamicMemAllocator::GetBlock() const {
    if (!m_block) return nullptr;
    if (m_blockOwner == kNoOwner || m_blockOwner == cThread::GetCurrentThreadId()) return m_block;
    return nullptr;
}

void cDynamicMemAllocator::LimitReached(unsigned int size) {
    uint64_t after = static_cast<uint64_t>(m_used) + size;
    if (m_flags & kTolerateFailure) return;
    cStr text("Allowed memory usage reached for: %s. %i/%i (+%i bytes)", m_name ? m_name : "",
              static_cast<int>(after), static_cast<int>(m_nominalSize), static_cast<int>(after - m_nominalSize));
    cAssertDisplayFatal(text);
}

// Bins are linked both ways, so any block leaves its bin at once. Bins below 32
// hold one size class and take a freed block at the head. Bins from 32 up stay in
// ascending size order (most recently freed first among equal sizes), so that the
// first fit is the best fit; the first block of each run of equal sizes links to
// the first blocks of the runs beside it, so finding a place or a fit steps over
// runs, not blocks: a bin of many blocks of a few sizes is as quick as a short one.
// The bin upkeep runs several times for every allocation and free: inlined.
__attribute__((always_inline)) inline void cDynamicMemAllocator::AddToBin(char* t) {
    uint32_t size = Tag::GetSize(t);
    int bin = GetBinFromFreeTag(size);
    Tag::SetHeader(t, (Tag::Header(t) | kFree) & ~kPadded);
    char* next = t + size + 4;
    WriteWord(next, size);
    Tag::SetHeader(next, Tag::Header(next) | kPrevFree);

    char* before = m_bins[bin];  // t goes in front of this one; null appends
    if (bin >= kFirstSortedBin) {
        char* prevRun = nullptr;
        while (before && Tag::GetSize(before) < size) {
            prevRun = before;
            before = FromLink(Tag::NextRun(before));
        }
        // t heads its run, either a new one or the one it joins in front of.
        uint32_t nextRun = before ? LinkTo(before) : kNoLink;
        if (before && Tag::GetSize(before) == size) nextRun = Tag::NextRun(before);
        Tag::SetNextRun(t, nextRun);
        Tag::SetPrevRun(t, prevRun ? LinkTo(prevRun) : kNoLink);
        if (prevRun) Tag::SetNextRun(prevRun, LinkTo(t));
        if (nextRun != kNoLink) Tag::SetPrevRun(FromLink(nextRun), LinkTo(t));
    }
    LinkBefore(bin, t, before);
    m_binMap[bin >> 5] |= 1u << (bin & 31);
}

__attribute__((always_inline)) inline void cDynamicMemAllocator::LinkBefore(int bin, char* t, char* before) {
    char* prev = before ? FromLink(Tag::BackLink(before)) : m_tails[bin];
    Tag::SetNextLink(t, before ? LinkTo(before) : kNoLink);
    Tag::SetBackLink(t, prev ? LinkTo(prev) : kNoLink);
    if (prev)
        Tag::SetNextLink(prev, LinkTo(t));
    else
        m_bins[bin] = t;
    if (before)
        Tag::SetBackLink(before, LinkTo(t));
    else
        m_tails[bin] = t;
}

__attribute__((always_inline)) inline void cDynamicMemAllocator::RemoveFromBin(char* t) {
    uint32_t size = Tag::GetSize(t);
    int bin = GetBinFromFreeTag(size);
    char* next = FromLink(Tag::NextLink(t));
    char* prev = FromLink(Tag::BackLink(t));
    if (bin >= kFirstSortedBin && (!prev || Tag::GetSize(prev) != size)) {
        // t heads its run: the next block of the run takes over, or the run ends.
        uint32_t nextRun = Tag::NextRun(t);
        uint32_t prevRun = Tag::PrevRun(t);
        if (next && Tag::GetSize(next) == size) {
            Tag::SetNextRun(next, nextRun);
            Tag::SetPrevRun(next, prevRun);
            if (prevRun != kNoLink) Tag::SetNextRun(FromLink(prevRun), LinkTo(next));
            if (nextRun != kNoLink) Tag::SetPrevRun(FromLink(nextRun), LinkTo(next));
        } else {
            if (prevRun != kNoLink) Tag::SetNextRun(FromLink(prevRun), nextRun);
            if (nextRun != kNoLink) Tag::SetPrevRun(FromLink(nextRun), prevRun);
        }
    }
    if (prev)
        Tag::SetNextLink(prev, next ? LinkTo(next) : kNoLink);
    else
        m_bins[bin] = next;
    if (next)
        Tag::SetBackLink(next, prev ? LinkTo(prev) : kNoLink);
    else
        m_tails[bin] = prev;
    if (!m_bins[bin]) m_binMap[bin >> 5] &= ~(1u << (bin & 31));
}

int cDynamicMemAllocator::FindBinAtOrAbove(int bin) const {
    for (int w = bin >> 5; w < 3; ++w) {
        uint32_t bits = m_binMap[w];
        if (w == (bin >> 5)) bits &= ~0u << (bin & 31);
        if (bits) return (w << 5) + __builtin_ctz(bits);
    }
    return -1;
}

void* cDynamicMemAllocator::Malloc(unsigned int size, int alignment, const char* file, int line) {
    if (size == 0) return nullptr;
    cLockRef guard(m_lock, TakeLock());
    // A disabled pool lends its range to others meanwhile: nothing may land in it.
    if (m_flags & kDisabled) return nullptr;
    if (m_block) {
        cMemBlockAllocation* block = GetBlock();
        // A block hands out memory only while it has memory and room left: its size
        // may come from data, so an undersized block must not be overrun.
        if (block && block->m_stopCount == 0 && block->m_memory) {
            uint64_t align = HeapAlignment(alignment);
            uint64_t step = Align8(static_cast<uint64_t>(size) + align - 4);
            if (static_cast<uint64_t>(block->m_offset) + step <= block->m_blockSize) {
                char* p = cAlign(block->m_memory + block->m_offset, static_cast<unsigned int>(align));
                block->m_offset += static_cast<unsigned int>(step);
                return p;
            }
        }
    }
    return MallocData(size, alignment, file, line);
}

void* cDynamicMemAllocator::MallocData(unsigned int size, int alignment, const char* file, int line) {
    uint64_t align = HeapAlignment(alignment);
    uint64_t need64 = Align8(static_cast<uint64_t>(size) + align - 4);
    if (need64 > kMaxBlockSize) {
        // No block can ever be this large; refuse before the size wraps.
        AllocationFailed(size, 0, 0, file, line);
        return nullptr;
    }
    uint32_t need = static_cast<uint32_t>(need64);
    CheckLimits(need, file, line);
    if (!m_start) {
        // The range was given back: bins may still name blocks in it.
        AllocationFailed(need, 0, 0, file, line);
        return nullptr;
    }

    int bin = GetBinFromRequest(need);
    char* t = nullptr;
    char* next;
    if (bin < 32 && m_bins[bin]) {
        t = m_bins[bin];
    } else if (m_lastAlloc && (next = Tag::Next(m_lastAlloc), Tag::IsFree(next)) && Tag::GetSize(next) >= need) {
        t = next;
    } else if (m_bins[bin]) {
        // Only sorted bins get here: a non-empty bin below 32 was taken above.
        for (t = m_bins[bin]; t && Tag::GetSize(t) < need;) t = FromLink(Tag::NextRun(t));
        if (!t) {
            // Only the open-ended last bin can hold nothing large enough.
            uint32_t largest = 0;
            int count = 0;
            for (char* c = m_bins[bin]; c;) {
                uint32_t s = Tag::GetSize(c);
                if (s > largest) largest = s;
                ++count;
                c = FromLink(Tag::NextLink(c));
            }
            AllocationFailed(need, largest, count, file, line);
            return nullptr;
        }
    } else {
        int found = (bin + 1 < kNumBins && m_bins[bin + 1]) ? bin + 1 : FindBinAtOrAbove(bin + 2);
        if (found < 0) {
            AllocationFailed(need, 0, 0, file, line);
            return nullptr;
        }
        t = m_bins[found];
    }

    RemoveFromBin(t);
    uint32_t have = Tag::GetSize(t);
    if (have >= need + 12) {
        Tag::SetSize(t, need);
        char* rest = t + need + 4;
        Tag::SetHeader(rest, 0);
        Tag::SetSize(rest, have - need - 4);
        AddToBin(rest);
    }
    Tag::SetHeader(t, Tag::Header(t) & ~(kFree | kPadded));
    next = Tag::Next(t);
    Tag::SetHeader(next, Tag::Header(next) & ~kPrevFree);

    char* payload = Tag::Payload(t);
    char* p = cAlign(payload, static_cast<unsigned int>(align));
    if (p != payload) {
        uint32_t marker = (static_cast<uint32_t>(p - payload) << 1) | kPadded;
        Tag::SetHeader(t, Tag::Header(t) | kPadded);
        WriteWord(payload, marker);
        WriteWord(p - 4, marker);
    }
    m_lastAlloc = t;
    m_used += Tag::GetSize(t) + 4;
    NoteUsedSize(m_used);
    return p;
}

bool cDynamicMemAllocator::BlockHolds(const cMemBlockAllocation* block, const void* p) const {
    if (!block || !block->m_memory) return false;
    char* t = Tag::GetTag(block->m_memory);
    const char* c = static_cast<const char*>(p);
    return c >= t && c < Tag::Next(t);
}

void cDynamicMemAllocator::Free(void* p) {
    if (!p) return;
    cLockRef guard(m_lock, TakeLock());
    // Parts of a tree that lives in the open block go away with the block.
    if (m_block && BlockHolds(GetBlock(), p)) return;
    FreeData(p);
}

void cDynamicMemAllocator::FreeData(void* p) {
    char* t = Tag::GetTag(p);
    m_used -= Tag::GetSize(t) + 4;
    m_lastAlloc = nullptr;

    char* next = Tag::Next(t);
    if (Tag::IsFree(next)) {
        RemoveFromBin(next);
        Tag::SetSize(t, Tag::GetSize(t) + Tag::GetSize(next) + 4);
    }
    if (Tag::Header(t) & kPrevFree) {
        char* prev = Tag::Prev(t);
        RemoveFromBin(prev);
        Tag::SetSize(prev, Tag::GetSize(prev) + Tag::GetSize(t) + 4);
        t = prev;
    }
    AddToBin(t);
}

cMemBlockAllocation* cDynamicMemAllocator::BeginBlock(cMemBlockAllocation* b) {
    cLockRef guard(m_lock, TakeLock());
    unsigned int me = cThread::GetCurrentThreadId();
    if (m_block && m_blockOwner != kNoOwner && m_blockOwner != me) {
        // Another thread's block is open: the caller gets none. Memory of a block
        // over existing memory is dropped too, so the refusal shows the same way.
        b->m_memory = nullptr;
        b->m_blockSize = 0;
        return nullptr;
    }
    if (!b->m_overExisting) {
        unsigned int size = b->m_offset;
        if (size) b->m_memory = static_cast<char*>(MallocData(size, static_cast<int>(b->m_alignment), "BlockAllocation", 0));
        b->m_blockSize = b->m_memory ? size : 0;
        b->m_offset = 0;
        // Opened without memory it would hand out nothing and only keep other
        // threads from opening theirs: the caller's current block stays open, and
        // closing this one puts that same block back.
        if (!b->m_memory) return m_block;
    }
    b->m_previous = m_block;
    m_block = b;
    m_blockOwner = me;
    return b->m_previous;
}

void cDynamicMemAllocator::EndBlock(cMemBlockAllocation* b, cMemBlockAllocation* previous) {
    cLockRef guard(m_lock, TakeLock());
    if (m_blockOwner != cThread::GetCurrentThreadId()) return;
    if (b->m_overExisting && b->m_memory && !b->m_keepMemory) FreeData(b->m_memory);
    m_block = previous;
    if (!previous) m_blockOwner = kNoOwner;
}

void cDynamicMemAllocator::StopBlock(bool stop) {
    cLockRef guard(m_lock, TakeLock());
    cMemBlockAllocation* block = GetBlock();
    if (!block) return;
    block->m_stopCount += stop ? 1 : -1;
}

// --- Inspection ----------------------------------------------------------------------

int cDynamicMemAllocator::GetFreeBlocks(unsigned int* sizes, int max) const {
    cLockRef guard(m_lock, TakeLock());
    if (!m_start || !m_base) return 0;
    int count = 0;
    for (char* t = m_base - 4; Tag::GetSize(t) != 0; t = Tag::Next(t)) {
        if (!Tag::IsFree(t)) continue;
        if (count < max) sizes[count] = Tag::GetSize(t);
        ++count;
    }
    return count;
}

bool cDynamicMemAllocator::CheckInvariants(cStr* fault) const {
    cLockRef guard(m_lock, TakeLock());
    cStr scratch;
    cStr& out = fault ? *fault : scratch;
#define HEAP_FAULT(...)      \
    do {                     \
        out.Set(__VA_ARGS__); \
        return false;        \
    } while (0)

    // Without memory there is nothing to walk; bins left from a range that was
    // given back are never used again (allocation refuses while start is null).
    if (!m_start || !m_base) return true;

    char* sentinel = m_base + m_heapSize - 8;
    uint64_t usedSum = 0, freeSum = 0;
    int freeCount = 0;
    bool prevFree = false, hintSeen = false;
    uint32_t prevSize = 0;
    char* t = m_base - 4;
    for (;;) {
        if (t > sentinel) HEAP_FAULT("tag at +%ld runs past the sentinel", (long)(t + 4 - m_base));
        long at = static_cast<long>(t + 4 - m_base);
        uint32_t h = Tag::Header(t);
        uint32_t s = Tag::GetSize(t);
        if (((h & kPrevFree) != 0) != prevFree) HEAP_FAULT("block at +%ld: previous-free bit wrong", at);
        // After an 8-byte free block the word holds its back link, checked with its bin.
        if (prevFree && (prevSize == 8 ? (ReadWord(t) & 1) == 0 : ReadWord(t) != prevSize))
            HEAP_FAULT("block at +%ld: previous size %u, expected %u", at, ReadWord(t), prevSize);
        if (s == 0) {
            if (t != sentinel) HEAP_FAULT("size 0 at +%ld before the end", at);
            if (h & (kFree | kPadded)) HEAP_FAULT("sentinel marked free or padded");
            break;
        }
        if (s < 8 || (s & 3)) HEAP_FAULT("block at +%ld: bad size %u", at, s);
        if (h & kFree) {
            if (prevFree) HEAP_FAULT("block at +%ld: two free neighbours", at);
            if (h & kPadded) HEAP_FAULT("free block at +%ld marked padded", at);
            int bin = GetBinFromFreeTag(s);
            bool reached = false;
            int steps = 0;
            for (char* c = m_bins[bin]; c && steps <= static_cast<int>(m_heapSize / 12) + 1; ++steps) {
                if (c == t) {
                    reached = true;
                    break;
                }
                uint32_t l = Tag::NextLink(c);
                if (l != kNoLink && l >= m_heapSize) HEAP_FAULT("bin %d: link %u out of range", bin, l);
                c = FromLink(l);
            }
            if (!reached) HEAP_FAULT("free block at +%ld (size %u) not reachable from bin %d", at, s, bin);
            ++freeCount;
            freeSum += s + 4;
        } else {
            if (t == m_lastAlloc) hintSeen = true;
            if (h & kPadded) {
                uint32_t marker = ReadWord(Tag::Payload(t));
                uint32_t pad = marker >> 1;
                if (!(marker & 1) || pad < 4 || (pad & 3) || pad >= s)
                    HEAP_FAULT("block at +%ld: bad padding marker 0x%x", at, marker);
                if (ReadWord(Tag::Payload(t) + pad - 4) != marker)
                    HEAP_FAULT("block at +%ld: padding markers differ", at);
            }
            usedSum += s + 4;
        }
        prevFree = (h & kFree) != 0;
        prevSize = s;
        t = Tag::Next(t);
    }
    if (m_lastAlloc && !hintSeen) HEAP_FAULT("hint is not a block");
    if (m_lastAlloc && Tag::IsFree(m_lastAlloc)) HEAP_FAULT("hint is a free block");
    if (usedSum != m_used) HEAP_FAULT("used %u, allocated blocks hold %llu", m_used, (unsigned long long)usedSum);
    if (usedSum + freeSum + 4 != m_heapSize)
        HEAP_FAULT("blocks cover %llu of %u bytes", (unsigned long long)(usedSum + freeSum + 4), m_heapSize);

    int listed = 0;
    for (int b = 0; b < kNumBins; ++b) {
        bool bit = (m_binMap[b >> 5] >> (b & 31)) & 1;
        if (bit != (m_bins[b] != nullptr)) HEAP_FAULT("bin map bit %d does not match its bin", b);
        uint32_t last = 0;
        char* before = nullptr;
        for (char* c = m_bins[b]; c;) {
            if (++listed > freeCount) HEAP_FAULT("bins list more blocks than the heap has free");
            uint32_t s = Tag::GetSize(c);
            if (!Tag::IsFree(c)) HEAP_FAULT("bin %d lists a block that is not free", b);
            if (GetBinFromFreeTag(s) != b) HEAP_FAULT("bin %d lists a block of size %u", b, s);
            if (b >= kFirstSortedBin && s < last) HEAP_FAULT("bin %d out of size order", b);
            if (Tag::BackLink(c) != ((before ? LinkTo(before) : kNoLink) | 1u)) HEAP_FAULT("bin %d: wrong back link", b);
            last = s;
            before = c;
            uint32_t l = Tag::NextLink(c);
            if (l != kNoLink && l >= m_heapSize) HEAP_FAULT("bin %d: link %u out of range", b, l);
            c = FromLink(l);
        }
        if (m_tails[b] != before) HEAP_FAULT("bin %d: wrong tail", b);
        if (b >= kFirstSortedBin && !CheckRuns(b, &out)) return false;
    }
    if (listed != freeCount) HEAP_FAULT("bins list %d blocks, heap has %d free", listed, freeCount);
#undef HEAP_FAULT
    return true;
}

// The first block of every run of equal sizes in a sorted bin links to the first
// blocks of the runs beside it.
bool cDynamicMemAllocator::CheckRuns(int b, cStr* fault) const {
    char* prevRun = nullptr;
    for (char* c = m_bins[b]; c;) {
        uint32_t size = Tag::GetSize(c);
        if (Tag::PrevRun(c) != (prevRun ? LinkTo(prevRun) : kNoLink)) {
            fault->Set("bin %d: run of size %u has a wrong link back", b, size);
            return false;
        }
        char* run = c;
        while (c && Tag::GetSize(c) == size) c = FromLink(Tag::NextLink(c));
        if (Tag::NextRun(run) != (c ? LinkTo(c) : kNoLink)) {
            fault->Set("bin %d: run of size %u has a wrong link forward", b, size);
            return false;
        }
        prevRun = run;
    }
    return true;
}

// --- Blocks ------------------------------------------------------------------------------

cMemBlockAllocation::cMemBlockAllocation(cMemPool* pool, unsigned int size, int alignment, bool)
    : m_offset(size), m_blockSize(size), m_alignment(cAlign4(static_cast<unsigned int>(alignment))), m_pool(pool) {
    cMemAllocator* a = pool ? pool->GetAllocator() : nullptr;
    if (a) m_previous = a->BeginBlock(this);
}

cMemBlockAllocation::cMemBlockAllocation(void* existing, bool, bool keepMemory)
    : m_memory(static_cast<char*>(existing)),
      m_overExisting(true),
      m_keepMemory(keepMemory),
      m_pool(cMemPool::GetPoolFromPtr(existing)) {
    cMemAllocator* a = m_pool ? m_pool->GetAllocator() : nullptr;
    if (a) m_previous = a->BeginBlock(this);
}

cMemBlockAllocation::~cMemBlockAllocation() {
    cMemAllocator* a = m_pool ? m_pool->GetAllocator() : nullptr;
    if (a) a->EndBlock(this, m_previous);
}

cMemBlockSuspend::cMemBlockSuspend(cMemPool* pool) : m_pool(pool) {
    cMemAllocator* a = pool ? pool->GetAllocator() : nullptr;
    if (a) a->StopBlock(true);
}

cMemBlockSuspend::~cMemBlockSuspend() {
    cMemAllocator* a = m_pool ? m_pool->GetAllocator() : nullptr;
    if (a) a->StopBlock(false);
}
