// The goal planner: a depth-first search of the task network below an agent's goals
// for the cheapest decomposition of the first goal that has one, written into the
// agent's plan list as the chosen compound tasks with their methods.
#pragma once
#include "core/cHandle.h"

class gcPlannerMethod;
class gcPlannerTask;
class gcPlanningAgent;

class gcPlanner {
public:
    // The plan list's entries.
    static constexpr int kMaxPlanLength = 16;
    // Compound levels below a goal, the goal's own included: as deep as the node
    // stack that executes a plan. Deeper branches have no plan, which also ends the
    // search of a network that reaches itself.
    static constexpr int kMaxDepth = 12;
    // Methods that can tie for the lowest cost; later ties are ignored.
    static constexpr int kMaxTiedMethods = 10;
    // Methods of one task and subtasks of one method within reach: plans and nodes
    // name them by signed bytes.
    static constexpr int kMaxMethods = 128;
    static constexpr int kMaxSubtasks = 128;
    static constexpr float kNoPlan = -1.0f;

    // Plans for the agent's goals in order and starts the first plan found: nothing
    // without goals; otherwise the old plan goes, and a primitive goal ends the walk
    // with no plan.
    static void MakePlan(gcPlanningAgent* agent);
    // The cost of the best plan for the task with the parameter (used by a primitive
    // task only); kNoPlan when there is none. Leaves each compound task's choice in
    // the task.
    static float CalcPlanForTask(gcPlanningAgent* agent, const cHandleT<gcPlannerTask>& task, float parameter);
    // The cost of the best plan for the method; kNoPlan when there is none.
    static float CalcPlanForMethod(gcPlanningAgent* agent, gcPlannerMethod* method);
    // Appends the task's chosen decomposition to the agent's plan list in depth-first
    // pre-order (a primitive task adds nothing). False when it does not fit (the list
    // is full, or the choices lead deeper than kMaxDepth) or a choice names no
    // method; what was appended stays.
    static bool AssignPlanToEntity(gcPlanningAgent* agent, const cHandleT<gcPlannerTask>& task);
};
