// The planner's search on networks worked out by hand: which method a compound task
// takes, when there is no plan, the limits of the lists and of the depth, and the
// order in which a plan is written and started.
#include "core/cRandom.h"
#include "tests/entity/PlannerFixture.h"

namespace plannertest {
namespace {

using P = std::pair<const gcPlannerTask*, int>;

unsigned int RandomCounter() {
    unsigned int seed = 0, counter = 0;
    cGetRandomSeed(&seed, &counter);
    return counter;
}

float Calc(tAgent& agent, const gcPlannerTask* task, float parameter = 0.0f) {
    return gcPlanner::CalcPlanForTask(&agent, cHandleT<gcPlannerTask>(task), parameter);
}

// --- Choosing a method -------------------------------------------------------------------------

TEST_F(PlannerTest, TiedCheapestMethodsAreDrawnFromTheGameplayGenerator) {
    gcPlannerCompoundTask* c = Compound(false);
    Method(c, {Primitive(3)});
    Method(c, {Primitive(2)});
    Method(c, {Primitive(2)});

    // Seed 0, counter 0: the first draw is 1376317711, odd, so the second of the two
    // tied methods (index 2); after one draw the next is 3914813262, even: index 1.
    cSetRandomSeed(0, 0);
    ASSERT_EQ(cRand(), 1376317711u);
    ASSERT_EQ(cRand(), 3914813262u);

    cSetRandomSeed(0, 0);
    EXPECT_EQ(Calc(agent, c), 2.0f);
    EXPECT_EQ(c->m_nChosenMethod, 2);
    EXPECT_EQ(RandomCounter(), 1u) << "one draw per tie";

    cSetRandomSeed(0, 0);
    cRand();
    EXPECT_EQ(Calc(agent, c), 2.0f);
    EXPECT_EQ(c->m_nChosenMethod, 1);
}

TEST_F(PlannerTest, FirstValidMethodStopsTheWalk) {
    gcPlannerCompoundTask* c = Compound(true);
    Method(c, {Primitive(3)});
    int later = 0;
    On(Method(c, {Primitive(2)})->m_precondition, [&] { return float(++later); });
    Method(c, {Primitive(2)});
    c->m_nChosenMethod = 2;
    cSetRandomSeed(0, 0);

    EXPECT_EQ(Calc(agent, c), 3.0f);
    EXPECT_EQ(c->m_nChosenMethod, 0);
    EXPECT_EQ(later, 0) << "methods after the first valid one are not evaluated";
    EXPECT_EQ(RandomCounter(), 0u);
}

TEST_F(PlannerTest, ALoneCheapestMethodNeedsNoDraw) {
    gcPlannerCompoundTask* c = Compound(false);
    Method(c, {Primitive(3)});
    Method(c, {Primitive(1), Primitive(0.5f)});
    Method(c, {Primitive(2)});
    cSetRandomSeed(0, 0);
    EXPECT_EQ(Calc(agent, c), 1.5f);
    EXPECT_EQ(c->m_nChosenMethod, 1);
    EXPECT_EQ(RandomCounter(), 0u);
}

TEST_F(PlannerTest, TiesBeyondTenAreIgnored) {
    // Twelve methods of equal cost: the draw picks among the first ten only. Find a
    // draw that modulo 12 would name one of the last two.
    unsigned int counter = 0, draw = 0;
    for (;; ++counter) {
        cSetRandomSeed(0, counter);
        draw = cRand();
        if (draw % 12 >= 10) break;
    }
    gcPlannerCompoundTask* c = Compound(false);
    for (int i = 0; i < 12; ++i) Method(c, {Primitive(1)});
    cSetRandomSeed(0, counter);
    EXPECT_EQ(Calc(agent, c), 1.0f);
    EXPECT_EQ(c->m_nChosenMethod, static_cast<int>(draw % 10));
}

TEST_F(PlannerTest, AnEmptyMethodSlotFailsTheWholeTask) {
    gcPlannerCompoundTask* first = Compound(true);
    EmptySlot(first);
    Method(first, {Primitive(1)});
    first->m_nChosenMethod = 1;
    EXPECT_EQ(Calc(agent, first), -1.0f);
    EXPECT_EQ(first->m_nChosenMethod, 1) << "a failed walk leaves the last choice";

    // Reached after a method with a plan, the slot still ends the walk with no plan
    // when the cheapest is sought.
    gcPlannerCompoundTask* later = Compound(false);
    Method(later, {Primitive(1)});
    EmptySlot(later);
    EXPECT_EQ(Calc(agent, later), -1.0f);

    // Taking the first valid method, the walk never reaches it.
    gcPlannerCompoundTask* taken = Compound(true);
    Method(taken, {Primitive(1)});
    EmptySlot(taken);
    EXPECT_EQ(Calc(agent, taken), 1.0f);
}

TEST_F(PlannerTest, TaskWithoutMethodsHasNoPlan) { EXPECT_EQ(Calc(agent, Compound()), -1.0f); }

TEST_F(PlannerTest, MethodsWithoutAPlan) {
    gcPlannerCompoundTask* c = Compound();
    gcPlannerPrimitiveTask* refuses = Primitive(1);
    Answer(refuses->m_precondition, 0.0f);
    gcPlannerPrimitiveTask* placeholder = Primitive(1);
    placeholder->SetFlags(cObject::kLoadFailed);
    gcPlannerPrimitiveTask* unloaded = Primitive(1);
    unloaded->ClearFlags(cObject::kLoaded);
    gcPlannerMethod* failing = Method(c, {Primitive(1)});
    Answer(failing->m_precondition, 0.0f);

    const struct {
        const char* what;
        gcPlannerMethod* method;
    } cases[] = {
        {"no subtasks", Method(c, {})},
        {"a subtask refuses its parameter", Method(c, {Primitive(1), refuses})},
        {"a subtask that is gone", Method(c, {Primitive(1), nullptr})},
        {"a subtask whose data failed to load", Method(c, {placeholder})},
        {"a subtask not loaded", Method(c, {unloaded})},
        {"the method's precondition fails", failing},
    };
    for (const auto& k : cases) EXPECT_EQ(gcPlanner::CalcPlanForMethod(&agent, k.method), -1.0f) << k.what;
    EXPECT_EQ(gcPlanner::CalcPlanForMethod(&agent, nullptr), -1.0f);
    EXPECT_EQ(Calc(agent, c), -1.0f);
}

TEST_F(PlannerTest, PrimitiveCostsAndPreconditions) {
    gcPlannerPrimitiveTask* fixed = Primitive(7.5f);
    Answer(fixed->m_costEvent, 99.0f);  // not used while the cost is fixed
    gcPlannerPrimitiveTask* computed = Primitive(7.5f);
    computed->m_bUseFixedCost = false;
    Answer(computed->m_costEvent, 4.25f);
    gcPlannerPrimitiveTask* emptyEvent = Primitive(7.5f);
    emptyEvent->m_bUseFixedCost = false;
    gcPlannerPrimitiveTask* refused = Primitive(1);
    Answer(refused->m_precondition, 0.0f);
    gcPlannerPrimitiveTask* accepted = Primitive(1);
    Answer(accepted->m_precondition, -0.5f);

    EXPECT_EQ(Calc(agent, fixed), 7.5f);
    EXPECT_EQ(Calc(agent, computed), 4.25f);
    EXPECT_EQ(Calc(agent, emptyEvent), 0.0f);
    EXPECT_EQ(Calc(agent, refused), -1.0f);
    EXPECT_EQ(Calc(agent, accepted), 1.0f) << "any result but 0.0 holds";
    EXPECT_TRUE(Primitive(1)->CheckPrecondition(&agent, 0.0f)) << "an empty precondition always applies";

    // With events off, a precondition that has actions answers 0.0: false.
    gcEvent::EnableEvents(false);
    EXPECT_FALSE(accepted->CheckPrecondition(&agent, 0.0f));
    EXPECT_TRUE(fixed->CheckPrecondition(&agent, 0.0f));
    gcEvent::EnableEvents(true);
}

TEST_F(PlannerTest, SubtaskCostsSummingToMinusOneAreNoPlan) {
    gcPlannerCompoundTask* c = Compound(false);
    gcPlannerMethod* minusOne = Method(c, {Primitive(2), Primitive(-3)});
    Method(c, {Primitive(5)});
    EXPECT_EQ(gcPlanner::CalcPlanForMethod(&agent, minusOne), -1.0f);
    EXPECT_EQ(Calc(agent, c), 5.0f) << "-1.0 is not a cost, however cheap";
    EXPECT_EQ(c->m_nChosenMethod, 1);

    // Other negative sums are costs.
    gcPlannerCompoundTask* d = Compound(false);
    Method(d, {Primitive(2), Primitive(-4)});
    Method(d, {Primitive(5)});
    EXPECT_EQ(Calc(agent, d), -2.0f);
    EXPECT_EQ(d->m_nChosenMethod, 0);
}

TEST_F(PlannerTest, SubtaskParametersReachPreconditionsOnlyWithTheSwitch) {
    std::vector<float> seen;
    gcPlannerPrimitiveTask* a = Primitive(1);
    gcPlannerPrimitiveTask* b = Primitive(1);
    for (gcPlannerPrimitiveTask* t : {a, b})
        On(t->m_precondition, [&] {
            seen.push_back(gcEvent::GetCurStackData()->m_fParams[0]);
            return 1.0f;
        });
    gcPlannerCompoundTask* c = Compound();
    gcPlannerMethod* m = Method(c, {a, b}, {0.5f, 2.0f});

    EXPECT_EQ(gcPlanner::CalcPlanForMethod(&agent, m), 2.0f);
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 2.0f}));

    seen.clear();
    m->m_bHasSubtaskParameters = false;  // the values stay in the array, unused
    EXPECT_EQ(gcPlanner::CalcPlanForMethod(&agent, m), 2.0f);
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.0f}));

    // Costs see the same parameters as the search.
    seen.clear();
    m->m_bHasSubtaskParameters = true;
    EXPECT_EQ(m->GetCost(&agent), 2.0f);
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 2.0f}));
}

