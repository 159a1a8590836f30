// Memory pools: the ring, pointer lookup, names and value slots.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cMem.h"
#include "core/cMemPool.h"

namespace {

// Bitwise CRC-32 (IEEE 802.3), written independently of the table version.
uint32_t ReferenceCRC(const char* s, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<unsigned char>(s[i]);
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only when a one bit is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

TEST(cMemPool, GlobalPoolIsMadeOnceAndListedFirst) {
    cMemPool* global = cMemPool::GetGlobalPool();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(cMemPool::GetGlobalPool(), global);
    EXPECT_STREQ(global->GetName(), "Global");
    EXPECT_EQ(global->GetAllocator()->GetSize(), 0x6000u);
    EXPECT_EQ(cMemPool::s_pPoolList, global);
}

TEST(cMemPool, LongNamesKeepThirtyOneCharacters) {
    const char* name = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 characters
    cStaticMemPool pool(name, 256, 0);
    EXPECT_EQ(strlen(pool.GetName()), 31u);
    EXPECT_EQ(strncmp(pool.GetName(), name, 31), 0);
    // The checksum covers the name as kept, not as passed: the nine characters cut off do not
    // count.
    EXPECT_EQ(pool.GetNameCRC(), ReferenceCRC(name, 31));
    EXPECT_EQ(ReferenceCRC("123456789", 9), 0xCBF43926u);  // the reference itself is right
    // The allocator reports under the pool's own name buffer.
    EXPECT_EQ(pool.GetAllocator()->GetName(), pool.GetName());
    pool.SetName("Renamed");
    EXPECT_STREQ(pool.GetAllocator()->GetName(), "Renamed");
    EXPECT_EQ(pool.GetNameCRC(), ReferenceCRC("Renamed", 7));
}

TEST(cMemPool, ValueSlotsReplaceByKeyAndRefuseANinthKey) {
    cStaticMemPool pool("Values", 0, 0);
    int values[10];
    // Starts non-null so that the failed lookup below has to write the null itself.
    void* out = &values[0];
    EXPECT_FALSE(pool.GetValue(cGUID(1, 2), &out));
    EXPECT_EQ(out, nullptr);

    pool.SetValue(cGUID(1, 2), &values[0]);
    // Setting a key again must reuse its slot. If it took a second one, the keys 2 to 8 below
    // would no longer all fit into eight slots.
    pool.SetValue(cGUID(1, 2), &values[1]);
    ASSERT_TRUE(pool.GetValue(cGUID(1, 2), &out));
    EXPECT_EQ(out, &values[1]);

    for (uint32_t k = 2; k <= 8; ++k) pool.SetValue(cGUID(k, 0), &values[k]);
    // Key (1, 2) and the seven keys from the loop fill the eight slots, so this call is dropped
    // without a report and the stored values stay as they were.
    pool.SetValue(cGUID(9, 0), &values[9]);  // ninth distinct key
    EXPECT_FALSE(pool.GetValue(cGUID(9, 0), &out));
    for (uint32_t k = 2; k <= 8; ++k) {
        ASSERT_TRUE(pool.GetValue(cGUID(k, 0), &out)) << k;
        EXPECT_EQ(out, &values[k]);
    }
    ASSERT_TRUE(pool.GetValue(cGUID(1, 2), &out));
    EXPECT_EQ(out, &values[1]);
}

TEST(cMemPool, PointerLookupFindsTheFirstEnabledContainingPool) {
    cStaticMemPool outer("Outer", 4096, 0);
    char* carved = static_cast<char*>(outer.GetAllocator()->Malloc(1024, 16, __FILE__, __LINE__));
    cStaticMemPool inner("Inner", 0, 0);
    // Inner is made with size 0 and then given 1024 bytes inside outer's range, so an address
    // there belongs to both. Being declared later, inner is also destroyed first, while outer's
    // memory still exists.
    inner.GetAllocator()->AllocPoolMemory(1024, carved);

    EXPECT_EQ(cMemPool::GetPoolFromPtr(carved + 8), &outer);  // outer comes first in the ring
    outer.GetAllocator()->Enable(false);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(carved + 8), &inner);
    inner.GetAllocator()->Enable(false);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(carved + 8), nullptr);
    outer.GetAllocator()->Enable(true);
    // Outer is enabled again but excluded by 0x20, which alone must be enough for the lookup to
    // pass over it.
    outer.GetAllocator()->SetFlagsOnOff(0x20, 0);
    inner.GetAllocator()->Enable(true);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(carved + 8), &inner);

    int onStack = 0;
    EXPECT_EQ(cMemPool::GetPoolFromPtr(&onStack), nullptr);
}

TEST(cMemPool, RingKeepsCreationOrderAndSurvivesRemovals) {
    auto* a = new cStaticMemPool("RingA", 0, 0);
    auto* b = new cStaticMemPool("RingB", 0, 0);
    auto* c = new cStaticMemPool("RingC", 0, 0);
    EXPECT_EQ(a->Next(), b);
    EXPECT_EQ(b->Next(), c);
    EXPECT_EQ(c->Next(), cMemPool::s_pPoolList);  // newest sits just before the head
    // Removing the middle pool must join its two neighbours; the deletes after it take out the
    // rest and leave the global pool as head.
    delete b;
    EXPECT_EQ(a->Next(), c);
    delete a;
    delete c;
    EXPECT_EQ(cMemPool::s_pPoolList, cMemPool::GetGlobalPool());
}

