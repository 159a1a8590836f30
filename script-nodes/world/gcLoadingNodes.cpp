// The map, region-set and object loading actions and the loading value.
#include "script-nodes/world/gcLoadingNodes.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcGame.h"
#include "game/gcLoadingScreen.h"
#include "game/gcMap.h"
#include "game/gcRegion.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script-nodes/world/gcWorldFlowHooks.h"
#include "script/gcScriptUtil.h"
#include "script/gcTableTemplate.h"
#include "script/gcValNumber.h"
#include "script/gcNetAuthority.h"

// Lets scripts start map, region-set and object loads and ask how loading stands. gcDoLoadMap does
// not load by itself: it records the next map in gcGame and, depending on the operation, tells the
// current map to exit. gcDoLoadRegionSet and gcDoObjectLoad pass their requests to the current
// map, gcMap::s_pMap, which may be null. gcValLoading queries the same game, map and background
// loader, so a script can start work with an action and poll it with the value. Map and region-set
// loads need full authority.
cDEFINE_TYPE(gcDoLoadMap, gcAction, 178, "Load Map", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoLoadRegionSet, gcAction, 180, "Load Region Set", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoObjectLoad, gcAction, 586, "Object Load", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValLoading, gcValue, 400, "Loading", nullptr, nullptr, 4, 0);

namespace {

// Flags are stored as one byte, and any nonzero byte counts as true. The byte starts at 0, so a
// read that delivers nothing gives false.
bool ReadLoadFlag(cReadBlock& block) {
    unsigned char b = 0;
    block.Read(b);
    return b != 0;
}

// An old block's stored constant as a number node made in the reader's pool.
gcExpression* MakeLoadNumber(cMemPool* pool, cBase* owner, float value) {
    // The node is constructed in place in memory from the reader's pool, like other objects made
    // while reading. If the allocation fails the caller gets null and its value stays empty.
    void* p = cBase::AllocObject(pool, sizeof(gcValNumber), alignof(gcValNumber));
    return p ? ::new (p) gcValNumber(owner, value) : nullptr;
}

// The integer of a value; `none` when it holds no expression.
int LoadIndexOr(const gcDesiredValue& value, int none) { return value.IsEmpty() ? none : gcTruncate(value.Evaluate()); }

// The entry at the value's integer in a list of the game; false without a game or
// outside the list.
template <typename T>
bool LoadListEntry(const cArray<T>& list, const gcDesiredValue& index, T* out) {
    // The index is truncated and then checked: in a list of three entries 2.9 picks the last one
    // and 3 fails. On failure the output keeps its old content.
    const int i = gcTruncate(index.Evaluate());
    if (i < 0 || i >= list.GetSize()) return false;
    *out = list[i];
    return true;
}

// The region set holding the map's two loaded regions; -1 and -1 when none does.
void LoadedRegionSetOf(const gcMap& map, int* group, int* set) {
    cGUIDT<gcRegion> loaded[gcMap::kNumRegionSlots];
    map.GetLoadedRegions(loaded);
    // Both numbers are reset together, so a caller sees either a full pair or -1 and -1.
    if (!map.FindRegionSet(loaded, group, set)) *group = *set = -1;
}

}  // namespace

// --- Load Map ---------------------------------------------------------------------------------
// Version 6 ends with the operation; 7 adds the region-set index, 8 the group before
// it, 9 the keep flag before both. Blocks without a group load group 0.

bool gcDoLoadMap::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 6, 9, [&](cReadBlock& block, unsigned int version) {
        bool ok = true;
        m_bMapByIndex = ReadLoadFlag(block);
        ok = m_mapIndex.Read(block) && ok;
        block.Read(m_map);
        m_bScreenByIndex = ReadLoadFlag(block);
        ok = m_screenIndex.Read(block) && ok;
        block.Read(m_screen);
        block.Read(m_nOperation);
        if (version >= 9) m_bKeepRegionSet = ReadLoadFlag(block);
        if (version >= 8) {
            ok = m_regionGroup.Read(block) && ok;
        } else {
            // An empty group would come out of LoadIndexOr as -1, so old blocks get a real 0 to
            // keep loading from group 0.
            m_regionGroup = MakeLoadNumber(pool, this, 0.0f);
        }
        // A version 6 block leaves the set empty, and Evaluate then passes -1 for it.
        if (version >= 7) ok = m_regionSet.Read(block) && ok;
        return ok;
    });
}

