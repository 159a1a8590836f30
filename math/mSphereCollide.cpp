// Swept spheres: the first contact of a sphere moving by an mCollideInfo with a sphere,
// a segment, a capsule, a box or a triangle.
#include <cfloat>

#include "math/mCollideInfo.h"
#include "math/mBox.h"
#include "math/mCapsule.h"
#include "math/mCollideHit.h"
#include "math/mLine.h"
#include "math/mPlane.h"
#include "math/mRay.h"
#include "math/mSphere.h"
#include "math/mTriangle.h"

namespace {

// Slack for a sphere that rests on a plane or a feature at the start of its move.
constexpr float kTouch = 1e-5f;
// A triangle is only hit by moves that head into its front face at least this steeply.
constexpr float kTriangleApproach = -0.0001f;
// Face hits of a box are accepted this far outside the face.
constexpr float kBoxFaceSlack = 1e-5f;

// Box faces are 2 * axis + side: 0 -X, 1 +X, 2 -Y, 3 +Y, 4 -Z, 5 +Z, normals outward.
mPlane BoxFace(const mBox& b, int face) {
    const int axis = face >> 1;
    mVec3 n(0.0f, 0.0f, 0.0f);
    if (face & 1) {
        n[axis] = 1.0f;
        return mPlane(n, b.max[axis]);
    }
    n[axis] = -1.0f;
    return mPlane(n, -b.min[axis]);
}

// Edges as corner pairs (mBox::GetCorners numbering) and the two faces that meet there.
struct BoxEdge {
    int c0, c1, f0, f1;
};
constexpr BoxEdge kBoxEdges[12] = {
    {0, 2, 0, 4}, {2, 6, 3, 4}, {6, 4, 1, 4}, {4, 0, 2, 4}, {0, 1, 2, 0}, {1, 5, 2, 5},
    {5, 7, 1, 5}, {7, 3, 3, 5}, {3, 1, 0, 5}, {3, 2, 0, 3}, {7, 6, 1, 3}, {5, 4, 1, 2},
};

// The ray from p back along the move: where it meets the moving sphere is where the
// sphere first touches p.
mRay BackRay(const mVec3& p, const mCollideInfo& info) {
    mRay r;
    r.start = p;
    r.dir = -info.dir;
    r.length = info.length;
    return r;
}

}  // namespace

bool mSphere::Collide(const mCollideInfo& info, const mSphere& other, mCollideHit* hit,
                      bool allowInitialOverlap) const {
    const mVec3 c = GetCenter();
    const mVec3 oc = other.GetCenter();
    const mVec3 s = c - oc;
    const mVec3 v = info.end - c;
    const float rr = radius + other.radius;
    const float sv = s.Dot(v);
    if (sv > 0.0f) return false;
    const float ss = s.Dot(s);
    if (ss <= rr * rr) {
        if (!allowInitialOverlap) return false;
        hit->position = c;
        hit->normal.Sub(c, oc);
        hit->normal.Normalize();
        hit->contact.AddScaled(oc, hit->normal, other.radius);
        hit->distance = 0.0f;
        return true;
    }
    float t;
    if (!mSolveQuadratic(v.Dot(v), 2.0f * sv, ss - rr * rr, &t) || t > 1.0f) return false;
    hit->position.AddScaled(c, v, t);
    hit->normal.Sub(hit->position, oc);
    hit->normal.Normalize();
    hit->contact.AddScaled(oc, hit->normal, other.radius);
    hit->distance = t * info.length;
    return true;
}

bool mSphere::Collide(const mCollideInfo& info, const mVec3& a, const mVec3& b, mCollideHit* hit) const {
    const mVec3 e = b - a;
    const float ee = e.Dot(e);
    if (ee == 0.0f) return false;
    const mVec3 c = GetCenter();
    const mVec3 v = info.end - c;
    const mVec3 s = c - a;
    // The move and the offset seen across the segment's line.
    mVec3 vp, sp;
    vp.AddScaled(v, e, -(v.Dot(e) / ee));
    sp.AddScaled(s, e, -(s.Dot(e) / ee));
    float t;
    if (!mSolveQuadratic(vp.Dot(vp), 2.0f * vp.Dot(sp), sp.Dot(sp) - radius * radius, &t) || t > 1.0f) return false;
    const float u = (s.Dot(e) + t * e.Dot(v)) / ee;
    if (u < 0.0f || u > 1.0f) return false;
    hit->position.AddScaled(c, v, t);
    hit->distance = hit->position.Distance(c);
    hit->contact.AddScaled(a, e, u);
    hit->normal.Sub(hit->position, hit->contact);
    hit->normal.Normalize();
    return true;
}

