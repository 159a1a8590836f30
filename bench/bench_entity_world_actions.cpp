// The script's cast action against bench_world_queries' 100,000 scattered triangles,
// filed in the physics world as a static model: 10,000 casts through the action (its
// frame from the event's transform) beside the same rays cast bare through the world,
// and beside Bullet's bounding-volume mesh (measured here only). And the spawn action
// making, placing and launching 1,000 entities, then freeing them.
#include <benchmark/benchmark.h>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/BulletMesh.h"
#include "bench/ScatterScene.h"
#include "collision/eRayCast.h"
#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcEntityTemplate.h"
#include "physics/ePhysics.h"
#include "script-nodes/entity/gcDoEntityCastRay.h"
#include "script-nodes/entity/gcDoEntitySpawn.h"
#include "script/gcEvent.h"
#include "script/gcValNumber.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/scene/MeshFixture.h"

namespace {

// Times one set of rays cast three ways over one set of triangles, and on its own a spawn action
// with its clean-up. The cast benchmarks share the scene held by Data(), in which every ray is
// kept as a frame: its position is the start and its Y axis the direction. The script action reads
// that frame from the event pushed around each call, while the bare and Bullet casts compute the
// end point from it. The spawn benchmark uses none of this and builds its own pools, template and
// script nodes.
constexpr int kTriangles = 100000;
constexpr int kCasts = 10000;
constexpr float kLength = 400.0f;

// bench_world_queries' triangles and rays.
struct Scene {
    Scene() {
        // Triangles are drawn before rays from the same scatter object; keep this order and the
        // counts so that the rays stay the same.
        ScatterScene scatter;
        std::vector<fixture::MeshSourceTriangle> tris;
        for (int i = 0; i < kTriangles; ++i) tris.push_back(scatter.Triangle());
        for (int i = 0; i < kCasts; ++i) {
            const auto [start, target] = scatter.Ray();
            // The target gives only a direction. Once normalized, every cast runs kLength from its
            // start, however near the target is.
            mVec3 forward = target - start;
            forward.Normalize();
            mOCS f = mOCS::Identity();
            f.position = start;
            f.basis.SetDir(forward);
            frames.push_back(f);
        }
        // The physics world has to exist before the static model is filed in it.
        ePhysics::Initialize();
        statics = std::make_unique<coltest::StaticModels>(mesh);
        statics->Add(tris);
        bullet = std::make_unique<benchutil::BulletMesh>(tris);
        cast = static_cast<gcDoEntityCastRay*>(gcDoEntityCastRay::New(&mesh.pool, nullptr));
        cast->m_nSourceKind = gcDoEntityCastRay::kEventTransform;
        // The same length as in BareCast and BulletCast; with another value the comparison in
        // BM_CastAction would no longer be like for like.
        cast->m_length = new (&mesh.pool, __FILE__, __LINE__) gcValNumber(nullptr, kLength);
    }

    // 100,000 triangles read from a file need about 16 MB.
    meshtest::MeshSetup mesh{1u << 25};
    // Declared after mesh and therefore destroyed before it, since the static models are
    // constructed from mesh.
    std::unique_ptr<coltest::StaticModels> statics;
    std::unique_ptr<benchutil::BulletMesh> bullet;
    gcDoEntityCastRay* cast = nullptr;
    std::vector<mOCS> frames;
};

// Built on the first call. The benchmarks call this ahead of their timed loops, so building the
// scene is never part of a measurement.
Scene& Data() {
    static Scene s_scene;
    return s_scene;
}

// The stack object keeps the event current until the return, after Evaluate has its answer. Making
// the parameters and the stack frame for each cast is part of the measured cost.
float ActionCast(Scene& s, mOCS& frame) {
    gcEventParams params(nullptr, nullptr, &frame);
    gcEvent::gcStack stack(params, gcEventStackData(), nullptr);
    return s.cast->Evaluate();
}

// Returns the distance to the hit, or 0 for a miss, the same convention as BulletCast.
float BareCast(const mOCS& frame) {
    eRayCast ray(frame.position, frame.position + frame.basis.Y * kLength, 0xFFFFFFFFu, 0, false);
    return ray.Intersect() ? ray.GetHit().distance : 0.0f;
}

// The nearest front-facing hit, as a fraction of the ray.
struct NearestCallback : btTriangleRaycastCallback {
    NearestCallback(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, kF_FilterBackfaces) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
        hit = true;
        best = fraction;
        // Bullet takes the returned fraction as the new limit of the ray, so later reports can
        // only be nearer and the last one stored is the nearest.
        return fraction;
    }
    bool hit = false;
    btScalar best = 1;
};

