// Entity actions on the paths their other tests leave: joint locks, set shape on
// bipeds and vehicles, IK and look-at targets that reach the model, sub-geometry
// operations, curve targets, blend weights, material variables and attacks, the
// network gate between two machines, and the spawn's lead on a moving target. Each
// runs from written data on entities of written templates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/cManager.h"
#include "collision/eShape.h"
#include "effects/eGeomCurve.h"
#include "effects/eParticleSystemTemplate.h"
#include "entity/gcBipedController.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntityAttack.h"
#include "entity/gcEntityController.h"
#include "entity/gcIkController.h"
#include "entity/gcLookAtController.h"
#include "entity/gcPartialBodyController.h"
#include "entity/gcRigidBodyController.h"
#include "entity/gcSubGeomConfigs.h"
#include "entity/gcSubGeomControllers.h"
#include "entity/gcVehicleController.h"
#include "navigation/ePoint.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "physics/eAirVehicleController.h"
#include "platform/eConfigBase.h"
#include "physics/eJoint.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedBipedController.h"
#include "physics/eSimulatedController.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationBlendNodeConfig.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eModelIkController.h"
#include "scene/eModelIkState.h"
#include "scene/eModelLookAtController.h"
#include "script-nodes/entity/gcDoEntityImpulse.h"
#include "script-nodes/entity/gcDoEntitySpawn.h"
#include "script-nodes/entity/gcEntityAppearanceNodes.h"
#include "script-nodes/entity/gcEntityControllerNodes.h"
#include "script-nodes/entity/gcEntityPredicates.h"
#include "script/gcEvent.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/entity/ControllerScene.h"
#include "tests/entity/PartialModel.h"
#include "tests/game/EntityWorldFixture.h"
#include "tests/physics/SimulatedScene.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NetMachines.h"
#include "tests/support/NodeHarness.h"
#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/EntityQueryNodeWriter.h"
#include "tools/lib/EntityWorldActionWriter.h"
#include "tools/lib/VehicleWriter.h"

// A controller of the test's own kind, so that entities of the map carry a velocity.
class tPathsController : public gcEntityController {
    cDECLARE_TYPE(tPathsController)
    explicit tPathsController(cBase* owner) : gcEntityController(owner) {}
    // The class adds no fields to its base, so there is nothing for a copy to carry over.
    void AssignCopy(const cBase*) override {}
};
class tPathsControllerTemplate : public gcEntityControllerTemplate {
    cDECLARE_TYPE(tPathsControllerTemplate)
    explicit tPathsControllerTemplate(cBase* owner) : gcEntityControllerTemplate(owner) {}
    // Ties the template to its controller class. gcEntitySpawnLeadTest adds this template to the
    // entity template, and Mover then makes controller 0 the primary one and gives it a velocity.
    const cType* GetInstanceType() const override { return tPathsController::Type(); }
};
cDEFINE_TYPE(tPathsController, gcEntityController, 0x7E940C10u, "Test Paths Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tPathsControllerTemplate, gcEntityControllerTemplate, 0x7E940C11u, "Test Paths Controller Template",
             nullptr, nullptr, 4, 0);

namespace actionpaths {
namespace {

using namespace fixture;
using Scene = ctlscene::ControllerScene<scenetest::SimulatedSceneTest>;

// For positions and velocities that went through float arithmetic. Values that are merely stored,
// such as blend times and opacities, are compared exactly, and the lead tests use a wider 1e-3.
constexpr float kTol = 1e-4f;

// The argument counts from zero while the selectors count from one: P(0) is kParticipant1, the
// first object in the list given to Run, and P(1) the second.
Embed P(int participant) { return EntitySel(gcDesiredEntityHelper::kParticipant1 + participant); }

// The model tests' groups, and those of the points and attacks the data name.
int PathGroups(const cType** out) {
    // AddAnimationGroups fills the front of the array and returns how many it wrote. The three
    // further types go behind them, and the returned count has to include both parts.
    int n = animtest::AddAnimationGroups(out);
    out[n++] = eAnimationGroup::Type();
    out[n++] = ePointGroup::Type();
    out[n++] = gcEntityAttackGroup::Type();
    return n;
}

// Base of the action tests. A test builds an entity template, makes entities from it, and passes
// written actions to Run, which sends them through the file reader and applies them. The checks
// then read the controllers and the model directly, so both the written data and its effect are
// covered.
class gcEntityActionPathsTest : public Scene {
protected:
    // The groups must exist before a test calls Registered, because that creates its object in the
    // group of the object's class.
    gcEntityActionPathsTest() { set->CreateGroups(false, false, false, PathGroups); }
    // Objects made by Own belong to this fixture and came from its pool, so they are deleted
    // before the base class takes the scene down.
    void TearDown() override {
        for (cBase* b : owned) delete b;
        owned.clear();
        Scene::TearDown();
    }

    // Runs the actions as one event with the participants and the event transform.
    float Run(const Nodes& actions, std::vector<cBase*> participants, mOCS* transform = nullptr) {
        // The running number gives each call a file of its own, so several calls in one test never
        // read each other's data.
        gcEvent* event =
            nodefiles::ReadEvent(disc, "paths" + std::to_string(files++) + ".dat", EventFile(2, actions), &pool);
        gcEventParams params;
        // An event has four participant slots. Shorter lists leave the remaining slots as
        // gcEventParams made them, and entries past the fourth are ignored.
        for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
        params.m_pTransform = transform;
        // The stack data is new for each run, so nothing stored by one event is seen by the next.
        // Tests wrap their action in Return, which makes this result the action's own: 1.0 when it
        // was carried out, 0.0 when it was refused.
        const float result = event->Apply(params, gcEventStackData());
        delete event;
        return result;
    }

    // A registered object of the class under (0x94C0, n).
    // Objects of the data set's groups are what the reader's references find.
    template <typename T>
    T* Registered(uint32_t n) {
        // A class without a group in PathGroups fails here with its name in the message, and the
        // null check below keeps that failure from turning into a crash on SetFlags.
        T* o = Create<T>(cGUID(0x94C0, n));
        EXPECT_NE(o, nullptr) << T::Type()->GetName() << " has no group";
        if (o) o->SetFlags(cObject::kLoaded);
        return o;
    }
    // Objects that code, not data, hands over: registered, so that handles find them.
    template <typename T>
    T* Own(uint32_t n) {
        // Unlike Registered, this needs no group: the object is allocated without an owner, given
        // its GUID, and added to the manager by hand. The GUID is set first so that the object has
        // its identity when it is added. TearDown deletes it through the owned list.
        T* o = static_cast<T*>(T::New(&pool, nullptr));
        o->SetGUID(cGUID(0x94C0, n));
        cManager::Add(o);
        o->SetFlags(cObject::kLoaded);
        owned.push_back(o);
        return o;
    }
    // Uses the same 0x94C0 and n as Registered and Own, so Ref(type, n) in written data names the
    // object that those made with the same n.
    ObjRef Ref(const cType* type, uint32_t n) { return ObjRef{type->GetTypeId(), 0x94C0, n}; }
    // Makes a new point on each call, so n must not be in use already; the tests take 0x60 to
    // 0x63, one for each point. The frame keeps the identity basis and only the position is set.
    ePoint* Point(uint32_t n, const mVec3& at) {
        ePoint* p = Registered<ePoint>(n);
        mOCS f = mOCS::Identity();
        f.position = at;
        p->SetFrame(f);
        return p;
    }

    // The names of partial controllers: an enumeration of the data set with one entry.
    void Partials() {
        // The one entry is described twice: partialName is the form for written actions, a
        // reference and a sub-handle, while PartialEntry gives the pair that templates store. Both
        // must point at this entry, or the actions would not find the controllers that AddPartial
        // makes.
        partials = Registered<cEnumeration>(0x50);
        partials->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        partialName = EntrySel{gcDesiredEnumerationEntryHelper::kEntry, 0, Ref(cEnumeration::Type(), 0x50),
                               partials->Get(0).GetSubHandle().GetValue()};
    }
    gcEnumEntryPair PartialEntry() const { return gcEnumEntryPair(partials, partials->GetEntry(0)->GetHandle()); }
    template <typename T>
    T* AddPartial() {
        // Appends to the entity template, so tests call it after RichEntities and before Make. The
        // order of the calls is the index for GetPartialControllerAt, and since the controllers
        // share one name, a single action addresses them all.
        auto* p = static_cast<T*>(T::New(&pool, t));
        p->m_name = PartialEntry();
        t->m_partialControllerTemplates.Add(p);
        return p;
    }

