// The primitive collision shapes' hot queries (support points and features,
// projections, ray and sphere casts) over turned and moved frames, and the contact
// response lookup of a surface-property table of 64 properties and 2,000 pairs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollisionInfo.h"
#include "collision/eCollisionSupport.h"
#include "collision/eSphereShape.h"
#include "collision/eSurfaceProperty.h"
#include "math/mCollideInfo.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "math/mRay.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/collision/CollisionData.h"

// Engine classes carry no host RTTI, so classes derived from them here need the
// benchmark built without it too; a build with RTTI only says so.
#ifdef __GXX_RTTI
namespace {
void BM_ShapesNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_shapes derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_ShapesNeedNoRtti);
}  // namespace
#else

namespace {

constexpr int kQueries = 256;

// Unit directions, frames of random turn and place, rays and moving spheres that
// start around the shape (in its own frame) and head roughly at it, so about half
// of the casts hit.
struct Queries {
    std::vector<mVec3> dirs;
    std::vector<mOCS> frames;
    std::vector<mRay> rays;
    std::vector<mSphere> spheres;
    std::vector<mCollideInfo> sweeps;
};

const Queries& Data() {
    static const Queries s_queries = [] {
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> angle(-180.0f, 180.0f), at(-20.0f, 20.0f), aim(-2.5f, 2.5f);
        std::normal_distribution<float> g;
        auto dir = [&] {
            mVec3 d;
            do d.Set(g(rng), g(rng), g(rng));
            while (d.Normalize() == 0.0f);
            return d;
        };
        Queries q;
        for (int i = 0; i < kQueries; ++i) {
            q.dirs.push_back(dir());
            mOCS frame;
            frame.basis.SetHPR(angle(rng), angle(rng), angle(rng));
            frame.position.Set(at(rng), at(rng), at(rng));
            q.frames.push_back(frame);
            const mVec3 start = dir() * 8.0f;
            const mVec3 target(aim(rng), aim(rng), aim(rng));
            mRay ray(start, target);
            ray.length = 16.0f;
            q.rays.push_back(ray);
            q.spheres.emplace_back(start, 0.5f);
            mCollideInfo sweep;
            sweep.start = start;
            sweep.dir = ray.dir;
            sweep.length = 16.0f;
            sweep.end = start + ray.dir * sweep.length;
            q.sweeps.push_back(sweep);
        }
        return q;
    }();
    return s_queries;
}

struct Shapes {
    Shapes() {
        box.SetHalfExtents(mVec3(1.0f, 1.5f, 2.0f));
        sphere.SetRadius(1.5f);
        capsule.SetRadius(0.75f);
        capsule.SetHalfLength(1.25f);
    }
    eBoxShape box{nullptr};
    eSphereShape sphere{nullptr};
    eCapsuleShape capsule{nullptr};
    const eShape* Get(int kind) const {
        return kind == 0 ? static_cast<const eShape*>(&box)
                         : (kind == 1 ? static_cast<const eShape*>(&sphere) : static_cast<const eShape*>(&capsule));
    }
};

const Shapes& TheShapes() {
    static const Shapes s_shapes;
    return s_shapes;
}

// One query per iteration against the shape the benchmark's argument names, going
// round the prepared queries; a cast reports how many of its queries hit.
template <typename Query>
void RunQueries(benchmark::State& state, bool cast, Query query) {
    const Queries& q = Data();
    const eShape& shape = *TheShapes().Get(static_cast<int>(state.range(0)));
    int i = 0, hits = 0;
    for (auto _ : state) {
        hits += query(shape, q, i) ? 1 : 0;
        i = (i + 1) % kQueries;
    }
    state.SetItemsProcessed(state.iterations());
    if (cast) state.counters["hit%"] = 100.0 * hits / static_cast<double>(state.iterations());
    const char* names[] = {"box", "sphere", "capsule"};
    state.SetLabel(names[state.range(0)]);
}

void BM_SupportPoint(benchmark::State& state) {
    RunQueries(state, false, [](const eShape& shape, const Queries& q, int i) {
        mVec3 p;
        shape.GetSupport(q.dirs[i], q.frames[i], &p);
        benchmark::DoNotOptimize(p);
        return false;
    });
}
BENCHMARK(BM_SupportPoint)->DenseRange(0, 2);

void BM_SupportFeature(benchmark::State& state) {
    eCollisionSupport f;
    RunQueries(state, false, [&f](const eShape& shape, const Queries& q, int i) {
        shape.GetSupport(q.dirs[i], q.frames[i], &f);
        benchmark::DoNotOptimize(f.numIds);
        return false;
    });
}
BENCHMARK(BM_SupportFeature)->DenseRange(0, 2);

void BM_Projection(benchmark::State& state) {
    RunQueries(state, false, [](const eShape& shape, const Queries& q, int i) {
        float lo, hi;
        shape.GetProjectedMinMax(q.dirs[i], q.frames[i], &lo, &hi);
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
        return false;
    });
}
BENCHMARK(BM_Projection)->DenseRange(0, 2);

// Casts with neither back faces nor hits from inside.
const eCollisionInfo& PlainCast() {
    static const eCollisionInfo s_info(nullptr, nullptr, 0, 0, 0, mOCS::Identity(), false, false);
    return s_info;
}

void BM_RayCast(benchmark::State& state) {
    RunQueries(state, true, [](const eShape& shape, const Queries& q, int i) {
        mVec3 point, normal;
        float t;
        const bool hit = shape.CastRay(q.rays[i], PlainCast(), &point, &normal, &t);
        benchmark::DoNotOptimize(point);
        return hit;
    });
}
BENCHMARK(BM_RayCast)->DenseRange(0, 2);

void BM_SphereCast(benchmark::State& state) {
    RunQueries(state, true, [](const eShape& shape, const Queries& q, int i) {
        mVec3 point, normal;
        float t;
        const bool hit = shape.CastSphere(q.spheres[i], q.sweeps[i], PlainCast(), &point, &normal, &t);
        benchmark::DoNotOptimize(point);
        return hit;
    });
}
BENCHMARK(BM_SphereCast)->DenseRange(0, 2);

// --- Contact responses ----------------------------------------------------------------------

constexpr int kProperties = 64;
constexpr int kPairs = 2000;

// A table read from a data file: 64 properties and the first 2,000 of their 2,080
// (i <= j) pairs in ascending order, each with its own restitution.
struct Table {
    Table() : pool("BenchShapes", 1u << 22, 0, 1.0f) {
        char pattern[] = "/tmp/benchshapesXXXXXX";
        if (!mkdtemp(pattern)) abort();
        dir = pattern;
        coltest::TableData data;
        for (int i = 0; i < kProperties; ++i) {
            coltest::PropertyData p;
            p.name = "Surface" + std::to_string(i);
            p.sub = (static_cast<uint32_t>(2 * i + 1) << 16) | static_cast<uint32_t>(i);
            data.properties.push_back(p);
        }
        for (int i = 0; i < kProperties && static_cast<int>(data.pairs.size()) < kPairs; ++i)
            for (int j = i; j < kProperties && static_cast<int>(data.pairs.size()) < kPairs; ++j)
                data.pairs.push_back(coltest::Pair(i, j, 0.001f * static_cast<float>(data.pairs.size())));
        fixture::DataFileWriter w;
        coltest::WriteTable(w, 3, "Surfaces", data);
        const std::vector<uint8_t> bytes = w.Finish();
        FILE* f = fopen((dir + "/table.dat").c_str(), "wb");
        if (!f) abort();
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        host::SetDiscDir(dir.c_str());
        cFile file;
        table = static_cast<eSurfacePropertyTable*>(eSurfacePropertyTable::New(&pool, nullptr));
        // Registered, so that surfaces name it by handle as they do in a game.
        table->SetGUID(cGUID(696, 1));
        if (!cManager::Add(table)) abort();
        if (!file.Open("table.dat") || !table->Read(file, &pool) || table->GetNumPairs() != kPairs) abort();
        file.Close(false);
        host::SetDiscDir(nullptr);
        // Lookups as contacts ask them: any two surfaces in either order; a few of
        // the pairs lie past the stored ones and fall back to the default.
        std::mt19937 rng(23);
        std::uniform_int_distribution<int> pick(0, kProperties - 1);
        for (int i = 0; i < kQueries; ++i) {
            a.push_back(table->Get(pick(rng)));
            b.push_back(table->Get(pick(rng)));
        }
    }
    ~Table() {
        delete table;
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    cDynamicMemPool pool;
    std::string dir;
    eSurfacePropertyTable* table = nullptr;
    std::vector<eSurfacePropertyTable::Pair> a, b;
};

void BM_GetPairProperties(benchmark::State& state) {
    Table t;
    const eSurfacePropertyPair* fallback = t.table->GetDefaultPair();
    int i = 0, paired = 0;
    for (auto _ : state) {
        cEnumeration::Pair first, second;
        const eSurfacePropertyPair* pair = eSurfacePropertyTable::GetPairProperties(t.a[i], t.b[i], &first, &second);
        paired += pair != fallback;
        benchmark::DoNotOptimize(first);
        i = (i + 1) % kQueries;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["paired%"] = 100.0 * paired / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GetPairProperties);

}  // namespace

#endif
