// The simulated controller on models of sphere colliders: shape activation and its
// sleep state, shapes changed while inactive, wake-up thresholds, velocity clamps,
// forces and integration, bodies outside every room, continuous collision against a
// thin static wall, and shapes of more bodies and joints than a stack copy holds.
#include "physics/eSimulatedController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/eShape.h"
#include "physics/eBroadphase.h"
#include "physics/eConstraintSolver.h"
#include "physics/eJoint.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eNodeControllerInfo.h"
#include "scene/eRoom.h"
#include "scene/eWorld.h"
#include "tests/collision/CollisionData.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/physics/ModelFixture.h"
#include "tests/support/TestGeoms.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tests/physics/PhysicsStep.h"

namespace {

using fixture::SimulatedConfigData;
using fixture::SimulatedTemplateData;
using modeltest::Collider;
using modeltest::Joint;

// A unit-mass ball of the radius, undamped in air, its contained sphere as large.
Collider BallBody(const std::string& name, float radius, int32_t node = 0) {
    Collider c;
    c.name = name;
    c.node = node;
    c.radius = radius;
    c.containedRadius = radius;
    c.mass = 1.0f;
    c.invMass = 1.0f;
    c.invInertia = {2.0f, 2.0f, 2.0f};
    c.linearAir = 1.0f;
    c.angularAir = 1.0f;
    return c;
}

class SimulatedControllerTest : public modeltest::PhysicsModelTest {
protected:
    void SetUp() override {
        PhysicsModelTest::SetUp();
        room = static_cast<eRoom*>(eRoom::New(&pool, nullptr));
    }
    void TearDown() override {
        for (eDynamicModel* m : models) {
            m->SetGeomFlagsOnOff(0, eGeom::kActive);
            m->RemoveFromWorld();
        }
        models.clear();
        PhysicsModelTest::TearDown();
        delete room;
    }

    // A template of the last mesh with one rigid-body controller of the configs.
    eDynamicModelTemplate* SimulatedTemplate(const std::vector<SimulatedConfigData>& configs,
                                             float wakeUpThreshold = 0.0f) {
        SimulatedTemplateData t;
        for (const SimulatedConfigData& c : configs) t.base.configs.push_back(fixture::SimulatedConfigRecord(c));
        t.base.hitMask = 0x1;
        t.wakeUpThreshold = wakeUpThreshold;
        eDynamicModelTemplate* made = MakeTemplate({fixture::SimulatedTemplateRecord(t)});
        made->Reset(&pool, true);  // derives the node controllers
        return made;
    }
    // A model of the template in the world, standing in the room unless asked, its
    // simulated controller current but not yet activated.
    eDynamicModel* Place(eDynamicModelTemplate* t, bool inRoom = true) {
        eDynamicModel* model = Model(t);
        model->SetGeomFlagsOnOff(eGeom::kNoRoomLookup, 0);
        model->AddToWorld(&world);
        if (inRoom) model->SetPrimaryRoom(room);
        models.push_back(model);
        EXPECT_TRUE(model->SetPhysicsController(eSimulatedController::Type()));
        return model;
    }
    static eSimulatedController* Controller(eDynamicModel* model) {
        return dcast<eSimulatedController*>(model->GetCurrentPhysicsController());
    }
    // Active in the world, the controller activated.
    eSimulatedController* Activate(eDynamicModel* model) {
        model->SetGeomFlagsOnOff(eGeom::kActive, 0);
        eSimulatedController* c = Controller(model);
        EXPECT_TRUE(c->Activate());
        return c;
    }
    // The controller's stages of one sub-step in the world's order, without pair
    // collision.
    static void Step(eSimulatedController* c, float dt) {
        ePhysics& physics = *ePhysics::Get();
        eConstraintSolver* solver = physics.GetSolver();
        solver->ClearSolver();
        c->PrePhysicsStep(dt);
        c->GenerateContinuousContacts(solver, dt);
        c->RemoveContinuousHits(nullptr);
        c->AddExternalForces(dt, physics.GetGravity());
        c->IntegrateVelocity(dt);
        c->AddConstraints(solver, dt);
        solver->Solve(10, 10);
        c->ClearExternalForces();
        c->IntegrateLocalToWorld(dt);
        c->CheckContinuousCollision(dt);
    }

