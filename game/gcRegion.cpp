// Region content: the base's data block, its entry into and exit from the world, the
// region with its two events, and region sets and their groups.
#include "game/gcRegion.h"

#include <cstdio>
#include <cstring>

#include "audio/eAudio.h"
#include "core/cBlockReaders.h"
#include "core/cMemPool.h"
#include "core/cRandom.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "effects/eLightInstance.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcGame.h"
#include "game/gcLightInstance.h"
#include "game/gcMap.h"
#include "game/gcPrefab.h"
#include "game/gcStaticInstance.h"
#include "game/gcStreamedCinematic.h"
#include "game/gcTimer.h"
#include "game/gcTrigger.h"
#include "navigation/eNavMesh.h"
#include "physics/ePhysics.h"
#include "platform/eVideo.h"
#include "scene/eEnvironmentMap.h"
#include "scene/eMesh.h"
#include "scene/eMeshInstanceDataManager.h"
#include "scene/eRoom.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"
#include "scene/ePortal.h"
#include "scene/eRoomSet.h"
#include "core/cStream.h"
#include "script/gcFunction.h"
#include "scene/eWorld.h"

// Reads the content of a region, puts it in the world, takes it out again and replicates its
// run-time state. Read fills the data and ends in Reset, which ties baked lighting to the rooms;
// AddToWorld then places everything and takes either the state the map stored or the initial one.
// RemoveFromWorld has the map capture that state before anything is torn down. The added-to-world
// flag keeps the two from running twice in a row. Region sets hold up to two region GUIDs each,
// and a group of them answers searches by id or by pair.
cDEFINE_TYPE_NO_FACTORY(gcRegionBase, cFactory, 179, "Region Base", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcRegion, gcRegionBase, 102, "Region", "Regions", "rgn", 4, 4);
cDEFINE_TYPE(gcRegionSet, cBase, 254, "Region Set", nullptr, nullptr, 4, 4);
cDEFINE_TYPE(gcRegionSetGroup, cNamed, 275, "Region Set Group", nullptr, nullptr, 4, 4);

namespace {

// The wake-box switch nests; without a physics world there is nothing to switch.
void RegionWakeBoxes(bool on) {
    if (ePhysics* physics = ePhysics::Get()) physics->EnableWakeBoxes(on);
}

}  // namespace

// --- Region base ------------------------------------------------------------------------------

gcRegionBase::gcRegionBase(cBase* owner) : cFactory(owner), m_cinematicConfigGroups(this) {
    // The pool is found from the object's own address, so a region created outside any pool gets
    // null and allocates its mesh the ordinary way below.
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    if (pool) pool->SetFactory(this);
    // A pool with no room leaves the content without a navigation mesh, not the
    // program stopped.
    if (pool) {
        cMemAllocator* a = pool->GetAllocator();
        // The earlier setting is remembered, so a pool that already tolerated failure still does
        // so afterwards, and another is strict again once this one allocation is done.
        const bool tolerated = (a->GetFlags() & cMemAllocator::kTolerateFailure) != 0;
        a->SetFlagsOnOff(cMemAllocator::kTolerateFailure, 0);
        void* memory = AllocObject(pool, sizeof(eNavMesh), kObjectAlignment);
        if (!tolerated) a->SetFlagsOnOff(0, cMemAllocator::kTolerateFailure);
        // The mesh pointer is set only when there was memory, which is why the methods below test
        // it before use.
        if (memory) m_pNavMesh = ::new (memory) eNavMesh(this);
    } else {
        m_pNavMesh = new (nullptr, __FILE__, __LINE__) eNavMesh(this);
    }
}

gcRegionBase::~gcRegionBase() {
    delete m_pNavMesh;
    m_pNavMesh = nullptr;
    m_cinematicConfigGroups.RemoveAll();
}

