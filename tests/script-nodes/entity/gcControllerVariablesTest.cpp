// Controller variables read from written events: the common state, projectile,
// partial body and unsimulated biped controllers on entities of a written template in
// a loaded map; simulated rigid bodies and bipeds in the physics tests' scenes; and
// look-at controllers on a model with a look-at chain.
#include "script-nodes/entity/gcControllerVariables.h"

#include <gtest/gtest.h>

#include "entity/gcBipedController.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcLookAtController.h"
#include "entity/gcPartialBodyController.h"
#include "entity/gcProjectileController.h"
#include "entity/gcRigidBodyController.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "physics/eDynamicModelTemplate.h"
#include "tests/entity/ControllerScene.h"
#include "tests/entity/PartialModel.h"
#include "tests/physics/BipedScene.h"
#include "tests/physics/SimulatedScene.h"
#include "tests/script-nodes/entity/ValueMapFixture.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace valuemap {
namespace {

using V = gcValEntityControllerVariable;

// Every harness check except that the newest block's fields change the number: for
// the partial body node, whose every variable reads 0.0 in any scene.
void CheckRowWithoutEffect(const nodeharness::NodeRow& row, nodeharness::NodeScene& scene) {
    // Names the node class in any failure message, as the checks below are shared and would not
    // say which row they ran for.
    SCOPED_TRACE(row.className);
    nodeharness::CheckRegistration(row);
    // The two block versions just outside the row's range must be refused. A row that starts at
    // version 1 gives 0 as its lower neighbour, which is skipped, so just the upper one is tried.
    for (uint32_t v : {row.first - 1, row.last + 1}) {
        if (v == 0) continue;
        // Starts at true, so the check below passes if the read itself cleared it. A refused
        // version still gives a node, which is why the pointer is checked apart from the flag.
        bool ok = true;
        EXPECT_NE(scene.ReadNode(nodeharness::RecordFile(row.write(v)), &ok), nullptr);
        EXPECT_FALSE(ok) << v;
    }
    for (uint32_t v = row.first; v <= row.last; ++v) {
        // The reverse of the loop above: starts at false, so a version within the range has to set
        // it.
        bool ok = false;
        EXPECT_NE(scene.ReadNode(nodeharness::RecordFile(row.write(v)), &ok), nullptr);
        EXPECT_TRUE(ok) << v;
    }
    // The remaining harness checks run one by one here. A check added to the full row check for
    // other nodes has to be added here too, or the partial body node goes without it.
    nodeharness::CheckUnknownNeighbour(row, scene);
    nodeharness::CheckCopy(row, scene);
    nodeharness::CheckVisit(row, scene);
    nodeharness::CheckDamage(row, scene);
}

// The template's primary controllers: a projectile (0) and a biped (1) without
// simulation; its partial controllers a look-at and a partial body layer, named by
// entries 1 and 2 of an enumeration of the map (entry 0 names the projectile).
class gcControllerVariablesTest : public ValueMapTest {
protected:
    // The order matters: the enumeration entries must exist before a template takes its name from
    // Pair, and the templates must be in their lists before Spawn, as the controllers are picked
    // from those lists. An index passed to SetPrimaryController is a position in
    // m_controllerTemplates, so adding a template in front of another shifts the tests' numbers.
    void SetUp() override {
        ValueMapTest::SetUp();
        // Name refers to this enumeration by the same number, 20, in the files it writes; the two
        // have to change together.
        names = static_cast<cEnumeration*>(Create(cEnumeration::Type(), 20));
        ASSERT_NE(names, nullptr);
        for (int i = 0; i < 3; ++i) names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        auto* projectile =
            static_cast<gcProjectileControllerTemplate*>(gcProjectileControllerTemplate::New(mapPool, tmpl));
        projectile->m_name = Pair(0);
        tmpl->m_controllerTemplates.Add(projectile);
        // The biped template gets no name: the tests reach it through its index, 1, while the
        // partial controllers are looked up by name.
        auto* biped = static_cast<gcBipedControllerTemplate*>(gcBipedControllerTemplate::New(mapPool, tmpl));
        tmpl->m_controllerTemplates.Add(biped);
        auto* look = static_cast<gcLookAtControllerTemplate*>(gcLookAtControllerTemplate::New(mapPool, tmpl));
        look->m_name = Pair(1);
        tmpl->m_partialControllerTemplates.Add(look);
        auto* body = static_cast<gcPartialBodyControllerTemplate*>(gcPartialBodyControllerTemplate::New(mapPool, tmpl));
        body->m_name = Pair(2);
        tmpl->m_partialControllerTemplates.Add(body);
        entity = Spawn({0.0f, 0.0f, 0.0f}, 0.0f);
        ASSERT_NE(entity, nullptr);
        // Tests that need the biped switch to index 1 themselves; the others start with the
        // projectile as primary controller.
        entity->SetPrimaryController(0);
        ASSERT_NE(entity->GetPrimaryController<gcProjectileController>(), nullptr);
        // Participant() in the written nodes stands for the entity in this list. A test that
        // spawns another entity must replace the list, or its nodes go on addressing this one.
        participants = {entity};
    }
    // The name as an object in memory holds it, for templates and direct lookups. Name gives the
    // same entry in the form a file holds.
    gcEnumEntryPair Pair(int i) const { return gcEnumEntryPair(names, names->GetEntry(i)->GetHandle()); }
    // Describes entry i for a written node: a reference to the enumeration by type and number,
    // then the value of the entry's sub handle.
    EntrySel Name(int i) const {
        return EntrySel{gcDesiredEnumerationEntryHelper::kEntry, 0, Ref(cEnumeration::Type(), 20),
                        names->Get(i).GetSubHandle().GetValue()};
    }
    gcEntityControllerCommonState* State() const { return entity->GetCommonControllerState(); }
    // Reads through a node instead of from the state, so a variable that can be written but not
    // read gives 0.0 here. Tests that need the stored value look at State() or the entity.
    float Common(int variable) { return Value(EntityControllerVariable(Participant(), variable)); }
    void SetCommon(int variable, float x) { Write(EntityControllerVariable(Participant(), variable), x); }

