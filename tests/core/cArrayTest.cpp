// Dynamic arrays: resizing, insertion, removal and assignment, the count word and
// its padding bits, pool ownership of the storage, and a churn run against std::vector.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/cArray.h"
#include "core/cMem.h"
#include "core/cMemPool.h"

namespace {

// Counts live copies and assignments; a destroyed probe reads -1, so a copy made
// from an element after its block was released shows up.
struct ArrayProbe {
    int v;
    static int s_live;
    static int s_assigns;
    ArrayProbe(int x) : v(x) { ++s_live; }
    // Copy construction raises s_live but not s_assigns, so the tests can tell elements built in a
    // new block from elements assigned over.
    ArrayProbe(const ArrayProbe& o) : v(o.v) { ++s_live; }
    ArrayProbe& operator=(const ArrayProbe& o) {
        v = o.v;
        ++s_assigns;
        return *this;
    }
    // The -1 is stored through a volatile pointer because a plain write to an object about to die
    // may be optimized away, and stale reads would then go unnoticed.
    ~ArrayProbe() {
        *const_cast<volatile int*>(&v) = -1;
        --s_live;
    }
};
int ArrayProbe::s_live = 0;
int ArrayProbe::s_assigns = 0;

// Stands in for the 16-byte math vector.
struct alignas(16) Vec {
    // Three floats take 12 bytes; the 16-byte alignment rounds the size up to 16.
    float x, y, z;
};
static_assert(sizeof(Vec) == 16 && alignof(Vec) == 16);

// Makes the array a member of an object placed in a pool. The array's own address then lies in
// that pool, which decides where its element storage comes from.
template <typename T>
struct ArrayHolder {
    cArray<T> a;
};

// Copies out the array's only member, a pointer to element 0, and relies on the array being
// exactly one pointer in size, as the first test asserts. The result is null for an empty array
// and is not the start of the allocated block, since the count word lies in front of it.
template <typename T>
void* Storage(const cArray<T>& a) {
    void* p;
    memcpy(&p, &a, sizeof p);
    return p;
}

// Reads the four bytes just before element 0. The array must not be empty, because Storage is then
// null. For element types with the padded layout the low 30 bits are the count and the top two the
// number of padding words.
template <typename T>
uint32_t CountWord(const cArray<T>& a) {
    uint32_t w;
    memcpy(&w, static_cast<char*>(Storage(a)) - 4, 4);
    return w;
}

// Turns each element into one character, so a whole array can be compared with a string literal; a
// destroyed probe's -1 would show up as a wrong character.
std::string Text(const cArray<ArrayProbe>& a) {
    std::string s;
    for (int i = 0; i < a.GetSize(); ++i) s += static_cast<char>(a[i].v);
    return s;
}

// Appends one element at a time, each insertion going to the current end. A failed ASSERT_TRUE
// leaves only this helper, not the test that called it, so the test would go on with a shorter
// array.
void Fill(cArray<ArrayProbe>& a, const std::string& s) {
    a.RemoveAll();
    for (char c : s) ASSERT_TRUE(a.InsertAt(a.GetSize(), ArrayProbe(c)));
}

class cArrayPool : public ::testing::Test {
protected:
    // The counters are static and keep their values between tests, so they are cleared here.
    void SetUp() override {
        ArrayProbe::s_live = 0;
        ArrayProbe::s_assigns = 0;
    }
    // Arrays local to the test body are gone by now, so a remaining probe belongs to a holder that
    // was not destroyed or to a miscounted copy.
    void TearDown() override { EXPECT_EQ(ArrayProbe::s_live, 0); }

    // Builds a holder in the given pool, or in the fixture's when none is given. The caller has to
    // pass it to Destroy, or its memory and elements stay counted.
    template <typename T>
    ArrayHolder<T>* Make(cMemPool* in = nullptr) {
        return new (in ? in : &pool, __FILE__, __LINE__) ArrayHolder<T>;
    }
    // Runs the destructor by hand and then returns the memory. The order matters: the destructor
    // releases the element storage through the array inside the holder, which must still be
    // intact.
    template <typename T>
    void Destroy(ArrayHolder<T>* h) {
        h->~ArrayHolder();
        cMemPool::FreeToOwner(h);
    }
    unsigned int Used() const { return pool.GetAllocator()->GetUsedSize(); }

