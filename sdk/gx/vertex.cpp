// Vertex path of the graphics-processor stand-in: position and normal matrices,
// projection, lighting and coordinate generation per vertex, then primitives cut
// into triangles or lines, clipped and handed to the rasteriser.
#include <immintrin.h>

#include <cstddef>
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

// --- Eight vertices at a time ----------------------------------------------------------
// Transform, lighting and coordinate generation of eight vertices in the lanes of
// AVX2 registers, where the draw has no per-vertex matrix index. Each lane does
// the operations Transform does, in its order (no fused multiply-add, sqrt and
// division exact), so a vertex gets the same bits either way.

// The position, the normal and both colours lie together: one 32-byte load a vertex.
static_assert(offsetof(host::GXDecodedVertex, normal) == offsetof(host::GXDecodedVertex, position) + 12);
static_assert(offsetof(host::GXDecodedVertex, color) == offsetof(host::GXDecodedVertex, position) + 24);
static_assert(sizeof(GXColor) == 4);
// A clip vertex is 28 floats: three rows of eight and one of four.
static_assert(sizeof(ClipVertex) == 28 * sizeof(float));

// Rows to columns of an 8 x 8 block, in place; written out step by step so that
// the block stays in registers.
[[gnu::target("avx2"), gnu::always_inline]] inline void Transpose8(__m256* r) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20), r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20), r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31), r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31), r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 All(float x) { return _mm256_set1_ps(x); }
// Component i of a colour in every lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 Part(const GXColor& c, int i) {
    return All(static_cast<float>((&c.r)[i]));
}

// A channel part in lanes, as LightPart in lighting.cpp: the material, or with the
// channel on, the material times the clamped sum of the ambient and each light's
// colour weighted by its diffuse term.
template <int first, int last>
[[gnu::target("avx2"), gnu::always_inline]] inline void LightLanes(const host::GXPixelState& p,
                                                                   const host::GXChannelState& ch,
                                                                   const __m256 vertex[4], const __m256 pos[3],
                                                                   const __m256 nrm[3], __m256 out[4]) {
    const __m256 zero = _mm256_setzero_ps(), one = All(1.0f);
    __m256 mat[4], sum[4];
    for (int i = first; i <= last; ++i) mat[i] = ch.matSrc == GX_SRC_VTX ? vertex[i] : Part(ch.matColor, i);
    if (!ch.enable) {
        for (int i = first; i <= last; ++i) out[i] = mat[i];
        return;
    }
    for (int i = first; i <= last; ++i) sum[i] = ch.ambSrc == GX_SRC_VTX ? vertex[i] : Part(ch.ambColor, i);
    for (u32 lights = ch.lightMask & 0xFFu; lights; lights &= lights - 1) {
        const GXLightObj& light = p.light[__builtin_ctz(lights)].obj;
        __m256 d = one;
        if (ch.diffuseFn != GX_DF_NONE) {
            const __m256 v[3] = {_mm256_sub_ps(All(light.pos[0]), pos[0]), _mm256_sub_ps(All(light.pos[1]), pos[1]),
                                 _mm256_sub_ps(All(light.pos[2]), pos[2])};
            const __m256 len2 = Add(Add(Mul(v[0], v[0]), Mul(v[1], v[1])), Mul(v[2], v[2]));
            const __m256 ok = _mm256_and_ps(_mm256_cmp_ps(len2, zero, _CMP_GT_OQ),
                                            _mm256_cmp_ps(len2, All(__builtin_inff()), _CMP_LT_OQ));
            // A lane with no direction divides nothing (a trap would stop the
            // program where one vertex alone never divides) and takes d = 0.
            const __m256 dot = Add(Add(Mul(_mm256_and_ps(v[0], ok), nrm[0]), Mul(_mm256_and_ps(v[1], ok), nrm[1])),
                                   Mul(_mm256_and_ps(v[2], ok), nrm[2]));
            const __m256 q = _mm256_div_ps(dot, _mm256_sqrt_ps(_mm256_blendv_ps(one, len2, ok)));
            d = _mm256_and_ps(q, _mm256_and_ps(ok, _mm256_cmp_ps(q, zero, _CMP_GT_OQ)));
        }
        for (int i = first; i <= last; ++i) sum[i] = Add(sum[i], Mul(Part(light.color, i), d));
    }
    for (int i = first; i <= last; ++i) {
        __m256 lit = _mm256_div_ps(sum[i], All(255.0f));
        lit = _mm256_blendv_ps(lit, one, _mm256_cmp_ps(lit, one, _CMP_GT_OQ));
        lit = _mm256_blendv_ps(lit, zero, _mm256_cmp_ps(lit, zero, _CMP_LT_OQ));
        out[i] = Mul(mat[i], lit);
    }
}

