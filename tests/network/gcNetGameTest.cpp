// The net game's front over real peers: a local game has the full authority and
// sends reach nobody; in a network game sends go to the connections whose send mask
// matches and answer who queued them; a client joins from the command line, follows
// the server's map visit and stops when its server falls silent; the game hears of
// invitations and connection errors; replication stamps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/cCommandLine.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cRandom.h"
#include "game/gcGame.h"
#include "game/gcGameGlobals.h"
#include "game/gcMap.h"
#include "network/netgame/gcMessages.h"
#include "game/gcPlayer.h"
#include "network/netgame/gcGameMessages.h"
#include "network/nwConfigBase.h"
#include "sdk/hostcontrol.h"
#include "sdk/hostcontrol_time.h"
#include "tests/game/GameFixture.h"
#include "tests/network/NetTestKit.h"
#include "tools/lib/ScriptWriter.h"
#include "network/netgame/gcNetGame.h"
#include "entity/gcReplicationGroup.h"
#include "game/gcStreamedCinematic.h"
#include "network/nwConnection.h"
#include "network/nwNetworkManager.h"
#include "network/nwScoreboard.h"
#include "network/nwSocket.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/support/NetMachines.h"
#include "tests/support/WirePeer.h"

namespace {

// A message of the kind the game sends; its wire form does not matter here.
class tMsg : public nwMsg {
public:
    unsigned char GetTypeId() const override { return 31; }
};

class gcNetGameTest : public ::testing::Test {
protected:
    void TearDown() override {
        gcNetGame::Stop();
        gcNetGame::s_nFlags = 0;
        gcNetGame::s_fullscreenCinematicInProgress = &gcStreamedCinematic::IsFullscreenInProgress;
        gcReplicationGroup::s_nUpdateCount = 0;
    }
};

TEST_F(gcNetGameTest, ALocalGameIsTheServerAndSendsReachNothing) {
    EXPECT_FALSE(gcNetGame::IsNetworkGame());
    EXPECT_TRUE(gcNetGame::IsServer());
    EXPECT_FALSE(gcNetGame::IsClient());
    EXPECT_FALSE(gcNetGame::IsLockStep());
    EXPECT_EQ(gcNetGame::s_nClientId, 0);
    EXPECT_EQ(nwNetworkManager::GetGameSocket(), nullptr);
    EXPECT_FALSE(gcNetGame::s_hServerConnection);

    // Without a datagram service nothing can be hosted: the game stays local.
    EXPECT_FALSE(gcNetGame::StartServer(0));
    EXPECT_FALSE(gcNetGame::IsNetworkGame());
    EXPECT_EQ(nwNetworkManager::GetGameSocket(), nullptr);

    // Even with a connected peer, a local game sends nothing.
    host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
    {
        fixture::NetMachine server(7001), client(7002);
        ASSERT_TRUE(server.Host(4));
        ASSERT_TRUE(client.Join(server.Address()));
        const std::vector<fixture::NetMachine*> all = {&server, &client};
        ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 50, [&] {
            return client.At(0) && client.At(0)->GetStatus() == nwConnection::kStatusConnected;
        }));
        server.Run([] {
            tMsg msg;
            EXPECT_EQ(gcNetGame::SendToAll(nwConnection::kReliable, msg, 0, nwConnectionHandle(), ~0u), 0u);
            EXPECT_EQ(nwNetworkManager::GetGameSocket()->GetConnectionAt(1)->GetMessagesQueued(), 0);
            const nwConnectionHandle to[] = {nwNetworkManager::GetGameSocket()->GetConnection(1)};
            EXPECT_EQ(gcNetGame::SendTo(nwConnection::kReliable, 1, to, msg, 0), 0u);
            EXPECT_FALSE(gcNetGame::SendToServer(nwConnection::kReliable, msg, 0));
            EXPECT_TRUE(gcNetGame::AreClientsInSync());
        });
    }
    host::SetDatagramBackend(host::DatagramBackend::kNone);
}

