// Buoyancy and drag of a body shape in a fluid volume, and the order in which a
// body's fluids are tried. The impulses are worked out by hand from the shape's
// volume and mass and the fluid's numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/eBoxShape.h"
#include "collision/eSphereShape.h"
#include "physics/eFluidForces.h"
#include "physics/eRigidBodyState.h"
#include "scene/eBspTree.h"
#include "scene/eDynamicFluid.h"
#include "scene/eDynamicFluidTemplate.h"
#include "scene/eFluidVolume.h"
#include "scene/eRoom.h"
#include "tests/support/FixedMassController.h"
#include "tests/support/RoomBuilder.h"
#include "tests/support/Frames.h"
#include "tests/physics/PhysicsStep.h"

namespace {

const mVec3 kGravity(0.0f, 0.0f, -9.8f);

// Half sizes 0.5: volume 1; mass 5, buoyancy ratio 1.3 and fluid drag 0.25 as
// every shape has them until data says otherwise.
struct FloatingBox : eBoxShape {
    FloatingBox() : eBoxShape(nullptr) {
        SetHalfExtents(mVec3(0.5f, 0.5f, 0.5f));
        FinishShape(true, 1.0f);
    }
};

struct FloatingBall : eSphereShape {
    FloatingBall() : eSphereShape(nullptr) {
        SetRadius(0.5f);
        FinishShape(true, 1.0f);
    }
};

struct Impulse {
    mVec3 impulse, point;
};

// One body moving at a set velocity; keeps the impulses it is given.
class tBody : public FixedMassController {
public:
    void GetVelocity(int, const mVec3&, mVec3* out) const override { *out = velocity; }
    void ApplyPositionedImpulse(int, const mVec3& point, const mVec3& impulse) override {
        impulses.push_back({impulse, point});
    }

    mVec3 Total() const {
        mVec3 sum(0.0f, 0.0f, 0.0f);
        for (const Impulse& i : impulses) sum = sum + i.impulse;
        return sum;
    }

    mVec3 velocity{0.0f, 0.0f, 0.0f};
    std::vector<Impulse> impulses;
};

class eFluidForcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fluid = static_cast<eFluidVolume*>(eFluidVolume::New(&pool, nullptr));
        ASSERT_NE(fluid, nullptr);
        fluid->SetVolume(fixture::WaterTree(&pool, fluid));
        body.SetSimulated(true);
    }
    void TearDown() override { delete fluid; }

    bool Add(const eShape& shape, const mOCS& pose, const mOCS& fluidToWorld = mOCS::Identity()) {
        return eFluidForces::Add(&controller, 0, body, fluidToWorld, fluid, pose, kGravity, &shape, 1.0f,
                                 phystest::kDt);
    }

    cDynamicMemPool pool{"eFluidForcesTest", 1u << 16, 0, 1.0f};
    eFluidVolume* fluid = nullptr;
    eRigidBodyState body;
    tBody controller;
    FloatingBox box;
};

TEST_F(eFluidForcesTest, ASubmergedBodyAtRestIsLiftedByThirteenTenthsOfItsWeight) {
    ASSERT_TRUE(Add(box, fixture::At(0, 0, -5)));
    // V k = 1 x 1.3 x 5 / 1 = 6.5: 6.5 x 9.8 / 60 upward, at the box's centre; at
    // rest no drag.
    EXPECT_NEAR(controller.Total().z, 6.5f * 9.8f / 60.0f, 1e-5f);
    EXPECT_EQ(controller.Total().x, 0.0f);
    EXPECT_EQ(controller.Total().y, 0.0f);
    for (const Impulse& i : controller.impulses) EXPECT_EQ(i.point, mVec3(0, 0, -5));
}

TEST_F(eFluidForcesTest, BuoyancyFollowsTheDensityScaleAndTheSubmergedPart) {
    fluid->SetDensityScale(2.0f);
    // Half under the surface: V = 0.5, centroid a quarter below it.
    ASSERT_TRUE(Add(box, fixture::At(3, 4, 0)));
    ASSERT_FALSE(controller.impulses.empty());
    EXPECT_NEAR(controller.impulses[0].impulse.z, 0.5f * 1.3f * 2.0f * 5.0f * 9.8f / 60.0f, 1e-5f);
    EXPECT_NEAR(controller.impulses[0].point.z, -0.25f, 1e-5f);
    EXPECT_NEAR(controller.impulses[0].point.x, 3.0f, 1e-5f);
}

