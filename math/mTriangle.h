// Triangle with its plane and the flags of the edges and vertices that swept tests may
// touch; barycentric weights and the closest feature to a point.
#pragma once
#include <type_traits>

#include "math/mPlane.h"
#include "math/mVec.h"

struct alignas(16) mTriangle {
    // The feature a point is closest to, as a bit value. Edge and vertex codes are the
    // feature flag bits moved up by one.
    enum mTriColPos : unsigned int {
        kFace = 0x01,
        kEdge01 = 0x02,
        kEdge12 = 0x04,
        kEdge20 = 0x08,
        kVertex0 = 0x10,
        kVertex1 = 0x20,
        kVertex2 = 0x40,
        kDegenerate = 0xFF,
    };
    // Feature flags: which edges and vertices swept tests may touch (the face always).
    enum eFlags : unsigned int {
        kFlagEdge01 = 0x01,
        kFlagEdge12 = 0x02,
        kFlagEdge20 = 0x04,
        kFlagVertex0 = 0x08,
        kFlagVertex1 = 0x10,
        kFlagVertex2 = 0x20,
        kFlagEdges = 0x07,
        kFlagVertices = 0x38,
        kFlagAll = 0xFF,
    };

    mVec3 V0, V1, V2;
    // The front is the side the normal points to. Filled by the caller.
    mPlane plane;
    unsigned int flags;

    mTriangle() = default;
    // The plane is left for the caller (see ComputePlane).
    mTriangle(const mVec3& v0, const mVec3& v1, const mVec3& v2, unsigned int flags_)
        : V0(v0), V1(v1), V2(v2), flags(flags_) {}

    // The plane through the vertices, facing the side from which they turn anticlockwise.
    void ComputePlane() { plane.Set(V0, V1, V2); }

    // Weights of p's projection: p = w0 V0 + w1 V1 + w2 V2. A degenerate triangle gives
    // three zeros and false.
    bool GetBarycentricCoordinate(const mVec3& p, float* w0, float* w1, float* w2) const;
    // The closest feature to a point: the weights come from pOnPlane (p moved onto the
    // plane), edge projections from p itself. *out gets the closest point; a degenerate
    // triangle sets *degenerate and answers kDegenerate with *out untouched.
    mTriColPos FindClosestPoint(const mVec3& p, const mVec3& pOnPlane, mVec3* out, bool* degenerate) const;
};

static_assert(std::is_trivially_copyable_v<mTriangle>);
