// The ground vehicle's drive stages on a bare chassis body of 1,200 mass with
// hand-placed supports: steering and its speed falloff, the engine, brake and
// skid-steer forces, drag and direct drive, heading control, the suspension and
// traction rows, and the wheel spins and slip flags read back after a solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "collision/eSphereShape.h"
#include "collision/eSurfaceProperty.h"
#include "core/cMemPool.h"
#include "core/cName.h"
#include "physics/eConstraintSolver.h"
#include "physics/eGroundVehicleController.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "tests/physics/VehicleScene.h"
#include "tests/support/FixedMassController.h"
#include "tests/physics/PhysicsStep.h"

namespace {

constexpr float kMass = 1200.0f;
constexpr float kG = 9.8f;
// A default support's spring at rest: 600 x g halfway through its travel.
constexpr float kRestSpring = 0.5f * 600.0f * kG;

void ExpectAxis(const mVec3& v, const mVec3& expected) {
    EXPECT_NEAR(v.x, expected.x, 1e-5f);
    EXPECT_NEAR(v.y, expected.y, 1e-5f);
    EXPECT_NEAR(v.z, expected.z, 1e-5f);
}

// The controller with its support records and counts set by the test instead of
// by a model's shape; it hands them back before it goes.
class tVehicle : public eGroundVehicleController {
public:
    tVehicle() : eGroundVehicleController(nullptr) { SetFlag(false, kSleeping); }
    ~tVehicle() override { Detach(); }

    void Attach(eRigidBodyState* chassis, std::vector<std::unique_ptr<eGroundVehicleSupport>>& supports,
                std::vector<std::unique_ptr<eGroundVehicleDriveGroup>>& groups, int powered, int braking,
                bool steerable) {
        m_pChassis = chassis;
        m_nSupports = static_cast<int>(supports.size());
        for (int i = 0; i < m_nSupports; ++i) m_supports[i] = supports[i].get();
        m_nDriveGroups = static_cast<int>(groups.size());
        for (int i = 0; i < m_nDriveGroups; ++i) m_driveGroups[i] = groups[i].get();
        m_nPoweredSupports = powered;
        m_nBrakingSupports = braking;
        m_bHasSteerable = steerable;
    }
    void Detach() {
        for (auto& s : m_supports) s = nullptr;
        for (auto& g : m_driveGroups) g = nullptr;
        m_nSupports = 0;
        m_nDriveGroups = 0;
        m_pChassis = nullptr;
    }
};

struct SupportSpec {
    float x, y;
    unsigned int flags = 0;
    float brakeStrength = 1.0f;
    int group = -1;  // a drive group index, or none
};

class GroundVehicleDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ePhysics::Initialize());
        ePhysics::Get()->SetGravity(kG);
        tmpl.reset(new (Pool(), __FILE__, __LINE__) eGroundVehicleControllerTemplate(nullptr));
        config = new (Pool(), __FILE__, __LINE__) eGroundVehicleControllerConfig(tmpl.get());
        tmpl->GetConfigs().Add(config);
        vehicle.SetTemplate(tmpl.get());

        shape.SetBasicShapeProperties(mOCS::Identity(), cName(), kMass, mVec3(0.0f, 0.0f, 0.0f), 0, 0);
        chassisController.invMass = 1.0f / kMass;
        chassisController.invInertia = mVec3(1.0f / 400.0f, 1.0f / 300.0f, 1.0f / 500.0f);
        chassis.SetController(&chassisController);
        chassis.SetSimulated(true);
        chassis.SetShape(&shape);
        chassis.SetLocalToWorld(mOCS::Identity());
        solver = std::make_unique<eConstraintSolver>(200, 50, 20);
    }
    void TearDown() override {
        vehicle.Detach();
        vehicle.SetTemplate(nullptr);
        solver.reset();
        tmpl.reset();
        ePhysics::Uninitialize();
    }

    // Supports at their rest points with default configs but for the flags; the
    // counts as activation makes them.
    void Build(const std::vector<SupportSpec>& specs) {
        int powered = 0, braking = 0, groupCount = 0;
        bool steerable = false;
        for (const SupportSpec& spec : specs) {
            auto* sc = new (Pool(), __FILE__, __LINE__) eGroundVehicleSupportConfig(config);
            sc->flags = spec.flags;
            sc->brakeStrength = spec.brakeStrength;
            if (spec.group >= 0) {
                sc->flags |= eGroundVehicleSupportConfig::kInDriveGroup;
                sc->driveGroup = static_cast<unsigned int>(spec.group);
                groupCount = std::max(groupCount, spec.group + 1);
            }
            config->GetSupports().Add(sc);
            auto s = std::make_unique<eGroundVehicleSupport>();
            s->localFrame.position = mVec3(spec.x, spec.y, 0.0f);
            s->SetFlags(eGroundVehicleSupport::kRightSide, spec.x > 0.0f);
            s->SetFlags(eGroundVehicleSupport::kFront, spec.y > 0.0f);
            s->compression = s->shownCompression = -sc->downLength;
            supports.push_back(std::move(s));
            powered += sc->IsPowered() ? 1 : 0;
            braking += sc->CanBrake() ? 1 : 0;
            steerable = steerable || sc->IsSteerable();
        }
        for (int g = 0; g < groupCount; ++g) groups.push_back(std::make_unique<eGroundVehicleDriveGroup>());
        for (size_t i = 0; i < specs.size(); ++i)
            if (specs[i].group >= 0)
                groups[specs[i].group]->AddSupport(supports[i].get(),
                                                   (specs[i].flags & eGroundVehicleSupportConfig::kPowered) != 0);
        vehicle.Attach(&chassis, supports, groups, powered, braking, steerable);
    }

    // Four supports at (+-1, +-1.5) with the same flags.
    void Four(unsigned int flags) {
        Build({{-1.0f, 1.5f, flags}, {1.0f, 1.5f, flags}, {-1.0f, -1.5f, flags}, {1.0f, -1.5f, flags}});
    }

    // Support i stands on flat ground (normal +Z) at compression c.
    void Ground(int i, float c = 0.0f) {
        eGroundVehicleSupport& s = *supports[i];
        s.SetFlags(eGroundVehicleSupport::kGrounded, true);
        s.compression = c;
        s.contactNormal = mVec3(0.0f, 0.0f, 1.0f);
        s.contactPoint = s.localFrame.position - mVec3(0.0f, 0.0f, 0.5f);
    }

    static cMemPool* Pool() { return &ePhysics::s_physicsPool; }
    eGroundVehicleSupport& S(int i) { return *supports[i]; }
    eGroundVehicleSupportConfig& C(int i) { return *config->GetSupports().Get(i); }

    std::unique_ptr<eGroundVehicleControllerTemplate> tmpl;
    eGroundVehicleControllerConfig* config = nullptr;
    tVehicle vehicle;
    eSphereShape shape{nullptr};
    FixedMassController chassisController;
    eRigidBodyState chassis;
    std::unique_ptr<eConstraintSolver> solver;
    std::vector<std::unique_ptr<eGroundVehicleSupport>> supports;
    std::vector<std::unique_ptr<eGroundVehicleDriveGroup>> groups;
};

