// Drawing by the graphics-library stand-in, checked pixel by pixel against answers
// worked out by hand: coverage, culling, scissor, lines, blending, depth, the alpha
// test, fog, lighting, combiner arithmetic, refused geometry and drawing threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "sdk/cache.h"
#include "sdk/gx/bands.h"
#include "sdk/gx/efb.h"
#include "sdk/gx/pipeline.h"
#include "tests/sdk/GXDrawFixture.h"
#include "tools/lib/TextureEncoder.h"

namespace {

using GXDrawTest = fixture::GXDraw;

using fixture::kBlack;
using fixture::kWhite;

TEST_F(GXDrawTest, AFullScreenQuadFillsExactly640By480) {
    Quad(0, 0, 640, 480, 0.5f, kWhite);
    int inside = 0, outside = 0;
    for (u32 y = 0; y < GX_MAX_EFB_HEIGHT; ++y)
        for (u32 x = 0; x < GX_MAX_EFB_WIDTH; ++x) (At(x, y).r == 255 ? inside : outside) += 1;
    EXPECT_EQ(inside, 640 * 480);
    EXPECT_EQ(At(639, 479).r, 255);
    EXPECT_EQ(At(0, 480).r, 0);
}

TEST_F(GXDrawTest, EdgesSharedByTrianglesAreCoveredOnce) {
    // Additive: a pixel drawn twice would read 200, one missed 0.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
    const GXColor c = {100, 100, 100, 255};
    // A fan of six triangles around (100.3, 80.7), with slanted and straight edges.
    const float cx = 100.3f, cy = 80.7f;
    const float ring[7][2] = {{40, 30}, {160.5f, 30}, {170, 80.7f}, {150.2f, 140.9f}, {60, 150}, {40, 80.7f}, {40, 30}};
    GXBegin(GX_TRIANGLEFAN, GX_VTXFMT0, 8);
    Vertex(cx, cy, 0, c);
    for (const auto& p : ring) Vertex(p[0], p[1], 0, c);
    GXEnd();
    int hundred = 0;
    for (u32 y = 0; y < 200; ++y)
        for (u32 x = 0; x < 200; ++x) {
            const u8 v = At(x, y).r;
            ASSERT_TRUE(v == 0 || v == 100) << x << ", " << y << ": " << int(v);
            hundred += v == 100;
        }
    // Inside the ring's outline: well inside pixels are all drawn.
    EXPECT_EQ(At(100, 80).r, 100);
    EXPECT_EQ(At(41, 31).r, 100);
    EXPECT_GT(hundred, 10000);
}

// Edges through pixel centres: a centre on the top or left edge is in, one on the
// bottom or right edge is out. The quad's centres run from (20.5, 10.5) to (40.5, 20.5).
TEST_F(GXDrawTest, CentresOnTheTopAndLeftEdgesAreInOnTheBottomAndRightOut) {
    Quad(20.5f, 10.5f, 40.5f, 20.5f, 0, kWhite);
    int drawn = 0;
    for (u32 y = 0; y < 40; ++y)
        for (u32 x = 0; x < 60; ++x) {
            const bool in = x >= 20 && x <= 39 && y >= 10 && y <= 19;
            EXPECT_EQ(At(x, y).r, in ? 255 : 0) << x << ", " << y;
            drawn += At(x, y).r == 255;
        }
    EXPECT_EQ(drawn, 20 * 10);
}

// Many random triangles, counted pixel by pixel against the rule itself worked out
// here in sixteenths of a pixel: a pixel is covered when its centre is inside all
// three edges, or on an edge whose inside lies to its right or, for a level edge,
// below it. Tiny, small and large triangles, slivers, level and upright edges and
// corners on pixel centres, in both windings, part off screen, one draw of them
// under a scissor; drawn alone and by four drawing threads.
TEST_F(GXDrawTest, RandomTrianglesCoverExactlyThePixelsWhoseCentresTheyHold) {
    struct Tri {
        long long x[3], y[3];  // sixteenths of a pixel
    };
    struct Group {
        std::vector<Tri> tris;
        int scissor[4];  // x0, y0, x1, y1 (exclusive)
    };
    std::mt19937 rng(0x5EED17u);
    auto pick = [&](long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(rng); };
    // A corner: often on a pixel centre or a pixel's corner, else anywhere on the grid.
    auto corner = [&](long long lo, long long hi) {
        const long long v = pick(lo, hi);
        switch (pick(0, 3)) {
            case 0: return v / 16 * 16 + 8;
            case 1: return v / 16 * 16;
            default: return v;
        }
    };
    auto triangle = [&](long long size) {
        Tri t;
        t.x[0] = corner(-40 * 16, 680 * 16), t.y[0] = corner(-40 * 16, 520 * 16);
        for (int k = 1; k < 3; ++k) {
            t.x[k] = t.x[0] + corner(-size, size);
            t.y[k] = t.y[0] + corner(-size, size);
        }
        // Level and upright edges.
        const long long shape = pick(0, 5);
        if (shape == 0) t.y[1] = t.y[0];
        if (shape == 1) t.x[2] = t.x[1];
        if (shape == 2) t.y[2] = t.y[1], t.x[1] = t.x[0];
        // A sliver: the third corner close to the line through the other two.
        if (shape == 3) t.x[2] = (t.x[0] + t.x[1]) / 2 + pick(-3, 3), t.y[2] = (t.y[0] + t.y[1]) / 2 + pick(-3, 3);
        return t;
    };
    std::vector<Group> groups;
    auto add = [&](int count, long long size, std::initializer_list<int> scissor) {
        Group g;
        std::copy(scissor.begin(), scissor.end(), g.scissor);
        for (int i = 0; i < count; ++i) g.tris.push_back(triangle(size));
        groups.push_back(g);
    };
    add(400, 4 * 16, {0, 0, 640, 480});     // tiny: the batches small triangles share
    add(300, 14 * 16, {0, 0, 640, 480});    // small
    add(120, 60 * 16, {0, 0, 640, 480});    // medium
    add(20, 500 * 16, {0, 0, 640, 480});    // large, many rows of whole quads
    add(150, 40 * 16, {13, 7, 601, 452});   // under a scissor with odd ends
    add(60, 200 * 16, {0, 0, 640, 480});    // long slivers and wide spans
    add(600, 6 * 16, {13, 7, 601, 451});    // tiny ones cut by a scissor ending on odd rows and columns

    // The rule: inside an edge when the centre is on its inner side, or on it and
    // the inner side is to the right (or, the edge level, below).
    std::vector<int> want(640 * 480, 0);
    for (const Group& g : groups)
        for (const Tri& t : g.tris) {
            const long long area = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
            if (area == 0) continue;
            // Pixels whose centres can be inside: those of the corners' box.
            const long long bx0 = std::min({t.x[0], t.x[1], t.x[2]}) / 16 - 1, bx1 = std::max({t.x[0], t.x[1], t.x[2]}) / 16 + 1;
            const long long by0 = std::min({t.y[0], t.y[1], t.y[2]}) / 16 - 1, by1 = std::max({t.y[0], t.y[1], t.y[2]}) / 16 + 1;
            const int x0 = static_cast<int>(std::max<long long>(g.scissor[0], bx0));
            const int x1 = static_cast<int>(std::min<long long>(g.scissor[2], bx1 + 1));
            const int y0 = static_cast<int>(std::max<long long>(g.scissor[1], by0));
            const int y1 = static_cast<int>(std::min<long long>(g.scissor[3], by1 + 1));
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const long long cx = 16 * x + 8, cy = 16 * y + 8;
                    bool in = true;
                    for (int e = 0; e < 3 && in; ++e) {
                        const int f = (e + 1) % 3, o = (e + 2) % 3;
                        const long long ex = t.x[f] - t.x[e], ey = t.y[f] - t.y[e];
                        // The normal (-ey, ex) or its opposite, whichever points at the third corner.
                        long long nx = -ey, ny = ex;
                        if (nx * (t.x[o] - t.x[e]) + ny * (t.y[o] - t.y[e]) < 0) nx = -nx, ny = -ny;
                        const long long side = nx * (cx - t.x[e]) + ny * (cy - t.y[e]);
                        in = side > 0 || (side == 0 && (nx > 0 || (nx == 0 && ny > 0)));
                    }
                    want[y * 640 + x] += in;
                }
        }
    ASSERT_LE(*std::max_element(want.begin(), want.end()), 255);
    ASSERT_GT(std::count_if(want.begin(), want.end(), [](int n) { return n > 1; }), 10000);

    // Each triangle adds one to the pixels it covers.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
    const GXColor one = {1, 1, 1, 255};
    gxsw::SetDrawThreadsFollowLoad(false);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        gxsw::SetDrawThreads(threads);
        Fill(kBlack);
        for (const Group& g : groups) {
            GXSetScissor(static_cast<u32>(g.scissor[0]), static_cast<u32>(g.scissor[1]),
                         static_cast<u32>(g.scissor[2] - g.scissor[0]), static_cast<u32>(g.scissor[3] - g.scissor[1]));
            GXBegin(GX_TRIANGLES, GX_VTXFMT0, static_cast<u16>(3 * g.tris.size()));
            for (const Tri& t : g.tris)
                for (int k = 0; k < 3; ++k)
                    Vertex(static_cast<float>(t.x[k]) / 16, static_cast<float>(t.y[k]) / 16, 0.5f, one);
            GXEnd();
        }
        GXSetScissor(0, 0, 640, 480);
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const int got = At(static_cast<u32>(x), static_cast<u32>(y)).r;
                if (got == want[y * 640 + x]) continue;
                if (++wrong <= 10) ADD_FAILURE() << x << ", " << y << ": " << got << " for " << want[y * 640 + x];
            }
        EXPECT_EQ(wrong, 0);
    }
    gxsw::SetDrawThreads(1);
    gxsw::SetDrawThreadsFollowLoad(true);
}

// Large quads of every shape, each drawn as its triangles (a, b, c) and (a, c, d),
// counted pixel by pixel against the coverage rule worked out here: rectangles at
// any sixteenth, slanted convex quads, arrowheads whose lower rows meet both
// triangles with a gap between them, and quads whose second triangle turns the
// other way, over the first; in both windings, drawn alone and by four threads.
TEST_F(GXDrawTest, LargeQuadsCoverEachPixelOnceForEachOfTheirTrianglesHoldingItsCentre) {
    struct Corners {
        long long x[4], y[4];  // sixteenths of a pixel
    };
    std::mt19937 rng(0xC0AD5u);
    auto pick = [&](long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(rng); };
    std::vector<Corners> quads;
    for (int i = 0; i < 160; ++i) {
        const long long cx = pick(-20 * 16, 660 * 16), cy = pick(-20 * 16, 500 * 16);
        const long long w = pick(30 * 16, 200 * 16), h = pick(30 * 16, 160 * 16);
        Corners q;
        switch (i % 4) {
            case 0:  // a rectangle
                q = {{cx, cx + w, cx + w, cx}, {cy, cy, cy + h, cy + h}};
                break;
            case 1:  // convex, each corner moved in a little
                q = {{cx + pick(0, w / 4), cx + w - pick(0, w / 4), cx + w - pick(0, w / 4), cx + pick(0, w / 4)},
                     {cy + pick(0, h / 4), cy + pick(0, h / 4), cy + h - pick(0, h / 4), cy + h - pick(0, h / 4)}};
                break;
            case 2:  // an arrowhead: tip a, notch c, wings b and d below the notch
                q = {{cx, cx + w / 2, cx + pick(-w / 8, w / 8), cx - w / 2},
                     {cy, cy + h, cy + h / 2 + pick(-h / 8, h / 8), cy + h - pick(0, h / 4)}};
                break;
            default:  // d on b's side of the diagonal
                q = {{cx, cx + w, cx + w, cx + w / 2 + pick(0, w / 4)}, {cy, cy, cy + h, cy + pick(h / 8, h / 4)}};
                break;
        }
        if (pick(0, 1)) std::swap(q.x[1], q.x[3]), std::swap(q.y[1], q.y[3]);
        quads.push_back(q);
    }

    // The rule: a centre is in a triangle when it is on the inner side of all three
    // edges, or on an edge whose inner side lies to its right or, the edge level, below.
    auto covers = [](const long long* x, const long long* y, long long cx, long long cy) {
        for (int e = 0; e < 3; ++e) {
            const int f = (e + 1) % 3, o = (e + 2) % 3;
            long long nx = -(y[f] - y[e]), ny = x[f] - x[e];
            if (nx * (x[o] - x[e]) + ny * (y[o] - y[e]) < 0) nx = -nx, ny = -ny;
            const long long side = nx * (cx - x[e]) + ny * (cy - y[e]);
            if (!(side > 0 || (side == 0 && (nx > 0 || (nx == 0 && ny > 0))))) return false;
        }
        return true;
    };
    std::vector<int> want(640 * 480, 0);
    for (const Corners& q : quads)
        for (const auto& k : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            const long long x[3] = {q.x[k[0]], q.x[k[1]], q.x[k[2]]}, y[3] = {q.y[k[0]], q.y[k[1]], q.y[k[2]]};
            if ((x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]) == 0) continue;
            // Pixels whose centres can be inside: those of the corners' box, on screen.
            const int x0 = static_cast<int>(std::max<long long>(0, std::min({x[0], x[1], x[2]}) / 16 - 1));
            const int x1 = static_cast<int>(std::min<long long>(640, std::max({x[0], x[1], x[2]}) / 16 + 2));
            const int y0 = static_cast<int>(std::max<long long>(0, std::min({y[0], y[1], y[2]}) / 16 - 1));
            const int y1 = static_cast<int>(std::min<long long>(480, std::max({y[0], y[1], y[2]}) / 16 + 2));
            for (int py = y0; py < y1; ++py)
                for (int px = x0; px < x1; ++px) want[py * 640 + px] += covers(x, y, 16 * px + 8, 16 * py + 8);
        }
    ASSERT_LE(*std::max_element(want.begin(), want.end()), 255);

    // Each triangle adds one to the pixels it covers.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
    const GXColor one = {1, 1, 1, 255};
    gxsw::SetDrawThreadsFollowLoad(false);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        gxsw::SetDrawThreads(threads);
        Fill(kBlack);
        for (const Corners& q : quads) {
            GXBegin(GX_QUADS, GX_VTXFMT0, 4);
            for (int k = 0; k < 4; ++k)
                Vertex(static_cast<float>(q.x[k]) / 16, static_cast<float>(q.y[k]) / 16, 0.5f, one);
            GXEnd();
        }
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const int got = At(static_cast<u32>(x), static_cast<u32>(y)).r;
                if (got == want[y * 640 + x]) continue;
                if (++wrong <= 10) ADD_FAILURE() << x << ", " << y << ": " << got << " for " << want[y * 640 + x];
            }
        EXPECT_EQ(wrong, 0);
    }
    gxsw::SetDrawThreads(1);
    gxsw::SetDrawThreadsFollowLoad(true);
}

