// Vertex path of the graphics-processor stand-in: position and normal matrices,
// projection, lighting and coordinate generation per vertex, then primitives cut
// into triangles or lines, clipped and handed to the rasteriser.
#include <vector>

#include "sdk/gx/bands.h"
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
    // Every value is written: the arrays are reused from draw to draw.
    for (int i = s.numTexGens; i < GX_MAX_TEXCOORD; ++i) out.tex[i][0] = out.tex[i][1] = 0.0f;
}

bool Inside(const ClipVertex& v, const DrawSetup& s) {
    const float x = v.pos[0], y = v.pos[1], z = v.pos[2], w = v.pos[3];
    return w >= kMinW && z >= -w && z <= 0.0f && x <= s.guardX * w && -x <= s.guardX * w && y <= s.guardY * w &&
           -y <= s.guardY * w;
}

// The transformed vertices of a primitive; those that need no clipping are on
// screen already.
struct Transformed {
    std::vector<ClipVertex> clip;
    std::vector<ScreenVertex> screen;
    std::vector<u8> onScreen;
};

void Triangle(const DrawSetup& s, const Transformed& t, u32 a, u32 b, u32 c, SharedBatch& batch) {
    Prim p;
    if (t.onScreen[a] && t.onScreen[b] && t.onScreen[c]) {
        const ClipVertex* const v[3] = {&t.clip[a], &t.clip[b], &t.clip[c]};
        const ScreenVertex* const sv[3] = {&t.screen[a], &t.screen[b], &t.screen[c]};
        if (SetupTriangle(s, v, sv, p)) batch.Add(s, p);
        return;
    }
    const ClipVertex in[3] = {t.clip[a], t.clip[b], t.clip[c]};
    ClipVertex poly[kMaxClipped];
    ScreenVertex screen[kMaxClipped];
    const int n = ClipPolygon(in, 3, s.guardX, s.guardY, poly);
    for (int i = 0; i < n; ++i)
        if (!Project(s, poly[i], screen[i])) return;
    for (int i = 1; i + 1 < n; ++i) {
        const ClipVertex* const v[3] = {&poly[0], &poly[i], &poly[i + 1]};
        const ScreenVertex* const sv[3] = {&screen[0], &screen[i], &screen[i + 1]};
        if (SetupTriangle(s, v, sv, p)) batch.Add(s, p);
    }
}

// A quad's two triangles (a, b, c) and (a, c, d): drawn together when the batch
// can draw them so, else one after the other.
void QuadTriangles(const DrawSetup& s, const Transformed& t, u32 a, u32 b, u32 c, u32 d, SharedBatch& batch) {
    if (!(t.onScreen[a] && t.onScreen[b] && t.onScreen[c] && t.onScreen[d])) {
        Triangle(s, t, a, b, c, batch);
        Triangle(s, t, a, c, d, batch);
        return;
    }
    const ClipVertex* const v0[3] = {&t.clip[a], &t.clip[b], &t.clip[c]};
    const ScreenVertex* const sv0[3] = {&t.screen[a], &t.screen[b], &t.screen[c]};
    const ClipVertex* const v1[3] = {&t.clip[a], &t.clip[c], &t.clip[d]};
    const ScreenVertex* const sv1[3] = {&t.screen[a], &t.screen[c], &t.screen[d]};
    Prim p[2];
    const bool first = SetupTriangle(s, v0, sv0, p[0]), second = SetupTriangle(s, v1, sv1, p[1]);
    if (first && second && batch.AddPair(s, p[0], p[1])) return;
    if (first) batch.Add(s, p[0]);
    if (second) batch.Add(s, p[1]);
}

// The triangles a primitive of `count` vertices is cut into, and the corners of
// triangle k (positions in the primitive), turned to keep the winding.
u32 TriangleCount(GXPrimitive primitive, u32 count) {
    switch (primitive) {
        case GX_QUADS: return count / 4 * 2;
        case GX_TRIANGLES: return count / 3;
        case GX_TRIANGLESTRIP:
        case GX_TRIANGLEFAN: return count >= 3 ? count - 2 : 0;
        default: return 0;
    }
}