constexpr unsigned int kPowered = eGroundVehicleSupportConfig::kPowered;
constexpr unsigned int kSteerable = eGroundVehicleSupportConfig::kSteerable;

// --- Steering ------------------------------------------------------------------------

TEST_F(GroundVehicleDriveTest, SteeringMovesTowardTheTargetAtTheDampedRate) {
    // Steer rate 360 deg/s at 1/60 s: 6 degrees a step, less the damping of 0.1.
    struct Case {
        const char* what;
        float x, y;
        unsigned int flags;
        float turn, start, expected;
    } cases[] = {
        {"front, full left", -1.0f, 1.5f, kSteerable, 1.0f, 0.0f, 5.4f},
        {"front, full right", -1.0f, 1.5f, kSteerable, -1.0f, 0.0f, -5.4f},
        {"front, near the target", -1.0f, 1.5f, kSteerable, 1.0f, 24.0f, 24.9f},
        {"rear steerable returns", -1.0f, -1.5f, kSteerable, 1.0f, 10.0f, 4.6f},
        {"fixed support returns", -1.0f, 1.5f, 0, 1.0f, 10.0f, 4.6f},
        {"fixed support within 0.01 is left", -1.0f, 1.5f, 0, 1.0f, 0.005f, 0.005f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        config->GetSupports().SetSize(0);
        supports.clear();
        Build({{c.x, c.y, c.flags}});
        vehicle.SetTurnInput(c.turn);
        S(0).steerAngle = c.start;
        vehicle.CalculateSupportSteering(phystest::kDt);
        EXPECT_NEAR(S(0).steerAngle, c.expected, 1e-4f);
    }
}

TEST_F(GroundVehicleDriveTest, SteeringFallsOffWithSpeed) {
    struct Case {
        float start, end, speed, target;
    } cases[] = {
        {20.0f, 50.0f, 10.0f, 25.0f},   // below the start: full
        {20.0f, 50.0f, 35.0f, 18.75f},  // halfway: 1 - 0.5 x 0.5
        {20.0f, 50.0f, 60.0f, 12.5f},   // past the end: the end factor
        {30.0f, 30.0f, 29.0f, 25.0f},   // equal speeds: below them full
        {30.0f, 30.0f, 30.0f, 12.5f},   // and from them on the end factor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        config->steerFalloffStartSpeed = c.start;
        config->steerFalloffEndSpeed = c.end;
        config->GetSupports().SetSize(0);
        supports.clear();
        Build({{1.0f, 1.5f, kSteerable}});
        chassis.SetLinearVelocity(mVec3(0.0f, 0.6f, 0.8f) * c.speed);
        vehicle.SetTurnInput(1.0f);
        for (int i = 0; i < 200; ++i) vehicle.CalculateSupportSteering(phystest::kDt);
        EXPECT_NEAR(S(0).steerAngle, c.target, 1e-3f);
    }
}

// --- Engine and brakes ---------------------------------------------------------------

TEST_F(GroundVehicleDriveTest, SteeredVehicleDrivesOnlyWithThrottle) {
    Build({{-1.0f, 1.5f, kPowered | kSteerable},
           {1.0f, 1.5f, kPowered | kSteerable},
           {-1.0f, -1.5f, kPowered},
           {1.0f, -1.5f, 0}});
    for (int i = 0; i < 4; ++i) Ground(i);
    // Engine force: power factor x gravity x chassis mass, shared by the three.
    const float share = kMass * kG / 3.0f;

    vehicle.SetVelocityScale(0.5f, mVec3(0.0f, 1.0f, 0.0f));
    vehicle.CalculateSupportPower(phystest::kDt);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(S(i).driveForce, share, 1e-2f);
        EXPECT_FLOAT_EQ(S(i).targetSpeed, 20.0f);
    }
    EXPECT_EQ(S(3).driveForce, 0.0f);

    // No throttle: free rolling, so no forward row, only the lateral one.
    vehicle.SetVelocityScale(0.0f, mVec3(0.0f, 1.0f, 0.0f));
    vehicle.CalculateSupportPower(phystest::kDt);
    vehicle.AddConstraints(solver.get(), phystest::kDt);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(S(i).driveForce, 0.0f);
        EXPECT_EQ(S(i).forwardRow, nullptr);
        ASSERT_NE(S(i).lateralRow, nullptr);
        EXPECT_NE(S(i).suspensionRow, nullptr);
    }
}

