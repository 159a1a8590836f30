// Sphere transforms and containment of spheres and boxes.
#include "math/mSphere.h"

#include "math/mBox.h"
#include "math/mOCS.h"

void mSphere::Xform(const mSphere& s, const mOCS& ocs) {
    mVec3 c;
    c.Xform(s.GetCenter(), ocs);
    Set(c, s.radius);
}

void mSphere::XformInv(const mSphere& s, const mOCS& ocs) {
    mVec3 c;
    c.XformInv(s.GetCenter(), ocs);
    Set(c, s.radius);
}

int mSphere::Contains(const mSphere& s) const {
    if (s.IsEmpty()) return 0;
    const float d2 = GetCenter().DistanceSquared(s.GetCenter());
    const float outer = radius + s.radius;
    if (d2 > outer * outer) return 0;
    const float inner = radius - s.radius;
    if (inner > 0.0f && d2 <= inner * inner) return 2;
    return 1;
}

int mSphere::Contains(const mBox& b) const {
    // An empty box is inverted on every axis, so the first axis already rejects it;
    // asking first keeps its FLT_MAX corners out of the squares.
    if (b.IsEmpty()) return 0;
    const float r2 = radius * radius;
    const float c[3] = {x, y, z};
    float far = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float a = b.min[i] - c[i];
        const float e = c[i] - b.max[i];
        if (a > 0.0f) {
            if (a * a > r2) return 0;
            far += e * e;
        } else if (e > 0.0f) {
            if (e * e > r2) return 0;
            far += a * a;
        } else {
            far += mMax(a * a, e * e);
        }
    }
    return r2 >= far ? 2 : 1;
}
