// The boundary-tag heap: layout, bins, next fit, merging, the usage limit, block
// allocation, and seeded churn with a full heap walk after every step.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "core/cDynamicMemAllocator.h"
#include "core/cMemPool.h"
#include "core/cStr.h"
#include "sdk/os.h"

namespace {

char* At(const cMemAllocator& a, long offset) { return static_cast<char*>(a.GetStart()) + offset; }

uint32_t WordBefore(const void* p) {
    uint32_t w;
    memcpy(&w, static_cast<const char*>(p) - 4, 4);
    return w;
}

std::vector<unsigned int> FreeBlocks(const cDynamicMemAllocator& a) {
    unsigned int sizes[64];
    int n = a.GetFreeBlocks(sizes, 64);
    return std::vector<unsigned int>(sizes, sizes + (n < 64 ? n : 64));
}

::testing::AssertionResult Consistent(const cDynamicMemAllocator& a) {
    cStr fault;
    if (a.CheckInvariants(&fault)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fault.Get();
}

using Sizes = std::vector<unsigned int>;

// --- Layout ---------------------------------------------------------------------------

TEST(cDynamicMemAllocator, ResetLeavesOneFreeBlockAcrossTheRange) {
    cDynamicMemAllocator heap("Layout", 1000, 0, 1.0f, nullptr);
    EXPECT_EQ(heap.GetSize(), 768u);
    EXPECT_EQ(heap.GetAllocatedSize(), 768u);
    EXPECT_EQ(FreeBlocks(heap), Sizes{760});  // range less the first header and the sentinel
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    EXPECT_TRUE(Consistent(heap));

    heap.Malloc(100, 4, __FILE__, __LINE__);
    heap.Enable(false);
    heap.Reset();
    EXPECT_EQ(FreeBlocks(heap), Sizes{760});
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    EXPECT_TRUE(heap.IsEnabled());
}

TEST(cDynamicMemAllocator, SmallAllocationsFollowEachOther) {
    cDynamicMemAllocator heap("Layout", 1000, 0, 1.0f, nullptr);
    void* a = heap.Malloc(1, 4, __FILE__, __LINE__);
    void* b = heap.Malloc(1, 4, __FILE__, __LINE__);
    EXPECT_EQ(a, At(heap, 4));       // just after the first header
    EXPECT_EQ(b, At(heap, 4 + 12));  // 8-byte block plus the next header
    EXPECT_EQ(heap.GetUsedSize(), 24u);
    EXPECT_EQ(FreeBlocks(heap), Sizes{760 - 24});
    EXPECT_TRUE(Consistent(heap));
    EXPECT_EQ(heap.Malloc(0, 4, __FILE__, __LINE__), nullptr);
}

TEST(cDynamicMemAllocator, AlignedPayloadsAreFoundAgainThroughThePaddingMarker) {
    // On a fresh heap the payload would start at offset 4; the range here is 64-aligned.
    struct Case {
        unsigned int size;
        int alignment;
        long offset;       // of the returned pointer from the range start
        unsigned int pad;  // bytes skipped after the payload start
        unsigned int used; // block size (size + alignment - 4, rounded to 8) + header
    } cases[] = {
        {1, 4, 4, 0, 12},
        {1, 0, 4, 0, 12},   // alignments below 4 act as 4
        {8, 8, 8, 4, 20},
        {10, 16, 16, 12, 28},
        {1, 32, 32, 28, 36},
        {100, 64, 64, 60, 164},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment);
        alignas(64) static unsigned char memory[1024];
        cDynamicMemAllocator heap("Align", 1000, 0, 1.0f, memory);
        void* p = heap.Malloc(c.size, c.alignment, __FILE__, __LINE__);
        ASSERT_EQ(p, At(heap, c.offset));
        if (c.pad) {
            EXPECT_EQ(WordBefore(p), (c.pad << 1) | 1);
        }
        EXPECT_EQ(heap.GetUsedSize(), c.used);
        memset(p, 0xEE, c.size);  // the payload may be written right up to its end
        EXPECT_TRUE(Consistent(heap));
        heap.Free(p);
        EXPECT_EQ(heap.GetUsedSize(), 0u);
        EXPECT_EQ(FreeBlocks(heap), Sizes{760});
        EXPECT_TRUE(Consistent(heap));
    }
}

TEST(cDynamicMemAllocator, FreeMergesWithBothNeighbours) {
    cDynamicMemAllocator heap("Merge", 1000, 0, 1.0f, nullptr);
    void* left = heap.Malloc(16, 4, __FILE__, __LINE__);  // allocated guard
    void* a = heap.Malloc(24, 4, __FILE__, __LINE__);
    void* b = heap.Malloc(32, 4, __FILE__, __LINE__);
    void* c = heap.Malloc(40, 4, __FILE__, __LINE__);
    void* right = heap.Malloc(8, 4, __FILE__, __LINE__);  // allocated guard
    ASSERT_TRUE(left && right);
    const unsigned int tail = 760 - (20 + 28 + 36 + 44 + 12);
    ASSERT_EQ(FreeBlocks(heap), (Sizes{tail}));

    heap.Free(b);  // middle: no free neighbour
    EXPECT_EQ(FreeBlocks(heap), (Sizes{32, tail}));
    EXPECT_TRUE(Consistent(heap));
    heap.Free(a);  // left of it: merges forward
    EXPECT_EQ(FreeBlocks(heap), (Sizes{24 + 32 + 4, tail}));
    EXPECT_TRUE(Consistent(heap));
    heap.Free(c);  // right of it: merges backward
    EXPECT_EQ(FreeBlocks(heap), (Sizes{24 + 32 + 40 + 8, tail}));
    EXPECT_EQ(heap.GetUsedSize(), 20u + 12u);
    EXPECT_TRUE(Consistent(heap));

    heap.Free(left);
    heap.Free(right);  // both sides at once: back to one block
    EXPECT_EQ(FreeBlocks(heap), Sizes{760});
    EXPECT_TRUE(Consistent(heap));
}

// An 8-byte free block has no room for its back link beside the next block's
// previous-size word; both merges must still find it and take it out of the
// middle of its bin.
TEST(cDynamicMemAllocator, EightByteFreeBlocksMergeFromTheMiddleOfTheirBin) {
    // small0 guard0 small1 guard1 small2 guard2 small3 guard3 | tail
    cDynamicMemAllocator heap("Eight", 1000, 0, 1.0f, nullptr);
    char* small[4];
    char* guard[4];
    for (int i = 0; i < 4; ++i) {
        small[i] = static_cast<char*>(heap.Malloc(4, 4, __FILE__, __LINE__));  // 8-byte blocks
        guard[i] = static_cast<char*>(heap.Malloc(16, 4, __FILE__, __LINE__));
    }
    for (char* p : small) heap.Free(p);  // bin 0 from its head: small3, small2, small1, small0
    const unsigned int tail = 760 - 4 * (12 + 20);
    ASSERT_EQ(FreeBlocks(heap), (Sizes{8, 8, 8, 8, tail}));
    ASSERT_TRUE(Consistent(heap));

    heap.Free(guard[1]);  // takes small1 and small2 out of the middle of bin 0
    EXPECT_EQ(FreeBlocks(heap), (Sizes{8, 8 + 4 + 16 + 4 + 8, 8, tail}));
    EXPECT_TRUE(Consistent(heap));
    heap.Free(guard[0]);  // small0, now last in bin 0, from the other side
    EXPECT_EQ(FreeBlocks(heap), (Sizes{8 + 4 + 16 + 4 + 40, 8, tail}));
    EXPECT_TRUE(Consistent(heap));
    // small3 is all that is left in bin 0: a 1-byte request takes it.
    EXPECT_EQ(heap.Malloc(1, 4, __FILE__, __LINE__), small[3]);
    EXPECT_TRUE(Consistent(heap));
}

// --- Bins ---------------------------------------------------------------------------------

TEST(cDynamicMemAllocator, FreeBlockBins) {
    struct Case {
        unsigned int size;
        int bin;
    } cases[] = {
        {8, 0},      {12, 0},     {16, 1},     {252, 30},   {256, 31},   {260, 31},
        {300, 31},   {380, 31},   {384, 32},   {512, 33},   {4348, 62},  {4352, 63},
        {4860, 63},  {4864, 64},  {12540, 78}, {12544, 79}, {14588, 79}, {14592, 80},
        {45308, 94}, {45312, 95}, {45316, 95}, {1u << 20, 95}, {0x7FFFFFF8u, 95},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cDynamicMemAllocator::GetBinFromFreeTag(c.size), c.bin) << "size " << c.size;
}

TEST(cDynamicMemAllocator, RequestBins) {
    struct Case {
        unsigned int need;
        int bin;
    } cases[] = {
        {8, 0},     {16, 1},    {256, 31},  {264, 32},  {384, 32},  {392, 33},   {4352, 63},
        {4360, 64}, {4864, 64}, {4872, 65}, {12544, 79}, {12552, 80}, {45312, 95}, {45320, 95},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cDynamicMemAllocator::GetBinFromRequest(c.need), c.bin) << "request " << c.need;
}

TEST(cDynamicMemAllocator, RequestBinAndEveryHigherBinServeTheRequest) {
    // Smallest free size each bin can hold, over all sizes a block can have.
    std::vector<unsigned int> smallest(96, 0xFFFFFFFFu);
    for (unsigned int s = 8; s <= 60000; s += 4) {
        int b = cDynamicMemAllocator::GetBinFromFreeTag(s);
        ASSERT_GE(b, 0);
        ASSERT_LT(b, 96);
        if (s < smallest[b]) smallest[b] = s;
    }
    for (unsigned int n = 8; n <= 50000; n += 8) {
        int first = cDynamicMemAllocator::GetBinFromRequest(n);
        for (int b = first; b < 95; ++b) ASSERT_GE(smallest[b], n) << "request " << n << " bin " << b;
        // Small requests have their exact size class.
        if (n <= 256) {
            EXPECT_EQ(first, cDynamicMemAllocator::GetBinFromFreeTag(n));
        }
    }
}

TEST(cDynamicMemAllocator, BlockAfterTheLastAllocationIsTriedFirst) {
    // guard(16) | 312 free | guard(8) | large tail
    auto setUp = [](cDynamicMemAllocator& heap, char** hole, char** guard) {
        heap.Malloc(16, 4, __FILE__, __LINE__);
        *hole = static_cast<char*>(heap.Malloc(312, 4, __FILE__, __LINE__));
        *guard = static_cast<char*>(heap.Malloc(8, 4, __FILE__, __LINE__));
        heap.Free(*hole);
    };
    {
        // Nothing allocated since the free: a 264-byte request searches bins 32 up
        // and passes over the 312 block in bin 31.
        cDynamicMemAllocator heap("NextFit", 8192, 0, 1.0f, nullptr);
        char *hole, *guard;
        setUp(heap, &hole, &guard);
        char* p = static_cast<char*>(heap.Malloc(264, 4, __FILE__, __LINE__));
        EXPECT_EQ(p, guard + 12);
        EXPECT_EQ(FreeBlocks(heap)[0], 312u);
        EXPECT_TRUE(Consistent(heap));
    }
    {
        // An 8-byte block carved from the hole leaves a 300-byte block (bin 31)
        // right behind the last allocation: the 264-byte request takes it.
        cDynamicMemAllocator heap("NextFit", 8192, 0, 1.0f, nullptr);
        char *hole, *guard;
        setUp(heap, &hole, &guard);
        char* small = static_cast<char*>(heap.Malloc(8, 4, __FILE__, __LINE__));
        ASSERT_EQ(small, hole);
        ASSERT_EQ(FreeBlocks(heap)[0], 300u);
        char* p = static_cast<char*>(heap.Malloc(264, 4, __FILE__, __LINE__));
        EXPECT_EQ(p, hole + 12);
        EXPECT_EQ(FreeBlocks(heap)[0], 300u - 264u - 4u);
        EXPECT_TRUE(Consistent(heap));
    }
}

TEST(cDynamicMemAllocator, SmallRequestTakesTheHeadOfItsExactClass) {
    cDynamicMemAllocator heap("Exact", 8192, 0, 1.0f, nullptr);
    char* a = static_cast<char*>(heap.Malloc(24, 4, __FILE__, __LINE__));
    heap.Malloc(8, 4, __FILE__, __LINE__);
    char* b = static_cast<char*>(heap.Malloc(24, 4, __FILE__, __LINE__));
    heap.Malloc(8, 4, __FILE__, __LINE__);
    heap.Free(a);
    heap.Free(b);
    // The last freed 24-byte block is the head of bin 2.
    EXPECT_EQ(heap.Malloc(20, 4, __FILE__, __LINE__), b);
    EXPECT_EQ(heap.Malloc(17, 4, __FILE__, __LINE__), a);
    EXPECT_TRUE(Consistent(heap));
}

TEST(cDynamicMemAllocator, SearchTakesTheLowestNonEmptyBinAbove) {
    // 1000 free (bin 36) | guard | 3072 free tail (bin 53): both in the second map word
    cDynamicMemAllocator heap("Lowest", 4096, 0, 1.0f, nullptr);
    char* hole = static_cast<char*>(heap.Malloc(1000, 4, __FILE__, __LINE__));
    heap.Malloc(8, 4, __FILE__, __LINE__);
    heap.Free(hole);
    ASSERT_EQ(FreeBlocks(heap), (Sizes{1000, 4088 - 1004 - 12}));
    EXPECT_EQ(heap.Malloc(16, 4, __FILE__, __LINE__), hole);
    EXPECT_EQ(FreeBlocks(heap), (Sizes{1000 - 20, 3072}));
    EXPECT_TRUE(Consistent(heap));
}

// --- Limits and exhaustion ----------------------------------------------------------------

TEST(cDynamicMemAllocatorDeathTest, ReachingTheNominalSizeStops) {
    // Nominal 1024, capacity 2048: room beyond the limit, so only the limit stops.
    auto run = [](unsigned int last) {
        cDynamicMemAllocator heap("Limits", 1024, 0, 2.0f, nullptr);
        heap.Malloc(500, 4, "a", 1);  // 504 + 4
        heap.Malloc(500, 4, "a", 2);  // used 1016
        heap.Malloc(last, 4, "a", 3);
    };
    EXPECT_DEATH(run(8), "Allowed memory usage reached for: Limits\\. 1024/1024 \\(\\+0 bytes\\)");
    EXPECT_DEATH(run(13), "Allowed memory usage reached for: Limits\\. 1032/1024 \\(\\+8 bytes\\)");
}

TEST(cDynamicMemAllocator, TolerantHeapPassesTheLimitSilently) {
    cDynamicMemAllocator heap("Limits", 1024, 0x40, 2.0f, nullptr);
    heap.Malloc(500, 4, "a", 1);
    heap.Malloc(500, 4, "a", 2);
    EXPECT_NE(heap.Malloc(8, 4, "a", 3), nullptr);
    EXPECT_EQ(heap.GetUsedSize(), 1028u);
    // Past the limit nothing fires any more, tolerant or not.
    heap.SetFlagsOnOff(0, 0x40);
    EXPECT_NE(heap.Malloc(400, 4, "a", 4), nullptr);
    EXPECT_EQ(heap.GetUsedSize(), 1028u + 404u);
    EXPECT_TRUE(Consistent(heap));
}

TEST(cDynamicMemAllocatorDeathTest, ExhaustionReportsThroughTheBase) {
    // Two free blocks in bin 95, neither large enough: the report names the largest.
    auto fragmented = [](cDynamicMemAllocator& heap) {
        void* a = heap.Malloc(60000, 4, "f", 1);
        heap.Malloc(8, 4, "f", 2);
        heap.Free(a);  // free: 60000 and 131064 - 60004 - 12 = 71048
    };
    auto run = [&] {
        cDynamicMemAllocator heap("Big", 0x20000, 0, 1.0f, nullptr);
        fragmented(heap);
        heap.Malloc(80000, 4, "here", 7);
    };
    EXPECT_DEATH(run(),
                 "Memory allocation failed: here\\( 7 \\) : 80000 bytes\\. From: \\[Big\\]\\. Largest free block is "
                 "\\[71048\\] in \\[2\\] blocks\\. Total free \\[131060\\]");

    cDynamicMemAllocator heap("Big", 0x20000, 0x40, 1.0f, nullptr);
    fragmented(heap);
    EXPECT_EQ(heap.Malloc(80000, 4, "here", 7), nullptr);
    EXPECT_EQ(heap.GetUsedSize(), 12u);
    EXPECT_TRUE(Consistent(heap));
}

TEST(cDynamicMemAllocatorDeathTest, NoBinAtOrAboveTheRequestFails) {
    // 704 bytes search from bin 35; the 760 block sits in bin 34 (640..767), which
    // may hold blocks too small, so it is not searched.
    auto run = [] {
        cDynamicMemAllocator heap("Small", 1000, 0, 1.0f, nullptr);
        heap.Malloc(700, 4, "f", 1);
    };
    EXPECT_DEATH(run(), "Memory allocation failed: f\\( 1 \\) : 704 bytes\\. From: \\[Small\\]\\. Total free \\[768\\]");
}

TEST(cDynamicMemAllocator, ImpossibleSizesFailInsteadOfWrapping) {
    cDynamicMemAllocator heap("Huge", 4096, 0x40, 1.0f, nullptr);
    EXPECT_EQ(heap.Malloc(0xFFFFFFFCu, 8, "f", 1), nullptr);
    EXPECT_EQ(heap.Malloc(0x80000000u, 4, "f", 1), nullptr);
    EXPECT_EQ(heap.Malloc(16, 0x7FFFFFFF, "f", 1), nullptr);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    EXPECT_TRUE(Consistent(heap));
}

TEST(cDynamicMemAllocator, HeapWithoutMemoryFails) {
    cDynamicMemAllocator heap("Empty", 0, 0x40, 1.0f, nullptr);
    EXPECT_EQ(heap.Malloc(16, 4, "f", 1), nullptr);
    EXPECT_TRUE(Consistent(heap));
    heap.AllocPoolMemory(1000, nullptr);
    EXPECT_EQ(FreeBlocks(heap), Sizes{760});
    heap.FreePoolMemory();
    EXPECT_EQ(heap.GetStart(), nullptr);
    EXPECT_TRUE(Consistent(heap));
}

// --- Block allocation ---------------------------------------------------------------------

class cMemBlockAllocationTest : public ::testing::Test {
protected:
    cDynamicMemPool pool{"Blocks", 0x10000, 0, 1.0f};
    cDynamicMemAllocator& heap = pool.Allocator();