bool mSphere::Collide(const mCollideInfo& info, const mCapsule& cap, mCollideHit* hit,
                      bool allowInitialOverlap) const {
    mVec3 q;
    mLine::FindClosestPointOnSegment(cap.A, cap.B, info.start, &q);
    const float rr = cap.radius + radius;
    const float d2 = info.start.DistanceSquared(q);
    if (d2 < rr * rr) {
        if (d2 < cap.radius * cap.radius && !allowInitialOverlap) return false;
        mVec3 n = info.start - q;
        if (n.Normalize() == 0.0f) n.Set(1.0f, 0.0f, 0.0f);
        // Moving away or sliding along: no contact to report.
        if (n.Dot(info.dir) >= 0.0f) return false;
        hit->position = info.start;
        hit->distance = 0.0f;
        hit->normal = n;
        hit->contact.AddScaled(info.start, n, -radius);
        return true;
    }
    mRay ray;
    ray.start = info.start;
    ray.dir = info.dir;
    ray.length = info.length;
    mRayVolHit rh;
    if (!ray.Intersect(mCapsule(cap.A, cap.B, rr), &rh, nullptr, false, false, false)) return false;
    hit->position = rh.point;
    hit->distance = rh.distance;
    hit->contact.AddScaled(rh.point, rh.normal, -radius);
    hit->normal.Sub(hit->position, hit->contact);
    hit->normal.Normalize();
    return true;
}

bool mSphere::Collide(const mCollideInfo& info, const mBox& box, mCollideHit* hit, bool allowInitialOverlap) const {
    const mVec3 c = GetCenter();
    const float r = radius;

    if (box.Contains(c) == 2) {
        if (!allowInitialOverlap) return false;
        // Push out through the nearest face on the start's side whose normal opposes
        // the move. The side is judged from the box centre so that the answer does not
        // depend on where the box sits in the world.
        mVec3 mid;
        box.GetCenter(&mid);
        const mVec3 rel = info.start - mid;
        int best = -1;
        float bestDist = -FLT_MAX;
        for (int f = 0; f < 6; ++f) {
            const mPlane pl = BoxFace(box, f);
            const mVec3 n = pl.GetNormal();
            if (!(n.Dot(info.dir) < 0.0f && n.Dot(rel) >= 0.0f)) continue;
            const float dist = pl.Distance(c);
            if (best < 0 || dist > bestDist) {
                best = f;
                bestDist = dist;
            }
        }
        if (best < 0) return false;
        const mVec3 n = BoxFace(box, best).GetNormal();
        hit->position = c;
        hit->distance = 0.0f;
        hit->contact.AddScaled(c, n, -r);
        hit->normal = n;
        return true;
    }

    // 0 marks a face the sphere moves towards and can reach; only edges next to such a
    // face can be hit.
    int candidate[6] = {1, 1, 1, 1, 1, 1};
    for (int f = 0; f < 6; ++f) {
        const mPlane pl = BoxFace(box, f);
        const mVec3 n = pl.GetNormal();
        if (n.Dot(info.dir) >= 0.0f) continue;
        const float dist = pl.Distance(c);
        if (dist < 0.0f || info.length < dist - r) continue;
        candidate[f] = 0;
        if (dist <= r + kTouch) {
            mVec3 q;
            q.AddScaled(c, n, -dist);
            q.Clamp(q, box.min, box.max);
            if (c.Distance(q) <= r + kTouch) {
                if (!allowInitialOverlap) return false;
                hit->position = c;
                hit->distance = 0.0f;
                hit->contact = q;
                hit->normal.Sub(c, q);
                hit->normal.Normalize();
                return true;
            }
        }
        mRay ray;
        ray.start.AddScaled(c, n, -r);
        ray.dir = info.dir;
        ray.length = info.length;
        mRayVolHit rh;
        if (ray.Intersect(pl, &rh, false, false)) {
            mBox grown = box;
            grown.Grow(mVec3(kBoxFaceSlack));
            if (grown.Contains(rh.point)) {
                hit->position.AddScaled(rh.point, n, r);
                hit->distance = rh.distance;
                hit->contact = rh.point;
                hit->normal = n;
                return true;
            }
        }
    }

    mVec3 corners[8];
    box.GetCorners(corners);
    hit->distance = info.length;
    bool any = false;
    for (const BoxEdge& e : kBoxEdges) {
        if (candidate[e.f0] != 0 && candidate[e.f1] != 0) continue;
        mCollideHit eh;
        if (Collide(info, corners[e.c0], corners[e.c1], &eh) && eh.distance < hit->distance) {
            *hit = eh;
            any = true;
        }
    }
    for (const mVec3& corner : corners) {
        mRayVolHit rh;
        if (BackRay(corner, info).Intersect(*this, &rh, false, false) && rh.distance < hit->distance) {
            hit->position.AddScaled(c, info.dir, rh.distance);
            hit->contact = corner;
            hit->distance = rh.distance;
            any = true;
        }
    }
    if (!any) return false;
    hit->normal.Sub(hit->position, hit->contact);
    hit->normal.Normalize();
    return true;
}

