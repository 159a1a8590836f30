// The biped's support casts: the cast box each kind gets, the depth and rows of a
// cast contact and its mirror on the body below, clamping over a ledge, the
// continuous ground check, the sphere-cast backup's retry, and cast bipeds on a
// ramp stepped twice to the same states.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "collision/eBoxShape.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "tests/physics/BipedScene.h"
#include "tests/physics/WorldHash.h"
#include "tests/physics/PhysicsStep.h"

namespace scenetest {
namespace {

constexpr float kFoot = 0.5f;  // the sphere body's radius

using Config = eSimulatedBipedControllerConfig;
using Biped = eSimulatedBipedController;

// A ramp rising along +X from height z0 at x0 to z1 at x1, y0..y1 wide, counter-
// clockwise seen from above.
void AddRamp(std::vector<fixture::MeshSourceTriangle>* tris, float x0, float z0, float x1, float z1, float y0,
             float y1, uint16_t surface = 0) {
    fixture::MeshSourceTriangle a, b;
    a.a = {x0, y0, z0};
    a.b = {x1, y0, z1};
    a.c = {x1, y1, z1};
    b.a = {x0, y0, z0};
    b.b = {x1, y1, z1};
    b.c = {x0, y1, z0};
    a.surface = b.surface = surface;
    tris->push_back(a);
    tris->push_back(b);
}

// A flat quad of the surface between the corners at height z (normal +Z).
void AddQuad(std::vector<fixture::MeshSourceTriangle>* tris, float x0, float y0, float x1, float y1, float z,
             uint16_t surface = 0) {
    AddRamp(tris, x0, z, x1, z, y0, y1, surface);
}

// A config of the cast flags and distances.
fixture::BipedConfigData Cast(uint32_t flags, float castDistance, float clampDistance = 0.0f, float castRadius = 0.0f) {
    fixture::BipedConfigData c;
    c.base.options = eSimulatedControllerConfig::kNeverSleep;
    c.flags = flags;
    c.castDistance = castDistance;
    c.clampDistance = clampDistance;
    c.castRadius = castRadius;
    return c;
}

class eBipedCastsTest : public BipedSceneTest {
protected:
    // An awake biped of the config with its origin at the position.
    Biped* Make(const mVec3& at, const fixture::BipedConfigData& config, uint32_t hitMask = 0x1) {
        Biped* biped = BipedOf(BipedModel(at, config, 0, kFoot, hitMask));
        if (biped) biped->SetSleepState(false, true);
        return biped;
    }
    void Step(int steps = 1) {
        for (int i = 0; i < steps; ++i) StepWorld(phystest::kDt);
    }
    // The stages of one step up to the rows, without the world's solve.
    static void StagesToRows(Biped* biped) {
        biped->PrePhysicsStep(phystest::kDt);
        biped->GenerateExtraContacts(phystest::kDt);
        biped->UpdatePreSolve(phystest::kDt);
    }
    static eRigidBodyState* Body(Biped* biped) { return biped->GetState(0)->body; }
};

// --- The cast box ---------------------------------------------------------------------------

struct BoxCase {
    const char* name;
    uint32_t flags;
    float castDistance, clampDistance, castRadius;
    mVec3 halfExtents;
    float centreBelow;  // how far the box centre lies below the body's origin
};

// r = R for sphere, multi or backup casts, else 0; S = max(r, 0.1);
// E = max(multi ? L : 0, clamped ? clamp : 0); H = E + S + L; half width 0.05 + r;
// the centre F - S + H / 2 below the origin (F = 0.5).
const BoxCase kBoxCases[] = {
    {"ray", Config::kRayCast, 0.5f, 0.0f, 0.0f, mVec3(0.05f, 0.05f, 0.3f), 0.7f},
    {"clamped sphere", Config::kSphereCast | Config::kClamped, 0.5f, 0.3f, 0.25f, mVec3(0.3f, 0.3f, 0.525f), 0.775f},
    {"multi", Config::kMultiCast, 0.4f, 0.0f, 0.2f, mVec3(0.25f, 0.25f, 0.5f), 0.8f},
    {"clamped only", Config::kClamped, 0.0f, 0.3f, 0.2f, mVec3(0.05f, 0.05f, 0.2f), 0.6f},
};

TEST_F(eBipedCastsTest, CastBoxReachesFromAboveTheFootToBelowTheCast) {
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(c.name);
        const mVec3 at(3.0f, -2.0f, 5.0f);
        Biped* biped = Make(at, Cast(c.flags, c.castDistance, c.clampDistance, c.castRadius));
        ASSERT_NE(biped, nullptr);
        EXPECT_FLOAT_EQ(biped->GetFootDepth(), kFoot);
        const eBoxShape* box = biped->GetCastBox();
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(box->GetHalfExtents().x, c.halfExtents.x, 1e-6f);
        EXPECT_NEAR(box->GetHalfExtents().y, c.halfExtents.y, 1e-6f);
        EXPECT_NEAR(box->GetHalfExtents().z, c.halfExtents.z, 1e-6f);
        EXPECT_TRUE(box->GetNameRef() == cName("Helper"));
        EXPECT_EQ(box->GetMass(), 0.0f);
        EXPECT_EQ(box->GetInverseMass(), 0.0f);

        const eRigidBodyState& castBody = biped->GetCastBoxBody();
        EXPECT_EQ(castBody.GetShape(), box);
        EXPECT_EQ(castBody.GetSubObjectIndex(), 98);
        EXPECT_TRUE(castBody.IsCuller());
        EXPECT_TRUE(castBody.IsInBroadphase());
        const mVec3 centre = castBody.GetLocalToWorld().position;
        EXPECT_NEAR(centre.x, at.x, 1e-5f);
        EXPECT_NEAR(centre.y, at.y, 1e-5f);
        EXPECT_NEAR(centre.z, at.z - c.centreBelow, 1e-5f);
    }
}

TEST_F(eBipedCastsTest, PlainBipedHasNoCastBox) {
    Biped* biped = Make(mVec3(0.0f, 0.0f, 2.0f), Cast(0, 0.0f));
    ASSERT_NE(biped, nullptr);
    EXPECT_EQ(biped->GetCastBox(), nullptr);
    EXPECT_FALSE(biped->GetCastBoxBody().IsInBroadphase());
}

// --- Depth and rows -------------------------------------------------------------------------

TEST_F(eBipedCastsTest, RayBipedAtItsCastHeightHasDepthZeroAndNoRows) {
    Floor();
    // Foot 0.5 below the origin, the floor L = 0.5 below the foot.
    Biped* biped = Make(mVec3(0.0f, 0.0f, 1.0f), Cast(Config::kRayCast, 0.5f));
    ASSERT_NE(biped, nullptr);
    StagesToRows(biped);
    ASSERT_TRUE(biped->GetBipedFlags() & Biped::kOnGround);
    EXPECT_TRUE(biped->GetGroundContact().CheckFlags(eSimBipedContact::kCast | eSimBipedContact::kRayHit));
    EXPECT_EQ(biped->GetGroundContact().depth, 0.0f);
    EXPECT_NEAR(biped->GetGroundContact().point.z, 0.0f, 1e-6f);
    EXPECT_NEAR(biped->GetGroundContact().normal.z, -1.0f, 1e-6f);

    eConstraintSolver solver(64, 16, 8);
    biped->AddCastConstraints(&solver, phystest::kDt);
    EXPECT_EQ(solver.GetNumVelocityRows(), 0);
    EXPECT_EQ(solver.GetNumPositionRows(), 0);

    // 0.02 lower: the floor lies 0.02 above the cast height, and both rows come.
    Biped* low = Make(mVec3(5.0f, 0.0f, 0.98f), Cast(Config::kRayCast, 0.5f));
    StagesToRows(low);
    ASSERT_TRUE(low->GetBipedFlags() & Biped::kOnGround);
    EXPECT_NEAR(low->GetGroundContact().depth, 0.02f, 1e-5f);
    eConstraintSolver second(64, 16, 8);
    low->AddCastConstraints(&second, phystest::kDt);
    EXPECT_EQ(second.GetNumVelocityRows(), 1);
    EXPECT_EQ(second.GetNumPositionRows(), 1);
}

TEST_F(eBipedCastsTest, MultiCastRowsTakeTheMeanDepth) {
    // Under the rays at y = 0, +0.2 and -0.2 (forward +Y, R = 0.2) the ground lies
    // 0.03, 0.02 and 0.04 above the cast height, which is z = 0.
    std::vector<fixture::MeshSourceTriangle> tris;
    AddQuad(&tris, -1.0f, -0.1f, 1.0f, 0.1f, 0.03f);
    AddQuad(&tris, -1.0f, 0.1f, 1.0f, 1.0f, 0.02f);
    AddQuad(&tris, -1.0f, -1.0f, 1.0f, -0.1f, 0.04f);
    statics->Add(tris);
    fixture::BipedConfigData config = Cast(Config::kMultiCast, 0.1f, 0.0f, 0.2f);
    config.unembedRate = 0.2f;
    Biped* biped = Make(mVec3(0.0f, 0.0f, kFoot + 0.1f), config);
    ASSERT_NE(biped, nullptr);
    StagesToRows(biped);
    ASSERT_TRUE(biped->GetBipedFlags() & Biped::kOnGround);
    ASSERT_EQ(biped->GetContacts().GetCount(), 3);
    std::vector<float> depths;
    for (const eSimBipedContact* c = biped->GetContacts().GetFirst(); c; c = c->next) depths.push_back(c->depth);
    std::sort(depths.begin(), depths.end());
    EXPECT_NEAR(depths[0], 0.02f, 1e-5f);
    EXPECT_NEAR(depths[1], 0.03f, 1e-5f);
    EXPECT_NEAR(depths[2], 0.04f, 1e-5f);

    // One contact row and one unembed row from the mean 0.03: unembed 0.03 x 0.2 =
    // 0.006 over the step (from the highest, 0.04, it would be 0.008).
    eConstraintSolver solver(64, 16, 8);
    biped->AddCastConstraints(&solver, phystest::kDt);
    EXPECT_EQ(solver.GetNumVelocityRows(), 1);
    EXPECT_EQ(solver.GetNumPositionRows(), 1);
    solver.Solve(10, 10);
    EXPECT_NEAR(Body(biped)->GetUnembedLinearVelocity().z, 0.006f / phystest::kDt, 1e-3f);
}

TEST_F(eBipedCastsTest, OffTheGroundEachCastContactGetsItsOwnRows) {
    // Ground of 60 degrees is no support at a maximum slope of 45: the cast finds it
    // 0.02 above the cast height, and the biped is not on ground.
    Slope(60.0f);
    Biped* biped = Make(mVec3(0.0f, 0.0f, kFoot + 0.1f - 0.02f), Cast(Config::kRayCast, 0.1f));
    ASSERT_NE(biped, nullptr);
    StagesToRows(biped);
    EXPECT_FALSE(biped->GetBipedFlags() & Biped::kOnGround);
    ASSERT_EQ(biped->GetContacts().GetCount(), 1);
    eSimBipedContact* contact = biped->GetContacts().GetFirst();
    EXPECT_TRUE(contact->CheckFlags(eSimBipedContact::kCast));
    EXPECT_FALSE(contact->flags & eSimBipedContact::kSupportable);
    EXPECT_NEAR(contact->depth, 0.02f, 1e-5f);

    eConstraintSolver solver(64, 16, 8);
    biped->AddCastConstraints(&solver, phystest::kDt);
    EXPECT_EQ(solver.GetNumVelocityRows(), 1);
    EXPECT_EQ(solver.GetNumPositionRows(), 1);
    // The contact row is the contact's only row, along the reversed normal.
    ASSERT_EQ(contact->numRows, 1);
    ASSERT_NE(contact->rows[0], nullptr);
    EXPECT_NEAR(contact->rows[0]->axis.Dot(contact->normal), -1.0f, 1e-5f);
}

TEST_F(eBipedCastsTest, ACastPassKeepsTenContactsAtMost) {
    // Twelve soft (mud) layers within the sphere's sweep, each a model of its own
    // (a cast meets one hit per piece), reported: ten are kept.
    for (int i = 0; i < 12; ++i) {
        std::vector<fixture::MeshSourceTriangle> tris;
        AddQuad(&tris, -1.0f, -1.0f, 1.0f, 1.0f, 0.01f * static_cast<float>(i), 1);
        statics->Add(tris);
    }
    fixture::BipedConfigData config = Cast(Config::kSphereCast, 0.3f, 0.0f, 0.2f);
    config.base.reportOptions = eSimulatedControllerConfig::kReportSoft;
    Biped* biped = Make(mVec3(0.0f, 0.0f, kFoot + 0.15f), config, 0x3);
    ASSERT_NE(biped, nullptr);
    eSimBipedContact contacts[Biped::kMaxCastContacts];
    int count = 0;
    EXPECT_TRUE(biped->GetCastContacts(phystest::kDt, contacts, &count, 0.0f, false));
    EXPECT_EQ(count, Biped::kMaxCastContacts);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(contacts[i].CheckFlags(eSimBipedContact::kSoft | eSimBipedContact::kCast));
    // Soft ground is reported, never stood on.
    StagesToRows(biped);
    EXPECT_EQ(biped->GetContacts().GetCount(), Biped::kMaxCastContacts);
    EXPECT_FALSE(biped->GetBipedFlags() & Biped::kOnGround);
    // A full array casts nothing more.
    EXPECT_FALSE(biped->GetCastContacts(phystest::kDt, contacts, &count, 0.0f, false));
}

TEST_F(eBipedCastsTest, CastContactOnABodyIsMirroredToItsController) {
    Floor();
    // A plain biped on the floor and a ray biped whose foot is 0.05 above the plain
    // one's top (z = 1), within its cast distance of 0.1.
    eDynamicModel* lowerModel = BipedModel(mVec3(0.0f, 0.0f, kFoot), Cast(0, 0.0f), 0, kFoot);
    Biped* lower = BipedOf(lowerModel);
    ASSERT_NE(lower, nullptr);
    lower->SetSleepState(false, true);
    eDynamicModel* upperModel =
        BipedModel(mVec3(0.0f, 0.0f, 1.0f + 0.05f + kFoot), Cast(Config::kRayCast, 0.1f), 0, kFoot);
    Biped* upper = BipedOf(upperModel);
    ASSERT_NE(upper, nullptr);
    Step();

    const eSimBipedContact* cast = nullptr;
    for (const eSimBipedContact* c = upper->GetContacts().GetFirst(); c; c = c->next)
        if (c->CheckFlags(eSimBipedContact::kCast) && c->geom == lowerModel) cast = c;
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->body, Body(lower));
    EXPECT_NEAR(cast->normal.z, -1.0f, 1e-4f);

