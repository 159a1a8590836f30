// Scoreboard and headset nodes read from NetworkNodeWriter data: the read action that
// makes its board current, the write action's cells, the row table's questions over
// an empty service and over rows an online read would leave, the service's status,
// and the headset, which acts only while no game socket stands.
#include <gtest/gtest.h>

#include "network/netgame/gcScoreboardNodes.h"
#include "tests/network/NetworkNodeScene.h"

namespace netnodetest {
namespace {

using namespace fixture;
using Info = gcValScoreboardInfo;

class gcScoreboardNodesTest : public NetworkNodeTest {};

TEST_F(gcScoreboardNodesTest, ReadGivesZeroAndMakesItsBoardCurrent) {
    for (int op : {0, 1, 2, 3}) {
        nwScoreboard::s_pCurScoreboard = nullptr;
        EXPECT_EQ(Run(ScoreboardRead(7, Board(), op, Num(1), Num(2))), 0.0f) << op;
        EXPECT_EQ(nwScoreboard::s_pCurScoreboard, board) << op;
    }
    // A board that does not resolve leaves the current one.
    nwScoreboard::s_pCurScoreboard = nullptr;
    EXPECT_EQ(Run(ScoreboardRead(7, R<nwScoreboard>(2), 0, nullptr, nullptr)), 0.0f);
    EXPECT_EQ(Run(ScoreboardRead(7, {}, 0, nullptr, nullptr)), 0.0f);
    EXPECT_EQ(nwScoreboard::s_pCurScoreboard, nullptr);
}

TEST_F(gcScoreboardNodesTest, WriteSetsOneCellOfItsBoard) {
    ScoreboardWriteData d;
    d.board = Board();
    d.operation = gcDoScoreboardWrite::kSetData;
    d.entry = Num(5.5f);
    d.column = Num(3);
    d.score = Num(100);
    d.rank = Num(2);
    d.rating = Num(30.9f);
    EXPECT_EQ(Run(ScoreboardWrite(d)), 1.0f);
    EXPECT_EQ(nwScoreboard::s_pCurScoreboard, board);
    EXPECT_EQ(board->m_scores[5][3], 100);
    EXPECT_EQ(board->m_ranks[5][3], 2);
    EXPECT_EQ(board->m_ratings[5][3], 30);

    // Version 1 holds no entry: entry 0, then the column, score, rank and rating.
    d.version = 1;
    d.score = Num(7);
    EXPECT_EQ(Run(ScoreboardWrite(d)), 1.0f);
    EXPECT_EQ(board->m_scores[0][3], 7);
    EXPECT_EQ(board->m_ranks[0][3], 2);
    EXPECT_EQ(board->m_ratings[0][3], 30);
    EXPECT_EQ(board->m_scores[5][3], 100);

    // While an online operation runs the board refuses the cell; the node still acted.
    nwScoreboard::s_status = 1;
    d.score = Num(9);
    EXPECT_EQ(Run(ScoreboardWrite(d)), 1.0f);
    EXPECT_EQ(board->m_scores[0][3], 7);
    nwScoreboard::s_status = 0;

    // Writing and committing go to the online service (nothing here); 1.0 all the same.
    using W = gcDoScoreboardWrite;
    for (int op : {static_cast<int>(W::kWriteData), static_cast<int>(W::kCommit), 3}) {
        d.operation = op;
        d.score = Num(55);
        EXPECT_EQ(Run(ScoreboardWrite(d)), 1.0f) << op;
    }
    int sum = 0;
    for (int e = 0; e < nwScoreboard::kEntries; ++e)
        for (int c = 0; c < nwScoreboard::kColumns; ++c) sum += board->m_scores[e][c];
    EXPECT_EQ(sum, 107);

    // No board: 0.0 and no current board.
    nwScoreboard::s_pCurScoreboard = nullptr;
    d.board = R<nwScoreboard>(2);
    d.operation = gcDoScoreboardWrite::kSetData;
    EXPECT_EQ(Run(ScoreboardWrite(d)), 0.0f);
    EXPECT_EQ(nwScoreboard::s_pCurScoreboard, nullptr);
}

TEST_F(gcScoreboardNodesTest, InfoOverTheEmptyServiceAndStatus) {
    // Nothing is ever read here: no rows, and the user values come from the zeroed
    // first row.
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8})
        for (float i : {0.0f, 1.0f, -1.0f}) EXPECT_EQ(Run(ScoreboardInfo(7, Board(), kind, Num(i))), 0.0f) << kind;
    EXPECT_EQ(Run(ScoreboardStatus(0)), 1.0f);
    EXPECT_EQ(Run(ScoreboardStatus(1)), 0.0f);
    nwScoreboard::s_status = 1;
    EXPECT_EQ(Run(ScoreboardStatus(0)), 0.0f);
    EXPECT_EQ(Run(ScoreboardStatus(1)), 1.0f);
}

