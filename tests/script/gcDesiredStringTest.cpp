// String selectors: the named string moved by secondary and index, strings and tables
// taken from the run, relationship sources, linked variants, the nested block forms,
// the bare references of older holders, the string-table value and selector.
#include <algorithm>

#include "entity/gcEntityRelationship.h"
#include "script/gcDesiredString.h"
#include "script/gcValNumber.h"
#include "tests/script/StringFixture.h"
#include "tools/lib/StringSelectorWriter.h"

namespace stringtest {
namespace {

using fixture::StringSel;
using Helper = gcDesiredStringHelper;

// The tests write a block from plain data, read it back through the real reader and ask the result
// for a string, so reading and resolving are checked together. Tables are found by the number they
// were made with.
class gcDesiredStringTest : public StringTest {
protected:
    // Five strings "s0" to "s4", GUID n.
    gcStringTable* Five(unsigned int n) { return Table(n, {u"s0", u"s1", u"s2", u"s3", u"s4"}); }
    gcDesiredString* Sel(const StringSel& s, bool* ok = nullptr) {
        return ReadAs<gcDesiredString>(fixture::DesiredString(s), ok);
    }
    // The named string's selector: slot `slot` of table n.
    StringSel Named(unsigned int n, int slot, int secondary, fixture::Node index = {}) {
        StringSel s;
        s.primary = Helper::kNamed;
        s.secondary = secondary;
        s.named = Ref(n, Sub(slot));
        s.index = index;
        return s;
    }
    // A relationship source on participant 1's template, slot 0 of the set.
    gcEntityRelationship* Source(const cEnumeration* set) {
        // It has no owner until a test passes it to SetSource. When asked, it goes from
        // participant 1 to that entity's template and takes the object kept for entry 0 of the
        // set, so a frame with the entity in first place must be running.
        auto* source = static_cast<gcEntityRelationship*>(gcEntityRelationship::New(&pool, nullptr));
        source->m_entity.m_primary = gcDesiredEntityHelper::kParticipant1;
        source->m_relationship.m_helper.m_primary = gcDesiredEnumerationEntryHelper::kEntry;
        source->m_relationship.m_helper.m_entry = set->Get(0);
        return source;
    }
};

TEST_F(gcDesiredStringTest, NamedStringMovedBySecondaryAndIndex) {
    Five(1);
    // Secondary picks the starting slot: 0 the named one, 1 the first, 2 the last. The index, cut
    // to a whole number, is then added. Named slot 1 with index 2 gives 1 + 2 = 3, "s3"; named
    // slot 3 with secondary 1 and index 1 gives 0 + 1, "s1". Slot 1 plus 4 is 5, past the last
    // slot. Index -1 gives nothing even from slot 4, where slot 3 exists, while -0.75 cuts to 0
    // and passes.
    struct Case {
        const char* what;
        StringSel sel;
        const wchar_t* expected;
    } cases[] = {
        {"the named string itself", Named(1, 1, 0), L"s1"},
        {"the last string of the table", Named(1, 1, 2, fixture::Num(0)), L"s4"},
        {"a negative index never resolves", Named(1, 1, 2, fixture::Num(-1)), nullptr},
        {"two slots after the named one", Named(1, 1, 0, fixture::Num(2)), L"s3"},
        {"the first string, one on", Named(1, 3, 1, fixture::Num(1)), L"s1"},
        {"the index truncates toward zero", Named(1, 1, 0, fixture::Num(-0.75f)), L"s1"},
        {"2.9 is 2", Named(1, 0, 0, fixture::Num(2.9f)), L"s2"},
        {"past the last slot", Named(1, 1, 0, fixture::Num(4)), nullptr},
    };
    for (const Case& c : cases) {
        gcDesiredString* s = Sel(c.sel);
        ASSERT_NE(s, nullptr) << c.what;
        gcString* found = s->Get(true);
        if (c.expected)
            EXPECT_EQ(W(found), c.expected) << c.what;
        else
            EXPECT_EQ(found, nullptr) << c.what;
        EXPECT_EQ(s->GetObject(true), found) << c.what;
    }
    // The right index with another salt names nothing, and neither do the codes
    // that take nothing.
    StringSel salted = Named(1, 2, 0);
    // The low half still says slot 2, which exists; only the 99 in the upper half differs. A
    // lookup that ignored the salt would return "s2" here.
    salted.named.sub = (99u << 16) | 2u;
    EXPECT_EQ(Sel(salted)->Get(true), nullptr);
    // The reference stays valid for these, so the null result comes from the primary code alone.
    for (int code : {0, 12, 200}) {
        StringSel other = Named(1, 2, 0);
        other.primary = code;
        EXPECT_EQ(Sel(other)->Get(true), nullptr) << code;
    }
}

TEST_F(gcDesiredStringTest, StringsAndTablesTakenFromTheRun) {
    gcStringTable* t = Five(1);
    gcString* s2 = t->Get(2);
    // Primaries 1 to 4 are the frame's participants, 5 the loop object and 6 temp object 0. Since
    // 7 means the named string, later temp objects shift by one: 8 is temp object 1 and 11 is temp
    // object 4. With secondary 0 a string is its own starting slot, so s2 with index 1 gives slot
    // 3; a table has no such slot and gives nothing.
    struct Case {
        const char* what;
        int primary;
        int secondary;
        int index;
        const wchar_t* expected;
    } cases[] = {
        {"a table with secondary 0 names no string", 1, 0, 0, nullptr},
        {"a table's first string", 1, 1, 0, L"s0"},
        {"a table's last string", 1, 2, 0, L"s4"},
        {"a table's first string, index 3", 1, 1, 3, L"s3"},
        {"a string stands for its own slot", 2, 0, 0, L"s2"},
        {"a string, moved on", 2, 0, 1, L"s3"},
        {"a string's table's first string", 2, 1, 0, L"s0"},
        {"an object that is no string or table", 3, 1, 0, nullptr},
        {"no participant 4", 4, 1, 0, nullptr},
        {"the loop object", 5, 0, 2, L"s4"},
        {"temp object 0", 6, 2, 0, L"s4"},
        {"temp object 1", 8, 0, 0, L"s2"},
        {"temp object 4", 11, 1, 0, L"s0"},
    };
    cEnumeration* notString = MakeEnum(2, 1);
    gcEventStackData data;
    data.m_pLoopObject = s2;
    data.m_pTempObjects[0] = t;
    data.m_pTempObjects[1] = s2;
    data.m_pTempObjects[4] = t;
    for (const Case& c : cases) {
        StringSel sel;
        sel.primary = c.primary;
        sel.secondary = c.secondary;
        sel.index = fixture::Num(static_cast<float>(c.index));
        gcDesiredString* s = Sel(sel);
        {
            // The frame ends with this block, and the same selector is asked again right after.
            // The null it then gives shows that the object is looked up on each call and not
            // remembered from the event.
            Frame frame({t, s2, notString}, data);
            gcString* found = s->Get(true);
            if (c.expected)
                EXPECT_EQ(W(found), c.expected) << c.what;
            else
                EXPECT_EQ(found, nullptr) << c.what;
        }
        EXPECT_EQ(s->Get(true), nullptr) << c.what << ": no event runs";
    }
}

TEST_F(gcDesiredStringTest, RelationshipSourceTakesTheRelatedTablesSlotDirectly) {
    Five(1);
    gcStringTable* related = Table(2, {u"r0", u"r1", u"r2", u"r3"});
    cEnumeration* set = MakeEnum(3, 1);
    cEnumeration* otherSet = MakeEnum(4, 1);
    gcEntity* holder = MakeEntity(5, MakeTemplate(6, set, {related}));
    gcEntity* wrongKind = MakeEntity(7, MakeTemplate(8, set, {otherSet}));
    struct Case {
        const char* what;
        gcEntity* participant;
        float index;
        const wchar_t* expected;
    } cases[] = {
        {"slot 3 whatever the helper says", holder, 3, L"r3"},     {"slot 0", holder, 0, L"r0"},
        {"past the related table's slots", holder, 4, nullptr},    {"a negative slot", holder, -1, nullptr},
        {"the related object is no table", wrongKind, 0, nullptr}, {"no participant", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        // The helper alone would give table 1's last string.
        gcDesiredString* s = Sel(Named(1, 0, 2, fixture::Num(c.index)));
        // With a source set, the index alone is the slot in the related table. Index 0 gives "r0",
        // although secondary 2 would otherwise start at the last slot, "r3". A source that leads
        // nowhere gives null, not a string of table 1.
        s->SetSource(Source(set));
        Frame frame({c.participant});
        gcString* found = s->Get(true);
        if (c.expected)
            EXPECT_EQ(W(found), c.expected) << c.what;
        else
            EXPECT_EQ(found, nullptr) << c.what;
    }
}

TEST_F(gcDesiredStringTest, VariantsFollowTheLinkedStringsWithoutFallBack) {
    gcStringTable* alternatives = Table(1, {u"a0", u"a1", u"a2"});
    StringTableData main;
    // Both links point into table 1. The first reaches slot 2, "a2"; the second has a valid slot
    // number but the wrong salt, so it finds nothing although "a1" is there.
    StringData linked = Text(u"main", Sub(0));
    linked.first = Ref(1, Sub(2));
    linked.second = Ref(1, (77u << 16) | 1u);  // a salt that does not match
    main.strings = {linked, Text(u"plain", Sub(1))};
    main.strings[1]->version = 4;
    Table(2, main);
    ASSERT_NE(alternatives->Get(2), nullptr);
    // Variant 0 is the selected string itself, 1 its first link and 2 its second. "plain" was
    // given no links, so variants 1 and 2 yield null and not "plain".
    struct Case {
        int slot;
        int variant;
        const wchar_t* expected;
    } cases[] = {
        {0, 0, L"main"}, {0, 1, L"a2"}, {0, 2, nullptr}, {1, 1, nullptr}, {1, 2, nullptr}, {1, 0, L"plain"},
    };
    for (const Case& c : cases) {
        StringSel sel = Named(2, c.slot, 0);
        sel.variant = c.variant;
        gcString* found = Sel(sel)->Get(true);
        if (c.expected)
            EXPECT_EQ(W(found), c.expected) << c.slot << " " << c.variant;
        else
            EXPECT_EQ(found, nullptr) << c.slot << " " << c.variant;
    }
}

TEST_F(gcDesiredStringTest, HelperBlockFormsOfEachVersion) {
    Five(1);
    // A block older than version 3 gives no secondary: 7 and 2 written as version 2 read back as 7
    // and 0. Version 1 adds one rule, that primary 7 with an empty reference becomes 0, while
    // primary 3 with the same empty reference stays 3.
    struct Case {
        const char* what;
        uint32_t helperVersion;
        int primary;
        int secondary;
        StringRef named;
        int expectedPrimary;
        int expectedSecondary;
    } cases[] = {
        {"bytes from version 3", 3, 7, 2, Ref(1, Sub(0)), 7, 2},
        {"an s32 primary before 3, secondary 0", 2, 7, 2, Ref(1, Sub(0)), 7, 0},
        {"before 2 a named primary without a table is none", 1, 7, 0, StringRef{}, 0, 0},
        {"before 2 a named primary with its table stays", 1, 7, 0, Ref(1, Sub(0)), 7, 0},
        {"version 2 keeps a named primary without a table", 2, 7, 0, StringRef{}, 7, 0},
        {"before 2 other codes stay", 1, 3, 0, StringRef{}, 3, 0},
        {"the version is not checked", 9, 5, 1, StringRef{}, 5, 1},
    };
    for (const Case& c : cases) {
        StringSel sel;
        sel.helperVersion = c.helperVersion;
        sel.primary = c.primary;
        sel.secondary = c.secondary;
        sel.named = c.named;
        bool ok = false;
        gcDesiredString* s = Sel(sel, &ok);
        // Version 9 succeeds too and is read like version 3. The selector block around this one
        // does check its number and refuses 3.
        EXPECT_TRUE(ok) << c.what;
        // The stored fields are compared because a row without a table selects no string, whether
        // its code stays 7 or becomes 0.
        EXPECT_EQ(s->m_helper.m_primary, c.expectedPrimary) << c.what;
        EXPECT_EQ(s->m_helper.m_secondary, c.expectedSecondary) << c.what;
    }
}

TEST_F(gcDesiredStringTest, SelectorBlockVersions) {
    Five(1);
    // Version 1 has no variant: whatever follows is not read.
    StringSel v1 = Named(1, 0, 0, fixture::Num(1));
    v1.version = 1;
    // If this were read after all, the selector would follow a link the string was never given,
    // and the text check below would fail. The index does belong to version 1: slot 0 plus 1 is
    // "s1".
    v1.variant = 1;
    bool ok = false;
    gcDesiredString* s = Sel(v1, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(s->m_nVariant, 0);
    EXPECT_EQ(W(s->Get(true)), L"s1");
    // A refused block still yields an object, left at kNone, so it can be asked for a string and
    // answers null.
    for (uint32_t version : {0u, 3u}) {
        StringSel refused = Named(1, 0, 0);
        refused.version = version;
        s = Sel(refused, &ok);
        EXPECT_FALSE(ok) << version;
        EXPECT_EQ(s->m_helper.m_primary, Helper::kNone) << version;
        EXPECT_EQ(s->Get(true), nullptr) << version;
    }
}

TEST_F(gcDesiredStringTest, OlderHoldersBareReferenceIsTheNamedString) {
    Five(1);
    bool ok = false;
    // The older form stores nothing but the reference, so the reader has to supply the rest: the
    // named primary, the secondary for the string itself, no index and variant 0.
    auto* v = ReadAs<gcStringTableValue>(fixture::StringTableValueV2(Ref(1, Sub(3))), &ok);
    EXPECT_TRUE(ok);
    const gcDesiredString& s = v->m_selector;
    EXPECT_EQ(s.m_helper.m_primary, Helper::kNamed);
    EXPECT_EQ(s.m_helper.m_secondary, Helper::kString);
    EXPECT_TRUE(s.m_index.IsEmpty());
    EXPECT_EQ(s.m_nVariant, 0);
    EXPECT_EQ(W(s.Get(true)), L"s3");
    // Version 3 holds the whole selector.
    v = ReadAs<gcStringTableValue>(fixture::StringTableValue(Named(1, 3, 1, fixture::Num(2))), &ok);
    EXPECT_TRUE(ok);
    // Secondary 1 starts from the first string, so named slot 3 serves only to find the table: 0 +
    // 2 is "s2".
    EXPECT_EQ(W(v->m_selector.Get(true)), L"s2");
    for (uint32_t version : {1u, 4u}) {
        v = ReadAs<gcStringTableValue>(fixture::StringTableValue(Named(1, 3, 0), version), &ok);
        EXPECT_FALSE(ok) << version;
        EXPECT_EQ(v->m_selector.m_helper.m_primary, Helper::kNone) << version;
    }
}

TEST_F(gcDesiredStringTest, StringTableValueWritesTheSelectedText) {
    gcStringTable* t = Table(1, {u"Hello, world", u"x"});
    auto* v = ReadAs<gcStringTableValue>(fixture::StringTableValue(Named(1, 0, 0)));
    wchar_t out[32];
    v->Get(out, 32);
    EXPECT_STREQ(out, L"Hello, world");
    // The size counts the terminator: 10 leaves room for nine characters, and the narrow call
    // below turns 6 into five.
    v->Get(out, 10);
    EXPECT_STREQ(out, L"Hello, wo") << "at most size - 1 characters";
    wcscpy(out, L"old");
    v->Get(out, 1);
    EXPECT_STREQ(out, L"");
    char narrow[6];
    v->Get(narrow, 6);
    EXPECT_STREQ(narrow, "Hello");
    gcStringHandle ref;
    EXPECT_TRUE(v->Get(&ref));
    EXPECT_EQ(ref.Get(), t);
    EXPECT_EQ(ref.GetSubHandle().GetValue(), Sub(0));
    // The value is named by its selector: the selected class's display name.
    char name[64] = "";
    v->GetName(name);
    EXPECT_STREQ(name, "String(  )");
}

TEST_F(gcDesiredStringTest, StringTableValueThatFindsNothing) {
    Table(1, {u"s0"});
    auto* v = ReadAs<gcStringTableValue>(fixture::StringTableValue(Named(1, 0, 0, fixture::Num(1))));
    wchar_t out[8] = L"old";
    v->Get(out, 8);
    EXPECT_STREQ(out, L"") << "the buffer is never left as it was";
    // The handle starts out naming a real string of another table, so finding it empty proves that
    // Get cleared it.
    gcStringHandle ref = Table(2, {u"t0"})->GetStringHandle(0);
    // True does not mean that a string was found. A caller has to look at the handle to know.
    EXPECT_TRUE(v->Get(&ref));
    EXPECT_TRUE(ref.IsEmpty());
    // A value never read selects nothing either.
    auto* fresh = static_cast<gcStringTableValue*>(gcStringTableValue::New(&pool, nullptr));
    read.push_back(fresh);
    fresh->Get(out, 8);
    EXPECT_STREQ(out, L"");
}

TEST_F(gcDesiredStringTest, CopiesAreDeepAndVisitsReachWhatTheSelectorNames) {
    gcStringTable* t = Five(1);
    gcStringTable* related = Table(2, {u"r0", u"r1"});
    cEnumeration* set = MakeEnum(3, 1);
    gcEntity* holder = MakeEntity(4, MakeTemplate(5, set, {related}));
    auto* v = ReadAs<gcStringTableValue>(fixture::StringTableValue(Named(1, 1, 0, fixture::Num(1))));
    auto* copy = static_cast<gcStringTableValue*>(gcStringTableValue::New(&pool, nullptr));
    read.push_back(copy);
    // The copy needs an index node of its own, owned by the copy's selector. A shared node would
    // still name the first selector as its owner.
    copy->AssignCopy(v);
    EXPECT_EQ(W(copy->m_selector.Get(true)), L"s2");
    ASSERT_FALSE(copy->m_selector.m_index.IsEmpty());
    EXPECT_NE(copy->m_selector.m_index.Get(), v->m_selector.m_index.Get()) << "the index is deep-copied";
    EXPECT_EQ(copy->m_selector.m_index.Get()->GetOwner(), &copy->m_selector);
    v->m_selector.m_nVariant = gcDesiredString::kSecondLink;
    copy->AssignCopy(v);
    EXPECT_EQ(copy->m_selector.m_nVariant, gcDesiredString::kSecondLink);

    // The relationship kinds of entities have no factory yet, so the visit is shown on
    // the original.
    v->m_selector.m_nVariant = gcDesiredString::kSelected;
    // From here the named string no longer decides: index 1 is slot 1 of the related table, "r1",
    // where the same index gave "s2" above.
    v->m_selector.SetSource(Source(set));
    Frame frame({holder});
    EXPECT_EQ(W(v->m_selector.Get(true)), L"r1");

    std::vector<cBase*> seen;
    v->VisitReferences(
        1, nullptr, [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); },
        &seen, 0);
    const auto visited = [&](const cBase* b) { return std::find(seen.begin(), seen.end(), b) != seen.end(); };
    EXPECT_TRUE(visited(&v->m_selector));
    EXPECT_TRUE(visited(v->m_selector.GetSource()));
    // The table has to be reported even though the source overrides it for Get, because the
    // selector still holds the reference.
    EXPECT_TRUE(visited(t)) << "the named string's table";
    EXPECT_TRUE(visited(v->m_selector.m_index.Get()));
}

TEST_F(gcDesiredStringTest, StringTableSelectorIsATypedSelector) {
    gcStringTable* t = Five(1);
    gcString* s = t->Get(0);
    auto* fresh = static_cast<gcDesiredStringTable*>(gcDesiredStringTable::New(&pool, nullptr));
    read.push_back(fresh);
    EXPECT_EQ(fresh->m_selection.m_primary, 1);
    EXPECT_EQ(fresh->GetDesiredType(), gcStringTable::Type());
    {
        Frame frame({t});
        EXPECT_EQ(fresh->Get(true), t);
    }
    {
        Frame frame({s});
        // A string selector can go from a string to its table; this one takes only an object that
        // already is a table.
        EXPECT_EQ(fresh->Get(true), nullptr) << "a string is not a table";
    }
    bool ok = false;
    auto* named = ReadAs<gcDesiredStringTable>(fixture::DesiredStringTable(7, R<gcStringTable>(1)), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(named->GetObject(true), t);
    ReadAs<gcDesiredStringTable>(fixture::DesiredStringTable(7, R<gcStringTable>(1), 2), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(gcDesiredStringTest, TruncatedAndBitFlippedValuesFailOrReadAUsableValue) {
    Five(1);
    StringSel sel = Named(1, 1, 2, fixture::Binary(0, fixture::Num(1), fixture::Num(-2)));
    sel.variant = 1;
    const std::vector<uint8_t> good = RecordFile(fixture::StringTableValue(sel));
    // A value that comes back is used through both Get forms even when the read reported failure,
    // since a partly read value must still be usable.
    const auto check = [&](const std::vector<uint8_t>& bytes) {
        bool ok = false;
        auto* v = static_cast<gcStringTableValue*>(ReadRecordFile(bytes, gcStringTableValue::Type(), &ok));
        if (!v) return false;
        // Flipped bits can turn the index operands into NaN or huge numbers, and computing with
        // those could trap.
        FloatTrapsOff off;
        wchar_t out[16];
        v->Get(out, 16);
        gcStringHandle ref;
        v->Get(&ref);
        return ok;
    };
    // The undamaged bytes must pass first, or the results for damaged copies would tell nothing.
    EXPECT_TRUE(check(good));
    ReadDamagedCopies(good, 1, check);
}

}  // namespace
}  // namespace stringtest
