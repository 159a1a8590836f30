// Entity selection: primary codes, hierarchy steps, the relationship to follow and
// the relationship and category queries.
#include "entity/gcDesiredEntity.h"

#include "entity/gcEntity.h"
#include "entity/gcEntityHooks.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"

// Works out which entity a script means, afresh at each call, from codes and references read from
// a file. The selection helper turns a primary code into an entity, using the current event's
// parameters and stack where the code needs them, then takes up to two hierarchy steps from it.
// The selector may then follow one relationship from the result, or let a source relationship
// replace the whole path. The relationship and category queries start from a validated Get and
// answer false or 0 when it finds no entity.
cDEFINE_TYPE(gcDesiredEntity, gcDesiredObject, 301, "Desired Entity", nullptr, nullptr, 4, 0);

// --- Selection -------------------------------------------------------------------------------

namespace {

gcEntity* PlayerEntity(int index) { return gcEntityHooks::PlayerEntity(index); }

// The player whose index is the local, truncated toward zero (0 without a run).
gcEntity* PlayerByLocal(int local) {
    // A local of 1.9 picks player 1 and -0.5 picks player 0. Without stack data the index falls
    // back to 0, whereas the loop and temporary object codes give null in that case.
    const gcEventStackData* data = gcEvent::GetCurStackData();
    return PlayerEntity(data ? gcTruncate(data->m_fLocals[local]) : 0);
}

gcEntity* ContextObject(cBase* object) { return dcast<gcEntity*>(object); }

}  // namespace

gcEntity* gcDesiredEntityHelper::GetPrimary() const {
    const int primary = m_primary;
    const gcEventParams* params = gcEvent::GetCurParams();
    const gcEventStackData* data = gcEvent::GetCurStackData();
    switch (primary) {
        case 1: case 2: case 3: case 4:
            // Participants come from the event's parameters, not its stack data, so either source
            // can be missing without affecting codes that use the other.
            return params ? ContextObject(params->m_pParticipants[primary - kParticipant1]) : nullptr;
        case 5: case 6: case 7: case 8:
            return PlayerEntity(primary - kPlayer0);
        case kNamed:
            return m_named.Get();
        case kLoopObject:
            return data ? ContextObject(data->m_pLoopObject) : nullptr;
        case kTempObject0: case kTempObject1:
            return data ? ContextObject(data->m_pTempObjects[primary - kTempObject0]) : nullptr;
        case 13: case 14: case 15:
            return PlayerByLocal(primary - kPlayerByLocal0);
        case 16: case 17: case 18:
            // The temporary object codes are not contiguous, as 13 to 15 lie between the two
            // groups. The + 2 carries the index on in the same array: with kTempObject2 at 16,
            // codes 16, 17 and 18 read entries 2, 3 and 4. The + 3 below does the same for the
            // player locals.
            return data ? ContextObject(data->m_pTempObjects[primary - kTempObject2 + 2]) : nullptr;
        case 19: case 20:
            return PlayerByLocal(primary - kPlayerByLocal3 + 3);
        case kManager:
            return gcEntityHooks::MapManagerEntity();
        default:
            return nullptr;
    }
}

gcEntity* gcDesiredEntityHelper::Get(bool validate) const {
    gcEntity* entity = GetPrimary();
    if (!entity) return nullptr;
    // Validation is applied to the primary before any step and may itself yield null, hence the
    // second test of entity below.
    if (validate) entity = Validate(entity);
    if (m_first == kNoStep || !entity) return entity;
    entity = GetRelative(m_first, entity, validate);
    // The second step starts from the result of the first and counts only when a first step is
    // set. With kAttachParent then kSpawner the result is the spawner of the attach parent;
    // without a parent it is null and the second step is not tried.
    if (m_second != kNoStep && entity) entity = GetRelative(m_second, entity, validate);
    return entity;
}

