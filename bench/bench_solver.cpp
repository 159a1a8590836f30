// The constraint solver's throughput: 1,000 islands of 40 rows, each a stack of five
// unit cubes on the ground falling by one step of gravity (per cube four corner
// contacts, a friction group and an unembed row), built and solved with the world's
// default ten velocity and ten position passes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "collision/eSurfaceProperty.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "platform/eConfigBase.h"
#include "tests/support/FixedMassController.h"

namespace {

constexpr int kIslands = 1000;
constexpr int kCubes = 5;
constexpr int kRowsPerIsland = kCubes * (4 + 3 + 1);
constexpr float kDt = 1.0f / 60.0f;
constexpr float kGravity = 9.8f;

struct Scene {
    Scene() : properties(nullptr) {
        cubes.reserve(kIslands * kCubes);
        for (int i = 0; i < kIslands; ++i)
            for (int c = 0; c < kCubes; ++c)
                cubes.push_back(std::make_unique<FixedMassBody>(1.0f, mVec3(6.0f, 6.0f, 6.0f),
                                                                mVec3(2.0f * i, 0.0f, 0.5f + c), mVec3(0.0f)));
        normal.assign(cubes.size() * 4, 0.0f);
        friction.assign(cubes.size() * 4, 0.0f);
    }

    // Every cube falling by one step of gravity and sliding a little, so that every
    // row has work to do.
    void Reset() {
        for (size_t i = 0; i < cubes.size(); ++i) {
            eRigidBodyState& s = cubes[i]->state;
            s.SetLinearVelocity(mVec3(0.1f * static_cast<float>(i % 5), 0.0f, -kGravity * kDt));
            s.SetAngularVelocity(mVec3(0.0f));
            s.SetUnembedLinearVelocity(mVec3(0.0f));
            s.SetErrorLinearVelocity(mVec3(0.0f));
            s.SetCorrectionAngularVelocity(mVec3(0.0f));
        }
    }

    // Each cube on the one below it (the lowest on the world), touching at its four
    // bottom corners, 0.01 deep.
    int Build(eConstraintSolver& solver) {
        int rows = 0;
        const mVec3 up(0.0f, 0.0f, 1.0f);
        for (size_t i = 0; i < cubes.size(); ++i) {
            eRigidBodyState* a = &cubes[i]->state;
            eRigidBodyState* b = i % kCubes ? &cubes[i - 1]->state : nullptr;
            const mVec3 centre = a->GetLocalToWorld().position;
            const mVec3 base = centre - mVec3(0.0f, 0.0f, 0.5f);
            eSolverRow* first = nullptr;
            int made = 0;
            for (int k = 0; k < 4; ++k) {
                const mVec3 corner = base + mVec3(k & 1 ? 0.5f : -0.5f, k & 2 ? 0.5f : -0.5f, 0.0f);
                eSolverRow* row = solver.AddNonPenetrationConstraint(a, b, 0.3f, up, corner, corner, kDt,
                                                                     &normal[i * 4 + k], 0, false);
                if (row && !first) first = row;
                made += row ? 1 : 0;
            }
            rows += made;
            if (solver.AddFrictionConstraint(a, b, mVec3(0.0f), mVec3(0.0f), &properties, up, base, base,
                                             &friction[i * 4], 0, 0.5f, first, static_cast<uint8_t>(made), false))
                rows += 3;
            if (solver.AddUnembedConstraint(a, b, up, base, base, kDt, 0.01f, 0, false, true, -1.0f)) ++rows;
        }
        return rows;
    }

    eSurfacePropertyPair properties;
    std::vector<std::unique_ptr<FixedMassBody>> cubes;
    std::vector<float> normal, friction;
};

// The world configured for the benchmark's rows, records and islands. Its pool is
// budgeted for the world's own solver, so that is the one measured: a second solver
// of the same size would not fit beside it.
struct World {
    World() : config(nullptr) {
        config.nPhysicsBodies = kIslands * kRowsPerIsland;
        config.nPhysicsRecordsB = kIslands * kCubes;
        config.nPhysicsRecordsC = kIslands;
        ok = ePhysics::Initialize();
        if (ok) solver = ePhysics::Get()->GetSolver();
    }
    ~World() { ePhysics::Uninitialize(); }
    eConfigBase config;
    bool ok = false;
    eConstraintSolver* solver = nullptr;
};

// Rows per second: divided by 1,000, rows per millisecond.
void Report(benchmark::State& state, int rows) {
    state.counters["rows"] = rows;
    state.SetItemsProcessed(static_cast<int64_t>(rows) * state.iterations());
}

// Building the rows is timed too unless only the solve is asked for.
void BM_Solver(benchmark::State& state, bool solveOnly) {
    World world;
    if (!world.ok || world.solver->GetMaxRows() == 0) {
        state.SkipWithError("no room for the solver in the physics pool");
        return;
    }
    Scene scene;
    int rows = 0;
    for (auto _ : state) {
        if (solveOnly) state.PauseTiming();
        scene.Reset();
        world.solver->ClearSolver();
        rows = scene.Build(*world.solver);
        if (solveOnly) state.ResumeTiming();
        world.solver->Solve(10, 10);
    }
    if (rows != kIslands * kRowsPerIsland || world.solver->GetNumIslands() != kIslands)
        state.SkipWithError("the scene did not make its rows");
    Report(state, rows);
}
BENCHMARK_CAPTURE(BM_Solver, BuildAndSolve, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Solver, SolveOnly, true)->Unit(benchmark::kMillisecond);

}  // namespace
