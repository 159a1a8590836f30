// Set String, String Index and String Compare, and string sets.
#include <algorithm>
#include <string>

#include "core/cString.h"
#include "script/gcStringNodes.h"
#include "script/gcStringSet.h"
#include "script-nodes/world/gcSystemStrings.h"
#include "tests/script/StringFixture.h"
#include "tools/lib/StringNodeWriter.h"

namespace stringtest {
namespace {

using fixture::Node;
using fixture::None;
using fixture::Num;
using fixture::StringSel;

// A text that counts how often it is asked for.
class tCountedText : public gcStringValue {
    // Stands in as a source whose use can be observed: it gives a fixed text and keeps a tally.
    cDECLARE_TYPE(tCountedText)
    explicit tCountedText(cBase* owner) : gcStringValue(owner) {}
    using gcStringValue::Get;
    // The tally is static because the reader builds the instance from its type id, so a test has
    // no pointer to ask. The copy is bounded by size, as for any string value.
    void Get(wchar_t* out, int size) const override {
        ++s_nGets;
        cStrCopy(out, L"counted", size);
    }
    // There is no per-instance state, so a copy has nothing to take over.
    void AssignCopy(const cBase*) override {}
    static int s_nGets;
};
int tCountedText::s_nGets = 0;
// The id here has to equal the one Counted() writes, since that is how the reader finds the class
// to create.
cDEFINE_TYPE(tCountedText, gcStringValue, 0x7E5A0702u, "Test Counted Text", nullptr, nullptr, 4, 0);

// Writes a counted text as a node: the type id, a version-1 block, and inside it the block of the
// string value base. The class stores nothing of its own, so the block ends there.
Node Counted() {
    return [](fixture::DataFileWriter& w) {
        w.Object(0x7E5A0702u).Begin(1);
        fixture::StringValueBase(w);
        w.End();
    };
}

class gcStringNodesTest : public StringTest {
protected:
    // The tally is static and would carry over from one test to the next, so it goes back to zero
    // here.
    void SetUp() override {
        StringTest::SetUp();
        tCountedText::s_nGets = 0;
    }
    // Pattern i of table 1 as a format string.
    Node Pat(int i) const { return fixture::FormatString(Ref(1, Sub(i))); }
    // Builds a selector that names its string directly by table number and sub-handle. The index
    // is left as constructed; a test that wants to move on from the named string sets it
    // afterwards.
    StringSel Named(unsigned int table, uint32_t sub) const {
        StringSel s;
        s.primary = gcDesiredStringHelper::kNamed;
        s.named = Ref(table, sub);
        return s;
    }
};

TEST_F(gcStringNodesTest, CompareFoldsOnlyWhenAskedAndGivesEqualityOrTheDifference) {
    // Both texts are 256 characters long and differ only in the last one. A compare that calls
    // them equal has therefore looked at 255 characters at most.
    const std::u16string longA = std::u16string(255, u'q') + u"a";
    const std::u16string longB = std::u16string(255, u'q') + u"b";
    Table(1, {u"Apple", u"apple", u"abc", u"abe", longA, longB, u"ab"});
    // With equality the answer is 1 for equal and 0 for different. Without it, the exact compare
    // gives just the sign, while the compare that ignores case gives the difference of the first
    // unequal characters: "abc" against "abe" is 'c' - 'e' = -2, but -1 when case counts. "ab"
    // against "abc" is 0 - 99 = -99. A missing operand counts as the empty text, so two of them
    // are equal.
    const struct {
        Node first, second;
        bool ignoreCase, equality;
        float expected;
    } cases[] = {
        {Pat(0), Pat(1), true, true, 1.0f},
        {Pat(0), Pat(1), true, false, 0.0f},
        {Pat(0), Pat(1), false, false, -1.0f},
        {Pat(1), Pat(0), false, false, 1.0f},
        {Pat(0), Pat(1), false, true, 0.0f},
        {Pat(2), Pat(3), true, false, -2.0f},
        {Pat(3), Pat(2), true, false, 2.0f},
        {Pat(2), Pat(3), false, false, -1.0f},
        {Pat(6), Pat(2), false, false, -1.0f},  // a prefix sorts first
        {Pat(6), Pat(2), true, false, -99.0f},  // the terminator against 'c'
        {None(), None(), false, true, 1.0f},
        {None(), Pat(2), false, false, -1.0f},
        {Pat(4), Pat(5), false, true, 1.0f},  // they differ only past 255 characters
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        // Exact float compares are fine here because the expected values are small whole numbers.
        EXPECT_EQ(Eval(fixture::StringCompare(c.first, c.second, c.ignoreCase, c.equality)), c.expected);
    }
    // A version-1 block keeps equality on.
    EXPECT_EQ(Eval(fixture::StringCompare(Pat(0), Pat(1), false, false, 1)), 0.0f);
    // Equality is passed as false in both calls. The difference form would give -1 and then 0, so
    // the pair 0 and 1 can only come from the equality form. The first 0 also shows that case
    // still counts.
    EXPECT_EQ(Eval(fixture::StringCompare(Pat(0), Pat(0), false, false, 1)), 1.0f);
}

TEST_F(gcStringNodesTest, IndexIsTheSlotWhateverTheSalt) {
    StringTableData d;
    for (int i = 0; i < 8; ++i) d.strings.push_back(Text(u"s", Sub(i)));
    // The low 16 bits of a sub-handle are the slot and the high 16 bits the salt, so 0x7FFF0007 is
    // slot 7 with salt 0x7FFF. An answer of 7 shows that the salt has been taken off.
    d.strings[7] = Text(u"seven", 0x7FFF0007u);
    Table(1, d);
    // Formats its number as text, so the row using it yields the text "7" without being a table
    // string. The index must still be 0.
    Table(2, {u"{0:i}"});
    const uint32_t seven = 0x7FFF0007u;
    // Source 0 asks the selector and source 1 asks the string value; another source gives 0.
    // Failure also gives 0, the same number as slot 0, so a caller cannot tell the two apart. In
    // the version-1 and version-2 rows the selector answers although source 1 is passed and there
    // is no value.
    const struct {
        const char* what;
        Node node;
        float expected;
    } cases[] = {
        {"the selector", fixture::StringIndex(0, Named(1, seven), None()), 7.0f},
        {"the selector moved on", [&] {
             // The selector names slot 2 and its index moves 3 slots on, so the string found is in
             // slot 5.
             StringSel s = Named(1, Sub(2));
             s.index = Num(3);
             return fixture::StringIndex(0, s, None());
         }(), 5.0f},
        {"a selector finding nothing", fixture::StringIndex(0, Named(1, Sub(7)), None()), 0.0f},
        {"a table value", fixture::StringIndex(1, {}, fixture::StringTableValue(Named(1, seven))), 7.0f},
        {"a format string", fixture::StringIndex(1, {}, fixture::FormatString(Ref(2, Sub(0)), {Num(7)})), 0.0f},
        {"no value", fixture::StringIndex(1, Named(1, seven), None()), 0.0f},
        {"source 5", fixture::StringIndex(5, Named(1, seven), fixture::StringTableValue(Named(1, seven))), 0.0f},
        {"a version-2 block", fixture::StringIndex(1, Named(1, seven), None(), 2), 7.0f},
        {"a version-1 block", fixture::StringIndex(1, Named(1, Sub(3)), None(), 1), 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The nodes were built with the table above, so they have to be evaluated within this
        // test.
        EXPECT_EQ(Eval(c.node), c.expected);
    }
}

TEST_F(gcStringNodesTest, SetStringHandsTheSourceToTheDestination) {
    Table(1, {u"Zed"});
    // The event has no return action, so 0 is the result of the event and says nothing about the
    // action. The name below is what shows that the text arrived.
    EXPECT_EQ(Run({fixture::SetString(fixture::PlayerStrings(Num(3)), Pat(0))}), 0.0f);
    EXPECT_STREQ(gcPlayer::Get(3)->GetName(), L"Zed");
    // The action's own answer.
    gcEvent* e = Load(3, {fixture::SetString(fixture::PlayerStrings(Num(3)), None())});
    // The action pointer is taken from the event next, so a failed load has to stop the test here.
    ASSERT_NE(e, nullptr);
    const gcExpression* action = e->GetActions().Get(0);
    {
        // The action is evaluated directly and not through the event, so the test sets up the
        // stack frame itself. The parameters and the data are declared before the frame and so
        // outlive it.
        gcEventParams params;
        gcEventStackData data;
        gcEvent::gcStack frame(params, data, e);
        EXPECT_EQ(action->Evaluate(), 1.0f);
    }
    // The name was "Zed" from the run above, so an empty name means it was overwritten and not
    // merely left alone.
    EXPECT_STREQ(gcPlayer::Get(3)->GetName(), L"") << "no source: the empty text";
}

TEST_F(gcStringNodesTest, SetStringWithoutDestinationDoesNothing) {
    // The two actions differ only in their destination. The shared tally then tells whether the
    // missing destination stops the action before it asks for the source.
    gcEvent* e = Load(3, {fixture::SetString(None(), Counted()),
                          fixture::SetString(fixture::PlayerStrings(Num(0)), Counted())});
    gcEventParams params;
    gcEventStackData data;
    gcEvent::gcStack frame(params, data, e);
    // 0 reports that nothing was written; the second action, which has a destination, answers 1.
    EXPECT_EQ(e->GetActions().Get(0)->Evaluate(), 0.0f);
    EXPECT_EQ(tCountedText::s_nGets, 0) << "the source is not asked";
    EXPECT_EQ(e->GetActions().Get(1)->Evaluate(), 1.0f);
    // One request for one write: the source is not asked a second time, for example to measure its
    // length.
    EXPECT_EQ(tCountedText::s_nGets, 1);
    EXPECT_STREQ(gcPlayer::Get(0)->GetName(), L"counted");
}

TEST_F(gcStringNodesTest, NodeBlocksOutsideTheirVersionsFail) {
    // Versions just outside the accepted range: set string stops at 1, string index takes 1 to 3,
    // and string compare stops at 2.
    const struct {
        const char* what;
        Node node;
    } cases[] = {
        {"set string 2", fixture::SetString(None(), None(), 2)},
        {"string index 4", fixture::StringIndex(0, {}, None(), 4)},
        {"string index 0", fixture::StringIndex(0, {}, None(), 0)},
        {"string compare 3", fixture::StringCompare(None(), None(), true, true, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true so that the false checked below must come from the read.
        bool ok = true;
        // The object is created before its block is read, so a refused version still leaves an
        // object. Callers have to look at the flag and not at the pointer.
        EXPECT_NE(ReadAs<gcExpression>(c.node, &ok), nullptr);
        EXPECT_FALSE(ok);
    }
    bool ok = true;
    // Both flags are written as false, the opposite of what the constructor sets, so true
    // afterwards shows that nothing in the refused block was taken.
    auto* compare = ReadAs<gcValStringCompare>(fixture::StringCompare(Pat(0), Pat(1), false, false, 3), &ok);
    EXPECT_TRUE(compare->m_bIgnoreCase && compare->m_bEquality) << "the constructed defaults stay";
    // The block does carry two operands, yet none was read.
    EXPECT_EQ(compare->m_first.Get(), nullptr);
}

TEST_F(gcStringNodesTest, CopiesAreDeep) {
    Table(1, {u"Apple", u"apple"});
    auto* compare = ReadAs<gcValStringCompare>(fixture::StringCompare(Pat(0), Pat(1), true, false));
    auto* copy = static_cast<gcValStringCompare*>(gcValStringCompare::New(&pool, nullptr));
    // The copy must bring operands of its own, since the source is destroyed before the copy is
    // evaluated.
    copy->AssignCopy(compare);
    EXPECT_NE(copy->m_first.Get(), compare->m_first.Get());
    EXPECT_FALSE(copy->m_bEquality);
    delete compare;
    // The list of read objects still holds this pointer. It has to come out along with the delete,
    // or the list would keep a dangling pointer.
    read.erase(std::find(read.begin(), read.end(), compare));
    {
        gcEventParams params;
        gcEventStackData data;
        gcEvent::gcStack frame(params, data, nullptr);
        // "Apple" and "apple" differ by 0 when case is ignored. Equality would give 1, so the 0
        // also shows that the flag was copied.
        EXPECT_EQ(copy->Evaluate(), 0.0f);
    }
    // The copy was made by hand and not put on the list of read objects, so the test frees it.
    delete copy;
}

TEST_F(gcStringNodesTest, TruncatedAndBitFlippedNodesFailOrRunSafely) {
    Table(1, {u"Apple", u"apple"});
    // One event that uses the three nodes together: the first action names player 1 "Apple", the
    // second stores a string index in a local, and the last returns the compare with that name.
    const std::vector<uint8_t> good = EventFile(
        3, {fixture::SetString(fixture::PlayerStrings(Num(1)), Pat(0)),
            fixture::Set(0, fixture::Local(0),
                         fixture::StringIndex(1, Named(1, Sub(1)), fixture::StringTableValue(Named(1, Sub(1))))),
            fixture::Return(fixture::StringCompare(Pat(1), fixture::PlayerStrings(Num(1)), true, false))});
    // Loads one damaged copy and, if an event came out of it, runs the event. The result tells
    // ReadDamagedCopies whether the load reported success; running must hold up either way.
    const auto check = [&](const std::vector<uint8_t>& bytes) {
        bool ok = false;
        const gcEvent* e = Load(bytes, &ok);
        if (e) {
            // A flipped bit can turn a stored number into a NaN or an infinity, so floating-point
            // traps are off while the damaged event runs.
            FloatTrapsOff off;
            gcEventParams params;
            e->Apply(params, gcEventStackData());
            // One copy at a time: thousands of them would not fit the pool together.
            delete events.back();
            // The event just loaded is the last in the list, and its entry has to go together with
            // the object.
            events.pop_back();
        }
        return ok;
    };
    bool ok = false;
    const gcEvent* e = Load(good, &ok);
    // The undamaged file must load first, or failures among the damaged copies would prove
    // nothing.
    ASSERT_TRUE(ok);
    gcEventParams params;
    gcEventStackData data;
    EXPECT_EQ(e->Apply(params, data), 0.0f) << "'apple' against the player's 'Apple', ignoring case";
    ReadDamagedCopies(good, 2, check);
}

class gcStringSetTest : public StringTest {
protected:
    // Writes a set to a file of its own and reads it back into a new object. The set is returned
    // even when the read fails, so that its state can be checked, and it belongs to the fixture.
    gcStringSet* ReadSet(const fixture::ObjRef& e, const std::vector<fixture::StringRef>& defaults, bool* ok,
                         uint32_t version = 1) {
        fixture::DataFileWriter w;
        fixture::WriteStringSet(w, e, defaults, version);
        auto* set = static_cast<gcStringSet*>(gcStringSet::New(&objects, nullptr));
        // Listed before the read, so the set is freed in TearDown whatever happens next.
        sets.push_back(set);
        // The running number keeps a later file from replacing an earlier one.
        const std::string name = "set" + std::to_string(files++) + ".dat";
        disc.Write(name, w.Finish());
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        *ok = set->Read(file, &objects);
        file.Close(true);
        return set;
    }
    // The sets come from the object pool of the base fixture, so they are deleted before the base
    // tears down.
    void TearDown() override {
        for (gcStringSet* s : sets) delete s;
        StringTest::TearDown();
    }
    std::vector<gcStringSet*> sets;
};

TEST_F(gcStringSetTest, ReadingSizesTheDefaultsToTheEnumeration) {
    EXPECT_EQ(cType::GetTypeFromId(493), gcStringSet::Type());
    EXPECT_STREQ(gcStringSet::Type()->GetFriendlyName(), "String Set");
    EXPECT_EQ(gcStringSet::Type()->GetParent(), gcNamedSet::Type());
    gcStringTable* table = Table(1, {u"a", u"b"});
    MakeEnum(2, 4);
    bool ok = false;
    // Two defaults are stored for an enumeration of four, so the read has to add two empty
    // entries.
    gcStringSet* set = ReadSet(R<cEnumeration>(2), {Ref(1, Sub(0)), Ref(1, Sub(1))}, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(set->GetSize(), 4);
    EXPECT_EQ(set->Get(0), table->GetStringHandle(0));
    EXPECT_EQ(set->Get(1), table->GetStringHandle(1));
    EXPECT_TRUE(set->Get(2).IsEmpty());
    EXPECT_TRUE(set->Get(3).IsEmpty());
    EXPECT_TRUE(set->Get(4).IsEmpty()) << "outside the set";
    // Without its enumeration the set keeps what it read.
    gcStringSet* orphan = ReadSet(R<cEnumeration>(9), {Ref(1, Sub(0)), Ref(1, Sub(1))}, &ok);
    // An enumeration that cannot be found is not a read error.
    EXPECT_TRUE(ok);
    EXPECT_EQ(orphan->GetSize(), 2);
    // Copies take the enumeration and the defaults; visits reach every default's table.
    auto* copy = static_cast<gcStringSet*>(gcStringSet::New(&objects, nullptr));
    sets.push_back(copy);
    copy->AssignCopy(set);
    EXPECT_EQ(copy->m_enumeration, set->m_enumeration);
    EXPECT_EQ(copy->GetSize(), 4);
    EXPECT_EQ(copy->Get(1), set->Get(1));
    std::vector<cBase*> seen;
    // The callback captures nothing, so it can be passed as a plain function; the list travels
    // through the user pointer.
    copy->VisitReferences(
        ~0u, nullptr, [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); },
        &seen, 0);
    // The copy was filled from the defaults alone, and the table can be reached only through them.
    EXPECT_NE(std::find(seen.begin(), seen.end(), table), seen.end());
}

TEST_F(gcStringSetTest, BadBlocksFail) {
    MakeEnum(2, 4);
    bool ok = true;
    // The same block with version 1 is accepted, so the version is what fails here.
    ReadSet(R<cEnumeration>(2), {}, &ok, 2);
    EXPECT_FALSE(ok);
    // A count the block cannot hold.
    fixture::DataFileWriter w;
    // The inner block with the enumeration is complete, and the fault is in the count after it.
    // The enumeration is therefore already known when the read fails.
    w.Begin(1).Begin(1);
    fixture::WriteObjRef(w, R<cEnumeration>(2));
    w.End().S32(1000000).End();
    auto* set = static_cast<gcStringSet*>(gcStringSet::New(&objects, nullptr));
    sets.push_back(set);
    disc.Write("huge.dat", w.Finish());
    cFile file;
    ASSERT_TRUE(file.Open("huge.dat"));
    EXPECT_FALSE(set->Read(file, &objects));
    file.Close(true);
    // The size is 4 and not 1000000: the stored count must not decide how much is allocated.
    EXPECT_EQ(set->GetSize(), 4) << "sized to its enumeration all the same";
}

}  // namespace
}  // namespace stringtest