    void* Alloc(unsigned int size, int alignment = 4) { return heap.Malloc(size, alignment, __FILE__, __LINE__); }
    static bool Inside(const cMemBlockAllocation& b, const void* p, unsigned int bytes) {
        const char* c = static_cast<const char*>(p);
        const char* m = static_cast<const char*>(b.GetMemory());
        return m && c >= m && c + bytes <= m + b.GetBlockSize();
    }
};

TEST_F(cMemBlockAllocationTest, AllocationsInsideABlockArePointerBumps) {
    cMemBlockAllocation block(&pool, 256, 16, false);
    char* m = static_cast<char*>(block.GetMemory());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % 16, 0u);
    EXPECT_EQ(block.GetBlockSize(), 256u);
    EXPECT_EQ(heap.GetUsedSize(), 272u + 4u);  // 256 + 16 - 4 rounded to 8, plus the header
    EXPECT_EQ(heap.GetBlock(), &block);

    EXPECT_EQ(Alloc(10, 4), m);        // advances by 16
    EXPECT_EQ(Alloc(3, 8), m + 16);    // advances by 8
    EXPECT_EQ(Alloc(1, 16), m + 32);   // aligned up from 24, advances by 16
    EXPECT_EQ(block.GetOffset(), 40u);
    EXPECT_EQ(heap.GetUsedSize(), 276u);
}

