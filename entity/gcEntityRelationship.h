// Relationship sources over entities and entity templates: the object bound to a
// slot of an entity (falling back to its template's default), or a template's
// default object of a slot.
#pragma once
#include "entity/gcEntity.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredObject.h"

class gcEntityRelationship : public gcObjectRelationship {
    cDECLARE_TYPE(gcEntityRelationship)

    explicit gcEntityRelationship(cBase* owner) : gcObjectRelationship(owner) {}
    // Version 1 exactly: the relationship's block, then the entity selector.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cBase* Get(bool validate, const cType* wanted) const override;
    // Nothing without an entity or slot, or for a replicated entry of an entity that
    // another machine controls.
    void Set(cObject* object) const override;

    gcDesiredEntityHelper m_entity;
};

class gcEntityTemplateRelationship : public gcObjectRelationship {
    cDECLARE_TYPE(gcEntityTemplateRelationship)

    explicit gcEntityTemplateRelationship(cBase* owner) : gcObjectRelationship(owner) {}
    // Version 1 exactly: the relationship's block, then the template selector's own
    // block, whatever version it carries.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cBase* Get(bool validate, const cType* wanted) const override;
    // Templates are data: binding changes nothing.
    void Set(cObject*) const override { m_template.Get(true); }

    gcDesiredObjectHelperT<gcEntityTemplate> m_template;
};
