// The entity template: the shared data of one kind of entity (geometry and
// sub-geometry, sounds and rumble, controllers, state machine, categories, the
// enumerations that key its per-instance value sets, network behaviour), and the
// factory of entities spawned from it at run time.
#pragma once
#include <cstdint>

#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cEnumeration.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cName.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"

class cMemPool;
class eGeomTemplate;
class gcEntity;
class gcEntityControllerTemplate;
class gcEntityGeomConfig;
class gcEntityRumbleConfig;
class gcEntitySoundConfig;
class gcFloatSet;
class gcPartialEntityControllerTemplate;
class gcState;
class gcStateMachine;

using gcEnumEntryPair = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;
using gcInitialState = cHandlePairT<gcStateMachine, cSubHandleT<gcState>>;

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
    cArray<cArray<cHandle>>& Rows() { return m_rows; }
    const cArray<cArray<cHandle>>& Rows() const { return m_rows; }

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

    enum gcTemplateFlags : uint8_t {
        kIndependentNetControl = 0x1,
        kNotSaved = 0x2,
        kSizeDefaultRelationships = 0x4,
        kAttackState = 0x10,
        kPlanningState = 0x20,
        kQueryTriggers = 0x40,
    };
    static constexpr unsigned int kColorDefault = 0x404040FFu;
    static constexpr int kNetworkLocal = 4;

    explicit gcEntityTemplate(cBase* owner);
    ~gcEntityTemplate() override;
    // Versions 16 to 22, then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool full) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;
    // The persisted force-external flag.
    unsigned int GetUserData() const override { return GetFlags() & kForceExternal; }

    // Spawning. Null when the active list is full, the block cannot be opened, the
    // block cannot hold the entity, or the handle table is full.
    gcEntity* CreateDynamicInstance(const cGUID& guid, const gcInitialState& initialState, int clientId,
                                    const cHandleT<gcEntity>& originator);
    static void FreeDynamicInstance(gcEntity* entity);

    bool GetFlag(int mask) const { return (m_nFlags & mask) != 0; }
    uint8_t GetTemplateFlags() const { return m_nFlags; }
    int FindPrimaryController(const gcEnumEntryPair& entry) const;

    int FindConstantsIndex(const cHandleT<cEnumeration>& set) const;
    int FindVariablesIndex(const cHandleT<cEnumeration>& set) const;
    int FindTimeSinceSetIndex(const cHandleT<cEnumeration>& set) const;
    int FindTimerSetIndex(const cHandleT<cEnumeration>& set) const;
    // The index of the set named by the enumeration; -1 when there is none.
    int FindRelationshipSetIndex(const cEnumeration* set) const;
    bool HasConstants(const cHandleT<cEnumeration>& set) const { return FindConstantsIndex(set) >= 0; }
    bool HasVariables(const cHandleT<cEnumeration>& set) const { return FindVariablesIndex(set) >= 0; }
    bool HasRelationshipSet(const cHandleT<cEnumeration>& set) const { return FindRelationshipSetIndex(set) >= 0; }
    // The set of the entry's enumeration and the entry's place in it; -1 for what is
    // missing. True when both were found. The flag is not used.
    bool FindConstant(const gcEnumEntryPair& entry, bool, int* set, int* slot) const;
    // Slots past the set's initial values are not slots (-1).
    bool FindVariable(const gcEnumEntryPair& entry, bool, int* set, int* slot) const;
    bool FindRelationshipSet(const gcEnumEntryPair& entry, bool validate, int* set, int* slot) const;
    float GetConstant(const gcEnumEntryPair& entry) const;
    float GetVariable(const gcEnumEntryPair& entry) const;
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

    cHandleT<gcStateMachine> m_stateMachine;
    unsigned int m_nInstanceBlockSize = 0;
    cHandleT<eGeomTemplate> m_geomTemplate;
    cBaseArrayT<gcEntityGeomConfig> m_geomConfigs;
    cBaseArrayT<gcEntitySoundConfig> m_soundConfigs;
    cBaseArrayT<gcEntityRumbleConfig> m_rumbleConfigs;
    unsigned int m_nColor = kColorDefault;
    gcEnumEntryPair m_defaultPrimaryController;
    cBaseArrayT<gcEntityControllerTemplate> m_controllerTemplates;
    cBaseArrayT<gcPartialEntityControllerTemplate> m_partialControllerTemplates;
    uint8_t m_nFlags = 0;
    cBaseArrayT<gcFloatSet> m_constantSets;
    cBaseArrayT<gcFloatSet> m_variableSets;
    cArray<cHandleT<cEnumeration>> m_timeSinceSets;
    cArray<cHandleT<cEnumeration>> m_timerSets;
    cArray<cHandleT<cEnumeration>> m_relationshipSets;
    cArray<gcEnumEntryPair> m_categories;
    gcRelationshipTable m_defaults;
    cName m_attachNode;
    cName m_secondNode;
    int m_nNetworkMode = kNetworkLocal;
};

class gcEntityTemplateGroup : public cGroupT<gcEntityTemplate> {
    cDECLARE_TYPE(gcEntityTemplateGroup)
    explicit gcEntityTemplateGroup(cBase* owner) : cGroupT<gcEntityTemplate>(owner) {}
};
