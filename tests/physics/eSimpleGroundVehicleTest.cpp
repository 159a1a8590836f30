// The simple ground vehicle: its blocks, the cast box, the support casts and the
// estimates drawn from them, speed control and turning on flat ground, drifting, and
// the cases where data would divide by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/eBoxShape.h"
#include "collision/eCollisionMask.h"
#include "collision/eRayHit.h"
#include "physics/eBroadphase.h"
#include "physics/ePhysics.h"
#include "physics/eSimpleGroundVehicleController.h"
#include "physics/eDynamicModel.h"
#include "tests/collision/CollisionData.h"
#include "tests/physics/SimpleVehicleScene.h"
#include "tests/physics/PhysicsStep.h"

namespace scenetest {
namespace {

using fixture::DataFileWriter;
using fixture::SimpleVehicleConfigData;
using fixture::SimpleVehicleTemplateData;

// Chassis depth 0.5 plus the default ride height 0.4: support points this far under
// the chassis origin.
constexpr float kReach = 0.9f;
// With a step of 1/60 s this is about 0.163 a step. A test that asks for a larger speed change
// sees this number, and one that asks for a smaller change sees its own power instead.
constexpr float kGrip = 9.8f * phystest::kDt;  // g x mu x G x dt with mu = G = 1

// Most tests here run single stages of the vehicle's step by hand rather than stepping the world:
// the casts first, then steering or drifting, then UpdatePreSolve, which sets the chassis
// velocities. The order matters because the later stages use the touching and driveable state that
// the casts left.
class eSimpleGroundVehicleTest : public SimpleVehicleSceneTest {
protected:
    // The floor, and a surface table of its own in charge of pair lookups: tyre
    // against ice has friction 0.5, against tar 1.0, and every other pair (the
    // floor's) none, so friction 1.0.
    void SetUp() override {
        SimpleVehicleSceneTest::SetUp();
        Floor();
        coltest::TableData t;
        for (uint32_t i = 0; i < 3; ++i) {
            coltest::PropertyData p;
            p.name = i == 0 ? "Tyre" : (i == 1 ? "Ice" : "Tar");
            // The high half becomes 3, 5 and 7 and the low half 0, 1 and 2, so the three values
            // are distinct and the low half matches the index that the pairs below use.
            p.sub = ((3u + 2u * i) << 16) | i;
            t.properties.push_back(p);
        }
        t.pairs = {coltest::Pair(0, 1, 0.3f, 0.5f), coltest::Pair(0, 2, 0.3f, 1.0f)};
        // Any other pair gets the default pair: friction 1.0 here.
        coltest::PairData fallback = coltest::Pair(0x7FFFFFFF, 0x7FFFFFFF, 0.3f, 1.0f);
        // The table data holds only the address of this local, so the data has to be written out
        // before SetUp returns, as it is a few lines down.
        t.defaultPair = &fallback;
        // Registered, so that handles to its surfaces resolve.
        table = Create<eSurfacePropertyTable>(cGUID(coltest::kTableId, 9));
        DataFileWriter w;
        coltest::WriteTable(w, 3, "Friction", t);
        Open(w.Finish());
        ASSERT_TRUE(table->Read(file, &pool));
        // The instance pointer is static and outlives the test, so the earlier table is kept here
        // before it is replaced.
        previousTable = eSurfacePropertyTable::s_pInstance;
        eSurfacePropertyTable::s_pInstance = table;
    }
    // The earlier table goes back in charge before the base class tears down, so that nothing
    // running there looks up pairs in this test's table.
    void TearDown() override {
        eSurfacePropertyTable::s_pInstance = previousTable;
        SimpleVehicleSceneTest::TearDown();
    }

    // Config i of the vehicle's template, writable for the switches data cannot set.
    static eSimpleGroundVehicleControllerConfig& Config(eSimpleGroundVehicleController* v) {
        // This is a reference to the object the vehicle itself points to, not a copy, so a write
        // through it is seen by the next vehicle call that reads the config.
        return const_cast<eSimpleGroundVehicleControllerConfig&>(*v->GetSimpleConfig());
    }

    // A vehicle whose support points stand `gap` above the floor, its casts made.
    eSimpleGroundVehicleController* Grounded(const SimpleVehicleTemplateData& data, float gap = -0.01f) {
        // The default gap of -0.01 puts the chassis origin at 0.89 and the support points 0.01
        // inside the floor, so the first casts touch. An earlier vehicle stays in the world when
        // `model` is overwritten, which is why tests that call this in a loop move the old one
        // away first.
        model = VehicleModel(mVec3(0.0f, 0.0f, kReach + gap), data);
        eSimpleGroundVehicleController* v = VehicleOf(model);
        v->GenerateExtraContacts(phystest::kDt);
        return v;
    }
    // A call without arguments lands here, since the other overload needs its data, and so gives a
    // vehicle on the default config.
    eSimpleGroundVehicleController* Grounded(const SimpleVehicleConfigData& config = {}) {
        return Grounded(VehicleTemplate({config}));
    }

    // Runs 600 steps, or 10 s. Steering closes 95 % of its gap in 0.4 s by default, so 25 such
    // times pass and what is left, 0.05 ^ 25, is too small for a float near 1 to show. Only the
    // steering runs; the chassis neither moves nor turns.
    static void SteerFully(eSimpleGroundVehicleController* v, float input) {
        v->SetTurnInput(input);
        for (int i = 0; i < 600; ++i) v->UpdateSteering(phystest::kDt);
    }

