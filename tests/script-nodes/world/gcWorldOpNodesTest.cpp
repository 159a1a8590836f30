// The world-operation, save-game and settings nodes read from ScriptWriter data in the
// selection scene: the node harness rows of the classes, with a scene whose digest
// follows the camera's environment, the physics world, a portal, a planner's goals,
// the auto-save switches and the game settings.
#include <gtest/gtest.h>

#include "effects/eLight.h"
#include "effects/eLightTemplate.h"
#include "entity/gcEntityPlanningState.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcPlannerMethod.h"
#include "entity/gcPlannerTask.h"
#include "game/gcLightInstance.h"
#include "game/gcMap.h"
#include "game/gcRegion.h"
#include "scene/eMeshInstanceDataManager.h"
#include "math/eGraphObject.h"
#include "core/cStream.h"
#include "scene/eEnvironmentMap.h"
#include "render/eEnvironment.h"
#include "render/eSky.h"
#include "scene/eWorld.h"
#include "game/gcCamera.h"
#include "game/gcConfiguration.h"
#include "platform/eInputJoystick.h"
#include "platform/eMemCard.h"
#include "platform/eMovie.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "navigation/ePoint.h"
#include "scene/ePortal.h"
#include "script-nodes/world/gcDoNavMeshOp.h"
#include "script-nodes/world/gcSaveGameNodes.h"
#include "script-nodes/world/gcWorldOpNodes.h"
#include "script/gcValNumber.h"
#include "tests/script-nodes/NodeSceneFixture.h"
#include "tools/lib/WorldOpNodeWriter.h"

namespace worldoprows {
namespace {

using namespace fixture;

// Runs each script node from a record built by the node writers: Run reads the record into a node
// and evaluates it, and the tests then check the answer together with the state left in the
// camera, physics world, portal, entity or lights. The fixture puts its own camera behind
// gcCamera::s_pCurCamera and makes its entity the first participant, which is how records reach
// them. Much of the touched state is global, so Restore brings it back to fixed values and Digest
// folds it into one number for the harness. The light and planner fixtures below build on this one
// and add their own objects before their tests run.
class gcWorldOpNodeRowsTest : public nodetest::NodeSceneTest {
protected:
    // Physics is started only when nobody has started it yet, and ownPhysics remembers that so
    // TearDown shuts down just what this fixture began. The planning flag goes onto the template
    // before the entity is made and reset, because the entity must come out of Reset with a
    // planning state. Restore runs last since it uses the portal and the entity.
    void SetUp() override {
        NodeSceneTest::SetUp();
        ownPhysics = !ePhysics::Get();
        if (ownPhysics) {
            ASSERT_TRUE(ePhysics::Initialize());
        }
        planning = MakeTemplate(40, MakeEnum(41, 1));
        planning->m_nFlags |= gcEntityTemplate::kPlanningState;
        entity = MakeEntity(30, planning);
        entity->Reset(&objects, true);
        ASSERT_NE(entity->GetPlanningState(), nullptr);
        portal = Make<ePortal>(50);
        participants = {entity};
        savedCamera = gcCamera::s_pCurCamera;
        gcCamera::s_pCurCamera = &camera;
        Restore();
    }
    // Restore comes first, while the portal, the entity and the physics world still exist. The
    // saved camera pointer goes back before the fixture ends, because the current camera is a
    // member and would otherwise be left dangling in a global.
    void TearDown() override {
        Restore();
        gcCamera::s_pCurCamera = savedCamera;
        if (ownPhysics) ePhysics::Uninitialize();
        NodeSceneTest::TearDown();
    }

    // Sets the baseline that Digest is compared against. Anything a test changes outside this
    // list, such as the solver factors or the environment map cache flags, has to be put back by
    // that test itself.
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
        // One slot stays on, so that an operation clearing a switch can be seen as well as one
        // setting it.
        eMemCard::s_bAutoSaveEnabled[3] = true;
        gcConfig::s_fUpdateTimeScale = 1.0f;
        entity->ClearGoalTasks(1);
    }
    // Weights keep the parts apart in one sum. In the restored state physics gives about 100 +
    // 9800 + 5 = 9905, the active portal 100000, slot 3 gives 4000000 and the time scale 0.001,
    // with the camera's fog added to that. Position iterations, sun and sky are not part of it, so
    // tests that need them read them directly.
    double Digest() override {
        double d = camera.GetFogStartMotion().m_fCurrent + 10.0 * camera.GetFogAlphaMotion().m_fCurrent;
        if (const ePhysics* p = ePhysics::Get())
            d += 100.0 * p->GetSubStepCount() + 1000.0 * p->GetGravity() + p->GetVelocityIterations() * 0.5;
        d += portal->IsActive() ? 1e5 : 0.0;
        for (int i = 0; i < eMemCard::kMaxSlots; ++i) d += eMemCard::s_bAutoSaveEnabled[i] ? 1e6 * (i + 1) : 0.0;
        d += 1e-3 * gcConfig::s_fUpdateTimeScale + 1e-4 * entity->GetNumGoalTasks();
        return d;
    }

