// The world: room-set slots and their culling copies, the room lookup, re-filing of
// geoms and volumes, volume queries and culling a view from outside every room.
#include "scene/eWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/cManager.h"
#include "effects/eLight.h"
#include "effects/eSunLight.h"
#include "platform/eConfigWii.h"
#include "math/mFrustum.h"
#include "render/eCamera.h"
#include "render/eCull.h"
#include "render/eDrawContext.h"
#include "render/eRendererConfig.h"
#include "render/eSky.h"
#include "platform/eViewport.h"
#include "scene/eBspTree.h"
#include "scene/eEnvironmentMap.h"
#include "scene/eRoom.h"
#include "scene/eRoomSet.h"
#include "scene/eVolume.h"
#include "tests/support/TestGeoms.h"

namespace {

using fixture::At;
using fixture::Push;

// A sun whose culls are counted.
class tSun : public eSunLight {
public:
    // Takes just an owner, so a test can build it in the pool by placement new; Cull below then
    // records calls in place of the base class's culling.
    explicit tSun(cBase* owner) : eSunLight(owner) {}
    void AssignCopy(const cBase*) override {}
    void Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int clipMask,
              unsigned int visibility) const override {
        // Keeps the clip mask and the visibility and drops the other arguments, so a test can
        // compare both the number of culls and their masks.
        culls.push_back({clipMask, visibility});
    }
    struct Call {
        unsigned int clip, visibility;
        // The defaulted comparison lets EXPECT_EQ compare a whole vector of calls in one step,
        // order included.
        bool operator==(const Call&) const = default;
    };
    // Mutable because Cull is const yet has to record its call.
    mutable std::vector<Call> culls;
};

// One motion from one point to another, with the counts expected in the query's entered, inside
// and left lists. The options are bits: 1 and 2 change how a motion that stays inside a volume is
// counted.
struct QueryCase {
    const char* name;
    mVec3 from, to;
    unsigned int options;
    int entered, inside, left;
};

// Holds a pool, a world and the objects made for a test. Objects come from Make, are put into the
// world by Placed, Volume or the test itself, and are deleted in TearDown while world and pool
// still exist.
class eWorldTest : public ::testing::Test {
protected:
    // The hooks are shared by all tests, so they are reset on both sides of a test; otherwise a
    // hook set by one fixture could still be called in the next test.
    void SetUp() override { fixture::Hooks().Reset(); }
    void TearDown() override {
        // Runs before the members are destroyed, so an object that is still filed can leave the
        // world, and its memory goes back to a live pool.
        for (cBase* o : m_objects) delete o;
        fixture::Hooks().Reset();
    }

