// Controller, appearance and animation actions read from written events and run on
// entities whose rigid-body controller drives a simulated box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "entity/gcControllerTemplates.h"
#include "game/gcPlayer.h"
#include "entity/gcIkController.h"
#include "entity/gcPartialBodyController.h"
#include "entity/gcProjectileController.h"
#include "entity/gcRigidBodyController.h"
#include "navigation/ePoint.h"
#include "scene/eAnimation.h"
#include "physics/eSimulatedController.h"
#include "script-nodes/entity/gcEntityAppearanceNodes.h"
#include "script-nodes/entity/gcEntityControllerNodes.h"
#include "script-nodes/entity/gcEntityAttachNodes.h"
#include "script/gcEvent.h"
#include "script/gcValNumber.h"
#include "tests/entity/ControllerScene.h"
#include "tests/physics/SimulatedScene.h"
#include "tests/support/NodeHarness.h"
#include "tools/lib/EntityActionNodeWriter.h"

namespace controltest {
namespace {

using namespace fixture;
using Scene = ctlscene::ControllerScene<scenetest::SimulatedSceneTest>;

// Builds the selector for event participant n by offsetting from kParticipant1, so P(0) is the
// first participant and P(3) the fourth. This relies on the participant values of the enumeration
// being consecutive.
Embed P(int participant) { return EntitySel(gcDesiredEntityHelper::kParticipant1 + participant); }

// Each test here writes an action list to a file, reads it back as an event and applies it to
// entities built from the shared template t. Tests that need extra controllers add them to t
// before the Make call of the entity that is to carry them.
class gcEntityControlNodesTest : public Scene {
protected:
    // A box whose rigid-body controller starts with hit mask 0x1 and ignore mask 0x2;
    // a projectile controller stands second in the template.
    void SetUp() override {
        // The base scene comes first, since the steps below use its mesh, template and pool
        // helpers.
        Scene::SetUp();
        MakeMesh({Box("box", 0, mVec3(0.5f, 0.5f, 0.5f))}, {}, 1, 2);
        SimulatedConfigData config;
        // The config carries the same name as the mesh's box. It is also the only config, which is
        // why the shape test gets an answer for index 0 and a refusal for index 1.
        config.name = "box";
        SimulatedTemplateData tmpl;
        tmpl.base.configs = {SimulatedConfigRecord(config)};
        // The three masks start with different bits, so a test can tell which of them an action
        // changed. gcEntityActionRowsTest::Restore writes the same values 0x1, 0x2 and 0x8 back,
        // so both places must change together.
        tmpl.base.hitMask = 0x1;
        tmpl.base.ignoreMask = 0x2;
        tmpl.base.contactReportMask = 0x8;
        auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
        Entities(MakeTemplate({SimulatedTemplateRecord(tmpl)}), c, 0x94B7);
        auto* projectile =
            static_cast<gcProjectileControllerTemplate*>(gcProjectileControllerTemplate::New(&pool, nullptr));
        // The projectile template is added after the rigid-body one and so has index 1, the index
        // that tests pass to SetPrimaryController to switch away from the simulated box.
        projectile->m_name = gcEnumEntryPair(names, names->GetEntry(0)->GetHandle());
        t->m_controllerTemplates.Add(projectile);
    }

    // Takes the actions through the whole path from written bytes to a gcEvent. The caller owns
    // the returned event and deletes it. A failed open or read is recorded with EXPECT, so the
    // event is returned in that case too.
    gcEvent* Load(const Nodes& actions) {
        // The counter gives each load of a test its own file: load0.dat, load1.dat and so on.
        const std::string name = "load" + std::to_string(loads++) + ".dat";
        disc.Write(name, EventFile(2, actions));
        cFile f;
        EXPECT_TRUE(f.Open(name.c_str()));
        auto* event = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
        EXPECT_TRUE(event->Read(f, &pool));
        f.Close(true);
        return event;
    }
    // Returns what the event's Apply returns, which the tests read as 1.0 for done and 0.0 for
    // refused. Participants beyond the fourth are ignored, and slots with no entry in the list
    // keep their default; the "no source" and "no target entity" cases depend on that by naming
    // P(3).
    float Run(const Nodes& actions, std::vector<cBase*> participants) {
        gcEvent* event = Load(actions);
        gcEventParams params;
        for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
        const float result = event->Apply(params, gcEventStackData());
        // The event goes away with its nodes before Run returns, so a test can look only at the
        // result and at what changed on the entities.
        delete event;
        return result;
    }
    // An enumeration of the data set with one entry, and its selector record.
    void Partials() {
        // The same pair of numbers, 0x94B7 and 0x50, goes into the selector below, so a selector
        // read from a file resolves to this object. The enumeration is built in memory, not
        // loaded, and so has its loaded flag set by hand.
        partials = Create<cEnumeration>(cGUID(0x94B7, 0x50));
        partials->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        partials->SetFlags(cObject::kLoaded);
        // The last field picks the entry inside the enumeration by its sub-handle. Tests that need
        // the second entry copy this selector and replace only that field.
        partialName = EntrySel{gcDesiredEnumerationEntryHelper::kEntry, 0,
                               ObjRef{cEnumeration::Type()->GetTypeId(), 0x94B7, 0x50},
                               partials->Get(0).GetSubHandle().GetValue()};
    }
    // The in-memory counterpart of partialName: both refer to entry 0. A template named with this
    // pair is therefore the one that a written partialName finds.
    gcEnumEntryPair PartialEntry() const { return gcEnumEntryPair(partials, partials->GetEntry(0)->GetHandle()); }

