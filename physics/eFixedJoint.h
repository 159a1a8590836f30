// A fixed joint: two bodies (or a body and the world) held together as one, by
// point rows at the joint and one unit out along two of its axes.
#pragma once
#include "physics/eJoint.h"

class eFixedJoint : public eJoint {
    cDECLARE_TYPE(eFixedJoint)

    static constexpr int kRows = 7;

    explicit eFixedJoint(cBase* owner);
    ~eFixedJoint() override;
    void AssignCopy(const cBase* source) override;

    // Version 1: the joint's block.
    bool Read(cFile& file, cMemPool* pool) override;

    int GetConstraintRows() const override { return kRows; }
    // One value, never written.
    int GetStateSize() const override { return 1; }
    void ComputeJointState(cArray<float>&, const eRigidBodyState*, const eRigidBodyState*, const mOCS&, const mOCS&,
                           bool, bool) const override {}
    void AddConstraints(eConstraintSolver* solver, eRigidBodyState* a, eRigidBodyState* b, eJointState* state,
                        float dt) const override;
};
