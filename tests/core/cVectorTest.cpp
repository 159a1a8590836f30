// Growable vectors on the main heap: the growth rule, copies and element lifetimes.
#include <gtest/gtest.h>

#include "core/cMem.h"
#include "core/cMemPool.h"
#include "core/cVector.h"

namespace {

// Checks a growable vector from outside, through its size, its capacity, the address of its block,
// the free total of the main heap and a count of live elements. Counted supplies that count: both
// constructors raise s_live and the destructor lowers it, so a missed or doubled destruction
// leaves the total off. Tests that use it zero s_live first and let their vectors die in an inner
// scope, so the last check for 0 runs after the destructors.
struct Counted {
    int v;
    static int s_live;
    Counted(int x) : v(x) { ++s_live; }
    Counted(const Counted& o) : v(o.v) { ++s_live; }
    Counted& operator=(const Counted& o) = default;
    // The volatile store keeps the write to a dying object from being dropped, so a read of a
    // destroyed element can show up as -1.
    ~Counted() {
        *const_cast<volatile int*>(&v) = -1;
        --s_live;
    }
};
int Counted::s_live = 0;

TEST(cVector, CapacityGrowsFromSizeRoundedToFourPlusHalf) {
    // Worked by hand: round n up to a multiple of 4, add half of that.
    struct Step {
        int size;
        int capacity;
    };
    // The odd entries are the adds that find the block full: the 7th rounds to 8 and gets 8 + 4 =
    // 12, the 25th rounds to 28 and gets 28 + 14 = 42.
    const Step steps[] = {{1, 6},   {6, 6},   {7, 12},  {12, 12}, {13, 24},
                          {24, 24}, {25, 42}, {42, 42}, {43, 66}, {66, 66}};
    cVector<int> v;
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(v.GetCapacity(), 0);
    EXPECT_EQ(v.GetData(), nullptr);
    int next = 0;
    for (const Step& s : steps) {
        while (v.GetSize() < s.size) v.Add(next++);
        EXPECT_EQ(v.GetCapacity(), s.capacity) << "size " << s.size;
    }
    for (int i = 0; i < v.GetSize(); ++i) ASSERT_EQ(v[i], i);
}

TEST(cVector, BlockMovesOnlyWhenItGrows) {
    cVector<int> v;
    v.Add(1);
    int* block = v.GetData();
    for (int i = 2; i <= 6; ++i) v.Add(i);
    EXPECT_EQ(v.GetData(), block);
    v.Add(7);
    EXPECT_NE(v.GetData(), block);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(v[i], i + 1);
}

TEST(cVector, MemoryIsOnTheMainHeapAndReturnsThere) {
    unsigned int before = cPlatformHeapFree(false);
    {
        cVector<int> v;
        for (int i = 0; i < 100; ++i) v.Add(i);
        EXPECT_EQ(cMemPool::GetPoolFromPtr(v.GetData()), nullptr);
        EXPECT_TRUE(cPlatformHeapContains(v.GetData(), false));
        v.RemoveAll();
        EXPECT_EQ(v.GetData(), nullptr);
        EXPECT_EQ(v.GetCapacity(), 0);
        EXPECT_TRUE(v.IsEmpty());
        // Leaves a block for the destructor to free, so the heap check covers that path as well as
        // RemoveAll.
        v.Add(3);
    }
    EXPECT_EQ(cPlatformHeapFree(false), before);
}

TEST(cVector, ElementsAreCopiedAndDestroyedOnce) {
    Counted::s_live = 0;
    {
        cVector<Counted> v;
        for (int i = 0; i < 13; ++i) v.Add(Counted(i));  // two moves of the block
        EXPECT_EQ(Counted::s_live, 13);
        v.Add(v[0]);  // one of our own elements, while the block moves
        EXPECT_EQ(v[13].v, 0);
        v.Add(v[5]);  // and while it stays
        EXPECT_EQ(v[14].v, 5);
        EXPECT_EQ(Counted::s_live, 15);
    }
    EXPECT_EQ(Counted::s_live, 0);
}

TEST(cVector, CopiesAreDeepAndSelfCopyChangesNothing) {
    Counted::s_live = 0;
    {
        cVector<Counted> v;
        for (int i = 0; i < 9; ++i) v.Add(Counted(i * 2));
        cVector<Counted> copy(v);
        ASSERT_EQ(copy.GetSize(), 9);
        EXPECT_NE(copy.GetData(), v.GetData());
        for (int i = 0; i < 9; ++i) EXPECT_EQ(copy[i].v, i * 2);
        EXPECT_EQ(Counted::s_live, 18);

        Counted* block = v.GetData();
        cVector<Counted>& alias = v;
        v = alias;
        EXPECT_EQ(v.GetData(), block);
        ASSERT_EQ(v.GetSize(), 9);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(v[i].v, i * 2);

        cVector<Counted> empty;
        copy = empty;
        EXPECT_TRUE(copy.IsEmpty());
        EXPECT_EQ(copy.GetData(), nullptr);
        // Of the 18 elements, the 9 in the copy are gone and v keeps its own 9.
        EXPECT_EQ(Counted::s_live, 9);
    }
    EXPECT_EQ(Counted::s_live, 0);
}

}  // namespace
