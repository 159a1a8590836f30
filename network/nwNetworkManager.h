// The static front of the network layer: its memory pool, the game socket, the last
// network error with the game's notifications, the game mode, this machine's peer
// index, the session record and the optional lobby, and the per-frame update.
#pragma once
#include "core/cTimeValue.h"
#include "network/nwHandles.h"
#include "network/nwPacket.h"
#include "network/nwSession.h"
#include <cstdint>

class cMemPool;
class eDrawContext;
class nwSocket;

class nwNetworkManager {
public:
    enum nwGameMode : int {
        kGameModeNone = 0,
        kGameModeInternet = 1,
        kGameModeLocal = 2,
        kGameModeAdHoc = 3,
    };

    // 0 is no error; other values are the layer's error codes.
    enum nwNetError : int {
        kNetErrorNone = 0,
    };

    typedef void (*nwNotifyFunc)();

    // Last step of start-up: no error, the pool made, every connection error cleared.
    static bool Initialize();
    // First step of shut-down: the lobby told to disconnect and deleted, the game
    // socket destroyed.
    static void Uninitialize();
    // Once a frame: the lobby (deleted when marked), every socket, the link check.
    static void Update(cTimeValue dt);
    static void UpdateCheckLinkStatus();
    static void Draw(eDrawContext&) {}

    // The pool "nwNetwork", made on first use and kept for the rest of the run.
    static cMemPool* GetMemPool();
    // From the pool while it has room, else from the main heap: the pool's heap is
    // fixed at its nominal size, smaller than one connection's reliable buffers.
    static void* Alloc(unsigned int size, int alignment);
    static void Free(void* p);

    static bool ConnectLobby(nwGameMode mode);
    static void DisconnectLobby();

    static void ClearErrors();
    // Stores a changed error; a non-zero one is told to s_errorNotify.
    static void SetLastError(nwNetError error);
    static nwNetError GetLastError() { return s_lastError; }

    // A socket of transport type 0 for the game; port 0xFFFF means the configured
    // one. Destroys the previous game socket first; null when none can be made.
    static nwSocketHandle CreateGameSocket(int capacity, unsigned short port);
    static nwSocketHandle GetGameSocketHandle() { return s_hGameSocket; }
    // The game socket while its handle resolves.
    static nwSocket* GetGameSocket();
    // The version peers must share: the configured one, or this build's id.
    static int GetGameVersion();
    // The configured port (9876 without a configuration), unless the platform puts
    // its own in its place.
    static unsigned short GetGamePort();

    static bool PlatformCheckLinkStatus(bool) { return false; }
    static bool CheckInvitations() { return false; }

    // The scoreboards' row table, which this layer only drives.
    static bool InitializeScoreboards();
    static void UninitializeScoreboards();
    static void UpdateScoreboards(cTimeValue dt);

    static nwSocketHandle s_hGameSocket;
    static nwGameMode s_gameMode;
    static nwNetError s_lastError;
    // Installed by the game: told of a new network error, and of an established
    // connection (stored only).
    static nwNotifyFunc s_errorNotify;
    static nwNotifyFunc s_networkConnEst;
    static bool s_bEnableDataValidation;
    static nwLobby* s_pLobby;
    static bool s_bLobbyNeedsDelete;
    static int s_nPeerIndex;
    static nwSession s_session;
    // OS time of the last link check; 0 before the first.
    static int64_t s_nLinkCheckTime;
    // Datagrams every socket of the run threw away unread (for the exit report).
    static nwDropCounts s_dropped;
};
