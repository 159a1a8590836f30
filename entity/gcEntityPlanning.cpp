// Goal tasks of an entity: the goal list, the walk down and up the task network that
// keeps the node stack on the primitive task being executed (following a stored plan,
// or choosing methods on the way and backtracking), the execution of that task, the
// per-frame planning update, and the planning state's stream form.
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityPlanningState.h"
#include "entity/gcPlanner.h"
#include "entity/gcPlannerTask.h"

namespace entityplanning {

// Immediate completions one execution runs before it leaves the rest to the next
// planning update: a looping method whose tasks all finish at once would otherwise
// never return.
constexpr int kMaxImmediateCompletions = 16;

gcPlannerCompoundTask* ResolveCompound(const cHandle& handle) {
    return dcast<gcPlannerCompoundTask*>(gcPlannerTask::Resolve(handle));
}

// Methods of a task within reach of a node's signed-byte index.
int ReachableMethods(const gcPlannerCompoundTask* task) {
    const int n = task->GetNumMethods();
    return n < gcPlanner::kMaxMethods ? n : gcPlanner::kMaxMethods;
}

// A method the walk may enter: there, with subtasks, and its precondition holds. One
// without subtasks has nothing to execute and counts as one whose precondition fails.
bool MethodApplies(const gcPlannerMethod* method, gcPlanningAgent* agent) {
    return method && method->GetNumSubtasks() > 0 && method->CheckPrecondition(agent);
}

void ReadIndex(cInStream& in, signed char& index) {
    char c = 0;
    in.Read(c, 8, false);
    index = static_cast<signed char>(c);
}

// A count and that many entries. Entries past the list's end are read and dropped,
// so the stream stays in step; false when the count is outside 0 .. N.
template <class T, int N, class F>
bool ReadEntries(cInStream& in, signed char& count, T (&list)[N], F read) {
    ReadIndex(in, count);
    for (int i = 0; i < count; ++i) {
        T scratch;
        read(i < N ? list[i] : scratch);
    }
    return count >= 0 && count <= N;
}

void WriteIndex(cOutStream& out, signed char value) { out.Write(static_cast<char>(value), 8, false); }

}  // namespace entityplanning


// --- Queries and the goal list ----------------------------------------------------------------

bool gcEntity::IsExecutingGoalTask() const { return m_pPlanningState && m_pPlanningState->m_bExecuting; }

bool gcEntity::IsUsingPreplanning() const { return m_pPlanningState && m_pPlanningState->m_bPreplanning; }

int gcEntity::GetNumGoalTasks() const { return m_pPlanningState ? m_pPlanningState->m_nGoalCount : 0; }

cHandleT<gcPlannerTask> gcEntity::GetGoalTask(int index) const {
    const gcGoalTaskConfig* goal = m_pPlanningState ? m_pPlanningState->GetGoal(index) : nullptr;
    return goal ? goal->m_task : cHandleT<gcPlannerTask>();
}

void gcEntity::AddGoalTask(cHandleT<gcPlannerTask> task, cBase* participant, char priority, bool afterEqual) {
    gcEntityPlanningState* s = m_pPlanningState;
    if (!s || !gcPlannerTask::Resolve(task)) return;
    // The list is full: refused quietly.
    if (s->m_nGoalCount >= gcEntityPlanningState::kMaxGoals) return;
    const signed char p = static_cast<signed char>(priority);
    const int key = afterEqual ? p + 1 : p;
    int i = 0;
    while (i < s->m_nGoalCount && s->m_goals[i].m_nPriority < key) ++i;
    if (i <= s->m_nCurrentGoal) ++s->m_nCurrentGoal;
    for (int j = s->m_nGoalCount; j > i; --j) s->m_goals[j] = s->m_goals[j - 1];
    ++s->m_nGoalCount;
    const cObject* object = dcast<const cObject*>(participant);
    s->m_goals[i] = gcGoalTaskConfig(task, cHandle(object), p);
    m_nUpdateRequests |= kUpdatePlanning;
}

void gcEntity::RemoveGoalTask(int index) {
    gcEntityPlanningState* s = m_pPlanningState;
    if (!s || index < 0 || index >= s->m_nGoalCount) return;
    --s->m_nGoalCount;
    if (index < s->m_nCurrentGoal) --s->m_nCurrentGoal;
    for (int j = index; j < s->m_nGoalCount; ++j) s->m_goals[j] = s->m_goals[j + 1];
    s->m_goals[s->m_nGoalCount] = gcGoalTaskConfig();
    m_nUpdateRequests |= kUpdatePlanning;
}