// A vertex snaps to the nearest sixteenth of a pixel, a half sixteenth away from
// zero. The viewport is two pixels wide and high at the origin, so that a clip
// position p lands exactly on pixel p + 1 across (and 1 - p down).
TEST(GXProject, VerticesSnapToTheNearestSixteenthWithHalvesAwayFromZero) {
    struct Case {
        float pixel;      // across and down
        long long snapped;  // in sixteenths
    } const cases[] = {
        {10.03125f, 161},    // 160.5 sixteenths
        {10.09375f, 162},    // 161.5
        {0.03125f, 1},       // 0.5
        {-0.03125f, -1},     // -0.5
        {-10.03125f, -161},  // -160.5
        {10.0312f, 160},     // just below a half
        {-10.0313f, -161},   // just past one
        {5.0f, 80},
        {-3.25f, -52},
        {4000.96875f, 64016},  // 64015.5
    };
    gxsw::DrawSetup s{};
    const float viewport[6] = {0, 0, 2, 2, 0, 1};
    std::copy(viewport, viewport + 6, s.viewport);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixel);
        gxsw::ClipVertex v{};
        v.pos[0] = c.pixel - 1.0f;
        v.pos[1] = 1.0f - c.pixel;
        v.pos[2] = -0.5f;
        v.pos[3] = 1.0f;
        gxsw::ScreenVertex out;
        ASSERT_TRUE(gxsw::Project(s, v, out));
        EXPECT_EQ(out.X, c.snapped);
        EXPECT_EQ(out.Y, c.snapped);
    }
}

// The row of centres on a horizontal edge shared by two triangles takes the colour of
// the one below it (whose top edge it is), in either drawing order.
TEST_F(GXDrawTest, AHorizontalSharedEdgeBelongsToTheTriangleBelow) {
    const GXColor above = {200, 0, 0, 255}, below = {0, 0, 200, 255};
    auto upper = [&] {
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
        Vertex(40, 20.5f, 0, above);
        Vertex(60, 30.5f, 0, above);
        Vertex(20, 30.5f, 0, above);
        GXEnd();
    };
    auto lower = [&] {
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
        Vertex(20, 30.5f, 0, below);
        Vertex(60, 30.5f, 0, below);
        Vertex(40, 40.5f, 0, below);
        GXEnd();
    };
    for (int upperFirst = 0; upperFirst < 2; ++upperFirst) {
        Fill(kBlack);
        if (upperFirst) {
            upper();
            lower();
        } else {
            lower();
            upper();
        }
        for (u32 x = 21; x <= 58; ++x) {
            EXPECT_EQ(At(x, 30).b, 200) << x << " upper first " << upperFirst;
            EXPECT_EQ(At(x, 30).r, 0) << x << " upper first " << upperFirst;
        }
        EXPECT_EQ(At(40, 29).r, 200);
        EXPECT_EQ(At(40, 31).b, 200);
    }
}

TEST_F(GXDrawTest, CullingDropsTheFacesAskedFor) {
    struct Case {
        GXCullMode mode;
        bool clockwiseDrawn, anticlockwiseDrawn;
    } cases[] = {
        {GX_CULL_NONE, true, true},
        {GX_CULL_BACK, true, false},
        {GX_CULL_FRONT, false, true},
        {GX_CULL_ALL, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Fill(kBlack);
        GXSetCullMode(c.mode);
        Quad(0, 0, 10, 10, 0, kWhite);    // clockwise on screen
        Quad(30, 0, 20, 10, 0, kWhite);   // mirrored: anticlockwise
        EXPECT_EQ(At(5, 5).r == 255, c.clockwiseDrawn);
        EXPECT_EQ(At(25, 5).r == 255, c.anticlockwiseDrawn);
    }
}

TEST_F(GXDrawTest, TheScissorAndItsBoxOffsetStopPixels) {
    GXSetScissor(10, 20, 30, 40);
    Quad(0, 0, 640, 480, 0, kWhite);
    EXPECT_EQ(At(10, 20).r, 255);
    EXPECT_EQ(At(39, 59).r, 255);
    EXPECT_EQ(At(9, 20).r, 0);
    EXPECT_EQ(At(40, 20).r, 0);
    EXPECT_EQ(At(10, 19).r, 0);
    EXPECT_EQ(At(10, 60).r, 0);

    // The offset moves what the box lets through in the frame buffer: screen (x, y)
    // lands at (x - 4, y - 2).
    Fill(kBlack);
    GXSetScissorBoxOffset(4, 2);
    Quad(0, 0, 640, 480, 0, kWhite);
    EXPECT_EQ(At(6, 18).r, 255);
    EXPECT_EQ(At(35, 57).r, 255);
    EXPECT_EQ(At(5, 18).r, 0);
    EXPECT_EQ(At(36, 57).r, 0);
}

TEST_F(GXDrawTest, LinesAreOnePixelWide) {
    GXBegin(GX_LINES, GX_VTXFMT0, 4);
    Vertex(10.5f, 20.5f, 0, kWhite);  // along row 20, columns 10 to 29
    Vertex(30.5f, 20.5f, 0, kWhite);
    Vertex(100, 100, 0, kWhite);      // diagonal: (100, 100) to (109, 109)
    Vertex(110, 110, 0, kWhite);
    GXEnd();
    for (u32 x = 0; x < 40; ++x) {
        EXPECT_EQ(At(x, 20).r, x >= 10 && x < 30 ? 255 : 0) << x;
        EXPECT_EQ(At(x, 19).r, 0) << x;
        EXPECT_EQ(At(x, 21).r, 0) << x;
    }
    int lit = 0;
    for (u32 y = 95; y < 115; ++y)
        for (u32 x = 95; x < 115; ++x) lit += At(x, y).r == 255;
    EXPECT_EQ(lit, 10);
    for (u32 i = 100; i < 110; ++i) EXPECT_EQ(At(i, i).r, 255) << i;
}

// Background (100, 150, 200), source (200, 100, 50) with alpha 128 = 0.502.
struct BlendCase {
    GXBlendMode type;
    GXBlendFactor src, dst;
    GXColor want;
};
const BlendCase kBlendCases[] = {
    // Opaque: the source.
    {GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, {200, 100, 50, 255}},
    // Alpha blend: 200 x 0.502 + 100 x 0.498 = 150.2; 100 x .502 + 150 x .498 = 124.9; 50 x .502 + 200 x .498 = 124.7.
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, {150, 125, 125, 255}},
    // Additive by alpha: 100 + 100.4, 150 + 50.2, 200 + 25.1.
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, {200, 200, 225, 255}},
    // Subtractive: destination minus source, the factors unused.
    {GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_SRCALPHA, {0, 50, 150, 255}},
};

TEST_F(GXDrawTest, BlendModesOfTheRenderStateGiveTheirFormulas) {
    for (const BlendCase& c : kBlendCases) {
        SCOPED_TRACE(c.type * 10 + c.dst);
        Fill({100, 150, 200, 255});
        GXSetBlendMode(c.type, c.src, c.dst, GX_LO_COPY);
        Quad(0, 0, 8, 8, 0, {200, 100, 50, 128});
        ExpectNear(At(4, 4), c.want, 1);
        ExpectNear(At(10, 4), {100, 150, 200, 255}, 0);
    }
}

TEST_F(GXDrawTest, AlphaBlendInRGBA6KeepsSixBitsAChannel) {
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    Fill({100, 150, 200, 255});
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    Quad(0, 0, 8, 8, 0, {200, 100, 50, 128});
    ExpectNear(At(4, 4), {150, 125, 125, 255}, 4);
}

// Every pixel blends to x / 255 rounded to the nearest, clamped at 255, wherever it
// sits in a batch: a ramp whose colour and alpha (equal to its red) change across
// it, over a background that changes down it. What each pixel brings is read back
// from the ramp drawn alone, then the background drawn alone, at the same place.
TEST_F(GXDrawTest, EveryPixelOfARampBlendsToTheRoundedFormula) {
    const GXColor left = {0, 40, 250, 0}, right = {255, 220, 5, 255};
    const GXColor top = {30, 250, 100, 255}, bottom = {220, 10, 180, 255};
    const u32 x0 = 3, y0 = 5, w = 37, h = 11;
    auto quad = [&](GXColor a, GXColor b, GXColor c, GXColor d) {
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        Vertex(x0, y0, 0, a);
        Vertex(x0 + w, y0, 0, b);
        Vertex(x0 + w, y0 + h, 0, c);
        Vertex(x0, y0 + h, 0, d);
        GXEnd();
    };
    const struct {
        GXBlendFactor dst;
        const char* name;
    } modes[] = {{GX_BL_INVSRCALPHA, "alpha"}, {GX_BL_ONE, "additive"}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        Fill(kBlack);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        quad(left, right, right, left);
        std::vector<GXColor> source, under;
        for (u32 y = y0; y < y0 + h; ++y)
            for (u32 x = x0; x < x0 + w; ++x) source.push_back(At(x, y));
        quad(top, top, bottom, bottom);
        for (u32 y = y0; y < y0 + h; ++y)
            for (u32 x = x0; x < x0 + w; ++x) under.push_back(At(x, y));
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, m.dst, GX_LO_COPY);
        quad(left, right, right, left);
        size_t i = 0;
        for (u32 y = y0; y < y0 + h; ++y)
            for (u32 x = x0; x < x0 + w; ++x, ++i) {
                const int a = source[i].r;
                const int dw = m.dst == GX_BL_ONE ? 255 : 255 - a;
                auto blend = [&](int s, int d) {
                    const int v = (2 * (s * a + d * dw) + 255) / 510;
                    return v < 255 ? v : 255;
                };
                const GXColor got = At(x, y);
                ASSERT_EQ(got.r, blend(source[i].r, under[i].r)) << x << ", " << y;
                ASSERT_EQ(got.g, blend(source[i].g, under[i].g)) << x << ", " << y;
                ASSERT_EQ(got.b, blend(source[i].b, under[i].b)) << x << ", " << y;
            }
    }
}

// In RGBA6 every channel, alpha too, blends to x / 255 rounded, clamped at 255,
// and keeps its top six bits, wherever the pixel sits in a batch: a flat source
// over a background that changes across and down (read back as the blend reads it).
TEST_F(GXDrawTest, BlendsInRGBA6RoundClampAndKeepSixBitsInEveryChannel) {
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    const struct {
        GXBlendFactor dst;
        GXColor source;
    } cases[] = {
        {GX_BL_INVSRCALPHA, {200, 100, 50, 128}},
        {GX_BL_ONE, {200, 100, 50, 128}},
        // Opaque and additive: most channels pass 255 and clamp.
        {GX_BL_ONE, {255, 30, 220, 255}},
    };
    // Places and sizes whose triangles cover even and odd numbers of 2 x 2 quads.
    const struct {
        u32 x0, y0, w, h;
    } rects[] = {{3, 5, 37, 11}, {2, 4, 9, 9}, {5, 1, 6, 5}};
    auto widen = [](int v) { return (v >> 2) << 2 | (v >> 2) >> 4; };
    for (const auto& r : rects)
        for (const auto& c : cases) {
            SCOPED_TRACE(r.w * 100000 + c.dst * 1000 + c.source.r);
            const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
            const float x1 = static_cast<float>(r.x0 + r.w), y1 = static_cast<float>(r.y0 + r.h);
            Fill(kBlack);
            GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
            GXBegin(GX_QUADS, GX_VTXFMT0, 4);
            Vertex(x0, y0, 0, {30, 250, 100, 20});
            Vertex(x1, y0, 0, {120, 200, 250, 120});
            Vertex(x1, y1, 0, {250, 10, 180, 255});
            Vertex(x0, y1, 0, {0, 90, 0, 200});
            GXEnd();
            std::vector<GXColor> under;
            for (u32 y = r.y0; y < r.y0 + r.h; ++y)
                for (u32 x = r.x0; x < r.x0 + r.w; ++x) under.push_back(At(x, y));
            GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, c.dst, GX_LO_COPY);
            Quad(x0, y0, x1, y1, 0, c.source);
            const int a = c.source.a, dw = c.dst == GX_BL_ONE ? 255 : 255 - a;
            auto blend = [&](int s, int d) {
                const int v = (2 * (s * a + d * dw) + 255) / 510;
                return widen(v < 255 ? v : 255);
            };
            size_t i = 0;
            for (u32 y = r.y0; y < r.y0 + r.h; ++y)
                for (u32 x = r.x0; x < r.x0 + r.w; ++x, ++i) {
                    const GXColor got = At(x, y);
                    ASSERT_EQ(got.r, blend(c.source.r, under[i].r)) << x << ", " << y;
                    ASSERT_EQ(got.g, blend(c.source.g, under[i].g)) << x << ", " << y;
                    ASSERT_EQ(got.b, blend(c.source.b, under[i].b)) << x << ", " << y;
                    ASSERT_EQ(got.a, blend(c.source.a, under[i].a)) << x << ", " << y;
                }
        }
}

