// The simulated biped controller: what ground it stands on, how it moves toward the
// desired velocity and falls, wall walking, its registration and its data blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cType.h"
#include "math/mMath.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/eSimulatedBipedController.h"
#include "tests/physics/BipedScene.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tests/physics/PhysicsStep.h"

namespace {

using C = eSimBipedContact;
using B = eSimulatedBipedController;
using fixture::BipedConfigData;
using fixture::BipedTemplateData;

// The normal a ground tilted up by the angle toward +Y gives a biped standing on it
// (pointing into the ground).
mVec3 Into(float degrees) {
    float s, c;
    mSinCos(degrees, &s, &c);
    return mVec3(0.0f, s, -c);
}

class BipedTest : public scenetest::BipedSceneTest {
protected:
    // An awake biped high in the room, out of reach of anything.
    B* Airborne(BipedConfigData config = {}, uint32_t wallWalkMask = 0) {
        model = BipedModel(mVec3(0.0f, 0.0f, 10.0f), config, wallWalkMask);
        B* b = BipedOf(model);
        b->SetSleepState(false, true);
        return b;
    }
    eRigidBodyState* Body(B* b) { return b->GetState(0)->body; }
    // A stone geom to be touched (nothing stands near it).
    const eGeom* Geom() {
        std::vector<fixture::MeshSourceTriangle> tris(1);
        tris[0].a = {100, 100, 100};
        tris[0].b = {101, 100, 100};
        tris[0].c = {100, 101, 100};
        return statics->Add(tris);
    }
    // What a collision pair reports to the biped: stone against stone, mask bit 0x1.
    void Touch(B* b, const eGeom* geom, const mVec3& normal, eSolverRow* row = nullptr) {
        const eSurfacePropertyHandle stone = model->GetSurfaceProperty(0);
        const cHandleT<eCollisionMask> mask = model->GetCollisionMask(0);
        b->AddContact(mVec3(0.0f, 0.0f, 9.5f), normal, 0.0f, 0.01f, 1.0f, geom, stone, stone, mask, mask, Body(b),
                      nullptr, row, row ? 1 : 0, false, 0);
    }

    eDynamicModel* model = nullptr;
};

// --- Ground ----------------------------------------------------------------------------------------

TEST_F(BipedTest, GroundUpToTheMaximumSlopeSupportsAndSteeperSlides) {
    // The slope angle against gravity is 90 minus the tilt: supportable from 45 on.
    const struct {
        float tilt;
        uint16_t contactFlags, bipedFlags;
    } rows[] = {{0.0f, C::kSupportable | C::kGround, B::kOnGround | B::kTouchingGround},
                {44.0f, C::kSupportable | C::kGround, B::kOnGround | B::kTouchingGround},
                {50.0f, C::kSlide, B::kTouchingGround | B::kSliding}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tilt);
        B* b = Airborne();
        Touch(b, Geom(), Into(r.tilt));
        b->CheckGroundContacts();
        const eSimBipedContact* c = b->GetContacts().GetFirst();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->flags & 0x7F0, r.contactFlags);
        EXPECT_EQ(b->GetBipedFlags() & 0x40F, r.bipedFlags);
        EXPECT_EQ(b->IsOnGround(), (r.bipedFlags & B::kOnGround) != 0);
    }
}

TEST_F(BipedTest, GroundIsTheSupportFacingTheDesiredVelocityElseTheNewest) {
    // Tilted toward +Y, the second support's normal has 0.17 along +Y; the flat one 0.
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving);
        B* b = Airborne();
        const eGeom* tilted = Geom();
        const eGeom* flat = Geom();
        Touch(b, tilted, Into(10.0f));
        Touch(b, flat, Into(0.0f));
        if (moving) b->SetDesiredVelocity(mVec3(0.0f, 3.0f, 0.0f));
        b->CheckGroundContacts();
        EXPECT_EQ(b->GetGroundContact().geom, moving ? tilted : flat);
        EXPECT_TRUE(b->IsOnGround());
        // Ground up is the mean of both supports' up normals.
        mVec3 up = -(Into(10.0f) + Into(0.0f));
        up.Normalize();
        EXPECT_TRUE(b->GetGroundUp().ApproxEqual(up, 1e-5f));
    }
}

