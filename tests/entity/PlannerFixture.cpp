// The planner tests' harness.
#include "tests/entity/PlannerFixture.h"

#include "core/cFile.h"
#include "sdk/hostcontrol_dvd.h"

namespace plannertest {

namespace {
// Sets up one planner test at a time: tasks go into a data set, methods link them by handle, and
// events call back into the test through hook actions. A tPlanHook holds just an index; this
// pointer leads it to the running fixture's hooks between SetUp and TearDown. On adds a hook
// together with its action, Method wires up a compound task, and Plan turns the agent's result
// into pairs that tests can compare.
std::vector<std::function<float()>>* g_planHooks = nullptr;
}

cDEFINE_TYPE(tPlanHook, gcAction, kHookId, "Test Planner Hook", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tPlanSet, cFactory, 0x7E5A0902u, "Test Planner Set", nullptr, nullptr, 4, 0);

// An id outside the list, or no running fixture, gives 0 instead of a call. The number also goes
// into the current stack data, marked with kReturn: a hook answering 3 leaves m_fReturnValue at 3.
float tPlanHook::Evaluate() const {
    const float v = g_planHooks && m_nId >= 0 && m_nId < static_cast<int>(g_planHooks->size()) ? (*g_planHooks)[m_nId]()
                                                                                               : 0.0f;
    if (gcEventStackData* data = gcEvent::GetCurStackData()) {
        data->m_fReturnValue = v;
        data->m_nFlags |= gcEventStackData::kReturn;
    }
    return v;
}

void tPlanHook::AssignCopy(const cBase* source) {
    if (const tPlanHook* other = dcast<const tPlanHook*>(source)) {
        AssignAction(*other);
        // The copy shares the source's hook, since just the index is carried over.
        m_nId = other->m_nId;
    }
}

void PlannerTest::SetUp() {
    host::ResetDVD();
    gcEvent::SetEventsEnabled(1);
    g_planHooks = &hooks;
    set = new (&pool, __FILE__, __LINE__) tPlanSet(nullptr);
    pool.SetFactory(set);
    set->CreateGroups(false, true, true, nullptr);
    entity = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
    agent.self = entity;
}

void PlannerTest::TearDown() {
    // Plan and goals hold handles to tasks, so they are emptied before the set that holds those
    // tasks goes.
    agent.plan.clear();
    agent.goals.clear();
    delete entity;
    delete set;
    pool.SetFactory(nullptr);
    g_planHooks = nullptr;
    gcEvent::SetEventsEnabled(1);
    EXPECT_EQ(gcEvent::gcStack::s_nDepth, 0);
    // Comes after the deletes, so a nonzero size means that something allocated from the pool was
    // not given back.
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u) << "objects left behind in the pool";
}

gcPlannerPrimitiveTask* PlannerTest::Primitive(float cost) {
    // Primitive and compound tasks draw on the same counter, so no two in a test share a GUID.
    auto* t = static_cast<gcPlannerPrimitiveTask*>(
        set->CreateObject(gcPlannerPrimitiveTask::Type(), cGUID(kGuid, nextGuid++), false, 0, false));
    EXPECT_NE(t, nullptr);
    t->SetFlags(cObject::kLoaded);
    t->m_fFixedCost = cost;
    return t;
}

gcPlannerCompoundTask* PlannerTest::Compound(bool takeFirstValidMethod) {
    auto* t = static_cast<gcPlannerCompoundTask*>(
        set->CreateObject(gcPlannerCompoundTask::Type(), cGUID(kGuid, nextGuid++), false, 0, false));
    EXPECT_NE(t, nullptr);
    t->SetFlags(cObject::kLoaded);
    t->m_bTakeFirstValidMethod = takeFirstValidMethod;
    return t;
}

gcPlannerMethod* PlannerTest::Method(gcPlannerCompoundTask* task, const std::vector<const gcPlannerTask*>& subtasks,
                                     const std::vector<float>& parameters) {
    auto* m = static_cast<gcPlannerMethod*>(gcPlannerMethod::New(&pool, task));
    task->m_methods.Add(m);
    EXPECT_TRUE(m->m_subtasks.SetSize(static_cast<int>(subtasks.size()), cHandleT<gcPlannerTask>()));
    for (size_t i = 0; i < subtasks.size(); ++i) {
        if (subtasks[i]) {
            m->m_subtasks[static_cast<int>(i)] = cHandleT<gcPlannerTask>(subtasks[i]);
        } else {
            // The handle of a task that is gone.
            gcPlannerPrimitiveTask* gone = Primitive();
            // The handle is taken while the task exists and the task is deleted afterwards;
            // nextGuid just counts up, so no later task takes over its GUID.
            m->m_subtasks[static_cast<int>(i)] = cHandleT<gcPlannerTask>(gone);
            delete gone;
        }
    }
    if (!parameters.empty()) {
        m->m_bHasSubtaskParameters = true;
        EXPECT_TRUE(m->m_subtaskParameters.SetSize(static_cast<int>(parameters.size()), 0.0f));
        for (size_t i = 0; i < parameters.size(); ++i) m->m_subtaskParameters[static_cast<int>(i)] = parameters[i];
    }
    // Reset runs last, when subtasks and parameters are in place.
    m->Reset(&pool, true);
    return m;
}

void PlannerTest::On(gcEvent& event, std::function<float()> hook) {
    hooks.push_back(std::move(hook));
    auto* node = new (&pool, __FILE__, __LINE__) tPlanHook(nullptr);
    // The index of the hook just pushed: the third one gets 2.
    node->m_nId = static_cast<int>(hooks.size()) - 1;
    event.GetActions().Insert(event.GetActions().GetSize(), node);
}

std::vector<std::pair<const gcPlannerTask*, int>> PlannerTest::Plan() const {
    std::vector<std::pair<const gcPlannerTask*, int>> out;
    for (const gcPlannerMethodHelper& e : agent.plan) out.emplace_back(e.m_task.Get(), e.m_nMethod);
    return out;
}

bool PlannerTest::ReadFile(cBase* object, const std::vector<uint8_t>& bytes) {
    const std::string name = "task" + std::to_string(files++) + ".dat";
    disc.Write(name, bytes);
    cFile file;
    EXPECT_TRUE(file.Open(name.c_str()));
    const bool ok = object->Read(file, &pool);
    // The bound is the size rounded up to a multiple of four: 10 bytes allow a position of 12, and
    // so do 12 bytes.
    EXPECT_LE(file.GetCurrentPos(), (bytes.size() + 3) & ~size_t{3}) << "read past the file";
    file.Close(true);
    return ok;
}

}  // namespace plannertest