// A texture of 4 x 4 texels in GX_REPEAT and nearest sampling, from texels given in rows.
struct NearestTexture {
    alignas(32) u8 image[64];
    GXTexObj obj;
    explicit NearestTexture(const std::vector<texenc::Rgba>& texels) {
        const std::vector<u8> bytes = texenc::EncodeRGBA8(4, 4, texels);
        std::memcpy(image, bytes.data(), sizeof image);
        DCStoreRange(image, sizeof image);
        GXInitTexObj(&obj, image, 4, 4, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
        GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    }
};

// A pixel's four components against the answer worked out for it.
testing::AssertionResult IsColour(const GXColor& got, const int want[4]) {
    if (got.r == want[0] && got.g == want[1] && got.b == want[2] && got.a == want[3])
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " "
                                       << int(got.a) << ", want " << want[0] << " " << want[1] << " " << want[2]
                                       << " " << want[3];
}

// The 4 x 4 pattern the modulating tests sample: every component, alpha too,
// changes across and down.
texenc::Rgba PatternTexel(int x, int y) {
    return {u8(17 + 60 * x), u8(250 - 50 * y), u8(40 * x + 30 * y + 3), u8(255 - 37 * x - 11 * y)};
}
std::vector<texenc::Rgba> PatternTexels() {
    std::vector<texenc::Rgba> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels.push_back(PatternTexel(x, y));
    return texels;
}

// A texture in map 0, read through coordinate 0 from direct coordinates.
void OnMap0(const NearestTexture& texture) {
    GXLoadTexObj(&texture.obj, GX_TEXMAP0);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
}

// The pattern in map 0, one texel a pixel.
struct PatternOnMap0 {
    NearestTexture texture{PatternTexels()};
    PatternOnMap0() { OnMap0(texture); }
};

// A coordinate through a texture matrix: s' = t + 1/2, t' = s + 1/4 turns the
// pattern and moves it, so pixel (i, j) of a quad whose coordinates run 0 to 1
// over its four pixels shows texel (j + 2, i + 1), wrapped. Two quads of one
// primitive, side by side, each show it whole.
TEST_F(GXDrawTest, ATextureMatrixTurnsAndMovesTheCoordinates) {
    const PatternOnMap0 pattern;
    const f32 m[2][4] = {{0, 1, 0, 0.5f}, {1, 0, 0.25f, 0}};
    GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX2x4);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    const u32 lefts[2] = {8, 20}, top = 4;
    GXBegin(GX_QUADS, GX_VTXFMT0, 8);
    for (u32 x : lefts) {
        const float x0 = static_cast<float>(x), y0 = static_cast<float>(top);
        const float corners[4][4] = {{x0, y0, 0, 0}, {x0 + 4, y0, 1, 0}, {x0 + 4, y0 + 4, 1, 1}, {x0, y0 + 4, 0, 1}};
        for (const auto& c : corners) {
            GXPosition3f32(c[0], c[1], 0);
            GXColor4u8(255, 255, 255, 255);
            GXTexCoord2f32(c[2], c[3]);
        }
    }
    GXEnd();
    for (u32 x : lefts)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(testing::Message() << "quad at " << x << ": " << i << ", " << j);
                const texenc::Rgba t = PatternTexel((j + 2) % 4, (i + 1) % 4);
                ExpectNear(At(x + static_cast<u32>(i), top + static_cast<u32>(j)), {t.r, t.g, t.b, 255}, 0);
            }
}

// In RGBA6 a source that changes from pixel to pixel blends each pixel with its own
// colour and alpha: a 4 x 4 texture, one texel a pixel, over a flat background,
// on places where rows of whole quads lie side by side and where they do not.
TEST_F(GXDrawTest, ATextureBlendsInRGBA6PixelByPixel) {
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    auto texel = [](int x, int y) -> texenc::Rgba {
        return {u8(17 + 60 * x), u8(250 - 50 * y), u8(40 * x + 30 * y + 3), u8(255 - 61 * x - 7 * y)};
    };
    std::vector<texenc::Rgba> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels.push_back(texel(x, y));
    NearestTexture texture(texels);
    GXTexObj& obj = texture.obj;
    auto widen = [](int v) { return (v >> 2) << 2 | (v >> 2) >> 4; };
    const GXBlendFactor dsts[] = {GX_BL_INVSRCALPHA, GX_BL_ONE};
    const struct {
        u32 x0, y0, size;
    } squares[] = {{8, 8, 16}, {3, 5, 12}};
    for (const auto& q : squares)
        for (GXBlendFactor dst : dsts) {
            SCOPED_TRACE(testing::Message() << "at " << q.x0 << "," << q.y0 << " dst " << dst);
            Fill({40, 80, 120, 160});
            // What the blend reads back: the six bits of each channel, widened.
            const GXColor under = At(0, 0);
            GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, dst, GX_LO_COPY);
            const float x0 = static_cast<float>(q.x0), y0 = static_cast<float>(q.y0), w = static_cast<float>(q.size);
            DrawTexture(obj, x0, y0, w, w, 0, w / 4);
            for (u32 y = q.y0; y < q.y0 + q.size; ++y)
                for (u32 x = q.x0; x < q.x0 + q.size; ++x) {
                    const texenc::Rgba t = texel((x - q.x0) % 4, (y - q.y0) % 4);
                    const int a = t.a, dw = dst == GX_BL_ONE ? 255 : 255 - a;
                    auto blend = [&](int src, int d) {
                        const int v = (2 * (src * a + d * dw) + 255) / 510;
                        return widen(v < 255 ? v : 255);
                    };
                    const GXColor got = At(x, y);
                    ASSERT_EQ(got.r, blend(t.r, under.r)) << x << ", " << y;
                    ASSERT_EQ(got.g, blend(t.g, under.g)) << x << ", " << y;
                    ASSERT_EQ(got.b, blend(t.b, under.b)) << x << ", " << y;
                    ASSERT_EQ(got.a, blend(t.a, under.a)) << x << ", " << y;
                }
        }
}

// In RGBA6 the destination alpha, when on, is the alpha stored in place of the
// pixel's own, drawn opaque or blended, wherever the quads lie; off, the pixel's
// own is stored. 120, 60, 200 keep 30, 15, 50 and read back as 121, 60, 203; an
// alpha of 200 reads back as 203, a destination alpha of 100 as 101.
TEST_F(GXDrawTest, TheDestinationAlphaIsStoredInPlaceOfThePixelsOwn) {
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    struct Case {
        const char* name;
        bool dstAlpha, blend;  // blending with a source alpha of 255 keeps the source colour
        u8 sourceAlpha, want;
    };
    const Case cases[] = {
        {"opaque", true, false, 200, 101}, {"blended", true, true, 255, 101}, {"off", false, false, 200, 203}};
    const struct {
        u32 x0, y0, w, h;
    } rects[] = {{8, 8, 16, 6}, {3, 5, 9, 7}};
    for (const auto& r : rects)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << r.x0 << "," << r.y0);
            Fill(kBlack);
            GXSetDstAlpha(c.dstAlpha ? GX_TRUE : GX_FALSE, 100);
            if (c.blend) GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
            const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
            Quad(x0, y0, x0 + static_cast<float>(r.w), y0 + static_cast<float>(r.h), 0, {120, 60, 200, c.sourceAlpha});
            GXSetDstAlpha(GX_FALSE, 0);
            GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
            for (u32 y = r.y0; y < r.y0 + r.h; ++y)
                for (u32 x = r.x0; x < r.x0 + r.w; ++x) {
                    SCOPED_TRACE(testing::Message() << x << "," << y);
                    ExpectNear(At(x, y), {121, 60, 203, c.want}, 0, true);
                }
            ExpectNear(At(r.x0 + r.w, r.y0), {0, 0, 0, 0}, 0);
        }
}

// A stage that modulates (texel times vertex colour) gives (t c' + 128) / 256 in
// each component, c' = c + c / 128, wherever the pixel sits in a batch: a 4 x 4
// texture sampled nearest, one texel a pixel, under flat colours. RGB8 keeps the
// colour's eight bits; RGBA6 shows alpha too, in six.
TEST_F(GXDrawTest, ATexelTimesTheVertexColourGivesTheRoundedProductOfEachComponent) {
    const PatternOnMap0 pattern;
    auto* const texel = &PatternTexel;
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    // 255 weighs as a whole, 128 and 129 a little over their value, 0 as nothing.
    const GXColor colours[] = {{200, 100, 50, 128}, {255, 0, 129, 255}, {1, 127, 254, 77}};
    // Places and sizes whose triangles cover even and odd numbers of 2 x 2 quads.
    const struct {
        u32 x0, y0, w, h;
    } rects[] = {{3, 5, 37, 11}, {2, 4, 9, 9}, {5, 1, 6, 5}};
    auto times = [](int t, int c) { return (t * (c + c / 128) + 128) / 256; };
    auto six = [](int v) { return (v >> 2) << 2 | (v >> 2) >> 4; };
    for (GXPixelFmt format : {GX_PF_RGB8_Z24, GX_PF_RGBA6_Z24})
        for (const auto& r : rects)
            for (const GXColor& c : colours) {
                SCOPED_TRACE(format * 1000000 + r.w * 1000 + c.r);
                GXSetPixelFmt(format, GX_ZC_LINEAR);
                Fill(kBlack);
                const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
                const float x1 = static_cast<float>(r.x0 + r.w), y1 = static_cast<float>(r.y0 + r.h);
                GXBegin(GX_QUADS, GX_VTXFMT0, 4);
                const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                for (const auto& k : corners) {
                    Vertex(k[0], k[1], 0, c);
                    GXTexCoord2f32((k[0] - x0) / 4, (k[1] - y0) / 4);
                }
                GXEnd();
                for (u32 y = r.y0; y < r.y0 + r.h; ++y)
                    for (u32 x = r.x0; x < r.x0 + r.w; ++x) {
                        const texenc::Rgba t = texel((x - r.x0) % 4, (y - r.y0) % 4);
                        const GXColor got = At(x, y);
                        const int want[4] = {times(t.r, c.r), times(t.g, c.g), times(t.b, c.b), times(t.a, c.a)};
                        if (format == GX_PF_RGB8_Z24) {
                            ASSERT_EQ(got.r, want[0]) << x << ", " << y;
                            ASSERT_EQ(got.g, want[1]) << x << ", " << y;
                            ASSERT_EQ(got.b, want[2]) << x << ", " << y;
                        } else {
                            ASSERT_EQ(got.r, six(want[0])) << x << ", " << y;
                            ASSERT_EQ(got.g, six(want[1])) << x << ", " << y;
                            ASSERT_EQ(got.b, six(want[2])) << x << ", " << y;
                            ASSERT_EQ(got.a, six(want[3])) << x << ", " << y;
                        }
                    }
            }
    // Swap tables pick which component of the texel and of the colour each takes.
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_BLUE, GX_CH_GREEN, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_RED);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP2, GX_TEV_SWAP1);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    Fill(kBlack);
    const GXColor c = {200, 100, 50, 128};
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float corners[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    for (const auto& k : corners) {
        Vertex(k[0], k[1], 0, c);
        GXTexCoord2f32(k[0] / 4, k[1] / 4);
    }
    GXEnd();
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            const texenc::Rgba t = texel(x % 4, y % 4);
            const GXColor got = At(x, y);
            ASSERT_EQ(got.r, six(times(t.b, c.a))) << x << ", " << y;
            ASSERT_EQ(got.g, six(times(t.g, c.a))) << x << ", " << y;
            ASSERT_EQ(got.b, six(times(t.r, c.a))) << x << ", " << y;
            ASSERT_EQ(got.a, six(times(t.a, c.r))) << x << ", " << y;
        }
}

// What a modulating stage gives goes on through fog, blending and the destination
// alpha as any colour does: each pixel's product (t c' + 128) / 256 under an
// orthographic fog at half strength (the quad at depth 0 sits at the fog's near
// distance 2, halfway from 0 to 4: (2 x 127 + 1) / 2 of 255 rounds to 128), blended
// with its alpha over a flat background, or stored with a destination alpha of 100
// (read back as 101), in RGBA6, on places whose quads lie in rows and alone.
TEST_F(GXDrawTest, AModulatedTextureIsFoggedBlendedAndGivenTheDestinationAlphaPixelByPixel) {
    const PatternOnMap0 pattern;
    auto* const texel = &PatternTexel;
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    auto times = [](int t, int c) { return (t * (c + c / 128) + 128) / 256; };
    auto six = [](int v) { return (v >> 2) << 2 | (v >> 2) >> 4; };
    auto div255 = [](int x) { return (2 * x + 255) / 510; };
    const GXColor fog = {30, 200, 90, 255};
    enum Kind { kFog, kAlphaBlend, kAdd, kDstAlpha };
    const GXColor colours[] = {{200, 100, 50, 128}, {255, 129, 1, 77}};
    const struct {
        u32 x0, y0, w, h;
    } rects[] = {{3, 5, 37, 11}, {2, 4, 9, 9}, {5, 1, 6, 5}};
    for (Kind kind : {kFog, kAlphaBlend, kAdd, kDstAlpha})
        for (const auto& r : rects)
            for (const GXColor& c : colours) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " rect " << r.w << " colour " << int(c.r));
                Fill({40, 80, 120, 160});
                const GXColor under = At(0, 0);
                if (kind == kFog) GXSetFog(GX_FOG_ORTHO_LIN, 0, 4, 2, 10, fog);
                if (kind == kAlphaBlend) GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
                if (kind == kAdd) GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_COPY);
                if (kind == kDstAlpha) GXSetDstAlpha(GX_TRUE, 100);
                const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
                const float x1 = static_cast<float>(r.x0 + r.w), y1 = static_cast<float>(r.y0 + r.h);
                GXBegin(GX_QUADS, GX_VTXFMT0, 4);
                const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                for (const auto& k : corners) {
                    Vertex(k[0], k[1], 0, c);
                    GXTexCoord2f32((k[0] - x0) / 4, (k[1] - y0) / 4);
                }
                GXEnd();
                GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, kBlack);
                GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
                GXSetDstAlpha(GX_FALSE, 0);
                for (u32 y = r.y0; y < r.y0 + r.h; ++y)
                    for (u32 x = r.x0; x < r.x0 + r.w; ++x) {
                        const texenc::Rgba t = texel((x - r.x0) % 4, (y - r.y0) % 4);
                        const int m[4] = {times(t.r, c.r), times(t.g, c.g), times(t.b, c.b), times(t.a, c.a)};
                        const int d[4] = {under.r, under.g, under.b, under.a};
                        const int f[3] = {fog.r, fog.g, fog.b};
                        int want[4];
                        for (int i = 0; i < 4; ++i) {
                            int v = m[i];
                            if (kind == kFog && i < 3) v = div255(v * 127 + f[i] * 128);
                            if (kind == kAlphaBlend) v = div255(v * m[3] + d[i] * (255 - m[3]));
                            if (kind == kAdd) v = std::min(div255(v * m[3] + d[i] * 255), 255);
                            if (kind == kDstAlpha && i == 3) v = 100;
                            want[i] = six(v);
                        }
                        const GXColor got = At(x, y);
                        ASSERT_TRUE(IsColour(got, want)) << x << ", " << y;
                    }
            }
}