    template <typename T>
    T* Make() {
        // The cast is unchecked: T::New must really create a T. The null argument leaves the
        // object without an owner, so the list below is what frees it.
        T* o = static_cast<T*>(T::New(&pool, nullptr));
        // From here TearDown deletes the object. A test that deletes one itself must take it out
        // of this list first.
        m_objects.push_back(o);
        return o;
    }
    // An active geom of the world at the position, its state copied.
    tStaticGeom* Placed(const mVec3& at, float radius, unsigned int cullFlags = 1, unsigned int geomFlags = 0) {
        tStaticGeom* g = Make<tStaticGeom>();
        g->SetGeomFlagsOnOff(geomFlags, 0);
        g->SetVisVolume(mVec3(0, 0, 0), radius);
        g->SetCullFlags(cullFlags);
        g->SetLocalToWorld(At(at.x, at.y, at.z));
        g->AddToWorld(&world);
        g->SetGeomFlagsOnOff(eGeom::kActive, 0);
        // Geom changes reach the draw state at this step. Without it a cull or a look at
        // GetDrawState straight after Placed would not see the new geom.
        world.CleanGeomStateChangedList();
        return g;
    }
    // An active volume of the world, centred at the origin.
    eVolume* Volume(int kind, float radius, const mVec3& size = mVec3(0, 0, 0), unsigned int mask = 2) {
        eVolume* v = Make<eVolume>();
        v->SetKind(kind);
        v->SetRadius(radius);
        v->SetSize(size);
        // The default mask 2 shares a bit with the query masks 2 and 6 used by the tests, and the
        // null querier leaves the volume open to queries from anyone.
        v->SetFilter(mask, nullptr);
        v->SetWorld(&world);
        // Activated last, once shape, filter and world are set. Volumes are filed at once, with no
        // copy step, unlike geoms.
        v->SetVolumeFlagsOnOff(eVolume::kActive, 0);
        return v;
    }
    // A room holding the half-space x >= 0 (x <= 0 with side -1) inside +-10 on
    // every axis.
    eRoom* HalfSpaceRoom(float side = 1.0f) {
        eRoom* room = Make<eRoom>();
        // Registered, so that the room trees' handles find it.
        room->SetGUID(cGUID(0x7E23, ++m_rooms));
        EXPECT_TRUE(cManager::Add(room));
        room->SetBounds(mBox(mVec3(-10, -10, -10), mVec3(10, 10, 10)));
        // The tree gets the room as its owner and is not put in m_objects, so TearDown does not
        // delete it directly.
        eBspTree* bsp = static_cast<eBspTree*>(eBspTree::New(&pool, room));
        // The plane passes through the origin with its normal along x. With side 1 the point x = 1
        // lies 1 in front; with side -1 the point x = -5 lies 5 in front.
        Push(bsp->GetPlanes(), mPlane(mVec3(side, 0, 0), 0.0f));
        // A single node decides everything: in front of plane 0 is inside the room, behind it is
        // outside. The bounds limit the half-space separately.
        eBspNode n;
        n.plane = 0;
        n.front = eBspNode::kInside;
        n.back = eBspNode::kOutside;
        Push(bsp->GetNodes(), n);
        room->SetBspVolume(bsp);
        return room;
    }
    // Builds the smallest room tree: one leaf, with the room's own bounds, whose list starts at
    // index 0 and holds one room. The tree refers to the room by handle, so the room must be
    // registered before a lookup. A test can add rooms by pushing handles and raising the leaf's
    // count.
    eRoomSet* SetOf(eRoom* room) {
        eRoomSet* set = Make<eRoomSet>();
        eRoomTreeNode leaf;
        leaf.first = 0;
        leaf.countOrChild = 1;
        leaf.bounds = room->GetBounds();
        Push(set->GetRoomTree().GetNodes(), leaf);
        Push(set->GetRoomTree().GetRooms(), cHandleT<eRoom>(room));
        return set;
    }

    // The case's motion through the world's volumes, its three counts checked.
    eVolumeQuery Run(const QueryCase& c, unsigned int mask) {
        // Adds the case's name to each failure message below, since all cases share these lines.
        SCOPED_TRACE(c.name);
        eVolumeQuery q;
        q.Set(c.from, c.to, c.options, mask);
        // The null querier means that a volume filtered to a particular querier would not be
        // counted here.
        world.QueryVolumes(&q, nullptr);
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function returning the query.
        EXPECT_EQ(q.numEntered, c.entered);
        EXPECT_EQ(q.numInside, c.inside);
        EXPECT_EQ(q.numLeft, c.left);
        return q;
    }

    // Declared before the world and so destroyed after it. It holds 1 MiB (1 << 20 bytes).
    cDynamicMemPool pool{"eWorldTest", 1u << 20, 0, 1.0f};
    eWorld world;

protected:
    std::vector<cBase*> m_objects;
    uint32_t m_rooms = 0;
};

// --- Room sets and lookups -----------------------------------------------------------------------

TEST_F(eWorldTest, AFourthRoomSetIsIgnoredAndCullingCopiesFollowAtTheCopyStep) {
    // One set more than the world has slots for; the fourth is used again below to show that a
    // freed slot is taken.
    eRoomSet* sets[4] = {Make<eRoomSet>(), Make<eRoomSet>(), Make<eRoomSet>(), Make<eRoomSet>()};
    // A null set must not use up a slot: sets[0] is still expected in slot 0 afterwards.
    world.AddRoomSet(nullptr);
    for (eRoomSet* s : sets) world.AddRoomSet(s);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(world.GetRoomSet(i), sets[i]);
        EXPECT_EQ(world.GetCullingRoomSet(i), nullptr) << "culling reads the sets only after the copy step";
    }
    world.CleanGeomStateChangedList();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(world.GetCullingRoomSet(i), sets[i]);

    // Removal empties the live slot at once, while the culling copy keeps the old set until the
    // next copy step, so a cull in between still sees a consistent list.
    world.RemoveRoomSet(sets[1]);
    EXPECT_EQ(world.GetRoomSet(1), nullptr);
    EXPECT_EQ(world.GetCullingRoomSet(1), sets[1]);
    world.CleanGeomStateChangedList();
    EXPECT_EQ(world.GetCullingRoomSet(1), nullptr);
    // This set was turned away while the slots were full and was not remembered, so it has to be
    // added again.
    world.AddRoomSet(sets[3]);
    EXPECT_EQ(world.GetRoomSet(1), sets[3]) << "the freed slot takes the next set";
}

