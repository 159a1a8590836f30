// Decals, trails and curves: spawning 100 decals onto a static mesh of 10,000
// triangles (the box query, clipping and fans), drawing 100 decals of one sprite,
// and drawing 100 full trails and 100 curves into the display list. No peer
// library does this work; the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "core/cManager.h"
#include "effects/eDecalSystem.h"
#include "effects/eGeomCurve.h"
#include "effects/eGeomTrail.h"
#include "platform/eDisplayList.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eMaterialProperty.h"
#include "render/eSpriteSimple.h"
#include "render/eTexture.h"
#include "tests/collision/SurfaceFixture.h"
#include "tests/support/RenderStateFixture.h"

#ifdef __GXX_RTTI
namespace {
// Built with run-time type information, this compiles to one benchmark that only reports an error;
// without it, four benchmarks share a scene that is set up on first use. The scene holds a ground
// mesh, a sprite with its material and texture, a decal system and a camera. The two decal
// benchmarks free the live decals before they spawn their own, so their order does not matter. The
// trail and curve benchmarks build their geoms once and keep them in one common list, from which
// each draws its own type.
void BM_DecalsNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    // Marks the result as an error, so that the time of the empty loop is not read as a
    // measurement.
    state.SkipWithError("bench_decals derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_DecalsNeedNoRtti);
}  // namespace
#else

namespace {

constexpr int kDecals = 100;
constexpr int kGeoms = 100;

// 100 x 50 unit squares in the plane z = 0, facing +Z: 10,000 triangles.
std::vector<fixture::MeshSourceTriangle> Ground() {
    std::vector<fixture::MeshSourceTriangle> tris;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
            // Both triangles share the diagonal from (x0, y0) to (x0 + 1, y0 + 1) and run
            // counter-clockwise seen from +Z, which makes the ground face up.
            tris.push_back({{x0, y0, 0}, {x0 + 1, y0, 0}, {x0 + 1, y0 + 1, 0}, 0});
            tris.push_back({{x0, y0, 0}, {x0 + 1, y0 + 1, 0}, {x0, y0 + 1, 0}, 0});
        }
    return tris;
}

// A registered object of the pool, so handles reach it.
template <typename T>
T* Own(cMemPool* pool, uint32_t n) {
    // Created with no owner, so the caller has to delete it. Each call needs a different n, since
    // n is the only part of the GUID that varies.
    T* o = static_cast<T*>(T::New(pool, nullptr));
    o->SetGUID(cGUID(0x7E5, n));
    // Ends the program if the object is refused, because the rest of the set-up makes handles to
    // it.
    if (!cManager::Add(o)) abort();
    return o;
}

// A frame half a unit above the ground whose Y axis points down at it. With X left at (1, 0, 0), X
// cross Y gives (0, 1, 0), which is the Z set here, so the basis stays right-handed.
mOCS Down(float x, float y) {
    mOCS f = mOCS::Identity();
    f.basis.Y = mVec3(0, 0, -1);
    f.basis.Z = mVec3(0, 1, 0);
    f.position = mVec3(x, y, 0.5f);
    return f;
}

struct Scene {
    Scene() {
        // The mesh world comes first because its pool supplies the objects created below.
        world.emplace();
        world->Start();
        floor = world->AddModel(Ground());
        floor->CopyUpdateToDrawState();
        gx.Up();
        eDrawContext::Initialize();
        eDisplayList::Initialize();
        context.emplace();

        // The objects form a chain: the sprite refers to the material, the material to its
        // template, and the template to the texture through a property. Each one is registered
        // before the next takes a handle to it.
        texture = Own<eTextureMap>(&world->pool, 1);
        texture->SetSize(64, 64);
        materialTemplate = Own<eMaterialTemplate>(&world->pool, 2);
        // The property is allocated from the pool that the template itself lies in and has the
        // template as its owner, so the destructor has no separate delete for it.
        auto* p = static_cast<eMaterialPropertyTexture*>(
            eMaterialPropertyTexture::New(cMemPool::GetPoolFromPtr(materialTemplate), materialTemplate));
        p->m_texture = cHandleT<eTexture>(texture);
        materialTemplate->m_properties.Add(p);
        material = Own<eMaterial>(&world->pool, 3);
        material->m_template = cHandleT<eMaterialTemplate>(materialTemplate);
        sprite = Own<eSpriteSimple>(&world->pool, 4);
        sprite->SetMaterial(cHandleT<eMaterial>(material));

        decals = static_cast<eDecalSystem*>(eDecalSystem::New(&world->pool, nullptr));
        decals->Reset(&world->pool, true);

        mFrustum frustum;
        frustum.SetFOV(90.0f, 70.0f, 0.1f, 1000.0f);
        camera.SetFrustum(frustum);
        camera.SetCameraToWorld(mOCS::Identity(), false, false);
    }
    ~Scene() {
        // Users go before what they use: geoms before their templates, then the sprite, material,
        // material template and texture. The world goes last because its pool holds them all. The
        // trail and curve templates are null if their benchmarks did not run, and deleting null
        // does nothing.
        for (eGeom* g : geoms) delete g;
        delete trailTemplate;
        delete curveTemplate;
        delete decals;
        delete sprite;
        delete material;
        delete materialTemplate;
        delete texture;
        context.reset();
        eDisplayList::Uninitialize();
        eDrawContext::Uninitialize();
        gx.Down();
        world.reset();
    }
    // The draw of one geom with the material's state, as the list drawing does.
    void Draw(const eGeom& geom, unsigned int index = 0) {
        eDrawContext& dc = *context;
        // The braces zero the fields that are not set below.
        eDrawContext::eInfo info{};
        info.material = material;
        info.opacity = 1.0f;
        info.index = index;
        // Built anew on each call, so its cost is part of every timed draw.
        const eDrawContext::eState state(dc, camera, material, materialTemplate, 0, 0, 0, 0, nullptr, 0, 0);
        geom.Draw(dc, camera, info, state);
    }