    // Each call reads a fresh node from the record, so nothing carries over between calls except
    // the state of the scene.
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
    const ObjRef portalRef = R<ePortal>(50);
    // Each row ends with a builder that writes the record at the version it is handed, so one row
    // can serve for old and current layouts alike. The operations are picked to leave a mark in
    // Digest where they can: three sub-steps instead of one add 200, and closing the portal takes
    // away 100000.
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
             // No time is given, so the value lands in m_fCurrent at once, and that is the part of
             // the fog start motion Digest reads.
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
    // The fixture passes itself along, which gives the harness its Restore and Digest.
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// Old blocks: fields that older versions lacked keep their defaults, dropped ones are
// read past so that what follows lands in its place.
TEST_F(gcWorldOpNodeRowsTest, OldBlocksPutTheirFieldsInPlace) {
    {
        // The mask, operation and target differ from one another, so a read that slips by a field
        // shows up as a wrong value.
        LightOpData d;
        d.version = 3;
        d.lightMask = 0x30;
        d.operation = 4;
        d.target = 0;
        bool ok = false;
        auto* op = Node<gcDoLightOp>(LightOp(d), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(op->m_nLightMask, 0x30u) << "the dropped light selector was read past";
        EXPECT_EQ(op->m_nOperation, 4);
        EXPECT_EQ(op->m_nTarget, 0);
        // The record sets neither colour nor random start here; opaque white and true are the
        // node's defaults.
        EXPECT_EQ(op->m_nColor, 0xFFFFFFFFu);
        EXPECT_TRUE(op->m_bRandomStart);
    }
    {
        LightOpData d;
        d.version = 4;
        d.color = 0x80102030u;
        // False is the opposite of the default seen in the version 3 block, so a switch that was
        // not read would be noticed.
        d.randomStart = false;
        bool ok = false;
        auto* op = Node<gcDoLightOp>(LightOp(d), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(op->m_nColor, 0x80102030u);
        EXPECT_FALSE(op->m_bRandomStart) << "version 4's extra byte comes before the switch";
    }
    // The same data is written in five older layouts. The operation, lock and colour must come
    // through in all of them, whatever lies between.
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
        // These layouts carry a bare environment handle, which the node has to turn into a
        // selection of the named kind.
        EXPECT_EQ(op->m_environment.m_selection.m_primary, gcDesiredObjectHelper::kNamed);
        // The flag is true in the data for every version, yet versions 1 and 2 have no place for
        // it and leave the node at false.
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
        // Priority arrives from version 3 on; version 1 falls back to 1 although the data says 7.
        EXPECT_EQ(op->m_nPriority, v >= 3 ? 7 : 1);
        // The data asks for preplanning each time, but none of these three versions carries the
        // field, so it stays false.
        EXPECT_FALSE(op->m_bPreplan);
    }
    {
        // Version 1 has no radius, which must be left empty without shifting the operation and the
        // node names behind it. The names are written in mixed case so that the lower-casing can
        // be seen.
        NavMeshOpData d;
        d.version = 1;
        d.flags = 0x40;
        d.operation = 2;
        d.startNode = "Hand_";
        d.endNode = "HEAD";
        bool ok = false;
        auto* op = Node<gcDoNavMeshOp>(NavMeshOp(d), &ok);
        ASSERT_TRUE(ok);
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
        // A device number is handed to the writer, but version 2 does not hold one, so the node
        // ends up without a device expression.
        EXPECT_TRUE(v2->m_device.IsEmpty());
        auto* setting = Node<gcValGameSetting>(GameSetting(Num(1.0f), 9, {}, 3), &ok);
        ASSERT_TRUE(ok) << "version 3's trailing word is read past";
        EXPECT_EQ(setting->m_nSetting, 9);
    }
}

TEST_F(gcWorldOpNodeRowsTest, NavMeshDefaultsAndFlags) {
    gcDoNavMeshOp op(nullptr);
    // 14 is 0x2 + 0x4 + 0x8, which decides the four checks that follow.
    EXPECT_EQ(op.m_nFlags, 14u);
    EXPECT_TRUE(op.GetFlag(0x8));
    // One shared bit is enough: 14 & 0x42 leaves 0x2, so the answer is true although 0x40 is not
    // set, as the next check shows.
    EXPECT_TRUE(op.GetFlag(0x42));
    EXPECT_FALSE(op.GetFlag(0x40));
    EXPECT_FALSE(op.GetFlag(0x1));
    // Operations past 2 do nothing.
    op.m_nOperation = 3;
    EXPECT_EQ(Eval(&op), 0.0f);
}

// A path's ends: a point's position or an entity's; what names nothing fails.
TEST_F(gcWorldOpNodeRowsTest, PathEndsAtPointsAndEntities) {
    // The point and the entity get different positions, so an end resolved to the wrong object
    // cannot pass by chance.
    ePoint* point = Make<ePoint>(60);
    mOCS frame = mOCS::Identity();
    frame.position = mVec3(1.0f, 2.0f, 3.0f);
    point->SetFrame(frame);
    mOCS at = mOCS::Identity();
    at.position = mVec3(-4.0f, 5.0f, 0.5f);
    entity->SetLocalToWorld(at);
    // Point 61 is never made, and the fixture has a single participant, so the one after
    // kParticipant1 names nobody. The last case has no end expression at all.
    struct Case {
        fixture::Node end;
        bool found;
        mVec3 position;
    } cases[] = {
        {Desired(select_id::kDesiredPoint, 1, 7, R<ePoint>(60)), true, mVec3(1.0f, 2.0f, 3.0f)},
        {Desired(select_id::kDesiredPoint, 1, 7, R<ePoint>(61)), false, mVec3()},
        {DesiredEntity(gcDesiredEntityHelper::kParticipant1), true, mVec3(-4.0f, 5.0f, 0.5f)},
        {DesiredEntity(gcDesiredEntityHelper::kParticipant1 + 1), false, mVec3()},
        {nullptr, false, mVec3()},
    };
    for (const Case& c : cases) {
        NavMeshOpData d;
        d.end = c.end;
        auto* op = Node<gcDoNavMeshOp>(NavMeshOp(d));
        // GetObjectPos is called directly and not through Eval, so the test opens the script frame
        // itself; participant selections are looked up in it.
        selecttest::Frame running(participants);
        // The output starts at a value no case expects, so a success that writes nothing would
        // fail the comparison. For ends that are not found the output is left unchecked.
        mVec3 out(9.0f, 9.0f, 9.0f);
        EXPECT_EQ(op->GetObjectPos(gcDoNavMeshOp::kObject, op->m_end, op->m_endNode, op->m_endIndex, &out), c.found);
        if (c.found) {
            EXPECT_EQ(out.x, c.position.x);
            EXPECT_EQ(out.y, c.position.y);
            EXPECT_EQ(out.z, c.position.z);
        }
    }
}

TEST_F(gcWorldOpNodeRowsTest, PhysicsCountsAtLeastOneAndGravityMagnitude) {
    ePhysics* p = ePhysics::Get();
    ASSERT_NE(p, nullptr);
    // Zero and negative counts are raised to 1, and the node still answers 1.0.
    for (float v : {0.0f, -3.0f}) {
        EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kSubSteps, Num(v))), 1.0f);
        EXPECT_EQ(p->GetSubStepCount(), 1) << v;
    }
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kSubSteps, Num(4.9f))), 1.0f);
    // The fraction is dropped and not rounded: 4.9 becomes 4.
    EXPECT_EQ(p->GetSubStepCount(), 4);
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kVelocityIterations, Num(-1.0f))), 1.0f);
    // The count was 10 after Restore, so 1 shows that the operation ran and lifted -1 to the
    // lowest count.
    EXPECT_EQ(p->GetVelocityIterations(), 1);
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kPositionIterations, Num(6.0f))), 1.0f);
    EXPECT_EQ(p->GetPositionIterations(), 6);
    // Without a map only the world's magnitude changes.
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kGravity, Num(-9.8f))), 1.0f);
    EXPECT_FLOAT_EQ(p->GetGravity(), 9.8f);
    // The restored gravity is already 9.8, so a second value is needed to show that the world
    // really takes the magnitude: -4 becomes 4.
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kGravity, Num(-4.0f))), 1.0f);
    EXPECT_FLOAT_EQ(p->GetGravity(), 4.0f);
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kUnembedFactor, Num(0.25f))), 1.0f);
    EXPECT_FLOAT_EQ(p->GetSolver()->GetUnembedFactor(), 0.25f);
    EXPECT_EQ(Run(PhysicsOp(gcDoPhysicsOp::kJointLimitFactor, Num(0.3f))), 1.0f);
    // The joint limit operation ends up in the solver's error correction factor, whatever the
    // names suggest.
    EXPECT_FLOAT_EQ(p->GetSolver()->GetErrorCorrectionFactor(), 0.3f);
    // Restore does not cover the two solver factors, so they go back to their defaults here;
    // otherwise they would leak into later tests that share the physics world.
    p->SetErrorCorrectionFactor(eConstraintSolver::kDefaultErrorCorrectionFactor);
    p->SetUnembedFactor(eConstraintSolver::kDefaultUnembedFactor);
    EXPECT_EQ(Run(PhysicsOp(9, Num(2.0f))), 1.0f) << "other operations still answer 1.0";
}

