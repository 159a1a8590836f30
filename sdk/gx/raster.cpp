// Rasteriser of the graphics-processor stand-in. Vertices snap to 1/16 pixel;
// pixel centres sit at half pixels; a pixel belongs to a triangle when its centre is
// inside or on a top or left edge, so a shared edge is covered once. Front faces
// run clockwise on screen. Pixels are shaded in 2 x 2 quads, whose texture
// coordinates give the level of detail. Colours are interpolated linearly on
// screen, texture coordinates perspective-correctly.
#include <cmath>
#include <cstdlib>

#include "sdk/gx/bands.h"
#include "sdk/gx/efb.h"
#include "sdk/gx/pipeline.h"
#include "sdk/gx/texture.h"

namespace gxsw {

namespace {

constexpr int kSub = 16;  // sub-pixel steps

struct Plane {
    float a = 0, bx = 0, by = 0;
    float At(float x, float y) const { return a + bx * x + by * y; }
};

struct PlaneD {
    double a = 0, bx = 0, by = 0;
    double At(double x, double y) const { return a + bx * x + by * y; }
};

// A vertex on screen: snapped position, depth in 24-bit units and 1/w.
struct Screen {
    long long X, Y;
    double z;
    float q;
};

// The inputs of up to four pixels shaded together.
struct Quad {
    int px[4], py[4];
    u32 mask;
    u32 depth[4];
    u8 ras[4][2][4];
    float s[4][GX_MAX_TEXCOORD], t[4][GX_MAX_TEXCOORD];
    // Per-pixel derivatives of each coordinate, for the level of detail.
    float dsdx[GX_MAX_TEXCOORD], dtdx[GX_MAX_TEXCOORD], dsdy[GX_MAX_TEXCOORD], dtdy[GX_MAX_TEXCOORD];
};

u8 ToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<u8>(v + 0.5f);
}

u32 ToDepth(double z) {
    if (!(z > 0.0)) return 0;
    if (z >= static_cast<double>(kMaxDepth)) return kMaxDepth;
    return static_cast<u32>(z + 0.5);
}

bool Project(const DrawSetup& s, const ClipVertex& v, Screen& out, float* sx, float* sy) {
    const float q = 1.0f / v.pos[3];
    const float* vp = s.viewport;
    const float x = vp[0] + (v.pos[0] * q + 1.0f) * 0.5f * vp[2];
    const float y = vp[1] + (1.0f - v.pos[1] * q) * 0.5f * vp[3];
    const double zn = static_cast<double>(v.pos[2]) * q;
    out.z = (static_cast<double>(vp[4]) + (zn + 1.0) * static_cast<double>(vp[5] - vp[4])) * kMaxDepth;
    out.q = q;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(out.z)) return false;
    out.X = std::llround(static_cast<double>(x) * kSub);
    out.Y = std::llround(static_cast<double>(y) * kSub);
    *sx = static_cast<float>(out.X) / kSub;
    *sy = static_cast<float>(out.Y) / kSub;
    return true;
}