// A modulating stage's pixels go only where the depth compare passes, before or
// after texturing, and leave their depth (from a quarter of the range at the top
// to a half at the bottom) only there when the depth is updated; elsewhere colour
// and depth stay as they were. The stored
// depths in the way are near (256) on a pattern that crosses quads and rows, far
// elsewhere; opaque and added over a flat colour, in RGBA6.
TEST_F(GXDrawTest, AModulatedTextureIsWrittenWhereItsDepthPassesAndLeavesItsDepthThere) {
    const PatternOnMap0 pattern;
    auto* const texel = &PatternTexel;
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    auto times = [](int t, int c) { return (t * (c + c / 128) + 128) / 256; };
    auto six = [](int v) { return (v >> 2) << 2 | (v >> 2) >> 4; };
    auto div255 = [](int x) { return (2 * x + 255) / 510; };
    auto nearHere = [](u32 x, u32 y) { return (3 * x + 5 * y) % 4 == 0; };
    constexpr u32 kNear = 256, kFar = 0xFFFFFF;
    const GXColor c = {200, 100, 50, 128}, under = {40, 80, 120, 160};
    const struct {
        u32 x0, y0, w, h;
    } rects[] = {{3, 5, 37, 11}, {2, 4, 9, 9}, {5, 1, 6, 5}};
    for (GXCompare func : {GX_LEQUAL, GX_LESS, GX_ALWAYS})
        for (bool update : {true, false})
            for (bool before : {true, false})
                for (bool add : {false, true})
                    for (const auto& r : rects) {
                        SCOPED_TRACE(testing::Message() << "func " << func << " update " << update << " before "
                                                        << before << " add " << add << " rect " << r.w);
                        for (u32 y = 0; y < 20; ++y)
                            for (u32 x = 0; x < 44; ++x) {
                                host::SetGXEfbPixel(x, y, under);
                                host::SetGXEfbDepth(x, y, nearHere(x, y) ? kNear : kFar);
                            }
                        const GXColor below = At(0, 0);
                        GXSetZMode(GX_TRUE, func, update ? GX_TRUE : GX_FALSE);
                        GXSetZCompLoc(before ? GX_TRUE : GX_FALSE);
                        if (add) GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_COPY);
                        const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
                        const float x1 = static_cast<float>(r.x0 + r.w), y1 = static_cast<float>(r.y0 + r.h);
                        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
                        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                        for (const auto& k : corners) {
                            Vertex(k[0], k[1], k[1] == y0 ? 0.25f : 0.5f, c);
                            GXTexCoord2f32((k[0] - x0) / 4, (k[1] - y0) / 4);
                        }
                        GXEnd();
                        GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
                        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
                        for (u32 y = 0; y < 20; ++y)
                            for (u32 x = 0; x < 44; ++x) {
                                const bool inside = x >= r.x0 && x < r.x0 + r.w && y >= r.y0 && y < r.y0 + r.h;
                                const bool drawn = inside && (func == GX_ALWAYS || !nearHere(x, y));
                                const GXColor got = At(x, y);
                                const u32 depth = host::GXEfbDepth(x, y);
                                if (!drawn) {
                                    ASSERT_EQ(got.r, below.r) << x << ", " << y;
                                    ASSERT_EQ(got.a, below.a) << x << ", " << y;
                                    ASSERT_EQ(depth, nearHere(x, y) ? kNear : kFar) << x << ", " << y;
                                    continue;
                                }
                                const texenc::Rgba t = texel((x - r.x0) % 4, (y - r.y0) % 4);
                                const int m[4] = {times(t.r, c.r), times(t.g, c.g), times(t.b, c.b), times(t.a, c.a)};
                                const int d[4] = {below.r, below.g, below.b, below.a};
                                int want[4];
                                for (int i = 0; i < 4; ++i)
                                    want[i] = six(add ? std::min(div255(m[i] * m[3] + d[i] * 255), 255) : m[i]);
                                ASSERT_TRUE(IsColour(got, want)) << x << ", " << y;
                                // Down the quad from a quarter of the range to a half, at each row's centre.
                                const double z = 0.25 + 0.25 * (y + 0.5 - r.y0) / r.h;
                                if (update)
                                    ASSERT_NEAR(static_cast<double>(depth), z * kFar, 2.0) << x << ", " << y;
                                else
                                    ASSERT_EQ(depth, nearHere(x, y) ? kNear : kFar) << x << ", " << y;
                            }
                    }
}

// Small triangles of one draw share their quads' places with their neighbours'
// (a quad of one and a quad of the next at the same place, other lanes): a grid
// of 3 x 3 cells, each two triangles, and two triangles whose quads meet right
// after one another, under a modulating stage, give every pixel its own product
// once, opaque or blended over a flat colour, in RGBA6.
TEST_F(GXDrawTest, AGridOfSmallModulatedTrianglesGivesEveryPixelItsOwnProductOnce) {
    const PatternOnMap0 pattern;
    auto* const texel = &PatternTexel;
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    auto times = [](int t, int c) { return (t * (c + c / 128) + 128) / 256; };
    auto six = [](int v) { return (v >> 2) << 2 | (v >> 2) >> 4; };
    auto div255 = [](int x) { return (2 * x + 255) / 510; };
    const GXColor c = {200, 100, 50, 128};
    constexpr u32 kX0 = 1, kY0 = 1, kCells = 11, kSize = 3;
    for (bool add : {false, true}) {
        SCOPED_TRACE(add);
        Fill({40, 80, 120, 160});
        const GXColor below = At(0, 0);
        if (add) GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, static_cast<u16>(kCells * kCells * 6));
        for (u32 cy = 0; cy < kCells; ++cy)
            for (u32 cx = 0; cx < kCells; ++cx) {
                const float x0 = static_cast<float>(kX0 + kSize * cx), y0 = static_cast<float>(kY0 + kSize * cy);
                const float x1 = x0 + kSize, y1 = y0 + kSize;
                const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
                for (const auto& k : corners) {
                    Vertex(k[0], k[1], 0, c);
                    GXTexCoord2f32((k[0] - kX0) / 4, (k[1] - kY0) / 4);
                }
            }
        GXEnd();
        // Two triangles whose quads follow at places 0, 2, 4 and then 4 again, 6:
        // (1..4, 0) and (4, 1) of the first, (5..7, 0) and (5, 1) of the second.
        const float pair[6][2] = {{0, 0}, {5, 0}, {5, 2}, {5, 0}, {9, 0}, {5, 2}};
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
        for (const auto& k : pair) {
            Vertex(k[0] + 2 * kX0, k[1] + 40, 0, c);
            GXTexCoord2f32(k[0] / 4, k[1] / 4);
        }
        GXEnd();
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        for (u32 y = 40; y < 42; ++y)
            for (u32 x = 0; x < 14; ++x) {
                const int px = static_cast<int>(x) - 2 * static_cast<int>(kX0);
                const bool covered = y == 40 ? px >= 1 && px <= 7 : px == 4 || px == 5;
                const GXColor got = At(x, y);
                if (!covered) {
                    ASSERT_EQ(got.r, below.r) << x << ", " << y;
                    continue;
                }
                const texenc::Rgba t = texel(px % 4, (y - 40) % 4);
                const int m[4] = {times(t.r, c.r), times(t.g, c.g), times(t.b, c.b), times(t.a, c.a)};
                const int d[4] = {below.r, below.g, below.b, below.a};
                int want[4];
                for (int i = 0; i < 4; ++i) want[i] = six(add ? div255(m[i] * m[3] + d[i] * (255 - m[3])) : m[i]);
                ASSERT_TRUE(IsColour(got, want)) << x << ", " << y;
            }
        for (u32 y = kY0; y < kY0 + kCells * kSize; ++y)
            for (u32 x = kX0; x < kX0 + kCells * kSize; ++x) {
                const texenc::Rgba t = texel((x - kX0) % 4, (y - kY0) % 4);
                const int m[4] = {times(t.r, c.r), times(t.g, c.g), times(t.b, c.b), times(t.a, c.a)};
                const int d[4] = {below.r, below.g, below.b, below.a};
                int want[4];
                for (int i = 0; i < 4; ++i) want[i] = six(add ? div255(m[i] * m[3] + d[i] * (255 - m[3])) : m[i]);
                const GXColor got = At(x, y);
                ASSERT_TRUE(IsColour(got, want)) << x << ", " << y;
            }
    }
}

// A lit texture in two stages: the first passes its texel on, the second takes
// it times the vertex colour, (t c' + 128) / 256, the colour scaled by 2 and
// clamped (alpha as it is, or scaled too, or times zero); opaque in RGB8 and
// RGBA6 and added in RGBA6, on places whose quads lie in rows and alone.
TEST_F(GXDrawTest, ATexelPassedOnAndTimesTheColourTwiceGivesEachPixelsDoubledProduct) {
    const PatternOnMap0 pattern;
    auto* const texel = &PatternTexel;
    GXSetNumTevStages(2);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO);
    auto times = [](int t, int c) { return (t * (c + c / 128) + 128) / 256; };
    auto six = [](int v) { return (v >> 2) << 2 | (v >> 2) >> 4; };
    auto div255 = [](int x) { return (2 * x + 255) / 510; };
    const GXColor c = {200, 100, 50, 128};
    const struct {
        u32 x0, y0, w, h;
    } rects[] = {{3, 5, 37, 11}, {2, 4, 9, 9}, {5, 1, 6, 5}};
    struct Case {
        GXPixelFmt format;
        bool add, alphaTwice, alphaZero;
    };
    for (const Case& k : {Case{GX_PF_RGB8_Z24, false, false, false}, Case{GX_PF_RGBA6_Z24, false, false, false},
                          Case{GX_PF_RGBA6_Z24, false, true, false}, Case{GX_PF_RGBA6_Z24, true, false, false},
                          Case{GX_PF_RGBA6_Z24, true, false, true}})
        for (const auto& r : rects) {
            SCOPED_TRACE(testing::Message() << "format " << k.format << " add " << k.add << " alpha twice "
                                            << k.alphaTwice << " alpha zero " << k.alphaZero << " rect " << r.w);
            GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_APREV, k.alphaZero ? GX_CA_ZERO : GX_CA_RASA, GX_CA_ZERO);
            GXSetPixelFmt(k.format, GX_ZC_LINEAR);
            GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
            GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, k.alphaTwice ? GX_CS_SCALE_2 : GX_CS_SCALE_1, GX_TRUE,
                            GX_TEVPREV);
            Fill({40, 80, 120, 160});
            const GXColor below = At(0, 0);
            if (k.add) GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_COPY);
            const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
            const float x1 = static_cast<float>(r.x0 + r.w), y1 = static_cast<float>(r.y0 + r.h);
            GXBegin(GX_QUADS, GX_VTXFMT0, 4);
            const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (const auto& q : corners) {
                Vertex(q[0], q[1], 0, c);
                GXTexCoord2f32((q[0] - x0) / 4, (q[1] - y0) / 4);
            }
            GXEnd();
            GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
            for (u32 y = r.y0; y < r.y0 + r.h; ++y)
                for (u32 x = r.x0; x < r.x0 + r.w; ++x) {
                    const texenc::Rgba t = texel((x - r.x0) % 4, (y - r.y0) % 4);
                    const int tc[4] = {t.r, t.g, t.b, t.a}, cc[4] = {c.r, c.g, c.b, c.a};
                    const int d[4] = {below.r, below.g, below.b, below.a};
                    int m[4];
                    for (int i = 0; i < 4; ++i) {
                        m[i] = times(tc[i], i == 3 && k.alphaZero ? 0 : cc[i]);
                        if (i < 3 || k.alphaTwice) m[i] = std::min(2 * m[i], 255);
                    }
                    int want[4];
                    for (int i = 0; i < 4; ++i) {
                        const int v = k.add ? std::min(div255(m[i] * m[3] + d[i] * 255), 255) : m[i];
                        want[i] = k.format == GX_PF_RGBA6_Z24 ? six(v) : v;
                    }
                    const GXColor got = At(x, y);
                    ASSERT_EQ(got.r, want[0]) << x << ", " << y;
                    ASSERT_EQ(got.g, want[1]) << x << ", " << y;
                    ASSERT_EQ(got.b, want[2]) << x << ", " << y;
                    if (k.format == GX_PF_RGBA6_Z24) {
                        ASSERT_EQ(got.a, want[3]) << x << ", " << y;
                    }
                }
        }
}

TEST_F(GXDrawTest, ANewPixelFormatReadsTheStoredBitsAnew) {
    // 24 bits of RGB8 (0x40, 0x82, 0x0C) are RGBA6 channels 16, 8, 8, 12.
    host::SetGXEfbPixel(0, 0, {0x40, 0x82, 0x0C, 255});
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    const GXColor c = At(0, 0);
    EXPECT_EQ(c.r, 16 << 2 | 16 >> 4);
    EXPECT_EQ(c.g, 8 << 2);
    EXPECT_EQ(c.b, 8 << 2);
    EXPECT_EQ(c.a, 12 << 2);
}

