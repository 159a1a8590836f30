// The activation action's physics operations read from written events and run on an
// entity whose rigid-body controller simulates a ball: put to sleep, woken, and woken
// past a wake-up threshold that the wake breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/gcControllerTemplates.h"
#include "entity/gcRigidBodyController.h"
#include "physics/eSimulatedController.h"
#include "script-nodes/entity/gcEntityMessageNodes.h"
#include "script/gcEvent.h"
#include "tests/entity/ControllerScene.h"
#include "tests/physics/SimulatedScene.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tools/lib/EntityMoveNodeWriter.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace activatephysics {
namespace {

using namespace fixture;
using Scene = ctlscene::ControllerScene<scenetest::SimulatedSceneTest>;

// Fixture whose tests first call Balls to write the template, then make an entity from it, then
// call Run once for each physics operation. Sim reaches the simulated controller, so the tests
// check the body itself and not only the event's result.
class gcEntityActivatePhysicsTest : public Scene {
protected:
    // The events were read with the fixture's pool, so they are deleted while the base fixture is
    // still up.
    void TearDown() override {
        for (gcEvent* e : events) delete e;
        Scene::TearDown();
    }
    // Entities of a solid ball of radius 0.5 and mass 2, its controller's wake-up
    // threshold as given.
    void Balls(float wakeUpThreshold) {
        modeltest::Collider ball{"ball", 0, -1};
        ball.typeId = 552;
        ball.radius = 0.5f;
        ball.containedRadius = 0.5f;
        ball.mass = 2.0f;
        ball.invMass = 0.5f;
        // Fits a solid sphere: 2/5 * mass * radius squared is 0.4 * 2 * 0.25 = 0.2, whose inverse
        // is 5 on each axis. Change the mass or radius and this, invMass and volume must follow.
        ball.invInertia = {5.0f, 5.0f, 5.0f};
        ball.linearAir = ball.angularAir = 1.0f;
        // The last factor is the radius cubed, 0.5 * 0.5 * 0.5 = 0.125, which gives about 0.524.
        ball.volume = 4.0f / 3.0f * 3.14159265f * 0.125f;
        MakeMesh({ball}, {}, 1, 2);
        SimulatedConfigData config;
        config.name = "ball";
        SimulatedTemplateData tmpl;
        tmpl.base.configs = {SimulatedConfigRecord(config)};
        tmpl.base.hitMask = 0x1;
        tmpl.base.ignoreMask = 0;
        tmpl.wakeUpThreshold = wakeUpThreshold;
        auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
        c->m_nFlags = 0;
        Entities(MakeTemplate({SimulatedTemplateRecord(tmpl)}), c, 0x7E96A);
    }
    static eSimulatedController* Sim(gcEntity* e) {
        // The primary controller is used without a null check, so the entity must already have
        // one. The simulated controller itself may be null, which is why the tests assert on it
        // first.
        return e->GetPrimaryController<gcRigidBodyController>()->GetSimulated();
    }
    float Run(gcEntity* e, int operation) {
        ActivateData d;
        d.targetKind = gcDoEntityActivate::kEntity;
        d.entity = EntitySel(1);
        d.operation = operation;
        // The counter gives each event its own file name, so a second Run in one test never reads
        // the first one's data.
        gcEvent* event = nodefiles::ReadEvent(disc, "activate" + std::to_string(files++) + ".dat",
                                              EventFile(2, {Return(EntityActivate(d))}), &pool);
        // Kept for TearDown, which deletes it; Run itself must not.
        events.push_back(event);
        gcEventParams params;
        params.m_pParticipants[0] = e;
        return event->Apply(params, gcEventStackData());
    }

    std::vector<gcEvent*> events;
    int files = 0;
};

TEST_F(gcEntityActivatePhysicsTest, SleepAndWakeTheSimulatedController) {
    Balls(0.0f);
    gcEntity* e = Make(At(0.0f, 0.0f, 5.0f));
    ASSERT_NE(Sim(e), nullptr);
    // Forces the body awake first, so that the sleeping state seen below can only come from the
    // operation.
    Sim(e)->SetSleepState(false, true);
    EXPECT_EQ(Run(e, gcDoEntityActivate::kSleepPhysics), 1.0f);
    EXPECT_TRUE(Sim(e)->IsSleeping());
    EXPECT_EQ(Run(e, gcDoEntityActivate::kWakePhysics), 1.0f);
    EXPECT_FALSE(Sim(e)->IsSleeping());
}

TEST_F(gcEntityActivatePhysicsTest, AWakeBreaksTheWakeUpThreshold) {
    Balls(10.0f);
    gcEntity* e = Make(At(0.0f, 0.0f, 5.0f));
    ASSERT_NE(Sim(e), nullptr);
    // Checks the premise: with no threshold at the start, the check after the wake would pass
    // without proving anything.
    ASSERT_TRUE(Sim(e)->HasWakeUpThreshold());
    // Sleeping keeps it.
    EXPECT_EQ(Run(e, gcDoEntityActivate::kSleepPhysics), 1.0f);
    EXPECT_TRUE(Sim(e)->HasWakeUpThreshold());
    EXPECT_EQ(Run(e, gcDoEntityActivate::kWakePhysics), 1.0f);
    EXPECT_FALSE(Sim(e)->HasWakeUpThreshold());
    EXPECT_FALSE(Sim(e)->IsSleeping());
}

}  // namespace
}  // namespace activatephysics
