// A graphics processor set up to draw flat or textured quads given in pixels:
// orthographic, y down, depth z from 0 (near) to 1 (far); one combiner stage that
// passes the vertex colour; no depth test, no blending, RGB8 frame buffer.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "sdk/gx.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "tests/sdk/GXFifo.h"

namespace fixture {

// Opaque colours the drawing tests paint with.
inline constexpr GXColor kBlack = {0, 0, 0, 255}, kWhite = {255, 255, 255, 255}, kRed = {255, 0, 0, 255},
                         kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255};

class GXDraw : public ::testing::Test {
public:
    using Fifo = GXFifo;

    void SetUp() override {
        host::ResetGX();
        GXInit(&m_fifo, sizeof m_fifo);
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        GXSetViewport(0, 0, 640, 480, 0, 1);
        GXSetScissor(0, 0, 640, 480);
        PixelProjection();
        const f32 identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        GXLoadPosMtxImm(identity, GX_PNMTX0);
        GXLoadNrmMtxImm(identity, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        PassVertexColour();
    }
    void TearDown() override { host::ResetGX(); }

    // One combiner stage that writes the vertex colour as it is: no lighting,
    // texturing, blending, depth test or face culling.
    static void PassVertexColour() {
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetNumTexGens(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
        GXSetCullMode(GX_CULL_NONE);
    }

    // Positions are pixels, y down; z 0..1 is depth 0..1.
    static void PixelProjection() {
        const f32 p[7] = {static_cast<f32>(GX_ORTHOGRAPHIC), 2.0f / 640, -1.0f, -2.0f / 480, 1.0f, 1.0f, -1.0f};
        GXSetProjectionv(p);
    }

    static void Vertex(float x, float y, float z, GXColor c) {
        GXPosition3f32(x, y, z);
        GXColor4u8(c.r, c.g, c.b, c.a);
    }

    // Corners clockwise on screen from the top left: a front face.
    static void Quad(float x0, float y0, float x1, float y1, float z, GXColor c) {
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        Vertex(x0, y0, z, c);
        Vertex(x1, y0, z, c);
        Vertex(x1, y1, z, c);
        Vertex(x0, y1, z, c);
        GXEnd();
    }

    // Draws texture map 0 (loaded with obj) over w x h pixels at (x, y) at depth z,
    // coordinates 0 to `repeat` across and down; the stage shows the texel alone.
    static void DrawTexture(const GXTexObj& obj, float x, float y, float w, float h, float z = 0, float repeat = 1) {
        GXLoadTexObj(&obj, GX_TEXMAP0);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
        GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
        GXBegin(GX_QUADS, GX_VTXFMT1, 4);
        GXPosition3f32(x, y, z);
        GXTexCoord2f32(0, 0);
        GXPosition3f32(x + w, y, z);
        GXTexCoord2f32(repeat, 0);
        GXPosition3f32(x + w, y + h, z);
        GXTexCoord2f32(repeat, repeat);
        GXPosition3f32(x, y + h, z);
        GXTexCoord2f32(0, repeat);
        GXEnd();
        // Back to flat quads.
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetNumTexGens(0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    }

    // Fills the whole frame buffer with one colour and depth, drawing nothing.
    static void Fill(GXColor c, u32 depth = 0xFFFFFF) {
        for (u32 y = 0; y < GX_MAX_EFB_HEIGHT; ++y)
            for (u32 x = 0; x < GX_MAX_EFB_WIDTH; ++x) {
                host::SetGXEfbPixel(x, y, c);
                host::SetGXEfbDepth(x, y, depth);
            }
    }

    static GXColor At(u32 x, u32 y) { return host::GXEfbPixel(x, y); }

    static void ExpectNear(GXColor got, GXColor want, int tolerance, bool alpha = false) {
        EXPECT_NEAR(got.r, want.r, tolerance);
        EXPECT_NEAR(got.g, want.g, tolerance);
        EXPECT_NEAR(got.b, want.b, tolerance);
        if (alpha) {
            EXPECT_NEAR(got.a, want.a, tolerance);
        }
    }

    Fifo m_fifo;
};

}  // namespace fixture
