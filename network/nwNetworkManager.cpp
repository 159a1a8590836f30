// The network manager's start-up, shut-down, per-frame update, game socket and
// error reporting.
#include "network/nwNetworkManager.h"

#include "core/cBuildStamp.h"
#include "core/cMemPool.h"
#include "network/nwConfigBase.h"
#include "network/nwConnection.h"
#include "network/nwPacket.h"
#include "network/nwScoreboard.h"
#include "network/nwSocket.h"

// Holds the network layer's shared state in statics and drives it from start-up to shut-down.
// Initialize readies the pool, the errors and the scoreboard rows; Update then runs scoreboards,
// lobby, sockets and link clock in that order; Uninitialize takes down lobby, scoreboards and game
// socket. The game socket is kept as a handle and looked up at each use, and the scoreboard rows
// get their memory through Alloc and Free.
nwSocketHandle nwNetworkManager::s_hGameSocket;
nwNetworkManager::nwGameMode nwNetworkManager::s_gameMode = nwNetworkManager::kGameModeNone;
nwNetworkManager::nwNetError nwNetworkManager::s_lastError = nwNetworkManager::kNetErrorNone;
nwNetworkManager::nwNotifyFunc nwNetworkManager::s_errorNotify = nullptr;
nwNetworkManager::nwNotifyFunc nwNetworkManager::s_networkConnEst = nullptr;
bool nwNetworkManager::s_bEnableDataValidation = false;
nwLobby* nwNetworkManager::s_pLobby = nullptr;
bool nwNetworkManager::s_bLobbyNeedsDelete = false;
int nwNetworkManager::s_nPeerIndex = 0;
nwSession nwNetworkManager::s_session;
int64_t nwNetworkManager::s_nLinkCheckTime = 0;
nwDropCounts nwNetworkManager::s_dropped;

bool nwNetworkManager::Initialize() {
    s_lastError = kNetErrorNone;
    GetMemPool();
    nwConnection::ClearErrors();
    return InitializeScoreboards();
}

void nwNetworkManager::Uninitialize() {
    if (s_pLobby) {
        s_pLobby->Disconnect();
        delete s_pLobby;
        s_pLobby = nullptr;
    }
    UninitializeScoreboards();
    if (nwSocket* socket = s_hGameSocket) socket->Destroy();
    s_hGameSocket = nwSocketHandle();
}

void nwNetworkManager::Update(cTimeValue dt) {
    UpdateScoreboards(dt);
    if (s_pLobby) {
        // A lobby marked for deletion goes at this fixed point of the frame and gets no further
        // Update. The mark is cleared too, or the next lobby would be deleted with it.
        if (s_bLobbyNeedsDelete) {
            s_bLobbyNeedsDelete = false;
            delete s_pLobby;
            s_pLobby = nullptr;
        } else {
            s_pLobby->Update(dt);
        }
    }
    nwSocket::UpdateAll(dt);
    UpdateCheckLinkStatus();
}

void nwNetworkManager::UpdateCheckLinkStatus() {
    if (s_gameMode == kGameModeNone) return;
    const int64_t now = nwGetOSTime();
    // No link test exists here; only the once-a-second clock is kept.
    if (s_nLinkCheckTime == 0 || now - s_nLinkCheckTime > nwOSTicksPerSecond()) s_nLinkCheckTime = now;
}

bool nwNetworkManager::InitializeScoreboards() { return nwScoreboard::Initialize(); }
void nwNetworkManager::UninitializeScoreboards() { nwScoreboard::Uninitialize(); }
void nwNetworkManager::UpdateScoreboards(cTimeValue dt) { nwScoreboard::Update(dt); }

cMemPool* nwNetworkManager::GetMemPool() {
    // One connection with its blocks outgrows the nominal 2,048 bytes: a refusal
    // sends the allocation to the main heap instead of stopping the program.
    static cDynamicMemPool s_pool("nwNetwork", 2048, cMemAllocator::kTolerateFailure, 1.0f);
    return &s_pool;
}

void* nwNetworkManager::Alloc(unsigned int size, int alignment) {
    if (void* p = cMemPool::AllocFrom(GetMemPool(), size, alignment, __FILE__, __LINE__)) return p;
    return cMemPool::AllocFrom(nullptr, size, alignment, __FILE__, __LINE__);
}

// The owner is found from the pointer alone, so callers need not remember which of Alloc's two
// sources served them.
void nwNetworkManager::Free(void* p) { cMemPool::FreeToOwner(p); }

bool nwNetworkManager::ConnectLobby(nwGameMode mode) {
    // An existing lobby leaves mode and peer index as they are. Otherwise both are stored although
    // the result is false, and a mode other than none lets the link clock run in Update.
    if (s_pLobby) return false;
    s_gameMode = mode;
    s_nPeerIndex = 0;
    return false;
}

void nwNetworkManager::DisconnectLobby() {
    if (!s_pLobby) return;
    s_gameMode = kGameModeNone;
    s_pLobby->Disconnect();
}

void nwNetworkManager::ClearErrors() {
    s_lastError = kNetErrorNone;
    nwConnection::ClearErrors();
}

void nwNetworkManager::SetLastError(nwNetError error) {
    // The error is stored before the notification below, so a callback that asks GetLastError sees
    // the new one.
    if (error != s_lastError) s_lastError = error;
    // Only a change to an error is news: repeating it, or clearing it, tells no one.
    else return;
    if (error != kNetErrorNone && s_errorNotify) s_errorNotify();
}

nwSocketHandle nwNetworkManager::CreateGameSocket(int capacity, unsigned short port) {
    const nwConfigBase* config = nwConfigBase::s_pInstance;
    if (port == 0xFFFF) port = GetGamePort();
    // The old socket is destroyed and its handle cleared before Create runs, so a failure leaves
    // the game without a socket, not with the old one.
    if (nwSocket* old = s_hGameSocket) old->Destroy();
    s_hGameSocket = nwSocketHandle();
    const int reliable = config ? config->GetReliableBufferSize() : 16384;
    s_hGameSocket = nwSocket::Create(nwTransport::kTypeDatagram, port, static_cast<unsigned int>(GetGameVersion()),
                                     capacity, reliable);
    return s_hGameSocket;
}

nwSocket* nwNetworkManager::GetGameSocket() { return s_hGameSocket.Get(); }

unsigned short nwNetworkManager::GetGamePort() {
    const nwConfigBase* config = nwConfigBase::s_pInstance;
    return nwPlatformGamePort(config ? config->nPort : 9876);
}

int nwNetworkManager::GetGameVersion() {
    return nwConfigBase::s_pInstance ? nwConfigBase::s_pInstance->GetNetworkVersion()
                                     : static_cast<int>(cGetBuildId());
}