    // The lower one hears of it: the normal reversed, the upper model as the other
    // geom and its body as the other body.
    const eSimBipedContact* mirrored = nullptr;
    for (const eSimBipedContact* c = lower->GetContacts().GetFirst(); c; c = c->next)
        if (c->geom == upperModel) mirrored = c;
    ASSERT_NE(mirrored, nullptr);
    EXPECT_FALSE(mirrored->CheckFlags(eSimBipedContact::kCast));
    EXPECT_EQ(mirrored->body, Body(upper));
    EXPECT_NEAR(mirrored->normal.z, 1.0f, 1e-4f);
    EXPECT_NEAR(mirrored->point.z, 1.0f, 1e-3f);
    EXPECT_FALSE(lower->IsSleeping());
}

// --- Clamping -------------------------------------------------------------------------------

TEST_F(eBipedCastsTest, ClampedBipedIsPulledDownALedgeWithinItsFirstMomentInTheAir) {
    // The floor drops by 0.2 at x = 0; the clamp distance is 0.3.
    std::vector<fixture::MeshSourceTriangle> tris;
    AddQuad(&tris, -10.0f, -5.0f, 0.0f, 5.0f, 0.0f);
    AddQuad(&tris, 0.0f, -5.0f, 10.0f, 5.0f, -0.2f);
    statics->Add(tris);
    // Hovering 0.3 above the floor, the sphere clears the ledge's corner when it is
    // pulled down beside it.
    const float hover = kFoot + 0.3f;
    Biped* biped = Make(mVec3(-1.0f, 0.0f, hover), Cast(Config::kRayCast | Config::kClamped, 0.3f, 0.3f));
    ASSERT_NE(biped, nullptr);
    eRigidBodyState* body = Body(biped);
    biped->SetDesiredVelocity(mVec3(3.0f, 0.0f, 0.0f));
    Step(10);
    ASSERT_TRUE(biped->IsOnGround());
    EXPECT_NEAR(body->GetLocalToWorld().position.z, hover, 0.01f);

    // Walk until the ray under the body has left the upper floor.
    int guard = 0;
    while (body->GetLocalToWorld().position.x <= 0.0f && guard++ < 120) Step();
    ASSERT_GT(body->GetLocalToWorld().position.x, 0.0f);
    // Falling freely it would drop 0.012 in 0.05 s; clamped it is down at once.
    bool clamped = false;
    for (int i = 0; i < 3; ++i) {
        Step();
        clamped = clamped || biped->IsClamping() || biped->IsOnGround();
    }
    EXPECT_TRUE(clamped);
    EXPECT_NEAR(body->GetLocalToWorld().position.z, hover - 0.2f, 0.02f);
    Step(10);
    EXPECT_TRUE(biped->IsOnGround());
    EXPECT_FALSE(biped->IsClamping());
    EXPECT_NEAR(body->GetLocalToWorld().position.z, hover - 0.2f, 0.02f);
}

