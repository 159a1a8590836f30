// The clipping that projection runs before it cuts anything into the walkable mesh:
// a source triangle cut to the slab above a walkable triangle, a projected segment
// cut to that triangle's outline, and the surface filter that picks the geometry.
#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "math/mPlane.h"
#include "navigation/eNavMesh.h"

// True only when exactly one of the two answers holds: a surface matching both masks, or neither,
// is turned down. In the case of both, *walkable and *blocking still come back true. A null
// surface skips the soft test, but a null mask is refused.
bool eNavMesh::IsValidSurface(const eSurfaceProperty* surface, const eCollisionMask* mask, unsigned int walkMask,
                              unsigned int blockMask, bool* walkable, bool* blocking) {
    *walkable = false;
    *blocking = false;
    if ((surface && surface->GetSurfaceFlag(eSurfaceProperty::kSoft)) || !mask) return false;
    *walkable = (mask->GetCollisionBits() & walkMask) != 0;
    *blocking = (mask->GetCollisionBits() & blockMask) != 0;
    return *walkable != *blocking;
}

float eNavMesh::ProjectPlaneDir(const mPlane& plane, const mVec3& p, const mVec3& dir, mVec3* out, bool clamp) {
    const float along = plane.Dot(dir);
    // A direction parallel to the plane never meets it. The result is p itself and 0, the same
    // answer a point already on the plane gets.
    if (along == 0.0f) {
        *out = p;
        return 0.0f;
    }
    // The result is the unclamped parameter even when the point is clamped. With an upward plane
    // at offset 2, p at height 5 and dir (0,0,-1), t is (2-5)/-1 = 3: clamped, the point stops at
    // height 4, yet 3 is returned.
    const float t = (plane.GetOffset() - plane.Dot(p)) / along;
    float at = t;
    if (clamp) at = at < 0.0f ? 0.0f : at > 1.0f ? 1.0f : at;
    out->AddScaled(p, dir, at);
    return t;
}

bool eNavMesh::IsTriOnOrBelow(const mVec3& a, const mVec3& b, const mVec3& c, const mPlane& plane) {
    return plane.Distance(a) <= 0.0f && plane.Distance(b) <= 0.0f && plane.Distance(c) <= 0.0f;
}

// Keeps the side where the plane distance is zero or more. flags[i] belongs to the edge from point
// i to the next, and each crossing inherits the flag of the edge it cuts. With corners 0 and 1
// inside and 2 outside, the output is p0, p1, the cut of edge 1 and the cut of edge 2, and the
// third flag is cleared.
bool eNavMesh::ClipPolygon(int n, const mVec3* points, const bool* flags, const mPlane& plane, int& outCount,
                           mVec3* outPoints, bool* outFlags) {
    outCount = 0;
    int leaving = -1;
    for (int i = 0; i < n && outCount < kMaxClipPoints; ++i) {
        const mVec3& a = points[i];
        const mVec3& b = points[(i + 1) % n];
        const bool aIn = plane.Distance(a) >= 0.0f;
        const bool bIn = plane.Distance(b) >= 0.0f;
        if (aIn) {
            outPoints[outCount] = a;
            outFlags[outCount++] = flags[i];
        }
        if (aIn == bIn || outCount >= kMaxClipPoints) continue;
        // The crossing, found from the end inside toward the one outside.
        const mVec3& inner = aIn ? a : b;
        const mVec3& outer = aIn ? b : a;
        ProjectPlaneDir(plane, inner, outer - inner, &outPoints[outCount], true);
        outFlags[outCount] = flags[i];
        if (aIn) leaving = outCount;
        ++outCount;
    }
    // The edge that runs along the plane starts where the polygon left it: it is
    // part of the outline.
    if (leaving >= 0) outFlags[leaving] = false;
    return outCount > 0;
}

bool eNavMesh::ClipTriangle(const eTri* tri, const mPlane& lower, const mPlane& upper, int* count, mVec3* points,
                            bool* flags) {
    *count = 0;
    eVert* v[3];
    tri->GetVerts(v);
    // ClipPolygon counts a distance of zero as inside, so without this test a triangle lying in
    // the lower plane, or touching it from below, would survive as a polygon with no height above
    // it.
    if (IsTriOnOrBelow(v[0]->position, v[1]->position, v[2]->position, lower)) return false;
    mVec3 p[kMaxClipPoints];
    bool f[kMaxClipPoints];
    for (int i = 0; i < 3; ++i) {
        p[i] = v[i]->position;
        f[i] = tri->edges[i]->IsMasked();
    }
    int n = 0;
    if (!ClipPolygon(3, p, f, lower, n, points, flags)) return false;
    // The second cut needs its own input copy, because ClipPolygon writes its output while still
    // reading the points. Each plane adds at most one corner to a convex outline, so a triangle
    // leaves with five at most.
    for (int i = 0; i < n; ++i) {
        p[i] = points[i];
        f[i] = flags[i];
    }
    if (!ClipPolygon(n, p, f, upper, n, points, flags)) return false;
    // A masked triangle counts only through its unmasked outline edges. A cut along a plane clears
    // a flag, so a masked triangle that was really cut still passes.
    if (tri->IsMasked()) {
        bool allMasked = true;
        for (int i = 0; i < n; ++i) allMasked = allMasked && flags[i];
        if (allMasked) return false;
    }
    *count = n;
    return true;
}

bool eNavMesh::ClipEdge(const eRawTri& tri, const mVec3& normal, const eRawEdge& segment, eRawEdge* out) {
    for (int i = 0; i < 3; ++i) {
        const mVec3& a = tri.p[i];
        const mVec3& b = tri.p[(i + 1) % 3];
        // A segment that is one of the triangle's own edges is passed through untouched. Rounding
        // in the side-plane test could otherwise put both of its ends just outside and drop it.
        if ((segment.a == a && segment.b == b) || (segment.a == b && segment.b == a)) {
            *out = segment;
            return true;
        }
    }
    eRawEdge s = segment;
    for (int i = 0; i < 3; ++i) {
        const mVec3& a = tri.p[i];
        const mVec3& b = tri.p[(i + 1) % 3];
        // The side plane faces out of a counter-clockwise triangle.
        mVec3 side;
        side.Cross(b - a, normal);
        side.Normalize();
        const mPlane plane(side, side.Dot(a));
        const bool aOut = plane.Distance(s.a) > 0.0f;
        const bool bOut = plane.Distance(s.b) > 0.0f;
        // With both ends outside one side nothing can remain. Past this test at most one end is
        // outside, so the other is a sound anchor for the cut, and later sides work on the already
        // shortened segment.
        if (aOut && bOut) return false;
        if (aOut) ProjectPlaneDir(plane, s.a, s.b - s.a, &s.a, true);
        if (bOut) ProjectPlaneDir(plane, s.b, s.a - s.b, &s.b, true);
    }
    *out = s;
    return true;
}
