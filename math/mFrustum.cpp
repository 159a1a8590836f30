// View volumes: construction from angles or extents, reading them back, corners,
// transforms and clipping of points, spheres, boxes and other view volumes.
#include "math/mFrustum.h"

#include "math/mBox.h"
#include "math/mOCS.h"
#include "math/mSphere.h"

namespace {

// Builds a view volume as six inward planes, reads angles, extents and corners back from them, and
// tests shapes against them. One convention runs through it: a point is inside a plane when its
// dot product with the normal is at least d. Points, spheres and boxes are tested plane by plane
// and gather mask bits, while two volumes are compared through their corners by separating axes.
constexpr float kOrthoTolerance = 1e-5f;

// The corner pairs along the twelve edges.
constexpr int kEdges[12][2] = {{0, 2}, {2, 6}, {6, 4}, {4, 0}, {0, 1}, {1, 5},
                               {5, 7}, {7, 3}, {3, 1}, {3, 2}, {7, 6}, {5, 4}};

void Project(const mVec3 corners[8], const mVec3& axis, float* lo, float* hi) {
    float a = axis.Dot(corners[0]);
    float b = a;
    for (int i = 1; i < 8; ++i) {
        const float d = axis.Dot(corners[i]);
        a = mMin(a, d);
        b = mMax(b, d);
    }
    *lo = a;
    *hi = b;
}

// The axis need not be unit length, as both intervals scale alike. Touching counts as overlap: [0,
// 2] and [2, 5] are not separated.
bool Separates(const mVec3 a[8], const mVec3 b[8], const mVec3& axis) {
    float a0, a1, b0, b1;
    Project(a, axis, &a0, &a1);
    Project(b, axis, &b0, &b1);
    return a1 < b0 || b1 < a0;
}

// Unit directions keep the length of a cross product dependent on the angle between two edges, not
// on how long the edges are.
void EdgeDirections(const mVec3 corners[8], mVec3 dirs[12]) {
    for (int i = 0; i < 12; ++i) {
        dirs[i].Sub(corners[kEdges[i][1]], corners[kEdges[i][0]]);
        dirs[i].Normalize();
    }
}

// Every corner starts at the origin, so a volume with planes that do not meet never
// hands uninitialised corners to the projections.
void CornersOf(const mFrustum& f, mVec3 corners[8]) {
    for (int i = 0; i < 8; ++i) corners[i].Set(0.0f, 0.0f, 0.0f);
    f.GetCorners(corners);
}

}  // namespace

// The side planes pass through the viewer at the origin, so their d is 0. For hfov 90 the left
// normal is about (0.707, 0.707, 0), which keeps x >= -y.
void mFrustum::SetFOV(float hfov, float vfov, float nearDist, float farDist) {
    float sh, ch, sv, cv;
    mSinCos(hfov * 0.5f, &sh, &ch);
    mSinCos(vfov * 0.5f, &sv, &cv);
    plane[kNear].Set(0.0f, 1.0f, 0.0f, nearDist);
    plane[kFar].Set(0.0f, -1.0f, 0.0f, -farDist);
    plane[kLeft].Set(ch, sh, 0.0f, 0.0f);
    plane[kRight].Set(-ch, sh, 0.0f, 0.0f);
    plane[kTop].Set(0.0f, sv, -cv, 0.0f);
    plane[kBottom].Set(0.0f, sv, cv, 0.0f);
}

// Upper limits are stored negated to fit the >= test: right = 5 gives normal (-1, 0, 0) and d =
// -5, so x = 3 passes as -3 >= -5.
void mFrustum::SetOrtho(float nearDist, float farDist, float left, float right, float top, float bottom) {
    plane[kNear].Set(0.0f, 1.0f, 0.0f, nearDist);
    plane[kFar].Set(0.0f, -1.0f, 0.0f, -farDist);
    plane[kLeft].Set(1.0f, 0.0f, 0.0f, left);
    plane[kRight].Set(-1.0f, 0.0f, 0.0f, -right);
    plane[kTop].Set(0.0f, 0.0f, -1.0f, -top);
    plane[kBottom].Set(0.0f, 0.0f, 1.0f, bottom);
}

// SetFOV leaves the sine of the half angle in y, so this holds only while the volume is still in
// view space.
void mFrustum::GetFOV(float* hfov, float* vfov) const {
    *hfov = 2.0f * mASin(plane[kLeft].y);
    *vfov = 2.0f * mASin(plane[kTop].y);
}

float mFrustum::GetHFOV() const { return 2.0f * mASin(plane[kLeft].y); }

// Solves each side plane for x or z at y = near, taking its d as 0. With hfov 90 and near 2, left
// is -2 and right is 2.
void mFrustum::GetPerspective(float* nearDist, float* farDist, float* left, float* right, float* top,
                              float* bottom) const {
    const mPlane& L = plane[kLeft];
    const mPlane& R = plane[kRight];
    const mPlane& T = plane[kTop];
    const mPlane& B = plane[kBottom];
    const float n = plane[kNear].d;
    *nearDist = n;
    *farDist = -plane[kFar].d;
    *left = n * (-L.y) / L.x;
    *right = n * (-R.y) / R.x;
    *top = n * (-T.y) / T.z;
    *bottom = n * (-B.y) / B.z;
}

