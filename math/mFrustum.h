// View volume of six inward planes: 0 near, 1 far, 2 left, 3 right, 4 top, 5 bottom.
// In view space the viewer looks along +Y with Z up and X right.
//
// Clip masks: bit i (1 << i) marks plane i as known to contain the object, so it is
// not tested again. Callers start from 0x40, which is no plane, so that 0 always
// means culled and 0x7F inside all six; anything else is partly inside.
#pragma once
#include <type_traits>

#include "math/mPlane.h"

struct mBox;
struct mOCS;
struct mSphere;

struct alignas(16) mFrustum {
    enum { kNear, kFar, kLeft, kRight, kTop, kBottom, kPlanes };
    static constexpr unsigned int kAllPlanes = 0x3F;
    // The starting mask: not a plane bit.
    static constexpr unsigned int kVisible = 0x40;

    mPlane plane[kPlanes];

    mFrustum() = default;
    void Set(const mFrustum& f) { *this = f; }

    // Full angles in degrees.
    void SetFOV(float hfov, float vfov, float nearDist, float farDist);
    // Planes y >= near, y <= far, x >= left, x <= right, z <= top, z >= bottom.
    void SetOrtho(float nearDist, float farDist, float left, float right, float top, float bottom);
    void GetFOV(float* hfov, float* vfov) const;
    float GetHFOV() const;
    // Extents on the near plane of a perspective volume.
    void GetPerspective(float* nearDist, float* farDist, float* left, float* right, float* top, float* bottom) const;
    void GetOrtho(float* nearDist, float* farDist, float* left, float* right, float* top, float* bottom) const;
    // Left and right planes exactly opposed.
    bool IsOrtho() const;
    // Corner i: bit 2 far (else near), bit 1 top (else bottom), bit 0 right (else
    // left). A corner whose three planes do not meet is left as it was.
    void GetCorners(mVec3 corners[8]) const;

    // Plane by plane; this may be f.
    void Xform(const mFrustum& f, const mOCS& ocs);
    void XformInv(const mFrustum& f, const mOCS& ocs);

    // The planes not in mask are tested in order; the answer is mask with the bits of
    // the planes that contain the object, or 0 as soon as one plane has it wholly
    // outside. Points on a plane are inside it.
    unsigned int Clip(const mVec3& p, unsigned int mask) const;
    unsigned int Clip(const mSphere& s, unsigned int mask) const;
    unsigned int Clip(const mBox& b, unsigned int mask) const;
    // Separating-axis test of two volumes: 0 when apart, otherwise mask unchanged
    // (no containment is worked out).
    unsigned int Clip(const mFrustum& f, unsigned int mask) const;
};

static_assert(sizeof(mFrustum) == 96, "a view volume is six planes");
static_assert(std::is_trivially_copyable_v<mFrustum>);