    // Optional, so that the destructor can end the world explicitly after the objects in its pool
    // are deleted.
    std::optional<SurfaceSetup> world;
    RenderStateHost gx;
    eStaticModel* floor = nullptr;
    std::optional<eDrawContext> context;
    eCamera camera{0};
    eTextureMap* texture = nullptr;
    eMaterialTemplate* materialTemplate = nullptr;
    eMaterial* material = nullptr;
    eSpriteSimple* sprite = nullptr;
    eDecalSystem* decals = nullptr;
    eGeomTrailTemplate* trailTemplate = nullptr;
    eGeomCurveTemplate* curveTemplate = nullptr;
    // Holds trails and curves together and owns them until the scene is destroyed.
    std::vector<eGeom*> geoms;
};

// The scene is built on the first call, ahead of the caller's timed loop, and lives until the
// program exits. Whatever one benchmark leaves in it is seen by the next.
Scene& Data() {
    static Scene s_scene;
    return s_scene;
}

// Decals of 2 x 2 spread over the ground: each meets a few tri lists.
void SpawnAll(Scene& s, const std::vector<mVec3>& at) {
    for (const mVec3& p : at)
        s.decals->SpawnDecal(0xFFFFFFFFu, Down(p.x, p.y), 2.0f, 2.0f, true, 0.0f, 0, 0,
                             cHandleT<eSprite>(s.sprite), false, true, false);
}

// The fixed seed gives the same places on every call. Centres stay 2 units inside the 100 x 50
// ground, so a 2 x 2 decal does not hang over the edge: one centred at x = 2 covers 1 to 3.
std::vector<mVec3> Places() {
    std::mt19937 rng(46);
    std::uniform_real_distribution<float> x(2.0f, 98.0f), y(2.0f, 48.0f);
    std::vector<mVec3> at;
    for (int i = 0; i < kDecals; ++i) at.emplace_back(x(rng), y(rng), 0.0f);
    return at;
}

void BM_SpawnDecals(benchmark::State& state) {
    Scene& s = Data();
    const std::vector<mVec3> at = Places();
    for (auto _ : state) {
        // Freeing is inside the timed loop; without it the live decals would pile up from pass to
        // pass.
        s.decals->FreeAllDecals();
        SpawnAll(s, at);
    }
    state.counters["decals"] = s.decals->GetNumLiveDecals();
    // Slots less free slots gives the triangles in use, here those left by the last pass.
    state.counters["tris"] = s.decals->GetNumTriSlots() - s.decals->GetNumFreeTris();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDecals);
}
BENCHMARK(BM_SpawnDecals)->Unit(benchmark::kMicrosecond);

