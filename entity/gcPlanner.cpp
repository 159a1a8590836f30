// The goal planner's search: exhaustive and depth first, nothing cached, each
// compound task's choice left in the task for the assignment that follows at once.
#include "entity/gcPlanner.h"

#include "core/cRandom.h"
#include "entity/gcPlannerMethod.h"
#include "entity/gcPlannerTask.h"
#include "entity/gcPlanningAgent.h"

namespace {

// A plan's cost and the number of compound tasks in it (its entries in the plan
// list), so that a plan the list cannot hold counts as none while there is still
// another method to try.
struct PlanCost {
    float cost;
    int entries;
};

constexpr PlanCost kNoPlanCost{gcPlanner::kNoPlan, 0};

PlanCost SearchPlanMethod(gcPlanningAgent* agent, const gcPlannerMethod* method, int level);

// `level` is the number of compound tasks above this one.
PlanCost SearchPlanTask(gcPlanningAgent* agent, const cHandle& handle, float parameter, int level) {
    gcPlannerTask* task = gcPlannerTask::Resolve(handle);
    if (!task) return kNoPlanCost;
    if (const gcPlannerPrimitiveTask* primitive = dcast<const gcPlannerPrimitiveTask*>(task))
        return primitive->CheckPrecondition(agent, parameter) ? PlanCost{primitive->GetCost(agent), 0} : kNoPlanCost;
    gcPlannerCompoundTask* compound = dcast<gcPlannerCompoundTask*>(task);
    if (!compound || level >= gcPlanner::kMaxDepth) return kNoPlanCost;

    int count = compound->GetNumMethods();
    if (count > gcPlanner::kMaxMethods) count = gcPlanner::kMaxMethods;
    bool haveBest = false;
    float best = gcPlanner::kNoPlan;
    int tied[gcPlanner::kMaxTiedMethods];
    int tiedEntries[gcPlanner::kMaxTiedMethods];
    int ties = 0;
    for (int j = 0; j < count; ++j) {
        const gcPlannerMethod* method = compound->GetMethod(j);
        if (!method) return kNoPlanCost;
        const PlanCost c = SearchPlanMethod(agent, method, level + 1);
        if (c.cost == gcPlanner::kNoPlan) continue;
        if (compound->m_bTakeFirstValidMethod) {
            compound->m_nChosenMethod = static_cast<signed char>(j);
            return {c.cost, c.entries + 1};
        }
        if (haveBest && c.cost == best) {
            if (ties < gcPlanner::kMaxTiedMethods) {
                tied[ties] = j;
                tiedEntries[ties] = c.entries;
                ++ties;
            }
        } else if (!haveBest || c.cost < best) {
            haveBest = true;
            best = c.cost;
            tied[0] = j;
            tiedEntries[0] = c.entries;
            ties = 1;
        }
    }
    if (ties == 0) return kNoPlanCost;
    const int pick = ties == 1 ? 0 : static_cast<int>(cRand() % static_cast<unsigned int>(ties));
    compound->m_nChosenMethod = static_cast<signed char>(tied[pick]);
    return {best, tiedEntries[pick] + 1};
}

// `level` counts the method's own compound task.
PlanCost SearchPlanMethod(gcPlanningAgent* agent, const gcPlannerMethod* method, int level) {
    if (!method->CheckPrecondition(agent)) return kNoPlanCost;
    const int count = method->GetNumSubtasks();
    if (count == 0 || count > gcPlanner::kMaxSubtasks) return kNoPlanCost;
    float sum = 0.0f;
    int entries = 0;
    for (int i = 0; i < count; ++i) {
        const cHandle& subtask = method->m_subtasks[i];
        if (!gcPlannerTask::Resolve(subtask)) return kNoPlanCost;
        const PlanCost c = SearchPlanTask(agent, subtask, method->GetSubtaskParameter(i), level);
        if (c.cost == gcPlanner::kNoPlan) return kNoPlanCost;
        sum += c.cost;
        entries += c.entries;
        // With the method's own task the plan would not fit the list.
        if (entries + 1 > gcPlanner::kMaxPlanLength) return kNoPlanCost;
    }
    return {sum, entries};
}

bool AssignPlanTask(gcPlanningAgent* agent, const cHandleT<gcPlannerTask>& handle, int level) {
    gcPlannerTask* task = gcPlannerTask::Resolve(handle);
    if (!task) return false;
    const gcPlannerCompoundTask* compound = dcast<const gcPlannerCompoundTask*>(task);
    if (!compound) return true;
    if (level >= gcPlanner::kMaxDepth) return false;
    const gcPlannerMethod* method = compound->GetMethod(compound->m_nChosenMethod);
    if (!method || !agent->AddPlanEntry(gcPlannerMethodHelper(handle, compound->m_nChosenMethod))) return false;
    for (int i = 0; i < method->GetNumSubtasks(); ++i)
        if (!AssignPlanTask(agent, method->m_subtasks[i], level + 1)) return false;
    return true;
}

}  // namespace

float gcPlanner::CalcPlanForTask(gcPlanningAgent* agent, const cHandleT<gcPlannerTask>& task, float parameter) {
    return SearchPlanTask(agent, task, parameter, 0).cost;
}

float gcPlanner::CalcPlanForMethod(gcPlanningAgent* agent, gcPlannerMethod* method) {
    return method ? SearchPlanMethod(agent, method, 1).cost : kNoPlan;
}

bool gcPlanner::AssignPlanToEntity(gcPlanningAgent* agent, const cHandleT<gcPlannerTask>& task) {
    return AssignPlanTask(agent, task, 0);
}

void gcPlanner::MakePlan(gcPlanningAgent* agent) {
    const int goals = agent->GetNumGoalTasks();
    if (goals <= 0) return;
    agent->ClearPlan();
    for (int i = 0; i < goals; ++i) {
        const cHandleT<gcPlannerTask> goal = agent->GetGoalTask(i);
        const gcPlannerTask* task = gcPlannerTask::Resolve(goal);
        if (!task) continue;
        if (!task->IsA(gcPlannerCompoundTask::Type())) return;
        agent->SetCurGoalTask(static_cast<char>(i));
        if (CalcPlanForTask(agent, goal, 0.0f) == kNoPlan) continue;
        if (!AssignPlanToEntity(agent, goal)) {
            // Choices that the search fitted but the list cannot hold (a task chosen
            // twice with different choices): no plan for this goal.
            agent->ClearPlan();
            continue;
        }
        agent->AdvanceGoalTaskState();
        agent->ExecuteCurSubTask();
        return;
    }
}
