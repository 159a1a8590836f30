// The vertex part of the graphics stand-in: decoding of display-list blocks and
// immediate primitives, and refusal of lists it cannot decode whole.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/hostcontrol_gxvertex.h"

namespace {

// A 32-byte aligned list written byte by byte, the way the graphics processor reads it.
struct alignas(32) ListBuffer {
    u8 bytes[256] = {};
    u32 at = 0;

    void Byte(u8 b) { bytes[at++] = b; }
    void Half(u16 v) {
        Byte(static_cast<u8>(v >> 8));
        Byte(static_cast<u8>(v));
    }
    void Word(u32 v) {
        Half(static_cast<u16>(v >> 16));
        Half(static_cast<u16>(v));
    }
    void Float(f32 f) {
        u32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        Word(bits);
    }
    // Position, colour, texture coordinate: the chunk vertex of 24 bytes.
    void ChunkVertex(f32 x, f32 y, f32 z, u32 rgba, f32 s, f32 t) {
        Float(x);
        Float(y);
        Float(z);
        Word(rgba);
        Float(s);
        Float(t);
    }
};

class gxVertex : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetGXVertex();
        // Slot 2: float position, RGBA8 colour, float texture coordinate, all direct.
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    }
    void TearDown() override { host::ResetGXVertex(); }
};

TEST_F(gxVertex, ListBlockDecodesToTheWrittenVertices) {
    ListBuffer list;
    list.Byte(0x00);
    list.Byte(0x82);  // quads in slot 2
    list.Half(2);
    list.ChunkVertex(1.5f, -2.0f, 3.25f, 0x11223344, 0.0f, 1.0f);
    list.ChunkVertex(-100.0f, 0.0f, 1e6f, 0xFF00FF80, 0.5f, -0.25f);
    GXCallDisplayList(list.bytes, 64);

    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].primitive, GX_QUADS);
    EXPECT_EQ(prims[0].format, 2);
    EXPECT_FALSE(prims[0].immediate);
    ASSERT_EQ(prims[0].vertices.size(), 2u);
    const host::GXDecodedVertex& a = prims[0].vertices[0];
    EXPECT_EQ(a.position[0], 1.5f);
    EXPECT_EQ(a.position[1], -2.0f);
    EXPECT_EQ(a.position[2], 3.25f);
    EXPECT_EQ(a.color[0].r, 0x11);
    EXPECT_EQ(a.color[0].g, 0x22);
    EXPECT_EQ(a.color[0].b, 0x33);
    EXPECT_EQ(a.color[0].a, 0x44);
    EXPECT_EQ(a.texCoord[0][0], 0.0f);
    EXPECT_EQ(a.texCoord[0][1], 1.0f);
    const host::GXDecodedVertex& b = prims[0].vertices[1];
    EXPECT_EQ(b.position[0], -100.0f);
    EXPECT_EQ(b.position[2], 1e6f);
    EXPECT_EQ(b.color[0].r, 0xFF);
    EXPECT_EQ(b.color[0].g, 0x00);
    EXPECT_EQ(b.color[0].a, 0x80);
    EXPECT_EQ(b.texCoord[0][0], 0.5f);
    EXPECT_EQ(b.texCoord[0][1], -0.25f);

    EXPECT_EQ(host::GXPrimitivesDrawn(), 1u);
    EXPECT_EQ(host::GXPrimitivesDrawn(GX_QUADS), 1u);
    EXPECT_EQ(host::GXVerticesDrawn(), 2u);
    EXPECT_EQ(host::GXDisplayListCalls(), 1u);
    EXPECT_EQ(host::GXRefusedGeometry(), 0u);
}

