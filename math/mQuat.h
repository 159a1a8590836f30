// Rotation quaternion (x, y, z vector part, w scalar part). Our axis-angle form
// negates the vector part, and the product order is chosen to match it.
#pragma once
#include <type_traits>

#include "math/mVec.h"

struct mBasis;

struct alignas(16) mQuat {
    float x, y, z, w;

    mQuat() = default;
    mQuat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // The rotation of a basis (mBasis::GetQuat).
    explicit mQuat(const mBasis& basis);

    // (0, 0, 0, 1).
    static const mQuat& Identity();

    void Set(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }

    // Vector part -axis * sin(angle / 2); the axis is expected to be unit length.
    void SetAxisAngle(const mVec3& axis, float angle);
    // Inverse of SetAxisAngle up to sign: SetAxisAngle(a, t) reads back as axis -a,
    // angle -t for t in [0, 360]. No rotation gives axis (0, 0, 1) and angle 0.
    void GetAxisAngle(mVec3* axis, float* angle) const;

    // The same rotations as the basis built from these angles.
    void SetHP(float h, float p);
    void SetHPR(float h, float p, float r);
    void SetHPR(const mVec3& hpr) { SetHPR(hpr.x, hpr.y, hpr.z); }
    // Read through the basis of this rotation, so the angles match mBasis::GetHPR.
    void GetHP(float* h, float* p) const;
    void GetHPR(float* h, float* p, float* r) const;
    void GetHPR(mVec3* hpr) const;

    // As rotations of row vectors, b acts first and then a. This may be a or b.
    void Mult(const mQuat& a, const mQuat& b);
    void Mult(const mQuat& q) { Mult(*this, q); }
    // The conjugate: the inverse rotation of a unit quaternion, with no division by the norm.
    void Inverse() { x = -x; y = -y; z = -z; }

    float Dot(const mQuat& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    // As a four-vector; a zero quaternion is left alone. Returns the norm it had.
    float Normalize();

    // Along the shorter arc; the result is not renormalised. This may be a or b.
    void Slerp(const mQuat& a, const mQuat& b, float t);

    bool operator==(const mQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const mQuat& q) const { return !(*this == q); }
};

static_assert(sizeof(mQuat) == 16, "a quaternion is four floats, like mVec4");
static_assert(std::is_trivially_copyable_v<mQuat>);
