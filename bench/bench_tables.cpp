// Data tables: a query of 10,000 rows by two keys (a byte column with many equal
// values, then a float column descending), without and with a comparison event that
// answers the column's own comparison; and the sort a query runs beside
// std::stable_sort on the same rows and predicate (the standard one as a reference).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/cEnumeration.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "script/gcEvent.h"
#include "script/gcTableTemplate.h"
#include "script/gcValNumber.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/ScriptWriter.h"

namespace {

// The table's size, the index arrays that get sorted and the expected result count all use this
// figure, so they change together.
constexpr int kRows = 10000;

// Each benchmark function builds its own instance, so the setup cost stays outside the timed loop.
// pool is declared ahead of the pointers and built before the constructor body, which allocates
// from it.
struct Rows {
    Rows() : columns(nullptr), directions(nullptr) {
        names = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
        names->SetGUID(cGUID(0xBE7A0001u, 1));
        cManager::Add(names);
        // One entry for each of the two columns set below.
        names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        table = static_cast<gcTableTemplate*>(gcTableTemplate::New(&pool, nullptr));
        table->SetColumnNames(names);
        table->Reset(&pool, false);
        table->SetColumn(0, static_cast<gcTableColumn*>(gcTableColumnByte::New(&pool, table)));
        table->SetColumn(1, static_cast<gcTableColumn*>(gcTableColumnFloat::New(&pool, table)));
        table->SetNumRows(kRows);
        // The fixed seed gives every instance the same rows, and unsigned overflow simply wraps.
        // Column 0 holds 0 to 15 and column 1 holds 0 to 499.5 in steps of 0.5. The first step
        // makes x 3554416254, so row 0 gets 12 and 438 * 0.5 = 219.
        unsigned int x = 12345;
        for (int r = 0; r < kRows; ++r) {
            x = x * 1103515245u + 12345u;
            table->GetColumn(0)->Set(r, static_cast<float>((x >> 16) % 16));
            table->GetColumn(1)->Set(r, static_cast<float>((x >> 8) % 1000) * 0.5f);
        }
        // The query takes its keys as two parallel arrays: column 0 pairs with direction 1
        // (ascending), column 1 with direction -1 (descending).
        columns.Add(new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 0.0f));
        columns.Add(new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 1.0f));
        directions.Add(new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 1.0f));
        directions.Add(new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, -1.0f));
        // The comparison event returns parameter 3, the column's own answer.
        disc.Write("compare.dat", fixture::EventFile(2, {fixture::Return(fixture::Param(3))}));
        compare = static_cast<gcEvent*>(gcEvent::New(&pool, nullptr));
        cFile file;
        // ok stays false unless the file both opens and reads; Query checks it after timing.
        ok = file.Open("compare.dat") && compare->Read(file, &pool);
        file.Close(true);
        // Created but never read from a file; Query passes it wherever no event is wanted.
        none = static_cast<gcEvent*>(gcEvent::New(&pool, nullptr));
    }
    // This body runs before the members are destroyed, so what was allocated from pool is released
    // while pool still exists. names goes last because the table was given it.
    ~Rows() {
        columns.RemoveAll();
        directions.RemoveAll();
        delete compare;
        delete none;
        delete table;
        delete names;
    }
    // Ascending by column 0, ties descending by column 1.
    bool Sorted() const {
        // Comparing neighbours is enough, since the order is transitive. Neighbours (3, 10.0) then
        // (3, 12.5) fail because ties must descend; rows equal in both columns pass in either
        // order.
        const gcTableColumn* a = table->GetColumn(0);
        const gcTableColumn* b = table->GetColumn(1);
        for (int i = 1; i < table->GetResultCount(); ++i) {
            const int p = table->GetRowOrder()[i - 1], q = table->GetRowOrder()[i];
            if (a->Get(p) > a->Get(q) || (a->Get(p) == a->Get(q) && b->Get(p) < b->Get(q))) return false;
        }
        return table->GetResultCount() == kRows;
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"BenchTables", 1u << 20, 0, 1.0f};
    cEnumeration* names = nullptr;
    gcTableTemplate* table = nullptr;
    cBaseArrayT<gcValue> columns, directions;
    gcEvent* compare = nullptr;
    gcEvent* none = nullptr;
    bool ok = false;
};

void Query(benchmark::State& state, bool withEvent) {
    Rows rows;
    for (auto _ : state) {
        // Made afresh in each pass, so their construction is part of the measured time.
        gcEventParams params;
        gcEventStackData data;
        rows.table->Query(rows.columns, rows.directions, *rows.none, *rows.none, withEvent ? *rows.compare : *rows.none,
                          params, data);
        benchmark::ClobberMemory();
    }
    // Checked once, on the order the last pass left in the table, so the check costs the timing
    // nothing.
    if (!rows.ok || !rows.Sorted()) state.SkipWithError("the query did not sort the rows");
}

void BM_QueryTwoKeys(benchmark::State& state) { Query(state, false); }
void BM_QueryTwoKeysCompareEvent(benchmark::State& state) { Query(state, true); }

// The predicate a query builds, over the same table.
template <bool kStd>
void Sort(benchmark::State& state) {
    Rows rows;
    gcTableTemplateRowCompare compare;
    compare.table = rows.table;
    compare.keyCount = 2;
    compare.keyColumns[1] = 1;
    compare.keyDirections[0] = 1;
    compare.keyDirections[1] = -1;
    std::vector<int> order(kRows);
    for (auto _ : state) {
        // Refilled in each pass, or later passes would sort rows already in order. Both variants
        // pay for this equally.
        for (int i = 0; i < kRows; ++i) order[static_cast<size_t>(i)] = i;
        // Unused in the engine's instantiation, which hands compare over directly.
        [[maybe_unused]] auto less = [&compare](int a, int b) { return compare(a, b); };
        if constexpr (kStd)
            std::stable_sort(order.begin(), order.end(), less);
        else
            gcTableTemplate::SortRows(order.data(), kRows, compare);
        benchmark::DoNotOptimize(order.data());
    }
    // A stable sort has exactly one right answer, so whole vectors can be compared: if rows 7 and
    // 40 have equal keys, 7 must still come first.
    if constexpr (!kStd) {
        std::vector<int> expected(kRows);
        for (int i = 0; i < kRows; ++i) expected[static_cast<size_t>(i)] = i;
        std::stable_sort(expected.begin(), expected.end(), [&compare](int a, int b) { return compare(a, b); });
        if (order != expected) state.SkipWithError("the engine's order is not the stable order");
    }
}

void BM_SortEngineStable(benchmark::State& state) { Sort<false>(state); }
void BM_SortStdStable(benchmark::State& state) { Sort<true>(state); }

}  // namespace

BENCHMARK(BM_QueryTwoKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryTwoKeysCompareEvent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortEngineStable)->Name("stable sort of 10k rows/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStdStable)->Name("stable sort of 10k rows/peer std::stable_sort")->Unit(benchmark::kMillisecond);