TEST_F(BipedTest, ARefreshedContactIsMatchedAndAStaleOneLeavesAtTheNextStep) {
    B* b = Airborne();
    const eGeom* geom = Geom();
    Touch(b, geom, Into(0.0f));
    Touch(b, geom, Into(5.0f));   // within the matching angle: the same contact
    Touch(b, geom, Into(20.0f));  // beyond it: a new one
    EXPECT_EQ(b->GetContacts().GetCount(), 2);
    b->PrePhysicsStep(phystest::kDt);
    Touch(b, geom, Into(20.0f));
    b->PrePhysicsStep(phystest::kDt);
    ASSERT_EQ(b->GetContacts().GetCount(), 1);
    EXPECT_TRUE(b->GetContacts().GetFirst()->normal.ApproxEqual(Into(20.0f), 1e-6f));
}

TEST_F(BipedTest, AClampingBipedStandsOnWhatItsCastsFind) {
    // A plain (not cast) clamped biped that loses its ground starts clamping; the cast
    // contact 0.2 below its foot, within the clamp distance 0.3, becomes its ground,
    // which its clamp rows then hold it to.
    BipedConfigData config;
    config.flags = eSimulatedBipedControllerConfig::kClamped;
    config.clampDistance = 0.3f;
    B* b = Airborne(config);
    Touch(b, Geom(), Into(0.0f));
    b->UpdatePreSolve(phystest::kDt);
    ASSERT_TRUE(b->IsOnGround());
    b->PrePhysicsStep(phystest::kDt);
    b->GenerateExtraContacts(phystest::kDt);  // nothing under it any more
    ASSERT_TRUE(b->IsClamping());

    eSimBipedContact cast;
    cast.point = mVec3(0.0f, 0.0f, 9.3f);
    cast.normal = Into(0.0f);
    cast.depth = -0.2f;
    cast.geom = Geom();
    cast.surface = cast.otherSurface = model->GetSurfaceProperty(0);
    cast.mask = cast.otherMask = model->GetCollisionMask(0);
    cast.flags = C::kRayHit;
    ASSERT_NE(b->AddCastContact(cast), nullptr);
    b->UpdatePreSolve(phystest::kDt);
    EXPECT_TRUE(b->IsOnGround());
    EXPECT_EQ(b->GetGroundContact().flags & (C::kCast | C::kBelowFoot | C::kInClamp | C::kSupportable),
              C::kCast | C::kBelowFoot | C::kInClamp | C::kSupportable);
}

// --- Motion ----------------------------------------------------------------------------------------

TEST_F(BipedTest, SimpleImpulsesReachTheDesiredSpeedAtTheAccelerationUnderThePowerLimit) {
    // On ground the stone pair's friction (the table's default pair, 0.5) replaces the
    // config's 0.1: 0.5 x acceleration 40 is a third of a unit per second more each
    // 1/60 s step, so 5 after 15 steps; without the limit at once.
    for (const bool limit : {true, false}) {
        SCOPED_TRACE(limit);
        Floor();
        BipedConfigData config;
        config.flags = eSimulatedBipedControllerConfig::kSimpleImpulses | eSimulatedBipedControllerConfig::kLimitPower;
        config.acceleration = 40.0f;
        // Off the floor's diagonal, where its two triangles meet, and apart from the
        // biped of the row before.
        model = BipedModel(mVec3(0.0f, limit ? 5.0f : -5.0f, 0.495f), config);
        B* b = BipedOf(model);
        b->SetSleepState(false, true);
        for (int step = 1; step <= 16; ++step) {
            b->SetDesiredVelocity(mVec3(5.0f, 0.0f, 0.0f));
            b->SetPowerLimit(limit);
            Update(10);
            const float expected = limit ? mMin(5.0f, step / 3.0f) : 5.0f;
            EXPECT_NEAR(Body(b)->GetLinearVelocity().x, expected, 1e-4f) << step;
            EXPECT_NEAR(Body(b)->GetLinearVelocity().y, 0.0f, 1e-5f);
            EXPECT_TRUE(b->IsOnGround()) << step;
        }
        EXPECT_FALSE(b->IsFalling());
    }
}