    // Null until Partials runs, so partialName and PartialEntry can be used only after that call.
    cEnumeration* partials = nullptr;
    EntrySel partialName;
    int loads = 0;

    // Looks the controller up at the time of the call. Code that may run after a switch of primary
    // controller, such as Restore and Digest, calls it again and checks for null.
    static ePhysicsController* Physics(gcEntity* e) { return e->GetModel().GetCurrentPhysicsController(); }
};

// --- Shapes ----------------------------------------------------------------------------------

TEST_F(gcEntityControlNodesTest, SetShapeActsThroughARigidBodyButNotAProjectile) {
    gcEntity* e = Make(At(0, 0, 5));
    // These two asserts rule out a missing controller as the reason for a 0.0 further down.
    ASSERT_NE(e->GetPrimaryController<gcRigidBodyController>(), nullptr);
    ASSERT_NE(Physics(e), nullptr);
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 0}, 0))}, {e}), 1.0f) << "the one config";
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 0}, 1))}, {e}), 0.0f) << "no second config";
    // The node that returned 1.0 above is run again with only the primary controller changed, so
    // the 0.0 comes from the kind of controller and not from the shape index.
    e->SetPrimaryController(1);
    ASSERT_NE(e->GetPrimaryController<gcProjectileController>(), nullptr);
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 0}, 0))}, {e}), 0.0f);
}

TEST_F(gcEntityControlNodesTest, AnOldShapeKindBecomesANumberNode) {
    // The same size and shape number are written for every version. Only version 2 gives back 0
    // for x instead of the 1.5 passed in.
    const struct {
        uint32_t version;
        float x;  // the size's first component as read
    } cases[] = {{1, 1.5f}, {2, 0.0f}, {3, 1.5f}, {4, 1.5f}, {5, 1.5f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.version);
        // The shape is passed as the plain number 2 and the flag as false, so what the read node
        // holds can be compared with known input.
        gcEvent* event = Load({EntitySetShape(P(0), {1.5f, 2.0f, 3.0f}, 2, nullptr, false, k.version)});
        ASSERT_EQ(event->GetActions().GetSize(), 1);
        auto* read = dcast<gcDoEntityBipedSetShape*>(event->GetActions().Get(0));
        ASSERT_NE(read, nullptr);
        const gcDoEntityBipedSetShape& node = *read;
        EXPECT_EQ(node.m_size.x, k.x);
        ASSERT_NE(node.m_shape.Get(), nullptr);
        // Up to version 3 the number must have been wrapped in a gcValNumber node. For later
        // versions only the value it evaluates to is checked, which is 2 in every version.
        if (k.version <= 3) {
            EXPECT_TRUE(node.m_shape.Get()->IsA(gcValNumber::Type()));
        }
        EXPECT_EQ(node.m_shape.Evaluate(), 2.0f);
        // The writer was given false each time. Version 5 reads that false back, while versions 1
        // to 4 end up with true.
        EXPECT_EQ(node.m_bShapeFlag, k.version < 5) << "true unless the data say otherwise";
        delete event;
    }
}

// --- Physics masks ---------------------------------------------------------------------------

TEST_F(gcEntityControlNodesTest, MaskOperationsSetAddRemoveCopyAndTakeTheTemplates) {
    // Throughout this test e is the entity being changed, as P(0), and source is the one copied
    // from, as P(1).
    gcEntity* e = Make(At(0, 0, 5));
    gcEntity* source = Make(At(3, 0, 5));
    ePhysicsController* c = Physics(e);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetHitMask(), 0x1u);
    // Operation 3 adds bits: 0x1 with 0x4 gives 0x5. With no last argument the action works on the
    // hit mask.
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0x4, 3, P(0), P(1)))}, {e, source}), 1.0f);
    EXPECT_EQ(c->GetHitMask(), 0x5u);
    // Operation 4 removes bits: 0x5 without 0x1 leaves 0x4.
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0x1, 4, P(0), P(1)))}, {e, source}), 1.0f);
    EXPECT_EQ(c->GetHitMask(), 0x4u);

    // Another machine's entity is still changed.
    e->SetLocallyControlled(false);
    ASSERT_FALSE(e->IsLocallyControlled());
    // Operation 0 replaces the mask. The ignore mask held 0x2 and ends as 0x30, where adding would
    // have given 0x32. The last argument 1 chooses the ignore mask.
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0x30, 0, P(0), P(1), 1))}, {e, source}), 1.0f);
    EXPECT_EQ(c->GetIgnoreMask(), 0x30u);
    e->SetLocallyControlled(true);

    // Both entities start with 0x8 from the template, so source needs a different value for the
    // copy to show.
    Physics(source)->SetContactReportMask(0x70);
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0, 1, P(0), P(1), 3))}, {e, source}), 1.0f);
    EXPECT_EQ(c->GetContactReportMask(), 0x70u) << "copied";
    // Operation 2 drops the 0x30 set above and goes back to the 0x2 of the template.
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0, 2, P(0), P(1), 1))}, {e, source}), 1.0f);
    EXPECT_EQ(c->GetIgnoreMask(), 0x2u) << "the template's";
    // Only two participants are passed, so P(3) names no entity and there is nothing to copy from.
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0, 1, P(0), P(3), 0))}, {e, source}), 0.0f) << "no source";
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0x8, 0, P(0), P(1), 2))}, {e, source}), 0.0f) << "no biped";
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0x8, 3, P(0), P(1), 2))}, {e, source}), 0.0f) << "no biped";
    // The hit mask still has its value from the removal step, so none of the refused calls touched
    // it.
    EXPECT_EQ(c->GetHitMask(), 0x4u);
}