// Reads in file order, and what older versions stored but is no longer kept must still be
// consumed, or each later field would start at the wrong place. On failure the rest of the block
// is skipped and false returned, but members already read keep their new values.
bool gcRegionBase::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < kMinVersion || version > kVersion || !cFactory::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // Streamed cinematics that belong to this content go before the configurations are replaced.
    gcStreamedCinematic::Delete(static_cast<cBase*>(this));
    if (version >= 8) block.Read(m_lightingData);
    if (m_pWorld) m_pWorld->AddLightingEnvironment(m_lightingData);
    ReadGroups(block, pool);
    if (version <= 3) {
        // Up to version 3 a list of objects stands here in place of the room set. It is passed
        // over one by one.
        int count = 0;
        if (block.ReadCount(count, 4))
            for (int i = 0; i < count && !block.IsDamaged(); ++i) block.SkipBase();
    } else {
        block.Read(m_roomSet);
        // Versions 5 to 9 carry one more handle after the room set, which is not kept.
        if (version >= 5 && version <= 9) cHandle::SkipRead(block, pool);
    }
    if (version >= 6) {
        m_cinematicConfigGroups.Read(block);
    } else {
        // Old content kept one list of configurations: it becomes the group "Main".
        m_cinematicConfigGroups.RemoveAll();
        auto* group = static_cast<gcStreamedCinematicConfigGroup*>(gcStreamedCinematicConfigGroup::New(pool, this));
        if (group) {
            group->SetName("Main");
            m_cinematicConfigGroups.Add(group);
            group->m_configs.Read(block);
        } else {
            // With no memory for the group, its configurations are still in the file. A temporary
            // list consumes them so that the next field is read from the right place.
            cBaseArrayT<gcStreamedCinematicConfig> dropped(this);
            dropped.SkipRead(block);
        }
    }
    if (version == 7 || version == 8) {
        // These two values are read only to get past them; nothing uses them.
        unsigned int word = 0;
        float value = 0.0f;
        block.Read(word);
        block.Read(value);
    }
    if (version >= 11) {
        bool hasNavMesh = false;
        block.Read(hasNavMesh);
        if (hasNavMesh && !block.IsDamaged()) {
            // A stored mesh that cannot be read fails the whole region, as its bytes were not
            // fully consumed. The same happens when the constructor got no memory for a mesh,
            // whereas content that stores none still loads.
            if (!m_pNavMesh || !m_pNavMesh->Read(file, pool)) block.MarkDamaged();
        }
    }
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    // Comes last because it needs the room set, the lighting data and the navigation mesh
    // together.
    Reset(pool, false);
    return true;
}

void gcRegionBase::Reset(cMemPool* pool, bool) {
    // Rooms whose mesh is lit by baked per-instance data take this content's record
    // for the room; every other room drawn from a template gets none.
    if (const eRoomSet* rooms = m_roomSet.Get()) {
        const eMeshInstanceDataManager* lighting = m_lightingData.Get();
        const cArray<cHandleT<eRoom>>& list = rooms->GetRoomTree().GetRooms();
        for (int i = 0; i < list.GetSize(); ++i) {
            const eRoom* room = list[i].Get();
            const eGeomTemplate* tmpl = room ? room->GetModelTemplate().Get() : nullptr;
            // A room without a template is passed over entirely and keeps the instance lighting it
            // has, unlike those given an empty handle below.
            if (!tmpl) continue;
            eStaticModel* model = dcast<eStaticModel*>(room->GetModelGeom());
            if (!model) continue;
            const auto* modelTemplate = dcast<const eStaticModelTemplate*>(tmpl);
            const eMesh* mesh = modelTemplate ? modelTemplate->GetMesh() : nullptr;
            // The record is looked up by room GUID and mesh id together, so two rooms sharing a
            // mesh can each have their own. The empty handle in the other case also clears what an
            // earlier Reset set.
            if (mesh && mesh->GetLightingMode() == 2 && lighting)
                model->SetInstanceLighting(lighting->GetInstanceData(room->GetGUID(), mesh->GetMeshId()));
            else
                model->SetInstanceLighting(eMeshInstanceDataHandle());
        }
    }
    if (m_pNavMesh) m_pNavMesh->Reset(pool, true);
}

