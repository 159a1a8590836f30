// The entity-template selector.
#include "entity/gcDesiredEntityTemplate.h"

#include "core/cReferenceVisitor.h"

// Resolves an entity template through a held entity selector or, when there is none, through the
// family's own selection, and answers relationship and category queries on the result. Each query
// starts from Get(true), so it follows the same choice of source and answers false or 0 when
// nothing resolves. Reading and copying carry both sources along.
cDEFINE_TYPE(gcDesiredEntityTemplate, gcDesiredObject, 422, "Desired EntityTemplate", nullptr, nullptr, 4, 0);

gcDesiredEntityTemplate& gcDesiredEntityTemplate::operator=(const gcDesiredEntityTemplate& other) {
    if (&other == this) return *this;
    CopyFamily(&other);
    m_entity = other.m_entity;
    return *this;
}

void gcDesiredEntityTemplate::AssignCopy(const cBase* source) {
    if (const gcDesiredEntityTemplate* other = dcast<const gcDesiredEntityTemplate*>(source)) *this = *other;
}

bool gcDesiredEntityTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!ReadSelectorBlock(block, 2, 2, file, pool)) return false;
    // Both reads run before their results are combined, so a failed selection does not cut the
    // entity record short.
    const bool selection = m_selection.Read(block);
    const bool entity = m_entity.Read(block);
    return selection && entity && !block.IsDamaged();
}

void gcDesiredEntityTemplate::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                              unsigned int options) {
    gcDesiredFamilyT::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_entity.Get(), mask, this, callback, user, options);
}

gcEntityTemplate* gcDesiredEntityTemplate::Get(bool validate) const {
    // The entity selector goes first, even before a relationship source.
    if (const gcDesiredEntity* selector = m_entity.Get()) {
        // A held selector is final: if it finds no entity the answer is null, with no fall back to
        // the family's selection. It is asked with true whatever the caller passed.
        const gcEntity* entity = selector->Get(true);
        return entity ? entity->GetTemplate() : nullptr;
    }
    return static_cast<gcEntityTemplate*>(gcDesiredFamilyT::Get(gcEntityTemplate::Type(), validate));
}

bool gcDesiredEntityTemplate::HasRelationship(const gcEnumEntryPair& entry, bool exact) const {
    const gcEntityTemplate* t = Get(true);
    if (!t || !t->HasRelationshipSet(entry.GetHandle())) return false;
    if (!exact) return true;
    // If the lookup writes nothing, slot stays -1 and fails the range test below.
    int set = -1;
    int slot = -1;
    t->FindRelationshipSet(entry, true, &set, &slot);
    // The slot must lie inside the defaults the template holds, and name a loaded object.
    if (slot < 0 || slot >= t->GetDefaults().GetNumSlots(set)) return false;
    return t->GetRelationship(set, slot) != nullptr;
}

bool gcDesiredEntityTemplate::HasCategory(const gcEnumEntryPair& category) const {
    const gcEntityTemplate* t = Get(true);
    return t && t->HasCategory(category);
}

int gcDesiredEntityTemplate::GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const {
    const gcEntityTemplate* t = Get(true);
    return t ? t->GetRelationships(set, max, out) : 0;
}
