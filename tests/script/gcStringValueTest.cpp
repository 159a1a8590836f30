// String values and format strings: the pattern parser case by case, arguments
// evaluated on every use, the buffer conventions of every kind, the narrow Get, the
// value Set of assignable kinds, reading, names, copies, visits and damaged blocks.
#include <algorithm>
#include <cwchar>
#include <string>

#include "core/cRandom.h"
#include "core/cString.h"
#include "script/gcStringValue.h"
#include "script/gcValNumber.h"
#include "tests/script/StringFixture.h"

namespace stringtest {
namespace {

// An assignable text of no particular kind: keeps what it is given.
class tTextTarget : public gcStringLValue {
    cDECLARE_TYPE(tTextTarget)
    explicit tTextTarget(cBase* owner) : gcStringLValue(owner) {}
    using gcStringLValue::Get;
    using gcStringLValue::Set;
    // Cuts to the given size, so the buffer rules can be checked on an assignable kind as well.
    void Get(wchar_t* out, int size) const override { cStrCopy(out, text.c_str(), size); }
    // A null pointer is stored as a visible marker. A test can then tell whether the value form of
    // Set passes null on or turns it into the empty text.
    void Set(const wchar_t* t) const override { text = t ? t : L"(null)"; }
    void AssignCopy(const cBase* source) override {
        if (const tTextTarget* other = dcast<const tTextTarget*>(source)) text = other->text;
    }
    // Setting is const in the interface, since it changes the thing referred to and not the node,
    // so the stored text has to be mutable.
    mutable std::wstring text;
};
cDEFINE_TYPE(tTextTarget, gcStringLValue, 0x7E5A04C0u, "Test Text Target", nullptr, nullptr, 4, 0);

using fixture::FormatString;
using fixture::None;
using fixture::Num;

class gcStringValueTest : public StringTest {
protected:
    // A table of the patterns with GUID 1; pattern i is Ref(1, Sub(i)).
    void Patterns(const std::vector<std::u16string>& patterns) { Table(1, patterns); }
    // Reads the node as a format string. The reader's flag is passed through for tests that expect
    // a failure.
    gcFormatString* Read(const Node& node, bool* ok = nullptr) { return ReadAs<gcFormatString>(node, ok); }
    // The text of the value in a buffer of `size`, with what lies past it checked.
    static std::wstring Out(const gcStringValue* value, int size = 256) {
        // Eight marker characters follow the buffer, so a write past the end shows up.
        std::vector<wchar_t> buffer(static_cast<size_t>(size) + 8, L'#');
        value->Get(buffer.data(), size);
        for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], L'#') << "written past";
        // The length is bounded, so a missing terminator cannot make the test read past the
        // buffer.
        return std::wstring(buffer.data(), wcsnlen(buffer.data(), static_cast<size_t>(size)));
    }
    // The pattern alone in a table of its own.
    std::wstring Format(const std::u16string& pattern, const Nodes& numbers, const Nodes& strings = {}) {
        // Each pattern gets a table with a new number. Counting from 100 keeps clear of table 1,
        // which holds the string arguments.
        const unsigned int n = next++;
        Table(n, {pattern});
        return Out(Read(FormatString(Ref(n, Sub(0)), numbers, strings)));
    }
    // A format string whose text is pattern 1 ("x") or 2 ("XYZW"), as a string argument.
    Node Literal(int pattern) const { return FormatString(Ref(1, Sub(pattern))); }

    unsigned int next = 100;
};

TEST_F(gcStringValueTest, TypesRegisterWithTheirIdsAndOnlyConcreteKindsHaveFactories) {
    EXPECT_EQ(cType::GetTypeFromId(368), gcStringValue::Type());
    EXPECT_STREQ(gcStringValue::Type()->GetFriendlyName(), "String Value");
    EXPECT_TRUE(gcStringValue::Type()->IsAbstract());
    EXPECT_EQ(cType::GetTypeFromId(369), gcStringLValue::Type());
    EXPECT_STREQ(gcStringLValue::Type()->GetFriendlyName(), "String LValue");
    // An l-value is abstract too: a concrete kind has to say where its text is stored.
    EXPECT_TRUE(gcStringLValue::Type()->IsAbstract());
    EXPECT_EQ(gcStringLValue::Type()->GetParent(), gcStringValue::Type());
    EXPECT_EQ(cType::GetTypeFromId(234), gcFormatString::Type());
    EXPECT_STREQ(gcFormatString::Type()->GetFriendlyName(), "Format String");
    EXPECT_FALSE(gcFormatString::Type()->IsAbstract());
    EXPECT_EQ(gcFormatString::Type()->GetFlags(), 0u);
}