void gcRegionBase::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                   void* user, unsigned int options) {
    cFactory::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_cinematicConfigGroups.GetSize(); ++i)
        if (cBase* group = m_cinematicConfigGroups.Get(i)) cVisitReference(group, mask, this, callback, user, options);
    cVisitReference(m_roomSet, mask, this, callback, user, options);
    cVisitReference(m_lightingData, mask, this, callback, user, options);
}

// No size is passed in, so the array needs room for kNumSlots + 1 entries. The first is null when
// there is no lighting data.
void gcRegionBase::GetChildFactories(cFactory** children, int& count) {
    count = 0;
    children[count++] = m_lightingData.Get();
    for (int slot = 0; slot < gcStreamedCinematic::kNumSlots; ++slot) {
        gcStreamedCinematic* cinematic = gcStreamedCinematic::Get(slot);
        if (cinematic && cinematic->IsLoaded() && cinematic->GetParentFactory() == this) children[count++] = cinematic;
    }
}

// Called when a pool is reset: a cinematic whose owner is about to go with the pool is deleted
// first, so that it does not outlive its owner.
void gcRegionBase::OnMemPoolReset(const cMemPool* pool, unsigned int flags) {
    for (int slot = 0; slot < gcStreamedCinematic::kNumSlots; ++slot) {
        gcStreamedCinematic* cinematic = gcStreamedCinematic::Get(slot);
        if (!cinematic) continue;
        cBase* owner = cinematic->GetOwner();
        if (!owner || !cObject::WillBeDeleted(owner, pool, flags)) continue;
        // The cinematic's pool is found from its address, so the map has to be told before the
        // cinematic is deleted.
        if (gcMap::s_pMap) gcMap::s_pMap->OnMemPoolReset(cMemPool::GetPoolFromPtr(cinematic), 0);
        gcStreamedCinematic::Delete(owner);
    }
}

namespace {

// The region's own objects of a type: groups of parent factories are not its content.
template <typename T, typename F>
void ForEachOwn(const cFactory* factory, F&& f) {
    // A null factory simply has no objects, which lets callers pass the lighting data without a
    // test.
    if (!factory) return;
    for (int i = 0; i < factory->GetNumGroups(); ++i) {
        const cGroup* group = factory->GetGroup(i);
        // A group qualifies when T is its managed type or derives from it. It may therefore hold
        // other types too, hence the cast on each object.
        if (!group || !T::Type()->IsDerivedFrom(group->GetManagedType())) continue;
        for (cObject* o = group->GetFirst(); o;) {
            // The next object is fetched before f runs, so f may take the current one out of the
            // group.
            cObject* next = group->GetNext(o);
            if (T* object = dcast<T*>(o)) f(object);
            o = next;
        }
    }
}

}  // namespace

