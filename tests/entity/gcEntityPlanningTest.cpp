// An entity's goal tasks: the goal list, execution of primitive tasks, backtracking
// without a plan, plans and replans, the planning update, and the planning state's
// stream form. Operators log their task's name, so a trace shows what ran in order.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/cManager.h"
#include "core/cStream.h"
#include "entity/gcEntityPlanningState.h"
#include "entity/gcReplicationVisitor.h"
#include "tests/entity/PlannerFixture.h"

namespace plannertest {
namespace {

// Each test hangs a small task network on one entity, starts execution with or without a plan, and
// moves time on by hand through UpdatePlanning. It then compares the operators' log and the
// planning state's fields with exact values. Step and Task build the networks and register names;
// Goals and Current turn the entity's task pointers back into those names. The tests share the
// log, the name table and the entity, so a test that loops over cases has to empty the log and the
// goal list itself. Times in the state are ticks, 600 to the second, while operators answer in
// seconds.
class EntityPlanningTest : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        tmpl = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        tmpl->SetGUID(cGUID(kGuid + 1, 1));
        cManager::Add(tmpl);
        tmpl->SetFlags(cObject::kLoaded);
        // The flag has to be set before the Reset below, because that is where the entity takes it
        // up: a later test clears it, resets again and finds planning off.
        tmpl->m_nFlags = gcEntityTemplate::kPlanningState;
        entity->SetTemplate(tmpl);
        entity->Reset(&pool, true);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test gets as
        // far as dereferencing a missing state through S().
        ASSERT_NE(entity->GetPlanningState(), nullptr);
    }
    void TearDown() override {
        delete other;
        delete tmpl;
        PlannerTest::TearDown();
    }

    // Dereferences without a check, so it can't be used after planning has been switched off on
    // the template.
    gcEntityPlanningState& S() { return *entity->GetPlanningState(); }

    // A primitive task whose operator logs `name` and answers `seconds`.
    gcPlannerPrimitiveTask* Step(const std::string& name, float seconds = 0.0f) {
        gcPlannerPrimitiveTask* p = Primitive();
        names[p] = name;
        // The name and the seconds are captured by value because the operator runs long after this
        // call has returned. The answer steers the execution: with the default 0 the task is done
        // at once and the next one starts in the same call, while 1 keeps it current for 600
        // ticks.
        On(p->m_operatorEvent, [this, name, seconds] {
            trace.push_back(name);
            return seconds;
        });
        return p;
    }
    // A compound task with one method of these subtasks.
    gcPlannerCompoundTask* Task(const std::string& name, const std::vector<const gcPlannerTask*>& subtasks) {
        gcPlannerCompoundTask* c = Compound();
        names[c] = name;
        Method(c, subtasks);
        return c;
    }
    // With the defaults a new goal goes in front of those already there with priority 0, so two
    // plain calls leave the later goal first.
    void Add(const gcPlannerTask* task, int priority = 0, bool afterEqual = false, cBase* participant = nullptr) {
        entity->AddGoalTask(cHandleT<gcPlannerTask>(task), participant, static_cast<char>(priority), afterEqual);
    }
    // An answer of 0 counts as false, so the method or task that owns this precondition can't be
    // used.
    void Fail(gcEvent& event) { Answer(event, 0.0f); }

    std::string Trace() const { return Join(trace); }
    // Lists the goals from index 0 up. The lookup inserts an empty name for a task that was never
    // registered, which is why this can't be const.
    std::string Goals() {
        std::vector<std::string> out;
        for (int i = 0; i < entity->GetNumGoalTasks(); ++i) out.push_back(names[entity->GetGoalTask(i).Get()]);
        return Join(out);
    }
    // With no current subtask the lookup key is null and the result is an empty string, not an
    // error.
    std::string Current() { return names[entity->GetCurrentSubTask()]; }
    static std::string Join(const std::vector<std::string>& v) {
        std::string s;
        // The separator depends on the text so far, not on the position, so empty names at the
        // front leave no gap: an empty name followed by A gives just "A".
        for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
        return s;
    }

    gcEntityTemplate* tmpl = nullptr;
    gcEntity* other = nullptr;
    // Keyed by address and owning nothing; the keys are only compared, never dereferenced.
    std::map<const cObject*, std::string> names;
    std::vector<std::string> trace;
};

// --- Goals ------------------------------------------------------------------------------------

TEST_F(EntityPlanningTest, GoalsOfEqualPriorityGoBeforeOrAfterTheOthers) {
    gcPlannerTask* a = Step("A");
    gcPlannerTask* b = Step("B");
    gcPlannerTask* c = Step("C");
    const struct {
        bool afterEqual;
        const char* order;
    } cases[] = {{false, "B C A"}, {true, "B A C"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.afterEqual);
        // Both priorities used below are cleared, so the second case starts from an empty list. On
        // the first pass there is nothing to remove.
        entity->ClearGoalTasks(1);
        entity->ClearGoalTasks(5);
        ASSERT_EQ(entity->GetNumGoalTasks(), 0);
        Add(a, 5);
        Add(b, 1);
        // The list is B A at this point. C equals A's 5, so it lands between them without the flag
        // and behind A with it.
        Add(c, 5, k.afterEqual);
        EXPECT_EQ(Goals(), k.order);
        // Lower numbers come first: the goal with priority 1 is at the front although it was added
        // second.
        EXPECT_EQ(S().m_goals[0].m_nPriority, 1);
        EXPECT_EQ(S().m_goals[2].m_nPriority, 5);
    }
}

