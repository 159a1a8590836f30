// Closest points on lines and segments.
#pragma once
#include "math/mVec.h"

struct mLine {
    // The point of segment a-b nearest p in *out; answers its place along the segment,
    // 0 at a and 1 at b. A zero-length segment gives a and 0.
    static float FindClosestPointOnSegment(const mVec3& a, const mVec3& b, const mVec3& p, mVec3* out);
    // The foot of p on the infinite line through a and b.
    static void FindClosestPointOnLine(const mVec3& a, const mVec3& b, const mVec3& p, mVec3* out);
    // The closest points of the infinite lines p1-p2 and p3-p4 (*pa = p1 + (p2 - p1) * *ta,
    // *pb = p3 + (p4 - p3) * *tb); false, outputs untouched, when the lines are parallel
    // within tol.
    static bool Intersect(const mVec3& p1, const mVec3& p2, const mVec3& p3, const mVec3& p4, mVec3* pa, mVec3* pb,
                          float* ta, float* tb, float tol);
};
