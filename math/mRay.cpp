// Ray casts against spheres, planes, boxes, capsules and triangles, and rays moved
// into frames. Every epsilon and tie below is one the collision code depends on.
#include "math/mRay.h"

#include <cfloat>

#include "math/mBox.h"
#include "math/mCapsule.h"
#include "math/mOCS.h"
#include "math/mPlane.h"
#include "math/mSphere.h"
#include "math/mTriangle.h"

namespace {

// Below this a direction component counts as parallel to the box's slab.
constexpr float kParallel = 1e-5f;
// Indexed meshes skip triangles this close to edge-on.
constexpr float kIndexedDet = 1e-5f;
// How far past the far side of a capsule a ray started inside looks back from.
constexpr float kCapsuleBackOff = 1e-5f;

// One Moeller-Trumbore step. Front faces need det > detMin, back faces (twoSided only)
// det < -detMin. A hit no farther than hit->distance is recorded, so a later triangle
// at an equal distance replaces an earlier one.
bool CastTriangle(const mRay& ray, const mVec3& v0, const mVec3& v1, const mVec3& v2, bool twoSided, float detMin,
                  int index, mRayTriHit* hit) {
    const mVec3 e1 = v1 - v0;
    const mVec3 e2 = v2 - v0;
    mVec3 p;
    p.Cross(ray.dir, e2);
    // Equals -dir . (e1 x e2), so it is positive when the ray runs against the triangle's normal,
    // which is what makes a face a front face.
    const float det = e1.Dot(p);
    const bool front = det > detMin;
    if (!front && !(twoSided && det < -detMin)) return false;
    const mVec3 s = ray.start - v0;
    mVec3 q;
    q.Cross(s, e1);
    const float u = s.Dot(p);
    const float v = ray.dir.Dot(q);
    // u and v are still scaled by det, so they are compared with det instead of 1 and the division
    // waits until a hit is likely. With det = 2, u = 0.5 and v = 1 pass, as 1.5 <= 2, and end up
    // as weights 0.25 and 0.5. For a back face det is negative and every comparison turns round.
    // Edges count as inside.
    if (front) {
        if (u < 0.0f || u > det || v < 0.0f || u + v > det) return false;
    } else {
        if (u > 0.0f || u < det || v > 0.0f || u + v < det) return false;
    }
    const float t = e2.Dot(q) / det;
    if (t < 0.0f || t > hit->distance) return false;
    hit->distance = t;
    hit->point.AddScaled(ray.start, ray.dir, t);
    // Left at its raw length; the callers normalise once, after the last triangle. It follows the
    // winding, so on a back face it points along the ray.
    hit->normal.Cross(e1, e2);
    hit->u = u / det;
    hit->v = v / det;
    hit->index = index;
    return true;
}

}  // namespace

void mRay::Set(const mVec3& start_, const mVec3& end) {
    start = start_;
    dir.Sub(end, start_);
    // The length is what Normalize returns, so Set does not produce an unbounded ray; a negative
    // length has to be stored separately.
    length = dir.Normalize();
}

bool mRay::Intersect(const mSphere& s) const {
    const mVec3 m = s.GetCenter() - start;
    const float l2 = m.Dot(m);
    const float r2 = s.radius * s.radius;
    if (l2 <= r2) return true;
    const float b = m.Dot(dir);
    if (b < 0.0f) return false;
    // Squared distance from the centre to the ray's line, by Pythagoras. With l2 = 153, b = 12 and
    // r2 = 25, q2 is 9, the half chord is sqrt(25 - 9) = 4 and the ray enters at 12 - 4 = 8.
    const float q2 = l2 - b * b;
    if (q2 > r2) return false;
    const float t = b - mSqrt(r2 - q2);
    return !(length >= 0.0f && t > length);
}

