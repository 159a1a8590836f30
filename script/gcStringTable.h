// String tables: the game's translatable texts. A table is a file of its own in the
// current text language's folder; everything else names one of its strings by a
// string reference, the table's handle and the string's own sub-handle, which
// resolves to nothing once the string or the table is gone.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"

class gcString;
class gcStringTable;

// A string reference.
using gcStringHandle = cHandlePairT<gcStringTable, cSubHandleT<gcString>>;

class gcString : public cBase {
    cDECLARE_TYPE(gcString)

    using SubHandle = cSubHandleT<gcString>;
    // A display name keeps this many characters; GetName's buffer holds one more.
    static constexpr int kNameLength = 79;

    explicit gcString(cBase* owner) : cBase(owner) {}
    ~gcString() override;

    // Versions 3 to 5: the text (bytes widened to characters in 3, 16-bit
    // characters from 4), the own sub-handle, and from 5 the two linked strings and
    // the second text. Stored texts that do not end in a zero get one.
    bool Read(cFile& file, cMemPool* pool) override;
    // The text's low bytes, cut to kNameLength characters.
    void GetName(char* out) const override;
    // The tables of both linked strings: a linked table stays loaded with this string.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    // The text, or the empty text when there is none; never null.
    const wchar_t* Get() const;
    // A null or empty text leaves the string without text.
    void Set(const wchar_t* text);
    SubHandle GetHandle() const { return m_handle; }
    void SetHandle(SubHandle handle) { m_handle = handle; }

    // Carried with the data; nothing in the engine reads them.
    const gcStringHandle& GetFirstLink() const { return m_firstLink; }
    const gcStringHandle& GetSecondLink() const { return m_secondLink; }
    const wchar_t* GetSecondText() const;

private:
    gcStringHandle m_firstLink;
    gcStringHandle m_secondLink;
    cArray<wchar_t> m_text;  // with its terminator; empty for no text
    cArray<wchar_t> m_secondText;
    SubHandle m_handle;
};

class gcStringTable : public cObject {
    cDECLARE_TYPE(gcStringTable)

    using SubHandle = cSubHandleT<gcString>;

    // Every table is language-specific: its file lies in the text language's folder.
    explicit gcStringTable(cBase* owner);
    ~gcStringTable() override;

    // Versions 1 and 2: the object block, the strings, and from 2 the option byte.
    bool Read(cFile& file, cMemPool* pool) override;
    // The object part, a deep copy of the strings, the option.
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    int GetSize() const { return m_strings.GetSize(); }
    // Null outside the slots or for an empty slot.
    gcString* Get(int index) const;
    // (this table, the slot's sub-handle); a null sub-handle for an empty or missing slot.
    gcStringHandle GetStringHandle(int index) const;

    // The string `offset` slots after the one `sub` names: sub must name the string
    // in its slot exactly (index and salt), the offset must not be negative, and the
    // slot reached must hold a string.
    bool IsValid(SubHandle sub, int offset) const { return Find(sub, offset) != nullptr; }
    gcString* GetSubObject(SubHandle sub, int offset) const { return Find(sub, offset); }
    gcStringHandle GetSubObjectHandle(SubHandle sub, int offset) const;

    // Writes the slot's text: an empty or null text deletes its string; a text for
    // an empty slot makes a string with a fresh sub-handle for that slot. An index
    // outside the slots changes nothing: the table is never grown here.
    void Set(int index, const wchar_t* text);
    // Keeps the first n slots, deleting the strings beyond them; new slots are empty.
    void SetSize(int n) { m_strings.SetSize(n); }

    // Carried with the data; nothing here reads it.
    bool GetOption() const { return m_bOption; }
    void SetOption(bool option) { m_bOption = option; }

private:
    gcString* Find(SubHandle sub, int offset) const;

    cBaseArrayT<gcString> m_strings;
    bool m_bOption = true;
};

class gcStringTableGroup : public cGroupT<gcStringTable> {
    cDECLARE_TYPE(gcStringTableGroup)

    explicit gcStringTableGroup(cBase* owner) : cGroupT<gcStringTable>(owner) {}
    ~gcStringTableGroup() override;
    static bool IsManagedTypeExternalStatic() { return gcStringTable::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return gcStringTable::Type()->CanAutoCreateGroup(); }
};
