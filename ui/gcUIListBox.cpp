// List boxes: the block with its owned source, the item operations, selection with
// its message, the rows' numbers in the appearance pass and the focused pass that
// turns directions, keys, the wheel and pointers into selections.
#include "ui/gcUIListBox.h"

#include "core/cFile.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "game/gcPlayer.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputKeyboard.h"
#include "platform/eInputMouse.h"
#include "script/gcStateInfo.h"
#include "ui/gcUIPropertyInitializer.h"
#include "ui/gcUITemplateInstance.h"

// Keeps a list source's selection, the focused row widget and a remembered datum in step. Input
// from directions, keys, the wheel and pointers ends in SelectItem, which asks the source to
// select, focuses the matching row and lets HandleSelectionChanged compare and send the message.
// Adding and removing items goes straight to that comparison, so those methods note the selection
// before they touch the source, and the next focused pass moves the row focus. The rows are
// children that stand for a window of the source, so item and row numbers differ by the first
// visible item.
cDEFINE_TYPE(gcUIListBox, gcUIGroup, 134, "UI ListBox", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIListBoxInstance, gcUIGroupInstance, 2467551400u, "UI ListBox Instance", nullptr, nullptr, 4, 0);

namespace {

constexpr int kListSelectionChanged = 29;
// The mouse's select button and its further input, which carries the wheel; a
// controller's pointer button.
constexpr int kMouseSelect = 1;
constexpr int kMouseWheel = 4;
constexpr int kPointerButton = 14;

void* FloatItem(float value) { return gcListItem(cFloatToIntBits(value)); }

bool ListPointerEnabled(int c) { return c >= 0 && c <= 3 && eInputJoystick::IsPointerEnabled(c); }

}  // namespace

// --- Data ------------------------------------------------------------------------------------

bool gcUIListBox::Read(cFile& file, cMemPool* pool) {
    // The group block must be read before the flags: it comes first in the data, and the children
    // it brings are counted below. A version other than 3 stops before that read, and either
    // failure skips the rest of the block.
    cReadBlock block(file, 3);
    if (block.GetVersion() != 3 || !ReadGroupBlock(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nListFlags);
    const bool source = m_source.Read(block);
    if (cListSubscriber* s = m_source.Get()) {
        int rows = 0;
        for (const gcUIWidget* c = GetFirstChild(); c; c = c->GetNextSibling()) ++rows;
        s->SetNumVisible(rows);
    }
    return source && !block.IsDamaged();
}

void gcUIListBox::AssignCopy(const cBase* source) {
    const gcUIListBox* o = dcast<const gcUIListBox*>(source);
    if (!o || o == this) return;
    gcUIGroup::AssignCopy(o);
    m_nListFlags = o->m_nListFlags;
    m_source = o->m_source;
}

void gcUIListBox::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                  unsigned int options) {
    gcUIGroup::VisitReferences(mask, from, callback, user, options);
    if (cListSubscriber* s = m_source.Get()) cVisitReference(s, mask, this, callback, user, options);
}

const cType* gcUIListBox::GetInstanceType() const { return gcUIListBoxInstance::Type(); }

// --- Live list box ---------------------------------------------------------------------------

void gcUIListBoxInstance::AssignCopy(const cBase* source) {
    const gcUIListBoxInstance* o = dcast<const gcUIListBoxInstance*>(source);
    if (!o || o == this) return;
    gcUIGroupInstance::AssignCopy(o);
    m_nStateFlags = o->m_nStateFlags;
    m_source = o->m_source;
    m_pSelectedDatum = o->m_pSelectedDatum;
    m_nPointerItem = o->m_nPointerItem;
    // The other's row lives in the other's tree.
    m_pFocusedRow = nullptr;
}

// Without list data only the group's part is reset. Otherwise the old source is detached before
// the assignment, after which it could no longer be reached from here.
void gcUIListBoxInstance::Reset(cMemPool* pool, bool full) {
    gcUIGroupInstance::Reset(pool, full);
    const gcUIListBox* d = GetListData();
    if (!d) return;
    if (cListSubscriber* s = m_source.Get()) s->Detach();
    {
        const gcUIInstanceMemoryScope memory(GetTemplateInstance());
        m_source = d->m_source;
    }
    m_nStateFlags = 0;
    m_pSelectedDatum = nullptr;
    m_nPointerItem = -1;
    m_pFocusedRow = nullptr;
}

