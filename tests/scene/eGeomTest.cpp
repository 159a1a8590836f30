// Geoms: type records, flags and scale, the world's rings, the copy to draw state,
// the dynamic hierarchy, fades and material-variable blends, IK target states, the
// world's ids and the engine module.
#include "scene/eGeom.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "math/mBox.h"
#include "platform/eConfigWii.h"
#include "platform/eEngine.h"
#include "scene/eGeomTemplate.h"
#include "scene/eModelIkState.h"
#include "scene/eRoom.h"
#include "scene/eWorld.h"
#include "tests/support/TestGeoms.h"
#include "tests/support/Frames.h"

namespace {

// Turned a quarter about Z: x goes to +y, y to -x.
mOCS Turned(float x, float y, float z) {
    mOCS f = fixture::At(x, y, z);
    // The three vectors are where the local x, y and z axes point. With Turned(5, 0, 0) the local
    // point (1, 0, 0) therefore lands at (5, 1, 0).
    f.basis = mBasis(mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, 0, 1));
    return f;
}

void ExpectPosition(const mVec3& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-5f);
    EXPECT_NEAR(p.y, y, 1e-5f);
    EXPECT_NEAR(p.z, z, 1e-5f);
}

// Make creates geoms from the fixture's pool and remembers them for TearDown, and Placed also
// brings them into the world ready to draw. Most tests change a geom's update side first and then
// let the world's Clean calls bring transforms up to date or copy the state to the draw side. What
// a test sees therefore depends on which of these calls it has already made.
class eGeomTest : public ::testing::Test {
protected:
    void SetUp() override { fixture::Hooks().Reset(); }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the geoms can still leave
        // the world and return their memory to the pool. Locals of the test body are already gone
        // by then.
        for (eGeom* g : m_geoms) delete g;
        fixture::Hooks().Reset();
    }

    template <typename T>
    T* Make() {
        T* g = static_cast<T*>(T::New(&pool, nullptr));
        m_geoms.push_back(g);
        return g;
    }
    // A geom in the world, active, with a visibility sphere, its state copied.
    template <typename T>
    T* Placed(float radius = 1.0f) {
        T* g = Make<T>();
        // The radius has to be set before activation, because activating a geom without one takes
        // it off the needs-update ring.
        g->SetVisVolume(mVec3(0, 0, 0), radius);
        g->AddToWorld(&world);
        g->SetGeomFlagsOnOff(eGeom::kActive, 0);
        // Copies the state once, so the geom is filed in the world and the test starts with an
        // empty state-changed ring.
        world.CleanGeomStateChangedList();
        return g;
    }
    // Deletes one geom now (its destructor is what is tested).
    void Destroy(eGeom* g) {
        // Forgotten first, or TearDown would delete the same geom again.
        std::erase(m_geoms, g);
        delete g;
    }

    cDynamicMemPool pool{"eGeomTest", 1u << 18, 0, 1.0f};
    eWorld world;

private:
    std::vector<eGeom*> m_geoms;
};

// --- Types and initial state ---------------------------------------------------------------------

TEST(eGeomTypes, RecordsNameIdsParentsAndFiles) {
    // A null directory marks a type without files of its own, and the directory and extension
    // checks are skipped for it.
    struct {
        const cType* type;
        unsigned int id;
        const cType* parent;
        const char* display;
        const char* dir;
        const char* ext;
    } cases[] = {
        {eGeom::Type(), 22, cBase::Type(), "Geom", nullptr, nullptr},
        {eStaticGeom::Type(), 26, eGeom::Type(), "Static Geom", nullptr, nullptr},
        {eDynamicGeom::Type(), 23, eGeom::Type(), "Dynamic Geom", nullptr, nullptr},
        {eGeomTemplate::Type(), 32, cObject::Type(), "Geom Template", "GeomTemplates", "gt"},
        {eStaticGeomTemplate::Type(), 33, eGeomTemplate::Type(), "Static Geom Template", "GeomTemplates", "gt"},
        {eDynamicGeomTemplate::Type(), 34, eGeomTemplate::Type(), "Dynamic Geom Template", "GeomTemplates", "gt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(cType::GetTypeFromId(c.id), c.type);
        EXPECT_EQ(c.type->GetParent(), c.parent);
        EXPECT_STREQ(c.type->GetFriendlyName(), c.display);
        EXPECT_TRUE(c.type->IsAbstract());
        if (c.dir) {
            EXPECT_STREQ(c.type->GetDataDirectory(), c.dir);
            EXPECT_STREQ(c.type->GetFileExtension(), c.ext);
        }
    }
    // The group is looked up apart from the table because it can be created through its type
    // record, while the types above are abstract.
    const cType* group = cType::GetTypeFromId(31);
    ASSERT_EQ(group, eGeomTemplateGroup::Type());
    cDynamicMemPool pool("eGeomTypes", 1u << 12, 0, 1.0f);
    cGroup* g = dcast<cGroup*>(group->New(&pool, nullptr));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetManagedType(), eGeomTemplate::Type());
    delete g;
}

