// The world of one map: what it files outside rooms (geoms and query volumes), the
// two per-frame rings that connect the update and draw halves of every geom, the
// room sets of the loaded regions with the copy that culling reads, the lighting
// environments, the occluder tree and the optional flat cull list. It answers
// which room holds a point, which volumes a motion touched and what a view sees.
#pragma once
#include "core/cHandle.h"
#include "scene/eGeomAABBObjects.h"

class eCamera;
class eCull;
class eDrawContext;
class eGeom;
class eMeshInstanceDataManager;
class eRoom;
class eRoomSet;
class eVolume;
struct eIBLProbeSample;
struct eViewport;
struct eVolumeQuery;
struct mFrustum;
struct mSphere;
struct mVec3;

class eWorld {
public:
    static constexpr int kMaxRoomSets = 3;
    static constexpr int kMaxLightingEnvironments = 3;
    // MoveIntoRooms re-files at most this many of the world's volumes.
    static constexpr int kMaxMovedVolumes = 4096;
    // Placement spheres carry this slack so that small moves inside a room do not
    // re-file a geom.
    static constexpr float kPlacementSlack = 2.0f;

    // With a renderer configuration that asks for flat culling, the world keeps a
    // flat cull list from "Geom Manager".
    eWorld();
    // The flat cull list and the occluder tree go; the geoms, volumes and room sets
    // still listed are not unlinked.
    ~eWorld();
    eWorld(const eWorld&) = delete;
    eWorld& operator=(const eWorld&) = delete;

    // --- Placement ---
    // An active geom with a placement of radius 0 or more joins the world's ring.
    void AddGeom(eGeom* geom, const mSphere& placement);
    void RemoveGeom(eGeom* geom);
    // Re-files a geom after its draw state changed: in its room while it still
    // stands in it and its placement holds it, else in the room its placement
    // centre is in, else in the world.
    void UpdateGeomLocation(eGeom* geom);
    // The same for volumes, without slack.
    void AddVolume(eVolume* volume, const mSphere& sphere);
    void RemoveVolume(eVolume* volume);
    void UpdateVolumeLocation(eVolume* volume);
    // Into the first empty of three slots; a fourth set is ignored.
    void AddRoomSet(eRoomSet* set);
    void RemoveRoomSet(eRoomSet* set);
    // After room sets came: the world's geoms are placed afresh at the next copy
    // step, its volumes at once.
    void MoveIntoRooms();
    // Into the first slot that resolves to nothing; a fourth environment, or one
    // already held, is ignored.
    void AddLightingEnvironment(cHandleT<eMeshInstanceDataManager> environment);

    // --- Lookups ---
    // The room holding the point: the hint when it holds it, else the first room set
    // that does (the culling copies when asked); null without one.
    eRoom* GetRoomFromPos(const eRoom* hint, const mVec3& point, bool culling) const;
    bool IsPointInFluidVolume(const eRoom* hint, const mVec3& point) const;
    // Up to seven weighted probes of the lighting environments; answers how many.
    int GetIBLSamples(const mVec3& point, eIBLProbeSample* samples) const;
    eCull* GetFlatCull() const { return m_pFlatCull; }
    // Never 0: a counter that wraps starts again at 1.
    static unsigned int GetNextCullId();
    static unsigned int GetNextVolumeCullId();

    // --- Per-frame rings ---
    // The copy step: the culling copies of the room sets follow, then every geom
    // whose state changed brings its transform up to date and copies its update
    // state to its draw state.
    void CleanGeomStateChangedList();
    // Every dirty transform is recomputed (collision walks need current transforms).
    void CleanGeomNeedsUpdateList();

    // --- Volume queries ---
    // Fills the query's entered, inside and left lists from the world's volumes and
    // those of the rooms the motion's sphere meets.
    void QueryVolumes(eVolumeQuery* query, const cBase* querier);

    // --- Visibility ---
    // One view: through the rooms and portals from the camera's room, or the room
    // trees and the world's own geoms when the camera stands in no room.
    void Cull(eDrawContext& dc, const eCamera& camera, const eViewport& viewport, const mFrustum& frustum,
              const mVec3& eye, bool noPortals, float minRadius) const;
    // The geoms of a world ring from `first`, each tested by masks, size, frustum and
    // occlusion before it culls itself.
    void CullObjects(eGeom* first, eDrawContext& dc, const eCamera& camera, unsigned int cullId, float minRadius,
                     const eViewport& viewport, const mFrustum& frustum) const;
    // What belongs to no place: the navigation mesh's debug view, the sun light, the
    // camera's effects, the decals; then the sun and sky flags are cleared.
    void CullNonPlaced(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
                       const mFrustum& frustum) const;
    // The rooms' own geometry, for the sun's shadows.
    void CullRoomGeometry(eDrawContext& dc, const eCamera& camera, const eViewport& viewport,
                          const mFrustum& frustum) const;

    eGeom* GetFirstGeom() const { return m_pFirstGeom; }
    eVolume* GetFirstVolume() const { return m_pFirstVolume; }
    eGeom* GetFirstStateChanged() const { return m_pFirstStateChanged; }
    eGeom* GetFirstNeedsUpdate() const { return m_pFirstNeedsUpdate; }
    eRoomSet* GetRoomSet(int i) const { return m_pRoomSets[i]; }
    eRoomSet* GetCullingRoomSet(int i) const { return m_pCullingRoomSets[i]; }
    const cHandleT<eMeshInstanceDataManager>& GetLightingEnvironment(int i) const { return m_lightingEnvironments[i]; }
    float GetProbeDistance() const { return m_fProbeDistance; }
    eOcclusionAABBTree& GetOccluderTree() { return m_occluderTree; }
    const eOcclusionAABBTree& GetOccluderTree() const { return m_occluderTree; }

    static unsigned int s_nCullId;
    static unsigned int s_nVolumeCullId;

private:
    friend class eGeom;

    eGeom* m_pFirstGeom = nullptr;
    eVolume* m_pFirstVolume = nullptr;
    eGeom* m_pFirstStateChanged = nullptr;
    eGeom* m_pFirstNeedsUpdate = nullptr;
    eRoomSet* m_pRoomSets[kMaxRoomSets] = {};
    eRoomSet* m_pCullingRoomSets[kMaxRoomSets] = {};
    cHandleT<eMeshInstanceDataManager> m_lightingEnvironments[kMaxLightingEnvironments];
    float m_fProbeDistance = 0.0f;
    eOcclusionAABBTree m_occluderTree;
    eCull* m_pFlatCull = nullptr;
};
