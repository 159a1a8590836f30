// World queries: 100,000 random rays against a 100,000-triangle mesh shape through the
// ray iterator's mesh walk, beside Bullet's bounding-volume triangle mesh answering
// the nearest hit of the same rays; and sphere and box culls over a mesh of 10,000
// tri lists. Bullet is measured here only, never linked into the programs.
#include <benchmark/benchmark.h>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/ScatterScene.h"
#include "bench/BulletMesh.h"
#include "bench/MeshShapeFill.h"
#include "collision/eCollisionIterator.h"
#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "math/mCollideHit.h"
#include "scene/eGeom.h"
#include "tools/lib/ShapeWriter.h"

#ifdef __GXX_RTTI
namespace {
// Compiled only when RTTI is on, in place of the real benchmarks. Classes built with RTTI that
// derive from an engine built without it would need type information the engine does not have, so
// this entry reports the wrong flag at run time instead.
void BM_WorldQueriesNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_world_queries derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_WorldQueriesNeedNoRtti);
}  // namespace
#else

namespace {

constexpr int kTriangles = 100000;
constexpr int kRays = 100000;
// Must not exceed kTriangles, because the cull mesh is built from the first kCullPieces triangles
// of the ray mesh.
constexpr int kCullPieces = 10000;
constexpr int kCulls = 1000;

// The owner of the mesh: its one surface has a mask, and casts go to the shape.
class tMeshOwner : public eStaticGeom {
public:
    explicit tMeshOwner(cBase* owner) : eStaticGeom(owner) {}
    void AssignCopy(const cBase*) override {}
    void Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int,
              unsigned int) const override {}
    void Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const override {}
    // The shape is taken from info, not from the owner, so one owner can stand for both the ray
    // mesh and the cull mesh.
    bool CastRay(const eCollisionInfo& info, const mRay& ray, mCollideHit* hit) const override {
        return info.shape->CastRay(ray, info, &hit->position, &hit->normal, &hit->distance);
    }
    cHandleT<eCollisionMask> GetCollisionMask(int) const override { return mask; }
    cHandleT<eCollisionMask> mask;
};

// Triangles of about 2 units scattered through a 200-unit cube, a ground of them,
// and rays through the cube from random points on a sphere around it.
struct Scene {
    Scene() : pool("BenchWorldQueries", 1u << 20, 0, 1.0f), mesh(nullptr), cullMesh(nullptr), owner(nullptr) {
        ScatterScene scatter;
        std::vector<fixture::MeshSourceTriangle> tris;
        for (int i = 0; i < kTriangles; ++i) tris.push_back(scatter.Triangle());
        benchutil::Fill(&mesh, fixture::BuildMeshShape(tris, 8));
        // The cull mesh gets one triangle to a tri list, so the pieces a cull counts are single
        // triangles.
        std::vector<fixture::MeshSourceTriangle> pieces(tris.begin(), tris.begin() + kCullPieces);
        benchutil::Fill(&cullMesh, fixture::BuildMeshShape(pieces, 1));
        for (int i = 0; i < kRays; ++i) {
            const auto [start, target] = scatter.Ray();
            rays.emplace_back(start, target);
            // BulletRay relies on this length twice: to place the end of the segment and to turn
            // Bullet's hit fraction back into a distance.
            rays.back().length = 400.0f;
        }
        for (int i = 0; i < kCulls; ++i) {
            // Each box encloses the sphere of the same index, so both culls visit the same places.
            // The box covers 16 * 16 * 16 = 4096 cubic units against about 2145 for the sphere, so
            // their times are not for equal volumes.
            const mVec3 c(scatter.at(scatter.rng), scatter.at(scatter.rng), scatter.at(scatter.rng));
            spheres.emplace_back(c, 8.0f);
            boxes.emplace_back(c - mVec3(8, 8, 8), c + mVec3(8, 8, 8));
        }
        mask = static_cast<eCollisionMask*>(eCollisionMask::New(&pool, nullptr));
        mask->SetGUID(cGUID(126, 1));
        if (!cManager::Add(mask)) abort();
        mask->SetCollisionBits(1);
        owner.mask = cHandleT<eCollisionMask>(mask);
        bullet = std::make_unique<benchutil::BulletMesh>(tris);
        bvh = bullet->bvh;
    }
    // The body runs before the members are destroyed, so the pool the mask was made from still
    // exists here.
    ~Scene() { delete mask; }

    cDynamicMemPool pool;
    eMeshShape mesh;
    eMeshShape cullMesh;
    tMeshOwner owner;
    eCollisionMask* mask = nullptr;
    std::vector<mRay> rays;
    std::vector<mSphere> spheres;
    std::vector<mBox> boxes;
    std::unique_ptr<benchutil::BulletMesh> bullet;
    btBvhTriangleMeshShape* bvh = nullptr;
};

