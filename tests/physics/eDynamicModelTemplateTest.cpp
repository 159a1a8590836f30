// Dynamic model templates: registration, the block of every version with its dropped
// fields, the reset that matches the owned templates to the mesh, the node-controller
// list (look-ats, IK chains and each kind of physics controller template, with
// records naming what the mesh does not have), copies, visits and damaged blocks.
#include "physics/eDynamicModelTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "collision/eSkin.h"
#include "core/cManager.h"
#include "physics/ePhysicsControllerTemplate.h"
#include "physics/eGroundVehicleController.h"
#include "physics/eSimpleGroundVehicleConfig.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "scene/eDynamicMesh.h"
#include "scene/eDynamicModelIkTemplate.h"
#include "scene/eDynamicModelLookAtTemplate.h"
#include "tests/collision/CollisionData.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace {

using fixture::DynamicMeshData;
using fixture::DynamicModelTemplateData;
using meshtest::Bytes;
using meshtest::DataFileWriter;
using meshtest::MeshTest;
using Entry = std::tuple<int, int, int, int, int, int>;  // position, controller, state, first, second, kind

constexpr uint32_t kDynamicMeshType = 28;

// Nodes named n0, n1, ... under one root, updated in the given order.
DynamicMeshData OrderedSkeleton(int count, std::vector<int32_t> order) {
    DynamicMeshData m;
    for (int i = 0; i < count; ++i)
        m.nodes.push_back({i == 0 ? -1 : 0, fixture::IdentityFrame(), "n" + std::to_string(i)});
    // The order is taken as given: it may be reversed or leave nodes out, and a node left out has
    // no update position.
    m.nodeOrder = std::move(order);
    return m;
}

// The identity order makes a node's position equal its number, so expected entries can be read
// directly as nodes.
std::vector<int32_t> InOrder(int count) {
    std::vector<int32_t> order;
    for (int i = 0; i < count; ++i) order.push_back(i);
    return order;
}

// The node number is not checked, which lets tests name nodes the mesh does not have.
fixture::LookAtData LookAt(const std::string& name, int32_t node) {
    fixture::LookAtData l;
    l.name = name;
    l.node = node;
    return l;
}

fixture::IkControlData Chain(const std::string& name, std::vector<int32_t> nodes) {
    fixture::IkControlData c;
    c.name = name;
    c.chainNodes = nodes;
    // Joints run parallel to the chain's nodes, so the list gets one -1 for each of them.
    c.chainJoints.assign(nodes.size(), -1);
    return c;
}

// Shapes find their place by three things the tests vary: the name that configs refer to, the node
// the shape sits on, and the mesh state it belongs to, with -1 as the value outside the numbered
// states.
coltest::ShapeData ColliderShape(const std::string& name, int32_t node, int32_t meshState) {
    coltest::ShapeData s;
    s.name = name;
    s.node = node;
    s.meshState = meshState;
    return s;
}

fixture::RecordWriter BoxOf(const coltest::ShapeData& s) {
    // The shape is captured by value because the writer runs later, when the argument of this call
    // no longer exists.
    return [s](DataFileWriter& w) { coltest::WritePrimitive(w.Object(coltest::kBoxId), 1, s, {1.0f, 1.0f, 1.0f}); };
}

fixture::RecordWriter Group(const coltest::ShapeData& s, std::vector<int32_t> members) {
    // Members are indices into the mesh's whole shape list, groups included, so their meaning
    // depends on the order in which a test lists its shapes.
    return [s, members](DataFileWriter& w) { coltest::WriteConstrained(w.Object(coltest::kConstrainedId), 1, s, members); };
}

// Flattens the list into tuples that can be compared, sorted and printed as a whole. It keeps the
// template's order, so a test may check that order too.
std::vector<Entry> Entries(const eDynamicModelTemplate* t) {
    std::vector<Entry> out;
    const cArray<eNodeControllerInfo>& list = t->GetNodeControllers();
    for (int i = 0; i < list.GetSize(); ++i) {
        const eNodeControllerInfo& e = list[i];
        out.emplace_back(e.nodePosition, e.controllerIndex, e.meshState, e.firstSubIndex, e.secondSubIndex, e.kind);
    }
    return out;
}

