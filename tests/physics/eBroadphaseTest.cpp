// Rigid bodies and the broadphase: sleeping and waking, the fat boxes, copies, the
// collision filter, pair life in the two rings, the accumulators and the removal of
// many pairs at once. Bodies are boxes on test geoms whose surfaces come from the
// ground table (0 stone, mask bit 0x1; 1 mud, soft, 0x2; 2 wood, 0x4).
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "collision/eBoxShape.h"
#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "collision/eSurfaceProperty.h"
#include "physics/eBroadphase.h"
#include "physics/eCollisionPair.h"
#include "physics/eKeyframedController.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "platform/eConfigBase.h"
#include "scene/eWorld.h"
#include "sdk/hostcontrol.h"
#include "tests/collision/SurfaceFixture.h"
#include "tests/physics/PairGeom.h"
#include "tests/support/TestGeoms.h"

namespace {

constexpr int kStone = 0, kMud = 1, kWood = 2;

}  // namespace

// A subclass of the mesh shape: not a mesh shape for the body's flag.
class tDerivedMeshShape : public eMeshShape {
    cDECLARE_TYPE(tDerivedMeshShape)
    explicit tDerivedMeshShape(cBase* owner) : eMeshShape(owner) {}
};
cDEFINE_TYPE(tDerivedMeshShape, eMeshShape, 0xF052A001u, "Test Derived Mesh Shape", nullptr, nullptr, 16, 0);

namespace {

// Gives each test short helpers for building bodies and reading the pair rings. Body() only
// prepares a body. The test files it with CheckRigidBody, so masks, flags and indices can still be
// changed before the first scan for pairs.
class BroadphaseTest : public SurfaceFixture {
protected:
    // Geoms and controllers were allocated from world->pool, so they are deleted before the base
    // class tears down. Bodies and shapes are members and go later, with the fixture object
    // itself.
    void TearDown() override {
        for (eGeom* g : geoms) delete g;
        for (cBase* c : controllers) delete c;
        SurfaceFixture::TearDown();
    }

    eBroadphase& Broadphase() { return *ePhysics::Get()->GetBroadphase(); }

    tPairGeom* Geom() {
        tPairGeom* g = new (&world->pool, __FILE__, __LINE__) tPairGeom(nullptr);
        // The geom shares the surface and mask tables of the world's statics, so a surface index
        // means the same on a body as on a static model.
        g->surfaces = world->statics->surfaces;
        g->masks = world->statics->masks;
        geoms.push_back(g);
        return g;
    }
    ePhysicsController* Controller() {
        // New hands back a cBase, and that pointer is the one kept for deletion. The cast only
        // serves the callers, which need the controller type.
        cBase* c = eKeyframedController::New(&world->pool, nullptr);
        controllers.push_back(c);
        return static_cast<ePhysicsController*>(c);
    }
    // A simulated box of the half size on the surface, hitting stone and wood, that
    // collides with every sibling; not yet in the broadphase.
    eRigidBodyState& Body(tPairGeom* geom, int surface, const mVec3& at, float half = 0.5f) {
        // A fresh shape for each body, so one test can mix sizes and surfaces. The reference stays
        // valid because a deque does not move its elements when it grows at the end.
        eBoxShape& s = shapes.emplace_back(nullptr);
        s.SetHalfExtents(mVec3(half, half, half));
        s.SetBasicShapeProperties(mOCS::Identity(), cName("box"), 1.0f, mVec3(0.0f, 0.0f, 0.0f), surface, 0);
        s.FinishShape(false, 1.0f);
        eRigidBodyState& b = bodies.emplace_back();
        b.SetGeom(geom);
        b.SetShape(&s);
        b.SetLocalToWorld(fixture::At(at.x, at.y, at.z));
        b.SetSimulated(true);
        // Mud (0x2) is left out, so a test about soft surfaces has to set its own hit mask.
        b.SetHitMask(0x1 | 0x4);
        // The body's own surface as a mask bit: stone 0 gives 0x1, mud 1 gives 0x2, wood 2 gives
        // 0x4. Other bodies' hit masks are matched against it.
        b.SetCachedCollisionMask(1u << surface);
        b.SetSameControllerCollisionBits(~0u);
        return b;
    }
    int NumPairs() { return Broadphase().GetPairs().GetSize(); }
    // The ring's pairs in order.
    static std::vector<eCollisionPair*> Ring(eCollisionPair* head) {
        std::vector<eCollisionPair*> out;
        // The ring is circular, so the walk ends on coming back to the head, not on null. A null
        // head skips the loop and gives an empty list.
        for (eCollisionPair* p = head; p;) {
            out.push_back(p);
            p = p->GetNext();
            if (p == head) break;
        }
        return out;
    }
    static std::vector<eCollisionPair*> Chain(const eRigidBodyState& body) {
        std::vector<eCollisionPair*> out;
        // A pair sits in the chains of both its bodies, so the next link has to be asked of the
        // body, not of the pair. The chain closes on its first pair, like the rings.
        for (eCollisionPair* p = body.GetFirstPair(); p;) {
            out.push_back(p);
            p = body.NextPair(p);
            if (p == body.GetFirstPair()) break;
        }
        return out;
    }