    // Entities of the partial-controller model (three nodes, n2 two up; a look-at
    // chain and an IK chain) with one blend-node configuration and a simple primary
    // controller.
    void RichEntities() {
        // The mesh and the blend configuration are made before the model template is read, because
        // its data refer to them as mesh 50 and configuration 1.
        Mesh(partialtest::Mesh(), 50);
        // The order of the entries matters: "turn" is entry 1, which the blend weight test reaches
        // as sub-handle 0x00010001.
        blendConfig = BlendNodeConfig(1, {{"speed", 0.0f, 0.0f, 1.0f, 0}, {"turn", 0.0f, 0.0f, 1.0f, 0}});
        fixture::LookAtTemplateData look;
        // The full range from -180 to 180 on heading, pitch and roll, so that the limits rule out
        // no direction a look-at test may ask for.
        look.heading[0] = look.pitch[0] = look.roll[0] = -180.0f;
        look.heading[1] = look.pitch[1] = look.roll[1] = 180.0f;
        fixture::DynamicModelTemplateData d = partialtest::Template(look, 1);
        d.mesh = {modeltest::kMeshType, 50};
        d.blendNodeConfigs = {{modeltest::kBlendNodeConfigType, 1}};
        bool ok = false;
        auto* model = ReadBlock<eDynamicModelTemplate>(
            [&](fixture::DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok);
        // A gtest ASSERT returns from the function it stands in, which is why the helpers that use
        // it return void.
        ASSERT_TRUE(ok);
        Entities(model, static_cast<gcEntityControllerTemplate*>(gcSimpleControllerTemplate::New(&pool, nullptr)),
                 0x94C1);
        Partials();
    }

    // One update of 20 ticks, a thirtieth of a second: 1.5 s are 900 ticks, so a second has 600.
    // The target tests step an entity before they use the position of one of its nodes.
    static void Step(gcEntity* e) { e->GetModel().Update(cTimeValue(20), cTimeValue(20)); }
    // Returned as the base class. Tests cast it to the controller class they expect and assert on
    // the result, which also proves that the template produced that class.
    static ePhysicsController* Physics(gcEntity* e) { return e->GetModel().GetCurrentPhysicsController(); }

    cEnumeration* partials = nullptr;
    EntrySel partialName;
    eAnimationBlendNodeConfig* blendConfig = nullptr;
    // Holds only what Own made; objects from Registered are not listed here and must not be added.
    std::vector<cBase*> owned;
    int files = 0;
};

// --- Joint locks -------------------------------------------------------------------------------

class gcEntityJointLockTest : public gcEntityActionPathsTest {
protected:
    // Two bars hinged to each other, the first to the world: a rigid body of two joints.
    void Jointed() {
        // Half sizes: each bar is 1 long in X and 0.2 thick, so its ends lie 0.5 to either side of
        // its centre. The hinges below are placed on those ends.
        const mVec3 half(0.5f, 0.1f, 0.1f);
        modeltest::Collider group = Box("chain", 0, half);
        group.typeId = 727;  // a constrained shape holding the bars
        std::vector<modeltest::Collider> colliders = {group};
        std::vector<fixture::RecordWriter> joints;
        for (int i = 0; i < 2; ++i) {
            // The centres are at x = 0.5 and 1.5, so the bars cover 0 to 1 and 1 to 2 and touch at
            // x = 1. The group is collider 0, which makes the bars 1 and 2, hence i + 1 both here
            // and in the member list.
            colliders.push_back(Box("bar", i + 1, half, 1.0f, mVec3(0.5f + i, 0.0f, 0.0f)));
            colliders.front().members.push_back(i + 1);
        }
        // Body -1 stands for the world. The end of bar 1 at -0.5 lies at x = 0 and is held at the
        // world's origin. The second hinge joins the +0.5 end of bar 1 to the -0.5 end of bar 2,
        // and both come to x = 1, so the chain starts with its anchors together.
        joints.push_back(Hinge(1, -1, mVec3(-0.5f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f), 0));
        joints.push_back(Hinge(1, 2, mVec3(0.5f, 0.0f, 0.0f), mVec3(-0.5f, 0.0f, 0.0f), 0));
        MakeMesh(colliders, std::move(joints), 1, 3);
        SimulatedConfigData config;
        config.name = "chain";
        SimulatedTemplateData tmpl;
        tmpl.base.configs = {SimulatedConfigRecord(config)};
        auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
        Entities(MakeTemplate({SimulatedTemplateRecord(tmpl)}), c, 0x94C2);
    }
    // Reads the flags from the model's joint states, one for each joint, while AreJointsLocked
    // asks the physics controller. The test compares both, so a lock that reaches only one side
    // shows.
    static std::vector<bool> Locks(gcEntity* e) {
        std::vector<bool> out;
        for (int j = 0; j < e->GetModel().GetNumJointStates(); ++j)
            out.push_back(e->GetModel().GetJointState(j)->IsLocked());
        return out;
    }
};

// Operation 1 of the physics action sets the joint locks from its value. The test goes from
// unlocked to locked and back, so each call has a visible change to make before the last one is
// refused.
TEST_F(gcEntityJointLockTest, LockAndUnlockEveryJointOfARigidBody) {
    Jointed();
    gcEntity* e = Make(At(0, 0, 5));
    auto* sim = dcast<eSimulatedController*>(Physics(e));
    ASSERT_NE(sim, nullptr);
    // Both joints have to be there, otherwise the lists compared below would not show that the
    // action reaches more than the first joint.
    ASSERT_EQ(e->GetModel().GetNumJointStates(), 2);
    ASSERT_EQ(Locks(e), std::vector<bool>({false, false}));
    EXPECT_EQ(Run({Return(EntityPhysicsOp(1, nullptr, Num(2.5f)))}, {e}), 1.0f);
    EXPECT_EQ(Locks(e), std::vector<bool>({true, true})) << "any non-zero value locks";
    EXPECT_TRUE(sim->AreJointsLocked());
    EXPECT_EQ(Run({Return(EntityPhysicsOp(1, nullptr, Num(0.0f)))}, {e}), 1.0f);
    EXPECT_EQ(Locks(e), std::vector<bool>({false, false}));
    EXPECT_FALSE(sim->AreJointsLocked());

    // Not this machine's: nothing locks.
    e->SetLocallyControlled(false);
    // The joints are unlocked at this point and the value asks for a lock, so an action that
    // ignored the control flag would show in both checks that follow.
    EXPECT_EQ(Run({Return(EntityPhysicsOp(1, nullptr, Num(1.0f)))}, {e}), 0.0f);
    EXPECT_EQ(Locks(e), std::vector<bool>({false, false}));
    EXPECT_FALSE(sim->AreJointsLocked());
}

TEST_F(gcEntityJointLockTest, ASimulatedBipedRefusesLocksButSleeps) {
    modeltest::Collider sphere{"biped", 0, -1};
    sphere.mass = 1.0f;
    sphere.invMass = 1.0f;
    sphere.containedRadius = 0.5f;
    MakeMesh({sphere}, {}, 1, 2);
    BipedConfigData config;
    config.base.name = "biped";
    BipedTemplateData tmpl;
    tmpl.base.base.configs = {BipedConfigRecord(config)};
    tmpl.base.base.hitMask = 0x1;
    auto* c = static_cast<gcBipedControllerTemplate*>(gcBipedControllerTemplate::New(&pool, nullptr));
    Entities(MakeTemplate({BipedTemplateRecord(tmpl)}), c, 0x94C3);
    gcEntity* e = Make(At(0, 0, 5));
    auto* biped = dcast<eSimulatedBipedController*>(Physics(e));
    ASSERT_NE(biped, nullptr);
    EXPECT_EQ(Run({Return(EntityPhysicsOp(1, nullptr, Num(1.0f)))}, {e}), 0.0f);
    EXPECT_FALSE(biped->AreJointsLocked());
    // Woken first, so that the sleep seen at the end can only come from the action.
    biped->SetSleepState(false, true);
    EXPECT_EQ(Run({Return(EntityPhysicsOp(0, nullptr, Num(1.0f)))}, {e}), 1.0f) << "sleep is not refused";
    EXPECT_TRUE(biped->IsSleeping());
}

// --- Set shape -------------------------------------------------------------------------------

TEST_F(gcEntityActionPathsTest, SetShapeOnABipedMovesTheBodyByTheSizeOnce) {
    // Two shapes: configs "a" and "b" name the two spheres.
    modeltest::Collider a{"a", 0, -1};
    a.mass = 1.0f;
    a.invMass = 1.0f;
    a.containedRadius = 0.5f;
    // Copied after the masses are filled in, so b differs from a only in its name and its radii.
    // The larger radius makes it a different size, not just a different name.
    modeltest::Collider b = a;
    b.name = "b";
    b.radius = 0.8f;
    b.containedRadius = 0.8f;
    MakeMesh({a, b}, {}, 1, 2);
    // The index of a configuration in the template is its shape number: "a" is shape 0, "b" is
    // shape 1, and there is no shape 2.
    BipedConfigData first, second;
    first.base.name = "a";
    second.base.name = "b";
    BipedTemplateData tmpl;
    tmpl.base.base.configs = {BipedConfigRecord(first), BipedConfigRecord(second)};
    tmpl.base.base.hitMask = 0x1;
    auto* c = static_cast<gcBipedControllerTemplate*>(gcBipedControllerTemplate::New(&pool, nullptr));
    Entities(MakeTemplate({BipedTemplateRecord(tmpl)}), c, 0x94C4);
    gcEntity* e = Make(At(0, 0, 5));
    ASSERT_NE(e->GetPrimaryController<gcBipedController>(), nullptr);
    auto* biped = dcast<eSimulatedBipedController*>(Physics(e));
    ASSERT_NE(biped, nullptr);
    ASSERT_EQ(biped->GetCurrentShape(), 0);
    // Taken before the first action, so the later checks measure the displacement the action
    // caused and not where the template happened to put the body.
    const mVec3 before = biped->GetState(0)->body->GetLocalToWorld().position;

    // The shape flag of the data is not the biped's: it never asks for a wake.
    biped->SetSleepState(true, true);
    // The action carries both an integer, 0, and a number, 1.0. The number decides, so shape 1 is
    // chosen. The offset of one unit up belongs to the change of shape.
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 1}, 0, Num(1.0f), true, 4))}, {e}), 1.0f);
    EXPECT_EQ(biped->GetCurrentShape(), 1);
    EXPECT_TRUE(biped->IsSleeping());
    eRigidBodyState* body = biped->GetState(0)->body;
    EXPECT_STREQ(body->GetShape()->GetNameRef().Get(), "b");
    EXPECT_TRUE(body->IsBiped()) << "the new shape is a biped's";
    EXPECT_TRUE(body->GetLocalToWorld().position.ApproxEqual(before + mVec3(0, 0, 1), kTol));
    // The shape in use: a success that moves nothing.
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 1}, 1))}, {e}), 1.0f);
    // The call above passed the same offset again for the shape already in use. Had it been
    // applied, the body would now be two units above its starting place instead of one.
    EXPECT_TRUE(body->GetLocalToWorld().position.ApproxEqual(before + mVec3(0, 0, 1), kTol));
    // No third shape.
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 0}, 2))}, {e}), 0.0f);
    EXPECT_EQ(biped->GetCurrentShape(), 1);
    // 0.9 truncates to shape 0.
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 0}, 0, Num(0.9f), true, 4))}, {e}), 1.0f);
    // Rounding would turn 0.9 into 1, the shape already in use, and the biped would have stayed
    // there. Seeing shape 0 therefore tells truncation from rounding.
    EXPECT_EQ(biped->GetCurrentShape(), 0);
}