// The entries in a fixed order, for lists whose equal positions may come in any order.
std::vector<Entry> Sorted(std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A template finds its mesh by GUID while it is read, so a test first registers the mesh with Mesh
// and only then reads a template. Tests that need physics controllers add them by hand and call
// InitializeNodeControllers again.
class eDynamicModelTemplateTest : public MeshTest {
protected:
    // A registered dynamic mesh of the data set, read from the data.
    eDynamicMesh* Mesh(const DynamicMeshData& m, uint32_t guid = 1) {
        // The mesh is registered under its GUID before its data is read; the templates' references
        // lead to this same object.
        eDynamicMesh* mesh = Create<eDynamicMesh>(cGUID(kDynamicMeshType, guid));
        DataFileWriter w;
        fixture::WriteDynamicMesh(w, m);
        Open(w.Finish());
        EXPECT_TRUE(mesh->Read(file, &pool));
        return mesh;
    }
    // Returns the object even when the read fails and reports the outcome through ok, so that
    // tests can see what a refused block left behind.
    eDynamicModelTemplate* Read(const DynamicModelTemplateData& d, bool* ok) {
        return ReadBlock<eDynamicModelTemplate>([&](DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); },
                                                ok);
    }
    // A template of the mesh (GUID 1) with nothing else in its data.
    eDynamicModelTemplate* Plain() {
        DynamicModelTemplateData d;
        d.mesh = {kDynamicMeshType, 1};
        bool ok = false;
        eDynamicModelTemplate* t = Read(d, &ok);
        EXPECT_TRUE(ok);
        return t;
    }
    // Makes an object in the fixture's pool. With an owner it belongs to that owner; tests that
    // pass null put the object on the made list themselves.
    template <typename T>
    T* Make(cBase* owner) {
        return static_cast<T*>(T::New(&pool, owner));
    }
    // Config names are matched against the mesh's shapes when the node controllers are listed, and
    // the order of the names gives the config indices.
    eSimulatedControllerTemplate* Simulated(cBase* owner, std::vector<const char*> configs) {
        auto* t = Make<eSimulatedControllerTemplate>(owner);
        for (const char* name : configs) {
            auto* c = Make<eSimulatedControllerConfig>(t);
            c->SetName(cName(name));
            t->GetConfigs().Add(c);
        }
        return t;
    }
};

TEST_F(eDynamicModelTemplateTest, RegisteredAmongTheGeomTemplates) {
    const cType* type = cType::GetTypeFromId(44);
    ASSERT_EQ(type, eDynamicModelTemplate::Type());
    EXPECT_EQ(type->GetParent(), eDynamicGeomTemplate::Type());
    EXPECT_STREQ(type->GetFriendlyName(), "Dynamic Model Template");
    EXPECT_STREQ(type->GetDataDirectory(), "GeomTemplates");
    EXPECT_STREQ(type->GetFileExtension(), "gt");
    EXPECT_FALSE(type->IsAbstract());
    auto* t = Make<eDynamicModelTemplate>(nullptr);
    made.push_back(t);
    // These are the values before any read, which the tests of refused blocks and of old versions
    // expect to find unchanged.
    EXPECT_EQ(t->GetAmbientSaturation(), 1.0f);
    EXPECT_EQ(t->GetNumSecondaryAnimationControllers(), 0);
    EXPECT_FALSE(t->GetReservedFlag());
    EXPECT_EQ(t->GetDefaultControllerTemplate(), nullptr);
}

TEST_F(eDynamicModelTemplateTest, VersionTwentyReadsTheDroppedFieldsOfItsTime) {
    DynamicMeshData m = OrderedSkeleton(2, InOrder(2));
    // The mesh needs one look-at, because the reset after the read matches the templates to the
    // mesh's records and the one in the data would otherwise have no place.
    m.lookAts = {LookAt("Head", 1)};
    Mesh(m);
    fixture::LookAtTemplateData lookAt;
    fixture::PhysicsTemplateData keyframed;
    keyframed.hitMask = 0x55;
    bool ok = false;
    const eDynamicModelTemplate* t = ReadBlock<eDynamicModelTemplate>(
        [&](DataFileWriter& w) {
            // The numbers at the line ends are the fields' places in the block. Dropped fields get
            // values such as 9.0 and 1 that differ from the defaults, so a reader that stored one,
            // or skipped the wrong number of bytes, would show in the checks below.
            w.Begin(20);
            w.Begin(3).Begin(2).ObjectBlock("Old").U32(0xFFFFFFFFu).End().End();  // 1
            w.Reference(kDynamicMeshType, kDynamicMeshType, 1);                   // 2
            // A null skin reference still takes a slot, so the skin list ends up with one entry.
            w.S32(1).Reference(0, 0, 0);                                           // 3
            w.U8(1);                                                               // 4
            w.F32(9.0f);                                                           // 5
            w.S32(3);                                                              // 6
            w.S32(1);                                                              // 7
            fixture::LookAtTemplateRecord(lookAt)(w);
            w.S32(2).Name("a").Name("b");  // 8
            w.U8(1);                       // 9
            w.F32(9.0f);                   // 10
            w.S32(0);                      // 11
            w.F32(9.0f);                   // 12
            fixture::KeyframedTemplateRecord(keyframed)(w);  // 13
            w.U8(1);                                         // 14
            w.End();
        },
        &ok);
    ASSERT_TRUE(ok);
    // The sentinel after the block is found only if reading stopped exactly at the block's end.
    EXPECT_TRUE(sentinelFollows);
    EXPECT_EQ(t->GetNumSecondaryAnimationControllers(), 3);
    EXPECT_EQ(t->GetSkins().GetSize(), 1);
    ASSERT_EQ(t->GetLookAtTemplates().GetSize(), 1);
    EXPECT_EQ(t->GetLookAtTemplates().Get(0)->maxSpeed.x, 180.0f);
    ASSERT_NE(t->GetDefaultControllerTemplate(), nullptr);
    EXPECT_EQ(t->GetDefaultControllerTemplate()->GetHitMask(), 0x55u);
    EXPECT_FALSE(t->GetReservedFlag());
    EXPECT_FALSE(t->GetCullFlagOption());
    // Two dropped floats were 9.0, so a saturation still at 1.0 shows that neither was taken for
    // it.
    EXPECT_EQ(t->GetAmbientSaturation(), 1.0f);
    EXPECT_EQ(t->GetBlendNodeConfigs().GetSize(), 0);
}