    eWorld scene;  // outlives the geoms placed in it
    std::vector<eGeom*> geoms;
    std::vector<cBase*> controllers;
    // Deques, because Body() returns references and bodies keep pointers to their shapes; a vector
    // would move its elements as it grew. The bodies are declared after the shapes and so are
    // destroyed before them.
    std::deque<eBoxShape> shapes;
    std::deque<eRigidBodyState> bodies;
};

mBox BoxBounds(float lo, float hi) { return mBox(mVec3(lo, lo, lo), mVec3(hi, hi, hi)); }

// --- Bodies ----------------------------------------------------------------------------------------

TEST_F(BroadphaseTest, SleepRegrowsTheBoxWithoutLookAhead) {
    tPairGeom* g = Geom();
    g->AddToWorld(&scene);
    eRigidBodyState& b = Body(g, kStone, mVec3(0.0f, 0.0f, 0.0f));
    Broadphase().CheckRigidBody(&b);
    // Set only so that waking has something to clear: SetSleepState(false) must drop the threshold
    // flag.
    b.SetHasWakeUpThreshold(true);
    b.SetSleepState(false);
    EXPECT_FALSE(b.HasWakeUpThreshold());
    b.SetLinearVelocity(mVec3(4.0f, 0.0f, 0.0f));
    b.SetAngularVelocity(mVec3(0.0f, 1.0f, 0.0f));
    b.UpdateAABB(false, true);
    mBox box;
    b.GetCullAABB(&box);
    // 0.5 of half size, 0.1 of margin and 2.0 of look-ahead for the speed of 4 along X.
    EXPECT_FLOAT_EQ(box.max.x, 2.6f);

    b.SetSleepState(true);
    b.GetCullAABB(&box);
    // Asleep, the box is the same on both sides, 0.4 past the half size, with no reach towards the
    // velocity. Comparing the whole box also checks Y, Z and the minimum corner.
    EXPECT_EQ(box, BoxBounds(-0.9f, 0.9f));
    Broadphase().RemoveRigidBody(&b);
}

TEST_F(BroadphaseTest, TheConfigurationSetsTheLookAhead) {
    eConfigBase config(nullptr);
    config.fBodyBoxScale = 0.25f;
    config.fBodyBoxMax = 1.5f;
    // The configuration is a local object behind a global pointer, so the old pointer must be back
    // before this function returns. The checks in between are EXPECT, which do not leave early and
    // skip the restore.
    eConfigBase* saved = eConfigBase::s_pInstance;
    eConfigBase::s_pInstance = &config;
    // min(4 x 0.25, 1.5) = 1 and min(20 x 0.25, 1.5) = 1.5 past the 0.6 of the box.
    for (float vx : {4.0f, 20.0f}) {
        eRigidBodyState& b = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.0f));
        // Bodies start asleep, and a sleeping box has no look-ahead. The flag is cleared directly,
        // since this body is never filed in the broadphase and has no pairs to move.
        b.SetFlag(false, eRigidBodyState::kSleeping);
        b.SetLinearVelocity(mVec3(vx, 0.0f, 0.0f));
        b.GenerateAABB(false);
        mBox box;
        b.GetCullAABB(&box);
        EXPECT_FLOAT_EQ(box.max.x, vx == 4.0f ? 1.6f : 2.1f);
    }
    eConfigBase::s_pInstance = saved;
}

TEST_F(BroadphaseTest, OnlyAnExactMeshShapeMarksTheBody) {
    eMeshShape mesh(nullptr);
    tDerivedMeshShape derived(nullptr);
    eBoxShape box(nullptr);
    eRigidBodyState a, b, c;
    a.SetShape(&mesh);
    b.SetShape(&derived);
    c.SetShape(&box);
    EXPECT_TRUE(a.HasMeshShape());
    EXPECT_FALSE(b.HasMeshShape());
    EXPECT_FALSE(c.HasMeshShape());
}