TEST_F(gcEntityActionPathsTest, SetShapeOnAVehicleWakesItOnlyWithTheFlag) {
    const mVec3 half(0.5f, 0.5f, 0.5f);
    // The two boxes are equal in size, so only the name of the shape tells which of them the
    // chassis uses after the change.
    MakeMesh({Box("chassis", 0, half), Box("chassis2", 0, half)}, {}, 1, 1);
    AirVehicleConfigData first, second;
    // Each configuration gives one name to both its simulated shape and its chassis. After a
    // change the test can thus check that the chassis followed the new configuration.
    first.simulated.name = first.chassisName = "chassis";
    second.simulated.name = second.chassisName = "chassis2";
    VehicleTemplateData tmpl;
    tmpl.simulated.base.configs = {AirVehicleConfigRecord(first), AirVehicleConfigRecord(second)};
    tmpl.simulated.base.hitMask = 0x1;
    auto* c = static_cast<gcAirVehicleControllerTemplate*>(gcAirVehicleControllerTemplate::New(&pool, nullptr));
    Entities(MakeTemplate({AirVehicleTemplateRecord(tmpl)}), c, 0x94C5);
    gcEntity* e = Make(At(0, 0, 5));
    ASSERT_NE(e->GetPrimaryController<gcVehicleController>(), nullptr);
    auto* air = dcast<eAirVehicleController*>(Physics(e));
    ASSERT_NE(air, nullptr);
    const mVec3 before = air->GetState(0)->body->GetLocalToWorld().position;

    // Asleep before the first change, since an awake vehicle could not show whether the flag was
    // obeyed. The first call leaves it asleep, which sets the stage for the second call with the
    // flag on.
    air->SetSleepState(true, true);
    // No number is given here, so the integer 1 is the shape index.
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 2, 0}, 1, {}, false))}, {e}), 1.0f);
    EXPECT_EQ(air->GetCurrentShape(), 1);
    ASSERT_NE(air->GetChassis(), nullptr);
    EXPECT_STREQ(air->GetChassis()->GetShape()->GetNameRef().Get(), "chassis2") << "the new config's chassis";
    EXPECT_TRUE(air->GetChassis()->GetLocalToWorld().position.ApproxEqual(before + mVec3(0, 2, 0), kTol));
    EXPECT_TRUE(air->IsSleeping()) << "flag off: left asleep";
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 0}, 0, {}, true))}, {e}), 1.0f);
    EXPECT_EQ(air->GetCurrentShape(), 0);
    EXPECT_FALSE(air->IsSleeping()) << "flag on: woken";
    // Index 5 lies past the two configurations. The call is refused as a whole and shape 0 stays
    // in use.
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 0}, 5, {}, true))}, {e}), 0.0f);
    EXPECT_EQ(air->GetCurrentShape(), 0);
}

// --- IK and look-at targets ------------------------------------------------------------------

TEST_F(gcEntityActionPathsTest, EachIkModeHandsItsTargetAndModeToTheController) {
    RichEntities();
    auto* ikTemplate = AddPartial<gcIkControllerTemplate>();
    ikTemplate->m_nController = 0;
    // Node n2 sits two above the entity's origin, so with the entity at (0, 7, 0) the target
    // expected in the entity modes is (0, 7, 2).
    gcEntity* other = Make(At(0, 7, 0));
    Step(other);
    ePoint* point = Point(0x60, mVec3(1, 2, 3));
    mOCS fixed = mOCS::Identity();
    fixed.position = mVec3(-4, 0, 1);
    const ObjRef pointRef = Ref(ePoint::Type(), 0x60);

    // Modes 0 to 8: the target kind by mode % 3, the IK mode 1, 2, 3 by mode / 3; the
    // model's IK chain then gets the position: the other's node n2 (two up), the
    // point, or the event's transform.
    const struct {
        // Mode 5 as an example: 5 % 3 = 2 selects the transform and 5 / 3 = 1 the second IK mode,
        // kModeBoth, so the chain is expected at (-4, 0, 1).
        int mode;
        int kind;
        gcIkTarget::gcIkMode ikMode;
        mVec3 at;
    } cases[] = {
        {0, gcIkTarget::kEntityNode, gcIkTarget::kModePosition, {0, 7, 2}},
        {1, gcIkTarget::kPoint, gcIkTarget::kModePosition, {1, 2, 3}},
        {2, gcIkTarget::kTransform, gcIkTarget::kModePosition, {-4, 0, 1}},
        {3, gcIkTarget::kEntityNode, gcIkTarget::kModeBoth, {0, 7, 2}},
        {4, gcIkTarget::kPoint, gcIkTarget::kModeBoth, {1, 2, 3}},
        {5, gcIkTarget::kTransform, gcIkTarget::kModeBoth, {-4, 0, 1}},
        {6, gcIkTarget::kEntityNode, gcIkTarget::kModeOrientation, {0, 7, 2}},
        {7, gcIkTarget::kPoint, gcIkTarget::kModeOrientation, {1, 2, 3}},
        {8, gcIkTarget::kTransform, gcIkTarget::kModeOrientation, {-4, 0, 1}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        // A fresh chain each time: its first target is its whole state.
        gcEntity* e = Make(At(5, 0, 0));
        Step(e);
        auto* ik = dcast<gcIkController*>(e->GetPartialControllerAt(0));
        ASSERT_NE(ik, nullptr);
        ASSERT_TRUE(ik->IsValid());
        // The controller is activated and later updated by hand, so the test needs no running game
        // around it.
        ik->Activate(true, 0);
        // Gives each mode a different blend time, from 0 for mode 0 up to 2.0 for mode 8.
        // Multiples of 0.25 are exact in a float, so the stored value can be compared with
        // EXPECT_EQ.
        const float blend = 0.25f * static_cast<float>(k.mode);
        // The point, the other entity and the event transform are supplied in every case. Only the
        // mode can decide which one is used, so a wrong choice gives a wrong position below.
        EXPECT_EQ(Run({Return(EntitySetIkTarget(P(0), partialName, k.mode, pointRef, P(1), "N2", Num(blend)))},
                      {e, other}, &fixed),
                  1.0f);
        const gcIkTarget& target = ik->GetTarget();
        EXPECT_EQ(target.kind, k.kind);
        EXPECT_EQ(target.mode, k.ikMode);
        EXPECT_EQ(ik->m_fTargetBlendTime, blend);
        if (k.kind == gcIkTarget::kEntityNode) {
            EXPECT_EQ(target.entity.Get(), other);
            EXPECT_EQ(target.node, 2) << "the node name is lower-cased";
        }
        if (k.kind == gcIkTarget::kPoint) {
            EXPECT_EQ(target.point.Get(), point);
        }
        // Until now only the controller holds the target. Its update hands the resolved position
        // and the blend rate to the model's IK chain, which the checks after it read.
        ik->Update(20);
        const eModelIkState* state = e->GetModel().GetIkController(0).GetCurrentState();
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->target.position.ApproxEqual(k.at, kTol));
        EXPECT_EQ(state->blendRate, gcIkController::RateFor(blend));
    }
}