    cDynamicMemPool pool{"ArrayTest", 1u << 20, 0, 1.0f};
};

TEST_F(cArrayPool, NewArrayIsOnePointerWithNoStorage) {
    static_assert(sizeof(cArray<int>) == sizeof(void*));
    static_assert(sizeof(cArray<Vec>) == sizeof(void*));
    unsigned int before = Used();
    ArrayHolder<int>* h = Make<int>();
    unsigned int withHolder = Used();
    EXPECT_GT(withHolder, before);
    EXPECT_EQ(h->a.GetSize(), 0);
    EXPECT_EQ(Storage(h->a), nullptr);
    // Emptying an array that never had storage must neither allocate nor free, which the unchanged
    // use below confirms.
    h->a.RemoveAll();
    EXPECT_EQ(Storage(h->a), nullptr);
    EXPECT_EQ(Used(), withHolder);
    Destroy(h);
    EXPECT_EQ(Used(), before);
}

// The content before the call, the size asked for, the character for new places, and the content
// expected afterwards.
struct SizeCase {
    const char* start;
    int n;
    char fill;
    const char* expect;
};

TEST_F(cArrayPool, SetSizeKeepsPrefixAndFillsTheRest) {
    // Sizes below zero act like zero, so "abc" with -4 ends up empty. The fill value matters only
    // when growing: "ab" at size 2 with 'z' stays "ab".
    const SizeCase cases[] = {
        {"", 3, 'x', "xxx"},  {"abc", 5, 'y', "abcyy"}, {"abc", 2, 'y', "ab"}, {"ab", 2, 'z', "ab"},
        {"abc", 0, 'y', ""},  {"abc", -4, 'y', ""},     {"", -1, 'y', ""},     {"a", 1, 'q', "a"},
    };
    unsigned int empty = Used();
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " -> " + std::to_string(c.n));
        ArrayHolder<ArrayProbe>* h = Make<ArrayProbe>();
        unsigned int withHolder = Used();
        Fill(h->a, c.start);
        void* before = Storage(h->a);
        // Cleared after Fill, so the count covers SetSize alone.
        ArrayProbe::s_assigns = 0;
        EXPECT_TRUE(h->a.SetSize(c.n, ArrayProbe(c.fill)));
        EXPECT_EQ(Text(h->a), c.expect);
        // The temporary fill value has been destroyed by now, so the live probes are exactly the
        // array's elements.
        EXPECT_EQ(ArrayProbe::s_live, h->a.GetSize());
        EXPECT_EQ(ArrayProbe::s_assigns, 0);  // elements are built, never assigned over
        if (std::string(c.expect).empty()) {
            EXPECT_EQ(Storage(h->a), nullptr);
            EXPECT_EQ(Used(), withHolder);  // the block went back to the pool
        } else if (std::string(c.start).size() == std::string(c.expect).size()) {
            EXPECT_EQ(Storage(h->a), before);  // same size: untouched
        } else {
            EXPECT_EQ(cMemPool::GetPoolFromPtr(Storage(h->a)), &pool);
        }
        Destroy(h);
        EXPECT_EQ(Used(), empty);
    }
}

TEST_F(cArrayPool, SetSizeMayFillFromItsOwnElement) {
    ArrayHolder<ArrayProbe>* h = Make<ArrayProbe>();
    Fill(h->a, "abc");
    // The fill value is a reference into the block that growing replaces. It has to be read before
    // that block is released, or the two new places would hold -1 instead of 'a'.
    ASSERT_TRUE(h->a.SetSize(5, h->a[0]));
    EXPECT_EQ(Text(h->a), "abcaa");
    Destroy(h);
}

struct InsertCase {
    const char* start;
    int at;
    const char* expect;
};

