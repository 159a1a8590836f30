// Swept spheres: one pass of the swept-sphere handler (a sphere cull into bins, then
// the sweep over what it found) through a 10,000-triangle terrain mesh, beside
// Bullet's convex sweep of a sphere against a bounding-volume triangle mesh of the
// same triangles; and the slide solver with four contacts, the hull builder's
// Finish and ClipHull on a 64-vertex hull, and the volume under a plane of that
// hull and of a compound of 16 parts.
// Bullet is measured here only, never linked into the programs.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/BulletMesh.h"
#include "bench/MeshShapeFill.h"
#include "bench/TerrainMesh.h"
#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollisionInfo.h"
#include "collision/eCollisionIterator.h"
#include "collision/eCollisionMask.h"
#include "collision/eCompoundShape.h"
#include "collision/eContactForceSolver.h"
#include "collision/eConvexHullShape.h"
#include "collision/eConvexHullUtil.h"
#include "collision/eDragAreaUtil.h"
#include "collision/eSphereShape.h"
#include "collision/eSweptVolumeCollisionHandler.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "math/mPlane.h"
#include "scene/eGeom.h"

namespace {

constexpr int kColumns = 100, kRows = 50;  // 5,000 cells of two triangles
constexpr int kSweeps = 1000;
constexpr float kRadius = 0.5f;

// The terrain's owner: one surface with a mask; sweeps go to the shape.
class tTerrain : public eStaticGeom {
public:
    explicit tTerrain(cBase* owner) : eStaticGeom(owner) {}
    void AssignCopy(const cBase*) override {}
    void Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int,
              unsigned int) const override {}
    void Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const override {}
    bool GetSweptContacts(const eCollisionInfo& info, int count, const mSphere* spheres, const mCollideInfo* sweeps,
                          eContactCollector* collector) const override {
        return info.shape->GetSweptContacts(count, spheres, sweeps, info, collector);
    }
    cHandleT<eCollisionMask> GetCollisionMask(int) const override { return mask; }
    cHandleT<eCollisionMask> mask;
};

float Height(float x, float y) { return 2.0f * std::sin(0.3f * x) * std::cos(0.2f * y); }

struct Sweep {
    mVec3 start, end;
};

struct Scene {
    Scene()
        : pool("BenchSwept", 1u << 20, 0, 1.0f),
          mesh(nullptr),
          terrain(nullptr),
          dispatcher(&config),
          world(&dispatcher, &broadphase, &config),
          sphere(kRadius) {
        const std::vector<fixture::MeshSourceTriangle> tris = benchutil::Terrain(kColumns, kRows, Height);
        benchutil::Fill(&mesh, fixture::BuildMeshShape(tris, 8));
        mask = static_cast<eCollisionMask*>(eCollisionMask::New(&pool, nullptr));
        mask->SetGUID(cGUID(126, 1));
        if (!cManager::Add(mask)) abort();
        mask->SetCollisionBits(1);
        terrain.mask = cHandleT<eCollisionMask>(mask);

        std::mt19937 rng(43);
        std::uniform_real_distribution<float> x(10.0f, 90.0f), y(10.0f, 40.0f), side(-5.0f, 5.0f);
        for (int i = 0; i < kSweeps; ++i) {
            const mVec3 start(x(rng), y(rng), 8.0f);
            sweeps.push_back({start, mVec3(start.x + side(rng), start.y + side(rng), -4.0f)});
        }

        bullet = std::make_unique<benchutil::BulletMesh>(tris);
        bvh = bullet->bvh;
        object.setCollisionShape(bvh);
        world.addCollisionObject(&object);
        world.updateAabbs();
    }
    ~Scene() {
        world.removeCollisionObject(&object);
        delete mask;
    }

    cDynamicMemPool pool;
    eMeshShape mesh;
    tTerrain terrain;
    eCollisionMask* mask = nullptr;
    std::vector<Sweep> sweeps;
    std::unique_ptr<benchutil::BulletMesh> bullet;
    btBvhTriangleMeshShape* bvh = nullptr;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    btCollisionObject object;
    btSphereShape sphere;
};

Scene& Data() {
    static Scene s_scene;
    return s_scene;
}

// The distance the centre travels before the first hard contact, or -1.
float EngineSweep(Scene& s, const Sweep& w, eSweptSphereCollisionHandler* handler) {
    mCollideInfo sweep;
    sweep.Set(w.start, w.end);
    // What the swept sphere can reach: the sphere about the sweep's middle.
    mVec3 middle;
    middle.AddScaled(w.start, sweep.dir, 0.5f * sweep.length);
    eCollisionCullBins bins;
    eSphereCullCollisionIterator cull(1, 0, 0xFFFFFFFFu, 0, &bins, mSphere(middle, kRadius + 0.5f * sweep.length));
    cull.TraverseMeshShape(&s.terrain, &s.mesh, mOCS::Identity(), 1, 0, true);
    handler->SetCullBins(&bins);
    handler->Set(mSphere(w.start, kRadius));
    handler->SetSweep(sweep);
    handler->SetCollided(false);
    if (!handler->Run()) return -1.0f;
    return handler->GetCollector().GetContact(eContactCollector::kHard, 0).distance;
}

