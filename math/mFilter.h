// Smoothing and motion filters for cameras and controllers: low-pass blends, damping
// that gives the same result at any frame rate, and a bounded-acceleration chase of
// a moving target.
#pragma once

class mFilter {
public:
    // k * a + (1 - k) * b.
    static float LowPass(float k, float a, float b);
    // The share of a value left after dt when `damping` is left after refTime:
    // damping ^ (dt / refTime), in double precision. 0 when refTime <= 0.
    static float GetTimeIndependentDamping(float dt, float refTime, float damping);
    // The low-pass step from current towards target, moving at most maxDelta.
    static float VelocityLimitedDamping(float current, float target, float k, float maxDelta);
    static float VelocityLimitedTimeIndependentDamping(float dt, float refTime, float current, float target,
                                                       float maxSpeed, float damping);

    // Moves position and velocity through one step of timeStep towards a target that
    // moves at targetVelocity (target is where it is at the end of the step): speed
    // up over accelTime to maxSpeed, cruise, and slow down over decelTime so as to
    // arrive matching the target's velocity (times of 0 change speed at once). True
    // when it arrived; it then stands exactly on the target.
    static bool OptimumAccelDecel(float accelTime, float decelTime, float maxSpeed, float position, float velocity,
                                  float target, float targetVelocity, float timeStep, float* outPosition,
                                  float* outVelocity);
    // A target standing still.
    static bool OptimumAccelDecel(float accelTime, float decelTime, float maxSpeed, float position, float velocity,
                                  float target, float timeStep, float* outPosition, float* outVelocity);
};