TEST_F(eFluidForcesTest, OutsideOrJustTouchingTheSurfaceIsOutOfTheFluid) {
    const FloatingBall ball;
    struct {
        const char* name;
        const eShape* shape;
        mOCS pose;
    } cases[] = {
        {"box resting on the surface", &box, fixture::At(0, 0, 0.5f)},
        {"ball resting on the surface", &ball, fixture::At(0, 0, 0.5f)},
        {"box above", &box, fixture::At(0, 0, 3)},
        {"box beside the water", &box, fixture::At(102, 0, -5)},
        {"box under the water's floor", &box, fixture::At(0, 0, -102)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Add(*c.shape, c.pose)) << c.name;
        EXPECT_TRUE(controller.impulses.empty()) << c.name;
    }
}

TEST_F(eFluidForcesTest, ABodyWithoutPhysicsIntegrationIsInTheFluidAndGetsNothing) {
    body.SetSimulated(false);
    controller.velocity.Set(0, 0, -3);
    EXPECT_TRUE(Add(box, fixture::At(0, 0, -5)));
    body.SetSimulated(true);
    body.SetExternalControl(true);
    EXPECT_TRUE(Add(box, fixture::At(0, 0, -5)));
    EXPECT_TRUE(controller.impulses.empty());
}

TEST_F(eFluidForcesTest, AFluidWithoutAVolumeHoldsNothing) {
    fluid->SetVolume(nullptr);
    EXPECT_FALSE(Add(box, fixture::At(0, 0, -5)));
    EXPECT_FALSE(eFluidForces::Add(&controller, 0, body, mOCS::Identity(), nullptr, fixture::At(0, 0, -5), kGravity,
                                   &box, 1.0f, phystest::kDt));
}

TEST_F(eFluidForcesTest, DragSlowsAndAtMostStops) {
    // Sinking along -Z, the box shows its bottom face (area 1) to the motion; k = 6.5.
    struct {
        float fluidDrag, speed;
        float drag;  // along +Z
    } cases[] = {
        // 6.5 x (0.25 + 0) x 1 x 1 x 1/60
        {0.0f, 1.0f, 6.5f * 0.25f / 60.0f},
        // 6.5 x 0.25 x 4 / 60 with a speed of 2
        {0.0f, 2.0f, 6.5f * 0.25f * 4.0f / 60.0f},
        // 6.5 x 1000.25 x 2500 / 60 is far more than the 5 x 50 that stops the box
        {1000.0f, 50.0f, 250.0f},
    };
    for (const auto& c : cases) {
        controller.impulses.clear();
        fluid->SetDrag(c.fluidDrag);
        controller.velocity.Set(0, 0, -c.speed);
        ASSERT_TRUE(Add(box, fixture::At(0, 0, -5)));
        ASSERT_EQ(controller.impulses.size(), 2u);
        const mVec3 drag = controller.impulses[1].impulse;
        EXPECT_NEAR(drag.z, c.drag, c.drag * 1e-5f) << c.speed;
        EXPECT_EQ(drag.x, 0.0f);
        EXPECT_EQ(drag.y, 0.0f);
        EXPECT_LE(drag.z, c.speed * 5.0f) << "never more than stops it";
        EXPECT_NEAR(controller.impulses[0].impulse.z, 6.5f * 9.8f / 60.0f, 1e-5f) << "level: buoyancy alone";
    }
}

TEST_F(eFluidForcesTest, ALevelSurfaceAddsNoSidewaysPush) {
    controller.velocity.Set(4, -2, 0);
    ASSERT_TRUE(Add(box, fixture::At(0, 0, -5)));
    EXPECT_EQ(controller.impulses[0].impulse.x, 0.0f);
    EXPECT_EQ(controller.impulses[0].impulse.y, 0.0f);
}

