// Data tables: cells of every kind, queries (filter, stable sort by keys or through a
// comparison event, result event), the data block and the bit-stream form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "core/cStableSort.h"
#include "core/cStream.h"
#include "game/gcGameSettings.h"
#include "game/gcProfile.h"
#include "script/gcTableNodes.h"
#include "script/gcValOperators.h"
#include "tests/script/TableFixture.h"

namespace tabletest {
namespace {

using namespace fixture;
using Op = gcValBinaryOp;

// A stored text with its terminator.
std::u16string Z(const std::u16string& s) { return s + u'\0'; }

// Query runs one query node on a table, and the tests then read the outcome from the table itself
// through Result. Sorted builds the key lists that most of these queries start from.
class gcTableTemplateTest : public TableTest {
protected:
    // Runs a query node on the table (participant 1 of the run).
    void Query(gcTableTemplate* t, TableQueryData q) {
        // The query data is taken by value, so the selector set here does not reach the caller's
        // q, which several tests change and run again.
        q.table.primary = 1;
        RunWith({TableQuery(q)}, {t});
    }
    static Nodes Key(int column, float direction) { return {Num(static_cast<float>(column)), Num(direction)}; }
    // Each pair is a column and a direction, with the most significant key first. A positive
    // direction sorts ascending, a negative one descending, and zero leaves the key out. Both are
    // floats, so tests can pass fractions and columns outside the table.
    static TableQueryData Sorted(std::vector<std::pair<float, float>> keys) {
        TableQueryData q;
        for (const auto& k : keys) {
            q.sortColumns.push_back(Num(k.first));
            q.sortDirections.push_back(Num(k.second));
        }
        return q;
    }
};

TEST_F(gcTableTemplateTest, CellsConvertAsTheirKindDoes) {
    gcStringTable* strings = Table(50, {u"first", u"second", u"third"});
    // The cell lists are empty, and the row count alone gives each column its three cells.
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({}), ShortColumn({}), FloatColumn({}), GuidColumn({}),
                                               StringBufferColumn(8, {}), StringTableColumn(R<gcStringTable>(50))},
                                   .rows = 3});
    ASSERT_EQ(t->GetNumColumns(), 6);
    gcTableColumn* byte = t->GetColumn(0);
    gcTableColumn* shrt = t->GetColumn(1);
    gcTableColumn* flt = t->GetColumn(2);
    gcTableColumn* guid = t->GetColumn(3);

    // The value truncates to 300, and a byte keeps 300 - 256 = 44.
    byte->Set(0, 300.7f);
    EXPECT_EQ(byte->Get(0), 44.0f);
    EXPECT_EQ(Text(t, 0, 0), L"44");
    // Text is parsed to a number first and then wraps just as the number did.
    byte->Set(1, L"300", true);
    EXPECT_EQ(byte->Get(1), 44.0f);
    byte->Set(2, 255.0f);
    EXPECT_EQ(Text(t, 2, 0, 3), L"25");  // two characters and the terminator

    // Truncation goes toward zero, so the cell holds -1 where rounding down would give -2.
    shrt->Set(0, -1.9f);
    EXPECT_EQ(shrt->Get(0), -1.0f);
    shrt->Set(1, 65537.0f);  // low 16 bits
    EXPECT_EQ(Text(t, 1, 1), L"1");

    // The text form has two decimals, while the cell keeps the full float, as the -0.125 below
    // shows.
    flt->Set(0, 2.5f);
    EXPECT_EQ(Text(t, 0, 2), L"2.50");
    flt->Set(1, L"-0.125", true);
    EXPECT_EQ(flt->Get(1), -0.125f);

    guid->Set(0, L"0123456789ABCDEF", true);
    EXPECT_EQ(Text(t, 0, 3), L"0123456789ABCDEF");
    // The length counts the terminator, so 5 leaves room for four digits.
    EXPECT_EQ(Text(t, 0, 3, 5), L"0123");
    // As a number, a GUID cell tells whether it is set: 1 for the row just written, 0 for the
    // untouched one.
    EXPECT_EQ(guid->Get(0), 1.0f);
    EXPECT_EQ(guid->Get(1), 0.0f);
    cGUID g;
    guid->Get(0, &g);
    // The first eight hex digits make the first word and the last eight the second.
    EXPECT_EQ(g, cGUID(0x01234567u, 0x89ABCDEFu));

    // A script cannot write a string-table cell; code passing false can.
    gcTableColumn* text = t->GetColumn(5);
    text->Set(0, L"changed", true);
    EXPECT_EQ(Text(t, 0, 5), L"first");
    EXPECT_EQ(Text(t, 0, 5, 3), L"fi");
    // The flag is cleared beforehand so that finding it set again below shows the write carried
    // the column's own flag into the string table.
    strings->SetOption(false);
    text->Set(0, L"changed", false);
    EXPECT_EQ(Text(t, 0, 5), L"changed");
    EXPECT_TRUE(strings->GetOption());  // the column's flag copied in
    gcStringHandle pair;
    EXPECT_TRUE(text->Get(1, &pair));
    // Row 1 of the column leads to entry 1 of the string table. The write to row 0 above did not
    // disturb it.
    EXPECT_EQ(pair.GetSubObject(0), strings->Get(1));
}

