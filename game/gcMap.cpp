// The map: its registration, manager entity and region slots, and its object
// requests in bit streams.
#include "game/gcMap.h"

#include "core/cStream.h"
#include "core/cType.h"
#include "entity/gcEntity.h"

// The map reads its block with the game flow's map loading; until then code makes it.
cDEFINE_TYPE_NO_FACTORY(gcMap, cFactory, 101, "Map", "Maps", "map", 4, 0);

gcMap* gcMap::s_pMap = nullptr;
cGUIDT<gcRegion> gcMap::s_initialRegionsToLoad[kNumRegionSlots];
int gcMap::s_nInitialRegionSetGroup = -1;
int gcMap::s_nInitialRegionSetIndex = -1;
gcMap::cObjectLoad gcMap::s_objectsToLoad[kMaxObjectLoads];

gcMap::~gcMap() {
    if (s_pMap == this) s_pMap = nullptr;
}

void gcMap::SetManagerEntity(const gcEntity* entity) { m_managerEntity = cHandleT<gcEntity>(entity); }

cFactory* gcMap::GetLoadedRegion(int slot) const {
    return slot >= 0 && slot < kNumRegionSlots ? m_pRegions[slot] : nullptr;
}

void gcMap::SetLoadedRegion(int slot, cFactory* region) {
    if (slot >= 0 && slot < kNumRegionSlots) m_pRegions[slot] = region;
}

void gcMap::cObjectLoad::Write(cOutStream& out) const {
    out.Write(m_pType ? m_pType->GetTypeId() : 0u, 32, true);
    out.Write(m_guid);
    out.Write(m_nReferenceMask, 32, true);
}

void gcMap::cObjectLoad::Read(cInStream& in) {
    unsigned int id = 0;
    in.Read(id, 32, true);
    m_pType = cType::GetTypeFromId(id);
    m_pObject = nullptr;
    in.Read(m_guid);
    unsigned int mask = 0;
    in.Read(mask, 32, true);
    m_nReferenceMask = mask;
}
