// The damping filters and the phase planner of OptimumAccelDecel.
#include "math/mFilter.h"

#include <cmath>

#include "math/mMath.h"

namespace {

constexpr float kArriveTolerance = 1e-5f;
constexpr float kVelocityMatch = 0.01f;
constexpr float kGapTolerance = 0.001f;

float SignOf(float g) { return g < 0.0f ? -1.0f : 1.0f; }

// The planner's phases. kNone only before the first choice.
enum ePhase {
    kNone = 0,
    kBrake = 1,       // brake to the target's velocity
    kOvershoot = 2,   // heading past the target: brake hard
    kCruise = 3,      // hold the cruise speed until braking must start
    kTooFast = 4,     // beyond the cruise speed: slow to it
    kAccelerate = 5,  // speed up to the cruise speed
    kNoRoom = 6,      // too close to reach the cruise speed: accelerate, then brake
    kPlan = 7,        // choose between 5 and 6
    kFinished = 8,
};

// The two-root solver's roots: the smaller when both are >= 0, otherwise the larger.
float PhaseRoot(float a, float b, float c) {
    float r0, r1;
    mSolveQuadratic(a, b, c, &r0, &r1);
    if (r0 >= 0.0f && r1 >= 0.0f) return mMin(r0, r1);
    return mMax(r0, r1);
}

}  // namespace

float mFilter::LowPass(float k, float a, float b) { return k * a + (1.0f - k) * b; }

float mFilter::GetTimeIndependentDamping(float dt, float refTime, float damping) {
    if (refTime <= 0.0f) return 0.0f;
    return static_cast<float>(std::pow(static_cast<double>(damping), static_cast<double>(dt / refTime)));
}

float mFilter::VelocityLimitedDamping(float current, float target, float k, float maxDelta) {
    return mClamp(LowPass(k, current, target), current - maxDelta, current + maxDelta);
}

float mFilter::VelocityLimitedTimeIndependentDamping(float dt, float refTime, float current, float target,
                                                     float maxSpeed, float damping) {
    return VelocityLimitedDamping(current, target, GetTimeIndependentDamping(dt, refTime, damping), maxSpeed * dt);
}

bool mFilter::OptimumAccelDecel(float accelTime, float decelTime, float maxSpeed, float position, float velocity,
                                float target, float timeStep, float* outPosition, float* outVelocity) {
    return OptimumAccelDecel(accelTime, decelTime, maxSpeed, position, velocity, target, 0.0f, timeStep, outPosition,
                             outVelocity);
}

