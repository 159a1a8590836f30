// Edit boxes: their record, editing inside the buffer at the cursor, the blink, the
// allowed characters, the navigation and keyboard input of a focused box, and the
// cursor handed to the printer.
#include <string>
#include <vector>

#include "platform/eInputKeyboard.h"
#include "tests/ui/TextFixture.h"

namespace uitest {
namespace {

// Most tests call the box's methods directly instead of running a layer, so each step has one
// cause. The keyboard is the shared static state, which Keys fills by hand.
class gcUIEditBoxTest : public TextUITest {
protected:
    void SetUp() override {
        TextUITest::SetUp();
        // The keyboard state is static, so it is saved whole and put back in TearDown. It starts
        // as not present, and a test that wants typing calls Keys.
        savedKeyboard = eInputKeyboard::s_state;
        eInputKeyboard::s_state.Reset();
        eInputKeyboard::s_state.present = false;
        // The font comes first because the style refers to it, and each box made by the helpers
        // uses that style.
        Font(10, 20, &font);
        Style({font}, {1.0f}, {}, &style);
    }
    void TearDown() override {
        eInputKeyboard::s_state = savedKeyboard;
        TextUITest::TearDown();
    }
    // Builds a template with the box as the root's one child. A test that has to update the built
    // instance, as the printer test does, gets it through the second parameter.
    gcUIEditBoxInstance* Box(WidgetData d, gcUITemplateInstance** instance = nullptr) {
        gcUITemplateInstance* i = Build(Root({d}));
        if (instance) *instance = i;
        return Only<gcUIEditBoxInstance>(i);
    }
    gcUIEditBoxInstance* Box(uint16_t buffer = 16) { return Box(Text(ui_id::kEditBox, "e", 1, style, buffer)); }
    // Keys down this frame, and the byte typed.
    static void Keys(std::vector<eInputKeyboard::eKey> down, char typed = 0) {
        eInputKeyboard::s_state.Reset();
        eInputKeyboard::s_state.present = true;
        for (eInputKeyboard::eKey k : down) eInputKeyboard::s_state.keys[k].m_bRepeat = true;
        eInputKeyboard::s_state.lastChar = typed;
    }