    eWorld world;
    eRoom* room = nullptr;
    std::vector<eDynamicModel*> models;
};

// --- Activation and sleep ---------------------------------------------------------------------------

TEST_F(SimulatedControllerTest, ActivatesAsleepAtRestAndAwakeWhenMoving) {
    MakeMesh({BallBody("ball", 0.5f)});
    eDynamicModelTemplate* t = SimulatedTemplate({{12, "ball", 0, 0, 1.0f}});
    const struct {
        float speed;
        bool asleep;
    } rows[] = {{0.0f, true}, {0.00001f, true}, {0.0001f, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.speed);
        eDynamicModel* model = Place(t);
        Body(model, 0)->SetLinearVelocity(mVec3(r.speed, 0.0f, 0.0f));
        eSimulatedController* c = Activate(model);
        ASSERT_EQ(c->GetNumSubObjects(), 1);
        EXPECT_EQ(c->GetState(0)->body, Body(model, 0));
        EXPECT_EQ(c->IsSleeping(), r.asleep);
        EXPECT_EQ(Body(model, 0)->IsSleeping(), r.asleep);
        EXPECT_EQ(c->IsInSleepList(), r.asleep);
        EXPECT_TRUE(c->IsInUpdateList());
        EXPECT_EQ((c->GetFlags() & eSimulatedController::kHasBeenAwake) != 0, !r.asleep);
        EXPECT_TRUE(Body(model, 0)->IsSimulated());
        EXPECT_EQ(Body(model, 0)->GetController(), c);
        EXPECT_EQ(c->GetRootBody(), Body(model, 0));
    }
    // A config that never sleeps activates awake whatever the speed.
    MakeMesh({BallBody("ball", 0.5f)});
    eSimulatedController* c = Activate(Place(SimulatedTemplate({{12, "ball", 0x4, 0, 1.0f}})));
    EXPECT_FALSE(c->IsSleeping());
}

TEST_F(SimulatedControllerTest, ChangeShapeWhileInactiveOnlyStoresTheIndex) {
    MakeMesh({BallBody("stand", 0.5f), BallBody("crouch", 0.3f, 1)});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "stand", 0, 0, 1.0f}, {12, "crouch", 0, 0, 1.0f}}));
    eSimulatedController* c = Controller(model);
    EXPECT_FALSE(c->ChangeShape(1, mVec3(0.0f, 0.0f, 0.0f), false));
    EXPECT_EQ(c->GetCurrentShape(), 1);
    EXPECT_FALSE(c->ChangeShape(2, mVec3(0.0f, 0.0f, 0.0f), false)) << "past the configs";
    EXPECT_EQ(c->GetCurrentShape(), 1);
    EXPECT_EQ(c->GetNumSubObjects(), 0);

    Activate(model);
    ASSERT_EQ(c->GetNumSubObjects(), 1);
    EXPECT_EQ(c->GetState(0)->body, Body(model, 1)) << "the stored shape is the one activated";
    EXPECT_FALSE(Body(model, 0)->IsSimulated());

    // Active: the current index answers at once; another moves the bodies over.
    EXPECT_TRUE(c->ChangeShape(1, mVec3(0.0f, 0.0f, 0.0f), false));
    EXPECT_TRUE(c->ChangeShape(0, mVec3(0.0f, 0.0f, 2.0f), false));
    ASSERT_EQ(c->GetNumSubObjects(), 1);
    EXPECT_EQ(c->GetState(0)->body, Body(model, 0));
    EXPECT_FALSE(Body(model, 1)->IsSimulated());
    EXPECT_EQ(Body(model, 1)->GetSubObjectIndex(), 1) << "back to its collider index";
    EXPECT_FLOAT_EQ(Body(model, 0)->GetLocalToWorld().position.z, 2.0f);
}

