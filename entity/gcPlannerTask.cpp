// Planner tasks: registration, blocks, copies, reference visits, costs and
// conditions.
#include "entity/gcPlannerTask.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcPlanner.h"
#include "entity/gcPlanningAgent.h"

// Implements the nodes of the task network: primitive tasks whose cost, conditions and operator
// are script events, and compound tasks that hold alternative methods. Cost requests run down the
// network, from a compound task through its methods to their subtasks, until primitive tasks
// answer with a number or an event result. A counter shared by the nested estimates bounds that
// descent. Handles to tasks go through Resolve first, so callers work with loaded tasks only. Both
// Read overrides that add fields read the base block first, in the order the data was stored.
cDEFINE_TYPE(gcPlannerTask, cObject, 710, "Planner Task", "Planner Tasks", "tsk", 0, cType::kExternal);
cDEFINE_TYPE(gcPlannerPrimitiveTask, gcPlannerTask, 717, "Primitive Task", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcPlannerCompoundTask, gcPlannerTask, 718, "Compound Task", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcPlannerTaskGroup, cGroup, 711, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcPlannerTask::Type()));

namespace {

// Compound levels the cost estimate is inside now. The estimate recurses through the
// network like the search, and a network that reaches itself must not take the
// stack with it. Main thread only, like all planning.
int g_nPlannerCostDepth = 0;

// Counts one level for as long as it lives. The destructor takes the level back however GetCost
// returns, so the counter is 0 again once the outermost estimate ends.
struct PlannerCostLevel {
    PlannerCostLevel() { ++g_nPlannerCostDepth; }
    ~PlannerCostLevel() { --g_nPlannerCostDepth; }
};

}  // namespace

// --- Base --------------------------------------------------------------------------------------

gcPlannerTask::~gcPlannerTask() {}

bool gcPlannerTask::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// Compound tasks keep this answer: their conditions belong to their methods, which are tested one
// by one.
bool gcPlannerTask::CheckPrecondition(gcPlanningAgent*, float) const { return true; }

// A handle can name an object that exists but is still loading or whose load failed. Both count as
// no task, as does an object of another type, so callers need only test for null.
gcPlannerTask* gcPlannerTask::Resolve(const cHandle& handle) {
    cObject* object = handle.Get();
    if (!object || !object->IsLoaded() || object->DidLoadFail()) return nullptr;
    return dcast<gcPlannerTask*>(object);
}

// --- Primitive tasks ---------------------------------------------------------------------------

gcPlannerPrimitiveTask::gcPlannerPrimitiveTask(cBase* owner)
    : gcPlannerTask(owner),
      m_costEvent(this, "Cost Event"),
      m_precondition(this, "Precondition"),
      m_operatorEvent(this, "Operator"),
      m_completionCheck(this, "Completion Check") {}

gcPlannerPrimitiveTask::~gcPlannerPrimitiveTask() {}

bool gcPlannerPrimitiveTask::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !gcPlannerTask::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_bUseFixedCost);
    block.Read(m_fFixedCost);
    // Events read themselves from the file, not through the block, so each failure has to be
    // passed on to the block by hand. The damage test ahead of each one keeps a broken block from
    // being read further.
    if (!block.IsDamaged() && !m_costEvent.Read(file, pool)) block.MarkDamaged();
    if (!block.IsDamaged() && !m_precondition.Read(file, pool)) block.MarkDamaged();
    if (!block.IsDamaged() && !m_operatorEvent.Read(file, pool)) block.MarkDamaged();
    block.Read(m_bUseCompletionInterval);
    if (!block.IsDamaged() && !m_completionCheck.Read(file, pool)) block.MarkDamaged();
    block.Read(m_completionInterval);
    // A version 1 task keeps the switch as it was, which is off in a new task.
    if (version >= 2) block.Read(m_bUninterruptible);
    return !block.IsDamaged();
}