TEST_F(gxVertex, NoOpBytesSeparateBlocksOfEveryPrimitiveKind) {
    const GXPrimitive kinds[] = {GX_QUADS,  GX_TRIANGLES,  GX_TRIANGLESTRIP, GX_TRIANGLEFAN,
                                 GX_LINES, GX_LINESTRIP, GX_POINTS};
    ListBuffer list;
    for (GXPrimitive kind : kinds) {
        list.Byte(0x00);
        list.Byte(static_cast<u8>(kind | 2));
        list.Half(0);  // an empty primitive is still a whole command
    }
    GXCallDisplayList(list.bytes, 32);
    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(prims[i].primitive, kinds[i]);
        EXPECT_EQ(host::GXPrimitivesDrawn(kinds[i]), 1u);
    }
    EXPECT_EQ(host::GXVerticesDrawn(), 0u);
}

struct BadList {
    const char* name;
    u8 command;
    u16 count;
    u32 size;     // bytes handed to GXCallDisplayList
    u32 offset;   // start of the list inside the aligned buffer
};

class gxVertexBadList : public gxVertex, public ::testing::WithParamInterface<BadList> {};

// Each list starts with a whole, valid quad of one vertex, so that a partial
// decode would show.
TEST_P(gxVertexBadList, IsRefusedWholeAndCounted) {
    const BadList& c = GetParam();
    ListBuffer list;
    list.Byte(0x00);
    list.Byte(0x82);
    list.Half(1);
    list.ChunkVertex(1, 2, 3, 0xFFFFFFFF, 0, 0);
    list.Byte(c.command);
    list.Half(c.count);
    GXCallDisplayList(list.bytes + c.offset, c.size);
    EXPECT_EQ(host::GXRefusedGeometry(), 1u);
    EXPECT_EQ(host::GXPrimitivesDrawn(), 0u);
    EXPECT_EQ(host::GXVerticesDrawn(), 0u);
    EXPECT_TRUE(host::TakeGXPrimitives().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, gxVertexBadList,
    ::testing::Values(BadList{"UnknownCommand", 0x61, 0, 32, 0},
                      BadList{"QuadsTwinCode", 0x8A, 0, 32, 0},
                      // The header ends at 31; 24 x 10 bytes run 15 past a 256-byte list.
                      BadList{"CountPastEnd", 0x82, 10, 256, 0},
                      BadList{"CountFarPastEnd", 0x82, 0xFFFF, 64, 0},
                      // Slot 3 never received attribute formats.
                      BadList{"DirectAttributeWithoutFormat", 0x83, 1, 64, 0},
                      BadList{"SizeNotMultipleOf32", 0x00, 0, 60, 0},
                      BadList{"Misaligned", 0x00, 0, 32, 4},
                      BadList{"Empty", 0x00, 0, 0, 0}),
    [](const ::testing::TestParamInfo<BadList>& info) { return std::string(info.param.name); });

TEST_F(gxVertex, HeaderCutByTheListEndIsRefused) {
    ListBuffer list;
    for (int i = 0; i < 31; ++i) list.Byte(0x00);
    list.Byte(0x82);  // the count would be past the end
    GXCallDisplayList(list.bytes, 32);
    EXPECT_EQ(host::GXRefusedGeometry(), 1u);
    EXPECT_EQ(host::GXPrimitivesDrawn(), 0u);
}

TEST_F(gxVertex, FixedPointValuesAreScaledByTheirFractionBits) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_POS, GX_POS_XYZ, GX_S16, 4);
    GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
    GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_TEX0, GX_TEX_ST, GX_S16, 12);

    GXBegin(GX_POINTS, GX_VTXFMT4, 1);
    GXPosition3s16(16, -32, 8);        // 1, -2, 0.5 with 4 fraction bits
    GXNormal3s8(64, -64, 32);          // 1, -1, 0.5 with 6
    GXTexCoord2s16(4096, -2048);       // 1, -0.5 with 12
    GXEnd();

    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_TRUE(prims[0].immediate);
    const host::GXDecodedVertex& v = prims[0].vertices.at(0);
    EXPECT_EQ(v.position[0], 1.0f);
    EXPECT_EQ(v.position[1], -2.0f);
    EXPECT_EQ(v.position[2], 0.5f);
    EXPECT_EQ(v.normal[0], 1.0f);
    EXPECT_EQ(v.normal[1], -1.0f);
    EXPECT_EQ(v.normal[2], 0.5f);
    EXPECT_EQ(v.texCoord[0][0], 1.0f);
    EXPECT_EQ(v.texCoord[0][1], -0.5f);
}

