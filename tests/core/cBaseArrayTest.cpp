// Owning object arrays and owning pointers: ownership and deletion, reordering,
// deep copies into the holder's pool, reading owned records (with refused counts),
// and a seeded churn against a plain model.
#include "core/cBaseArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/cBasePtr.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "sdk/hostcontrol_dvd.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixture::DataFileWriter;

// These ids appear twice: in the type definitions below and in the records the tests write, so a
// record finds its class only while both use the same constant.
constexpr unsigned int kItemId = 0xFFE30001u;
constexpr unsigned int kItemPlusId = 0xFFE30002u;
constexpr unsigned int kArrayHolderId = 0xFFE30003u;
constexpr unsigned int kOtherId = 0xFFE30004u;

// The tItem destructor appends here, so a test can compare the whole vector to check both which
// items died and in what order. Filled() clears it, so earlier deletions do not count.
std::vector<int> s_deleted;  // tags of deleted items, in order
std::vector<int> s_reset;    // tags of items reset, in order
// Counts constructed minus destroyed tItem objects, tItemPlus and items on the stack included.
// tOther and tArrayHolder do not touch it.
int s_live = 0;

// An element with a tag; its block (version 1) holds the tag.
class tItem : public cBase {
    cDECLARE_TYPE(tItem)
    explicit tItem(cBase* owner) : cBase(owner) { ++s_live; }
    // The tag is logged as it stands at deletion. An item made with tag 5 and later read in place
    // as 6 is logged as 6.
    ~tItem() override {
        --s_live;
        s_deleted.push_back(tag);
    }
    // A block of another version is stepped over and refused, with the tag left unchanged.
    bool Read(cFile& file, cMemPool*) override {
        cReadBlock block(file, 1);
        if (block.GetVersion() != 1) {
            block.Skip();
            return false;
        }
        block.Read(tag);
        return true;
    }
    // Only records the call, so a null slot shows up as a missing tag.
    void Reset(cMemPool*, bool) override { s_reset.push_back(tag); }
    // Copies the tag alone. The owner is left out, so the owner checks on copies test the
    // containers and not this method. A source that is not an item changes nothing.
    void AssignCopy(const cBase* source) override {
        if (const tItem* other = dcast<const tItem*>(source)) tag = other->tag;
    }
    int tag = 0;
};

// Adds no state and inherits Read and the destructor, so its record has the same layout as an
// item's and its deletion is logged too. It differs from tItem by type alone, which is what the
// exact-type checks need.
class tItemPlus : public tItem {
    cDECLARE_TYPE(tItemPlus)
    explicit tItemPlus(cBase* owner) : tItem(owner) {}
};

// Not an item.
class tOther : public cBase {
    cDECLARE_TYPE(tOther)
    explicit tOther(cBase* owner) : cBase(owner) {}
    // Skips the payload whatever it holds, so the tests may write this record with a number in it
    // or with an empty block.
    bool Read(cFile& file, cMemPool*) override {
        cReadBlock block(file, 1);
        block.Skip();
        return true;
    }
    void AssignCopy(const cBase*) override {}
};

// Holds an untyped array, a typed array and a typed pointer, all owned by it.
class tArrayHolder : public cBase {
    // Each member gets the holder as its owner, so objects the members adopt or copy should report
    // the holder from GetOwner(). Declaration order matters: destruction runs ptr, items, any, and
    // a test checks that order.
    cDECLARE_TYPE(tArrayHolder) explicit tArrayHolder(cBase* owner) : cBase(owner), any(this), items(this), ptr(this) {}
    // Relies on the members' own assignment operators, so copying a holder exercises the deep copy
    // of both array kinds and of the pointer.
    void AssignCopy(const cBase* source) override {
        if (const tArrayHolder* other = dcast<const tArrayHolder*>(source)) {
            any = other->any;
            items = other->items;
            ptr = other->ptr;
        }
    }
    cBaseArray any;
    cBaseArrayT<tItem> items;
    cBasePtrT<tItem> ptr;
};