TEST_F(PlannerTest, EventsRunForTheAgentAndItsCurrentGoal) {
    gcPlannerPrimitiveTask* goalObject = Primitive();
    agent.goals.push_back({cHandleT<gcPlannerTask>(), goalObject});
    agent.current = 0;
    struct Seen {
        cBase* participants[4];
        const mOCS* transform;
        float params[6];
    } seen{};
    gcPlannerPrimitiveTask* t = Primitive(1);
    On(t->m_precondition, [&] {
        const gcEventParams* p = gcEvent::GetCurParams();
        for (int i = 0; i < 4; ++i) seen.participants[i] = p->m_pParticipants[i];
        seen.transform = p->m_pTransform;
        for (int i = 0; i < 6; ++i) seen.params[i] = gcEvent::GetCurStackData()->m_fParams[i];
        return 1.0f;
    });
    EXPECT_EQ(Calc(agent, t, 3.5f), 1.0f);
    EXPECT_EQ(seen.participants[0], entity);
    EXPECT_EQ(seen.participants[1], goalObject);
    EXPECT_EQ(seen.participants[2], nullptr);
    EXPECT_EQ(seen.participants[3], nullptr);
    EXPECT_EQ(seen.transform, nullptr);
    EXPECT_EQ(seen.params[0], 3.5f);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(seen.params[i], 0.0f);
}