// A vertex whose bytes repeat an earlier one of its primitive is decoded once, yet
// captured whole in its place; a smaller primitive after a larger one captures only
// its own vertices.
TEST_F(gxVertex, RepeatedVerticesAreCapturedInTheirPlaces) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
    const s16 corners[6][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {7, 8, 9}, {1, 2, 3}, {10, 11, 12}};
    GXBegin(GX_TRIANGLES, GX_VTXFMT4, 6);
    for (const auto& c : corners) GXPosition3s16(c[0], c[1], c[2]);
    GXEnd();
    GXBegin(GX_TRIANGLES, GX_VTXFMT4, 3);
    for (int i = 0; i < 3; ++i) GXPosition3s16(20, 21, static_cast<s16>(22 + i));
    GXEnd();

    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 2u);
    ASSERT_EQ(prims[0].vertices.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(prims[0].vertices[i].position[k], static_cast<float>(corners[i][k]));
    }
    ASSERT_EQ(prims[1].vertices.size(), 3u);
    EXPECT_EQ(prims[1].vertices[2].position[2], 24.0f);
}

// The capture keeps primitives up to exactly its limit: the one that fills it
// still has its repeated vertices in their places; the next is only counted.
TEST_F(gxVertex, ThePrimitiveThatFillsTheCaptureKeepsItsRepeats) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
    const u16 first = host::kMaxCapturedVertices - 4;
    GXBegin(GX_TRIANGLES, GX_VTXFMT4, first);
    for (u32 i = 0; i < first; ++i) GXPosition3s16(static_cast<s16>(i % 1000), 0, 0);
    GXEnd();
    // A quad whose third corner repeats its first.
    const s16 quad[4][3] = {{5, 6, 7}, {8, 9, 10}, {5, 6, 7}, {11, 12, 13}};
    for (int round = 0; round < 2; ++round) {
        GXBegin(GX_QUADS, GX_VTXFMT4, 4);
        for (const auto& c : quad) GXPosition3s16(c[0], c[1], c[2]);
        GXEnd();
    }

    EXPECT_TRUE(host::GXCaptureOverflowed());
    EXPECT_EQ(host::GXPrimitivesDrawn(), 3u);
    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 2u);
    ASSERT_EQ(prims[1].vertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(prims[1].vertices[i].position[k], static_cast<float>(quad[i][k]));
    }
}

struct ColorCase {
    GXCompType type;
    std::vector<u8> bytes;
    GXColor expected;
};

