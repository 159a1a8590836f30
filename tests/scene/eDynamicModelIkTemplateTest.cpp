// IK templates: registration, the fields each block version holds and the lead-time
// rule, references, the names taken from the mesh and the chain weights.
#include "scene/eDynamicModelIkTemplate.h"

#include <gtest/gtest.h>

#include <vector>

#include "math/eGraphObject.h"
#include "scene/eDynamicMesh.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace {

using fixture::IkTemplateData;
using meshtest::DataFileWriter;
using meshtest::MeshTest;

class eDynamicModelIkTemplateTest : public MeshTest {
protected:
    // Writes d as a block and reads it back. Callers use the returned template even when ok comes
    // back false, since a rejected block still yields an object holding its defaults.
    eDynamicModelIkTemplate* Read(const IkTemplateData& d, bool* ok) {
        return ReadBlock<eDynamicModelIkTemplate>([&](DataFileWriter& w) { fixture::WriteIkTemplate(w, d); }, ok);
    }

    // A leg: root, hip, knee, foot; one control over hip, knee and foot whose
    // middle node is a free joint.
    const eDynamicMesh* Leg() {
        fixture::DynamicMeshData m;
        // The leading numbers run -1, 0, 1, 2, so each node hangs from the one before it. A node's
        // place in this list is the index that chainNodes uses: 1 is Hip, 3 is Foot.
        m.nodes = {{-1, fixture::IdentityFrame(), "Root"},
                   {0, fixture::IdentityFrame(), "Hip"},
                   {1, fixture::IdentityFrame(), "Knee"},
                   {2, fixture::IdentityFrame(), "Foot"}};
        m.nodeOrder = {0, 1, 2, 3};
        fixture::IkJointData hinge, ball;
        hinge.name = "HipJoint";
        ball.name = "AnkleJoint";
        m.ikJoints = {hinge, ball};
        fixture::IkControlData leg;
        leg.name = "LeftLeg";
        leg.chainNodes = {1, 2, 3};
        // Runs parallel to chainNodes: the hip uses joint 0 (HipJoint), the knee has -1 for no
        // joint, and the foot uses joint 1 (AnkleJoint).
        leg.chainJoints = {0, -1, 1};
        fixture::IkControlData bad;
        bad.name = "Broken";
        // Node 99 and joint 5 lie beyond the four nodes and two joints above, while the second
        // pair is valid. One bad index must therefore spoil its own entry and leave its neighbour
        // readable.
        bad.chainNodes = {99, 2};
        bad.chainJoints = {5, -1};
        // The order matters to the names test, which asks for control 0 (LeftLeg), 1 (Broken) and
        // 2, one past the end.
        m.ikControls = {leg, bad};
        bool ok = false;
        const eDynamicMesh* mesh =
            ReadBlock<eDynamicMesh>([&](DataFileWriter& w) { fixture::WriteDynamicMesh(w, m); }, &ok);
        // An ASSERT here would not compile, because it returns without a value. The caller checks
        // the pointer for null instead.
        EXPECT_TRUE(ok);
        return mesh;
    }
};

TEST_F(eDynamicModelIkTemplateTest, RegisteredWithItsDefaults) {
    const cType* type = cType::GetTypeFromId(0x82A6432Du);
    // Has to stop the test on failure, since the next line dereferences the type that was looked
    // up.
    ASSERT_EQ(type, eDynamicModelIkTemplate::Type());
    EXPECT_STREQ(type->GetFriendlyName(), "Dynamic Model IK Template");
    // No block is read into this template, so these are the constructor's own values. The version
    // test below expects the same ones for fields that a block does not store.
    eDynamicModelIkTemplate t(nullptr);
    EXPECT_EQ(t.iterations, 10);
    EXPECT_FLOAT_EQ(t.positionTolerance, 0.001f);
    EXPECT_FLOAT_EQ(t.orientationTolerance, 0.1f);
    EXPECT_EQ(t.blendTimes.x, 0.5f);
    EXPECT_EQ(t.leadTime, 0.5f);
    EXPECT_EQ(t.probeDistances.y, 0.5f);
    EXPECT_EQ(t.targetMode, 1);
    EXPECT_EQ(t.node, -1);
    EXPECT_FALSE(t.followNode);
}