// --- Scale, IK, animation, partial controllers -----------------------------------------------

// The axes codes name the geom's axis bits 0x20, 0x40 and 0x80 as the data know them;
// which geom axis each bit scales is the geom's own business.
TEST_F(gcEntityControlNodesTest, ScaleHasAFloorAndAnAxesTable) {
    gcEntity* e = Make(At(0, 0, 5));
    // Axes 1 X, 2 Y, 3 Z, 4 X and Y, 5 Y and Z, 6 X and Z, anything else all three:
    // the model's scale per axis.
    const float f = 0.00001f;
    // The cases run in order on one entity, and axes that a case leaves out go back to 1 instead
    // of keeping the previous value. After {0, 0} has set all three to the floor, {2, 1} must give
    // 2, 1, 1. A scale of -1 or 0 ends at the floor f, not at zero.
    const struct {
        float scale;
        int axes;
        mVec3 expected;
    } cases[] = {
        {-1.0f, 4, {f, f, 1}}, {0.0f, 0, {f, f, f}}, {2.0f, 1, {2, 1, 1}}, {2.0f, 2, {1, 2, 1}},
        {2.0f, 3, {1, 1, 2}},  {2.0f, 5, {1, 2, 2}}, {2.0f, 6, {2, 1, 2}}, {3.0f, 9, {3, 3, 3}},
        {3.0f, -1, {3, 3, 3}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.scale << " axes " << k.axes);
        EXPECT_EQ(Run({Return(EntitySetScale(P(0), Num(k.scale), k.axes))}, {e}), 1.0f);
        mVec3 scale;
        e->GetModel().GetScale(&scale);
        EXPECT_EQ(scale.x, k.expected.x);
        EXPECT_EQ(scale.y, k.expected.y);
        EXPECT_EQ(scale.z, k.expected.z);
    }
    // Unlike the mask action, scaling is refused on an entity that is not locally controlled. The
    // last case of the table left 3 on all axes, so reading 3 again shows that the 5 was not
    // applied.
    e->SetLocallyControlled(false);
    EXPECT_EQ(Run({Return(EntitySetScale(P(0), Num(5.0f), 0))}, {e}), 0.0f) << "another machine's";
    EXPECT_EQ(e->GetModel().GetScale(), 3.0f);
}

