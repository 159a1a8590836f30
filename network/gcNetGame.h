// The game's view of the network: whether a network game runs and which part this
// machine plays in it, the command-line keys that would start one, and the sends to
// the peers. Without a transport no network game ever starts, so the game stays
// local, this machine has the full authority and every send reaches nothing.
#pragma once
#include "core/cTimeValue.h"
#include "network/nwConnection.h"

class gcNetGame {
public:
    enum gcFlags : unsigned int {
        kNetworkGame = 0x1,
        kClient = 0x2,
        kServer = 0x4,
        kLockStep = 0x8,
        kRandomSynced = 0x10,
    };

    static bool IsNetworkGame() { return (s_nFlags & kNetworkGame) != 0; }
    static bool IsClient() { return (s_nFlags & kClient) != 0; }
    // Outside a network game this machine counts as the server.
    static bool IsServer() { return !IsNetworkGame() || (s_nFlags & kServer) != 0; }
    // The lock-step bit alone: a stopped game leaves it as it was.
    static bool IsLockStep() { return (s_nFlags & kLockStep) != 0; }
    // The server has it, and every machine while the current map's full-screen
    // streamed cinematic is in progress.
    static bool HasFullAuthority() {
        return IsServer() || (s_fullscreenCinematicInProgress && s_fullscreenCinematicInProgress());
    }
    // The server connection resolves and has marked this client ready.
    static bool IsServerReady();
    // On the server: every ready peer has loaded what this machine has (bit 0 plus bit
    // 1 + k for each loaded region of list index k). Always true on a client or
    // outside a network game.
    static bool AreClientsInSync();
    static int GetMaxConnections() { return s_nMaxConnections; }
    static void SetMaxConnections(int count) { s_nMaxConnections = count; }
    static void SetClientId(int id) { s_nClientId = id; }

    // Once a frame: an accepted invitation is told to the game.
    static void Update(cTimeValue dt);
    // Ends a network game: every connection closed, the game local again.
    static void Stop();
    // Clears what each connection knows of the map visit (its send mask).
    static void ResetAllNetworkConnections();
    // The network keys of the command line ("max_connections",
    // "connection_timeout_delay", "net_mode", "server", "connect", "controller").
    // "server" or "connect" ask for a network game; without a transport none opens.
    // True when a network game started.
    static bool HandleCommandLine();

    // Send-mask bits on every connection of the game socket.
    static void SetAllSendMaskOnOff(unsigned int on, unsigned int off);
    // Every live connection whose send mask holds all of `mask`, but `except`.
    static void SendToAll(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int flags,
                          nwConnectionHandle except, unsigned int mask);
    static void SendTo(nwConnection::nwSendMethod method, int count, const nwConnectionHandle* connections,
                       const nwMsg& msg, unsigned int flags);
    static void SendToServer(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int flags);
    // Messages are queued on their connections as they are sent; nothing waits here.
    static void SendAllBufferedMessages() {}

    enum gcNetMode : int { kModeLan = 0, kModeAdHoc = 1, kModeInternet = 2 };

    static unsigned int s_nFlags;
    // The game's answer to whether a full-screen streamed cinematic is in progress.
    static bool (*s_fullscreenCinematicInProgress)();
    // This machine's client id: 0 on the server and in a local game.
    static int s_nClientId;
    static nwConnectionHandle s_hServerConnection;
    // From the command line.
    static int s_nMaxConnections;
    static float s_fConnectionTimeoutDelay;
    static gcNetMode s_netMode;
    static int s_nController;
    // A connection failed: the game's handler runs its "OnConnectionError" with the
    // error; its result (0.0 without a handler).
    static float OnConnectionError(nwConnectionHandle connection, nwConnection::nwConnectionError error);
    // A session's attributes are to be checked: the game's "OnCheckSessionAttributes".
    static float OnCheckSessionAttrs();

    // Installed by the game: told when a lobby invitation was accepted (the lobby
    // sets s_bInviteAccepted), of a connection's error and of a session check.
    static void (*s_inviteAccepted)();
    static bool s_bInviteAccepted;
    static float (*s_connectionError)(int error);
    static float (*s_checkSessionAttrs)();
};