TEST_F(cArrayPool, InsertAtPlacesValueInFront) {
    // The index is clamped, not refused: -3 on "ab" inserts at 0 and gives "vab", while 9 is
    // treated as the end, 2.
    const InsertCase cases[] = {
        {"ab", -3, "vab"}, {"ab", 0, "vab"}, {"ab", 1, "avb"}, {"ab", 2, "abv"}, {"", 0, "v"}, {"", -1, "v"},
        {"ab", 9, "abv"},  // past the end appends
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " at " + std::to_string(c.at));
        ArrayHolder<ArrayProbe>* h = Make<ArrayProbe>();
        Fill(h->a, c.start);
        EXPECT_TRUE(h->a.InsertAt(c.at, ArrayProbe('v')));
        EXPECT_EQ(Text(h->a), c.expect);
        EXPECT_EQ(ArrayProbe::s_live, h->a.GetSize());
        Destroy(h);
    }
}

TEST_F(cArrayPool, InsertAtCopiesOwnElementBeforeReleasingIt) {
    ArrayHolder<ArrayProbe>* h = Make<ArrayProbe>();
    Fill(h->a, "ab");
    // The argument lives in the block being replaced. Inserting element 0 of "ab" at 1 gives
    // "aab"; inserting that array's last element at 0 then gives "baab".
    ASSERT_TRUE(h->a.InsertAt(1, h->a[0]));
    EXPECT_EQ(Text(h->a), "aab");
    ASSERT_TRUE(h->a.InsertAt(0, h->a[2]));
    EXPECT_EQ(Text(h->a), "baab");
    Destroy(h);
}

struct RemoveCase {
    const char* start;
    int at;
    bool ok;
    const char* expect;
};

TEST_F(cArrayPool, RemoveAtDropsOneElement) {
    // Index 0 on an empty array answers true with nothing to remove. On "abc", both 3 and -1 are
    // out of range, answer false and change nothing.
    const RemoveCase cases[] = {
        {"abc", 0, true, "bc"}, {"abc", 1, true, "ac"},  {"abc", 2, true, "ab"}, {"a", 0, true, ""},
        {"", 0, true, ""},      {"abc", 3, false, "abc"}, {"abc", -1, false, "abc"},
    };
    for (const RemoveCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " at " + std::to_string(c.at));
        ArrayHolder<ArrayProbe>* h = Make<ArrayProbe>();
        unsigned int withHolder = Used();
        Fill(h->a, c.start);
        EXPECT_EQ(h->a.RemoveAt(c.at), c.ok);
        EXPECT_EQ(Text(h->a), c.expect);
        EXPECT_EQ(ArrayProbe::s_live, h->a.GetSize());
        if (!*c.expect) {
            EXPECT_EQ(Storage(h->a), nullptr);
            EXPECT_EQ(Used(), withHolder);
        }
        Destroy(h);
    }
}

TEST_F(cArrayPool, AssignmentOfEqualSizeAssignsInPlace) {
    ArrayHolder<ArrayProbe>* h = Make<ArrayProbe>();
    cArray<ArrayProbe> src;
    Fill(h->a, "abc");
    Fill(src, "xyz");
    void* storage = Storage(h->a);
    ArrayProbe::s_assigns = 0;
    h->a = src;
    EXPECT_EQ(Text(h->a), "xyz");
    EXPECT_EQ(Storage(h->a), storage);
    // One assignment for each of the three elements, with the same storage, shows that nothing was
    // rebuilt.
    EXPECT_EQ(ArrayProbe::s_assigns, 3);
    Destroy(h);
}

TEST_F(cArrayPool, AssignmentOfOtherSizeReplacesStorage) {
    ArrayHolder<ArrayProbe>* h = Make<ArrayProbe>();
    unsigned int withHolder = Used();
    cArray<ArrayProbe> src;  // on the stack: its storage is on the main heap
    Fill(h->a, "abc");
    Fill(src, "wxyz");
    h->a = src;
    EXPECT_EQ(Text(h->a), "wxyz");
    EXPECT_NE(Storage(h->a), Storage(src));
    EXPECT_EQ(cMemPool::GetPoolFromPtr(Storage(h->a)), &pool);  // from the holder's pool, not the source's
    EXPECT_EQ(cMemPool::GetPoolFromPtr(Storage(src)), nullptr);
    // Four probes in each array; the three that "abc" held were destroyed with the old block.
    EXPECT_EQ(ArrayProbe::s_live, 8);

    cArray<ArrayProbe> none;
    h->a = none;
    EXPECT_EQ(h->a.GetSize(), 0);
    EXPECT_EQ(Storage(h->a), nullptr);
    // Assigning an empty array frees the storage, leaving only the holder's own memory in use.
    EXPECT_EQ(Used(), withHolder);
    Destroy(h);
}