TEST_F(gcWorldOpNodeRowsTest, PortalActivatesAndAnswersOneWithoutAPortal) {
    EXPECT_EQ(Run(PortalActivate(false, 7, R<ePortal>(50))), 1.0f);
    EXPECT_FALSE(portal->IsActive());
    EXPECT_EQ(Run(PortalActivate(true, 7, R<ePortal>(50))), 1.0f);
    EXPECT_TRUE(portal->IsActive());
    // Portal 51 does not exist. The answer is still 1.0, so a script cannot tell a missing portal
    // from a switched one, and portal 50 stays as it was.
    EXPECT_EQ(Run(PortalActivate(false, 7, R<ePortal>(51))), 1.0f);
    EXPECT_TRUE(portal->IsActive());
}

// --- Lights ---------------------------------------------------------------------------------

class gcLightOpTest : public gcWorldOpNodeRowsTest {
protected:
    // Makes three placed lights from one omni template. The template and the light type are set
    // before Reset, after which each instance must hold a light of its own; the world is set so
    // that an instance can later be activated into it.
    void SetUp() override {
        gcWorldOpNodeRowsTest::SetUp();
        omni = Make<eOmniLightTemplate>(900);
        for (int i = 0; i < 3; ++i) {
            gcLightInstance* l = Make<gcLightInstance>(910 + i);
            l->m_typeTemplate = cHandleT<eGeomTemplate>(omni);
            l->m_lightType = eLightTypeTemplate::kLightTypeTemplate;
            l->Reset(&objects, true);
            ASSERT_NE(l->GetLight(), nullptr);
            l->SetWorld(&world);
            l->m_bScriptControllable = true;
            lights.push_back(l);
        }
        // The groups are chosen for the masks used below. Mask 0x3 meets light 0 in bit 0x1 and
        // light 1 in bit 0x2, while 0x4 meets light 1 alone. Light 2 has the same group as light
        // 0, so what keeps it out is its script switch.
        lights[0]->m_nLightGroups = 0x1;
        lights[1]->m_nLightGroups = 0x6;
        lights[2]->m_nLightGroups = 0x1;
        lights[2]->m_bScriptControllable = false;
        group = set->FindGroup(gcLightInstance::Type());
        ASSERT_NE(group, nullptr);
    }
    // The lights leave the world while both sides still exist, then the nodes made by Op are
    // deleted, and the base fixture takes down the scene last.
    void TearDown() override {
        for (gcLightInstance* l : lights) l->Activate(false);
        for (cBase* b : made) delete b;
        gcWorldOpNodeRowsTest::TearDown();
    }
    // A node made in code: mask, operation, intensity (none when negative).
    gcDoLightOp* Op(unsigned int mask, int operation, float intensity = -1.0f) {
        auto* op = static_cast<gcDoLightOp*>(gcDoLightOp::New(&objects, nullptr));
        op->m_nLightMask = mask;
        op->m_nOperation = operation;
        // The number node hangs on the operation, and just the operation is noted in made for
        // deletion. A negative argument leaves m_intensity empty, so the node can be tested
        // without one.
        if (intensity >= 0.0f) op->m_intensity = new (&objects, __FILE__, __LINE__) gcValNumber(nullptr, intensity);
        made.push_back(op);
        return op;
    }
    // Writes the light into a buffer and trims it to the bytes written. Comparing two such results
    // shows a change in anything the light serialises, without naming its fields. The buffer holds
    // 512 bytes, which a light's state has to fit into.
    std::vector<uint8_t> State(const gcLightInstance* l) {
        std::vector<uint8_t> bytes(512, 0);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        l->GetLight()->Write(out);
        bytes.resize(static_cast<size_t>(out.NumBytesWritten()));
        return bytes;
    }

