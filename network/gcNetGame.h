// The game's view of the network: the role this machine plays. Without a transport
// the role stays local, where this machine has the full authority.
#pragma once

class gcNetGame {
public:
    enum gcRole : int {
        kRoleLocal = 0,
        kRoleServer = 1,
        kRoleClient = 2,
    };

    // True in a local game; in a network game on the server, and on any machine while
    // a full-screen streamed cinematic plays.
    static bool HasFullAuthority();
    static bool IsClient() { return s_role == kRoleClient; }

    static gcRole s_role;
    // Set while a full-screen streamed cinematic plays.
    static bool s_bFullscreenCinematic;
};
