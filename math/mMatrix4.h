// 4x4 matrices for rendering, in the same row-vector convention as frames: the rows
// of a frame are (X, 0), (Y, 0), (Z, 0), (position, 1).
#pragma once
#include <type_traits>

#include "math/mOCS.h"

struct alignas(16) mMatrix4 {
    mVec4 row[4];

    mMatrix4() = default;
    explicit mMatrix4(const mOCS& f) { Set(f); }

    void Set(const mOCS& f);
    static const mMatrix4& Identity();
    // All four floats of each row go to the frame's rows and position, w included.
    void Get(mOCS* f) const;

    // this = a * b. This may be a or b.
    void Xform(const mMatrix4& a, const mMatrix4& b);
    // (p, 1) * M, the homogeneous result.
    void Xform(const mVec3& p, mVec4* out) const;
};

static_assert(sizeof(mMatrix4) == 64, "a 4x4 matrix is sixteen floats");
static_assert(std::is_trivially_copyable_v<mMatrix4>);

// p * (upper 3x3) + row 3: a point with the projective column ignored. out may be p.
void Xform(mVec3* out, const mVec3& p, const mMatrix4& m);
// v * (upper 3x3): a direction. out may be v.
void XformVec(mVec3* out, const mVec3& v, const mMatrix4& m);