TEST_F(gcNetGameTest, AuthorityByRole) {
    // Flags set as the net game sets them when it starts a client or a server.
    const struct {
        unsigned int flags;
        bool cinematic, server, authority, client, lockStep;
    } cases[] = {
        {0, false, true, true, false, false},
        {0, true, true, true, false, false},
        {0x8, false, true, true, false, true},  // lock step answers its bit outside a network game too
        {0x1 | 0x4, false, true, true, false, false},
        {0x1 | 0x4 | 0x8 | 0x10, false, true, true, false, true},
        {0x1, false, false, false, false, false},  // in a network game without a role: not the server
        {0x1 | 0x2, false, false, false, true, false},
        {0x1 | 0x2, true, false, true, true, false},  // a client has authority only during the cinematic
        {0x1 | 0x2 | 0x8, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        gcNetGame::s_nFlags = c.flags;
        // The game's answer, staged: the map side is tested with the cinematic queue.
        gcNetGame::s_fullscreenCinematicInProgress = c.cinematic ? +[] { return true; } : +[] { return false; };
        EXPECT_EQ(gcNetGame::IsServer(), c.server) << c.flags << c.cinematic;
        EXPECT_EQ(gcNetGame::HasFullAuthority(), c.authority) << c.flags << c.cinematic;
        EXPECT_EQ(gcNetGame::IsClient(), c.client) << c.flags;
        EXPECT_EQ(gcNetGame::IsLockStep(), c.lockStep) << c.flags;
        EXPECT_EQ(gcNetGame::IsNetworkGame(), (c.flags & 0x1) != 0) << c.flags;
    }
}

TEST_F(gcNetGameTest, RoleStaticsStartLocalAndStoppingKeepsLockStep) {
    EXPECT_EQ(gcNetGame::s_nFlags, 0u);
    EXPECT_EQ(gcNetGame::GetMaxConnections(), 8);
    EXPECT_EQ(gcNetGame::s_nClientId, 0);
    gcNetGame::SetMaxConnections(3);
    EXPECT_EQ(gcNetGame::GetMaxConnections(), 3);
    gcNetGame::SetMaxConnections(8);
    gcNetGame::SetClientId(5);
    EXPECT_EQ(gcNetGame::s_nClientId, 5);
    gcNetGame::s_nFlags = 0x1 | 0x2 | 0x8 | 0x10;
    gcNetGame::Stop();
    EXPECT_EQ(gcNetGame::s_nFlags, 0x8u);
    EXPECT_TRUE(gcNetGame::IsLockStep());
    EXPECT_TRUE(gcNetGame::IsServer());
    EXPECT_EQ(gcNetGame::s_nClientId, 0);
}

TEST_F(gcNetGameTest, InANetworkGameSendsFollowTheMaskAndAnswerWhoQueued) {
    host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
    {
        fixture::NetMachine server(7001), one(7002), two(7003);
        const std::vector<fixture::NetMachine*> all = {&server, &one, &two};
        ASSERT_TRUE(server.Host(4));
        ASSERT_TRUE(nettest::JoinAll(server, {&one, &two}, all));
        server.Run([] {
            nwSocket* socket = nwNetworkManager::GetGameSocket();
            nwConnection* a = socket->GetConnectionAt(1);
            nwConnection* b = socket->GetConnectionAt(2);
            ASSERT_TRUE(a && b);
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer;
            EXPECT_EQ(gcNetGame::GetNumActiveConnections(0), 2);
            EXPECT_FALSE(gcNetGame::IsConnecting()) << "a host socket joins nothing";

            gcNetGame::SetAllSendMaskOnOff(nwConnection::kSendMaskReady, 0);
            b->SetSendMaskOnOff(0, nwConnection::kSendMaskReady);
            tMsg msg;
            EXPECT_EQ(gcNetGame::SendToAll(nwConnection::kReliable, msg, 1, nwConnectionHandle(), ~0u), 0x2u)
                << "b is not ready";
            EXPECT_EQ(gcNetGame::SendToAll(nwConnection::kReliable, msg, 0, a->GetHandle(), ~0u), 0x4u) << "excepted";
            EXPECT_EQ(gcNetGame::SendToAll(nwConnection::kReliable, msg, 0, nwConnectionHandle(), 0x4u), 0x4u)
                << "slot mask";
            const nwConnectionHandle list[] = {b->GetHandle(), nwConnectionHandle(), a->GetHandle()};
            EXPECT_EQ(gcNetGame::SendTo(nwConnection::kReliable, 3, list, msg, 0), 0x5u);
            EXPECT_EQ(gcNetGame::SendTo(nwConnection::kReliable, 3, list, msg, 1), 0x4u);
            EXPECT_EQ(a->GetMessagesQueued(), 3);
            EXPECT_EQ(b->GetMessagesQueued(), 3);
            EXPECT_FALSE(gcNetGame::SendToServer(nwConnection::kReliable, msg, 0)) << "no server connection";
            gcNetGame::s_hServerConnection = a->GetHandle();
            EXPECT_TRUE(gcNetGame::SendToServer(nwConnection::kReliable, msg, 0));
            EXPECT_TRUE(gcNetGame::IsServerReady());
            gcNetGame::s_hServerConnection = nwConnectionHandle();

            // A server waits for ready peers until they hold bit 0 and the region bits.
            gcNetGame::SetMaxConnections(4);
            a->SetSendMaskOnOff(nwConnection::kSendMaskReady, ~0u);
            b->SetSendMaskOnOff(0, ~0u);
            EXPECT_TRUE(gcNetGame::AreClientsInSync()) << "b has mask 0, a has all without a map";
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
            EXPECT_TRUE(gcNetGame::AreClientsInSync()) << "a client never waits";
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer;

            // Stopping marks the socket for its next update and clears the roles.
            gcNetGame::Stop();
            EXPECT_FALSE(gcNetGame::IsNetworkGame());
            EXPECT_NE(nwNetworkManager::GetGameSocket(), nullptr) << "until its next update";
            nwNetworkManager::Update(cTimeValue(1));
            EXPECT_EQ(nwNetworkManager::GetGameSocket(), nullptr);
            EXPECT_EQ(gcNetGame::GetNumActiveConnections(0), 0);
            EXPECT_FALSE(gcNetGame::IsConnected());
        });
    }
    host::SetDatagramBackend(host::DatagramBackend::kNone);
}

// A reset, power off or menu ends the program at once: the session ends there and
// then, its socket taken down so that each peer hears the disconnect.
TEST_F(gcNetGameTest, EndingTheSessionNowTellsThePeer) {
    host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
    {
        fixture::NetMachine server(7361), client(7362);
        const std::vector<fixture::NetMachine*> all = {&server, &client};
        ASSERT_TRUE(server.Host(4));
        ASSERT_TRUE(client.Join(server.Address()));
        ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 50, [&] {
            return client.At(0) && client.At(0)->GetStatus() == nwConnection::kStatusConnected;
        }));
        // Outside a network game the socket stays.
        server.Run([] {
            gcNetGame::EndSessionNow();
            EXPECT_NE(nwNetworkManager::GetGameSocket(), nullptr);
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer;
            gcNetGame::EndSessionNow();
            EXPECT_FALSE(gcNetGame::IsNetworkGame());
            EXPECT_EQ(nwNetworkManager::GetGameSocket(), nullptr) << "gone now, not at a next update";
        });
        client.Frame(1);
        ASSERT_EQ(client.failures.size(), 1u);
        EXPECT_EQ(client.failures[0].slot, 0);
        EXPECT_EQ(client.failures[0].error, nwConnection::kErrorClosed);
    }
    host::SetDatagramBackend(host::DatagramBackend::kNone);
}