TEST_F(eWorldTest, TheRoomLookupTriesTheHintThenTheRoomTrees) {
    eRoom* room = HalfSpaceRoom();
    world.AddRoomSet(SetOf(room));
    // The last argument picks the list to search: false reads the live sets, true the culling
    // copies.
    EXPECT_EQ(world.GetRoomFromPos(nullptr, mVec3(1, 0, 0), false), room);
    EXPECT_EQ(world.GetRoomFromPos(nullptr, mVec3(0, 0, 0), false), room) << "a point on the plane is in front";
    // This point is within the bounds of +-10 but behind the plane, so it is the BSP volume that
    // rejects it.
    EXPECT_EQ(world.GetRoomFromPos(nullptr, mVec3(-1, 0, 0), false), nullptr);
    EXPECT_EQ(world.GetRoomFromPos(nullptr, mVec3(11, 0, 0), false), nullptr) << "outside the bounds";
    EXPECT_EQ(world.GetRoomFromPos(nullptr, mVec3(1, 0, 0), true), nullptr) << "no culling copy yet";
    world.CleanGeomStateChangedList();
    EXPECT_EQ(world.GetRoomFromPos(nullptr, mVec3(1, 0, 0), true), room);

    // Covers the same half-space but belongs to no room set, so a lookup can return it through the
    // hint and not through the trees.
    eRoom* other = HalfSpaceRoom();
    EXPECT_EQ(world.GetRoomFromPos(other, mVec3(1, 0, 0), false), other) << "the hint holds the point";
    // The point is behind the plane and in no room, so there is no fluid to find there.
    EXPECT_FALSE(world.IsPointInFluidVolume(nullptr, mVec3(-1, 0, 0)));
}

// --- Filing --------------------------------------------------------------------------------------

TEST_F(eWorldTest, AWorldGeomIsRefiledAtEveryMove) {
    tStaticGeom* g = Placed(mVec3(0, 0, 0), 1.0f);
    ASSERT_EQ(world.GetFirstGeom(), g);
    // A geom of radius 1 is filed with radius 3, which leaves 2 units of slack; the move of 0.5
    // below is well within that.
    EXPECT_FLOAT_EQ(g->GetDrawState().placement.radius, 3.0f);
    // Well inside the placement's slack: a room would keep the geom, the world files it again.
    g->SetLocalToWorld(At(0.5f, 0, 0));
    world.CleanGeomStateChangedList();
    EXPECT_FLOAT_EQ(g->GetDrawState().placement.GetCenter().x, 0.5f);
    EXPECT_FLOAT_EQ(g->GetDrawState().placement.radius, 3.0f);
    EXPECT_EQ(world.GetFirstGeom(), g);
    // The list is a ring, so a lone geom that is filed once points to itself.
    EXPECT_EQ(g->GetDrawState().worldNext, g) << "filed once";
}

TEST_F(eWorldTest, SwitchingAVolumeOffTakesItOutAndOnFilesItAgain) {
    eVolume* v = Volume(eVolume::kSphere, 1.0f);
    EXPECT_EQ(world.GetFirstVolume(), v);
    v->SetVolumeFlagsOnOff(0, eVolume::kActive);
    EXPECT_EQ(world.GetFirstVolume(), nullptr);
    // Moving normally files a volume again, so this checks that the active flag is tested on that
    // path too.
    v->SetLocalToWorld(At(3, 0, 0));
    EXPECT_EQ(world.GetFirstVolume(), nullptr) << "an inactive volume is not filed";
    v->SetVolumeFlagsOnOff(eVolume::kActive, 0);
    EXPECT_EQ(world.GetFirstVolume(), v);
    // The world has no room sets here, so there is nowhere to move to and the volume must stay in
    // the world's own ring.
    world.MoveIntoRooms();
    EXPECT_EQ(world.GetFirstVolume(), v);
    EXPECT_TRUE(v->IsInWorldRing());
}

// --- Volume queries ------------------------------------------------------------------------------

class eWorldQueryTest : public eWorldTest, public ::testing::WithParamInterface<int> {};

