// Refused allocations are counted once each, per allocator and for the whole
// program; each allocator keeps the most it had in use; pools list both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/cDynamicMemAllocator.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "core/cStr.h"

namespace {

constexpr unsigned int kTolerate = cMemAllocator::kTolerateFailure;

// One request and whether it is refused for want of room.
enum class Op { kMalloc, kCalloc };
struct Request {
    Op op;
    unsigned int a;  // size, or count for calloc
    unsigned int b;  // element size for calloc
    bool refused;
};

void* Run(cMemAllocator& alloc, const Request& r) {
    return r.op == Op::kMalloc ? alloc.Malloc(r.a, 4, __FILE__, __LINE__)
                               : alloc.Calloc(r.a, r.b, 4, __FILE__, __LINE__);
}

void ExpectEachRefusalCountedOnce(cMemAllocator& alloc, const std::vector<Request>& requests) {
    const unsigned int totalBefore = cMemAllocator::GetTotalRefusedCount();
    unsigned int refused = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "request " << i);
        void* p = Run(alloc, requests[i]);
        EXPECT_EQ(p == nullptr, requests[i].refused);
        if (requests[i].refused) ++refused;
        EXPECT_EQ(alloc.GetRefusedCount(), refused);
    }
    EXPECT_EQ(cMemAllocator::GetTotalRefusedCount() - totalBefore, refused);
}

TEST(cMemRefusal, BumpAllocatorCountsEachRefusedRequestOnce) {
    cFastMemAllocator alloc("Refusals", 256, kTolerate, nullptr);  // 256 bytes of room
    ExpectEachRefusalCountedOnce(alloc, {
        {Op::kMalloc, 200, 0, false},
        {Op::kMalloc, 100, 0, true},            // 300 > 256
        {Op::kMalloc, 56, 0, false},            // ends exactly at 256
        {Op::kMalloc, 1, 0, true},              // full
        {Op::kCalloc, 0x10000, 0x10000, true},  // the product overflows 32 bits
        {Op::kCalloc, 2, 100, true},            // refused by the malloc it makes: once
    });
    EXPECT_EQ(alloc.GetPeakUsedSize(), 256u);
}

TEST(cMemRefusal, HeapAllocatorCountsEachRefusedRequestOnce) {
    cDynamicMemAllocator alloc("Refusals", 4096, kTolerate, 1.0f, nullptr);
    ExpectEachRefusalCountedOnce(alloc, {
        {Op::kMalloc, 0xFFFFFF00u, 0, true},  // larger than any block can be
        {Op::kMalloc, 1000, 0, false},
        {Op::kMalloc, 4000, 0, true},         // more than the rest of the range
        {Op::kCalloc, 0x20000, 0x10000, true},
        {Op::kCalloc, 4, 1000, true},
        {Op::kMalloc, 1000, 0, false},
    });
}

TEST(cMemRefusal, QuietRefusalsOfADisabledAllocatorAndEmptyRequestsAreNotCounted) {
    cFastMemAllocator fast("Disabled", 256, kTolerate, nullptr);
    cDynamicMemAllocator heap("Disabled", 4096, kTolerate, 1.0f, nullptr);
    const unsigned int totalBefore = cMemAllocator::GetTotalRefusedCount();
    for (cMemAllocator* a : {static_cast<cMemAllocator*>(&fast), static_cast<cMemAllocator*>(&heap)}) {
        EXPECT_EQ(a->Malloc(0, 4, __FILE__, __LINE__), nullptr);
        a->Enable(false);
        EXPECT_EQ(a->Malloc(16, 4, __FILE__, __LINE__), nullptr);
        EXPECT_EQ(a->GetRefusedCount(), 0u);
        EXPECT_EQ(a->GetPeakUsedSize(), 0u);
    }
    EXPECT_EQ(cMemAllocator::GetTotalRefusedCount(), totalBefore);
}

TEST(cMemRefusal, PeakOfTheBumpAllocatorOutlivesItsReset) {
    cFastMemAllocator alloc("Peak", 1024, 0, nullptr);
    alloc.Malloc(100, 4, __FILE__, __LINE__);
    alloc.Malloc(10, 16, __FILE__, __LINE__);  // starts at 112, ends at 128
    EXPECT_EQ(alloc.GetPeakUsedSize(), 128u);
    alloc.Reset();
    EXPECT_EQ(alloc.GetUsedSize(), 0u);
    alloc.Malloc(64, 4, __FILE__, __LINE__);
    EXPECT_EQ(alloc.GetPeakUsedSize(), 128u);
    alloc.Malloc(100, 4, __FILE__, __LINE__);
    EXPECT_EQ(alloc.GetPeakUsedSize(), 164u);
}

