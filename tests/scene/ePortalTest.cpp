// Portals and the portal walk: the polygon clip, narrowing a view through a
// portal (its frustum through the eye and its screen rectangle), the walk's
// scissors, visibility table, cycles and inactive portals, views from outside
// every room, and whether sunlight reaches a room.
#include <gtest/gtest.h>

#include <map>

#include "math/mFrustum.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "tests/scene/RoomTestFixture.h"

namespace roomtest {
namespace {

class ePortalWalkTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        tmpl = static_cast<tStaticGeomTemplate*>(
            data->CreateObject(tStaticGeomTemplate::Type(), cGUID(0x7E7, 1), false, 0, true));
        ASSERT_NE(tmpl, nullptr);
        // Every room's model records the rectangle it is culled under.
        fixture::Hooks().cull = [this](const eGeom& g, eDrawContext& dc, const eCamera&, unsigned int, unsigned int,
                                       unsigned int) {
            const int s = dc.GetCurrentScissor();
            culls[static_cast<const eRoom*>(g.GetOwner())].push_back(s >= 0 ? dc.GetScissorRect(s) : eViewport());
        };
        dc.SetRenderFlags(eDrawContext::kRenderIgnoreCullMasks);
    }
    eRoom* Room(const mBox& box, bool indoor = true) {
        eRoom* room = rooms->Room(box, indoor);
        room->SetModelTemplate(cHandleT<eGeomTemplate>(tmpl));
        room->Reset(&pool, false);
        return room;
    }
    eRoom* Cube(float x, bool indoor = true) { return Room(mBox(mVec3(x, 0, 0), mVec3(x + 10, 10, 10)), indoor); }
    // The walk from the room as the world starts it.
    void Walk(eRoom* from, const eCamera& camera) {
        from->CullPortals(dc, camera, eWorld::GetNextCullId(), 0.0f, camera.GetWorldFrustum(), camera.GetPosition(),
                          camera.GetViewport(), cHandleT<ePortal>(), cHandleT<eRoom>());
    }
    int Culls(const eRoom* room) { return static_cast<int>(culls[room].size()); }

    tStaticGeomTemplate* tmpl = nullptr;
    eDrawContext dc;
    std::map<const eRoom*, std::vector<eViewport>> culls;
};

void ExpectRect(const eViewport& got, const eViewport& want) {
    EXPECT_NEAR(got.x, want.x, 1);
    EXPECT_NEAR(got.y, want.y, 1);
    EXPECT_NEAR(got.x + got.width, want.x + want.width, 1);
    EXPECT_NEAR(got.y + got.height, want.y + want.height, 1);
}

// --- The polygon clip ----------------------------------------------------------------------------

