// The scene the network and scoreboard node tests run in: the script-node tests' data
// set with one scoreboard in it, the network statics put back as a local game starts
// them, an optional test lobby, a row table the test fills as an online service
// would, and machines on the in-process switchboard where a node needs a live socket.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/gcEntity.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwConnection.h"
#include "network/nwNetworkManager.h"
#include "network/nwScoreboard.h"
#include "network/nwSession.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/script-nodes/NodeSceneFixture.h"
#include "tests/support/NetMachines.h"
#include "tools/lib/NetworkNodeWriter.h"

namespace netnodetest {

// The lobby object a platform would make: it records what the nodes ask of it.
class tLobby : public nwLobby {
public:
    struct Text {
        int value;
        std::wstring first, second;
    };
    void Disconnect() override { ++disconnects; }
    void Operation(int value, const wchar_t* first, const wchar_t* second) override {
        texts.push_back({value, first ? first : L"", second ? second : L""});
    }
    int disconnects = 0;
    std::vector<Text> texts;
};

class NetworkNodeTest : public nodetest::NodeSceneTest {
protected:
    void SetUp() override {
        NodeSceneTest::SetUp();
        host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
        host::SetDatagramFilter(nullptr);
        board = Make<nwScoreboard>(1);
        ASSERT_TRUE(nwScoreboard::Initialize());
        ASSERT_GE(nwScoreboard::s_nMaxRows, 3);
        Restore();
    }
    void TearDown() override {
        gcNetGame::Stop();
        Restore();
        nwNetworkManager::s_pLobby = nullptr;
        nwScoreboard::Uninitialize();
        host::SetDatagramBackend(host::DatagramBackend::kNone);
        NodeSceneTest::TearDown();
    }

    // A local game with no error, mode, session or invitation; the test's lobby (none
    // unless a test made one); no current board, an idle service, no filled row.
    void Restore() override {
        gcNetGame::s_nFlags = 0;
        gcNetGame::SetMaxConnections(nwSocket::kMaxConnections);
        gcNetGame::s_nClientId = 0;
        nwNetworkManager::s_gameMode = nwNetworkManager::kGameModeNone;
        nwNetworkManager::s_lastError = nwNetworkManager::kNetErrorNone;
        nwNetworkManager::s_session = nwSession();
        nwNetworkManager::s_pLobby = lobby;
        nwLobby::s_bReadyToProcessInvites = false;
        nwConnection::ClearErrors();
        for (bool& done : gcEntity::s_bInitialReplicationCompleted) done = false;
        nwScoreboard::s_pCurScoreboard = nullptr;
        nwScoreboard::s_status = 0;
        for (int i = 0; i < nwScoreboard::s_nMaxRows; ++i)
            nwScoreboard::s_pRows[i] = i < static_cast<int>(serviceRows.size()) ? serviceRows[i] : nwScoreboardRow();
        nwScoreboard::s_nRows = static_cast<int>(serviceRows.size());
        if (board)
            for (int e = 0; e < nwScoreboard::kEntries; ++e)
                for (int c = 0; c < nwScoreboard::kColumns; ++c)
                    board->m_scores[e][c] = board->m_ranks[e][c] = board->m_ratings[e][c] = 0;
    }
    // What the nodes change, each in its own decimal place.
    double Digest() override {
        const nwSession& s = nwNetworkManager::s_session;
        double d = gcNetGame::GetMaxConnections() + 10.0 * static_cast<int>(nwNetworkManager::s_gameMode) +
                   100.0 * nwLobby::s_bReadyToProcessInvites + 1000.0 * (nwScoreboard::s_pCurScoreboard != nullptr) +
                   1e4 * s.nSecond + 1e-1 * s.nFlags + 1e-2 * gcNetGame::s_nFlags;
        if (board)
            for (int e = 0; e < nwScoreboard::kEntries; ++e)
                for (int c = 0; c < nwScoreboard::kColumns; ++c)
                    d += 1e-3 * (static_cast<double>(board->m_scores[e][c]) + board->m_ranks[e][c] + board->m_ratings[e][c]);
        if (lobby) d += 1e5 * static_cast<double>(lobby->texts.size() + lobby->disconnects);
        return d;
    }

    using scripttest::ScriptTest::Run;
    float Run(const fixture::Node& record) { return Eval(Node<gcExpression>(record)); }
    // Rows as an online read leaves them (rank, rating and score of each), kept
    // through Restore.
    void FillRows(const std::vector<nwScoreboardRow>& rows) {
        ASSERT_LE(static_cast<int>(rows.size()), nwScoreboard::s_nMaxRows);
        serviceRows = rows;
        Restore();
    }
    static nwScoreboardRow Row(int rank, int rating, int score) {
        nwScoreboardRow r{};
        r.m_nRank = rank;
        r.m_nRating = rating;
        r.m_nScore = score;
        return r;
    }
    fixture::ObjRef Board() const { return R<nwScoreboard>(1); }

    // A host on one port and a client joined to it as the net game joins (the
    // client's machine then runs a network game); false when the join did not stand.
    bool JoinAsClient(fixture::NetMachine& server, fixture::NetMachine& client) {
        if (!server.Host(4)) return false;
        const nwAddress at = server.Address();
        if (!client.Run([&] { return gcNetGame::StartClient(false, at); })) return false;
        const std::vector<fixture::NetMachine*> all = {&server, &client};
        return fixture::NetFramesUntil(all, 60, 200, [&] {
            return client.Run([] { return gcNetGame::IsConnected(); }) &&
                   server.At(1) && server.At(1)->GetStatus() == nwConnection::kStatusConnected;
        });
    }

    tLobby* lobby = nullptr;
    nwScoreboard* board = nullptr;
    std::vector<nwScoreboardRow> serviceRows;
};

}  // namespace netnodetest
