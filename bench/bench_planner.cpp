// Goal planning: MakePlan for one goal over a task network six compound levels deep,
// each compound task with three methods and the cheapest sought (no first-valid
// shortcut), so every one of the 1,092 methods is evaluated on each plan. Each method
// names its own compound task of the next level (a tree, nothing shared) and two
// primitive tasks; the costs tie two of the three methods at every level, so every
// choice draws from the generator. Once with empty events (conditions hold without
// running) and once with every precondition running one action that answers 1.0.
// Figure: plans per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cRandom.h"
#include "entity/gcPlanner.h"
#include "entity/gcPlannerTask.h"
#include "tests/support/OneGoalAgent.h"

namespace {

// An action that answers 1.0 from its run and does nothing else.
class bYes : public gcAction {
    cDECLARE_TYPE(bYes)
    explicit bYes(cBase* owner) : gcAction(owner) {}
    float Evaluate() const override {
        if (gcEventStackData* data = gcEvent::GetCurStackData()) {
            data->m_fReturnValue = 1.0f;
            data->m_nFlags |= gcEventStackData::kReturn;
        }
        return 1.0f;
    }
    void AssignCopy(const cBase*) override {}
};

cDEFINE_TYPE(bYes, gcAction, 0x7E5A0A01u, "Bench Yes", nullptr, nullptr, 4, 0);

constexpr int kLevels = 6;
constexpr int kMethods = 3;

using Agent = tOneGoalAgent;

class Network {
public:
    explicit Network(bool actions) : m_bActions(actions) { m_pRoot = Compound(1); }
    ~Network() {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) delete *it;
    }
    gcPlannerCompoundTask* Root() const { return m_pRoot; }
    int Methods() const { return m_nMethods; }

private:
    template <class T>
    T* Make() {
        T* t = static_cast<T*>(T::New(&m_pool, nullptr));
        t->SetGUID(cGUID(0xBE7C0710u, static_cast<unsigned int>(m_made.size() + 1)));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        m_made.push_back(t);
        return t;
    }
    void Yes(gcEvent& e) {
        if (m_bActions) e.GetActions().Insert(0, new (&m_pool, __FILE__, __LINE__) bYes(nullptr));
    }
    gcPlannerPrimitiveTask* Primitive(float cost) {
        auto* p = Make<gcPlannerPrimitiveTask>();
        p->m_fFixedCost = cost;
        Yes(p->m_precondition);
        return p;
    }
    gcPlannerCompoundTask* Compound(int level) {
        auto* c = Make<gcPlannerCompoundTask>();
        c->m_bTakeFirstValidMethod = false;
        for (int j = 0; j < kMethods; ++j) {
            auto* m = static_cast<gcPlannerMethod*>(gcPlannerMethod::New(&m_pool, c));
            c->m_methods.Add(m);
            ++m_nMethods;
            Yes(m->m_precondition);
            std::vector<gcPlannerTask*> subtasks;
            if (level < kLevels) subtasks.push_back(Compound(level + 1));
            // Method 0 costs 2 a primitive, methods 1 and 2 cost 1: a tie.
            const float cost = j == 0 ? 2.0f : 1.0f;
            subtasks.push_back(Primitive(cost));
            subtasks.push_back(Primitive(cost));
            m->m_subtasks.SetSize(static_cast<int>(subtasks.size()), cHandleT<gcPlannerTask>());
            for (size_t i = 0; i < subtasks.size(); ++i) m->m_subtasks[static_cast<int>(i)] = subtasks[i];
        }
        return c;
    }

    cDynamicMemPool m_pool{"BenchPlanner", 4u << 20, 0, 1.0f};
    bool m_bActions;
    std::vector<cObject*> m_made;
    gcPlannerCompoundTask* m_pRoot = nullptr;
    int m_nMethods = 0;
};

void MakePlan(benchmark::State& state, bool actions) {
    Network network(actions);
    Agent agent;
    agent.goal = cHandleT<gcPlannerTask>(network.Root());
    cSetRandomSeed(0, 0);
    for (auto _ : state) {
        gcPlanner::MakePlan(&agent);
        benchmark::DoNotOptimize(agent.length);
    }
    if (agent.length != kLevels || agent.started != static_cast<long>(state.iterations()))
        state.SkipWithError("the network did not plan");
    state.SetItemsProcessed(state.iterations());
    state.counters["methods"] = network.Methods();
}

void BM_MakePlanEmptyEvents(benchmark::State& state) { MakePlan(state, false); }
void BM_MakePlanOneActionEvents(benchmark::State& state) { MakePlan(state, true); }

}  // namespace

BENCHMARK(BM_MakePlanEmptyEvents)->Name("make_plan_depth6_x3/empty_events");
BENCHMARK(BM_MakePlanOneActionEvents)->Name("make_plan_depth6_x3/one_action_events");
