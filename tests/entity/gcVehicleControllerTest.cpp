// The vehicle controllers over their physics controllers: the air vehicle's desired
// motion, remote correction and wake rule; the ground vehicle's heading steering and
// support messages; the simple ground vehicle's steering, support reports and drift
// check; and every movement stream.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "entity/gcGroundVehicleController.h"
#include "entity/gcReplicationVisitor.h"
#include "entity/gcSimpleGroundVehicleController.h"
#include "entity/gcVehicleController.h"
#include "navigation/ePath.h"
#include "physics/eAirVehicleController.h"
#include "physics/eGroundVehicleController.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimpleGroundVehicleController.h"
#include "scene/eAnimation.h"
#include "tests/entity/ControllerScene.h"
#include "tests/physics/SimpleVehicleScene.h"
#include "tests/physics/VehicleScene.h"
#include "tools/lib/AnimationWriter.h"

namespace {

// Writes the controller's movement as a saved game or as a network stream and returns just the
// bytes used. The last argument of WriteMovement stays false for both. `bits`, when given,
// receives the exact bit offset, which tells streams apart that round up to the same number of
// bytes.
std::vector<uint8_t> Movement(const gcEntityController* c, bool memoryCard, int* bits = nullptr) {
    std::vector<uint8_t> bytes(1024);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    // Precision belongs to the stream and not to the data, so it is set before the first write and
    // ReadMovement has to set it the same way.
    out.SetFullPrecision(memoryCard);
    c->WriteMovement(out, memoryCard, !memoryCard, false);
    if (bits) *bits = out.GetCurrentOffset();
    bytes.resize(out.NumBytesWritten());
    return bytes;
}

// Mirrors Movement: `memoryCard` must be the value the bytes were written with, because it picks
// both the precision and the layout. With `fullState` the receiver takes the sent position at once
// instead of working the difference off over several moves.
void ReadMovement(gcEntityController* c, const std::vector<uint8_t>& bytes, bool memoryCard, bool fullState = false) {
    cInStream in(bytes.data(), static_cast<int>(bytes.size()));
    in.SetFullPrecision(memoryCard);
    c->ReadMovement(in, memoryCard, !memoryCard, fullState);
}

// Every cut and a spread of single-bit flips of both streams are read without harm.
void CutAndFlip(gcEntityController* from, gcEntityController* to) {
    for (const bool memoryCard : {false, true}) {
        const std::vector<uint8_t> bytes = Movement(from, memoryCard);
        // Cuts run from the empty stream up to one byte short of the whole. There is nothing to
        // compare afterwards: the check is that every read returns, and `to` carries whatever one
        // read left into the next.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            ReadMovement(to, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), memoryCard);
        // A step of 5 shares no factor with 8, so the flips wander over all bit places of a byte:
        // bits 0, 5, 10, 15, 20, 25, 30 and 35 hit places 0, 5, 2, 7, 4, 1, 6 and 3.
        for (size_t bit = 0; bit < bytes.size() * 8; bit += 5) {
            // A fresh copy each time keeps it to one flipped bit per read.
            std::vector<uint8_t> flipped = bytes;
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            ReadMovement(to, flipped, memoryCard);
        }
    }
}

// --- Air ---------------------------------------------------------------------------------------

class gcAirVehicleControllerTest : public ctlscene::ControllerScene<scenetest::SimulatedSceneTest> {
protected:
    // Makes the default air vehicle for the tests below. A test that needs another template has to
    // delete these entities, `t` and `names` before it calls Entities again.
    void SetUp() override {
        ControllerScene::SetUp();
        auto* c = static_cast<gcAirVehicleControllerTemplate*>(gcAirVehicleControllerTemplate::New(&pool, nullptr));
        Entities(AirVehicleTemplate(fixture::AirVehicleConfigData()), c, 0x7E78C);
    }
    static gcAirVehicleController* Air(gcEntity* e) { return e->GetPrimaryController<gcAirVehicleController>(); }
    static eAirVehicleController* Body(gcEntity* e) { return Air(e)->GetAirVehicle(); }
};

// Half throttle gives 10 units/s, so the fixture's top speed is 20. The entity is made without a
// heading and so faces +Y, which leaves X and Z at zero.
TEST_F(gcAirVehicleControllerTest, ThrottleTimesTopSpeedAlongTheMotionDirection) {
    gcEntity* e = Make(At(0, 0, 5));
    ASSERT_NE(Body(e), nullptr);
    Air(e)->SetThrottle(0.5f);
    Air(e)->Move(10);
    EXPECT_NEAR(Body(e)->GetDesiredVelocity().y, 10.0f, 1e-4f);
    EXPECT_NEAR(Body(e)->GetDesiredVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(Body(e)->GetDesiredVelocity().z, 0.0f, 1e-5f);
}

TEST_F(gcAirVehicleControllerTest, WithoutThrottleItStillTurns) {
    gcEntity* e = Make(At(0, 0, 5));
    // Put to sleep by hand, so that being awake after the move can only come from Move itself.
    Body(e)->SetSleepState(true, true);
    e->GetCommonControllerState()->desiredWorldHPR = mVec3(90.0f, 0.0f, 0.0f);
    Air(e)->Move(10);
    EXPECT_EQ(Body(e)->GetDesiredVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Body(e)->GetDesiredHPR(), mVec3(90.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Body(e)->IsSleeping()) << "a turn to make wakes it";
}

// Throttle and a turn are both asked for, and the turn alone wakes a vehicle whose power is on, as
// the test before shows. The power switch therefore has to be looked at before either request.
// Switching it on the entity controller must also reach the physics controller.
TEST_F(gcAirVehicleControllerTest, WithPowerOffASleepingVehicleIsNeverWoken) {
    gcEntity* e = Make(At(0, 0, 5));
    Body(e)->SetSleepState(true, true);
    Air(e)->EnablePower(false);
    Air(e)->SetThrottle(1.0f);
    e->GetCommonControllerState()->desiredWorldHPR = mVec3(90.0f, 0.0f, 0.0f);
    Air(e)->Move(10);
    EXPECT_TRUE(Body(e)->IsSleeping());
    EXPECT_FALSE(Body(e)->IsPowerEnabled());
}

TEST_F(gcAirVehicleControllerTest, ForwardRootMotionIsScaledByTheThrottle) {
    gcEntity* e = Make(At(0, 0, 5));
    // One unit along the model's Y (forward) per 20 ticks, taken as it is.
    Clip(1, 0.0f, true, 600, 1, 1);
    fixture::AnimationData data;
    data.flags = 0x2;
    ASSERT_TRUE(e->GetModel().PlayAnimation(0, Animation(1, 1, 0, data), 0.0f));
    Air(e)->SetThrottle(0.5f);
    // Move counts in ticks, 600 to the second: 10 ticks advance the clip by 10 / 20 = 0.5 units,
    // which is 30 units/s before the throttle. Top speed times throttle would give 10, so the 15
    // shows that root motion replaces the top speed and isn't added to it.
    Air(e)->Move(10);
    // Half a unit in a 60th of a second, halved: 15 units/s.
    EXPECT_NEAR(Body(e)->GetDesiredVelocity().y, 15.0f, 1e-3f);
    EXPECT_FALSE(Body(e)->GetVelocityOverride());
}

// `error` is how far along X the sender stands from the receiver. 4 units are worked off and 11
// are jumped, so the limit between the two ways lies somewhere between those values.
struct RemoteCase {
    float error;
    bool snaps;
};

class gcAirVehicleRemoteTest : public gcAirVehicleControllerTest, public ::testing::WithParamInterface<RemoteCase> {};

// The sender's movement is read by a receiver standing elsewhere, so the position difference is
// the error to correct. The receiver is marked as not locally controlled first, and the read is
// not a full state, which would snap whatever the size of the error.
TEST_P(gcAirVehicleRemoteTest, ARemoteErrorBecomesExtraBodyVelocityOrASnap) {
    gcEntity* receiver = Make(At(0, 0, 5));
    gcEntity* sender = Make(At(GetParam().error, 0, 5));
    receiver->SetLocallyControlled(false);
    ReadMovement(Air(receiver), Movement(Air(sender), false), false);
    eRigidBodyState* chassis = Body(receiver)->GetChassis();
    ASSERT_NE(chassis, nullptr);
    if (GetParam().snaps) {
        EXPECT_NEAR(receiver->GetLocalToWorld().position.x, GetParam().error, 1.0f / 2048.0f);
        // After a snap no correction steps may be left over, or the next Move would push the
        // vehicle past the place it has just been put.
        EXPECT_EQ(receiver->GetCommonControllerState()->correctionSteps, 0);
        Air(receiver)->Move(20);
        EXPECT_EQ(chassis->GetErrorLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f));
        return;
    }
    // Reading alone doesn't shift a vehicle with a small error: the correction is left to the
    // moves that follow.
    EXPECT_EQ(receiver->GetLocalToWorld().position.x, 0.0f);
    // A third of 4 units in each 30th of a second: 40 units/s more on each move.
    for (int move = 1; move <= 3; ++move) {
        // Move(20) covers 20 / 600 = 1/30 s, and 4 / 3 units in that time make 40 units/s. No
        // physics step runs between the moves to use the velocity up, so it adds up to 40, 80 and
        // 120.
        Air(receiver)->Move(20);
        EXPECT_NEAR(chassis->GetErrorLinearVelocity().x, 40.0f * move, 0.05f) << move;
    }
    // The error is split over three steps, so a fourth move must add nothing.
    Air(receiver)->Move(20);
    EXPECT_NEAR(chassis->GetErrorLinearVelocity().x, 120.0f, 0.05f) << "all of it worked off";
}

INSTANTIATE_TEST_SUITE_P(Errors, gcAirVehicleRemoteTest,
                         ::testing::Values(RemoteCase{4.0f, false}, RemoteCase{11.0f, true}));

// Throttle is compared exactly, while the angles get a quarter of a degree for rounding in the
// stream.
TEST_F(gcAirVehicleControllerTest, StreamsCarryThrottleAndDirections) {
    gcEntity* sender = Make(At(1, 2, 5, 30.0f));
    Air(sender)->SetThrottle(0.5f);
    sender->GetCommonControllerState()->desiredWorldHPR = mVec3(45.0f, 10.0f, 0.0f);
    sender->GetCommonControllerState()->desiredMotionDir[0] = 60.0f;
    for (const bool memoryCard : {false, true}) {
        // A new receiver for each stream, so that values from the network pass can't stand in for
        // those of the saved game.
        gcEntity* receiver = Make(At(0, 0, 5));
        // The sender is about 2.2 units away, less than the 4 that are smoothed above, so it is
        // the full state flag that makes the position jump.
        ReadMovement(Air(receiver), Movement(Air(sender), memoryCard), memoryCard, true);
        EXPECT_EQ(Air(receiver)->GetThrottle(), 0.5f);
        EXPECT_NEAR(receiver->GetCommonControllerState()->desiredWorldHPR.x, 45.0f, 0.25f);
        EXPECT_NEAR(receiver->GetCommonControllerState()->desiredWorldHPR.y, 10.0f, 0.25f);
        EXPECT_NEAR(receiver->GetCommonControllerState()->desiredMotionDir[0], 60.0f, 0.25f);
        EXPECT_NEAR(receiver->GetLocalToWorld().position.y, 2.0f, 1.0f / 2048.0f) << "full state snaps";
    }
    CutAndFlip(Air(sender), Air(Make(At(0, 0, 5))));
}

// A vehicle of two shapes: the second travels in the network stream (its short form
// takes the flag and four bits) and in the saved game's (four bits), and the fields
// after it still arrive.
TEST_F(gcAirVehicleControllerTest, TheCurrentShapeTravelsInBothStreams) {
    // The vehicle from SetUp has one shape, so it is replaced. Entities go before the template and
    // the names they were built from, and Entities below sets up new ones.
    ctlscene::DeleteEntities(entities);
    delete t;
    delete names;
    MakeMesh({Box("chassis", 0, mVec3(0.5f, 0.5f, 0.5f))}, {}, 1, 1);
    fixture::AirVehicleConfigData config;
    // The shape's name and the chassis name both refer to the box of the mesh made above, so the
    // three strings have to agree.
    config.simulated.name = "chassis";
    config.simulated.options |= eSimulatedControllerConfig::kNeverSleep;
    config.chassisName = "chassis";
    fixture::VehicleTemplateData tmpl;
    // Both shapes come from the same record, so nothing but the shape index can tell them apart.
    tmpl.simulated.base.configs = {fixture::AirVehicleConfigRecord(config), fixture::AirVehicleConfigRecord(config)};
    tmpl.simulated.base.hitMask = 0x1;
    tmpl.simulated.base.contactReportMask = 0x1;
    Entities(MakeTemplate({fixture::AirVehicleTemplateRecord(tmpl)}),
             static_cast<gcAirVehicleControllerTemplate*>(gcAirVehicleControllerTemplate::New(&pool, nullptr)),
             0x7E790);
    gcEntity* sender = Make(At(1, 2, 5));
    ASSERT_TRUE(Body(sender)->ChangeShape(1, mVec3(0.0f, 0.0f, 0.0f), false));
    Air(sender)->SetThrottle(0.5f);
    for (const bool memoryCard : {false, true}) {
        SCOPED_TRACE(memoryCard ? "saved game" : "network");
        gcEntity* receiver = Make(At(0, 0, 5));
        ASSERT_EQ(Body(receiver)->GetCurrentShape(), 0);
        int bits = 0;
        std::vector<uint8_t> bytes = Movement(Air(sender), memoryCard, &bits);
        // Shape 0 is chosen for a moment only to measure its stream. `bytes` was taken before, so
        // it still holds shape 1, and the sender is put back to shape 1 for the next pass.
        Body(sender)->ChangeShape(0, mVec3(0.0f, 0.0f, 0.0f), false);
        int zeroBits = 0;
        Movement(Air(sender), memoryCard, &zeroBits);
        Body(sender)->ChangeShape(1, mVec3(0.0f, 0.0f, 0.0f), false);
        // The short form spends two bits on shape 0 and five on any other.
        EXPECT_EQ(bits - zeroBits, memoryCard ? 0 : 3);
        ReadMovement(Air(receiver), bytes, memoryCard, true);
        // The throttle and position are checked along with the shape because a wrong number of
        // bits read for the index would shift all that follows it.
        EXPECT_EQ(Body(receiver)->GetCurrentShape(), 1);
        EXPECT_EQ(Air(receiver)->GetThrottle(), 0.5f);
        EXPECT_NEAR(receiver->GetLocalToWorld().position.y, 2.0f, 1.0f / 2048.0f);
    }
}

// The values are set on the physics controller and replicated through the entity controller, which
// has to pass them on. Writing and reading go through the same Replicate call; the visitor's mode
// alone decides the direction.
TEST_F(gcAirVehicleControllerTest, ReplicationCarriesThePowerSwitch) {
    gcEntity* a = Make(At(0, 0, 5));
    gcEntity* b = Make(At(4, 0, 5));
    Body(a)->EnablePower(false);
    Body(a)->SetHitMask(0x5);
    std::vector<uint8_t> bytes(128);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    Air(a)->Replicate(&w);
    cInStream in(bytes.data(), out.NumBytesWritten());
    gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
    r.SetMemCardStream(&in);
    Air(b)->Replicate(&r);
    EXPECT_FALSE(Body(b)->IsPowerEnabled());
    EXPECT_EQ(Body(b)->GetHitMask(), 0x5u);
}

// --- Ground ------------------------------------------------------------------------------------

class gcGroundVehicleControllerTest : public ctlscene::ControllerScene<vehicletest::VehicleSceneTest> {
protected:
    // Builds the template and one vehicle at the origin's X and Y, facing +Y. Each test calls it
    // with its own spec instead of sharing a SetUp; a second call in one test needs the first
    // scene deleted and takes another guid.
    gcEntity* Vehicle(const vehicletest::VehicleSpec& spec = vehicletest::VehicleSpec(), uint32_t guid = 0x7E78D) {
        auto* c =
            static_cast<gcGroundVehicleControllerTemplate*>(gcGroundVehicleControllerTemplate::New(&pool, nullptr));
        Entities(GroundVehicleTemplate(spec), c, guid);
        return Make(At(0, 0, 5));
    }
    static gcGroundVehicleController* Ground(gcEntity* e) {
        return e->GetPrimaryController<gcGroundVehicleController>();
    }
    static eGroundVehicleController* Body(gcEntity* e) { return Ground(e)->GetGroundVehicle(); }
    // The steer amount and throttle the heading steering gives for a heading error
    // of the vehicle facing +Y at the speed along it.
    static std::pair<float, float> Steer(gcEntity* e, float error, float speed) {
        e->GetCommonControllerState()->desiredMotionDir[0] = error;
        // The speed is given to the chassis directly, since the steering rules depend on how fast
        // the vehicle already moves and no physics step runs here.
        Body(e)->GetChassis()->SetLinearVelocity(mVec3(0.0f, speed, 0.0f));
        // Full throttle is asked for, so the throttle that comes back reads as the fraction the
        // steering lets through, negative for reverse.
        Ground(e)->SetThrottle(1.0f);
        float throttle = 0.0f;
        Ground(e)->ComputeHeadingSteering(&throttle);
        return {Ground(e)->GetSteerAmount(), throttle};
    }
};

// Full lock is reached at 20 degrees: 10 / 20 gives 0.5, 20 gives 1, and 30 would give 1.5 but is
// held at 1. The sign of the error carries over, and errors of this size leave the throttle alone.
TEST_F(gcGroundVehicleControllerTest, HeadingErrorsSteerInProportionUpToFullLock) {
    vehicletest::VehicleSpec spec;
    spec.steerable = true;
    gcEntity* e = Vehicle(spec);
    ASSERT_NE(Body(e), nullptr);
    ASSERT_TRUE(Body(e)->HasSteerableSupports());
    const float cases[][2] = {{30.0f, 1.0f}, {20.0f, 1.0f}, {10.0f, 0.5f}, {-10.0f, -0.5f}};
    for (const auto& c : cases) {
        const auto [steer, throttle] = Steer(e, c[0], 0.0f);
        EXPECT_NEAR(steer, c[1], 1e-5f) << c[0];
        EXPECT_EQ(throttle, 1.0f) << c[0];
    }
}

TEST_F(gcGroundVehicleControllerTest, ATargetBehindIsReachedInReverse) {
    for (const bool steerable : {true, false}) {
        vehicletest::VehicleSpec spec;
        spec.steerable = steerable;
        // The loop builds a second template in the same test, so it gets a guid of its own.
        gcEntity* e = Vehicle(spec, steerable ? 0x7E78D : 0x7E78F);
        // 170 ahead is -10 behind: counter-steered with steering wheels.
        const auto [steer, throttle] = Steer(e, 170.0f, 0.0f);
        EXPECT_NEAR(steer, steerable ? 0.5f : -0.5f, 1e-5f) << steerable;
        EXPECT_EQ(throttle, -1.0f) << steerable;
        // The scene is taken down inside the loop to make room for the next spec. The pointers are
        // set to null because nothing replaces them after the last pass, and a later delete of a
        // null pointer does nothing.
        ctlscene::DeleteEntities(entities);
        delete t;
        t = nullptr;
        delete names;
        names = nullptr;
    }
}

// Which end leads depends on the present motion: a vehicle already reversing goes on doing so
// while the target is within the tolerance of its tail, and the tolerance grows with speed. This
// keeps it from changing direction back and forth near the limit.
TEST_F(gcGroundVehicleControllerTest, ReversingWidensTheToleranceWithSpeed) {
    vehicletest::VehicleSpec spec;
    spec.steerable = true;
    gcEntity* e = Vehicle(spec);
    // At -4 units/s of 40 the tolerance is 110 + 25 x 0.1 = 112.5.
    EXPECT_EQ(Steer(e, -68.0f, -4.0f).second, -1.0f) << "behind by 112: keeps reversing";
    // Errors of -68 and -67 lie 180 - 68 = 112 and 180 - 67 = 113 from the tail, one on each side
    // of 112.5.
    EXPECT_EQ(Steer(e, -67.0f, -4.0f).second, 1.0f) << "behind by 113: drives forward";
    // The error is the same as in the first check and only the speed differs, so the choice rests
    // on the motion and not on the angle alone.
    EXPECT_EQ(Steer(e, -68.0f, 0.0f).second, 1.0f) << "at rest 68 is within 110: forward";
}

// The throttle is the larger of two limits: the normalised speed, 12 / 40 = 0.3, and a share that
// falls with the error. At 40 degrees the share is (45 - 40) / 25 = 0.2, so 0.3 wins; at 30
// degrees it is 0.6, which wins over 0.3.
TEST_F(gcGroundVehicleControllerTest, WithoutSteeringWheelsALargeTurnIsSlow) {
    gcEntity* e = Vehicle();
    ASSERT_FALSE(Body(e)->HasSteerableSupports());
    EXPECT_NEAR(Steer(e, 40.0f, 12.0f).second, 0.3f, 1e-5f) << "no more than its normalised speed";
    EXPECT_NEAR(Steer(e, 30.0f, 12.0f).second, 0.6f, 1e-5f) << "(45 - 30) / 25 of full";
}

// The two headings are set far apart to show which one counts. Motion direction 170 would give
// reverse, as in the test of a target behind; world heading 10 gives 10 / 20 = 0.5 at full forward
// throttle.
TEST_F(gcGroundVehicleControllerTest, WithoutPoweredSupportsItTurnsToTheWorldHeadingAndNeverReverses) {
    vehicletest::VehicleSpec spec;
    spec.powered = false;
    gcEntity* e = Vehicle(spec);
    e->GetCommonControllerState()->desiredWorldHPR.x = 10.0f;
    const auto [steer, throttle] = Steer(e, 170.0f, 0.0f);
    EXPECT_NEAR(steer, 0.5f, 1e-5f);
    EXPECT_EQ(throttle, 1.0f);
}

// The wake rule has to look at the throttle asked for and not at the one handed on. At rest the
// slow-turn rule hands on 0, so a vehicle judged by that value would stay asleep and never gain
// the speed that lets it turn.
TEST_F(gcGroundVehicleControllerTest, ASleepingVehicleAskedToDriveIntoASharpTurnWakes) {
    gcEntity* e = Vehicle();
    ASSERT_FALSE(Body(e)->HasSteerableSupports());
    Body(e)->SetSleepState(true, true);
    // Move applies the heading rules only with this switched on; otherwise throttle and steer
    // amount go to the physics as they were set, as the next test shows.
    Ground(e)->EnableHeadingSteering(true);
    Ground(e)->SetThrottle(1.0f);
    // 60 off at rest: the slow-turn rule hands on max(min(0, 1), 1 x 0) = 0.
    e->GetCommonControllerState()->desiredMotionDir[0] = 60.0f;
    Ground(e)->Move(10);
    EXPECT_EQ(Body(e)->GetVelocityScale(), 0.0f);
    EXPECT_FALSE(Body(e)->IsSleeping()) << "the throttle asked for wakes it";
}

TEST_F(gcGroundVehicleControllerTest, MoveHandsOverThrottleSteeringAndControlBits) {
    gcEntity* e = Vehicle();
    Ground(e)->SetThrottle(0.5f);
    Ground(e)->SetSteerAmount(-0.25f);
    Ground(e)->ApplyBrakes(true);
    Ground(e)->EnableArtificialHPRControl(2, true);
    // This bit is set on the physics controller beforehand to show that Move writes the control
    // flags as a whole: it is gone afterwards, and only roll control (axis 2) and braking remain.
    Body(e)->SetControlFlags(eGroundVehicleController::kAntiRoll);
    Ground(e)->Move(10);
    EXPECT_EQ(Body(e)->GetVelocityScale(), 0.5f);
    EXPECT_EQ(Body(e)->GetTurnInput(), -0.25f);
    EXPECT_EQ(Body(e)->GetControlFlags(), eGroundVehicleController::kRollControl | eGroundVehicleController::kBraking);
    EXPECT_NEAR(Body(e)->GetVelocityDirection().y, 1.0f, 1e-6f) << "its own forward axis";
}

// Each report carries the support's index, its compression as a share of the travel, the wheel
// spin, and the steer angle as a share of its range. PostPhysicsMove is called without a physics
// step, so it reports just the values set here.
TEST_F(gcGroundVehicleControllerTest, EverySupportReportsItsCompressionAndSteerAfterTheStep) {
    gcEntity* e = Vehicle();
    ctlscene::HandleSystemMessage(&pool, e, gcVehicleController::kSupportMessage);
    ASSERT_EQ(Body(e)->GetNumSupports(), 4);
    Body(e)->GetSupport(2)->compression = 0.25f;
    Body(e)->GetSupport(2)->wheelSpin = 3.0f;
    bool done = false;
    Ground(e)->PostPhysicsMove(10, &done);
    // A reference to the probe's own list, so it sees the later clear and the new reports without
    // being fetched again.
    const std::vector<ctlscene::tRun>& runs = ctlscene::tMessageProbe::s_runs;
    ASSERT_EQ(runs.size(), 4u) << "one each, even at rest";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(runs[i].params[0], static_cast<float>(i));
    // 0.25 of travel 0.5 + 0.5; steer 0 of -25..25.
    EXPECT_NEAR(runs[2].params[1], 0.25f, 1e-6f);
    EXPECT_EQ(runs[2].params[2], 3.0f);
    // The steer share runs from 0 at -25 to 1 at 25, so straight ahead is (0 + 25) / 50 = 0.5.
    EXPECT_NEAR(runs[2].params[3], 0.5f, 1e-6f);
    EXPECT_EQ(runs[0].params[1], 0.0f);

    // A support without travel reports no compression rather than a division by 0.
    auto& config = const_cast<eGroundVehicleSupportConfig&>(*Body(e)->GetGroundConfig()->GetSupports().Get(2));
    // The compression of 0.25 stays set while the travel becomes 0, so a plain division would give
    // infinity here. The config is reached as const, hence the cast.
    config.upLength = config.downLength = 0.0f;
    ctlscene::tMessageProbe::s_runs.clear();
    Ground(e)->PostPhysicsMove(10, &done);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[2].params[1], 0.0f);
}

TEST_F(gcGroundVehicleControllerTest, StreamsCarryTheDrivingState) {
    gcEntity* sender = Vehicle();
    gcEntity* receiver = Make(At(3, 0, 5));
    Ground(sender)->SetThrottle(-0.75f);
    Ground(sender)->SetSteerAmount(0.5f);
    Ground(sender)->ApplyBrakes(true);
    Ground(sender)->EnableArtificialHPRControl(1, true);
    sender->GetCommonControllerState()->desiredWorldHPR = mVec3(0.0f, 12.0f, 0.0f);
    for (const bool memoryCard : {false, true}) {
        ReadMovement(Ground(receiver), Movement(Ground(sender), memoryCard), memoryCard, true);
        EXPECT_EQ(Ground(receiver)->GetThrottle(), -0.75f);
        EXPECT_EQ(Ground(receiver)->GetSteerAmount(), 0.5f);
        EXPECT_TRUE(Ground(receiver)->IsBraking());
        EXPECT_TRUE(Ground(receiver)->IsArtificialHPRControlEnabled(1));
        // Axis 0 is checked to be off as well, so the flag has to arrive on the axis it was set
        // for.
        EXPECT_FALSE(Ground(receiver)->IsArtificialHPRControlEnabled(0));
        EXPECT_NEAR(receiver->GetCommonControllerState()->desiredWorldHPR.y, 12.0f, 0.25f);
        EXPECT_NEAR(receiver->GetLocalToWorld().position.x, 0.0f, 1.0f / 2048.0f);
    }
    // The streams above were written with heading steering off. Here it is switched on, so its
    // flag and a motion direction other than zero can be seen to arrive.
    Ground(sender)->EnableHeadingSteering(true);
    sender->GetCommonControllerState()->desiredMotionDir[0] = -30.0f;
    ReadMovement(Ground(receiver), Movement(Ground(sender), false), false, true);
    EXPECT_TRUE(Ground(receiver)->IsHeadingSteeringEnabled());
    EXPECT_NEAR(receiver->GetCommonControllerState()->desiredMotionDir[0], -30.0f, 0.25f);
    // Done last, because the broken streams leave the receiver in no known state.
    CutAndFlip(Ground(sender), Ground(receiver));
}

// --- Simple ground -----------------------------------------------------------------------------

class gcSimpleGroundVehicleControllerTest : public ctlscene::ControllerScene<scenetest::SimpleVehicleSceneTest> {
protected:
    // Besides the vehicle this makes a path with one corner. Distances along it, which Follow
    // takes, run from 0 at the start over 50 at the corner to 100 at the end.
    void SetUp() override {
        ControllerScene::SetUp();
        auto* c = static_cast<gcSimpleGroundVehicleControllerTemplate*>(
            gcSimpleGroundVehicleControllerTemplate::New(&pool, nullptr));
        Entities(VehicleModelTemplate(VehicleTemplate({Config()})), c, 0x7E78E);
        // Along +Y for 50 units, then 50 toward -X: a left turn.
        path = static_cast<ePath*>(ePath::New(&pool, nullptr));
        path->GetChannels().SetSize(1, cArray<ePathPoint>());
        cArray<ePathPoint>& pts = path->GetChannels()[0];
        pts.SetSize(3, ePathPoint());
        pts[0].frame.position = mVec3(0.0f, 0.0f, 5.0f);
        pts[1].frame.position = mVec3(0.0f, 50.0f, 5.0f);
        pts[2].frame.position = mVec3(-50.0f, 50.0f, 5.0f);
        path->GetCurveModes().SetSize(1, 0);
        // The distances come from the points, so this follows once all three are in place.
        path->CalculateDistances(-1);
        path->SetGUID(cGUID(24, 0x78));
        cManager::Add(path);
    }
    void TearDown() override {
        ControllerScene::TearDown();
        // Deleted after the base tear-down, since the path followers filled in by Follow hold a
        // handle to it.
        delete path;
    }
    // Virtual so that a derived fixture can change the vehicle. SetUp runs after the object is
    // fully constructed, so its call reaches the override.
    virtual fixture::SimpleVehicleConfigData Config() const { return fixture::SimpleVehicleConfigData(); }
    static gcSimpleGroundVehicleController* Simple(gcEntity* e) {
        return e->GetPrimaryController<gcSimpleGroundVehicleController>();
    }
    static eSimpleGroundVehicleController* Body(gcEntity* e) { return Simple(e)->GetSimpleGroundVehicle(); }
    // Follows the path from `at` toward `end` with the lead `lead` ahead.
    void Follow(gcEntity* e, float at, float end, float lead) {
        ePathController& f = e->GetCommonControllerState()->pathFollower;
        f.path = cHandleT<ePath>(path);
        f.channel = 0;
        f.biasChannel = 0;
        f.bias = 0.0f;
        // `current` and `target` are distances along the path. A target below the current distance
        // means the path is followed backwards; `lead` stays positive either way.
        f.current = at;
        f.target = end;
        f.lead = lead;
    }

