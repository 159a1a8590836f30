// Bases from and to angles, directions, axis-angle turns and quaternions; products,
// transposes and Gram-Schmidt.
#include "math/mBasis.h"

#include <xmmintrin.h>

#include "math/mBasisLanes.h"

namespace {

// Within this of +-90 degrees of pitch the forward axis is taken as vertical.
constexpr float kVerticalPitch = 1e-5f;
// How close to vertical (or to `up`) a forward direction may come before the up
// axis is chosen for it.
constexpr float kParallel = 0.001f;
// Below this the non-trace quaternion branch has no usable divisor.
constexpr float kQuatTiny = 1e-5f;

// Heading of a forward axis, in (-180, 180].
float HeadingOf(const mVec3& y) { return mATan2(-y.x, y.y); }

// Looking straight up or down, heading and roll turn about the same axis and X and Z
// carry only their sum (straight up) or difference (straight down). The heading read
// from Y is taken out again, so that the three angles rebuild this basis whatever
// heading the last bits of Y gave.
float RollOf(const mBasis& b, float h, float p) {
    if (mAbs(mAbs(p) - 90.0f) > kVerticalPitch) return mATan2(-b.X.z, b.Z.z);
    float r = mATan2(b.Z.x, b.X.x);
    r = p > 0.0f ? r - h : r + h;
    if (r > 180.0f) r -= 360.0f;
    else if (r <= -180.0f) r += 360.0f;
    return r;
}

}  // namespace

const mBasis& mBasis::Identity() {
    static const mBasis s_identity(mVec3::XAxis(), mVec3::YAxis(), mVec3::ZAxis());
    return s_identity;
}

void mBasis::SetH(float h) {
    if (h == 0.0f) {
        MakeIdentity();
        return;
    }
    float sh, ch;
    mSinCos(h, &sh, &ch);
    X.Set(ch, sh, 0.0f);
    Y.Set(-sh, ch, 0.0f);
    Z.Set(0.0f, 0.0f, 1.0f);
}

void mBasis::SetHP(float h, float p) {
    if (h == 0.0f && p == 0.0f) {
        MakeIdentity();
        return;
    }
    float sh, ch, sp, cp;
    mSinCos(h, &sh, &ch);
    mSinCos(p, &sp, &cp);
    X.Set(ch, sh, 0.0f);
    Y.Set(-cp * sh, cp * ch, sp);
    Z.Set(sp * sh, -sp * ch, cp);
}

void mBasis::SetHPR(float h, float p, float r) {
    if (h == 0.0f && p == 0.0f && r == 0.0f) {
        MakeIdentity();
        return;
    }
    float sh, ch, sp, cp, sr, cr;
    mSinCos(h, &sh, &ch);
    mSinCos(p, &sp, &cp);
    mSinCos(r, &sr, &cr);
    X.Set(cr * ch - sr * sp * sh, cr * sh + sr * sp * ch, -sr * cp);
    Y.Set(-cp * sh, cp * ch, sp);
    Z.Set(sr * ch + cr * sp * sh, sr * sh - cr * sp * ch, cr * cp);
}

float mBasis::GetH() const { return HeadingOf(Y); }

float mBasis::GetP() const { return mASin(Y.z); }

float mBasis::GetR() const { return RollOf(*this, GetH(), GetP()); }

void mBasis::GetHP(float* h, float* p) const {
    *h = GetH();
    *p = GetP();
}

void mBasis::GetHPR(float* h, float* p, float* r) const {
    const float heading = GetH();
    const float pitch = GetP();
    *h = heading;
    *p = pitch;
    *r = RollOf(*this, heading, pitch);
}

void mBasis::SetDir(const mVec3& dir, const mVec3& up) {
    if (mAbs(mAbs(dir.Dot(up)) - 1.0f) > kParallel) {
        mVec3 x, z;
        x.Cross(dir, up);
        x.Normalize();
        z.Cross(x, dir);
        X = x;
        Y = dir;
        Z = z;
        return;
    }
    SetDir(dir);
}

void mBasis::SetDir(const mVec3& dir) {
    mVec3 z;
    if (mAbs(dir.z - 1.0f) <= kParallel) z.Set(0.0f, -1.0f, 0.0f);
    else if (mAbs(dir.z + 1.0f) <= kParallel) z.Set(0.0f, 1.0f, 0.0f);
    else z.Set(0.0f, 0.0f, 1.0f);
    mVec3 x;
    x.Cross(dir, z);
    x.Normalize();
    z.Cross(x, dir);
    X = x;
    Y = dir;
    Z = z;
}

