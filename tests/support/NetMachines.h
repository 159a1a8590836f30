// Several network machines in one test process. Each machine keeps its own values of
// every static of the network layer and the net game; entering a machine swaps them
// in, so unchanged engine code runs per machine, each on its own port of the
// datagram service.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/cTimeValue.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwConnection.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"

namespace fixture {

struct NetStatics {
    nwSocketHandle hGameSocket;
    nwNetworkManager::nwGameMode gameMode = nwNetworkManager::kGameModeNone;
    nwNetworkManager::nwNetError lastError = nwNetworkManager::kNetErrorNone;
    nwNetworkManager::nwNotifyFunc errorNotify = nullptr;
    nwNetworkManager::nwNotifyFunc connEst = nullptr;
    bool dataValidation = false;
    nwLobby* lobby = nullptr;
    bool lobbyNeedsDelete = false;
    int peerIndex = 0;
    nwSession session;
    int64_t linkCheckTime = 0;
    nwDropCounts dropped;
    nwSocket* socket = nullptr;
    int localError[nwConnection::kMaxSlots] = {};
    int remoteError[nwConnection::kMaxSlots] = {};
    void (*peerConnected)(nwConnectionHandle) = nullptr;
    bool readyToProcessInvites = false;
    bool inviteReceived = false;
    int invitedUser = 0;
    bool (*checkSessionAttrs)() = nullptr;
    unsigned int netFlags = 0;
    int clientId = 0;
    nwConnectionHandle serverConnection;
    int maxConnections = nwSocket::kMaxConnections;

    static NetStatics Capture();
    void Apply() const;
};

class NetMachine {
public:
    struct Failure {
        int slot;
        int error;
    };

    explicit NetMachine(uint16_t port) : m_nPort(port) {}
    // Destroys the machine's socket.
    ~NetMachine();
    NetMachine(const NetMachine&) = delete;
    NetMachine& operator=(const NetMachine&) = delete;

    void Enter();
    void Leave();
    template <typename F>
    auto Run(F f) {
        Enter();
        struct Out {
            NetMachine* m;
            ~Out() { m->Leave(); }
        } out{this};
        return f();
    }

    // A listening game socket of the capacity on the machine's port.
    bool Host(int capacity);
    // A game socket that connects to a host at an address (slot 0).
    bool Join(const nwAddress& host);
    // One frame: the manager's update (receiving, connection updates), then FlushAll.
    void Frame(cTimeValue dt);

    nwSocket* Socket();
    nwConnection* At(int slot);
    // Where peers reach it: the bound address once it has a socket.
    nwAddress Address();
    int PeerIndex();
    uint16_t Port() const { return m_nPort; }

    // Errors the socket's callback was told, in order.
    std::vector<Failure> failures;
    // Swaps more of the machine's own state in (true, after its statics) and out
    // (false, before they are taken back); for game state a test keeps per machine.
    std::function<void(bool inside)> onSwitch;
    // Machine whose statics are in place; null outside every machine.
    static NetMachine* s_pCurrent;

private:
    NetStatics m_mine;
    NetStatics m_outside;
    bool m_bInside = false;
    int m_nDepth = 0;
    NetMachine* m_outsideCurrent = nullptr;
    uint16_t m_nPort;
};

// Every machine one frame, in order.
void NetFrame(const std::vector<NetMachine*>& machines, cTimeValue dt);
// Frames until the condition holds (checked between frames); false after `limit`.
template <typename F>
bool NetFramesUntil(const std::vector<NetMachine*>& machines, cTimeValue dt, int limit, F done) {
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        NetFrame(machines, dt);
    }
    return done();
}

nwAddress LoopbackAddress(uint16_t port);

}  // namespace fixture
