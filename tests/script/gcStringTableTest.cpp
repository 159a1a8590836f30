// String tables and strings: the lookup of a reference with an offset, stored forms
// of every version, writing slots, display names, the language folder, copies,
// reference visits and damaged files.
#include <algorithm>
#include <cstring>
#include <set>

#include "core/cRandom.h"
#include "core/cReferenceVisitor.h"
#include "tests/script/StringFixture.h"

namespace stringtest {
namespace {

using StringHandle = cSubHandleT<gcString>;

class gcStringTableTest : public StringTest {};

TEST_F(gcStringTableTest, TypesRegisterAsExternalLanguageSpecificData) {
    const cType* table = cType::GetTypeFromId(284);
    ASSERT_EQ(table, gcStringTable::Type());
    EXPECT_STREQ(table->GetFriendlyName(), "StringTable");
    EXPECT_STREQ(table->GetDataDirectory(), "StringTables");
    EXPECT_STREQ(table->GetFileExtension(), "stb");
    EXPECT_EQ(table->GetFlags(), 5u);
    EXPECT_EQ(cType::GetTypeFromId(135), gcString::Type());
    EXPECT_STREQ(gcString::Type()->GetFriendlyName(), "String");
    ASSERT_EQ(cType::GetTypeFromId(136), gcStringTableGroup::Type());
    EXPECT_EQ(gcStringTableGroup::Type()->GetFlags(), static_cast<unsigned int>(cType::kManagedTypeExternal));
    // The tables need a group in the object set, as that is where references look them up by GUID.
    EXPECT_NE(set->FindGroup(gcStringTable::Type()), nullptr);
    EXPECT_TRUE(Make<gcStringTable>(1)->IsLanguageSpecific());
}

// A sub-handle has to match in both halves, the slot in the low 16 bits and the salt in the high
// 16 bits, before the offset counts. The offset then moves forward by slots.
TEST_F(gcStringTableTest, ReferenceWithOffsetWalksForwardFromTheStringItNames) {
    gcStringTable* t = Table(1, {u"zero", u"one", u"two", u"three", u"four"});
    ASSERT_EQ(t->GetSize(), 5);
    // Traced for a table of five: slot 2 with offset 2 is slot 4, "four", and offset 3 would be
    // slot 5, past the end. Slot 4 plus 0x7FFFFFFF does not fit in an int, and a wrapped sum would
    // be negative, so the bound must be checked without overflowing.
    const struct {
        const char* what;
        uint32_t sub;
        int offset;
        const wchar_t* expected;  // null: no string
    } cases[] = {
        {"slot 2 itself", Sub(2), 0, L"two"},
        {"slot 2 and 2 on", Sub(2), 2, L"four"},
        {"slot 2 and 3 on is past the end", Sub(2), 3, nullptr},
        {"a negative offset", Sub(2), -1, nullptr},
        {"the right index with another salt", (Sub(2) & 0xFFFFu) | 0x00210000u, 0, nullptr},
        {"the salt of slot 3 on index 2", (Sub(3) & 0xFFFF0000u) | 2u, 0, nullptr},
        {"an index past the end", 0x00030009u, 0, nullptr},
        {"the null sub-handle", 0, 0, nullptr},
        {"a huge offset does not wrap", Sub(4), 0x7FFFFFFF, nullptr},
    };
    // For each row the three ways of asking must agree: the validity check, the lookup in the
    // table, and the lookup through a reference that pairs the table with the sub-handle.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StringHandle sub(c.sub);
        const gcString* s = t->GetSubObject(sub, c.offset);
        EXPECT_EQ(t->IsValid(sub, c.offset), c.expected != nullptr);
        const gcStringHandle pair(t, sub);
        EXPECT_EQ(pair.GetSubObject(c.offset), s) << "the reference asks its table";
        const gcStringHandle handle = t->GetSubObjectHandle(sub, c.offset);
        // The table stays in the handle even when no string was found; only the sub-handle becomes
        // null.
        EXPECT_EQ(handle.Get(), t);
        if (!c.expected) {
            EXPECT_EQ(s, nullptr);
            EXPECT_TRUE(handle.GetSubHandle().IsNull());
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->Get(), c.expected);
        // The handle names the string that was reached and not the starting one. With slot 2 and
        // offset 2 it holds the sub-handle of slot 4, so it resolves again with offset 0.
        EXPECT_EQ(handle.GetSubHandle(), s->GetHandle());
        EXPECT_EQ(handle.GetSubObject(0), s);
    }
}

TEST_F(gcStringTableTest, EmptySlotsReadAsNullAndGiveTheTableWithANullSubHandle) {
    StringTableData d;
    // The middle slot has no string at all, which differs from a string whose text is empty.
    d.strings = {Text(u"a", Sub(0)), std::nullopt, Text(u"c", Sub(2))};
    gcStringTable* t = Table(1, d);
    EXPECT_EQ(t->Get(1), nullptr);
    // Indexes on both sides of the table give null, so a caller may ask without checking the range
    // first.
    EXPECT_EQ(t->Get(-1), nullptr);
    EXPECT_EQ(t->Get(3), nullptr);
    // An empty slot and an index outside the table give the same handle: the table with a null
    // sub-handle.
    EXPECT_EQ(t->GetStringHandle(1), gcStringHandle(t, StringHandle()));
    EXPECT_EQ(t->GetStringHandle(3), gcStringHandle(t, StringHandle()));
    EXPECT_EQ(t->GetStringHandle(2), gcStringHandle(t, StringHandle(Sub(2))));
    // Offsets step over nothing: slot 0 one on is the empty slot.
    EXPECT_EQ(t->GetSubObject(StringHandle(Sub(0)), 1), nullptr);
    // Empty slots count as steps: from slot 0, two on is slot 2, not the second string that
    // exists.
    EXPECT_STREQ(t->GetSubObject(StringHandle(Sub(0)), 2)->Get(), L"c");
}

TEST_F(gcStringTableTest, StoredFormsOfEveryVersion) {
    gcStringTable* linked = Table(2, {u"x", u"y"});
    // Version 3 stores its text as bytes, so the accented letter is the single byte 0xE9.
    StringData v3 = Text(u"Caf\u00e9!", Sub(0));
    v3.version = 3;
    // Version 4 stores wide characters, which these two need because neither fits in a byte.
    StringData v4 = Text(u"\u4e2d\u6587", Sub(1));
    v4.version = 4;
    // Version 5 adds two links to other strings and a second text. The second link names a table
    // but no string.
    StringData v5 = Text(u"main", Sub(2));
    v5.first = Ref(2, Sub(1));
    v5.second = Ref(2, 0);
    v5.secondText = u"other";
    StringData empty = Text(u"", Sub(3));
    StringTableData d;
    d.strings = {v3, v4, v5, empty};
    // Written as false because a new table starts with true; a true read back could not be told
    // from the default.
    d.option = false;
    gcStringTable* t = Table(1, d);
    ASSERT_EQ(t->GetSize(), 4);
    EXPECT_EQ(std::wstring(t->Get(0)->Get()), std::wstring(L"Caf\u00e9!")) << "bytes widen as unsigned values";
    // If the byte were widened as a signed char it would be negative and would not compare equal
    // to 0xE9.
    EXPECT_EQ(t->Get(0)->Get()[3], 0xE9);
    EXPECT_EQ(t->Get(0)->GetHandle(), StringHandle(Sub(0)));
    EXPECT_EQ(std::wstring(t->Get(1)->Get()), std::wstring(L"\u4e2d\u6587"));
    // The older forms have no links and no second text, so these must be empty and not left unset.
    for (int i : {0, 1}) {
        EXPECT_TRUE(t->Get(i)->GetFirstLink().IsEmpty()) << i;
        EXPECT_TRUE(t->Get(i)->GetSecondLink().IsEmpty()) << i;
        EXPECT_STREQ(t->Get(i)->GetSecondText(), L"") << i;
    }
    const gcString* s = t->Get(2);
    EXPECT_STREQ(s->Get(), L"main");
    EXPECT_EQ(s->GetFirstLink(), gcStringHandle(linked, StringHandle(Sub(1))));
    EXPECT_STREQ(s->GetFirstLink().GetSubObject(0)->Get(), L"y");
    // A link that names a table without a string keeps the table.
    EXPECT_EQ(s->GetSecondLink(), gcStringHandle(linked, StringHandle()));
    EXPECT_STREQ(s->GetSecondText(), L"other");
    // A stored string with no text still occupies its slot, unlike an empty slot, which gives
    // null.
    ASSERT_NE(t->Get(3), nullptr);
    EXPECT_STREQ(t->Get(3)->Get(), L"") << "a string without text gives the empty text, never null";
    EXPECT_FALSE(t->GetOption());

    StringTableData old;
    old.version = 1;
    old.strings = {Text(u"a", Sub(0))};
    EXPECT_TRUE(Table(3, old)->GetOption()) << "version 1 has no option byte: the constructed true stays";
}

TEST_F(gcStringTableTest, StoredTextsWithoutTheirTerminatorReadBackTerminated) {
    // The version doubles as the number of the table, so each round reads into a table of its own.
    for (uint32_t version : {3u, 4u, 5u}) {
        SCOPED_TRACE(version);
        StringData s = Text(u"abc", Sub(0));
        s.version = version;
        // The stored count covers just the characters, with no zero at the end. The reader has to
        // add the terminator without dropping the last character.
        s.terminated = false;
        s.secondText = u"de";
        s.secondTerminated = false;
        StringTableData d;
        d.strings = {s};
        const gcString* read = Table(version, d)->Get(0);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::wstring(read->Get()), L"abc") << "every stored character kept, then a terminator";
        // Only version 5 carries a second text, so the other two versions read it as empty.
        EXPECT_EQ(std::wstring(read->GetSecondText()), version == 5 ? L"de" : L"");
    }
}

