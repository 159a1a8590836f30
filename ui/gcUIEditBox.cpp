// Edit boxes: their data block, editing the own buffer at the cursor, the blink, the
// direction and keyboard input of a focused box, and the cursor in print requests.
#include "ui/gcUIEditBox.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cString.h"
#include "platform/eInputKeyboard.h"
#include "ui/gcUITemplateInstance.h"

// Edits text in place in the box's own buffer and keeps the cursor as an index into it, from 0 to
// the text length. While the box has focus, each update takes the dialog's direction input, then
// the keyboard, then the blink. Both inputs end in InsertString, DeleteString or SetCursorPos. The
// virtual OnTextChanged moves the cursor to the end, so the edits call the base class version by
// name to keep their own cursor. OnUpdateState copies flags, sprite and position into a second
// set, which is what OnFontDrawDraw reads.
cDEFINE_TYPE(gcUIEditBox, gcUITextBox, 371, "UI Editbox", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIEditBoxInstance, gcUITextBoxInstance, 2137662868u, "UI Editbox Instance", nullptr, nullptr, 4, 0);

// --- Data ------------------------------------------------------------------------------------

bool gcUIEditBox::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 6);
    const unsigned int version = block.GetVersion();
    // A version outside 5 and 6 fails before ReadTextBoxBlock touches the file; a failure inside
    // that call takes the same way out.
    if (version < 5 || version > 6 || !ReadTextBoxBlock(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_blinkPeriod);
    m_cursorSprite.Read(block);
    // A version 5 block has no such field, so the handle keeps its value, null on a new object.
    if (version >= 6) m_allowedChars.Read(block);
    return !block.IsDamaged();
}

void gcUIEditBox::AssignCopy(const cBase* source) {
    const gcUIEditBox* o = dcast<const gcUIEditBox*>(source);
    if (!o || o == this) return;
    AssignTextBox(*o);
    m_blinkPeriod = o->m_blinkPeriod;
    m_cursorSprite = o->m_cursorSprite;
    m_allowedChars = o->m_allowedChars;
}

void gcUIEditBox::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                  unsigned int options) {
    gcUITextBox::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_cursorSprite, mask, this, callback, user, options);
    cVisitReference(m_allowedChars.GetHandle(), mask, this, callback, user, options);
}

const cType* gcUIEditBox::GetInstanceType() const { return gcUIEditBoxInstance::Type(); }

// --- Live edit box ---------------------------------------------------------------------------

void gcUIEditBoxInstance::AssignCopy(const cBase* source) {
    const gcUIEditBoxInstance* o = dcast<const gcUIEditBoxInstance*>(source);
    if (!o || o == this) return;
    gcUITextBoxInstance::AssignCopy(o);
    m_nEditFlags = o->m_nEditFlags;
    m_cursorSprite = o->m_cursorSprite;
    m_nCursorPos = o->m_nCursorPos;
    m_blinkTimer = o->m_blinkTimer;
    m_nDrawEditFlags = o->m_nDrawEditFlags;
    m_drawCursorSprite = o->m_drawCursorSprite;
    m_nDrawCursorPos = o->m_nDrawCursorPos;
}

void gcUIEditBoxInstance::Reset(cMemPool* pool, bool full) {
    gcUITextBoxInstance::Reset(pool, full);
    const gcUIEditBox* d = GetEditBoxData();
    if (!d) return;
    m_nEditFlags |= kCursorVisible;
    m_cursorSprite = d->m_cursorSprite;
    // Set after the base reset, so the cursor starts at 0 whatever that did to it. The blink timer
    // is left running.
    m_nCursorPos = 0;
}

void gcUIEditBoxInstance::SetEditBoxFlag(int flag, bool on) {
    if (on)
        m_nEditFlags |= static_cast<unsigned int>(flag);
    else
        m_nEditFlags &= ~static_cast<unsigned int>(flag);
}

int gcUIEditBoxInstance::TextLength() const { return static_cast<int>(cStrLength(GetText())); }