void gcPlannerPrimitiveTask::AssignCopy(const cBase* source) {
    const gcPlannerPrimitiveTask* other = dcast<const gcPlannerPrimitiveTask*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_bUseFixedCost = other->m_bUseFixedCost;
    m_fFixedCost = other->m_fFixedCost;
    m_costEvent = other->m_costEvent;
    m_precondition = other->m_precondition;
    m_operatorEvent = other->m_operatorEvent;
    m_bUseCompletionInterval = other->m_bUseCompletionInterval;
    m_bUninterruptible = other->m_bUninterruptible;
    m_completionCheck = other->m_completionCheck;
    m_completionInterval = other->m_completionInterval;
}

void gcPlannerPrimitiveTask::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                             unsigned int options) {
    // Only the base call gets the caller's referrer; the events are reported with this task as
    // theirs.
    gcPlannerTask::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_costEvent, mask, this, callback, user, options);
    cVisitReference(&m_precondition, mask, this, callback, user, options);
    cVisitReference(&m_operatorEvent, mask, this, callback, user, options);
    cVisitReference(&m_completionCheck, mask, this, callback, user, options);
}

float gcPlannerPrimitiveTask::GetCost(gcPlanningAgent* agent) const {
    // The cost event runs with parameter 0.0, so a cost cannot depend on the subtask parameter
    // that the precondition and the operator receive.
    return m_bUseFixedCost ? m_fFixedCost : gcApplyPlannerEvent(m_costEvent, agent);
}

bool gcPlannerPrimitiveTask::CheckPrecondition(gcPlanningAgent* agent, float parameter) const {
    return gcCheckPlannerCondition(m_precondition, agent, parameter);
}

float gcPlannerPrimitiveTask::RunOperator(gcPlanningAgent* agent, float parameter) const {
    return gcApplyPlannerEvent(m_operatorEvent, agent, parameter);
}

// An empty check counts as true, so a task without one is finished the first time it is asked.
bool gcPlannerPrimitiveTask::CheckCompletion(gcPlanningAgent* agent) const {
    return gcCheckPlannerCondition(m_completionCheck, agent);
}

// --- Compound tasks ----------------------------------------------------------------------------

gcPlannerCompoundTask::~gcPlannerCompoundTask() {}

bool gcPlannerCompoundTask::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    if (block.GetVersion() != 3 || !gcPlannerTask::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The chosen method is not part of the block; it is working state that planning fills in.
    block.Read(m_bTakeFirstValidMethod);
    m_methods.Read(block);
    return !block.IsDamaged();
}

// Passing the reset on lets each method bring its parameter list back to one entry per subtask.
void gcPlannerCompoundTask::Reset(cMemPool* pool, bool flag) {
    gcPlannerTask::Reset(pool, flag);
    m_methods.Reset(pool);
}

void gcPlannerCompoundTask::AssignCopy(const cBase* source) {
    const gcPlannerCompoundTask* other = dcast<const gcPlannerCompoundTask*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_bTakeFirstValidMethod = other->m_bTakeFirstValidMethod;
    m_methods = other->m_methods;
    m_nChosenMethod = other->m_nChosenMethod;
}

void gcPlannerCompoundTask::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) {
    gcPlannerTask::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_methods.GetSize(); ++i) cVisitReference(m_methods.Get(i), mask, this, callback, user, options);
}

float gcPlannerCompoundTask::GetCost(gcPlanningAgent* agent) const {
    // The test comes before the level is counted, so a refused call leaves the counter alone. With
    // a limit of 12 the outermost task sees 0 and the twelfth nested one sees 11 and goes on; the
    // thirteenth sees 12 and answers -1.0. A task that reaches itself through its methods
    // therefore ends too.
    if (g_nPlannerCostDepth >= gcPlanner::kMaxDepth) return -1.0f;
    const PlannerCostLevel level;
    bool found = false;
    float best = -1.0f;
    for (int i = 0; i < m_methods.GetSize(); ++i) {
        const gcPlannerMethod* method = m_methods.Get(i);
        if (!method || !method->CheckPrecondition(agent)) continue;
        const float c = method->GetCost(agent);
        // The first method whose precondition holds sets the estimate whatever its cost, and later
        // ones can only raise it: 3, 7 and 5 give 7. The first-valid switch plays no part here.
        if (!found || c > best) best = c;
        found = true;
    }
    return best;
}
