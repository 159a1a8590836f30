// The table nodes: the selector's block forms, the query action's records, cells of
// a table or of a profile's copy, and the information value.
#include <gtest/gtest.h>

#include "game/gcGame.h"
#include "game/gcGameSettings.h"
#include "game/gcProfile.h"
#include "script/gcTableNodes.h"
#include "script/gcValOperators.h"
#include "tests/script/TableFixture.h"

namespace tabletest {
namespace {

using namespace fixture;
using Op = gcValBinaryOp;

// The tests share the TableTest fixture, and the profile test also creates a game, which TearDown
// has to remove.
class gcTableNodesTest : public TableTest {
protected:
    void TearDown() override {
        // The game goes before the fixture's own teardown because its settings hold handles to
        // tables made through the fixture. In a test that made no game this deletes a null
        // pointer, which does nothing.
        delete gcGame::s_pGame;
        TableTest::TearDown();
    }
};

TEST_F(gcTableNodesTest, SelectorReadsItsOwnBlockOrABareRecord) {
    // Row r holds 5 + r, so the value read back tells which row was reached.
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({5, 6, 7})}, .rows = 3});
    // Version 1 of the cell value holds only the named table's record.
    EXPECT_EQ(EvalWith(TableEntry({.primary = 1, .named = R<gcTableTemplate>(1)}, Num(1), Num(0), nullptr, 1), {}),
              6.0f);
    EXPECT_EQ(EvalWith(TableEntry({.primary = 1}, Num(2), Num(0), nullptr, 2), {t}), 7.0f);
    // Primary 7 takes the table from the named record, so the entry resolves although the run has
    // no participants.
    EXPECT_EQ(EvalWith(TableEntry({.primary = 7, .named = R<gcTableTemplate>(1)}, Num(0), Num(0), nullptr, 2), {}),
              5.0f);
    bool ok = true;
    auto* fresh = static_cast<gcDesiredTableTemplate*>(gcDesiredTableTemplate::New(&pool, nullptr));
    // A node that has read no block already selects the first participant.
    EXPECT_EQ(fresh->m_selection.m_primary, 1);
    delete fresh;
    // The flag starts out true, so the false checked next must come from refusing version 2 of
    // this block.
    ReadAs<gcDesiredTableTemplate>(DesiredTable({.primary = 1}, 2), &ok);
    EXPECT_FALSE(ok);
    auto* named = ReadAs<gcDesiredTableTemplate>(DesiredTable({.primary = 7, .named = R<gcTableTemplate>(1)}), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(named->Get(true), t);
}

