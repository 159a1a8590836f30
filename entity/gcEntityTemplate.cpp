// Entity templates: their data block, their lookups and the spawning of run-time
// instances into one memory block each.
#include "entity/gcEntityTemplate.h"

#include "core/cBlockReaders.h"
#include "core/cDynamicMemAllocator.h"
#include "core/cManager.h"
#include "core/cRandom.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"
#include "scene/eGeomTemplate.h"
#include "script/gcNamedSet.h"
#include "script/gcStateMachine.h"

// Loads, resets, copies and searches the data that entities of one kind share, and spawns and
// frees those entities. Read fills the fields from a versioned block and ends in Reset, which
// prepares the value sets and controllers and sizes or drops the default relationships. Lookups
// take two steps: an enumeration selects a set, the entry's index selects a slot, and -1 marks a
// missing part. Entities index their own value lists by the same set numbers, so the order of the
// sets matters beyond this class. CreateDynamicInstance builds an entity at the start of its own
// pool block, and FreeDynamicInstance gives up both together.
cDEFINE_TYPE(gcEntityTemplate, cObject, 142, "Entity Template", "EntityTemplates", "et", 4, cType::kExternal);
cDEFINE_TYPE(gcEntityTemplateGroup, cGroup, 143, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcEntityTemplate::Type()));

// --- Relationship tables ---------------------------------------------------------------------

cHandle gcRelationshipTable::Get(int set, int slot) const {
    // Rows differ in length, so the slot is checked against its own row. A slot that was never
    // bound and one outside the table both come back as a null handle.
    if (set < 0 || set >= m_rows.GetSize()) return cHandle();
    const cArray<cHandle>& row = m_rows[set];
    return slot >= 0 && slot < row.GetSize() ? row[slot] : cHandle();
}

// Grows only what the slot needs. On an empty table, Set(2, 5, h) makes three rows, of which row 2
// gets six slots and rows 0 and 1 stay empty. Negative indices are refused before anything is
// resized.
bool gcRelationshipTable::Set(int set, int slot, const cHandle& handle) {
    // Slots are entry indices: the low 16 bits of a sub-handle.
    if (set < 0 || slot < 0 || slot > 0xFFFF) return false;
    if (set >= m_rows.GetSize() && !m_rows.SetSize(set + 1, cArray<cHandle>())) return false;
    cArray<cHandle>& row = m_rows[set];
    // When this growth fails, rows added just above remain, but they are empty and read as
    // unbound.
    if (slot >= row.GetSize() && !row.SetSize(slot + 1, cHandle())) return false;
    row[slot] = handle;
    return true;
}

namespace {

// The place of the entry in its enumeration, -1 when it names none.
int TemplateEntrySlot(const gcEnumEntryPair& entry) { return entry.GetSubObjectIndex(0); }

// Compares resolved enumeration pointers, and the first match wins. The null test comes first
// because a handle in the list that does not resolve also yields null and would otherwise match a
// missing enumeration.
int FindSetIndex(const cArray<cHandleT<cEnumeration>>& sets, const cEnumeration* e) {
    if (!e) return -1;
    for (int i = 0; i < sets.GetSize(); ++i)
        if (sets[i].Get() == e) return i;
    return -1;
}

// Same search for sets that own their values. The array may hold null elements, so each is tested
// before its enumeration is read.
int FindFloatSetIndex(const cBaseArrayT<gcFloatSet>& sets, const cEnumeration* e) {
    if (!e) return -1;
    for (int i = 0; i < sets.GetSize(); ++i)
        if (sets[i] && sets[i]->m_enumeration.Get() == e) return i;
    return -1;
}

// Enumeration handles as the template stores them: an s32 count and the records.
void ReadEnumerationList(cReadBlock& block, cArray<cHandleT<cEnumeration>>& list) { block.Read(list); }

}  // namespace

// --- Templates -------------------------------------------------------------------------------