float BulletCast(Scene& s, const mOCS& frame) {
    const mVec3 end = frame.position + frame.basis.Y * kLength;
    const btVector3 from(frame.position.x, frame.position.y, frame.position.z), to(end.x, end.y, end.z);
    NearestCallback cb(from, to);
    s.bullet->bvh->performRaycast(&cb, from, to);
    // A fraction is turned back into a distance: 0.25 of the 400-unit ray gives 100.
    return cb.hit ? cb.best * kLength : 0.0f;
}

void BM_CastAction(benchmark::State& state) {
    Scene& s = Data();
    for (auto _ : state)
        for (mOCS& f : s.frames) benchmark::DoNotOptimize(ActionCast(s, f));
    // The action answers what the bare ray answers.
    int hits = 0, disagree = 0;
    for (mOCS& f : s.frames) {
        const float a = ActionCast(s, f), b = BareCast(f);
        hits += a > 0.0f;
        // The tolerance is relative beyond distance 1 and absolute below it: 0.025 at distance
        // 250, 0.0001 at 0.5 or on a miss. Disagreements are only counted and do not fail the run.
        if (std::fabs(a - b) > 1e-4f * std::max(1.0f, b)) ++disagree;
    }
    state.counters["hits"] = hits;
    state.counters["disagree"] = disagree;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCasts);
}
BENCHMARK(BM_CastAction)->Name("10k casts/engine")->Unit(benchmark::kMillisecond);

void BM_CastBare(benchmark::State& state) {
    Scene& s = Data();
    for (auto _ : state)
        for (const mOCS& f : s.frames) benchmark::DoNotOptimize(BareCast(f));
    // Fixed zeros, not results: hits are counted in BM_CastAction alone.
    state.counters["hits"] = 0;
    state.counters["disagree"] = 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCasts);
}
BENCHMARK(BM_CastBare)->Name("10k casts bare/engine")->Unit(benchmark::kMillisecond);

void BM_CastBullet(benchmark::State& state) {
    Scene& s = Data();
    for (auto _ : state)
        for (const mOCS& f : s.frames) benchmark::DoNotOptimize(BulletCast(s, f));
    state.counters["hits"] = 0;
    state.counters["disagree"] = 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCasts);
}
BENCHMARK(BM_CastBullet)->Name("10k casts/peer Bullet")->Unit(benchmark::kMillisecond);

// --- Spawning -----------------------------------------------------------------------------------

cMemPool* s_spawnPool = nullptr;
// The hook takes a plain function, which reaches the benchmark's local pool through the static
// pointer.
cMemPool* SpawnPool() { return s_spawnPool; }

void BM_SpawnAction1000(benchmark::State& state) {
    cDynamicMemPool pool{"BenchSpawn", 1u << 22, 0, 1.0f};
    cDynamicMemPool dynamicPool{"Dynamic Instances", 12u << 20, cMemAllocator::kTolerateFailure, 1.0f};
    s_spawnPool = &dynamicPool;
    gcEntityHooks::s_dynamicInstancesPool = &SpawnPool;
    auto* t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
    // The template is made in memory, not loaded from a file, so its GUID, registration and loaded
    // flag are set by hand.
    t->SetGUID(cGUID(0xBE94, 1));
    cManager::Add(t);
    t->SetFlags(cObject::kLoaded);
    t->m_nInstanceBlockSize = 1u << 13;
    // The template is named through an entity of it, the event's first participant.
    auto* carrier = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
    carrier->SetTemplate(t);
    carrier->Reset(&pool, true);
    auto* spawn = static_cast<gcDoEntitySpawn*>(gcDoEntitySpawn::New(&pool, nullptr));
    spawn->m_template.m_entity = new (&pool, __FILE__, __LINE__) gcDesiredEntity(&spawn->m_template, 1);
    spawn->m_nLocationKind = gcDoEntitySpawn::kEventTransform;
    spawn->m_launchSpeed = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 10.0f);
    spawn->m_headingTolerance = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, 5.0f);
    mOCS at = mOCS::Identity();
    gcEventParams params(carrier, nullptr, &at);
    int made = 0;
    for (auto _ : state) {
        {
            // The inner scope removes the script frame before the entities are destroyed. All
            // 1,000 spawns share this frame and so the same transform.
            gcEvent::gcStack stack(params, gcEventStackData(), nullptr);
            for (int i = 0; i < 1000; ++i) made += spawn->Evaluate() != 0.0f;
        }
        // Clearing up is timed too, and each iteration needs it: at one 8,192-byte block per
        // entity, the 12 MB pool holds at most 1,536, too few for a second thousand.
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
    }
    // An average per iteration, 1000 when every spawn succeeds.
    state.counters["made"] = static_cast<double>(made) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
    // These objects live in the local pools, so they go before the function returns, the carrier
    // ahead of the template it uses.
    delete spawn;
    delete carrier;
    delete t;
    gcEntityHooks::s_dynamicInstancesPool = nullptr;
}
BENCHMARK(BM_SpawnAction1000)->Name("spawn and free 1000 entities")->Unit(benchmark::kMicrosecond);

}  // namespace