void mBasis::SetAxisAngle(const mVec3& axis, float angle) {
    float s, c;
    mSinCos(angle, &s, &c);
    const float C = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    X.Set(x * x + c * (1.0f - x * x), C * x * y + s * z, C * x * z - s * y);
    Y.Set(C * x * y - s * z, y * y + c * (1.0f - y * y), C * y * z + s * x);
    Z.Set(C * x * z + s * y, C * y * z - s * x, z * z + c * (1.0f - z * z));
}

void mBasis::GetAxisAngleTo(const mBasis& to, mVec3* axis, float* angle) const {
    // The target expressed in this basis, as a turn.
    mBasis m;
    m.XformInv(to, *this);
    mQuat q;
    m.GetQuat(&q);
    q.Normalize();
    float a;
    q.GetAxisAngle(axis, &a);
    if (a > 180.0f) a = -180.0f + mMod(a - 180.0f, 360.0f);
    else if (a < -180.0f) a = 180.0f - mMod(-180.0f - a, 360.0f);
    *angle = a;
    axis->Xform(*axis, *this);
}

void mBasis::SetQuat(const mQuat& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    X.Set(1.0f - 2.0f * (y * y + z * z), 2.0f * x * y - 2.0f * z * w, 2.0f * x * z + 2.0f * y * w);
    Y.Set(2.0f * x * y + 2.0f * z * w, 1.0f - 2.0f * (x * x + z * z), 2.0f * y * z - 2.0f * x * w);
    Z.Set(2.0f * x * z - 2.0f * y * w, 2.0f * y * z + 2.0f * x * w, 1.0f - 2.0f * (x * x + y * y));
}

void mBasis::GetQuat(mQuat* q) const {
    const float B[3][3] = {{X.x, X.y, X.z}, {Y.x, Y.y, Y.z}, {Z.x, Z.y, Z.z}};
    const float tr = B[0][0] + B[1][1] + B[2][2];
    if (tr > 0.0f) {
        const float s = mSqrt(tr + 1.0f);
        const float k = 0.5f / s;
        // Stored whole (see mQuat::Mult).
        _mm_store_ps(&q->x, _mm_setr_ps(k * (B[2][1] - B[1][2]), k * (B[0][2] - B[2][0]), k * (B[1][0] - B[0][1]),
                                        s * 0.5f));
        return;
    }
    int i = 0;
    if (B[1][1] > B[0][0]) i = 1;
    if (B[2][2] > B[i][i]) i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    // With the largest diagonal element and a trace <= 0 this is at least 1.
    const float s = mSqrt(B[i][i] - (B[j][j] + B[k][k]) + 1.0f);
    const float f = mAbs(s) <= kQuatTiny ? 0.0f : 0.5f / s;
    float v[3];
    v[i] = s * 0.5f;
    v[j] = f * (B[i][j] + B[j][i]);
    v[k] = f * (B[i][k] + B[k][i]);
    _mm_store_ps(&q->x, _mm_setr_ps(v[0], v[1], v[2], f * (B[k][j] - B[j][k])));
}

void mBasis::Slerp(const mBasis& a, const mBasis& b, float t) {
    mQuat qa, qb, q;
    a.GetQuat(&qa);
    b.GetQuat(&qb);
    q.Slerp(qa, qb, t);
    SetQuat(q);
}

void mBasis::Orthonormalize() {
    Z.Normalize();
    Y.AddScaled(Z, -Z.Dot(Y));
    Y.Normalize();
    const float zx = Z.Dot(X);
    const float yx = Y.Dot(X);
    X.Sub(Z * zx + Y * yx);
    X.Normalize();
}

void mBasis::Xform(const mBasis& a, const mBasis& b) { mbasislanes::Xform(this, a, b); }

void mBasis::XformInv(const mBasis& a, const mBasis& b) {
    mVec3 x, y, z;
    x.XformInv(a.X, b);
    y.XformInv(a.Y, b);
    z.XformInv(a.Z, b);
    X = x;
    Y = y;
    Z = z;
}

void mBasis::Inverse(const mBasis& b) {
    const mVec3 x(b.X.x, b.Y.x, b.Z.x);
    const mVec3 y(b.X.y, b.Y.y, b.Z.y);
    const mVec3 z(b.X.z, b.Y.z, b.Z.z);
    X = x;
    Y = y;
    Z = z;
}