bool mSphere::Collide(const mCollideInfo& info, const mTriangle& tri, mCollideHit* hit,
                      mTriangle::mTriColPos* feature) const {
    const mVec3 n = tri.plane.GetNormal();
    const mVec3 c = GetCenter();
    const float r = radius;
    if (n.Dot(info.dir) >= kTriangleApproach) return false;
    const float dist = tri.plane.Distance(c);
    if (dist < 0.0f || info.length < dist - r) return false;

    bool sweepFace = true;
    if (dist <= r + kTouch) {
        // Resting on the plane: touching now, or free to look at edges and vertices.
        mVec3 onPlane, q;
        onPlane.AddScaled(c, n, -dist);
        bool degenerate;
        const mTriangle::mTriColPos at = tri.FindClosestPoint(info.start, onPlane, &q, &degenerate);
        if (feature) *feature = at;
        if (degenerate) return false;
        if ((at & ((tri.flags << 1) | 1)) == 0) return false;
        if (c.Distance(q) <= r + kTouch) {
            hit->position = c;
            hit->distance = 0.0f;
            hit->contact = q;
            hit->normal.Sub(c, q);
            hit->normal.Normalize();
            return true;
        }
        sweepFace = false;
    }

    if (sweepFace) {
        // The sphere's lowest point against the front face.
        mRay ray;
        ray.start.AddScaled(c, n, -r);
        ray.dir = info.dir;
        ray.length = info.length;
        mRayTriHit th;
        if (ray.Intersect(&tri, 1, false, &th)) {
            hit->distance = th.distance;
            hit->position.AddScaled(c, info.dir, th.distance);
            hit->contact.AddScaled(hit->position, n, -r);
            hit->normal.Sub(hit->position, hit->contact);
            hit->normal.Normalize();
            if (feature) *feature = mTriangle::kFace;
            return true;
        }
    }

    // Edges and vertices compete for the earliest contact. An edge hit must not end the
    // search: a sphere can pass a vertex first and only later meet the opposite edge,
    // and reporting the edge would let it sink through the vertex. On equal distances
    // the edge stays.
    const mVec3* v[3] = {&tri.V0, &tri.V1, &tri.V2};
    hit->distance = info.length;
    bool any = false;
    if (tri.flags & mTriangle::kFlagEdges) {
        for (int i = 0; i < 3; ++i) {
            if (!(tri.flags & (1u << i))) continue;
            mCollideHit eh;
            if (Collide(info, *v[i], *v[(i + 1) % 3], &eh) && eh.distance < hit->distance) {
                *hit = eh;
                if (feature) *feature = static_cast<mTriangle::mTriColPos>(2u << i);
                any = true;
            }
        }
    }
    if (tri.flags & mTriangle::kFlagVertices) {
        for (int i = 0; i < 3; ++i) {
            if (!(tri.flags & (8u << i))) continue;
            mRayVolHit rh;
            // A vertex already inside the sphere hits at distance 0.
            if (BackRay(*v[i], info).Intersect(*this, &rh, false, true) && rh.distance < hit->distance) {
                hit->position.AddScaled(c, info.dir, rh.distance);
                hit->contact = *v[i];
                hit->normal.Sub(hit->position, hit->contact);
                hit->normal.Normalize();
                hit->distance = rh.distance;
                if (feature) *feature = static_cast<mTriangle::mTriColPos>(0x10u << i);
                any = true;
            }
        }
    }
    return any;
}
