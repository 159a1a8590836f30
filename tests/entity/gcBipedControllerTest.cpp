// The biped controller driving a simulated biped body in a physics scene: selection,
// the wake rules, the remote correction as extra body velocity, and the saved-game
// records of bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/cEnumeration.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "entity/gcBipedController.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedBipedController.h"
#include "physics/eDynamicModelTemplate.h"
#include "tests/physics/BipedScene.h"

namespace {

// The basis stays identity, so entities start unrotated and the tests can read forward motion on y
// and sideways error on x.
mOCS Standing(float x, float y, float z) {
    mOCS f = mOCS::Identity();
    f.position = mVec3(x, y, z);
    return f;
}

// SetUp builds a one-sphere biped model and an entity template with a single controller template.
// Tests instance it with Make and step it with Frame or with direct Move calls. Entities handed
// out by Make belong to the fixture, so a test must not delete them.
class gcBipedControllerTest : public scenetest::BipedSceneTest {
protected:
    void SetUp() override {
        BipedSceneTest::SetUp();
        Floor();
        // One sphere on the root of two nodes, so that a clip can move the root.
        modeltest::Collider sphere{"biped", 0, -1};
        // Mass and inverse mass are separate fields, so they have to be kept reciprocal by hand;
        // here both are 1.
        sphere.mass = 1.0f;
        sphere.invMass = 1.0f;
        sphere.linearAir = 1.0f;
        sphere.angularAir = 1.0f;
        sphere.containedRadius = 0.5f;
        MakeMesh({sphere}, {}, 1, 2);
        fixture::BipedConfigData config;
        config.base.name = "biped";
        fixture::BipedTemplateData tmpl;
        tmpl.base.base.configs = {fixture::BipedConfigRecord(config)};
        // The replication test depends on these three values: a mask equal to its template value
        // comes back as the template's, so changing one here changes what that test expects.
        tmpl.base.base.hitMask = 0x1;
        tmpl.base.base.ignoreMask = 0;
        tmpl.base.base.contactReportMask = 0x1;
        modelTemplate = MakeTemplate({fixture::BipedTemplateRecord(tmpl)});
        modelTemplate->SetGUID(cGUID(0x7E77, 2));
        cManager::Add(modelTemplate);
        Clip(1, 0.0f, true, 600, 1);
        walk = Animation(1, 1);

        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0x7E77, 1));
        cManager::Add(t);
        // The template is assembled in code and not read from a file, so its loaded flag is set by
        // hand, as it is for the enumeration below.
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 16;
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        // The controller template's name is a pair of an enumeration and the handle of one of its
        // entries, so an enumeration with a single entry has to exist before the controller
        // template is named.
        names = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
        names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        names->SetGUID(cGUID(0x7E77, 3));
        cManager::Add(names);
        names->SetFlags(cObject::kLoaded);
        auto* c = static_cast<gcBipedControllerTemplate*>(gcBipedControllerTemplate::New(&pool, t));
        c->m_name = gcEnumEntryPair(names, names->GetEntry(0)->GetHandle());
        // This is the only controller template in the list, which makes it index 0, the index Make
        // passes to SetPrimaryController.
        t->m_controllerTemplates.Add(c);
    }
    // Entities go first because they still refer to the template t and its names. Each model
    // leaves the physics world before its entity is deleted, and the base scene is torn down last,
    // after everything that was placed in it.
    void TearDown() override {
        for (gcEntity* e : entities) {
            e->GetModel().RemoveFromWorld();
            delete e;
        }
        delete t;
        delete names;
        BipedSceneTest::TearDown();
    }
    // A biped entity standing in the scene with its body current and active.
    gcEntity* Make(const mOCS& at) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        // The template has to be set before Reset, and Reset has to run before controller 0 can be
        // selected.
        e->SetTemplate(t);
        e->Reset(&pool, true);
        Place(&e->GetModel(), at);
        e->GetModel().SetGeomFlagsOnOff(eGeom::kActive, 0);
        e->SetPrimaryController(0);
        // Biped fetches the primary controller, so this call works only after the selection on the
        // line above it.
        Biped(e)->ActivatePhysicsController(true);
        entities.push_back(e);
        return e;
    }
    // The result is whatever controller is primary at the moment of the call. A test that
    // deselects the controller must keep the pointer it fetched earlier, as the selection test
    // does.
    static gcBipedController* Biped(gcEntity* e) { return e->GetPrimaryController<gcBipedController>(); }
    static eSimulatedBipedController* Body(gcEntity* e) { return Biped(e)->GetSimulatedBiped(); }
    // One frame of the entity pass around the physics step.
    void Frame(gcEntity* e) {
        // The order matters: Move turns animation and corrections into velocities for the body,
        // Update steps the scene with them, and PostPhysicsMove takes the outcome back to the
        // entity. The step of 10 is a 60th of a second, so 60 frames make one second.
        Biped(e)->Move(10);
        Update(10);
        // PostPhysicsMove requires somewhere to report to, but the frame has no use for the
        // answer.
        bool done = false;
        Biped(e)->PostPhysicsMove(10, &done);
    }

    eDynamicModelTemplate* modelTemplate = nullptr;
    eAnimation* walk = nullptr;
    gcEntityTemplate* t = nullptr;
    cEnumeration* names = nullptr;
    std::vector<gcEntity*> entities;
};