TEST_F(cArrayPool, SelfAssignmentChangesNothing) {
    ArrayHolder<ArrayProbe>* h = Make<ArrayProbe>();
    Fill(h->a, "abc");
    void* storage = Storage(h->a);
    ArrayProbe::s_assigns = 0;
    // Going through a reference avoids the warning some compilers give for an assignment written
    // plainly as h->a = h->a.
    cArray<ArrayProbe>& alias = h->a;
    h->a = alias;
    EXPECT_EQ(Text(h->a), "abc");
    EXPECT_EQ(Storage(h->a), storage);
    EXPECT_EQ(ArrayProbe::s_assigns, 0);
    Destroy(h);
}

TEST_F(cArrayPool, CopyConstructorTakesStorageFromTheCopysPool) {
    cArray<ArrayProbe> src;
    Fill(src, "abc");
    unsigned int before = Used();
    // The braces copy src directly into the member, so the new array is constructed at its final
    // address inside the pool. Its storage therefore comes from there although the storage of src
    // is on the main heap.
    ArrayHolder<ArrayProbe>* h = new (&pool, __FILE__, __LINE__) ArrayHolder<ArrayProbe>{src};
    EXPECT_EQ(Text(h->a), "abc");
    EXPECT_EQ(cMemPool::GetPoolFromPtr(Storage(h->a)), &pool);
    h->a[0].v = 'z';
    EXPECT_EQ(Text(src), "abc");  // deep copy
    Destroy(h);
    EXPECT_EQ(Used(), before);
}

TEST_F(cArrayPool, StorageComesFromAndReturnsToTheHoldersPool) {
    unsigned int empty = Used();
    ArrayHolder<int>* h = Make<int>();
    unsigned int withHolder = Used();
    ASSERT_TRUE(h->a.SetSize(100, 7));
    EXPECT_EQ(cMemPool::GetPoolFromPtr(Storage(h->a)), &pool);
    // The block needs at least the 4-byte count word and 100 ints of 4 bytes, 404 bytes together;
    // the allocator may use more for its own needs.
    EXPECT_GE(Used(), withHolder + 4 + 100 * 4);
    ASSERT_TRUE(h->a.SetSize(0, 0));
    EXPECT_EQ(Used(), withHolder);
    ASSERT_TRUE(h->a.SetSize(10, 7));
    Destroy(h);  // the destructor releases it too
    EXPECT_EQ(Used(), empty);
}

TEST_F(cArrayPool, ArrayOutsideEveryPoolUsesTheMainHeap) {
    unsigned int heapBefore = cPlatformHeapFree(false);
    {
        // The array is on the stack, so its storage has no pool. The scope destroys it before the
        // free heap size is compared again.
        cArray<int> a;
        ASSERT_TRUE(a.SetSize(1000, 3));
        EXPECT_EQ(cMemPool::GetPoolFromPtr(Storage(a)), nullptr);
        EXPECT_TRUE(cPlatformHeapContains(Storage(a), false));
        EXPECT_LE(cPlatformHeapFree(false), heapBefore);
    }
    EXPECT_EQ(cPlatformHeapFree(false), heapBefore);
}

TEST_F(cArrayPool, ArrayMadeWithPoolNewGoesBackWhole) {
    unsigned int before = Used();
    // Here the array itself is the pool object, without a holder, so the single delete must return
    // both its storage and its own memory.
    cArray<int>* a = new (&pool, nullptr, 0) cArray<int>;
    ASSERT_TRUE(a->SetSize(20, 1));
    EXPECT_EQ(cMemPool::GetPoolFromPtr(Storage(*a)), &pool);
    delete a;
    EXPECT_EQ(Used(), before);
}