TEST_F(gcEntityActionPathsTest, AnIkControllerOutsideTheModelsListEndsTheWalk) {
    RichEntities();
    // Three of the name: the second names an IK chain the model lacks.
    AddPartial<gcIkControllerTemplate>()->m_nController = 0;
    // The model has one IK chain, so 0 is the only index in its list and 3 is outside.
    AddPartial<gcIkControllerTemplate>()->m_nController = 3;
    AddPartial<gcIkControllerTemplate>()->m_nController = 0;
    gcEntity* e = Make(At(0, 0, 0));
    mOCS fixed = mOCS::Identity();
    EXPECT_EQ(Run({Return(EntitySetIkTarget(P(0), partialName, 2, ObjRef{}, P(1), "", Num(1.0f)))}, {e}, &fixed),
              1.0f);
    // The action still returns 1.0 because the first controller was treated before the walk
    // stopped at the second.
    EXPECT_EQ(dcast<gcIkController*>(e->GetPartialControllerAt(0))->GetTarget().kind, gcIkTarget::kTransform);
    EXPECT_EQ(dcast<gcIkController*>(e->GetPartialControllerAt(1))->GetTarget().kind, gcIkTarget::kNone);
    // The third names chain 0, which exists, and would have taken the target had the walk gone on.
    // Its missing target is the sign that the walk ended and did not just skip the second.
    EXPECT_EQ(dcast<gcIkController*>(e->GetPartialControllerAt(2))->GetTarget().kind, gcIkTarget::kNone)
        << "after the first outside, none is treated";
    EXPECT_EQ(dcast<gcIkController*>(e->GetPartialControllerAt(2))->m_fTargetBlendTime, 0.0f);
}

// The same rule as for IK, with the one look-at chain of the model: index 1 is already outside.
TEST_F(gcEntityActionPathsTest, ALookAtControllerOutsideTheModelsListEndsTheWalk) {
    RichEntities();
    AddPartial<gcLookAtControllerTemplate>()->m_nController = 0;
    AddPartial<gcLookAtControllerTemplate>()->m_nController = 1;
    AddPartial<gcLookAtControllerTemplate>()->m_nController = 0;
    gcEntity* e = Make(At(0, 0, 0));
    EXPECT_EQ(Run({Return(EntitySetLookAtTarget(P(0), partialName, 2, ObjRef{}, P(1), "n2"))}, {e}), 1.0f);
    // Only the first controller gets n2, which is node 2. The value -1 is what a controller holds
    // that has never been given a node, and kAngles below is its untouched mode.
    const int nodes[] = {2, -1, -1};
    for (int i = 0; i < 3; ++i) {
        auto* look = dcast<gcLookAtController*>(e->GetPartialControllerAt(i));
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->GetNode(), nodes[i]) << i;
        EXPECT_EQ(look->GetLookMode(), i == 0 ? gcLookAtController::kAlongNode : gcLookAtController::kAngles) << i;
    }
}

TEST_F(gcEntityActionPathsTest, LookAtModesAimTheChainAtAnEntityAPointOrAlongANode) {
    RichEntities();
    AddPartial<gcLookAtControllerTemplate>()->m_nController = 0;
    gcEntity* e = Make(At(0, 0, 0));
    gcEntity* other = Make(At(-10, 0, 0));
    // Both entities are stepped because the modes read nodes from both: n1 of the other entity in
    // mode 0 and n2 of the entity itself in mode 2.
    Step(e);
    Step(other);
    Point(0x61, mVec3(3, 4, 5));
    const ObjRef pointRef = Ref(ePoint::Type(), 0x61);
    auto* look = dcast<gcLookAtController*>(e->GetPartialControllerAt(0));
    ASSERT_NE(look, nullptr);
    ASSERT_TRUE(look->IsValid());
    look->Activate(true, 0);
    // The state belongs to the model and is read again through this pointer after each update, so
    // it shows what arrived at the chain and not just what the controller was told.
    const eModelLookAtController* s = e->GetModel().GetLookAtControllerState(0);
    ASSERT_NE(s, nullptr);

    // Mode 0: the other's node n1, which sits at its origin.
    EXPECT_EQ(Run({Return(EntitySetLookAtTarget(P(0), partialName, 0, pointRef, P(1), "N1"))}, {e, other}), 1.0f);
    // The action sets mode and node on the controller at once, while the target position reaches
    // the model only with the Update below. The name was written as "N1" and still found node 1.
    EXPECT_EQ(look->GetLookMode(), gcLookAtController::kEntityNode);
    EXPECT_EQ(look->GetNode(), 1);
    look->Update(20);
    EXPECT_TRUE(s->IsLookAtPoint());
    EXPECT_TRUE(s->target.ApproxEqual(mVec3(-10, 0, 0), kTol));

    // Mode 1: the point.
    EXPECT_EQ(Run({Return(EntitySetLookAtTarget(P(0), partialName, 1, pointRef, P(1), ""))}, {e, other}), 1.0f);
    EXPECT_EQ(look->GetLookMode(), gcLookAtController::kPoint);
    look->Update(20);
    EXPECT_TRUE(s->target.ApproxEqual(mVec3(3, 4, 5), kTol));

    // Mode 2: far along the own node n2 (two up), the entity facing +Y.
    EXPECT_EQ(Run({Return(EntitySetLookAtTarget(P(0), partialName, 2, pointRef, P(1), "n2"))}, {e, other}), 1.0f);
    EXPECT_EQ(look->GetLookMode(), gcLookAtController::kAlongNode);
    EXPECT_EQ(look->GetNode(), 2);
    look->Update(20);
    // Node n2 is at (0, 0, 2) and faces +Y, so a point 1,000,000 ahead of it is (0, 1000000, 2).
    // Floats of that size are 0.0625 apart, hence the tolerance of 0.5.
    EXPECT_NEAR(s->target.x, 0.0f, 0.5f);
    EXPECT_NEAR(s->target.y, 1000000.0f, 0.5f);
    EXPECT_NEAR(s->target.z, 2.0f, 0.5f);

    // Mode 3 brings world-space angles back to local; other modes change nothing.
    look->SetWorldSpaceEnabled(true);
    // World space was switched on by hand just before, so the action has something to undo.
    EXPECT_EQ(Run({Return(EntitySetLookAtTarget(P(0), partialName, 3, pointRef, P(1), ""))}, {e, other}), 1.0f);
    EXPECT_FALSE(look->IsWorldSpaceEnabled());
    // Remembered after mode 3 so that mode 4 can be shown to change nothing. The node is still 2
    // from mode 2, although mode 4 is given the name "n1".
    const uint16_t mode = look->GetLookMode();
    EXPECT_EQ(Run({Return(EntitySetLookAtTarget(P(0), partialName, 4, pointRef, P(1), "n1"))}, {e, other}), 1.0f);
    EXPECT_EQ(look->GetLookMode(), mode);
    EXPECT_EQ(look->GetNode(), 2);
    // Another machine's entity: nothing.
    e->SetLocallyControlled(false);
    EXPECT_EQ(Run({Return(EntitySetLookAtTarget(P(0), partialName, 0, pointRef, P(1), "n1"))}, {e, other}), 0.0f);
    EXPECT_EQ(look->GetNode(), 2);
}

// --- Attacks -----------------------------------------------------------------------------------