void gcDoLoadMap::AssignCopy(const cBase* source) {
    const gcDoLoadMap* other = dcast<const gcDoLoadMap*>(source);
    // Copying a node onto itself ends here, before any value is assigned from itself.
    if (!other || other == this) return;
    AssignAction(*other);
    m_bMapByIndex = other->m_bMapByIndex;
    m_mapIndex = other->m_mapIndex;
    m_map = other->m_map;
    m_bScreenByIndex = other->m_bScreenByIndex;
    m_screenIndex = other->m_screenIndex;
    m_screen = other->m_screen;
    m_nOperation = other->m_nOperation;
    m_bKeepRegionSet = other->m_bKeepRegionSet;
    m_regionGroup = other->m_regionGroup;
    m_regionSet = other->m_regionSet;
}

void gcDoLoadMap::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                  unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_mapIndex.VisitReferences(mask, this, callback, user, options);
    m_screenIndex.VisitReferences(mask, this, callback, user, options);
    m_regionGroup.VisitReferences(mask, this, callback, user, options);
    m_regionSet.VisitReferences(mask, this, callback, user, options);
}

// Resolves the map, the screen and the region set first and acts only in the switch, so a request
// that fails with 0.0 has changed nothing in the game or the current map.
float gcDoLoadMap::Evaluate() const {
    if (!gcHasFullAuthority()) return 0.0f;
    gcGame* game = gcGame::s_pGame;
    gcMap* current = gcMap::s_pMap;
    const int op = m_nOperation;

    cGUIDT<gcMap> map;
    // The other operations bring their own map: reload takes the current one, the default map
    // comes from the game, and leaving needs none.
    if (op == kLoad || op == kSetNext) {
        if (!m_bMapByIndex) {
            map = m_map;
        } else if (!game || !LoadListEntry(game->GetMaps(), m_mapIndex, &map)) {
            return 0.0f;
        }
    }
    cGUIDT<gcLoadingScreen> screen;
    // Leaving shows no chosen screen, so a bad screen index cannot stop it.
    if (op != kLeave) {
        if (!m_bScreenByIndex) {
            screen = m_screen;
        } else if (op == kReload && m_screenIndex.IsEmpty()) {
            // A reload without a screen of its own keeps the one already asked for.
            if (game) screen = game->GetNextLoadingScreen();
        } else if (!game || !LoadListEntry(game->GetLoadingScreens(), m_screenIndex, &screen)) {
            return 0.0f;
        }
    }
    int group = -1, set = -1;
    // Keeping the region set means finding the pair that matches the regions loaded now, which
    // takes a current map. Without one the action fails, whatever the operation.
    if (m_bKeepRegionSet) {
        if (!current) return 0.0f;
        LoadedRegionSetOf(*current, &group, &set);
    } else {
        // An index without an expression is passed on as -1, not as 0, so "not given" stays
        // distinct from the first entry.
        group = LoadIndexOr(m_regionGroup, -1);
        set = LoadIndexOr(m_regionSet, -1);
    }

    switch (op) {
        case kLoad:
        case kSetNext:
            if (game) game->SetNextMapToLoadRegionSetIndex(map, screen, group, set, 0);
            // The one difference between the two operations: kSetNext only names the next map and
            // lets the current one run on.
            if (op == kLoad && current) current->SetExit();
            break;
        case kReload:
            if (!current) return 0.0f;
            // A reload names the current map as its own successor, before that map is told to
            // exit.
            if (game) game->SetNextMapToLoadRegionSetIndex(cGUIDT<gcMap>(current->GetGUID()), screen, group, set, 0);
            current->SetExit();
            break;
        case kLeave:
            // No next map is set here; whatever the game already holds stays in place.
            if (current) current->SetExit();
            break;
        case kDefaultMap:
            // The default map is requested with a null region set, so the group and set worked out
            // above are not used.
            if (game) game->SetNextMapToLoad(game->GetDefaultMap(), screen, nullptr, 0);
            if (current) current->SetExit();
            break;
        default: break;
    }
    // Reports that the request was handled, not that a map has loaded; gcValLoading answers that.
    return 1.0f;
}

// --- Load Region Set --------------------------------------------------------------------------
// Version 3 holds the id, two blocks that are read past and the force flag; 4 adds the
// group and index values after the id; 5 the by-index flag last; 6 drops the two
// blocks.

