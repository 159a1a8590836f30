// Enumerations: indexed ranges, entry lists and referring enumerations; lookups,
// names, validity, run-time entries, replication flags, copying, visiting, and the
// stored forms of each version.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/cEnumeration.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "core/cType.h"
#include "tests/core/EnumerationFixture.h"

using namespace enumtest;

namespace {

using Sub = cSubHandleT<cEnumerationEntry>;
using Pair = cEnumeration::Pair;

// An entry class that counts its instances, to see that none is left behind.
class tCountedEntry : public cEnumerationEntry {
    cDECLARE_TYPE(tCountedEntry)
public:
    // The count rises in the constructor and falls in the destructor, so it equals the number of
    // live entries. The test that uses it sets it to 0 first and so starts from a known figure.
    explicit tCountedEntry(cBase* owner) : cEnumerationEntry(owner) { ++s_nLive; }
    ~tCountedEntry() override { --s_nLive; }
    static int s_nLive;
};
int tCountedEntry::s_nLive = 0;
cDEFINE_TYPE(tCountedEntry, cEnumerationEntry, 0xFFEC0001u, "Counted Entry", nullptr, nullptr, 4, 0);

// Adds two helpers to the shared fixture: one that gets an enumeration from stored bytes, one that
// reads an entry's name. An enumeration got from Load is deleted by the test that loaded it.
class cEnumerationTest : public EnumerationTest {
protected:
    // Writes the enumeration's own file and loads it through the data set.
    cEnumeration* Load(uint32_t guidLow, const std::function<void(DataFileWriter&)>& body) {
        // The high half is fixed, so guidLow alone tells the files apart; a test that loads
        // several enumerations passes a different value for each.
        const cGUID guid(0xF0, guidLow);
        // The file name is built from the same type and GUID that LoadObject gets below, which is
        // how the loader finds the file without being told a path.
        disc.Write(DiscName(cEnumeration::Type(), guid), ObjectFile(false, kEnumerationId, guid, "File", 0, body));
        return static_cast<cEnumeration*>(set->LoadObject(cEnumeration::Type(), guid, 0, nullptr, false));
    }
    static std::string Name(const cEnumeration* e, int index) {
        char text[cName::kSize];
        // The buffer starts with text that no entry has. An empty result therefore proves that
        // GetEntryName wrote to the buffer and did not just return.
        strcpy(text, "junk");
        e->GetEntryName(index, text);
        return text;
    }
};

TEST_F(cEnumerationTest, TypesAreRegisteredUnderTheirIds) {
    EXPECT_EQ(cType::GetTypeFromId(170), cEnumerationEntry::Type());
    EXPECT_EQ(cType::GetTypeFromId(171), cEnumeration::Type());
    EXPECT_EQ(cType::GetTypeFromId(172), cEnumerationGroup::Type());
    EXPECT_STREQ(cEnumeration::Type()->GetDataDirectory(), "Enumerations");
    EXPECT_STREQ(cEnumeration::Type()->GetFileExtension(), "enu");
    EXPECT_TRUE(cEnumeration::Type()->IsExternal());
    EXPECT_EQ(cEnumeration::Type()->GetFlags(), 0x5u);
    EXPECT_EQ(cEnumerationEntry::Type()->GetFlags(), 0u);
    EXPECT_TRUE(cEnumerationGroup::IsManagedTypeExternalStatic());
    EXPECT_TRUE(cEnumerationGroup::CanManagedTypeAutoCreateGroup());
    // The lines below dereference the group, so a null one has to end the test here.
    ASSERT_NE(group, nullptr);
    auto* g = static_cast<cEnumerationGroup*>(group);
    EXPECT_EQ(g->GetManagedType(), cEnumeration::Type());
    EXPECT_STREQ(g->GetDataDirectory(), "Enumerations");
    EXPECT_STREQ(g->GetFileExtension(), "enu");
    EXPECT_TRUE(g->IsManagedTypeExternal());
}

// An indexed range holds no entry objects. Its sub-handles, names and validity are all worked out
// from the number and the count.
TEST_F(cEnumerationTest, IndexedRangeNamesPlainNumbersWithSaltOne) {
    cEnumeration* e = Add("Four", 1);
    e->SetIndexed(4);
    EXPECT_TRUE(e->IsIndexed());
    EXPECT_EQ(e->GetSize(), 4);
    const Pair two = e->Get(2);
    EXPECT_EQ(two.Get(), e);
    // The number sits in the low 16 bits and the salt starts at bit 16: salt 1 and number 2 give
    // 0x00010000 | 2 = 0x00010002.
    EXPECT_EQ(two.GetSubHandle().GetValue(), 0x00010002u);
    EXPECT_EQ(e->Get(9).GetSubHandle().GetValue(), 0x00010009u) << "no range check";
    // The offset is added to the named number and the sum must lie in 0 to 3: 2 + 1 = 3 is valid,
    // 2 + 2 = 4 reaches the count, and 2 - 3 = -1 falls below zero.
    EXPECT_TRUE(e->IsValid(two.GetSubHandle(), 1));
    EXPECT_FALSE(e->IsValid(two.GetSubHandle(), 2));
    EXPECT_FALSE(e->IsValid(two.GetSubHandle(), -3));
    EXPECT_FALSE(e->IsValid(Sub(), 0));
    // The sum 4 - 1 = 3 would be in range, yet the answer is false: the sub-handle's own number is
    // checked as well as the number it leads to.
    EXPECT_FALSE(e->IsValid(Sub(0x00010004u), -1)) << "the named value itself is past the count";
    // The name is the number written out, and like Get it is not checked against the count: 7 is
    // named although the range ends at 3.
    EXPECT_EQ(Name(e, 7), "7");
    // Null here does not mean invalid. The sub-handle is good, but an indexed range has no object
    // to return.
    EXPECT_EQ(e->GetSubObject(two.GetSubHandle(), 0), nullptr);
    EXPECT_EQ(two.GetSubObjectIndex(1), 3);
    EXPECT_EQ(e->GetSubObjectHandle(two.GetSubHandle(), 1), Pair(e, Sub(0x00010003u)));
    // Get takes a number past the count, but stepping by an offset is checked: 2 - 3 = -1 gives a
    // null sub-handle.
    EXPECT_EQ(e->GetSubObjectHandle(two.GetSubHandle(), -3).GetSubHandle(), Sub());
}

TEST_F(cEnumerationTest, ListLooksUpEntriesByIndexAndSubHandle) {
    cEnumeration* e = AddList("Colours", 1, {"Red", "Green", "Blue"});
    EXPECT_FALSE(e->IsIndexed());
    EXPECT_EQ(e->GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        const Pair p = e->Get(i);
        EXPECT_EQ(p.Get(), e);
        // In a list the sub-handle is the one the entry itself carries; it is not built from the
        // index as in an indexed range.
        EXPECT_EQ(p.GetSubHandle(), e->GetEntry(i)->GetHandle());
        EXPECT_EQ(p.GetSubHandle().GetIndex(), i);
        EXPECT_EQ(e->GetEntry(i)->GetValue(), i);
    }
    // A list does check the index. With three entries, 3 and -1 both give a null sub-handle, where
    // an indexed range would have made one up.
    EXPECT_EQ(e->Get(3).GetSubHandle(), Sub());
    EXPECT_EQ(e->Get(-1).GetSubHandle(), Sub());
    EXPECT_EQ(Name(e, 1), "Green");
    EXPECT_EQ(Name(e, 3), "") << "outside the array the buffer is emptied";
    EXPECT_EQ(Name(e, -1), "");

    const Sub green = e->Get(1).GetSubHandle();
    // The offset counts places in the array from the entry the sub-handle names. Green is at 1, so
    // +1 reaches entry 2, -1 reaches entry 0, and +2 would be place 3, past the end.
    EXPECT_EQ(e->GetSubObject(green, 1), e->GetEntry(2));
    EXPECT_EQ(e->GetSubObject(green, -1), e->GetEntry(0));
    EXPECT_EQ(e->GetSubObject(green, 2), nullptr);
    EXPECT_EQ(e->GetSubObjectHandle(green, 1), e->Get(2));
    // A failed step still names the enumeration in the pair; only the sub-handle is null. Callers
    // must test the sub-handle, not the owner.
    EXPECT_EQ(e->GetSubObjectHandle(green, 2), Pair(e, Sub()));
}

TEST_F(cEnumerationTest, ValidityFollowsIndexSaltAndPlaces) {
    // Stored sub-handles carry their salts; place 2 is empty.
    cEnumeration* e = Load(1, [](DataFileWriter& w) {
        // Each stored value holds the entry's place in its low 16 bits and the salt above:
        // 0x00450001 is place 1 with salt 0x45. The places match the order of the list, with the
        // gap at 2 counted.
        WriteEnumeration(w, 3, "E",
                         {Entry("A", 0x00230000u), Entry("B", 0x00450001u), EmptyPlace(), Entry("D", 0x00670003u)});
    });
    ASSERT_NE(e, nullptr);
    ASSERT_FALSE(e->DidLoadFail());
    // A sub-handle is valid when the entry at its index carries exactly the same value, and the
    // place at index plus offset is inside the array and filled. From 0x00450001, +2 lands on
    // place 3 and passes, +1 lands on the gap, and +3 lands on place 4, past the end. 0x00670005
    // fails at once, as its index 5 is already outside.
    struct Case {
        uint32_t sub;
        int offset;
        bool valid;
    } cases[] = {
        {0x00450001u, 0, true},   {0x00450001u, -1, true},  {0x00450001u, 1, false},  // empty place
        {0x00450001u, 2, true},   {0x00450001u, 3, false},  {0x00450001u, -2, false},
        {0x00470001u, 0, false},  // another salt
        {0x80450001u, 0, false},  // bit 31 is part of the value
        {0x00010001u, 0, false},  // clear magic where the entry has a salt
        {0x00000000u, 0, false},  {0x00670003u, 0, true},   {0x00670005u, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(e->IsValid(Sub(c.sub), c.offset), c.valid) << std::hex << c.sub << " " << std::dec << c.offset;
        // Both calls are held to the same table: in each row the sub-handle is valid exactly when
        // it leads to an entry.
        EXPECT_EQ(e->GetSubObject(Sub(c.sub), c.offset) != nullptr, c.valid);
    }
    EXPECT_EQ(Name(e, 2), "<none>");
    EXPECT_EQ(e->Get(2).GetSubHandle(), Sub());
    // The entry after the gap keeps index 3. Closing up the array on load would break each stored
    // sub-handle that lies behind an empty place.
    EXPECT_EQ(e->Get(3).GetSubHandle().GetValue(), 0x00670003u);
    delete e;
}

TEST_F(cEnumerationTest, RunTimeEntriesTakeSaltOneUnderClearMagicAndAnOddSaltOtherwise) {
    cEnumeration* salted = Add("Salted", 1);
    cEnumeration* clear = Add("Clear", 2);
    clear->SetClearMagic();
    for (int i = 0; i < 3; ++i) {
        Pair p;
        cEnumerationEntry* entry = clear->CreateSubObject(cEnumerationEntry::Type(), &p);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetOwner(), clear);
        // With clear magic the value is fully predictable, salt 1 over the index: the third entry
        // gets 0x00010000 | 2 = 0x00010002.
        EXPECT_EQ(p, Pair(clear, Sub(0x00010000u | static_cast<unsigned int>(i))));
        EXPECT_EQ(entry->GetHandle(), p.GetSubHandle());

        cEnumerationEntry* other = salted->CreateSubObject(cEnumerationEntry::Type(), &p);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(p.GetSubHandle().GetIndex(), i);
        // The mask keeps bit 31 and bit 16, the lowest bit of the salt. The first must be 0 and
        // the second 1, so the salt is odd and the value can't be zero even for index 0. The other
        // salt bits are left open, so the whole value can't be compared here.
        EXPECT_EQ(p.GetSubHandle().GetValue() & 0x80010000u, 0x00010000u);
        EXPECT_TRUE(p.IsValid(0));
    }
    EXPECT_EQ(clear->GetSize(), 3);
    EXPECT_TRUE(clear->UsesClearMagic());
    EXPECT_FALSE(salted->UsesClearMagic());

    // Only entry classes can be made.
    Pair untouched = salted->Get(0);
    // A type that is no entry class and a null type both give null, and leave the array and the
    // caller's pair alone. The pair holds a real value beforehand, so that an overwrite would
    // show.
    EXPECT_EQ(salted->CreateSubObject(tThing::Type(), &untouched), nullptr);
    EXPECT_EQ(salted->CreateSubObject(nullptr, &untouched), nullptr);
    EXPECT_EQ(untouched, salted->Get(0));
    EXPECT_EQ(salted->GetSize(), 3);
}

// Many entries at once: the same sub-handles one at a time would give, after those
// already there, with one table.
TEST_F(cEnumerationTest, EntriesMadeTogetherFollowThoseAlreadyThere) {
    cEnumeration* clear = Add("Together", 3);
    clear->SetClearMagic();
    // One entry is made singly first, so the batch has to start at index 1 and not at 0. The pair
    // is optional: null is passed for it here.
    ASSERT_NE(clear->CreateSubObject(cEnumerationEntry::Type(), nullptr), nullptr);
    // The return value is the number of entries made. The four take indices 1 to 4 behind the
    // existing entry, which brings the size to 1 + 4 = 5.
    EXPECT_EQ(clear->CreateSubObjects(cEnumerationEntry::Type(), 4), 4);
    ASSERT_EQ(clear->GetSize(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(clear->GetEntry(i)->GetOwner(), clear) << i;
        EXPECT_EQ(clear->Get(i).GetSubHandle().GetValue(), 0x00010000u | static_cast<unsigned int>(i)) << i;
        EXPECT_TRUE(clear->Get(i).IsValid(0)) << i;
    }
    // A type that is no entry class and a count of zero both report 0 made and leave the size as
    // it was.
    EXPECT_EQ(clear->CreateSubObjects(tThing::Type(), 2), 0);
    EXPECT_EQ(clear->CreateSubObjects(cEnumerationEntry::Type(), 0), 0);
    EXPECT_EQ(clear->GetSize(), 5);
}

TEST_F(cEnumerationTest, AnEntryTheArrayCannotTakeIsFreedAndReported) {
    // A small pool that answers null when full: the entries fill it until the array
    // that would hold one more cannot grow while the entry itself still fits.
    cDynamicMemPool small("EnumSmall", 4096, cMemAllocator::kTolerateFailure, 1.0f);
    // Made directly in the small pool and not through Add, so that this enumeration's allocations
    // draw on the 4096 bytes and can run them out.
    auto* e = static_cast<cEnumeration*>(cEnumeration::New(&small, nullptr));
    ASSERT_NE(e, nullptr);
    tCountedEntry::s_nLive = 0;
    int made = 0;
    Pair p;
    for (;;) {
        // Noted before each attempt. The attempt that fails must end on the same figure, which
        // shows that an entry already allocated was freed again.
        const unsigned int used = small.GetAllocator()->GetUsedSize();
        // Starts as a copy of the last good pair, so after a failure it must still equal that
        // pair.
        Pair out = p;
        cEnumerationEntry* entry = e->CreateSubObject(tCountedEntry::Type(), &out);
        if (!entry) {
            EXPECT_EQ(out, p) << "the pair names nothing new";
            EXPECT_EQ(small.GetAllocator()->GetUsedSize(), used) << "the entry was not given back";
            break;
        }
        // The bound ends the loop should the pool never report that it is full.
        ASSERT_LT(++made, 1000);
        p = out;
    }
    // At least nine entries must have gone in, so the failure hits a list already in use and not
    // the very first entry.
    EXPECT_GT(made, 8);
    EXPECT_EQ(e->GetSize(), made);
    // An entry that was constructed but found no place in the array would make this made + 1.
    EXPECT_EQ(tCountedEntry::s_nLive, made) << "an entry outside the array was left alive";
    EXPECT_EQ(p.GetSubHandle().GetIndex(), made - 1);
    // The enumeration has to go before the pool it lives in leaves scope. Its entries go with it,
    // which brings the live count back to 0.
    delete e;
    EXPECT_EQ(tCountedEntry::s_nLive, 0);
}

TEST_F(cEnumerationTest, ReplicationFlagsFollowTheEntriesOnRead) {
    // The stored flags claim replicated entries; Reset decides from the entries.
    struct Case {
        // One flag byte for each entry. Only bit 0 marks replication: {0x3} counts as one
        // replicated entry, and {0x1, 0x0, 0x1} as two.
        std::vector<uint8_t> flags;
        int replicated;
    } cases[] = {{{0x1, 0x0, 0x1}, 2}, {{0x0, 0x0}, 0}, {{0x3}, 1}};
    uint32_t guid = 1;
    for (const Case& c : cases) {
        std::vector<EntryData> entries;
        for (size_t i = 0; i < c.flags.size(); ++i)
            entries.push_back(Entry("E", 0x00010000u | static_cast<uint32_t>(i), c.flags[i]));
        // The gap at the end makes the counting step over a place without an entry. Its index
        // equals the number of flag bytes, which the check on the empty place uses.
        entries.push_back(EmptyPlace());
        // Each file stores list flags of 0x1, even the one whose entries are all unreplicated.
        // That case passes only if loading clears the flag as well as setting it.
        cEnumeration* e = Load(guid++, [&](DataFileWriter& w) { WriteEnumeration(w, 2, "E", entries, 0x1); });
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetNumReplicatedEntries(), c.replicated);
        EXPECT_EQ((e->GetFlags() & cEnumeration::kHasReplicatedEntries) != 0, c.replicated > 0);
        EXPECT_EQ(e->HasReplicatedEntries(), c.replicated > 0);
        for (size_t i = 0; i < c.flags.size(); ++i) EXPECT_EQ(e->IsEntryReplicated(static_cast<int>(i)), c.flags[i] & 1);
        EXPECT_FALSE(e->IsEntryReplicated(static_cast<int>(c.flags.size()))) << "empty place";
        EXPECT_FALSE(e->IsEntryReplicated(99));
        delete e;
    }
}

TEST_F(cEnumerationTest, IndexedReplicationIsAllOrNothing) {
    // Both files have no entries, a count of 5 and the flag 0x2. They differ only in 0x8, so that
    // bit alone decides the answer for the whole range, number 3 included.
    cEnumeration* all = Load(1, [](DataFileWriter& w) { WriteEnumeration(w, 2, "All", {}, 0x2 | 0x8, 5); });
    cEnumeration* none = Load(2, [](DataFileWriter& w) { WriteEnumeration(w, 2, "None", {}, 0x2, 5); });
    EXPECT_TRUE(all->HasReplicatedEntries());
    EXPECT_TRUE(all->IsEntryReplicated(3));
    EXPECT_FALSE(none->HasReplicatedEntries());
    EXPECT_FALSE(none->IsEntryReplicated(3));
    delete all;
    delete none;
}

TEST_F(cEnumerationTest, ReferringEnumerationAnswersFromTheOtherButOwnsItsPairs) {
    cEnumeration* base = AddList("Base", 1, {"Red", "Green"});
    base->GetEntry(1)->SetFlags(cEnumerationEntry::kReplicated);
    // The list's own replication flag is derived from its entries by Reset, so this has to come
    // after the entry's flag is set.
    base->Reset(&pool, false);
    cEnumeration* alias = Add("Alias", 2);
    alias->SetReferredEnumeration(base);

    EXPECT_EQ(alias->GetSize(), 2);
    EXPECT_EQ(Name(alias, 1), "Green");
    EXPECT_TRUE(alias->IsEntryReplicated(1));
    EXPECT_TRUE(alias->HasReplicatedEntries());
    const Pair viaAlias = alias->Get(1);
    const Pair viaBase = base->Get(1);
    // The pair keeps the enumeration that was asked as its owner, while the sub-handle is the one
    // of the entry in the other. That is why the two pairs differ although they lead to the same
    // object.
    EXPECT_EQ(viaAlias.Get(), alias);
    EXPECT_EQ(viaAlias.GetSubHandle(), viaBase.GetSubHandle());
    EXPECT_NE(viaAlias, viaBase) << "same entry, different owners";
    EXPECT_TRUE(viaAlias.IsValid(0));
    EXPECT_EQ(viaAlias.GetSubObject(0), base->GetEntry(1));
    char text[Pair::kNameSize];
    EXPECT_STREQ(viaAlias.GetName(text, false, true), "Alias.Green");
    // A sub-handle taken from the base works on the alias too: index 1 - 1 = 0 names the base's
    // first entry, and the result is again owned by the alias.
    EXPECT_EQ(alias->GetSubObjectHandle(viaBase.GetSubHandle(), -1), Pair(alias, base->Get(0).GetSubHandle()));

    // New entries go into the enumeration that answers.
    Pair made;
    cEnumerationEntry* blue = alias->CreateSubObject(cEnumerationEntry::Type(), &made);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->GetOwner(), base);
    EXPECT_EQ(base->GetSize(), 3);
    // GetNumEntries counts the enumeration's own array and does not follow the referral, unlike
    // GetSize. The new entry therefore shows up in the base alone.
    EXPECT_EQ(alias->GetNumEntries(), 0);
    EXPECT_EQ(made.Get(), alias);
    EXPECT_EQ(made.GetSubHandle(), base->Get(2).GetSubHandle());