void gcUIEditBoxInstance::InsertString(const wchar_t* text, int position) {
    cArray<wchar_t>& buffer = EditOwnText();
    if (!text || !text[0] || buffer.GetSize() == 0) return;
    const int length = TextLength();
    const int added = static_cast<int>(cStrLength(text));
    // Dropped whole when it does not fit with the terminator.
    if (length + added + 1 > buffer.GetSize()) return;
    if (position < 0) position = m_nCursorPos;
    if (position > length) position = length;
    // Runs from the terminator downwards because source and target overlap. Inserting "X" at 1 in
    // "ab" moves the terminator from 2 to 3 and 'b' from 1 to 2, then writes 'X' at 1: "aXb".
    for (int i = length; i >= position; --i) buffer[i + added] = buffer[i];
    for (int i = 0; i < added; ++i) buffer[position + i] = text[i];
    // A cursor at the insertion point moves too, so typed text ends up before it; a cursor further
    // left stays.
    if (m_nCursorPos >= position) m_nCursorPos += added;
    ResetBlink();
    gcUITextBoxInstance::OnTextChanged();
}

void gcUIEditBoxInstance::AppendString(const wchar_t* text) {
    if (!text || GetBufferLength() == 0) return;
    InsertString(text, TextLength());
}

void gcUIEditBoxInstance::DeleteString(int count, int position) {
    cArray<wchar_t>& buffer = EditOwnText();
    if (count <= 0 || buffer.GetSize() == 0) return;
    if (position < 0) position = m_nCursorPos;
    const int length = TextLength();
    if (position >= length) return;
    if (count > length - position) count = length - position;
    // Copies upwards, terminator included. Deleting 5 at 1 from "abcd" is first cut to 3, then the
    // terminator at 4 moves to 1 and leaves "a".
    for (int i = position; i + count <= length; ++i) buffer[i] = buffer[i + count];
    // Backspace with the cursor at 3 deletes at 2 and moves the cursor to 2. Delete removes at the
    // cursor itself, which then stays.
    if (position < m_nCursorPos) m_nCursorPos = m_nCursorPos - count > 0 ? m_nCursorPos - count : 0;
    ResetBlink();
    gcUITextBoxInstance::OnTextChanged();
}

void gcUIEditBoxInstance::Backspace() {
    // The test is needed: at 0 the position would be -1, which DeleteString takes as the cursor,
    // and the character after it would go.
    if (m_nCursorPos > 0) DeleteString(1, m_nCursorPos - 1);
}

void gcUIEditBoxInstance::SetCursorPos(int position) {
    const int length = TextLength();
    if (position < 0) position = 0;
    if (position > length) position = length;
    // A move against either end changes nothing, so it neither restarts the blink nor asks for a
    // redraw.
    if (position == m_nCursorPos) return;
    m_nCursorPos = position;
    ResetBlink();
    SetDirtyState();
}

bool gcUIEditBoxInstance::IsCharacterAllowed(wchar_t c) const {
    // Control characters are refused even when the list names them. Where wchar_t is signed, a
    // negative value passes on to the list.
    if (c >= 0 && c < 32) return false;
    const gcUIEditBox* d = GetEditBoxData();
    const gcString* allowed = d ? d->m_allowedChars.GetSubObject(0) : nullptr;
    // No list allows the rest, but a list that is present and empty refuses everything.
    if (!allowed) return true;
    for (const wchar_t* p = allowed->Get(); p && *p; ++p)
        if (*p == c) return true;
    return false;
}

void gcUIEditBoxInstance::ResetBlink() {
    if (!IsCursorVisible()) SetDirtyState();
    m_nEditFlags |= kCursorVisible;
    const gcUIEditBox* d = GetEditBoxData();
    m_blinkTimer = d ? d->m_blinkPeriod : cTimeValue(gcUIEditBox::kDefaultBlink);
}

void gcUIEditBoxInstance::HandleBlink(cTimeValue dt) {
    const gcUIEditBox* d = GetEditBoxData();
    if (!d) return;
    // With a period of 300 and steps of 100 the timer goes 200, 100, 0; the third step toggles the
    // cursor and reloads 300. Overshoot is not carried over. A timer already at 0 is only
    // reloaded, so a period of 0 never toggles.
    if (m_blinkTimer > 0) {
        m_blinkTimer -= dt;
        if (m_blinkTimer <= 0) {
            m_nEditFlags ^= kCursorVisible;
            SetDirtyState();
        }
    }
    if (m_blinkTimer <= 0) m_blinkTimer = d->m_blinkPeriod;
}

