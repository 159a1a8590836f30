// Scoreboards: the board's block and copy, the cells SetData fills, the row table
// that no query fills here, and the ring of row subscribers.
#include <gtest/gtest.h>

#include <vector>

#include "core/cFile.h"
#include "network/nwConfigBase.h"
#include "network/nwNetworkManager.h"
#include "network/nwScoreboard.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/DataFileWriter.h"

namespace {

// The row table, the subscriber ring and the status are statics of nwScoreboard, so what one test
// leaves there would reach the next. TearDown drops the table through Uninitialize and sets
// s_status back to 0 itself, because a status left at 1 makes SetData refuse.
class nwScoreboardTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDVD(); }
    void TearDown() override {
        nwScoreboard::Uninitialize();
        nwScoreboard::s_status = 0;
    }
    fixture::DiscFolder disc;
};

TEST_F(nwScoreboardTest, IsRegisteredWithItsFactoryAndTheSubscriberWithItsOwn) {
    const cType* board = nwScoreboard::Type();
    EXPECT_EQ(board->GetTypeId(), 0x5315C571u);
    EXPECT_STREQ(board->GetFriendlyName(), "Scoreboard");
    // New hands the object over to the caller, so the test deletes it through the cBase pointer.
    cBase* made = board->New(nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    delete made;
    const cType* sub = nwScoreboardRowSubscriber::Type();
    EXPECT_EQ(sub->GetTypeId(), 0x6FEB62FAu);
    EXPECT_STREQ(sub->GetFriendlyName(), "Scoreboard Subscriber");
    EXPECT_EQ(nwScoreboardGroup::Type()->GetTypeId(), 0xC4E8C137u);
}

TEST_F(nwScoreboardTest, Block1HoldsTheObjectAndThreeSettingsOtherVersionsAreSkipped) {
    // The same bytes are written under both versions. Version 1 fills the three settings; version
    // 2 makes Read return false and leaves the zeros of a fresh board.
    for (uint32_t version : {1u, 2u}) {
        fixture::DataFileWriter w;
        w.Begin(version);
        fixture::WriteObjectBlock(w, "Board");
        w.U32(7).U32(0x80000001u).U32(3).End();
        // This word comes after End and so lies outside the block; none of the three settings may
        // pick it up.
        w.U32(0x600DF00Du);
        disc.Write("sb.dat", w.Finish());
        cFile file;
        ASSERT_TRUE(file.Open("sb.dat"));
        nwScoreboard board(nullptr);
        EXPECT_EQ(board.Read(file, nullptr), version == 1) << version;
        const unsigned int expected[3] = {version == 1 ? 7u : 0u, version == 1 ? 0x80000001u : 0u,
                                          version == 1 ? 3u : 0u};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(board.m_settings[i], expected[i]) << version;
    }
}

TEST_F(nwScoreboardTest, SetDataFillsOneCellRefusedWhileBusyOrOutsideTheArrays) {
    nwScoreboard board(nullptr);
    for (int e = 0; e < nwScoreboard::kEntries; ++e)
        for (int c = 0; c < nwScoreboard::kColumns; ++c) ASSERT_EQ(board.m_scores[e][c], 0);
    // 7 and 15 are the last valid entry and column, so this write also proves that the upper
    // bounds are inclusive of them.
    board.SetData(7, 15, 100, 2, 30);
    EXPECT_EQ(board.m_scores[7][15], 100);
    EXPECT_EQ(board.m_ranks[7][15], 2);
    EXPECT_EQ(board.m_ratings[7][15], 30);
    // Each pair is one step past a bound: entries run from 0 to 7 and columns from 0 to 15. Such a
    // call has to return without writing.
    const int outside[][2] = {{8, 0}, {-1, 0}, {0, 16}, {0, -1}};
    for (const auto& cell : outside) board.SetData(cell[0], cell[1], 5, 5, 5);
    nwScoreboard::s_status = 1;
    board.SetData(0, 0, 9, 9, 9);
    EXPECT_EQ(board.m_scores[0][0], 0) << "an online operation runs";
    nwScoreboard::s_status = 0;
    // Nothing but the one cell changed.
    int sum = 0;
    // The sum takes in scores and ranks but not ratings: 100 + 2 = 102. A refused call that wrote
    // its 5s or 9s into another cell would raise it.
    for (int e = 0; e < nwScoreboard::kEntries; ++e)
        for (int c = 0; c < nwScoreboard::kColumns; ++c) sum += board.m_scores[e][c] + board.m_ranks[e][c];
    EXPECT_EQ(sum, 102);

    nwScoreboard copy(nullptr);
    copy.AssignCopy(&board);
    EXPECT_EQ(copy.m_ratings[7][15], 30);
}

TEST_F(nwScoreboardTest, WithoutFilledRowsQueriesFindNothingAndTheUserValuesAreZero) {
    EXPECT_EQ(nwScoreboard::FindUserRow(0), nullptr) << "no table yet";
    EXPECT_EQ(nwScoreboard::GetScore(0), 0);
    nwConfigBase config(nullptr);
    // The row count has to be set before Initialize, which takes s_nMaxRows from the config.
    config.nScoreboardRows = 4;
    ASSERT_TRUE(nwNetworkManager::Initialize());
    EXPECT_EQ(nwScoreboard::s_nMaxRows, 4);
    // Four rows are allocated but none is filled, so even index 0 gives null.
    EXPECT_EQ(nwScoreboard::GetRow(0), nullptr);
    int key = 0;
    EXPECT_EQ(nwScoreboard::FindRowIndex(&key), -1);
    EXPECT_EQ(nwScoreboard::FindRowIndex(nullptr), -1) << "zeroed keys are not filled rows";
    ASSERT_NE(nwScoreboard::FindUserRow(3), nullptr);
    // The user argument does not choose between rows here: users 0 and 3 share one row.
    EXPECT_EQ(nwScoreboard::FindUserRow(3), nwScoreboard::FindUserRow(0));
    EXPECT_EQ(nwScoreboard::GetScore(1), 0);
    EXPECT_EQ(nwScoreboard::GetRank(1), 0);
    EXPECT_EQ(nwScoreboard::GetRating(1), 0);
    EXPECT_EQ(nwScoreboard::FindUserRow(0)->GetName()[0], L'\0');
    // A filled row is found by its key.
    nwScoreboard::s_pRows[1].m_pItemKey = &key;
    nwScoreboard::s_nRows = 2;
    EXPECT_EQ(nwScoreboard::FindRowIndex(&key), 1);
    EXPECT_EQ(nwScoreboard::GetRow(1), &nwScoreboard::s_pRows[1]);
    // The bound is the number of filled rows, 2, not the 4 allocated: index 2 exists in memory but
    // is refused.
    EXPECT_EQ(nwScoreboard::GetRow(2), nullptr);
    // The subscriber is not attached; its item lookups read the static table directly.
    nwScoreboardRowSubscriber sub(nullptr);
    EXPECT_EQ(sub.GetItem(1), &key);
    EXPECT_EQ(sub.GetItem(2), nullptr);
    EXPECT_EQ(sub.GetIndex(&key), 1);
    nwNetworkManager::Uninitialize();
    EXPECT_EQ(nwScoreboard::FindUserRow(0), nullptr);
    EXPECT_EQ(nwScoreboard::GetRow(0), nullptr);
}

TEST_F(nwScoreboardTest, NoConfiguredRowsStillAllocatesTheUserRow) {
    nwConfigBase config(nullptr);
    // Zero and a negative count are both raised to 1. The second pass calls Initialize again
    // without an Uninitialize in between, and must end in the same state.
    for (int rows : {0, -5}) {
        config.nScoreboardRows = rows;
        ASSERT_TRUE(nwScoreboard::Initialize());
        EXPECT_EQ(nwScoreboard::s_nMaxRows, 1) << rows;
        ASSERT_NE(nwScoreboard::FindUserRow(0), nullptr) << rows;
        EXPECT_EQ(nwScoreboard::GetRank(0), 0);
    }
}

TEST_F(nwScoreboardTest, UnsubscribingTheHeadLeavesTheOtherThenTheRingEmpties) {
    nwScoreboardRowSubscriber a(nullptr), b(nullptr);
    a.Attach();
    b.Attach();
    ASSERT_EQ(nwScoreboard::s_pSubscribers, &a);
    EXPECT_EQ(a.GetNext(), &b);
    EXPECT_EQ(b.GetNext(), &a);
    // The head moves on to b before a's links are cleared to null; b, now alone, links to itself,
    // since a ring of one has no null links.
    nwScoreboard::Unsubscribe(nwScoreboard::kSubscriptionRows, &a);
    EXPECT_EQ(nwScoreboard::s_pSubscribers, &b);
    EXPECT_EQ(a.GetNext(), nullptr);
    EXPECT_EQ(a.GetPrev(), nullptr);
    EXPECT_EQ(b.GetNext(), &b);
    nwScoreboard::Unsubscribe(nwScoreboard::kSubscriptionRows, &a);  // again: nothing
    EXPECT_EQ(nwScoreboard::s_pSubscribers, &b);
    nwScoreboard::Unsubscribe(nwScoreboard::kSubscriptionRows, nullptr);
    b.Detach();
    EXPECT_EQ(nwScoreboard::s_pSubscribers, nullptr);
    EXPECT_FALSE(b.IsAttached());
}

// A row subscriber that notes when it is told of a clear.
struct tNoted : nwScoreboardRowSubscriber {
    tNoted(std::vector<const cListSubscriber*>* log) : nwScoreboardRowSubscriber(nullptr), m_pLog(log) {}
    void OnCleared() override {
        m_pLog->push_back(this);
        nwScoreboardRowSubscriber::OnCleared();
    }
    std::vector<const cListSubscriber*>* m_pLog;
};

// Each newcomer goes right after the head: A, B, C attached ring A, C, B, the order
// the rows' notifications take. The head leaving hands over to the one before it
// (B), and the rest of the ring keeps its order.
TEST_F(nwScoreboardTest, NewcomersGoRightAfterTheHeadAndALeavingHeadHandsBack) {
    // The log is declared before the subscribers that point to it, so it outlives them.
    std::vector<const cListSubscriber*> told;
    tNoted a(&told), b(&told), c(&told);
    a.Attach();
    b.Attach();
    c.Attach();
    ASSERT_EQ(nwScoreboard::s_pSubscribers, &a);
    EXPECT_EQ(a.GetNext(), &c);
    EXPECT_EQ(c.GetNext(), &b);
    EXPECT_EQ(b.GetNext(), &a);
    EXPECT_EQ(a.GetPrev(), &b);
    EXPECT_EQ(b.GetPrev(), &c);
    EXPECT_EQ(c.GetPrev(), &a);
    // The walk starts at the head, follows the next links and stops once it is back at the start,
    // so each subscriber is told once.
    cListSubscriber::NotifyClear(nwScoreboard::s_pSubscribers);
    EXPECT_EQ(told, (std::vector<const cListSubscriber*>{&a, &c, &b}));

    a.Detach();
    EXPECT_EQ(nwScoreboard::s_pSubscribers, &b);
    EXPECT_EQ(b.GetNext(), &c);
    EXPECT_EQ(c.GetNext(), &b);
    c.Detach();
    EXPECT_EQ(nwScoreboard::s_pSubscribers, &b);
    EXPECT_EQ(b.GetNext(), &b);
    b.Detach();
    EXPECT_EQ(nwScoreboard::s_pSubscribers, nullptr);
}

}  // namespace