    cEnumeration* names = nullptr;
    gcEntity* entity = nullptr;
};

// --- Harness rows -------------------------------------------------------------------------------

TEST_F(gcControllerVariablesTest, HarnessRows) {
    // A scale of 1 gives the newest block a number other than 0.0 to read, as the row check wants
    // its fields to show in the result.
    entity->SetTimeScale(1.0f);
    const nodeharness::NodeRow common{
        "gcValEntityControllerVariable", "Entity Controller Variable", 203, 109, 4, 0, 2, 2,
        [](uint32_t v) { return EntityControllerVariable(Participant(), V::kTimeScale, v); }, 1};
    nodeharness::CheckRow(common, *this);

    // The projectile moves forward at 3 units a second.
    entity->SetVelocity(mVec3(0.0f, 3.0f, 0.0f));
    // Variable 2 is the forward speed. The entity was spawned with heading 0, so forward is +Y and
    // the velocity above reads as 3.
    const nodeharness::NodeRow projectile{
        "gcValProjectileControllerVariable", "Entity Projectile Controller Variable", 219, 109, 4, 0, 1, 1,
        [](uint32_t v) { return ProjectileControllerVariable(Participant(), 2, v); }, 1};
    nodeharness::CheckRow(projectile, *this);

    // A second entity of the same template takes the biped controller, so the first keeps its
    // projectile.
    gcEntity* biped = Spawn();
    ASSERT_NE(biped, nullptr);
    biped->SetPrimaryController(1);
    ASSERT_NE(biped->GetPrimaryController<gcBipedController>(), nullptr);
    // Variable 8 gives the airborne time in seconds; 300 ticks make it 0.5 and not 0.0, which the
    // row check could not tell from a node without effect.
    biped->GetPrimaryController<gcBipedController>()->m_airborneTime = 300;
    participants = {biped};
    const nodeharness::NodeRow bipedRow{"gcValBipedControllerVariable", "Entity Biped Controller Variable", 216, 109,
                                        4, 0, 1, 1,
                                        [](uint32_t v) { return BipedControllerVariable(Participant(), 8, v); }, 1};
    nodeharness::CheckRow(bipedRow, *this);

    // Back to the first entity before the last row. This row's lambda captures the fixture because
    // Name needs the enumeration.
    participants = {entity};
    const nodeharness::NodeRow partial{
        "gcValEntityPartialControllerVariable", "Entity Partial Body Controller Variable", 519, 109, 4, 0, 1, 1,
        [this](uint32_t v) { return PartialControllerVariable(Participant(), Name(2), 3, v); }, 2};
    CheckRowWithoutEffect(partial, *this);
}

// --- Common movement state ----------------------------------------------------------------------

TEST_F(gcControllerVariablesTest, HeadingsWrapByWholeTurnsAndPitchesStopShortOfVertical) {
    // Headings and rolls move by 360: 400 - 360 = 40, -190 + 360 = 170, 530 - 360 = 170 and -370 +
    // 360 = -10. Pitches are cut at 89.9 either way. Turn rates and the channel bias are held
    // within 0 and 1, the scales, limit and times are kept as written, and the path switches read
    // 1.0 for any nonzero number tried. Number 21 takes no value and reads 0.0.
    const struct {
        int variable;
        float written;
        float stored;
    } cases[] = {
        {V::kDesiredHeading, 400.0f, 40.0f},  {V::kDesiredHeading, -190.0f, 170.0f},
        {V::kDesiredPitch, 95.0f, 89.9f},     {V::kDesiredPitch, -120.0f, -89.9f},
        {V::kDesiredRoll, 530.0f, 170.0f},    {V::kMotionHeading, -370.0f, -10.0f},
        {V::kMotionPitch, 91.0f, 89.9f},      {V::kHeadingTurnRate, 1.5f, 1.0f},
        {V::kPitchTurnRate, -0.5f, 0.0f},     {V::kPathChannelBias, 1.5f, 1.0f},
        {V::kPathChannelBias, 0.25f, 0.25f},  {V::kSpeedScale, 3.5f, 3.5f},
        {V::kVerticalSpeedScale, -2.0f, -2.0f}, {V::kMovementLimit, 0.75f, 0.75f},
        {V::kScaleFilterRate, 7.0f, 7.0f},    {V::kPathLeadTime, 0.4f, 0.4f},
        {V::kPathOneWay, 0.5f, 1.0f},         {V::kPathOneWay, 0.0f, 0.0f},
        {V::kPathAutoFollow, 5.0f, 1.0f},     {V::kPathAutoFollow, 0.0f, 0.0f},
        {21, 5.0f, 0.0f},
    };
    // The cases share one entity and run in order. Both path switches are turned on before they
    // are turned off, so their 0.0 shows a flag being cleared and not one that was never set.
    for (const auto& c : cases) {
        SetCommon(c.variable, c.written);
        EXPECT_NEAR(Common(c.variable), c.stored, 1e-4f) << c.variable << " written " << c.written;
    }
}

// The path follower's steering: the same flag its update looks at, and no other.
TEST_F(gcControllerVariablesTest, PathAutoFollowSwitchesTheFollowersSteeringFlagAlone) {
    using S = gcEntityControllerCommonState;
    // Assigns the whole flag word, so the comparisons below can be exact. The one-way flag is
    // there as a bystander that both writes must leave set.
    State()->stateFlags = S::kPathOneWay;
    SetCommon(V::kPathAutoFollow, 1.0f);
    EXPECT_EQ(State()->stateFlags, static_cast<unsigned int>(S::kPathOneWay | S::kPathAutoFollow));
    SetCommon(V::kPathAutoFollow, 0.0f);
    EXPECT_EQ(State()->stateFlags, static_cast<unsigned int>(S::kPathOneWay));
}

TEST_F(gcControllerVariablesTest, LocalDesiredRotationTurnsLocalModeOnAndAWorldWriteTurnsItOff) {
    // Facing 90 makes local and world headings differ; with an unturned entity a missing
    // conversion would go unnoticed.
    entity->SetLocalToWorld([] {
        mOCS f = mOCS::Identity();
        f.basis.SetHPR(90.0f, 0.0f, 0.0f);
        return f;
    }());
    SetCommon(V::kDesiredLocalHeading, 30.0f);
    EXPECT_TRUE(State()->IsUsingDesiredLocalHPR());
    // 30 degrees to the left of an entity facing 90: the world heading is 120.
    EXPECT_NEAR(Common(V::kDesiredHeading), 120.0f, 1e-3f);
    EXPECT_EQ(Common(V::kDesiredLocalHeading), 0.0f) << "write-only";
    // The world write is taken as it stands: 10 reads back as 10 and not as 100, which it would be
    // if local mode were still on and the entity's 90 added.
    SetCommon(V::kDesiredHeading, 10.0f);
    EXPECT_FALSE(State()->IsUsingDesiredLocalHPR());
    EXPECT_EQ(Common(V::kDesiredHeading), 10.0f);
}

TEST_F(gcControllerVariablesTest, ALocalMovementHeadingIsTurnedByTheEntity) {
    mOCS f = mOCS::Identity();
    f.basis.SetHPR(90.0f, 0.0f, 0.0f);
    entity->SetLocalToWorld(f);
    // The heading is turned by the entity's 90 when it is read back as a world one: 90 + 30 = 120.
    SetCommon(V::kLocalMotionHeading, 30.0f);
    EXPECT_NEAR(Common(V::kMotionHeading), 120.0f, 1e-3f);
    EXPECT_NEAR(Common(V::kMotionPitch), 0.0f, 1e-3f);
    EXPECT_EQ(Common(V::kLocalMotionHeading), 0.0f) << "write-only";
    // A local pitch of 20 raises the world direction by 20, the heading kept.
    SetCommon(V::kLocalMotionPitch, 20.0f);
    // The second local write builds on the first. Had it started from a local heading of 0, the
    // world heading would now be 90.
    EXPECT_NEAR(Common(V::kMotionHeading), 120.0f, 1e-3f);
    EXPECT_NEAR(Common(V::kMotionPitch), 20.0f, 1e-3f);
}

TEST_F(gcControllerVariablesTest, TheTimeScaleNeedsNoControllerAndStaysWithinZeroAndTwo) {
    // A second template of the same data, without controllers.
    tmpl = static_cast<gcEntityTemplate*>(Create(gcEntityTemplate::Type(), 11));
    // The template's data must be read before Spawn, which makes the entity from whatever tmpl
    // points to at that moment.
    ASSERT_TRUE(ReadInto(tmpl, EntityTemplateFile(EntityTemplateBlock())));
    gcEntity* plain = Spawn();
    ASSERT_NE(plain, nullptr);
    // A precondition of the test: with a controller present, the checks below would say nothing
    // about the time scale working without one.
    ASSERT_EQ(plain->GetPrimaryController(), nullptr);
    participants = {plain};
    SetCommon(V::kTimeScale, 3.0f);
    EXPECT_EQ(Common(V::kTimeScale), 2.0f);
    // Asks the entity as well as the node: the limit applies to the scale that is stored, not just
    // to the number read back.
    EXPECT_EQ(plain->GetTimeScale(), 2.0f);
    SetCommon(V::kTimeScale, -1.0f);
    EXPECT_EQ(Common(V::kTimeScale), 0.0f);
    // Everything else needs the controller.
    SetCommon(V::kSpeedScale, 4.0f);
    // The write has no state to go to and is dropped, and the read falls back to 0.0 instead of
    // giving the 4.0 written.
    EXPECT_EQ(Common(V::kSpeedScale), 0.0f);
}

TEST_F(gcControllerVariablesTest, AnotherMachinesEntityIsReadButNotWritten) {
    // Both conditions are set up: the game is a network client, and the entity is not controlled
    // by this machine.
    gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
    entity->SetLocallyControlled(false);
    // Set directly, because a write through the node is what should be refused. 1.5 differs both
    // from the 4.0 written next and from the 0.0 of a failed read, so the result tells the three
    // apart.
    State()->desiredSpeedScale = 1.5f;
    SetCommon(V::kSpeedScale, 4.0f);
    SetCommon(V::kTimeScale, 0.5f);
    EXPECT_EQ(Common(V::kSpeedScale), 1.5f);
    // The time scale lives on the entity and not in the controller state, yet its write is refused
    // as well: it stays at 1 instead of becoming 0.5.
    EXPECT_EQ(entity->GetTimeScale(), 1.0f);
}

// --- Biped, projectile, look-at, partial body ---------------------------------------------------

TEST_F(gcControllerVariablesTest, BipedGravityDirectionWaitsForWallWalking) {
    entity->SetPrimaryController(1);
    gcBipedController* b = entity->GetPrimaryController<gcBipedController>();
    ASSERT_NE(b, nullptr);
    // The two writes below are dropped because of this, so it is checked first.
    ASSERT_FALSE(b->IsWallWalkEnabled());
    // Keeps the starting direction for comparison instead of assuming its numbers; index 0 is the
    // heading and 1 the pitch, written by variables 19 and 20.
    const float heading = b->m_gravityDirection[0];
    const float pitch = b->m_gravityDirection[1];
    Write(BipedControllerVariable(Participant(), 19), 45.0f);
    Write(BipedControllerVariable(Participant(), 20), 10.0f);
    EXPECT_EQ(b->m_gravityDirection[0], heading);
    EXPECT_EQ(b->m_gravityDirection[1], pitch);
    EXPECT_EQ(Value(BipedControllerVariable(Participant(), 19)), 0.0f) << "write-only";
    // 300 ticks off the ground are half a second.
    b->m_airborneTime = 300;
    EXPECT_EQ(Value(BipedControllerVariable(Participant(), 8)), 0.5f);
    // The projectile is not a biped.
    entity->SetPrimaryController(0);
    // The same node that just read 0.5 gives 0.0 once the primary controller is of another kind.
    EXPECT_EQ(Value(BipedControllerVariable(Participant(), 8)), 0.0f);
}

TEST_F(gcControllerVariablesTest, ProjectileForwardSpeedIsAlongTheEntitysForwardAxis) {
    mOCS f = mOCS::Identity();
    f.basis.SetHPR(90.0f, 0.0f, 0.0f);  // forward (Y) is world -X
    entity->SetLocalToWorld(f);
    // The speed is multiplied by the forward axis: -4 times (-1, 0, 0) is (4, 0, 0), the velocity
    // expected below.
    Write(ProjectileControllerVariable(Participant(), 2), -4.0f);
    mVec3 v;
    entity->GetVelocity(&v);
    EXPECT_NEAR(v.x, 4.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
    EXPECT_NEAR(v.z, 0.0f, 1e-4f);
    // Reading projects the velocity back onto the axis: (4, 0, 0) along (-1, 0, 0) gives -4, so
    // the sign survives the round trip.
    EXPECT_NEAR(Value(ProjectileControllerVariable(Participant(), 2)), -4.0f, 1e-4f);
    // A sideways velocity has no forward part.
    entity->SetVelocity(mVec3(0.0f, 5.0f, 0.0f));
    EXPECT_NEAR(Value(ProjectileControllerVariable(Participant(), 2)), 0.0f, 1e-4f);

    // Variables 0 and 1 are switches, so the 2.0 written to the first reads back as 1.0.
    Write(ProjectileControllerVariable(Participant(), 0), 2.0f);
    Write(ProjectileControllerVariable(Participant(), 1), 1.0f);
    EXPECT_EQ(Value(ProjectileControllerVariable(Participant(), 0)), 1.0f);
    EXPECT_EQ(Value(ProjectileControllerVariable(Participant(), 1)), 1.0f);
    EXPECT_TRUE(entity->GetPrimaryController<gcProjectileController>()->IsBouncing());
    // Just variable 0 is turned off while 1 stays on, which shows that IsBouncing follows variable
    // 0.
    Write(ProjectileControllerVariable(Participant(), 0), 0.0f);
    EXPECT_FALSE(entity->GetPrimaryController<gcProjectileController>()->IsBouncing());
}

TEST_F(gcControllerVariablesTest, LookAtAndPartialBodyNodesNeedTheirKindOfController) {
    // Entry 0 names the projectile, no look-at controller.
    EXPECT_EQ(Value(LookAtControllerVariable(Participant(), Name(0), 2)), 0.0f);
    // The look-at controller's chain is not one of the model's: nothing is read or set.
    ASSERT_NE(entity->GetPartialController(Pair(1), nullptr, gcLookAtController::Type()), nullptr);
    // The controller was found just above, so the 0.0 read after this write comes from the chain
    // and not from a name that leads nowhere.
    Write(LookAtControllerVariable(Participant(), Name(1), 2), 30.0f);
    EXPECT_EQ(Value(LookAtControllerVariable(Participant(), Name(1), 2)), 0.0f);
    // The partial body controller exists and is named correctly, and still reads 0.0; this is why
    // its harness row leaves out the check for an effect.
    EXPECT_EQ(Value(PartialControllerVariable(Participant(), Name(2), 0)), 0.0f);
}

}  // namespace
}  // namespace valuemap

