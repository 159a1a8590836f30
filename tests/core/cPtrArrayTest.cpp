// Owning pointer arrays: which objects a resize deletes, and where the block lives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/cMemPool.h"
#include "core/cPtrArray.h"

namespace {

// Resizes, frees and destroys arrays that own their elements, and checks which elements are
// deleted and whether the block goes back to its pool. An element notes its id in a static list
// when it dies, so the list shows which objects went and in what order; it has to be cleared
// before a test. The arrays take their block from a pool in which the elements do not count, so a
// used size back at its earlier value means the block was freed.
struct Obj {
    int id;
    static std::vector<int> s_deleted;
    explicit Obj(int i) : id(i) {}
    ~Obj() { s_deleted.push_back(id); }
};
std::vector<int> Obj::s_deleted;

struct PtrArrayHolder {
    cPtrArray<Obj> a;
};

class cPtrArrayPool : public ::testing::Test {
protected:
    void SetUp() override { Obj::s_deleted.clear(); }
    PtrArrayHolder* Make() { return new (&pool, __FILE__, __LINE__) PtrArrayHolder; }
    // The holder was built in pool memory, so its destructor is run by hand, which lets the array
    // clean up, and only then does the memory go back.
    void Destroy(PtrArrayHolder* h) {
        h->~PtrArrayHolder();
        cMemPool::FreeToOwner(h);
    }
    void FillFive(PtrArrayHolder* h) {
        ASSERT_TRUE(h->a.SetSize(5));
        for (int i = 0; i < 5; ++i) h->a[i] = new Obj(i);
    }
    unsigned int Used() const { return pool.GetAllocator()->GetUsedSize(); }

    cDynamicMemPool pool{"PtrArrayTest", 1u << 16, 0, 1.0f};
};

TEST_F(cPtrArrayPool, ShrinkingDeletesOnlyTheCutOffObjects) {
    PtrArrayHolder* h = Make();
    FillFive(h);
    Obj* kept[3] = {h->a[0], h->a[1], h->a[2]};
    ASSERT_TRUE(h->a.SetSize(3));
    EXPECT_EQ(Obj::s_deleted, (std::vector<int>{3, 4}));
    ASSERT_EQ(h->a.GetSize(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h->a[i], kept[i]);
    Destroy(h);
    EXPECT_EQ(Obj::s_deleted, (std::vector<int>{3, 4, 0, 1, 2}));
}

TEST_F(cPtrArrayPool, GrowingKeepsPointersAndAddsNulls) {
    PtrArrayHolder* h = Make();
    ASSERT_TRUE(h->a.SetSize(2));
    EXPECT_EQ(h->a[0], nullptr);
    Obj* first = h->a[0] = new Obj(10);
    ASSERT_TRUE(h->a.SetSize(4));
    EXPECT_EQ(h->a.GetSize(), 4);
    EXPECT_EQ(h->a[0], first);
    EXPECT_EQ(h->a[1], nullptr);
    EXPECT_EQ(h->a[3], nullptr);
    EXPECT_TRUE(Obj::s_deleted.empty());
    Destroy(h);  // null elements are skipped
    EXPECT_EQ(Obj::s_deleted, (std::vector<int>{10}));
}

TEST_F(cPtrArrayPool, SizeZeroDeletesEverythingAndFreesTheBlock) {
    PtrArrayHolder* h = Make();
    unsigned int withHolder = Used();
    FillFive(h);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(&h->a[0]), &pool);
    // The count word is the whole word in front of the first pointer.
    uint32_t word;
    memcpy(&word, reinterpret_cast<char*>(&h->a[0]) - 4, 4);
    EXPECT_EQ(word, 5u);
    ASSERT_TRUE(h->a.SetSize(0));
    EXPECT_EQ(Obj::s_deleted, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(h->a.GetSize(), 0);
    void* data;
    // Reads the array's first bytes as its data pointer, so this holds only while that pointer is
    // the first member.
    memcpy(&data, &h->a, sizeof data);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(Used(), withHolder);
    Destroy(h);
}

TEST_F(cPtrArrayPool, FreeLeavesTheObjectsAlive) {
    PtrArrayHolder* h = Make();
    unsigned int withHolder = Used();
    FillFive(h);
    Obj* objs[5];
    // Free drops the block without deleting, so the pointers are copied out first for the test to
    // delete.
    for (int i = 0; i < 5; ++i) objs[i] = h->a[i];
    h->a.Free();
    EXPECT_EQ(h->a.GetSize(), 0);
    EXPECT_TRUE(Obj::s_deleted.empty());
    EXPECT_EQ(Used(), withHolder);
    for (Obj* o : objs) delete o;
    Destroy(h);
}

TEST_F(cPtrArrayPool, ArrayMadeInAPoolReturnsThereWhenDeleted) {
    unsigned int before = Used();
    cPtrArray<Obj>* a = new (&pool, __FILE__, __LINE__) cPtrArray<Obj>;
    ASSERT_TRUE(a->SetSize(2));
    (*a)[1] = new Obj(7);
    delete a;
    EXPECT_EQ(Obj::s_deleted, (std::vector<int>{7}));
    EXPECT_EQ(Used(), before);
}

TEST(cPtrArrayTolerant, NoBlockLeavesTheArrayAsItWas) {
    Obj::s_deleted.clear();
    // A thousand pointers of at least four bytes need 4000 bytes, far more than 256, so the second
    // resize has to fail and must leave size and contents alone.
    cStaticMemPool pool("Tolerant", 256, cMemAllocator::kTolerateFailure);
    PtrArrayHolder* h = new (&pool, __FILE__, __LINE__) PtrArrayHolder;
    ASSERT_TRUE(h->a.SetSize(1));
    h->a[0] = new Obj(1);
    EXPECT_FALSE(h->a.SetSize(1000));
    EXPECT_EQ(h->a.GetSize(), 1);
    EXPECT_EQ(h->a[0]->id, 1);
    h->~PtrArrayHolder();
    EXPECT_EQ(Obj::s_deleted, (std::vector<int>{1}));
}

}  // namespace
