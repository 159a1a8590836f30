// Scalar math: rounding, signs, min/max ties and NaNs, the degree conversions and
// clamped inverse trigonometry, heading differences, the quadratic solvers and the
// random fractions.
#include <gtest/gtest.h>

#include <fenv.h>

#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/cRandom.h"
#include "core/cTimeValue.h"
#include "math/mMath.h"
#include "tests/math/MathTestHelpers.h"

namespace {

using mathtest::Bits;

// Comparing a NaN raises the invalid-operation flag, which the test main traps.
class InvalidTrapMasked {
public:
    // The member initialiser runs before the body, so m_traps records the traps as they stood
    // before invalid-operation is switched off.
    InvalidTrapMasked() : m_traps(fegetexcept()) { fedisableexcept(FE_INVALID); }
    ~InvalidTrapMasked() {
        // Comparisons made inside the scope leave the invalid flag raised. It is cleared before
        // the traps return, so that a stale flag cannot fire once unmasked.
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(m_traps);
    }

private:
    int m_traps;
};

// Being quiet, it can be copied and passed without raising anything, but an ordered comparison
// with it raises invalid. Tests that feed it to a comparing function therefore hold an
// InvalidTrapMasked first.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(mMath, AngleFactorsAreTheSinglePrecisionConstants) {
    EXPECT_EQ(Bits(kDegToRad), 0x3C8EFA35u);
    EXPECT_EQ(Bits(kRadToDeg), 0x42652EE1u);
}

// The pairs at 2.5 and -2.5 tell this rule from its neighbours: rounding halves to even would give
// 2 and -2, and adding 0.5 then flooring would give -2 for the negative one.
TEST(mRound, HalvesGoAwayFromZero) {
    const struct {
        float x;
        int expected;
    } cases[] = {
        {0.5f, 1}, {-0.5f, -1}, {-0.49f, 0}, {0.49f, 0}, {2.5f, 3}, {-2.5f, -3},
        {1.5f, 2}, {-1.5f, -2}, {0.0f, 0}, {-0.0f, 0}, {7.2f, 7}, {-7.8f, -8},
    };
    for (const auto& c : cases) EXPECT_EQ(mRound(c.x), c.expected) << c.x;
}

// Values below 1 separate floor from truncation: 0.3 lies between 0.25 and 0.5, so its logarithm
// of about -1.74 must give -2, not -1. At the large end, 1e30 lies between 2^99 (about 6.3e29) and
// 2^100 (about 1.27e30).
TEST(mLog2, TheFloorOfTheBaseTwoLogarithmFromTheExponent) {
    const struct {
        float x;
        int log;
    } cases[] = {{1.0f, 0}, {1.9f, 0}, {2.0f, 1}, {3.99f, 1}, {4.0f, 2}, {0.5f, -1}, {0.3f, -2}, {512.0f, 9},
                 {1e30f, 99}};
    for (const auto& c : cases) EXPECT_EQ(mLog2(c.x), c.log) << c.x;
}

// There is no zero result, so callers can multiply by the sign without losing a magnitude.
TEST(mSign, ZeroOfEitherSignIsPositive) {
    EXPECT_EQ(mSign(0.0f), 1.0f);
    EXPECT_EQ(mSign(-0.0f), 1.0f);
    EXPECT_EQ(mSign(1e-30f), 1.0f);
    EXPECT_EQ(mSign(-1e-30f), -1.0f);
    EXPECT_EQ(mSign(-5.0f), -1.0f);
}