    eOmniLightTemplate* omni = nullptr;
    eWorld world;
    std::vector<gcLightInstance*> lights;
    cGroup* group = nullptr;
    std::vector<cBase*> made;
};

TEST_F(gcLightOpTest, MaskZeroTouchesNoPlacedLight) {
    std::vector<std::vector<uint8_t>> before;
    for (auto* l : lights) before.push_back(State(l));
    // A light is picked by mask & groups, and with mask 0 that is zero for every light. An
    // intensity change and a switch-off are both tried. EvaluateGroup gets the group directly, so
    // no map is needed for this part.
    Op(0, gcDoLightOp::kIntensity, 3.0f)->EvaluateGroup(group);
    Op(0, gcDoLightOp::kOff)->EvaluateGroup(group);
    for (size_t i = 0; i < lights.size(); ++i) EXPECT_EQ(State(lights[i]), before[i]) << i;
    // Without a map the placed lights cannot be reached at all.
    EXPECT_EQ(Eval(Op(0xFF, gcDoLightOp::kIntensity, 3.0f)), 0.0f);
}

// Placed lights are the lighting data's light instances of the map and of the regions
// in slots 0 and 1.
TEST_F(gcLightOpTest, PlacedLightsOfTheMapAndItsLoadedRegions) {
    // The new map becomes gcMap::s_pMap by itself, which is how the node finds it later.
    auto* map = static_cast<gcMap*>(gcMap::New(&objects, nullptr));
    ASSERT_EQ(gcMap::s_pMap, map);
    auto* region = static_cast<gcRegion*>(gcRegion::New(&objects, nullptr));
    gcLightInstance* placed[2] = {};
    // Index 0 is the map and index 1 the region, so placed[0] and placed[1] stand for the two
    // places the node has to search.
    cFactory* owners[2] = {map, region};
    std::vector<eMeshInstanceDataManager*> lighting;
    for (int k = 0; k < 2; ++k) {
        // A handle reaches only an object the set registered.
        auto* data = Make<eMeshInstanceDataManager>(940 + k);
        // The groups have to exist before FindGroup can return the one that takes the light
        // instances.
        data->CreateGroups(true, true, true, nullptr);
        lighting.push_back(data);
        cGroup* g = data->FindGroup(gcLightInstance::Type());
        ASSERT_NE(g, nullptr);
        auto* l = static_cast<gcLightInstance*>(gcLightInstance::New(&objects, g));
        ASSERT_TRUE(g->AddObject(l, G(930 + k), false, false));
        l->m_typeTemplate = cHandleT<eGeomTemplate>(omni);
        l->m_lightType = eLightTypeTemplate::kLightTypeTemplate;
        l->Reset(&objects, true);
        l->m_nLightGroups = 0x8;
        l->m_bScriptControllable = true;
        placed[k] = l;
        static_cast<gcRegionBase*>(owners[k])->SetLightingData(cHandleT<eMeshInstanceDataManager>(data));
    }
    // Puts the region straight into slot 1 without loading anything from disc; the map's own
    // lighting data needs no slot.
    map->SetLoadedRegion(1, region);
    const std::vector<uint8_t> before[2] = {State(placed[0]), State(placed[1])};
    // With a map present the answer is 1.0 even when the mask picks nothing, unlike the 0.0 given
    // without a map.
    EXPECT_EQ(Eval(Op(0, gcDoLightOp::kIntensity, 4.0f)), 1.0f);
    EXPECT_EQ(State(placed[0]), before[0]) << "mask 0 reaches no light";
    EXPECT_EQ(State(placed[1]), before[1]);
    EXPECT_EQ(Eval(Op(0x8, gcDoLightOp::kIntensity, 4.0f)), 1.0f);
    EXPECT_EQ(placed[0]->GetLight()->GetIntensityState(0).intensity, 4.0f) << "the map's own";
    EXPECT_EQ(placed[1]->GetLight()->GetIntensityState(0).intensity, 4.0f) << "the region's in slot 1";
    // The slot is emptied before the region is deleted, so the map never holds a pointer to a dead
    // region. The lighting groups and the lights in them go before the objects that refer to them.
    map->SetLoadedRegion(1, nullptr);
    for (eMeshInstanceDataManager* data : lighting) data->DeleteGroups();
    delete region;
    delete map;
    // Other tests in this program count on there being no map, so the global must be empty again
    // once the map is gone.
    EXPECT_EQ(gcMap::s_pMap, nullptr);
}

