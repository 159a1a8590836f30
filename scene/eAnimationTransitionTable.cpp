// Transition tables, their categories and transitions: reading, lookups and names.
#include "scene/eAnimationTransitionTable.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

// Stores how animations blend into one another, in three levels: a table holds categories, and a
// category holds transitions. Each level reads its own version 1 block and skips any other
// version. A category is addressed by a sub-handle, whose index part picks a slot in the table and
// whose full value must match the one the category carries. FindTransition, called on a category,
// picks the transition to use for the category that is playing.
cDEFINE_TYPE(eAnimationTransition, cBase, 769, "Animation Transition", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eAnimationTransitionCategory, cNamed, 766, "Animation Transition Category", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eAnimationTransitionTable, cObject, 763, "Animation Transition Table", "AnimationTransitionTables", "att",
             4, cType::kExternal);
cDEFINE_TYPE(eAnimationTransitionTableGroup, cGroup, 770, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eAnimationTransitionTable::Type()));

// --- eAnimationTransition -------------------------------------------------------------------

eAnimationTransition::~eAnimationTransition() {}

bool eAnimationTransition::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        // Skipping leaves the fields as they were, so a refused block does not overwrite the
        // defaults.
        block.Skip();
        return false;
    }
    block.Read(m_nFlags);
    block.Read(m_blendTime);
    block.Read(m_fStartPosition);
    m_otherCategory.Read(block);
    return !block.IsDamaged();
}

void eAnimationTransition::AssignCopy(const cBase* source) {
    const eAnimationTransition* other = dcast<const eAnimationTransition*>(source);
    // A source that does not cast to this type, or is the object itself, changes nothing.
    if (!other || other == this) return;
    m_nFlags = other->m_nFlags;
    m_blendTime = other->m_blendTime;
    m_fStartPosition = other->m_fStartPosition;
    m_otherCategory = other->m_otherCategory;
}

void eAnimationTransition::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                           void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_otherCategory.GetHandle(), mask, this, callback, user, options);
}

void eAnimationTransition::GetName(char* out) const { m_otherCategory.GetName(out, false, true); }

// --- eAnimationTransitionCategory -----------------------------------------------------------

eAnimationTransitionCategory::~eAnimationTransitionCategory() {}

bool eAnimationTransitionCategory::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The base's name block comes first, nested inside this one, and is read only when the version
    // fits. If either check fails, the rest of the block is skipped and the category's own fields
    // stay unread.
    if (block.GetVersion() != 1 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_stateTime);
    m_transitions.Read(block);
    // Named in the table compares against this stored value, so a category whose sub-handle does
    // not match its slot cannot be found by sub-handle.
    m_subHandle.Read(block);
    return !block.IsDamaged();
}

void eAnimationTransitionCategory::AssignCopy(const cBase* source) {
    const eAnimationTransitionCategory* other = dcast<const eAnimationTransitionCategory*>(source);
    if (!other || other == this) return;
    cNamed::AssignCopy(source);
    m_stateTime = other->m_stateTime;
    m_transitions = other->m_transitions;
    m_subHandle = other->m_subHandle;
}

void eAnimationTransitionCategory::VisitReferences(unsigned int mask, cBase* from,
                                                   void (*callback)(cBase*, cBase*, void*), void* user,
                                                   unsigned int options) {
    cNamed::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_transitions.GetSize(); ++i)
        cVisitReference(m_transitions.Get(i), mask, this, callback, user, options);
}

// Scans the whole list, because an exact match may come after a table-wide one. Given the entries
// (T, null) and (T, A), playing (T, A) returns the second and playing (T, B) falls back to the
// first.
eAnimationTransition* eAnimationTransitionCategory::FindTransition(
    const eAnimationTransitionCategoryHandle& playing) const {
    eAnimationTransition* tableWide = nullptr;
    for (int i = 0; i < m_transitions.GetSize(); ++i) {
        eAnimationTransition* transition = m_transitions.Get(i);
        if (!transition) continue;
        const eAnimationTransitionCategoryHandle& other = transition->GetOtherCategory();
        if (other == playing) return transition;
        // Later table-wide entries overwrite earlier ones, so the last one wins, whereas an exact
        // match returns at once.
        if (other.GetSubHandle().IsNull() && other.GetHandle() == playing.GetHandle()) tableWide = transition;
    }
    return tableWide;
}

// --- eAnimationTransitionTable --------------------------------------------------------------

eAnimationTransitionTable::~eAnimationTransitionTable() {}

bool eAnimationTransitionTable::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_categories.Read(block);
    return !block.IsDamaged();
}

void eAnimationTransitionTable::AssignCopy(const cBase* source) {
    const eAnimationTransitionTable* other = dcast<const eAnimationTransitionTable*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_categories = other->m_categories;
}

void eAnimationTransitionTable::VisitReferences(unsigned int mask, cBase* from,
                                                void (*callback)(cBase*, cBase*, void*), void* user,
                                                unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_categories.GetSize(); ++i)
        cVisitReference(m_categories.Get(i), mask, this, callback, user, options);
}

// GetCategory turns an index outside the array into null, and the final comparison rejects a
// sub-handle whose slot now holds a category with another one.
const eAnimationTransitionCategory* eAnimationTransitionTable::Named(SubHandle sub) const {
    if (sub.IsNull()) return nullptr;
    const eAnimationTransitionCategory* category = GetCategory(sub.GetIndex());
    return category && category->GetSubHandle() == sub ? category : nullptr;
}

// True exactly when GetSubObject would return a category with the same arguments. Both must keep
// the same tests, including the one that the starting sub-handle itself still names a category.
bool eAnimationTransitionTable::IsValid(SubHandle sub, int offset) const {
    if (offset < 0) return false;
    // The sum is made in 64 bits so that a huge offset cannot wrap: index 1 plus offset 2147483647
    // gives 2147483648, which then fails the size test.
    const long long target = static_cast<long long>(sub.GetIndex()) + offset;
    if (target >= m_categories.GetSize()) return false;
    return Named(sub) && m_categories.Get(static_cast<int>(target));
}

// The offset counts slots from the named category: with five categories, index 2 and offset 1
// return slot 3, while offset 3 gives target 5 and null. An empty target slot also comes back as
// null.
eAnimationTransitionCategory* eAnimationTransitionTable::GetSubObject(SubHandle sub, int offset) const {
    if (offset < 0) return nullptr;
    const long long target = static_cast<long long>(sub.GetIndex()) + offset;
    if (target >= m_categories.GetSize() || !Named(sub)) return nullptr;
    return m_categories.Get(static_cast<int>(target));
}

// --- eAnimationTransitionTableGroup ---------------------------------------------------------

eAnimationTransitionTableGroup::~eAnimationTransitionTableGroup() {}