TEST_F(gcStringValueTest, PatternsFillTheirPlaceholdersExactly) {
    // A placeholder is a number, a colon and a type letter: i for a whole number, f for three
    // decimals, s for a string. Numbers are cut toward zero and not rounded, so 2.9999 gives
    // 2.999, and whole numbers stop at the ends of the int range. Between -1 and 0 the whole part
    // is 0, so the sign has to be written separately. An argument that is missing writes nothing,
    // and the text around it stays.
    const struct {
        const char* what;
        std::u16string pattern;
        Nodes numbers;
        Nodes strings;
        std::wstring expected;
    } cases[] = {
        {"an integer", u"Score: {0:i}", {Num(12.9f)}, {}, L"Score: 12"},
        {"an integer toward zero", u"Score: {0:i}", {Num(-12.9f)}, {}, L"Score: -12"},
        {"three decimals", u"{0:f}", {Num(3.14159f)}, {}, L"3.141"},
        {"decimals truncated", u"{0:f}", {Num(2.9999f)}, {}, L"2.999"},
        {"a negative number", u"{0:f}", {Num(-1.25f)}, {}, L"-1.250"},
        {"between -1 and 0", u"{0:f}", {Num(-0.5f)}, {}, L"-0.500"},
        {"above the int range", u"{0:i}", {Num(3e9f)}, {}, L"2147483647"},
        {"below the int range", u"{0:i}", {Num(-3e9f)}, {}, L"-2147483648"},
        {"a string argument", u"<{0:s}>", {}, {Literal(2)}, L"<XYZW>"},
        {"a string argument out of range", u"{1:s}", {}, {Literal(2)}, L""},
        {"an empty string slot", u"a{0:s}b", {}, {None()}, L"ab"},
        {"an empty numeric slot", u"a{0:i}b", {None()}, {}, L"ab"},
        {"a negative argument", u"a{-1:i}b", {Num(5)}, {}, L"ab"},
        {"an unknown letter is passed over", u"a{0:d}b", {Num(5)}, {}, L"ab"},
        {"letters before the type are passed over", u"{0:xyz i}", {Num(5)}, {}, L"5"},
        {"blanks around number and letter", u"{ 2 : i }", {Num(1), Num(2), Num(3)}, {}, L"3"},
        {"tabs, returns and line feeds are blanks", u"{\t1\r:\n i}", {Num(1), Num(2)}, {}, L"2"},
        {"the number runs to the next colon", u"{0} and {1:i}", {Num(5), Num(7)}, {}, L"5"},
        {"seven characters of the number are kept", u"{00000001:i}", {Num(4), Num(9)}, {}, L"4"},
        {"an unfinished placeholder", u"ab{3", {Num(1)}, {}, L"ab"},
        {"no letter and no brace: the rest is text", u"x{0: q", {Num(1)}, {}, L"xq"},
        {"no closing brace after the letter", u"{0:i tail", {Num(5)}, {}, L"5 tail"},
        {"the same argument twice", u"{0:i}/{0:f}", {Num(2.5f)}, {}, L"2/2.500"},
        {"text around several placeholders", u"{1:s}={0:i}{1:s}", {Num(7)}, {Literal(1), Literal(2)}, L"XYZW=7XYZW"},
    };
    // These are the texts of the string arguments: Literal(1) gives "x" and Literal(2) gives
    // "XYZW".
    Patterns({u"unused", u"x", u"XYZW"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In "{0} and {1:i}" the number part runs on to the colon, as "0} and {1", and reads as 0,
        // hence "5". In "{00000001:i}" the first seven characters are all zeros, so argument 0 is
        // used and not argument 1.
        EXPECT_EQ(Format(c.pattern, c.numbers, c.strings), c.expected);
    }
}

TEST_F(gcStringValueTest, AMissingOrEmptyPatternWritesTheEmptyText) {
    StringTableData d;
    // Slot 0 holds a string with an empty text, and slot 1 holds no string.
    d.strings = {Text(u"", Sub(0)), std::nullopt};
    Table(1, d);
    // In order: no table, a table without a string, an empty text, an empty slot, a salt that does
    // not match, and a table that does not exist.
    for (const StringRef& format : {StringRef(), Ref(1, 0), Ref(1, Sub(0)), Ref(1, Sub(1)), Ref(1, 0x00770000u),
                                    Ref(2, Sub(0))}) {
        // An argument is supplied, so its number would show up if the missing pattern were
        // formatted anyway.
        EXPECT_EQ(Out(Read(FormatString(format, {Num(1)}))), L"") << format.sub;
    }
}

TEST_F(gcStringValueTest, ArgumentsAreEvaluatedAtEveryPlaceholder) {
    Patterns({u"{0:i} {0:i}"});
    // The random node draws from a range up to a million, so two equal draws in a row are very
    // unlikely.
    gcFormatString* f = Read(FormatString(Ref(1, Sub(0)), {fixture::Random(1, true, Num(0), Num(1e6f))}));
    const std::wstring text = Out(f);
    const size_t blank = text.find(L' ');
    // The halves are cut at the blank, so it has to exist before they are compared.
    ASSERT_NE(blank, std::wstring::npos);
    EXPECT_NE(text.substr(0, blank), text.substr(blank + 1)) << "two draws: " << std::string(text.begin(), text.end());
    // Nothing is cached between calls, so a caller that needs a stable text has to keep the
    // result.
    EXPECT_NE(Out(f), text) << "and again on the next Get";
}

TEST_F(gcStringValueTest, EveryKindKeepsToTheBufferItIsGiven) {
    Patterns({u"abcdefghijklmnop", u"x", u"XYZW", u"abcdef{0:s}!", u"abcdefgh{0:i}", u"{0:f}"});
    // One kind for each way of reaching the end of the buffer: plain text, a string argument, a
    // whole number and a number with decimals.
    gcFormatString* kinds[] = {
        Read(FormatString(Ref(1, Sub(0)))),
        Read(FormatString(Ref(1, Sub(3)), {}, {Literal(2)})),
        Read(FormatString(Ref(1, Sub(4)), {Num(12345)})),
        Read(FormatString(Ref(1, Sub(5)), {Num(-1234567.0f)})),
    };
    const std::wstring whole[] = {L"abcdefghijklmnop", L"abcdefXYZW!", L"abcdefgh12345", L"-1234567.000"};
    for (size_t k = 0; k < std::size(kinds); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Out(kinds[k]), whole[k]);
        // A buffer of 10 holds 9 characters and the terminator. For the second kind that is
        // "abcdefXYZ", so the string argument has to be cut in the middle, and for the third it is
        // "abcdefgh1".
        EXPECT_EQ(Out(kinds[k], 10), whole[k].substr(0, 9)) << "a string argument near the end is cut too";
        // With room for one character, only the terminator fits.
        EXPECT_EQ(Out(kinds[k], 1), L"");
        wchar_t untouched[2] = {L'#', L'#'};
        // With size 0 there is no room even for the terminator, so the buffer must not be touched.
        kinds[k]->Get(untouched, 0);
        EXPECT_EQ(untouched[0], L'#') << "size 0 writes nothing";

        char narrow[16];
        memset(narrow, '#', sizeof narrow);
        kinds[k]->Get(narrow, 10);
        EXPECT_EQ(std::string(narrow), std::string(whole[k].begin(), whole[k].begin() + 9));
        // The narrow form was told 10, so the byte after those must still hold the marker.
        EXPECT_EQ(narrow[10], '#');
        kinds[k]->Get(narrow, 1);
        EXPECT_EQ(narrow[0], '\0');
    }
    // The l-value kinds follow the same rules.
    tTextTarget target(nullptr);
    target.text = L"0123456789abc";
    // Thirteen characters into a buffer of 10 leave nine.
    EXPECT_EQ(Out(&target, 10), L"012345678");
}

