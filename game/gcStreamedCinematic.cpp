// Streamed cinematics: their slots, creation in their pool, the two-step deletion
// and replication; their configuration records.
#include "game/gcStreamedCinematic.h"

#include "game/gcCinematicInstance.h"
#include "game/gcCinematicUIHooks.h"
#include "game/gcMap.h"

#include "audio/eAudio.h"
#include "core/cBlockReaders.h"
#include "core/cGroup.h"
#include "core/cMemPool.h"
#include "core/cName.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "platform/eVideo.h"
#include "script/gcEvent.h"

// Keeps cinematics in two static slots, one of them current, and takes each from creation to
// deletion. The constructor fills the slot that is not current and makes the object the factory of
// its pool. NeedsDelete sets two flags that HandleDeletion answers over two calls: the first takes
// the pool's content out of the world, the second deletes. Both forms of Delete end in the one
// that takes a cinematic, which lets go of the instance before the object holding it and then
// cleans the parent factory. Configuration records name a cinematic by GUID and look for it in the
// same slots.
cDEFINE_TYPE(gcStreamedCinematicConfig, cBase, 446, "StreamedCinematicConfig", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcStreamedCinematicConfigGroup, cNamed, 276, "StreamedCinematicConfig Group", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcStreamedCinematic, cFactory, 363, "StreamedCinematic", "Cinematics", "cin", 4, cType::kExternal);

// Both hooks start null and are tested before each call here, so removal and deletion also work
// with no handler installed.
void (*gcCinematicUIHooks::s_destroyAllInPool)(const cMemPool*) = nullptr;
void (*gcCinematicUIHooks::s_cleanDynamicAll)() = nullptr;

// Plain pointers that own nothing: the constructor writes an entry and the destructor clears it.
gcStreamedCinematic* gcStreamedCinematic::s_pStreamedCinematics[kNumSlots] = {};
int gcStreamedCinematic::s_nStreamedCinematic = 0;

// --- Configuration ------------------------------------------------------------------------

gcStreamedCinematicConfig::~gcStreamedCinematicConfig() { gcStreamedCinematic::Delete(this); }

bool gcStreamedCinematicConfig::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 3);
    if (block.GetVersion() != 3) {
        block.Skip();
        return false;
    }
    // The reads follow the stored order, where the second GUID comes after the full-screen flag.
    // Swapping two of them would misread what follows.
    block.Read(m_streamedCinematic);
    m_initiator.Read(block);
    block.Read(m_bFullscreen);
    block.Read(m_secondGUID);
    block.Read(m_bPreload);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

// The buffer must hold at least cName::kSize characters, as the fallback may write that many,
// terminator included.
void gcStreamedCinematicConfig::GetName(char* out) const {
    for (int slot = 0; slot < gcStreamedCinematic::kNumSlots; ++slot) {
        const gcStreamedCinematic* c = gcStreamedCinematic::Get(slot);
        if (c && c->GetGUID() == m_streamedCinematic) {
            c->GetName(out);
            return;
        }
    }
    cName name;
    // A GUID that is neither loaded nor registered gives an empty string, so the caller never
    // reads an unset buffer.
    if (cObject::GetNameFromGUID(m_streamedCinematic, gcStreamedCinematic::Type(), false, false, false, &name))
        snprintf(out, cName::kSize, "%s", name.Get());
    else
        out[0] = 0;
}

void gcStreamedCinematicConfig::AssignCopy(const cBase* source) {
    const gcStreamedCinematicConfig* s = dcast<const gcStreamedCinematicConfig*>(source);
    if (!s || s == this) return;
    m_streamedCinematic = s->m_streamedCinematic;
    m_secondGUID = s->m_secondGUID;
    m_initiator = s->m_initiator;
    m_bFullscreen = s->m_bFullscreen;
    m_bPreload = s->m_bPreload;
}

