// Camera motion records: timed and instant Set, the scalar, 4-vector, heading/pitch/roll
// and 3-vector steps against values worked out from bounded acceleration by hand, and
// their stream forms.
#include "game/gcCameraMotion.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/cStream.h"
#include "game/gcCamera.h"

namespace cameramotion_test {

// Drives the camera's motion records with hand-picked limits and targets and compares their steps
// with values worked out on paper. A test fills in current, target, velocity and limits, directly
// or through Set, then calls Update with a step in seconds, the reciprocal of that step, and a
// flag that clamps the velocity to the maximum speed before the move. Set takes its time in ticks,
// 600 to the second, and turns distance over time into the maximum speed. The two step constants
// are reciprocals and have to change together.
constexpr float kStep = 0.05f;
constexpr float kInvStep = 20.0f;

TEST(gcCameraMotion, LimitsDefaultToInstantChangesAndAHighSpeed) {
    gcCamera::gcMotionLimits limits;
    EXPECT_EQ(limits.m_fAccelTime, 0.0f);
    EXPECT_EQ(limits.m_fDecelTime, 0.0f);
    EXPECT_EQ(limits.m_fMaxSpeed, 100000.0f);
    gcCamera::gcScalarMotion m;
    EXPECT_EQ(m.m_fCurrent, 0.0f);
    EXPECT_EQ(m.m_limits.m_fMaxSpeed, 100000.0f);
}

TEST(gcCameraMotion, ZeroTimeSetJumpsAndHoldsStill) {
    gcCamera::gcScalarMotion s;
    // The velocity is seeded so that the zero checked below proves that Set cleared it.
    s.m_fVelocity = 7.0f;
    s.Set(3.5f, 0);
    EXPECT_EQ(s.m_fCurrent, 3.5f);
    EXPECT_EQ(s.m_fTarget, 3.5f);
    EXPECT_EQ(s.m_fVelocity, 0.0f);
    // A maximum speed of 0 is what holds the value. Update then has no speed to move with, so the
    // target moved below is ignored until new limits or a timed Set allow motion again.
    EXPECT_EQ(s.m_limits.m_fMaxSpeed, 0.0f);
    s.m_fTarget = 9.0f;  // an owner moving the target without a timed Set
    for (int i = 0; i < 3; ++i) s.Update(kStep, kInvStep, true);
    EXPECT_EQ(s.m_fCurrent, 3.5f);

    gcCamera::gcXYZMotion v;
    v.m_velocity = mVec3(1.0f, 2.0f, 3.0f);
    v.Set(mVec3(1.0f, -2.0f, 4.0f), 0);
    // The clamp flag is off here, so the hold does not depend on clamping the velocity.
    v.Update(kStep, kInvStep, false);
    EXPECT_EQ(v.m_current, mVec3(1.0f, -2.0f, 4.0f));
    EXPECT_EQ(v.m_velocity, mVec3(0.0f));
    EXPECT_EQ(v.m_limits.m_fMaxSpeed, 0.0f);

    gcCamera::gcXYZWMotion c;
    c.Set(mVec4(0.2f, 0.4f, 0.6f, 1.0f), 0);
    c.Update(kStep, kInvStep, true);
    EXPECT_EQ(c.m_current, mVec4(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_EQ(c.m_limits.m_fMaxSpeed, 0.0f);
}

TEST(gcCameraMotion, TimedSetTakesTheSpeedFromDistanceOverTimeAndKeepsThePresentMotion) {
    gcCamera::gcScalarMotion s;
    s.m_fVelocity = 2.0f;
    s.Set(10.0f, 1200);  // 2 s
    EXPECT_EQ(s.m_limits.m_fMaxSpeed, 5.0f);
    EXPECT_EQ(s.m_fCurrent, 0.0f);
    EXPECT_EQ(s.m_fTarget, 10.0f);
    EXPECT_EQ(s.m_fVelocity, 2.0f);

    gcCamera::gcXYZMotion v;
    v.m_current = mVec3(1.0f, 1.0f, 1.0f);
    // The offset is (3, 4, 0), whose length is 5. Vector records take their speed from the
    // straight-line distance, not from the largest component.
    v.Set(mVec3(4.0f, 5.0f, 1.0f), 600);  // 5 units in 1 s
    EXPECT_FLOAT_EQ(v.m_limits.m_fMaxSpeed, 5.0f);
    EXPECT_EQ(v.m_current, mVec3(1.0f, 1.0f, 1.0f));

    gcCamera::gcXYZWMotion c;
    // The length is sqrt(1 + 4 + 4 + 16) = 5, and 5 / 0.5 s gives a speed of 10.
    c.Set(mVec4(1.0f, 2.0f, 2.0f, 4.0f), 300);  // 5 units in 0.5 s
    EXPECT_FLOAT_EQ(c.m_limits.m_fMaxSpeed, 10.0f);
    EXPECT_EQ(c.m_current, mVec4(0.0f));
}

TEST(gcCameraMotion, TimedSetToTheCurrentValueStopsTheMotionWhereItIs) {
    gcCamera::gcScalarMotion s;
    s.m_fCurrent = 4.0f;
    s.m_fVelocity = 3.0f;
    // A distance of 0 over 1 s gives a speed of 0, the same hold as an instant Set. The velocity
    // of 3 is not cleared here, which is why the clamping update below has something to stop.
    s.Set(4.0f, 600);
    EXPECT_EQ(s.m_limits.m_fMaxSpeed, 0.0f);
    s.Update(kStep, kInvStep, false);
    EXPECT_EQ(s.m_fCurrent, 4.0f);
    s.Update(kStep, kInvStep, true);  // clamping to a speed of 0 stops it
    EXPECT_EQ(s.m_fVelocity, 0.0f);
    EXPECT_EQ(s.m_fCurrent, 4.0f);
}

// Limits (1, 1, 10): 10 units/s^2 either way. 0.1 s steps toward 100 from 0.
TEST(gcCameraMotion, ScalarStepsUnderBoundedAccelerationAndClampsItsVelocityFirst) {
    struct Case {
        float velocity;
        bool clamp;
        float position, newVelocity;
    };
    // Acceleration is maximum speed over ramp time, 10 / 1. In the last row the velocity of 50 is
    // kept, so the step is 50 * 0.1 - 10 * 0.1^2 / 2 = 4.95 and the new velocity is 50 - 10 * 0.1
    // = 49.
    const Case cases[] = {
        {0.0f, false, 0.05f, 1.0f},   // x = a t^2 / 2
        {0.0f, true, 0.05f, 1.0f},
        {50.0f, true, 1.0f, 10.0f},   // clamped to 10, then cruises
        {50.0f, false, 4.95f, 49.0f},  // too fast: brakes at 10 units/s^2
    };
    for (const Case& c : cases) {
        gcCamera::gcScalarMotion s;
        s.m_fTarget = 100.0f;
        s.m_fVelocity = c.velocity;
        s.m_limits = gcCamera::gcMotionLimits(1.0f, 1.0f, 10.0f);
        s.Update(0.1f, 10.0f, c.clamp);
        EXPECT_NEAR(s.m_fCurrent, c.position, 1e-5f) << c.velocity << " " << c.clamp;
        EXPECT_NEAR(s.m_fVelocity, c.newVelocity, 1e-4f) << c.velocity << " " << c.clamp;
    }
}

TEST(gcCameraMotion, ScalarArrivesWithoutOvershoot) {
    gcCamera::gcScalarMotion s;
    // Acceleration and braking are both 4 / 0.5 = 8 units/s^2. Over a distance of 1 the speed
    // peaks near sqrt(8) = 2.83 at the halfway point, below the limit of 4, and the trip takes
    // about 0.7 s of the 5 s simulated.
    s.m_limits = gcCamera::gcMotionLimits(0.5f, 0.5f, 4.0f);
    s.m_fTarget = 1.0f;
    float last = 0.0f;
    for (int i = 0; i < 100; ++i) {
        s.Update(kStep, kInvStep, true);
        // There is no tolerance on either bound: a step past the target, or one back from it,
        // fails even by a rounding error. The last step therefore has to land on the target
        // itself.
        EXPECT_LE(s.m_fCurrent, 1.0f);
        EXPECT_GE(s.m_fCurrent, last);
        last = s.m_fCurrent;
    }
    EXPECT_EQ(s.m_fCurrent, 1.0f);
    EXPECT_EQ(s.m_fVelocity, 0.0f);
}

TEST(gcCameraMotion, XYZWMovesEachComponentOnItsOwn) {
    gcCamera::gcXYZWMotion c;
    c.m_limits = gcCamera::gcMotionLimits(0.0f, 0.0f, 10.0f);
    c.m_target = mVec4(1.0f, -1.0f, 0.0f, 2.0f);
    // The velocity becomes (10, -10, 0, 10), about 17.3 long, although the limit is 10. The step
    // applies the limit to each component, while the clamp, tested next, applies it to the length.
    c.Update(kStep, kInvStep, false);
    // Each non-zero component at the full 10 units/s for 0.05 s.
    EXPECT_FLOAT_EQ(c.m_current.x, 0.5f);
    EXPECT_FLOAT_EQ(c.m_current.y, -0.5f);
    EXPECT_EQ(c.m_current.z, 0.0f);
    EXPECT_FLOAT_EQ(c.m_current.w, 0.5f);
    EXPECT_FLOAT_EQ(c.m_velocity.x, 10.0f);
    EXPECT_FLOAT_EQ(c.m_velocity.y, -10.0f);
    EXPECT_EQ(c.m_velocity.z, 0.0f);
}

TEST(gcCameraMotion, VectorVelocityClampKeepsItsDirection) {
    gcCamera::gcXYZWMotion c;
    c.m_limits = gcCamera::gcMotionLimits(0.0f, 0.0f, 10.0f);
    // The length is 50, so a limit of 10 scales both components by 0.2.
    c.m_velocity = mVec4(30.0f, 40.0f, 0.0f, 0.0f);
    c.Update(0.0f, 0.0f, true);  // no time passes: only the clamp acts
    EXPECT_FLOAT_EQ(c.m_velocity.x, 6.0f);
    EXPECT_FLOAT_EQ(c.m_velocity.y, 8.0f);

    gcCamera::gcXYZMotion v;
    v.m_limits = gcCamera::gcMotionLimits(0.0f, 0.0f, 10.0f);
    // The target lies across the velocity, so the checks also show that the clamp does not turn
    // the velocity toward the target.
    v.m_target = mVec3(1.0f, 0.0f, 0.0f);
    v.m_velocity = mVec3(0.0f, -30.0f, 40.0f);
    v.Update(0.0f, 0.0f, true);
    EXPECT_FLOAT_EQ(v.m_velocity.y, -6.0f);
    EXPECT_FLOAT_EQ(v.m_velocity.z, 8.0f);
    v.m_velocity = mVec3(0.0f, 3.0f, 4.0f);  // already slow enough
    v.Update(0.0f, 0.0f, true);
    EXPECT_EQ(v.m_velocity, mVec3(0.0f, 3.0f, 4.0f));
}

TEST(gcCameraMotion, HeadingTurnsTheShortWayThrough180) {
    gcCamera::gcHPRMotion r;
    // With ramp times of 0 full speed is reached at once, so a step is 100 * 0.05 = 5 degrees. The
    // short way from 170 to -170 is 20 degrees, hence four steps, and the heading wraps after 180.
    r.m_limits = gcCamera::gcMotionLimits(0.0f, 0.0f, 100.0f);
    r.m_current = mVec3(170.0f, 0.0f, 0.0f);
    r.m_target = mVec3(-170.0f, 0.0f, 0.0f);
    const float expected[] = {175.0f, 180.0f, -175.0f, -170.0f};
    for (float h : expected) {
        r.Update(kStep, kInvStep, true);
        EXPECT_FLOAT_EQ(r.m_current.x, h);
    }
    EXPECT_EQ(r.m_current.y, 0.0f);
    EXPECT_EQ(r.m_current.z, 0.0f);
}

TEST(gcCameraMotion, AnglesLandingOnMinus180AreCalled180) {
    gcCamera::gcHPRMotion r;
    // A step is 40 * 0.05 = 2 degrees, which takes -178 to exactly -180. Storing that as 180 gives
    // each direction one value, in the range above -180 up to 180.
    r.m_limits = gcCamera::gcMotionLimits(0.0f, 0.0f, 40.0f);
    r.m_current = mVec3(-178.0f, 0.0f, -178.0f);
    r.m_target = mVec3(178.0f, 0.0f, 178.0f);
    r.Update(kStep, kInvStep, true);  // 2 degrees the short way
    EXPECT_EQ(r.m_current.x, 180.0f);
    EXPECT_EQ(r.m_current.z, 180.0f);
    r.Update(kStep, kInvStep, true);
    EXPECT_FLOAT_EQ(r.m_current.x, 178.0f);
}

TEST(gcCameraMotion, PitchIsHeldWithinTheCameraLimits) {
    gcCamera::gcHPRMotion r;
    r.m_limits = gcCamera::gcMotionLimits(0.0f, 0.0f, 1000.0f);
    r.m_current = mVec3(0.0f, 80.0f, 0.0f);
    r.m_target = mVec3(0.0f, 120.0f, 0.0f);
    // The pitch limits are static members of gcCamera that this test does not set, so it relies on
    // them being -89.9 and 89.9. At 50 degrees a step, five steps are more than enough.
    for (int i = 0; i < 5; ++i) r.Update(kStep, kInvStep, true);
    // Update writes the limited pitch back into the target, so the motion can come to rest on it.
    EXPECT_FLOAT_EQ(r.m_target.y, 89.9f);
    EXPECT_FLOAT_EQ(r.m_current.y, 89.9f);

    r.m_target.y = -120.0f;
    for (int i = 0; i < 10; ++i) r.Update(kStep, kInvStep, true);
    EXPECT_FLOAT_EQ(r.m_current.y, -89.9f);

    // A current pitch put outside by its owner comes back even on a motion that does not move.
    gcCamera::gcHPRMotion still;
    still.m_limits.m_fMaxSpeed = 0.0f;
    still.m_current = mVec3(10.0f, 95.0f, 0.0f);
    still.m_target = still.m_current;
    still.Update(kStep, kInvStep, false);
    EXPECT_FLOAT_EQ(still.m_current.y, 89.9f);
    EXPECT_EQ(still.m_current.x, 10.0f);
}

TEST(gcCameraMotion, VelocityPointingStraightAtTheTargetStillGetsThere) {
    gcCamera::gcXYZMotion v;
    v.m_limits = gcCamera::gcMotionLimits(0.0f, 0.0f, 100.0f);
    v.m_target = mVec3(10.0f, 0.0f, 0.0f);
    // The velocity has no part across the line to the target. That leftover has zero length and so
    // no direction of its own, a case that must not upset the step.
    v.m_velocity = mVec3(1.0f, 0.0f, 0.0f);
    // Full speed at once: 5 units a step, then stop on the target.
    v.Update(kStep, kInvStep, true);
    EXPECT_EQ(v.m_current, mVec3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(v.m_velocity, mVec3(100.0f, 0.0f, 0.0f));
    v.Update(kStep, kInvStep, true);
    EXPECT_EQ(v.m_current, mVec3(10.0f, 0.0f, 0.0f));
    v.Update(kStep, kInvStep, true);
    EXPECT_EQ(v.m_current, mVec3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(v.m_velocity, mVec3(0.0f));
}

TEST(gcCameraMotion, SidewaysVelocityIsBrakedWhileTheValueClosesIn) {
    // Limits (1, 1, 10), one 0.1 s step. Along the way: from rest, 10 units/s^2 gives
    // 0.05 and 1. Sideways: 5 units/s braked at 10 units/s^2 gives 0.45 and 4.
    gcCamera::gcXYZMotion v;
    v.m_limits = gcCamera::gcMotionLimits(1.0f, 1.0f, 10.0f);
    v.m_target = mVec3(10.0f, 0.0f, 0.0f);
    v.m_velocity = mVec3(0.0f, 5.0f, 0.0f);
    v.Update(0.1f, 10.0f, true);
    EXPECT_NEAR(v.m_current.x, 0.05f, 1e-5f);
    EXPECT_NEAR(v.m_current.y, 0.45f, 1e-5f);
    EXPECT_NEAR(v.m_current.z, 0.0f, 1e-6f);
    EXPECT_NEAR(v.m_velocity.x, 1.0f, 1e-4f);
    EXPECT_NEAR(v.m_velocity.y, 4.0f, 1e-4f);
    EXPECT_NEAR(v.m_velocity.z, 0.0f, 1e-6f);
}

TEST(gcCameraMotion, XYZWithinToleranceAtRestSnapsOntoTheTarget) {
    gcCamera::gcXYZMotion v;
    v.m_current = mVec3(1.0f, 2.0f, 3.0f);
    v.m_target = mVec3(1.000005f, 2.0f, 3.0f);
    // Both the distance and the speed are about 0.000005, small enough for the snap to set the
    // position and clear the velocity together.
    v.m_velocity = mVec3(0.0f, 0.000005f, 0.0f);
    v.Update(kStep, kInvStep, false);
    EXPECT_EQ(v.m_current, v.m_target);
    EXPECT_EQ(v.m_velocity, mVec3(0.0f));
    // With no speed allowed it is left alone, tolerance or not.
    v.m_current = mVec3(1.0f, 2.0f, 3.0f);
    v.m_limits.m_fMaxSpeed = 0.0f;
    // The target is still the one set above, so the distance is again within tolerance. The hold
    // at speed 0 has to win over the snap.
    v.Update(kStep, kInvStep, false);
    EXPECT_EQ(v.m_current, mVec3(1.0f, 2.0f, 3.0f));
}

TEST(gcCameraMotion, XYZReachesATargetAcrossALongChaseWithoutNaN) {
    gcCamera::gcXYZMotion v;
    v.m_limits = gcCamera::gcMotionLimits(0.3f, 0.4f, 6.0f);
    v.m_current = mVec3(-3.0f, 2.0f, 1.0f);
    v.m_velocity = mVec3(4.0f, -1.0f, 2.0f);
    v.m_target = mVec3(5.0f, 5.0f, -2.0f);
    // The target is about 9 units away at 6 units/s, so 10 s leaves ample time to turn and brake.
    // A NaN on the way would persist and fail the equality checks.
    for (int i = 0; i < 200; ++i) v.Update(kStep, kInvStep, true);
    EXPECT_EQ(v.m_current, mVec3(5.0f, 5.0f, -2.0f));
    EXPECT_EQ(v.m_velocity, mVec3(0.0f));
}

// Every float at full precision, in the order of the fields.
TEST(gcCameraMotion, StreamFormsCarryEveryFieldInOrderAndReadBack) {
    // The four records hold 6 + 12 + 15 + 12 = 45 floats, 180 bytes, so they also fit one after
    // another in the second half of the test.
    unsigned char buffer[256] = {};
    const gcCamera::gcMotionLimits limits(0.25f, 0.5f, 7.0f);

    gcCamera::gcScalarMotion s;
    s.m_fCurrent = 1.5f;
    s.m_fTarget = -2.0f;
    s.m_fVelocity = 0.125f;
    s.m_limits = limits;
    gcCamera::gcXYZMotion v;
    v.m_current = mVec3(1, 2, 3);
    v.m_target = mVec3(4, 5, 6);
    v.m_velocity = mVec3(7, 8, 9);
    v.m_limits = limits;
    gcCamera::gcXYZWMotion c;
    c.m_current = mVec4(1, 2, 3, 4);
    c.m_target = mVec4(5, 6, 7, 8);
    c.m_velocity = mVec4(9, 10, 11, 12);
    c.m_limits = limits;
    gcCamera::gcHPRMotion r;
    r.m_current = mVec3(-170, 45, 3);
    r.m_target = mVec3(10, -20, 30);
    r.m_velocity = mVec3(0.5f, 0, -1);
    r.m_limits = limits;

    const std::vector<float> expected[] = {
        {1.5f, -2.0f, 0.125f, 0.25f, 0.5f, 7.0f},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 0.25f, 0.5f, 7.0f},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0.25f, 0.5f, 7.0f},
        {-170, 45, 3, 10, -20, 30, 0.5f, 0, -1, 0.25f, 0.5f, 7.0f},
    };
    for (int kind = 0; kind < 4; ++kind) {
        cOutStream out(buffer, sizeof buffer, false);
        switch (kind) {
            case 0: s.Write(out); break;
            case 1: v.Write(out); break;
            case 2: c.Write(out); break;
            default: r.Write(out); break;
        }
        const std::vector<float>& fields = expected[kind];
        // The offset counts bits, so 32 for each float leaves no room for padding or extra fields.
        // A mismatch ends the test, as the reads below would then be out of step.
        ASSERT_EQ(out.GetCurrentOffset(), 32 * static_cast<int>(fields.size())) << kind;
        cInStream in(buffer, sizeof buffer);
        for (size_t i = 0; i < fields.size(); ++i) {
            float f = 0.0f;
            in.Read(f, false);
            EXPECT_EQ(f, fields[i]) << kind << " field " << i;
        }
    }

    cOutStream out(buffer, sizeof buffer, false);
    s.Write(out);
    v.Write(out);
    c.Write(out);
    r.Write(out);
    cInStream in(buffer, sizeof buffer);
    gcCamera::gcScalarMotion s2;
    gcCamera::gcXYZMotion v2;
    gcCamera::gcXYZWMotion c2;
    gcCamera::gcHPRMotion r2;
    // The records are read in the order they were written, from one stream. If one took too many
    // or too few bits, the values of the next would be shifted.
    s2.Read(in);
    v2.Read(in);
    c2.Read(in);
    r2.Read(in);
    EXPECT_FALSE(in.IsUnderflow());
    EXPECT_EQ(s2.m_fTarget, -2.0f);
    EXPECT_EQ(v2.m_velocity, mVec3(7, 8, 9));
    EXPECT_EQ(c2.m_target, mVec4(5, 6, 7, 8));
    EXPECT_EQ(r2.m_current, mVec3(-170, 45, 3));
    EXPECT_EQ(r2.m_limits.m_fMaxSpeed, 7.0f);
}

}  // namespace cameramotion_test