TEST_F(gcBipedControllerTest, SelectionAttachesTheBodyAndDeselectionLetsItGo) {
    gcEntity* e = Make(Standing(0, 0, 0.5f));
    gcBipedController* b = Biped(e);
    ASSERT_NE(Body(e), nullptr);
    EXPECT_TRUE(b->IsPhysicsBased());
    EXPECT_TRUE(b->IsGravityEnabled());
    EXPECT_TRUE(b->EnableUpMotion(true));
    EXPECT_TRUE(b->IsUpMotionEnabled());
    // Index -1 selects no controller. The controller object itself lives on, so b can still be
    // asked about its state, and it must answer without a body.
    e->SetPrimaryController(-1);
    EXPECT_FALSE(b->IsPhysicsBased());
    EXPECT_EQ(e->GetModel().GetCurrentPhysicsController(), nullptr);
    EXPECT_FALSE(b->IsUpMotionEnabled()) << "no body: false";
}

TEST_F(gcBipedControllerTest, StandingStillDoesNotWakeTheBodyAndWalkingDoes) {
    gcEntity* e = Make(Standing(0, 0, 0.5f));
    // One simulated second lets the body settle on the floor, so that the ground contact checked
    // next exists.
    for (int i = 0; i < 60; ++i) Frame(e);
    eSimulatedBipedController* body = Body(e);
    ASSERT_TRUE(body->IsOnGround());
    EXPECT_EQ(body->GetGroundContact().body, nullptr) << "the floor is static";
    // Sleep is forced here so that the next Move is the only thing that could wake the body. With
    // no animation playing it has no motion to pass on and must leave the body asleep.
    body->SetSleepState(true, true);
    Biped(e)->Move(10);
    EXPECT_TRUE(body->IsSleeping());

    // The clip supplies root motion, so the same Move call that left the body asleep a moment ago
    // now has to wake it and set a desired velocity of 0.5 * 60 = 30.
    ASSERT_TRUE(e->GetModel().PlayAnimation(0, walk, 0.0f));
    Biped(e)->Move(10);
    EXPECT_FALSE(body->IsSleeping());
    // Half a unit in a 60th of a second, along the entity's forward axis.
    EXPECT_NEAR(body->GetDesiredVelocity().y, 30.0f, 1e-3f);
    EXPECT_NEAR(body->GetDesiredVelocity().x, 0.0f, 1e-4f);
}

