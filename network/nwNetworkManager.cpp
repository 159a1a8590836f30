// The network manager's start-up, shut-down and error reporting.
#include "network/nwNetworkManager.h"

#include "core/cBuildStamp.h"
#include "core/cMemPool.h"
#include "network/nwConfigBase.h"

nwNetworkManager::nwGameMode nwNetworkManager::s_gameMode = nwNetworkManager::kGameModeNone;
nwNetworkManager::nwNetError nwNetworkManager::s_lastError = nwNetworkManager::kNetErrorNone;
nwNetworkManager::nwNotifyFunc nwNetworkManager::s_errorNotify = nullptr;
nwNetworkManager::nwNotifyFunc nwNetworkManager::s_networkConnEst = nullptr;
bool nwNetworkManager::s_bEnableDataValidation = false;
int nwNetworkManager::s_nPeerIndex = 0;
nwLobby* nwNetworkManager::s_pLobby = nullptr;
nwSessionInfo nwNetworkManager::s_session;
nwSocket* nwNetworkManager::s_pGameSocket = nullptr;

bool nwNetworkManager::Initialize() {
    s_lastError = kNetErrorNone;
    GetMemPool();
    ClearErrors();
    return true;
}

void nwNetworkManager::Uninitialize() {
    // Without a transport no lobby, game socket or scoreboard was ever opened, so
    // there is nothing to close; the pool stays for the rest of the run.
}

cMemPool* nwNetworkManager::GetMemPool() {
    static cDynamicMemPool s_pool("nwNetwork", 2048, 0, 1.0f);
    return &s_pool;
}

void nwNetworkManager::ClearErrors() { s_lastError = kNetErrorNone; }

void nwNetworkManager::SetLastError(nwNetError error) {
    // Only a change to an error is news: repeating it, or clearing it, tells no one.
    if (error == s_lastError) return;
    s_lastError = error;
    if (error != kNetErrorNone && s_errorNotify) s_errorNotify();
}

int nwNetworkManager::GetGameVersion() {
    return nwConfigBase::s_pInstance ? nwConfigBase::s_pInstance->GetNetworkVersion()
                                     : static_cast<int>(cGetBuildId());
}
