// Rooms: registration, their blocks, reset, entering and leaving a world, and the
// room's data classes (acoustic data and the room geom).
#include "scene/eRoom.h"

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "render/eMaterial.h"
#include "render/eRendererConfig.h"
#include "scene/eBspTree.h"
#include "scene/eDynamicFluid.h"
#include "scene/eGeomTemplate.h"
#include "scene/ePortal.h"
#include "scene/eRoomSet.h"
#include "scene/eSceneHooks.h"
#include "scene/eVolume.h"
#include "scene/eWorld.h"

// The group below takes its type flags from eRoom::Type(), so the room type is registered ahead of
// it.
cDEFINE_TYPE(eRoom, cObject, 540, "Room", "Rooms", "rm", 16, cType::kExternal);
cDEFINE_TYPE(eRoomGroup, cGroup, 541, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eRoom::Type()));
cDEFINE_TYPE(eRoomData, cBase, 797, "Room Data", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eRoomGeom, eStaticGeom, 0xC2692D74u, "RoomGeom", nullptr, nullptr, 16, 0);

// --- eRoom ---------------------------------------------------------------------------------------

eRoom::eRoom(cBase* owner) : cObject(owner), m_fluidVolumes(this), m_roomData(this) {
    // A room that has not been read stands at the identity with empty bounds, and without a BSP
    // volume Contains answers null for it.
    m_transform.MakeIdentity();
    m_bounds.SetEmpty();
}

eRoom::~eRoom() {
    // Leaving the world comes first because MoveIntoWorld walks the entry rings and needs
    // m_pWorld. The loops below then deal with what is still filed, and Free destroys the owned
    // objects last.
    if (m_pWorld) RemoveFromWorld(m_pWorld);
    // Whatever is still filed here (a room leaving no world behind) lets go of it.
    while (m_pGeomEntries) {
        eGeom* geom = static_cast<eGeom*>(m_pGeomEntries->object);
        // Each pass reads the ring's head again, so the loop ends only because this call unlinks
        // the geom's entry here. The geom is fetched beforehand since the entry does not outlive
        // the call.
        ClearRoomGeomList(geom);
        // A geom filed in several rooms may name another one as its draw room, so the pointer is
        // cleared only when it is this room.
        if (geom->GetDrawState().room == this) geom->GetDrawState().room = nullptr;
    }
    while (m_pVolumeEntries) {
        eVolume* volume = static_cast<eVolume*>(m_pVolumeEntries->object);
        ClearRoomVolumeList(volume);
        if (volume->GetRoom() == this) volume->SetRoom(nullptr);
    }
    Free();
}

void eRoom::Free() {
    if (m_pModelGeom) {
        // The order matters: the broadphase hook is handed m_pModelGeom, so it must run while the
        // geom still exists, and the geom must be out of both broadphase and world before it is
        // deleted.
        if (m_pModelGeom->GetWorld()) {
            RemoveModelFromBroadphase();
            m_pModelGeom->RemoveFromWorld();
            m_pModelGeom->CopyUpdateToDrawState();
        }
        delete m_pModelGeom;
        // The pointers are nulled because Free also runs in the middle of Read, where Reset later
        // tests them to decide what has to be made again.
        m_pModelGeom = nullptr;
    }
    delete m_pBspVolume;
    m_pBspVolume = nullptr;
    delete m_pRoomGeom;
    m_pRoomGeom = nullptr;
}

void eRoom::SetBspVolume(eBspTree* volume) {
    // Setting the tree the room already holds must do nothing, or the delete below would leave
    // m_pBspVolume dangling. Null is accepted and just drops the old tree.
    if (volume == m_pBspVolume) return;
    delete m_pBspVolume;
    m_pBspVolume = volume;
}

bool eRoom::IsPortalReverse(int i) const { return i >= 0 && i < m_portalReverse.GetSize() && m_portalReverse[i] == 1; }

