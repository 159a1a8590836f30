// The script nodes between string values and numbers: "Set String" copies one value's
// text into an assignable one, "String Index" gives a selected string's slot in its
// table, and "String Compare" compares two texts.
#pragma once
#include "core/cBasePtr.h"
#include "script/gcDesiredString.h"
#include "script/gcExpression.h"
#include "script/gcStringValue.h"

class gcDoSetStringValue : public gcAction {
    cDECLARE_TYPE(gcDoSetStringValue)

    explicit gcDoSetStringValue(cBase* owner) : gcAction(owner), m_destination(this), m_source(this) {}

    // Version 1 only: the action block, the destination and the source (owned).
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;
    // Without a destination nothing happens (0.0); without a source the destination
    // gets the empty text; otherwise the source is handed to the destination, which
    // may keep a string reference. 1.0.
    float Evaluate() const override;

    cBasePtrT<gcStringLValue> m_destination;
    cBasePtrT<gcStringValue> m_source;
};

class gcValStringIndex : public gcValue {
    cDECLARE_TYPE(gcValStringIndex)

    enum gcSource : int { kSelector = 0, kValue = 1 };

    explicit gcValStringIndex(cBase* owner) : gcValue(owner), m_selector(this), m_value(this) {}

    // Versions 1 to 3: the value block; from 3 the source; the selector (a bare string
    // reference in 1); from 3 the value (owned).
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;
    // The string's slot in its table (0 to 65535), whatever its salt; 0.0 without a
    // string. Source 1 takes the string a value names by reference.
    float Evaluate() const override;

    int m_nSource = kSelector;
    gcDesiredString m_selector;
    cBasePtrT<gcStringValue> m_value;
};

class gcValStringCompare : public gcValue {
    cDECLARE_TYPE(gcValStringCompare)

    // Texts are compared in narrow buffers of this many characters (terminator included).
    static constexpr int kTextSize = 256;

    explicit gcValStringCompare(cBase* owner) : gcValue(owner), m_first(this), m_second(this) {}

    // Versions 1 and 2: the value block, the two values (owned), ignore case, and in
    // 2 equality (1 keeps equality on).
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;
    // The texts' low bytes, cut to 255 characters, compared (a missing value is the
    // empty text). With equality 1.0 for equal texts and 0.0 otherwise; without it
    // the comparison itself: -1, 0 or 1 case-sensitive, the difference of the first
    // folded characters that differ ignoring case.
    float Evaluate() const override;

    cBasePtrT<gcStringValue> m_first;
    cBasePtrT<gcStringValue> m_second;
    bool m_bIgnoreCase = true;
    bool m_bEquality = true;
};