TEST_F(eGeomTest, NewGeomsStartWithTheirKindsFlags) {
    const eGeom* s = Make<tStaticGeom>();
    const tDynamicGeom* d = Make<tDynamicGeom>();
    // The two kinds differ in one bit, 0x1000 for static and 0x2000 for dynamic. The shared 0xE4
    // includes the three scale axis bits 0xE0, so a new geom scales along all axes.
    EXPECT_EQ(s->GetGeomFlags(), 0x10E4u);
    EXPECT_EQ(d->GetGeomFlags(), 0x20E4u);
    // The five low bits are pending from the start, so a new dynamic geom needs an Update before
    // NeedsUpdate can be false.
    EXPECT_EQ(d->GetUpdateFlags(), 0x1Fu);
    EXPECT_EQ(d->GetParentNodeIndex(), -1);
    EXPECT_FLOAT_EQ(d->GetOpacity(), 1.0f);
    EXPECT_TRUE(s->GetVisVolume().IsEmpty());
    EXPECT_TRUE(s->GetDrawState().placement.IsEmpty());
    EXPECT_EQ(s->GetDrawState().flatCullSlot, -1);
    EXPECT_FALSE(s->IsActive());
    EXPECT_EQ(s->GetWorld(), nullptr);
}

TEST_F(eGeomTest, ScaleHasAFloorAndReplacesTheAxisBits) {
    eGeom* g = Make<tStaticGeom>();
    g->SetScale(0.0f, 0xE0);
    // The bit pattern of 1e-5f. A scale of zero is raised to this floor, and comparing bits rather
    // than values demands exactly that number.
    EXPECT_EQ(std::bit_cast<uint32_t>(g->GetScale()), 0x3727C5ACu);

    // The bits 0x80, 0x40 and 0x20 stand for x, y and z, and an axis whose bit is clear reports 1.
    // The flags left outside the axes are 0x1004, so asking for 0x40 | 0x20 gives 0x1064.
    struct {
        unsigned int axes;
        float x, y, z;
        unsigned int flags;
    } cases[] = {
        {0x80, 3, 1, 1, 0x1084},
        {0x40 | 0x20, 1, 3, 3, 0x1064},
        {0x00, 1, 1, 1, 0x1004},
        {0x08 | 0x20, 1, 1, 3, 0x102C},  // a bit beyond the axes is ORed in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axes);
        // Turns all axis bits on and the extra bit 0x08 off before each case. SetScale then has to
        // clear axis bits as well as set them, and nothing is left over from the case before.
        g->SetGeomFlagsOnOff(0xE0, 0x08);
        g->SetScale(3.0f, c.axes);
        mVec3 s;
        g->GetScale(&s);
        ExpectPosition(s, c.x, c.y, c.z);
        EXPECT_EQ(g->GetGeomFlags(), c.flags);
    }
}

// --- Flags and rings -----------------------------------------------------------------------------

TEST_F(eGeomTest, SettingTheSameFlagsTwiceQueuesNothing) {
    eGeom* g = Make<tStaticGeom>();
    g->SetVisVolume(mVec3(0, 0, 0), 1.0f);
    g->AddToWorld(&world);
    // Joining the world queues the geom by itself, so the ring is emptied before the flag changes
    // are watched.
    world.CleanGeomStateChangedList();
    ASSERT_EQ(world.GetFirstStateChanged(), nullptr);

    g->SetGeomFlagsOnOff(eGeom::kActive, 0);
    EXPECT_EQ(world.GetFirstStateChanged(), g);
    world.CleanGeomStateChangedList();
    // The geom is already active, so the flags do not change and there is nothing new to copy.
    g->SetGeomFlagsOnOff(eGeom::kActive, 0);
    EXPECT_EQ(world.GetFirstStateChanged(), nullptr);
    EXPECT_EQ(world.GetFirstNeedsUpdate(), nullptr);
}