bool eRoom::IsPortalVisible(int from, int to) const {
    if (from < 0 || from >= m_portalVisibility.GetSize()) return false;
    const cArray<unsigned char>& row = m_portalVisibility[from];
    // Rows can be shorter than the portal list. In a room with 20 portals read from an old file
    // each row has 16 columns, so asking for (3, 18) fails the size test and gives false.
    return to >= 0 && to < row.GetSize() && row[to] != 0;
}

// --- Reading -------------------------------------------------------------------------------------

namespace {

// Columns an old 16-bit visibility word can set: later ones are always 0 and read
// as 0 past the row.
constexpr int kOldVisibilityBits = 16;
constexpr unsigned short kOldReverseBit = 0x8000;

}  // namespace

void eRoom::ReadSurfaces(cReadBlock& block, unsigned int version) {
    // Only the hook knows how these entries are laid out. Without it the reader cannot find where
    // the next field starts, so the block is marked damaged and Read ends up returning false.
    if (eSceneHooks::s_readRoomSurfaces)
        eSceneHooks::s_readRoomSurfaces(block, version, &m_collisionMasks, &m_surfaceProperties);
    else
        block.MarkDamaged();
}

bool eRoom::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // A refused version or a failed base read returns before the room leaves its world, so its
    // portals, BSP volume and world links stay as they were.
    if (version < 1 || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }

    // Both links are saved because RemoveFromWorld nulls the members, and AddToWorld needs them
    // again at the end.
    eWorld* world = m_pWorld;
    const eRoomSet* set = m_pRoomSet;
    if (world) {
        RemoveFromWorld(world);
        world->CleanGeomStateChangedList();
    }
    // The old BSP volume and model geom have to go before the reads below store new pointers over
    // them.
    Free();

    bool ok = true;
    if (version >= 8) m_roomData.Read(block);
    block.Read(m_nFlags);
    // The flags word is read for every version to keep the stream in step, but up to version 6 its
    // value is discarded and the room counts as indoor.
    if (version <= 6) m_nFlags = kIndoor;
    block.Read(m_bounds);
    if (version <= 3) {
        m_pBspVolume = static_cast<eBspTree*>(eBspTree::New(pool, this));
        ok = m_pBspVolume && m_pBspVolume->ReadOld(block);
    } else {
        block.ReadBase(pool, this, m_pBspVolume);
    }
    if (ok) block.Read(m_portals);
    if (ok && version <= 5) {
        // Files up to version 5 hold a handle and a box tree at this point that the room does not
        // keep. They are read and dropped so that the next read starts at the materials.
        cHandle::SkipRead(block, pool);
        eRoomAABBTree dropped;
        dropped.Read(block, pool, false);
    }
    if (ok) block.Read(m_materials);
    // From version 9 visibility and facing are stored as two byte tables. Before that, one 16-bit
    // word per portal held both and is unpacked into the same tables, so the queries need not know
    // the version.
    if (ok && version >= 9) {
        block.Read(m_portalVisibility);
        block.Read(m_portalReverse);
    } else if (ok) {
        cArray<unsigned short> words;
        block.Read(words);
        const int portals = m_portals.GetSize();
        // A word has no more than 16 bits to give: 3 portals make 3 rows of 3 columns, while 20
        // portals make 20 rows of 16.
        const int columns = portals < kOldVisibilityBits ? portals : kOldVisibilityBits;
        m_portalVisibility.RemoveAll();
        m_portalReverse.RemoveAll();
        if (!block.IsDamaged() && portals > 0) {
            // A table shorter than the portal list leaves the rest not visible and
            // front-side.
            ok = m_portalVisibility.SetSize(portals, cArray<unsigned char>()) &&
                 m_portalReverse.SetSize(portals, 0);
            for (int i = 0; ok && i < portals; ++i) {
                const unsigned short word = i < words.GetSize() ? words[i] : 0;
                cArray<unsigned char>& row = m_portalVisibility[i];
                ok = row.SetSize(columns, 0);
                // Bit j of row i says whether portal j is seen through portal i. With 3 portals,
                // the word 0x8005 gives the row 1, 0, 1, and its top bit makes the portal reverse.
                for (int j = 0; ok && j < columns; ++j) row[j] = (word >> j) & 1u;
                m_portalReverse[i] = (word & kOldReverseBit) ? 1 : 0;
            }
        }
    }
    if (ok) block.Read(m_transform);
    if (ok) ReadSurfaces(block, version);
    if (ok) m_modelTemplate.Read(block, pool);
    if (ok && (version == 2 || version == 3)) {
        int count = 0;
        m_fluidVolumes.RemoveAll();
        if (block.ReadCount(count, 4)) {
            for (int i = 0; ok && i < count; ++i) {
                eFluidVolume* fluid = static_cast<eFluidVolume*>(eFluidVolume::New(pool, this));
                ok = fluid != nullptr;
                if (!ok) break;
                // The fluid joins the array before it is read, so one whose ReadOld fails is still
                // held there and not lost.
                m_fluidVolumes.Add(fluid);
                ok = fluid->ReadOld(block);
            }
        }
    } else if (ok) {
        m_fluidVolumes.Read(block);
    }
    // Versions 3 and 4 store one more object here, which is passed over to reach the model flag.
    if (ok && (version == 3 || version == 4)) block.SkipBase();
    bool hasModel = false;
    if (ok) block.Read(hasModel);
    if (ok && hasModel) {
        block.ReadBase(pool, this, m_pModelGeom);
        if (m_pModelGeom) {
            // The stored geom is tied to the template read just above, so that Reset finds the two
            // matching and refreshes this geom instead of making another.
            m_pModelGeom->SetTemplate(m_modelTemplate.Get());
            PlaceModelGeom();
        }
    }
    // Most reads above report nothing themselves, so damage to the block is checked once here. On
    // failure the rest of the block is skipped.
    ok = ok && !block.IsDamaged();
    if (!ok) block.Skip();

    // This runs after a failed read too, so the room goes back to its world with its room geom and
    // data in place. Reset must precede AddToWorld, which brings in whatever model geom exists by
    // then.
    Reset(pool, false);
    if (world) {
        AddToWorld(world, set);
        world->MoveIntoRooms();
        world->CleanGeomStateChangedList();
    }
    return ok;
}