// Returns false and changes nothing if the region is already in the world.
bool gcRegionBase::AddToWorld() {
    if (IsAddedWorld()) return false;
    m_nFlags |= kFlagAddedWorld;
    // Wake boxes stay off while objects are placed. The switch nests, so each turn off needs its
    // turn on, and a return added in between would leave them off.
    RegionWakeBoxes(false);
    // Static things first, then what moves, then the saved or the initial state.
    if (eRoomSet* rooms = m_roomSet.Get(); rooms && m_pWorld) rooms->AddToWorld(m_pWorld);
    ForEachOwn<gcStaticInstance>(this, [&](gcStaticInstance* s) {
        s->SetWorld(m_pWorld);
        s->Activate(true);
    });
    ForEachOwn<eLightInstance>(m_lightingData.Get(), [&](eLightInstance* light) {
        light->SetWorld(m_pWorld);
        light->Activate(light->m_bInitiallyActive);
    });
    // Prefabs go in twice: their static parts before the navigation mesh and the entities, their
    // moving parts after.
    ForEachOwn<gcPrefab>(this, [&](gcPrefab* p) { p->AddStaticsToWorld(m_pWorld); });
    ForEachOwn<eEnvironmentMap>(this, [&](eEnvironmentMap* map) { map->SetWorld(m_pWorld); });
    if (m_pNavMesh) m_pNavMesh->AddToWorld(m_pWorld);
    ForEachOwn<gcEntity>(this, [&](gcEntity* e) { e->AddToWorld(m_pWorld); });
    ForEachOwn<gcPrefab>(this, [&](gcPrefab* p) { p->AddDynamicsToWorld(m_pWorld); });
    ForEachOwn<gcTrigger>(this, [&](gcTrigger* t) { t->AddToWorld(m_pWorld); });
    // Either a stored state is applied or the initial one is set up, not both. Running the steps
    // below after a restore would activate triggers and timers over their restored state.
    const bool restored = gcMap::s_pMap && gcMap::s_pMap->ApplyRegionState(this);
    if (!restored) {
        // No state to come back to (none stored, or the store could not hold it): the
        // region returns as first added, so what its removal destroyed is made whole
        // where its data placed it, as reading it did: placement first, then the reset.
        ForEachOwn<gcEntity>(this, [&](gcEntity* e) {
            if (!e->IsMarkedForDestroy()) return;
            e->SetLocalToWorld(e->GetPlacement());
            e->Reset(nullptr, true);
            e->AddToWorld(m_pWorld);
        });
        // This is a pass of its own, after every destroyed entity has been made whole, so a
        // creation handler that looks at another entity does not find it half reset.
        ForEachOwn<gcEntity>(this, [](gcEntity* e) { e->OnCreated(); });
        ForEachOwn<gcPrefab>(this, [](gcPrefab* p) { p->OnCreated(); });
        ForEachOwn<gcTrigger>(this, [](gcTrigger* t) { t->Activate(t->IsInitiallyActive()); });
        ForEachOwn<gcTimer>(this, [](gcTimer* t) {
            if (t->GetFlag(gcTimer::kStartsWithWorld)) t->Activate(true, true);
        });
    }
    RegionWakeBoxes(true);
    return true;
}

// Takes things out in roughly the reverse order of AddToWorld, and returns false if the region is
// not in the world.
bool gcRegionBase::RemoveFromWorld() {
    if (!IsAddedWorld()) return false;
    RegionWakeBoxes(false);
    // The state must be captured before the lines below destroy entities and stop timers and
    // triggers; later there would be nothing of it left to store.
    if (gcMap::s_pMap) gcMap::s_pMap->CaptureRegionState(this);
    m_nFlags &= ~kFlagAddedWorld;
    // Entities and timers are cleared by pool, not by walking the region's groups as the other
    // types are.
    gcEntity::DestroyAll(cMemPool::GetPoolFromPtr(this));
    gcTimer::DeactivateAll(cMemPool::GetPoolFromPtr(this));
    ForEachOwn<gcTrigger>(this, [](gcTrigger* t) { t->Activate(false); });
    if (m_pNavMesh) m_pNavMesh->RemoveFromWorld();
    ForEachOwn<gcPrefab>(this, [](gcPrefab* p) { p->RemoveFromWorld(); });
    gcEntity::RemoveAllInactive();
    // Lights, static instances and rooms go last, after the things that were placed among them.
    ForEachOwn<eLightInstance>(m_lightingData.Get(), [](eLightInstance* light) { light->Activate(false); });
    ForEachOwn<gcStaticInstance>(this, [](gcStaticInstance* s) { s->Activate(false); });
    if (eRoomSet* rooms = m_roomSet.Get(); rooms && m_pWorld) rooms->RemoveFromWorld(m_pWorld);
    if (m_pWorld) m_pWorld->CleanGeomStateChangedList();
    RegionWakeBoxes(true);
    return true;
}

// --- Run-time state ---------------------------------------------------------------------------

namespace {

// A portal count travels in 8 signed bits.
constexpr int kMaxSavedPortals = 127;

// One framed group: `write` or `read` runs only when the visitor gives a stream.
template <typename W, typename R>
void ReplicateRegionGroup(gcReplicationVisitor* v, gcReplicationGroup* group, W write, R read) {
    // A null stream means the visitor does not take this group now, so nothing is written or read,
    // and the matching End call is left out as well.
    if (v->IsWriteOp()) {
        if (cOutStream* out = v->BeginWrite(group, 30)) {
            write(*out);
            v->EndWrite();
        }
    } else if (cInStream* in = v->BeginRead(group)) {
        read(*in);
        v->EndRead();
    }
}

}  // namespace

