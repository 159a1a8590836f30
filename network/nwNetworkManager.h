// The static front of the network layer: its memory pool, the last network error
// with the game's notifications, the game mode and this machine's peer index. The
// console has no transport, so no socket or lobby ever exists here.
#pragma once
#include "network/nwSession.h"

class cMemPool;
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

    // Last step of start-up: no error, the pool made. Always true.
    static bool Initialize();
    // First step of shut-down: nothing is left open.
    static void Uninitialize();

    // The pool "nwNetwork", made on first use and kept for the rest of the run.
    static cMemPool* GetMemPool();

    static void ClearErrors();
    // Stores a changed error; a non-zero one is told to s_errorNotify.
    static void SetLastError(nwNetError error);
    static nwNetError GetLastError() { return s_lastError; }

    // The version peers must share: the configured one, or this build's id.
    static int GetGameVersion();
    // The socket of the game's peer connections; none without a transport.
    static nwSocket* GetGameSocket() { return s_pGameSocket; }

    static nwGameMode s_gameMode;
    static nwNetError s_lastError;
    // Installed by the game: told of a new network error, and of an established
    // connection (never, without a transport).
    static nwNotifyFunc s_errorNotify;
    static nwNotifyFunc s_networkConnEst;
    static bool s_bEnableDataValidation;
    static int s_nPeerIndex;
    // The lobby (never made here) and the current session's record.
    static nwLobby* s_pLobby;
    static nwSessionInfo s_session;
    // Opened only by a transport, which this platform lacks.
    static nwSocket* s_pGameSocket;
};