    ePath* path = nullptr;
};

TEST_F(gcSimpleGroundVehicleControllerTest, TheSteerAmountReachesThePhysicsClamped) {
    gcEntity* e = Make(At(0, 0, 5));
    ASSERT_NE(Body(e), nullptr);
    Simple(e)->SetDesiredSteerAmount(3.0f);
    Simple(e)->SetThrottle(0.5f);
    Simple(e)->ApplyBrakes(true);
    // The drift request is made on the physics controller before Move, and Move has to leave it
    // standing while it writes the brake bit. The other ground vehicle's Move replaces all control
    // flags instead.
    Body(e)->EnableDrifting(true);
    Simple(e)->Move(10);
    EXPECT_EQ(Body(e)->GetTurnInput(), 1.0f);
    EXPECT_EQ(Body(e)->GetVelocityScale(), 0.5f);
    EXPECT_TRUE(Body(e)->IsBraking());
    EXPECT_TRUE(Body(e)->WantsToDrift()) << "the drift bits are the physics controller's";
}

// A report is sent when a support's ground contact differs from that at the previous call, so the
// order of the calls matters here: each one is compared with the state the last one saw.
TEST_F(gcSimpleGroundVehicleControllerTest, OnlyLandingAndLiftingOffAreReported) {
    gcEntity* e = Make(At(0, 0, 5));
    ctlscene::HandleSystemMessage(&pool, e, gcVehicleController::kSupportMessage);
    ASSERT_GE(Body(e)->GetNumSupports(), 2);
    // Every support starts off the ground, which gives the first call a known state to compare
    // with.
    for (int i = 0; i < Body(e)->GetNumSupports(); ++i) Body(e)->GetSupport(i)->ClearGround();
    const std::vector<ctlscene::tRun>& runs = ctlscene::tMessageProbe::s_runs;
    bool done = false;
    Simple(e)->PostPhysicsMove(10, &done);
    EXPECT_TRUE(runs.empty()) << "nothing changed";
    // Support 0 lands: with four supports the first two report each other's index.
    Body(e)->GetSupport(0)->SetFlagsOnOff(eSimpleGroundVehicleSupport::kGrounded, 0);
    Simple(e)->PostPhysicsMove(10, &done);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].params[0], 1.0f);
    EXPECT_EQ(runs[0].params[1], 1.0f);
    Simple(e)->PostPhysicsMove(10, &done);
    EXPECT_EQ(runs.size(), 1u) << "still standing: no report";
    // The first argument names the bits to set and the second the bits to clear, so this lifts the
    // support off again. The report's second value is then 0 where landing gave 1.
    Body(e)->GetSupport(0)->SetFlagsOnOff(0, eSimpleGroundVehicleSupport::kGrounded);
    Simple(e)->PostPhysicsMove(10, &done);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].params[1], 0.0f);
}

