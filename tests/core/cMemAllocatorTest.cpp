// Allocator base: sizes, flags, failure reports; the bump allocator.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cDynamicMemAllocator.h"
#include "core/cMemAllocator.h"

namespace {

// Builds small allocators on the stack and checks the sizes, flags and addresses they report,
// mostly through the bump allocator and in two tests through the heap one too. A null memory
// argument makes an allocator get its own range, while a pointer makes it use the caller's buffer.
// Each bump request moves a position forward through the range; Reset puts it back to the start.
// Flag 0x40 turns running out of room from a fatal report into a null result, so tests that go on
// after exhaustion set it.
TEST(cMemAllocator, NominalSizeAndCapacityFollowScaleAndFlags) {
    // The nominal size is the request rounded down to a multiple of 256; the capacity is that
    // times the scale, rounded down to a multiple of 32. So 1000 gives 768, and 768 * 1.5 = 1152
    // already fits. Flag 0x10 leaves the scale out, and 255 rounds down to nothing.
    struct Case {
        unsigned int size;
        unsigned int flags;
        float scale;
        unsigned int nominal;
        unsigned int capacity;
    } cases[] = {
        {1000, 0, 1.0f, 768, 768},
        {1000, 0, 1.5f, 768, 1152},
        {1000, 0x10, 1.5f, 768, 768},
        {1100, 0, 1.3f, 1024, 1312},  // 1331.2 truncated to 1331, then down to a multiple of 32
        {255, 0, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        cDynamicMemAllocator a("Sizes", c.size, c.flags, c.scale, nullptr);
        EXPECT_EQ(a.GetSize(), c.nominal) << c.size << " " << c.scale;
        EXPECT_EQ(a.GetAllocatedSize(), c.capacity) << c.size << " " << c.scale;
        // The scale is used up during construction: it reads 1 afterwards even where 1.5 was
        // passed.
        EXPECT_EQ(a.GetSizeScale(), 1.0f);
    }
}

TEST(cMemAllocator, CallerMemoryIsMarkedAndNeverFreed) {
    alignas(16) static unsigned char memory[512];
    memset(memory, 0x5A, sizeof memory);
    cFastMemAllocator a("Caller", 512, 0, memory);
    EXPECT_EQ(a.GetStart(), memory);
    // The flags passed in were 0, so the allocator set this bit itself on being given a buffer.
    EXPECT_TRUE(a.GetFlags() & 0x4);
    ASSERT_NE(a.Malloc(40, 4, __FILE__, __LINE__), nullptr);
    a.FreePoolMemory();
    EXPECT_EQ(a.GetStart(), nullptr);
    EXPECT_EQ(a.GetAllocatedSize(), 0u);
    EXPECT_EQ(a.GetUsedSize(), 0u) << "a pool listed after its memory went back uses none";
    // Giving it a new range afterwards works.
    a.AllocPoolMemory(256, memory);
    EXPECT_EQ(a.Malloc(16, 4, __FILE__, __LINE__), memory);
}

TEST(cMemAllocator, ContainsIsFalseWhileDisabledOrExcluded) {
    cFastMemAllocator a("Lookup", 256, 0, nullptr);
    const char* inside = static_cast<const char*>(a.GetStart()) + 10;
    EXPECT_TRUE(a.Contains(inside));
    EXPECT_FALSE(a.Contains(static_cast<const char*>(a.GetStart()) + 256));
    a.Enable(false);
    EXPECT_FALSE(a.IsEnabled());
    EXPECT_FALSE(a.Contains(inside));
    a.Reset();  // Reset enables again
    EXPECT_TRUE(a.Contains(inside));
    // 0x20 hides the range from lookup although the allocator stays enabled.
    a.SetFlagsOnOff(0x20, 0);
    EXPECT_FALSE(a.Contains(inside));
}

TEST(cMemAllocator, ThreadSafeFlagFollowsTheSetter) {
    cFastMemAllocator a("Safe", 256, 0, nullptr);
    EXPECT_FALSE(a.IsThreadSafe());
    a.SetThreadSafe(true);
    EXPECT_TRUE(a.IsThreadSafe());
    EXPECT_NE(a.Malloc(8, 4, __FILE__, __LINE__), nullptr);  // takes the (recursive) lock
    a.SetThreadSafe(false);
    EXPECT_FALSE(a.IsThreadSafe());
}

TEST(cFastMemAllocator, BumpsByTheAlignedSize) {
    cFastMemAllocator a("Bump", 1024, 0, nullptr);
    char* start = static_cast<char*>(a.GetStart());
    char* p = static_cast<char*>(a.Malloc(5, 4, __FILE__, __LINE__));
    char* q = static_cast<char*>(a.Malloc(5, 4, __FILE__, __LINE__));
    EXPECT_EQ(p, start);
    EXPECT_EQ(q - p, 8);
    EXPECT_EQ(a.GetUsedSize(), 16u);
    // Alignment 12 (not a power of two): the start rounds up to a multiple of 12
    // and the size 6 rounds up to 12.
    char* r = static_cast<char*>(a.Malloc(6, 12, __FILE__, __LINE__));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 12, 0u);
    char* s = static_cast<char*>(a.Malloc(1, 4, __FILE__, __LINE__));
    EXPECT_EQ(s - r, 12);
    // A request for zero bytes takes no space, which the used size checked below relies on.
    EXPECT_EQ(a.Malloc(0, 4, __FILE__, __LINE__), nullptr);
    a.Free(p);
    // Freeing a single block gives nothing back. Use runs from the start of the range to the end
    // of the last block, so it includes the gap skipped to reach a multiple of 12.
    EXPECT_EQ(a.GetUsedSize(), static_cast<unsigned int>(s + 4 - start));
    a.Reset();
    EXPECT_EQ(a.Malloc(1, 4, __FILE__, __LINE__), start);
}

TEST(cFastMemAllocator, SmallAlignmentsCountAsFour) {
    cFastMemAllocator a("Bump", 256, 0, nullptr);
    char* p = static_cast<char*>(a.Malloc(1, 1, __FILE__, __LINE__));
    char* q = static_cast<char*>(a.Malloc(1, 0, __FILE__, __LINE__));
    EXPECT_EQ(q - p, 4);
}

TEST(cFastMemAllocator, ExhaustionWithToleranceReturnsNull) {
    cFastMemAllocator a("Tolerant", 256, 0x40, nullptr);
    EXPECT_NE(a.Malloc(200, 4, __FILE__, __LINE__), nullptr);
    // 200 + 100 passes 256. The refusal must leave the position at 200, or the last 56 bytes would
    // not fit.
    EXPECT_EQ(a.Malloc(100, 4, __FILE__, __LINE__), nullptr);
    EXPECT_NE(a.Malloc(56, 4, __FILE__, __LINE__), nullptr);  // exactly what is left
}

TEST(cFastMemAllocatorDeathTest, ExhaustionStopsWithTheReport) {
    cFastMemAllocator a("Tiny", 256, 0, nullptr);
    a.Malloc(16, 4, "first.cpp", 1);
    // The free total is 256 - 16 = 240. The death test runs the failing call in a child process,
    // so this one carries on.
    EXPECT_DEATH(a.Malloc(300, 4, "file.cpp", 12),
                 "\n\nMemory allocation failed: file\\.cpp\\( 12 \\) : 300 bytes\\. From: \\[Tiny\\]\\. Total free \\[240\\]\n\n");
}

TEST(cFastMemAllocatorDeathTest, WithoutMemoryEveryAllocationFails) {
    cFastMemAllocator a("Empty", 0, 0, nullptr);
    EXPECT_DEATH(a.Malloc(4, 4, "x.cpp", 3), "x\\.cpp\\( 3 \\) : 4 bytes\\. From: \\[Empty\\]\\. Total free \\[0\\]");
}

TEST(cMemAllocator, CallocClearsAndFailsOnOverflow) {
    cFastMemAllocator a("Calloc", 512, 0x40, nullptr);
    unsigned char* p = static_cast<unsigned char*>(a.Malloc(64, 4, __FILE__, __LINE__));
    // Dirties the block so that the zeros found after the reset can only come from Calloc, which
    // gets the same address again.
    memset(p, 0xFF, 64);
    a.Reset();
    unsigned char* q = static_cast<unsigned char*>(a.Calloc(16, 4, 4, __FILE__, __LINE__));
    ASSERT_EQ(q, p);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(q[i], 0) << i;
    // Out of room: null, and nothing behind the used part is cleared.
    memset(p + 64, 0xEE, 16);
    EXPECT_EQ(a.Calloc(100, 100, 4, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(p[64], 0xEE);
    // count * size wraps to 16 in 32 bits: must fail, not hand out 16 bytes.
    EXPECT_EQ(a.Calloc(0x10000001u, 16, 4, __FILE__, __LINE__), nullptr);
    // Neither failed request moved the position past the first 64 bytes.
    EXPECT_EQ(a.GetUsedSize(), 64u);
}

}  // namespace

namespace {

// A disabled allocator lends its range to other pools: it hands out nothing, of
// either kind, until a reset enables it again.
TEST(cMemAllocator, ADisabledAllocatorRefusesUntilReset) {
    cFastMemAllocator fast("Fast", 1024, 0, nullptr);
    cDynamicMemAllocator heap("Heap", 1024, 0, 1.0f, nullptr);
    cMemAllocator* allocators[] = {&fast, &heap};
    for (cMemAllocator* a : allocators) {
        a->Enable(false);
        // Neither allocator has flag 0x40, yet this returns null quietly: being disabled is not
        // treated as running out of room.
        EXPECT_EQ(a->Malloc(16, 4, __FILE__, __LINE__), nullptr) << a->GetName();
        EXPECT_EQ(a->Calloc(2, 8, 4, __FILE__, __LINE__), nullptr) << a->GetName();
        EXPECT_EQ(a->GetUsedSize(), 0u) << a->GetName();
        a->Reset();
        void* p = a->Malloc(16, 4, __FILE__, __LINE__);
        EXPECT_NE(p, nullptr) << a->GetName();
        EXPECT_GE(static_cast<char*>(p), static_cast<char*>(a->GetStart())) << a->GetName();
    }
}

}  // namespace
