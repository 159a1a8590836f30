// Text boxes as scripts reach them: the own buffer's compare-and-copy, the reference
// a box without a buffer shows, parameter strings, and string values handed in.
#include <string>

#include "script/gcDesiredString.h"
#include "script/gcStringValue.h"
#include "tests/script/StringFixture.h"
#include "tools/lib/StringSelectorWriter.h"
#include "ui/gcUITextBoxInstance.h"

namespace stringtest {
namespace {

// Counts the notifications a box gets.
class tTextBox : public gcUITextBoxInstance {
    // Registering the class as an engine type gives it the static New that Box calls with a pool
    // and an owner.
    cDECLARE_TYPE(tTextBox)
    explicit tTextBox(cBase* owner) : gcUITextBoxInstance(owner) {}
    // The base handler runs first, so the box still does its own work on a change. The count then
    // rises by one per call, which lets the tests tell a real change from a refused or repeated
    // one.
    void OnTextChanged() override {
        gcUITextBoxInstance::OnTextChanged();
        ++changes;
    }
    int changes = 0;
};
cDEFINE_TYPE(tTextBox, gcUITextBoxInstance, 0x7E5A0701u, "Test Text Box", nullptr, nullptr, 4, 0);

// Owns the boxes and data it makes. The tests keep bare pointers that stay good until TearDown.
class gcUITextBoxInstanceTest : public StringTest {
protected:
    void SetUp() override {
        StringTest::SetUp();
        table = Table(1, {u"zero", u"one", u"two"});
    }
    // Boxes go before the data they were given, and both go before the base fixture they were
    // allocated from is torn down.
    void TearDown() override {
        for (tTextBox* b : boxes) delete b;
        for (gcUITextBox* d : datas) delete d;
        StringTest::TearDown();
    }
    // A box with a text buffer of `length` characters (0: none) and parameter strings.
    tTextBox* Box(int length, std::vector<int> params = {}) {
        auto* box = static_cast<tTextBox*>(tTextBox::New(&objects, nullptr));
        boxes.push_back(box);
        Give(box, length, params);
        // Setting up the box may already have counted a change, so the count starts again from
        // zero for the test.
        box->changes = 0;
        return box;
    }
    // Data with these buffers (and a string to start from), and the box reset from it.
    void Give(tTextBox* box, int length, const std::vector<int>& params, gcStringHandle text = {}) {
        // A second call for the same box makes new data. The earlier data stays in the list until
        // TearDown, so nothing the box may still point to goes away early.
        auto* d = static_cast<gcUITextBox*>(gcUITextBox::New(&objects, nullptr));
        datas.push_back(d);
        d->m_nBufferLength = static_cast<unsigned short>(length);
        d->m_text = text;
        // Inserting at the current size appends, so the list order is the parameter index: {6, 0}
        // gives parameter 0 six characters and parameter 1 none.
        for (int p : params) d->m_paramLengths.InsertAt(d->m_paramLengths.GetSize(), p);
        box->SetData(d);
        box->Reset(&objects, false);
    }
    gcStringHandle Slot(int i) const { return table->GetStringHandle(i); }