// Forward, the lead point is at 40 + 45 = 85, past the corner at 50, so there is a turn to drift
// through. Backward it is at 40 - 35 = 5, on the first straight. Adding the lead regardless of
// direction would give 75 and find the turn by mistake.
TEST_F(gcSimpleGroundVehicleControllerTest, TheDriftCheckLooksAlongTheWayThePathRuns) {
    gcEntity* e = Make(At(0, 40, 5));
    EXPECT_EQ(Simple(e)->CheckDriftStartStop(), 0.0f) << "no path";
    Follow(e, 40.0f, 100.0f, 45.0f);
    EXPECT_EQ(Simple(e)->CheckDriftStartStop(), 1.0f) << "the left turn ahead";
    Follow(e, 40.0f, 0.0f, 35.0f);
    EXPECT_EQ(Simple(e)->CheckDriftStartStop(), 0.0f) << "backwards the path runs straight";
}

// The lead point is at 40 + 60 = 100, the path's end at (-50, 50), which lies to the left of a
// vehicle at (0, 40) facing +Y. A positive steer amount therefore means left.
TEST_F(gcSimpleGroundVehicleControllerTest, PathSteeringWithoutASpeedFactorOrTurnRateStaysFinite) {
    gcEntity* e = Make(At(0, 40, 5));
    Follow(e, 40.0f, 100.0f, 60.0f);  // the lead point lies to the left
    Simple(e)->HandlePathAutoFollow();
    EXPECT_GT(Simple(e)->GetDesiredSteerAmount(), 0.0f);
    e->GetCommonControllerState()->pathSpeedFactor = 0.0f;
    Simple(e)->HandlePathAutoFollow();
    EXPECT_EQ(Simple(e)->GetDesiredSteerAmount(), 0.0f) << "no speed factor: no turn rate";
}

