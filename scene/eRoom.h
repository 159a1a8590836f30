// Rooms: the cells of the visibility graph, each a convex BSP volume inside a
// bounding box, joined to their neighbours by portals. A room keeps the geoms and
// query volumes filed in it (in entry rings, and its geoms also in a tree of their
// boxes) so that culling visits only the rooms a view can see.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "scene/eGeom.h"
#include "scene/eFluidVolume.h"
#include "scene/eGeomAABBObjects.h"

class cReadBlock;
class eBspTree;
class eCamera;
class eCollisionMask;
class eDrawContext;
class eEnvironmentMap;
class eGeomTemplate;
class eMaterial;
class ePortal;
class eRoomData;
class eRoomGeom;
class eRoomSet;
class eSoundDSP;
class eSoundEffect;
class eSurfaceProperty;
class eSurfacePropertyTable;
class eVolume;
class eWorld;
struct eViewport;
struct eVolumeQuery;
struct mFrustum;
struct mSphere;

// One object filed in one room, from "Geom Manager". It sits in two rings: the
// room's (of its geoms or of its volumes) and the object's own (the geom's or
// volume's room list), so an object filed in several rooms has an entry in each.
struct eRoomEntry {
    cBase* object;  // an eGeom or an eVolume
    eRoom* room;
    eRoomEntry* roomPrev;
    eRoomEntry* roomNext;
    eRoomEntry* objectPrev;
    eRoomEntry* objectNext;
};

class eRoom : public cObject {
    cDECLARE_TYPE(eRoom)

    static constexpr unsigned int kVersion = 10;
    enum eFlags : unsigned int { kIndoor = 0x1 };
    // Filing stops at these counts: a geom reaches at most seven rooms, a volume three.
    static constexpr int kGeomRoomLimit = 8;
    static constexpr int kVolumeRoomLimit = 4;
    // UpdateRoomGeoms re-files at most this many of each.
    static constexpr int kMaxUpdatedGeoms = 2048;
    static constexpr int kMaxUpdatedVolumes = 2048;

    explicit eRoom(cBase* owner);
    // Leaves its world first, frees what it owns and destroys its geom tree.
    ~eRoom() override;

    // Versions 1 to 10. A room read while in a world leaves it, frees its owned
    // objects, and is added again after the read.
    bool Read(cFile& file, cMemPool* pool) override;
    // Makes the model geom from the template (or refreshes it), places it at the
    // room, and makes the room geom and empty room data when missing.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // Every data field; not the run-time links.
    void AssignCopy(const cBase* source) override;

    // --- World ---
    // Connects the portals, records world and set, and brings the model geom into
    // the world and the collision broadphase.
    void AddToWorld(eWorld* world, const eRoomSet* set);
    void RemoveFromWorld(eWorld* world);
    // Everything filed here goes back to the world: geoms at the next state copy,
    // volumes at once.
    void MoveIntoWorld();

    // --- Filing ---
    // Files the geom in this room and the rooms its placement reaches through
    // portals; false (nothing filed) when that is more than seven rooms.
    bool AddGeom(eGeom* geom, const mSphere& placement, bool cameFromWorld);
    void RemoveGeom(eGeom* geom);
    void BuildRoomGeomList(unsigned int id, eGeom* geom, const mSphere& placement, eRoom* from, int* count);
    void ClearRoomGeomList(eGeom* geom);
    // The same for volumes, with at most three rooms and no facing test.
    bool AddVolume(eVolume* volume, const mSphere& sphere);
    void RemoveVolume(eVolume* volume);
    void BuildRoomVolumeList(unsigned int id, eVolume* volume, const mSphere& sphere, eRoom* from, int* count);
    void ClearRoomVolumeList(eVolume* volume);
    // A portal gained its second room: what lies near it is filed anew.
    void UpdateRoomGeoms(cHandleT<ePortal> portal);

    // --- Queries ---
    // The room itself when the point lies in its bounds and its BSP volume holds
    // it; null otherwise, also without a BSP volume.
    eRoom* Contains(const mVec3& point) const;
    bool IsPointInFluidVolume(const mVec3& point) const;
    void QueryVolumes(unsigned int id, eVolumeQuery* query, const cBase* querier);

