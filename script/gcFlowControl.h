// Flow-control actions: the two-way branch, the conditional loop, the multi-way
// branch with its cases and case ranges, assignment to numeric targets, the early
// exits and comments. They steer a run through the three control flags of its
// record and through nested action lists.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "script/gcDesiredObject.h"
#include "script/gcExpression.h"

// If-then-else: the condition's value not 0.0 (a NaN included) runs the then-list,
// otherwise the else-list; the node's value is the run's return value.
class gcDoEvaluation : public gcAction {
    cDECLARE_TYPE(gcDoEvaluation)

    explicit gcDoEvaluation(cBase* owner) : gcAction(owner), m_condition(this), m_then(this), m_else(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

private:
    cBasePtrT<gcExpression> m_condition;
    gcExpressionList m_then;
    gcExpressionList m_else;
};

// While the condition is not exactly 0.0, one pass over the body, at most kMaxPasses
// passes; the value is that of the last pass.
class gcDoWhile : public gcAction {
    cDECLARE_TYPE(gcDoWhile)

    // A runaway loop ends here silently.
    static constexpr int kMaxPasses = 10000;

    explicit gcDoWhile(cBase* owner) : gcAction(owner), m_condition(this), m_body(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

private:
    cBasePtrT<gcExpression> m_condition;
    gcExpressionList m_body;
};

// A case value that matches a range, both ends included. As a node it yields 0.0.
class gcValSwitchCaseRange : public gcValue {
    cDECLARE_TYPE(gcValSwitchCaseRange)

    explicit gcValSwitchCaseRange(cBase* owner) : gcValue(owner), m_minimum(this), m_maximum(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override { return 0.0f; }
    // Minimum <= v <= maximum; a NaN bound or v never matches, a missing bound is 0.0.
    bool Evaluate(float v) const;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

private:
    cBasePtrT<gcExpression> m_minimum;
    cBasePtrT<gcExpression> m_maximum;
};

// One case of a switch: its values in order and its body. As a node it yields 0.0.
class gcDoSwitchCase : public gcAction {
    cDECLARE_TYPE(gcDoSwitchCase)

    // Version 1 stored exactly this many values, without a count.
    static constexpr int kOldValueSlots = 3;

    explicit gcDoSwitchCase(cBase* owner) : gcAction(owner), m_values(this), m_body(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override { return 0.0f; }
    // The first value that matches v (a range by its bounds, any other value by
    // exact equality; a missing value never) runs the body and answers true.
    bool Evaluate(float v) const;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

private:
    cBaseArrayT<gcExpression> m_values;
    gcExpressionList m_body;
};

// The first case that matches the value runs its body, or the default list runs;
// there is no fall-through. A break inside ends only the switch. The value is 0.0.
class gcDoSwitch : public gcAction {
    cDECLARE_TYPE(gcDoSwitch)

    explicit gcDoSwitch(cBase* owner) : gcAction(owner), m_value(this), m_cases(this), m_default(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

private:
    cBasePtrT<gcExpression> m_value;
    gcExpressionList m_cases;
    gcExpressionList m_default;
};

// Assigns to a numeric target: 0 set, 1 add, 2 subtract, 3 multiply, 4 divide (not by
// exactly 0.0), anything else nothing. The value is the value operand's.
class gcDoSetValue : public gcAction {
    cDECLARE_TYPE(gcDoSetValue)

    enum gcOperation { kSet, kAdd, kSubtract, kMultiply, kDivide };

    explicit gcDoSetValue(cBase* owner) : gcAction(owner), m_target(this), m_value(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

private:
    int m_nOperation = kSet;
    cBasePtrT<gcLValue> m_target;
    cBasePtrT<gcExpression> m_value;
};

// Stores its number (0.0 without one) as the run's return value and ends the run.
class gcDoReturn : public gcAction {
    cDECLARE_TYPE(gcDoReturn)

    explicit gcDoReturn(cBase* owner) : gcAction(owner), m_value(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

private:
    cBasePtrT<gcExpression> m_value;
};

// Hands the selected object back to whoever started the run (through
// gcEvent::gcStack::s_pLastRetObject) and ends the run; the return value stays.
class gcDoReturnObject : public gcAction {
    cDECLARE_TYPE(gcDoReturnObject)

    explicit gcDoReturnObject(cBase* owner) : gcAction(owner), m_object(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

private:
    cBasePtrT<gcDesiredObject> m_object;
};

// Ends the innermost loop or switch; outside any, it ends the run.
class gcDoBreak : public gcAction {
    cDECLARE_TYPE(gcDoBreak)

    explicit gcDoBreak(cBase* owner) : gcAction(owner) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
};

// Ends the pass of the innermost loop; outside any, it ends the run.
class gcDoContinue : public gcAction {
    cDECLARE_TYPE(gcDoContinue)

    explicit gcDoContinue(cBase* owner) : gcAction(owner) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
};

// A text in the script that never runs: commented out from construction and after
// every read, whatever the data said.
class gcDoComment : public gcAction {
    cDECLARE_TYPE(gcDoComment)

    explicit gcDoComment(cBase* owner);

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override { return 0.0f; }
    void CommentOut(bool) override {}
    void AssignCopy(const cBase* source) override;

    // Null or empty gives the empty text; anything else is copied with its terminator.
    void SetString(const char* text);
    // The text; "" when it is empty.
    const char* GetString() const { return m_text.GetSize() ? &m_text[0] : ""; }

private:
    // Puts the suffix after the text (before its terminator).
    void Append(const char* suffix);

    cArray<char> m_text;
};