TEST_F(gcLightOpTest, MaskPicksScriptControllableLightsOfSharedGroups) {
    // Light 2 would match mask 0x3 by its group 0x1, so its unchanged bytes prove that the script
    // switch is checked too.
    const std::vector<uint8_t> untouched = State(lights[2]);
    Op(0x3, gcDoLightOp::kIntensity, 2.5f)->EvaluateGroup(group);
    EXPECT_EQ(lights[0]->GetLight()->GetIntensityState(0).intensity, 2.5f);
    EXPECT_EQ(lights[1]->GetLight()->GetIntensityState(0).intensity, 2.5f) << "0x6 shares bit 0x2";
    EXPECT_EQ(State(lights[2]), untouched) << "not script-controllable";
    Op(0x4, gcDoLightOp::kColor)->EvaluateGroup(group);
    // Op sets no colour, so the light receives the node's default 0xFFFFFFFF, white with full
    // alpha.
    EXPECT_EQ(lights[1]->GetLight()->GetColorState(0).color, eColor(0xFF, 0xFF, 0xFF, 0xFF));
    // A null group is nothing.
    Op(0x3, gcDoLightOp::kOff)->EvaluateGroup(nullptr);
}

TEST_F(gcLightOpTest, SwitchingOnPutsAnInactiveInstanceIntoTheWorldFirst) {
    // The instance must start out inactive, or the check after switching on would prove nothing.
    ASSERT_FALSE(lights[0]->IsActive());
    Op(0x1, gcDoLightOp::kOn)->EvaluateLight(lights[0]);
    EXPECT_TRUE(lights[0]->IsActive());
    // The sign of the activation rate gives the direction: 1.0 brings the light up and -1.0, after
    // kOff, takes it down.
    EXPECT_EQ(lights[0]->GetLight()->GetActivationRate(), 1.0f);
    Op(0x1, gcDoLightOp::kOff)->EvaluateLight(lights[0]);
    EXPECT_EQ(lights[0]->GetLight()->GetActivationRate(), -1.0f);
    EXPECT_TRUE(lights[0]->IsActive()) << "switching off leaves the instance to fade";
}

