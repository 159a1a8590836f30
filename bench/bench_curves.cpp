// Curve evaluation over 100,000 samples: data and colour curves of the size effects
// use (with and without a loop region and whole-curve looping), tangent splines and
// B-splines, and the bounded-acceleration chase.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "math/eGraph.h"
#include "math/mFilter.h"
#include "math/mSpline.h"

namespace {

constexpr int kSamples = 100000;
constexpr int kKeys = 16;

// Sample positions spread past both ends of a curve [0, maxX].
std::vector<float> Xs(float maxX) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-0.1f * maxX, 1.1f * maxX);
    std::vector<float> v(kSamples);
    for (float& x : v) x = d(rng);
    return v;
}

// Sixteen keys one unit apart cycling through every curve type.
template <typename G, typename V>
void Fill(G& g, V (*value)(int)) {
    for (int i = 0; i < kKeys; ++i) g.AddPoint(static_cast<float>(i), value(i));
    for (int i = 0; i + 1 < kKeys; ++i) g.SetCurveType(i, i % 6);
}

float FloatValue(int i) { return static_cast<float>((i * 37) % 11); }
eColor ColourValue(int i) {
    return eColor(255, static_cast<unsigned char>(i * 16), static_cast<unsigned char>(255 - i * 16), 128);
}

// Arg 0: random sample positions; 1: one sweep from start to end, as time drives
// an effect. Arg 1: no loops; 1: a region played three times and whole-curve looping.
void BM_DataGraphEvaluate(benchmark::State& state) {
    const bool sweep = state.range(0) != 0;
    const bool loops = state.range(1) != 0;
    eDataGraph g(nullptr);
    Fill(g, FloatValue);
    if (loops) {
        g.AddLoopRegion(eGraph::eLoopRegion(4, 8, 3));
        g.SetLooping(true);
    }
    std::vector<float> xs = Xs(g.GetMaxXLooped());
    if (sweep) std::sort(xs.begin(), xs.end());
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kSamples; ++i) sum += g.Evaluate(xs[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_DataGraphEvaluate)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"sweep", "loops"});

void BM_ColorGraphEvaluate(benchmark::State& state) {
    eColorGraph g(nullptr);
    Fill(g, ColourValue);
    const std::vector<float> xs = Xs(g.GetMaxXLooped());
    for (auto _ : state) {
        unsigned int sum = 0;
        for (int i = 0; i < kSamples; ++i) sum += g.Evaluate(xs[i]).GetARGB();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ColorGraphEvaluate);

void BM_TangentSpline(benchmark::State& state) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    std::vector<mVec3> points(kKeys), starts(kKeys), ends(kKeys);
    for (int i = 0; i < kKeys; ++i) {
        points[i].Set(d(rng), d(rng), d(rng));
        starts[i].Set(d(rng), d(rng), d(rng));
        ends[i].Set(d(rng), d(rng), d(rng));
    }
    const std::vector<float> ts = Xs(kKeys - 1);
    for (auto _ : state) {
        mVec3 sum(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < kSamples; ++i) {
            mVec3 p;
            mCubicHermiteCurve::TangentSpline(ts[i], points.data(), kKeys, sizeof(mVec3), starts.data(), ends.data(),
                                              sizeof(mVec3), &p);
            sum.Add(p);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_TangentSpline);

void BM_BSpline(benchmark::State& state) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    std::vector<mVec3> points(kKeys);
    for (mVec3& p : points) p.Set(d(rng), d(rng), d(rng));
    const std::vector<float> ts = Xs(kKeys);
    for (auto _ : state) {
        mVec3 sum(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < kSamples; ++i) {
            const float t = ts[i] < 0.0f ? 0.0f : ts[i];
            const int seg = static_cast<int>(t);
            mVec3 p;
            mBSpline::Interpolate(seg, t - static_cast<float>(seg), points.data(), kKeys, sizeof(mVec3), &p);
            sum.Add(p);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_BSpline);

// One chase step per sample, as a camera of each of 100,000 entities would take.
void BM_OptimumAccelDecel(benchmark::State& state) {
    const std::vector<float> targets = Xs(100.0f);
    for (auto _ : state) {
        float x = 0.0f, v = 0.0f;
        for (int i = 0; i < kSamples; ++i)
            mFilter::OptimumAccelDecel(0.5f, 0.5f, 20.0f, x, v, targets[i], 0.016f, &x, &v);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_OptimumAccelDecel);

}  // namespace