TEST_F(gcTableTemplateTest, TextCellsKeepTheirBufferWithATerminator) {
    // The first cell is stored without its terminator.
    gcTableTemplate* t = Table(
        1, {.columns = {StringBufferColumn(4, {u"abcdefg", Z(u"xy")}), StringBufferColumn(0, {Z(u"zz")})}, .rows = 3});
    EXPECT_EQ(Text(t, 0, 0), L"abc");  // a stored cell past the buffer is cut at it
    EXPECT_EQ(Text(t, 1, 0), L"xy");
    // Only two texts are stored for three rows, so the last cell starts out empty.
    EXPECT_EQ(Text(t, 2, 0), L"");
    t->GetColumn(0)->Set(2, L"longer text", true);
    // A buffer of 4 holds three characters and the terminator, so a write is cut to that just as a
    // stored text is.
    EXPECT_EQ(Text(t, 2, 0), L"lon");
    EXPECT_EQ(Text(t, 2, 0, 2), L"l");
    // A buffer length of 0 counts as 1: every cell is the empty text.
    EXPECT_EQ(Text(t, 0, 1), L"");
    // The single place in this buffer belongs to the terminator, so a write leaves no character
    // behind.
    t->GetColumn(1)->Set(0, L"x", true);
    EXPECT_EQ(Text(t, 0, 1), L"");
}

TEST_F(gcTableTemplateTest, ABufferLongerThanAnyScriptTextIsDamage) {
    // Every cell is allocated at the buffer length, so a damaged length must not reach
    // the allocation; the longest script text (4,096) still reads.
    bool ok = false;
    // The limit applies to the buffer length, not to the text, which is one character here.
    gcTableTemplate* longest = Table(1, {.columns = {StringBufferColumn(4096, {Z(u"a")})}, .rows = 1}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Text(longest, 0, 0), L"a");
    // A length of 4,097 is one past the limit, so the two tables pin the boundary from both sides.
    gcTableTemplate* damaged = Table(2, {.columns = {StringBufferColumn(4097, {Z(u"a")})}, .rows = 1}, &ok);
    // The damaged column's length is dropped: its cells hold only the terminator.
    ASSERT_NE(damaged->GetColumn(0), nullptr);
    damaged->GetColumn(0)->Set(0, L"abc", true);
    EXPECT_EQ(Text(damaged, 0, 0), L"");
}

TEST_F(gcTableTemplateTest, ResetFollowsTheColumnEnumerationAndRows) {
    // Three entries make three columns, whatever number of column slots the record stores.
    MakeEnum(900, 3);
    gcTableTemplate* t = Table(1, {.columnNames = R<cEnumeration>(900),
                                   .columns = {ByteColumn({1, 2, 3, 4, 5}), std::nullopt, ShortColumn({7}),
                                               FloatColumn({1.0f})},
                                   .rows = 4});
    ASSERT_EQ(t->GetNumColumns(), 3);  // the fourth slot is past the enumeration
    EXPECT_EQ(t->GetNumRows(), 4);
    // The five stored cells are cut to the four rows, and the short column below grows from one
    // cell to four, its new cells holding 0.
    EXPECT_EQ(t->GetColumn(0)->GetNumCells(), 4);
    // An empty slot still counts as a column, so code that walks the columns must expect null
    // here.
    EXPECT_EQ(t->GetColumn(1), nullptr);
    EXPECT_EQ(t->GetColumn(2)->GetNumCells(), 4);
    EXPECT_EQ(t->GetColumn(2)->Get(3), 0.0f);
    EXPECT_EQ(t->GetRowOrder()[3], 3);  // numbered afresh
    // The row order is already filled, but before the first query there is no result, so the two
    // must not be taken for each other.
    EXPECT_EQ(t->GetResultCount(), 0);

    // Enumeration 901 was not made, and a column enumeration that does not resolve leaves no
    // columns at all, although the record stores one.
    gcTableTemplate* none = Table(2, {.columnNames = R<cEnumeration>(901), .columns = {ByteColumn({1})}, .rows = 1});
    EXPECT_EQ(none->GetNumColumns(), 0);
}