// Random allocations and frees: after every step the peak is the most the heap has
// reported in use at any step so far, and the heap stays whole.
TEST(cMemRefusal, HeapPeakIsTheMostEverInUseUnderChurn) {
    // A fixed range of seeds, so that a failure comes back on every run.
    for (unsigned int seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        cDynamicMemAllocator alloc("Churn", 0x10000, kTolerate, 1.0f, nullptr);
        std::vector<void*> live;
        unsigned int most = 0;
        for (int step = 0; step < 3000; ++step) {
            if (live.empty() || rng() % 100 < 55) {
                const unsigned int size = 1 + rng() % (rng() % 8 == 0 ? 6000 : 200);
                if (void* p = alloc.Malloc(size, 4 << (rng() % 3), __FILE__, __LINE__)) live.push_back(p);
            } else {
                const size_t i = rng() % live.size();
                alloc.Free(live[i]);
                live[i] = live.back();
                live.pop_back();
            }
            if (alloc.GetUsedSize() > most) most = alloc.GetUsedSize();
            ASSERT_EQ(alloc.GetPeakUsedSize(), most) << "step " << step;
            cStr fault;
            ASSERT_TRUE(alloc.CheckInvariants(&fault)) << "step " << step;
        }
        for (void* p : live) alloc.Free(p);
        EXPECT_EQ(alloc.GetUsedSize(), 0u);
        EXPECT_EQ(alloc.GetPeakUsedSize(), most);
        EXPECT_GT(most, 0x8000u);  // the churn did fill the heap a good way
    }
}

const cMemPoolUse* Find(const std::vector<cMemPoolUse>& list, const char* name) {
    for (const cMemPoolUse& u : list)
        if (strcmp(u.name, name) == 0) return &u;
    return nullptr;
}

std::vector<cMemPoolUse> ListAll() {
    const int n = cMemPool::ListPools(nullptr, 0);
    std::vector<cMemPoolUse> list(static_cast<size_t>(n));
    EXPECT_EQ(cMemPool::ListPools(list.data(), n), n);
    return list;
}

TEST(cMemRefusal, PoolsAreListedWithSizePeakUseAndRefusals) {
    auto* bump = new cStaticMemPool("ListedBump", 1024, kTolerate);
    auto* heap = new cDynamicMemPool("ListedHeap", 8192, kTolerate, 1.0f);
    bump->Allocator().Malloc(100, 4, __FILE__, __LINE__);
    bump->Allocator().Malloc(28, 4, __FILE__, __LINE__);
    EXPECT_EQ(bump->Allocator().Malloc(1000, 4, __FILE__, __LINE__), nullptr);  // 1128 > 1024
    void* p = heap->Allocator().Malloc(1000, 4, __FILE__, __LINE__);
    heap->Allocator().Free(p);
    EXPECT_EQ(heap->Allocator().Malloc(9000, 4, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(heap->Allocator().Malloc(8192, 4, __FILE__, __LINE__), nullptr);

    std::vector<cMemPoolUse> list = ListAll();
    const cMemPoolUse* b = Find(list, "ListedBump");
    const cMemPoolUse* h = Find(list, "ListedHeap");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_LT(b, h);  // creation order
    EXPECT_EQ(b->size, 1024u);
    EXPECT_EQ(b->used, 128u);
    EXPECT_EQ(b->peak, 128u);
    EXPECT_EQ(b->refused, 1u);
    EXPECT_EQ(h->size, 8192u);
    EXPECT_EQ(h->used, 0u);
    // The block of 1000 bytes with its header, rounded to 8: a little more than 1000.
    EXPECT_GE(h->peak, 1004u);
    EXPECT_LE(h->peak, 1040u);
    EXPECT_EQ(h->refused, 2u);

    delete heap;
    list = ListAll();
    EXPECT_NE(Find(list, "ListedBump"), nullptr);
    EXPECT_EQ(Find(list, "ListedHeap"), nullptr);
    delete bump;
}

TEST(cMemRefusal, ListingFillsNoMoreThanAskedAndAnswersTheWholeCount) {
    cStaticMemPool pool("ListedOnce", 256, 0);
    const int n = cMemPool::ListPools(nullptr, 0);
    ASSERT_GE(n, 2);  // the global pool and this one
    std::vector<cMemPoolUse> list(static_cast<size_t>(n));
    memset(list.data(), 0x5A, list.size() * sizeof(cMemPoolUse));
    EXPECT_EQ(cMemPool::ListPools(list.data(), 1), n);
    EXPECT_STREQ(list[0].name, "Global");  // the ring starts at the global pool
    const unsigned char* second = reinterpret_cast<const unsigned char*>(&list[1]);
    for (size_t i = 0; i < sizeof(cMemPoolUse); ++i) ASSERT_EQ(second[i], 0x5A) << "byte " << i;
}

}  // namespace