// The peer stands at x = 3 and the receiver at x = 0, so reading the peer's movement leaves an
// error of 3 units. Split over three moves that is 1 unit per move, or 1 * 60 = 60 units per
// second of extra velocity.
TEST_F(gcBipedControllerTest, ARemoteErrorBecomesExtraBodyVelocityOverThreeMoves) {
    gcEntity* peer = Make(Standing(3, 0, 0.5f));
    gcEntity* e = Make(Standing(0, 0, 0.5f));
    // The receiver has to count as remotely controlled for the incoming place to be treated as a
    // correction to work off.
    e->SetLocallyControlled(false);
    uint8_t bytes[128] = {};
    cOutStream out(bytes, sizeof bytes, false);
    // Writer and reader must agree on precision, because the stream is read back with the same
    // setting; the reader gets the matching call below.
    out.SetFullPrecision(false);
    peer->GetPrimaryController()->WriteMovement(out, false, true, false);
    cInStream in(bytes, out.NumBytesWritten());
    in.SetFullPrecision(false);
    e->GetPrimaryController()->ReadMovement(in, false, true, false);
    gcEntityControllerCommonState& s = *e->GetCommonControllerState();
    ASSERT_EQ(s.correctionSteps, 3);
    // The state is fetched once and watched across the moves. No physics step runs in between, so
    // the extra velocity piles up, and the loop compares the change per move and not the total.
    const eRigidBodyState* body = Body(e)->GetState(0)->body;
    for (float left : {2.0f, 1.0f, 0.0f}) {
        const float before = body->GetErrorLinearVelocity().x;
        Biped(e)->Move(10);
        // One unit in a 60th of a second.
        EXPECT_NEAR(body->GetErrorLinearVelocity().x - before, 60.0f, 1e-3f);
        EXPECT_NEAR(s.remoteCorrection.x, left, 1e-4f);
    }
    EXPECT_EQ(s.correctionSteps, 0);
    // With no correction steps left, a fourth move must add nothing, hence the exact comparison.
    const float before = body->GetErrorLinearVelocity().x;
    Biped(e)->Move(10);
    EXPECT_EQ(body->GetErrorLinearVelocity().x, before);
}

// A desired heading of 90 degrees is overwritten after the step by the heading the body really
// has. Once local turning is enabled, a desired heading of 120 survives the same call.
TEST_F(gcBipedControllerTest, AfterTheStepTheDesiredHeadingIsTheBodysUnlessTurningLocally) {
    gcEntity* e = Make(Standing(0, 0, 0.5f));
    gcEntityControllerCommonState& s = *e->GetCommonControllerState();
    s.desiredWorldHPR = mVec3(90.0f, 0.0f, 0.0f);
    Frame(e);
    EXPECT_NEAR(s.desiredWorldHPR.x, e->GetLocalToWorld().basis.GetH(), 1e-4f);
    s.EnableDesiredLocalHPR(true);
    s.desiredWorldHPR = mVec3(120.0f, 0.0f, 0.0f);
    bool done = false;
    // PostPhysicsMove is called alone, without Move or a physics step, so nothing else can account
    // for the heading staying at 120.
    Biped(e)->PostPhysicsMove(10, &done);
    EXPECT_EQ(s.desiredWorldHPR.x, 120.0f);
}

