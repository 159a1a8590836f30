// Vehicle variables read from written events and run on vehicle entities whose
// physics half is made from data in the physics tests' scenes: simple ground, ground
// and air vehicles, and the older combined node over all three.
#include "script-nodes/entity/gcVehicleVariables.h"

#include <gtest/gtest.h>

#include "entity/gcBipedController.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcGroundVehicleController.h"
#include "entity/gcSimpleGroundVehicleController.h"
#include "entity/gcVehicleController.h"
#include "physics/eAirVehicleController.h"
#include "physics/eGroundVehicleController.h"
#include "physics/eSimpleGroundVehicleController.h"
#include "tests/entity/ControllerScene.h"
#include "tests/physics/SimpleVehicleScene.h"
#include "tests/physics/VehicleScene.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NodeHarness.h"
#include "tools/lib/ControllerValueWriter.h"

namespace vehiclevars {
namespace {

using namespace fixture;

// Participant 1 is the entity handed to gcEventParams, which Probe and RunEvent below fill with
// the vehicle.
Embed P0() { return EntitySel(gcDesiredEntityHelper::kParticipant1); }

// One vehicle entity `e` of the scene's template (plus, second among the template's
// controllers, a biped without simulation), as the harness's scene.
template <class Base>
class VehicleVariableScene : public ctlscene::ControllerScene<Base>, public nodeharness::NodeScene {
protected:
    using Scene = ctlscene::ControllerScene<Base>;
    // Derived fixtures call this at the end of their SetUp, once the model and controller
    // templates exist. The biped goes in after Entities has set up the template and before Make
    // creates the entity, so the vehicle is controller 0 and the biped controller 1.
    void Finish(eDynamicModelTemplate* model, gcEntityControllerTemplate* controller) {
        this->Entities(model, controller, 0x96B8);
        this->t->m_controllerTemplates.Add(gcBipedControllerTemplate::New(&this->pool, this->t));
        e = this->Make(Scene::At(0, 0, 5));
    }
    void TearDown() override {
        // The fixture owns each node and event it has read. They go before the scene does, because
        // they were read with the scene's pool.
        for (cBase* b : read) delete b;
        Scene::TearDown();
    }

    // The running number gives each block a file name of its own, so no read picks up an earlier
    // block. A failed read may return null, which is not recorded. The caller must not delete the
    // result, since TearDown does.
    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        gcExpression* node =
            nodefiles::ReadNode(this->disc, "vehicle" + std::to_string(files++) + ".dat", bytes, &this->pool, ok);
        if (node) read.push_back(node);
        return node;
    }
    // Evaluates a bare node outside an event. gcEvaluate receives only the node, so the frame,
    // though never passed on, is what supplies the participant. It has to live until the
    // evaluation is over.
    float Probe(const gcExpression* node) override {
        gcEventParams params(e, nullptr, nullptr);
        gcEventStackData data;
        gcEvent::gcStack frame(params, data, nullptr);
        return gcEvaluate(node);
    }
    // Takes the long way round: the bytes are written to a file, read back as an event and applied
    // to the vehicle. The event handed out through loaded stays owned by the fixture.
    float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) override {
        gcEvent* event =
            nodefiles::ReadEvent(this->disc, "vehicleev" + std::to_string(files++) + ".dat", eventFile, &this->pool);
        read.push_back(event);
        if (loaded) *loaded = event;
        return event->Apply(gcEventParams(e, nullptr, nullptr), gcEventStackData());
    }
    cMemPool* Pool() override { return &this->pool; }

    // Reading wraps the node in an event that returns it, and Write wraps it in one that assigns
    // to it. Both therefore test the file format as well as the node, and each call loads a new
    // event.
    float Value(const Node& node) { return RunEvent(EventFile(2, {Return(node)}), nullptr); }
    void Write(const Node& node, float x) { RunEvent(EventFile(2, {Set(0, node, Num(x))}), nullptr); }

    gcEntity* e = nullptr;
    std::vector<cBase*> read;
    int files = 0;
};

// --- Simple ground vehicles ---------------------------------------------------------------------