TEST_F(cMemBlockAllocationTest, FreeInsideABlockSparesTheBlockButNotOlderMemory) {
    void* older = Alloc(40);
    unsigned int before = heap.GetUsedSize();
    {
        cMemBlockAllocation block(&pool, 128, 4, false);
        unsigned int withBlock = heap.GetUsedSize();
        EXPECT_EQ(withBlock, before + 128 + 4);
        void* inner = Alloc(24);
        ASSERT_TRUE(Inside(block, inner, 24));
        heap.Free(inner);
        heap.Free(block.GetMemory());
        EXPECT_EQ(heap.GetUsedSize(), withBlock);
        heap.Free(older);
        EXPECT_EQ(heap.GetUsedSize(), withBlock - 44);
        EXPECT_TRUE(Consistent(heap));
    }
    // The block stays allocated after closing.
    EXPECT_EQ(heap.GetUsedSize(), before - 44 + 132);
    EXPECT_EQ(heap.GetBlock(), nullptr);
}

TEST_F(cMemBlockAllocationTest, ReopeningABlockToKeepItSparesItsPartsAndTheBlock) {
    char* tree;
    {
        cMemBlockAllocation build(&pool, 200, 4, false);
        tree = static_cast<char*>(Alloc(64));
        Alloc(64);
    }
    const unsigned int used = heap.GetUsedSize();
    void* replacement = nullptr;
    {
        cMemBlockAllocation change(tree, false, true);
        heap.Free(tree + 64);  // a part in the block: stays with the block
        EXPECT_EQ(heap.GetUsedSize(), used);
        replacement = Alloc(32);  // new parts come from the heap, not the block
        EXPECT_FALSE(replacement >= static_cast<void*>(tree) && replacement < static_cast<void*>(tree + 200));
        EXPECT_EQ(heap.GetUsedSize(), used + 32 + 4);
    }
    EXPECT_EQ(heap.GetUsedSize(), used + 32 + 4) << "closing keeps the block";
    EXPECT_EQ(heap.GetBlock(), nullptr);
    heap.Free(replacement);
    {
        cMemBlockAllocation drop(tree, false);
    }
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    EXPECT_TRUE(Consistent(heap));
}

