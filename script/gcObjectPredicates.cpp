// Object predicates and relationship actions.
#include "script/gcObjectPredicates.h"

#include "core/cObject.h"
#include "core/cReferenceVisitor.h"
#include "script/gcEvent.h"

// Lets scripts ask about objects and change or walk their relationships. Each node owns one or
// more selectors, which are asked for their object when the node is evaluated, so the same node
// can give different answers over time. Predicates answer 1.0 or 0.0, and a missing selector is an
// ordinary case, not an error. Loading follows one pattern: the base part with its version check,
// then the members in their stored order, with every result gathered into one flag.
cDEFINE_TYPE(gcValObjectIsValid, gcValue, 444, "Object Is Valid", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValObjectHasRelation, gcValue, 320, "Object Has Relation", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValObjectHasCategory, gcValue, 307, "Object Has Category", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValObjectCompare, gcValue, 321, "Object Compare", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoSetObjectRelationship, gcAction, 312, "Set Object Relationship", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoObjectForEachRelationship, gcAction, 420, "Object For Each Relationship", nullptr, nullptr, 4, 0);

namespace {

// A missing selector and a selector that finds no object both come back as null, so callers cannot
// tell the two apart.
cBase* Resolve(const cBasePtrT<gcDesiredObject>& selector) {
    const gcDesiredObject* s = selector.Get();
    return s ? s->GetObject(false) : nullptr;
}

}  // namespace

// --- Is Valid --------------------------------------------------------------------------------

bool gcValObjectIsValid::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    // The selector's own result is kept beside the block's state, because either one can report a
    // failure.
    const bool ok = m_object.Read(block);
    return ok && !block.IsDamaged();
}

float gcValObjectIsValid::Evaluate() const { return Resolve(m_object) ? 1.0f : 0.0f; }

void gcValObjectIsValid::AssignCopy(const cBase* source) {
    if (const auto* other = dcast<const gcValObjectIsValid*>(source)) m_object = other->m_object;
}

void gcValObjectIsValid::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_object.Get(), mask, this, callback, user, options);
}

// --- Has Relation ----------------------------------------------------------------------------

bool gcValObjectHasRelation::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    if (!gcReadNodeBase<gcValue>(*this, block, 3, 3, file, pool)) return false;
    bool ok = m_object.Read(block);
    // The read stands to the left of && so that it runs even when the selector failed. The other
    // way round it would be skipped, and the exact flag after it would be read from the wrong
    // place.
    ok = m_relationship.Read(file, pool) && ok;
    block.Read(m_bExact);
    return ok && !block.IsDamaged();
}

// The question goes to the selector itself, not to an object resolved first, so the selector
// decides what having the relationship means for what it names. The entry is worked out anew on
// each evaluation.
float gcValObjectHasRelation::Evaluate() const {
    const gcDesiredObject* selector = m_object.Get();
    if (!selector) return 0.0f;
    gcEnumEntryPair entry;
    m_relationship.GetSubObject(&entry);
    return selector->HasRelationship(entry, m_bExact) ? 1.0f : 0.0f;
}

// A source of another type changes nothing; otherwise the exact flag must travel with the
// relationship, since HasRelationship takes both.
void gcValObjectHasRelation::AssignCopy(const cBase* source) {
    if (const auto* other = dcast<const gcValObjectHasRelation*>(source)) {
        m_object = other->m_object;
        m_relationship = other->m_relationship;
        m_bExact = other->m_bExact;
    }
}

// The object selector is held by pointer and passed with Get, while the relationship is a member
// by value and passed by address.
void gcValObjectHasRelation::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                             unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_object.Get(), mask, this, callback, user, options);
    cVisitReference(&m_relationship, mask, this, callback, user, options);
}

// --- Has Category ----------------------------------------------------------------------------

bool gcValObjectHasCategory::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    if (!gcReadNodeBase<gcValue>(*this, block, 3, 3, file, pool)) return false;
    bool ok = m_object.Read(block);
    // As with the relationship above, the category is read whatever became of the selector, so one
    // failure does not shift the position of what follows.
    ok = m_category.Read(file, pool) && ok;
    return ok && !block.IsDamaged();
}

// No selector means 0.0 before the category is even looked up. Otherwise the category is resolved
// first and the selector gives the answer.
float gcValObjectHasCategory::Evaluate() const {
    const gcDesiredObject* selector = m_object.Get();
    if (!selector) return 0.0f;
    gcEnumEntryPair category;
    m_category.GetSubObject(&category);
    return selector->HasCategory(category) ? 1.0f : 0.0f;
}

void gcValObjectHasCategory::AssignCopy(const cBase* source) {
    if (const auto* other = dcast<const gcValObjectHasCategory*>(source)) {
        m_object = other->m_object;
        m_category = other->m_category;
    }
}

void gcValObjectHasCategory::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                             unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_object.Get(), mask, this, callback, user, options);
    cVisitReference(&m_category, mask, this, callback, user, options);
}

// --- Compare ---------------------------------------------------------------------------------

bool gcValObjectCompare::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    if (!gcReadNodeBase<gcValue>(*this, block, 3, 3, file, pool)) return false;
    bool ok = m_first.Read(block);
    // The second selector is read even if the first one failed, and a failure of either makes the
    // whole node fail.
    ok = m_second.Read(block) && ok;
    return ok && !block.IsDamaged();
}