TEST_F(EntityPlanningTest, TheCurrentGoalStaysOnItsGoalWhileOthersComeAndGo) {
    gcPlannerTask* a = Step("A");
    gcPlannerTask* b = Step("B");
    Add(a, 5);
    Add(b, 7);
    // Makes B the current goal by its index. The call also marks the entity as executing, without
    // any start.
    entity->SetCurGoalTask(1);
    EXPECT_TRUE(entity->IsExecutingGoalTask());
    Add(Step("C"), 1);  // before
    EXPECT_EQ(S().m_nCurrentGoal, 2);
    Add(Step("D"), 9);  // after
    Add(Step("E"), 7);  // before the equal one
    // The list is now C A E B D. Only insertions in front of B move the index, so C and E took it
    // from 1 to 3 and D changed nothing.
    EXPECT_EQ(S().m_nCurrentGoal, 3);
    Add(Step("F"), 7, true);  // after the equal one
    EXPECT_EQ(Goals(), "C A E B F D");
    EXPECT_EQ(entity->GetGoalTask(S().m_nCurrentGoal).Get(), b);
    entity->RemoveGoalTask(0);
    // The list is now A E B F D; removing a goal in front of the current one lowers the index by
    // one.
    EXPECT_EQ(S().m_nCurrentGoal, 2);
    EXPECT_EQ(entity->GetGoalTask(S().m_nCurrentGoal).Get(), b);
    entity->RemoveGoalTask(2);  // the current one: the next moves into its place
    EXPECT_EQ(Goals(), "A E F D");
    // The index stays at 2 but now stands for F, so the current goal has changed without any call
    // that sets it.
    EXPECT_EQ(S().m_nCurrentGoal, 2);
}

TEST_F(EntityPlanningTest, ClearingAPriorityRemovesExactlyItsGoals) {
    Add(Step("A"), 1);
    Add(Step("B"), 5);
    Add(Step("C"), 5);
    Add(Step("D"), 7);
    // No goal has priority 3, and neither the lower nor the higher ones may go. C is ahead of B
    // because it was added later with the same priority.
    entity->ClearGoalTasks(3);
    EXPECT_EQ(Goals(), "A C B D");
    entity->ClearGoalTasks(5);
    EXPECT_EQ(Goals(), "A D");
}

TEST_F(EntityPlanningTest, TheGoalListRefusesAThirteenthGoalAndIndicesOutsideIt) {
    gcPlannerPrimitiveTask* gone = Primitive();
    // The handle is made while the task exists and the task is deleted afterwards, so the handle
    // isn't null but leads nowhere.
    const cHandleT<gcPlannerTask> dead(gone);
    delete gone;
    entity->AddGoalTask(dead, nullptr, 0, false);
    EXPECT_EQ(entity->GetNumGoalTasks(), 0) << "a task that does not resolve";

    std::string all;
    for (int i = 0; i < 12; ++i) {
        const std::string name(1, static_cast<char>('a' + i));
        // The rising priorities 0 to 11 keep the goals in the order they were added, so the
        // expected text can be built alongside.
        Add(Step(name), i);
        all += (i ? " " : "") + name;
    }
    // Priority -5 would put this goal at the very front, so if it were accepted, or pushed another
    // one out, the text would differ.
    Add(Step("x"), -5);
    EXPECT_EQ(Goals(), all);
    entity->RemoveGoalTask(-1);
    entity->RemoveGoalTask(12);
    EXPECT_EQ(Goals(), all);
    EXPECT_EQ(entity->GetGoalTask(-1).Get(), nullptr);
    EXPECT_EQ(entity->GetGoalTask(12).Get(), nullptr);
    entity->RemoveGoalTask(11);
    Add(Step("y"), 100);
    EXPECT_EQ(entity->GetNumGoalTasks(), 12) << "room again after a removal";
}

TEST_F(EntityPlanningTest, TheParticipantIsKeptOnlyForDataObjects) {
    gcPlannerTask* a = Step("A");
    gcPlannerTask* thing = Primitive();
    gcPlannerMethod* notAnObject = static_cast<gcPlannerMethod*>(gcPlannerMethod::New(&pool, nullptr));
    Add(a, 1, false, thing);
    // The goal itself is still added; only its participant is dropped, as the check at index 1
    // shows.
    Add(a, 2, false, notAnObject);
    entity->SetCurGoalTask(0);
    EXPECT_EQ(entity->GetCurGoalTaskParticipant(), thing);
    entity->SetCurGoalTask(1);
    EXPECT_EQ(entity->GetCurGoalTaskParticipant(), nullptr);
    // There are two goals, so index 2 is the first one past the end. The setter takes it, and the
    // getter answers null.
    entity->SetCurGoalTask(2);
    EXPECT_EQ(entity->GetCurGoalTaskParticipant(), nullptr) << "past the list";
    delete notAnObject;
}

TEST_F(EntityPlanningTest, WithoutAPlanningStateNothingHappens) {
    tmpl->m_nFlags = 0;
    // The Reset is what drops the state; changing the template's flags alone isn't what the entity
    // is tested on. From here on S() must not be called.
    entity->Reset(&pool, true);
    ASSERT_FALSE(entity->HasPlanningEnabled());
    Add(Step("A"));
    entity->StartExecutingGoalTasks(false, 0);
    entity->UpdatePlanning(600);
    EXPECT_EQ(entity->GetNumGoalTasks(), 0);
    EXPECT_FALSE(entity->IsExecutingGoalTask());
    EXPECT_EQ(Trace(), "");
}

// --- Execution --------------------------------------------------------------------------------

