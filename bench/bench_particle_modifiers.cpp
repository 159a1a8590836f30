// Particle appearance modifiers: a template with all six appearance slots filled
// runs its modifier list over 10,000 live particles of ages spread over their
// lives, once with the lerp kinds (and roll integration, roll drag and the fade)
// and once with the graph kinds reading curves of eight keys. Items per second are
// particles modified (a thousandth of it per millisecond). No peer library does
// this work.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cFactory.h"
#include "core/cMemPool.h"
#include "effects/eParticleAppearanceModifiers.h"
#include "effects/eParticleSystemTemplate.h"
#include "math/eGraphObject.h"
#include "math/mOCS.h"

class tBenchCurveSet : public cFactory {
    cDECLARE_TYPE(tBenchCurveSet)
    explicit tBenchCurveSet(cBase* owner) : cFactory(owner) {}
    // The curves made through CreateObject live in this factory's groups, so they are destroyed
    // here with the set.
    ~tBenchCurveSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tBenchCurveSet, cFactory, 0xF0B4A001u, "Bench Curve Set", "BenchCurveSets", "bcs", 4, cType::kExternal);

namespace {

constexpr int kParticles = 10000;

template <typename T>
T* Make(cMemPool* pool) {
    // The cast is unchecked, so T::New must really return a T. The object has no owner; the caller
    // has to hang it on the template.
    return static_cast<T*>(T::New(pool, nullptr));
}

struct Slots {
    explicit Slots(bool graphs) : pool("BenchModifiers", 8u << 20, 0, 1.0f) {
        set = static_cast<tBenchCurveSet*>(tBenchCurveSet::New(&pool, nullptr));
        // The groups must exist before the first CreateObject, which the graph branch calls
        // straight away through DataCurve.
        set->CreateGroups(true, true, true, nullptr);
        pool.SetFactory(set);
        tmpl = Make<eParticleSystemTemplate>(&pool);
        if (graphs) {
            // One data curve serves roll, alpha, size and aspect ratio alike; colour needs a curve
            // object of its own kind. The second GUID word, 1 here and 2 for the colours, keeps
            // the two apart.
            eDataGraphObject* data = DataCurve(1);
            auto* colours = static_cast<eColorGraphObject*>(
                set->CreateObject(eColorGraphObject::Type(), cGUID(0xB4A, 2), false, 0, false));
            colours->SetFlags(cObject::kLoaded);
            // Eight keys at 0 to 3.5 in steps of 0.5. Green climbs from 0 to 210 while blue falls
            // from 255 to 45, so the components stay within a byte.
            for (int k = 0; k < 8; ++k)
                colours->GetColorGraph().AddPoint(0.5f * static_cast<float>(k),
                                                   eColor(255, 30 * k, 255 - 30 * k, 100));
            auto* roll = Make<eGraphRollModifier>(&pool);
            roll->hCurve = data;
            auto* colour = Make<eGraphColorModifier>(&pool);
            colour->hCurve = colours;
            auto* alpha = Make<eGraphAlphaModifier>(&pool);
            alpha->hCurve = data;
            auto* size = Make<eGraphSizeModifier>(&pool);
            size->hCurve = data;
            auto* aspect = Make<eGraphAspectRatioModifier>(&pool);
            aspect->hCurve = data;
            tmpl->pRollModifier = roll;
            tmpl->pColorModifier = colour;
            tmpl->pAlphaModifier = alpha;
            tmpl->pSizeModifier = size;
            tmpl->pAspectRatioModifier = aspect;
        } else {
            auto* colour = Make<eLerpColorModifier>(&pool);
            colour->endColor = eColor(255, 0, 0, 255);
            auto* fade = Make<eFadeInOutAlphaModifier>(&pool);
            fade->fFadeInTime = 0.3f;
            fade->fFadeOutTime = 0.8f;
            auto* size = Make<eLerpSizeModifier>(&pool);
            size->fEndSize = 4.0f;
            auto* aspect = Make<eLerpAspectRatioModifier>(&pool);
            aspect->fEndAspectRatio = 2.0f;
            // This kind takes no setting here; it works from the roll velocity given to each
            // particle below.
            tmpl->pRollModifier = Make<eRollVelocityRollModifier>(&pool);
            tmpl->pColorModifier = colour;
            tmpl->pAlphaModifier = fade;
            tmpl->pSizeModifier = size;
            tmpl->pAspectRatioModifier = aspect;
        }
        // The sixth slot is the same in both variants, so the two results differ by the other
        // five.
        auto* drag = Make<eDragRollVelocityModifier>(&pool);
        drag->fDrag = 0.5f;
        tmpl->pRollVelocityModifier = drag;
        // Reset comes after all six slots are set and before AppearanceSlots fetches the modifier
        // list.
        tmpl->Reset(&pool, false);
        particles.resize(kParticles);
        for (int i = 0; i < kParticles; ++i) {
            eParticle& p = particles[static_cast<size_t>(i)];
            // Reset goes first, since the fields set below would otherwise be overwritten.
            p.Reset(1.0f);
            // Lifetimes run from 2 to 3.5 in steps of 0.25, so the longest ends just at the last
            // curve key.
            p.lifetime = 2.0f + static_cast<float>(i % 7) * 0.25f;
            // Must follow each change of lifetime: 2.5 gives 0.4.
            p.inverseLifetime = 1.0f / p.lifetime;
            // The factor is at most 96/97, so a particle is always younger than its lifetime and
            // its age stays inside the curves' span. Particle 96 has a lifetime of 3.25 and an age
            // of about 3.22.
            p.age = p.lifetime * static_cast<float>(i % 97) / 97.0f;
            // Spread from -180 to 179, so both directions of roll occur.
            p.rollVelocity = static_cast<float>(i % 360) - 180.0f;
            p.birthColor = eColor(200, 255, 128, 0);
        }
    }
    // Needs set and its groups to exist. n becomes the second GUID word and must differ from that
    // of every other curve in the set.
    eDataGraphObject* DataCurve(unsigned int n) {
        auto* o = static_cast<eDataGraphObject*>(
            set->CreateObject(eDataGraphObject::Type(), cGUID(0xB4A, n), false, 0, false));
        o->SetFlags(cObject::kLoaded);
        for (int k = 0; k < 8; ++k) {
            o->GetDataGraph().AddPoint(0.5f * static_cast<float>(k), 1.0f + static_cast<float>(k % 3));
            // Eight keys bound seven segments, so the last key gets no curve type.
            if (k < 7) o->GetDataGraph().SetCurveType(k, eGraph::kLinear);
        }
        return o;
    }
    // The template goes first because its modifiers refer to curves in the set. The pool's factory
    // is cleared before the set is deleted, so the pool is not left pointing at a destroyed
    // object.
    ~Slots() {
        delete tmpl;
        pool.SetFactory(nullptr);
        delete set;
    }