gcEntityTemplate::gcEntityTemplate(cBase* owner)
    : cObject(owner),
      m_geomConfigs(this),
      m_soundConfigs(this),
      m_rumbleConfigs(this),
      m_controllerTemplates(this),
      m_partialControllerTemplates(this),
      m_constantSets(this),
      m_variableSets(this) {}

gcEntityTemplate::~gcEntityTemplate() {}

// The order of the reads is the file format: a field added or moved here needs a new version
// number and a test on it. Fields newer than the version being read are not touched, except the
// timer sets, which are emptied.
bool gcEntityTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 22);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so the base class reads nothing from a block of an unsupported
    // version. Both failures skip the rest of the block, which leaves the file positioned for
    // whatever follows it.
    if (version < 16 || version > 22 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nFlags);
    m_geomTemplate.Read(block);
    m_geomConfigs.Read(block);
    m_controllerTemplates.Read(block);
    m_partialControllerTemplates.Read(block);
    m_constantSets.Read(block);
    m_variableSets.Read(block);
    ReadEnumerationList(block, m_timeSinceSets);
    if (version >= 20)
        ReadEnumerationList(block, m_timerSets);
    else
        m_timerSets.RemoveAll();
    m_soundConfigs.Read(block);
    m_rumbleConfigs.Read(block);
    ReadEnumerationList(block, m_relationshipSets);
    int count = 0;
    if (block.ReadCount(count, 8)) {
        // A count that cannot be allocated marks the block as damaged, so the shared test at the
        // end makes the whole read fail.
        if (!m_categories.SetSize(count, gcEnumEntryPair())) {
            block.MarkDamaged();
        } else {
            for (int i = 0; i < count && !block.IsDamaged(); ++i) m_categories[i].Read(block);
        }
    }
    block.Read(m_nInstanceBlockSize);
    m_attachNode.Read(block);
    m_secondNode.Read(block);
    // Version 16 carries one byte here and four more after the network mode that are not kept.
    // They must still be stepped over, or every later field would be read from the wrong place.
    if (version == 16) block.SkipBytes(1);
    block.Read(m_nNetworkMode);
    // Modes 2 and 5 meant "local" before version 21.
    if (version <= 20 && (m_nNetworkMode == 2 || m_nNetworkMode == 5)) m_nNetworkMode = kNetworkLocal;
    if (version == 16) block.SkipBytes(4);
    block.Read(m_defaults.Rows());
    if (version >= 17) m_stateMachine.Read(block);
    if (version >= 18) m_defaultPrimaryController.Read(block);
    if (version >= 19) block.Read(m_nColor);
    // Damage is tested once, after the last field. On failure the fields read so far keep their
    // new values and Reset does not run, so the template must not be used as if it were loaded.
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    Reset(pool, false);
    return true;
}

// Runs at the end of a successful Read, and relies on the flags, the relationship sets and the
// default rows being in place already. The second argument has no effect.
void gcEntityTemplate::Reset(cMemPool* pool, bool) {
    m_constantSets.Reset(pool);
    m_variableSets.Reset(pool);
    m_controllerTemplates.Reset(pool);
    m_partialControllerTemplates.Reset(pool);
    cArray<cArray<cHandle>>& rows = m_defaults.Rows();
    // Without this flag the template keeps no default relationships: rows that were just read, or
    // set earlier through SetDefaultRelationship, are dropped here.
    if (!(m_nFlags & kSizeDefaultRelationships)) {
        rows.RemoveAll();
        return;
    }
    if (!rows.SetSize(m_relationshipSets.GetSize(), cArray<cHandle>())) return;
    for (int i = 0; i < m_relationshipSets.GetSize(); ++i) {
        const cEnumeration* e = m_relationshipSets[i].Get();
        // A row gets one slot per entry only when its enumeration is loaded, since the size is not
        // known before that. Other rows are left as they are, which is harmless to readers because
        // the table returns null past a row's end.
        if (e && e->IsLoaded() && !e->DidLoadFail()) rows[i].SetSize(e->GetSize(), cHandle());
    }
}