TEST_F(GroundVehicleDriveTest, SkidSteeringAlwaysDrivesAndTurnsBySide) {
    Four(kPowered);
    vehicle.SetVelocityScale(0.0f, mVec3(0.0f, 1.0f, 0.0f));
    vehicle.SetTurnInput(1.0f);
    vehicle.CalculateSupportPower(phystest::kDt);
    // Steer rate 360 deg/s: 2 pi x the rest point's x, at full strength at rest.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(S(i).driveForce, kMass * kG / 4.0f, 1e-2f);
        EXPECT_NEAR(S(i).targetSpeed, 2.0f * phystest::kPi * S(i).localFrame.position.x, 1e-4f);
    }
    // The falloff reads the forward speed: at 35 forward, 0.75 of the turn.
    vehicle.SetVelocityScale(0.5f, mVec3(0.0f, 1.0f, 0.0f));
    chassis.SetLinearVelocity(mVec3(3.0f, 35.0f, 0.0f));
    vehicle.CalculateSupportPower(phystest::kDt);
    EXPECT_NEAR(S(1).targetSpeed, 20.0f + 0.75f * 2.0f * phystest::kPi, 1e-4f);
    EXPECT_NEAR(S(0).targetSpeed, 20.0f - 0.75f * 2.0f * phystest::kPi, 1e-4f);
}