// Drift radii of one width and no full-steer radius: bands and rates of nothing.
class gcSimpleGroundVehicleDegenerateTest : public gcSimpleGroundVehicleControllerTest {
protected:
    // Equal radii leave the drift band without width, so a position within it can't be found by
    // dividing by that width. A full-steer radius of 0 gives a turn factor of 0, and with it no
    // maximum turn rate to divide by.
    fixture::SimpleVehicleConfigData Config() const override {
        fixture::SimpleVehicleConfigData c;
        c.tightestDriftRadius = c.widestDriftRadius = 25.0f;
        c.fullSteerTurnRadius = 0.0f;
        return c;
    }
};

TEST_F(gcSimpleGroundVehicleDegenerateTest, EmptyBandsAndNoTurnRateGiveTheirLimits) {
    gcEntity* e = Make(At(0, 40, 5));
    // These two checks make sure the config really leads to the empty cases, since the results
    // below would mean little otherwise.
    ASSERT_EQ(Body(e)->GetTurnFactor(), 0.0f);
    ASSERT_EQ(Body(e)->GetInvTightestDriftRadius(), Body(e)->GetInvWidestDriftRadius());
    Follow(e, 40.0f, 100.0f, 60.0f);  // the lead point lies a little to the left
    Simple(e)->HandlePathAutoFollow();
    EXPECT_EQ(Simple(e)->GetDesiredSteerAmount(), 1.0f) << "no maximum turn rate: the sign of the rate";
    // Drifting left, a rate below the one drift rate: the lower limit.
    Body(e)->SetControlFlagsOnOff(eSimpleGroundVehicleController::kDrifting |
                                      eSimpleGroundVehicleController::kDriftingLeft,
                                  0);
    // The path and the vehicle's place are unchanged; the drift flags alone turn full left into
    // full right, because steering while drifting is measured against the drift band and not
    // against the maximum turn rate.
    Simple(e)->HandlePathAutoFollow();
    EXPECT_EQ(Simple(e)->GetDesiredSteerAmount(), -1.0f);
}

