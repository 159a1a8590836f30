// Interface relationship sources.
#include "ui/gcUIRelationship.h"

#include "core/cReferenceVisitor.h"

#include "core/cReadBlock.h"
#include "ui/gcUIProperty.h"

// Lets scripts read and write objects held by the interface through two relationship sources. One
// finds a template instance and uses a relationship slot in it, the other finds a property of the
// instance embedded in a widget. Both look up their target anew on each Get or Set and keep only
// the selectors that Read filled. A lookup that fails makes Get return null and Set do nothing.
cDEFINE_TYPE(gcUITemplateInstanceRelationship, gcObjectRelationship, 3504797092u, "UITemplate Relationship", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(gcUIPropertyObjectRelationship, gcObjectRelationship, 1439960444u, "UIProperty Relationship", nullptr,
             nullptr, 4, 0);

bool gcUITemplateInstanceRelationship::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The version is tested first, so the base block is not touched when the layout is unknown.
    if (block.GetVersion() != 1 || !gcObjectRelationship::Read(file, pool)) {
        block.Skip();
        return false;
    }
    const bool ok = m_instance.Read(block);
    return ok && !block.IsDamaged();
}

void gcUITemplateInstanceRelationship::AssignCopy(const cBase* source) {
    if (const auto* other = dcast<const gcUITemplateInstanceRelationship*>(source)) {
        // Copies the part held by the base class, after which only this class's own selector is
        // left.
        AssignRelationship(*other);
        m_instance = other->m_instance;
    }
}

void gcUITemplateInstanceRelationship::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                       void* user, unsigned int options) {
    gcObjectRelationship::VisitReferences(mask, from, callback, user, options);
    m_instance.VisitReferences(mask, this, callback, user, options);
}

// The slot's entry is worked out at each call, so the result follows the instance's present
// binding. An object of another class than the one wanted gives null, just like an empty slot.
cBase* gcUITemplateInstanceRelationship::Get(bool validate, const cType* wanted) const {
    const gcUITemplateInstance* instance = m_instance.Get(validate);
    if (!instance) return nullptr;
    gcEnumEntryPair entry;
    m_relationship.GetSubObject(&entry);
    cObject* object = instance->GetRelationship(entry, validate);
    return object && object->IsA(wanted) ? object : nullptr;
}

void gcUITemplateInstanceRelationship::Set(cObject* object) const {
    // Set has no validate argument of its own and always asks for a validated instance.
    gcUITemplateInstance* instance = m_instance.Get(true);
    if (!instance) return;
    gcEnumEntryPair entry;
    m_relationship.GetSubObject(&entry);
    instance->SetRelationship(entry, cHandle(object), true);
}

void gcUIPropertyObjectRelationship::AssignCopy(const cBase* source) {
    if (const auto* other = dcast<const gcUIPropertyObjectRelationship*>(source)) {
        AssignRelationship(*other);
        m_widget = other->m_widget;
        m_property = other->m_property;
    }
}

void gcUIPropertyObjectRelationship::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                     void* user, unsigned int options) {
    gcObjectRelationship::VisitReferences(mask, from, callback, user, options);
    // Both selectors are members with this object as owner, so they are passed by address and with
    // this object as the source of the reference.
    cVisitReference(&m_widget, mask, this, callback, user, options);
    cVisitReference(&m_property, mask, this, callback, user, options);
}

bool gcUIPropertyObjectRelationship::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcObjectRelationship::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // Both selectors are read before either result is tested, so a failure in the first does not
    // keep the second from being read.
    const bool widget = m_widget.Read(file, pool);
    const bool name = m_property.Read(file, pool);
    return widget && name && !block.IsDamaged();
}

gcUITemplateInstance* gcUIPropertyObjectRelationship::GetTemplateInstanceAndProperty(
    const gcUIProperty** property) const {
    return gcFindEmbeddedProperty(m_widget, m_property, property);
}

// The validate argument is not used. The property pointer stays null when the lookup fails, and
// that is the only test needed before the handle is read.
cBase* gcUIPropertyObjectRelationship::Get(bool, const cType* wanted) const {
    const gcUIProperty* p = nullptr;
    gcUITemplateInstance* inner = GetTemplateInstanceAndProperty(&p);
    cObject* object = p ? p->GetHandle(inner).Get() : nullptr;
    return object && object->IsA(wanted) ? object : nullptr;
}

void gcUIPropertyObjectRelationship::Set(cObject* object) const {
    const gcUIProperty* p = nullptr;
    // The instance is returned only when the property was found too, so p can be used without a
    // test of its own.
    if (gcUITemplateInstance* inner = GetTemplateInstanceAndProperty(&p)) p->SetHandle(inner, cHandle(object), true);
}
