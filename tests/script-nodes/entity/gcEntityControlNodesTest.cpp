// Controller, appearance and animation actions read from written events and run on
// entities whose rigid-body controller drives a simulated box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcIkController.h"
#include "entity/gcPartialBodyController.h"
#include "entity/gcProjectileController.h"
#include "entity/gcRigidBodyController.h"
#include "navigation/ePoint.h"
#include "physics/eSimulatedController.h"
#include "script-nodes/entity/gcEntityAppearanceNodes.h"
#include "script-nodes/entity/gcEntityControllerNodes.h"
#include "script/gcEvent.h"
#include "script/gcValNumber.h"
#include "tests/entity/ControllerScene.h"
#include "tests/physics/SimulatedScene.h"
#include "tools/lib/EntityActionNodeWriter.h"

namespace controltest {
namespace {

using namespace fixture;
using Scene = ctlscene::ControllerScene<scenetest::SimulatedSceneTest>;

Embed P(int participant) { return EntitySel(gcDesiredEntityHelper::kParticipant1 + participant); }

class gcEntityControlNodesTest : public Scene {
protected:
    // A box whose rigid-body controller starts with hit mask 0x1 and ignore mask 0x2;
    // a projectile controller stands second in the template.
    void SetUp() override {
        Scene::SetUp();
        MakeMesh({Box("box", 0, mVec3(0.5f, 0.5f, 0.5f))}, {}, 1, 2);
        SimulatedConfigData config;
        config.name = "box";
        SimulatedTemplateData tmpl;
        tmpl.base.configs = {SimulatedConfigRecord(config)};
        tmpl.base.hitMask = 0x1;
        tmpl.base.ignoreMask = 0x2;
        tmpl.base.contactReportMask = 0x8;
        auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
        Entities(MakeTemplate({SimulatedTemplateRecord(tmpl)}), c, 0x94B7);
        auto* projectile =
            static_cast<gcProjectileControllerTemplate*>(gcProjectileControllerTemplate::New(&pool, nullptr));
        projectile->m_name = gcEnumEntryPair(names, names->GetEntry(0)->GetHandle());
        t->m_controllerTemplates.Add(projectile);
    }

    gcEvent* Load(const Nodes& actions) {
        disc.Write("event.dat", EventFile(2, actions));
        cFile f;
        EXPECT_TRUE(f.Open("event.dat"));
        auto* event = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
        EXPECT_TRUE(event->Read(f, &pool));
        f.Close(true);
        return event;
    }
    float Run(const Nodes& actions, std::vector<cBase*> participants) {
        gcEvent* event = Load(actions);
        gcEventParams params;
        for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
        const float result = event->Apply(params, gcEventStackData());
        delete event;
        return result;
    }
    // An enumeration of the data set with one entry, and its selector record.
    void Partials() {
        partials = Create<cEnumeration>(cGUID(0x94B7, 0x50));
        partials->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        partials->SetFlags(cObject::kLoaded);
        partialName = EntrySel{gcDesiredEnumerationEntryHelper::kEntry, 0,
                               ObjRef{cEnumeration::Type()->GetTypeId(), 0x94B7, 0x50},
                               partials->Get(0).GetSubHandle().GetValue()};
    }
    gcEnumEntryPair PartialEntry() const { return gcEnumEntryPair(partials, partials->GetEntry(0)->GetHandle()); }

    cEnumeration* partials = nullptr;
    EntrySel partialName;

    static ePhysicsController* Physics(gcEntity* e) { return e->GetModel().GetCurrentPhysicsController(); }
};

// --- Shapes ----------------------------------------------------------------------------------

TEST_F(gcEntityControlNodesTest, SetShapeActsThroughARigidBodyButNotAProjectile) {
    gcEntity* e = Make(At(0, 0, 5));
    ASSERT_NE(e->GetPrimaryController<gcRigidBodyController>(), nullptr);
    ASSERT_NE(Physics(e), nullptr);
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 0}, 0))}, {e}), 1.0f) << "the one config";
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 0}, 1))}, {e}), 0.0f) << "no second config";
    e->SetPrimaryController(1);
    ASSERT_NE(e->GetPrimaryController<gcProjectileController>(), nullptr);
    EXPECT_EQ(Run({Return(EntitySetShape(P(0), {0, 0, 0}, 0))}, {e}), 0.0f);
}

TEST_F(gcEntityControlNodesTest, AnOldShapeKindBecomesANumberNode) {
    const struct {
        uint32_t version;
        float x;  // the size's first component as read
    } cases[] = {{1, 1.5f}, {2, 0.0f}, {3, 1.5f}, {4, 1.5f}, {5, 1.5f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.version);
        gcEvent* event = Load({EntitySetShape(P(0), {1.5f, 2.0f, 3.0f}, 2, nullptr, false, k.version)});
        ASSERT_EQ(event->GetActions().GetSize(), 1);
        auto* read = dcast<gcDoEntityBipedSetShape*>(event->GetActions().Get(0));
        ASSERT_NE(read, nullptr);
        const gcDoEntityBipedSetShape& node = *read;
        EXPECT_EQ(node.m_size.x, k.x);
        ASSERT_NE(node.m_shape.Get(), nullptr);
        if (k.version <= 3) {
            EXPECT_TRUE(node.m_shape.Get()->IsA(gcValNumber::Type()));
        }
        EXPECT_EQ(node.m_shape.Evaluate(), 2.0f);
        EXPECT_EQ(node.m_bShapeFlag, k.version < 5) << "true unless the data say otherwise";
        delete event;
    }
}

// --- Physics masks ---------------------------------------------------------------------------

