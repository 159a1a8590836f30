// Sub-handles and handle pairs: the word's layout, salts and clear magic, validity
// through the owner, text forms, and the stored and stream forms.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "core/cArray.h"
#include "core/cFile.h"
#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "core/cSubHandle.h"
#include "tests/core/EnumerationFixture.h"

using namespace enumtest;

namespace {

using Sub = cSubHandleT<cEnumerationEntry>;
using Pair = cEnumeration::Pair;
using objtest::kSentinel;

// With clear magic the salt, which starts at bit 16, is 1, so index 5 gives 0x00010005. Only the
// low 16 bits of the index are kept: 0x12345 leaves 0x2345.
TEST(cSubHandle, CreateWithClearMagicPutsSaltOneAboveTheIndex) {
    struct Case {
        int index;
        unsigned int expected;
    } cases[] = {{5, 0x00010005u}, {0, 0x00010000u}, {0xFFFF, 0x0001FFFFu}, {0x12345, 0x00012345u}};
    for (const Case& c : cases) {
        Sub s;
        s.Create(c.index, true);
        EXPECT_EQ(s.GetValue(), c.expected) << c.index;
    }
}

// An odd salt has bit 16 set, so the word is nonzero even for index 0 and cannot be taken for an
// empty sub-handle. The index stays at 5 throughout, which leaves the salt as the one part that
// can differ.
TEST(cSubHandle, CreateWithoutClearMagicGivesAnOddRandomSaltAndBit31Clear) {
    std::set<unsigned int> salts;
    for (int i = 0; i < 64; ++i) {
        Sub s;
        s.Create(5, false);
        EXPECT_EQ(s.GetValue() & 0xFFFFu, 5u);
        EXPECT_EQ(s.GetIndex(), 5);
        EXPECT_NE(s.GetValue() & 0x00010000u, 0u) << "salts are odd";
        EXPECT_EQ(s.GetValue() & 0x80000000u, 0u);
        salts.insert(s.GetValue() >> 16);
    }
    EXPECT_GT(salts.size(), 1u) << "salts are drawn, not fixed";
}

// The first case is 0x8ABC0005: bit 31 and index 5 stay and salt 0xABC becomes 1, giving
// 0x80010005. A zero word must be skipped, since salt 1 would turn it into 0x00010000, the word of
// index 0.
TEST(cSubHandle, ClearMagicKeepsBit31AndTheIndexAndSetsSaltOne) {
    struct Case {
        unsigned int in, out;
    } cases[] = {
        {0x80000000u | (0xABCu << 16) | 5u, 0x80010005u},
        {(0x7FFFu << 16) | 0xFFFFu, 0x0001FFFFu},
        {0x00010003u, 0x00010003u},
        {0u, 0u},  // empty stays empty rather than naming entry 0
    };
    for (const Case& c : cases) {
        Sub s(c.in);
        s.ClearMagic();
        EXPECT_EQ(s.GetValue(), c.out) << std::hex << c.in;
    }
}

class cHandlePairTest : public EnumerationTest {
protected:
    // Writes a block with whatever `body` adds and a sentinel, opens it and hands the
    // block to `read`, then checks that the sentinel comes next.
    template <typename F>
    void WithBlock(const std::function<void(DataFileWriter&)>& body, F read) {
        DataFileWriter w;
        w.Begin(1);
        body(w);
        w.U32(kSentinel).End();
        disc.Write("p.dat", w.Finish());
        cFile file;
        // A failed ASSERT_TRUE leaves only this helper; the calling test runs on without `read`
        // having been called.
        ASSERT_TRUE(file.Open("p.dat"));
        cReadBlock block(file);
        read(block);
        uint32_t next = 0;
        block.Read(next);
        EXPECT_EQ(next, kSentinel) << "the pair was not read exactly";
    }
    // Records resolve in the pool holding what is read, so these live in the test's pool.
    template <typename T>
    T* InPool() {
        // Placement new builds the object in memory taken from the pool, so it must go back
        // through FreeInPool and not through a plain delete.
        return ::new (cMemPool::AllocFrom(&pool, sizeof(T), alignof(T), __FILE__, __LINE__)) T();
    }
    template <typename T>
    static void FreeInPool(T* p) {
        p->~T();
        cMemPool::FreeToOwner(p);
    }
    static Ref RefTo(const cEnumeration* e) {
        return MakeRef(kEnumerationId, e->GetGUID(), 0, "", false);
    }
};

// Offsets count from the pair's own index. From index 3, +2 gives place 5, which exists among six
// entries but not among five, where the answer is -1 for an index and null for an entry.
TEST_F(cHandlePairTest, SubObjectIndexAddsTheOffsetOnlyWhereTheOwnerHoldsThatPlace) {
    cEnumeration* six = AddList("Six", 1, {"a", "b", "c", "d", "e", "f"});
    cEnumeration* five = AddList("Five", 2, {"a", "b", "c", "d", "e"});
    const Pair inSix = six->Get(3);
    const Pair inFive = five->Get(3);
    EXPECT_EQ(inSix.GetSubObjectIndex(2), 5);
    EXPECT_EQ(inFive.GetSubObjectIndex(2), -1);
    EXPECT_EQ(inFive.GetSubObjectIndex(1), 4);
    EXPECT_EQ(inFive.GetSubObjectIndex(-3), 0);
    EXPECT_EQ(inFive.GetSubObjectIndex(-4), -1) << "a negative place";
    char name[cName::kSize];
    inSix.GetSubObject(2)->GetName(name);
    EXPECT_STREQ(name, "f");
    EXPECT_EQ(inFive.GetSubObject(2), nullptr);

    // The same index under another salt names nothing.
    Pair stale(six, Sub(inSix.GetSubHandle().GetValue() ^ 0x00020000u));
    // Flipping bit 17 keeps index 3 and an odd salt, so only a comparison with the entry's own
    // salt can refuse the pair. Offset 0 fails too: the starting pair must be valid before an
    // offset counts.
    EXPECT_FALSE(stale.IsValid(0));
    EXPECT_EQ(stale.GetSubObject(0), nullptr);
    EXPECT_EQ(stale.GetSubObjectIndex(0), -1);

    // Once the owner is gone the pair is still safe and names nothing.
    delete six;
    // The owner is reached through a handle, which gives null after the delete, so each query has
    // to allow for that before it looks up an entry.
    EXPECT_EQ(inSix.Get(), nullptr);
    EXPECT_FALSE(inSix.IsValid(0));
    EXPECT_EQ(inSix.GetSubObject(0), nullptr);
    EXPECT_EQ(inSix.GetSubObjectIndex(0), -1);
}

TEST_F(cHandlePairTest, TextFormsWithAndWithoutTheOwner) {
    cEnumeration* colours = AddList("Colours", 1, {"Green", "Red"});
    cEnumeration* numbers = Add("Numbers", 2);
    numbers->SetIndexed(10);
    cEnumeration* gone = AddList("Gone", 3, {"X"});
    const Pair red = colours->Get(1);
    const Pair goneX = gone->Get(0);
    delete gone;

    struct Case {
        Pair pair;
        bool any, owner;
        const char* expected;
    } cases[] = {
        {red, false, true, "Colours.Red"},
        {red, false, false, "Red"},
        {Pair(colours, Sub()), true, true, "Colours.<any>"},
        {Pair(colours, Sub()), false, true, "Colours.<none>"},
        {Pair(colours, Sub()), true, false, "<any>"},
        {numbers->Get(3), false, false, "<3>"},
        {numbers->Get(3), false, true, "Numbers.<3>"},
        {numbers->Get(12), false, true, "Numbers.???"},
        {Pair(colours, Sub(red.GetSubHandle().GetValue() ^ 0x00020000u)), false, true, "Colours.???"},
        {goneX, false, false, "<none>"},
        {goneX, false, true, "[???]"},
        {Pair(), true, false, "<none>"},
        {Pair(), true, true, "<none>"},
    };
    for (const Case& c : cases) {
        char text[Pair::kNameSize];
        // Filling the buffer with x leaves no stray zero byte, so a missing terminator would show
        // in the comparison.
        memset(text, 'x', sizeof(text));
        EXPECT_STREQ(c.pair.GetName(text, c.any, c.owner), c.expected);
    }
}

TEST_F(cHandlePairTest, PairsAreEqualOnlyWhenBothWordsAre) {
    cEnumeration* e = AddList("E", 1, {"a", "b"});
    EXPECT_EQ(e->Get(0), e->Get(0));
    EXPECT_NE(e->Get(0), e->Get(1));
    EXPECT_NE(Pair(e, Sub()), Pair());
    Pair p = e->Get(1);
    EXPECT_FALSE(p.IsEmpty());
    p.Empty();
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p, Pair());
}