TEST_F(eDynamicModelIkTemplateTest, EachVersionReadsItsFields) {
    // Per version: what it stores. Fields it does not store keep their defaults; the
    // lead time is the blend-in time (0.25 stored, 0.5 default) unless version 6
    // stores its own (0.4).
    const struct {
        uint32_t version;
        // Each flag marks a group of fields by the version that first stores it. The first group,
        // from version 2, covers the node name, both blend times, both probe distances and the hit
        // mask.
        bool entryToHitMask, mode, follow, offset;
        float lead;
    } rows[] = {
        {1, false, false, false, false, 0.5f},  {2, true, false, false, false, 0.25f},
        {3, true, true, false, false, 0.25f},   {4, true, true, true, false, 0.25f},
        {5, true, true, true, true, 0.25f},     {6, true, true, true, true, 0.4f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        // The fixture's values differ from the template's defaults, such as 12 iterations against
        // 10 or hit mask 0x30 against 0. That is how a field that was read is told from one left
        // alone.
        IkTemplateData d;
        d.version = r.version;
        bool ok = false;
        const eDynamicModelIkTemplate* t = Read(d, &ok);
        ASSERT_TRUE(ok);
        // Checked per version because the stored fields, and so the length of the block, change
        // with it; what follows must still be found in its place.
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(t->iterations, 12);
        EXPECT_EQ(t->nodeName, r.entryToHitMask ? cName("foot") : cName());
        EXPECT_EQ(t->blendTimes.x, r.entryToHitMask ? 0.25f : 0.5f);
        EXPECT_EQ(t->blendTimes.y, r.entryToHitMask ? 0.75f : 0.5f);
        EXPECT_EQ(t->probeDistances.x, r.entryToHitMask ? 1.5f : 0.5f);
        EXPECT_EQ(t->probeDistances.y, r.entryToHitMask ? 2.5f : 0.5f);
        EXPECT_EQ(t->hitMask, r.entryToHitMask ? 0x30u : 0u);
        EXPECT_EQ(t->targetMode, r.mode ? 2 : 1);
        EXPECT_EQ(t->followNode, r.follow);
        EXPECT_EQ(t->targetOffset, r.offset ? 0.1f : 0.0f);
        EXPECT_EQ(t->leadTime, r.lead);
        // The tolerances and the node are never read.
        EXPECT_FLOAT_EQ(t->positionTolerance, 0.001f);
        EXPECT_EQ(t->node, -1);
    }
}

TEST_F(eDynamicModelIkTemplateTest, OtherVersionsAreSkipped) {
    // The two values just outside the accepted range of 1 to 6.
    for (uint32_t version : {0u, 7u}) {
        SCOPED_TRACE(version);
        IkTemplateData d;
        d.version = version;
        // Starts out true, so the false expected below must come from the read itself.
        bool ok = true;
        const eDynamicModelIkTemplate* t = Read(d, &ok);
        EXPECT_FALSE(ok);
        // Versions 1 to 6 all store the iterations, which the fixture writes as 12, so 10 shows
        // that the rejected block left this field untouched.
        EXPECT_EQ(t->iterations, 10);
        EXPECT_TRUE(sentinelFollows);
    }
}

TEST_F(eDynamicModelIkTemplateTest, ReferencesResolveAndAreVisited) {
    // These objects carry the same number pairs that the block stores below, which is how its
    // references come to point at them.
    eDataGraphObject* position = Create<eDataGraphObject>(cGUID(13, 1));
    eDataGraphObject* orientation = Create<eDataGraphObject>(cGUID(13, 2));
    cEnumeration* entries = Create<cEnumeration>(cGUID(171, 1));
    ASSERT_TRUE(position && orientation && entries);
    IkTemplateData d;
    d.positionGraph = {13, 1};
    d.orientationGraph = {13, 2};
    d.enumeration = {171, 1};
    d.entry = 0x00010002u;
    bool ok = false;
    eDynamicModelIkTemplate* t = Read(d, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t->positionWeightGraph.Get(), position);
    EXPECT_EQ(t->orientationWeightGraph.Get(), orientation);
    EXPECT_EQ(t->controllerEntry.Get(), entries);
    // One handle carries both parts of the reference: the enumeration object and, as its
    // sub-handle, the entry within it.
    EXPECT_EQ(t->controllerEntry.GetSubHandle().GetValue(), 0x00010002u);

    // The visitor is a lambda without captures, so it reaches this vector through the user pointer
    // passed alongside it.
    std::vector<cBase*> seen;
    t->VisitReferences(
        0, nullptr, [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); },
        &seen, 0);
    // The template itself first; each asset then reports what it holds in turn.
    std::vector<cBase*> assets;
    // Filtering keeps order and repeats, so an asset visited twice or out of turn makes the
    // comparison below fail.
    for (cBase* b : seen)
        if (b == position || b == orientation || b == entries) assets.push_back(b);
    const std::vector<cBase*> expected = {position, orientation, entries};
    EXPECT_EQ(assets, expected);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], t);

    eDynamicModelIkTemplate copy(nullptr);
    copy.AssignCopy(t);
    EXPECT_EQ(copy.orientationWeightGraph.Get(), orientation);
    // The default lead time is 0.5 and the blend-in time is 0.25, so 0.4 can come from neither: it
    // is the value stored by version 6, carried over by the copy.
    EXPECT_EQ(copy.leadTime, 0.4f);
}

