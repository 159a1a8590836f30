// The net game's state, start and stop, command line, sends and error handling.
#include "network/netgame/gcNetGame.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "core/cCommandLine.h"
#include "core/cDevReport.h"
#include "core/cRandom.h"
#include "core/cStr.h"
#include "entity/gcEntity.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "network/netgame/gcMessages.h"
#include "game/gcPlayer.h"
#include "game/gcRegion.h"
#include "game/gcStreamedCinematic.h"
#include "network/netgame/gcGameMessages.h"
#include "network/nwConfigBase.h"
#include "network/nwNetworkManager.h"
#include "network/nwPacket.h"
#include "network/nwSocket.h"
#include "network/nwSystemMessages.h"
#include "platform/eInputJoystick.h"
#include "ui/gcUIFullscreenRenderLoop.h"

// Keeps one set of static state for the network session: role flags, the client id, the server
// connection and the socket capacity. HandleCommandLine() leads to StartServer() or StartClient(),
// which set the role, create the game socket and hand it the callbacks below. Update() then runs
// the manager, retries an unanswered join, replicates and flushes. Errors arrive in
// OnConnectionError(), which schedules another try, stops the game or clears one slot. The flags
// gate the message sends, so these do nothing before a start or after Stop().
unsigned int gcNetGame::s_nFlags = 0;
// Called through a pointer, which HasFullAuthority() tests for null first; with a null pointer
// only the server has the authority.
bool (*gcNetGame::s_fullscreenCinematicInProgress)() = &gcStreamedCinematic::IsFullscreenInProgress;
int gcNetGame::s_nClientId = 0;
nwConnectionHandle gcNetGame::s_hServerConnection;
// Read when a socket is created, so a change does not resize a socket that already exists.
// AreClientsInSync() also reads it and waits for nobody when it is 0.
int gcNetGame::s_nMaxConnections = nwSocket::kMaxConnections;

namespace {

// Runs one of the game's events with empty participants; 0.0 without a game.
float ApplyGameEvent(gcGame::gcGameEvent event, gcEventStackData stack) {
    // The 0.0 given here makes OnCheckSessionAttrs() answer false while there is no game.
    if (!gcGame::s_pGame) return 0.0f;
    gcEventParams params;
    return gcGame::s_pGame->GetEvent(event).Apply(params, stack);
}

// The full-screen loops send what the net game buffered and update it once a frame.
void UpdateFromFullscreenLoop(cTimeValue dt) {
    // What was queued before this call leaves first; Update() flushes again at its end for what it
    // queues itself.
    gcNetGame::SendAllBufferedMessages();
    gcNetGame::Update(dt);
}

// The comma expression stores the hook while statics are initialised and then yields true; the
// constant exists only to make that assignment run.
[[maybe_unused]] const bool s_bFullscreenLoopHooked =
    (gcUIFullscreenRenderLoop::s_netUpdate = &UpdateFromFullscreenLoop, true);

// A key's value when present and not empty.
bool NetKey(const char* key, cStr* value) {
    // The order matters: the text pointer is tested before the length is asked for. A key given
    // without a value counts as absent here.
    return cGetCommandLineValue(key, value) && value->Get() && value->GetLength() > 0;
}

// Reads leading decimal digits and ignores the rest: "12abc" gives 12, and text without a number
// gives 0, so callers cannot tell bad text from a real 0.
int ParseInt(const cStr& value) { return static_cast<int>(strtol(value.Get(), nullptr, 10)); }

// A client that has not been let in yet and hears nothing from the host asks again
// rather than giving up: the host may not have started. The new try starts once the
// socket has let go of the old connection, at the next update.
bool s_bAskAgain = false;
// Meaningful only while s_bAskAgain is set; OnConnectionError() fills it and AskAgain() uses it.
nwAddress s_askAddress;
int s_nTries = 0;
// The address as the command line named it, for the lines that report the tries.
char s_joinText[300] = "";

}  // namespace

// StartClient() and AskAgain() set this status just before they call Connect(), so it also covers
// later tries.
bool gcNetGame::IsConnecting() {
    const nwSocket* socket = nwNetworkManager::GetGameSocket();
    return socket && socket->GetStatus() == nwSocket::kStatusConnecting;
}

bool gcNetGame::IsConnected() {
    const nwSocket* socket = nwNetworkManager::GetGameSocket();
    return socket && socket->GetStatus() == nwSocket::kStatusConnected;
}