TEST_F(EntityPlanningTest, TheOperatorsResultDecidesHowTheTaskEnds) {
    // P answers the seconds of the case and Q always 1 second, so an interval of 600 shows that Q
    // is the one running. The task's own interval is used in the case where the operator gives no
    // duration.
    const struct {
        float seconds;
        bool useInterval;
        const char* trace;
        const char* current;
        int interval;
    } cases[] = {
        {0.5f, false, "P", "P", 300},     // 600 x 0.5
        {0.0999f, false, "P", "P", 59},   // 59.94 truncated
        {0.0f, true, "P", "P", 123},      // the task's own interval
        {0.0f, false, "P Q", "Q", 600},   // done at once: Q starts in the same call
        {-0.5f, false, "P Q", "Q", 600},  // no duration either
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.seconds);
        trace.clear();
        gcPlannerPrimitiveTask* p = Step("P", k.seconds);
        p->m_bUseCompletionInterval = k.useInterval;
        p->m_completionInterval = 123;
        // A network of two steps under one compound task, since a primitive task placed directly
        // in the goal list does not run.
        Add(Task("G", {p, Step("Q", 1.0f)}));
        entity->StartExecutingGoalTasks(false, 0);
        EXPECT_EQ(Trace(), k.trace);
        EXPECT_EQ(Current(), k.current);
        EXPECT_EQ(static_cast<int>(S().m_completionInterval), k.interval);
        // The countdown starts at the full interval; no time has passed within the starting call.
        EXPECT_EQ(static_cast<int>(S().m_completionCountdown), k.interval);
        // Removes this case's goal, which was added with the default priority 0. Otherwise it
        // would still be in the list beside the next one.
        entity->ClearGoalTasks(0);
    }
}

TEST_F(EntityPlanningTest, AnEmptyCompletionCheckEndsTheTaskOnceMoreThanTheIntervalHasPassed) {
    gcPlannerPrimitiveTask* p = Step("P");
    p->m_bUseCompletionInterval = true;  // 600 ticks
    Add(Task("G", {p, Step("Q", 10.0f)}));
    entity->StartExecutingGoalTasks(false, 0);
    entity->UpdatePlanning(300);
    entity->UpdatePlanning(300);
    EXPECT_EQ(Current(), "P") << "600 ticks is not more than the interval";
    // The countdown went 600, 300, 0 and now goes to -300. Only a value below 0 ends the wait, and
    // a check with nothing in it then counts as passed. Q's 10 seconds give the 6000 ticks.
    entity->UpdatePlanning(300);
    EXPECT_EQ(Trace(), "P Q");
    EXPECT_EQ(static_cast<int>(S().m_completionInterval), 6000);
}

TEST_F(EntityPlanningTest, AFalseCompletionCheckStartsTheCountdownAgain) {
    gcPlannerPrimitiveTask* p = Step("P", 0.5f);
    bool done = false;
    // The check reads the local flag by reference, so the test can change its answer between
    // updates.
    On(p->m_completionCheck, [&] {
        trace.push_back("check");
        return done ? 1.0f : 0.0f;
    });
    Add(Task("G", {p, Step("Q", 1.0f)}));
    entity->StartExecutingGoalTasks(false, 0);
    // 0.5 seconds are 300 ticks, so 301 takes the countdown to -1 and the check is asked. It says
    // no, and the countdown goes back to the full 300, not to 299.
    entity->UpdatePlanning(301);
    EXPECT_EQ(Trace(), "P check");
    EXPECT_EQ(static_cast<int>(S().m_completionCountdown), 300);
    entity->UpdatePlanning(300);
    EXPECT_EQ(Trace(), "P check") << "countdown at 0";
    done = true;
    // One more tick takes the countdown from 0 to -1. The check is asked a second time, now says
    // yes, and Q starts in the same update.
    entity->UpdatePlanning(1);
    EXPECT_EQ(Trace(), "P check check Q");
}

TEST_F(EntityPlanningTest, SubtaskParametersReachThePreconditionAndTheOperator) {
    gcPlannerPrimitiveTask* p = Primitive();
    names[p] = "P";
    std::vector<float> seen;
    On(p->m_precondition, [&] {
        // The parameters belong to the event call in progress, so they have to be read inside the
        // callback.
        seen.push_back(gcEvent::GetCurStackData()->m_fParams[0]);
        return 1.0f;
    });
    On(p->m_operatorEvent, [&] {
        seen.push_back(gcEvent::GetCurStackData()->m_fParams[0]);
        return 1.0f;
    });
    gcPlannerCompoundTask* g = Compound();
    // The 2.5 is attached to the subtask's place in the method, not to the task, so the same task
    // could be given another value elsewhere.
    Method(g, {p}, {2.5f});
    Add(g);
    entity->StartExecutingGoalTasks(false, 0);
    // The exact list also fixes the number of calls: the precondition is asked once, then the
    // operator runs once.
    EXPECT_EQ(seen, (std::vector<float>{2.5f, 2.5f}));
}

TEST_F(EntityPlanningTest, ALoopWithAnEmptyExitConditionRunsItsSubtasksOnce) {
    gcPlannerCompoundTask* g = Task("G", {Step("P"), Step("Q")});
    // An exit condition with nothing in it counts as met, so the loop ends after its first pass
    // and the goal is removed like any other achieved goal.
    g->GetMethod(0)->m_bLoops = true;
    Add(g);
    entity->StartExecutingGoalTasks(false, 0);
    EXPECT_EQ(Trace(), "P Q");
    EXPECT_EQ(entity->GetNumGoalTasks(), 0) << "achieved";
}