TEST_F(gcBipedControllerTest, ReplicationCarriesMasksThatDifferFromTheTemplateAndSavedGravity) {
    gcEntity* a = Make(Standing(0, 0, 0.5f));
    gcEntity* b = Make(Standing(4, 0, 0.5f));
    Body(a)->SetHitMask(0x7);
    Body(a)->SetWallWalkMask(0x30);
    Body(a)->SetGravityResetTimer(0.25f);
    Biped(a)->m_gravityDirection[0] = 15.0f;
    // The receiver's ignore mask is spoiled beforehand. The sender's equals the template's 0, so
    // the receiver must fall back to 0, which shows that reading resets a mask and does not merely
    // leave it alone.
    Body(b)->SetIgnoreMask(0x8);
    std::vector<uint8_t> bytes(256);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    // The same Replicate call both saves and loads; the mode given to the visitor decides the
    // direction.
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    Biped(a)->Replicate(&w);
    cInStream in(bytes.data(), out.NumBytesWritten());
    gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
    r.SetMemCardStream(&in);
    Biped(b)->Replicate(&r);
    EXPECT_EQ(Body(b)->GetHitMask(), 0x7u);
    EXPECT_EQ(Body(b)->GetIgnoreMask(), 0u) << "equal to the template's: the template's value";
    EXPECT_EQ(Body(b)->GetWallWalkMask(), 0x30u);
    EXPECT_EQ(Body(b)->GetContactReportMask(), 0x1u);
    EXPECT_EQ(Biped(b)->m_gravityDirection[0], 15.0f);
    EXPECT_EQ(Body(b)->GetGravityResetTimer(), 0.25f);
}

TEST_F(gcBipedControllerTest, BodyRecordsBeyondTheControllersBodiesAreReadAndDropped) {
    eSimulatedController* c = ControllerOf(HingeChain(mVec3(0, 0, 5), 2));
    ASSERT_NE(c, nullptr);
    const int bodies = c->GetNumSubObjects();
    ASSERT_GE(bodies, 2);
    // There must be fewer bodies than the 10 records written, or no record would be left over to
    // drop.
    ASSERT_LT(bodies, 10);
    std::vector<uint8_t> bytes(4096);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    // A record is a flag, a frame, linear and angular velocity and a closing flag. Values derive
    // from the index, so record 2 has position x = 20 and linear x = 2, and a record applied to
    // the wrong body shows up.
    for (int i = 0; i < 10; ++i) {
        out.Write(true);
        Standing(10.0f * i, 0, 5).Write(out, 0, 0, 0, 0, false);
        const float linear[3] = {static_cast<float>(i), 0, 0}, angular[3] = {0, 0, static_cast<float>(i)};
        out.Write(3, linear, false);
        out.Write(3, angular, false);
        out.Write(true);
    }
    // This marker follows the last record. If the reader stopped at the last body, or left part of
    // a surplus record unread, the 8 bits read back would come from the wrong place.
    out.Write(0x5A, 8, false);
    cInStream in(bytes.data(), out.NumBytesWritten());
    ASSERT_TRUE(gcEntityController::ReadBodyRecords(in, c, 10));
    int marker = 0;
    in.Read(marker, 8, false);
    EXPECT_EQ(marker, 0x5A) << "every record was read";
    for (int i = 0; i < bodies; ++i) {
        // Slots without a valid state took nothing from their record, so there is nothing to
        // compare.
        if (!c->GetState(i) || !c->GetState(i)->IsValid()) continue;
        const eRigidBodyState* b = c->GetState(i)->body;
        EXPECT_EQ(b->GetLocalToWorld().position, mVec3(10.0f * i, 0, 5));
        EXPECT_EQ(b->GetLinearVelocity(), mVec3(static_cast<float>(i), 0, 0));
        EXPECT_TRUE(b->GetFlag(eRigidBodyState::kHasBeenAwake));
    }
    // A short stream stops without going past its end.
    for (int cut = 0; cut < out.NumBytesWritten(); cut += 7) {
        cInStream shortIn(bytes.data(), cut);
        // The result is ignored on purpose: a cut stream may be refused or partly applied, and
        // only the end of the data must be respected.
        gcEntityController::ReadBodyRecords(shortIn, c, 10);
    }
}