TEST_F(SimulatedControllerTest, AWakeUpThresholdHoldsUntilBroken) {
    MakeMesh({BallBody("ball", 0.5f)});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0, 0, 1.0f}}, 0.5f));
    eSimulatedController* c = Activate(model);
    EXPECT_TRUE(c->HasWakeUpThreshold());
    EXPECT_EQ(c->GetFlags() & 0x200u, 0x200u);
    EXPECT_TRUE(Body(model, 0)->HasWakeUpThreshold());
    ASSERT_TRUE(c->IsSleeping());

    c->SetSleepState(false, true);
    EXPECT_TRUE(c->IsSleeping()) << "wake requests are ignored";
    c->SetVelocity(mVec3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(c->IsSleeping());

    c->BreakWakeUpThreshold();
    EXPECT_FALSE(c->HasWakeUpThreshold());
    EXPECT_FALSE(Body(model, 0)->HasWakeUpThreshold());
    c->SetSleepState(false, true);
    EXPECT_FALSE(c->IsSleeping());
    EXPECT_FALSE(Body(model, 0)->IsSleeping());

    // Once awake, a new activation does not set it again.
    c->Deactivate();
    EXPECT_TRUE(c->Activate());
    EXPECT_FALSE(c->HasWakeUpThreshold());
}

TEST_F(SimulatedControllerTest, AWakeRequestOfAnInactiveModelWaitsForIt) {
    MakeMesh({BallBody("ball", 0.5f)});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0, 0, 1.0f}}));
    eSimulatedController* c = Activate(model);
    ASSERT_TRUE(c->IsSleeping());
    model->SetGeomFlagsOnOff(0, eGeom::kActive);
    EXPECT_FALSE(c->IsInUpdateList());
    c->SetSleepState(false, true);
    EXPECT_TRUE(c->IsSleeping());
    EXPECT_EQ(c->GetFlags() & 0x400u, 0x400u);
    model->SetGeomFlagsOnOff(eGeom::kActive, 0);
    EXPECT_TRUE(c->IsInUpdateList());
    EXPECT_FALSE(c->IsSleeping()) << "woken when it came back";
    EXPECT_EQ(c->GetFlags() & 0x400u, 0u);
}

// --- Per-body operations ----------------------------------------------------------------------------

TEST_F(SimulatedControllerTest, HardClampKeepsFiveHundredAndCutsAbove) {
    eRigidBodyState body;
    const struct {
        mVec3 linear, angular;
        mVec3 linearAfter, angularAfter;
    } rows[] = {
        {{500, 0, 0}, {0, 0, 50}, {500, 0, 0}, {0, 0, 50}},
        {{0, 360, 480}, {0, 36, 48}, {0, 300, 400}, {0, 30, 40}},  // 600 -> 500, 60 -> 50
        {{-3, 4, 0}, {1, 0, 0}, {-3, 4, 0}, {1, 0, 0}},
    };
    MakeMesh({BallBody("ball", 0.5f)});
    eSimulatedController* c = Controller(Place(SimulatedTemplate({{12, "ball", 0, 0, 1.0f}})));
    for (const auto& r : rows) {
        body.SetLinearVelocity(r.linear);
        body.SetAngularVelocity(r.angular);
        c->HardClampVelocities(&body);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(body.GetLinearVelocity()[i], r.linearAfter[i], 1e-3f) << i;
            EXPECT_NEAR(body.GetAngularVelocity()[i], r.angularAfter[i], 1e-4f) << i;
        }
    }
}