void mFrustum::GetOrtho(float* nearDist, float* farDist, float* left, float* right, float* top, float* bottom) const {
    *nearDist = plane[kNear].d;
    *farDist = -plane[kFar].d;
    *left = plane[kLeft].d;
    *right = -plane[kRight].d;
    *top = -plane[kTop].d;
    *bottom = plane[kBottom].d;
}

// Opposed unit normals have a dot product of -1. Top and bottom are not looked at.
bool mFrustum::IsOrtho() const {
    return mAbs(-1.0f - plane[kLeft].Dot(plane[kRight].GetNormal())) <= kOrthoTolerance;
}

void mFrustum::GetCorners(mVec3 corners[8]) const {
    for (int i = 0; i < 8; ++i) {
        const mPlane& depth = plane[i & 4 ? kFar : kNear];
        const mPlane& height = plane[i & 2 ? kTop : kBottom];
        const mPlane& side = plane[i & 1 ? kRight : kLeft];
        mPlane::Intersection(depth, height, side, &corners[i]);
    }
}

void mFrustum::Xform(const mFrustum& f, const mOCS& ocs) {
    for (int i = 0; i < kPlanes; ++i) plane[i].Xform(f.plane[i], ocs);
}

void mFrustum::XformInv(const mFrustum& f, const mOCS& ocs) {
    for (int i = 0; i < kPlanes; ++i) plane[i].XformInv(f.plane[i], ocs);
}

// A point has no partial result: it gives 0 or mask with all six plane bits set, so 0x40 becomes
// 0x7F.
unsigned int mFrustum::Clip(const mVec3& p, unsigned int mask) const {
    unsigned int result = mask;
    for (int i = 0; i < kPlanes; ++i) {
        const unsigned int bit = 1u << i;
        if (mask & bit) continue;
        if (plane[i].Dot(p) < plane[i].d) return 0;
        result |= bit;
    }
    return result;
}

unsigned int mFrustum::Clip(const mSphere& s, unsigned int mask) const {
    const mVec3 c = s.GetCenter();
    const float r = s.radius;
    unsigned int result = mask;
    for (int i = 0; i < kPlanes; ++i) {
        const unsigned int bit = 1u << i;
        if (mask & bit) continue;
        const float dot = plane[i].Dot(c);
        // Needs unit normals, so that dot and r are both distances. With d = 0 and r = 2, dot = -3
        // culls, dot = 1 straddles and sets no bit, and dot = 2 sets it.
        if (dot + r < plane[i].d) return 0;
        if (dot - r >= plane[i].d) result |= bit;
    }
    return result;
}

unsigned int mFrustum::Clip(const mBox& b, unsigned int mask) const {
    unsigned int result = mask;
    for (int i = 0; i < kPlanes; ++i) {
        const unsigned int bit = 1u << i;
        if (mask & bit) continue;
        const mPlane& pl = plane[i];
        // N is the corner least far along the normal, P the one farthest.
        const mVec3 n(pl.x >= 0.0f ? b.min.x : b.max.x, pl.y >= 0.0f ? b.min.y : b.max.y,
                      pl.z >= 0.0f ? b.min.z : b.max.z);
        // If even the least far corner is inside, the whole box is, and the second corner need not
        // be tested.
        if (pl.Dot(n) >= pl.d) {
            result |= bit;
            continue;
        }
        const mVec3 p(pl.x >= 0.0f ? b.max.x : b.min.x, pl.y >= 0.0f ? b.max.y : b.min.y,
                      pl.z >= 0.0f ? b.max.z : b.min.z);
        if (pl.Dot(p) < pl.d) return 0;
    }
    return result;
}

// The mask skips no tests here. Face normals go first because they are few; the 144 edge pairs are
// tried only when no face separates the volumes.
unsigned int mFrustum::Clip(const mFrustum& f, unsigned int mask) const {
    mVec3 a[8], b[8];
    CornersOf(*this, a);
    CornersOf(f, b);
    for (int i = 0; i < kPlanes; ++i) {
        if (Separates(a, b, plane[i].GetNormal())) return 0;
    }
    for (int i = 0; i < kPlanes; ++i) {
        if (Separates(a, b, f.plane[i].GetNormal())) return 0;
    }
    mVec3 ea[12], eb[12];
    EdgeDirections(a, ea);
    EdgeDirections(b, eb);
    for (const mVec3& u : ea) {
        for (const mVec3& v : eb) {
            mVec3 axis;
            axis.Cross(u, v);
            // Parallel edges give a zero axis, on which everything projects to 0 and nothing can
            // separate.
            if (axis.LengthSquared() == 0.0f) continue;
            if (Separates(a, b, axis)) return 0;
        }
    }
    return mask;
}