// --- Items -----------------------------------------------------------------------------------

bool gcUIListBoxInstance::CheckModifiableSubscriber() {
    // Attaching comes before the callers read the item count or the selection, so both describe an
    // attached source.
    cListSubscriber* s = m_source.Get();
    if (!s || !s->IsModifiable()) return false;
    if (!s->IsAttached()) s->Attach();
    return true;
}

// The selection is noted first and compared afterwards because adding may move it. True means the
// source was asked, not that it took the item.
bool gcUIListBoxInstance::AddItem(float value) {
    if (!CheckModifiableSubscriber()) return false;
    cListSubscriber* s = m_source.Get();
    const int previous = s->GetSelected();
    s->OnAdded(FloatItem(value));
    HandleSelectionChanged(previous);
    return true;
}

bool gcUIListBoxInstance::RemoveItemByIndex(int index) {
    if (!CheckModifiableSubscriber()) return false;
    cListSubscriber* s = m_source.Get();
    if (index < 0 || index >= s->GetNumItems()) return false;
    const int previous = s->GetSelected();
    s->OnRemoved(s->GetItem(index));
    HandleSelectionChanged(previous);
    return true;
}

bool gcUIListBoxInstance::RemoveItemByData(float value) {
    if (!CheckModifiableSubscriber()) return false;
    cListSubscriber* s = m_source.Get();
    void* item = FloatItem(value);
    if (s->GetIndex(item) < 0) return false;
    const int previous = s->GetSelected();
    s->OnRemoved(item);
    HandleSelectionChanged(previous);
    return true;
}

bool gcUIListBoxInstance::RemoveAllItems() {
    if (!CheckModifiableSubscriber()) return false;
    cListSubscriber* s = m_source.Get();
    if (s->GetNumItems() < 1) return false;
    const int previous = s->GetSelected();
    s->OnCleared();
    HandleSelectionChanged(previous);
    return true;
}

// Growing from 3 items to 5 adds the values 3 and 4; shrinking from 5 to 3 removes index 4, then
// 3. The selection is compared once after both loops, so this method sends at most one message for
// the whole change.
bool gcUIListBoxInstance::SetSize(int count) {
    if (!CheckModifiableSubscriber()) return false;
    cListSubscriber* s = m_source.Get();
    if (count < 0 || count == s->GetNumItems()) return false;
    const int previous = s->GetSelected();
    // A source that stops growing or shrinking (a full one) ends the walk.
    for (int n = s->GetNumItems(); n < count; n = s->GetNumItems()) {
        s->OnAdded(FloatItem(static_cast<float>(n)));
        if (s->GetNumItems() == n) break;
    }
    for (int n = s->GetNumItems(); n > count; n = s->GetNumItems()) {
        s->OnRemoved(s->GetItem(n - 1));
        if (s->GetNumItems() == n) break;
    }
    HandleSelectionChanged(previous);
    return true;
}

bool gcUIListBoxInstance::SetItemData(int index, float value) {
    if (!CheckModifiableSubscriber()) return false;
    cListSubscriber* s = m_source.Get();
    if (index < 0 || index >= s->GetNumItems()) return false;
    s->SetItem(index, FloatItem(value));
    return true;
}

// --- Selection and focus ---------------------------------------------------------------------

