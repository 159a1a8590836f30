// Jitter spheres: reversals counted inside the sphere up to the threshold, the
// reset by speed, the grace that clears a count, and the sphere following a body
// that leaves it.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "physics/eJitterSphere.h"

namespace {

const mVec3 kSlow(0.2f, 0.0f, 0.0f);  // neither a reversal by speed nor a reset

mVec3 X(float x) { return mVec3(x, 0.0f, 0.0f); }

// Turns back and forth by 0.02 about the origin: every update but the first is a
// reversal.
void Shake(eJitterSphere* s, int updates) {
    for (int i = 0; i < updates; ++i) s->Update(X(i % 2 == 0 ? 0.01f : -0.01f), kSlow);
}

TEST(eJitterSphere, CountsReversalsInsideUpToTheThreshold) {
    eJitterSphere s(0.1f, 10);
    Shake(&s, 10);  // the first update has nothing to turn back from: 9 reversals
    EXPECT_EQ(s.GetCounter(), 9);
    EXPECT_FALSE(s.IsJittering());
    Shake(&s, 1);
    EXPECT_TRUE(s.IsJittering());
    Shake(&s, 5);
    EXPECT_EQ(s.GetCounter(), 10);
}

TEST(eJitterSphere, CreepingSlowerThanATenthCountsAsReversing) {
    eJitterSphere s(0.1f, 5);
    for (int i = 0; i < 5; ++i) s.Update(X(0.001f * static_cast<float>(i)), mVec3(0.05f, 0.0f, 0.0f));
    EXPECT_TRUE(s.IsJittering());
}

TEST(eJitterSphere, MovingOnFasterThanThreeTenthsClearsTheCountAtOnce) {
    for (const float speed : {0.31f, 0.3f}) {
        SCOPED_TRACE(speed);
        eJitterSphere s(0.1f, 10);
        Shake(&s, 11);  // ends at 0.01 after a step of +0.02
        ASSERT_TRUE(s.IsJittering());
        s.Update(X(0.011f), mVec3(speed, 0.0f, 0.0f));  // onward, inside the sphere
        EXPECT_EQ(s.GetCounter(), speed > 0.3f ? 0 : 10);
    }
}

TEST(eJitterSphere, ThirtyUpdatesWithoutAReversalClearTheCount) {
    eJitterSphere s(0.1f, 10);
    Shake(&s, 11);
    float x = 0.01f;
    for (int i = 0; i < 29; ++i) s.Update(X(x += 0.001f), kSlow);
    EXPECT_EQ(s.GetCounter(), 10);
    EXPECT_EQ(s.GetGrace(), 1);
    s.Update(X(x += 0.001f), kSlow);
    EXPECT_EQ(s.GetCounter(), 0);
    // A reversal gives the full grace back.
    s.Update(X(x - 0.001f), kSlow);
    EXPECT_EQ(s.GetGrace(), eJitterSphere::kGrace);
}

TEST(eJitterSphere, LeavingTheSphereClearsTheCountAndDrawsItAfterTheBody) {
    eJitterSphere s(0.1f, 10);
    Shake(&s, 11);
    const mVec3 before = s.GetSphere().GetCenter();
    const mVec3 p(1.0f, 0.5f, 0.0f);
    s.Update(p, kSlow);
    EXPECT_EQ(s.GetCounter(), 0);
    const mVec3 c = s.GetSphere().GetCenter();
    EXPECT_NEAR(c.Distance(p), 0.08f, 1e-6f);
    // On the line back toward where the centre was.
    mVec3 back = before - p, now = c - p;
    back.Normalize();
    now.Normalize();
    EXPECT_NEAR(back.Dot(now), 1.0f, 1e-6f);
}

TEST(eJitterSphere, InsideTheCentreMovesATwentiethOfTheWay) {
    eJitterSphere s(0.1f, 10);
    s.Update(X(0.05f), kSlow);
    EXPECT_NEAR(s.GetSphere().GetCenter().x, 0.0025f, 1e-7f);
}

TEST(eJitterSphere, ResetAndRelax) {
    eJitterSphere s(0.1f, 10);
    Shake(&s, 8);  // 7 reversals
    s.Relax(3);
    EXPECT_EQ(s.GetCounter(), 4);
    s.Relax(9);
    EXPECT_EQ(s.GetCounter(), 0);
    Shake(&s, 4);
    s.Reset();
    EXPECT_EQ(s.GetCounter(), 0);
    EXPECT_EQ(s.GetGrace(), eJitterSphere::kGrace);
}

// A body's two spheres updated together count and move as each updated alone: alike
// spheres (one radius, one past) share the move, others each work their own out.
TEST(eJitterSphere, BothSpheresOfABodyEndAsIfEachWereUpdatedAlone) {
    struct Case {
        const char* name;
        float firstRadius, secondRadius;
        bool secondHasOtherPast;
    } cases[] = {
        {"alike", 0.1f, 0.1f, false},
        {"other radius", 0.1f, 0.2f, false},
        {"other past", 0.1f, 0.1f, true},
    };
    // Shaking inside, creeping, leaving, running and shaking again.
    std::vector<std::pair<mVec3, float>> path;
    for (int i = 0; i < 12; ++i) path.push_back({X(i % 2 == 0 ? 0.01f : -0.01f), 0.2f});
    for (int i = 0; i < 6; ++i) path.push_back({X(0.02f + 0.001f * static_cast<float>(i)), 0.05f});
    path.push_back({mVec3(0.5f, 0.25f, -0.125f), 0.2f});
    for (int i = 0; i < 5; ++i) path.push_back({mVec3(0.5f + 0.2f * static_cast<float>(i), 0.25f, 0.0f), 0.5f});
    for (int i = 0; i < 40; ++i) path.push_back({X(1.3f + (i % 2 == 0 ? 0.01f : -0.01f)), 0.2f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eJitterSphere first(c.firstRadius, 10), second(c.secondRadius, 5);
        eJitterSphere firstAlone(c.firstRadius, 10), secondAlone(c.secondRadius, 5);
        if (c.secondHasOtherPast) {
            second.UpdateAtSpeed(X(0.05f), 0.2f);
            secondAlone.UpdateAtSpeed(X(0.05f), 0.2f);
        }
        for (const auto& [position, speed] : path) {
            eJitterSphere::UpdateBoth(first, second, position, speed);
            firstAlone.UpdateAtSpeed(position, speed);
            secondAlone.UpdateAtSpeed(position, speed);
            for (const auto& [both, alone] : {std::pair{&first, &firstAlone}, std::pair{&second, &secondAlone}}) {
                ASSERT_EQ(both->GetCounter(), alone->GetCounter());
                ASSERT_EQ(both->GetGrace(), alone->GetGrace());
                const mSphere& a = both->GetSphere();
                const mSphere& b = alone->GetSphere();
                ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0);
            }
        }
        // The path reached both counts' thresholds on the way.
        EXPECT_TRUE(first.IsJittering());
        EXPECT_TRUE(second.IsJittering());
    }
}

}  // namespace