TEST_F(gcEntityActionPathsTest, AttacksBeginAndEndOnTheEntityAndOnAPartialBody) {
    RichEntities();
    // The flag must be on the template before Make, as the entity is expected to have its attack
    // state from the start. The partial body gets a separate one through m_bHasAttacks.
    t->m_nFlags |= gcEntityTemplate::kAttackState;
    auto* body = AddPartial<gcPartialBodyControllerTemplate>();
    body->m_bHasAttacks = true;
    auto* attack = Registered<gcEntityAttack>(0x70);
    gcEntity* e = Make(At(0, 0, 0));
    ASSERT_NE(e->GetAttackState(), nullptr);
    auto* layer = dcast<gcPartialBodyController*>(e->GetPartialControllerAt(0));
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->GetAttackState(), nullptr);
    const Embed named = FamilySel(2, gcDesiredObjectHelper::kNamed, Ref(gcEntityAttack::Type(), 0x70));
    // Nothing is registered under 0x71, so this selector finds no attack.
    const Embed missing = FamilySel(2, gcDesiredObjectHelper::kNamed, Ref(gcEntityAttack::Type(), 0x71));

    // A missing attack still gives 1.0: the result tells that the entity was acted on, not that an
    // attack began. A layer that is not found gives 0.0 further down.
    EXPECT_EQ(Run({Return(EntityAttack(P(0), 0, missing))}, {e}), 1.0f);
    EXPECT_FALSE(e->GetAttackState()->IsAttackValid()) << "nothing to begin";
    EXPECT_EQ(Run({Return(EntityAttack(P(0), 0, named))}, {e}), 1.0f);
    EXPECT_EQ(e->GetAttackState()->m_attack.Get(), attack);
    EXPECT_EQ(Run({Return(EntityAttack(P(0), 7, named))}, {e}), 1.0f);
    EXPECT_EQ(e->GetAttackState()->m_attack.Get(), attack) << "another operation does nothing";
    EXPECT_EQ(Run({Return(EntityAttack(P(0), 1, named, 5))}, {e}), 1.0f);
    EXPECT_FALSE(e->GetAttackState()->IsAttackValid()) << "ended";
    EXPECT_FALSE(layer->GetAttackState()->IsAttackValid()) << "the layer was not asked";

    // The entity's own attack has ended by now, so the two states can be told apart: the named
    // layer takes the attack and the entity stays without one.
    EXPECT_EQ(Run({Return(EntityPartialBodyAttack(P(0), 0, named, partialName))}, {e}), 1.0f);
    EXPECT_EQ(layer->GetAttackState()->m_attack.Get(), attack);
    EXPECT_FALSE(e->GetAttackState()->IsAttackValid());
    EXPECT_EQ(Run({Return(EntityPartialBodyAttack(P(0), 1, named, partialName, 5))}, {e}), 1.0f);
    EXPECT_FALSE(layer->GetAttackState()->IsAttackValid());
    EXPECT_EQ(Run({Return(EntityPartialBodyAttack(P(0), 0, named, EntrySel{}))}, {e}), 0.0f) << "no such layer";
    EXPECT_FALSE(layer->GetAttackState()->IsAttackValid());
    e->SetLocallyControlled(false);
    // The entity has no attack at this point, so a begin that slipped past the control check would
    // leave a valid one behind.
    EXPECT_EQ(Run({Return(EntityAttack(P(0), 0, named))}, {e}), 0.0f);
    EXPECT_FALSE(e->GetAttackState()->IsAttackValid());
}

// --- Sub-geometry, curves, blend weights, material variables ----------------------------------

class gcEntitySubGeomPathsTest : public gcEntityActionPathsTest {
protected:
    // Sub-geometry 0 a model, 1 a particle system, 2 a curve.
    void SetUp() override {
        // The template has to be complete before any entity is made: first the model and template,
        // then the three configurations, then Make. The order of the Config calls gives the
        // sub-geometry indices the tests use.
        gcEntityActionPathsTest::SetUp();
        RichEntities();
        auto* particles = Own<eParticleSystemTemplate>(0x80);
        auto* curves = Own<eGeomCurveTemplate>(0x81);
        // The first sub-geometry reuses the entity's own model template, so no second model has to
        // be written.
        Config<gcDynamicModelConfig>(t->m_geomTemplate.Get());
        Config<gcParticleSystemConfig>(particles);
        Config<gcGeomCurveConfig>(curves);
        e = Make(At(0, 0, 0));
        other = Make(At(4, 5, 6));
        ASSERT_EQ(e->GetNumSubGeoms(), 3);
        model = dcast<gcDynamicModelController*>(e->GetSubGeomController(0));
        particle = dcast<gcParticleSystemController*>(e->GetSubGeomController(1));
        curve = dcast<gcGeomCurveController*>(e->GetSubGeomController(2));
        ASSERT_NE(model, nullptr);
        ASSERT_NE(particle, nullptr);
        ASSERT_NE(curve, nullptr);
    }
    template <typename C>
    void Config(eGeomTemplate* geom) {
        auto* c = static_cast<C*>(C::New(&pool, t));
        // The three sub-geometries are marked controllable, and SetUp then asserts that each has a
        // controller of the class that goes with its configuration.
        c->m_bControllable = true;
        c->m_geomTemplate = cHandleT<eGeomTemplate>(geom);
        t->m_geomConfigs.Add(c);
    }
    // Runs one operation on e, with the other entity as P(1). The index goes in as a float because
    // the action reads it from an expression. The point matters only to the operations that look
    // up a point.
    float Op(float index, int operation, float value, const Embed& point = FamilySel(1, 0)) {
        return Run({Return(EntitySubGeomOp(P(0), Num(index), point, P(1), operation, Num(value)))}, {e, other});
    }
    // Asks the geometry itself and not the controller, so the scale checks show that the value
    // really arrived there.
    static mVec3 Scale(const gcSubGeomController* c) {
        mVec3 s;
        c->m_pGeom->GetScale(&s);
        return s;
    }

    gcEntity* e = nullptr;
    gcEntity* other = nullptr;
    gcDynamicModelController* model = nullptr;
    gcParticleSystemController* particle = nullptr;
    gcGeomCurveController* curve = nullptr;
};

TEST_F(gcEntitySubGeomPathsTest, OperationsZeroToEightByControllerClass) {
    // 0: any controller fades; at once without a time.
    EXPECT_EQ(Op(2.9f, 0, 0.25f), 1.0f) << "2.9 is the curve";
    // 2.9 is cut down to 2, the curve. Rounded up to 3 it would name no controller, and the call
    // would have returned 0.0.
    EXPECT_EQ(curve->m_fOpacity, 0.25f);
    EXPECT_EQ(Op(1, 0, 0.5f), 1.0f);
    EXPECT_EQ(particle->m_fOpacity, 0.5f);
    // Over 1.5 s at 30 updates a second: 45 steps from 1 to 0.1.
    {
        // The update time is global and the length of a fade step depends on it. It is fixed at 20
        // ticks, a thirtieth of a second, and put back right after the call so that other tests
        // keep their own value.
        const cTimeValue saved = eConfigBase::s_updateTime;
        eConfigBase::s_updateTime = cTimeValue(20);
        EXPECT_EQ(Run({Return(EntitySubGeomOp(P(0), Num(0), FamilySel(1, 0), P(1), 0, Num(0.1f), Num(1.5f)))},
                      {e, other}),
                  1.0f);
        eConfigBase::s_updateTime = saved;
        EXPECT_EQ(model->m_fOpacity, 1.0f) << "not stepped yet";
        EXPECT_EQ(model->m_fTargetOpacity, 0.1f);
        // From 1 to 0.1 is a change of -0.9, spread over 1.5 x 30 = 45 updates, which makes -0.02
        // for each.
        EXPECT_FLOAT_EQ(model->m_fFadeStep, -0.9f / 45.0f);
    }

    // 3 to 6: a model's scale on all three, X, Y, Z; at least 0.00001.
    const float f = 0.00001f;
    // The row that sets 1.5 on all axes must stay last: the check after operations 1, 2, 9 and -1
    // expects the model to still have that scale. The row with -1 shows the lower limit.
    const struct {
        int op;
        float value;
        mVec3 expected;
    } scales[] = {{4, 2.0f, {2, 1, 1}}, {5, 3.0f, {1, 3, 1}}, {6, 4.0f, {1, 1, 4}}, {3, -1.0f, {f, f, f}},
                  {3, 1.5f, {1.5f, 1.5f, 1.5f}}};
    for (const auto& k : scales) {
        SCOPED_TRACE(k.op);
        // Back to 1 before each row, so that an operation on one axis can be seen to leave the
        // other two alone.
        model->m_pGeom->SetScale(1.0f, 0);
        EXPECT_EQ(Op(0, k.op, k.value), 1.0f);
        EXPECT_EQ(Scale(model), k.expected);
    }
    const mVec3 particleScale = Scale(particle);
    EXPECT_EQ(Op(1, 4, 2.0f), 1.0f) << "a particle system is no model: nothing";
    EXPECT_EQ(Scale(particle), particleScale);

    // 7: the birth rate of a particle system only.
    EXPECT_EQ(Op(0, 7, 5.0f), 1.0f);
    // -1 is the value from before any operation set a rate. Operation 7 on the model returned 1.0
    // and yet did not touch the particle system.
    EXPECT_EQ(particle->m_fBirthRate, -1.0f);
    EXPECT_EQ(Op(1, 7, 5.0f), 1.0f);
    EXPECT_EQ(particle->m_fBirthRate, 5.0f);
    // The flag goes with the new rate, so the test checks both: the value alone would not show
    // that a change was announced.
    EXPECT_TRUE(particle->m_bBirthRateChanged);

    // 8: one particle at the next update.
    EXPECT_EQ(Op(2, 8, 0.0f), 1.0f);
    EXPECT_FALSE(particle->m_bSpawnRequested);
    EXPECT_EQ(Op(1, 8, 0.0f), 1.0f);
    // Only a request is recorded here; the test does not update the controller, so no particle is
    // made.
    EXPECT_TRUE(particle->m_bSpawnRequested);

    // 1 and 2 resolve their object and set nothing; 9 and -1 nothing at all.
    Point(0x62, mVec3(1, 1, 1));
    const Embed point = FamilySel(1, gcDesiredObjectHelper::kNamed, Ref(ePoint::Type(), 0x62));
    // Each operation is run with a value of 7 and a point that exists, so neither a missing object
    // nor an unchanged value can hide an effect. The expected numbers are those left by the steps
    // above.
    for (int op : {1, 2, 9, -1}) {
        SCOPED_TRACE(op);
        EXPECT_EQ(Op(1, op, 7.0f, point), 1.0f);
        EXPECT_EQ(particle->m_fBirthRate, 5.0f);
        EXPECT_EQ(particle->m_fOpacity, 0.5f);
        EXPECT_EQ(Scale(model), mVec3(1.5f, 1.5f, 1.5f));
    }

    // No controller at the index, or not this machine's entity: 0.0.
    EXPECT_EQ(Op(3, 0, 0.0f), 0.0f);
    EXPECT_EQ(Op(-1, 0, 0.0f), 0.0f);
    e->SetLocallyControlled(false);
    // Index and operation are the ones that set the rate to 5 before, so the refusal comes from
    // the control flag alone and the rate does not become 9.
    EXPECT_EQ(Op(1, 7, 9.0f), 0.0f);
    EXPECT_EQ(particle->m_fBirthRate, 5.0f);
}

