// Motion of one controller from its accelerometer (and MotionPlus) samples of a
// frame: gravity, stillness, integrated velocity and position, orientation.
#pragma once
#include "math/mBasis.h"
#include "math/mVec.h"

class eMotionTrackingState {
public:
    static constexpr int kMaxSamples = 10;
    static constexpr float kGravity = 9.8f;  // m/s^2 per g

    // Integration states.
    enum { kIdle = 0, kAtRest = 1, kIntegrating = 2, kIntegratingBlind = 3 };

    eMotionTrackingState();

    void Clear();
    // Queues one accelerometer sample (in g, engine axes) for the next Update; a
    // frame keeps at most kMaxSamples, later ones are dropped.
    void AddAccelerationSample(const mVec3& sample);
    // Queues one MotionPlus rate (degrees per second) while gyro data is being fed,
    // at most kMaxSamples a frame.
    void AddAngularRateSample(const mVec3& rate);
    // Off also drops the queued rates.
    void SetGyroEnabled(bool enabled);
    // The controller library worked out the orientation itself this frame.
    void SetSuppliedOrientation(const mBasis& basis);

    // Runs the frame's queued samples, each over an equal share of the frame.
    void Update(float seconds);
    void MicroUpdateAccel(int k, float seconds);
    void MicroUpdateGyro(int k, float seconds);

    bool IsGravityValid() const;
    bool IsStationary() const;
    float InGyroSteadyZone() const;
    bool IntegrationValid() const { return integrationTime > 0.0f; }
    // Degrees.
    float GetGravityPitch() const;
    float GetGravityRoll() const;

    void ZeroAccelIntegration();
    void ResetAccelIntegration();

    mVec3 sample;                            // sample being processed (g)
    mVec3 accelSamples[kMaxSamples];
    mVec3 meanAccel;                         // average of this frame's samples
    int accelSampleCount;
    mVec3 meanLinearAccel;                   // average of this frame's linear accelerations
    mVec3 linearAccel;                       // gravity removed, m/s^2
    mVec3 velocity;
    mVec3 position;
    mVec3 localLinearAccel, localVelocity, localPosition;  // in the gravity frame
    mVec3 gravity;                           // unit direction in the controller's frame
    float nearGravityTime;                   // seconds within 0.7..1.3 g
    float stillTime;                         // seconds within 0.9..1.1 g
    int integrationState;
    mVec3 integrationGravity;                // gravity when integration started
    float integrationTime;
    bool gyroEnabled;
    mVec3 angularRate;                       // latest rate, degrees per second
    mVec3 angularRateSamples[kMaxSamples];
    int angularRateSampleCount;
    float gyroSteadyTime;                    // seconds below 45 degrees per second
    mBasis orientation;
    bool orientationSupplied;
};
