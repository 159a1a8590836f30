// The motion records' steps over the one-dimensional bounded-acceleration filter,
// and their stream forms (every float at full precision).
#include "game/gcCameraMotion.h"

#include "core/cFloatBits.h"
#include "core/cStream.h"
#include "game/gcCamera.h"
#include "math/mFilter.h"
#include "math/mMath.h"

namespace {

// Within 5 degrees of the way to the target, the reversed velocity cannot span a frame.
constexpr float kMotionParallel = 0.99619f;
// Tolerance under which gcXYZMotion counts position and velocity as settled.
constexpr float kMotionArrived = 0.00001f;

// Into (-180, 180]: straight back is 180.
float MotionWrap(float degrees) {
    // Folds the -180 end onto 180, so the two names for straight back compare equal.
    float h = mAdjustHeading(degrees);
    return h <= -180.0f ? h + 360.0f : h;
}

// Position and velocity come in by value, so callers may pass the same fields as outputs.
// gcXYZMotion reads the result as having arrived.
bool MotionStep(const gcMotionLimits& limits, float position, float velocity, float target, float dt,
                float* outPosition, float* outVelocity) {
    return mFilter::OptimumAccelDecel(limits.m_fAccelTime, limits.m_fDecelTime, limits.m_fMaxSpeed, position,
                                      velocity, target, 0.0f, dt, outPosition, outVelocity);
}

// Divides without a test; the Set functions have already handled times of zero or less.
float MotionSpeed(float distance, cTimeValue time) { return distance / time.GetSeconds(); }

// The velocity keeps its direction; its length is at most the maximum speed.
template <typename V>
void MotionClampLength(V& velocity, float maxSpeed) {
    const float limit = mMax(maxSpeed, 0.0f);
    const float length = mSqrt(velocity.Dot(velocity));
    // The limit is at least 0, so a length above it cannot be zero. Velocity (3, 4, 0) with limit
    // 2 is scaled by 0.4 to (1.2, 1.6, 0).
    if (length > limit) velocity.Scale(limit / length);
}

// Callers pass the address of x with a count of 3 or 4, which relies on the components lying one
// after another in memory.
void MotionWriteFloats(cOutStream& out, const float* values, int count) {
    for (int i = 0; i < count; ++i) out.Write(values[i], false);
}

void MotionReadFloats(cInStream& in, float* values, int count) {
    for (int i = 0; i < count; ++i) in.Read(values[i], false);
}

// By the bits: a read value may be a signalling NaN, which any float operation traps on.
bool MotionFinite(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!cIsFinite(values[i])) return false;
    return true;
}

}  // namespace

// --- Limits --------------------------------------------------------------------------------

void gcMotionLimits::Write(cOutStream& out) const {
    // The order here must match Read, as the stream carries no field names.
    out.Write(m_fAccelTime, false);
    out.Write(m_fDecelTime, false);
    out.Write(m_fMaxSpeed, false);
}

bool gcMotionLimits::IsFinite() const {
    const float values[] = {m_fAccelTime, m_fDecelTime, m_fMaxSpeed};
    return MotionFinite(values, 3);
}

void gcMotionLimits::Read(cInStream& in) {
    // Values are stored as they come; IsFinite is a separate test for the caller.
    in.Read(m_fAccelTime, false);
    in.Read(m_fDecelTime, false);
    in.Read(m_fMaxSpeed, false);
}

// --- One float -----------------------------------------------------------------------------

void gcScalarMotion::Set(float value, cTimeValue time) {
    // No time means a jump: the value is taken at once, and the maximum speed of 0 keeps Update
    // from moving it.
    if (time <= 0) {
        m_fCurrent = m_fTarget = value;
        m_fVelocity = 0.0f;
        m_limits.m_fMaxSpeed = 0.0f;
        return;
    }
    m_fTarget = value;
    // From 0 to 10 in 2 seconds gives a maximum speed of 5. The velocity is kept, so a new goal
    // during a motion does not cause a stop.
    m_limits.m_fMaxSpeed = MotionSpeed(mAbs(value - m_fCurrent), time);
}

void gcScalarMotion::Update(float dt, float, bool clampVelocity) {
    const float maxSpeed = m_limits.m_fMaxSpeed;
    // The clamp runs even when the maximum speed is 0, and then clears the velocity.
    if (clampVelocity) {
        const float limit = mMax(maxSpeed, 0.0f);
        m_fVelocity = mClamp(m_fVelocity, -limit, limit);
    }
    // Without a positive maximum speed the value stays put, even short of its target.
    if (maxSpeed > 0.0f) MotionStep(m_limits, m_fCurrent, m_fVelocity, m_fTarget, dt, &m_fCurrent, &m_fVelocity);
}

