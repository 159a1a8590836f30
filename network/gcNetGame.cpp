// The net game's state, command line and sends.
#include "network/gcNetGame.h"

#include <cstdlib>
#include <cstring>

#include "core/cCommandLine.h"
#include "core/cStr.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "game/gcMap.h"
#include "game/gcRegion.h"
#include "game/gcStreamedCinematic.h"
#include "ui/gcUIFullscreenRenderLoop.h"

// Holds the flags, server connection and settings of a network game and sends messages to its
// peers. The sends give up unless the network-game flag is set, and a send to all walks the slots
// of the game socket and picks connections by their send masks. AreClientsInSync reads the same
// masks to learn which regions the ready peers have loaded. Events reach the game through function
// pointers that are tested for null before the call. A hook installed during static initialization
// keeps sends and updates going inside the full-screen loops.
unsigned int gcNetGame::s_nFlags = 0;
bool (*gcNetGame::s_fullscreenCinematicInProgress)() = &gcStreamedCinematic::IsFullscreenInProgress;
int gcNetGame::s_nClientId = 0;
nwConnectionHandle gcNetGame::s_hServerConnection;
int gcNetGame::s_nMaxConnections = nwSocket::kMaxConnections;
float gcNetGame::s_fConnectionTimeoutDelay = 0.0f;
gcNetGame::gcNetMode gcNetGame::s_netMode = gcNetGame::kModeLan;
int gcNetGame::s_nController = 0;
void (*gcNetGame::s_inviteAccepted)() = nullptr;
bool gcNetGame::s_bInviteAccepted = false;
float (*gcNetGame::s_connectionError)(int) = nullptr;
float (*gcNetGame::s_checkSessionAttrs)() = nullptr;

void gcNetGame::Update(cTimeValue) {
    if (!s_bInviteAccepted) return;
    // Cleared before the handler runs, so an invitation accepted during the call is kept for the
    // next update. Without a handler the invitation is dropped.
    s_bInviteAccepted = false;
    if (s_inviteAccepted) s_inviteAccepted();
}

float gcNetGame::OnConnectionError(nwConnectionHandle, nwConnection::nwConnectionError error) {
    return s_connectionError ? s_connectionError(error) : 0.0f;
}

float gcNetGame::OnCheckSessionAttrs() { return s_checkSessionAttrs ? s_checkSessionAttrs() : 0.0f; }

void gcNetGame::Stop() {
    // Without a game socket there is nothing to close, but the state below is still reset: flags
    // 0xB, a lock-step client in a network game, become 0x8.
    if (nwSocket* socket = nwNetworkManager::GetGameSocket())
        for (int i = 0; i < nwSocket::kMaxConnections; ++i)
            if (nwConnection* c = socket->GetConnectionAt(i)) c->Close();
    // The lock-step bit outlives the game it was set for.
    s_nFlags &= kLockStep;
    s_nClientId = 0;
    s_hServerConnection = nwConnectionHandle();
}

bool gcNetGame::IsServerReady() {
    const nwConnection* server = s_hServerConnection.Get();
    return server && (server->GetSendMask() & nwConnection::kSendMaskReady) != 0;
}

bool gcNetGame::AreClientsInSync() {
    if (!IsNetworkGame() || IsClient()) return true;
    unsigned int wanted = nwConnection::kSendMaskReady;
    if (const gcMap* map = gcMap::s_pMap) {
        for (int slot = 0; slot < gcMap::kNumRegionSlots; ++slot) {
            const gcRegion* region = map->GetLoadedRegion(slot);
            // An empty slot gives -1 and adds no bit. With regions 0 and 3 loaded, bits 1 and 4
            // (0x12) join the ready bit. Index 30 takes bit 31, the last one; index 31 would shift
            // by 32, which is undefined for a 32-bit value.
            const int k = region ? map->GetRegionIndex(cGUIDT<gcRegion>(region->GetGUID())) : -1;
            // A send mask has room for regions 0 to 30 only.
            if (k >= 0 && k < 31) wanted |= 1u << (1 + k);
        }
    }
    const nwSocket* socket = nwNetworkManager::GetGameSocket();
    if (s_nMaxConnections == 0 || !socket) return true;
    for (int i = 0; i < nwSocket::kMaxConnections; ++i) {
        const nwConnectionHandle h = socket->GetConnection(i);
        if (!h) continue;
        const unsigned int mask = h->GetSendMask();
        // Peers that are not ready are not waited for.
        if ((mask & nwConnection::kSendMaskReady) && (mask & wanted) != wanted) return false;
    }
    return true;
}