TEST_F(gcStringTableTest, VersionsOutsideTheWindowsAndImpossibleCountsFailTheRead) {
    // The accepted table versions are 1 and 2, so these are the nearest values on either side.
    for (uint32_t version : {0u, 3u}) {
        StringTableData d;
        d.version = version;
        bool ok = true;
        // Numbers 10 and 13, so the two rounds do not share a table.
        Table(10 + version, d, &ok);
        EXPECT_FALSE(ok) << "table version " << version;
    }
    // A string count that is negative or larger than the bytes left.
    for (int32_t count : {-1, 1000, 0x7FFFFFFF}) {
        fixture::DataFileWriter w;
        // Everything around the count is well formed, so a failure must come from the count.
        // 0x7FFFFFFF also tests that it is not multiplied into a size that overflows.
        w.Begin(2).ObjectBlock("T").S32(count).NoObject().U8(1).End();
        gcStringTable* t = Make<gcStringTable>(20 + static_cast<unsigned int>(count & 0xFF));
        EXPECT_FALSE(ReadInto(t, w.Finish())) << count;
        // The refused count must not leave slots behind.
        EXPECT_EQ(t->GetSize(), 0) << count;
    }

    // A string reads its own block; one that fails keeps no text and no sub-handle,
    // so no reference reaches it.
    gcString* s = static_cast<gcString*>(gcString::New(&objects, nullptr));
    // Reads into the one shared string, either from the data or, when bytes are given, from those
    // alone, in which case the data is ignored.
    const auto readString = [&](const StringData& data, std::vector<uint8_t> bytes = {}) {
        if (bytes.empty()) {
            fixture::DataFileWriter w;
            fixture::WriteString(w, data);
            bytes = w.Finish();
        }
        const std::string name = "string" + std::to_string(files++) + ".dat";
        disc.Write(name, bytes);
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        // The string is used again for each read, so its text and sub-handle are cleared first.
        // Whatever they hold afterwards then comes from this read and not from an earlier good
        // one.
        s->Set(nullptr);
        s->SetHandle(StringHandle());
        const bool ok = s->Read(file, &objects);
        file.Close(true);
        return ok;
    };
    StringData good = Text(u"a", Sub(0));
    // The good form must pass first, so that the version alone explains the failures below.
    EXPECT_TRUE(readString(good));
    EXPECT_STREQ(s->Get(), L"a");
    // Strings are read from version 3 to version 5.
    for (uint32_t version : {2u, 6u}) {
        StringData bad = good;
        bad.version = version;
        EXPECT_FALSE(readString(bad)) << "string version " << version;
        EXPECT_STREQ(s->Get(), L"");
        EXPECT_TRUE(s->GetHandle().IsNull());
    }
    // Character counts that are negative or larger than the bytes left, in the text
    // and in the second text.
    for (bool second : {false, true})
        for (int32_t count : {-1, 1000000, 0x7FFFFFFF}) {
            fixture::DataFileWriter w;
            w.Begin(5);
            // For the second text, a valid first part comes before the bad count: two characters
            // including the terminator, the sub-handle, and two null links, each with its own
            // sub-handle.
            if (second) w.S32(2).U16('a').U16(0).U32(Sub(0)).Reference(0, 0, 0).U32(0).Reference(0, 0, 0).U32(0);
            w.S32(count).U16('a').U16(0).U32(Sub(0)).End();
            EXPECT_FALSE(readString(good, w.Finish())) << count << " second " << second;
            // The text whose count was refused must still be a readable empty text and not null.
            EXPECT_STREQ(second ? s->GetSecondText() : s->Get(), L"") << count;
        }
    // This string was created directly from its type and has no table as owner, so the test
    // deletes it.
    delete s;
}