void gcScalarMotion::Write(cOutStream& out) const {
    out.Write(m_fCurrent, false);
    out.Write(m_fTarget, false);
    out.Write(m_fVelocity, false);
    m_limits.Write(out);
}

bool gcScalarMotion::IsFinite() const {
    const float values[] = {m_fCurrent, m_fTarget, m_fVelocity};
    return MotionFinite(values, 3) && m_limits.IsFinite();
}

void gcScalarMotion::Read(cInStream& in) {
    in.Read(m_fCurrent, false);
    in.Read(m_fTarget, false);
    in.Read(m_fVelocity, false);
    m_limits.Read(in);
}

// --- 3-vectors -----------------------------------------------------------------------------

void gcXYZMotion::Set(const mVec3& value, cTimeValue time) {
    if (time <= 0) {
        m_current = m_target = value;
        m_velocity = mVec3(0.0f);
        m_limits.m_fMaxSpeed = 0.0f;
        return;
    }
    m_target = value;
    // One speed is derived from the straight-line distance, not one for each component.
    m_limits.m_fMaxSpeed = MotionSpeed(value.Distance(m_current), time);
}

void gcXYZMotion::Update(float dt, float, bool clampVelocity) {
    if (clampVelocity) MotionClampLength(m_velocity, m_limits.m_fMaxSpeed);
    if (m_limits.m_fMaxSpeed <= 0.0f) return;
    // Settling exactly here avoids building axes from a direction that is mostly rounding error.
    if (m_current.ApproxEqual(m_target, kMotionArrived) && m_velocity.ApproxEqual(mVec3(0.0f), kMotionArrived)) {
        m_current = m_target;
        m_velocity = mVec3(0.0f);
        return;
    }

    mVec3 axes[3];
    // The first axis points at the target, so the approach and the sideways drift can be solved
    // apart. At the target but still moving, the reversed velocity takes its place; with neither,
    // the motion is over.
    axes[0] = m_target - m_current;
    if (axes[0].Normalize() == 0.0f) {
        axes[0] = -m_velocity;
        if (axes[0].Normalize() == 0.0f) {
            m_current = m_target;
            m_velocity = mVec3(0.0f);
            return;
        }
    }
    axes[1] = -m_velocity;
    // A second direction is needed to span a frame. At rest, or when moving nearly straight toward
    // or away from the target, the velocity gives none, so a random one is used.
    if (axes[1].Normalize() == 0.0f || mAbs(axes[1].Dot(axes[0])) > kMotionParallel) axes[1].RandDir(180.0f);
    // The third axis is perpendicular to the first two, and the second is then rebuilt
    // perpendicular to both others, leaving the first untouched.
    axes[2].Cross(axes[0], axes[1]);
    axes[2].Normalize();
    axes[1].Cross(axes[2], axes[0]);

    bool arrived = true;
    mVec3 position(0.0f), velocity(0.0f);
    for (const mVec3& axis : axes) {
        const float p = m_current.Dot(axis);
        const float v = m_velocity.Dot(axis);
        float np, nv;
        // The step has to run on each axis, since np and nv are used below; a short-circuiting &&
        // would skip it after the first axis that has not arrived.
        arrived &= MotionStep(m_limits, p, v, m_target.Dot(axis), dt, &np, &nv);
        // Changes are summed instead of applied, so the later axes still project the position and
        // velocity from before the step.
        position = position + axis * (np - p);
        velocity = velocity + axis * (nv - v);
    }
    // Snapping waits until all three axes have arrived and removes the rounding left by the
    // projections.
    if (arrived) {
        m_current = m_target;
        m_velocity = mVec3(0.0f);
    } else {
        m_current = m_current + position;
        m_velocity = m_velocity + velocity;
    }
}

void gcXYZMotion::Write(cOutStream& out) const {
    MotionWriteFloats(out, &m_current.x, 3);
    MotionWriteFloats(out, &m_target.x, 3);
    MotionWriteFloats(out, &m_velocity.x, 3);
    m_limits.Write(out);
}

bool gcXYZMotion::IsFinite() const {
    return MotionFinite(&m_current.x, 3) && MotionFinite(&m_target.x, 3) && MotionFinite(&m_velocity.x, 3) &&
           m_limits.IsFinite();
}

