// Pair collision: contact groups, the rows they make (non-penetration, unembedding,
// friction), soft and biped pairs, two immovable bodies, the frame stamp, the
// accumulators kept between collisions, and the elastic impulse behind the impulse
// thresholds. Bodies are unit boxes of mass 1 on test geoms whose surfaces come from
// the ground table (stone, mask bit 0x1); the table's default pair has restitution
// 0.3 and friction 0.5.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "collision/eBoxShape.h"
#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "collision/eSurfaceProperty.h"
#include "physics/eCollisionPair.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "tests/collision/SurfaceFixture.h"
#include "tests/support/FixedMassController.h"
#include "tests/physics/PairGeom.h"
#include "tests/support/TestGeoms.h"
#include "tests/physics/PhysicsStep.h"

namespace {

constexpr int kStoneSurface = 0;

// Gives its body's own velocity at every point.
class tMovingController : public FixedMassController {
public:
    void GetVelocity(int, const mVec3&, mVec3* out) const override { *out = body->GetLinearVelocity(); }
    const eRigidBodyState* body = nullptr;
};

// A simulated controller that records what the pairs tell it.
class tListeningController : public eSimulatedController {
public:
    tListeningController() : eSimulatedController(nullptr) {}
    struct Report {
        mVec3 position, normal;
        float approach, depth, headOn;
        const eGeom* other;
        eRigidBodyState *body, *otherBody;
        int rows;
        bool soft;
        uint8_t ignoreBits;
    };
    void AddContact(const mVec3& position, const mVec3& normal, float approach, float depth, float headOn,
                    const eGeom* other, const eSurfacePropertyHandle&, const eSurfacePropertyHandle&,
                    const cHandleT<eCollisionMask>&, const cHandleT<eCollisionMask>&, eRigidBodyState* body,
                    eRigidBodyState* otherBody, eSolverRow*, int rows, bool soft, uint8_t ignoreBits) override {
        reports.push_back({position, normal, approach, depth, headOn, other, body, otherBody, rows, soft, ignoreBits});
    }
    void BreakWakeUpThreshold() override { ++breaks; }
    std::vector<Report> reports;
    int breaks = 0;
};

struct PairBody {
    tMovingController controller;
    eBoxShape shape{nullptr};
    eRigidBodyState state;
};

class PairContactsTest : public SurfaceFixture {
protected:
    void SetUp() override {
        SurfaceFixture::SetUp();
        solver = std::make_unique<eConstraintSolver>(5000, 2000, 1000);
    }
    void TearDown() override {
        solver.reset();
        bodies.clear();
        for (eGeom* g : geoms) delete g;
        SurfaceFixture::TearDown();
    }

    // An awake simulated unit box of mass 1 (inverse inertia 6) at the position.
    eRigidBodyState& NewBody(const mVec3& at) {
        auto* g = new (&world->pool, __FILE__, __LINE__) tPairGeom(nullptr);
        g->surfaces = world->statics->surfaces;
        g->masks = world->statics->masks;
        geoms.push_back(g);
        PairBody& b = bodies.emplace_back();
        b.shape.SetHalfExtents(mVec3(0.5f, 0.5f, 0.5f));
        b.shape.SetBasicShapeProperties(mOCS::Identity(), cName("box"), 1.0f, mVec3(0.0f, 0.0f, 0.0f), kStoneSurface,
                                        0);
        b.shape.FinishShape(false, 1.0f);
        b.controller.invMass = 1.0f;
        b.controller.invInertia = mVec3(6.0f, 6.0f, 6.0f);
        eRigidBodyState& s = b.state;
        s.SetGeom(g);
        s.SetShape(&b.shape);
        s.SetController(&b.controller);
        b.controller.body = &s;
        s.SetLocalToWorld(fixture::At(at.x, at.y, at.z));
        s.SetSimulated(true);
        s.SetFlag(false, eRigidBodyState::kSleeping);
        s.SetHitMask(0x1);
        s.SetSameControllerCollisionBits(~0u);
        return s;
    }

