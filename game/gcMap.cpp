// The map object: construction in its pool with its companions and slot pools, its
// data block, reset and preset, load and hand-over, entering and leaving the world,
// region-set lookups, teardown; and its object requests in bit streams.
#include "game/gcMap.h"

#include <cstdio>
#include <new>

#include "audio/eAudio.h"
#include "core/cBlockReaders.h"
#include "core/cFileSystem.h"
#include "core/cObject.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStr.h"
#include "core/cThread.h"
#include "core/cType.h"
#include "core/cApp.h"
#include "entity/gcEntity.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcGame.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcPlayer.h"
#include "platform/eConfigBase.h"
#include "game/gcStreamedCinematic.h"
#include "game/gcSurfaceTableReference.h"
#include "game/gcNetGameHooks.h"
#include "network/nwConnection.h"
#include "math/mBlockForms.h"
#include "physics/ePhysics.h"
#include "platform/eVideo.h"
#include "scene/eWorld.h"

// Runs the life of a map: it builds the world, the message queue and two region slots, reads the
// map's block, loads regions into the slots and takes everything down again. Load reads the map
// first, then the requested objects, then one region pair chosen from the static requests or the
// map's own start set. Each region lives in its slot's pool, so it has to be deleted before that
// pool is reset or freed. Region indices, reference masks and slot numbers are three separate
// numberings.
cDEFINE_TYPE(gcMap, gcRegionBase, 101, "Map", "Maps", "map", 16, 0);

gcMap* gcMap::s_pMap = nullptr;
// Requests for the next Load, set before it runs. Load clears the request it uses, so that one
// does not carry over to a later map.
cGUIDT<gcRegion> gcMap::s_initialRegionsToLoad[kNumRegionSlots];
int gcMap::s_nInitialRegionSetGroup = -1;
int gcMap::s_nInitialRegionSetIndex = -1;
gcMap::cObjectLoad gcMap::s_objectsToLoad[kMaxObjectLoads];
int gcMap::s_nObjectsToLoad = 0;
int gcMap::s_nObjectDeleteGroup = 0;

namespace {

// Entry i names m_events[i], so this order has to follow the event enumeration and not the order
// of the file.
const char* const kMapEventNames[gcMap::kNumMapEvents] = {
    "OnMapStarted",     "OnMapEnded",      "OnRegionsLoaded", "OnObjectLoaded",
    "OnPlayerAssigned", "onPlayerJoining", "onPlayerJoined",  "OnPlayerLeft",
};

// The order the file holds the events in, each with the first version that has it.
struct cMapEventRead {
    gcMap::gcMapEvent index;
    unsigned int since;
};
// The last two entries are swapped against the name table: the file has the leaving event before
// the joined one. A version 22 block holds seven of these events, as OnRegionsLoaded starts with
// 23.
constexpr cMapEventRead kMapEventReadOrder[gcMap::kNumMapEvents] = {
    {gcMap::kOnMapStarted, 16},     {gcMap::kOnMapEnded, 16},      {gcMap::kOnRegionsLoaded, 23},
    {gcMap::kOnObjectLoaded, 16},   {gcMap::kOnPlayerAssigned, 16}, {gcMap::kOnPlayerJoining, 16},
    {gcMap::kOnPlayerLeft, 16},     {gcMap::kOnPlayerJoined, 16},
};

constexpr unsigned int kDefaultStateBufferSize = 0x10000;
constexpr int kDefaultMapCaptureSize = 0x18000;
constexpr unsigned int kDefaultRegionPoolSize = 0x60000;

unsigned int RegionPoolSize() {
    return gcConfig::s_pInstance ? gcConfig::s_pInstance->nRegionPoolSize : kDefaultRegionPoolSize;
}

// Memory that may be missing: null instead of a stop when the pool has no room.
void* MapTryAlloc(cMemPool* pool, unsigned int size, int alignment) {
    // Without a pool there is no allocator whose flag could be changed, so the request goes
    // straight through.
    if (!pool) return cMemPool::AllocFrom(nullptr, size, alignment, __FILE__, __LINE__);
    cMemAllocator* a = pool->GetAllocator();
    // The flag's earlier state is kept, so a pool that already tolerated failure still does so
    // after this call.
    const bool tolerated = (a->GetFlags() & cMemAllocator::kTolerateFailure) != 0;
    a->SetFlagsOnOff(cMemAllocator::kTolerateFailure, 0);
    void* p = cMemPool::AllocFrom(pool, size, alignment, __FILE__, __LINE__);
    if (!tolerated) a->SetFlagsOnOff(0, cMemAllocator::kTolerateFailure);
    return p;
}

// AddToWorld and RemoveFromWorld switch this off while they move many objects at once and must
// switch it on again on every way out, including the failing ones.
void MapWakeBoxes(bool on) {
    if (ePhysics* physics = ePhysics::Get()) physics->EnableWakeBoxes(on);
}

}  // namespace

