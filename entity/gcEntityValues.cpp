// Per-instance values of an entity keyed by enumeration entries (variables,
// time-since stamps, timers, relationships), its categories, and the selection of
// its primary and partial controllers.
#include "entity/gcEntity.h"

#include "core/cDynamicMemAllocator.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcEntityAttack.h"
#include "script/gcNamedSet.h"

namespace {

// Reads and writes the values one entity keeps for the entries of its template's enumerations,
// answers category questions, and switches its controllers. The template supplies set and slot
// numbers, and the entity holds the values under those numbers in its own lists, so without a
// template the lookups find nothing. Failed lookups give -1, which the accessors turn into null,
// zero or no action. Relationships are overrides laid over the template's defaults. Writes that
// need later work also raise a request bit on the entity, as setting a timer or activating a
// partial controller does.
int EntitySlot(const gcEnumEntryPair& entry) { return entry.GetSubObjectIndex(0); }

// The set of the entry's enumeration among `sets` and the entry's slot; -1 when
// either is missing.
bool FindInSets(const cArray<cHandleT<cEnumeration>>* sets, const gcEnumEntryPair& entry, int* set, int* slot) {
    *set = -1;
    *slot = -1;
    // A null enumeration is refused here, because an unresolved handle in the list is also null
    // and would compare equal to it.
    const cEnumeration* e = entry.Get();
    if (!sets || !e) return false;
    for (int i = 0; i < sets->GetSize(); ++i) {
        if ((*sets)[i].Get() != e) continue;
        *set = i;
        *slot = EntitySlot(entry);
        // The search ends at the first set with this enumeration even when the entry has no slot
        // in it. The set index is then valid, the slot is -1 and the result is false.
        return *slot >= 0;
    }
    return false;
}

// The one bounds check for stamps and timers. Callers ignore the result of the lookup and pass its
// indices straight in: -1 gives null here, and so does a slot beyond a list shorter than its
// enumeration.
cTimeValue* ValueAt(cArray<cArray<cTimeValue>>& lists, int set, int slot) {
    if (set < 0 || set >= lists.GetSize() || slot < 0 || slot >= lists[set].GetSize()) return nullptr;
    return &lists[set][slot];
}

}  // namespace

bool gcEntity::FindVariable(const gcEnumEntryPair& entry, bool validate, int* set, int* slot) const {
    // The template limits the slot to the initial values of the set, so an entry beyond them
    // counts as not found even though the enumeration has it.
    if (const gcEntityTemplate* t = GetTemplate()) return t->FindVariable(entry, validate, set, slot);
    *set = *slot = -1;
    return false;
}

bool gcEntity::FindTimeSinceSet(const gcEnumEntryPair& entry, bool, int* set, int* slot) const {
    const gcEntityTemplate* t = GetTemplate();
    return FindInSets(t ? &t->m_timeSinceSets : nullptr, entry, set, slot);
}

bool gcEntity::FindTimerSet(const gcEnumEntryPair& entry, bool, int* set, int* slot) const {
    const gcEntityTemplate* t = GetTemplate();
    return FindInSets(t ? &t->m_timerSets : nullptr, entry, set, slot);
}

bool gcEntity::FindRelationshipSet(const gcEnumEntryPair& entry, bool validate, int* set, int* slot) const {
    if (const gcEntityTemplate* t = GetTemplate()) return t->FindRelationshipSet(entry, validate, set, slot);
    *set = -1;
    *slot = -1;
    return false;
}

bool gcEntity::HasVariables(const cHandleT<cEnumeration>& set) const {
    const gcEntityTemplate* t = GetTemplate();
    return t && t->HasVariables(set);
}
bool gcEntity::HasTimeSinceSet(const cHandleT<cEnumeration>& set) const {
    const gcEntityTemplate* t = GetTemplate();
    return t && t->FindTimeSinceSetIndex(set) >= 0;
}
bool gcEntity::HasTimerSet(const cHandleT<cEnumeration>& set) const {
    const gcEntityTemplate* t = GetTemplate();
    return t && t->FindTimerSetIndex(set) >= 0;
}
bool gcEntity::HasRelationshipSet(const cHandleT<cEnumeration>& set) const {
    const gcEntityTemplate* t = GetTemplate();
    return t && t->HasRelationshipSet(set);
}

// Stores the moment and not the duration, so the value grows without being updated. At update time
// 5000, setting 200 stores 4800; at update time 5300, GetTimeSince returns 500. An unknown entry
// is ignored.
void gcEntity::SetTimeSince(const gcEnumEntryPair& entry, cTimeValue t) {
    int set = -1, slot = -1;
    FindTimeSinceSet(entry, false, &set, &slot);
    if (cTimeValue* v = ValueAt(m_timeSince, set, slot)) *v = static_cast<int>(s_updateTime) - static_cast<int>(t);
}