    // Reset leaves a referring enumeration's own flags alone.
    alias->Reset(&pool, false);
    // The base has a replicated entry, so a Reset that looked through the referral would have set
    // a flag here.
    EXPECT_EQ(alias->GetFlags(), 0);

    // Without its referral it answers from its own (empty) data.
    delete base;
    // Deleting the base ends the referral by itself. The pair made earlier stops being valid with
    // it, because its sub-handle named an entry of the base and the alias has none.
    EXPECT_EQ(alias->GetSize(), 0);
    EXPECT_FALSE(viaAlias.IsValid(0));
    EXPECT_EQ(Name(alias, 0), "");
}

TEST_F(cEnumerationTest, ReferralRingsAndLongChainsAnswerFromOwnData) {
    // The three lists have 1, 2 and 3 entries, so GetSize alone tells which enumeration gave the
    // answer.
    cEnumeration* a = AddList("A", 1, {"a0"});
    cEnumeration* b = AddList("B", 2, {"b0", "b1"});
    cEnumeration* c = AddList("C", 3, {"c0", "c1", "c2"});

    a->SetReferredEnumeration(a);
    EXPECT_EQ(a->GetSize(), 1) << "refers to itself";

    a->SetReferredEnumeration(b);
    b->SetReferredEnumeration(a);
    // In a ring neither side hands over to the other; each answers for itself, A with 1 and B with
    // 2.
    EXPECT_EQ(a->GetSize(), 1);
    EXPECT_EQ(b->GetSize(), 2);
    EXPECT_EQ(Name(a, 0), "a0");
    EXPECT_TRUE(a->Get(0).IsValid(0));
    Pair made;
    ASSERT_NE(a->CreateSubObject(cEnumerationEntry::Type(), &made), nullptr);
    // Creation goes by the same rule as lookup: the entry lands in A, which now has 1 + 1 = 2, and
    // B is unchanged.
    EXPECT_EQ(a->GetNumEntries(), 2);
    EXPECT_EQ(b->GetNumEntries(), 2);
    a->GetEntry(0)->SetFlags(cEnumerationEntry::kReplicated);
    a->Reset(&pool, false);
    // Reset skips an enumeration that refers to another, but one whose referral leads into a ring
    // counts as answering for itself, so its flag is worked out.
    EXPECT_TRUE(a->HasReplicatedEntries());

    // A ring further down the chain: A -> B -> C -> B.
    b->SetReferredEnumeration(c);
    c->SetReferredEnumeration(b);
    // A is not part of the ring and still falls back to its own data, which is 2 entries since one
    // was added above. The ring must be noticed from outside it too, or the walk would not end.
    EXPECT_EQ(a->GetSize(), 2);
    EXPECT_EQ(Name(a, 0), "a0");

    // A plain chain is followed to its end.
    c->SetReferredEnumeration(nullptr);
    EXPECT_EQ(a->GetSize(), 3);
    EXPECT_EQ(Name(a, 2), "c2");

    // So is one as long as the limit, but not one longer.
    std::vector<cEnumeration*> chain;
    // For a limit of N this makes N + 2 enumerations. The last is N referrals away from chain[1],
    // which is allowed, and N + 1 away from chain[0], which is one too many.
    for (int i = 0; i <= cEnumeration::kMaxReferralDepth + 1; ++i) chain.push_back(Add("L", 10 + i));
    // Only the last one has a size, so 7 proves that the walk reached the end and 0 that it gave
    // up and used the empty list it started from.
    chain.back()->SetIndexed(7);
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->SetReferredEnumeration(chain[i + 1]);
    EXPECT_EQ(chain[1]->GetSize(), 7);
    EXPECT_EQ(chain[0]->GetSize(), 0);
}