const char* gcMap::GetEventName(int index) {
    return index >= 0 && index < kNumMapEvents ? kMapEventNames[index] : nullptr;
}

// The events need their names at construction; an array of them is built in place.
gcMap::gcMap(cBase* owner, gcConfig::gcMapRegionPreset preset)
    : gcRegionBase(owner),
      m_events{{this, kMapEventNames[0]}, {this, kMapEventNames[1]}, {this, kMapEventNames[2]},
               {this, kMapEventNames[3]}, {this, kMapEventNames[4]}, {this, kMapEventNames[5]},
               {this, kMapEventNames[6]}, {this, kMapEventNames[7]}},
      m_preset(preset),
      m_regionSetGroups(this),
      m_messageStream(nullptr, 0, false),
      m_gravity(0.0f, 0.0f, -9.8f) {
    // Published first, so that code reached from the rest of the constructor, such as the creation
    // of the groups, can already find the map.
    s_pMap = this;
    nwConnection::s_peerConnectedCallback = &gcMap::OnPeerConnected;

    cMemPool* own = cMemPool::GetPoolFromPtr(this);
    if (gcGame* game = gcGame::s_pGame) {
        cMemPool* platform = &game->GetMapPool(gcGame::kPoolPlatform);
        cMemPool* video = &game->GetMapPool(gcGame::kPoolVideo);
        cMemPool* audio = &game->GetMapPool(gcGame::kPoolAudio);
        if (own) {
            own->SetValue(eVideo::GetPlatformPoolId(), platform);
            own->SetValue(eVideo::GetVideoPoolId(), video);
            own->SetValue(eAudio::GetAudioPoolId(), audio);
        }
        // The platform pool gets its own entry for the video pool, so a lookup that starts there
        // finds it without going through the map's pool.
        platform->SetValue(eVideo::GetVideoPoolId(), video);
        platform->SetFactory(this);
        video->SetFactory(this);
        audio->SetFactory(this);
    }

    for (int slot = 0; slot < kNumRegionSlots; ++slot) {
        char name[cMemPool::kNameSize];
        snprintf(name, sizeof name, "Region %i", slot + 1);
        m_slotPools[slot].SetName(name);
        cMemAllocator* a = m_slotPools[slot].GetAllocator();
        // kPresetNoRegions is the one preset under which the slots get memory. Under the others
        // the pools are switched off, and CreateRegion returns null.
        if (m_preset == gcConfig::kPresetNoRegions)
            a->AllocPoolMemory(RegionPoolSize(), nullptr);
        else
            a->Enable(false);
    }

    const unsigned int bufferSize =
        gcConfig::s_pInstance ? gcConfig::s_pInstance->nMapStateBufferSize : kDefaultStateBufferSize;
    // The stream is told half of this size: with the default 0x10000 it gets 0x8000.
    m_pMessageBuffer = static_cast<unsigned char*>(MapTryAlloc(own, bufferSize, 16));
    // Without its buffer the queue is a stream of no room: every post is dropped
    // whole rather than written through a null pointer.
    if (m_pMessageBuffer) m_messageStream = cOutStream(m_pMessageBuffer, static_cast<int>(bufferSize / 2), false);

    // If there is no room, no world is made; Load tests for that before it reads anything.
    if (void* memory = MapTryAlloc(own, sizeof(eWorld), alignof(eWorld))) m_pWorld = ::new (memory) eWorld();

    CreateGroups(true, true, false, nullptr);
}

