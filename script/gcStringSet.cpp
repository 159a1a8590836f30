// String sets: their block, copies and reference visits.
#include "script/gcStringSet.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

// Loads, copies and reports a named set holding one string reference per enumeration entry. Read
// fills the array from the file first and then has Reset fit it to the enumeration.
cDEFINE_TYPE(gcStringSet, gcNamedSet, 493, "String Set", nullptr, nullptr, 4, 0);

gcStringSet::~gcStringSet() {}

bool gcStringSet::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The base reads its part only for version 1. On either failure Skip passes over the rest of
    // the block, so the next reader starts after it.
    if (block.GetVersion() != 1 || !gcNamedSet::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // A count the block cannot hold damages it before anything is allocated.
    block.Read(m_defaults);
    const bool ok = !block.IsDamaged();
    // Runs for a damaged block too; ok was taken beforehand, so the result still reports the
    // damage.
    Reset(pool, true);
    return ok;
}

void gcStringSet::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                  unsigned int options) {
    gcNamedSet::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_defaults.GetSize(); ++i)
        cVisitReference(m_defaults[i].GetHandle(), mask, this, callback, user, options);
}

void gcStringSet::AssignCopy(const cBase* source) {
    const gcStringSet* other = dcast<const gcStringSet*>(source);
    if (!other || other == this) return;
    m_enumeration = other->m_enumeration;
    // Copied together with the enumeration, so the number of defaults keeps matching its entries.
    m_defaults = other->m_defaults;
}
