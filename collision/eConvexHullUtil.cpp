// The hull builder: a triangle list on the platform heap and the polyhedral mass
// properties of what it encloses.
#include "collision/eConvexHullUtil.h"

#include <cstring>

#include "collision/eDragAreaUtil.h"
#include "core/cMem.h"
#include "math/mMath.h"
#include "math/mPlane.h"

namespace {
// Gathers boundary triangles in a growing heap array and integrates over them to get volume,
// centroid and principal moments. Points enter singly, as polygon fans or as whole hull faces, and
// Finish must run after the last one, since the add calls leave the computed results as they were.
// Clipping drives the same path: it empties the result builder, feeds it the kept part of each
// face and a cap over the cut, then finishes it. The integrals hold only for a closed surface with
// consistent winding, and outward winding makes the volume positive.
const char* const kHeapTag = "eConvexHullUtil";
}

eConvexHullUtil::~eConvexHullUtil() {
    if (m_pTriangles) cPlatformFree(m_pTriangles, false, kHeapTag);
}

void eConvexHullUtil::AddTriangle(const mVec3& a, const mVec3& b, const mVec3& c) {
    if (m_nTriangles == m_nCapacity) {
        // Rounds the needed count up to a multiple of four and adds half again: 0 held gives 4 + 2
        // = 6, 6 held gives 8 + 4 = 12.
        const int rounded = (m_nTriangles + 1 + 3) & ~3;
        const int capacity = rounded + rounded / 2;
        void* block =
            cPlatformMalloc(sizeof(eConvexHullUtilTri) * static_cast<unsigned long>(capacity), 16, false, kHeapTag);
        // With no memory the new triangle is dropped, and the old block and count stay valid.
        if (!block) return;
        if (m_pTriangles) {
            std::memcpy(block, m_pTriangles, sizeof(eConvexHullUtilTri) * static_cast<size_t>(m_nTriangles));
            cPlatformFree(m_pTriangles, false, kHeapTag);
        }
        m_pTriangles = static_cast<eConvexHullUtilTri*>(block);
        m_nCapacity = capacity;
    }
    eConvexHullUtilTri& t = m_pTriangles[m_nTriangles++];
    t.corners[0] = a;
    t.corners[1] = b;
    t.corners[2] = c;
}

void eConvexHullUtil::AddPolygon(const mVec3* points, int count) {
    // Yields count - 2 triangles that keep the points' winding; fewer than three points add
    // nothing. The polygon must be convex, or the fan would spill outside it.
    for (int i = 0; i + 2 < count; ++i) AddTriangle(points[0], points[i + 1], points[i + 2]);
}

void eConvexHullUtil::AddHull(const mVec3* vertices, int, const unsigned char* indices, const unsigned char* faceSizes,
                              int faceCount) {
    int first = 0;
    for (int f = 0; f < faceCount; ++f) {
        const unsigned char* face = indices + first;
        for (int i = 0; i + 2 < faceSizes[f]; ++i)
            AddTriangle(vertices[face[0]], vertices[face[i + 1]], vertices[face[i + 2]]);
        // The step covers the whole face even when it has under three vertices and adds no
        // triangle, so later faces still start at the right index.
        first += faceSizes[f];
    }
}

// Sums all products of the three coordinates of degree one, two and three, sharing partial sums.
// For 1, 2, 3: f1 = 6, f2 = 7 + 3 * 6 = 25, f3 = 1 + 14 + 75 = 90.
void eConvexHullUtil::TensorSubExpression(float w0, float w1, float w2, float& f1, float& f2, float& f3) {
    const float t0 = w0 + w1;
    const float t1 = w0 * w0;
    const float t2 = t1 + w1 * t0;
    f1 = t0 + w2;
    f2 = t2 + w2 * f1;
    f3 = w0 * t1 + w1 * t2 + w2 * f2;
}

void eConvexHullUtil::Finish(float mass) {
    float volume = 0.0f;
    mVec3 c(0.0f, 0.0f, 0.0f);
    mVec3 mean(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_nTriangles; ++i) {
        const mVec3* p = m_pTriangles[i].corners;
        mVec3 n;
        n.Cross(p[1] - p[0], p[2] - p[0]);
        for (int k = 0; k < 3; ++k) {
            float f1, f2, f3;
            TensorSubExpression(p[0][k], p[1][k], p[2][k], f1, f2, f3);
            // On a closed surface one axis is enough for the volume, so only x is summed. The
            // normal is left unnormalised because its length carries the triangle's area.
            if (k == 0) volume += n.x * f1;
            c[k] += n[k] * f2;
        }
        mean.Add(p[0] + p[1] + p[2]);
    }
    m_fVolume = volume / 6.0f;
    m_moments.Zero();
    if (m_fVolume == 0.0f) {
        // Nothing enclosed: no density to spread.
        m_centroid = m_nTriangles ? mean * (1.0f / (3.0f * m_nTriangles)) : mVec3(0.0f, 0.0f, 0.0f);
        return;
    }
    m_centroid = c * (1.0f / (24.0f * m_fVolume));

    mVec3 s(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_nTriangles; ++i) {
        const mVec3* corners = m_pTriangles[i].corners;
        // Measuring from the centroid makes the moments central without a later shift, which is
        // why the centroid needs a pass of its own first.
        const mVec3 p[3] = {corners[0] - m_centroid, corners[1] - m_centroid, corners[2] - m_centroid};
        mVec3 n;
        n.Cross(p[1] - p[0], p[2] - p[0]);
        for (int k = 0; k < 3; ++k) {
            float f1, f2, f3;
            TensorSubExpression(p[0][k], p[1][k], p[2][k], f1, f2, f3);
            s[k] += n[k] * f3;
        }
    }
    s = s * (1.0f / 60.0f);
    const float density = mass / m_fVolume;
    m_moments.Set(density * (s.y + s.z), density * (s.x + s.z), density * (s.x + s.y));
}

