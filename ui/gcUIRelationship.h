// Relationship sources over the interface: a template instance's binding of a
// relationship slot, and a property of the template instance a widget hosts.
#pragma once
#include "script/gcDesiredObject.h"
#include "script/gcDesiredUI.h"

class gcUITemplateInstanceRelationship : public gcObjectRelationship {
    cDECLARE_TYPE(gcUITemplateInstanceRelationship)

    explicit gcUITemplateInstanceRelationship(cBase* owner) : gcObjectRelationship(owner) {}
    // Version 1 only: the relationship's block, then the template-instance selector.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cBase* Get(bool validate, const cType* wanted) const override;
    void Set(cObject* object) const override;

    gcDesiredUITemplateInstanceHelper m_instance;
};

// Interface properties hold the objects; until templates carry properties this
// source finds none, and binding changes nothing.
class gcUIPropertyObjectRelationship : public gcObjectRelationship {
    cDECLARE_TYPE(gcUIPropertyObjectRelationship)

    explicit gcUIPropertyObjectRelationship(cBase* owner)
        : gcObjectRelationship(owner), m_widget(this), m_property(this) {}
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cBase* Get(bool validate, const cType* wanted) const override;
    void Set(cObject* object) const override;

    gcDesiredUIWidget m_widget;
    gcDesiredEnumerationEntry m_property;

private:
    // The template instance the selected template widget hosts.
    gcUITemplateInstance* GetHosted(bool validate) const;
};