void gcUIListBoxInstance::SelectItem(int index) {
    const gcUIListBox* d = GetListData();
    cListSubscriber* s = m_source.Get();
    if (!d || !s) return;
    // With wrapping and 10 items, index 10 gives 0 and -1 gives 9. The overshoot is not carried
    // round, so 12 also gives 0. Without the flag an outside index goes to the source as it is.
    if (d->m_nListFlags & gcUIListBox::kWraps) {
        if (index < 0)
            index = s->GetNumItems() - 1;
        else if (index >= s->GetNumItems())
            index = 0;
    }
    const int previous = s->GetSelected();
    s->Select(index);
    // Selection and first visible item are read after Select, as the source may have settled on
    // another index or moved its window. With item 7 selected and item 5 visible first, child 2
    // gets the focus.
    const int selected = s->GetSelected();
    const int row = selected - s->GetFirstVisible();
    FocusWidget(selected < 0 || row < 0 ? nullptr : GetChildByIndex(row));
    HandleSelectionChanged(previous);
}

void gcUIListBoxInstance::HandleSelectionChanged(int previous) {
    cListSubscriber* s = m_source.Get();
    if (!s || s->GetSelected() == previous) return;
    const int selected = s->GetSelected();
    // Stored before the message goes out, so a receiver that asks for the datum gets the new one.
    // OnShow uses it to find the item again.
    m_pSelectedDatum = s->GetItem(selected);
    const gcEventParams params(this, nullptr, nullptr);
    const gcEventStackData stack(static_cast<float>(selected), static_cast<float>(previous));
    Send(gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(kListSelectionChanged)), params,
         stack);
}

void gcUIListBoxInstance::FocusWidget(gcUIWidgetInstance* row) {
    // A row that lost its focus by other means is forgotten first. Otherwise the equality test
    // below would take it for still focused and not give the focus back.
    if (m_pFocusedRow && !m_pFocusedRow->IsFocused()) m_pFocusedRow = nullptr;
    if (row == m_pFocusedRow) return;
    if (m_pFocusedRow) m_pFocusedRow->Focus(false);
    m_pFocusedRow = row;
    if (row) row->Focus(true);
}

void gcUIListBoxInstance::Scroll(int direction) {
    const gcUIListBox* d = GetListData();
    cListSubscriber* s = m_source.Get();
    if (!d || !s) return;
    // Directions 0 and 1 run along a horizontal list, 2 and 3 along a vertical one. In a vertical
    // list direction 2 from item 4 selects item 3, while direction 0 goes to the dialog.
    const bool horizontal = (d->m_nListFlags & gcUIListBox::kHorizontal) != 0;
    const int back = horizontal ? 0 : 2;
    const int forward = horizontal ? 1 : 3;
    if (direction == back) {
        SelectItem(s->GetSelected() - 1);
    } else if (direction == forward) {
        SelectItem(s->GetSelected() + 1);
    } else if (direction >= 0 && direction <= 3) {
        if (gcUIDialogInstance* dialog = GetDialog()) dialog->FocusNextWidget(direction, this);
    } else {
        SelectItem(s->GetSelected());
    }
}

int gcUIListBoxInstance::GetMouseOverItem(int pointer) const {
    const cListSubscriber* s = m_source.Get();
    const gcUIDialogInstance* dialog = GetDialog();
    if (!s || !dialog) return -1;
    const gcUIDialogInstance::gcMouseOver* over = dialog->GetMouseOver(pointer < 0 || pointer > 3 ? -1 : pointer);
    // The widget under the pointer may lie deep inside a row, so the walk climbs to the ancestor
    // that is a direct child of this box.
    const gcUIWidgetInstance* w = over ? over->current : nullptr;
    while (w && w->GetParent() != this) w = w->GetParent();
    if (!w) return -1;
    // Child 2 with item 5 visible first stands for item 7. Rows past the end of the list have no
    // item and give -1.
    const int item = FindChildIndex(w) + s->GetFirstVisible();
    return item >= 0 && item < s->GetNumItems() ? item : -1;
}

// --- Passes ----------------------------------------------------------------------------------

void gcUIListBoxInstance::OnShow(bool force) {
    gcUIGroupInstance::OnShow(force);
    if (cListSubscriber* s = m_source.Get()) {
        if (IsVisible() && !s->IsAttached())
            s->Attach();
        else if (!IsVisible() && s->IsAttached())
            s->Detach();
    }
    // Dropping the row first makes the selection below focus it anew, even when it is the same
    // one.
    FocusWidget(nullptr);
    cListSubscriber* s = m_source.Get();
    if (s && s->IsAttached()) {
        // The item is found by its datum because its index may have changed while the source was
        // detached: if it moved from 3 to 5, item 5 is selected. A datum that is gone leaves the
        // selection alone.
        const int index = s->GetIndex(m_pSelectedDatum);
        if (index >= 0) SelectItem(index);
    }
}