// Region bits stop at index 14: bit 1 + k must stay inside the low 16 bits that a
// map change clears.
TEST_F(gcNetGameTest, RegionIndicesPastTheMaskGetNoBit) {
    const struct {
        int k;
        unsigned int bit;
    } cases[] = {{0, 0x2u}, {2, 0x8u}, {14, 0x8000u}, {15, 0u}, {30, 0u}, {31, 0u}, {40, 0u}, {-1, 0u}};
    for (const auto& c : cases) EXPECT_EQ(gcNetGame::RegionBit(c.k), c.bit) << c.k;
}

// --- With a game: its events and its next map -------------------------------------------------

unsigned int Draws() {
    unsigned int seed = 0, counter = 0;
    cGetRandomSeed(&seed, &counter);
    return counter;
}

class gcNetGameEventTest : public gamefixture::GameTest {
protected:
    void SetUp() override {
        gamefixture::GameTest::SetUp();
        host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
        host::SetDatagramFilter(nullptr);
        globals = gcGameGlobals::Create(&pool);
        game = gcGame::Create();
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override {
        host::SetDatagramFilter(nullptr);
        host::SetDatagramBackend(host::DatagramBackend::kNone);
        cSetCommandLine("");
        gcPlayer::s_nLocalControllerId[0] = 0;
        gcNetGame::s_nFlags = 0;
        gcNetGame::s_nClientId = 0;
        gcNetGame::s_hServerConnection = nwConnectionHandle();
        nwLobby::s_bReadyToProcessInvites = false;
        nwLobby::s_bInviteReceived = false;
        nwLobby::s_nInvitedUser = 0;
        gamefixture::GameTest::TearDown();
        delete globals;
    }
    // The event draws one random number each time it runs, so the core generator's
    // counter counts its runs.
    void CountingEvent(gcGame::gcGameEvent event) {
        disc.Write("e.dat", fixture::EventFile(2, {fixture::Return(fixture::Random(0, false, fixture::Num(0),
                                                                                     fixture::Num(1)))}));
        cFile file;
        ASSERT_TRUE(file.Open("e.dat"));
        ASSERT_TRUE(game->GetEvent(event).Read(file, &gcGame::s_gamePool));
    }

    cDynamicMemPool pool{"Globals", 1u << 18, 0, 1.0f};
    gcGameGlobals* globals = nullptr;
    gcGame* game = nullptr;
};

TEST_F(gcNetGameEventTest, AnAcceptedInvitationIsToldOnceWhenInvitationsAreProcessed) {
    CountingEvent(gcGame::kOnLobbyInviteAccepted);
    const unsigned int before = Draws();
    nwLobby::s_bInviteReceived = true;
    nwLobby::s_nInvitedUser = 3;
    gcNetGame::Update(cTimeValue(1));
    EXPECT_EQ(Draws(), before) << "not ready to process invitations";
    nwLobby::s_bReadyToProcessInvites = true;
    gcNetGame::Update(cTimeValue(1));
    gcNetGame::Update(cTimeValue(1));
    EXPECT_EQ(Draws(), before + 1);
    EXPECT_FALSE(nwLobby::s_bInviteReceived);
    EXPECT_EQ(nwLobby::s_nInvitedUser, 0);
}

TEST_F(gcNetGameEventTest, CommandLineKeys) {
    const struct {
        const char* line;
        nwNetworkManager::nwGameMode mode;
    } modes[] = {{"/server /net_mode=ADHOC", nwNetworkManager::kGameModeAdHoc},
                 {"/server /net_mode=Internet", nwNetworkManager::kGameModeInternet},
                 {"/server /net_mode=lan", nwNetworkManager::kGameModeLocal},
                 {"/server /net_mode=wifi", nwNetworkManager::kGameModeLocal},
                 {"/server", nwNetworkManager::kGameModeLocal}};
    for (const auto& m : modes) {
        nwNetworkManager::s_gameMode = nwNetworkManager::kGameModeNone;
        cSetCommandLine(m.line);
        gcNetGame::HandleCommandLine();
        EXPECT_EQ(nwNetworkManager::s_gameMode, m.mode) << m.line;
    }
    // "server" wins over "connect": this machine hosts and keeps its next map.
    game->SetNextMapToLoad(cGUID(1, 2), cGUIDT<gcLoadingScreen>(), nullptr, 5);
    cSetCommandLine("/server /connect=127.0.0.1");
    gcNetGame::HandleCommandLine();
    ASSERT_NE(nwNetworkManager::GetGameSocket(), nullptr);
    EXPECT_TRUE(gcNetGame::IsServer());
    EXPECT_FALSE(gcNetGame::IsClient());
    EXPECT_FALSE(gcNetGame::s_hServerConnection);
    EXPECT_EQ(game->GetNextMap(), cGUID(1, 2));
    gcNetGame::Stop();
    nwNetworkManager::Update(cTimeValue(1));
    EXPECT_EQ(nwNetworkManager::GetGameSocket(), nullptr);

    const struct {
        const char* line;
        int connections;
    } counts[] = {{"/max_connections=20", 8}, {"/max_connections=3", 3}, {"/max_connections=-2", 0}};
    for (const auto& c : counts) {
        cSetCommandLine(c.line);
        gcNetGame::HandleCommandLine();
        EXPECT_EQ(gcNetGame::GetMaxConnections(), c.connections) << c.line;
    }
    gcNetGame::SetMaxConnections(8);

    const int64_t timeout = nwConnection::s_nTimeoutDelay;
    cSetCommandLine("/connection_timeout_delay=3");
    gcNetGame::HandleCommandLine();
    EXPECT_EQ(nwConnection::s_nTimeoutDelay, 3 * OS_TIMER_CLOCK);
    cSetCommandLine("/connection_timeout_delay=-4");
    gcNetGame::HandleCommandLine();
    EXPECT_EQ(nwConnection::s_nTimeoutDelay, 3 * OS_TIMER_CLOCK) << "ignored";
    nwConnection::s_nTimeoutDelay = timeout;
    nwNetworkManager::s_gameMode = nwNetworkManager::kGameModeNone;
}

// The host listens on the game port the host setting gives; a client that connects
// is told its client id (its slot) and the map visit the host runs.
TEST_F(gcNetGameEventTest, TheServerKeyHostsOnTheGamePortAndTellsAJoiningClientItsIdAndMap) {
    setenv("ENGINE_NET_PORT", "7311", 1);
    {
        fixture::NetMachine server(0), client(0);
        // The client first in each frame: what the server sends in a frame is read in the next.
        const std::vector<fixture::NetMachine*> all = {&client, &server};
        cSetCommandLine("+connect=127.0.0.1");
        client.Run([] { gcNetGame::HandleCommandLine(); });
        cSetCommandLine("/server /max_connections=3");
        server.Run([] {
            gcNetGame::HandleCommandLine();
            EXPECT_TRUE(gcNetGame::IsNetworkGame());
            EXPECT_TRUE(gcNetGame::IsServer());
            EXPECT_FALSE(gcNetGame::IsClient());
            EXPECT_EQ(gcNetGame::s_nClientId, 0);
            ASSERT_NE(nwNetworkManager::GetGameSocket(), nullptr);
            EXPECT_EQ(nwNetworkManager::GetGameSocket()->GetMaxConnections(), 3);
        });
        EXPECT_EQ(server.Address().nWords[1], 7311u);
        EXPECT_EQ(server.Address().nWords[0], host::kLoopback);

        game->SetNextMapToLoad(cGUID(5, 6), cGUIDT<gcLoadingScreen>(), nullptr, 4);
        for (int i = 0; i < 50 && !server.At(1); ++i) fixture::NetFrame(all, 60);
        ASSERT_NE(server.At(1), nullptr);
        // Only the server's message can name the map again now.
        game->SetNextMapToLoad(cGUIDT<gcMap>(), cGUIDT<gcLoadingScreen>(), nullptr, 0);
        ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 50, [&] {
            return client.Run([] { return gcNetGame::s_nClientId; }) == 1;
        }));
        EXPECT_EQ(game->GetNextMap(), cGUID(5, 6));
        EXPECT_EQ(game->GetNextMapInstanceId(), 4u);
        client.Run([] { EXPECT_TRUE(gcNetGame::IsConnected()); });
    }
    unsetenv("ENGINE_NET_PORT");
}

