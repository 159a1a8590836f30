// The reference rasterizer of the occlusion buffer: runs the command chunks, draws
// triangle strips (clipping those whose occluder crosses the view) and fills
// triangles row by row with 12-bit fixed-point edges and linear depth.
#include <cstdint>
#include <cstring>
#include <utility>

#include "render/eOcclusionBuffer.h"

int eOcclusionRasterizerRef::s_nOccTris = 0;

namespace {

using eQuad = eOcclusionCmdBuffer::eQuad;

constexpr unsigned int kInside = 0x7F;
// A polygon clipped by six planes from a triangle has at most nine corners.
constexpr int kMaxClipVertices = 9;
// Screen positions beyond this are not meaningful and would overflow the stepping.
constexpr float kMaxCoordinate = 16777216.0f;

mVec4 GetVec4(const eQuad& q) {
    mVec4 v;
    std::memcpy(&v, q.word, 16);
    return v;
}

const eQuad* GetPointer(const eQuad& q, int first) {
    return reinterpret_cast<const eQuad*>(uintptr_t(q.word[first]) | (uintptr_t(q.word[first + 1]) << 32));
}

// The orientation a strip vertex gives its triangle, truncated toward zero; only its
// sign matters.
int Orientation(float f) { return f >= 1.0f ? 1 : (f <= -1.0f ? -1 : 0); }

int ToPixel(float v) {
    if (v > kMaxCoordinate) v = kMaxCoordinate;
    if (v < -kMaxCoordinate) v = -kMaxCoordinate;
    return int(v + 0.5f);
}

// An edge in 12-bit fixed point from (xa, ya) toward (xb, yb).
struct Edge {
    int64_t start = 0;
    int64_t step = 0;
    int ya = 0;

    Edge(int xa, int ya_, int xb, int yb) : start(int64_t{xa} * 4096), ya(ya_) {
        if (yb != ya) step = (int64_t{4096} * (xb - xa)) / (yb - ya);
    }
    int64_t At(int y) const { return start + int64_t(y - ya) * step; }
};

// Keeps what lies on the inner side (distance >= 0) and adds the crossing of each
// edge whose ends lie strictly on different sides.
template <typename Distance>
int ClipPolygon(const mVec4* in, int n, mVec4* out, Distance distance) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const mVec4& a = in[i];
        const mVec4& b = in[(i + 1) % n];
        const float da = distance(a), db = distance(b);
        if (da >= 0.0f && count < kMaxClipVertices) out[count++] = a;
        if (((da > 0.0f && db < 0.0f) || (da < 0.0f && db > 0.0f)) && count < kMaxClipVertices)
            out[count++] = a + (b - a) * (da / (da - db));
    }
    return count;
}

}  // namespace

eOcclusionRasterizerRef::eOcclusionRasterizerRef()
    : m_viewProj(mMatrix4::Identity()), m_modelViewProj(mMatrix4::Identity()), m_scale(1.0f, 1.0f, 1.0f, 1.0f),
      m_offset(0.0f, 0.0f, 0.0f, 0.0f) {
    for (Vertex& v : m_last) v = Vertex();
}

void eOcclusionRasterizerRef::RunCmdBuffer(const eOcclusionCmdBuffer& commands) {
    s_nOccTris = 0;
    const eQuad* q = commands.GetFirstChunk();
    const eQuad* next = nullptr;
    while (q) {
        switch (q->word[0]) {
            case eOcclusionCmdBuffer::kNop:
                ++q;
                break;
            case eOcclusionCmdBuffer::kNextChunk:
                next = GetPointer(*q, 1);
                ++q;
                break;
            case eOcclusionCmdBuffer::kJump:
                q = next;
                next = nullptr;
                break;
            case eOcclusionCmdBuffer::kEnd:
                return;
            case eOcclusionCmdBuffer::kDepthTarget:
                SetDepthTarget(const_cast<float*>(reinterpret_cast<const float*>(GetPointer(q[1], 0))),
                               int(q->word[1]), int(q->word[2]));
                q += 2;
                break;
            case eOcclusionCmdBuffer::kClear: {
                float value;
                std::memcpy(&value, &q->word[1], 4);
                for (int i = 0; i < m_nWidth * m_nHeight; ++i) m_pDepth[i] = value;
                ++q;
                break;
            }
            case eOcclusionCmdBuffer::kViewProj:
                for (int i = 0; i < 4; ++i) m_viewProj.row[i] = GetVec4(q[1 + i]);
                q += 5;
                break;
            case eOcclusionCmdBuffer::kModel: {
                mMatrix4 model;
                for (int i = 0; i < 4; ++i) model.row[i] = GetVec4(q[1 + i]);
                m_modelViewProj.Xform(model, m_viewProj);
                q += 5;
                break;
            }
            case eOcclusionCmdBuffer::kViewport:
                SetViewport(GetVec4(q[1]), GetVec4(q[2]));
                q += 3;
                break;
            case eOcclusionCmdBuffer::kStrip: {
                const int n = int(q->word[1]);
                m_nClipMask = q->word[2];
                for (int i = 0; i < n; ++i) DrawStripVertex(GetVec4(q[1 + i]));
                q += 1 + n;
                break;
            }
            default:
                return;
        }
    }
}

