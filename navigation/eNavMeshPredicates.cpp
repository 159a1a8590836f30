// The navigation mesh's geometric predicates: point in triangle, sides of a line,
// points against segments, and the angles its Delaunay and degeneracy tests use.
#include "math/mTriangle.h"
#include "navigation/eNavMesh.h"

namespace {

// Below this the angle at a corner counts as none.
constexpr float kDegenerateAngle = 0.01f;

}  // namespace

bool eNavMesh::IsPointInTri(const mVec3& p, const mVec3& a, const mVec3& b, const mVec3& c, float tolerance) {
    float w0, w1, w2;
    // Here the tolerance is a share of the triangle: 0.01 lets a weight fall to -0.01. The side
    // tests below serve only when no weights can be had.
    if (mTriangle(a, b, c, 0).GetBarycentricCoordinate(p, &w0, &w1, &w2))
        return w0 >= -tolerance && w1 >= -tolerance && w2 >= -tolerance;
    return IsSameSideLine(p, a, b, c, tolerance) && IsSameSideLine(p, b, a, c, tolerance) &&
           IsSameSideLine(p, c, a, b, tolerance);
}

// Compares the directions of two cross products. With a (0,0,0), b (2,0,0), p (0,1,0) and q
// (0,-3,0) they are (0,0,2) and (0,0,-6), whose dot product -12 means opposite sides. A point on
// the line gives 0 and passes. The tolerance applies to that product, not to a distance.
bool eNavMesh::IsSameSideLine(const mVec3& p, const mVec3& q, const mVec3& a, const mVec3& b, float tolerance) {
    const mVec3 ab = b - a;
    mVec3 cp, cq;
    cp.Cross(ab, p - a);
    cq.Cross(ab, q - a);
    return cp.Dot(cq) >= -tolerance;
}

bool eNavMesh::IsPointOnEdge(const mVec3& p, const mVec3& a, const mVec3& b, mVec3* out, float* distanceSquared,
                             float tolerance) {
    *distanceSquared = -1.0f;
    mVec3 dir = b - a;
    const float length = dir.Normalize();
    if (length == 0.0f) return false;
    const float s = (p - a).Dot(dir);
    // The foot may overshoot either end by the tolerance and is not pulled back. When it lies
    // further out, the distance stays -1 and out is left unwritten.
    if (s < -tolerance || s > length + tolerance) return false;
    out->AddScaled(a, dir, s);
    *distanceSquared = out->DistanceSquared(p);
    return *distanceSquared <= tolerance * tolerance;
}

// For p (5,3,0) and the edge (0,0,0) to (4,0,0), t is 20/16 = 1.25, cut to 1: out is (4,0,0) and
// the result 1 + 9 = 10.
float eNavMesh::ClampPointOnEdge(const mVec3& p, const mVec3& a, const mVec3& b, mVec3* out, bool* clamped) {
    const mVec3 ab = b - a;
    const float len2 = ab.LengthSquared();
    float t = len2 > 0.0f ? (p - a).Dot(ab) / len2 : 0.0f;
    *clamped = false;
    if (t < 0.0f) {
        t = 0.0f;
        *clamped = true;
    } else if (t > 1.0f) {
        t = 1.0f;
        *clamped = true;
    }
    out->AddScaled(a, ab, t);
    return out->DistanceSquared(p);
}

// The line has no ends here: the same p and edge as in ClampPointOnEdge give the foot (5,0,0) and
// the result 9.
float eNavMesh::PointToLineDistanceSquared(const mVec3& p, const mVec3& a, const mVec3& b) {
    const mVec3 ab = b - a;
    const float len2 = ab.LengthSquared();
    if (len2 == 0.0f) return p.DistanceSquared(a);
    mVec3 foot;
    foot.AddScaled(a, ab, (p - a).Dot(ab) / len2);
    return foot.DistanceSquared(p);
}

float eNavMesh::GetAngleBetween(const mVec3& p, const mVec3& q, const mVec3& r) {
    const mVec3 a = p - q;
    const mVec3 b = r - q;
    // Coinciding corners count as angle 0, which makes IsDegenerateTri report a triangle whose a
    // and b are one point.
    if (a.LengthSquared() == 0.0f || b.LengthSquared() == 0.0f) return 0.0f;
    // From the sine and the cosine together: an arc cosine alone cannot tell angles
    // below about 0.02 degrees apart in single precision.
    mVec3 n;
    n.Cross(a, b);
    return mATan2(n.Length(), a.Dot(b));
}

float eNavMesh::GetAngleBetween(const eEdge* e1, const eEdge* e2) {
    const eVert* shared = e1->GetSharedVert(e2);
    if (!shared) return 0.0f;
    const eVert* p = e1->verts[e1->verts[0] == shared ? 1 : 0];
    const eVert* r = e2->verts[e2->verts[0] == shared ? 1 : 0];
    return GetAngleBetween(p->position, shared->position, r->position);
}

// Tests the corners at b and a. Three distinct points on one line have the angles 0, 0 and 180, so
// one of any two corners shows it.
bool eNavMesh::IsDegenerateTri(const mVec3& a, const mVec3& b, const mVec3& c) {
    return GetAngleBetween(a, b, c) <= kDegenerateAngle || GetAngleBetween(b, a, c) <= kDegenerateAngle;
}