TEST_F(gcNetGameEventTest, LockStepSurvivesStop) {
    nwConfigBase config(nullptr);
    config.bLockStep = true;
    fixture::NetMachine client(7101);
    client.Run([] {
        EXPECT_TRUE(gcNetGame::StartClient(false, fixture::LoopbackAddress(7199)));
        EXPECT_TRUE(gcNetGame::IsLockStep());
        gcNetGame::Stop();
        EXPECT_TRUE(gcNetGame::IsLockStep());
        EXPECT_FALSE(gcNetGame::IsNetworkGame());
        EXPECT_EQ(gcNetGame::s_nClientId, 0);
    });
}

TEST_F(gcNetGameEventTest, AClientJoinsFromTheCommandLineAndWaitsForTheServer) {
    CountingEvent(gcGame::kOnConnectionError);
    game->SetNextMapToLoad(cGUID(1, 2), cGUIDT<gcLoadingScreen>(), nullptr, 5);
    fixture::NetMachine server(9876), client(7102);
    const std::vector<fixture::NetMachine*> all = {&server, &client};
    ASSERT_TRUE(server.Host(4));

    // With the wait flag the connection never starts, so no game runs.
    client.Run([] {
        EXPECT_FALSE(gcNetGame::StartClient(true, fixture::LoopbackAddress(9876)));
        EXPECT_FALSE(gcNetGame::IsNetworkGame());
    });

    cSetCommandLine("+connect=127.0.0.1 +controller=2");
    client.Run([] { gcNetGame::HandleCommandLine(); });
    EXPECT_EQ(gcPlayer::s_nLocalControllerId[0], 2);
    EXPECT_FALSE(game->GetNextMap().IsValid()) << "the server names the map";
    ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 100, [&] {
        return client.PeerIndex() == 1 && client.Run([] { return gcNetGame::IsConnected(); });
    }));
    client.Run([] {
        EXPECT_TRUE(gcNetGame::IsNetworkGame());
        EXPECT_TRUE(gcNetGame::IsClient());
        EXPECT_FALSE(gcNetGame::IsServer());
        EXPECT_FALSE(gcNetGame::HasFullAuthority());
        EXPECT_EQ(gcNetGame::s_nClientId, -1);
        EXPECT_EQ(gcNetGame::s_hServerConnection.GetIndex(), 0);
        EXPECT_FALSE(gcNetGame::IsServerReady());
        // What the game is told if the server link fails: slot 0, no player, entry 7.
        const gcEventStackData stack =
            gcNetGame::ConnectionErrorStack(gcNetGame::s_hServerConnection, nwConnection::kErrorTimeout);
        EXPECT_EQ(stack.m_fParams[0], 0.0f);
        EXPECT_EQ(stack.m_fParams[1], -1.0f);
    });
    EXPECT_EQ(client.Run([] {
                  return gcNetGame::ConnectionErrorStack(gcNetGame::s_hServerConnection, nwConnection::kErrorTimeout);
              }).m_enumParams[0],
              globals->GetConnectionErrors().Get()->Get(7));

    // The server names the map visit and the client id.
    server.Run([] {
        nwConnection* c = nwNetworkManager::GetGameSocket()->GetConnectionAt(1);
        ASSERT_NE(c, nullptr);
        gcMsgLoadMap load;
        load.m_map = cGUID(9, 8);
        load.m_nMapInstanceId = 7;
        load.m_nRegionSetGroup = -1;
        load.m_regions[1] = cGUID(4, 4);
        EXPECT_TRUE(c->Send(nwConnection::kReliable, load, 0, nullptr));
        EXPECT_TRUE(c->Send(nwConnection::kReliable, gcMsgConnected(3), 0, nullptr));
    });
    ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 50, [&] { return client.Run([] { return gcNetGame::s_nClientId; }) == 3; }));
    EXPECT_EQ(game->GetNextMap(), cGUID(9, 8));
    EXPECT_EQ(game->GetNextMapInstanceId(), 7u);

    // Another connection's failure is not the client's business.
    const unsigned int before = Draws();
    client.Run([] {
        gcNetGame::OnConnectionError(nwConnectionHandle(0x00010001u), nwConnection::kErrorTimeout);
        EXPECT_TRUE(gcNetGame::IsNetworkGame());
    });
    EXPECT_EQ(Draws(), before);

    // The server falls silent: its connection times out, the game stops, the game
    // hears of it once.
    host::SetDatagramFilter([](const host::Datagram&, int) { return host::DatagramFate{host::DatagramFate::kDrop}; });
    host::AdvanceClock(11 * OS_TIMER_CLOCK);
    client.Frame(cTimeValue(1));
    client.Run([] {
        EXPECT_FALSE(gcNetGame::IsNetworkGame());
        EXPECT_EQ(gcNetGame::s_nClientId, 0);
    });
    EXPECT_EQ(Draws(), before + 1);
    client.Frame(cTimeValue(1));
    client.Frame(cTimeValue(1));
    EXPECT_EQ(Draws(), before + 1);
    EXPECT_EQ(client.Socket(), nullptr);
}