// The second argument names the parent type. tItemPlus has tItem as parent and so passes where an
// item is asked for, while tOther derives straight from cBase and does not.
cDEFINE_TYPE(tItem, cBase, kItemId, "Item", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tItemPlus, tItem, kItemPlusId, "Item Plus", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tOther, cBase, kOtherId, "Other", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tArrayHolder, cBase, kArrayHolderId, "Holder", nullptr, nullptr, 4, 0);

// Writes the object id and then a version 1 block with one number, the layout tItem::Read expects.
// It returns the writer so that calls can be chained.
DataFileWriter& ItemRecord(DataFileWriter& w, int tag) { return w.Object(kItemId).Begin(1).S32(tag).End(); }

class cBaseArrayTest : public ::testing::Test {
protected:
    // The logs and the counter are shared by all tests and must be cleared here. The baseline is
    // taken after the holder is created, so it includes the holder itself, and a test that empties
    // its arrays can expect exactly this value again.
    void SetUp() override {
        host::ResetDVD();
        s_deleted.clear();
        s_reset.clear();
        s_live = 0;
        holder = static_cast<tArrayHolder*>(tArrayHolder::New(&pool, nullptr));
        before = Used();
    }
    // The holder goes first and takes along whatever it still holds. Only then must the live count
    // and the pool's use be zero, which gives every test a leak check without code of its own.
    void TearDown() override {
        delete holder;
        EXPECT_EQ(s_live, 0) << "items leaked";
        EXPECT_EQ(Used(), 0u);
    }

    unsigned int Used() const { return pool.GetAllocator()->GetUsedSize(); }
    // The item starts without an owner, so a test can tell whether a container adopted it. Until
    // it is put in a container, nothing else deletes it. A null pool means the fixture's pool.
    tItem* Make(int tag, cMemPool* in = nullptr) {
        tItem* item = static_cast<tItem*>(tItem::New(in ? in : &pool, nullptr));
        item->tag = tag;
        return item;
    }
    // Fills the holder's untyped array with items tagged 0..n-1.
    cBaseArray& Filled(int n) {
        // Add appends, so tags match indexes only if the array was empty before the call.
        for (int i = 0; i < n; ++i) holder->any.Add(Make(i));
        s_deleted.clear();
        return holder->any;
    }
    // Null slots become -1, which cannot be mistaken for an item because the tests use no negative
    // tags. The cast is unchecked, so the array may hold only items or classes derived from them.
    static std::vector<int> Tags(const cBaseArray& a) {
        std::vector<int> out;
        for (int i = 0; i < a.GetSize(); ++i) out.push_back(a.Get(i) ? static_cast<const tItem*>(a.Get(i))->tag : -1);
        return out;
    }
    // Each call uses the same file name, so a test that loops must be done with the previous file
    // before it writes the next one.
    bool OpenBytes(cFile& f, const Bytes& bytes) {
        disc.Write("t.dat", bytes);
        return f.Open("t.dat");
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"cBaseArrayTest", 1u << 18, 0, 1.0f};
    tArrayHolder* holder = nullptr;
    unsigned int before = 0;
};

using V = std::vector<int>;

// --- Ownership -----------------------------------------------------------------------------

TEST_F(cBaseArrayTest, SetSizeDeletesDroppedObjectsAndAddsNullSlots) {
    cBaseArray& a = Filled(4);
    a.SetSize(2);
    EXPECT_EQ(s_deleted, (V{2, 3}));
    EXPECT_EQ(Tags(a), (V{0, 1}));
    a.SetSize(4);
    EXPECT_EQ(Tags(a), (V{0, 1, -1, -1}));
    EXPECT_EQ(s_deleted.size(), 2u);
    a.SetSize(4);  // the same size changes nothing
    // A negative size acts as zero. Items 0 and 1 are deleted in index order, and the two null
    // slots add nothing to the log.
    a.SetSize(-3);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(s_deleted, (V{2, 3, 0, 1}));
    EXPECT_EQ(Used(), before) << "an empty array keeps no block";
}