TEST_F(cMemBlockAllocationTest, ClosingABlockOverExistingMemoryFreesItWhole) {
    char* tree;
    {
        cMemBlockAllocation build(&pool, 200, 4, false);
        tree = static_cast<char*>(Alloc(64));
        Alloc(64);
        ASSERT_EQ(tree, build.GetMemory());
    }
    unsigned int used = heap.GetUsedSize();
    {
        cMemBlockAllocation drop(tree, false);
        EXPECT_EQ(drop.GetPool(), &pool);
        EXPECT_TRUE(drop.IsOverExistingMemory());
        heap.Free(tree + 64);  // a part of the tree: nothing happens
        EXPECT_EQ(heap.GetUsedSize(), used);
    }
    EXPECT_EQ(heap.GetUsedSize(), used - (200 + 4));
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    EXPECT_EQ(FreeBlocks(heap), Sizes{0x10000 - 8});
    EXPECT_TRUE(Consistent(heap));
}

TEST_F(cMemBlockAllocationTest, BlocksNestAndSuspend) {
    cMemBlockAllocation outer(&pool, 64, 4, false);
    {
        cMemBlockAllocation inner(&pool, 64, 4, false);
        EXPECT_EQ(inner.GetPrevious(), &outer);
        EXPECT_TRUE(Inside(inner, Alloc(8), 8));
        {
            cMemBlockSuspend suspend(&pool);
            void* p = Alloc(8);
            EXPECT_FALSE(Inside(inner, p, 8));
            EXPECT_FALSE(Inside(outer, p, 8));
        }
        EXPECT_TRUE(Inside(inner, Alloc(8), 8));
    }
    EXPECT_EQ(heap.GetBlock(), &outer);
    EXPECT_TRUE(Inside(outer, Alloc(8), 8));
}