void eRoom::PlaceModelGeom() {
    m_pModelGeom->SetLocalToWorld(m_transform);
    m_pModelGeom->SetScale(1.0f, eGeom::kScaleAxes);
    m_pModelGeom->SetPrimaryRoom(this);
    m_pModelGeom->GetDrawState().room = this;
    m_pModelGeom->SetGeomFlagsOnOff(eGeom::kNotPlaced, 0);
    // Last, so that the draw state picks up the transform, scale and flags set above.
    m_pModelGeom->CopyUpdateToDrawState();
}

void eRoom::Reset(cMemPool* pool, bool) {
    eGeomTemplate* tmpl = m_modelTemplate.Get();
    // A model already made from the current template is refreshed in place and stays the same
    // object. Every other case, a null template included, goes to CreateAndResetInstance, which
    // gets the address of the pointer and can change it.
    if (m_pModelGeom && tmpl && m_pModelGeom->GetTemplate() == tmpl)
        m_pModelGeom->SetTemplate(m_modelTemplate, true);
    else
        eGeomTemplate::CreateAndResetInstance(pool, this, tmpl, &m_pModelGeom);
    if (m_pModelGeom) PlaceModelGeom();
    if (!m_pRoomGeom) m_pRoomGeom = static_cast<eRoomGeom*>(eRoomGeom::New(pool, this));
    // The back pointer is set on every reset, not just on creation, because assigning a room geom
    // copies the source's room.
    if (m_pRoomGeom) m_pRoomGeom->SetRoom(this);
    if (!m_roomData.Get()) m_roomData = static_cast<eRoomData*>(eRoomData::New(pool, this));
}