TEST_F(SimulatedControllerTest, ImpulsesAndForcesOnAnIntegratedBody) {
    Collider heavy = BallBody("ball", 0.5f);
    heavy.mass = 2.0f;
    heavy.invMass = 0.5f;
    heavy.invInertia = {1.0f, 2.0f, 4.0f};
    MakeMesh({heavy});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0, 0, 1.0f}}));
    eSimulatedController* c = Activate(model);
    eRigidBodyState* body = Body(model, 0);
    body->SetLocalToWorld(fixture::At(1.0f, 0.0f, 0.0f));

    // An impulse of (0, 2, 0) at (2, 0, 1): v = 0.5 x J, w = (p - c) x J = (-2, 0, 2)
    // times the inverse inertia per axis.
    c->ApplyPositionedImpulse(0, mVec3(2.0f, 0.0f, 1.0f), mVec3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(body->GetLinearVelocity(), mVec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(body->GetAngularVelocity(), mVec3(-2.0f, 0.0f, 8.0f));
    mVec3 v;
    c->GetVelocity(0, mVec3(2.0f, 0.0f, 0.0f), &v);  // 1 along x from the centre
    EXPECT_EQ(v, mVec3(0.0f, 9.0f, 0.0f));

    // The scale multiplies the inverse inertia per axis.
    float invMass = 0.0f;
    mVec3 invInertia;
    c->GetInvMass(0, &invMass, &invInertia, mVec3(1.0f, 1.0f, 2.0f));
    EXPECT_EQ(invMass, 0.5f);
    EXPECT_EQ(invInertia, mVec3(1.0f, 2.0f, 8.0f));

    c->ApplyPositionedForce(0, mVec3(1.0f, 1.0f, 0.0f), mVec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(c->GetState(0)->force, mVec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(c->GetState(0)->torque, mVec3(0.0f, 0.0f, -3.0f));
    c->ClearExternalForces();
    EXPECT_EQ(c->GetState(0)->force, mVec3(0.0f, 0.0f, 0.0f));

    // Indices without a state do nothing and yield zero.
    c->GetVelocity(3, mVec3(0.0f, 0.0f, 0.0f), &v);
    EXPECT_EQ(v, mVec3(0.0f, 0.0f, 0.0f));
    c->ApplyImpulse(-1, mVec3(1.0f, 1.0f, 1.0f), mVec3(1.0f, 1.0f, 1.0f));
    mOCS frame;
    c->GetLocalToWorld(5, &frame);
    EXPECT_EQ(frame, mOCS::Identity());
}

TEST_F(SimulatedControllerTest, QuarterInertiaOption) {
    MakeMesh({BallBody("ball", 0.5f)});
    eSimulatedController* c = Activate(Place(SimulatedTemplate({{12, "ball", 0x2, 0, 1.0f}})));
    float invMass = 0.0f;
    mVec3 invInertia;
    c->GetInvMass(0, &invMass, &invInertia, mVec3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(invMass, 1.0f);
    EXPECT_EQ(invInertia, mVec3(0.5f, 0.5f, 0.5f));
}

TEST_F(SimulatedControllerTest, SettingAMaskToItsValueDoesNothing) {
    MakeMesh({BallBody("ball", 0.5f)});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0, 0, 1.0f}}));
    eSimulatedController* c = Activate(model);
    EXPECT_EQ(c->GetHitMask(), 0x1u);
    Body(model, 0)->SetHitMask(0x80);  // changed behind the controller's back
    c->SetHitMask(0x1);
    EXPECT_EQ(Body(model, 0)->GetHitMask(), 0x80u) << "same value: nothing happened";
    c->SetHitMask(0x3);
    EXPECT_EQ(Body(model, 0)->GetHitMask(), 0x3u);
    c->SetIgnoreMask(0x4);
    EXPECT_EQ(Body(model, 0)->GetIgnoreMask(), 0x4u);
}

// --- Forces and integration -------------------------------------------------------------------------

TEST_F(SimulatedControllerTest, GravityFollowsTheConfigsScale) {
    Collider heavy = BallBody("ball", 0.5f);
    heavy.mass = 2.0f;
    heavy.invMass = 0.5f;
    MakeMesh({heavy});
    const struct {
        float scale;
        float force;  // along -z: gravity x scale x mass
    } rows[] = {{1.0f, 19.6f}, {0.5f, 9.8f}, {0.0f, 0.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.scale);
        eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0x4, 0, r.scale}}));
        eSimulatedController* c = Activate(model);
        ASSERT_FALSE(c->IsSleeping());
        c->AddExternalForces(phystest::kDt, 9.8f);
        EXPECT_NEAR(c->GetState(0)->force.z, -r.force, 1e-5f);
        EXPECT_EQ(c->GetState(0)->force.x, 0.0f);
        c->IntegrateVelocity(phystest::kDt);
        EXPECT_NEAR(Body(model, 0)->GetLinearVelocity().z, -9.8f * r.scale * phystest::kDt, 1e-6f);
        c->ClearExternalForces();
    }
}