void gcStreamedCinematicConfig::VisitReferences(unsigned int mask, cBase* from,
                                                void (*callback)(cBase*, cBase*, void*), void* user,
                                                unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    // Only the initiator is reported here. The GUIDs are not, so naming a cinematic does not count
    // as a reference to it.
    cVisitReference(m_initiator, mask, this, callback, user, options);
}

bool gcStreamedCinematicConfigGroup::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The version is tested first and short-circuits, so the named part is not read from a block
    // of another version.
    if (block.GetVersion() != 1 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_configs.Read(block);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void gcStreamedCinematicConfigGroup::VisitReferences(unsigned int mask, cBase* from,
                                                     void (*callback)(cBase*, cBase*, void*), void* user,
                                                     unsigned int options) {
    cNamed::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_configs.GetSize(); ++i)
        if (cBase* c = m_configs.Get(i)) cVisitReference(c, mask, this, callback, user, options);
}

const gcStreamedCinematicConfig* gcStreamedCinematicConfigGroup::FindStreamedCinematic(const cGUID& guid,
                                                                                       int* index) const {
    // Searches from the front: with the GUID at entries 2 and 5 the result is entry 2. An empty
    // list falls through to the miss below.
    for (int i = 0; i < m_configs.GetSize(); ++i) {
        const gcStreamedCinematicConfig* c = m_configs.Get(i);
        if (c && c->m_streamedCinematic == guid) {
            if (index) *index = i;
            return c;
        }
    }
    if (index) *index = -1;
    return nullptr;
}

void gcStreamedCinematicConfigGroup::AssignCopy(const cBase* source) {
    const gcStreamedCinematicConfigGroup* s = dcast<const gcStreamedCinematicConfigGroup*>(source);
    if (!s || s == this) return;
    cNamed::operator=(*s);
    m_configs = s->m_configs;
}

// --- Streamed cinematic -------------------------------------------------------------------

gcStreamedCinematic::gcStreamedCinematic(cBase* owner, bool preload)
    : cFactory(owner), m_cinematic(this), m_bPreload(preload), m_nSlot(s_nStreamedCinematic == 0 ? 1 : 0) {
    // The initialiser chose the slot from the current index: 0 gives slot 1, anything else gives
    // slot 0. Get() without a slot therefore does not return the new cinematic until the index
    // changes.
    s_pStreamedCinematics[m_nSlot] = this;
    if (cMemPool* pool = cMemPool::GetPoolFromPtr(this)) {
        pool->SetFactory(this);
        const cGUID keys[] = {eVideo::GetPlatformPoolId(), eVideo::GetVideoPoolId(), eAudio::GetAudioPoolId()};
        for (const cGUID& key : keys) {
            // A companion pool may be missing, either as no value or as a null one, and is then
            // passed over.
            void* companion = nullptr;
            if (pool->GetValue(key, &companion) && companion) static_cast<cMemPool*>(companion)->SetFactory(this);
        }
    }
    CreateGroups(true, true, false, nullptr);
}

gcStreamedCinematic::~gcStreamedCinematic() {
    // Done in the body, while m_cinematic still exists; members are destroyed only after the body
    // ends.
    DeleteGroups();
    // The entry is cleared only while it still names this object. If a later cinematic has taken
    // the slot, its pointer must stay.
    if (s_pStreamedCinematics[m_nSlot] == this) s_pStreamedCinematics[m_nSlot] = nullptr;
}

void gcStreamedCinematic::AssignCopy(const cBase* source) {
    const gcStreamedCinematic* s = dcast<const gcStreamedCinematic*>(source);
    if (!s || s == this) return;
    m_cinematic.AssignCopy(&s->m_cinematic);
    m_bPreload = s->m_bPreload;
    // The pending flags travel with a copy, while the slot and the instance stay each object's
    // own.
    m_bRemovePending = s->m_bRemovePending;
    m_bDeletePending = s->m_bDeletePending;
}

