// Operator nodes: blocks, copies, references and the operations. Ordered tests of
// values use the quiet comparisons, so a NaN from data is simply false.
#include "script/gcValOperators.h"

#include <cmath>

#include "core/cFloatBits.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/mFilter.h"
#include "math/mMath.h"
#include "script/gcScriptUtil.h"

// Computes one-, two- and three-operand operations on the results of child expressions. Evaluate
// fetches the operands and hands plain numbers to Apply, which picks the formula by operation
// number and needs no node. Operations that may skip an operand are settled in Evaluate, because
// by the time Apply runs its arguments have already been computed. Truth values are numbers: a
// test yields 1.0 or 0.0, and an operand counts as true when it differs from 0.0, which includes a
// NaN. An operation number that Apply does not know yields 0.0.
cDEFINE_TYPE(gcValUnaryOp, gcValue, 110, "Unary Op", nullptr, nullptr, 4, 2);
cDEFINE_TYPE(gcValBinaryOp, gcValue, 111, "Binary Op", nullptr, nullptr, 4, 2);
cDEFINE_TYPE(gcValTrinaryOp, gcValue, 112, "Trinary Op", nullptr, nullptr, 4, 2);

namespace {

float Truth(bool b) { return b ? 1.0f : 0.0f; }

float Clamp(float v, float lo, float hi) {
    // The lower end is tested first and wins when the ends are reversed: 5 clamped to 10 and 0
    // gives 10. A NaN v fails both tests and is returned unchanged.
    return std::islessequal(v, lo) ? lo : (std::isgreaterequal(v, hi) ? hi : v);
}

float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

// Where a value lies between b and c as a fraction; 0.0 for an empty range.
bool RangeEnds(float a, float b, float c, float* out) {
    // True means the answer is settled in out; false leaves out unset and the caller must divide.
    // The equality test has to come first: it keeps c - b from being zero in that division, and
    // makes 9 in the empty range 4 to 4 give 0.0, not 1.0.
    if (b == c || std::islessequal(a, b)) {
        *out = 0.0f;
        return true;
    }
    if (std::isgreaterequal(a, c)) {
        *out = 1.0f;
        return true;
    }
    return false;
}

}  // namespace

// --- Unary -----------------------------------------------------------------------------------

bool gcValUnaryOp::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nOperation);
    m_operand.Read(block);
    return !block.IsDamaged();
}

float gcValUnaryOp::Evaluate() const { return Apply(m_nOperation, gcEvaluate(m_operand.Get())); }

float gcValUnaryOp::Apply(int operation, float x) {
    // Whole part for the clock and parity cases. As seconds, 3725.8 becomes 3725: 1 hour, 2
    // minutes, 5 seconds.
    const int t = gcTruncate(x);
    switch (operation) {
        case kNot: return Truth(x == 0.0f);
        case kAbs: return mAbs(x);
        case kFloor: return mFloor(x);
        case kCeil: return mCeil(x);
        case kRound: return static_cast<float>(gcRound(x));
        // A negative number or a NaN fails the test and gives 0.0 instead of reaching the root.
        case kSqrt: return std::isgreaterequal(x, 0.0f) ? mSqrt(x) : 0.0f;
        case kSin: return mSin(x);
        case kCos: return mCos(x);
        case kIncrement: return x + 1.0f;
        case kDecrement: return x - 1.0f;
        case kNegate: return -x;
        case kWrapHeading:
            // Takes off a single turn: 190 becomes -170, but 550 becomes 190 and is still outside
            // the range. Exactly 180 and -180 stay as they are.
            if (std::isgreater(x, 180.0f)) return x - 360.0f;
            if (std::isless(x, -180.0f)) return x + 360.0f;
            return x;
        case kHours: return static_cast<float>(t / 3600);
        case kMinutes: return static_cast<float>((t / 60) % 60);
        case kSeconds: return static_cast<float>(t % 60);
        // A negative odd number leaves the remainder -1, so the test is against 0 and not 1.
        case kIsEven: return Truth(t % 2 == 0);
        // The arc functions clamp with ordered tests; a NaN is their answer anyway.
        case kASin: return cIsNaN(x) ? x : mASin(x);
        case kACos: return cIsNaN(x) ? x : mACos(x);
        case kSquare: return x * x;
        case kCube: return x * x * x;
        // Zero counts as positive; a NaN fails the test and gives -1.0.
        case kSign: return std::isgreaterequal(x, 0.0f) ? 1.0f : -1.0f;
        case kTan: return mTan(x);
        case kATan: return mATan(x);
        default: return 0.0f;
    }
}

void gcValUnaryOp::AssignCopy(const cBase* source) {
    const gcValUnaryOp* other = dcast<const gcValUnaryOp*>(source);
    if (!other) return;
    m_nOperation = other->m_nOperation;
    m_operand = other->m_operand;
}

void gcValUnaryOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                   unsigned int options) {
    // The base call passes on the caller's from, while the operand is reported as referenced by
    // this node.
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_operand.Get(), mask, this, callback, user, options);
}

// --- Binary ----------------------------------------------------------------------------------

bool gcValBinaryOp::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nOperation);
    m_a.Read(block);
    m_b.Read(block);
    return !block.IsDamaged();
}

float gcValBinaryOp::Evaluate() const {
    const float a = gcEvaluate(m_a.Get());
    switch (m_nOperation) {
        // The second operand is evaluated only when the first does not decide the result, so a
        // random node in it may take no draw.
        case kAnd: return a == 0.0f ? 0.0f : Truth(gcEvaluate(m_b.Get()) != 0.0f);
        case kOr: return a != 0.0f ? 1.0f : Truth(gcEvaluate(m_b.Get()) != 0.0f);
        default:
            // Checked before the second operand is fetched; the first has been evaluated by then.
            if (m_nOperation < 0 || m_nOperation >= kNumOperations) return 0.0f;
            return Apply(m_nOperation, a, gcEvaluate(m_b.Get()));
    }
}

