// Naming an enumeration entry at run time: a fixed entry, an enumeration parameter
// of the running event, or an enumeration the event carries as a participant or
// temp object, moved to its first or last entry and stepped by an offset. With the
// value that gives the selected entry's index and the action that stores it in the
// running event.
#pragma once
#include "core/cEnumeration.h"
#include "core/cSubHandle.h"
#include "script/gcExpression.h"

using gcEnumEntryPair = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

class gcDesiredEnumerationEntryHelper {
public:
    enum gcPrimary : signed char {
        kNone = 0,
        kEntry = 1,
        kEnumParam0 = 2,
        kEnumParam1 = 3,
        kParticipant1 = 4,  // to 7
        kTempObject0 = 8,   // to 12
        kLastPrimary = 12,
    };
    enum gcSecondary : signed char { kKeep = 0, kFirst = 1, kLast = 2 };

    // Primary and secondary into the pair (the offset is the selector's).
    void Get(gcEnumEntryPair* out) const;
    // The nested block (version 2 current): s8 primary, s8 secondary, the pair. Below
    // version 2 a fixed entry whose enumeration does not resolve becomes no entry.
    bool Read(cReadBlock& outer);
    // Enclosing blocks of at least `version` hold the nested block; older ones an s32
    // primary and the pair in place (secondary 0).
    bool ReadHandle(cReadBlock& block, unsigned int version);

    signed char m_primary = kNone;
    signed char m_secondary = kKeep;
    gcEnumEntryPair m_entry;
};

class gcDesiredEnumerationEntry : public cBase {
    cDECLARE_TYPE(gcDesiredEnumerationEntry)

    explicit gcDesiredEnumerationEntry(cBase* owner) : cBase(owner), m_offset(this) {}
    gcDesiredEnumerationEntry(const gcDesiredEnumerationEntry&) = delete;
    gcDesiredEnumerationEntry& operator=(const gcDesiredEnumerationEntry& other);
    void AssignCopy(const cBase* source) override;
    // Versions 3 to 5: the resolution record (nested from version 5), then the offset.
    bool Read(cFile& file, cMemPool* pool) override;
    // The stored entry's enumeration and the offset's expression.
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The selected entry, offset applied; the empty pair when nothing is selected.
    void GetSubObject(gcEnumEntryPair* out) const;
    bool IsEmpty() const { return m_helper.m_primary == gcDesiredEnumerationEntryHelper::kNone; }
    // Appends the display text; the flag names the entry's enumeration with a fixed entry.
    void GetText(char* out, bool withOwner) const;
    // The same into an emptied buffer (at least 256 bytes).
    void GetName(char* out, bool withOwner) const;
    void GetName(char* out) const override { GetName(out, true); }

    gcDesiredEnumerationEntryHelper m_helper;
    gcDesiredValue m_offset;
};

// The index of the selected entry in its enumeration; -1.0 when none is selected.
class gcValEnumerationEntry : public gcValue {
    cDECLARE_TYPE(gcValEnumerationEntry)

    explicit gcValEnumerationEntry(cBase* owner) : gcValue(owner), m_entry(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcDesiredEnumerationEntry m_entry;
};

// Stores the selected entry as enumeration parameter 0 or 1 of the running event;
// another parameter number stores nothing. Yields 1.0 in every case.
class gcDoSetEventEnumParam : public gcAction {
    cDECLARE_TYPE(gcDoSetEventEnumParam)

    explicit gcDoSetEventEnumParam(cBase* owner) : gcAction(owner), m_entry(this) {}
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcDesiredEnumerationEntry m_entry;
    int m_nParameter = 0;
};