    // --- Culling ---
    // Objects and model; on the first visit of the cull also sun and sky.
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
              const eViewport& viewport, const mFrustum& frustum, bool noPortals);
    void CullObjects(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
                     const eViewport& viewport, const mFrustum& frustum);
    // The portal walk: this room under its scissor, then every portal the view can
    // see through into the room beyond.
    void CullPortals(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
                     const mFrustum& frustum, const mVec3& eye, const eViewport& viewport,
                     cHandleT<ePortal> through, cHandleT<eRoom> previous);
    void CullRoomGeometry(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
                          const mFrustum& frustum);
    // Whether sunlight reaches the room: outdoor rooms, and indoor rooms with an
    // active sun-facing portal chain into an outdoor room.
    bool CanSeeOutside(const eCamera& camera);
    bool CanSeeOutside(const eCamera& camera, const eViewport& viewport, const mFrustum& frustum);

    // --- Environment map ---
    void AddEnvironmentMap(cHandleT<eEnvironmentMap> map);
    void RemoveEnvironmentMap(cHandleT<eEnvironmentMap> map);
    const cHandleT<eEnvironmentMap>& GetEnvironmentMap() const { return m_environmentMap; }

    // --- Fields ---
    bool IsIndoor() const { return (m_nFlags & kIndoor) != 0; }
    bool IsOutdoor() const { return !IsIndoor(); }
    // Exactly when the portal's byte is 1; portals past the table are front-side.
    bool IsPortalReverse(int i) const;
    // Whether portal `to` can be seen through portal `from`; entries past the table
    // read as 0.
    bool IsPortalVisible(int from, int to) const;
    bool IsTraversing() const { return m_bTraversing != 0; }
    bool IsTraversing2() const { return m_bSunTraversing != 0; }
    const mOCS& GetTransform() const { return m_transform; }
    void SetTransform(const mOCS& transform) { m_transform = transform; }
    unsigned int GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned int flags) { m_nFlags = flags; }
    const mBox& GetBounds() const { return m_bounds; }
    void SetBounds(const mBox& bounds) { m_bounds = bounds; }
    // The room owns its BSP volume.
    eBspTree* GetBspVolume() const { return m_pBspVolume; }
    void SetBspVolume(eBspTree* volume);
    eRoomGeom* GetRoomGeom() const { return m_pRoomGeom; }
    cArray<cHandleT<ePortal>>& GetPortals() { return m_portals; }
    const cArray<cHandleT<ePortal>>& GetPortals() const { return m_portals; }
    cArray<cArray<unsigned char>>& GetPortalVisibility() { return m_portalVisibility; }
    const cArray<cArray<unsigned char>>& GetPortalVisibility() const { return m_portalVisibility; }
    cArray<unsigned char>& GetPortalReverse() { return m_portalReverse; }
    const cArray<unsigned char>& GetPortalReverse() const { return m_portalReverse; }
    const cBaseArrayT<eFluidVolume>& GetFluidVolumes() const { return m_fluidVolumes; }
    cBaseArrayT<eFluidVolume>& GetFluidVolumes() { return m_fluidVolumes; }
    const cArray<cHandleT<eMaterial>>& GetMaterials() const { return m_materials; }
    const cArray<cHandleT<eCollisionMask>>& GetCollisionMasks() const { return m_collisionMasks; }
    const cArray<eSurfacePropertyHandle>& GetSurfaceProperties() const { return m_surfaceProperties; }
    eRoomData* GetRoomData() const { return m_roomData.Get(); }
    const cHandleT<eGeomTemplate>& GetModelTemplate() const { return m_modelTemplate; }
    void SetModelTemplate(cHandleT<eGeomTemplate> tmpl) { m_modelTemplate = tmpl; }
    eGeom* GetModelGeom() const { return m_pModelGeom; }
    unsigned int GetVisitId() const { return m_nVisitId; }
    int GetScissorIndex() const { return m_nScissorIndex; }
    const eRoomSet* GetRoomSet() const { return m_pRoomSet; }
    eWorld* GetWorld() const { return m_pWorld; }
    eRoomEntry* GetFirstGeomEntry() const { return m_pGeomEntries; }
    eRoomEntry* GetFirstVolumeEntry() const { return m_pVolumeEntries; }
    eVisibleGeomAABBTree& GetGeomTree() { return m_geomTree; }

