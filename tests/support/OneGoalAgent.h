// A planning agent with one goal that keeps the plan it is given: what the
// planner's benchmark and fuzz target plan for.
#pragma once
#include "entity/gcPlanner.h"
#include "entity/gcPlannerMethod.h"
#include "entity/gcPlanningAgent.h"

class tOneGoalAgent : public gcPlanningAgent {
public:
    cBase* GetPlanningObject() override { return nullptr; }
    int GetNumGoalTasks() const override { return 1; }
    cHandleT<gcPlannerTask> GetGoalTask(int i) const override { return i == 0 ? goal : cHandleT<gcPlannerTask>(); }
    void SetCurGoalTask(char) override {}
    cObject* GetCurGoalTaskParticipant() const override { return nullptr; }
    void ClearPlan() override { length = 0; }
    bool AddPlanEntry(const gcPlannerMethodHelper& e) override {
        if (length >= gcPlanner::kMaxPlanLength) return false;
        plan[length++] = e;
        return true;
    }
    void AdvanceGoalTaskState() override { ++started; }
    void ExecuteCurSubTask() override {}

    cHandleT<gcPlannerTask> goal;
    gcPlannerMethodHelper plan[gcPlanner::kMaxPlanLength];
    int length = 0;
    long started = 0;
};