// The combiner and pixel operations for the covered pixels of one quad.
void Shade(const DrawSetup& s, Quad& q) {
    Efb& efb = EFB();
    u32 index[4];
    for (int k = 0; k < 4; ++k) {
        if (!(q.mask & (1u << k))) continue;
        index[k] = static_cast<u32>(q.py[k] - s.offsetY) * kEfbWidth + static_cast<u32>(q.px[k] - s.offsetX);
    }
    if (s.zEarly && s.zCompare) {
        for (int k = 0; k < 4; ++k) {
            if (!(q.mask & (1u << k))) continue;
            if (!DepthTest(s, index[k], q.depth[k]))
                q.mask &= ~(1u << k);
            else
                DepthWrite(s, index[k], q.depth[k]);
        }
        if (!q.mask) return;
    }
    Fragment f[4];
    if (s.needsTexture) {
        int lodCoord[GX_MAX_TEVSTAGE];
        for (int i = 0; i < s.numStages; ++i) lodCoord[i] = s.stage[i].tex ? s.stage[i].coord : -1;
        for (int i = 0; i < s.numStages; ++i) {
            const Stage& st = s.stage[i];
            if (!st.tex) {
                for (Fragment& fr : f) fr.tex[i][0] = fr.tex[i][1] = fr.tex[i][2] = fr.tex[i][3] = 0;
                continue;
            }
            const int c = lodCoord[i];
            const float lod = ComputeLod(*st.tex, q.dsdx[c], q.dtdx[c], q.dsdy[c], q.dtdy[c]);
            for (int k = 0; k < 4; ++k) {
                if (!(q.mask & (1u << k))) continue;
                const Texel t = Sample(*st.tex, q.s[k][c], q.t[k][c], lod);
                u8* out = f[k].tex[i];
                out[0] = t.r, out[1] = t.g, out[2] = t.b, out[3] = t.a;
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        if (!(q.mask & (1u << k))) continue;
        Fragment& fr = f[k];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4; ++i) fr.ras[c][i] = q.ras[k][c][i];
        fr.depth = q.depth[k];
        u8 colour[4];
        Combine(s, fr, colour);
        u32 depth = q.depth[k];
        if (s.zTexOp != GX_ZT_DISABLE && s.numStages > 0) {
            const u8* t = fr.tex[s.numStages - 1];
            u32 z = (u32(t[0]) << 16 | u32(t[1]) << 8 | t[2]) + s.zTexBias;
            if (s.zTexOp == GX_ZT_ADD) z += depth;
            depth = z > kMaxDepth ? kMaxDepth : z;
        }
        if (!AlphaTest(s, colour[3])) continue;
        if (!s.zEarly && s.zCompare) {
            if (!DepthTest(s, index[k], depth)) continue;
            DepthWrite(s, index[k], depth);
        }
        WritePixel(s, index[k], depth, colour);
    }
    (void)efb;
}

struct Triangle {
    long long X[3], Y[3];
    bool topLeft[3];
    PlaneD z;
    Plane q;
    Plane col[2][4];
    Plane sq[GX_MAX_TEXCOORD], tq[GX_MAX_TEXCOORD];
    int x0, y0, x1, y1;
};

template <typename P, typename T>
void MakePlane(P& p, const float* x, const float* y, T v0, T v1, T v2) {
    const T det = static_cast<T>(x[1] - x[0]) * static_cast<T>(y[2] - y[0]) -
                  static_cast<T>(x[2] - x[0]) * static_cast<T>(y[1] - y[0]);
    p.bx = ((v1 - v0) * static_cast<T>(y[2] - y[0]) - (v2 - v0) * static_cast<T>(y[1] - y[0])) / det;
    p.by = ((v2 - v0) * static_cast<T>(x[1] - x[0]) - (v1 - v0) * static_cast<T>(x[2] - x[0])) / det;
    p.a = v0 - p.bx * static_cast<T>(x[0]) - p.by * static_cast<T>(y[0]);
}

void Coords(const DrawSetup& s, const Triangle& t, float cx[4], float cy[4], Quad& q) {
    float w[4];
    for (int k = 0; k < 4; ++k) {
        float inv = t.q.At(cx[k], cy[k]);
        if (!(inv > 1.0e-30f)) inv = 1.0e-30f;
        w[k] = 1.0f / inv;
    }
    for (int c = 0; c < s.numTexGens; ++c) {
        for (int k = 0; k < 4; ++k) {
            q.s[k][c] = t.sq[c].At(cx[k], cy[k]) * w[k];
            q.t[k][c] = t.tq[c].At(cx[k], cy[k]) * w[k];
        }
        q.dsdx[c] = q.s[1][c] - q.s[0][c];
        q.dtdx[c] = q.t[1][c] - q.t[0][c];
        q.dsdy[c] = q.s[2][c] - q.s[0][c];
        q.dtdy[c] = q.t[2][c] - q.t[0][c];
    }
}

void DrawTriangle(const DrawSetup& s, const ClipVertex* v, int bandY0, int bandY1) {
    Screen sc[3];
    float x[3], y[3];
    for (int i = 0; i < 3; ++i)
        if (!Project(s, v[i], sc[i], &x[i], &y[i])) return;
    long long area = (sc[1].X - sc[0].X) * (sc[2].Y - sc[0].Y) - (sc[1].Y - sc[0].Y) * (sc[2].X - sc[0].X);
    if (area == 0) return;
    const bool front = area > 0;
    if (s.cull == GX_CULL_ALL || (s.cull == GX_CULL_FRONT && front) || (s.cull == GX_CULL_BACK && !front)) return;
    int order[3] = {0, 1, 2};
    if (!front) order[1] = 2, order[2] = 1;

    Triangle t;
    float ox[3], oy[3];
    for (int i = 0; i < 3; ++i) {
        t.X[i] = sc[order[i]].X;
        t.Y[i] = sc[order[i]].Y;
        ox[i] = x[order[i]];
        oy[i] = y[order[i]];
    }
    for (int e = 0; e < 3; ++e) {
        const long long dx = t.X[(e + 1) % 3] - t.X[e], dy = t.Y[(e + 1) % 3] - t.Y[e];
        t.topLeft[e] = dy < 0 || (dy == 0 && dx > 0);
    }
    long long minX = t.X[0], maxX = t.X[0], minY = t.Y[0], maxY = t.Y[0];
    for (int i = 1; i < 3; ++i) {
        minX = t.X[i] < minX ? t.X[i] : minX;
        maxX = t.X[i] > maxX ? t.X[i] : maxX;
        minY = t.Y[i] < minY ? t.Y[i] : minY;
        maxY = t.Y[i] > maxY ? t.Y[i] : maxY;
    }
    // Pixels whose centres (16 x + 8) can lie inside, within the scissor and the band.
    auto lo = [](long long v) { return static_cast<long long>(std::floor(static_cast<double>(v - 8) / kSub)); };
    long long x0 = lo(minX), x1 = lo(maxX) + 2, y0 = lo(minY), y1 = lo(maxY) + 2;
    if (x0 < s.scissor[0]) x0 = s.scissor[0];
    if (x1 > s.scissor[2]) x1 = s.scissor[2];
    if (y0 < bandY0) y0 = bandY0;
    if (y1 > bandY1) y1 = bandY1;
    if (x0 >= x1 || y0 >= y1) return;
    t.x0 = static_cast<int>(x0), t.x1 = static_cast<int>(x1), t.y0 = static_cast<int>(y0), t.y1 = static_cast<int>(y1);

    MakePlane<PlaneD, double>(t.z, ox, oy, sc[order[0]].z, sc[order[1]].z, sc[order[2]].z);
    const ClipVertex* o[3] = {&v[order[0]], &v[order[1]], &v[order[2]]};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            MakePlane<Plane, float>(t.col[c][i], ox, oy, o[0]->color[c][i], o[1]->color[c][i], o[2]->color[c][i]);
    if (s.needsTexture) {
        const float q[3] = {sc[order[0]].q, sc[order[1]].q, sc[order[2]].q};
        MakePlane<Plane, float>(t.q, ox, oy, q[0], q[1], q[2]);
        for (int c = 0; c < s.numTexGens; ++c) {
            MakePlane<Plane, float>(t.sq[c], ox, oy, o[0]->tex[c][0] * q[0], o[1]->tex[c][0] * q[1],
                                    o[2]->tex[c][0] * q[2]);
            MakePlane<Plane, float>(t.tq[c], ox, oy, o[0]->tex[c][1] * q[0], o[1]->tex[c][1] * q[1],
                                    o[2]->tex[c][1] * q[2]);
        }
    }

    // Edge functions at pixel centres, stepped per pixel.
    long long dEx[3], dEy[3];
    for (int e = 0; e < 3; ++e) {
        dEx[e] = -(t.Y[(e + 1) % 3] - t.Y[e]) * kSub;
        dEy[e] = (t.X[(e + 1) % 3] - t.X[e]) * kSub;
    }
    auto edge = [&](int e, long long px, long long py) {
        const int f = (e + 1) % 3;
        return (t.X[f] - t.X[e]) * (py - t.Y[e]) - (t.Y[f] - t.Y[e]) * (px - t.X[e]);
    };
    Quad q;
    const int qx0 = t.x0 & ~1, qy0 = t.y0 & ~1;
    for (int qy = qy0; qy < t.y1; qy += 2) {
        long long row[3];
        for (int e = 0; e < 3; ++e) row[e] = edge(e, static_cast<long long>(qx0) * kSub + 8, static_cast<long long>(qy) * kSub + 8);
        for (int qx = qx0; qx < t.x1; qx += 2) {
            u32 mask = 0;
            for (int k = 0; k < 4; ++k) {
                const int px = qx + (k & 1), py = qy + (k >> 1);
                if (px < t.x0 || px >= t.x1 || py < t.y0 || py >= t.y1) continue;
                bool in = true;
                for (int e = 0; e < 3 && in; ++e) {
                    const long long E = row[e] + (k & 1) * dEx[e] + (k >> 1) * dEy[e];
                    in = E > 0 || (E == 0 && t.topLeft[e]);
                }
                if (in) mask |= 1u << k;
            }
            for (int e = 0; e < 3; ++e) row[e] += 2 * dEx[e];
            if (!mask) continue;
            q.mask = mask;
            float cx[4], cy[4];
            for (int k = 0; k < 4; ++k) {
                q.px[k] = qx + (k & 1);
                q.py[k] = qy + (k >> 1);
                cx[k] = static_cast<float>(q.px[k]) + 0.5f;
                cy[k] = static_cast<float>(q.py[k]) + 0.5f;
                if (!(mask & (1u << k))) continue;
                q.depth[k] = ToDepth(t.z.At(cx[k], cy[k]));
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 4; ++i) q.ras[k][c][i] = ToByte(t.col[c][i].At(cx[k], cy[k]));
            }
            if (s.needsTexture) Coords(s, t, cx, cy, q);
            Shade(s, q);
        }
    }
}