// --- Estimates and loops -----------------------------------------------------------------------

TEST_F(PlannerTest, CompoundCostIsTheGreatestAmongApplicableMethods) {
    gcPlannerCompoundTask* c = Compound();
    Method(c, {Primitive(3)});
    Answer(Method(c, {Primitive(7)})->m_precondition, 0.0f);
    EmptySlot(c);
    Method(c, {Primitive(2), Primitive(3)});
    EXPECT_EQ(c->GetCost(&agent), 5.0f);

    gcPlannerCompoundTask* none = Compound();
    Answer(Method(none, {Primitive(3)})->m_precondition, 0.0f);
    EXPECT_EQ(none->GetCost(&agent), -1.0f);

    gcPlannerCompoundTask* negative = Compound();
    Method(negative, {Primitive(-4)});
    Method(negative, {Primitive(-6)});
    EXPECT_EQ(negative->GetCost(&agent), -4.0f);

    // A method whose subtask fails counts with -1.0 among the others.
    gcPlannerCompoundTask* failing = Compound();
    gcPlannerPrimitiveTask* refuses = Primitive(1);
    Answer(refuses->m_precondition, 0.0f);
    Method(failing, {Primitive(-3)});
    Method(failing, {refuses});
    EXPECT_EQ(failing->GetCost(&agent), -1.0f);

    // Nested: the inner estimate is added as a subtask's cost.
    gcPlannerCompoundTask* outer = Compound();
    Method(outer, {c, Primitive(1)});
    EXPECT_EQ(outer->GetCost(&agent), 6.0f);
}