TEST_F(cEnumerationTest, EveryBlockVersionLoadsFromTheDisc) {
    cEnumeration* target = AddList("Target", 0x77, {"t"});
    for (uint32_t version = 1; version <= 3; ++version) {
        cEnumeration* e = Load(version, [&](DataFileWriter& w) {
            WriteEnumeration(w, version, "Sizes", {Entry("Small", 0x00350000u), Entry("Large", 0x00570001u, 1)},
                             0x4, 0, MakeRef(kEnumerationId, target->GetGUID(), 0, "Target", false));
        });
        ASSERT_NE(e, nullptr) << version;
        EXPECT_FALSE(e->DidLoadFail()) << version;
        char name[cName::kSize];
        e->GetName(name);
        EXPECT_STREQ(name, "Sizes");
        ASSERT_EQ(e->GetNumEntries(), 2) << version;
        EXPECT_EQ(e->GetEntry(1)->GetHandle().GetValue(), 0x00570001u);
        EXPECT_EQ(e->GetEntry(0)->GetOwner(), e);
        e->GetEntry(1)->GetName(name);
        EXPECT_STREQ(name, "Large");
        // Flags from version 2; Reset adds 0x1 for the replicated entry unless the
        // referral (from version 3) answers instead.
        const int flags[] = {0, 0x1, 0x5, 0x4};
        // Indexed by version, slot 0 unused. Version 1 stores no flags and gets 0x1 from Reset,
        // version 2 has 0x4 | 0x1 = 0x5, and version 3 keeps the stored 0x4 because Reset leaves a
        // referring enumeration alone.
        EXPECT_EQ(e->GetFlags(), flags[version]) << version;
        // At version 3 the flag 0x4 is set on this enumeration, yet the answer is false: the
        // question goes to the target, which does not use clear magic.
        EXPECT_EQ(e->UsesClearMagic(), version == 2);
        EXPECT_EQ(e->GetReferredEnumeration().Get(), version >= 3 ? target : nullptr) << version;
        // Version 3 still has its two own entries, as checked above, but the size comes from the
        // target's single one.
        EXPECT_EQ(e->GetSize(), version >= 3 ? 1 : 2);
        delete e;
    }
}

