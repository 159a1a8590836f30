// Linked lists with pool-backed node allocators, and the small algorithms.
#include <gtest/gtest.h>

#include <vector>

#include "core/cAlgorithm.h"
#include "core/cList.h"
#include "core/cMemPool.h"

namespace {

// A subsystem-style allocator class: stateless, forwarding to one static pool;
// the test can make it run dry.
struct TestAllocator {
    // Static because the list names the allocator only as a type, so a test has no instance to
    // configure. It must point at a live pool before a list takes its first node, and stay set
    // until the last list is gone.
    static cMemPool* s_pool;
    static bool s_dry;
    void* Alloc(int size, int alignment) {
        // Null here is how AddToFront is made to fail. Free does not look at the flag, so nodes
        // taken earlier can still go back while the allocator is dry.
        if (s_dry) return nullptr;
        return s_pool->GetAllocator()->Malloc(static_cast<unsigned int>(size), alignment, __FILE__, __LINE__);
    }
    void Free(void* p) {
        if (p) s_pool->GetAllocator()->Free(p);
    }
};
cMemPool* TestAllocator::s_pool = nullptr;
bool TestAllocator::s_dry = false;

typedef cList<int, TestAllocator> IntList;

// Follows the forward links only, so it gives the order front to back and an empty vector for an
// empty list. Broken pPrev links would not show here and need their own checks.
std::vector<int> Values(const IntList& list) {
    std::vector<int> out;
    for (IntList::cIterator it = list.First(); it; ++it) out.push_back(*it);
    return out;
}

class cListPool : public ::testing::Test {
protected:
    void SetUp() override {
        TestAllocator::s_pool = &pool;
        TestAllocator::s_dry = false;
        // Read after the pool is built, so anything the pool counts as used from the start is part
        // of the baseline.
        empty = pool.GetAllocator()->GetUsedSize();
    }
    void TearDown() override {
        // Lists are locals of the test bodies, so their destructors have already run here. They
        // needed s_pool to free their nodes, which is why it is cleared only afterwards.
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), empty);  // every node went back
        TestAllocator::s_pool = nullptr;
    }
    cDynamicMemPool pool{"ListTest", 1u << 16, 0, 1.0f};
    unsigned int empty = 0;
};

TEST_F(cListPool, FirstNodeIsHeadAndTail) {
    IntList list;
    EXPECT_FALSE(list.First());
    ASSERT_TRUE(list.AddToFront(5));
    EXPECT_EQ(list.First(), list.Last());
    EXPECT_EQ(list.GetCount(), 1);
    // Maps the node's address back to its pool, which shows that the memory came through
    // TestAllocator.
    EXPECT_EQ(cMemPool::GetPoolFromPtr(list.First().GetNode()), &pool);
    list.Remove(list.First());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.First());
    EXPECT_FALSE(list.Last());
}

TEST_F(cListPool, AddToFrontStacksAndRemoveRelinks) {
    IntList list;
    for (int v : {1, 2, 3, 4}) ASSERT_TRUE(list.AddToFront(v));
    EXPECT_EQ(Values(list), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(*list.Last(), 1);

    list.Remove(list.First());  // the head: its successor takes over
    EXPECT_EQ(Values(list), (std::vector<int>{3, 2, 1}));
    // The new head must not keep a link to the freed node.
    EXPECT_FALSE(list.First().GetNode()->pPrev);

    IntList::cIterator mid = list.First();
    ++mid;
    list.Remove(mid);
    EXPECT_EQ(Values(list), (std::vector<int>{3, 1}));
    // With 2 gone from 3, 2, 1, the nodes of 3 and 1 must point at each other in both directions.
    EXPECT_EQ(list.First().GetNode()->pNext, list.Last().GetNode());
    EXPECT_EQ(list.Last().GetNode()->pPrev, list.First().GetNode());

    list.Remove(list.Last());  // the tail
    EXPECT_EQ(Values(list), (std::vector<int>{3}));
    EXPECT_EQ(list.First(), list.Last());
    EXPECT_EQ(list.GetCount(), 1);
    // The destructor frees the rest (checked in TearDown).
}

TEST_F(cListPool, NoNodeLeavesTheListUnchanged) {
    IntList list;
    ASSERT_TRUE(list.AddToFront(1));
    ASSERT_TRUE(list.AddToFront(2));
    // From here on the list asks for nodes in vain: count, order and tail must stay as the two
    // successful adds left them.
    TestAllocator::s_dry = true;
    EXPECT_FALSE(list.AddToFront(3));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Values(list), (std::vector<int>{2, 1}));
    EXPECT_EQ(*list.Last(), 1);

    IntList none;
    EXPECT_FALSE(none.AddToFront(3));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_FALSE(none.First());
    EXPECT_FALSE(none.Last());
    TestAllocator::s_dry = false;
}

