// The screen value over an entity's collider box: an entity whose model carries one
// box collider, made the physics tests' way, seen by viewport 0's camera.
#include "script-nodes/entity/gcEntityPathValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcCamera.h"
#include "math/mBox.h"
#include "render/eCamera.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "script/gcEvent.h"
#include "tests/collision/CollisionData.h"
#include "tests/physics/ModelFixture.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NodeHarness.h"
#include "script-nodes/world/gcCameraNodes.h"
#include "tools/lib/CameraNodeWriter.h"
#include "ui/gcViewport.h"

namespace screenboxtest {
namespace {

using namespace fixture;
using Screen = gcValEntityScreenValue;

constexpr float kTol = 1e-2f;

class gcEntityScreenBoxTest : public modeltest::PhysicsModelTest {
protected:
    void SetUp() override {
        PhysicsModelTest::SetUp();
        if (!gcViewport::Get(0)) {
            ASSERT_TRUE(gcViewport::Initialize());
            m_ownViewports = true;
        }
        // A box of half sizes 0.5, 0.25 and 1 about the model's origin; node 2, "eye2",
        // three above the root and node 3, "eye", one above it.
        modeltest::Collider box{"box", 0, -1, -1, {0.0f, 0.0f, 0.0f}};
        box.typeId = coltest::kBoxId;
        box.half = {0.5f, 0.25f, 1.0f};
        fixture::DynamicMeshData m = modeltest::Skeleton(4);
        m.nodes[2].frame = fixture::IdentityFrame(0.0f, 0.0f, 3.0f);
        m.nodes[2].name = "eye2";
        m.nodes[3].frame = fixture::IdentityFrame(0.0f, 0.0f, 1.0f);
        m.nodes[3].name = "eye";
        m.shapes = {modeltest::Write(box)};
        m.states.resize(3);
        MakeMeshFrom(m);
        modelTemplate = MakeTemplate();
        modelTemplate->SetGUID(cGUID(0x96A4, 1));
        cManager::Add(modelTemplate);
        tmpl = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        tmpl->SetGUID(cGUID(0x96A4, 2));
        cManager::Add(tmpl);
        tmpl->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        entity = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        entity->SetTemplate(tmpl);
        entity->Reset(&pool, true);
        // Registered, so that the camera's handles to it resolve.
        entity->SetGUID(cGUID(0x96A4, 3));
        cManager::Add(entity);
        Place(0.0f, 10.0f, 0.0f);

        eCamera& view = gcViewport::Get(0)->GetCamera().GetUpdateCamera();
        static const eViewport whole(0, 0, 640, 480);
        view.SetViewport(&whole, false);
        view.SetFOV(90.0f, 0.5f, 100.0f);
        view.SetCameraToWorld(mOCS::Identity(), false, false);
    }
    void TearDown() override {
        for (cBase* n : m_nodes) delete n;
        delete entity;
        delete tmpl;
        if (m_ownViewports) gcViewport::UninitializeViewports();
        PhysicsModelTest::TearDown();
    }
    void Place(float x, float y, float z) {
        mOCS at = mOCS::Identity();
        at.position.Set(x, y, z);
        entity->SetLocalToWorld(at);
        eDynamicModel& model = entity->GetModel();
        model.Update(20, 20);
        model.UpdateColliders(model.GetMesh(), 0, true, true);
    }
    // The event's result, the entity its first participant.
    float Run(const Nodes& actions) {
        const std::string name = "screenbox" + std::to_string(m_nFiles++) + ".dat";
        gcEvent* event = nodefiles::ReadEvent(disc, name, EventFile(2, actions), &pool);
        m_nodes.push_back(event);
        gcEventParams params;
        params.m_pParticipants[0] = entity;
        gcEventStackData data;
        return event->Apply(params, data);
    }

    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    gcEntity* entity = nullptr;

private:
    std::vector<cBase*> m_nodes;
    bool m_ownViewports = false;
    int m_nFiles = 0;
};

TEST_F(gcEntityScreenBoxTest, TheBoxGivesTheSizeAndItsCentreThePosition) {
    mBox aabb;
    entity->GetModel().GetColliderAABB(&aabb);
    ASSERT_FALSE(aabb.IsEmpty());
    ASSERT_NEAR(aabb.max.x - aabb.min.x, 1.0f, 1e-4f);
    // The corners span x -0.5..0.5, y 9.75..10.25 and z -1..1; the layer holds 160
    // units a world unit, its depth measured from 2 ahead.
    const struct {
        int result;
        float expected;
    } cases[] = {
        {Screen::kWidth, 160.0f},
        {Screen::kDepthSize, 80.0f},
        {Screen::kHeight, 320.0f},
        {Screen::kX, 0.0f},
        {Screen::kDepth, 8.0f * 160.0f},
        {Screen::kZ, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        ScreenValueData d;
        d.result = c.result;
        d.useCollisionBox = true;
        EXPECT_NEAR(Run({Return(EntityScreenValue(d))}), c.expected, kTol);
    }
    // Kind 6: position into locals 0 to 2, size into 3 to 5, visibility as the answer.
    ScreenValueData all;
    all.result = Screen::kAllToLocals;
    const float expected[6] = {0.0f, 1280.0f, 0.0f, 160.0f, 80.0f, 320.0f};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Run({Set(0, Local(8), EntityScreenValue(all)), Return(Local(i))}), expected[i], kTol);
    }
    EXPECT_EQ(Run({Return(EntityScreenValue(all))}), 1.0f);
}

TEST_F(gcEntityScreenBoxTest, TheBoxFollowsTheModelAndIgnoresThePointsOffsets) {
    // Moved to (2, 10, 1): the centre projects to x 320 and z 160 whatever offset the
    // point would have had; without the box the offset counts.
    Place(2.0f, 10.0f, 1.0f);
    ScreenValueData d;
    d.right = Num(1.0f);
    d.useCollisionBox = true;
    EXPECT_NEAR(Run({Return(EntityScreenValue(d))}), 320.0f, kTol);
    d.result = Screen::kZ;
    EXPECT_NEAR(Run({Return(EntityScreenValue(d))}), 160.0f, kTol);
    d.result = Screen::kX;
    d.useCollisionBox = false;
    EXPECT_NEAR(Run({Return(EntityScreenValue(d))}), 480.0f, kTol);
    // A box that lies wholly beside the view: no corner is visible.
    Place(50.0f, 10.0f, 0.0f);
    ScreenValueData all;
    all.result = Screen::kAllToLocals;
    EXPECT_EQ(Run({Return(EntityScreenValue(all))}), 0.0f);
}

TEST_F(gcEntityScreenBoxTest, ANamedNodeNumberedByItsIndexIsWhereTheValueLooksFrom) {
    mOCS eye2;
    entity->GetModel().GetSubObjectToWorld(2, &eye2);
    ASSERT_NEAR(eye2.position.z, 3.0f, 1e-4f) << "node 2 sits three above the root";
    // z of a node: 3 x 160 for "eye2", 1 x 160 for "eye", the model's own 0 for a name
    // the model lacks.
    const struct {
        const char* node;
        bool index;
        float expected;
    } cases[] = {{"Eye", true, 480.0f}, {"eye", false, 160.0f}, {"ear", false, 0.0f}, {"", true, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        ScreenValueData d;
        d.result = Screen::kZ;
        d.node = c.node;
        d.nodeIndex = c.index ? Num(2.0f) : nullptr;
        EXPECT_NEAR(Run({Return(EntityScreenValue(d))}), c.expected, kTol);
    }
}

TEST_F(gcEntityScreenBoxTest, CameraNodesFindTheNumberedNodeOnTheModel) {
    gcCamera& camera = gcViewport::Get(0)->GetCamera();
    camera.Reset();
    // "eye" with index 2 is node "eye2" (2); "eye" alone is node 3; an empty name with
    // index 2 is node 2 itself.
    const struct {
        const char* node;
        bool index;
        int expected;
    } cases[] = {{"Eye", true, 2}, {"eye", false, 3}, {"", true, 2}, {"ear", false, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        LookFromEntityNodeData d;
        d.node = c.node;
        d.nodeIndex = c.index ? Num(2.0f) : nullptr;
        EXPECT_EQ(Run({Return(CameraLookFromEntityNode(d))}), 1.0f);
        EXPECT_EQ(camera.GetCurrentState()->m_mode, gcCamera::kModeLookFromEntityNode);
        EXPECT_EQ(camera.GetCurrentState()->m_follow.m_nNode, c.expected);
        EXPECT_EQ(Run({Return(CameraAttachListener(CameraModeData(), EntitySel(1), c.node,
                                                   c.index ? Num(2.0f) : nullptr))}),
                  1.0f);
        EXPECT_EQ(camera.GetCurrentState()->m_follow.m_nListenerNode, c.expected);
    }
    camera.Reset();
}

}  // namespace
}  // namespace screenboxtest
