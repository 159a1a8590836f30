// What the units of the graphics-processor stand-in hand each other: vertices
// after transform and lighting, the draw set-up taken from the state once a
// primitive, and the entry points of clipping, rasterising, combining and the
// pixel operations.
#pragma once
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"

namespace gxsw {

// A vertex in clip space (x, y, z, w; the visible depth is -w <= z <= 0) with its
// two channel colours (0..255 a component) and its generated coordinates.
struct ClipVertex {
    float pos[4];
    float color[2][4];
    float tex[GX_MAX_TEXCOORD][2];
};

// Draws one primitive of decoded vertices with the present state (vertex.cpp).
// The caller has checked that every float of them is finite and in range.
void DrawPrimitive(GXPrimitive primitive, const host::GXDecodedVertex* vertices, u32 count);

// Clipping (clip.cpp): a triangle against the depth range, w > 0 and a guard band
// of `guard` times w in x and y; answers the vertices of the clipped polygon
// (at most kMaxClipped), 0 when nothing is left.
constexpr int kMaxClipped = 12;
int ClipPolygon(const ClipVertex* in, int count, float guardX, float guardY, ClipVertex* out);
// A line against the same planes; false when nothing is left.
bool ClipLine(ClipVertex& a, ClipVertex& b, float guardX, float guardY);

// Per-draw set-up of the pixel side, read from the state at the start of a primitive.
struct Stage {
    GXTevColorArg colorIn[4];
    GXTevAlphaArg alphaIn[4];
    bool colorSub, alphaSub;
    int colorShift, alphaShift;  // scale 1 or 2
    bool colorClamp, alphaClamp;
    int colorOut, alphaOut;
    int coord;            // -1: none
    const GXTexObj* tex;  // null: reads zero
    int channel;          // 0, 1, or -1 for zero
    u8 konst[4];          // selected konst colour and alpha
    u8 rasSwap[4], texSwap[4];
};

struct DrawSetup {
    // Transform side.
    float viewport[6];  // left, top, width, height, near, far (after jitter)
    float guardX, guardY;
    GXCullMode cull;
    int numChans;
    int numTexGens;
    // Scissor in screen pixels and the offset to the frame buffer.
    int scissor[4];  // x0, y0, x1, y1 (exclusive)
    int offsetX, offsetY;
    // Combiner.
    int numStages;
    Stage stage[GX_MAX_TEVSTAGE];
    s16 reg[4][4];
    bool needsTexture;
    // Pixel operations.
    GXPixelFmt format;
    bool zCompare, zUpdate, zEarly;
    GXCompare zFunc;
    GXCompare alphaComp[2];
    u8 alphaRef[2];
    GXAlphaOp alphaOp;
    bool alphaAlways;
    GXBlendMode blend;
    int srcFactor, dstFactor;
    bool colorUpdate, alphaUpdate;
    bool dstAlpha;
    u8 dstAlphaValue;
    GXZTexOp zTexOp;
    u32 zTexBias;
    // Fog: 0 none, 1 perspective, 2 orthographic.
    int fog;
    float fogStart, fogEnd, fogNear, fogFar;
    u8 fogColor[3];
};

// Reads the present state into a set-up; panics on features the stand-in does not
// draw, naming them (setup.cpp).
void BuildSetup(DrawSetup& s);

// Rasterising (raster.cpp): a batch of clipped triangles (three vertices each) or
// lines (two each), drawn in order. With more than one drawing thread the frame
// buffer is cut into bands of rows, each band drawing the whole batch in order, so
// the pixels are those one thread would make.
void RasterBatch(const DrawSetup& s, const ClipVertex* vertices, u32 count, bool lines);

// One pixel's inputs to the combiner and the pixel operations.
struct Fragment {
    u8 ras[2][4];                  // channel colours
    u8 tex[GX_MAX_TEVSTAGE][4];    // the texel each stage reads
    u32 depth;                     // 24-bit
};

// The combiner (tev.cpp): the colour and alpha of the last stage, clamped to 8 bits.
void Combine(const DrawSetup& s, const Fragment& f, u8 out[4]);

// Pixel operations (pixel.cpp).
bool DepthTest(const DrawSetup& s, u32 index, u32 depth);
void DepthWrite(const DrawSetup& s, u32 index, u32 depth);
bool AlphaTest(const DrawSetup& s, u8 alpha);
// Fog, blending and the masked write of one pixel.
void WritePixel(const DrawSetup& s, u32 index, u32 depth, const u8 colour[4]);

}  // namespace gxsw