TEST_F(cEnumerationTest, OtherVersionsAndBadEntriesFailTheLoad) {
    cEnumeration* v4 = Load(1, [](DataFileWriter& w) { WriteEnumeration(w, 4, "New", {Entry("A", 0x10000u)}); });
    ASSERT_NE(v4, nullptr);
    // A failed load still returns an object, so a caller has to ask DidLoadFail and can't rely on
    // a null pointer.
    EXPECT_TRUE(v4->DidLoadFail());
    EXPECT_EQ(v4->GetNumEntries(), 0);

    // An entry block of version 1 is skipped and reports failure; the array is still
    // read to its end.
    cEnumeration* oldEntry = Load(2, [](DataFileWriter& w) {
        w.Begin(2);
        WriteObjectBlock(w, "Old");
        // One entry whose own block says version 1; the block nested in it holds the name. The
        // fields after the array can only be read properly if the whole entry block is stepped
        // over.
        w.S32(1).Object(kEntryId).Begin(1).Begin(1).Name("A").End().U32(0x10000u).U8(1).End();
        w.U8(0).S32(0).End();
    });
    ASSERT_NE(oldEntry, nullptr);
    ASSERT_EQ(oldEntry->GetNumEntries(), 1);
    // Either an empty place or an entry with a null handle is accepted. What must not happen is
    // that the stored 0x10000 is taken over from the skipped block.
    EXPECT_EQ(oldEntry->GetEntry(0) ? oldEntry->GetEntry(0)->GetHandle().GetValue() : 0u, 0u);

    // A count the block cannot hold.
    cEnumeration* huge = Load(3, [](DataFileWriter& w) {
        w.Begin(1);
        WriteObjectBlock(w, "Huge");
        // The count claims 268435456 entries and the block ends right behind it. The list is
        // refused as a whole, not read as far as it goes.
        w.S32(0x10000000).End();
    });
    ASSERT_NE(huge, nullptr);
    EXPECT_TRUE(huge->DidLoadFail());
    EXPECT_EQ(huge->GetNumEntries(), 0);
    delete v4;
    delete oldEntry;
    delete huge;
}