void eRoom::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                            unsigned int options) {
    // The base class gets the caller's `from`, while the room's own references below are reported
    // as coming from this room.
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_portals.GetSize(); ++i) cVisitReference(m_portals[i], mask, this, callback, user, options);
    for (int i = 0; i < m_materials.GetSize(); ++i)
        cVisitReference(m_materials[i], mask, this, callback, user, options);
    for (int i = 0; i < m_collisionMasks.GetSize(); ++i)
        cVisitReference(m_collisionMasks[i], mask, this, callback, user, options);
    for (int i = 0; i < m_surfaceProperties.GetSize(); ++i)
        cVisitReference(m_surfaceProperties[i].GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_modelTemplate, mask, this, callback, user, options);
    cVisitReference(m_roomData.Get(), mask, this, callback, user, options);
}

void eRoom::AssignCopy(const cBase* source) {
    const eRoom* s = dcast<const eRoom*>(source);
    if (!s || s == this) return;
    cObject::operator=(*s);
    m_transform = s->m_transform;
    m_nFlags = s->m_nFlags;
    m_bounds = s->m_bounds;
    // The tree is copied, not shared, since each room deletes its own. The copy is made in this
    // room's pool with this room as its owner, and SetBspVolume then deletes the tree it replaces.
    eBspTree* bsp = s->m_pBspVolume ? static_cast<eBspTree*>(s->m_pBspVolume->Copy(cMemPool::GetPoolFromPtr(this), this))
                                    : nullptr;
    SetBspVolume(bsp);
    m_portals = s->m_portals;
    m_portalVisibility = s->m_portalVisibility;
    m_portalReverse = s->m_portalReverse;
    m_fluidVolumes = s->m_fluidVolumes;
    m_materials = s->m_materials;
    m_collisionMasks = s->m_collisionMasks;
    m_surfaceProperties = s->m_surfaceProperties;
    m_roomData = s->m_roomData;
    m_environmentMap = s->m_environmentMap;
    // Only the template handle is copied. The model geom stays as it is until Reset compares it
    // with the new template.
    m_modelTemplate = s->m_modelTemplate;
}

// --- World ---------------------------------------------------------------------------------------

void eRoom::AddModelToBroadphase() {
    if (m_pModelGeom && eSceneHooks::s_roomModelEntered) eSceneHooks::s_roomModelEntered(m_pModelGeom);
}

void eRoom::RemoveModelFromBroadphase() {
    if (m_pModelGeom && eSceneHooks::s_roomModelLeft) eSceneHooks::s_roomModelLeft(m_pModelGeom);
}

void eRoom::AddToWorld(eWorld* world, const eRoomSet* set) {
    // Each portal is told which side this room lies on, and RemoveFromWorld repeats the same flags
    // to disconnect. The portal list and reverse table must therefore not change while the room is
    // connected, which is why Read leaves the world before it fills them.
    for (int i = 0; i < m_portals.GetSize(); ++i)
        if (ePortal* portal = m_portals[i].Get()) portal->ConnectRoom(cHandleT<eRoom>(this), IsPortalReverse(i));
    m_pWorld = world;
    m_pRoomSet = set;
    // A model already in this world is left alone, so the broadphase hook is not called for it a
    // second time.
    if (m_pModelGeom && m_pModelGeom->GetWorld() != world) {
        m_pModelGeom->AddToWorld(world);
        AddModelToBroadphase();
    }
}