// --- Rigid bodies -------------------------------------------------------------------------------

namespace rigidvars {
namespace {

using namespace fixture;
using Scene = ctlscene::ControllerScene<scenetest::SimulatedSceneTest>;
using R = gcValRigidBodyControllerVariable;

// The entity that Probe and RunEvent pass first in their event parameters.
Embed P0() { return EntitySel(gcDesiredEntityHelper::kParticipant1); }

// Serves as physics scene and as harness scene at once: the row check calls back into ReadNode,
// Probe, RunEvent and Pool, and these act on the entity e. Build therefore has to run before any
// node is evaluated.
class gcRigidBodyVariableTest : public Scene, public nodeharness::NodeScene {
protected:
    // One box "box" of mass 2, or a ragdoll: group "doll" over two boxes of mass 1;
    // or a box whose data give it no inverse mass (it cannot be moved).
    void Build(bool ragdoll, bool immovable = false) {
        SimulatedConfigData config;
        if (ragdoll) {
            modeltest::Collider group = Box("doll", 0, mVec3(0.5f, 0.1f, 0.1f));
            group.typeId = coltest::kConstrainedId;
            // Positions in the collider list handed to MakeMesh below, where the group itself is
            // 0, the arm 1 and the leg 2. Reordering that list means changing these.
            group.members = {1, 2};
            MakeMesh({group, Box("arm", 1, mVec3(0.5f, 0.1f, 0.1f), 1.0f),
                      Box("leg", 2, mVec3(0.5f, 0.1f, 0.1f), 1.0f, mVec3(1.0f, 0.0f, 0.0f))},
                     {}, 1, 3);
            // The config carries the same name as the first collider of the mesh, here and for the
            // box.
            config.name = "doll";
        } else {
            modeltest::Collider box = Box("box", 0, mVec3(0.5f, 0.5f, 0.5f), 2.0f);
            if (immovable) {
                // Cleared after Box has filled the collider in, so the mass of 2 stays in the data
                // while its inverse is 0. That is the case in which the node must not work out a
                // mass.
                box.invMass = 0.0f;
                box.invInertia = {0.0f, 0.0f, 0.0f};
            }
            MakeMesh({box}, {}, 1, 2);
            config.name = "box";
        }
        SimulatedTemplateData data;
        data.base.configs = {SimulatedConfigRecord(config)};
        auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
        Entities(MakeTemplate({SimulatedTemplateRecord(data)}), c, 0x96B7);
        e = Make(At(0, 0, 5));
        ASSERT_NE(Controller(), nullptr);
    }
    // Nodes and events are deleted while the scene and its pool still exist, so this comes before
    // the base class's TearDown.
    void TearDown() override {
        for (cBase* b : read) delete b;
        Scene::TearDown();
    }
    // Goes through the model to the physics controller in use. The cast gives null for any other
    // kind, which Build checks once for the tests.
    eSimulatedController* Controller() const {
        return dcast<eSimulatedController*>(e->GetModel().GetCurrentPhysicsController());
    }

    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        // The running number gives each file a name of its own, so a read cannot pick up the bytes
        // of an earlier one.
        gcExpression* node = nodefiles::ReadNode(disc, "rigid" + std::to_string(files++) + ".dat", bytes, &pool, ok);
        // A node can come back even when ok is false, as for a refused version, so the pointer
        // alone decides whether there is something to delete later.
        if (node) read.push_back(node);
        return node;
    }
    float Probe(const gcExpression* node) override {
        gcEventParams params(e, nullptr, nullptr);
        gcEventStackData data;
        // The frame is not mentioned again but has to live until gcEvaluate returns: the call
        // passes just the node, and the participant the node asks for comes from this frame.
        gcEvent::gcStack frame(params, data, nullptr);
        return gcEvaluate(node);
    }
    float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, "rigidev" + std::to_string(files++) + ".dat", eventFile, &pool);
        // Kept until TearDown instead of being deleted after Apply, since the harness may go on
        // using the event it gets through loaded.
        read.push_back(event);
        if (loaded) *loaded = event;
        return event->Apply(gcEventParams(e, nullptr, nullptr), gcEventStackData());
    }
    cMemPool* Pool() override { return &pool; }

    float Run(const Nodes& actions) { return RunEvent(EventFile(2, actions), nullptr); }
    // Wraps the node in an event whose single action returns it, so the result of Apply is the
    // node's value.
    float Value(const Node& node) { return Run({Return(node)}); }

    gcEntity* e = nullptr;
    std::vector<cBase*> read;
    int files = 0;
};