TEST_F(gcLightOpTest, GraphOfTheWrongKindDoesNothing) {
    auto* colors = Make<eColorGraphObject>(920);
    auto* data = Make<eDataGraphObject>(921);
    const std::vector<uint8_t> before = State(lights[0]);
    gcDoLightOp* op = Op(0x1, gcDoLightOp::kIntensityGraph);
    // The graph is put into the selection by hand, as reading a record would do, so the same node
    // can be tried with one kind of graph and then the other.
    op->m_graph.m_selection.m_named = cHandleT<eGraphObject>(colors);
    op->EvaluateLight(lights[0]);
    EXPECT_EQ(State(lights[0]), before) << "a colour graph cannot drive the intensity";
    op->m_graph.m_selection.m_named = cHandleT<eGraphObject>(data);
    op->EvaluateLight(lights[0]);
    EXPECT_EQ(lights[0]->GetLight()->GetIntensityState(0).curve.Get(), data);
    // No intensity expression was given; the state holds 1.0 beside the curve.
    EXPECT_EQ(lights[0]->GetLight()->GetIntensityState(0).intensity, 1.0f);
}

TEST_F(gcLightOpTest, EntityLightOperationThreeWithAColourGraphAnswersOne) {
    // The entity has no sub-geometry controller: nothing to act on.
    LightOpData d;
    d.target = 0;
    d.operation = 3;
    // The reference holds just the id, so it may be written before the object is made. What
    // matters is that graph 920 exists when Run reads the record.
    d.graph = R<eColorGraphObject>(920);
    Make<eColorGraphObject>(920);
    // Target 0 goes to the entity, and with no controller to act on the answer is 0.0 in spite of
    // the valid graph.
    EXPECT_EQ(Run(LightOp(d)), 0.0f);
    d.target = 7;
    EXPECT_EQ(Run(LightOp(d)), 1.0f) << "other targets answer 1.0";
}

// --- Environment -----------------------------------------------------------------------------

TEST_F(gcWorldOpNodeRowsTest, FogColourBlendsWhileItsAlphaIsSetAtOnce) {
    EnvironmentOpData d;
    d.camera = CameraSel(6);
    d.operation = gcDoEnvironmentOp::kFogColor;
    // The colour reads as alpha, red, green, blue: 0x80 is 128/255 or about 0.502, 0xFF is 1.0,
    // 0x40 is 64/255 or about 0.251, and the last byte is 0.
    d.color = 0x80FF4000u;
    d.time = Num(2.0f);
    EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f);
    // Alpha is checked in m_fCurrent although a time of two seconds is given, while the colour is
    // checked in its target: the time applies to the colour alone.
    EXPECT_FLOAT_EQ(camera.GetFogAlphaMotion().m_fCurrent, 128.0f / 255.0f);
    const mVec3& target = camera.GetFogColorMotion().m_target;
    EXPECT_FLOAT_EQ(target.x, 1.0f);
    EXPECT_FLOAT_EQ(target.y, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(target.z, 0.0f);
    EXPECT_FLOAT_EQ(camera.GetFogColorMotion().m_current.x, 0.0f) << "the colour has not moved yet";
}

TEST_F(gcWorldOpNodeRowsTest, MismatchedLockDoesNothingAndInvalidatesNothing) {
    // This flag is a global outside Restore, so the test clears it at the start and again after it
    // has been set.
    eEnvironmentMapCache::s_bInvalidateAll = false;
    EnvironmentOpData d;
    d.camera = CameraSel(6);
    d.operation = gcDoEnvironmentOp::kFogStart;
    d.value = Num(7.0f);
    d.invalidateMaps = true;
    // The camera is now script-controlled while the record is not marked as locked. The two have
    // to agree before the operation does anything, and the refusal comes before the maps are
    // invalidated.
    camera.SetScriptControlled(true);
    EXPECT_EQ(Run(EnvironmentOp(d)), 0.0f);
    EXPECT_FALSE(eEnvironmentMapCache::s_bInvalidateAll);
    EXPECT_NE(camera.GetFogStartMotion().m_fCurrent, 7.0f);
    d.locked = true;
    d.time = Num(0.5f);
    EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f);
    EXPECT_TRUE(eEnvironmentMapCache::s_bInvalidateAll);
    // There are 600 ticks to a second, so 0.5 gives 300; the operation's blend time also serves as
    // the time for invalidating the maps.
    EXPECT_EQ(static_cast<int>(eEnvironmentMapCache::s_invalidateTime), 300) << "half a second in ticks";
    // With a time given the value is the motion's goal, so the target is read here and not the
    // current value.
    EXPECT_FLOAT_EQ(camera.GetFogStartMotion().m_fTarget, 7.0f);
    eEnvironmentMapCache::s_bInvalidateAll = false;
    // No camera at all.
    gcCamera::s_pCurCamera = nullptr;
    EXPECT_EQ(Run(EnvironmentOp(d)), 0.0f);
    gcCamera::s_pCurCamera = &camera;
}