    // Every row of every island.
    std::vector<const eSolverRow*> Rows() const {
        std::vector<const eSolverRow*> out;
        for (int i = 0; i < solver->GetNumIslands(); ++i) {
            const eConstraintIsland& island = solver->GetIsland(i);
            if (!island.valid) continue;
            for (const eSolverRow* head : {island.normalRows, island.highPriorityRows, island.positionRows}) {
                for (const eSolverRow* r = head; r;) {
                    out.push_back(r);
                    r = r->next;
                    if (r == head) break;
                }
            }
        }
        return out;
    }
    std::vector<const eSolverRow*> RowsOfType(int type) const {
        std::vector<const eSolverRow*> out;
        for (const eSolverRow* r : Rows())
            if (r->type == type) out.push_back(r);
        return out;
    }

    std::unique_ptr<eConstraintSolver> solver;
    std::deque<PairBody> bodies;
    std::vector<eGeom*> geoms;
};

eCollisionContact Contact(const mVec3& normal, const mVec3& pointA, float depth, int feature) {
    eCollisionContact c;
    c.normal = normal;
    c.pointA = pointA;
    c.pointB = pointA - normal * depth;
    c.depth = depth;
    c.feature.Set(1, feature, 0, 1, feature, 0);
    return c;
}

// A normal whose dot product with +Z is exactly `dot` (its x part makes it unit).
mVec3 Tilted(float dot) { return mVec3(std::sqrt(1.0f - dot * dot), 0.0f, dot); }

const mVec3 kUp(0.0f, 0.0f, 1.0f);

// --- Groups ---------------------------------------------------------------------------------------

TEST_F(PairContactsTest, NormalsGroupAboveTheDotOf0985AtTheMeanPoint) {
    // A group's direction is its normals' sum normalised: a contact is held against
    // that, so equal normals of half a unit part (dot 0.5) and of one and a half meet.
    const mVec3 kHalfUp(0.0f, 0.0f, 0.5f), kLongUp(0.0f, 0.0f, 1.5f);
    const struct {
        const char* what;
        mVec3 first, second;
        int groups;
    } cases[] = {
        {"equal normals", kUp, kUp, 1},
        {"dot 0.9851", kUp, Tilted(0.9851f), 1},
        {"dot 0.985", kUp, Tilted(0.985f), 2},
        {"opposite", kUp, -kUp, 2},
        {"equal normals half a unit long", kHalfUp, kHalfUp, 2},
        {"equal normals one and a half long", kLongUp, kLongUp, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        solver->ClearSolver();
        eRigidBodyState& a = NewBody(mVec3(0.0f, 0.0f, 0.0f));
        eRigidBodyState& b = NewBody(mVec3(0.0f, 0.0f, 0.99f));
        // Both immovable for the pair: one non-penetration row per group.
        a.SetInfiniteTensor(true);
        b.SetInfiniteTensor(true);
        eCollisionPair pair(&a, &b, 0, 0, 0);
        eCollisionContactInfo info;
        info.AddContact(Contact(c.first, mVec3(0.4f, 0.2f, 0.5f), 0.02f, 0));
        info.AddContact(Contact(c.second, mVec3(-0.2f, -0.4f, 0.5f), 0.04f, 1));
        ASSERT_TRUE(pair.HandleContacts(info, solver.get(), phystest::kDt, 0));
        const std::vector<const eSolverRow*> rows = RowsOfType(eSolverRow::kVelocity);
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.groups));
        EXPECT_EQ(RowsOfType(eSolverRow::kUnembed).size(), static_cast<size_t>(c.groups));
        if (c.groups == 1) {
            // The lever of the group's row runs from A's centre to the mean of the points.
            EXPECT_NEAR(rows[0]->leverA.x, 0.1f, 1e-6f);
            EXPECT_NEAR(rows[0]->leverA.y, -0.1f, 1e-6f);
            EXPECT_NEAR(rows[0]->leverA.z, 0.5f, 1e-6f);
        }
        EXPECT_NE(pair.GetFlags() & eCollisionPair::kTouching, 0);
    }
}