// Reports whatever this template refers to, by handle or through the objects it owns. The base
// class gets the caller's `from`; everything below is reported with this template as the referrer.
// A new handle or owned array in the class has to be added here too.
void gcEntityTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                       void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_geomTemplate, mask, this, callback, user, options);
    cVisitReference(m_stateMachine, mask, this, callback, user, options);
    cVisitReference(m_defaultPrimaryController.GetHandle(), mask, this, callback, user, options);
    // Owned objects are not reported as references themselves; the visit goes down into them so
    // that they report their own. Null elements are skipped.
    auto visitArray = [&](cBaseArray& a) {
        for (int i = 0; i < a.GetSize(); ++i)
            if (a[i]) a[i]->VisitReferences(mask, this, callback, user, options);
    };
    visitArray(m_geomConfigs);
    visitArray(m_soundConfigs);
    visitArray(m_rumbleConfigs);
    visitArray(m_controllerTemplates);
    visitArray(m_partialControllerTemplates);
    visitArray(m_constantSets);
    visitArray(m_variableSets);
    for (int i = 0; i < m_timeSinceSets.GetSize(); ++i)
        cVisitReference(m_timeSinceSets[i], mask, this, callback, user, options);
    for (int i = 0; i < m_timerSets.GetSize(); ++i) cVisitReference(m_timerSets[i], mask, this, callback, user, options);
    for (int i = 0; i < m_relationshipSets.GetSize(); ++i)
        cVisitReference(m_relationshipSets[i], mask, this, callback, user, options);
    for (int i = 0; i < m_categories.GetSize(); ++i)
        cVisitReference(m_categories[i].GetHandle(), mask, this, callback, user, options);
    const cArray<cArray<cHandle>>& rows = m_defaults.Rows();
    for (int i = 0; i < rows.GetSize(); ++i)
        for (int j = 0; j < rows[i].GetSize(); ++j) cVisitReference(rows[i][j], mask, this, callback, user, options);
}

// Copies field by field, so a new member must be added to this list. A source of another type, a
// null source and the template itself leave everything unchanged.
void gcEntityTemplate::AssignCopy(const cBase* source) {
    const gcEntityTemplate* other = dcast<const gcEntityTemplate*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_stateMachine = other->m_stateMachine;
    m_nInstanceBlockSize = other->m_nInstanceBlockSize;
    m_geomTemplate = other->m_geomTemplate;
    m_geomConfigs = other->m_geomConfigs;
    m_soundConfigs = other->m_soundConfigs;
    m_rumbleConfigs = other->m_rumbleConfigs;
    m_nColor = other->m_nColor;
    m_defaultPrimaryController = other->m_defaultPrimaryController;
    m_controllerTemplates = other->m_controllerTemplates;
    m_partialControllerTemplates = other->m_partialControllerTemplates;
    m_nFlags = other->m_nFlags;
    m_constantSets = other->m_constantSets;
    m_variableSets = other->m_variableSets;
    m_timeSinceSets = other->m_timeSinceSets;
    m_timerSets = other->m_timerSets;
    m_relationshipSets = other->m_relationshipSets;
    m_categories = other->m_categories;
    m_defaults = other->m_defaults;
    m_attachNode = other->m_attachNode;
    m_secondNode = other->m_secondNode;
    m_nNetworkMode = other->m_nNetworkMode;
}

// --- Lookups ---------------------------------------------------------------------------------

int gcEntityTemplate::FindPrimaryController(const gcEnumEntryPair& entry) const {
    // The returned index is also the one an entity uses to select among its own controllers. Null
    // elements are passed over but still count, so indices stay equal to places in the array.
    for (int i = 0; i < m_controllerTemplates.GetSize(); ++i)
        if (m_controllerTemplates[i] && m_controllerTemplates[i]->m_name == entry) return i;
    return -1;
}