TEST_F(SimulatedControllerTest, GravityDisabledOrADirectionOfItsOwn) {
    MakeMesh({BallBody("ball", 0.5f)});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0x4, 0, 1.0f}}));
    eSimulatedController* c = Activate(model);
    c->SetGravityDirection(mVec3(1.0f, 0.0f, 0.0f));
    c->AddExternalForces(phystest::kDt, 10.0f);
    EXPECT_EQ(c->GetState(0)->force, mVec3(10.0f, 0.0f, 0.0f));
    c->ClearExternalForces();
    c->EnableGravity(false);
    c->AddExternalForces(phystest::kDt, 10.0f);
    EXPECT_EQ(c->GetState(0)->force, mVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(SimulatedControllerTest, FallingBodyFollowsTheStepFormula) {
    // v1 = g dt; p1 = v1 dt + g/2 dt^2, the force term of the position step while the
    // force is still held.
    MakeMesh({BallBody("ball", 0.5f)});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0x4, 0, 1.0f}}));
    eSimulatedController* c = Activate(model);
    c->AddExternalForces(phystest::kDt, 10.0f);
    c->IntegrateVelocity(phystest::kDt);
    c->IntegrateLocalToWorld(phystest::kDt);
    const float v = -10.0f * phystest::kDt;
    EXPECT_FLOAT_EQ(Body(model, 0)->GetLinearVelocity().z, v);
    EXPECT_NEAR(Body(model, 0)->GetIntegratedLocalToWorld().position.z,
                v * phystest::kDt - 5.0f * phystest::kDt * phystest::kDt, 1e-7f);
    EXPECT_EQ(Body(model, 0)->GetLocalToWorld().position.z, 0.0f) << "only the integrated frame moved";
    c->CheckContinuousCollision(phystest::kDt);
    EXPECT_NEAR(Body(model, 0)->GetLocalToWorld().position.z, v * phystest::kDt - 5.0f * phystest::kDt * phystest::kDt,
                1e-7f);
}

TEST_F(SimulatedControllerTest, SpinIsLimitedByTheShapesProportions) {
    // Minimum radius 0.1 and bounding radius 0.2: atan2(0.1, 0.2) = 26.56505 degrees,
    // taken as a speed, times one sub-step.
    Collider thin = BallBody("ball", 0.2f);
    thin.containedRadius = 0.1f;
    MakeMesh({thin});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0x4, 0, 1.0f}}));
    eSimulatedController* c = Activate(model);
    ASSERT_EQ(ePhysics::Get()->GetSubStepCount(), 1);
    Body(model, 0)->SetAngularVelocity(mVec3(0.0f, 30.0f, 40.0f));
    c->IntegrateLocalToWorld(phystest::kDt);
    const mVec3 w = Body(model, 0)->GetAngularVelocity();
    EXPECT_NEAR(w.Length(), 26.56505f, 1e-4f);
    EXPECT_NEAR(w.y / w.z, 0.75f, 1e-6f) << "the direction stays";

    Body(model, 0)->SetAngularVelocity(mVec3(0.0f, 0.0f, 20.0f));
    c->IntegrateLocalToWorld(phystest::kDt);
    EXPECT_EQ(Body(model, 0)->GetAngularVelocity(), mVec3(0.0f, 0.0f, 20.0f)) << "below the limit";
}

TEST_F(SimulatedControllerTest, ASpinTurnsTheBodyTheRightWay) {
    // A turn about +z at 1 rad/s for one step carries the body's x axis towards +y.
    MakeMesh({BallBody("ball", 0.5f)});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0x4, 0, 1.0f}}));
    eSimulatedController* c = Activate(model);
    Body(model, 0)->SetAngularVelocity(mVec3(0.0f, 0.0f, 1.0f));
    c->IntegrateLocalToWorld(0.1f);
    const mBasis& b = Body(model, 0)->GetIntegratedLocalToWorld().basis;
    mVec3 x;
    x.Xform(mVec3(1.0f, 0.0f, 0.0f), b);
    // q + dt/2 (w, 0) q, normalised: an angle of 2 atan(0.05).
    const float angle = 2.0f * std::atan(0.05f);
    EXPECT_NEAR(x.x, std::cos(angle), 1e-6f);
    EXPECT_NEAR(x.y, std::sin(angle), 1e-6f);
    EXPECT_NEAR(x.z, 0.0f, 1e-6f);
}