TEST_F(gcStringValueTest, NarrowGetKeepsEachCharactersLowByteAndPassesThroughTheScratch) {
    // Longer than the scratch buffer the narrow form works through, so the cut can be seen.
    std::u16string big(5000, u'w');
    Patterns({u"Caf\u00e9 \u0141!", big});
    char narrow[16];
    Read(FormatString(Ref(1, Sub(0))))->Get(narrow, sizeof narrow);
    // U+00E9 becomes the byte 0xE9, and U+0141 loses its high byte and becomes 0x41, 'A'.
    EXPECT_STREQ(narrow, "Caf\xe9 A!");
    // The destination has room for all 5000 characters, so the shorter result is due to the
    // scratch and not to this buffer.
    std::vector<char> wide(6000, '#');
    Read(FormatString(Ref(1, Sub(1))))->Get(wide.data(), 6000);
    EXPECT_EQ(strlen(wide.data()), 4095u) << "cut to the 4,096-character scratch";
}

TEST_F(gcStringValueTest, ValueSetWritesTheSourcesTextCutToTheScratch) {
    std::u16string big(5000, u'w');
    Patterns({u"Hello {0:i}", big});
    tTextTarget target(nullptr);
    // The source is formatted first and the finished text is handed over, so the target never sees
    // the placeholder.
    target.Set(Read(FormatString(Ref(1, Sub(0)), {Num(3)})));
    EXPECT_EQ(target.text, L"Hello 3");
    target.Set(Read(FormatString(Ref(1, Sub(1)))));
    // 4096 characters of scratch less the terminator leave 4095 of the 5000.
    EXPECT_EQ(target.text, std::wstring(4095, L'w'));
    // The cast picks the overload that takes a value; a bare nullptr would fit the text overload
    // as well. The target would show "(null)" if the null were passed straight through.
    target.Set(static_cast<const gcStringValue*>(nullptr));
    EXPECT_EQ(target.text, L"") << "a null source writes the empty text";
    target.Set(Read(FormatString(StringRef())));
    EXPECT_EQ(target.text, L"");
}

