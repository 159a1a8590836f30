// cSet beside std::set: insert, find and erase of random and sorted int keys,
// with nodes from a dynamic pool, from the host heap and from a fixed node pool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "bench/BenchRepeats.h"
#include "core/cFixedSizeAllocator.h"
#include "core/cMemPool.h"
#include "core/cMemPoolAllocator.h"
#include "core/cSet.h"

namespace {

constexpr int kMaxKeys = 1 << 17;  // the fixed node pool runs up to 100,000 keys

// Big enough for a million nodes with their heap tags.
cDynamicMemPool g_benchPool("BenchSet", 56u << 20, 0, 1.0f);
using PoolAlloc = cMemPoolAllocator<g_benchPool>;

// The host heap, to tell the tree's own cost from its allocator's.
class MallocAlloc {
public:
    void* Alloc(int size, int) { return std::malloc(static_cast<size_t>(size)); }
    void Free(void* p) { std::free(p); }
};

struct StdSet {
    std::set<int> s;
    void Insert(int k) { s.insert(k); }
    bool Find(int k) const { return s.find(k) != s.end(); }
    void Erase(int k) { s.erase(k); }
    void Clear() { s.clear(); }
    int Size() const { return static_cast<int>(s.size()); }
};

template <typename Alloc>
struct EngineSet {
    cSet<int, Alloc> s;
    void Insert(int k) { s.Add(k); }
    bool Find(int k) const { return s.FindNode(k) != nullptr; }
    void Erase(int k) { s.Remove(k); }
    void Clear() { s.RemoveAll(); }
    int Size() const { return s.GetSize(); }
};

using PoolSet = EngineSet<PoolAlloc>;
using MallocSet = EngineSet<MallocAlloc>;
// The node pool lives inside the set, so the set itself goes on the heap.
using FixedSet = EngineSet<cFixedSizeAllocator<cRedBlackTreeNode<int>, kMaxKeys>>;

enum Order { kRandom = 0, kSorted = 1 };

std::vector<int> Keys(int n, int order) {
    std::vector<int> keys(static_cast<size_t>(n));
    std::iota(keys.begin(), keys.end(), 0);
    if (order == kRandom) std::shuffle(keys.begin(), keys.end(), std::mt19937(12345));
    return keys;
}

template <typename Set>
void BM_Insert(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<int> keys = Keys(n, static_cast<int>(state.range(1)));
    auto set = std::make_unique<Set>();
    for (auto _ : state) {
        state.PauseTiming();
        set->Clear();
        state.ResumeTiming();
        for (int k : keys) set->Insert(k);
    }
    if (set->Size() != n) state.SkipWithError("not every key went in");
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Set>
void BM_Find(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<int> keys = Keys(n, static_cast<int>(state.range(1)));
    auto set = std::make_unique<Set>();
    for (int k : keys) set->Insert(k);
    // Look up in another random order, so the lookups do not retrace the inserts.
    std::vector<int> probes = keys;
    if (state.range(1) == kRandom) std::shuffle(probes.begin(), probes.end(), std::mt19937(777));
    for (auto _ : state) {
        int found = 0;
        for (int k : probes) found += set->Find(k);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename Set>
void BM_Erase(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<int> keys = Keys(n, static_cast<int>(state.range(1)));
    std::vector<int> victims = keys;
    if (state.range(1) == kRandom) std::shuffle(victims.begin(), victims.end(), std::mt19937(999));
    auto set = std::make_unique<Set>();
    for (auto _ : state) {
        state.PauseTiming();
        set->Clear();
        for (int k : keys) set->Insert(k);
        state.ResumeTiming();
        for (int k : victims) set->Erase(k);
    }
    if (set->Size() != 0) state.SkipWithError("not every key came out");
    state.SetItemsProcessed(state.iterations() * n);
}

// Random keys at 1,000 and 100,000, sorted keys at 100,000; the pool-node set and
// std::set also at a million (emptying a pool-node set in any order takes time in
// proportion to its size). Short minimum times keep the program within a minute:
// a million keys still give one timed run, of a second or more, long enough to
// ride out a burst of other work, so it runs once where scripts/bench.sh repeats
// the rest.
void Named(benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "sorted"});
    b->MinTime(bench::MinTimeShare(0.2));
}
void SmallSizes(benchmark::internal::Benchmark* b) {
    b->Args({1000, kRandom});
    b->Args({100000, kRandom});
    b->Args({100000, kSorted});
    Named(b);
}
void Million(benchmark::internal::Benchmark* b) {
    b->Args({1000000, kRandom});
    Named(b);
    b->Repetitions(1);
}

#define SET_BENCH(fn, work)                                                                     \
    BENCHMARK_TEMPLATE(fn, PoolSet)->Name(work "/engine pool nodes")->Apply(SmallSizes);        \
    BENCHMARK_TEMPLATE(fn, PoolSet)->Name(work "/engine pool nodes")->Apply(Million);           \
    BENCHMARK_TEMPLATE(fn, MallocSet)->Name(work "/engine host-heap nodes")->Apply(SmallSizes); \
    BENCHMARK_TEMPLATE(fn, FixedSet)->Name(work "/engine fixed node pool")->Apply(SmallSizes);  \
    BENCHMARK_TEMPLATE(fn, StdSet)->Name(work "/peer std::set")->Apply(SmallSizes);             \
    BENCHMARK_TEMPLATE(fn, StdSet)->Name(work "/peer std::set")->Apply(Million);

SET_BENCH(BM_Insert, "set insert")
SET_BENCH(BM_Find, "set find")
SET_BENCH(BM_Erase, "set erase")

}  // namespace