// A client started before its host: each connection timeout without an answer starts
// a new try at the same address, with nothing told to the game, until a host comes up
// and lets it in.
TEST_F(gcNetGameEventTest, AClientStartedBeforeItsHostKeepsAskingUntilOneAnswers) {
    CountingEvent(gcGame::kOnConnectionError);
    fixture::NetMachine server(9876), client(7103);
    cSetCommandLine("+connect=127.0.0.1");
    client.Run([] { gcNetGame::HandleCommandLine(); });
    ASSERT_TRUE(client.Run([] { return gcNetGame::IsConnecting(); }));
    const unsigned int before = Draws();
    host::SetClockFrozen(true);
    auto clientFrame = [&] { client.Run([] { gcNetGame::Update(cTimeValue(60)); }); };
    for (int tryNumber = 1; tryNumber <= 3; ++tryNumber) {
        const nwConnectionHandle asking = client.Run([] { return gcNetGame::s_hServerConnection; });
        host::AdvanceClock(11 * OS_TIMER_CLOCK);
        clientFrame();
        client.Run([&] {
            EXPECT_TRUE(gcNetGame::IsNetworkGame()) << "try " << tryNumber;
            EXPECT_TRUE(gcNetGame::IsClient());
            EXPECT_EQ(gcNetGame::s_nClientId, -1);
            const nwConnection* c = gcNetGame::s_hServerConnection.Get();
            ASSERT_NE(c, nullptr) << "a new try";
            EXPECT_NE(gcNetGame::s_hServerConnection, asking);
            EXPECT_EQ(c->GetStatus(), nwConnection::kStatusConnecting);
            EXPECT_EQ(c->GetAddress(), fixture::LoopbackAddress(9876));
        });
    }
    host::SetClockFrozen(false);
    EXPECT_EQ(Draws(), before) << "no failure is told to the game";

    ASSERT_TRUE(server.Host(4));
    bool joined = false;
    for (int i = 0; i < 100 && !joined; ++i) {
        server.Frame(60);
        clientFrame();
        joined = client.PeerIndex() == 1 && client.Run([] { return gcNetGame::IsConnected(); });
    }
    EXPECT_TRUE(joined);
    EXPECT_NE(server.At(1), nullptr);
}