bool gcDoLoadRegionSet::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 3, 6, [&](cReadBlock& block, unsigned int version) {
        bool ok = true;
        block.Read(m_nId);
        if (version >= 4) {
            ok = m_group.Read(block) && ok;
            ok = m_set.Read(block) && ok;
        }
        if (version <= 5) {
            // The two old blocks must be consumed although their content is unused, since the
            // force flag follows them in the file.
            for (int i = 0; i < 2; ++i) {
                cReadBlock dropped(file);
                dropped.Skip();
            }
        }
        m_bForce = ReadLoadFlag(block);
        // Blocks of version 3 and 4 carry no by-index flag, so the node keeps the value it was
        // constructed with.
        if (version >= 5) m_bByIndex = ReadLoadFlag(block);
        return ok;
    });
}

void gcDoLoadRegionSet::AssignCopy(const cBase* source) {
    const gcDoLoadRegionSet* other = dcast<const gcDoLoadRegionSet*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nId = other->m_nId;
    m_group = other->m_group;
    m_set = other->m_set;
    m_bForce = other->m_bForce;
    m_bByIndex = other->m_bByIndex;
}

void gcDoLoadRegionSet::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_group.VisitReferences(mask, this, callback, user, options);
    m_set.VisitReferences(mask, this, callback, user, options);
}

// Finds the region set either by group and index or by id, and asks the current map to load it in
// the background. On a server the clients are told as well.
float gcDoLoadRegionSet::Evaluate() const {
    if (!gcHasFullAuthority()) return 0.0f;
    gcMap* map = gcMap::s_pMap;
    if (!map) return 0.0f;
    int group = -1, set = -1;
    if (m_bByIndex) {
        // A missing index counts as 0 here, not as -1 as in the map action: with an empty group
        // and set 2 the pair is group 0, set 2.
        group = LoadIndexOr(m_group, 0);
        set = LoadIndexOr(m_set, 0);
    } else {
        // The map leaves both as they are when no set has the id.
        map->FindRegionSet(m_nId, &group, &set);
    }
    // The pair is tested before anything is sent; an id that matched no set still has both numbers
    // at -1 here.
    const bool exists = map->GetRegionSet(group, set) != nullptr;
    // The clients load the pair the message carries: a set the map does not have
    // would send them an empty pair and empty their slots while this map keeps its
    // regions.
    if (exists && gcNetAuthority::IsServer()) gcWorldFlowHooks::SendLoadRegions(group, set);
    map->LoadRegionsBackground(group, set, m_bForce, false);
    // A set already loaded is no change for the map, yet the request was a good one.
    return exists ? 1.0f : 0.0f;
}

// --- Object Load ------------------------------------------------------------------------------

bool gcDoObjectLoad::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 3, [&](cReadBlock& block, unsigned int version) {
        bool ok = true;
        block.Read(m_nOperation);
        m_table.Read(block);
        ok = m_row.Read(block) && ok;
        ok = m_column.Read(block) && ok;
        if (version >= 2) ok = m_slot.Read(block) && ok;
        if (version >= 3) m_entity.Read(file, pool);
        return ok;
    });
}

void gcDoObjectLoad::AssignCopy(const cBase* source) {
    const gcDoObjectLoad* other = dcast<const gcDoObjectLoad*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_table = other->m_table;
    m_row = other->m_row;
    m_column = other->m_column;
    m_slot = other->m_slot;
    m_entity = other->m_entity;
}

void gcDoObjectLoad::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_table, mask, this, callback, user, options);
    m_row.VisitReferences(mask, this, callback, user, options);
    m_column.VisitReferences(mask, this, callback, user, options);
    m_slot.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
}

