// The world-operation, save-game and settings nodes read from ScriptWriter data in the
// selection scene: the node harness rows of the classes, with a scene whose digest
// follows the camera's environment, the physics world, a portal, a planner's goals,
// the auto-save switches and the game settings.
#include <gtest/gtest.h>

#include "entity/gcEntityTemplate.h"
#include "game/gcCamera.h"
#include "game/gcConfiguration.h"
#include "platform/eInputJoystick.h"
#include "platform/eMemCard.h"
#include "platform/eMovie.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "scene/ePortal.h"
#include "script-nodes/world/gcDoNavMeshOp.h"
#include "script-nodes/world/gcSaveGameNodes.h"
#include "script-nodes/world/gcWorldOpNodes.h"
#include "tests/script-nodes/NodeSceneFixture.h"
#include "tools/lib/WorldOpNodeWriter.h"

namespace worldoprows {
namespace {

using namespace fixture;

// Reads world-operation, save-game and settings nodes from written records and checks either the
// fields they end up with or their effect on live objects. SetUp provides those objects: a physics
// world, an entity with a planning state, a portal and a current camera. Restore gives them fixed
// values and Digest turns them into one number, and both need the whole scene to exist. The test
// of old record versions evaluates nothing and looks only at the fields after reading.
class gcWorldOpNodeRowsTest : public nodetest::NodeSceneTest {
protected:
    void SetUp() override {
        NodeSceneTest::SetUp();
        // A physics world may already exist. It is created here only when absent, and TearDown
        // removes it only in that case.
        ownPhysics = !ePhysics::Get();
        if (ownPhysics) {
            ASSERT_TRUE(ePhysics::Initialize());
        }
        planning = MakeTemplate(40, MakeEnum(41, 1));
        // The flag goes onto the template before the entity is made from it and reset. The
        // assertion below stops the setup if no planning state came of it, since Restore and
        // Digest work with the entity's goals.
        planning->m_nFlags |= gcEntityTemplate::kPlanningState;
        entity = MakeEntity(30, planning);
        entity->Reset(&objects, true);
        ASSERT_NE(entity->GetPlanningState(), nullptr);
        portal = Make<ePortal>(50);
        participants = {entity};
        savedCamera = gcCamera::s_pCurCamera;
        // The camera is a member of the fixture, so the earlier pointer has to return in TearDown
        // before the fixture is destroyed.
        gcCamera::s_pCurCamera = &camera;
        Restore();
    }
    // Restore runs first because it uses the camera, the physics world, the portal and the entity,
    // which the later steps take away.
    void TearDown() override {
        Restore();
        gcCamera::s_pCurCamera = savedCamera;
        if (ownPhysics) ePhysics::Uninitialize();
        NodeSceneTest::TearDown();
    }

    void Restore() override {
        camera.Reset();
        camera.SetScriptControlled(false);
        if (ePhysics* p = ePhysics::Get()) {
            p->SetSubStepCount(1);
            p->SetVelocityIterations(10);
            p->SetPositionIterations(10);
            p->SetGravity(9.8f);
        }
        portal->Activate(true);
        for (bool& on : eMemCard::s_bAutoSaveEnabled) on = false;
        // One switch stays on, so that turning it off and turning another on are both visible in
        // the digest.
        eMemCard::s_bAutoSaveEnabled[3] = true;
        gcConfig::s_fUpdateTimeScale = 1.0f;
        entity->ClearGoalTasks(1);
    }
    // The physics part starts at 100 * 1 + 1000 * 9.8 + 10 * 0.5 = 9905; three sub-steps would add
    // 200. An active portal adds 100000 and auto-save slot 3 adds 4000000, the slot number giving
    // each switch its own weight. Position iterations and the solver's factors are not included.
    double Digest() override {
        double d = camera.GetFogStartMotion().m_fCurrent + 10.0 * camera.GetFogAlphaMotion().m_fCurrent;
        if (const ePhysics* p = ePhysics::Get())
            d += 100.0 * p->GetSubStepCount() + 1000.0 * p->GetGravity() + p->GetVelocityIterations() * 0.5;
        d += portal->IsActive() ? 1e5 : 0.0;
        for (int i = 0; i < eMemCard::kMaxSlots; ++i) d += eMemCard::s_bAutoSaveEnabled[i] ? 1e6 * (i + 1) : 0.0;
        d += 1e-3 * gcConfig::s_fUpdateTimeScale + 1e-4 * entity->GetNumGoalTasks();
        return d;
    }

