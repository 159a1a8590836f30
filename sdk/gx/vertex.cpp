// Vertex path of the graphics-processor stand-in: position and normal matrices,
// projection, lighting and coordinate generation per vertex, then primitives cut
// into triangles or lines, clipped and handed to the rasteriser.
#include <vector>

#include "sdk/gx/lighting.h"
#include "sdk/gx/pipeline.h"
#include "sdk/os.h"

namespace gxsw {

namespace {

void Transform(const host::GXPixelState& p, const DrawSetup& s, const host::GXDecodedVertex& v, bool matrixIndex,
               const bool texMatrixIndex[GX_MAX_TEXCOORD], ClipVertex& out) {
    const u32 slot = (matrixIndex ? v.matrixIndex : p.currentMtx) / 3 % GX_PNMTX_SLOTS;
    const float(*m)[4] = p.posMtx[slot].m;
    const float(*n)[4] = p.nrmMtx[slot].m;
    float view[3], nrm[3];
    for (int r = 0; r < 3; ++r) {
        view[r] = m[r][0] * v.position[0] + m[r][1] * v.position[1] + m[r][2] * v.position[2] + m[r][3];
        nrm[r] = n[r][0] * v.normal[0] + n[r][1] * v.normal[1] + n[r][2] * v.normal[2];
    }
    const float* pr = p.projection;
    if (pr[0] == static_cast<float>(GX_ORTHOGRAPHIC)) {
        out.pos[0] = pr[1] * view[0] + pr[2];
        out.pos[1] = pr[3] * view[1] + pr[4];
        out.pos[3] = 1.0f;
    } else {
        out.pos[0] = pr[1] * view[0] + pr[2] * view[2];
        out.pos[1] = pr[3] * view[1] + pr[4] * view[2];
        out.pos[3] = -view[2];
    }
    out.pos[2] = pr[5] * view[2] + pr[6];
    LightVertex(p, s.numChans, view, nrm, v.color, out.color);
    for (int i = 0; i < s.numTexGens; ++i) GenerateTexCoord(p, i, v, texMatrixIndex[i], out.tex[i]);
}

bool Inside(const ClipVertex& v, const DrawSetup& s) {
    const float x = v.pos[0], y = v.pos[1], z = v.pos[2], w = v.pos[3];
    return w > 0.0f && z >= -w && z <= 0.0f && x <= s.guardX * w && -x <= s.guardX * w && y <= s.guardY * w &&
           -y <= s.guardY * w;
}

// The batch a primitive is drawn as: the clipped triangles and lines in order.
struct Batch {
    std::vector<ClipVertex> verts;
    std::vector<ClipVertex> scratch;
};

void Triangle(const DrawSetup& s, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, Batch& out) {
    if (Inside(a, s) && Inside(b, s) && Inside(c, s)) {
        out.verts.push_back(a);
        out.verts.push_back(b);
        out.verts.push_back(c);
        return;
    }
    const ClipVertex in[3] = {a, b, c};
    ClipVertex poly[kMaxClipped];
    const int n = ClipPolygon(in, 3, s.guardX, s.guardY, poly);
    for (int i = 1; i + 1 < n; ++i) {
        out.verts.push_back(poly[0]);
        out.verts.push_back(poly[i]);
        out.verts.push_back(poly[i + 1]);
    }
}

}  // namespace

void DrawPrimitive(GXPrimitive primitive, const host::GXDecodedVertex* vertices, u32 count) {
    // Before GXInit no command reaches a graphics processor.
    if (!host::GXState().initialized) return;
    if (primitive == GX_LINESTRIP || primitive == GX_POINTS)
        OSPanic(__FILE__, __LINE__, "GX stand-in: drawing %s is not supported\n",
                primitive == GX_POINTS ? "points" : "line strips");
    const host::GXPixelState& p = host::GXPixel();
    static DrawSetup s;
    BuildSetup(s);
    if (s.scissor[2] <= s.scissor[0] || s.scissor[3] <= s.scissor[1] || count == 0) return;

    const bool matrixIndex = host::GXVtxDescOf(GX_VA_PNMTXIDX) != GX_NONE;
    bool texMatrixIndex[GX_MAX_TEXCOORD];
    for (int i = 0; i < GX_MAX_TEXCOORD; ++i)
        texMatrixIndex[i] = host::GXVtxDescOf(static_cast<GXAttr>(GX_VA_TEX0MTXIDX + i)) != GX_NONE;

    static std::vector<ClipVertex> xf;
    xf.resize(count);
    for (u32 i = 0; i < count; ++i) Transform(p, s, vertices[i], matrixIndex, texMatrixIndex, xf[i]);

    static Batch batch;
    batch.verts.clear();
    const bool lines = primitive == GX_LINES;
    switch (primitive) {
        case GX_QUADS:
            for (u32 i = 0; i + 3 < count; i += 4) {
                Triangle(s, xf[i], xf[i + 1], xf[i + 2], batch);
                Triangle(s, xf[i], xf[i + 2], xf[i + 3], batch);
            }
            break;
        case GX_TRIANGLES:
            for (u32 i = 0; i + 2 < count; i += 3) Triangle(s, xf[i], xf[i + 1], xf[i + 2], batch);
            break;
        case GX_TRIANGLESTRIP:
            // Every second triangle turns the other way; its first two swap to keep the winding.
            for (u32 i = 0; i + 2 < count; ++i) {
                if (i % 2 == 0)
                    Triangle(s, xf[i], xf[i + 1], xf[i + 2], batch);
                else
                    Triangle(s, xf[i + 1], xf[i], xf[i + 2], batch);
            }
            break;
        case GX_TRIANGLEFAN:
            for (u32 i = 1; i + 1 < count; ++i) Triangle(s, xf[0], xf[i], xf[i + 1], batch);
            break;
        case GX_LINES:
            for (u32 i = 0; i + 1 < count; i += 2) {
                ClipVertex a = xf[i], b = xf[i + 1];
                if (!ClipLine(a, b, s.guardX, s.guardY)) continue;
                batch.verts.push_back(a);
                batch.verts.push_back(b);
            }
            break;
        default: break;
    }
    RasterBatch(s, batch.verts.data(), static_cast<u32>(batch.verts.size()), lines);
}

}  // namespace gxsw