TEST_F(eGeomTest, ActivatingWithoutARadiusLeavesTheNeedsUpdateRing) {
    // Declared outside the loop so that it outlives each geom that has it as its primary room.
    eRoom room(nullptr);
    for (float radius : {0.0f, -1.0f, 2.0f}) {
        SCOPED_TRACE(radius);
        eGeom* g = Make<tStaticGeom>();
        g->SetVisVolume(mVec3(0, 0, 0), radius);
        g->AddToWorld(&world);
        world.CleanGeomStateChangedList();
        world.CleanGeomNeedsUpdateList();
        g->SetPrimaryRoom(&room);
        // Just the state-changed ring is emptied after the room is set, so any needs-update work
        // is still waiting when the geom is activated.
        world.CleanGeomStateChangedList();

        g->SetGeomFlagsOnOff(eGeom::kActive, 0);
        // A radius of 0 and a negative one behave alike: the dirty bit is cleared, the geom leaves
        // the ring and its room is dropped. With radius 2 the geom stays queued.
        if (radius > 0.0f) {
            EXPECT_TRUE(g->GetGeomFlags() & eGeom::kDirty);
            EXPECT_TRUE(g->IsOnNeedsUpdateList());
        } else {
            EXPECT_FALSE(g->GetGeomFlags() & eGeom::kDirty);
            EXPECT_FALSE(g->IsOnNeedsUpdateList());
            EXPECT_EQ(g->GetPrimaryRoom(), nullptr);
        }
        // The flag change itself must still reach the draw side, with or without a radius.
        EXPECT_TRUE(g->IsOnStateChangedList());
        world.CleanGeomStateChangedList();
        // Deleted here because the room is a local, and TearDown would run after it is gone.
        Destroy(g);
    }
}

TEST_F(eGeomTest, ATransformChangeQueuesTheGeomOnBothRings) {
    eGeom* g = Placed<tStaticGeom>();
    world.CleanGeomNeedsUpdateList();
    ASSERT_EQ(world.GetFirstNeedsUpdate(), nullptr);

    // A new geom already has the identity transform, so this call must return without queueing.
    g->SetLocalToWorld(mOCS::Identity());
    EXPECT_EQ(world.GetFirstStateChanged(), nullptr) << "an equal transform changes nothing";

    g->SetLocalToWorld(fixture::At(1, 2, 3));
    EXPECT_EQ(world.GetFirstNeedsUpdate(), g);
    EXPECT_EQ(world.GetFirstStateChanged(), g);
    // Collision walks bring transforms up to date without copying the draw state.
    world.CleanGeomNeedsUpdateList();
    EXPECT_EQ(world.GetFirstNeedsUpdate(), nullptr);
    // Bringing the transform up to date clears the dirty bit but leaves the geom on the
    // state-changed ring, which is why the draw state still holds the old position below.
    EXPECT_FALSE(g->GetGeomFlags() & eGeom::kDirty);
    ExpectPosition(g->GetDrawState().localToWorld.position, 0, 0, 0);
    world.CleanGeomStateChangedList();
    ExpectPosition(g->GetDrawState().localToWorld.position, 1, 2, 3);
}

TEST_F(eGeomTest, RingsKeepEveryGeomOnceInOrder) {
    tStaticGeom* a = Make<tStaticGeom>();
    tStaticGeom* b = Make<tStaticGeom>();
    tStaticGeom* c = Make<tStaticGeom>();
    // The geoms are linked by AddToWorld in the order of the calls.
    for (eGeom* g : {a, b, c}) g->AddToWorld(&world);
    a->AddToStateChangedList();  // already linked: nothing
    EXPECT_EQ(world.GetFirstStateChanged(), a);
    EXPECT_EQ(a->GetNextStateChanged(), b);
    EXPECT_EQ(b->GetNextStateChanged(), c);
    // The ring is closed, so the last geom leads back to the first. A walk has to stop at the
    // first geom, not at null.
    EXPECT_EQ(c->GetNextStateChanged(), a);

    b->RemoveFromStateChangedList();
    EXPECT_EQ(a->GetNextStateChanged(), c);
    // Removing the first geom moves the world's entry point on to the next one. The geom left
    // alone then links to itself.
    a->RemoveFromStateChangedList();
    EXPECT_EQ(world.GetFirstStateChanged(), c);
    EXPECT_EQ(c->GetNextStateChanged(), c);
    c->RemoveFromStateChangedList();
    EXPECT_EQ(world.GetFirstStateChanged(), nullptr);
    c->RemoveFromStateChangedList();  // not linked: nothing
    EXPECT_FALSE(c->IsOnStateChangedList());
}

// --- The copy to draw state ------------------------------------------------------------------------