// Tests the ready bit in the send mask this machine holds for the server connection; a handle that
// no longer resolves counts as not ready.
bool gcNetGame::IsServerReady() {
    const nwConnection* server = s_hServerConnection.Get();
    return server && (server->GetSendMask() & nwConnection::kSendMaskReady) != 0;
}

unsigned char gcNetGame::GetNumActiveConnections(unsigned int) {
    const nwSocket* socket = nwNetworkManager::GetGameSocket();
    if (!socket) return 0;
    unsigned char n = 0;
    for (int i = 0; i < socket->GetMaxConnections(); ++i) {
        const nwConnection* c = socket->GetConnectionAt(i);
        if (c && c->GetStatus() != nwConnection::kStatusNone) ++n;
    }
    return n;
}

// Builds the mask of everything loaded here and compares it with the mask of each ready peer. With
// regions 0 and 3 loaded, bits 1 and 4 (0x12) join the ready bit; a ready peer showing only bit 1
// makes the result false. Regions whose index is 15 or more add no bit, so they are not waited
// for.
bool gcNetGame::AreClientsInSync() {
    if (!IsNetworkGame() || IsClient()) return true;
    unsigned int wanted = nwConnection::kSendMaskReady;
    if (const gcMap* map = gcMap::s_pMap) {
        for (int slot = 0; slot < gcMap::kNumRegionSlots; ++slot)
            if (const gcRegion* region = map->GetLoadedRegion(slot))
                wanted |= RegionBit(map->GetRegionIndex(cGUIDT<gcRegion>(region->GetGUID())));
    }
    const nwSocket* socket = nwNetworkManager::GetGameSocket();
    if (s_nMaxConnections == 0 || !socket) return true;
    for (int i = 0; i < socket->GetMaxConnections(); ++i) {
        const nwConnection* c = socket->GetConnectionAt(i);
        if (!c) continue;
        const unsigned int mask = c->GetSendMask();
        // Peers that are not ready are not waited for.
        if ((mask & nwConnection::kSendMaskReady) && (mask & wanted) != wanted) return false;
    }
    return true;
}

// Ends any running game first, then creates the socket and connects. True means only that the
// attempt began; the outcome shows later in the socket status or through OnConnectionError().
bool gcNetGame::StartClient(bool wait, const nwAddress& server) {
    if (IsNetworkGame()) Stop();
    const nwConfigBase* config = nwConfigBase::s_pInstance;
    // The flags go up before the socket exists because Stop() returns at once without
    // kNetworkGame, and the failure paths below rely on it to undo the start.
    s_nFlags = (s_nFlags | kNetworkGame | kClient) & ~kServer;
    if (config && config->bLockStep) s_nFlags |= kLockStep;
    nwSocket* socket = nwNetworkManager::CreateGameSocket(s_nMaxConnections, 0);
    if (!socket) {
        Stop();
        return false;
    }
    // A client passes no connected callback, only the one for errors.
    socket->Listen(false, nullptr, nullptr, &OnConnectionError);
    nwMsgCheckSession::s_bOnCheckSessionAttrs = &OnCheckSessionAttrs;
    socket->SetStatus(nwSocket::kStatusConnecting);
    s_hServerConnection = socket->Connect(server, wait, 0);
    if (!s_hServerConnection) {
        Stop();
        return false;
    }
    // A negative id marks a client not yet let in; OnConnectionError() asks again only while it
    // holds.
    s_nClientId = -1;
    s_bAskAgain = false;
    s_nTries = 1;
    return true;
}

void gcNetGame::AskAgain() {
    if (!s_bAskAgain) return;
    // Cleared before anything else, so one timeout leads to at most one new try.
    s_bAskAgain = false;
    nwSocket* socket = nwNetworkManager::GetGameSocket();
    if (!IsClient() || !socket || socket->GetConnection(0)) return;
    socket->SetStatus(nwSocket::kStatusConnecting);
    s_hServerConnection = socket->Connect(s_askAddress, false, 0);
    if (!s_hServerConnection) {
        Stop();
        return;
    }
    // StartClient() counts the first try as 1, so the first retry makes this 2, the number
    // reported if that one times out too.
    ++s_nTries;
}