TEST_F(gcRigidBodyVariableTest, HarnessRow) {
    Build(false);
    // Version 3 asks the mass of the body of collider 0; the default asks whether
    // the controller is awake, which a box at rest is not.
    Controller()->SetSleepState(true, true);
    // The newest block thus reads the box's mass, 2.0, and the default 0.0 for a sleeping
    // controller; the two have to differ for the row check.
    const nodeharness::NodeRow row{
        "gcValRigidBodyControllerVariable", "Entity Rigid Body Controller Variable", 417, 109, 4, 0, 1, 3,
        [](uint32_t v) { return RigidBodyControllerVariable(P0(), 1, "box", Num(0), 2, v); }, 2};
    nodeharness::CheckRow(row, *this);
}

// The last check spells the name in capitals and still finds the box, so the match does not depend
// on case.
TEST_F(gcRigidBodyVariableTest, TheOnlyBodyOfOneBoxGivesItsMass) {
    Build(false);
    // With no mode given, the node picks a body on condition that the controller has exactly one.
    ASSERT_EQ(Controller()->GetNumSubObjects(), 1);
    EXPECT_FLOAT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass)), 2.0f);
    // The box's largest inner sphere has its half size as radius.
    EXPECT_FLOAT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMinimumRadius)), 0.5f);
    // By name, by collider index and by an unknown mode, the same body.
    EXPECT_FLOAT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass, "box", nullptr, R::kNamedNode)), 2.0f);
    // The index 0.7 is cut to 0. Rounded, it would be 1, which has no body, as shown further down.
    EXPECT_FLOAT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass, "", Num(0.7f), R::kColliderIndex)), 2.0f);
    // Mode 7 is not one the node knows and is treated like the default, the only body.
    EXPECT_FLOAT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass, "", nullptr, 7)), 2.0f);
    // A name the controller lacks, and collider indices outside the model's.
    EXPECT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass, "wheel", nullptr, R::kNamedNode)), 0.0f);
    // One past the last collider and one before the first: both read 0.0.
    EXPECT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass, "", Num(1), R::kColliderIndex)), 0.0f);
    EXPECT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass, "", Num(-1), R::kColliderIndex)), 0.0f);
    // An older block with a name picks the body by name.
    EXPECT_FLOAT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass, "BOX", nullptr, 0, 2)), 2.0f);
}