TEST_F(eGeomTest, TheDrawSphereCoversAScalingBasis) {
    eGeom* g = Make<tStaticGeom>();
    g->SetVisVolume(mVec3(1, 1, 0), 1.0f);
    g->SetScale(3.0f, eGeom::kScaleX);
    mOCS f = fixture::At(10, 0, 0);
    f.basis = mBasis(mVec3(2, 0, 0), mVec3(0, 2, 0), mVec3(0, 0, 2));
    g->SetLocalToWorld(f);
    // Called directly, since this geom is in no world whose Clean call would do the copy.
    g->CopyUpdateToDrawState();
    const mSphere& s = g->GetDrawState().worldVisSphere;
    // Centre (1 x 3, 1, 0) doubled by the basis, then moved by 10 along x.
    ExpectPosition(s.GetCenter(), 16, 2, 0);
    // Radius 1 times the scale 3 along x times the 2 from the basis. The largest factor counts, so
    // the sphere still covers the geom along its most stretched axis.
    EXPECT_FLOAT_EQ(s.radius, 6.0f);
    EXPECT_FLOAT_EQ(g->GetDrawState().scale, 3.0f);
    EXPECT_EQ(g->GetDrawState().geomFlags, g->GetGeomFlags());
    // The update side's sphere ignores the basis's own scaling.
    EXPECT_FLOAT_EQ(g->GetWorldVisVolume().radius, 3.0f);
    ExpectPosition(g->GetWorldVisVolume().GetCenter(), 16, 2, 0);
}

TEST_F(eGeomTest, AnActiveGeomIsFiledInTheWorldWithSlack) {
    eGeom* g = Placed<tStaticGeom>(1.5f);
    // A sphere of radius 1.5 at x = 4 reaches from 2.5 to 5.5. That is outside a placement of
    // radius 3.5 around the origin, so the geom has to be filed anew.
    g->SetLocalToWorld(fixture::At(4, 0, 0));
    world.CleanGeomStateChangedList();
    EXPECT_TRUE(g->IsInWorldRing());
    EXPECT_EQ(world.GetFirstGeom(), g);
    ExpectPosition(g->GetDrawState().placement.GetCenter(), 4, 0, 0);
    // The visibility radius 1.5 plus a slack of 2.
    EXPECT_FLOAT_EQ(g->GetDrawState().placement.radius, 3.5f);

    // Deactivating takes the geom out of the world's ring at the next copy, and the empty
    // placement marks it as not filed.
    g->SetGeomFlagsOnOff(0, eGeom::kActive);
    world.CleanGeomStateChangedList();
    EXPECT_FALSE(g->IsInWorldRing());
    EXPECT_EQ(world.GetFirstGeom(), nullptr);
    EXPECT_TRUE(g->GetDrawState().placement.IsEmpty());
}

TEST_F(eGeomTest, LeavingTheWorldTakesEffectAtTheNextCopy) {
    eGeom* g = Placed<tStaticGeom>();
    ASSERT_TRUE(g->IsInWorldRing());
    // Leaves the geom dirty and queued, so that leaving has to clean up both rings and not just
    // the one it needs itself.
    g->SetLocalToWorld(fixture::At(1, 0, 0));
    g->RemoveFromWorld();
    EXPECT_EQ(g->GetWorld(), &world) << "still in the world until the copy";
    world.CleanGeomStateChangedList();
    EXPECT_EQ(g->GetWorld(), nullptr);
    EXPECT_FALSE(g->IsOnStateChangedList());
    EXPECT_FALSE(g->IsOnNeedsUpdateList());
    EXPECT_FALSE(g->IsInWorldRing());
    EXPECT_TRUE(g->GetDrawState().placement.IsEmpty());
    // The copy ends the leaving phase and clears both bits, so the geom can join a world again
    // without leftovers.
    EXPECT_EQ(g->GetGeomFlags() & (eGeom::kLeaving | eGeom::kDirty), 0u);
    EXPECT_EQ(world.GetFirstStateChanged(), nullptr);
    EXPECT_EQ(world.GetFirstNeedsUpdate(), nullptr);
    EXPECT_EQ(world.GetFirstGeom(), nullptr);
}

TEST_F(eGeomTest, ADeletedGeomLeavesItsWorldAtOnce) {
    eGeom* a = Placed<tStaticGeom>();
    eGeom* b = Placed<tDynamicGeom>();
    b->SetLocalToWorld(fixture::At(0, 5, 0));  // dirty and queued
    // No copy runs between deleting and checking. The destructor has to unlink the geom from the
    // rings itself, or the world would keep pointers to freed memory.
    Destroy(b);
    Destroy(a);
    EXPECT_EQ(world.GetFirstGeom(), nullptr);
    EXPECT_EQ(world.GetFirstStateChanged(), nullptr);
    EXPECT_EQ(world.GetFirstNeedsUpdate(), nullptr);
}

