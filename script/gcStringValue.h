// String values: small owned objects that write a wide text into a caller's buffer
// (size counts characters with the terminator; nothing to write gives the empty
// text), and the assignable kind that can also be written. The format string builds
// its text from a table's pattern with numbered placeholders.
#pragma once
#include "core/cBaseArray.h"
#include "script/gcExpression.h"
#include "script/gcStringTable.h"

class gcStringValue : public cBase {
    cDECLARE_TYPE(gcStringValue)

    // The scratch that texts pass through on their way to narrow buffers and to Set.
    static constexpr int kBufferSize = 4096;

    explicit gcStringValue(cBase* owner) : cBase(owner) {}

    // Version 1 exactly; no fields.
    bool Read(cFile& file, cMemPool* pool) override;

    // The virtual interface added here, after cBase's.
    // At most size - 1 characters and a terminator; the empty text when there is
    // nothing to write. A size of 0 or less writes nothing.
    virtual void Get(wchar_t* out, int size) const = 0;
    // When the value is a string of a table: its reference and true. Here the
    // reference is emptied and the answer is false.
    virtual bool Get(gcStringHandle* out) const;

    // The text's characters reduced to their low bytes, at most size - 1 of them
    // (and never more than kBufferSize - 1), and a terminator.
    void Get(char* out, int size) const;
};

class gcStringLValue : public gcStringValue {
    cDECLARE_TYPE(gcStringLValue)

    explicit gcStringLValue(cBase* owner) : gcStringValue(owner) {}

    // Version 1 exactly around the string-value block.
    bool Read(cFile& file, cMemPool* pool) override;

    // The virtual interface added here, after gcStringValue's.
    virtual void Set(const wchar_t* text) const = 0;
    // The value's text, cut to kBufferSize - 1 characters, through the text Set; a
    // null value writes the empty text.
    virtual void Set(const gcStringValue* value) const;
};

class gcFormatString : public gcStringValue {
    cDECLARE_TYPE(gcFormatString)

    explicit gcFormatString(cBase* owner);
    ~gcFormatString() override;

    // Version 1 exactly: the string-value block, the pattern's reference, the numeric
    // arguments and the string arguments (owned arrays; slots may be empty).
    bool Read(cFile& file, cMemPool* pool) override;
    // Appends the pattern reference's name with its table's.
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringValue::Get;
    // The pattern with its placeholders filled: "{n:i}" the numeric argument n
    // truncated to an integer, "{n:f}" with three truncated decimals, "{n:s}" the
    // string argument n's text. Missing arguments leave nothing; the pattern's
    // own quirks (the number runs to the next ":", other letters are passed over)
    // are kept as data relies on them. Allocates nothing.
    void Get(wchar_t* out, int size) const override;

    const gcStringHandle& GetFormat() const { return m_format; }
    void SetFormat(const gcStringHandle& format) { m_format = format; }
    cBaseArrayT<gcValue>& GetNumbers() { return m_numbers; }
    cBaseArrayT<gcStringValue>& GetStrings() { return m_strings; }

private:
    gcStringHandle m_format;
    cBaseArrayT<gcValue> m_numbers;
    cBaseArrayT<gcStringValue> m_strings;
};