TEST_F(gcEntitySubGeomPathsTest, ACurveTargetsAnEntityNodeOrAPoint) {
    ePoint* p = Point(0x63, mVec3(1, 2, 3));
    const Embed point = FamilySel(1, gcDesiredObjectHelper::kNamed, Ref(ePoint::Type(), 0x63));
    // Mode 0 takes the entity and its node although a valid point is given as well, and mode 1
    // below takes the point although the entity is given. The written name "N2" finds node 2.
    EXPECT_EQ(Run({Return(EntitySetGeomCurveTarget(P(0), 2, 0, point, P(1), "N2"))}, {e, other}), 1.0f);
    EXPECT_EQ(curve->m_nTargetKind, gcGeomCurveController::kEntityNode);
    EXPECT_EQ(curve->m_targetEntity.Get(), other);
    EXPECT_EQ(curve->m_nTargetNode, 2);

    EXPECT_EQ(Run({Return(EntitySetGeomCurveTarget(P(0), 2, 1, point, P(1), "n2"))}, {e, other}), 1.0f);
    EXPECT_EQ(curve->m_nTargetKind, gcGeomCurveController::kPoint);
    EXPECT_EQ(curve->m_targetPoint.Get(), p);

    // Another mode changes nothing; a controller that is no curve, or none, is 0.0.
    EXPECT_EQ(Run({Return(EntitySetGeomCurveTarget(P(0), 2, 2, point, P(1), "n1"))}, {e, other}), 1.0f);
    EXPECT_EQ(curve->m_nTargetKind, gcGeomCurveController::kPoint);
    EXPECT_EQ(curve->m_targetPoint.Get(), p);
    // Index 0 is the model and 1 the particle system, both controllers of another class; 3 and -1
    // have no controller. The calls use mode 0, so one that reached the curve would have turned
    // its target back into an entity node.
    for (int index : {0, 1, 3, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Run({Return(EntitySetGeomCurveTarget(P(0), index, 0, point, P(1), "n1"))}, {e, other}), 0.0f);
    }
    EXPECT_EQ(curve->m_nTargetKind, gcGeomCurveController::kPoint);
}

TEST_F(gcEntitySubGeomPathsTest, ABlendWeightNeedsAValidEntryOfTheConfiguration) {
    // The configuration is registered under the data set's own GUID.
    const ObjRef real{eAnimationBlendNodeConfig::Type()->GetTypeId(), modeltest::kBlendNodeConfigType, 1};
    eModelBlendNodeIndex turn;
    // Entry 1 of the first configuration is "turn". The state found through this index is the one
    // the action should reach by reference and sub-handle.
    turn.configIndex = 0;
    turn.entryIndex = 1;
    const eModelBlendNodeState* state = e->GetModel().GetBlendNodeState(turn);
    ASSERT_NE(state, nullptr);
    // At once: entry 1 (sub-handle 0x00010001) takes 0.75 now.
    EXPECT_EQ(Run({Return(EntitySetAnimationBlendWeight(P(0), Num(0.75f), {}, real, 0x00010001u))}, {e}), 1.0f);
    EXPECT_EQ(state->currentWeight, 0.75f);
    EXPECT_EQ(state->targetWeight, 0.75f);
    // Over half a second: the target now, the weight on the way.
    EXPECT_EQ(Run({Return(EntitySetAnimationBlendWeight(P(0), Num(0.25f), Num(0.5f), real, 0x00010001u))}, {e}),
              1.0f);
    // The target changes with the action, while the current weight still has its 0.75 because the
    // model is not updated in this test.
    EXPECT_EQ(state->targetWeight, 0.25f);
    EXPECT_EQ(state->currentWeight, 0.75f);

    // No configuration, no entry, or an entry it does not hold: 0.0, nothing set.
    const struct {
        // One row for each reason to refuse: no configuration with an otherwise valid entry, a
        // configuration with no entry, and entry 5 of a configuration that holds only 0 and 1.
        // Each asks for 1.0, so the target of 0.25 would visibly change.
        ObjRef config;
        uint32_t entry;
    } refused[] = {{ObjRef{}, 0x00010000u}, {real, 0}, {real, 0x00010005u}};
    for (const auto& k : refused) {
        SCOPED_TRACE(k.entry);
        EXPECT_EQ(Run({Return(EntitySetAnimationBlendWeight(P(0), Num(1.0f), {}, k.config, k.entry))}, {e}), 0.0f);
        EXPECT_EQ(state->targetWeight, 0.25f);
    }
}

TEST_F(gcEntitySubGeomPathsTest, MaterialVariablesByIndexAtOnceOrOverTime) {
    // Both are references to the model's own vectors, taken once; after each run they show the
    // current values without another call. Indices 0 to 3 are x, y, z and w.
    const mVec4& now = e->GetModel().GetMaterialVariables();
    const mVec4& targets = e->GetModel().GetMaterialVariableTargets();
    EXPECT_EQ(Run({Return(EntitySetMaterialVariable(P(0), Num(0.5f), {}, 2))}, {e}), 1.0f);
    EXPECT_EQ(now.z, 0.5f);
    EXPECT_EQ(targets.z, 0.5f);
    // Over 1.5 s: 900 ticks; the variable waits for the model's update.
    EXPECT_EQ(Run({Return(EntitySetMaterialVariable(P(0), Num(0.8f), Num(1.5f), 3))}, {e}), 1.0f);
    EXPECT_EQ(targets.w, 0.8f);
    EXPECT_EQ(now.w, 0.0f);
    // At 600 ticks a second, 1.5 s make 900. The time is kept per variable, here for index 3, the
    // w component.
    EXPECT_EQ(static_cast<int>(e->GetModel().GetMaterialVariableTime(3)), 900);
    // Version 4 has no blend time.
    EXPECT_EQ(Run({Return(EntitySetMaterialVariable(P(0), Num(0.125f), Num(5.0f), 0, 4))}, {e}), 1.0f);
    // A time of 5 s was passed in, but the value is there at once without an update, because
    // version 4 does not write it.
    EXPECT_EQ(now.x, 0.125f);
    // Indices outside 0 to 3 change no variable.
    for (int index : {4, -1}) {
        EXPECT_EQ(Run({Return(EntitySetMaterialVariable(P(0), Num(9.0f), {}, index))}, {e}), 1.0f);
        // Neither vector has changed: w still waits at 0 for its target of 0.8, and no component
        // has taken the 9.
        EXPECT_EQ(now, mVec4(0.125f, 0.0f, 0.5f, 0.0f));
        EXPECT_EQ(targets, mVec4(0.125f, 0.0f, 0.5f, 0.8f));
    }
    e->SetLocallyControlled(false);
    // Index 1 is valid and its variable still 0, so only the control flag can be the reason for
    // the refusal.
    EXPECT_EQ(Run({Return(EntitySetMaterialVariable(P(0), Num(1.0f), {}, 1))}, {e}), 0.0f);
    EXPECT_EQ(now.y, 0.0f);
}

// --- The network gate between two machines -----------------------------------------------------