TEST_F(GXDrawTest, LessOrEqualDepthShowsTheNearestQuadInEitherOrder) {
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    const float depths[3] = {0.8f, 0.2f, 0.5f};
    const GXColor colours[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        Fill(kBlack);
        for (int i = 0; i < 3; ++i) {
            const int k = reverse ? 2 - i : i;
            Quad(0, 0, 16, 16, depths[k], colours[k]);
        }
        ExpectNear(At(8, 8), colours[1], 0);
        EXPECT_NEAR(static_cast<double>(host::GXEfbDepth(8, 8)), 0.2 * 0xFFFFFF, 1.0);
    }
}

// Colours and depth change linearly across a quad and each pixel takes the value
// at its centre rounded to the nearest step: red and blue across, green down,
// depth from 0 at the left edge to the farthest at the right. None of the
// centres falls on a half step, so every value is exact. A wide quad and a small
// one (drawn in the batches small triangles share).
TEST_F(GXDrawTest, ColourAndDepthRampsGiveEachPixelTheRoundedValueAtItsCentre) {
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    struct Box {
        u32 x0, y0, w, h;
    } boxes[] = {{0, 0, 64, 8}, {101, 33, 12, 8}};
    // n / d rounded half up.
    auto round = [](long long n, long long d) { return (2 * n + d) / (2 * d); };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.w);
        Fill(kBlack);
        const float x0 = static_cast<float>(b.x0), y0 = static_cast<float>(b.y0);
        const float x1 = x0 + static_cast<float>(b.w), y1 = y0 + static_cast<float>(b.h);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        Vertex(x0, y0, 0, {0, 0, 40, 255});
        Vertex(x1, y0, 1, {255, 0, 200, 255});
        Vertex(x1, y1, 1, {255, 255, 200, 255});
        Vertex(x0, y1, 0, {0, 255, 40, 255});
        GXEnd();
        for (u32 y = 0; y < b.h; ++y)
            for (u32 x = 0; x < b.w; ++x) {
                // The centre lies (2 x + 1) / 2 w of the way across, (2 y + 1) / 2 h down.
                const long long across = 2 * x + 1, down = 2 * y + 1;
                const GXColor got = At(b.x0 + x, b.y0 + y);
                ASSERT_EQ(got.r, round(255 * across, 2 * b.w)) << x << ", " << y;
                ASSERT_EQ(got.g, round(255 * down, 2 * b.h)) << x << ", " << y;
                ASSERT_EQ(got.b, 40 + round(160 * across, 2 * b.w)) << x << ", " << y;
                ASSERT_EQ(host::GXEfbDepth(b.x0 + x, b.y0 + y), static_cast<u32>(round(0xFFFFFFll * across, 2 * b.w)))
                    << x << ", " << y;
            }
        // Nothing beyond its right and bottom edges.
        ExpectNear(At(b.x0 + b.w, b.y0), kBlack, 0);
        ExpectNear(At(b.x0, b.y0 + b.h), kBlack, 0);
    }
}

// Each compare function passes the pixels whose new depth stands to the stored
// one as it names: quads nearer than, at and beyond a depth drawn first.
TEST_F(GXDrawTest, EachDepthCompareFunctionPassesTheRelationsItNames) {
    const struct {
        GXCompare func;
        bool nearer, same, farther;
    } cases[] = {
        {GX_NEVER, false, false, false},  {GX_LESS, true, false, false},   {GX_EQUAL, false, true, false},
        {GX_LEQUAL, true, true, false},   {GX_GREATER, false, false, true}, {GX_NEQUAL, true, false, true},
        {GX_GEQUAL, false, true, true},   {GX_ALWAYS, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.func);
        Fill(kBlack);
        GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
        Quad(0, 0, 48, 16, 0.5f, kWhite);
        GXSetZMode(GX_TRUE, c.func, GX_FALSE);
        Quad(0, 0, 16, 16, 0.25f, kRed);
        Quad(16, 0, 32, 16, 0.5f, kGreen);
        Quad(32, 0, 48, 16, 0.75f, kBlue);
        ExpectNear(At(8, 8), c.nearer ? kRed : kWhite, 0);
        ExpectNear(At(24, 8), c.same ? kGreen : kWhite, 0);
        ExpectNear(At(40, 8), c.farther ? kBlue : kWhite, 0);
    }
}

// Small triangles of one draw are shaded in batches together: one that covers
// pixels an earlier one of the draw covered must still see what that one left.
TEST_F(GXDrawTest, SmallTrianglesOfOneDrawOverThePixelsOfEarlierOnesMeetThemInOrder) {
    struct Case {
        const char* name;
        bool depthLess;    // depth compare less, with update; else additive blending
        GXColor first, later;
        GXColor want;      // inside the triangles
    };
    const Case cases[] = {
        // The first is nearer: the later one fails the compare against the depth it wrote.
        {"depth", true, {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}},
        // Each copy adds to what the ones before it left: 40 + 3 x 50.
        {"additive", false, {40, 40, 40, 255}, {50, 50, 50, 255}, {190, 190, 190, 255}},
    };
    // Drawn alone, and by the drawing threads in their strips.
    gxsw::SetDrawThreadsFollowLoad(false);
    for (int threads : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " threads " << threads);
            gxsw::SetDrawThreads(threads);
            Fill(kBlack);
            if (c.depthLess) {
                GXSetZMode(GX_TRUE, GX_LESS, GX_TRUE);
                GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
            } else {
                GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
                GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
            }
            // A row of six small triangles side by side (no pixel twice), then three
            // copies of the first, the first of them at once after it and the others
            // after the rest of the row.
            const int kTriangles = 9;
            GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3 * kTriangles);
            auto triangle = [&](float x, float z, GXColor col) {
                Vertex(x, 8, z, col);
                Vertex(x + 6, 8, z, col);
                Vertex(x, 14, z, col);
            };
            triangle(8, 0.25f, c.first);
            triangle(8, 0.75f, c.later);
            for (int i = 1; i < 6; ++i) triangle(8.0f + 8.0f * static_cast<float>(i), 0.25f, c.first);
            triangle(8, 0.75f, c.later);
            triangle(8, 0.75f, c.later);
            GXEnd();
            GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
            GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
            // The first triangle's pixels: centres inside x + y < 6 from its corner
            // (the hypotenuse's own centres are on its bottom-right side: out).
            for (u32 y = 8; y < 14; ++y)
                for (u32 x = 8; x < 14; ++x) {
                    SCOPED_TRACE(testing::Message() << x << "," << y);
                    const bool inside = (x - 8) + (y - 8) + 1 < 6;
                    ExpectNear(At(x, y), inside ? c.want : GXColor{0, 0, 0, 255}, 0);
                }
            // The row's others were drawn once.
            ExpectNear(At(17, 9), c.first, 0);
        }
    }
    gxsw::SetDrawThreads(1);
    gxsw::SetDrawThreadsFollowLoad(true);
}

// Each 2 x 2 quad cut along its diagonal by two triangles of one draw: the first
// covers its top-left pixel alone, the second the other three, and both reach
// the pixel operations in one batch, one after the other at the same place.
// Every pixel of the cells is drawn exactly once.
// Small triangles of one draw share batches, each with its own flat alpha while
// its colour ramps: 8 x 8 squares of two triangles in a row, red from 40 to 240
// across each, green 90, alpha 200 and 60 by turns. The alpha test (above 128)
// keeps exactly the squares of 200, green 90 over all their pixels.
TEST_F(GXDrawTest, SmallTrianglesOfOneDrawEachKeepTheirOwnFlatAlpha) {
    GXSetAlphaCompare(GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0);
    constexpr int kSquares = 24;
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6 * kSquares);
    for (int i = 0; i < kSquares; ++i) {
        const float x0 = static_cast<float>(10 + 10 * i), x1 = x0 + 8, y0 = 20, y1 = 28;
        const u8 a = i % 2 ? 60 : 200;
        const GXColor left = {40, 90, 10, a}, right = {240, 90, 10, a};
        Vertex(x0, y0, 0, left), Vertex(x1, y0, 0, right), Vertex(x1, y1, 0, right);
        Vertex(x0, y0, 0, left), Vertex(x1, y1, 0, right), Vertex(x0, y1, 0, left);
    }
    GXEnd();
    for (u32 y = 16; y < 32; ++y)
        for (u32 x = 0; x < 260; ++x) {
            const int square = x >= 10 ? static_cast<int>(x - 10) / 10 : -1;
            const bool kept = y >= 20 && y < 28 && square >= 0 && square < kSquares && (x - 10) % 10 < 8 && square % 2 == 0;
            ASSERT_EQ(At(x, y).g, kept ? 90 : 0) << x << ", " << y;
        }
}

TEST_F(GXDrawTest, TwoTrianglesSharingEveryQuadEachKeepTheirOwnPixels) {
    struct Case {
        const char* name;
        bool depthLess;  // then a farther quad over the cells must fail the compare everywhere
        bool additive;   // one and one, over black
        bool rgba6;      // six bits a channel: 200, 100, 50 keep 50, 25, 12, read back widened
    };
    const Case cases[] = {{"opaque", false, false, false},
                          {"depth", true, false, false},
                          {"additive", false, true, false},
                          {"additive RGBA6", false, true, true}};
    const GXColor c = {200, 100, 50, 255};
    const int kCells = 40;  // across two rows
    gxsw::SetDrawThreadsFollowLoad(false);
    for (int threads : {1, 4}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << " threads " << threads);
            gxsw::SetDrawThreads(threads);
            GXSetPixelFmt(k.rgba6 ? GX_PF_RGBA6_Z24 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
            Fill(kBlack, 0xFFFFFF);
            GXSetZMode(k.depthLess ? GX_TRUE : GX_FALSE, GX_LESS, k.depthLess ? GX_TRUE : GX_FALSE);
            if (k.additive) GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
            GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6 * kCells);
            for (int i = 0; i < kCells; ++i) {
                const float x = 8.0f + 2.0f * static_cast<float>(i % 20), y = 8.0f + 2.0f * static_cast<float>(i / 20);
                // The top-left centre only: the others lie on this triangle's bottom-right edge.
                Vertex(x, y, 0.25f, c);
                Vertex(x + 2, y, 0.25f, c);
                Vertex(x, y + 2, 0.25f, c);
                // The other three: the shared edge is its top-left one.
                Vertex(x + 2, y, 0.25f, c);
                Vertex(x + 2, y + 2, 0.25f, c);
                Vertex(x, y + 2, 0.25f, c);
            }
            GXEnd();
            if (k.depthLess) Quad(0, 0, 64, 24, 0.75f, kGreen);
            GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
            GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
            const GXColor want = k.rgba6 ? GXColor{203, 101, 48, 255} : c;
            for (u32 y = 8; y < 12; ++y)
                for (u32 x = 8; x < 48; ++x) {
                    SCOPED_TRACE(testing::Message() << x << "," << y);
                    ExpectNear(At(x, y), want, 0);
                }
            ExpectNear(At(48, 8), k.depthLess ? kGreen : kBlack, 0);
            ExpectNear(At(8, 12), k.depthLess ? kGreen : kBlack, 0);
            GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        }
    }
    gxsw::SetDrawThreads(1);
    gxsw::SetDrawThreadsFollowLoad(true);
}

// Two large triangles of one draw meet along the anti-diagonal of one of three
// quads in a row, the scissor keeping the row alone: the first covers the quads
// up to that one, the second that one on, so the quads reach the pixel
// operations as P0 P0 P1 P2, P0 P1 P1 P2 or P0 P1 P2 P2. Blending one and one over
// black, every pixel of the row is drawn once.
TEST_F(GXDrawTest, TrianglesMeetingInAnyQuadOfARowDrawEachPixelOnce) {
    const GXColor c = {200, 100, 50, 255};
    gxsw::SetDrawThreadsFollowLoad(false);
    for (int threads : {1, 4})
        for (bool rgba6 : {false, true})
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(testing::Message() << "quad " << k << " rgba6 " << rgba6 << " threads " << threads);
                gxsw::SetDrawThreads(threads);
                GXSetPixelFmt(rgba6 ? GX_PF_RGBA6_Z24 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
                Fill(kBlack);
                GXSetScissor(8, 8, 6, 2);
                GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
                // The line x + y = 18 + 2k through quad k's corners (10 + 2k, 8) and (8 + 2k, 10).
                const float d = 18.0f + 2.0f * static_cast<float>(k);
                GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
                Vertex(d - 8 + 20, 8 - 20, 0, c);
                Vertex(8 - 20, d - 8 + 20, 0, c);
                Vertex(-22, -22, 0, c);
                Vertex(d - 8 + 20, 8 - 20, 0, c);
                Vertex(8 - 20, d - 8 + 20, 0, c);
                Vertex(48, 48, 0, c);
                GXEnd();
                GXSetScissor(0, 0, 640, 480);
                GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
                // Six bits a channel keep 50, 25 and 12, read back widened.
                const GXColor want = rgba6 ? GXColor{203, 101, 48, 255} : c;
                for (u32 y = 7; y < 11; ++y)
                    for (u32 x = 7; x < 15; ++x) {
                        SCOPED_TRACE(testing::Message() << x << "," << y);
                        const bool in = x >= 8 && x < 14 && y >= 8 && y < 10;
                        ExpectNear(At(x, y), in ? want : kBlack, 0);
                    }
            }
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    gxsw::SetDrawThreads(1);
    gxsw::SetDrawThreadsFollowLoad(true);
}