TEST_F(gcBipedControllerTest, TheSavedGameFormRestoresPlaceDesiresAndSwitches) {
    gcEntity* a = Make(Standing(4, 5, 0.5f));
    gcEntityControllerCommonState& sa = *a->GetCommonControllerState();
    sa.desiredSpeedScale = 0.5f;
    sa.desiredMotionDir[0] = 30.0f;
    sa.desiredWorldHPR = mVec3(-45.0f, 0.0f, 0.0f);
    Biped(a)->EnableUpMotion(true);
    std::vector<uint8_t> bytes(1024);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    // The switches select the saved-game form, the opposite of the network form used in the
    // correction test. The read below has to pass the same three values, or the fields would not
    // line up.
    a->GetPrimaryController()->WriteMovement(out, true, false, true);
    out.Write(0x5A, 8, false);

    // The second entity starts at another place with default desires, so the matching values below
    // can only come from the stream.
    gcEntity* b = Make(Standing(-4, 0, 0.5f));
    cInStream in(bytes.data(), out.NumBytesWritten());
    b->GetPrimaryController()->ReadMovement(in, true, false, true);
    int marker = 0;
    in.Read(marker, 8, false);
    EXPECT_EQ(marker, 0x5A);
    const gcEntityControllerCommonState& sb = *b->GetCommonControllerState();
    EXPECT_EQ(b->GetLocalToWorld().position, mVec3(4, 5, 0.5f));
    EXPECT_EQ(sb.desiredSpeedScale, 0.5f);
    EXPECT_EQ(sb.desiredMotionDir[0], 30.0f);
    EXPECT_EQ(sb.desiredWorldHPR.x, -45.0f);
    EXPECT_TRUE(Biped(b)->IsUpMotionEnabled());
    // The physics body must move along with the entity; otherwise the next step would pull the
    // entity back to where the body was left.
    EXPECT_EQ(Body(b)->GetState(0)->body->GetLocalToWorld().position,
              Body(a)->GetState(0)->body->GetLocalToWorld().position);

    // Truncated or bit-flipped saves stop cleanly.
    const int n = out.NumBytesWritten();
    for (int cut = 0; cut < n; cut += 3) {
        cInStream shortIn(bytes.data(), cut);
        b->GetPrimaryController()->ReadMovement(shortIn, true, false, true);
    }
    // Stepping by 5 bits reaches all eight positions within a byte over time: 0 and 5 in byte 0,
    // then 2 and 7 in byte 1, then 4 in byte 2.
    for (int bit = 0; bit < n * 8; bit += 5) {
        // A fresh copy per pass keeps the damage to a single bit. The entity is not renewed, so
        // whatever an earlier read left in it carries over.
        std::vector<uint8_t> flipped = bytes;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        cInStream flippedIn(flipped.data(), n);
        b->GetPrimaryController()->ReadMovement(flippedIn, true, false, true);
        // A flipped exponent bit can turn a stored coordinate into infinity or NaN, which must not
        // reach the entity's place.
        EXPECT_TRUE(std::isfinite(b->GetLocalToWorld().position.x)) << "bit " << bit;
    }
}

// A biped of two shapes: the second travels in the network stream and in the saved
// game's, and the fields after it still arrive.
TEST_F(gcBipedControllerTest, TheCurrentShapeTravelsInBothStreams) {
    fixture::BipedConfigData config;
    config.base.name = "biped";
    fixture::BipedTemplateData tmpl;
    // Both shapes use the same configuration, so only the shape index tells them apart.
    tmpl.base.base.configs = {fixture::BipedConfigRecord(config), fixture::BipedConfigRecord(config)};
    tmpl.base.base.hitMask = 0x1;
    tmpl.base.base.contactReportMask = 0x1;
    eDynamicModelTemplate* twoShapes = MakeTemplate({fixture::BipedTemplateRecord(tmpl)});
    twoShapes->SetGUID(cGUID(0x7E77, 4));
    cManager::Add(twoShapes);
    // The swap has to come before Make, since entities take their model from the template when
    // they are reset.
    t->m_geomTemplate = cHandleT<eGeomTemplate>(twoShapes);
    gcEntity* a = Make(Standing(4, 5, 0.5f));
    ASSERT_TRUE(Body(a)->ChangeShape(1, mVec3(0.0f, 0.0f, 0.0f), false));
    a->GetCommonControllerState()->desiredSpeedScale = 0.5f;
    for (const bool memoryCard : {false, true}) {
        SCOPED_TRACE(memoryCard ? "saved game" : "network");
        // Each pass needs a new receiver that is still on shape 0; one reused from the network
        // pass would already be on shape 1.
        gcEntity* b = Make(Standing(-4, 0, 0.5f));
        ASSERT_EQ(Body(b)->GetCurrentShape(), 0);
        std::vector<uint8_t> bytes(1024);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        out.SetFullPrecision(memoryCard);
        // The network switch is the inverse of the saved-game switch, so exactly one form is
        // written per pass.
        a->GetPrimaryController()->WriteMovement(out, memoryCard, !memoryCard, true);
        out.Write(0x5A, 8, false);
        cInStream in(bytes.data(), out.NumBytesWritten());
        in.SetFullPrecision(memoryCard);
        b->GetPrimaryController()->ReadMovement(in, memoryCard, !memoryCard, true);
        int marker = 0;
        in.Read(marker, 8, false);
        EXPECT_EQ(marker, 0x5A);
        EXPECT_EQ(Body(b)->GetCurrentShape(), 1);
        EXPECT_EQ(b->GetCommonControllerState()->desiredSpeedScale, 0.5f);
    }
}

