// The edit box: a text box with its own buffer whose text the player edits at a
// blinking cursor, with the dialog's direction input and a keyboard's editing keys.
#pragma once
#include "core/cTimeValue.h"
#include "ui/gcUITextBoxInstance.h"

class gcUIEditBox : public gcUITextBox {
    cDECLARE_TYPE(gcUIEditBox)

    static constexpr int kDefaultBufferLength = 16;
    static constexpr int kDefaultBlink = 300;

    explicit gcUIEditBox(cBase* owner) : gcUITextBox(owner) { m_nBufferLength = kDefaultBufferLength; }
    // Versions 5 and 6: the text box block, the blink period and the cursor sprite;
    // 6 adds the allowed characters.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    cTimeValue m_blinkPeriod{kDefaultBlink};
    cHandleT<eSprite> m_cursorSprite;
    // Null allows every character from 32 up.
    gcStringHandle m_allowedChars;
};

class gcUIEditBoxInstance : public gcUITextBoxInstance {
    cDECLARE_TYPE(gcUIEditBoxInstance)

    enum gcEditFlags : unsigned int { kCursorVisible = 0x1 };

    explicit gcUIEditBoxInstance(cBase* owner) : gcUITextBoxInstance(owner) {}
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool full) override;

    const gcUIEditBox* GetEditBoxData() const { return dcast<const gcUIEditBox*>(GetData()); }

    // Editing; each restarts the blink and tells the text box of the change.
    // Position below 0: the cursor. Nothing when the result would not fit the buffer.
    void InsertString(const wchar_t* text, int position);
    void AppendString(const wchar_t* text);
    // Position below 0: the cursor; nothing at or past the end.
    void DeleteString(int count, int position);
    void Backspace();
    // Clamped to the text.
    void SetCursorPos(int position);
    void DeltaCursorPos(int delta) { SetCursorPos(m_nCursorPos + delta); }
    int GetCursorPos() const { return m_nCursorPos; }
    bool IsCharacterAllowed(wchar_t c) const;
    void ResetBlink();
    void HandleBlink(cTimeValue dt);
    // One frame's input while focused: the dialog's navigation (-1 none, else a
    // gcUIWidget::gcUINeighbor), then the keyboard.
    void HandleCursor(int navigation);
    // The keyboard's part: the first editing key down, else the typed byte.
    void HandleKeyboard();

    bool IsCursorVisible() const { return (m_nEditFlags & kCursorVisible) != 0; }
    void SetEditBoxFlag(int flag, bool on);
    cTimeValue GetBlinkTimer() const { return m_blinkTimer; }
    bool IsDrawCursorVisible() const { return (m_nDrawEditFlags & kCursorVisible) != 0; }
    int GetDrawCursorPos() const { return m_nDrawCursorPos; }

    void OnTextChanged() override;
    void OnFontDraw(eFontDraw* request) const override;
    void OnFontDrawDraw(eFontDraw* request) const override;
    void OnUpdateFocused(cTimeValue dt, const gcEventStackData& stack) override;
    void OnFocus(bool focus) override;
    void OnUpdateState() override;

private:
    int TextLength() const;
    // The dialog's direction input this frame, -1 for none.
    int CheckDialogNavigation() const;
    // Focus moved to the neighbour in that direction by the dialog.
    void FocusDialogNeighbor(int direction);

    unsigned int m_nEditFlags = kCursorVisible;
    cHandleT<eSprite> m_cursorSprite;
    int m_nCursorPos = 0;
    cTimeValue m_blinkTimer{0};
    // Copied for drawing.
    unsigned int m_nDrawEditFlags = kCursorVisible;
    cHandleT<eSprite> m_drawCursorSprite;
    int m_nDrawCursorPos = 0;
};
