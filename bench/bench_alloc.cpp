// Allocation churn of a mixed size profile through the boundary-tag heap, the bump
// allocator and the host malloc, side by side so the ratios read off one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/cDynamicMemAllocator.h"
#include "core/cMemAllocator.h"

namespace {

constexpr int kSequence = 4096;  // fixed pseudo-random sequence, replayed
constexpr int kWindow = 1024;    // live blocks kept while churning

struct Profile {
    unsigned int size[kSequence];
    int slot[kSequence];

    Profile() {
        uint32_t x = 0x2545F491u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        for (int i = 0; i < kSequence; ++i) {
            // Roughly log-uniform from 16 bytes to 4 KB: pick a power-of-two band, then a size in it.
            unsigned int hi = 16u << (next() % 9);
            unsigned int lo = hi / 2 < 16 ? 16 : hi / 2;
            size[i] = lo + next() % (hi - lo + 1);
            slot[i] = static_cast<int>(next() % kWindow);
        }
    }
};

const Profile& GetProfile() {
    static Profile p;
    return p;
}

template <typename Alloc, typename Release>
void Churn(benchmark::State& state, Alloc alloc, Release release) {
    const Profile& prof = GetProfile();
    std::vector<void*> live(kWindow, nullptr);
    for (int i = 0; i < kWindow; ++i) {
        live[i] = alloc(prof.size[i]);
        static_cast<char*>(live[i])[0] = 1;
    }
    int k = 0;
    for (auto _ : state) {
        int s = prof.slot[k];
        release(live[s]);
        void* p = alloc(prof.size[k]);
        static_cast<char*>(p)[0] = static_cast<char>(k);
        live[s] = p;
        k = (k + 1) & (kSequence - 1);
    }
    for (void* p : live) release(p);
    benchmark::DoNotOptimize(live.data());
    state.SetItemsProcessed(state.iterations());
}

void BM_DynamicHeapChurn(benchmark::State& state) {
    const int alignment = static_cast<int>(state.range(0));
    cDynamicMemAllocator heap("Bench", 16u << 20, 0, 1.0f, nullptr);
    Churn(
        state, [&](unsigned int n) { return heap.Malloc(n, alignment, "bench", 0); },
        [&](void* p) { heap.Free(p); });
}
BENCHMARK(BM_DynamicHeapChurn)->Name("heap churn/engine")->ArgName("align")->Arg(4)->Arg(16);

// The host's blocks are 16-aligned whatever is asked, so one run serves both alignments.
void BM_HostMallocChurn(benchmark::State& state) {
    Churn(
        state, [](unsigned int n) { return malloc(n); }, [](void* p) { free(p); });
}
BENCHMARK(BM_HostMallocChurn)->Name("heap churn/peer glibc malloc")->ArgName("align")->Arg(4)->Arg(16);

// The bump allocator never frees: allocate only, rewinding when the range is used up.
void BM_FastAllocator(benchmark::State& state) {
    const Profile& prof = GetProfile();
    cFastMemAllocator fast("Bench", 4u << 20, 0x40, nullptr);
    int k = 0;
    for (auto _ : state) {
        void* p = fast.Malloc(prof.size[k], 4, "bench", 0);
        if (!p) {
            fast.Reset();
            p = fast.Malloc(prof.size[k], 4, "bench", 0);
        }
        static_cast<char*>(p)[0] = static_cast<char>(k);
        k = (k + 1) & (kSequence - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FastAllocator)->Name("bump allocation/engine");

}  // namespace