TEST_F(cBaseArrayTest, SetDeletesTheOldObjectUnlessItIsTheSameAndAdoptsTheNewOne) {
    cBaseArray& a = Filled(3);
    // Setting a slot to the pointer it already holds must not delete the object, or the slot would
    // be left pointing at freed memory.
    cBase* same = a[1];
    a.Set(1, same);
    EXPECT_TRUE(s_deleted.empty());
    tItem* fresh = Make(9);
    EXPECT_EQ(fresh->GetOwner(), nullptr);
    a.Set(1, fresh);
    EXPECT_EQ(s_deleted, (V{1}));
    EXPECT_EQ(fresh->GetOwner(), holder);
    a.Set(2, nullptr);
    EXPECT_EQ(Tags(a), (V{0, 9, -1}));
    // Setting slot 2 to null kept the slot, so the size is still 3 and Add returns 3 as the new
    // index.
    EXPECT_EQ(a.Add(Make(5)), 3);
    EXPECT_EQ(a[3]->GetOwner(), holder);
}

TEST_F(cBaseArrayTest, InsertAtKeepsOrderAndLeavesTheOwner) {
    cBaseArray& a = Filled(2);
    tItem* front = Make(7);
    // A negative index is taken as 0. Unlike Add and Set, InsertAt does not adopt the object, so
    // its owner stays null.
    a.InsertAt(-5, front);
    EXPECT_EQ(Tags(a), (V{7, 0, 1}));
    EXPECT_EQ(front->GetOwner(), nullptr);
    a.InsertAt(2, Make(8));
    EXPECT_EQ(Tags(a), (V{7, 0, 8, 1}));
    // The index equals the size here, which is a valid place and means append.
    a.InsertAt(4, Make(9));
    EXPECT_EQ(Tags(a), (V{7, 0, 8, 1, 9}));
    a.InsertAt(99, Make(10));  // past the end: appended, nothing read past the block
    EXPECT_EQ(Tags(a), (V{7, 0, 8, 1, 9, 10}));
    EXPECT_TRUE(s_deleted.empty());
}

TEST_F(cBaseArrayTest, RemoveAtDeletesAndClosesTheGapDeleteItemLeavesNull) {
    cBaseArray& a = Filled(4);
    a.RemoveAt(1);
    EXPECT_EQ(Tags(a), (V{0, 2, 3}));
    EXPECT_EQ(s_deleted, (V{1}));
    // Index 2 now holds tag 3, because removing index 1 moved the later items down by one.
    a.DeleteItem(2);
    EXPECT_EQ(Tags(a), (V{0, 2, -1}));
    a.DeleteItem(2);  // null already
    EXPECT_EQ(s_deleted, (V{1, 3}));
    // Removing index 0 three times takes out tag 0, tag 2 and the null slot. With the last one
    // gone, the array's own block must be freed too.
    a.RemoveAt(0);
    a.RemoveAt(0);
    a.RemoveAt(0);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(Used(), before);
}

TEST_F(cBaseArrayTest, MoveShiftsTheElementsBetweenWithoutAllocating) {
    struct Case {
        int from, to;
        V expect;
    };
    // The target is the index the item has after the move. From 0 to 3, item 0 is taken out, 1, 2
    // and 3 move down, and the result is 1, 2, 3, 0. Swapping the arguments undoes a move, so
    // every case starts from 0, 1, 2, 3.
    const Case cases[] = {{0, 3, {1, 2, 3, 0}}, {3, 0, {3, 0, 1, 2}}, {1, 2, {0, 2, 1, 3}},
                          {2, 1, {0, 2, 1, 3}}, {2, 2, {0, 1, 2, 3}}};
    cBaseArray& a = Filled(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const unsigned int used = Used();
        a.Move(c.from, c.to);
        EXPECT_EQ(Tags(a), c.expect);
        EXPECT_EQ(Used(), used);
        a.Move(c.to, c.from);  // and back
        EXPECT_EQ(Tags(a), (V{0, 1, 2, 3}));
    }
    EXPECT_TRUE(s_deleted.empty());
}