float BulletSweep(Scene& s, const Sweep& w) {
    const btVector3 from(w.start.x, w.start.y, w.start.z), to(w.end.x, w.end.y, w.end.z);
    btCollisionWorld::ClosestConvexResultCallback cb(from, to);
    btTransform a, b;
    a.setIdentity();
    b.setIdentity();
    a.setOrigin(from);
    b.setOrigin(to);
    s.world.convexSweepTest(&s.sphere, a, b, cb);
    return cb.hasHit() ? cb.m_closestHitFraction * (to - from).length() : -1.0f;
}

void BM_EngineSweepOnePass(benchmark::State& state) {
    Scene& s = Data();
    eSweptSphereCollisionHandler handler;
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const float d = EngineSweep(s, s.sweeps[i], &handler);
        hits += d >= 0.0f;
        benchmark::DoNotOptimize(d);
        i = (i + 1) % s.sweeps.size();
    }
    // First hits of both against the sweep's length.
    int same = 0, both = 0;
    for (const Sweep& w : s.sweeps) {
        const float e = EngineSweep(s, w, &handler), b = BulletSweep(s, w);
        both += e >= 0.0f && b >= 0.0f;
        same += (e < 0.0f) == (b < 0.0f) && std::fabs(e - b) <= 1e-4f * w.start.Distance(w.end);
    }
    state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["same first hit"] = static_cast<double>(same) / static_cast<double>(s.sweeps.size());
    state.counters["both hit"] = static_cast<double>(both) / static_cast<double>(s.sweeps.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_EngineSweepOnePass)->Name("sphere sweep through 10k triangles/engine");

void BM_BulletConvexSweep(benchmark::State& state) {
    Scene& s = Data();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BulletSweep(s, s.sweeps[i]));
        i = (i + 1) % s.sweeps.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BulletConvexSweep)->Name("sphere sweep through 10k triangles/peer Bullet convex sweep");

