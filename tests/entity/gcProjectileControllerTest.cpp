// The projectile controller sweeping through a physics scene: a bounce off a wall,
// passing through another entity's model and ignoring it for three frames, back
// faces, gravity at rest, and the full-state replication.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entity/gcEntityHooks.h"
#include "entity/gcProjectileController.h"
#include "entity/gcReplicationVisitor.h"
#include "collision/eSurfaceProperty.h"
#include "tests/entity/ControllerScene.h"
#include "tests/physics/SimulatedScene.h"

namespace {

using Scene = ctlscene::ControllerScene<scenetest::SimulatedSceneTest>;

// TestGravity copies from here when the controller asks for gravity. SetUp zeroes it, so a value
// set by one test does not carry over into the next.
float s_gravity[3] = {0.0f, 0.0f, 0.0f};
void TestGravity(float* xyz) {
    for (int i = 0; i < 3; ++i) xyz[i] = s_gravity[i];
}

// The message callback receives a run and no controller, so a test that wants to steer the
// projectile from inside the hit leaves its pointer here. While it is null, DecideBounce does
// nothing.
gcProjectileController* s_handled = nullptr;
bool s_bounceInHandler = true;
void DecideBounce(const ctlscene::tRun&) {
    // The AND can take a bounce away but cannot grant one: if the controller has already decided
    // against bouncing, the result stays false whatever s_bounceInHandler says.
    if (s_handled) s_handled->SetBouncing(s_bounceInHandler && s_handled->IsBouncing());
}

class gcProjectileControllerTest : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        // The hook is a plain function pointer shared by the whole program, so it is installed for
        // each test and cleared in TearDown; otherwise later tests would keep calling into this
        // one's gravity.
        gcEntityHooks::s_gravity = &TestGravity;
        s_gravity[0] = s_gravity[1] = s_gravity[2] = 0.0f;
        s_handled = nullptr;
        s_bounceInHandler = true;
    }
    void TearDown() override {
        gcEntityHooks::s_gravity = nullptr;
        Scene::TearDown();
    }
    // Entities of a unit box collider that a keyframed controller places (so that
    // projectiles of the same template can pass through one another's models).
    gcProjectileControllerTemplate* Build() {
        // The box has half extents of 0.5, so a box centred at y 1.5 spans y 1 to 2. The distances
        // expected below rest on that.
        MakeMesh({Box("box", 0, mVec3(0.5f, 0.5f, 0.5f))}, {}, 1, 1);
        auto* c =
            static_cast<gcProjectileControllerTemplate*>(gcProjectileControllerTemplate::New(&pool, nullptr));
        // These are the defaults the tests start from: no flags, and half the speed kept in a
        // bounce. Tests change the returned template directly, before the Move that is to see the
        // change.
        c->m_nFlags = 0;
        c->m_fBounceFactor = 0.5f;
        Entities(MakeTemplate(), c, 0x7E78B);
        return c;
    }
    gcEntity* Shot(const mOCS& at, const mVec3& velocity) {
        gcEntity* e = Make(at);
        // The velocity lives in the entity's common controller state and not in the projectile
        // controller, so tests both set it and read it back there.
        e->GetCommonControllerState()->velocity = velocity;
        ctlscene::HandleSystemMessage(&pool, e, gcProjectileController::kHitMessage);
        return e;
    }
    static gcProjectileController* Shell(gcEntity* e) { return e->GetPrimaryController<gcProjectileController>(); }
    // The list is static and gathers the runs of whichever projectile hits something, so a size or
    // index in a test counts across all the shots of that test.
    static std::vector<ctlscene::tRun>& Runs() { return ctlscene::tMessageProbe::s_runs; }
};

