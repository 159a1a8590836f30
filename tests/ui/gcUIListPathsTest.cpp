// The list box's other input paths in an open dialog: controllers' pointers chosen
// by the dialog's controller, the mouse wheel both ways and its switch, and the
// keyboard's page, start and end keys and their switch. Rows are four focusable
// sprites; the items are the generic list's, valued by their index.
#include <string>

#include "game/gcPlayer.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputKeyboard.h"
#include "platform/eInputMouse.h"
#include "tests/ui/UIFixture.h"
#include "tools/lib/UIPropertyWriter.h"
#include "ui/gcUIListBox.h"

namespace uitest {
namespace {

constexpr int kPointerButton = eInputJoystick::kFace1;

class gcUIListPathsTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        savedMouse = eInputMouse::s_state;
        savedKeyboard = eInputKeyboard::s_state.present;
        savedLocal = gcPlayer::s_nLocalControllerId[0];
        for (int c = 0; c < 4; ++c) savedPads[c] = eInputJoystick::s_state[c];
        ClearInput();
        eInputMouse::s_state.present = true;
        eInputKeyboard::s_state.present = true;
    }
    void TearDown() override {
        ClearInput();
        eInputMouse::s_state = savedMouse;
        eInputKeyboard::s_state.present = savedKeyboard;
        gcPlayer::s_nLocalControllerId[0] = savedLocal;
        for (int c = 0; c < 4; ++c) eInputJoystick::s_state[c] = savedPads[c];
        gcPlayer::ResetAll();
        UITest::TearDown();
    }
    static void ClearInput() {
        for (eInput::eButtonState& b : eInputKeyboard::s_state.keys) b = eInput::eButtonState();
        for (eInput::eButtonState& b : eInputMouse::s_state.buttons) b = eInput::eButtonState();
        eInputMouse::s_state.moved = false;
        for (eInputJoystick::eInputState& c : eInputJoystick::s_state) {
            c.pointerMoved = false;
            c.pointerEnabled = false;
            c.buttons[kPointerButton] = eInput::eButtonState();
        }
    }

    static WidgetData Row(const char* name, int index) {
        WidgetData d = W(ui_id::kSprite, name, index);
        d.flags = 3 | gcUIWidget::kFocusable;
        d.size = {10, 10};
        return d;
    }
    // A dialog holding the list box over the generic list and its four rows, with
    // `items` items, the window starting at `first` and the pointer over the list.
    gcUIDialogInstance* OpenList(unsigned int listFlags, int items, int first) {
        WidgetData list = W(ui_id::kListBox, "list", 1, {Row("r0", 2), Row("r1", 3), Row("r2", 4), Row("r3", 5)});
        list.flags = 3 | gcUIWidget::kFocusable;
        list.listFlags = listFlags;
        list.listSource = fixture::GenericSubscriber(0);
        gcUIDialogInstance* d = Open(layer, Root({list}));
        EXPECT_NE(d, nullptr);
        if (!d) return nullptr;
        box = dcast<gcUIListBoxInstance*>(Find(d, "list"));
        EXPECT_NE(box, nullptr);
        if (!box) return nullptr;
        for (int k = 0; k < 4; ++k) rows[k] = Find(d, ("r" + std::to_string(k)).c_str());
        EXPECT_TRUE(box->SetSize(items));
        box->GetSource()->SetFirstVisible(first);
        EXPECT_EQ(box->GetSource()->GetFirstVisible(), first);
        d->SetDialogFlag(gcUIDialogInstance::kWantsMouse, true);
        box->SetWidgetFlag(gcUIWidgetInstance::kMouseOver, true);
        return d;
    }
    // The pointer button: 0 up, 1 held down, 2 gone down on this update.
    static void Pointer(gcUIDialogInstance* d, int c, gcUIWidgetInstance* over, bool enabled, bool moved,
                        int button) {
        eInputJoystick::s_state[c].present = true;
        eInputJoystick::s_state[c].pointerEnabled = enabled;
        eInputJoystick::s_state[c].pointerMoved = moved;
        eInputJoystick::s_state[c].buttons[kPointerButton].m_bPressed = button == 2;
        eInputJoystick::s_state[c].buttons[kPointerButton].m_fValue = button > 0 ? 1.0f : 0.0f;
        d->GetMouseOver(c)->current = over;
    }

    gcUIListBoxInstance* box = nullptr;
    gcUIWidgetInstance* rows[4] = {};
    eInputMouse::eInputState savedMouse;
    bool savedKeyboard = true;
    int savedLocal = -1;
    eInputJoystick::eInputState savedPads[4];
};

