// Gives the entities below the game what they ask of it: the current map's world
// and the game's pool of run-time spawned entities.
#include "entity/gcEntityHooks.h"
#include "game/gcGame.h"
#include "game/gcMap.h"

namespace {

eWorld* CurrentMapWorld() { return gcMap::s_pMap ? gcMap::s_pMap->GetWorld() : nullptr; }
cMemPool* GameDynamicInstancesPool() {
    return gcGame::s_pGame ? &gcGame::s_pGame->GetDynamicInstancesPool() : nullptr;
}

struct gcEntityGameHooks {
    gcEntityGameHooks() {
        gcEntityHooks::s_currentWorld = &CurrentMapWorld;
        gcEntityHooks::s_dynamicInstancesPool = &GameDynamicInstancesPool;
    }
};
const gcEntityGameHooks s_entityGameHooks;

}  // namespace
