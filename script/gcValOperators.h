// Operator nodes: one of a fixed set of operations, chosen by a code stored in the
// data, over one, two or three operand expressions. Everything is a float; tests
// and logic give 1.0 or 0.0; angles are in degrees. A missing operand counts 0.0,
// and an unknown code gives 0.0.
#pragma once
#include "core/cBasePtr.h"
#include "script/gcExpression.h"

class gcValUnaryOp : public gcValue {
    cDECLARE_TYPE(gcValUnaryOp)

    enum gcOperation {
        kNot, kAbs, kFloor, kCeil, kRound, kSqrt, kSin, kCos, kIncrement, kDecrement, kNegate, kWrapHeading,
        kHours, kMinutes, kSeconds, kIsEven, kASin, kACos, kSquare, kCube, kSign, kTan, kATan, kNumOperations
    };

    explicit gcValUnaryOp(cBase* owner) : gcValue(owner), m_operand(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    // The operand is evaluated before the code is looked at.
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The operation on a value.
    static float Apply(int operation, float x);

private:
    int m_nOperation = kNot;
    cBasePtrT<gcExpression> m_operand;
};

class gcValBinaryOp : public gcValue {
    cDECLARE_TYPE(gcValBinaryOp)

    enum gcOperation {
        kAnd, kOr, kLess, kLessEqual, kEqual, kGreaterEqual, kGreater, kNotEqual, kAdd, kSubtract, kMultiply,
        kDivide, kMin, kMax, kPower, kModulo, kDeltaHeading, kNumOperations
    };

    explicit gcValBinaryOp(cBase* owner) : gcValue(owner), m_a(this), m_b(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    // a first; b only when the code is known and, for and / or, when a does not
    // decide.
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The operations other than and / or on two values.
    static float Apply(int operation, float a, float b);

private:
    int m_nOperation = kAnd;
    cBasePtrT<gcExpression> m_a;
    cBasePtrT<gcExpression> m_b;
};

class gcValTrinaryOp : public gcValue {
    cDECLARE_TYPE(gcValTrinaryOp)

    enum gcOperation {
        kClamp, kLerp, kInRange, kWithinHeading, kCycle, kLowPass, kInverseLerp, kSmoothHeading, kChoose,
        kSmoothStep, kSmoothLerp, kNumOperations
    };

    explicit gcValTrinaryOp(cBase* owner) : gcValue(owner), m_a(this), m_b(this), m_c(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    // Nothing is evaluated for an unknown code; a, b, c in order otherwise, except
    // that the choice evaluates only the branch it takes.
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The operations other than the choice on three values.
    static float Apply(int operation, float a, float b, float c);

private:
    int m_nOperation = kClamp;
    cBasePtrT<gcExpression> m_a;
    cBasePtrT<gcExpression> m_b;
    cBasePtrT<gcExpression> m_c;
};