TEST_F(cBaseArrayTest, FindAnswersTheFirstIndexHoldingThePointer) {
    cBaseArray& a = Filled(2);
    // Growing adds null slots at 2 and 3, so a search for null has two matches and must give the
    // lower one.
    a.SetSize(4);
    tItem stranger(nullptr);
    EXPECT_EQ(a.Find(a[1]), 1);
    EXPECT_EQ(a.Find(&stranger), -1);
    EXPECT_EQ(a.Find(nullptr), 2);
    cBaseArray empty(nullptr);
    EXPECT_EQ(empty.Find(nullptr), -1);
}

TEST_F(cBaseArrayTest, ResetReachesEveryElementInOrder) {
    cBaseArray& a = Filled(3);
    // Leaves a null slot in the middle, which Reset has to pass over without stopping.
    a.DeleteItem(1);
    a.Reset(&pool);
    EXPECT_EQ(s_reset, (V{0, 2}));
}

// --- Copies ---------------------------------------------------------------------------------

TEST_F(cBaseArrayTest, AssignmentCopiesDeeplyIntoThisArraysPoolAndOwner) {
    cDynamicMemPool other{"cBaseArrayTestOther", 1u << 16, 0, 1.0f};
    // A different owner from the holder, so a copy that took over the source's owner would be
    // noticed.
    tItem sourceOwner(nullptr);
    // The source and its items live in a second pool, so the pool check below can tell whether the
    // copies were allocated beside the source or beside the destination.
    cBaseArray* source = new (&other, __FILE__, __LINE__) cBaseArray(&sourceOwner);
    source->Add(Make(1, &other));
    source->Add(nullptr);
    source->Add(Make(3, &other));
    Filled(2);  // replaced by the copy

    holder->any = *source;
    EXPECT_EQ(Tags(holder->any), (V{1, -1, 3}));
    EXPECT_EQ(s_deleted, (V{0, 1}));
    // Index 1 is null in both arrays and has no owner or pool to check.
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        EXPECT_NE(holder->any[i], source->Get(i));
        EXPECT_EQ(holder->any[i]->GetOwner(), holder);
        EXPECT_EQ(cMemPool::GetPoolFromPtr(holder->any[i]), &pool);
    }
    EXPECT_EQ(Tags(*source), (V{1, -1, 3}));
    EXPECT_EQ(cMemPool::GetPoolFromPtr(source), &other);
    // Must happen before the second pool goes out of scope. The copies are still alive at this
    // point, so zero use also shows that none of their memory came from that pool.
    delete source;
    EXPECT_EQ(other.GetAllocator()->GetUsedSize(), 0u);
}

TEST_F(cBaseArrayTest, AssigningAnArrayToItselfChangesNothing) {
    cBaseArray& a = Filled(3);
    cBase* first = a[0];
    cBaseArray& alias = a;
    // Deleting the old elements before copying would destroy the source as well. The unchanged
    // first pointer shows that the elements were kept and not replaced by copies.
    a = alias;
    EXPECT_EQ(Tags(a), (V{0, 1, 2}));
    EXPECT_EQ(a[0], first);
    EXPECT_TRUE(s_deleted.empty());
}

TEST_F(cBaseArrayTest, AssigningFromAnArrayInsideOwnElementCopiesFirst) {
    // The source array lives inside an element of the destination: it must be
    // copied before that element is deleted.
    tArrayHolder* inner = static_cast<tArrayHolder*>(tArrayHolder::New(&pool, nullptr));
    inner->items.Add(Make(4));
    inner->items.Add(Make(5));
    holder->any.Add(inner);
    holder->any = inner->items;
    // Tags() casts every element to an item, which is valid here only because the assignment has
    // removed the inner holder from the array.
    EXPECT_EQ(Tags(holder->any), (V{4, 5}));
    EXPECT_EQ(s_deleted, (V{4, 5}));  // the originals went with their holder
}