// --- The continuous ground check ------------------------------------------------------------

TEST_F(eBipedCastsTest, FastFallIsCaughtWithTheGroundJustAboveTheCastHeight) {
    Floor();
    Biped* biped = Make(mVec3(0.0f, 0.0f, 20.0f), Cast(Config::kRayCast | Config::kContinuousGroundCheck, 0.1f));
    ASSERT_NE(biped, nullptr);
    eRigidBodyState* body = Body(biped);
    bool caught = false;
    float before = 0.0f;
    for (int i = 0; i < 240 && !caught; ++i) {
        before = body->GetLocalToWorld().position.z;
        Step();
        caught = (biped->GetBipedFlags() & Biped::kContinuousGroundHit) != 0;
    }
    ASSERT_TRUE(caught);
    // Faster than the cast reaches in a step (L + 0.1 below the foot): without the
    // check the body would have passed the floor.
    EXPECT_GT(before - body->GetLocalToWorld().position.z, 0.2f);
    // The floor 0.005 above the cast height: z = F + L - 0.005.
    EXPECT_NEAR(body->GetLocalToWorld().position.z, kFoot + 0.1f - 0.005f, 1e-4f);
    EXPECT_NEAR(biped->GetGroundContact().depth, 0.005f, 1e-4f);
    EXPECT_TRUE(biped->GetGroundContact().CheckFlags(eSimBipedContact::kCast));

    // The next step lists it as a cast contact and the biped stands.
    Step(20);
    EXPECT_TRUE(biped->IsOnGround());
    EXPECT_NEAR(body->GetLocalToWorld().position.z, kFoot + 0.1f, 0.01f);
}