TEST_F(cMemBlockAllocationTest, AFullBlockFallsThroughToTheHeap) {
    cMemBlockAllocation block(&pool, 64, 4, false);
    EXPECT_TRUE(Inside(block, Alloc(24), 24));  // offset 0 -> 24
    EXPECT_TRUE(Inside(block, Alloc(24), 24));  // 24 -> 48
    unsigned int used = heap.GetUsedSize();
    void* spill = Alloc(24);                    // 48 + 24 > 64
    EXPECT_FALSE(Inside(block, spill, 1));
    EXPECT_EQ(heap.GetUsedSize(), used + 28);
    EXPECT_EQ(block.GetOffset(), 48u);
    EXPECT_TRUE(Inside(block, Alloc(16), 16));  // exactly fills the block
    EXPECT_FALSE(Inside(block, Alloc(1), 1));
    heap.Free(spill);  // an ordinary heap block, even while the block is open
    EXPECT_EQ(heap.GetUsedSize(), used + 12);
    EXPECT_TRUE(Consistent(heap));
}

struct OtherThreadResult {
    cMemPool* pool;
    void* existing;  // the main thread's block
    void* memory = reinterpret_cast<void*>(1);
    void* existingMemory = reinterpret_cast<void*>(1);
    bool blockVisible = true;
    void* allocation = nullptr;
    std::promise<void> done;
};