TEST_F(cArrayPool, PlainLayoutCountWordIsTheCountAlone) {
    ArrayHolder<short>* h = Make<short>();
    ASSERT_TRUE(h->a.SetSize(5, 1));
    // Elements aligned to no more than four bytes need no padding, so the whole word is the number
    // 5 with no bits to mask off.
    EXPECT_EQ(CountWord(h->a), 5u);
    h->a[4u] = 9;  // unsigned indices work on a mutable array too
    EXPECT_EQ(h->a.Get(4), 9);
    ASSERT_TRUE(h->a.InsertAt(0, 2));
    EXPECT_EQ(CountWord(h->a), 6u);
    Destroy(h);
}

// Where the block starts decides the padding: by hand, a block starting 0 mod 16
// puts element 0 at +16 (three padding words), 4 mod 16 at +12 (two), 8 at +8 (one),
// 12 at +4 (none).
struct PadCase {
    unsigned int startMod16;
    unsigned int pad;
    unsigned int offset;
};

TEST(cArrayAligned, PaddingWordsLocateTheBlockStart) {
    // The offset is the count word plus the padding, 4 + 4 x pad: three words give 16, two give
    // 12, one gives 8 and none gives 4.
    const PadCase cases[] = {{0, 3, 16}, {4, 2, 12}, {8, 1, 8}, {12, 0, 4}};
    for (const PadCase& c : cases) {
        SCOPED_TRACE(c.startMod16);
        // A new pool for each case makes the next block's position depend only on the holder and
        // the skip below.
        cStaticMemPool pool("Aligned", 4096, 0);
        cMemAllocator* alloc = pool.GetAllocator();
        ArrayHolder<Vec>* h = new (&pool, __FILE__, __LINE__) ArrayHolder<Vec>;
        // A bump allocator: the next block starts right where the used bytes end.
        uintptr_t next = reinterpret_cast<uintptr_t>(alloc->GetStart()) + alloc->GetUsedSize();
        // Finds how many bytes to use up so that the next block starts at the wanted remainder.
        // With next at 4 mod 16 and 12 wanted, (12 + 16 - 4) % 16 skips 8 bytes; adding 16 keeps
        // the difference from going below zero.
        unsigned int skip = (c.startMod16 + 16 - next % 16) % 16;
        if (skip) {
            ASSERT_NE(alloc->Malloc(skip, 4, __FILE__, __LINE__), nullptr);
        }
        uintptr_t blockStart = next + skip;
        ASSERT_EQ(blockStart % 16, c.startMod16);

        ASSERT_TRUE(h->a.SetSize(3, Vec{1, 2, 3}));
        uintptr_t first = reinterpret_cast<uintptr_t>(Storage(h->a));
        EXPECT_EQ(first % 16, 0u);
        EXPECT_EQ(first - blockStart, c.offset);
        uint32_t word = CountWord(h->a);
        // The count 3 is in the low 30 bits, and the shift below brings down the two padding bits.
        EXPECT_EQ(word & 0x3FFFFFFFu, 3u);
        EXPECT_EQ(word >> 30, c.pad);
        // Walks back the way a release must: past the count word, then past the padding. With two
        // padding words element 0 is at +12, and 12 - 4 - 8 is 0, the block start.
        EXPECT_EQ(first - 4 - 4 * (word >> 30), blockStart);
        // Block of 16 + n x 16 bytes.
        EXPECT_EQ(alloc->GetUsedSize(), blockStart + 16 + 3 * 16 - reinterpret_cast<uintptr_t>(alloc->GetStart()));
        EXPECT_EQ(h->a[2].z, 3.0f);
        // Only the destructor is run, while the pool still exists; the holder's own memory goes
        // with the pool at the end of the case.
        h->~ArrayHolder();
    }
}

TEST_F(cArrayPool, AlignedElementsComeFromAndReturnToThePool) {
    ArrayHolder<Vec>* h = Make<Vec>();
    unsigned int withHolder = Used();
    // Each size differs from the one before, so every SetSize needs a new block, both when growing
    // and when shrinking.
    for (int n : {1, 2, 5, 3}) {
        ASSERT_TRUE(h->a.SetSize(n, Vec{float(n), 0, 0}));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&h->a[0]) % 16, 0u);
        EXPECT_EQ(cMemPool::GetPoolFromPtr(&h->a[0]), &pool);
        EXPECT_EQ(h->a.GetSize(), n);
    }
    ASSERT_TRUE(h->a.InsertAt(1, h->a[0]));
    EXPECT_EQ(h->a.GetSize(), 4);
    // Element 0 was made in the first round with x = 1 and kept through each resize, so the
    // inserted copy has 1 as well.
    EXPECT_EQ(h->a[1].x, 1.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&h->a[0]) % 16, 0u);
    h->a.RemoveAll();
    EXPECT_EQ(Used(), withHolder);
    Destroy(h);
}

