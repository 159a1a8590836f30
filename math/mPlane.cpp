// Planes through points, plane transforms and the common point of three planes.
#include "math/mPlane.h"

#include "math/mOCS.h"

namespace {

// Below this the three normals are taken to be dependent.
constexpr float kIntersectionTiny = 1e-5f;

}  // namespace

void mPlane::Set(const mVec3& p0, const mVec3& p1, const mVec3& p2) {
    mVec3 n;
    n.MakeNormal(p0, p1, p2);
    Set(n, n.Dot(p0));
}

void mPlane::Xform(const mPlane& pl, const mOCS& ocs) {
    mVec3 n;
    n.Xform(pl.GetNormal(), ocs.basis);
    Set(n, pl.d + n.Dot(ocs.position));
}

void mPlane::XformInv(const mPlane& pl, const mOCS& ocs) {
    const float offset = pl.d - pl.Dot(ocs.position);
    mVec3 n;
    n.XformInv(pl.GetNormal(), ocs.basis);
    Set(n, offset);
}

bool mPlane::Intersection(const mPlane& p1, const mPlane& p2, const mPlane& p3, mVec3* out) {
    const mVec3 A = p1.GetNormal(), B = p2.GetNormal(), C = p3.GetNormal();
    mVec3 bc, ca, ab;
    bc.Cross(B, C);
    const float den = A.Dot(bc);
    if (mAbs(den) <= kIntersectionTiny) return false;
    ca.Cross(C, A);
    ab.Cross(A, B);
    mVec3 p;
    p.AddScaled(bc, p1.d, ca, p2.d, ab, p3.d);
    out->Set(p.x / den, p.y / den, p.z / den);
    return true;
}
