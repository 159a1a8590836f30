// Planner methods: their block, the parameter invariant, conditions and cost.
#include "entity/gcPlannerMethod.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcPlannerTask.h"
#include "entity/gcPlanningAgent.h"

// Holds one way to carry out a compound task and answers whether it may be used, what it costs and
// whether it starts over. Read ends in Reset, which keeps the parameter list in step with the
// subtask list, so that a subtask and its parameter share one index. Costs recurse: GetCost asks
// the subtasks for theirs, and a compound subtask asks its own methods in turn. The helper's Get
// turns a stored task and index back into a method.
cDEFINE_TYPE(gcPlannerMethod, cNamed, 712, "Method", nullptr, nullptr, 4, 0);

gcPlannerMethod::gcPlannerMethod(cBase* owner)
    : cNamed(owner), m_precondition(this, "Precondition"), m_loopExitCondition(this, "Loop Exit Condition") {}

gcPlannerMethod::~gcPlannerMethod() {}

bool gcPlannerMethod::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (!block.IsDamaged() && !m_precondition.Read(file, pool)) block.MarkDamaged();
    block.Read(m_subtasks);
    // A version 1 block ends before these fields, so they keep the values they had: in a new
    // method no parameters, no loop and an empty exit condition.
    if (version >= 2) {
        block.Read(m_bHasSubtaskParameters);
        block.Read(m_subtaskParameters);
        block.Read(m_bLoops);
        if (!block.IsDamaged() && !m_loopExitCondition.Read(file, pool)) block.MarkDamaged();
    }
    // Whatever was read, the parameters match the subtasks afterwards.
    Reset(pool, true);
    return !block.IsDamaged();
}

void gcPlannerMethod::Reset(cMemPool*, bool) {
    // With three subtasks and one stored parameter the list grows to three, the two new ones 0.0;
    // with the switch off it shrinks to none.
    const int n = m_bHasSubtaskParameters ? m_subtasks.GetSize() : 0;
    // The array's own pool: a failed allocation leaves it empty rather than short.
    if (!m_subtaskParameters.SetSize(n, 0.0f)) {
        m_subtaskParameters.RemoveAll();
        m_bHasSubtaskParameters = false;
    }
}

void gcPlannerMethod::AssignCopy(const cBase* source) {
    const gcPlannerMethod* other = dcast<const gcPlannerMethod*>(source);
    if (!other || other == this) return;
    cNamed::AssignCopy(other);
    m_precondition = other->m_precondition;
    m_subtasks = other->m_subtasks;
    m_bLoops = other->m_bLoops;
    m_loopExitCondition = other->m_loopExitCondition;
    m_subtaskParameters = other->m_subtaskParameters;
    m_bHasSubtaskParameters = other->m_bHasSubtaskParameters;
}

void gcPlannerMethod::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    cNamed::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_precondition, mask, this, callback, user, options);
    for (int i = 0; i < m_subtasks.GetSize(); ++i) cVisitReference(m_subtasks[i], mask, this, callback, user, options);
    cVisitReference(&m_loopExitCondition, mask, this, callback, user, options);
}

bool gcPlannerMethod::CheckPrecondition(gcPlanningAgent* agent) const {
    return gcCheckPlannerCondition(m_precondition, agent);
}

bool gcPlannerMethod::CheckLoopExitCondition(gcPlanningAgent* agent) const {
    return gcCheckPlannerCondition(m_loopExitCondition, agent);
}

// An empty exit condition counts as true, so a method with the loop switch set but no exit
// condition does not loop.
bool gcPlannerMethod::WillLoop(gcPlanningAgent* agent) const { return m_bLoops && !CheckLoopExitCondition(agent); }

gcPlannerTask* gcPlannerMethod::GetSubtask(int i) const {
    return i >= 0 && i < m_subtasks.GetSize() ? gcPlannerTask::Resolve(m_subtasks[i]) : nullptr;
}

float gcPlannerMethod::GetSubtaskParameter(int i) const {
    if (!m_bHasSubtaskParameters || i < 0 || i >= m_subtaskParameters.GetSize()) return 0.0f;
    return m_subtaskParameters[i];
}

// Subtasks costing 2 and 3 give 5. A compound subtask passes CheckPrecondition here, because only
// primitive tasks override the base answer of true.
float gcPlannerMethod::GetCost(gcPlanningAgent* agent) const {
    float cost = 0.0f;
    for (int i = 0; i < m_subtasks.GetSize(); ++i) {
        const gcPlannerTask* task = GetSubtask(i);
        if (!task || !task->CheckPrecondition(agent, GetSubtaskParameter(i))) return -1.0f;
        cost += task->GetCost(agent);
    }
    return cost;
}

// The handle is resolved again on each call, so a task that is gone or no longer loaded gives null
// here instead of a stale pointer.
gcPlannerMethod* gcPlannerMethodHelper::Get() const {
    const gcPlannerCompoundTask* task = dcast<const gcPlannerCompoundTask*>(gcPlannerTask::Resolve(m_task));
    return task ? task->GetMethod(m_nMethod) : nullptr;
}
