// Partial controllers on an entity whose model has one look-at chain (node 1), one
// IK chain (node 2) and one secondary animation controller: activation, targets,
// blend rates, directly set angles, the animation layer, replication and blocks.
#include <gtest/gtest.h>

#include <vector>

#include "core/cEnumeration.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityAttack.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcIkController.h"
#include "entity/gcLookAtController.h"
#include "entity/gcPartialBodyController.h"
#include "entity/gcReplicationVisitor.h"
#include "navigation/ePoint.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eMesh.h"
#include "tests/entity/PartialModel.h"

namespace {

// Drives partial controllers through activation, targeting, updates and saved-game copies, and
// checks what arrives in the entity's model. A test first adds partial templates to the entity
// template and then makes entities, because the reset inside Make is what gives an entity its
// controllers. Calls on a controller set its wishes, its Update hands them to the model, and Step
// lets the model act on them. Copy writes one controller to a buffer and reads it into another.
// The last tests read template blocks of several versions directly, without an entity.
constexpr float kAngleTol = 1e-3f;

// Counts the hooks of activation so that a second activation shows.
class gcPcCountingPartial : public gcPartialEntityController {
    cDECLARE_TYPE(gcPcCountingPartial)
    explicit gcPcCountingPartial(cBase* owner) : gcPartialEntityController(owner) {}
    void OnActivated(cTimeValue) override { ++activated; }
    void OnDeactivated(cTimeValue) override { ++deactivated; }
    int activated = 0;
    int deactivated = 0;
};
// GetInstanceType links the pair: an entity whose template lists this class gets a
// gcPcCountingPartial, which the tests then find by index.
class gcPcCountingTemplate : public gcPartialEntityControllerTemplate {
    cDECLARE_TYPE(gcPcCountingTemplate)
    explicit gcPcCountingTemplate(cBase* owner) : gcPartialEntityControllerTemplate(owner) {}
    const cType* GetInstanceType() const override { return gcPcCountingPartial::Type(); }
};

}  // namespace

cDEFINE_TYPE(gcPcCountingPartial, gcPartialEntityController, 0x7E770001u, "Test Counting Partial", nullptr, nullptr,
             4, 0);
cDEFINE_TYPE(gcPcCountingTemplate, gcPartialEntityControllerTemplate, 0x7E770002u, "Test Counting Partial Template",
             nullptr, nullptr, 4, 0);

namespace {

// Holds one model template and one entity template for a test, plus the entities it makes. The
// partial templates differ from test to test and are added by the test itself.
class gcPartialControllerTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        Mesh(partialtest::Mesh());
        fixture::LookAtTemplateData look;
        // Limits of -180 to 180 degrees leave room for the angles used below, the largest being
        // 50, so no expected value depends on a limit.
        look.heading[0] = look.pitch[0] = look.roll[0] = -180.0f;
        look.heading[1] = look.pitch[1] = look.roll[1] = 180.0f;
        const fixture::DynamicModelTemplateData d = partialtest::Template(look, 1);
        bool ok = false;
        // The model template is written as a block and read back instead of being filled by hand,
        // so its chains and controllers come from the same reader the engine type uses.
        modelTemplate = ReadBlock<eDynamicModelTemplate>(
            [&](fixture::DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok);
        ASSERT_TRUE(ok);
        modelTemplate->SetGUID(cGUID(0x7E77, 2));
        cManager::Add(modelTemplate);

        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0x7E77, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 16;
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
    }
    void TearDown() override {
        // Entities go before the template they were built from. A test that deletes an entity
        // early has to take it out of this vector as well, or it would be deleted twice here.
        for (gcEntity* e : entities) delete e;
        delete t;
    }

