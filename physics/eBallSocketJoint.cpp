// The ball-and-socket joint: its block, swing and twist, and the rows that hold the
// shared point and keep the swing inside its cone and the twist inside its range.
#include "physics/eBallSocketJoint.h"

#include "math/mBasis.h"
#include "math/mMath.h"
#include "physics/eRigidBodyState.h"

// Limits how two bodies may turn about a shared point. ComputeJointState measures swing, twist,
// their speeds and, when locked, a three-angle pose into an array; AddConstraints later reads that
// array and turns it into solver rows, so the state has to be computed first. Both derive their
// axes through ComputeCorrectionAxes, which keeps the measured angles and the rows about the same
// axes. A locked joint gets pose rows in place of the limit and friction rows.
cDEFINE_TYPE(eBallSocketJoint, eJoint, 731, "BallSocketJoint", nullptr, nullptr, 16, 0);

namespace {

// The direction of the swing in the reference XY plane; X when there is none.
mVec3 SwingDirection(const mOCS& reference, const mOCS& other) {
    mVec3 d(other.basis.Z.Dot(reference.basis.X), other.basis.Z.Dot(reference.basis.Y), 0.0f);
    // A zero vector cannot be normalized; a fixed direction still gives the cone a defined size.
    if (d.x == 0.0f && d.y == 0.0f) return mVec3(1.0f, 0.0f, 0.0f);
    d.Normalize();
    return d;
}

}  // namespace

eBallSocketJoint::~eBallSocketJoint() {}

void eBallSocketJoint::AssignCopy(const cBase* source) {
    if (const eBallSocketJoint* other = dcast<const eBallSocketJoint*>(source)) *this = *other;
}

// With both limits on and no friction this gives 3 + 3 + 3 = 9. Each limit branch of
// AddConstraints makes two row calls, within the three counted for it.
int eBallSocketJoint::GetConstraintRows() const {
    return 3 + (IsHardLimitEnabled() ? 3 : 0) + (IsSoftLimitEnabled() ? 3 : 0) + (m_fFriction != 0.0f ? 3 : 0);
}

void eBallSocketJoint::ComputeCorrectionAxes(const mOCS& reference, const mOCS& other, mVec3* swing, mVec3* twist,
                                             mVec3* third) {
    swing->Cross(reference.basis.Z, other.basis.Z);
    // Parallel or opposite Z axes have no cross product. The other frame's X is perpendicular to
    // its Z, so the three axes stay perpendicular and of unit length.
    if (swing->LengthSquared() == 0.0f) *swing = other.basis.X;
    else swing->Normalize();
    *twist = other.basis.Z;
    third->Cross(*twist, *swing);
}

float eBallSocketJoint::ComputeBallSocketROMParam(const mVec3& d, float lowerX, float upperX, float lowerY,
                                                  float upperY) {
    // A tilt toward X is a turn about Y, so d.x is paired with the Y limits and d.y with the X
    // limits. For d (0.6, 0.8), upperY 50 and upperX 20 the parts are 30 and 16, giving 34.
    // Squaring removes the sign of the lower limits.
    const float towardX = d.x * (d.x > 0.0f ? upperY : lowerY);
    const float towardY = d.y * (d.y > 0.0f ? upperX : lowerX);
    return mSqrt(towardX * towardX + towardY * towardY);
}

void eBallSocketJoint::ComputeJointState(cArray<float>& values, const eRigidBodyState* a, const eRigidBodyState* b,
                                         const mOCS& frameA, const mOCS& frameB, bool locked,
                                         bool lockJustSet) const {
    if (values.GetSize() < kNumValues) return;
    const mOCS *reference, *other;
    GetReferenceFrames(b, frameA, frameB, &reference, &other);
    mVec3 s, t, u;
    ComputeCorrectionAxes(*reference, *other, &s, &t, &u);
    const float swing = mACos(mClamp(reference->basis.Z.Dot(other->basis.Z), -1.0f, 1.0f));
    // The twist is what is left once the reference frame has swung onto the other's Z.
    mBasis turn;
    // Without this turn the swing would leak into the twist; a pure swing brings the reference X
    // onto the other's X and leaves a twist of 0.
    turn.SetAxisAngle(s, swing);
    mVec3 swungX;
    swungX.Xform(reference->basis.X, turn);
    values[kSwing] = swing;
    values[kUnused] = 0.0f;
    values[kTwist] = AngleAbout(swungX, other->basis.X, other->basis.Z);
    const mVec3 w = GetRelativeAngularVelocity(a, b);
    values[kSwingSpeed] = s.Dot(w);
    values[kThirdSpeed] = u.Dot(w);
    values[kTwistSpeed] = t.Dot(w);
    if (locked) {
        const mBasis& ref = reference->basis;
        const float along = ref.Z.Dot(other->basis.Z);
        mVec3 cross;
        cross.Cross(ref.Z, other->basis.Z);
        // Unlike kSwing these angles are signed. A tilt of 30 degrees toward the reference Y gives
        // a cross part of -0.5 on X and 0.866 along Z, so x is -30 degrees.
        values[kPoseX] = mATan2(cross.Dot(ref.X), along);
        values[kPoseY] = mATan2(cross.Dot(ref.Y), along);
        values[kPoseZ] = AngleAbout(ref.Y, other->basis.Y, ref.Z);
    } else {
        values[kPoseX] = values[kPoseY] = values[kPoseZ] = 0.0f;
    }
    // The target pose is written only at the moment of locking, so later steps pull back to it. It
    // is clamped to the hard limits so that the lock does not hold the joint outside its range.
    if (lockJustSet) {
        float x = values[kPoseX], y = values[kPoseY], z = values[kPoseZ];
        if (IsHardLimitEnabled()) {
            // The X range is negated because a tilt toward positive Y gives a negative x: limits
            // of -20 and 40 allow -40 to 20.
            x = mClamp(x, -m_limits.hardUpper.x, -m_limits.hardLower.x);
            y = mClamp(y, m_limits.hardLower.y, m_limits.hardUpper.y);
            z = mClamp(z, m_limits.hardLower.z, m_limits.hardUpper.z);
        }
        values[kLockedPoseX] = x;
        values[kLockedPoseY] = y;
        values[kLockedPoseZ] = z;
    }
}

