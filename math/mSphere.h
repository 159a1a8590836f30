// Bounding sphere: centre and radius in one four-float record. A radius of 0 or less
// is empty. Containment answers 0 outside, 1 overlapping (touching too), 2 inside.
#pragma once
#include <type_traits>

#include "math/mTriangle.h"
#include "math/mVec.h"

struct mBox;
struct mCapsule;
struct mCollideHit;
struct mCollideInfo;
struct mOCS;

struct alignas(16) mSphere {
    float x, y, z, radius;

    mSphere() = default;
    mSphere(const mVec3& centre, float r) : x(centre.x), y(centre.y), z(centre.z), radius(r) {}

    void Set(const mVec3& centre, float r) {
        x = centre.x;
        y = centre.y;
        z = centre.z;
        radius = r;
    }
    void SetCenter(const mVec3& centre) {
        x = centre.x;
        y = centre.y;
        z = centre.z;
    }
    mVec3 GetCenter() const { return mVec3(x, y, z); }
    float GetRadius() const { return radius; }
    float GetRadiusSquared() const { return radius * radius; }

    void SetEmpty() { radius = -1.0f; }
    bool IsEmpty() const { return radius <= 0.0f; }

    // The centre moves as a point; frames are taken to be unscaled, so the radius
    // stays. This may be s.
    void Xform(const mSphere& s, const mOCS& ocs);
    void XformInv(const mSphere& s, const mOCS& ocs);

    // The sphere itself is not tested for emptiness here.
    int Contains(const mVec3& p) const { return GetCenter().DistanceSquared(p) <= radius * radius ? 2 : 0; }
    // An empty s is never contained.
    int Contains(const mSphere& s) const;
    // Rejects only when one axis alone separates the box: a box that misses the
    // sphere across a diagonal still answers 1.
    int Contains(const mBox& b) const;

    // Swept tests (mSphereCollide.cpp): this sphere moving by info, first contact in hit.
    // allowInitialOverlap reports a sphere that already touches at distance 0.
    bool Collide(const mCollideInfo& info, const mSphere& other, mCollideHit* hit, bool allowInitialOverlap) const;
    // Against the segment a-b; one that already overlaps reports where it leaves.
    bool Collide(const mCollideInfo& info, const mVec3& a, const mVec3& b, mCollideHit* hit) const;
    bool Collide(const mCollideInfo& info, const mCapsule& c, mCollideHit* hit, bool allowInitialOverlap) const;
    bool Collide(const mCollideInfo& info, const mBox& b, mCollideHit* hit, bool allowInitialOverlap) const;
    // Only the edges and vertices the triangle's flags enable; feature (may be null)
    // gets what was touched.
    bool Collide(const mCollideInfo& info, const mTriangle& t, mCollideHit* hit,
                 mTriangle::mTriColPos* feature) const;
};

static_assert(sizeof(mSphere) == 16, "a sphere is one four-float record");
static_assert(std::is_trivially_copyable_v<mSphere>);