TEST_F(gcStringTableTest, SetWritesCreatesAndDeletesOnlyInsideTheSlots) {
    StringTableData d;
    d.strings = {Text(u"a", Sub(0)), std::nullopt, Text(u"c", Sub(2)), std::nullopt, Text(u"e", Sub(4))};
    gcStringTable* t = Table(1, d);
    // A fixed seed makes the salts the same in every run.
    cSetIRandomSeed(0x1234, 0);
    std::set<unsigned int> salts;
    // Creates and deletes the same slot again and again, so that the salts of successive strings
    // can be compared.
    for (int round = 0; round < 8; ++round) {
        t->Set(1, L"new");
        gcString* made = t->Get(1);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->Get(), L"new");
        EXPECT_EQ(made->GetOwner(), t);
        const StringHandle sub = made->GetHandle();
        EXPECT_EQ(sub.GetIndex(), 1);
        // An odd salt is never zero, so even the string in slot 0 cannot get the value 0, which is
        // the null sub-handle.
        EXPECT_EQ((sub.GetValue() >> 16) & 1u, 1u) << "the salt is odd";
        EXPECT_EQ(t->GetSubObject(sub, 0), made);
        salts.insert(sub.GetValue() >> 16);
        t->Set(1, L"");
        EXPECT_EQ(t->Get(1), nullptr) << "the empty text deletes the string";
        // The old sub-handle must find nothing once its string is gone.
        EXPECT_EQ(t->GetSubObject(sub, 0), nullptr);
    }
    // More than one and not eight, because random salts may repeat.
    EXPECT_GT(salts.size(), 1u) << "each string made gets a fresh salt";

    const StringHandle kept(Sub(2));
    // Writing over an existing string changes its text in place, so references held elsewhere keep
    // working.
    t->Set(2, L"changed");
    EXPECT_EQ(t->Get(2)->GetHandle(), kept) << "a string that is there keeps its sub-handle";
    EXPECT_STREQ(t->Get(2)->Get(), L"changed");
    // Deleting from a slot that is already empty changes nothing.
    t->Set(3, nullptr);
    EXPECT_EQ(t->Get(3), nullptr);
    t->Set(4, nullptr);
    EXPECT_EQ(t->Get(4), nullptr) << "null deletes as the empty text does";
    // 5 is the first index past the end. 65536 has zero in its low 16 bits, so an index cut to 16
    // bits would write to slot 0; the check of slot 0 below would catch that.
    for (int index : {5, 7, -1, 65536}) {
        t->Set(index, L"outside");
        EXPECT_EQ(t->GetSize(), 5) << index;
    }
    EXPECT_STREQ(t->Get(0)->Get(), L"a");
    EXPECT_EQ(t->Get(1), nullptr);
}