TEST_F(BroadphaseTest, SetPositionOutsideTheBroadphaseMovesOnlyThePosition) {
    eRigidBodyState& b = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.0f));
    b.SetPosition(mVec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(b.GetLocalToWorld().position, mVec3(3.0f, 0.0f, 0.0f));
    mBox box;
    b.GetCullAABB(&box);
    // Nothing has generated a box for this body yet, and SetPosition must neither make one nor
    // file the body in the tree.
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_FALSE(b.IsInBroadphase());
    EXPECT_EQ(Broadphase().GetRigidBodyTree().GetNumObjects(), 0);
}

TEST_F(BroadphaseTest, ACopyStartsOutsideTheBroadphaseUnderItsOwnSerial) {
    tPairGeom* g = Geom();
    eRigidBodyState& a = Body(g, kStone, mVec3(0.0f, 0.0f, 0.0f));
    eRigidBodyState& b = Body(Geom(), kStone, mVec3(0.5f, 0.0f, 0.0f));
    Broadphase().CheckRigidBody(&a);
    Broadphase().CheckRigidBody(&b);
    ASSERT_EQ(NumPairs(), 1);
    // A velocity other than zero, so that the comparison below shows it was really copied and not
    // just left at a default.
    a.SetLinearVelocity(mVec3(1.0f, 2.0f, 3.0f));

    eRigidBodyState copy(a);
    EXPECT_NE(copy.GetSerial(), a.GetSerial());
    EXPECT_FALSE(copy.IsInBroadphase());
    EXPECT_EQ(copy.GetFirstPair(), nullptr);
    EXPECT_EQ(copy.GetSolverData(), nullptr);
    // The flags carry over except kInBroadphase. A copy that kept that bit would claim a place in
    // the tree that belongs to its source.
    EXPECT_EQ(copy.GetFlags(), a.GetFlags() & ~static_cast<uint32_t>(eRigidBodyState::kInBroadphase));
    EXPECT_EQ(copy.GetLinearVelocity(), a.GetLinearVelocity());
    EXPECT_EQ(copy.GetGeom(), g);
    EXPECT_EQ(copy.GetHitMask(), a.GetHitMask());

    // Assigned over another body: that body keeps its serial.
    eRigidBodyState other;
    const uint32_t serial = other.GetSerial();
    other = a;
    EXPECT_EQ(other.GetSerial(), serial);
    EXPECT_EQ(other.GetFirstPair(), nullptr);

    // Taking the copies out leaves the source's pair alone.
    copy.EnableCollision(false);
    other.EnableCollision(false);
    EXPECT_EQ(NumPairs(), 1);
    EXPECT_EQ(Chain(a).size(), 1u);
    EXPECT_EQ(Chain(b).size(), 1u);
}

// --- The filter ------------------------------------------------------------------------------------

TEST_F(BroadphaseTest, CanCollideTable) {
    // The order matters: kinds up to kIndex64 put both bodies on one geom, and kinds from
    // kSoftNotHit on make b mud. A new kind has to go in the right range.
    enum Kind { kTwoControllers, kSiblings, kIndex33, kIndex64, kTwoCullers, kCullerIgnores, kSoftNotHit, kSoftHit };
    const struct {
        Kind kind;
        int pairs;
        uint16_t soft;
    } rows[] = {
        {kTwoControllers, 0, 0}, {kSiblings, 1, 0}, {kIndex33, 0, 0}, {kIndex64, 1, 0},
        {kTwoCullers, 0, 0},     {kCullerIgnores, 0, 0}, {kSoftNotHit, 0, 0}, {kSoftHit, 1, eCollisionPair::kSoft},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        tPairGeom* g = Geom();
        const bool sameModel = r.kind <= kIndex64;
        eRigidBodyState& a = Body(g, kStone, mVec3(0.0f, 0.0f, 0.0f));
        eRigidBodyState& b = Body(sameModel ? g : Geom(), r.kind >= kSoftNotHit ? kMud : kStone,
                                  mVec3(0.5f, 0.0f, 0.0f));
        ePhysicsController* c = Controller();
        a.SetController(c);
        // Both bodies accept every sibling bit here, so in the first row only the differing
        // controllers can keep them apart.
        b.SetController(r.kind == kTwoControllers ? Controller() : c);
        a.SetSubObjectIndex(0);
        b.SetSubObjectIndex(1);
        switch (r.kind) {
            case kSiblings:
                // Each holds the other's index: a (index 0) has bit 1 and b (index 1) has bit 0.
                a.SetSameControllerCollisionBits(0x2);
                b.SetSameControllerCollisionBits(0x1);
                break;
            // The bits stay at ~0u, which has bits 0 to 31 only, so index 33 finds no bit set and
            // the pair is refused.
            case kIndex33: b.SetSubObjectIndex(33); break;
            case kIndex64:
                // Index 64 is matched by bit 0 (64 mod 64 = 0), so 0x1 on both sides is enough.
                // Together with the row for 33, this pins how indices past 31 behave.
                b.SetSubObjectIndex(64);
                a.SetSameControllerCollisionBits(0x1);
                b.SetSameControllerCollisionBits(0x1);
                break;
            case kTwoCullers:
                a.SetCuller(true);
                b.SetCuller(true);
                break;
            case kCullerIgnores:
                a.SetCuller(true);
                // b is stone, bit 0x1, which is exactly what the culler ignores.
                a.SetIgnoreMask(0x1);
                break;
            case kSoftHit: a.SetHitSoft(true); [[fallthrough]];
            case kSoftNotHit:
                // Only a's side can make this pair: b's hit mask does hold a's stone, but b is not
                // simulated and so does not count. a hits mud by mask in both rows, and the soft
                // setting alone decides.
                a.SetHitMask(0x2);
                b.SetSimulated(false);
                break;
            default: break;
        }
        Broadphase().CheckRigidBody(&a);
        Broadphase().CheckRigidBody(&b);
        ASSERT_EQ(NumPairs(), r.pairs);
        if (r.pairs) {
            EXPECT_EQ(a.GetFirstPair()->GetFlags() & eCollisionPair::kSoft, r.soft);
        }
        // The filter holds both ways: a re-scan from the other body finds the same.
        Broadphase().UpdatePairs(&b);
        EXPECT_EQ(NumPairs(), r.pairs);
        // Both bodies leave before the next row. They stay alive in the fixture and would
        // otherwise pair with the next row's boxes at the same place.
        Broadphase().RemoveRigidBody(&a);
        Broadphase().RemoveRigidBody(&b);
        EXPECT_EQ(NumPairs(), 0);
    }
}