TEST_F(gcEntityControlNodesTest, AnIkModeWhoseNeedIsMissingChangesNoController) {
    Partials();
    auto* ik = static_cast<gcIkControllerTemplate*>(gcIkControllerTemplate::New(&pool, t));
    ik->m_name = PartialEntry();
    // The template has to be in the list before Make, because the entity's partial controller at
    // index 0 comes from it.
    t->m_partialControllerTemplates.Add(ik);
    gcEntity* e = Make(At(0, 0, 5));
    auto* c = dcast<gcIkController*>(e->GetPartialControllerAt(0));
    ASSERT_NE(c, nullptr);
    const EntrySel name = partialName;
    // Target 1 is a filled slot and target 3 an unfilled one, so each case lacks one thing: the
    // point, the entity or the event transform. Modes 9 and -1 are refused although their target
    // entity exists.
    const struct {
        int mode;
        ObjRef point;
        int target;
    } cases[] = {
        {4, ObjRef{ePoint::Type()->GetTypeId(), 0x94B7, 0x999}, 1},  // a point that does not resolve
        {0, ObjRef{}, 3},                                          // no target entity
        {5, ObjRef{}, 1},                                          // no event transform
        {9, ObjRef{}, 1},
        {-1, ObjRef{}, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        // The entity is passed twice so that P(1) resolves. A blend time of 0.5 is written each
        // time, so the zero checked below shows that a refused call does not store it.
        EXPECT_EQ(Run({Return(EntitySetIkTarget(P(0), name, k.mode, k.point, P(k.target), "n0", Num(0.5f)))}, {e, e}),
                  0.0f);
        EXPECT_EQ(c->GetTarget().kind, gcIkTarget::kNone);
        EXPECT_EQ(c->m_fTargetBlendTime, 0.0f);
    }
}

TEST_F(gcEntityControlNodesTest, AnimationsPlayAndAnEmptySelectorClears) {
    Clip(1, 0.0f, true);
    eAnimation* walk = Animation(1, 1);
    ASSERT_NE(walk, nullptr);
    // This reference must resolve to the animation made above; the comparison with walk after the
    // first run confirms it.
    const Embed named = FamilySel(2, gcDesiredObjectHelper::kNamed, ObjRef{eAnimation::Type()->GetTypeId(), 0xA1, 1});
    gcEntity* e = Make(At(0, 0, 5));
    // Makes sure the model has something to play animations on, so that a 0.0 below is caused by
    // the selector.
    ASSERT_GT(e->GetModel().GetNumAnimationControllers(), 0);
    EXPECT_EQ(Run({Return(EntityPlayAnimation(P(0), named))}, {e}), 1.0f);
    EXPECT_EQ(e->GetAnimation(), walk);
    // A selector that finds an object of the wrong type is a failure and leaves walk playing. The
    // empty selector in the next run is a valid request to clear, and returns 1.0.
    EXPECT_EQ(Run({Return(EntityPlayAnimation(P(0), FamilySel(2, 1)))}, {e}), 0.0f) << "participant 1 is no animation";
    EXPECT_EQ(e->GetAnimation(), walk);
    EXPECT_EQ(Run({Return(EntityPlayAnimation(P(0), FamilySel(2, 0)))}, {e}), 1.0f);
    EXPECT_EQ(e->GetAnimation(), nullptr) << "cleared";
    // Version 5 carries dropped fields before the selector.
    EXPECT_EQ(Run({Return(EntityPlayAnimation(P(0), named, Num(1.0f), 5))}, {e}), 1.0f);
    EXPECT_EQ(e->GetAnimation(), walk);
}

TEST_F(gcEntityControlNodesTest, APartialBodyAnimationSwitchesAnInactiveLayerOnFirst) {
    Clip(1, 0.0f, true);
    ASSERT_NE(Animation(1, 1), nullptr);
    const Embed named = FamilySel(2, gcDesiredObjectHelper::kNamed, ObjRef{eAnimation::Type()->GetTypeId(), 0xA1, 1});
    Partials();
    auto* p = static_cast<gcPartialBodyControllerTemplate*>(gcPartialBodyControllerTemplate::New(&pool, t));
    p->m_name = PartialEntry();
    // Added before Make, so that e is created with this layer.
    t->m_partialControllerTemplates.Add(p);
    gcEntity* e = Make(At(0, 0, 5));
    gcPartialEntityController* body = e->GetPartialControllerAt(0);
    ASSERT_NE(body, nullptr);
    ASSERT_FALSE(body->IsActive());
    // The animation is checked before the layer is switched on: when the selector gives no
    // animation, the layer must stay inactive.
    EXPECT_EQ(Run({Return(EntityPlayPartialBodyAnimation(P(0), partialName, FamilySel(2, 1)))}, {e}), 0.0f)
        << "no animation";
    EXPECT_FALSE(body->IsActive());
    EXPECT_EQ(Run({Return(EntityPlayPartialBodyAnimation(P(0), partialName, named))}, {e}), 1.0f);
    EXPECT_TRUE(body->IsActive());
    // A default EntrySel names no entry, so no layer matches even though the animation itself is
    // valid.
    EXPECT_EQ(Run({Return(EntityPlayPartialBodyAnimation(P(0), EntrySel{}, named))}, {e}), 0.0f) << "no such layer";
}

TEST_F(gcEntityControlNodesTest, PrimaryAndPartialControllersByName) {
    Partials();
    // With a second entry the two primary controllers get different names: entry 0 is the rigid
    // body and entry 1 the projectile.
    partials->CreateSubObject(cEnumerationEntry::Type(), nullptr);
    t->m_controllerTemplates.Get(0)->m_name = gcEnumEntryPair(partials, partials->GetEntry(0)->GetHandle());
    t->m_controllerTemplates.Get(1)->m_name = gcEnumEntryPair(partials, partials->GetEntry(1)->GetHandle());
    // The default is index 1 while the run that asks for the default passes the name of index 0,
    // so the result shows which of the two was used.
    t->m_defaultPrimaryController = t->m_controllerTemplates.Get(1)->m_name;
    auto* p = static_cast<gcPartialBodyControllerTemplate*>(gcPartialBodyControllerTemplate::New(&pool, t));
    // The layer has the same name as the rigid-body controller. The two do not clash, since
    // primary and partial controllers are looked up in separate lists.
    p->m_name = PartialEntry();
    t->m_partialControllerTemplates.Add(p);
    gcEntity* e = Make(At(0, 0, 5));
    EntrySel second = partialName;
    second.sub = partials->Get(1).GetSubHandle().GetValue();

    EXPECT_EQ(Run({Return(EntitySetPrimaryController(P(0), second))}, {e}), 1.0f);
    EXPECT_EQ(e->GetPrimaryControllerIndex(), 1);
    EXPECT_EQ(Run({Return(EntitySetPrimaryController(P(0), partialName))}, {e}), 1.0f);
    EXPECT_EQ(e->GetPrimaryControllerIndex(), 0);
    EXPECT_EQ(Run({Return(EntitySetPrimaryController(P(0), partialName, true))}, {e}), 1.0f);
    EXPECT_EQ(e->GetPrimaryControllerIndex(), 1) << "the template's default, not the name";
    // A version 4 record leads to index -1, which means no primary controller, and the action
    // still answers 1.0 although a valid name was passed to the writer.
    EXPECT_EQ(Run({Return(EntitySetPrimaryController(P(0), second, false, 4))}, {e}), 1.0f);
    EXPECT_EQ(e->GetPrimaryControllerIndex(), -1) << "version 4 names none";

    gcPartialEntityController* body = e->GetPartialControllerAt(0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Run({Return(EntityActivatePartialController(P(0), 0, partialName))}, {e}), 1.0f);
    EXPECT_TRUE(body->IsActive());
    // Operation 0 activates. Operation 7 stands for the rest, which all switch the layer off.
    EXPECT_EQ(Run({Return(EntityActivatePartialController(P(0), 7, partialName, Num(0.5f)))}, {e}), 1.0f);
    EXPECT_FALSE(body->IsActive()) << "any other operation deactivates";
    // The layer is inactive at this point, so a request to activate it that got through would
    // show.
    e->SetLocallyControlled(false);
    EXPECT_EQ(Run({Return(EntityActivatePartialController(P(0), 0, partialName))}, {e}), 0.0f);
    EXPECT_FALSE(body->IsActive());
}

TEST_F(gcEntityControlNodesTest, APartialControllerMessageAnswersForEachControllerOrOneForNone) {
    Partials();
    const EntrySel name = partialName;
    // Made before any partial template is added, so this entity has no partial controllers, and
    // the message answers 1.0 for it.
    gcEntity* bare = Make(At(0, 0, 5));
    EXPECT_EQ(Run({Return(EntitySendPartialControllerMessage(P(0), name, name, {Num(1.0f)}))}, {bare}), 1.0f);

    for (int i = 0; i < 2; ++i) {
        auto* p = static_cast<gcPartialBodyControllerTemplate*>(gcPartialBodyControllerTemplate::New(&pool, t));
        // Both layers get the same name, so one message addressed by name concerns two
        // controllers.
        p->m_name = PartialEntry();
        t->m_partialControllerTemplates.Add(p);
    }
    gcEntity* e = Make(At(3, 0, 5));
    ASSERT_EQ(e->GetNumPartialControllers(), 2);
    // Controllers without a machine answer 0.0.
    EXPECT_EQ(Run({Return(EntitySendPartialControllerMessage(P(0), name, name, {Num(1.0f)}))}, {e}), 0.0f);
    e->SetLocallyControlled(false);
    EXPECT_EQ(Run({Return(EntitySendPartialControllerMessage(P(0), name, name))}, {e}), 0.0f);
}

}  // namespace
}  // namespace controltest

