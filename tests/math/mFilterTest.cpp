// Damping filters and the bounded-acceleration chase, against motion worked out by
// hand: trapezoid and triangle speed profiles, an overshoot that turns back, instant
// rates, a target that runs away and one already matched.
#include "math/mFilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(mFilter, LowPassBlendsTowardsTheFirstArgument) {
    EXPECT_FLOAT_EQ(mFilter::LowPass(0.25f, 8.0f, 4.0f), 5.0f);
    EXPECT_FLOAT_EQ(mFilter::LowPass(1.0f, 8.0f, 4.0f), 8.0f);
    EXPECT_FLOAT_EQ(mFilter::LowPass(0.0f, 8.0f, 4.0f), 4.0f);
}

TEST(mFilter, TimeIndependentDamping) {
    struct Case {
        float dt, ref, damping, expected;
    };
    const Case cases[] = {
        {0.1f, 0.0f, 0.5f, 0.0f},    // no reference time
        {0.1f, -1.0f, 0.5f, 0.0f},   //
        {0.5f, 0.5f, 0.8f, 0.8f},    // one reference time leaves the damping itself
        {1.0f, 0.5f, 0.5f, 0.25f},   // two: its square
        {0.5f, 1.0f, 0.25f, 0.5f},   // half: its root
        {0.0f, 1.0f, 0.3f, 1.0f},    // no time passed: everything left
    };
    for (const Case& c : cases)
        EXPECT_NEAR(mFilter::GetTimeIndependentDamping(c.dt, c.ref, c.damping), c.expected, 1e-6f)
            << c.dt << " " << c.ref << " " << c.damping;
}

TEST(mFilter, VelocityLimitedDampingClampsTheStep) {
    EXPECT_FLOAT_EQ(mFilter::VelocityLimitedDamping(0.0f, 10.0f, 0.5f, 1.0f), 1.0f);    // 5 clamped to 0 + 1
    EXPECT_FLOAT_EQ(mFilter::VelocityLimitedDamping(0.0f, 10.0f, 0.5f, 100.0f), 5.0f);  // within the limit
    EXPECT_FLOAT_EQ(mFilter::VelocityLimitedDamping(10.0f, 0.0f, 0.5f, 2.0f), 8.0f);    // downwards
    EXPECT_FLOAT_EQ(mFilter::VelocityLimitedDamping(3.0f, 10.0f, 1.0f, 5.0f), 3.0f);    // k = 1 stays
}

TEST(mFilter, VelocityLimitedTimeIndependentDampingLimitsBySpeedTimesStep) {
    // dt equal to the reference time: k = 0.5, low pass 5, limited to 4 * 0.5.
    EXPECT_FLOAT_EQ(mFilter::VelocityLimitedTimeIndependentDamping(0.5f, 0.5f, 0.0f, 10.0f, 4.0f, 0.5f), 2.0f);
    EXPECT_FLOAT_EQ(mFilter::VelocityLimitedTimeIndependentDamping(0.5f, 0.5f, 0.0f, 10.0f, 100.0f, 0.5f), 5.0f);
}

struct Chase {
    float accel, decel, maxSpeed, x, v, target, targetV, dt;
    float outX, outV;
    bool arrived;
    const char* what;
};

// Rates of 1 (accelTime = decelTime = maxSpeed = 1) unless stated: reaching speed 1
// takes 1 s and 0.5 of distance, and so does stopping.
const Chase kChases[] = {
    {1, 1, 0, 3, 2, 10, 0, 0.1f, 3, 0, false, "no speed allowed: stays, stopped"},
    {1, 1, 1, 5.000004f, 0.000005f, 5, 0, 0.1f, 5, 0, true, "at a standing target: snaps"},
    {1, 1, 2, 0, 1, 1, 1, 1, 1, 1, true, "already matching a moving target"},
    {1, 1, 1, 0, 0, 10, 0, 5, 4.5f, 1, false, "trapezoid: 1 s accelerating, 4 s cruising"},
    {1, 1, 1, 0, 0, -10, 0, 5, -4.5f, -1, false, "the same the other way"},
    {1, 1, 1, 0, 0, 10, 0, 10.5f, 9.875f, 0.5f, false, "trapezoid: half a second into braking"},
    {1, 1, 1, 0, 0, 10, 0, 20, 10, 0, true, "trapezoid: arrives within the step"},
    // Triangle over 0.5: accelerate for sqrt(0.5) s to sqrt(0.5), then brake; at 1 s
    // the distance left is (sqrt(2) - 1)^2 / 2.
    {1, 1, 1, 0, 0, 0.5f, 0, 1, 0.41421356f, 0.41421356f, false, "triangle: braking"},
    {1, 1, 1, 0, 0, 0.5f, 0, 2, 0.5f, 0, true, "triangle: arrives"},
    // No room for full speed with one rate instant. Accelerating at once: the speed
    // from which braking stops on the target, sqrt(2 x 0.125) = 0.5, then braking.
    {0, 1, 1, 0, 0, 0.125f, 0, 0.25f, 0.09375f, 0.25f, false, "no room, instant speed-up: brakes from 0.5"},
    // Braking at once: accelerate for r with r^2 / 2 = 0.125, that is 0.5 s.
    {1, 0, 1, 0, 0, 0.125f, 0, 0.25f, 0.03125f, 0.25f, false, "no room, instant braking: accelerates first"},
    // At speed 1 with 0.2 to go: braking hard stops at 0.5 after 1 s, then it comes back.
    {1, 1, 1, 0, 1, 0.2f, 0, 1.5f, 0.375f, -0.5f, false, "overshoot: turning back"},
    {1, 1, 1, 0, 1, 0.2f, 0, 5, 0.2f, 0, true, "overshoot: arrives after turning back"},
    // Instant rates: full speed at once.
    {0, 0, 2, 0, 0, 10, 0, 1, 2, 2, false, "instant: first step at full speed"},
    {0, 0, 2, 8, 2, 10, 0, 1, 10, 2, false, "instant: reaches the target at speed"},
    {0, 0, 2, 10, 2, 10, 0, 1, 10, 0, true, "instant: on the target, stops"},
    // The target ends the step at 10 moving at 3: faster than allowed, so it is chased
    // at full speed.
    {0, 0, 2, 0, 0, 10, 3, 1, 2, 2, false, "a target that runs away"},
    {0, 0, 2, 2, 2, 13, 3, 1, 4, 2, false, "a target that keeps running away"},
};

