// Quaternion construction from axis-angle, heading-pitch-roll and bases, products
// and spherical interpolation.
#include "math/mQuat.h"

#include <xmmintrin.h>

#include "math/mBasis.h"

namespace {

// Below this gap between the two rotations slerp's 1 / sin(theta) loses all
// precision, so the blend falls back to a straight lerp.
constexpr float kSlerpLinear = 0.0001f;

}  // namespace

const mQuat& mQuat::Identity() {
    static const mQuat s_identity(0.0f, 0.0f, 0.0f, 1.0f);
    return s_identity;
}

void mQuat::SetAxisAngle(const mVec3& axis, float angle) {
    float s, c;
    mSinCos(angle * 0.5f, &s, &c);
    Set(-axis.x * s, -axis.y * s, -axis.z * s, c);
}

void mQuat::GetAxisAngle(mVec3* axis, float* angle) const {
    const float k = 1.0f - w * w;
    if (k <= 0.0f) {
        axis->Set(0.0f, 0.0f, 1.0f);
        *angle = 0.0f;
        return;
    }
    const float s = mSqrt(k);
    axis->Set(x / s, y / s, z / s);
    *angle = -2.0f * mACos(w);
}

void mQuat::SetHP(float h, float p) {
    float sh, ch, sp, cp;
    mSinCos(h * 0.5f, &sh, &ch);
    mSinCos(p * 0.5f, &sp, &cp);
    Set(-sp * ch, -sp * sh, -cp * sh, cp * ch);
}

void mQuat::SetHPR(float h, float p, float r) {
    float sh, ch, sp, cp, sr, cr;
    mSinCos(h * 0.5f, &sh, &ch);
    mSinCos(p * 0.5f, &sp, &cp);
    mSinCos(r * 0.5f, &sr, &cr);
    Set(cp * sh * sr - sp * ch * cr,
        -sp * sh * cr - cp * ch * sr,
        -sp * ch * sr - cp * sh * cr,
        cp * ch * cr - sp * sh * sr);
}

void mQuat::Mult(const mQuat& a, const mQuat& b) {
    const float rx = a.x * b.w + a.w * b.x + a.z * b.y - a.y * b.z;
    const float ry = a.y * b.w + a.w * b.y + a.x * b.z - a.z * b.x;
    const float rz = a.z * b.w + a.w * b.z + a.y * b.x - a.x * b.y;
    const float rw = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    // Stored whole: callers that go on with the product on whole vectors read it at
    // once, and a read across four separate stores waits for them to settle.
    _mm_store_ps(&x, _mm_setr_ps(rx, ry, rz, rw));
}

float mQuat::Normalize() {
    const float l2 = Dot(*this);
    if (l2 == 0.0f) return 0.0f;
    const float l = mSqrt(l2);
    const float k = 1.0f / l;
    Set(x * k, y * k, z * k, w * k);
    return l;
}

void mQuat::Slerp(const mQuat& a, const mQuat& b, float t) {
    if (t == 0.0f) {
        *this = a;
        return;
    }
    if (t == 1.0f) {
        *this = b;
        return;
    }
    mQuat to = b;
    float d = a.Dot(b);
    if (d < 0.0f) {
        // q and -q are the same rotation: take the shorter way round.
        to.Set(-b.x, -b.y, -b.z, -b.w);
        d = -d;
    }
    float ka, kb;
    if (1.0f - d > kSlerpLinear) {
        const float theta = std::acos(mClamp(d, -1.0f, 1.0f));
        const float k = 1.0f / std::sin(theta);
        ka = k * std::sin((1.0f - t) * theta);
        kb = k * std::sin(t * theta);
    } else {
        ka = 1.0f - t;
        kb = t;
    }
    Set(a.x * ka + to.x * kb, a.y * ka + to.y * kb, a.z * ka + to.z * kb, a.w * ka + to.w * kb);
}

mQuat::mQuat(const mBasis& basis) { basis.GetQuat(this); }

void mQuat::GetHP(float* h, float* p) const {
    mBasis b;
    b.SetQuat(*this);
    b.GetHP(h, p);
}

void mQuat::GetHPR(float* h, float* p, float* r) const {
    mBasis b;
    b.SetQuat(*this);
    b.GetHPR(h, p, r);
}

void mQuat::GetHPR(mVec3* hpr) const { GetHPR(&hpr->x, &hpr->y, &hpr->z); }