private:
    // Collision masks and, from version 10, surface properties: read by the
    // collision layer's hook, which knows their classes.
    void ReadSurfaces(cReadBlock& block, unsigned int version);
    // The model geom into and out of the physics broadphase's static tree, which
    // the physics layer owns and files through its hook.
    void AddModelToBroadphase();
    void RemoveModelFromBroadphase();
    // The model geom leaves the world and goes, then the BSP volume and room geom.
    void Free();
    // The model geom follows the room: transform, unit scale, rooms, not placed.
    void PlaceModelGeom();
    // A new entry for the object at the tail of this room's ring and the object's
    // list (head given); null when "Geom Manager" has no room.
    eRoomEntry* NewEntry(cBase* object, eRoomEntry*& roomRing, eRoomEntry*& objectList);
    // Unlinks an entry from both rings and frees it.
    static void ReleaseGeomEntry(eRoomEntry* entry);
    static void ReleaseVolumeEntry(eRoomEntry* entry);
    // One step of the portal walk's recursion.
    void CullThroughPortals(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
                            const mFrustum& frustum, const mVec3& eye, const eViewport& viewport, int through,
                            cHandleT<eRoom> previous);

    mOCS m_transform;
    unsigned int m_nFlags = 0;
    mBox m_bounds;
    eRoomGeom* m_pRoomGeom = nullptr;
    eBspTree* m_pBspVolume = nullptr;
    cArray<cHandleT<ePortal>> m_portals;
    cArray<cArray<unsigned char>> m_portalVisibility;
    cArray<unsigned char> m_portalReverse;
    cBaseArrayT<eFluidVolume> m_fluidVolumes;
    cArray<cHandleT<eMaterial>> m_materials;
    cArray<cHandleT<eCollisionMask>> m_collisionMasks;
    cArray<eSurfacePropertyHandle> m_surfaceProperties;
    cBasePtrT<eRoomData> m_roomData;
    cHandleT<eEnvironmentMap> m_environmentMap;
    cHandleT<eGeomTemplate> m_modelTemplate;
    eGeom* m_pModelGeom = nullptr;
    unsigned int m_nVisitId = 0;
    unsigned char m_bTraversing = 0;
    unsigned char m_bSunTraversing = 0;
    int m_nScissorIndex = -1;
    const eRoomSet* m_pRoomSet = nullptr;
    eWorld* m_pWorld = nullptr;
    eRoomEntry* m_pGeomEntries = nullptr;
    eRoomEntry* m_pVolumeEntries = nullptr;
    eVisibleGeomAABBTree m_geomTree;
};

class eRoomGroup : public cGroupT<eRoom> {
    cDECLARE_TYPE(eRoomGroup)

    explicit eRoomGroup(cBase* owner) : cGroupT<eRoom>(owner) {}
};

// The acoustic settings of a room, which the audio listener reads.
class eRoomData : public cBase {
    cDECLARE_TYPE(eRoomData)

    explicit eRoomData(cBase* owner);
    ~eRoomData() override;
    // Versions 1 to 3: from 2 the DSP references, in 3 the ambience.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    const cArray<cHandleT<eSoundDSP>>& GetDSPs() const { return m_dsps; }
    const cHandleT<eSoundEffect>& GetAmbience() const { return m_ambience; }

private:
    // The references, read by the audio layer's hook, which knows their classes.
    void ReadReferences(cReadBlock& block, unsigned int version);

    cArray<cHandleT<eSoundDSP>> m_dsps;
    cHandleT<eSoundEffect> m_ambience;
};

// The geom that stands for a room's own volume: it draws the room's BSP hull.
class eRoomGeom : public eStaticGeom {
    cDECLARE_TYPE(eRoomGeom)

    explicit eRoomGeom(cBase* owner);
    ~eRoomGeom() override;
    // Version 1 around the static geom's block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;

    eRoom* GetRoom() const { return m_pRoom; }
    void SetRoom(eRoom* room) { m_pRoom = room; }

private:
    eRoom* m_pRoom = nullptr;
};