namespace controltest {
namespace {

// The node harness on the same entities: the probed entity is participant 1, a second
// one (with a child of its own) participant 2; what the actions change is summed up
// by Digest and put back by Restore.
class gcEntityActionRowsTest : public gcEntityControlNodesTest,
                               public nodeharness::NodeScene,
                               public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        gcEntityControlNodesTest::SetUp();
        Partials();
        // The controllers and a partial-body layer answer to names of the data set.
        t->m_controllerTemplates.Get(0)->m_name = gcEnumEntryPair(partials, partials->GetEntry(0)->GetHandle());
        // The second entry names the projectile controller, and HarnessRow builds its projectile
        // selector from it. The enumeration exists only after Partials, which also creates the
        // first entry.
        partials->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        t->m_controllerTemplates.Get(1)->m_name = gcEnumEntryPair(partials, partials->GetEntry(1)->GetHandle());
        auto* body = static_cast<gcPartialBodyControllerTemplate*>(gcPartialBodyControllerTemplate::New(&pool, t));
        body->m_name = PartialEntry();
        t->m_partialControllerTemplates.Add(body);
        // The template changes above must be finished before the three entities are made from it.
        e = Make(At(0, 0, 5));
        source = Make(At(3, 0, 5));
        kid = Make(At(6, 0, 5));
        // The rows that walk attached entities start from source, so it needs a child. Without the
        // kid they would have nothing to find or change.
        ASSERT_TRUE(kid->AttachToParent(source, -1, mOCS::Identity(), false));
        // Index 0 is the state that Restore goes back to after each change, so the entity must
        // start there.
        ASSERT_EQ(e->GetPrimaryControllerIndex(), 0);
        gcPlayer::Get(0)->SetEntity(e);
    }
    void TearDown() override {
        // The player lets go of the entity before the scene is torn down.
        gcPlayer::Get(0)->SetEntity(nullptr);
        // The objects were created from the scene's pool, so they are deleted before the base
        // fixture goes.
        for (cBase* b : read) delete b;
        gcEntityControlNodesTest::TearDown();
    }