float gcValBinaryOp::Apply(int operation, float a, float b) {
    switch (operation) {
        // Evaluate answers And and Or itself; these two cases give the same result for values
        // already at hand.
        case kAnd: return Truth(a != 0.0f && b != 0.0f);
        case kOr: return Truth(a != 0.0f || b != 0.0f);
        case kLess: return Truth(std::isless(a, b));
        case kLessEqual: return Truth(std::islessequal(a, b));
        case kEqual: return Truth(a == b);
        case kGreaterEqual: return Truth(std::isgreaterequal(a, b));
        case kGreater: return Truth(std::isgreater(a, b));
        case kNotEqual: return Truth(a != b);
        case kAdd: return a + b;
        case kSubtract: return a - b;
        case kMultiply: return a * b;
        // A zero divisor, of either sign, gives 0.0 rather than an infinity or a NaN; the modulo
        // below follows the same rule.
        case kDivide: return b == 0.0f ? 0.0f : a / b;
        // With a NaN on either side the test fails and b is returned: NaN and 3 give 3, but 3 and
        // NaN give NaN. The maximum behaves alike.
        case kMin: return std::isless(a, b) ? a : b;
        case kMax: return std::isgreater(a, b) ? a : b;
        case kPower: return mPow(a, b);
        case kModulo: return b == 0.0f ? 0.0f : mMod(a, b);
        case kDeltaHeading: return mDeltaHeading(a, b);
        default: return 0.0f;
    }
}

void gcValBinaryOp::AssignCopy(const cBase* source) {
    const gcValBinaryOp* other = dcast<const gcValBinaryOp*>(source);
    if (!other) return;
    m_nOperation = other->m_nOperation;
    m_a = other->m_a;
    m_b = other->m_b;
}

void gcValBinaryOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_a.Get(), mask, this, callback, user, options);
    cVisitReference(m_b.Get(), mask, this, callback, user, options);
}

// --- Trinary ---------------------------------------------------------------------------------

bool gcValTrinaryOp::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 2, file, pool)) return false;
    const unsigned int version = block.GetVersion();
    // Version 1 blocks hold one more number ahead of the operation. It must be consumed, or every
    // later field would be read from the wrong place.
    if (version == 1) {
        unsigned int unused = 0;
        block.Read(unused);
    }
    block.Read(m_nOperation);
    m_a.Read(block);
    m_b.Read(block);
    m_c.Read(block);
    return !block.IsDamaged();
}

float gcValTrinaryOp::Evaluate() const {
    // Unlike the binary node, an unknown operation is refused before any operand is evaluated.
    if (m_nOperation < 0 || m_nOperation >= kNumOperations) return 0.0f;
    const float a = gcEvaluate(m_a.Get());
    // Only the chosen branch is evaluated, so the other one has no effects and takes no random
    // draws.
    if (m_nOperation == kChoose) return a != 0.0f ? gcEvaluate(m_b.Get()) : gcEvaluate(m_c.Get());
    const float b = gcEvaluate(m_b.Get());
    const float c = gcEvaluate(m_c.Get());
    return Apply(m_nOperation, a, b, c);
}

float gcValTrinaryOp::Apply(int operation, float a, float b, float c) {
    float ends;
    switch (operation) {
        case kClamp: return Clamp(a, b, c);
        // a is the fraction and is not clamped: 1.5 between 10 and 20 gives 25.
        case kLerp: return b + a * (c - b);
        case kInRange: return Truth(std::islessequal(b, a) && std::islessequal(a, c));
        case kWithinHeading: return Truth(std::islessequal(mAbs(mDeltaHeading(a, b)), c));
        case kCycle:
            // Jumps to the opposite end and drops the overshoot: in 0 to 3, both 4 and 5 give 0,
            // and -1 gives 3.
            if (std::isless(a, b)) return c;
            if (std::isgreater(a, c)) return b;
            return a;
        case kLowPass: return mFilter::LowPass(Clamp01(a), b, c);
        case kInverseLerp:
            // Past this test an ordered a lies strictly between b and c, so the division is sound:
            // 15 between 10 and 20 gives 0.5.
            if (RangeEnds(a, b, c, &ends)) return ends;
            return Clamp01((a - b) / (c - b));
        // a is the share of b that is kept: 1 adds nothing of the heading difference, 0 adds all
        // of it.
        case kSmoothHeading: return mAdjustHeading(b + (1.0f - Clamp01(a)) * mDeltaHeading(b, c));
        case kChoose: return a != 0.0f ? b : c;
        case kSmoothStep: {
            if (RangeEnds(a, b, c, &ends)) return ends;
            const float s = (a - b) / (c - b);
            // Eases in and out: 12.5 between 10 and 20 gives s = 0.25 and the result 0.15625.
            return s * s * (3.0f - 2.0f * s);
        }
        case kSmoothLerp: return mSmoothLerp(a, b, c);
        default: return 0.0f;
    }
}

void gcValTrinaryOp::AssignCopy(const cBase* source) {
    const gcValTrinaryOp* other = dcast<const gcValTrinaryOp*>(source);
    if (!other) return;
    m_nOperation = other->m_nOperation;
    m_a = other->m_a;
    m_b = other->m_b;
    m_c = other->m_c;
}

void gcValTrinaryOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_a.Get(), mask, this, callback, user, options);
    cVisitReference(m_b.Get(), mask, this, callback, user, options);
    cVisitReference(m_c.Get(), mask, this, callback, user, options);
}