bool mRay::Intersect(const mSphere& s, mRayVolHit* hit, bool reportExit, bool hitWhenInside) const {
    hit->distance = GetMaxDistance();
    const mVec3 centre = s.GetCenter();
    const mVec3 m = centre - start;
    const float l2 = m.Dot(m);
    const float r2 = s.radius * s.radius;
    const bool inside = l2 <= r2;
    mVec3 d = dir;
    if (inside) {
        if (!reportExit && !hitWhenInside) return false;
        // Looking back for the surface behind the start.
        if (!reportExit) d.Negate();
    }
    if (length == 0.0f) return false;
    const float b = m.Dot(d);
    if (!inside && b < 0.0f) return false;
    const float q2 = l2 - b * b;
    if (q2 > r2) return false;
    const float h = mSqrt(r2 - q2);
    // From inside, the far root is the way out, and b may be negative. With radius 5 and a start 3
    // past the centre, b = -3 and h = 5, so the exit is 2 ahead.
    const float t = inside ? b + h : b - h;
    if (inside && !reportExit) {
        // t is not held against the ray's length here: it only places the surface point behind the
        // start.
        hit->distance = 0.0f;
    } else {
        if (t > hit->distance) return false;
        hit->distance = t;
    }
    hit->point.AddScaled(start, d, t);
    hit->normal.Sub(hit->point, centre);
    hit->normal.Normalize();
    return true;
}

bool mRay::Intersect(const mPlane& pl, mRayVolHit* hit, bool fillNormal, bool acceptBackFace) const {
    const mVec3 n = pl.GetNormal();
    const float dn = n.Dot(dir);
    const float num = pl.d - n.Dot(start);
    if (dn == 0.0f) return false;
    if (dn > 0.0f && !acceptBackFace) return false;
    // Solves n . (start + t * dir) = d. For a floor with normal (0, 1, 0) and d = 0, a start at
    // height 4 and dir.y = -0.5 give -4 / -0.5 = 8.
    const float t = num / dn;
    hit->distance = t;
    if (t < 0.0f) return false;
    // Reads length itself and not GetMaxDistance, so a negative length puts no upper limit on t.
    if (length >= 0.0f && t > length) return false;
    if (fillNormal) hit->normal = n;
    hit->point.AddScaled(start, dir, t);
    return true;
}

bool mRay::Intersect(const mBox& b) const {
    if (b.Contains(start)) return true;
    mVec3 c;
    b.GetCenter(&c);
    // e holds the half extents and o the centre as seen from the start, so on each axis the slab
    // runs from o - e to o + e. The ray is in the box where all three slab intervals overlap, from
    // the latest entry to the earliest exit.
    const mVec3 e = c - b.min;
    const mVec3 o = c - start;
    float tNear = -FLT_MAX, tFar = FLT_MAX;
    for (int i = 0; i < 3; ++i) {
        if (mAbs(dir[i]) > kParallel) {
            const float t1 = (o[i] + e[i]) / dir[i];
            const float t2 = (o[i] - e[i]) / dir[i];
            tNear = mMax(tNear, mMin(t1, t2));
            tFar = mMin(tFar, mMax(t1, t2));
            if (tNear > tFar || tFar < 0.0f) return false;
        } else if (-o[i] - e[i] > 0.0f || -o[i] + e[i] < 0.0f) {
            return false;
        }
    }
    // Only a bounded ray is held against its length: an entry at 5 misses with length 4 and hits
    // with length 6 or a negative one.
    return !(length >= 0.0f && (tNear < 0.0f || tNear > length));
}