TEST_F(BroadphaseTest, SiblingsNeedEachOthersBit) {
    // Each body's bits must hold the other's index: one-sided is not enough.
    tPairGeom* g = Geom();
    eRigidBodyState& a = Body(g, kStone, mVec3(0.0f, 0.0f, 0.0f));
    eRigidBodyState& b = Body(g, kStone, mVec3(0.5f, 0.0f, 0.0f));
    a.SetSubObjectIndex(0);
    b.SetSubObjectIndex(5);
    // a holds b's index (bit 5), but b holds bit 1 where a's index needs bit 0.
    a.SetSameControllerCollisionBits(1u << 5);
    b.SetSameControllerCollisionBits(0x2);
    Broadphase().CheckRigidBody(&a);
    Broadphase().CheckRigidBody(&b);
    EXPECT_EQ(NumPairs(), 0);
}

TEST_F(BroadphaseTest, StaticPairsNeedTheHitMaskAndTheSoftRule) {
    // A floor of mud (soft, bit 0x2) under the body.
    auto floor = [](uint16_t surface) {
        // Two triangles make a square 10 units wide at z = 0. A body at z = 0.3 with half size 0.5
        // spans -0.2 to 0.8 and so cuts through it.
        std::vector<fixture::MeshSourceTriangle> tris(2);
        tris[0].a = {-5, -5, 0};
        tris[0].b = {5, -5, 0};
        tris[0].c = {5, 5, 0};
        tris[1].a = {-5, -5, 0};
        tris[1].b = {5, 5, 0};
        tris[1].c = {-5, 5, 0};
        for (auto& t : tris) t.surface = surface;
        return tris;
    };
    world->AddModel(floor(kMud));
    // The first row fails on the mask (wood against mud), the second on the soft rule, and only
    // the third meets both conditions.
    const struct {
        uint32_t hit;
        bool hitSoft;
        int pairs;
    } rows[] = {{0x4, true, 0}, {0x2, false, 0}, {0x2, true, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.hit);
        eRigidBodyState& b = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.3f));
        b.SetHitMask(r.hit);
        b.SetHitSoft(r.hitSoft);
        Broadphase().CheckRigidBody(&b);
        EXPECT_EQ(NumPairs(), r.pairs);
        if (r.pairs) {
            const eCollisionPair* p = b.GetFirstPair();
            // A pair with static geometry has no second body; the model it touches is kept
            // instead.
            EXPECT_EQ(p->GetBodyB(), nullptr);
            EXPECT_EQ(p->GetStaticModel(), world->Models()[0]);
            EXPECT_EQ(p->GetFlags() & eCollisionPair::kSoft, eCollisionPair::kSoft);
        }
        Broadphase().RemoveRigidBody(&b);
    }
    // The static model leaving takes its pairs.
    eRigidBodyState& b = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.3f));
    b.SetHitMask(0x2);
    b.SetHitSoft(true);
    Broadphase().CheckRigidBody(&b);
    ASSERT_GT(NumPairs(), 0);
    ePhysics::Get()->InvalidateCacheEntries(world->Models()[0]);
    EXPECT_EQ(NumPairs(), 0);
    EXPECT_EQ(b.GetFirstPair(), nullptr);
}

