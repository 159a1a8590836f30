// Local edits of a walkable floor of 10,082 triangles (71 x 71 squares of 1.0):
// 100 seeded segments cut into single triangles (classification, splits or vertex
// moves, constrained Delaunay flips), and the release of those 100 constraints
// followed by the simplification that collapses their vertices again. No peer
// library edits a triangulation in place this way (Detour rebuilds whole tiles).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>

#include "navigation/eNavMesh.h"
#include "platform/eConfigBase.h"

namespace {

constexpr int kCells = 71;
constexpr int kCuts = 100;

struct Module {
    eConfigBase config{nullptr};
    Module() {
        config.nNavMeshPoolSize = 32 << 20;
        config.fNavMeshTolerance = 0.1f;
        eConfigBase::s_pInstance = &config;
        if (!eNavMesh::Initialize()) abort();
    }
};

// A function-local static, so the module is set up once however many benchmarks call this.
void Init() { static Module m; }

// Splits each square along its diagonal: the first gives (0,0), (1,0), (1,1) and (0,0), (1,1),
// (0,1), for 71 * 71 * 2 = 10,082 triangles. Whole-number coordinates this small are exact in
// float, so neighbouring squares name identical corners.
std::unique_ptr<eNavMesh::eContainer> MakeFloor() {
    auto c = std::make_unique<eNavMesh::eContainer>();
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            const float x0 = static_cast<float>(i), y0 = static_cast<float>(j);
            c->AddTri({x0, y0, 0}, {x0 + 1, y0, 0}, {x0 + 1, y0 + 1, 0}, 4, 0.0f);
            c->AddTri({x0, y0, 0}, {x0 + 1, y0 + 1, 0}, {x0, y0 + 1, 0}, 4, 0.0f);
        }
    return c;
}

// Each cut joins a seeded point to another inside the triangle under it.
void Cut(eNavMesh::eContainer* c, unsigned int seed) {
    std::mt19937 rng(seed);
    // Half a unit is kept clear of the border so that FindTri has ground under the point.
    std::uniform_real_distribution<float> coord(0.5f, kCells - 0.5f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n = 0; n < kCuts; ++n) {
        const mVec3 a(coord(rng), coord(rng), 0);
        // Looked up afresh for every cut, because earlier cuts may have split or flipped the
        // triangles.
        eNavMesh::eTri* w = eNavMesh::FindTri(a, 1.0f, c, nullptr);
        if (!w) abort();
        eNavMesh::eVert* v[3];
        w->GetVerts(v);
        float s = unit(rng), t = unit(rng);
        // Folds the unit square onto the triangle, keeping the weights non-negative: s = 0.8, t =
        // 0.6 become 0.2 and 0.4, leaving 0.4 for the first vertex, where the unfolded pair would
        // leave -0.4.
        if (s + t > 1.0f) {
            s = 1.0f - s;
            t = 1.0f - t;
        }
        mVec3 b;
        b.AddScaled(v[0]->position, 1.0f - s - t, v[1]->position, s, v[2]->position, t);
        eNavMesh::eRawEdge seg;
        // Both ends are classified against w before Tessellate changes it.
        const unsigned int ca = eNavMesh::TessellateClassify(w, a, &seg.a);
        const unsigned int cb = eNavMesh::TessellateClassify(w, b, &seg.b);
        eNavMesh::Tessellate(w, seg, ca, cb, c, false, cHandle(), nullptr);
    }
}

void Release(eNavMesh::eContainer* c) {
    eNavMesh::eEdgeSet affected;
    for (auto it = c->GetEdges().First(); it; ++it) {
        eNavMesh::eEdge* e = *it;
        if (!e->IsConstrained()) continue;
        e->SetConstrained(false);
        e->SetConstrainedStatic(false);
        // Gathers the edges around both ends of a released constraint, as those vertices may now
        // collapse. An edge is chained at both its vertices, so GetNext is told which one to
        // follow.
        for (eNavMesh::eVert* v : e->verts)
            for (eNavMesh::eEdge* f = v->firstEdge; f; f = f->GetNext(v)) affected.Add(f);
    }
    eNavMesh::eEdgeList list;
    // Runs after the walk over the edges, since collapsing can remove edges the iterator stands
    // on.
    eNavMesh::Simplify(c, &affected, 0.0f, &list);
}

void BM_Cut(benchmark::State& state) {
    Init();
    unsigned int seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = MakeFloor();
        state.ResumeTiming();
        Cut(c.get(), seed++);
        // The floor is freed while timing is paused; left to the end of the scope, its destructor
        // would be timed.
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCuts);
    if (eNavMesh::s_bFailure) state.SkipWithError("a cut failed");
}
BENCHMARK(BM_Cut)->Name("cut 100 segments into 10k triangles")->Iterations(5)->Unit(benchmark::kMicrosecond);

void BM_ReleaseAndSimplify(benchmark::State& state) {
    Init();
    unsigned int seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = MakeFloor();
        // Same seeds as BM_Cut, 1 to 5, so the constraints released are the ones cut there.
        Cut(c.get(), seed++);
        state.ResumeTiming();
        Release(c.get());
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCuts);
    if (eNavMesh::s_bFailure) state.SkipWithError("a collapse failed");
}
BENCHMARK(BM_ReleaseAndSimplify)
    ->Name("release and simplify 100 segments in 10k triangles")
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
