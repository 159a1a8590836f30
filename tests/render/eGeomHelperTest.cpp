// Debug shapes: independent queued copies, the queue's growth, each kind's lines
// and triangles, concurrent adds, and the frame end that draws and empties the
// queue (its chunks are refused on this platform, so nothing reaches the screen).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "math/mVec.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eGeomHelper.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/RecordedVertices.h"

namespace {

using Vertex = fixture::RecordedShapeVertex;
using Recorder = fixture::VertexRecorder;

// Each test starts from an empty queue and leaves one.
class eGeomHelperTest : public ::testing::Test {
protected:
    // The queue is static and outlives a test, so a shape left over from another test would upset
    // the counts and capacities expected here. Draining on both sides keeps the tests independent
    // of the order they run in.
    void SetUp() override { Drain(); }
    void TearDown() override { Drain(); }
    // Uses DrawQueue for its side effect of emptying the queue. It is called outside a frame and
    // with a null camera, so both must remain acceptable to it.
    static void Drain() {
        eDrawContext dc;
        eGeomHelper::DrawQueue(dc, nullptr);
    }
};

eTriangleListHelper::eTriangle Tri(const mVec3& a, const mVec3& b, const mVec3& c, unsigned int color) {
    // The empty braces zero whatever members are not assigned below.
    eTriangleListHelper::eTriangle t{};
    t.points[0] = a;
    t.points[1] = b;
    t.points[2] = c;
    t.color = color;
    return t;
}

float Length(const mVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST_F(eGeomHelperTest, TwoAddsQueueIndependentCopiesThatOutliveTheCallersShape) {
    {
        eTriangleListHelper shape(mOCS::Identity(), 0xFF0000FFu, 0);
        shape.AddTriangle(Tri(mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(0, 1, 0), 0x11223344u));
        shape.Add();
        // The same shape grows after its first Add, so the second copy holds both triangles and
        // emits 6 vertices, while the first must stay at 3. A queue that shared the caller's
        // triangle array would show 6 for both.
        shape.AddTriangle(Tri(mVec3(0, 0, 5), mVec3(1, 0, 5), mVec3(0, 1, 5), 0x55667788u));
        shape.Add();
    }
    ASSERT_EQ(eGeomHelper::GetNumQueued(), 2);
    const eGeomHelper* first = eGeomHelper::GetQueued(0);
    const eGeomHelper* second = eGeomHelper::GetQueued(1);
    ASSERT_NE(first, second);
    Recorder a, b;
    // The downcasts hold because this test queues nothing but triangle lists, after SetUp has
    // emptied the queue. By now the caller's shape has gone out of scope, so the copies must own
    // their triangles.
    static_cast<const eTriangleListHelper*>(first)->Emit(a);
    static_cast<const eTriangleListHelper*>(second)->Emit(b);
    ASSERT_EQ(a.v.size(), 3u);
    ASSERT_EQ(b.v.size(), 6u);
    EXPECT_EQ(a.v[1].p, mVec3(1, 0, 0));
    EXPECT_EQ(a.v[1].color, 0x11223344u);
    EXPECT_EQ(b.v[5].p, mVec3(0, 1, 5));
    EXPECT_EQ(b.v[5].color, 0x55667788u);
    // The shape's own colour is separate from those of its triangles: the vertices above carry the
    // triangle colours, while GetColor still gives the one passed to the constructor.
    EXPECT_EQ(first->GetColor(), 0xFF0000FFu);
}

TEST_F(eGeomHelperTest, TheQueueGrowsByHalfOfTheCountRoundedToFour) {
    const eBoxHelper box(mOCS::Identity(), 0, 0, mBox(mVec3(0, 0, 0), mVec3(1, 1, 1)));
    // n adds -> capacity: (n + 3) rounded down to a multiple of 4, plus half of that.
    const std::pair<int, int> steps[] = {{1, 6}, {6, 6}, {7, 12}, {12, 12}, {13, 24}};
    // The count carries on from one step to the next. The first add gives 4 + 2 = 6, the seventh 8
    // + 4 = 12 and the thirteenth 16 + 8 = 24. Counts 6 and 12 fill the array exactly and must not
    // grow it yet, although the formula applied to 6 would already give 12.
    int added = 0;
    for (const auto& [count, capacity] : steps) {
        while (added < count) {
            box.Add();
            ++added;
        }
        EXPECT_EQ(eGeomHelper::GetNumQueued(), count);
        EXPECT_EQ(eGeomHelper::GetQueueCapacity(), capacity) << count << " shapes";
    }
}

struct RayCase {
    const char* name;
    mVec3 start, dir;
    // A negative length stands for an unbounded ray, which is drawn 1,000,000 units long. The two
    // lengths are kept apart so that a case can state both.
    float length;
    float drawn;  // the line's length
};

class eRayHelperLines : public ::testing::TestWithParam<RayCase> {};

TEST_P(eRayHelperLines, EmitTheShaftAndAFourLineArrowHeadInTheEndColour) {
    const RayCase& c = GetParam();
    mRay ray;
    ray.start = c.start;
    ray.dir = c.dir;
    ray.length = c.length;
    const eRayHelper shape(mOCS::Identity(), 0xAAAAAAAAu, 0, ray, 0xBBBBBBBBu);
    Recorder r;
    shape.Emit(r);
    // Two vertices for the shaft and two for each of the four barbs.
    ASSERT_EQ(r.v.size(), 10u);
    const mVec3 end = c.start + c.dir * c.drawn;
    EXPECT_EQ(r.v[0].p, c.start);
    EXPECT_EQ(r.v[0].color, 0xAAAAAAAAu);
    // The tolerance grows with the length, because neighbouring floats near 1,000,000 are already
    // 0.0625 apart. A fixed small tolerance would suit the ray of length 10 and fail the long one.
    EXPECT_TRUE(r.v[1].p.ApproxEqual(end, c.drawn * 1e-6f));
    EXPECT_NEAR(Length(r.v[1].p - r.v[0].p), c.drawn, c.drawn * 1e-6f);
    // The arrow head scales with the drawn length: 1 for the ray of 10 and 100,000 for the
    // unbounded one.
    const float a = 0.1f * c.drawn;
    const float tol = a * 1e-5f;
    mVec3 offs[4];
    for (int i = 0; i < 4; ++i) {
        const Vertex& from = r.v[2 + 2 * i];
        const Vertex& to = r.v[3 + 2 * i];
        EXPECT_EQ(from.color, 0xBBBBBBBBu) << i;
        EXPECT_EQ(to.color, 0xBBBBBBBBu) << i;
        EXPECT_EQ(to.p, r.v[1].p) << i;
        // Each barb starts a back along the shaft and a/2 off it, square to it.
        const mVec3 barb = from.p - to.p;
        // As the direction has unit length, the dot product is the signed distance along the
        // shaft, negative because the barb starts behind the tip. Taking that part away leaves the
        // sideways offset, whose length must be half of a.
        const float along = barb.Dot(c.dir);
        EXPECT_NEAR(along, -a, tol) << i;
        offs[i] = barb - c.dir * along;
        EXPECT_NEAR(Length(offs[i]), 0.5f * a, tol) << i;
    }
    // Up and down, then right and left: two opposite pairs square to each other.
    EXPECT_TRUE((offs[0] + offs[1]).ApproxEqual(mVec3(0, 0, 0), tol));
    EXPECT_TRUE((offs[2] + offs[3]).ApproxEqual(mVec3(0, 0, 0), tol));
    // The product of two offsets is of the order of a squared, so the tolerance is multiplied by a
    // once more.
    EXPECT_NEAR(offs[0].Dot(offs[2]), 0.0f, a * tol);
}

// The case names become part of the test names, so they have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rays, eRayHelperLines,
    ::testing::Values(RayCase{"Bounded", mVec3(1, 2, 3), mVec3(1, 0, 0), 10.0f, 10.0f},
                      RayCase{"UnboundedIsAMillionLongWithATenthArrow", mVec3(0, 0, 0), mVec3(0, 1, 0), -1.0f,
                              1000000.0f}),
    [](const ::testing::TestParamInfo<RayCase>& i) { return std::string(i.param.name); });

TEST(eRayHelper, TheArrowHeadOfAForwardRayLiesAroundItsUpAndRightAxes) {
    // Along +Y the basis keeps world up (+Z) and right (+X): the barbs start at
    // y = 9 and 0.5 off along those axes.
    mRay ray;
    ray.start.Set(0, 0, 0);
    ray.dir.Set(0, 1, 0);
    ray.length = 10.0f;
    const eRayHelper shape(mOCS::Identity(), 1, 0, ray, 2);
    Recorder r;
    shape.Emit(r);
    ASSERT_EQ(r.v.size(), 10u);
    // The order is part of the check: up, down, right, left. The parameterised test accepts any
    // two square pairs around the shaft, whereas this one fixes which axes they lie on.
    const mVec3 want[4] = {mVec3(0, 9, 0.5f), mVec3(0, 9, -0.5f), mVec3(0.5f, 9, 0), mVec3(-0.5f, 9, 0)};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(r.v[2 + 2 * i].p.ApproxEqual(want[i], 1e-5f)) << i;
}

TEST(eBoxHelper, TheWireframeIsTheTwelveDistinctEdgesOfTheBox) {
    const mBox box(mVec3(-1, -2, -3), mVec3(1, 2, 3));
    const eBoxHelper shape(mOCS::Identity(), 0x12345678u, eGeomHelper::kWireframe, box);
    Recorder r;
    shape.Emit(r);
    ASSERT_EQ(r.v.size(), 24u);
    std::set<std::pair<std::vector<float>, std::vector<float>>> edges;
    int perAxis[3] = {};
    for (size_t i = 0; i < 24; i += 2) {
        const mVec3 a = r.v[i].p, b = r.v[i + 1].p;
        EXPECT_EQ(r.v[i].color, 0x12345678u);
        for (const mVec3& p : {a, b})
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(p[k] == box.min[k] || p[k] == box.max[k]);
        // An edge joins corners that differ on exactly one axis.
        int differ = 0, axis = -1;
        for (int k = 0; k < 3; ++k)
            if (a[k] != b[k]) ++differ, axis = k;
        // Must stop the test when it fails: for a line with two equal ends, axis would still be -1
        // and index outside perAxis.
        ASSERT_EQ(differ, 1) << i;
        ++perAxis[axis];
        std::vector<float> pa{a.x, a.y, a.z}, pb{b.x, b.y, b.z};
        // Sorting the two ends gives an edge the same key whichever way it is drawn. An edge
        // emitted twice then collapses into one entry, and the set ends up with fewer than 12.
        if (pb < pa) std::swap(pa, pb);
        edges.insert({pa, pb});
    }
    EXPECT_EQ(edges.size(), 12u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(perAxis[k], 4) << k;
}

TEST(eBoxHelper, SolidBoxIsTwelveOutwardTrianglesCoveringItsSurface) {
    const mBox box(mVec3(0, 0, 0), mVec3(1, 2, 4));
    const eBoxHelper shape(mOCS::Identity(), 7, 0, box);
    Recorder r;
    shape.Emit(r);
    ASSERT_EQ(r.v.size(), 36u);
    const mVec3 centre(0.5f, 1, 2);
    float area = 0.0f;
    for (size_t i = 0; i < 36; i += 3) {
        mVec3 n;
        // The cross product of two sides points where the winding faces and is as long as twice
        // the triangle's area, hence the half in the sum.
        n.Cross(r.v[i + 1].p - r.v[i].p, r.v[i + 2].p - r.v[i].p);
        area += 0.5f * Length(n);
        const mVec3 mid = (r.v[i].p + r.v[i + 1].p + r.v[i + 2].p) * (1.0f / 3.0f);
        // The centre lies behind every face of the box, so an outward normal has a positive
        // product with the vector from the centre to the triangle. On the face z = 4, that vector
        // has a z of 4 - 2 = 2. Just the sign counts, so the normal is not normalised.
        EXPECT_GT(n.Dot(mid - centre), 0.0f) << "triangle " << i / 3 << " faces inward";
        EXPECT_EQ(r.v[i].color, 7u);
    }
    // 2 (1x2 + 1x4 + 2x4) = 28.
    EXPECT_FLOAT_EQ(area, 28.0f);
}

// Two threads adding at once lose no shape (run under ThreadSanitizer too).
TEST_F(eGeomHelperTest, ConcurrentAddsFromTwoThreadsLoseNone) {
    constexpr int kEach = 10000;
    auto add = [](unsigned int color) {
        // Each thread builds its own box, which leaves the queue as the one thing they share. The
        // colour marks which thread a queued shape came from.
        const eBoxHelper box(mOCS::Identity(), color, 0, mBox(mVec3(0, 0, 0), mVec3(1, 1, 1)));
        for (int i = 0; i < kEach; ++i) box.Add();
    };
    std::thread a(add, 1u), b(add, 2u);
    // Both threads must have finished before the queue is counted and walked.
    a.join();
    b.join();
    ASSERT_EQ(eGeomHelper::GetNumQueued(), 2 * kEach);
    int ones = 0;
    for (int i = 0; i < 2 * kEach; ++i) ones += eGeomHelper::GetQueued(i)->GetColor() == 1u;
    EXPECT_EQ(ones, kEach);
}

class eGeomHelperFrame : public eGeomHelperTest {
protected:
    void SetUp() override {
        // The order matters: the queue is emptied first, the display list size is set before the
        // frames start, and the first take throws away what starting the frames may have recorded.
        eGeomHelperTest::SetUp();
        m_config.nDynamicDisplayListSize = 64 * 1024;
        ASSERT_TRUE(fixture::StartFrames(&m_frontEnd));
        host::SetGXPrimitiveCapture(true);
        host::TakeGXPrimitives();
    }
    void TearDown() override {
        host::SetGXPrimitiveCapture(false);
        fixture::StopFrames(m_frontEnd);
        eGeomHelperTest::TearDown();
    }
    eConfigBase m_config{nullptr};
    eVideoPlatform::eFrontEnd m_frontEnd;
};

TEST_F(eGeomHelperFrame, EndFrameDrawsNothingHereAndLeavesTheQueueEmpty) {
    eDrawContext dc;
    ASSERT_TRUE(dc.BeginFrame());
    // These shapes are temporaries that are gone at the end of their statements, so EndFrame can
    // draw nothing but the queue's own copies.
    eBoxHelper(mOCS::Identity(), 1, eGeomHelper::kWireframe, mBox(mVec3(0, 0, 0), mVec3(1, 1, 1))).Add();
    eBoxHelper(mOCS::Identity(), 1, eGeomHelper::kWideTriangles, mBox(mVec3(0, 0, 0), mVec3(1, 1, 1))).Add();
    mRay ray;
    ray.start.Set(0, 0, 0);
    ray.dir.Set(1, 0, 0);
    ray.length = 2.0f;
    eRayHelper(mOCS::Identity(), 1, 0, ray, 2).Add();
    eTriangleListHelper list(mOCS::Identity(), 1, 0);
    list.AddTriangle(Tri(mVec3(0, 0, 0), mVec3(1, 0, 0), mVec3(0, 0, 1), 3));
    list.Add();
    ASSERT_EQ(eGeomHelper::GetNumQueued(), 4);
    dc.EndFrame();
    EXPECT_EQ(eGeomHelper::GetNumQueued(), 0);
    // A capacity of 0 shows that the array itself is given up, not just the count reset. The next
    // add starts growing from nothing again.
    EXPECT_EQ(eGeomHelper::GetQueueCapacity(), 0);
    // Position-and-colour chunks are refused by this platform's vertex chunk.
    for (const host::GXDecodedPrimitive& p : host::TakeGXPrimitives()) {
        // Other primitives may legitimately appear in a frame, so the test rules out lines and
        // triangles instead of expecting an empty capture.
        EXPECT_NE(p.primitive, GX_LINES);
        EXPECT_NE(p.primitive, GX_TRIANGLES);
    }
}

}  // namespace