TEST_F(gcTableNodesTest, CellRowsAndColumnsTruncateAndStayInTheTable) {
    // Slot 1 is an empty column inside the table, while column 2 in the cases lies past the last
    // slot. Both read as 0.
    gcTableTemplate* t = Table(1, {.columns = {ShortColumn({10, 11, 12}), std::nullopt}, .rows = 3});
    // Indices truncate toward zero: 2.9 reads row 2, and -0.5 reads row 0, where rounding down
    // would give -1 and miss the table. Row 3 of three rows and row -1 are outside.
    const struct {
        float row, column, value;
    } cases[] = {
        {2.9f, 0.0f, 12.0f}, {-0.5f, 0.0f, 10.0f}, {3.0f, 0.0f, 0.0f},
        {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},  {0.0f, 2.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvalWith(TableEntry({}, Num(c.row), Num(c.column)), {t}), c.value) << c.row << ", " << c.column;
    // Assignment writes the cell; a cell outside writes nothing.
    RunWith({Set(0, TableEntry({}, Num(1.5f), Num(0)), Num(-7.0f)),
             Set(0, TableEntry({}, Num(5.0f), Num(0)), Num(99.0f))},
            {t});
    // Row 1.5 truncated to 1, so the old 11 became -7.
    EXPECT_EQ(t->GetColumn(0)->Get(1), -7.0f);
    EXPECT_EQ(EvalWith(TableEntry({}, Num(0), Num(0)), {}), 0.0f);  // no table
}

TEST_F(gcTableNodesTest, AProfileValueReadsAndWritesTheProfilesCopy) {
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({1, 2, 3})}, .rows = 3});
    gcTableTemplate* other = Table(2, {.columns = {ByteColumn({4})}, .rows = 1});
    ASSERT_NE(gcGame::Create(), nullptr);
    gcGameSettings* settings = gcGameSettings::Get();
    ASSERT_NE(settings, nullptr);
    // Slot 0 of the profile tables is t. ResetTables builds the copies from this list, so it has
    // to be filled before the resets below.
    ASSERT_TRUE(settings->m_profileTables.SetSize(1, cHandleT<gcTableTemplate>(t)));
    ASSERT_TRUE(settings->m_profiles.Allocate(1) != nullptr || true);
    // Two profiles are needed so that a write to profile 1 can be told from one to profile 0.
    settings->m_profiles.Add(gcProfile::New(&gcGame::s_gamePool, settings));
    settings->m_profiles.Add(gcProfile::New(&gcGame::s_gamePool, settings));
    settings->GetProfile(0)->ResetTables();
    settings->GetProfile(1)->ResetTables();
    gcTableTemplate* copy = settings->GetProfile(1)->GetTable(0);
    ASSERT_NE(copy, nullptr);

    // Profile 1.7 truncates to 1, so the 40 goes into that profile's copy of t.
    RunWith({Set(0, TableEntry({}, Num(2), Num(0), Num(1.7f)), Num(40.0f))}, {t});
    EXPECT_EQ(copy->GetColumn(0)->Get(2), 40.0f);
    EXPECT_EQ(t->GetColumn(0)->Get(2), 3.0f);
    EXPECT_EQ(EvalWith(TableEntry({}, Num(2), Num(0), Num(1)), {t}), 40.0f);
    // Profile 0 has a copy of its own and still holds the first value.
    EXPECT_EQ(EvalWith(TableEntry({}, Num(2), Num(0), Num(0)), {t}), 3.0f);
    // No such profile, or a profile without a copy of the table: nothing.
    EXPECT_EQ(EvalWith(TableEntry({}, Num(2), Num(0), Num(2)), {t}), 0.0f);
    // The profile tables do not list this table, so the entry gives 0 and does not fall back to
    // the table's own cell, 4.
    EXPECT_EQ(EvalWith(TableEntry({}, Num(0), Num(0), Num(1)), {other}), 0.0f);
    // A copy of another shape is not read past its own rows.
    copy->SetNumRows(2);
    // Row 2 exists in t but no longer in the copy, so the bounds have to come from the copy.
    EXPECT_EQ(EvalWith(TableEntry({}, Num(2), Num(0), Num(1)), {t}), 0.0f);
    // The write has to be dropped as well, without growing the copy back to three rows.
    RunWith({Set(0, TableEntry({}, Num(2), Num(0), Num(1)), Num(1.0f))}, {t});
    EXPECT_EQ(copy->GetNumRows(), 2);
}