bool gcNetGame::StartServer(int) {
    if (IsNetworkGame()) Stop();
    // The socket is made before any flag changes, so a failure here can return without calling
    // Stop().
    nwSocket* socket = nwNetworkManager::CreateGameSocket(s_nMaxConnections, 0xFFFF);
    if (!socket) {
        cDevReport("Network: cannot host on port %u\n", static_cast<unsigned>(nwNetworkManager::GetGamePort()));
        return false;
    }
    const nwConfigBase* config = nwConfigBase::s_pInstance;
    s_nFlags = (s_nFlags | kNetworkGame | kServer) & ~kClient;
    if (config && config->bLockStep) s_nFlags |= kLockStep;
    socket->Listen(true, nullptr, &OnClientConnected, &OnConnectionError);
    nwMsgCheckSession::s_bOnCheckSessionAttrs = &OnCheckSessionAttrs;
    nwNetworkManager::s_nPeerIndex = 0;
    s_nClientId = 0;
    // A host has no server connection; the empty handle keeps one left from an earlier client game
    // from being taken for it.
    s_hServerConnection = nwConnectionHandle();
    cDevReport("Network: hosting on port %u\n", static_cast<unsigned>(nwNetworkManager::GetGamePort()));
    return true;
}

void gcNetGame::OnClientConnected(nwConnectionHandle connection) {
    // The low byte of a connection handle is its slot: a value of 0x0302 means slot 2. The slot
    // doubles as the client id.
    const int slot = static_cast<int>(connection.GetValue() & 0xFF);
    cDevReport("Network: client %i joined\n", slot);
    // Required bits of 0 let the message through whatever the send mask holds; a peer that has
    // just joined has no map and so cannot be ready.
    SendTo(nwConnection::kReliable, 1, &connection, gcMsgConnected(slot), 0);
    // The client waits with no map until it is told which one runs here.
    gcMsgLoadMap load;
    load.Current();
    SendTo(nwConnection::kReliable, 1, &connection, load, 0);
}

// Calling it again is harmless, since the first line returns once kNetworkGame is down. That flag
// drops last, so the resets and the session's Leave() still see a running network game.
void gcNetGame::Stop() {
    if (!IsNetworkGame()) return;
    ResetAllNetworkConnections();
    nwNetworkManager::s_session.Leave();
    if (nwSocket* socket = nwNetworkManager::GetGameSocket()) socket->NeedsDestroy();
    s_nClientId = 0;
    s_bAskAgain = false;
    // The lock-step bit outlives the game it was set for.
    s_nFlags &= ~(kNetworkGame | kClient | kServer | kRandomSynced);
}

void gcNetGame::EndSessionNow() {
    if (!IsNetworkGame()) return;
    // Stop() calls only NeedsDestroy() on the socket, which is why it can still be fetched and
    // destroyed directly below.
    Stop();
    // No frame follows: the socket goes now, telling each peer by its disconnect.
    if (nwSocket* socket = nwNetworkManager::GetGameSocket()) socket->Destroy();
    nwNetworkManager::s_hGameSocket = nwSocketHandle();
    cDevReport("Network: session ended\n");
}

void gcNetGame::ResetNetConnection(int slot) {
    // The game, its players, the map, its regions and entities forget what the slot held.
    gcGame::ResetNetConnection(slot);
}

void gcNetGame::ResetAllNetworkConnections() {
    for (int i = 0; i < nwSocket::kMaxConnections; ++i) ResetNetConnection(i);
}

// The order is deliberate: the manager runs before a new join try, and replication comes before
// the flush so this frame's state leaves in this frame.
void gcNetGame::Update(cTimeValue dt) {
    nwNetworkManager::Update(dt);
    AskAgain();
    if (nwLobby::s_bInviteReceived && nwLobby::s_bReadyToProcessInvites) {
        gcEventStackData stack;
        // The user index is copied into the event data before the fields are reset, and the reset
        // comes before the event so one invitation is reported once.
        stack.m_fParams[0] = static_cast<float>(nwLobby::s_nInvitedUser);
        nwLobby::s_bInviteReceived = false;
        nwLobby::s_nInvitedUser = 0;
        ApplyGameEvent(gcGame::kOnLobbyInviteAccepted, stack);
    }
    ReplicateState();
    // Without a flush acknowledgements and pings never leave and peers time out.
    SendAllBufferedMessages();
}