TEST_F(eDynamicModelIkTemplateTest, NamesComeFromTheMeshControl) {
    const eDynamicMesh* mesh = Leg();
    ASSERT_NE(mesh, nullptr);
    eDynamicModelIkTemplate t(nullptr);
    t.RefreshPropertyNames(mesh, 0);
    // The mesh was written with "LeftLeg", yet the name reads back in lower case, as GetName shows
    // below.
    EXPECT_EQ(t.name, cName("leftleg"));
    ASSERT_EQ(t.nodeNames.GetSize(), 3);
    EXPECT_EQ(t.nodeNames[0], cName("hip"));
    EXPECT_EQ(t.nodeNames[2], cName("foot"));
    ASSERT_EQ(t.jointNames.GetSize(), 3);
    EXPECT_EQ(t.jointNames[0], cName("hipjoint"));
    // A joint index of -1 is a deliberate "no joint" and gets this text, whereas an index out of
    // range gives an empty name, as the broken control shows.
    EXPECT_EQ(t.jointNames[1], cName("<none>"));
    EXPECT_EQ(t.jointNames[2], cName("anklejoint"));
    char text[cName::kSize];
    t.GetName(text);
    EXPECT_STREQ(text, "leftleg");

    // Indices the mesh does not have name nothing.
    t.RefreshPropertyNames(mesh, 1);
    EXPECT_EQ(t.name, cName("broken"));
    // The same template is refreshed again, so the three names of the previous control must be
    // replaced, not added to.
    ASSERT_EQ(t.nodeNames.GetSize(), 2);
    EXPECT_TRUE(t.nodeNames[0].IsEmpty());
    EXPECT_EQ(t.nodeNames[1], cName("knee"));
    EXPECT_TRUE(t.jointNames[0].IsEmpty());
    EXPECT_EQ(t.jointNames[1], cName("<none>"));

    // A control the mesh does not have changes nothing.
    t.RefreshPropertyNames(mesh, 2);
    EXPECT_EQ(t.name, cName("broken"));
}

TEST_F(eDynamicModelIkTemplateTest, ChainWeightsFollowTheGraphsClamped) {
    eDynamicModelIkTemplate t(nullptr);
    // No clamped weight can be -1, so an element that was not written would show. Without graphs
    // every weight is 1.
    float position[3] = {-1, -1, -1}, orientation[3] = {-1, -1, -1};
    t.FillWeightArrays(position, orientation, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(position[i], 1.0f);
        EXPECT_EQ(orientation[i], 1.0f);
    }

    // Position: -1 at t = 0 rising linearly to 1.5 at t = 1, so 0 (clamped), 0.25
    // and 1 (clamped) at the three nodes; orientation 0.5 flat.
    eDataGraphObject* rising = Create<eDataGraphObject>(cGUID(13, 5));
    eDataGraphObject* flat = Create<eDataGraphObject>(cGUID(13, 6));
    rising->GetDataGraph().AddPoint(0.0f, -1.0f);
    rising->GetDataGraph().AddPoint(1.0f, 1.5f);
    // A graph with a single point gives that point's value along the whole chain.
    flat->GetDataGraph().AddPoint(0.0f, 0.5f);
    t.positionWeightGraph = cHandleT<eDataGraphObject>(rising);
    t.orientationWeightGraph = cHandleT<eDataGraphObject>(flat);
    // Three nodes are sampled at 0, 0.5 and 1. The middle one gets -1 + 2.5 x 0.5 = 0.25, while
    // the ends, -1 and 1.5, are clamped to 0 and 1.
    t.FillWeightArrays(position, orientation, 3);
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_FLOAT_EQ(position[1], 0.25f);
    EXPECT_EQ(position[2], 1.0f);
    EXPECT_EQ(orientation[1], 0.5f);

    // One node sits at t = 0.
    t.FillWeightArrays(position, orientation, 1);
    EXPECT_EQ(position[0], 0.0f);
}

}  // namespace
