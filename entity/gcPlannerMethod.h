// A method of a compound planner task: a precondition and an ordered list of subtasks
// (each with an optional parameter), which may loop until its exit condition holds;
// and the record naming one method of one compound task.
#pragma once
#include "core/cArray.h"
#include "core/cHandle.h"
#include "core/cNamed.h"
#include "script/gcEvent.h"

class gcPlannerTask;
class gcPlanningAgent;

class gcPlannerMethod : public cNamed {
    cDECLARE_TYPE(gcPlannerMethod)

    explicit gcPlannerMethod(cBase* owner);
    ~gcPlannerMethod() override;

    // Versions 1 and 2: the name block, "Precondition", the subtask references and,
    // from 2, the parameter switch, the parameters, the loop switch and "Loop Exit
    // Condition"; then Reset. Another version skips the block and fails.
    bool Read(cFile& file, cMemPool* pool) override;
    // The parameters are exactly one per subtask (new ones 0.0) while the switch is
    // set, none otherwise.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    bool CheckPrecondition(gcPlanningAgent* agent) const;
    bool CheckLoopExitCondition(gcPlanningAgent* agent) const;
    // After its last subtask the method starts again: it loops and its exit
    // condition is false.
    bool WillLoop(gcPlanningAgent* agent) const;
    // The sum of the subtasks' costs; -1.0 as soon as one does not resolve or fails
    // its precondition for its parameter.
    float GetCost(gcPlanningAgent* agent) const;

    int GetNumSubtasks() const { return m_subtasks.GetSize(); }
    // The subtask if it resolves (loaded, not a failed placeholder), else null; null
    // outside the list.
    gcPlannerTask* GetSubtask(int i) const;
    // Parameter i when the switch is set, else 0.0 (and 0.0 outside the list).
    float GetSubtaskParameter(int i) const;

    gcEvent m_precondition;
    cArray<cHandleT<gcPlannerTask>> m_subtasks;
    bool m_bLoops = false;
    gcEvent m_loopExitCondition;
    cArray<float> m_subtaskParameters;
    bool m_bHasSubtaskParameters = false;
};

// One method of one compound task, as the plan list and the node stack name it.
struct gcPlannerMethodHelper {
    gcPlannerMethodHelper() = default;
    gcPlannerMethodHelper(const cHandleT<gcPlannerTask>& task, signed char method) : m_task(task), m_nMethod(method) {}

    // The method, when the task resolves to a compound task that has one at the
    // index; else null.
    gcPlannerMethod* Get() const;

    cHandleT<gcPlannerTask> m_task;
    signed char m_nMethod = 0;
};