// Compares identity, not content: two selectors match when they lead to the same object. Two that
// both find nothing also match, as null equals null, so a script that needs a real object must
// test validity as well.
float gcValObjectCompare::Evaluate() const { return Resolve(m_first) == Resolve(m_second) ? 1.0f : 0.0f; }

void gcValObjectCompare::AssignCopy(const cBase* source) {
    if (const auto* other = dcast<const gcValObjectCompare*>(source)) {
        m_first = other->m_first;
        m_second = other->m_second;
    }
}

void gcValObjectCompare::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_first.Get(), mask, this, callback, user, options);
    cVisitReference(m_second.Get(), mask, this, callback, user, options);
}

// --- Set Object Relationship -----------------------------------------------------------------

bool gcDoSetObjectRelationship::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 4);
    if (!gcReadNodeBase<gcAction>(*this, block, 4, 4, file, pool)) return false;
    bool ok = m_relationship.Read(block);
    // The relationship is stored before the object, and both are read in that order whatever the
    // first result was.
    ok = m_object.Read(block) && ok;
    return ok && !block.IsDamaged();
}

// The result tells whether there was a relationship to set, not whether an object was bound:
// unbinding through an empty or unresolved selector also gives 1.0. Only a missing relationship
// gives 0.0, and then the object is not resolved.
float gcDoSetObjectRelationship::Evaluate() const {
    const gcObjectRelationship* relationship = m_relationship.Get();
    if (!relationship) return 0.0f;
    // Only data objects can be bound; anything else unbinds.
    relationship->Set(dcast<cObject*>(Resolve(m_object)));
    return 1.0f;
}

// The action part is copied through AssignAction, which the predicates above do not need because
// they derive from gcValue.
void gcDoSetObjectRelationship::AssignCopy(const cBase* source) {
    if (const auto* other = dcast<const gcDoSetObjectRelationship*>(source)) {
        AssignAction(*other);
        m_relationship = other->m_relationship;
        m_object = other->m_object;
    }
}

void gcDoSetObjectRelationship::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                                unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_relationship.Get(), mask, this, callback, user, options);
    cVisitReference(m_object.Get(), mask, this, callback, user, options);
}

// --- For Each Relationship -------------------------------------------------------------------

bool gcDoObjectForEachRelationship::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    // Both versions are accepted and end in the same members, so Evaluate needs no knowledge of
    // which one was loaded.
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 2, file, pool)) return false;
    bool ok = m_object.Read(block);
    if (block.GetVersion() >= 2) {
        ok = m_set.Read(file, pool) && ok;
    } else {
        // The set alone: a fixed entry of that enumeration naming no entry.
        cHandleT<cEnumeration> set;
        // The old record is turned into the newer selector form by filling its helper by hand. The
        // entry part stays null, which is enough because Evaluate uses only the enumeration of the
        // pair.
        set.Read(block, pool);
        m_set.m_helper.m_primary = gcDesiredEnumerationEntryHelper::kEntry;
        m_set.m_helper.m_secondary = gcDesiredEnumerationEntryHelper::kKeep;
        m_set.m_helper.m_entry = gcEnumEntryPair(set.Get(), cSubHandleT<cEnumerationEntry>());
    }
    // The body follows the set in both versions, so it must be read after the branch.
    ok = m_body.Read(block) && ok;
    return ok && !block.IsDamaged();
}

// Runs the body once for each object related through the chosen set and gives the loop's last
// value. Without a selector, or with no related objects, the result is 0.0 and the body never
// runs.
float gcDoObjectForEachRelationship::Evaluate() const {
    const gcDesiredObject* selector = m_object.Get();
    if (!selector) return 0.0f;
    gcEnumEntryPair set;
    m_set.GetSubObject(&set);
    // The array is not initialised: only the first count elements may be read. Its size is also
    // the limit passed to GetRelationships, so one evaluation handles at most kMaxObjects objects.
    cObject* objects[kMaxObjects];
    const int count = selector->GetRelationships(set.GetHandle(), kMaxObjects, objects);
    if (count <= 0) return 0.0f;
    gcEvent::gcLoop loop;
    // The list was gathered before the first pass, so relationships the body adds or removes do
    // not change which objects are visited. Update can end the walk early: with three objects and
    // a false result on the second, the third is never handed to the body.
    for (int i = 0; i < count; ++i)
        if (!loop.Update(objects[i], m_body)) break;
    return loop.GetLastValue();
}

// All three parts are needed for a working copy: whose relationships to walk, which set, and what
// to run for each object.
void gcDoObjectForEachRelationship::AssignCopy(const cBase* source) {
    if (const auto* other = dcast<const gcDoObjectForEachRelationship*>(source)) {
        AssignAction(*other);
        m_object = other->m_object;
        m_set = other->m_set;
        m_body = other->m_body;
    }
}

void gcDoObjectForEachRelationship::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                    void* user, unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_object.Get(), mask, this, callback, user, options);
    cVisitReference(&m_set, mask, this, callback, user, options);
    // The body passes on its own references, with this node given as where they come from.
    m_body.VisitReferences(mask, this, callback, user, options);
}