TEST_F(BipedTest, AnAirborneBipedFallsWithGravity) {
    B* b = Airborne();
    for (int i = 0; i < 30; ++i) Update(10);
    // v = -g t; each step moves by the new speed: z = 10 - g dt^2 (1 + ... + 30).
    EXPECT_NEAR(b->GetVerticalSpeed(), -4.9f, 1e-4f);
    EXPECT_NEAR(Body(b)->GetLinearVelocity().z, -4.9f, 1e-4f);
    EXPECT_NEAR(Body(b)->GetLocalToWorld().position.z, 10.0f - 9.8f * phystest::kDt * phystest::kDt * 465.0f, 1e-3f);
    EXPECT_TRUE(b->IsFalling());
    EXPECT_FALSE(b->IsOnGround());
}

TEST_F(BipedTest, TheSpeedTheSolvePushesItUpToIsKept) {
    // Falling onto a 50-degree slope: no ground, but the slope's contact row pushes
    // the biped up; the speed it keeps is the one after the solve.
    Slope(50.0f);
    model = BipedModel(mVec3(0.0f, 0.0f, 0.9f));
    B* b = BipedOf(model);
    b->SetSleepState(false, true);
    float before = 0.0f;
    bool touched = false;
    for (int i = 0; i < 60 && !touched; ++i) {
        before = b->GetVerticalSpeed();
        Update(10);
        touched = (b->GetBipedFlags() & B::kSliding) != 0;
    }
    ASSERT_TRUE(touched);
    EXPECT_FALSE(b->IsOnGround());
    EXPECT_GT(b->GetVerticalSpeed(), before - 9.8f * phystest::kDt + 0.01f);
    EXPECT_NEAR(b->GetVerticalSpeed(), Body(b)->GetLinearVelocity().z, 1e-6f);
}

TEST_F(BipedTest, LeavingTheGroundMovingUpRisesAndSkipsTheSideContactFix) {
    eConstraintSolver* solver = ePhysics::Get()->GetSolver();
    const float r = 0.70710678f;
    for (const float upward : {2.0f, -2.0f}) {
        SCOPED_TRACE(upward);
        solver->ClearSolver();
        B* b = Airborne();
        const eGeom* ground = Geom();
        Touch(b, ground, Into(0.0f));
        b->UpdatePreSolve(phystest::kDt);
        ASSERT_TRUE(b->IsOnGround());
        Body(b)->SetLinearVelocity(mVec3(0.0f, 0.0f, upward));
        b->UpdatePostSolve(phystest::kDt);

        // The next step: only a wall is touched, through a row leaning 45 degrees.
        b->PrePhysicsStep(phystest::kDt);
        eSolverRow* row =
            solver->AddNonPenetrationConstraint(Body(b), nullptr, 0.0f, mVec3(r, 0.0f, r), mVec3(0.5f, 0.0f, 10.0f),
                                                mVec3(0.5f, 0.0f, 10.0f), phystest::kDt, nullptr, 0, false);
        ASSERT_NE(row, nullptr);
        Touch(b, Geom(), mVec3(1.0f, 0.0f, 0.0f), row);
        b->UpdatePreSolve(phystest::kDt);
        const bool rising = upward > 0.0f;
        EXPECT_EQ((b->GetBipedFlags() & B::kRising) != 0, rising);
        b->AddConstraints(solver, phystest::kDt);
        // The fix takes the vertical out of a side row: left alone while rising.
        const mVec3 expected = rising ? mVec3(r, 0.0f, r) : mVec3(1.0f, 0.0f, 0.0f);
        EXPECT_TRUE(row->axis.ApproxEqual(expected, 1e-5f));
    }
    solver->ClearSolver();
}