cTimeValue gcEntity::GetTimeSince(const gcEnumEntryPair& entry) const {
    int set = -1, slot = -1;
    FindTimeSinceSet(entry, false, &set, &slot);
    // The cast only lets the const and non-const callers share ValueAt; nothing is written through
    // the pointer.
    const cTimeValue* v = ValueAt(const_cast<cArray<cArray<cTimeValue>>&>(m_timeSince), set, slot);
    // An entry the entity does not have reads as 0, the same as a stamp made at the current update
    // time.
    return v ? cTimeValue(static_cast<int>(s_updateTime) - static_cast<int>(*v)) : cTimeValue(0);
}

// Unlike the time-since stamps, a timer is kept as the plain value given.
void gcEntity::SetTimer(const gcEnumEntryPair& entry, cTimeValue t) {
    int set = -1, slot = -1;
    FindTimerSet(entry, false, &set, &slot);
    if (cTimeValue* v = ValueAt(m_timers, set, slot)) {
        *v = t;
        // Raised only when a value was really stored, so setting an unknown timer asks for no
        // update.
        m_nUpdateRequests |= kUpdateTimers;
    }
}

cTimeValue gcEntity::GetTimer(const gcEnumEntryPair& entry) const {
    int set = -1, slot = -1;
    FindTimerSet(entry, false, &set, &slot);
    const cTimeValue* v = ValueAt(const_cast<cArray<cArray<cTimeValue>>&>(m_timers), set, slot);
    return v ? *v : cTimeValue(0);
}

// --- Relationships ---------------------------------------------------------------------------

cObject* gcEntity::GetRelationship(int set, int slot) const {
    const gcEntityTemplate* t = GetTemplate();
    // The template is required even when the entity has an override of its own.
    if (!t || set < 0 || slot < 0) return nullptr;
    // An override that does not resolve falls back to the template.
    if (cObject* bound = m_relationships.Get(set, slot).Get()) return bound;
    return t->GetRelationship(set, slot);
}

cObject* gcEntity::GetRelationship(const gcEnumEntryPair& entry) const {
    int set = -1;
    int slot = -1;
    if (!FindRelationshipSet(entry, true, &set, &slot)) return nullptr;
    return GetRelationship(set, slot);
}

int gcEntity::GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const {
    const gcEntityTemplate* t = GetTemplate();
    const int index = t ? t->FindRelationshipSetIndex(set) : -1;
    if (index < 0) return 0;
    // The slot count is the template's, but each slot is read through the entity, so overrides and
    // defaults come out mixed in slot order. Slots with neither are written as null.
    return gcGatherRelationships(t->GetNumSlots(index), max, out, [&](int i) { return GetRelationship(index, i); });
}

bool gcEntity::SetRelationship(int set, int slot, const cHandle& handle) {
    const gcEntityTemplate* t = GetTemplate();
    // GetNumSlots gives 0 for a set that does not exist, so this one test also rejects a bad set
    // index. The entity's table grows only on its first override in a row, and the template's
    // defaults are not changed.
    if (!t || slot < 0 || slot >= t->GetNumSlots(set)) return false;
    return m_relationships.Set(set, slot, handle);
}

// --- Categories ------------------------------------------------------------------------------

bool gcEntity::HasCategory(const gcEnumEntryPair& category) const {
    const gcEntityTemplate* t = GetTemplate();
    return t && t->HasCategory(category);
}

bool gcEntity::HasAnyCategory(int n, const gcEnumEntryPair* list) const {
    const gcEntityTemplate* t = GetTemplate();
    // An empty list matches nothing here, and HasAllCategories treats it the same way.
    if (n <= 0 || !t || !list) return false;
    for (int i = 0; i < t->m_categories.GetSize(); ++i)
        for (int k = 0; k < n; ++k)
            if (t->m_categories[i] == list[k]) return true;
    return false;
}

// Counts the template's categories that occur in the list and succeeds at n. For template
// categories A, B, C and the list C, A, the count is 1 after A, still 1 after B and 2 after C,
// which gives true. Counting only works when neither side repeats an entry.
bool gcEntity::HasAllCategories(int n, const gcEnumEntryPair* list) const {
    const gcEntityTemplate* t = GetTemplate();
    if (n <= 0 || !t || !list) return false;
    int found = 0;
    for (int i = 0; i < t->m_categories.GetSize(); ++i) {
        for (int k = 0; k < n; ++k) {
            if (!(t->m_categories[i] == list[k])) continue;
            if (++found >= n) return true;
            // One template category counts once at most, so the inner search stops at its first
            // match.
            break;
        }
    }
    return false;
}

// --- Controllers -----------------------------------------------------------------------------

gcEntityController* gcEntity::GetController(int i) const {
    return i >= 0 && i < m_controllers.GetSize() ? m_controllers[i] : nullptr;
}

gcPartialEntityController* gcEntity::GetPartialControllerAt(int i) const {
    return i >= 0 && i < m_partialControllers.GetSize() ? m_partialControllers[i] : nullptr;
}

// An index of -1 means that no primary controller is selected, and GetController turns it into
// null.
gcEntityController* gcEntity::GetPrimaryController() const { return GetController(m_nPrimaryController); }

