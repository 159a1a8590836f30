// The solver's choice between sharing islands with its worker threads and solving
// them on the caller alone, from the step times the world reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "tests/support/FixedMassController.h"

namespace {

const mVec3 kZ(0.0f, 0.0f, 1.0f);
const mVec3 kZero(0.0f, 0.0f, 0.0f);

class eSolverThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ePhysics::Initialize());
        solver = std::make_unique<eConstraintSolver>(64, 16, 16);
        for (int i = 0; i < 2; ++i)
            bodies.push_back(std::make_unique<FixedMassBody>(1.0f, kZero, mVec3(3.0f * i, 0.0f, 0.0f), kZ));
    }
    void TearDown() override {
        solver.reset();
        ePhysics::Uninitialize();
    }
    // One step: a row on each of `islands` bodies against the world (an island each),
    // the solve, and the step's time as the world reports it: `shared` when the solve
    // was shared, `alone` otherwise. Returns whether it was shared.
    bool Step(double shared, double alone, int islands = 2) {
        const bool sharing = solver->IsSharing();
        solver->ClearSolver();
        for (int i = 0; i < islands; ++i)
            EXPECT_NE(solver->AddConstraint(kZ, 0.0f, 1.0f, 0.0f, 0.0f, nullptr, nullptr, 0, eSolverRow::kVelocity,
                                            eSolverRow::kClampFree, &bodies[i]->state, nullptr, kZ, kZero, kZ, kZero,
                                            kZero, kZero, eConstraintSolver::kPriorityNormal),
                      nullptr);
        solver->Solve(1, 0);
        solver->EndStep(sharing ? shared : alone);
        return sharing;
    }
    // The steps' sharing as a string of 's' (shared) and '-' (alone).
    std::string Run(int steps, double shared, double alone) {
        std::string out;
        for (int i = 0; i < steps; ++i) out += Step(shared, alone) ? 's' : '-';
        return out;
    }

    std::unique_ptr<eConstraintSolver> solver;
    std::vector<std::unique_ptr<FixedMassBody>> bodies;
};

// A trial is 4 steps shared, 8 alone and 4 shared; sharing that wins is kept for 40
// steps, then tried again.
TEST_F(eSolverThreadsTest, SharingThatWinsIsKeptAndTriedAgain) {
    solver->SetThreads(2);
    const std::string trial = std::string(4, 's') + std::string(8, '-') + std::string(4, 's');
    EXPECT_EQ(Run(16 + 40 + 16 + 1, 0.001, 0.002), trial + std::string(40, 's') + trial + "s");
    solver->SetThreads(1);
}

// Sharing that loses leaves the caller alone for 160 steps, then, losing again, for
// twice as long; sharing that wins starts the span over.
TEST_F(eSolverThreadsTest, SharingThatLosesRestsForSpansThatDouble) {
    solver->SetThreads(2);
    const std::string trial = std::string(4, 's') + std::string(8, '-') + std::string(4, 's');
    EXPECT_EQ(Run(16 + 160 + 16 + 320, 0.002, 0.001), trial + std::string(160, '-') + trial + std::string(320, '-'));
    EXPECT_EQ(Run(16, 0.001, 0.002), trial);
    EXPECT_EQ(Run(40 + 16 + 160 + 1, 0.002, 0.001), std::string(40, 's') + trial + std::string(160, '-') + "s");
    solver->SetThreads(1);
}

// The slowest step of each kind in a trial is left out, as is the first of each run.
TEST_F(eSolverThreadsTest, ATrialLeavesOutItsSlowestAndEachRunsFirstStep) {
    solver->SetThreads(2);
    // The first run's first step and one more shared step are very slow: sharing
    // still wins on the rest.
    for (int i = 0; i < 16; ++i) Step(i == 0 || i == 3 ? 1.0 : 0.001, 0.002);
    EXPECT_TRUE(solver->IsSharing());
    // Two slow shared steps besides a first step are more than the trial forgives.
    solver->SetThreads(1);
    solver->SetThreads(2);
    for (int i = 0; i < 16; ++i) Step(i == 2 || i == 3 ? 1.0 : 0.001, 0.002);
    EXPECT_FALSE(solver->IsSharing());
    solver->SetThreads(1);
}

// While sharing is kept, a step half as slow again as the trial's steps alone ends
// it at once.
TEST_F(eSolverThreadsTest, AKeptSharedStepFarSlowerThanAloneEndsSharing) {
    solver->SetThreads(2);
    Run(16, 0.001, 0.002);
    EXPECT_EQ(Run(3, 0.0029, 0.002), "sss");  // below 1.5 x 2 ms
    EXPECT_EQ(Run(1, 0.0031, 0.002), "s");
    EXPECT_EQ(Run(160, 0.001, 0.002), std::string(160, '-'));
    EXPECT_TRUE(solver->IsSharing());
    solver->SetThreads(1);
}

// So does a run of eight kept shared steps slower on the whole than the trial's alone.
TEST_F(eSolverThreadsTest, AKeptSharedRunSlowerThanAloneEndsSharing) {
    solver->SetThreads(2);
    Run(16, 0.001, 0.002);
    // Eight at 2.1 ms, less their slowest, are slower than 2 ms.
    EXPECT_EQ(Run(8, 0.0021, 0.002), std::string(8, 's'));
    EXPECT_FALSE(solver->IsSharing());
    solver->SetThreads(1);
    solver->SetThreads(2);
    Run(16, 0.001, 0.002);
    // At 1.9 ms they are not, nor are the next eight.
    EXPECT_EQ(Run(17, 0.0019, 0.002), std::string(17, 's'));
    solver->SetThreads(1);
}

// Steps whose solve has a single island share nothing and leave the trial where it is.
TEST_F(eSolverThreadsTest, StepsWithOneIslandDoNotCount) {
    solver->SetThreads(2);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Step(0.002, 0.001));
    for (int i = 0; i < 30; ++i) Step(0.002, 0.001, 1);
    EXPECT_FALSE(solver->IsSharing());  // the trial's run alone, still to come
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(Step(0.002, 0.001));
    EXPECT_TRUE(solver->IsSharing());
    solver->SetThreads(1);
}

// Without following, and with a single thread, the choice never changes.
TEST_F(eSolverThreadsTest, WithoutFollowingEverySolveIsShared) {
    EXPECT_FALSE(solver->IsSharing());  // one thread
    EXPECT_EQ(Run(30, 0.002, 0.001), std::string(30, '-'));
    solver->SetThreads(2);
    solver->SetThreadsFollowTime(false);
    EXPECT_EQ(Run(200, 0.002, 0.001), std::string(200, 's'));
    solver->SetThreads(1);
}

}  // namespace