// Object loads go by slot: kAdd files an object under the number in m_slot and kUnload names the
// same number to have it deleted. The slot is truncated, so 1.8 is slot 1.
float gcDoObjectLoad::Evaluate() const {
    gcMap* map = gcMap::s_pMap;
    switch (m_nOperation) {
        case kAdd: {
            const gcTableTemplate* table = m_table.Get();
            // A missing table, row or column skips the add but still ends in the common 1.0 below.
            if (!table) break;
            const int row = gcTruncate(m_row.Evaluate());
            // The row is checked here because the column's Get is handed it directly; a column
            // that does not exist shows up as null instead.
            if (row < 0 || row >= table->GetNumRows()) break;
            const gcTableColumn* column = table->GetColumn(gcTruncate(m_column.Evaluate()));
            if (!column) break;
            cGUID guid;
            column->Get(row, &guid);
            // The cell is read as the id of an entity template. An empty cell or a missing map
            // queues nothing.
            if (guid.IsValid() && map)
                map->LoadObjectBackgroundAdd(gcTruncate(m_slot.Evaluate()), gcEntityTemplate::Type(), guid);
            break;
        }
        case kUnload:
        case kBegin: {
            // Unloading and beginning both pass an entity along, so it is resolved once for the
            // two; only unloading also evaluates the slot.
            const cHandleT<gcEntity> entity(m_entity.Get(true));
            if (!map) break;
            if (m_nOperation == kUnload) {
                map->ScheduleDynamicallyLoadedObjectsDeletion(gcTruncate(m_slot.Evaluate()), entity);
            } else {
                map->LoadObjectBackgroundBegin(entity);
            }
            break;
        }
        case kEnd:
            if (map) map->LoadObjectBackgroundEnd();
            break;
        default: break;
    }
    // The result is 1.0 for every operation, including an add that was skipped, so it does not
    // show whether anything was queued.
    return 1.0f;
}

// --- Loading ----------------------------------------------------------------------------------

bool gcValLoading::Read(cFile& file, cMemPool* pool) {
    // Only version 2 exists here: the kind, then one flag byte whose meaning depends on the kind.
    return gcReadNode<gcValue>(*this, file, pool, 2, 2, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nKind);
        m_bFlag = ReadLoadFlag(block);
        return true;
    });
}

void gcValLoading::AssignCopy(const cBase* source) {
    if (const gcValLoading* other = dcast<const gcValLoading*>(source)) {
        m_nKind = other->m_nKind;
        m_bFlag = other->m_bFlag;
    }
}

// Looks up the whole pair and returns the half that is asked for. The answer is -1 without a map
// or when the loaded regions match no set.
int gcValLoading::GetCurrentRegionSet(bool group) const {
    const gcMap* map = gcMap::s_pMap;
    if (!map) return -1;
    int g = -1, s = -1;
    LoadedRegionSetOf(*map, &g, &s);
    return group ? g : s;
}

// m_bFlag is handed to the map tests for the first two kinds and selects the default map for
// kMapIndex; the remaining kinds ignore it.
float gcValLoading::Evaluate() const {
    const gcGame* game = gcGame::s_pGame;
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    switch (m_nKind) {
        case kMapLoading: return gcMap::IsMapLoading(m_bFlag) ? 1.0f : 0.0f;
        case kMapLoaded: return gcMap::IsMapLoaded(m_bFlag) ? 1.0f : 0.0f;
        case kMapIndex: {
            // Between games there is no list to look in.
            if (!game) return -1.0f;
            if (m_bFlag) return static_cast<float>(game->GetMapIndex(game->GetDefaultMap()));
            // While a map loads the loader may be replacing the current one: the loading
            // test comes before the current map is looked at.
            if (gcMap::IsMapLoaded(false)) {
                if (const gcMap* map = gcMap::s_pMap)
                    return static_cast<float>(game->GetMapIndex(cGUIDT<gcMap>(map->GetGUID())));
            }
            // Reached while a map is loading or when there is no current one: the index is then
            // that of the map the game will go to next.
            return static_cast<float>(game->GetMapIndex(game->GetNextMap()));
        }
        case kRegionsLoading: {
            const gcMap* map = gcMap::s_pMap;
            return map && map->AreRegionsLoading() ? 1.0f : 0.0f;
        }
        case kObjectsLoading: return gcMap::IsObjectLoading() ? 1.0f : 0.0f;
        case kGameLoading: return loader.IsLoadingGame() ? 1.0f : 0.0f;
        // Three things must hold: the loader is idle, a game exists and it says it is loaded. A
        // game object that exists while its loading still runs therefore reads 0.0.
        case kGameLoaded: return !loader.IsLoadingGame() && game && game->IsLoaded() ? 1.0f : 0.0f;
        // -1 reaches the script as -1.0, so "no matching set" can be told from group or set 0.
        case kRegionSetGroup: return static_cast<float>(GetCurrentRegionSet(true));
        case kRegionSetIndex: return static_cast<float>(GetCurrentRegionSet(false));
        case kRestoring:
            // The cast is there because GetSettings is called on a non-const game, while this
            // method holds a const one; the settings are only queried.
            return game && const_cast<gcGame*>(game)->GetSettings().IsCaptureRestoring() ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}
