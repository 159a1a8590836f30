// libFuzzer target for an entity's planning state in its stream form: the input is
// read as the state of an entity whose data set holds a small task network (so that
// object keys in the input can name its tasks), then the entity plans with it: the
// planning update, an advance and an execution. Whatever the bytes: a refused read
// leaves the state empty and not executing, the goal, plan and node counts stay
// within their lists, and what is written afterwards reads back to the same bytes.
//
// Not part of the CMake build. scripts/fuzz-planning-state.sh [seconds] builds it
// like the other targets (clang with libFuzzer, AddressSanitizer and
// UndefinedBehaviorSanitizer, every engine unit). With FUZZ_SEED_DIR set, the streams
// of a few real states are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityPlanningState.h"
#include "entity/gcPlannerTask.h"
#include "tests/fuzz/fuzz_seed.h"

namespace {

constexpr uint32_t kGuidA = 0x71A5;
constexpr int kBuffer = 1024;

class tFuzzStateSet : public cFactory {
    cDECLARE_TYPE(tFuzzStateSet)
    explicit tFuzzStateSet(cBase* owner) : cFactory(owner) {}
    ~tFuzzStateSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

cDEFINE_TYPE(tFuzzStateSet, cFactory, 0xF0710002u, "Fuzz Planning State Set", nullptr, nullptr, 4, 0);

template <class T>
T* Made(tFuzzStateSet* set, uint32_t b) {
    T* t = static_cast<T*>(set->CreateObject(T::Type(), cGUID(kGuidA, b), false, 0, false));
    if (!t) abort();
    t->SetFlags(cObject::kLoaded);
    return t;
}

void AddMethod(cMemPool* pool, gcPlannerCompoundTask* task, std::vector<gcPlannerTask*> subtasks) {
    auto* m = static_cast<gcPlannerMethod*>(gcPlannerMethod::New(pool, task));
    task->m_methods.Add(m);
    m->m_subtasks.SetSize(static_cast<int>(subtasks.size()), cHandleT<gcPlannerTask>());
    for (size_t i = 0; i < subtasks.size(); ++i) m->m_subtasks[static_cast<int>(i)] = subtasks[i];
}

// The data set, the entity and its goals, built once. Goal G (key kGuidA ^ 1) has two
// methods: (P1, C) and (P2); C has one method (P2) and a method that loops over P1. P1
// completes at once, P2 polls its completion check every 20 ticks.
struct World {
    World() {
        set = new (&pool, __FILE__, __LINE__) tFuzzStateSet(nullptr);
        pool.SetFactory(set);
        set->CreateGroups(false, true, true, nullptr);
        auto* p1 = Made<gcPlannerPrimitiveTask>(set, 2);
        auto* p2 = Made<gcPlannerPrimitiveTask>(set, 3);
        p2->m_bUseCompletionInterval = true;
        p2->m_completionInterval = 20;
        auto* c = Made<gcPlannerCompoundTask>(set, 4);
        AddMethod(&pool, c, {p2});
        AddMethod(&pool, c, {p1});
        c->GetMethod(1)->m_bLoops = true;
        goal = Made<gcPlannerCompoundTask>(set, 1);
        AddMethod(&pool, goal, {p1, c});
        AddMethod(&pool, goal, {p2});
        tmpl = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        tmpl->SetGUID(cGUID(kGuidA, 100));
        cManager::Add(tmpl);
        tmpl->SetFlags(cObject::kLoaded);
        tmpl->m_nFlags = gcEntityTemplate::kPlanningState;
        entity = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        entity->SetTemplate(tmpl);
        entity->Reset(&pool, true);
        if (!entity->GetPlanningState()) abort();
    }

    cDynamicMemPool pool{"FuzzPlanningState", 1u << 22, 0, 1.0f};
    tFuzzStateSet* set = nullptr;
    gcPlannerCompoundTask* goal = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    gcEntity* entity = nullptr;
};

World& GetWorld() {
    static World world;
    return world;
}

int WriteState(const gcEntityPlanningState& s, uint8_t* buffer) {
    memset(buffer, 0, kBuffer);
    cOutStream out(buffer, kBuffer, false);
    s.Write(out);
    if (out.IsOverflow()) abort();
    return out.NumBytesWritten();
}

void CheckCounts(const gcEntityPlanningState& s) {
    if (s.m_nGoalCount < 0 || s.m_nGoalCount > gcEntityPlanningState::kMaxGoals) abort();
    if (s.m_nPlanLength < 0 || s.m_nPlanLength > gcEntityPlanningState::kMaxPlanLength) abort();
    if (s.m_nDepth < 0 || s.m_nDepth > gcEntityPlanningState::kMaxNodes) abort();
}

void WriteSeeds(const char* dir) {
    World& w = GetWorld();
    gcEntity* e = w.entity;
    uint8_t buffer[kBuffer];
    for (int preplanning = 0; preplanning < 2; ++preplanning) {
        *e->GetPlanningState() = gcEntityPlanningState();
        e->AddGoalTask(cHandleT<gcPlannerTask>(w.goal), w.tmpl, 3, false);
        e->AddGoalTask(cHandleT<gcPlannerTask>(w.goal), nullptr, 1, true);
        e->StartExecutingGoalTasks(preplanning != 0, 600);
        const int n = WriteState(*e->GetPlanningState(), buffer);
        fuzzseed::Write(dir, preplanning ? "preplanned" : "decomposed", std::vector<uint8_t>(buffer, buffer + n));
    }
    *e->GetPlanningState() = gcEntityPlanningState();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = GetWorld();
    gcEntity* e = w.entity;
    gcEntityPlanningState& s = *e->GetPlanningState();
    // A state to be replaced: the read must not keep any of it.
    s = gcEntityPlanningState();
    e->AddGoalTask(cHandleT<gcPlannerTask>(w.goal), nullptr, 0, false);
    e->StartExecutingGoalTasks(false, 0);

    cInStream in(data, static_cast<int>(size > 4096 ? 4096 : size));
    if (!s.Read(in)) {
        if (s.IsExecuting() || s.m_nGoalCount || s.m_nPlanLength || s.m_nDepth) abort();
    }
    CheckCounts(s);

    e->UpdatePlanning(30);
    CheckCounts(s);
    e->AdvanceGoalTaskState();
    e->ExecuteCurSubTask();
    e->UpdatePlanning(700);
    CheckCounts(s);

    // What the state is now reads back whole and writes the same bytes again.
    uint8_t first[kBuffer], second[kBuffer];
    const int n = WriteState(s, first);
    gcEntityPlanningState copy;
    cInStream back(first, n);
    if (!copy.Read(back)) abort();
    if (WriteState(copy, second) != n || memcmp(first, second, n) != 0) abort();
    if (gcEvent::gcStack::s_pCurStackItem || gcEvent::gcStack::s_nDepth) abort();
    return 0;
}
