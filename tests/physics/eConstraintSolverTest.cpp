// The constraint solver: row storage, islands, ranks, Jacobians, the solve loop with
// its clamps and stopping rules, and each row builder, against values worked out by
// hand for bodies of known mass.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "collision/eSurfaceProperty.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/ePhysicsController.h"
#include "physics/eRigidBodyState.h"
#include "tests/support/FixedMassController.h"
#include "tests/physics/PhysicsStep.h"

namespace {

constexpr float kSolverTol = 1e-5f;

using SolverBody = FixedMassBody;

const mVec3 kZ(0.0f, 0.0f, 1.0f);
const mVec3 kX(1.0f, 0.0f, 0.0f);
const mVec3 kY(0.0f, 1.0f, 0.0f);
const mVec3 kZero(0.0f, 0.0f, 0.0f);
const mVec3 kOne(1.0f, 1.0f, 1.0f);

void ExpectSolverVec(const mVec3& v, float x, float y, float z, float tol = kSolverTol) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

class eConstraintSolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ePhysics::Initialize());
        Make(5000, 2000, 1000);
    }
    void TearDown() override {
        solver.reset();
        ePhysics::Uninitialize();
    }
    void Make(int rows, int records, int islands) {
        solver.reset();
        solver = std::make_unique<eConstraintSolver>(rows, records, islands);
    }
    // A unit-mass body without rotation, at the position with the velocity.
    SolverBody& NewBody(const mVec3& position = kZero, const mVec3& velocity = kZero, float invMass = 1.0f,
                        const mVec3& invInertia = kZero) {
        bodies.push_back(std::make_unique<SolverBody>(invMass, invInertia, position, velocity));
        return *bodies.back();
    }
    // A plain free row of unit effective mass along z between a and b, pushing a by
    // its inverse mass (and b by its own).
    eSolverRow* Row(eRigidBodyState* a, eRigidBodyState* b, int type = eSolverRow::kVelocity,
                    int clamp = eSolverRow::kClampFree, float target = 0.0f, float* accumulator = nullptr,
                    int priority = eConstraintSolver::kPriorityNormal) {
        return solver->AddConstraint(kZ, target, 1.0f, 0.0f, 0.0f, accumulator, nullptr, 0, type, clamp, a, b, kZ,
                                     b ? kZ : kZero, kZ, b ? kZ : kZero, kZero, kZero, priority);
    }

    std::unique_ptr<eConstraintSolver> solver;
    std::vector<std::unique_ptr<SolverBody>> bodies;
};

// --- Ranks and Jacobians -----------------------------------------------------------------------

