// Light-probe trees: the block of every version, refused links, the single-leaf
// nearest probe, the bounded nearest-probes walk, copies, and the lighting
// manager that owns a tree.
#include "render/eIBLProbeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/eSky.h"
#include "scene/eMeshInstanceDataManager.h"
#include "tests/scene/MeshFixture.h"
#include "tools/lib/EnvironmentWriter.h"

namespace {

using render::ProbeDesc;
using render::ProbeNodeDesc;
using render::ProbeTreeDesc;

// The four corner floats are read back as two 2D points: (0.25, 0.5) and (0.75, 1.0). Later checks
// rely on this, since corners[1].y must be 1.0 and the midpoint must be (0.5, 0.75).
ProbeDesc ProbeAt(float x, float y, float z, float grey = 0.5f) {
    ProbeDesc p;
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    for (int i = 0; i < 3; ++i) p.colour[i] = grey;
    // The fourth channel is neither 0 nor 1, so a colour read from the block can be told from the
    // values expected where a version does not supply it.
    p.colour[3] = 0.75f;
    p.corners[0] = 0.25f;
    p.corners[1] = 0.5f;
    p.corners[2] = 0.75f;
    p.corners[3] = 1.0f;
    return p;
}

// A split on x at 0: below holds probe 0, above probe 1.
ProbeTreeDesc SplitTree(uint32_t version) {
    ProbeTreeDesc d;
    d.version = version;
    // Each node is split, axis, above, below. Axis 0 splits on x with child indices 2 and 1. Axis
    // 3 marks a leaf, where above is the first probe and below the number of probes, so {0, 3, 1,
    // 1} holds just probe 1.
    d.nodes = {{0.0f, 0, 2, 1}, {0.0f, 3, 0, 1}, {0.0f, 3, 1, 1}};
    // The greys differ, so a colour alone shows which probe was read or found.
    d.probes = {ProbeAt(-0.1f, 0, 0, 0.25f), ProbeAt(5, 0, 0, 0.75f)};
    return d;
}

// One leaf holding every probe.
eIBLProbeTree* Leaf(cMemPool* pool, const std::vector<mVec3>& at, float spacing = 2.0f) {
    // The tree has no owner, so callers pass the result to Own to have it deleted with the test.
    eIBLProbeTree* t = static_cast<eIBLProbeTree*>(eIBLProbeTree::New(pool, nullptr));
    eIBLProbeKDNode leaf;
    // Only the count is set. The helper relies on a default node being a leaf whose first probe is
    // 0. The count is 16 bits wide, so a leaf built here can hold at most 65535 probes.
    leaf.below = static_cast<unsigned short>(at.size());
    t->GetNodes().SetSize(1, leaf);
    t->GetProbes().SetSize(static_cast<int>(at.size()), eIBLProbe());
    for (size_t i = 0; i < at.size(); ++i) t->GetProbes()[static_cast<int>(i)].position = at[i];
    t->SetSpacing(spacing);
    return t;
}

class eIBLProbeTreeTest : public meshtest::MeshTest {
protected:
    // Writes the description as a block and reads it back. The tests use the returned tree even
    // when ok comes back false, so a refused read still has to yield an object.
    eIBLProbeTree* Read(const ProbeTreeDesc& d, bool* ok) {
        return ReadBlock<eIBLProbeTree>([&](fixture::DataFileWriter& w) { render::WriteProbeTree(w, d); }, ok);
    }
    eIBLProbeTree* Own(eIBLProbeTree* t) {
        made.push_back(t);
        return t;
    }
};

TEST_F(eIBLProbeTreeTest, AboveChildIsSixteenBitsInVersionThreeAndThirtyTwoLater) {
    for (uint32_t version : {3u, 4u}) {
        SCOPED_TRACE(version);
        ProbeTreeDesc d = SplitTree(version);
        d.spacing = 1.5f;
        // Starts as the opposite of the expected result, so a read that never set it would fail
        // the assertion. The refusal tests start from true for the same reason.
        bool ok = false;
        eIBLProbeTree* t = Read(d, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        ASSERT_EQ(t->GetNodes().GetSize(), 3);
        EXPECT_EQ(t->GetNodes()[0].above, 2u);
        EXPECT_EQ(t->GetNodes()[0].below, 1);
        EXPECT_EQ(t->GetNodes()[2].above, 1u) << "a leaf's first probe";
        EXPECT_FLOAT_EQ(t->GetSpacing(), 1.5f);
        // The reach is three times the spacing: 3 * 1.5 = 4.5.
        EXPECT_FLOAT_EQ(t->GetMaxDistance(), 4.5f);
    }
}

// Probe 1 is written with 0.75 in all four channels. Version 4 must give white with w 0, version 5
// takes the three colours but sets w to 1, and version 6 takes all four.
TEST_F(eIBLProbeTreeTest, ColoursByVersion) {
    const struct {
        uint32_t version;
        float colour[4];
    } cases[] = {{4, {1, 1, 1, 0}}, {5, {0.75f, 0.75f, 0.75f, 1.0f}}, {6, {0.75f, 0.75f, 0.75f, 0.75f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        bool ok = false;
        eIBLProbeTree* t = Read(SplitTree(c.version), &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        const eIBLProbe& p = t->GetProbes()[1];
        EXPECT_FLOAT_EQ(p.position.x, 5.0f);
        EXPECT_FLOAT_EQ(p.colour.x, c.colour[0]);
        EXPECT_FLOAT_EQ(p.colour.z, c.colour[2]);
        EXPECT_FLOAT_EQ(p.colour.w, c.colour[3]);
        EXPECT_FLOAT_EQ(p.corners[1].y, 1.0f);
    }
    // These lie just outside the accepted range of 3 to 6. Even a refused block must leave the
    // reader at the sentinel behind it.
    for (uint32_t version : {2u, 7u}) {
        bool ok = true;
        Read(SplitTree(version), &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
    }
}

// The spoiled values sit close to valid ones. With three nodes, an above-child of 3 is one past
// the last index. A leaf starting at probe 1 with a count of 2 would need a third probe where only
// two exist. The last two cases keep every index in range, so a range check alone would accept
// them: one loops back to node 0, the other reaches node 1 by both sides of the root.
TEST_F(eIBLProbeTreeTest, TreesWhoseLinksAreNotATreeAreRefused) {
    const struct {
        const char* name;
        std::vector<ProbeNodeDesc> nodes;
    } cases[] = {
        {"above-child out of range", {{0, 0, 3, 1}, {0, 3, 0, 1}, {0, 3, 1, 1}}},
        {"below-child out of range", {{0, 0, 2, 7}, {0, 3, 0, 1}, {0, 3, 1, 1}}},
        {"axis 5", {{0, 5, 2, 1}, {0, 3, 0, 1}, {0, 3, 1, 1}}},
        {"leaf past the probes", {{0, 0, 2, 1}, {0, 3, 0, 1}, {0, 3, 1, 2}}},
        {"a child back to the root", {{0, 0, 2, 1}, {0, 1, 0, 2}, {0, 3, 1, 1}}},
        {"a shared child", {{0, 0, 1, 1}, {0, 3, 0, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeTreeDesc d = SplitTree(6);
        d.nodes = c.nodes;
        bool ok = true;
        eIBLProbeTree* t = Read(d, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        // A refusal keeps no nodes at all, and the searches below must cope with such an empty
        // tree by leaving the samples as they were.
        EXPECT_EQ(t->GetNodes().GetSize(), 0);
        eIBLProbeSample samples[eIBLProbeTree::kMaxSamples];
        t->GetClosestIBLProbes(mVec3(0, 0, 0), 0, samples, 1.0f);
        t->GetClosestIBLProbe(mVec3(0, 0, 0), 0, &samples[0]);
        EXPECT_FALSE(samples[0].IsValid());
    }
}

TEST_F(eIBLProbeTreeTest, NearestProbeSearchesOnlyTheLeafHoldingThePoint) {
    bool ok = false;
    eIBLProbeTree* t = Read(SplitTree(6), &ok);
    ASSERT_TRUE(ok);
    eIBLProbeSample s;
    // Probe 0 at -0.1 is nearer, but the point lies above the split.
    t->GetClosestIBLProbe(mVec3(0.1f, 0, 0), 2, &s);
    ASSERT_TRUE(s.IsValid());
    EXPECT_EQ(s.probe, 1);
    // The tree number is simply what the caller passed in, stored so that samples from several
    // trees can be told apart.
    EXPECT_EQ(s.tree, 2);
    // Distances are kept squared: 5 - 0.1 = 4.9, so 24.01. Probe 0 would have given 0.2 squared,
    // or 0.04.
    EXPECT_FLOAT_EQ(s.distance, 4.9f * 4.9f);
    EXPECT_FLOAT_EQ(s.colour.x, 0.75f);
    EXPECT_FLOAT_EQ(s.texCoord.x, 0.5f) << "midpoint of the corners";
    EXPECT_FLOAT_EQ(s.texCoord.y, 0.75f);
    // A sample already nearer keeps its probe.
    s.distance = 1.0f;
    // The tree has no probe 9, so any overwrite would show. The candidate's 24.01 loses to the
    // stored 1.
    s.probe = 9;
    t->GetClosestIBLProbe(mVec3(0.1f, 0, 0), 2, &s);
    EXPECT_EQ(s.probe, 9);
}

TEST_F(eIBLProbeTreeTest, RadiusBoundIsScaledReachSquaredLoweredToTheNearestSample) {
    // Spacing 2: reach 6, bound 36 at scale 1, 108 at scale 3.
    eIBLProbeTree* t = Own(Leaf(&pool, {mVec3(5.9f, 0, 0), mVec3(6.1f, 0, 0)}));
    eIBLProbeSample s[eIBLProbeTree::kMaxSamples];
    t->GetClosestIBLProbes(mVec3(0, 0, 0), 0, s, 1.0f);
    EXPECT_EQ(s[0].probe, 0);
    EXPECT_FALSE(s[1].IsValid()) << "6.1 squared is past 36";
    // A fresh array is needed. The 34.81 left in s would lower the bound below 37.21, and the
    // second probe would be turned down whatever the scale.
    eIBLProbeSample wide[eIBLProbeTree::kMaxSamples];
    t->GetClosestIBLProbes(mVec3(0, 0, 0), 0, wide, 3.0f);
    // Probe 1 is taken after probe 0 at 34.81, so the bound comes from the samples as they were on
    // entry. Probes already taken from the same leaf do not tighten it.
    EXPECT_TRUE(wide[1].IsValid());

    // A sample at 4 lowers the bound to 4: 3 is taken, 5 is not, though six samples
    // are still empty.
    eIBLProbeTree* near = Own(Leaf(&pool, {mVec3(0, 0, 1.7320508f), mVec3(0, 0, 2.236068f)}));
    eIBLProbeSample b[eIBLProbeTree::kMaxSamples];
    b[0].distance = 4.0f;
    b[0].probe = 42;
    near->GetClosestIBLProbes(mVec3(0, 0, 0), 1, b, 1.0f);
    // An empty sample counts as farther than a filled one, so the new probe goes into b[1] and the
    // sample at 4 survives, although 3 is nearer.
    EXPECT_EQ(b[0].probe, 42);
    ASSERT_TRUE(b[1].IsValid());
    EXPECT_EQ(b[1].probe, 0);
    EXPECT_EQ(b[1].tree, 1);
    EXPECT_FALSE(b[2].IsValid());
}

TEST_F(eIBLProbeTreeTest, AProbeReplacesTheFarthestSampleTheFirstAmongEquals) {
    eIBLProbeTree* t = Own(Leaf(&pool, {mVec3(0.5f, 0, 0)}));
    eIBLProbeSample s[eIBLProbeTree::kMaxSamples];
    // All seven samples are filled, so a new probe has to displace one. The largest distance, 9,
    // appears at indices 1 and 3 to test the tie.
    const float d[eIBLProbeTree::kMaxSamples] = {1, 9, 3, 9, 2, 5, 4};
    for (int i = 0; i < eIBLProbeTree::kMaxSamples; ++i) {
        s[i].distance = d[i];
        // Numbers from 100 up cannot be mistaken for probe 0, the only one in the tree.
        s[i].probe = 100 + i;
    }
    // The bound falls to 1; the probe at 0.25 goes into the first of the two 9s.
    t->GetClosestIBLProbes(mVec3(0, 0, 0), 0, s, 1.0f);
    EXPECT_EQ(s[1].probe, 0);
    EXPECT_FLOAT_EQ(s[1].distance, 0.25f);
    EXPECT_EQ(s[3].probe, 103);
}

// A chain whose every level leaves a leaf pending: past 256 pending nodes the walk
// drops the branches it has no room for, and still ends.
TEST_F(eIBLProbeTreeTest, AWalkPastTheStackDropsBranches) {
    const int depth = 300;
    eIBLProbeTree* t = Own(static_cast<eIBLProbeTree*>(eIBLProbeTree::New(&pool, nullptr)));
    // Chain nodes take the even indices and their leaves the odd ones, with a final leaf at index
    // 600. That makes 601 nodes and 301 probes, one probe for each leaf.
    ASSERT_TRUE(t->GetNodes().SetSize(2 * depth + 1, eIBLProbeKDNode()));
    ASSERT_TRUE(t->GetProbes().SetSize(depth + 1, eIBLProbe()));
    for (int i = 0; i < depth; ++i) {
        eIBLProbeKDNode& chain = t->GetNodes()[2 * i];
        chain.axis = 0;
        chain.split = 0.0f;  // the point lies on it: both sides are in reach
        chain.above = static_cast<unsigned int>(2 * i + 1);
        chain.below = static_cast<unsigned short>(2 * i + 2);
        eIBLProbeKDNode& leaf = t->GetNodes()[2 * i + 1];
        leaf.above = static_cast<unsigned int>(i);
        leaf.below = 1;
        // Distances grow with depth, from 1.0 to 1.299, so the topmost probe is the nearest of all
        // but the bottom one.
        t->GetProbes()[i].position = mVec3(0, 0, 1.0f + 0.001f * static_cast<float>(i));
    }
    eIBLProbeKDNode& last = t->GetNodes()[2 * depth];
    last.above = depth;
    last.below = 1;
    t->GetProbes()[depth].position = mVec3(0, 0, 0.1f);  // the nearest, at the bottom
    // Shows that the tree itself is valid, so a probe missing from the result was lost to the full
    // stack and not to a refused link.
    ASSERT_TRUE(t->IsWellFormed());

    eIBLProbeSample s[eIBLProbeTree::kMaxSamples];
    t->GetClosestIBLProbes(mVec3(0, 0, 0), 0, s, 1.0f);
    std::vector<int> found;
    for (const eIBLProbeSample& x : s)
        if (x.IsValid()) found.push_back(x.probe);
    EXPECT_EQ(found.size(), 7u);
    for (int p : found) EXPECT_LT(p, depth) << "the bottom leaf lies past the stack";
    // The first leaves pushed are the last walked: the top level's probe is among them.
    EXPECT_NE(std::find(found.begin(), found.end(), 0), found.end());
}

TEST_F(eIBLProbeTreeTest, TheOwnedObjectIsReadAndACopyOwnsItsOwn) {
    ProbeTreeDesc d = SplitTree(6);
    const float offset[3] = {0, 0, 0}, values[3] = {1, 2, 3};
    d.owned = [&](fixture::DataFileWriter& w) {
        // The type id goes ahead of the object's own block, as it does for the tree inside the
        // lighting manager's block below.
        w.Object(render::kSkyGeomTemplateTypeId);
        render::WriteSkyGeomTemplate(w, 1, render::Ref(), true, offset, values);
    };
    bool ok = false;
    eIBLProbeTree* t = Read(d, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    const eSkyGeomTemplate* owned = dcast<const eSkyGeomTemplate*>(t->GetOwnedObject());
    ASSERT_NE(owned, nullptr);
    EXPECT_FLOAT_EQ(owned->m_fValues[1], 2.0f);

    eIBLProbeTree* copy = Own(static_cast<eIBLProbeTree*>(eIBLProbeTree::New(&pool, nullptr)));
    copy->AssignCopy(t);
    EXPECT_EQ(copy->GetNodes().GetSize(), 3);
    EXPECT_EQ(copy->GetProbes().GetSize(), 2);
    const eSkyGeomTemplate* mine = dcast<const eSkyGeomTemplate*>(copy->GetOwnedObject());
    ASSERT_NE(mine, nullptr);
    // Were the pointer shared, deleting both trees would delete the same object twice. The copy
    // must also be recorded as the owner of its own object.
    EXPECT_NE(mine, owned);
    EXPECT_EQ(mine->GetOwner(), copy);
    EXPECT_FLOAT_EQ(mine->m_fValues[2], 3.0f);
    // Both trees are deleted with the test, each with its own object.
}

TEST_F(eIBLProbeTreeTest, TheLightingManagerReadsItsTree) {
    bool ok = false;
    eMeshInstanceDataManager* m = ReadBlock<eMeshInstanceDataManager>(
        [&](fixture::DataFileWriter& w) {
            // The nested block is closed before the zero is written. The tree's type id and block
            // then follow inside the outer block, which stays open until the last End.
            w.Begin(5).Begin(1).ObjectBlock("Lighting").End().S32(0);
            w.Object(render::kProbeTreeTypeId);
            render::WriteProbeTree(w, SplitTree(6));
            w.End();
        },
        &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    ASSERT_NE(m->GetIBLProbeTree(), nullptr);
    EXPECT_EQ(m->GetIBLProbeTree()->GetProbes().GetSize(), 2);
}

TEST_F(eIBLProbeTreeTest, DamagedTreesReadSafely) {
    fixture::DataFileWriter w;
    render::WriteProbeTree(w, SplitTree(6));
    ReadDamaged<eIBLProbeTree>(w.Finish(), [](const eIBLProbeTree* t) {
        // Whatever was kept is a tree the searches may walk.
        ASSERT_TRUE(const_cast<eIBLProbeTree*>(t)->IsWellFormed());
        eIBLProbeSample s[eIBLProbeTree::kMaxSamples];
        t->GetClosestIBLProbes(mVec3(0.5f, 0, 0), 0, s, 9.0f);
        // Reuses s[0] as the walk above left it, so the single-probe search is also run on a
        // sample that may already be filled.
        t->GetClosestIBLProbe(mVec3(-0.5f, 0, 0), 0, &s[0]);
    });
}

}  // namespace
