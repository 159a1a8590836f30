// The string member of the named sets: one default string reference per entry of
// an enumeration. The game settings hold string sets; a profile starts each of its
// texts from the matching default.
#pragma once
#include "core/cArray.h"
#include "script/gcNamedSet.h"
#include "script/gcStringTable.h"

class gcStringSet : public gcNamedSet {
    cDECLARE_TYPE(gcStringSet)

    explicit gcStringSet(cBase* owner) : gcNamedSet(owner) {}
    ~gcStringSet() override;

    // Version 1 only: the named-set block, an s32 count and that many string
    // references; then Reset sizes the set to its enumeration.
    bool Read(cFile& file, cMemPool* pool) override;
    // The enumeration, then the table of every default.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The enumeration and the defaults, from another string set.
    void AssignCopy(const cBase* source) override;
    // Defaults kept; new ones are null references. A size the pool cannot hold
    // leaves the set as it was.
    void SetSize(int size) override { m_defaults.SetSize(size, gcStringHandle()); }
    int GetSize() const override { return m_defaults.GetSize(); }

    // The default of an entry number; a null reference outside the set.
    gcStringHandle Get(int index) const {
        return index >= 0 && index < m_defaults.GetSize() ? m_defaults[index] : gcStringHandle();
    }

    cArray<gcStringHandle> m_defaults;
};
