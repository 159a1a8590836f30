// Planner tests build their task networks in code (tasks in a data set of their own,
// so that references in data find them) or read them from data, and plan for an
// agent that keeps its goals and plan in plain lists and logs what the planner asks
// of it. Events hold hook actions that run test code and answer its number.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "entity/gcPlanner.h"
#include "entity/gcPlannerTask.h"
#include "entity/gcPlanningAgent.h"
#include "script/gcExpression.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/PlannerWriter.h"

namespace plannertest {

constexpr uint32_t kHookId = 0x7E5A0901u;

// An action that runs hook `id` and returns its number from the run.
class tPlanHook : public gcAction {
    cDECLARE_TYPE(tPlanHook)
    explicit tPlanHook(cBase* owner) : gcAction(owner) {}
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    int m_nId = 0;
};

class tPlanSet : public cFactory {
    cDECLARE_TYPE(tPlanSet)
    explicit tPlanSet(cBase* owner) : cFactory(owner) {}
    ~tPlanSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

// Goals, the current goal and the plan list as the planner sees them; every request
// is logged ("goal 1", "clear", "advance", "execute").
class tAgent : public gcPlanningAgent {
public:
    struct Goal {
        cHandleT<gcPlannerTask> task;
        cObject* participant;
    };

    cBase* GetPlanningObject() override { return self; }
    int GetNumGoalTasks() const override { return static_cast<int>(goals.size()); }
    cHandleT<gcPlannerTask> GetGoalTask(int i) const override {
        return i >= 0 && i < GetNumGoalTasks() ? goals[i].task : cHandleT<gcPlannerTask>();
    }
    void SetCurGoalTask(char i) override {
        current = i;
        log.push_back("goal " + std::to_string(static_cast<int>(i)));
    }
    cObject* GetCurGoalTaskParticipant() const override {
        return current >= 0 && current < GetNumGoalTasks() ? goals[current].participant : nullptr;
    }
    void ClearPlan() override {
        plan.clear();
        log.push_back("clear");
    }
    bool AddPlanEntry(const gcPlannerMethodHelper& entry) override {
        if (static_cast<int>(plan.size()) >= gcPlanner::kMaxPlanLength) return false;
        plan.push_back(entry);
        return true;
    }
    void AdvanceGoalTaskState() override { log.push_back("advance"); }
    void ExecuteCurSubTask() override { log.push_back("execute"); }

    void AddGoal(const gcPlannerTask* task, cObject* participant = nullptr) {
        goals.push_back({cHandleT<gcPlannerTask>(task), participant});
    }

    cBase* self = nullptr;
    std::vector<Goal> goals;
    int current = -1;
    std::vector<gcPlannerMethodHelper> plan;
    std::vector<std::string> log;
};

class PlannerTest : public ::testing::Test {
protected:
    static constexpr unsigned int kGuid = 0x91A40000u;

    void SetUp() override;
    void TearDown() override;

    // A loaded task of the data set.
    gcPlannerPrimitiveTask* Primitive(float cost = 10.0f);
    gcPlannerCompoundTask* Compound(bool takeFirstValidMethod = true);
    // A method appended to the task with these subtasks (null makes a dead reference)
    // and, when given, these parameters with the switch set.
    gcPlannerMethod* Method(gcPlannerCompoundTask* task, const std::vector<const gcPlannerTask*>& subtasks,
                            const std::vector<float>& parameters = {});
    // An empty method slot appended to the task.
    static void EmptySlot(gcPlannerCompoundTask* task) { task->m_methods.Add(nullptr); }
    // Makes the event run `hook` (after whatever it runs already).
    void On(gcEvent& event, std::function<float()> hook);
    // The event answers `value`.
    void Answer(gcEvent& event, float value) {
        On(event, [value] { return value; });
    }

    // The chosen methods of the agent's plan as (task, method) pairs.
    std::vector<std::pair<const gcPlannerTask*, int>> Plan() const;

    // Reads the object from a data file's bytes; Read's answer.
    bool ReadFile(cBase* object, const std::vector<uint8_t>& bytes);
    static fixture::ObjRef Ref(const gcPlannerTask* t) {
        return {t->GetType()->GetTypeId(), t->GetGUID().a, t->GetGUID().b};
    }

    cDynamicMemPool pool{"PlannerTest", 1u << 20, 0, 1.0f};
    fixture::DiscFolder disc;
    tPlanSet* set = nullptr;
    gcEntity* entity = nullptr;
    tAgent agent;
    std::vector<std::function<float()>> hooks;
    unsigned int nextGuid = 1;
    int files = 0;
};

}  // namespace plannertest
