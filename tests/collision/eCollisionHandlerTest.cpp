// The sweep handlers shapes hand out, and capsules split into rows of spheres.
#include "collision/eCollisionHandler.h"

#include <gtest/gtest.h>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eSphereShape.h"
#include "collision/eSweptVolumeCollisionHandler.h"
#include "tests/math/MathTestHelpers.h"

using mathtest::ExpectVec;

namespace {

// Checks the swept volume a shape returns for a moving query, and the row of spheres that stands
// in for a capsule. The first test calls ConfigureMultiSpheres directly. The others go through
// GetCollisionHandler, where the sweep's start places the volume, the basis turns it and the last
// argument is taken off the radius. A shrink larger than the radius must give null. The returned
// pointer is cast statically, so every such test depends on knowing which handler its shape gives
// out.
constexpr float kHandlerTol = 1e-5f;

// A sweep of 4 units along world +X. The end is computed from the other three fields, so it has to
// be set last: a start of (1, 2, 3) ends at (5, 2, 3).
mCollideInfo SweepFrom(const mVec3& start) {
    mCollideInfo s;
    s.start = start;
    s.dir.Set(1.0f, 0.0f, 0.0f);
    s.length = 4.0f;
    s.end.AddScaled(start, s.dir, s.length);
    return s;
}

// Local Z along world +X.
const mBasis kLyingAlongX(mVec3(0.0f, 0.0f, -1.0f), mVec3(0.0f, 1.0f, 0.0f), mVec3(1.0f, 0.0f, 0.0f));

// The expected count is (length + 2 * radius) / (1.2 * radius), truncated and held between 2 and
// 4. Radius 0 would divide by zero, so those rows expect 4 for a real segment and 2 for a point.
// In the last row the quotient is near 8e35, beyond any int, so it has to be capped before it is
// converted.
TEST(eCollisionHandlerSplit, CapsulesSplitIntoTwoToFourSpheres) {
    const struct {
        const char* name;
        float length, radius;
        int count;
    } cases[] = {
        {"length 0", 0.0f, 1.0f, 2},
        {"(1.2 + 2) / 1.2 = 2.7", 1.2f, 1.0f, 2},
        {"(2.5 + 2) / 1.2 = 3.75", 2.5f, 1.0f, 3},
        {"(10 + 2) / 1.2 = 10, capped", 10.0f, 1.0f, 4},
        {"radius 0", 4.0f, 0.0f, 4},
        {"radius 0, length 0", 0.0f, 0.0f, 2},
        {"long and thin", 1e18f, 1e-18f, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const mCapsule capsule(mVec3(1.0f, 2.0f, 3.0f), mVec3(1.0f, 2.0f, 3.0f + c.length), c.radius);
        mSphere spheres[4];
        // Fills every slot with a marker radius of -9, so the last loop can tell that slots past
        // the count were left alone.
        for (mSphere& s : spheres) s.Set(mVec3(-9.0f, -9.0f, -9.0f), -9.0f);
        int count = -1;
        eCollisionHandler::ConfigureMultiSpheres(capsule, &count, spheres, 4);
        // Must stop the test on a mismatch: the loops below index by count and divide by count -
        // 1, which is safe only from 2 up.
        ASSERT_EQ(count, c.count);
        // Evenly from one end to the other.
        for (int i = 0; i < count; ++i) {
            // For length 2.5 and three spheres this gives 0, 1.25 and 2.5, so both end caps keep a
            // sphere.
            const float along = c.length * static_cast<float>(i) / static_cast<float>(count - 1);
            // Near 1e18 neighbouring floats lie about 7e10 apart, so the usual tolerance would be
            // meaningless there.
            ExpectVec(spheres[i].GetCenter(), 1.0f, 2.0f, 3.0f + along, c.length > 1e6f ? 1e12f : kHandlerTol);
            EXPECT_EQ(spheres[i].radius, c.radius);
        }
        for (int i = count; i < 4; ++i) EXPECT_EQ(spheres[i].radius, -9.0f) << "written past the count";
    }
}

// The cases take the fresh shape's radius as 1. Shrinking by exactly 1 still yields a handler,
// with radius 0; only a result below zero is refused.
TEST(eCollisionHandlerShapes, SphereHandlerShrinksTheSphereOrRefuses) {
    eSphereShape sphere(nullptr);
    const mCollideInfo sweep = SweepFrom(mVec3(1.0f, 2.0f, 3.0f));
    const struct {
        float shrink;
        bool handed;
        float radius;
    } cases[] = {{0.25f, true, 0.75f}, {1.0f, true, 0.0f}, {1.5f, false, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shrink);
        auto* handler =
            static_cast<eSweptSphereCollisionHandler*>(sphere.GetCollisionHandler(sweep, mBasis::Identity(), c.shrink));
        ASSERT_EQ(handler != nullptr, c.handed);
        if (!handler) continue;
        ExpectVec(handler->GetSphere().GetCenter(), 1.0f, 2.0f, 3.0f, 0.0f);
        EXPECT_EQ(handler->GetSphere().radius, c.radius);
    }
}

// The smallest half extent, 1, sets the sphere: 1 - 0.25 = 0.75, and a shrink of 1.5 is refused.
// Turning the box does not change it.
TEST(eCollisionHandlerShapes, BoxHandsOutTheSphereOfItsContainedRadius) {
    eBoxShape box(nullptr);
    box.SetHalfExtents(mVec3(3.0f, 1.0f, 2.0f));
    box.FinishShape(true, 1.0f);
    auto* handler = static_cast<eSweptSphereCollisionHandler*>(
        box.GetCollisionHandler(SweepFrom(mVec3(0.0f, 5.0f, 0.0f)), kLyingAlongX, 0.25f));
    ASSERT_NE(handler, nullptr);
    ExpectVec(handler->GetSphere().GetCenter(), 0.0f, 5.0f, 0.0f, 0.0f);
    EXPECT_EQ(handler->GetSphere().radius, 0.75f);
    EXPECT_EQ(box.GetCollisionHandler(SweepFrom(mVec3(0.0f, 5.0f, 0.0f)), kLyingAlongX, 1.5f), nullptr);
}

// The basis carries local Z onto world X, so a half length of 2 puts the ends at x = -2 and 2
// around the start. The shrink reduces the radius only; the segment stays 4 long.
TEST(eCollisionHandlerShapes, CapsuleHandsOutTheMultiSphereHandlerAlongTheBasis) {
    eCapsuleShape capsule(nullptr);
    capsule.SetRadius(1.0f);
    capsule.SetHalfLength(2.0f);
    auto* handler = static_cast<eSweptMultiSphereCollisionHandler*>(
        capsule.GetCollisionHandler(SweepFrom(mVec3(0.0f, 0.0f, 5.0f)), kLyingAlongX, 0.5f));
    ASSERT_NE(handler, nullptr);
    ExpectVec(handler->GetCapsule().A, -2.0f, 0.0f, 5.0f, kHandlerTol);
    ExpectVec(handler->GetCapsule().B, 2.0f, 0.0f, 5.0f, kHandlerTol);
    EXPECT_EQ(handler->GetCapsule().radius, 0.5f);
    // (4 + 1) / 0.6 = 8.3: four spheres, 4/3 apart.
    ASSERT_EQ(handler->GetNumSpheres(), 4);
    const float xs[] = {-2.0f, -2.0f / 3.0f, 2.0f / 3.0f, 2.0f};
    for (int i = 0; i < 4; ++i) {
        ExpectVec(handler->GetSphere(i).GetCenter(), xs[i], 0.0f, 5.0f, kHandlerTol);
        EXPECT_EQ(handler->GetSphere(i).radius, 0.5f);
    }
    EXPECT_EQ(capsule.GetCollisionHandler(SweepFrom(mVec3(0.0f, 0.0f, 5.0f)), kLyingAlongX, 1.01f), nullptr);
}

TEST(eCollisionHandlerShapes, CapsuleShrunkToNothingStillSplits) {
    eCapsuleShape capsule(nullptr);
    capsule.SetRadius(1.0f);
    capsule.SetHalfLength(2.0f);
    // Shrunk by its whole radius: a segment of radius 0, split without dividing by it.
    auto* handler = static_cast<eSweptMultiSphereCollisionHandler*>(
        capsule.GetCollisionHandler(SweepFrom(mVec3(0.0f, 0.0f, 0.0f)), mBasis::Identity(), 1.0f));
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->GetCapsule().radius, 0.0f);
    EXPECT_EQ(handler->GetNumSpheres(), 4);

    // With no length either, both ends coincide, yet the minimum of two spheres still holds.
    capsule.SetHalfLength(0.0f);
    handler = static_cast<eSweptMultiSphereCollisionHandler*>(
        capsule.GetCollisionHandler(SweepFrom(mVec3(0.0f, 0.0f, 0.0f)), mBasis::Identity(), 0.0f));
    ASSERT_NE(handler, nullptr);
    ASSERT_EQ(handler->GetNumSpheres(), 2);
    EXPECT_EQ(handler->GetSphere(0).GetCenter(), handler->GetSphere(1).GetCenter());
}

}  // namespace