void gcUIEditBoxInstance::OnTextChanged() {
    gcUITextBoxInstance::OnTextChanged();
    m_nCursorPos = TextLength();
}

void gcUIEditBoxInstance::HandleCursor(int navigation) {
    switch (navigation) {
        case gcUIWidget::kLeft: DeltaCursorPos(-1); break;
        case gcUIWidget::kRight: DeltaCursorPos(1); break;
        case gcUIWidget::kUp:
        case gcUIWidget::kDown: FocusDialogNeighbor(navigation); break;
        default: break;
    }
    HandleKeyboard();
}

void gcUIEditBoxInstance::HandleKeyboard() {
    if (!eInputKeyboard::IsPresent()) return;
    auto down = [](eInputKeyboard::eKey key) { return eInputKeyboard::s_state.keys[key].m_bRepeat; };
    // The chain is a priority order with one action per call: a character typed while Backspace
    // reports down is not inserted.
    if (down(eInputKeyboard::kKeyBackspace))
        Backspace();
    else if (down(eInputKeyboard::kKeyDelete))
        DeleteString(1, -1);
    else if (down(eInputKeyboard::kKeyLeft))
        DeltaCursorPos(-1);
    else if (down(eInputKeyboard::kKeyRight))
        DeltaCursorPos(1);
    else if (down(eInputKeyboard::kKeyHome))
        SetCursorPos(0);
    else if (down(eInputKeyboard::kKeyEnd))
        SetCursorPos(TextLength());
    else if (const char typed = eInputKeyboard::s_state.lastChar) {
        // Bytes widen as unsigned: 0xE9 is U+00E9.
        const wchar_t c = static_cast<wchar_t>(static_cast<unsigned char>(typed));
        // Checked here because InsertString does not filter; text inserted by other callers may
        // hold characters outside the list.
        if (IsCharacterAllowed(c)) {
            const wchar_t text[2] = {c, L'\0'};
            InsertString(text, -1);
        }
    }
}

void gcUIEditBoxInstance::OnUpdateFocused(cTimeValue dt, const gcEventStackData& stack) {
    gcUITextBoxInstance::OnUpdateFocused(dt, stack);
    HandleCursor(CheckDialogNavigation());
    HandleBlink(dt);
}

void gcUIEditBoxInstance::OnFocus(bool focus) {
    gcUITextBoxInstance::OnFocus(focus);
    CaptureFocus(focus);
    ResetBlink();
}

void gcUIEditBoxInstance::OnFontDraw(eFontDraw* request) const {
    if (IsCursorVisible() && IsFocused()) {
        request->cursorSprite = m_cursorSprite;
        request->cursorIndex = m_nCursorPos;
    }
}

void gcUIEditBoxInstance::OnFontDrawDraw(eFontDraw* request) const {
    if (IsDrawCursorVisible() && GetDrawState().IsFocused()) {
        request->cursorSprite = m_drawCursorSprite;
        request->cursorIndex = m_nDrawCursorPos;
    }
}

void gcUIEditBoxInstance::OnUpdateState() {
    gcUITextBoxInstance::OnUpdateState();
    m_nDrawEditFlags = m_nEditFlags;
    m_drawCursorSprite = m_cursorSprite;
    m_nDrawCursorPos = m_nCursorPos;
}

// The box's dialog answers the direction input and moves focus; a box outside a
// dialog moves its cursor by keyboard only.
int gcUIEditBoxInstance::CheckDialogNavigation() const {
    const gcUIDialogInstance* dialog = GetDialog();
    return dialog ? dialog->CheckNavigation() : -1;
}

void gcUIEditBoxInstance::FocusDialogNeighbor(int direction) {
    if (gcUIDialogInstance* dialog = GetDialog()) dialog->FocusNextWidget(direction, this);
}