    // Reads one node from its own record and returns null if the record gives no object. An object
    // whose Read failed is still returned and kept, so it is freed in TearDown like the others; ok
    // tells the two cases apart.
    gcExpression* ReadNode(const std::vector<uint8_t>& recordFile, bool* ok) override {
        // A fresh name each time: rewriting one file makes the file system flush it.
        const std::string name = "record" + std::to_string(files++) + ".dat";
        disc.Write(name, recordFile);
        cFile f;
        EXPECT_TRUE(f.Open(name.c_str()));
        cBase* object = nullptr;
        bool result = false;
        {
            // The inner scope ends the block before the file is closed. Skip moves past the record
            // however much of it Read consumed.
            cReadBlock outer(f, 1);
            // When no object is created, Read is not called and result stays false. The
            // gcExpression type passed here is what the cast at the end relies on.
            if (outer.CreateBase(&pool, nullptr, object, gcExpression::Type()) && object) result = object->Read(f, &pool);
            outer.Skip();
        }
        f.Close(true);
        if (ok) *ok = result;
        if (object) read.push_back(object);
        return static_cast<gcExpression*>(object);
    }
    // Evaluates a node outside an event. The stack frame is built by hand so that selectors in the
    // node can reach e and source as participants; params and data are declared before it because
    // the frame uses them.
    float Probe(const gcExpression* node) override {
        gcEventParams params(e, source, nullptr);
        gcEventStackData data;
        gcEvent::gcStack frame(params, data, nullptr);
        return gcEvaluate(node);
    }
    // Unlike Run, this keeps the event alive until TearDown, so the caller can still inspect it
    // through loaded after it has been applied.
    float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) override {
        const std::string name = "event" + std::to_string(files++) + ".dat";
        disc.Write(name, eventFile);
        cFile f;
        EXPECT_TRUE(f.Open(name.c_str()));
        auto* event = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
        EXPECT_TRUE(event->Read(f, &pool));
        f.Close(true);
        read.push_back(event);
        if (loaded) *loaded = event;
        return event->Apply(gcEventParams(e, source, nullptr), gcEventStackData());
    }
    cMemPool* Pool() override { return &pool; }
    void Restore() override {
        e->Detach(false);
        // The switch comes before the masks are written, because Physics(e) gives the controller
        // that is current. With the projectile still primary, the values would not go to the
        // simulated box.
        e->SetPrimaryController(0);
        e->SetVelocity(mVec3(0.0f, 0.0f, 0.0f));
        e->GetModel().SetScale(1.0f, 0);
        // The for-each rows scale the objects they loop over, and the kid is among them.
        kid->GetModel().SetScale(1.0f, 0);
        // Switching the primary controller away and back leaves the body unsimulated.
        const auto* sim = dcast<const eSimulatedController*>(Physics(e));
        if (sim && !sim->IsActivated()) e->GetPrimaryController()->ActivatePhysicsController(true);
        if (ePhysicsController* c = Physics(e)) {
            // These are the template's values from the base SetUp.
            c->SetHitMask(0x1);
            c->SetIgnoreMask(0x2);
            c->SetContactReportMask(0x8);
        }
        if (gcPartialEntityController* p = e->GetPartialControllerAt(0)) p->Activate(false, 0);
    }
    // Reduces the state to one number, so that a change by an action shows as a different sum. At
    // rest the masks give 10000 + 200000 + 8000000 and the two scales 7 and 11, so the sum is
    // 8210018 plus any axis bits. Adding 0x4 to the hit mask raises it by 40000. A new kind of
    // effect needs a term here and a step in Restore.
    double Digest() override {
        double d = 0.0;
        d += e->IsAttached() ? 1000.0 : 0.0;
        // No primary controller has index -1 and gives -10, so it differs from index 0.
        d += 10.0 * e->GetPrimaryControllerIndex();
        mVec3 v;
        e->GetVelocity(&v);
        d += v.x + 3.0 * v.y + 5.0 * v.z;
        // 0xE0 combines the axis bits 0x20, 0x40 and 0x80, so the choice of axes counts as well as
        // the size of the scale.
        d += 7.0 * e->GetModel().GetScale() + (e->GetModel().GetGeomFlags() & 0xE0u);
        d += 11.0 * kid->GetModel().GetScale();
        if (ePhysicsController* c = Physics(e))
            d += 1e4 * c->GetHitMask() + 1e5 * c->GetIgnoreMask() + 1e6 * c->GetContactReportMask();
        if (gcPartialEntityController* p = e->GetPartialControllerAt(0)) d += p->IsActive() ? 0.5 : 0.0;
        return d;
    }

    gcEntity* e = nullptr;
    gcEntity* source = nullptr;
    gcEntity* kid = nullptr;
    // Owns every node and event read in a test; TearDown deletes them.
    std::vector<cBase*> read;
    // Shared by ReadNode and RunEvent, so neither reuses a file number.
    int files = 0;
};