TEST_F(BroadphaseTest, ObliteratedOrMasklessBodiesStayOutOfTheTree) {
    eRigidBodyState& gone = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.0f));
    gone.SetFlag(true, eRigidBodyState::kObliterated);
    eRigidBodyState& bare = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.0f));
    // Both masks have to be zero here: the body then neither hits anything nor can be hit, so
    // filing it would serve nothing.
    bare.SetCachedCollisionMask(0);
    bare.SetHitMask(0);
    eRigidBodyState& kept = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.0f));
    for (eRigidBodyState* b : {&gone, &bare, &kept}) Broadphase().CheckRigidBody(b);
    EXPECT_FALSE(gone.IsInBroadphase());
    EXPECT_FALSE(bare.IsInBroadphase());
    EXPECT_TRUE(kept.IsInBroadphase());
    EXPECT_EQ(Broadphase().GetRigidBodyTree().GetNumObjects(), 1);

    // Obliterating a filed body takes it out with its pairs.
    eRigidBodyState& other = Body(Geom(), kStone, mVec3(0.5f, 0.0f, 0.0f));
    Broadphase().CheckRigidBody(&other);
    ASSERT_EQ(NumPairs(), 1);
    // Unlike the raw SetFlag above, this call works on a body already filed and must also unlink
    // the pair from the other body's chain.
    kept.SetObliteratedState(true);
    EXPECT_FALSE(kept.IsInBroadphase());
    EXPECT_EQ(NumPairs(), 0);
    EXPECT_EQ(other.GetFirstPair(), nullptr);
}

// --- Pair life -------------------------------------------------------------------------------------

TEST_F(BroadphaseTest, SleepingPairsWakeIntoTheAwakeRing) {
    eRigidBodyState& a = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.0f));
    eRigidBodyState& b = Body(Geom(), kStone, mVec3(0.5f, 0.0f, 0.0f));
    Broadphase().CheckRigidBody(&a);
    Broadphase().CheckRigidBody(&b);
    ASSERT_EQ(NumPairs(), 1);
    eCollisionPair* p = a.GetFirstPair();
    EXPECT_EQ(Ring(Broadphase().GetSleepingPairs()), std::vector<eCollisionPair*>{p});
    EXPECT_EQ(Broadphase().GetAwakePairs(), nullptr);
    EXPECT_TRUE(p->GetFlags() & eCollisionPair::kSleeping);
    // The boxes overlap, yet a pair of two sleeping bodies reads as disjoint.
    EXPECT_TRUE(p->IsDisjoint());

    // One awake body is enough to move the pair to the awake ring. It goes back only when both
    // sleep again.
    b.SetSleepState(false);
    EXPECT_EQ(Ring(Broadphase().GetAwakePairs()), std::vector<eCollisionPair*>{p});
    EXPECT_EQ(Broadphase().GetSleepingPairs(), nullptr);
    EXPECT_FALSE(p->GetFlags() & eCollisionPair::kSleeping);

    b.SetSleepState(true);
    EXPECT_EQ(Ring(Broadphase().GetSleepingPairs()), std::vector<eCollisionPair*>{p});
}

TEST_F(BroadphaseTest, ARescanKeepsThePairAndChangesOnlyUnvisitedAndSoft) {
    // A is mud; B, not simulated, pairs with it and hits soft or not.
    eRigidBodyState& a = Body(Geom(), kMud, mVec3(0.0f, 0.0f, 0.0f));
    eRigidBodyState& b = Body(Geom(), kStone, mVec3(0.5f, 0.0f, 0.0f));
    b.SetSimulated(false);
    // The pair exists because a hits stone, which is not soft. The soft flag therefore starts
    // clear and later follows b's soft setting against a's mud.
    a.SetHitMask(0x1);
    Broadphase().CheckRigidBody(&a);
    Broadphase().CheckRigidBody(&b);
    ASSERT_EQ(NumPairs(), 1);
    eCollisionPair* p = a.GetFirstPair();
    // State that a narrow phase would leave on the pair is planted by hand: a touching flag, an
    // axis and an impulse. A re-scan that freed and rebuilt the pair would lose it.
    p->SetFlags(eCollisionPair::kTouching, 0);
    p->SetSeparatingAxis(mVec3(1.0f, 0.0f, 0.0f));
    eContactAccumulator* c = eContactAccumulator::New();
    c->impulse = 2.5f;
    ASSERT_TRUE(p->AddContactAccumulator(c));
    const uint16_t before = p->GetFlags();
    EXPECT_EQ(before & eCollisionPair::kSoft, 0);

    b.SetHitSoft(true);
    Broadphase().UpdatePairs(&a);
    ASSERT_EQ(NumPairs(), 1);
    EXPECT_EQ(a.GetFirstPair(), p);
    EXPECT_EQ(p->GetFlags(), before | eCollisionPair::kSoft);
    EXPECT_EQ(p->GetFirstContactAccumulator(), c);
    EXPECT_EQ(c->impulse, 2.5f);

    b.SetHitSoft(false);
    Broadphase().UpdatePairs(&b);
    EXPECT_EQ(b.GetFirstPair(), p);
    // Equal to the whole earlier value, so the re-scan, this time from the other body, must also
    // leave the unvisited bit as it found it.
    EXPECT_EQ(p->GetFlags(), before);
}

