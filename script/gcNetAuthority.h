// Who has the say in a network game: whether one runs, the part this machine plays in
// it (client or server, its client id), lock-step, and full authority. The one answer
// to these questions: the script runtime, entities, the game, the interface and the
// script nodes ask it; the net game (network/netgame/) installs it at start-up. While
// it is not installed the game is local, as it is without a transport: no network
// game, this machine the server with full authority, client id 0.
#pragma once

struct gcNetAuthority {
    // The net game's flags, bit for bit gcNetGame's.
    enum gcFlags : unsigned int {
        kNetworkGame = 0x1,
        kClient = 0x2,
        kServer = 0x4,
        kLockStep = 0x8,
    };

    static unsigned int (*s_flags)();
    // The server, and every machine while a full-screen streamed cinematic runs.
    static bool (*s_hasFullAuthority)();
    static int (*s_clientId)();

    static unsigned int Flags() { return s_flags ? s_flags() : 0u; }
    static bool IsNetworkGame() { return (Flags() & kNetworkGame) != 0; }
    static bool IsClient() { return (Flags() & kClient) != 0; }
    // Outside a network game this machine counts as the server.
    static bool IsServer() { return !IsNetworkGame() || (Flags() & kServer) != 0; }
    static bool IsLockStep() { return (Flags() & kLockStep) != 0; }
    static bool HasFullAuthority() { return s_hasFullAuthority ? s_hasFullAuthority() : true; }
    static int ClientId() { return s_clientId ? s_clientId() : 0; }
};