TEST_F(cBaseArrayTest, TheWholeHolderCopiesThroughCopy) {
    holder->items.Add(Make(1));
    holder->ptr = Make(2);
    cBase* copy = holder->Copy(&pool, nullptr);
    ASSERT_NE(copy, nullptr);
    tArrayHolder* h = static_cast<tArrayHolder*>(copy);
    ASSERT_EQ(h->items.GetSize(), 1);
    EXPECT_EQ(h->items[0]->tag, 1);
    // A different pointer with the same tag shows a deep copy, and the owner is the new holder,
    // not the original.
    EXPECT_NE(h->items[0], holder->items[0]);
    EXPECT_EQ(h->items[0]->GetOwner(), h);
    ASSERT_TRUE(h->ptr);
    EXPECT_EQ(h->ptr->tag, 2);
    EXPECT_EQ(h->ptr->GetOwner(), h);
    // Only the copy's items are logged here. The original holder keeps its own two until TearDown.
    delete copy;
    EXPECT_EQ(s_deleted, (V{2, 1}));  // members go in reverse order: the pointer, then the array
}

// --- Reading ----------------------------------------------------------------------------------

TEST_F(cBaseArrayTest, ReadKeepsObjectsOfTheStoredTypeReplacesOthersAndNullsTheRest) {
    cBaseArray& a = holder->any;
    a.Add(Make(100));
    a.Add(Make(101));
    tItemPlus* plus = static_cast<tItemPlus*>(tItemPlus::New(&pool, nullptr));
    plus->tag = 102;
    a.Add(plus);
    a.Add(Make(103));
    cBase* kept = a[0];
    s_deleted.clear();

    DataFileWriter w;
    // The stored count is 3 while the array holds 4, so reading has to shrink the array before it
    // handles the records.
    w.Begin(1).S32(3);
    ItemRecord(w, 7);     // same type: read in place
    w.NoObject();         // deletes 101
    ItemRecord(w, 9);     // tItemPlus replaced by tItem
    w.S32(0x5EA1).End();  // 103 was dropped by the size
    cFile f;
    ASSERT_TRUE(OpenBytes(f, w.Finish()));
    cReadBlock block(f);
    EXPECT_TRUE(a.Read(block));
    // The number after the records reads correctly only if the array consumed exactly its own
    // bytes. Other reading tests use the same check.
    int sentinel = 0;
    block.Read(sentinel);
    EXPECT_EQ(sentinel, 0x5EA1);
    EXPECT_EQ(Tags(a), (V{7, -1, 9}));
    EXPECT_EQ(a[0], kept);
    // The old element was a tItemPlus. Being derived from the stored class is not enough to be
    // read in place; the type has to match exactly.
    EXPECT_TRUE(a[2]->IsExactlyA(tItem::Type()));
    EXPECT_EQ(a[2]->GetOwner(), holder);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(a[2]), &pool);
    // 103 goes first with the shrink, then 101 and 102 as their records are reached. 100 is
    // missing because it was read in place and now has tag 7.
    EXPECT_EQ(s_deleted, (V{103, 101, 102}));
}

TEST_F(cBaseArrayTest, ReadingACountOfZeroEmptiesTheArray) {
    cBaseArray& a = Filled(3);
    DataFileWriter w;
    w.Begin(1).S32(0).End();
    cFile f;
    ASSERT_TRUE(OpenBytes(f, w.Finish()));
    cReadBlock block(f);
    // Zero is a valid count and reports success, unlike the refused counts in the next test.
    EXPECT_TRUE(a.Read(block));
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(s_deleted, (V{0, 1, 2}));
}