    eInputKeyboard::eInputState savedKeyboard;
    ObjRef font, style;
};

TEST_F(gcUIEditBoxTest, ReadsBothVersionsWithTheirDefaults) {
    EXPECT_EQ(gcUIEditBox(nullptr).m_nBufferLength, 16);
    EXPECT_EQ(static_cast<int>(gcUIEditBox(nullptr).m_blinkPeriod), 300);
    ObjRef cursor, table;
    Sprite(2, 20, &cursor);
    Table({u"0123456789"}, &table);
    for (uint32_t version : {5u, 6u}) {
        SCOPED_TRACE(version);
        WidgetData d = Text(ui_id::kEditBox, "e", 1, style, 12);
        d.version = version;
        d.blink = 120;
        d.cursorSprite = cursor;
        d.allowed = table;
        d.allowedSub = Sub(0);
        gcUIEditBoxInstance* box = Box(d);
        ASSERT_NE(box, nullptr);
        const gcUIEditBox* data = box->GetEditBoxData();
        EXPECT_EQ(static_cast<int>(data->m_blinkPeriod), 120);
        EXPECT_NE(data->m_cursorSprite.Get(), nullptr);
        // The same data is written for both versions, but only version 6 carries the string's
        // sub-handle, so only then does string 0 resolve.
        EXPECT_EQ(data->m_allowedChars.GetSubObject(0) != nullptr, version == 6) << "version 5 has no string";
        EXPECT_EQ(box->GetBufferLength(), 12);
        EXPECT_TRUE(box->IsCursorVisible());
        EXPECT_EQ(box->GetCursorPos(), 0);
    }
}

TEST_F(gcUIEditBoxTest, InsertionsFitWholeOrNotAtAll) {
    gcUIEditBoxInstance* box = Box(16);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->SetText(L"0123456789", -1));
    EXPECT_EQ(box->GetCursorPos(), 10) << "setting the text puts the cursor at its end";
    // The terminator counts towards the length, so a buffer of 16 holds 15 characters. Six more
    // are refused as a whole rather than cut, while five give 10 + 5 + 1 = 16 and fit exactly,
    // moving the cursor from 10 to 15.
    box->InsertString(L"abcdef", 3);
    EXPECT_STREQ(box->GetText(), L"0123456789") << "10 + 6 + 1 is past 16";
    box->InsertString(L"abcde", 3);
    EXPECT_STREQ(box->GetText(), L"012abcde3456789");
    EXPECT_EQ(box->GetCursorPos(), 15);
    box->InsertString(L"", 0);
    box->InsertString(nullptr, 0);
    EXPECT_STREQ(box->GetText(), L"012abcde3456789");
    // A box without a buffer takes nothing.
    gcUIEditBoxInstance* none = Box(0);
    none->InsertString(L"a", 0);
    none->AppendString(L"a");
    EXPECT_STREQ(none->GetText(), L"");
}

TEST_F(gcUIEditBoxTest, TheCursorMovesWithWhatIsInsertedOrDeletedBeforeIt) {
    // For an insertion of two characters, a position at or before the cursor moves it by 2: at 2
    // or 4 the cursor goes from 4 to 6, at 6 it stays. A position of -1 means at the cursor, and
    // 99 is limited to the end of the text.
    const struct {
        const wchar_t* text;
        int cursor;
        bool insert;
        int a, b;  // insert: position; delete: count and position
        const wchar_t* result;
        int after;
    } cases[] = {
        {L"abcdefgh", 4, true, 2, 0, L"abxycdefgh", 6},
        {L"abcdefgh", 4, true, 6, 0, L"abcdefxygh", 4},
        {L"abcdefgh", 4, true, 4, 0, L"abcdxyefgh", 6},
        {L"abcdefgh", 4, true, -1, 0, L"abcdxyefgh", 6},
        {L"abcdefgh", 4, true, 99, 0, L"abcdefghxy", 4},
        {L"abcdef", 5, false, 3, 1, L"aef", 2},
        {L"abcdef", 1, false, 3, 1, L"aef", 1},
        {L"abcdef", 2, false, 3, 1, L"aef", 0},
        {L"abcdef", 3, false, 1, -1, L"abcef", 3},
        {L"abcdef", 0, false, 10, 4, L"abcd", 0},
        {L"abcdef", 6, false, 10, 4, L"abcd", 4},
        {L"abcdef", 0, false, 1, 6, L"abcdef", 0},
        {L"abcdef", 0, false, 0, 1, L"abcdef", 0},
    };
    gcUIEditBoxInstance* box = Box(16);
    ASSERT_NE(box, nullptr);
    for (const auto& c : cases) {
        // The loop variable is a reference into the array, so the difference of the addresses is
        // the row number shown when a check fails.
        SCOPED_TRACE(std::to_string(&c - cases));
        box->SetText(c.text, -1);
        box->SetCursorPos(c.cursor);
        // A deletion beginning before the cursor moves it back by the number of characters
        // removed, but not below 0: removing 3 at 1 takes 5 to 2, and 2 to 0. A count past the end
        // is cut, so 10 at 4 removes 2 and takes 6 to 4. Removing at the cursor leaves it in
        // place.
        if (c.insert)
            box->InsertString(L"xy", c.a);
        else
            box->DeleteString(c.a, c.b);
        EXPECT_STREQ(box->GetText(), c.result);
        EXPECT_EQ(box->GetCursorPos(), c.after);
    }
    box->SetText(L"abc", -1);
    box->SetCursorPos(0);
    // With the cursor at 0 there is nothing before it to remove. After the move to 2, the same
    // call removes b and the cursor follows to 1.
    box->Backspace();
    EXPECT_STREQ(box->GetText(), L"abc");
    box->DeltaCursorPos(2);
    box->Backspace();
    EXPECT_STREQ(box->GetText(), L"ac");
    EXPECT_EQ(box->GetCursorPos(), 1);
    box->DeltaCursorPos(-5);
    EXPECT_EQ(box->GetCursorPos(), 0);
    // Cursor positions are limited to the text: 9 becomes 2, the length of "ac", as the step of -5
    // above became 0.
    box->SetCursorPos(9);
    EXPECT_EQ(box->GetCursorPos(), 2);
    box->AppendString(L"z");
    EXPECT_STREQ(box->GetText(), L"acz");
}

TEST_F(gcUIEditBoxTest, TheCursorBlinksByThePeriodAndAnEditShowsItAgain) {
    gcUIEditBoxInstance* box = Box(16);
    ASSERT_NE(box, nullptr);
    box->SetText(L"ab", -1);
    box->ResetBlink();
    std::vector<int> toggles;
    bool shown = box->IsCursorVisible();
    for (int frame = 1; frame <= 95; ++frame) {
        box->HandleBlink(cTimeValue(10));
        if (box->IsCursorVisible() != shown) {
            toggles.push_back(frame);
            shown = box->IsCursorVisible();
        }
    }
    // With steps of 10, the default period of 300 is full at every 30th frame. The last five
    // frames leave 50 on the count, so without a restart the cursor would change again after 25
    // more frames and not 30.
    EXPECT_EQ(toggles, (std::vector<int>{30, 60, 90}));
    EXPECT_FALSE(box->IsCursorVisible());
    box->InsertString(L"c", -1);
    EXPECT_TRUE(box->IsCursorVisible());
    for (int frame = 1; frame < 30; ++frame) box->HandleBlink(cTimeValue(10));
    EXPECT_TRUE(box->IsCursorVisible()) << "the count restarted with the edit";
    box->HandleBlink(cTimeValue(10));
    EXPECT_FALSE(box->IsCursorVisible());
    box->DeltaCursorPos(-1);
    EXPECT_TRUE(box->IsCursorVisible()) << "a cursor move shows it too";
}

TEST_F(gcUIEditBoxTest, OnlyAllowedCharactersFromSpaceUpAreTyped) {
    ObjRef table;
    // The line break is in the string on purpose, to show that being listed is not enough for a
    // character below 32.
    Table({u"0123456789\u00e9\n"}, &table);
    WidgetData d = Text(ui_id::kEditBox, "e", 1, style, 16);
    d.allowed = table;
    d.allowedSub = Sub(0);
    gcUIEditBoxInstance* digits = Box(d);
    gcUIEditBoxInstance* any = Box(16);
    ASSERT_TRUE(digits && any);
    EXPECT_TRUE(digits->IsCharacterAllowed(L'7'));
    EXPECT_FALSE(digits->IsCharacterAllowed(L'a'));
    EXPECT_FALSE(digits->IsCharacterAllowed(L'\n')) << "below 32 whatever the string holds";
    EXPECT_TRUE(any->IsCharacterAllowed(L'a'));
    EXPECT_TRUE(any->IsCharacterAllowed(L' '));
    EXPECT_FALSE(any->IsCharacterAllowed(L'\t'));
    // A typed byte widens as unsigned: 0xE9 is U+00E9.
    digits->SetText(L"", -1);
    // Where char is signed this byte is negative, and widening it with its sign would give a
    // different character that the table does not hold. The final text shows that it was accepted,
    // that a was dropped and that 4 followed.
    Keys({}, static_cast<char>(0xE9));
    digits->HandleKeyboard();
    Keys({}, 'a');
    digits->HandleKeyboard();
    Keys({}, '4');
    digits->HandleKeyboard();
    EXPECT_STREQ(digits->GetText(), L"\u00e94");
}

TEST_F(gcUIEditBoxTest, TheFirstKeyDownActsAndATypedByteOnlyWithoutOne) {
    // The rows pair each key with the next in the order of precedence: backspace, delete, left,
    // right, home, end. In the first row only b goes, giving "acd" with the cursor at 1. The byte
    // x is typed in each row but appears only in the last, where no key is down.
    const struct {
        std::vector<eInputKeyboard::eKey> keys;
        const wchar_t* text;
        int cursor;
    } cases[] = {
        // "abcd" with the cursor at 2, 'x' typed in the same frame.
        {{eInputKeyboard::kKeyBackspace, eInputKeyboard::kKeyDelete}, L"acd", 1},
        {{eInputKeyboard::kKeyDelete, eInputKeyboard::kKeyLeft}, L"abd", 2},
        {{eInputKeyboard::kKeyLeft, eInputKeyboard::kKeyRight}, L"abcd", 1},
        {{eInputKeyboard::kKeyRight, eInputKeyboard::kKeyHome}, L"abcd", 3},
        {{eInputKeyboard::kKeyHome, eInputKeyboard::kKeyEnd}, L"abcd", 0},
        {{eInputKeyboard::kKeyEnd}, L"abcd", 4},
        {{}, L"abxcd", 3},
    };
    gcUIEditBoxInstance* box = Box(16);
    ASSERT_NE(box, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        box->SetText(L"abcd", -1);
        box->SetCursorPos(2);
        Keys(c.keys, 'x');
        box->HandleKeyboard();
        EXPECT_STREQ(box->GetText(), c.text);
        EXPECT_EQ(box->GetCursorPos(), c.cursor);
    }
    // Without a keyboard nothing is read.
    box->SetText(L"abcd", -1);
    Keys({eInputKeyboard::kKeyBackspace}, 'x');
    // Cleared after Keys, which sets it. The key and the byte are still in the state, so the
    // unchanged text shows that this flag alone stops the reading.
    eInputKeyboard::s_state.present = false;
    box->HandleKeyboard();
    EXPECT_STREQ(box->GetText(), L"abcd");
}

TEST_F(gcUIEditBoxTest, NavigationLeftAndRightMoveTheCursor) {
    gcUIEditBoxInstance* box = Box(16);
    ASSERT_NE(box, nullptr);
    box->SetText(L"abcd", -1);
    box->HandleCursor(gcUIWidget::kLeft);
    box->HandleCursor(gcUIWidget::kLeft);
    EXPECT_EQ(box->GetCursorPos(), 2);
    box->HandleCursor(gcUIWidget::kRight);
    EXPECT_EQ(box->GetCursorPos(), 3);
    // Neither no direction (-1) nor up changes the cursor; a box uses just left and right for it.
    box->HandleCursor(-1);
    box->HandleCursor(gcUIWidget::kUp);
    EXPECT_EQ(box->GetCursorPos(), 3);
}

TEST_F(gcUIEditBoxTest, AFocusedBoxCapturesFocusAndBlinksInItsFocusedPass) {
    WidgetData d = Text(ui_id::kEditBox, "e", 1, style, 16);
    d.flags = 3 | 4;
    gcUITemplateInstance* i = nullptr;
    gcUIEditBoxInstance* box = Box(d, &i);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->Focus(true));
    EXPECT_TRUE(box->CapturesFocus());
    // Thirty passes of 10 fill the period of 300 once, which hides the cursor. Losing the focus
    // then has to show it again.
    for (int frame = 0; frame < 30; ++frame) box->UpdateFocused(cTimeValue(10), gcEventStackData());
    EXPECT_FALSE(box->IsCursorVisible());
    box->Focus(false);
    EXPECT_FALSE(box->CapturesFocus());
    EXPECT_TRUE(box->IsCursorVisible()) << "focus changes restart the blink";
}