TEST_F(PairContactsTest, MovableBodiesGetARowPerContactAndFrictionPerGroup) {
    eRigidBodyState& a = NewBody(mVec3(0.0f, 0.0f, 0.0f));
    eRigidBodyState& b = NewBody(mVec3(0.0f, 0.0f, 0.99f));
    eCollisionPair pair(&a, &b, 0, 0, 0);
    eCollisionContactInfo info;
    for (int i = 0; i < 4; ++i) info.AddContact(Contact(kUp, mVec3(i < 2 ? 0.5f : -0.5f, i % 2 ? 0.5f : -0.5f, 0.5f), 0.01f, i));
    info.AddContact(Contact(mVec3(1.0f, 0.0f, 0.0f), mVec3(0.5f, 0.0f, 0.0f), 0.01f, 4));
    ASSERT_TRUE(pair.HandleContacts(info, solver.get(), phystest::kDt, 0));
    EXPECT_EQ(RowsOfType(eSolverRow::kVelocity).size(), 5u);
    EXPECT_EQ(RowsOfType(eSolverRow::kUnembed).size(), 2u);
    // Two tangents and a twist per group.
    EXPECT_EQ(RowsOfType(eSolverRow::kFriction).size(), 4u);
    EXPECT_EQ(RowsOfType(eSolverRow::kTwistFriction).size(), 2u);
    EXPECT_EQ(pair.GetNumContactAccumulators(), 5);
    // Only the first group keeps friction between steps: its rows point into the
    // pair's one accumulator, the second group's into their own impulses.
    ASSERT_EQ(pair.GetNumFrictionAccumulators(), 1);
    const float* kept = pair.GetFirstFrictionAccumulator()->impulse;
    int intoAccumulator = 0;
    for (const eSolverRow* r : Rows()) {
        if (r->type != eSolverRow::kFriction && r->type != eSolverRow::kTwistFriction) continue;
        if (r->impulse >= kept && r->impulse < kept + 4)
            ++intoAccumulator;
        else
            EXPECT_EQ(r->impulse, &r->ownImpulse);
    }
    EXPECT_EQ(intoAccumulator, 3);
}

