// The net game's front: a local game has the full authority and sends reach nobody;
// in a network game sends go to the live connections whose send mask matches; the
// command line's network keys; replication stamps; the message records.
#include <gtest/gtest.h>

#include <string>

#include "core/cCommandLine.h"
#include "network/gcNetGame.h"
#include "entity/gcReplicationGroup.h"
#include "game/gcStreamedCinematic.h"
#include "network/nwConnection.h"
#include "network/nwNetworkManager.h"
#include "network/nwScoreboard.h"
#include "network/nwSocket.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/support/NetMachines.h"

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
            gcNetGame::SendToAll(nwConnection::kReliable, msg, 0, nwConnectionHandle(), 0);
            EXPECT_EQ(nwNetworkManager::GetGameSocket()->GetConnectionAt(1)->GetMessagesQueued(), 0);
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

TEST_F(gcNetGameTest, InANetworkGameSendsFollowTheMaskAndSkipTheExcepted) {
    host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
    {
        fixture::NetMachine server(7001), one(7002), two(7003);
        ASSERT_TRUE(server.Host(4));
        ASSERT_TRUE(one.Join(server.Address()));
        const std::vector<fixture::NetMachine*> all = {&server, &one, &two};
        ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 50, [&] { return one.PeerIndex() == 1; }));
        ASSERT_TRUE(two.Join(server.Address()));
        ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 50, [&] {
            return two.Socket()->GetStatus() == nwSocket::kStatusConnected;
        }));
        server.Run([] {
            nwSocket* socket = nwNetworkManager::GetGameSocket();
            nwConnection* a = socket->GetConnectionAt(1);
            nwConnection* b = socket->GetConnectionAt(2);
            ASSERT_TRUE(a && b);
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame;
            EXPECT_FALSE(socket->GetConnection(3)) << "empty";
            EXPECT_FALSE(socket->GetConnection(8)) << "outside the slots";

            gcNetGame::SetAllSendMaskOnOff(nwConnection::kSendMaskReady, 0);
            b->SetSendMaskOnOff(0, nwConnection::kSendMaskReady);
            tMsg msg;
            gcNetGame::SendToAll(nwConnection::kReliable, msg, 0, nwConnectionHandle(), nwConnection::kSendMaskReady);
            EXPECT_EQ(a->GetMessagesQueued(), 1);
            EXPECT_EQ(b->GetMessagesQueued(), 0) << "not ready";
            gcNetGame::SendToAll(nwConnection::kReliable, msg, 0, a->GetHandle(), 0);
            EXPECT_EQ(a->GetMessagesQueued(), 1) << "excepted";
            EXPECT_EQ(b->GetMessagesQueued(), 1);
            const nwConnectionHandle both[] = {a->GetHandle(), b->GetHandle()};
            gcNetGame::SendTo(nwConnection::kReliable, 2, both, msg, 0);
            EXPECT_EQ(a->GetMessagesQueued(), 2);
            EXPECT_EQ(b->GetMessagesQueued(), 2);
            // Only a client sends to the server.
            gcNetGame::s_hServerConnection = a->GetHandle();
            gcNetGame::SendToServer(nwConnection::kReliable, msg, 0);
            EXPECT_EQ(a->GetMessagesQueued(), 2);
            gcNetGame::s_nFlags |= gcNetGame::kClient;
            gcNetGame::SendToServer(nwConnection::kReliable, msg, 0);
            EXPECT_EQ(a->GetMessagesQueued(), 3);

            // A server waits only for ready peers, and without a map for nothing more.
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer;
            gcNetGame::SetMaxConnections(4);
            a->SetSendMaskOnOff(nwConnection::kSendMaskReady, ~0u);
            b->SetSendMaskOnOff(0, ~0u);
            EXPECT_TRUE(gcNetGame::AreClientsInSync()) << "b is not ready, a has all";
            b->SetSendMaskOnOff(0x2, 0);
            EXPECT_TRUE(gcNetGame::AreClientsInSync()) << "still not ready";
            b->SetSendMaskOnOff(nwConnection::kSendMaskReady, 0);
            EXPECT_TRUE(gcNetGame::AreClientsInSync());
            gcNetGame::SetMaxConnections(0);
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
            EXPECT_TRUE(gcNetGame::AreClientsInSync()) << "a client never waits";
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame;
            gcNetGame::SetAllSendMaskOnOff(nwConnection::kSendMaskReady, 0);
            gcNetGame::s_nFlags |= gcNetGame::kClient;
            // The server is ready for this client once it marks the server link.
            EXPECT_TRUE(gcNetGame::IsServerReady());
            gcNetGame::ResetAllNetworkConnections();
            EXPECT_EQ(a->GetSendMask(), 0u);
            EXPECT_FALSE(gcNetGame::IsServerReady());
            gcNetGame::Stop();
            EXPECT_FALSE(gcNetGame::IsServerReady()) << "no server link";
            EXPECT_FALSE(gcNetGame::IsNetworkGame());
            EXPECT_FALSE(a->IsOpen());
            EXPECT_FALSE(gcNetGame::s_hServerConnection);
        });
    }
    host::SetDatagramBackend(host::DatagramBackend::kNone);
}

TEST_F(gcNetGameTest, AnAcceptedInvitationIsToldOnce) {
    static int told = 0;
    told = 0;
    gcNetGame::s_inviteAccepted = [] { ++told; };
    gcNetGame::Update(cTimeValue(0));
    EXPECT_EQ(told, 0);
    gcNetGame::s_bInviteAccepted = true;
    gcNetGame::Update(cTimeValue(0));
    gcNetGame::Update(cTimeValue(0));
    EXPECT_EQ(told, 1);
    gcNetGame::s_inviteAccepted = nullptr;
}

TEST_F(gcNetGameTest, CommandLineKeysAreReadButNoGameOpens) {
    cSetCommandLine("/server /max_connections=20 /net_mode=adhoc /controller=9 /connection_timeout_delay=12");
    EXPECT_FALSE(gcNetGame::HandleCommandLine());
    EXPECT_FALSE(gcNetGame::IsNetworkGame());
    EXPECT_EQ(gcNetGame::s_nMaxConnections, nwSocket::kMaxConnections);
    EXPECT_EQ(gcNetGame::s_netMode, gcNetGame::kModeAdHoc);
    EXPECT_EQ(gcNetGame::s_nController, 0);
    EXPECT_EQ(gcNetGame::s_fConnectionTimeoutDelay, 12.0f);
    cSetCommandLine("/max_connections=3 /net_mode=internet /controller=2");
    gcNetGame::HandleCommandLine();
    EXPECT_EQ(gcNetGame::s_nMaxConnections, 3);
    EXPECT_EQ(gcNetGame::s_netMode, gcNetGame::kModeInternet);
    EXPECT_EQ(gcNetGame::s_nController, 2);
    cSetCommandLine("");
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

}  // namespace