TEST_F(cEnumerationTest, CopyIsDeep) {
    cEnumeration* base = AddList("Base", 1, {"x"});
    cEnumeration* e = AddList("Src", 2, {"One", "Two"});
    e->GetEntry(1)->SetFlags(cEnumerationEntry::kReplicated);
    e->SetClearMagic();
    // The source gets entries, flags, a count and a referral all at once, so that one copy
    // exercises each of them.
    e->SetIndexed(6);
    e->SetReferredEnumeration(base);
    cEnumeration* copy = Add("Copy", 3);
    copy->AssignCopy(e);
    char name[cName::kSize];
    copy->GetName(name);
    // The copy takes over the source's name and loses its own, "Copy".
    EXPECT_STREQ(name, "Src");
    ASSERT_EQ(copy->GetNumEntries(), 2);
    for (int i = 0; i < 2; ++i) {
        // The entries are new objects owned by the copy but keep their handle values, so a
        // sub-handle taken from the source names the matching entry in the copy.
        EXPECT_NE(copy->GetEntry(i), e->GetEntry(i));
        EXPECT_EQ(copy->GetEntry(i)->GetOwner(), copy);
        EXPECT_EQ(copy->GetEntry(i)->GetHandle(), e->GetEntry(i)->GetHandle());
        EXPECT_EQ(copy->GetEntry(i)->GetFlags(), e->GetEntry(i)->GetFlags());
        copy->GetEntry(i)->GetName(name);
        EXPECT_STREQ(name, i ? "Two" : "One");
    }
    EXPECT_EQ(copy->GetFlags(), e->GetFlags());
    EXPECT_EQ(copy->GetValueCount(), e->GetValueCount());
    // The copy ends at the referral: both enumerations point to the same base, which is not
    // duplicated.
    EXPECT_EQ(copy->GetReferredEnumeration().Get(), base);
}

TEST_F(cEnumerationTest, VisitReachesEntriesThenTheReferredEnumeration) {
    cEnumeration* base = Add("Base", 1);
    cEnumeration* e = AddList("E", 2, {"a", "b"});
    e->SetReferredEnumeration(base);
    std::vector<std::pair<cBase*, cBase*>> seen;
    e->VisitReferences(
        0, nullptr,
        [](cBase* from, cBase* to, void* user) {
            // The callback captures nothing; the list it fills reaches it through the user
            // pointer.
            static_cast<std::vector<std::pair<cBase*, cBase*>>*>(user)->emplace_back(from, to);
        },
        &seen, 0);
    // The enumeration reports itself first, with null as the origin passed in, then its entries in
    // array order, and the referral last.
    const std::vector<std::pair<cBase*, cBase*>> expected = {
        {nullptr, e}, {e, e->GetEntry(0)}, {e, e->GetEntry(1)}, {e, base}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