// Zeros of opposite sign compare equal but can be told apart, which shows which
// argument a tie returned.
TEST(mMinMax, TiesReturnTheSecondArgument) {
    EXPECT_TRUE(std::signbit(mMin(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(mMin(-0.0f, 0.0f)));
    EXPECT_TRUE(std::signbit(mMax(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(mMax(-0.0f, 0.0f)));
    EXPECT_EQ(mMin<float>(2, 2), 2.0f);
    EXPECT_EQ(mMax<float>(2, 2), 2.0f);
}

TEST(mMinMax, OrderValues) {
    EXPECT_EQ(mMin(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(mMin(2.0f, 1.0f), 1.0f);
    EXPECT_EQ(mMax(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(mMax(2.0f, -1.0f), 2.0f);
    EXPECT_EQ(mMin(-3, 4), -3);
    EXPECT_EQ(static_cast<int>(mMin(cTimeValue(600), cTimeValue(-20))), -20);
    EXPECT_EQ(static_cast<int>(mMin(cTimeValue(10), cTimeValue(30))), 10);
}

// An ordered comparison with a NaN is false, so the choice falls to the second argument just as it
// does for a tie. Argument order thus decides whether a NaN is dropped or carried on.
TEST(mMinMax, NaNFirstArgumentReturnsTheSecond) {
    InvalidTrapMasked masked;
    EXPECT_EQ(mMin(kNaN, 3.0f), 3.0f);
    EXPECT_EQ(mMax(kNaN, 3.0f), 3.0f);
    EXPECT_TRUE(std::isnan(mMin(3.0f, kNaN)));
    EXPECT_TRUE(std::isnan(mMax(3.0f, kNaN)));
}

TEST(mClamp, BoundsAreReturnedAtTheEnds) {
    // -0 equals lo = +0, so getting +0 back shows lo itself was returned.
    EXPECT_FALSE(std::signbit(mClamp(-0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(mClamp(1.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(mClamp(-4.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(mClamp(4.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(mClamp(0.25f, 0.0f, 1.0f), 0.25f);
    EXPECT_EQ(mClamp(5, 0, 3), 3);
    EXPECT_EQ(mClamp(-5, 0, 3), 0);
    EXPECT_EQ(mClamp(2, 0, 3), 2);
}

// Neither bound test holds for a NaN, so it comes back unchanged. Clamping is no way to get rid of
// one.
TEST(mClamp, NaNPassesThrough) {
    InvalidTrapMasked masked;
    EXPECT_TRUE(std::isnan(mClamp(kNaN, 0.0f, 1.0f)));
}

TEST(mMath, Interpolation) {
    EXPECT_EQ(mLerp(0.25f, 4.0f, 8.0f), 5.0f);
    EXPECT_EQ(mLerp(2.0f, 4.0f, 8.0f), 12.0f);  // not clamped
    // The inverse of the first case: (5 - 4) / (8 - 4) = 0.25.
    EXPECT_EQ(mInverseLerp(5.0f, 4.0f, 8.0f), 0.25f);
    EXPECT_EQ(mSmoothLerp(0.5f, 0.0f, 10.0f), 5.0f);
    EXPECT_EQ(mSmoothLerp(0.25f, 0.0f, 32.0f), 5.0f);  // 0.0625 * 2.5 * 32
    // The tolerance is inclusive: a difference of exactly 0.25 still counts as equal.
    EXPECT_TRUE(mApproxEqual(1.0f, 1.25f, 0.25f));
    EXPECT_FALSE(mApproxEqual(1.0f, 1.25f, 0.2f));
    EXPECT_TRUE(mApproxZero(-0.1f, 0.1f));
}

TEST(mMath, DoublePrecisionHelpers) {
    // The remainder takes the sign of the dividend: -7 = -2 * 3 - 1. For a result that stays
    // inside a range, mWrap is the one to use.
    EXPECT_EQ(mMod(-7.0f, 3.0f), -1.0f);
    EXPECT_EQ(mMod(7.0f, -3.0f), 1.0f);
    EXPECT_EQ(mPow(2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(mFloor(-1.5f), -2.0f);
    EXPECT_EQ(mCeil(-1.5f), -1.0f);
    EXPECT_EQ(mSquare(-3.0f), 9.0f);
    EXPECT_EQ(mSqrt(16.0f), 4.0f);
    EXPECT_EQ(mAbs(-2.5f), 2.5f);
    EXPECT_EQ(mAbs(-3), 3);
}

TEST(mMath, TrigonometryInDegrees) {
    EXPECT_NEAR(mSin(30.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(mCos(60.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(mTan(45.0f), 1.0f, 1e-6f);
    float s, c;
    mSinCos(90.0f, &s, &c);
    EXPECT_EQ(s, 1.0f);
    // The cosine gets a tolerance because a quarter turn in radians has no exact float value.
    EXPECT_NEAR(c, 0.0f, 1e-7f);
    mSinCos(-30.0f, &s, &c);
    EXPECT_NEAR(s, -0.5f, 1e-6f);
    EXPECT_NEAR(c, 0.8660254f, 1e-6f);
    EXPECT_FLOAT_EQ(mATan(1.0f), 45.0f);
    EXPECT_FLOAT_EQ(mATan2(1.0f, 0.0f), 90.0f);
    EXPECT_FLOAT_EQ(mATan2(-1.0f, -1.0f), -135.0f);
    EXPECT_FLOAT_EQ(mATanRad(1.0f), 0.78539816f);
    EXPECT_FLOAT_EQ(mATan2Rad(1.0f, 0.0f), 1.5707963f);
    EXPECT_FLOAT_EQ(mRadToDeg(3.14159265f), 180.0f);
}

TEST(mMath, InverseTrigonometryIsClampedAndExactAtTheEnds) {
    // Straight back reads 180 whatever the sign of the zero.
    EXPECT_EQ(mATan2(0.0f, -1.0f), 180.0f);
    // The standard atan2 gives minus pi for a y of -0 with a negative x, which would flip the
    // heading to -180.
    EXPECT_EQ(mATan2(-0.0f, -1.0f), 180.0f);
    EXPECT_EQ(mATan2(-0.0f, -5.0f), 180.0f);
    EXPECT_EQ(mATan2Rad(-0.0f, -1.0f), std::numbers::pi_v<float>);
    EXPECT_EQ(mATan2Rad(0.0f, -1.0f), std::numbers::pi_v<float>);
    // Rounding can push a sine just past 1, where the standard asin returns a NaN and raises
    // invalid. Clamping the input gives the exact end value instead.
    EXPECT_EQ(mASin(1.0001f), 90.0f);
    EXPECT_EQ(mASin(1.0f), 90.0f);
    EXPECT_EQ(mASin(-7.0f), -90.0f);
    EXPECT_EQ(mACos(-3.0f), 180.0f);
    EXPECT_EQ(mACos(1.5f), 0.0f);
    EXPECT_FLOAT_EQ(mASin(0.5f), 30.0f);
    EXPECT_FLOAT_EQ(mACos(0.5f), 60.0f);
}

// Values already in range, both ends included, stay as they are, while 540 folds onto the lower
// end. So 180 and 540 name one direction but come back with opposite signs.
TEST(mWrap, FoldsIntoTheRange) {
    const struct {
        float x, expected;
    } cases[] = {
        {0.0f, 0.0f},     {180.0f, 180.0f}, {-180.0f, -180.0f}, {200.0f, -160.0f},
        {-200.0f, 160.0f}, {725.0f, 5.0f},  {-725.0f, -5.0f},   {540.0f, -180.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(mWrap(c.x, -180.0f, 180.0f), c.expected) << c.x;
    EXPECT_EQ(mWrap(12.5f, 0.0f, 10.0f), 2.5f);
    EXPECT_EQ(mWrap(-2.5f, 0.0f, 10.0f), 7.5f);
}

// The result is b - a folded into a half turn either way: from 170 to -170 is -340, plus 360 gives
// 20. An exact half turn keeps the sign of the plain difference, as 0 to 180 and 0 to -180 show.
TEST(mDeltaHeading, TakesTheShorterTurn) {
    const struct {
        float a, b, expected;
    } cases[] = {
        {170.0f, -170.0f, 20.0f}, {-170.0f, 170.0f, -20.0f}, {0.0f, 90.0f, 90.0f},
        {90.0f, 0.0f, -90.0f},    {0.0f, 180.0f, 180.0f},    {0.0f, -180.0f, -180.0f},
        {-90.0f, 100.0f, -170.0f}, {10.0f, 370.0f, 0.0f},    {0.0f, 540.0f, -180.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(mDeltaHeading(c.a, c.b), c.expected) << c.a << " -> " << c.b;
}

// A difference longer than half the range goes the other way: in 0 to 10, from 2 to 9 is 7, more
// than 5, so 7 - 10 = -3.
TEST(mWrapDelta, TakesTheShorterWayRoundAnyRange) {
    const struct {
        float from, to, lo, hi, expected;
    } cases[] = {
        {350.0f, 10.0f, 0.0f, 360.0f, 20.0f},   {10.0f, 350.0f, 0.0f, 360.0f, -20.0f},
        {0.0f, 180.0f, 0.0f, 360.0f, 180.0f},   {0.25f, 0.75f, 0.0f, 1.0f, 0.5f},
        {0.9f, 1.3f, 0.0f, 1.0f, 0.4f},         {2.0f, 9.0f, 0.0f, 10.0f, -3.0f},
        {9.0f, 2.0f, 0.0f, 10.0f, 3.0f},        {5.0f, 5.0f, 0.0f, 10.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(mWrapDelta(c.from, c.to, c.lo, c.hi), c.expected, 1e-5f) << c.from << " -> " << c.to;
}

// The root with the added square root comes first, and dividing by a negative 2a reverses the
// order: for -1, 0, 4 it is 4 / -2 = -2, then 2. A single root fills both outputs.
TEST(mSolveQuadratic, RootsAndTheirCount) {
    const struct {
        float a, b, c;
        int count;
        float r0, r1;
    } cases[] = {
        {0.0f, 0.0f, 5.0f, 0, 0.0f, 0.0f},   // no equation left
        {1e-6f, 2.0f, -4.0f, 1, 2.0f, 2.0f},  // tiny a: linear
        {0.0f, 2.0f, -4.0f, 1, 2.0f, 2.0f},
        {1.0f, -3.0f, 2.0f, 2, 2.0f, 1.0f},   // a > 0: larger root first
        {-1.0f, 0.0f, 4.0f, 2, -2.0f, 2.0f},  // a < 0: smaller root first
        {1.0f, -2.0f, 1.0f, 1, 1.0f, 1.0f},   // (x - 1)^2: one double root
        {1.0f, 0.0f, 1.0f, 0, 0.0f, 0.0f},   // complex roots
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.c);
        // The 99s prove that both outputs are written even when there is no root, where they must
        // read 0.
        float r0 = 99.0f, r1 = 99.0f;
        EXPECT_EQ(mSolveQuadratic(c.a, c.b, c.c, &r0, &r1), c.count);
        EXPECT_EQ(r0, c.r0);
        EXPECT_EQ(r1, c.r1);
    }
}

// Zero counts as not negative. For -1, 1, 2 the roots come as -1 then 2, so the first one found
// cannot simply be taken. On failure the output is set to 0.
TEST(mSolveQuadratic, SmallestRootNotNegative) {
    const struct {
        float a, b, c;
        bool ok;
        float t;
    } cases[] = {
        {1.0f, -3.0f, 2.0f, true, 1.0f},   // roots 1 and 2
        {1.0f, 1.0f, -2.0f, true, 1.0f},   // roots 1 and -2
        {-1.0f, 1.0f, 2.0f, true, 2.0f},   // roots -1 and 2, reversed order
        {1.0f, 3.0f, 2.0f, false, 0.0f},   // roots -1 and -2
        {1.0f, 0.0f, 1.0f, false, 0.0f},
        {1.0f, -1.0f, 0.0f, true, 0.0f},   // roots 0 and 1
        {0.0f, 2.0f, -4.0f, true, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.c);
        float t = 99.0f;
        EXPECT_EQ(mSolveQuadratic(c.a, c.b, c.c, &t), c.ok);
        EXPECT_EQ(t, c.t);
    }
}

// Saves the gameplay stream's seed and counter before each test and puts them back afterwards, so
// reseeding here cannot affect tests that run later.
class mRandTest : public ::testing::Test {
protected:
    void SetUp() override { cGetRandomSeed(&m_seed, &m_counter); }
    void TearDown() override { cSetRandomSeed(m_seed, m_counter); }

    // Puts the gameplay stream on the first state, over a few seeds, whose next draw
    // has `low` as its low 20 bits. Not every seed reaches every value.
    static void DriveTo(unsigned int low) {
        for (unsigned int seed = 0; seed < 64; ++seed) {
            for (unsigned int c = 0; c < (1u << 22); ++c) {
                // The draw gets a copy, so c still names the state before it, which is the state
                // to set for the next draw to yield `low`.
                unsigned int k = c;
                if ((cRandomNumber(k, seed) & 0xFFFFFu) == low) {
                    cSetRandomSeed(seed, c);
                    return;
                }
            }
        }
        FAIL() << "no state found";
    }

private:
    unsigned int m_seed = 0;
    unsigned int m_counter = 0;
};

TEST_F(mRandTest, BothEndsAreReachable) {
    // A fatal failure inside DriveTo only leaves DriveTo. The wrapper stops the test too, so mRand
    // is not checked from an arbitrary state.
    ASSERT_NO_FATAL_FAILURE(DriveTo(0xFFFFFu));
    EXPECT_EQ(mRand(), 1.0f);
    ASSERT_NO_FATAL_FAILURE(DriveTo(0));
    EXPECT_EQ(mRand(), 0.0f);
}

TEST_F(mRandTest, FractionIsTheLowTwentyBitsOverTwoToTheTwentyMinusOne) {
    cSetRandomSeed(77, 0);
    for (int i = 0; i < 200; ++i) {
        unsigned int seed, counter;
        cGetRandomSeed(&seed, &counter);
        const unsigned int low = cRand() & 0xFFFFFu;
        // Rewinds the stream so that mRand makes the same draw whose low bits were just read.
        cSetRandomSeed(seed, counter);
        const float f = mRand();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        // 20 bits fit a float exactly, so scaling back recovers them.
        EXPECT_EQ(static_cast<unsigned int>(std::lround(static_cast<double>(f) * 1048575.0)), low);
    }
}

TEST_F(mRandTest, InternalFractionsLeaveTheGameplayStreamAlone) {
    cSetRandomSeed(5, 9);
    for (int i = 0; i < 100; ++i) {
        const float f = mIRand();
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
    unsigned int seed, counter;
    // Had mIRand drawn from the gameplay stream, its 100 draws would have moved this state away
    // from 5 and 9.
    cGetRandomSeed(&seed, &counter);
    EXPECT_EQ(seed, 5u);
    EXPECT_EQ(counter, 9u);
}

}  // namespace
