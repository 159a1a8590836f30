// Casts over 10,000 triangles: a ray against a triangle array and an indexed mesh,
// and a swept sphere against every triangle, the brute-force inner loops that the
// collision trees feed with their leaves.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "math/mCollideInfo.h"
#include "math/mCollideHit.h"
#include "math/mRay.h"
#include "math/mSphere.h"
#include "math/mTriangle.h"

namespace {

constexpr int kTriangles = 10000;
constexpr int kQueries = 64;

// Triangles of about 2 units scattered through a 100-unit cube, with rays and moves
// through the middle of it, so that casts hit a few triangles and pass most.
struct Scene {
    std::vector<mTriangle> tris;
    std::vector<mVec3> verts;
    std::vector<unsigned short> indices;
    std::vector<mRay> rays;
    std::vector<mSphere> spheres;
    std::vector<mCollideInfo> moves;
};

const Scene& Data() {
    static const Scene s_scene = [] {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> at(-50.0f, 50.0f), off(-1.5f, 1.5f);
        std::normal_distribution<float> g;
        auto dir = [&] {
            mVec3 d;
            do d.Set(g(rng), g(rng), g(rng));
            while (d.Normalize() == 0.0f);
            return d;
        };
        Scene s;
        s.tris.reserve(kTriangles);
        for (int i = 0; i < kTriangles; ++i) {
            const mVec3 c(at(rng), at(rng), at(rng));
            mTriangle t(c + mVec3(off(rng), off(rng), off(rng)), c + mVec3(off(rng), off(rng), off(rng)),
                        c + mVec3(off(rng), off(rng), off(rng)), mTriangle::kFlagAll);
            t.ComputePlane();
            s.tris.push_back(t);
        }
        // The same triangles as an indexed mesh: 30,000 vertices still fit 16-bit indices.
        for (int i = 0; i < kTriangles; ++i) {
            const int base = static_cast<int>(s.verts.size());
            s.verts.push_back(s.tris[i].V0);
            s.verts.push_back(s.tris[i].V1);
            s.verts.push_back(s.tris[i].V2);
            for (int k = 0; k < 3; ++k) s.indices.push_back(static_cast<unsigned short>(base + k));
        }
        for (int i = 0; i < kQueries; ++i) {
            mRay r;
            r.start.Set(at(rng) * 0.5f, at(rng) * 0.5f, -60.0f);
            r.dir = dir();
            if (r.dir.z < 0.0f) r.dir.z = -r.dir.z;
            r.length = -1.0f;
            s.rays.push_back(r);
            const mVec3 c(at(rng), at(rng), at(rng));
            s.spheres.emplace_back(c, 0.5f);
            mCollideInfo m;
            m.start = c;
            m.dir = dir();
            m.length = 5.0f;
            m.end = c + m.dir * m.length;
            s.moves.push_back(m);
        }
        return s;
    }();
    return s_scene;
}

void BM_RayTriangleArray(benchmark::State& state) {
    const Scene& s = Data();
    int q = 0, hits = 0;
    for (auto _ : state) {
        mRayTriHit h;
        hits += s.rays[q].Intersect(s.tris.data(), kTriangles, true, &h);
        benchmark::DoNotOptimize(h);
        q = (q + 1) % kQueries;
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
    state.counters["hit%"] = 100.0 * hits / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RayTriangleArray);

void BM_RayIndexedMesh(benchmark::State& state) {
    const Scene& s = Data();
    const int count = static_cast<int>(s.indices.size() / 3);
    int q = 0;
    for (auto _ : state) {
        mRayTriHit h;
        benchmark::DoNotOptimize(s.rays[q].Intersect(s.verts.data(), s.indices.data(), count, true, &h));
        benchmark::DoNotOptimize(h);
        q = (q + 1) % kQueries;
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RayIndexedMesh);

void BM_SweptSphereTriangles(benchmark::State& state) {
    const Scene& s = Data();
    int q = 0, hits = 0;
    for (auto _ : state) {
        // The nearest first contact over all triangles, as a narrow phase keeps it.
        mCollideHit best;
        best.distance = s.moves[q].length;
        bool any = false;
        for (const mTriangle& t : s.tris) {
            mCollideHit h;
            mTriangle::mTriColPos at;
            if (s.spheres[q].Collide(s.moves[q], t, &h, &at) && h.distance < best.distance) {
                best = h;
                any = true;
            }
        }
        hits += any;
        benchmark::DoNotOptimize(best);
        q = (q + 1) % kQueries;
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
    state.counters["hit%"] = 100.0 * hits / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SweptSphereTriangles);

}  // namespace