void* OpenBlockOnOtherThread(void* arg) {
    auto* r = static_cast<OtherThreadResult*>(arg);
    auto& heap = static_cast<cDynamicMemPool*>(r->pool)->Allocator();
    {
        cMemBlockAllocation block(r->pool, 128, 4, false);
        r->memory = block.GetMemory();
        r->blockVisible = heap.GetBlock() != nullptr;
        r->allocation = heap.Malloc(16, 4, __FILE__, __LINE__);
    }
    {
        // Refused as well: closing it must not free the other thread's block.
        cMemBlockAllocation drop(r->existing, false);
        r->existingMemory = drop.GetMemory();
    }
    r->done.set_value();
    return nullptr;
}

// Runs OpenBlockOnOtherThread on a platform thread and waits for it.
::testing::AssertionResult OpenBlockElsewhere(OtherThreadResult* r) {
    std::future<void> finished = r->done.get_future();
    static unsigned char stack[16 * 1024];
    OSThread thread;
    if (!OSCreateThread(&thread, OpenBlockOnOtherThread, r, stack + sizeof stack, sizeof stack, 16, 0))
        return ::testing::AssertionFailure() << "no thread";
    OSResumeThread(&thread);
    if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return ::testing::AssertionFailure() << "the other thread did not finish";
    return ::testing::AssertionSuccess();
}

TEST_F(cMemBlockAllocationTest, BlockWithoutMemoryIsNotOpened) {
    cDynamicMemPool tolerant("Tolerant", 0x1000, 0x40, 1.0f);
    struct Case {
        cMemPool* pool;
        unsigned int size;  // 0, or more than the heap holds
        bool nested;        // inside a block of the same thread
    } cases[] = {{&pool, 0, false}, {&tolerant, 0x100000, false}, {&pool, 0, true}, {&tolerant, 0x100000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << (c.nested ? " nested" : ""));
        cDynamicMemAllocator& h = static_cast<cDynamicMemPool*>(c.pool)->Allocator();
        std::optional<cMemBlockAllocation> outer;
        if (c.nested) outer.emplace(c.pool, 64, 4, false);
        cMemBlockAllocation* open = c.nested ? &*outer : nullptr;
        {
            cMemBlockAllocation block(c.pool, c.size, 4, false);
            EXPECT_EQ(block.GetMemory(), nullptr);
            EXPECT_EQ(h.GetBlock(), open);  // the block in force is unchanged
            unsigned int used = h.GetUsedSize();
            void* p = h.Malloc(16, 4, __FILE__, __LINE__);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(h.GetUsedSize(), c.nested ? used : used + 20);
            h.Free(p);
            EXPECT_TRUE(Consistent(h));
        }
        EXPECT_EQ(h.GetBlock(), open);
    }
    // Nothing stays open, so another thread may open a block.
    OtherThreadResult r;
    r.pool = &pool;
    r.existing = nullptr;
    {
        cMemBlockAllocation none(&pool, 0, 4, false);
        ASSERT_TRUE(OpenBlockElsewhere(&r));
    }
    EXPECT_NE(r.memory, nullptr);
    EXPECT_TRUE(r.blockVisible);
}

TEST_F(cMemBlockAllocationTest, AllocationsBesideABlockOverExistingMemoryComeFromTheHeap) {
    char* tree;
    {
        cMemBlockAllocation build(&pool, 64, 4, false);
        tree = static_cast<char*>(Alloc(64));
    }
    memset(tree, 0x3C, 64);
    cMemBlockAllocation drop(tree, false);
    char* p = static_cast<char*>(Alloc(32));
    EXPECT_TRUE(p < tree || p >= tree + 64);
    EXPECT_EQ(tree[0], 0x3C);
    EXPECT_EQ(heap.GetUsedSize(), 68u + 36u);
}

TEST(cMemBlockAllocation, OpeningOnABumpAllocatorDoesNothing) {
    cStaticMemPool pool("StaticBlocks", 0x1000, 0);
    cMemBlockAllocation block(&pool, 64, 4, false);
    EXPECT_EQ(block.GetMemory(), nullptr);
    char* a = static_cast<char*>(pool.GetAllocator()->Malloc(8, 4, __FILE__, __LINE__));
    EXPECT_EQ(a, pool.GetAllocator()->GetStart());
}