TEST_F(eBipedCastsTest, SoftGroundAloneHoldsNoFastFall) {
    // Surface 1 (mud) is soft, mask bit 0x2. Every hit is soft: no mean depth, no push.
    std::vector<fixture::MeshSourceTriangle> tris;
    AddQuad(&tris, -20.0f, -20.0f, 20.0f, 20.0f, 0.0f, 1);
    statics->Add(tris);
    fixture::BipedConfigData config = Cast(Config::kSphereCast | Config::kContinuousGroundCheck, 0.1f, 0.0f, 0.2f);
    config.base.reportOptions = eSimulatedControllerConfig::kReportSoft;
    Biped* biped = Make(mVec3(0.0f, 0.0f, 20.0f), config, 0x3);
    ASSERT_NE(biped, nullptr);
    eRigidBodyState* body = Body(biped);
    bool caught = false;
    for (int i = 0; i < 150; ++i) {
        Step();
        caught = caught || (biped->GetBipedFlags() & Biped::kContinuousGroundHit) != 0;
    }
    EXPECT_FALSE(caught);
    EXPECT_LT(body->GetLocalToWorld().position.z, 0.0f);
}

// --- The sphere-cast backup -----------------------------------------------------------------

TEST_F(eBipedCastsTest, SphereCastBackupRetriesTheRayNoSoonerThanATenthOfASecond) {
    // A platform ending at x = 0.
    std::vector<fixture::MeshSourceTriangle> tris;
    AddQuad(&tris, -10.0f, -5.0f, 0.0f, 5.0f, 0.0f);
    statics->Add(tris);
    Biped* biped = Make(mVec3(-1.0f, 0.0f, kFoot + 0.1f),
                        Cast(Config::kRayCast | Config::kWallWalk | Config::kSphereCastBackup, 0.1f, 0.0f, 0.2f));
    ASSERT_NE(biped, nullptr);
    eRigidBodyState* body = Body(biped);
    Step(5);
    ASSERT_TRUE(biped->IsOnGround());
    EXPECT_FALSE(biped->GetBipedFlags() & Biped::kSphereCastBackupActive);

    // Just past the edge: the ray misses, the sphere still finds the edge.
    mVec3 p = body->GetLocalToWorld().position;
    p.x = 0.005f;
    body->SetPosition(p);
    body->SetIntegratedPosition(p);
    biped->PlaceCastBoxBody();
    std::vector<int> armed;  // steps at which the retry timer was set again
    float last = biped->GetBackupRetryTimer();
    for (int i = 0; i < 40; ++i) {
        Step();
        ASSERT_TRUE(biped->GetBipedFlags() & Biped::kSphereCastBackupActive) << "step " << i;
        const float t = biped->GetBackupRetryTimer();
        if (t > last) armed.push_back(i);
        last = t;
    }
    // Armed when the ray first missed, then again each time a retry fails: 0.1 s
    // apart at least (6 steps at 1/60), and not much more.
    ASSERT_GE(armed.size(), 4u);
    EXPECT_EQ(armed[0], 0);
    for (size_t i = 1; i < armed.size(); ++i) {
        EXPECT_GE(armed[i] - armed[i - 1], 6);
        EXPECT_LE(armed[i] - armed[i - 1], 7);
    }

    // Back over the platform: the next retry's ray sees the floor the sphere stands
    // on, and the rays take over again; not before the timer has run out.
    p = body->GetLocalToWorld().position;
    p.x = -0.5f;
    body->SetPosition(p);
    body->SetIntegratedPosition(p);
    biped->PlaceCastBoxBody();
    const float waiting = biped->GetBackupRetryTimer();
    int off = -1;
    for (int i = 0; i < 10 && off < 0; ++i) {
        Step();
        if (!(biped->GetBipedFlags() & Biped::kSphereCastBackupActive)) off = i;
    }
    ASSERT_GE(off, 0);
    EXPECT_GE(static_cast<float>(off + 1) * phystest::kDt, waiting);
    Step(5);
    EXPECT_FALSE(biped->GetBipedFlags() & Biped::kSphereCastBackupActive);
    EXPECT_TRUE(biped->IsOnGround());
}

