// Entities and their templates as the script runtime sees them: the template an
// entity was made from, its attachment and spawner, the relationship sets (one
// enumeration each, its entries the slots) with the template's defaults and the
// entity's own bindings, and the template's categories.
#pragma once
#include "core/cArray.h"
#include "core/cEnumeration.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"

class cMemPool;
class gcPlayer;

using gcEnumEntryPair = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

// Relationship slots by set: row i holds the handles of set i's slots. Rows may be
// shorter than their enumeration; whatever lies outside them is unbound.
class gcRelationshipTable {
public:
    int GetNumSets() const { return m_rows.GetSize(); }
    // The handle of the slot; null outside the table.
    cHandle Get(int set, int slot) const;
    // Grows the table to reach the slot; false when it cannot.
    bool Set(int set, int slot, const cHandle& handle);
    int GetNumSlots(int set) const { return set >= 0 && set < m_rows.GetSize() ? m_rows[set].GetSize() : 0; }
    void RemoveAll() { m_rows.RemoveAll(); }

private:
    cArray<cArray<cHandle>> m_rows;
};

// Fills out[0..n) with get(slot) for the first min(count, max) slots; the count
// written (0 for a missing set, count -1).
template <typename Get>
int gcGatherRelationships(int count, int max, cObject** out, Get get) {
    const int n = count < max ? count : max;
    for (int i = 0; i < n; ++i) out[i] = get(i);
    return n > 0 ? n : 0;
}

class gcEntityTemplate : public cObject {
    cDECLARE_TYPE(gcEntityTemplate)

    explicit gcEntityTemplate(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase* source) override;

    // The index of the set named by the enumeration; -1 when there is none.
    int FindRelationshipSetIndex(const cEnumeration* set) const;
    bool HasRelationshipSet(const cHandleT<cEnumeration>& set) const { return FindRelationshipSetIndex(set) >= 0; }
    // The set of the entry's enumeration and the entry's place in it; -1 for what is
    // missing. True when both were found. The flag is passed through.
    bool FindRelationshipSet(const gcEnumEntryPair& entry, bool validate, int* set, int* slot) const;
    bool HasCategory(const gcEnumEntryPair& category) const;
    // min(max, slots of the set) default objects in slot order, nulls included; 0
    // when the set is missing.
    int GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const;
    // The default object of the slot; null outside the table or for a dead handle.
    cObject* GetRelationship(int set, int slot) const { return m_defaults.Get(set, slot).Get(); }
    const gcRelationshipTable& GetDefaults() const { return m_defaults; }
    int GetNumSlots(int set) const;

    // Built by the template's data (and by tests): a set with its enumeration, the
    // default of one slot, a category.
    int AddRelationshipSet(const cEnumeration* set);
    bool SetDefaultRelationship(int set, int slot, const cObject* object);
    void AddCategory(const gcEnumEntryPair& category) { m_categories.InsertAt(m_categories.GetSize(), category); }

private:
    cArray<cHandleT<cEnumeration>> m_relationshipSets;
    gcRelationshipTable m_defaults;
    cArray<gcEnumEntryPair> m_categories;
};

class gcEntity : public cObject {
    cDECLARE_TYPE(gcEntity)

    explicit gcEntity(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase* source) override;

    gcEntityTemplate* GetTemplate() const { return m_template.Get(); }
    const cHandleT<gcEntityTemplate>& GetTemplateHandle() const { return m_template; }
    void SetTemplate(const gcEntityTemplate* t) { m_template = cHandleT<gcEntityTemplate>(t); }

    // Attachment: the entity this one hangs from, null when free.
    void AttachToParent(gcEntity* parent) { m_pAttachParent = parent; }
    void Detach() { m_pAttachParent = nullptr; }
    gcEntity* GetAttachParent() const { return m_pAttachParent; }
    // The entity named when this one was spawned at run time.
    gcEntity* GetSpawner() const { return m_spawner.Get(); }
    void SetSpawner(const gcEntity* spawner) { m_spawner = cHandleT<gcEntity>(spawner); }

    // The player controlling this entity, else the first attachment ancestor's.
    // The slot of the player controlling this entity or the first attach parent that
    // has one; -1 none.
    int GetPlayerIndex() const;
    // Set by the player that takes or gives up control.
    void SetPlayerIndex(int index) { m_nPlayerIndex = static_cast<signed char>(index >= 0 && index < 8 ? index : -1); }

    // Every entity is controlled here outside a network game; the net game clears it.
    bool IsLocallyControlled() const { return m_bLocallyControlled; }
    void SetLocallyControlled(bool local) { m_bLocallyControlled = local; }

    // Run-time entities are made and freed with the entity lifecycle; until it keeps
    // its ring of dynamic entities there are none to destroy or to tell.
    static void DestroyAllDynamic();
    static void OnMemPoolResetAll(const cMemPool* pool, unsigned int flags);

    bool FindRelationshipSet(const gcEnumEntryPair& entry, bool validate, int* set, int* slot) const;
    bool HasRelationshipSet(const cHandleT<cEnumeration>& set) const;
    bool HasCategory(const gcEnumEntryPair& category) const;
    // The entity's binding of the slot, else the template's default; null when the
    // set or slot is missing.
    cObject* GetRelationship(const gcEnumEntryPair& entry) const;
    cObject* GetRelationship(int set, int slot) const;
    // min(max, slots) objects of the set in slot order, bindings else defaults.
    int GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const;
    // Binds the slot (a null handle unbinds it); false outside the template's sets.
    bool SetRelationship(int set, int slot, const cHandle& handle);
    const gcRelationshipTable& GetBindings() const { return m_bindings; }

private:
    cHandleT<gcEntityTemplate> m_template;
    gcEntity* m_pAttachParent = nullptr;
    cHandleT<gcEntity> m_spawner;
    signed char m_nPlayerIndex = -1;
    gcRelationshipTable m_bindings;
    bool m_bLocallyControlled = true;
};

class gcEntityGroup : public cGroupT<gcEntity> {
    cDECLARE_TYPE(gcEntityGroup)
    explicit gcEntityGroup(cBase* owner) : cGroupT<gcEntity>(owner) {}
};

class gcEntityTemplateGroup : public cGroupT<gcEntityTemplate> {
    cDECLARE_TYPE(gcEntityTemplateGroup)
    explicit gcEntityTemplateGroup(cBase* owner) : cGroupT<gcEntityTemplate>(owner) {}
};