TEST_F(gcWorldOpNodeRowsTest, SunAndLightColoursReachTheirMotions) {
    struct Case {
        int op;
        float value;
    } cases[] = {{gcDoEnvironmentOp::kSunHeading, 45.0f}, {gcDoEnvironmentOp::kSunPitch, -30.0f},
                 {gcDoEnvironmentOp::kSunIntensity, 0.75f}, {gcDoEnvironmentOp::kFogEnd, 120.0f}};
    // Each operation gets a value of its own, and all four are checked after the loop, so one that
    // writes into another's motion is caught. No time is set, so the current values are the ones
    // to look at.
    for (const Case& c : cases) {
        EnvironmentOpData d;
        d.camera = CameraSel(6);
        d.operation = c.op;
        d.value = Num(c.value);
        EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f);
    }
    EXPECT_FLOAT_EQ(camera.GetSunHeadingMotion().m_fCurrent, 45.0f);
    EXPECT_FLOAT_EQ(camera.GetSunPitchMotion().m_fCurrent, -30.0f);
    EXPECT_FLOAT_EQ(camera.GetSunIntensityMotion().m_fCurrent, 0.75f);
    EXPECT_FLOAT_EQ(camera.GetFogEndMotion().m_fCurrent, 120.0f);
    EnvironmentOpData d;
    d.camera = CameraSel(6);
    d.operation = gcDoEnvironmentOp::kLightColor3;
    d.color = 0x33FF0000u;
    EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f);
    // The third light colour sits at index 2, as the motions are counted from zero. Alpha goes
    // into w: 0x33 is 51, and 51/255 is 0.2.
    const mVec4& c = camera.GetEnvColorMotion(2).m_current;
    EXPECT_FLOAT_EQ(c.x, 1.0f);
    EXPECT_FLOAT_EQ(c.w, 0x33 / 255.0f);
    d.operation = gcDoEnvironmentOp::kSunColor;
    // The lowest byte is blue, which lands in z: 0x80 gives 128/255.
    d.color = 0x00000080u;
    EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f);
    EXPECT_FLOAT_EQ(camera.GetSunColorMotion().m_current.z, 128.0f / 255.0f);
}

TEST_F(gcWorldOpNodeRowsTest, BlendToAnEnvironmentOrTheDefaultAndSetTheSky) {
    auto* env = Make<eEnvironment>(80);
    // The values are set to numbers that the reset camera does not hold, so they can be told apart
    // from its own.
    env->m_fSunHeading = 30.0f;
    env->m_bFogEnabled = true;
    env->m_fFogNear = 15.0f;
    auto* sky = Make<eSky>(81);
    env->m_sky = cHandleT<eSky>(sky);
    EnvironmentOpData d;
    d.camera = CameraSel(6);
    d.operation = gcDoEnvironmentOp::kBlendTo;
    d.environment = R<eEnvironment>(80);
    d.time = Num(1.0f);
    EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f);
    EXPECT_FLOAT_EQ(camera.GetSunHeadingMotion().m_fTarget, 30.0f);
    EXPECT_FLOAT_EQ(camera.GetFogStartMotion().m_fTarget, 15.0f);
    EXPECT_EQ(camera.GetUpdateCamera().GetSky().Get(), sky) << "the sky comes at once";
    // Version 5 holds only the handle; it selects the same environment.
    camera.Reset();
    d.version = 5;
    EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f);
    // The camera was reset in between, so the 30 has to come from this second record and cannot be
    // left from the first.
    EXPECT_FLOAT_EQ(camera.GetSunHeadingMotion().m_fTarget, 30.0f);
    // An environment that is not there changes nothing.
    camera.Reset();
    d.version = 6;
    d.environment = R<eEnvironment>(82);
    const double before = Digest();
    EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f);
    EXPECT_EQ(Digest(), before);
    // Digest does not look at the sun, so its heading is checked separately: it is still the 0
    // that the reset left.
    EXPECT_FLOAT_EQ(camera.GetSunHeadingMotion().m_fTarget, 0.0f);
    // The sky operation sets the handle, even an empty one.
    d.operation = gcDoEnvironmentOp::kSky;
    d.sky = R<eSky>(81);
    EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f);
    EXPECT_EQ(camera.GetUpdateCamera().GetSky().Get(), sky);
    // An empty handle is a valid request here and takes the sky away, whereas a missing
    // environment above left everything alone.
    d.sky = {};
    EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f);
    EXPECT_EQ(camera.GetUpdateCamera().GetSky().Get(), nullptr);
    // Without a map or a renderer configuration there is no default to blend to.
    d.operation = gcDoEnvironmentOp::kBlendToDefault;
    EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f);
    d.operation = 13;
    EXPECT_EQ(Run(EnvironmentOp(d)), 1.0f) << "other operations do nothing and answer 1.0";
}

// --- Planner ---------------------------------------------------------------------------------