TEST_F(gcTableTemplateTest, OtherBlockVersionsAreRefused) {
    bool ok = true;
    gcTableTemplate* t = Table(1, {.version = 2, .columns = {ByteColumn({})}, .rows = 1}, &ok);
    EXPECT_FALSE(ok);
    // A refused table block also leaves the table without the row that the record asked for.
    EXPECT_EQ(t->GetNumRows(), 0);
    // A column block of another version is skipped: the column keeps its defaults.
    ColumnData old = StringBufferColumn(4, {Z(u"abc")});
    old.version = 2;
    gcTableTemplate* skipped = Table(2, {.columns = {old, ByteColumn({9})}, .rows = 1});
    EXPECT_EQ(Text(skipped, 0, 0), L"");
    // Skipping the first column's block must leave the reader at the start of the next one, or
    // this 9 would be lost.
    EXPECT_EQ(skipped->GetColumn(1)->Get(0), 9.0f);
    // This column refers to no string table. Its older block still reads without error, but the
    // column reports itself as not valid.
    ColumnData flagless = StringTableColumn({});
    flagless.version = 1;
    gcTableTemplate* v1 = Table(3, {.columns = {flagless}, .rows = 1}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(v1->GetColumn(0)->IsValid());
}

TEST_F(gcTableTemplateTest, DamagedFilesFailOrGiveAConsistentTable) {
    const TableData data{.columnNames = R<cEnumeration>(1001),
                         .columns = {ByteColumn({1, 2}), ShortColumn({3, 4}), StringBufferColumn(3, {u"ab", u"c"}),
                                     GuidColumn({{1, 2}, {3, 4}})},
                         .rows = 2};
    const std::vector<uint8_t> good = RecordFile([&](DataFileWriter& w) {
        w.Object(table_id::kTableTemplate);
        WriteTable(w, data);
    });
    // The enumeration must exist before the copies are read, because without it a table gets no
    // columns and the checks below would have nothing to test.
    MakeEnum(1001, 4);
    // The callback runs for each damaged copy and hands back the reader's own verdict. A copy may
    // fail or may read, but a table that comes back has to be consistent in both cases.
    ReadDamagedCopies(good, 4, [&](const std::vector<uint8_t>& bytes) {
        bool ok = false;
        gcTableTemplate* t = static_cast<gcTableTemplate*>(ReadRecordFile(bytes, gcTableTemplate::Type(), &ok));
        // Whatever was read, the table's invariants hold.
        if (!t) return ok;
        // Columns and rows are counted from the table that was read, since damage may have changed
        // either number.
        for (int c = 0; c < t->GetNumColumns(); ++c)
            if (const gcTableColumn* col = t->GetColumn(c)) {
                EXPECT_EQ(col->GetNumCells(), t->GetNumRows());
            }
        // No query has run, so the row order must still be plain numbering.
        for (int r = 0; r < t->GetNumRows(); ++r) EXPECT_EQ(t->GetRowOrder()[r], r);
        // Damage can turn this slot into a column of another kind, whose text form is not bound by
        // the buffer of 3.
        if (t->GetColumn(2) && t->GetColumn(2)->GetType() == gcTableColumnStringBuffer::Type()) {
            for (int r = 0; r < t->GetNumRows(); ++r) EXPECT_LT(Text(t, r, 2).size(), 3u);
        }
        return ok;
    });
}

// --- Query ---------------------------------------------------------------------------------------

TEST_F(gcTableTemplateTest, QueryWithoutFilterKeysOrResultEventGivesEveryRow) {
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({5, 4, 3, 2})}, .rows = 4});
    // Without a filter each row is taken, and without keys the rows keep their numbering.
    Query(t, {});
    EXPECT_EQ(Result(t), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(gcTableTemplateTest, EqualKeysKeepTheirOrderInBothSortPaths) {
    // One short table and one long one, so that each of the two sort paths is used.
    for (int rows : {11, 40}) {
        std::vector<uint8_t> cells;
        // The cells run 0, 3, 2, 1 and repeat, so each value returns every fourth row and the sort
        // meets many ties.
        for (int i = 0; i < rows; ++i) cells.push_back(static_cast<uint8_t>((i * 7) % 4));
        // The row count doubles as the record number, which keeps the two tables apart.
        gcTableTemplate* t = Table(static_cast<unsigned>(rows), {.columns = {ByteColumn(cells)}, .rows = rows});
        // Only the sign of the direction counts, so -3 has to sort exactly as -1 would.
        for (float direction : {1.0f, -3.0f}) {
            Query(t, Sorted({{0.0f, direction}}));
            std::vector<int> expected(static_cast<size_t>(rows));
            std::iota(expected.begin(), expected.end(), 0);
            // Descending order compares with "greater" and is not the ascending list reversed,
            // because reversing would also turn round the rows with equal cells.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return direction > 0 ? cells[a] < cells[b] : cells[a] > cells[b];
            });
            EXPECT_EQ(Result(t), expected) << rows << " rows, direction " << direction;
        }
    }
}

TEST_F(gcTableTemplateTest, UnusableKeysAreSkippedAndLaterKeysBreakTies) {
    gcTableTemplate* t =
        Table(1, {.columns = {ByteColumn({2, 1, 2, 1}), ShortColumn({0, 5, -3, 4}), std::nullopt}, .rows = 4});
    // Direction 0, column -1, column = columns, an empty slot: nothing sorts.
    Query(t, Sorted({{0.0f, 0.0f}, {-1.0f, 1.0f}, {3.0f, 1.0f}, {2.0f, 1.0f}}));
    EXPECT_EQ(Result(t), (std::vector<int>{0, 1, 2, 3}));
    // Column 0 ascending (0.7 truncates to 0), then column 1 descending.
    Query(t, Sorted({{0.7f, 1.0f}, {1.0f, -0.5f}, {1.0f, -1.0f}}));
    // Rows 1 and 3 hold 1 in column 0, and column 1 puts 5 before 4. Rows 0 and 2 hold 2 there,
    // and 0 comes before -3.
    EXPECT_EQ(Result(t), (std::vector<int>{1, 3, 0, 2}));
}

