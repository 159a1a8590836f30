// Shared code and numbers for scripts: functions (named events any script calls),
// constants, variables and external variables (variables in files of their own),
// the nodes that call and read them, and their groups.
#pragma once
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cReadBlock.h"
#include "script/gcEvent.h"
#include "script/gcExpression.h"
#include "script/gcStateMachine.h"

class gcDesiredEventParams;

// The arguments of a call as the numeric parameters of a fresh record: argument i,
// evaluated in order, becomes parameter i. Only the first six are evaluated (the
// record has six); an empty argument counts 0.0.
void gcArgumentsToParams(const cBaseArrayT<gcExpression>& arguments, gcEventStackData* data);

// A call of a shared event (a function, a state function): a fresh record holding the
// arguments, params of the running event's first participant and transform, or what
// the selector (may be null) names; the event's result.
float gcCallEvent(const gcEvent& event, const cBaseArrayT<gcExpression>& arguments,
                  const gcDesiredEventParams* selector);

// The block of a node that calls a shared event (version 2 only): the action block,
// the callee, the arguments (empty ones at the end dropped) and the selector.
template <class Node, class Callee>
bool gcReadCallNode(Node& node, Callee& callee, cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!gcReadNodeBase<gcAction>(node, block, 2, 2, file, pool)) return false;
    callee.Read(block);
    node.m_arguments.Read(block);
    node.m_eventParams.Read(block);
    gcExpression::TrimExpressionArray(node.m_arguments);
    return !block.IsDamaged();
}

class gcFunction : public cObject {
    cDECLARE_TYPE(gcFunction)

    explicit gcFunction(cBase* owner) : cObject(owner), m_event(this) {}
    ~gcFunction() override;

    // Version 1 only: the object block, then the event's own block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcEvent m_event;
};

class gcConstant : public cObject {
    cDECLARE_TYPE(gcConstant)

    explicit gcConstant(cBase* owner) : cObject(owner) {}
    ~gcConstant() override;

    // Version 1 only: the object block and the value.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    float m_fValue = 0.0f;
};

// A number scripts change; the game's replication sends it to peers and saves.
class gcVariable : public cObject {
    cDECLARE_TYPE(gcVariable)

    explicit gcVariable(cBase* owner) : cObject(owner) {}
    ~gcVariable() override;

    // Version 1 only: the object block and the value.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    float m_fValue = 0.0f;
};

class gcExternalVariable : public cObject {
    cDECLARE_TYPE(gcExternalVariable)

    explicit gcExternalVariable(cBase* owner) : cObject(owner) {}
    ~gcExternalVariable() override;

    // Versions 1 and 2: the object block, the value and (2) sent-to-peers.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    // A script's or the network's new value; a change of a value sent to the peers goes
    // to the development log, so the programs of one session can be compared.
    void SetValue(float value);

    float m_fValue = 0.0f;
    bool m_bSentToPeers = false;
};

// Calls a function with the arguments as parameters and the running event's first
// participant and transform, or what the selector names; the function's result.
class gcDoFunction : public gcAction {
    cDECLARE_TYPE(gcDoFunction)

    explicit gcDoFunction(cBase* owner) : gcAction(owner), m_arguments(this), m_eventParams(this) {}
    ~gcDoFunction() override;

    // Version 2 only: the action block, the function, the arguments and the selector;
    // empty arguments at the end are dropped.
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cHandleT<gcFunction> m_function;
    cBaseArrayT<gcExpression> m_arguments;
    cBasePtrT<gcDesiredEventParams> m_eventParams;
};

class gcValConstant : public gcValue {
    cDECLARE_TYPE(gcValConstant)

    explicit gcValConstant(cBase* owner) : gcValue(owner) {}

    // Version 1 only: the value block and the constant's record.
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cHandleT<gcConstant> m_constant;
};

// A variable's value; setting it on a network client does nothing (the server owns
// variables).
class gcValVariable : public gcLValue {
    cDECLARE_TYPE(gcValVariable)

    explicit gcValVariable(cBase* owner) : gcLValue(owner) {}

    // Version 1 only: the l-value block and the variable's record.
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void Set(float value) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cHandleT<gcVariable> m_variable;
};

class gcValExternalVariable : public gcLValue {
    cDECLARE_TYPE(gcValExternalVariable)

    explicit gcValExternalVariable(cBase* owner) : gcLValue(owner) {}

    // Version 1 only: the l-value block and the variable's record.
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void Set(float value) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cHandleT<gcExternalVariable> m_variable;
};

class gcFunctionGroup : public gcScriptGroupT<gcFunction> {
    cDECLARE_TYPE(gcFunctionGroup)
    explicit gcFunctionGroup(cBase* owner) : gcScriptGroupT<gcFunction>(owner) {}
};

class gcConstantGroup : public gcScriptGroupT<gcConstant> {
    cDECLARE_TYPE(gcConstantGroup)
    explicit gcConstantGroup(cBase* owner) : gcScriptGroupT<gcConstant>(owner) {}
};

class gcVariableGroup : public gcScriptGroupT<gcVariable> {
    cDECLARE_TYPE(gcVariableGroup)
    explicit gcVariableGroup(cBase* owner) : gcScriptGroupT<gcVariable>(owner) {}
};

// Made by the game among its extra groups, never automatically.
class gcExternalVariableGroup : public gcScriptGroupT<gcExternalVariable> {
    cDECLARE_TYPE(gcExternalVariableGroup)
    explicit gcExternalVariableGroup(cBase* owner) : gcScriptGroupT<gcExternalVariable>(owner) {}
};