TEST_F(GroundVehicleDriveTest, BrakesShareTheForceAmongBrakingSupports) {
    Build({{-1.0f, 1.5f, kPowered | kSteerable, 1.0f},
           {1.0f, 1.5f, kPowered | kSteerable, 0.5f},
           {-1.0f, -1.5f, kPowered, 0.0f},
           {1.0f, -1.5f, 0, 0.0f}});
    const float force = kMass * kG;
    vehicle.SetVelocityScale(1.0f, mVec3(0.0f, 1.0f, 0.0f));
    vehicle.SetControlFlags(eGroundVehicleController::kBraking);
    for (bool power : {true, false}) {
        SCOPED_TRACE(power);
        vehicle.EnablePower(power);
        vehicle.CalculateSupportPower(phystest::kDt);
        EXPECT_NEAR(S(0).driveForce, force / 2.0f, 1e-2f);
        EXPECT_NEAR(S(1).driveForce, force / 2.0f * 0.5f, 1e-2f);
        EXPECT_EQ(S(0).targetSpeed, 0.0f);
        EXPECT_EQ(S(1).targetSpeed, 0.0f);
        // A powered support that cannot brake is still driven.
        EXPECT_NEAR(S(2).driveForce, force / 3.0f, 1e-2f);
        EXPECT_EQ(S(2).targetSpeed, 40.0f);
        EXPECT_EQ(S(3).driveForce, 0.0f);
    }
}

TEST_F(GroundVehicleDriveTest, PowerOffWithoutBrakingZeroesEveryForce) {
    Four(kPowered | kSteerable);
    vehicle.SetVelocityScale(0.5f, mVec3(0.0f, 1.0f, 0.0f));
    vehicle.CalculateSupportPower(phystest::kDt);
    vehicle.EnablePower(false);
    vehicle.CalculateSupportPower(phystest::kDt);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(S(i).driveForce, 0.0f);
        EXPECT_EQ(S(i).targetSpeed, 20.0f);  // kept
    }
}

TEST_F(GroundVehicleDriveTest, DriveGroupsShareTheirPowerAmongGroundedMembers) {
    Build({{-1.0f, 1.5f, kPowered | kSteerable, 1.0f, 0},
           {1.0f, 1.5f, kPowered | kSteerable, 1.0f, 0},
           {-1.0f, -1.5f, kPowered, 1.0f, 1},
           {1.0f, -1.5f, kPowered, 1.0f, 1}});
    Ground(2);  // group 0 wholly in the air, one of group 1 grounded
    for (auto& g : groups) g->UpdateGroundedSupports();
    vehicle.SetVelocityScale(1.0f, mVec3(0.0f, 1.0f, 0.0f));
    vehicle.CalculateSupportPower(phystest::kDt);
    const float share = kMass * kG / 4.0f;
    EXPECT_EQ(S(0).driveForce, 0.0f);
    EXPECT_EQ(S(1).driveForce, 0.0f);
    EXPECT_NEAR(S(2).driveForce, 2.0f * share, 1e-2f);
    EXPECT_NEAR(S(3).driveForce, 2.0f * share, 1e-2f);
}

