// The game's view of the network: whether a network game runs and which part this
// machine plays in it, starting a client from the command line, stopping, the sends
// to the peers with the send masks that say what each peer is ready for, connection
// errors told to the game, and the shared random seed. Without a network game this
// machine has the full authority and every send reaches nothing.
#pragma once
#include "core/cTimeValue.h"
#include "network/nwConnection.h"

struct gcEventStackData;

class gcNetGame {
public:
    enum gcFlags : unsigned int {
        kNetworkGame = 0x1,
        kClient = 0x2,
        kServer = 0x4,
        kLockStep = 0x8,
        kRandomSynced = 0x10,
    };

    // Send-mask bits: bit 0 the peer runs this map visit, bit 1 + k it has loaded
    // the region of list index k; the low 16 bits are what a map change clears.
    static constexpr unsigned int kMapVisitBits = 0xFFFF;
    // A slot mask naming every connection slot.
    static constexpr unsigned int kAllSlots = 0xFF;
    // The bit of region index k; 0 for an index the mask has no room for.
    static unsigned int RegionBit(int k) { return k >= 0 && k < 15 ? 1u << (1 + k) : 0u; }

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
    static bool IsConnecting();
    static bool IsConnected();
    // The server connection resolves and has marked this client ready.
    static bool IsServerReady();
    // Connections of the game socket that are not idle; the argument is not used.
    static unsigned char GetNumActiveConnections(unsigned int);
    // On the server: every ready peer has loaded what this machine has (bit 0 plus
    // the bits of the regions in the map's two slots). Always true on a client or
    // outside a network game.
    static bool AreClientsInSync();
    static int GetMaxConnections() { return s_nMaxConnections; }
    static void SetMaxConnections(int count) { s_nMaxConnections = count; }
    static void SetClientId(int id) { s_nClientId = id; }

    // Hosts a network game on the game port with a socket of s_nMaxConnections slots;
    // false when the socket cannot be made. The argument is not used.
    static bool StartServer(int);
    // Joins the server at the address; true when the connection attempt started.
    static bool StartClient(bool wait, const nwAddress& server);
    // A client whose host has not answered within the connection timeout, and that
    // was never let in, starts a new try at the same address (once a timeout).
    static void AskAgain();
    // Ends a running network game; the lock-step bit stays.
    static void Stop();
    // The program ends at once (a reset, power off or menu): a running network game
    // stops and its socket goes now, so every peer hears the disconnect.
    static void EndSessionNow();
    // The network keys of the command line ("max_connections",
    // "connection_timeout_delay", "net_mode", "server", "connect", "controller"):
    // "server" connects the lobby and hosts; otherwise "connect" joins.
    static void HandleCommandLine();

    // Once a frame: the manager, a new try of a client no host has answered yet, an
    // accepted invitation told to the game, the
    // frame's replication, then everything queued leaves (acknowledgements and
    // pings included).
    static void Update(cTimeValue dt);
    // Outside lock step: the state of every replicated entity this machine owns goes
    // to the ready peers (from a client, to the server); the server also passes each
    // client's entities on to the other clients and sends the game's shared state,
    // each written for its connection.
    static void ReplicateState();

    // Send-mask bits on the server connection and every connection of the game socket.
    static void SetAllSendMaskOnOff(unsigned int on, unsigned int off);
    // The mask of slots that queued the message (those whose send mask holds the
    // required bits, within the slot mask, but the excepted one).
    static unsigned int SendToAll(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int requiredBits,
                                  nwConnectionHandle except, unsigned int slotMask);
    // Bit i set when list entry i queued the message.
    static unsigned int SendTo(nwConnection::nwSendMethod method, int count, const nwConnectionHandle* connections,
                               const nwMsg& msg, unsigned int requiredBits);
    static bool SendToServer(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int requiredBits);
    static void SendAllBufferedMessages();
    // The game forgets what it sent on each of the eight slots.
    static void ResetAllNetworkConnections();
    // The game forgets what it sent on one slot.
    static void ResetNetConnection(int slot);

    // The server seeds the shared generator from the calendar and tells the peers.
    static void Synchronize();
    static void CheckSynchronization() {}

    // The hosting socket's connected callback: the new client learns its client id
    // (its slot) and the map to load.
    static void OnClientConnected(nwConnectionHandle connection);
    // The game socket's error callback: the game forgets the slot (a failed server
    // connection stops the game) and, on the server or for the server connection,
    // runs "OnConnectionError".
    static void OnConnectionError(nwConnectionHandle connection, nwConnection::nwConnectionError error);
    // What "OnConnectionError" is told: the slot, the bound player's number (index
    // plus 1, -1 for none) and the error's entry of the network-error enumeration.
    static gcEventStackData ConnectionErrorStack(nwConnectionHandle connection, nwConnection::nwConnectionError error);
    // The game's "OnCheckSessionAttributes"; true when it gives non-zero.
    static bool OnCheckSessionAttrs();

    static unsigned int s_nFlags;
    // The game's answer to whether a full-screen streamed cinematic is in progress.
    static bool (*s_fullscreenCinematicInProgress)();
    // This machine's client id: 0 on the server and in a local game, -1 while a
    // client waits for the server to give it one.
    static int s_nClientId;
    static nwConnectionHandle s_hServerConnection;
    // Capacity of the game socket a client creates.
    static int s_nMaxConnections;
};
