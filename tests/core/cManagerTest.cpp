// The handle table: salted handles and slot reuse, the 30,000-slot limit and the
// wrapping cursor, lookups by exact type and GUID and by object key, handle names,
// the bit-stream forms of references, and lookups racing registrations.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/cHandle.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "tests/core/ObjectTestTypes.h"

using namespace objtest;

namespace {

// Creates an object with its GUID already set, so that its type, GUID and key are settled before
// the caller registers it. It does not register the object itself, and the caller has to delete
// it.
template <typename T>
T* MakeWithGUID(cMemPool* pool, const cGUID& guid) {
    T* t = static_cast<T*>(T::New(pool, nullptr));
    t->SetGUID(guid);
    return t;
}

// A handle packs the slot in its low 16 bits and the salt in its high 16: 0x00030005 is slot 5
// with salt 3.
unsigned int SlotOf(const cObject* o) { return o->GetHandle().GetValue() & 0xFFFFu; }
unsigned int Salt(const cObject* o) { return o->GetHandle().GetValue() >> 16; }

class cManagerTest : public ObjectTest {};

TEST_F(cManagerTest, HandlesAreSlotAndOddSaltAndResolveUntilRemoved) {
    tThing* t = MakeWithGUID<tThing>(&pool, cGUID(5, 6));
    // An object that has not been added carries handle value 0, so a handle made from it is null.
    EXPECT_EQ(cHandle(t).GetValue(), 0u);
    ASSERT_TRUE(cManager::Add(t));
    const cHandle h(t);
    EXPECT_NE(h.GetValue(), 0u);
    EXPECT_EQ(Salt(t) & 1u, 1u) << "salts are odd, so no handle is 0";
    // The slot number alone is enough here; no salt is compared.
    EXPECT_EQ(cManager::GetInstance(static_cast<int>(SlotOf(t))), t);
    EXPECT_EQ(h.Get(), t);
    EXPECT_FALSE(cManager::Add(t)) << "a registered object is not registered twice";
    EXPECT_EQ(cHandle(t), h);
    // Remove zeroes the value in the object, but h is a separate copy and keeps its old word. That
    // word must stop resolving even though the object itself is still alive.
    cManager::Remove(t);
    EXPECT_EQ(t->GetHandle().GetValue(), 0u);
    EXPECT_EQ(h.Get(), nullptr);
    EXPECT_EQ(cManager::Find(tThing::Type(), cGUID(5, 6)), nullptr);
    delete t;
    EXPECT_EQ(cHandle().Get(), nullptr);
    EXPECT_EQ(cHandle().operator->(), nullptr);
}

// Fills every free slot, so that the table's limit and the cursor's wrap show.
class cManagerFullTest : public cManagerTest {
protected:
    // The fillers are deleted before the base class cleans up, and while their pool, a member of
    // this fixture, still exists.
    void TearDown() override {
        for (tThing* t : fillers) delete t;
        fillers.clear();
        cManagerTest::TearDown();
    }
    // Registers fillers until the table refuses one; answers how many went in.
    int Fill() {
        int added = 0;
        for (;;) {
            // The running number goes into the GUID, so each filler has its own. The refused
            // object never reaches the vector and is deleted on the spot.
            tThing* t = MakeWithGUID<tThing>(&big, cGUID(0x7000000u + added, 1));
            if (!cManager::Add(t)) {
                delete t;
                return added;
            }
            fillers.push_back(t);
            ++added;
        }
    }
    // A pool of their own, so that tens of thousands of fillers do not have to fit into the
    // fixture's ordinary pool.
    cDynamicMemPool big{"Fillers", 1u << 23, 0, 1.0f};
    std::vector<tThing*> fillers;
};

TEST_F(cManagerFullTest, TheThirtyThousandthAddWorksTheNextFailsAndAFreedSlotIsReused) {
    // Other objects may already hold slots, so the number of fillers is compared with what was
    // left, not with the whole limit.
    const int before = cManager::GetCount();
    const int added = Fill();
    EXPECT_EQ(added, cManager::kMaxObjects - before);
    EXPECT_EQ(cManager::GetCount(), cManager::kMaxObjects);
    EXPECT_EQ(cManager::FindEmptyIndex(), -1);

    tThing* extra = MakeWithGUID<tThing>(&pool, cGUID(9, 9));
    EXPECT_FALSE(cManager::Add(extra));
    EXPECT_EQ(extra->GetHandle().GetValue(), 0u);

    // Free one slot in the middle: the cursor goes round to it.
    tThing* gone = fillers[fillers.size() / 2];
    const unsigned int freed = SlotOf(gone);
    fillers.erase(fillers.begin() + static_cast<long>(fillers.size() / 2));
    // Taken before the delete, since the value is read from the object. Deleting a registered
    // object also frees its slot, with no call to Remove.
    const cHandle stale(gone);
    delete gone;
    ASSERT_TRUE(cManager::Add(extra));
    EXPECT_EQ(SlotOf(extra), freed);
    // One in 32,768 registrations repeats the salt: draw again until it differs.
    while (extra->GetHandle() == stale) {
        // Remove frees the only empty slot again, so the next Add has to travel round the full
        // table to the same slot and draws a new salt there.
        cManager::Remove(extra);
        ASSERT_TRUE(cManager::Add(extra));
    }
    EXPECT_EQ(stale.Get(), nullptr) << "a stale handle resolves to nothing";
    // Get compares the salt and finds the slot reused, while the arrow form goes by the slot
    // alone. The arrow is therefore only meaningful on a handle known to be live.
    EXPECT_EQ(stale.operator->(), extra) << "the unchecked form reaches the slot's new object";
    // Add leaves the cursor one past the slot it filled, however often the loop above registered
    // the object again.
    EXPECT_EQ(cManager::GetNextAvailable(), static_cast<int>(freed) + 1);
    delete extra;
}

TEST_F(cManagerTest, CursorMovesOnAndSlotsComeBackOnlyAfterItWraps) {
    tThing* a = MakeWithGUID<tThing>(&pool, cGUID(1, 10));
    tThing* b = MakeWithGUID<tThing>(&pool, cGUID(1, 11));
    ASSERT_TRUE(cManager::Add(a));
    const unsigned int slotA = SlotOf(a);
    delete a;
    ASSERT_TRUE(cManager::Add(b));
    // If a took the last slot, the cursor wraps and b may land lower, so the order is checked only
    // otherwise: with 30,000 slots, slotA = 29,999 gives 30,000 < 30,000 and skips the check.
    if (slotA + 1 < static_cast<unsigned int>(cManager::kMaxObjects)) {
        EXPECT_GT(SlotOf(b), slotA) << "the freed slot waits for the cursor to come round";
    }
    delete b;
}

TEST_F(cManagerTest, FindByTypeAndGUIDMatchesTheExactTypeOnly) {
    tThing* thing = MakeWithGUID<tThing>(&pool, cGUID(0x10, 0x20));
    tBigThing* big = MakeWithGUID<tBigThing>(&pool, cGUID(0x10, 0x21));
    tBigThing* twin = MakeWithGUID<tBigThing>(&pool, cGUID(0x10, 0x20));  // same GUID, other type
    // The casts give the list one element type, which the loop needs because the pointers are of
    // different classes.
    for (cObject* o : {static_cast<cObject*>(thing), static_cast<cObject*>(big), static_cast<cObject*>(twin)})
        ASSERT_TRUE(cManager::Add(o));
    EXPECT_EQ(cManager::Find(tThing::Type(), cGUID(0x10, 0x20)), thing);
    EXPECT_EQ(cManager::Find(tBigThing::Type(), cGUID(0x10, 0x20)), twin);
    EXPECT_EQ(cManager::Find(tThing::Type(), cGUID(0x10, 0x21)), nullptr) << "derived types do not match";
    EXPECT_EQ(cManager::Find(tBigThing::Type(), cGUID(0x10, 0x21)), big);
    // A null type or an all-zero GUID matches nothing.
    EXPECT_EQ(cManager::Find(nullptr, cGUID(0x10, 0x20)), nullptr);
    EXPECT_EQ(cManager::Find(tThing::Type(), cGUID()), nullptr);
    delete twin;
    delete big;
    delete thing;
}

TEST_F(cManagerTest, FindByKeyTakesTheFirstOfTheBinWithThatKey) {
    // Keys: 3, 3, 0x103 (same bin 3) and 0x1000003 ^ 0 (bin 3 again).
    tThing* a = MakeWithGUID<tThing>(&pool, cGUID(1, 2));
    // A key is the two halves of the GUID combined by exclusive or: 1 ^ 2 = 3 and 7 ^ 4 = 3, so
    // different GUIDs can share a key, while 0x100 ^ 3 = 0x103.
    tThing* b = MakeWithGUID<tThing>(&pool, cGUID(7, 4));
    tThing* c = MakeWithGUID<tThing>(&pool, cGUID(0x100, 3));
    tThing* d = MakeWithGUID<tThing>(&pool, cGUID(0x1000003, 0));
    for (tThing* t : {a, b, c, d}) ASSERT_TRUE(cManager::Add(t));
    // Objects a and b both have key 3, and the one registered first is found. Sharing a bin is not
    // enough for a match, as the lookups of c and d show: the whole key is compared.
    EXPECT_EQ(cManager::Find(cObjectKey(3)), a);
    EXPECT_EQ(cManager::Find(cObjectKey(0x103)), c);
    EXPECT_EQ(cManager::Find(cObjectKey(0x1000003)), d);
    EXPECT_EQ(cManager::Find(cObjectKey(0u)), nullptr);
    // Agrees with the registered keys in its low byte but equals none of them.
    EXPECT_EQ(cManager::Find(cObjectKey(0x203)), nullptr);
    EXPECT_EQ(cObjectKey(b).GetValue(), 3u);
    // The way back from a key is not the original GUID (7, 4): the key becomes the first half and
    // the second is 0.
    EXPECT_EQ(cObjectKey(b).GetGUID(), cGUID(3, 0));
    EXPECT_EQ(cObjectKey(nullptr).GetValue(), 0u);
    delete a;  // the head of the bin goes: the next with the key is found
    EXPECT_EQ(cManager::Find(cObjectKey(3)), b);
    EXPECT_EQ(cManager::Find(cObjectKey(0x1000003)), d);
    delete c;
    delete d;
    // With a, c and d gone, b is the last one left and must still be reachable.
    EXPECT_EQ(cManager::Find(cObjectKey(3)), b);
    delete b;
    EXPECT_EQ(cManager::Find(cObjectKey(3)), nullptr);
}

TEST_F(cManagerTest, HandleNames) {
    tThing* named = MakeWithGUID<tThing>(&pool, cGUID(1, 1));
    tThing* unnamed = MakeWithGUID<tThing>(&pool, cGUID(1, 2));
    named->SetName("Lamp");
    ASSERT_TRUE(cManager::Add(named));
    ASSERT_TRUE(cManager::Add(unnamed));
    // Still live at this point. It is made now because it can only be taken while the object
    // exists, and the same handle is asked for its name before and after the delete.
    const cHandle dead(unnamed);
    EXPECT_STREQ(cHandle(named).GetName().Get(), "Lamp");
    EXPECT_STREQ(dead.GetName().Get(), "( Unnamed )");
    // Three different texts tell apart a null handle, a live object without a name and a handle
    // whose object is gone.
    EXPECT_STREQ(cHandle().GetName().Get(), "<none>");
    delete unnamed;
    EXPECT_STREQ(dead.GetName().Get(), "[???]");
    delete named;
}

TEST_F(cManagerTest, TypedHandlesCompareByWordAndByObject) {
    tThing* t = MakeWithGUID<tThing>(&pool, cGUID(4, 4));
    ASSERT_TRUE(cManager::Add(t));
    cHandleT<tThing> h(t);
    cHandleT<tThing> copy = h;
    // Two handles compare by their stored words, a handle and a pointer by the object the handle
    // resolves to. After the delete both rules still hold: the words stay equal, and the object
    // side has become null.
    EXPECT_TRUE(copy == h);
    EXPECT_TRUE(h == t);
    EXPECT_EQ(h->m_value, 0);
    h->m_value = 5;
    EXPECT_EQ(t->m_value, 5);
    delete t;
    EXPECT_TRUE(h == nullptr) << "a dead handle equals null";
    EXPECT_FALSE(h != static_cast<const tThing*>(nullptr));
    EXPECT_TRUE(copy == h);
}

// --- Bit-stream forms ----------------------------------------------------------------------------

TEST_F(cManagerTest, HandlesTravelAsKeysAndResolveOnlyToLoadedObjects) {
    tThing* loaded = MakeWithGUID<tThing>(&pool, cGUID(0x00FF00FF, 0x0000FF00));  // key 0x00FFFFFF
    tThing* placeholder = MakeWithGUID<tThing>(&pool, cGUID(0x40, 0x02));         // key 0x42
    tBigThing* big = MakeWithGUID<tBigThing>(&pool, cGUID(0x50, 0x01));           // key 0x51
    // The placeholder is registered too but does not get this flag, which is what makes its
    // reference fail on reading.
    loaded->SetFlags(cObject::kLoaded);
    big->SetFlags(cObject::kLoaded);
    for (cObject* o : {static_cast<cObject*>(loaded), static_cast<cObject*>(placeholder), static_cast<cObject*>(big)})
        ASSERT_TRUE(cManager::Add(o));

    unsigned char buffer[64] = {};
    cOutStream out(buffer, sizeof buffer, false);
    // What is written is the object's key, not its handle word, so the reader finds the object by
    // key in its own table.
    out.Write(cHandle(loaded));
    EXPECT_EQ(out.GetCurrentOffset(), 33) << "flag bit and 32 bits";
    out.Write(cHandle());
    EXPECT_EQ(out.GetCurrentOffset(), 35) << "0 in short form: two bits";
    out.Write(cHandle(placeholder));
    out.Write(cHandle(big));
    out.Write(cObjectKey(0x01000000));
    // In order: loaded 33, null 2, placeholder 33, big 33 and the last key 2, which makes 103. The
    // key 0x01000000 is not zero but fits the short form as well.
    EXPECT_EQ(out.GetCurrentOffset(), 33 + 2 + 33 + 33 + 2);
    out.Write(cGUID(0, 5));
    // The two halves are written one after the other: 0 takes 2 bits and 5 takes 33, so the offset
    // ends at 138.
    EXPECT_EQ(out.GetCurrentOffset(), 103 + 2 + 33);

    // The reads below must come in the order of the writes, since values differ in length and each
    // read starts where the one before ended.
    cInStream in(buffer, sizeof buffer);
    cHandle h;
    in.Read(h);
    EXPECT_EQ(h.Get(), loaded);
    EXPECT_FALSE(in.HasUnresolvedReference());
    in.Read(h);
    EXPECT_TRUE(h.IsNull());
    EXPECT_FALSE(in.HasUnresolvedReference()) << "a null reference is no unresolved one";
    in.Read(h);
    EXPECT_TRUE(h.IsNull()) << "a placeholder is not what the sender meant";
    EXPECT_TRUE(in.HasUnresolvedReference());
    // Cleared by hand so that the check after the last read speaks only for the reads that follow
    // this line.
    in.SetUnresolvedReference(false);
    cHandleT<tBigThing> typed;
    in.Read(typed);
    EXPECT_EQ(typed.Get(), big);
    cObjectKey key;
    in.Read(key);
    EXPECT_EQ(key.GetValue(), 0x01000000u);
    // Starts with both halves different from what was sent, so a half left unread would show.
    cGUID guid(9, 9);
    in.Read(guid);
    EXPECT_EQ(guid, cGUID(0, 5));
    EXPECT_FALSE(in.HasUnresolvedReference());

    // A typed handle refuses an object of another type, and so does a dead one's key.
    unsigned char again[16] = {};
    cOutStream out2(again, sizeof again, false);
    out2.Write(cHandle(loaded));
    cInStream in2(again, sizeof again);
    // At this point typed still holds big from the earlier read. The key finds a loaded tThing,
    // which is the wrong type, so the old value must be replaced by null and the reference
    // reported as unresolved.
    in2.Read(typed);
    EXPECT_TRUE(typed.IsNull());
    EXPECT_TRUE(in2.HasUnresolvedReference());

    // Made while big is alive. The key is read from the object when writing, so once the object is
    // gone there is none to send, and 0 goes out in the two-bit form.
    const cHandle dead(big);
    delete big;
    unsigned char none[8] = {};
    cOutStream out3(none, sizeof none, false);
    out3.Write(dead);
    EXPECT_EQ(out3.GetCurrentOffset(), 2) << "a dead handle goes as key 0";
    delete placeholder;
    delete loaded;
}

// --- Threads ---------------------------------------------------------------------------------------

TEST(cManagerConcurrent, FindsAndGetsWhileAnotherThreadAddsAndRemoves) {
    // Both threads create and delete objects in this pool, hence the thread-safe flag.
    cDynamicMemPool pool("Concurrent", 1u << 21, cMemAllocator::kThreadSafe, 1.0f);
    const int registered = cManager::GetCount();
    constexpr int kMine = 64;
    std::vector<tThing*> mine;
    std::vector<cHandle> handles;
    for (int i = 0; i < kMine; ++i) {
        // With a second half of 0 the key equals the first half, so each object can be looked up
        // by GUID and by key from the same number.
        tThing* t = MakeWithGUID<tThing>(&pool, cGUID(0x10000u + i, 0));  // keys 0x10000 + i
        ASSERT_TRUE(cManager::Add(t));
        mine.push_back(t);
        handles.emplace_back(t);
    }

    // These two atomics carry the signals between the threads: stop goes to the worker, rounds
    // comes back from it.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread other([&] {
        std::vector<tThing*> theirs;
        // The round number enters the second half of the GUID, so each round registers new
        // identities: for k = 0, round 1 uses (0x80000000, 0x100) and round 2 (0x80000000, 0x200).
        for (unsigned int r = 1; !stop.load(std::memory_order_acquire); ++r) {
            // Keys with bit 31 set never equal one of the main thread's.
            for (unsigned int k = 0; k < 32; ++k) {
                tThing* t = MakeWithGUID<tThing>(&pool, cGUID(0x80000000u | k, r << 8));
                // A refused object holds no slot and is deleted at once; the others stay
                // registered until the round ends, so the table keeps growing and shrinking.
                if (cManager::Add(t))
                    theirs.push_back(t);
                else
                    delete t;
            }
            for (tThing* t : theirs) delete t;
            theirs.clear();
            rounds.fetch_add(1, std::memory_order_release);
        }
    });

    // Until the other thread has gone round often enough, or a generous deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int checks = 0;
    bool ok = true;
    // Both counts must reach 200, so neither thread can finish before the other has had its share
    // of work; the deadline ends the wait on a slow machine.
    while ((rounds.load(std::memory_order_acquire) < 200 || checks < 200) &&
           std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < kMine && ok; ++i) {
            // Checks one object by handle, by type and GUID, and by key. A failure stops both
            // loops but does not return, because the worker still has to be joined.
            ok = handles[i].Get() == mine[i] &&
                 cManager::Find(tThing::Type(), cGUID(0x10000u + i, 0)) == mine[i] &&
                 cManager::Find(cObjectKey(0x10000u + i)) == mine[i];
        }
        // This is the GUID of k = 0 in round 1. Whether it is found depends on timing, so the
        // result is dropped.
        cManager::Find(tThing::Type(), cGUID(0x80000000u, 1u << 8));  // theirs: may or may not be there
        ++checks;
        if (!ok) break;
    }
    stop.store(true, std::memory_order_release);
    // The worker uses locals of this test by reference, so it must have ended before they go. It
    // deletes its objects before it looks at stop again, so none of them is left after the join.
    other.join();
    EXPECT_TRUE(ok) << "a lookup of the main thread's objects failed while the other thread worked";
    // Asks for one round only, since the deadline may have ended the loop before 200.
    EXPECT_GE(rounds.load(), 1);

    for (tThing* t : mine) delete t;
    // The table must be back at the count taken before either thread registered its objects.
    EXPECT_EQ(cManager::GetCount(), registered);
}

}  // namespace
