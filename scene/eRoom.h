// Rooms: the cells of the visibility graph, each a convex BSP volume inside a
// bounding box. This holds what the world asks of a room; the rooms' own filing
// lists, portals and walks grow here.
#pragma once
#include "core/cHandle.h"
#include "core/cObject.h"
#include "math/mBox.h"
#include "math/mOCS.h"

class eBspTree;
class eCamera;
class eDrawContext;
class eGeom;
class ePortal;
class eVolume;
struct eViewport;
struct eVolumeQuery;
struct mFrustum;
struct mSphere;

class eRoom : public cObject {
    cDECLARE_TYPE(eRoom)

    enum eFlags : unsigned int { kIndoor = 0x1 };

    explicit eRoom(cBase* owner);
    ~eRoom() override;
    void AssignCopy(const cBase* source) override;

    // The room itself when the point lies in its bounds and its BSP volume holds
    // it; null otherwise, also without a BSP volume.
    eRoom* Contains(const mVec3& point) const;
    bool IsIndoor() const { return (m_nFlags & kIndoor) != 0; }
    bool IsOutdoor() const { return !IsIndoor(); }

    // Filing. A room keeps no entries yet: it files nothing, and the world keeps
    // what the room turns down.
    bool AddGeom(eGeom* geom, const mSphere& placement, bool cameFromWorld);
    void RemoveGeom(eGeom* geom);
    bool AddVolume(eVolume* volume, const mSphere& sphere);
    void RemoveVolume(eVolume* volume);

    bool IsPointInFluidVolume(const mVec3& point) const;
    void QueryVolumes(unsigned int id, eVolumeQuery* query, const cBase* querier);

    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
              const eViewport& viewport, const mFrustum& frustum, bool noPortals);
    void CullPortals(eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
                     const mFrustum& frustum, const mVec3& eye, const eViewport& viewport, const ePortal* portal,
                     const eRoom* previous);
    void CullRoomGeometry(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
                          const mFrustum& frustum);

    const mBox& GetBounds() const { return m_bounds; }
    void SetBounds(const mBox& bounds) { m_bounds = bounds; }
    unsigned int GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned int flags) { m_nFlags = flags; }
    // The room owns its BSP volume.
    eBspTree* GetBspVolume() const { return m_pBspVolume; }
    void SetBspVolume(eBspTree* volume);

private:
    mOCS m_transform;
    unsigned int m_nFlags = 0;
    mBox m_bounds;
    eBspTree* m_pBspVolume = nullptr;
};