TEST_F(EntityPlanningTest, ALoopOfInstantTasksRunsSixteenAtATime) {
    gcPlannerCompoundTask* g = Task("G", {Step("P"), Step("Q")});
    gcPlannerMethod* m = g->GetMethod(0);
    m->m_bLoops = true;
    bool exit = false;
    // Both steps take no time and the exit starts out false, so without a limit on the steps per
    // call the start below would never return.
    On(m->m_loopExitCondition, [&] { return exit ? 1.0f : 0.0f; });
    Add(g);
    entity->StartExecutingGoalTasks(false, 0);
    EXPECT_EQ(trace.size(), 16u);
    // Sixteen steps are eight full passes of P and Q, so the next one due is P.
    EXPECT_EQ(Current(), "P");
    // Saved and read back in between, the state goes on the same way.
    uint8_t buffer[256] = {};
    cOutStream out(buffer, sizeof buffer, false);
    S().Write(out);
    // The state is overwritten with an empty one first, so whatever goes on afterwards must have
    // come from the stream.
    S() = gcEntityPlanningState();
    cInStream in(buffer, sizeof buffer);
    ASSERT_TRUE(S().Read(in));
    entity->UpdatePlanning(10);
    EXPECT_EQ(trace.size(), 32u);
    exit = true;
    entity->UpdatePlanning(10);
    // The current pass is still finished: step 33 is P and step 34 is Q, and only after the last
    // subtask is the exit condition asked.
    EXPECT_EQ(trace.size(), 34u);
    EXPECT_EQ(trace.back(), "Q");
    EXPECT_EQ(entity->GetNumGoalTasks(), 0);
    EXPECT_EQ(entity->GetCurrentSubTask(), nullptr);
}

TEST_F(EntityPlanningTest, AnOperatorThatQueuesAReplanStopsTheExecution) {
    gcPlannerPrimitiveTask* p = Primitive();
    On(p->m_operatorEvent, [this] {
        trace.push_back("P");
        // The replan is requested while the start is still on the stack. The operator also answers
        // 0, which would normally bring Q on at once, so Q missing from the log shows that the
        // request stops the run.
        entity->QueueReplan();
        return 0.0f;
    });
    Add(Task("G", {p, Step("Q")}));
    entity->StartExecutingGoalTasks(false, 0);
    EXPECT_EQ(Trace(), "P");
    // A countdown of -1 is already below zero, so the next planning update acts on it. The descent
    // is dropped with it, leaving depth 0.
    EXPECT_EQ(static_cast<int>(S().m_replanCountdown), -1);
    EXPECT_EQ(S().m_nDepth, 0);
}

// --- Backtracking without a plan --------------------------------------------------------------

TEST_F(EntityPlanningTest, AFailingSubtaskMovesOnToTheNextMethodThenTheParentThenTheGoal) {
    // G: m0's precondition fails, m1 applies but its first subtask cannot run, m2.
    auto makeG = [this](bool third) {
        gcPlannerCompoundTask* g = Compound();
        Fail(Method(g, {Step("a")})->m_precondition);
        gcPlannerPrimitiveTask* bad = Step("bad");
        Fail(bad->m_precondition);
        // b could run, but it comes after a subtask that can't, so the whole method is given up
        // and b must not appear in the log.
        Method(g, {bad, Step("b")});
        if (third) Method(g, {Step("c", 1.0f)});
        return g;
    };
    Add(makeG(true));
    entity->StartExecutingGoalTasks(false, 0);
    EXPECT_EQ(Trace(), "c");
    // The last node is the deepest one of the descent, here G itself with its method index.
    EXPECT_EQ(entity->GetLastGoalTaskStateNode()->m_nMethod, 2);

    // Without the third method: the parent's next method.
    trace.clear();
    entity->ClearGoalTasks(0);
    gcPlannerCompoundTask* top = Compound();
    Method(top, {makeG(false)});
    Method(top, {Step("d", 1.0f)});
    Add(top);
    entity->StartExecutingGoalTasks(false, 0);
    EXPECT_EQ(Trace(), "d");
    // Only compound tasks take up a node. The nodes of the failed inner network are gone again,
    // which leaves the one for the top task.
    EXPECT_EQ(S().m_nDepth, 1);

    // Nothing left in the goal's network: the next goal.
    trace.clear();
    entity->ClearGoalTasks(0);
    Add(Task("T", {makeG(false)}), 1);
    Add(Task("U", {Step("e", 1.0f)}), 2);
    entity->StartExecutingGoalTasks(false, 0);
    EXPECT_EQ(Trace(), "e");
    EXPECT_EQ(S().m_nCurrentGoal, 1);
    EXPECT_EQ(Goals(), "T U") << "a goal passed over stays";
}

TEST_F(EntityPlanningTest, EmptyMethodSlotsAndMethodsWithoutSubtasksArePassedOver) {
    gcPlannerCompoundTask* g = Compound();
    Fail(Method(g, {Step("a")})->m_precondition);
    // The empty slot keeps its index: 0 fails, 1 is empty, 2 has no subtasks, so the usable method
    // is number 3.
    EmptySlot(g);
    Method(g, {});
    Method(g, {Step("f", 1.0f)});
    Add(g);
    entity->StartExecutingGoalTasks(false, 0);
    EXPECT_EQ(Trace(), "f");
    EXPECT_EQ(entity->GetLastGoalTaskStateNode()->m_nMethod, 3);
}