bool mRay::Intersect(const mBox& b, mRayVolHit* hit, bool reportExit, bool hitWhenInside) const {
    const bool inside = b.Contains(start) != 0;
    if (inside && !reportExit && !hitWhenInside) return false;
    mVec3 d = dir;
    if (inside && !reportExit) d.Negate();
    hit->distance = GetMaxDistance();

    mVec3 c;
    b.GetCenter(&c);
    const mVec3 e = c - b.min;
    const mVec3 o = c - start;
    float tNear = -FLT_MAX, tFar = FLT_MAX;
    int axis = 0;
    for (int i = 0; i < 3; ++i) {
        if (mAbs(d[i]) > kParallel) {
            const float t1 = (o[i] + e[i]) / d[i];
            const float t2 = (o[i] - e[i]) / d[i];
            if (t1 < 0.0f && t2 < 0.0f) return false;
            const float lo = mMin(t1, t2), hi = mMax(t1, t2);
            if (inside) {
                // From inside only the nearest way out matters.
                const float exit = lo >= 0.0f ? lo : hi;
                // A negative tNear means no exit has been found yet. For a box from -1 to 1 and a
                // start at x = 0.5 heading along +x, the two crossings are 0.5 and -1.5, so the
                // exit is 0.5.
                if (tNear < 0.0f || exit < tNear) {
                    tNear = tFar = exit;
                    axis = i;
                }
            } else {
                // The face hit belongs to the slab entered last. On a tie, as at an edge or
                // corner, the strict test keeps the lower axis.
                if (lo > tNear) {
                    tNear = lo;
                    axis = i;
                }
                tFar = mMin(tFar, hi);
                if (tNear > tFar || tFar < 0.0f) return false;
            }
        } else if (-o[i] - e[i] > 0.0f || -o[i] + e[i] < 0.0f) {
            return false;
        }
    }
    // Also catches a zero direction from inside: no slab was crossed.
    if (tNear < 0.0f) return false;

    mVec3 n(0.0f, 0.0f, 0.0f);
    if (inside && !reportExit) {
        hit->distance = 0.0f;
        hit->point.AddScaled(start, d, tNear);
        // d has been reversed, so the sign along d points out of the box through the face behind
        // the start.
        n[axis] = d[axis] > 0.0f ? 1.0f : -1.0f;
        hit->normal = n;
        return true;
    }
    // A face exactly at the ray's end is a miss here, while the sphere cast accepts that tie.
    if (tNear >= hit->distance) return false;
    hit->distance = tNear;
    hit->point.AddScaled(start, d, tNear);
    n[axis] = d[axis] > 0.0f ? -1.0f : 1.0f;
    // Leaving, the face behind the exit faces outward, away from the ray's origin.
    if (inside) n[axis] = -n[axis];
    hit->normal = n;
    return true;
}