void gcEntity::ClearGoalTasks(char priority) {
    gcEntityPlanningState* s = m_pPlanningState;
    if (!s) return;
    const signed char p = static_cast<signed char>(priority);
    int i = 0;
    while (i < s->m_nGoalCount && s->m_goals[i].m_nPriority <= p) {
        if (s->m_goals[i].m_nPriority == p)
            RemoveGoalTask(i);
        else
            ++i;
    }
}

void gcEntity::SetCurGoalTask(char index) {
    if (!m_pPlanningState) return;
    m_pPlanningState->m_nCurrentGoal = static_cast<signed char>(index);
    m_pPlanningState->m_bExecuting = true;
    m_nUpdateRequests |= kUpdatePlanning;
}

cObject* gcEntity::GetCurGoalTaskParticipant() const {
    const gcGoalTaskConfig* goal = m_pPlanningState ? m_pPlanningState->GetGoal(m_pPlanningState->m_nCurrentGoal) : nullptr;
    return goal ? goal->m_participant.Get() : nullptr;
}

// --- Starting, the plan and replans -----------------------------------------------------------

void gcEntity::StartExecutingGoalTasks(bool preplanning, cTimeValue replanInterval) {
    gcEntityPlanningState* s = m_pPlanningState;
    if (!s) return;
    s->m_bPreplanning = preplanning;
    s->m_replanCountdown = replanInterval;
    s->m_replanInterval = replanInterval;
    s->m_bExecutePending = false;
    if (preplanning) {
        gcPlanner::MakePlan(this);
        return;
    }
    ClearPlan();
    SetCurGoalTask(0);
    AdvanceGoalTaskState();
    ExecuteCurSubTask();
}

void gcEntity::ClearPlan() {
    if (!m_pPlanningState) return;
    m_pPlanningState->m_nPlanLength = 0;
    m_pPlanningState->m_nDepth = 0;
}

bool gcEntity::AddPlanEntry(const gcPlannerMethodHelper& entry) {
    gcEntityPlanningState* s = m_pPlanningState;
    if (!s || s->m_nPlanLength < 0 || s->m_nPlanLength >= gcEntityPlanningState::kMaxPlanLength) return false;
    s->m_plan[s->m_nPlanLength++] = entry;
    return true;
}

void gcEntity::QueueReplan() {
    if (!m_pPlanningState) return;
    ClearPlan();
    m_pPlanningState->m_replanCountdown = -1;
}

void gcEntity::SetCompletionInterval(cTimeValue interval) {
    if (!m_pPlanningState) return;
    m_pPlanningState->m_completionInterval = interval;
    m_pPlanningState->m_completionCountdown = interval;
}

// --- The node stack ---------------------------------------------------------------------------

const gcGoalTaskStateNode* gcEntity::GetLastGoalTaskStateNode() const {
    return m_pPlanningState ? m_pPlanningState->GetLastNode() : nullptr;
}

gcPlannerPrimitiveTask* gcEntity::GetCurrentSubTask() const {
    const gcGoalTaskStateNode* node = GetLastGoalTaskStateNode();
    const gcPlannerMethod* method = node ? node->Get() : nullptr;
    return method ? dcast<gcPlannerPrimitiveTask*>(method->GetSubtask(node->m_nSubtask)) : nullptr;
}

bool gcEntity::MoveGoalTaskStateDownToFirstPTask() {
    gcEntityPlanningState* s = m_pPlanningState;
    if (!s) return true;
    cHandleT<gcPlannerTask> handle;
    if (s->m_nDepth <= 0) {
        if (const gcGoalTaskConfig* goal = s->GetGoal(s->m_nCurrentGoal)) handle = goal->m_task;
    } else if (const gcGoalTaskStateNode* node = s->GetLastNode()) {
        // A node naming a method or subtask its task does not have ends the way here.
        const gcPlannerMethod* method = node->Get();
        if (method && node->m_nSubtask >= 0 && node->m_nSubtask < method->GetNumSubtasks())
            handle = method->m_subtasks[node->m_nSubtask];
    }
    while (gcPlannerCompoundTask* task = entityplanning::ResolveCompound(handle)) {
        // Deeper than the stack holds: the method that led here has failed.
        if (s->m_nDepth >= gcEntityPlanningState::kMaxNodes) return false;
        gcGoalTaskStateNode& node = s->m_nodes[s->m_nDepth++];
        node = gcGoalTaskStateNode(handle, 0, -1);
        if (s->m_bPreplanning) {
            int e = 0;
            const int length = s->m_nPlanLength < gcEntityPlanningState::kMaxPlanLength ? s->m_nPlanLength
                                                                                       : gcEntityPlanningState::kMaxPlanLength;
            while (e < length && s->m_plan[e].m_task != handle) ++e;
            if (e >= length) {
                // Not in the plan (a replan has cleared it): nothing to execute until
                // the replan.
                --s->m_nDepth;
                return true;
            }
            node.m_nMethod = s->m_plan[e].m_nMethod;
        } else {
            const int count = entityplanning::ReachableMethods(task);
            bool found = false;
            for (int j = 0; j < count && !found; ++j) {
                node.m_nMethod = static_cast<signed char>(j);
                const gcPlannerMethod* method = task->GetMethod(j);
                // An empty slot stops the choice; the node names it, and the search
                // for a new method passes over it.
                if (!method) return false;
                found = entityplanning::MethodApplies(method, this);
            }
            if (!found) return false;
        }
        node.m_nSubtask = 0;
        const gcPlannerMethod* method = node.Get();
        handle = method && method->GetNumSubtasks() > 0 ? method->m_subtasks[0] : cHandleT<gcPlannerTask>();
    }
    return true;
}

