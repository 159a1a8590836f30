// The game's next-map requests, the creation of a map in the map pools sized by its
// preset, the load of a map, the lookups around them, and the search for a streamed
// cinematic's configuration.
#include <cstdlib>
#include <new>

#include "core/cCommandLine.h"
#include "core/cStr.h"
#include "game/gcBackgroundSave.h"
#include "game/gcGame.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcScriptNodeHooks.h"
#include "platform/eUser.h"
#include "game/gcMap.h"
#include "game/gcRegion.h"
#include "game/gcStreamedCinematic.h"
#include "network/nwPacket.h"

namespace {

// Peers match visits by this id: it is drawn apart from the game's random streams, so
// that loading a map shifts none of a fixed-seed run's numbers.
unsigned int InstanceIdOrFresh(unsigned int id) { return id != 0 ? id : (nwDrawRandom() | 1u); }

}  // namespace

// Only notes the request; no map is loaded here. The regions go into statics of gcMap because the
// map that will use them does not exist yet. A non-null `regions` must hold kNumRegionSlots
// entries, and a null one empties the slots so that an earlier request's regions are not loaded
// with this map.
void gcGame::SetNextMapToLoad(const cGUIDT<gcMap>& map, const cGUIDT<gcLoadingScreen>& loadingScreen,
                              const cGUIDT<gcRegion>* regions, unsigned int instanceId) {
    m_nextMap = map;
    m_nextLoadingScreen = loadingScreen;
    for (int i = 0; i < gcMap::kNumRegionSlots; ++i)
        gcMap::s_initialRegionsToLoad[i] = regions ? regions[i] : cGUIDT<gcRegion>();
    // An id of 0 means none was given. The drawn one has its lowest bit set so that it can never
    // be 0 itself: a draw of 6 becomes 7, a draw of 0 becomes 1.
    m_nNextMapInstanceId = InstanceIdOrFresh(instanceId);
}

// Names the starting regions by group and index instead of by GUID. The region slots are emptied
// so that regions left from an earlier request do not compete with the set.
void gcGame::SetNextMapToLoadRegionSetIndex(const cGUIDT<gcMap>& map, const cGUIDT<gcLoadingScreen>& loadingScreen,
                                            int regionSetGroup, int regionSetIndex, int instanceId) {
    m_nextMap = map;
    m_nextLoadingScreen = loadingScreen;
    gcMap::s_initialRegionsToLoad[0] = gcMap::s_initialRegionsToLoad[1] = cGUIDT<gcRegion>();
    gcMap::s_nInitialRegionSetGroup = regionSetGroup;
    gcMap::s_nInitialRegionSetIndex = regionSetIndex;
    m_nNextMapInstanceId = InstanceIdOrFresh(static_cast<unsigned int>(instanceId));
}

gcMap* gcGame::CreateMap(const cGUIDT<gcMap>& guid, gcConfig::gcMapRegionPreset preset) {
    // The old map lives in the pools freed below, so it must be gone before their memory is.
    DeleteMap();
    // The preset indexes the size tables of the configuration, so a value outside them falls back
    // to kPresetRegions.
    if (preset < 0 || preset >= gcConfig::kNumPresets) preset = gcConfig::kPresetRegions;
    // The pools are freed in the reverse of the order in which they are allocated below.
    cDynamicMemPool* freeOrder[] = {&m_mapAudioPool, &m_mapVideoPool, &m_mapPlatformPool, &m_mapPool};
    for (cDynamicMemPool* pool : freeOrder) pool->GetAllocator()->FreePoolMemory();
    // A configuration makes itself the instance: the defaults must neither stand in
    // for the real one nor take it away when they go.
    gcConfig* const current = gcConfig::s_pInstance;
    gcConfig defaults(nullptr);
    gcConfig::s_pInstance = current;
    const gcConfig& config = current ? *current : defaults;
    // Entry i is the size for allocOrder[i], so the two lists must be kept in step: map, platform,
    // video, audio.
    const unsigned int sizes[] = {config.nMapSizes[preset], config.nMapPlatformSizes[preset],
                                  config.nMapVideoSizes[preset], config.nMapAudioBytes[preset]};
    cDynamicMemPool* allocOrder[] = {&m_mapPool, &m_mapPlatformPool, &m_mapVideoPool, &m_mapAudioPool};
    for (int i = 0; i < 4; ++i) {
        cMemAllocator* a = allocOrder[i]->GetAllocator();
        a->AllocPoolMemory(sizes[i], nullptr);
        a->Reset();
    }
    // The map object itself sits in the map pool, at its own alignment but at least 16.
    void* memory = AllocObject(&m_mapPool, sizeof(gcMap), alignof(gcMap) > 16 ? alignof(gcMap) : 16);
    if (!memory) return nullptr;
    // The map is built with the preset already brought into range, the same one that sized its
    // pools.
    gcMap* map = ::new (memory) gcMap(this, preset);
    map->SetGUID(guid);
    map->SetReferenceMask(gcMap::kReferenceMask);
    return map;
}