TEST(mFilter, OptimumAccelDecelFollowsTheSpeedProfile) {
    for (const Chase& c : kChases) {
        float x = -99, v = -99;
        const bool arrived =
            mFilter::OptimumAccelDecel(c.accel, c.decel, c.maxSpeed, c.x, c.v, c.target, c.targetV, c.dt, &x, &v);
        EXPECT_EQ(arrived, c.arrived) << c.what;
        EXPECT_NEAR(x, c.outX, 1e-5f) << c.what;
        EXPECT_NEAR(v, c.outV, 1e-5f) << c.what;
        if (c.arrived) {
            EXPECT_EQ(x, c.target) << c.what << ": arrival snaps exactly";
        }
    }
}

TEST(mFilter, OptimumAccelDecelWithoutTargetVelocityChasesAStandingTarget) {
    float x, v;
    EXPECT_FALSE(mFilter::OptimumAccelDecel(1, 1, 1, 0, 0, 10, 5, &x, &v));
    EXPECT_NEAR(x, 4.5f, 1e-5f);
    EXPECT_NEAR(v, 1.0f, 1e-5f);
}

TEST(mFilter, OptimumAccelDecelInSmallStepsArrivesOnTimeWithoutJumps) {
    struct Case {
        float distance, seconds;
    };
    // Rates 1: a trapezoid of 1 + 9 + 1 s, and a triangle of 2 sqrt(0.5) s.
    const Case cases[] = {{10.0f, 11.0f}, {0.5f, 1.41421356f}};
    const float dt = 0.05f;
    for (const Case& c : cases) {
        float x = 0, v = 0;
        int steps = 0;
        bool arrived = false;
        while (!arrived && steps < 1000) {
            const float before = x;
            arrived = mFilter::OptimumAccelDecel(1, 1, 1, x, v, c.distance, dt, &x, &v);
            ++steps;
            // Never faster than allowed, never backwards, never past the target: no
            // step, the arriving one included, moves further than full speed allows.
            ASSERT_LE(x - before, 1.0f * dt + 1e-4f) << c.distance << " step " << steps;
            ASSERT_GE(x, before) << c.distance << " step " << steps;
            ASSERT_LE(x, c.distance + 1e-4f) << c.distance << " step " << steps;
            ASSERT_LE(v, 1.0f + 1e-4f) << c.distance << " step " << steps;
        }
        EXPECT_TRUE(arrived);
        EXPECT_EQ(x, c.distance);
        EXPECT_EQ(v, 0.0f);
        EXPECT_NEAR(steps * dt, c.seconds, 2 * dt) << c.distance;
    }
}

TEST(mFilter, OptimumAccelDecelWithInstantRatesMovesAtFullSpeedThenSnaps) {
    float x = 0, v = 0;
    const float expected[] = {2, 4, 6, 8, 10};
    for (float e : expected) {
        EXPECT_FALSE(mFilter::OptimumAccelDecel(0, 0, 2, x, v, 10, 1, &x, &v));
        EXPECT_FLOAT_EQ(x, e);
        EXPECT_FLOAT_EQ(v, 2.0f);
    }
    EXPECT_TRUE(mFilter::OptimumAccelDecel(0, 0, 2, x, v, 10, 1, &x, &v));
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(v, 0.0f);
}

}  // namespace