// Eight items, the window from item 2: row k shows item 2 + k.
TEST_F(gcUIListPathsTest, ControllerPointersPickByTheDialogsController) {
    struct Pad {
        int controller;
        int row;  // the row it points at, -1 none
        bool enabled, moved;
        int button;
    };
    struct Case {
        const char* what;
        int controllerId;  // the dialog's, as stored
        std::vector<Pad> pads;
        std::vector<std::pair<int, int>> players;  // slot, controller
        int picked;                                // -1 nothing picked
    };
    const Case cases[] = {
        // The dialog's own controller, even with its pointer switched off; another
        // controller's pointer is not heard.
        {"controller 2 moved", 2, {{2, 1, false, true, 0}, {1, 3, true, true, 0}}, {}, 3},
        {"controller 2 pressed", 2, {{2, 0, true, false, 2}}, {}, 2},
        {"held, no edge", 2, {{2, 0, true, false, 1}}, {}, -1},
        {"another controller", 0, {{1, 3, true, true, 0}}, {}, -1},
        // Any controller: each one whose pointer is on.
        {"any: the enabled one", -1, {{0, 2, false, true, 0}, {1, 3, true, true, 0}}, {}, 5},
        // The players' controllers: only those some player holds (4 is the keyboard).
        {"players", -2, {{1, 2, true, true, 0}, {3, 0, true, false, 2}}, {{4, 3}, {0, 4}}, 2},
        {"players: nobody holds it", -2, {{1, 2, true, true, 0}}, {{0, 4}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearInput();
        gcPlayer::ResetAll();
        gcPlayer::s_nLocalControllerId[0] = -1;
        gcUIDialogInstance* d = OpenList(0, 8, 2);
        ASSERT_NE(d, nullptr);
        d->SetControllerId(c.controllerId);
        for (const Pad& p : c.pads)
            Pointer(d, p.controller, p.row >= 0 ? rows[p.row] : nullptr, p.enabled, p.moved, p.button);
        for (const auto& [slot, controller] : c.players) gcPlayer::Get(slot)->SetController(controller);
        box->HandleMouse();
        EXPECT_EQ(box->GetPointerItem(), c.picked);
        EXPECT_EQ(box->GetSource()->GetSelected(), c.picked >= 0 ? c.picked : 0);
        if (c.picked >= 0) {
            EXPECT_TRUE(rows[c.picked - 2]->IsFocused()) << "the picked item's row";
        }
    }
}

TEST_F(gcUIListPathsTest, TheWheelScrollsTheWindowOneItemEitherWayUnlessSwitchedOff) {
    struct Case {
        const char* what;
        unsigned int flags;
        int first;
        float wheel;
        bool moved;
        int firstAfter;
        int picked;  // the item under the mouse, over row 1; -1 nothing picked
    };
    // Eight items in four rows: the window starts at 0 to 4.
    const Case cases[] = {
        {"up", 0, 3, 1.0f, false, 2, 3},
        {"up at the top", 0, 0, 1.0f, false, 0, -1},
        {"down", 0, 3, -1.0f, false, 4, 5},
        {"down at the bottom", 0, 4, -1.0f, false, 4, -1},
        {"switched off", gcUIListBox::kIgnoreWheel, 3, 1.0f, false, 3, -1},
        {"switched off, the pointer still picks", gcUIListBox::kIgnoreWheel, 3, 1.0f, true, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearInput();
        gcUIDialogInstance* d = OpenList(c.flags, 8, c.first);
        ASSERT_NE(d, nullptr);
        d->SetControllerId(0);
        d->GetMouseOver(-1)->current = rows[1];
        eInputMouse::s_state.buttons[4].m_fValue = c.wheel;
        eInputMouse::s_state.moved = c.moved;
        box->HandleMouse();
        EXPECT_EQ(box->GetSource()->GetFirstVisible(), c.firstAfter);
        EXPECT_EQ(box->GetPointerItem(), c.picked);
        if (c.picked >= 0) {
            EXPECT_EQ(box->GetSource()->GetSelected(), c.picked);
        }
    }
}

TEST_F(gcUIListPathsTest, PageStartAndEndKeysMoveTheSelectionUnlessTheKeyboardIsIgnored) {
    struct Case {
        const char* what;
        unsigned int flags;
        int key;
        int selected;
    };
    // Twenty items, the selection at 7: a page is six items, clamped at the ends.
    const Case cases[] = {
        {"page up", gcUIListBox::kManagesFocus, eInputKeyboard::kKeyPageUp, 1},
        {"page down", gcUIListBox::kManagesFocus, eInputKeyboard::kKeyPageDown, 13},
        {"start", gcUIListBox::kManagesFocus, eInputKeyboard::kKeyHome, 0},
        {"end", gcUIListBox::kManagesFocus, eInputKeyboard::kKeyEnd, 19},
        {"ignored", gcUIListBox::kManagesFocus | gcUIListBox::kIgnoreKeyboard, eInputKeyboard::kKeyEnd, 7},
        {"ignored page", gcUIListBox::kManagesFocus | gcUIListBox::kIgnoreKeyboard, eInputKeyboard::kKeyPageDown, 7},
        {"not managing focus", 0, eInputKeyboard::kKeyEnd, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearInput();
        gcUIDialogInstance* d = OpenList(c.flags, 20, 0);
        ASSERT_NE(d, nullptr);
        box->SelectItem(7);
        eInputKeyboard::s_state.keys[c.key].m_fValue = 1.0f;
        box->HandleKeyboard();
        EXPECT_EQ(box->GetSource()->GetSelected(), c.selected);
        const int first = box->GetSource()->GetFirstVisible();
        EXPECT_TRUE(c.selected >= first && c.selected < first + 4) << "the window follows the selection";
    }
    // With 14 items a page from 10 stops at the last one.
    ClearInput();
    ASSERT_NE(OpenList(gcUIListBox::kManagesFocus, 14, 0), nullptr);
    box->SelectItem(10);
    eInputKeyboard::s_state.keys[eInputKeyboard::kKeyPageDown].m_fValue = 1.0f;
    box->HandleKeyboard();
    EXPECT_EQ(box->GetSource()->GetSelected(), 13);
}

}  // namespace
}  // namespace uitest
