// Script nodes over placed objects: switching triggers (one, or every trigger of the
// map and its loaded regions in chosen groups), starting and stopping timers, a
// trigger's active state as an assignable value, an angle or coordinate of a point
// or of the running event's transform, and a data curve evaluated at x.
#pragma once
#include "script/gcDesiredTyped.h"
#include "game/gcDesiredTimer.h"
#include "game/gcDesiredTrigger.h"
#include "script/gcExpression.h"

class gcDoTriggerActivate : public gcAction {
    cDECLARE_TYPE(gcDoTriggerActivate)

    enum gcMode : int { kSelected = 0, kGroups = 1 };

    explicit gcDoTriggerActivate(cBase* owner) : gcAction(owner), m_trigger(this) {}
    // Versions 1 and 2; version 2 adds the group mask and the mode.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 without full network authority or when there is nothing to switch.
    float Evaluate() const override;

    gcDesiredTrigger m_trigger;
    unsigned int m_nGroupMask = 0;
    int m_nMode = kSelected;
    bool m_bActivate = true;
};

class gcDoTimerActivate : public gcAction {
    cDECLARE_TYPE(gcDoTimerActivate)

    explicit gcDoTimerActivate(cBase* owner) : gcAction(owner), m_timer(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 without full network authority or without a timer.
    float Evaluate() const override;

    gcDesiredTimer m_timer;
    bool m_bStart = true;
    bool m_bReset = false;
};

// Variable 0: whether the trigger is active; no other variable exists. Setting it
// needs no network authority.
class gcValTriggerVariable : public gcLValue {
    cDECLARE_TYPE(gcValTriggerVariable)

    explicit gcValTriggerVariable(cBase* owner) : gcLValue(owner), m_trigger(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredTrigger m_trigger;
    int m_nVariable = 0;
};

class gcValPointValue : public gcValue {
    cDECLARE_TYPE(gcValPointValue)

    enum gcSource : int { kPoint = 0, kEventTransform = 1 };
    enum gcComponent : int { kHeading = 0, kPitch = 1, kRoll = 2, kX = 3, kY = 4, kZ = 5 };

    explicit gcValPointValue(cBase* owner) : gcValue(owner), m_point(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Angles in degrees; 0.0 when the frame is missing (no point, no running event or
    // an event without a transform) or for an unknown source or component.
    float Evaluate() const override;

    int m_nSource = kPoint;
    int m_nComponent = kHeading;
    gcDesiredPoint m_point;
};

class gcValEvaluateGraph : public gcValue {
    cDECLARE_TYPE(gcValEvaluateGraph)

    explicit gcValEvaluateGraph(cBase* owner) : gcValue(owner), m_graph(this), m_x(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // The data curve's value at x; 0.0 without a data curve or without keys.
    float Evaluate() const override;

    gcDesiredGraph m_graph;
    gcDesiredValue m_x;
};
