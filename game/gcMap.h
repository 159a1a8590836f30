// The current map of the game flow: a data set with its manager entity and the two
// region slots, and the record in which objects to load are listed and sent in bit
// streams.
#pragma once
#include "core/cFactory.h"
#include "core/cGUID.h"
#include "core/cHandle.h"

class cInStream;
class cObject;
class cOutStream;
class cType;
class gcEntity;
class gcRegion;

class gcMap : public cFactory {
    cDECLARE_TYPE(gcMap)

    static constexpr int kNumRegionSlots = 2;

    explicit gcMap(cBase* owner) : cFactory(owner) {}
    ~gcMap() override;
    void AssignCopy(const cBase*) override {}

    // The map being visited; null when none.
    static gcMap* s_pMap;

    const cHandleT<gcEntity>& GetManagerEntity() const { return m_managerEntity; }
    void SetManagerEntity(const gcEntity* entity);
    // The region data set loaded in slot 0 or 1; null otherwise.
    cFactory* GetLoadedRegion(int slot) const;
    void SetLoadedRegion(int slot, cFactory* region);

    // One object to load: its type and GUID, the reference bits it is marked with
    // once loaded, and the object when it is there.
    struct cObjectLoad {
        const cType* m_pType = nullptr;
        cObject* m_pObject = nullptr;
        cGUID m_guid;
        unsigned int m_nReferenceMask = 0;

        // The type id (0 for none), the GUID and the mask, each 32-bit field unsigned
        // in short form. Reading finds the type by its id and leaves no object.
        void Write(cOutStream& out) const;
        void Read(cInStream& in);
    };

    static constexpr int kMaxObjectLoads = 100;
    // The regions the next map starts with (null: the map's own), and the region
    // set that overrides them (-1: none).
    static cGUIDT<gcRegion> s_initialRegionsToLoad[kNumRegionSlots];
    static int s_nInitialRegionSetGroup;
    static int s_nInitialRegionSetIndex;
    // Requests for dynamically loaded objects.
    static cObjectLoad s_objectsToLoad[kMaxObjectLoads];

private:
    cHandleT<gcEntity> m_managerEntity;
    cFactory* m_pRegions[kNumRegionSlots] = {};
};
