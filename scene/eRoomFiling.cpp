// Filing in rooms: the entries that tie geoms and volumes to the rooms they reach
// through portals, and the re-filing when a portal opens.
#include "core/cRing.h"
#include "math/mSphere.h"
#include "render/eRendererConfig.h"
#include "scene/ePortal.h"
#include "scene/eRoom.h"
#include "scene/eVolume.h"
#include "scene/eWorld.h"

namespace {

// An entry sits in two rings at once, one through its room and one through its object; these pick
// which pair of links a ring call changes.
cRingLinks<eRoomEntry> RoomLinks(eRoomEntry* e) { return {e->roomPrev, e->roomNext}; }
cRingLinks<eRoomEntry> ObjectLinks(eRoomEntry* e) { return {e->objectPrev, e->objectNext}; }

bool IsFlatCull() {
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    return config && config->m_bFlatCull;
}

// The heads of the objects' own entry lists, kept as untyped pointers in them.
eRoomEntry* GeomList(eGeom* geom) { return static_cast<eRoomEntry*>(geom->GetDrawState().roomList); }
eRoomEntry* VolumeList(eVolume* volume) { return static_cast<eRoomEntry*>(volume->RoomList()); }

}  // namespace

// The room's head is changed in place, but objectList is the caller's copy and must be written
// back to the object. Without memory the result is null and neither ring has changed.
eRoomEntry* eRoom::NewEntry(cBase* object, eRoomEntry*& roomRing, eRoomEntry*& objectList) {
    void* memory = cMemPool::AllocFrom(&eGeom::s_geomMgrPool, sizeof(eRoomEntry), alignof(eRoomEntry), __FILE__,
                                       __LINE__);
    if (!memory) return nullptr;
    eRoomEntry* e = ::new (memory) eRoomEntry{object, this, nullptr, nullptr, nullptr, nullptr};
    cRingAdd(roomRing, e, RoomLinks);
    cRingAdd(objectList, e, ObjectLinks);
    return e;
}

// Works for an entry of another room too, since the room comes from the entry. The object's head
// is written back because the removed entry may have been the head. The geom tree is left alone,
// so a caller whose geom is in it must remove it there as well.
void eRoom::ReleaseGeomEntry(eRoomEntry* e) {
    eGeom* geom = static_cast<eGeom*>(e->object);
    eRoomEntry* list = GeomList(geom);
    cRingRemove(list, e, ObjectLinks);
    geom->GetDrawState().roomList = list;
    cRingRemove(e->room->m_pGeomEntries, e, RoomLinks);
    cMemPool::FreeToOwner(e);
}

void eRoom::ReleaseVolumeEntry(eRoomEntry* e) {
    eVolume* volume = static_cast<eVolume*>(e->object);
    eRoomEntry* list = VolumeList(volume);
    cRingRemove(list, e, ObjectLinks);
    volume->RoomList() = list;
    cRingRemove(e->room->m_pVolumeEntries, e, RoomLinks);
    cMemPool::FreeToOwner(e);
}

// --- Geoms ---------------------------------------------------------------------------------------

bool eRoom::AddGeom(eGeom* geom, const mSphere& placement, bool cameFromWorld) {
    // True also covers a geom with nothing to file, inactive or without a radius; its existing
    // entries are then left as they are. False means no entry was kept.
    if (!geom->IsActive() || !(placement.radius > 0.0f)) return true;
    ClearRoomGeomList(geom);
    int count = 0;
    // A new id makes the rooms' old visit marks stale, so none needs resetting before the walk.
    BuildRoomGeomList(eWorld::GetNextCullId(), geom, placement, nullptr, &count);
    // Reaching the limit already counts as failure: with a limit of 4, three rooms are kept and a
    // fourth takes the geom out of them all. A failed allocation inside the walk sets the count to
    // the limit to end up here too.
    if (count >= kGeomRoomLimit) {
        ClearRoomGeomList(geom);
        return false;
    }
    geom->GetDrawState().room = this;
    geom->OnAddedToRoom(cameFromWorld);
    return true;
}

void eRoom::RemoveGeom(eGeom* geom) {
    ClearRoomGeomList(geom);
    geom->GetDrawState().room = nullptr;
}

// One count runs through the whole recursion, so all branches stop once the limit is reached. The
// visit mark keeps a geom from being entered twice in a room that several portals lead to.
void eRoom::BuildRoomGeomList(unsigned int id, eGeom* geom, const mSphere& placement, eRoom*, int* count) {
    if (m_nVisitId == id || *count >= kGeomRoomLimit) return;
    m_nVisitId = id;
    eRoomEntry* list = GeomList(geom);
    eRoomEntry* e = NewEntry(geom, m_pGeomEntries, list);
    geom->GetDrawState().roomList = list;
    // Without memory for its entry (or its tree node) the geom goes to the world.
    if (!e) {
        *count = kGeomRoomLimit;
        return;
    }
    if (!IsFlatCull() && !m_geomTree.AddObject(eVisibleGeomAABBObject{geom}, true)) {
        ReleaseGeomEntry(e);
        *count = kGeomRoomLimit;
        return;
    }
    if (++*count >= kGeomRoomLimit) return;
    const mVec3 centre = placement.GetCenter();
    for (int i = 0; i < m_portals.GetSize(); ++i) {
        const ePortal* portal = m_portals[i].Get();
        if (!portal) continue;
        const bool reverse = IsPortalReverse(i);
        if (!portal->IsFacing(centre, reverse) || !portal->Clip(placement) || !geom->ClipPortal(portal)) continue;
        if (eRoom* next = portal->GetConnectedRoom(reverse).Get())
            next->BuildRoomGeomList(id, geom, placement, this, count);
    }
}

