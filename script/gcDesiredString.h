// String selectors: name a string of a table at run time (the named string, or a
// string or table that arrives as a participant, the loop object or a temp object,
// or a table reached through a relationship), moved to the first or last string of
// its table, shifted by a computed index and switched to a linked alternative. The
// string-table value writes the selected string's text; the string-table selector
// names a whole table.
#pragma once
#include "script/gcDesiredObject.h"
#include "script/gcDesiredObjectT.h"
#include "script/gcExpression.h"
#include "script/gcStringTable.h"
#include "script/gcStringValue.h"

class gcDesiredStringHelper {
public:
    // The object selectors' codes (gcDesiredObjectHelper::gcPrimary), one byte here.
    enum gcPrimary : unsigned char {
        kNone = 0,
        kParticipant1 = 1,  // to 4
        kLoopObject = 5,
        kTempObject0 = 6,
        kNamed = 7,
        kTempObject1 = 8,  // to 11
    };
    enum gcSecondary : unsigned char {
        kString = 0,
        kFirstString = 1,
        kLastString = 2,
    };

    // The selected string moved `offset` slots on within its table; null when there
    // is none (a negative offset never resolves). The flag changes nothing.
    gcString* GetString(int offset, bool validate) const;
    // The nested block (version 3 current; its version is read, not checked): from 3
    // primary and secondary as bytes, before it an s32 primary and secondary 0; then
    // the named string's reference. Below 2, a named primary whose table does not
    // resolve reads as none.
    bool Read(cReadBlock& outer);

    gcPrimary m_primary = kNone;
    gcSecondary m_secondary = kString;
    gcStringHandle m_string;
};

class gcDesiredString : public gcDesiredObject {
    cDECLARE_TYPE(gcDesiredString)

    enum gcVariant : int {
        kSelected = 0,
        kFirstLink = 1,
        kSecondLink = 2,
    };

    explicit gcDesiredString(cBase* owner) : gcDesiredObject(owner), m_index(this) {}
    gcDesiredString& operator=(const gcDesiredString& other);

    // Versions 1 and 2: the selector base block, the helper's nested block, the index,
    // and in 2 the variant.
    bool Read(cFile& file, cMemPool* pool) override;
    // For a selector kept inside a holder's block: a holder block of at least
    // `minimum` holds the selector's own blocks; an older one holds only a string
    // reference, read as the named string (primary 7, secondary 0, no index, variant 0).
    bool ReadHandle(cReadBlock& block, unsigned int minimum);
    void AssignCopy(const cBase* source) override;
    // The relationship source, the named string's table, the index node.
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cBase* GetObject(bool validate) const override { return Get(validate); }
    const cType* GetDesiredType() const override { return gcString::Type(); }

    // With a relationship source, slot n (the index, truncated) of the table it
    // names; otherwise the helper's string n slots on. Variants 1 and 2 then take the
    // string's first or second linked string, with no fall-back to the string itself.
    gcString* Get(bool validate) const;

    gcDesiredStringHelper m_helper;
    gcDesiredValue m_index;
    int m_nVariant = kSelected;
};

// A whole table, by code or name; participant 1 by default.
gcDESIRED_FAMILY_MEMBER(gcDesiredStringTable, gcStringTable, 1, 1, 1, 0);

// The selected string's text. Text boxes keep the reference instead of a copy.
class gcStringTableValue : public gcStringValue {
    cDECLARE_TYPE(gcStringTableValue)

    explicit gcStringTableValue(cBase* owner) : gcStringValue(owner), m_selector(this) {}

    // Versions 2 and 3: the string-value block, then the selector (a bare string
    // reference in version 2).
    bool Read(cFile& file, cMemPool* pool) override;
    // The selector's display name.
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringValue::Get;
    // The selected string's text, or the empty text.
    void Get(wchar_t* out, int size) const override;
    // The selected string's reference; when nothing is selected an empty reference,
    // and still true, so a text box shows no text rather than a copy.
    bool Get(gcStringHandle* out) const override;

    gcDesiredString m_selector;
};
