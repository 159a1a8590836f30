// The hinge joint: its block, its angle and the rows that hold the two hinge axes
// together and keep the angle inside its limits.
#include "physics/eHingeJoint.h"

#include "math/mMath.h"
#include "physics/eRigidBodyState.h"

// Turns a hinge's state into solver rows in two stages. ComputeJointState measures the angle and
// speed from the world frames and, when a lock has just been set, the angle to hold.
// AddConstraints reads those values back from the state, so it relies on the measuring having run
// first. Row order matters, since a row takes the stored impulse at its own position.
cDEFINE_TYPE(eHingeJoint, eJoint, 732, "HingeJoint", nullptr, nullptr, 16, 0);

eHingeJoint::~eHingeJoint() {}

void eHingeJoint::AssignCopy(const cBase* source) {
    if (const eHingeJoint* other = dcast<const eHingeJoint*>(source)) *this = *other;
}

int eHingeJoint::GetConstraintRows() const {
    // Five is the three point rows from BeginRows plus the two tip rows; a hard limit and friction
    // make it 7. The limit row a lock adds is not counted.
    return 5 + (IsHardLimitEnabled() ? 1 : 0) + (IsSoftLimitEnabled() ? 1 : 0) + (m_fFriction > 0.0f ? 1 : 0);
}

void eHingeJoint::ComputeJointState(cArray<float>& values, const eRigidBodyState* a, const eRigidBodyState* b,
                                    const mOCS& frameA, const mOCS& frameB, bool, bool lockJustSet) const {
    if (values.GetSize() < kNumValues) return;
    const mOCS *reference, *other;
    GetReferenceFrames(b, frameA, frameB, &reference, &other);
    // The angle of the other frame about the reference X axis.
    const float angle = AngleAbout(reference->basis.Z, other->basis.Z, reference->basis.X);
    values[kAngle] = angle;
    values[kSpeed] = reference->basis.X.Dot(GetRelativeAngularVelocity(a, b));
    // Sampled once, so later steps measure drift from one fixed angle. With hard limits -10 and 60
    // the angle may run from -60 to 10, and a lock set at 14 holds 10.
    if (lockJustSet) {
        // The limits bound the negated angle.
        values[kLockedAngle] =
            IsHardLimitEnabled() ? mClamp(angle, -m_limits.hardUpper, -m_limits.hardLower) : angle;
    }
}

void eHingeJoint::AddConstraints(eConstraintSolver* solver, eRigidBodyState* a, eRigidBodyState* b,
                                 eJointState* state, float dt) const {
    eJointRowBuilder rows(solver, a, b, state, dt);
    const mOCS *reference, *other;
    float sign;
    const cArray<float>* values = BeginRows(rows, b, state, kNumValues, &reference, &other, &sign);
    if (!values) return;
    const mOCS& frameA = state->GetFrameAInWorld();
    const mOCS& frameB = state->GetFrameBInWorld();
    const mVec3& axis = reference->basis.X;
    const float angle = (*values)[kAngle];
    const bool locked = state->IsLocked();

    // Points one unit out along each body's hinge axis keep the two axes aligned.
    const mVec3 tipA = frameA.position + frameA.basis.X;
    const mVec3 tipB = frameB.position + frameB.basis.X;
    // Only the two axes across the hinge get rows, which leaves turning about X free.
    rows.Points(tipA, tipB, reference->basis.Z, reference->basis.Y);

    if (IsHardLimitEnabled() || locked) {
        // A lock takes the place of the limits, whatever the flag says. Unlocked, with hard limits
        // -10 and 60, angle -65 gives error -5 and angle 14 gives 4.
        float error = 0.0f;
        if (locked) error = angle - (*values)[kLockedAngle];
        else if (angle < -m_limits.hardUpper) error = angle + m_limits.hardUpper;
        else if (angle > -m_limits.hardLower) error = angle + m_limits.hardLower;
        rows.Limit(axis, sign * error, m_fLimitResponse);
    }
    if (IsSoftLimitEnabled() && !locked) {
        const float upperBand = m_limits.hardUpper - m_limits.softUpper;
        const float lowerBand = m_limits.softLower - m_limits.hardLower;
        float fraction = 0.0f, speed = 0.0f, strength = 0.0f;
        // With softUpper 50 and hardUpper 60, angle -54 gives (-54 + 50) / 10 = -0.4. The clamp
        // below stops the push from growing past the hard limit.
        if (upperBand > kMinSoftBand && angle < -m_limits.softUpper) {
            fraction = (angle + m_limits.softUpper) / upperBand;
            speed = m_limits.speedUpper;
            strength = m_limits.strengthUpper;
        } else if (lowerBand > kMinSoftBand && angle > -m_limits.softLower) {
            fraction = (angle + m_limits.softLower) / lowerBand;
            speed = m_limits.speedLower;
            strength = m_limits.strengthLower;
        }
        rows.Motor(axis, sign * mClamp(fraction, -1.0f, 1.0f), speed, strength);
    }
    if (m_fFriction > 0.0f && !locked) rows.Friction(axis, m_fFriction);
}