bool mRay::Intersect(const mCapsule& cap, mRayVolHit* hit, mVec3* closestOnAxis, bool cylinderOnly, bool reportExit,
                     bool hitWhenInside) const {
    mVec3 own;
    mVec3& onAxis = closestOnAxis ? *closestOnAxis : own;
    mVec3 axis = cap.B - cap.A;
    // With A equal to B, axis and len are zero: the nearest axis point is A, the side test is
    // skipped and only the ends are cast, as one sphere.
    const float len = axis.Normalize();
    const float r = cap.radius;
    const float r2 = r * r;

    const mVec3 w = start - cap.A;
    const float proj = w.Dot(axis);
    if (proj <= 0.0f) onAxis = cap.A;
    else if (proj >= len) onAxis = cap.B;
    else onAxis.AddScaled(cap.A, axis, proj);

    // Strict, so a start exactly on the surface is not inside here, unlike in the sphere and box
    // casts.
    if (start.DistanceSquared(onAxis) < r2) {
        if (!reportExit && !hitWhenInside) return false;
        // Cast back from a point past the far side to find where the ray leaves.
        const float limit = GetMaxDistance();
        mVec3 far;
        // No straight path within the capsule is longer than 2r + len, so that far out, plus the
        // margin, the point lies outside. With r = 1 and len = 4 it is just over 6 away. For
        // reportExit the point is the ray's own end instead.
        far.AddScaled(start, dir, reportExit ? limit : 2.0f * r + len + kCapsuleBackOff);
        const mRay back(far, start);
        // Both inside flags are false, so this call cannot recurse again. It also fails when the
        // ray's end is still inside, since the ray then never leaves. Otherwise a back hit at 7 on
        // a ray of 10 means an exit at 3.
        if (!back.Intersect(cap, hit, &onAxis, cylinderOnly, false, false)) return false;
        hit->distance = reportExit ? limit - hit->distance : 0.0f;
        return true;
    }

    if (length == 0.0f) return false;
    mVec3 n;
    n.Cross(dir, axis);
    const float nl = n.Normalize();
    hit->distance = GetMaxDistance();

    if (nl != 0.0f) {
        // n is perpendicular to both ray and axis, so this is the shortest distance between the
        // two lines; t0 below is where along the ray they come that close.
        const float dist = mAbs(w.Dot(n));
        if (dist <= r) {
            mVec3 wa;
            wa.Cross(w, axis);
            const float t0 = -wa.Dot(n) / nl;
            mVec3 o;
            o.Cross(n, axis);
            o.Normalize();
            // Only zero when rounding makes a ray almost along the axis look exactly
            // along it; that ray can only meet the caps.
            const float across = dir.Dot(o);
            if (across != 0.0f) {
                // Half the chord through the circular cross-section, stretched by how slanted the
                // ray is. With r = 5 and dist = 3 the half chord is 4; if across is 0.5, the ray
                // needs 8 to cover it.
                const float h = mAbs(mSqrt(mMax(0.0f, r2 - dist * dist)) / across);
                const float t = t0 - h;
                if (t > 0.0f && t < hit->distance) {
                    mVec3 q;
                    q.AddScaled(start, dir, t);
                    const float along = (q - cap.A).Dot(axis);
                    // A crossing beyond either end of the segment is on the endless cylinder only,
                    // so it is left to the end spheres.
                    if (along > 0.0f && along < len) {
                        hit->distance = t;
                        hit->point = q;
                        onAxis.AddScaled(cap.A, axis, along);
                        hit->normal.Sub(q, onAxis);
                        hit->normal.Normalize();
                        // No need to try the ends: both end spheres lie within the endless
                        // cylinder, so the ray cannot reach them before this point.
                        return true;
                    }
                }
            }
        }
    }
    if (cylinderOnly) return false;

    bool any = false;
    const mVec3* ends[2] = {&cap.A, &cap.B};
    for (const mVec3* end : ends) {
        const mVec3 m = *end - start;
        const float l2 = m.Dot(m);
        const bool in = l2 <= r2;
        const float b = m.Dot(dir);
        if (!in && b < 0.0f) continue;
        const float q2 = l2 - b * b;
        if (q2 > r2) continue;
        const float h = mSqrt(r2 - q2);
        const float t = in ? b + h : b - h;
        // hit->distance still holds the ray's reach when the loop starts, so it serves as both
        // length limit and best so far. On equal distances end A is kept.
        if (t < hit->distance) {
            hit->distance = t;
            onAxis = *end;
            any = true;
        }
    }
    if (!any) return false;
    hit->point.AddScaled(start, dir, hit->distance);
    hit->normal.Sub(hit->point, onAxis);
    hit->normal.Normalize();
    return true;
}

bool mRay::Intersect(const mTriangle* tris, int count, bool twoSided, mRayTriHit* hit) const {
    // Starts at the ray's reach and is lowered by each recorded hit, so CastTriangle rejects
    // anything farther.
    hit->distance = GetMaxDistance();
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (CastTriangle(*this, tris[i].V0, tris[i].V1, tris[i].V2, twoSided, 0.0f, i, hit)) any = true;
    }
    if (any) hit->normal.Normalize();
    return any;
}

bool mRay::Intersect(const mVec3* verts, const unsigned short* indices, int triCount, bool twoSided,
                     mRayTriHit* hit) const {
    hit->distance = GetMaxDistance();
    bool any = false;
    for (int i = 0; i < triCount; ++i) {
        const unsigned short* tri = indices + 3 * i;
        // The determinant grows with triangle area as well as with angle, so very small triangles
        // are skipped too: legs of 0.003 at a right angle give at most 0.000009, below the limit
        // even when met head on.
        if (CastTriangle(*this, verts[tri[0]], verts[tri[1]], verts[tri[2]], twoSided, kIndexedDet, 3 * i, hit)) {
            any = true;
        }
    }
    if (any) hit->normal.Normalize();
    return any;
}

void mRay::XformInv(const mRay& ray, const mOCS& ocs) {
    start.XformInv(ray.start, ocs);
    // The direction goes through the basis alone, without the position, and is not normalised
    // again. It stays unit length, and length and hit distances carry over, only if the frame is
    // rigid.
    dir.XformInv(ray.dir, ocs.basis);
    length = ray.length;
}