class gcSimpleVehicleVariableTest : public VehicleVariableScene<scenetest::SimpleVehicleSceneTest> {
protected:
    void SetUp() override {
        VehicleVariableScene::SetUp();
        SimpleVehicleConfigData config;
        // 33 is written to no variable in these tests, so reading it shows that the node returned
        // the configured top speed.
        config.maxSpeed = 33.0f;
        auto* c = static_cast<gcSimpleGroundVehicleControllerTemplate*>(
            gcSimpleGroundVehicleControllerTemplate::New(&pool, nullptr));
        Finish(VehicleModelTemplate(VehicleTemplate({config})), c);
        // The vehicle has a game half and a physics half, and the tests use both pointers
        // unchecked. SetUp stops here if either is missing.
        ASSERT_NE(Simple(), nullptr);
        ASSERT_NE(Simple()->GetSimpleGroundVehicle(), nullptr);
    }
    gcSimpleGroundVehicleController* Simple() const {
        return e->GetPrimaryController<gcSimpleGroundVehicleController>();
    }
    float Var(int v) { return Value(SimpleGroundVehicleVariable(P0(), v)); }
    void SetVar(int v, float x) { Write(SimpleGroundVehicleVariable(P0(), v), x); }
};

TEST_F(gcSimpleVehicleVariableTest, HarnessRows) {
    // Both nodes are checked on the same vehicle: the one for simple ground vehicles and the older
    // one that serves all three vehicle types.
    const nodeharness::NodeRow rows[] = {
        {"gcValSimpleGroundVehicleControllerVariable", "Entity Simple Ground Vehicle Controller Variable", 1023044394u,
         109, 4, 0, 1, 1, [](uint32_t v) { return SimpleGroundVehicleVariable(P0(), 3, v); }, 1},
        {"gcValVehicleControllerVariable", "Entity Vehicle Controller Variable (OLD)", 425991807u, 109, 4, 0, 1, 2,
         [](uint32_t v) { return VehicleVariable(P0(), 4, Num(1), v); }, 2},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

TEST_F(gcSimpleVehicleVariableTest, GameAndPhysicsHalvesAreReadAndWritten) {
    eSimpleGroundVehicleController* v = Simple()->GetSimpleGroundVehicle();
    // The rows run in order on one vehicle and their effects add up. Variable 0 is switched off
    // and then on again; writing 2 reads back as 1 because it is a switch. Variable 3 is the top
    // speed and ignores the 9, and 11, 15 and 16 ignore the 5 and read 0 on this vehicle at rest.
    const struct {
        int variable;
        float written;
        float read;
    } cases[] = {
        {0, 0.0f, 0.0f},  {0, 2.0f, 1.0f},   {1, 0.75f, 0.75f}, {2, -3.0f, -3.0f}, {3, 9.0f, 33.0f},
        {4, 1.0f, 1.0f},  {6, 1.0f, 1.0f},   {5, 0.0f, 0.0f},   {8, 1.0f, 1.0f},   {12, 2.5f, 2.5f},
        {13, 0.5f, 0.5f}, {10, 1.0f, 1.0f},  {11, 5.0f, 0.0f},  {15, 5.0f, 0.0f},  {16, 5.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SetVar(c.variable, c.written);
        EXPECT_EQ(Var(c.variable), c.read) << c.variable;
    }
    // The table alone would pass if a node merely remembered its number. These checks ask both
    // halves directly. Of the three artificial control switches, index 1 is the one left off,
    // matching the 0 written to variable 5.
    EXPECT_EQ(Simple()->GetThrottle(), 0.75f);
    EXPECT_TRUE(Simple()->IsArtificialHPRControlEnabled(0));
    EXPECT_TRUE(Simple()->IsArtificialHPRControlEnabled(2));
    EXPECT_FALSE(Simple()->IsArtificialHPRControlEnabled(1));
    EXPECT_TRUE(Simple()->IsBraking());
    EXPECT_TRUE(v->WantsToDrift());
    EXPECT_EQ(v->GetAccelPower(), 2.5f);
    // Variable 15 is compared with the live forward speed, which ties its 0 in the table to the
    // vehicle and not to an unknown variable.
    EXPECT_EQ(Var(15), v->GetForwardSpeed());
}

TEST_F(gcSimpleVehicleVariableTest, WithoutThePhysicsHalfNothingIsWritten) {
    // Takes away the physics half and leaves the game half in place. The throttle lives in the
    // game half, yet the write is still dropped, because the node wants both halves before it does
    // anything.
    Simple()->SetPhysicsController(nullptr);
    ASSERT_EQ(e->GetModel().GetCurrentPhysicsController(), nullptr);
    SetVar(1, 0.5f);
    EXPECT_EQ(Simple()->GetThrottle(), 0.0f);
    EXPECT_EQ(Var(0), 0.0f) << "power is on, but the node reads nothing without both halves";
    // Recreating the physics half from the controller's own type makes the same write succeed, so
    // its absence was the only obstacle.
    Simple()->SetPhysicsController(Simple()->GetPhysicsControllerType());
    ASSERT_NE(Simple()->GetSimpleGroundVehicle(), nullptr);
    SetVar(1, 0.5f);
    EXPECT_EQ(Simple()->GetThrottle(), 0.5f);
}

TEST_F(gcSimpleVehicleVariableTest, TheOlderNodeKeepsItsOwnNumbering) {
    // Old 4 is the top speed, old 9 braking, old 16 the deceleration power; old 3,
    // 10 and 11 are nothing.
    EXPECT_EQ(Value(VehicleVariable(P0(), 4)), 33.0f);
    Write(VehicleVariable(P0(), 9), 1.0f);
    EXPECT_TRUE(Simple()->IsBraking());
    Write(VehicleVariable(P0(), 16), 0.25f);
    EXPECT_EQ(Simple()->GetSimpleGroundVehicle()->GetDecelPower(), 0.25f);
    // Reads the 0.25 stored just above, so the older block layout reaches the same variable under
    // the same number.
    EXPECT_EQ(Value(VehicleVariable(P0(), 16, nullptr, 1)), 0.25f) << "a version-1 block";
    // Numbers without a meaning, a negative one included, read 0 and do not fail.
    for (int old : {3, 10, 11, 19, -1}) EXPECT_EQ(Value(VehicleVariable(P0(), old)), 0.0f) << old;
    // On a biped the older node finds no vehicle.
    e->SetPrimaryController(1);
    ASSERT_NE(e->GetPrimaryController<gcBipedController>(), nullptr);
    EXPECT_EQ(Value(VehicleVariable(P0(), 4)), 0.0f);
    EXPECT_EQ(Var(3), 0.0f);
}

// --- Ground vehicles ----------------------------------------------------------------------------

class gcGroundVehicleVariableTest : public VehicleVariableScene<vehicletest::VehicleSceneTest> {
protected:
    void SetUp() override {
        VehicleVariableScene::SetUp();
        vehicletest::VehicleSpec spec;
        spec.maxSpeed = 25.0f;
        auto* c =
            static_cast<gcGroundVehicleControllerTemplate*>(gcGroundVehicleControllerTemplate::New(&pool, nullptr));
        Finish(GroundVehicleTemplate(spec), c);
        ASSERT_NE(Ground(), nullptr);
        ASSERT_NE(Body(), nullptr);
        ASSERT_EQ(Body()->GetNumSupports(), 4);
        // Clears the grounded flag on all four supports, so the grounded fraction starts at 0 and
        // the tests decide which supports touch the ground.
        for (int i = 0; i < 4; ++i) Body()->GetSupport(i)->SetFlags(eGroundVehicleSupport::kGrounded, false);
    }
    gcGroundVehicleController* Ground() const { return e->GetPrimaryController<gcGroundVehicleController>(); }
    eGroundVehicleController* Body() const { return Ground()->GetGroundVehicle(); }
    // Support is needed only by the variables that concern a single support; the others leave it
    // null.
    float Var(int v, const Node& support = nullptr) { return Value(GroundVehicleVariable(P0(), v, support)); }
};

TEST_F(gcGroundVehicleVariableTest, HarnessRow) {
    const nodeharness::NodeRow row{"gcValGroundVehicleControllerVariable", "Entity Ground Vehicle Controller Variable",
                                   3252778189u, 109, 4, 0, 1, 1,
                                   [](uint32_t v) { return GroundVehicleVariable(P0(), 4, Num(2), v); }, 2};
    nodeharness::CheckRow(row, *this);
}

TEST_F(gcGroundVehicleVariableTest, GroundedFractionAndSlipsOfTheSupports) {
    // Two of the four supports are grounded, so variable 8 reads 2 / 4 = 0.5.
    Body()->GetSupport(0)->SetFlags(eGroundVehicleSupport::kGrounded, true);
    Body()->GetSupport(3)->SetFlags(eGroundVehicleSupport::kGrounded, true);
    EXPECT_EQ(Var(8), 0.5f);
    // Only support 1 slips, and it is not grounded, so the slip readings do not depend on ground
    // contact.
    Body()->GetSupport(1)->SetFlags(eGroundVehicleSupport::kSlipping, true);
    const struct {
        float support;
        float slips;
    } cases[] = {{1.0f, 1.0f}, {1.9f, 1.0f}, {0.0f, 0.0f}, {7.0f, 0.0f}, {4.0f, 0.0f}, {-1.0f, 0.0f}};
    // The support number is cut to a whole index: 1.9 still means support 1. Valid indices are 0
    // to 3, so 4, 7 and -1 name no support and read 0.
    for (const auto& c : cases) {
        EXPECT_EQ(Var(10, Num(c.support)), c.slips) << c.support;
        EXPECT_EQ(Var(11, Num(c.support)), c.slips) << c.support;
    }
    // The older node numbers the ground vehicle alike, with its support index.
    EXPECT_EQ(Value(VehicleVariable(P0(), 10, Num(1))), 1.0f);
    EXPECT_EQ(Value(VehicleVariable(P0(), 8)), 0.5f);
}

TEST_F(gcGroundVehicleVariableTest, SwitchesSteeringAndTopSpeed) {
    // Variable 4 is the top speed and keeps 25 whatever is written. Variable 7 is a switch, so 3
    // reads back as 1. Variable 8, the grounded fraction, cannot be written and stays 0 because
    // SetUp lifted all supports.
    const struct {
        int variable;
        float written;
        float read;
    } cases[] = {{3, 1.0f, 1.0f}, {2, 0.4f, 0.4f}, {1, 0.6f, 0.6f}, {4, 1.0f, 25.0f}, {7, 3.0f, 1.0f},
                 {9, 1.0f, 1.0f}, {0, 0.0f, 0.0f}, {8, 1.0f, 0.0f}, {12, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        Write(GroundVehicleVariable(P0(), c.variable), c.written);
        EXPECT_EQ(Var(c.variable), c.read) << c.variable;
    }
    // Confirms on the controller itself that the writes arrived, including the power switched off
    // through variable 0.
    EXPECT_TRUE(Ground()->IsHeadingSteeringEnabled());
    EXPECT_TRUE(Ground()->IsArtificialHPRControlEnabled(2));
    EXPECT_FALSE(Ground()->IsPowerEnabled());
    EXPECT_EQ(Ground()->GetSteerAmount(), 0.4f);
}

// --- Air vehicles -------------------------------------------------------------------------------

class gcAirVehicleVariableTest : public VehicleVariableScene<scenetest::SimulatedSceneTest> {
protected:
    void SetUp() override {
        VehicleVariableScene::SetUp();
        AirVehicleConfigData config;
        // A top speed of 17 sets this vehicle apart from the 33 and 25 of the other fixtures, and
        // no test writes it.
        config.maxSpeed = 17.0f;
        auto* c = static_cast<gcAirVehicleControllerTemplate*>(gcAirVehicleControllerTemplate::New(&pool, nullptr));
        Finish(AirVehicleTemplate(config), c);
        ASSERT_NE(e->GetPrimaryController<gcAirVehicleController>(), nullptr);
        ASSERT_NE(e->GetPrimaryController<gcAirVehicleController>()->GetAirVehicle(), nullptr);
    }
};

TEST_F(gcAirVehicleVariableTest, HarnessRow) {
    const nodeharness::NodeRow row{"gcValAirVehicleControllerVariable", "Entity Air Vehicle Controller Variable",
                                   2013354169u, 109, 4, 0, 1, 1,
                                   [](uint32_t v) { return AirVehicleVariable(P0(), 2, v); }, 1};
    nodeharness::CheckRow(row, *this);
}

TEST_F(gcAirVehicleVariableTest, TheOlderNodesVariableFourIsTheAirNodesTwo) {
    EXPECT_EQ(Value(AirVehicleVariable(P0(), 2)), 17.0f);
    EXPECT_EQ(Value(VehicleVariable(P0(), 4)), 17.0f);
    // Numbers 0 and 1 mean the same in both nodes. Writing through one and reading through the
    // other shows that they act on the same vehicle state.
    Write(VehicleVariable(P0(), 1), 0.3f);
    EXPECT_EQ(Value(AirVehicleVariable(P0(), 1)), 0.3f);
    Write(AirVehicleVariable(P0(), 0), 0.0f);
    EXPECT_EQ(Value(VehicleVariable(P0(), 0)), 0.0f);
    Write(AirVehicleVariable(P0(), 2), 50.0f);
    EXPECT_EQ(Value(AirVehicleVariable(P0(), 2)), 17.0f) << "read only";
    // The older node's 2 is not the air node's 2, which would give 17. On an air vehicle these
    // three numbers have no meaning and read 0.
    for (int old : {2, 3, 5}) EXPECT_EQ(Value(VehicleVariable(P0(), old)), 0.0f) << old;
    // The typed ground nodes do not take an air vehicle.
    EXPECT_EQ(Value(GroundVehicleVariable(P0(), 4)), 0.0f);
    EXPECT_EQ(Value(SimpleGroundVehicleVariable(P0(), 3)), 0.0f);
}

}  // namespace
}  // namespace vehiclevars