// The regions go first because they were given this map's world and lie in the slot pools. The
// world follows, and the pools' memory is released last.
gcMap::~gcMap() {
    UnloadAllRegions();
    DeleteGroups();
    FreeMessageBuffer();
    if (m_pWorld) {
        // A map deleted while still in the world leaves nobody pointing at its world.
        if (eAudio::s_pWorld == m_pWorld) {
            eAudio::s_pWorld = nullptr;
            gcInterfaceHooks::ViewportsRemoveFromWorld();
        }
        // The world was built in place in pool memory, so its destructor is called by hand and the
        // memory is then returned to the pool it came from.
        m_pWorld->~eWorld();
        cMemPool::FreeToOwner(m_pWorld);
        m_pWorld = nullptr;
    }
    if (s_pMap == this) s_pMap = nullptr;
    m_regionSetGroups.RemoveAll();
    for (int slot = 0; slot < kNumRegionSlots; ++slot) m_slotPools[slot].GetAllocator()->FreePoolMemory();
}

void gcMap::FreeMessageBuffer() {
    cMemPool::FreeToOwner(m_pMessageBuffer);
    m_pMessageBuffer = nullptr;
    // The stream is replaced together with the buffer, or a later post would write into freed
    // memory.
    m_messageStream = cOutStream(nullptr, 0, false);
}

void gcMap::SetManagerEntity(const gcEntity* entity) { m_managerEntity = cHandleT<gcEntity>(entity); }

gcRegion* gcMap::GetLoadedRegion(int slot) const {
    return slot >= 0 && slot < kNumRegionSlots ? m_pRegions[slot] : nullptr;
}

// The result is a position in the list FillRegionList makes, not a slot number, and the first
// match wins. DeleteRegion turns it into a peer mask bit.
int gcMap::GetRegionIndex(const cGUIDT<gcRegion>& region) const {
    if (!region.IsValid()) return -1;
    cGUIDT<gcRegion> list[kMaxRegionList];
    const int count = FillRegionList(list, kMaxRegionList);
    for (int k = 0; k < count; ++k)
        if (list[k] == region) return k;
    return -1;
}

// Just stores the pointer: a region already in the slot is not deleted, so the caller has to have
// dealt with it. A slot out of range is ignored.
void gcMap::SetLoadedRegion(int slot, gcRegion* region) {
    if (slot >= 0 && slot < kNumRegionSlots) m_pRegions[slot] = region;
}

// --- Data block -------------------------------------------------------------------------------

void gcMap::ReadEvents(cReadBlock& block, unsigned int version) {
    for (const cMapEventRead& e : kMapEventReadOrder)
        if (version >= e.since) block.Read(m_events[e.index]);
}

bool gcMap::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < kMinVersion || version > kVersion || !gcRegionBase::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The loaded regions go only after the version and the base part have been accepted, so a
    // block refused above does not unload them here.
    UnloadAllRegions();
    block.Read(m_nStartRegionSet);
    if (version >= 17) {
        m_regionSetGroups.Read(block);
    } else {
        // Old maps kept one list of sets: it becomes the group "Main".
        m_regionSetGroups.RemoveAll();
        auto* group = static_cast<gcRegionSetGroup*>(gcRegionSetGroup::New(pool, this));
        if (group) {
            group->SetName("Main");
            // The group joins the list before its sets are read, so the list already holds it if
            // the block turns out damaged.
            m_regionSetGroups.Add(group);
            group->GetSets().Read(block);
        } else {
            block.MarkDamaged();
        }
    }
    ReadEvents(block, version);
    // Versions 16 to 19 and 21 have a nested block between the events and the gravity. It is
    // stepped over whole; versions 20 and 22 have none, and skipping there would swallow the
    // gravity.
    if (version == 21 || (version >= 16 && version <= 19)) {
        cReadBlock nested(file);
        nested.Skip();
    }
    block.Read(m_gravity);
    if (version >= 18) block.Read(m_managerEntity);
    if (version >= 19) block.Read(m_environment);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    // Comes last because Reset sizes the state offsets by the map's region list, which has to be
    // complete by then.
    Reset(pool, true);
    return true;
}

