// Culling: a world view over 10,000 geoms filed in the world itself (the camera in
// no room), and the flat cull list's bits for 8,192 entries against five frustums
// (a view and four shadow cascades), with the pass over the view's frustum.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/cMemPool.h"
#include "math/mFrustum.h"
#include "render/eCamera.h"
#include "render/eCull.h"
#include "render/eDrawContext.h"
#include "platform/eViewport.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"
#include "scene/eWorld.h"

namespace {

constexpr int kRingGeoms = 10000;
// Fills the flat list right up to its limit, so a scene of this size leaves no room for another
// entry.
constexpr int kFlatEntries = eCull::kMaxEntries;

// A geom whose Cull only adds to a counter and whose Draw does nothing, so the figures show the
// cost of finding the visible geoms and not of handling them.
class BenchGeom : public eStaticGeom {
public:
    explicit BenchGeom(cBase* owner) : eStaticGeom(owner) {}
    void AssignCopy(const cBase*) override {}
    void Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int clip,
              unsigned int) const override {
        s_culled += clip;
    }
    void Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const override {}
    // Shared by all the geoms and never reset. Its value has no meaning of its own; reading it
    // after each pass keeps the calls from being optimised away.
    static inline unsigned long s_culled = 0;
};

class BenchTemplate : public eStaticGeomTemplate {
public:
    explicit BenchTemplate(cBase* owner) : eStaticGeomTemplate(owner) {}
    void AssignCopy(const cBase*) override {}
    // The scene creates its geoms directly with new, so the template has no instance type to
    // offer.
    const cType* GetInstanceType() const override { return nullptr; }
};

// Geoms spread over a square kilometre-ish map, radii 0.5 to 8; the view looks down
// +y from the middle of one edge and sees about a quarter of them.
struct Scene {
    explicit Scene(int count) : pool("BenchCull", 16u << 20, 0, 1.0f) {
        tmpl = new (&pool, __FILE__, __LINE__) BenchTemplate(nullptr);
        // A fixed seed puts the geoms in the same places each run, so the visible share does not
        // vary between runs.
        std::mt19937 random(23);
        std::uniform_real_distribution<float> x(-500.0f, 500.0f), y(0.0f, 1000.0f), r(0.5f, 8.0f);
        for (int i = 0; i < count; ++i) {
            BenchGeom* g = new (&pool, __FILE__, __LINE__) BenchGeom(nullptr);
            g->SetTemplate(tmpl);
            // The volume is centred on the geom's own origin, so the placement set below moves it
            // into the map.
            g->SetVisVolume(mVec3(0, 0, 0), r(random));
            g->SetCullFlags(1);
            mOCS f = mOCS::Identity();
            f.position.Set(x(random), y(random), 0.0f);
            g->SetLocalToWorld(f);
            g->AddToWorld(&world);
            g->SetGeomFlagsOnOff(eGeom::kActive, 0);
            geoms.push_back(g);
        }
        world.CleanGeomStateChangedList();
        view.SetFOV(90.0f, 60.0f, 1.0f, 600.0f);
        mOCS eye = mOCS::Identity();
        // The eye stands 10 units outside the edge at y = 0, so geoms along that edge are in front
        // of it.
        eye.position.Set(0.0f, -10.0f, 0.0f);
        // The frustum is both source and result: SetFOV shapes it at the origin and this moves it
        // to the eye.
        view.Xform(view, eye);
        camera.SetFOV(90.0f, 1.0f, 600.0f);
        dc.Reset(1, eGeom::kStatic);
    }
    // Geoms go before their template. The world and the pool are members, so they outlast this
    // body; the pool is declared first and is therefore destroyed last of all.
    ~Scene() {
        for (BenchGeom* g : geoms) delete g;
        delete tmpl;
    }

    cDynamicMemPool pool;
    eWorld world;
    BenchTemplate* tmpl = nullptr;
    std::vector<BenchGeom*> geoms;
    eDrawContext dc;
    eCamera camera{0};
    eViewport viewport;
    mFrustum view;
};

void BM_WorldCullOfRingGeoms(benchmark::State& state) {
    Scene scene(kRingGeoms);
    for (auto _ : state) {
        scene.world.Cull(scene.dc, scene.camera, scene.viewport, scene.view, mVec3(0, -10, 0), false, 0.0f);
        benchmark::DoNotOptimize(BenchGeom::s_culled);
    }
    // Counts the geoms in the world, not just those found visible, so the rate is comparable with
    // the flat list's.
    state.SetItemsProcessed(state.iterations() * kRingGeoms);
}
BENCHMARK(BM_WorldCullOfRingGeoms);

// The base builds the geoms first, then the same geoms are listed here. The view is added ahead of
// the cascades, which makes it frustum 0.
struct FlatScene : Scene {
    FlatScene() : Scene(kFlatEntries) {
        cull = new (&pool) eCull();
        for (BenchGeom* g : geoms) cull->AddGeom(g);
        cull->AddFrustum(view, eGeom::kStatic, 1, 0.0f, nullptr);
        // Four cascades: boxes along the view, each farther and wider.
        for (int i = 0; i < 4; ++i) {
            mFrustum cascade;
            // Each cascade reaches four times as far as the one before: 50, 200, 800, then 3200.
            const float reach = 50.0f * static_cast<float>(1 << (2 * i));
            cascade.SetOrtho(-10.0f, reach, -reach, reach, 100.0f, -100.0f);
            cull->AddFrustum(cascade, 0x3000, 1, 0.5f * static_cast<float>(i), nullptr);
        }
    }
    // Runs before the base destructor, so the list is gone before the geoms it refers to and the
    // pool it was allocated from.
    ~FlatScene() { delete cull; }
    eCull* cull = nullptr;
};

void BM_FlatCullBitsFiveFrustums(benchmark::State& state) {
    FlatScene scene;
    for (auto _ : state) {
        scene.cull->SetCullBits(scene.camera);
        // Reading a single entry's bits is enough to make the compiler keep the results.
        benchmark::DoNotOptimize(scene.cull->GetEntry(0).cullBits);
    }
    state.SetItemsProcessed(state.iterations() * kFlatEntries);
}
BENCHMARK(BM_FlatCullBitsFiveFrustums);

void BM_FlatCullPassOverTheView(benchmark::State& state) {
    FlatScene scene;
    // The pass works from bits already set, so they are computed once outside the loop; neither
    // camera nor geoms move, so they stay valid for every iteration.
    scene.cull->SetCullBits(scene.camera);
    for (auto _ : state) {
        scene.cull->Cull(scene.dc, nullptr, scene.camera, scene.viewport, scene.view, 0);
        benchmark::DoNotOptimize(BenchGeom::s_culled);
    }
    state.SetItemsProcessed(state.iterations() * kFlatEntries);
}
BENCHMARK(BM_FlatCullPassOverTheView);

}  // namespace