void eRoom::RemoveFromWorld(eWorld* world) {
    // This has to come before m_pWorld is cleared, because without a world MoveIntoWorld returns
    // at once and the filed objects would stay here.
    MoveIntoWorld();
    if (m_pModelGeom && m_pModelGeom->GetWorld()) {
        // The model leaves with the room: it must not keep a world that may go.
        RemoveModelFromBroadphase();
        m_pModelGeom->RemoveFromWorld();
    }
    for (int i = 0; i < m_portals.GetSize(); ++i)
        if (ePortal* portal = m_portals[i].Get()) portal->DisconnectRoom(cHandleT<eRoom>(this), IsPortalReverse(i));
    // The geoms queued by MoveIntoWorld are dealt with while the room still has its links. A null
    // argument falls back on the room's own world.
    if (eWorld* w = world ? world : m_pWorld) w->CleanGeomStateChangedList();
    m_pRoomSet = nullptr;
    m_pWorld = nullptr;
}

void eRoom::MoveIntoWorld() {
    if (!m_pWorld) return;
    // Geoms are only flagged and queued here, and their entries stay in the ring. The walk reads
    // roomNext after queueing, so queueing must not release the entry.
    if (eRoomEntry* first = m_pGeomEntries) {
        eRoomEntry* e = first;
        do {
            eGeom* geom = static_cast<eGeom*>(e->object);
            geom->SetGeomFlagsOnOff(eGeom::kReplace, 0);
            geom->AddToStateChangedList();
            e = e->roomNext;
        } while (e != first);
    }
    // Unlike the geoms, volumes are unlinked on the spot, so the loop takes the head anew each
    // time and fetches the volume before its entry is freed.
    while (eRoomEntry* e = m_pVolumeEntries) {
        eVolume* volume = static_cast<eVolume*>(e->object);
        ReleaseVolumeEntry(e);
        if (volume->GetRoom() == this) RemoveVolume(volume);
        // The world takes a volume back only when no room lists it any more. One filed in rooms A
        // and B whose own room is B loses just its entry in A when A leaves, and stays filed in B.
        if (!volume->RoomList()) {
            mSphere sphere;
            volume->GetWorldVolume(&sphere);
            m_pWorld->AddVolume(volume, sphere);
        }
    }
}

// --- Queries -------------------------------------------------------------------------------------

eRoom* eRoom::Contains(const mVec3& point) const {
    // The box is tested before the tree, so a point outside the bounds costs no BSP walk.
    if (!m_pBspVolume || !m_bounds.Contains(point) || !m_pBspVolume->Contains(point)) return nullptr;
    return const_cast<eRoom*>(this);
}

bool eRoom::IsPointInFluidVolume(const mVec3& point) const {
    // The inside of a fluid is the back side of its planes. A fluid without planes
    // holds nothing (an empty tree would hold every point).
    for (int i = 0; i < m_fluidVolumes.GetSize(); ++i) {
        const eFluidVolume* fluid = m_fluidVolumes.Get(i);
        const eBspTree* bsp = fluid ? fluid->GetVolume() : nullptr;
        if (bsp && !bsp->IsEmpty() && !bsp->Contains(point)) return true;
    }
    // Then the dynamic fluids filed here, each tested in its own frame.
    if (eRoomEntry* first = m_pGeomEntries) {
        eRoomEntry* e = first;
        do {
            const cBase* object = e->object;
            // The ring holds geoms of all kinds, and the exact type test is what makes the cast
            // valid. A class derived from eDynamicFluid would not pass it.
            if (object->IsExactlyA(eDynamicFluid::Type()) && static_cast<const eDynamicFluid*>(object)->Contains(point))
                return true;
            e = e->roomNext;
        } while (e != first);
    }
    return false;
}

void eRoom::QueryVolumes(unsigned int id, eVolumeQuery* query, const cBase* querier) {
    if (eRoomEntry* first = m_pVolumeEntries) {
        eRoomEntry* e = first;
        do {
            static_cast<eVolume*>(e->object)->QueryVolume(id, query, querier);
            // The link is read after the query, so a volume must not be unfiled from this room
            // while it is being queried.
            e = e->roomNext;
        } while (e != first);
    }
}

// --- Environment map -----------------------------------------------------------------------------