TEST_F(cMemBlockAllocationTest, ASecondThreadCannotOpenABlockWhileAnotherIsOpen) {
    heap.SetThreadSafe(true);
    cMemBlockAllocation mine(&pool, 64, 4, false);
    ASSERT_NE(mine.GetMemory(), nullptr);

    unsigned int used = heap.GetUsedSize();
    OtherThreadResult r;
    r.pool = &pool;
    r.existing = mine.GetMemory();
    ASSERT_TRUE(OpenBlockElsewhere(&r));

    EXPECT_EQ(r.memory, nullptr);
    EXPECT_EQ(r.existingMemory, nullptr);
    EXPECT_FALSE(r.blockVisible);
    EXPECT_EQ(heap.GetUsedSize(), used + 20);  // only the other thread's own allocation
    EXPECT_FALSE(Inside(mine, r.allocation, 16));  // from the heap, not from my block
    EXPECT_TRUE(heap.Contains(r.allocation));
    // My block is untouched by the refused open and close.
    EXPECT_EQ(heap.GetBlock(), &mine);
    EXPECT_TRUE(Inside(mine, Alloc(8), 8));
    EXPECT_TRUE(Consistent(heap));
}

// --- Churn ---------------------------------------------------------------------------------------

struct LiveBlock {
    unsigned int size;
    unsigned int need;
    uint8_t fill;
};

// Random allocate/free with a full heap walk after every step; payloads carry a
// pattern that must survive until they are freed.
void ChurnHeap(uint32_t seed, unsigned int heapSize, unsigned int flags, int steps, unsigned int maxSize) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    cDynamicMemAllocator heap("Churn", heapSize, flags, 1.0f, nullptr);
    const char* lo = static_cast<const char*>(heap.GetStart());
    const char* hi = lo + heap.GetAllocatedSize();
    std::map<char*, LiveBlock> live;
    static const int kAlignments[] = {4, 8, 16, 32, 64};
    std::uniform_real_distribution<double> logSize(std::log(8.0), std::log(static_cast<double>(maxSize)));
    int failures = 0;

    auto check = [&](char* p, const LiveBlock& l) {
        for (unsigned int i = 0; i < l.size; ++i)
            if (static_cast<uint8_t>(p[i]) != static_cast<uint8_t>(l.fill + i)) return false;
        return true;
    };

    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        bool allocate = live.empty() || rng() % 100 < (live.size() < 60 ? 60u : 45u);
        if (allocate) {
            unsigned int size = static_cast<unsigned int>(std::exp(logSize(rng)));
            int alignment = kAlignments[rng() % 5];
            char* p = static_cast<char*>(heap.Malloc(size, alignment, "churn", step));
            if (!p) {
                ASSERT_TRUE(flags & 0x40) << "allocation of " << size << " failed";
                ++failures;
            } else {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
                ASSERT_TRUE(p >= lo && p + size <= hi);
                auto next = live.lower_bound(p);
                if (next != live.end()) {
                    ASSERT_LE(p + size, next->first) << "overlaps the next live block";
                }
                if (next != live.begin()) {
                    auto prev = std::prev(next);
                    ASSERT_LE(prev->first + prev->second.size, p) << "overlaps the previous live block";
                }
                unsigned int need = (size + alignment - 4 + 7) & ~7u;
                LiveBlock l{size, need, static_cast<uint8_t>(rng())};
                for (unsigned int i = 0; i < size; ++i) p[i] = static_cast<char>(l.fill + i);
                live[p] = l;
            }
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            ASSERT_TRUE(check(it->first, it->second)) << "payload of a live block changed";
            heap.Free(it->first);
            live.erase(it);
        }
        cStr fault;
        ASSERT_TRUE(heap.CheckInvariants(&fault)) << fault.Get();
        // Each block holds its request, and at most 8 spare bytes (a smaller rest is not split off).
        uint64_t least = 0;
        for (auto& [p, l] : live) least += l.need + 4;
        ASSERT_GE(heap.GetUsedSize(), least);
        ASSERT_LE(heap.GetUsedSize(), least + 8 * live.size());
    }
    for (auto& [p, l] : live) {
        ASSERT_TRUE(check(p, l));
        heap.Free(p);
    }
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    unsigned int one;
    EXPECT_EQ(heap.GetFreeBlocks(&one, 1), 1);
    EXPECT_EQ(one, heap.GetAllocatedSize() - 8);
    if (flags & 0x40) {
        EXPECT_GT(failures, 0) << "the small heap never ran out";
    }
}

TEST(cDynamicMemAllocatorChurn, RandomAllocateAndFreeKeepTheHeapConsistent) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) ChurnHeap(seed, 0x100000, 0, 2500, 8192);
}

TEST(cDynamicMemAllocatorChurn, ExhaustedTolerantHeapStaysConsistent) {
    for (uint32_t seed : {11u, 12u, 13u, 14u}) ChurnHeap(seed, 0x8000, 0x40, 2500, 4096);
}


// The placement rule stated plainly: blocks in a map by header offset, bins as
// lists walked from the head, a freed block put in front of the first block of
// its bin that is at least as large (at the head in bins below 32). Whatever
// the heap does to be fast, it must hand out the same addresses.
class PlacementModel {
public:
    PlacementModel(uintptr_t base, uint32_t heapSize) : m_base(base), m_end(heapSize - 4) {
        m_blocks[0] = {heapSize - 8, false};
        Add(0);
    }