void gcNetGame::HandleCommandLine() {
    cStr value;
    if (NetKey("max_connections", &value)) {
        const int n = ParseInt(value);
        // More peers than the socket has slots cannot be served.
        SetMaxConnections(n < 0 ? 0 : n > nwSocket::kMaxConnections ? nwSocket::kMaxConnections : n);
    }
    if (NetKey("connection_timeout_delay", &value)) {
        const int seconds = ParseInt(value);
        // Widened to 64 bits before the multiplication so a long delay does not overflow an int.
        // Negative values keep the current delay; 0 is accepted.
        if (seconds >= 0) nwConnection::s_nTimeoutDelay = static_cast<int64_t>(seconds) * nwOSTicksPerSecond();
    }
    // Stays local when the key is absent or names anything but the two modes below, compared
    // without regard to case.
    nwNetworkManager::nwGameMode mode = nwNetworkManager::kGameModeLocal;
    if (NetKey("net_mode", &value)) {
        if (strcasecmp(value.Get(), "adhoc") == 0)
            mode = nwNetworkManager::kGameModeAdHoc;
        else if (strcasecmp(value.Get(), "internet") == 0)
            mode = nwNetworkManager::kGameModeInternet;
    }
    // The bare key is enough here, unlike the keys read through NetKey(). It returns before
    // "connect" is looked at, so hosting wins when both are given.
    if (cGetCommandLineValue("server", nullptr)) {
        nwNetworkManager::ConnectLobby(mode);
        StartServer(0);
        return;
    }
    if (!NetKey("connect", &value)) return;
    cStr controllerText;
    int controller = NetKey("controller", &controllerText) ? ParseInt(controllerText) : 0;
    if (controller < 0 || controller > 3) controller = 0;
    const int present = eInputJoystick::GetFirstPresentController();
    // The higher of the two indices is kept: first present 2 with 1 asked for gives 2, first
    // present 0 with 1 asked for gives 1.
    gcPlayer::s_nLocalControllerId[0] = present > controller ? present : controller;
    // The server's load-map message names the map.
    if (gcGame* game = gcGame::s_pGame) game->SetNextMapToLoad(cGUIDT<gcMap>(), cGUIDT<gcLoadingScreen>(), nullptr, 0);
    nwNetworkManager::ConnectLobby(mode);
    // This socket serves only to turn the text into an address; it is destroyed before
    // StartClient() creates the one used for play.
    nwSocket* parser = nwNetworkManager::CreateGameSocket(0, 0);
    if (!parser) return;
    char text[300];
    // The game port is appended to the value: "myhost" with port 5000 becomes "myhost:5000".
    snprintf(text, sizeof text, "%s:%i", value.Get(), static_cast<int>(nwNetworkManager::GetGamePort()));
    nwAddress address;
    if (!parser->AddressFromString(text, &address)) {
        cDevReport("Network: cannot join [%s]: not an address\n", text);
        return;
    }
    parser->Destroy();
    cDevReport("Network: joining [%s]\n", text);
    snprintf(s_joinText, sizeof s_joinText, "%s", text);
    nwNetworkManager::s_hGameSocket = nwSocketHandle();
    StartClient(false, address);
}

void gcNetGame::SetAllSendMaskOnOff(unsigned int on, unsigned int off) {
    if (s_hServerConnection) s_hServerConnection->SetSendMaskOnOff(on, off);
    nwSocket* socket = nwNetworkManager::GetGameSocket();
    if (!socket) return;
    for (int i = 0; i < socket->GetMaxConnections(); ++i)
        if (nwConnection* c = socket->GetConnectionAt(i)) c->SetSendMaskOnOff(on, off);
}

unsigned int gcNetGame::SendToAll(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int requiredBits,
                                  nwConnectionHandle except, unsigned int slotMask) {
    if (!IsNetworkGame()) return 0;
    nwSocket* socket = nwNetworkManager::GetGameSocket();
    return socket ? socket->SendToAll(method, msg, requiredBits, except, slotMask) : 0;
}

unsigned int gcNetGame::SendTo(nwConnection::nwSendMethod method, int count, const nwConnectionHandle* connections,
                               const nwMsg& msg, unsigned int requiredBits) {
    if (!IsNetworkGame() || !connections) return 0;
    unsigned int sent = 0;
    // The result has 32 bits, hence the limit. Bits follow list positions, not slots: for a list
    // of slots 5 and 2 where only the second send succeeds, the result is 0x2.
    for (int i = 0; i < count && i < 32; ++i)
        if (nwConnection* c = connections[i].Get())
            if (c->Send(method, msg, requiredBits, nullptr)) sent |= 1u << i;
    return sent;
}