void Corners(GXPrimitive primitive, u32 k, u32 out[3]) {
    switch (primitive) {
        case GX_QUADS: {
            const u32 q = k / 2 * 4;
            out[0] = q, out[1] = q + 1 + (k & 1), out[2] = q + 2 + (k & 1);
            break;
        }
        case GX_TRIANGLES: out[0] = 3 * k, out[1] = 3 * k + 1, out[2] = 3 * k + 2; break;
        case GX_TRIANGLESTRIP:
            // Every second triangle turns the other way; its first two swap to keep the winding.
            out[0] = k + (k & 1), out[1] = k + 1 - (k & 1), out[2] = k + 2;
            break;
        default: out[0] = 0, out[1] = k + 1, out[2] = k + 2; break;
    }
}

// Primitives with this many vertices are transformed and set up on the drawing
// threads, in pieces of these.
constexpr u32 kSpreadVertices = 384;
constexpr int kVertexPiece = 64;
constexpr u32 kTrianglePiece = 32;

// On the drawing threads, sets up triangles [first, first + n) of a primitive (none
// of them to clip) straight into the queue, in their order, with the rows each
// piece of them touches.
void SetupSpread(const DrawSetup& s, const Transformed& t, GXPrimitive primitive, const u32* at, u32 first, u32 n) {
    constexpr u32 piece = kTrianglePiece;
    static std::vector<QueuedRows> pieceRows;
    pieceRows.resize((n + piece - 1) / piece);
    u32 state = 0;
    QueuedRows* rows = nullptr;
    Prim* const out = ReserveQueued(s, n, state, rows);
    // A job is whole pieces (or all of them), so no piece's rows are shared.
    RunPieces(static_cast<int>(n), static_cast<int>(piece), [&](int a, int b) {
        for (u32 p0 = static_cast<u32>(a); p0 < static_cast<u32>(b); p0 += piece) {
            const u32 p1 = p0 + piece < static_cast<u32>(b) ? p0 + piece : static_cast<u32>(b);
            QueuedRows all = {0, 0};
            for (u32 k = p0; k < p1; ++k) {
                u32 c[3];
                Corners(primitive, first + k, c);
                const u32 i = at[c[0]], j = at[c[1]], l = at[c[2]];
                const ClipVertex* const v[3] = {&t.clip[i], &t.clip[j], &t.clip[l]};
                const ScreenVertex* const sv[3] = {&t.screen[i], &t.screen[j], &t.screen[l]};
                Prim& p = out[k];
                QueuedRows r = {0, 0};
                if (SetupTriangle(s, v, sv, p)) r = {p.y0 - s.offsetY, p.y1 - s.offsetY};
                p.state = state;
                rows[k] = r;
                if (r.y0 >= r.y1) continue;
                if (all.y0 >= all.y1) all = r;
                if (r.y0 < all.y0) all.y0 = r.y0;
                if (r.y1 > all.y1) all.y1 = r.y1;
            }
            pieceRows[p0 / piece] = all;
        }
    });
    KeepQueued(n, piece, pieceRows.data());
}

}  // namespace