TEST_F(gcTableTemplateTest, ComparisonEventResultsTruncate) {
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({4, 3, 2, 1})}, .rows = 4});
    TableQueryData q = Sorted({{0.0f, 1.0f}});
    q.compare = {Return(Num(0.9f))};  // neutral: the rows stay
    Query(t, q);
    // The result 0.9 truncates to 0, a tie. The column's own order would be 3, 2, 1, 0, so the
    // event's answer replaces it and is not added to it.
    EXPECT_EQ(Result(t), (std::vector<int>{0, 1, 2, 3}));
    // Every pair "before": the insertion sort walks each row to the front.
    q.compare = {Return(Num(-1.5f))};
    Query(t, q);
    // The value -1.5 truncates to -1. The order grows as 0, then 1 0, then 2 1 0, then 3 2 1 0.
    EXPECT_EQ(Result(t), (std::vector<int>{3, 2, 1, 0}));
    // The event gets the column, the rows, the column's answer and the query's values.
    q.compare = {Return(Binary(Op::kMultiply, Param(3), Binary(Op::kSubtract, Param(5), Param(4))))};
    q.first = Num(2.0f);
    q.second = Num(3.0f);  // 3 - 2: the column's own answer
    Query(t, q);
    EXPECT_EQ(Result(t), (std::vector<int>{3, 2, 1, 0}));
    q.second = Num(1.0f);  // turned round
    // The factor is now 1 - 2 = -1, which turns the ascending key into a descending one, and the
    // cells 4, 3, 2, 1 already stand that way.
    Query(t, q);
    EXPECT_EQ(Result(t), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(gcTableTemplateTest, TextSortsFoldAToZAndEmptyFirst) {
    gcTableTemplate* t =
        Table(1, {.columns = {StringBufferColumn(16, {u"Banana", u"", u"apple", u"Apple"})}, .rows = 4});
    Query(t, Sorted({{0.0f, 1.0f}}));
    // Plain character codes would put "Apple" and "Banana" before "apple". With the case folded,
    // "apple" and "Apple" tie and keep their row order, 2 before 3.
    EXPECT_EQ(Result(t), (std::vector<int>{1, 2, 3, 0}));
}

TEST_F(gcTableTemplateTest, ANaNCellComparesEqualToEverything) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    gcTableTemplate* t = Table(1, {.columns = {FloatColumn({2.0f, nan, 1.0f})}, .rows = 3});
    Query(t, Sorted({{0.0f, 1.0f}}));
    // The last row meets the NaN first, ties with it and stops there, so 1.0 is not compared with
    // 2.0 and stays behind it.
    EXPECT_EQ(Result(t), (std::vector<int>{0, 1, 2}));
}

TEST_F(gcTableTemplateTest, SortsLikeTheStandardStableSortOnRandomTablesWithManyEqualKeys) {
    // A fixed seed makes each run use the same tables, and a failure prints it together with the
    // round.
    const unsigned seed = 0x7AB1E5u;
    std::mt19937 rng(seed);
    // Few distinct values per kind, with the ends of each range, both zeros and both
    // infinities, so keys tie often and every key form meets its extremes.
    const uint8_t bytes[] = {0, 1, 2, 255};
    const int16_t shorts[] = {-32768, -1, 0, 1, 32767};
    const float inf = std::numeric_limits<float>::infinity();
    // The values of 1e-40 are denormal, so a key form that flushed them to zero would tie them
    // with the zeros. The two zeros, on the other hand, must tie.
    const float floats[] = {-inf, -2.5f, -1e-40f, -0.0f, 0.0f, 1e-40f, 0.5f, 3.0f, inf};
    // The words compare as unsigned numbers, the first before the second. Taken as signed,
    // 0x80000000 would wrongly sort ahead of 0.
    const std::pair<uint32_t, uint32_t> guids[] = {{0, 0}, {0, 0xFFFFFFFFu}, {1, 0}, {0x80000000u, 5}, {0xFFFFFFFFu, 0}};
    auto pick = [&](const auto& set) { return set[rng() % std::size(set)]; };
    for (int round = 0; round < 24; ++round) {
        // The round picks the size, so each size comes up four times in the 24 rounds. Sizes 13,
        // 64 and 1500 fall on the odd rounds, which are the filtered ones.
        const int rows = std::vector<int>{12, 13, 31, 64, 257, 1500}[round % 6];
        std::vector<uint8_t> b(static_cast<size_t>(rows));
        std::vector<int16_t> h(b.size());
        std::vector<float> f(b.size());
        std::vector<std::pair<uint32_t, uint32_t>> g(b.size());
        for (size_t r = 0; r < b.size(); ++r) {
            b[r] = pick(bytes);
            h[r] = pick(shorts);
            f[r] = pick(floats);
            g[r] = pick(guids);
        }
        // Each round's table gets its own record number, 100 and up.
        gcTableTemplate* t =
            Table(100u + static_cast<unsigned>(round),
                  {.columns = {ByteColumn(b), ShortColumn(h), FloatColumn(f), GuidColumn(g)}, .rows = rows});
        // One to five keys (a column may repeat), directions of either sign and size.
        std::vector<std::pair<float, float>> keys;
        const int keyCount = 1 + static_cast<int>(rng() % 5);
        for (int k = 0; k < keyCount; ++k)
            keys.push_back({static_cast<float>(rng() % 4), pick(std::vector<float>{1.0f, -1.0f, 2.0f, -7.5f})});
        TableQueryData q = Sorted(keys);
        // Every other round filters, so the sorted rows are not 0 .. n-1.
        const bool filtered = round % 2 == 1;
        // The bound is an integer division that the expected list repeats below. With 13 rows it
        // is 4, which leaves rows 4 to 12.
        if (filtered) q.filter = {Return(Binary(Op::kGreaterEqual, Param(0), Num(static_cast<float>(rows / 3))))};
        Query(t, q);

        std::vector<int> expected;
        for (int r = filtered ? rows / 3 : 0; r < rows; ++r) expected.push_back(r);
        // The reference compares the source arrays and not the table's cells, so an error in
        // reading the table cannot hide in both results.
        auto cmp = [&](int column, int x, int y) {
            // Using "less" both ways makes -0.0 and 0.0 equal, and pairs compare by their first
            // word and then by their second.
            auto sign = [](auto u, auto v) { return u < v ? -1 : (v < u ? 1 : 0); };
            switch (column) {
                case 0: return sign(b[x], b[y]);
                case 1: return sign(h[x], h[y]);
                case 2: return sign(f[x], f[y]);
                default: return sign(g[x], g[y]);
            }
        };
        std::stable_sort(expected.begin(), expected.end(), [&](int x, int y) {
            // The first key that tells the two rows apart decides. If all keys tie, neither row is
            // less and the stable sort keeps their order.
            for (const auto& k : keys) {
                const int c = cmp(static_cast<int>(k.first), x, y);
                if (c != 0) return k.second > 0 ? c < 0 : c > 0;
            }
            return false;
        });
        // An assertion ends the test at the first round that differs, so later rounds do not bury
        // its message.
        ASSERT_EQ(Result(t), expected) << "seed " << seed << ", round " << round << ", " << rows << " rows";
    }
}