TEST_P(eWorldQueryTest, MotionsAreClassifiedByTheirEnds) {
    // A sphere of radius 2 or a box of 4 on a side, both about the origin.
    eVolume* v = GetParam() == 0 ? Volume(eVolume::kSphere, 2.0f)
                                 : Volume(eVolume::kBox, 3.5f, mVec3(4, 4, 4));
    // Every end point lies clearly inside or outside both shapes, so one table serves the two. A
    // motion through counts as entered and left. For a motion wholly inside, option 1 adds an
    // entered count, and option 2 counts it as left instead of inside; with both options it gives
    // 1, 0, 1.
    const QueryCase cases[] = {
        {"through", mVec3(-5, 0, 0), mVec3(5, 0, 0), 0, 1, 0, 1},
        {"past", mVec3(-5, 3, 0), mVec3(5, 3, 0), 0, 0, 0, 0},
        {"entering", mVec3(-5, 0, 0), mVec3(0, 0, 0), 0, 1, 0, 0},
        {"leaving", mVec3(0, 0, 0), mVec3(0, 0, 5), 0, 0, 0, 1},
        {"inside", mVec3(-0.5f, 0, 0), mVec3(0.5f, 0, 0), 0, 0, 1, 0},
        {"inside, option 1", mVec3(-0.5f, 0, 0), mVec3(0.5f, 0, 0), 1, 1, 1, 0},
        {"inside, option 2", mVec3(-0.5f, 0, 0), mVec3(0.5f, 0, 0), 2, 0, 0, 1},
        {"inside, both options", mVec3(-0.5f, 0, 0), mVec3(0.5f, 0, 0), 3, 1, 0, 1},
    };
    for (const QueryCase& c : cases) {
        // The query mask 6 and the volume's mask 2 share bit 2, so the filter lets the volume
        // through.
        const eVolumeQuery q = Run(c, 6);
        if (q.numEntered) {
            EXPECT_EQ(q.entered[0], v);
        }
        if (q.numLeft) {
            EXPECT_EQ(q.left[0], v);
        }
    }
}

// Parameter 0 runs the cases on the sphere, 1 on the box. The box's radius of 3.5 covers its
// corners, which are about 3.46 from the centre.
INSTANTIATE_TEST_SUITE_P(SphereAndBox, eWorldQueryTest, ::testing::Values(0, 1));

TEST_F(eWorldTest, AFilterLimitsAVolumeToItsMaskAndItsQuerier) {
    eVolume* v = Volume(eVolume::kSphere, 2.0f);
    // Serves as an identity to compare with; it is not put into the world, so it cannot be counted
    // itself.
    cBase* querier = Make<eVolume>();
    v->SetFilter(4, querier);
    auto entered = [&](unsigned int mask, const cBase* who) {
        eVolumeQuery q;
        q.Set(mVec3(-5, 0, 0), mVec3(0, 0, 0), 0, mask);
        world.QueryVolumes(&q, who);
        return q.numEntered;
    };
    // 6 & 4 is 4 and the querier matches, so the volume counts. The next two lines break one
    // condition each: the querier, then the mask, as 2 & 4 is 0.
    EXPECT_EQ(entered(6, querier), 1);
    EXPECT_EQ(entered(6, nullptr), 0);
    EXPECT_EQ(entered(2, querier), 0) << "no shared mask bit";
}

TEST_F(eWorldTest, AVolumeMetTwiceInOneQueryIsTestedOnce) {
    eVolume* v = Volume(eVolume::kSphere, 2.0f);
    eVolumeQuery q;
    q.Set(mVec3(-5, 0, 0), mVec3(0, 0, 0), 0, 2);
    // One id stands for one query. A volume stores the last id it was tested with and skips a
    // repeat, which matters where a query can reach it by several ways.
    const unsigned int id = eWorld::GetNextVolumeCullId();
    v->QueryVolume(id, &q, nullptr);
    v->QueryVolume(id, &q, nullptr);
    EXPECT_EQ(q.numEntered, 1);
    EXPECT_EQ(v->GetLastQueryId(), id);
    // A new id makes the volume count again. The query itself was not reset, so its count goes
    // from 1 to 2.
    v->QueryVolume(eWorld::GetNextVolumeCullId(), &q, nullptr);
    EXPECT_EQ(q.numEntered, 2);
}

