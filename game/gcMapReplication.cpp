// What the map adds to network games and saved games beyond its content groups: its
// part in a lost or new connection, the run-time objects and the streamed-cinematic
// queue of a capture, and the lists of dynamically loaded objects.
#include "core/cGroup.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcGame.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "game/gcStreamedCinematic.h"
#include "game/gcNetGameHooks.h"
#include "script/gcNetAuthority.h"

namespace {

// The queue's map flags a capture keeps, in stream order.
constexpr unsigned int kSavedCinematicFlags[] = {
    gcMap::kFlagCinematicInProgress, gcMap::kFlagCinematicLoadStarted,  gcMap::kFlagFullscreenCinematicPlaying,
    gcMap::kFlagCinematicFullscreen, gcMap::kFlagNextCinematicFullscreen, gcMap::kFlagCinematicToLoad,
    gcMap::kFlagCinematicNotStarted,
};

cGUID CinematicGUID(int slot) {
    const gcStreamedCinematic* c = gcStreamedCinematic::Get(slot);
    return c ? c->GetGUID() : cGUID();
}

// A slot index from a saved game: anything but 0 or 1 is no slot.
bool IsSlot(int slot) { return slot == 0 || slot == 1; }

// The templates a capture lists: force-external ones carrying a dynamic-load bit.
template <typename F>
int ForEachDynamicTemplate(const gcMap& map, int max, F f) {
    const cGroup* group = map.FindGroup(gcEntityTemplate::Type());
    if (!group) return 0;
    int n = 0;
    for (cObject* o = group->GetFirst(); o && n < max; o = group->GetNext(o)) {
        if (!o->IsDynamicallyLoaded() || !o->IsForceExternal()) continue;
        f(o);
        ++n;
    }
    return n;
}

}  // namespace

// --- Network -----------------------------------------------------------------------------------

void gcMap::ResetNetConnection(int connection) {
    gcReplicationVisitor v(gcReplicationVisitor::kNetReset);
    v.SetNetConnection(connection);
    v.Visit(this);
    gcEntity::ResetNetConnection(connection);
}

void gcMap::OnPeerConnected(nwConnectionHandle connection) {
    if (!gcNetAuthority::IsClient() || !IsMapLoaded(false)) return;
    gcNetGameHooks::SendLoadedStateTo(connection, true);
}

// --- Saved games -------------------------------------------------------------------------------

void gcMap::MemCardReplicateDynamic(gcReplicationVisitor& visitor) {
    for (int pass = 0; pass < 2; ++pass) {
        gcInterfaceHooks::ViewportsMemCardDynamic(visitor, pass);
        gcEntity::MemoryCardReplicateDynamic(visitor, pass);
    }
    if (gcMap* map = s_pMap) {
        map->MemCardReplicateStreamedCinematic(visitor);
        map->MemCardReplicate(visitor);
    }
}

void gcMap::MemCardReplicateStreamedCinematicLoad(gcReplicationVisitor& visitor, int slot) {
    if (visitor.IsWriteOp()) {
        if (cOutStream* out = visitor.GetOutStream()) out->Write(CinematicGUID(slot));
        return;
    }
    cInStream* in = visitor.GetInStream();
    if (!in) return;
    cGUID guid;
    in->Read(guid);
    if (in->IsUnderflow() || !IsSlot(slot) || !guid.IsValid()) return;
    const gcStreamedCinematic* held = gcStreamedCinematic::Get(slot);
    if (held && held->GetGUID() == guid) return;
    // The loader puts a new cinematic into the slot that is not current.
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    loader.WaitForFinish();
    gcStreamedCinematic::s_nStreamedCinematic = 1 - slot;
    loader.LoadStreamedCinematic(cGUIDT<gcStreamedCinematic>(guid));
    loader.WaitForFinish();
    loader.TakeCinematicResult();
    loader.SetStepCounter(0);
}

void gcMap::MemCardReplicateStreamedCinematicLoad(gcReplicationVisitor& visitor) {
    if (visitor.IsWriteOp()) {
        cOutStream* out = visitor.GetOutStream();
        if (!out) return;
        const int slot = gcStreamedCinematic::s_nStreamedCinematic;
        out->Write(slot, 32, false);
        MemCardReplicateStreamedCinematicLoad(visitor, slot);
        const bool other = !gcBackgroundLoader::Get().IsLoadingStreamedCinematic();
        out->Write(other);
        if (other) MemCardReplicateStreamedCinematicLoad(visitor, 1 - slot);
        return;
    }
    cInStream* in = visitor.GetInStream();
    if (!in) return;
    WaitForBackgroundLoad(false);
    if (gcStreamedCinematic* current = gcStreamedCinematic::Get()) {
        current->RemoveFromWorld();
        OnMemPoolReset(cMemPool::GetPoolFromPtr(current), 0);
        gcStreamedCinematic::Delete(static_cast<cBase*>(nullptr));
    }
    if (gcGame* game = gcGame::s_pGame) game->ResetLoadingCinematicPools();
    int slot = 0;
    in->Read(slot, 32, false);
    // A slot the queue does not have names nothing: its entries are read and dropped.
    const bool valid = IsSlot(slot);
    gcStreamedCinematic::s_nStreamedCinematic = valid ? slot : 0;
    MemCardReplicateStreamedCinematicLoad(visitor, valid ? slot : -1);
    bool other = false;
    in->Read(other);
    if (other) MemCardReplicateStreamedCinematicLoad(visitor, valid ? 1 - slot : -1);
}

