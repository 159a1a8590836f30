// Clipping of the graphics-processor stand-in: in clip space against w > 0, the
// depth range -w <= z <= 0 and a guard band in x and y wide enough that every pixel
// the scissor lets through is kept. Attributes are interpolated in clip space.
#include "sdk/gx/pipeline.h"

namespace gxsw {

namespace {

// Both clippers run Distance's cases 0 to 6 in order, each on what the earlier planes left.
constexpr int kPlanes = 7;

// Zero or more is inside. Each distance is linear in the position, which lets the callers find a
// crossing from the two end distances alone.
float Distance(const ClipVertex& v, int plane, float gx, float gy) {
    const float x = v.pos[0], y = v.pos[1], z = v.pos[2], w = v.pos[3];
    switch (plane) {
        case 0: return w - kMinW;
        case 1: return z + w;
        case 2: return -z;
        case 3: return gx * w - x;
        case 4: return gx * w + x;
        case 5: return gy * w - y;
        default: return gy * w + y;
    }
}

// Walks the vertex as a flat float array from pos[0], so pos must stay its first member and every
// member a float.
void Lerp(const ClipVertex& a, const ClipVertex& b, float t, ClipVertex& out) {
    const float* pa = &a.pos[0];
    const float* pb = &b.pos[0];
    float* po = &out.pos[0];
    constexpr int n = sizeof(ClipVertex) / sizeof(float);
    static_assert(sizeof(ClipVertex) == n * sizeof(float), "a clip vertex is all floats");
    for (int i = 0; i < n; ++i) po[i] = pa[i] + (pb[i] - pa[i]) * t;
}

}  // namespace

// Sutherland-Hodgman: each plane reads one buffer and writes the other. count must not exceed
// kMaxClipped, and out needs room for as many.
int ClipPolygon(const ClipVertex* in, int count, float gx, float gy, ClipVertex* out) {
    ClipVertex buf[2][kMaxClipped];
    int n = count;
    for (int i = 0; i < n; ++i) buf[0][i] = in[i];
    int cur = 0;
    for (int plane = 0; plane < kPlanes && n > 0; ++plane) {
        const ClipVertex* src = buf[cur];
        ClipVertex* dst = buf[cur ^ 1];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const ClipVertex& a = src[i];
            const ClipVertex& b = src[(i + 1) % n];
            const float da = Distance(a, plane, gx, gy), db = Distance(b, plane, gx, gy);
            if (da >= 0.0f && m < kMaxClipped) dst[m++] = a;
            // Differing sides keep da - db from being zero; da = 3, db = -1 gives t = 0.75.
            if ((da >= 0.0f) != (db >= 0.0f) && m < kMaxClipped) Lerp(a, b, da / (da - db), dst[m++]);
        }
        n = m;
        cur ^= 1;
    }
    for (int i = 0; i < n; ++i) out[i] = buf[cur][i];
    // Fewer than three vertices enclose no area.
    return n < 3 ? 0 : n;
}

// Shortens the ends in place, so they may already have moved when it returns false.
bool ClipLine(ClipVertex& a, ClipVertex& b, float gx, float gy) {
    for (int plane = 0; plane < kPlanes; ++plane) {
        const float da = Distance(a, plane, gx, gy), db = Distance(b, plane, gx, gy);
        if (da < 0.0f && db < 0.0f) return false;
        if (da < 0.0f) {
            ClipVertex t;
            Lerp(a, b, da / (da - db), t);
            a = t;
        } else if (db < 0.0f) {
            ClipVertex t;
            Lerp(b, a, db / (db - da), t);
            b = t;
        }
    }
    return true;
}

}  // namespace gxsw