TEST_F(gxVertex, PackedColoursWidenToEightBitsAChannel) {
    // Widening repeats the top bits into the low ones: 5 bits 31 -> 255,
    // 6 bits 32 -> 130, 4 bits 0x3 -> 0x33.
    const ColorCase cases[] = {
        {GX_RGB565, {0xF8, 0x00}, {255, 0, 0, 255}},
        {GX_RGB565, {0x07, 0xE0}, {0, 255, 0, 255}},
        {GX_RGB565, {0x84, 0x10}, {132, 130, 132, 255}},  // 10000 100000 10000
        {GX_RGB8, {1, 2, 3}, {1, 2, 3, 255}},
        {GX_RGBX8, {1, 2, 3, 4}, {1, 2, 3, 255}},
        {GX_RGBA4, {0x12, 0x34}, {0x11, 0x22, 0x33, 0x44}},
        // 111111 000000 100000 000001
        {GX_RGBA6, {0xFC, 0x08, 0x01}, {255, 0, 130, 4}},
        {GX_RGBA8, {9, 8, 7, 6}, {9, 8, 7, 6}},
    };
    for (const ColorCase& c : cases) {
        host::ResetGXVertex();
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT6, GX_VA_CLR0, GX_CLR_RGBA, c.type, 0);
        ListBuffer list;
        list.Byte(0x00);
        list.Byte(GX_POINTS | 6);
        list.Half(1);
        for (u8 b : c.bytes) list.Byte(b);
        GXCallDisplayList(list.bytes, 32);
        const auto prims = host::TakeGXPrimitives();
        ASSERT_EQ(prims.size(), 1u) << "type " << c.type;
        const GXColor got = prims[0].vertices.at(0).color[0];
        EXPECT_EQ(got.r, c.expected.r) << "type " << c.type;
        EXPECT_EQ(got.g, c.expected.g) << "type " << c.type;
        EXPECT_EQ(got.b, c.expected.b) << "type " << c.type;
        EXPECT_EQ(got.a, c.expected.a) << "type " << c.type;
    }
}

TEST_F(gxVertex, IndexedAttributesAreFetchedFromTheirArrays) {
    // Three positions of three big-endian s16 values each, stride 6.
    const u8 positions[] = {0, 1, 0, 2, 0, 3, 0xFF, 0xFF, 0, 0, 0, 10, 0x01, 0x00, 0x80, 0x00, 0x7F, 0xFF};
    // Normals as signed bytes with 6 fraction bits, stride 4 (one pad byte).
    const u8 normals[] = {0, 0, 0xC0, 0, 64, 0, 0, 0};
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxDesc(GX_VA_NRM, GX_INDEX8);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
    GXSetArray(GX_VA_POS, positions, 6);
    GXSetArray(GX_VA_NRM, normals, 4);

    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    GXMatrixIndex1x8(3);
    GXPosition1x16(2);
    GXNormal1x8(1);
    GXMatrixIndex1x8(0);
    GXPosition1x16(1);
    GXNormal1x8(0);
    GXEnd();

    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    ASSERT_EQ(prims[0].vertices.size(), 2u);
    const host::GXDecodedVertex& a = prims[0].vertices[0];
    EXPECT_EQ(a.matrixIndex, 3);
    EXPECT_EQ(a.index[GX_VA_POS], 2);
    EXPECT_EQ(a.position[0], 256.0f);
    EXPECT_EQ(a.position[1], -32768.0f);
    EXPECT_EQ(a.position[2], 32767.0f);
    EXPECT_EQ(a.normal[0], 1.0f);
    EXPECT_EQ(a.normal[1], 0.0f);
    const host::GXDecodedVertex& b = prims[0].vertices[1];
    EXPECT_EQ(b.index[GX_VA_POS], 1);
    EXPECT_EQ(b.position[0], -1.0f);
    EXPECT_EQ(b.position[1], 0.0f);
    EXPECT_EQ(b.position[2], 10.0f);
    EXPECT_EQ(b.normal[2], -1.0f);
}

TEST_F(gxVertex, IndexedAttributeWithoutArrayIsRefused) {
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXBegin(GX_POINTS, GX_VTXFMT2, 1);
    GXPosition1x16(0);
    GXColor1u32(0);
    GXTexCoord2f32(0, 0);
    GXEnd();
    EXPECT_EQ(host::GXRefusedGeometry(), 1u);
    EXPECT_EQ(host::GXPrimitivesDrawn(), 0u);
}

