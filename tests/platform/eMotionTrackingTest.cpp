// Motion tracking from accelerometer and gyro samples: sample limits, gravity
// validity and stillness, the integration state machine with its 10 m reset, the
// gravity frame, gyro orientation and re-levelling.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/eMotionTracking.h"

namespace {

const mVec3 kRest(0.0f, 0.0f, 1.0f);  // a remote lying still reads 1 g up

// Feeds one sample per step of `dt` seconds.
void Step(eMotionTrackingState& m, const mVec3& sample, float dt = 0.05f) {
    m.AddAccelerationSample(sample);
    m.Update(dt);
}

// Gravity valid, integration back at rest.
void Settle(eMotionTrackingState& m, const mVec3& sample) {
    for (int k = 0; k < 6; ++k) Step(m, sample);
    ASSERT_EQ(m.integrationState, eMotionTrackingState::kAtRest);
}

TEST(eMotionTrackingState, ClearsToRest) {
    eMotionTrackingState m;
    EXPECT_EQ(m.gravity, mVec3(0.0f, 0.0f, -1.0f));
    EXPECT_TRUE(m.orientation.ApproxEqual(mBasis::Identity(), 0.0f));
    EXPECT_EQ(m.integrationState, 0);
    EXPECT_EQ(m.accelSampleCount, 0);
    EXPECT_FALSE(m.gyroEnabled);
    EXPECT_FALSE(m.IsGravityValid());
    EXPECT_FALSE(m.IsStationary());
    EXPECT_FALSE(m.IntegrationValid());
}

TEST(eMotionTrackingState, MoreThanTenSamplesAFrameAreDropped) {
    eMotionTrackingState m;
    for (int k = 0; k < 10; ++k) m.AddAccelerationSample(kRest);
    m.AddAccelerationSample(mVec3(5.0f, 5.0f, 5.0f));
    m.AddAccelerationSample(mVec3(5.0f, 5.0f, 5.0f));
    EXPECT_EQ(m.accelSampleCount, 10);
    m.Update(0.1f);
    EXPECT_EQ(m.meanAccel, kRest);
    EXPECT_EQ(m.accelSampleCount, 0);
    // Ten samples over 0.1 s: 0.01 s each, all near 1 g.
    EXPECT_NEAR(m.nearGravityTime, 0.1f, 1e-6f);

    m.SetGyroEnabled(true);
    for (int k = 0; k < 12; ++k) m.AddAngularRateSample(mVec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(m.angularRateSampleCount, 10);
    m.SetGyroEnabled(false);
    EXPECT_EQ(m.angularRateSampleCount, 0);
    m.AddAngularRateSample(mVec3(0.0f, 0.0f, 1.0f));  // not fed while off
    EXPECT_EQ(m.angularRateSampleCount, 0);
}

TEST(eMotionTrackingState, MeansAreOverTheFramesSamples) {
    eMotionTrackingState m;
    m.AddAccelerationSample(mVec3(0.0f, 0.0f, 1.0f));
    m.AddAccelerationSample(mVec3(0.0f, 0.0f, 3.0f));
    m.AddAccelerationSample(mVec3(0.6f, 0.0f, 2.0f));
    m.Update(0.03f);
    EXPECT_FLOAT_EQ(m.meanAccel.x, 0.2f);
    EXPECT_FLOAT_EQ(m.meanAccel.z, 2.0f);
    // Gravity never became valid: linear = 9.8 (sample + (0, 0, -1)) each.
    EXPECT_FLOAT_EQ(m.meanLinearAccel.z, 9.8f * 1.0f);
    EXPECT_FLOAT_EQ(m.meanLinearAccel.x, 9.8f * 0.2f);
}

TEST(eMotionTrackingState, GravityAndStillnessBands) {
    // Near gravity counts within 0.7-1.3 g, still within 0.9-1.1 g.
    const struct {
        float length;
        bool near, still;
    } cases[] = {
        {0.69f, false, false}, {0.71f, true, false}, {0.89f, true, false}, {0.91f, true, true},
        {1.0f, true, true},    {1.09f, true, true},  {1.11f, true, false}, {1.29f, true, false},
        {1.31f, false, false}, {0.0f, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        eMotionTrackingState m;
        Step(m, mVec3(0.0f, 0.0f, c.length), 0.25f);
        EXPECT_EQ(m.nearGravityTime, c.near ? 0.25f : 0.0f);
        EXPECT_EQ(m.stillTime, c.still ? 0.25f : 0.0f);
        EXPECT_EQ(m.IsGravityValid(), c.near);
        EXPECT_EQ(m.IsStationary(), c.still);
    }
}

TEST(eMotionTrackingState, GravityNeedsATenthOfASecondAndFollowsTheSample) {
    eMotionTrackingState m;
    const mVec3 tilted(0.0f, 0.6f, 0.8f);
    Step(m, tilted);
    EXPECT_FALSE(m.IsGravityValid());
    EXPECT_EQ(m.gravity, mVec3(0.0f, 0.0f, -1.0f));
    Step(m, tilted);  // 0.1 s
    EXPECT_TRUE(m.IsGravityValid());
    EXPECT_TRUE(m.gravity.ApproxEqual(mVec3(0.0f, -0.6f, -0.8f), 1e-6f));
    EXPECT_NEAR(m.GetGravityPitch(), -36.869898f, 1e-4f);  // asin(-0.6)
    // A jolt resets the count.
    Step(m, mVec3(0.0f, 0.0f, 2.0f));
    EXPECT_FALSE(m.IsGravityValid());
    EXPECT_TRUE(m.gravity.ApproxEqual(mVec3(0.0f, -0.6f, -0.8f), 1e-6f));
}

TEST(eMotionTrackingState, GravityPitchAndRoll) {
    eMotionTrackingState m;
    m.gravity.Set(0.0f, 0.5f, 0.8660254f);
    EXPECT_NEAR(m.GetGravityPitch(), 30.0f, 1e-4f);
    EXPECT_NEAR(m.GetGravityRoll(), 0.0f, 1e-6f);
    m.gravity.Set(0.5f, 0.0f, 0.8660254f);
    EXPECT_NEAR(m.GetGravityRoll(), -30.0f, 1e-4f);
    m.gravity.Set(0.0f, 1.5f, 0.0f);  // rounding past 1 reads as straight up
    EXPECT_NEAR(m.GetGravityPitch(), 90.0f, 1e-4f);
}

TEST(eMotionTrackingState, RemoteLyingStillSettlesAtRestWithoutMoving) {
    eMotionTrackingState m;
    const int expected[] = {0, 2, 2, 1, 1, 1, 1, 1};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(testing::Message() << "step " << k);
        Step(m, kRest);
        // Gravity is valid from the second step (0.1 s) but the remote counts as
        // still only from the fourth (0.2 s): integration runs two steps on nothing.
        EXPECT_EQ(m.integrationState, expected[k]);
        EXPECT_EQ(m.velocity, mVec3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(m.position, mVec3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(m.linearAccel, mVec3(0.0f, 0.0f, 0.0f));
    }
    EXPECT_FALSE(m.IntegrationValid());
}

TEST(eMotionTrackingState, MovementIntegratesAgainstTheCapturedGravity) {
    eMotionTrackingState m;
    Settle(m, kRest);
    // 1.118 g: near gravity but not still, so gravity follows the sample and is
    // captured: linear = 9.8 (s - s / |s|) = (0.5173067, 0, 1.0346135).
    Step(m, mVec3(0.5f, 0.0f, 1.0f));
    EXPECT_EQ(m.integrationState, eMotionTrackingState::kIntegrating);
    EXPECT_TRUE(m.linearAccel.ApproxEqual(mVec3(0.5173067f, 0.0f, 1.0346135f), 1e-5f));
    // From rest over 0.05 s: v = a dt, p = a dt^2 / 2.
    EXPECT_TRUE(m.velocity.ApproxEqual(mVec3(0.0258653f, 0.0f, 0.0517307f), 1e-6f));
    EXPECT_TRUE(m.position.ApproxEqual(mVec3(0.00064663f, 0.0f, 0.00129327f), 1e-7f));
    EXPECT_TRUE(m.IntegrationValid());
    EXPECT_NEAR(m.integrationTime, 0.05f, 1e-7f);

    // Too hard a jolt for gravity: integrating blind, with the captured gravity.
    Step(m, mVec3(0.5f, 0.0f, 2.0f));
    EXPECT_EQ(m.integrationState, eMotionTrackingState::kIntegratingBlind);
    // Back near 1 g (not still): gravity valid again restarts the integration.
    Step(m, mVec3(0.0f, 0.0f, 1.2f));
    Step(m, mVec3(0.0f, 0.0f, 1.2f));
    EXPECT_EQ(m.integrationState, eMotionTrackingState::kIntegrating);
    EXPECT_NEAR(m.integrationTime, 0.05f, 1e-7f);
}

TEST(eMotionTrackingState, IntegrationPastTenMetresStartsOver) {
    eMotionTrackingState m;
    Settle(m, kRest);
    // 20 g sideways: gravity invalid at once, so (0, 0, -1) stays captured and the
    // linear acceleration is (196, 0, 0). From rest p_k = 196 x 0.05^2 x k^2 / 2
    // = 0.245 k^2: 8.82 m after 6 steps, 12.005 m after 7.
    const mVec3 shove(20.0f, 0.0f, 1.0f);
    for (int k = 1; k <= 6; ++k) Step(m, shove);
    EXPECT_EQ(m.integrationState, eMotionTrackingState::kIntegratingBlind);
    EXPECT_NEAR(m.position.x, 8.82f, 1e-3f);
    EXPECT_NEAR(m.velocity.x, 58.8f, 1e-3f);
    // The captured gravity is straight down, so the gravity frame is the world's.
    EXPECT_TRUE(m.localPosition.ApproxEqual(m.position, 1e-4f));
    Step(m, shove);
    EXPECT_EQ(m.integrationState, eMotionTrackingState::kIdle);
    EXPECT_EQ(m.position, mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m.velocity, mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(m.IntegrationValid());
}

TEST(eMotionTrackingState, GravityFrameIsCrossedFromTheWorldAxes) {
    // Up u is against the settled gravity g; y = u x (1, 0, 0) and x = y x u, or, with
    // g.y within 0.05 of 1, x = (0, 1, 0) x u and y = u x x; none of them normalised.
    // Samples beyond 1.3 g keep the settled gravity, so a = 9.8 (move - rest).
    const struct {
        const char* what;
        mVec3 rest, move, local;
    } cases[] = {
        // g (-0.6, 0, -0.8): y (0, 0.8, 0), x (0.64, 0, -0.48); a = (2.94, 4.9, 3.92)
        {"tilted", mVec3(0.6f, 0.0f, 0.8f), mVec3(0.9f, 0.5f, 1.2f), mVec3(0.0f, 3.92f, 4.9f)},
        // g (0, 0.96, -0.28), on end: x (0.28, 0, 0), y (0, 0.0784, 0.2688);
        // a = (4.9, -4.704, 1.372)
        {"nearly on end", mVec3(0.0f, -0.96f, 0.28f), mVec3(0.5f, -1.44f, 0.42f), mVec3(1.372f, 0.0f, 4.9f)},
        // g (0, 0, -1): the world frame; a = (2.94, 0, 4.9)
        {"flat", mVec3(0.0f, 0.0f, 1.0f), mVec3(0.3f, 0.0f, 1.5f), mVec3(2.94f, 0.0f, 4.9f)},
        // Up along the axis it is crossed with leaves no x or y: then the frame is
        // crossed from a world axis well away from up, normalised.
        // g (1, 0, 0): up (-1, 0, 0), x (0, 0, 1), y (0, 1, 0); a = (-4.9, 2.94, 0)
        {"on its side", mVec3(-1.0f, 0.0f, 0.0f), mVec3(-1.5f, 0.3f, 0.0f), mVec3(0.0f, 2.94f, 4.9f)},
        // g (0, 1, 0): up (0, -1, 0), y (0, 0, 1), x (1, 0, 0); a = (2.94, -4.9, 0)
        {"on end", mVec3(0.0f, -1.0f, 0.0f), mVec3(0.3f, -1.5f, 0.0f), mVec3(2.94f, 0.0f, 4.9f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eMotionTrackingState m;
        Settle(m, c.rest);
        Step(m, c.move);
        ASSERT_EQ(m.integrationState, eMotionTrackingState::kIntegratingBlind);
        EXPECT_TRUE(m.localLinearAccel.ApproxEqual(c.local, 1e-4f))
            << m.localLinearAccel.x << ", " << m.localLinearAccel.y << ", " << m.localLinearAccel.z;
    }
}

TEST(eMotionTrackingState, GyroTurnsTheOrientation) {
    eMotionTrackingState m;
    m.SetGyroEnabled(true);
    // 90 degrees per second about the rate's z, which is the frame's y axis
    // (the axis is (rate.y, rate.z, rate.x)): half a second turns 45 degrees.
    m.AddAngularRateSample(mVec3(0.0f, 0.0f, 90.0f));
    m.Update(0.5f);
    const float h = 0.70710678f;
    EXPECT_TRUE(m.orientation.X.ApproxEqual(mVec3(h, 0.0f, -h), 1e-6f));
    EXPECT_TRUE(m.orientation.Y.ApproxEqual(mVec3(0.0f, 1.0f, 0.0f), 1e-6f));
    EXPECT_TRUE(m.orientation.Z.ApproxEqual(mVec3(h, 0.0f, h), 1e-6f));
    // Gravity: world up in the turned frame.
    EXPECT_TRUE(m.gravity.ApproxEqual(mVec3(-h, 0.0f, h), 1e-6f));
    EXPECT_TRUE(m.integrationGravity.ApproxEqual(m.gravity, 0.0f));
    EXPECT_EQ(m.angularRateSampleCount, 0);
    EXPECT_EQ(m.InGyroSteadyZone(), 0.0f);  // 90 degrees per second is not steady
}

TEST(eMotionTrackingState, SuppliedOrientationIsNotIntegrated) {
    eMotionTrackingState m;
    m.SetGyroEnabled(true);
    mBasis supplied;
    supplied.SetHPR(30.0f, 0.0f, 0.0f);
    m.AddAngularRateSample(mVec3(0.0f, 0.0f, 90.0f));
    m.SetSuppliedOrientation(supplied);
    m.Update(0.5f);
    EXPECT_TRUE(m.orientation.ApproxEqual(supplied, 0.0f));
    EXPECT_FALSE(m.orientationSupplied);

    m.SetGyroEnabled(false);
    m.Update(0.5f);
    EXPECT_TRUE(m.orientation.ApproxEqual(mBasis::Identity(), 0.0f));
}

TEST(eMotionTrackingState, StillControllerIsReLevelledKeepingItsHeading) {
    eMotionTrackingState m;
    m.SetGyroEnabled(true);
    m.orientation.SetHPR(30.0f, 20.0f, 10.0f);
    m.stillTime = 0.3f;
    m.gravity.Set(0.0f, 0.0f, 1.0f);  // pitch 0, roll 0
    m.AddAngularRateSample(mVec3(0.0f, 0.0f, 0.0f));
    m.Update(0.05f);
    // Heading 30 kept: forward (-sin 30, cos 30, 0), up straight.
    EXPECT_TRUE(m.orientation.Y.ApproxEqual(mVec3(-0.5f, 0.8660254f, 0.0f), 1e-5f));
    EXPECT_TRUE(m.orientation.Z.ApproxEqual(mVec3(0.0f, 0.0f, 1.0f), 1e-5f));
    EXPECT_NEAR(m.gyroSteadyTime, 0.05f, 1e-7f);

    // Turning at 45 degrees per second or more is not steady: no re-levelling.
    eMotionTrackingState spin;
    spin.SetGyroEnabled(true);
    spin.orientation.SetHPR(30.0f, 20.0f, 10.0f);
    spin.stillTime = 0.3f;
    spin.gravity.Set(0.0f, 0.0f, 1.0f);
    spin.AddAngularRateSample(mVec3(45.0f, 0.0f, 0.0f));
    spin.Update(0.0f);  // no time: the turn itself is nothing
    mBasis unlevelled;
    unlevelled.SetHPR(30.0f, 20.0f, 10.0f);
    EXPECT_TRUE(spin.orientation.ApproxEqual(unlevelled, 1e-6f));
    EXPECT_EQ(spin.gyroSteadyTime, 0.0f);
}

TEST(eMotionTrackingState, GyroGravityNeedsASteadyGyro) {
    eMotionTrackingState m;
    m.SetGyroEnabled(true);
    m.nearGravityTime = 1.0f;
    EXPECT_FALSE(m.IsGravityValid());
    m.gyroSteadyTime = 0.2f;
    EXPECT_TRUE(m.IsGravityValid());
    m.angularRate.Set(0.0f, 44.9f, 0.0f);
    EXPECT_EQ(m.InGyroSteadyZone(), 1.0f);
    m.angularRate.Set(27.0f, 36.0f, 0.0f);  // exactly 45
    EXPECT_EQ(m.InGyroSteadyZone(), 0.0f);
}

TEST(eMotionTrackingState, ResetAccelIntegrationReturnsToIdle) {
    eMotionTrackingState m;
    Settle(m, kRest);
    Step(m, mVec3(0.5f, 0.0f, 1.0f));
    ASSERT_TRUE(m.IntegrationValid());
    m.ZeroAccelIntegration();
    EXPECT_EQ(m.integrationState, eMotionTrackingState::kIntegrating);
    EXPECT_EQ(m.velocity, mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(m.IntegrationValid());
    m.ResetAccelIntegration();
    EXPECT_EQ(m.integrationState, eMotionTrackingState::kIdle);
}

}  // namespace