TEST_F(eFluidForcesTest, ATiltedSurfacePushesAlongItsSlope) {
    // The water turned 30 degrees about X: its surface normal (0, -1/2, cos 30).
    const float s = 0.5f, c = std::sqrt(3.0f) / 2.0f;
    const mOCS tilted(mVec3(0, 0, 0), mBasis(mVec3(1, 0, 0), mVec3(0, c, s), mVec3(0, -s, c)));
    controller.velocity.Set(1, 0, 0);
    ASSERT_TRUE(Add(box, fixture::At(0, 0, -20), tilted));
    // Moving along X the box shows one face: A = 1. b = -6.5, b^4 = 1785.0625;
    // 1 + g.n = 1 - cos 30; the slope, a x -g with a = normalise(-g x n) = X, is -Y.
    const float push = 1785.0625f * (1.0f - c) / 60.0f;
    const mVec3 j = controller.impulses[0].impulse;
    EXPECT_NEAR(j.y, -push, push * 1e-4f);
    EXPECT_NEAR(j.x, 0.0f, 1e-4f);
    EXPECT_NEAR(j.z, 6.5f * 9.8f / 60.0f, 1e-4f);

    // At rest there is no direction of motion, so no push either, even for a ball,
    // whose area faces every direction.
    controller.impulses.clear();
    controller.velocity.Set(0, 0, 0);
    ASSERT_TRUE(Add(FloatingBall(), fixture::At(0, 0, -20), tilted));
    EXPECT_EQ(controller.impulses[0].impulse.y, 0.0f);
    EXPECT_EQ(controller.Total().x, 0.0f);
}

// --- The fluids tried for a body ------------------------------------------------------------------------

class eFluidSearchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(eDynamicFluid::s_pFirstDynamicFluid, nullptr); }
    void TearDown() override {
        for (cBase* b : made) delete b;
        EXPECT_EQ(eDynamicFluid::s_pFirstDynamicFluid, nullptr);
    }
    eFluidVolume* Volume(bool withTree) {
        auto* v = static_cast<eFluidVolume*>(eFluidVolume::New(&pool, room));
        if (withTree) v->SetVolume(static_cast<eBspTree*>(eBspTree::New(&pool, v)));
        room->GetFluidVolumes().Add(v);
        return v;
    }
    eDynamicFluid* Dynamic(float x) {
        eGeom* g = nullptr;
        eGeomTemplate::CreateAndResetInstance(&pool, nullptr, &tmpl, &g);
        auto* f = static_cast<eDynamicFluid*>(g);
        made.push_back(f);
        f->SetLocalToParent(fixture::At(x, 0, 0));
        f->UpdateLocalToWorld();
        f->SetGeomFlagsOnOff(eGeom::kActive, 0);
        return f;
    }

    cDynamicMemPool pool{"eFluidSearchTest", 1u << 18, 0, 1.0f};
    eDynamicFluidTemplate tmpl{nullptr};
    eRoom* room = static_cast<eRoom*>(eRoom::New(&pool, nullptr));
    std::vector<cBase*> made{room};
};

TEST_F(eFluidSearchTest, TheRoomsVolumesUntilOneHoldsThenTheDynamicFluidsUntilOneHolds) {
    eFluidVolume* noTree = Volume(false);
    eFluidVolume* dry = Volume(true);
    eFluidVolume* wet = Volume(true);
    eFluidVolume* after = Volume(true);
    eDynamicFluid* d1 = Dynamic(10);
    eDynamicFluid* d2 = Dynamic(20);
    eDynamicFluid* d3 = Dynamic(30);
    (void)noTree;
    (void)after;

    struct Call {
        const eFluidVolume* fluid;
        float x;
    };
    std::vector<Call> calls;
    const auto answer = [&](const std::vector<const eFluidVolume*>& holding) {
        calls.clear();
        return eFluidForces::Search(room, [&](const mOCS& frame, const eFluidVolume* f) {
            calls.push_back({f, frame.position.x});
            for (const eFluidVolume* h : holding)
                if (h == f) return true;
            return false;
        });
    };

    EXPECT_TRUE(answer({wet, d2->GetFluidVolume()}));
    // The volume without a tree is skipped, the room's search ends at the wet one;
    // the room's volumes stand in the world's frame, the dynamic ones in their own.
    const std::vector<const eFluidVolume*> expected = {dry, wet, d1->GetFluidVolume(), d2->GetFluidVolume()};
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].fluid, expected[i]) << i;
    EXPECT_EQ(calls[0].x, 0.0f);
    EXPECT_EQ(calls[2].x, 10.0f);
    EXPECT_EQ(calls[3].x, 20.0f);

    EXPECT_FALSE(answer({}));
    EXPECT_EQ(calls.size(), 6u) << "three volumes with trees, three dynamic fluids";
    EXPECT_TRUE(answer({d3->GetFluidVolume()}));
    EXPECT_FALSE(eFluidForces::Search(nullptr, [](const mOCS&, const eFluidVolume*) { return true; }))
        << "a model in no room";
}

}  // namespace