void gcMap::Reset(cMemPool* pool, bool base) {
    if (base) gcRegionBase::Reset(pool, true);
    // This may drop the set groups and the loaded regions, so it runs before the region list is
    // counted below.
    ResetPreset();
    const int captureSize = gcConfig::s_pInstance ? gcConfig::s_pInstance->nMapCaptureSize : kDefaultMapCaptureSize;
    m_regionStateBuffer.RemoveAll();
    // A negative configured size counts as zero and gives an empty buffer.
    m_regionStateBuffer.SetSize(captureSize > 0 ? captureSize : 0, 0);
    cGUIDT<gcRegion> list[kMaxRegionList];
    const int count = FillRegionList(list, kMaxRegionList);
    m_regionStateOffsets.RemoveAll();
    // One offset for each region in the list, so a change to the list calls for a new Reset.
    m_regionStateOffsets.SetSize(count, 0);
    ResetRegionStates();
}

void gcMap::ResetPreset() {
    if (m_preset != gcConfig::kPresetNoRegions) {
        m_regionSetGroups.RemoveAll();
        UnloadAllRegions();
    }
    for (cStaticMemPool& pool : m_slotPools) {
        cMemAllocator* a = pool.GetAllocator();
        if (m_preset == gcConfig::kPresetNoRegions) {
            // Memory is allocated only for a pool that is off. A second reset under the same
            // preset therefore leaves the pool, and the regions in it, as they are.
            if (!a->IsEnabled()) {
                a->FreePoolMemory();
                a->AllocPoolMemory(RegionPoolSize(), nullptr);
                a->Enable(true);
            }
        } else if (a->IsEnabled()) {
            // Regions live in this memory, which is why they were unloaded at the top before it is
            // freed.
            a->FreePoolMemory();
            a->Enable(false);
        }
    }
}

// --- Loading ----------------------------------------------------------------------------------

bool gcMap::Load(bool loadRegions) {
    // A map without its world would run its frames on nothing.
    if (!m_pWorld) return false;
    if (!cFactory::Load()) {
        // A map file that does not read will not read on the next try either.
        cFileSystem::ReportUnreadable();
        return false;
    }
    if (s_nObjectsToLoad > 0) {
        // The count is held to the array's size, so the loader is not sent past the end of the
        // requests.
        const int count = s_nObjectsToLoad < kMaxObjectLoads ? s_nObjectsToLoad : kMaxObjectLoads;
        gcBackgroundLoader::LoadObjectsThread(count, s_objectsToLoad);
    }
    // Without regions the static region requests stay as they are, for a later call that does load
    // them.
    if (!loadRegions) return true;
    // The first source that is set wins: an explicit pair, then a group and set index, then the
    // map's start set. One valid id is enough; if only the second is valid, slot 0 stays empty and
    // slot 1 gets the region.
    if (s_initialRegionsToLoad[0].IsValid() || s_initialRegionsToLoad[1].IsValid()) {
        const cGUIDT<gcRegion> pair[kNumRegionSlots] = {s_initialRegionsToLoad[0], s_initialRegionsToLoad[1]};
        LoadRegionSet(pair);
        // Cleared whether or not the regions loaded, so a failed request is not repeated by the
        // next map.
        s_initialRegionsToLoad[0] = s_initialRegionsToLoad[1] = cGUIDT<gcRegion>();
    } else if (s_nInitialRegionSetGroup >= 0 && s_nInitialRegionSetIndex >= 0) {
        LoadRegionSet(s_nInitialRegionSetGroup, s_nInitialRegionSetIndex);
        s_nInitialRegionSetGroup = s_nInitialRegionSetIndex = -1;
    } else if (m_nStartRegionSet != 0) {
        int group = -1, set = -1;
        // An id that no group knows leaves the slots as they are. Zero, tested above, means the
        // map has no start set.
        if (FindRegionSet(m_nStartRegionSet, &group, &set)) LoadRegionSet(group, set);
    }
    return true;
}

