// Closest points on segments and lines, and the closest pair of two lines.
#include "math/mLine.h"

// Projects points onto segments and lines, and finds where two infinite lines come closest. The
// two point queries normalise the direction, so their projection is a distance from a; the line
// pair keeps raw differences, so its parameters are fractions of p1-p2 and p3-p4.
float mLine::FindClosestPointOnSegment(const mVec3& a, const mVec3& b, const mVec3& p, mVec3* out) {
    mVec3 d = b - a;
    const float len = d.Normalize();
    const float proj = (p - a).Dot(d);
    if (proj <= 0.0f) {
        *out = a;
        return 0.0f;
    }
    if (proj >= len) {
        *out = b;
        return 1.0f;
    }
    out->AddScaled(a, d, proj);
    // The two early returns leave 0 < proj < len, so len cannot be 0 here.
    return proj / len;
}

void mLine::FindClosestPointOnLine(const mVec3& a, const mVec3& b, const mVec3& p, mVec3* out) {
    mVec3 d = b - a;
    d.Normalize();
    out->AddScaled(a, d, (p - a).Dot(d));
}

bool mLine::Intersect(const mVec3& p1, const mVec3& p2, const mVec3& p3, const mVec3& p4, mVec3* pa, mVec3* pb,
                      float* ta, float* tb, float tol) {
    const mVec3 p13 = p1 - p3;
    const mVec3 p43 = p4 - p3;
    const mVec3 p21 = p2 - p1;
    const float d1343 = p13.Dot(p43);
    const float d4321 = p43.Dot(p21);
    const float d1321 = p13.Dot(p21);
    const float d4343 = p43.Dot(p43);
    const float d2121 = p21.Dot(p21);
    const float den = d2121 * d4343 - d4321 * d4321;
    // A zero-length p3-p4 makes den 0 as well, so d4343 is never 0 below.
    if (mAbs(den) <= tol) return false;
    // For (0,0,0)-(1,0,0) and (2,-1,5)-(2,1,5), den is 4, a is 2 and b is 0.5: the closest points
    // are (2,0,0) and (2,0,5), so true does not mean that the lines meet.
    const float a = (d1343 * d4321 - d1321 * d4343) / den;
    const float b = (d1343 + d4321 * a) / d4343;
    *ta = a;
    *tb = b;
    pa->AddScaled(p1, p21, a);
    pb->AddScaled(p3, p43, b);
    return true;
}
