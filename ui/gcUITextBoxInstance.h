// The live text box as scripts reach it: its text comes from a string reference, or
// from a buffer of its own once its data give it one; numbered parameter strings
// feed its formatted text. Measuring and drawing the text belong to the printer.
#pragma once
#include "core/cArray.h"
#include "script/gcStringTable.h"
#include "ui/gcUITemplateInstance.h"

class gcStringValue;

class gcUITextBoxInstance : public gcUIWidgetInstance {
    cDECLARE_TYPE(gcUITextBoxInstance)

    enum gcTextFlags : unsigned short {
        kPassword = 0x1,
        kHasTags = 0x2,  // the current text holds markup
    };

    explicit gcUITextBoxInstance(cBase* owner) : gcUIWidgetInstance(owner) {}
    void AssignCopy(const cBase* source) override;

    // The virtual interface added here: told of every change of the text or of a
    // parameter string.
    virtual void OnTextChanged();

    // Sizes the own text buffer (0: the box shows its reference) and one parameter
    // string buffer per length, each zero-filled, as a reset from the box's data
    // does. A box given a buffer starts with its referenced string's text, cut to
    // the buffer, and keeps no reference. False when the pool has no room.
    bool SetBuffers(int textLength, const int* paramLengths, int paramCount);

    // The own text when the box has a buffer, else the referenced string's text,
    // else the empty text; never null.
    const wchar_t* GetText() const;
    // Empties the reference; false for a box with its own buffer, otherwise true,
    // with the box's reference when that resolves to a string.
    bool GetText(gcStringHandle* out) const;
    static const wchar_t* GetTextHelper(const gcStringHandle& ref, const cArray<wchar_t>& own);

    // The string `offset` slots after the referenced one. A box with its own buffer,
    // or a parameter string, takes its text; otherwise the box shows the moved
    // reference. True when something changed.
    bool SetText(const gcStringHandle& ref, int offset, int param);
    // Parameter below 0: the main text; 0 and up: that parameter string. Texts are
    // compared case-sensitively over the buffer and copied in, cut to it, when they
    // differ. A box without a buffer takes no text: only an empty one, which clears
    // its reference. True when something changed.
    bool SetText(const wchar_t* text, int param);
    // A value that names a table string is kept as a reference; any other value's
    // text goes in as text. A null value sets the empty text.
    bool SetText(const gcStringValue* value, int param);

    int GetNumParamStrings() const { return m_params.GetSize(); }
    // Null outside the parameter strings.
    const wchar_t* GetParamString(int index) const;
    const gcStringHandle& GetTextHandle() const { return m_text; }
    unsigned short GetTextFlags() const { return m_nTextFlags; }
    bool IsPassword() const { return (m_nTextFlags & kPassword) != 0; }
    void SetTextBoxFlag(int flag, bool on);

private:
    // Compare-and-copy into a buffer; false when equal or the buffer has no storage.
    static bool CopyIfDifferent(cArray<wchar_t>& buffer, const wchar_t* text);

    unsigned short m_nTextFlags = 0;
    gcStringHandle m_text;
    cArray<wchar_t> m_ownText;
    cArray<cArray<wchar_t>> m_params;
};