void DrawPrimitive(GXPrimitive primitive, const host::GXDecodedVertex* vertices, const u32* sameAs, u32 count) {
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

    // Kept at the largest count yet: a small draw after a large one neither frees
    // nor clears them again.
    static Transformed t;
    // Shaded before the draw returns: the next draw may change the state.
    static SharedBatch batch;
    struct Finisher {
        SharedBatch& b;
        ~Finisher() { b.Finish(); }
    } finisher{batch};
    if (t.clip.size() < count) {
        t.clip.resize(count);
        t.screen.resize(count);
        t.onScreen.resize(count);
    }
    // A repeated vertex is read where it was first met.
    auto transform = [&](int a, int b) {
        for (u32 i = static_cast<u32>(a); i < static_cast<u32>(b); ++i) {
            if (sameAs[i] != i) continue;
            Transform(p, s, vertices[i], matrixIndex, texMatrixIndex, t.clip[i]);
            t.onScreen[i] = Inside(t.clip[i], s) && Project(s, t.clip[i], t.screen[i]);
        }
    };
    const u32* at = sameAs;
    const u32 triangles = TriangleCount(primitive, count);
    // Each vertex and each triangle is worked out alone, so the threads give the
    // values one would; the queue keeps the triangles' order.
    if (triangles > 0 && count >= kSpreadVertices && !DrawingAlone()) {
        // Pieces of the vertices met first only: an indexed mesh repeats most.
        static std::vector<u32> first;
        first.clear();
        for (u32 i = 0; i < count; ++i)
            if (sameAs[i] == i) first.push_back(i);
        RunPieces(static_cast<int>(first.size()), kVertexPiece, [&](int a, int b) {
            for (int k = a; k < b; ++k) {
                const u32 i = first[static_cast<u32>(k)];
                Transform(p, s, vertices[i], matrixIndex, texMatrixIndex, t.clip[i]);
                t.onScreen[i] = Inside(t.clip[i], s) && Project(s, t.clip[i], t.screen[i]);
            }
        });
        for (u32 from = 0; from < triangles;) {
            const u32 n = triangles - from < kQueueRoom ? triangles - from : kQueueRoom;
            // A run with a triangle to clip is set up here (clipping makes a varying
            // number of them), and so is one when the load leaves no room for helpers.
            bool clip = DrawingAlone();
            for (u32 k = from; k < from + n && !clip; ++k) {
                u32 c[3];
                Corners(primitive, k, c);
                clip = !t.onScreen[at[c[0]]] || !t.onScreen[at[c[1]]] || !t.onScreen[at[c[2]]];
            }
            if (!clip) {
                batch.Finish();
                SetupSpread(s, t, primitive, at, from, n);
            } else {
                for (u32 k = from; k < from + n; ++k) {
                    u32 c[3];
                    Corners(primitive, k, c);
                    Triangle(s, t, at[c[0]], at[c[1]], at[c[2]], batch);
                }
            }
            from += n;
        }
        return;
    }
    // Vertices are transformed a few at a time just ahead of the triangles that
    // use them: a corner is never later in the primitive than the triangle's own
    // vertices, so its transformed values are still in the cache, not thrown out
    // by the whole primitive's before its first triangle is drawn.
    constexpr u32 kAhead = 32;
    u32 done = 0;
    auto ready = [&](u32 end) {
        if (end <= done) return;
        end = end + kAhead < count ? end + kAhead : count;
        transform(static_cast<int>(done), static_cast<int>(end));
        done = end;
    };

    switch (primitive) {
        case GX_QUADS:
            for (u32 i = 0; i + 3 < count; i += 4) {
                ready(i + 4);
                QuadTriangles(s, t, at[i], at[i + 1], at[i + 2], at[i + 3], batch);
            }
            break;
        case GX_TRIANGLES:
            for (u32 i = 0; i + 2 < count; i += 3) {
                ready(i + 3);
                Triangle(s, t, at[i], at[i + 1], at[i + 2], batch);
            }
            break;
        case GX_TRIANGLESTRIP:
            // Every second triangle turns the other way; its first two swap to keep the winding.
            for (u32 i = 0; i + 2 < count; ++i) {
                ready(i + 3);
                if (i % 2 == 0)
                    Triangle(s, t, at[i], at[i + 1], at[i + 2], batch);
                else
                    Triangle(s, t, at[i + 1], at[i], at[i + 2], batch);
            }
            break;
        case GX_TRIANGLEFAN:
            for (u32 i = 1; i + 1 < count; ++i) {
                ready(i + 2);
                Triangle(s, t, at[0], at[i], at[i + 1], batch);
            }
            break;
        case GX_LINES:
            for (u32 i = 0; i + 1 < count; i += 2) {
                ready(i + 2);
                ClipVertex a = t.clip[at[i]], b = t.clip[at[i + 1]];
                Prim line;
                if (ClipLine(a, b, s.guardX, s.guardY) && SetupLine(s, a, b, line)) Submit(s, line);
            }
            break;
        default: break;
    }
}

}  // namespace gxsw
