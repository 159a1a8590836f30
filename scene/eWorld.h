// The world of one map: the geoms it files outside rooms, the two per-frame rings
// that connect the update and draw halves of every geom, room lookups and the cull
// and volume-query ids.
#pragma once

class eGeom;
class eRoom;
struct mSphere;
struct mVec3;

class eWorld {
public:
    eWorld() = default;
    // The geoms still listed are not unlinked.
    ~eWorld() = default;
    eWorld(const eWorld&) = delete;
    eWorld& operator=(const eWorld&) = delete;

    // --- Placement ---
    // An active geom with a placement of radius 0 or more joins the world's ring.
    void AddGeom(eGeom* geom, const mSphere& placement);
    void RemoveGeom(eGeom* geom);
    // Re-files a geom after its draw state changed.
    void UpdateGeomLocation(eGeom* geom);

    // --- Lookups ---
    // The room holding the point: the hint when it holds it, else the first room set
    // that does (the culling copies when asked); null without room sets.
    eRoom* GetRoomFromPos(const eRoom* hint, const mVec3& point, bool culling) const;
    // Never 0: a counter that wraps starts again at 1.
    static unsigned int GetNextCullId();
    static unsigned int GetNextVolumeCullId();

    // --- Per-frame rings ---
    // The copy step: every geom whose state changed brings its transform up to date
    // and copies its update state to its draw state.
    void CleanGeomStateChangedList();
    // Every dirty transform is recomputed (collision walks need current transforms).
    void CleanGeomNeedsUpdateList();

    eGeom* GetFirstGeom() const { return m_pFirstGeom; }
    eGeom* GetFirstStateChanged() const { return m_pFirstStateChanged; }
    eGeom* GetFirstNeedsUpdate() const { return m_pFirstNeedsUpdate; }

    static unsigned int s_nCullId;
    static unsigned int s_nVolumeCullId;

private:
    friend class eGeom;

    eGeom* m_pFirstGeom = nullptr;
    eGeom* m_pFirstStateChanged = nullptr;
    eGeom* m_pFirstNeedsUpdate = nullptr;
};