TEST_F(gcStringTableTest, StringSetSizesItsTextExactly) {
    gcStringTable* t = Table(1, {u"x"});
    gcString* s = t->Get(0);
    // Starts from a one-character text, so the storage has to grow to hold eleven characters and
    // the terminator.
    s->Set(L"longer text");
    EXPECT_STREQ(s->Get(), L"longer text");
    s->Set(L"");
    EXPECT_STREQ(s->Get(), L"");
    // Null clears the text, and reading it still gives an empty text.
    s->Set(nullptr);
    EXPECT_STREQ(s->Get(), L"");
}

TEST_F(gcStringTableTest, DisplayNamesOfStringsAndReferences) {
    std::u16string longText;
    // Repeats the alphabet, so a cut at the wrong place would show as a different last letter.
    for (int i = 0; i < 100; ++i) longText += static_cast<char16_t>('a' + i % 26);
    StringTableData d;
    d.name = "Menu";
    d.strings = {Text(u"Start \u0141", Sub(0)), Text(longText, Sub(1)), std::nullopt};
    gcStringTable* t = Table(1, d);

    char name[gcStringHandle::kNameSize];
    t->Get(0)->GetName(name);
    EXPECT_STREQ(name, "Start A") << "each character's low byte (U+0141 gives 0x41)";
    t->Get(1)->GetName(name);
    // The name of a string holds 79 characters and a terminator.
    EXPECT_EQ(strlen(name), 79u);
    EXPECT_EQ(std::string(name), std::string(longText.begin(), longText.begin() + 79));

    const struct {
        const char* what;
        gcStringHandle pair;
        bool any, withTable;
        std::string expected;
    } cases[] = {
        {"a null table", gcStringHandle(), true, true, "<none>"},
        {"a null table without the table", gcStringHandle(nullptr, StringHandle(Sub(0))), false, false, "<none>"},
        {"null sub-handle, any", gcStringHandle(t, StringHandle()), true, true, "Menu.<any>"},
        {"null sub-handle, not any", gcStringHandle(t, StringHandle()), false, true, "Menu.<none>"},
        {"null sub-handle without the table", gcStringHandle(t, StringHandle()), true, false, "<any>"},
        {"a string", gcStringHandle(t, StringHandle(Sub(0))), false, true, "Menu.Start A"},
        {"a string without the table", gcStringHandle(t, StringHandle(Sub(0))), false, false, "Start A"},
        {"a long string after the table", gcStringHandle(t, StringHandle(Sub(1))), false, true,
         "Menu." + std::string(longText.begin(), longText.begin() + 79)},
        {"a stale salt", gcStringHandle(t, StringHandle(0x00330000u)), false, true, "Menu.???"},
        {"an empty slot", gcStringHandle(t, StringHandle(Sub(2))), true, true, "Menu.???"},
    };
    for (const auto& c : cases) {
        // The buffer is shared by all rows, so each call has to start it afresh and not append.
        c.pair.GetName(name, c.any, c.withTable);
        EXPECT_EQ(std::string(name), c.expected) << c.what;
    }
}

