// Gives the entities below the game what they ask of it: the current map's world,
// the game's pool of run-time spawned entities, the baked lighting of the region an
// entity belongs to, and whether a full-screen streamed cinematic is in progress.
#include "entity/gcEntityHooks.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "game/gcRegion.h"
#include "game/gcStreamedCinematic.h"
#include "entity/gcEntity.h"
#include "scene/eMeshInstanceDataManager.h"

namespace {

eWorld* CurrentMapWorld() { return gcMap::s_pMap ? gcMap::s_pMap->GetWorld() : nullptr; }
cMemPool* GameDynamicInstancesPool() {
    return gcGame::s_pGame ? &gcGame::s_pGame->GetDynamicInstancesPool() : nullptr;
}

const eMeshInstanceDataManager* RegionLightingOf(const gcEntity* entity) {
    const gcRegionBase* region = dcast<const gcRegionBase*>(entity->GetFirstOwner(gcRegionBase::Type()));
    return region ? region->GetLightingData().Get() : nullptr;
}

struct gcEntityGameHooks {
    gcEntityGameHooks() {
        gcEntityHooks::s_currentWorld = &CurrentMapWorld;
        gcEntityHooks::s_dynamicInstancesPool = &GameDynamicInstancesPool;
        gcEntityHooks::s_regionLighting = &RegionLightingOf;
        gcEntityHooks::s_fullscreenCinematic = &gcStreamedCinematic::IsFullscreenInProgress;
    }
};
const gcEntityGameHooks s_entityGameHooks;

}  // namespace
