// Particle simulation: the static step of one set kept near 10,000 live particles
// (a lifetime of 1 +- 0.5 s and a box position, births at 10,000 per second), with
// the births, their carry into world space by a turned emitter, ageing with the
// removal of the dead, and the bounds; items per second are particles simulated
// (a thousandth of it per millisecond). No peer library does this work.
#include <benchmark/benchmark.h>

#include "core/cMemPool.h"
#include "core/cRandom.h"
#include "effects/eParticlePositionInitializers.h"
#include "effects/eParticleScalarInitializers.h"
#include "effects/eParticleSystem.h"
#include "effects/eParticleSystemTemplate.h"
#include "math/mOCS.h"

namespace {

struct Set {
    explicit Set(int live, bool local) : pool("BenchParticles", 8u << 20, 0, 1.0f) {
        tmpl = static_cast<eParticleSystemTemplate*>(eParticleSystemTemplate::New(&pool, nullptr));
        tmpl->nMaxParticles = live + live / 5;
        tmpl->fBirthRate = static_cast<float>(live);
        if (local) tmpl->nFlags |= eParticleSystemTemplate::kLocal;
        auto* lifetime = static_cast<eScalarToleranceLifetimeInitializer*>(
            eScalarToleranceLifetimeInitializer::New(&pool, nullptr));
        lifetime->lifetime = 600;
        lifetime->fTolerance = 0.5f;
        tmpl->pLifetimeInitializer = lifetime;
        auto* box = static_cast<eBoxPositionInitializer*>(eBoxPositionInitializer::New(&pool, nullptr));
        box->vSize.Set(4.0f, 4.0f, 1.0f);
        tmpl->pPositionInitializer = box;
        tmpl->Reset(&pool, false);
        eParticleSystemTemplate::AllocateParticles(&pool, tmpl->nMaxParticles, &particles, &draw);
        tmpl->InitializeInfo(&info);
        frame.MakeHPRScale(mVec3(10.0f, 20.0f, 1.0f), mVec3(30.0f, 10.0f, 0.0f), mVec3(1.0f, 1.0f, 1.0f));
        cSetIRandomSeed(7, 0);
        // Two seconds bring births and deaths into balance.
        for (int i = 0; i < 60; ++i) eParticleSystem::Update(tmpl, frame, particles, &info, 20);
    }
    ~Set() {
        eParticleSystemTemplate::FreeParticles(&particles, &draw);
        delete tmpl;
    }

    cDynamicMemPool pool;
    eParticleSystemTemplate* tmpl = nullptr;
    eParticle* particles = nullptr;
    eDrawParticle* draw = nullptr;
    eParticleSystemUpdateInfo info;
    mOCS frame;
};

void StaticStep(benchmark::State& state) {
    Set set(static_cast<int>(state.range(0)), state.range(1) != 0);
    long long simulated = 0;
    for (auto _ : state) {
        simulated += set.info.nLiveCount;
        const mSphere bounds = eParticleSystem::Update(set.tmpl, set.frame, set.particles, &set.info, 20);
        benchmark::DoNotOptimize(bounds);
    }
    state.SetItemsProcessed(simulated);
    state.counters["live"] = set.info.nLiveCount;
}

}  // namespace

// Arguments: live particles, local space (0: world space with the carry).
BENCHMARK(StaticStep)->Name("particle step 10k world space")->Args({10000, 0})->MinTime(0.3);
BENCHMARK(StaticStep)->Name("particle step 10k local space")->Args({10000, 1})->MinTime(0.3);
BENCHMARK(StaticStep)->Name("particle step 1k world space")->Args({1000, 0})->MinTime(0.3);