TEST_F(PlannerTest, MethodCostFailsAtADeadOrRefusingSubtask) {
    gcPlannerCompoundTask* c = Compound();
    gcPlannerPrimitiveTask* refuses = Primitive(1);
    Answer(refuses->m_precondition, 0.0f);
    EXPECT_EQ(Method(c, {Primitive(2), Primitive(4)})->GetCost(&agent), 6.0f);
    EXPECT_EQ(Method(c, {Primitive(2), nullptr})->GetCost(&agent), -1.0f);
    EXPECT_EQ(Method(c, {refuses, Primitive(4)})->GetCost(&agent), -1.0f);
    EXPECT_EQ(Method(c, {})->GetCost(&agent), 0.0f);
}

TEST_F(PlannerTest, WillLoopWhileTheExitConditionIsFalse) {
    const struct {
        bool loops;
        int exit;  // -1 empty, else the exit condition's answer
        bool willLoop;
    } cases[] = {
        {false, -1, false}, {false, 0, false}, {true, -1, false}, {true, 0, true}, {true, 1, false},
    };
    gcPlannerCompoundTask* c = Compound();
    for (const auto& k : cases) {
        gcPlannerMethod* m = Method(c, {Primitive()});
        m->m_bLoops = k.loops;
        if (k.exit >= 0) Answer(m->m_loopExitCondition, static_cast<float>(k.exit));
        EXPECT_EQ(m->WillLoop(&agent), k.willLoop) << k.loops << " " << k.exit;
        EXPECT_EQ(m->CheckLoopExitCondition(&agent), k.exit != 0);
    }
}

// --- Limits ------------------------------------------------------------------------------------

TEST_F(PlannerTest, ANetworkThatReachesItselfHasNoPlan) {
    gcPlannerCompoundTask* a = Compound(false);
    Method(a, {Primitive(1), a});
    EXPECT_EQ(Calc(agent, a), -1.0f);
    // The estimate stops at the same depth: the twelfth level finds the thirteenth
    // without a method (-1.0, added like any subtask's cost) and adds 1.0 for P,
    // giving 0.0; each level above adds 1.0 more.
    EXPECT_EQ(a->GetCost(&agent), 11.0f);

    // Through a second task, taking first valid methods.
    gcPlannerCompoundTask* b = Compound(true);
    gcPlannerCompoundTask* c = Compound(true);
    Method(b, {c});
    Method(c, {b});
    EXPECT_EQ(Calc(agent, b), -1.0f);

    // The assignment of a cycle stops at the list's end.
    a->m_nChosenMethod = 0;
    EXPECT_FALSE(gcPlanner::AssignPlanToEntity(&agent, cHandleT<gcPlannerTask>(a)));
    EXPECT_LE(agent.plan.size(), static_cast<size_t>(gcPlanner::kMaxPlanLength));
}

