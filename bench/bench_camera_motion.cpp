// Camera motion records: 10,000 3-vector chases a pass (the frame along the way to
// the target with the filter on each of its axes), beside as many scalar and
// heading/pitch/roll chases.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "game/gcCameraMotion.h"

namespace {

constexpr int kMotions = 10000;
// The step is a thirtieth of a second; Update gets both it and its inverse, 30, so the two
// arguments have to be changed together.
constexpr float kStep = 1.0f / 30.0f;

float Draw(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

// Targets that jump now and then, so the chases never all settle.
template <typename M, typename Retarget>
void RunMotions(benchmark::State& state, std::vector<M>& motions, Retarget retarget) {
    // The seed is fixed, so each run draws the same sequence of new targets however many
    // iterations it lasts.
    std::mt19937 rng(7);
    int frame = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < motions.size(); ++i) {
            // Adding the frame number shifts which motions are hit: frame 0 retargets motions 0,
            // 97, 194 and so on, frame 1 retargets 96, 193, 290. About 103 of the 10,000 get a new
            // target in a frame, and a given motion waits 97 frames for its next one.
            if ((i + frame) % 97 == 0) retarget(motions[i], rng);
            motions[i].Update(kStep, 1.0f / kStep, true);
        }
        ++frame;
        // Makes the compiler assume the motions are read here, so it can't drop the stores that
        // Update makes.
        benchmark::ClobberMemory();
    }
    // An item is one Update of one motion.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(motions.size()));
}

void BM_XYZMotionUpdate(benchmark::State& state) {
    std::mt19937 rng(1);
    std::vector<gcXYZMotion> motions(kMotions);
    auto retarget = [](gcXYZMotion& m, std::mt19937& r) {
        m.m_target = mVec3(Draw(r, -50, 50), Draw(r, -50, 50), Draw(r, -5, 5));
    };
    for (gcXYZMotion& m : motions) {
        m.m_limits = gcMotionLimits(0.3f, 0.4f, 12.0f);
        m.m_current = mVec3(Draw(rng, -50, 50), Draw(rng, -50, 50), Draw(rng, -5, 5));
        // A random starting velocity means the first frames already have motion to smooth, not a
        // start from rest.
        m.m_velocity = mVec3(Draw(rng, -4, 4), Draw(rng, -4, 4), Draw(rng, -1, 1));
        retarget(m, rng);
    }
    RunMotions(state, motions, retarget);
}
BENCHMARK(BM_XYZMotionUpdate);

void BM_ScalarMotionUpdate(benchmark::State& state) {
    std::mt19937 rng(2);
    std::vector<gcScalarMotion> motions(kMotions);
    auto retarget = [](gcScalarMotion& m, std::mt19937& r) { m.m_fTarget = Draw(r, -100, 100); };
    for (gcScalarMotion& m : motions) {
        m.m_limits = gcMotionLimits(0.3f, 0.4f, 30.0f);
        m.m_fCurrent = Draw(rng, -100, 100);
        retarget(m, rng);
    }
    RunMotions(state, motions, retarget);
}
BENCHMARK(BM_ScalarMotionUpdate);

void BM_HPRMotionUpdate(benchmark::State& state) {
    std::mt19937 rng(3);
    std::vector<gcHPRMotion> motions(kMotions);
    // The third component stays zero both here and in the starting pose, so only the first two
    // axes have any distance to cover.
    auto retarget = [](gcHPRMotion& m, std::mt19937& r) {
        m.m_target = mVec3(Draw(r, -180, 180), Draw(r, -80, 80), 0.0f);
    };
    for (gcHPRMotion& m : motions) {
        m.m_limits = gcMotionLimits(0.2f, 0.2f, 180.0f);
        m.m_current = mVec3(Draw(rng, -180, 180), Draw(rng, -80, 80), 0.0f);
        retarget(m, rng);
    }
    RunMotions(state, motions, retarget);
}
BENCHMARK(BM_HPRMotionUpdate);

}  // namespace