void gcEntity::MoveGoalTaskStateUpToNextTask() {
    gcEntityPlanningState* s = m_pPlanningState;
    if (!s) return;
    for (;;) {
        gcGoalTaskStateNode* node = s->GetLastNode();
        if (!node) return;
        const gcPlannerMethod* method = node->Get();
        const int last = method ? method->GetNumSubtasks() - 1 : -1;
        const bool atLast = node->m_nSubtask >= last;
        if (atLast && method && method->WillLoop(this)) {
            node->m_nSubtask = 0;
            return;
        }
        if (!atLast) {
            ++node->m_nSubtask;
            return;
        }
        if (--s->m_nDepth > 0) continue;
        // The goal is achieved.
        RemoveGoalTask(s->m_nCurrentGoal);
        if (s->m_bPreplanning)
            QueueReplan();
        else
            AdvanceGoalTaskState();
        return;
    }
}

void gcEntity::MoveGoalTaskStateUpToNewMethod() {
    gcEntityPlanningState* s = m_pPlanningState;
    if (!s) return;
    for (;;) {
        gcGoalTaskStateNode* node = s->GetLastNode();
        if (!node) return;
        const gcPlannerCompoundTask* task = entityplanning::ResolveCompound(node->m_task);
        const int count = task ? entityplanning::ReachableMethods(task) : 0;
        int j = node->m_nMethod + 1;
        while (j < count && !entityplanning::MethodApplies(task->GetMethod(j), this)) ++j;
        if (j < count) {
            node->m_nMethod = static_cast<signed char>(j);
            node->m_nSubtask = 0;
            return;
        }
        // No method left: the node is abandoned, and its parent tries its next one.
        if (--s->m_nDepth <= 0) {
            s->m_nDepth = 0;
            ++s->m_nCurrentGoal;
            return;
        }
    }
}

void gcEntity::AdvanceGoalTaskState() {
    if (!m_pPlanningState) return;
    MoveGoalTaskStateUpToNextTask();
    while (!MoveGoalTaskStateDownToFirstPTask()) MoveGoalTaskStateUpToNewMethod();
}

// --- Execution --------------------------------------------------------------------------------

void gcEntity::ExecuteCurSubTask() {
    gcEntityPlanningState* s = m_pPlanningState;
    if (!s) return;
    s->m_bExecutePending = false;
    int completions = 0;
    while (gcPlannerPrimitiveTask* task = GetCurrentSubTask()) {
        const gcGoalTaskStateNode* node = s->GetLastNode();
        const float parameter = node->Get()->GetSubtaskParameter(node->m_nSubtask);
        if (!task->CheckPrecondition(this, parameter)) {
            if (s->m_bPreplanning) {
                QueueReplan();
                return;
            }
            // Backtrack to the next method that leads to a primitive task.
            do MoveGoalTaskStateUpToNewMethod();
            while (!MoveGoalTaskStateDownToFirstPTask());
            continue;
        }
        const cTimeValue duration = cTimeValue::FromSeconds(task->RunOperator(this, parameter));
        if (static_cast<int>(s->m_replanCountdown) < 0) return;
        if (static_cast<int>(duration) > 0) {
            SetCompletionInterval(duration);
            return;
        }
        if (task->m_bUseCompletionInterval) {
            SetCompletionInterval(task->m_completionInterval);
            return;
        }
        AdvanceGoalTaskState();
        if (++completions >= entityplanning::kMaxImmediateCompletions) {
            // The rest at the next planning update; no completion check meanwhile.
            SetCompletionInterval(0);
            s->m_bExecutePending = true;
            return;
        }
    }
}

