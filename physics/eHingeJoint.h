// A hinge: two bodies (or a body and the world) turning about one shared axis, the
// reference frame's X, with hard and soft limits on the angle and friction.
#pragma once
#include "physics/eJoint.h"

class eHingeJoint : public eLimitedJoint<float> {
    cDECLARE_TYPE(eHingeJoint)

    // Joint values.
    enum eValue : int { kAngle = 0, kSpeed = 1, kLockedAngle = 2, kNumValues = 3 };
    // Five point rows, the limit, the soft motor and the friction.
    static constexpr int kMaxRows = 8;

    explicit eHingeJoint(cBase* owner) : eLimitedJoint(owner, kHinge) {}
    ~eHingeJoint() override;
    eHingeJoint& operator=(const eHingeJoint& source) = default;
    void AssignCopy(const cBase* source) override;

    int GetConstraintRows() const override;
    int GetMaxConstraintRows() const override { return kMaxRows; }
    int GetStateSize() const override { return kNumValues; }
    // Angle and speed about the hinge; the angle is sampled when the lock is set.
    void ComputeJointState(cArray<float>& values, const eRigidBodyState* a, const eRigidBodyState* b,
                           const mOCS& frameA, const mOCS& frameB, bool locked, bool lockJustSet) const override;
    void AddConstraints(eConstraintSolver* solver, eRigidBodyState* a, eRigidBodyState* b, eJointState* state,
                        float dt) const override;
};