void gcUIListBoxInstance::OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack) {
    gcUIGroupInstance::OnUpdateAppearance(dt, stack);
    const cListSubscriber* s = m_source.Get();
    if (!s) return;
    int index = 0;
    for (gcUIWidgetInstance* row = GetFirstChild(); row; row = row->GetNextSibling(), ++index) {
        // With 7 items, item 5 visible first and 4 rows, the rows get 5, 6, -1 and -1, where -1
        // marks a row without an item.
        const int item = s->GetFirstVisible() + index;
        const float shown = item >= 0 && item < s->GetNumItems() ? static_cast<float>(item) : -1.0f;
        row->UpdateAppearance(cTimeValue(0), gcEventStackData(shown));
    }
    // Called on the row directly because FocusWidget returns early for an unchanged row.
    if (m_pFocusedRow) m_pFocusedRow->Focus(true);
}

void gcUIListBoxInstance::OnUpdateFocused(cTimeValue dt, const gcEventStackData& stack) {
    gcUIGroupInstance::OnUpdateFocused(dt, stack);
    if (cListSubscriber* s = m_source.Get()) SelectItem(s->GetSelected());
    if (m_pFocusedRow && m_pFocusedRow->IsFocused()) {
        const cListSubscriber* s = m_source.Get();
        m_pFocusedRow->UpdateFocused(dt, gcEventStackData(static_cast<float>(s ? s->GetSelected() : 0)));
    }
    // Pointers act even without the focus. Keys and directions need it, and it is tested after the
    // pointers had their turn.
    HandleMouse();
    if (IsFocused()) {
        HandleKeyboard();
        HandleScroll();
    }
}

void gcUIListBoxInstance::HandleScroll() {
    const gcUIListBox* d = GetListData();
    if (!d || !d->ManagesFocus() || !m_source.Get()) return;
    if (m_nStateFlags & kSkipScroll) {
        // The press that brought the focus here does not also scroll.
        m_nStateFlags &= ~kSkipScroll;
        return;
    }
    const gcUIDialogInstance* dialog = GetDialog();
    const int direction = dialog ? dialog->CheckNavigation() : -1;
    // The range test keeps -1, no direction, away from Scroll, which would take it as a request to
    // select again.
    if (direction >= 0 && direction <= 3) Scroll(direction);
}

void gcUIListBoxInstance::HandleKeyboard() {
    const gcUIListBox* d = GetListData();
    cListSubscriber* s = m_source.Get();
    if (!d || !s || !eInputKeyboard::IsPresent() || !d->ManagesFocus() ||
        (d->m_nListFlags & gcUIListBox::kIgnoreKeyboard))
        return;
    // A key counts while its value is not zero, so a held key acts on each pass. The chain below
    // lets one key act per pass, Page Up first.
    auto down = [](int key) { return eInputKeyboard::s_state.keys[key].m_fValue != 0.0f; };
    const int selected = s->GetSelected();
    if (down(eInputKeyboard::kKeyPageUp))
        SelectItem(selected - kPageStep);
    else if (down(eInputKeyboard::kKeyPageDown))
        SelectItem(selected + kPageStep);
    else if (down(eInputKeyboard::kKeyHome))
        SelectItem(0);
    else if (down(eInputKeyboard::kKeyEnd))
        SelectItem(s->GetNumItems() - 1);
}