void eOcclusionRasterizerRef::ToScreen(const mVec4& clip, mVec4* screen) const {
    const float inv = 1.0f / clip.w;
    screen->Set(clip.x * inv * m_scale.x + m_offset.x, clip.y * inv * m_scale.y + m_offset.y,
                clip.z * inv * m_scale.z + m_offset.z, 1.0f);
}

void eOcclusionRasterizerRef::DrawStripVertex(const mVec4& v) {
    // The last two vertices carry over from one strip command to the next, so a
    // strip split into several commands goes on where it stopped.
    m_last[0] = m_last[1];
    m_last[1] = m_last[2];
    Vertex& out = m_last[2];
    m_modelViewProj.Xform(mVec3(v.x, v.y, v.z), &out.clip);
    out.projected = m_nClipMask == kInside && out.clip.w > 0.0f;
    if (out.projected) ToScreen(out.clip, &out.screen);
    if (v.w == 0.0f) return;
    const int orientation = Orientation(v.w);
    if (m_last[0].projected && m_last[1].projected && m_last[2].projected)
        RasterizeTriangle(m_last[0].screen, m_last[1].screen, m_last[2].screen, orientation);
    else
        ClipAndRasterizeTriangle(m_last[0].clip, m_last[1].clip, m_last[2].clip, orientation);
}

void eOcclusionRasterizerRef::ClipAndRasterizeTriangle(const mVec4& v0, const mVec4& v1, const mVec4& v2,
                                                       int orientation) {
    mVec4 a[kMaxClipVertices] = {v0, v1, v2};
    mVec4 b[kMaxClipVertices];
    int n = 3;
    // In front of the eye, unless the occluder is known to lie inside the near plane.
    if (!(m_nClipMask & 1)) {
        n = ClipPolygon(a, n, b, [](const mVec4& v) { return v.z; });
        for (int i = 0; i < n; ++i) a[i] = b[i];
    }
    if (n < 3) return;
    for (int i = 0; i < n; ++i) {
        // Only data that lies about its occluder's box puts a corner at or behind
        // the eye here.
        if (!(a[i].w > 0.0f)) return;
        const float inv = 1.0f / a[i].w;
        a[i].Set(a[i].x * inv, a[i].y * inv, a[i].z * inv, 1.0f);
    }
    n = ClipPolygon(a, n, b, [](const mVec4& v) { return 1.0f - v.z; });
    n = ClipPolygon(b, n, a, [](const mVec4& v) { return v.x + 1.0f; });
    n = ClipPolygon(a, n, b, [](const mVec4& v) { return 1.0f - v.x; });
    n = ClipPolygon(b, n, a, [](const mVec4& v) { return 1.0f - v.y; });
    n = ClipPolygon(a, n, b, [](const mVec4& v) { return v.y + 1.0f; });
    if (n < 3) return;
    for (int i = 0; i < n; ++i)
        b[i].Set(b[i].x * m_scale.x + m_offset.x, b[i].y * m_scale.y + m_offset.y, b[i].z * m_scale.z + m_offset.z,
                 1.0f);
    for (int i = 1; i + 1 < n; ++i) RasterizeTriangle(b[0], b[i], b[i + 1], orientation);
}

