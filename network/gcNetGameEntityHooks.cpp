// Gives the entities below the network game its state: this machine's client id,
// and whether a (lock-step) network game runs.
#include "entity/gcEntityHooks.h"
#include "network/gcNetGame.h"

namespace {

int NetClientId() { return gcNetGame::s_nClientId; }
bool NetIsNetworkGame() { return gcNetGame::IsNetworkGame(); }
bool NetIsLockStep() { return gcNetGame::IsLockStep(); }

struct gcEntityNetHooks {
    gcEntityNetHooks() {
        gcEntityHooks::s_clientId = &NetClientId;
        gcEntityHooks::s_isNetworkGame = &NetIsNetworkGame;
        gcEntityHooks::s_isLockStep = &NetIsLockStep;
    }
};
const gcEntityNetHooks s_entityNetHooks;

}  // namespace