TEST_F(gcRigidBodyVariableTest, ABodyWithoutInverseMassHasNoMassToGive) {
    Build(false, true);
    // Its reciprocal would divide by zero.
    EXPECT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass)), 0.0f);
    // The radius comes from the shape and not from the mass, so it is still there.
    EXPECT_FLOAT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMinimumRadius)), 0.5f);
}

TEST_F(gcRigidBodyVariableTest, OnARagdollTheOnlyBodyModeGivesNothing) {
    Build(true);
    // The group collider holds the two boxes together but is no body of its own: three colliders
    // give two bodies.
    ASSERT_EQ(Controller()->GetNumSubObjects(), 2);
    EXPECT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass)), 0.0f);
    EXPECT_FLOAT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass, "leg", nullptr, R::kNamedNode)), 1.0f);
    // Whole-controller variables need no body.
    Controller()->SetSleepState(false, true);
    // The body selection is the same one that gave 0.0 for the mass above; being awake is asked of
    // the controller, so it does not matter here.
    EXPECT_EQ(Value(RigidBodyControllerVariable(P0(), R::kAwake)), 1.0f);
}

TEST_F(gcRigidBodyVariableTest, GravityIsTheOnlyWritableVariableAndSpeedsAreLengths) {
    Build(false);
    // Zero turns gravity off. The -2.0 written next turns it on, so the number counts as a switch
    // and neither its size nor its sign is kept.
    Run({Set(0, RigidBodyControllerVariable(P0(), R::kGravity), Num(0.0f))});
    EXPECT_FALSE(Controller()->IsGravityEnabled());
    EXPECT_EQ(Value(RigidBodyControllerVariable(P0(), R::kGravity)), 0.0f);
    Run({Set(0, RigidBodyControllerVariable(P0(), R::kGravity), Num(-2.0f)),
         Set(0, RigidBodyControllerVariable(P0(), R::kMass), Num(9.0f))});
    EXPECT_TRUE(Controller()->IsGravityEnabled());
    // The 9.0 written in the same event is dropped, and the action before it still took effect.
    EXPECT_FLOAT_EQ(Value(RigidBodyControllerVariable(P0(), R::kMass)), 2.0f);
    // A velocity of (3, 4, 0) is 5 long; an angular one of (0, 0, 2) is 2.
    eRigidBodyState* body = Controller()->GetState(0)->body;
    // Set on the body directly. No simulation step runs before the reads, so gravity and damping
    // cannot change the numbers.
    body->SetLinearVelocity(mVec3(3.0f, 4.0f, 0.0f));
    body->SetAngularVelocity(mVec3(0.0f, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(Value(RigidBodyControllerVariable(P0(), R::kLinearSpeed)), 5.0f);
    EXPECT_FLOAT_EQ(Value(RigidBodyControllerVariable(P0(), R::kAngularSpeed)), 2.0f);
    EXPECT_EQ(Value(RigidBodyControllerVariable(P0(), 6)), 0.0f) << "no variable 6";
}

}  // namespace
}  // namespace rigidvars