TEST_F(gcStringTableTest, TheCurrentTextLanguagesCopyIsLoaded) {
    StringTableData english;
    english.strings = {Text(u"Yes", Sub(0))};
    StringTableData french;
    french.strings = {Text(u"Oui", Sub(0))};
    // The three files share one GUID and one sub-handle and differ in folder and text, so the text
    // read tells which file was opened.
    disc.Write("StringTables/eng/5E1EC70000000042.stb", fixture::StringTableFile(kGuid, 0x42, english));
    disc.Write("StringTables/fre/5E1EC70000000042.stb", fixture::StringTableFile(kGuid, 0x42, french));
    disc.Write("StringTables/5E1EC70000000042.stb", fixture::StringTableFile(kGuid, 0x42, english));
    // Set before the load, because the language decides the folder when the file is looked for.
    cLanguage::s_textLanguage = cLanguage::kFrench;
    auto* t = static_cast<gcStringTable*>(set->LoadObject(gcStringTable::Type(), G(0x42), 0, nullptr, false));
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->DidLoadFail());
    ASSERT_NE(t->Get(0), nullptr);
    // Both other files say "Yes", so "Oui" can come only from the French folder.
    EXPECT_STREQ(t->Get(0)->Get(), L"Oui");
    // A reference in a script then finds the loaded table.
    gcStringHandle pair(t, StringHandle(Sub(0)));
    EXPECT_STREQ(pair.GetSubObject(0)->Get(), L"Oui");
}