TEST_F(BroadphaseTest, ExternalPairsSurviveRescans) {
    eRigidBodyState& a = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.0f));
    eRigidBodyState& b = Body(Geom(), kStone, mVec3(20.0f, 0.0f, 0.0f));
    eRigidBodyState& c = Body(Geom(), kStone, mVec3(0.5f, 0.0f, 0.0f));
    for (eRigidBodyState* x : {&a, &b, &c}) Broadphase().CheckRigidBody(x);
    ASSERT_EQ(NumPairs(), 1);
    // The bodies are 20 apart, so no scan would make this pair. They are passed in reverse, yet a
    // must come out as body A because it was made first.
    Broadphase().AddDynamicPair(&b, &a, 0, 0, true);
    ASSERT_EQ(NumPairs(), 2);
    // The external pair is A-B ordered by serial, after the scanned pair with the same bodies would be.
    const std::vector<eCollisionPair*> chain = Chain(a);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_TRUE(chain[1]->IsExternal());
    EXPECT_EQ(chain[1]->GetBodyA(), &a);
    EXPECT_TRUE(chain[1]->IsDisjoint());

    Broadphase().UpdatePairs(&a);
    Broadphase().UpdatePairs(&b);
    EXPECT_EQ(NumPairs(), 2);
    // Only the external pair goes. The scanned pair of a and c stays, and b is left with none.
    Broadphase().RemoveExternalPairs(&a);
    EXPECT_EQ(NumPairs(), 1);
    EXPECT_FALSE(a.GetFirstPair()->IsExternal());
    EXPECT_EQ(b.GetFirstPair(), nullptr);
}

TEST_F(BroadphaseTest, BodiesPairInTheOrderTheyWereMadeWhereverTheyLie) {
    // Two bodies built in turn into slots in both address orders.
    for (bool firstHigh : {false, true}) {
        SCOPED_TRACE(firstHigh);
        // Raw storage lets the test choose which body has the lower address: first gets slot 0 in
        // one pass and slot 1 in the other.
        alignas(eRigidBodyState) unsigned char slots[2][sizeof(eRigidBodyState)];
        eRigidBodyState* first = new (slots[firstHigh ? 1 : 0]) eRigidBodyState();
        eRigidBodyState* second = new (slots[firstHigh ? 0 : 1]) eRigidBodyState();
        // Assigning from Body() fills in geom, shape and masks but keeps the serial given at
        // construction, so first still counts as the older body.
        for (eRigidBodyState* b : {first, second}) {
            *b = Body(Geom(), kStone, mVec3(b == first ? 0.0f : 0.5f, 0.0f, 0.0f));
            Broadphase().CheckRigidBody(b);
        }
        ASSERT_EQ(NumPairs(), 1);
        EXPECT_EQ(first->GetFirstPair()->GetBodyA(), first);
        EXPECT_EQ(first->GetFirstPair()->GetBodyB(), second);
        Broadphase().RemoveRigidBody(first);
        Broadphase().RemoveRigidBody(second);
    }
}

TEST_F(BroadphaseTest, AccumulatorsStopAtTheirCaps) {
    eRigidBodyState& a = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.0f));
    eCollisionPair pair(&a, nullptr, 0, 0, 0);
    for (int i = 0; i < 127; ++i) {
        eContactAccumulator* c = eContactAccumulator::New();
        c->feature.featureA = static_cast<unsigned short>(i);
        ASSERT_TRUE(pair.AddContactAccumulator(c)) << i;
    }
    // The pair holds at most 127 contacts and 31 frictions. A refused accumulator still belongs to
    // the caller, who must delete it.
    eContactAccumulator* refused = eContactAccumulator::New();
    EXPECT_FALSE(pair.AddContactAccumulator(refused));
    eContactAccumulator::Delete(refused);
    for (int i = 0; i < 31; ++i) ASSERT_TRUE(pair.AddFrictionAccumulator(eFrictionAccumulator::New())) << i;
    eFrictionAccumulator* refusedF = eFrictionAccumulator::New();
    EXPECT_FALSE(pair.AddFrictionAccumulator(refusedF));
    eFrictionAccumulator::Delete(refusedF);
    EXPECT_EQ(pair.GetNumContactAccumulators(), 127);
    EXPECT_EQ(pair.GetNumFrictionAccumulators(), 31);
    pair.RemoveContacts();
    EXPECT_EQ(pair.GetNumContactAccumulators(), 0);
    EXPECT_EQ(pair.GetFirstContactAccumulator(), nullptr);
}