void gcMap::MemCardReplicateStreamedCinematic(gcReplicationVisitor& visitor, int slot) {
    gcStreamedCinematic* cinematic = gcStreamedCinematic::Get(slot);
    if (visitor.IsWriteOp()) {
        cOutStream* out = visitor.GetOutStream();
        if (!out) return;
        out->Write(cinematic != nullptr);
        if (cinematic) visitor.Visit(cinematic);
        return;
    }
    cInStream* in = visitor.GetInStream();
    if (!in) return;
    bool held = false;
    in->Read(held);
    if (!held) return;
    if (!cinematic) {
        // Its state carries no length: without the cinematic the rest of the capture
        // cannot be followed.
        in->SetUnderflow(true);
        return;
    }
    visitor.Visit(cinematic);
}

void gcMap::MemCardReplicateStreamedCinematic(gcReplicationVisitor& visitor) {
    if (visitor.IsWriteOp()) {
        cOutStream* out = visitor.GetOutStream();
        if (!out) return;
        const int slot = gcStreamedCinematic::s_nStreamedCinematic;
        out->Write(slot, 32, false);
        MemCardReplicateStreamedCinematic(visitor, slot);
        const bool other = !gcBackgroundLoader::Get().IsLoadingStreamedCinematic();
        out->Write(other);
        if (other) MemCardReplicateStreamedCinematic(visitor, 1 - slot);
        for (unsigned int flag : kSavedCinematicFlags) out->Write(GetFlag(flag));
        out->Write(m_pCurrentStreamedCinematic != nullptr);
        if (m_pCurrentStreamedCinematic) out->Write(cGUID(m_pCurrentStreamedCinematic->m_streamedCinematic));
        out->Write(cGUID(m_nextStreamedCinematic));
        return;
    }
    cInStream* in = visitor.GetInStream();
    if (!in) return;
    int slot = 0;
    in->Read(slot, 32, false);
    // As in the load pass: a slot the queue does not have names nothing, slot 0 stays
    // current and a state said to be held cannot be followed.
    const bool valid = IsSlot(slot);
    gcStreamedCinematic::s_nStreamedCinematic = valid ? slot : 0;
    MemCardReplicateStreamedCinematic(visitor, valid ? slot : -1);
    bool other = false;
    in->Read(other);
    if (other) MemCardReplicateStreamedCinematic(visitor, valid ? 1 - slot : -1);
    for (unsigned int flag : kSavedCinematicFlags) {
        bool on = false;
        in->Read(on);
        SetFlag(flag, on);
    }
    SetFlag(kFlagLoadingCinematic, false);
    bool current = false;
    in->Read(current);
    m_pCurrentStreamedCinematic = nullptr;
    if (current) {
        cGUID guid;
        in->Read(guid);
        m_pCurrentStreamedCinematic = const_cast<gcStreamedCinematicConfig*>(
            gcGame::FindStreamedCinematicAll(cGUIDT<gcStreamedCinematic>(guid)));
    }
    cGUID next;
    in->Read(next);
    m_nextStreamedCinematic = cGUIDT<gcStreamedCinematic>(next);
}

// --- Object lists ------------------------------------------------------------------------------

void gcMap::WriteDynamicallyLoadedObjects(cOutStream& out) const {
    cObjectLoad list[kMaxObjectLoads];
    const int n = ForEachDynamicTemplate(*this, kMaxObjectLoads, [&, i = 0](cObject* o) mutable {
        list[i].m_pType = o->GetType();
        list[i].m_guid = o->GetGUID();
        list[i].m_nReferenceMask = o->GetFlags() & cObject::kDynamicLoadMarks;
        ++i;
    });
    out.Write(n, 32, false);
    for (int i = 0; i < n; ++i) list[i].Write(out);
}

namespace {

// A request list from a saved game: the first 100 requests are kept, everything is
// read. A request whose type this program does not know keeps its place with no type:
// it loads nothing, and the requests after it keep the numbers the scripts are told.
void ReadObjectRequests(cInStream& in) {
    int count = 0;
    in.Read(count, 32, false);
    gcMap::s_nObjectsToLoad = 0;
    for (int i = 0; i < count && !in.IsUnderflow(); ++i) {
        gcMap::cObjectLoad request;
        request.Read(in);
        if (in.IsUnderflow() || gcMap::s_nObjectsToLoad >= gcMap::kMaxObjectLoads) continue;
        gcMap::s_objectsToLoad[gcMap::s_nObjectsToLoad++] = request;
    }
}

}  // namespace

void gcMap::ReadDynamicallyLoadedObjects(cInStream& in) { ReadObjectRequests(in); }

void gcMap::WriteDynamicallyLoadedObjectsToLoad(cOutStream& out) const {
    out.Write(cObjectKey(m_objectLoadRequester.Get()));
    const int n = s_nObjectsToLoad < 0 ? 0 : (s_nObjectsToLoad > kMaxObjectLoads ? kMaxObjectLoads : s_nObjectsToLoad);
    out.Write(n, 32, false);
    for (int i = 0; i < n; ++i) s_objectsToLoad[i].Write(out);
}

void gcMap::ReadDynamicallyLoadedObjectsToLoad(cInStream& in) {
    in.Read(m_objectLoadRequester);
    ReadObjectRequests(in);
    SetFlag(kFlagObjectBatchOpen, true);
}

bool gcMap::IsDynamicallyLoadedObjectSetToLoad(const cGUID& guid) const {
    for (int i = 0; i < s_nObjectsToLoad && i < kMaxObjectLoads; ++i)
        if (s_objectsToLoad[i].m_guid == guid) return true;
    return false;
}

bool gcMap::DynamicallyLoadedObjectsSetToLoadDiffer() const {
    bool missing = false;
    const int n = ForEachDynamicTemplate(*this, 0x7FFFFFFF, [&](cObject* o) {
        if (!IsDynamicallyLoadedObjectSetToLoad(o->GetGUID())) missing = true;
    });
    return missing || n != s_nObjectsToLoad;
}
