// Inner loops over 100,000 points: vector arithmetic and normalisation, quaternion
// products, rotating points by a quaternion, and slerp.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "math/mQuat.h"

namespace {

// Times vector and quaternion operations over arrays built once and then shared. Points and
// Rotations fill their arrays from fixed seeds on the first call and hand out const references, so
// a benchmark that changes its data works on a copy. Each benchmark fetches its input before the
// timed loop, and passes its result to DoNotOptimize so that the compiler cannot drop the work.
// Items are single points or quaternions, which makes the rates comparable between operations.
constexpr int kPoints = 100000;

const std::vector<mVec3>& Points() {
    static const std::vector<mVec3> s_points = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(-100.0f, 100.0f);
        std::vector<mVec3> v(kPoints);
        // C++ leaves the order of evaluating arguments open, so which draw becomes x, y or z can
        // differ between compilers; one build repeats its own values.
        for (mVec3& p : v) p.Set(d(rng), d(rng), d(rng));
        return v;
    }();
    return s_points;
}

const std::vector<mQuat>& Rotations() {
    static const std::vector<mQuat> s_rotations = [] {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> d(-180.0f, 180.0f);
        std::vector<mQuat> v(kPoints);
        for (mQuat& q : v) q.SetHPR(d(rng), d(rng) * 0.5f, d(rng));
        return v;
    }();
    return s_rotations;
}

// p' = p + v * dt: the integration step of every moving thing.
void BM_Vec3AddScaled(benchmark::State& state) {
    std::vector<mVec3> p = Points();
    const std::vector<mVec3>& v = Points();
    for (auto _ : state) {
        // p is not reset between passes and grows evenly, as v stays fixed: after 100 passes p is
        // v * (1 + 100 * 0.016) = 2.6 v.
        for (int i = 0; i < kPoints; ++i) p[i].AddScaled(v[i], 0.016f);
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_Vec3Normalize(benchmark::State& state) {
    const std::vector<mVec3>& src = Points();
    std::vector<mVec3> p(kPoints);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i) {
            // Copied afresh each time, since a second pass over p would otherwise normalise
            // vectors that already have unit length.
            p[i] = src[i];
            sum += p[i].Normalize();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_Vec3CrossDot(benchmark::State& state) {
    const std::vector<mVec3>& p = Points();
    const mVec3 axis(0.6f, 0.0f, 0.8f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kPoints; ++i) {
            mVec3 c;
            c.Cross(axis, p[i]);
            // The cross product is perpendicular to p[i], so the first term is zero but for
            // rounding; it is there to use the result of Cross.
            sum += c.Dot(p[i]) + axis.Dot(p[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_QuatMult(benchmark::State& state) {
    const std::vector<mQuat>& q = Rotations();
    for (auto _ : state) {
        mQuat acc = mQuat::Identity();
        for (int i = 0; i < kPoints; ++i) {
            acc.Mult(q[i]);
            // Rounding makes the length of a long product drift, so it is brought back after every
            // 64 products, at i = 63, 127 and so on.
            if ((i & 63) == 63) acc.Normalize();
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// Each point turned by its own rotation as q * (p, 0) * conjugate(q).
void BM_QuatRotatePoints(benchmark::State& state) {
    const std::vector<mVec3>& p = Points();
    const std::vector<mQuat>& q = Rotations();
    std::vector<mVec3> out(kPoints);
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            mQuat inv = q[i];
            inv.Inverse();
            mQuat r;
            r.Mult(q[i], mQuat(p[i].x, p[i].y, p[i].z, 0.0f));
            r.Mult(inv);
            out[i].Set(r.x, r.y, r.z);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_QuatSlerp(benchmark::State& state) {
    const std::vector<mQuat>& q = Rotations();
    std::vector<mQuat> out(kPoints);
    for (auto _ : state) {
        // Each rotation is paired with its neighbour, which gives kPoints - 1 results and leaves
        // the last element of out untouched.
        for (int i = 0; i + 1 < kPoints; ++i) out[i].Slerp(q[i], q[i + 1], 0.3f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kPoints - 1));
}

void BM_QuatSetHPR(benchmark::State& state) {
    const std::vector<mVec3>& p = Points();
    std::vector<mQuat> out(kPoints);
    for (auto _ : state) {
        // The points serve as angles here, each component between -100 and 100.
        for (int i = 0; i < kPoints; ++i) out[i].SetHPR(p[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

}  // namespace

BENCHMARK(BM_Vec3AddScaled);
BENCHMARK(BM_Vec3Normalize);
BENCHMARK(BM_Vec3CrossDot);
BENCHMARK(BM_QuatMult);
BENCHMARK(BM_QuatRotatePoints);
BENCHMARK(BM_QuatSlerp);
BENCHMARK(BM_QuatSetHPR);