int gcEntityTemplate::FindConstantsIndex(const cHandleT<cEnumeration>& set) const {
    return FindFloatSetIndex(m_constantSets, set.Get());
}
int gcEntityTemplate::FindVariablesIndex(const cHandleT<cEnumeration>& set) const {
    return FindFloatSetIndex(m_variableSets, set.Get());
}
int gcEntityTemplate::FindTimeSinceSetIndex(const cHandleT<cEnumeration>& set) const {
    return FindSetIndex(m_timeSinceSets, set.Get());
}
int gcEntityTemplate::FindTimerSetIndex(const cHandleT<cEnumeration>& set) const {
    return FindSetIndex(m_timerSets, set.Get());
}
int gcEntityTemplate::FindRelationshipSetIndex(const cEnumeration* set) const {
    return FindSetIndex(m_relationshipSets, set);
}

bool gcEntityTemplate::FindConstant(const gcEnumEntryPair& entry, bool, int* set, int* slot) const {
    *set = FindFloatSetIndex(m_constantSets, entry.Get());
    *slot = *set >= 0 ? TemplateEntrySlot(entry) : -1;
    // The set can be found while the slot is not. The outputs then hold a valid set and -1, and
    // the result is false.
    return *set >= 0 && *slot >= 0;
}

bool gcEntityTemplate::FindVariable(const gcEnumEntryPair& entry, bool, int* set, int* slot) const {
    *set = FindFloatSetIndex(m_variableSets, entry.Get());
    *slot = *set >= 0 ? TemplateEntrySlot(entry) : -1;
    // A set whose values stop short of its enumeration has no slot there: the
    // entity's list is only as long as the values.
    if (*set >= 0 && *slot >= m_variableSets[*set]->GetSize()) *slot = -1;
    return *set >= 0 && *slot >= 0;
}

bool gcEntityTemplate::FindRelationshipSet(const gcEnumEntryPair& entry, bool, int* set, int* slot) const {
    *set = FindRelationshipSetIndex(entry.Get());
    *slot = *set >= 0 ? TemplateEntrySlot(entry) : -1;
    return *set >= 0 && *slot >= 0;
}

float gcEntityTemplate::GetConstant(const gcEnumEntryPair& entry) const {
    int set = -1, slot = -1;
    // A missing constant reads as 0, which the caller cannot tell from a stored 0. FindConstant
    // makes that distinction.
    if (!FindConstant(entry, false, &set, &slot)) return 0.0f;
    return m_constantSets[set]->Get(slot);
}

float gcEntityTemplate::GetVariable(const gcEnumEntryPair& entry) const {
    int set = -1, slot = -1;
    if (!FindVariable(entry, false, &set, &slot)) return 0.0f;
    return m_variableSets[set]->Get(slot);
}

bool gcEntityTemplate::HasCategory(const gcEnumEntryPair& category) const {
    // An entry must be named in full: an enumeration alone, with no entry, is never a category of
    // the template.
    if (!category.Get() || category.GetSubHandle().IsNull()) return false;
    for (int i = 0; i < m_categories.GetSize(); ++i)
        if (m_categories[i] == category) return true;
    return false;
}

// The count comes from the enumeration and not from the table row. A set with five entries has
// five slots even when no default has been bound, and an enumeration that does not resolve has
// none.
int gcEntityTemplate::GetNumSlots(int set) const {
    if (set < 0 || set >= m_relationshipSets.GetSize()) return 0;
    const cEnumeration* e = m_relationshipSets[set].Get();
    return e ? e->GetSize() : 0;
}

int gcEntityTemplate::GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const {
    const int index = FindRelationshipSetIndex(set);
    if (index < 0) return 0;
    // `out` needs room for the smaller of `max` and the slot count. With five slots and max 3,
    // slots 0 to 2 are written and 3 is returned; unbound slots are written as null.
    return gcGatherRelationships(GetNumSlots(index), max, out, [&](int i) { return GetRelationship(index, i); });
}