// --- Simulated bipeds ---------------------------------------------------------------------------

namespace bipedvars {
namespace {

using namespace fixture;
using Scene = ctlscene::ControllerScene<scenetest::BipedSceneTest>;

// Each test runs once for every value of the parameter. Unlike the biped of the map fixture above,
// this one has a simulated body.
class gcBipedVariableTest : public Scene, public testing::WithParamInterface<bool> {
protected:
    // A sphere biped standing on the floor; its config walks on walls when asked.
    void Build(bool wallWalk) {
        Floor();
        modeltest::Collider sphere{"biped", 0, -1};
        sphere.mass = 1.0f;
        sphere.invMass = 1.0f;
        sphere.linearAir = 1.0f;
        sphere.angularAir = 1.0f;
        // The same 0.5 is the spawn height below, which puts the bottom of the sphere at height 0.
        // If one changes, so must the other, or the biped starts in the air or inside the floor.
        sphere.containedRadius = 0.5f;
        MakeMesh({sphere}, {}, 1, 2);
        BipedConfigData config;
        config.base.name = "biped";
        // Bit 0 of the config's flags is the one that lets the biped walk on walls.
        config.flags = wallWalk ? 0x1u : 0u;
        BipedTemplateData data;
        data.base.base.configs = {BipedConfigRecord(config)};
        data.base.base.hitMask = 0x1;
        auto* c = static_cast<gcBipedControllerTemplate*>(gcBipedControllerTemplate::New(&pool, nullptr));
        Entities(MakeTemplate({BipedTemplateRecord(data)}), c, 0x96B9);
        e = Make(At(0, 0, 0.5f));
        ASSERT_NE(Biped(), nullptr);
        ASSERT_NE(Biped()->GetSimulatedBiped(), nullptr);
    }
    gcBipedController* Biped() const { return e->GetPrimaryController<gcBipedController>(); }
    // Deletes the event at once, as just its result is needed and the effects of its writes stay
    // on the entity.
    float Run(const Nodes& actions) {
        const std::string name = "biped" + std::to_string(files++) + ".dat";
        gcEvent* event = nodefiles::ReadEvent(disc, name, EventFile(2, actions), &pool);
        const float result = event->Apply(gcEventParams(e, nullptr, nullptr), gcEventStackData());
        delete event;
        return result;
    }
    float Value(int v) { return Run({Return(BipedControllerVariable(EntitySel(1), v))}); }
    void Write(int v, float x) { Run({Set(0, BipedControllerVariable(EntitySel(1), v), Num(x))}); }