bool gcStreamedCinematic::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !cFactory::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // A version 1 block has no groups section, so the groups made by the constructor stay as they
    // are.
    if (version >= 2) ReadGroups(block, pool);
    // Damage is tested before the nested read, so that it does not start on bad data, and once
    // more after it, as its result speaks only for itself.
    const bool cinematic = !block.IsDamaged() && m_cinematic.Read(file, pool);
    if (!cinematic || block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void gcStreamedCinematic::Delete(cBase* owner) {
    if (!owner) {
        if (gcStreamedCinematic* current = Get()) Delete(current);
        return;
    }
    for (int slot = 0; slot < kNumSlots; ++slot) {
        gcStreamedCinematic* c = s_pStreamedCinematics[slot];
        if (!c) continue;
        // The whole chain of owners is followed, so an indirect owner matches too. It starts above
        // the cinematic, which therefore never counts as its own owner.
        for (cBase* o = c->GetOwner(); o; o = o->GetOwner()) {
            if (o == owner) {
                // The walk must end after this call: the cinematic is gone, and the cleaning may
                // have taken objects further up the chain.
                Delete(c);
                break;
            }
        }
    }
}

void gcStreamedCinematic::Delete(gcStreamedCinematic* cinematic) {
    if (!cinematic) return;
    // At once, not through the destroy ring: the instance lives in the cinematic.
    if (gcCinematicInstance* instance = cinematic->m_pInstance) {
        // Cleared before the stop, so that anything the stop calls finds no instance on this
        // cinematic.
        cinematic->m_pInstance = nullptr;
        // An instance already stopping or destroyed gets no second stop and is freed directly.
        if (!instance->IsDestroyed() && !instance->IsStopping())
            instance->Stop(true);
        else
            gcCinematic::FreeDynamicInstance(instance);
    }
    // The parent and the mask are both asked of the cinematic, so they must be fetched before it
    // is deleted; the cleaning below needs them.
    cFactory* parent = cinematic->GetParentFactory();
    const unsigned int mask = cinematic->GetReferenceMask();
    delete cinematic;
    gcMap* map = gcMap::s_pMap;
    // While the map carries this flag, all the cleaning is left out. With no map at all it still
    // runs.
    if (map && map->GetFlag(gcMap::kFlagNotHandedOver)) return;
    // What the parent kept only because the cinematic reached it goes too.
    if (parent) parent->CleanGroups(mask, false, true);
    gcEntity::CleanDynamic(0);
    if (gcCinematicUIHooks::s_cleanDynamicAll) gcCinematicUIHooks::s_cleanDynamicAll();
}

void gcStreamedCinematic::AddToWorld() {
    // Only its own entity group: FindGroup would fall back on the parent's, and the
    // map's entities are in the world already.
    cGroup* group = nullptr;
    // A group fits when it manages gcEntity or a base of it. Its members may then be other
    // objects, which is why each is cast below.
    for (int i = 0; i < GetNumGroups() && !group; ++i) {
        cGroup* g = GetGroup(i);
        if (g && gcEntity::Type()->IsDerivedFrom(g->GetManagedType())) group = g;
    }
    if (!group) return;
    eWorld* world = gcMap::s_pMap ? gcMap::s_pMap->GetWorld() : nullptr;
    for (cObject* o = group->GetFirst(); o; o = group->GetNext(o))
        if (gcEntity* e = dcast<gcEntity*>(o)) e->AddToWorld(world);
    // Created only once all are in: one may look for another as it starts.
    for (cObject* o = group->GetFirst(); o; o = group->GetNext(o))
        if (gcEntity* e = dcast<gcEntity*>(o)) e->OnCreated();
}

void gcStreamedCinematic::RemoveFromWorld() {
    // Works by pool and not by group, unlike AddToWorld. A cinematic that lies in no pool has
    // nothing removed.
    const cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    if (!pool) return;
    gcEntity::DestroyAll(pool);
    if (gcCinematicUIHooks::s_destroyAllInPool) gcCinematicUIHooks::s_destroyAllInPool(pool);
    eAudio::StopAllSounds(pool);
}

// Must be called repeatedly. After NeedsDelete the first call clears the remove flag, empties the
// world and returns false; the second deletes and returns true; the third finds the slot empty and
// returns false.
bool gcStreamedCinematic::HandleDeletion() {
    gcStreamedCinematic* current = Get();
    if (!current) return false;
    if (current->m_bRemovePending) {
        current->m_bRemovePending = false;
        current->RemoveFromWorld();
        return false;
    }
    if (!current->m_bDeletePending) return false;
    // The map is told before the deletion, since the pool is found through the cinematic's own
    // address.
    if (gcMap::s_pMap)
        if (const cMemPool* pool = cMemPool::GetPoolFromPtr(current)) gcMap::s_pMap->OnMemPoolReset(pool, 0);
    // The cast picks the overload that takes an owner, where null means the current cinematic; a
    // bare nullptr would be ambiguous.
    Delete(static_cast<cBase*>(nullptr));
    return true;
}

void gcStreamedCinematic::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                          void* user, unsigned int options) {
    cFactory::VisitReferences(mask, from, callback, user, options);
    m_cinematic.VisitReferences(mask, this, callback, user, options);
}