// No names or ids are stored for variables, triggers, portals and timers: values are matched
// purely by position. The write and read sides must walk the same objects in the same order, so a
// change to one needs the same change to the other.
void gcRegionBase::Replicate(gcReplicationVisitor* v) {
    if (!v) return;
    // Entities are visited from here only when saving to or loading from a memory card.
    if (v->IsMemoryCardOp()) ForEachOwn<gcEntity>(this, [&](gcEntity* e) { v->Visit(e); });
    ReplicateRegionGroup(
        v, &m_replication[0],
        [&](cOutStream& out) { ForEachOwn<gcVariable>(this, [&](gcVariable* x) { out.Write(x->m_fValue, 17, 11, true); }); },
        [&](cInStream& in) { ForEachOwn<gcVariable>(this, [&](gcVariable* x) { in.Read(x->m_fValue, 17, 11, true); }); });
    if (eMeshInstanceDataManager* lighting = m_lightingData.Get())
        if (cGroup* lights = lighting->FindGroup(gcLightInstance::Type()))
            for (cObject* o = lights->GetFirst(); o; o = lights->GetNext(o))
                if (gcLightInstance* light = dcast<gcLightInstance*>(o); light && light->m_bScriptControllable)
                    light->Replicate(v);
    ReplicateRegionGroup(
        v, &m_replication[1],
        [&](cOutStream& out) { ForEachOwn<gcTrigger>(this, [&](gcTrigger* t) { out.Write(t->IsActive()); }); },
        [&](cInStream& in) {
            ForEachOwn<gcTrigger>(this, [&](gcTrigger* t) {
                // Starts as false, so a read that delivers nothing turns the trigger off instead
                // of using an undefined value.
                bool on = false;
                in.Read(on);
                t->Activate(on);
            });
        });
    eRoomSet* rooms = m_roomSet.Get();
    ReplicateRegionGroup(
        v, &m_replication[2],
        [&](cOutStream& out) {
            // The count has 8 signed bits: a room set with more portals keeps the
            // first 127, so that the reader stays in step.
            int n = rooms ? rooms->GetPortals().GetSize() : 0;
            // Uncut, 200 portals would come back from 8 signed bits as 200 - 256 = -56. The reader
            // would then take no bits and leave all 200 in the stream.
            if (n > kMaxSavedPortals) n = kMaxSavedPortals;
            out.Write(n, 8, false);
            for (int i = 0; i < n; ++i) {
                const ePortal* p = rooms->GetPortals()[i].Get();
                // A missing portal is written as closed, so that each index keeps its one bit.
                out.Write(p && p->IsActive());
            }
        },
        [&](cInStream& in) {
            int n = 0;
            in.Read(n, 8, false);
            // Every stored bit is read; only portals the room set has take theirs.
            for (int i = 0; i < n; ++i) {
                bool open = false;
                in.Read(open);
                if (in.IsUnderflow()) break;
                // With 10 stored bits and 6 portals, bits 6 to 9 are read and dropped. Portals
                // beyond the stored count keep the state they have.
                ePortal* p = rooms && i < rooms->GetPortals().GetSize() ? rooms->GetPortals()[i].Get() : nullptr;
                if (p) p->Activate(open);
            }
        });
    // Timers are left out of network operations altogether; the group below is only for the other
    // kinds.
    if (v->IsNetOp()) return;
    ReplicateRegionGroup(
        v, &m_replication[3],
        [&](cOutStream& out) {
            ForEachOwn<gcTimer>(this, [&](gcTimer* t) {
                out.Write(t->IsActive());
                out.Write(t->GetDuration());
                // The elapsed time moves every frame; peers are not told of it.
                const bool crc = out.PauseCRC();
                // The value is still written and is read back below; only the checksum passes over
                // it. Afterwards the checksum returns to its earlier setting and is not simply
                // switched on.
                out.Write(t->GetElapsed());
                out.EnableCRC(crc);
            });
        },
        [&](cInStream& in) {
            ForEachOwn<gcTimer>(this, [&](gcTimer* t) {
                bool active = false;
                cTimeValue duration, elapsed;
                in.Read(active);
                in.Read(duration);
                in.Read(elapsed);
                // This leaves only the call for this timer. A timer whose values are cut off keeps
                // its own, and so do those after it, as the stream stays short.
                if (in.IsUnderflow()) return;
                t->SetDuration(duration);
                t->SetElapsed(elapsed);
                t->Activate(active, false);
            });
        });
}