    gcEntity* e = nullptr;
    int files = 0;
};

// Parameter: whether the biped walks on walls.
TEST_P(gcBipedVariableTest, GravityTurnsOnlyForAWallWalker) {
    const bool wallWalk = GetParam();
    Build(wallWalk);
    // Variable 12 tells whether wall walking is on, which confirms that the config's flag arrived
    // before the writes that depend on it.
    EXPECT_EQ(Value(12), wallWalk ? 1.0f : 0.0f);
    // The same two writes run in both cases. Without wall walking they are dropped and the
    // starting direction remains.
    Write(19, 45.0f);
    Write(20, -30.0f);
    // Gravity starts straight down: heading 0, pitch -90.
    EXPECT_EQ(Biped()->m_gravityDirection[0], wallWalk ? 45.0f : 0.0f);
    EXPECT_EQ(Biped()->m_gravityDirection[1], wallWalk ? -30.0f : -90.0f);
    EXPECT_EQ(Value(19), 0.0f) << "write-only";
    // Switched off first and then on, so that one of the two writes must change the value whatever
    // it was at the start. The 2.0 reads back as 1.0.
    Write(17, 0.0f);
    EXPECT_EQ(Value(17), 0.0f);
    Write(17, 2.0f);
    EXPECT_EQ(Value(17), 1.0f);
    Write(6, 1.0f);
    EXPECT_EQ(Value(6), 0.0f) << "standing, and falling is read only";
}

// Bool() supplies false and true, so the test runs once without and once with wall walking.
INSTANTIATE_TEST_SUITE_P(WallWalking, gcBipedVariableTest, testing::Bool());

}  // namespace
}  // namespace bipedvars

// --- Look-at chains -----------------------------------------------------------------------------

namespace lookatvars {
namespace {

using namespace fixture;

// Entities of a model with one look-at chain (on node 1), whose look-at controllers
// name it (index 0) or name a chain the model lacks (index 3).
class gcLookAtVariableTest : public modeltest::ModelTest, public nodeharness::NodeScene {
protected:
    // Builds from the bottom up: mesh, model template, enumeration, entity template, then the
    // entity. Each step uses the ones before it, and the controllers are fetched after Reset, once
    // the entity has its template.
    void SetUp() override {
        Mesh(partialtest::Mesh());
        LookAtTemplateData look;
        // Limits of a full turn on all three axes, so the angles the tests write come back
        // unchanged and not cut to a range.
        look.heading[0] = look.pitch[0] = look.roll[0] = -180.0f;
        look.heading[1] = look.pitch[1] = look.roll[1] = 180.0f;
        const DynamicModelTemplateData d = partialtest::Template(look, 1);
        bool ok = false;
        modelTemplate = ReadBlock<eDynamicModelTemplate>([&](DataFileWriter& w) { WriteDynamicModelTemplate(w, d); },
                                                         &ok);
        ASSERT_TRUE(ok);
        modelTemplate->SetGUID(cGUID(0x96BA, 2));
        cManager::Add(modelTemplate);
        // An enumeration of the data set, which the nodes' references resolve in.
        names = Create<cEnumeration>(cGUID(0x96BA, 3));
        names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        names->SetFlags(cObject::kLoaded);
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0x96BA, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 16;
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        // Entry 0 names the controller of chain 0, entry 1 the one of chain 3. Name(i) in the
        // tests picks between them.
        for (int i = 0; i < 2; ++i) {
            auto* p = static_cast<gcLookAtControllerTemplate*>(gcLookAtControllerTemplate::New(&pool, t));
            p->m_name = gcEnumEntryPair(names, names->GetEntry(i)->GetHandle());
            p->m_nController = static_cast<int8_t>(i == 0 ? 0 : 3);
            t->m_partialControllerTemplates.Add(p);
        }
        e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        e->SetGUID(cGUID(0x96BA, 4));
        cManager::Add(e);
        e->SetFlags(cObject::kLoaded);
        e->SetTemplate(t);
        e->Reset(&pool, true);
        look0 = dcast<gcLookAtController*>(e->GetPartialControllerAt(0));
        ASSERT_NE(look0, nullptr);
        ASSERT_TRUE(look0->IsValid());
        // This controller exists but is not valid, so a test that uses it shows the effect of the
        // missing chain and not of a missing controller.
        ASSERT_FALSE(dcast<gcLookAtController*>(e->GetPartialControllerAt(1))->IsValid());
    }
    void TearDown() override {
        for (cBase* b : read) delete b;
        // The entity goes before the template it was made from, and after the nodes and events
        // that acted on it.
        delete e;
        delete t;
    }

    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        gcExpression* node = nodefiles::ReadNode(disc, "lookn" + std::to_string(files++) + ".dat", bytes, &pool, ok);
        if (node) read.push_back(node);
        return node;
    }
    float Probe(const gcExpression* node) override {
        gcEventParams params(e, nullptr, nullptr);
        gcEventStackData data;
        // As in the rigid body scene, the frame must outlive the evaluation, because the node
        // finds its entity through it.
        gcEvent::gcStack frame(params, data, nullptr);
        return gcEvaluate(node);
    }
    float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, "lookev" + std::to_string(files++) + ".dat", eventFile, &pool);
        read.push_back(event);
        if (loaded) *loaded = event;
        return event->Apply(gcEventParams(e, nullptr, nullptr), gcEventStackData());
    }
    cMemPool* Pool() override { return &pool; }

    // The numbers 0x96BA and 3 are those the enumeration was created with in SetUp; a mismatch
    // would leave the written name unresolved.
    EntrySel Name(int i) const {
        return EntrySel{gcDesiredEnumerationEntryHelper::kEntry, 0,
                        ObjRef{cEnumeration::Type()->GetTypeId(), 0x96BA, 3}, names->Get(i).GetSubHandle().GetValue()};
    }
    float Run(const Nodes& actions) {
        gcEvent* event =
            nodefiles::ReadEvent(disc, "look" + std::to_string(files++) + ".dat", EventFile(2, actions), &pool);
        const float result = event->Apply(gcEventParams(e, nullptr, nullptr), gcEventStackData());
        delete event;
        return result;
    }
    // Here chain is the index of a name entry and not of a chain in the model: 1 stands for the
    // controller whose chain index is 3.
    float Value(int chain, int v) { return Run({Return(LookAtControllerVariable(EntitySel(1), Name(chain), v))}); }
    void Write(int chain, int v, float x) {
        Run({Set(0, LookAtControllerVariable(EntitySel(1), Name(chain), v), Num(x))});
    }
    // The state of chain 0 in the model, read past the nodes and the controller, so it shows what
    // a write really changed.
    const eModelLookAtController* State() const { return e->GetModel().GetLookAtControllerState(0); }

    eDynamicModelTemplate* modelTemplate = nullptr;
    cEnumeration* names = nullptr;
    gcEntityTemplate* t = nullptr;
    gcEntity* e = nullptr;
    gcLookAtController* look0 = nullptr;
    std::vector<cBase*> read;
    int files = 0;
};