TEST_F(eGeomTest, SwitchingTemplatesCopiesAroundAnInactivePhase) {
    tStaticGeomTemplate t(nullptr);
    t.SetGUID(cGUID(0x7E20, 1));
    // The template has its GUID and is known to the manager before a handle to it is made.
    ASSERT_TRUE(cManager::Add(&t));
    eGeom* g = Placed<tStaticGeom>();
    g->SetTemplate(cHandleT<eGeomTemplate>(&t), true);
    EXPECT_EQ(g->GetTemplate(), &t);
    EXPECT_EQ(fixture::Hooks().resets, 1);
    EXPECT_TRUE(g->IsActive());
    EXPECT_TRUE(g->IsInWorldRing()) << "filed again by the second copy";
    // The template is a local and goes away before TearDown deletes the geom, so it is taken off
    // here. Clearing it must not count as a reset.
    g->SetTemplate(cHandleT<eGeomTemplate>(), false);
    EXPECT_EQ(g->GetTemplate(), nullptr);
    EXPECT_EQ(fixture::Hooks().resets, 1);
}

TEST(eWorldIds, CountersSkipZero) {
    // The counters are held by reference, so the test can put them just before the wrap and set
    // them back afterwards.
    struct {
        unsigned int& counter;
        unsigned int (*next)();
    } cases[] = {{eWorld::s_nCullId, &eWorld::GetNextCullId}, {eWorld::s_nVolumeCullId, &eWorld::GetNextVolumeCullId}};
    for (const auto& c : cases) {
        const unsigned int saved = c.counter;
        c.counter = 1;  // as at start-up
        EXPECT_EQ(c.next(), 2u);
        EXPECT_EQ(c.next(), 3u);
        c.counter = 0xFFFFFFFFu;
        // Adding one to 0xFFFFFFFF wraps to 0, which is skipped, so the next id is 1.
        EXPECT_EQ(c.next(), 1u);
        c.counter = saved;
    }
}

// --- Hierarchy -----------------------------------------------------------------------------------

TEST_F(eGeomTest, AChildTakesItsParentsFlagsButOnlySharedScaleAxes) {
    tDynamicGeom* parent = Make<tDynamicGeom>();
    tDynamicGeom* child = Make<tDynamicGeom>();
    parent->SetScale(1.0f, eGeom::kScaleX | eGeom::kScaleY);
    // Set before AddChild, because the test is about the flags a child takes over when it is
    // linked.
    parent->SetGeomFlagsOnOff(eGeom::kNoOcclusionTest | eGeom::kActive, 0);
    child->SetScale(1.0f, eGeom::kScaleZ | eGeom::kScaleY);
    parent->AddChild(child, 3);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(child->GetParentNodeIndex(), 3);
    // The parent scales along x and y and the child along z and y, so y is the one axis they
    // share. The child loses its own z.
    EXPECT_EQ(child->GetGeomFlags() & eGeom::kScaleAxes, unsigned{eGeom::kScaleY});
    EXPECT_TRUE(child->GetGeomFlags() & eGeom::kNoOcclusionTest);
    EXPECT_TRUE(child->IsActive());
    // The child's place and its combined opacity now depend on the parent, so both have to be
    // worked out again.
    EXPECT_TRUE(child->GetGeomFlags() & eGeom::kDirty);
    EXPECT_TRUE(child->GetUpdateFlags() & eDynamicGeom::kUpdateOpacity);
}

TEST_F(eGeomTest, AnIndependentChildKeepsItsActiveState) {
    tDynamicGeom* parent = Make<tDynamicGeom>();
    tDynamicGeom* follower = Make<tDynamicGeom>();
    tDynamicGeom* independent = Make<tDynamicGeom>();
    tDynamicGeom* grandchild = Make<tDynamicGeom>();
    // Set before the geom is linked, so neither linking nor the parent's later flag changes reach
    // its active state.
    independent->SetDynamicGeomFlagsOnOff(eDynamicGeom::kIndependent, 0);
    parent->AddChild(follower, -1);
    parent->AddChild(independent, -1);
    follower->AddChild(grandchild, -1);

    parent->SetGeomFlagsOnOff(eGeom::kActive, 0);
    EXPECT_TRUE(follower->IsActive());
    EXPECT_TRUE(grandchild->IsActive()) << "flag changes travel down the whole hierarchy";
    EXPECT_FALSE(independent->IsActive());
    independent->SetGeomFlagsOnOff(eGeom::kActive, 0);
    // The opposite direction: the parent and its followers go inactive while the independent child
    // keeps the state set on it directly.
    parent->SetGeomFlagsOnOff(0, eGeom::kActive);
    EXPECT_FALSE(follower->IsActive());
    EXPECT_FALSE(grandchild->IsActive());
    EXPECT_TRUE(independent->IsActive());
}