void gcXYZMotion::Read(cInStream& in) {
    MotionReadFloats(in, &m_current.x, 3);
    MotionReadFloats(in, &m_target.x, 3);
    MotionReadFloats(in, &m_velocity.x, 3);
    m_limits.Read(in);
}

// --- 4-vectors -----------------------------------------------------------------------------

void gcXYZWMotion::Set(const mVec4& value, cTimeValue time) {
    if (time <= 0) {
        m_current = m_target = value;
        m_velocity.Zero();
        m_limits.m_fMaxSpeed = 0.0f;
        return;
    }
    m_target = value;
    const mVec4 d = value - m_current;
    m_limits.m_fMaxSpeed = MotionSpeed(mSqrt(d.Dot(d)), time);
}

void gcXYZWMotion::Update(float dt, float, bool clampVelocity) {
    if (clampVelocity) MotionClampLength(m_velocity, m_limits.m_fMaxSpeed);
    if (m_limits.m_fMaxSpeed <= 0.0f) return;
    // Components are stepped separately, so the maximum speed holds for each one and not for the
    // length: with a limit of 5, four components at full speed make 10 together.
    for (int i = 0; i < 4; ++i)
        MotionStep(m_limits, m_current[i], m_velocity[i], m_target[i], dt, &m_current[i], &m_velocity[i]);
}

void gcXYZWMotion::Write(cOutStream& out) const {
    MotionWriteFloats(out, &m_current.x, 4);
    MotionWriteFloats(out, &m_target.x, 4);
    MotionWriteFloats(out, &m_velocity.x, 4);
    m_limits.Write(out);
}

bool gcXYZWMotion::IsFinite() const {
    return MotionFinite(&m_current.x, 4) && MotionFinite(&m_target.x, 4) && MotionFinite(&m_velocity.x, 4) &&
           m_limits.IsFinite();
}

void gcXYZWMotion::Read(cInStream& in) {
    MotionReadFloats(in, &m_current.x, 4);
    MotionReadFloats(in, &m_target.x, 4);
    MotionReadFloats(in, &m_velocity.x, 4);
    m_limits.Read(in);
}

// --- Heading, pitch, roll ------------------------------------------------------------------

void gcHPRMotion::Update(float dt, float, bool clampVelocity) {
    // The goal is limited first, so that the motion does not aim at a pitch the final clamp would
    // refuse.
    m_target.y = mClamp(m_target.y, gcCamera::s_fMinPitch, gcCamera::s_fMaxPitch);
    const float maxSpeed = m_limits.m_fMaxSpeed;
    const float limit = mMax(maxSpeed, 0.0f);
    for (int i = 0; i < 3; ++i) {
        // Takes the short way round. From 170 to -170 the raw difference is -340, which wraps to
        // 20; the step then aims at 190, and the result is wrapped back into range.
        const float difference = MotionWrap(m_target[i] - m_current[i]);
        if (clampVelocity) m_velocity[i] = mClamp(m_velocity[i], -limit, limit);
        if (maxSpeed > 0.0f) {
            MotionStep(m_limits, m_current[i], m_velocity[i], m_current[i] + difference, dt, &m_current[i],
                       &m_velocity[i]);
            m_current[i] = MotionWrap(m_current[i]);
        }
    }
    // Also applies when nothing moved, so a pitch that was set outside the range is brought back
    // in.
    m_current.y = mClamp(m_current.y, gcCamera::s_fMinPitch, gcCamera::s_fMaxPitch);
}

void gcHPRMotion::Write(cOutStream& out) const {
    MotionWriteFloats(out, &m_current.x, 3);
    MotionWriteFloats(out, &m_target.x, 3);
    MotionWriteFloats(out, &m_velocity.x, 3);
    m_limits.Write(out);
}

bool gcHPRMotion::IsFinite() const {
    return MotionFinite(&m_current.x, 3) && MotionFinite(&m_target.x, 3) && MotionFinite(&m_velocity.x, 3) &&
           m_limits.IsFinite();
}

// Reads in the order of Write: current, target, velocity, then limits. Angles are not wrapped or
// clamped here; pitch is limited at the next Update.
void gcHPRMotion::Read(cInStream& in) {
    MotionReadFloats(in, &m_current.x, 3);
    MotionReadFloats(in, &m_target.x, 3);
    MotionReadFloats(in, &m_velocity.x, 3);
    m_limits.Read(in);
}