TEST_F(gcUIEditBoxTest, ThePrinterGetsTheCursorOnlyWhileShownAndFocused) {
    ObjRef cursor;
    Sprite(2, 20, &cursor);
    WidgetData d = Text(ui_id::kEditBox, "e", 1, style, 16);
    d.flags = 3 | 4;
    d.cursorSprite = cursor;
    gcUITemplateInstance* i = nullptr;
    gcUIEditBoxInstance* box = Box(d, &i);
    ASSERT_NE(box, nullptr);
    box->SetText(L"abc", -1);
    box->SetCursorPos(1);
    eFontDraw r;
    box->OnFontDraw(&r);
    EXPECT_EQ(r.cursorIndex, -1) << "not focused";
    box->Focus(true);
    box->OnFontDraw(&r);
    EXPECT_EQ(r.cursorIndex, 1);
    EXPECT_NE(r.cursorSprite.Get(), nullptr);
    // The two calls read different states: OnFontDraw the current one, OnFontDrawDraw the copy
    // made for drawing. The first already gives 1 while the second still gives -1, until
    // UpdateSize and UpdateState have run.
    eFontDraw drawn;
    box->OnFontDrawDraw(&drawn);
    EXPECT_EQ(drawn.cursorIndex, -1) << "drawing reads the copy, not yet made";
    i->UpdateSize();
    i->UpdateState();
    box->OnFontDrawDraw(&drawn);
    EXPECT_EQ(drawn.cursorIndex, 1);
    box->SetEditBoxFlag(gcUIEditBoxInstance::kCursorVisible, false);
    // A new object is needed, because r still holds index 1 from the earlier call and would not
    // show whether this one left the cursor out.
    eFontDraw hidden;
    box->OnFontDraw(&hidden);
    EXPECT_EQ(hidden.cursorIndex, -1);
}

}  // namespace
}  // namespace uitest
