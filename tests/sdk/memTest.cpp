// The expanded-heap stand-in: alignment, free accounting and merging.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "sdk/mem.h"

namespace {

// Runs allocations and frees against a heap built inside the fixture's own 64 KB array. Google
// Test constructs a new fixture for each test, so blocks a test leaves allocated cannot affect the
// next one. A negative alignment asks for a block from the top of the heap.
struct HeapFixture : testing::Test {
    alignas(32) unsigned char memory[64 * 1024];
    MEMHeapHandle heap = MEMCreateExpHeapEx(memory, sizeof memory, 0);
};

TEST_F(HeapFixture, AlignmentIsHonouredIncludingNonPowersOfTwo) {
    for (int align : {4, 8, 16, 20, 32, 64, 128}) {
        void* p = MEMAllocFromExpHeapEx(heap, 10, align);
        ASSERT_NE(p, nullptr);
        // Uses the remainder, not a bit mask, because 20 is not a power of two.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
        EXPECT_GE(MEMGetSizeForMBlockExpHeap(p), 10u);
    }
}

TEST_F(HeapFixture, FreeingEverythingRestoresTheFreeTotal) {
    const u32 initial = MEMGetTotalFreeSizeForExpHeap(heap);
    // The fixed seed repeats the same sequence on every run.
    std::mt19937 rng(7);
    std::vector<void*> live;
    for (int step = 0; step < 2000; ++step) {
        if (live.empty() || rng() % 3) {
            // Shifts of 0 to 4 give alignments 4, 8, 16, 32 and 64.
            int align = 4 << (rng() % 5);
            if (rng() % 4 == 0) align = -align;  // from the top
            void* p = MEMAllocFromExpHeapEx(heap, 1 + rng() % 700, align);
            if (p) {
                // Filling the whole reported size, not just the requested bytes, lets an overlap
                // damage neighbouring data and upset later steps.
                memset(p, 0xAB, MEMGetSizeForMBlockExpHeap(p));
                live.push_back(p);
            }
        } else {
            size_t i = rng() % live.size();
            MEMFreeToExpHeap(heap, live[i]);
            // Order in the list is irrelevant, so the last entry fills the gap.
            live[i] = live.back();
            live.pop_back();
        }
    }
    for (void* p : live) MEMFreeToExpHeap(heap, p);
    EXPECT_EQ(MEMGetTotalFreeSizeForExpHeap(heap), initial);
    // Everything merged again: one request of nearly the whole heap fits.
    EXPECT_NE(MEMAllocFromExpHeapEx(heap, initial - 64, 16), nullptr);
}

TEST_F(HeapFixture, TooLargeRequestFails) {
    EXPECT_EQ(MEMAllocFromExpHeapEx(heap, sizeof memory, 4), nullptr);
    EXPECT_EQ(MEMAllocFromExpHeapEx(heap, 0, 4), nullptr);
}

TEST_F(HeapFixture, TopAllocationComesFromTheHighEnd) {
    void* low = MEMAllocFromExpHeapEx(heap, 64, 4);
    void* high = MEMAllocFromExpHeapEx(heap, 64, -4);
    ASSERT_TRUE(low && high);
    EXPECT_GT(high, low);
    // The 64-byte block may have at most 192 bytes above it.
    EXPECT_GE(reinterpret_cast<unsigned char*>(high), memory + sizeof memory - 256);
}

}  // namespace