TEST_F(cBaseArrayTest, ACountTheBlockCannotHoldIsRefusedAndTheArrayKept) {
    // The block holds the count and three null records: 12 bytes after the count.
    struct Case {
        const char* what;
        int32_t count;
        bool accepted;
    };
    // A null record takes 4 bytes, so 12 bytes allow a count of 3 and not 4. Two to the thirtieth
    // times 4 is two to the thirty-second, which wraps to 0 in 32 bits, so a check that multiplies
    // in that width would let it through.
    const Case cases[] = {
        {"three records", 3, true},
        {"one more than the bytes allow", 4, false},
        {"negative", -1, false},
        {"most negative", INT32_MIN, false},
        {"two to the thirtieth", 1 << 30, false},
        {"largest", INT32_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cBaseArray& a = holder->any;
        // The holder is shared by all cases, so the previous case's elements must go before
        // Filled() appends, or the tags would not be 0 and 1.
        a.RemoveAll();
        Filled(2);
        DataFileWriter w;
        w.Begin(1).S32(c.count).NoObject().NoObject().NoObject().End();
        w.Begin(1).S32(0x5EA1).End();
        cFile f;
        ASSERT_TRUE(OpenBytes(f, w.Finish()));
        {
            // This block ends with the inner scope, before the next one is opened. The sentinel in
            // the following block then shows that a refused count, with its records unread, does
            // not upset the position in the file.
            cReadBlock block(f);
            EXPECT_EQ(a.Read(block), c.accepted);
            EXPECT_EQ(block.IsDamaged(), !c.accepted);
        }
        // After a refusal both old items are still there, so the count has to be checked before
        // the array is resized or anything is deleted.
        EXPECT_EQ(Tags(a), (c.accepted ? V{-1, -1, -1} : V{0, 1}));
        cReadBlock next(f);
        int sentinel = 0;
        next.Read(sentinel);
        EXPECT_EQ(sentinel, 0x5EA1);
    }
}

TEST_F(cBaseArrayTest, SkipReadStepsOverEveryRecord) {
    DataFileWriter w;
    w.Begin(1).S32(3);
    ItemRecord(w, 1);
    w.NoObject();
    // This id belongs to no type defined here, and its block has another version and a nested
    // block. Skipping must therefore go by the block's extent and not by knowing the class.
    w.Object(0xFFE3FFFFu).Begin(6).Begin(1).End().S32(5).End();
    w.S32(0x5EA1).End();
    cFile f;
    ASSERT_TRUE(OpenBytes(f, w.Finish()));
    cReadBlock block(f);
    holder->any.SkipRead(block);
    int sentinel = 0;
    block.Read(sentinel);
    EXPECT_EQ(sentinel, 0x5EA1);
    // No item may be constructed just to step over its record.
    EXPECT_EQ(s_live, 0);
}

TEST_F(cBaseArrayTest, TypedArraysAndPointersTakeOnlyTheirClass) {
    DataFileWriter w;
    w.Begin(1).S32(3);
    ItemRecord(w, 1);
    w.Object(kOtherId).Begin(1).S32(2).End();
    w.Object(kItemPlusId).Begin(1).S32(3).End();
    w.Object(kOtherId).Begin(1).End();  // the pointer's record
    w.S32(0x5EA1).End();
    cFile f;
    ASSERT_TRUE(OpenBytes(f, w.Finish()));
    cReadBlock block(f);
    // A record of the wrong class is not a read error. Its slot becomes null, the count stays 3,
    // and the records after it are still read.
    EXPECT_TRUE(holder->items.Read(block));
    EXPECT_TRUE(holder->ptr.Read(block));
    int sentinel = 0;
    block.Read(sentinel);
    EXPECT_EQ(sentinel, 0x5EA1);
    ASSERT_EQ(holder->items.GetSize(), 3);
    EXPECT_EQ(holder->items.Get(0)->tag, 1);
    EXPECT_EQ(holder->items[1], nullptr);
    // A derived class is accepted and created as its own type, not as the array's element type.
    EXPECT_TRUE(holder->items[2]->IsExactlyA(tItemPlus::Type()));
    EXPECT_TRUE(holder->ptr.IsPtrOwner());
    EXPECT_EQ(holder->ptr.GetOwner(), holder);
}

// --- Owning pointers ----------------------------------------------------------------------

TEST_F(cBaseArrayTest, AnEmptyPointerStillKnowsItsOwner) {
    // IsPtrOwner() is true while the pointer holds no object. GetOwner() must still answer then,
    // since an object read later needs an owner.
    cBasePtr p(holder);
    EXPECT_TRUE(p.IsPtrOwner());
    EXPECT_EQ(static_cast<cBase*>(p), nullptr);
    EXPECT_TRUE(p == nullptr);
    EXPECT_EQ(p.GetOwner(), holder);

    tItem* item = Make(1);
    // Assigning a raw object does not change its owner, so it is set by hand before the pointer
    // takes the item.
    item->SetOwner(holder);
    p = item;
    EXPECT_FALSE(p.IsPtrOwner());
    EXPECT_TRUE(p == item);
    p.Clear();
    EXPECT_EQ(s_deleted, (V{1}));
    EXPECT_TRUE(p.IsPtrOwner());
    EXPECT_EQ(p.GetOwner(), holder);

    cBasePtr none(nullptr);
    EXPECT_TRUE(none.IsPtrOwner());
    EXPECT_EQ(none.GetOwner(), nullptr);
}

TEST_F(cBaseArrayTest, PointerReadCreatesReadsInPlaceAndEmpties) {
    DataFileWriter w;
    w.Begin(1);
    ItemRecord(w, 5);
    ItemRecord(w, 6);
    w.NoObject();
    w.S32(0x5EA1).End();
    cFile f;
    ASSERT_TRUE(OpenBytes(f, w.Finish()));
    cBasePtrT<tItem>& p = holder->ptr;
    cReadBlock block(f);
    // The same pointer is read three times: the first record creates an object, the second is read
    // into that object, and the empty third one deletes it.
    EXPECT_TRUE(p.Read(block));
    ASSERT_FALSE(p.IsPtrOwner());
    tItem* first = p;
    EXPECT_EQ(first->tag, 5);
    EXPECT_EQ(p.GetOwner(), holder);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(first), &pool);
    EXPECT_TRUE(p.Read(block));
    EXPECT_EQ(static_cast<tItem*>(p), first);
    EXPECT_EQ(p->tag, 6);
    EXPECT_TRUE(s_deleted.empty());
    EXPECT_TRUE(p.Read(block));
    EXPECT_TRUE(p.IsPtrOwner());
    EXPECT_EQ(p.GetOwner(), holder);
    // The single deletion has tag 6, since the second read overwrote the 5 in the same object.
    EXPECT_EQ(s_deleted, (V{6}));
    int sentinel = 0;
    block.Read(sentinel);
    EXPECT_EQ(sentinel, 0x5EA1);
}