TEST_F(gcEntityActionPathsTest, AnEntityHandedToAnotherMachineIsActedOnThereOnly) {
    // A ball of mass 2 whose rigid-body controller starts with hit mask 0x1.
    modeltest::Collider ball{"ball", 0, -1};
    ball.mass = 2.0f;
    ball.invMass = 0.5f;
    ball.containedRadius = 0.5f;
    MakeMesh({ball}, {}, 1, 2);
    SimulatedConfigData config;
    config.name = "ball";
    SimulatedTemplateData tmpl;
    tmpl.base.configs = {SimulatedConfigRecord(config)};
    tmpl.base.hitMask = 0x1;
    auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
    Entities(MakeTemplate({SimulatedTemplateRecord(tmpl)}), c, 0x94C6);
    // Set before Make, because the entity is expected to be replicated as soon as it exists.
    t->m_nNetworkMode = 0;  // replicated: controlled on its owner's machine only
    gcEntity* e = Make(At(0, 0, 5));
    ASSERT_TRUE(e->IsNetReplicated());
    // 0 is the client number the server uses below, so the entity starts out as the server's own.
    e->SetOwningClient(0);
    auto* sim = dcast<eSimulatedController*>(Physics(e));
    ASSERT_NE(sim, nullptr);
    eRigidBodyState* body = sim->GetState(0)->body;
    // A child, which goes wherever its parent goes.
    gcEntity* kid = Make(At(3, 0, 5));
    kid->SetOwningClient(0);
    // Attached before the handover, so that changing the owner of the parent can be seen to change
    // the child too.
    ASSERT_TRUE(kid->AttachToParent(e, -1, mOCS::Identity(), false));
    FindAttachedData children;
    children.entity = P(0);
    bool ok = false;
    gcExpression* idNode = nodefiles::ReadNode(disc, "netid.dat", nodeharness::RecordFile(EntityNetClientId(P(0))),
                                               &pool, &ok);
    ASSERT_TRUE(ok);
    auto* id = dcast<gcLValue*>(idNode);
    ASSERT_NE(id, nullptr);
    // Runs the set-scale action on e and returns its result. The same call is made on both
    // machines, so only the owner decides whether it works.
    auto scale = [&](float s) { return Run({Return(EntitySetScale(P(0), Num(s), 0))}, {e}); };
    ImpulseData push;
    push.magnitude = Num(20.0f);

    // The backend is chosen before the machines are made and given up only after the block below
    // has destroyed them.
    host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
    {
        fixture::NetMachine server(7961), client(7962);
        ASSERT_TRUE(server.Host(4));
        ASSERT_TRUE(client.Join(server.Address()));
        const std::vector<fixture::NetMachine*> all = {&server, &client};
        // Runs frames on both machines until the client's connection reports itself connected, and
        // fails if that does not happen within the allowed number of frames.
        ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 50, [&] {
            return client.At(0) && client.At(0)->GetStatus() == nwConnection::kStatusConnected;
        }));
        server.Run([&] {
            // The game's network state is set by hand: first as the server with client number 0,
            // later as a plain client with number 1. There is only one entity e in the test, and
            // these values decide whose view of it the actions take.
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer;
            gcNetGame::s_nClientId = 0;
            ASSERT_TRUE(e->IsLocallyControlled());
            EXPECT_EQ(scale(2.0f), 1.0f) << "the server's own";
            EXPECT_EQ(e->GetModel().GetScale(), 2.0f);
            // Handed to client 1 through the script's own value.
            {
                // The value node looks up its entity through P(0), so it needs a frame with e as
                // the first participant. The inner block ends that frame before anything else
                // runs.
                gcEventParams params(e, nullptr, nullptr);
                gcEventStackData data;
                gcEvent::gcStack frame(params, data, nullptr);
                id->Set(1.0f);
            }
            ASSERT_EQ(e->GetNetClientId(), 1);
            ASSERT_FALSE(e->IsLocallyControlled());

            // The local-only actions leave it alone here.
            EXPECT_EQ(scale(3.0f), 0.0f);
            EXPECT_EQ(e->GetModel().GetScale(), 2.0f);
            // Awake before the call, so that a sleep that was not refused would be seen.
            sim->SetSleepState(false, true);
            EXPECT_EQ(Run({Return(EntityPhysicsOp(0, P(0), Num(1.0f)))}, {e}), 0.0f);
            EXPECT_FALSE(sim->IsSleeping());
            // The velocity is cleared so that any impulse that got through would show as a
            // difference from zero.
            body->SetLinearVelocity(mVec3(0, 0, 0));
            EXPECT_EQ(Run({Return(EntityApplyImpulse(push))}, {e}), 0.0f);
            EXPECT_EQ(body->GetLinearVelocity(), mVec3(0, 0, 0));
            EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 0}, 0))}, {e}), 0.0f);
            EXPECT_EQ(Run({Return(EntitySetMaterialVariable(P(0), Num(0.5f), {}, 0))}, {e}), 0.0f);
            EXPECT_EQ(e->GetModel().GetMaterialVariables().x, 0.0f);
            // The physics mask takes any machine's entity.
            EXPECT_EQ(Run({Return(EntitySetCollisionMask(0x4, 3, P(0), P(0)))}, {e}), 1.0f);
            // The controller started with 0x1 from its template and the action adds 0x4, which
            // gives 0x5. The earlier bit is kept.
            EXPECT_EQ(Physics(e)->GetHitMask(), 0x5u);
            // So does the walk over its children: it finds the child (0.0) and stores it.
            {
                bool read = false;
                gcExpression* find = nodefiles::ReadNode(
                    disc, "find.dat", nodeharness::RecordFile(EntityFindAttached(children, 2)), &pool, &read);
                ASSERT_TRUE(read);
                gcEventParams params(e, nullptr, nullptr);
                gcEventStackData data;
                {
                    gcEvent::gcStack frame(params, data, nullptr);
                    // Here 0.0 is no refusal, unlike in the actions above. The child stored in
                    // slot 2 proves that the search ran; the stack data are declared outside the
                    // inner block so that they can be read after the frame is gone.
                    EXPECT_EQ(find->Evaluate(), 0.0f);
                }
                EXPECT_EQ(data.m_pTempObjects[2], kid);
                EXPECT_FALSE(kid->IsLocallyControlled()) << "handed over with its parent";
                delete find;
            }
            // Cleared before leaving this machine's run, so that whatever comes next does not act
            // as the server of a network game.
            gcNetGame::s_nFlags = 0;
        });
        client.Run([&] {
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame;
            gcNetGame::s_nClientId = 1;
            ASSERT_TRUE(e->IsLocallyControlled()) << "client 1 owns it";
            EXPECT_EQ(scale(3.0f), 1.0f);
            EXPECT_EQ(e->GetModel().GetScale(), 3.0f);
            // Cleared again so that the velocity checked afterwards is that of this one impulse:
            // 20 times the inverse mass of 0.5 gives 10.
            body->SetLinearVelocity(mVec3(0, 0, 0));
            EXPECT_EQ(Run({Return(EntityApplyImpulse(push))}, {e}), 1.0f);
            // 20 along +Y on mass 2 at the centre.
            EXPECT_TRUE(body->GetLinearVelocity().ApproxEqual(mVec3(0, 10, 0), kTol));
            gcNetGame::s_nFlags = 0;
            gcNetGame::s_nClientId = 0;
        });
    }
    host::SetDatagramBackend(host::DatagramBackend::kNone);
    // An ASSERT that fails inside one of the lambdas leaves only that lambda and skips the reset
    // at its end. The statics are therefore reset here once more for the tests that follow.
    gcNetGame::s_nFlags = 0;
    gcNetGame::s_nClientId = 0;
    delete idNode;
}

// --- The spawn's lead on a moving target -------------------------------------------------------