TEST_F(eWorldTest, ARectangleCountsOnlyCrossingsInsideItsExtent) {
    // 2 wide along x and 2 high along z in the plane y = 0; the front is y <= 0.
    Volume(eVolume::kRectangle, 5.0f, mVec3(2, 2, 0));
    // The rectangle reaches 1 unit each way from the origin, so a crossing at x = 0.5, z = 0.5
    // counts while x = 3 or z = 1.5 misses. Going from front to back counts as left, and back to
    // front as entered. Inside stays 0 in all five cases.
    const QueryCase cases[] = {
        {"out through the middle", mVec3(0, -1, 0), mVec3(0, 1, 0), 0, 0, 0, 1},
        {"in through the middle", mVec3(0.5f, 1, 0.5f), mVec3(0.5f, -1, 0.5f), 0, 1, 0, 0},
        {"beside it", mVec3(3, -1, 0), mVec3(3, 1, 0), 0, 0, 0, 0},
        {"above it", mVec3(0, -1, 1.5f), mVec3(0, 1, 1.5f), 0, 0, 0, 0},
        {"not reaching it", mVec3(0, -2, 0), mVec3(0, -1, 0), 0, 0, 0, 0},
    };
    for (const QueryCase& c : cases) Run(c, 2);
}

TEST_F(eWorldTest, TheThirtyThirdEnteredVolumeIsDropped) {
    std::vector<eVolume*> volumes;
    // Makes one volume more than the list can hold, all at the same place, so the motion enters
    // every one of them.
    for (int i = 0; i < eVolumeQuery::kMaxVolumes + 1; ++i) volumes.push_back(Volume(eVolume::kSphere, 2.0f));
    eVolumeQuery q;
    q.Set(mVec3(-5, 0, 0), mVec3(0, 0, 0), 0, 2);
    world.QueryVolumes(&q, nullptr);
    EXPECT_EQ(q.numEntered, eVolumeQuery::kMaxVolumes);
    // The volumes are reported in the order they were filed, so the one dropped is the last one
    // made.
    for (int i = 0; i < eVolumeQuery::kMaxVolumes; ++i) EXPECT_EQ(q.entered[i], volumes[static_cast<size_t>(i)]);
    EXPECT_EQ(q.numLeft, 0);
    EXPECT_EQ(q.left[0], nullptr) << "nothing spilled into the next list";
}

TEST_F(eWorldTest, ASingleVolumeQueryTestsOnlyThatVolume) {
    Volume(eVolume::kSphere, 2.0f);
    // Identical to the first sphere, so a normal query would count 2; a count of 1 shows that the
    // single volume replaces the search.
    eVolume* only = Volume(eVolume::kSphere, 2.0f);
    eVolumeQuery q;
    q.Set(mVec3(-5, 0, 0), mVec3(0, 0, 0), 0, 2);
    q.single = only;
    world.QueryVolumes(&q, nullptr);
    ASSERT_EQ(q.numEntered, 1);
    EXPECT_EQ(q.entered[0], only);
}

// --- Culling -------------------------------------------------------------------------------------

class eWorldCullTest : public eWorldTest {
protected:
    void SetUp() override {
        // Comes first because it resets the hooks, which would wipe out the cull hook installed
        // below.
        eWorldTest::SetUp();
        // A box of view: y from 0 to 100, x and z within +-10.
        frustum.SetOrtho(0, 100, -10, 10, 10, -10);
        dc.Reset(1, eGeom::kStatic);
        {
            eConfigWii engine(nullptr);  // sizes the configuration's pools
            config = eRendererConfig::Create();
        }
        // A failure here skips the test body but still runs TearDown, which is why TearDown checks
        // the pointer.
        ASSERT_NE(config, nullptr);
        eRendererConfig::s_pRendererConfig = nullptr;  // current only where a test makes it so
        // Records each geom's cull in order. The hook captures this fixture, so it must be gone
        // before the fixture is; the base TearDown resets it.
        fixture::Hooks().cull = [this](const eGeom& g, eDrawContext&, const eCamera&, unsigned int, unsigned int clip,
                                       unsigned int visibility) { culls.push_back({&g, clip, visibility}); };
    }
    void TearDown() override {
        if (config) {
            // The slots may still hold suns that a test has already deleted, so they are emptied
            // before the configuration is taken down.
            for (eSunLight*& s : config->m_pSunLights) s = nullptr;
            // Uninitialize takes no argument, so the configuration is made current first; a test
            // may have left the pointer null.
            eRendererConfig::s_pRendererConfig = config;
            eRendererConfig::Uninitialize();
        }
        eWorldTest::TearDown();
    }
    // Culls from the origin, live state aside, as the fixture adds no room sets: the view is
    // outside every room and just the world's own geoms are considered.
    void Cull(float minRadius) { world.Cull(dc, camera, viewport, frustum, mVec3(0, 0, 0), false, minRadius); }

