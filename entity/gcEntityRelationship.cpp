// Entity and entity-template relationship sources.
#include "entity/gcEntityRelationship.h"

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

namespace {

// The owner's object of the entry's set and slot, when it is of the wanted type.
template <typename Owner>
cBase* RelatedOfType(const Owner* owner, const gcDesiredEnumerationEntry& relationship, const cType* wanted) {
    // An entity or template that does not resolve reads as having no related object.
    if (!owner) return nullptr;
    gcEnumEntryPair entry;
    relationship.GetSubObject(&entry);
    int set = -1;
    int slot = -1;
    // The lookup fills in set and slot, which start at -1, so a failed lookup must return before
    // they are used.
    if (!owner->FindRelationshipSet(entry, true, &set, &slot)) return nullptr;
    cObject* object = owner->GetRelationship(set, slot);
    // An object of another type gives null, just as an empty slot does, so callers cannot tell the
    // two apart.
    return object && object->IsA(wanted) ? object : nullptr;
}

}  // namespace

cDEFINE_TYPE(gcEntityRelationship, gcObjectRelationship, 306, "Entity Relationship", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcEntityTemplateRelationship, gcObjectRelationship, 518, "Entity Template Relationship", nullptr, nullptr,
             4, 0);

bool gcEntityRelationship::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // Any version but 1 is skipped as a whole block, leaving the members as they were.
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // The base part is read before the entity, and if it fails the entity is not read at all.
    const bool ok = gcObjectRelationship::Read(file, pool) && m_entity.Read(block);
    // Damage is tested after the reads, so a block can still be refused when each read reported
    // success; members already read are not rolled back.
    return ok && !block.IsDamaged();
}

bool gcEntityTemplateRelationship::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    const bool ok = gcObjectRelationship::Read(file, pool) && m_template.Read(block);
    return ok && !block.IsDamaged();
}

void gcEntityRelationship::AssignCopy(const cBase* source) {
    // A source of another type, or null, leaves this object unchanged.
    if (const gcEntityRelationship* other = dcast<const gcEntityRelationship*>(source)) {
        AssignRelationship(*other);
        m_entity = other->m_entity;
    }
}

void gcEntityRelationship::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    gcObjectRelationship::VisitReferences(mask, from, callback, user, options);
    // The entity reference is reported with this relationship as its holder, whereas the base call
    // passes on the caller's from.
    m_entity.VisitReferences(mask, this, callback, user, options);
}

cBase* gcEntityRelationship::Get(bool validate, const cType* wanted) const {
    return RelatedOfType(m_entity.Get(validate), m_relationship, wanted);
}

// Const because the binding is stored in the entity, not here; an unresolved entity or failed
// lookup makes the call do nothing, without telling the caller.
void gcEntityRelationship::Set(cObject* object) const {
    gcEntity* entity = m_entity.Get(true);
    if (!entity) return;
    gcEnumEntryPair entry;
    m_relationship.GetSubObject(&entry);
    int set = -1;
    int slot = -1;
    if (!entity->FindRelationshipSet(entry, true, &set, &slot)) return;
    // Replicated bindings belong to the machine that controls the entity.
    if (entry.Get()->IsEntryReplicated(slot) && !entity->IsLocallyControlled()) return;
    entity->SetRelationship(set, slot, cHandle(object));
}

void gcEntityTemplateRelationship::AssignCopy(const cBase* source) {
    if (const gcEntityTemplateRelationship* other = dcast<const gcEntityTemplateRelationship*>(source)) {
        AssignRelationship(*other);
        m_template = other->m_template;
    }
}

void gcEntityTemplateRelationship::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                   void* user, unsigned int options) {
    gcObjectRelationship::VisitReferences(mask, from, callback, user, options);
    // Visits the named reference inside the template member directly, again with this object as
    // holder.
    cVisitReference(m_template.m_named, mask, this, callback, user, options);
}

cBase* gcEntityTemplateRelationship::Get(bool validate, const cType* wanted) const {
    return RelatedOfType(m_template.Get(validate), m_relationship, wanted);
}