TEST_F(SimulatedControllerTest, ABodyOutsideEveryRoomStaysPut) {
    MakeMesh({BallBody("ball", 0.5f)});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0x4, 0, 1.0f}}), false);
    eSimulatedController* c = Activate(model);
    eRigidBodyState* body = Body(model, 0);
    body->SetLocalToWorld(fixture::At(1.0f, 2.0f, 3.0f));
    body->SetLinearVelocity(mVec3(5.0f, 0.0f, 0.0f));
    body->SetAngularVelocity(mVec3(0.0f, 1.0f, 0.0f));
    for (int i = 0; i < 3; ++i) Step(c, phystest::kDt);
    EXPECT_EQ(body->GetLocalToWorld().position, mVec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(body->GetLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(body->GetAngularVelocity(), mVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(SimulatedControllerTest, TheModelFollowsItsRootBody) {
    // The collider sits 1 above its node: the model stands 1 below the body.
    Collider high = BallBody("ball", 0.5f);
    high.at = {0.0f, 0.0f, 1.0f};
    MakeMesh({high});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0x4, 0, 1.0f}}));
    eSimulatedController* c = Activate(model);
    Body(model, 0)->SetLocalToWorld(fixture::At(5.0f, 6.0f, 7.0f));
    mOCS frame;
    c->PostUpdate(&frame);
    EXPECT_EQ(frame.position, mVec3(5.0f, 6.0f, 6.0f));
}

TEST_F(SimulatedControllerTest, ASimulatedBodyDrivesItsNode) {
    // The ball of a group hangs 1 above node 1: the node stands 1 below wherever the
    // body is. (The members of a group are the nodes a template lists.)
    Collider group = BallBody("group", 0.5f);
    group.typeId = coltest::kConstrainedId;
    group.members = {1};
    Collider ball = BallBody("ball", 0.5f, 1);
    ball.at = {0.0f, 0.0f, 1.0f};
    MakeMesh({group, ball});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "group", 0x4, 0, 1.0f}}));
    const cArray<eNodeControllerInfo>& entries = model->GetModelTemplate()->GetNodeControllers();
    ASSERT_EQ(entries.GetSize(), 1);
    EXPECT_EQ(entries[0].kind, eNodeControllerInfo::kPhysicsController);
    eSimulatedController* c = Activate(model);
    EXPECT_TRUE(c->IsNodeControlActive(0, 0));
    EXPECT_FALSE(c->IsNodeControlActive(1, 0)) << "not the current shape";
    EXPECT_FALSE(c->IsNodeControlActive(0, 1)) << "no such body";

    model->Update(cTimeValue(20), cTimeValue(20));  // the reset's snap: nodes follow their keys
    Body(model, 1)->SetLocalToWorld(fixture::At(3.0f, 4.0f, 6.0f));
    model->Update(cTimeValue(20), cTimeValue(20));
    EXPECT_TRUE(model->IsNodeControllerActive(0));
    EXPECT_EQ(model->GetUpdateState().nodes[1].position, mVec3(3.0f, 4.0f, 5.0f));

    // Without the controller the node follows its key again.
    model->ActivatePhysicsController(false);
    model->Update(cTimeValue(20), cTimeValue(20));
    EXPECT_FALSE(model->IsNodeControllerActive(0));
    EXPECT_EQ(model->GetUpdateState().nodes[1].position, mVec3(0.0f, 0.0f, 0.0f));
}

// --- Continuous collision ---------------------------------------------------------------------------

