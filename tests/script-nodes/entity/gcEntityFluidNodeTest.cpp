// Whether an entity stands in a fluid: an entity's model in a world of one room whose
// fluid volume holds the water below z = 0, asked through an event read from
// ScriptWriter data.
#include <gtest/gtest.h>

#include <string>

#include "core/cFile.h"
#include "entity/gcEntity.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcEvent.h"
#include "tests/scene/RoomTestFixture.h"
#include "tools/lib/EntityQueryNodeWriter.h"

namespace fluidnode {
namespace {

using namespace fixture;

mOCS Placed(float x, float y, float z) {
    mOCS f = mOCS::Identity();
    f.position = mVec3(x, y, z);
    return f;
}

class gcEntityFluidNodeTest : public roomtest::RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        eRoom* room = rooms->Room(mBox(mVec3(-10, -10, -10), mVec3(10, 10, 10)));
        rooms->Water(room);
        Enter(rooms->Set({room}));
        entity = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        entity->SetLocalToWorld(Placed(0, 0, 5));
        eDynamicModel& model = entity->GetModel();
        model.AddToWorld(&world);
        model.SetGeomFlagsOnOff(eGeom::kActive, 0);
        world.CleanGeomStateChangedList();
    }
    void TearDown() override {
        entity->GetModel().RemoveFromWorld();
        world.CleanGeomStateChangedList();
        delete entity;
        RoomTest::TearDown();
    }
    float InFluid(const std::string& node) {
        const std::string name = "fluid" + std::to_string(files++) + ".dat";
        disc.Write(name, EventFile(2, {Return(EntityIsInFluid(EntitySel(gcDesiredEntityHelper::kParticipant1), node))}));
        cFile f;
        EXPECT_TRUE(f.Open(name.c_str()));
        auto* event = static_cast<gcEvent*>(gcEvent::New(&pool, nullptr));
        EXPECT_TRUE(event->Read(f, &pool));
        f.Close(true);
        gcEventParams params;
        params.m_pParticipants[0] = entity;
        const float result = event->Apply(params, gcEventStackData());
        delete event;
        return result;
    }

    gcEntity* entity = nullptr;
    int files = 0;
};

TEST_F(gcEntityFluidNodeTest, TheModelsPositionIsTestedAgainstTheRoomsFluid) {
    EXPECT_EQ(InFluid(""), 0.0f) << "above the water";
    // Moved under the surface and asked before any update: the transform is brought
    // up to date first.
    entity->SetLocalToWorld(Placed(0, 0, -1));
    EXPECT_EQ(InFluid(""), 1.0f);
    // A node the model does not have answers 0.0 even in the water.
    EXPECT_EQ(InFluid("Head"), 0.0f);
    entity->SetLocalToWorld(Placed(0, 0, 1));
    EXPECT_EQ(InFluid(""), 0.0f);
}

}  // namespace
}  // namespace fluidnode