// Selects the object a for-each action is currently at, so it is used only inside the bodies of
// such actions.
Embed Loop() { return EntitySel(gcDesiredEntityHelper::kLoopObject); }

// One row per class; the quiet rows come after the loud ones.
constexpr int kLoudRows = 17;
// Both counts must match the arrays in HarnessRow, which static_assert checks. Parameters 0 to 16
// choose a loud row and 17 to 20 a quiet one.
constexpr int kQuietRows = 4;

// Every instance builds the table and then checks only the row its parameter chooses. The writers
// capture the locals by reference, so the selectors and the id have to be declared before the
// arrays.
TEST_P(gcEntityActionRowsTest, HarnessRow) {
    const EntrySel body = partialName;
    EntrySel projectile = partialName;
    projectile.sub = partials->Get(1).GetSubHandle().GetValue();
    // The type id of the parent that most rows name. The two rows for attached entities have 343
    // in its place, the id of gcDoEntityFindAttachedBase, which the last test checks.
    const uint32_t action = 107;
    const nodeharness::NodeRow rows[] = {
        {"gcDoEntityAttach", "Entity Attach", 342, action, 4, 0, 5, 6,
         [&](uint32_t v) {
             AttachData d;
             d.version = v;
             d.entity = P(0);
             d.parent = P(1);
             d.index = Num(-1);
             d.speed = Num(1);
             d.heading = Num(2);
             d.pitch = Num(3);
             d.roll = Num(4);
             return EntityAttach(d);
         },
         7},
        {"gcDoEntityFindAttached", "Entity Find Attached", 345, 343, 4, 0, 1, 1,
         [&](uint32_t v) {
             FindAttachedData d;
             // Participant 2 is source, the entity with the kid attached.
             d.entity = P(1);
             return EntityFindAttached(d, 2, v);
         },
         2},
        {"gcDoEntityForEachAttached", "Entity For Each Attached", 346, 343, 4, 0, 1, 1,
         [&](uint32_t v) {
             FindAttachedData d;
             d.entity = P(1);
             // Scaling the loop object makes the walk visible: the kid's scale is part of Digest.
             return EntityForEachAttached(d, {EntitySetScale(Loop(), Num(2), 1)}, v);
         },
         3},
        {"gcDoEntityForEach", "Entity For Each", 310, action, 4, 0, 4, 9,
         [&](uint32_t v) {
             ForEachData d;
             d.version = v;
             d.set = 3;
             d.body = {EntitySetScale(Loop(), Num(2), 1)};
             d.bitNumber = Num(1);
             d.centre = P(0);
             // Source stands 3 and the kid 6 away from this centre, so a radius of 100 takes in
             // both.
             d.radius = Num(100);
             return EntityForEach(d);
         },
         5},
        {"gcDoEntitySetPrimaryController", "Entity Set Primary Controller", 285, action, 4, 0, 4, 6,
         [&](uint32_t v) { return EntitySetPrimaryController(P(0), projectile, false, v); }, 2},
        {"gcDoEntityActivatePartialController", "Entity Activate Partial Controller", 266, action, 4, 0, 2, 3,
         [&](uint32_t v) { return EntityActivatePartialController(P(0), 0, body, Num(0), v); }, 3},
        {"gcDoEntitySendPartialControllerMessage", "Entity Send Partial Controller Message", 267, action, 4, 0x80, 3,
         3, [&](uint32_t v) { return EntitySendPartialControllerMessage(P(0), body, body, {Num(1), Num(2)}, v); }, 5},
        {"gcDoEntityBipedSetShape", "Entity Set Shape", 393, action, 16, 0, 1, 5,
         [&](uint32_t v) { return EntitySetShape(P(0), {1, 2, 3}, 1, Num(1), false, v); }, 2},
        {"gcDoEntitySetIkTarget", "Entity Set IK Target", 185001844, action, 4, 0, 1, 1,
         [&](uint32_t v) { return EntitySetIkTarget(P(0), body, 0, ObjRef{}, P(1), "n0", Num(0.5f), v); }, 4},
        {"gcDoEntitySetLookAtTarget", "Entity Set LookAt Target", 283, action, 4, 0, 2, 2,
         [&](uint32_t v) { return EntitySetLookAtTarget(P(3), body, 1, ObjRef{}, P(1), "n0", v); }, 3},
        {"gcDoEntityAttack", "Entity Attack", 328, action, 4, 0x80, 5, 6,
         [&](uint32_t v) { return EntityAttack(P(3), 1, FamilySel(2, 7), v); }, 2},
        {"gcDoEntityPartialBodyAttack", "Entity Attack Partial Body", 329, action, 4, 0x80, 5, 6,
         [&](uint32_t v) { return EntityPartialBodyAttack(P(0), 1, FamilySel(2, 7), body, v); }, 3},
        {"gcDoEntitySetSkin", "Entity Set Skin", 308, action, 4, 0, 6, 9,
         [&](uint32_t v) {
             SkinData d;
             d.version = v;
             d.entity = P(3);
             d.skin = Num(0);
             d.material = Num(0);
             d.surface = Num(0);
             d.mask = Num(0);
             d.source = P(1);
             d.mode = 1;
             return EntitySetSkin(d);
         },
         7},
        {"gcDoEntitySetScale", "Entity Set Scale", 205, action, 4, 0, 4, 4,
         [&](uint32_t v) { return EntitySetScale(P(0), Num(2), 1, v); }, 2},
        {"gcDoEntitySetMaterialVariable", "Entity Set Material Variable", 2776641239u, action, 4, 0, 4, 5,
         [&](uint32_t v) { return EntitySetMaterialVariable(P(3), Num(0.5f), Num(1), 2, v); }, 3},
        {"gcDoEntitySetCollisionMask", "Entity Set Physics Mask", 332, action, 4, 0, 7, 8,
         [&](uint32_t v) { return EntitySetCollisionMask(0x4, 3, P(0), P(1), 0, v); }, 2},
        {"gcDoEntityPlayAnimation", "Entity Play Animation", 193, 107, 4, 0x80, 5, 6,
         [&](uint32_t v) { return EntityPlayAnimation(P(0), FamilySel(2, 1), Num(2), v); }, 3},
    };
    static_assert(sizeof(rows) / sizeof(rows[0]) == kLoudRows);
    if (GetParam() < kLoudRows) {
        nodeharness::CheckRow(rows[GetParam()], *this);
        return;
    }

    // Without a sub-geometry controller, blend node or animation here these answer
    // the same written or not: every check but the written fields' effect.
    const nodeharness::NodeRow quiet[] = {
        {"gcDoEntitySetGeomCurveTarget", "Entity Set Geom Curve Target", 472, action, 4, 0, 3, 3,
         [&](uint32_t v) { return EntitySetGeomCurveTarget(P(0), 1, 1, FamilySel(1, 7), P(1), "Tip", v); }, 3},
        {"gcDoEntitySubGeomOp", "Entity Sub Geom Op", 448, action, 4, 0, 2, 2,
         [&](uint32_t v) { return EntitySubGeomOp(P(0), Num(1), FamilySel(1, 7), P(1), 7, Num(3), Num(1), v); }, 6},
        {"gcDoEntitySetAnimationBlendWeight", "Entity Set Animation Blend Weight", 768, action, 4, 0, 1, 4,
         [&](uint32_t v) { return EntitySetAnimationBlendWeight(P(0), Num(0.5f), Num(1), ObjRef{}, 3, v); }, 3},
        {"gcDoEntityPlayPartialBodyAnimation", "Entity Play Partial Body Animation", 268, action, 4, 0x80, 4, 7,
         [&](uint32_t v) { return EntityPlayPartialBodyAnimation(P(0), body, FamilySel(2, 1), Num(2), v); }, 4},
    };
    static_assert(sizeof(quiet) / sizeof(quiet[0]) == kQuietRows);
    {
        // Quiet rows are counted from zero again, so parameter 18 is quiet[1].
        const nodeharness::NodeRow& row = quiet[GetParam() - kLoudRows];
        nodeharness::CheckRegistration(row);
        nodeharness::CheckUnknownNeighbour(row, *this);
        nodeharness::CheckCopy(row, *this);
        nodeharness::CheckVisit(row, *this);
        nodeharness::CheckDamage(row, *this);
        // Each version in the window reads.
        for (uint32_t v = row.first; v <= row.last; ++v) {
            // Reset for each version, so that one good read cannot hide a later failure. The
            // returned node is not needed here, and the fixture frees it.
            bool ok = false;
            ReadNode(nodeharness::RecordFile(row.write(v)), &ok);
            EXPECT_TRUE(ok) << row.className << " version " << v;
        }
    }
}

// The end of Range is exclusive, so this makes 21 tests, numbered 0 to 20.
INSTANTIATE_TEST_SUITE_P(Classes, gcEntityActionRowsTest, testing::Range(0, kLoudRows + kQuietRows));

TEST(gcDoEntityFindAttachedBase, IsAnAbstractActionWithoutAFactory) {
    // The walk's base is abstract: registered without a factory, data naming it skipped.
    const cType* base = cType::GetTypeFromId(343);
    // The checks below use the pointer, so the test has to stop here if the type is not
    // registered.
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->GetName(), "gcDoEntityFindAttachedBase");
    EXPECT_STREQ(base->GetFriendlyName(), "Entity Find Attached Base");
    // The same id that HarnessRow calls action, so this base sits between the two attached-entity
    // actions and the general one.
    EXPECT_EQ(base->GetParent()->GetTypeId(), 107u);
    EXPECT_EQ(base->GetAlignment(), 0);
    EXPECT_TRUE(base->IsAbstract());
    // Asking an abstract type for an object gives null, which callers of New must allow for.
    EXPECT_EQ(base->New(nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace controltest
