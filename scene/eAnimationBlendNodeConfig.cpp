// Blend-node configurations and their entries: reading, the replicated flag, the
// entry pairs and sub-handle checks.
#include "scene/eAnimationBlendNodeConfig.h"

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

// Loads, copies and looks up the blend entries of a configuration. Reading fills the entry list
// and the stored flags, then Reset derives bit 0x1 again from the entries. A sub-handle's index
// picks a place in the list, and the entry there must carry the same sub-handle, so IsValid and
// GetSubObject go through Named before they accept an offset. Places in the list can be empty, and
// the lookups treat such a place as no entry.
cDEFINE_TYPE(eAnimationBlendNodeEntry, cNamed, 1601077903u, "Animation Blend Node Entry", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eAnimationBlendNodeConfig, cObject, 3751660454u, "Animation Blend Node Config",
             "AnimationBlendNodeConfigs", "abn", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eAnimationBlendNodeConfigGroup, cGroup, 2273582678u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eAnimationBlendNodeConfig::Type()));

// --- eAnimationBlendNodeEntry ---------------------------------------------------------------

eAnimationBlendNodeEntry::~eAnimationBlendNodeEntry() {}

bool eAnimationBlendNodeEntry::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // These reads follow the stored order, not the order of the members; swapping two of them
    // would shift what the later fields receive.
    m_subHandle.Read(block);
    block.Read(m_nFlags);
    block.Read(m_fDefaultWeight);
    block.Read(m_range.x);
    block.Read(m_range.y);
    // Damage is tested once, after the last read, so a false result can leave fields already
    // overwritten.
    return !block.IsDamaged();
}

void eAnimationBlendNodeEntry::AssignCopy(const cBase* source) {
    const eAnimationBlendNodeEntry* other = dcast<const eAnimationBlendNodeEntry*>(source);
    if (!other || other == this) return;
    cNamed::AssignCopy(source);
    m_range = other->m_range;
    m_fDefaultWeight = other->m_fDefaultWeight;
    m_nFlags = other->m_nFlags;
    m_subHandle = other->m_subHandle;
}

// --- eAnimationBlendNodeConfig --------------------------------------------------------------

eAnimationBlendNodeConfig::~eAnimationBlendNodeConfig() {}

bool eAnimationBlendNodeConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_entries.Read(block);
    block.Read(m_nFlags);
    const bool ok = !block.IsDamaged();
    // Runs for a damaged block too, so bit 0x1 agrees with whatever entries did arrive; ok is
    // taken first and is not affected.
    Reset(pool, false);
    return ok;
}

void eAnimationBlendNodeConfig::Reset(cMemPool*, bool) {
    // Only bit 0x1 changes: stored flags 0x3 with no replicated entry become 0x2, and 0x2 with one
    // become 0x3.
    if (GetNumReplicatedEntries() > 0)
        m_nFlags |= kHasReplicatedEntries;
    else
        m_nFlags &= static_cast<unsigned char>(~kHasReplicatedEntries);
}

void eAnimationBlendNodeConfig::AssignCopy(const cBase* source) {
    const eAnimationBlendNodeConfig* other = dcast<const eAnimationBlendNodeConfig*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_entries = other->m_entries;
    // Reset is not called here; bit 0x1 comes over with the source's flags.
    m_nFlags = other->m_nFlags;
}

void eAnimationBlendNodeConfig::VisitReferences(unsigned int mask, cBase* from,
                                                void (*callback)(cBase*, cBase*, void*), void* user,
                                                unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // Entries are reported as referenced from this configuration, while the base call above passes
    // on the caller's own from.
    for (int i = 0; i < m_entries.GetSize(); ++i) cVisitReference(m_entries.Get(i), mask, this, callback, user, options);
}

int eAnimationBlendNodeConfig::GetNumReplicatedEntries() const {
    int count = 0;
    for (int i = 0; i < m_entries.GetSize(); ++i) {
        const eAnimationBlendNodeEntry* entry = m_entries.Get(i);
        if (entry && entry->GetFlag(eAnimationBlendNodeEntry::kReplicated)) ++count;
    }
    return count;
}

bool eAnimationBlendNodeConfig::IsEntryReplicated(int i) const {
    const eAnimationBlendNodeEntry* entry = GetEntry(i);
    return entry && entry->GetFlag(eAnimationBlendNodeEntry::kReplicated);
}

eAnimationBlendNodeHandle eAnimationBlendNodeConfig::Get(int i) const {
    const eAnimationBlendNodeEntry* entry = GetEntry(i);
    return eAnimationBlendNodeHandle(this, entry ? entry->GetSubHandle() : SubHandle());
}

const eAnimationBlendNodeEntry* eAnimationBlendNodeConfig::Named(SubHandle sub) const {
    if (sub.IsNull()) return nullptr;
    const eAnimationBlendNodeEntry* entry = GetEntry(sub.GetIndex());
    // A matching index is not enough: a sub-handle whose place now holds an entry with another
    // sub-handle gives null.
    return entry && entry->GetSubHandle() == sub ? entry : nullptr;
}

bool eAnimationBlendNodeConfig::IsValid(SubHandle sub, int offset) const {
    // Widened so that a large index plus offset cannot overflow. With 3 places and index 2, offset
    // -1 gives 1 and passes, offset 1 gives 3 and fails.
    const long long target = static_cast<long long>(sub.GetIndex()) + offset;
    if (target < 0 || target >= m_entries.GetSize()) return false;
    return Named(sub) && m_entries.Get(static_cast<int>(target));
}

eAnimationBlendNodeEntry* eAnimationBlendNodeConfig::GetSubObject(SubHandle sub, int offset) const {
    if (offset < 0) return nullptr;
    const long long target = static_cast<long long>(sub.GetIndex()) + offset;
    // No test for a target below zero is needed: the offset is not negative and Named accepts only
    // an index inside the list.
    if (target >= m_entries.GetSize() || !Named(sub)) return nullptr;
    return m_entries.Get(static_cast<int>(target));
}

// --- eAnimationBlendNodeConfigGroup ---------------------------------------------------------

eAnimationBlendNodeConfigGroup::~eAnimationBlendNodeConfigGroup() {}