// A saved movement whose frame has a basis that is no rotation (a flat or a skewed
// one) applies nothing: neither the place nor the desires that follow it.
TEST_F(gcBipedControllerTest, ASavedFrameThatIsNoRotationIsRefused) {
    gcEntity* b = Make(Standing(-4, 0, 0.5f));
    mOCS flat = Standing(4, 5, 0.5f), skewed = flat;
    flat.basis.X = mVec3(0.0f, 0.0f, 0.0f);
    // This X axis has a squared length of 2 and a dot product of 1 with the untouched Y axis, so
    // it is neither of unit length nor perpendicular.
    skewed.basis.X = mVec3(1.0f, 1.0f, 0.0f);
    const mOCS* frames[] = {&flat, &skewed};
    for (const mOCS* f : frames) {
        SCOPED_TRACE(f == &flat ? "flat" : "skewed");
        b->GetCommonControllerState()->desiredSpeedScale = 0.25f;
        std::vector<uint8_t> bytes(256);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        f->Write(out, 0, 0, 0, 0, false);
        // The record is written by hand in the order ReadMovement takes the saved-game form. A
        // change to that order has to be repeated here. The speed scale of 0.5 differs from the
        // 0.25 set above, so applying it would be noticed.
        const float scales[2] = {0.5f, 1.0f}, motion[2] = {0.0f, 0.0f}, hpr[3] = {0.0f, 0.0f, 0.0f};
        out.Write(2, scales, true);
        out.Write(2, motion, true);
        out.Write(3, hpr, true);
        out.Write(false);  // local rotation
        out.Write(true);   // gravity
        out.Write(false);  // up motion
        out.Write(0, 4, false);
        out.Write(static_cast<unsigned char>(0), 6, false);
        out.Write(false);  // sleeping
        cInStream in(bytes.data(), out.NumBytesWritten());
        b->GetPrimaryController()->ReadMovement(in, true, false, true);
        // Both frames are tried on the same entity, so a refusal has to leave it exactly where it
        // started for the second pass to hold as well.
        EXPECT_EQ(b->GetLocalToWorld().position, mVec3(-4, 0, 0.5f));
        EXPECT_EQ(b->GetCommonControllerState()->desiredSpeedScale, 0.25f);
        const mOCS& body = Body(b)->GetState(0)->body->GetLocalToWorld();
        EXPECT_NEAR(body.position.x, -4.0f, 1e-4f);
        // The body's basis is checked too: X must still have unit length and stand at a right
        // angle to Y, which neither bad frame would give.
        EXPECT_NEAR(body.basis.X.LengthSquared(), 1.0f, 1e-4f);
        EXPECT_NEAR(body.basis.X.Dot(body.basis.Y), 0.0f, 1e-4f);
    }
}

}  // namespace