class gcEntitySpawnLeadTest : public entityworld::EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        // This makes the test's own controller number 0 of the template, the one that Mover
        // selects so that an entity can hold a velocity.
        t->m_controllerTemplates.Add(tPathsControllerTemplate::New(&pool, t));
        t->m_nInstanceBlockSize = 8192;
        t->m_secondNode.Set("%s", "");
        t->m_attachNode.Set("%s", "");
        mapPool = cMemPool::GetPoolFromPtr(map);
        ASSERT_NE(mapPool, nullptr);
        // Created in the map under 0x7E94, 0x200. The aim at a point names it by exactly this
        // GUID, so the two places have to change together.
        auto* p = static_cast<ePoint*>(map->CreateObject(ePoint::Type(), cGUID(0x7E94, 0x200), false, 0, false));
        ASSERT_NE(p, nullptr);
        p->SetFlags(cObject::kLoaded);
        point = p;
        // The template is named through an entity of it, participant 4.
        carrier = Make({0.0f, 0.0f, -50.0f});
    }
    void TearDown() override {
        // Entities that the tests spawned go first, then the nodes that were read, and last the
        // world of the base class. Destroying and freeing are two steps, and both are needed
        // before the map goes.
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        for (cBase* o : read) delete o;
        EntityWorldTest::TearDown();
    }
    // An active entity at the position moving with the velocity.
    gcEntity* Mover(const mVec3& at, const mVec3& velocity) {
        gcEntity* e = Make(at);
        // The order counts: the primary controller is chosen, then the entity is activated, and
        // only then is a velocity set. Reading it back confirms that the entity really holds it,
        // since the expected leads are computed from it.
        e->SetPrimaryController(0);
        e->Activate(true, false);
        e->SetVelocity(velocity);
        mVec3 v;
        e->GetVelocity(&v);
        EXPECT_EQ(v, velocity);
        return e;
    }
    // The common starting point of the tests: a spawn at the event's transform, with the template
    // taken from participant 4. The store option puts the new entity into the temporary object
    // slot that Run reads.
    SpawnData AtTransform() {
        SpawnData d;
        d.tmpl = TemplateSel({}, DesiredEntity(4));
        d.locationKind = 0;
        d.store = true;
        return d;
    }
    // The spawn under a frame of the participants and this test's transform.
    float Run(const SpawnData& d, std::vector<cBase*> participants, gcEntity** made) {
        bool ok = false;
        gcExpression* node = nodefiles::ReadNode(disc, "lead" + std::to_string(files++) + ".dat",
                                                 nodeharness::RecordFile(EntitySpawn(d)), mapPool, &ok);
        EXPECT_TRUE(ok);
        // No test expects -1, so a node that could not be read fails the comparison of the result
        // instead of crashing in Evaluate.
        if (!node) return -1.0f;
        read.push_back(node);
        // Filled up to four with nulls. The fourth place is then overwritten by the carrier,
        // whatever the test passed, because AtTransform names the template through it.
        participants.resize(4);
        participants[3] = carrier;
        gcEventParams params;
        for (int i = 0; i < 4; ++i) params.m_pParticipants[i] = participants[static_cast<size_t>(i)];
        // Points at the member, so a test can change the transform between two runs.
        params.m_pTransform = &transform;
        // The stack data outlive a single run here. Without this reset, a spawn that stored
        // nothing would hand back the entity of the run before.
        data.m_pTempObjects[0] = nullptr;
        gcEvent::gcStack frame(params, data, nullptr);
        const float result = node->Evaluate();
        *made = static_cast<gcEntity*>(data.m_pTempObjects[0]);
        return result;
    }
    static mVec3 Velocity(const gcEntity* e) {
        mVec3 v;
        e->GetVelocity(&v);
        return v;
    }

    cMemPool* mapPool = nullptr;
    gcEntity* carrier = nullptr;
    ePoint* point = nullptr;
    mOCS transform = mOCS::Identity();
    gcEventStackData data;
    std::vector<cBase*> read;
    int files = 0;
};

TEST_F(gcEntitySpawnLeadTest, TheLeadAimsAtWhereAMovingTargetWillBe) {
    // From the origin at speed 10 on a target at (0, 10, 0) moving (6, 0, 0):
    // |(6t, 10, 0)| = 10t gives 64 t^2 = 100, t = 1.25, the intercept (7.5, 10, 0):
    // heading atan2(-7.5, 10) = -36.87, velocity 10 x (0.6, 0.8, 0).
    gcEntity* target = Mover({0, 10, 0}, {6, 0, 0});
    SpawnData d = AtTransform();
    // Mode 1 aims at an entity, mode 2 in the next test at a point.
    d.aimMode = 1;
    d.aimEntity = P(0);
    d.launchSpeed = Num(10.0f);
    d.leadTarget = true;
    gcEntity* e = nullptr;
    ASSERT_EQ(Run(d, {target}, &e), 1.0f);
    ASSERT_NE(e, nullptr);
    // Heading is counted from +Y towards -X, so a target that drifts to +X needs a negative angle.
    EXPECT_NEAR(e->GetLocalToWorld().basis.GetH(), -36.8699f, 1e-3f);
    EXPECT_NEAR(e->GetLocalToWorld().basis.GetP(), 0.0f, 1e-3f);
    EXPECT_TRUE(Velocity(e).ApproxEqual(mVec3(6.0f, 8.0f, 0.0f), 1e-3f));

    // Without the lead it aims where the target is now.
    d.leadTarget = false;
    ASSERT_EQ(Run(d, {target}, &e), 1.0f);
    // The target stands straight ahead on +Y, so the heading is 0 and the full speed of 10 goes
    // along Y.
    EXPECT_NEAR(e->GetLocalToWorld().basis.GetH(), 0.0f, 1e-3f);
    EXPECT_TRUE(Velocity(e).ApproxEqual(mVec3(0.0f, 10.0f, 0.0f), 1e-3f));
}

TEST_F(gcEntitySpawnLeadTest, AnInheritedVelocityIsLedOutOfTheAim) {
    // Spawned at a node of a location entity moving (3, 0, 0), inheriting it whole, at
    // speed 5 on the still point (0, 10, 0): relative velocity (-3, 0, 0), so
    // 9 t^2 + 100 = 25 t^2, t = 2.5; D = ((0, 10, 0) / 2.5 - (3, 0, 0)) x 2.5 =
    // (-7.5, 10, 0): heading 36.87, and 5 x (-0.6, 0.8, 0) + (3, 0, 0) = (0, 4, 0),
    // which reaches the point at t = 2.5.
    gcEntity* location = Mover({0, 0, 0}, {3, 0, 0});
    mOCS f = mOCS::Identity();
    f.position = mVec3(0, 10, 0);
    point->SetFrame(f);
    SpawnData d = AtTransform();
    // Kind 3 spawns at the location entity instead of the event's transform. That entity also
    // supplies the velocity that is inherited.
    d.locationKind = 3;
    d.locationEntity = P(0);
    d.aimMode = 2;
    d.aimPoint = TypedSel(7, ObjRef{ePoint::Type()->GetTypeId(), 0x7E94, 0x200});
    d.launchSpeed = Num(5.0f);
    d.inheritVelocity = Num(1.0f);
    gcEntity* e = nullptr;
    ASSERT_EQ(Run(d, {location}, &e), 1.0f);
    ASSERT_NE(e, nullptr);
    // Positive, thus towards -X: the aim leans against the inherited motion to +X so that the two
    // cancel in X.
    EXPECT_NEAR(e->GetLocalToWorld().basis.GetH(), 36.8699f, 1e-3f);
    EXPECT_TRUE(Velocity(e).ApproxEqual(mVec3(0.0f, 4.0f, 0.0f), 1e-3f));

    // The location may be another machine's entity; what is made is this machine's.
    location->SetLocallyControlled(false);
    ASSERT_EQ(Run(d, {location}, &e), 1.0f);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsLocallyControlled());
    EXPECT_TRUE(Velocity(e).ApproxEqual(mVec3(0.0f, 4.0f, 0.0f), 1e-3f));
    location->SetLocallyControlled(true);
}

TEST_F(gcEntitySpawnLeadTest, ATargetThatCannotBeReachedAimsLevelAhead) {
    // Moving away at 20 from a speed of 10: no positive intercept, a zero direction,
    // heading 0 and pitch 0 whatever the frame faces; the speed still launches.
    gcEntity* target = Mover({0, 10, 0}, {0, 20, 0});
    // The frame is turned and tilted on purpose. Heading 0 and pitch 0 can then only come from the
    // aim and not from the frame.
    transform.basis.SetHPR(45.0f, 10.0f, 0.0f);
    SpawnData d = AtTransform();
    d.aimMode = 1;
    d.aimEntity = P(0);
    d.launchSpeed = Num(10.0f);
    // The intercept would need |10 + 20t| = 10t, whose solutions are t = -1 and t = -1/3. Both lie
    // in the past, so there is nothing to lead to.
    d.leadTarget = true;
    gcEntity* e = nullptr;
    ASSERT_EQ(Run(d, {target}, &e), 1.0f);
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->GetLocalToWorld().basis.GetH(), 0.0f, 1e-3f);
    EXPECT_NEAR(e->GetLocalToWorld().basis.GetP(), 0.0f, 1e-3f);
    EXPECT_TRUE(Velocity(e).ApproxEqual(mVec3(0.0f, 10.0f, 0.0f), 1e-3f));
    // The old form of the field (an int below version 20) leads as well.
    target->SetVelocity(mVec3(6, 0, 0));
    // Back to the identity, so that the position, the speed and the target's motion are those of
    // the first lead test and the same -36.87 is expected.
    transform = mOCS::Identity();
    d.version = 19;
    ASSERT_EQ(Run(d, {target}, &e), 1.0f);
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->GetLocalToWorld().basis.GetH(), -36.8699f, 1e-3f);
}

}  // namespace
}  // namespace actionpaths
