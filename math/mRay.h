// Rays (start, unit direction, length) and their casts against spheres, planes, boxes,
// capsules and triangles. A negative length is unbounded; its hits stop at 1,000,000.
#pragma once
#include <type_traits>

#include "math/mVec.h"

struct mBox;
struct mCapsule;
struct mOCS;
struct mPlane;
struct mSphere;
struct mTriangle;

// Where a volume cast hit.
struct mRayVolHit {
    mVec3 point;
    mVec3 normal;
    float distance;
};

// Where a triangle cast hit: u and v weigh the second and third vertex; index is the
// triangle's position in the array, or the position of its first index in an index list.
struct mRayTriHit : mRayVolHit {
    float u, v;
    int index;
};

struct alignas(16) mRay {
    // The farthest an unbounded ray reports a hit.
    static constexpr float kUnboundedLength = 1000000.0f;

    mVec3 start;
    mVec3 dir;
    float length;

    mRay() = default;
    mRay(const mVec3& start_, const mVec3& end) { Set(start_, end); }

    // Equal points give a zero direction and length 0.
    void Set(const mVec3& start_, const mVec3& end);
    bool IsUnbounded() const { return length < 0.0f; }
    // How far hits may lie: the length, or the cap of an unbounded ray.
    float GetMaxDistance() const { return length >= 0.0f ? length : kUnboundedLength; }

    // A start inside or on the surface counts as a hit.
    bool Intersect(const mSphere& s) const;
    // From inside: reportExit gives the exit ahead; hitWhenInside alone gives distance 0
    // and the surface point behind the start; neither gives false. A zero-length ray misses.
    bool Intersect(const mSphere& s, mRayVolHit* hit, bool reportExit, bool hitWhenInside) const;
    // Front faces only unless acceptBackFace. hit->distance is written as soon as it is
    // known, also when the answer is false because it lies behind or beyond the ray.
    bool Intersect(const mPlane& pl, mRayVolHit* hit, bool fillNormal, bool acceptBackFace) const;
    // A start inside (surface included) counts as a hit.
    bool Intersect(const mBox& b) const;
    // The normal is the axis normal of the face hit; inside flags as for spheres.
    bool Intersect(const mBox& b, mRayVolHit* hit, bool reportExit, bool hitWhenInside) const;
    // closestOnAxis (may be null) receives the axis point the hit normal is taken from.
    // cylinderOnly leaves out the two end caps.
    bool Intersect(const mCapsule& c, mRayVolHit* hit, mVec3* closestOnAxis, bool cylinderOnly, bool reportExit,
                   bool hitWhenInside) const;
    // Nearest hit over count triangles; of equal distances the later triangle wins.
    bool Intersect(const mTriangle* tris, int count, bool twoSided, mRayTriHit* hit) const;
    // The same over an indexed mesh: three 16-bit indices per triangle. Nearly edge-on
    // triangles (|det| <= 1e-5) are skipped.
    bool Intersect(const mVec3* verts, const unsigned short* indices, int triCount, bool twoSided,
                   mRayTriHit* hit) const;

    // The ray expressed in the frame; the length stays. This may be ray.
    void XformInv(const mRay& ray, const mOCS& ocs);
};

static_assert(std::is_trivially_copyable_v<mRay>);