TEST_F(gcLookAtVariableTest, HarnessRow) {
    // The newest block reads the local heading of chain 0; the default names no
    // controller.
    look0->SetHPR(-20.0f, 15.0f, 4.0f, true, false);
    // Variable 2 is the local heading, so this block reads the -20 set above, while the default
    // reads 0.0.
    const nodeharness::NodeRow row{
        "gcValLookAtControllerVariable", "Entity LookAt Controller Variable", 271, 109, 4, 0, 2, 2,
        [this](uint32_t v) { return LookAtControllerVariable(EntitySel(1), Name(0), 2, v); }, 2};
    nodeharness::CheckRow(row, *this);
}

TEST_F(gcLookAtVariableTest, WritesAimTheChainAndDropItsTarget) {
    // Gives the chain a target to lose: without it, the change to angle mode below would prove
    // nothing.
    look0->LookAt(cHandleT<gcEntity>(e), cName("n2"));
    ASSERT_EQ(look0->GetLookMode(), gcLookAtController::kEntityNode);
    Write(0, 2, 30.0f);
    Write(0, 3, -10.0f);
    Write(0, 5, 5.0f);
    EXPECT_EQ(look0->GetLookMode(), gcLookAtController::kAngles);
    EXPECT_FALSE(look0->IsWorldSpaceEnabled());
    // Three separate events each set one angle and leave the other two, which together make (30,
    // -10, 5).
    EXPECT_EQ(State()->target, mVec3(30.0f, -10.0f, 5.0f));
    // World-space writes switch the chain to world space.
    Write(0, 0, 12.0f);
    EXPECT_TRUE(look0->IsWorldSpaceEnabled());
    EXPECT_EQ(State()->target.x, 12.0f);
}

TEST_F(gcLookAtVariableTest, ReadsGiveTheChainsAnglesWhereTheChainIsTheModels) {
    look0->SetHPR(-20.0f, 15.0f, 4.0f, true, false);
    // Variables come in pairs, world and local: 0 and 2 read the heading, 1 and 3 the pitch, 4 and
    // 5 the roll. Both of a pair give the same stored angle. Numbers 6 and 9 name nothing and read
    // 0.0.
    const struct {
        int variable;
        float expected;
    } cases[] = {{0, -20.0f}, {2, -20.0f}, {1, 15.0f}, {3, 15.0f}, {4, 4.0f}, {5, 4.0f}, {6, 0.0f}, {9, 0.0f}};
    for (const auto& c : cases) EXPECT_EQ(Value(0, c.variable), c.expected) << c.variable;
    // A chain the model lacks: nothing is written and its angles read 0.0.
    Write(1, 2, 30.0f);
    EXPECT_EQ(Value(1, 2), 0.0f);
    // Looks at chain 0 because a write through the second controller must not land on the one
    // chain the model does have.
    EXPECT_EQ(State()->target, mVec3(-20.0f, 15.0f, 4.0f)) << "chain 0 untouched";
    // Another machine's entity is read but not written.
    e->SetLocallyControlled(false);
    Write(0, 2, 50.0f);
    // The 50 written is dropped and the earlier -20 stays, and the node still reads it below.
    EXPECT_EQ(State()->target.x, -20.0f);
    EXPECT_EQ(Value(0, 2), -20.0f);
    e->SetLocallyControlled(true);
}

}  // namespace
}  // namespace lookatvars