TEST_F(BroadphaseTest, FindSkipsUsedAccumulatorsAndCleanupFreesStaleOnes) {
    eRigidBodyState& a = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.0f));
    eCollisionPair pair(&a, nullptr, 0, 0, 0);
    // Pushed at the head: the list reads 3, 2, 1 (keys and features alike).
    eContactAccumulator* c[3];
    eFrictionAccumulator* f[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = eContactAccumulator::New();
        c[i]->feature.Set(1, i == 2 ? 0 : 1, 0, 2, 0, 0);  // 0 and 1 share a feature
        pair.AddContactAccumulator(c[i]);
        // Friction entries follow the same pattern by key: 0 and 1 share key 7, and 2 has key 9.
        f[i] = eFrictionAccumulator::New();
        f[i]->key = i == 2 ? 9 : 7;
        pair.AddFrictionAccumulator(f[i]);
    }
    eContactFeature shared = c[0]->feature;
    // c[2] heads the list but has another feature, so the search passes it and returns c[1], the
    // newer of the two matches. Once that one is marked used, the next match is c[0].
    EXPECT_EQ(pair.FindContactAccumulator(shared), c[1]);
    c[1]->flags |= kAccumulatorUsed;
    EXPECT_EQ(pair.FindContactAccumulator(shared), c[0]);
    EXPECT_EQ(pair.FindFrictionAccumulator(7), f[1]);
    EXPECT_EQ(pair.FindFrictionAccumulator(8), nullptr);

    // Plain assignment also drops the used bit set above. The stale contact sits in the middle of
    // its list and the stale friction at the tail of its own, so both kinds of unlinking are
    // covered.
    c[1]->flags = kAccumulatorStale;
    f[0]->flags = kAccumulatorStale;
    // Despite its name, this call sweeps the friction list too, as the counts below show.
    pair.CleanupContactAccumulators();
    EXPECT_EQ(pair.GetNumContactAccumulators(), 2);
    EXPECT_EQ(pair.GetFirstContactAccumulator(), c[2]);
    EXPECT_EQ(c[2]->next, c[0]);
    EXPECT_EQ(pair.GetNumFrictionAccumulators(), 2);
    EXPECT_EQ(f[1]->next, nullptr);
    pair.RemoveContacts();
}

TEST_F(BroadphaseTest, DisjointOnlyWhenTheIntervalsPart) {
    // A spans [0, 1] on X; B starts at 1 (touching) or 1.01.
    const struct {
        // B is 1 wide, so a start of -1.01 gives [-1.01, -0.01], just clear of A, while -1 gives
        // [-1, 0], which touches. Touching counts as not disjoint.
        float bStart;
        bool disjoint;
    } rows[] = {{1.0f, false}, {1.01f, true}, {-1.01f, true}, {-1.0f, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bStart);
        eRigidBodyState& a = Body(Geom(), kStone, mVec3(0.5f, 0.0f, 0.0f));
        eRigidBodyState& b = Body(Geom(), kStone, mVec3(r.bStart + 0.5f, 0.0f, 0.0f));
        // With both bodies asleep the pair would read as disjoint whatever the axis says, so one
        // of them has to be awake.
        a.SetFlag(false, eRigidBodyState::kSleeping);
        eCollisionPair pair(&a, &b, 0, 0, 0);
        EXPECT_FALSE(pair.IsDisjoint());  // no axis yet
        pair.SetSeparatingAxis(mVec3(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(pair.IsDisjoint(), r.disjoint);
    }
}

TEST_F(BroadphaseTest, FiveThousandPairsGoInOneRescan) {
    // 5,000 small bodies under one large one: more than one removal list of pairs.
    eRigidBodyState& big = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.0f), 60.0f);
    Broadphase().CheckRigidBody(&big);
    std::vector<eRigidBodyState*> small;
    for (int i = 0; i < 5000; ++i) {
        eRigidBodyState& b = Body(Geom(), kStone, mVec3(-50.0f + (i % 100), -50.0f + (i / 100) * 2.0f, 0.0f), 0.2f);
        // Neighbours stand 1 apart along X and their fat boxes may overlap. As none of them is
        // simulated they do not pair with each other, and the count is exactly one pair for each
        // small body.
        b.SetSimulated(false);
        small.push_back(&b);
        Broadphase().CheckRigidBody(&b);
    }
    EXPECT_EQ(NumPairs(), 5000);
    // Nothing has moved, so this re-scan must neither add a second copy of a pair nor drop one.
    Broadphase().UpdatePairs(&big);
    EXPECT_EQ(NumPairs(), 5000);
    EXPECT_EQ(Chain(big).size(), 5000u);

    // Moved away: every pair goes in one re-scan.
    big.SetLocalToWorld(fixture::At(1000.0f, 0.0f, 0.0f));
    // Pairs are found by box, so the box has to follow the new transform before the body is filed
    // again.
    big.GenerateAABB(false);
    Broadphase().UpdateRigidBody(&big);
    EXPECT_EQ(NumPairs(), 0);
    for (eRigidBodyState* b : small) ASSERT_EQ(b->GetFirstPair(), nullptr);

}