TEST_F(gcScoreboardNodesTest, InfoReadsTheRowsAnOnlineReadLeaves) {
    FillRows({Row(3, 1500, 900), Row(4, 1400, 850), Row(9, 1000, 10)});
    const struct {
        int kind;
        float index, expected;
    } cases[] = {
        {Info::kRows, 0, 3},
        // The user's values are the first row's, whoever the user.
        {Info::kUserRank, 5, 3},
        {Info::kUserRating, 0, 1500},
        {Info::kUserScore, 2, 900},
        {Info::kUserRow, 2, 0},
        {Info::kRowRank, 1.9f, 4},
        {Info::kRowRating, 2, 1000},
        {Info::kRowScore, 0, 900},
        {Info::kRowScore, 3, 0},  // past the filled rows
        {Info::kRowRank, -1, 0},
        {8, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(ScoreboardInfo(7, Board(), c.kind, Num(c.index))), c.expected) << c.kind << " " << c.index;
    // Without its board the value gives 0.0, rows or not.
    EXPECT_EQ(Run(ScoreboardInfo(7, R<nwScoreboard>(2), Info::kRows, nullptr)), 0.0f);
    EXPECT_EQ(Run(ScoreboardInfo(7, {}, Info::kRowScore, Num(0))), 0.0f);
}

TEST_F(gcScoreboardNodesTest, HeadsetOperationOnlyWithoutAGameSocket) {
    // The values are actions setting the connection limit, so that reading them shows.
    const fixture::Node setsFour = NetworkOp(1, Num(4));
    for (int op : {gcDoHeadsetOp::kJoinChannel, gcDoHeadsetOp::kLeaveChannel, gcDoHeadsetOp::kSetChannels}) {
        gcNetGame::SetMaxConnections(8);
        EXPECT_EQ(Run(HeadsetOp(op, setsFour, nullptr, 0x3)), 1.0f) << op;
        EXPECT_EQ(gcNetGame::GetMaxConnections(), 4) << op;
    }
    EXPECT_EQ(Run(HeadsetOp(5, setsFour, setsFour, 0)), 1.0f);

    fixture::NetMachine server(7341);
    ASSERT_TRUE(server.Host(4));
    server.Run([&] {
        ASSERT_NE(nwNetworkManager::GetGameSocket(), nullptr);
        for (int op : {0, 1, 2}) {
            EXPECT_EQ(Run(HeadsetOp(op, setsFour, setsFour, 0x3)), 0.0f) << op;
            EXPECT_EQ(gcNetGame::GetMaxConnections(), 8) << "nothing read with a live socket";
        }
    });
}

TEST_F(gcScoreboardNodesTest, HeadsetValueAnswersNoneHere) {
    using H = gcValHeadset;
    EXPECT_EQ(Run(Headset(H::kAvailable, Num(0), Num(0), nullptr)), 0.0f);
    EXPECT_EQ(Run(Headset(H::kOnChannel, Num(0), Num(1), Num(300))), -1.0f);
    EXPECT_EQ(Run(Headset(H::kOnChannel, nullptr, nullptr, nullptr, 1)), -1.0f);
    EXPECT_EQ(Run(Headset(H::kVoiceAllowed, nullptr, nullptr, nullptr)), 0.0f);
    EXPECT_EQ(Run(Headset(H::kVoiceLocal, nullptr, nullptr, nullptr)), 0.0f);
    EXPECT_EQ(Run(Headset(7, nullptr, nullptr, nullptr)), 0.0f);
    // Setting is handed to the voice service, which keeps nothing here.
    for (int kind : {H::kVoiceAllowed, H::kVoiceLocal, H::kAvailable}) {
        EXPECT_EQ(Run({Set(0, Headset(kind, nullptr, nullptr, nullptr), Num(0.5f)),
                       Return(Headset(kind, nullptr, nullptr, nullptr))}),
                  0.0f)
            << kind;
    }
}

}  // namespace
}  // namespace netnodetest
