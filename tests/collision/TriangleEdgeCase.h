// The triangle (0,0,0), (4,0,0), (0,4,0) facing +Z, and the axis a cube turned 40
// degrees about X, then 25 about Z, is parted from it along: the cube's third row
// crossed with edge 0.
#pragma once
#include "math/mPlane.h"
#include "math/mVec.h"

namespace coltest {

inline const mVec3 kTri[3] = {mVec3(0, 0, 0), mVec3(4, 0, 0), mVec3(0, 4, 0)};
inline const mPlane kPlane(mVec3(0, 0, 1), 0.0f);
inline const mVec3 kEdgeAxis(0.0f, 0.7660444f / 0.9624401f, 0.5825634f / 0.9624401f);

}  // namespace coltest