TEST_F(eDynamicModelTemplateTest, VersionFortyOneReadsOnlyTheFieldsStillInUse) {
    DynamicMeshData m = OrderedSkeleton(4, InOrder(4));
    // One chain on the mesh keeps the IK template from the data in use, so its lead time can be
    // checked after the reset.
    m.ikControls = {Chain("Leg", {1, 2})};
    Mesh(m);
    fixture::IkTemplateData ik;
    bool ok = false;
    const eDynamicModelTemplate* t = ReadBlock<eDynamicModelTemplate>(
        [&](DataFileWriter& w) {
            // The gaps in the field numbers are fields that this version no longer stores; nothing
            // is written in their place.
            w.Begin(41);
            w.Begin(3).Begin(2).ObjectBlock("New").U32(0xFFFFFFFFu).End().End();  // 1
            w.Reference(kDynamicMeshType, kDynamicMeshType, 1);                   // 2
            w.S32(0);                                                              // 3
            w.S32(2);                                                              // 6
            w.S32(0);                                                              // 7
            w.S32(0);                                                              // 11
            w.NoObject();                                                          // 13
            w.U8(1);                                                               // 16
            w.U8(1);                                                               // 17
            w.S32(1);                                                              // 21
            fixture::IkTemplateRecord(ik)(w);
            // Both references are null but still count, so the config list has two slots.
            w.S32(2).Reference(0, 0, 0).Reference(0, 0, 0);  // 23
            w.F32(0.75f);                                     // 25
            w.End();
        },
        &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    EXPECT_EQ(t->GetNumSecondaryAnimationControllers(), 2);
    EXPECT_TRUE(t->GetReservedFlag());
    EXPECT_TRUE(t->GetCullFlagOption());
    ASSERT_EQ(t->GetIkTemplates().GetSize(), 1);
    EXPECT_EQ(t->GetIkTemplates().Get(0)->leadTime, 0.4f);
    EXPECT_EQ(t->GetBlendNodeConfigs().GetSize(), 2);
    EXPECT_EQ(t->GetAmbientSaturation(), 0.75f);
}

TEST_F(eDynamicModelTemplateTest, EveryVersionOfTheWindowReads) {
    Mesh(OrderedSkeleton(2, InOrder(2)));
    // Runs over the whole accepted range, both ends included. The same data is given for each
    // version, so a difference in the results comes from the version alone.
    for (uint32_t v = 20; v <= 41; ++v) {
        SCOPED_TRACE(v);
        DynamicModelTemplateData d;
        d.version = v;
        d.mesh = {kDynamicMeshType, 1};
        d.blendNodeConfigs = {{1, 2}, {3, 4}};
        d.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
        bool ok = false;
        const eDynamicModelTemplate* t = Read(d, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(t->GetNumSecondaryAnimationControllers(), 2);
        // Fields appear at fixed versions, and below them the constructor's value has to stay: at
        // version 33 there are no blend-node configs, at 34 there are two, and the stored
        // saturation of 0.25 replaces 1.0 only from 41 on.
        EXPECT_EQ(t->GetReservedFlag(), v >= 23);
        EXPECT_EQ(t->GetCullFlagOption(), v >= 24);
        EXPECT_EQ(t->GetBlendNodeConfigs().GetSize(), v >= 34 ? 2 : 0);
        EXPECT_EQ(t->GetAmbientSaturation(), v >= 41 ? 0.25f : 1.0f);
        EXPECT_EQ(t->GetDefaultControllerTemplate()->GetHitMask(), 0x11u);
    }
}

TEST_F(eDynamicModelTemplateTest, BlocksOutsideTheWindowOrWithABadParentAreSkipped) {
    // These are the direct neighbours of the accepted range of 20 to 41.
    for (uint32_t v : {19u, 42u}) {
        SCOPED_TRACE(v);
        DynamicModelTemplateData d;
        d.version = v;
        // Starts as true so that the false expected below has to come from the read.
        bool ok = true;
        const eDynamicModelTemplate* t = Read(d, &ok);
        EXPECT_FALSE(ok);
        // A refused block is skipped to its end, so whatever follows it in the file can still be
        // read.
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(t->GetNumSecondaryAnimationControllers(), 0);
        // A read that succeeds without a default controller makes one in the reset; null here
        // shows that the reset does not run after a refusal.
        EXPECT_EQ(t->GetDefaultControllerTemplate(), nullptr);
    }
    bool ok = true;
    const eDynamicModelTemplate* t = ReadBlock<eDynamicModelTemplate>(
        [](DataFileWriter& w) {
            w.Begin(41);
            // The parent block has version 4 where the blocks that read well have 3. Its failure
            // must stop the read before the 7 behind it reaches a member.
            w.Begin(4).Begin(2).ObjectBlock("Bad").U32(0).End().End();
            w.S32(7);
            w.End();
        },
        &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sentinelFollows);
    EXPECT_EQ(t->GetNumSecondaryAnimationControllers(), 0);
}

TEST_F(eDynamicModelTemplateTest, ResetMatchesTheTemplatesToTheMesh) {
    DynamicMeshData m = OrderedSkeleton(4, InOrder(4));
    // Renames the last node of the chain "Left" so that the IK template can find it by name.
    m.nodes[3].name = "Foot";
    m.lookAts = {LookAt("Head", 1), LookAt("Eyes", 2)};
    m.ikControls = {Chain("Left", {1, 3}), Chain("Right", {2})};
    Mesh(m);
    DynamicModelTemplateData d;
    d.mesh = {kDynamicMeshType, 1};
    // One template for two look-at records: the second slot must exist but stay empty.
    d.lookAts = {fixture::LookAtTemplateRecord(fixture::LookAtTemplateData())};
    fixture::IkTemplateData ik;
    // The mesh spells this name "Foot"; names compare without regard to case, as the lower-case
    // names in the checks below also show.
    ik.nodeName = "foot";
    d.ik = {fixture::IkTemplateRecord(ik)};
    bool ok = false;
    const eDynamicModelTemplate* t = Read(d, &ok);
    ASSERT_TRUE(ok);

    // One look-at template per record; only those present take the record's name.
    ASSERT_EQ(t->GetLookAtTemplates().GetSize(), 2);
    EXPECT_EQ(t->GetLookAtTemplates().Get(0)->name, cName("head"));
    EXPECT_EQ(t->GetLookAtTemplates().Get(0)->maxSpeed.y, 90.0f);
    EXPECT_EQ(t->GetLookAtTemplates().Get(1), nullptr);

    // One IK template per control, the missing one made; names and node from the mesh.
    ASSERT_EQ(t->GetIkTemplates().GetSize(), 2);
    const eDynamicModelIkTemplate* left = t->GetIkTemplates().Get(0);
    const eDynamicModelIkTemplate* right = t->GetIkTemplates().Get(1);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->name, cName("left"));
    // Node 3 comes from looking up the template's own node name in the mesh, while the template's
    // name is taken from the control.
    EXPECT_EQ(left->node, 3);
    // The 12 is from the data and the 10 below belongs to the template made for "Right", so the
    // reset keeps what was read and fills only the gap.
    EXPECT_EQ(left->iterations, 12);
    ASSERT_EQ(left->nodeNames.GetSize(), 2);
    // The node names follow the chain {1, 3}, so index 1 is node 3, "Foot".
    EXPECT_EQ(left->nodeNames[1], cName("foot"));
    EXPECT_EQ(right->name, cName("right"));
    EXPECT_EQ(right->iterations, 10);
    // A template made by the reset has no node name to look up, so its node stays -1.
    EXPECT_EQ(right->node, -1);
    // The template owns what the reset makes for it, just like the ones it reads.
    EXPECT_EQ(right->GetOwner(), t);

    // A keyframed default controller template when the data has none.
    ASSERT_NE(t->GetDefaultControllerTemplate(), nullptr);
    // The exact type is checked because a derived controller template would pass an ordinary type
    // test.
    EXPECT_TRUE(t->GetDefaultControllerTemplate()->IsExactlyA(eKeyframedControllerTemplate::Type()));
    EXPECT_EQ(t->GetDefaultControllerTemplate()->GetNumConfigs(), 0);
}

TEST_F(eDynamicModelTemplateTest, WithoutAMeshTheTemplatesGoAndAFailedMeshKeepsThem) {
    DynamicModelTemplateData d;
    d.lookAts = {fixture::LookAtTemplateRecord(fixture::LookAtTemplateData())};
    d.ik = {fixture::IkTemplateRecord(fixture::IkTemplateData())};
    bool ok = false;
    const eDynamicModelTemplate* none = Read(d, &ok);
    ASSERT_TRUE(ok);
    // Without a mesh there are no records to match, so the look-at and IK templates read from the
    // data are dropped.
    EXPECT_EQ(none->GetLookAtTemplates().GetSize(), 0);
    EXPECT_EQ(none->GetIkTemplates().GetSize(), 0);
    EXPECT_EQ(none->GetNodeControllers().GetSize(), 0);
    EXPECT_NE(none->GetDefaultControllerTemplate(), nullptr);

    eDynamicMesh* failed = Create<eDynamicMesh>(cGUID(kDynamicMeshType, 2));
    // The flag must be set before the template is read, since the reset at the end of the read
    // depends on the state of the mesh.
    failed->SetFlags(cObject::kLoadFailed);
    d.mesh = {kDynamicMeshType, 2};
    const eDynamicModelTemplate* kept = Read(d, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(kept->GetLookAtTemplates().GetSize(), 1);
    // The template survives but has no name: names come from the mesh's records, and a mesh that
    // failed to load has none to give.
    EXPECT_TRUE(kept->GetLookAtTemplates().Get(0)->name.IsEmpty());
    EXPECT_EQ(kept->GetIkTemplates().GetSize(), 1);
    EXPECT_EQ(kept->GetNodeControllers().GetSize(), 0);
}

TEST_F(eDynamicModelTemplateTest, LookAtsAndChainsAreListedInNodeUpdateOrder) {
    // Update order 5, 4, 3, 2, 1, 0: node n sits at position 5 - n.
    DynamicMeshData m = OrderedSkeleton(6, {5, 4, 3, 2, 1, 0});
    m.lookAts = {LookAt("Far", 0), LookAt("Near", 3)};
    m.ikControls = {Chain("Arm", {1, 4})};
    Mesh(m);
    const eDynamicModelTemplate* t = Plain();
    // All four positions differ, so the list is compared unsorted and its order is part of the
    // test. Look-ats have kind 1 and chain joints kind 2; the second field is the index of the
    // look-at or chain and the fourth the joint. Node 4, for example, sits at position 5 - 4 = 1.
    const std::vector<Entry> expected = {
        {1, 0, -1, 1, 0, 2},  // chain joint 1 on node 4
        {2, 1, -1, 0, 0, 1},  // look-at 1 on node 3
        {4, 0, -1, 0, 0, 2},  // chain joint 0 on node 1
        {5, 0, -1, 0, 0, 1},  // look-at 0 on node 0
    };
    EXPECT_EQ(Entries(t), expected);
}

TEST_F(eDynamicModelTemplateTest, SimulatedTemplatesWalkMeshStatesUntilOneMatchesNothing) {
    DynamicMeshData m = OrderedSkeleton(3, InOrder(3));
    // Shapes 0 and 1 are the colliders on nodes 1 and 2; the three groups named "Rig" point to
    // them by those indices and belong to the states -1, 0 and 2.
    m.shapes = {BoxOf(ColliderShape("Arm", 1, -1)), BoxOf(ColliderShape("Leg", 2, 0)),
                Group(ColliderShape("Rig", 0, -1), {0, 1}), Group(ColliderShape("Rig", 0, 0), {1}),
                Group(ColliderShape("Rig", 0, 2), {0})};
    eDynamicMesh* mesh = Mesh(m);
    ASSERT_EQ(mesh->GetNumShapes(), 5);
    eDynamicModelTemplate* t = Plain();
    // The keyframed template makes no entry but takes index 0, so the simulated one is listed with
    // controller index 1.
    t->GetPhysicsControllerTemplates().Add(Make<eKeyframedControllerTemplate>(t));
    t->GetPhysicsControllerTemplates().Add(Simulated(t, {"Rig", "Arm"}));
    // Plain built the list during its read, when there were no physics controllers, so it has to
    // be rebuilt after they are added.
    t->InitializeNodeControllers(mesh);
    // State -1: the group's two colliders (sub-indices 0 and 1); "Arm" is no group
    // and only counts. State 0: the group's one collider. State 1 matches nothing,
    // so the group of state 2 is never reached.
    const std::vector<Entry> expected = {
        {1, 1, -1, 0, 0, 3},
        {2, 1, -1, 0, 1, 3},
        {2, 1, 0, 0, 0, 3},
    };
    EXPECT_EQ(Sorted(Entries(t)), expected);
}

TEST_F(eDynamicModelTemplateTest, VehiclesFollowTheirOwnRulesBeforeTheSimulatedOne) {
    DynamicMeshData m = OrderedSkeleton(4, InOrder(4));
    m.nodes[1].name = "susp";
    m.nodes[2].name = "wheel";
    m.nodes[3].name = "other";
    // Both vehicle configs carry this group's name, and the group and its only member sit on node
    // 0. The expected list has no entry at position 0, so the vehicles do not go through the rule
    // for simulated templates.
    m.shapes = {Group(ColliderShape("Rig", 0, -1), {0})};
    eDynamicMesh* mesh = Mesh(m);
    eDynamicModelTemplate* t = Plain();

    auto* ground = Make<eGroundVehicleControllerTemplate>(t);
    auto* config = Make<eGroundVehicleControllerConfig>(ground);
    config->SetName(cName("Rig"));
    // The rows show what the flags select: 0x20 the suspension node and 0x08 the wheel node, while
    // 0x10 selects neither. The last field of an expected entry is the row number, so row 1 gives
    // {1, 0, -1, 0, 1, 3}: its wheel name "susp" is node 1.
    const struct {
        unsigned int flags;
        const char* suspension;
        const char* wheel;
    } supports[] = {
        {0x28, "susp", "wheel"},   // both nodes
        {0x08, "wheel", "susp"},   // the second only
        {0x28, "wheel", "wheel"},  // the same node once
        {0x10, "susp", "wheel"},   // neither selected
        {0x20, "gone", "wheel"},   // no such node
    };
    for (const auto& s : supports) {
        auto* support = Make<eGroundVehicleSupportConfig>(config);
        support->flags = s.flags;
        support->suspensionNodeName = cName(s.suspension);
        support->wheelNodeName = cName(s.wheel);
        config->GetSupports().Add(support);
    }
    ground->GetConfigs().Add(config);

    auto* simple = Make<eSimpleGroundVehicleControllerTemplate>(t);
    // This config takes index 0 without making an entry, so the wheels below are listed under
    // config index 1.
    simple->GetConfigs().Add(Make<eSimulatedControllerConfig>(simple));  // not a simple vehicle's: no wheels
    auto* wheels = Make<eSimpleGroundVehicleControllerConfig>(simple);
    wheels->SetName(cName("Rig"));
    // "nothing" matches no node but keeps its number, so "other" is wheel 2 and not 1.
    for (const char* node : {"wheel", "nothing", "other"}) {
        auto* wheel = Make<eSimpleGroundVehicleWheelConfig>(wheels);
        wheel->nodeName = cName(node);
        wheels->GetWheels().Add(wheel);
    }
    simple->GetConfigs().Add(wheels);

    // The order of these two calls gives the controller indices: 0 for the ground vehicle and 1
    // for the simple one.
    t->GetPhysicsControllerTemplates().Add(ground);
    t->GetPhysicsControllerTemplates().Add(simple);
    t->InitializeNodeControllers(mesh);
    const std::vector<Entry> expected = Sorted({
        {1, 0, -1, 0, 0, 3},
        {2, 0, -1, 0, 0, 3},
        {1, 0, -1, 0, 1, 3},
        {2, 0, -1, 0, 2, 3},
        {2, 1, -1, 1, 0, 3},
        {3, 1, -1, 1, 2, 3},
    });
    EXPECT_EQ(Sorted(Entries(t)), expected);
}

TEST_F(eDynamicModelTemplateTest, RecordsNamingWhatTheMeshLacksMakeNoEntry) {
    // Node 3 has no place in the update order.
    DynamicMeshData m = OrderedSkeleton(4, {0, 1, 2});
    // Node 99 does not exist and node 3 has no update position; both records are passed over, yet
    // "Kept" keeps its own index, 2.
    m.lookAts = {LookAt("Lost", 99), LookAt("Hidden", 3), LookAt("Kept", 2)};
    m.ikControls = {Chain("Arm", {1, 7, -1})};
    // Member by member: 9 is past the end of the list, 1 is "Body" on node 1, 2 is "Off" on the
    // missing node 99, -4 is negative, and 0 is the group itself on node 0. That leaves
    // sub-indices 1 and 4.
    m.shapes = {Group(ColliderShape("Rig", 0, -1), {9, 1, 2, -4, 0}), BoxOf(ColliderShape("Body", 1, -1)),
                BoxOf(ColliderShape("Off", 99, -1))};
    eDynamicMesh* mesh = Mesh(m);
    eDynamicModelTemplate* t = Plain();
    t->GetPhysicsControllerTemplates().Add(Simulated(t, {"Rig"}));
    // Plain had already listed the look-at and the chain joint. They are expected once, so a
    // rebuild has to replace the list and not add to it.
    t->InitializeNodeControllers(mesh);
    // Members 9 and -4 are no colliders and collider 2 sits on no node: they make no
    // entry but keep their sub-index, as the controller numbers its bodies.
    const std::vector<Entry> expected = Sorted({
        {1, 0, -1, 0, 0, 2},
        {2, 2, -1, 0, 0, 1},
        {1, 0, -1, 0, 1, 3},
        {0, 0, -1, 0, 4, 3},
    });
    EXPECT_EQ(Sorted(Entries(t)), expected);
}

TEST_F(eDynamicModelTemplateTest, TheListHoldsAtMost1024Entries) {
    DynamicMeshData m = OrderedSkeleton(4, {3, 2, 1, 0});
    std::vector<int32_t> chain;
    // Joint i sits on node 1 + i % 3. As 1025 = 3 * 341 + 2, nodes 1 and 2 get 342 joints and node
    // 3 gets 341. Joint 1024 is on node 2, so without it the positions 0, 1 and 2, which are nodes
    // 3, 2 and 1, hold 341, 341 and 342.
    for (int i = 0; i < 1025; ++i) chain.push_back(1 + i % 3);
    m.ikControls = {Chain("Long", chain)};
    Mesh(m);
    const eDynamicModelTemplate* t = Plain();
    const std::vector<Entry> entries = Entries(t);
    ASSERT_EQ(entries.size(), 1024u);
    // Less-or-equal is enough: entries at the same position have no promised order among
    // themselves.
    for (size_t i = 1; i < entries.size(); ++i) ASSERT_LE(std::get<0>(entries[i - 1]), std::get<0>(entries[i]));
    // Joint 1024 was the one dropped.
    for (const Entry& e : entries) EXPECT_LT(std::get<3>(e), 1024);
    // Nodes 1, 2, 3 at positions 2, 1, 0 in thirds: 342 at 0, 341 at 1, 341 at 2.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return std::get<0>(e) == 0; }), 341);
}

TEST_F(eDynamicModelTemplateTest, CopiesOwnTheirTemplatesAndVisitsSkipTheDefault) {
    DynamicMeshData m = OrderedSkeleton(3, InOrder(3));
    m.lookAts = {LookAt("Head", 1)};
    m.ikControls = {Chain("Arm", {2})};
    Mesh(m);
    // The skin must be registered before the template is read, or the reference to it would have
    // nothing to find.
    eSkin* skin = Create<eSkin>(cGUID(69, 1));
    DynamicModelTemplateData d;
    d.mesh = {kDynamicMeshType, 1};
    d.skins = {{69, 1}};
    d.lookAts = {fixture::LookAtTemplateRecord(fixture::LookAtTemplateData())};
    fixture::PhysicsTemplateData keyframed;
    keyframed.configs = {fixture::KeyframedConfigRecord("Stand")};
    d.physics = {fixture::KeyframedTemplateRecord(keyframed)};
    bool ok = false;
    eDynamicModelTemplate* t = Read(d, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(t->GetSkins().GetSize(), 1);
    EXPECT_EQ(t->GetSkins()[0].Get(), skin);

    auto* copy = Make<eDynamicModelTemplate>(nullptr);
    made.push_back(copy);
    copy->AssignCopy(t);
    // The mesh is shared between the copy and its source, while look-at, physics and default
    // controller templates are separate objects with equal contents, as the pairs of checks below
    // show.
    EXPECT_EQ(copy->GetMesh(), t->GetMesh());
    EXPECT_EQ(copy->GetAmbientSaturation(), 0.25f);
    ASSERT_EQ(copy->GetLookAtTemplates().GetSize(), 1);
    EXPECT_NE(copy->GetLookAtTemplates().Get(0), t->GetLookAtTemplates().Get(0));
    EXPECT_EQ(copy->GetLookAtTemplates().Get(0)->name, cName("head"));
    ASSERT_EQ(copy->GetPhysicsControllerTemplates().GetSize(), 1);
    EXPECT_NE(copy->GetPhysicsControllerTemplates().Get(0), t->GetPhysicsControllerTemplates().Get(0));
    EXPECT_EQ(copy->GetPhysicsControllerTemplates().Get(0)->GetConfig(0)->GetNameRef(), cName("Stand"));
    ASSERT_NE(copy->GetDefaultControllerTemplate(), nullptr);
    EXPECT_NE(copy->GetDefaultControllerTemplate(), t->GetDefaultControllerTemplate());
    // The node-controller list has to be right in the copy without a further call to
    // InitializeNodeControllers.
    EXPECT_EQ(Entries(copy), Entries(t));

    std::vector<cBase*> seen;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the vector
    // reaches it through the user argument.
    t->VisitReferences(
        0, nullptr, [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); },
        &seen, 0);
    auto visited = [&](const cBase* b) { return std::find(seen.begin(), seen.end(), b) != seen.end(); };
    EXPECT_TRUE(visited(t->GetMesh()));
    EXPECT_TRUE(visited(skin));
    EXPECT_TRUE(visited(t->GetLookAtTemplates().Get(0)));
    EXPECT_TRUE(visited(t->GetIkTemplates().Get(0)));
    EXPECT_TRUE(visited(t->GetPhysicsControllerTemplates().Get(0)));
    // The default controller template is owned and copied like the others but is not reported to
    // visitors, so code that walks references does not meet it here.
    EXPECT_FALSE(visited(t->GetDefaultControllerTemplate()));
}

// --- Damaged blocks -------------------------------------------------------------------------------

class eDynamicModelTemplateDamageTest : public MeshTest {
protected:
    // The mesh has a look-at, a chain, a group and a collider, so the reset and the listing of
    // node controllers also have work to do on data that was read from a damaged block.
    static DynamicMeshData SampleMesh() {
        DynamicMeshData m = OrderedSkeleton(4, {3, 2, 1, 0});
        m.lookAts = {LookAt("Head", 1)};
        m.ikControls = {Chain("Arm", {1, 2})};
        m.shapes = {Group(ColliderShape("Rig", 0, -1), {1}), BoxOf(ColliderShape("Arm", 3, -1))};
        return m;
    }
    static std::vector<Bytes> Samples() {
        std::vector<Bytes> out;
        // Three layouts: the newest version, the oldest, and 33, the last one without blend-node
        // configs.
        for (uint32_t version : {41u, 33u, 20u}) {
            DynamicModelTemplateData d;
            d.version = version;
            d.mesh = {kDynamicMeshType, 1};
            d.skins = {{69, 1}, {0, 0}};
            d.lookAts = {fixture::LookAtTemplateRecord(fixture::LookAtTemplateData())};
            fixture::PhysicsTemplateData keyframed;
            keyframed.configs = {fixture::KeyframedConfigRecord("Rig")};
            d.physics = {fixture::KeyframedTemplateRecord(keyframed), fixture::OpaqueRecord(561)};
            d.defaultController = fixture::KeyframedTemplateRecord(keyframed);
            d.ik = {fixture::IkTemplateRecord(fixture::IkTemplateData())};
            d.blendNodeConfigs = {{5, 6}};
            DataFileWriter w;
            fixture::WriteDynamicModelTemplate(w, d);
            out.push_back(w.Finish());
        }
        return out;
    }
    // One read in a fresh data set holding the mesh and the skin; every object and
    // every byte is gone again afterwards.
    bool ReadInFreshSet(const Bytes& bytes) {
        // The factory points to the set, so it is cleared before the set is deleted; the same
        // holds at the end of this function.
        pool.SetFactory(nullptr);
        delete set;
        // Both baselines are taken while no set exists, so what the new set, the mesh and the skin
        // use is part of what must be given back.
        const unsigned int used = pool.GetAllocator()->GetUsedSize();
        const int registered = cManager::GetCount();
        set = static_cast<meshtest::tMeshSet*>(meshtest::tMeshSet::New(&pool, nullptr));
        set->CreateGroups(false, false, false, meshtest::AddMeshGroups);
        pool.SetFactory(set);
        eDynamicMesh* mesh = Create<eDynamicMesh>(cGUID(kDynamicMeshType, 1));
        Create<eSkin>(cGUID(69, 1));
        DataFileWriter w;
        fixture::WriteDynamicMesh(w, SampleMesh());
        Open(w.Finish());
        EXPECT_TRUE(mesh->Read(file, &pool));
        file.Close(false);
        disc.Write("damaged.dat", bytes);
        cFile damaged;
        cBase* t = eDynamicModelTemplate::New(&pool, nullptr);
        // A failed read may leave some of the members filled, and the delete below has to release
        // those as well.
        const bool ok = damaged.Open("damaged.dat") && t->Read(damaged, &pool);
        // The template goes before the set because it refers to the mesh and the skin that live
        // there.
        delete t;
        damaged.Close(false);
        pool.SetFactory(nullptr);
        delete set;
        // Deleting a null pointer does nothing, so the next call can start with its own delete
        // without freeing the set twice.
        set = nullptr;
        // This is the real check for damaged input: whatever the read returned, the pool is back
        // at its earlier size and no object is still registered.
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), used);
        EXPECT_EQ(cManager::GetCount(), registered);
        return ok;
    }
};