// Pointers are 8 bytes on this host: they take the padded layout at their own
// alignment, with at most one padding word.
TEST_F(cArrayPool, PointerElementsStayAlignedAndFreeTheirWholeBlock) {
    ArrayHolder<int*>* h = Make<int*>();
    unsigned int withHolder = Used();
    int x = 0;
    for (int n : {1, 2, 3, 4, 5}) {
        ASSERT_TRUE(h->a.SetSize(n, &x));
        uintptr_t first = reinterpret_cast<uintptr_t>(Storage(h->a));
        EXPECT_EQ(first % alignof(int*), 0u);
        uint32_t word = CountWord(h->a);
        EXPECT_EQ(word & 0x3FFFFFFFu, static_cast<uint32_t>(n));
        // An 8-byte alignment allows 8 / 4 - 1 = 1 padding word at most.
        EXPECT_LE(word >> 30, alignof(int*) / 4 - 1);
        EXPECT_EQ(h->a[n - 1], &x);
    }
    h->a.RemoveAll();
    EXPECT_EQ(Used(), withHolder);  // freed from the right block start
    Destroy(h);
}

TEST_F(cArrayPool, CountsTheCountWordCannotHoldAreRefused) {
    ArrayHolder<ArrayProbe>* h = Make<ArrayProbe>();
    Fill(h->a, "ab");
    unsigned int used = Used();
    void* storage = Storage(h->a);
    // The count has 30 bits, so 1 << 30 is the first value that would spill into the padding bits;
    // INT_MAX is the largest an int can ask for.
    for (int n : {1 << 30, INT_MAX}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(h->a.SetSize(n, ArrayProbe('x')));
        EXPECT_EQ(Text(h->a), "ab");
        EXPECT_EQ(Storage(h->a), storage);
        // Allocate is also called directly, so the limit holds there and not just in SetSize.
        EXPECT_EQ(h->a.Allocate(n), nullptr);
    }
    EXPECT_EQ(Used(), used);
    Destroy(h);

    // Within the count's range but beyond a 32-bit block size: refused, not wrapped.
    ArrayHolder<Vec>* v = Make<Vec>();
    EXPECT_FALSE(v->a.SetSize(cArray<Vec>::kMaxSize, Vec{0, 0, 0}));
    EXPECT_EQ(v->a.GetSize(), 0);
    Destroy(v);
}

TEST(cArrayTolerant, FailedAllocationLeavesTheArrayAsItWas) {
    ArrayProbe::s_live = 0;
    // A small pool that permits failure, so a refused request comes back to the array and the test
    // can see how it reacts.
    cStaticMemPool pool("Tolerant", 512, cMemAllocator::kTolerateFailure);
    cMemAllocator* alloc = pool.GetAllocator();
    {
        ArrayHolder<ArrayProbe>* h = new (&pool, __FILE__, __LINE__) ArrayHolder<ArrayProbe>;
        Fill(h->a, "abc");
        // 10000 four-byte elements need over 40000 bytes, far more than the 512 here.
        EXPECT_FALSE(h->a.SetSize(10000, ArrayProbe('z')));
        EXPECT_EQ(Text(h->a), "abc");

        // Use up the rest of the pool.
        unsigned int rest = alloc->GetAllocatedSize() - alloc->GetUsedSize();
        // Takes all the remaining space in one piece; when nothing is left, no request is made.
        if (rest) {
            ASSERT_NE(alloc->Malloc(rest, 4, __FILE__, __LINE__), nullptr);
        }
        EXPECT_FALSE(h->a.InsertAt(0, ArrayProbe('v')));
        // Removing and shrinking need memory too, because the remaining elements are copied into a
        // new block. In a full pool they fail like growing does and leave "abc" untouched.
        EXPECT_FALSE(h->a.RemoveAt(1));
        EXPECT_FALSE(h->a.SetSize(2, ArrayProbe('z')));
        EXPECT_EQ(Text(h->a), "abc");
        EXPECT_EQ(ArrayProbe::s_live, 3);

        // Assignment has no result: a missing block leaves the array empty.
        cArray<ArrayProbe> src;
        Fill(src, "wxyz");
        h->a = src;
        EXPECT_EQ(h->a.GetSize(), 0);
        EXPECT_EQ(Storage(h->a), nullptr);
        // Size 0 needs no block, so it succeeds even with the pool full.
        EXPECT_TRUE(h->a.SetSize(0, ArrayProbe('z')));
        h->~ArrayHolder();
    }
    EXPECT_EQ(ArrayProbe::s_live, 0);
}