gcMap* gcMap::LoadBackground(const cGUIDT<gcMap>& map, const cGUIDT<gcLoadingScreen>& screen,
                             unsigned int instanceId) {
    if (!map.IsValid()) return nullptr;
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    loader.LoadMap(map, screen);
    gcMap* loaded = loader.TakeMapResult();
    loader.SetStepCounter(0);
    if (loaded) {
        loaded->m_nInstanceId = instanceId;
        // From here on DeleteRegion cleans only the groups held by the region's own mask instead
        // of the map's whole factory.
        loaded->SetFlag(kFlagNotHandedOver, false);
    }
    return loaded;
}

bool gcMap::IsMapLoading(bool defaultMapOnly) { return gcBackgroundLoader::Get().IsLoadingMap(defaultMapOnly); }

bool gcMap::IsMapLoaded(bool defaultMapOnly) {
    // Asks about a load of whichever map, even when the caller cares just for the default one:
    // while one is under way, no map counts as loaded.
    if (IsMapLoading(false)) return false;
    if (!s_pMap || !s_pMap->IsLoaded()) return false;
    if (!defaultMapOnly) return true;
    return gcGame::s_pGame && s_pMap->GetGUID() == gcGame::s_pGame->GetDefaultMap();
}

// Requests still waiting in the static array count as loading, even before the loader has taken
// them up.
bool gcMap::IsObjectLoading() { return s_nObjectsToLoad > 0 || gcBackgroundLoader::Get().IsLoadingObject(); }

// Gets the preset from the file's header information without loading the map. A file whose
// information cannot be had counts as kPresetRegions.
gcConfig::gcMapRegionPreset gcMap::GetPreset(const cGUIDT<gcMap>& map) {
    cStr name;
    cObject::BuildFilename(Type(), map, false, false, false, &name, false, false);
    cObject::cFileInfo info;
    if (!cObject::GetFileInfo(name.Get(), &info)) return gcConfig::kPresetRegions;
    // The header's value indexes the four preset rows: anything else sizes the pools
    // as preset 0 does.
    if (info.userData >= static_cast<unsigned int>(gcConfig::kNumPresets)) return gcConfig::kPresetRegions;
    return static_cast<gcConfig::gcMapRegionPreset>(info.userData);
}

// --- Regions ----------------------------------------------------------------------------------

void gcMap::DeleteRegion(int slot) {
    gcRegion* region = GetLoadedRegion(slot);
    if (!region) return;
    // Taken now because the groups are cleaned by this mask further down, after the region is
    // gone.
    const unsigned int mask = region->GetReferenceMask();
    // Peers stop receiving the region's state. Only indices 0 to 30 have a bit: the
    // mask has 32 and the region bits start at the second.
    const int index = GetRegionIndex(cGUIDT<gcRegion>(region->GetGUID()));
    // Index 0 gives the mask 0x2 and index 30 gives 0x80000000; an index of 31 would shift the bit
    // out of the word.
    if (index >= 0 && index <= 30) gcNetGameHooks::SetAllSendMaskOnOff(0, 2u << index);
    region->RemoveFromWorld();
    // The slot is emptied before the delete, so code that runs during the region's destruction
    // does not find it through the map.
    m_pRegions[slot] = nullptr;
    delete region;
    cMemAllocator* a = m_slotPools[slot].GetAllocator();
    // Resetting empties the whole pool at once, so it has to wait until the region's destructor
    // has run.
    a->Reset();
    char name[cMemPool::kNameSize];
    snprintf(name, sizeof name, "Region %i", slot + 1);
    m_slotPools[slot].SetName(name);
    // While the map is still loading its whole factory is cleaned; afterwards only
    // what the region's bit kept alive.
    if (GetFlag(kFlagNotHandedOver))
        Clean(false);
    else
        CleanGroups(mask, false, true);
    gcEntity::CleanDynamic(0);
    gcInterfaceHooks::CleanDynamicInterfaces(0);
}

void gcMap::UnloadAllRegions() {
    DeleteRegion(0);
    DeleteRegion(1);
}