    float Run(const fixture::Node& record) { return Eval(Node<gcExpression>(record)); }

    bool ownPhysics = false;
    gcEntityTemplate* planning = nullptr;
    gcEntity* entity = nullptr;
    ePortal* portal = nullptr;
    gcCamera camera;
    gcCamera* savedCamera = nullptr;
};

TEST_F(gcWorldOpNodeRowsTest, HarnessRows) {
    const uint32_t action = 107, value = 108, lvalue = 109;
    // Copied into the portal row's lambda, which is why that one captures by value while the
    // others capture nothing.
    const ObjRef portalRef = R<ePortal>(50);
    const nodeharness::NodeRow rows[] = {
        {"gcDoLightOp", "Light Op", 645, action, 4, 0, 3, 5,
         [](uint32_t v) {
             LightOpData d;
             d.version = v;
             d.target = 2;
             d.time = Num(0.5f);
             return LightOp(d);
         },
         3},
        {"gcDoEnvironmentOp", "Environment Op", 796, action, 4, 0, 1, 6,
         [](uint32_t v) {
             EnvironmentOpData d;
             d.version = v;
             d.camera = CameraSel(6);
             d.operation = gcDoEnvironmentOp::kFogStart;
             d.value = Num(5.0f);
             return EnvironmentOp(d);
         },
         3},
        {"gcDoPhysicsOp", "Physics Op", 612, action, 4, 0, 1, 1,
         [](uint32_t v) { return PhysicsOp(gcDoPhysicsOp::kSubSteps, Num(3.0f), v); }, 1},
        {"gcDoPortalActivate", "Portal Activate", 550, action, 4, 0, 1, 1,
         [=](uint32_t v) { return PortalActivate(false, 7, portalRef, v); }, 1},
        {"gcDoPlannerOp", "Planner Op", 714, action, 4, 0, 1, 5,
         [](uint32_t v) {
             PlannerOpData d;
             d.version = v;
             d.operation = gcDoPlannerOp::kStop;
             return PlannerOp(d);
         },
         1},
        {"gcDoSaveGameOp", "Save Game Op", 423, action, 4, 0, 10, 10,
         [](uint32_t v) {
             SaveGameOpData d;
             d.version = v;
             d.operation = 21;
             d.user = Num(5.0f);
             d.slot = Num(1.0f);
             return SaveGameOp(d);
         },
         2},
        {"gcValSaveGame", "Save Game Info", 438, value, 4, 0, 4, 4,
         [](uint32_t v) { return SaveGameInfo(0, Num(3.0f), nullptr, nullptr, v); }, 1},
        {"gcValMemCardStatus", "Mem Card Status", 449, value, 4, 0, 2, 3,
         [](uint32_t v) { return MemCardStatus(gcValMemCardStatus::kClusterSize, 0, Num(0.0f), v); }, 1},
        {"gcValGameSetting", "Game Setting", 436, lvalue, 4, 0, 3, 4,
         [](uint32_t v) { return GameSetting(nullptr, gcValGameSetting::kUpdateTimeScale, {}, v); }, 1},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// Old blocks: fields that older versions lacked keep their defaults, dropped ones are
// read past so that what follows lands in its place.
TEST_F(gcWorldOpNodeRowsTest, OldBlocksPutTheirFieldsInPlace) {
    {
        // Version 3 still carries a light selector that is no longer kept. Mask, operation and
        // target come out right only if exactly its data is skipped. Colour and random start are
        // not taken from such a record and stay at white and true.
        LightOpData d;
        d.version = 3;
        d.lightMask = 0x30;
        d.operation = 4;
        d.target = 0;
        bool ok = false;
        auto* op = Node<gcDoLightOp>(LightOp(d), &ok);
        // The node is not touched until the read is known to have succeeded.
        ASSERT_TRUE(ok);
        EXPECT_EQ(op->m_nLightMask, 0x30u) << "the dropped light selector was read past";
        EXPECT_EQ(op->m_nOperation, 4);
        EXPECT_EQ(op->m_nTarget, 0);
        EXPECT_EQ(op->m_nColor, 0xFFFFFFFFu);
        EXPECT_TRUE(op->m_bRandomStart);
    }
    {
        LightOpData d;
        d.version = 4;
        // Both values differ from the defaults, so a field that was not read can't pass as one
        // that was.
        d.color = 0x80102030u;
        d.randomStart = false;
        bool ok = false;
        auto* op = Node<gcDoLightOp>(LightOp(d), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(op->m_nColor, 0x80102030u);
        EXPECT_FALSE(op->m_bRandomStart) << "version 4's extra byte comes before the switch";
    }
    for (uint32_t v : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(v);
        EnvironmentOpData d;
        d.version = v;
        d.operation = 11;
        d.locked = true;
        d.color = 0x11223344u;
        d.invalidateMaps = true;
        bool ok = false;
        auto* op = Node<gcDoEnvironmentOp>(EnvironmentOp(d), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(op->m_nOperation, 11);
        EXPECT_TRUE(op->m_bLocked);
        EXPECT_EQ(op->m_nColor, 0x11223344u);
        EXPECT_EQ(op->m_environment.m_selection.m_primary, gcDesiredObjectHelper::kNamed);
        // Every record asks for the maps to be invalidated, but versions 1 and 2 leave the field
        // false.
        EXPECT_EQ(op->m_bInvalidateMaps, v >= 3);
    }
    for (uint32_t v : {1u, 3u, 4u}) {
        SCOPED_TRACE(v);
        PlannerOpData d;
        d.version = v;
        d.operation = 6;
        d.priority = 7;
        d.preplan = true;
        bool ok = false;
        auto* op = Node<gcDoPlannerOp>(PlannerOp(d), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(op->m_nOperation, 6);
        // The priority is taken from version 3 on; version 1 keeps the default of 1 although the
        // record was given 7.
        EXPECT_EQ(op->m_nPriority, v >= 3 ? 7 : 1);
        // Preplanning was requested in each record, yet up to version 4 it isn't read.
        EXPECT_FALSE(op->m_bPreplan);
    }
    {
        NavMeshOpData d;
        d.version = 1;
        d.flags = 0x40;
        d.operation = 2;
        d.startNode = "Hand_";
        d.endNode = "HEAD";
        bool ok = false;
        auto* op = Node<gcDoNavMeshOp>(NavMeshOp(d), &ok);
        ASSERT_TRUE(ok);
        // The default flags are 14, so 0x40 shows that the value came from the record.
        EXPECT_EQ(op->m_nFlags, 0x40u);
        EXPECT_TRUE(op->m_radius.IsEmpty());
        EXPECT_EQ(op->m_nOperation, 2);
        EXPECT_STREQ(op->m_startNode.Get(), "hand_") << "node names are lower-cased";
        EXPECT_STREQ(op->m_endNode.Get(), "head");
    }
    {
        bool ok = false;
        auto* v2 = Node<gcValMemCardStatus>(MemCardStatus(3, 2, Num(4.0f), 2), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(v2->m_nKind, 3);
        EXPECT_EQ(v2->m_nStatus, 2);
        EXPECT_TRUE(v2->m_device.IsEmpty());
        auto* setting = Node<gcValGameSetting>(GameSetting(Num(1.0f), 9, {}, 3), &ok);
        ASSERT_TRUE(ok) << "version 3's trailing word is read past";
        EXPECT_EQ(setting->m_nSetting, 9);
    }
}

TEST_F(gcWorldOpNodeRowsTest, NavMeshDefaultsAndFlags) {
    gcDoNavMeshOp op(nullptr);
    // 14 is 0x8 + 0x4 + 0x2. GetFlag is true when at least one of the asked bits is set: 0x42
    // shares 0x2 with it, while 0x40 and 0x1 share nothing.
    EXPECT_EQ(op.m_nFlags, 14u);
    EXPECT_TRUE(op.GetFlag(0x8));
    EXPECT_TRUE(op.GetFlag(0x42));
    EXPECT_FALSE(op.GetFlag(0x40));
    EXPECT_FALSE(op.GetFlag(0x1));
    // Operations past 2 do nothing.
    op.m_nOperation = 3;
    EXPECT_EQ(Eval(&op), 0.0f);
}

TEST_F(gcWorldOpNodeRowsTest, PhysicsCountsAtLeastOneAndGravityMagnitude) {
    ePhysics* p = ePhysics::Get();
    ASSERT_NE(p, nullptr);
    // Zero and negative counts are raised to 1, and the answer is 1.0 all the same, so the stored
    // count has to be read back.
    for (float v : {0.0f, -3.0f}) {
        EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kSubSteps, Num(v))), 1.0f);
        EXPECT_EQ(p->GetSubStepCount(), 1) << v;
    }
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kSubSteps, Num(4.9f))), 1.0f);
    // The fraction is cut off and not rounded: 4.9 gives 4.
    EXPECT_EQ(p->GetSubStepCount(), 4);
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kVelocityIterations, Num(-1.0f))), 1.0f);
    EXPECT_EQ(p->GetVelocityIterations(), 1);
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kPositionIterations, Num(6.0f))), 1.0f);
    EXPECT_EQ(p->GetPositionIterations(), 6);
    // Without a map only the world's magnitude changes.
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kGravity, Num(-9.8f))), 1.0f);
    // The sign is dropped. Restore had already set 9.8, so the second call with -4.0 is the one
    // that shows a change.
    EXPECT_FLOAT_EQ(p->GetGravity(), 9.8f);
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kGravity, Num(-4.0f))), 1.0f);
    EXPECT_FLOAT_EQ(p->GetGravity(), 4.0f);
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kUnembedFactor, Num(0.25f))), 1.0f);
    EXPECT_FLOAT_EQ(p->GetSolver()->GetUnembedFactor(), 0.25f);
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kJointLimitFactor, Num(0.3f))), 1.0f);
    EXPECT_FLOAT_EQ(p->GetSolver()->GetErrorCorrectionFactor(), 0.3f);
    // Restore doesn't reset the two solver factors, and the physics world may outlast this test,
    // so they go back to their defaults here.
    p->SetErrorCorrectionFactor(eConstraintSolver::kDefaultErrorCorrectionFactor);
    p->SetUnembedFactor(eConstraintSolver::kDefaultUnembedFactor);
    EXPECT_EQ(Run(PhysicsOp(9, Num(2.0f))), 1.0f) << "other operations still answer 1.0";
}

TEST_F(gcWorldOpNodeRowsTest, PortalActivatesAndAnswersOneWithoutAPortal) {
    EXPECT_EQ(Run(PortalActivate(false, 7, R<ePortal>(50))), 1.0f);
    EXPECT_FALSE(portal->IsActive());
    // Switched on again so that the last call has something to leave alone: it asks to deactivate
    // portal 51, which the scene lacks, and portal 50 stays active although the answer is 1.0.
    EXPECT_EQ(Run(PortalActivate(true, 7, R<ePortal>(50))), 1.0f);
    EXPECT_TRUE(portal->IsActive());
    EXPECT_EQ(Run(PortalActivate(false, 7, R<ePortal>(51))), 1.0f);
    EXPECT_TRUE(portal->IsActive());
}

}  // namespace
}  // namespace worldoprows
