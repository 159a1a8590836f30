// Axis-aligned box. Empty is min = +FLT_MAX, max = -FLT_MAX, and a box counts as
// empty only when it is inverted on all three axes. Containment answers 0 outside,
// 1 overlapping (touching too), 2 inside.
#pragma once
#include <type_traits>

#include "math/mVec.h"

struct mOCS;
struct mSphere;

struct alignas(16) mBox {
    mVec3 min, max;

    mBox() = default;
    mBox(const mVec3& min_, const mVec3& max_) : min(min_), max(max_) {}

    void Set(const mVec3& min_, const mVec3& max_) {
        min = min_;
        max = max_;
    }
    void Set(const mBox& b) { *this = b; }

    void SetEmpty();
    bool IsEmpty() const { return min.x > max.x && min.y > max.y && min.z > max.z; }

    // From the empty state one point gives a box of size zero at that point.
    void Extend(const mVec3& p) {
        min.SetMin(min, p);
        max.SetMax(max, p);
    }
    // count points, strideBytes apart.
    void Extend(int count, const mVec3* points, int strideBytes);
    // The union; an empty b changes nothing.
    void Extend(const mBox& b);
    // The intersection; when any axis comes out inverted the box is made fully empty.
    void Retract(const mBox& b);
    // An empty sphere empties the box.
    void Surround(const mSphere& s);
    void Grow(const mVec3& v) {
        min.Sub(v);
        max.Add(v);
    }
    // Component-wise; a negative scale turns that axis inside out and is not reordered.
    void Scale(const mBox& b, const mVec3& s) {
        min.CompMult(b.min, s);
        max.CompMult(b.max, s);
    }

    void GetCenter(mVec3* c) const { c->Scale(min + max, 0.5f); }
    void GetSize(mVec3* s) const { s->Sub(max, min); }
    float GetRadius() const { return 0.5f * min.Distance(max); }
    // Corner i takes max.x with bit 2, max.y with bit 1, max.z with bit 0: 0 is min, 7 is max.
    void GetCorners(mVec3 corners[8]) const;

    // The tight box of b moved by the frame. This may be b.
    void Xform(const mBox& b, const mOCS& ocs);
    // The box around b's corners expressed in the frame. This may be b.
    void XformInv(const mBox& b, const mOCS& ocs);

    // Inclusive: a point on the surface is inside (2).
    int Contains(const mVec3& p) const {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z ? 2 : 0;
    }
    // Neither box is tested for emptiness; sharing a face overlaps (1).
    int Contains(const mBox& b) const {
        // All six tests of each question at once, without a branch between them: walks
        // ask this of many boxes, and the answers are too mixed to predict. Inside is
        // asked first: an inverted b passes it.
        const bool inside = (min.x <= b.min.x) & (min.y <= b.min.y) & (min.z <= b.min.z) & (max.x >= b.max.x) &
                            (max.y >= b.max.y) & (max.z >= b.max.z);
        const bool apart = (min.x > b.max.x) | (b.min.x > max.x) | (min.y > b.max.y) | (b.min.y > max.y) |
                           (min.z > b.max.z) | (b.min.z > max.z);
        return inside ? 2 : apart ? 0 : 1;
    }
    int Contains(const mSphere& s) const;

    bool operator==(const mBox& b) const { return min == b.min && max == b.max; }
    bool operator!=(const mBox& b) const { return !(*this == b); }
};

static_assert(sizeof(mBox) == 32, "a box is two mVec3");
static_assert(std::is_trivially_copyable_v<mBox>);