TEST_F(gxVertex, ImmediateTriangleDecodesLikeAListBlock) {
    GXBegin(GX_TRIANGLES, GX_VTXFMT2, 3);
    GXPosition3f32(0, 0, 0);
    GXColor4u8(1, 2, 3, 4);
    GXTexCoord2f32(0, 0);
    GXPosition3f32(10, 0, 0);
    GXColor1u32(0xA0B0C0D0);
    GXTexCoord2f32(1, 0);
    GXPosition3f32(0, 10, -1);
    GXColor4u8(255, 255, 255, 255);
    GXTexCoord2f32(0, 1);
    GXEnd();

    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].primitive, GX_TRIANGLES);
    EXPECT_TRUE(prims[0].immediate);
    ASSERT_EQ(prims[0].vertices.size(), 3u);
    EXPECT_EQ(prims[0].vertices[0].color[0].a, 4);
    EXPECT_EQ(prims[0].vertices[1].position[0], 10.0f);
    EXPECT_EQ(prims[0].vertices[1].color[0].r, 0xA0);
    EXPECT_EQ(prims[0].vertices[1].color[0].a, 0xD0);
    EXPECT_EQ(prims[0].vertices[2].position[2], -1.0f);
    EXPECT_EQ(prims[0].vertices[2].texCoord[0][1], 1.0f);
    EXPECT_EQ(host::GXImmediatePrimitives(), 1u);
    EXPECT_EQ(host::GXVerticesDrawn(), 3u);
}

TEST_F(gxVertex, ImmediatePrimitiveWithWrongNumberOfWritesIsRefused) {
    // One vertex short.
    GXBegin(GX_LINES, GX_VTXFMT2, 2);
    GXPosition3f32(0, 0, 0);
    GXColor1u32(0);
    GXTexCoord2f32(0, 0);
    GXEnd();
    // The short primitive's room ended with it: a write after it is refused.
    GXColor1u32(0);
    // One value too many.
    GXBegin(GX_POINTS, GX_VTXFMT2, 1);
    GXPosition3f32(0, 0, 0);
    GXColor1u32(0);
    GXTexCoord2f32(0, 0);
    GXPosition3f32(0, 0, 0);
    GXEnd();
    // Writes and an end with no primitive open.
    GXPosition3f32(0, 0, 0);
    GXEnd();

    EXPECT_EQ(host::GXRefusedGeometry(), 5u);
    EXPECT_EQ(host::GXImmediatePrimitives(), 2u);
    EXPECT_EQ(host::GXPrimitivesDrawn(), 0u);
    EXPECT_TRUE(host::TakeGXPrimitives().empty());
}

TEST_F(gxVertex, IndexWritesPastThePrimitiveOrOutsideOneAreRefused) {
    const u8 positions[] = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6};
    GXClearVtxDesc();
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
    GXSetArray(GX_VA_POS, positions, 6);
    for (GXAttrType type : {GX_INDEX16, GX_INDEX8}) {
        SCOPED_TRACE(type);
        GXSetVtxDesc(GX_VA_POS, type);
        auto write = [type](u16 index) {
            if (type == GX_INDEX16)
                GXPosition1x16(index);
            else
                GXPosition1x8(static_cast<u8>(index));
        };
        const u32 refused = host::GXRefusedGeometry();
        // One index too many.
        GXBegin(GX_POINTS, GX_VTXFMT0, 1);
        write(0);
        write(1);
        GXEnd();
        // An index with no primitive open.
        write(1);
        EXPECT_EQ(host::GXRefusedGeometry(), refused + 2);
        // The right number is drawn, its index read big-endian.
        GXBegin(GX_POINTS, GX_VTXFMT0, 1);
        write(1);
        GXEnd();
        EXPECT_EQ(host::GXRefusedGeometry(), refused + 2);
        const auto prims = host::TakeGXPrimitives();
        ASSERT_EQ(prims.size(), 1u);
        EXPECT_EQ(prims[0].vertices.at(0).position[0], 4.0f);
    }
}