// Adds the navigation mesh's state directly after the groups, in the same stream and without a
// frame of its own. Without a mesh nothing is written, so the region that loads must have one
// exactly when the region that saved did.
void gcRegionBase::MemCardReplicate(gcReplicationVisitor& v) {
    Replicate(&v);
    if (!m_pNavMesh) return;
    if (v.IsWriteOp()) {
        if (cOutStream* out = v.GetOutStream()) m_pNavMesh->Write(*out);
    } else if (cInStream* in = v.GetInStream()) {
        // The mesh reads entity handles from the stream and asks this callback for the geometry
        // behind each.
        m_pNavMesh->Read(*in, [](cHandle h) -> eGeom* { return gcEntity::GetGeomFromEntity(h); });
    }
}

// --- Region -----------------------------------------------------------------------------------

gcRegion::gcRegion(cBase* owner)
    : gcRegionBase(owner), m_loaded(this, "OnRegionLoaded"), m_unloading(this, "OnRegionUnloading") {
    // The region's pool is given the addresses of the running game's platform, video and audio map
    // pools under their ids. Without a pool or a game this is left out.
    if (cMemPool* pool = cMemPool::GetPoolFromPtr(this); pool && gcGame::s_pGame) {
        pool->SetValue(eVideo::GetPlatformPoolId(), &gcGame::s_pGame->GetMapPool(gcGame::kPoolPlatform));
        pool->SetValue(eVideo::GetVideoPoolId(), &gcGame::s_pGame->GetMapPool(gcGame::kPoolVideo));
        pool->SetValue(eAudio::GetAudioPoolId(), &gcGame::s_pGame->GetMapPool(gcGame::kPoolAudio));
    }
    CreateGroups(true, false, false, nullptr);
}

gcRegion::~gcRegion() {
    // The map hears of it first, while the region still has its groups. They are deleted here too,
    // so they are gone before the base destructor deletes the navigation mesh.
    if (gcMap::s_pMap) gcMap::s_pMap->OnRegionDeleted(this);
    DeleteGroups();
}

// Copies the two events only; rooms, groups and lighting stay the target's own. A source of
// another type, or the region itself, changes nothing.
void gcRegion::AssignCopy(const cBase* source) {
    const gcRegion* other = dcast<const gcRegion*>(source);
    if (!other || other == this) return;
    m_loaded = other->m_loaded;
    m_unloading = other->m_unloading;
}

bool gcRegion::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // The base's data sits in a block of its own inside this one. Its read already ends in Reset,
    // so a failure in the events below leaves the base content in place although false is
    // returned.
    if (version < kMinVersion || version > kVersion || !gcRegionBase::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_loaded);
    // Content older than version 4 has no unloading event, and the region keeps the one it has.
    if (version >= 4) block.Read(m_unloading);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void gcRegion::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                               unsigned int options) {
    gcRegionBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_loaded, mask, this, callback, user, options);
    cVisitReference(&m_unloading, mask, this, callback, user, options);
}

bool gcRegion::RemoveFromWorld() {
    if (!IsAddedWorld()) return false;
    gcEventParams params;
    gcEventStackData stack;
    // The event runs while the region is still whole and before the base captures the state, so
    // what its script changes is stored as well. The test above keeps it from running for a region
    // that is not in the world.
    m_unloading.Apply(params, stack);
    return gcRegionBase::RemoveFromWorld();
}

