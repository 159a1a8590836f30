// Blend parameters of animations: a named list of entries, each with a range, a
// default weight and flags, addressed by the pair of the configuration and the
// entry's own sub-handle. Models keep one weight per entry; blend nodes read them.
#pragma once
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cNamed.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"
#include "math/mVec.h"

class eAnimationBlendNodeConfig;

class eAnimationBlendNodeEntry : public cNamed {
    cDECLARE_TYPE(eAnimationBlendNodeEntry)

    enum eFlags : unsigned char {
        kReplicated = 0x1,  // the weight travels in the reduced (network) state stream
        kWrapping = 0x2,    // the weight wraps around the range instead of clamping
    };

    explicit eAnimationBlendNodeEntry(cBase* owner) : cNamed(owner) {}
    ~eAnimationBlendNodeEntry() override;

    // Version 1 only: the name block, the u32 sub-handle, u8 flags, the default
    // weight and the range (minimum, maximum).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    const mVec2& GetRange() const { return m_range; }
    float GetDefaultWeight() const { return m_fDefaultWeight; }
    unsigned char GetFlags() const { return m_nFlags; }
    bool GetFlag(int mask) const { return (m_nFlags & mask) != 0; }
    cSubHandleT<eAnimationBlendNodeEntry> GetSubHandle() const { return m_subHandle; }

private:
    mVec2 m_range{0.0f, 1.0f};
    float m_fDefaultWeight = 0.0f;
    unsigned char m_nFlags = kReplicated;
    cSubHandleT<eAnimationBlendNodeEntry> m_subHandle;
};

using eAnimationBlendNodeHandle = cHandlePairT<eAnimationBlendNodeConfig, cSubHandleT<eAnimationBlendNodeEntry>>;

class eAnimationBlendNodeConfig : public cObject {
    cDECLARE_TYPE(eAnimationBlendNodeConfig)

    using SubHandle = cSubHandleT<eAnimationBlendNodeEntry>;

    // Derived by Reset: some entry is replicated. Other bits are kept as read.
    static constexpr unsigned char kHasReplicatedEntries = 0x1;

    explicit eAnimationBlendNodeConfig(cBase* owner) : cObject(owner), m_entries(this) {}
    ~eAnimationBlendNodeConfig() override;

    // Version 1 only: the object block, the entries, the flags; then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // Bit 0x1 follows GetNumReplicatedEntries; a stored bit is not trusted.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    int GetNumEntries() const { return m_entries.GetSize(); }
    eAnimationBlendNodeEntry* GetEntry(int i) const {
        return i >= 0 && i < m_entries.GetSize() ? m_entries.Get(i) : nullptr;
    }
    unsigned char GetFlags() const { return m_nFlags; }

    int GetNumReplicatedEntries() const;
    bool HasReplicatedEntries() const { return (m_nFlags & kHasReplicatedEntries) != 0; }
    // False for an index outside the list as for an empty place.
    bool IsEntryReplicated(int i) const;
    // This configuration with the entry's own sub-handle; with the null sub-handle
    // for an index out of range or an empty place.
    eAnimationBlendNodeHandle Get(int i) const;

    // Both accept an offset from the entry the sub-handle names. IsValid takes a
    // negative offset that stays inside the list; GetSubObject takes none.
    bool IsValid(SubHandle sub, int offset) const;
    eAnimationBlendNodeEntry* GetSubObject(SubHandle sub, int offset) const;

private:
    // The entry at i when it is there and carries exactly this sub-handle.
    const eAnimationBlendNodeEntry* Named(SubHandle sub) const;

    cBaseArrayT<eAnimationBlendNodeEntry> m_entries;
    unsigned char m_nFlags = 0;
};

class eAnimationBlendNodeConfigGroup : public cGroupT<eAnimationBlendNodeConfig> {
    cDECLARE_TYPE(eAnimationBlendNodeConfigGroup)

    explicit eAnimationBlendNodeConfigGroup(cBase* owner) : cGroupT<eAnimationBlendNodeConfig>(owner) {}
    ~eAnimationBlendNodeConfigGroup() override;
};
