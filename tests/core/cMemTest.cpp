// Raw allocation from the two console heaps.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/cMem.h"
#include "core/cMemAllocator.h"
#include "sdk/hostcontrol.h"

namespace {

// Checks allocation and release on the two platform heaps, where the flag true picks the aux heap
// in Mem1 and false the main heap in Mem2. A block has to be freed with the flag it was allocated
// with. Tests compare the free byte count before and after, or empty the report log, act, and read
// it again. Checks that depend on the real heaps are compiled only when ENGINE_HOST_ALLOC is off.
[[maybe_unused]] bool InMem1(const void* p) { return p >= host::Mem1Begin() && p < host::Mem1End(); }
// May go unused because its callers are compiled out when ENGINE_HOST_ALLOC is on.
[[maybe_unused]] bool InMem2(const void* p) { return p >= host::Mem2Begin() && p < host::Mem2End(); }

TEST(cPlatformMalloc, ZeroSizeGivesNullAndLogsNothing) {
    // Empties the log first, so that text left by earlier tests cannot fail the check below.
    host::TakeReportLog();
    EXPECT_EQ(cPlatformMalloc(0, 16, false, "Named"), nullptr);
    EXPECT_EQ(host::TakeReportLog(), "");
}

TEST(cPlatformMalloc, AlignmentIsRoundedUpToFour) {
    struct Case {
        int asked;
        // Alignments round up to a multiple of 4, not to a power of two: 6 becomes 8, but 20 stays
        // 20.
        uintptr_t honoured;
    } cases[] = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {6, 8}, {16, 16}, {20, 20}, {64, 64}};
    for (const Case& c : cases) {
        std::vector<void*> blocks;
        // Several in a row, so that a lucky start address does not hide a fault.
        for (int i = 0; i < 8; ++i) {
            void* p = cPlatformMalloc(3 + i, c.asked, false, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.honoured, 0u) << c.asked;
            blocks.push_back(p);
        }
        for (void* p : blocks) cPlatformFree(p, false, nullptr);
    }
}

TEST(cPlatformMalloc, HeapIsChosenByTheFlag) {
    void* aux = cPlatformMalloc(100, 16, true, nullptr);
    void* main = cPlatformMalloc(100, 16, false, nullptr);
#if !ENGINE_HOST_ALLOC
    EXPECT_TRUE(InMem1(aux));
    EXPECT_TRUE(InMem2(main));
    EXPECT_TRUE(cPlatformHeapContains(main, false));
    EXPECT_FALSE(cPlatformHeapContains(aux, false));
#endif
    cPlatformFree(aux, true, nullptr);
    cPlatformFree(main, false, nullptr);
}

#if !ENGINE_HOST_ALLOC
TEST(cPlatformMalloc, FreeGivesTheBytesBack) {
    const unsigned int before = cPlatformHeapFree(false);
    void* p = cPlatformMalloc(5000, 16, false, nullptr);
    // Says that at least 5000 bytes are gone; the block may cost more than was asked for.
    EXPECT_LT(cPlatformHeapFree(false), before - 5000 + 1);
    cPlatformFree(p, false, nullptr);
    EXPECT_EQ(cPlatformHeapFree(false), before);
}

TEST(cPlatformMalloc, NamedAllocationsAreLoggedInTheDevelopmentBuild) {
    host::TakeReportLog();
    void* p = cPlatformMalloc(100, 16, true, "Probe");
    // The report quotes the bytes remaining, so the count is read right after each call, before
    // anything else can change it.
    unsigned int after = cPlatformHeapFree(true);
    std::string alloc = host::TakeReportLog();
    cPlatformFree(p, true, "Probe");
    unsigned int freed = cPlatformHeapFree(true);
    std::string release = host::TakeReportLog();
    char expect[200];
    snprintf(expect, sizeof expect, "Alloc [     100] bytes from   Aux. Remaining [%8u]. Pool Probe.\n", after);
    EXPECT_EQ(alloc, expect);
    // The freed size is the block's size from its header: at least what was asked.
    EXPECT_THAT(release, testing::StartsWith("Freed ["));
    snprintf(expect, sizeof expect, "] bytes from   Aux. Remaining [%8u]. Pool Probe.\n", freed);
    EXPECT_THAT(release, testing::EndsWith(expect));
}

TEST(cPlatformMallocDeathTest, ExhaustionStopsNamingTheHeap) {
    // 200 * 1024 * 1024 is the 209715200 in the message. The failing call runs in a child process,
    // so the heaps here are not touched.
    EXPECT_DEATH(cPlatformMalloc(200u * 1024 * 1024, 16, false, nullptr),
                 "Failed to allocate \\[209715200\\] bytes from main heap\\. Remaining \\[[0-9]+\\].*cAssert_wii\\(42\\): veHalt");
    EXPECT_DEATH(cPlatformMalloc(30u * 1024 * 1024, 16, true, nullptr),
                 "Failed to allocate \\[31457280\\] bytes from aux heap");
}
#endif

TEST(cPlatformFree, NullDoesNothing) {
    // There is no result to compare: the test passes if both calls return, with and without a
    // name.
    cPlatformFree(nullptr, false, "Named");
    cPlatformFree(nullptr, true, nullptr);
}

// The raw heaps do no locking of their own; many threads at once must not corrupt them.
TEST(cPlatformMalloc, ConcurrentUseKeepsTheHeapConsistent) {
#if !ENGINE_HOST_ALLOC
    const unsigned int before = cPlatformHeapFree(false);
#endif
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::vector<void*> live;
            for (int i = 0; i < 5000; ++i) {
                // Sizes run from 16 to 527 and differ between threads: at i = 0, thread 3 asks for
                // 19 bytes.
                live.push_back(cPlatformMalloc(16 + (i * 37 + t) % 512, 16, false, nullptr));
                // Frees the oldest block once 17 are live, so that allocations and frees from all
                // the threads keep interleaving.
                if (live.size() > 16) {
                    cPlatformFree(live.front(), false, nullptr);
                    live.erase(live.begin());
                }
            }
            for (void* p : live) cPlatformFree(p, false, nullptr);
        });
    }
    // The free count below means something only once all threads have released their blocks.
    for (std::thread& th : threads) th.join();
#if !ENGINE_HOST_ALLOC
    EXPECT_EQ(cPlatformHeapFree(false), before);
#endif
}

TEST(cMemAllocator, PlatformMemoryComesFromTheAuxHeapWithEitherAuxFlag) {
    // Tries each flag alone and then both together; either one must be enough to pick the aux
    // heap.
    for (unsigned int flags : {0x100u, 0x400u, 0x500u}) {
        cFastMemAllocator a("AuxProbe", 1024, flags, nullptr);
#if !ENGINE_HOST_ALLOC
        EXPECT_TRUE(InMem1(a.GetStart())) << flags;
#endif
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a.GetStart()) % 16, 0u);
    }
    cFastMemAllocator mainAlloc("MainProbe", 1024, 0, nullptr);
#if !ENGINE_HOST_ALLOC
    EXPECT_TRUE(InMem2(mainAlloc.GetStart()));
#endif
}

}  // namespace