// A vehicle of two shapes: the second travels in both streams, and the powers read
// after it still arrive.
TEST_F(gcSimpleGroundVehicleControllerTest, TheCurrentShapeTravelsInBothStreams) {
    // As with the air vehicle, the one-shape scene is taken down before a two-shape one is built.
    // Both shapes use the same config, so only the index differs.
    ctlscene::DeleteEntities(entities);
    delete t;
    delete names;
    Entities(VehicleModelTemplate(VehicleTemplate({Config(), Config()})),
             static_cast<gcSimpleGroundVehicleControllerTemplate*>(
                 gcSimpleGroundVehicleControllerTemplate::New(&pool, nullptr)),
             0x7E791);
    gcEntity* sender = Make(At(0, 0, 5));
    ASSERT_TRUE(Body(sender)->ChangeShape(1, mVec3(0.0f, 0.0f, 0.0f), false));
    // The power is set after the change of shape, on the shape that is sent, and is read behind
    // the index, so it shows whether the reader is still in step.
    Body(sender)->SetAccelPower(12.5f);
    Simple(sender)->SetThrottle(0.25f);
    for (const bool memoryCard : {false, true}) {
        SCOPED_TRACE(memoryCard ? "saved game" : "network");
        gcEntity* receiver = Make(At(3, 0, 5));
        ASSERT_EQ(Body(receiver)->GetCurrentShape(), 0);
        ReadMovement(Simple(receiver), Movement(Simple(sender), memoryCard), memoryCard, true);
        EXPECT_EQ(Body(receiver)->GetCurrentShape(), 1);
        EXPECT_EQ(Simple(receiver)->GetThrottle(), 0.25f);
        EXPECT_EQ(Body(receiver)->GetAccelPower(), 12.5f);
        EXPECT_NEAR(receiver->GetLocalToWorld().position.x, 0.0f, 1.0f / 2048.0f);
    }
}