gcRegion* gcMap::CreateRegion(const cGUIDT<gcRegion>& guid, int slot, bool install) {
    if (slot < 0 || slot >= kNumRegionSlots) return nullptr;
    // The slot's old region is deleted even when install is false, and it stays gone if the
    // creation fails below. Without install the slot stays empty and the new region is the
    // caller's to place or delete.
    DeleteRegion(slot);
    // A slot pool without memory (any preset but 1) has no room for a region.
    cMemPool* pool = &m_slotPools[slot];
    if (!pool->GetAllocator()->IsEnabled()) return nullptr;
    void* memory = MapTryAlloc(pool, sizeof(gcRegion), alignof(gcRegion) > 4 ? alignof(gcRegion) : 4);
    if (!memory) return nullptr;
    gcRegion* region = ::new (memory) gcRegion(this);
    region->SetGUID(guid);
    region->SetWorld(m_pWorld);
    // Slot 0 shifts the default mask by two and slot 1 by three. Each slot thus has its own bit,
    // which lets DeleteRegion clean up after one region and spare what the other holds.
    region->SetReferenceMask(cFactory::kDefaultReferenceMask << (slot + 2));
    if (install) m_pRegions[slot] = region;
    return region;
}

gcRegion* gcMap::LoadRegion(const cGUIDT<gcRegion>& guid, int slot, bool install) {
    if (!guid.IsValid()) return nullptr;
    // A region that is already loaded is returned from whichever slot it is in; slot and install
    // are then ignored. Asking for slot 0 while the region sits in slot 1 does not move it.
    for (gcRegion* loaded : m_pRegions)
        if (loaded && loaded->GetGUID() == guid) return loaded;
    gcRegion* region = CreateRegion(guid, slot, install);
    if (!region) return nullptr;
    if (!region->Load()) {
        // Without the region the player would stand on nothing: the game waits on
        // the disc-error screen instead of trying the file again every frame.
        cFileSystem::ReportUnreadable();
        delete region;
        // The slot was emptied for this region: what it left in the pool goes too.
        m_slotPools[slot].GetAllocator()->Reset();
        return nullptr;
    }
    return region;
}

void gcMap::LoadRegionSet(const cGUIDT<gcRegion>* pair) {
    // Both slots are emptied before either is filled, so a region found in the old and the new
    // pair is loaded again from its file. If both ids are the same, the second call finds the
    // first region and slot 1 stays empty.
    UnloadAllRegions();
    for (int slot = 0; slot < kNumRegionSlots; ++slot) LoadRegion(pair[slot], slot, true);
}

void gcMap::LoadRegionSet(int group, int set) {
    // Indices out of range, or a set that is not found, change nothing: the regions loaded now
    // stay.
    if (group < 0 || set < 0 || group >= m_regionSetGroups.GetSize()) return;
    const gcRegionSetGroup* g = m_regionSetGroups.Get(group);
    const gcRegionSet* s = g ? g->GetRegionSet(set) : nullptr;
    if (s) LoadRegionSet(s->m_regions);
}

// Searches the groups in order and stops at the first that has the id. The outputs are written
// only on success, and either pointer may be null.
bool gcMap::FindRegionSet(unsigned int id, int* group, int* set) const {
    for (int i = 0; i < m_regionSetGroups.GetSize(); ++i) {
        const gcRegionSetGroup* g = m_regionSetGroups.Get(i);
        if (!g) continue;
        const int found = g->FindRegionSet(id);
        if (found < 0) continue;
        if (group) *group = i;
        if (set) *set = found;
        return true;
    }
    return false;
}

// Same search as by id, but each group is asked for a set that matches the pair of regions.
bool gcMap::FindRegionSet(const cGUIDT<gcRegion>* pair, int* group, int* set) const {
    for (int i = 0; i < m_regionSetGroups.GetSize(); ++i) {
        const gcRegionSetGroup* g = m_regionSetGroups.Get(i);
        if (!g) continue;
        const int found = g->FindRegionSet(pair);
        if (found < 0) continue;
        if (group) *group = i;
        if (set) *set = found;
        return true;
    }
    return false;
}

// Forgets the region without deleting it. After DeleteRegion there is nothing left to clear, as
// that empties the slot beforehand.
void gcMap::OnRegionDeleted(gcRegion* region) {
    for (gcRegion*& slot : m_pRegions)
        if (slot == region) slot = nullptr;
}

// --- References and pools ---------------------------------------------------------------------