TEST_F(PairContactsTest, SoftAndBipedPairs) {
    const struct {
        const char* what;
        bool soft, biped;
        size_t contactRows, frictionRows;
    } cases[] = {
        {"plain", false, false, 1, 3},
        {"soft: reported only", true, false, 0, 0},
        {"biped: no friction", false, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        solver->ClearSolver();
        eRigidBodyState& a = NewBody(mVec3(0.0f, 0.0f, 0.0f));
        eRigidBodyState& b = NewBody(mVec3(0.0f, 0.0f, 0.99f));
        b.SetBiped(c.biped);
        eCollisionPair pair(&a, &b, 0, 0, c.soft ? eCollisionPair::kSoft : 0);
        eCollisionContactInfo info;
        info.AddContact(Contact(kUp, mVec3(0.0f, 0.0f, 0.5f), 0.01f, 0));
        EXPECT_TRUE(pair.HandleContacts(info, solver.get(), phystest::kDt, 0));
        EXPECT_EQ(RowsOfType(eSolverRow::kVelocity).size(), c.contactRows);
        EXPECT_EQ(RowsOfType(eSolverRow::kFriction).size() + RowsOfType(eSolverRow::kTwistFriction).size(),
                  c.frictionRows);
        EXPECT_NE(pair.GetFlags() & eCollisionPair::kTouching, 0);
    }
}

TEST_F(PairContactsTest, TwoImmovableBodiesRestWithoutAccumulatorsOrTwist) {
    // A meets B head on at 5: movable bodies bounce at 0.3 x 5 = 1.5.
    for (const bool immovable : {false, true}) {
        SCOPED_TRACE(immovable);
        solver->ClearSolver();
        eRigidBodyState& a = NewBody(mVec3(0.0f, 0.0f, 0.0f));
        eRigidBodyState& b = NewBody(mVec3(0.0f, 0.0f, 0.99f));
        a.SetLinearVelocity(mVec3(0.0f, 0.0f, 5.0f));
        a.SetInfiniteTensor(immovable);
        b.SetInfiniteTensor(immovable);
        eCollisionPair pair(&a, &b, 0, 0, 0);
        eCollisionContactInfo info;
        info.AddContact(Contact(kUp, mVec3(0.0f, 0.0f, 0.5f), 0.01f, 0));
        ASSERT_TRUE(pair.HandleContacts(info, solver.get(), phystest::kDt, 0));
        const std::vector<const eSolverRow*> rows = RowsOfType(eSolverRow::kVelocity);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NEAR(rows[0]->target, immovable ? 0.0f : 1.5f, 1e-5f);
        EXPECT_EQ(rows[0]->impulse == &rows[0]->ownImpulse, immovable);
        EXPECT_EQ(pair.GetNumContactAccumulators(), immovable ? 0 : 1);
        EXPECT_EQ(RowsOfType(eSolverRow::kTwistFriction).size(), immovable ? 0u : 1u);
        EXPECT_EQ(RowsOfType(eSolverRow::kFriction).size(), 2u);
    }
}

TEST_F(PairContactsTest, MutualIgnoringMissingMasksAndNoContactsHandleNothing) {
    eRigidBodyState& a = NewBody(mVec3(0.0f, 0.0f, 0.0f));
    eRigidBodyState& b = NewBody(mVec3(0.0f, 0.0f, 0.99f));
    eCollisionPair pair(&a, &b, 0, 0, 0);
    eCollisionContactInfo none;
    EXPECT_FALSE(pair.HandleContacts(none, solver.get(), phystest::kDt, 0));
    eCollisionContactInfo info;
    info.AddContact(Contact(kUp, mVec3(0.0f, 0.0f, 0.5f), 0.01f, 0));
    a.SetIgnoreMask(0x1);
    b.SetIgnoreMask(0x1);
    EXPECT_FALSE(pair.HandleContacts(info, solver.get(), phystest::kDt, 0));
    // One side ignoring is still handled; that side is not pushed.
    b.SetIgnoreMask(0);
    EXPECT_TRUE(pair.HandleContacts(info, solver.get(), phystest::kDt, 0));
    static_cast<tPairGeom*>(static_cast<eGeom*>(b.GetGeom()))->masks = nullptr;
    solver->ClearSolver();
    EXPECT_FALSE(pair.HandleContacts(info, solver.get(), phystest::kDt, 0));
    EXPECT_TRUE(Rows().empty());
}

// --- Collide ----------------------------------------------------------------------------------------

TEST_F(PairContactsTest, CollideRunsOncePerFrameAndKeepsAccumulatorsOfFeaturesSeenAgain) {
    eRigidBodyState& a = NewBody(mVec3(0.0f, 0.0f, 0.0f));
    eRigidBodyState& b = NewBody(mVec3(0.0f, 0.0f, 0.99f));
    eCollisionPair pair(&a, &b, 0, 0, 0);
    ASSERT_TRUE(pair.Collide(7, solver.get(), phystest::kDt));
    EXPECT_EQ(pair.GetLastFrame(), 7);
    const size_t rows = Rows().size();
    ASSERT_GT(rows, 0u);
    const int contacts = pair.GetNumContactAccumulators();
    ASSERT_GT(contacts, 0);
    pair.GetFirstContactAccumulator()->impulse = 2.5f;
    EXPECT_FALSE(pair.Collide(7, solver.get(), phystest::kDt));
    EXPECT_EQ(Rows().size(), rows);

    // The next frame finds the same features: the accumulators stay with their impulses.
    solver->ClearSolver();
    ASSERT_TRUE(pair.Collide(8, solver.get(), phystest::kDt));
    EXPECT_EQ(pair.GetNumContactAccumulators(), contacts);
    bool found = false;
    for (eContactAccumulator* c = pair.GetFirstContactAccumulator(); c; c = c->next) found |= c->impulse == 2.5f;
    EXPECT_TRUE(found);

    // Apart: no contacts, the accumulators go and the separating axis is kept.
    b.SetLocalToWorld(fixture::At(0.0f, 0.0f, 1.5f));
    EXPECT_FALSE(pair.Collide(9, solver.get(), phystest::kDt));
    EXPECT_EQ(pair.GetNumContactAccumulators(), 0);
    EXPECT_EQ(pair.GetNumFrictionAccumulators(), 0);
    EXPECT_EQ(pair.GetFlags() & eCollisionPair::kTouching, 0);
    EXPECT_NE(pair.GetFlags() & eCollisionPair::kAxisValid, 0);
    EXPECT_TRUE(pair.IsDisjoint());
}

TEST_F(PairContactsTest, AContactRenamedWhereItStandsKeepsItsImpulse) {
    eRigidBodyState& a = NewBody(mVec3(0.0f, 0.0f, 0.0f));
    eRigidBodyState& b = NewBody(mVec3(0.0f, 0.0f, 0.99f));
    eCollisionPair pair(&a, &b, 0, 0, 0);
    const mVec3 p0(0.5f, 0.5f, 0.5f), p1(-0.5f, -0.5f, 0.5f);
    eCollisionContactInfo first;
    first.AddContact(Contact(kUp, p0, 0.01f, 0));
    first.AddContact(Contact(kUp, p1, 0.01f, 1));
    ASSERT_TRUE(pair.HandleContacts(first, solver.get(), phystest::kDt, 0));
    ASSERT_EQ(pair.GetNumContactAccumulators(), 2);
    for (eContactAccumulator* c = pair.GetFirstContactAccumulator(); c; c = c->next) {
        c->impulse = c->feature == first.GetContact(0).feature ? 1.0f : 2.0f;
        c->flags = kAccumulatorStale;  // as the next collision starts
    }

    // Both bodies moved along x: where the contacts stand is kept in A's frame.
    const mVec3 d(1.0f, 0.0f, 0.0f);
    a.SetLocalToWorld(fixture::At(1.0f, 0.0f, 0.0f));
    b.SetLocalToWorld(fixture::At(1.0f, 0.0f, 0.99f));
    solver->ClearSolver();
    eCollisionContactInfo next;
    next.AddContact(Contact(kUp, p1 + d + mVec3(0.005f, 0.0f, 0.0f), 0.01f, 7));  // renamed beside feature 1
    next.AddContact(Contact(kUp, p1 + d, 0.01f, 1));                              // feature 1 still there
    next.AddContact(Contact(kUp, p0 + d + mVec3(0.001f, 0.0f, 0.0f), 0.01f, 9));  // feature 0 renamed
    next.AddContact(Contact(kUp, p0 + d + mVec3(0.05f, 0.0f, 0.0f), 0.01f, 8));   // too far from anything left
    ASSERT_TRUE(pair.HandleContacts(next, solver.get(), phystest::kDt, 0));
    const std::vector<const eSolverRow*> rows = RowsOfType(eSolverRow::kVelocity);
    ASSERT_EQ(rows.size(), 4u);
    // Feature 1 keeps its own; the contact beside it may not take it first.
    const float expected[] = {0.0f, 2.0f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i]->GetAccumulatedImpulse(), expected[i]) << "contact " << i;
    EXPECT_EQ(pair.GetNumContactAccumulators(), 4);
    // The taken accumulator is named after its contact now.
    const eContactAccumulator* taken = nullptr;
    for (const eContactAccumulator* c = pair.GetFirstContactAccumulator(); c; c = c->next)
        if (c->impulse == 1.0f) taken = c;
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(taken->feature == next.GetContact(2).feature);
}

