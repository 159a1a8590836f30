// The ground vehicle's data and set-up: its config and support blocks, the supports
// and drive groups built from a shape, shape changes, the wheel nodes and the
// ground casts of each support.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "collision/eShape.h"
#include "core/cNamed.h"
#include "physics/eGroundVehicleController.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModelTemplate.h"
#include "tests/physics/SimulatedScene.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/VehicleWriter.h"

namespace {

using fixture::GroundVehicleConfigData;
using fixture::GroundVehicleSupportData;
using fixture::VehicleTemplateData;
using meshtest::DataFileWriter;
using meshtest::MeshTest;

// --- Blocks --------------------------------------------------------------------------------------------

class GroundBlocksTest : public MeshTest {
protected:
    // The version only says which layout the writer is to use; the record itself holds the same
    // values for each one. A field that the layout lacks is therefore lost on the way and comes
    // back as the reader's default, which is what the version tests look for.
    static GroundVehicleSupportData Support(uint32_t version) {
        GroundVehicleSupportData s;
        s.version = version;
        s.upLength = 0.3f;
        s.downLength = 0.4f;
        s.spring = 300.0f;
        s.damping = 0.6f;
        s.minSteerAngle = -30.0f;
        s.maxSteerAngle = 35.0f;
        s.driveGroup = 2;
        // 0x45 is 0x40 + 0x4 + 0x1: sphere cast, member of a drive group and powered. The
        // steerable bit 0x2 and the mesh bits stay clear, so the reading test can check set and
        // clear bits from one value.
        s.flags = 0x45;
        s.supportNode = "hub";
        s.suspensionNode = "arm";
        s.radius = 0.35f;
        s.brakeStrength = 0.5f;
        s.springExtension = 100.0f;
        s.springCompression = 900.0f;
        s.wheelNode = "tyre";
        s.shownCompressionSmoothing = 0.25f;
        return s;
    }
    static GroundVehicleConfigData Config(uint32_t version) {
        GroundVehicleConfigData c;
        c.version = version;
        // The supports carry their own versions, apart from the config's. A current one comes
        // first and an old one second, so that their compression springs, 900 and 2 x 300 = 600,
        // also show whether the order was kept.
        c.supports = {Support(6), Support(2)};
        c.maxSpeed = 33.0f;
        c.sphereCastOffset = 0.05f;
        c.steerRate = 200.0f;
        c.steerDamping = 0.2f;
        c.falloffStartSpeed = 10.0f;
        c.falloffEndSpeed = 30.0f;
        c.falloffEndFactor = 0.25f;
        c.forwardTractionScale = 1.5f;
        c.lateralTractionScale = 2.5f;
        c.forwardInertiaScale = {0.1f, 0.2f, 0.3f};
        c.lateralInertiaScale = {0.4f, 0.5f, 0.6f};
        c.linearDrag = 0.01f;
        c.angularDrag = 0.02f;
        c.chassisName = "body";
        c.powerFactor = 1.25f;
        c.antiRoll = 3.0f;
        c.maxTurnRates = {10.0f, 20.0f, 30.0f};
        c.turnUpTimes = {1.0f, 2.0f, 3.0f};
        c.turnDownTimes = {4.0f, 5.0f, 6.0f};
        c.brakeTractionScale = 0.75f;
        return c;
    }
};

// Each row lists only what depends on the version. A value other than the one from Support is the
// default for a field that version does not store: brake strength 1, an empty wheel name,
// smoothing 0.7.
TEST_F(GroundBlocksTest, SupportVersionsReadTheirFields) {
    // Versions 2 and 3 store one spring s: 0 at full extension, 2 s = 600 at full
    // compression. Brake strength from 3, the two springs from 4, the wheel node
    // from 5, the shown-compression smoothing from 6.
    const struct {
        uint32_t version;
        float extension, compression, brake;
        const char* wheel;
        float smoothing;
    } rows[] = {
        {2, 0.0f, 600.0f, 1.0f, "", 0.7f},      {3, 0.0f, 600.0f, 0.5f, "", 0.7f},
        {4, 100.0f, 900.0f, 0.5f, "", 0.7f},    {5, 100.0f, 900.0f, 0.5f, "tyre", 0.7f},
        {6, 100.0f, 900.0f, 0.5f, "tyre", 0.25f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        bool ok = false;
        const auto* s = ReadBlock<eGroundVehicleSupportConfig>(
            [&](DataFileWriter& w) { fixture::WriteGroundVehicleSupport(w, Support(r.version)); }, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(s->upLength, 0.3f);
        EXPECT_EQ(s->downLength, 0.4f);
        EXPECT_EQ(s->damping, 0.6f);
        EXPECT_EQ(s->minSteerAngle, -30.0f);
        EXPECT_EQ(s->maxSteerAngle, 35.0f);
        EXPECT_EQ(s->driveGroup, 2u);
        EXPECT_TRUE(s->IsPowered() && s->IsInDriveGroup() && s->IsSphereCast());
        // The three are joined by "or" inside one EXPECT_FALSE, so each of them has to be false.
        EXPECT_FALSE(s->IsSteerable() || s->UsesMeshRotation() || s->UsesMeshPosition());
        EXPECT_EQ(s->supportNodeName, cName("hub"));
        EXPECT_EQ(s->suspensionNodeName, cName("arm"));
        EXPECT_EQ(s->radius, 0.35f);
        EXPECT_EQ(s->springExtension, r.extension);
        EXPECT_EQ(s->springCompression, r.compression);
        EXPECT_EQ(s->brakeStrength, r.brake);
        EXPECT_EQ(s->wheelNodeName, cName(r.wheel));
        EXPECT_EQ(s->shownCompressionSmoothing, r.smoothing);
        char name[64];
        s->GetName(name);
        EXPECT_STREQ(name, "hub");
    }
    // The first version on either side of the accepted range 2 to 6. The flag starts as true here,
    // so a read that never reported its failure would be noticed. The up length must still be the
    // default 0.5 and not the 0.3 written: a refused block leaves no values behind.
    for (uint32_t version : {1u, 7u}) {
        SCOPED_TRACE(version);
        bool ok = true;
        const auto* s = ReadBlock<eGroundVehicleSupportConfig>(
            [&](DataFileWriter& w) { fixture::WriteGroundVehicleSupport(w, Support(version)); }, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(s->upLength, 0.5f);
    }
}

TEST_F(GroundBlocksTest, ConfigVersionsReadTheirFields) {
    // Anti-roll from 2, the turn control from 3, the brake traction scale from 5, the
    // surface from 6; the rest in every version, around the dropped values.
    for (uint32_t version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        bool ok = false;
        const auto* c = ReadBlock<eGroundVehicleControllerConfig>(
            [&](DataFileWriter& w) { fixture::WriteGroundVehicleConfig(w, Config(version)); }, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        ASSERT_EQ(c->GetSupports().GetSize(), 2);
        ASSERT_NE(c->GetSupports().Get(1), nullptr);
        // Entry 1 was written as version 2 with the single spring 300, hence 600; entry 0 is
        // version 6 and has its own 900. This holds for every config version, because a support's
        // layout does not follow that of the config around it.
        EXPECT_EQ(c->GetSupports().Get(1)->springCompression, 600.0f);
        EXPECT_EQ(c->GetSupports().Get(0)->springCompression, 900.0f);
        EXPECT_EQ(c->maxSpeed, 33.0f);
        EXPECT_EQ(c->sphereCastOffset, 0.05f);
        EXPECT_EQ(c->steerRate, 200.0f);
        EXPECT_EQ(c->steerDamping, 0.2f);
        EXPECT_EQ(c->steerFalloffStartSpeed, 10.0f);
        EXPECT_EQ(c->steerFalloffEndSpeed, 30.0f);
        EXPECT_EQ(c->steerFalloffEndFactor, 0.25f);
        EXPECT_EQ(c->forwardTractionScale, 1.5f);
        EXPECT_EQ(c->lateralTractionScale, 2.5f);
        EXPECT_EQ(c->forwardTractionInertiaScale.z, 0.3f);
        EXPECT_EQ(c->lateralTractionInertiaScale.x, 0.4f);
        EXPECT_EQ(c->linearDrag, 0.01f);
        EXPECT_EQ(c->angularDrag, 0.02f);
        EXPECT_EQ(c->chassisName, cName("body"));
        EXPECT_EQ(c->powerFactor, 1.25f);
        EXPECT_EQ(c->antiRoll, version >= 2 ? 3.0f : 0.0f);
        // The second value in these lines is the constructed default, which must survive when the
        // version is too old to hold the field. A different component is looked at in each of the
        // three vectors.
        EXPECT_EQ(c->maxTurnRates.y, version >= 3 ? 20.0f : 120.0f);
        EXPECT_EQ(c->turnUpTimes.z, version >= 3 ? 3.0f : 0.5f);
        EXPECT_EQ(c->turnDownTimes.x, version >= 3 ? 4.0f : 0.5f);
        EXPECT_EQ(c->brakeTractionScale, version >= 5 ? 0.75f : 1.0f);
        EXPECT_TRUE(c->surface.IsEmpty());
        // Config sets neither of these two, and they hold the same values whichever version was
        // read.
        EXPECT_EQ(c->reverseHeadingAngle, 110.0f);
        EXPECT_EQ(c->reverseHeadingExtraAngle, 25.0f);
    }
    // Just outside the accepted 1 to 6. The support list must be empty and the top speed its
    // default 40, not the 33 written, so refusal has to come before anything is taken from the
    // block.
    for (uint32_t version : {0u, 7u}) {
        SCOPED_TRACE(version);
        bool ok = true;
        const auto* c = ReadBlock<eGroundVehicleControllerConfig>(
            [&](DataFileWriter& w) { fixture::WriteGroundVehicleConfig(w, Config(version)); }, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(c->GetSupports().GetSize(), 0);
        EXPECT_EQ(c->maxSpeed, 40.0f);
    }
}

TEST_F(GroundBlocksTest, TemplatesAndControllersAreVersionOne) {
    // The template is a vehicle block inside a ground vehicle block, each with a version of its
    // own. Either one being wrong has to fail the whole read, so each is varied while the other
    // stays at 1.
    const struct {
        uint32_t ground, vehicle;
        bool ok;
    } rows[] = {{1, 1, true}, {2, 1, false}, {1, 0, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.ground << " " << r.vehicle);
        VehicleTemplateData t;
        t.version = r.ground;
        t.vehicleVersion = r.vehicle;
        t.simulated.base.configs = {fixture::GroundVehicleConfigRecord(Config(6))};
        // Starts as the opposite of the expected result, so the comparison below cannot pass
        // unless the read really sets it.
        bool read = !r.ok;
        const auto* tmpl = ReadBlock<eGroundVehicleControllerTemplate>(
            [&](DataFileWriter& w) { fixture::WriteGroundVehicleTemplate(w, t); }, &read);
        EXPECT_EQ(read, r.ok);
        EXPECT_TRUE(sentinelFollows);
        if (r.ok) {
            ASSERT_EQ(tmpl->GetNumConfigs(), 1);
            const auto* c = dcast<const eGroundVehicleControllerConfig*>(tmpl->GetConfig(0));
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->GetSupports().GetSize(), 2);
        }
        // Checked for refused templates too: the type of controller a template makes does not
        // depend on the data it read.
        EXPECT_EQ(tmpl->GetInstanceType(), eGroundVehicleController::Type());
    }
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        bool read = false;
        // Four blocks nested in one another with no fields in them. Only the outermost, the
        // controller's own, carries the version under test; the three inside stay at 1 so that
        // they cannot be the cause of a failure.
        ReadBlock<eGroundVehicleController>(
            [&](DataFileWriter& w) { w.Begin(version).Begin(1).Begin(1).Begin(1).End().End().End().End(); }, &read);
        EXPECT_EQ(read, version == 1);
        EXPECT_TRUE(sentinelFollows);
    }
}

TEST_F(GroundBlocksTest, DamagedBlocksFailCleanly) {
    for (uint32_t version : {2u, 6u}) {
        SCOPED_TRACE(version);
        DataFileWriter w;
        fixture::WriteGroundVehicleConfig(w, Config(version));
        ReadDamaged<eGroundVehicleControllerConfig>(w.Finish(), [](const eGroundVehicleControllerConfig* c) {
            // The list may have been sized before its entries were read, so the walk goes by the
            // size and steps over null entries.
            for (int i = 0; i < c->GetSupports().GetSize(); ++i)
                if (const eGroundVehicleSupportConfig* s = c->GetSupports().Get(i)) (void)s->radius;
        });
    }
    DataFileWriter w;
    fixture::WriteGroundVehicleSupport(w, Support(3));
    ReadDamaged<eGroundVehicleSupportConfig>(w.Finish(), [](const eGroundVehicleSupportConfig* s) {
        (void)s->supportNodeName.GetLength();
    });
}

TEST_F(GroundBlocksTest, CopiesCarryEveryField) {
    bool ok = false;
    const auto* c = ReadBlock<eGroundVehicleControllerConfig>(
        [&](DataFileWriter& w) { fixture::WriteGroundVehicleConfig(w, Config(6)); }, &ok);
    ASSERT_TRUE(ok);
    cBase* copy = c->Copy(&pool, nullptr);
    // Handed over before the first ASSERT below, since a failing ASSERT returns from the test at
    // once and would otherwise leave the copy with nobody to hold it.
    made.push_back(copy);
    const auto* other = dcast<const eGroundVehicleControllerConfig*>(copy);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->GetSupports().GetSize(), 2);
    // The copy must own supports of its own. Equal pointers would mean that two configs share one
    // support, and changing or deleting either would reach the other.
    EXPECT_NE(other->GetSupports().Get(0), c->GetSupports().Get(0)) << "deep";
    EXPECT_EQ(other->GetSupports().Get(0)->wheelNodeName, cName("tyre"));
    EXPECT_EQ(other->turnDownTimes.z, 6.0f);
    EXPECT_EQ(other->chassisName, cName("body"));
    EXPECT_EQ(other->brakeTractionScale, 0.75f);
}

// --- Supports and casts --------------------------------------------------------------------------------

// A 2 x 4 x 1 box chassis of mass 1200 at the origin of node 0; support nodes s0,
// s1, ... placed as given below it; every support a ray of radius 0.25 with 0.5 up
// and down, unless the test says otherwise.
struct SupportPlace {
    float x, y, z;
};

// VehicleMesh has to be called before Vehicle: the template that Vehicle writes names the mesh by
// the running number, so it picks up the mesh made last. Vehicle then places the model with the
// ground vehicle as its controller, and a test calls GenerateExtraContacts itself to get fresh
// casts. The floor lies at height 0, so the height given to Vehicle is the chassis origin's height
// above it.
class GroundVehicleTest : public scenetest::SimulatedSceneTest {
protected:
    void SetUp() override {
        SimulatedSceneTest::SetUp();
        Floor();
    }

    // The three names match the nodes that VehicleMesh makes for place i, so an index beyond the
    // places names nodes the mesh does not have. With no flags the support is a plain ray:
    // unpowered, not steerable and in no drive group.
    static GroundVehicleSupportData Wheel(int i, uint32_t flags = 0) {
        GroundVehicleSupportData s;
        s.supportNode = "s" + std::to_string(i);
        s.suspensionNode = "p" + std::to_string(i);
        s.wheelNode = "w" + std::to_string(i);
        s.flags = flags;
        return s;
    }

    // The mesh: node 0 the chassis, then per place a support node s<i> with a
    // suspension node p<i> and a wheel node w<i> below it.
    void VehicleMesh(const std::vector<SupportPlace>& places) {
        fixture::DynamicMeshData m;
        m.nodes.push_back({-1, fixture::IdentityFrame(), "n0"});
        for (size_t i = 0; i < places.size(); ++i) {
            // Taken before the push, so it is the index the support node is about to get. Place i
            // ends up with nodes 1 + 3i, 2 + 3i and 3 + 3i; the first place has support 1,
            // suspension 2 and wheel 3, which the node control test relies on.
            const int support = static_cast<int>(m.nodes.size());
            const std::string n = std::to_string(i);
            m.nodes.push_back({0, fixture::IdentityFrame(places[i].x, places[i].y, places[i].z), "s" + n});
            m.nodes.push_back({support, fixture::IdentityFrame(0.0f, 0.0f, -0.1f), "p" + n});
            m.nodes.push_back({support + 1, fixture::IdentityFrame(0.0f, 0.0f, -0.05f), "w" + n});
        }
        // Plain index order will do, because each node was pushed after its parent.
        for (size_t i = 0; i < m.nodes.size(); ++i) m.nodeOrder.push_back(static_cast<int32_t>(i));
        modeltest::Collider box{"chassis", 0, -1};
        box.typeId = 553;
        box.mass = 1200.0f;
        box.invMass = 1.0f / 1200.0f;
        // The inverse inertia of a solid 2 x 4 x 1 box of mass 1200. With 1200 / 12 = 100 the
        // moments are 100 x (16 + 1) = 1700 about X, 100 x (4 + 1) = 500 about Y and 100 x (4 +
        // 16) = 2000 about Z. Changing the mass or the size means working out these and the
        // inverse mass again.
        box.invInertia = {1.0f / 1700.0f, 1.0f / 500.0f, 1.0f / 2000.0f};
        box.linearAir = box.angularAir = 1.0f;
        box.containedRadius = 0.5f;
        m.shapes = {modeltest::Write(box)};
        m.states.resize(1);
        // The count goes up first, so the first mesh is number 101 and each later one in the same
        // test gets a new number. Vehicle must use the same meshes + 100.
        Mesh(m, ++meshes + 100);
    }

    // An active vehicle of the configs (shapes) over the mesh, its chassis at (x, 0, z).
    eGroundVehicleController* Vehicle(std::vector<GroundVehicleConfigData> configs, float z = 1.0f, float x = 0.0f) {
        VehicleTemplateData t;
        for (GroundVehicleConfigData& c : configs) {
            // The same name as the collider that VehicleMesh puts into the mesh. The configs are
            // taken by value, so setting it here does not touch the caller's data.
            c.simulated.name = "chassis";
            t.simulated.base.configs.push_back(fixture::GroundVehicleConfigRecord(c));
        }
        t.simulated.base.hitMask = 0x1;
        t.simulated.base.ignoreMask = 0;
        fixture::DynamicModelTemplateData d;
        d.meshType = modeltest::kMeshType;
        d.mesh = {modeltest::kMeshType, static_cast<uint32_t>(meshes + 100)};
        d.secondaryControllers = 0;
        d.physics = {fixture::GroundVehicleTemplateRecord(t)};
        d.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
        bool ok = false;
        eDynamicModelTemplate* tmpl = ReadBlock<eDynamicModelTemplate>(
            [&](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok);
        EXPECT_TRUE(ok);
        eDynamicModel* model = Model(tmpl);
        Place(model, modeltest::Translation(x, 0.0f, z), eGroundVehicleController::Type());
        auto* vehicle = dcast<eGroundVehicleController*>(model->GetCurrentPhysicsController());
        // EXPECT and not ASSERT, because an ASSERT can only stand in a function that returns void.
        // A caller therefore still gets the pointer back when this fails.
        EXPECT_NE(vehicle, nullptr);
        return vehicle;
    }
    static GroundVehicleConfigData Config(std::vector<GroundVehicleSupportData> supports) {
        GroundVehicleConfigData c;
        c.supports = std::move(supports);
        return c;
    }

    int meshes = 0;
};

TEST_F(GroundVehicleTest, ActivationBuildsSupportsFromTheirNodes) {
    // Front right powered and steerable, front left steerable, rear right in group 1
    // and powered, rear left in group 1 unpowered without brakes, a fifth whose
    // node the mesh lacks.
    VehicleMesh({{1.0f, 1.5f, -0.5f}, {-1.0f, 1.5f, -0.5f}, {1.0f, -1.25f, -0.5f}, {-1.0f, -1.25f, -0.5f}});
    // By their bits: 0x1 powered, 0x2 steerable, 0x4 in a drive group. So 0x3 is powered and
    // steerable, 0x5 powered and in a group, and 0x4 a group member without power.
    std::vector<GroundVehicleSupportData> wheels = {Wheel(0, 0x3), Wheel(1, 0x2), Wheel(2, 0x5), Wheel(3, 0x4),
                                                    Wheel(9, 0x1)};
    wheels[2].driveGroup = 1;
    wheels[3].driveGroup = 1;
    wheels[3].brakeStrength = 0.0f;
    wheels[4].supportNode = "missing";
    eGroundVehicleController* v = Vehicle({Config(wheels)});
    ASSERT_TRUE(v->IsActive());
    ASSERT_NE(v->GetChassis(), nullptr);
    ASSERT_EQ(v->GetNumSupports(), 5);
    EXPECT_TRUE(v->HasSteerableSupports());
    // Three wheels have the powered bit, but the one whose node is missing does not count, which
    // leaves 0 and 2. The same goes for the brakes: 0, 1 and 2 count, 3 has strength 0 and 4 has
    // no node. The total of five supports above does include the lost one.
    EXPECT_EQ(v->GetNumPoweredSupports(), 2);
    EXPECT_EQ(v->GetNumBrakingSupports(), 3);
    // The distance along Y between the front and rear supports: 1.5 - (-1.25) = 2.75.
    EXPECT_FLOAT_EQ(v->GetWheelbase(), 2.75f);
    // The number of groups is the highest group index in use plus one, so group 0 exists here
    // although no support is in it. Code that walks the groups must expect empty ones.
    ASSERT_EQ(v->GetNumDriveGroups(), 2);
    EXPECT_EQ(v->GetDriveGroup(0)->GetNumSupports(), 0);
    ASSERT_EQ(v->GetDriveGroup(1)->GetNumSupports(), 2);
    EXPECT_EQ(v->GetDriveGroup(1)->GetSupport(0), v->GetSupport(2));
    EXPECT_EQ(v->GetDriveGroup(1)->poweredCount, 1);

    const eGroundVehicleSupport* fr = v->GetSupport(0);
    EXPECT_NEAR(fr->localFrame.position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(fr->localFrame.position.y, 1.5f, 1e-5f);
    EXPECT_NEAR(fr->localFrame.position.z, -0.5f, 1e-5f);
    // Right is towards +X and front towards +Y in the chassis frame, as the signs of the places
    // given to VehicleMesh show.
    EXPECT_TRUE(fr->IsRightSide() && fr->IsFront());
    EXPECT_FALSE(v->GetSupport(1)->IsRightSide());
    EXPECT_FALSE(v->GetSupport(2)->IsFront());
    EXPECT_NEAR(fr->suspensionNodeFrame.position.z, -0.1f, 1e-6f);
    // Measured from the support node and not from the parent: -0.1 for the suspension node and a
    // further -0.05 for the wheel node below it.
    EXPECT_NEAR(fr->wheelNodeFrame.position.z, -0.15f, 1e-6f);
    // A missing node leaves the constructed record: identity frame, no nodes.
    const eGroundVehicleSupport* lost = v->GetSupport(4);
    EXPECT_EQ(lost->supportNode, -1);
    EXPECT_EQ(lost->localFrame.position.Length(), 0.0f);
    EXPECT_EQ(lost->compression, 0.0f);
    EXPECT_NE(fr->compression, 0.0f);

    v->Deactivate();
    EXPECT_EQ(v->GetNumSupports(), 0);
    EXPECT_EQ(v->GetNumDriveGroups(), 0);
    EXPECT_EQ(v->GetChassis(), nullptr);
    EXPECT_FALSE(v->HasSteerableSupports());
}

TEST_F(GroundVehicleTest, AtMostSixteenSupportsAndGroupsBelowSixteen) {
    // Supports past the sixteenth are not built; group indices of 16 or more (the
    // last wraps to 0 when counted plus one) are no group.
    VehicleMesh({{0.0f, 0.0f, -0.5f}});
    std::vector<GroundVehicleSupportData> wheels;
    for (int i = 0; i < 20; ++i) {
        GroundVehicleSupportData s = Wheel(0, 0x5);
        s.driveGroup = i < 16 ? 3u : (i == 16 ? 16u : 0xFFFFFFFFu);
        wheels.push_back(s);
    }
    // Index 15 is the last support that gets built, so the wrapping group has to sit here to be
    // met at all. 0xFFFFFFFF + 1 is 0 in 32 bits, and a limit checked only on that sum would let
    // it pass.
    wheels[15].driveGroup = 0xFFFFFFFFu;
    eGroundVehicleController* v = Vehicle({Config(wheels)});
    EXPECT_EQ(v->GetNumSupports(), 16);
    // A support without a valid group still counts as powered; it is only left out of the groups.
    // That gives 16 powered supports but 15 in group 3, and 3 + 1 = 4 groups.
    EXPECT_EQ(v->GetNumPoweredSupports(), 16);
    ASSERT_EQ(v->GetNumDriveGroups(), 4);
    EXPECT_EQ(v->GetDriveGroup(3)->GetNumSupports(), 15);
}

TEST_F(GroundVehicleTest, RayAndSphereCompressions) {
    // Rest points 0.5 below a chassis at height h stand h - 0.5 above the floor; the
    // ground is then r = 0.25 below a rest point at h = 0.75, 0.1 nearer at 0.65.
    // A ray finds compression 0 and 0.1 there, a sphere 0.1 less (the offset).
    const struct {
        float height;
        uint32_t flags;
        float compression;
    } rows[] = {{0.75f, 0, 0.0f}, {0.65f, 0, 0.1f}, {0.75f, 0x40, -0.1f}, {0.65f, 0x40, 0.0f}};
    // The earlier vehicles stay in the scene. The chassis is 2 wide, so steps of 3 leave a gap of
    // 1 between neighbours and no cast meets another vehicle.
    float x = 0.0f;
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.height << " " << r.flags);
        VehicleMesh({{0.0f, 0.0f, -0.5f}});
        // Each beside the last.
        x += 3.0f;
        eGroundVehicleController* v = Vehicle({Config({Wheel(0, r.flags)})}, r.height, x);
        v->GenerateExtraContacts(1.0f / 60.0f);
        const eGroundVehicleSupport* s = v->GetSupport(0);
        // Grounded does not mean compressed: the third row is at -0.1 and still stands on the
        // floor. A support counts as long as the ground is within its down length.
        ASSERT_TRUE(s->IsGrounded());
        EXPECT_TRUE(v->IsAnySupportGrounded());
        EXPECT_NEAR(s->compression, r.compression, 1e-4f);
        // The contact lies on the floor under the support, with the floor's normal.
        EXPECT_NEAR(s->contactPoint.z, 0.0f, 1e-4f);
        EXPECT_NEAR(s->contactNormal.z, 1.0f, 1e-5f);
        EXPECT_NEAR(v->GetAverageGroundNormal().z, 1.0f, 1e-5f);
        EXPECT_NE(s->groundGeom, nullptr);
        EXPECT_EQ(s->groundBody, nullptr) << "a static floor";
    }
}

TEST_F(GroundVehicleTest, GroundBeyondFullExtensionIsNotTaken) {
    // A sphere at a rest point 0.7 above the floor touches it after 0.95 of its
    // sweep: 0.5 - 0.95 - 0.1 = -0.55, beyond the down length 0.5. At 0.6 it is
    // 0.5 - 0.85 - 0.1 = -0.45 and taken.
    for (float rest : {0.7f, 0.6f}) {
        SCOPED_TRACE(rest);
        VehicleMesh({{0.0f, 0.0f, -0.5f}});
        // The support node hangs 0.5 below the chassis origin, so the chassis goes 0.5 above the
        // wanted rest height.
        eGroundVehicleController* v = Vehicle({Config({Wheel(0, 0x40)})}, rest + 0.5f, rest * 10.0f);
        v->GenerateExtraContacts(1.0f / 60.0f);
        const eGroundVehicleSupport* s = v->GetSupport(0);
        const bool taken = rest < 0.65f;
        EXPECT_EQ(s->IsGrounded(), taken);
        EXPECT_EQ(v->IsAnySupportGrounded(), taken);
        // Ground that is too far away leaves the support at its full extension of -0.5, not at the
        // -0.55 worked out for it.
        EXPECT_NEAR(s->compression, taken ? -0.45f : -0.5f, 1e-4f);
        EXPECT_EQ(s->groundGeom != nullptr, taken);
    }
}

TEST_F(GroundVehicleTest, ASphereTouchingWithItsSideUsesTheRay) {
    // A wall leaning 20 degrees back from x = 0.1 beside a wheel whose axle is X: a
    // sphere of radius 0.25 sweeping down at x = 0 touches its face (normal
    // (-0.94, 0, 0.34), 0.94 along the axle) at height 0.456, before the floor, so
    // the ray decides, which passes the wall: the floor at rest height 0.75 gives 0.
    VehicleMesh({{0.0f, 0.0f, -0.5f}});
    // Two triangles that share the diagonal from (0.1, -5, 0) to (0.828, 5, 2) and form one
    // sloping rectangle. The lean gives the upper edge: 0.1 + 2 x tan 20 = 0.828. Both are wound
    // so that their normals point to -X and up, towards the wheel; turning the order of the
    // corners round would turn the face away from it.
    std::vector<fixture::MeshSourceTriangle> wall(2);
    wall[0].a = {0.1f, -5, 0};
    wall[0].b = {0.828f, 5, 2};
    wall[0].c = {0.1f, 5, 0};
    wall[1].a = {0.1f, -5, 0};
    wall[1].b = {0.828f, -5, 2};
    wall[1].c = {0.828f, 5, 2};
    statics->Add(wall);
    eGroundVehicleController* v = Vehicle({Config({Wheel(0, 0x40)})}, 0.75f);
    v->GenerateExtraContacts(1.0f / 60.0f);
    const eGroundVehicleSupport* s = v->GetSupport(0);
    ASSERT_TRUE(s->IsGrounded());
    // This value also shows which cast decided. At this height a sphere resting on the floor gives
    // -0.1, as in the compression test above, while a ray gives 0. The upright normal below rules
    // out the wall, whose normal has a Z of only 0.34.
    EXPECT_NEAR(s->compression, 0.0f, 1e-4f);
    EXPECT_NEAR(s->contactNormal.z, 1.0f, 1e-5f);
}

TEST_F(GroundVehicleTest, ASphereThatHitsNothingLeavesTheSupportInTheAir) {
    // Off the floor's edge (x = 20) the sphere finds nothing and no ray follows.
    VehicleMesh({{0.0f, 0.0f, -0.5f}});
    eGroundVehicleController* v = Vehicle({Config({Wheel(0, 0x40)})}, 0.75f);
    // The vehicle is built over the floor and its chassis moved afterwards, with only X changed.
    // The casts start from the chassis frame of the moment, so the next one looks down from x =
    // 25, 5 beyond the edge.
    eRigidBodyState* chassis = v->GetChassis();
    mOCS at = chassis->GetLocalToWorld();
    at.position.x = 25.0f;
    chassis->SetLocalToWorld(at);
    v->GenerateExtraContacts(1.0f / 60.0f);
    EXPECT_FALSE(v->GetSupport(0)->IsGrounded());
    EXPECT_EQ(v->GetSupport(0)->compression, -0.5f);
}

TEST_F(GroundVehicleTest, ASupportWithoutItsNodeCastsFromTheChassisOrigin) {
    // The chassis origin 0.6 above the floor: the hub would rest r above the floor,
    // 0.25 - 0.6 = -0.35 from the origin (the node s0, 0.5 lower, is not used).
    VehicleMesh({{0.0f, 0.0f, -0.5f}});
    GroundVehicleSupportData lost = Wheel(0);
    lost.supportNode = "nowhere";
    eGroundVehicleController* v = Vehicle({Config({lost})}, 0.6f);
    v->GenerateExtraContacts(1.0f / 60.0f);
    const eGroundVehicleSupport* s = v->GetSupport(0);
    ASSERT_TRUE(s->IsGrounded());
    // Had the node s0 been used, its rest point would be 0.1 above the floor and the compression
    // 0.25 - 0.1 = 0.15, so the two starting points cannot be confused.
    EXPECT_NEAR(s->compression, -0.35f, 1e-4f);
}

TEST_F(GroundVehicleTest, RemovedGroundGoesFromTheSupports) {
    VehicleMesh({{0.0f, 0.0f, -0.5f}});
    eGroundVehicleController* v = Vehicle({Config({Wheel(0)})}, 0.75f);
    v->GenerateExtraContacts(1.0f / 60.0f);
    eGroundVehicleSupport* s = v->GetSupport(0);
    ASSERT_TRUE(s->IsGrounded());
    // Remembered now because the next call clears the field. The new cast has to find this same
    // geom again before its removal by name can be tried.
    eGeom* ground = s->groundGeom;
    v->RemoveContacts(v->GetModel());  // another geom would leave it; the own model clears all
    EXPECT_FALSE(s->IsGrounded());
    EXPECT_EQ(s->groundGeom, nullptr);
    v->GenerateExtraContacts(1.0f / 60.0f);
    ASSERT_EQ(s->groundGeom, ground);
    v->RemoveContacts(ground);
    EXPECT_EQ(s->groundGeom, nullptr);
}

TEST_F(GroundVehicleTest, AShapeChangeKeepsTheStateOfSupportsOnTheSameNodes) {
    // Shape 0: supports on s0 (wheel w0) and s1. Shape 1: s1 first, then s0 with the
    // wheel w1: s1 keeps everything, s0 all but the wheel angle.
    VehicleMesh({{1.0f, 1.0f, -0.5f}, {-1.0f, 1.0f, -0.5f}});
    GroundVehicleSupportData other = Wheel(0);
    other.wheelNode = "w1";
    // The two configs become shapes 0 and 1, and the vehicle starts in shape 0.
    eGroundVehicleController* v = Vehicle({Config({Wheel(0), Wheel(1)}), Config({Wheel(1), other})});
    for (int i = 0; i < 2; ++i) {
        eGroundVehicleSupport* s = v->GetSupport(i);
        // Each support gets values of its own, 10, 20, 0.3 and 40 for the first and one more for
        // the second, so that the checks after the change can tell whose state was carried over.
        s->steerAngle = 10.0f + static_cast<float>(i);
        s->wheelSpin = 20.0f + static_cast<float>(i);
        s->shownCompression = 0.3f + static_cast<float>(i);
        s->wheelAngle = 40.0f + static_cast<float>(i);
    }
    // Index 2 is past the two shapes and is refused. Asking for the current shape succeeds and
    // must leave the state set above as it is, since the change to shape 1 still has to find it.
    EXPECT_FALSE(v->ChangeShape(2, mVec3(0.0f, 0.0f, 0.0f), false));
    EXPECT_TRUE(v->ChangeShape(0, mVec3(0.0f, 0.0f, 0.0f), false));
    ASSERT_TRUE(v->ChangeShape(1, mVec3(0.0f, 0.0f, 0.0f), false));
    EXPECT_EQ(v->GetCurrentShape(), 1);
    ASSERT_EQ(v->GetNumSupports(), 2);
    // Fetched again, because the index now stands for another support: 0 was s0 and is s1 in the
    // new shape. State is matched by node and not by position in the list, hence 11 and not 10.
    const eGroundVehicleSupport* kept = v->GetSupport(0);
    EXPECT_EQ(kept->steerAngle, 11.0f);
    EXPECT_EQ(kept->wheelSpin, 21.0f);
    EXPECT_EQ(kept->shownCompression, 1.3f);
    EXPECT_EQ(kept->wheelAngle, 41.0f);
    const eGroundVehicleSupport* moved = v->GetSupport(1);
    EXPECT_EQ(moved->steerAngle, 10.0f);
    EXPECT_EQ(moved->wheelSpin, 20.0f);
    EXPECT_EQ(moved->shownCompression, 0.3f);
    // The wheel angle belongs to the wheel node. This support now turns w1 where it turned w0
    // before, so the angle starts again from 0 while the steering, spin and shown compression stay
    // with s0.
    EXPECT_EQ(moved->wheelAngle, 0.0f);
    EXPECT_FALSE(v->IsNodeControlActive(0, 0));
    EXPECT_TRUE(v->IsNodeControlActive(1, 1));
    EXPECT_FALSE(v->IsNodeControlActive(1, 2));
}

TEST_F(GroundVehicleTest, WheelAnglesFollowTheSpinWithinAHalfTurn) {
    VehicleMesh({{0.0f, 0.0f, -0.5f}});
    eGroundVehicleController* v = Vehicle({Config({Wheel(0)})}, 0.75f);
    eGroundVehicleSupport* s = v->GetSupport(0);
    // pi radians a second for a second: 170 + 180 = 350, one whole turn back: -10.
    s->wheelAngle = 170.0f;
    s->wheelSpin = 3.14159265f;
    v->IntegrateLocalToWorld(1.0f);
    EXPECT_NEAR(s->wheelAngle, -10.0f, 1e-3f);
    // Spin is in radians a second and the angle in degrees, so this is -720 degrees in the step:
    // -10 - 720 = -730. Two whole turns have to be added to come back to -10, so correcting by a
    // single turn would not be enough. The wider tolerance leaves room for rounding at the larger
    // angle.
    s->wheelSpin = -4.0f * 3.14159265f;
    v->IntegrateLocalToWorld(1.0f);
    EXPECT_NEAR(s->wheelAngle, -10.0f, 1e-2f);
}

TEST_F(GroundVehicleTest, NodeControlTurnsAndLowersTheWheelNodes) {
    // The wheel node w0 (node 3) spins 90 degrees about the axle X and steers 30
    // about Z; the suspension node p0 (node 2) drops by the shown compression.
    VehicleMesh({{0.0f, 0.0f, -0.5f}});
    // The steerable bit 0x2 is not among these flags, and the steer angle set by hand further down
    // still turns the wheel node. The bit is not needed for showing an angle.
    eGroundVehicleController* v = Vehicle({Config({Wheel(0, 0x8 | 0x10 | 0x20)})}, 0.75f);
    eGroundVehicleSupport* s = v->GetSupport(0);
    ASSERT_EQ(s->suspensionNode, 2);
    ASSERT_EQ(s->wheelNode, 3);
    s->wheelAngle = 90.0f;
    s->steerAngle = 0.0f;
    s->shownCompression = -0.2f;
    const eDynamicMesh* mesh = v->GetModel()->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // One frame for each node of the mesh. Node 1 is filled in by hand because node 2 is placed
    // from its parent's finished frame; for the same reason node 2 is done before node 3. The keys
    // hold positions relative to the parent, so the -0.1 is the suspension node's own offset.
    std::vector<mOCS> nodes(4, mOCS::Identity());
    nodes[1] = modeltest::Translation(0.0f, 0.0f, -0.5f);
    std::vector<eAnimationClipKey> keys(4);
    for (eAnimationClipKey& k : keys) {
        k.position.Set(0.0f, 0.0f, 0.0f);
        k.rotation = mQuat(0.0f, 0.0f, 0.0f, 1.0f);
    }
    keys[2].position.Set(0.0f, 0.0f, -0.1f);
    v->ApplyNodeControl(nodes.data(), keys.data(), 2, 0, 0, mesh);
    // Support node, key offset and shown compression add up to -0.8. A negative compression lowers
    // the node and a positive one would raise it.
    EXPECT_NEAR(nodes[2].position.z, -0.5f - 0.1f - 0.2f, 1e-5f);
    v->ApplyNodeControl(nodes.data(), keys.data(), 3, 0, 0, mesh);
    // Spun a quarter turn about X: its Y axis now points along Z.
    EXPECT_NEAR(std::fabs(nodes[3].basis.Y.z), 1.0f, 1e-5f);
    EXPECT_NEAR(nodes[3].basis.X.x, 1.0f, 1e-5f);
    // The steer angle turns the axle about Z.
    s->wheelAngle = 0.0f;
    s->steerAngle = 30.0f;
    v->ApplyNodeControl(nodes.data(), keys.data(), 3, 0, 0, mesh);
    EXPECT_NEAR(nodes[3].basis.X.x, std::cos(30.0f * 3.14159265f / 180.0f), 1e-5f);
    EXPECT_NEAR(std::fabs(nodes[3].basis.X.y), 0.5f, 1e-5f);
}

TEST_F(GroundVehicleTest, NamesANamedOwnerAfterItsKind) {
    VehicleMesh({{0.0f, 0.0f, -0.5f}});
    eGroundVehicleController* v = Vehicle({Config({Wheel(0, 0x1)})}, 0.75f);
    cNamed owner(nullptr);
    owner.SetName("truck");
    cBase* was = v->GetModel()->GetOwner();
    v->GetModel()->SetOwner(&owner);
    char name[64];
    v->GetName(name);
    // The named owner is a local that ends with this test, while the model lives on in the
    // fixture. The former owner must be back before then, or the model would be left pointing at a
    // destroyed object; doing it before the check keeps that true whatever the check says.
    v->GetModel()->SetOwner(was);
    EXPECT_STREQ(name, "VC truck");
}

TEST_F(GroundVehicleTest, ResetClearsInputsAndSupports) {
    VehicleMesh({{0.0f, 0.0f, -0.5f}});
    eGroundVehicleController* v = Vehicle({Config({Wheel(0, 0x1)})}, 0.75f);
    // Each input is moved off the value it has after a reset, power included, which is on by
    // default. Otherwise the checks at the end would pass without Reset doing anything.
    v->SetVelocityScale(0.5f, mVec3(0.0f, 1.0f, 0.0f));
    v->SetTurnInput(0.25f);
    v->SetControlFlags(eGroundVehicleController::kBraking);
    v->SetDesiredHPR(mVec3(1.0f, 2.0f, 3.0f));
    v->EnablePower(false);
    EXPECT_TRUE(v->IsBraking());
    EXPECT_EQ(v->GetVelocityScale(), 0.5f);
    char name[64];
    v->GetName(name);
    EXPECT_STREQ(name, "VC No Entity");
    v->Deactivate();
    v->Reset(&pool, true);
    EXPECT_EQ(v->GetVelocityScale(), 0.0f);
    EXPECT_EQ(v->GetTurnInput(), 0.0f);
    EXPECT_FALSE(v->IsBraking());
    // Deactivate has already dropped the supports and the chassis; Reset must leave it that way
    // and not build them again.
    EXPECT_EQ(v->GetNumSupports(), 0);
    EXPECT_EQ(v->GetChassis(), nullptr);
    EXPECT_TRUE(v->IsPowerEnabled());
    EXPECT_EQ(v->GetDesiredHPR().z, 0.0f);
}

}  // namespace
