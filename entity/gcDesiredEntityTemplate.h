// The entity-template selector: a template by code or name, or the template of a
// selected entity.
#pragma once
#include "entity/gcDesiredEntity.h"
#include "entity/gcEntityTemplate.h"
#include "script/gcDesiredObjectT.h"

// A template by code or name, or the template of a selected entity (which comes first).
class gcDesiredEntityTemplate : public gcDesiredFamilyT<gcDesiredEntityTemplate, gcEntityTemplate> {
    cDECLARE_TYPE(gcDesiredEntityTemplate)

    explicit gcDesiredEntityTemplate(cBase* owner) : gcDesiredFamilyT(owner, 7), m_entity(this) {}
    gcDesiredEntityTemplate& operator=(const gcDesiredEntityTemplate& other);
    // Version 2 exactly: the family's block, then the entity selector as an owned record.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    gcEntityTemplate* Get(bool validate) const;
    bool HasRelationship(const gcEnumEntryPair& entry, bool exact) const override;
    bool HasCategory(const gcEnumEntryPair& category) const override;
    int GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const override;

    cBasePtrT<gcDesiredEntity> m_entity;
};
