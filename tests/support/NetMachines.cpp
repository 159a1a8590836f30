// Several network machines in one process: the statics swap.
#include "tests/support/NetMachines.h"

#include "network/nwSystemMessages.h"

namespace fixture {

// Lets several network machines share one process by swapping the network code's static variables.
// Enter saves the outside values and puts in the machine's own, and Leave saves the machine's and
// puts the outside ones back; the operations below do their work through Run, so that they act on
// the right set. This pointer names the machine that is inside, for callbacks that are not told
// which one they serve.
NetMachine* NetMachine::s_pCurrent = nullptr;

// Each static read here must also be written in Apply. One missing from either function would
// carry over from one machine to the next, so a new static needs a field, a line here and a line
// there.
NetStatics NetStatics::Capture() {
    NetStatics s;
    s.hGameSocket = nwNetworkManager::s_hGameSocket;
    s.gameMode = nwNetworkManager::s_gameMode;
    s.lastError = nwNetworkManager::s_lastError;
    s.errorNotify = nwNetworkManager::s_errorNotify;
    s.connEst = nwNetworkManager::s_networkConnEst;
    s.dataValidation = nwNetworkManager::s_bEnableDataValidation;
    s.lobby = nwNetworkManager::s_pLobby;
    s.lobbyNeedsDelete = nwNetworkManager::s_bLobbyNeedsDelete;
    s.peerIndex = nwNetworkManager::s_nPeerIndex;
    s.session = nwNetworkManager::s_session;
    s.linkCheckTime = nwNetworkManager::s_nLinkCheckTime;
    s.dropped = nwNetworkManager::s_dropped;
    // Only the first socket entry is swapped; any other would be shared by all machines.
    s.socket = nwSocket::s_pSockets[0];
    for (int i = 0; i < nwConnection::kMaxSlots; ++i) {
        s.localError[i] = nwConnection::s_localError[i];
        s.remoteError[i] = nwConnection::s_remoteError[i];
    }
    s.peerConnected = nwConnection::s_peerConnectedCallback;
    s.readyToProcessInvites = nwLobby::s_bReadyToProcessInvites;
    s.inviteReceived = nwLobby::s_bInviteReceived;
    s.invitedUser = nwLobby::s_nInvitedUser;
    s.checkSessionAttrs = nwMsgCheckSession::s_bOnCheckSessionAttrs;
    s.netFlags = gcNetGame::s_nFlags;
    s.clientId = gcNetGame::s_nClientId;
    s.serverConnection = gcNetGame::s_hServerConnection;
    s.maxConnections = gcNetGame::s_nMaxConnections;
    return s;
}

// Overwrites the live values without saving them, which is why Enter and Leave both call Capture
// first.
void NetStatics::Apply() const {
    nwNetworkManager::s_hGameSocket = hGameSocket;
    nwNetworkManager::s_gameMode = gameMode;
    nwNetworkManager::s_lastError = lastError;
    nwNetworkManager::s_errorNotify = errorNotify;
    nwNetworkManager::s_networkConnEst = connEst;
    nwNetworkManager::s_bEnableDataValidation = dataValidation;
    nwNetworkManager::s_pLobby = lobby;
    nwNetworkManager::s_bLobbyNeedsDelete = lobbyNeedsDelete;
    nwNetworkManager::s_nPeerIndex = peerIndex;
    nwNetworkManager::s_session = session;
    nwNetworkManager::s_nLinkCheckTime = linkCheckTime;
    nwNetworkManager::s_dropped = dropped;
    nwSocket::s_pSockets[0] = socket;
    for (int i = 0; i < nwConnection::kMaxSlots; ++i) {
        nwConnection::s_localError[i] = localError[i];
        nwConnection::s_remoteError[i] = remoteError[i];
    }
    nwConnection::s_peerConnectedCallback = peerConnected;
    nwLobby::s_bReadyToProcessInvites = readyToProcessInvites;
    nwLobby::s_bInviteReceived = inviteReceived;
    nwLobby::s_nInvitedUser = invitedUser;
    nwMsgCheckSession::s_bOnCheckSessionAttrs = checkSessionAttrs;
    gcNetGame::s_nFlags = netFlags;
    gcNetGame::s_nClientId = clientId;
    gcNetGame::s_hServerConnection = serverConnection;
    gcNetGame::s_nMaxConnections = maxConnections;
}

NetMachine::~NetMachine() {
    // Run inside the machine, so that the socket found and destroyed is its own and not that of
    // whoever destroys the object.
    Run([] {
        if (nwSocket* s = nwNetworkManager::GetGameSocket()) s->Destroy();
        // Cleared as well, so that the statics do not keep a handle to the destroyed socket.
        nwNetworkManager::s_hGameSocket = nwSocketHandle();
    });
}

void NetMachine::Enter() {
    // Nested runs of the same machine stay inside it.
    if (m_nDepth++ > 0) return;
    // Must come before Apply, which overwrites the values saved here. A nested call has returned
    // by now; otherwise it would save the machine's own values as the outside ones.
    m_outside = NetStatics::Capture();
    m_mine.Apply();
    // Called once the machine's statics are in place, while s_pCurrent still names the previous
    // machine.
    if (onSwitch) onSwitch(true);
    m_bInside = true;
    // Entering B from within A keeps A here, so that leaving B makes A current again.
    m_outsideCurrent = s_pCurrent;
    s_pCurrent = this;
}

void NetMachine::Leave() {
    // A Leave without an Enter does nothing, and going from depth 2 to 1 keeps the machine's
    // statics in place.
    if (m_nDepth == 0 || --m_nDepth > 0) return;
    // Called before the capture, so the hook still sees the machine's statics and its changes to
    // them are kept for the next Enter.
    if (onSwitch) onSwitch(false);
    m_mine = NetStatics::Capture();
    m_outside.Apply();
    m_bInside = false;
    s_pCurrent = m_outsideCurrent;
}

namespace {

void RecordFailure(nwConnectionHandle handle, nwConnection::nwConnectionError error) {
    // The callback receives no machine, so the failure goes to the one that is inside at the time;
    // with none inside it is dropped.
    if (NetMachine::s_pCurrent) NetMachine::s_pCurrent->failures.push_back({handle.GetIndex(), error});
}

}  // namespace

// Returns false if the socket cannot be created or does not start listening.
bool NetMachine::Host(int capacity) {
    return Run([&] {
        nwSocket* s = nwNetworkManager::CreateGameSocket(capacity, m_nPort);
        return s && s->Listen(true, nullptr, nullptr, &RecordFailure);
    });
}

// The result tells only whether Connect returned something that converts to true. The machines
// still need frames for traffic to pass between them.
bool NetMachine::Join(const nwAddress& host) {
    return Run([&] {
        nwSocket* s = nwNetworkManager::CreateGameSocket(nwSocket::kMaxConnections, m_nPort);
        if (!s) return false;
        s->Listen(false, nullptr, nullptr, &RecordFailure);
        // The status is set before Connect, so the socket already counts as connecting when the
        // attempt starts.
        s->SetStatus(nwSocket::kStatusConnecting);
        return static_cast<bool>(s->Connect(host, false, 0));
    });
}

void NetMachine::Frame(cTimeValue dt) {
    Run([&] {
        nwNetworkManager::Update(dt);
        // Flushing after the update lets messages queued during it leave in the same frame. The
        // socket is looked up only now, so one that went away during the update is not used.
        if (nwSocket* s = nwNetworkManager::GetGameSocket()) s->FlushAll();
    });
}

// The pointer remains usable outside, but calls on it that depend on the statics belong inside
// Run.
nwSocket* NetMachine::Socket() {
    return Run([] { return nwNetworkManager::GetGameSocket(); });
}

// Null without a game socket. As with Socket, the statics are swapped back by the time the caller
// has the pointer.
nwConnection* NetMachine::At(int slot) {
    return Run([&]() -> nwConnection* {
        nwSocket* s = nwNetworkManager::GetGameSocket();
        return s ? s->GetConnectionAt(slot) : nullptr;
    });
}

nwAddress NetMachine::Address() {
    // Stands as the answer when there is no socket or transport to ask for the real address.
    nwAddress a = LoopbackAddress(m_nPort);
    Run([&] {
        nwSocket* s = nwNetworkManager::GetGameSocket();
        if (s && s->GetTransport()) s->GetTransport()->GetLocalAddress(&a);
    });
    return a;
}

int NetMachine::PeerIndex() {
    return Run([] { return nwNetworkManager::s_nPeerIndex; });
}

// The machines take whole frames in the order given: with {A, B}, what A sends can reach B in the
// same call, while B's reply waits for A's next frame.
void NetFrame(const std::vector<NetMachine*>& machines, cTimeValue dt) {
    for (NetMachine* m : machines) m->Frame(dt);
}

// Machines in one process share the loopback host, so the port in the second word is what tells
// them apart.
nwAddress LoopbackAddress(uint16_t port) {
    nwAddress a;
    a.nType = 1;
    a.nWords[0] = 0x7F000001u;
    a.nWords[1] = port;
    return a;
}

}  // namespace fixture
