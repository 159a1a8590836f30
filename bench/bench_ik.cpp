// The IK chain solver with its default tolerances and step limit: a three-node leg
// (ball-and-socket hip, hinge knee, free ankle) and a 20-node free chain, each solved
// toward a fixed set of reachable targets. Reports solves a second and the mean
// steps a solve ran. No peer library runs this solver.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "scene/eIkSolver.h"

namespace {

constexpr int kTargets = 64;

mOCS At(const mVec3& p) { return mOCS(p, mBasis::Identity()); }

std::vector<mVec3> Targets(unsigned seed, const mVec3& lo, const mVec3& hi) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<mVec3> out(kTargets);
    for (mVec3& t : out) t.Set(lo.x + (hi.x - lo.x) * u(rng), lo.y + (hi.y - lo.y) * u(rng), lo.z + (hi.z - lo.z) * u(rng));
    return out;
}

void Report(benchmark::State& state, long long solves, long long steps) {
    state.SetItemsProcessed(solves);
    state.counters["mean_iterations"] = solves ? double(steps) / double(solves) : 0.0;
}

// Hip one unit up, knee half-way, ankle at the ground, the effector on the sole
// ahead of the ankle (an effector on a weighted node's own origin would stall the
// step); the knee starts bent 10 degrees and bends backward only.
void BM_SolveLeg(benchmark::State& state) {
    const std::vector<mVec3> targets = Targets(3, mVec3(-0.2f, -0.3f, 0.15f), mVec3(0.2f, 0.05f, 0.4f));
    mOCS knee = At(mVec3(0.0f, 0.0f, 0.5f));
    knee.basis.SetAxisAngle(mVec3(1.0f, 0.0f, 0.0f), -10.0f);
    mOCS ankle;
    ankle.Xform(At(mVec3(0.0f, 0.0f, -0.5f)), knee);
    const float weights[3] = {1.0f, 1.0f, 1.0f};
    long long solves = 0, steps = 0;
    int next = 0;
    for (auto _ : state) {
        eIkSolver s;
        s.positionWeight = 1.0f;
        s.effectorFrame = At(mVec3(0.0f, 0.15f, -0.05f));
        s.targetData.targetFrame = At(targets[next]);
        next = (next + 1) % kTargets;
        s.AddNode(At(mVec3(0.0f, 0.0f, 1.0f)), 1);
        s.SetJoint(mOCS::Identity(), mOCS::Identity(), 0, mVec3(-60.0f, -60.0f, -20.0f), mVec3(60.0f, 60.0f, 20.0f));
        s.AddNode(knee, 2);
        s.SetJoint(At(mVec3(0.0f, 0.0f, -0.5f)), mOCS::Identity(), 1, mVec3(0.0f), mVec3(150.0f, 0.0f, 0.0f));
        s.AddNode(ankle, 3);
        s.SetWeights(weights, weights, 3);
        s.Solve();
        benchmark::DoNotOptimize(s.positionError);
        ++solves;
        steps += s.GetIterations();
    }
    Report(state, solves, steps);
}
BENCHMARK(BM_SolveLeg);

// Twenty links of 0.1 along Y, the effector 0.1 past the last; targets within reach.
void BM_SolveChain20(benchmark::State& state) {
    constexpr int kNodes = 20;
    const std::vector<mVec3> targets = Targets(5, mVec3(-1.2f, 0.4f, -0.6f), mVec3(1.2f, 1.4f, 0.6f));
    float weights[kNodes];
    for (float& w : weights) w = 1.0f;
    long long solves = 0, steps = 0;
    int next = 0;
    for (auto _ : state) {
        eIkSolver s;
        s.positionWeight = 1.0f;
        s.effectorFrame = At(mVec3(0.0f, 0.1f, 0.0f));
        s.targetData.targetFrame = At(targets[next]);
        next = (next + 1) % kTargets;
        for (int i = 0; i < kNodes; ++i) s.AddNode(At(mVec3(0.0f, 0.1f * float(i), 0.0f)), i);
        s.SetWeights(weights, weights, kNodes);
        s.Solve();
        benchmark::DoNotOptimize(s.positionError);
        ++solves;
        steps += s.GetIterations();
    }
    Report(state, solves, steps);
}
BENCHMARK(BM_SolveChain20);

}  // namespace
