// The narrowphase on seeded random pairs of boxes, spheres, capsules and hulls
// (prisms on 3 to 6 sides; random turns, about half of them overlapping): each pair's own routine through the
// dispatch, the generic convex test, and libccd's GJK, EPA and MPR fed with point
// supports of their own. A check run reports how far the answers agree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchRepeats.h"
#include "collision/eCollision.h"
#include "tests/collision/NarrowphaseOracle.h"

using namespace coltest;

namespace {

constexpr int kPairs = 1024;

struct Pair {
    PlacedShape a, b;
};

struct Kind {
    const char* name;
    ShapeKind a, b;
};

const Kind kKinds[] = {
    {"SphereSphere", ShapeKind::Sphere, ShapeKind::Sphere},
    {"BoxBox", ShapeKind::Box, ShapeKind::Box},
    {"BoxSphere", ShapeKind::Box, ShapeKind::Sphere},
    {"BoxCapsule", ShapeKind::Box, ShapeKind::Capsule},
    {"CapsuleCapsule", ShapeKind::Capsule, ShapeKind::Capsule},
    {"SphereCapsule", ShapeKind::Sphere, ShapeKind::Capsule},
    {"BoxConvexHull", ShapeKind::Box, ShapeKind::Hull},
    {"SphereConvexHull", ShapeKind::Sphere, ShapeKind::Hull},
    {"CapsuleConvexHull", ShapeKind::Capsule, ShapeKind::Hull},
    {"ConvexHullConvexHull", ShapeKind::Hull, ShapeKind::Hull},
};
constexpr int kNumKinds = int(sizeof(kKinds) / sizeof(kKinds[0]));

const std::vector<std::unique_ptr<Pair>>& Pairs(int kind) {
    static std::vector<std::unique_ptr<Pair>> s_pairs[kNumKinds];
    std::vector<std::unique_ptr<Pair>>& pairs = s_pairs[kind];
    if (pairs.empty()) {
        std::mt19937 rng(500 + kind);
        for (int i = 0; i < kPairs; ++i) {
            pairs.push_back(std::make_unique<Pair>());
            MakeRandomPair(rng, kKinds[kind].a, kKinds[kind].b, &pairs.back()->a, &pairs.back()->b);
        }
    }
    return pairs;
}

template <typename F>
void Run(benchmark::State& state, F f) {
    const auto& pairs = Pairs(int(state.range(0)));
    state.SetLabel(kKinds[state.range(0)].name);
    size_t i = 0;
    int touching = 0;
    for (auto _ : state) {
        const Pair& p = *pairs[i];
        touching += f(p) ? 1 : 0;
        i = (i + 1) % pairs.size();
    }
    benchmark::DoNotOptimize(touching);
    state.SetItemsProcessed(state.iterations());
}

void BM_Routine(benchmark::State& state) {
    Run(state, [](const Pair& p) {
        eCollisionContactInfo info;
        const bool hit = p.a.Get()->Collide(p.b.Get(), 0, 0, p.a.frame, p.b.frame, &info);
        benchmark::DoNotOptimize(info.GetNumContacts());
        return hit;
    });
}

void BM_Generic(benchmark::State& state) {
    Run(state, [](const Pair& p) {
        eCollisionContactInfo info;
        const bool hit = eCollision::GenericConvexCollide(p.a.Get(), p.b.Get(), p.a.frame, p.b.frame, &info);
        benchmark::DoNotOptimize(info.GetNumContacts());
        return hit;
    });
}

// GJK and EPA alone, without the support features and contacts.
void BM_GJKEPA(benchmark::State& state) {
    Run(state, [](const Pair& p) {
        mVec3 simplex[4], normal;
        float depth = 0.0f;
        if (!eCollision::GJK(p.a.Get(), p.b.Get(), p.a.frame, p.b.frame, mVec3::XAxis(), 100, simplex, nullptr, nullptr,
                             nullptr))
            return false;
        eCollision::EPA(p.a.Get(), p.b.Get(), p.a.frame, p.b.frame, simplex, &normal, &depth, 100, nullptr);
        benchmark::DoNotOptimize(depth);
        return true;
    });
}

void BM_GJK(benchmark::State& state) {
    Run(state, [](const Pair& p) {
        return eCollision::GJK(p.a.Get(), p.b.Get(), p.a.frame, p.b.frame, mVec3::XAxis(), 100, nullptr, nullptr,
                               nullptr, nullptr);
    });
}

void BM_CcdGJKIntersect(benchmark::State& state) {
    const ccd_t ccd = CcdSetup();
    Run(state, [&](const Pair& p) {
        const CcdObject a{&p.a, 0.0f}, b{&p.b, 0.0f};
        return ccdGJKIntersect(&a, &b, &ccd) != 0;
    });
}

void BM_CcdGJKPenetration(benchmark::State& state) {
    const ccd_t ccd = CcdSetup();
    Run(state, [&](const Pair& p) {
        const CcdObject a{&p.a, 0.0f}, b{&p.b, 0.0f};
        ccd_real_t depth;
        ccd_vec3_t dir, pos;
        return ccdGJKPenetration(&a, &b, &ccd, &depth, &dir, &pos) == 0;
    });
}

void BM_CcdMPRPenetration(benchmark::State& state) {
    const ccd_t ccd = CcdSetup();
    Run(state, [&](const Pair& p) {
        const CcdObject a{&p.a, 0.0f}, b{&p.b, 0.0f};
        ccd_real_t depth;
        ccd_vec3_t dir, pos;
        return ccdMPRPenetration(&a, &b, &ccd, &depth, &dir, &pos) == 0;
    });
}

float AngleDegrees(const mVec3& a, const mVec3& b) {
    const float c = a.Dot(b) / (a.Length() * b.Length());
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 57.29578f;
}

// One pass over the pairs. Verdicts that differ from libccd's on pairs clear of
// touching by 1e-4. For overlapping pairs whose exact depth is known (the helper's
// cores apart, two boxes, a sphere centre inside a box, a box, sphere or hull
// against a hull), the generic test's depth
// and normal against it, libccd's EPA against it, and the deepest contact of the
// pair's own routine against it.
void BM_Agreement(benchmark::State& state) {
    const int kind = int(state.range(0));
    const auto& pairs = Pairs(kind);
    state.SetLabel(kKinds[kind].name);
    double routineMismatch = 0, genericMismatch = 0, compared = 0, exact = 0;
    double depthOff = 0, angleOff = 0, ccdDepthOff = 0, ccdAngleOff = 0, maxDepth = 0, maxRoutineDepth = 0;
    for (auto _ : state) {
        for (const auto& p : pairs) {
            if (CcdNearTouching(p->a, p->b, 1e-4f)) continue;
            ++compared;
            const bool expected = CcdIntersect(p->a, p->b);
            eCollisionContactInfo routine, generic;
            const bool r = p->a.Get()->Collide(p->b.Get(), 0, 0, p->a.frame, p->b.frame, &routine);
            const bool g = eCollision::GenericConvexCollide(p->a.Get(), p->b.Get(), p->a.frame, p->b.frame, &generic);
            routineMismatch += r != expected;
            genericMismatch += g != expected;
            float refDepth;
            mVec3 refDir;
            if (!expected || !g || !ExactDepth(p->a, p->b, &refDepth, &refDir) || refDepth < 1e-3f) continue;
            ++exact;

            mVec3 simplex[4], normal, ccdDir;
            float depth, ccdDepth;
            eCollision::GJK(p->a.Get(), p->b.Get(), p->a.frame, p->b.frame, mVec3::XAxis(), 100, simplex, nullptr,
                            nullptr, nullptr);
            eCollision::EPA(p->a.Get(), p->b.Get(), p->a.frame, p->b.frame, simplex, &normal, &depth, 100, nullptr);
            depthOff += std::fabs(depth - refDepth) > 1e-3f;
            angleOff += AngleDegrees(normal, refDir) > 1.0f;
            maxDepth = std::fmax(maxDepth, std::fabs(depth - refDepth));
            if (CcdPenetration(p->a, p->b, &ccdDepth, &ccdDir)) {
                ccdDepthOff += std::fabs(ccdDepth - refDepth) > 1e-3f;
                ccdAngleOff += AngleDegrees(ccdDir, refDir) > 1.0f;
            }
            float deepest = -1e30f;
            for (int c = 0; c < routine.GetNumContacts(); ++c)
                deepest = std::fmax(deepest, routine.GetContact(c).depth);
            if (routine.GetNumContacts() > 0)
                maxRoutineDepth = std::fmax(maxRoutineDepth, std::fabs(deepest - refDepth));
        }
    }
    state.counters["compared"] = compared;
    state.counters["verdictOffRoutine"] = routineMismatch;
    state.counters["verdictOffGeneric"] = genericMismatch;
    state.counters["exact"] = exact;
    state.counters["depthOff1e-3"] = depthOff;
    state.counters["normalOff1deg"] = angleOff;
    state.counters["depthDiffMax"] = maxDepth;
    state.counters["ccdDepthOff1e-3"] = ccdDepthOff;
    state.counters["ccdNormalOff1deg"] = ccdAngleOff;
    state.counters["routineDepthDiffMax"] = maxRoutineDepth;
}

// Short runs: ten kinds and seven ways, and the whole program within a minute.
void Kinds(benchmark::internal::Benchmark* b) {
    for (int k = 0; k < kNumKinds; ++k) b->Arg(k);
    b->MinTime(bench::MinTimeShare(0.2));
}

}  // namespace

// Every way to the depth pairs with libccd's GJK and EPA; its MPR stands beside them.
BENCHMARK(BM_Routine)->Name("penetration/engine pair routine")->Apply(Kinds);
BENCHMARK(BM_Generic)->Name("penetration/engine generic convex test")->Apply(Kinds);
BENCHMARK(BM_GJKEPA)->Name("penetration/engine GJK and EPA")->Apply(Kinds);
BENCHMARK(BM_CcdGJKPenetration)->Name("penetration/peer libccd GJK and EPA")->Apply(Kinds);
BENCHMARK(BM_CcdMPRPenetration)->Name("penetration by MPR/peer libccd")->Apply(Kinds);
BENCHMARK(BM_GJK)->Name("intersection/engine GJK")->Apply(Kinds);
BENCHMARK(BM_CcdGJKIntersect)->Name("intersection/peer libccd GJK")->Apply(Kinds);
BENCHMARK(BM_Agreement)->DenseRange(0, kNumKinds - 1)->Iterations(1);