TEST_F(gcStringValueTest, OnlyTableStringsAnswerTheReferenceGet) {
    Patterns({u"p"});
    // Starts as a reference that resolves, so that the emptying below is a visible change.
    gcStringHandle ref(static_cast<const gcStringTable*>(set->FindObject(gcStringTable::Type(), G(1), false)),
                       cSubHandleT<gcString>(Sub(0)));
    ASSERT_NE(ref.Get(), nullptr);
    // The pattern does come from a table, but the formatted text is not a table string, so there
    // is no reference to give.
    EXPECT_FALSE(Read(FormatString(Ref(1, Sub(0))))->Get(&ref));
    EXPECT_TRUE(ref.IsEmpty()) << "the base empties the reference";
    tTextTarget target(nullptr);
    EXPECT_FALSE(target.Get(&ref));
}

TEST_F(gcStringValueTest, ReadingNamingCopyingAndVisiting) {
    StringTableData d;
    d.name = "Hud";
    d.strings = {Text(u"Lives: {0:i} {1:s}", Sub(0)), Text(u"left", Sub(1))};
    gcStringTable* hud = Table(1, d);
    // A numeric slot holding an action and a string slot holding a number are refused.
    bool ok = false;
    // Each list has one argument of the wrong kind. These are dropped without failing the read.
    gcFormatString* f = Read(FormatString(Ref(1, Sub(0)), {Num(3), fixture::Return(Num(1))},
                                          {Num(2), Literal(1)}),
                             &ok);
    EXPECT_TRUE(ok);
    // A refused argument leaves its slot empty and does not close the gap, so the numbers in the
    // pattern still match.
    EXPECT_EQ(f->GetNumbers().GetSize(), 2);
    EXPECT_EQ(f->GetNumbers().Get(1), nullptr);
    EXPECT_EQ(f->GetStrings().Get(0), nullptr);
    // The second string argument is found at index 1 although the first was refused.
    EXPECT_EQ(Out(f), L"Lives: 3 left");

    // The buffer starts with text because GetName appends; a caller has to terminate the buffer
    // first.
    char name[256] = "Label: ";
    f->GetName(name);
    // The name shows the raw pattern with its placeholders, since no argument is evaluated for it.
    EXPECT_STREQ(name, "Label: Hud.Lives: {0:i} {1:s}");

    auto* copy = static_cast<gcFormatString*>(f->Copy(&pool, nullptr));
    // Handed to the fixture's list, which takes care of the copy along with the objects that were
    // read.
    read.push_back(copy);
    ASSERT_NE(copy, nullptr);
    // The reference to the pattern is shared, while the arguments below must be separate objects
    // owned by the copy.
    EXPECT_EQ(copy->GetFormat(), f->GetFormat());
    EXPECT_NE(copy->GetNumbers().Get(0), f->GetNumbers().Get(0));
    EXPECT_EQ(copy->GetNumbers().Get(0)->GetOwner(), copy);
    EXPECT_NE(copy->GetStrings().Get(1), f->GetStrings().Get(1));
    EXPECT_EQ(Out(copy), L"Lives: 3 left");

    std::vector<cBase*> reached;
    f->VisitReferences(
        0x100000, nullptr,
        [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); }, &reached, 0);
    // The walk has to reach the node itself, the table of its pattern and both kinds of argument.
    for (cBase* expected : std::initializer_list<cBase*>{f, hud, f->GetNumbers().Get(0), f->GetStrings().Get(1)})
        EXPECT_NE(std::find(reached.begin(), reached.end(), expected), reached.end());

    // Versions other than 1, of the format string or of its base block.
    for (uint32_t version : {0u, 2u}) {
        Read(FormatString(Ref(1, Sub(0)), {}, {}, version), &ok);
        EXPECT_FALSE(ok) << version;
    }
    // The outer block has the valid version 1 and the base block inside it version 2. The rest is
    // well formed, so the failure must come from the base.
    fixture::Node badBase = [](fixture::DataFileWriter& w) {
        w.Object(fixture::string_id::kFormatString).Begin(1).Begin(2).End().Reference(0, 0, 0).U32(0).S32(0).S32(0);
        w.End();
    };
    Read(badBase, &ok);
    EXPECT_FALSE(ok);
    // Argument counts that are negative or larger than the bytes left.
    for (int32_t count : {-1, 100000}) {
        // The bad count is that of the numeric arguments, and the block ends right after it.
        fixture::Node bad = [count](fixture::DataFileWriter& w) {
            w.Object(fixture::string_id::kFormatString).Begin(1);
            fixture::StringValueBase(w);
            w.Reference(0, 0, 0).U32(0).S32(count).End();
        };
        gcFormatString* damaged = Read(bad, &ok);
        EXPECT_FALSE(ok) << count;
        // A format string whose read failed must still be usable and give the empty text.
        EXPECT_EQ(Out(damaged), L"");
    }
}