void gcStreamedCinematic::Replicate(gcReplicationVisitor* visitor) {
    if (!visitor) return;
    if (visitor->IsWriteOp()) {
        if (cOutStream* out = visitor->BeginWrite(nullptr, 0)) {
            // A destroyed instance counts as not playing, so the reading side lets go of its own.
            const bool playing = m_pInstance && !m_pInstance->IsDestroyed();
            out->Write(playing);
            out->Write(m_bDeletePending);
            // The instance's form is present only when playing was written as true. The reading
            // side depends on this to know whether to consume it.
            if (playing) m_pInstance->Write(*out);
            visitor->EndWrite();
        }
    } else if (cInStream* in = visitor->BeginRead(nullptr)) {
        // Lives to the end of this branch, so it covers playing, reading and freeing the instance
        // alike.
        gcEventDisable quiet;
        bool playing = false;
        bool deletePending = false;
        in->Read(playing);
        in->Read(deletePending);
        if (playing) {
            gcCinematicInstance* instance = m_pInstance;
            if (!instance) instance = m_cinematic.CreateDynamicInstance();
            if (instance) {
                // Only a new instance is started; one that exists just takes the received state.
                // Read follows Play so that this state is laid over the starting one.
                if (!m_pInstance) instance->Play(cHandle(), 0.0f, false);
                instance->Read(*in);
            } else {
                // No instance to be had: the form is read and dropped, so that what
                // follows in the stream stays in step.
                gcCinematicInstance scratch(nullptr);
                scratch.Read(*in);
            }
        } else if (gcCinematicInstance* instance = m_pInstance) {
            // Cleared first, so the member never points at a freed instance.
            m_pInstance = nullptr;
            gcCinematic::FreeDynamicInstance(instance);
        }
        // This side then goes through its own two deletion steps. A false value does not withdraw
        // a deletion already pending.
        if (deletePending) NeedsDelete();
        visitor->EndRead();
    }
}

bool gcStreamedCinematic::IsFullscreenPlaying() {
    return gcMap::s_pMap && gcMap::s_pMap->IsFullscreenStreamedCinematicPlaying();
}

bool gcStreamedCinematic::IsFullscreenInProgress() {
    return gcMap::s_pMap && gcMap::s_pMap->GetFlag(gcMap::kFlagCinematicFullscreen) &&
           gcMap::s_pMap->GetFlag(gcMap::kFlagCinematicLoadStarted);
}

// Differs from IsFullscreenInProgress only in the second flag it asks for; without a map both are
// false.
bool gcStreamedCinematic::HasFullscreenStarted() {
    return gcMap::s_pMap && gcMap::s_pMap->GetFlag(gcMap::kFlagCinematicFullscreen) &&
           gcMap::s_pMap->GetFlag(gcMap::kFlagFullscreenCinematicPlaying);
}