TEST_F(gxVertex, BeginWhileOpenRefusesTheOpenPrimitive) {
    GXBegin(GX_POINTS, GX_VTXFMT2, 1);
    GXPosition3f32(0, 0, 0);
    GXBegin(GX_POINTS, GX_VTXFMT2, 1);
    GXPosition3f32(5, 0, 0);
    GXColor1u32(0);
    GXTexCoord2f32(0, 0);
    GXEnd();
    EXPECT_EQ(host::GXRefusedGeometry(), 1u);
    const auto prims = host::TakeGXPrimitives();
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].vertices.at(0).position[0], 5.0f);
}

// Index writes past a primitive's end refuse it once, however many they are,
// whether it is then ended or left open; outside a primitive each counts; the
// count is right while a primitive is still open too.
TEST_F(gxVertex, IndexWritesWithNoRoomCountOncePerPrimitiveAndEachOutsideOne) {
    const u8 positions[] = {0, 1, 0, 2, 0, 3};
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
    GXSetArray(GX_VA_POS, positions, 6);
    // Three too many, then left open: refused once, when the next begins.
    GXBegin(GX_POINTS, GX_VTXFMT0, 1);
    for (int i = 0; i < 4; ++i) GXPosition1x8(0);
    EXPECT_EQ(host::GXRefusedGeometry(), 0u);
    GXBegin(GX_POINTS, GX_VTXFMT0, 1);
    EXPECT_EQ(host::GXRefusedGeometry(), 1u);
    // Two too many, then ended: refused once more.
    for (int i = 0; i < 3; ++i) GXPosition1x8(0);
    GXEnd();
    EXPECT_EQ(host::GXRefusedGeometry(), 2u);
    // Two with none open: each counts.
    GXPosition1x8(0);
    GXTexCoord1x16(0);
    EXPECT_EQ(host::GXRefusedGeometry(), 4u);
    // A whole one after all that is drawn.
    GXBegin(GX_POINTS, GX_VTXFMT0, 1);
    GXPosition1x8(0);
    GXEnd();
    EXPECT_EQ(host::GXRefusedGeometry(), 4u);
    EXPECT_EQ(host::GXPrimitivesDrawn(), 1u);
}

TEST_F(gxVertex, CaptureOffStillCounts) {
    host::SetGXPrimitiveCapture(false);
    ListBuffer list;
    list.Byte(0x00);
    list.Byte(0x82);
    list.Half(1);
    list.ChunkVertex(1, 2, 3, 0, 0, 0);
    GXCallDisplayList(list.bytes, 32);
    EXPECT_EQ(host::GXPrimitivesDrawn(), 1u);
    EXPECT_EQ(host::GXVerticesDrawn(), 1u);
    EXPECT_TRUE(host::TakeGXPrimitives().empty());
}

TEST_F(gxVertex, StateIsKeptAndResetClearsIt) {
    static const u8 array[4] = {};
    GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_TEX0, GX_TEX_ST, GX_S16, 7);
    GXSetArray(GX_VA_CLR0, array, 4);
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_POS), GX_DIRECT);
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_NRM), GX_NONE);
    const host::GXAttrFormat f = host::GXVtxAttrFmtOf(GX_VTXFMT5, GX_VA_TEX0);
    EXPECT_TRUE(f.set);
    EXPECT_EQ(f.count, GX_TEX_ST);
    EXPECT_EQ(f.type, GX_S16);
    EXPECT_EQ(f.frac, 7);
    EXPECT_EQ(host::GXArrayBaseOf(GX_VA_CLR0), array);
    EXPECT_EQ(host::GXArrayStrideOf(GX_VA_CLR0), 4);

    host::ResetGXVertex();
    EXPECT_EQ(host::GXVtxDescOf(GX_VA_POS), GX_NONE);
    EXPECT_FALSE(host::GXVtxAttrFmtOf(GX_VTXFMT5, GX_VA_TEX0).set);
    EXPECT_EQ(host::GXArrayBaseOf(GX_VA_CLR0), nullptr);
}

}  // namespace