TEST_F(PlannerTest, MethodsAndSubtasksPastWhatASignedByteNamesAreOutOfReach) {
    // The plan names a method by a signed byte: method 128 is never taken.
    gcPlannerCompoundTask* c = Compound(true);
    gcPlannerPrimitiveTask* refuses = Primitive(1);
    Answer(refuses->m_precondition, 0.0f);
    for (int i = 0; i < 128; ++i) Method(c, {refuses});
    Method(c, {Primitive(1)});
    EXPECT_EQ(Calc(agent, c), -1.0f);
    c->m_methods.RemoveAt(0);
    EXPECT_EQ(Calc(agent, c), 1.0f) << "the same method at index 127";
    EXPECT_EQ(c->m_nChosenMethod, 127);

    // Nodes name a subtask by a signed byte too: 128 subtasks plan, 129 do not.
    gcPlannerPrimitiveTask* p = Primitive(1);
    gcPlannerCompoundTask* d = Compound();
    gcPlannerMethod* m = Method(d, std::vector<const gcPlannerTask*>(128, p));
    EXPECT_EQ(gcPlanner::CalcPlanForMethod(&agent, m), 128.0f);
    ASSERT_TRUE(m->m_subtasks.SetSize(129, cHandleT<gcPlannerTask>(p)));
    EXPECT_EQ(gcPlanner::CalcPlanForMethod(&agent, m), -1.0f);
}

TEST_F(PlannerTest, TwelveCompoundLevelsArePlannedAndThirteenAreNot) {
    // A chain of n compound tasks, each with one method naming the next, the last
    // naming a primitive task.
    auto chain = [&](int n) {
        const gcPlannerTask* below = Primitive(4);
        gcPlannerCompoundTask* top = nullptr;
        for (int i = 0; i < n; ++i) {
            top = Compound();
            Method(top, {below});
            below = top;
        }
        return top;
    };
    gcPlannerCompoundTask* twelve = chain(12);
    EXPECT_EQ(Calc(agent, twelve), 4.0f);
    EXPECT_TRUE(gcPlanner::AssignPlanToEntity(&agent, cHandleT<gcPlannerTask>(twelve)));
    EXPECT_EQ(agent.plan.size(), 12u);
    EXPECT_EQ(Calc(agent, chain(13)), -1.0f);
}

TEST_F(PlannerTest, APlanLongerThanTheListCountsAsNone) {
    // Method 0 has sixteen compound subtasks: with the goal, seventeen entries. Method
    // 1 has fifteen: sixteen entries, which fit.
    gcPlannerCompoundTask* g = Compound(true);
    auto leaves = [&](int n) {
        std::vector<const gcPlannerTask*> out;
        for (int i = 0; i < n; ++i) {
            gcPlannerCompoundTask* c = Compound();
            Method(c, {Primitive(1)});
            out.push_back(c);
        }
        return out;
    };
    gcPlannerMethod* tooLong = Method(g, leaves(16));
    Method(g, leaves(15));
    EXPECT_EQ(gcPlanner::CalcPlanForMethod(&agent, tooLong), -1.0f);
    agent.AddGoal(g);
    gcPlanner::MakePlan(&agent);
    EXPECT_EQ(g->m_nChosenMethod, 1);
    ASSERT_EQ(agent.plan.size(), 16u);
    EXPECT_EQ(agent.plan[0].m_task.Get(), g);
    EXPECT_EQ(agent.log.back(), "execute");
}