bool gcNetGame::SendToServer(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int requiredBits) {
    if (!IsNetworkGame()) return false;
    nwConnection* server = s_hServerConnection.Get();
    return server && server->Send(method, msg, requiredBits, nullptr);
}

// Tests only for a socket, not for a running network game, so queued messages can still be flushed
// after Stop() while the socket exists.
void gcNetGame::SendAllBufferedMessages() {
    if (nwSocket* socket = nwNetworkManager::GetGameSocket()) socket->FlushAll();
}

void gcNetGame::Synchronize() {
    // IsServer() is also true outside a network game, so the first test is what keeps a local game
    // from reseeding here.
    if (!IsNetworkGame() || !IsServer()) return;
    cSetRandomSeed(static_cast<unsigned int>(static_cast<int>(cDateTime::Now())), 0);
    const gcMsgSynchronize msg;
    SendToAll(nwConnection::kReliable, msg, nwConnection::kSendMaskReady, nwConnectionHandle(), ~0u);
    s_nFlags |= kRandomSynced;
}

gcEventStackData gcNetGame::ConnectionErrorStack(nwConnectionHandle connection, nwConnection::nwConnectionError error) {
    const gcPlayer* player = gcPlayer::GetPlayerForConnection(connection);
    // The error's data comes first because the two assignments below overwrite entries 0 and 1.
    gcEventStackData stack = gcGame::ConnectionErrorData(error);
    stack.m_fParams[0] = static_cast<float>(connection.GetValue() & 0xFF);
    // The pointer difference is the index in s_players: the second entry gives 2.0, and no bound
    // player gives -1.0.
    stack.m_fParams[1] = player ? static_cast<float>(player - gcPlayer::s_players + 1) : -1.0f;
    return stack;
}

void gcNetGame::OnConnectionError(nwConnectionHandle connection, nwConnection::nwConnectionError error) {
    const int slot = static_cast<int>(connection.GetValue() & 0xFF);
    nwConnection* closed = connection.GetPointer();
    // Every condition must hold for a retry. A peer that was heard, an error other than a timeout
    // or an id already given takes the normal path, which stops the game.
    if (closed && connection == s_hServerConnection && IsClient() && s_nClientId < 0 &&
        error == nwConnection::kErrorTimeout && !closed->HasHeardPeer()) {
        // No host has answered this try: nothing was joined, so nothing is told to the
        // game; the client asks again.
        cDevReport("Network: no host answers at [%s] (try %i); asking again\n",
                   s_joinText[0] ? s_joinText : "the host", s_nTries);
        // Copied now, while the closed connection can still be read; AskAgain() runs later.
        s_askAddress = closed->GetAddress();
        s_bAskAgain = true;
        return;
    }
    unsigned int theirs = 0;
    if (error == nwConnection::kErrorVersion && closed) {
        // Two builds of the program cannot play together: say which two met.
        const nwSocket* socket = closed->GetSocket();
        const unsigned int ours = socket ? socket->GetNetworkVersion() : 0u;
        char peer[16] = "the host";
        // Slot 0 keeps the name "the host"; slot 3 becomes "client 3".
        if (slot != 0) snprintf(peer, sizeof peer, "client %i", slot);
        if (closed->GetPeerVersion(&theirs))
            cDevReport("Network: connection %i closed: error 1: %s runs another build (network version %u, ours %u)\n",
                       slot, peer, theirs, ours);
        else
            cDevReport("Network: connection %i closed: error 1: %s runs another build (ours %u)\n", slot, peer, ours);
    } else {
        cDevReport("Network: connection %i closed: error %i\n", slot, static_cast<int>(error));
    }
    gcEntity::OnConnectionClosed(slot);
    // Decided before Stop() or the reset runs, since both the cleanup and the final test depend on
    // it.
    const bool fromServer = connection == s_hServerConnection;
    // The player bound to the connection is looked up before the game forgets it.
    const gcEventStackData stack = ConnectionErrorStack(connection, error);
    // Stop() resets all slots itself, so the single-slot reset is needed only when the game goes
    // on.
    if (fromServer)
        Stop();
    else
        ResetNetConnection(slot);
    // A client that loses a connection other than the server's resets the slot without running the
    // event.
    if (fromServer || IsServer()) ApplyGameEvent(gcGame::kOnConnectionError, stack);
}

bool gcNetGame::OnCheckSessionAttrs() {
    return ApplyGameEvent(gcGame::kOnCheckSessionAttributes, gcEventStackData()) != 0.0f;
}