TEST_F(SimulatedControllerTest, AFastBallStopsBeforeAThinWall) {
    // A 0.1 ball at 100 along x, 1.67 a step, towards a wall 0.05 thick at x = 2.
    coltest::StaticModels statics(*this);
    const float x0 = 2.0f, x1 = 2.05f;
    statics.Add({{{x0, -5, -5}, {x0, -5, 5}, {x0, 5, -5}, 0},
                 {{x0, 5, 5}, {x0, 5, -5}, {x0, -5, 5}, 0},
                 {{x1, -5, -5}, {x1, 5, -5}, {x1, -5, 5}, 0},
                 {{x1, 5, 5}, {x1, -5, 5}, {x1, 5, -5}, 0}});
    MakeMesh({BallBody("ball", 0.1f)});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", 0x4, 0, 1.0f}}));
    model->SetAppliedPhysicsSets(statics.surfaces, statics.masks);
    Body(model, 0)->CacheCollisionMask();
    Body(model, 0)->CacheHardSurface();
    eSimulatedController* c = Activate(model);
    c->EnableGravity(false);
    eRigidBodyState* body = Body(model, 0);
    body->SetLinearVelocity(mVec3(100.0f, 0.0f, 0.0f));
    body->UpdateAABB(false, true);

    bool hit = false;
    for (int i = 0; i < 10; ++i) {
        Step(c, phystest::kDt);
        // The swept sphere is 0.005 smaller than the ball.
        ASSERT_LE(body->GetLocalToWorld().position.x, x0 - 0.1f + 0.005f + 1e-4f) << "step " << i;
        hit = hit || c->GetNumContinuousHits() > 0;
    }
    EXPECT_TRUE(hit);
    EXPECT_LE(body->GetLinearVelocity().x, 0.0f) << "no longer heading into the wall";

    // Without the wall in the way the same move is taken whole.
    body->SetLocalToWorld(fixture::At(-10.0f, 0.0f, 0.0f));
    body->SetLinearVelocity(mVec3(-100.0f, 0.0f, 0.0f));
    Step(c, phystest::kDt);
    EXPECT_NEAR(body->GetLocalToWorld().position.x, -10.0f - 100.0f * phystest::kDt, 1e-4f);
    EXPECT_EQ(c->GetNumContinuousHits(), 0);
}

TEST_F(SimulatedControllerTest, ShortMovesAreSweptOnlyWhenTheConfigAsks) {
    // 0.09 a step, less than the ball's radius, from 1.85 towards the wall at 2: taken
    // whole into the wall unless every move is swept (option 16), which stops the
    // 0.095 sphere at 1.905.
    coltest::StaticModels statics(*this);
    statics.Add({{{2, -5, -5}, {2, -5, 5}, {2, 5, -5}, 0}, {{2, 5, 5}, {2, 5, -5}, {2, -5, 5}, 0}});
    const struct {
        unsigned int options;
        float x;
    } rows[] = {{0x4, 1.94f}, {0x14, 1.905f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.options);
        MakeMesh({BallBody("ball", 0.1f)});
        eDynamicModel* model = Place(SimulatedTemplate({{12, "ball", r.options, 0, 1.0f}}));
        model->SetAppliedPhysicsSets(statics.surfaces, statics.masks);
        Body(model, 0)->CacheCollisionMask();
        eSimulatedController* c = Activate(model);
        c->EnableGravity(false);
        Body(model, 0)->SetLocalToWorld(fixture::At(1.85f, 0.0f, 0.0f));
        Body(model, 0)->SetLinearVelocity(mVec3(0.09f / phystest::kDt, 0.0f, 0.0f));
        Step(c, phystest::kDt);
        EXPECT_NEAR(Body(model, 0)->GetLocalToWorld().position.x, r.x, 1e-4f);
    }
}

// --- Shapes of many bodies ----------------------------------------------------------------------------

