// Entities and templates: registration, relationship sets, bindings and categories.
#include "entity/gcEntity.h"

// Both classes read their blocks with the entity subsystem; until then data that
// names them is stepped over while code can make them.
cDEFINE_TYPE_NO_FACTORY(gcEntity, cObject, 140, "Entity", "Entities", "ent", 16, 0);
cDEFINE_TYPE_NO_FACTORY(gcEntityTemplate, cObject, 142, "Entity Template", "EntityTemplates", "et", 4,
                        cType::kExternal);
cDEFINE_TYPE(gcEntityGroup, cGroup, 141, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcEntity::Type()));
cDEFINE_TYPE(gcEntityTemplateGroup, cGroup, 143, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcEntityTemplate::Type()));

// --- Relationship tables ---------------------------------------------------------------------

cHandle gcRelationshipTable::Get(int set, int slot) const {
    if (set < 0 || set >= m_rows.GetSize()) return cHandle();
    const cArray<cHandle>& row = m_rows[set];
    return slot >= 0 && slot < row.GetSize() ? row[slot] : cHandle();
}

bool gcRelationshipTable::Set(int set, int slot, const cHandle& handle) {
    // Slots are entry indices: the low 16 bits of a sub-handle.
    if (set < 0 || slot < 0 || slot > 0xFFFF) return false;
    if (set >= m_rows.GetSize() && !m_rows.SetSize(set + 1, cArray<cHandle>())) return false;
    cArray<cHandle>& row = m_rows[set];
    if (slot >= row.GetSize() && !row.SetSize(slot + 1, cHandle())) return false;
    row[slot] = handle;
    return true;
}

namespace {

// The place of the entry in its enumeration, -1 when it names none.
int EntrySlot(const gcEnumEntryPair& entry) { return entry.GetSubObjectIndex(0); }

}  // namespace

// --- Templates -------------------------------------------------------------------------------

void gcEntityTemplate::AssignCopy(const cBase* source) {
    if (const gcEntityTemplate* other = dcast<const gcEntityTemplate*>(source)) {
        cObject::operator=(*other);
        m_relationshipSets = other->m_relationshipSets;
        m_defaults = other->m_defaults;
        m_categories = other->m_categories;
    }
}

int gcEntityTemplate::FindRelationshipSetIndex(const cEnumeration* set) const {
    if (!set) return -1;
    for (int i = 0; i < m_relationshipSets.GetSize(); ++i)
        if (m_relationshipSets[i].Get() == set) return i;
    return -1;
}

bool gcEntityTemplate::FindRelationshipSet(const gcEnumEntryPair& entry, bool, int* set, int* slot) const {
    *set = FindRelationshipSetIndex(entry.Get());
    *slot = *set >= 0 ? EntrySlot(entry) : -1;
    return *set >= 0 && *slot >= 0;
}

bool gcEntityTemplate::HasCategory(const gcEnumEntryPair& category) const {
    if (!category.Get() || category.GetSubHandle().IsNull()) return false;
    for (int i = 0; i < m_categories.GetSize(); ++i)
        if (m_categories[i] == category) return true;
    return false;
}

int gcEntityTemplate::GetNumSlots(int set) const {
    if (set < 0 || set >= m_relationshipSets.GetSize()) return 0;
    const cEnumeration* e = m_relationshipSets[set].Get();
    return e ? e->GetSize() : 0;
}

int gcEntityTemplate::GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const {
    const int index = FindRelationshipSetIndex(set);
    if (index < 0) return 0;
    return gcGatherRelationships(GetNumSlots(index), max, out, [&](int i) { return GetRelationship(index, i); });
}

int gcEntityTemplate::AddRelationshipSet(const cEnumeration* set) {
    const int index = m_relationshipSets.GetSize();
    return m_relationshipSets.InsertAt(index, cHandleT<cEnumeration>(set)) ? index : -1;
}

bool gcEntityTemplate::SetDefaultRelationship(int set, int slot, const cObject* object) {
    if (set < 0 || set >= m_relationshipSets.GetSize()) return false;
    return m_defaults.Set(set, slot, cHandle(object));
}

// --- Entities --------------------------------------------------------------------------------

void gcEntity::DestroyAllDynamic() {}

void gcEntity::OnMemPoolResetAll(const cMemPool*, unsigned int) {}

void gcEntity::AssignCopy(const cBase* source) {
    if (const gcEntity* other = dcast<const gcEntity*>(source)) {
        cObject::operator=(*other);
        m_template = other->m_template;
        m_spawner = other->m_spawner;
        m_bindings = other->m_bindings;
        m_bLocallyControlled = other->m_bLocallyControlled;
    }
}

int gcEntity::GetPlayerIndex() const {
    // Attachment chains are short; the bound only guards against a loop made by mistake.
    const gcEntity* e = this;
    for (int depth = 0; e && depth < 256; ++depth, e = e->m_pAttachParent)
        if (e->m_nPlayerIndex >= 0) return e->m_nPlayerIndex;
    return -1;
}

bool gcEntity::FindRelationshipSet(const gcEnumEntryPair& entry, bool validate, int* set, int* slot) const {
    if (const gcEntityTemplate* t = GetTemplate()) return t->FindRelationshipSet(entry, validate, set, slot);
    *set = -1;
    *slot = -1;
    return false;
}

bool gcEntity::HasRelationshipSet(const cHandleT<cEnumeration>& set) const {
    const gcEntityTemplate* t = GetTemplate();
    return t && t->HasRelationshipSet(set);
}

bool gcEntity::HasCategory(const gcEnumEntryPair& category) const {
    const gcEntityTemplate* t = GetTemplate();
    return t && t->HasCategory(category);
}

cObject* gcEntity::GetRelationship(int set, int slot) const {
    const gcEntityTemplate* t = GetTemplate();
    if (!t || set < 0 || slot < 0) return nullptr;
    // A binding the entity's data does not reach falls back to the template.
    const cHandle bound = m_bindings.Get(set, slot);
    if (!bound.IsNull()) return bound.Get();
    return t->GetRelationship(set, slot);
}

cObject* gcEntity::GetRelationship(const gcEnumEntryPair& entry) const {
    int set = -1;
    int slot = -1;
    if (!FindRelationshipSet(entry, true, &set, &slot)) return nullptr;
    return GetRelationship(set, slot);
}

int gcEntity::GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const {
    const gcEntityTemplate* t = GetTemplate();
    const int index = t ? t->FindRelationshipSetIndex(set) : -1;
    if (index < 0) return 0;
    return gcGatherRelationships(t->GetNumSlots(index), max, out, [&](int i) { return GetRelationship(index, i); });
}

bool gcEntity::SetRelationship(int set, int slot, const cHandle& handle) {
    const gcEntityTemplate* t = GetTemplate();
    if (!t || slot < 0 || slot >= t->GetNumSlots(set)) return false;
    return m_bindings.Set(set, slot, handle);
}
