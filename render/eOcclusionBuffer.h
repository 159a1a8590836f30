// The software occlusion buffer as culling sees it: a test of a box or a sphere
// against what the occluders hide. 0 answers hidden, 1 partly hidden, 2 visible.
#pragma once

class eCamera;
struct mBox;
struct mOCS;
struct mSphere;

class eOcclusionBuffer {
public:
    virtual ~eOcclusionBuffer() = default;
    virtual int IsOccluded(const eCamera& camera, const mOCS& frame, const mBox& box) const = 0;
    virtual int IsOccluded(const eCamera& camera, const mOCS& frame, const mSphere& sphere) const = 0;
};
