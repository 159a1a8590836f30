// Enumeration-entry selection: sources, first/last moves, offsets, the old record
// forms, and the value and action built on it.
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcValNumber.h"
#include "tests/script/SelectionFixture.h"

namespace selecttest {
namespace {

using EntryHelper = gcDesiredEnumerationEntryHelper;

// Tests either fill a selector directly or read one from a block inside a value node. GetSubObject
// then writes its answer into a pair that can name an enumeration and an entry, an enumeration
// alone, or nothing. Index turns these three outcomes into numbers so that tables of cases can
// compare them.
class gcDesiredEnumerationEntryTest : public SelectionTest {
protected:
    // The entry index a pair names, -1 for none and -2 for no enumeration.
    static int Index(const gcEnumEntryPair& pair) {
        // The enumeration is checked first, because a missing entry counts as -1 only when there
        // is an enumeration to lack it.
        if (!pair.Get()) return -2;
        return pair.GetSubHandle().IsNull() ? -1 : pair.GetSubHandle().GetIndex();
    }
    // The entry passes through a written block, so the result depends on loading as well as on the
    // selection rules.
    int Resolve(const EntrySel& e) {
        gcValEnumerationEntry* node = ReadAs<gcValEnumerationEntry>(fixture::ValEnumerationEntry(e));
        gcEnumEntryPair pair;
        node->m_entry.GetSubObject(&pair);
        return Index(pair);
    }
};

TEST_F(gcDesiredEnumerationEntryTest, EnumerationParameterWithoutARunIsTheEmptyPair) {
    gcDesiredEnumerationEntry entry(nullptr);
    entry.m_helper.m_primary = EntryHelper::kEnumParam1;
    // The pair starts out filled, so finding it empty proves that GetSubObject overwrites old
    // contents when there is no run to read from.
    gcEnumEntryPair pair(MakeEnum(1, 2), cSubHandleT<cEnumerationEntry>(0x10001));
    entry.GetSubObject(&pair);
    EXPECT_TRUE(pair.IsEmpty());
}

// With five entries the last has index 4: an offset of -1 gives 3, -4 gives 0, and +1 leaves the
// range. From the first entry 2.9 is cut to 2, while -1 falls before the start. Leaving the range
// drops the entry but keeps the enumeration.
TEST_F(gcDesiredEnumerationEntryTest, ParticipantEnumerationMovesToItsEndAndSteps) {
    cEnumeration* e = MakeEnum(1, 5);
    const struct {
        int secondary;
        float offset;  // NaN: no offset
        int expect;
    } cases[] = {
        {EntryHelper::kLast, -1.0f, 3},                                    // second to last
        {EntryHelper::kLast, 1.0f, -1},                                    // past the end: the enumeration, no entry
        {EntryHelper::kLast, -4.0f, 0},   {EntryHelper::kFirst, 2.9f, 2},  // truncated
        {EntryHelper::kFirst, -1.0f, -1}, {EntryHelper::kKeep, __builtin_nanf(""), -1},  // the enumeration alone
        {EntryHelper::kKeep, 1.0f, -2},  // an offset needs an entry: empty pair
    };
    for (const auto& c : cases) {
        EntrySel sel;
        sel.primary = EntryHelper::kParticipant1 + 1;
        sel.secondary = c.secondary;
        // Only NaN differs from itself, so this test leaves the offset out of the record for the
        // row marked that way.
        if (c.offset == c.offset) sel.offset = Num(c.offset);
        gcValEnumerationEntry* node = ReadAs<gcValEnumerationEntry>(fixture::ValEnumerationEntry(sel));
        Frame frame({nullptr, e});
        gcEnumEntryPair pair;
        node->m_entry.GetSubObject(&pair);
        EXPECT_EQ(Index(pair), c.expect) << c.secondary << " " << c.offset;
        // The number form cannot tell the two kinds of failure apart: an enumeration without an
        // entry and an empty pair both evaluate to -1.0.
        EXPECT_EQ(node->Evaluate(), c.expect >= 0 ? static_cast<float>(c.expect) : -1.0f);
    }
}

TEST_F(gcDesiredEnumerationEntryTest, FixedEntryKeepsItsPlaceUnderAFractionalOffset) {
    cEnumeration* e = MakeEnum(1, 4);
    const uint32_t sub = e->Get(2).GetSubHandle().GetValue();
    EntrySel sel{EntryHelper::kEntry, 0, R<cEnumeration>(1), sub};
    // The offset 0.7 is cut to 0, so the entry stays at index 2; rounding to nearest would have
    // moved it to 3.
    sel.offset = Num(0.7f);
    EXPECT_EQ(Resolve(sel), 2);
    EXPECT_EQ(EvalWith(fixture::ValEnumerationEntry(sel), {}), 2.0f);
    sel.offset = Num(-1.5f);  // toward zero: one back
    EXPECT_EQ(Resolve(sel), 1);
}

TEST_F(gcDesiredEnumerationEntryTest, TempObjectAndParameterSources) {
    cEnumeration* e = MakeEnum(1, 3);
    gcEventStackData data;
    data.m_pTempObjects[4] = e;
    data.m_enumParams[0] = e->Get(1);
    Frame frame({}, data);
    gcDesiredEnumerationEntry entry(nullptr);
    gcEnumEntryPair pair;
    entry.m_helper.m_primary = EntryHelper::kTempObject0 + 4;
    // A temporary object supplies a whole enumeration, so a move is needed to reach an entry. The
    // parameter below already holds an entry, and kKeep is enough.
    entry.m_helper.m_secondary = EntryHelper::kFirst;
    entry.GetSubObject(&pair);
    EXPECT_EQ(Index(pair), 0);
    entry.m_helper.m_primary = EntryHelper::kEnumParam0;
    entry.m_helper.m_secondary = EntryHelper::kKeep;
    entry.GetSubObject(&pair);
    EXPECT_EQ(Index(pair), 1);
    // A participant that is no enumeration, and codes outside the table, name nothing.
    for (int primary : {int(EntryHelper::kParticipant1), 13, -1}) {
        // The code is stored as a signed char, so -1 stays negative. The pair still holds entry 1
        // from the check before the loop, so these selections must actively empty it.
        entry.m_helper.m_primary = static_cast<signed char>(primary);
        entry.GetSubObject(&pair);
        EXPECT_TRUE(pair.IsEmpty()) << primary;
    }
}

// Only a version 5 selector with a version 1 helper is corrected, and only when its enumeration
// cannot be found: kEntry then becomes kNone. The second row shows that a reference that resolves
// is left alone.
TEST_F(gcDesiredEnumerationEntryTest, OldRecordsOfAFixedEntryWithoutEnumerationNameNothing) {
    MakeEnum(1, 2);
    // Number 99 is used by no object of this test, so the reference finds nothing.
    const ObjRef missing{cEnumeration::Type()->GetTypeId(), kGuid, 99};
    const struct {
        uint32_t version, helperVersion;
        ObjRef ref;
        int primary;
    } cases[] = {
        {5, 1, missing, EntryHelper::kNone},  // fixed up
        {5, 1, R<cEnumeration>(1), EntryHelper::kEntry},
        {5, 2, missing, EntryHelper::kEntry},  // current: kept as it is
        {4, 0, missing, EntryHelper::kEntry},  // in place: no fix-up
    };
    for (const auto& c : cases) {
        EntrySel sel{EntryHelper::kEntry, 0, c.ref, 0x10000};
        sel.version = c.version;
        sel.helperVersion = c.helperVersion;
        bool ok = false;
        gcValEnumerationEntry* node = ReadAs<gcValEnumerationEntry>(fixture::ValEnumerationEntry(sel), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(node->m_entry.m_helper.m_primary, c.primary) << c.version << "/" << c.helperVersion;
    }
}

// Versions 2 and 6 lie just outside the accepted range. The read must report failure and leave the
// entry empty, although the block names kEntry.
TEST_F(gcDesiredEnumerationEntryTest, SelectorBlocksOutsideVersionsThreeToFiveFail) {
    for (uint32_t version : {2u, 6u}) {
        EntrySel sel{EntryHelper::kEntry};
        sel.version = version;
        bool ok = true;
        gcValEnumerationEntry* node = ReadAs<gcValEnumerationEntry>(fixture::ValEnumerationEntry(sel), &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(node->m_entry.IsEmpty());
    }
}

TEST_F(gcDesiredEnumerationEntryTest, SetEventEnumParamWritesTheLiveRecord) {
    // The entry written is the one at index 3, so a result of 3.0 means that the write reached the
    // parameter.
    cEnumeration* e = MakeEnum(1, 4);
    const uint32_t sub = e->Get(3).GetSubHandle().GetValue();
    const EntrySel fixedEntry{EntryHelper::kEntry, 0, R<cEnumeration>(1), sub};
    const EntrySel param1{EntryHelper::kEnumParam1};
    // Parameter 1 is read back by a later node of the same run.
    EXPECT_EQ(RunWith({fixture::SetEventEnumParam(fixedEntry, 1), Return(fixture::ValEnumerationEntry(param1))}, {}),
              3.0f);
    // Parameter 2 addresses nothing: the record keeps its entry, the action still yields 1.0.
    gcEventStackData data;
    // Parameter 1 starts with the entry at index 0, so 0.0 shows that the write to parameter 2 did
    // not spill into it.
    data.m_enumParams[1] = e->Get(0);
    EXPECT_EQ(RunWith({fixture::SetEventEnumParam(fixedEntry, 2), Return(fixture::ValEnumerationEntry(param1))}, {},
                      data),
              0.0f);
    EXPECT_EQ(RunWith({Return(fixture::SetEventEnumParam(fixedEntry, 2))}, {}), 1.0f);
    // Version 1 has no parameter number: parameter 0.
    const EntrySel param0{EntryHelper::kEnumParam0};
    // The block is written as version 1, so the requested parameter 1 is lost and the value
    // arrives in parameter 0.
    EXPECT_EQ(RunWith({fixture::SetEventEnumParam(fixedEntry, 1, 1), Return(fixture::ValEnumerationEntry(param0))},
                      {}),
              3.0f);
}

TEST_F(gcDesiredEnumerationEntryTest, TextsNameTheSourceTheMoveAndTheOffset) {
    gcDesiredEnumerationEntry entry(nullptr);
    char text[256];
    entry.GetName(text, true);
    EXPECT_STREQ(text, "<none>");
    entry.m_helper.m_primary = EntryHelper::kParticipant1;
    entry.m_helper.m_secondary = EntryHelper::kLast;
    entry.GetName(text, true);
    EXPECT_STREQ(text, "???.<Last>");  // no owning event
    entry.m_helper.m_secondary = 5;
    entry.m_offset = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr);
    entry.GetName(text, true);
    EXPECT_STREQ(text, "???.??? + Number");
}

}  // namespace
}  // namespace selecttest
