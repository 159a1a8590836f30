// The vehicle base and the air vehicle: their blocks, and the air vehicle flying
// toward its desired velocity and orientation with gravity off.
#include <gtest/gtest.h>

#include "collision/eShape.h"
#include "core/cNamed.h"
#include "math/mBasis.h"
#include "physics/eAirVehicleController.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "tests/physics/SimulatedScene.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/VehicleWriter.h"

namespace {

using fixture::AirVehicleConfigData;
using fixture::VehicleTemplateData;
using meshtest::DataFileWriter;
using meshtest::MeshTest;

// --- Blocks --------------------------------------------------------------------------------------------

class AirBlocksTest : public MeshTest {
protected:
    // Fills a block through the writer callback and hands back the config read from it, with ok
    // telling whether the read succeeded. A failed read is still expected to return a config,
    // since the failure tests below look at its fields, so test ok before relying on the values.
    eAirVehicleControllerConfig* Read(const AirVehicleConfigData& d, bool* ok) {
        return ReadBlock<eAirVehicleControllerConfig>(
            [&](DataFileWriter& w) { fixture::WriteAirVehicleConfig(w, d); }, ok);
    }
    // The speed and turn rate here, 30 and 90, differ from the defaults of 20 and 180 the table
    // below expects, and keepDirection is true where older versions must give false. A version
    // that doesn't store a field therefore shows it by its value.
    static AirVehicleConfigData Config(uint32_t version) {
        AirVehicleConfigData d;
        d.version = version;
        d.chassisName = "hull";
        d.maxSpeed = 30.0f;
        d.maxTurnRate = 90.0f;
        d.speedUpTime = 3.0f;
        d.slowDownTime = 4.0f;
        d.turnUpTime = 5.0f;
        d.turnDownTime = 6.0f;
        d.keepDirection = true;
        return d;
    }
};

TEST_F(AirBlocksTest, ConfigVersionsReadTheirFields) {
    // Version 1 keeps the default speed and turn rate and derives its times from the
    // stored rates a = 10, b = 40, e = 90, f = 360: 20 / 10, 20 / 40, 180 / 90, 180 / 360.
    // Version 2 stores the speed (30) and divides that: 30 / 10, 30 / 40.
    const struct {
        // The columns change where a version begins to store something: speed at 2, turn rate and
        // the four times at 3, and the keep flag at 5. Versions 4 and 6 must read the same values
        // here as the version before them.
        uint32_t version;
        float speed, turnRate, speedUp, slowDown, turnUp, turnDown;
        bool keep;
    } rows[] = {
        {1, 20.0f, 180.0f, 2.0f, 0.5f, 2.0f, 0.5f, false}, {2, 30.0f, 180.0f, 3.0f, 0.75f, 2.0f, 0.5f, false},
        {3, 30.0f, 90.0f, 3.0f, 4.0f, 5.0f, 6.0f, false},  {4, 30.0f, 90.0f, 3.0f, 4.0f, 5.0f, 6.0f, false},
        {5, 30.0f, 90.0f, 3.0f, 4.0f, 5.0f, 6.0f, true},   {6, 30.0f, 90.0f, 3.0f, 4.0f, 5.0f, 6.0f, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        bool ok = false;
        const eAirVehicleControllerConfig* c = Read(Config(r.version), &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(c->GetNameRef(), cName(""));
        EXPECT_EQ(c->chassisName, cName("hull"));
        EXPECT_FLOAT_EQ(c->maxSpeed, r.speed);
        EXPECT_FLOAT_EQ(c->maxTurnRate, r.turnRate);
        EXPECT_FLOAT_EQ(c->speedUpTime, r.speedUp);
        EXPECT_FLOAT_EQ(c->slowDownTime, r.slowDown);
        EXPECT_FLOAT_EQ(c->turnUpTime, r.turnUp);
        EXPECT_FLOAT_EQ(c->turnDownTime, r.turnDown);
        EXPECT_EQ(c->keepDirection, r.keep);
    }
}

TEST_F(AirBlocksTest, OldRatesOfZeroOrLessGiveTimesOfZero) {
    // Dividing by a stored rate of 0 would make an infinite time; 0 is the jump the
    // rate step already makes for a time of 0.
    AirVehicleConfigData d = Config(1);
    // The four rates that set the times are the first, second, fifth and sixth, in the places of
    // a, b, e and f above. They are 0 or negative here, while the others are 1. Without the check
    // for zero or less, -5 would give 20 / -5 = -4 seconds.
    d.rates = {0.0f, -5.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 1.0f};
    bool ok = false;
    const eAirVehicleControllerConfig* c = Read(d, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(c->speedUpTime, 0.0f);
    EXPECT_EQ(c->slowDownTime, 0.0f);
    EXPECT_EQ(c->turnUpTime, 0.0f);
    EXPECT_EQ(c->turnDownTime, 0.0f);
}

TEST_F(AirBlocksTest, BlocksOutsideTheirVersionsFail) {
    for (uint32_t version : {0u, 7u}) {
        SCOPED_TRACE(version);
        // Starts as the opposite of the expected result, so a read that left it untouched would
        // fail the test.
        bool ok = true;
        const eAirVehicleControllerConfig* c = Read(Config(version), &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        // The data carries 30 and "hull", so 20 and an empty name show that a refused block leaves
        // the config at its defaults rather than half filled.
        EXPECT_EQ(c->maxSpeed, 20.0f);
        EXPECT_TRUE(c->chassisName.IsEmpty());
    }
    // The vehicle config block around the rigid-body block is version 1 exactly.
    AirVehicleConfigData d = Config(6);
    // The outer block keeps its valid version 6, so the refusal has to come from the nested
    // vehicle block.
    d.vehicleVersion = 2;
    bool ok = true;
    Read(d, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sentinelFollows);
    // Templates: the air block and the vehicle block are both version 1 exactly.
    const struct {
        // A refused row has one wrong number beside a valid one, so neither block's check can hide
        // the other's absence.
        uint32_t air, vehicle;
        bool ok;
    } rows[] = {{1, 1, true}, {2, 1, false}, {1, 2, false}, {0, 1, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.air << " " << r.vehicle);
        VehicleTemplateData t;
        t.version = r.air;
        t.vehicleVersion = r.vehicle;
        // The nested config is a valid version 6 in each row, which leaves the template's own two
        // versions to decide the result.
        t.simulated.base.configs = {fixture::AirVehicleConfigRecord(Config(6))};
        bool read = !r.ok;
        const auto* tmpl = ReadBlock<eAirVehicleControllerTemplate>(
            [&](DataFileWriter& w) { fixture::WriteAirVehicleTemplate(w, t); }, &read);
        EXPECT_EQ(read, r.ok);
        EXPECT_TRUE(sentinelFollows);
        if (r.ok) {
            ASSERT_EQ(tmpl->GetNumConfigs(), 1);
            const auto* c = dcast<const eAirVehicleControllerConfig*>(tmpl->GetConfig(0));
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->turnDownTime, 6.0f);
            // Ties the template to the kind of controller it stands for; the config inside was
            // checked by its own type just above.
            EXPECT_EQ(tmpl->GetInstanceType(), eAirVehicleController::Type());
        }
    }
    // The controllers' blocks: version 1 around the vehicle's version-1 block around
    // the simulated controller's.
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        bool read = false;
        // The outermost Begin carries the version under test and the three nested ones stay at 1,
        // so the outer number alone decides between success and failure.
        ReadBlock<eAirVehicleController>(
            [&](DataFileWriter& w) { w.Begin(version).Begin(1).Begin(1).Begin(1).End().End().End().End(); }, &read);
        EXPECT_EQ(read, version == 1);
        EXPECT_TRUE(sentinelFollows);
    }
}

TEST_F(AirBlocksTest, DamagedConfigsFailCleanly) {
    // These versions take different paths through the reader: 1 derives its times from rates, 4
    // reads the times themselves, and 6 also has the keep flag.
    for (uint32_t version : {1u, 4u, 6u}) {
        SCOPED_TRACE(version);
        DataFileWriter w;
        fixture::WriteAirVehicleConfig(w, Config(version));
        // The callback discards what it reads. It is there to touch a plain field and the name of
        // a config that came from damaged data.
        ReadDamaged<eAirVehicleControllerConfig>(w.Finish(), [](const eAirVehicleControllerConfig* c) {
            (void)c->maxSpeed;
            (void)c->chassisName.GetLength();
        });
    }
}

TEST_F(AirBlocksTest, TypesAndCopies) {
    // The ids are written out as literals, so a type whose id changes fails here even if the rest
    // of the program agrees with the new id.
    EXPECT_EQ(cType::GetTypeFromId(2531164261u), eVehicleController::Type());
    EXPECT_EQ(eVehicleController::Type()->GetFactory(), nullptr) << "abstract";
    EXPECT_EQ(cType::GetTypeFromId(1662159263u), eAirVehicleController::Type());
    EXPECT_EQ(eAirVehicleController::Type()->GetParent(), eVehicleController::Type());
    EXPECT_STREQ(eAirVehicleController::Type()->GetFriendlyName(), "Air Vehicle Controller");
    EXPECT_EQ(cType::GetTypeFromId(152833156u), eAirVehicleControllerConfig::Type());
    EXPECT_EQ(cType::GetTypeFromId(3695486946u), eAirVehicleControllerTemplate::Type());

    bool ok = false;
    const eAirVehicleControllerConfig* c = Read(Config(6), &ok);
    ASSERT_TRUE(ok);
    cBase* copy = c->Copy(&pool, nullptr);
    // Recorded in the fixture's list before the assertions, because a failing ASSERT returns from
    // the test at once and would skip anything placed after it.
    made.push_back(copy);
    const auto* other = dcast<const eAirVehicleControllerConfig*>(copy);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->chassisName, cName("hull"));
    EXPECT_EQ(other->turnUpTime, 5.0f);
    EXPECT_TRUE(other->keepDirection);
}

// --- Flight --------------------------------------------------------------------------------------------

constexpr float kStep = 1.0f / 60.0f;

// Runs the air vehicle in a simulated scene with gravity at 0, so changes in velocity come from
// the controller and the expected numbers can be worked out by hand. Gravity belongs to the shared
// physics object, so it is saved on the way in and put back on the way out.
class AirVehicleTest : public scenetest::SimulatedSceneTest {
protected:
    void SetUp() override {
        // The base goes first because the lines after it use the physics object. TearDown mirrors
        // this, restoring gravity before the base takes the scene down.
        SimulatedSceneTest::SetUp();
        gravity = ePhysics::Get()->GetGravity();
        ePhysics::Get()->SetGravity(0.0f);
    }
    void TearDown() override {
        ePhysics::Get()->SetGravity(gravity);
        SimulatedSceneTest::TearDown();
    }

    // A unit-mass cube chassis at the frame, its air vehicle current, active and
    // awake.
    eAirVehicleController* Vehicle(const AirVehicleConfigData& config, const mOCS& at = mOCS::Identity()) {
        eDynamicModel* model = AirVehicleModel(at, config);
        auto* vehicle = dcast<eAirVehicleController*>(model->GetCurrentPhysicsController());
        // EXPECT is used because gtest's ASSERT macros return without a value and so can't be used
        // in a function that returns one.
        EXPECT_NE(vehicle, nullptr);
        EXPECT_NE(vehicle->GetChassis(), nullptr);
        return vehicle;
    }
    // With the default top speed of 20, these times give 20 / 1 = 20 a second for speeding up and
    // 20 / 0.5 = 40 for slowing down. At 60 steps a second that is 1/3 and 2/3 a step, the numbers
    // the flight tests rest on.
    static AirVehicleConfigData Config(float speedUp = 1.0f, float slowDown = 0.5f) {
        AirVehicleConfigData c;
        c.speedUpTime = speedUp;
        c.slowDownTime = slowDown;
        return c;
    }
    static mVec3 Velocity(const eAirVehicleController* v) { return v->GetChassis()->GetLinearVelocity(); }
    void Step(int steps = 1) { Update(10, steps); }

    float gravity = 0.0f;
};

TEST_F(AirVehicleTest, NamesANamedOwnerAfterItsKind) {
    eAirVehicleController* v = Vehicle(Config());
    cNamed owner(nullptr);
    owner.SetName("glider7");
    cBase* was = v->GetModel()->GetOwner();
    v->GetModel()->SetOwner(&owner);
    char name[64];
    v->GetName(name);
    // The owner is a local object, so the model gets its old one back before this one goes out of
    // scope.
    v->GetModel()->SetOwner(was);
    EXPECT_STREQ(name, "AVC glider7");
}

TEST_F(AirVehicleTest, NamesItsOwner) {
    eAirVehicleController* v = Vehicle(Config());
    char name[64];
    v->GetName(name);
    EXPECT_STREQ(name, "AVC No Entity");
    EXPECT_TRUE(v->IsAnimationEnabled());
    EXPECT_TRUE(v->IsPowerEnabled());
}

TEST_F(AirVehicleTest, WithPowerOffTheSimulationsVelocityStays) {
    eAirVehicleController* v = Vehicle(Config());
    v->SetDesiredVelocity(mVec3(20.0f, 0.0f, 0.0f));
    v->EnablePower(false);
    // The velocity is at right angles to the desired one, so control still acting would show on x
    // as a gain and on y as a loss.
    v->GetChassis()->SetLinearVelocity(mVec3(0.0f, 5.0f, 0.0f));
    Step(10);
    EXPECT_NEAR(Velocity(v).x, 0.0f, 1e-6f);
    EXPECT_NEAR(Velocity(v).y, 5.0f, 1e-5f);
}

TEST_F(AirVehicleTest, FromRestTheFirstStepSlowsDownAndLaterStepsSpeedUp) {
    // From rest v . diff is 0: the slow-down rate 20 / 0.5 = 40 gives 2/3 in the first
    // step; then 20 / 1 = 20 a second gives 1/3 a step: 2/3 + 29/3 = 10.333 after 30.
    eAirVehicleController* v = Vehicle(Config());
    v->SetDesiredVelocity(mVec3(20.0f, 0.0f, 0.0f));
    Step();
    EXPECT_NEAR(Velocity(v).x, 40.0f * kStep, 1e-5f);
    Step(29);
    EXPECT_NEAR(Velocity(v).x, 10.3333f, 1e-3f);
    EXPECT_NEAR(Velocity(v).y, 0.0f, 1e-6f);
    // It never overshoots: after 2 s more it flies at the desired velocity.
    Step(120);
    // About 9.667 was left to gain, which takes 29 steps of 1/3. The other 91 steps check that the
    // velocity then holds.
    EXPECT_NEAR(Velocity(v).x, 20.0f, 1e-4f);
}

TEST_F(AirVehicleTest, ASlowDownTimeOfZeroJumpsAtOnce) {
    // From rest v . diff is 0, which counts as slowing down, so the time of 0 applies and not the
    // speed-up time of 1 second.
    eAirVehicleController* v = Vehicle(Config(1.0f, 0.0f));
    v->SetDesiredVelocity(mVec3(0.0f, 12.0f, 3.0f));
    Step();
    EXPECT_NEAR(Velocity(v).y, 12.0f, 1e-5f);
    EXPECT_NEAR(Velocity(v).z, 3.0f, 1e-5f);
}

TEST_F(AirVehicleTest, AnOppositeVelocitySlowsDownUntilPastThePerpendicular) {
    // 9.9 toward -10: 40 a second (2/3 a step) while the velocity still points the
    // old way, 20 a second (1/3 a step) once it points the new way.
    eAirVehicleController* v = Vehicle(Config());
    v->SetDesiredVelocity(mVec3(-10.0f, 0.0f, 0.0f));
    // After 14 steps 9.9 - 9.333 = 0.567 is left, still pointing the old way, so the 15th step
    // also takes 2/3 and ends at -0.1. Starting from 10 would land on zero after 15 steps, where v
    // . diff is 0 and the change of rate would come a step later.
    v->GetChassis()->SetLinearVelocity(mVec3(9.9f, 0.0f, 0.0f));
    Step(14);
    EXPECT_NEAR(Velocity(v).x, 9.9f - 14.0f * 40.0f * kStep, 1e-4f);
    Step();
    EXPECT_NEAR(Velocity(v).x, -0.1f, 1e-4f);
    Step();
    EXPECT_NEAR(Velocity(v).x, -0.1f - 20.0f * kStep, 1e-4f);
}

TEST_F(AirVehicleTest, KeepDirectionDropsTheSidewaysVelocityFirst) {
    // (5, 5) toward (10, 0). Kept direction: (5, 0), then speeding up by 1/3. Not
    // kept: v . diff = (5, 5) . (5, -5) = 0, so 2/3 along (1, -1) / sqrt 2.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        AirVehicleConfigData c = Config();
        c.keepDirection = keep;
        eAirVehicleController* v = Vehicle(c);
        v->SetDesiredVelocity(mVec3(10.0f, 0.0f, 0.0f));
        v->GetChassis()->SetLinearVelocity(mVec3(5.0f, 5.0f, 0.0f));
        Step();
        // 2/3 x 0.7071 = 0.471, so without the kept direction the result is (5.471, 4.529). With
        // it, (5, 0) . (5, 0) is positive, which picks the speed-up rate and gives (5.333, 0).
        const float side = 40.0f * kStep * 0.70710678f;
        EXPECT_NEAR(Velocity(v).x, keep ? 5.0f + 20.0f * kStep : 5.0f + side, 1e-4f);
        EXPECT_NEAR(Velocity(v).y, keep ? 0.0f : 5.0f - side, 1e-4f);
    }
}

TEST_F(AirVehicleTest, TheVelocityOverrideSetsTheVelocity) {
    eAirVehicleController* v = Vehicle(Config());
    v->SetVelocityOverride(true);
    v->SetDesiredVelocity(mVec3(-7.0f, 2.0f, 1.0f));
    // A single step reaches the whole velocity, where the ordinary rates would allow at most 2/3
    // of a unit.
    Step();
    EXPECT_NEAR(Velocity(v).x, -7.0f, 1e-5f);
    EXPECT_NEAR(Velocity(v).y, 2.0f, 1e-5f);
    EXPECT_NEAR(Velocity(v).z, 1.0f, 1e-5f);
}

TEST_F(AirVehicleTest, HeadingPitchAndRollSettleOnTheDesiredAngles) {
    // A chassis rolled 10 degrees (not upright) turns to heading 90, pitch 20, roll
    // 30 within a few seconds at 180 degrees a second.
    mOCS at = mOCS::Identity();
    at.basis.SetHPR(0.0f, 0.0f, 10.0f);
    eAirVehicleController* v = Vehicle(Config(), at);
    v->SetDesiredHPR(mVec3(90.0f, 20.0f, 30.0f));
    // 300 steps are 5 seconds, while 90 degrees at full rate takes half a second. The rest is time
    // to settle, which the small angular velocity at the end confirms.
    Step(300);
    float h = 0.0f, p = 0.0f, r = 0.0f;
    v->GetChassis()->GetLocalToWorld().basis.GetHPR(&h, &p, &r);
    EXPECT_NEAR(h, 90.0f, 0.5f);
    EXPECT_NEAR(p, 20.0f, 0.5f);
    EXPECT_NEAR(r, 30.0f, 0.5f);
    EXPECT_LT(v->GetChassis()->GetAngularVelocity().Length(), 0.01f);
}

TEST_F(AirVehicleTest, AnUprightChassisGetsNoRollControl) {
    // Heading and pitch already right: only roll could turn it, and upright (within
    // 2.6 degrees of vertical) it does not.
    eAirVehicleController* v = Vehicle(Config());
    v->SetDesiredHPR(mVec3(0.0f, 0.0f, 30.0f));
    Step(10);
    // Compared exactly with 0: roll control must add nothing at all here, not merely a little.
    EXPECT_EQ(v->GetChassis()->GetAngularVelocity().Length(), 0.0f);
    // Two degrees of roll are still upright; four are not.
    for (float roll : {2.0f, 4.0f}) {
        SCOPED_TRACE(roll);
        mOCS at = mOCS::Identity();
        at.basis.SetHPR(0.0f, 0.0f, roll);
        at.position.Set(roll * 4.0f, 0.0f, 0.0f);  // apart from the others
        eAirVehicleController* tilted = Vehicle(Config(), at);
        tilted->SetDesiredHPR(mVec3(0.0f, 0.0f, 30.0f));
        Step();
        const float spin = tilted->GetChassis()->GetAngularVelocity().Length();
        // 2.5 just tells the loop's two rolls apart; the controller's own limit is the 2.6 degrees
        // above.
        if (roll < 2.5f)
            EXPECT_EQ(spin, 0.0f);
        else
            EXPECT_GT(spin, 0.0f);
    }
}

TEST_F(AirVehicleTest, TheOrientationOverrideSetsTheOrientation) {
    eAirVehicleController* v = Vehicle(Config());
    v->SetOrientationOverride(true);
    v->SetDesiredHPR(mVec3(45.0f, -10.0f, 5.0f));
    // The chassis is set spinning so that the zero checked at the end shows the override also
    // stops the rotation, not just that none was there.
    v->GetChassis()->SetAngularVelocity(mVec3(1.0f, 2.0f, 3.0f));
    Step();
    float h = 0.0f, p = 0.0f, r = 0.0f;
    v->GetChassis()->GetLocalToWorld().basis.GetHPR(&h, &p, &r);
    EXPECT_NEAR(h, 45.0f, 1e-3f);
    EXPECT_NEAR(p, -10.0f, 1e-3f);
    EXPECT_NEAR(r, 5.0f, 1e-3f);
    EXPECT_EQ(v->GetChassis()->GetAngularVelocity().Length(), 0.0f);
}

TEST_F(AirVehicleTest, WithoutItsChassisColliderNothingHappens) {
    eAirVehicleController* v = Vehicle(Config());
    v->DeactivateVehicle();
    EXPECT_EQ(v->GetChassis(), nullptr);
    v->SetDesiredVelocity(mVec3(20.0f, 0.0f, 0.0f));
    // Taken from the root body because GetChassis is null while the vehicle is deactivated. It
    // also lets the end of the test check that activating finds the same body again.
    eRigidBodyState* body = v->GetRootBody();
    ASSERT_NE(body, nullptr);
    Step(5);
    EXPECT_EQ(body->GetLinearVelocity().x, 0.0f);
    v->ActivateVehicle();
    EXPECT_EQ(v->GetChassis(), body);
}

}  // namespace