// Appends, so the indices of existing sets stay valid. No row is made in the defaults yet; the
// first SetDefaultRelationship for the set grows the table. Adding the same enumeration twice
// gives a second set that lookups never reach, as they stop at the first.
int gcEntityTemplate::AddRelationshipSet(const cEnumeration* set) {
    const int index = m_relationshipSets.GetSize();
    return m_relationshipSets.InsertAt(index, cHandleT<cEnumeration>(set)) ? index : -1;
}

bool gcEntityTemplate::SetDefaultRelationship(int set, int slot, const cObject* object) {
    if (set < 0 || set >= m_relationshipSets.GetSize()) return false;
    return m_defaults.Set(set, slot, cHandle(object));
}

// --- Spawning --------------------------------------------------------------------------------

gcEntity* gcEntityTemplate::CreateDynamicInstance(const cGUID& guid, const gcInitialState& initialState,
                                                  int clientId, const cHandleT<gcEntity>& originator) {
    // The limit is tested before any memory is taken, so a full list costs nothing to refuse.
    if (gcEntity::s_nActiveEntities >= gcEntity::kMaxActiveEntities) return nullptr;
    cMemPool* pool = gcEntityHooks::DynamicInstancesPool();
    if (!pool) return nullptr;
    gcEntity* entity = nullptr;
    void* refused = nullptr;
    {
        // The block stays open to the end of this inner scope, so the entity's construction and
        // its OnSpawned call both happen inside it. Cleanup waits until the scope has closed,
        // because it opens a block again over the same memory.
        cMemBlockAllocation block(pool, m_nInstanceBlockSize, 16, false);
        if (!block.GetMemory()) return nullptr;
        // The size comes from data: a block that cannot hold the entity itself at its
        // start would put it elsewhere, where freeing the block cannot reach it.
        if (static_cast<unsigned long>(m_nInstanceBlockSize) < sizeof(gcEntity) + 16) {
            refused = block.GetMemory();
        } else {
            // The entity has to be the first thing placed in the block, since FreeDynamicInstance
            // uses the entity's address as the block's address. One that landed elsewhere is
            // deleted at once and the empty block is noted for release.
            entity = static_cast<gcEntity*>(gcEntity::New(pool, this));
            if (entity && static_cast<void*>(entity) != block.GetMemory()) {
                delete entity;
                entity = nullptr;
            }
            if (!entity) refused = block.GetMemory();
        }
        if (entity) {
            cGUID g = guid;
            if (g.IsNull()) {
                // Drawn in separate statements because C++ does not fix the order in which
                // arguments are evaluated. The same random sequence therefore gives the same
                // identifier with any compiler.
                const unsigned int a = cRand();
                const unsigned int b = cRand();
                g = cGUID(a, b);
            }
            entity->SetGUID(g);
            entity->SetSpawner(originator.Get());
            // The identifier and the spawner are set before the entity is registered. When
            // registration fails, `entity` stays set and `refused` stays null, which leads to the
            // last cleanup step below.
            if (!cManager::Add(entity)) {
                refused = nullptr;
            } else {
                // OnSpawned runs only for a registered entity, so a failed spawn never reaches it.
                entity->OnSpawned(cHandleT<gcEntityTemplate>(this), pool, true, initialState, clientId);
                return entity;
            }
        }
    }
    // Two kinds of failure arrive here: a block with no entity in it, released directly, and an
    // entity that could not be registered, which must be destroyed before its block goes.
    if (refused) {
        // Reopened over its own memory, the block goes back to the pool on closing.
        cMemBlockAllocation over(refused, false);
        return nullptr;
    }
    FreeDynamicInstance(entity);
    return nullptr;
}

// Takes only entities that sit at the start of their own block, as CreateDynamicInstance makes
// them. Null is accepted and ignored.
void gcEntityTemplate::FreeDynamicInstance(gcEntity* entity) {
    if (!entity) return;
    // Opened before the delete and closed after it, when the function returns, so the destructor
    // still runs inside the entity's block and the memory goes last.
    cMemBlockAllocation block(entity, false);
    delete entity;
}