// A long draw is set up on the drawing threads in pieces that reach the strips
// as groups: every pixel must still meet its quads in the order they were sent,
// across the strips' borders (every 16 rows) and the pieces' (every 16 quads).
TEST_F(GXDrawTest, QuadsOfALongDrawAtOneDepthMeetEachPixelInTheOrderSent) {
    // Quad k covers columns 0..15 and rows k..k+23, all at one depth, in its own colour.
    const int kQuads = 100;
    auto colour = [](int k) {
        return GXColor{static_cast<u8>(2 * k), static_cast<u8>(255 - 2 * k), static_cast<u8>(k), 255};
    };
    struct Case {
        const char* name;
        GXCompare compare;
        bool lastWins;  // less-or-equal: each later quad passes; less: only the first
    };
    const Case cases[] = {{"less or equal", GX_LEQUAL, true}, {"less", GX_LESS, false}};
    gxsw::SetDrawThreadsFollowLoad(false);
    for (int threads : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " threads " << threads);
            gxsw::SetDrawThreads(threads);
            Fill(kBlack, 0xFFFFFF);
            GXSetZMode(GX_TRUE, c.compare, GX_TRUE);
            GXBegin(GX_QUADS, GX_VTXFMT0, 4 * kQuads);
            for (int k = 0; k < kQuads; ++k) {
                const float y0 = static_cast<float>(k), y1 = y0 + 24;
                Vertex(0, y0, 0.5f, colour(k));
                Vertex(16, y0, 0.5f, colour(k));
                Vertex(16, y1, 0.5f, colour(k));
                Vertex(0, y1, 0.5f, colour(k));
            }
            GXEnd();
            GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
            // Row y is covered by quads y - 23 .. y (those that exist).
            for (u32 y = 0; y < 130; ++y)
                for (u32 x : {0u, 7u, 15u, 16u}) {
                    SCOPED_TRACE(testing::Message() << x << "," << y);
                    const int first = y < 23 ? 0 : static_cast<int>(y) - 23;
                    const int last = y < kQuads ? static_cast<int>(y) : kQuads - 1;
                    const bool covered = x < 16 && first <= last;
                    ExpectNear(At(x, y), covered ? colour(c.lastWins ? last : first) : kBlack, 0);
                }
        }
    }
    gxsw::SetDrawThreads(1);
    gxsw::SetDrawThreadsFollowLoad(true);
}

TEST_F(GXDrawTest, DepthBeforeTexturingKeepsTheDepthOfPixelsTheAlphaTestKills) {
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXSetAlphaCompare(GX_GEQUAL, 128, GX_AOP_AND, GX_ALWAYS, 0);
    for (bool before : {true, false}) {
        SCOPED_TRACE(before);
        Fill(kBlack);
        GXSetZCompLoc(before ? GX_TRUE : GX_FALSE);
        Quad(0, 0, 8, 8, 0.25f, {255, 255, 255, 100});  // killed: 100 < 128
        Quad(8, 0, 16, 8, 0.25f, {255, 255, 255, 200});  // kept
        EXPECT_EQ(At(4, 4).r, 0);
        EXPECT_EQ(At(12, 4).r, 255);
        const double quarter = 0.25 * 0xFFFFFF;
        EXPECT_NEAR(static_cast<double>(host::GXEfbDepth(4, 4)), before ? quarter : 0xFFFFFF, 1.0);
        EXPECT_NEAR(static_cast<double>(host::GXEfbDepth(12, 4)), quarter, 1.0);
    }
}

// A perspective camera (near 1, far 100, 90 degrees both ways) looking down -z.
void Perspective(float n, float f) {
    const f32 p[7] = {static_cast<f32>(GX_PERSPECTIVE), 1, 0, 1, 0, -n / (f - n), -(f * n) / (f - n)};
    GXSetProjectionv(p);
}

// A quad filling the screen at distance d, black unless said.
void QuadAt(float d, GXColor c = kBlack) {
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    fixture::GXDraw::Vertex(-d, d, -d, c);
    fixture::GXDraw::Vertex(d, d, -d, c);
    fixture::GXDraw::Vertex(d, -d, -d, c);
    fixture::GXDraw::Vertex(-d, -d, -d, c);
    GXEnd();
}