TEST_F(gcStringTableTest, CopiesAreDeepAndLinkedTablesStayReachable) {
    gcStringTable* linked = Table(2, {u"x"});
    StringData s = Text(u"main", Sub(0));
    s.first = Ref(2, Sub(0));
    s.secondText = u"alt";
    StringTableData d;
    // The empty slot is there to check that copying keeps positions and does not invent a string.
    d.strings = {s, std::nullopt};
    d.option = false;
    gcStringTable* t = Table(1, d);

    gcStringTable* copy = Make<gcStringTable>(3);
    copy->AssignCopy(t);
    ASSERT_EQ(copy->GetSize(), 2);
    EXPECT_EQ(copy->Get(1), nullptr);
    gcString* c = copy->Get(0);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, t->Get(0));
    // The new string must belong to the copy and not to the table it was copied from.
    EXPECT_EQ(c->GetOwner(), copy);
    EXPECT_STREQ(c->Get(), L"main");
    // The sub-handle is copied unchanged, so the same value names the same slot in both tables.
    EXPECT_EQ(c->GetHandle(), t->Get(0)->GetHandle());
    EXPECT_EQ(c->GetFirstLink(), t->Get(0)->GetFirstLink());
    EXPECT_STREQ(c->GetSecondText(), L"alt");
    EXPECT_FALSE(copy->GetOption());
    t->Get(0)->Set(L"changed");
    // Changing the original afterwards shows that the two do not share the storage of the text.
    EXPECT_STREQ(c->Get(), L"main");

    std::vector<cBase*> reached;
    copy->VisitReferences(
        0x100000, nullptr, [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); },
        &reached, 0);
    EXPECT_NE(std::find(reached.begin(), reached.end(), c), reached.end()) << "the table visits its strings";
    EXPECT_NE(std::find(reached.begin(), reached.end(), linked), reached.end()) << "a string visits its linked table";

    // A reference to a string of a deleted table resolves to nothing.
    const gcStringHandle pair = linked->GetStringHandle(0);
    // Must resolve before the delete, or the null below would prove nothing.
    ASSERT_NE(pair.GetSubObject(0), nullptr);
    delete linked;
    EXPECT_EQ(pair.GetSubObject(0), nullptr);
    // The link inside the copied string watches the same deleted table, so it too must resolve to
    // nothing and not follow a stale pointer.
    EXPECT_EQ(c->GetFirstLink().GetSubObject(0), nullptr);
}

TEST_F(gcStringTableTest, TruncatedAndBitFlippedTablesFailOrReadTablesThatAreSafeToUse) {
    Table(2, {u"x"});
    StringData v3 = Text(u"bytes", Sub(0));
    v3.version = 3;
    StringData v5 = Text(u"wide", Sub(1));
    v5.first = Ref(2, Sub(0));
    v5.secondText = u"second";
    StringTableData d;
    // Mixes a byte text, a wide text with a link and a second text, an empty slot and a plain
    // string, so that damage can fall in each stored form.
    d.strings = {v3, v5, std::nullopt, Text(u"four", Sub(3))};
    fixture::DataFileWriter w;
    fixture::WriteStringTable(w, d);
    const std::vector<uint8_t> good = w.Finish();
    gcStringTable* scratch = Make<gcStringTable>(9);
    ASSERT_TRUE(ReadInto(scratch, good));
    // Does what a caller might do with a table after a read, good or bad. It captures the scratch
    // pointer by reference, so it works on whichever table was read last.
    const auto use = [&]() {
        char name[gcStringHandle::kNameSize];
        // Runs from one before the first slot to one past the last, so both ends are tried.
        for (int i = -1; i <= scratch->GetSize(); ++i) {
            const gcStringHandle pair = scratch->GetStringHandle(i);
            pair.GetName(name, true, true);
            // The results do not matter here; each lookup just has to return without touching
            // memory outside the table.
            for (int offset = -1; offset <= 2; ++offset) (void)pair.GetSubObject(offset);
            if (const gcString* s = scratch->Get(i)) {
                // Every text ends inside its storage.
                EXPECT_LT(wcslen(s->Get()), 64u);
                // The stored texts have at most six characters, so a length of 64 or more would
                // mean a lost terminator.
                EXPECT_LT(wcslen(s->GetSecondText()), 64u);
                s->GetName(name);
                (void)s->GetFirstLink().GetSubObject(0);
            }
        }
    };
    // Numbers well above those used earlier in the test, so no damaged copy lands on an existing
    // table.
    unsigned int n = 0x100;
    ReadDamagedCopies(good, 2, [&](const std::vector<uint8_t>& bytes) {
        scratch = Make<gcStringTable>(n++);
        const bool ok = ReadInto(scratch, bytes);
        // The table is used even when the read failed, because a failed read must also leave it in
        // a usable state.
        use();
        return ok;
    });
}

}  // namespace
}  // namespace stringtest