TEST_F(EntityPlanningTest, TheDescentReachesTwelveNodesAndNoDeeper) {
    // A chain of `levels` compound tasks above one primitive task; and a task whose
    // method names itself.
    for (int levels : {12, 13, 0}) {
        SCOPED_TRACE(levels);
        trace.clear();
        entity->ClearGoalTasks(0);
        const gcPlannerTask* below = Step("p", 1.0f);
        if (levels == 0) {
            gcPlannerCompoundTask* self = Compound();
            // A task that is its own subtask never reaches a primitive task, so only the depth
            // limit ends the descent.
            Method(self, {self});
            below = self;
        }
        for (int i = 0; i < levels; ++i) below = Task("c", {below});
        Add(below);
        entity->StartExecutingGoalTasks(false, 0);
        if (levels == 12) {
            EXPECT_EQ(Trace(), "p");
            // Twelve compound tasks fill the twelve nodes; the primitive task below them needs
            // none. A thirteenth compound task has no node left, so that goal can't be descended
            // into.
            EXPECT_EQ(S().m_nDepth, 12);
        } else {
            EXPECT_EQ(Trace(), "");
            EXPECT_EQ(S().m_nDepth, 0);
            // The only goal was passed over, so the index stands one past the end of the list.
            EXPECT_EQ(S().m_nCurrentGoal, 1);
        }
    }
}

TEST_F(EntityPlanningTest, APrimitiveGoalNeverRuns) {
    // The task is the goal itself, with no compound task above it. Nothing becomes current and
    // nothing is logged, yet the entity still counts as executing.
    Add(Step("P"));
    entity->StartExecutingGoalTasks(false, 0);
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(entity->GetCurrentSubTask(), nullptr);
    EXPECT_TRUE(entity->IsExecutingGoalTask());
}

// --- Plans ------------------------------------------------------------------------------------

TEST_F(EntityPlanningTest, MakePlanStartsTheFirstGoalWithAPlanAndStoresItInPreOrder) {
    gcPlannerCompoundTask* none = Compound();
    Fail(Method(none, {Step("x")})->m_precondition);
    gcPlannerCompoundTask* c1 = Task("C1", {Step("a", 1.0f)});
    gcPlannerCompoundTask* c2 = Task("C2", {Step("b", 1.0f)});
    gcPlannerCompoundTask* g = Compound();
    Fail(Method(g, {Step("y")})->m_precondition);
    // The first method fails its precondition, so the plan records method 1 for this task. Its
    // subtasks mix compound and primitive ones to show which of them the plan stores.
    Method(g, {c1, Step("p1", 1.0f), c2});
    Add(none, 1);
    Add(g, 2);
    entity->StartExecutingGoalTasks(true, 0);
    EXPECT_EQ(S().m_nCurrentGoal, 1);
    // The plan has entries only for compound tasks, parent before child and left to right. p1 is
    // left out because it has no method to choose. The loop below indexes the plan, hence the
    // fatal check.
    ASSERT_EQ(S().m_nPlanLength, 3);
    const gcPlannerTask* order[] = {g, c1, c2};
    const int methods[] = {1, 0, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(S().m_plan[i].m_task.Get(), order[i]) << i;
        EXPECT_EQ(S().m_plan[i].m_nMethod, methods[i]) << i;
    }
    EXPECT_EQ(Trace(), "a");
    // The descent goes through g and c1 to reach a, so two of the three planned tasks are open.
    EXPECT_EQ(S().m_nDepth, 2);
}

TEST_F(EntityPlanningTest, WithAPlanTheDescentFollowsItsMethodsNotTheFirstThatApplies) {
    gcPlannerCompoundTask* g = Compound(false);
    Method(g, {Step("dear", 1.0f)});
    Method(g, {Step("cheap", 1.0f)});
    static_cast<gcPlannerPrimitiveTask*>(g->GetMethod(1)->GetSubtask(0))->m_fFixedCost = 2.0f;
    Add(g);
    entity->StartExecutingGoalTasks(true, 0);
    EXPECT_EQ(Trace(), "cheap");
    trace.clear();
    // The same goal is started again without a plan. Costs play no part now, and the first method
    // that applies is taken.
    entity->StartExecutingGoalTasks(false, 0);
    EXPECT_EQ(Trace(), "dear");
}

TEST_F(EntityPlanningTest, APlanOfPrimitiveTasksRunsInOrderThenTheGoalGoesAndAReplanIsQueued) {
    Add(Task("G", {Step("P", 0.5f), Step("Q", 0.5f)}));
    entity->StartExecutingGoalTasks(true, 0);
    EXPECT_EQ(Trace(), "P");
    entity->UpdatePlanning(301);
    EXPECT_EQ(Trace(), "P Q");
    // Q's 300 ticks are over and the goal is achieved. It leaves the list, the plan is emptied,
    // and the countdown of -1 asks for a new plan on the next update.
    entity->UpdatePlanning(301);
    EXPECT_EQ(entity->GetNumGoalTasks(), 0);
    EXPECT_EQ(static_cast<int>(S().m_replanCountdown), -1);
    EXPECT_EQ(S().m_nPlanLength, 0);
    entity->UpdatePlanning(10);
    // The queued restart has been used up, and the replan interval is 0, so the countdown goes
    // back to 0. With no goals left, nothing new is logged.
    EXPECT_EQ(static_cast<int>(S().m_replanCountdown), 0) << "restarted";
    EXPECT_EQ(Trace(), "P Q");
}

