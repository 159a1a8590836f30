// Motion tracking over a frame's controller samples: gravity from samples near 1 g,
// dead reckoning while the controller moves, and gyro orientation re-levelled
// against gravity whenever the controller rests.
#include "platform/eMotionTracking.h"

#include "math/mMath.h"

namespace {

// Squared length below which a gravity-frame axis counts as gone: up lies within
// about a twentieth of a degree of the axis it was crossed with.
constexpr float kFrameCollapsed = 1e-6f;

}  // namespace

eMotionTrackingState::eMotionTrackingState() {
    orientation.MakeIdentity();
    Clear();
}

void eMotionTrackingState::Clear() {
    const mVec3 zero(0.0f, 0.0f, 0.0f);
    sample = zero;
    meanAccel = zero;
    angularRate = zero;
    linearAccel = zero;
    // Not refilled while the state is cleared every frame (a Classic Controller in
    // use), so it must not keep the last moving frame's value.
    meanLinearAccel = zero;
    velocity = zero;
    position = zero;
    localLinearAccel = zero;
    localVelocity = zero;
    localPosition = zero;
    gravity.Set(0.0f, 0.0f, -1.0f);
    orientation.MakeIdentity();
    nearGravityTime = 0.0f;
    stillTime = 0.0f;
    integrationTime = 0.0f;
    gyroSteadyTime = 0.0f;
    accelSampleCount = 0;
    angularRateSampleCount = 0;
    integrationState = kIdle;
    integrationGravity = zero;
    gyroEnabled = false;
    orientationSupplied = false;
}

void eMotionTrackingState::AddAccelerationSample(const mVec3& s) {
    if (accelSampleCount < kMaxSamples) accelSamples[accelSampleCount++] = s;
}

void eMotionTrackingState::AddAngularRateSample(const mVec3& rate) {
    if (gyroEnabled && angularRateSampleCount < kMaxSamples) angularRateSamples[angularRateSampleCount++] = rate;
}

void eMotionTrackingState::SetGyroEnabled(bool enabled) {
    gyroEnabled = enabled;
    if (!enabled) angularRateSampleCount = 0;
}

void eMotionTrackingState::SetSuppliedOrientation(const mBasis& basis) {
    orientationSupplied = true;
    orientation = basis;
}

void eMotionTrackingState::Update(float seconds) {
    if (gyroEnabled) {
        const int c = angularRateSampleCount;
        for (int k = 0; k < c; ++k) MicroUpdateGyro(k, seconds / static_cast<float>(c));
        angularRateSampleCount = 0;
        orientationSupplied = false;
    } else {
        orientation.MakeIdentity();
    }

    meanAccel.Set(0.0f, 0.0f, 0.0f);
    meanLinearAccel.Set(0.0f, 0.0f, 0.0f);
    const int n = accelSampleCount;
    for (int k = 0; k < n; ++k) {
        MicroUpdateAccel(k, seconds / static_cast<float>(n));
        meanAccel.Add(accelSamples[k]);
        meanLinearAccel.Add(linearAccel);
    }
    if (n > 0) {
        meanAccel.Scale(1.0f / static_cast<float>(n));
        meanLinearAccel.Scale(1.0f / static_cast<float>(n));
    }
    accelSampleCount = 0;
}