TEST_F(cBaseArrayTest, PointerAssignmentCopiesKeepsOnSelfAndEmptiesFromEmpty) {
    cDynamicMemPool other{"cBaseArrayTestOther", 1u << 16, 0, 1.0f};
    tItem otherOwner(nullptr);
    auto* source = new (&other, __FILE__, __LINE__) cBasePtrT<tItem>(&otherOwner);
    *source = Make(3, &other);

    // Working through the untyped base reference means the assignments below use the base class
    // operators.
    cBasePtr& p = holder->ptr;
    cBase* mine = Make(1);
    mine->SetOwner(holder);  // taking an object leaves its owner as it is
    p = mine;
    cBasePtr& alias = p;
    p = alias;
    EXPECT_EQ(static_cast<cBase*>(p), mine);
    // Assigning the object already held must not delete it first, or the pointer would keep a
    // freed object.
    p = mine;  // the same object again
    EXPECT_TRUE(s_deleted.empty());

    // Assigning from another pointer, unlike assigning a raw object, makes a copy. The old object
    // is deleted, and the new one comes from the holder's pool with the holder as owner.
    p = *source;
    EXPECT_EQ(s_deleted, (V{1}));
    ASSERT_FALSE(p.IsPtrOwner());
    EXPECT_NE(static_cast<cBase*>(p), static_cast<cBase*>(*source));
    EXPECT_EQ(static_cast<tItem*>(static_cast<cBase*>(p))->tag, 3);
    EXPECT_EQ(p.GetOwner(), holder);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(static_cast<cBase*>(p)), &pool);

    cBasePtr empty(&otherOwner);
    // Only the emptiness is taken over. The pointer keeps its own owner and not that of the empty
    // source.
    p = empty;
    EXPECT_TRUE(p.IsPtrOwner());
    EXPECT_EQ(p.GetOwner(), holder);
    EXPECT_EQ(s_deleted, (V{1, 3}));

    delete source;
    EXPECT_EQ(other.GetAllocator()->GetUsedSize(), 0u);
}