// Finds the first draw list that has a decal on it, or 0 if all are empty. The result becomes the
// info's index when the decal system is drawn.
int ListOf(const Scene& s) {
    for (int i = 0; i < s.decals->GetNumDrawLists(); ++i)
        if (s.decals->GetDrawList(i).first) return i;
    return 0;
}

void BM_DrawDecals(benchmark::State& state) {
    Scene& s = Data();
    // Drops what an earlier benchmark or run left, so that only the decals spawned here are drawn.
    s.decals->FreeAllDecals();
    SpawnAll(s, Places());
    const unsigned int list = static_cast<unsigned int>(ListOf(s));
    for (auto _ : state) {
        eDisplayList::Flip();
        s.Draw(*s.decals, list);
    }
    state.counters["decals"] = s.decals->GetNumLiveDecals();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDecals);
}
BENCHMARK(BM_DrawDecals)->Unit(benchmark::kMicrosecond);

// 100 trails of 8 segments and 3 subdivisions, each moved until full.
void BM_DrawTrails(benchmark::State& state) {
    Scene& s = Data();
    // The library may call this function several times while it settles the iteration count; the
    // template pointer records that the trails already exist.
    if (!s.trailTemplate) {
        s.trailTemplate = static_cast<eGeomTrailTemplate*>(eGeomTrailTemplate::New(&s.world->pool, nullptr));
        for (int i = 0; i < kGeoms; ++i) {
            eGeom* g = nullptr;
            eGeomTemplate::CreateAndResetInstance(&s.world->pool, nullptr, s.trailTemplate, &g);
            auto* trail = static_cast<eGeomTrail*>(g);
            for (int k = 0; k < 10; ++k) {
                mOCS f = mOCS::Identity();
                // Each step moves one unit along Y while Z cycles through 0, 0.3 and 0.6, so the
                // trail bends: k = 4 gives y = 24 and z = 0.3. Ten steps are more than the eight
                // segments need.
                f.position = mVec3(static_cast<float>(i), 20.0f + static_cast<float>(k), 0.3f * static_cast<float>(k % 3));
                trail->SetLocalToParent(f);
                trail->Update(10, 10);
            }
            // Once is enough, since the timed loop draws the trails without moving them.
            trail->CopyUpdateToDrawState();
            s.geoms.push_back(trail);
        }
    }
    for (auto _ : state) {
        eDisplayList::Flip();
        // The curves are in the same list if their benchmark has already run, so the type check
        // keeps them out of this figure.
        for (eGeom* g : s.geoms)
            if (g->GetType() == eGeomTrail::Type()) s.Draw(*g);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGeoms);
}
BENCHMARK(BM_DrawTrails)->Unit(benchmark::kMicrosecond);

// 100 curves of 10 segments with jitter, each 20 units long.
void BM_DrawCurves(benchmark::State& state) {
    Scene& s = Data();
    if (!s.curveTemplate) {
        s.curveTemplate = static_cast<eGeomCurveTemplate*>(eGeomCurveTemplate::New(&s.world->pool, nullptr));
        s.curveTemplate->fJitter = 0.05f;
        for (int i = 0; i < kGeoms; ++i) {
            eGeom* g = nullptr;
            eGeomTemplate::CreateAndResetInstance(&s.world->pool, nullptr, s.curveTemplate, &g);
            auto* curve = static_cast<eGeomCurve*>(g);
            mOCS f = mOCS::Identity();
            f.position = mVec3(static_cast<float>(i), 20.0f, 0.0f);
            curve->SetLocalToParent(f);
            // The far end lies 20 units along Y and 5 up from the start, a straight distance of
            // about 20.6. The frame is reused, so both ends have the same orientation.
            f.position = mVec3(static_cast<float>(i), 40.0f, 5.0f);
            curve->SetEndOCS(f);
            // One update after both ends are set; the timed loop only draws.
            curve->Update(10, 10);
            curve->CopyUpdateToDrawState();
            s.geoms.push_back(curve);
        }
    }
    for (auto _ : state) {
        eDisplayList::Flip();
        for (eGeom* g : s.geoms)
            if (g->GetType() == eGeomCurve::Type()) s.Draw(*g);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGeoms);
}
BENCHMARK(BM_DrawCurves)->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