// Built on the first call and shared by the benchmarks below. Each one calls it before its timed
// loop, which keeps the building out of the figures.
Scene& Data() {
    static Scene s_scene;
    return s_scene;
}

// The nearest front-facing hit, as a fraction of the ray.
struct NearestCallback : btTriangleRaycastCallback {
    NearestCallback(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, kF_FilterBackfaces) {}
    // Bullet keeps the returned fraction as the new limit. After hits at 0.6 and then 0.3, a
    // triangle at 0.4 is no longer reported, so the last value stored is the nearest.
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
        hit = true;
        best = fraction;
        return fraction;  // later triangles must be nearer
    }
    bool hit = false;
    btScalar best = 1;
};

// Gives the hit distance, or -1 for a miss; hit is read only when the iterator found something.
// The iterator is made afresh for each ray so that no earlier result carries over.
float EngineRay(Scene& s, const mRay& ray) {
    eRayHit hit;
    eRayCollisionIterator it(1, 0, 0xFFFFFFFFu, 0, ray, &hit, nullptr);
    it.TraverseMeshShape(&s.owner, &s.mesh, mOCS::Identity(), 1, 0, false);
    return it.Found() ? hit.distance : -1.0f;
}

float BulletRay(Scene& s, const mRay& ray) {
    const btVector3 from(ray.start.x, ray.start.y, ray.start.z);
    const mVec3 end = ray.start + ray.dir * ray.length;
    const btVector3 to(end.x, end.y, end.z);
    NearestCallback cb(from, to);
    s.bvh->performRaycast(&cb, from, to);
    // The fraction is of the whole segment: 0.25 on a ray of 400 gives 100, comparable with the
    // engine's distance. A miss gives -1, as in EngineRay.
    return cb.hit ? cb.best * ray.length : -1.0f;
}

void BM_MeshRayEngine(benchmark::State& state) {
    Scene& s = Data();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EngineRay(s, s.rays[i]));
        i = (i + 1) % s.rays.size();
    }
    // The same hits as Bullet, distances within 1e-4.
    int hits = 0, disagree = 0;
    // Runs over all the rays after the timed loop, so the comparison does not count towards the
    // time.
    for (const mRay& r : s.rays) {
        const float a = EngineRay(s, r), b = BulletRay(s, r);
        hits += a >= 0.0f;
        // The tolerance grows with distance but not below 1e-4: at 200 units it allows 0.02. Two
        // misses are both -1 and agree, while a hit against a miss counts once.
        if ((a >= 0.0f) != (b >= 0.0f) || std::fabs(a - b) > 1e-4f * std::max(1.0f, b)) ++disagree;
    }
    state.counters["hits"] = hits;
    state.counters["disagree"] = disagree;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MeshRayEngine)->Name("ray into 100k triangles/engine");

void BM_MeshRayBullet(benchmark::State& state) {
    Scene& s = Data();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BulletRay(s, s.rays[i]));
        i = (i + 1) % s.rays.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MeshRayBullet)->Name("ray into 100k triangles/peer Bullet");

struct Counter {
    // The user pointer must be the int given to SetProcessFunction.
    static void Count(const eCollisionInfo&, void* user) { ++*static_cast<int*>(user); }
};

void BM_SphereCull10000Pieces(benchmark::State& state) {
    Scene& s = Data();
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        eSphereCullCollisionIterator it(1, 0, 0, 0, nullptr, s.spheres[i]);
        it.SetProcessFunction(&Counter::Count, &found);
        it.TraverseMeshShape(&s.owner, &s.cullMesh, mOCS::Identity(), 1, 0, false);
        i = (i + 1) % s.spheres.size();
    }
    // The count runs on through the whole loop, so this is a mean: 5,000 pieces over 1,000 culls
    // gives 5.
    state.counters["pieces/cull"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SphereCull10000Pieces);

void BM_BoxCull10000Pieces(benchmark::State& state) {
    Scene& s = Data();
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        eBoxCullCollisionIterator it(1, 0, 0, 0, nullptr, s.boxes[i]);
        // The callback and its counter must be set before the traversal that reports to them.
        it.SetProcessFunction(&Counter::Count, &found);
        it.TraverseMeshShape(&s.owner, &s.cullMesh, mOCS::Identity(), 1, 0, false);
        i = (i + 1) % s.boxes.size();
    }
    state.counters["pieces/cull"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BoxCull10000Pieces);

}  // namespace

#endif