// --- Determinism ----------------------------------------------------------------------------

class eBipedCastsDeterminismTest : public BipedSceneTest {
protected:
    // A ray biped and a multi-cast biped walk up a ramp of 20 degrees at 1/60; the
    // state hash after every step.
    std::vector<uint64_t> Run(std::vector<const void*>* addresses) {
        ePhysics::s_nPhysicsFrame = 0;
        std::vector<eDynamicModel*> models;
        models.push_back(BipedModel(mVec3(-1.0f, -1.0f, kFoot + 0.2f),
                                    Cast(Config::kRayCast | Config::kClamped, 0.2f, 0.3f), 0, kFoot));
        models.push_back(BipedModel(mVec3(-1.0f, 1.0f, kFoot + 0.2f), Cast(Config::kMultiCast, 0.2f, 0.0f, 0.25f),
                                    0, kFoot));
        std::vector<const eRigidBodyState*> bodies;
        for (eDynamicModel* m : models) {
            Biped* biped = BipedOf(m);
            biped->SetSleepState(false, true);
            biped->SetDesiredVelocity(mVec3(2.0f, 0.0f, 0.0f));
            bodies.push_back(biped->GetState(0)->body);
            bodies.push_back(&biped->GetCastBoxBody());
            addresses->push_back(m);
        }
        std::vector<uint64_t> hashes;
        for (int step = 0; step < 240; ++step) {
            ePhysics::Get()->Update(cTimeValue::FromSeconds(phystest::kDt));
            hashes.push_back(HashPhysicsWorld(bodies));
            ClearWorldEvents();  // after the hash, which covers the queues
        }
        finalZ.clear();
        for (eDynamicModel* m : models) finalZ.push_back(BipedOf(m)->GetState(0)->body->GetLocalToWorld().position.z);
        DeleteModels(models);
        return hashes;
    }
    std::vector<float> finalZ;
};

TEST_F(eBipedCastsDeterminismTest, CastBipedsOnARampPassThroughTheSameStates) {
    // Flat to x = 0, then up at tan 20 degrees to x = 4, flat again.
    const float top = 4.0f * 0.36397023f;
    std::vector<fixture::MeshSourceTriangle> tris;
    AddQuad(&tris, -10.0f, -5.0f, 0.0f, 5.0f, 0.0f);
    AddRamp(&tris, 0.0f, 0.0f, 4.0f, top, -5.0f, 5.0f);
    AddQuad(&tris, 4.0f, -5.0f, 14.0f, 5.0f, top);
    statics->Add(tris);

    std::vector<const void*> firstAddresses;
    const std::vector<uint64_t> first = Run(&firstAddresses);
    const std::vector<float> firstZ = finalZ;
    ExpectTheSameRunElsewhere(first, firstAddresses, [&](std::vector<const void*>* a) { return Run(a); });
    // 4 s at 2 units a second from x = -1: both climbed onto the top, hovering
    // their cast distance above it.
    for (float z : firstZ) EXPECT_NEAR(z, top + kFoot + 0.2f, 0.05f);
}

}  // namespace
}  // namespace scenetest