TEST(ePortalClip, OnePassKeepsTheFrontAndDropsVerticesOnThePlane) {
    // The unit square in z = 0, cut by planes x >= c.
    const mVec3 square[4] = {mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(1, 1, 0), mVec3(0, 1, 0)};
    const struct {
        float cut;
        int count;
        bool ok;
    } cases[] = {
        {-1.0f, 4, true},  // all in front
        {0.5f, 4, true},   // two kept, two crossings at x = 0.5
        {0.0f, 2, false},  // two vertices on the plane are dropped
        {1.0f, 0, false},  // on the plane or behind
        {2.0f, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        mVec3 out[ePortal::kMaxClipVertices];
        int n = -1;
        EXPECT_EQ(ePortal::Clip(mPlane(mVec3(1, 0, 0), c.cut), square, 4, out, n), c.ok);
        EXPECT_EQ(n, c.count);
    }
    mVec3 out[ePortal::kMaxClipVertices];
    int n = 0;
    ePortal::Clip(mPlane(mVec3(1, 0, 0), 0.5f), square, 4, out, n);
    // The crossing of the edge from (0,0) first, then the kept (1,0) and (1,1), then
    // the crossing of the edge from (1,1).
    const mVec3 want[4] = {mVec3(0.5f, 0, 0), mVec3(1, 0, 0), mVec3(1, 1, 0), mVec3(0.5f, 1, 0)};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(out[i].ApproxEqual(want[i], 1e-6f)) << i;
}

TEST_F(ePortalWalkTest, ANarrowedViewHasSidePlanesThroughTheEyeAndTheWindowsRectangle) {
    eRoom* a = Cube(0);
    eRoom* b = Cube(10);
    // A window 2 wide (y 7..9) and 4 high (z 3..7) in the wall x = 10.
    ePortal* p = rooms->PortalX(a, b, 10, 7, 9, 3, 7);
    const mVec3 eye(0, 5, 5);
    const eCamera camera = LookingAlongX(eye);
    mFrustum narrowed;
    eViewport rect = kScreen;
    ASSERT_TRUE(p->Clip(camera, eye, kScreen, camera.GetWorldFrustum(), false, &narrowed, &rect));
    for (int i = mFrustum::kLeft; i <= mFrustum::kBottom; ++i)
        EXPECT_NEAR(narrowed.plane[i].Distance(eye), 0.0f, 1e-4f) << i;
    for (int i : {mFrustum::kNear, mFrustum::kFar})
        EXPECT_EQ(narrowed.plane[i].GetNormal(), camera.GetWorldFrustum().plane[i].GetNormal());
    // Beyond the window on its axis: inside; beside it: outside.
    EXPECT_EQ(narrowed.Clip(mVec3(20, 11, 5), mFrustum::kVisible) & 0x3C, 0x3Cu);
    EXPECT_EQ(narrowed.Clip(mVec3(20, 5, 5), mFrustum::kVisible), 0u);
    // Right of the centre by -(y - 5), up by z - 5, at 10 ahead: x = 320 + 32 (-(y - 5)),
    // y = 240 - 24 (z - 5).
    ExpectRect(rect, eViewport(192, 192, 64, 96));
}

TEST_F(ePortalWalkTest, ACornerBehindTheEyeKeepsTheCurrentRectangle) {
    eRoom* a = Room(mBox(mVec3(-10, -10, 0), mVec3(30, 0, 10)));
    // A wall portal in y = 0 running from behind the eye to far ahead of it.
    ePortal* p = rooms->PortalY(a, nullptr, 0, -5, 20, 0, 10);
    const mVec3 eye(0, -1, 5);
    const eCamera camera = LookingAlongX(eye);
    // A wide view towards the wall, so that the clip keeps the whole rectangle.
    eCamera wide;
    wide.SetFOV(170.0f, 0.1f, 1000.0f);
    mOCS frame = mOCS::Identity();
    frame.position = eye;
    wide.SetCameraToWorld(frame, true, false);
    mFrustum narrowed;
    const eViewport current(10, 20, 300, 200);
    eViewport rect = current;
    EXPECT_TRUE(p->Clip(camera, eye, current, wide.GetWorldFrustum(), false, &narrowed, &rect));
    EXPECT_EQ(rect, current);
}

// --- The walk ------------------------------------------------------------------------------------

TEST_F(ePortalWalkTest, TwoPortalsIntoOneRoomGiveItOneScissorAroundBothViews) {
    eRoom* a = Cube(0);
    eRoom* b = Cube(10);
    rooms->PortalX(a, b, 10, 7, 9, 3, 7);
    rooms->PortalX(a, b, 10, 1, 3, 3, 7);
    Enter(rooms->Set({a, b}));
    Walk(a, LookingAlongX(mVec3(0, 5, 5)));
    ASSERT_EQ(Culls(a), 1);
    ExpectRect(culls[a][0], kScreen);
    // Culled once through each window; the second time under both rectangles.
    ASSERT_EQ(Culls(b), 2);
    ExpectRect(culls[b][0], eViewport(192, 192, 64, 96));
    ExpectRect(culls[b][1], eViewport(192, 192, 256, 96));
    EXPECT_EQ(dc.GetNumScissorRects(), 2) << "the room's rectangle grows in place";
    EXPECT_EQ(b->GetScissorIndex(), 1);
    EXPECT_EQ(dc.GetCurrentScissor(), -1) << "the walk restores the current scissor";
}

TEST_F(ePortalWalkTest, ATableEntryOfZeroBlocksThatPath) {
    eRoom* a = Cube(0);
    eRoom* b = Cube(10);
    eRoom* c = Cube(20);
    rooms->PortalX(a, b, 10, 0, 10, 0, 10);
    rooms->PortalX(b, c, 20, 0, 10, 0, 10);
    Enter(rooms->Set({a, b, c}));
    const eCamera camera = LookingAlongX(mVec3(1, 5, 5));
    Walk(a, camera);
    EXPECT_EQ(Culls(c), 1);
    // Room b lists the portal from a first (index 0), the one to c second.
    b->GetPortalVisibility()[0][1] = 0;
    culls.clear();
    Walk(a, camera);
    EXPECT_EQ(Culls(b), 1);
    EXPECT_EQ(Culls(c), 0);
}

TEST_F(ePortalWalkTest, ACycleIsNotFollowedAlongOnePath) {
    eRoom* a = Cube(0);
    eRoom* b = Cube(10);
    eRoom* c = Cube(20);
    rooms->PortalX(a, b, 10, 0, 10, 0, 10);
    rooms->PortalX(b, c, 20, 0, 10, 0, 10);
    // A portal in c's far wall that leads back into a.
    rooms->PortalX(c, a, 30, 0, 10, 0, 10);
    Enter(rooms->Set({a, b, c}));
    Walk(a, LookingAlongX(mVec3(1, 5, 5)));
    EXPECT_EQ(Culls(a), 1);
    EXPECT_EQ(Culls(b), 1);
    EXPECT_EQ(Culls(c), 1);
    EXPECT_FALSE(a->IsTraversing());
}

TEST_F(ePortalWalkTest, AnInactivePortalBlocksTheView) {
    eRoom* a = Cube(0);
    eRoom* b = Cube(10);
    ePortal* p = rooms->PortalX(a, b, 10, 0, 10, 0, 10);
    Enter(rooms->Set({a, b}));
    p->Activate(false);
    Walk(a, LookingAlongX(mVec3(1, 5, 5)));
    EXPECT_EQ(Culls(b), 0);
    p->Activate(true);
    Walk(a, LookingAlongX(mVec3(1, 5, 5)));
    EXPECT_EQ(Culls(b), 1);
}

TEST_F(ePortalWalkTest, AShadowViewComputesNoScissor) {
    eRoom* a = Cube(0);
    eRoom* b = Cube(10);
    rooms->PortalX(a, b, 10, 7, 9, 3, 7);
    Enter(rooms->Set({a, b}));
    Walk(a, LookingAlongX(mVec3(0, 5, 5), 8));
    ASSERT_EQ(Culls(b), 1);
    EXPECT_EQ(culls[b][0], kScreen) << "entered under the viewport it was entered with";
}

TEST_F(ePortalWalkTest, APortalBehindTheEyeOrSeenFromBehindEndsTheBranch) {
    eRoom* a = Cube(0);
    eRoom* b = Cube(10);
    eRoom* behind = Cube(-10);
    rooms->PortalX(a, b, 10, 0, 10, 0, 10);
    rooms->PortalX(behind, a, 0, 0, 10, 0, 10);
    Enter(rooms->Set({a, b, behind}));
    Walk(a, LookingAlongX(mVec3(1, 5, 5)));
    EXPECT_EQ(Culls(b), 1);
    EXPECT_EQ(Culls(behind), 0);
    // From b the portal into a is seen from its back side.
    culls.clear();
    Walk(b, LookingAlongX(mVec3(15, 5, 5)));
    EXPECT_EQ(Culls(a), 0);
}

TEST_F(ePortalWalkTest, FromOutsideEveryRoomTheWalksStartInVisibleOutdoorRooms) {
    // An outdoor room ahead with a door into an indoor room behind it; another
    // indoor room in view that no door reaches.
    eRoom* outdoor = Cube(10, false);
    eRoom* inside = Cube(20);
    eRoom* lonely = Room(mBox(mVec3(40, 20, 0), mVec3(50, 30, 10)));
    rooms->PortalX(outdoor, inside, 20, 0, 10, 0, 10);
    Enter(rooms->Set({outdoor, inside, lonely}));
    const eCamera camera = LookingAlongX(mVec3(0, 5, 5));
    world.Cull(dc, camera, camera.GetViewport(), camera.GetWorldFrustum(), camera.GetPosition(), false, 0.0f);
    EXPECT_EQ(Culls(outdoor), 1);
    EXPECT_EQ(Culls(inside), 1);
    EXPECT_EQ(Culls(lonely), 0);
}

// --- Sunlight ------------------------------------------------------------------------------------

TEST_F(ePortalWalkTest, SunlightReachesIndoorRoomsThroughActiveSunFacingPortals) {
    // The camera's sun shines straight down. A cellar below a room below the sky.
    eRoom* sky = Room(mBox(mVec3(0, 0, 20), mVec3(10, 10, 30)), false);
    eRoom* hall = Room(mBox(mVec3(0, 0, 10), mVec3(10, 10, 20)));
    eRoom* cellar = Room(mBox(mVec3(0, 0, 0), mVec3(10, 10, 10)));
    eRoom* side = Cube(10);
    // Roof openings: the lower room is the front (slot 0) of each.
    ePortal* roof = rooms->Portal(hall, sky, mVec3(0, 0, 20), mVec3(0, 10, 20), mVec3(10, 0, 20));
    // The cellar's opening is smaller than the roof's: a shaft the roof's size would
    // only graze the edges of an opening its own size.
    rooms->Portal(cellar, hall, mVec3(2, 2, 10), mVec3(2, 8, 10), mVec3(8, 2, 10));
    rooms->PortalX(cellar, side, 10, 0, 10, 0, 10);
    ASSERT_LT(roof->GetPlane().GetNormal().z, 0.0f) << "the front faces down, into the hall";
    Enter(rooms->Set({sky, hall, cellar, side}));
    eCamera camera = LookingAlongX(mVec3(5, 5, 15));
    EXPECT_TRUE(sky->CanSeeOutside(camera));
    EXPECT_TRUE(hall->CanSeeOutside(camera));
    EXPECT_TRUE(cellar->CanSeeOutside(camera)) << "through the hall's opening and then the roof's";
    EXPECT_FALSE(side->CanSeeOutside(camera)) << "its only portal lets no sunlight in";
    EXPECT_FALSE(hall->IsTraversing2());
    roof->Activate(false);
    EXPECT_FALSE(hall->CanSeeOutside(camera));
    EXPECT_FALSE(cellar->CanSeeOutside(camera));

    // The walk asks on a room's first visit when the camera has a sun.
    roof->Activate(true);
    camera.SetSunType(1);
    Walk(hall, camera);
    EXPECT_TRUE(dc.IsSunVisible());
    EXPECT_FALSE(dc.IsSkyVisible()) << "the view itself does not reach the sky room";
}

}  // namespace
}  // namespace roomtest
