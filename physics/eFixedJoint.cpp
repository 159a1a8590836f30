// The fixed joint: its block and its seven point rows.
#include "physics/eFixedJoint.h"

#include "core/cReadBlock.h"

cDEFINE_TYPE(eFixedJoint, eJoint, 740, "FixedJoint", nullptr, nullptr, 16, 0);

eFixedJoint::eFixedJoint(cBase* owner) : eJoint(owner) { SetKind(kFixed); }

eFixedJoint::~eFixedJoint() {}

void eFixedJoint::AssignCopy(const cBase* source) {
    if (const eFixedJoint* other = dcast<const eFixedJoint*>(source)) eJoint::operator=(*other);
}

bool eFixedJoint::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eJoint::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eFixedJoint::AddConstraints(eConstraintSolver* solver, eRigidBodyState* a, eRigidBodyState* b,
                                 eJointState* state, float dt) const {
    const mOCS& frameA = state->GetFrameAInWorld();
    const mOCS& frameB = state->GetFrameBInWorld();
    // The axes are always frame A's, whichever side the world is on.
    const mBasis& axes = frameA.basis;
    eJointRowBuilder rows(solver, a, b, state, dt);
    rows.Points(frameA.position, frameB.position, axes.X, axes.Y, axes.Z);
    // Points one unit out along X and then Y hold the turn about every axis.
    const mVec3 xA = frameA.position + frameA.basis.X, xB = frameB.position + frameB.basis.X;
    rows.Points(xA, xB, axes.Z, axes.Y);
    const mVec3 yA = frameA.position + frameA.basis.Y, yB = frameB.position + frameB.basis.Y;
    rows.Points(yA, yB, axes.Z, axes.X);
}