    // A partial template of the class with the model index (or layer).
    template <typename Template>
    Template* AddPartial() {
        // The entity template is passed as the owner. Call this before Make: an entity that
        // already exists does not show a template change until it is reset.
        auto* p = static_cast<Template*>(Template::New(&pool, t));
        t->m_partialControllerTemplates.Add(p);
        return p;
    }
    gcEntity* Make(const mOCS& at = mOCS::Identity()) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        // Registered, so that handles find it.
        e->SetGUID(cGUID(0x7E780000u + ++guids, 0x55));  // keys (a ^ b) of their own
        cManager::Add(e);
        e->SetFlags(cObject::kLoaded);
        e->SetTemplate(t);
        e->SetLocalToWorld(at);
        // The reset comes last because it builds the partial controllers from the template and the
        // model set up above.
        e->Reset(&pool, true);
        entities.push_back(e);
        return e;
    }
    template <typename T>
    static T* Partial(gcEntity* e, int i = 0) {
        // Gives null when the controller at the index is of another class, so asking for the wrong
        // type shows up as a null pointer and not as a bad cast.
        return dcast<T*>(e->GetPartialControllerAt(i));
    }
    // One model update of the entity, as its final update runs it.
    static void Step(gcEntity* e, int ticks = 20) { e->GetModel().Update(cTimeValue(ticks), cTimeValue(ticks)); }

    // A saved-game pass from one controller into another.
    template <typename T>
    static void Copy(T* from, T* to) {
        uint8_t buffer[512] = {};
        cOutStream out(buffer, sizeof buffer, false);
        gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
        w.SetMemCardStream(&out);
        from->Replicate(&w);
        ASSERT_FALSE(out.IsOverflow());
        // The reader is limited to the bytes really written, not to the 512 of the buffer. A
        // controller that reads more than it wrote therefore underflows, and the check at the end
        // catches a mismatch between the two directions.
        cInStream in(buffer, out.NumBytesWritten());
        gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
        r.SetMemCardStream(&in);
        to->Replicate(&r);
        EXPECT_FALSE(in.IsUnderflow());
    }

    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    std::vector<gcEntity*> entities;
    uint32_t guids = 0;
};

// --- Base ------------------------------------------------------------------------------------

TEST_F(gcPartialControllerTest, ActivatingTwiceRunsTheHookOnceAndRemoteActivityFollowsTheBit) {
    AddPartial<gcPcCountingTemplate>();
    gcEntity* e = Make();
    auto* p = Partial<gcPcCountingPartial>(e);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->IsActive()) << "made inactive";
    p->Activate(true, 60);
    p->Activate(true, 60);
    EXPECT_EQ(p->activated, 1);
    p->Activate(false, 60);
    p->Activate(false, 60);
    EXPECT_EQ(p->deactivated, 1);
    // Leaves the controller active again, so that the first copy below carries a set bit and the
    // second, after the deactivation, a cleared one.
    p->Activate(true, 60);

    gcEntity* remote = Make();
    remote->SetLocallyControlled(false);
    auto* r = Partial<gcPcCountingPartial>(remote);
    EXPECT_EQ(r->Send(static_cast<gcStateMessages::gcSystemMessage>(10), gcEventParams(), gcEventStackData()), 0.0f);
    // The casts make Copy work on the base class for both sides, since it takes one type for
    // source and target.
    Copy(static_cast<gcPartialEntityController*>(p), static_cast<gcPartialEntityController*>(r));
    EXPECT_TRUE(r->IsActive()) << "the replicated bit";
    // Reading the bit runs the activation hook on the remote side too, once, just as a local
    // Activate would.
    EXPECT_EQ(r->activated, 1);
    p->Activate(false, 0);
    Copy(static_cast<gcPartialEntityController*>(p), static_cast<gcPartialEntityController*>(r));
    EXPECT_FALSE(r->IsActive());
}

// --- IK --------------------------------------------------------------------------------------

