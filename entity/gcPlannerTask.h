// Planner tasks, the data of the goal planner's task network: primitive tasks that an
// entity performs (an operator starts one, a completion check ends it) and compound
// tasks achieved by one of their methods; and their group.
#pragma once
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"
#include "entity/gcPlannerMethod.h"
#include "script/gcEvent.h"

class gcPlanningAgent;

class gcPlannerTask : public cObject {
    cDECLARE_TYPE(gcPlannerTask)

    explicit gcPlannerTask(cBase* owner) : cObject(owner) {}
    ~gcPlannerTask() override;

    // Version 1 only: the object block. Another version skips the block and fails.
    bool Read(cFile& file, cMemPool* pool) override;

    virtual float GetCost(gcPlanningAgent* agent) const = 0;
    // The parameter is the subtask parameter the task runs with.
    virtual bool CheckPrecondition(gcPlanningAgent* agent, float parameter) const;

    // The task the handle names when it is of use to the planner: alive, loaded and
    // not a placeholder whose data failed to load. Null otherwise.
    static gcPlannerTask* Resolve(const cHandle& handle);
};

class gcPlannerPrimitiveTask : public gcPlannerTask {
    cDECLARE_TYPE(gcPlannerPrimitiveTask)

    explicit gcPlannerPrimitiveTask(cBase* owner);
    ~gcPlannerPrimitiveTask() override;

    // Versions 1 and 2: the task block, the fixed-cost switch and cost, "Cost Event",
    // "Precondition", "Operator", the completion-interval switch, "Completion Check",
    // the interval in ticks and, from 2, the uninterruptible switch.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The fixed cost, or the result of "Cost Event" (0.0 when it is empty).
    float GetCost(gcPlanningAgent* agent) const override;
    bool CheckPrecondition(gcPlanningAgent* agent, float parameter) const override;
    // Starts the task: the result of "Operator" with the parameter, a duration in
    // seconds.
    float RunOperator(gcPlanningAgent* agent, float parameter) const;
    // Whether the running task has finished ("Completion Check" as a condition).
    bool CheckCompletion(gcPlanningAgent* agent) const;

    bool m_bUseFixedCost = true;
    float m_fFixedCost = 10.0f;
    gcEvent m_costEvent;
    gcEvent m_precondition;
    gcEvent m_operatorEvent;
    bool m_bUseCompletionInterval = false;
    bool m_bUninterruptible = false;
    gcEvent m_completionCheck;
    cTimeValue m_completionInterval = cTimeValue(cTimeValue::kTicksPerSecond);
};

class gcPlannerCompoundTask : public gcPlannerTask {
    cDECLARE_TYPE(gcPlannerCompoundTask)

    explicit gcPlannerCompoundTask(cBase* owner) : gcPlannerTask(owner), m_methods(this) {}
    ~gcPlannerCompoundTask() override;

    // Version 3 only: the task block, the first-valid switch and the methods.
    bool Read(cFile& file, cMemPool* pool) override;
    // Resets every method.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // An estimate: the greatest cost among the methods whose precondition holds;
    // -1.0 when none holds. A network nested deeper than the planner searches counts
    // as having none there.
    float GetCost(gcPlanningAgent* agent) const override;

    int GetNumMethods() const { return m_methods.GetSize(); }
    // Method i; null for an empty slot or outside the list.
    gcPlannerMethod* GetMethod(int i) const {
        return i >= 0 && i < m_methods.GetSize() ? m_methods.Get(i) : nullptr;
    }

    bool m_bTakeFirstValidMethod = true;
    cBaseArrayT<gcPlannerMethod> m_methods;
    // Working state of the planner: the method its last evaluation of this task chose.
    signed char m_nChosenMethod = 0;
};

class gcPlannerTaskGroup : public cGroupT<gcPlannerTask> {
    cDECLARE_TYPE(gcPlannerTaskGroup)
    explicit gcPlannerTaskGroup(cBase* owner) : cGroupT<gcPlannerTask>(owner) {}
    static bool IsManagedTypeExternalStatic() { return gcPlannerTask::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return gcPlannerTask::Type()->CanAutoCreateGroup(); }
};