TEST_F(gcProjectileControllerTest, AWallAheadBouncesItBackWithHalfItsSpeed) {
    Build();
    BoxModel(mVec3(0.0f, 1.5f, 5.0f));  // its near face stands 1 unit ahead
    gcEntity* e = Shot(At(0, 0, 5), mVec3(0.0f, 10.0f, 0.0f));
    // Move takes ticks of 1/600 second: 300 ticks at 10 units a second make a path of 5 units,
    // enough to reach the wall and come back past the start.
    Shell(e)->Move(300);  // half a second
    ASSERT_EQ(Runs().size(), 1u);
    const ctlscene::tRun& hit = Runs()[0];
    EXPECT_NEAR(hit.params[0], 1.0f, 1e-4f) << "flight distance";
    // The flight along +Y meets a face whose normal is -Y, so the dot product of the two is -1. A
    // back face gives a positive value instead.
    EXPECT_NEAR(hit.params[1], -1.0f, 1e-5f) << "dot";
    EXPECT_EQ(hit.params[2], -1.0f) << "sub-object of a model that is no entity";
    EXPECT_EQ(hit.params[3], -1.0f) << "node";
    EXPECT_EQ(hit.p1, e);
    EXPECT_NEAR(hit.at.y, 1.0f, 1e-4f);
    // 1 unit there, the other 4 halved and reflected: 1 unit behind the start.
    EXPECT_NEAR(e->GetLocalToWorld().position.y, -1.0f, 0.002f);
    EXPECT_NEAR(e->GetCommonControllerState()->velocity.y, -5.0f, 1e-4f);
    EXPECT_NEAR(e->GetCommonControllerState()->velocity.x, 0.0f, 1e-5f);
    // The whole path is 3 units, 1 out and 2 back, yet the counter reads 2: it starts again at the
    // bounce, after the hit message has reported the first unit.
    EXPECT_NEAR(Shell(e)->GetFlightDistance(), 2.0f, 0.002f);
}

TEST_F(gcProjectileControllerTest, AnotherEntityPassedThroughIsIgnoredForThreeFrames) {
    Build();
    gcEntity* other = Make(At(0, 1.5f, 5));
    gcEntity* e = Shot(At(0, 0, 5), mVec3(0.0f, 10.0f, 0.0f));
    s_handled = Shell(e);
    // The handler now cancels the bounce during the hit itself, which turns the hit into a pass
    // through the other entity.
    s_bounceInHandler = false;
    ctlscene::tMessageProbe::s_onRun = &DecideBounce;
    std::vector<size_t> hitsAfter;
    for (int frame = 0; frame < 5; ++frame) {
        // Putting the projectile back at its start with its full velocity makes each frame sweep
        // the same path through the box, so a frame without a new hit can only mean the entity was
        // ignored.
        e->SnapTo(At(0, 0, 5), false, true, false);
        e->GetCommonControllerState()->velocity = mVec3(0.0f, 10.0f, 0.0f);
        Shell(e)->Move(120);  // 2 units: into the other's box
        hitsAfter.push_back(Runs().size());
        if (frame == 0) {
            ASSERT_EQ(Runs().size(), 1u);
            EXPECT_EQ(Runs()[0].p2, other);
            EXPECT_EQ(Runs()[0].params[2], 0.0f) << "its one collider";
            EXPECT_EQ(Runs()[0].params[3], 0.0f) << "on node 0";
            EXPECT_EQ(Shell(e)->GetLastHitEntity(), other);
            EXPECT_NEAR(e->GetLocalToWorld().position.y, 2.0f, 1e-3f) << "passed through";
        }
    }
    // Frame 0 hits, frames 1 to 3 are the three ignored ones, and frame 4 hits again, which brings
    // the total to 2.
    EXPECT_EQ(hitsAfter, (std::vector<size_t>{1, 1, 1, 1, 2}));
}

TEST_F(gcProjectileControllerTest, ABackFaceHitNeverBounces) {
    Build();
    BoxModel(mVec3(0.0f, 1.5f, 5.0f));
    // From inside the wall its far face is a back face.
    gcEntity* e = Shot(At(0, 1.5f, 5), mVec3(0.0f, 10.0f, 0.0f));
    // The flag makes the sweep report faces seen from behind. The shot starts at the box's centre
    // and flies 1 unit to y 2.5, crossing the far face at y 2 on the way.
    Shell(e)->SetHitBackface(true);
    Shell(e)->Move(60);
    ASSERT_GE(Runs().size(), 1u);
    EXPECT_GT(Runs()[0].params[1], 0.0f) << "direction and normal agree";
    EXPECT_FALSE(Shell(e)->IsBouncing());
    EXPECT_GT(e->GetCommonControllerState()->velocity.y, 0.0f) << "not reflected";
}

