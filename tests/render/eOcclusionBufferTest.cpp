// The occlusion buffer's own parts: sizes and levels, the pyramid's sampling rule,
// the test of screen boxes, the command chunks, strips and the reference
// rasterizer's stepping rules worked out pixel by pixel.
#include "render/eOcclusionBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/cMemPool.h"
#include "render/eCamera.h"
#include "render/eOcclusionMesh.h"

namespace {

eCamera Camera(int width, int height) {
    eCamera camera(0);
    camera.SetFOV(90.0f, 1.0f, 1000.0f);
    const eViewport viewport(0, 0, width, height);
    camera.SetViewport(&viewport, false);
    return camera;
}

// --- Sizes and the pyramid -----------------------------------------------------------------------

TEST(eOcclusionBuffer, SizesAreAnEighthRoundedUpToFourAndLevelsHalveToOne) {
    struct Case {
        int viewWidth, viewHeight, width, height;
        std::vector<std::pair<int, int>> levels;
    };
    const Case cases[] = {
        {640, 448, 80, 56, {{40, 28}, {20, 14}, {10, 7}, {5, 4}, {3, 2}, {2, 1}, {1, 1}}},
        {8, 8, 4, 4, {{2, 2}, {1, 1}}},
        {15, 100, 4, 12, {{2, 6}, {1, 3}, {1, 2}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewWidth);
        eOcclusionBuffer buffer;
        ASSERT_TRUE(buffer.Initialize(Camera(c.viewWidth, c.viewHeight)));
        EXPECT_EQ(buffer.GetWidth(), c.width);
        EXPECT_EQ(buffer.GetHeight(), c.height);
        ASSERT_EQ(buffer.GetNumLevels(), int(c.levels.size()));
        int bytes = 0;
        for (int i = 0; i < buffer.GetNumLevels(); ++i) {
            EXPECT_EQ(buffer.GetLevel(i).width, c.levels[i].first) << i;
            EXPECT_EQ(buffer.GetLevel(i).height, c.levels[i].second) << i;
            bytes += 2 * ((c.levels[i].first * c.levels[i].second * 4 + 15) / 16 * 16);
        }
        EXPECT_EQ(buffer.GetPyramidBytes(), bytes);
    }
}

TEST(eOcclusionBuffer, AViewUnderEightPixelsHasNoTexels) {
    for (const auto& [w, h] : {std::pair{4, 448}, std::pair{640, 7}}) {
        eOcclusionBuffer buffer;
        EXPECT_FALSE(buffer.Initialize(Camera(w, h)));
        EXPECT_EQ(buffer.GetNumLevels(), 0);
        // Whatever asks gets "partly hidden", never "hidden".
        EXPECT_EQ(buffer.IsOccluded(mVec3(-0.5f, -0.5f, 0.9f), mVec3(0.5f, 0.5f, 0.95f)), 1);
    }
}

TEST(eOcclusionBuffer, ATexelOfAThreeWideSourceOverlapsItsNeighbour) {
    // 96x32 gives 12x4 with levels 6x2, 3x1, 2x1, 1x1. Columns 0-3 hold 0.3, 4-7
    // 0.6 and 8-11 0.2, so the 3x1 level is (0.3, 0.6, 0.2) in both images. The 2x1
    // level samples columns (0, 1) and ((1 * (3 << 12) / 2) >> 12 = 1, 2).
    eOcclusionBuffer buffer;
    ASSERT_TRUE(buffer.Initialize(Camera(96, 32)));
    ASSERT_EQ(buffer.GetNumLevels(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) buffer.GetDepth()[y * 12 + x] = x < 4 ? 0.3f : (x < 8 ? 0.6f : 0.2f);
    buffer.GenerateHierarchalDepthMaps();
    const eOcclusionMinMaxBuffer& three = buffer.GetLevel(1);
    EXPECT_EQ(three.minimum[1], 0.6f);
    const eOcclusionMinMaxBuffer& two = buffer.GetLevel(2);
    EXPECT_EQ(two.minimum[0], 0.3f);
    EXPECT_EQ(two.minimum[1], 0.2f);
    EXPECT_EQ(two.maximum[0], 0.6f);
    EXPECT_EQ(two.maximum[1], 0.6f) << "column 1 of the source is shared";
    EXPECT_EQ(buffer.GetLevel(3).minimum[0], 0.2f);
    EXPECT_EQ(buffer.GetLevel(3).maximum[0], 0.6f);
}

TEST(eOcclusionBuffer, AOneColumnSourceReadsItsColumnTwice) {
    // 32x64 gives 4x8 with levels 2x4, 1x2, 1x1: the last two come from one column.
    eOcclusionBuffer buffer;
    ASSERT_TRUE(buffer.Initialize(Camera(32, 64)));
    ASSERT_EQ(buffer.GetNumLevels(), 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) buffer.GetDepth()[y * 4 + x] = 0.1f * float(y + 1);
    buffer.GenerateHierarchalDepthMaps();
    const eOcclusionMinMaxBuffer& column = buffer.GetLevel(1);
    EXPECT_EQ(column.minimum[0], 0.1f);
    EXPECT_EQ(column.maximum[0], 0.1f * 4);
    EXPECT_EQ(column.minimum[1], 0.1f * 5);
    EXPECT_EQ(column.maximum[1], 0.1f * 8);
    EXPECT_EQ(buffer.GetLevel(2).minimum[0], 0.1f);
    EXPECT_EQ(buffer.GetLevel(2).maximum[0], 0.1f * 8);
}

// --- The test of a screen box --------------------------------------------------------------------

class eOcclusionTestBox : public ::testing::Test {
protected:
    // 640x448: 80x56 texels, seven levels; every texel at `depth`.
    void Fill(float depth) {
        ASSERT_TRUE(buffer.Initialize(Camera(640, 448)));
        for (int i = 0; i < 80 * 56; ++i) buffer.GetDepth()[i] = depth;
        buffer.GenerateHierarchalDepthMaps();
    }
    eOcclusionBuffer buffer;
};

TEST_F(eOcclusionTestBox, WithNothingDrawnBoxesInFrontAnswerTwoAndNoneAnswersZero) {
    Fill(1.0f);
    struct Case {
        mVec3 lo, hi;
        int want;
    };
    const Case cases[] = {
        {{-0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 0.9f}, 2},
        {{-0.01f, -0.01f, 0.5f}, {0.01f, 0.01f, 0.6f}, 2},  // a small box starts at a fine level
        {{-1.0f, -1.0f, -3.0f}, {1.0f, 1.0f, 0.999f}, 2},
        {{-0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 1.0f}, 1},     // reaches the far depth
        {{-0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 5.0f}, 1},     // beyond it, clamped to it
        {{0.9f, 0.9f, 1.0f}, {0.95f, 0.95f, 2.0f}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(buffer.IsOccluded(c.lo, c.hi), c.want) << c.lo.x << " " << c.hi.z;
}

TEST_F(eOcclusionTestBox, BehindInFrontAndAcrossTheDepthsUnderIt) {
    Fill(0.5f);
    EXPECT_EQ(buffer.IsOccluded(mVec3(-0.2f, -0.2f, 0.6f), mVec3(0.2f, 0.2f, 0.7f)), 0);
    EXPECT_EQ(buffer.IsOccluded(mVec3(-0.2f, -0.2f, 0.1f), mVec3(0.2f, 0.2f, 0.4f)), 2);
    EXPECT_EQ(buffer.IsOccluded(mVec3(-0.2f, -0.2f, 0.4f), mVec3(0.2f, 0.2f, 0.6f)), 1);
}

TEST_F(eOcclusionTestBox, AScreenWideBoxIsDecidedAtTheCoarsestLevel) {
    Fill(0.5f);
    // The finer levels now say "in front": an answer of 0 comes from the 1x1 level.
    for (int i = 0; i + 1 < buffer.GetNumLevels(); ++i) {
        eOcclusionMinMaxBuffer& l = buffer.GetLevel(i);
        for (int t = 0; t < l.width * l.height; ++t) l.minimum[t] = l.maximum[t] = 1.0f;
    }
    EXPECT_EQ(buffer.GetStartLevel(0.9f), buffer.GetNumLevels() - 1);
    EXPECT_EQ(buffer.IsOccluded(mVec3(-0.9f, -0.9f, 0.6f), mVec3(0.9f, 0.9f, 0.7f)), 0);
}

TEST_F(eOcclusionTestBox, AnUndecidedLevelRefinesAndLevelZeroUndecidedAnswersOne) {
    Fill(1.0f);
    // Left half of the screen at depth 0.25, right half empty: the coarse levels mix
    // the two (minimum 0.25, maximum 1.0) and a box at 0.5 must look finer.
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 40; ++x) buffer.GetDepth()[y * 80 + x] = 0.25f;
    buffer.GenerateHierarchalDepthMaps();
    EXPECT_EQ(buffer.IsOccluded(mVec3(-0.9f, -0.5f, 0.5f), mVec3(-0.3f, 0.5f, 0.6f)), 0) << "within the left half";
    EXPECT_EQ(buffer.IsOccluded(mVec3(0.3f, -0.5f, 0.5f), mVec3(0.9f, 0.5f, 0.6f)), 2) << "within the right half";
    EXPECT_EQ(buffer.IsOccluded(mVec3(-0.5f, -0.5f, 0.5f), mVec3(0.5f, 0.5f, 0.6f)), 1) << "over both";
}

TEST_F(eOcclusionTestBox, TheStartLevelComesFromTheSizesPowerOfTwo) {
    Fill(1.0f);
    // Seven levels: the exponent k of 1/size (1/0.3 = 3.3 has k = 1) takes the
    // start level to 7 - k, at most the coarsest (6), at least 0.
    const std::pair<float, int> cases[] = {{1.0f, 6},   {0.5f, 6},  {0.3f, 6},   {0.25f, 5},     {0.2f, 5},
                                           {0.125f, 4}, {0.01f, 1}, {0.005f, 0}, {1e-30f, 0}, {0.0f, 6}};
    for (const auto& [size, level] : cases) EXPECT_EQ(buffer.GetStartLevel(size), level) << size;
}

// --- Commands ------------------------------------------------------------------------------------

class eOcclusionRaster : public ::testing::Test {
protected:
    static constexpr int kW = 8, kH = 8;
    void SetUp() override {
        for (float& d : depth) d = 1.0f;
        raster.SetDepthTarget(depth, kW, kH);
    }
    // The rows of the image as text: '.' for 1.0, '#' for anything written.
    std::vector<std::string> Picture() const {
        std::vector<std::string> rows;
        for (int y = 0; y < kH; ++y) {
            std::string row;
            for (int x = 0; x < kW; ++x) row += depth[y * kW + x] == 1.0f ? '.' : '#';
            rows.push_back(row);
        }
        return rows;
    }
    float depth[kW * kH];
    eOcclusionRasterizerRef raster;
};

TEST_F(eOcclusionRaster, AFlatTopTriangleSteppedByHand) {
    // (1, 1), (5, 1), (1, 5) with depth 0.25 + x/16 + y/8. Flat top: the left edge
    // stays at x = 1, the right one starts at 5 and steps -4096 a row; rows 1 to 4
    // end (exclusive) at columns 5, 4, 3, 2. Every depth is exact in floats.
    auto z = [](float x, float y) { return 0.25f + x / 16.0f + y / 8.0f; };
    raster.RasterizeTriangle(mVec4(1, 1, z(1, 1), 1), mVec4(5, 1, z(5, 1), 1), mVec4(1, 5, z(1, 5), 1), 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inside = y >= 1 && y <= 4 && x >= 1 && x + y <= 5;
            EXPECT_EQ(depth[y * kW + x], inside ? z(float(x), float(y)) : 1.0f) << x << "," << y;
        }
}

TEST_F(eOcclusionRaster, AGeneralTriangleSteppedByHand) {
    // Top (2, 0), middle (0, 3), bottom (6, 6); c = 4*3 - (-2)*6 = 24 > 0 puts the
    // middle on the left. Left edge: 8192 - 2730 a row (4096*-2/3 truncated), then
    // from the middle 0 + 8192 a row; right edge 8192 + 2730 a row (16384/6).
    // Rows and their left edges:   1: 5462  2: 2732  3: 0  4: 8192  5: 16384
    //       and their right edges: 1: 10922 2: 13652 3: 16382 4: 19112 5: 21842
    // Depth 0.25 + x/32 + y/16 (dz/dx 1/32, dz/dy 1/16); a row starts at the exact
    // left edge left/4096, then adds 1/32 per pixel.
    auto z = [](double x, double y) { return 0.25 + x / 32.0 + y / 16.0; };
    raster.RasterizeTriangle(mVec4(2, 0, float(z(2, 0)), 1), mVec4(0, 3, float(z(0, 3)), 1),
                             mVec4(6, 6, float(z(6, 6)), 1), -1);
    struct Row {
        int y, left, right;
    };
    const Row rows[] = {{1, 5462, 10922}, {2, 2732, 13652}, {3, 0, 16382}, {4, 8192, 19112}, {5, 16384, 21842}};
    std::vector<float> want(kW * kH, 1.0f);
    for (const Row& r : rows)
        for (int x = r.left >> 12; x < (r.right >> 12); ++x)
            want[r.y * kW + x] = float(z(r.left / 4096.0, r.y) + (x - (r.left >> 12)) / 32.0);
    for (int i = 0; i < kW * kH; ++i) EXPECT_EQ(depth[i], want[i]) << i % kW << "," << i / kW;
    EXPECT_EQ(Picture(), (std::vector<std::string>{"........", ".#......", "###.....", "###.....", "..##....",
                                                   "....#...", "........", "........"}));
}

TEST_F(eOcclusionRaster, BackFacingZeroAreaAndFlatTrianglesAreNotDrawn) {
    // Drawn with orientation 1 above; -1 is its back side.
    raster.RasterizeTriangle(mVec4(1, 1, 0.5f, 1), mVec4(5, 1, 0.5f, 1), mVec4(1, 5, 0.5f, 1), -1);
    raster.RasterizeTriangle(mVec4(1, 1, 0.5f, 1), mVec4(3, 3, 0.5f, 1), mVec4(5, 5, 0.5f, 1), 1);
    raster.RasterizeTriangle(mVec4(1, 1, 0.5f, 1), mVec4(1.4f, 1, 0.5f, 1), mVec4(6, 1.3f, 0.5f, 1), 0);
    EXPECT_EQ(Picture(), std::vector<std::string>(kH, "........"));
    // Orientation 0 draws either side.
    raster.RasterizeTriangle(mVec4(1, 1, 0.5f, 1), mVec4(5, 1, 0.5f, 1), mVec4(1, 5, 0.5f, 1), 0);
    EXPECT_EQ(depth[1 * kW + 1], 0.5f);
}

TEST_F(eOcclusionRaster, ANearerDepthWinsWhicheverComesFirst) {
    raster.RasterizeTriangle(mVec4(0, 0, 0.5f, 1), mVec4(8, 0, 0.5f, 1), mVec4(0, 8, 0.5f, 1), 0);
    raster.RasterizeTriangle(mVec4(0, 0, 0.75f, 1), mVec4(8, 0, 0.75f, 1), mVec4(0, 8, 0.75f, 1), 0);
    EXPECT_EQ(depth[0], 0.5f);
    raster.RasterizeTriangle(mVec4(0, 0, 0.25f, 1), mVec4(8, 0, 0.25f, 1), mVec4(0, 8, 0.25f, 1), 0);
    EXPECT_EQ(depth[0], 0.25f);
}

TEST_F(eOcclusionRaster, ATriangleBeyondTheViewIsClippedToIt) {
    // Clip space with w = 1: a triangle far wider than the view at depth 0.5 covers
    // every texel once clipped; the scale and offset map -1..1 onto 0..8.
    raster.SetViewport(mVec4(4, -4, 1, 1), mVec4(4, 4, 0, 0));
    raster.SetClipMask(0x40);
    raster.ClipAndRasterizeTriangle(mVec4(-10, -10, 0.5f, 1), mVec4(30, -10, 0.5f, 1), mVec4(-10, 30, 0.5f, 1), 0);
    for (float d : depth) EXPECT_EQ(d, 0.5f);
    // Wholly beyond the far plane (z > 1) or behind the eye (z < 0): nothing.
    for (float& d : depth) d = 1.0f;
    raster.ClipAndRasterizeTriangle(mVec4(-1, -1, 1.5f, 1), mVec4(1, -1, 1.5f, 1), mVec4(-1, 1, 1.5f, 1), 0);
    raster.ClipAndRasterizeTriangle(mVec4(-1, -1, -0.5f, 1), mVec4(1, -1, -0.5f, 1), mVec4(-1, 1, -0.5f, 1), 0);
    EXPECT_EQ(Picture(), std::vector<std::string>(kH, "........"));
}

TEST_F(eOcclusionRaster, ATriangleAcrossTheNearPlaneKeepsItsFarPart) {
    // In clip space the near plane is z = 0: the corner at z = -1 is cut off where
    // the edges cross it, halfway along each, so the left half stays.
    raster.SetViewport(mVec4(4, -4, 1, 1), mVec4(4, 4, 0, 0));
    raster.SetClipMask(0x40);
    raster.ClipAndRasterizeTriangle(mVec4(-1, -1, 1, 1), mVec4(1, 0, -1, 1), mVec4(-1, 1, 1, 1), 0);
    for (int y = 0; y < kH; ++y) EXPECT_EQ(depth[y * kW + 6], 1.0f) << "right of the cut, row " << y;
    EXPECT_LT(depth[4 * kW + 1], 1.0f);
    // With the near plane known to hold the occluder the cut is not made.
    for (float& d : depth) d = 1.0f;
    raster.SetClipMask(0x41);
    raster.ClipAndRasterizeTriangle(mVec4(-1, -1, 0.5f, 1), mVec4(1, 0, -0.5f, 1), mVec4(-1, 1, 0.5f, 1), 0);
    EXPECT_LT(depth[4 * kW + 6], 1.0f);
}

// A strip in normalised coordinates (identity matrices) zig-zagging over the 8x8
// target: vertex i at column (i / 2) % 9, on the upper row when i is odd, the
// triangles facing the viewer.
std::vector<mVec4> ZigZag(int count) {
    std::vector<mVec4> strip;
    for (int i = 0; i < count; ++i) {
        const float x = -1.0f + 0.25f * float((i / 2) % 9), y = (i & 1) ? 0.5f : -0.5f;
        const float z = 0.1f + 0.008f * float(i % 100);
        strip.push_back(mVec4(x, y, z, i < 2 ? 0.0f : ((i & 1) ? -1.0f : 1.0f)));
    }
    return strip;
}

class eOcclusionCommands : public eOcclusionRaster {
protected:
    // Runs commands drawing the strip into the target (inside the view: mask 0x7F).
    void Run(const std::vector<mVec4>& strip, unsigned int mask = 0x7F) {
        eOcclusionCmdBuffer commands(&pool);
        ASSERT_TRUE(commands.IsValid());
        commands.SetDepthTarget(depth, kW, kH);
        commands.Clear(1.0f);
        commands.SetViewport(mVec4(4, -4, 1, 1), mVec4(4, 4, 0, 0));
        commands.SetViewProjection(mMatrix4::Identity());
        commands.SetModel(mOCS::Identity());
        commands.DrawStrip(strip.data(), int(strip.size()), mask);
        commands.End();
        chunks = commands.GetNumChunks();
        raster.RunCmdBuffer(commands);
    }
    cDynamicMemPool pool{"eOcclusionCommands", 1u << 20, 0, 1.0f};
    int chunks = 0;
};

TEST_F(eOcclusionCommands, AVertexWithFourthValueZeroClosesNoTriangle) {
    std::vector<mVec4> strip = {{-1, -1, 0.5f, 0}, {1, -1, 0.5f, 0}, {-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}};
    Run(strip);
    EXPECT_EQ(eOcclusionRasterizerRef::s_nOccTris, 0);
    EXPECT_EQ(Picture(), std::vector<std::string>(kH, "........"));
    strip[2].w = -1.0f;
    strip[3].w = 1.0f;
    Run(strip);
    EXPECT_EQ(eOcclusionRasterizerRef::s_nOccTris, 2);
    EXPECT_EQ(Picture(), std::vector<std::string>(kH, "########"));
}

TEST_F(eOcclusionCommands, AStripSplitIntoCommandsOf252DrawsWhatItsTrianglesDraw) {
    const std::vector<mVec4> strip = ZigZag(600);
    Run(strip);
    const std::vector<float> split(depth, depth + kW * kH);
    EXPECT_EQ(eOcclusionRasterizerRef::s_nOccTris, 598);
    EXPECT_EQ(chunks, 1) << "3 commands, 603 quad words";

    // The same triangles one by one.
    for (float& d : depth) d = 1.0f;
    eOcclusionRasterizerRef direct;
    direct.SetDepthTarget(depth, kW, kH);
    auto screen = [](const mVec4& v) { return mVec4(v.x * 4 + 4, v.y * -4 + 4, v.z, 1); };
    for (size_t i = 2; i < strip.size(); ++i)
        direct.RasterizeTriangle(screen(strip[i - 2]), screen(strip[i - 1]), screen(strip[i]),
                                 strip[i].w > 0 ? 1 : -1);
    EXPECT_EQ(split, std::vector<float>(depth, depth + kW * kH));
    EXPECT_NE(Picture(), std::vector<std::string>(kH, "........"));
}

TEST_F(eOcclusionCommands, CommandsRunOnAcrossChunks) {
    // Ten strips of 252 vertices take 2,530 quad words: three chunks of 1,024.
    std::vector<mVec4> strip = ZigZag(2520);
    Run(strip);
    EXPECT_EQ(chunks, 3);
    EXPECT_EQ(eOcclusionRasterizerRef::s_nOccTris, 2518);
    // The clip path draws the same strip the same way where nothing needs cutting.
    const std::vector<float> inside(depth, depth + kW * kH);
    Run(strip, 0x40);
    EXPECT_EQ(inside, std::vector<float>(depth, depth + kW * kH));
}

TEST_F(eOcclusionCommands, AChunkHoldsCommandsUpToItsClosingWord) {
    eOcclusionCmdBuffer commands(&pool);
    // The first quad word is the chunk's own; 1,022 more leave one for the close.
    ASSERT_NE(commands.AllocCommand(1022, true), nullptr);
    EXPECT_EQ(commands.GetNumChunks(), 1);
    ASSERT_NE(commands.AllocCommand(1, true), nullptr);
    EXPECT_EQ(commands.GetNumChunks(), 2);
    commands.End();
    commands.Free();
    EXPECT_EQ(commands.GetNumChunks(), 0);
}

// --- Occlusion meshes ----------------------------------------------------------------------------

TEST(eOcclusionMesh, CopiesKeepAllFourMembers) {
    eOcclusionMesh mesh;
    mesh.strip.InsertAt(0, mVec4(1, 2, 3, 1));
    mesh.vertices.InsertAt(0, mVec3(4, 5, 6));
    mesh.indices.InsertAt(0, static_cast<unsigned short>(0));
    mesh.bounds = mBox(mVec3(-1, -1, -1), mVec3(1, 1, 1));
    const eOcclusionMesh copy = mesh;
    mesh.strip[0].x = 9.0f;
    EXPECT_EQ(copy.strip[0], mVec4(1, 2, 3, 1));
    EXPECT_EQ(copy.vertices[0], mVec3(4, 5, 6));
    EXPECT_EQ(copy.indices.GetSize(), 1);
    EXPECT_EQ(copy.bounds.max, mVec3(1, 1, 1));
}

}  // namespace
