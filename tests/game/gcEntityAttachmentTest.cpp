// Entities in a map hanging from one another, snapped and handed to lerps, and the
// aiming helpers against answers worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "entity/gcEntityController.h"
#include "tests/game/EntityWorldFixture.h"

// A controller of the tests' own kind, so that entities carry the common state.
class tAttachController : public gcEntityController {
    cDECLARE_TYPE(tAttachController)
    explicit tAttachController(cBase* owner) : gcEntityController(owner) {}
    // Does nothing, so a copy made through AssignCopy leaves both counters as they were.
    void AssignCopy(const cBase*) override {}
    // Snapping and velocity changes reach a controller only as callbacks, so each is counted here
    // for a test to read back.
    void OnSnapped() override { ++snapped; }
    void HandleSetVelocity() override { ++velocitySet; }
    int snapped = 0, velocitySet = 0;
};
class tAttachControllerTemplate : public gcEntityControllerTemplate {
    cDECLARE_TYPE(tAttachControllerTemplate)
    explicit tAttachControllerTemplate(cBase* owner) : gcEntityControllerTemplate(owner) {}
    // Ties the template to the controller class. The placement tests depend on it: after
    // SetPrimaryController(0) they expect a tAttachController.
    const cType* GetInstanceType() const override { return tAttachController::Type(); }
};
cDEFINE_TYPE(tAttachController, gcEntityController, 0x7E750010u, "Test Attach Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tAttachControllerTemplate, gcEntityControllerTemplate, 0x7E750011u, "Test Attach Controller Template",
             nullptr, nullptr, 4, 0);