TEST_F(BroadphaseTest, APoolTooFullForTheWorkListsLosesNoPair) {
    // A broadphase whose walk stack and removal list come from a pool with no room
    // for even their starting sizes (its pairs and tree nodes still come from the
    // physics pool).
    cDynamicMemPool small{"BroadphaseSmall", 4096, cMemAllocator::kTolerateFailure, 1.0f};
    // These two checks hold up the test's premise: the broadphase itself fits in the pool, but the
    // walk stack's starting size does not. If the sizes change, they fail here instead of letting
    // the test pass for nothing.
    ASSERT_LT(sizeof(eBroadphase) + 256, 4096u);
    ASSERT_GT(sizeof(eBroadphaseCullStackElem) * eBroadphase::kCullStackSize, 4096u);
    eBroadphase* bp = new (&small, __FILE__, __LINE__) eBroadphase;
    // Takes out what was logged before, so that the search further down finds only reports from
    // this broadphase.
    host::TakeReportLog();

    // Twelve small resting boxes in a row, enough that the walks split the tree's
    // root, then one large simulated box over all of them.
    std::vector<eRigidBodyState*> small12;
    for (int i = 0; i < 12; ++i) {
        eRigidBodyState& b = Body(Geom(), kStone, mVec3(-11.0f + 2.0f * i, 0.0f, 0.0f), 0.2f);
        b.SetSimulated(false);
        small12.push_back(&b);
        bp->CheckRigidBody(&b);
    }
    eRigidBodyState& big = Body(Geom(), kStone, mVec3(0.0f, 0.0f, 0.0f), 20.0f);
    bp->CheckRigidBody(&big);
    EXPECT_EQ(bp->GetPairs().GetSize(), 12);
    EXPECT_EQ(Chain(big).size(), 12u);
    // The report proves that the walk really ran short of room. Twelve pairs alone would also come
    // from a normal walk.
    EXPECT_NE(host::TakeReportLog().find("walk stack"), std::string::npos);

    // Moved away, the re-scan takes every pair out again.
    big.SetLocalToWorld(fixture::At(1000.0f, 0.0f, 0.0f));
    big.GenerateAABB(false);
    bp->UpdateRigidBody(&big);
    EXPECT_EQ(bp->GetPairs().GetSize(), 0);
    EXPECT_EQ(big.GetFirstPair(), nullptr);
    for (eRigidBodyState* b : small12) EXPECT_EQ(b->GetFirstPair(), nullptr);
    EXPECT_NE(host::TakeReportLog().find("removal list"), std::string::npos);

    // The bodies outlive this broadphase, so they are taken out of it first. It was built in the
    // local pool, so it is then destroyed by hand and its memory returned before that pool goes
    // out of scope.
    bp->RemoveRigidBody(&big);
    for (eRigidBodyState* b : small12) bp->RemoveRigidBody(b);
    bp->~eBroadphase();
    cMemPool::FreeToOwner(bp);
}

TEST(eGrowingList, KeepsEveryEntryPastItsStartingSize) {
    // The walk stack starts at 256 entries: a walk that needs more keeps them all.
    eGrowingList<int, eBroadphase::kCullStackSize> stack;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(stack.Push(i));
    // 256 doubled twice is 1024, the first such size that holds 1000 entries.
    EXPECT_EQ(stack.GetCapacity(), 1024);
    int v = -1;
    // Entries come back last in, first out, which shows that growing kept both their values and
    // their order. Pop on the emptied list returns false.
    for (int i = 999; i >= 0; --i) {
        ASSERT_TRUE(stack.Pop(&v));
        ASSERT_EQ(v, i);
    }
    EXPECT_FALSE(stack.Pop(&v));
}

}  // namespace
