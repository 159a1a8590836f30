// Plane: unit normal and offset in one four-float record. A point is inside (in
// front) when normal . p >= offset.
#pragma once
#include <type_traits>

#include "math/mVec.h"

struct mOCS;

struct alignas(16) mPlane {
    float x, y, z, d;

    mPlane() = default;
    mPlane(const mVec3& normal, float d_) : x(normal.x), y(normal.y), z(normal.z), d(d_) {}

    void Set(float nx, float ny, float nz, float d_) {
        x = nx;
        y = ny;
        z = nz;
        d = d_;
    }
    void Set(const mVec3& normal, float d_) { Set(normal.x, normal.y, normal.z, d_); }
    void Set(const mPlane& p) { *this = p; }
    // Through three points, facing the side from which p0, p1, p2 turn anticlockwise.
    // Points on one line give a zero normal and offset 0.
    void Set(const mVec3& p0, const mVec3& p1, const mVec3& p2);
    void SetOffset(float d_) { d = d_; }

    mVec3 GetNormal() const { return mVec3(x, y, z); }
    float GetOffset() const { return d; }
    float Dot(const mVec3& p) const { return x * p.x + y * p.y + z * p.z; }

    // Signed: positive in front.
    float Distance(const mVec3& p) const { return Dot(p) - d; }
    // A point on the plane counts as inside.
    int Contains(const mVec3& p) const { return Dot(p) >= d ? 2 : 0; }

    // This may be pl.
    void Xform(const mPlane& pl, const mOCS& ocs);
    void XformInv(const mPlane& pl, const mOCS& ocs);

    // The one point common to three planes; false, out untouched, when two of them
    // are (nearly) parallel or all three share a line.
    static bool Intersection(const mPlane& p1, const mPlane& p2, const mPlane& p3, mVec3* out);
};

static_assert(sizeof(mPlane) == 16, "a plane is one four-float record");
static_assert(std::is_trivially_copyable_v<mPlane>);