namespace {

using entityworld::EntityWorldTest;
using entityworld::Runs;
using entityworld::Tags;

// The offset for tests that care only about who hangs from whom.
const mOCS kIdentity = mOCS::Identity();

// Only the position is set. The basis stays identity, so a test that needs a turn has to set it on
// the result.
mOCS At(float x, float y, float z) {
    mOCS f = mOCS::Identity();
    f.position = mVec3{x, y, z};
    return f;
}

// --- Attaching and detaching -----------------------------------------------------------------

using gcEntityAttachTest = EntityWorldTest;

// Builds the chain parent, child, grandchild and then tries links that must fail. A refusal has to
// leave no trace: no handler run, no parent set and no change in the number of children.
TEST_F(gcEntityAttachTest, BadAttachmentsAreRefused) {
    gcEntity* parent = Make();
    gcEntity* child = Make();
    gcEntity* grandchild = Make();
    // The handler goes on before the first attachment, so its tag 8 is logged exactly once. A
    // second 8 would show that a refused call still told the child.
    Handle(child, System(8), 8);
    ASSERT_TRUE(child->AttachToParent(parent, -1, kIdentity, false));
    ASSERT_TRUE(grandchild->AttachToParent(child, -1, kIdentity, false));
    EXPECT_EQ(Tags(), std::vector<int>{8});
    EXPECT_FALSE(child->AttachToParent(parent, -1, kIdentity, false)) << "the same parent and node";
    EXPECT_EQ(Tags(), std::vector<int>{8}) << "nothing happens";
    // The grandchild already hangs from this entity through the child, so accepting would close a
    // loop in the hierarchy.
    EXPECT_FALSE(parent->AttachToParent(grandchild, -1, kIdentity, false)) << "its own descendant";
    EXPECT_FALSE(parent->AttachToParent(parent, -1, kIdentity, false)) << "itself";
    EXPECT_EQ(parent->GetAttachParent(), nullptr);

    gcEntity* doomed = Make();
    // Destroy only marks the entity here. The attempt to attach has to come before
    // RemoveAllInactive, while the pointer can still be used.
    doomed->Destroy(0, false);
    EXPECT_FALSE(Make()->AttachToParent(doomed, -1, kIdentity, false)) << "a parent marked for destroy";
    gcEntity::RemoveAllInactive();

    gcEntity* full = Make();
    // Each attachment is asserted, so the parent is known to be full before the extra child is
    // tried.
    for (int i = 0; i < gcEntity::kMaxChildren; ++i) ASSERT_TRUE(Make()->AttachToParent(full, -1, kIdentity, false));
    gcEntity* extra = Make();
    EXPECT_FALSE(extra->AttachToParent(full, -1, kIdentity, false)) << "a 33rd child";
    EXPECT_EQ(extra->GetAttachParent(), nullptr);
    EXPECT_EQ(full->GetNumChildren(), gcEntity::kMaxChildren);
}

TEST_F(gcEntityAttachTest, ANodeTheParentsModelLacksIsItsRoot) {
    gcEntity* parent = Make();
    gcEntity* a = Make();
    gcEntity* b = Make();
    // An unknown node does not make the call fail. The index becomes -1, the root, and the offset
    // is kept, so y still reads 2.
    ASSERT_TRUE(a->AttachToParent(parent, 7, At(1, 2, 3), false));
    EXPECT_EQ(a->GetParentNode(), -1);
    EXPECT_EQ(a->GetModel().GetParentNodeIndex(), -1);
    // The models are linked in step with the entities: the child's model points at the parent's
    // model, with the same node index.
    EXPECT_EQ(a->GetModel().GetParent(), &parent->GetModel());
    EXPECT_EQ(a->GetModel().GetLocalToParent().position.y, 2.0f);
    // A node given by name falls back in the same way as one given by index.
    ASSERT_TRUE(b->AttachToParent(parent, cName("NoSuchNode"), kIdentity, false));
    EXPECT_EQ(b->GetParentNode(), -1);
}

TEST_F(gcEntityAttachTest, DetachingTellsTheFormerParentAndEntersTheVolumesItStandsIn) {
    Trigger({0, 0, 0}, 3.0f, gcTrigger::kFilterEntity, 10);
    gcEntity* parent = Make({1, 0, 0});
    gcEntity* child = Make({1, 0, 0});
    Handle(child, System(9), 9);
    parent->Activate(true, false);
    child->Activate(true, false);
    ASSERT_TRUE(child->AttachToParent(parent, -1, kIdentity, false));
    EXPECT_TRUE(child->IsActive()) << "it follows its active parent";
    // Drops whatever activating and attaching logged, so that the list below holds the runs of
    // Detach alone.
    Runs().clear();
    child->Detach(false);
    // The order matters: the child's own handler, 9, comes first, then the trigger's 11 and 12,
    // because x = 1 lies inside the volume around the origin.
    EXPECT_EQ(Tags(), (std::vector<int>{9, 11, 12}));
    EXPECT_EQ(Runs()[0].p1, child);
    // The former parent travels with the run as its second parameter, since the child's own link
    // is null once Detach returns.
    EXPECT_EQ(Runs()[0].p2, parent);
    EXPECT_EQ(child->GetAttachParent(), nullptr);
    EXPECT_EQ(child->GetModel().GetParent(), nullptr);
    parent->Activate(false, false);
    child->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

TEST_F(gcEntityAttachTest, DetachingWithChildrenLetsEachChildGo) {
    gcEntity* parent = Make();
    gcEntity* a = Make();
    gcEntity* b = Make();
    gcEntity* grandchild = Make();
    ASSERT_TRUE(a->AttachToParent(parent, -1, kIdentity, false));
    ASSERT_TRUE(b->AttachToParent(parent, -1, kIdentity, false));
    ASSERT_TRUE(grandchild->AttachToParent(a, -1, kIdentity, false));
    // The parent hangs from nothing itself, yet passing true still releases its direct children.
    // The grandchild keeps its link to a, so the release goes one level deep.
    parent->Detach(true);
    EXPECT_EQ(parent->GetNumChildren(), 0);
    EXPECT_EQ(a->GetAttachParent(), nullptr);
    EXPECT_EQ(b->GetAttachParent(), nullptr);
    EXPECT_EQ(grandchild->GetAttachParent(), a) << "only the entity's own children";
}

TEST_F(gcEntityAttachTest, AChildTakesOverItsParentsFade) {
    gcEntity* parent = Make();
    gcEntity* child = Make();
    parent->Activate(true, false);
    parent->FadeOut(100);
    gcEntity::UpdateAll(10);
    gcEntity::UpdateAll(30);
    // The position counts down from the duration: 100 - 10 - 30 = 60.
    ASSERT_EQ(static_cast<int>(parent->GetFadePosition()), 60);
    ASSERT_TRUE(child->AttachToParent(parent, -1, kIdentity, false));
    EXPECT_EQ(static_cast<int>(child->GetFadePosition()), 60);
    // The child takes the full duration as well as the position, so it stands at 60 of 100 like
    // its parent and does not start a new fade of 60.
    EXPECT_EQ(static_cast<int>(child->GetFadeDuration()), 100);
    EXPECT_TRUE(child->GetEntityFlags() & gcEntity::kFadingOut);
    EXPECT_FALSE(child->GetEntityFlags() & gcEntity::kFadingIn);
    parent->Activate(false, false);
    gcEntity::RemoveAllInactive();
}

// --- Snapping, lerps and velocity ------------------------------------------------------------

class gcEntityPlacementTest : public EntityWorldTest {
protected:
    // The base SetUp has to run first, as it provides the pool and the template t used here. The
    // controller template must be in t before a test calls Make, because entities made from a
    // template without one have no common state.
    void SetUp() override {
        EntityWorldTest::SetUp();
        controllers = Enum(1, 40);
        auto* c = static_cast<tAttachControllerTemplate*>(tAttachControllerTemplate::New(&pool, t));
        c->m_name = Entry(controllers, 0);
        t->m_controllerTemplates.Add(c);
    }
    cEnumeration* controllers = nullptr;
};

TEST_F(gcEntityPlacementTest, SnappingIntoAVolumeEntersItUnlessToldNotTo) {
    Trigger({0, 0, 0}, 2.0f, gcTrigger::kFilterEntity, 10);
    // Tag 11 is the run that noEnter holds back, while 12 comes either way. Leaving the volume
    // gives 10.
    const struct {
        bool noEnter;
        std::vector<int> tags;
    } cases[] = {{true, {12}}, {false, {11, 12}}};
    for (const auto& c : cases) {
        // Each round starts with a new entity at x = 20, well outside the volume, so the first
        // snap really crosses into it.
        gcEntity* e = Make({20, 0, 0});
        e->Activate(true, false);
        Runs().clear();
        e->SnapTo(At(0.5f, 0, 0), true, true, c.noEnter);
        EXPECT_EQ(Tags(), c.tags) << c.noEnter;
        EXPECT_EQ(e->GetLocalToWorld().position.x, 0.5f);
        Runs().clear();
        e->SnapTo(At(20, 0, 0), true, true, false);
        EXPECT_EQ(Tags(), std::vector<int>{10}) << "snapping away leaves";
        e->Activate(false, false);
        gcEntity::RemoveAllInactive();
    }
}

TEST_F(gcEntityPlacementTest, SnappingSetsTheCommonStateAndTellsTheController) {
    gcEntity* e = Make();
    // Without this call there would be no controller to count the callbacks.
    e->SetPrimaryController(0);
    auto* c = e->GetPrimaryController<tAttachController>();
    ASSERT_NE(c, nullptr);
    e->SetVelocity({1, 2, 3});
    EXPECT_EQ(c->velocitySet, 1);
    mOCS to = At(4, 5, 6);
    // The snap receives only a frame, so the desired heading has to be worked out from its basis,
    // hence the small tolerance below.
    to.basis.SetHPR(90.0f, 0.0f, 0.0f);
    e->SnapTo(to, false, true, false);
    mVec3 v;
    e->GetVelocity(&v);
    EXPECT_EQ(v.y, 2.0f) << "kept without zeroVelocity";
    EXPECT_NEAR(e->GetCommonControllerState()->desiredWorldHPR.x, 90.0f, 1e-3f);
    EXPECT_EQ(c->snapped, 1);
    // The entity already stands at this frame, yet the velocity must still be cleared.
    e->SnapTo(to, true, true, false);
    e->GetVelocity(&v);
    EXPECT_EQ(v.y, 0.0f);
}

TEST_F(gcEntityPlacementTest, LerpRequestsSetTheirFlags) {
    gcEntity* e = Make();
    gcEntity* target = Make();
    gcEntityControllerCommonState* s = e->GetCommonControllerState();
    ASSERT_NE(s, nullptr);
    // Limits the checks to the bits that lerp requests change. In the results below 0x80 comes
    // with an entity as target, 0x400 with a fixed frame and 0x200 with a smooth lerp; 0xA80, for
    // example, is 0x800 + 0x200 + 0x80. Each request replaces the bits of the one before.
    const unsigned int mask = 0xF80;
    e->LerpTo(target, 2, 30, true, false, false);
    EXPECT_EQ(s->stateFlags & mask, 0x180u);
    EXPECT_EQ(s->lerpNode, 2);
    EXPECT_EQ(static_cast<int>(s->lerpTimeLeft), 30);
    e->LerpTo(target, 2, 30, false, false, true);
    EXPECT_EQ(s->stateFlags & mask, 0x880u);
    e->SetVelocity({3, 0, 0});
    e->SmoothLerpTo(target, 1, 0.1f, 0.2f, 0.3f, false, true, false);
    EXPECT_EQ(s->stateFlags & mask, 0xA80u);
    EXPECT_EQ(s->lerpVelocity.x, 3.0f) << "the velocity carries into the smooth lerp";
    // The new velocity must not reach lerpVelocity, which was taken when the first smooth lerp
    // began and stays at 3. The plain LerpTo further down resets it to 0.
    e->SetVelocity({7, 0, 0});
    e->SmoothLerpTo(At(1, 1, 1), 0.1f, 0.2f, 0.3f, true);
    EXPECT_EQ(s->stateFlags & mask, 0x700u);
    EXPECT_EQ(s->lerpVelocity.x, 3.0f) << "a smooth lerp already runs";
    e->LerpTo(At(1, 1, 1), 10, false);
    EXPECT_EQ(s->stateFlags & mask, 0x400u);
    EXPECT_EQ(s->lerpVelocity.x, 0.0f);
    // Attaching ends the lerp and stops the entity.
    ASSERT_TRUE(e->AttachToParent(target, -1, kIdentity, false));
    EXPECT_EQ(s->stateFlags & mask, 0u);
    mVec3 v;
    e->GetVelocity(&v);
    EXPECT_EQ(v.x, 0.0f);
}

TEST_F(gcEntityPlacementTest, WithoutACommonStateVelocityIsZeroAndLerpsDoNothing) {
    // Has to come before Make, so that the entity is built without a common state.
    t->m_controllerTemplates.RemoveAll();
    gcEntity* e = Make();
    ASSERT_EQ(e->GetCommonControllerState(), nullptr);
    e->SetVelocity({1, 1, 1});
    e->LerpTo(At(1, 1, 1), 10, true);
    // Filled with nines so that the zeros can only have been written by GetVelocity.
    mVec3 v{9, 9, 9};
    e->GetVelocity(&v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

TEST_F(gcEntityAttachTest, NodeTransformsAndVectors) {
    gcEntity* a = Make({1, 2, 3});
    gcEntity* b = Make({4, 6, 3});
    mOCS out;
    EXPECT_TRUE(a->GetNodeToWorld(cName(""), false, &out));
    EXPECT_EQ(out.position.z, 3.0f);
    out = At(9, 9, 9);
    // The call reports failure but still fills the output. The nines set just before prove it, as
    // x comes back as 1.
    EXPECT_FALSE(a->GetNodeToWorld(cName("Missing"), true, &out));
    EXPECT_EQ(out.position.x, 1.0f) << "the root's frame";
    mVec3 v;
    // The vector runs from the entity to the point: (2, 2, 2) - (1, 2, 3) = (1, 0, -1).
    a->GetVecToPoint(-1, {2, 2, 2}, &v);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.z, -1.0f);
    // Likewise (4, 6, 3) - (1, 2, 3) = (3, 4, 0).
    a->GetVecToEntityHelper(-1, b, -1, &v);
    EXPECT_EQ(v.y, 4.0f);
    EXPECT_EQ(gcEntity::GetGeomFromEntity(cHandle(b)), &b->GetModel());
    EXPECT_EQ(gcEntity::GetGeomFromEntity(cHandle(t)), nullptr) << "a handle naming no entity";
}

// --- Aiming ----------------------------------------------------------------------------------

using gcEntityAimTest = EntityWorldTest;

TEST_F(gcEntityAimTest, LobAnglesAgainstTheMapsGravity) {
    // The expected angles below are all worked out for 9.8, so another gravity would make them
    // meaningless.
    ASSERT_EQ(map->GetGravity().z, -9.8f);
    gcEntity* e = Make();
    // Fixed speed 10 over 10 m under 9.8: tan = (100 +- sqrt(10000 - 9604)) / 98.
    const float low = std::atan((100.0f - std::sqrt(396.0f)) / 98.0f) * 57.29578f;
    const float high = std::atan((100.0f + std::sqrt(396.0f)) / 98.0f) * 57.29578f;
    // The speed is both input and output. A fixed speed comes back unchanged, while the last two
    // rows return the length of the launch velocity: sqrt(9.8^2 + 10^2) = sqrt(196.04) and
    // sqrt(4.9^2 + 10^2) = sqrt(124.01). In the row out of reach the root would be taken of 625 -
    // 14504, which is negative, so the pitch is that of the straight line, 45 degrees.
    const struct {
        mVec3 to;
        float speed;
        float gravityScale;
        bool high, timeFromSpeed, apex;
        float pitch;
        float speedAfter;  // NAN: unchanged
    } cases[] = {
        {{10, 0, 0}, 10, 1, false, false, false, low, 10},
        {{10, 0, 0}, 10, 1, true, false, false, high, 10},
        {{0, 0, 10}, 10, 1, false, false, false, 0, 10},     // straight above
        {{10, 0, 10}, 5, 1, false, false, false, 45, 5},      // out of reach: the straight line
        {{10, 0, 5}, 0, 1, false, false, false, 0, 0},        // no speed
        {{10, 0, -5}, 10, 1, false, false, true, std::atan2(-5.0f, 10.0f) * 57.29578f, 10},  // apex below
        {{10, 0, 5}, 10, 0, false, false, true, std::atan2(5.0f, 10.0f) * 57.29578f, 10},    // no gravity
        // Apex 4.9 m up: vz = sqrt(2 * 9.8 * 4.9) = 9.8, T = 1, vh = 10.
        {{10, 0, 4.9f}, 1, 1, false, false, true, std::atan2(9.8f, 10.0f) * 57.29578f, std::sqrt(196.04f)},
        // Time from speed: |d| = 10 at 10 gives T = 1; vz = 0 + 4.9, vh = 10.
        {{10, 0, 0}, 10, 1, false, true, false, std::atan2(4.9f, 10.0f) * 57.29578f, std::sqrt(124.01f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.z * 100 + c.speed + c.apex * 1000 + c.timeFromSpeed * 10000);
        // A copy, because CalcLobAngle writes through the pointer and the row is const.
        float speed = c.speed;
        EXPECT_NEAR(e->CalcLobAngle({0, 0, 0}, c.to, &speed, c.gravityScale, c.high, c.timeFromSpeed, c.apex), c.pitch,
                    0.01f);
        EXPECT_NEAR(speed, c.speedAfter, 1e-3f);
    }
    // Checks the formulas above against plain numbers, so that a slip in them cannot pass unseen.
    EXPECT_NEAR(low, 39.26f, 0.01f);
    EXPECT_NEAR(high, 50.74f, 0.01f);
}

// The projectile flies at 11 and the target starts 10 away. At speed 1 they meet at t = 1, since
// 10 + 1 = 11. At speed 12 no meeting lies ahead, so the time is 0 and the point is the target's
// present position.
TEST_F(gcEntityAimTest, LeadingPositions) {
    const struct {
        mVec3 targetVel;
        float t;
        mVec3 at;
    } cases[] = {
        {{1, 0, 0}, 1.0f, {11, 0, 0}},  // (1 - 121) t^2 + 20 t + 100 = 0
        {{12, 0, 0}, 0.0f, {10, 0, 0}},  // outruns the projectile
        {{0, 0, 0}, 10.0f / 11.0f, {10, 0, 0}},
    };
    for (const auto& c : cases) {
        mVec3 out;
        EXPECT_NEAR(gcEntity::CalcLeadingPosition({0, 0, 0}, {0, 0, 0}, {10, 0, 0}, c.targetVel, 11.0f, &out), c.t,
                    1e-5f);
        EXPECT_NEAR(out.x, c.at.x, 1e-4f);
    }
    gcEntity* shooter = Make({0, 0, 0});
    gcEntity* target = Make({10, 0, 0});
    mVec3 v;
    // Matches the row with a resting target, 10 / 11. The shooter stands at the origin, so the
    // vector to the target equals its position.
    EXPECT_NEAR(shooter->GetLeadingVecToEntity(-1, target, -1, 11.0f, &v), 10.0f / 11.0f, 1e-5f);
    EXPECT_NEAR(v.x, 10.0f, 1e-4f) << "a target without a common state stands still";
}

}  // namespace
