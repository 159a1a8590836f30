// The planning update of 1,000 entities executing goal tasks, one frame (10 ticks) at
// a time. Every entity pursues the same goal: a compound task whose one method loops
// over two primitive tasks (an exit condition with one action that answers 0.0) that
// poll an empty completion check every 20 ticks, so each entity finishes a task and
// starts the next every third frame. Figure: entity updates per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityPlanningState.h"
#include "entity/gcPlannerTask.h"

namespace {

// An action that answers 0.0 from its run and does nothing else.
class bNo : public gcAction {
    cDECLARE_TYPE(bNo)
    explicit bNo(cBase* owner) : gcAction(owner) {}
    float Evaluate() const override {
        if (gcEventStackData* data = gcEvent::GetCurStackData()) {
            data->m_fReturnValue = 0.0f;
            data->m_nFlags |= gcEventStackData::kReturn;
        }
        return 0.0f;
    }
    void AssignCopy(const cBase*) override {}
};

cDEFINE_TYPE(bNo, gcAction, 0x7E5A0A02u, "Bench No", nullptr, nullptr, 4, 0);

constexpr int kEntities = 1000;

class Crowd {
public:
    Crowd() {
        m_pTemplate = Make<gcEntityTemplate>();
        m_pTemplate->m_nFlags = gcEntityTemplate::kPlanningState;
        auto* goal = Make<gcPlannerCompoundTask>();
        auto* m = static_cast<gcPlannerMethod*>(gcPlannerMethod::New(&m_pool, goal));
        goal->m_methods.Add(m);
        m->m_bLoops = true;
        m->m_loopExitCondition.GetActions().Insert(0, new (&m_pool, __FILE__, __LINE__) bNo(nullptr));
        m->m_subtasks.SetSize(2, cHandleT<gcPlannerTask>());
        for (int i = 0; i < 2; ++i) {
            auto* p = Make<gcPlannerPrimitiveTask>();
            p->m_bUseCompletionInterval = true;
            p->m_completionInterval = 20;
            m->m_subtasks[i] = p;
        }
        for (int i = 0; i < kEntities; ++i) {
            auto* e = static_cast<gcEntity*>(gcEntity::New(&m_pool, nullptr));
            e->SetTemplate(m_pTemplate);
            e->Reset(&m_pool, true);
            e->AddGoalTask(cHandleT<gcPlannerTask>(goal), nullptr, 0, false);
            e->StartExecutingGoalTasks(false, 0);
            m_entities.push_back(e);
        }
    }
    ~Crowd() {
        for (gcEntity* e : m_entities) delete e;
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) delete *it;
    }
    const std::vector<gcEntity*>& Entities() const { return m_entities; }

private:
    template <class T>
    T* Make() {
        T* t = static_cast<T*>(T::New(&m_pool, nullptr));
        t->SetGUID(cGUID(0xBE7C0720u, static_cast<unsigned int>(m_made.size() + 1)));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        m_made.push_back(t);
        return t;
    }

    cDynamicMemPool m_pool{"BenchEntityPlanning", 16u << 20, 0, 1.0f};
    gcEntityTemplate* m_pTemplate = nullptr;
    std::vector<cObject*> m_made;
    std::vector<gcEntity*> m_entities;
};

void BM_UpdatePlanning(benchmark::State& state) {
    Crowd crowd;
    for (auto _ : state) {
        for (gcEntity* e : crowd.Entities()) e->UpdatePlanning(10);
    }
    for (gcEntity* e : crowd.Entities()) {
        if (!e->IsExecutingGoalTask() || !e->GetCurrentSubTask()) {
            state.SkipWithError("an entity stopped executing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
    state.counters["entities"] = kEntities;
}

}  // namespace

BENCHMARK(BM_UpdatePlanning)->Name("update_planning/1000_entities");