void gcEntity::UpdatePlanning(cTimeValue frameTime) {
    gcEntityPlanningState* s = m_pPlanningState;
    if (!s) return;
    if (static_cast<int>(s->m_replanInterval) > 0) s->m_replanCountdown -= frameTime;
    if (static_cast<int>(s->m_replanCountdown) < 0) StartExecutingGoalTasks(s->m_bPreplanning, s->m_replanInterval);
    // An execution left over from the last call goes on first; the task it starts is
    // polled from the next update on.
    if (s->m_bExecutePending) {
        ExecuteCurSubTask();
    } else if (static_cast<int>(s->m_completionInterval) > 0) {
        s->m_completionCountdown -= frameTime;
        if (static_cast<int>(s->m_completionCountdown) < 0) {
            if (gcPlannerPrimitiveTask* task = GetCurrentSubTask()) {
                if (task->CheckCompletion(this)) {
                    AdvanceGoalTaskState();
                    ExecuteCurSubTask();
                } else {
                    s->m_completionCountdown = s->m_completionInterval;
                }
            }
        }
    }
    m_nUpdateRequests |= kUpdatePlanning;
}

// --- Stream form ------------------------------------------------------------------------------

void gcEntityPlanningState::Write(cOutStream& out) const {
    out.Write(m_bExecuting);
    out.Write(m_bPreplanning);
    const int goals = m_nGoalCount >= 0 && m_nGoalCount <= kMaxGoals ? m_nGoalCount : 0;
    entityplanning::WriteIndex(out, static_cast<signed char>(goals));
    for (int i = 0; i < goals; ++i) {
        out.Write(m_goals[i].m_task);
        out.Write(m_goals[i].m_participant);
        entityplanning::WriteIndex(out, m_goals[i].m_nPriority);
    }
    const int length = m_nPlanLength >= 0 && m_nPlanLength <= kMaxPlanLength ? m_nPlanLength : 0;
    entityplanning::WriteIndex(out, static_cast<signed char>(length));
    for (int i = 0; i < length; ++i) {
        out.Write(m_plan[i].m_task);
        entityplanning::WriteIndex(out, m_plan[i].m_nMethod);
    }
    const int depth = m_nDepth >= 0 && m_nDepth <= kMaxNodes ? m_nDepth : 0;
    entityplanning::WriteIndex(out, static_cast<signed char>(depth));
    for (int i = 0; i < depth; ++i) {
        out.Write(m_nodes[i].m_task);
        entityplanning::WriteIndex(out, m_nodes[i].m_nMethod);
        entityplanning::WriteIndex(out, m_nodes[i].m_nSubtask);
    }
    out.Write(m_completionInterval);
    out.Write(m_completionCountdown);
    out.Write(m_replanInterval);
    out.Write(m_replanCountdown);
    entityplanning::WriteIndex(out, m_nCurrentGoal);
}

bool gcEntityPlanningState::Read(cInStream& in) {
    // Read into a copy, so that a refused stream leaves nothing half applied.
    gcEntityPlanningState r;
    in.Read(r.m_bExecuting);
    in.Read(r.m_bPreplanning);
    bool ok = entityplanning::ReadEntries(in, r.m_nGoalCount, r.m_goals, [&](gcGoalTaskConfig& goal) {
        in.Read(goal.m_task);
        in.Read(goal.m_participant);
        entityplanning::ReadIndex(in, goal.m_nPriority);
    });
    ok &= entityplanning::ReadEntries(in, r.m_nPlanLength, r.m_plan, [&](gcPlannerMethodHelper& entry) {
        in.Read(entry.m_task);
        entityplanning::ReadIndex(in, entry.m_nMethod);
    });
    ok &= entityplanning::ReadEntries(in, r.m_nDepth, r.m_nodes, [&](gcGoalTaskStateNode& node) {
        in.Read(node.m_task);
        entityplanning::ReadIndex(in, node.m_nMethod);
        entityplanning::ReadIndex(in, node.m_nSubtask);
    });
    in.Read(r.m_completionInterval);
    in.Read(r.m_completionCountdown);
    in.Read(r.m_replanInterval);
    in.Read(r.m_replanCountdown);
    entityplanning::ReadIndex(in, r.m_nCurrentGoal);
    if (!ok || in.IsUnderflow()) {
        *this = gcEntityPlanningState();
        in.SetUnderflow(true);
        return false;
    }
    // The stream does not carry an execution left for the next update; a state that
    // executes a task without a completion interval is one.
    r.m_bExecutePending = r.m_bExecuting && r.m_nDepth > 0 && static_cast<int>(r.m_completionInterval) == 0;
    *this = r;
    return true;
}
