// Box extension, intersection, frame transforms and containment of boxes and spheres.
#include "math/mBox.h"

#include <cfloat>

#include "math/mOCS.h"
#include "math/mSphere.h"

// The limits are inverted so that the first point passed to Extend replaces both of them without a
// special case.
void mBox::SetEmpty() {
    min.Set(FLT_MAX, FLT_MAX, FLT_MAX);
    max.Set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

// Walking in bytes lets the points sit inside larger records, such as vertices. A count of zero or
// less changes nothing.
void mBox::Extend(int count, const mVec3* points, int strideBytes) {
    const char* at = reinterpret_cast<const char*>(points);
    for (int i = 0; i < count; ++i, at += strideBytes) Extend(*reinterpret_cast<const mVec3*>(at));
}

void mBox::Extend(const mBox& b) {
    if (b.IsEmpty()) return;
    // Any fully inverted box counts as empty, not just the one SetEmpty makes. Merging with min 1
    // and max 0 would pull those leftover bounds into the union, so b is copied instead.
    if (IsEmpty()) {
        *this = b;
        return;
    }
    min.SetMin(min, b.min);
    max.SetMax(max, b.max);
}

void mBox::Retract(const mBox& b) {
    // Disjoint boxes come out inverted: 0..2 against 3..5 on x gives 3..2, which the test below
    // turns into the empty box.
    min.SetMax(min, b.min);
    max.SetMin(max, b.max);
    // Half-inverted boxes are not empty to IsEmpty, so never leave one behind.
    if (min.x > max.x || min.y > max.y || min.z > max.z) SetEmpty();
}

void mBox::Surround(const mSphere& s) {
    if (s.IsEmpty()) {
        SetEmpty();
        return;
    }
    const mVec3 c = s.GetCenter();
    const mVec3 r(s.radius);
    min = c - r;
    max = c + r;
}

void mBox::GetCorners(mVec3 corners[8]) const {
    for (int i = 0; i < 8; ++i) {
        corners[i].Set(i & 4 ? max.x : min.x, i & 2 ? max.y : min.y, i & 1 ? max.z : min.z);
    }
}

void mBox::Xform(const mBox& b, const mOCS& ocs) {
    if (b.IsEmpty()) {
        SetEmpty();
        return;
    }
    mVec3 c, e;
    b.GetCenter(&c);
    c.Xform(c, ocs);
    e.Sub(b.max, b.min);
    e.Scale(0.5f);
    // Half extents through the absolute basis: the tight box of the turned box.
    mBasis a;
    // Without the absolute values a turn could give negative extents. With X = (0, 1, 0) and Y =
    // (-1, 0, 0), half extents (2, 1, 0) become (1, 2, 0) instead of (-1, 2, 0).
    a.X.Abs(ocs.basis.X);
    a.Y.Abs(ocs.basis.Y);
    a.Z.Abs(ocs.basis.Z);
    e.Xform(e, a);
    min.Sub(c, e);
    max.Add(c, e);
}

void mBox::XformInv(const mBox& b, const mOCS& ocs) {
    if (b.IsEmpty()) {
        SetEmpty();
        return;
    }
    mVec3 corners[8];
    b.GetCorners(corners);
    // Only after the corners are copied out, since b may be this box.
    SetEmpty();
    for (mVec3& p : corners) {
        p.XformInv(p, ocs);
        Extend(p);
    }
}

int mBox::Contains(const mSphere& s) const {
    if (IsEmpty()) return 0;
    const float c[3] = {s.x, s.y, s.z};
    const float r = s.radius;
    // Sums the squared distance from the centre to the box, one axis at a time. For a box 0..10
    // and a centre (12, 5, 5), d is 4: radius 3 overlaps, as 4 <= 9, and radius 1 is outside.
    float d = 0.0f;
    bool touching = false;
    for (int i = 0; i < 3; ++i) {
        const float lo = min[i], hi = max[i];
        if (c[i] < lo) d += (c[i] - lo) * (c[i] - lo);
        else if (c[i] > hi) d += (c[i] - hi) * (c[i] - hi);
        else if (c[i] - lo < r || hi - c[i] < r) touching = true;
    }
    // Zero means the centre is within the box, and only then does touching decide: at (2, 5, 5)
    // radius 3 crosses the face at x = 0 and gives 1.
    if (d == 0.0f) return touching ? 1 : 2;
    return d > r * r ? 0 : 1;
}