TEST_F(cHandlePairTest, ReadGivesSaltOneOnlyForPairsOfClearMagicEnumerations) {
    cEnumeration* plain = AddList("Plain", 1, {"a"});
    cEnumeration* clear = AddList("Clear", 2, {"a"});
    clear->SetClearMagic();
    // The word is 0x8ABC0005. Its index 5 lies outside both one-entry lists, yet the expected
    // results keep it, so reading does not check the index against the owner.
    const uint32_t stored = 0x80000000u | (0xABCu << 16) | 5u;
    struct Case {
        const cEnumeration* owner;
        uint32_t stored, expected;
    } cases[] = {
        {clear, stored, 0x80010005u},
        {clear, 0u, 0u},
        {plain, stored, stored},
    };
    Pair& p = *InPool<Pair>();
    for (const Case& c : cases) {
        WithBlock([&](DataFileWriter& w) { WriteRef(w, RefTo(c.owner), false), w.U32(c.stored); },
                  [&](cReadBlock& b) { p.Read(b); });
        EXPECT_EQ(p.Get(), c.owner);
        EXPECT_EQ(p.GetSubHandle().GetValue(), c.expected) << std::hex << c.stored;
    }
    FreeInPool(&p);
}

// The pair starts out naming an entry of e, so a null owner afterwards shows that the read
// replaced the old one. The sub-handle is kept as stored, though there is no owner to use it with.
TEST_F(cHandlePairTest, ReadOfANullOwnerRecordStillConsumesTheSubHandle) {
    cEnumeration* e = AddList("E", 1, {"a"});
    Pair p = e->Get(0);
    WithBlock([](DataFileWriter& w) { WriteRef(w, NullRef(), false), w.U32(0x00070002u); },
              [&](cReadBlock& b) { p.Read(b); });
    EXPECT_EQ(p.Get(), nullptr);
    EXPECT_TRUE(p.GetHandle().IsNull()) << "a read pair starts from a null owner";
    EXPECT_EQ(p.GetSubHandle().GetValue(), 0x00070002u);
}