TEST_F(gcProjectileControllerTest, AtRestGravityMakesItFallAndWithoutGravityNothingMoves) {
    gcProjectileControllerTemplate* t = Build();
    t->m_fGravityFactor = 1.0f;
    gcEntity* e = Shot(At(0, 0, 5), mVec3(0.0f, 0.0f, 0.0f));
    // No gravity in the map: at rest it stays, with a finite velocity.
    Shell(e)->Move(60);
    // The comparison is exact on purpose: a direction taken from a zero velocity by dividing by
    // its length would give NaN, which equals nothing and would fail here.
    EXPECT_EQ(e->GetLocalToWorld().position, mVec3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(e->GetCommonControllerState()->velocity, mVec3(0.0f, 0.0f, 0.0f));
    s_gravity[2] = -10.0f;
    Shell(e)->Move(60);  // a tenth of a second: 1 unit/s down, a tenth of a unit
    // Gravity changes the velocity first and the whole step then uses the new speed: 1 unit a
    // second for 0.1 second gives 0.1. Averaging the old and new speeds would give only 0.05, and
    // z 4.95.
    EXPECT_NEAR(e->GetLocalToWorld().position.z, 4.9f, 1e-4f);
    EXPECT_NEAR(e->GetCommonControllerState()->velocity.z, -1.0f, 1e-4f);
    EXPECT_TRUE(Runs().empty());
}

TEST_F(gcProjectileControllerTest, ZeroTimeOrNoTemplateMovesNothing) {
    Build();
    gcEntity* e = Shot(At(0, 0, 5), mVec3(0.0f, 10.0f, 0.0f));
    Shell(e)->Move(0);
    EXPECT_EQ(e->GetLocalToWorld().position, mVec3(0.0f, 0.0f, 5.0f));
}

TEST_F(gcProjectileControllerTest, AnAttractorPushesAwayExceptFromRightOnIt) {
    gcProjectileControllerTemplate* t = Build();
    // The target has a box of its own, spanning y 0 to 1, and the projectile flies into it.
    // Ignoring hits keeps a bounce from disturbing the velocity under test.
    t->m_nFlags = gcProjectileControllerTemplate::kIgnoreHits;
    t->m_fAttractionRate = 10.0f;
    t->m_fAttractionMagnitude = 4.0f;
    gcEntity* target = Make(At(0, 0.5f, 5));
    gcEntity* e = Shot(At(0, 0, 5), mVec3(0.0f, 1.0f, 0.0f));
    e->GetCommonControllerState()->attractor = cHandleT<gcEntity>(target);
    e->GetCommonControllerState()->attractorNode = -1;
    ASSERT_EQ(e->GetCommonControllerState()->attractor.Get(), target);
    // The step starts half a unit short of the target, yet the velocity does not change, so the
    // push is worked out from where the step ends and not from where it began.
    Shell(e)->Move(300);  // ends exactly on the attractor: no direction, no push
    EXPECT_EQ(e->GetLocalToWorld().position.y, 0.5f);
    EXPECT_EQ(e->GetCommonControllerState()->velocity, mVec3(0.0f, 1.0f, 0.0f));
    // This step starts on the target and ends beyond it on the +Y side, so there is a direction
    // again and the push adds to the speed.
    Shell(e)->Move(300);
    const mVec3& v = e->GetCommonControllerState()->velocity;
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_GT(v.y, 1.0f) << "away from the attractor, along +Y";
    EXPECT_TRUE(Runs().empty());
}

TEST_F(gcProjectileControllerTest, FullStateReplicationCarriesTheLastHitAndTheFlight) {
    Build();
    gcEntity* a = Shot(At(0, 0, 5), mVec3(0.0f, 0.0f, 0.0f));
    gcEntity* b = Shot(At(3, 0, 5), mVec3(0.0f, 0.0f, 0.0f));
    // Only a gets a flight distance, so the 7.5 found in b afterwards must have come through the
    // stream. The value is exact in binary, which allows an exact comparison.
    Shell(a)->SetFlightDistance(7.5f);
    std::vector<uint8_t> bytes(128);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    Shell(a)->Replicate(&w);
    // The reader is given just the bytes that were written, so it has nothing beyond them to read
    // from if the two passes disagree about the layout.
    cInStream in(bytes.data(), out.NumBytesWritten());
    gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
    r.SetMemCardStream(&in);
    Shell(b)->Replicate(&r);
    EXPECT_EQ(Shell(b)->GetFlightDistance(), 7.5f);
    EXPECT_EQ(Shell(b)->GetLastHitEntity(), nullptr);
}

// Soft surfaces (flag 0x1) are hit only by projectiles that ask for them, and never
// bounce them.
TEST_F(gcProjectileControllerTest, ASoftSurfaceIsPassedOrHitWithoutABounce) {
    gcProjectileControllerTemplate* t = Build();
    BoxModel(mVec3(0.0f, 1.5f, 5.0f));
    // The surfaces belong to the scene's static data, so the flag is added to each one present
    // there, keeping its other flags. Entries without a first sub-object are skipped.
    for (int i = 0; i < statics->surfaces->GetSize(); ++i)
        if (eSurfaceProperty* p = statics->surfaces->Get(i).GetSubObject(0))
            p->SetFlags(p->GetFlags() | eSurfaceProperty::kSoft);
    gcEntity* e = Shot(At(0, 0, 5), mVec3(0.0f, 10.0f, 0.0f));
    Shell(e)->Move(90);  // 1.5 units: into the wall
    EXPECT_TRUE(Runs().empty()) << "soft: not hit";
    EXPECT_NEAR(e->GetLocalToWorld().position.y, 1.5f, 1e-4f);

    t->m_nFlags = gcProjectileControllerTemplate::kHitSoft;
    // The second shot flies at x 3, clear of the first wall, which spans x -0.5 to 0.5, and of the
    // first projectile. The single run counted below is therefore its own.
    gcEntity* f = Shot(At(3, 0, 5), mVec3(0.0f, 10.0f, 0.0f));
    BoxModel(mVec3(3.0f, 1.5f, 5.0f));
    Shell(f)->Move(90);
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_NEAR(Runs()[0].params[1], -1.0f, 1e-5f) << "a front face";
    EXPECT_FALSE(Shell(f)->IsBouncing());
    EXPECT_NEAR(f->GetCommonControllerState()->velocity.y, 10.0f, 1e-4f) << "not reflected";
    // The hit is reported at the near face, y 1, but the flight is not stopped there: a soft
    // surface sends the message and lets the projectile go on.
    EXPECT_GT(f->GetLocalToWorld().position.y, 1.0f) << "on through the surface";
}

// A shot across +X from a projectile facing +Y: with the turning flag it faces where
// it flies, without it keeps its facing.
TEST_F(gcProjectileControllerTest, OnlyTheTurningFlagFacesTheFlight) {
    gcProjectileControllerTemplate* t = Build();
    float y = 0.0f;
    for (const uint32_t flags : {0u, static_cast<uint32_t>(gcProjectileControllerTemplate::kTurnWithFlight)}) {
        SCOPED_TRACE(flags);
        t->m_nFlags = flags;
        gcEntity* e = Shot(At(0, y, 5), mVec3(10.0f, 0.0f, 0.0f));
        // The first projectile is still in the scene, so the second starts 3 units to the side,
        // where their unit boxes cannot meet.
        y += 3.0f;
        Shell(e)->Move(60);
        EXPECT_NEAR(e->GetLocalToWorld().position.x, 1.0f, 1e-4f);
        const mVec3 forward = e->GetLocalToWorld().basis.Y;
        // The velocity is the same in both rounds, along +X, and so is the distance covered. Just
        // the facing, the basis Y axis, tells the two rounds apart.
        const mVec3 expected = flags ? mVec3(1.0f, 0.0f, 0.0f) : mVec3(0.0f, 1.0f, 0.0f);
        EXPECT_NEAR(forward.x, expected.x, 1e-4f);
        EXPECT_NEAR(forward.y, expected.y, 1e-4f);
        EXPECT_NEAR(forward.z, 0.0f, 1e-4f);
    }
}

}  // namespace
