// Designer curves: segment weights, key search with loop regions and whole-curve
// looping, editing, names and copies, and reading the curve blocks, including the
// checks on regions, curve types and value counts that come from the file.
#include "math/eGraph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cNamed.h"
#include "core/cReadBlock.h"
#include "sdk/hostcontrol_dvd.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/math/MathTestHelpers.h"
#include "tests/support/DiscFolder.h"

namespace {

using fixture::DataFileWriter;
using Region = eGraph::eLoopRegion;

using mathtest::SmoothStep;

// Keys with values, every segment of the given type.
void Build(eDataGraph& g, std::initializer_list<float> keys, std::initializer_list<float> values, int type = 1) {
    auto v = values.begin();
    for (float k : keys) g.AddPoint(k, *v++);
    for (int i = 0; i + 1 < g.GetNumPoints(); ++i) g.SetCurveType(i, type);
}

// --- Segment weights ---

TEST(eGraph, SegmentWeights) {
    struct Case {
        float x, x0, x1;
        int type;
        float w;
    };
    const Case cases[] = {
        {1.0f, 0, 2, 0, 0.0f},                       // step holds the start value
        {1.0f, 0, 2, 9, 0.0f},                       // unknown types act as steps
        {3.0f, 0, 2, 1, 1.5f},                       // linear is not clamped
        {-1.0f, 0, 2, 1, -0.5f},                     //
        {0.5f, 0, 2, 2, SmoothStep(0.25f)},          // smoothstep
        {-1.0f, 0, 2, 2, 0.0f},                      // clamped below
        {3.0f, 0, 2, 2, 1.0f},                       // and above
        {0.5f, 0, 2, 3, SmoothStep(0.75f) - 0.5f},   // slow in the middle, first half
        {1.5f, 0, 2, 3, 0.5f + SmoothStep(0.25f)},   // second half
        {3.0f, 0, 2, 3, 1.5f},                       // d = 1.5: 0.5 + SmoothStep(1), not clamped
        {1.0f, 0, 2, 4, 2 * SmoothStep(0.25f)},      // ease in
        {2.0f, 0, 2, 4, 1.0f},                       //
        {1.0f, 0, 2, 5, 2 * SmoothStep(0.75f) - 1},  // ease out
        {0.0f, 0, 2, 5, 0.0f},                       //
        {12.0f, 10, 14, 2, SmoothStep(0.5f)},        // offset segments
    };
    for (const Case& c : cases)
        EXPECT_NEAR(eGraph::Evaluate(c.x, c.x0, c.x1, c.type), c.w, 1e-6f)
            << "x " << c.x << " [" << c.x0 << ", " << c.x1 << "] type " << c.type;
}

TEST(eGraph, EqualKeysWeighNothingForEveryType) {
    // The test main traps division by zero: no type may form the fraction first.
    for (int type = 0; type <= 6; ++type)
        for (float x : {1.0f, 2.0f, 3.0f}) EXPECT_EQ(eGraph::Evaluate(x, 2, 2, type), 0.0f) << type << " " << x;
}

// --- Search, loop regions and looping ---

TEST(eGraph, KeySearch) {
    eDataGraph g(nullptr);
    EXPECT_EQ(g.FindPoint(1.0f, true, true), -1);
    EXPECT_EQ(g.Evaluate(1.0f), 0.0f);
    Build(g, {0, 1, 2, 3}, {5, 6, 8, 11});
    EXPECT_EQ(g.FindPoint(-0.5f, true, true), -1);
    EXPECT_EQ(g.FindPoint(0.0f, true, true), 0);
    EXPECT_EQ(g.FindPoint(2.0f, true, true), 2);  // an inner key starts its segment
    EXPECT_EQ(g.FindPoint(2.5f, true, true), 2);
    EXPECT_EQ(g.FindPoint(3.0f, true, true), 3);  // the last key is the last index
    EXPECT_EQ(g.FindPoint(7.0f, true, true), 3);
    EXPECT_EQ(g.Evaluate(-1.0f), 5.0f);
    EXPECT_EQ(g.Evaluate(2.0f), 8.0f);
    EXPECT_EQ(g.Evaluate(3.0f), 11.0f);
    EXPECT_EQ(g.Evaluate(9.0f), 11.0f);
    EXPECT_FLOAT_EQ(g.Evaluate(2.5f), 9.5f);
    EXPECT_FLOAT_EQ(g.GetMaxX(), 3.0f);
}

TEST(eGraph, EachSegmentUsesItsOwnCurveType) {
    eDataGraph g(nullptr);
    Build(g, {0, 2, 4, 6}, {0, 10, 20, 30});
    g.SetCurveType(0, eGraph::kStep);
    g.SetCurveType(1, eGraph::kSmooth);
    g.SetCurveType(2, 200);
    EXPECT_EQ(g.Evaluate(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(g.Evaluate(2.5f), 10 + 10 * SmoothStep(0.25f));
    EXPECT_EQ(g.Evaluate(5.0f), 20.0f);
}

TEST(eGraph, ARegionRepeatsItsKeys) {
    eDataGraph g(nullptr);
    Build(g, {0, 1, 2}, {10, 20, 40});
    ASSERT_TRUE(g.AddLoopRegion(Region(1, 2, 3)));  // played over [1, 4)
    EXPECT_FLOAT_EQ(g.GetMaxXLooped(), 4.0f);
    EXPECT_FLOAT_EQ(g.Evaluate(1.5f), 30.0f);
    EXPECT_FLOAT_EQ(g.Evaluate(3.5f), g.Evaluate(1.5f));
    EXPECT_FLOAT_EQ(g.Evaluate(2.25f), 25.0f);  // the second pass, a quarter in
    EXPECT_EQ(g.Evaluate(2.0f), 40.0f);         // the end of a pass is its last key
    EXPECT_EQ(g.Evaluate(4.0f), 40.0f);
    EXPECT_EQ(g.Evaluate(6.0f), 40.0f);
    EXPECT_FALSE(g.IsFinished(3.9f));
    EXPECT_TRUE(g.IsFinished(4.0f));
    EXPECT_EQ(g.FindLoopRegion(3.9f), 0);
    EXPECT_EQ(g.FindLoopRegion(4.0f), -1);
    EXPECT_EQ(g.FindLoopRegion(0.5f), -1);
    EXPECT_EQ(g.FindLoopRegion(0), -1);
    EXPECT_EQ(g.FindLoopRegion(2), 0);
}

TEST(eGraph, TheSegmentAfterARegionStartsWhenItsRepetitionsEnd) {
    eDataGraph g(nullptr);
    Build(g, {0, 1, 3}, {0, 10, 30});
    ASSERT_TRUE(g.AddLoopRegion(Region(0, 1, 2)));  // played over [0, 2)
    float x = 2.5f, x0 = -1, x1 = -1;
    int i0 = -1, i1 = -1;
    ASSERT_TRUE(g.FindLerpPoints(x, &x0, &x1, &i0, &i1));
    EXPECT_EQ(i0, 1);
    EXPECT_EQ(i1, 2);
    EXPECT_FLOAT_EQ(x0, 2.0f);
    EXPECT_FLOAT_EQ(x1, 3.0f);
    EXPECT_FLOAT_EQ(x, 2.5f);
    EXPECT_FLOAT_EQ(g.Evaluate(2.5f), 20.0f);
    EXPECT_FLOAT_EQ(g.Evaluate(1.5f), 5.0f);  // the second pass over [0, 1]
    EXPECT_FLOAT_EQ(g.GetMaxXLooped(), 4.0f);
}

TEST(eGraph, ALoopingCurveWrapsIntoItsWholeLength) {
    eDataGraph g(nullptr);
    Build(g, {0, 1, 2}, {10, 20, 40});
    ASSERT_TRUE(g.AddLoopRegion(Region(1, 2, 3)));
    g.SetLooping(true);
    struct Case {
        float x, mapped;
    };
    // A wrap to exactly 0 is the end; 0 itself stays the start. Inside the region x
    // comes back folded into its first pass as well.
    const Case cases[] = {{8.0f, 4.0f}, {0.0f, 0.0f}, {5.0f, 1.0f}, {4.0f, 4.0f}, {6.5f, 1.5f}};
    for (const Case& c : cases) {
        float x = c.x, x0, x1;
        int i0, i1;
        ASSERT_TRUE(g.FindLerpPoints(x, &x0, &x1, &i0, &i1));
        EXPECT_FLOAT_EQ(x, c.mapped) << c.x;
    }
    EXPECT_EQ(g.Evaluate(8.0f), 40.0f);
    EXPECT_EQ(g.Evaluate(0.0f), 10.0f);
    EXPECT_FLOAT_EQ(g.Evaluate(5.5f), 30.0f);
    EXPECT_FALSE(g.IsFinished(100.0f));
}

// --- Editing ---

TEST(eGraph, ColourCurvesTruncateEachByteChannel) {
    // Red to blue over 2: at 1 each channel is 255 / 2 = 127.5, truncated to 127;
    // a blend on the float channels would round to 128.
    eColorGraph g(nullptr);
    EXPECT_EQ(g.Evaluate(1.0f), eColor(0, 0, 0, 0)) << "no keys: every channel 0";
    g.AddPoint(0.0f, eColor(255, 255, 0, 0));
    EXPECT_EQ(g.Evaluate(0.5f), eColor(255, 255, 0, 0)) << "one key: its colour";
    g.AddPoint(2.0f, eColor(101, 0, 0, 255));
    ASSERT_TRUE(g.SetCurveType(0, eGraph::kLinear));
    EXPECT_EQ(g.Evaluate(1.0f), eColor(178, 127, 0, 127));  // alpha 255 - 77 = 178
    EXPECT_EQ(g.Evaluate(0.5f), eColor(216, 191, 0, 63));  // 255 - 38.5, 255 - 63.75, 63.75
    EXPECT_EQ(g.Evaluate(3.0f), eColor(101, 0, 0, 255));

    // Float curves keep their own blend.
    eDataGraph f(nullptr);
    Build(f, {0, 2}, {0, 255});
    EXPECT_FLOAT_EQ(f.Evaluate(1.0f), 127.5f);
}

TEST(eGraph, AddPointKeepsKeysSortedAndSplitsTypes) {
    eGraph g(nullptr);
    EXPECT_EQ(g.AddPoint(5.0f), 0);
    EXPECT_EQ(g.GetNumCurveTypes(), 0);
    EXPECT_EQ(g.AddPoint(1.0f), 0);  // before: linear at index 0
    ASSERT_EQ(g.GetNumCurveTypes(), 1);
    EXPECT_EQ(g.GetCurveType(0), eGraph::kLinear);
    g.SetCurveType(0, eGraph::kEaseIn);
    EXPECT_EQ(g.AddPoint(3.0f), 1);  // splits segment 0: both halves ease in
    EXPECT_EQ(g.AddPoint(9.0f), 3);  // after the end: linear
    const float keys[] = {1, 3, 5, 9};
    ASSERT_EQ(g.GetNumPoints(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.GetX(i), keys[i]);
    ASSERT_EQ(g.GetNumCurveTypes(), 3);
    EXPECT_EQ(g.GetCurveType(0), eGraph::kEaseIn);
    EXPECT_EQ(g.GetCurveType(1), eGraph::kEaseIn);
    EXPECT_EQ(g.GetCurveType(2), eGraph::kLinear);
}

TEST(eGraph, AddPointShiftsRegionsAndFoldsRepetitionsBack) {
    eGraph g(nullptr);
    for (float k : {0.0f, 1.0f, 2.0f}) g.AddPoint(k);
    ASSERT_TRUE(g.AddLoopRegion(Region(1, 2, 3)));
    // 3.5 lies in the third pass: it becomes 1.5, inside the region.
    EXPECT_EQ(g.AddPoint(3.5f), 2);
    EXPECT_FLOAT_EQ(g.GetX(2), 1.5f);
    EXPECT_EQ(g.GetLoopRegion(0).first, 1);
    EXPECT_EQ(g.GetLoopRegion(0).last, 3);
    EXPECT_FLOAT_EQ(g.GetMaxXLooped(), 4.0f);
    // Before the region both indices move.
    EXPECT_EQ(g.AddPoint(0.5f), 1);
    EXPECT_EQ(g.GetLoopRegion(0).first, 2);
    EXPECT_EQ(g.GetLoopRegion(0).last, 4);
}

TEST(eGraph, AddPointFoldsFromFarOutInAShortRegion) {
    // A millionth-of-a-unit span played a billion times: far out, subtracting one span
    // no longer changes x, so the fold must not work span by span.
    eGraph g(nullptr);
    for (float k : {0.0f, 1.0f, 1.001f}) g.AddPoint(k);
    ASSERT_TRUE(g.AddLoopRegion(Region(1, 2, 1000000000)));
    const int i = g.AddPoint(500000.5f);
    EXPECT_EQ(i, 2);
    EXPECT_GT(g.GetX(2), 1.0f);
    EXPECT_LE(g.GetX(2), 1.001f);
}

TEST(eGraph, RemovePointDropsItsRegionAndShiftsTheOthers) {
    eGraph g(nullptr);
    for (float k : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) g.AddPoint(k);
    ASSERT_TRUE(g.AddLoopRegion(Region(0, 1, 2)));
    ASSERT_TRUE(g.AddLoopRegion(Region(2, 3, 2)));
    ASSERT_TRUE(g.AddLoopRegion(Region(4, 5, 2)));
    g.RemovePoint(2);  // the first key of the middle region
    EXPECT_EQ(g.GetNumPoints(), 5);
    EXPECT_EQ(g.GetNumCurveTypes(), 4);
    ASSERT_EQ(g.GetNumLoopRegions(), 2);
    EXPECT_EQ(g.GetLoopRegion(0).first, 0);
    EXPECT_EQ(g.GetLoopRegion(0).last, 1);
    EXPECT_EQ(g.GetLoopRegion(1).first, 3);
    EXPECT_EQ(g.GetLoopRegion(1).last, 4);
    g.RemovePoint(4);  // the last key: the last segment's type goes
    EXPECT_EQ(g.GetNumPoints(), 4);
    EXPECT_EQ(g.GetNumCurveTypes(), 3);
    EXPECT_EQ(g.GetNumLoopRegions(), 1);
    g.RemovePoint(7);  // no such key
    g.RemovePoint(-1);
    EXPECT_EQ(g.GetNumPoints(), 4);
}

TEST(eGraph, RegionsThatDoNotFitAreRefused) {
    eGraph g(nullptr);
    for (float k : {0.0f, 1.0f, 2.0f, 3.0f}) g.AddPoint(k);
    const Region bad[] = {Region(1, 1, 2), Region(2, 1, 2), Region(0, 4, 2), Region(-1, 1, 2), Region(0, 1, 0)};
    for (const Region& r : bad) EXPECT_FALSE(g.AddLoopRegion(r)) << r.first << " " << r.last << " " << r.count;
    ASSERT_TRUE(g.AddLoopRegion(Region(2, 3, 2)));
    ASSERT_TRUE(g.AddLoopRegion(Region(0, 1, 2)));  // kept in order
    EXPECT_FALSE(g.AddLoopRegion(Region(1, 3, 2)));  // overlaps
    EXPECT_EQ(g.GetLoopRegion(0).first, 0);
    EXPECT_EQ(g.GetLoopRegion(1).first, 2);
}

// --- Names, copies, types ---

TEST(eGraph, NameComesFromTheOwnersOrTheType) {
    cDynamicMemPool pool{"eGraphNames", 1u << 16, 0, 1.0f};
    cNamed* holder = static_cast<cNamed*>(cNamed::New(&pool, nullptr));
    holder->SetName("Torch");
    char name[64];

    eDataGraph direct(holder);
    direct.GetName(name);
    EXPECT_STREQ(name, "Torch");

    eColorGraph colours(nullptr);
    colours.GetName(name);
    EXPECT_STREQ(name, "Color Graph");
    eDataGraph lone(nullptr);
    lone.GetName(name);
    EXPECT_STREQ(name, "Data Graph");

    // An owner without a name of its own: the named owner above it.
    struct tPlain : cBase {
        explicit tPlain(cBase* owner) : cBase(owner) {}
        void AssignCopy(const cBase*) override {}
    } plain(holder);
    eDataGraph below(&plain);
    below.GetName(name);
    EXPECT_STREQ(name, "Torch");
    delete holder;
}

TEST(eGraph, CopiesAreDeepAndOnlyFromTheSameClass) {
    cDynamicMemPool pool{"eGraphCopies", 1u << 16, 0, 1.0f};
    eDataGraph* a = static_cast<eDataGraph*>(eDataGraph::New(&pool, nullptr));
    Build(*a, {0, 1, 2}, {10, 20, 40});
    a->AddLoopRegion(Region(1, 2, 3));
    a->SetLooping(true);
    cBase* copy = a->Copy(&pool, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->IsExactlyA(eDataGraph::Type()));
    eDataGraph* b = static_cast<eDataGraph*>(copy);
    a->SetValue(2, 99);
    a->RemovePoint(0);
    EXPECT_EQ(b->GetNumPoints(), 3);
    EXPECT_TRUE(b->IsLooping());
    EXPECT_EQ(b->GetNumLoopRegions(), 1);
    EXPECT_FLOAT_EQ(b->Evaluate(3.5f), 30.0f);

    eColorGraph colours(nullptr);
    b->AssignCopy(&colours);  // another class: ignored
    EXPECT_EQ(b->GetNumPoints(), 3);
    delete a;
    delete b;
}

TEST(eGraph, TypeRecords) {
    struct Case {
        const cType* type;
        unsigned int id;
        const char* name;
        const char* display;
        const cType* parent;
    };
    const Case cases[] = {
        {eGraph::Type(), 0x173F005Eu, "eGraph", "Graph", cBase::Type()},
        {eDataGraph::Type(), 0x4EB3AE7Du, "eDataGraph", "Data Graph", eGraph::Type()},
        {eColorGraph::Type(), 0xE4F242B6u, "eColorGraph", "Color Graph", eGraph::Type()},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.type, nullptr);
        EXPECT_EQ(c.type->GetTypeId(), c.id);
        EXPECT_STREQ(c.type->GetName(), c.name);
        EXPECT_STREQ(c.type->GetFriendlyName(), c.display);
        EXPECT_EQ(c.type->GetParent(), c.parent);
        EXPECT_FALSE(c.type->IsAbstract());
        EXPECT_EQ(cType::GetTypeFromId(c.id), c.type);
    }
}

// --- Reading ---

struct GraphData {
    uint32_t version = 2;
    std::vector<float> keys;
    std::vector<uint8_t> types;
    std::vector<Region> regions;
    bool looping = false;
};

void WriteGraph(DataFileWriter& w, const GraphData& g) {
    w.Begin(g.version);
    w.S32(static_cast<int32_t>(g.keys.size()));
    for (float k : g.keys) w.F32(k);
    w.S32(static_cast<int32_t>(g.types.size()));
    for (uint8_t t : g.types) w.U8(t);
    w.S32(static_cast<int32_t>(g.regions.size()));
    for (const Region& r : g.regions) w.S32(r.first).S32(r.last).S32(r.count);
    if (g.version >= 2) w.U8(g.looping ? 1 : 0);
    w.End();
}

// eDataGraph block (v1) around the eGraphT block (v1) around the eGraph block.
std::vector<uint8_t> DataGraphFile(const GraphData& g, const std::vector<float>& values, uint32_t outer = 1) {
    DataFileWriter w;
    w.Begin(outer).Begin(1);
    WriteGraph(w, g);
    w.S32(static_cast<int32_t>(values.size()));
    for (float v : values) w.F32(v);
    w.End().End();
    return w.Finish();
}

class eGraphReadTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDVD(); }
    bool Open(cFile& f, const std::vector<uint8_t>& bytes) {
        disc.Write("g.dat", bytes);
        return f.Open("g.dat");
    }
    bool ReadData(eDataGraph& g, const std::vector<uint8_t>& bytes) {
        cFile f;
        if (!Open(f, bytes)) return false;
        return g.Read(f, &pool);
    }
    // What every curve must satisfy whatever it read: a value per key, regions that fit.
    static void ExpectConsistent(const eDataGraph& g) {
        EXPECT_GE(g.GetNumValues(), g.GetNumPoints());
        for (int i = 0; i < g.GetNumLoopRegions(); ++i) {
            const Region& r = g.GetLoopRegion(i);
            EXPECT_TRUE(r.first >= 0 && r.first < r.last && r.last < g.GetNumPoints() && r.count >= 1);
        }
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"eGraphRead", 1u << 16, 0, 1.0f};
};

GraphData Sample() {
    GraphData g;
    g.keys = {0, 1, 2};
    g.types = {1, 2};
    g.regions = {Region(1, 2, 3)};
    g.looping = true;
    return g;
}

TEST_F(eGraphReadTest, ADataCurveReadsAndEvaluates) {
    eDataGraph g(nullptr);
    ASSERT_TRUE(ReadData(g, DataGraphFile(Sample(), {10, 20, 40})));
    ASSERT_EQ(g.GetNumPoints(), 3);
    EXPECT_EQ(g.GetCurveType(1), eGraph::kSmooth);
    EXPECT_TRUE(g.IsLooping());
    ASSERT_EQ(g.GetNumLoopRegions(), 1);
    EXPECT_FLOAT_EQ(g.GetMaxXLooped(), 4.0f);
    EXPECT_FLOAT_EQ(g.Evaluate(0.5f), 15.0f);
    EXPECT_FLOAT_EQ(g.Evaluate(3.5f), 30.0f);  // smoothstep at the middle of the third pass
}

TEST_F(eGraphReadTest, AVersionOneCurveDoesNotLoop) {
    GraphData d = Sample();
    d.version = 1;
    eDataGraph g(nullptr);
    g.SetLooping(true);
    ASSERT_TRUE(ReadData(g, DataGraphFile(d, {10, 20, 40})));
    EXPECT_FALSE(g.IsLooping());
    EXPECT_EQ(g.GetNumLoopRegions(), 1);
}

TEST_F(eGraphReadTest, AnUnknownVersionIsSkippedAndTheNextFieldStillReads) {
    for (uint32_t version : {0u, 3u}) {
        GraphData d = Sample();
        d.version = version;
        DataFileWriter w;
        w.Begin(1);
        WriteGraph(w, d);
        w.S32(0x5EA1).End();
        cFile f;
        ASSERT_TRUE(Open(f, w.Finish()));
        cReadBlock outer(f);
        eGraph g(nullptr);
        g.AddPoint(7.0f);
        EXPECT_FALSE(g.Read(f, &pool)) << version;
        EXPECT_EQ(g.GetNumPoints(), 1) << "nothing read";
        int sentinel = 0;
        outer.Read(sentinel);
        EXPECT_EQ(sentinel, 0x5EA1);
    }
    eDataGraph g(nullptr);
    EXPECT_FALSE(ReadData(g, DataGraphFile(Sample(), {10, 20, 40}, 2)));
    EXPECT_EQ(g.GetNumPoints(), 0);
}

TEST_F(eGraphReadTest, RegionsThatDoNotFitTheKeysAreDropped) {
    GraphData d = Sample();
    d.keys = {0, 1, 2, 3};
    d.types = {1, 1, 1};
    // first > last, first == last, past the keys, before the keys, count 0, negative
    // count; only (1, 2, 3) fits.
    d.regions = {Region(2, 1, 1), Region(0, 0, 2), Region(0, 4, 2), Region(-1, 1, 2),
                 Region(1, 2, 3), Region(2, 3, 0), Region(2, 3, -5)};
    d.looping = false;
    eDataGraph g(nullptr);
    ASSERT_TRUE(ReadData(g, DataGraphFile(d, {0, 10, 20, 30})));
    ASSERT_EQ(g.GetNumLoopRegions(), 1);
    EXPECT_EQ(g.GetLoopRegion(0).first, 1);
    EXPECT_EQ(g.GetLoopRegion(0).last, 2);
    EXPECT_EQ(g.GetLoopRegion(0).count, 3);
    EXPECT_FLOAT_EQ(g.GetMaxXLooped(), 5.0f);
    EXPECT_FLOAT_EQ(g.Evaluate(2.5f), 15.0f);  // second pass of [1, 2]
    EXPECT_EQ(g.AddPoint(0.5f, 5), 1);         // editing after the read stays in range
}

TEST_F(eGraphReadTest, MissingCurveTypesAreSteps) {
    GraphData d = Sample();
    d.types = {1};  // segment 1 has none
    d.regions.clear();
    eDataGraph g(nullptr);
    ASSERT_TRUE(ReadData(g, DataGraphFile(d, {10, 20, 40})));
    EXPECT_FLOAT_EQ(g.Evaluate(0.5f), 15.0f);
    EXPECT_EQ(g.Evaluate(1.5f), 20.0f);
}

TEST_F(eGraphReadTest, FewerValuesThanKeysFailTheRead) {
    eDataGraph g(nullptr);
    EXPECT_FALSE(ReadData(g, DataGraphFile(Sample(), {10, 20})));
    EXPECT_EQ(g.GetNumPoints(), 0);
    EXPECT_EQ(g.Evaluate(1.5f), 0.0f);
    // More values than keys are fine.
    EXPECT_TRUE(ReadData(g, DataGraphFile(Sample(), {10, 20, 40, 80})));
    EXPECT_EQ(g.Evaluate(2.0f), 40.0f);
}

TEST_F(eGraphReadTest, CountsOfZeroOrLessEmptyAnArrayAndOversizeCountsFail) {
    // Keys [0, 1, 2] with linear segments and values [10, 20, 40]; one count at a time
    // is replaced. A count of 0 or less is an empty array, not damage; a count the
    // block cannot hold fails the read.
    struct Case {
        const char* what;
        int32_t keys, types, regions, values;
        bool ok;
        int points, typesRead;
        float at05;  // the value at x = 0.5
    };
    const Case cases[] = {
        {"as written", 3, 2, 0, 3, true, 3, 2, 15.0f},
        {"types -1", 3, -1, 0, 3, true, 3, 0, 10.0f},  // no types: steps
        {"regions -7", 3, 2, -7, 3, true, 3, 2, 15.0f},
        {"keys and values -1", -1, 2, 0, -1, true, 0, 2, 0.0f},
        {"values -2", 3, 2, 0, -2, false, 0, 0, 0.0f},  // fewer values than keys
        {"types 2^30", 3, 1 << 30, 0, 3, false, 0, 0, 0.0f},
        {"keys past the block", 1000, 2, 0, 3, false, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        DataFileWriter w;
        w.Begin(1).Begin(1).Begin(2);
        w.S32(c.keys);
        if (c.keys > 0) w.F32(0).F32(1).F32(2);
        w.S32(c.types);
        if (c.types > 0) w.U8(1).U8(1);
        w.S32(c.regions).U8(0).End();
        w.S32(c.values);
        if (c.values > 0) w.F32(10).F32(20).F32(40);
        w.End().End();
        eDataGraph g(nullptr);
        EXPECT_EQ(ReadData(g, w.Finish()), c.ok) << c.what;
        EXPECT_EQ(g.GetNumPoints(), c.points) << c.what;
        EXPECT_EQ(g.GetNumCurveTypes(), c.typesRead) << c.what;
        EXPECT_EQ(g.GetNumLoopRegions(), 0) << c.what;
        EXPECT_FLOAT_EQ(g.Evaluate(0.5f), c.at05) << c.what;
    }
}

TEST_F(eGraphReadTest, TruncatedOrCorruptFilesFailWithoutHarm) {
    const std::vector<uint8_t> good = DataGraphFile(Sample(), {10, 20, 40});
    // Every cut that loses part of a block (the trailer word is not needed).
    for (size_t size = 8; size + 4 < good.size(); ++size) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
        eDataGraph g(nullptr);
        EXPECT_FALSE(ReadData(g, cut)) << size;
        ExpectConsistent(g);
        g.Evaluate(1.5f);
    }
    // Every byte flipped in turn: whatever it reads must be a usable curve.
    for (size_t at = 8; at < good.size(); ++at) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0xA5;
        eDataGraph g(nullptr);
        ReadData(g, bad);
        ExpectConsistent(g);
        g.Evaluate(1.5f);
        g.Evaluate(3.5f);
    }
}

TEST_F(eGraphReadTest, AColourCurveReadsItsColoursAndBlends) {
    GraphData d;
    d.version = 2;
    d.keys = {0, 2};
    d.types = {1};
    DataFileWriter w;
    w.Begin(1).Begin(1);
    WriteGraph(w, d);
    w.S32(2).U32(0xFF000000u).U32(0xFFC86432u);  // alpha, red, green, blue
    w.End().End();
    cFile f;
    ASSERT_TRUE(Open(f, w.Finish()));
    eColorGraph g(nullptr);
    ASSERT_TRUE(g.Read(f, &pool));
    ASSERT_EQ(g.GetNumValues(), 2);
    EXPECT_EQ(g.GetValue(1), eColor(255, 200, 100, 50));
    EXPECT_EQ(g.Evaluate(1.0f), eColor(255, 100, 50, 25));
    EXPECT_EQ(g.Evaluate(5.0f), eColor(255, 200, 100, 50));
}

}  // namespace
