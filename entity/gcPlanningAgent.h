// What the goal planner needs of whoever it plans for: the goal list, the current
// goal and its participant, the plan list and the two steps that start a plan. An
// entity with a planning state answers these; the planner knows nothing else of it.
#pragma once
#include "core/cHandle.h"

class cBase;
class gcEvent;
class gcPlannerTask;
struct gcPlannerMethodHelper;

class gcPlanningAgent {
public:
    // The object planner events run for: their first participant.
    virtual cBase* GetPlanningObject() = 0;

    // The goal list, sorted by priority; a null handle outside it.
    virtual int GetNumGoalTasks() const = 0;
    virtual cHandleT<gcPlannerTask> GetGoalTask(int index) const = 0;
    // Makes goal `index` the current one.
    virtual void SetCurGoalTask(char index) = 0;
    // The object of the current goal (the second participant of planner events); null
    // when there is none.
    virtual cObject* GetCurGoalTaskParticipant() const = 0;

    // Empties the plan list and the node stack.
    virtual void ClearPlan() = 0;
    // Appends one compound task with its chosen method to the plan list; false, and
    // nothing appended, when the list is full.
    virtual bool AddPlanEntry(const gcPlannerMethodHelper& entry) = 0;

    // Descends the stored plan to its first primitive task, and starts that task.
    virtual void AdvanceGoalTaskState() = 0;
    virtual void ExecuteCurSubTask() = 0;

protected:
    ~gcPlanningAgent() = default;
};

// Runs a planner event for the agent: participants the agent's object and its
// current goal's participant, no transform, no text, and a fresh record whose
// numeric parameter 0 is `parameter`. The event's result.
float gcApplyPlannerEvent(const gcEvent& event, gcPlanningAgent* agent, float parameter = 0.0f);
// A planner condition: true without running when the event has no actions, else
// true when its result is not 0.0.
bool gcCheckPlannerCondition(const gcEvent& event, gcPlanningAgent* agent, float parameter = 0.0f);