bool mFilter::OptimumAccelDecel(float accelTime, float decelTime, float maxSpeed, float position, float velocity,
                                float target, float targetVelocity, float timeStep, float* outPosition,
                                float* outVelocity) {
    float x = position;
    float v = velocity;
    const float V = targetVelocity;
    *outPosition = x;
    *outVelocity = v;

    if (mAbs(target - x) <= kArriveTolerance && mAbs(V - v) <= kArriveTolerance) {
        *outPosition = target;
        *outVelocity = V;
        return true;
    }
    if (maxSpeed <= 0.0f) {
        *outPosition = x;
        *outVelocity = 0.0f;
        return false;
    }

    // Rates, not times.
    const float a = accelTime > 0.0f ? maxSpeed / accelTime : 0.0f;
    const float b = decelTime > 0.0f ? maxSpeed / decelTime : 0.0f;
    const float minTime = mMin(accelTime, decelTime);

    float T = timeStep;
    float X = target - V * T;  // where the target is at the start of the step
    const float Vt = mClamp(V, -maxSpeed, maxSpeed);
    int phase = kNone;
    bool done = false;

    while (T > 0.0f && !done) {
        const float dx = X - x;
        const float s = dx > 0.0f ? 1.0f : (dx < 0.0f ? -1.0f : (v < 0.0f ? -1.0f : 1.0f));
        const float Vs = s * maxSpeed;
        const float dv = Vt - v;
        const float sd = dv < 0.0f ? -1.0f : 1.0f;
        const float ad = sd * b;
        const float af = minTime > 0.0f ? sd * maxSpeed / minTime : 0.0f;
        float dt = 0.0f;
        float acc = 0.0f;

        // The gap left once the velocity matches, braking at the normal and at the
        // hard rate.
        float t1 = 0.0f, g1 = dx;
        if (decelTime > 0.0f) {
            t1 = dv / ad;
            g1 = dx + V * t1 - (v * t1 + 0.5f * ad * t1 * t1);
        }
        float t2 = 0.0f, g2 = dx;
        if (af != 0.0f) {
            t2 = dv / af;
            g2 = dx + V * t2 - (v * t2 + 0.5f * af * t2 * t2);
        }

        if (mAbs(dv) < kVelocityMatch && mAbs(dx) < kGapTolerance) {
            done = true;
        } else {
            if (phase == kNone) {
                if (mAbs(g1) < kGapTolerance) phase = kBrake;
                else if (SignOf(g2) != s) phase = kOvershoot;
                else if (v == Vs && SignOf(g1) == s) phase = kCruise;
                else if (s * v > maxSpeed && SignOf(g1) == s) phase = kTooFast;
                else phase = kPlan;
            }

            // The plan's profile: accelerate to vc at ac, then brake to the target's
            // velocity at bd.
            float ac = 0.0f, bd = 0.0f, ta = 0.0f;
            if (phase == kPlan) {
                const float u = sd == s ? 1.0f : (SignOf(g1) == s ? 1.0f : -1.0f);
                const float vc = u * Vs;
                ac = u * s * a;
                bd = -s * b;
                ta = accelTime > 0.0f ? (vc - v) / ac : 0.0f;
                const float da = v * ta + 0.5f * ac * ta * ta;
                float tb = decelTime > 0.0f ? (Vt - vc) / bd : 0.0f;
                const float db = vc * tb + 0.5f * bd * tb * tb;
                ta = mMax(ta, 0.0f);
                tb = mMax(tb, 0.0f);
                const float gap = dx + V * (ta + tb) - (da + db);
                phase = SignOf(gap) == s ? kAccelerate : kNoRoom;
            }

            switch (phase) {
                case kBrake:
                    if (decelTime == 0.0f) {
                        done = true;
                    } else {
                        dt = mMin(t1, T);
                        acc = ad;
                        if (t1 <= T) done = true;
                    }
                    phase = kFinished;
                    break;
                case kOvershoot:
                    if (accelTime == 0.0f || decelTime == 0.0f) {
                        v = Vt;
                    } else {
                        dt = mMin(t2, T);
                        acc = -s * mAbs(af);
                    }
                    phase = kPlan;
                    break;
                case kCruise:
                    acc = 0.0f;
                    v = Vs;
                    if (s * V >= maxSpeed) {
                        dt = T;  // the target runs away at least as fast
                    } else if (dv != 0.0f) {
                        dt = mMin(-g1 / dv, T);
                    } else {
                        // Velocities already match: the gap never changes, nothing to brake for.
                        dt = T;
                    }
                    phase = kBrake;
                    break;
                case kTooFast:
                    if (accelTime == 0.0f || decelTime == 0.0f || af == 0.0f) {
                        v = Vs;
                    } else {
                        dt = mMin((Vs - v) / af, T);
                        acc = af;
                    }
                    phase = kCruise;
                    break;
                case kAccelerate:
                    if (accelTime == 0.0f) {
                        v = Vs;
                    } else {
                        dt = mMin(ta, T);
                        acc = ac;
                    }
                    phase = kCruise;
                    break;
                case kNoRoom:
                    // r is how long to accelerate at ac before braking must start, so
                    // the step accelerates at ac for it.
                    if (accelTime == 0.0f) {
                        dt = 0.0f;
                        v = s * maxSpeed;
                        phase = kCruise;
                        if (decelTime > 0.0f) {
                            // The speed from which braking just stops on the target.
                            const float vp = b * mSqrt(2.0f * mAbs(dx) / b);
                            if (vp < maxSpeed) {
                                v = s * vp;
                                phase = kBrake;
                            }
                        }
                    } else if (decelTime == 0.0f) {
                        const float r = PhaseRoot(0.5f * ac, v - V, -dx);
                        dt = mMin(r, T);
                        acc = ac;
                        phase = kBrake;
                    } else {
                        const float w = Vt - v;
                        const float qa = 0.5f * ac - 0.5f * ac * ac / bd;
                        const float qb = (v - V) * (1.0f - ac / bd);
                        const float qc = -dx + (v * w + 0.5f * w * w - V * w) / bd;
                        const float r = PhaseRoot(qa, qb, qc);
                        dt = mMin(r, T);
                        acc = ac;
                        phase = kBrake;
                    }
                    break;
                case kFinished:
                    done = true;
                    break;
                default:
                    break;
            }
        }

        if (done) {
            x = target;
            v = Vt;
        } else if (dt > 0.0f) {
            X += V * dt;
            T -= dt;
            x += v * dt + 0.5f * acc * dt * dt;
            v += acc * dt;
        }
    }

    *outPosition = x;
    *outVelocity = v;
    return done;
}