TEST_F(gcEntityControlNodesTest, MaskOperationsSetAddRemoveCopyAndTakeTheTemplates) {
    gcEntity* e = Make(At(0, 0, 5));
    gcEntity* source = Make(At(3, 0, 5));
    ePhysicsController* c = Physics(e);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetHitMask(), 0x1u);
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0x4, 3, P(0), P(1)))}, {e, source}), 1.0f);
    EXPECT_EQ(c->GetHitMask(), 0x5u);
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0x1, 4, P(0), P(1)))}, {e, source}), 1.0f);
    EXPECT_EQ(c->GetHitMask(), 0x4u);

    // Another machine's entity is still changed.
    e->SetLocallyControlled(false);
    ASSERT_FALSE(e->IsLocallyControlled());
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0x30, 0, P(0), P(1), 1))}, {e, source}), 1.0f);
    EXPECT_EQ(c->GetIgnoreMask(), 0x30u);
    e->SetLocallyControlled(true);

    Physics(source)->SetContactReportMask(0x70);
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0, 1, P(0), P(1), 3))}, {e, source}), 1.0f);
    EXPECT_EQ(c->GetContactReportMask(), 0x70u) << "copied";
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0, 2, P(0), P(1), 1))}, {e, source}), 1.0f);
    EXPECT_EQ(c->GetIgnoreMask(), 0x2u) << "the template's";
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0, 1, P(0), P(3), 0))}, {e, source}), 0.0f) << "no source";
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0x8, 0, P(0), P(1), 2))}, {e, source}), 0.0f) << "no biped";
    EXPECT_EQ(Run({Return(EntitySetCollisionMask(0x8, 3, P(0), P(1), 2))}, {e, source}), 0.0f) << "no biped";
    EXPECT_EQ(c->GetHitMask(), 0x4u);
}

// --- Scale, IK, animation, partial controllers -----------------------------------------------

// The axes codes name the geom's axis bits 0x20, 0x40 and 0x80 as the data know them;
// which geom axis each bit scales is the geom's own business.
TEST_F(gcEntityControlNodesTest, ScaleHasAFloorAndAnAxesTable) {
    gcEntity* e = Make(At(0, 0, 5));
    const struct {
        float scale;
        int axes;
        float expected;
        unsigned int bits;
    } cases[] = {
        {-1.0f, 4, 0.00001f, 0x60}, {0.0f, 0, 0.00001f, 0xE0}, {2.0f, 1, 2.0f, 0x20}, {2.0f, 2, 2.0f, 0x40},
        {2.0f, 3, 2.0f, 0x80},      {2.0f, 5, 2.0f, 0xC0},     {2.0f, 6, 2.0f, 0xA0}, {3.0f, 9, 3.0f, 0xE0},
        {3.0f, -1, 3.0f, 0xE0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.scale << " axes " << k.axes);
        EXPECT_EQ(Run({Return(EntitySetScale(P(0), Num(k.scale), k.axes))}, {e}), 1.0f);
        EXPECT_EQ(e->GetModel().GetScale(), k.expected);
        EXPECT_EQ(e->GetModel().GetGeomFlags() & 0xE0u, k.bits);
    }
    e->SetLocallyControlled(false);
    EXPECT_EQ(Run({Return(EntitySetScale(P(0), Num(5.0f), 0))}, {e}), 0.0f) << "another machine's";
    EXPECT_EQ(e->GetModel().GetScale(), 3.0f);
}

TEST_F(gcEntityControlNodesTest, AnIkModeWhoseNeedIsMissingChangesNoController) {
    Partials();
    auto* ik = static_cast<gcIkControllerTemplate*>(gcIkControllerTemplate::New(&pool, t));
    ik->m_name = PartialEntry();
    t->m_partialControllerTemplates.Add(ik);
    gcEntity* e = Make(At(0, 0, 5));
    auto* c = dcast<gcIkController*>(e->GetPartialControllerAt(0));
    ASSERT_NE(c, nullptr);
    const EntrySel name = partialName;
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
        EXPECT_EQ(Run({Return(EntitySetIkTarget(P(0), name, k.mode, k.point, P(k.target), "n0", Num(0.5f)))}, {e, e}),
                  0.0f);
        EXPECT_EQ(c->GetTarget().kind, gcIkTarget::kNone);
        EXPECT_EQ(c->m_fTargetBlendTime, 0.0f);
    }
}

TEST_F(gcEntityControlNodesTest, AnEmptyAnimationSelectorClearsAndAMissingAnimationDoesNothing) {
    gcEntity* e = Make(At(0, 0, 5));
    EXPECT_EQ(Run({Return(EntityPlayAnimation(P(0), FamilySel(2, 0)))}, {e}), 1.0f);
    EXPECT_EQ(Run({Return(EntityPlayAnimation(P(0), FamilySel(2, 1)))}, {e}), 0.0f) << "participant 1 is no animation";
    EXPECT_EQ(Run({Return(EntityPlayAnimation(P(0), FamilySel(2, 0), Num(1.0f), 5))}, {e}), 1.0f) << "version 5";
}

TEST_F(gcEntityControlNodesTest, APartialControllerMessageAnswersForEachControllerOrOneForNone) {
    Partials();
    const EntrySel name = partialName;
    gcEntity* bare = Make(At(0, 0, 5));
    EXPECT_EQ(Run({Return(EntitySendPartialControllerMessage(P(0), name, name, {Num(1.0f)}))}, {bare}), 1.0f);

    for (int i = 0; i < 2; ++i) {
        auto* p = static_cast<gcPartialBodyControllerTemplate*>(gcPartialBodyControllerTemplate::New(&pool, t));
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