    struct Call {
        const eGeom* geom;
        unsigned int clip, visibility;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> culls;
    eDrawContext dc;
    eCamera camera{0};
    eViewport viewport;
    mFrustum frustum;
    eRendererConfig* config = nullptr;
};

TEST_F(eWorldCullTest, OutsideEveryRoomTheWorldsGeomsAreTestedBySizeMaskAndFrustum) {
    tStaticGeom* inside = Placed(mVec3(0, 50, 0), 1.0f);
    // The sphere spans x from 9 to 11 and the plane is at 10. A crossed plane has its bit cleared:
    // 0x7F without 0x08 is 0x77.
    tStaticGeom* crossing = Placed(mVec3(10, 50, 0), 1.0f);  // across the right plane (bit 3)
    Placed(mVec3(0, 50, 0), 0.5f);                             // not above the minimum
    Placed(mVec3(30, 50, 0), 1.0f);                            // outside
    tStaticGeom* masked = Placed(mVec3(0, 50, 0), 1.0f, 2);    // no shared cull bit
    tStaticGeom* unoccluded = Placed(mVec3(0, 60, 0), 1.0f, 1, eGeom::kNoOcclusionTest);

    Cull(0.5f);
    // Geoms are culled in the order they were placed. Visibility is 2 for an ordinary geom and 1
    // for the one that skips the occlusion test. The radius must exceed the minimum, so 0.5
    // against 0.5 is dropped.
    EXPECT_EQ(culls, (std::vector<Call>{{inside, 0x7F, 2}, {crossing, 0x77, 2}, {unoccluded, 0x7F, 1}}));
    EXPECT_FALSE(dc.IsSunVisible()) << "cleared again after the things of no place";
    EXPECT_FALSE(dc.IsSkyVisible());

    culls.clear();
    // With the masks ignored the masked geom joins the other three. It was placed before the last
    // one, so it appears at index 2.
    dc.SetRenderFlags(dc.GetRenderFlags() | eDrawContext::kRenderIgnoreCullMasks);
    Cull(0.5f);
    ASSERT_EQ(culls.size(), 4u);
    EXPECT_EQ(culls[2].geom, masked);
}

TEST_F(eWorldCullTest, TheCamerasSunLightIsCulledWithTheTestedMask) {
    // Built directly rather than through Make, so they are not in m_objects and the test deletes
    // them at its end.
    tSun* suns[2] = {new (&pool, __FILE__, __LINE__) tSun(nullptr), new (&pool, __FILE__, __LINE__) tSun(nullptr)};
    // A sun of type n sits at index n - 1.
    config->m_pSunLights[1] = suns[0];  // sun type 2, which must exist
    config->m_pSunLights[2] = suns[1];  // sun type 3
    eRendererConfig::s_pRendererConfig = config;
    camera.SetSunType(3);
    camera.SetSunIntensity(0.5f);
    camera.SetCullType(2);

    Cull(0.0f);
    EXPECT_TRUE(suns[0]->culls.empty());
    // The one call goes to the sun of the camera's type, with just bit 6 of the clip mask set and
    // visibility 1.
    EXPECT_EQ(suns[1]->culls, (std::vector<tSun::Call>{{0x40, 1}}));

    camera.SetCullType(8);  // none of the bits 1, 2 and 4
    Cull(0.0f);
    // The list is not cleared between culls, so a size still at 1 means that no new call came.
    EXPECT_EQ(suns[1]->culls.size(), 1u);
    // Back to a cull type that allows the sun, so that the zero intensity is the sole reason left
    // for skipping it.
    camera.SetCullType(1);
    camera.SetSunIntensity(0.0f);
    Cull(0.0f);
    EXPECT_EQ(suns[1]->culls.size(), 1u) << "a dark sun is not culled";
    delete suns[0];
    delete suns[1];
}

}  // namespace