class gcPlannerOpTest : public gcWorldOpNodeRowsTest {
protected:
    // Builds the smallest plan with a choice of position: compound task 70 has one method, whose
    // subtasks are 71 and then 72. The tests refer to the tasks by these ids.
    void SetUp() override {
        gcWorldOpNodeRowsTest::SetUp();
        compound = Make<gcPlannerCompoundTask>(70);
        auto* method = static_cast<gcPlannerMethod*>(gcPlannerMethod::New(&objects, compound));
        compound->m_methods.Add(method);
        first = Make<gcPlannerPrimitiveTask>(71);
        second = Make<gcPlannerPrimitiveTask>(72);
        method->m_subtasks.InsertAt(0, cHandleT<gcPlannerTask>(first));
        method->m_subtasks.InsertAt(1, cHandleT<gcPlannerTask>(second));
    }
    // Executing subtask `sub` of the compound task's one method.
    void Executing(int sub) {
        // Fills in the state by hand instead of running the planner. A depth of 1 makes node 0 the
        // current one; it names the compound task, its method 0 and the subtask asked for, so
        // Executing(0) stands at 71 and Executing(1) at 72.
        gcEntityPlanningState* s = entity->GetPlanningState();
        s->m_bExecuting = true;
        s->m_nDepth = 1;
        s->m_nodes[0] = gcGoalTaskStateNode(cHandleT<gcPlannerTask>(compound), 0, static_cast<signed char>(sub));
    }
    // Leaves the other fields of the record at their defaults; an empty task reference is fine for
    // operations that need no task.
    float Op(int operation, ObjRef task) {
        PlannerOpData d;
        d.operation = operation;
        d.task = task;
        return Run(PlannerOp(d));
    }

    gcPlannerCompoundTask* compound = nullptr;
    gcPlannerPrimitiveTask* first = nullptr;
    gcPlannerPrimitiveTask* second = nullptr;
};

TEST_F(gcPlannerOpTest, CompletingATaskThatIsNotCurrentAnswersOneAndChangesNothing) {
    EXPECT_EQ(Op(gcDoPlannerOp::kCompleteSubtask, R<gcPlannerPrimitiveTask>(72)), 0.0f) << "not executing";
    Executing(0);
    ASSERT_EQ(entity->GetCurrentSubTask(), first);
    // Task 72 exists but 71 is current. The answer is 1.0 all the same, so it does not tell
    // whether the plan moved on; the two checks that follow show that it did not.
    EXPECT_EQ(Op(gcDoPlannerOp::kCompleteSubtask, R<gcPlannerPrimitiveTask>(72)), 1.0f);
    EXPECT_EQ(entity->GetCurrentSubTask(), first);
    EXPECT_EQ(entity->GetPlanningState()->m_nodes[0].m_nSubtask, 0);
    EXPECT_EQ(Op(gcDoPlannerOp::kCompleteSubtask, R<gcPlannerPrimitiveTask>(99)), 0.0f) << "no such task";
}

TEST_F(gcPlannerOpTest, InterruptIsRefusedUnderANoInterruptSubtask) {
    EXPECT_EQ(Op(gcDoPlannerOp::kInterrupt, {}), 0.0f) << "not executing";
    Executing(1);
    // Subtask 1 is the second task, so it is its flag that blocks the interrupt. With the flag
    // cleared the same record is accepted.
    second->m_bUninterruptible = true;
    EXPECT_EQ(Op(gcDoPlannerOp::kInterrupt, {}), 0.0f);
    EXPECT_TRUE(entity->IsExecutingGoalTask());
    second->m_bUninterruptible = false;
    EXPECT_EQ(Op(gcDoPlannerOp::kInterrupt, {}), 1.0f);
}

TEST_F(gcPlannerOpTest, StopClearsTheExecutingFlag) {
    // Nothing is being executed yet, so there is nothing to stop and the answer is 0.0.
    EXPECT_EQ(Op(gcDoPlannerOp::kStop, {}), 0.0f);
    Executing(0);
    EXPECT_EQ(Op(gcDoPlannerOp::kStop, {}), 1.0f);
    EXPECT_FALSE(entity->IsExecutingGoalTask());
    EXPECT_EQ(Op(12, {}), 1.0f) << "other operations answer 1.0";
}

TEST_F(gcPlannerOpTest, AddAndClearGoalsByPriority) {
    PlannerOpData d;
    d.operation = gcDoPlannerOp::kAddGoal;
    d.task = R<gcPlannerCompoundTask>(70);
    d.priority = 3;
    EXPECT_EQ(Run(PlannerOp(d)), 1.0f);
    // The same task is added again under another priority and counts as a second goal.
    d.priority = 2;
    EXPECT_EQ(Run(PlannerOp(d)), 1.0f);
    EXPECT_EQ(entity->GetNumGoalTasks(), 2);
    d.operation = gcDoPlannerOp::kClearGoals;
    d.priority = 3;
    EXPECT_EQ(Run(PlannerOp(d)), 1.0f);
    // Clearing with priority 3 removes one of the two goals and leaves the other, which the next
    // line clears directly.
    EXPECT_EQ(entity->GetNumGoalTasks(), 1);
    entity->ClearGoalTasks(2);
    // An entity without a planning state.
    participants = {MakeEntity(31)};
    EXPECT_EQ(Run(PlannerOp(d)), 0.0f);
    // Puts the first entity back as the participant for whatever still runs in this fixture.
    participants = {entity};
}

}  // namespace
}  // namespace worldoprows