TEST_F(PlannerTest, AChoiceOverwrittenLaterInTheSearchThatDoesNotFitIsNoPlan) {
    // G's method names C twice. C's first evaluation finds its big method refused and
    // takes the small one (one entry); the second takes the big one (fourteen
    // entries). The search counts 1 + 1 + 14 = 16 entries, which fit, but both
    // entries of C read C's last choice: 1 + 14 + 14 entries do not. The goal then
    // has no plan and nothing starts.
    gcPlannerCompoundTask* g = Compound();
    gcPlannerCompoundTask* c = Compound(true);
    std::vector<const gcPlannerTask*> leaves;
    for (int i = 0; i < 13; ++i) {
        gcPlannerCompoundTask* leaf = Compound();
        Method(leaf, {Primitive(1)});
        leaves.push_back(leaf);
    }
    gcPlannerMethod* big = Method(c, leaves);
    Method(c, {Primitive(1)});
    Method(g, {c, c});
    int evaluations = 0;
    On(big->m_precondition, [&] { return ++evaluations == 1 ? 0.0f : 1.0f; });
    agent.AddGoal(g);

    gcPlanner::MakePlan(&agent);
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(c->m_nChosenMethod, 0);
    EXPECT_TRUE(agent.plan.empty());
    EXPECT_EQ(agent.log, (std::vector<std::string>{"clear", "goal 0", "clear"}));
}

// --- Making and writing plans ------------------------------------------------------------------

TEST_F(PlannerTest, PlanListIsTheChosenCompoundTasksInPreOrder) {
    gcPlannerCompoundTask* g = Compound();
    gcPlannerCompoundTask* c1 = Compound();
    gcPlannerCompoundTask* c2 = Compound();
    gcPlannerCompoundTask* c3 = Compound();
    gcPlannerPrimitiveTask* p1 = Primitive(1);
    Method(g, {c1, p1, c2});
    Answer(Method(c1, {Primitive(1)})->m_precondition, 0.0f);
    Method(c1, {c3, Primitive(1)});
    Method(c2, {Primitive(1)});
    Method(c3, {Primitive(1)});
    agent.AddGoal(g);

    gcPlanner::MakePlan(&agent);
    EXPECT_EQ(Plan(), (std::vector<P>{{g, 0}, {c1, 1}, {c3, 0}, {c2, 0}}));
    EXPECT_EQ(agent.log, (std::vector<std::string>{"clear", "goal 0", "advance", "execute"}));
}

TEST_F(PlannerTest, MakePlanStartsTheFirstGoalThatHasAPlan) {
    gcPlannerCompoundTask* none = Compound();
    Method(none, {});
    gcPlannerCompoundTask* some = Compound();
    Method(some, {Primitive(1)});
    agent.AddGoal(none);
    agent.AddGoal(some);
    agent.plan.push_back(gcPlannerMethodHelper(cHandleT<gcPlannerTask>(none), 3));

    gcPlanner::MakePlan(&agent);
    EXPECT_EQ(agent.current, 1);
    EXPECT_EQ(Plan(), (std::vector<P>{{some, 0}}));
    EXPECT_EQ(agent.log, (std::vector<std::string>{"clear", "goal 0", "goal 1", "advance", "execute"}));
}

TEST_F(PlannerTest, APrimitiveGoalEndsTheWalkWithoutAPlan) {
    gcPlannerCompoundTask* some = Compound();
    Method(some, {Primitive(1)});
    agent.AddGoal(Primitive(1));
    agent.AddGoal(some);
    gcPlanner::MakePlan(&agent);
    EXPECT_TRUE(agent.plan.empty());
    EXPECT_EQ(agent.current, -1);
    EXPECT_EQ(agent.log, (std::vector<std::string>{"clear"}));
}

TEST_F(PlannerTest, GoalsThatDoNotResolveArePassedOver) {
    gcPlannerCompoundTask* some = Compound();
    Method(some, {Primitive(1)});
    gcPlannerCompoundTask* gone = Compound();
    agent.AddGoal(gone);
    delete gone;
    agent.AddGoal(some);
    gcPlanner::MakePlan(&agent);
    EXPECT_EQ(agent.log, (std::vector<std::string>{"clear", "goal 1", "advance", "execute"}));
}