void eRoom::ClearRoomGeomList(eGeom* geom) {
    while (eRoomEntry* e = GeomList(geom)) {
        // Read before the release, which frees the entry. ReleaseGeomEntry also updates the geom's
        // head, which is what brings the loop to its end.
        eRoom* room = e->room;
        ReleaseGeomEntry(e);
        // Removing what is not there is harmless, so a change of the flat-cull
        // switch cannot leave a geom behind in a tree.
        room->m_geomTree.RemoveObject(eVisibleGeomAABBObject{geom}, true);
    }
}

// --- Volumes -------------------------------------------------------------------------------------

bool eRoom::AddVolume(eVolume* volume, const mSphere& sphere) {
    // A radius of 0 is filed here, whereas AddGeom turns it away.
    if (!(volume->GetVolumeFlags() & eVolume::kActive) || sphere.radius < 0.0f) return true;
    ClearRoomVolumeList(volume);
    int count = 0;
    BuildRoomVolumeList(eWorld::GetNextCullId(), volume, sphere, nullptr, &count);
    if (count >= kVolumeRoomLimit) {
        ClearRoomVolumeList(volume);
        return false;
    }
    volume->SetRoom(this);
    return true;
}

void eRoom::RemoveVolume(eVolume* volume) {
    ClearRoomVolumeList(volume);
    volume->SetRoom(nullptr);
}

void eRoom::BuildRoomVolumeList(unsigned int id, eVolume* volume, const mSphere& sphere, eRoom*, int* count) {
    if (m_nVisitId == id || *count >= kVolumeRoomLimit) return;
    m_nVisitId = id;
    eRoomEntry* list = VolumeList(volume);
    eRoomEntry* e = NewEntry(volume, m_pVolumeEntries, list);
    volume->RoomList() = list;
    if (!e) {
        *count = kVolumeRoomLimit;
        return;
    }
    if (++*count >= kVolumeRoomLimit) return;
    for (int i = 0; i < m_portals.GetSize(); ++i) {
        const ePortal* portal = m_portals[i].Get();
        // Unlike geoms, volumes pass whether or not the portal faces their centre; the sphere
        // meeting it is enough.
        if (!portal || !portal->Clip(sphere)) continue;
        if (eRoom* next = portal->GetConnectedRoom(IsPortalReverse(i)).Get())
            next->BuildRoomVolumeList(id, volume, sphere, this, count);
    }
}

void eRoom::ClearRoomVolumeList(eVolume* volume) {
    while (eRoomEntry* e = VolumeList(volume)) ReleaseVolumeEntry(e);
}

// --- A portal opens ------------------------------------------------------------------------------

void eRoom::UpdateRoomGeoms(cHandleT<ePortal> handle) {
    const ePortal* portal = handle.Get();
    if (!m_pWorld || !portal) return;
    // Re-filing changes the rings being walked: work from copies, which stop
    // collecting when full.
    eGeom* geoms[kMaxUpdatedGeoms];
    int numGeoms = 0;
    if (eRoomEntry* first = m_pGeomEntries) {
        eRoomEntry* e = first;
        do {
            eGeom* geom = static_cast<eGeom*>(e->object);
            if (portal->Clip(geom->GetDrawState().placement)) geoms[numGeoms++] = geom;
            e = e->roomNext;
        } while (e != first && numGeoms < kMaxUpdatedGeoms);
    }
    for (int i = 0; i < numGeoms; ++i) {
        // Geoms are only flagged and put on the state-changed list here; the volumes below are
        // filed again at once.
        geoms[i]->SetGeomFlagsOnOff(eGeom::kForgetPlacement, 0);
        geoms[i]->AddToStateChangedList();
    }

    eVolume* volumes[kMaxUpdatedVolumes];
    int numVolumes = 0;
    if (eRoomEntry* first = m_pVolumeEntries) {
        eRoomEntry* e = first;
        do {
            eVolume* volume = static_cast<eVolume*>(e->object);
            mSphere sphere;
            volume->GetWorldVolume(&sphere);
            if (portal->Clip(sphere)) volumes[numVolumes++] = volume;
            e = e->roomNext;
        } while (e != first && numVolumes < kMaxUpdatedVolumes);
    }
    for (int i = 0; i < numVolumes; ++i) {
        eVolume* volume = volumes[i];
        mSphere sphere;
        volume->GetWorldVolume(&sphere);
        // The volume may belong to another room and only reach into this one, so its own room
        // files it again.
        if (eRoom* room = volume->GetRoom()) {
            room->RemoveVolume(volume);
            room->AddVolume(volume, sphere);
        }
        // RemoveVolume cleared the room and AddVolume sets it only after filing, so a null room
        // here means that no room took the volume and it goes to the world.
        if (!volume->GetRoom()) m_pWorld->AddVolume(volume, sphere);
    }
}