TEST_F(GXDrawTest, LinearFogGrowsWithTheDistanceRebuiltFromDepth) {
    Perspective(1, 100);
    struct Case {
        float start, end, distance;
        int want;
    } cases[] = {
        {10, 20, 5, 0},
        {10, 20, 12.5f, 64},   // a quarter of the way
        {10, 20, 15, 128},
        {10, 20, 25, 255},
        // An empty range fogs everything from its start on.
        {20, 20, 19, 0},
        {20, 20, 21, 255},
        {30, 10, 31, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Fill(kBlack);
        GXSetFog(GX_FOG_PERSP_LIN, c.start, c.end, 1, 100, kWhite);
        QuadAt(c.distance);
        EXPECT_NEAR(At(320, 240).r, c.want, 2);
    }
    // A camera whose near plane is not before its far one gives no fog.
    Fill(kBlack);
    GXSetFog(GX_FOG_PERSP_LIN, 10, 20, 100, 1, kWhite);
    QuadAt(25);
    EXPECT_EQ(At(320, 240).r, 0);
}

// Every 24-bit depth, against the division it stands for.
TEST(GXDepthFraction, EveryDepthRoundsAsTheQuotient) {
    long wrong = 0;
    u32 first = 0;
    for (u32 z = 0; z <= gxsw::kMaxDepth; ++z)
        if (gxsw::DepthFraction(z) != static_cast<double>(z) / 16777215.0 && wrong++ == 0) first = z;
    EXPECT_EQ(wrong, 0) << "first at " << first;
}

// A fog from 10 to 20 over the colour (101, 7, 250) by its amount rounded:
// distance 14 gives 0.4 x 255 = 102, and each channel becomes (c x 153 + fog x
// 102) / 255 rounded: red (101 x 153 + 200 x 102) / 255 = 140.6, green (7 x 153 +
// 50 x 102) / 255 = 24.2, blue (250 x 153 + 3 x 102) / 255 = 151.2. Distance 12.5
// gives 63.75, rounded 64: red (101 x 191 + 200 x 64) / 255 = 125.85, green
// (7 x 191 + 50 x 64) / 255 = 17.79, blue (250 x 191 + 3 x 64) / 255 = 188.01.
TEST_F(GXDrawTest, FogMixesItsColourInByTheAmountRounded) {
    Perspective(1, 100);
    const struct {
        float distance;
        GXColor want;
    } cases[] = {{14, {141, 24, 151, 255}}, {12.5f, {126, 18, 188, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        Fill(kBlack);
        GXSetFog(GX_FOG_PERSP_LIN, 10, 20, 1, 100, {200, 50, 3, 255});
        QuadAt(c.distance, {101, 7, 250, 255});
        for (u32 y : {0u, 101u, 240u, 479u})
            for (u32 x : {0u, 13u, 320u, 639u}) {
                const GXColor got = At(x, y);
                EXPECT_EQ(got.r, c.want.r) << x << ", " << y;
                EXPECT_EQ(got.g, c.want.g) << x << ", " << y;
                EXPECT_EQ(got.b, c.want.b) << x << ", " << y;
            }
    }
}

// A quad at distance 11.62745 (the float nearest, 11.627449989) lies at depth
// (100 / 99)(1 - 1 / d)(2^24 - 1) = 15489209.90, stored as 15489210. The distance
// rebuilt from that is 100 / (100 - 99 x 15489210 / (2^24 - 1)) = 11.627450772, so
// a white fog from 10 to 20 comes to 255 x 0.1627450772 + 0.5 = 41.9999947 over
// black: 41, a hair short of 42.
TEST_F(GXDrawTest, AFogAmountAHairShortOfAWholeStepStaysBelowIt) {
    Perspective(1, 100);
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    Fill(kBlack);
    GXSetFog(GX_FOG_PERSP_LIN, 10, 20, 1, 100, kWhite);
    QuadAt(11.62745f);
    u32 z = 0;
    GXPeekZ(320, 240, &z);
    EXPECT_EQ(z, 15489210u);
    for (u32 x : {0u, 320u, 639u}) EXPECT_EQ(At(x, 240).r, 41) << x;
}

// A black floor (y = -1) from 1.25 to 4.25 in front of the eye under a white fog
// from 2 to 3: pixel row Y (centre Y + 0.5) sees it at distance
// 1 / ((Y + 0.5) / 240 - 1), so its red is 255 x (distance - 2), clamped. The
// fog changes by several steps from one row to the next, inside every quad.
TEST_F(GXDrawTest, LinearFogFollowsTheDistanceOfEachRowOfAFloor) {
    Perspective(1, 100);
    GXSetFog(GX_FOG_PERSP_LIN, 2, 3, 1, 100, kWhite);
    Fill(kWhite);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    Vertex(-1, -1, -1.25f, kBlack);
    Vertex(1, -1, -1.25f, kBlack);
    Vertex(1, -1, -4.25f, kBlack);
    Vertex(-1, -1, -4.25f, kBlack);
    GXEnd();
    for (u32 y = 300; y < 420; ++y) {
        const double distance = 1.0 / ((y + 0.5) / 240.0 - 1.0);
        const double want = std::clamp(255.0 * (distance - 2.0), 0.0, 255.0);
        for (u32 x : {310u, 320u, 331u}) EXPECT_NEAR(At(x, y).r, want, 1.5) << x << ", " << y;
    }
}

// A flat-coloured floor from 1.25 to 3.25 in front of the eye, its texture's rows
// running away from it: the row a pixel shows follows its distance, not its height
// on screen. Pixel row Y (centre Y + 0.5) sees the floor (y = -1) at distance
// 1 / ((Y + 0.5) / 240 - 1), so at t = (distance - 1.25) / 2.
TEST_F(GXDrawTest, APerspectiveFloorShowsTheTextureRowOfEachPixelsDistance) {
    std::vector<texenc::Rgba> rows;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) rows.push_back({u8(20 + 70 * y), 0, u8(200 - 60 * y), 255});
    NearestTexture floor(rows);
    OnMap0(floor);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    Perspective(1, 100);
    const float corners[4][4] = {{-1, -1.25f, 0, 0}, {1, -1.25f, 1, 0}, {1, -3.25f, 1, 1}, {-1, -3.25f, 0, 1}};
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (const auto& k : corners) {
        Vertex(k[0], -1, k[1], kWhite);
        GXTexCoord2f32(k[2], k[3]);
    }
    GXEnd();
    int checked = 0;
    for (u32 y = 316; y < 432; ++y) {
        const double distance = 1.0 / ((y + 0.5) / 240.0 - 1.0);
        const double row = (distance - 1.25) / 2 * 4;
        // Rows this close to a texel's edge could round either way.
        if (row - std::floor(row) < 0.02 || row - std::floor(row) > 0.98) continue;
        const int r = static_cast<int>(row);
        for (u32 x : {300u, 320u, 333u}) {
            const GXColor got = At(x, y);
            ASSERT_EQ(got.r, 20 + 70 * r) << x << ", " << y;
            ASSERT_EQ(got.b, 200 - 60 * r) << x << ", " << y;
        }
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// A textured quad square to the eye at distance 2 (w = 2 at every corner) spans
// pixels 160..480 across and 120..360 down; its texture's 4 x 4 texels (red from
// the column, green from the row) cover 80 x 60 pixels each. Drawn after the same
// texture over the top left 32 x 32 pixels (w = 1, 8 x 8 pixels a texel), which
// stays.
TEST_F(GXDrawTest, ATextureSquareToTheEyeIsSpreadEvenlyOverItsPixels) {
    std::vector<texenc::Rgba> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels.push_back({u8(40 + 50 * x), u8(30 + 60 * y), 0, 255});
    NearestTexture tex(texels);
    OnMap0(tex);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    Fill(kBlack);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (const auto& k : {std::array<float, 2>{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
        Vertex(32 * k[0], 32 * k[1], 0, kWhite);
        GXTexCoord2f32(k[0], k[1]);
    }
    GXEnd();
    Perspective(1, 100);
    const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (const auto& k : corners) {
        Vertex(k[0], k[1], -2, kWhite);
        GXTexCoord2f32(k[2], k[3]);
    }
    GXEnd();
    // Pixels a few away from each texel's edges, and the middle of each texel.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (u32 x : {162u + 80 * column, 200u + 80 * column, 237u + 80 * column})
                for (u32 y : {122u + 60 * row, 150u + 60 * row, 177u + 60 * row}) {
                    const int want[4] = {40 + 50 * column, 30 + 60 * row, 0, 255};
                    ASSERT_TRUE(IsColour(At(x, y), want)) << x << ", " << y;
                }
    // Outside it, the clear colour, and the first quad.
    EXPECT_EQ(At(158, 200).r, 0);
    EXPECT_EQ(At(300, 362).g, 0);
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (u32 x : {1u + 8 * column, 6u + 8 * column})
                for (u32 y : {1u + 8 * row, 6u + 8 * row}) {
                    const int want[4] = {40 + 50 * column, 30 + 60 * row, 0, 255};
                    EXPECT_TRUE(IsColour(At(x, y), want)) << x << ", " << y;
                }
}

// Two stages, each sampling its own coordinates: the first shows its texture's
// columns in red, the second adds its texture's rows in green; one texel a pixel.
TEST_F(GXDrawTest, TwoStagesSampleTheirOwnCoordinates) {
    std::vector<texenc::Rgba> columns, rows;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            columns.push_back({u8(40 + 50 * x), 0, 0, 255});
            rows.push_back({0, u8(30 + 60 * y), 0, 255});
        }
    NearestTexture a(columns), b(rows);
    GXLoadTexObj(&a.obj, GX_TEXMAP0);
    GXLoadTexObj(&b.obj, GX_TEXMAP1);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
    GXSetNumTexGens(2);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY);
    GXSetNumTevStages(2);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
    // The previous colour plus the texel: (256 a + 128) / 256 is a itself.
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    const struct {
        u32 x0, y0, w, h;
    } rects[] = {{3, 5, 37, 11}, {5, 1, 6, 5}};
    for (const auto& r : rects) {
        SCOPED_TRACE(r.w);
        Fill(kBlack);
        const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
        const float w = static_cast<float>(r.w), h = static_cast<float>(r.h);
        const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        for (const auto& k : corners) {
            Vertex(x0 + k[0], y0 + k[1], 0, kWhite);
            GXTexCoord2f32(k[0] / 4, 0);
            GXTexCoord2f32(0, k[1] / 4);
        }
        GXEnd();
        for (u32 y = r.y0; y < r.y0 + r.h; ++y)
            for (u32 x = r.x0; x < r.x0 + r.w; ++x) {
                const GXColor got = At(x, y);
                ASSERT_EQ(got.r, 40 + 50 * ((x - r.x0) % 4)) << x << ", " << y;
                ASSERT_EQ(got.g, 30 + 60 * ((y - r.y0) % 4)) << x << ", " << y;
                ASSERT_EQ(got.b, 0) << x << ", " << y;
            }
    }
}

// Three stages on three coordinate sets, each texture telling its column from
// its row, so that coordinates landing in another set or s and t trading places
// show: pixel (u, v) of the quad reads column u, row v of the first texture
// (red), column v, row u of the second (green) and column u, row v + 1 of the
// third (blue), each modulo 4.
TEST_F(GXDrawTest, ThreeStagesEachReadBothOfTheirOwnCoordinates) {
    std::vector<texenc::Rgba> a, b, c;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            a.push_back({u8(40 + 50 * x + 10 * y), 0, 0, 255});
            b.push_back({0, u8(30 + 60 * x + 5 * y), 0, 255});
            c.push_back({0, 0, u8(20 + 40 * x + 10 * y), 255});
        }
    NearestTexture ta(a), tb(b), tc(c);
    GXLoadTexObj(&ta.obj, GX_TEXMAP0);
    GXLoadTexObj(&tb.obj, GX_TEXMAP1);
    GXLoadTexObj(&tc.obj, GX_TEXMAP2);
    const GXAttr attrs[3] = {GX_VA_TEX0, GX_VA_TEX1, GX_VA_TEX2};
    const GXTexGenSrc srcs[3] = {GX_TG_TEX0, GX_TG_TEX1, GX_TG_TEX2};
    GXSetNumTexGens(3);
    GXSetNumTevStages(3);
    for (int i = 0; i < 3; ++i) {
        GXSetVtxDesc(attrs[i], GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, attrs[i], GX_TEX_ST, GX_F32, 0);
        GXSetTexCoordGen(static_cast<GXTexCoordID>(GX_TEXCOORD0 + i), GX_TG_MTX2x4, srcs[i], GX_IDENTITY);
        const GXTevStageID stage = static_cast<GXTevStageID>(GX_TEVSTAGE0 + i);
        GXSetTevOrder(stage, static_cast<GXTexCoordID>(GX_TEXCOORD0 + i), static_cast<GXTexMapID>(GX_TEXMAP0 + i),
                      i == 0 ? GX_COLOR0A0 : GX_COLOR_NULL);
        if (i == 0) {
            GXSetTevOp(stage, GX_REPLACE);
            continue;
        }
        // The previous colour plus the texel.
        GXSetTevColorIn(stage, GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
        GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    }
    const struct {
        u32 x0, y0, w, h;
    } rects[] = {{3, 5, 37, 11}, {5, 1, 6, 5}};
    // A depth that changes over the quad (tested and written) takes the
    // coordinates down another path than a flat one; the texels stay the same.
    for (const auto& r : rects)
        for (const bool sloped : {false, true}) {
            SCOPED_TRACE(testing::Message() << r.w << (sloped ? " sloped depth" : " flat depth"));
            GXSetZMode(sloped, GX_ALWAYS, sloped);
            Fill(kBlack);
            const float x0 = static_cast<float>(r.x0), y0 = static_cast<float>(r.y0);
            const float w = static_cast<float>(r.w), h = static_cast<float>(r.h);
            const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
            GXBegin(GX_QUADS, GX_VTXFMT0, 4);
            for (const auto& k : corners) {
                Vertex(x0 + k[0], y0 + k[1], sloped ? 0.2f + 0.5f * k[0] / w : 0.0f, kWhite);
                GXTexCoord2f32(k[0] / 4, k[1] / 4);
                GXTexCoord2f32(k[1] / 4, k[0] / 4);
                GXTexCoord2f32(k[0] / 4, (k[1] + 1) / 4);
            }
            GXEnd();
            for (u32 y = r.y0; y < r.y0 + r.h; ++y)
                for (u32 x = r.x0; x < r.x0 + r.w; ++x) {
                    const u32 u = (x - r.x0) % 4, v = (y - r.y0) % 4;
                    const GXColor got = At(x, y);
                    ASSERT_EQ(got.r, 40 + 50 * u + 10 * v) << x << ", " << y;
                    ASSERT_EQ(got.g, 30 + 60 * v + 5 * u) << x << ", " << y;
                    ASSERT_EQ(got.b, 20 + 40 * u + 10 * ((v + 1) % 4)) << x << ", " << y;
                }
        }
}

TEST_F(GXDrawTest, GeometryBehindTheEyeOrFlatIsDrawnSafely) {
    Perspective(1, 100);
    // One corner behind the eye (w < 0), one on the eye plane (w = 0).
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
    Vertex(-1, 1, -2, kWhite);
    Vertex(1, 1, 5, kWhite);
    Vertex(0, -1, -2, kWhite);
    Vertex(0, 0, 0, kWhite);
    Vertex(1, 0, 0, kWhite);
    Vertex(0, 1, -3, kWhite);
    GXEnd();
    // A triangle of no area, and one far larger than the screen.
    PixelProjection();
    Fill(kBlack);
    Quad(10, 10, 10, 50, 0, kWhite);
    EXPECT_EQ(At(10, 20).r, 0);
    GXSetScissor(100, 100, 4, 4);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    Vertex(-1.0e9f, -1.0e9f, 0, kWhite);
    Vertex(1.0e9f, -1.0e9f, 0, kWhite);
    Vertex(0, 1.0e9f, 0, kWhite);
    GXEnd();
    EXPECT_EQ(At(101, 101).r, 255);
    EXPECT_EQ(At(99, 101).r, 0);
}

TEST_F(GXDrawTest, ListsWithUnusableFloatsAreRefusedWithoutATrap) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::signaling_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1.0e30f};
    for (float b : bad) {
        const u32 refused = host::GXRefusedGeometry();
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        Vertex(0, 0, 0, kWhite);
        Vertex(b, 0, 0, kWhite);
        Vertex(8, 8, 0, kWhite);
        Vertex(0, 8, 0, kWhite);
        GXEnd();
        EXPECT_EQ(host::GXRefusedGeometry(), refused + 1);
    }
    // The same in a display list: the primitive goes, the list's next one is drawn.
    alignas(32) u8 list[128] = {};
    u8* p = list;
    auto f32be = [&p](float v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 3; i >= 0; --i) *p++ = static_cast<u8>(bits >> (8 * i));
    };
    auto vertex = [&](float x, float y) {
        f32be(x), f32be(y), f32be(0);
        for (int i = 0; i < 4; ++i) *p++ = 255;
    };
    *p++ = GX_TRIANGLES;
    *p++ = 0, *p++ = 3;
    vertex(std::numeric_limits<float>::signaling_NaN(), 0), vertex(16, 0), vertex(0, 16);
    *p++ = GX_TRIANGLES;
    *p++ = 0, *p++ = 3;
    vertex(20, 0), vertex(36, 0), vertex(20, 16);
    const u32 refused = host::GXRefusedGeometry();
    GXCallDisplayList(list, sizeof list);
    EXPECT_EQ(host::GXRefusedGeometry(), refused + 1);
    EXPECT_EQ(At(2, 2).r, 0);
    EXPECT_EQ(At(22, 2).r, 255);
    EXPECT_EQ(At(300, 300).r, 0);
}

// --- Lighting -----------------------------------------------------------------------------

// Light 1 in grey 100 at (x, y, z).
void GreyLightAt(float x, float y, float z) {
    GXLightObj light;
    GXInitLightColor(&light, {100, 100, 100, 255});
    GXInitLightPos(&light, x, y, z);
    GXLoadLightObjImm(&light, GX_LIGHT1);
}

// Direct positions, float normals and colours.
void DirectLitFormat() {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
}

TEST_F(GXDrawTest, ALightSixtyDegreesOffTheNormalGivesHalfItsColour) {
    DirectLitFormat();
    // Far away along (sin 60, 0, cos 60) from a normal of (0, 0, 1).
    GreyLightAt(1.0e5f * std::sqrt(3.0f) / 2, 0, 1.0e5f * 0.5f);
    struct Case {
        GXColorSrc ambSrc;
        GXColor want;
    } cases[] = {
        // Material 200 x (ambient 50 + 100 x 0.5) / 255 = 78.4.
        {GX_SRC_REG, {78, 78, 78, 255}},
        // Ambient from the vertex colour (20, 40, 60): 200 x (amb + 50) / 255 = 54.9, 70.6, 86.3.
        {GX_SRC_VTX, {55, 71, 86, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ambSrc);
        GXSetChanCtrl(GX_COLOR0, GX_TRUE, c.ambSrc, GX_SRC_REG, GX_LIGHT1, GX_DF_CLAMP, GX_AF_NONE);
        GXSetChanAmbColor(GX_COLOR0A0, {50, 50, 50, 255});
        GXSetChanMatColor(GX_COLOR0A0, {200, 200, 200, 255});
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        const float corners[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
        for (const auto& k : corners) {
            GXPosition3f32(k[0], k[1], 0);
            GXNormal3f32(0, 0, 1);
            GXColor4u8(20, 40, 60, 255);
        }
        GXEnd();
        ExpectNear(At(4, 4), c.want, 2);
    }
    // Turned away, only the ambient lights it: 200 x 50 / 255 = 39.2.
    GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT1, GX_DF_CLAMP, GX_AF_NONE);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float corners[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    for (const auto& k : corners) {
        GXPosition3f32(k[0], k[1], 0);
        GXNormal3f32(0, 0, -1);
        GXColor4u8(20, 40, 60, 255);
    }
    GXEnd();
    ExpectNear(At(4, 4), {39, 39, 39, 255}, 2);
}

// Three quads of one primitive, each with its own normal and ambient colour (from
// its vertices), under a far light straight above: every corner is lit by its own
// values, and a sum past full brightness gives the material itself.
TEST_F(GXDrawTest, EachQuadOfALitPrimitiveTakesItsOwnNormalAndAmbient) {
    DirectLitFormat();
    GreyLightAt(0, 0, 1.0e5f);
    GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT1, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanMatColor(GX_COLOR0A0, {200, 200, 200, 255});
    struct Case {
        float normal[3];
        GXColor ambient;
        GXColor want;
    } cases[] = {
        // Facing the light: 200 x (ambient + 100) / 255, the blue sum 300 held at 255.
        {{0, 0, 1}, {50, 100, 200, 255}, {118, 157, 200, 255}},
        // Turned away: 200 x ambient / 255.
        {{0, 0, -1}, {50, 100, 200, 255}, {39, 78, 157, 255}},
        // Sixty degrees off: half the light, 200 x (ambient + 50) / 255.
        {{0.8660254f, 0, 0.5f}, {0, 60, 150, 255}, {39, 86, 157, 255}},
    };
    GXBegin(GX_QUADS, GX_VTXFMT0, 12);
    for (int q = 0; q < 3; ++q) {
        const float x = 10.0f + 20.0f * static_cast<float>(q);
        const float corners[4][2] = {{x, 10}, {x + 10, 10}, {x + 10, 20}, {x, 20}};
        for (const auto& k : corners) {
            GXPosition3f32(k[0], k[1], 0);
            GXNormal3f32(cases[q].normal[0], cases[q].normal[1], cases[q].normal[2]);
            GXColor4u8(cases[q].ambient.r, cases[q].ambient.g, cases[q].ambient.b, 255);
        }
    }
    GXEnd();
    for (int q = 0; q < 3; ++q) {
        SCOPED_TRACE(q);
        ExpectNear(At(15 + 20 * static_cast<u32>(q), 15), cases[q].want, 1);
    }
}

// Three lit quads in a row from indexed arrays, each sharing its left corners'
// positions with its neighbour's right ones: the middle quad with another normal
// index, the right one with another colour index. A corner is the whole of its
// indices, so each quad is lit evenly with its own normal and colour up to the
// shared edge.
TEST_F(GXDrawTest, IndexedCornersSharingAPositionKeepTheirOwnNormalAndColour) {
    // Positions (s16, big-endian) on two rows of four, ten pixels apart.
    alignas(32) u8 positions[8 * 6] = {};
    for (int k = 0; k < 8; ++k) {
        positions[6 * k + 1] = static_cast<u8>(10 + 10 * (k % 4));
        positions[6 * k + 3] = static_cast<u8>(10 + 10 * (k / 4));
    }
    // Normals (s8, six fraction bits): toward the light and away from it.
    alignas(32) const u8 normals[] = {0, 0, 64, 0, 0, 0xC0};
    alignas(32) const u8 colours[] = {200, 200, 200, 255, 100, 50, 250, 255};
    DCStoreRange(positions, sizeof positions);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
    GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
    GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
    GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
    GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetArray(GX_VA_POS, positions, 6);
    GXSetArray(GX_VA_NRM, normals, 3);
    GXSetArray(GX_VA_CLR0, colours, 4);
    GreyLightAt(0, 0, 1.0e5f);
    GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT1, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, {50, 50, 50, 255});
    struct Case {
        u16 normal, colour;
        GXColor want;
    } cases[] = {
        // Lit: 200 x (50 + 100) / 255.
        {0, 0, {118, 118, 118, 255}},
        // Turned away, ambient only: 200 x 50 / 255.
        {1, 0, {39, 39, 39, 255}},
        // The other colour: (100, 50, 250) x 50 / 255.
        {1, 1, {20, 10, 49, 255}},
    };
    GXBegin(GX_QUADS, GX_VTXFMT3, 12);
    for (u16 q = 0; q < 3; ++q) {
        const u16 corners[4] = {q, static_cast<u16>(q + 1), static_cast<u16>(q + 5), static_cast<u16>(q + 4)};
        for (u16 c : corners) {
            GXPosition1x16(c);
            GXNormal1x16(cases[q].normal);
            GXColor1x16(cases[q].colour);
        }
    }
    GXEnd();
    for (u32 q = 0; q < 3; ++q)
        for (u32 x : {10 + 10 * q, 15 + 10 * q, 19 + 10 * q}) {
            SCOPED_TRACE(testing::Message() << "quad " << q << " x " << x);
            ExpectNear(At(x, 15), cases[q].want, 1);
        }
}

// --- Combiner -----------------------------------------------------------------------------

// One stage: colour = d op (a (1 - c) + b c), from registers set per case.
struct TevCase {
    const char* what;
    GXTevColorArg a, b, c, d;
    GXTevOp op;
    GXTevScale scale;
    GXColor want;
};

TEST_F(GXDrawTest, OneStageProgramsComputeTheirFormula) {
    GXSetTevColor(GX_TEVREG0, {40, 80, 120, 255});
    GXSetTevColor(GX_TEVREG1, {200, 100, 50, 255});
    GXSetTevKColor(GX_KCOLOR2, {10, 20, 30, 64});
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K2);
    const TevCase cases[] = {
        {"c = 0 takes a", GX_CC_C0, GX_CC_C1, GX_CC_ZERO, GX_CC_ZERO, GX_TEV_ADD, GX_CS_SCALE_1, {40, 80, 120, 255}},
        {"c = 1 takes b", GX_CC_C0, GX_CC_C1, GX_CC_ONE, GX_CC_ZERO, GX_TEV_ADD, GX_CS_SCALE_1, {200, 100, 50, 255}},
        {"a half of each", GX_CC_C0, GX_CC_C1, GX_CC_HALF, GX_CC_ZERO, GX_TEV_ADD, GX_CS_SCALE_1, {120, 90, 85, 255}},
        {"d plus b", GX_CC_ZERO, GX_CC_C1, GX_CC_ONE, GX_CC_C0, GX_TEV_ADD, GX_CS_SCALE_1, {240, 180, 170, 255}},
        {"d minus b", GX_CC_ZERO, GX_CC_C0, GX_CC_ONE, GX_CC_C1, GX_TEV_SUB, GX_CS_SCALE_1, {160, 20, 0, 255}},
        {"scale 2", GX_CC_ZERO, GX_CC_C0, GX_CC_ONE, GX_CC_ZERO, GX_TEV_ADD, GX_CS_SCALE_2, {80, 160, 240, 255}},
        {"konst", GX_CC_ZERO, GX_CC_KONST, GX_CC_ONE, GX_CC_ZERO, GX_TEV_ADD, GX_CS_SCALE_1, {10, 20, 30, 255}},
        {"a times b", GX_CC_ZERO, GX_CC_C1, GX_CC_A0, GX_CC_ZERO, GX_TEV_ADD, GX_CS_SCALE_1, {200, 100, 50, 255}},
        {"vertex alpha", GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASA, GX_TEV_ADD, GX_CS_SCALE_1, {7, 7, 7, 255}},
    };
    for (const TevCase& c : cases) {
        SCOPED_TRACE(c.what);
        GXSetTevColorIn(GX_TEVSTAGE0, c.a, c.b, c.c, c.d);
        GXSetTevColorOp(GX_TEVSTAGE0, c.op, GX_TB_ZERO, c.scale, GX_TRUE, GX_TEVPREV);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
        GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_1);
        Quad(0, 0, 4, 4, 0, {1, 2, 3, 7});
        ExpectNear(At(1, 1), c.want, 1);
    }
    // The konst alpha, and a fixed fraction.
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K2_A);
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_1_2);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
    Quad(0, 0, 4, 4, 0, kWhite);
    ExpectNear(At(1, 1), {128, 128, 128, 64}, 4, true);
}