gcMap* gcGame::LoadMap(const cGUIDT<gcMap>& guid, bool loadRegions) {
    if (!guid.IsValid()) return nullptr;
    // A map that is already current is returned as it is, without a reload; loadRegions has no
    // effect then.
    if (gcMap::s_pMap && gcMap::s_pMap->GetGUID() == guid) return gcMap::s_pMap;
    // This deletes the current map, so if the load fails below there is no map at all, not the
    // previous one.
    gcMap* map = CreateMap(guid, gcMap::GetPreset(guid));
    if (!map) return nullptr;
    if (!map->Load(loadRegions)) {
        delete map;
        return nullptr;
    }
    return map;
}

int gcGame::GetMapIndex(const cGUIDT<gcMap>& guid) const {
    // An invalid GUID is turned away first, so it cannot match an invalid entry in the list.
    if (!guid.IsValid()) return -1;
    for (int i = 0; i < m_maps.GetSize(); ++i)
        if (m_maps[i] == guid) return i;
    return -1;
}

// Works once: the flag is cleared on the first call, even when no map is there to queue the
// cinematic. True means that the flag was set, not that a cinematic plays.
bool gcGame::PlayInitialCinematic() {
    if (!(m_nFlags & kFlagInitialCinematic)) return false;
    cStr value;
    cGetCommandLineValue("cinematic", &value);
    m_nFlags &= ~kFlagInitialCinematic;
    // Read as every GUID on the command line is: the first eight hex digits, then the next eight.
    cGUIDT<gcStreamedCinematic> cinematic;
    cinematic.Set(value.Get() ? value.Get() : "");
    if (gcMap::s_pMap) gcMap::s_pMap->QueueStreamedCinematic(cinematic);
    return true;
}

float (*gcScriptNodeHooks::s_controllerState)(int, int, int) = nullptr;
float (*gcScriptNodeHooks::s_userStatus)(int, int) = nullptr;

// Polls controllers and users, turns changes into game events, then lets the background save and
// the system interface advance. The elapsed time is not used.
void gcGame::Update(cTimeValue) {
    // Controller states 9 (presence changed) and 14 (battery reminder) of button 14
    // over every controller: one event however many controllers changed.
    const gcEventParams params;
    if (gcScriptNodeHooks::ControllerState(9, 14, -1) != 0.0f) GetEvent(kOnControllerChanged).Apply(params, gcEventStackData());
    if (gcScriptNodeHooks::ControllerState(14, 14, -1) != 0.0f)
        GetEvent(kOnControllerBatteryLow).Apply(params, gcEventStackData());
    for (int u = 0; u < eUser::kMaxUsers; ++u) {
        // Either status is enough, and a user with both still gets one event. The event receives
        // the user's index as its first value: user 2 arrives as (2, 0, 0, 0).
        if (gcScriptNodeHooks::UserStatus(5, u) != 0.0f || gcScriptNodeHooks::UserStatus(3, u) != 0.0f)
            GetEvent(kOnConsoleUserChanged).Apply(params, gcEventStackData(static_cast<float>(u), 0.0f, 0.0f, 0.0f));
        // Seen once, whether or not anything reacted.
        eUser::ChangeMask(u, false, eUser::s_nUserChangedMask);
    }
    gcBackgroundSave::Get()->Update();
    gcInterfaceHooks::SystemUIUpdate();
}

void gcGame::OnMapEnded() {
    // The map's end event is applied before the settings do their own end-of-map work, so its
    // reactions still see the settings as they were during the map.
    GetEvent(kOnMapEnded).Apply(gcEventParams(), gcEventStackData());
    m_settings.OnMapEnded();
}