// A floor, two walls of a corner and a slope, all met by a move down into the corner.
void BM_SlideSolverFourContacts(benchmark::State& state) {
    eContact contacts[4] = {};
    contacts[0].normal.Set(0.0f, 0.0f, 1.0f);
    contacts[1].normal.Set(-1.0f, 0.0f, 0.0f);
    contacts[2].normal.Set(0.0f, -1.0f, 0.0f);
    contacts[3].normal.Set(-0.6f, 0.0f, 0.8f);
    for (auto _ : state) {
        mVec3 v(1.0f, 0.5f, -1.0f);
        eContactForceSolver solver;
        solver.ComputeForces(&v, contacts, 4);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SlideSolverFourContacts);

// A prism of two 32-gons: 64 vertices, 32 quads and two caps.
struct Prism {
    Prism() {
        for (int i = 0; i < 32; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / 32.0f;
            vertices[i].Set(std::cos(a), std::sin(a), 1.0f);
            vertices[i + 32].Set(std::cos(a), std::sin(a), -1.0f);
        }
        int k = 0;
        for (int i = 0; i < 32; ++i) {
            const int next = (i + 1) % 32;
            const int quad[4] = {i, i + 32, next + 32, next};
            for (int q : quad) indices[k++] = static_cast<unsigned char>(q);
            sizes[i] = 4;
        }
        for (int i = 0; i < 32; ++i) indices[k++] = static_cast<unsigned char>(i);
        for (int i = 0; i < 32; ++i) indices[k++] = static_cast<unsigned char>(63 - i);
        sizes[32] = sizes[33] = 32;
    }
    mVec3 vertices[64];
    unsigned char indices[192];
    unsigned char sizes[34];
};

void BM_HullFinish64Vertices(benchmark::State& state) {
    const Prism p;
    eConvexHullUtil util;
    for (auto _ : state) {
        util.ClearTriangles();
        util.AddHull(p.vertices, 64, p.indices, p.sizes, 34);
        util.Finish(1.0f);
        benchmark::DoNotOptimize(util.GetVolume());
    }
    state.counters["volume"] = util.GetVolume();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_HullFinish64Vertices);

void BM_ClipHull64Vertices(benchmark::State& state) {
    const Prism p;
    const mPlane plane(mVec3(0.6f, 0.0f, 0.8f), 0.1f);
    eConvexHullUtil util;
    for (auto _ : state) {
        eConvexHullUtil::ClipHull(plane, p.vertices, 64, p.indices, p.sizes, 34, &util, nullptr);
        benchmark::DoNotOptimize(util.GetVolume());
    }
    state.counters["volume"] = util.GetVolume();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ClipHull64Vertices);

// The prism as a hull shape: 32 side edges and 32 round each cap.
void MakePrism(eConvexHullShape* hull) {
    const Prism p;
    unsigned char edges[192];
    int k = 0;
    for (int i = 0; i < 32; ++i) {
        const int next = (i + 1) % 32;
        const int pairs[6] = {i, i + 32, i, next, i + 32, next + 32};
        for (int e : pairs) edges[k++] = static_cast<unsigned char>(e);
    }
    hull->SetBasicShapeProperties(mOCS::Identity(), cName("Prism"), 1.0f, mVec3(0.0f, 0.0f, 0.0f), 0, 0);
    if (!hull->MakeShape(64, 96, 192, 34, p.vertices, edges, p.indices, p.sizes)) std::abort();
}

// The fluid step's query on the placed shape under the surface z = 0, with the drag
// it then asks for along +X.
void RunVolumeUnderPlane(benchmark::State& state, const eShape& shape, const mOCS& frame) {
    const mPlane surface(mVec3(0.0f, 0.0f, 1.0f), 0.0f);
    float volume = 0.0f, drag = 0.0f;
    for (auto _ : state) {
        eDragAreaUtil util;
        mVec3 centre;
        shape.GetVolumeUnderPlane(&util, surface, frame, &volume, &centre);
        util.SetFrame(frame);
        drag = util.ComputeDrag(mVec3(1.0f, 0.0f, 0.0f));
        benchmark::DoNotOptimize(centre);
        benchmark::DoNotOptimize(drag);
    }
    state.counters["volume"] = volume;
    state.counters["drag"] = drag;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The prism tilted and cut by the surface (arg 0) or wholly under it (arg 1).
void BM_HullVolumeUnderPlane64Vertices(benchmark::State& state) {
    eConvexHullShape hull(nullptr);
    MakePrism(&hull);
    mOCS frame;
    frame.basis.SetHPR(20.0f, 30.0f, 10.0f);
    frame.position.Set(0.0f, 0.0f, state.range(0) ? -5.0f : 0.1f);
    RunVolumeUnderPlane(state, hull, frame);
}
BENCHMARK(BM_HullVolumeUnderPlane64Vertices)->Arg(0)->Arg(1);

// A raft of 16 sub-shapes on a 4 x 4 grid, boxes, spheres, capsules and 64-vertex
// prisms in turn, tilted so that the surface cuts it: some parts wholly under,
// some cut, some dry.
void BM_CompoundVolumeUnderPlane16Parts(benchmark::State& state) {
    eCompoundShape raft(nullptr);
    for (int i = 0; i < 16; ++i) {
        const mOCS offset(mVec3(2.5f * static_cast<float>(i % 4), 2.5f * static_cast<float>(i / 4), 0.0f),
                          mBasis::Identity());
        eShape* part = nullptr;
        switch ((i + i / 4) % 4) {
            case 0: {
                auto* box = static_cast<eBoxShape*>(eBoxShape::New(nullptr, nullptr));
                box->SetHalfExtents(mVec3(1.0f, 0.8f, 0.6f));
                part = box;
                break;
            }
            case 1: {
                auto* ball = static_cast<eSphereShape*>(eSphereShape::New(nullptr, nullptr));
                ball->SetRadius(1.0f);
                part = ball;
                break;
            }
            case 2: {
                auto* capsule = static_cast<eCapsuleShape*>(eCapsuleShape::New(nullptr, nullptr));
                capsule->SetRadius(0.5f);
                capsule->SetHalfLength(0.5f);
                part = capsule;
                break;
            }
            default: {
                auto* hull = static_cast<eConvexHullShape*>(eConvexHullShape::New(nullptr, nullptr));
                MakePrism(hull);
                part = hull;
                break;
            }
        }
        part->SetBasicShapeProperties(offset, cName("Part"), 1.0f, mVec3(0.0f, 0.0f, 0.0f), 0, 0);
        part->FinishShape(true, 1.0f);
        raft.GetSubShapes().Add(part);
    }
    mOCS frame;
    frame.basis.SetHPR(15.0f, 20.0f, 5.0f);
    frame.position.Set(-3.75f, -3.75f, 0.0f);
    RunVolumeUnderPlane(state, raft, frame);
}
BENCHMARK(BM_CompoundVolumeUnderPlane16Parts);

}  // namespace
