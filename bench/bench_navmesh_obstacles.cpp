// Obstacles on the navigation mesh: 100 box obstacles cut into a floor of 10,000
// triangles (a 50 x 100 grid of half-unit squares) and taken out again, timed per
// obstacle, then 1,000 seeded path searches over the floor with the obstacles in it
// and after they are gone. No peer does this job the same way (Detour's obstacles
// rebuild whole tiles), so the figures stand alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "bench/BenchRepeats.h"
#include "core/cFactory.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "navigation/eNavMesh.h"
#include "platform/eConfigBase.h"

namespace {

constexpr int kColumns = 100, kRows = 50;
constexpr float kCell = 0.5f;
constexpr int kObstacles = 100;  // on a 10 x 10 lattice
constexpr int kSearches = 1000;
constexpr float kRadius = 0.1f;

// A region's data set in slot 0.
class BenchRegion : public cFactory {
public:
    BenchRegion() : cFactory(nullptr) { SetReferenceMask(4u << 20); }
    void AssignCopy(const cBase*) override {}
};

// What an obstacle's handle names.
class BenchObstacle : public cObject {
    cDECLARE_TYPE(BenchObstacle)
    explicit BenchObstacle(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase*) override {}
};

}  // namespace

cDEFINE_TYPE(BenchObstacle, cObject, 0x7E5AB001u, "Bench Obstacle", nullptr, nullptr, 4, 0);

namespace {

struct Floor {
    cDynamicMemPool objects{"BenchObstacles", 1u << 16, cMemAllocator::kTolerateFailure, 1.0f};
    eConfigBase config{nullptr};
    BenchRegion region;
    eNavMesh mesh{&region};
    std::vector<cHandle> handles;
    std::vector<mBox> boxes;
    std::vector<std::pair<mVec3, mVec3>> pairs;
    bool placed = false;

    Floor() {
        config.nNavMeshPoolSize = 32 << 20;
        config.fNavMeshTolerance = 0.1f;
        eConfigBase::s_pInstance = &config;
        if (!eNavMesh::Initialize()) abort();
        Rebuild();
        // Boxes 1.3 x 0.9 whose corners fall inside floor triangles and on their edges.
        for (int n = 0; n < kObstacles; ++n) {
            cObject* o = static_cast<cObject*>(BenchObstacle::New(&objects, &region));
            o->SetGUID(cGUID(0xBE0C4u, static_cast<uint32_t>(n + 1)));
            if (!cManager::Add(o)) abort();
            handles.emplace_back(o);
            const float x = 2.2f + 5.0f * static_cast<float>(n % 10), y = 1.1f + 2.5f * static_cast<float>(n / 10);
            boxes.emplace_back(mVec3(x, y, 0.0f), mVec3(x + 1.3f, y + 0.9f, 1.0f));
        }
        std::mt19937 rng(20261214u);
        std::uniform_real_distribution<float> px(0.05f, kColumns * kCell - 0.05f), py(0.05f, kRows * kCell - 0.05f);
        auto free = [&](const mVec3& p) {
            for (const mBox& b : boxes)
                if (p.x > b.min.x - 0.3f && p.x < b.max.x + 0.3f && p.y > b.min.y - 0.3f && p.y < b.max.y + 0.3f)
                    return false;
            return true;
        };
        while (static_cast<int>(pairs.size()) < kSearches) {
            mVec3 a(px(rng), py(rng), 0.0f), b(px(rng), py(rng), 0.0f);
            if (free(a) && free(b)) pairs.emplace_back(a, b);
        }
    }
    // The whole floor again: simplification after a change merges flat ground, so
    // each timed pass starts from the full 10,000 triangles.
    void Rebuild() {
        mesh.RemoveAll();
        const unsigned char id = mesh.GetId();
        eNavMesh::eContainer& w = *eNavMesh::s_dataWalkable;
        for (int j = 0; j < kRows; ++j)
            for (int i = 0; i < kColumns; ++i) {
                const float x0 = i * kCell, y0 = j * kCell, x1 = x0 + kCell, y1 = y0 + kCell;
                if (!w.AddTri(mVec3(x0, y0, 0), mVec3(x1, y0, 0), mVec3(x1, y1, 0), id, 0.0f)) abort();
                if (!w.AddTri(mVec3(x0, y0, 0), mVec3(x1, y1, 0), mVec3(x0, y1, 0), id, 0.0f)) abort();
            }
        placed = false;
    }
    void Insert() {
        for (int n = 0; n < kObstacles; ++n)
            mesh.AddBox(boxes[n], mOCS::Identity(), true, handles[n], false, mesh.GetId());
        placed = true;
    }
    void Remove() {
        for (const cHandle& h : handles) eNavMesh::RemoveDynamicObject(h);
        placed = false;
    }
};

Floor& GetFloor() {
    static Floor f;
    return f;
}

// Each iteration puts the obstacles in and takes them out again; only the phase
// named is timed.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// From the whole floor, the insertion of every obstacle, or their removal after
// an untimed insertion.
void TimePhase(benchmark::State& state, bool removal) {
    Floor& f = GetFloor();
    double seconds = 0.0;
    int before = 0;
    for (auto _ : state) {
        f.Rebuild();
        if (removal) f.Insert();
        before = eNavMesh::s_dataWalkable->GetNumTris();
        const auto start = std::chrono::steady_clock::now();
        if (removal)
            f.Remove();
        else
            f.Insert();
        const double s = Seconds(start);
        state.SetIterationTime(s);
        seconds += s;
    }
    state.SetItemsProcessed(state.iterations() * kObstacles);
    state.counters["us per obstacle"] = 1e6 * seconds / (static_cast<double>(state.iterations()) * kObstacles);
    state.counters["triangles before"] = before;
    state.counters["triangles after"] = eNavMesh::s_dataWalkable->GetNumTris();
    state.counters["failures"] = eNavMesh::s_bFailure;
}
void BM_Insert(benchmark::State& state) { TimePhase(state, false); }
BENCHMARK(BM_Insert)
    ->Name("insert 100 box obstacles on 10k triangles")
    ->UseManualTime()
    ->Iterations(bench::IterationsShare(10))
    ->Unit(benchmark::kMicrosecond);
void BM_Remove(benchmark::State& state) { TimePhase(state, true); }
BENCHMARK(BM_Remove)
    ->Name("remove 100 box obstacles from 10k triangles")
    ->UseManualTime()
    ->Iterations(bench::IterationsShare(10))
    ->Unit(benchmark::kMicrosecond);

void Search(benchmark::State& state, bool withObstacles) {
    Floor& f = GetFloor();
    f.Rebuild();
    f.Insert();
    if (!withObstacles) f.Remove();
    state.counters["triangles"] = eNavMesh::s_dataWalkable->GetNumTris();
    int reached = 0;
    for (auto _ : state) {
        reached = 0;
        for (const auto& p : f.pairs) {
            float length = 0.0f;
            reached += eNavMesh::FindPath(p.first, p.second, 1.0f, kRadius, nullptr, &length, false);
            benchmark::DoNotOptimize(length);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSearches);
    state.counters["reached"] = reached;
}
void BM_SearchWithObstacles(benchmark::State& state) { Search(state, true); }
BENCHMARK(BM_SearchWithObstacles)->Name("search 10k triangles with 100 obstacles")->Unit(benchmark::kMillisecond);
void BM_SearchAfterRemoval(benchmark::State& state) { Search(state, false); }
BENCHMARK(BM_SearchAfterRemoval)->Name("search 10k triangles after the obstacles left")->Unit(benchmark::kMillisecond);

}  // namespace