TEST_F(eConstraintSolverTest, RanksLeaveTheHigherRankedBodyImmovable) {
    struct Case {
        const char* what;
        bool simulatedA, thresholdA, simulatedB, thresholdB, worldB;
        unsigned int ignoreBits;
        bool moveA, moveB;
    } cases[] = {
        {"plain pair", true, false, true, false, false, 0, true, true},
        {"A ignores B", true, false, true, false, false, 0x1, false, true},
        {"B ignores A", true, false, true, false, false, 0x2, true, false},
        {"both ignore: equal ranks", true, false, true, false, false, 0x3, true, true},
        {"threshold A against integrated B", true, true, true, false, false, 0, false, true},
        {"threshold B against integrated A", true, false, true, true, false, 0, true, false},
        {"unintegrated A against threshold B", false, false, true, true, false, 0, false, true},
        {"threshold and ignore against threshold", true, true, true, true, false, 0x1, false, true},
        {"two unintegrated bodies", false, false, false, false, false, 0, true, true},
        {"the world outranks everything", false, true, false, false, true, 0x1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SolverBody& a = NewBody();
        SolverBody& b = NewBody();
        a.state.SetSimulated(c.simulatedA);
        a.state.SetHasWakeUpThreshold(c.thresholdA);
        b.state.SetSimulated(c.simulatedB);
        b.state.SetHasWakeUpThreshold(c.thresholdB);
        bool moveA = false, moveB = false;
        eConstraintSolver::GetMovable(&a.state, c.worldB ? nullptr : &b.state, c.ignoreBits, &moveA, &moveB);
        EXPECT_EQ(moveA, c.moveA);
        EXPECT_EQ(moveB, c.moveB);
    }
}

TEST_F(eConstraintSolverTest, LinearJacobiansAddTheLeverTermInTheBodysFrame) {
    // Inverse mass 0.5, inverse inertia (1, 2, 3); pushed along z one unit out on x:
    // r x axis = (0, -1, 0), c = (0, -2, 0), (c x r) . axis = 2, mass = 1 / 2.5.
    SolverBody& a = NewBody(kZero, kZero, 0.5f, mVec3(1.0f, 2.0f, 3.0f));
    float mass;
    mVec3 linA, linB, angA, angB;
    eConstraintSolver::GetLinearJacobians(&a.state, nullptr, kZ, kX, kZero, &mass, &linA, &linB, &angA, &angB, 0, true,
                                          kOne, kOne);
    EXPECT_NEAR(mass, 0.4f, kSolverTol);
    ExpectSolverVec(linA, 0.0f, 0.0f, 0.5f);
    ExpectSolverVec(angA, 0.0f, -2.0f, 0.0f);
    ExpectSolverVec(linB, 0.0f, 0.0f, 0.0f);
    // Without angular terms only the inverse mass counts.
    eConstraintSolver::GetLinearJacobians(&a.state, nullptr, kZ, kX, kZero, &mass, &linA, &linB, &angA, &angB, 0, false,
                                          kOne, kOne);
    EXPECT_NEAR(mass, 2.0f, kSolverTol);
    ExpectSolverVec(angA, 0.0f, 0.0f, 0.0f);

    // Turned 90 degrees about z, the body's local y lies along world -x: a turn about
    // world x meets the local y inertia, 2, and comes back as (2, 0, 0).
    mOCS turned = mOCS::Identity();
    turned.basis.X.Set(0.0f, 1.0f, 0.0f);
    turned.basis.Y.Set(-1.0f, 0.0f, 0.0f);
    a.state.SetLocalToWorld(turned);
    eConstraintSolver::GetAngularJacobians(&a.state, nullptr, kX, &mass, &angA, &angB, 0);
    EXPECT_NEAR(mass, 0.5f, kSolverTol);
    ExpectSolverVec(angA, 2.0f, 0.0f, 0.0f);
    // Two bodies add their terms; a zero sum gives mass 0.
    SolverBody& b = NewBody(kZero, kZero, 1.0f, mVec3(4.0f, 4.0f, 4.0f));
    eConstraintSolver::GetAngularJacobians(&a.state, &b.state, kX, &mass, &angA, &angB, 0);
    EXPECT_NEAR(mass, 1.0f / 6.0f, kSolverTol);
    ExpectSolverVec(angB, 4.0f, 0.0f, 0.0f);
    SolverBody& still = NewBody(kZero, kZero, 0.0f, kZero);
    eConstraintSolver::GetLinearJacobians(&still.state, nullptr, kZ, kX, kZero, &mass, &linA, &linB, &angA, &angB, 0,
                                          true, kOne, kOne);
    EXPECT_EQ(mass, 0.0f);
}

// --- Storage and islands -----------------------------------------------------------------------

TEST_F(eConstraintSolverTest, VelocityRowsFillFromTheFrontAndPositionRowsFromTheBack) {
    Make(3, 10, 10);
    SolverBody& a = NewBody();
    eSolverRow* v0 = Row(&a.state, nullptr);
    eSolverRow* p0 = Row(&a.state, nullptr, eSolverRow::kUnembed);
    eSolverRow* v1 = Row(&a.state, nullptr);
    ASSERT_TRUE(v0 && v1 && p0);
    EXPECT_EQ(v1, v0 + 1);
    EXPECT_EQ(p0, v0 + 2);
    EXPECT_EQ(solver->GetNumVelocityRows(), 2);
    EXPECT_EQ(solver->GetNumPositionRows(), 1);
    // Full for both kinds.
    EXPECT_EQ(Row(&a.state, nullptr), nullptr);
    EXPECT_EQ(Row(&a.state, nullptr, eSolverRow::kPosition), nullptr);
    solver->ClearSolver();
    EXPECT_EQ(solver->GetNumVelocityRows() + solver->GetNumPositionRows() + solver->GetNumRecords(), 0);
    EXPECT_EQ(a.state.GetSolverData(), nullptr);
}

TEST_F(eConstraintSolverTest, ARefusedRowIsGivenBack) {
    SolverBody& a = NewBody();
    SolverBody& b = NewBody();
    SolverBody& c = NewBody();
    SolverBody& d = NewBody();
    // No effective mass.
    EXPECT_EQ(solver->AddConstraint(kZ, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, 0, 0, 5, &a.state, nullptr, kZ, kZero,
                                    kZero, kZero, kZero, kZero, 0),
              nullptr);
    EXPECT_EQ(solver->GetNumVelocityRows(), 0);

    // Records for two bodies only: a third body's row goes back.
    Make(10, 2, 10);
    ASSERT_NE(Row(&a.state, &b.state), nullptr);
    EXPECT_EQ(Row(&c.state, nullptr, eSolverRow::kUnembed), nullptr);
    EXPECT_EQ(Row(&a.state, &c.state), nullptr);
    EXPECT_EQ(solver->GetNumVelocityRows(), 1);
    EXPECT_EQ(solver->GetNumPositionRows(), 0);
    EXPECT_EQ(solver->GetNumRecords(), 2);
    EXPECT_EQ(c.state.GetSolverData(), nullptr);
    // Bodies with records still take rows.
    EXPECT_NE(Row(&b.state, &a.state), nullptr);
    solver->ClearSolver();

    // One island: a second separate pair goes back.
    Make(10, 10, 1);
    ASSERT_NE(Row(&a.state, &b.state), nullptr);
    EXPECT_EQ(Row(&c.state, &d.state), nullptr);
    EXPECT_EQ(solver->GetNumVelocityRows(), 1);
    EXPECT_EQ(solver->GetNumIslands(), 1);
    // Joining the island needs none.
    EXPECT_NE(Row(&c.state, &a.state), nullptr);
    EXPECT_EQ(solver->GetIsland(0).bodyCount, 3);
}

TEST_F(eConstraintSolverTest, RowsJoinAndMergeIslands) {
    SolverBody& a = NewBody();
    SolverBody& b = NewBody();
    SolverBody& c = NewBody();
    SolverBody& d = NewBody();
    SolverBody& e = NewBody();
    eSolverRow* ab = Row(&a.state, &b.state);
    eSolverRow* cd = Row(&c.state, &d.state, eSolverRow::kVelocity, 5, 0.0f, nullptr, eConstraintSolver::kPriorityHigh);
    eSolverRow* cdPosition = Row(&c.state, &d.state, eSolverRow::kPosition);
    ASSERT_EQ(solver->GetNumIslands(), 2);
    eSolverRow* bc = Row(&b.state, &c.state);
    ASSERT_TRUE(ab && cd && bc && cdPosition);

    // C-D's island went into A-B's: one valid island of four bodies.
    EXPECT_EQ(solver->GetNumIslands(), 2);
    const eConstraintIsland& island = solver->GetIsland(0);
    EXPECT_TRUE(island.valid);
    EXPECT_FALSE(solver->GetIsland(1).valid);
    EXPECT_EQ(island.bodyCount, 4);
    EXPECT_EQ(island.velocityRowCount, 3);
    EXPECT_EQ(island.positionRowCount, 1);
    for (SolverBody* body : {&a, &b, &c, &d})
        EXPECT_EQ(eConstraintSolver::GetIsland(body->state.GetSolverData()), &island);
    // The merged rings were appended after the island's own.
    EXPECT_EQ(island.normalRows, ab);
    EXPECT_EQ(ab->next, bc);
    EXPECT_EQ(bc->next, ab);
    EXPECT_EQ(island.highPriorityRows, cd);
    EXPECT_EQ(island.positionRows, cdPosition);

    // A body without an island joins B's; a row against the world starts its own.
    eSolverRow* ea = Row(&e.state, &a.state);
    ASSERT_NE(ea, nullptr);
    EXPECT_EQ(island.bodyCount, 5);
    EXPECT_EQ(island.normalRows->prev, ea);
    SolverBody& f = NewBody();
    ASSERT_NE(Row(&f.state, nullptr), nullptr);
    EXPECT_EQ(solver->GetNumIslands(), 3);
    EXPECT_EQ(solver->GetIsland(2).bodyCount, 1);
}

TEST_F(eConstraintSolverTest, RepeatedMergesKeepRingOrderAndEveryBodysIsland) {
    SolverBody* b[6];
    for (SolverBody*& body : b) body = &NewBody();
    eSolverRow* r01 = Row(&b[0]->state, &b[1]->state);
    eSolverRow* r23 = Row(&b[2]->state, &b[3]->state);
    eSolverRow* r45 = Row(&b[4]->state, &b[5]->state);
    // Island 0 goes into island 1, then island 1 (holding 0) into island 2.
    eSolverRow* r21 = Row(&b[2]->state, &b[1]->state);
    eSolverRow* r40 = Row(&b[4]->state, &b[0]->state);
    ASSERT_TRUE(r01 && r23 && r45 && r21 && r40);
    ASSERT_EQ(solver->GetNumIslands(), 3);
    EXPECT_FALSE(solver->GetIsland(0).valid);
    EXPECT_FALSE(solver->GetIsland(1).valid);
    const eConstraintIsland& island = solver->GetIsland(2);
    EXPECT_TRUE(island.valid);
    EXPECT_EQ(island.bodyCount, 6);
    EXPECT_EQ(island.velocityRowCount, 5);
    for (SolverBody* body : b) EXPECT_EQ(eConstraintSolver::GetIsland(body->state.GetSolverData()), &island);
    const eSolverRow* order[] = {r45, r23, r01, r21, r40};
    const eSolverRow* row = island.normalRows;
    for (const eSolverRow* expected : order) {
        EXPECT_EQ(row, expected);
        EXPECT_EQ(row->next->prev, row);
        row = row->next;
    }
    EXPECT_EQ(row, island.normalRows);
}

TEST_F(eConstraintSolverTest, SolveCopiesBackToSimulatedBodiesOnlyAndClearsTheRecords) {
    SolverBody& a = NewBody(kZero, mVec3(0.0f, 0.0f, -1.0f));
    SolverBody& b = NewBody(kZero, mVec3(0.0f, 0.0f, 1.0f));
    b.state.SetSimulated(false);  // immovable, and not written back
    ASSERT_NE(solver->AddNonPenetrationConstraint(&a.state, &b.state, 0.0f, kZ, kZero, kZero, phystest::kDt, nullptr, 0,
                                                  false),
              nullptr);
    solver->Solve(10, 10);
    // A stops relative to B: it takes B's velocity along n.
    ExpectSolverVec(a.state.GetLinearVelocity(), 0.0f, 0.0f, 1.0f);
    ExpectSolverVec(b.state.GetLinearVelocity(), 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(a.state.GetSolverData(), nullptr);
    EXPECT_EQ(b.state.GetSolverData(), nullptr);
}

// --- The solve loop ----------------------------------------------------------------------------

TEST_F(eConstraintSolverTest, ClampTypesBoundTheAccumulatedImpulse) {
    // Candidates -3 and +3, limit 2, coefficient 0.5 over linked rows summing 4.
    float linkedImpulses[2] = {1.0f, 3.0f};
    eSolverRow linked[2];
    linked[0].impulse = &linkedImpulses[0];
    linked[1].impulse = &linkedImpulses[1];
    const float expected[7][2] = {{-3, 0}, {0, 3}, {-2, 0}, {0, 2}, {-2, 2}, {-3, 3}, {-2, 2}};
    for (int clamp = 0; clamp < 7; ++clamp) {
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(testing::Message() << "clamp " << clamp << " candidate " << (side ? 3 : -3));
            solver->ClearSolver();
            SolverBody& a = NewBody();
            eSolverRow* row = solver->AddConstraint(kZ, side ? 3.0f : -3.0f, 1.0f, 0.5f, 2.0f, nullptr, linked, 2,
                                                    eSolverRow::kVelocity, clamp, &a.state, nullptr, kZ, kZero, kZero,
                                                    kZero, kZero, kZero, 0);
            ASSERT_NE(row, nullptr);
            solver->Solve(1, 0);
            EXPECT_NEAR(row->GetAccumulatedImpulse(), expected[clamp][side], kSolverTol);
            EXPECT_NEAR(a.state.GetLinearVelocity().z, expected[clamp][side], kSolverTol);
        }
    }
}

TEST_F(eConstraintSolverTest, AnIslandStopsAfterAPassThatAppliesNothing) {
    // Resting on the ground: the first pass changes nothing.
    SolverBody& resting = NewBody();
    ASSERT_NE(solver->AddNonPenetrationConstraint(&resting.state, nullptr, 0.0f, kZ, kZero, kZero, phystest::kDt,
                                                  nullptr, 0, false),
              nullptr);
    // Falling: one pass stops it, the second finds nothing to do.
    SolverBody& falling = NewBody(mVec3(5.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, -1.0f));
    ASSERT_NE(solver->AddNonPenetrationConstraint(&falling.state, nullptr, 0.0f, kZ, mVec3(5.0f, 0.0f, 0.0f),
                                                  mVec3(5.0f, 0.0f, 0.0f), phystest::kDt, nullptr, 0, false),
              nullptr);
    // A change of at most 1e-4 counts as nothing.
    SolverBody& creeping = NewBody(mVec3(10.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, -0.00009f));
    ASSERT_NE(solver->AddNonPenetrationConstraint(&creeping.state, nullptr, 0.0f, kZ, mVec3(10.0f, 0.0f, 0.0f),
                                                  mVec3(10.0f, 0.0f, 0.0f), phystest::kDt, nullptr, 0, false),
              nullptr);
    ASSERT_EQ(solver->GetNumIslands(), 3);
    solver->Solve(10, 10);
    EXPECT_EQ(solver->GetIsland(0).velocityIterations, 1);
    EXPECT_EQ(solver->GetIsland(1).velocityIterations, 2);
    EXPECT_EQ(solver->GetIsland(2).velocityIterations, 1);
    EXPECT_EQ(creeping.state.GetLinearVelocity().z, -0.00009f);
    EXPECT_EQ(solver->GetIsland(0).positionIterations, 1);
}

TEST_F(eConstraintSolverTest, APositionRowSharingAnAccumulatorWaitsForTheVelocityPasses) {
    // A velocity row bounded to [0, 2] wanting 1 and a position row wanting 2 share
    // one accumulator. Velocity passes first: 1 is applied, the second pass finds
    // nothing; then the position row adds 2 (accumulated 3) and the third pass finds
    // nothing. Had the position row gone between the velocity passes, the next
    // velocity pass would clamp the shared 3 to 2 and take 1 back.
    SolverBody& a = NewBody();
    float shared = 0.0f;
    ASSERT_NE(solver->AddConstraint(kZ, 1.0f, 1.0f, 0.0f, 2.0f, &shared, nullptr, 0, eSolverRow::kVelocity,
                                    eSolverRow::kClampPositiveLimit, &a.state, nullptr, kZ, kZero, kZero, kZero, kZero,
                                    kZero, eConstraintSolver::kPriorityNormal),
              nullptr);
    ASSERT_NE(solver->AddConstraint(kZ, 2.0f, 1.0f, 0.0f, 0.0f, &shared, nullptr, 0, eSolverRow::kPositionLinear,
                                    eSolverRow::kClampFree, &a.state, nullptr, kZ, kZero, kZero, kZero, kZero, kZero,
                                    eConstraintSolver::kPriorityNormal),
              nullptr);
    solver->Solve(3, 3);
    EXPECT_NEAR(shared, 3.0f, kSolverTol);
    EXPECT_NEAR(a.state.GetLinearVelocity().z, 1.0f, kSolverTol);
    EXPECT_NEAR(a.state.GetErrorLinearVelocity().z, 2.0f, kSolverTol);
    EXPECT_EQ(solver->GetIsland(0).velocityIterations, 2);
    EXPECT_EQ(solver->GetIsland(0).positionIterations, 2);
}

TEST_F(eConstraintSolverTest, AChangeAboveFiveThousandTimesTheMassDropsTheImpulse) {
    for (float target : {6000.0f, 4000.0f}) {
        SCOPED_TRACE(target);
        solver->ClearSolver();
        SolverBody& a = NewBody();
        float accumulator = 2.0f;
        eSolverRow* row = Row(&a.state, nullptr, eSolverRow::kVelocity, eSolverRow::kClampFree, target, &accumulator);
        ASSERT_NE(row, nullptr);
        solver->Solve(1, 0);
        if (target > 5000.0f) {
            // The warm start's 2 stays applied; the 5,998 step is refused.
            EXPECT_EQ(accumulator, 0.0f);
            EXPECT_NEAR(a.state.GetLinearVelocity().z, 2.0f, kSolverTol);
        } else {
            EXPECT_NEAR(accumulator, 4000.0f, 1e-2f);
            EXPECT_NEAR(a.state.GetLinearVelocity().z, 4000.0f, 1e-2f);
        }
    }
}

// A row type no kind has: the passes measure and move it as a point velocity row, and
// the warm start leaves it alone.
constexpr int kUnnamedType = 10;

TEST_F(eConstraintSolverTest, WarmStartAppliesVelocityAndFrictionRowsOnly) {
    // Applied: 1.5 on each velocity vector the type moves.
    struct Case {
        int type;
        float moved;
    } cases[] = {{eSolverRow::kVelocity, 3.0f}, {eSolverRow::kAngularVelocity, 1.5f},
                 {eSolverRow::kFriction, 3.0f}, {eSolverRow::kTwistFriction, 1.5f},
                 {eSolverRow::kPosition, 0.0f}, {eSolverRow::kPositionLinear, 0.0f},
                 {eSolverRow::kUnembed, 0.0f}, {kUnnamedType, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        solver->ClearSolver();
        SolverBody& a = NewBody(kZero, kZero, 1.0f, kOne);
        float accumulator = 1.5f;
        // Response (0, 0, 1) for every kind; only the vectors the type uses move.
        ASSERT_NE(
            solver->AddConstraint(kZ, 0.0f, 1.0f, 0.0f, 0.0f, &accumulator, nullptr, 0, c.type, eSolverRow::kClampFree,
                                  &a.state, nullptr, kZ, kZero, kZ, kZero, kZero, kZero, 0),
            nullptr);
        solver->Solve(0, 0);
        const float moved = a.state.GetLinearVelocity().z + a.state.GetAngularVelocity().z +
                            a.state.GetErrorLinearVelocity().z + a.state.GetUnembedLinearVelocity().z +
                            a.state.GetCorrectionAngularVelocity().z;
        EXPECT_NEAR(moved, c.moved, kSolverTol);
        EXPECT_EQ(accumulator, 1.5f);
    }
}

TEST_F(eConstraintSolverTest, EachRowTypeMeasuresAndMovesItsOwnVelocities) {
    // Inverse mass 1, inverse inertia 1, the point one unit out on x, axis z: a unit
    // impulse adds 1 to the linear term and (0, -1, 0) to the angular one.
    // Measured on a body with v (0, 0, 1), w (0, 5, 7), e (0, 0, 2), u (0, 0, 3),
    // c (0, 11, 13): w x r = (0, 7, -5), c x r = (0, 13, -11).
    struct Case {
        int type;
        mVec3 linear, angular, error, unembed, correction;
        float measured;
    } cases[] = {
        {eSolverRow::kVelocity, kZ, -kY, kZero, kZero, kZero, 1.0f - 5.0f},
        {eSolverRow::kAngularVelocity, kZero, -kY, kZero, kZero, kZero, 7.0f},
        {eSolverRow::kPosition, kZero, kZero, kZ, kZero, -kY, 2.0f + 3.0f - 11.0f},
        {eSolverRow::kPositionLinear, kZero, kZero, kZ, kZero, kZero, 2.0f + 3.0f - 11.0f},
        {eSolverRow::kPositionAngular, kZero, kZero, kZero, kZero, -kY, 13.0f},
        {eSolverRow::kUnembed, kZero, kZero, kZero, kZ, kZero, 2.0f + 3.0f - 11.0f},
        {kUnnamedType, kZ, -kY, kZero, kZero, kZero, 1.0f - 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        solver->ClearSolver();
        SolverBody& m = NewBody(kZero, kZ, 1.0f, kOne);
        m.state.SetAngularVelocity(mVec3(0.0f, 5.0f, 7.0f));
        m.state.SetErrorLinearVelocity(mVec3(0.0f, 0.0f, 2.0f));
        m.state.SetUnembedLinearVelocity(mVec3(0.0f, 0.0f, 3.0f));
        m.state.SetCorrectionAngularVelocity(mVec3(0.0f, 11.0f, 13.0f));
        // Wanting a big negative impulse that the clamp refuses: the measure stays.
        eSolverRow* measure = solver->AddConstraint(kZ, -100.0f, 1.0f, 0.0f, 0.0f, nullptr, nullptr, 0, c.type,
                                                    eSolverRow::kClampNonNegative, &m.state, nullptr, kZ, kZero, -kY,
                                                    kZero, kX, kZero, 0);
        ASSERT_NE(measure, nullptr);
        solver->Solve(1, 1);
        EXPECT_NEAR(measure->currentVelocity, c.measured, kSolverTol);

        solver->ClearSolver();
        SolverBody& b = NewBody(kZero, kZero, 1.0f, kOne);
        eSolverRow* row =
            solver->AddConstraint(kZ, 1.0f, 1.0f, 0.0f, 0.0f, nullptr, nullptr, 0, c.type, eSolverRow::kClampFree,
                                  &b.state, nullptr, kZ, kZero, -kY, kZero, kX, kZero, 0);
        ASSERT_NE(row, nullptr);
        // One pass: it measures 0 and applies target x mass = 1.
        solver->Solve(1, 1);
        ExpectSolverVec(b.state.GetLinearVelocity(), c.linear.x, c.linear.y, c.linear.z);
        ExpectSolverVec(b.state.GetAngularVelocity(), c.angular.x, c.angular.y, c.angular.z);
        ExpectSolverVec(b.state.GetErrorLinearVelocity(), c.error.x, c.error.y, c.error.z);
        ExpectSolverVec(b.state.GetUnembedLinearVelocity(), c.unembed.x, c.unembed.y, c.unembed.z);
        ExpectSolverVec(b.state.GetCorrectionAngularVelocity(), c.correction.x, c.correction.y, c.correction.z);
    }
}

TEST_F(eConstraintSolverTest, HighPriorityRowsAreSolvedAfterTheNormalRing) {
    // Two free rows on one body want 1 and 2; one pass leaves the last one solved.
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        solver->ClearSolver();
        SolverBody& a = NewBody();
        const int first = order ? eConstraintSolver::kPriorityHigh : eConstraintSolver::kPriorityLow;
        const int second = order ? eConstraintSolver::kPriorityNormal : eConstraintSolver::kPriorityHigh;
        Row(&a.state, nullptr, eSolverRow::kVelocity, eSolverRow::kClampFree, 1.0f, nullptr, first);
        Row(&a.state, nullptr, eSolverRow::kVelocity, eSolverRow::kClampFree, 2.0f, nullptr, second);
        solver->Solve(1, 0);
        EXPECT_NEAR(a.state.GetLinearVelocity().z, order ? 1.0f : 2.0f, kSolverTol);
    }
}

TEST_F(eConstraintSolverTest, EachRowMeasuresWhatTheRowsBeforeItLeftOnItsBodies) {
    // One pass of free rows along z (targets 1, 2, 3, 4) on three bodies of inverse
    // mass 1 at rest: 1-2, then 2-3 (2 as A), 3-1 (both swapped), 1 against the world.
    // 1-2: pushes 1: v1 1, v2 -1. 2-3: measures -1, pushes 3: v2 2, v3 -3. 3-1:
    // measures -4, pushes 7: v3 4, v1 -6. 1: measures -6, pushes 10: v1 4.
    SolverBody& b1 = NewBody();
    SolverBody& b2 = NewBody();
    SolverBody& b3 = NewBody();
    float impulses[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const struct {
        eRigidBodyState *a, *b;
        float target, impulse;
    } rows[] = {{&b1.state, &b2.state, 1.0f, 1.0f},
                {&b2.state, &b3.state, 2.0f, 3.0f},
                {&b3.state, &b1.state, 3.0f, 7.0f},
                {&b1.state, nullptr, 4.0f, 10.0f}};
    for (int i = 0; i < 4; ++i) {
        const auto& r = rows[i];
        ASSERT_NE(Row(r.a, r.b, eSolverRow::kVelocity, eSolverRow::kClampFree, r.target, &impulses[i]), nullptr);
    }
    solver->Solve(1, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(impulses[i], rows[i].impulse) << i;
    EXPECT_EQ(b1.state.GetLinearVelocity().z, 4.0f);
    EXPECT_EQ(b2.state.GetLinearVelocity().z, 2.0f);
    EXPECT_EQ(b3.state.GetLinearVelocity().z, 4.0f);
}

// A chain of ten bodies, each pair held by two rows along z (one pushing apart only,
// one bounded by a limit) and the first body by a row against the world, solved for
// several passes, against the same rows solved one after the other by hand: every
// velocity, impulse and row velocity to the bit, and the passes counted alike. The
// chain leaves the rows of one pass room to start before the pass ahead ends.
TEST_F(eConstraintSolverTest, AChainOfRowsComesOutAsSolvedOneRowAfterAnother) {
    constexpr int kBodies = 10;
    struct Case {
        int iterations;
        float targetScale;  // 0: every row wants rest, and the passes stop early
        bool dropped;       // one row asks for more than 5000 times its mass
        bool shared;        // rows of two pairs apart share one accumulator
    } cases[] = {{1, 1.0f, false, false}, {2, 1.0f, false, false}, {10, 1.0f, true, false},
                 {10, 1.0f, false, true}, {60, 0.0f, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "iterations " << c.iterations << " targets " << c.targetScale
                                        << " dropped " << c.dropped << " shared " << c.shared);
        solver->ClearSolver();
        bodies.clear();
        float v[kBodies];
        std::vector<SolverBody*> chain;
        for (int i = 0; i < kBodies; ++i) {
            v[i] = 0.37f * static_cast<float>(i) - 1.3f + (i % 3 == 0 ? 0.11f : -0.07f);
            chain.push_back(&NewBody(mVec3(0.0f, 0.0f, static_cast<float>(i)), mVec3(0.0f, 0.0f, v[i])));
        }
        // Each row keeps its impulse in accumulator `slot`; the hand-solved rows keep
        // theirs in the same slot of their own array.
        struct Ref {
            int a, b;
            float target;
            int clamp;
            float limit;
            int slot;
            float current;
            eSolverRow* row;
        };
        float accumulators[2 * kBodies] = {}, impulses[2 * kBodies] = {};
        std::vector<Ref> refs;
        refs.push_back({0, -1, 0.2f * c.targetScale, eSolverRow::kClampNonNegative, 0.0f, 0, 0.0f, nullptr});
        for (int i = 1; i < kBodies; ++i) {
            const float t = 0.13f * static_cast<float>(i % 4) - 0.21f;
            refs.push_back({i, i - 1, t * c.targetScale, eSolverRow::kClampNonNegative, 0.0f, 2 * i - 1, 0.0f,
                            nullptr});
            refs.push_back({i, i - 1, -0.5f * t * c.targetScale, eSolverRow::kClampLimit, 0.05f * static_cast<float>(i),
                            2 * i, 0.0f, nullptr});
        }
        if (c.dropped) refs[7].target = 1.0e5f;
        if (c.shared) refs[14].slot = refs[4].slot;
        for (Ref& r : refs) {
            eRigidBodyState* b = r.b >= 0 ? &chain[r.b]->state : nullptr;
            r.row = solver->AddConstraint(kZ, r.target, 1.0f, 0.0f, r.limit, &accumulators[r.slot], nullptr, 0,
                                          eSolverRow::kVelocity, r.clamp, &chain[r.a]->state, b, kZ, b ? kZ : kZero,
                                          kZero, kZero, kZero, kZero, eConstraintSolver::kPriorityNormal);
            ASSERT_NE(r.row, nullptr);
        }
        ASSERT_EQ(solver->GetNumIslands(), 1);
        solver->Solve(c.iterations, 0);

        int passes = 0;
        while (passes < c.iterations) {
            ++passes;
            bool applied = false;
            for (Ref& r : refs) {
                const float vn = r.b >= 0 ? v[r.a] - v[r.b] : v[r.a];
                float* const impulse = &impulses[r.slot];
                const float old = *impulse;
                const float wanted = old + (r.target - vn) * 1.0f;
                const float fresh = r.clamp == eSolverRow::kClampNonNegative ? mMax(wanted, 0.0f)
                                                                             : mClamp(wanted, -r.limit, r.limit);
                const float delta = fresh - old;
                r.current = vn;
                if (std::fabs(delta) > 5000.0f) {
                    *impulse = 0.0f;
                    continue;
                }
                *impulse = fresh;
                if (std::fabs(delta) <= 1e-4f) continue;
                r.current = vn + delta / 1.0f;
                v[r.a] = v[r.a] + delta;
                if (r.b >= 0) v[r.b] = v[r.b] - delta;
                applied = true;
            }
            if (!applied) break;
        }
        if (c.targetScale == 0.0f) {
            EXPECT_LT(passes, c.iterations);
        }
        EXPECT_EQ(solver->GetIsland(0).velocityIterations, passes);
        for (int i = 0; i < kBodies; ++i) EXPECT_EQ(chain[i]->state.GetLinearVelocity().z, v[i]) << "body " << i;
        for (size_t k = 0; k < refs.size(); ++k) {
            EXPECT_EQ(refs[k].row->GetAccumulatedImpulse(), impulses[refs[k].slot]) << "row " << k;
            EXPECT_EQ(refs[k].row->currentVelocity, refs[k].current) << "row " << k;
        }
    }
}

TEST_F(eConstraintSolverTest, ARowWithOneBodyOnBothSidesTakesBackWhatItGives) {
    // A body that has its record (from a row against the world, which finds nothing
    // to do) gets a row with that record on both sides: it measures nothing and its
    // push on A is taken back on B, so two passes accumulate 1 + 1 and the body does
    // not move.
    SolverBody& a = NewBody();
    ASSERT_NE(Row(&a.state, nullptr), nullptr);
    eSolverRow* row = Row(&a.state, &a.state, eSolverRow::kVelocity, eSolverRow::kClampFree, 1.0f);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->dataA, row->dataB);
    solver->Solve(2, 0);
    EXPECT_EQ(row->GetAccumulatedImpulse(), 2.0f);
    EXPECT_EQ(a.state.GetLinearVelocity().z, 0.0f);
}

TEST_F(eConstraintSolverTest, EachFrictionRowIsBoundByTheLinkedImpulsesAsTheyAreWhenItIsSolved) {
    // One pass on a body of inverse mass 1: a free row L along z wanting 4, then two
    // friction rows linked to L, along x (coefficient 0.5) and y (coefficient 1), each
    // wanting 3. The x row bounds itself by 0.5 x 4 = 2. When it keeps its impulse in
    // L's accumulator, it starts from L's 4, clamps 7 to 2 and so takes 2 back from
    // L's sum as well as 2 from x: the y row is then bound by 2, not 4. Position rows
    // that apply nothing run beside the velocity rows and end after L and the x row,
    // so that the y row is the first one the velocity run goes on with alone.
    struct Case {
        bool shared, positionRows;
        float vx, vy, sum;
    } cases[] = {{false, false, 2.0f, 3.0f, 4.0f},
                 {true, false, -2.0f, 2.0f, 2.0f},
                 {false, true, 2.0f, 3.0f, 4.0f},
                 {true, true, -2.0f, 2.0f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shared " << c.shared << " position rows " << c.positionRows);
        solver->ClearSolver();
        SolverBody& a = NewBody();
        float sum = 0.0f;
        eSolverRow* linked = Row(&a.state, nullptr, eSolverRow::kVelocity, eSolverRow::kClampFree, 4.0f, &sum);
        ASSERT_NE(linked, nullptr);
        const struct {
            mVec3 axis;
            float coefficient;
            float* accumulator;
        } friction[2] = {{kX, 0.5f, c.shared ? &sum : nullptr}, {kY, 1.0f, nullptr}};
        for (const auto& f : friction)
            ASSERT_NE(solver->AddConstraint(f.axis, 3.0f, 1.0f, f.coefficient, 0.0f, f.accumulator, linked, 1,
                                            eSolverRow::kFriction, eSolverRow::kClampFriction, &a.state, nullptr,
                                            f.axis, kZero, kZero, kZero, kZero, kZero,
                                            eConstraintSolver::kPriorityNormal),
                      nullptr);
        if (c.positionRows) {
            for (int i = 0; i < 2; ++i) ASSERT_NE(Row(&a.state, nullptr, eSolverRow::kPositionLinear), nullptr);
        }
        solver->Solve(1, 1);
        ExpectSolverVec(a.state.GetLinearVelocity(), c.vx, c.vy, 4.0f);
        EXPECT_NEAR(sum, c.sum, kSolverTol);
    }
}

// --- Contact rows ------------------------------------------------------------------------------

TEST_F(eConstraintSolverTest, ABodyFallingOnTheWorldBouncesAboveTheThresholdOnly) {
    struct Case {
        float speed, restitution, gravity, leaves;
    } cases[] = {
        {2.0f, 0.5f, 9.8f, 1.0f},    {0.19f, 0.5f, 9.8f, 0.0f}, {0.21f, 0.5f, 9.8f, 0.105f},
        {0.19f, 0.5f, 4.9f, 0.095f}, {0.09f, 0.5f, 4.9f, 0.0f}, {2.0f, 0.0f, 9.8f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " at gravity " << c.gravity);
        solver->ClearSolver();
        ePhysics::Get()->SetGravity(c.gravity);
        // A unit body 0.5 above its contact point: the lever lies along n, no turn.
        SolverBody& a = NewBody(mVec3(0.0f, 0.0f, 0.5f), mVec3(0.0f, 0.0f, -c.speed), 1.0f, mVec3(6.0f, 6.0f, 6.0f));
        float accumulator = 0.0f;
        eSolverRow* row = solver->AddNonPenetrationConstraint(&a.state, nullptr, c.restitution, kZ, kZero, kZero,
                                                              phystest::kDt, &accumulator, 0, false);
        ASSERT_NE(row, nullptr);
        EXPECT_NEAR(row->target, c.leaves, kSolverTol);
        EXPECT_EQ(row->impulse, &accumulator);
        solver->Solve(10, 10);
        ExpectSolverVec(a.state.GetLinearVelocity(), 0.0f, 0.0f, c.leaves);
        EXPECT_NEAR(accumulator, c.speed + c.leaves, kSolverTol);
    }
}

TEST_F(eConstraintSolverTest, AContactStillApartClosesItsGapWithinTheStepAndBouncesOnlyOnceItTouches) {
    // A 0.01 gap at 1/60 may close at 0.6 within the step; what falls faster is
    // slowed to that, what falls slower is left alone, a touching contact stops the
    // fall or bounces as before.
    struct Case {
        const char* what;
        float speed, restitution, depth, target, leaves;
    } cases[] = {
        {"apart, falling fast", 2.0f, 0.5f, -0.01f, -0.6f, -0.6f},
        {"apart, falling slowly", 0.3f, 0.0f, -0.01f, -0.6f, -0.3f},
        {"apart, at rest", 0.0f, 0.0f, -0.01f, -0.6f, 0.0f},
        {"touching", 0.3f, 0.0f, 0.002f, 0.0f, 0.0f},
        {"touching and bouncing", 2.0f, 0.5f, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        solver->ClearSolver();
        SolverBody& a = NewBody(mVec3(0.0f, 0.0f, 0.5f), mVec3(0.0f, 0.0f, -c.speed), 1.0f, mVec3(6.0f, 6.0f, 6.0f));
        float accumulator = 0.0f;
        eSolverRow* row = solver->AddNonPenetrationConstraint(&a.state, nullptr, c.restitution, kZ, kZero, kZero,
                                                              phystest::kDt, &accumulator, 0, false, c.depth);
        ASSERT_NE(row, nullptr);
        EXPECT_NEAR(row->target, c.target, 1e-4f);
        solver->Solve(10, 10);
        ExpectSolverVec(a.state.GetLinearVelocity(), 0.0f, 0.0f, c.leaves, 1e-4f);
        EXPECT_NEAR(accumulator, c.leaves + c.speed, 1e-4f);
    }
}

TEST_F(eConstraintSolverTest, AWakeUpThresholdBodyIsNotPushedByAnIntegratedOne) {
    for (bool thresholdOnA : {true, false}) {
        SCOPED_TRACE(thresholdOnA);
        solver->ClearSolver();
        // A rests above B, which rises into it at 1.
        SolverBody& a = NewBody(mVec3(0.0f, 0.0f, 1.0f));
        SolverBody& b = NewBody(kZero, mVec3(0.0f, 0.0f, 1.0f));
        (thresholdOnA ? a : b).state.SetHasWakeUpThreshold(true);
        ASSERT_NE(solver->AddNonPenetrationConstraint(&a.state, &b.state, 0.0f, kZ, mVec3(0.0f, 0.0f, 0.5f),
                                                      mVec3(0.0f, 0.0f, 0.5f), phystest::kDt, nullptr, 0, false),
                  nullptr);
        solver->Solve(10, 10);
        // The threshold body keeps its velocity; the other one matches it.
        if (thresholdOnA) {
            ExpectSolverVec(a.state.GetLinearVelocity(), 0.0f, 0.0f, 0.0f);
            ExpectSolverVec(b.state.GetLinearVelocity(), 0.0f, 0.0f, 0.0f);
        } else {
            ExpectSolverVec(a.state.GetLinearVelocity(), 0.0f, 0.0f, 1.0f);
            ExpectSolverVec(b.state.GetLinearVelocity(), 0.0f, 0.0f, 1.0f);
        }
    }
}

TEST_F(eConstraintSolverTest, UnembeddingTargetsTheDepthBeyondTheSlop) {
    struct Case {
        const char* what;
        float depth;
        bool twoSided, limitSpeed;
        float speedLimit, factor;
        float correction;  // per step
        int clamp;
    } cases[] = {
        {"one-sided", 0.105f, false, false, 0.0f, 0.9f, 0.09f, eSolverRow::kClampNonNegative},
        {"within the slop", 0.003f, false, false, 0.0f, 0.9f, 0.0f, eSolverRow::kClampNonNegative},
        {"two-sided within the slop pulls", 0.003f, true, false, 0.0f, 0.9f, -0.002f, eSolverRow::kClampFree},
        {"two-sided takes no factor", 0.105f, true, false, 0.0f, 0.9f, 0.1f, eSolverRow::kClampFree},
        {"a positive speed limit caps", 0.105f, false, true, 0.05f, 0.9f, 0.05f, eSolverRow::kClampNonNegative},
        {"a negative one floors", 0.105f, false, true, -1.0f, 0.9f, 0.09f, eSolverRow::kClampNonNegative},
        {"a negative floor lifts a pull", 0.003f, true, true, -0.001f, 0.9f, -0.001f, eSolverRow::kClampFree},
        {"the factor is the solver's", 0.105f, false, false, 0.0f, 0.5f, 0.05f, eSolverRow::kClampNonNegative},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        solver->ClearSolver();
        solver->SetUnembedFactor(c.factor);
        SolverBody& a = NewBody(mVec3(0.0f, 0.0f, 0.5f), kZero, 2.0f);
        eSolverRow* row = solver->AddUnembedConstraint(&a.state, nullptr, kZ, kZero, kZero, phystest::kDt, c.depth, 0,
                                                       c.twoSided, c.limitSpeed, c.speedLimit);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->type, eSolverRow::kUnembed);
        EXPECT_EQ(row->clamp, c.clamp);
        EXPECT_NEAR(row->target, c.correction / phystest::kDt, 1e-4f);
        EXPECT_EQ(row->impulse, &row->ownImpulse);
        solver->Solve(10, 10);
        // Only the unembed velocity moves, by the whole correction.
        ExpectSolverVec(a.state.GetUnembedLinearVelocity(), 0.0f, 0.0f, c.correction / phystest::kDt, 1e-4f);
        ExpectSolverVec(a.state.GetLinearVelocity(), 0.0f, 0.0f, 0.0f);
    }
}

TEST_F(eConstraintSolverTest, UnembeddingTwoIntegratedBodiesIsCappedPerStep) {
    // Unit inverse masses: effective mass 0.5, cap (0.05 / dt) x 0.5 = 1.5.
    SolverBody& a = NewBody(mVec3(0.0f, 0.0f, 1.0f));
    SolverBody& b = NewBody();
    eSolverRow* row = solver->AddUnembedConstraint(&a.state, &b.state, kZ, mVec3(0.0f, 0.0f, 0.5f),
                                                   mVec3(0.0f, 0.0f, 0.5f), phystest::kDt, 1.0f, 0, false, true, -1.0f);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->clamp, eSolverRow::kClampPositiveLimit);
    EXPECT_NEAR(row->limit, 1.5f, 1e-4f);
    SolverBody& c = NewBody(mVec3(5.0f, 0.0f, 1.0f));
    SolverBody& d = NewBody(mVec3(5.0f, 0.0f, 0.0f));
    eSolverRow* twoSided =
        solver->AddUnembedConstraint(&c.state, &d.state, kZ, mVec3(5.0f, 0.0f, 0.5f), mVec3(5.0f, 0.0f, 0.5f),
                                     phystest::kDt, 1.0f, 0, true, false, 0.0f);
    ASSERT_NE(twoSided, nullptr);
    EXPECT_EQ(twoSided->clamp, eSolverRow::kClampLimit);
    solver->Solve(10, 10);
    ExpectSolverVec(a.state.GetUnembedLinearVelocity(), 0.0f, 0.0f, 1.5f, 1e-4f);
    ExpectSolverVec(b.state.GetUnembedLinearVelocity(), 0.0f, 0.0f, -1.5f, 1e-4f);
    ExpectSolverVec(c.state.GetUnembedLinearVelocity(), 0.0f, 0.0f, 1.5f, 1e-4f);

    // Against a body without integration the push is whole: 0.9 x 0.995 / dt.
    solver->ClearSolver();
    SolverBody& e = NewBody(mVec3(0.0f, 0.0f, 1.0f));
    SolverBody& f = NewBody();
    f.state.SetSimulated(false);
    eSolverRow* whole =
        solver->AddUnembedConstraint(&e.state, &f.state, kZ, mVec3(0.0f, 0.0f, 0.5f), mVec3(0.0f, 0.0f, 0.5f),
                                     phystest::kDt, 1.0f, 0, false, false, 0.0f);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->clamp, eSolverRow::kClampNonNegative);
    solver->Solve(10, 10);
    ExpectSolverVec(e.state.GetUnembedLinearVelocity(), 0.0f, 0.0f, 0.9f * 0.995f / phystest::kDt, 1e-3f);
}

TEST_F(eConstraintSolverTest, FrictionOnAFourContactGroupTakesHalfTheNormalImpulse) {
    // A unit cube (inverse inertia 6) sliding along x at 1 onto the ground while
    // gravity pulls it down by g dt: the corners stop the fall, and friction 0.5
    // takes 0.5 g dt off the slide.
    const float g = 9.8f;
    SolverBody& cube =
        NewBody(mVec3(0.0f, 0.0f, 0.5f), mVec3(1.0f, 0.0f, -g * phystest::kDt), 1.0f, mVec3(6.0f, 6.0f, 6.0f));
    eSurfacePropertyPair properties(nullptr);
    ASSERT_EQ(properties.GetFriction(), 0.5f);
    const mVec3 corners[4] = {mVec3(0.5f, 0.5f, 0.0f), mVec3(-0.5f, 0.5f, 0.0f), mVec3(-0.5f, -0.5f, 0.0f),
                              mVec3(0.5f, -0.5f, 0.0f)};
    float normal[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    eSolverRow* first = nullptr;
    for (int i = 0; i < 4; ++i) {
        eSolverRow* row = solver->AddNonPenetrationConstraint(&cube.state, nullptr, 0.0f, kZ, corners[i], corners[i],
                                                              phystest::kDt, &normal[i], 0, false);
        ASSERT_NE(row, nullptr);
        if (!first) first = row;
    }
    float friction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    eSolverRow* rows = solver->AddFrictionConstraint(&cube.state, nullptr, kZero, kZero, &properties, kZ, kZero, kZero,
                                                     friction, 0, 0.5f, first, 4, false);
    ASSERT_NE(rows, nullptr);
    solver->Solve(10, 10);
    EXPECT_NEAR(cube.state.GetLinearVelocity().x, 1.0f - 0.5f * g * phystest::kDt, 1e-3f);
    EXPECT_NEAR(cube.state.GetLinearVelocity().z, 0.0f, 1e-3f);
    EXPECT_NEAR(normal[0] + normal[1] + normal[2] + normal[3], g * phystest::kDt, 1e-3f);
    // The slide's row (t = -x) holds the whole friction impulse.
    EXPECT_NEAR(friction[0], 0.5f * g * phystest::kDt, 1e-3f);
}

TEST_F(eConstraintSolverTest, FrictionDirectionsFollowTheSlideOrABasisAboutTheNormal) {
    eSurfacePropertyPair properties(nullptr);
    struct Case {
        const char* what;
        mVec3 velocity, angular, surfaceA;
        mVec3 t, u;
        float targetT;
    } cases[] = {
        // t against the slide, u = n x t.
        {"sliding along x", mVec3(2.0f, 0.0f, 0.0f), kZero, kZero, -kX, -kY, 0.0f},
        // A conveyor surface on A: the slide is the surface's; the row holds its speed.
        {"surface of A moving along y", kZero, kZero, mVec3(0.0f, 2.0f, 0.0f), -kY, kX, 2.0f},
        // Spinning on the spot over the contact: no relative slide, linear velocities
        // along n only: degenerate, the basis about n gives t = -y, u = x.
        {"at rest", mVec3(0.0f, 0.0f, -1.0f), kZero, kZero, -kY, kX, 0.0f},
        // Rolling without slipping: the point is still, and the linear velocities
        // have no part along n either: degenerate.
        {"rolling", mVec3(1.0f, 0.0f, 0.0f), mVec3(0.0f, 2.0f, 0.0f), kZero, -kY, kX, 0.0f},
        // Rolling down onto it: the linear velocities give the direction.
        {"rolling in", mVec3(1.0f, 0.0f, -1.0f), mVec3(0.0f, 2.0f, 0.0f), kZero, -kX, -kY, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        solver->ClearSolver();
        // Centre 0.5 above the contact point at the origin.
        SolverBody& a = NewBody(mVec3(0.0f, 0.0f, 0.5f), c.velocity, 1.0f, kOne);
        a.state.SetAngularVelocity(c.angular);
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        eSolverRow* twist = solver->AddFrictionConstraint(&a.state, nullptr, c.surfaceA, kZero, &properties, kZ, kZero,
                                                          kZero, acc, 0, 0.25f, nullptr, 0, false);
        ASSERT_NE(twist, nullptr);
        eSolverRow* t = twist + 1;
        eSolverRow* u = twist + 2;
        EXPECT_EQ(solver->GetNumVelocityRows(), 3);
        EXPECT_EQ(twist->type, eSolverRow::kTwistFriction);
        EXPECT_NEAR(twist->coefficient, 0.5f * 0.25f, kSolverTol);
        EXPECT_EQ(twist->impulse, &acc[2]);
        ExpectSolverVec(twist->axis, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(t->type, eSolverRow::kFriction);
        EXPECT_EQ(t->clamp, eSolverRow::kClampFriction);
        EXPECT_EQ(t->impulse, &acc[0]);
        EXPECT_EQ(u->impulse, &acc[1]);
        EXPECT_NEAR(t->coefficient, 0.5f, kSolverTol);
        ExpectSolverVec(t->axis, c.t.x, c.t.y, c.t.z);
        ExpectSolverVec(u->axis, c.u.x, c.u.y, c.u.z);
        EXPECT_NEAR(t->target, c.targetT, kSolverTol);
    }
    // Without the twist: two rows, the first along t.
    solver->ClearSolver();
    SolverBody& a = NewBody(kZero, mVec3(2.0f, 0.0f, 0.0f));
    eSolverRow* t = solver->AddFrictionConstraint(&a.state, nullptr, kZero, kZero, &properties, kZ, kZero, kZero,
                                                  nullptr, 0, 0.25f, nullptr, 0, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type, eSolverRow::kFriction);
    EXPECT_EQ(t->impulse, &t->ownImpulse);
    EXPECT_EQ(solver->GetNumVelocityRows(), 2);
}

TEST_F(eConstraintSolverTest, FrictionGatheredAlongOldTangentsCarriesOverToTheNewOnes) {
    // Gathered last step: 0.3 along x and 0.1 along y. This step the body slides
    // along +x, so t = -x and u = -y: the same push is -0.3 along t and -0.1 along u.
    // A warm start that kept the numbers would push 0.3 the other way along x.
    eSurfacePropertyPair properties(nullptr);
    SolverBody& a = NewBody(mVec3(0.0f, 0.0f, 0.5f), mVec3(2.0f, 0.0f, 0.0f), 1.0f, kOne);
    float acc[4] = {0.3f, 0.1f, 0.05f, 0.0f};
    mVec3 directions[2] = {kX, kY};
    eSolverRow* twist = solver->AddFrictionConstraint(&a.state, nullptr, kZero, kZero, &properties, kZ, kZero, kZero,
                                                      acc, 0, 0.25f, nullptr, 0, false, directions);
    ASSERT_NE(twist, nullptr);
    EXPECT_NEAR(acc[0], -0.3f, kSolverTol);
    EXPECT_NEAR(acc[1], -0.1f, kSolverTol);
    EXPECT_NEAR(acc[2], 0.05f, kSolverTol);  // the twist turns about n, which did not move
    ExpectSolverVec(directions[0], -1.0f, 0.0f, 0.0f);
    ExpectSolverVec(directions[1], 0.0f, -1.0f, 0.0f);
    ExpectSolverVec((twist + 1)->axis, -1.0f, 0.0f, 0.0f);

    // New tangents (zero) carry nothing, whatever the numbers say.
    solver->ClearSolver();
    float fresh[4] = {0.3f, 0.1f, 0.0f, 0.0f};
    mVec3 none[2] = {kZero, kZero};
    ASSERT_NE(solver->AddFrictionConstraint(&a.state, nullptr, kZero, kZero, &properties, kZ, kZero, kZero, fresh, 0,
                                            0.25f, nullptr, 0, false, none),
              nullptr);
    EXPECT_EQ(fresh[0], 0.0f);
    EXPECT_EQ(fresh[1], 0.0f);
    ExpectSolverVec(none[0], -1.0f, 0.0f, 0.0f);
}

TEST_F(eConstraintSolverTest, RollingFrictionIsALinearRowBoundByTheRollingFrictionOverTheRadius) {
    eSurfacePropertyPair properties(nullptr);
    SolverBody& a = NewBody(mVec3(0.0f, 0.0f, 0.5f), mVec3(1.0f, 0.0f, 0.0f), 0.5f, kOne);
    float normal = 2.0f;
    eSolverRow* contact = solver->AddNonPenetrationConstraint(&a.state, nullptr, 0.0f, kZ, kZero, kZero, phystest::kDt,
                                                              &normal, 0, false);
    float rolling = 0.0f;
    EXPECT_EQ(solver->AddRollingFrictionConstraint(&a.state, nullptr, kZero, kZero, &properties, kX, kZero, kZero,
                                                   &rolling, 0, 0.000009f, contact, 1),
              nullptr);
    eSolverRow* row =
        solver->AddRollingFrictionConstraint(&a.state, nullptr, kZero, mVec3(3.0f, 0.0f, 0.0f), &properties, kX, kZero,
                                             kZero, &rolling, 0, 0.5f, contact, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, eSolverRow::kVelocity);
    EXPECT_EQ(row->clamp, eSolverRow::kClampFriction);
    EXPECT_NEAR(row->coefficient, 0.001f / 0.5f, 1e-7f);
    EXPECT_NEAR(row->target, 3.0f, kSolverTol);
    EXPECT_NEAR(row->mass, 2.0f, kSolverTol);  // linear only
    ExpectSolverVec(row->angularA, 0.0f, 0.0f, 0.0f);
    ExpectSolverVec(row->leverA, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(row->impulse, &rolling);
    EXPECT_EQ(row->linkedRows, contact);
}

// --- Joint rows --------------------------------------------------------------------------------

TEST_F(eConstraintSolverTest, AJointLinearRowHoldsThePointsAndCorrectsTheirGap) {
    const float dt = 0.1f;
    for (bool withAngular : {true, false}) {
        SCOPED_TRACE(withAngular);
        solver->ClearSolver();
        // Moving apart along x at 1 each, the anchors 0.1 apart.
        SolverBody& a = NewBody(kZero, mVec3(-1.0f, 0.0f, 0.0f));
        SolverBody& b = NewBody(mVec3(0.1f, 0.0f, 0.0f), mVec3(1.0f, 0.0f, 0.0f));
        float impulse = 0.0f;
        eSolverRow* row = solver->AddJointLinearConstraint(&a.state, &b.state, kZero, mVec3(0.1f, 0.0f, 0.0f), kX, dt,
                                                           &impulse, 0, withAngular);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->type, eSolverRow::kVelocity);
        EXPECT_EQ(row->clamp, eSolverRow::kClampFree);
        EXPECT_EQ(row->impulse, &impulse);
        ASSERT_EQ(solver->GetNumPositionRows(), 1);
        const eSolverRow* error = solver->GetIsland(0).positionRows;
        EXPECT_EQ(error->type, withAngular ? eSolverRow::kPosition : eSolverRow::kPositionLinear);
        // 0.6 x 0.1 / 0.1.
        EXPECT_NEAR(error->target, 0.6f, kSolverTol);
        solver->Solve(10, 10);
        ExpectSolverVec(a.state.GetLinearVelocity(), 0.0f, 0.0f, 0.0f);
        ExpectSolverVec(b.state.GetLinearVelocity(), 0.0f, 0.0f, 0.0f);
        // A closes toward B at half the correction, B toward A at the other half.
        ExpectSolverVec(a.state.GetErrorLinearVelocity(), 0.3f, 0.0f, 0.0f);
        ExpectSolverVec(b.state.GetErrorLinearVelocity(), -0.3f, 0.0f, 0.0f);
    }
    solver->ClearSolver();
    solver->SetErrorCorrectionFactor(0.3f);
    SolverBody& a = NewBody();
    ASSERT_NE(
        solver->AddJointLinearConstraint(&a.state, nullptr, kZero, mVec3(0.1f, 0.0f, 0.0f), kX, dt, nullptr, 0, false),
        nullptr);
    EXPECT_NEAR(solver->GetIsland(0).positionRows->target, 0.3f, kSolverTol);
}

TEST_F(eConstraintSolverTest, AnAngularLimitPushesBackBeyondItsDeadBand) {
    const float dt = 0.1f;
    const float rad = 3.14159265f / 180.0f;
    struct Case {
        float error, response, spin;  // spin: A's angular velocity about the axis
        float target, errorTarget;
        int clamp;
    } cases[] = {
        // 0.6 x (5 - 1) / 0.1 x 1 x pi / 180.
        {5.0f, 1.0f, 0.0f, 0.0f, 24.0f * rad, eSolverRow::kClampNonNegative},
        {-5.0f, 1.0f, 0.0f, 0.0f, -24.0f * rad, eSolverRow::kClampNonPositive},
        {0.5f, 1.0f, 0.0f, 0.0f, 0.0f, eSolverRow::kClampNonNegative},
        {-0.5f, 1.0f, 0.0f, 0.0f, 0.0f, eSolverRow::kClampNonPositive},
        // A soft limit lets (1 - response) of the turn into it through.
        {5.0f, 0.5f, -2.0f, -1.0f, 12.0f * rad, eSolverRow::kClampNonNegative},
        {5.0f, 0.5f, 2.0f, 0.0f, 12.0f * rad, eSolverRow::kClampNonNegative},
        {-5.0f, 0.25f, 2.0f, 1.5f, -6.0f * rad, eSolverRow::kClampNonPositive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.error << " " << c.response << " " << c.spin);
        solver->ClearSolver();
        SolverBody& a = NewBody(kZero, kZero, 1.0f, kOne);
        a.state.SetAngularVelocity(mVec3(0.0f, 0.0f, c.spin));
        float impulse = 0.0f;
        eSolverRow* row = solver->AddJointAngularLimitConstraint(&a.state, nullptr, kZ, kZero, kZero, c.error,
                                                                 c.response, dt, &impulse, 0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->type, eSolverRow::kAngularVelocity);
        EXPECT_EQ(row->clamp, c.clamp);
        EXPECT_NEAR(row->target, c.target, kSolverTol);
        EXPECT_EQ(row->impulse, &impulse);
        const eSolverRow* error = solver->GetIsland(0).positionRows;
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->type, eSolverRow::kPositionAngular);
        EXPECT_EQ(error->clamp, c.clamp);
        EXPECT_NEAR(error->target, c.errorTarget, kSolverTol);
    }
}

TEST_F(eConstraintSolverTest, MotorAndFrictionRowsClampByTheirDirection) {
    const float dt = 0.1f;
    const struct {
        int direction, clamp;
    } motors[] = {{0, eSolverRow::kClampLimit},
                  {1, eSolverRow::kClampPositiveLimit},
                  {2, eSolverRow::kClampNegativeLimit},
                  {7, eSolverRow::kClampLimit}};
    for (const auto& m : motors) {
        SCOPED_TRACE(m.direction);
        solver->ClearSolver();
        SolverBody& a = NewBody(kZero, kZero, 1.0f, kOne);
        eSolverRow* row = solver->AddJointAngularMotorConstraint(&a.state, nullptr, kZ, kZero, kZero, 3.0f, 20.0f,
                                                                 m.direction, dt, nullptr, 0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->type, eSolverRow::kAngularVelocity);
        EXPECT_EQ(row->clamp, m.clamp);
        EXPECT_NEAR(row->target, 3.0f, kSolverTol);
        EXPECT_NEAR(row->limit, 2.0f, kSolverTol);
    }
    // A motor of limit 2 drives a still unit-inertia body to at most 2 of its 3.
    solver->Solve(10, 0);
    EXPECT_NEAR(bodies.back()->state.GetAngularVelocity().z, 2.0f, kSolverTol);

    for (float spin : {1.0f, -1.0f, 0.0f}) {
        SCOPED_TRACE(spin);
        solver->ClearSolver();
        SolverBody& a = NewBody(kZero, kZero, 1.0f, kOne);
        a.state.SetAngularVelocity(mVec3(0.0f, 0.0f, spin));
        eSolverRow* row =
            solver->AddJointAngularFrictionConstraint(&a.state, nullptr, kZ, kZero, kZero, 0.0f, 4.0f, dt, nullptr, 0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->clamp, spin > 0.0f ? eSolverRow::kClampNegativeLimit : eSolverRow::kClampPositiveLimit);
        EXPECT_NEAR(row->limit, 0.4f, kSolverTol);
        solver->Solve(10, 0);
        // Slowed by at most 0.4.
        EXPECT_NEAR(a.state.GetAngularVelocity().z, spin > 0.0f ? 0.6f : (spin < 0.0f ? -0.6f : 0.0f), kSolverTol);
    }
}

// --- Biped and vehicle rows --------------------------------------------------------------------

TEST_F(eConstraintSolverTest, APlanarBipedRowIsReAimedAtTheWantedVelocity) {
    struct Case {
        const char* what;
        mVec3 start, wanted;
        float maximum;  // x dt over the inverse mass 1: the impulse bound
        mVec3 ends;
    } cases[] = {
        {"from rest", kZero, mVec3(3.0f, 4.0f, 0.0f), 600.0f, mVec3(3.0f, 4.0f, 0.0f)},
        {"bounded", kZero, mVec3(3.0f, 4.0f, 0.0f), 60.0f, mVec3(0.6f, 0.8f, 0.0f)},
        // The aim is the difference: the sideways drift goes too.
        {"drifting sideways", mVec3(0.0f, 1.0f, 0.0f), mVec3(2.0f, 0.0f, 0.0f), 600.0f, mVec3(2.0f, 0.0f, 0.0f)},
        // The part of the wish along n is not the row's, nor the fall.
        {"falling", mVec3(0.0f, 0.0f, -1.0f), mVec3(1.0f, 0.0f, 5.0f), 600.0f, mVec3(1.0f, 0.0f, -1.0f)},
        {"already there", mVec3(1.0f, 0.0f, 0.0f), mVec3(1.0f, 0.0f, 0.0f), 600.0f, mVec3(1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        solver->ClearSolver();
        SolverBody& a = NewBody(mVec3(0.0f, 0.0f, 1.0f), c.start);
        eSolverRow* row = solver->AddBipedConstraint(&a.state, nullptr, kZero, kZero, c.wanted, kZero, c.maximum, kZ,
                                                     false, 0, phystest::kDt);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->type, eSolverRow::kPlanar);
        EXPECT_EQ(row->clamp, eSolverRow::kClampPositiveLimit);
        EXPECT_NEAR(row->limit, c.maximum * phystest::kDt, 1e-4f);
        ExpectSolverVec(row->planarTarget, c.wanted.x, c.wanted.y, 0.0f);
        solver->Solve(10, 0);
        ExpectSolverVec(a.state.GetLinearVelocity(), c.ends.x, c.ends.y, c.ends.z, 1e-4f);
    }
    // Surface velocities: own subtracted, ground added.
    solver->ClearSolver();
    SolverBody& a = NewBody(mVec3(0.0f, 0.0f, 1.0f));
    eSolverRow* row = solver->AddBipedConstraint(&a.state, nullptr, mVec3(1.0f, 0.0f, 0.0f), mVec3(0.0f, 2.0f, 0.0f),
                                                 mVec3(3.0f, 0.0f, 0.0f), kZero, 600.0f, kZ, false, 0, phystest::kDt);
    ASSERT_NE(row, nullptr);
    ExpectSolverVec(row->planarTarget, 2.0f, 2.0f, 0.0f);
    // No inverse mass: nothing to bound the push by.
    SolverBody& heavy = NewBody(kZero, kZero, 0.0f);
    EXPECT_EQ(
        solver->AddBipedConstraint(&heavy.state, nullptr, kZero, kZero, kX, kZero, 600.0f, kZ, false, 0, phystest::kDt),
        nullptr);
}

TEST_F(eConstraintSolverTest, AVerticalBipedRowDrivesTheSpeedAlongTheNormal) {
    SolverBody& a = NewBody(mVec3(0.0f, 0.0f, 1.0f), mVec3(1.0f, 0.0f, -2.0f), 0.5f, kOne);
    eSolverRow* row = solver->AddBipedConstraint(&a.state, nullptr, kZero, kZero, mVec3(5.0f, 0.0f, 3.0f), kZero,
                                                 120.0f, kZ, true, 0, phystest::kDt);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, eSolverRow::kVelocity);
    EXPECT_EQ(row->clamp, eSolverRow::kClampLimit);
    EXPECT_NEAR(row->target, 3.0f, kSolverTol);
    // 120 x dt / 0.5 = 4 of impulse: at inverse mass 0.5, 2 of speed.
    EXPECT_NEAR(row->limit, 4.0f, 1e-4f);
    EXPECT_NEAR(row->mass, 2.0f, kSolverTol);  // no angular terms
    solver->Solve(10, 0);
    ExpectSolverVec(a.state.GetLinearVelocity(), 1.0f, 0.0f, 0.0f, 1e-4f);
}

TEST_F(eConstraintSolverTest, ABipedClampRowIsFreeAndIgnoresByItsBits) {
    SolverBody& biped = NewBody(mVec3(0.0f, 0.0f, 1.0f), mVec3(0.0f, 0.0f, 2.0f));
    SolverBody& ground = NewBody(kZero, kZero);
    eSolverRow* row = solver->AddBipedClampConstraint(&biped.state, &ground.state, kZ, kZero, kZero, 2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->clamp, eSolverRow::kClampFree);
    EXPECT_EQ(row->target, 0.0f);
    // Bit 2: the ground ignores the biped and is not moved.
    ExpectSolverVec(row->linearB, 0.0f, 0.0f, 0.0f);
    solver->Solve(10, 0);
    ExpectSolverVec(biped.state.GetLinearVelocity(), 0.0f, 0.0f, 0.0f);
    ExpectSolverVec(ground.state.GetLinearVelocity(), 0.0f, 0.0f, 0.0f);
}

TEST_F(eConstraintSolverTest, FixingABipedContactTakesTheNormalOutOfItsAxis) {
    SolverBody& biped = NewBody(mVec3(0.0f, 0.0f, 1.0f), kZero, 0.5f, kOne);
    float impulse = 1.5f;
    // A wall contact tilted up: axis (0.6, 0, 0.8).
    eSolverRow* row = solver->AddNonPenetrationConstraint(&biped.state, nullptr, 0.0f, mVec3(0.6f, 0.0f, 0.8f),
                                                          mVec3(0.5f, 0.0f, 0.5f), mVec3(0.5f, 0.0f, 0.5f),
                                                          phystest::kDt, &impulse, 0, false);
    ASSERT_NE(row, nullptr);
    row->target = 3.0f;
    solver->FixBipedContact(row, kZ, 0);
    ExpectSolverVec(row->axis, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(row->target, 0.0f);
    EXPECT_NEAR(row->mass, 2.0f, kSolverTol);
    ExpectSolverVec(row->linearA, 0.5f, 0.0f, 0.0f);
    ExpectSolverVec(row->angularA, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(row->impulse, &impulse);
    EXPECT_EQ(impulse, 1.5f);

    // A row along n itself leaves nothing across it... unless it is n exactly, and a
    // row of another type is never touched.
    eSolverRow* floor = solver->AddNonPenetrationConstraint(&biped.state, nullptr, 0.0f, mVec3(0.0f, 0.0f, -1.0f),
                                                            kZero, kZero, phystest::kDt, nullptr, 0, false);
    ASSERT_NE(floor, nullptr);
    solver->FixBipedContact(floor, kZ, 0);
    ExpectSolverVec(floor->axis, 0.0f, 0.0f, -1.0f);
    eSolverRow* turn = solver->AddJointAngularMotorConstraint(&biped.state, nullptr, kX, kZero, kZero, 1.0f, 1.0f, 0,
                                                              phystest::kDt, nullptr, 0);
    ASSERT_NE(turn, nullptr);
    solver->FixBipedContact(turn, kZ, 0);
    ExpectSolverVec(turn->axis, 1.0f, 0.0f, 0.0f);
    ExpectSolverVec(turn->angularA, 1.0f, 0.0f, 0.0f);
}

TEST_F(eConstraintSolverTest, SuspensionRowsAreASpringAndADamper) {
    for (float second : {3.0f, -3.0f}) {
        SCOPED_TRACE(second);
        solver->ClearSolver();
        SolverBody& chassis = NewBody(mVec3(0.0f, 0.0f, 1.0f), kZero, 1.0f, kOne);
        float impulse = 0.0f;
        eSolverRow* spring = solver->AddSuspensionConstraint(&chassis.state, nullptr, kZ, kZero, kZero, phystest::kDt,
                                                             &impulse, 0, 5.0f, 2.0f, second);
        ASSERT_NE(spring, nullptr);
        eSolverRow* damper = spring + 1;
        ASSERT_EQ(solver->GetNumVelocityRows(), 2);
        EXPECT_EQ(spring->clamp, eSolverRow::kClampPositiveLimit);
        EXPECT_EQ(spring->target, 5.0f);
        EXPECT_EQ(spring->limit, 2.0f);
        EXPECT_EQ(spring->impulse, &impulse);
        EXPECT_EQ(damper->target, 0.0f);
        EXPECT_EQ(damper->limit, 3.0f);
        EXPECT_EQ(damper->clamp, second > 0.0f ? eSolverRow::kClampPositiveLimit : eSolverRow::kClampNegativeLimit);
        EXPECT_EQ(damper->impulse, &damper->ownImpulse);
        EXPECT_EQ(solver->GetIsland(0).normalRows, spring);  // priority 0
    }
}

TEST_F(eConstraintSolverTest, FakeTractionClampsByDirectionAndScalesTheInertia) {
    const struct {
        int direction, clamp;
    } cases[] = {{1, eSolverRow::kClampPositiveLimit},
                 {2, eSolverRow::kClampNegativeLimit},
                 {0, eSolverRow::kClampLimit},
                 {3, eSolverRow::kClampLimit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        solver->ClearSolver();
        // The contact one unit below the centre, pushing along x.
        SolverBody& chassis = NewBody(mVec3(0.0f, 0.0f, 1.0f), kZero, 1.0f, kOne);
        eSolverRow* row =
            solver->AddFakeTractionConstraint(&chassis.state, nullptr, mVec3(2.0f, 1.0f, 0.0f), kX, kZero, kZero, 4.0f,
                                              3.0f, 1.5f, c.direction, mVec3(0.0f, 0.5f, 0.0f));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->clamp, c.clamp);
        EXPECT_NEAR(row->target, 6.0f, kSolverTol);
        EXPECT_EQ(row->limit, 1.5f);
        // r x x = (0, -1, 0): the y inverse inertia, scaled to 0.5, adds 0.5 to 1.
        EXPECT_NEAR(row->mass, 1.0f / 1.5f, kSolverTol);
        ExpectSolverVec(row->angularA, 0.0f, -0.5f, 0.0f);
    }
}

}  // namespace