TEST_F(eGeomTest, ChildrenFollowTheirParentUntilDetached) {
    tDynamicGeom* parent = Make<tDynamicGeom>();
    tDynamicGeom* child = Make<tDynamicGeom>();
    parent->SetLocalToWorld(Turned(5, 0, 0));
    child->SetLocalToWorld(fixture::At(1, 0, 0));
    // The child's transform is kept as it is and read as relative to the parent from now on. Its
    // world position therefore moves from (1, 0, 0) to (5, 1, 0).
    parent->AddChild(child, -1);
    // Relative to the parent now: its x axis points along world y.
    ExpectPosition(child->GetLocalToWorld().position, 5, 1, 0);
    ExpectPosition(child->GetLocalToWorld().basis.X, 0, 1, 0);

    // Detaching does the opposite of linking: the world transform stays and the relation to the
    // parent is dropped.
    child->Detach();
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetParentNodeIndex(), -1);
    EXPECT_EQ(parent->GetFirstChild(), nullptr);
    ExpectPosition(child->GetLocalToWorld().position, 5, 1, 0);
    ExpectPosition(child->GetLocalToWorld().basis.X, 0, 1, 0);
    parent->SetLocalToWorld(fixture::At(100, 0, 0));
    // Asking for the transform makes the parent bring itself up to date, which would carry along a
    // child that was still linked.
    parent->GetLocalToWorld();
    ExpectPosition(child->GetLocalToWorld().position, 5, 1, 0);
}

TEST_F(eGeomTest, MovingADynamicGeomBackBeforeItsUpdateIsNotLost) {
    tDynamicGeom* g = Make<tDynamicGeom>();
    g->SetLocalToWorld(fixture::At(1, 0, 0));
    ExpectPosition(g->GetLocalToWorld().position, 1, 0, 0);
    // Moved away and straight back while the first move still waits for its update.
    g->SetLocalToWorld(fixture::At(2, 0, 0));
    // The world transform still reads x = 1 here while the move to 2 is pending. Comparing the new
    // transform with that old value would drop this call as no change and leave the geom at 2.
    g->SetLocalToWorld(fixture::At(1, 0, 0));
    ExpectPosition(g->GetLocalToWorld().position, 1, 0, 0);
}

TEST_F(eGeomTest, APositionOnlyChildIgnoresItsParentsTurn) {
    tDynamicGeom* parent = Make<tDynamicGeom>();
    tDynamicGeom* child = Make<tDynamicGeom>();
    parent->SetLocalToWorld(Turned(10, 0, 0));
    child->SetDynamicGeomFlagsOnOff(eDynamicGeom::kPositionOnly, 0);
    parent->AddChild(child, -1);
    child->SetLocalToParent(fixture::At(1, 0, 0));
    // Just the parent's position is added, 10 + 1 = 11. With the parent's quarter turn the child
    // would be at (10, 1, 0) instead.
    ExpectPosition(child->GetLocalToWorld().position, 11, 0, 0);
    ExpectPosition(child->GetLocalToWorld().basis.X, 1, 0, 0);
    // A world transform set on it is where it ends up.
    child->SetLocalToWorld(fixture::At(20, 5, 0));
    ExpectPosition(child->GetLocalToWorld().position, 20, 5, 0);
    // The local position is worked back from the world one by taking off the parent's position: 20
    // - 10 = 10 along x and 5 along y.
    ExpectPosition(child->GetLocalToParent().position, 10, 5, 0);
}

TEST_F(eGeomTest, MovingAParentDirtiesTheWholeHierarchy) {
    tDynamicGeom* a = Placed<tDynamicGeom>();
    tDynamicGeom* b = Placed<tDynamicGeom>();
    tDynamicGeom* c = Placed<tDynamicGeom>();
    a->AddChild(b, -1);
    b->AddChild(c, -1);
    world.CleanGeomStateChangedList();
    a->SetLocalToWorld(fixture::At(0, 0, 7));
    EXPECT_TRUE(c->GetGeomFlags() & eGeom::kDirty);
    // Starting at the root clears the dirty bit of the parent first and then of the geoms below
    // it, whose transforms build on it.
    a->UpdateLocalToWorldRecurse();
    for (const eGeom* g : {a, b, c}) EXPECT_FALSE(g->GetGeomFlags() & eGeom::kDirty);
    world.CleanGeomStateChangedList();
    // The children sit at the parent's origin, so c ends at the same z of 7 as a.
    ExpectPosition(c->GetDrawState().localToWorld.position, 0, 0, 7);
    EXPECT_EQ(c->GetRoot(), a);
    EXPECT_TRUE(c->HasParent(a));
    EXPECT_FALSE(a->HasParent(c));

    // The copy step alone brings the children's draw states along.
    a->SetLocalToWorld(fixture::At(0, 0, 9));
    world.CleanGeomStateChangedList();
    ExpectPosition(c->GetDrawState().localToWorld.position, 0, 0, 9);
    EXPECT_EQ(world.GetFirstNeedsUpdate(), nullptr);
}