// --- Churn ------------------------------------------------------------------------------------

TEST_F(cBaseArrayTest, SeededChurnMatchesAPlainModel) {
    const uint32_t seed = 0x5EED0113u;
    // The standard fixes the output of this generator, and pick() reduces it with a plain modulo,
    // so a failing seed and step can be repeated on any platform.
    std::mt19937 rng(seed);
    cBaseArray& a = holder->any;
    std::vector<int> model;  // tags, -1 for null
    int next = 0;
    // The bound must be above zero. Calls that use the bare size are guarded by a check for an
    // empty model, and the others add 3.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned int>(n)); };
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
        const int size = static_cast<int>(model.size());
        switch (pick(7)) {
            case 0:
                a.Add(Make(next));
                model.push_back(next++);
                break;
            case 1: {
                // Gives -1 up to size + 1, so indexes just outside both ends are tried. The clamp
                // in the model mirrors how InsertAt treats them.
                int i = pick(size + 3) - 1;
                a.InsertAt(i, Make(next));
                model.insert(model.begin() + std::clamp(i, 0, size), next++);
                break;
            }
            case 2:
                if (size) {
                    int i = pick(size);
                    a.RemoveAt(i);
                    model.erase(model.begin() + i);
                }
                break;
            case 3:
                if (size) {
                    int from = pick(size), to = pick(size);
                    a.Move(from, to);
                    // Erasing first and then inserting at the target gives the same meaning as
                    // Move. With 0, 1, 2, 3 and a move from 0 to 3, the erase leaves 1, 2, 3 and
                    // the insert gives 1, 2, 3, 0.
                    int v = model[from];
                    model.erase(model.begin() + from);
                    model.insert(model.begin() + to, v);
                }
                break;
            case 4: {
                // The new size runs from 0 to size + 2, so the array can both shrink and grow.
                // Sizes above 24 are drawn again from 0 to 7, which cuts a long array back.
                int n = pick(size + 3);
                if (n > 24) n = pick(8);  // keep it small
                a.SetSize(n);
                model.resize(static_cast<size_t>(n), -1);
                break;
            }
            case 5:
                if (size) {
                    int i = pick(size);
                    bool empty = pick(3) == 0;
                    a.Set(i, empty ? nullptr : Make(next));
                    // The next tag is used up only when an item was really made, which keeps the
                    // tags unique.
                    model[i] = empty ? -1 : next++;
                }
                break;
            case 6:
                if (size) {
                    int i = pick(size);
                    a.DeleteItem(i);
                    model[i] = -1;
                }
                break;
        }
        ASSERT_EQ(Tags(a), model);
        // The tags alone would not reveal an item that was dropped but not deleted. Comparing live
        // items with the model's non-null entries at every step catches that at the step where it
        // happens.
        ASSERT_EQ(s_live, static_cast<int>(std::count_if(model.begin(), model.end(), [](int t) { return t >= 0; })));
    }
    a.RemoveAll();
    EXPECT_EQ(s_live, 0);
    // Back at the baseline, the array has released its own block as well as its items.
    EXPECT_EQ(Used(), before);
}

}  // namespace