void eOcclusionRasterizerRef::RasterizeTriangle(const mVec4& v0, const mVec4& v1, const mVec4& v2,
                                                int orientation) {
    ++s_nOccTris;
    const mVec4* v[3] = {&v0, &v1, &v2};
    int x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = ToPixel(v[i]->x);
        y[i] = ToPixel(v[i]->y);
    }
    const int64_t area = int64_t(x[1] - x[2]) * (y[0] - y[2]) - int64_t(x[0] - x[2]) * (y[1] - y[2]);
    if (area == 0 || area * orientation > 0) return;
    if ((y[0] == y[1] && y[1] == y[2]) || (x[0] == x[1] && x[1] == x[2])) return;

    int top = 0, bottom = 0;
    for (int i = 1; i < 3; ++i) {
        if (y[i] < y[top]) top = i;
        if (y[i] > y[bottom]) bottom = i;
    }
    int middle = 3 - top - bottom;

    // first, second, third: the corners the depth plane is taken from.
    int first, second, third;
    int rowTop = y[top], rowMiddle, rowBottom;
    Edge left(0, 0, 0, 0), right(0, 0, 0, 0);
    Edge* restart = nullptr;  // the edge that turns at the middle corner
    Edge lower(0, 0, 0, 0);
    if (y[top] == y[middle]) {
        const int l = x[top] < x[middle] ? top : middle, r = l == top ? middle : top;
        left = Edge(x[l], y[l], x[bottom], y[bottom]);
        right = Edge(x[r], y[r], x[bottom], y[bottom]);
        first = l;
        second = r;
        third = bottom;
        rowMiddle = rowBottom = y[bottom];
    } else {
        if (y[middle] == y[bottom] && x[middle] > x[bottom]) std::swap(middle, bottom);
        const int t = top, m = middle, b = bottom;
        const int64_t c = int64_t(x[b] - x[t]) * (y[m] - y[t]) - int64_t(x[m] - x[t]) * (y[b] - y[t]);
        if (c == 0) return;
        const Edge toMiddle(x[t], y[t], x[m], y[m]), toBottom(x[t], y[t], x[b], y[b]);
        left = c > 0 ? toMiddle : toBottom;
        right = c > 0 ? toBottom : toMiddle;
        restart = c > 0 ? &left : &right;
        lower = Edge(x[m], y[m], x[b], y[b]);
        first = t;
        second = m;
        third = b;
        rowMiddle = y[m];
        rowBottom = y[b];
    }

    // The depth plane through the three corners.
    const float ax = float(x[second] - x[third]), ay = float(y[second] - y[third]);
    const float az = v[second]->z - v[third]->z;
    const float bx = float(x[first] - x[third]), by = float(y[first] - y[third]);
    const float bz = v[first]->z - v[third]->z;
    const float d = ax * by - bx * ay;
    const float dzdx = d != 0.0f ? (az * by - bz * ay) / d : 0.0f;
    const float dzdy = d != 0.0f ? (bz * ax - az * bx) / d : 0.0f;
    const mVec4 origin(float(x[first]), float(y[first]), v[first]->z, 1.0f);

    // Rows outside the image are stepped over, not visited.
    const int clampTop = rowTop > 0 ? rowTop : 0;
    const int midEnd = rowMiddle < m_nHeight ? rowMiddle : m_nHeight;
    for (int row = clampTop; row < midEnd; ++row) ScanLine(row, left.At(row), right.At(row), origin, dzdx, dzdy);
    if (restart) {
        *restart = lower;
        const int from = rowMiddle > 0 ? rowMiddle : 0;
        const int end = rowBottom < m_nHeight ? rowBottom : m_nHeight;
        for (int row = from; row < end; ++row) ScanLine(row, left.At(row), right.At(row), origin, dzdx, dzdy);
    }
}

void eOcclusionRasterizerRef::ScanLine(int y, int64_t left, int64_t right, const mVec4& first, float dzdx,
                                       float dzdy) {
    int64_t x = left >> 12;
    int64_t end = right >> 12;
    if (end > m_nWidth) end = m_nWidth;
    if (x >= end) return;
    float z = first.z + float(y - first.y) * dzdy + (float(left) / 4096.0f - first.x) * dzdx;
    if (x < 0) {
        z += float(-x) * dzdx;
        x = 0;
    }
    float* row = m_pDepth + int64_t(y) * m_nWidth;
    for (; x < end; ++x) {
        if (z < row[x]) row[x] = z;
        z += dzdx;
    }
}