TEST_F(EntityPlanningTest, AchievingTheFirstOfTwoGoalsLeavesNothingUntilTheNextUpdate) {
    Add(Task("G1", {Step("P")}), 1);
    Add(Task("G2", {Step("Q", 5.0f)}), 2);
    entity->StartExecutingGoalTasks(true, 0);
    // P takes no time, so G1 is achieved and removed within the start itself. G2 isn't begun
    // there; it has to wait for the replan that the next update carries out.
    EXPECT_EQ(Trace(), "P");
    EXPECT_EQ(Goals(), "G2");
    EXPECT_EQ(entity->GetCurrentSubTask(), nullptr);
    entity->UpdatePlanning(10);
    EXPECT_EQ(Trace(), "P Q");
    EXPECT_EQ(Current(), "Q");
}

TEST_F(EntityPlanningTest, WithAPlanAFailingPreconditionQueuesAReplan) {
    bool ok = true;
    gcPlannerPrimitiveTask* q = Step("Q", 1.0f);
    On(q->m_precondition, [&] { return ok ? 1.0f : 0.0f; });
    gcPlannerPrimitiveTask* p = Primitive();
    On(p->m_operatorEvent, [&] {
        trace.push_back("P");
        // Q's precondition holds while the plan is made and stops holding once P has run, so the
        // plan becomes invalid in the middle of its execution.
        ok = false;
        return 0.0f;
    });
    Add(Task("G", {p, q}));
    entity->StartExecutingGoalTasks(true, 0);
    EXPECT_EQ(Trace(), "P");
    EXPECT_EQ(static_cast<int>(S().m_replanCountdown), -1);
    // With a plan no other method is tried; the descent is dropped and the replan queued.
    EXPECT_EQ(S().m_nDepth, 0);
    ok = true;
    entity->UpdatePlanning(10);
    // The new plan starts again at P, whose operator makes Q's precondition fail once more, so P
    // is logged twice and Q not at all.
    EXPECT_EQ(Trace(), "P P");
}

TEST_F(EntityPlanningTest, QueuedReplansRestartOnceOrEveryInterval) {
    const struct {
        int interval;
        int frames;
        int starts;
    } cases[] = {
        {0, 20, 2},    // the queued one only
        {600, 6, 2},   // queued, then 600 ticks are not yet past
        {600, 7, 3},   // 700 ticks: past the second
        {600, 14, 4},  // and again after another 700
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.frames);
        trace.clear();
        entity->ClearGoalTasks(0);
        // The step lasts 60000 ticks, far more than the at most 15 updates of 100 below, so each P
        // in the log is a start and not the next step of the plan.
        Add(Task("G", {Step("P", 100.0f)}));
        entity->StartExecutingGoalTasks(true, k.interval);
        entity->QueueReplan();
        // This runs frames + 1 updates. The first one serves the queued replan and sets the
        // countdown to 600; six more bring it to 0, which isn't past, and the seventh to -100,
        // which restarts.
        for (int f = 0; f <= k.frames; ++f) entity->UpdatePlanning(100);
        EXPECT_EQ(static_cast<int>(trace.size()), k.starts);
    }
}

TEST_F(EntityPlanningTest, TheEntityUpdateRunsPlanningWhileExecuting) {
    Add(Task("G", {Step("P", 0.5f), Step("Q", 1.0f)}));
    entity->Update(10);  // the first update
    entity->StartExecutingGoalTasks(false, 0);
    ASSERT_TRUE(entity->GetUpdateRequests() & gcEntity::kUpdatePlanning);
    entity->Update(301);
    EXPECT_EQ(Trace(), "P Q");
    EXPECT_TRUE(entity->GetUpdateRequests() & gcEntity::kUpdatePlanning) << "asked again";
    // Execution is switched off by hand. The 601 ticks below would otherwise take Q's countdown
    // from 600 to -1, so a countdown still at 600 shows that planning was not run.
    S().m_bExecuting = false;
    entity->Update(601);
    EXPECT_EQ(static_cast<int>(S().m_completionCountdown), 600) << "not executing: no planning";
    EXPECT_FALSE(entity->GetUpdateRequests() & gcEntity::kUpdatePlanning);
}

// --- Stream form ------------------------------------------------------------------------------

TEST_F(EntityPlanningTest, ASavedGameOfTheEntityCarriesItsGoalsAndTheReaderPlansOn) {
    gcPlannerPrimitiveTask* a = Step("A", 1.0f);
    Add(a, 1);
    entity->StartExecutingGoalTasks(false, cTimeValue(0));
    ASSERT_TRUE(S().IsExecuting());

    std::vector<unsigned char> bytes(8192, 0);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    w.Visit(entity);
    ASSERT_FALSE(out.IsOverflow());

    auto* reader = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
    reader->SetTemplate(tmpl);
    // The reader needs the template and the Reset before the read, so that it has a planning state
    // for the goals to go into.
    reader->Reset(&pool, true);
    ASSERT_EQ(reader->GetNumGoalTasks(), 0);
    cInStream in(bytes.data(), out.GetCurrentOffset());
    gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
    r.SetMemCardStream(&in);
    r.Visit(reader);
    EXPECT_FALSE(in.IsUnderflow());
    ASSERT_EQ(reader->GetNumGoalTasks(), 1);
    EXPECT_EQ(reader->GetGoalTask(0).Get(), a);
    EXPECT_TRUE(reader->GetPlanningState()->IsExecuting());
    // The read also leaves the planning update requested, so the reader goes on with its next
    // update and needs no start.
    EXPECT_TRUE(reader->GetUpdateRequests() & gcEntity::kUpdatePlanning);
    delete reader;
}