TEST_F(cArrayPool, NestedArraysCopyDeeplyWithinTheOuterPool) {
    unsigned int empty = Used();
    cArray<int> inner;  // on the stack
    ASSERT_TRUE(inner.SetSize(2, 5));
    inner[1] = 6;
    ArrayHolder<cArray<int>>* h = Make<cArray<int>>();
    // The three copies of inner are constructed inside the outer block, so each takes its storage
    // from the pool, although inner itself is on the stack.
    ASSERT_TRUE(h->a.SetSize(3, inner));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(h->a[i].GetSize(), 2);
        EXPECT_EQ(h->a[i][0], 5);
        EXPECT_EQ(h->a[i][1], 6);
        EXPECT_EQ(cMemPool::GetPoolFromPtr(Storage(h->a[i])), &pool);
    }
    // Separate storage for each copy is what keeps the change to element 0 below from showing in
    // element 1.
    EXPECT_NE(Storage(h->a[0]), Storage(h->a[1]));
    h->a[0][0] = 9;
    EXPECT_EQ(h->a[1][0], 5);

    // Growing the outer array rebuilds every inner one in the new block.
    ASSERT_TRUE(h->a.InsertAt(0, h->a[0]));
    EXPECT_EQ(h->a.GetSize(), 4);
    EXPECT_EQ(h->a[0][0], 9);
    EXPECT_EQ(h->a[1][0], 9);
    EXPECT_EQ(h->a[2][0], 5);

    // The new holder copies each inner array as well, so the two outer arrays share no storage at
    // any level.
    ArrayHolder<cArray<int>>* copy = new (&pool, __FILE__, __LINE__) ArrayHolder<cArray<int>>{h->a};
    EXPECT_EQ(copy->a[3][1], 6);
    EXPECT_NE(Storage(copy->a[3]), Storage(h->a[3]));
    Destroy(copy);
    Destroy(h);
    EXPECT_EQ(Used(), empty);
}

// A record that holds an array of its own kind, assigned from inside itself.
struct Tree {
    int v;
    cArray<Tree> kids;
};

TEST_F(cArrayPool, AssigningFromAnArrayInsideOurOwnStorage) {
    unsigned int empty = Used();
    ArrayHolder<Tree>* h = Make<Tree>();
    ASSERT_TRUE(h->a.SetSize(1, Tree{1, {}}));
    ASSERT_TRUE(h->a[0].kids.SetSize(3, Tree{7, {}}));
    cArray<Tree> grandKids;
    ASSERT_TRUE(grandKids.SetSize(2, Tree{8, {}}));
    // The single record now has kids 7, 9 and 7, and the 9 has two kids of 8. Assigning those
    // three over an array of one cannot be done in place, so the source must be copied before the
    // old block and its nested arrays are released.
    h->a[0].kids.Set(1, Tree{9, grandKids});
    h->a = h->a[0].kids;  // the source dies with our old block
    ASSERT_EQ(h->a.GetSize(), 3);
    EXPECT_EQ(h->a[0].v, 7);
    EXPECT_EQ(h->a[1].v, 9);
    ASSERT_EQ(h->a[1].kids.GetSize(), 2);
    EXPECT_EQ(h->a[1].kids[1].v, 8);
    Destroy(h);
    EXPECT_EQ(Used(), empty);
}

