// The goal-task planning of one entity: its goal list, the plan the planner chose,
// the stack of nodes from the current goal down to the primitive task it executes,
// and the timers of completion checks and replans. Built zeroed by the entity's
// reset for templates that plan.
#pragma once
#include "core/cHandle.h"
#include "core/cTimeValue.h"
#include "entity/gcPlannerMethod.h"

class cBase;
class cInStream;
class cOutStream;
class gcPlannerTask;

// One goal: the task to achieve, the data object it is about and its priority.
struct gcGoalTaskConfig {
    gcGoalTaskConfig() = default;
    gcGoalTaskConfig(const cHandleT<gcPlannerTask>& task, const cHandle& participant, signed char priority)
        : m_task(task), m_participant(participant), m_nPriority(priority) {}

    cHandleT<gcPlannerTask> m_task;
    cHandle m_participant;
    signed char m_nPriority = 0;
};

// One node of the stack: a compound task with the method chosen for it, and the
// subtask of that method being worked on (-1 while a method is chosen but not entered).
struct gcGoalTaskStateNode : gcPlannerMethodHelper {
    gcGoalTaskStateNode() = default;
    gcGoalTaskStateNode(const cHandleT<gcPlannerTask>& task, signed char method, signed char subtask)
        : gcPlannerMethodHelper(task, method), m_nSubtask(subtask) {}

    signed char m_nSubtask = 0;
};

class gcEntityPlanningState {
public:
    static constexpr int kMaxGoals = 12;
    static constexpr int kMaxPlanLength = 16;
    static constexpr int kMaxNodes = 12;

    bool IsExecuting() const { return m_bExecuting; }

    // The record's stream form: the two switches, the goals, the plan, the nodes (counts
    // and indices as signed bytes, handles as object keys), the four time values and
    // the current goal.
    void Write(cOutStream& out) const;
    // Reads what Write wrote. A goal, plan or node count outside its list, or a stream
    // that runs short, consumes what was stored and leaves the record empty and not
    // executing (false). Indices are kept as read: those outside their lists count
    // as none where they are used.
    bool Read(cInStream& in);

    // The goal at `index`, or null outside the list.
    const gcGoalTaskConfig* GetGoal(int index) const {
        return index >= 0 && index < m_nGoalCount ? &m_goals[index] : nullptr;
    }
    // The innermost node, or null with an empty stack.
    gcGoalTaskStateNode* GetLastNode() { return m_nDepth > 0 && m_nDepth <= kMaxNodes ? &m_nodes[m_nDepth - 1] : nullptr; }
    const gcGoalTaskStateNode* GetLastNode() const {
        return m_nDepth > 0 && m_nDepth <= kMaxNodes ? &m_nodes[m_nDepth - 1] : nullptr;
    }

    bool m_bExecuting = false;
    bool m_bPreplanning = false;
    signed char m_nGoalCount = 0;
    signed char m_nPlanLength = 0;
    signed char m_nDepth = 0;
    signed char m_nCurrentGoal = 0;
    gcGoalTaskConfig m_goals[kMaxGoals];
    gcPlannerMethodHelper m_plan[kMaxPlanLength];
    gcGoalTaskStateNode m_nodes[kMaxNodes];
    cTimeValue m_completionInterval;
    cTimeValue m_completionCountdown;
    cTimeValue m_replanInterval;
    cTimeValue m_replanCountdown;
    // The current subtask still has to be started: an execution stopped after its
    // most immediate completions in one call, and the next planning update goes on.
    // The stream form does not carry it: a state read back that executes a task
    // without a completion interval goes on at the next update.
    bool m_bExecutePending = false;
};