TEST_F(gcPartialControllerTest, BlendTimesGiveRatesPerTick) {
    // There are 600 ticks in a second and the rate is one over the blend's ticks: 0.5 s is 300
    // ticks, so 1/300 per tick. Zero and negative times cannot be divided that way and give 10000,
    // which completes a blend within a single tick.
    const struct {
        float seconds;
        float rate;
    } cases[] = {{0.0f, 10000.0f}, {-2.0f, 10000.0f}, {1.0f, 1.0f / 600.0f}, {0.5f, 1.0f / 300.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(gcIkController::RateFor(c.seconds), c.rate) << c.seconds;

    AddPartial<gcIkControllerTemplate>()->m_nController = 0;
    gcEntity* e = Make();
    auto* ik = Partial<gcIkController>(e);
    // 600 ticks are stored as 1.0 second. The second call would give 60 / 600 = 0.1, so a stored
    // value still at 1.0 shows that it was ignored.
    ik->Activate(true, cTimeValue(600));
    EXPECT_FLOAT_EQ(ik->m_fBlendInTime, 1.0f);
    ik->Activate(true, cTimeValue(60));
    EXPECT_FLOAT_EQ(ik->m_fBlendInTime, 1.0f) << "an active controller keeps its blend";
    EXPECT_TRUE(e->GetModel().GetIkController(0).IsEnabled());
    ik->TargetOCS(modeltest::Translation(1, 2, 3), gcIkTarget::kModePosition);
    ik->Update(20);
    // The stored second turns up in the model as 1/600 per tick after the update. No blend-out was
    // asked for, so that side has the rate of a zero time.
    EXPECT_FLOAT_EQ(e->GetModel().GetIkController(0).blendInRate, 1.0f / 600.0f);
    EXPECT_FLOAT_EQ(e->GetModel().GetIkController(0).blendOutRate, 10000.0f);
}

TEST_F(gcPartialControllerTest, RetargetingTheSameNodeHandsTheTargetOnOnce) {
    AddPartial<gcIkControllerTemplate>()->m_nController = 0;
    gcEntity* e = Make(modeltest::Translation(5, 0, 0));
    gcEntity* other = Make(modeltest::Translation(0, 7, 0));
    // Both models run once before any targeting, so that node positions are worked out from where
    // the entities stand.
    Step(e);
    Step(other);
    auto* ik = Partial<gcIkController>(e);
    ik->Activate(true, 0);
    const eModelIkController& model = e->GetModel().GetIkController(0);
    // The same target is set again in all three frames, as game code calling it every frame would
    // do. If an unchanged target were handed on each time, the count would climb to 3 and the
    // blend would keep starting over.
    for (int frame = 0; frame < 3; ++frame) {
        ik->TargetEntityNode(cHandleT<gcEntity>(other), cName("n2"), gcIkTarget::kModeOrientation);
        ik->Update(20);
        EXPECT_EQ(model.GetNumStates(), 1) << "a new state only for the first, changed target; frame " << frame;
    }
    ASSERT_NE(model.GetCurrentState(), nullptr);
    // The other entity stands at (0, 7, 0) and its node 2 sits 2 up, which makes (0, 7, 2) in
    // world space.
    EXPECT_EQ(model.GetCurrentState()->target.position, mVec3(0, 7, 2)) << "node 2 of the other entity";
    EXPECT_EQ(model.GetCurrentState()->mode, eModelIkState::kAim) << "mode 3 goes as bit 4";
    EXPECT_EQ(model.GetCurrentState()->followedNode, -1) << "another entity's node is not followed";

    ik->TargetEntityNode(cHandleT<gcEntity>(e), cName("n2"), gcIkTarget::kModePosition);
    ik->Update(20);
    EXPECT_EQ(model.GetNumStates(), 2);
    EXPECT_EQ(model.GetCurrentState()->followedNode, 2) << "its own node is followed";

    // A target entity that goes leaves the last target with the model.
    ik->TargetEntityNode(cHandleT<gcEntity>(other), cName("n1"), gcIkTarget::kModePosition);
    delete other;
    // The other entity was made second, so it is at index 1. It has to leave the list before
    // TearDown deletes what remains.
    entities.erase(entities.begin() + 1);
    ik->Update(20);
    EXPECT_EQ(model.GetNumStates(), 2);
    // The new target was set but its entity was gone before the update, so it never became the
    // last target. Node 2 is still the one on the entity itself; node 1 would mean the lost target
    // had been taken over.
    EXPECT_EQ(ik->GetLastTarget().node, 2);
}

TEST_F(gcPartialControllerTest, AnIkIndexTheModelLacksMakesActivationDoNothing) {
    // The model has a single IK chain, index 0. The values try one below it, the first one past it
    // and one far outside.
    for (int index : {-1, 1, 100}) {
        // The list is emptied for each index, so that the controller fetched at position 0 is the
        // one with the index under test.
        t->m_partialControllerTemplates.RemoveAll();
        AddPartial<gcIkControllerTemplate>()->m_nController = static_cast<int8_t>(index);
        gcEntity* e = Make();
        auto* ik = Partial<gcIkController>(e);
        EXPECT_FALSE(ik->IsValid()) << index;
        ik->Activate(true, 600);
        // With a valid index the 600 ticks would have been stored as 1.0; zero shows that
        // activation stopped before touching the blend.
        EXPECT_EQ(ik->m_fBlendInTime, 0.0f) << index;
        EXPECT_FALSE(e->GetModel().GetIkController(0).IsEnabled()) << index;
        ik->TargetOCS(mOCS::Identity(), gcIkTarget::kModePosition);
        ik->Update(20);
        EXPECT_EQ(e->GetModel().GetIkController(0).GetNumStates(), 0) << index;
    }
}

TEST_F(gcPartialControllerTest, IkStateTravelsAndAStrangeNodeComesBackAsTheRoot) {
    AddPartial<gcIkControllerTemplate>()->m_nController = 0;
    gcEntity* e = Make();
    gcEntity* copy = Make();
    auto* ik = Partial<gcIkController>(e);
    ik->Activate(true, 300);
    ik->TargetEntityNode(cHandleT<gcEntity>(e), cName("n2"), gcIkTarget::kModePosition);
    // The update turns the node target into the last target. The transform set below is not
    // followed by an update, so the controller holds two different targets, and the copy can be
    // checked for mixing them up.
    ik->Update(20);
    // Whole numbers and quarters survive the 14.11 and 9.2 forms exactly.
    mOCS fixed = modeltest::Translation(1.5f, -2.25f, 3.0f);
    fixed.basis.SetHPR(90.0f, 0.0f, 0.0f);
    ik->TargetOCS(fixed, gcIkTarget::kModeBoth);
    ik->m_lastTarget.node = 200;  // as a damaged stream could carry it
    auto* into = Partial<gcIkController>(copy);
    Copy(ik, into);
    EXPECT_TRUE(into->IsActive());
    EXPECT_FLOAT_EQ(into->m_fBlendInTime, 0.5f);
    EXPECT_EQ(into->GetTarget().kind, gcIkTarget::kTransform);
    EXPECT_EQ(into->GetTarget().mode, gcIkTarget::kModeBoth);
    EXPECT_EQ(into->GetTarget().transform.position, mVec3(1.5f, -2.25f, 3.0f));
    // The heading is worked back out of a rotation basis, so it is compared within a tolerance,
    // unlike the position.
    EXPECT_NEAR(into->GetTarget().transform.basis.GetH(), 90.0f, kAngleTol);
    EXPECT_EQ(into->GetLastTarget().kind, gcIkTarget::kEntityNode);
    EXPECT_EQ(into->GetLastTarget().entity.Get(), e);
    EXPECT_EQ(into->GetLastTarget().node, -1) << "a node the model lacks reads as the root";
}

// --- Look-at ---------------------------------------------------------------------------------

TEST_F(gcPartialControllerTest, ALookAtWhoseEntityGoesTurnsBackToZeroInLocalSpace) {
    AddPartial<gcLookAtControllerTemplate>()->m_nController = 0;
    gcEntity* e = Make();
    gcEntity* other = Make(modeltest::Translation(-10, 0, 0));
    auto* look = Partial<gcLookAtController>(e);
    look->Activate(true, 0);
    // These angles are there to be forgotten. When the looked-at entity disappears the target has
    // to become zero, not 40, 10, 5 again.
    look->SetHPR(40.0f, 10.0f, 5.0f, false, true);
    look->LookAt(cHandleT<gcEntity>(other), cName("n1"));
    EXPECT_EQ(look->GetLookMode(), gcLookAtController::kEntityNode);
    EXPECT_EQ(look->GetNode(), 1);
    look->Update(20);
    const eModelLookAtController* s = e->GetModel().GetLookAtControllerState(0);
    EXPECT_TRUE(s->IsLookAtPoint());
    // This equals the other entity's own position, so node 1 adds no offset to it.
    EXPECT_EQ(s->target, mVec3(-10, 0, 0));
    EXPECT_FALSE(look->IsWorldSpaceEnabled());

    delete other;
    entities.pop_back();
    // The loss is noticed during the update: the mode falls back to angles and the model's target
    // changes from a point to zero angles.
    look->Update(20);
    EXPECT_EQ(look->GetLookMode(), gcLookAtController::kAngles);
    EXPECT_FALSE(s->IsLookAtPoint());
    EXPECT_EQ(s->target, mVec3(0, 0, 0));
    EXPECT_FALSE(look->IsWorldSpaceEnabled());
}

TEST_F(gcPartialControllerTest, AligningToAnUnknownNodeIsTheRootAndAlongANodeLooksFarAhead) {
    AddPartial<gcLookAtControllerTemplate>()->m_nController = 0;
    mOCS at = modeltest::Translation(1, 2, 3);
    at.basis.SetHPR(90.0f, 0.0f, 0.0f);
    gcEntity* e = Make(at);
    Step(e);
    auto* look = Partial<gcLookAtController>(e);
    look->AlignTo(cName("nowhere"));
    // An unknown name is not an error. It gives -1, the root, and a later call with a known name
    // replaces it.
    EXPECT_EQ(look->GetNode(), -1);
    look->AlignTo(cName("n2"));
    EXPECT_EQ(look->GetNode(), 2);
    look->Update(20);
    // Node 2 sits 2 up from the entity, which faces -X: a million along -X.
    const mVec3& target = e->GetModel().GetLookAtControllerState(0)->target;
    // 1 - 1000000 is -999999. A float that large moves in steps of 1/16, and a tiny error in the
    // 90 degree rotation is multiplied by a million, hence the wide tolerance of 0.5.
    EXPECT_NEAR(target.x, 1.0f - 1000000.0f, 0.5f);
    EXPECT_NEAR(target.y, 2.0f, 0.5f);
    EXPECT_NEAR(target.z, 5.0f, 0.5f);
}

TEST_F(gcPartialControllerTest, AnglesSetDirectlySurviveUpdatesAndASnapJumpsThere) {
    AddPartial<gcLookAtControllerTemplate>()->m_nController = 0;
    gcEntity* e = Make();
    auto* look = Partial<gcLookAtController>(e);
    look->Activate(true, 0);
    look->SetHPR(30.0f, -10.0f, 5.0f, false, false);
    // Several rounds of update and model step show that the controller does not overwrite the
    // angles with a target of its own. The target stays exact while the heading is still on its
    // way to it.
    for (int i = 0; i < 5; ++i) {
        look->Update(20);
        Step(e);
    }
    const eModelLookAtController* s = e->GetModel().GetLookAtControllerState(0);
    EXPECT_EQ(s->target, mVec3(30.0f, -10.0f, 5.0f));
    EXPECT_EQ(look->GetLookMode(), gcLookAtController::kAngles);
    EXPECT_NE(look->GetHeading(), 0.0f) << "the chain turns toward the angles";

    // The snap writes the current rotation at once, which is why the angles are compared exactly
    // and without a step. The velocity is cleared with it, so no leftover motion carries the head
    // past the new angles.
    look->SetHPR(-20.0f, 15.0f, 0.0f, true, false);
    EXPECT_EQ(look->GetHeading(), -20.0f);
    EXPECT_EQ(look->GetPitch(), 15.0f);
    EXPECT_EQ(look->GetRoll(), 0.0f);
    EXPECT_EQ(s->velocity, mVec3(0, 0, 0));
    EXPECT_EQ(s->flags & eModelLookAtController::kLocalVelocityValid, 0);
}

TEST_F(gcPartialControllerTest, SwitchingToWorldSpaceKeepsTheHeadWhereItLooks) {
    AddPartial<gcLookAtControllerTemplate>()->m_nController = 0;
    mOCS at = mOCS::Identity();
    at.basis.SetHPR(30.0f, 0.0f, 0.0f);
    gcEntity* e = Make(at);
    auto* look = Partial<gcLookAtController>(e);
    look->Activate(true, 0);
    // Snapped, so that the head is exactly at 20 before the switch. A gradual turn would make the
    // expected 50 depend on the number of steps.
    look->SetHPR(20.0f, 0.0f, 0.0f, true, false);
    Step(e);
    look->SetWorldSpaceEnabled(true);
    EXPECT_TRUE(look->IsWorldSpaceEnabled());
    EXPECT_NEAR(look->GetHeading(), 50.0f, kAngleTol) << "the entity's 30 and the head's 20";
    Step(e);
    // The way back takes the entity's heading off again: 50 - 30 = 20, so the two switches cancel
    // out.
    look->SetWorldSpaceEnabled(false);
    EXPECT_FALSE(look->IsWorldSpaceEnabled());
    EXPECT_NEAR(look->GetHeading(), 20.0f, kAngleTol);
}

TEST_F(gcPartialControllerTest, LookAtStateTravelsAndAStrangeNodeComesBackAsTheRoot) {
    AddPartial<gcLookAtControllerTemplate>()->m_nController = 0;
    gcEntity* e = Make();
    gcEntity* copy = Make();
    auto* look = Partial<gcLookAtController>(e);
    auto* into = Partial<gcLookAtController>(copy);
    look->Activate(true, 0);
    // The snap sets the current rotation together with the target, so the copy can be checked for
    // both without running the model.
    look->SetHPR(45.0f, -12.5f, 2.25f, true, false);
    Copy(look, into);
    EXPECT_TRUE(into->IsActive());
    EXPECT_EQ(into->GetLookMode(), gcLookAtController::kAngles);
    EXPECT_EQ(copy->GetModel().GetLookAtControllerState(0)->target, mVec3(45.0f, -12.5f, 2.25f));
    EXPECT_EQ(into->GetHeading(), 45.0f) << "the saved-game pass carries the current rotation";

    // The entity looked at is the one that owns the receiving controller. The handle still
    // resolves on reading because Make registered it.
    look->LookAt(cHandleT<gcEntity>(copy), cName("n1"));
    look->m_nNode = 100;  // as a damaged stream could carry it
    Copy(look, into);
    EXPECT_EQ(into->GetLookMode(), gcLookAtController::kEntityNode);
    EXPECT_EQ(into->m_entity.Get(), copy);
    EXPECT_EQ(into->GetNode(), -1);
}

// --- Partial body ----------------------------------------------------------------------------

TEST_F(gcPartialControllerTest, LayerZeroDrivesAnimationControllerOneAndAMissingLayerNothing) {
    AddPartial<gcPartialBodyControllerTemplate>()->m_nAnimationLayer = 0;
    // Layer n drives animation controller n + 1, as controller 0 is not a layer. Layer 1 would
    // need controller 2, but the model has just 0 and 1, so this controller gets -1.
    AddPartial<gcPartialBodyControllerTemplate>()->m_nAnimationLayer = 1;
    gcEntity* e = Make();
    ASSERT_EQ(e->GetModel().GetNumAnimationControllers(), 2);
    auto* upper = Partial<gcPartialBodyController>(e, 0);
    auto* missing = Partial<gcPartialBodyController>(e, 1);
    EXPECT_EQ(upper->GetAnimationController(), 1);
    EXPECT_EQ(missing->GetAnimationController(), -1);
    upper->Activate(true, 60);
    EXPECT_TRUE(e->GetModel().GetAnimationController(1).IsEnabled());
    EXPECT_FALSE(e->GetModel().GetAnimationController(0).IsEnabled());
    missing->Activate(true, 60);
    // The controller itself still becomes active and refuses to play. Its activity must also
    // survive the copy below, so reading and writing have to agree without an animation
    // controller.
    EXPECT_TRUE(missing->IsActive());
    EXPECT_FALSE(missing->PlayAnimation(cHandleT<eAnimation>(), 0.0f));
    gcEntity* copy = Make();
    Copy(missing, Partial<gcPartialBodyController>(copy, 1));
    EXPECT_TRUE(Partial<gcPartialBodyController>(copy, 1)->IsActive());
    upper->Activate(false, 60);
    EXPECT_FALSE(e->GetModel().GetAnimationController(1).IsEnabled());
}

TEST_F(gcPartialControllerTest, TheAttackStateFollowsTheTemplate) {
    auto* tmpl = AddPartial<gcPartialBodyControllerTemplate>();
    gcEntity* e = Make();
    auto* body = Partial<gcPartialBodyController>(e);
    EXPECT_EQ(body->GetAttackState(), nullptr);
    // A local object is enough here, as the controller has no attack state that could keep the
    // handle.
    gcEntityAttack attack(nullptr);
    body->BeginAttack(cHandleT<gcEntityAttack>(&attack));  // nothing to forward to

    tmpl->m_bHasAttacks = true;
    // The switch in the template takes effect at a reset. The controller is fetched again
    // afterwards instead of relying on the pointer from before.
    e->Reset(&pool, true);
    body = Partial<gcPartialBodyController>(e);
    ASSERT_NE(body->GetAttackState(), nullptr);
    gcEntityAttackState* state = body->GetAttackState();
    body->Reset(&pool, false);
    EXPECT_EQ(body->GetAttackState(), state) << "one state, kept across resets";

    tmpl->m_bHasAttacks = false;
    body->Reset(&pool, true);
    EXPECT_EQ(body->GetAttackState(), nullptr) << "a template without attacks removes the state";
}

TEST_F(gcPartialControllerTest, ASavedGameCarriesTheRunningAttackOfThePartialBody) {
    auto* tmpl = AddPartial<gcPartialBodyControllerTemplate>();
    tmpl->m_bHasAttacks = true;
    auto* attack = static_cast<gcEntityAttack*>(gcEntityAttack::New(&pool, nullptr));
    attack->SetGUID(cGUID(0x7E77, 3));
    // Registered under its GUID, so that the handle read from the stream finds the attack again.
    cManager::Add(attack);
    attack->SetFlags(cObject::kLoaded);
    gcEntity* a = Make();
    gcEntity* b = Make();
    auto* from = Partial<gcPartialBodyController>(a);
    auto* to = Partial<gcPartialBodyController>(b);
    ASSERT_NE(from->GetAttackState(), nullptr);
    from->BeginAttack(cHandleT<gcEntityAttack>(attack));
    ASSERT_EQ(from->GetAttackState()->m_attack.Get(), attack);
    Copy(from, to);
    EXPECT_EQ(to->GetAttackState()->m_attack.Get(), attack);
    // The receiver starts the attack as if its first update were still to come.
    EXPECT_TRUE(to->GetAttackState()->m_bFirstUpdate);

    // Without a running attack the group carries none.
    from->EndAttack();
    // The receiver still holds the attack from the first copy, so this also checks that an empty
    // group clears it and does not just leave it alone.
    Copy(from, to);
    EXPECT_EQ(to->GetAttackState()->m_attack.Get(), nullptr);
    delete attack;
}

// --- Blocks ----------------------------------------------------------------------------------

// The partial template's block: a null name entry and no state machine.
void WritePartialTemplateBlock(fixture::DataFileWriter& w) {
    w.Begin(2);
    w.Reference(0, 0, 0).U32(0);
    w.Reference(0, 0, 0);
    w.End();
}

TEST_F(gcPartialControllerTest, TemplateBlocksByVersion) {
    struct Case {
        const char* what;
        uint32_t version;
        bool ok;
        int8_t index;
    };
    const Case cases[] = {{"version 1", 1, true, 3}, {"version 0", 0, false, -1}, {"version 2", 2, false, -1}};
    for (const Case& c : cases) {
        for (bool look : {false, true}) {
            // Starts as the opposite of the expected result, so a reader that never sets it fails
            // the check.
            bool ok = !c.ok;
            auto write = [&](fixture::DataFileWriter& w) {
                w.Begin(c.version);
                WritePartialTemplateBlock(w);
                w.U8(3);
                w.End();
            };
            int8_t index = 0;
            if (look)
                index = ReadBlock<gcLookAtControllerTemplate>(write, &ok)->m_nController;
            else
                index = ReadBlock<gcIkControllerTemplate>(write, &ok)->m_nController;
            EXPECT_EQ(ok, c.ok) << c.what;
            // A refused block leaves the index at -1, the default, although the byte 3 was there
            // to be read.
            EXPECT_EQ(index, c.index) << c.what;
        }
    }
}

TEST_F(gcPartialControllerTest, PartialBodyTemplateBlocksDropOldArraysAndReadTheLayerHighByteFirst) {
    struct Case {
        const char* what;
        uint32_t version;
        bool ok;
        bool attacks;
        uint16_t layer;
    };
    const Case cases[] = {
        {"version 4", 4, true, true, 0x0102},
        {"version 3 with its arrays", 3, true, false, 0x0102},
        {"version 2", 2, false, false, 0},
        {"version 5", 5, false, false, 0},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        auto* tmpl = ReadBlock<gcPartialBodyControllerTemplate>(
            [&](fixture::DataFileWriter& w) {
                w.Begin(c.version);
                WritePartialTemplateBlock(w);
                if (c.version == 4) w.U8(1);
                // Version 3 has one array before the layer and one after it. The first holds an
                // unknown record that must be skipped as a whole; otherwise the layer would be
                // read from the middle of it.
                if (c.version == 3) {
                    w.S32(1);
                    fixture::OpaqueRecord(0x7E77FFFFu)(w);
                }
                // The bytes 1 and 2 give 1 * 256 + 2 = 0x0102. Read low byte first they would give
                // 0x0201.
                w.U8(1);
                w.U8(2);
                if (c.version == 3) w.S32(0);
                w.End();
            },
            &ok);
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(tmpl->m_bHasAttacks, c.attacks) << c.what;
        EXPECT_EQ(tmpl->m_nAnimationLayer, c.layer) << c.what;
    }
}

}  // namespace