TEST_F(eGeomTest, DeletingAParentLetsItsChildrenGoWhereTheyAre) {
    tDynamicGeom* parent = Make<tDynamicGeom>();
    tDynamicGeom* c1 = Make<tDynamicGeom>();
    tDynamicGeom* c2 = Make<tDynamicGeom>();
    parent->SetLocalToWorld(fixture::At(2, 0, 0));
    parent->AddChild(c1, -1);
    parent->AddChild(c2, -1);
    // Children are linked in the order they were added.
    EXPECT_EQ(c1->GetNextSibling(), c2);
    EXPECT_EQ(c2->GetNextSibling(), nullptr);
    // The destructor has to detach the children with their world transforms kept. They stay at x =
    // 2 and hold no pointer to the deleted parent.
    Destroy(parent);
    for (tDynamicGeom* c : {c1, c2}) {
        EXPECT_EQ(c->GetParent(), nullptr);
        ExpectPosition(c->GetLocalToWorld().position, 2, 0, 0);
    }
}

// --- Update flags, fades and material variables ------------------------------------------------------

std::vector<const eDynamicGeom*> s_notified;
// The notification is a plain function pointer without data of its own, so it records into a
// vector at file level, which the test clears before use.
void Notify(eDynamicGeom* g) { s_notified.push_back(g); }

TEST_F(eGeomTest, TheOwnerHearsWhenUpdatesBecomePending) {
    tDynamicGeom* g = Make<tDynamicGeom>();
    s_notified.clear();
    g->SetUpdateNeededNotification(&Notify);
    // A new geom has update flags set, so registering has to report at once; otherwise the owner
    // would not hear of work that was already waiting.
    EXPECT_EQ(s_notified.size(), 1u) << "updates were pending already";
    // Empties the set of flags, so the next flag counts as a first one again.
    g->Update(0, 0);
    EXPECT_FALSE(g->NeedsUpdate());
    g->DirtyUpdateFlag(0x40);
    g->DirtyUpdateFlag(0x80);
    EXPECT_EQ(s_notified.size(), 2u) << "only the first bit after an empty set tells";
    // Both bits are kept, 0x40 | 0x80 = 0xC0, though just the first of them was reported.
    EXPECT_EQ(g->GetUpdateFlags(), 0xC0u);
}

TEST_F(eGeomTest, OpacityCombinesDownTheHierarchy) {
    tDynamicGeom* parent = Make<tDynamicGeom>();
    tDynamicGeom* child = Make<tDynamicGeom>();
    parent->AddChild(child, -1);
    // These first updates clear the flags left by creation and linking, so the flag checked below
    // comes from the opacity change.
    parent->Update(0, 0);
    child->Update(0, 0);
    parent->SetOpacity(0.5f);
    child->SetOpacity(0.5f);
    EXPECT_TRUE(child->GetUpdateFlags() & eDynamicGeom::kUpdateOpacity);
    // The parent goes first, because the child multiplies its own 0.5 by the parent's combined
    // opacity to reach 0.25.
    parent->Update(0, 0);
    child->Update(0, 0);
    EXPECT_FLOAT_EQ(child->GetCombinedOpacity(), 0.25f);
    // The draw side keeps its own opacity, which changes with this copy and not with Update.
    child->CopyUpdateToDrawState();
    EXPECT_FLOAT_EQ(child->GetDrawOpacity(), 0.25f);
}

TEST_F(eGeomTest, AMaterialVariableReachesItsTargetExactlyOnTime) {
    tDynamicGeom* g = Make<tDynamicGeom>();
    const cTimeValue half = cTimeValue::FromSeconds(0.5f);
    g->SetMaterialVariable(1, 1.0f, cTimeValue::FromSeconds(2.0f));
    // Starting a blend over time leaves the value alone until the first Update.
    EXPECT_FLOAT_EQ(g->GetMaterialVariables().y, 0.0f);
    // Each step covers dt / (time left) of what is left: 1/4, 1/3, 1/2, all.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (float e : expected) {
        EXPECT_TRUE(g->GetUpdateFlags() & eDynamicGeom::kUpdateMaterialVariables);
        g->Update(0, half);
        EXPECT_NEAR(g->GetMaterialVariables().y, e, 1e-6f);
    }
    // Compared exactly, unlike the steps before: the last step must land on the target itself,
    // without rounding error.
    EXPECT_EQ(g->GetMaterialVariables().y, 1.0f);
    // The step that reaches the target still leaves the flag set. One more Update finds nothing
    // left to blend and clears it.
    g->Update(0, half);
    EXPECT_FALSE(g->NeedsUpdate()) << "the blend has ended";

    g->SetMaterialVariable(2, 7.0f, 0);
    EXPECT_EQ(g->GetMaterialVariables().z, 7.0f) << "time 0 takes the value at once";
    // Clears the flag set by the change to index 2, so the check below is about the three calls
    // that follow.
    g->Update(0, half);
    // Valid indices are 0 to 3 for x, y, z and w. Indices on either side must be ignored and must
    // not mark the geom for an update.
    g->SetMaterialVariable(4, 9.0f, 0);
    g->SetMaterialVariable(-1, 9.0f, 0);
    g->SetMaterialVariable(2, 7.0f, half);  // the same target
    EXPECT_FALSE(g->NeedsUpdate());
    g->CopyUpdateToDrawState();
    EXPECT_EQ(g->GetDrawMaterialVariables().z, 7.0f);
}