// With a NaN cell or a comparison event the comparisons are no order of values, and
// the outcome is that of the merge's own sequence of comparisons.
TEST_F(gcTableTemplateTest, ComparisonsThatAreNoOrderGiveTheMergesOutcome) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> cells;
    // Rows 3, 10, 17 and 24 hold NaN. The others repeat the values 0 to 8, so ties occur as well.
    for (int i = 0; i < 30; ++i) cells.push_back(i % 7 == 3 ? nan : static_cast<float>((i * 11) % 9));
    gcTableTemplate* t = Table(1, {.columns = {FloatColumn(cells)}, .rows = 30});
    Query(t, Sorted({{0.0f, 1.0f}}));
    std::vector<int> expected(30);
    std::iota(expected.begin(), expected.end(), 0);
    // The merge is run directly on row numbers with the ascending key's comparison. The expected
    // order is therefore tied to cStableSort, and a change to its sequence of comparisons changes
    // both sides together.
    cStableSort(expected.data(), expected.data() + 30, [&](int a, int b) { return std::isless(cells[a], cells[b]); });
    EXPECT_EQ(Result(t), expected);
    std::vector<int> standard(30);
    std::iota(standard.begin(), standard.end(), 0);
    std::stable_sort(standard.begin(), standard.end(), [&](int a, int b) { return std::isless(cells[a], cells[b]); });
    ASSERT_NE(expected, standard);  // else this case would not tell the two apart

    // Every pair answered "before", over cells whose own order is plain.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 30; ++i) bytes.push_back(static_cast<uint8_t>(i % 4));
    gcTableTemplate* u = Table(2, {.columns = {ByteColumn(bytes)}, .rows = 30});
    TableQueryData q = Sorted({{0.0f, 1.0f}});
    q.compare = {Return(Num(-1.0f))};
    Query(u, q);
    // The list still holds the first part's outcome and must be numbered again, since the merge's
    // result depends on the order it starts from.
    std::iota(expected.begin(), expected.end(), 0);
    // The callback answers as the event does, "before" for each pair, whatever the cells hold.
    cStableSort(expected.data(), expected.data() + 30, [](int, int) { return true; });
    EXPECT_EQ(Result(u), expected);
}

TEST_F(gcTableTemplateTest, FilterAndResultEventsSeeTheRowAndTheQueryValues) {
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({0, 10, 20, 30, 40, 50})}, .rows = 6});
    TableQueryData q = Sorted({{0.0f, -1.0f}});
    // These reach the events as parameters 1 and 2, after the row in parameter 0, and bound the
    // filter to rows 1 to 4.
    q.first = Num(1.0f);
    q.second = Num(4.0f);
    // Rows 1 to 4 pass the filter; the result event then drops row 3.
    q.filter = {Return(Binary(Op::kAnd, Binary(Op::kGreaterEqual, Param(0), Param(1)),
                              Binary(Op::kLessEqual, Param(0), Param(2))))};
    q.result = {Return(Binary(Op::kNotEqual, Param(0), Num(3.0f)))};
    Query(t, q);
    // The descending sort gives 4, 3, 2, 1, and dropping row 3 closes the gap without disturbing
    // the others.
    EXPECT_EQ(Result(t), (std::vector<int>{4, 2, 1}));
    // Entries past the result keep what they held.
    EXPECT_EQ(t->GetRowOrder()[3], 1);
}