// A stage that only multiplies (a and d zero) rounds (b c' + 128) / 256, c' = c + c / 128:
// 128 x 1 -> 1 (256 / 256), 160 x 4 -> 3 (768 / 256), 128 x 131 -> 66 (16,896 / 256), and
// alpha 192 x 2 -> 2 (512 / 256); rounding down instead would give 0, 2, 65 and 1, and
// c' = c would give 65 for the blue. Alone, and as the last of two stages.
TEST_F(GXDrawTest, AProductStageRoundsHalvesUp) {
    GXSetTevColor(GX_TEVREG0, {1, 4, 130, 2});
    // Only a pixel whose alpha came out 2 is drawn.
    GXSetAlphaCompare(GX_EQUAL, 2, GX_AOP_AND, GX_ALWAYS, 0);
    for (int stages : {1, 2}) {
        SCOPED_TRACE(stages);
        Fill(kBlack);
        const GXTevStageID last = stages == 1 ? GX_TEVSTAGE0 : GX_TEVSTAGE1;
        GXSetNumTevStages(static_cast<u8>(stages));
        // The first of two passes the vertex colour on in the previous register.
        GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        const bool alone = stages == 1;
        GXSetTevColorIn(last, GX_CC_ZERO, alone ? GX_CC_RASC : GX_CC_CPREV, GX_CC_C0, GX_CC_ZERO);
        GXSetTevAlphaIn(last, GX_CA_ZERO, alone ? GX_CA_RASA : GX_CA_APREV, GX_CA_A0, GX_CA_ZERO);
        GXSetTevColorOp(last, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(last, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        Quad(0, 0, 4, 4, 0, {128, 160, 128, 192});
        const GXColor c = At(1, 1);
        EXPECT_EQ(c.r, 1);
        EXPECT_EQ(c.g, 3);
        EXPECT_EQ(c.b, 66);
    }
}

TEST_F(GXDrawTest, AnUnclampedStageCarriesANegativeValueToTheNext) {
    GXSetNumTevStages(2);
    GXSetTevColor(GX_TEVREG0, {50, 50, 50, 255});
    GXSetTevColor(GX_TEVREG1, {100, 100, 100, 255});
    GXSetTevColor(GX_TEVREG2, {80, 80, 80, 255});
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    // Stage 0: 50 - 100 = -50 into the previous register; stage 1: -50 + 80.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_C1, GX_CC_ONE, GX_CC_C0);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_C2, GX_CC_ONE, GX_CC_CPREV);
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    for (bool clamp : {false, true}) {
        SCOPED_TRACE(clamp);
        GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, clamp, GX_TEVPREV);
        Quad(0, 0, 4, 4, 0, kWhite);
        EXPECT_EQ(At(1, 1).r, clamp ? 80 : 30);
    }
    // Signed registers keep their sign too: -40 + 80.
    GXSetTevColorS10(GX_TEVREG0, {-40, -40, -40, 255});
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
    Quad(0, 0, 4, 4, 0, kWhite);
    EXPECT_EQ(At(1, 1).r, 40);
}

TEST_F(GXDrawTest, SwapTablesReorderTheVertexColour) {
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_BLUE, GX_CH_GREEN, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_RED);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP1, GX_TEV_SWAP0);
    Quad(0, 0, 4, 4, 0, {40, 80, 120, 200});
    ExpectNear(At(1, 1), {120, 80, 40, 200}, 3, true);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP2, GX_TEV_SWAP0);
    Quad(0, 0, 4, 4, 0, {40, 80, 120, 200});
    ExpectNear(At(1, 1), {200, 200, 200, 40}, 3, true);
}

TEST_F(GXDrawTest, AStageWithoutAChannelReadsZero) {
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    Fill(kWhite);
    Quad(0, 0, 4, 4, 0, kWhite);
    EXPECT_EQ(At(1, 1).r, 0);
}

// --- Threads ------------------------------------------------------------------------------

// A scene that reaches every path of the drawing threads: blended, depth-tested
// triangles in more batches than a queue holds, a textured quad, lines, fog, a
// scissor box offset and an odd scissor, a texture copy part way that is drawn
// back, and long strips, fans and quads.
class GXThreadsTest : public GXDrawTest {
protected:
    struct Result {
        std::vector<GXColor> colour;
        std::vector<u32> depth;
        std::vector<u8> copy;
    };

    Result Scene(int threads) {
        const int saved = gxsw::DrawThreads();
        gxsw::SetDrawThreads(threads);
        const Result r = Draw();
        gxsw::SetDrawThreads(saved);
        return r;
    }

    static void ExpectSame(const Result& one, const Result& many) {
        ASSERT_EQ(one.colour.size(), many.colour.size());
        EXPECT_EQ(std::memcmp(one.colour.data(), many.colour.data(), one.colour.size() * sizeof(GXColor)), 0);
        EXPECT_TRUE(one.depth == many.depth);
        EXPECT_TRUE(one.copy == many.copy);
        // Not trivially equal: the copy holds drawn pixels, not the cleared black.
        EXPECT_LT(std::count(one.copy.begin(), one.copy.end(), u8{0}), static_cast<long>(one.copy.size() / 4));
    }

    void TearDown() override {
        gxsw::SetDrawThreadsLoadProbe(nullptr);
        gxsw::SetDrawThreadsFollowLoad(true);
        GXDrawTest::TearDown();
    }

private:
    Result Draw() {
        alignas(32) static u8 texels[16 * 16 * 4];
        for (size_t i = 0; i < sizeof texels; ++i) texels[i] = static_cast<u8>(i * 37 + (i >> 6));
        alignas(32) static u8 copied[64 * 64 * 4];
        Fill(kBlack, 0xFFFFFF);
        GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        u32 seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        auto triangles = [&](int n, GXPrimitive kind = GX_TRIANGLES) {
            GXBegin(kind, GX_VTXFMT0, static_cast<u16>(3 * n));
            for (int i = 0; i < 3 * n; ++i) {
                const GXColor c = {static_cast<u8>(next()), static_cast<u8>(next()), static_cast<u8>(next()),
                                   static_cast<u8>(next())};
                Vertex(static_cast<float>(next() % 700) - 30, static_cast<float>(next() % 540) - 30,
                       static_cast<float>(next() % 1000) / 1000.0f, c);
            }
            GXEnd();
        };
        triangles(2500);
        // More small triangles in one draw than a queue holds, piled on one patch so
        // that the batches' order shows in every blended pixel.
        const int kPile = static_cast<int>(gxsw::kQueueRoom) + 900;
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, static_cast<u16>(3 * kPile));
        for (int i = 0; i < kPile; ++i) {
            const float x = 200.0f + static_cast<float>(next() % 120), y = 150.0f + static_cast<float>(next() % 60);
            const float z = static_cast<float>(next() % 1000) / 1000.0f;
            const GXColor c = {static_cast<u8>(next()), static_cast<u8>(next()), static_cast<u8>(next()),
                               static_cast<u8>(next())};
            Vertex(x, y, z, c);
            Vertex(x + 5, y + 1, z, c);
            Vertex(x + 1, y + 4, z, c);
        }
        GXEnd();
        GXSetFog(GX_FOG_ORTHO_LIN, 0.2f, 0.8f, 0, 1, {40, 80, 120, 255});
        GXBegin(GX_LINES, GX_VTXFMT0, 2 * 40);
        for (int i = 0; i < 2 * 40; ++i)
            Vertex(static_cast<float>(next() % 640), static_cast<float>(next() % 480), 0.1f, kWhite);
        GXEnd();
        GXSetScissorBoxOffset(4, -6);
        GXSetScissor(5, 7, 600, 400);
        triangles(200);
        GXSetScissorBoxOffset(0, 0);
        GXSetScissor(0, 0, 640, 480);
        GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, kBlack);
        GXTexObj obj;
        GXInitTexObj(&obj, texels, 16, 16, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
        GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        DrawTexture(obj, 37, 41, 250, 170, 0.05f, 3.3f);
        GXSetTexCopySrc(100, 100, 64, 64);
        GXSetTexCopyDst(64, 64, GX_TF_RGBA8, GX_FALSE);
        GXCopyTex(copied, GX_TRUE);
        GXInitTexObj(&obj, copied, 64, 64, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
        DrawTexture(obj, 300, 200, 128, 96, 0.01f);
        triangles(300);
        // Long strips, fans and quads are set up on the threads too, keeping the
        // winding the culling sees.
        GXSetCullMode(GX_CULL_BACK);
        for (GXPrimitive kind : {GX_TRIANGLESTRIP, GX_TRIANGLEFAN, GX_QUADS}) triangles(200, kind);
        GXSetCullMode(GX_CULL_NONE);
        Result r;
        for (u32 y = 0; y < GX_MAX_EFB_HEIGHT; ++y)
            for (u32 x = 0; x < GX_MAX_EFB_WIDTH; ++x) {
                r.colour.push_back(At(x, y));
                r.depth.push_back(host::GXEfbDepth(x, y));
            }
        r.copy.assign(copied, copied + sizeof copied);
        return r;
    }
};

TEST_F(GXThreadsTest, DrawingThreadsMakeTheSamePixelsAsOne) {
    gxsw::SetDrawThreadsFollowLoad(false);  // all four draw, whatever else runs
    const Result one = Scene(1);
    ExpectSame(one, Scene(4));
}

// Going from the threads to the caller alone and back as the load comes and
// goes, many times within the scene, draws what was queued first.
TEST_F(GXThreadsTest, ThreadsComingAndGoingWithTheLoadMakeTheSamePixelsAsOne) {
    const Result one = Scene(1);
    static int looks = 0;
    looks = 0;
    // Idle at one look in four: the caller goes on alone for a while each time.
    gxsw::SetDrawThreadsLoadProbe([] { return ++looks % 4 == 1 ? 0 : 1000; });
    const Result many = Scene(4);
    ExpectSame(one, many);
    EXPECT_GE(looks, 4);
}

// The caller keeps a core; every runnable thread of another program takes one.
TEST(GXDrawThreads, HelpersAreNoMoreThanTheIdleCores) {
    struct Case {
        int threads, cpus, others, helpers;
    } const cases[] = {
        {4, 8, 0, 4},   // a quiet machine: all of them
        {4, 8, 5, 2},   // two cores idle
        {4, 8, 7, 0},   // every core busy: the caller alone
        {4, 8, 20, 0},  // overloaded
        {4, 2, 0, 1},   // two cores: one helper
        {1, 8, 0, 1},
        {4, 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gxsw::HelpersWithRoom(c.threads, c.cpus, c.others), c.helpers)
            << c.threads << " threads, " << c.cpus << " cores, " << c.others << " others";
}

}  // namespace
