// Data-defined enumerations: a list of named entries, an indexed range of plain
// numbers, or a reference to another enumeration whose values it shares. Data and
// scripts name a value by a pair of the enumeration and an entry sub-handle.
#pragma once
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cNamed.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"

class cEnumerationEntry : public cNamed {
    cDECLARE_TYPE(cEnumerationEntry)

    // State kept under this value travels with replicated entities.
    static constexpr unsigned char kReplicated = 0x1;

    explicit cEnumerationEntry(cBase* owner) : cNamed(owner) {}

    // The value's number: the index part of its sub-handle.
    int GetValue() const { return m_handle.GetIndex(); }
    bool GetFlag(int bits) const { return (m_nFlags & bits) != 0; }
    unsigned char GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned char flags) { m_nFlags = flags; }
    cSubHandleT<cEnumerationEntry> GetHandle() const { return m_handle; }
    void SetHandle(cSubHandleT<cEnumerationEntry> handle) { m_handle = handle; }

    // Version 2 only: the name block, the u32 sub-handle, the u8 flags.
    bool Read(cFile& file, cMemPool* pool) override;
    // Name, flags and sub-handle.
    void AssignCopy(const cBase* source) override;

private:
    unsigned char m_nFlags = 0;
    cSubHandleT<cEnumerationEntry> m_handle;
};

class cEnumeration : public cObject {
    cDECLARE_TYPE(cEnumeration)

    using SubHandle = cSubHandleT<cEnumerationEntry>;
    using Pair = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

    enum eFlags : unsigned char {
        kHasReplicatedEntries = 0x1,  // derived by Reset
        kIndexed = 0x2,
        kClearMagic = 0x4,          // entries made at run time get salt 1
        kAllValuesReplicated = 0x8,  // meant for indexed enumerations
    };
    // Referred enumerations are followed at most this many steps; a longer chain or
    // one that comes round again is answered from the enumeration's own data.
    static constexpr int kMaxReferralDepth = 8;

    explicit cEnumeration(cBase* owner) : cObject(owner), m_entries(this) {}
    // The entries go with the array.
    ~cEnumeration() override;

    // Every query below is answered by the referred enumeration when it resolves.
    bool IsIndexed() const;
    // The value count when indexed, else the number of places in the array.
    int GetSize() const;
    // The value at the index, named through this enumeration: indexed, the index
    // with salt 1; otherwise the entry's own sub-handle, or 0 for an index outside
    // the array or an empty place.
    Pair Get(int index) const;
    // The number when indexed; "" outside the array; "<none>" for an empty place.
    // The buffer holds at least cName::kSize bytes.
    void GetEntryName(int index, char* out) const;
    cEnumerationEntry* GetSubObject(SubHandle sub, int offset) const;
    bool IsValid(SubHandle sub, int offset) const;
    // The pair naming the value `offset` places after the one the sub-handle names;
    // sub-handle 0 when there is none.
    Pair GetSubObjectHandle(SubHandle sub, int offset) const;
    // A new entry of the type (cEnumerationEntry or derived) appended to the array of
    // the enumeration that answers; the output pair names it through this one. Null
    // when the type does not fit, the pool has no room or 65,536 entries exist.
    cEnumerationEntry* CreateSubObject(const cType* type, Pair* out);
    // `count` such entries with one growth of the array, for pools that never free
    // (appending one at a time leaves every smaller array behind); how many it made.
    int CreateSubObjects(const cType* type, int count);
    bool IsEntryReplicated(int index) const;
    bool HasReplicatedEntries() const;
    int GetNumReplicatedEntries() const;
    // Whether pairs read from data get salt 1 (that of the answering enumeration).
    bool UsesClearMagic() const;

    void SetClearMagic() { m_nFlags |= kClearMagic; }
    // Makes this an indexed range of `count` plain numbers.
    void SetIndexed(int count);
    void SetReferredEnumeration(const cEnumeration* other) { m_referred = cHandleT<cEnumeration>(other); }
    const cHandleT<cEnumeration>& GetReferredEnumeration() const { return m_referred; }
    unsigned char GetFlags() const { return m_nFlags; }
    int GetValueCount() const { return m_nValueCount; }
    // This enumeration's own places, whatever it refers to.
    int GetNumEntries() const { return m_entries.GetSize(); }
    cEnumerationEntry* GetEntry(int i) const {
        return i >= 0 && i < m_entries.GetSize() ? m_entries.Get(i) : nullptr;
    }

    // Unless another enumeration answers, flag 0x1 follows GetNumReplicatedEntries.
    void Reset(cMemPool* pool, bool) override;
    // Versions 1 to 3, then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // The entries, then the referred enumeration.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The enumeration that answers queries: the end of the referral chain, or this
    // one when the chain is broken off, comes round again or runs too long.
    const cEnumeration* GetAnswering() const;

private:
    cBaseArrayT<cEnumerationEntry> m_entries;
    unsigned char m_nFlags = 0;
    int m_nValueCount = 0;
    cHandleT<cEnumeration> m_referred;
};

class cEnumerationGroup : public cGroupT<cEnumeration> {
    cDECLARE_TYPE(cEnumerationGroup)

    explicit cEnumerationGroup(cBase* owner) : cGroupT<cEnumeration>(owner) {}
    static bool IsManagedTypeExternalStatic() { return cEnumeration::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return cEnumeration::Type()->CanAutoCreateGroup(); }
};
