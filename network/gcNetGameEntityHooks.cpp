// Gives the entities below the network game its state: this machine's client id,
// whether a (lock-step) network game runs, and whether a full-screen cinematic plays.
#include "entity/gcEntityHooks.h"
#include "network/gcNetGame.h"

namespace {

int NetClientId() { return gcNetGame::s_nClientId; }
bool NetIsNetworkGame() { return gcNetGame::IsNetworkGame(); }
bool NetIsLockStep() { return gcNetGame::IsLockStep(); }
bool NetFullscreenCinematic() { return gcNetGame::s_bFullscreenCinematic; }

struct gcEntityNetHooks {
    gcEntityNetHooks() {
        gcEntityHooks::s_clientId = &NetClientId;
        gcEntityHooks::s_isNetworkGame = &NetIsNetworkGame;
        gcEntityHooks::s_isLockStep = &NetIsLockStep;
        gcEntityHooks::s_fullscreenCinematic = &NetFullscreenCinematic;
    }
};
const gcEntityNetHooks s_entityNetHooks;

}  // namespace
