// Frames: a basis and a position, the transform of every object, camera, bone and
// shape. Points map as p * B + position; a then b composes as a's frame inside b's.
#pragma once
#include <type_traits>

#include "math/mBasis.h"

class cOutStream;
class cInStream;

struct alignas(16) mOCS {
    mBasis basis;
    mVec3 position;

    mOCS() = default;
    mOCS(const mVec3& position_, const mBasis& basis_) : basis(basis_), position(position_) {}

    void Set(const mOCS& f) { *this = f; }
    // Origin and identity basis.
    static const mOCS& Identity();
    void MakeIdentity() { *this = Identity(); }

    // this = a then b (a's frame placed inside b's). This may be a or b.
    void Xform(const mOCS& a, const mOCS& b);
    // this = a expressed in b. This may be a or b.
    void XformInv(const mOCS& a, const mOCS& b);
    // Rigid inverse: right only for orthonormal bases. This may be f.
    void Inverse(const mOCS& f);
    // Full inverse for scaled or sheared bases. A singular basis gives the identity
    // basis and the negated position. This may be f.
    void AffineInverse(const mOCS& f);
    // Rows X, Y, Z of the heading-pitch-roll basis scaled by scale.x, .y, .z.
    void MakeHPRScale(const mVec3& position_, const mVec3& hpr, const mVec3& scale);

    // Exact, position first.
    bool operator==(const mOCS& f) const {
        return position == f.position && basis.X == f.basis.X && basis.Y == f.basis.Y && basis.Z == f.basis.Z;
    }
    bool operator!=(const mOCS& f) const { return !(*this == f); }

    // The position with its own bit counts, then X, Y and Z with the rotation bit
    // counts, each as mVec3::Write does it (raw, or quantised for all four).
    void Write(cOutStream& stream, int posWhole, int posFraction, int rotWhole, int rotFraction, bool quantise) const;
    void Read(cInStream& stream, int posWhole, int posFraction, int rotWhole, int rotFraction, bool quantise);
};

static_assert(sizeof(mOCS) == 64, "a frame is a basis and a position");
static_assert(std::is_trivially_copyable_v<mOCS>);

inline void mVec3::Xform(const mVec3& p, const mOCS& f) {
    const mBasis& b = f.basis;
    const float rx = p.x * b.X.x + p.y * b.Y.x + p.z * b.Z.x + f.position.x;
    const float ry = p.x * b.X.y + p.y * b.Y.y + p.z * b.Z.y + f.position.y;
    const float rz = p.x * b.X.z + p.y * b.Y.z + p.z * b.Z.z + f.position.z;
    Set(rx, ry, rz);
}

inline void mVec3::XformVec(const mVec3& v, const mOCS& f) { Xform(v, f.basis); }

inline void mVec3::XformInv(const mVec3& p, const mOCS& f) { XformInv(p - f.position, f.basis); }