// Vertices [0, n) (n from 1 to 8) into clip[0, n); unused lanes repeat the
// first vertex and are not stored.
[[gnu::target("avx2")]] void TransformLanes(const host::GXPixelState& p, const DrawSetup& s,
                                            const host::GXDecodedVertex* vertices, int n, ClipVertex* clip) {
    const host::GXDecodedVertex* v[8];
    for (int k = 0; k < 8; ++k) v[k] = &vertices[k < n ? k : 0];
    __m256 in[8];
    for (int k = 0; k < 8; ++k) in[k] = _mm256_loadu_ps(v[k]->position);
    Transpose8(in);  // x, y, z, normal x, y, z, colour 0, colour 1
    const u32 slot = p.currentMtx / 3 % GX_PNMTX_SLOTS;
    const float(*m)[4] = p.posMtx[slot].m;
    const float(*nm)[4] = p.nrmMtx[slot].m;
    __m256 view[3], nrm[3];
    for (int r = 0; r < 3; ++r) {
        view[r] = Add(Add(Add(Mul(All(m[r][0]), in[0]), Mul(All(m[r][1]), in[1])), Mul(All(m[r][2]), in[2])),
                      All(m[r][3]));
        nrm[r] = Add(Add(Mul(All(nm[r][0]), in[3]), Mul(All(nm[r][1]), in[4])), Mul(All(nm[r][2]), in[5]));
    }
    // The clip vertex's 28 floats, and four more to fill the last block of eight;
    // each is set once (what a draw does not use is zero).
    __m256 out[32];
    const __m256 zero = _mm256_setzero_ps(), one = All(1.0f);
    const float* pr = p.projection;
    if (pr[0] == static_cast<float>(GX_ORTHOGRAPHIC)) {
        out[0] = Add(Mul(All(pr[1]), view[0]), All(pr[2]));
        out[1] = Add(Mul(All(pr[3]), view[1]), All(pr[4]));
        out[3] = one;
    } else {
        out[0] = Add(Mul(All(pr[1]), view[0]), Mul(All(pr[2]), view[2]));
        out[1] = Add(Mul(All(pr[3]), view[1]), Mul(All(pr[4]), view[2]));
        out[3] = _mm256_xor_ps(view[2], All(-0.0f));
    }
    out[2] = Add(Mul(All(pr[5]), view[2]), All(pr[6]));
    for (int c = 0; c < 2; ++c) {
        if (c >= s.numChans) {
            __m256* color = out + 4 + 4 * c;
            color[0] = color[1] = color[2] = color[3] = zero;
            continue;
        }
        const __m256i bits = _mm256_castps_si256(in[6 + c]);
        const __m256i low = _mm256_set1_epi32(0xFF);
        const __m256 vertex[4] = {_mm256_cvtepi32_ps(_mm256_and_si256(bits, low)),
                                  _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(bits, 8), low)),
                                  _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(bits, 16), low)),
                                  _mm256_cvtepi32_ps(_mm256_srli_epi32(bits, 24))};
        __m256* color = out + 4 + 4 * c;
        LightLanes<0, 2>(p, p.chan[c], vertex, view, nrm, color);
        LightLanes<3, 3>(p, p.chan[2 + c], vertex, view, nrm, color);
    }
    for (int i = 0; i < GX_MAX_TEXCOORD; ++i) {
        if (i >= s.numTexGens) {
            out[12 + 2 * i] = out[13 + 2 * i] = zero;
            continue;
        }
        const host::GXTexGenState& t = p.texGen[i];
        __m256 a[4];
        if (t.src == GX_TG_NRM) {
            a[0] = in[3], a[1] = in[4], a[2] = in[5], a[3] = one;
        } else {
            const int k = t.src - GX_TG_TEX0;
            a[0] = _mm256_setr_ps(v[0]->texCoord[k][0], v[1]->texCoord[k][0], v[2]->texCoord[k][0],
                                  v[3]->texCoord[k][0], v[4]->texCoord[k][0], v[5]->texCoord[k][0],
                                  v[6]->texCoord[k][0], v[7]->texCoord[k][0]);
            a[1] = _mm256_setr_ps(v[0]->texCoord[k][1], v[1]->texCoord[k][1], v[2]->texCoord[k][1],
                                  v[3]->texCoord[k][1], v[4]->texCoord[k][1], v[5]->texCoord[k][1],
                                  v[6]->texCoord[k][1], v[7]->texCoord[k][1]);
            a[2] = one, a[3] = one;
        }
        const host::GXMatrixSlot* tm = TexGenMatrix(p, t.mtx);
        for (int r = 0; r < 2; ++r)
            out[12 + 2 * i + r] =
                tm ? Add(Add(Add(Mul(All(tm->m[r][0]), a[0]), Mul(All(tm->m[r][1]), a[1])), Mul(All(tm->m[r][2]), a[2])),
                         Mul(All(tm->m[r][3]), a[3]))
                   : a[r];
    }
    out[28] = out[29] = out[30] = out[31] = zero;
    for (int b = 0; b < 4; ++b) Transpose8(out + 8 * b);
    for (int k = 0; k < n; ++k) {
        float* dst = clip[k].pos;
        _mm256_storeu_ps(dst, out[k]);
        _mm256_storeu_ps(dst + 8, out[8 + k]);
        _mm256_storeu_ps(dst + 16, out[16 + k]);
        _mm_storeu_ps(dst + 24, _mm256_castps256_ps128(out[24 + k]));
    }
}