void eBallSocketJoint::AddConstraints(eConstraintSolver* solver, eRigidBodyState* a, eRigidBodyState* b,
                                      eJointState* state, float dt) const {
    eJointRowBuilder rows(solver, a, b, state, dt);
    const mOCS *reference, *other;
    float sign;
    // The sign comes with the choice of reference frame, and each position error below must be
    // multiplied by it.
    const cArray<float>* rowValues = BeginRows(rows, b, state, kNumValues, &reference, &other, &sign);
    if (!rowValues) return;
    const cArray<float>& values = *rowValues;
    const mBasis& ref = reference->basis;

    if (state->IsLocked()) {
        rows.Limit(ref.X, sign * (values[kPoseX] - values[kLockedPoseX]), m_fLimitResponse);
        rows.Limit(ref.Y, sign * (values[kPoseY] - values[kLockedPoseY]), m_fLimitResponse);
        rows.Limit(ref.Z, sign * (values[kPoseZ] - values[kLockedPoseZ]), m_fLimitResponse);
        return;
    }

    mVec3 s, t, u;
    ComputeCorrectionAxes(*reference, *other, &s, &t, &u);
    const float swing = values[kSwing];
    const float twist = values[kTwist];
    const mVec3 d = SwingDirection(*reference, *other);
    const eJointLimits<mVec3>& l = m_limits;
    // Worked out even when the hard limit is off, since the soft band is measured up to it.
    const float hardCone = ComputeBallSocketROMParam(d, l.hardLower.x, l.hardUpper.x, l.hardLower.y, l.hardUpper.y);

    if (IsHardLimitEnabled()) {
        rows.Limit(s, sign * (swing > hardCone ? swing - hardCone : 0.0f), m_fLimitResponse);
        float error = 0.0f;
        // The error keeps the side it lies on: with limits of -45 and 45, a twist of -50 gives -5
        // and one of 50 gives 5.
        if (twist < l.hardLower.z) error = twist - l.hardLower.z;
        else if (twist > l.hardUpper.z) error = twist - l.hardUpper.z;
        rows.Limit(t, sign * error, m_fLimitResponse);
    }
    if (IsSoftLimitEnabled()) {
        const float softCone =
            ComputeBallSocketROMParam(d, l.softLower.x, l.softUpper.x, l.softLower.y, l.softUpper.y);
        const float band = hardCone - softCone;
        float fraction = 0.0f;
        // Grows from 0 at the soft cone to 1 at the hard cone: with 30 and 40, a swing of 35 gives
        // 0.5. It is not capped beyond that. The minimum band keeps the division away from zero.
        if (band > kMinSoftBand && swing > softCone) fraction = (swing - softCone) / band;
        rows.Motor(s, sign * fraction,
                   ComputeBallSocketROMParam(d, l.speedLower.x, l.speedUpper.x, l.speedLower.y, l.speedUpper.y),
                   ComputeBallSocketROMParam(d, l.strengthLower.x, l.strengthUpper.x, l.strengthLower.y,
                                             l.strengthUpper.y));

        const float lowerBand = l.softLower.z - l.hardLower.z;
        const float upperBand = l.hardUpper.z - l.softUpper.z;
        fraction = 0.0f;
        float speed = 0.0f, strength = 0.0f;
        // Each side has its own band, speed and strength. With soft -30 and hard -45, a twist of
        // -36 gives -6 / 15 = -0.4; between the soft limits all three stay 0.
        if (lowerBand > kMinSoftBand && twist < l.softLower.z) {
            fraction = (twist - l.softLower.z) / lowerBand;
            speed = l.speedLower.z;
            strength = l.strengthLower.z;
        } else if (upperBand > kMinSoftBand && twist > l.softUpper.z) {
            fraction = (twist - l.softUpper.z) / upperBand;
            speed = l.speedUpper.z;
            strength = l.strengthUpper.z;
        }
        rows.Motor(t, sign * fraction, speed, strength);
    }
    if (m_fFriction > 0.0f) {
        // The three axes are perpendicular, so together they resist relative turning in any
        // direction, inside the limits as well.
        rows.Friction(s, m_fFriction);
        rows.Friction(u, m_fFriction);
        rows.Friction(t, m_fFriction);
    }
}
