// Operator and numeric value nodes read from data and evaluated in a run: the
// operation tables, which operands get evaluated, number arrays, random numbers
// from the seeded shared stream, and the run's own parameters and locals.
#include "script/gcValOperators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "core/cRandom.h"
#include "math/mMath.h"
#include "script/gcValNumber.h"
#include "tests/script/ScriptFixture.h"

namespace scripttest {
namespace {

using U = gcValUnaryOp;
using B = gcValBinaryOp;
using T = gcValTrinaryOp;

class gcValOperatorsTest : public ScriptTest {};

// Results of the trigonometric rows come from the C library in other precisions.
constexpr float kTrigTolerance = 2e-6f;
// Picks the rows compared with a tolerance. The other rows must match exactly.
bool Trig(int op) { return op == U::kSin || op == U::kCos || op == U::kTan || op == U::kASin || op == U::kACos || op == U::kATan; }

TEST_F(gcValOperatorsTest, UnaryOperations) {
    // Rounding takes halves away from zero, and 1e10 stops at the largest int. Heading wrap moves
    // by one turn at most: 600 becomes 240, not -120. For the clock parts 3725.9 is cut to 3725 =
    // 1 * 3600 + 2 * 60 + 5, and negative times cut toward zero, so -61 gives -1 minute and -1
    // second. NaN hours come from the smallest int: -2147483648 / 3600 is cut to -596523. Codes 23
    // and -1 name no operation and give 0.
    const struct {
        int op;
        float x;
        float expect;
    } cases[] = {
        {U::kNot, 0.0f, 1.0f}, {U::kNot, -0.0f, 1.0f}, {U::kNot, 2.0f, 0.0f}, {U::kNot, kNaN, 0.0f},
        {U::kAbs, -3.0f, 3.0f},
        {U::kFloor, -2.5f, -3.0f}, {U::kFloor, 2.5f, 2.0f}, {U::kCeil, -2.5f, -2.0f}, {U::kCeil, 2.1f, 3.0f},
        {U::kRound, 2.5f, 3.0f}, {U::kRound, -2.5f, -3.0f}, {U::kRound, 2.49f, 2.0f}, {U::kRound, 1e10f, 2147483647.0f},
        {U::kSqrt, 9.0f, 3.0f}, {U::kSqrt, -4.0f, 0.0f}, {U::kSqrt, kNaN, 0.0f},
        {U::kSin, 30.0f, 0.5f}, {U::kCos, 60.0f, 0.5f},
        {U::kIncrement, 1.5f, 2.5f}, {U::kDecrement, 1.5f, 0.5f}, {U::kNegate, 2.0f, -2.0f},
        {U::kWrapHeading, 400.0f, 40.0f}, {U::kWrapHeading, -190.0f, 170.0f}, {U::kWrapHeading, 180.0f, 180.0f},
        {U::kWrapHeading, -180.0f, -180.0f}, {U::kWrapHeading, 600.0f, 240.0f},
        {U::kHours, 3725.9f, 1.0f}, {U::kMinutes, 3725.9f, 2.0f}, {U::kSeconds, 3725.9f, 5.0f},
        {U::kHours, -61.0f, 0.0f}, {U::kMinutes, -61.0f, -1.0f}, {U::kSeconds, -61.0f, -1.0f},
        {U::kHours, kNaN, -596523.0f},
        {U::kIsEven, 4.9f, 1.0f}, {U::kIsEven, -3.0f, 0.0f}, {U::kIsEven, 0.0f, 1.0f},
        {U::kASin, 2.0f, 90.0f}, {U::kASin, 0.5f, 30.0f}, {U::kACos, -2.0f, 180.0f}, {U::kACos, 0.5f, 60.0f},
        {U::kSquare, -3.0f, 9.0f}, {U::kCube, -2.0f, -8.0f},
        {U::kSign, 0.0f, 1.0f}, {U::kSign, -0.5f, -1.0f}, {U::kSign, kNaN, -1.0f},
        {U::kTan, 45.0f, 1.0f}, {U::kATan, 1.0f, 45.0f},
        {23, 5.0f, 0.0f}, {-1, 5.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " on " << c.x);
        // The operation goes through the data block and the loader, so the row also covers how the
        // code and the operand are read. The tolerance below grows with the expected value: 90
        // degrees allows 90 * 2e-6.
        const float got = Eval(Unary(c.op, Num(c.x)));
        if (Trig(c.op))
            EXPECT_NEAR(got, c.expect, kTrigTolerance * mMax(1.0f, std::fabs(c.expect)));
        else
            EXPECT_EQ(got, c.expect);
    }
    EXPECT_EQ(Eval(Unary(U::kNot, None())), 1.0f) << "a missing operand counts 0.0";
}

TEST_F(gcValOperatorsTest, BinaryOperations) {
    // Comparisons with NaN fail except for "not equal". Division and modulo by zero give 0, and
    // modulo keeps the sign of the first operand: -7 by 3 leaves -1. The heading difference runs
    // from the first to the second and is wrapped: -170 - 170 = -340 becomes 20, and 190 - 0
    // becomes -170. Codes 17 and -1 give 0.
    const struct {
        int op;
        float a, b;
        float expect;
    } cases[] = {
        {B::kAnd, 1.0f, 2.0f, 1.0f}, {B::kAnd, 1.0f, 0.0f, 0.0f}, {B::kAnd, 0.0f, 1.0f, 0.0f},
        {B::kOr, 0.0f, 0.0f, 0.0f}, {B::kOr, 0.0f, -3.0f, 1.0f}, {B::kOr, kNaN, 0.0f, 1.0f},
        {B::kLess, 1.0f, 2.0f, 1.0f}, {B::kLess, 2.0f, 2.0f, 0.0f}, {B::kLessEqual, 2.0f, 2.0f, 1.0f},
        {B::kEqual, 2.0f, 2.0f, 1.0f}, {B::kEqual, 0.0f, -0.0f, 1.0f}, {B::kGreaterEqual, 1.0f, 2.0f, 0.0f},
        {B::kGreater, 3.0f, 2.0f, 1.0f}, {B::kNotEqual, 2.0f, 2.0f, 0.0f},
        {B::kLess, kNaN, 1.0f, 0.0f}, {B::kLessEqual, 1.0f, kNaN, 0.0f}, {B::kEqual, kNaN, kNaN, 0.0f},
        {B::kGreaterEqual, kNaN, 1.0f, 0.0f}, {B::kGreater, 1.0f, kNaN, 0.0f}, {B::kNotEqual, kNaN, kNaN, 1.0f},
        {B::kAdd, 2.0f, 3.0f, 5.0f}, {B::kSubtract, 2.0f, 3.0f, -1.0f}, {B::kMultiply, 2.0f, 3.0f, 6.0f},
        {B::kDivide, 3.0f, 2.0f, 1.5f}, {B::kDivide, 3.0f, 0.0f, 0.0f}, {B::kDivide, 3.0f, -0.0f, 0.0f},
        {B::kMin, 3.0f, 2.0f, 2.0f}, {B::kMin, 2.0f, 3.0f, 2.0f}, {B::kMax, 2.0f, 3.0f, 3.0f}, {B::kMax, 3.0f, 2.0f, 3.0f},
        {B::kPower, 2.0f, 10.0f, 1024.0f}, {B::kPower, 9.0f, 0.5f, 3.0f},
        {B::kModulo, -7.0f, 3.0f, -1.0f}, {B::kModulo, 7.5f, 2.0f, 1.5f}, {B::kModulo, 7.0f, 0.0f, 0.0f},
        {B::kDeltaHeading, 170.0f, -170.0f, 20.0f}, {B::kDeltaHeading, -170.0f, 170.0f, -20.0f},
        {B::kDeltaHeading, 0.0f, 190.0f, -170.0f},
        {17, 1.0f, 2.0f, 0.0f}, {-1, 1.0f, 2.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " on " << c.a << ", " << c.b);
        // The compare is exact, so a row cannot expect NaN, which differs from itself. That case
        // is checked with isnan after the loop.
        EXPECT_EQ(Eval(Binary(c.op, Num(c.a), Num(c.b))), c.expect);
    }
    // NaN results come through as they are.
    EXPECT_TRUE(std::isnan(Eval(Binary(B::kDeltaHeading, Num(kNaN), Num(1.0f)))));
    EXPECT_EQ(Eval(Binary(B::kAdd, None(), Num(2.0f))), 2.0f) << "a missing operand counts 0.0";
}

TEST_F(gcValOperatorsTest, BinaryEvaluatesTheSecondOperandOnlyWhenItCounts) {
    // "And" stops at a false first operand and "or" at a true one, since the result is already
    // settled. An unknown code leaves the second operand alone, while a comparison needs it.
    const struct {
        int op;
        float a;
        bool evaluated;
    } cases[] = {
        {B::kAnd, 0.0f, false}, {B::kAnd, 1.0f, true}, {B::kOr, 2.0f, false}, {B::kOr, 0.0f, true},
        {B::kLess, 1.0f, true}, {17, 1.0f, false}, {-1, 1.0f, false},
    };
    for (const auto& c : cases) {
        // A new record for each row keeps a mark left by one row from showing up in the next.
        gcEventStackData data;
        // The second operand is an assignment that puts 1 in local 0, so that local tells
        // afterwards whether the operand was evaluated.
        Run({Return(Binary(c.op, Num(c.a), Set(0, Local(0), Num(1))))}, data);
        EXPECT_EQ(data.m_fLocals[0], c.evaluated ? 1.0f : 0.0f) << "op " << c.op << " a " << c.a;
    }
}

TEST_F(gcValOperatorsTest, TrinaryOperations) {
    // Lerp does not clamp its weight (2 gives 30), low pass does: 0.25 * 8 + 0.75 * 4 = 5, and a
    // weight of 2 gives plain 8. Cycle jumps to the other end when the value leaves the range.
    // Smooth heading takes the short way from the second operand toward the third: 170 + 20 * (1 -
    // 0.75) = 175. Smooth step on 2.5 between 1 and 3 has t = 0.75 and gives t * t * (3 - 2 * t) =
    // 0.84375. Equal bounds give 0 instead of a division by zero.
    const struct {
        int op;
        float a, b, c;
        float expect;
    } cases[] = {
        {T::kClamp, 5.0f, 0.0f, 4.0f, 4.0f}, {T::kClamp, -1.0f, 0.0f, 4.0f, 0.0f}, {T::kClamp, 2.0f, 0.0f, 4.0f, 2.0f},
        {T::kLerp, 0.25f, 10.0f, 20.0f, 12.5f}, {T::kLerp, 2.0f, 10.0f, 20.0f, 30.0f},
        {T::kInRange, 1.0f, 1.0f, 3.0f, 1.0f}, {T::kInRange, 4.0f, 1.0f, 3.0f, 0.0f}, {T::kInRange, kNaN, 1.0f, 3.0f, 0.0f},
        {T::kWithinHeading, 170.0f, -170.0f, 20.0f, 1.0f}, {T::kWithinHeading, 170.0f, -170.0f, 19.0f, 0.0f},
        {T::kCycle, 5.0f, 0.0f, 4.0f, 0.0f}, {T::kCycle, -1.0f, 0.0f, 4.0f, 4.0f}, {T::kCycle, 2.0f, 0.0f, 4.0f, 2.0f},
        {T::kLowPass, 0.25f, 8.0f, 4.0f, 5.0f}, {T::kLowPass, 2.0f, 8.0f, 4.0f, 8.0f}, {T::kLowPass, -1.0f, 8.0f, 4.0f, 4.0f},
        {T::kInverseLerp, 2.0f, 1.0f, 5.0f, 0.25f}, {T::kInverseLerp, 0.0f, 1.0f, 5.0f, 0.0f},
        {T::kInverseLerp, 6.0f, 1.0f, 5.0f, 1.0f}, {T::kInverseLerp, 3.0f, 1.0f, 1.0f, 0.0f},
        {T::kInverseLerp, 9.0f, 2.0f, 2.0f, 0.0f},
        {T::kSmoothHeading, 0.0f, 170.0f, -170.0f, -170.0f}, {T::kSmoothHeading, 1.0f, 170.0f, -170.0f, 170.0f},
        {T::kSmoothHeading, 0.5f, 170.0f, -170.0f, 180.0f}, {T::kSmoothHeading, 0.75f, 170.0f, -170.0f, 175.0f},
        {T::kChoose, 1.0f, 2.0f, 3.0f, 2.0f}, {T::kChoose, 0.0f, 2.0f, 3.0f, 3.0f}, {T::kChoose, kNaN, 2.0f, 3.0f, 2.0f},
        {T::kSmoothStep, 0.25f, 0.0f, 1.0f, 0.15625f}, {T::kSmoothStep, 0.5f, 0.0f, 1.0f, 0.5f},
        {T::kSmoothStep, 7.0f, 2.0f, 2.0f, 0.0f}, {T::kSmoothStep, 2.5f, 1.0f, 3.0f, 0.84375f},
        {T::kSmoothLerp, 0.5f, 10.0f, 20.0f, 15.0f}, {T::kSmoothLerp, 2.0f, 0.0f, 1.0f, -4.0f},
        {11, 1.0f, 2.0f, 3.0f, 0.0f}, {-1, 1.0f, 2.0f, 3.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " on " << c.a << ", " << c.b << ", " << c.c);
        // Operand order matters here: the value or weight comes first, then the two bounds, ends
        // or choices.
        EXPECT_EQ(Eval(Trinary(c.op, Num(c.a), Num(c.b), Num(c.c))), c.expect);
    }
    // The old block carries a word before the operation.
    EXPECT_EQ(Eval(Trinary(T::kLerp, Num(0.5f), Num(2.0f), Num(4.0f), 1)), 3.0f);
}

TEST_F(gcValOperatorsTest, TrinaryEvaluatesOnlyWhatItsCodeNeeds) {
    const struct {
        int op;
        float a;
        // Entry 1 is set when the second operand ran and entry 2 when the third did. Entry 0
        // belongs to the first operand and is only used for the unknown code.
        float localsAfter[3];
    } cases[] = {
        {T::kChoose, 0.0f, {0.0f, 0.0f, 1.0f}},
        {T::kChoose, 1.0f, {0.0f, 1.0f, 0.0f}},
        {T::kClamp, 1.0f, {0.0f, 1.0f, 1.0f}},
        {11, 1.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        gcEventStackData data;
        // a notes in local 0 only when evaluated for an unknown code.
        const Node a = c.op == 11 ? Set(0, Local(0), Num(1)) : Num(c.a);
        // Choose must leave the branch it does not take unevaluated, or an assignment in that
        // branch would have its effect anyway. Clamp needs both bounds, and an unknown code runs
        // none of its three operands.
        Run({Return(Trinary(c.op, a, Set(0, Local(1), Num(1)), Set(0, Local(2), Num(1))))}, data);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(data.m_fLocals[i], c.localsAfter[i]) << "op " << c.op << " local " << i;
    }
}

TEST_F(gcValOperatorsTest, NumbersAndNumberArrays) {
    EXPECT_EQ(Eval(Num(2.5f)), 2.5f);
    // A number node can also be built in code, without a data block to read it from.
    gcValNumber made(nullptr, 3.5f);
    EXPECT_EQ(made.Evaluate(), 3.5f);
    const struct {
        Node index;
        float expect;
    } cases[] = {
        {Num(0), 10.0f}, {Num(1), 0.0f}, {Num(2), 30.0f}, {Num(2.9f), 30.0f}, {Num(3), 0.0f},
        {Num(-1), 0.0f}, {Num(-0.5f), 10.0f}, {Num(kNaN), 0.0f}, {Num(1e20f), 0.0f}, {None(), 10.0f},
    };
    // The index is cut toward zero, so 2.9 reads entry 2 and -0.5 reads entry 0. A missing index
    // counts as 0 and gives 10. An empty entry, an index outside the three entries, NaN and 1e20
    // give 0.
    for (const auto& c : cases) EXPECT_EQ(Eval(NumberArray(c.index, {Num(10), None(), Num(30)})), c.expect);
    EXPECT_EQ(Eval(NumberArray(Num(0), {})), 0.0f);
}

// --- Random numbers ----------------------------------------------------------------------------

// A place in the gameplay stream (seed, counter) whose next draw is exactly 1.0 (low
// 20 bits all set) or exactly 0.0; not every seed has one near its start.
struct StreamAt {
    unsigned int seed = 0;
    unsigned int counter = 0;
};
// Searches by brute force for a place whose draw has the wanted low 20 bits, so the tests can
// force the two ends of the range rather than wait for them.
StreamAt DrawOf(bool one) {
    for (unsigned int seed = 0; seed < 64; ++seed) {
        // One draw in 2^20 is expected to match. With 2^22 places a seed has about four on
        // average, but may have none, hence the loop over seeds.
        for (unsigned int c = 0; c < (1u << 22); ++c) {
            // The draw gets a copy, so c still names the place before the draw when it is
            // returned.
            unsigned int k = c;
            const unsigned int bits = cRandomNumber(k, seed) & 0xFFFFFu;
            if (bits == (one ? 0xFFFFFu : 0u)) return {seed, c};
        }
    }
    // Marks the running test as failed. The empty place returned below only lets the caller carry
    // on.
    ADD_FAILURE() << "no such draw";
    return {};
}

TEST(gcValRandomNumber, ComputesRangesAndSpreadsOfWholeAndRealNumbers) {
    // Mode 1 is a range from u to w. For whole numbers the bounds are cut first (1.9 and 6.9
    // become 1 and 6), then r = 0.5 gives 1 + int(0.5 * 6) = 4. An r of exactly 1.0 would give 7
    // and is held at 6. Mode 2 spreads w around u: whole 5 and 2 cover 3 to 7, while the real form
    // runs downward, 7 - 4 * r, so 0.25 gives 6 and 1 gives 3. Other modes give 0.
    const struct {
        int mode;
        bool whole;
        float u, w, r;
        float expect;
    } cases[] = {
        {1, true, 1.0f, 6.0f, 1.0f, 6.0f},   {1, true, 1.0f, 6.0f, 0.0f, 1.0f},  {1, true, 1.0f, 6.0f, 0.5f, 4.0f},
        {1, true, 6.0f, 1.0f, 0.0f, 1.0f},   {1, true, 6.0f, 1.0f, 1.0f, 1.0f},  {1, true, 1.9f, 6.9f, 1.0f, 6.0f},
        {1, true, -2.5f, 2.5f, 0.5f, 0.0f},  {1, false, 2.0f, 4.0f, 0.25f, 2.5f}, {1, false, 4.0f, 2.0f, 1.0f, 2.0f},
        {2, true, 5.0f, 2.0f, 0.0f, 3.0f},   {2, true, 5.0f, 2.0f, 1.0f, 7.0f},  {2, true, 5.0f, 2.0f, 0.5f, 5.0f},
        {2, false, 5.0f, 2.0f, 0.25f, 6.0f}, {2, false, 5.0f, 2.0f, 1.0f, 3.0f},
        {3, true, 1.0f, 6.0f, 0.5f, 0.0f},   {0, false, 1.0f, 6.0f, 0.5f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gcValRandomNumber::Compute(c.mode, c.whole, c.u, c.w, c.r), c.expect)
            << c.mode << " " << c.whole << " " << c.u << " " << c.w << " " << c.r;
}

TEST_F(gcValOperatorsTest, RandomNumbersTakeOneDrawPerEvaluationAndStayInTheirRange) {
    const struct {
        int mode;
        bool whole;
        float u, w;
        std::set<float> values;  // all of them, for whole numbers; empty: only 0.0
    } cases[] = {
        {1, true, 1.0f, 6.0f, {1, 2, 3, 4, 5, 6}},
        {1, true, 6.0f, 1.0f, {1}},
        {2, true, 5.0f, 2.0f, {3, 4, 5, 6, 7}},
        {3, true, 1.0f, 6.0f, {0}},
        {3, false, 1.0f, 6.0f, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        gcEvent* e = Load(2, {Return(Random(c.mode, c.whole, Num(c.u), Num(c.w)))});
        // A fixed seed makes the 600 draws the same on each run, so the set seen cannot vary by
        // chance. Counter 0 makes the count below the number of draws taken.
        cSetRandomSeed(12345, 0);
        std::set<float> seen;
        for (int i = 0; i < 600; ++i) seen.insert(e->Apply(gcEventParams(), gcEventStackData()));
        // Equal sets prove two things at once: nothing fell outside the range, and no value inside
        // it was left out. A reversed whole range gives just its second bound, 1.
        EXPECT_EQ(seen, c.values);
        unsigned int seed = 0, counter = 0;
        cGetRandomSeed(&seed, &counter);
        // Unknown modes also use up their one draw. The stream is shared, so a node that skipped
        // it would shift the numbers that later nodes get.
        EXPECT_EQ(counter, 600u);
    }
    // The ends of the draw: exactly 1.0 and exactly 0.0.
    const StreamAt atOne = DrawOf(true);
    const StreamAt atZero = DrawOf(false);
    // A die shows whether a draw of 1.0 leaves the range (7 instead of 6). The real range shows
    // that both of its ends can be reached.
    gcEvent* dice = Load(2, {Return(Random(1, true, Num(1), Num(6)))});
    gcEvent* real = Load(2, {Return(Random(1, false, Num(2), Num(4)))});
    const struct {
        gcEvent* event;
        StreamAt at;
        float expect;
    } ends[] = {{dice, atOne, 6.0f}, {dice, atZero, 1.0f}, {real, atOne, 4.0f}, {real, atZero, 2.0f}};
    for (const auto& end : ends) {
        // The stream is put back before each run, because the run before it moved the counter past
        // the chosen draw.
        cSetRandomSeed(end.at.seed, end.at.counter);
        EXPECT_EQ(end.event->Apply(gcEventParams(), gcEventStackData()), end.expect);
    }
}

// --- The run's own numbers ---------------------------------------------------------------------

// Runs the inner event with a fresh record and keeps its answer in local 4.
gcEvent* s_inner = nullptr;
// A stand-alone action that starts another event while one is running, to show that the two runs
// do not share locals.
class tRunInner : public gcAction {
    cDECLARE_TYPE(tRunInner)
    explicit tRunInner(cBase* owner) : gcAction(owner) {}
    float Evaluate() const override {
        gcEventStackData fresh;
        // The answer goes into the current record, looked up through gcEvent. The test finds it in
        // the outer run's record, so that record has to be current again once the nested Apply
        // returns. The outer parameters are passed on as they are; only the locals are new.
        gcEvent::GetCurStackData()->m_fLocals[4] = s_inner->Apply(*gcEvent::GetCurParams(), fresh);
        return 1.0f;
    }
    // The action has no fields of its own: the event it runs is in s_inner, so a copy has nothing
    // to take over.
    void AssignCopy(const cBase*) override {}
};
// Shared by the type's registration and the block written in the test, so that the loader creates
// a tRunInner for that block.
constexpr uint32_t kRunInnerId = 0x7E5A0321u;
cDEFINE_TYPE(tRunInner, gcAction, kRunInnerId, "Test Run Inner", nullptr, nullptr, 4, 0);

TEST_F(gcValOperatorsTest, EventVariablesAreTheRunsOwn) {
    // Adding 100 makes the source of local 3 visible: a fresh record gives 0 + 100 = 100, while
    // the outer run's 7.5 would give 107.5.
    s_inner = Load(2, {Return(Binary(B::kAdd, Local(3), Num(100)))});
    const Node runInner = [](DataFileWriter& w) {
        w.Object(kRunInnerId);
        ActionBase(w);
    };
    gcEventStackData data;
    // Local 3 is written before the nested run and returned after it, so the result also shows
    // that the nested run did not disturb it.
    EXPECT_EQ(Run({Set(0, Local(3), Num(7.5f)), runInner, Return(Local(3))}, data), 7.5f);
    EXPECT_EQ(data.m_fLocals[4], 100.0f) << "the nested run saw its own local 3";
    EXPECT_EQ(data.m_fLocals[3], 7.5f);
    // The fixture owns the loaded event, so the global must not keep pointing to it after the
    // test.
    s_inner = nullptr;
}

TEST_F(gcValOperatorsTest, EventVariablesOutsideTheRecordReadZeroAndAreNotWritten) {
    const struct {
        int kind, index;
        // Finds the field the row should write, or is null where kind and index name none. Valid
        // are parameters 0 to 5 (kind 0) and locals 0 to 8 (kind 1).
        float* (*slot)(gcEventStackData&);
    } cases[] = {
        {0, 5, [](gcEventStackData& d) { return &d.m_fParams[5]; }},
        {1, 8, [](gcEventStackData& d) { return &d.m_fLocals[8]; }},
        {1, 0, [](gcEventStackData& d) { return &d.m_fLocals[0]; }},
        {0, 6, nullptr}, {1, 9, nullptr}, {0, -1, nullptr}, {1, -1, nullptr}, {2, 0, nullptr}, {-1, 0, nullptr},
        {1, 0x7FFFFFFF, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " index " << c.index);
        gcEventStackData data;
        // Filling the record with ones separates the outcomes: 5 is a write that arrived, 1 a
        // field left alone, and 0 the answer for a variable that does not exist.
        for (float& p : data.m_fParams) p = 1.0f;
        for (float& l : data.m_fLocals) l = 1.0f;
        // The expected record is a copy with at most one field changed, so the loops below also
        // catch a write that lands in a neighbouring field.
        gcEventStackData expect = data;
        if (c.slot) *c.slot(expect) = 5.0f;
        // Assigns and then reads the same variable. For a bad kind or index the assignment is
        // dropped and the read gives 0, not the 5 just assigned.
        EXPECT_EQ(Run({Set(0, EventVar(c.kind, c.index), Num(5)), Return(EventVar(c.kind, c.index))}, data),
                  c.slot ? 5.0f : 0.0f);
        for (int i = 0; i < gcEventStackData::kNumParams; ++i) EXPECT_EQ(data.m_fParams[i], expect.m_fParams[i]);
        for (int i = 0; i < gcEventStackData::kNumLocals; ++i) EXPECT_EQ(data.m_fLocals[i], expect.m_fLocals[i]);
        // The run also leaves its result in the caller's record, next to the variables.
        EXPECT_EQ(data.m_fReturnValue, c.slot ? 5.0f : 0.0f);
    }
}

}  // namespace
}  // namespace scripttest