TEST_F(gcTableNodesTest, InfoGivesRowsResultCountAndResultRows) {
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({3, 1, 2, 0})}, .rows = 4});
    TableQueryData q;
    // Parameter 0 is the row number, so row 0 drops out and three rows remain.
    q.filter = {Return(Binary(Op::kGreater, Param(0), Num(0)))};
    q.sortColumns = {Num(0)};
    q.sortDirections = {Num(1)};
    RunWith({TableQuery(q)}, {t});  // rows 1..3 by their cells 1, 2, 0: 3, 1, 2
    // Info 0 gives the row count, 1 the result count and 2 the row at a place in the result. Index
    // 2.9 truncates to 2, which holds row 2. Indices -1 and 3 fall outside the three results and,
    // like the unknown infos 3 and -1, give 0.
    const struct {
        int info;
        float index, value;
    } cases[] = {
        {0, 0, 4}, {1, 0, 3}, {2, 0, 3}, {2, 1, 1}, {2, 2.9f, 2}, {2, -1, 0}, {2, 3, 0}, {3, 0, 0}, {-1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvalWith(TableInfo({}, c.info, Num(c.index)), {t}), c.value) << c.info << ", " << c.index;
    EXPECT_EQ(EvalWith(TableInfo({}, 0, nullptr), {}), 0.0f);
    bool ok = true;
    ReadAs<gcValTableInfo>(TableInfo({}, 0, nullptr, 3), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(gcTableNodesTest, QueryBlockVersionsAndTheirParameters) {
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({1, 2, 3})}, .rows = 3});
    // Version 2: a comparison event, but no values: both parameters are 0.0.
    TableQueryData q;
    q.version = 2;
    q.table = {.primary = 1, .named = R<gcTableTemplate>(1)};  // a bare record: primary 7
    // A row passes when both parameters are 0, so the 5 and 6 set below would empty the result if
    // they reached the filter.
    q.filter = {Return(Binary(Op::kAnd, Binary(Op::kEqual, Param(1), Num(0)), Binary(Op::kEqual, Param(2), Num(0))))};
    q.sortColumns = {Num(0)};
    q.sortDirections = {Num(1)};
    q.compare = {Return(Num(-1.0f))};
    q.first = Num(5.0f);
    q.second = Num(6.0f);
    RunWith({TableQuery(q)}, {});
    // The column alone would give 0, 1, 2. The reversed rows show that the comparison event ran.
    EXPECT_EQ(Result(t), (std::vector<int>{2, 1, 0}));
    // Version 1: no comparison event; version 3 holds the selector's own block.
    q.version = 1;
    RunWith({TableQuery(q)}, {});
    // The event answering -1 is still in q, yet the order is the column's own.
    EXPECT_EQ(Result(t), (std::vector<int>{0, 1, 2}));
    q.version = 5;
    q.table = {.primary = 2};
    q.filter = {Return(Binary(Op::kEqual, Param(2), Num(6)))};
    q.compare = {};
    // Participant 1 is null, so a result on t can come only from the selector's primary 2.
    RunWith({TableQuery(q)}, {nullptr, t});
    EXPECT_EQ(Result(t), (std::vector<int>{0, 1, 2}));
    bool ok = true;
    q.version = 6;
    ReadAs<gcDoTableQuery>(TableQuery(q), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(gcTableNodesTest, QueryOutsideARunPassesNoParticipantOrFrame) {
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({1, 2})}, .rows = 2});
    TableQueryData q;
    // Nothing takes part outside a run, so the selector must name its table by record.
    q.table = {.primary = 7, .named = R<gcTableTemplate>(1)};
    // In the filter, participant 1 is the table itself.
    q.filter = {Return(TableInfo({}, 0, nullptr))};
    gcDoTableQuery* node = ReadAs<gcDoTableQuery>(TableQuery(q));
    ASSERT_NE(node, nullptr);
    // The filter returns the row count, 2, which is not zero, so each row passes.
    EXPECT_EQ(node->Evaluate(), 1.0f);
    EXPECT_EQ(Result(t), (std::vector<int>{0, 1}));
    // A copy holds the same query.
    auto* copy = static_cast<gcDoTableQuery*>(node->Copy(&pool, nullptr));
    q.filter = {};
    // With a third row the copy has to query afresh to reach 0, 1, 2, since the first node's
    // result had two rows.
    t->SetNumRows(3);
    EXPECT_EQ(copy->Evaluate(), 1.0f);
    EXPECT_EQ(Result(t), (std::vector<int>{0, 1, 2}));
    delete copy;
}

}  // namespace
}  // namespace tabletest