namespace {

constexpr int kClipLimit = 256;
// Cut points this close per component are one point of the cap.
constexpr float kSamePoint = 0.00001f;

// Two faces sharing an edge may compute its cut from opposite ends, and rounding can make the
// results differ, so an exact comparison could break the outline.
bool SamePoint(const mVec3& a, const mVec3& b) { return a.ApproxEqual(b, kSamePoint); }

}  // namespace

bool eConvexHullUtil::ClipHull(const mPlane& plane, const mVec3* vertices, int vertexCount,
                               const unsigned char* indices, const unsigned char* faceSizes, int faceCount,
                               eConvexHullUtil* result, eDragAreaUtil* drag) {
    result->ClearTriangles();
    if (vertexCount > kClipLimit) return false;
    float distance[kClipLimit];
    // One distance per vertex, so all faces that share it put it on the same side.
    for (int i = 0; i < vertexCount; ++i) distance[i] = plane.Distance(vertices[i]);

    mVec3 polygon[kClipLimit];
    mVec3 segments[kClipLimit][2];
    int segmentCount = 0;
    int first = 0;
    for (int f = 0; f < faceCount; ++f) {
        const int count = faceSizes[f];
        const unsigned char* face = indices + first;
        first += count;
        int points = 0;
        mVec3 cuts[2];
        int cutCount = 0;
        for (int i = 0; i < count; ++i) {
            const int a = face[i];
            const int b = face[(i + 1) % count];
            const float da = distance[a];
            const float db = distance[b];
            if (da > 0.0f && db > 0.0f) continue;
            if (da <= 0.0f) {
                if (points >= kClipLimit) return false;
                polygon[points++] = vertices[a];
            }
            if ((da <= 0.0f) != (db <= 0.0f)) {
                mVec3 cut;
                // The signs differ here, so the divisor is never zero. Distances -1 and 3 give
                // 0.25 of the way from a; taken from the other end, 3 / 4 gives the same point.
                cut.AddScaled(vertices[a], vertices[b] - vertices[a], da / (da - db));
                if (points >= kClipLimit) return false;
                polygon[points++] = cut;
                if (cutCount < 2) cuts[cutCount] = cut;
                ++cutCount;
            }
        }
        // A convex face crossing the plane is cut exactly twice, and the line between the cuts is
        // its side of the cap.
        if (cutCount == 2) {
            if (segmentCount >= kClipLimit) return false;
            segments[segmentCount][0] = cuts[0];
            segments[segmentCount][1] = cuts[1];
            ++segmentCount;
        }
        if (points > 2) {
            result->AddPolygon(polygon, points);
            if (drag)
                for (int i = 0; i + 2 < points; ++i) drag->AddTriangle(polygon[0], polygon[i + 1], polygon[i + 2]);
        }
    }

    if (segmentCount > 2) {
        // Chain the cut segments into the cap's outline.
        bool taken[kClipLimit] = {};
        int capCount = 0;
        polygon[capCount++] = segments[0][0];
        polygon[capCount++] = segments[0][1];
        taken[0] = true;
        mVec3 end = segments[0][1];
        for (;;) {
            int next = -1;
            bool forward = true;
            // A segment's direction depends on where its face's vertex list starts, so both ends
            // are tried. Each pass takes one segment, so the loop ends.
            for (int s = 0; s < segmentCount && next < 0; ++s)
                if (!taken[s] && SamePoint(segments[s][0], end)) next = s;
            if (next < 0) {
                for (int s = 0; s < segmentCount && next < 0; ++s)
                    if (!taken[s] && SamePoint(segments[s][1], end)) next = s;
                forward = false;
            }
            if (next < 0) break;
            taken[next] = true;
            end = segments[next][forward ? 1 : 0];
            if (capCount >= kClipLimit) return false;
            polygon[capCount++] = end;
        }
        if (capCount > 2) {
            mVec3 n;
            n.MakeNormal(polygon[0], polygon[1], polygon[2]);
            // The cap faces out of the kept part, along the plane's normal.
            if (mAbs(n.Dot(plane.GetNormal()) - 1.0f) > kSamePoint)
                for (int i = 0, j = capCount - 1; i < j; ++i, --j) {
                    const mVec3 t = polygon[i];
                    polygon[i] = polygon[j];
                    polygon[j] = t;
                }
            result->AddPolygon(polygon, capCount);
        }
    }
    // Unit mass leaves the moments per unit of mass. With nothing behind the plane there are no
    // triangles, and the call still succeeds with volume 0.
    result->Finish(1.0f);
    return true;
}