// --- Region sets ------------------------------------------------------------------------------

gcRegionSet::gcRegionSet(cBase* owner) : cBase(owner), m_nId(cIRand() | 1u) {}

void gcRegionSet::AssignCopy(const cBase* source) {
    const gcRegionSet* other = dcast<const gcRegionSet*>(source);
    if (!other || other == this) return;
    m_regions[0] = other->m_regions[0];
    m_regions[1] = other->m_regions[1];
    m_nId = other->m_nId;
}

bool gcRegionSet::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, kVersion);
    if (block.GetVersion() != kVersion) {
        block.Skip();
        return false;
    }
    block.Read(m_nId);
    int count = 0;
    block.Read(count);
    // The set holds two regions: extra stored GUIDs are passed over, a negative count
    // names none.
    if (count < 0) count = 0;
    // Both are cleared first, so a stored count of 1 leaves the second empty and not with the
    // region of an earlier read.
    m_regions[0] = m_regions[1] = cGUIDT<gcRegion>();
    if (block.AcceptCount(count, 8)) {
        for (int i = 0; i < count && !block.IsDamaged(); ++i) {
            cGUID guid;
            block.Read(guid);
            // With a count of 5, the first two GUIDs are kept and the other three are read only to
            // get past them.
            if (i < 2) m_regions[i] = cGUIDT<gcRegion>(guid);
        }
    }
    const bool ok = !block.IsDamaged();
    if (!ok) block.Skip();
    return ok;
}

void gcRegionSetGroup::AssignCopy(const cBase* source) {
    const gcRegionSetGroup* other = dcast<const gcRegionSetGroup*>(source);
    if (!other || other == this) return;
    cNamed::operator=(*other);
    m_sets = other->m_sets;
}

bool gcRegionSetGroup::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cNamed::Read(file, nullptr)) {
        block.Skip();
        return false;
    }
    m_sets.Read(block);
    const bool ok = !block.IsDamaged();
    if (!ok) block.Skip();
    return ok;
}

// Null can mean an index out of range or an empty entry, and the searches below pass over empty
// entries for that reason.
gcRegionSet* gcRegionSetGroup::GetRegionSet(int index) const {
    return index >= 0 && index < m_sets.GetSize() ? m_sets.Get(index) : nullptr;
}

int gcRegionSetGroup::FindRegionSet(unsigned int id) const {
    for (int i = 0; i < m_sets.GetSize(); ++i)
        if (const gcRegionSet* set = m_sets.Get(i); set && set->m_nId == id) return i;
    return -1;
}

// The pair is two GUIDs in either order: a set of B and A matches a pair of A and B. The first
// match wins, and -1 means there is none.
int gcRegionSetGroup::FindRegionSet(const cGUIDT<gcRegion>* pair) const {
    for (int i = 0; i < m_sets.GetSize(); ++i) {
        const gcRegionSet* set = m_sets.Get(i);
        if (!set) continue;
        if (gcRegionSet::HasRegion(pair, set->m_regions[0]) && gcRegionSet::HasRegion(pair, set->m_regions[1]))
            return i;
    }
    return -1;
}

// Appends to what the list already holds, so count must be set on entry. With A listed, a maximum
// of 3 and sets A, B and B, C, the list becomes A, B, C and the count 3.
void gcRegionSetGroup::FillRegionList(cGUIDT<gcRegion>* list, int& count, int max) const {
    for (int i = 0; i < m_sets.GetSize(); ++i) {
        const gcRegionSet* set = m_sets.Get(i);
        if (!set) continue;
        for (const cGUIDT<gcRegion>& guid : set->m_regions) {
            if (!guid.IsValid()) continue;
            bool listed = false;
            for (int k = 0; k < count && !listed; ++k) listed = list[k] == guid;
            if (listed) continue;
            // Tested only once a GUID has proved new, so repeats in a full list do no harm. The
            // first new one ends the filling, and the caller is not told that something was left
            // out.
            if (count >= max) return;
            list[count++] = guid;
        }
    }
}
