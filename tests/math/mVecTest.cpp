// Vectors: memory shape, arithmetic, normalisation, angle conversions, random
// directions, component-wise min/max ties and the bit-stream forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/cRandom.h"
#include "core/cStream.h"
#include "math/mVec.h"

#include "tests/math/MathTestHelpers.h"

namespace {

using mathtest::ExpectVec;
// The tolerance of zero asks for exact results, so the tests using it pick inputs whose arithmetic
// has no rounding. It still accepts -0 where 0 is expected, which is why tests that care about the
// sign of a zero ask std::signbit as well.
void ExpectVecExact(const mVec3& v, float x, float y, float z) { mathtest::ExpectVec(v, x, y, z, 0.0f); }

TEST(mVec3, ArraysHaveAStrideOfFourFloats) {
    mVec3 a[2];
    // Three floats alone would give 12; the stride is 16 because the fourth float, w, is part of
    // each element.
    EXPECT_EQ(reinterpret_cast<char*>(&a[1]) - reinterpret_cast<char*>(&a[0]), 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&a[0]) % 16, 0u);
    EXPECT_EQ(offsetof(mVec3, z), 8u);
}

TEST(mVec3, Construction) {
    ExpectVecExact(mVec3(2.0f), 2.0f, 2.0f, 2.0f);
    const float f[3] = {1.0f, 2.0f, 3.0f};
    ExpectVecExact(mVec3(f), 1.0f, 2.0f, 3.0f);
    const mFloat4 raw = {{4.0f, 5.0f, 6.0f, 7.0f}};
    const mVec3 v(raw);
    ExpectVecExact(v, 4.0f, 5.0f, 6.0f);
    EXPECT_EQ(v.w, 7.0f);  // the fourth float travels with copies
    ExpectVecExact(mVec3::One(), 1.0f, 1.0f, 1.0f);
    ExpectVecExact(mVec3::XAxis(), 1.0f, 0.0f, 0.0f);
    ExpectVecExact(mVec3::YAxis(), 0.0f, 1.0f, 0.0f);
    ExpectVecExact(mVec3::ZAxis(), 0.0f, 0.0f, 1.0f);
    mVec3 z(9.0f);
    // Starting from 9 proves that Zero writes the components instead of finding them already
    // clear.
    z.Zero();
    ExpectVecExact(z, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(v[0], 4.0f);
    EXPECT_EQ(v[2], 6.0f);
}

TEST(mVec3, Arithmetic) {
    const mVec3 a(1.0f, 2.0f, 3.0f), b(4.0f, -5.0f, 6.0f), c(0.5f, 0.0f, -1.0f);
    mVec3 v;
    v.Add(a, b);
    ExpectVecExact(v, 5.0f, -3.0f, 9.0f);
    // The one-operand form works on v itself: (a + b) - a gives b back.
    v.Sub(a);
    ExpectVecExact(v, 4.0f, -5.0f, 6.0f);
    // a + 2b: (1 + 8, 2 - 10, 3 + 12). The old value of v does not enter.
    v.AddScaled(a, b, 2.0f);
    ExpectVecExact(v, 9.0f, -8.0f, 15.0f);
    v.AddScaled(a, 2.0f, b, -1.0f);
    ExpectVecExact(v, -2.0f, 9.0f, 0.0f);
    // a + b + 4c: (5 + 2, -3 + 0, 9 - 4).
    v.AddScaled(a, 1.0f, b, 1.0f, c, 4.0f);
    ExpectVecExact(v, 7.0f, -3.0f, 5.0f);
    // With a single vector and factor the product is added onto v, so this line depends on the
    // result above: (7 + 1, -3 + 0, 5 - 2).
    v.AddScaled(c, 2.0f);
    ExpectVecExact(v, 8.0f, -3.0f, 3.0f);
    v.CompMult(a, b);
    ExpectVecExact(v, 4.0f, -10.0f, 18.0f);
    v.Negate();
    ExpectVecExact(v, -4.0f, 10.0f, -18.0f);
    v.Scale(a, 3.0f);
    ExpectVecExact(v, 3.0f, 6.0f, 9.0f);
    ExpectVecExact(a + b, 5.0f, -3.0f, 9.0f);
    ExpectVecExact(a - b, -3.0f, 7.0f, -3.0f);
    ExpectVecExact(-a, -1.0f, -2.0f, -3.0f);
    ExpectVecExact(2.0f * a, 2.0f, 4.0f, 6.0f);
    ExpectVecExact(a * b, 4.0f, -10.0f, 18.0f);
    EXPECT_EQ(a.Dot(b), 4.0f - 10.0f + 18.0f);
    EXPECT_EQ(a.DistanceSquared(b), 9.0f + 49.0f + 9.0f);
    EXPECT_EQ(mVec3(3.0f, 0.0f, 4.0f).Length(), 5.0f);
}

TEST(mVec3, CrossFollowsTheRightHandRuleAndMayAlias) {
    mVec3 v;
    v.Cross(mVec3::XAxis(), mVec3::YAxis());
    ExpectVecExact(v, 0.0f, 0.0f, 1.0f);
    v.Cross(mVec3::ZAxis(), mVec3::XAxis());
    ExpectVecExact(v, 0.0f, 1.0f, 0.0f);
    mVec3 a(1.0f, 2.0f, 3.0f);
    // The destination is also an operand, so no component may be stored before the others have
    // been computed. The right y is 3*4 - 1*6 = 6; with x already overwritten by -3 it would come
    // out as 12 + 18 = 30.
    a.Cross(a, mVec3(4.0f, 5.0f, 6.0f));
    ExpectVecExact(a, -3.0f, 6.0f, -3.0f);
}

TEST(mVec3, TriangleNormal) {
    mVec3 n;
    // The result is not scaled: its length, 6, is twice the triangle's area of 3. Corners running
    // counter-clockwise seen from above give a normal along +Z.
    n.MakeOrthogonal(mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(2, 3, 0));
    ExpectVecExact(n, 0.0f, 0.0f, 6.0f);  // (2, 0, 0) x (0, 3, 0)
    n.MakeNormal(mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(2, 3, 0));
    ExpectVecExact(n, 0.0f, 0.0f, 1.0f);
}

TEST(mVec3, NormalizeReturnsTheLength) {
    mVec3 v(3.0f, 0.0f, 4.0f);
    EXPECT_EQ(v.Normalize(), 5.0f);
    ExpectVec(v, 0.6f, 0.0f, 0.8f, 1e-7f);
}

TEST(mVec3, NormalizeLeavesZeroAlone) {
    mVec3 v(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(v.Normalize(), 0.0f);
    ExpectVecExact(v, 0.0f, 0.0f, 0.0f);
    // The square underflows to zero: treated as the zero vector.
    mVec3 u(1e-30f, 0.0f, 0.0f);
    EXPECT_EQ(u.Normalize(), 0.0f);
    // A return of 0 means that nothing was scaled, so the vector keeps its tiny x and is not of
    // unit length. Callers that need a direction have to look at the returned length.
    EXPECT_EQ(u.x, 1e-30f);
}

TEST(mVec3, NormalizeHasNoEpsilon) {
    mVec3 v(1e-20f, 0.0f, 0.0f);  // the square is a denormal, not zero
    // The square, about 1e-40, lies below the smallest normal float (about 1.2e-38) and so keeps
    // fewer significant bits, hence the loose relative tolerance of 1e-4. With denormals flushed
    // to zero by the floating-point unit the square would vanish and this test would fail.
    EXPECT_NEAR(v.Normalize(), 1e-20f, 1e-24f);
    ExpectVec(v, 1.0f, 0.0f, 0.0f, 1e-4f);
}

TEST(mVec3, Comparisons) {
    EXPECT_TRUE(mVec3(1, 2, 3) == mVec3(1, 2, 3));
    EXPECT_TRUE(mVec3(1, 2, 3) != mVec3(1, 2, 4));
    // The tolerance applies to each component: x and y are both off by 0.1, a distance of about
    // 0.14, and still pass with 0.11. Below, z alone being off by 0.2 is enough to fail.
    EXPECT_TRUE(mVec3(1, 2, 3).ApproxEqual(mVec3(1.1f, 1.9f, 3.0f), 0.11f));
    EXPECT_FALSE(mVec3(1, 2, 3).ApproxEqual(mVec3(1.1f, 1.9f, 3.2f), 0.11f));
    const struct {
        mVec3 a, b;
        bool less;
    } cases[] = {
        {mVec3(0, 9, 9), mVec3(1, 0, 0), true},  {mVec3(1, 0, 0), mVec3(0, 9, 9), false},
        {mVec3(1, 1, 9), mVec3(1, 2, 0), true},  {mVec3(1, 2, 0), mVec3(1, 2, 1), true},
        {mVec3(1, 2, 1), mVec3(1, 2, 1), false}, {mVec3(1, 3, 0), mVec3(1, 2, 5), false},
    };
    // The order is lexicographic: x decides, then y on equal x, then z. (0, 9, 9) is therefore
    // less than (1, 0, 0), and equal vectors are not less than each other, as sorted containers
    // require.
    for (const auto& c : cases) EXPECT_EQ(c.a < c.b, c.less);
}

TEST(mVec3, MinMaxTiesTakeTheSecondOperand) {
    mVec3 v;
    // 0 and -0 compare equal, so the sign bit of x reveals which operand a tie returned.
    v.SetMax(mVec3(0.0f, 1.0f, 5.0f), mVec3(-0.0f, 2.0f, 3.0f));
    EXPECT_TRUE(std::signbit(v.x));
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 5.0f);
    v.SetMin(mVec3(-0.0f, 1.0f, 5.0f), mVec3(0.0f, 2.0f, 3.0f));
    EXPECT_FALSE(std::signbit(v.x));
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 3.0f);
    mVec3 u(0.0f, 4.0f, -4.0f);
    // In the one-operand form the argument counts as the second operand, so its -0 replaces the 0
    // held in u. mVec2 differs here: its one-operand form keeps the old value on a tie.
    u.SetMin(mVec3(-0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(std::signbit(u.x));
    ExpectVecExact(u, 0.0f, 1.0f, -4.0f);
}

TEST(mVec3, ClampLetsHiWinWhenBoundsCross) {
    mVec3 v;
    v.Clamp(mVec3(-5.0f, 0.5f, 5.0f), mVec3(0.0f, 0.0f, 0.0f), mVec3(1.0f, 1.0f, 1.0f));
    ExpectVecExact(v, 0.0f, 0.5f, 1.0f);
    v.Clamp(mVec3(-5.0f, 0.5f, 5.0f), 0.0f, 1.0f);
    ExpectVecExact(v, 0.0f, 0.5f, 1.0f);
    // In x the bounds cross, lo 2 over hi 1. Raising 0.5 to lo and then lowering it to hi gives 1;
    // the opposite order would give 2.
    v.Clamp(mVec3(0.5f, 0.5f, 0.5f), mVec3(2.0f, 0.0f, 0.0f), mVec3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(v.x, 1.0f);
    v.Abs(mVec3(-1.0f, 2.0f, -0.0f));
    ExpectVecExact(v, 1.0f, 2.0f, 0.0f);
    EXPECT_FALSE(std::signbit(v.z));
}

TEST(mVec3, LerpHitsTheEnds) {
    const mVec3 a(1.0f, -2.0f, 0.3f), b(-7.0f, 3.5f, 0.1f);
    mVec3 v;
    v.Lerp(a, b, 0.0f);
    EXPECT_EQ(v, a);
    v.Lerp(a, b, 0.5f);
    ExpectVec(v, -3.0f, 0.75f, 0.2f, 1e-6f);
    v = a;
    // The short form starts from v itself, so v is first reset to a: x is 1 + 0.25 * (-7 - 1) =
    // -1.
    v.Lerp(b, 0.25f);
    ExpectVec(v, -1.0f, -0.625f, 0.25f, 1e-6f);
}

TEST(mVec3, Heading) {
    const struct {
        mVec3 v;
        float h;
    } cases[] = {
        {mVec3(0.0f, 1.0f, 0.0f), 0.0f},     {mVec3(0.0f, -1.0f, 0.0f), 180.0f},
        {mVec3(-0.0f, -1.0f, 0.0f), 180.0f}, {mVec3(1.0f, 0.0f, 0.0f), -90.0f},
        {mVec3(-1.0f, 0.0f, 0.0f), 90.0f},   {mVec3(-1.0f, 1.0f, 7.0f), 45.0f},
    };
    // Heading is 0 along +Y and grows towards -X; z plays no part. Straight back must give +180
    // for x = 0 and x = -0 alike, although a bare atan2 would let the sign of that zero choose
    // between 180 and -180.
    for (const auto& c : cases) EXPECT_EQ(c.v.GetH(), c.h) << c.v.x << " " << c.v.y;
}

TEST(mVec3, HeadingPitchRoundTrip) {
    const float hs[] = {-179.0f, -90.0f, -30.0f, 0.0f, 45.0f, 135.0f, 180.0f};
    // The pitches stop short of straight up and down, where x and y vanish and no heading could be
    // read back.
    const float ps[] = {-80.0f, -10.0f, 0.0f, 30.0f, 89.0f};
    for (float h : hs) {
        for (float p : ps) {
            mVec3 v;
            v.SetHP(h, p);
            EXPECT_NEAR(v.Length(), 1.0f, 1e-6f);
            float gh, gp;
            v.GetHP(&gh, &gp);
            // Headings compare round the circle: 180 may come back as -179.99999.
            EXPECT_NEAR(mDeltaHeading(gh, h), 0.0f, 1e-3f) << h << " " << p << " gave " << gh;
            EXPECT_NEAR(gp, p, 1e-3f) << h << " " << p;
            EXPECT_NEAR(v.GetP(), p, 1e-3f);
        }
    }
    mVec3 v;
    v.SetH(90.0f);  // heading turns +Y towards -X
    ExpectVec(v, -1.0f, 0.0f, 0.0f, 1e-7f);
    v.SetHP(0.0f, 90.0f);
    ExpectVec(v, 0.0f, 0.0f, 1.0f, 1e-7f);
}

TEST(mVec3, AxisAngleTo) {
    mVec3 axis;
    float angle;
    mVec3::XAxis().GetAxisAngleTo(mVec3::XAxis(), &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    // Equal directions define no rotation axis, so the axis comes back as zero and not as a unit
    // vector; a caller has to allow for that before using it.
    ExpectVecExact(axis, 0.0f, 0.0f, 0.0f);
    mVec3::XAxis().GetAxisAngleTo(mVec3::YAxis(), &axis, &angle);
    EXPECT_EQ(angle, 90.0f);
    ExpectVecExact(axis, 0.0f, 0.0f, 1.0f);
    mVec3 to;
    to.SetH(-90.0f + 30.0f);  // 30 degrees past +X, turning towards +Y
    mVec3::XAxis().GetAxisAngleTo(to, &axis, &angle);
    EXPECT_NEAR(angle, 30.0f, 1e-4f);
    ExpectVec(axis, 0.0f, 0.0f, 1.0f, 1e-6f);
}

// Saves the seed and counter of the shared random stream before each test and puts them back
// afterwards, so that reseeding here does not change the numbers other tests draw.
class mRandDirTest : public ::testing::Test {
protected:
    void SetUp() override { cGetRandomSeed(&m_seed, &m_counter); }
    void TearDown() override { cSetRandomSeed(m_seed, m_counter); }

private:
    unsigned int m_seed = 0;
    unsigned int m_counter = 0;
};

TEST_F(mRandDirTest, ZeroSpreadIsStraightAhead) {
    for (unsigned int seed = 0; seed < 20; ++seed) {
        cSetRandomSeed(seed, seed * 31);
        mVec3 v;
        v.RandDir(0.0f);
        // +Y is the centre of the cone. With no spread the result must match it exactly, whatever
        // the seed and counter yield.
        EXPECT_EQ(v, mVec3(0.0f, 1.0f, 0.0f));
    }
}

TEST_F(mRandDirTest, StaysInsideTheConeAndTakesTwoDraws) {
    cSetRandomSeed(99, 0);
    for (int i = 0; i < 1000; ++i) {
        mVec3 v;
        v.RandDir(25.0f);
        ASSERT_NEAR(v.Length(), 1.0f, 1e-6f);
        // For a unit vector the arc cosine of y is its angle from +Y in degrees, so the argument
        // of RandDir is the half angle of the cone, not its full width.
        ASSERT_LE(mACos(v.y), 25.0f + 1e-3f);
    }
    unsigned int seed, counter;
    cGetRandomSeed(&seed, &counter);
    // Two draws for each of the 1000 directions, counted from 0. Taking more or fewer would shift
    // every later value drawn from the same stream.
    EXPECT_EQ(counter, 2000u);
}

TEST_F(mRandDirTest, InternalDirectionsLeaveTheGameplayStreamAlone) {
    cSetRandomSeed(3, 4);
    mVec3 v;
    v.IRandDir(180.0f);
    EXPECT_NEAR(v.Length(), 1.0f, 1e-6f);
    unsigned int seed, counter;
    cGetRandomSeed(&seed, &counter);
    // Still the 4 set above: IRandDir does not advance the counter that RandDir uses.
    EXPECT_EQ(counter, 4u);
}

TEST(mVec2, Operations) {
    mVec2 v(1.0f, 2.0f);
    v.Add(mVec2(2.0f, 3.0f));
    EXPECT_EQ(v, mVec2(3.0f, 5.0f));
    // The two-operand form replaces v: (1 - 4, 1 + 1).
    v.Sub(mVec2(1.0f, 1.0f), mVec2(4.0f, -1.0f));
    EXPECT_EQ(v, mVec2(-3.0f, 2.0f));
    v.Scale(2.0f);
    EXPECT_EQ(v, mVec2(-6.0f, 4.0f));
    v.AddScaled(mVec2(1.0f, 0.0f), 2.0f, mVec2(0.0f, 1.0f), 3.0f);
    EXPECT_EQ(v, mVec2(2.0f, 3.0f));
    v.CompMult(mVec2(2.0f, -1.0f));
    EXPECT_EQ(v, mVec2(4.0f, -3.0f));
    EXPECT_EQ(v.LengthSquared(), 25.0f);
    EXPECT_EQ(v[1], -3.0f);
    EXPECT_TRUE(v != mVec2(4.0f, 3.0f));
}

TEST(mVec2, MinMaxReplaceOnlyOnStrictOrder) {
    mVec2 v(0.0f, 1.0f);
    v.SetMax(mVec2(-0.0f, 2.0f));
    EXPECT_FALSE(std::signbit(v.x));  // equal: kept
    EXPECT_EQ(v.y, 2.0f);
    v.SetMin(mVec2(-0.0f, 3.0f));
    EXPECT_FALSE(std::signbit(v.x));
    EXPECT_EQ(v.y, 2.0f);
    v.SetMax(mVec2(0.0f, 1.0f), mVec2(-0.0f, 0.5f));
    EXPECT_TRUE(std::signbit(v.x));  // the two-operand form takes the second on a tie
    EXPECT_EQ(v.y, 1.0f);
}

TEST(mVec4, Operations) {
    mVec4 v(mVec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(v, mVec4(1.0f, 2.0f, 3.0f, 0.0f));
    // Fills w with 9 so that the assignment from an mVec3 has to clear it.
    v = mVec4(9.0f);
    v = mVec3(4.0f, 5.0f, 6.0f);
    EXPECT_EQ(v.w, 0.0f);
    v.Set(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(v.Normalize(), 2.0f);
    EXPECT_EQ(v, mVec4(0.5f, 0.5f, 0.5f, 0.5f));
    v.Zero();
    EXPECT_EQ(v.Normalize(), 0.0f);
    EXPECT_EQ(v, mVec4(0.0f));
    v.AddScaled(mVec4(1, 2, 3, 4), mVec4(1, 1, 1, 1), -1.0f);
    EXPECT_EQ(v, mVec4(0, 1, 2, 3));
    v.CompMult(mVec4(2, 2, 2, 2));
    v.Add(mVec4(1, 1, 1, 1));
    EXPECT_EQ(v, mVec4(1, 3, 5, 7));
    EXPECT_EQ(v.Dot(mVec4(1, 1, 1, 1)), 16.0f);
    EXPECT_EQ(v + v - v * 2.0f, mVec4(0.0f));
    v.Clamp(2.0f, 6.0f);
    EXPECT_EQ(v, mVec4(2, 3, 5, 6));
    // The components 2, 3, 5 and 6 all end at 3, even those that lay below the lower bound.
    v.Clamp(4.0f, 3.0f);  // crossing bounds: hi wins
    EXPECT_EQ(v, mVec4(3.0f));
}

// --- bit streams ---

TEST(mVecStream, RawFormIsBigEndianFloatsFromTheNextByte) {
    unsigned char buffer[32];
    memset(buffer, 0, sizeof(buffer));
    cOutStream out(buffer, sizeof(buffer), false);
    // One bit leaves the stream in the middle of a byte. The raw form skips the rest of it, so the
    // flag fills byte 0 alone and the floats start at byte 1.
    out.Write(true);
    mVec3(1.0f, -2.0f, 0.5f).Write(out, 8, 8, false);
    // Offsets count bits: one padded byte and three 32-bit floats. With the last argument false
    // the two bit counts of 8 have no effect.
    EXPECT_EQ(out.GetCurrentOffset(), 8 + 96);
    const unsigned char expected[] = {0x01, 0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00};
    EXPECT_EQ(memcmp(buffer, expected, sizeof(expected)), 0);

    cInStream in(buffer, sizeof(buffer));
    bool flag;
    // The flag must be read first, to bring the reader to the same bit position from which the
    // writer skipped to the next byte.
    in.Read(flag);
    mVec3 v(7.0f);
    v.Read(in, 8, 8, false);
    EXPECT_EQ(v, mVec3(1.0f, -2.0f, 0.5f));
    EXPECT_FALSE(in.IsUnderflow());
}

TEST(mVecStream, QuantisedFormUsesTheGivenBits) {
    unsigned char buffer[16];
    memset(buffer, 0, sizeof(buffer));
    cOutStream out(buffer, sizeof(buffer), false);
    // Without this the stream would write whole floats despite the last argument of Write, as the
    // next test shows.
    out.SetFullPrecision(false);
    mVec3(2.5f, -2.5f, 0.1f).Write(out, 8, 8, true);
    EXPECT_EQ(out.GetCurrentOffset(), 48);
    // 640, -640 and 26 (0.1 * 256 = 25.6) as 16-bit fields, low byte first.
    const unsigned char expected[] = {0x80, 0x02, 0x80, 0xFD, 0x1A, 0x00};
    EXPECT_EQ(memcmp(buffer, expected, sizeof(expected)), 0);

    cInStream in(buffer, sizeof(buffer));
    // The 48 bits hold nothing but the three fields, so the data does not tell which form was used
    // and the reader must be set like the writer.
    in.SetFullPrecision(false);
    mVec3 v;
    v.Read(in, 8, 8, true);
    // The third component comes back as 0.1015625: values are rounded to the nearest 1/256, so up
    // to 1/512 is lost.
    EXPECT_EQ(v, mVec3(2.5f, -2.5f, 26.0f / 256.0f));
    EXPECT_EQ(in.GetCurrentOffset(), 48);
}

TEST(mVecStream, QuantisedFormKeepsFullFloatsInFullPrecision) {
    unsigned char buffer[16];
    cOutStream out(buffer, sizeof(buffer), false);
    const mVec3 src(0.1f, -123.456f, 1e-9f);
    // Neither stream has had its precision changed, and the bit counts are ignored. In a 4.4
    // fixed-point field -123.456 would not fit and 1e-9 would become 0.
    src.Write(out, 4, 4, true);
    EXPECT_EQ(out.GetCurrentOffset(), 96);
    cInStream in(buffer, sizeof(buffer));
    mVec3 v;
    v.Read(in, 4, 4, true);
    EXPECT_EQ(v, src);
}

TEST(mVecStream, TwoAndFourComponentRawForms) {
    unsigned char buffer[48];
    memset(buffer, 0, sizeof(buffer));
    cOutStream out(buffer, sizeof(buffer), false);
    Write(out, mVec2(1.0f, 2.0f));
    Write(out, mVec4(-1.0f, 0.0f, 3.0f, 0.25f));
    Write(out, mVec3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(out.NumBytesWritten(), 8 + 16 + 12);
    ASSERT_FALSE(out.IsOverflow());
    const unsigned char head[] = {0x3F, 0x80, 0, 0, 0x40, 0x00, 0, 0, 0xBF, 0x80, 0, 0};
    EXPECT_EQ(memcmp(buffer, head, sizeof(head)), 0);

    // The reader gets exactly the bytes written, so using up the last one must not count as
    // underflow.
    cInStream in(buffer, out.NumBytesWritten());
    mVec2 a;
    mVec4 b;
    mVec3 c;
    // The 36 bytes are bare floats without type marks, so the reads must follow the order of the
    // writes.
    Read(in, a);
    Read(in, b);
    Read(in, c);
    EXPECT_EQ(a, mVec2(1.0f, 2.0f));
    EXPECT_EQ(b, mVec4(-1.0f, 0.0f, 3.0f, 0.25f));
    EXPECT_EQ(c, mVec3(5.0f, 6.0f, 7.0f));
    EXPECT_FALSE(in.IsUnderflow());
}

TEST(mVecStream, TruncatedInputReadsZerosAndFlagsUnderflow) {
    unsigned char buffer[12];
    cOutStream out(buffer, sizeof(buffer), false);
    Write(out, mVec3(1.0f, 2.0f, 3.0f));
    cInStream in(buffer, 6);  // only x and half of y arrived
    mVec3 v;
    Read(in, v);
    EXPECT_TRUE(in.IsUnderflow());
    // A component that arrived whole keeps its value although the read as a whole ran short.
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.z, 0.0f);
}

TEST(mVecStream, WritingPastTheBufferOverflows) {
    unsigned char buffer[10];
    cOutStream out(buffer, sizeof(buffer), false);
    Write(out, mVec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(out.IsOverflow());
    // The count includes bytes that did not fit, 12 for a buffer of 10, so check IsOverflow before
    // using it as the length of the data.
    EXPECT_EQ(out.NumBytesWritten(), 12);
}

}  // namespace