TEST_F(gcStringValueTest, TruncatedAndBitFlippedFormatStringsFailOrFormatSafely) {
    Patterns({u"{0:i} of {1:f} ({2:s})", u"x", u"XYZW"});
    // Covers a constant, a random node, an empty string slot and nested format strings, so damage
    // can also fall inside an argument.
    const Node node = FormatString(Ref(1, Sub(0)), {Num(3), fixture::Random(1, false, Num(0), Num(1))},
                                   {None(), Literal(1), FormatString(Ref(1, Sub(2)), {Num(1)})});
    fixture::DataFileWriter w;
    // The node is wrapped in a block of its own, which the check below opens before it creates the
    // object.
    w.Begin(1);
    node(w);
    w.End();
    const std::vector<uint8_t> good = w.Finish();
    const auto check = [&](const std::vector<uint8_t>& bytes) {
        const std::string name = "format" + std::to_string(files++) + ".dat";
        disc.Write(name, bytes);
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()));
        cBase* object = nullptr;
        bool ok = false;
        {
            // The braces end the read block before the file is closed.
            cReadBlock outer(file, 1);
            // The type id may be damaged too. The object is created from what is stored, with the
            // string value type as the required base, so it may be missing.
            if (outer.CreateBase(&pool, nullptr, object, gcStringValue::Type()) && object) ok = object->Read(file, &pool);
            outer.Skip();
        }
        file.Close(true);
        // A value that was created is used even if its read failed, since a failed read must not
        // leave it unsafe to format.
        if (auto* value = static_cast<gcStringValue*>(object)) {
            FloatTrapsOff off;
            // Fewer than 64 characters means that the terminator lies inside the buffer.
            EXPECT_LT(Out(value, 64).size(), 64u);
            char name[256] = "";
            value->GetName(name);
            // These objects are not on the fixture's list, so each one is freed before the next
            // copy is read.
            delete value;
        }
        return ok;
    };
    // The intact node has to pass the same check before the damaged copies mean anything.
    EXPECT_TRUE(check(good));
    ReadDamagedCopies(good, 2, check);
}

}  // namespace
}  // namespace stringtest
