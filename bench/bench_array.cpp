// Array growth beside std::vector: appending one element at a time (exact
// reallocation makes cArray quadratic there), and sizing once then filling, the
// way data readers use it.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cArray.h"
#include "core/cMemPool.h"
#include "core/cVector.h"

namespace {

// Each benchmark makes a fresh container in every iteration, fills it with n ints and destroys it,
// so allocation and release are part of the figure. The append group grows one element at a time;
// the other group sizes once and then writes through a raw pointer. Holder exists to put a cArray
// inside pool memory, where BenchPool supplies the pool and the object is built and torn down by
// hand. The registrations at the end give both members of a group the same sizes, so their rows
// compare directly.
struct Holder {
    cArray<int> a;
};

cMemPool* BenchPool() {
    // Made on first use and shared by the pool benchmarks. The largest fill, 1,000,000 ints, takes
    // about 4 MB of its 16 MB.
    static cDynamicMemPool s_pool("BenchArray", 16u << 20, 0, 1.0f);
    return &s_pool;
}

void BM_cArrayAppendMainHeap(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        cArray<int> a;  // outside every pool: the main heap
        // Inserting at the current size is an append.
        for (int i = 0; i < n; ++i) a.InsertAt(a.GetSize(), i);
        // Element 0 has to exist here; the smallest n registered is 16.
        benchmark::DoNotOptimize(&a[0]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_cArrayAppendPool(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    cMemPool* pool = BenchPool();
    for (auto _ : state) {
        // The array is a member, so it lies within the pool's block, unlike the local array in the
        // benchmark above.
        Holder* h = new (pool, __FILE__, __LINE__) Holder;
        for (int i = 0; i < n; ++i) h->a.InsertAt(h->a.GetSize(), i);
        benchmark::DoNotOptimize(&h->a[0]);
        // Placement into a pool needs the two steps apart: the destructor first, while the array
        // is still intact, then the block itself goes back.
        h->~Holder();
        cMemPool::FreeToOwner(h);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_cVectorAdd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        cVector<int> v;
        for (int i = 0; i < n; ++i) v.Add(i);
        benchmark::DoNotOptimize(v.GetData());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StdVectorPushBack(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_cArraySetSizeThenFill(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    cMemPool* pool = BenchPool();
    for (auto _ : state) {
        Holder* h = new (pool, __FILE__, __LINE__) Holder;
        h->a.SetSize(n, 0);
        // Taken after the sizing, since growing could move the elements.
        int* p = &h->a[0];
        for (int i = 0; i < n; ++i) p[i] = i;
        benchmark::DoNotOptimize(p);
        h->~Holder();
        cMemPool::FreeToOwner(h);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StdVectorResizeThenFill(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> v;
        // resize writes n zeros before the loop overwrites them, so each element is written twice.
        v.resize(n, 0);
        int* p = v.data();
        for (int i = 0; i < n; ++i) p[i] = i;
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

// Runs n = 16, 64, 256, 1024 and 4096, wide enough to show how the cost per element changes with
// size.
BENCHMARK(BM_cArrayAppendMainHeap)->Name("append/engine cArray on the main heap")->ArgName("n")->RangeMultiplier(4)->Range(16, 4096);
BENCHMARK(BM_cArrayAppendPool)->Name("append/engine cArray in a pool")->ArgName("n")->RangeMultiplier(4)->Range(16, 4096);
BENCHMARK(BM_cVectorAdd)->Name("append/engine cVector")->ArgName("n")->RangeMultiplier(4)->Range(16, 4096);
BENCHMARK(BM_StdVectorPushBack)->Name("append/peer std::vector")->ArgName("n")->RangeMultiplier(4)->Range(16, 4096);
// Runs n = 1000, 4096, 65536 and 1000000: the two ends and the powers of 16 between them.
BENCHMARK(BM_cArraySetSizeThenFill)->Name("size then fill/engine cArray in a pool")->ArgName("n")->RangeMultiplier(16)->Range(1000, 1000000);
BENCHMARK(BM_StdVectorResizeThenFill)->Name("size then fill/peer std::vector")->ArgName("n")->RangeMultiplier(16)->Range(1000, 1000000);