// The desired steer amount lies within -1 to 1 here, so the clamping that Move does has no part in
// the result.
TEST_F(gcSimpleGroundVehicleControllerTest, StreamsCarryTheDrivingState) {
    gcEntity* sender = Make(At(0, 0, 5));
    gcEntity* receiver = Make(At(3, 0, 5));
    Simple(sender)->SetThrottle(0.25f);
    Simple(sender)->SetDesiredSteerAmount(-0.5f);
    Simple(sender)->ApplyBrakes(true);
    Simple(sender)->EnableArtificialHPRControl(0, true);
    Body(sender)->SetAccelPower(12.5f);
    for (const bool memoryCard : {false, true}) {
        ReadMovement(Simple(receiver), Movement(Simple(sender), memoryCard), memoryCard, true);
        EXPECT_EQ(Simple(receiver)->GetThrottle(), 0.25f);
        EXPECT_EQ(Simple(receiver)->GetDesiredSteerAmount(), -0.5f);
        EXPECT_TRUE(Simple(receiver)->IsBraking());
        EXPECT_TRUE(Simple(receiver)->IsArtificialHPRControlEnabled(0));
        EXPECT_EQ(Body(receiver)->GetAccelPower(), 12.5f);
        // The deceleration power is left at its default and compared with the sender's own value,
        // so the test doesn't depend on what that default is.
        EXPECT_EQ(Body(receiver)->GetDecelPower(), Body(sender)->GetDecelPower());
        EXPECT_NEAR(receiver->GetLocalToWorld().position.x, 0.0f, 1.0f / 2048.0f);
    }
    CutAndFlip(Simple(sender), Simple(receiver));
}

}  // namespace