// A pool object made in another pool goes back to it, whichever kind it is; the
// range it manages goes back to the main heap.
TEST(cMemPool, PoolDeletedInsideAPoolGoesBackToIt) {
    cDynamicMemPool outer("Outer", 0x4000, 0, 1.0f);
    const unsigned int start = outer.GetAllocator()->GetUsedSize();
#if !ENGINE_HOST_ALLOC
    // Read after outer has taken its own range, so only the ranges of the two inner pools can
    // change it.
    const unsigned int heapFree = cPlatformHeapFree(false);
#endif
    // The pool objects are placed inside outer, while the 0x1000 bytes each one manages come from
    // the main heap. Deleting them has to return memory to two different places.
    cMemPool* inner[] = {
        new (&outer, __FILE__, __LINE__) cDynamicMemPool("InnerDynamic", 0x1000, 0, 1.0f),
        new (&outer, __FILE__, __LINE__) cStaticMemPool("InnerStatic", 0x1000, 0),
    };
    for (cMemPool* pool : inner) {
        EXPECT_EQ(cMemPool::GetPoolFromPtr(pool), &outer);
        EXPECT_NE(pool->GetAllocator()->Malloc(100, 4, __FILE__, __LINE__), nullptr);
    }
    EXPECT_GT(outer.GetAllocator()->GetUsedSize(), start);
    for (cMemPool* pool : inner) delete pool;
    EXPECT_EQ(outer.GetAllocator()->GetUsedSize(), start);
    // Lookup goes by address range, not by live blocks, so the address of a deleted pool object
    // still belongs to outer.
    EXPECT_EQ(cMemPool::GetPoolFromPtr(inner[0]), &outer);
#if !ENGINE_HOST_ALLOC
    EXPECT_EQ(cPlatformHeapFree(false), heapFree);
#endif
}

TEST(cMemPool, OnFactoryDeletedClearsEveryPoolPointingAtIt) {
    cStaticMemPool p1("F1", 0, 0), p2("F2", 0, 0), p3("F3", 0, 0);
    cFactory* f = reinterpret_cast<cFactory*>(&p1);  // only compared, never used
    cFactory* other = reinterpret_cast<cFactory*>(&p2);
    p1.SetFactory(f);
    p2.SetFactory(other);
    p3.SetFactory(f);
    // p2 lies between the two matches and points elsewhere: the walk must leave it alone and must
    // not stop at the first match.
    cMemPool::OnFactoryDeleted(f);
    EXPECT_EQ(p1.GetFactory(), nullptr);
    EXPECT_EQ(p2.GetFactory(), other);
    EXPECT_EQ(p3.GetFactory(), nullptr);
}

struct PoolProbe {
    int value = 7;
};

TEST(cMemPool, PlacementNewAllocatesFromThePool) {
    cStaticMemPool pool("Placement", 1024, 0);
    // Never deleted: the probe has no destructor work, and its block goes away with the pool's
    // range.
    PoolProbe* p = new (&pool, __FILE__, __LINE__) PoolProbe;
    EXPECT_EQ(cMemPool::GetPoolFromPtr(p), &pool);
    EXPECT_EQ(p->value, 7);
}

// Holders outside every pool use the main heap, and their memory goes back to it.
TEST(cMemPool, MemoryOutsidePoolsUsesTheMainHeap) {
#if !ENGINE_HOST_ALLOC
    const unsigned int before = cPlatformHeapFree(false);
#endif
    void* p = cMemPool::AllocFrom(nullptr, 200, 16, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(p), nullptr);
    // No pool is passed in: the owner is worked out from the address, and an address in no pool
    // but inside the main heap goes back to that heap.
    cMemPool::FreeToOwner(p);
#if !ENGINE_HOST_ALLOC
    EXPECT_EQ(cPlatformHeapFree(false), before);
    // An address in no pool and in no heap (static storage) is left alone.
    static char outside[32];
    cMemPool::FreeToOwner(outside);
    EXPECT_EQ(cPlatformHeapFree(false), before);
#endif
}

TEST(cMemPool, BlocksOfDisabledPoolsGoBackToTheirOwnAllocator) {
    cDynamicMemPool pool("Disabled", 4096, 0, 1.0f);
    cMemAllocator* a = pool.GetAllocator();
    void* p = a->Malloc(100, 4, __FILE__, __LINE__);
    // Read before the pool is disabled, to compare with the use after the free.
    const unsigned int used = a->GetUsedSize();
    a->Enable(false);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(p), nullptr);
#if !ENGINE_HOST_ALLOC
    const unsigned int heapBefore = cPlatformHeapFree(false);
#endif
    // The plain lookup no longer sees this pool, yet the free must still find it. Taking the block
    // for main heap memory would hand that heap an address inside a larger block.
    cMemPool::FreeToOwner(p);
    EXPECT_LT(a->GetUsedSize(), used);
#if !ENGINE_HOST_ALLOC
    // An unchanged count shows that the block did not go to the main heap.
    EXPECT_EQ(cPlatformHeapFree(false), heapBefore);
#endif
}

}  // namespace
