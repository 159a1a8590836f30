// Script nodes that act on the state machine whose message is being dispatched:
// change its state, pass the message on to the next handler, call a machine's state
// function, and read or set the current state's timer. Outside a dispatch the three
// that need a runtime yield 0.0 and do nothing.
#pragma once
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "script/gcEventContext.h"
#include "script/gcExpression.h"
#include "script/gcStateMachine.h"

class gcDoChangeState : public gcAction {
    cDECLARE_TYPE(gcDoChangeState)

    explicit gcDoChangeState(cBase* owner) : gcAction(owner), m_time(this), m_arguments(this), m_eventParams(this) {}
    ~gcDoChangeState() override;

    // Versions 4 and 5: target, time, arguments, selector (4 adds an ignored bool);
    // empty trailing arguments dropped.
    bool Read(cFile& file, cMemPool* pool) override;
    // Requests the change (arguments as parameters 0 to 5, the time in seconds, the
    // running event's params or what the selector names); 1.0 inside a dispatch.
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcStateRef m_target;
    gcDesiredValue m_time;
    cBaseArrayT<gcExpression> m_arguments;
    cBasePtrT<gcDesiredEventParams> m_eventParams;
};

class gcDoStateParentHandler : public gcAction {
    cDECLARE_TYPE(gcDoStateParentHandler)

    enum gcMode : int { kNextHandler = 0, kSkipBase = 1 };

    explicit gcDoStateParentHandler(cBase* owner) : gcAction(owner), m_arguments(this), m_eventParams(this) {}
    ~gcDoStateParentHandler() override;

    // Versions 1 and 2 (2 adds the mode): arguments and selector.
    bool Read(cFile& file, cMemPool* pool) override;
    // The next handler's answer; parameters without an argument keep the running
    // event's values.
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    int m_nMode = kNextHandler;
    cBaseArrayT<gcExpression> m_arguments;
    cBasePtrT<gcDesiredEventParams> m_eventParams;
};

class gcDoStateFunction : public gcAction {
    cDECLARE_TYPE(gcDoStateFunction)

    explicit gcDoStateFunction(cBase* owner) : gcAction(owner), m_arguments(this), m_eventParams(this) {}
    ~gcDoStateFunction() override;

    // Version 2 only: machine, function sub-handle, arguments, selector.
    bool Read(cFile& file, cMemPool* pool) override;
    // The named machine's function run with the arguments; needs no dispatch.
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcStateFunctionRef m_function;
    cBaseArrayT<gcExpression> m_arguments;
    cBasePtrT<gcDesiredEventParams> m_eventParams;
};

// The running state's timer in seconds (-1/600 when none runs).
class gcValStateTimer : public gcLValue {
    cDECLARE_TYPE(gcValStateTimer)

    explicit gcValStateTimer(cBase* owner) : gcLValue(owner) {}
    ~gcValStateTimer() override;

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    // Ticks of the seconds, 1 for a value that rounds to 0; negative stops the timer.
    void Set(float seconds) override;
    // Nothing of its own to copy.
    void AssignCopy(const cBase*) override {}
};