    // Declared first so that it is destroyed after the other members.
    cDynamicMemPool pool;
    tBenchCurveSet* set = nullptr;
    eParticleSystemTemplate* tmpl = nullptr;
    std::vector<eParticle> particles;
    eParticleSystemUpdateInfo info;
};

// Each iteration runs the whole list once over all particles. Nothing resets them in between, so
// an iteration starts from what the previous one left; ages are not advanced by the loop itself.
void AppearanceSlots(benchmark::State& state) {
    Slots s(state.range(0) != 0);
    const cArray<eParticleModifier*>& modifiers = s.tmpl->GetModifiers();
    for (auto _ : state) {
        for (int i = 0; i < modifiers.GetSize(); ++i)
            modifiers[i]->Update(s.particles.data(), kParticles, 1.0f / 30.0f, &s.info, s.tmpl, mOCS::Identity());
        benchmark::DoNotOptimize(s.particles.data());
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * kParticles);
    // Reports the real length of the list, so a slot missing from it shows beside the timing.
    state.counters["slots"] = modifiers.GetSize();
}

}  // namespace

// Argument: 0 the lerp kinds, 1 the graph kinds.
BENCHMARK(AppearanceSlots)->Name("six appearance slots 10k lerp kinds")->Arg(0)->MinTime(0.3);
// The argument becomes the graphs flag of Slots; any value but 0 selects the curves.
BENCHMARK(AppearanceSlots)->Name("six appearance slots 10k graph kinds")->Arg(1)->MinTime(0.3);