// Random resizes, insertions, removals and assignments against std::vector.
TEST_F(cArrayPool, ChurnMatchesStdVector) {
    const unsigned int empty = Used();
    // Fixed seeds repeat the same sequence of operations, so the step named in a failure can be
    // reached again.
    for (uint32_t seed : {1u, 2u, 3u, 0xC0FFEEu, 20240601u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Both bounds are included, so pick(0, 8) covers each case of the switch below.
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        ArrayHolder<ArrayProbe>* h = Make<ArrayProbe>();
        cArray<ArrayProbe> other;  // on the main heap
        std::vector<int> model, otherModel;
        for (int step = 0; step < 1500; ++step) {
            int size = static_cast<int>(model.size());
            int op = pick(0, 8);
            int value = pick(0, 1000);
            switch (op) {
                case 0: {
                    int n = pick(-3, 40);
                    ASSERT_TRUE(h->a.SetSize(n, ArrayProbe(value)));
                    // The model has to clamp by hand, since resize takes an unsigned count and a
                    // negative one would become huge.
                    model.resize(n < 0 ? 0 : n, value);
                    break;
                }
                case 1:
                case 2: {
                    // Reaches two below the start and one past the end, so the clamping of
                    // InsertAt is exercised on both sides.
                    int at = pick(-2, size + 1);
                    ASSERT_TRUE(h->a.InsertAt(at, ArrayProbe(value)));
                    // Repeats the array's clamping for the model: with five elements, -2 becomes 0
                    // and 6 becomes 5. An iterator outside the vector would be undefined
                    // behaviour.
                    at = at < 0 ? 0 : at > size ? size : at;
                    model.insert(model.begin() + at, value);
                    break;
                }
                case 3:
                case 4:
                    // An empty array is passed over, as pick(0, -1) would have no valid range.
                    if (size) {
                        int at = pick(0, size - 1);
                        ASSERT_TRUE(h->a.RemoveAt(at));
                        model.erase(model.begin() + at);
                    }
                    break;
                case 5: {
                    int n = pick(0, 12);
                    other.RemoveAll();  // a same-size SetSize would keep the old values
                    ASSERT_TRUE(other.SetSize(n, ArrayProbe(value)));
                    otherModel.assign(n, value);
                    // Giving element 0 a different value makes a copy with the wrong order
                    // visible; with equal values it would look right.
                    if (n) {
                        other[0] = ArrayProbe(value + 1);
                        otherModel[0] = value + 1;
                    }
                    break;
                }
                case 6:
                    // Covers both ways of assigning: in place when the sizes happen to match, a
                    // new block or none at all otherwise.
                    h->a = other;
                    model = otherModel;
                    break;
                case 7:
                    if (size) {
                        int at = pick(0, size - 1);
                        h->a.Set(at, ArrayProbe(value));
                        model[at] = value;
                    }
                    break;
                case 8:
                    if (size) {  // fill from one of our own elements
                        int from = pick(0, size - 1);
                        int n = pick(0, 30);
                        int fill = model[from];
                        // The source may itself be cut off: with ten elements, from 8 and n 3,
                        // element 8 is dropped and the fill goes unused. With four elements, from
                        // 2 and n 6, the value of element 2 is added twice.
                        ASSERT_TRUE(h->a.SetSize(n, h->a[from]));
                        model.resize(n, fill);
                    }
                    break;
            }
            ASSERT_EQ(h->a.GetSize(), static_cast<int>(model.size())) << "step " << step << " op " << op;
            for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(h->a[static_cast<int>(i)].v, model[i]) << "step " << step << " op " << op << " index " << i;
            // Storage must exist exactly when there are elements, after each operation and not
            // just at the end.
            ASSERT_EQ(Storage(h->a) == nullptr, model.empty());
            // The temporaries of the step are gone and the models hold plain ints, so only the
            // elements of the two arrays may be alive.
            ASSERT_EQ(ArrayProbe::s_live, h->a.GetSize() + other.GetSize());
        }
        other.RemoveAll();
        Destroy(h);
        // The storage of other is on the main heap, so this figure depends on h alone.
        EXPECT_EQ(Used(), empty);
    }
}

}  // namespace