TEST_F(gcTableTemplateTest, QueriesOfATableWithoutRowsChangeNothing) {
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({})}, .rows = 0});
    TableQueryData q;
    q.filter = {Return(Num(1.0f))};
    q.table.primary = 1;
    // The query node answers 1 even though the table has no row to filter.
    EXPECT_EQ(EvalWith(TableQuery(q), {t}), 1.0f);
    EXPECT_EQ(t->GetResultCount(), 0);

    // A table emptied after a query keeps that query's result.
    gcTableTemplate* u = Table(2, {.columns = {ByteColumn({0, 1, 2})}, .rows = 3});
    TableQueryData rest;
    // The rows 1 and 2 pass, which gives the count of 2 that has to survive.
    rest.filter = {Return(Binary(Op::kGreater, Param(0), Num(0.0f)))};
    Query(u, rest);
    ASSERT_EQ(u->GetResultCount(), 2);
    u->SetNumRows(0);
    EXPECT_EQ(EvalWith(TableQuery(q), {u}), 1.0f);
    // The filter would pass any row, but without rows the old count is left alone. The result
    // count can therefore stand above the row count, here 2 against 0.
    EXPECT_EQ(u->GetResultCount(), 2);
}

TEST_F(gcTableTemplateTest, AFilterQueryingItsOwnTableLeavesTheOuterResultWhole) {
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({0, 1, 2, 3, 4})}, .rows = 5});
    TableQueryData inner;  // no filter: would make every row the result
    inner.table.primary = 1;
    TableQueryData q;
    // The inner query runs for each row the outer filter looks at, before that row is judged. If
    // the outer query gathered its rows where the inner one writes its own, they would be
    // overwritten on the next row.
    q.filter = {TableQuery(inner), Return(Binary(Op::kGreater, Param(0), Num(2.0f)))};
    Query(t, q);
    EXPECT_EQ(Result(t), (std::vector<int>{3, 4}));
}

TEST_F(gcTableTemplateTest, KeysPastAHundredAreIgnored) {
    gcTableTemplate* t = Table(1, {.columns = {ByteColumn({3, 1, 2}), ByteColumn({0, 2, 1})}, .rows = 3});
    // These hundred keys on column 0 use up the whole limit, so the key added next is the first
    // one to be ignored.
    std::vector<std::pair<float, float>> keys(100, {0.0f, 1.0f});
    keys.push_back({1.0f, 1.0f});  // key 101 would order by column 1
    TableQueryData q = Sorted(keys);
    q.compare = {Return(Binary(Op::kSubtract, Num(0.0f), Binary(Op::kEqual, Param(0), Num(1.0f))))};
    // The comparison event answers 0 for column 0 and -1 for column 1: only key 101
    // would reorder anything.
    Query(t, q);
    // If key 101 counted, its answer of -1 for each pair would reverse the three rows to 2, 1, 0.
    EXPECT_EQ(Result(t), (std::vector<int>{0, 1, 2}));
}

// --- Copies --------------------------------------------------------------------------------------

TEST_F(gcTableTemplateTest, CopiesTakeColumnsAndResultButNotTheObject) {
    gcTableTemplate* source =
        Table(1, {.columns = {ByteColumn({1, 2}), ShortColumn({3, 4}), std::nullopt}, .rows = 2});
    // The slots differ from the source on purpose: the assignment has to replace a column by one
    // of another kind, fill an empty slot and empty a filled one.
    gcTableTemplate* target = Table(2, {.columns = {ShortColumn({9}), std::nullopt, FloatColumn({1})}, .rows = 1});
    // The query comes before the assignment, so the result 1, 0 found in the target can only have
    // been copied.
    Query(source, Sorted({{0.0f, -1.0f}}));
    *target = *source;
    EXPECT_EQ(target->GetGUID(), G(2));
    ASSERT_EQ(target->GetNumColumns(), 3);
    EXPECT_EQ(target->GetColumn(0)->GetType(), gcTableColumnByte::Type());
    EXPECT_EQ(target->GetColumn(1)->Get(1), 4.0f);
    EXPECT_EQ(target->GetColumn(2), nullptr);
    EXPECT_EQ(Result(target), (std::vector<int>{1, 0}));
    // Writing to the target and reading the source shows that the two tables do not share their
    // cells.
    target->GetColumn(0)->Set(0, 7.0f);
    EXPECT_EQ(source->GetColumn(0)->Get(0), 1.0f);
    // The copied column must name the table that now holds it, not the one it was copied from.
    EXPECT_EQ(target->GetColumn(0)->GetOwner(), target);
}

// --- Bit streams ---------------------------------------------------------------------------------

struct Stream {
    // The table is written as soon as the object is made, so changes to the table afterwards do
    // not reach the stream.
    explicit Stream(const gcTableTemplate* t) : out(buffer, sizeof buffer, false) {
        // Reader and writer must agree on markers. They are off here, so the bit counts in the
        // tests cover the table's data alone.
        out.SetMarkers(false);
        t->Write(out);
    }
    // A negative count offers the whole stream and any other count cuts it there. Bits are rounded
    // up to bytes, so 34 bits become 5. Each call reads from the start, so one stream can be read
    // many times.
    bool ReadInto(gcTableTemplate* t, int bits = -1) const {
        cInStream in(buffer, bits < 0 ? (out.GetCurrentOffset() + 7) / 8 : (bits + 7) / 8);
        in.SetMarkers(false);
        return t->Read(in);
    }
    // Members are initialized in the order they are declared, so the buffer is zeroed before the
    // stream is set up on it.
    unsigned char buffer[4096] = {};
    cOutStream out;
};