TEST_F(eGeomTest, ChildrenTakeTheirParentsMaterialVariablesUnlessIndependent) {
    tDynamicGeom* parent = Make<tDynamicGeom>();
    tDynamicGeom* child = Make<tDynamicGeom>();
    tDynamicGeom* own = Make<tDynamicGeom>();
    // Set before linking and before the parent's change, so this child keeps the 2 set on it
    // instead of taking the parent's 5.
    own->SetDynamicGeomFlagsOnOff(eDynamicGeom::kIndependent, 0);
    parent->AddChild(child, -1);
    parent->AddChild(own, -1);
    own->SetMaterialVariable(0, 2.0f, 0);
    parent->SetMaterialVariable(0, 5.0f, 0);
    EXPECT_TRUE(child->GetUpdateFlags() & eDynamicGeom::kUpdateMaterialVariables);
    // Parent before children again, since a child copies the values the parent has after its own
    // update.
    parent->Update(0, 0);
    child->Update(0, 0);
    own->Update(0, 0);
    EXPECT_EQ(child->GetMaterialVariables().x, 5.0f);
    EXPECT_EQ(own->GetMaterialVariables().x, 2.0f);
}

// --- IK target states ----------------------------------------------------------------------------

TEST_F(eGeomTest, IkStatesLoseAGeomThatGoesAway) {
    tDynamicGeom* g = Make<tDynamicGeom>();
    eModelIkState a, b, c;
    // The link has two sides, the state naming its target and the geom keeping the state in a
    // ring. The ring is how the geom finds its states when it goes away.
    for (eModelIkState* s : {&a, &b, &c}) {
        s->SetTargetGeom(g);
        g->AddIkTargetState(s);
    }
    // b comes from the middle of the ring, so its neighbours have to be joined. Removing it again
    // or passing null must do nothing.
    g->RemoveIkTargetState(&b);
    g->RemoveIkTargetState(&b);  // no longer linked
    g->RemoveIkTargetState(nullptr);
    EXPECT_FALSE(b.IsInGeomRing());
    EXPECT_EQ(g->GetFirstIkTargetState(), &a);

    Destroy(g);
    // The destructor walks the remaining states, clears their target and marks them as having lost
    // it, so none of them is left with a pointer to the deleted geom.
    for (eModelIkState* s : {&a, &c}) {
        EXPECT_EQ(s->GetTargetGeom(), nullptr);
        EXPECT_TRUE(s->HasLostTarget());
        EXPECT_FALSE(s->IsInGeomRing());
    }
    // b was unlinked before the geom was deleted, so the destructor did not reach it.
    EXPECT_FALSE(b.HasLostTarget());
}

// --- Module --------------------------------------------------------------------------------------

TEST(eGeomModule, GivesTheGeomManagerItsConfiguredMemoryOnce) {
    cMemAllocator* allocator = eGeom::s_geomMgrPool.GetAllocator();
    // The pool is static and may hold memory from an earlier initialisation. It must be empty for
    // the first size below to take effect.
    allocator->FreePoolMemory();
    eConfigWii config(nullptr);
    // Set before the module starts, since initialising takes the pool size from the configuration.
    config.nGeomManagerPoolSize = 0x10000;
    EXPECT_STREQ(eEngine::GetModule(eEngine::kGeom).GetName(), "eGeom");
    ASSERT_TRUE(eEngine::GetModule(eEngine::kGeom).GetInitialize()());
    EXPECT_EQ(allocator->GetSize(), 0x10000u);
    config.nGeomManagerPoolSize = 0x20000;
    // A second start with twice the size must succeed but keep the first memory, because objects
    // may already live in it.
    ASSERT_TRUE(eGeom::Initialize());
    EXPECT_EQ(allocator->GetSize(), 0x10000u) << "memory once given stays";
    // Gives the memory back, so the static pool is left as empty as this test made it at the
    // start.
    allocator->FreePoolMemory();
}

}  // namespace