bool Inside(const ClipVertex& v, const DrawSetup& s) {
    const float x = v.pos[0], y = v.pos[1], z = v.pos[2], w = v.pos[3];
    return w >= kMinW && z >= -w && z <= 0.0f && x <= s.guardX * w && -x <= s.guardX * w && y <= s.guardY * w &&
           -y <= s.guardY * w;
}

const bool kTransformLanes = HostVectors() >= Vectors::kAvx2;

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

void DrawPrimitive(GXPrimitive primitive, const host::GXDecodedVertex* vertices, const u32* slotOf, u32 count,
                   u32 distinct) {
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
    if (t.clip.size() < distinct) {
        t.clip.resize(distinct);
        t.screen.resize(distinct);
        t.onScreen.resize(distinct);
    }
    // Eight vertices at a time where every vertex takes the draw's matrices; a
    // run of four or fewer (a quad, a triangle) costs less one vertex at a time.
    bool lanes = kTransformLanes && !matrixIndex;
    for (int i = 0; i < s.numTexGens; ++i) lanes = lanes && !texMatrixIndex[i];
    // Vertices [first, first + n).
    auto transform = [&](u32 first, u32 n) {
        for (u32 k = first; k < first + n; k += 8) {
            const u32 m = first + n - k < 8 ? first + n - k : 8;
            if (lanes && m > 4) {
                TransformLanes(p, s, vertices + k, static_cast<int>(m), t.clip.data() + k);
            } else {
                for (u32 i = k; i < k + m; ++i) Transform(p, s, vertices[i], matrixIndex, texMatrixIndex, t.clip[i]);
            }
            for (u32 i = k; i < k + m; ++i) t.onScreen[i] = Inside(t.clip[i], s) && Project(s, t.clip[i], t.screen[i]);
        }
    };
    const u32* at = slotOf;
    const u32 triangles = TriangleCount(primitive, count);
    // Each vertex and each triangle is worked out alone, so the threads give the
    // values one would; the queue keeps the triangles' order.
    if (triangles > 0 && count >= kSpreadVertices && !DrawingAlone()) {
        RunPieces(static_cast<int>(distinct), kVertexPiece, [&](int a, int b) {
            transform(static_cast<u32>(a), static_cast<u32>(b - a));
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
    constexpr u32 kAhead = 128;
    u32 done = 0, slots = 0;  // the vertices of the primitive looked at, and their slots
    auto ready = [&](u32 end) {
        if (end <= done) return;
        end = end + kAhead < count ? end + kAhead : count;
        // Slots are numbered as first met: those of vertices [0, end) are [0, top).
        u32 top = slots;
        for (u32 i = done; i < end; ++i) top = at[i] + 1 > top ? at[i] + 1 : top;
        transform(slots, top - slots);
        done = end;
        slots = top;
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