TEST_F(SimulatedControllerTest, AConstrainedShapeSkipsEntriesWithoutACollider) {
    Collider group = BallBody("group", 0.5f);
    group.typeId = coltest::kConstrainedId;
    group.members = {1, 9, 2};  // mesh index 9 has no collider
    MakeMesh({group, BallBody("a", 0.5f, 1), BallBody("b", 0.5f, 2)});
    eDynamicModel* model = Place(SimulatedTemplate({{12, "group", 0x4, 0, 1.0f}}));
    eSimulatedController* c = Activate(model);
    ASSERT_EQ(c->GetNumSubObjects(), 2);
    EXPECT_EQ(c->GetState(0)->body, Body(model, 1));
    EXPECT_EQ(c->GetState(1)->body, Body(model, 2));
    EXPECT_EQ(Body(model, 2)->GetSubObjectIndex(), 1);
    EXPECT_EQ(c->GetSubObjectIndex(cName("b")), 1);
    int cursor = -1;
    EXPECT_EQ(c->GetNextRigidBodyNode(&cursor), Body(model, 1));
    EXPECT_EQ(c->GetNextRigidBodyNode(&cursor), Body(model, 2));
    EXPECT_EQ(c->GetNextRigidBodyNode(&cursor), nullptr);
    EXPECT_EQ(cursor, -1);

    // A group whose entries all miss covers nothing and cannot activate.
    group.members = {7, 8};
    MakeMesh({group});
    eDynamicModel* empty = Place(SimulatedTemplate({{12, "group", 0x4, 0, 1.0f}}));
    empty->SetGeomFlagsOnOff(eGeom::kActive, 0);
    EXPECT_FALSE(Controller(empty)->Activate());
    EXPECT_FALSE(Controller(empty)->IsActivated());
}

TEST_F(SimulatedControllerTest, FortyBodiesAndFortyJointsAllIntegrate) {
    // A chain of 40 balls on nodes 1..40, each joined to the next 1 along x: more than
    // a stack copy of 32 holds. Every body moves, and each joint's child is carried
    // onto its parent's anchor.
    constexpr int kBodies = 40;
    Collider group = BallBody("chain", 0.5f);
    group.typeId = coltest::kConstrainedId;
    std::vector<Collider> colliders = {group};
    std::vector<fixture::RecordWriter> joints;
    for (int i = 0; i < kBodies; ++i) {
        colliders.push_back(BallBody("link", 0.5f, i + 1));
        colliders.back().at = {static_cast<float>(i), 0.0f, 0.0f};
        colliders.front().members.push_back(i + 1);
        if (i + 1 < kBodies)
            joints.push_back(Joint(i + 1, i + 2, fixture::IdentityFrame(1.0f, 0.0f, 0.0f), fixture::IdentityFrame()));
    }
    joints.push_back(Joint(1, -1, fixture::IdentityFrame(), fixture::IdentityFrame()));
    MakeMesh(colliders, joints, 3, kBodies + 1);
    eDynamicModel* model = Place(SimulatedTemplate({{12, "chain", 0x4, 0, 1.0f}}));
    eSimulatedController* c = Activate(model);
    ASSERT_EQ(c->GetNumSubObjects(), kBodies);
    ASSERT_EQ(c->GetNumJointOrder(), kBodies);
    EXPECT_TRUE(c->HasJoints());
    EXPECT_TRUE(c->HasJointToWorld());
    // Joints to the world come first (key 0), then by the nearer node.
    EXPECT_EQ(model->GetJointState(c->GetJointOrder(0))->GetBodyB(), -1);
    for (int o = 1; o < kBodies; ++o)
        EXPECT_EQ(model->GetJointState(c->GetJointOrder(o))->GetBodyA(), o) << o;
    // Joined bodies no longer collide with each other.
    EXPECT_EQ(Body(model, 1)->GetSameControllerCollisionBits() & 0x2u, 0u);

    // Every body drifts 0.5 along y in one step, except that the joint pass pulls the
    // chain back onto the world anchor of body 0 and each child onto its parent.
    for (int i = 1; i <= kBodies; ++i) {
        Body(model, i)->SetLinearVelocity(mVec3(static_cast<float>(i) * 0.01f, 0.5f / phystest::kDt, 0.0f));
        Body(model, i)->SetLocalToWorld(fixture::At(static_cast<float>(i - 1), 0.0f, 0.0f));
    }
    c->IntegrateLocalToWorld(phystest::kDt);
    for (int i = 1; i <= kBodies; ++i) {
        const mVec3 p = Body(model, i)->GetIntegratedLocalToWorld().position;
        EXPECT_NEAR(p.x, static_cast<float>(i - 1), 1e-4f) << i;
        EXPECT_NEAR(p.y, 0.0f, 1e-4f) << i;
    }
}

}  // namespace