// A client of another build (here a fixed network version of 77) is refused: the
// host names its address and both versions once, however often its connect comes;
// the client names the host's version and its own where it reports the closed link.
TEST_F(gcNetGameEventTest, AJoinRefusedForAnotherBuildIsNamedOnBothMachines) {
    fixture::NetMachine server(9876), client(0);
    const std::vector<fixture::NetMachine*> all = {&server, &client};
    ASSERT_TRUE(server.Host(4));
    const unsigned host = server.Socket()->GetNetworkVersion();
    ASSERT_NE(host, 77u);
    host::TakeReportLog();
    {
        nwConfigBase config(nullptr);
        config.bFixedNetworkVersion = true;
        config.nNetworkVersion = 77;
        client.Run([] { EXPECT_TRUE(gcNetGame::StartClient(false, fixture::LoopbackAddress(9876))); });
    }
    const unsigned port = client.Address().nWords[1];
    // Its connect goes a second time before the reject comes back.
    client.Run([] {
        nwConnection* c = nwNetworkManager::GetGameSocket()->GetConnectionAt(0);
        ASSERT_NE(c, nullptr);
        c->ResendConnect();
    });
    ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 50, [&] {
        return client.Run([] { return !gcNetGame::IsNetworkGame(); });
    }));
    for (int i = 0; i < 5; ++i) fixture::NetFrame(all, 60);
    const std::string log = host::TakeReportLog();
    const std::string hostLine = "Network: [127.0.0.1:" + std::to_string(port) +
                                 "] runs another build (network version 77, ours " + std::to_string(host) +
                                 "): join refused\n";
    const std::string clientLine = "Network: connection 0 closed: error 1: the host runs another build (network version " +
                                   std::to_string(host) + ", ours 77)\n";
    EXPECT_NE(log.find(hostLine), std::string::npos) << log;
    EXPECT_EQ(log.find(hostLine), log.rfind(hostLine)) << "named once:\n" << log;
    EXPECT_NE(log.find(clientLine), std::string::npos) << log;
    EXPECT_EQ(server.Socket()->GetNumConnections(), 0);
}

// Every stamp starts 127 updates behind the counter, in 8 bits.
TEST_F(gcNetGameTest, ReplicationGroupsStartEveryStampBehindTheCounter) {
    const struct {
        uint16_t counter;
        uint8_t stamp;
    } cases[] = {{0, 129}, {200, 73}, {127, 0}, {0x1234, 0xB5}};
    for (const auto& c : cases) {
        gcReplicationGroup::s_nUpdateCount = c.counter;
        const gcReplicationGroup g;
        for (int i = 0; i < gcReplicationGroup::kMaxConnections; ++i) {
            EXPECT_EQ(g.m_stamps[i], c.stamp) << c.counter;
            EXPECT_EQ(g.m_resendCountdown[i], 0);
            EXPECT_EQ(g.m_checksums[i], 0);
        }
        EXPECT_EQ(g.m_nLastConnection, 0);
        EXPECT_EQ(g.m_nInitialChecksum, 0);
    }
}