// Searches the groups in order, and the first match wins. On success groupIndex is the position of
// the group and entryIndex is left to the group's own search; on failure both are -1. Either
// pointer may be null, and a null `groups` counts as not found.
const gcStreamedCinematicConfig* gcGame::FindStreamedCinematic(
    const cGUIDT<gcStreamedCinematic>& guid, const cBaseArrayT<gcStreamedCinematicConfigGroup>* groups,
    int* groupIndex, int* entryIndex) {
    if (groups) {
        for (int i = 0; i < groups->GetSize(); ++i) {
            const gcStreamedCinematicConfigGroup* group = groups->Get(i);
            if (!group) continue;
            if (const gcStreamedCinematicConfig* config = group->FindStreamedCinematic(guid, entryIndex)) {
                if (groupIndex) *groupIndex = i;
                return config;
            }
        }
    }
    if (groupIndex) *groupIndex = -1;
    if (entryIndex) *entryIndex = -1;
    return nullptr;
}

const gcGame::ConfigGroups* gcGame::FindStreamedCinematicConfigGroups(const cBase* object) {
    if (!object) return nullptr;
    // The owning factory decides where to look: the game, the current map or one of its loaded
    // regions. An object owned by any other factory gets null, as does one whose region is no
    // longer in a slot.
    const cBase* factory = object->GetFirstOwner(cFactory::Type());
    if (!factory || !s_pGame) return nullptr;
    if (factory == s_pGame) return &s_pGame->GetCinematicConfigGroups();
    const gcMap* map = gcMap::s_pMap;
    if (!map) return nullptr;
    if (factory == map) return &map->GetCinematicConfigGroups();
    for (int slot = 0; slot < gcMap::kNumRegionSlots; ++slot)
        if (const gcRegion* region = map->GetLoadedRegion(slot); region && factory == region)
            return &region->GetCinematicConfigGroups();
    return nullptr;
}

const gcGame::ConfigGroups* gcGame::FindStreamedCinematicConfigGroups(gcFindStreamedCinematicContext context,
                                                                      const cBase* object) {
    // An object is required for each context, though only kFindInOwner looks at it.
    if (!object) return nullptr;
    switch (context) {
    case kFindInGame:
        return s_pGame ? &s_pGame->GetCinematicConfigGroups() : nullptr;
    case kFindInMap:
        return gcMap::s_pMap ? &gcMap::s_pMap->GetCinematicConfigGroups() : nullptr;
    case kFindInOwner:
        return FindStreamedCinematicConfigGroups(object);
    }
    return nullptr;
}

const gcStreamedCinematicConfig* gcGame::FindStreamedCinematic(int groupIndex, int entryIndex,
                                                               gcFindStreamedCinematicContext context,
                                                               const cBase* object) {
    // The way back from the index pair that the GUID search reports. The indexes only mean
    // something for the same context and owner, since each set of groups counts from 0. Anything
    // out of range, or an empty group slot, gives null.
    const ConfigGroups* groups = FindStreamedCinematicConfigGroups(context, object);
    if (!groups || groupIndex < 0 || groupIndex >= groups->GetSize()) return nullptr;
    const gcStreamedCinematicConfigGroup* group = groups->Get(groupIndex);
    if (!group || entryIndex < 0 || entryIndex >= group->m_configs.GetSize()) return nullptr;
    return group->m_configs.Get(entryIndex);
}

const gcStreamedCinematicConfig* gcGame::FindStreamedCinematicAll(const cGUIDT<gcStreamedCinematic>& guid) {
    if (!s_pGame) return nullptr;
    // Goes from the widest scope to the narrowest: game, map, then the loaded regions by slot. If
    // two scopes hold the same GUID, the game's configuration is returned. Without a map only the
    // game is searched.
    if (auto* c = FindStreamedCinematic(guid, &s_pGame->GetCinematicConfigGroups(), nullptr, nullptr)) return c;
    gcMap* map = gcMap::s_pMap;
    if (!map) return nullptr;
    if (auto* c = FindStreamedCinematic(guid, &map->GetCinematicConfigGroups(), nullptr, nullptr)) return c;
    for (int slot = 0; slot < gcMap::kNumRegionSlots; ++slot)
        if (const gcRegion* region = map->GetLoadedRegion(slot))
            if (auto* c = FindStreamedCinematic(guid, &region->GetCinematicConfigGroups(), nullptr, nullptr))
                return c;
    return nullptr;
}
