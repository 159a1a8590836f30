// libFuzzer target for planner task data: the input is written to a disc folder as a
// data file and read twice, as a compound task and as a primitive task, inside a
// data set that holds two primitive tasks and a compound task of its own (so that
// subtask references in the input can find them, and the compound task itself). What
// was read is copied and visited; when none of its methods names the compound task
// itself and its events hold no loop, it is planned for and its cost estimated.
// Whatever the bytes: reading stays inside the file, every method holds one
// parameter per subtask or none, a search answers -1.0 or a cost, its plan fits the
// list, and everything deletes cleanly back to an empty pool.
//
// Not part of the CMake build. scripts/fuzz-planner.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_planner.cpp <every engine unit>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed task files are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "entity/gcPlanner.h"
#include "entity/gcPlannerTask.h"
#include "tests/support/OneGoalAgent.h"
#include "script/gcFlowControl.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/PlannerWriter.h"

namespace {

using namespace fixture;

constexpr uint32_t kGuidA = 0x71A4;
constexpr uint32_t kPrimitiveB = 1, kPrimitiveC = 2, kCompoundD = 3, kSelf = 4;

class tFuzzPlanSet : public cFactory {
    cDECLARE_TYPE(tFuzzPlanSet)
    explicit tFuzzPlanSet(cBase* owner) : cFactory(owner) {}
    ~tFuzzPlanSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

cDEFINE_TYPE(tFuzzPlanSet, cFactory, 0xF0710001u, "Fuzz Planner Set", nullptr, nullptr, 4, 0);

using tFuzzAgent = tOneGoalAgent;

ObjRef Named(uint32_t type, uint32_t b) { return {type, kGuidA, b}; }

void WriteSeeds(const char* dir) {
    MethodData m;
    m.precondition = {Return(Num(1))};
    m.subtasks = {Named(planner_id::kPrimitiveTask, kPrimitiveB), Named(planner_id::kCompoundTask, kCompoundD),
                  Named(planner_id::kPrimitiveTask, kPrimitiveC)};
    m.hasSubtaskParameters = true;
    m.parameters = {1, 2};
    m.loops = true;
    m.loopExit = {Return(Param(0))};
    MethodData old;
    old.version = 1;
    old.subtasks = {Named(planner_id::kPrimitiveTask, kPrimitiveC)};
    MethodData self;
    self.subtasks = {Named(planner_id::kCompoundTask, kSelf)};
    CompoundTaskData c;
    c.takeFirstValidMethod = false;
    c.methods = {m, old, std::nullopt, self};
    fuzzseed::Write(dir, "compound", CompoundTaskFile(c));
    c.methods = {m, old};
    fuzzseed::Write(dir, "compound_noself", CompoundTaskFile(c));
    PrimitiveTaskData p;
    p.useFixedCost = false;
    p.cost = {Return(Num(3))};
    p.precondition = {Return(Param(0))};
    p.operatorEvent = {Return(Num(0.5f))};
    p.completionCheck = {Return(Num(1))};
    fuzzseed::Write(dir, "primitive", PrimitiveTaskFile(p));
    p.version = 1;
    fuzzseed::Write(dir, "primitive_v1", PrimitiveTaskFile(p));
}

int s_loops = 0;

template <class T>
T* Made(tFuzzPlanSet* set, uint32_t b) {
    T* t = static_cast<T*>(set->CreateObject(T::Type(), cGUID(kGuidA, b), false, 0, false));
    if (!t) abort();
    t->SetFlags(cObject::kLoaded);
    return t;
}

void CheckParameters(const gcPlannerCompoundTask* c) {
    for (int i = 0; i < c->GetNumMethods(); ++i) {
        const gcPlannerMethod* m = c->GetMethod(i);
        if (!m) continue;
        const int n = m->m_subtaskParameters.GetSize();
        if (n != (m->m_bHasSubtaskParameters ? m->GetNumSubtasks() : 0)) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cDynamicMemPool pool("FuzzPlanner", 1u << 22, 0, 1.0f);
    static DiscFolder disc;
    disc.Write("t.dat", data, size);

    tFuzzPlanSet* set = new (&pool, __FILE__, __LINE__) tFuzzPlanSet(nullptr);
    pool.SetFactory(set);
    set->CreateGroups(false, true, true, nullptr);
    gcPlannerPrimitiveTask* b = Made<gcPlannerPrimitiveTask>(set, kPrimitiveB);
    Made<gcPlannerPrimitiveTask>(set, kPrimitiveC)->m_fFixedCost = 2.0f;
    gcPlannerCompoundTask* d = Made<gcPlannerCompoundTask>(set, kCompoundD);
    auto* dm = static_cast<gcPlannerMethod*>(gcPlannerMethod::New(&pool, d));
    d->m_methods.Add(dm);
    dm->m_subtasks.SetSize(1, cHandleT<gcPlannerTask>(b));
    gcPlannerCompoundTask* self = Made<gcPlannerCompoundTask>(set, kSelf);

    for (int pass = 0; pass < 2; ++pass) {
        cFile file;
        if (!file.Open("t.dat")) break;
        const unsigned int fileSize = file.GetSize();
        gcPlannerTask* task = pass == 0 ? static_cast<gcPlannerTask*>(self)
                                        : static_cast<gcPlannerTask*>(gcPlannerPrimitiveTask::New(&pool, nullptr));
        task->Read(file, &pool);
        if (file.GetCurrentPos() > ((fileSize + 3) & ~3u)) abort();
        file.Close(true);

        gcPlannerTask* copy = static_cast<gcPlannerTask*>(task->GetType()->New(&pool, nullptr));
        copy->AssignCopy(task);
        s_loops = 0;
        // A pass's own mark bit, so that a network reaching itself is walked once.
        copy->VisitReferences(0x100000, nullptr, [](cBase*, cBase* to, void*) {
            if (to->IsA(gcDoWhile::Type())) ++s_loops;
        }, nullptr, 0);
        bool reachesItself = false;
        if (const gcPlannerCompoundTask* c = dcast<const gcPlannerCompoundTask*>(task)) {
            CheckParameters(c);
            CheckParameters(static_cast<const gcPlannerCompoundTask*>(copy));
            for (int i = 0; i < c->GetNumMethods(); ++i)
                if (const gcPlannerMethod* m = c->GetMethod(i))
                    for (int k = 0; k < m->GetNumSubtasks(); ++k)
                        if (m->GetSubtask(k) == self) reachesItself = true;
        }
        // Loops run 10,000 passes each, and a task reaching itself is searched to the
        // depth limit along every branch: both are slow, not wrong.
        if (s_loops == 0 && !reachesItself) {
            tFuzzAgent agent;
            agent.goal = cHandleT<gcPlannerTask>(task);
            const float cost = gcPlanner::CalcPlanForTask(&agent, agent.goal, 1.0f);
            (void)cost;
            task->GetCost(&agent);
            gcPlanner::MakePlan(&agent);
            if (agent.length > gcPlanner::kMaxPlanLength) abort();
        }
        if (gcEvent::gcStack::s_pCurStackItem || gcEvent::gcStack::s_nDepth) abort();
        delete copy;
        if (pass == 1) delete task;
    }
    pool.SetFactory(nullptr);
    delete set;
    if (pool.GetAllocator()->GetUsedSize() != 0) abort();
    return 0;
}
