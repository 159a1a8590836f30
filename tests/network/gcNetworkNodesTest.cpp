// Network, lobby, session and user nodes read from NetworkNodeWriter data: the harness
// rows of the network, scoreboard and headset node classes, then what each operation
// and question does over a test lobby and over machines joined on the switchboard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

#include "network/netgame/gcNetworkNodes.h"
#include "network/netgame/gcScoreboardNodes.h"
#include "tests/network/NetworkNodeScene.h"
#include "tools/lib/StringNodeWriter.h"

namespace netnodetest {
namespace {

using namespace fixture;
using State = gcValNetworkState;
using Lobby = gcDoLobbyOp;

class gcNetworkNodesTest : public NetworkNodeTest {};

TEST_F(gcNetworkNodesTest, HarnessRows) {
    const ObjRef board = Board();
    const nodeharness::NodeRow rows[] = {
        {"gcDoNetworkOp", "Network Operation", 424, 107, 4, 0, 2, 4,
         [](uint32_t v) { return NetworkOp(gcDoNetworkOp::kSetMaxConnections, Num(5), v, 6); }, 1},
        {"gcDoLobbyOp", "Lobby Operation", 385, 107, 4, 0, 5, 9,
         [](uint32_t v) {
             return LobbyOp(Lobby::kReadyForInvites, Num(1), Num(4), 3, SessionStrings(1, None()), None(), v, 5);
         },
         3},
        {"gcDoSessionOp", "Session Op", 3218361984u, 107, 4, 0, 1, 3,
         [](uint32_t v) { return SessionOp(gcDoSessionOp::kSetSecond, Num(2), Num(7), 1, v); }, 2},
        {"gcValNetworkState", "Network State", 330, 108, 4, 0, 2, 4,
         [](uint32_t v) { return NetworkState(State::kMaxConnections, Num(3), v, 5); }, 1},
        {"gcValSessionInfo", "Session Info", 1417295350u, 108, 4, 0, 1, 4,
         [](uint32_t v) { return SessionInfo(1, Num(1), 0, 0, Num(2), v, 77); }, 2},
        {"gcValLobbyInfo", "Lobby Info", 2763761109u, 108, 4, 0, 1, 3,
         [](uint32_t v) { return LobbyInfo(2, v, 1, 9); }, 0},
        // The users are read through actions, so that reading them shows.
        {"gcValNetworkUserInfo", "Network User Info", 2689718226u, 108, 4, 0, 1, 1,
         [](uint32_t v) {
             return NetworkUserInfo(gcValNetworkUserInfo::kPlaying, NetworkOp(1, Num(3)), NetworkOp(1, Num(6)), v);
         },
         2},
        {"gcDoScoreboardRead", "Scoreboard Read", 2028081735u, 107, 4, 0, 1, 1,
         [board](uint32_t v) { return ScoreboardRead(7, board, gcDoScoreboardRead::kByUser, Num(1), Num(2), v); }, 3},
        {"gcDoScoreboardWrite", "Scoreboard Write", 3682077144u, 107, 4, 0, 1, 2,
         [board](uint32_t v) {
             return ScoreboardWrite({v, 7, board, gcDoScoreboardWrite::kSetData, Num(1), Num(3), Num(100), Num(2),
                                     Num(30)});
         },
         6},
        {"gcValScoreboardInfo", "Scoreboard Info", 3722887180u, 108, 4, 0, 1, 1,
         [board](uint32_t v) { return ScoreboardInfo(7, board, gcValScoreboardInfo::kRows, Num(1), v); }, 2},
        {"gcValScoreboardStatus", "Scoreboard Status", 3904954063u, 108, 4, 0, 1, 1,
         [](uint32_t v) { return ScoreboardStatus(1, v); }, 0},
        {"gcDoHeadsetOp", "Headset Operation", 1600317832u, 107, 4, 0, 1, 1,
         [](uint32_t v) { return HeadsetOp(gcDoHeadsetOp::kSetChannels, NetworkOp(1, Num(3)), Num(1), 0xF0u, v); },
         2},
        {"gcValHeadset", "Headset", 510, 109, 4, 0, 1, 2,
         [](uint32_t v) { return Headset(gcValHeadset::kOnChannel, Num(1), Num(2), Num(3), v); }, 3},
    };
    // Info counts rows: two filled ones make the written node differ from the default.
    FillRows({Row(1, 2, 3), Row(4, 5, 6)});
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Network operation ------------------------------------------------------------------------

TEST_F(gcNetworkNodesTest, NetworkOperationGivesZeroEvenWhenItActs) {
    nwNetworkManager::s_lastError = static_cast<nwNetworkManager::nwNetError>(3);
    nwConnection::s_localError[2] = 4;
    nwConnection::s_remoteError[7] = 5;
    EXPECT_EQ(Run(NetworkOp(gcDoNetworkOp::kClearErrors, nullptr)), 0.0f);
    EXPECT_EQ(nwNetworkManager::s_lastError, nwNetworkManager::kNetErrorNone);
    EXPECT_EQ(nwConnection::s_localError[2], 0);
    EXPECT_EQ(nwConnection::s_remoteError[7], 0);

    EXPECT_EQ(Run(NetworkOp(gcDoNetworkOp::kSetMaxConnections, Num(5.9f))), 0.0f);
    EXPECT_EQ(gcNetGame::GetMaxConnections(), 5);

    // The server reseeds and marks the generator shared; outside a network game nothing.
    EXPECT_EQ(Run(NetworkOp(gcDoNetworkOp::kSynchronize, nullptr)), 0.0f);
    EXPECT_EQ(gcNetGame::s_nFlags & gcNetGame::kRandomSynced, 0u);
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer;
    EXPECT_EQ(Run(NetworkOp(gcDoNetworkOp::kSynchronize, nullptr)), 0.0f);
    EXPECT_NE(gcNetGame::s_nFlags & gcNetGame::kRandomSynced, 0u);
    EXPECT_EQ(Run(NetworkOp(9, Num(2))), 0.0f);
    EXPECT_EQ(gcNetGame::GetMaxConnections(), 5);
}

TEST_F(gcNetworkNodesTest, NetworkOperationOldBlocks) {
    // Version 3 kept bytes after the value, passed over; version 2 is the value alone.
    EXPECT_EQ(Run({NetworkOp(1, Num(3), 3, 7), Return(Num(9))}), 9.0f);
    EXPECT_EQ(gcNetGame::GetMaxConnections(), 3);
    Run({NetworkOp(1, Num(2), 2)});
    EXPECT_EQ(gcNetGame::GetMaxConnections(), 2);
}

// --- Lobby operation --------------------------------------------------------------------------

TEST_F(gcNetworkNodesTest, LobbyOperationsThatNeedNoLobby) {
    // Connecting fails here, but the manager remembers the mode it was asked for.
    EXPECT_EQ(Run(LobbyOp(Lobby::kConnect, {}, {}, 3)), 0.0f);
    EXPECT_EQ(Run(NetworkState(State::kModeAdHoc)), 1.0f);
    EXPECT_EQ(Run(NetworkState(State::kModeNone)), 0.0f);
    // A version 6 block holds no mode: the default, the local network.
    EXPECT_EQ(Run(LobbyOp(Lobby::kConnect, {}, {}, 2, {}, {}, 6)), 0.0f);
    EXPECT_EQ(nwNetworkManager::s_gameMode, nwNetworkManager::kGameModeLocal);

    EXPECT_EQ(Run(LobbyOp(Lobby::kReadyForInvites, Num(2.7f))), 1.0f);
    EXPECT_TRUE(nwLobby::s_bReadyToProcessInvites);
    // The value is truncated before the test: 0.9 is 0.
    EXPECT_EQ(Run(LobbyOp(Lobby::kReadyForInvites, Num(0.9f))), 1.0f);
    EXPECT_FALSE(nwLobby::s_bReadyToProcessInvites);
    EXPECT_EQ(Run(LobbyOp(Lobby::kCheckInvitations)), 0.0f);
    // Without a lobby object everything else does nothing.
    for (int op : {2, 3, 4, 5, 6, 7, 8, 11, -1}) EXPECT_EQ(Run(LobbyOp(op, Num(1), Num(1))), 0.0f) << op;
}

TEST_F(gcNetworkNodesTest, DisconnectOutsideAGameOnlyDisconnectsTheLobby) {
    tLobby test;
    lobby = &test;
    Restore();
    nwNetworkManager::s_gameMode = nwNetworkManager::kGameModeInternet;
    EXPECT_EQ(Run(LobbyOp(Lobby::kDisconnect)), 1.0f);
    EXPECT_EQ(test.disconnects, 1);
    EXPECT_EQ(nwNetworkManager::s_gameMode, nwNetworkManager::kGameModeNone);
    EXPECT_FALSE(gcNetGame::IsNetworkGame());
    // Without a lobby the node still answers 1.0.
    lobby = nullptr;
    Restore();
    EXPECT_EQ(Run(LobbyOp(Lobby::kDisconnect)), 1.0f);
}

TEST_F(gcNetworkNodesTest, StopNeedsALobbyAndEndsTheClientsGame) {
    fixture::NetMachine server(7311), client(7312);
    ASSERT_TRUE(JoinAsClient(server, client));
    client.Run([&] {
        ASSERT_TRUE(gcNetGame::IsNetworkGame());
        EXPECT_EQ(Run(LobbyOp(Lobby::kStop)), 0.0f);
        EXPECT_TRUE(gcNetGame::IsNetworkGame()) << "no lobby: the game runs on";
        EXPECT_EQ(Run(NetworkState(State::kConnected)), 1.0f);
    });
    tLobby test;
    client.Run([&] {
        nwNetworkManager::s_pLobby = &test;
        EXPECT_EQ(Run(LobbyOp(Lobby::kStop)), 1.0f);
        EXPECT_FALSE(gcNetGame::IsNetworkGame());
        EXPECT_EQ(Run(NetworkState(State::kNetworkGame)), 0.0f);
        EXPECT_EQ(Run(NetworkState(State::kServer)), 1.0f) << "a local game again";
        nwNetworkManager::s_pLobby = nullptr;
    });
    // The stopped client's socket goes with its next frame.
    client.Frame(60);
    EXPECT_EQ(client.Socket(), nullptr);
}

TEST_F(gcNetworkNodesTest, ListingHostingAndJoiningOnlyOutsideAGame) {
    tLobby test;
    lobby = &test;
    Restore();
    const int listing[] = {Lobby::kListSessions, Lobby::kListFriendSessions, Lobby::kEndListing, Lobby::kJoin, 11};
    for (int op : listing) EXPECT_EQ(Run(LobbyOp(op, Num(1), Num(3))), 1.0f) << op;
    // Hosting starts a server on the game port; stopped, its socket goes at the next update.
    EXPECT_EQ(Run(LobbyOp(Lobby::kHost, Num(1), Num(9876))), 1.0f);
    EXPECT_TRUE(gcNetGame::IsNetworkGame());
    EXPECT_TRUE(gcNetGame::IsServer());
    EXPECT_NE(nwNetworkManager::GetGameSocket(), nullptr);
    gcNetGame::Stop();
    nwNetworkManager::Update(cTimeValue(1));
    EXPECT_EQ(nwNetworkManager::GetGameSocket(), nullptr);
    EXPECT_FALSE(gcNetGame::IsNetworkGame());

    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    for (int op : listing) EXPECT_EQ(Run(LobbyOp(op, Num(1), Num(3))), 0.0f) << op;
    EXPECT_EQ(Run(LobbyOp(Lobby::kHost, Num(1), Num(9876))), 0.0f);
    EXPECT_EQ(gcNetGame::s_nFlags, gcNetGame::kNetworkGame | gcNetGame::kClient);
    // The lobby's own operations still run during a game.
    EXPECT_EQ(Run(LobbyOp(Lobby::kText, Num(4))), 1.0f);
    EXPECT_EQ(test.texts.size(), 1u);
}

TEST_F(gcNetworkNodesTest, TextOperationHandsTheLobbyItsValueAndTexts) {
    tLobby test;
    lobby = &test;
    Restore();
    nwNetworkManager::s_session.SetName(L"Host Name");
    EXPECT_EQ(Run(LobbyOp(Lobby::kText, Num(3.9f), {}, 2, SessionStrings(1, None()), None())), 1.0f);
    ASSERT_EQ(test.texts.size(), 1u);
    EXPECT_EQ(test.texts[0].value, 3);
    EXPECT_EQ(test.texts[0].first, L"Host Name");
    EXPECT_EQ(test.texts[0].second, L"") << "an absent text is the empty text";
    // Blocks older than 9 hold no texts.
    EXPECT_EQ(Run(LobbyOp(Lobby::kText, Num(-2), {}, 2, SessionStrings(1, None()), {}, 8)), 1.0f);
    ASSERT_EQ(test.texts.size(), 2u);
    EXPECT_EQ(test.texts[1].value, -2);
    EXPECT_EQ(test.texts[1].first, L"");
}

TEST_F(gcNetworkNodesTest, LobbyOperationFiveSkipsWhatFollowsValueA) {
    tLobby test;
    lobby = &test;
    Restore();
    EXPECT_EQ(Run({LobbyOp(Lobby::kReadyForInvites, Num(1), {}, 2, {}, {}, 5, 9), Return(Num(4))}), 4.0f);
    EXPECT_TRUE(nwLobby::s_bReadyToProcessInvites);
}

// --- Session operation ------------------------------------------------------------------------

TEST_F(gcNetworkNodesTest, SessionOperationsChangeTheRecordAndAnswerOne) {
    nwSession& s = nwNetworkManager::s_session;
    EXPECT_EQ(Run(SessionOp(gcDoSessionOp::kSetSecond, nullptr, Num(-7.8f))), 1.0f);
    EXPECT_EQ(s.nSecond, -7);
    // Bits 1 and 2 follow the value; any number but 0 is true, without truncation.
    EXPECT_EQ(Run(SessionOp(gcDoSessionOp::kSetFlag1, nullptr, Num(0.5f))), 1.0f);
    EXPECT_EQ(s.nFlags, 0x2);
    EXPECT_EQ(Run(SessionOp(gcDoSessionOp::kSetFlag2, nullptr, Num(-1))), 1.0f);
    EXPECT_EQ(s.nFlags, 0x6);
    s.nFlags |= 0x81;
    EXPECT_EQ(Run(SessionOp(gcDoSessionOp::kSetFlag1, nullptr, Num(0))), 1.0f);
    EXPECT_EQ(s.nFlags, 0x85);
    // The service's operations answer 1.0 whatever they do (nothing, here).
    const nwSession before = s;
    for (int op : {0, 1, 2, 3, 6, 8, 9, -1}) EXPECT_EQ(Run(SessionOp(op, Num(1), Num(1), 0)), 1.0f) << op;
    EXPECT_EQ(s.nFlags, before.nFlags);
    EXPECT_EQ(s.nSecond, before.nSecond);
    // Version 1 has no attribute index: the value follows the operation.
    EXPECT_EQ(Run(SessionOp(gcDoSessionOp::kSetSecond, Num(99), Num(12), 0, 1)), 1.0f);
    EXPECT_EQ(s.nSecond, 12);
}

// --- Network state ----------------------------------------------------------------------------

TEST_F(gcNetworkNodesTest, RolesByFlagsAndGameModes) {
    const struct {
        unsigned int flags;
        float game, client, server;
    } roles[] = {
        {0, 0, 0, 1},
        {gcNetGame::kNetworkGame | gcNetGame::kClient, 1, 1, 0},
        {gcNetGame::kNetworkGame | gcNetGame::kServer, 1, 0, 1},
        {gcNetGame::kNetworkGame, 1, 0, 0},
    };
    for (const auto& r : roles) {
        gcNetGame::s_nFlags = r.flags;
        EXPECT_EQ(Run(NetworkState(State::kNetworkGame)), r.game) << r.flags;
        EXPECT_EQ(Run(NetworkState(State::kClient)), r.client) << r.flags;
        EXPECT_EQ(Run(NetworkState(State::kServer)), r.server) << r.flags;
    }
    gcNetGame::s_nFlags = 0;
    using M = nwNetworkManager;
    // Kinds 17, 14, 13 and 12 ask for modes 0 to 3.
    const int kinds[] = {State::kModeNone, State::kModeInternet, State::kModeLocal, State::kModeAdHoc};
    for (int mode = 0; mode < 4; ++mode) {
        M::s_gameMode = static_cast<M::nwGameMode>(mode);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(Run(NetworkState(kinds[k])), k == mode ? 1.0f : 0.0f) << mode << k;
    }
    M::s_lastError = static_cast<M::nwNetError>(6);
    EXPECT_EQ(Run(NetworkState(State::kLastError)), 6.0f);
    gcNetGame::s_nClientId = 3;
    EXPECT_EQ(Run(NetworkState(State::kClientId)), 3.0f);
    gcNetGame::SetMaxConnections(5);
    EXPECT_EQ(Run(NetworkState(State::kMaxConnections)), 5.0f);
    for (int kind : {static_cast<int>(State::kLinkUp), 11, 23, -1}) EXPECT_EQ(Run(NetworkState(kind)), 0.0f) << kind;
    // Without a game socket the connection kinds give 0.0, the empty slot included.
    for (int kind : {State::kPing, State::kLinkQuality, State::kSlotConnected, State::kReplicated})
        EXPECT_EQ(Run(NetworkState(kind, Num(3))), 0.0f) << kind;
    EXPECT_EQ(Run(NetworkState(State::kActiveConnections)), 0.0f);
    // Version 2 carried more after the kind; version 3 has no connection index (slot 0).
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    EXPECT_EQ(Run({NetworkState(State::kClient, nullptr, 2, 6)}), 1.0f);
    nwConnection::s_localError[0] = 4;
    EXPECT_EQ(Run(NetworkState(State::kLocalError, Num(5), 3)), 4.0f);
}

TEST_F(gcNetworkNodesTest, ConnectionKindsOverALiveSocket) {
    fixture::NetMachine server(7321), client(7322);
    ASSERT_TRUE(JoinAsClient(server, client));
    server.Run([&] {
        nwSocket* socket = nwNetworkManager::GetGameSocket();
        ASSERT_NE(socket, nullptr);
        const nwConnection* joined = socket->GetConnectionAt(1);
        ASSERT_NE(joined, nullptr);
        // Slot 3 is empty: no ping is 1.0, no link 0.0, not connected.
        EXPECT_EQ(Run(NetworkState(State::kPing, Num(3))), 1.0f);
        EXPECT_EQ(Run(NetworkState(State::kLinkQuality, Num(3))), 0.0f);
        EXPECT_EQ(Run(NetworkState(State::kSlotConnected, Num(3))), 0.0f);
        // Past the socket's table counts as an empty slot.
        EXPECT_EQ(Run(NetworkState(State::kPing, Num(40))), 1.0f);
        EXPECT_EQ(Run(NetworkState(State::kLinkQuality, Num(-1))), 0.0f);
        // The joined client: its ping in whole ticks, its link, connected.
        // Whole ticks of 1/600 s, truncated.
        const float ticks = std::floor(joined->GetPing() * 600.0f);
        EXPECT_FLOAT_EQ(Run(NetworkState(State::kPing, Num(1))), ticks / 600.0f);
        EXPECT_EQ(Run(NetworkState(State::kLinkQuality, Num(1.5f))), joined->GetLinkQuality());
        EXPECT_EQ(Run(NetworkState(State::kSlotConnected, Num(1))), 1.0f);
        // This machine's own client id counts as connected.
        EXPECT_EQ(Run(NetworkState(State::kSlotConnected, Num(0))), 1.0f);
        EXPECT_EQ(Run(NetworkState(State::kActiveConnections)), 1.0f);
        EXPECT_EQ(Run(NetworkState(State::kActiveConnections1)), 1.0f);
    });
    client.Run([&] {
        EXPECT_EQ(Run(NetworkState(State::kConnected)), 1.0f);
        EXPECT_EQ(Run(NetworkState(State::kConnecting)), 0.0f);
        EXPECT_EQ(Run(NetworkState(State::kClient)), 1.0f);
        EXPECT_EQ(Run(NetworkState(State::kClientId)), static_cast<float>(gcNetGame::s_nClientId));
    });
}

TEST_F(gcNetworkNodesTest, PerClientTablesAnswerOnlyForClientIdsZeroToSeven) {
    fixture::NetMachine server(7331);
    ASSERT_TRUE(server.Host(8));
    server.Run([&] {
        gcEntity::s_bInitialReplicationCompleted[7] = true;
        nwConnection::s_localError[7] = 3;
        nwConnection::s_remoteError[7] = 5;
        nwConnection::s_remoteError[0] = 2;
        EXPECT_EQ(Run(NetworkState(State::kReplicated, Num(7))), 1.0f);
        EXPECT_EQ(Run(NetworkState(State::kReplicated, Num(6))), 0.0f);
        EXPECT_EQ(Run(NetworkState(State::kLocalError, Num(7.9f))), 3.0f);
        EXPECT_EQ(Run(NetworkState(State::kRemoteError, Num(7))), 5.0f);
        EXPECT_EQ(Run(NetworkState(State::kRemoteError, Num(-0.5f))), 2.0f) << "-0.5 truncates to slot 0";
        // Index 8 and beyond, or below 0, name no client.
        for (float i : {8.0f, 9.0f, -1.0f, 1e9f})
            for (int kind : {State::kReplicated, State::kLocalError, State::kRemoteError})
                EXPECT_EQ(Run(NetworkState(kind, Num(i))), 0.0f) << kind << " at " << i;
        gcEntity::s_bInitialReplicationCompleted[7] = false;
        nwConnection::ClearErrors();
    });
}

// --- Session, lobby and user information ------------------------------------------------------

TEST_F(gcNetworkNodesTest, SessionInfoOfAListedSession) {
    using I = gcValSessionInfo;
    EXPECT_EQ(Run(SessionInfo(I::kListed, Num(0), 0)), 0.0f) << "no lobby";
    tLobby test;
    lobby = &test;
    Restore();
    nwSessionInfo listed;
    listed.nSessionId = 44;
    listed.nFlags = 0x0A;  // bits 1 and 3
    listed.nNumber = 3000000000u;
    listed.numbers[0] = 8;
    listed.numbers[1] = -9;
    listed.numbers[2] = 10;
    listed.attributes[5] = 55;
    ASSERT_TRUE(test.AddListedSession(nwSessionInfo()));
    ASSERT_TRUE(test.AddListedSession(listed));
    const struct {
        int kind;
        float expected;
    } kinds[] = {{1, 0}, {2, 2}, {3, 0}, {4, 8}, {5, 0}, {6, 0},
                 {7, 3000000000.0f}, {8, 8}, {9, -9}, {10, 10}, {12, 0}};
    for (const auto& k : kinds) EXPECT_EQ(Run(SessionInfo(I::kListed, Num(1.7f), k.kind)), k.expected) << k.kind;
    // Kind 0 asks whether the node's own id is 0.
    EXPECT_EQ(Run(SessionInfo(I::kListed, Num(1), 0)), 1.0f);
    EXPECT_EQ(Run(SessionInfo(I::kListed, Num(1), 0, 44)), 0.0f);
    // Attributes 0 to 5 only.
    EXPECT_EQ(Run(SessionInfo(I::kListed, Num(1), I::kAttributeKind, 0, Num(5))), 55.0f);
    EXPECT_EQ(Run(SessionInfo(I::kListed, Num(1), I::kAttributeKind, 0, Num(6))), 0.0f);
    EXPECT_EQ(Run(SessionInfo(I::kListed, Num(1), I::kAttributeKind, 0, Num(-1))), 0.0f);
    // No such listed session.
    EXPECT_EQ(Run(SessionInfo(I::kListed, Num(2), 2)), 0.0f);
    EXPECT_EQ(Run(SessionInfo(I::kListed, Num(-1), 0)), 0.0f);
    // Other sources give 0.0.
    EXPECT_EQ(Run(SessionInfo(2, Num(1), 0)), 0.0f);
}

TEST_F(gcNetworkNodesTest, SessionInfoOfTheRecord) {
    using I = gcValSessionInfo;
    nwSession& s = nwNetworkManager::s_session;
    s.nSessionId = 0xFFFFFFFEu;
    s.nFlags = 0x21;  // bits 0 and 5
    s.nFirst = 3000000000u;
    s.nSecond = -2;
    s.nThird = 3;
    s.nFourth = 4;
    s.attributes[0] = 10;
    const struct {
        int kind;
        float expected;
    } kinds[] = {{1, 1}, {2, 0}, {5, 0}, {6, 1}, {7, 3000000000.0f}, {8, -2}, {9, 3}, {10, 4}, {12, 0}, {13, 0}};
    for (const auto& k : kinds) EXPECT_EQ(Run(SessionInfo(I::kRecord, nullptr, k.kind)), k.expected) << k.kind;
    // The record's id against the node's, as the same 32 bits.
    EXPECT_EQ(Run(SessionInfo(I::kRecord, nullptr, 0, -2)), 1.0f);
    EXPECT_EQ(Run(SessionInfo(I::kRecord, nullptr, 0)), 0.0f);
    EXPECT_EQ(Run(SessionInfo(I::kRecord, nullptr, I::kAttributeKind, 0, Num(0.5f))), 10.0f);
    // Version 2 holds no attribute index (attribute 0) and ends in an ignored word;
    // version 1 has neither.
    EXPECT_EQ(Run(SessionInfo(I::kRecord, nullptr, I::kAttributeKind, 0, Num(3), 2, 1234)), 10.0f);
    EXPECT_EQ(Run(SessionInfo(I::kRecord, nullptr, 8, 0, Num(0), 3, 1234)), -2.0f);
    EXPECT_EQ(Run(SessionInfo(I::kRecord, nullptr, 9, 0, {}, 1)), 3.0f);
}

TEST_F(gcNetworkNodesTest, AFreshSessionRecordReadsZeroEverywhere) {
    // Made over memory that held something else, as a record inside another object is.
    alignas(nwSession) unsigned char bytes[sizeof(nwSession)];
    memset(bytes, 0xA5, sizeof bytes);
    nwSession* fresh = new (bytes) nwSession();
    nwNetworkManager::s_session = *fresh;
    fresh->~nwSession();
    for (int kind = 1; kind <= 12; ++kind)
        EXPECT_EQ(Run(SessionInfo(gcValSessionInfo::kRecord, nullptr, kind, 0, Num(kind - 6))), 0.0f) << kind;
    EXPECT_EQ(Run(SessionInfo(gcValSessionInfo::kRecord, nullptr, 0)), 1.0f);
}

TEST_F(gcNetworkNodesTest, LobbyInfoAndTheOlderStateNumber) {
    // Without a lobby only kind 0 answers.
    EXPECT_EQ(Run(LobbyInfo(0)), 1.0f);
    for (int kind : {1, 2, 3, 4, 5, 6}) EXPECT_EQ(Run(LobbyInfo(kind)), 0.0f) << kind;
    // Older blocks: kind 0 with state 1 or 2 asks as kinds 4 and 5.
    EXPECT_EQ(Run(LobbyInfo(0, 1, 2)), 0.0f) << "kind 5 without a lobby";
    EXPECT_EQ(Run(LobbyInfo(0, 2, 0, 77)), 1.0f);

    tLobby test;
    lobby = &test;
    Restore();
    test.nFlags = 0x3;
    test.nNumber = -12;
    const struct {
        int state;
        float k0, k4, k5, k6;
    } states[] = {{0, 1, 0, 0, 0}, {1, 0, 1, 0, 0}, {2, 0, 0, 1, 0}, {3, 0, 0, 0, 1}, {4, 0, 0, 0, 0}};
    for (const auto& s : states) {
        test.nState = s.state;
        EXPECT_EQ(Run(LobbyInfo(0)), s.k0) << s.state;
        EXPECT_EQ(Run(LobbyInfo(4)), s.k4) << s.state;
        EXPECT_EQ(Run(LobbyInfo(5)), s.k5) << s.state;
        EXPECT_EQ(Run(LobbyInfo(6)), s.k6) << s.state;
        // Version 1: state 1 is kind 4, state 2 kind 5, others keep kind 0.
        EXPECT_EQ(Run(LobbyInfo(0, 1, 1)), s.k4) << s.state;
        EXPECT_EQ(Run(LobbyInfo(0, 1, 2)), s.k5) << s.state;
        EXPECT_EQ(Run(LobbyInfo(0, 2, 3)), s.k0) << s.state;
    }
    // Another kind keeps itself whatever the older state.
    EXPECT_EQ(Run(LobbyInfo(3, 1, 2)), -12.0f);
    EXPECT_EQ(Run(LobbyInfo(2)), 1.0f) << "bit 0 of the flags";
    EXPECT_EQ(Run(LobbyInfo(1)), 0.0f);
}

TEST_F(gcNetworkNodesTest, UserInfoReadsUserBFirstAndAnswersNoneHere) {
    using U = gcValNetworkUserInfo;
    // Each user is an action setting the connection limit: the last one read wins.
    for (int kind : {U::kOnline, U::kPlaying, U::kInvited}) {
        EXPECT_EQ(Run(NetworkUserInfo(kind, NetworkOp(1, Num(3)), NetworkOp(1, Num(6)))), 0.0f) << kind;
        EXPECT_EQ(gcNetGame::GetMaxConnections(), 3) << kind;
        gcNetGame::SetMaxConnections(8);
    }
    // Other kinds read neither user.
    EXPECT_EQ(Run(NetworkUserInfo(4, NetworkOp(1, Num(3)), NetworkOp(1, Num(6)))), 0.0f);
    EXPECT_EQ(gcNetGame::GetMaxConnections(), 8);
}

}  // namespace
}  // namespace netnodetest