void gcEntity::SetMeshState(int state) {
    // An unchanged state returns before the entity's memory block is opened.
    if (state == m_model.GetMeshState()) return;
    // Must stay alive across the call below: the model changes its state while the entity's own
    // block is open.
    cMemBlockAllocation scope(this, false, true);
    m_model.SetMeshState(state);
}

// Accepts -1 for none or the index of an existing controller. The current index, one out of range
// and one with a null controller are ignored, with no callbacks.
void gcEntity::SetPrimaryController(int index) {
    if (index == m_nPrimaryController || index >= m_controllers.GetSize()) return;
    if (index >= 0 && !m_controllers[index]) return;
    if (index < -1) return;
    // The old controller is told while it is still the primary one, and the new one after the
    // index has changed, so each sees itself as primary during its own callback.
    if (gcEntityController* old = GetPrimaryController()) old->OnDeselected();
    m_nPrimaryController = static_cast<int8_t>(index);
    if (gcEntityController* now = GetPrimaryController()) now->OnSelected();
    SetNeedsPostPhysicsMove();
}

void gcEntity::SetPrimaryController(const gcEnumEntryPair& entry) {
    const gcEntityTemplate* t = GetTemplate();
    if (!t) return;
    // An entry the template does not know also gives -1, so asking for an unknown controller
    // deselects the current one just as an empty entry does.
    SetPrimaryController(entry.IsEmpty() ? -1 : t->FindPrimaryController(entry));
}

gcEnumEntryPair gcEntity::GetPrimaryControllerEntry() const {
    const gcEntityController* c = GetPrimaryController();
    if (!GetTemplate() || !c || !c->GetTemplate()) return gcEnumEntryPair();
    return c->GetTemplate()->m_name;
}

gcPartialEntityController* gcEntity::GetPartialController(const gcEnumEntryPair& entry,
                                                          gcPartialEntityController* after, const cType* type,
                                                          bool) const {
    // An empty entry is refused before the whole-enumeration rule below, which would otherwise
    // have no enumeration to compare.
    if (entry.IsEmpty()) return nullptr;
    if (!type) type = gcPartialEntityController::Type();
    int i = 0;
    // Continues behind the previous result. If `after` is no longer in the list, the index runs
    // past the end and the search returns null instead of starting again.
    if (after) {
        while (i < m_partialControllers.GetSize() && m_partialControllers[i] != after) ++i;
        ++i;
    }
    // An entry with an enumeration but no sub-handle matches every partial controller named from
    // that enumeration; a full entry matches only its own name.
    const bool wholeEnumeration = entry.GetSubHandle().IsNull();
    for (; i < m_partialControllers.GetSize(); ++i) {
        gcPartialEntityController* p = m_partialControllers[i];
        if (!p || !p->GetTemplate() || !p->IsA(type)) continue;
        const gcEnumEntryPair& name = p->GetTemplate()->m_name;
        if (name == entry || (wholeEnumeration && name.Get() == entry.Get())) return p;
    }
    return nullptr;
}

// Uses the controller just handled as the cursor for the next search, so one call can reach
// several. Activate must therefore leave that controller in the list, or the loop ends early. With
// no match, no update is requested.
void gcEntity::ActivatePartialController(const gcEnumEntryPair& entry, bool activate, cTimeValue blend) {
    for (gcPartialEntityController* p = GetPartialController(entry, nullptr); p;
         p = GetPartialController(entry, p)) {
        p->Activate(activate, blend);
        m_nUpdateRequests |= kUpdatePartials;
    }
}

gcSubGeomController* gcEntity::GetSubGeomController(int index) const {
    return index >= 0 && index < m_subGeomControllers.GetSize() ? m_subGeomControllers[index] : nullptr;
}

int gcEntity::GetPlayerIndex() const {
    // The entity's own index comes first; only without one is the nearest ancestor that has an
    // index used.
    return m_nPlayerIndex >= 0 ? m_nPlayerIndex : GetPlayerIndex(true);
}

int gcEntity::GetPlayerIndex(bool ancestorsOnly) const {
    // False gives the entity's own index alone, which may be negative. True leaves the entity
    // itself out and starts at its parent.
    if (!ancestorsOnly) return m_nPlayerIndex;
    // Attachment chains are short; the bound only guards against a loop made by mistake.
    const gcEntity* e = m_pParent;
    for (int depth = 0; e && depth < 256; ++depth, e = e->m_pParent)
        if (e->m_nPlayerIndex >= 0) return e->m_nPlayerIndex;
    return -1;
}

gcPlayer* gcEntity::GetPlayer() const { return gcEntityHooks::Player(GetPlayerIndex()); }

void gcEntity::BeginAttack(const cHandleT<gcEntityAttack>& attack) {
    // Without an attack state the call does nothing, and the final request is not raised either.
    if (!m_pAttackState) return;
    m_pAttackState->Begin(this, attack);
    m_nFinalRequests |= kFinalAttack;
}

void gcEntity::EndAttack() {
    // Only the attack state is told. The request bit raised by BeginAttack is left as it is.
    if (m_pAttackState) m_pAttackState->End();
}