gcEntity* gcDesiredEntityHelper::GetRelative(int step, gcEntity* entity, bool) {
    if (!entity) return nullptr;
    switch (step) {
        case kAttachParent: return entity->GetAttachParent();
        case kSpawner: return entity->GetSpawner();
        // A step code other than these two leaves the entity as it is instead of failing.
        default: return entity;
    }
}

bool gcDesiredEntityHelper::Read(cReadBlock& outer) {
    // The helper has a block of its own inside the selector's, opened on the same file. The order
    // of the reads below is the stored layout.
    cReadBlock block(*outer.GetFile(), 2);
    gcReadS8(block, m_primary);
    gcReadS8(block, m_first);
    gcReadS8(block, m_second);
    m_named.Read(block);
    return !block.IsDamaged();
}

void gcDesiredEntityHelper::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) const {
    // Only the named entity is a stored reference; the primary and step codes are plain numbers
    // resolved in Get.
    cVisitReference(m_named, mask, from, callback, user, options);
}

// --- The selector ----------------------------------------------------------------------------

gcDesiredEntity& gcDesiredEntity::operator=(const gcDesiredEntity& other) {
    // AssignCopy goes through this operator as well, so a member added to the class has to be
    // copied here to survive either path.
    if (&other == this) return *this;
    AssignSelector(other);
    m_selection = other.m_selection;
    m_follow = other.m_follow;
    return *this;
}

void gcDesiredEntity::AssignCopy(const cBase* source) {
    if (const gcDesiredEntity* other = dcast<const gcDesiredEntity*>(source)) *this = *other;
}

bool gcDesiredEntity::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    if (!ReadSelectorBlock(block, 3, 3, file, pool)) return false;
    // Both parts are read before their results are combined, so a failed selection does not keep
    // m_follow from being read.
    const bool selection = m_selection.Read(block);
    const bool follow = m_follow.Read(file, pool);
    return selection && follow && !block.IsDamaged();
}

void gcDesiredEntity::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcDesiredObject::VisitReferences(mask, from, callback, user, options);
    // The members are reported with this selector as the holder, while the base call above passes
    // on the caller's from.
    m_selection.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_follow, mask, this, callback, user, options);
}

gcEntity* gcDesiredEntity::Get(bool validate) const {
    // A source relationship takes over completely: its result is returned even when null, and
    // neither m_selection nor m_follow is consulted.
    if (const gcObjectRelationship* source = m_source.Get())
        return dcast<gcEntity*>(source->Get(validate, gcEntity::Type()));
    gcEntity* entity = m_selection.Get(validate);
    if (!entity) return nullptr;
    gcEnumEntryPair follow;
    m_follow.GetSubObject(&follow);
    // Without a relationship to follow, the selected entity is the answer. With one, a related
    // object that is not an entity gives null.
    if (!follow.Get()) return entity;
    return dcast<gcEntity*>(entity->GetRelationship(follow));
}

gcEntity* gcDesiredEntity::GetLocalOnly(bool validate) const {
    gcEntity* entity = Get(validate);
    return entity && entity->IsLocallyControlled() ? entity : nullptr;
}

bool gcDesiredEntity::HasRelationship(const gcEnumEntryPair& entry, bool exact) const {
    const gcEntity* entity = Get(true);
    // Having the entry's set is enough for the loose query; the exact one also needs an object
    // related under that very entry.
    if (!entity || !entity->HasRelationshipSet(entry.GetHandle())) return false;
    return !exact || entity->GetRelationship(entry) != nullptr;
}

bool gcDesiredEntity::HasCategory(const gcEnumEntryPair& category) const {
    const gcEntity* entity = Get(true);
    return entity && entity->HasCategory(category);
}

int gcDesiredEntity::GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const {
    const gcEntity* entity = Get(true);
    // Without an entity the count is 0 and out is not written, so callers should go by the count.
    return entity ? entity->GetRelationships(set, max, out) : 0;
}
