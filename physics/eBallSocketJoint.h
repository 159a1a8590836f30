// A ball-and-socket joint: two bodies (or a body and the world) sharing a point,
// with the swing of the other frame's Z axis kept inside a cone and its twist about
// that axis inside a range, each by hard and soft limits, and friction.
#pragma once
#include "math/mVec.h"
#include "physics/eJoint.h"

class eBallSocketJoint : public eLimitedJoint<mVec3> {
    cDECLARE_TYPE(eBallSocketJoint)

    // Joint values.
    enum eValue : int {
        kSwing = 0,
        kUnused = 1,
        kTwist = 2,
        kSwingSpeed = 3,  // about the swing axis, the third axis and the twist axis
        kThirdSpeed = 4,
        kTwistSpeed = 5,
        kPoseX = 6,  // about the reference X, Y and Z axes while locked
        kPoseY = 7,
        kPoseZ = 8,
        kLockedPoseX = 9,
        kLockedPoseY = 10,
        kLockedPoseZ = 11,
        kNumValues = 12,
    };
    // Three point rows and three rows each of hard limits, soft limits and friction.
    static constexpr int kMaxRows = 12;

    explicit eBallSocketJoint(cBase* owner) : eLimitedJoint(owner, kBallSocket) {}
    ~eBallSocketJoint() override;
    eBallSocketJoint& operator=(const eBallSocketJoint& source) = default;
    void AssignCopy(const cBase* source) override;

    int GetConstraintRows() const override;
    int GetMaxConstraintRows() const override { return kMaxRows; }
    int GetStateSize() const override { return kNumValues; }
    // Swing, twist and the speeds about the correction axes; the pose while locked,
    // sampled when the lock is set.
    void ComputeJointState(cArray<float>& values, const eRigidBodyState* a, const eRigidBodyState* b,
                           const mOCS& frameA, const mOCS& frameB, bool locked, bool lockJustSet) const override;
    void AddConstraints(eConstraintSolver* solver, eRigidBodyState* a, eRigidBodyState* b, eJointState* state,
                        float dt) const override;

    // The swing axis (the turn taking the reference Z to the other Z; the other X
    // when they are parallel), the twist axis (the other Z) and the third axis.
    static void ComputeCorrectionAxes(const mOCS& reference, const mOCS& other, mVec3* swing, mVec3* twist,
                                      mVec3* third);
    // The limit of the swing cone in the swing direction d (unit, in the reference
    // XY plane): the Y limits scale the swing toward X and the X limits the swing
    // toward Y, each on the side d points to.
    static float ComputeBallSocketROMParam(const mVec3& d, float lowerX, float upperX, float lowerY, float upperY);
};