TEST_F(gcTableTemplateTest, AGuidOnlyTableStreamsItsSlotCountAndOnePresenceBit) {
    gcTableTemplate* t = Table(1, {.columns = {GuidColumn({{1, 2}})}, .rows = 1});
    Stream s(t);
    EXPECT_EQ(s.out.GetCurrentOffset(), 34);  // 1 is not a short-form value: 1 + 32 bits, then the bit
}

TEST_F(gcTableTemplateTest, StreamsRoundTripEveryStreamedKind) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TableData shape{.columns = {ByteColumn({0, 255, 7}), ShortColumn({-32768, 0, 1}), FloatColumn({0.0f, 1.0f, -2.5f}),
                                StringBufferColumn(6, {Z(u"hello"), Z(u""), Z(u"x")}), std::nullopt, GuidColumn({{1, 2}})},
                    .rows = 3};
    gcTableTemplate* from = Table(1, shape);
    // The NaN has to come out of the stream as a NaN and not as some ordinary number.
    from->GetColumn(2)->Set(1, nan);
    // The second table keeps the columns, buffer length and row count that the stream requires but
    // loses its cells, so the values found later must have been read.
    for (auto& c : shape.columns)
        if (c) c->bytes.clear(), c->shorts.clear(), c->floats.clear(), c->texts.clear();
    gcTableTemplate* to = Table(2, shape);
    // This GUID differs from the source's, so a reader that touched the column would show.
    to->GetColumn(5)->Set(0, L"00000000000000AA", true);
    cGUID kept;
    Stream s(from);
    ASSERT_TRUE(s.ReadInto(to));
    EXPECT_EQ(to->GetColumn(0)->Get(1), 255.0f);
    EXPECT_EQ(to->GetColumn(1)->Get(0), -32768.0f);
    EXPECT_EQ(to->GetColumn(2)->Get(0), 0.0f);
    EXPECT_EQ(to->GetColumn(2)->Get(2), -2.5f);
    EXPECT_TRUE(std::isnan(to->GetColumn(2)->Get(1)));
    EXPECT_EQ(Text(to, 0, 3), L"hello");
    EXPECT_EQ(Text(to, 2, 3), L"x");
    to->GetColumn(5)->Get(0, &kept);
    EXPECT_EQ(kept, cGUID(0, 0xAA));  // GUIDs are not part of the stream
    // Reading must leave the columns belonging to the table that was read into.
    EXPECT_EQ(to->GetColumn(0)->GetOwner(), to);
}

TEST_F(gcTableTemplateTest, StreamsOfAnotherShapeReadFalseAndChangeNothing) {
    gcTableTemplate* good = Table(1, {.columns = {ByteColumn({1, 2}), ShortColumn({3, 4})}, .rows = 2});
    const struct {
        const char* what;
        TableData data;
    } cases[] = {
        {"slot count", {.columns = {ByteColumn({1, 2}), ShortColumn({3, 4}), ByteColumn({})}, .rows = 2}},
        {"presence bit", {.columns = {ByteColumn({1, 2}), std::nullopt}, .rows = 2}},
        {"cell count", {.columns = {ByteColumn({1, 2, 3}), ShortColumn({3, 4, 5})}, .rows = 3}},
    };
    // Numbers from 10 up keep these tables apart from the good one, which is number 1.
    unsigned int n = 10;
    for (const auto& c : cases) {
        gcTableTemplate* other = Table(n++, c.data);
        // Both ways: the other stream into the good table, the good one into the other.
        for (auto [from, into] : {std::pair{other, good}, std::pair{good, other}}) {
            const int before0 = static_cast<int>(into->GetColumn(0)->Get(0));
            // A marker value that no stream here contains. In the presence-bit case the first
            // column matches and the mismatch comes after it, so the marker survives only if
            // nothing is stored before the whole stream is accepted.
            into->GetColumn(0)->Set(0, 99.0f);
            Stream s(from);
            EXPECT_FALSE(s.ReadInto(into)) << c.what;
            EXPECT_EQ(into->GetColumn(0)->Get(0), 99.0f) << c.what;
            // The good table serves all three cases, so its cell is put back before the next
            // stream is written from it.
            into->GetColumn(0)->Set(0, static_cast<float>(before0));
        }
    }
}

TEST_F(gcTableTemplateTest, ATextLongerThanTheBufferFailsTheStream) {
    gcTableTemplate* wide = Table(1, {.columns = {StringBufferColumn(8, {Z(u"abcdefg")})}, .rows = 1});
    gcTableTemplate* narrow = Table(2, {.columns = {StringBufferColumn(4, {Z(u"ab")})}, .rows = 1});
    Stream s(wide);
    // Seven characters and the terminator need 8 places, and the narrow column has 4. The read
    // fails and does not cut the text.
    EXPECT_FALSE(s.ReadInto(narrow));
    EXPECT_EQ(Text(narrow, 0, 0), L"ab");
    Stream back(narrow);
    // The other way round the text fits, so the two buffer lengths need not be equal.
    EXPECT_TRUE(back.ReadInto(wide));
    EXPECT_EQ(Text(wide, 0, 0), L"ab");
}