    // The vehicle built last; tests use it to move that vehicle with Place.
    eDynamicModel* model = nullptr;
    eSurfacePropertyTable* table = nullptr;
    eSurfacePropertyTable* previousTable = nullptr;
};

// --- Blocks ---------------------------------------------------------------------------------------

TEST_F(eSimpleGroundVehicleTest, VersionOneBaseConfigGivesPowersPerUnitOfMaximumSpeed) {
    SimpleVehicleConfigData d;
    d.baseVersion = 1;
    d.accel = 0.5f;
    d.brake = 0.25f;
    d.maxSpeed = 40.0f;
    d.decel = 3.0f;  // not in a version-1 block
    bool ok = false;
    auto* config = ReadBlock<eSimpleGroundVehicleControllerConfig>(
        [&](DataFileWriter& w) { fixture::WriteSimpleVehicleConfig(w, d); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    // The stored values are multiplied by the maximum speed: 0.5 x 40 = 20 for acceleration and
    // 0.25 x 40 = 10 for the brake. The deceleration of 1600 is 40 x 40 and not 3 x 40 = 120,
    // which shows that the 3 set above never reached the block.
    EXPECT_FLOAT_EQ(config->accelPower, 20.0f);
    EXPECT_FLOAT_EQ(config->decelPower, 1600.0f);
    EXPECT_FLOAT_EQ(config->brakePower, 10.0f);

    // Version 2 does store the deceleration, still as a factor of the maximum speed: 3 x 40 = 120.
    d.baseVersion = 2;
    config = ReadBlock<eSimpleGroundVehicleControllerConfig>(
        [&](DataFileWriter& w) { fixture::WriteSimpleVehicleConfig(w, d); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(config->decelPower, 120.0f);
    // From version 3 the stored numbers are the powers themselves, so they come back unscaled.
    d.baseVersion = 3;
    config = ReadBlock<eSimpleGroundVehicleControllerConfig>(
        [&](DataFileWriter& w) { fixture::WriteSimpleVehicleConfig(w, d); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(config->accelPower, 0.5f);
    EXPECT_FLOAT_EQ(config->decelPower, 3.0f);
    EXPECT_FLOAT_EQ(config->brakePower, 0.25f);
}

// Each version reads its own fields and leaves the later ones at their defaults.
TEST_F(eSimpleGroundVehicleTest, ConfigVersionsReadTheFieldsTheyHold) {
    // Each value that is checked against a default below differs from it, so a field that was
    // skipped can be told from one that was read.
    SimpleVehicleConfigData d;
    d.rideHeight = 0.7f;
    d.driftAngleRate = 90.0f;
    d.driftRampTime = 0.9f;
    d.damping = {0.5f, 0.6f, 0.7f, 8.0f};
    d.neutralDriftAmount = 0.4f;
    d.airTurnRate = 33.0f;
    d.singleSupport = true;
    d.airLateralGrip = 0.3f;
    d.directionInput = true;
    d.wheels = {{1, "n1", 0.3f}, {1, "n2", 0.35f}};
    // One set of data is written at each version in turn. The sentinel check shows that the reader
    // stopped exactly at the end of the block: a version that read one field too many or too few
    // would leave it out of place.
    for (uint32_t version = 1; version <= 10; ++version) {
        d.version = version;
        bool ok = false;
        auto* c = ReadBlock<eSimpleGroundVehicleControllerConfig>(
            [&](DataFileWriter& w) { fixture::WriteSimpleVehicleConfig(w, d); }, &ok);
        ASSERT_TRUE(ok) << version;
        EXPECT_TRUE(sentinelFollows) << version;
        EXPECT_FLOAT_EQ(c->rideHeight, 0.7f);
        EXPECT_FLOAT_EQ(c->driftAngleRate, version >= 2 ? 90.0f : 120.0f) << version;
        EXPECT_FLOAT_EQ(c->driftRampTime, version >= 3 ? 0.9f : 0.5f) << version;
        EXPECT_FLOAT_EQ(c->supportDampingRate, version >= 4 ? 8.0f : 10.0f) << version;
        EXPECT_FLOAT_EQ(c->neutralDriftAmount, version >= 5 ? 0.4f : 0.25f) << version;
        EXPECT_FLOAT_EQ(c->airTurnRate, version >= 6 ? 33.0f : 20.0f) << version;
        EXPECT_EQ(c->singleSupport, version >= 7) << version;
        EXPECT_FLOAT_EQ(c->airLateralGrip, version >= 8 ? 0.3f : 0.0f) << version;
        EXPECT_EQ(c->directionInput, version >= 9) << version;
        ASSERT_EQ(c->GetWheels().GetSize(), version >= 10 ? 2 : 0) << version;
        if (version == 10) {
            EXPECT_FLOAT_EQ(c->GetWheels().Get(1)->radius, 0.35f);
            char name[64] = {};
            c->GetWheels().Get(0)->GetName(name);
            EXPECT_STREQ(name, "n1");
        }
        EXPECT_FALSE(c->supportDamping);  // never stored
    }
    // The versions just outside the known range on either side. `ok` starts out true so that the
    // read itself has to report the failure, and the sentinel must still follow: a refused block
    // is passed over whole, so data after it can be read.
    for (uint32_t version : {0u, 11u}) {
        d.version = version;
        bool ok = true;
        ReadBlock<eSimpleGroundVehicleControllerConfig>(
            [&](DataFileWriter& w) { fixture::WriteSimpleVehicleConfig(w, d); }, &ok);
        EXPECT_FALSE(ok) << version;
        EXPECT_TRUE(sentinelFollows) << version;
    }
}

// The three masks share no bits, so the result names its source. Version 1 drives on the hit mask
// 0x11 and has no clamp mask, version 2 adds the clamp mask 0x40, and version 3 brings the drive
// mask 0x8 of its own.
TEST_F(eSimpleGroundVehicleTest, TemplatesBeforeVersionThreeDriveOnTheirHitMask) {
    struct Case {
        uint32_t version;
        unsigned int drive, clamp;
    } cases[] = {{1, 0x11, 0}, {2, 0x11, 0x40}, {3, 0x8, 0x40}};
    for (const Case& c : cases) {
        SimpleVehicleTemplateData d;
        d.version = c.version;
        d.simulated.base.hitMask = 0x11;
        d.driveMask = 0x8;
        d.clampMask = 0x40;
        bool ok = false;
        auto* t = ReadBlock<eSimpleGroundVehicleControllerTemplate>(
            [&](DataFileWriter& w) { fixture::WriteSimpleVehicleTemplate(w, d); }, &ok);
        ASSERT_TRUE(ok) << c.version;
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(t->GetDriveMask(), c.drive) << c.version;
        EXPECT_EQ(t->GetClampMask(), c.clamp) << c.version;
        EXPECT_EQ(t->GetInstanceType(), eSimpleGroundVehicleController::Type());
    }
    SimpleVehicleTemplateData bad;
    bad.version = 4;
    bool ok = true;
    ReadBlock<eSimpleGroundVehicleControllerTemplate>(
        [&](DataFileWriter& w) { fixture::WriteSimpleVehicleTemplate(w, bad); }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(eSimpleGroundVehicleTest, DamagedBlocksFailCleanly) {
    SimpleVehicleConfigData d;
    d.wheels = {{1, "n1", 0.3f}};
    DataFileWriter w;
    fixture::WriteSimpleVehicleConfig(w, d);
    ReadDamaged<eSimpleGroundVehicleControllerConfig>(w.Finish(), [](const eSimpleGroundVehicleControllerConfig* c) {
        // Whatever was read, every wheel slot is empty or a whole wheel config.
        for (int i = 0; i < c->GetWheels().GetSize(); ++i) {
            const eSimpleGroundVehicleWheelConfig* wheel = c->GetWheels().Get(i);
            // An empty slot is an accepted outcome of a damaged read, so code that walks the
            // wheels of such a config has to test for null as this loop does.
            if (wheel) {
                EXPECT_GE(wheel->nodeName.GetLength(), 0);
                EXPECT_LE(wheel->nodeName.GetLength(), 35);
            }
        }
    });
    SimpleVehicleTemplateData t;
    DataFileWriter tw;
    fixture::WriteSimpleVehicleTemplate(tw, t);
    // The callback is empty: nothing is asserted here about the contents of a template read from
    // damaged data.
    ReadDamaged<eSimpleGroundVehicleControllerTemplate>(tw.Finish(), [](const eSimpleGroundVehicleControllerTemplate*) {});
}

// --- The cast box and the casts -------------------------------------------------------------------

TEST_F(eSimpleGroundVehicleTest, CastBoxReachesFromTheChassisPastTheSupportsByTheClampReach) {
    SimpleVehicleConfigData four;
    model = VehicleModel(mVec3(0.0f, 0.0f, 5.0f), four);
    eSimpleGroundVehicleController* v = VehicleOf(model);
    EXPECT_FLOAT_EQ(v->GetChassisDepth(), 0.5f);
    ASSERT_NE(v->GetCastBox(), nullptr);
    const mVec3 half = v->GetCastBox()->GetHalfExtents();
    EXPECT_FLOAT_EQ(half.x, 1.0f);
    EXPECT_FLOAT_EQ(half.y, 2.0f);
    EXPECT_FLOAT_EQ(half.z, 0.95f);  // (0.4 + 0.5 + 1.0) / 2
    // The top of the box is level with the chassis origin at 5.0 and its bottom lies at 5.0 - 1.9
    // = 3.1. The support points are at 5.0 - 0.9 = 4.1, which leaves the clamp reach of 1.0
    // beneath them.
    EXPECT_NEAR(v->GetCastBoxBody().GetLocalToWorld().position.z, 5.0f - 0.95f, 1e-5f);
    EXPECT_TRUE(v->GetCastBoxBody().IsInBroadphase());
    EXPECT_TRUE(v->GetCastBoxBody().IsCuller());
    EXPECT_EQ(v->GetCastBoxBody().GetSubObjectIndex(), 98);
    EXPECT_EQ(v->GetNumSupports(), 4);
    // With an infinite tensor a contact's torque cannot turn the chassis, so its spin is left for
    // the controller to set.
    EXPECT_TRUE(v->GetChassis()->HasInfiniteTensor());
    EXPECT_FLOAT_EQ(v->GetTurnFactor(), 35.0f / 40.0f);
    EXPECT_FLOAT_EQ(v->GetInvTightestDriftRadius(), 1.0f / 25.0f);

    SimpleVehicleConfigData single;
    single.singleSupport = true;
    eSimpleGroundVehicleController* s = VehicleOf(VehicleModel(mVec3(10.0f, 0.0f, 5.0f), single));
    EXPECT_EQ(s->GetNumSupports(), 1);
    // With one support the box needs no footprint of its own and shrinks to 0.01 either side of
    // the centre line; its depth is not affected by the number of casts.
    EXPECT_FLOAT_EQ(s->GetCastBox()->GetHalfExtents().x, 0.01f);
    EXPECT_FLOAT_EQ(s->GetCastBox()->GetHalfExtents().y, 0.01f);
    // An inactive model takes the box out of the broadphase with the chassis.
    eDynamicModel* singleModel = const_cast<eDynamicModel*>(s->GetModel());
    // Counted while both vehicles are in the tree, so the drop of two below belongs to this model
    // alone: its chassis and its cast box.
    const int bodies = ePhysics::Get()->GetBroadphase()->GetRigidBodyTree().GetNumObjects();
    singleModel->SetGeomFlagsOnOff(0, eGeom::kActive);
    EXPECT_FALSE(s->GetCastBoxBody().IsInBroadphase());
    EXPECT_EQ(ePhysics::Get()->GetBroadphase()->GetRigidBodyTree().GetNumObjects(), bodies - 2);

    // Leaving the shape gives the chassis its inertia back and takes the box away.
    v->Deactivate();
    EXPECT_EQ(v->GetCastBox(), nullptr);
    EXPECT_FALSE(v->GetCastBoxBody().IsInBroadphase());
    EXPECT_EQ(v->GetNumSupports(), 0);
}

// Support points `gap` above the floor, one step after another: the reach below
// them is 0 after a step in the air, a tenth of the clamp reach after touching, all
// of it while clamped.
TEST_F(eSimpleGroundVehicleTest, CastsReachFurtherAfterTouchingAndFurthestWhileClamped) {
    // One placement and what the casts must then report. The rows of a run form a sequence on one
    // vehicle, since the reach in each row depends on the result of the row before; reordering
    // them changes the expected values. The depth of a row that does not touch is not checked.
    struct Step {
        float gap;
        bool touching, clamped;
        float depth;
    };
    // The first cast has no reach below the support points and misses at 0.05. Once the second has
    // touched, the reach is 0.1, so the same gap of 0.05 now hits, with a depth of -0.05 because
    // the ground is below the point. A gap of 0.15 is past the reach and ends the contact.
    const Step drive[] = {{0.05f, false, false, 0.0f},
                          {-0.01f, true, false, 0.01f},
                          {0.05f, true, false, -0.05f},
                          {0.15f, false, false, 0.0f}};
    // The second row clamps because its points are inside the ground. From then on the reach is
    // the full 1.0, so a gap of 0.5 still holds, and 1.2 lets go.
    const Step clamp[] = {{0.05f, false, false, 0.0f},
                          {-0.01f, true, true, 0.01f},
                          {0.5f, true, true, -0.5f},
                          {1.2f, false, false, 0.0f}};
    for (int run = 0; run < 2; ++run) {
        // The two runs stand 10 apart in x so that the second vehicle does not meet the first,
        // which is still in the world.
        SimpleVehicleTemplateData t = VehicleTemplate({SimpleVehicleConfigData()});
        if (run == 1) t.clampMask = 0x1;
        eDynamicModel* m = VehicleModel(mVec3(10.0f * run, 0.0f, 5.0f), t);
        eSimpleGroundVehicleController* v = VehicleOf(m);
        for (const Step& s : run == 0 ? drive : clamp) {
            // Moves the vehicle without stepping the world, so the touching and clamped state of
            // the last row is carried into the next casts.
            Place(m, mVec3(10.0f * run, 0.0f, kReach + s.gap));
            v->GenerateExtraContacts(phystest::kDt);
            EXPECT_EQ(v->IsTouching(), s.touching) << run << " " << s.gap;
            EXPECT_EQ(v->IsClamped(), s.clamped) << run << " " << s.gap;
            EXPECT_EQ(v->IsDriveable(), s.touching) << run << " " << s.gap;
            for (int i = 0; i < 4; ++i) {
                const eSimpleGroundVehicleSupport* support = v->GetSupport(i);
                EXPECT_EQ(support->IsGrounded(), s.touching);
                if (s.touching) {
                    EXPECT_NEAR(support->depth, s.depth, 1e-4f);
                    EXPECT_NEAR(support->contactPoint.z, 0.0f, 1e-5f);
                }
            }
        }
    }
}

TEST_F(eSimpleGroundVehicleTest, ASingleSupportCastsUnderTheChassisCentre) {
    SimpleVehicleConfigData single;
    single.singleSupport = true;
    eSimpleGroundVehicleController* v = Grounded(single);
    ASSERT_EQ(v->GetNumSupports(), 1);
    EXPECT_TRUE(v->GetSupport(0)->IsGrounded());
    EXPECT_NEAR(v->GetSupport(0)->contactPoint.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v->GetSupport(0)->contactPoint.y, 0.0f, 1e-5f);
    // An index past the last support gives null rather than an unused slot.
    EXPECT_EQ(v->GetSupport(1), nullptr);
}

// A clamp surface clamps when the vehicle was clamped or the ground is above the
// support point; otherwise the drive mask decides.
TEST_F(eSimpleGroundVehicleTest, ClampSurfacesClampOnlyWhenAlreadyClampedOrEmbedded) {
    model = VehicleModel(mVec3(0.0f, 0.0f, 5.0f));
    eSimpleGroundVehicleController* v = VehicleOf(model);
    eCollisionMask* mask = Create<eCollisionMask>(cGUID(coltest::kMaskId, 40));
    // The bits 0x2 and 0x4 are set and 0x1 is not, so in the cases below a mask of 0x2 or 0x4
    // meets this surface and a mask of 0x1 or 0 does not.
    mask->SetCollisionBits(0x6);
    struct Case {
        unsigned int drive, clamp;
        float distance;  // along the cast from level with the chassis origin
        bool wasClamped;
        // Expected flags: 0x1 is grounded, 0x2 driveable and 0x4 clamped. A clamped support is
        // driveable as well, even where the drive mask is 0.
        uint8_t flags;
    } cases[] = {
        {0, 0x2, 0.8f, false, 0x1 | 0x2 | 0x4},  // embedded by 0.1
        {0, 0x2, 1.0f, false, 0x1},              // below the point, not clamped before
        {0, 0x2, 1.0f, true, 0x1 | 0x2 | 0x4},
        {0x4, 0x2, 1.0f, false, 0x1 | 0x2},      // driveable instead
        {0x1, 0x1, 0.8f, false, 0x1},            // neither mask meets the surface
    };
    for (const Case& c : cases) {
        // A new support for each case, so no flag is left over from the one before; the earlier
        // clamped state comes in only through the argument.
        eSimpleGroundVehicleSupport support;
        eRayHit hit;
        hit.distance = c.distance;
        hit.position = mVec3(1.0f, 2.0f, 0.1f);
        hit.normal = mVec3(0.0f, 0.0f, 1.0f);
        hit.mask = cHandleT<eCollisionMask>(mask);
        v->HandleSupportRayHit(&support, hit, c.drive, c.clamp, kReach, c.wasClamped);
        EXPECT_EQ(support.flags, c.flags) << c.distance << " " << c.wasClamped;
        // Depth is the reach less the distance along the cast: 0.9 - 0.8 = 0.1 for ground above
        // the support point, and 0.9 - 1.0 = -0.1 for ground below it.
        EXPECT_NEAR(support.depth, kReach - c.distance, 1e-6f);
        EXPECT_EQ(support.contactPoint, hit.position);
    }
}

// --- Estimates ------------------------------------------------------------------------------------

TEST_F(eSimpleGroundVehicleTest, GroupsWeighFrictionByTheirSupports) {
    model = VehicleModel(mVec3(0.0f, 0.0f, 5.0f));
    eSimpleGroundVehicleController* v = VehicleOf(model);
    // No cast has been made and no support is grounded, so there are no groups to average, and the
    // friction falls back to 1.0 instead of dividing by a count of zero.
    v->ConsolidateSupportConstraintInfo();
    EXPECT_EQ(v->GetNumSupportConstraintInfos(), 0);
    EXPECT_FLOAT_EQ(v->ComputeAverageFriction(), 1.0f);

    // The vehicle's own side of each pair becomes Tyre, so the lookups below find 0.5 against Ice
    // and 1.0 against Tar.
    Config(v).surface = table->Get(0);
    const eSurfacePropertyHandle ice = table->Get(1), tar = table->Get(2);
    const eSurfacePropertyHandle surfaces[4] = {ice, ice, tar, ice};
    // Three of the four supports are grounded by hand; the last stays off the ground and must not
    // count in the groups or in the average.
    for (int i = 0; i < 3; ++i) {
        eSimpleGroundVehicleSupport* s = v->GetSupport(i);
        s->flags = eSimpleGroundVehicleSupport::kGrounded;
        s->groundSurface = surfaces[i];
        s->contactPoint = mVec3(static_cast<float>(i), 0.0f, 0.0f);
        // The length of 2 is deliberate: the group's normal is expected at length 1, so a sum or a
        // mean that was not normalised would fail.
        s->contactNormal = mVec3(0.0f, 0.0f, 2.0f);
    }
    v->ConsolidateSupportConstraintInfo();
    // Supports are grouped by ground surface: 0 and 1 share Ice, so their points at x = 0 and x =
    // 1 average to 0.5, and support 2 on Tar forms a group by itself. Averaging the two groups
    // without their counts would give 0.75, not 2/3.
    ASSERT_EQ(v->GetNumSupportConstraintInfos(), 2);
    const eSimpleGroundVehicleSupportConstraintInfo* first = v->GetSupportConstraintInfo(0);
    EXPECT_EQ(first->count, 2);
    EXPECT_EQ(first->point, mVec3(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(first->normal, mVec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(v->GetSupportConstraintInfo(1)->count, 1);
    // (2 x 0.5 + 1 x 1.0) / 3
    EXPECT_NEAR(v->ComputeAverageFriction(), 2.0f / 3.0f, 1e-6f);
}

TEST_F(eSimpleGroundVehicleTest, PatchNormalOfTheCountedSupports) {
    model = VehicleModel(mVec3(0.0f, 0.0f, 5.0f));
    eSimpleGroundVehicleController* v = VehicleOf(model);
    mVec3 n;
    // With no support counted, the result is straight up.
    v->ComputeGroundedPatchNormal(&n);
    EXPECT_EQ(n, mVec3(0.0f, 0.0f, 1.0f));

    // Fills in a support as a cast that hit would. Calling it again for the same index overwrites
    // the point and the normal, which the later steps rely on.
    auto ground = [&](int i, const mVec3& p, const mVec3& normal) {
        eSimpleGroundVehicleSupport* s = v->GetSupport(i);
        s->flags = eSimpleGroundVehicleSupport::kGrounded;
        s->contactPoint = p;
        s->contactNormal = normal;
    };
    ground(0, mVec3(1, 2, 0), mVec3(0.0f, 0.0f, 1.0f));
    v->ComputeGroundedPatchNormal(&n);
    EXPECT_EQ(n, mVec3(0.0f, 0.0f, 1.0f));
    // Two: their mean, not normalised.
    ground(1, mVec3(-1, 2, 0), mVec3(0.0f, 0.6f, 0.8f));
    v->ComputeGroundedPatchNormal(&n);
    // Two points fix no plane, so the contact normals are used: (0, 0, 1) and (0, 0.6, 0.8)
    // average to (0, 0.3, 0.9), whose length is about 0.95. A caller that needs a unit normal
    // cannot count on one here.
    EXPECT_NEAR(n.x, 0.0f, 1e-7f);
    EXPECT_NEAR(n.y, 0.3f, 1e-7f);
    EXPECT_NEAR(n.z, 0.9f, 1e-7f);
    // Three and four: the plane of the points, here rising 1 in 4 toward +Y.
    ground(0, mVec3(1, 2, 1), mVec3(0, 0, 1));
    // The contact normals are all straight up from here on, so a tilt in the result can only come
    // from the positions of the points.
    ground(1, mVec3(-1, 2, 1), mVec3(0, 0, 1));
    ground(2, mVec3(-1, -2, 0), mVec3(0, 0, 1));
    v->ComputeGroundedPatchNormal(&n);
    // The ground rises by 1 between y = -2 and y = 2, so its normal is (0, -1, 4) divided by its
    // length, the root of 17.
    const float k = 1.0f / std::sqrt(17.0f);
    EXPECT_NEAR(n.y, -k, 1e-6f);
    EXPECT_NEAR(n.z, 4.0f * k, 1e-6f);
    // The fourth point lies in the plane of the other three, so the normal must not change.
    ground(3, mVec3(1, -2, 0), mVec3(0, 0, 1));
    v->ComputeGroundedPatchNormal(&n);
    EXPECT_NEAR(n.x, 0.0f, 1e-6f);
    EXPECT_NEAR(n.y, -k, 1e-6f);
    EXPECT_NEAR(n.z, 4.0f * k, 1e-6f);
}

// --- Speed and turning ----------------------------------------------------------------------------

TEST_F(eSimpleGroundVehicleTest, FullThrottleFromRestGainsTheGripLimitEachStep) {
    eSimpleGroundVehicleController* v = Grounded();
    ASSERT_TRUE(v->IsTouching());
    ASSERT_TRUE(v->IsDriveable());
    // Asks for the whole maximum speed along +Y. From rest the gap to that target is far larger
    // than one step can close, so the step is set by the limits and not by the target.
    v->SetVelocityScale(1.0f, mVec3(0.0f, 1.0f, 0.0f));
    v->UpdatePreSolve(phystest::kDt);
    const eRigidBodyState* chassis = v->GetChassis();
    // The accel power 40 would give 40 / 60 = 0.667; grip allows 9.8 / 60.
    EXPECT_NEAR(chassis->GetLinearVelocity().y, kGrip, 1e-5f);
    EXPECT_NEAR(chassis->GetLinearVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(v->GetForwardSpeed(), kGrip, 1e-5f);
    // Turn input 0, not drifting: no spin beyond the ground's (none).
    EXPECT_EQ(chassis->GetAngularVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(v->GetGravityDirection(), mVec3(0.0f, 0.0f, -1.0f));
}

TEST_F(eSimpleGroundVehicleTest, BrakingTargetsRestWithTheBrakePower) {
    SimpleVehicleConfigData c;
    c.brake = 3.0f;  // 3 / 60 per step, below the grip
    eSimpleGroundVehicleController* v = Grounded(c);
    v->GetChassis()->SetLinearVelocity(mVec3(0.0f, 10.0f, 0.0f));
    // The throttle is left fully open on purpose: with the braking flag set, the vehicle has to
    // slow down all the same, from 10 to 9.95.
    v->SetVelocityScale(1.0f, mVec3(0.0f, 1.0f, 0.0f));
    v->SetControlFlagsOnOff(eSimpleGroundVehicleController::kBraking, 0);
    v->UpdatePreSolve(phystest::kDt);
    EXPECT_NEAR(v->GetChassis()->GetLinearVelocity().y, 10.0f - 3.0f / 60.0f, 1e-5f);
}

TEST_F(eSimpleGroundVehicleTest, FirstSteerStepClosesTheSettleFraction) {
    eSimpleGroundVehicleController* v = Grounded();
    v->SetTurnInput(1.0f);
    v->UpdateSteering(phystest::kDt);
    // 95 % of the gap in 0.4 s: 1 - 0.05 ^ (1/60 / 0.4).
    EXPECT_NEAR(v->GetSteer(), 1.0 - std::pow(0.05, 1.0 / 24.0), 1e-5);
}

// At full steer the radius is |v / 0.875| held between 10 and 35 / 0.875 = 40.
TEST_F(eSimpleGroundVehicleTest, FullSteerYawRateFollowsTheTurnRadius) {
    // The yaw rate is speed over radius. At 5 the radius 5.7 is raised to 10, giving 0.5; at 20 it
    // is 22.9, inside the range, giving 0.875; at 40 the radius 45.7 is cut to 40, giving 1.0.
    const struct {
        float speed, yaw;
    } cases[] = {{5.0f, 0.5f}, {20.0f, 0.875f}, {40.0f, 1.0f}};
    for (const auto& c : cases) {
        eSimpleGroundVehicleController* v = Grounded();
        SteerFully(v, 1.0f);
        ASSERT_FLOAT_EQ(v->GetSteer(), 1.0f);
        v->GetChassis()->SetLinearVelocity(mVec3(0.0f, c.speed, 0.0f));
        // The scale matches the speed the chassis already has (5 / 40 = 0.125 of the maximum), so
        // speed control has nothing to add and a change in length would have to come from the
        // turning.
        v->SetVelocityScale(c.speed / 40.0f, mVec3(0.0f, 1.0f, 0.0f));
        v->UpdatePreSolve(phystest::kDt);
        const mVec3& w = v->GetChassis()->GetAngularVelocity();
        EXPECT_NEAR(w.z, c.yaw, 1e-4f) << c.speed;
        // The velocity turned left (toward -X) by yaw x dt, its length kept.
        const mVec3& vel = v->GetChassis()->GetLinearVelocity();
        EXPECT_NEAR(vel.Length(), c.speed, 1e-3f);
        EXPECT_NEAR(vel.x, -c.speed * std::sin(c.yaw * phystest::kDt), 1e-3f);
        Place(model, mVec3(0.0f, 0.0f, 50.0f));  // out of the next vehicle's way
    }
}

TEST_F(eSimpleGroundVehicleTest, GroundThatIsNeitherDriveableNorClampingGivesNoGripButStillTurns) {
    SimpleVehicleTemplateData t = VehicleTemplate({SimpleVehicleConfigData()});
    // The floor does not meet this mask, so the casts still find ground but do not mark it
    // driveable.
    t.driveMask = 0x2;
    eSimpleGroundVehicleController* v = Grounded(t);
    ASSERT_TRUE(v->IsTouching());
    ASSERT_FALSE(v->IsDriveable());
    SteerFully(v, 1.0f);
    v->GetChassis()->SetLinearVelocity(mVec3(0.0f, 20.0f, 0.0f));
    // The target is twice the current speed, so with grip the speed would rise by about 0.16 in
    // this step, well over the tolerance below. The yaw rate is the same 0.875 that driveable
    // ground gives at 20.
    v->SetVelocityScale(1.0f, mVec3(0.0f, 1.0f, 0.0f));
    v->UpdatePreSolve(phystest::kDt);
    EXPECT_NEAR(v->GetChassis()->GetLinearVelocity().Length(), 20.0f, 1e-3f);
    EXPECT_NEAR(v->GetChassis()->GetAngularVelocity().z, 0.875f, 1e-4f);
}

TEST_F(eSimpleGroundVehicleTest, InTheAirWithoutAirGripTheVelocityIsOnlyTurned) {
    model = VehicleModel(mVec3(0.0f, 0.0f, 10.0f));
    eSimpleGroundVehicleController* v = VehicleOf(model);
    // The casts are made even though nothing is in reach, so that the touching state comes from
    // them before the pre-solve uses it.
    v->GenerateExtraContacts(phystest::kDt);
    ASSERT_FALSE(v->IsTouching());
    SteerFully(v, 1.0f);
    v->GetChassis()->SetLinearVelocity(mVec3(0.0f, 10.0f, 0.0f));
    v->SetVelocityScale(1.0f, mVec3(0.0f, 1.0f, 0.0f));
    v->UpdatePreSolve(phystest::kDt);
    // Full throttle is set here too, so an unchanged length shows that no drive force acts in the
    // air.
    EXPECT_NEAR(v->GetChassis()->GetLinearVelocity().Length(), 10.0f, 1e-4f);
    // 20 degrees per second at full steer.
    EXPECT_NEAR(v->GetChassis()->GetAngularVelocity().z, 20.0f * 3.14159265f / 180.0f, 1e-5f);
    // A single pre-solve in the air accounts for exactly one step of air time.
    EXPECT_NEAR(v->GetAirTime(), phystest::kDt, 1e-7f);
}

// --- Drifting -------------------------------------------------------------------------------------

TEST_F(eSimpleGroundVehicleTest, DriftInputDrivesTheAmountBetweenItsEnds) {
    // Both runs start the same left drift and then push the input to one end: +1, into the drift,
    // takes the amount to 1, and -1, against it, takes it to 0. The side is chosen at the start,
    // so the opposite input widens the drift.
    for (float input : {1.0f, -1.0f}) {
        eSimpleGroundVehicleController* v = Grounded();
        v->GetChassis()->SetLinearVelocity(mVec3(0.0f, 20.0f, 0.0f));
        v->SetTurnInput(0.5f);  // starts a left drift
        v->EnableDrifting(true);
        v->UpdateDrifting(phystest::kDt);
        ASSERT_TRUE(v->IsDrifting());
        ASSERT_TRUE(v->IsDriftingLeft());
        // The drift frame points along the motion, reduced to length 1 from a speed of 20.
        EXPECT_EQ(v->GetDriftFrame().basis.Y, mVec3(0.0f, 1.0f, 0.0f));
        v->SetTurnInput(input);
        // Twenty seconds, enough for the amount and the angle to settle. Steering is updated with
        // the same full input, so a steer of 0 afterwards shows that the drift takes the input
        // over.
        for (int i = 0; i < 1200; ++i) {
            v->UpdateDrifting(phystest::kDt);
            v->UpdateSteering(phystest::kDt);
        }
        EXPECT_EQ(v->GetSteer(), 0.0f);
        if (input > 0.0f) {
            EXPECT_NEAR(v->GetDriftAmount(), 1.0f, 1e-4f);
            EXPECT_NEAR(v->GetDriftCurvature(), 0.04f, 1e-6f);  // 1 / 25
            EXPECT_NEAR(v->GetDriftChassisAngle(), 60.0f, 1e-2f);
        } else {
            EXPECT_NEAR(v->GetDriftAmount(), 0.0f, 1e-4f);
            // The curvature runs from 1 / 150 at amount 0 to 1 / 25 at amount 1, and the chassis
            // angle from 30 to 60 degrees.
            EXPECT_NEAR(v->GetDriftCurvature(), 1.0f / 150.0f, 1e-6f);
            EXPECT_NEAR(v->GetDriftChassisAngle(), 30.0f, 1e-2f);
        }
        v->EnableDrifting(false);
        // Switching drifting off takes effect in the next update, which also clears the angle and
        // the time so that a later drift starts from zero.
        v->UpdateDrifting(phystest::kDt);
        EXPECT_FALSE(v->IsDrifting());
        EXPECT_EQ(v->GetDriftChassisAngle(), 0.0f);
        EXPECT_EQ(v->GetDriftTime(), 0.0f);
        Place(model, mVec3(0.0f, 0.0f, 50.0f));
    }
}

TEST_F(eSimpleGroundVehicleTest, ADriftNeedsMotionAcrossTheUpAxis) {
    eSimpleGroundVehicleController* v = Grounded();
    EXPECT_EQ(v->GetDriftChassisAngle(), 0.0f);
    // Motion straight up has no part across the up axis, so there is no direction to build a drift
    // frame from and the drift waits.
    v->GetChassis()->SetLinearVelocity(mVec3(0.0f, 0.0f, 5.0f));
    v->EnableDrifting(true);
    v->UpdateDrifting(phystest::kDt);
    EXPECT_FALSE(v->IsDrifting());
    EXPECT_EQ(v->GetDriftChassisAngle(), 0.0f);
    // Sideways motion starts it, the chassis turned against the frame.
    v->GetChassis()->SetLinearVelocity(mVec3(5.0f, 5.0f, 0.0f));
    // Drifting is still enabled from before, so this update alone starts it. The motion points 45
    // degrees to the right of the chassis's +Y, and the angle begins at that 45 rather than at
    // either end of the settled range.
    v->UpdateDrifting(phystest::kDt);
    EXPECT_TRUE(v->IsDrifting());
    EXPECT_FALSE(v->IsDriftingLeft());
    EXPECT_NEAR(v->GetDriftChassisAngle(), 45.0f, 1e-3f);
}

// --- Data that would divide by zero ---------------------------------------------------------------

TEST_F(eSimpleGroundVehicleTest, ASupportSettleTimeOfZeroTakesTheDepthAtOnce) {
    SimpleVehicleConfigData c;
    c.damping = {0.25f, 0.4f, 0.0f, 10.0f};
    eSimpleGroundVehicleController* v = Grounded(c);
    // This switch is not stored in the data, so it has to be set on the config after the vehicle
    // is built. The damping below works on the depths that the casts in Grounded found, and so
    // must follow them.
    Config(v).supportDamping = true;
    v->UpdateSupportDamping(phystest::kDt);
    for (int i = 0; i < 4; ++i) {
        // k = 0: no offset, the whole depth stays.
        EXPECT_NEAR(v->GetSupport(i)->dampedDepth, 0.01f, 1e-4f);
        EXPECT_NEAR(v->GetSupport(i)->dampedContactPoint.z, 0.0f, 1e-5f);
    }
    v->SetVelocityScale(1.0f, mVec3(0.0f, 1.0f, 0.0f));
    v->UpdatePreSolve(phystest::kDt);
    // An ordinary full-throttle step follows the damping. Had the zero time put a NaN into the
    // supports and on into the velocity, this comparison would fail.
    EXPECT_NEAR(v->GetChassis()->GetLinearVelocity().y, kGrip, 1e-5f);
}

TEST_F(eSimpleGroundVehicleTest, ZeroTurnFactorOrAirTurnRateMakesNoArc) {
    SimpleVehicleConfigData c;
    // A radius of zero gives a turn factor of zero, and the turn radius on the ground is speed
    // divided by that factor. The vehicle must then go straight on even at full steer.
    c.fullSteerTurnRadius = 0.0f;
    c.airTurnRate = 0.0f;
    eSimpleGroundVehicleController* v = Grounded(c);
    EXPECT_EQ(v->GetTurnFactor(), 0.0f);
    SteerFully(v, 1.0f);
    v->GetChassis()->SetLinearVelocity(mVec3(0.0f, 10.0f, 0.0f));
    // A quarter of the maximum of 40 is the speed it already has, so the step is left with the
    // turn alone.
    v->SetVelocityScale(0.25f, mVec3(0.0f, 1.0f, 0.0f));
    v->UpdatePreSolve(phystest::kDt);
    EXPECT_EQ(v->GetChassis()->GetAngularVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(v->GetChassis()->GetLinearVelocity().x, 0.0f, 1e-6f);

    // The same vehicle, still fully steered, is lifted off the ground, and the new casts clear its
    // touching state. The pre-solve now takes the air turn rate, which is zero as well, and must
    // again make no arc.
    Place(model, mVec3(0.0f, 0.0f, 10.0f));
    v->GenerateExtraContacts(phystest::kDt);
    ASSERT_FALSE(v->IsTouching());
    v->UpdatePreSolve(phystest::kDt);
    EXPECT_EQ(v->GetChassis()->GetAngularVelocity(), mVec3(0.0f, 0.0f, 0.0f));
}

// Twenty wheels on the same nodes in both shapes: every one keeps its spin and angle.
TEST_F(eSimpleGroundVehicleTest, AShapeChangeCarriesEveryWheel) {
    SimpleVehicleConfigData c;
    for (int i = 1; i <= 20; ++i) c.wheels.push_back({1, "n" + std::to_string(i), 0.25f});
    // Copied after the wheels were added, so both shapes list the same nodes in the same order and
    // differ in ride height alone.
    SimpleVehicleConfigData other = c;
    other.rideHeight = 0.6f;
    model = VehicleModel(mVec3(0.0f, 0.0f, 5.0f), VehicleTemplate({c, other}), 21);
    eSimpleGroundVehicleController* v = VehicleOf(model);
    ASSERT_EQ(v->GetNumWheels(), 20);
    for (int i = 0; i < 20; ++i) {
        // Wheel i sits on node i + 1, as node 0 carries no wheel; hence 21 nodes for twenty
        // wheels.
        EXPECT_EQ(v->GetWheelState(i)->node, i + 1);
        // The values differ from wheel to wheel, so a state that was lost or handed to the wrong
        // wheel shows up after the change.
        v->GetWheelState(i)->angle = 5.0f * i;
        v->GetWheelState(i)->spin = -1.0f * i;
    }
    // Controls 0 to 19 of the current shape are active, one for each wheel, and 20 is past the
    // end. Once shape 1 is current, those of shape 0 are off, as the last check shows.
    EXPECT_TRUE(v->IsNodeControlActive(0, 19));
    EXPECT_FALSE(v->IsNodeControlActive(0, 20));
    EXPECT_TRUE(v->ChangeShape(1, mVec3(0.0f, 0.0f, 0.0f), true));
    EXPECT_EQ(v->GetCurrentShape(), 1);
    // The cast box is rebuilt for the new ride height: half of 0.6 + 0.5 + 1.0 is 1.05, against
    // 0.95 before.
    EXPECT_FLOAT_EQ(v->GetCastBox()->GetHalfExtents().z, (0.6f + 0.5f + 1.0f) * 0.5f);
    ASSERT_EQ(v->GetNumWheels(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(v->GetWheelState(i)->angle, 5.0f * i) << i;
        EXPECT_EQ(v->GetWheelState(i)->spin, -1.0f * i) << i;
    }
    EXPECT_FALSE(v->IsNodeControlActive(0, 0));
}

// --- Stepping -------------------------------------------------------------------------------------

// Driven by the world: the vehicle holds its ride height and speeds up at the grip
// limit, the wheels spinning at -v / (2 r).
TEST_F(eSimpleGroundVehicleTest, SteppedVehicleRidesAtItsHeightAndSpeedsUp) {
    SimpleVehicleConfigData c;
    c.wheels = {{1, "n1", 0.5f}};
    model = VehicleModel(mVec3(0.0f, 0.0f, kReach - 0.01f), VehicleTemplate({c}), 2);
    eSimpleGroundVehicleController* v = VehicleOf(model);
    v->SetVelocityScale(1.0f, mVec3(0.0f, 1.0f, 0.0f));
    // Thirty steps of 10 / 600 s make half a second, in which the grip limit allows 30 x 0.163 =
    // 4.9. The tolerance of 0.2 on the speed leaves room for about one step's gain.
    for (int i = 0; i < 30; ++i) {
        Update(10);
        ASSERT_FALSE(v->IsSleeping()) << i;
    }
    EXPECT_TRUE(v->IsTouching());
    const eRigidBodyState* chassis = v->GetChassis();
    EXPECT_NEAR(chassis->GetLocalToWorld().position.z, kReach, 0.05f);
    EXPECT_NEAR(chassis->GetLinearVelocity().y, 30.0f * kGrip, 0.2f);
    // A radius of 0.5 makes 2 r equal to 1, hence the divisor. The minus sign is the direction the
    // wheel rolls in when the vehicle moves forward.
    EXPECT_NEAR(v->GetWheelState(0)->spin, -v->GetForwardSpeed() / 1.0f, 1e-4f);
    EXPECT_NE(v->GetWheelState(0)->angle, 0.0f);
    char name[64] = {};
    // The model belongs to no entity, so the name ends in fixed text instead of an entity's name.
    v->GetName(name);
    EXPECT_STREQ(name, "SGVC No Entity");
}

}  // namespace
}  // namespace scenetest