void gcUIListBoxInstance::HandleMouse() {
    const gcUIDialogInstance* dialog = GetDialog();
    if (!IsMouseOver() || !m_source.Get() || !dialog) return;
    if (eInputMouse::IsPresent(0)) HandleMouse(-1);
    const int id = dialog->GetControllerId();
    // Ids 0 to 3 name one controller. With -1 each enabled pointer acts, with -2 only those of the
    // players' controllers. If several act in one pass, the pointer item is that of the last.
    if (id >= 0 && id <= 3) {
        HandleMouse(id);
    } else if (id == -1) {
        for (int c = 0; c < 4; ++c)
            if (ListPointerEnabled(c)) HandleMouse(c);
    } else if (id == -2) {
        for (int p = 0; p < gcPlayer::kMaxPlayers; ++p) {
            const int c = gcPlayer::GetPlayerController(p);
            if (ListPointerEnabled(c)) HandleMouse(c);
        }
    }
}

void gcUIListBoxInstance::HandleMouse(int pointer) {
    const gcUIDialogInstance* dialog = GetDialog();
    const gcUIListBox* d = GetListData();
    cListSubscriber* s = m_source.Get();
    if (!dialog || !dialog->WantsMouse() || !d || !s) return;
    bool scrolled = false;
    bool moved = false;
    bool select = false;
    if (pointer < 0) {
        const eInputMouse::eInputState& mouse = eInputMouse::s_state;
        // The wheel moves the window by one item per pass, however far it turned. With 10 items
        // and 4 visible, it can move the first visible item no further than 6.
        if (!(d->m_nListFlags & gcUIListBox::kIgnoreWheel) && s->GetNumItems() >= 1) {
            const float wheel = mouse.buttons[kMouseWheel].m_fValue;
            const int first = s->GetFirstVisible();
            if (wheel > 0.0f && first >= 1) {
                s->SetFirstVisible(first - 1);
                scrolled = true;
            } else if (wheel < 0.0f && first < s->GetNumItems() - s->GetNumVisible()) {
                s->SetFirstVisible(first + 1);
                scrolled = true;
            }
        }
        moved = mouse.moved;
        select = mouse.buttons[kMouseSelect].m_bPressed;
    } else if (pointer <= 3) {
        moved = eInputJoystick::s_state[pointer].pointerMoved;
        const eInput::eButtonState* b =
            eInputJoystick::GetButtonState(pointer, static_cast<eInputJoystick::eButton>(kPointerButton));
        select = b && b->m_bPressed;
    }
    // A resting pointer does nothing, so a still mouse over a row does not undo a selection made
    // with keys.
    if (!scrolled && !moved && !select) return;
    // Looked up after the wheel moved the window: over child 2, going from first visible item 4 to
    // 3 selects item 5. The result is stored even when it is -1, so a pointer confirm off the rows
    // is refused.
    const int item = GetMouseOverItem(pointer);
    if (item >= 0) SelectItem(item);
    m_nPointerItem = item;
}

bool gcUIListBoxInstance::OnConfirm(const gcEventStackData& stack, unsigned int flags) {
    const cListSubscriber* s = m_source.Get();
    // Flag 0x2 picks the item last pointed at instead of the selected one. A negative item ends
    // the confirm before the row or the group sees it.
    const int item = (flags & 0x2) ? m_nPointerItem : (s ? s->GetSelected() : 0);
    if (item < 0) return false;
    if (m_pFocusedRow && m_pFocusedRow->IsFocused() &&
        m_pFocusedRow->Confirm(gcEventStackData(static_cast<float>(item)), flags | 0x1))
        return true;
    return gcUIGroupInstance::OnConfirm(stack, flags);
}

bool gcUIListBoxInstance::OnBack(const gcEventStackData& stack, unsigned int flags) {
    if (m_pFocusedRow && m_pFocusedRow->IsFocused() && m_pFocusedRow->Back(gcEventStackData(), flags | 0x1))
        return true;
    return gcUIGroupInstance::OnBack(stack, flags);
}

void gcUIListBoxInstance::OnFocus(bool focus) {
    gcUIGroupInstance::OnFocus(focus);
    // On gaining the focus the remembered row is passed in again, which refocuses it if it lost
    // the focus meanwhile. Losing the focus forgets the row, and the next focused pass finds it
    // from the selection.
    FocusWidget(focus ? m_pFocusedRow : nullptr);
    CaptureFocus(focus);
    m_nStateFlags |= kSkipScroll;
}