TEST_F(EntityPlanningTest, TheStreamFormHasTheFieldsInOrder) {
    gcPlannerTask* t = Step("T");
    Add(t, 5);
    // Only one of the two switches is set, so the first byte would differ if they were written the
    // other way round.
    S().m_bExecuting = true;
    uint8_t buffer[32] = {};
    cOutStream out(buffer, sizeof buffer, false);
    S().Write(out);
    // 2 switches, count 8, task key 1 + 32 (short form, not 0), null participant 2,
    // priority 8, plan length 8, depth 8, four zero time values 2 each, goal 8.
    EXPECT_EQ(out.GetCurrentOffset(), 2 + 8 + 33 + 2 + 8 + 8 + 8 + 4 * 2 + 8);
    // Offsets are counted in bits, lowest bit of a byte first: bit 0 is 1, bit 1 is 0, and the
    // count of 1 from bit 2 adds 4, which makes 5.
    EXPECT_EQ(buffer[0], 0x05) << "executing, not preplanning, count 1 from bit 2";
    const unsigned int key = cObjectKey(t).GetValue();
    // The key's low 5 bits follow the count's 8 bits and the short form's clear bit.
    EXPECT_EQ(buffer[1] >> 3, key & 0x1Fu);
}

TEST_F(EntityPlanningTest, APlanningStateRoundTripsThroughItsStream) {
    gcPlannerPrimitiveTask* p = Step("P");
    gcPlannerCompoundTask* g = Task("G", {p});
    gcPlannerTask* thing = Primitive();
    Add(g, 3, false, thing);
    Add(p, 7);
    gcEntityPlanningState& s = S();
    // The fields get differing values where the types allow it, with negative and large ones among
    // them, so a swapped field, a lost sign or a value cut short would show.
    s.m_bPreplanning = true;
    s.m_bExecuting = true;
    s.m_nPlanLength = 2;
    s.m_plan[0] = gcPlannerMethodHelper(cHandleT<gcPlannerTask>(g), 0);
    // The task has a single method, so index 5 doesn't exist in it. The stream carries the number
    // as it stands; whether it fits is decided when it is used.
    s.m_plan[1] = gcPlannerMethodHelper(cHandleT<gcPlannerTask>(g), 5);
    s.m_nDepth = 1;
    s.m_nodes[0] = gcGoalTaskStateNode(cHandleT<gcPlannerTask>(g), 0, -1);
    s.m_completionInterval = 300;
    s.m_completionCountdown = -20;
    s.m_replanInterval = 1 << 20;
    s.m_replanCountdown = -1;
    s.m_nCurrentGoal = 1;

    uint8_t buffer[128] = {};
    cOutStream out(buffer, sizeof buffer, false);
    s.Write(out);
    gcEntityPlanningState r;
    cInStream in(buffer, sizeof buffer);
    ASSERT_TRUE(r.Read(in));
    // The reader must use up exactly the bits the writer produced, otherwise whatever follows the
    // state in a shared stream would be read from the wrong place.
    EXPECT_EQ(in.GetCurrentOffset(), out.GetCurrentOffset());
    EXPECT_TRUE(r.m_bExecuting);
    EXPECT_TRUE(r.m_bPreplanning);
    ASSERT_EQ(r.m_nGoalCount, 2);
    EXPECT_EQ(r.m_goals[0].m_task.Get(), g);
    EXPECT_EQ(r.m_goals[0].m_participant.Get(), thing);
    EXPECT_EQ(r.m_goals[0].m_nPriority, 3);
    EXPECT_EQ(r.m_goals[1].m_task.Get(), p);
    EXPECT_TRUE(r.m_goals[1].m_participant.IsNull());
    EXPECT_EQ(r.m_goals[1].m_nPriority, 7);
    ASSERT_EQ(r.m_nPlanLength, 2);
    EXPECT_EQ(r.m_plan[1].m_task.Get(), g);
    EXPECT_EQ(r.m_plan[1].m_nMethod, 5);
    ASSERT_EQ(r.m_nDepth, 1);
    EXPECT_EQ(r.m_nodes[0].m_task.Get(), g);
    EXPECT_EQ(r.m_nodes[0].m_nSubtask, -1);
    EXPECT_EQ(static_cast<int>(r.m_completionInterval), 300);
    EXPECT_EQ(static_cast<int>(r.m_completionCountdown), -20);
    EXPECT_EQ(static_cast<int>(r.m_replanInterval), 1 << 20);
    EXPECT_EQ(static_cast<int>(r.m_replanCountdown), -1);
    EXPECT_EQ(r.m_nCurrentGoal, 1);
}

// Writes a state's stream by hand with the given goal, plan and node counts, each
// followed by that many entries of null handles and zero bytes.
int WriteCounts(cOutStream& out, int goals, int plan, int nodes) {
    // Written as executing, so that a state which isn't executing after a refused read must have
    // been emptied.
    out.Write(true);
    out.Write(false);
    out.Write(static_cast<char>(goals), 8, false);
    for (int i = 0; i < goals; ++i) {
        out.Write(cHandle());
        out.Write(cHandle());
        out.Write(static_cast<char>(1), 8, false);
    }
    out.Write(static_cast<char>(plan), 8, false);
    for (int i = 0; i < plan; ++i) {
        out.Write(cHandle());
        out.Write(static_cast<char>(0), 8, false);
    }
    out.Write(static_cast<char>(nodes), 8, false);
    for (int i = 0; i < nodes; ++i) {
        out.Write(cHandle());
        out.Write(static_cast<char>(0), 8, false);
        out.Write(static_cast<char>(0), 8, false);
    }
    for (int i = 0; i < 4; ++i) out.Write(cTimeValue(600));
    out.Write(static_cast<char>(0), 8, false);
    return out.GetCurrentOffset();
}