TEST_F(PlannerTest, WithoutGoalsTheOldPlanStays) {
    gcPlannerCompoundTask* c = Compound();
    agent.plan.push_back(gcPlannerMethodHelper(cHandleT<gcPlannerTask>(c), 2));
    gcPlanner::MakePlan(&agent);
    EXPECT_EQ(Plan(), (std::vector<P>{{c, 2}}));
    EXPECT_TRUE(agent.log.empty());
}

TEST_F(PlannerTest, WhenNoGoalHasAPlanTheLastTriedStaysCurrent) {
    gcPlannerCompoundTask* a = Compound();
    Method(a, {});
    gcPlannerCompoundTask* b = Compound();
    Method(b, {});
    agent.AddGoal(a);
    agent.AddGoal(b);
    gcPlanner::MakePlan(&agent);
    EXPECT_EQ(agent.current, 1);
    EXPECT_TRUE(agent.plan.empty());
    EXPECT_EQ(agent.log, (std::vector<std::string>{"clear", "goal 0", "goal 1"}));
}

TEST_F(PlannerTest, EachGoalIsSearchedWithItsOwnParticipant) {
    gcPlannerPrimitiveTask* first = Primitive();
    gcPlannerPrimitiveTask* second = Primitive();
    // One network for both goals; its method applies only to the second goal's object.
    gcPlannerCompoundTask* g = Compound();
    std::vector<cBase*> seen;
    On(Method(g, {Primitive(1)})->m_precondition, [&] {
        seen.push_back(gcEvent::GetCurParams()->m_pParticipants[1]);
        return gcEvent::GetCurParams()->m_pParticipants[1] == second ? 1.0f : 0.0f;
    });
    agent.AddGoal(g, first);
    agent.AddGoal(g, second);
    gcPlanner::MakePlan(&agent);
    EXPECT_EQ(seen, (std::vector<cBase*>{first, second}));
    EXPECT_EQ(agent.current, 1);
    EXPECT_EQ(agent.plan.size(), 1u);
}

TEST_F(PlannerTest, AssigningAPrimitiveTaskAddsNothing) {
    EXPECT_TRUE(gcPlanner::AssignPlanToEntity(&agent, cHandleT<gcPlannerTask>(Primitive())));
    EXPECT_TRUE(agent.plan.empty());
    // A choice that names an empty slot or no method at all is no plan.
    gcPlannerCompoundTask* c = Compound();
    EmptySlot(c);
    c->m_nChosenMethod = 0;
    EXPECT_FALSE(gcPlanner::AssignPlanToEntity(&agent, cHandleT<gcPlannerTask>(c)));
    c->m_nChosenMethod = 5;
    EXPECT_FALSE(gcPlanner::AssignPlanToEntity(&agent, cHandleT<gcPlannerTask>(c)));
    EXPECT_TRUE(agent.plan.empty());
}

TEST_F(PlannerTest, MethodHelperNamesAMethodOfACompoundTask) {
    gcPlannerCompoundTask* c = Compound();
    gcPlannerMethod* m0 = Method(c, {Primitive()});
    EmptySlot(c);
    const cHandleT<gcPlannerTask> h(c);
    EXPECT_EQ(gcPlannerMethodHelper(h, 0).Get(), m0);
    EXPECT_EQ(gcPlannerMethodHelper(h, 1).Get(), nullptr);
    EXPECT_EQ(gcPlannerMethodHelper(h, 2).Get(), nullptr);
    EXPECT_EQ(gcPlannerMethodHelper(h, -1).Get(), nullptr);
    EXPECT_EQ(gcPlannerMethodHelper(cHandleT<gcPlannerTask>(Primitive()), 0).Get(), nullptr);
    EXPECT_EQ(gcPlannerMethodHelper().Get(), nullptr);
}

}  // namespace
}  // namespace plannertest