TEST_F(GroundVehicleDriveTest, UnpoweredVehicleIsDrivenDirectly) {
    Four(kSteerable);
    vehicle.SetVelocityScale(1.0f, mVec3(0.0f, 1.0f, 0.0f));
    chassis.SetLinearVelocity(mVec3(0.0f, 0.0f, -3.0f));
    vehicle.UpdatePreSolve(phystest::kDt);
    // Gravity x dt toward 40 along Y; the vertical part is left alone.
    EXPECT_NEAR(chassis.GetLinearVelocity().y, kG * phystest::kDt, 1e-5f);
    EXPECT_NEAR(chassis.GetLinearVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(chassis.GetLinearVelocity().z, -3.0f, 1e-6f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(S(i).driveForce, 0.0f);

    // The last step lands exactly on the desired velocity.
    chassis.SetLinearVelocity(mVec3(0.0f, 39.9f, 0.0f));
    vehicle.UpdatePreSolve(phystest::kDt);
    EXPECT_NEAR(chassis.GetLinearVelocity().y, 40.0f, 1e-4f);

    vehicle.EnablePower(false);
    chassis.SetLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
    vehicle.UpdatePreSolve(phystest::kDt);
    EXPECT_EQ(chassis.GetLinearVelocity().y, 0.0f);
}

TEST_F(GroundVehicleDriveTest, DragSlowsBothVelocities) {
    Four(kPowered);
    config->linearDrag = 0.5f;
    config->angularDrag = 60.0f;
    chassis.SetLinearVelocity(mVec3(10.0f, 0.0f, 0.0f));
    chassis.SetAngularVelocity(mVec3(0.0f, 0.0f, 2.0f));
    vehicle.UpdatePreSolve(phystest::kDt);
    EXPECT_NEAR(chassis.GetLinearVelocity().x, 10.0f * (1.0f - 0.5f * phystest::kDt), 1e-5f);
    // Angular drag carries an extra pi / 180.
    EXPECT_NEAR(chassis.GetAngularVelocity().z, 2.0f * (1.0f - 60.0f * phystest::kDt * phystest::kPi / 180.0f), 1e-5f);
}

TEST_F(GroundVehicleDriveTest, HeadingControlTurnsTheShortWayRound) {
    Four(kPowered);
    mOCS pose = mOCS::Identity();
    pose.basis.SetHPR(-170.0f, 0.0f, 0.0f);
    chassis.SetLocalToWorld(pose);
    vehicle.SetDesiredHPR(mVec3(170.0f, 0.0f, 0.0f));
    vehicle.SetControlFlags(eGroundVehicleController::kHeadingControl);
    vehicle.ApplyArtificialHPRForces(phystest::kDt);
    // -20 degrees the short way: the turn about +Z is negative; nothing else turns.
    const mVec3 w = chassis.GetAngularVelocity();
    EXPECT_LT(w.z, 0.0f);
    EXPECT_EQ(w.x, 0.0f);
    EXPECT_EQ(w.y, 0.0f);

    // Roll control leaves an upright chassis alone, and a flag that is off acts not.
    chassis.SetAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
    vehicle.SetDesiredHPR(mVec3(-170.0f, 0.0f, 30.0f));
    vehicle.SetControlFlags(eGroundVehicleController::kRollControl);
    vehicle.ApplyArtificialHPRForces(phystest::kDt);
    EXPECT_EQ(chassis.GetAngularVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    pose.basis.SetHPR(-170.0f, 0.0f, 10.0f);
    chassis.SetLocalToWorld(pose);
    vehicle.ApplyArtificialHPRForces(phystest::kDt);
    // Rolling toward +30 turns about the chassis's forward axis.
    EXPECT_GT(chassis.GetAngularVelocity().Dot(pose.basis.Y), 0.0f);
}

// --- Suspension and traction rows ----------------------------------------------------

TEST_F(GroundVehicleDriveTest, SuspensionSpringFollowsTheTravel) {
    // Default support: 0 at full extension (-0.5), 600 g at full compression (+0.5).
    struct Case {
        float up, down, compression, shown;
        float spring, damping;  // impulses
    } cases[] = {
        {0.5f, 0.5f, 0.0f, 0.0f, kRestSpring * phystest::kDt, 0.0f},
        {0.5f, 0.5f, 0.1f, 0.0f, 600.0f * kG * 0.6f * phystest::kDt, 0.7f * kRestSpring * 0.1f},
        // A pull is capped by the spring impulse.
        {0.5f, 0.5f, -0.2f, 0.0f, 600.0f * kG * 0.3f * phystest::kDt, -600.0f * kG * 0.3f * phystest::kDt},
        // No travel: the compressed spring throughout.
        {0.0f, 0.0f, 0.0f, 0.0f, 600.0f * kG * phystest::kDt, 0.0f},
        {0.3f, -0.5f, 0.0f, 0.0f, 600.0f * kG * phystest::kDt, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        solver->ClearSolver();
        config->GetSupports().SetSize(0);
        supports.clear();
        Build({{0.0f, 1.0f, 0}});
        C(0).upLength = c.up;
        C(0).downLength = c.down;
        Ground(0, c.compression);
        S(0).shownCompression = c.shown;
        vehicle.AddConstraints(solver.get(), phystest::kDt);
        const eSolverRow* spring = S(0).suspensionRow;
        ASSERT_NE(spring, nullptr);
        EXPECT_NEAR(spring->limit, c.spring, 1e-3f);
        EXPECT_NEAR(spring->target, 5.0f, 1e-6f);
        EXPECT_EQ(spring->clamp, eSolverRow::kClampPositiveLimit);
        const eSolverRow* damper = spring + 1;
        EXPECT_NEAR(damper->limit, std::fabs(c.damping), 1e-3f);
        EXPECT_EQ(damper->clamp, c.damping > 0.0f ? eSolverRow::kClampPositiveLimit
                                                  : eSolverRow::kClampNegativeLimit);
        ExpectAxis(spring->axis, mVec3(0.0f, 0.0f, 1.0f));
    }
}

TEST_F(GroundVehicleDriveTest, TractionRowsFollowTheSteeredAxleAndTheLoad) {
    Build({{-1.0f, 1.5f, kPowered | kSteerable}});
    config->brakeTractionScale = 0.5f;
    struct Case {
        const char* what;
        float steer, velocityScale, compression;
        bool braking;
        int clamp;
        float forwardLimit;
    } cases[] = {
        {"straight ahead", 0.0f, 0.5f, 0.0f, false, eSolverRow::kClampPositiveLimit, kRestSpring * phystest::kDt},
        {"steered 30 degrees", 30.0f, 0.5f, 0.0f, false, eSolverRow::kClampPositiveLimit, kRestSpring * phystest::kDt},
        {"reversing", 0.0f, -0.5f, 0.0f, false, eSolverRow::kClampNegativeLimit, kRestSpring * phystest::kDt},
        {"braking", 0.0f, 0.5f, 0.0f, true, eSolverRow::kClampLimit, 0.5f * kRestSpring * phystest::kDt},
        // The load is the spring at the travel, held inside it.
        {"fully compressed", 0.0f, 0.5f, 0.7f, false, eSolverRow::kClampPositiveLimit, 600.0f * kG * phystest::kDt},
    };
    // No surface table: every pair grips with friction 1.
    ASSERT_EQ(eSurfacePropertyTable::s_pInstance, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        solver->ClearSolver();
        Ground(0, c.compression);
        S(0).steerAngle = c.steer;
        vehicle.SetVelocityScale(c.velocityScale, mVec3(0.0f, 1.0f, 0.0f));
        vehicle.SetControlFlags(c.braking ? eGroundVehicleController::kBraking : 0);
        vehicle.CalculateSupportPower(phystest::kDt);
        vehicle.AddConstraints(solver.get(), phystest::kDt);
        const eSolverRow* forward = S(0).forwardRow;
        const eSolverRow* lateral = S(0).lateralRow;
        ASSERT_NE(forward, nullptr);
        ASSERT_NE(lateral, nullptr);
        const float s = std::sin(c.steer * phystest::kPi / 180.0f), co = std::cos(c.steer * phystest::kPi / 180.0f);
        ExpectAxis(forward->axis, mVec3(-s, co, 0.0f));
        ExpectAxis(lateral->axis, mVec3(co, s, 0.0f));
        EXPECT_NEAR(S(0).forwardTractionLimit, c.forwardLimit, 1e-3f);
        EXPECT_NEAR(S(0).lateralTractionLimit,
                    c.compression > 0.5f ? 600.0f * kG * phystest::kDt : kRestSpring * phystest::kDt, 1e-3f);
        // The row's cap is the smaller of the engine's impulse and the grip.
        EXPECT_NEAR(forward->limit, std::min(S(0).driveForce * phystest::kDt, c.forwardLimit), 1e-3f);
        EXPECT_EQ(forward->clamp, c.clamp);
        EXPECT_NEAR(forward->target, S(0).targetSpeed, 1e-5f);
        EXPECT_EQ(lateral->clamp, eSolverRow::kClampLimit);
        EXPECT_NEAR(lateral->limit, S(0).lateralTractionLimit, 1e-4f);
        EXPECT_EQ(lateral->target, 0.0f);
    }
}

// --- After the solve -----------------------------------------------------------------

TEST_F(GroundVehicleDriveTest, WheelSpinsFollowTheGroundOrSpinDownInTheAir) {
    Build({{-1.0f, 1.5f, kPowered | kSteerable}});
    C(0).radius = 0.5f;
    config->maxSpeed = 40.0f;

    // Rolling on the ground at 10 with r = 0.5: spin -q / 2r = -10.
    Ground(0);
    chassis.SetLinearVelocity(mVec3(0.0f, 10.0f, 0.0f));
    vehicle.UpdatePostSolve(phystest::kDt);
    EXPECT_NEAR(S(0).wheelSpin, -10.0f, 1e-5f);

    // In the air without a target the rim slows by 0.003 x 40 = 0.12 a step.
    S(0).SetFlags(eGroundVehicleSupport::kGrounded, false);
    S(0).targetSpeed = 0.0f;
    vehicle.UpdatePostSolve(phystest::kDt);
    EXPECT_NEAR(-S(0).wheelSpin, 10.0f - 0.12f, 1e-4f);
    // With a target it spins up toward 2 x 40 by 4 a step; braking locks it by 4.
    S(0).targetSpeed = 5.0f;
    vehicle.UpdatePostSolve(phystest::kDt);
    EXPECT_NEAR(-S(0).wheelSpin, 9.88f + 4.0f, 1e-4f);
    vehicle.SetControlFlags(eGroundVehicleController::kBraking);
    vehicle.UpdatePostSolve(phystest::kDt);
    EXPECT_NEAR(-S(0).wheelSpin, 9.88f, 1e-4f);

    // A wheel without a radius does not spin.
    C(0).radius = 0.0f;
    vehicle.UpdatePostSolve(phystest::kDt);
    EXPECT_EQ(S(0).wheelSpin, 0.0f);
}

TEST_F(GroundVehicleDriveTest, RowsAtTheirLimitsMakeTheWheelSlip) {
    Build({{-1.0f, 1.5f, kPowered | kSteerable}});
    C(0).radius = 0.5f;
    Ground(0);
    eSolverRow forward, lateral;
    forward.impulse = &forward.ownImpulse;
    lateral.impulse = &lateral.ownImpulse;
    S(0).forwardTractionLimit = 2.0f;
    S(0).lateralTractionLimit = 3.0f;
    S(0).targetSpeed = 20.0f;
    struct Case {
        float forwardImpulse, lateralImpulse;
        bool slipping;
    } cases[] = {{1.0f, 1.0f, false}, {-2.0f, 1.0f, true}, {1.0f, 3.0f, true}, {2.5f, -3.5f, true}};
    for (const Case& c : cases) {
        forward.ownImpulse = c.forwardImpulse;
        forward.currentVelocity = 7.0f;
        lateral.ownImpulse = c.lateralImpulse;
        S(0).forwardRow = &forward;
        S(0).lateralRow = &lateral;
        S(0).wheelSpin = -7.0f;
        vehicle.UpdatePostSolve(phystest::kDt);
        EXPECT_EQ(S(0).IsForwardSlipping(), c.slipping);
        EXPECT_EQ(S(0).IsLateralSlipping(), c.slipping);
        // Gripping: the rim runs at the row's speed; at the forward limit it spins up
        // toward 2 x 40 by 4 a step.
        const bool spinning = std::fabs(c.forwardImpulse) >= 2.0f;
        EXPECT_NEAR(-S(0).wheelSpin, spinning ? 7.0f + 4.0f : 7.0f, 1e-4f);
    }
}

TEST_F(GroundVehicleDriveTest, DriveGroupMembersTakeTheFastestPoweredSpin) {
    Build({{-1.0f, 1.5f, kPowered | kSteerable, 1.0f, 0},
           {1.0f, 1.5f, kPowered | kSteerable, 1.0f, 0},
           {-1.0f, -1.5f, 0, 1.0f, 0},
           {1.0f, -1.5f, kPowered, 1.0f, -1}});
    for (int i = 0; i < 4; ++i) {
        Ground(i);
        C(i).radius = 0.5f;
    }
    eSolverRow rows[4];
    const float speeds[4] = {4.0f, -8.0f, 1.0f, 3.0f};
    for (int i = 0; i < 4; ++i) {
        rows[i].impulse = &rows[i].ownImpulse;
        rows[i].currentVelocity = speeds[i];
        S(i).forwardRow = &rows[i];
        S(i).forwardTractionLimit = 100.0f;
    }
    vehicle.UpdatePostSolve(phystest::kDt);
    // Group 0: the powered spins are -4 and 8; the unpowered member follows too.
    EXPECT_NEAR(S(0).wheelSpin, 8.0f, 1e-5f);
    EXPECT_NEAR(S(1).wheelSpin, 8.0f, 1e-5f);
    EXPECT_NEAR(S(2).wheelSpin, 8.0f, 1e-5f);
    EXPECT_NEAR(S(3).wheelSpin, -3.0f, 1e-5f);
}

TEST_F(GroundVehicleDriveTest, ShownCompressionDropsSlowlyAndRisesAtOnce) {
    Build({{0.0f, 1.0f, 0}});
    S(0).shownCompression = 0.0f;
    S(0).compression = -0.3f;
    vehicle.UpdatePostSolve(phystest::kDt);
    // Smoothing 0.7: 0.3 of the new value a step.
    EXPECT_NEAR(S(0).shownCompression, -0.09f, 1e-6f);
    S(0).compression = 0.2f;
    vehicle.UpdatePostSolve(phystest::kDt);
    EXPECT_EQ(S(0).shownCompression, 0.2f);
}

TEST_F(GroundVehicleDriveTest, WithoutAChassisNoStageActs) {
    Four(kPowered | kSteerable);
    for (int i = 0; i < 4; ++i) Ground(i);
    vehicle.Attach(nullptr, supports, groups, 4, 4, true);
    vehicle.SetVelocityScale(1.0f, mVec3(0.0f, 1.0f, 0.0f));
    vehicle.SetTurnInput(1.0f);
    S(0).wheelSpin = 3.0f;
    vehicle.UpdatePreSolve(phystest::kDt);
    vehicle.AddConstraints(solver.get(), phystest::kDt);
    vehicle.UpdatePostSolve(phystest::kDt);
    EXPECT_EQ(solver->GetNumVelocityRows(), 0);
    EXPECT_EQ(S(0).steerAngle, 0.0f);
    EXPECT_EQ(S(0).driveForce, 0.0f);
    EXPECT_EQ(S(0).wheelSpin, 3.0f);
    EXPECT_EQ(S(0).suspensionRow, nullptr);
}

}  // namespace

// --- Whole vehicles on the ground --------------------------------------------------

namespace vehicletest {
namespace {

class GroundVehicleSceneTest : public VehicleSceneTest {
protected:
    void SetUp() override {
        VehicleSceneTest::SetUp();
        ePhysics::Get()->SetGravity(kG);
        // Stone, 200 units square at height 0.
        std::vector<fixture::MeshSourceTriangle> tris(2);
        tris[0].a = {-100, -100, 0};
        tris[0].b = {100, -100, 0};
        tris[0].c = {100, 100, 0};
        tris[1].a = {-100, -100, 0};
        tris[1].b = {100, 100, 0};
        tris[1].c = {-100, 100, 0};
        statics->Add(tris);
    }
    void Step(int steps) {
        for (int i = 0; i < steps; ++i) scenetest::StepWorld(phystest::kDt);
    }
};

TEST_F(GroundVehicleSceneTest, SettlesWithTheSpringsCarryingTheWeight) {
    // Four springs of 600 g x half their travel carry 1,200 x g at compression 0;
    // the hubs then stand one radius above the ground, the chassis origin 0.75 up.
    eDynamicModel* model = GroundVehicle(mVec3(0.0f, 0.0f, 0.9f));
    eGroundVehicleController* v = Controller(model);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetNumSupports(), 4);
    Step(300);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(v->GetSupport(i)->IsGrounded());
        EXPECT_NEAR(v->GetSupport(i)->compression, 0.0f, 0.02f);
    }
    EXPECT_NEAR(v->GetChassis()->GetLocalToWorld().position.z, 0.75f, 0.02f);
    EXPECT_LT(v->GetChassis()->GetLinearVelocity().Length(), 0.05f);
}

TEST_F(GroundVehicleSceneTest, HalfThrottleDrivesAtHalfTheMaximumSpeed) {
    eDynamicModel* model = GroundVehicle(mVec3(0.0f, -90.0f, 0.75f));
    eGroundVehicleController* v = Controller(model);
    ASSERT_NE(v, nullptr);
    Step(30);
    v->SetVelocityScale(0.5f, mVec3(0.0f, 1.0f, 0.0f));
    Step(600);
    const mVec3 velocity = v->GetChassis()->GetLinearVelocity();
    EXPECT_NEAR(velocity.y, 20.0f, 0.4f);
    EXPECT_NEAR(velocity.x, 0.0f, 0.4f);
    // Gripping wheels roll with the ground: -q / 2r at r = 0.25.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v->GetSupport(i)->wheelSpin, -20.0f / 0.5f, 1.0f);
}

TEST_F(GroundVehicleSceneTest, FrontSteeringTurnsTheVehicleLeft) {
    VehicleSpec spec;
    spec.steerable = true;
    eDynamicModel* model = GroundVehicle(mVec3(0.0f, -60.0f, 0.75f), spec);
    eGroundVehicleController* v = Controller(model);
    ASSERT_NE(v, nullptr);
    Step(30);
    v->SetVelocityScale(0.2f, mVec3(0.0f, 1.0f, 0.0f));
    v->SetTurnInput(1.0f);
    Step(120);
    // Turn input +1 turns the front axles counter-clockwise seen from above: the
    // chassis turns toward -x and its heading grows.
    EXPECT_GT(v->GetSupport(0)->steerAngle, 20.0f);
    EXPECT_LT(v->GetChassis()->GetLinearVelocity().x, -1.0f);
    EXPECT_GT(v->GetChassis()->GetAngularVelocity().z, 0.1f);
}

}  // namespace
}  // namespace vehicletest