TEST_F(PairContactsTest, CollideSkipsSleepingCullingAndDoomedBodies) {
    const struct {
        const char* what;
        void (*set)(eRigidBodyState& a, eRigidBodyState& b);
    } cases[] = {
        {"both asleep",
         [](eRigidBodyState& a, eRigidBodyState& b) {
             a.SetFlag(true, eRigidBodyState::kSleeping);
             b.SetFlag(true, eRigidBodyState::kSleeping);
         }},
        {"culler", [](eRigidBodyState&, eRigidBodyState& b) { b.SetCuller(true); }},
        {"marked for obliteration",
         [](eRigidBodyState& a, eRigidBodyState&) { a.SetFlag(true, eRigidBodyState::kMarkedForObliterate); }},
        {"neither simulated",
         [](eRigidBodyState& a, eRigidBodyState& b) {
             a.SetSimulated(false);
             b.SetSimulated(false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        solver->ClearSolver();
        eRigidBodyState& a = NewBody(mVec3(0.0f, 0.0f, 0.0f));
        eRigidBodyState& b = NewBody(mVec3(0.0f, 0.0f, 0.99f));
        eCollisionPair pair(&a, &b, 0, 0, 0);
        c.set(a, b);
        EXPECT_FALSE(pair.Collide(3, solver.get(), phystest::kDt));
        EXPECT_TRUE(Rows().empty());
    }
}

// --- Reports and thresholds -------------------------------------------------------------------------

TEST_F(PairContactsTest, BothSidesHearOfEachGroupWithTheNormalTurnedForB) {
    for (const bool soft : {false, true}) {
        SCOPED_TRACE(soft);
        solver->ClearSolver();
        eRigidBodyState& a = NewBody(mVec3(0.0f, 0.0f, 0.0f));
        eRigidBodyState& b = NewBody(mVec3(0.0f, 0.0f, 0.99f));
        tListeningController la, lb;
        a.SetController(&la);
        b.SetController(&lb);
        a.SetNotifyControllerOnContact(true);
        b.SetNotifyControllerOnContact(true);
        // B falls at 3 along -z and slides at 4 along x: approach 3 of 5, head-on 0.6.
        b.SetLinearVelocity(mVec3(4.0f, 0.0f, -3.0f));
        b.SetController(&bodies.back().controller);
        a.SetIgnoreMask(0x1);  // A is not pushed by B: bit 0x1 for A, 0x2 for B
        eCollisionPair pair(&a, &b, 0, 0, soft ? eCollisionPair::kSoft : 0);
        eCollisionContactInfo info;
        info.AddContact(Contact(kUp, mVec3(0.0f, 0.0f, 0.5f), 0.02f, 0));
        ASSERT_TRUE(pair.HandleContacts(info, solver.get(), phystest::kDt, 0));
        ASSERT_EQ(la.reports.size(), 1u);
        const auto& r = la.reports[0];
        EXPECT_EQ(r.normal, kUp);
        EXPECT_NEAR(r.position.z, 0.49f, 1e-6f);  // between the two points
        EXPECT_NEAR(r.approach, 3.0f, 1e-5f);
        EXPECT_NEAR(r.headOn, 0.6f, 1e-5f);
        EXPECT_NEAR(r.depth, 0.02f, 1e-6f);
        EXPECT_EQ(r.other, b.GetGeom());
        EXPECT_EQ(r.body, &a);
        EXPECT_EQ(r.otherBody, &b);
        EXPECT_EQ(r.soft, soft);
        EXPECT_EQ(r.ignoreBits, 0x1);
        EXPECT_EQ(r.rows, soft ? 0 : 1);
        EXPECT_EQ(Rows().empty(), soft);
        // B is not listening here (its controller is not a simulated one).
        EXPECT_TRUE(lb.reports.empty());
        b.SetController(&lb);
        la.reports.clear();
        ASSERT_TRUE(pair.HandleContacts(info, solver.get(), phystest::kDt, 0));
        ASSERT_EQ(lb.reports.size(), 1u);
        EXPECT_EQ(lb.reports[0].normal, -kUp);
        EXPECT_EQ(lb.reports[0].other, a.GetGeom());
        EXPECT_EQ(lb.reports[0].body, &b);
        EXPECT_EQ(lb.reports[0].ignoreBits, 0x2);
    }
}

TEST_F(PairContactsTest, AWakeUpThresholdBreaksOnlyAboveTheTemplatesImpulse) {
    // A rests under B, which falls at u; two unit masses exchange 2u.
    eSimulatedControllerTemplate tmpl(nullptr);
    tmpl.SetWakeUpThreshold(0.5f);
    for (const float u : {0.2f, 0.25f, 0.3f}) {
        SCOPED_TRACE(u);
        solver->ClearSolver();
        eRigidBodyState& a = NewBody(mVec3(0.0f, 0.0f, 0.0f));
        eRigidBodyState& b = NewBody(mVec3(0.0f, 0.0f, 0.99f));
        tListeningController la;
        la.SetTemplate(&tmpl);
        a.SetController(&la);
        a.SetHasWakeUpThreshold(true);
        b.SetLinearVelocity(mVec3(0.0f, 0.0f, -u));
        eCollisionPair pair(&a, &b, 0, 0, 0);
        eCollisionContactInfo info;
        info.AddContact(Contact(kUp, mVec3(0.0f, 0.0f, 0.5f), 0.01f, 0));
        ASSERT_TRUE(pair.HandleContacts(info, solver.get(), phystest::kDt, 0));
        EXPECT_EQ(la.breaks, u > 0.25f ? 1 : 0);
        // The rows are made either way.
        EXPECT_FALSE(RowsOfType(eSolverRow::kVelocity).empty());
    }
}

// --- A mesh body ------------------------------------------------------------------------------------

// A floor of unit squares along x from 0, each square its own tri list.
const eMeshShape* Floor(SurfaceSetup& setup, int squares) {
    std::vector<fixture::MeshSourceTriangle> tris;
    for (int i = 0; i < squares; ++i) {
        const float x = static_cast<float>(i);
        fixture::MeshSourceTriangle t;
        t.a = {x, 0, 0};
        t.b = {x + 1, 0, 0};
        t.c = {x + 1, 1, 0};
        tris.push_back(t);
        t.b = {x + 1, 1, 0};
        t.c = {x, 1, 0};
        tris.push_back(t);
    }
    bool ok = false;
    const eMeshShape* mesh = setup.ReadBlock<eMeshShape>(
        [&](fixture::DataFileWriter& w) { fixture::WriteMeshShape(w, fixture::BuildMeshShape(tris, 2)); }, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(mesh->GetTriLists().GetSize(), squares);
    return mesh;
}

// The tri list whose box holds the point.
int ListAt(const eMeshShape* mesh, float x) {
    for (int i = 0; i < mesh->GetTriLists().GetSize(); ++i) {
        const mBox& b = mesh->GetBoxes()[static_cast<int>(mesh->GetTriLists()[i].box)];
        if (b.min.x < x && x < b.max.x) return i;
    }
    return -1;
}

TEST_F(PairContactsTest, AMeshBodyIsCollidedListByListWhereItsBoxesMeetTheBody) {
    // Four squares are tried list by list, sixteen through the node tree.
    for (const int squares : {4, 16}) {
        for (const float x : {2.5f, 3.0f}) {
            SCOPED_TRACE(testing::Message() << squares << " squares, box at " << x);
            solver->ClearSolver();
            const eMeshShape* mesh = Floor(*world, squares);
            eRigidBodyState& floor = NewBody(mVec3(0.0f, 0.0f, 0.0f));
            floor.SetShape(mesh);
            floor.SetSimulated(false);
            eRigidBodyState& box = NewBody(mVec3(x, 0.5f, 0.39f));
            bodies.back().shape.SetHalfExtents(mVec3(0.4f, 0.4f, 0.4f));
            bodies.back().shape.FinishShape(false, 1.0f);
            eCollisionPair pair(&box, &floor, 0, 0, eCollisionPair::kMeshPair);
            ASSERT_TRUE(pair.Collide(1, solver.get(), phystest::kDt));
            EXPECT_FALSE(RowsOfType(eSolverRow::kVelocity).empty());
            // One friction accumulator per list touched, keyed by the list.
            std::vector<int> keys;
            for (eFrictionAccumulator* f = pair.GetFirstFrictionAccumulator(); f; f = f->next) keys.push_back(f->key);
            std::sort(keys.begin(), keys.end());
            std::vector<int> expected = {ListAt(mesh, x - 0.2f)};
            if (x == 3.0f) expected.push_back(ListAt(mesh, x + 0.2f));
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(keys, expected);
        }
    }
}

// --- Impulses ---------------------------------------------------------------------------------------

TEST(eCollisionPair, SimpleCollisionImpulseIsTheMomentumAnElasticCollisionExchanges) {
    const struct {
        float vA, mA, vB, mB, impulse;
    } cases[] = {
        {2, 1, 0, 1, 4},   // equal masses swap velocities: 2 each
        {4, 1, 0, 3, 12},  // A leaves at -2, B at 2: 6 + 6
        {0, 1, 1, 1, 0},   // parting
        {3, 0, 1, 2, 4},   // A immovable: B's mass times the closing speed
        {3, 2, 1, 0, 4},   // B immovable
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(eCollisionPair::ComputeSimpleCollisionImpulse(c.vA, c.mA, c.vB, c.mB), c.impulse)
            << c.vA << " " << c.mA << " " << c.vB << " " << c.mB;
}

}  // namespace