void gcNetGame::ResetAllNetworkConnections() { SetAllSendMaskOnOff(0, ~0u); }

namespace {

// A number from the command line; the default when the key is absent or empty.
bool NetKey(const char* key, cStr* value) { return cGetCommandLineValue(key, value) && value->GetLength() > 0; }

// The full-screen loops send what the net game buffered and update it once a frame.
void UpdateFromFullscreenLoop(cTimeValue dt) {
    gcNetGame::SendAllBufferedMessages();
    gcNetGame::Update(dt);
}

// The comma expression stores the hook and yields true, so initializing this otherwise unused
// constant is what installs it.
[[maybe_unused]] const bool s_bFullscreenLoopHooked =
    (gcUIFullscreenRenderLoop::s_netUpdate = &UpdateFromFullscreenLoop, true);

}  // namespace

bool gcNetGame::HandleCommandLine() {
    cStr value;
    if (NetKey("max_connections", &value)) {
        // atoi gives 0 for text that is not a number, so such a value ends up as 1 connection.
        const int n = atoi(value.Get());
        // More peers than the socket has slots cannot be served.
        s_nMaxConnections = n < 1 ? 1 : n > nwSocket::kMaxConnections ? nwSocket::kMaxConnections : n;
    }
    if (NetKey("connection_timeout_delay", &value)) {
        const float seconds = static_cast<float>(atof(value.Get()));
        // Values outside the open range 0 to 3600 become 0 instead of being clamped. A NaN fails
        // both comparisons and becomes 0 too.
        s_fConnectionTimeoutDelay = seconds > 0.0f && seconds < 3600.0f ? seconds : 0.0f;
    }
    if (NetKey("net_mode", &value)) {
        if (strcasecmp(value.Get(), "adhoc") == 0)
            s_netMode = kModeAdHoc;
        else if (strcasecmp(value.Get(), "internet") == 0)
            s_netMode = kModeInternet;
        else
            s_netMode = kModeLan;
    }
    if (NetKey("controller", &value)) {
        const int c = atoi(value.Get());
        // Out of range falls back to controller 0, not to the nearest valid one: 4 gives 0, not 3.
        s_nController = c < 0 || c > 3 ? 0 : c;
    }
    // Hosting ("server") or joining ("connect") first opens the game socket, which
    // only a transport can do; this platform has none, so the game stays local.
    return false;
}

void gcNetGame::SetAllSendMaskOnOff(unsigned int on, unsigned int off) {
    nwSocket* socket = nwNetworkManager::GetGameSocket();
    if (!socket) return;
    for (int i = 0; i < nwSocket::kMaxConnections; ++i)
        if (nwConnectionHandle h = socket->GetConnection(i)) h->SetSendMaskOnOff(on, off);
}

void gcNetGame::SendToAll(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int flags,
                          nwConnectionHandle except, unsigned int mask) {
    if (!IsNetworkGame()) return;
    nwSocket* socket = nwNetworkManager::GetGameSocket();
    if (!socket) return;
    for (int i = 0; i < nwSocket::kMaxConnections; ++i) {
        nwConnectionHandle h = socket->GetConnection(i);
        // All bits of the mask must be set in the connection's send mask. A mask of 0 asks for
        // nothing and lets each live connection through.
        if (!h || h == except || (h->GetSendMask() & mask) != mask) continue;
        h->Send(method, msg, flags, nullptr);
    }
}

void gcNetGame::SendTo(nwConnection::nwSendMethod method, int count, const nwConnectionHandle* connections,
                       const nwMsg& msg, unsigned int flags) {
    // The caller picks the connections here, so no send mask is tested. Handles that no longer
    // resolve are skipped, and a count of 0 or less sends nothing.
    if (!IsNetworkGame() || !connections) return;
    for (int i = 0; i < count; ++i)
        if (nwConnectionHandle h = connections[i]) h->Send(method, msg, flags, nullptr);
}

void gcNetGame::SendToServer(nwConnection::nwSendMethod method, const nwMsg& msg, unsigned int flags) {
    if (!IsNetworkGame() || !IsClient()) return;
    if (s_hServerConnection) s_hServerConnection->Send(method, msg, flags, nullptr);
}