// Shows that the samples are sound, without which the cut test below could pass on data that never
// reads.
TEST_F(eDynamicModelTemplateDamageTest, SamplesReadWhole) {
    for (const Bytes& b : Samples()) EXPECT_TRUE(ReadInFreshSet(b));
}

TEST_F(eDynamicModelTemplateDamageTest, CutBlocksFail) {
    for (const Bytes& b : Samples()) {
        // Written as a sum because sizes are unsigned and a subtraction could wrap round. Steps of
        // 7 let the cuts fall at changing offsets within the four-byte fields; the longest cut
        // lacks at least five bytes.
        for (size_t size = 0; size + 4 < b.size(); size += 7) {
            const Bytes cut(b.begin(), b.begin() + static_cast<long>(size));
            EXPECT_FALSE(ReadInFreshSet(cut)) << "cut at " << size;
            // Stops at the first failure, since the remaining cuts would mostly repeat it.
            if (HasFailure()) return;
        }
    }
}

TEST_F(eDynamicModelTemplateDamageTest, FlippedBitsAreSurvived) {
    // With a fixed seed std::mt19937 gives the same numbers on each run, so the seed and round in
    // the trace are enough to repeat a failing case.
    const uint32_t seed = 20261214;
    std::mt19937 rng(seed);
    for (const Bytes& b : Samples()) {
        // The first 8 bytes stay whole: bits are picked from 64 up to the end of the sample. The
        // subtraction needs samples longer than 8 bytes.
        const size_t bits = (b.size() - 8) * 8;
        for (int round = 0; round < 96; ++round) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
            Bytes flipped = b;
            // Rounds flip one, two or three bits in turn: round 0 one, round 1 two, round 2 three,
            // round 3 one again.
            for (int i = 0; i <= round % 3; ++i) {
                const size_t bit = 64 + rng() % bits;
                flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            }
            // The result is ignored, because a flipped bit inside a value can leave a block that
            // reads well; the checks are the ones made inside the call.
            ReadInFreshSet(flipped);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