TEST_F(gcTableTemplateTest, DamagedStreamsFailOrKeepTheTableConsistent) {
    gcTableTemplate* from = Table(1, {.columns = {ByteColumn({1, 2}), FloatColumn({0.5f, 1.0f}),
                                                  StringBufferColumn(4, {Z(u"abc"), Z(u"d")})},
                                      .rows = 2});
    gcTableTemplate* to = Table(2, {.columns = {ByteColumn({}), FloatColumn({}), StringBufferColumn(4, {})}, .rows = 2});
    Stream s(from);
    const int bits = s.out.GetCurrentOffset();
    // The checks that must hold after any read, whether it failed or not: two cells in each
    // column, and texts that leave room for the terminator in their buffer of 4.
    auto consistent = [&] {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(to->GetColumn(c)->GetNumCells(), 2);
        for (int r = 0; r < 2; ++r) EXPECT_LT(Text(to, r, 2).size(), 4u);
    };
    // The cut moves in whole bytes and stays below the full length, so at least one byte is
    // missing each time, and the first cut leaves an empty stream.
    for (int cut = 0; cut < bits; cut += 8) {
        EXPECT_FALSE(s.ReadInto(to, cut)) << cut;
        consistent();
    }
    for (int bit = 0; bit < bits; ++bit) {
        // Writing a fresh stream for each bit means that exactly one bit is wrong at a time.
        Stream flipped(from);
        flipped.buffer[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        // The outcome is left unchecked because a flipped bit inside a cell's value still makes a
        // readable stream.
        flipped.ReadInto(to);
        consistent();
    }
}

TEST_F(gcTableTemplateTest, ProfilesStreamTheirTableCopies) {
    gcTableTemplate* a = Table(1, {.columns = {ByteColumn({1, 2})}, .rows = 2});
    gcTableTemplate* b = Table(2, {.columns = {ShortColumn({-5})}, .rows = 1});
    gcGameSettings settings(nullptr);
    // SetSize fills both slots with a, and the next line puts b in the second. The saved-game list
    // below is built the same way.
    ASSERT_TRUE(settings.m_profileTables.SetSize(2, cHandleT<gcTableTemplate>(a)));
    settings.m_profileTables[1] = b;
    ASSERT_TRUE(settings.m_saveGameTables.SetSize(2, cHandleT<gcTableTemplate>(b)));
    settings.m_saveGameTables[1] = nullptr;  // a table that does not resolve: no copy
    gcProfile* saved = static_cast<gcProfile*>(gcProfile::New(&objects, &settings));
    gcProfile* loaded = static_cast<gcProfile*>(gcProfile::New(&objects, &settings));
    // Both profiles need their copies before any streaming, since a stream is read into tables
    // that already have the matching shape.
    saved->ResetTables();
    loaded->ResetTables();
    ASSERT_EQ(saved->GetNumTables(), 2);
    // The second argument picks the saved-game list, whose second slot has no table to copy.
    EXPECT_EQ(saved->GetTable(1, true), nullptr);
    EXPECT_EQ(saved->FindTable(b), saved->GetTable(1));  // the profile's tables come first
    // A profile's copy carries the GUID of the game's table, unlike a plain assignment between
    // tables, which leaves the target's own.
    EXPECT_EQ(saved->GetTable(0)->GetGUID(), a->GetGUID());
    saved->GetTable(0)->GetColumn(0)->Set(1, 77.0f);
    // The first saved-game copy is made from b, so this changes a cell that held -5.
    saved->GetTable(0, true)->GetColumn(0)->Set(0, 12.0f);

    unsigned char buffer[256] = {};
    cOutStream out(buffer, sizeof buffer, false);
    // The two parts lie one after the other in a single stream, so the reads below must follow the
    // same order, profile part first.
    saved->WriteTables(out);
    saved->WriteTables(out, true);
    cInStream in(buffer, sizeof buffer);
    EXPECT_TRUE(loaded->ReadTables(in));
    EXPECT_TRUE(loaded->ReadTables(in, true));
    EXPECT_EQ(loaded->GetTable(0)->GetColumn(0)->Get(1), 77.0f);
    EXPECT_EQ(loaded->GetTable(0, true)->GetColumn(0)->Get(0), 12.0f);
    EXPECT_EQ(a->GetColumn(0)->Get(1), 2.0f);  // the game's table keeps its cells
    // A reset keeps the copies (same GUIDs) and assigns them afresh.
    gcTableTemplate* copy = loaded->GetTable(0);
    loaded->ResetTables();
    EXPECT_EQ(loaded->GetTable(0), copy);
    // The 77 that was read from the stream is gone, and the cell again holds the value of the
    // game's table.
    EXPECT_EQ(copy->GetColumn(0)->Get(1), 2.0f);
    // The profile part's stream does not fit the saved-game copies.
    cInStream wrong(buffer, sizeof buffer);
    // A new reader starts at the profile part, where the first table has two byte cells, while the
    // first saved-game copy has a single short cell.
    EXPECT_FALSE(loaded->ReadTables(wrong, true));
    // The reset above brought back b's -5 in place of the 12, and the failed read left it there.
    EXPECT_EQ(loaded->GetTable(0, true)->GetColumn(0)->Get(0), -5.0f);
    // The profiles were made with the local settings object, so they are deleted while it still
    // exists.
    delete saved;
    delete loaded;
}

}  // namespace
}  // namespace tabletest