TEST(nwNetworkManager, NoLobbyNoRowsAndUserNamesUntouched) {
    EXPECT_EQ(nwNetworkManager::s_pLobby, nullptr);
    EXPECT_EQ(nwScoreboard::FindUserRow(0), nullptr);
    EXPECT_EQ(nwScoreboard::GetRow(0), nullptr);
    wchar_t name[8] = L"kept";
    nwUser::GetName(0, 0, name, 8);
    EXPECT_EQ(std::wstring(name), L"kept");
    nwNetworkManager::s_session.SetName(L"Session");
    EXPECT_EQ(std::wstring(nwNetworkManager::s_session.GetName()), L"Session");
    nwNetworkManager::s_session.SetName(nullptr);
    EXPECT_EQ(std::wstring(nwNetworkManager::s_session.GetName()), L"");
}

// The server keeps each peer's send mask from its loaded-state messages: this visit
// gives bit 0 (regions the map does not know add nothing), another visit clears
// bits 0 to 15, and one wanting a reply is told which map to load instead.
TEST_F(gcNetGameEventTest, ALoadedStateSetsThePeersMapVisitBits) {
    fixture::NetMachine server(7201), client(7202);
    const std::vector<fixture::NetMachine*> all = {&server, &client};
    ASSERT_TRUE(server.Host(4));
    ASSERT_TRUE(nettest::JoinAll(server, {&client}, all));
    server.Run([] { gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer; });
    client.Run([] { gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient; });

    game->SetNextMapToLoad(cGUID(0x30, 1), cGUIDT<gcLoadingScreen>(), nullptr, 5);
    gcMap* map = static_cast<gcMap*>(gcMap::New(&gcGame::s_gamePool, game));
    ASSERT_NE(map, nullptr);
    map->SetGUID(cGUID(0x30, 1));
    map->SetFlag(gcMap::kFlagStarted | gcMap::kFlagRunning, true);
    gcMap::s_pMap = map;

    auto send = [&](const gcMsgLoadedState& msg) {
        client.Run([&] {
            EXPECT_TRUE(gcNetGame::SendToServer(nwConnection::kReliable, msg, 0));
        });
        client.Run([] { gcNetGame::s_hServerConnection = nwNetworkManager::GetGameSocket()->GetConnection(0); });
        for (int i = 0; i < 6; ++i) fixture::NetFrame(all, 60);
    };
    client.Run([] { gcNetGame::s_hServerConnection = nwNetworkManager::GetGameSocket()->GetConnection(0); });
    gcMsgLoadedState here(false);
    here.m_map = cGUID(0x30, 1);
    here.m_nMapInstanceId = 5;
    here.m_regions[0] = cGUID(0x99, 0x99);
    server.Run([] { nwNetworkManager::GetGameSocket()->GetConnectionAt(1)->SetSendMaskOnOff(0x10020, 0); });
    send(here);
    EXPECT_EQ(server.At(1)->GetSendMask(), 0x10001u) << "bit 0 only; bits above 15 kept";
    server.Run([] {
        gcNetGame::SetMaxConnections(8);
        EXPECT_TRUE(gcNetGame::AreClientsInSync()) << "no region loaded here";
    });

    gcMsgLoadedState other = here;
    other.m_nMapInstanceId = 6;
    send(other);
    EXPECT_EQ(server.At(1)->GetSendMask(), 0x10000u);

    // Wanting a reply from another visit: the peer gets a load map, its mask stays.
    server.At(1)->SetSendMaskOnOff(0x1, 0);
    const unsigned int receivedBefore = client.At(0)->GetLastReceivedId(nwConnection::kReliable);
    other.m_bReplyWanted = true;
    send(other);
    EXPECT_EQ(server.At(1)->GetSendMask(), 0x10001u);
    EXPECT_EQ(client.At(0)->GetLastReceivedId(nwConnection::kReliable), receivedBefore + 1) << "the load map";

    gcMap::s_pMap = nullptr;
    delete map;
}