TEST_F(cHandlePairTest, SkipReadConsumesRecordAndSubHandle) {
    cEnumeration* e = AddList("E", 1, {"a"});
    // SkipRead fills no pair, so the sentinel check in WithBlock is the whole test: it fails
    // unless reference and sub-handle were both passed over.
    WithBlock([&](DataFileWriter& w) { WriteRef(w, RefTo(e), false), w.U32(0x00030000u); },
              [&](cReadBlock& b) { Pair::SkipRead(b, &pool); });
}

TEST_F(cHandlePairTest, ArraysOfPairsReadEachAndRefuseCountsThatCannotFit) {
    cEnumeration* e = AddList("E", 1, {"a", "b"});
    const uint32_t sub1 = e->Get(1).GetSubHandle().GetValue();
    cArray<Pair>& pairs = *InPool<cArray<Pair>>();
    WithBlock(
        [&](DataFileWriter& w) {
            w.S32(2);
            WriteRef(w, RefTo(e), false), w.U32(sub1);
            WriteRef(w, NullRef(), false), w.U32(0);
        },
        [&](cReadBlock& b) { b.Read(pairs); });
    ASSERT_EQ(pairs.GetSize(), 2);
    EXPECT_EQ(pairs[0], e->Get(1));
    EXPECT_TRUE(pairs[1].IsEmpty());

    // Three pairs need 24 bytes at the least; 16 are left (one null pair and the
    // sentinel): refused before anything is allocated, though 4 bytes each would fit.
    DataFileWriter w;
    w.Begin(1).S32(3);
    WriteRef(w, NullRef(), false);
    w.U32(0).U32(kSentinel).End();
    disc.Write("a.dat", w.Finish());
    cFile file;
    ASSERT_TRUE(file.Open("a.dat"));
    cReadBlock block(file);
    block.Read(pairs);
    // The array still held two pairs from the read above, so a size of 0 shows that a refused
    // count also empties it.
    EXPECT_EQ(pairs.GetSize(), 0);
    EXPECT_TRUE(block.IsDamaged());
    FreeInPool(&pairs);
}

TEST_F(cHandlePairTest, StreamFormIsTheOwnerKeyThenTheSubHandleEachInShortForm) {
    cEnumeration* e = AddList("E", 1, {"a", "b"});
    e->SetFlags(cObject::kLoaded);  // streams name loaded objects only
    const Pair p = e->Get(1);
    unsigned char buffer[32] = {};
    cOutStream out(buffer, sizeof(buffer), false);
    p.Write(out);
    Sub(0x00010004u).Write(out);

    // A separate reader takes the same bytes field by field, to check the layout apart from Pair's
    // own Read. Each field uses 33 bits, one more than its 32-bit value, so three fields end at
    // bit 99.
    cInStream raw(buffer, sizeof(buffer));
    unsigned int key = 0, sub = 0, loose = 0;
    raw.Read(key, 32, true);
    raw.Read(sub, 32, true);
    raw.Read(loose, 32, true);
    EXPECT_EQ(key, cObjectKey(e).GetValue());
    EXPECT_EQ(sub, p.GetSubHandle().GetValue());
    EXPECT_EQ(loose, 0x00010004u);
    // Two 33-bit fields and one more.
    EXPECT_EQ(out.GetCurrentOffset(), 99);

    cInStream in(buffer, sizeof(buffer));
    Pair back;
    back.Read(in);
    EXPECT_EQ(back, p);
    EXPECT_FALSE(in.HasUnresolvedReference());
}

}  // namespace