void eRoom::AddEnvironmentMap(cHandleT<eEnvironmentMap> map) {
    // The first map wins: while its handle still resolves, a later one is ignored and not
    // remembered.
    if (!m_environmentMap.cHandle::Get()) m_environmentMap = map;
}

void eRoom::RemoveEnvironmentMap(cHandleT<eEnvironmentMap> map) {
    // Raw handle values are compared, so a map can be taken off even when its object no longer
    // resolves. Removing a map other than the current one changes nothing.
    if (m_environmentMap.GetValue() == map.GetValue()) m_environmentMap = cHandleT<eEnvironmentMap>();
}

// --- eRoomData -----------------------------------------------------------------------------------

eRoomData::eRoomData(cBase* owner) : cBase(owner) {}

eRoomData::~eRoomData() {}

void eRoomData::ReadReferences(cReadBlock& block, unsigned int version) {
    if (eSceneHooks::s_readRoomReferences) {
        eSceneHooks::s_readRoomReferences(block, version, &m_dsps, &m_ambience);
        return;
    }
    // Without the hook the data is emptied but the block is not marked damaged, so a room's
    // acoustic data can be missing without failing the read, unlike its surfaces.
    m_dsps.RemoveAll();
    m_ambience = cHandleT<eSoundEffect>();
}

bool eRoomData::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 3) {
        block.Skip();
        return false;
    }
    ReadReferences(block, version);
    return !block.IsDamaged();
}

void eRoomData::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_dsps.GetSize(); ++i) cVisitReference(m_dsps[i], mask, this, callback, user, options);
    cVisitReference(m_ambience, mask, this, callback, user, options);
}

void eRoomData::AssignCopy(const cBase* source) {
    const eRoomData* s = dcast<const eRoomData*>(source);
    if (!s || s == this) return;
    m_dsps = s->m_dsps;
    m_ambience = s->m_ambience;
}

// --- eRoomGeom -----------------------------------------------------------------------------------

eRoomGeom::eRoomGeom(cBase* owner) : eStaticGeom(owner) {}

eRoomGeom::~eRoomGeom() {}

bool eRoomGeom::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eStaticGeom::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eRoomGeom::AssignCopy(const cBase* source) {
    if (const eRoomGeom* s = dcast<const eRoomGeom*>(source)) {
        eGeom::operator=(*s);
        // The copy points at the source's room until SetRoom is called, as eRoom::Reset does for
        // the geom it owns.
        m_pRoom = s->m_pRoom;
    }
}

void eRoomGeom::Cull(eDrawContext& dc, const eCamera&, unsigned int cullId, const eViewport&, const mFrustum&,
                     unsigned int, unsigned int) const {
    eGeomDrawState& d = const_cast<eRoomGeom*>(this)->GetDrawState();
    // One cull can reach the same room more than once, and the id lets only the first visit add
    // the geom. It is stamped before the tests below, so a geom they turn down is not tried again
    // in that cull either.
    if (d.lastCullId == cullId) return;
    d.lastCullId = cullId;
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    const eMaterial* material =
        config ? config->m_specialMaterials[eRendererConfig::kOcclusionMaterial].Get() : nullptr;
    // Only indoor rooms are drawn this way, and only when the renderer config supplies an
    // occlusion material. Outdoor rooms add nothing.
    if (!m_pRoom || !m_pRoom->IsIndoor() || !material) return;
    dc.AddInfo(material, 0, 0, material->GetCullFlags(), 0, this, 0, nullptr, 0.0f, 1.0f, eDrawContext::kClipInside);
}

void eRoomGeom::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo&,
                     const eDrawContext::eState& state) const {
    // Cull does not check for a BSP volume, so a room without one can still be queued. It then
    // draws nothing here.
    if (const eBspTree* bsp = m_pRoom ? m_pRoom->GetBspVolume() : nullptr)
        bsp->Draw(dc, camera, GetDrawState().localToWorld, state);
}
