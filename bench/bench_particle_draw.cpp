// Particle quads: one system's 10,000 draw records built into its one vertex chunk
// in the per-frame display list, camera-facing without roll, stretched along the
// velocity, and camera-facing with a roll on every particle (the one turn per
// particle). Items per second are particles built (a thousandth of it per
// millisecond). No peer library does this work.
#include <benchmark/benchmark.h>

#include "core/cMemPool.h"
#include "core/cRandom.h"
#include "effects/eParticleSystem.h"
#include "effects/eParticleSystemTemplate.h"
#include "math/mOCS.h"
#include "platform/eDisplayList.h"
#include "platform/eVertChunk.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "sdk/hostcontrol_gxvertex.h"

namespace {

constexpr int kParticles = 10000;

float Between(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(cRand() & 0xFFFF) / 65536.0f; }

// A camera, a template of the mode and a set of draw records spread over a 40-unit
// box in front of it, moving, sized, coloured and of every age.
struct Set {
    Set(int mode, bool roll) : pool("BenchParticleDraw", 8u << 20, 0, 1.0f) {
        eDisplayList::Initialize();
        eVideoPlatform::ConfigureVertexFormats();
        host::SetGXPrimitiveCapture(false);

        tmpl = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(&pool, nullptr));
        tmpl->nOrientationMode = mode;
        tmpl->fStretchFactor = 0.05f;
        tmpl->fMinStretch = 0.2f;
        tmpl->fMaxStretch = 3.0f;
        tmpl->Reset(&pool, false);
        system = static_cast<eParticleSystem*>(eParticleSystem::New(&pool, nullptr));
        eParticleSystemTemplate::AllocateParticles(&pool, kParticles, &particles, &records);

        cSetRandomSeed(11, 0);
        for (int i = 0; i < kParticles; ++i) {
            eDrawParticle& d = records[i];
            d.position.Set(Between(-20.0f, 20.0f), Between(20.0f, 60.0f), Between(-20.0f, 20.0f));
            d.velocity.Set(Between(-10.0f, 10.0f), Between(-10.0f, 10.0f), Between(-10.0f, 10.0f));
            d.size = Between(0.2f, 2.0f);
            d.aspectRatio = Between(0.5f, 2.0f);
            d.age = Between(0.0f, 3.0f);
            d.roll = roll ? Between(1.0f, 359.0f) : 0.0f;
            d.color.Set(static_cast<int>(cRand() & 0xFF), 255, 200, 100);
            d.startFrame = 0;
        }
        set.nDrawCount = kParticles;

        camera.SetFOV(60.0f, 0.1f, 1000.0f);
        mOCS view;
        view.MakeHPRScale(mVec3(0.0f, 0.0f, 5.0f), mVec3(10.0f, -5.0f, 0.0f), mVec3(1.0f, 1.0f, 1.0f));
        camera.SetCameraToWorld(view, false, false);
        info = eDrawContext::eInfo{};
        info.opacity = 0.8f;
    }
    ~Set() {
        eParticleSystemTemplate::FreeParticles(&particles, &records);
        delete system;
        delete tmpl;
        eDisplayList::Uninitialize();
    }

    cDynamicMemPool pool;
    eParticleSystemTemplate* tmpl = nullptr;
    eParticleSystem* system = nullptr;
    eParticle* particles = nullptr;
    eDrawParticle* records = nullptr;
    eParticleSystemUpdateInfo set;
    eCamera camera;
    eDrawContext::eInfo info;
};

void FillVertChunk(benchmark::State& state) {
    Set s(static_cast<int>(state.range(0)), state.range(1) != 0);
    const eColor white(0xFF, 0xFF, 0xFF, 0xFF);
    for (auto _ : state) {
        // Both lists flipped: the current one starts empty again.
        eDisplayList::Flip();
        eDisplayList::Flip();
        eVertChunk chunk;
        if (!s.system->FillVertChunk(&chunk, &s.camera, s.info, mOCS::Identity(), s.tmpl, s.records, &s.set, white))
            state.SkipWithError("no chunk");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

}  // namespace

// Arguments: orientation mode, roll on every particle.
BENCHMARK(FillVertChunk)->Name("particle quads 10k mode 0")->Args({0, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(FillVertChunk)->Name("particle quads 10k mode 4")->Args({4, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(FillVertChunk)->Name("particle quads 10k mode 0 rolled")->Args({0, 1})->Unit(benchmark::kMicrosecond);