// A client's request binds a free player slot to its connection on the server; the
// server's assignment sets a client's player. Controllers outside -1 to 3 and
// players outside the eight slots change nothing.
TEST_F(gcNetGameEventTest, PlayerIdsNameOnlyRealSlotsAndControllers) {
    fixture::NetMachine server(7211), client(7212);
    const std::vector<fixture::NetMachine*> all = {&server, &client};
    ASSERT_TRUE(server.Host(4));
    ASSERT_TRUE(nettest::JoinAll(server, {&client}, all));
    server.Run([] { gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer; });
    client.Run([] { gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient; });
    gcPlayer::ResetAll();
    gcPlayer::ResetControllers(false);
    gcMap* map = static_cast<gcMap*>(gcMap::New(&gcGame::s_gamePool, game));
    ASSERT_NE(map, nullptr);
    gcMap::s_pMap = map;
    auto send = [&](fixture::NetMachine& from, int slot, const nwMsg& msg) {
        from.Run([&] { nwNetworkManager::GetGameSocket()->GetConnectionAt(slot)->Send(nwConnection::kReliable, msg, 0, nullptr); });
        for (int i = 0; i < 6; ++i) fixture::NetFrame(all, 60);
    };
    auto bound = [&] {
        return server.Run([] { return gcPlayer::GetPlayerForConnection(nwNetworkManager::GetGameSocket()->GetConnection(1)); });
    };

    for (int controller : {4, -2}) {
        send(client, 0, gcMsgRequestPlayerId(controller, 0.0f, map->GetInstanceId(), L"Far"));
        EXPECT_EQ(bound(), nullptr) << controller;
    }
    send(client, 0, gcMsgRequestPlayerId(1, 0.0f, map->GetInstanceId() + 2, L"Late"));
    EXPECT_EQ(bound(), nullptr) << "another map visit";
    send(client, 0, gcMsgRequestPlayerId(1, 0.0f, map->GetInstanceId(), L"Near"));
    const gcPlayer* player = bound();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(std::wstring(player->GetName()), L"Near");
    // A failing link names the bound player by number.
    const float number = server.Run([] {
        return gcNetGame::ConnectionErrorStack(nwNetworkManager::GetGameSocket()->GetConnection(1),
                                               nwConnection::kErrorClosed)
            .m_fParams[1];
    });
    EXPECT_EQ(number, static_cast<float>(player - gcPlayer::s_players + 1));

    gcPlayer::ResetAll();
    gcPlayer::ResetControllers(false);
    const struct {
        int controller, player;
    } refused[] = {{1, 8}, {1, -1}, {1, 31}, {4, 2}, {-2, 2}};
    for (const auto& r : refused) {
        send(server, 1, gcMsgAssignPlayerId(r.controller, r.player, {}));
        for (const gcPlayer& p : gcPlayer::s_players) EXPECT_EQ(p.GetController(), -1) << r.controller << " " << r.player;
    }
    send(client, 0, gcMsgAssignPlayerId(2, 3, {}));
    EXPECT_EQ(gcPlayer::s_players[3].GetController(), -1) << "from a client to the server";
    send(server, 1, gcMsgAssignPlayerId(2, 3, {}));
    EXPECT_EQ(gcPlayer::s_players[3].GetController(), 2);

    gcPlayer::ResetAll();
    gcPlayer::ResetControllers(false);
    gcMap::s_pMap = nullptr;
    delete map;
}

// A client's map exits for another visit only; the server's loaded state tells the
// client whether the server's map runs.
TEST_F(gcNetGameEventTest, AClientFollowsTheServersMapVisit) {
    fixture::NetMachine server(7221), client(7222);
    const std::vector<fixture::NetMachine*> all = {&server, &client};
    ASSERT_TRUE(server.Host(4));
    ASSERT_TRUE(nettest::JoinAll(server, {&client}, all));
    server.Run([] { gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer; });
    client.Run([] { gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient; });
    gcMap* map = static_cast<gcMap*>(gcMap::New(&gcGame::s_gamePool, game));
    ASSERT_NE(map, nullptr);
    map->SetGUID(cGUID(0x40, 1));
    gcMap::s_pMap = map;
    auto fromServer = [&](const nwMsg& msg) {
        server.Run([&] { nwNetworkManager::GetGameSocket()->GetConnectionAt(1)->Send(nwConnection::kReliable, msg, 0, nullptr); });
        for (int i = 0; i < 6; ++i) fixture::NetFrame(all, 60);
    };

    gcMsgLoadMap same;
    same.m_map = cGUID(0x40, 1);
    same.m_nMapInstanceId = map->GetInstanceId();
    same.m_nRegionSetGroup = -1;
    fromServer(same);
    EXPECT_FALSE(map->IsExiting()) << "the visit already running";
    EXPECT_EQ(game->GetNextMap(), cGUID(0x40, 1));

    // The server's map runs: the client marks it so.
    game->SetNextMapToLoad(cGUID(0x40, 1), cGUIDT<gcLoadingScreen>(), nullptr, 9);
    map->SetFlag(gcMap::kFlagStarted | gcMap::kFlagRunning, true);
    gcMsgLoadedState ready(false);
    ready.m_map = cGUID(0x40, 1);
    ready.m_nMapInstanceId = 9;
    ready.m_bMapReady = true;
    fromServer(ready);
    EXPECT_TRUE(map->GetFlags() & gcMap::kFlagServerMapStarted);
    EXPECT_EQ(client.At(0)->GetSendMask() & 0xFFFFu, 0x1u);

    gcMsgLoadMap other = same;
    other.m_nMapInstanceId = map->GetInstanceId() + 2;
    client.Run([&] {
        // From the client's own side (not its server) nothing happens.
        nwSocket* s = nwNetworkManager::GetGameSocket();
        unsigned char bytes[256] = {};
        cOutStream out(bytes, sizeof bytes, false);
        nwConnection::BuildMessage(other, out, nwSocketHandle(), nwAddress(), nwConnectionHandle());
        const std::vector<uint8_t> body =
            fixture::WireMessage(12, std::vector<uint8_t>(bytes, bytes + out.NumBytesWritten()));
        nwConnection::DispatchMessages(body.data(), static_cast<int>(body.size()), s->GetHandle(), nwAddress(),
                                       nwConnectionHandle(), true);
    });
    EXPECT_FALSE(map->IsExiting()) << "an unknown sender";
    fromServer(other);
    EXPECT_TRUE(map->IsExiting());
    EXPECT_EQ(client.At(0)->GetSendMask() & 0xFFFFu, 0u);

    gcMap::s_pMap = nullptr;
    delete map;
}

}  // namespace
