// Orientation as three axis rows: X right, Y forward, Z up, each the direction of a
// local axis in the parent frame. Row vectors: a direction v turns into v * B.
#pragma once
#include <type_traits>

#include "math/mQuat.h"
#include "math/mVec.h"

struct alignas(16) mBasis {
    mVec3 X, Y, Z;

    mBasis() = default;
    mBasis(const mVec3& x, const mVec3& y, const mVec3& z) : X(x), Y(y), Z(z) {}

    void Set(const mBasis& b) { *this = b; }
    static const mBasis& Identity();
    void MakeIdentity() { *this = Identity(); }

    // Heading about Z (+Y towards -X), pitch raising forward towards +Z, roll about
    // forward, all in degrees. All-zero angles give exactly the identity.
    void SetH(float h);
    void SetHP(float h, float p);
    void SetHPR(float h, float p, float r);
    void SetHPR(const mVec3& hpr) { SetHPR(hpr.x, hpr.y, hpr.z); }

    // Heading in (-180, 180]. Looking straight up or down, heading and roll are one
    // turn: roll then carries what the heading read from Y leaves of it.
    float GetH() const;
    float GetP() const;
    float GetR() const;
    void GetHP(float* h, float* p) const;
    void GetHPR(float* h, float* p, float* r) const;
    void GetHPR(mVec3* hpr) const { GetHPR(&hpr->x, &hpr->y, &hpr->z); }

    // Forward along dir (expected unit length), up as close to `up` (or +Z) as it can
    // be; a vertical dir takes its up from the Y axis instead.
    void SetDir(const mVec3& dir);
    void SetDir(const mVec3& dir, const mVec3& up);

    // A turn by angle degrees about a unit axis, right-handed.
    void SetAxisAngle(const mVec3& axis, float angle);
    // The turn about a parent-frame axis that takes this basis to `to`, angle in
    // [-180, 180]: this * (that turn) == to.
    void GetAxisAngleTo(const mBasis& to, mVec3* axis, float* angle) const;

    void SetQuat(const mQuat& q);
    void GetQuat(mQuat* q) const;
    // Through quaternions; this may be a or b.
    void Slerp(const mBasis& a, const mBasis& b, float t);

    // Gram-Schmidt keeping the direction of Z, then Y.
    void Orthonormalize();

    // this = a * b: a then b. This may be a or b.
    void Xform(const mBasis& a, const mBasis& b);
    // this = a * transpose(b): a expressed in the frame of b. This may be a or b.
    void XformInv(const mBasis& a, const mBasis& b);
    // The transpose, the inverse of an orthonormal basis. This may be b.
    void Inverse(const mBasis& b);
    void PreScale(const mVec3& s) {
        X.Scale(s.x);
        Y.Scale(s.y);
        Z.Scale(s.z);
    }
    bool ApproxEqual(const mBasis& b, float tol) const {
        return X.ApproxEqual(b.X, tol) && Y.ApproxEqual(b.Y, tol) && Z.ApproxEqual(b.Z, tol);
    }
};

static_assert(sizeof(mBasis) == 48, "a basis is three mVec3 rows");
static_assert(std::is_trivially_copyable_v<mBasis>);

inline void mVec3::Xform(const mVec3& v, const mBasis& b) {
    const float rx = v.x * b.X.x + v.y * b.Y.x + v.z * b.Z.x;
    const float ry = v.x * b.X.y + v.y * b.Y.y + v.z * b.Z.y;
    const float rz = v.x * b.X.z + v.y * b.Y.z + v.z * b.Z.z;
    Set(rx, ry, rz);
}

inline void mVec3::XformInv(const mVec3& v, const mBasis& b) {
    const float rx = v.Dot(b.X);
    const float ry = v.Dot(b.Y);
    const float rz = v.Dot(b.Z);
    Set(rx, ry, rz);
}
