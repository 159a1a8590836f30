// Moves of swept spheres: set-up and carrying into a shape's own frame.
#include "math/mCollideInfo.h"

#include "math/mOCS.h"

void mCollideInfo::Set(const mVec3& start_, const mVec3& end_) {
    start = start_;
    end = end_;
    dir = end_ - start_;
    length = dir.Normalize();
}

void mCollideInfo::Set(const mVec3& start_, const mVec3& dir_, float length_) {
    start = start_;
    dir = dir_;
    length = length_;
    end.AddScaled(start_, dir_, length_);
}

void mCollideInfo::XformInv(const mCollideInfo& info, const mOCS& ocs) {
    start.XformInv(info.start, ocs);
    end.XformInv(info.end, ocs);
    dir.XformInv(info.dir, ocs.basis);
    length = info.length;
}