namespace {

TEST_F(eWorldCullTest, AFlatCullListFollowsThePlacedGeoms) {
    cMemAllocator* allocator = eGeom::s_geomMgrPool.GetAllocator();
    // The pool must start without memory, since the test supplies it here and frees it again at
    // the end.
    ASSERT_FALSE(allocator->GetStart());
    allocator->AllocPoolMemory(4u << 20, nullptr);
    // The switch is read when a world is made, so it has to be set before the world below; the
    // fixture's world already exists and keeps no list.
    config->m_bFlatCull = true;
    eRendererConfig::s_pRendererConfig = config;
    {
        // Lives in its own scope so that it is destroyed before the pool memory is freed.
        eWorld flat;
        ASSERT_NE(flat.GetFlatCull(), nullptr);
        EXPECT_EQ(world.GetFlatCull(), nullptr) << "made without the switch";
        const eCull& list = *flat.GetFlatCull();
        tStaticGeomTemplate* t = Make<tStaticGeomTemplate>();
        tStaticGeom* a = Make<tStaticGeom>();
        tStaticGeom* b = Make<tStaticGeom>();
        for (tStaticGeom* g : {a, b}) {
            // Placed is not used here because it files into the fixture's world and sets no
            // template.
            g->SetTemplate(t);
            g->SetVisVolume(mVec3(0, 0, 0), 1.0f);
            g->AddToWorld(&flat);
            g->SetGeomFlagsOnOff(eGeom::kActive, 0);
        }
        flat.CleanGeomStateChangedList();
        ASSERT_EQ(list.GetNumEntries(), 2);
        b->SetLocalToWorld(At(0, 7, 0));
        flat.CleanGeomStateChangedList();
        // The entry is found through the slot stored in the geom's draw state, so this checks both
        // the slot and the updated sphere.
        EXPECT_FLOAT_EQ(list.GetEntry(b->GetDrawState().flatCullSlot).sphere.GetCenter().y, 7.0f);

        a->SetGeomFlagsOnOff(0, eGeom::kActive);
        flat.CleanGeomStateChangedList();
        ASSERT_EQ(list.GetNumEntries(), 1);
        // The list stays packed: with a gone, b must be entry 0 whatever slot it had before.
        EXPECT_EQ(list.GetEntry(0).geom, b);
        // The geoms live until TearDown, longer than this world, so they leave it before the scope
        // ends.
        a->RemoveFromWorld();
        b->RemoveFromWorld();
        flat.CleanGeomStateChangedList();
        EXPECT_EQ(list.GetNumEntries(), 0);
        // A slot of -1 marks a geom that is not in the list.
        EXPECT_EQ(b->GetDrawState().flatCullSlot, -1);
    }
    allocator->FreePoolMemory();
}

}  // namespace