// One pixel a column (or row) along the major axis: the pixel whose centre line the
// line crosses, for each centre from its start up to its end.
void DrawLine(const DrawSetup& s, const ClipVertex& a, const ClipVertex& b, int bandY0, int bandY1) {
    Screen sa, sb;
    float ax, ay, bx, by;
    if (!Project(s, a, sa, &ax, &ay) || !Project(s, b, sb, &bx, &by)) return;
    const float dx = bx - ax, dy = by - ay;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const float len = xMajor ? dx : dy;
    if (len == 0.0f) return;
    const float from = xMajor ? (ax < bx ? ax : bx) : (ay < by ? ay : by);
    const float to = xMajor ? (ax < bx ? bx : ax) : (ay < by ? by : ay);
    const long first = static_cast<long>(std::ceil(from - 0.5f)), last = static_cast<long>(std::ceil(to - 0.5f));
    Quad q;
    for (long i = first; i < last; ++i) {
        const float c = static_cast<float>(i) + 0.5f;
        const float t = (c - (xMajor ? ax : ay)) / len;
        const float other = (xMajor ? ay : ax) + t * (xMajor ? dy : dx);
        const long j = static_cast<long>(std::floor(other));
        const long px = xMajor ? i : j, py = xMajor ? j : i;
        if (px < s.scissor[0] || px >= s.scissor[2] || py < s.scissor[1] || py >= s.scissor[3] || py < bandY0 ||
            py >= bandY1)
            continue;
        q.mask = 1;
        q.px[0] = static_cast<int>(px);
        q.py[0] = static_cast<int>(py);
        q.depth[0] = ToDepth(sa.z + (sb.z - sa.z) * t);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 4; ++k) q.ras[0][ch][k] = ToByte(a.color[ch][k] + (b.color[ch][k] - a.color[ch][k]) * t);
        if (s.needsTexture) {
            // Perspective-correct along the line; one pixel's step gives the level of detail.
            const float step = 1.0f / std::fabs(len);
            for (int n = 0; n < 2; ++n) {
                const float u = t + static_cast<float>(n) * step;
                const float inv = sa.q + (sb.q - sa.q) * u;
                const float w = inv > 1.0e-30f ? 1.0f / inv : 1.0e30f;
                for (int cc = 0; cc < s.numTexGens; ++cc) {
                    const float sv = (a.tex[cc][0] * sa.q + (b.tex[cc][0] * sb.q - a.tex[cc][0] * sa.q) * u) * w;
                    const float tv = (a.tex[cc][1] * sa.q + (b.tex[cc][1] * sb.q - a.tex[cc][1] * sa.q) * u) * w;
                    if (n == 0) {
                        q.s[0][cc] = sv;
                        q.t[0][cc] = tv;
                    } else {
                        q.dsdx[cc] = sv - q.s[0][cc];
                        q.dtdx[cc] = tv - q.t[0][cc];
                        q.dsdy[cc] = q.dtdy[cc] = 0.0f;
                    }
                }
            }
        }
        Shade(s, q);
    }
}

void DrawRange(const DrawSetup& s, const ClipVertex* v, u32 count, bool lines, int y0, int y1) {
    if (lines) {
        for (u32 i = 0; i + 1 < count; i += 2) DrawLine(s, v[i], v[i + 1], y0, y1);
    } else {
        for (u32 i = 0; i + 2 < count; i += 3) DrawTriangle(s, v + i, y0, y1);
    }
}

}  // namespace

void RasterBatch(const DrawSetup& s, const ClipVertex* v, u32 count, bool lines) {
    if (count == 0) return;
    RunBands(s.scissor[1], s.scissor[3], count, [&](int y0, int y1) { DrawRange(s, v, count, lines, y0, y1); });
}

}  // namespace gxsw
