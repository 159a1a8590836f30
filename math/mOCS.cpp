// Frame composition, rigid and affine inverses, and the bit-stream form.
#include "math/mOCS.h"

#include "math/mBasisLanes.h"

const mOCS& mOCS::Identity() {
    static const mOCS s_identity(mVec3(0.0f, 0.0f, 0.0f), mBasis::Identity());
    return s_identity;
}

void mOCS::Xform(const mOCS& a, const mOCS& b) {
    // As p.Xform(a.position, b) and basis.Xform(a.basis, b.basis), on whole vectors.
    const __m128 mask = mbasislanes::XyzMask();
    // Both frames are read in full before the four stores at the end, which is what lets this be a
    // or b.
    const __m128 X = mbasislanes::LoadXyz(b.basis.X, mask);
    const __m128 Y = mbasislanes::LoadXyz(b.basis.Y, mask);
    const __m128 Z = mbasislanes::LoadXyz(b.basis.Z, mask);
    const __m128 p = _mm_and_ps(
        _mm_add_ps(mbasislanes::Xform(a.position, X, Y, Z), mbasislanes::LoadXyz(b.position, mask)), mask);
    const __m128 x = _mm_and_ps(mbasislanes::Xform(a.basis.X, X, Y, Z), mask);
    const __m128 y = _mm_and_ps(mbasislanes::Xform(a.basis.Y, X, Y, Z), mask);
    const __m128 z = _mm_and_ps(mbasislanes::Xform(a.basis.Z, X, Y, Z), mask);
    // These aligned stores need 16-byte addresses, which alignas(16) on the frame and its four
    // 16-byte rows provide.
    _mm_store_ps(&basis.X.x, x);
    _mm_store_ps(&basis.Y.x, y);
    _mm_store_ps(&basis.Z.x, z);
    _mm_store_ps(&position.x, p);
}

void mOCS::XformInv(const mOCS& a, const mOCS& b) {
    mVec3 p;
    // The position has to be worked out before the basis is written: when this is b, the next call
    // replaces the basis that p depends on.
    p.XformInv(a.position, b);
    basis.XformInv(a.basis, b.basis);
    position = p;
}

void mOCS::Inverse(const mOCS& f) {
    mBasis inv;
    inv.Inverse(f.basis);
    mVec3 p;
    // From x = p * B + t follows p = x * inv(B) - t * inv(B), so the new position is -t taken
    // through the inverse basis.
    p.Xform(-f.position, inv);
    basis = inv;
    position = p;
}

void mOCS::AffineInverse(const mOCS& f) {
    const mVec3& X = f.basis.X;
    const mVec3& Y = f.basis.Y;
    const mVec3& Z = f.basis.Z;
    // X, Y and Z refer into f, which may be this, so the basis stays unwritten until inv and p are
    // complete. For an identity basis scaled by 2, det is 8 and the diagonal entries are 4 / 8 =
    // 0.5; position (2, 0, 0) then becomes (-1, 0, 0).
    const float det = X.x * (Y.y * Z.z - Y.z * Z.y) - X.y * (Y.x * Z.z - Y.z * Z.x) + X.z * (Y.x * Z.y - Y.y * Z.x);
    const mVec3 back = -f.position;
    if (det == 0.0f) {
        basis.MakeIdentity();
        position = back;
        return;
    }
    // Adjugate (transposed cofactors) over the determinant.
    mBasis inv(mVec3((Y.y * Z.z - Y.z * Z.y) / det, (X.z * Z.y - X.y * Z.z) / det, (X.y * Y.z - X.z * Y.y) / det),
               mVec3((Y.z * Z.x - Y.x * Z.z) / det, (X.x * Z.z - X.z * Z.x) / det, (X.z * Y.x - X.x * Y.z) / det),
               mVec3((Y.x * Z.y - Y.y * Z.x) / det, (X.y * Z.x - X.x * Z.y) / det, (X.x * Y.y - X.y * Y.x) / det));
    mVec3 p;
    p.Xform(back, inv);
    basis = inv;
    position = p;
}

void mOCS::MakeHPRScale(const mVec3& position_, const mVec3& hpr, const mVec3& scale) {
    basis.SetHPR(hpr);
    // Scaling comes second because SetHPR sets the basis afresh.
    basis.PreScale(scale);
    position = position_;
}

void mOCS::Write(cOutStream& stream, int posWhole, int posFraction, int rotWhole, int rotFraction, bool quantise) const {
    position.Write(stream, posWhole, posFraction, quantise);
    basis.X.Write(stream, rotWhole, rotFraction, quantise);
    basis.Y.Write(stream, rotWhole, rotFraction, quantise);
    basis.Z.Write(stream, rotWhole, rotFraction, quantise);
}

// Must mirror Write field by field and be given the same bit counts and quantise flag, since none
// of these is put in the stream here.
void mOCS::Read(cInStream& stream, int posWhole, int posFraction, int rotWhole, int rotFraction, bool quantise) {
    position.Read(stream, posWhole, posFraction, quantise);
    basis.X.Read(stream, rotWhole, rotFraction, quantise);
    basis.Y.Read(stream, rotWhole, rotFraction, quantise);
    basis.Z.Read(stream, rotWhole, rotFraction, quantise);
}