namespace {

// The camera's sky is culled when the view saw the sky; otherwise a view of cull
// type 2 shows the configuration's default environment-map sky.
TEST_F(eWorldCullTest, TheSkyOfTheCameraOrTheDefaultEnvironmentMapSkyIsCulled) {
    tStaticGeomTemplate* t = Make<tStaticGeomTemplate>();
    t->SetGUID(cGUID(0x442, 1));
    // Registered because the skies refer to the template, and the camera and configuration to the
    // skies, by handle.
    ASSERT_TRUE(cManager::Add(t));
    eSky* own = Make<eSky>();
    eSky* fallback = Make<eSky>();
    for (eSky* s : {own, fallback}) {
        s->SetGUID(cGUID(0x442, s == own ? 2 : 3));
        ASSERT_TRUE(cManager::Add(s));
        s->SetGeomTemplate(cHandleT<eGeomTemplate>(t));
        s->Reset(&pool, false);
    }
    config->m_defaultEnvironmentMapSky = cHandleT<eSky>(fallback);
    eRendererConfig::s_pRendererConfig = config;
    // The camera's sky needs both the sky flag and a cull type with one of the bits 1, 2 or 4.
    // Failing the flag or the sky, type 2 falls back to the default sky and type 1 shows nothing.
    const struct {
        const char* name;
        bool cameraSky, skyVisible;
        unsigned int cullType;
        const eSky* culled;
    } cases[] = {
        {"own sky, seen", true, true, 1, own},
        {"own sky, seen, type 2", true, true, 2, own},
        {"own sky, not seen, type 2", true, false, 2, fallback},
        {"own sky, not seen, type 1", true, false, 1, nullptr},
        {"no sky, type 2", false, true, 2, fallback},
        {"own sky, seen, type 8", true, true, 8, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        culls.clear();
        camera.SetSky(c.cameraSky ? cHandleT<eSky>(own) : cHandleT<eSky>());
        camera.SetCullType(c.cullType);
        // Set again for each case, because culling a sky clears the flag.
        dc.SetSkyVisible(c.skyVisible);
        // Called directly rather than through a whole cull, so that the flag set above is the one
        // it sees.
        world.CullNonPlaced(dc, camera, 1, viewport, frustum);
        if (!c.culled) {
            EXPECT_TRUE(culls.empty());
            // There is no expected sky to read a geom from, so the checks below must be skipped.
            continue;
        }
        ASSERT_EQ(culls.size(), 1u);
        EXPECT_EQ(culls[0].geom, c.culled->GetGeom());
        EXPECT_EQ(culls[0].clip, 0x40u);
        EXPECT_EQ(culls[0].visibility, 1u);
        EXPECT_FALSE(dc.IsSkyVisible());
    }
    // The configuration outlives this test's body, so it lets go of the sky here.
    config->m_defaultEnvironmentMapSky = cHandleT<eSky>();
}

}  // namespace

namespace {

// Maps file into the room holding their point, one to a room; a map left without a
// room takes one once it is free, or when a room set arrives.
TEST_F(eWorldTest, EnvironmentMapsFileIntoFreeRooms) {
    eRoom* east = HalfSpaceRoom(1.0f);
    eRoom* west = HalfSpaceRoom(-1.0f);
    eRoomSet* set = SetOf(east);
    // Both rooms share the one leaf and its bounds; their planes tell them apart. The handle is
    // pushed first, then the leaf's count is raised to include it.
    Push(set->GetRoomTree().GetRooms(), cHandleT<eRoom>(west));
    set->GetRoomTree().GetNodes()[0].countOrChild = 2;
    world.AddRoomSet(set);

    eEnvironmentMap* a = Make<eEnvironmentMap>();
    eEnvironmentMap* b = Make<eEnvironmentMap>();
    a->SetGUID(cGUID(0x74, 1));
    b->SetGUID(cGUID(0x74, 2));
    ASSERT_TRUE(cManager::Add(a));
    ASSERT_TRUE(cManager::Add(b));
    a->SetPosition(mVec3(5, 0, 0));
    EXPECT_EQ(a->GetRoom(), nullptr) << "no world yet";
    // Joining a world files the map at once, using the position it was given earlier, and links
    // room and map both ways.
    a->SetWorld(&world);
    EXPECT_EQ(a->GetRoom(), east);
    EXPECT_EQ(east->GetEnvironmentMap().Get(), a);
    a->SetPosition(mVec3(6, 1, 0));
    EXPECT_EQ(a->GetRoom(), east) << "a move within the room";

    b->SetPosition(mVec3(7, 0, 0));
    b->SetWorld(&world);
    // The map waits without a room but is still on the ring of maps, as the checks below show;
    // that is how it can be found later.
    EXPECT_EQ(b->GetRoom(), nullptr) << "the room has a map";
    EXPECT_EQ(eEnvironmentMap::s_pFirstEnvMap, a);
    EXPECT_EQ(a->GetNext(), b);

    // a leaves for the west: the east room is free and b takes it.
    a->SetPosition(mVec3(-5, 0, 0));
    EXPECT_EQ(a->GetRoom(), west);
    // Nothing was called on b: the move of a freed the room, and b, still at x = 7, was filed
    // there as part of that move.
    EXPECT_EQ(b->GetRoom(), east);
    EXPECT_EQ(east->GetEnvironmentMap().Get(), b);
    // Into a room that has a map: no room.
    b->SetPosition(mVec3(-6, 0, 0));
    EXPECT_EQ(b->GetRoom(), nullptr);
    // Leaving a room empties it even when the map finds no new one, so the east is free again.
    EXPECT_EQ(east->GetEnvironmentMap().Get(), nullptr);
    EXPECT_EQ(west->GetEnvironmentMap().Get(), a);
    // A map nothing holds stays unfiled; once rooms arrive the copy step files it.
    world.RemoveRoomSet(set);
    world.CleanGeomStateChangedList();
    b->SetPosition(mVec3(8, 0, 0));
    // The point x = 8 lies in the east room, but the world no longer has that room's set, so the
    // lookup finds nothing.
    EXPECT_EQ(b->GetRoom(), nullptr);
    world.AddRoomSet(set);
    world.CleanGeomStateChangedList();
    // Again without a call on b: its stored position is looked up once the set is back.
    EXPECT_EQ(b->GetRoom(), east);

    // Deleting a map takes it off the ring.
    m_objects.erase(std::find(m_objects.begin(), m_objects.end(), a));
    // It was taken out of m_objects just before, or TearDown would delete it a second time.
    delete a;
    EXPECT_EQ(eEnvironmentMap::s_pFirstEnvMap, b);
    // The ring's first pointer has moved on to b, which now closes the ring on itself.
    EXPECT_EQ(b->GetNext(), b);
}

}  // namespace
