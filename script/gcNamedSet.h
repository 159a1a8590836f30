// Named sets: small arrays of values whose elements are named by the entries of an
// enumeration (element i belongs to entry i). Owners keep them as named constants
// and initial variable values and look a value up by an entry's number.
#pragma once
#include "core/cArray.h"
#include "core/cBase.h"
#include "core/cEnumeration.h"
#include "core/cHandle.h"

class gcNamedSet : public cBase {
    cDECLARE_TYPE(gcNamedSet)

    explicit gcNamedSet(cBase* owner) : cBase(owner) {}

    // Version 1 only: the enumeration's reference record.
    bool Read(cFile& file, cMemPool* pool) override;
    // Sizes the set to the enumeration's entries, unless the enumeration is missing
    // or failed to load: then the set keeps what it holds.
    void Reset(cMemPool* pool, bool) override;
    // The enumeration's name.
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The virtual interface added here, after AssignCopy.
    virtual void SetSize(int size) = 0;
    virtual int GetSize() const = 0;

    cHandleT<cEnumeration> m_enumeration;
};

// The value sets: the enumeration and one value per entry. New elements start from
// the type's zero (false, 0.0).
template <typename T>
class gcNamedSetT : public gcNamedSet {
public:
    explicit gcNamedSetT(cBase* owner) : gcNamedSet(owner) {}

    // Version 1 only: the named-set block, an s32 count and the values; then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // The enumeration and the values, from a set of the same type.
    void AssignCopy(const cBase* source) override;
    // Elements kept; a size the pool cannot hold leaves the set as it was.
    void SetSize(int size) override { m_values.SetSize(size, T{}); }
    int GetSize() const override { return m_values.GetSize(); }

    // The element of an entry number; the zero value outside the set.
    T Get(int index) const { return index >= 0 && index < m_values.GetSize() ? m_values[index] : T{}; }
    void Set(int index, T value) {
        if (index >= 0 && index < m_values.GetSize()) m_values[index] = value;
    }

    cArray<T> m_values;
};

class gcBoolSet : public gcNamedSetT<bool> {
    cDECLARE_TYPE(gcBoolSet)
    explicit gcBoolSet(cBase* owner) : gcNamedSetT(owner) {}
};

class gcFloatSet : public gcNamedSetT<float> {
    cDECLARE_TYPE(gcFloatSet)
    explicit gcFloatSet(cBase* owner) : gcNamedSetT(owner) {}
};