    gcStringTable* table = nullptr;
    std::vector<tTextBox*> boxes;
    std::vector<gcUITextBox*> datas;
};

TEST_F(gcUITextBoxInstanceTest, OwnBufferKeepsWhatFitsAndOnlyChangesOnADifference) {
    tTextBox* box = Box(10);
    EXPECT_STREQ(box->GetText(), L"");
    EXPECT_TRUE(box->SetText(L"abcdefghijklmnopqrst", -1));
    EXPECT_STREQ(box->GetText(), L"abcdefghi") << "nine characters and the terminator";
    EXPECT_EQ(box->changes, 1);
    EXPECT_FALSE(box->SetText(L"abcdefghi", -1)) << "the same nine characters";
    // The buffer would cut this to the nine characters it already holds, so the compare finds no
    // difference and no notification is sent.
    EXPECT_FALSE(box->SetText(L"abcdefghiXYZ", -1)) << "equal over what the buffer holds";
    EXPECT_TRUE(box->SetText(L"ABCDEFGHI", -1)) << "case counts";
    EXPECT_TRUE(box->SetText(static_cast<const wchar_t*>(nullptr), -1));
    EXPECT_STREQ(box->GetText(), L"");
    // The three are the first text, the upper-case text and the clear by a null pointer. The two
    // equal texts add nothing.
    EXPECT_EQ(box->changes, 3);
    gcStringHandle ref = Slot(0);
    EXPECT_FALSE(box->GetText(&ref)) << "a box with its own text names no string";
    EXPECT_TRUE(ref.IsEmpty());
}

TEST_F(gcUITextBoxInstanceTest, WithoutABufferOnlyAReferenceOrAClearChangesTheText) {
    tTextBox* box = Box(0);
    EXPECT_FALSE(box->SetText(L"typed", -1));
    EXPECT_FALSE(box->SetText(L"", -1)) << "nothing to clear";
    // The second argument is an offset from the given slot: slot 0 plus 1 shows slot 1. The last
    // argument, -1, means the main text and not a parameter string.
    EXPECT_TRUE(box->SetText(Slot(0), 1, -1)) << "moved one slot on";
    EXPECT_STREQ(box->GetText(), L"one");
    EXPECT_FALSE(box->SetText(Slot(1), 0, -1)) << "the reference it shows already";
    gcStringHandle ref;
    EXPECT_TRUE(box->GetText(&ref));
    EXPECT_EQ(ref, Slot(1));
    EXPECT_FALSE(box->SetText(L"typed", -1));
    EXPECT_STREQ(box->GetText(), L"one");
    EXPECT_TRUE(box->SetText(L"", -1)) << "clears the reference";
    EXPECT_STREQ(box->GetText(), L"");
    EXPECT_TRUE(box->GetText(&ref));
    EXPECT_TRUE(ref.IsEmpty());
    // One change for the reference to slot 1 and one for clearing it. Refused texts and the
    // repeated reference are not counted.
    EXPECT_EQ(box->changes, 2);
    // The table has three strings, so slot 2 plus 5 lies outside it. The handle still changes, but
    // its sub handle is null.
    EXPECT_TRUE(box->SetText(Slot(2), 5, -1)) << "past the table: the table without a string, unlike the cleared reference";
    EXPECT_TRUE(box->GetTextHandle().GetSubHandle().IsNull());
}

TEST_F(gcUITextBoxInstanceTest, AReferenceGivenToABoxWithABufferIsCopiedAsText) {
    tTextBox* box = Box(4);
    EXPECT_TRUE(box->SetText(Slot(0), 0, -1));
    // Four characters of storage leave room for three and the terminator, so "zero" is cut to
    // "zer".
    EXPECT_STREQ(box->GetText(), L"zer");
    EXPECT_TRUE(box->GetTextHandle().IsEmpty());
    // A box whose data name a string starts with its text when given a buffer.
    auto* fresh = static_cast<tTextBox*>(tTextBox::New(&objects, nullptr));
    boxes.push_back(fresh);
    // Give is called directly because Box has no way to pass a string handle in the data.
    Give(fresh, 8, {}, Slot(2));
    EXPECT_STREQ(fresh->GetText(), L"two");
    EXPECT_TRUE(fresh->GetTextHandle().IsEmpty());
}

TEST_F(gcUITextBoxInstanceTest, ParameterStringsInRangeOnly) {
    // Parameter 0 holds five characters and a terminator, parameter 1 has no storage, and index 2
    // is the first one outside the list.
    tTextBox* box = Box(0, {6, 0});
    ASSERT_EQ(box->GetNumParamStrings(), 2);
    EXPECT_TRUE(box->SetText(L"parameter", 0));
    EXPECT_STREQ(box->GetParamString(0), L"param");
    EXPECT_FALSE(box->SetText(L"param", 0));
    EXPECT_FALSE(box->SetText(L"x", 1)) << "a parameter without storage";
    EXPECT_FALSE(box->SetText(L"x", 2));
    EXPECT_EQ(box->GetParamString(2), nullptr);
    EXPECT_TRUE(box->SetText(Slot(1), 0, 0)) << "a reference for a parameter goes in as text";
    EXPECT_STREQ(box->GetParamString(0), L"one");
    EXPECT_STREQ(box->GetText(), L"") << "the main text is untouched";
    // Only the cut "parameter" and the copied "one" count. The equal text and the two refused
    // indices do not.
    EXPECT_EQ(box->changes, 2);
}

TEST_F(gcUITextBoxInstanceTest, StringValuesKeepTheirReferenceOrGiveTheirText) {
    fixture::StringSel named;
    named.primary = gcDesiredStringHelper::kNamed;
    named.named = Ref(1, Sub(2));
    // Two kinds of value are read: one names slot 2 of the table, the other is a format string
    // built on slot 1. Only the first can be shown by a box without a buffer.
    const gcStringValue* tableValue = ReadAs<gcStringValue>(fixture::StringTableValue(named));
    const gcStringValue* format = ReadAs<gcStringValue>(fixture::FormatString(Ref(1, Sub(1))));
    tTextBox* shows = Box(0);
    EXPECT_TRUE(shows->SetText(tableValue, -1));
    EXPECT_EQ(shows->GetTextHandle(), Slot(2)) << "the reference, not a copy";
    EXPECT_FALSE(shows->SetText(format, -1)) << "a box without a buffer takes no text";
    tTextBox* owns = Box(16);
    EXPECT_TRUE(owns->SetText(format, -1));
    EXPECT_STREQ(owns->GetText(), L"one");
    EXPECT_TRUE(owns->SetText(static_cast<const gcStringValue*>(nullptr), -1));
    EXPECT_STREQ(owns->GetText(), L"");
}

}  // namespace
}  // namespace stringtest