// --- small algorithms -----------------------------------------------------------------

struct Kern {
    unsigned short ch;
    short amount;
};
// The key is a character code; codes compare unsigned against the 16-bit field.
struct KernCompare {
    // The key comes first: negative means it sorts before the record. The cast keeps 0xFF00 at
    // 65280, above 0x0100, where a signed 16-bit reading would make it negative and send the
    // search the wrong way.
    static int Compare(wchar_t key, const Kern& k) {
        unsigned int a = static_cast<unsigned short>(key);
        return a < k.ch ? -1 : a > k.ch ? 1 : 0;
    }
};

TEST(cBinarySearch, FindsMatchesAndReportsAbsenceWithNull) {
    // Ascending by ch, as a binary search needs.
    const Kern kerns[] = {{0x0041, 1}, {0x0043, 2}, {0x0045, 3}, {0x0100, 4}, {0xFF00, 5}};
    struct Case {
        wchar_t key;
        int count;
        int found;  // amount of the record found, 0 for none
    };
    // The misses lie below the first code, between two codes and above the last. A count of 1
    // hides 0x0043 although it is in the array, and counts of 0 and -3 find nothing.
    const Case cases[] = {
        {0x0041, 5, 1}, {0x0045, 5, 3}, {0xFF00, 5, 5}, {0x0100, 5, 4}, {0x0040, 5, 0}, {0x0044, 5, 0},
        {0xFFFF, 5, 0}, {0x0041, 1, 1}, {0x0043, 1, 0}, {0x0041, 0, 0}, {0x0041, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        const Kern* k = cBinarySearch(c.key, kerns, c.count, KernCompare());
        if (c.found) {
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(k->amount, c.found);
        } else {
            EXPECT_EQ(k, nullptr);
        }
    }
    EXPECT_EQ(cBinarySearch(wchar_t(0x41), static_cast<const Kern*>(nullptr), 0, KernCompare()), nullptr);
}

TEST(cSwap, ExchangesValuesAndLeavesASelfSwapAlone) {
    int a = 1, b = 2;
    cSwap(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    cSwap(a, a);
    EXPECT_EQ(a, 2);

    std::vector<int> x{1, 2}, y{3};
    cSwap(x, y);
    EXPECT_EQ(x, (std::vector<int>{3}));
    EXPECT_EQ(y, (std::vector<int>{1, 2}));
    // A vector swapped with itself must keep its contents, which a swap built on moves could lose.
    cSwap(y, y);
    EXPECT_EQ(y, (std::vector<int>{1, 2}));
}

TEST(cLess, OrdersByLessThan) {
    struct Blip {
        float key;
        bool operator<(const Blip& o) const { return key < o.key; }
    };
    // Blip has no operator but less-than, so cLess may rely on nothing else; equal keys must give
    // false both ways round.
    cLess<Blip> less;
    EXPECT_TRUE(less(Blip{1.0f}, Blip{2.0f}));
    EXPECT_FALSE(less(Blip{2.0f}, Blip{1.0f}));
    EXPECT_FALSE(less(Blip{2.0f}, Blip{2.0f}));
}

}  // namespace
