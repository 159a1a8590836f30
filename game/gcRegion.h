// Region content: the common base of the map and of the regions streamed into its
// two slots (placed content, rooms, navigation mesh, baked lighting, cinematic
// configurations, replication groups), the region itself, and the region sets the
// map reads to name pairs of regions.
#pragma once
#include "core/cBaseArray.h"
#include "core/cFactory.h"
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cNamed.h"
#include "entity/gcReplicationGroup.h"
#include "script/gcEvent.h"

class eMeshInstanceDataManager;
class eNavMesh;
class eRoomSet;
class eWorld;
class gcRegion;
class gcReplicationVisitor;
class gcStreamedCinematicConfigGroup;

class gcRegionBase : public cFactory {
    cDECLARE_TYPE(gcRegionBase)

    static constexpr unsigned int kFlagAddedWorld = 0x1;
    static constexpr unsigned int kMinVersion = 3;
    static constexpr unsigned int kVersion = 11;
    static constexpr int kNumReplicationGroups = 4;

    // Becomes the factory of the pool holding it and makes its navigation mesh there
    // (none when the pool has no room).
    explicit gcRegionBase(cBase* owner);
    ~gcRegionBase() override;

    // Versions 3 to 11; anything else, or a factory part that does not read, skips
    // the block and fails.
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The lighting data (a null entry when it does not resolve), then the streamed
    // cinematics loaded under this content.
    void GetChildFactories(cFactory** children, int& count) override;
    void OnMemPoolReset(const cMemPool* pool, unsigned int flags) override;

    // Each returns false, doing nothing, when the content is already in that state.
    virtual bool AddToWorld();
    virtual bool RemoveFromWorld();

    bool IsAddedWorld() const { return (m_nFlags & kFlagAddedWorld) != 0; }
    eWorld* GetWorld() const { return m_pWorld; }
    void SetWorld(eWorld* world) { m_pWorld = world; }
    eNavMesh* GetNavMesh() const { return m_pNavMesh; }
    const cHandleT<eRoomSet>& GetRoomSet() const { return m_roomSet; }
    const cHandleT<eMeshInstanceDataManager>& GetLightingData() const { return m_lightingData; }
    void SetLightingData(const cHandleT<eMeshInstanceDataManager>& lighting) { m_lightingData = lighting; }
    const cBaseArrayT<gcStreamedCinematicConfigGroup>& GetCinematicConfigGroups() const {
        return m_cinematicConfigGroups;
    }
    gcReplicationGroup& GetReplicationGroup(int i) { return m_replication[i]; }

    // The run-time state of the content, group by group: entities (saved games only),
    // variables, lights, triggers, portals and (not for peers) timers.
    virtual void Replicate(gcReplicationVisitor* visitor);
    // Replicate, then the navigation mesh's obstacles.
    void MemCardReplicate(gcReplicationVisitor& visitor);

protected:
    unsigned int m_nFlags = 0;
    eWorld* m_pWorld = nullptr;
    cHandleT<eRoomSet> m_roomSet;
    eNavMesh* m_pNavMesh = nullptr;
    cHandleT<eMeshInstanceDataManager> m_lightingData;
    cBaseArrayT<gcStreamedCinematicConfigGroup> m_cinematicConfigGroups;
    gcReplicationGroup m_replication[kNumReplicationGroups];
};

class gcRegion : public gcRegionBase {
    cDECLARE_TYPE(gcRegion)

    static constexpr unsigned int kMinVersion = 3;
    static constexpr unsigned int kVersion = 4;

    // Its platform, video and audio resources live in the map's pools.
    explicit gcRegion(cBase* owner);
    // Clears any map slot that still names it.
    ~gcRegion() override;
    void AssignCopy(const cBase* source) override;
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // "OnRegionUnloading" first, when the content is in the world.
    bool RemoveFromWorld() override;

    gcEvent& GetLoadedEvent() { return m_loaded; }
    gcEvent& GetUnloadingEvent() { return m_unloading; }

private:
    gcEvent m_loaded;
    gcEvent m_unloading;
};

// Two regions meant to be in the map's two slots together.
class gcRegionSet : public cBase {
    cDECLARE_TYPE(gcRegionSet)

    static constexpr unsigned int kVersion = 2;

    // Code-made sets get a fresh odd id; read ones keep theirs.
    explicit gcRegionSet(cBase* owner);
    void AssignCopy(const cBase* source) override;
    // Version 2 only: id, a count of at most 2, the GUIDs.
    bool Read(cFile& file, cMemPool* pool) override;

    bool HasRegion(const cGUIDT<gcRegion>& region) const { return HasRegion(m_regions, region); }
    static bool HasRegion(const cGUIDT<gcRegion>* pair, const cGUIDT<gcRegion>& region) {
        return pair[0] == region || pair[1] == region;
    }

    cGUIDT<gcRegion> m_regions[2];
    unsigned int m_nId = 0;
};

// A named list of region sets; entries may be null and every lookup skips them.
class gcRegionSetGroup : public cNamed {
    cDECLARE_TYPE(gcRegionSetGroup)

    explicit gcRegionSetGroup(cBase* owner) : cNamed(owner), m_sets(this) {}
    void AssignCopy(const cBase* source) override;
    // Version 1 only: the name, then the sets.
    bool Read(cFile& file, cMemPool* pool) override;

    gcRegionSet* GetRegionSet(int index) const;
    int FindRegionSet(unsigned int id) const;
    // Both GUIDs of the pair, in either order; empty matches empty.
    int FindRegionSet(const cGUIDT<gcRegion>* pair) const;
    // Appends each valid GUID not yet listed; stops when a new one finds the list full.
    void FillRegionList(cGUIDT<gcRegion>* list, int& count, int max) const;

    cBaseArrayT<gcRegionSet>& GetSets() { return m_sets; }
    const cBaseArrayT<gcRegionSet>& GetSets() const { return m_sets; }

private:
    cBaseArrayT<gcRegionSet> m_sets;
};
