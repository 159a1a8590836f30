// Relationship sources over the interface: a template instance's binding of a
// relationship slot, and a property of the template instance a widget hosts.
#pragma once
#include "script/gcDesiredObject.h"
#include "ui/gcDesiredUI.h"

class gcUIProperty;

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

// The object a property of the template shown in a template widget holds.
class gcUIPropertyObjectRelationship : public gcObjectRelationship {
    cDECLARE_TYPE(gcUIPropertyObjectRelationship)

    explicit gcUIPropertyObjectRelationship(cBase* owner)
        : gcObjectRelationship(owner), m_widget(this), m_property(this) {}
    // Version 1 only: the relationship's block, the widget selector, the name selector.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The property's object when it is of the wanted class; null without a property.
    cBase* Get(bool validate, const cType* wanted) const override;
    // The property's handle set to the object, with the change told.
    void Set(cObject* object) const override;

    // The embedded instance and its property; null when any step fails.
    gcUITemplateInstance* GetTemplateInstanceAndProperty(const gcUIProperty** property) const;

    gcDesiredUIWidget m_widget;
    gcDesiredEnumerationEntry m_property;
};