    // Offset of the payload from the heap base, or -1 when the heap refuses.
    long Malloc(uint32_t size, uint32_t alignment) {
        uint32_t need = (size + alignment - 4 + 7) & ~7u;
        int bin = cDynamicMemAllocator::GetBinFromRequest(need);
        long t = -1;
        if (bin < 32 && !m_bins[bin].empty()) {
            t = m_bins[bin].front();
        } else if (m_hint >= 0 && IsFree(Next(m_hint)) && m_blocks[Next(m_hint)].size >= need) {
            t = Next(m_hint);
        } else if (!m_bins[bin].empty()) {
            for (uint32_t b : m_bins[bin])
                if (m_blocks[b].size >= need) {
                    t = b;
                    break;
                }
            if (t < 0) return -1;
        } else {
            for (int b = bin + 1; b < 96 && t < 0; ++b)
                if (!m_bins[b].empty()) t = m_bins[b].front();
            if (t < 0) return -1;
        }
        uint32_t at = static_cast<uint32_t>(t);
        Remove(at);
        Block& block = m_blocks[at];
        if (block.size >= need + 12) {
            uint32_t rest = at + need + 4;
            m_blocks[rest] = {block.size - need - 4, false};
            block.size = need;
            Add(rest);
        }
        block.free = false;
        m_hint = at;
        uintptr_t payload = m_base + at + 4;
        uintptr_t p = (payload + alignment - 1) / alignment * alignment;
        m_owner[static_cast<long>(p - m_base)] = at;
        return static_cast<long>(p - m_base);
    }

    void Free(long p) {
        uint32_t t = m_owner.at(p);
        m_owner.erase(p);
        m_hint = -1;
        uint32_t next = Next(t);
        if (IsFree(next)) {
            Remove(next);
            m_blocks[t].size += m_blocks[next].size + 4;
            m_blocks.erase(next);
        }
        auto it = m_blocks.find(t);
        if (it != m_blocks.begin() && std::prev(it)->second.free) {
            uint32_t prev = std::prev(it)->first;
            Remove(prev);
            m_blocks[prev].size += m_blocks[t].size + 4;
            m_blocks.erase(t);
            t = prev;
        }
        Add(t);
    }

private:
    struct Block {
        uint32_t size;
        bool free;
    };

    uint32_t Next(uint32_t t) { return t + m_blocks[t].size + 4; }
    bool IsFree(uint32_t t) { return t != m_end && m_blocks[t].free; }

    void Add(uint32_t t) {
        Block& block = m_blocks[t];
        block.free = true;
        int bin = cDynamicMemAllocator::GetBinFromFreeTag(block.size);
        std::list<uint32_t>& list = m_bins[bin];
        auto pos = list.begin();
        if (bin >= 32)
            while (pos != list.end() && m_blocks[*pos].size < block.size) ++pos;
        list.insert(pos, t);
    }

    void Remove(uint32_t t) { m_bins[cDynamicMemAllocator::GetBinFromFreeTag(m_blocks[t].size)].remove(t); }

    uintptr_t m_base;
    uint32_t m_end;  // the end sentinel's header
    std::map<uint32_t, Block> m_blocks;
    std::list<uint32_t> m_bins[96];
    std::map<long, uint32_t> m_owner;  // payload offset to its block
    long m_hint = -1;
};

// Seeded churn with sizes from a short list (long runs of equal sizes in the
// sorted bins) and from a wide spread (8-byte rests, the open-ended last bin),
// on a heap small enough to run out now and then.
TEST(cDynamicMemAllocatorChurn, AddressesFollowThePlacementRule) {
    static const uint32_t kCommon[] = {4, 36, 260, 300, 380, 1000, 1020, 5000, 50000};
    static const uint32_t kAlignments[] = {4, 8, 16, 32};
    for (uint32_t seed : {21u, 22u, 23u, 24u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        cDynamicMemAllocator heap("Placement", 0x60000, 0x40, 1.0f, nullptr);
        const uintptr_t base = reinterpret_cast<uintptr_t>(heap.GetStart());
        ASSERT_EQ(base % 16, 0u);
        PlacementModel model(base, heap.GetAllocatedSize());
        std::vector<long> live;
        int refused = 0;
        for (int step = 0; step < 6000; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            if (live.empty() || rng() % 100 < 55) {
                uint32_t size = rng() % 3 ? kCommon[rng() % 9] : 1 + rng() % (rng() % 4 ? 2000 : 120000);
                uint32_t alignment = kAlignments[rng() % 4];
                char* p = static_cast<char*>(heap.Malloc(size, static_cast<int>(alignment), "model", step));
                long expected = model.Malloc(size, alignment);
                ASSERT_EQ(p ? p - reinterpret_cast<char*>(base) : -1, expected) << "size " << size << " alignment " << alignment;
                if (p) {
                    memset(p, 0xA5, size);
                    live.push_back(expected);
                } else {
                    ++refused;
                }
            } else {
                size_t i = rng() % live.size();
                heap.Free(reinterpret_cast<char*>(base) + live[i]);
                model.Free(live[i]);
                live[i] = live.back();
                live.pop_back();
            }
            ASSERT_TRUE(Consistent(heap));
        }
        EXPECT_GT(refused, 0) << "the heap never ran out";
    }
}

}  // namespace