TEST_F(BipedTest, OutsideImpulsesAndForcesChangeNothing) {
    B* b = Airborne();
    eRigidBodyState* body = Body(b);
    body->SetLinearVelocity(mVec3(1.0f, 2.0f, 3.0f));
    const mVec3 one(1.0f, 1.0f, 1.0f);
    b->ApplyImpulse(0, one, one);
    b->ApplyPositionedImpulse(0, one, one);
    b->ApplyPrecomputedImpulse(0, one, one);
    b->ApplyForce(0, one, one);
    b->ApplyPositionedForce(0, one, one);
    b->ApplyTorque(0, one);
    EXPECT_EQ(body->GetLinearVelocity(), mVec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(body->GetAngularVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(b->GetState(0)->force, mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(b->GetState(0)->torque, mVec3(0.0f, 0.0f, 0.0f));
    float invMass = 0.0f;
    mVec3 invInertia(5.0f, 5.0f, 5.0f);
    b->GetInvMass(0, &invMass, &invInertia, one);
    EXPECT_EQ(invMass, 1.0f);
    EXPECT_EQ(invInertia, mVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(BipedTest, ItsGroundIsReportedAsABipedContactEventWhenImpactsAreReported) {
    // Two bipeds on the floor, apart: one reports impacts, the other nothing.
    Floor();
    const eGeom* floor = statics->models.back();
    B* bipeds[2];
    eDynamicModel* models[2];
    for (int i = 0; i < 2; ++i) {
        BipedConfigData config;
        config.base.options = eSimulatedControllerConfig::kReportsContacts;
        config.base.reportOptions = i == 0 ? eSimulatedControllerConfig::kReportImpact : 0u;
        models[i] = BipedModel(mVec3(i * 10.0f, 5.0f, 0.495f), config);
        bipeds[i] = BipedOf(models[i]);
        bipeds[i]->SetSleepState(false, true);
    }
    ePhysics& physics = *ePhysics::Get();
    Update(10);
    physics.ClearContactEvents();
    Update(10);
    int events[2] = {0, 0};
    for (int i = 0; i < physics.GetNumContactEvents(); ++i) {
        const eContactEvent& e = physics.GetContactEvents()[i];
        if (e.type != eContactEvent::kBiped) continue;
        for (int m = 0; m < 2; ++m) events[m] += e.geom == models[m];
        EXPECT_EQ(e.otherGeom, floor);
        EXPECT_EQ(e.flags & eContactEvent::kBipedFlag, eContactEvent::kBipedFlag);  // the ground contact
        // Events point from the floor toward the biped.
        EXPECT_TRUE(e.normal.ApproxEqual(mVec3(0.0f, 0.0f, 1.0f), 1e-4f));
    }
    EXPECT_TRUE(bipeds[0]->IsOnGround());
    EXPECT_TRUE(bipeds[1]->IsOnGround());
    EXPECT_EQ(events[0], 1);
    EXPECT_EQ(events[1], 0);
    physics.ClearContactEvents();
}

// --- Wall walking ----------------------------------------------------------------------------------

TEST_F(BipedTest, OffTheWallGravityReturnsDownAfterTheResetTime) {
    // 0.25 s is 15 steps of 1/60 s; a reset time of 0 returns it at once.
    const struct {
        float resetTime;
        int steps;
    } rows[] = {{0.25f, 15}, {0.0f, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.resetTime);
        BipedConfigData config;
        config.flags = eSimulatedBipedControllerConfig::kWallWalk;
        config.gravityResetTime = r.resetTime;
        B* b = Airborne(config, 0x1);
        b->SetGravityDirection(mVec3(1.0f, 0.0f, 0.0f));
        b->SetGravityResetTimer(0.0f);
        for (int step = 1; step < r.steps; ++step) {
            b->UpdatePreSolve(phystest::kDt);
            EXPECT_EQ(b->GetGravityDirection(), mVec3(1.0f, 0.0f, 0.0f)) << step;
        }
        b->UpdatePreSolve(phystest::kDt);
        EXPECT_EQ(b->GetGravityDirection(), mVec3(0.0f, 0.0f, -1.0f));
        EXPECT_EQ(b->GetGravityResetTimer(), 1.0f);
    }
}

TEST_F(BipedTest, AWallWalkerStandingOnAWallTakesItsNormalAsGravity) {
    BipedConfigData config;
    config.flags = eSimulatedBipedControllerConfig::kWallWalk;
    B* b = Airborne(config, 0x1);
    // Walking into a wall ahead along +X from flat ground: both are wall-walk
    // surfaces (they face the down direction within 65 degrees past the plane), and
    // the one facing the desired velocity wins over the newer flat ground.
    const eGeom* wall = Geom();
    Touch(b, wall, mVec3(1.0f, 0.0f, 0.0f));
    Touch(b, Geom(), Into(0.0f));
    b->SetDesiredVelocity(mVec3(2.0f, 0.0f, 0.0f));
    b->UpdatePreSolve(phystest::kDt);
    EXPECT_EQ(b->GetGroundContact().geom, wall);
    EXPECT_EQ(b->GetBipedFlags() & (B::kOnGround | B::kOnWall), B::kOnGround | B::kOnWall);
    EXPECT_EQ(b->GetGravityDirection(), mVec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(b->GetGravityResetTimer(), 0.0f);
}

TEST_F(BipedTest, ACeilingWalkerTurnsBackUprightWhenGravityReturnsDown) {
    // Both turns start from a down direction straight opposite the target, where the
    // cross product gives no axis: the body's X axis serves.
    BipedConfigData config;
    config.flags = eSimulatedBipedControllerConfig::kWallWalk;
    B* b = Airborne(config, 0x1);
    for (const float down : {1.0f, -1.0f}) {
        SCOPED_TRACE(down);
        b->SetGravityDirection(mVec3(0.0f, 0.0f, down));
        for (int i = 0; i < 120; ++i) b->IntegrateLocalToWorld(phystest::kDt);
        EXPECT_TRUE(b->GetRotationDown().ApproxEqual(mVec3(0.0f, 0.0f, down), 1e-5f));
        EXPECT_TRUE(Body(b)->GetIntegratedLocalToWorld().basis.Z.ApproxEqual(mVec3(0.0f, 0.0f, -down), 1e-4f));
    }
}

TEST_F(BipedTest, ATurnPerStepIsTheFractionOfTheAngleLeftWithinTheRate) {
    // From upright toward a wall on +Y: 0.2 x 90 = 18 degrees is above the rate's
    // 360 / 60 = 6 degrees, so 6; the down direction turns about -X.
    BipedConfigData config;
    config.flags = eSimulatedBipedControllerConfig::kWallWalk;
    B* b = Airborne(config, 0x1);
    b->SetGravityDirection(mVec3(0.0f, 1.0f, 0.0f));
    b->IntegrateLocalToWorld(phystest::kDt);
    float s, c;
    mSinCos(6.0f, &s, &c);
    EXPECT_TRUE(b->GetRotationDown().ApproxEqual(mVec3(0.0f, s, -c), 1e-5f));
}

// --- Registration, names and data ----------------------------------------------------------------

TEST_F(BipedTest, TheKindsAreRegisteredAndTheTemplateMakesTheBiped) {
    EXPECT_EQ(cType::GetTypeFromId(325318064u), B::Type());
    EXPECT_EQ(cType::GetTypeFromId(2922983539u), eSimulatedBipedControllerConfig::Type());
    EXPECT_EQ(cType::GetTypeFromId(2708019363u), eSimulatedBipedControllerTemplate::Type());
    B* b = Airborne();
    ASSERT_NE(b->GetBipedTemplate(), nullptr);
    EXPECT_EQ(b->GetBipedTemplate()->GetInstanceType(), B::Type());
    char name[64];
    b->GetName(name);
    EXPECT_STREQ(name, "SBC No Entity");
    // Activation: a biped body with an infinite tensor; the sphere reaches 0.5 below.
    EXPECT_TRUE(Body(b)->IsBiped());
    EXPECT_TRUE(Body(b)->HasInfiniteTensor());
    EXPECT_FLOAT_EQ(b->GetFootDepth(), 0.5f);
}

class BipedBlocksTest : public meshtest::MeshTest {
protected:
    eSimulatedBipedControllerConfig* Read(const BipedConfigData& d, bool* ok) {
        return ReadBlock<eSimulatedBipedControllerConfig>(
            [&](meshtest::DataFileWriter& w) { fixture::WriteBipedConfig(w, d); }, ok);
    }
    eSimulatedBipedControllerTemplate* Read(const BipedTemplateData& d, bool* ok) {
        return ReadBlock<eSimulatedBipedControllerTemplate>(
            [&](meshtest::DataFileWriter& w) { fixture::WriteBipedTemplate(w, d); }, ok);
    }
    // Every field away from its default.
    static BipedConfigData Full(uint32_t version, uint32_t flags) {
        BipedConfigData d;
        d.version = version;
        d.base.name = "Walk";
        d.groundFriction = 0.7f;
        d.maxSlope = 30.0f;
        d.flags = flags;
        d.wallTurnRate = 90.0f;
        d.gravityResetTime = 0.5f;
        d.castDistance = 0.4f;
        d.clampDistance = 0.3f;
        d.castRadius = 0.2f;
        d.acceleration = 11.0f;
        d.deceleration = 12.0f;
        d.verticalAcceleration = 13.0f;
        d.unembedRate = 0.6f;
        d.wallTurnFraction = 0.9f;
        return d;
    }
};

TEST_F(BipedBlocksTest, ConfigVersionsReadTheirFieldsAndOldOnesDeriveThePowerLimit) {
    // Before 7 the power limit (0x400) is on exactly when simple impulses (0x100) are off.
    const struct {
        uint32_t version, flags, expected;
    } rows[] = {{1, 0x1, 0x400},   {2, 0x1, 0x400},   {3, 0x1, 0x401},   {3, 0x501, 0x101}, {5, 0x100, 0x100},
                {6, 0x1, 0x401},   {6, 0x500, 0x100}, {7, 0x1, 0x1},     {7, 0x500, 0x500}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.version << " " << r.flags);
        bool ok = false;
        const eSimulatedBipedControllerConfig* c = Read(Full(r.version, r.flags), &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(c->GetNameRef(), cName("Walk"));
        EXPECT_EQ(c->GetBipedFlags(), r.expected);
        const uint32_t v = r.version;
        EXPECT_EQ(c->GetGroundFriction(), v >= 2 ? 0.7f : 0.1f);
        EXPECT_EQ(c->GetMaxSlope(), v >= 3 ? 30.0f : 45.0f);
        EXPECT_EQ(c->GetWallTurnRate(), v >= 3 ? 90.0f : 360.0f);
        EXPECT_EQ(c->GetGravityResetTime(), v >= 3 ? 0.5f : 0.25f);
        EXPECT_EQ(c->GetCastDistance(), v >= 3 ? 0.4f : 0.0f);
        EXPECT_EQ(c->GetClampDistance(), v >= 3 ? 0.3f : 0.0f);
        EXPECT_EQ(c->GetCastRadius(), v >= 3 ? 0.2f : 0.0f);
        EXPECT_EQ(c->GetAcceleration(), v >= 4 ? 11.0f : 20.0f);
        EXPECT_EQ(c->GetDeceleration(), v >= 4 ? 12.0f : 20.0f);
        EXPECT_EQ(c->GetVerticalAcceleration(), v >= 4 ? 13.0f : 20.0f);
        EXPECT_EQ(c->GetUnembedRate(), v >= 5 ? 0.6f : 0.2f);
        EXPECT_EQ(c->GetWallTurnFraction(), v >= 6 ? 0.9f : 0.2f);
    }
}

TEST_F(BipedBlocksTest, TemplatesReadTheWallWalkMaskFromVersionTwo) {
    for (const uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        BipedTemplateData d;
        d.version = version;
        d.base.base.configs = {fixture::BipedConfigRecord(Full(7, 0x21))};
        d.wallWalkMask = 0x6;
        bool ok = false;
        const eSimulatedBipedControllerTemplate* t = Read(d, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(t->GetWallWalkMask(), version >= 2 ? 0x6u : 0u);
        ASSERT_NE(t->GetBipedConfig(0), nullptr);
        EXPECT_TRUE(t->GetBipedConfig(0)->IsMultiCastBiped());
        EXPECT_TRUE(t->GetBipedConfig(0)->IsCastBiped());
        EXPECT_EQ(t->GetHitMask(), 0x11u);
    }
}

TEST_F(BipedBlocksTest, BlocksOfOtherVersionsAreSkippedAndFail) {
    for (const uint32_t version : {0u, 8u}) {
        SCOPED_TRACE(version);
        bool ok = true;
        const eSimulatedBipedControllerConfig* c = Read(Full(version, 0x1), &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(c->GetBipedFlags(), 0u);
        EXPECT_EQ(c->GetGroundFriction(), 0.1f);
        EXPECT_TRUE(sentinelFollows);
    }
    for (const uint32_t version : {0u, 3u}) {
        SCOPED_TRACE(version);
        BipedTemplateData d;
        d.version = version;
        d.wallWalkMask = 0x6;
        bool ok = true;
        const eSimulatedBipedControllerTemplate* t = Read(d, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(t->GetWallWalkMask(), 0u);
        EXPECT_TRUE(sentinelFollows);
    }
    // The controller's block is version 1 exactly, around the rigid-body controller's.
    for (const uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        bool ok = false;
        ReadBlock<B>([&](meshtest::DataFileWriter& w) { w.Begin(version).Begin(1).Begin(1).End().End().End(); },
                     &ok);
        EXPECT_EQ(ok, version == 1);
        EXPECT_TRUE(sentinelFollows);
    }
}

TEST_F(BipedBlocksTest, DamagedBlocksFailCleanly) {
    {
        meshtest::DataFileWriter w;
        fixture::WriteBipedConfig(w, Full(7, 0x8F));
        ReadDamaged<eSimulatedBipedControllerConfig>(
            w.Finish(), [](const eSimulatedBipedControllerConfig* c) { (void)c->IsCastBiped(); });
    }
    BipedTemplateData d;
    d.base.base.configs = {fixture::BipedConfigRecord(Full(7, 0x1)), fixture::BipedConfigRecord(Full(4, 0x2))};
    meshtest::DataFileWriter w;
    fixture::WriteBipedTemplate(w, d);
    ReadDamaged<eSimulatedBipedControllerTemplate>(w.Finish(), [](const eSimulatedBipedControllerTemplate* t) {
        for (int i = 0; i < t->GetNumConfigs(); ++i)
            if (const eSimulatedBipedControllerConfig* c = t->GetBipedConfig(i)) (void)c->GetMaxSlope();
    });
}

TEST_F(BipedBlocksTest, CopiesCarryEveryField) {
    BipedTemplateData d;
    d.base.base.configs = {fixture::BipedConfigRecord(Full(7, 0x49))};
    d.wallWalkMask = 0x5;
    bool ok = false;
    const eSimulatedBipedControllerTemplate* t = Read(d, &ok);
    ASSERT_TRUE(ok);
    auto* copy = static_cast<eSimulatedBipedControllerTemplate*>(t->Copy(&pool, nullptr));
    made.push_back(copy);
    EXPECT_EQ(copy->GetWallWalkMask(), 0x5u);
    ASSERT_NE(copy->GetBipedConfig(0), nullptr);
    EXPECT_NE(copy->GetBipedConfig(0), t->GetBipedConfig(0));
    EXPECT_EQ(copy->GetBipedConfig(0)->GetBipedFlags(), 0x49u);
    EXPECT_EQ(copy->GetBipedConfig(0)->GetWallTurnFraction(), 0.9f);
    EXPECT_EQ(copy->GetBipedConfig(0)->GetCastRadius(), 0.2f);
}

}  // namespace