void eMotionTrackingState::MicroUpdateAccel(int k, float dt) {
    sample = accelSamples[k];
    const float q = sample.LengthSquared();
    nearGravityTime = (q >= 0.49f && q <= 1.69f) ? nearGravityTime + dt : 0.0f;
    stillTime = (q >= 0.81f && q <= 1.21f) ? stillTime + dt : 0.0f;
    if (IsGravityValid()) {
        gravity.Negate(sample);
        gravity.Normalize();
    }

    // The states are tested in order, so one sample may pass from idle to
    // integrating.
    if (integrationState == kIdle) {
        if (IsGravityValid()) integrationState = kAtRest;
    }
    if (integrationState == kAtRest) {
        ZeroAccelIntegration();
        if (!IsStationary()) {
            integrationGravity = gravity;
            integrationState = kIntegrating;
        }
    }
    if (integrationState == kIntegrating) {
        if (IsStationary()) {
            ZeroAccelIntegration();
            integrationState = kAtRest;
        } else if (!IsGravityValid()) {
            integrationState = kIntegratingBlind;
        }
    }
    if (integrationState == kIntegratingBlind) {
        if (IsStationary()) {
            ZeroAccelIntegration();
            integrationState = kAtRest;
        } else if (IsGravityValid()) {
            ZeroAccelIntegration();
            integrationGravity = gravity;
            integrationState = kIntegrating;
        }
    }

    if (integrationState == kIntegrating || integrationState == kIntegratingBlind) {
        integrationTime += dt;
        linearAccel.Add(sample, integrationGravity);
        linearAccel.Scale(kGravity);
        // p += v dt + a dt^2 / 2, then v += a dt.
        position.AddScaled(velocity, dt);
        position.AddScaled(linearAccel, dt * dt * 0.5f);
        velocity.AddScaled(linearAccel, dt);
        // Dead reckoning drifts fast; beyond 10 m it is noise, so start over.
        if (position.LengthSquared() > 100.0f) {
            ZeroAccelIntegration();
            integrationState = kIdle;
            return;
        }
        // The gravity frame: up is against the gravity captured at the start, the
        // other two axes are crossed from the x axis (or, held on end, the y axis)
        // and left unnormalised, so they shrink as up leans towards that axis.
        mVec3 u;
        u.Negate(integrationGravity);
        mVec3 x, y;
        if (mAbs(integrationGravity.y - 1.0f) > 0.05f) {
            y.Cross(u, mVec3::XAxis());
            x.Cross(y, u);
        } else {
            x.Cross(mVec3::YAxis(), u);
            y.Cross(u, x);
        }
        if (x.LengthSquared() < kFrameCollapsed || y.LengthSquared() < kFrameCollapsed) {
            // Up along the axis crossed with: that frame has no x or y at all. Cross
            // with whichever world axis lies well away from up instead, normalised.
            if (mAbs(integrationGravity.x) > 0.95f) {
                x.Cross(mVec3::YAxis(), u);
                x.Normalize();
                y.Cross(u, x);
            } else {
                y.Cross(u, mVec3::XAxis());
                y.Normalize();
                x.Cross(y, u);
            }
        }
        const mBasis frame(x, y, u);
        localLinearAccel.XformInv(linearAccel, frame);
        localVelocity.XformInv(velocity, frame);
        localPosition.XformInv(position, frame);
    } else {
        linearAccel.Add(sample, gravity);
        linearAccel.Scale(kGravity);
    }
}

void eMotionTrackingState::MicroUpdateGyro(int k, float dt) {
    angularRate = angularRateSamples[k];
    gyroSteadyTime = InGyroSteadyZone() != 0.0f ? gyroSteadyTime + dt : 0.0f;

    // At rest the accelerometer knows which way is down: level the orientation to
    // it, keeping the heading, so gyro drift cannot build up.
    if (IsStationary() && InGyroSteadyZone() != 0.0f && !orientationSupplied) {
        float heading = mATan2(-orientation.Y.x, orientation.Y.y);
        if (heading <= -180.0f) heading += 360.0f;
        const float pitch = mASin(mClamp(gravity.y, -1.0f, 1.0f));
        const float roll = -mATan2(gravity.x, gravity.z);
        orientation.SetHPR(heading, pitch, roll);
    }

    if (!orientationSupplied) {
        mVec3 axis(angularRate.y, angularRate.z, angularRate.x);
        axis.Normalize();
        const float angle = dt * angularRate.Length();
        if (angle > 0.0f) {
            mBasis turn;
            turn.SetAxisAngle(axis, angle);
            orientation.Xform(turn, orientation);
        }
    }

    gravity.XformInv(mVec3::ZAxis(), orientation);
    integrationGravity = gravity;
}

bool eMotionTrackingState::IsGravityValid() const {
    return nearGravityTime >= 0.1f && (!gyroEnabled || gyroSteadyTime >= 0.2f);
}

bool eMotionTrackingState::IsStationary() const { return stillTime >= 0.2f; }

float eMotionTrackingState::InGyroSteadyZone() const { return angularRate.LengthSquared() < 2025.0f ? 1.0f : 0.0f; }

float eMotionTrackingState::GetGravityPitch() const { return mASin(mClamp(gravity.y, -1.0f, 1.0f)); }

float eMotionTrackingState::GetGravityRoll() const { return -mATan2(gravity.x, gravity.z); }

void eMotionTrackingState::ZeroAccelIntegration() {
    velocity.Set(0.0f, 0.0f, 0.0f);
    position.Set(0.0f, 0.0f, 0.0f);
    localVelocity.Set(0.0f, 0.0f, 0.0f);
    localPosition.Set(0.0f, 0.0f, 0.0f);
    integrationTime = 0.0f;
}

void eMotionTrackingState::ResetAccelIntegration() {
    ZeroAccelIntegration();
    integrationState = kIdle;
}