TEST_F(EntityPlanningTest, CountsOutsideTheListsAreConsumedAndLeaveTheStateEmpty) {
    const struct {
        int goals, plan, nodes;
        bool ok;
    } cases[] = {
        {12, 16, 12, true}, {13, 0, 0, false}, {0, 17, 0, false}, {0, 0, -1, false},
        {0, 0, 13, false},  {-128, 0, 0, false}, {127, 0, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.goals << " " << k.plan << " " << k.nodes);
        uint8_t buffer[1024] = {};
        cOutStream out(buffer, sizeof buffer, false);
        const int bits = WriteCounts(out, k.goals, k.plan, k.nodes);
        ASSERT_FALSE(out.IsOverflow());
        // Gives the state a goal and a running task first, so that finding it empty after a
        // refused read is the work of Read.
        Add(Task("G", {Step("P", 1.0f)}));
        entity->StartExecutingGoalTasks(false, 0);
        cInStream in(buffer, sizeof buffer);
        EXPECT_EQ(S().Read(in), k.ok);
        // Even a refused read goes on to the end: with 13 goals the thirteenth is still read
        // through and then dropped, so the offset ends where the writer stopped.
        EXPECT_EQ(in.GetCurrentOffset(), bits) << "every stored entry consumed";
        EXPECT_EQ(S().IsExecuting(), k.ok);
        EXPECT_EQ(S().m_nGoalCount, k.ok ? k.goals : 0);
        EXPECT_EQ(S().m_nDepth, k.ok ? k.nodes : 0);
        EXPECT_EQ(static_cast<int>(S().m_replanInterval), k.ok ? 600 : 0);
        entity->UpdatePlanning(700);  // whatever was read, nothing breaks
        entity->ClearGoalTasks(0);
        // The goals written by hand have priority 1. Were the twelve of the first case left in the
        // list, the next case could not add its own goal.
        entity->ClearGoalTasks(1);
    }
}

TEST_F(EntityPlanningTest, NodeIndicesOutsideTheirListsCountAsNone) {
    gcPlannerCompoundTask* g = Task("G", {Step("P", 1.0f)});
    Add(g);
    // Pairs of method and subtask index. The task has one method with one subtask, so only 0 and 0
    // would lead to P; each pair breaks one of the two, above or below the range.
    for (const auto& node : {std::pair<int, int>{5, 0}, {0, 9}, {-3, 0}, {0, -2}}) {
        // Puts both indices into one label: 5 and 0 give 500, while 0 and 9 give 9.
        SCOPED_TRACE(node.first * 100 + node.second);
        S().m_bExecuting = true;
        S().m_nDepth = 1;
        S().m_nodes[0] = gcGoalTaskStateNode(cHandleT<gcPlannerTask>(g), static_cast<signed char>(node.first),
                                             static_cast<signed char>(node.second));
        EXPECT_EQ(entity->GetCurrentSubTask(), nullptr);
        // The call must return rather than search on, and it leaves the node written above in
        // place.
        EXPECT_TRUE(entity->MoveGoalTaskStateDownToFirstPTask());
        EXPECT_EQ(S().m_nDepth, 1) << "the descent ends at the node";
        entity->ExecuteCurSubTask();
        EXPECT_EQ(Trace(), "");
    }
    // The list has one goal, so index 40 is far past it. With depth 0 the descent would have to
    // begin at that goal, and the participant is looked up through the same index.
    S().m_nCurrentGoal = 40;
    S().m_nDepth = 0;
    EXPECT_TRUE(entity->MoveGoalTaskStateDownToFirstPTask());
    EXPECT_EQ(entity->GetCurGoalTaskParticipant(), nullptr);
}

TEST_F(EntityPlanningTest, ShortAndFlippedStreamsAreRefusedOrReadWithinTheLists) {
    gcPlannerPrimitiveTask* p = Step("P", 1.0f);
    gcPlannerCompoundTask* g = Task("G", {p});
    Add(g, 1);
    Add(g, 2);
    entity->StartExecutingGoalTasks(true, 600);
    // Makes sure that the stream holds a node as well as goals and a plan, so the damage below
    // reaches the entries of all three lists.
    ASSERT_EQ(S().m_nDepth, 1);
    uint8_t buffer[64] = {};
    cOutStream out(buffer, sizeof buffer, false);
    S().Write(out);
    const int bytes = out.NumBytesWritten();

    // Every shorter length is tried, from no bytes up to one too few. Each must be refused and
    // leave the state empty, not holding the part that was read so far.
    for (int n = 0; n < bytes; ++n) {
        cInStream in(buffer, n);
        EXPECT_FALSE(S().Read(in)) << n << " bytes";
        EXPECT_EQ(S().m_nGoalCount, 0);
        EXPECT_FALSE(S().IsExecuting());
    }
    for (int bit = 0; bit < bytes * 8; ++bit) {
        // A fresh copy for each round, so that exactly one bit differs from what was written.
        uint8_t copy[64];
        std::copy(buffer, buffer + sizeof buffer, copy);
        copy[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        cInStream in(copy, bytes);
        if (S().Read(in)) {
            EXPECT_LE(S().m_nGoalCount, 12);
            EXPECT_LE(S().m_nPlanLength, 16);
            EXPECT_LE(S().m_nDepth, 12);
        }
        // The state is put to use whether or not it was accepted, as a flipped bit may have
        // changed a handle or an index and not a count. 700 ticks are more than the 600 of the
        // task and of the replan interval, so values left intact take the update past both waits.
        entity->UpdatePlanning(700);
        entity->AdvanceGoalTaskState();
    }
}

}  // namespace
}  // namespace plannertest