void gcMap::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                            unsigned int options) {
    gcRegionBase::VisitReferences(mask, from, callback, user, options);
    // A new member that refers to an object needs its own visit in this method, or the object is
    // not reported as used by the map.
    for (gcEvent& event : m_events) cVisitReference(&event, mask, this, callback, user, options);
    for (int i = 0; i < m_regionSetGroups.GetSize(); ++i)
        if (cBase* group = m_regionSetGroups.Get(i)) cVisitReference(group, mask, this, callback, user, options);
    cVisitReference(m_managerEntity, mask, this, callback, user, options);
    cVisitReference(m_environment, mask, this, callback, user, options);
    // The map's list of shared assets may hold the table with no surface set naming
    // it: unmarked, the first region to go would take every contact with it.
    gcVisitSurfaceTableInUse(this, mask, callback, user, options);
}

void gcMap::GetChildFactories(cFactory** children, int& count) {
    gcRegionBase::GetChildFactories(children, count);
    // Two entries are added even when the slots are empty, so the caller's array needs room for
    // both and its loop has to expect nulls.
    children[count++] = m_pRegions[0];
    children[count++] = m_pRegions[1];
}

void gcMap::OnMemPoolReset(const cMemPool* pool, unsigned int flags) {
    // Settled before the reset is passed on, while the cinematic can still be examined. The three
    // flags describe that cinematic and are cleared along with the pointer.
    if (m_pCurrentStreamedCinematic && cObject::WillBeDeleted(m_pCurrentStreamedCinematic, pool, flags)) {
        m_pCurrentStreamedCinematic = nullptr;
        SetFlag(kFlagCinematicToLoad | kFlagCinematicNotStarted | kFlagCinematicInProgress, false);
    }
    gcRegionBase::OnMemPoolReset(pool, flags);
    for (gcRegion* region : m_pRegions)
        if (region) region->OnMemPoolReset(pool, flags);
    gcEntity::OnMemPoolResetAll(pool, flags);
    if (gcGame::s_pGame) gcGame::s_pGame->OnMemPoolReset(pool, flags);
}

// --- World ------------------------------------------------------------------------------------

bool gcMap::AddToWorld() {
    MapWakeBoxes(false);
    // Viewports and audio are pointed at the world before the map's objects and then those of its
    // regions enter it.
    gcInterfaceHooks::ViewportsAddToWorld(m_pWorld);
    eAudio::s_pWorld = m_pWorld;
    if (!gcRegionBase::AddToWorld()) {
        // Already in the world: the switch goes back on, or it would stay off for good.
        MapWakeBoxes(true);
        return false;
    }
    for (gcRegion* region : m_pRegions)
        if (region) region->AddToWorld();
    MapWakeBoxes(true);
    return true;
}

bool gcMap::RemoveFromWorld() {
    MapWakeBoxes(false);
    // Objects leave in the reverse order of their entry: first the entities made at run time, then
    // the regions, and the map's own part last.
    gcEntity::DestroyAllDynamic();
    for (gcRegion* region : m_pRegions)
        if (region) region->RemoveFromWorld();
    gcInterfaceHooks::ViewportsRemoveFromWorld();
    eAudio::s_pWorld = nullptr;
    // Even when the base reports failure, the viewports and the audio have already been detached
    // above.
    if (!gcRegionBase::RemoveFromWorld()) {
        MapWakeBoxes(true);
        return false;
    }
    MapWakeBoxes(true);
    return true;
}

// --- Object requests in streams ---------------------------------------------------------------

void gcMap::cObjectLoad::Write(cOutStream& out) const {
    // The type travels as its 32-bit id, since a pointer means nothing to another machine, and
    // zero stands for no type. Read has to take the three fields in the same order and widths.
    out.Write(m_pType ? m_pType->GetTypeId() : 0u, 32, true);
    out.Write(m_guid);
    out.Write(m_nReferenceMask, 32, true);
}

void gcMap::cObjectLoad::Read(cInStream& in) {
    unsigned int id = 0;
    in.Read(id, 32, true);
    m_pType = cType::GetTypeFromId(id);
    // The loaded object is not part of the stream, so a request that has just been read starts
    // without one.
    m_pObject = nullptr;
    in.Read(m_guid);
    unsigned int mask = 0;
    in.Read(mask, 32, true);
    m_nReferenceMask = mask;
}
