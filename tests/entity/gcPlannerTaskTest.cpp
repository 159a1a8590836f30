// Planner task and method data: both block versions of each, the version windows,
// the parameter invariant, references resolved through the data set, damaged files,
// copies, reference visits and the group.
#include "core/cReferenceVisitor.h"
#include "tests/entity/PlannerFixture.h"

namespace plannertest {
namespace {

using namespace fixture;

// Builds task files from plain data, reads them back and checks the resulting planner tasks,
// mostly by asking them for costs, conditions and plans. FullPrimitive and GoodCompoundFile supply
// well-filled data, which the tests then vary by version, cut short or damage bit by bit. Events
// in that data are short scripts that return a number or a parameter, so an answer shows that the
// right event was read into the right place. Subtasks are referred to by GUID and have to exist
// before the file naming them is read.
PrimitiveTaskData FullPrimitive(uint32_t version) {
    PrimitiveTaskData t;
    t.version = version;
    t.name = "Walk";
    t.useFixedCost = false;
    t.fixedCost = 2.5f;
    t.cost = {Return(Num(4))};
    t.precondition = {Return(Param(0))};
    t.operatorEvent = {Return(Num(0.5f))};
    t.useCompletionInterval = true;
    t.completionCheck = {Return(Num(0))};
    t.completionInterval = 300;
    t.uninterruptible = true;
    return t;
}

TEST_F(PlannerTest, PrimitiveTaskBlocksOfBothVersions) {
    for (uint32_t version : {1u, 2u}) {
        gcPlannerPrimitiveTask* t = Primitive();
        ASSERT_TRUE(ReadFile(t, PrimitiveTaskFile(FullPrimitive(version)))) << version;
        EXPECT_STREQ(t->GetNameRef().Get(), "Walk");
        EXPECT_FALSE(t->m_bUseFixedCost);
        EXPECT_EQ(t->m_fFixedCost, 2.5f);
        // The fixed cost of 2.5 is stored as well but switched off, so 4 can come from nothing but
        // the cost event.
        EXPECT_EQ(t->GetCost(&agent), 4.0f) << "the cost event's answer";
        // The precondition returns its parameter, and zero counts as false: 0 fails and 2 passes.
        EXPECT_FALSE(t->CheckPrecondition(&agent, 0.0f));
        EXPECT_TRUE(t->CheckPrecondition(&agent, 2.0f));
        EXPECT_EQ(t->RunOperator(&agent, 0.0f), 0.5f);
        EXPECT_TRUE(t->m_bUseCompletionInterval);
        EXPECT_FALSE(t->CheckCompletion(&agent));
        EXPECT_EQ(static_cast<int>(t->m_completionInterval), 300);
        // A version 1 file leaves the flag at its default, false, even though the data asks for
        // true.
        EXPECT_EQ(t->m_bUninterruptible, version == 2) << "only version 2 stores it";
    }
}

TEST_F(PlannerTest, NewTasksAndMethodsHoldTheDefaults) {
    gcPlannerPrimitiveTask* p = Primitive();
    p->m_fFixedCost = 10.0f;  // the fixture sets a cost; the rest is as made
    EXPECT_TRUE(p->m_bUseFixedCost);
    EXPECT_FALSE(p->m_bUseCompletionInterval);
    EXPECT_FALSE(p->m_bUninterruptible);
    EXPECT_EQ(static_cast<int>(p->m_completionInterval), 600);
    EXPECT_STREQ(p->m_costEvent.GetEventName(), "Cost Event");
    EXPECT_STREQ(p->m_precondition.GetEventName(), "Precondition");
    EXPECT_STREQ(p->m_operatorEvent.GetEventName(), "Operator");
    EXPECT_STREQ(p->m_completionCheck.GetEventName(), "Completion Check");
    EXPECT_TRUE(p->CheckCompletion(&agent)) << "an empty completion check holds";
    EXPECT_EQ(p->RunOperator(&agent, 1.0f), 0.0f);

    // Made directly from the pool and not through the fixture's helper, so the test deletes it
    // itself.
    auto* c = static_cast<gcPlannerCompoundTask*>(gcPlannerCompoundTask::New(&pool, nullptr));
    EXPECT_TRUE(c->m_bTakeFirstValidMethod);
    EXPECT_EQ(c->m_nChosenMethod, 0);
    EXPECT_EQ(c->GetNumMethods(), 0);
    delete c;

    auto* m = static_cast<gcPlannerMethod*>(gcPlannerMethod::New(&pool, nullptr));
    EXPECT_FALSE(m->m_bLoops);
    EXPECT_FALSE(m->m_bHasSubtaskParameters);
    EXPECT_STREQ(m->m_precondition.GetEventName(), "Precondition");
    EXPECT_STREQ(m->m_loopExitCondition.GetEventName(), "Loop Exit Condition");
    delete m;
}

TEST_F(PlannerTest, BlocksOutsideTheirVersionWindowFailAndAreSkipped) {
    PrimitiveTaskData p0 = FullPrimitive(2), p3 = FullPrimitive(2), base2 = FullPrimitive(2);
    p0.version = 0;
    p3.version = 3;
    // The outer block keeps the accepted version 2 here; it is the nested task block that is out
    // of range. The refusal has to travel outwards from the inner block to the whole read.
    base2.taskVersion = 2;
    // Compound blocks are tried on both sides of version 3, and their nested task block at 0,
    // below its accepted version.
    CompoundTaskData c2, c4, cbase;
    c2.version = 2;
    c4.version = 4;
    cbase.taskVersion = 0;
    const struct {
        const char* what;
        bool primitive;
        std::function<void(DataFileWriter&)> write;
    } cases[] = {
        {"primitive version 0", true, [&](DataFileWriter& w) { WritePrimitiveTask(w, p0); }},
        {"primitive version 3", true, [&](DataFileWriter& w) { WritePrimitiveTask(w, p3); }},
        {"task block version 2", true, [&](DataFileWriter& w) { WritePrimitiveTask(w, base2); }},
        {"compound version 2", false, [&](DataFileWriter& w) { WriteCompoundTask(w, c2); }},
        {"compound version 4", false, [&](DataFileWriter& w) { WriteCompoundTask(w, c4); }},
        {"compound's task block version 0", false, [&](DataFileWriter& w) { WriteCompoundTask(w, cbase); }},
    };
    PrimitiveTaskData after;
    after.name = "After";
    after.fixedCost = 6.0f;
    for (const auto& k : cases) {
        // The refused block, then a good one: the reader stands at the second.
        DataFileWriter w;
        k.write(w);
        WritePrimitiveTask(w, after);
        disc.Write("pair.dat", w.Finish());
        cFile file;
        ASSERT_TRUE(file.Open("pair.dat"));
        gcPlannerTask* refused = k.primitive ? static_cast<gcPlannerTask*>(gcPlannerPrimitiveTask::New(&pool, nullptr))
                                             : static_cast<gcPlannerTask*>(gcPlannerCompoundTask::New(&pool, nullptr));
        auto* next = static_cast<gcPlannerPrimitiveTask*>(gcPlannerPrimitiveTask::New(&pool, nullptr));
        // A refused block still has to move the file position to its end. Otherwise the next read
        // would begin inside it and fail as well.
        EXPECT_FALSE(refused->Read(file, &pool)) << k.what;
        EXPECT_TRUE(next->Read(file, &pool)) << k.what;
        // The refused primitive blocks hold 2.5, so 6 shows that the second block was read and not
        // part of the first.
        EXPECT_EQ(next->m_fFixedCost, 6.0f) << k.what;
        file.Close(true);
        delete refused;
        delete next;
    }
}

TEST_F(PlannerTest, CompoundTaskReadsItsMethodsAndTheirSubtasks) {
    gcPlannerPrimitiveTask* a = Primitive(1);
    gcPlannerPrimitiveTask* b = Primitive(2);
    CompoundTaskData data;
    data.takeFirstValidMethod = false;
    MethodData full;
    full.name = "Full";
    full.precondition = {Return(Num(1))};
    full.subtasks = {Ref(a), Ref(b)};
    full.hasSubtaskParameters = true;
    // One value more than there are subtasks; the 9 must be gone after reading.
    full.parameters = {0.5f, 1.5f, 9.0f};
    full.loops = true;
    full.loopExit = {Return(Num(0))};
    MethodData old;
    old.version = 1;
    old.name = "Old";
    // The second reference names a GUID that nothing in the set has. The slot is kept and reads as
    // null, so later subtasks would not move up.
    old.subtasks = {Ref(b), {gcPlannerPrimitiveTask::Type()->GetTypeId(), kGuid, 0xDEAD}};
    // The missing entry in the middle becomes a null method, and the old one stays at index 2.
    data.methods = {full, std::nullopt, old};

    gcPlannerCompoundTask* c = Compound();
    ASSERT_TRUE(ReadFile(c, CompoundTaskFile(data)));
    EXPECT_FALSE(c->m_bTakeFirstValidMethod);
    ASSERT_EQ(c->GetNumMethods(), 3);
    gcPlannerMethod* m = c->GetMethod(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetOwner(), c);
    EXPECT_STREQ(m->GetNameRef().Get(), "Full");
    ASSERT_EQ(m->GetNumSubtasks(), 2);
    EXPECT_EQ(m->GetSubtask(0), a);
    EXPECT_EQ(m->GetSubtask(1), b);
    EXPECT_EQ(m->m_subtaskParameters.GetSize(), 2) << "one parameter per subtask";
    EXPECT_EQ(m->GetSubtaskParameter(0), 0.5f);
    EXPECT_EQ(m->GetSubtaskParameter(1), 1.5f);
    // The exit condition answers 0, which means not yet, so the method goes on looping.
    EXPECT_TRUE(m->WillLoop(&agent));
    EXPECT_EQ(c->GetMethod(1), nullptr);
    gcPlannerMethod* o = c->GetMethod(2);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->GetNameRef().Get(), "Old");
    // Version 1 methods carry neither loops nor parameters, so these stay at their defaults.
    EXPECT_FALSE(o->m_bLoops);
    EXPECT_FALSE(o->m_bHasSubtaskParameters);
    EXPECT_EQ(o->m_subtaskParameters.GetSize(), 0);
    EXPECT_EQ(o->GetSubtask(0), b);
    EXPECT_EQ(o->GetSubtask(1), nullptr) << "a task the data set does not hold";

    // The read network plans: the full method costs 3, the empty slot ends the walk.
    EXPECT_EQ(gcPlanner::CalcPlanForMethod(&agent, m), 3.0f);
    // The first subtask alone could be planned, but the null second one makes the whole method
    // fail with -1.
    EXPECT_EQ(gcPlanner::CalcPlanForMethod(&agent, o), -1.0f);
    EXPECT_EQ(gcPlanner::CalcPlanForTask(&agent, cHandleT<gcPlannerTask>(c), 0.0f), -1.0f);
}

TEST_F(PlannerTest, MethodParametersMatchTheSubtasksAfterReadAndReset) {
    gcPlannerPrimitiveTask* a = Primitive(1);
    // The stored list is fitted to the number of subtasks: {1, 2, 3} with 2 subtasks loses the 3,
    // and {1} with 3 subtasks is filled up to {1, 0, 0}. With the switch off or no subtasks the
    // list ends up empty whatever was stored.
    const struct {
        bool has;
        std::vector<float> stored;
        int subtasks;
        std::vector<float> expect;
    } cases[] = {
        {true, {1, 2, 3}, 2, {1, 2}},
        {true, {1}, 3, {1, 0, 0}},
        {true, {}, 2, {0, 0}},
        {false, {1, 2}, 2, {}},
        {true, {4, 5}, 0, {}},
    };
    for (const auto& k : cases) {
        CompoundTaskData data;
        MethodData m;
        m.hasSubtaskParameters = k.has;
        m.parameters = k.stored;
        m.subtasks.assign(static_cast<size_t>(k.subtasks), Ref(a));
        data.methods = {m};
        gcPlannerCompoundTask* c = Compound();
        ASSERT_TRUE(ReadFile(c, CompoundTaskFile(data)));
        const gcPlannerMethod* read = c->GetMethod(0);
        ASSERT_NE(read, nullptr);
        std::vector<float> got;
        for (int i = 0; i < read->m_subtaskParameters.GetSize(); ++i) got.push_back(read->m_subtaskParameters[i]);
        EXPECT_EQ(got, k.expect) << k.has << " " << k.stored.size() << " " << k.subtasks;
    }

    // Reset after a change of the subtasks or of the switch.
    gcPlannerCompoundTask* c = Compound();
    gcPlannerMethod* m = Method(c, {a, a}, {7, 8});
    // The subtasks are changed behind the method's back, so the counts differ until Reset: two
    // parameters for three subtasks. Reset keeps 7 and 8 and adds a 0.
    ASSERT_TRUE(m->m_subtasks.SetSize(3, cHandleT<gcPlannerTask>(a)));
    m->Reset(&pool, true);
    ASSERT_EQ(m->m_subtaskParameters.GetSize(), 3);
    EXPECT_EQ(m->m_subtaskParameters[0], 7.0f);
    EXPECT_EQ(m->m_subtaskParameters[2], 0.0f);
    m->m_bHasSubtaskParameters = false;
    m->Reset(&pool, true);
    EXPECT_EQ(m->m_subtaskParameters.GetSize(), 0);

    // The task's Reset reaches its methods.
    m->m_bHasSubtaskParameters = true;
    // The parameters were emptied above and the switch is on again, so a size of 3 can only come
    // from the method's own Reset, called by the task.
    c->Reset(&pool, true);
    EXPECT_EQ(m->m_subtaskParameters.GetSize(), 3);
}

// Packs a method with parameters and a loop, an empty slot and a version 1 method into one file,
// so that cuts and flipped bits land in many different parts of the reader.
std::vector<uint8_t> GoodCompoundFile(const ObjRef& sub) {
    CompoundTaskData data;
    MethodData m;
    m.precondition = {Return(Num(1))};
    m.subtasks = {sub, sub};
    m.hasSubtaskParameters = true;
    m.parameters = {1, 2};
    m.loops = true;
    m.loopExit = {Return(Param(0))};
    MethodData v1;
    v1.version = 1;
    v1.subtasks = {sub};
    data.methods = {m, std::nullopt, v1};
    return CompoundTaskFile(data);
}

TEST_F(PlannerTest, DamagedTaskFilesFailWithoutReadingPastThem) {
    gcPlannerPrimitiveTask* a = Primitive(1);
    const std::vector<uint8_t> files[] = {GoodCompoundFile(Ref(a)), PrimitiveTaskFile(FullPrimitive(2))};
    for (const std::vector<uint8_t>& good : files) {
        // The two files are told apart by address: the first array element is the compound one,
        // and it decides which class reads the bytes.
        const bool compound = &good == &files[0];
        auto read = [&](const std::vector<uint8_t>& bytes) {
            cBase* t = compound ? gcPlannerCompoundTask::New(&pool, nullptr) : gcPlannerPrimitiveTask::New(&pool, nullptr);
            const bool ok = ReadFile(t, bytes);
            // Whatever was read is consistent enough to plan with and to delete.
            if (auto* c = dcast<gcPlannerCompoundTask*>(t)) {
                for (int i = 0; i < c->GetNumMethods(); ++i) {
                    const gcPlannerMethod* m = c->GetMethod(i);
                    if (!m) continue;
                    // The invariant planning relies on: either no parameters or exactly one per
                    // subtask. It has to hold even when the read stopped halfway.
                    EXPECT_TRUE(m->m_subtaskParameters.GetSize() == 0 ||
                                m->m_subtaskParameters.GetSize() == m->GetNumSubtasks());
                }
            }
            delete t;
            return ok;
        };
        ASSERT_TRUE(read(good));
        // The first 8 bytes are always kept, and the cuts move on by 3 bytes. Each of them has to
        // be reported as a failure.
        for (size_t n = 8; n + 4 < good.size(); n += 3)
            EXPECT_FALSE(read(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)))) << "cut at " << n;
        for (size_t i = 8; i < good.size(); ++i) {
            std::vector<uint8_t> flipped = good;
            // One bit per byte is flipped, moving with the position: bit 0 in byte 8, bit 7 in
            // byte 15, bit 0 again in byte 16.
            flipped[i] ^= static_cast<uint8_t>(1u << (i % 8));
            // The result is not checked, because a flipped bit can still leave a valid file, for
            // example with another cost. What counts is that reading, the checks and the deletion
            // all get through.
            read(flipped);
        }
    }
}

TEST_F(PlannerTest, CopiesAreDeep) {
    gcPlannerPrimitiveTask* a = Primitive(1);
    gcPlannerPrimitiveTask* p = Primitive(3);
    p->m_bUseFixedCost = false;
    Answer(p->m_costEvent, 4.0f);
    Answer(p->m_operatorEvent, 0.25f);
    p->m_bUseCompletionInterval = true;
    p->m_bUninterruptible = true;
    p->m_completionInterval = cTimeValue(120);
    auto* pc = static_cast<gcPlannerPrimitiveTask*>(gcPlannerPrimitiveTask::New(&pool, nullptr));
    pc->AssignCopy(p);
    EXPECT_FALSE(pc->m_bUseFixedCost);
    EXPECT_EQ(pc->m_fFixedCost, 3.0f);
    EXPECT_EQ(pc->GetCost(&agent), 4.0f);
    EXPECT_EQ(pc->RunOperator(&agent, 0), 0.25f);
    EXPECT_TRUE(pc->m_bUseCompletionInterval);
    EXPECT_TRUE(pc->m_bUninterruptible);
    EXPECT_EQ(static_cast<int>(pc->m_completionInterval), 120);
    // Equal answers could also come from a shared action. Different pointers show that the copy
    // has its own, so deleting one task leaves the other whole.
    EXPECT_NE(pc->m_costEvent.GetActions().Get(0), p->m_costEvent.GetActions().Get(0));
    delete pc;

    gcPlannerCompoundTask* c = Compound(false);
    gcPlannerMethod* m = Method(c, {a, p}, {1, 2});
    m->m_bLoops = true;
    Answer(m->m_loopExitCondition, 0.0f);
    EmptySlot(c);
    c->m_nChosenMethod = 1;
    auto* cc = static_cast<gcPlannerCompoundTask*>(gcPlannerCompoundTask::New(&pool, nullptr));
    cc->AssignCopy(c);
    EXPECT_FALSE(cc->m_bTakeFirstValidMethod);
    EXPECT_EQ(cc->m_nChosenMethod, 1);
    ASSERT_EQ(cc->GetNumMethods(), 2);
    gcPlannerMethod* mc = cc->GetMethod(0);
    ASSERT_NE(mc, nullptr);
    EXPECT_NE(mc, m);
    // The copied method belongs to the copied task; pointing back to the original would leave it
    // with a dangling owner once that is deleted.
    EXPECT_EQ(mc->GetOwner(), cc);
    // The depth ends at the subtasks. They are references to tasks that exist on their own, so the
    // copy names the same ones.
    EXPECT_EQ(mc->GetSubtask(0), a);
    EXPECT_EQ(mc->GetSubtask(1), p);
    EXPECT_EQ(mc->GetSubtaskParameter(1), 2.0f);
    EXPECT_TRUE(mc->WillLoop(&agent));
    EXPECT_EQ(cc->GetMethod(1), nullptr);
    delete cc;
}

TEST_F(PlannerTest, ReferenceVisitsReachEventsMethodsAndSubtasks) {
    gcPlannerPrimitiveTask* p = Primitive(1);
    gcPlannerCompoundTask* c = Compound();
    // The null subtask is there on purpose: the visit has to step over it and still reach the loop
    // exit condition.
    gcPlannerMethod* m = Method(c, {p, nullptr});
    struct Seen {
        std::vector<std::pair<cBase*, cBase*>> edges;
    } seen;
    auto record = [](cBase* from, cBase* to, void* user) {
        static_cast<Seen*>(user)->edges.emplace_back(from, to);
    };
    const unsigned int mask = 0x40000;
    // The visit starts at the compound task alone, so the edges from p to its events prove that it
    // went through the method and on into the subtask.
    c->VisitReferences(mask, nullptr, record, &seen, 0);
    auto has = [&](cBase* from, cBase* to) {
        for (const auto& e : seen.edges)
            if (e.first == from && e.second == to) return true;
        return false;
    };
    EXPECT_TRUE(has(c, m));
    EXPECT_TRUE(has(m, &m->m_precondition));
    EXPECT_TRUE(has(m, p));
    EXPECT_TRUE(has(m, &m->m_loopExitCondition));
    EXPECT_TRUE(has(p, &p->m_costEvent));
    EXPECT_TRUE(has(p, &p->m_precondition));
    EXPECT_TRUE(has(p, &p->m_operatorEvent));
    EXPECT_TRUE(has(p, &p->m_completionCheck));
    EXPECT_TRUE(p->WasReferenceVisited(mask));
    // A visit leaves its bit set on what it reached, and a set bit marks an object as already
    // seen. Both tasks are cleared so that a later visit with this mask starts fresh.
    c->ClearVisitedReferences(mask);
    p->ClearVisitedReferences(mask);
}

TEST_F(PlannerTest, TheGroupManagesEveryPlannerTask) {
    const cType* type = gcPlannerTask::Type();
    EXPECT_EQ(type->GetTypeId(), 710u);
    EXPECT_TRUE(type->IsAbstract());
    EXPECT_TRUE(type->IsExternal());
    EXPECT_STREQ(type->GetDataDirectory(), "Planner Tasks");
    EXPECT_STREQ(type->GetFileExtension(), "tsk");
    EXPECT_STREQ(gcPlannerPrimitiveTask::Type()->GetFileExtension(), "tsk");
    EXPECT_STREQ(gcPlannerCompoundTask::Type()->GetDataDirectory(), "Planner Tasks");
    EXPECT_EQ(gcPlannerPrimitiveTask::Type()->GetTypeId(), 717u);
    EXPECT_EQ(gcPlannerCompoundTask::Type()->GetTypeId(), 718u);
    EXPECT_EQ(gcPlannerMethod::Type()->GetTypeId(), 712u);
    EXPECT_EQ(gcPlannerTaskGroup::Type()->GetTypeId(), 711u);

    cGroup* group = set->FindGroup(gcPlannerPrimitiveTask::Type());
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->IsA(gcPlannerTaskGroup::Type()));
    // Both concrete classes lead to the same group object, which manages their abstract base, so
    // primitive and compound tasks share one directory and one file extension.
    EXPECT_EQ(set->FindGroup(gcPlannerCompoundTask::Type()), group);
    EXPECT_EQ(group->GetManagedType(), type);
    EXPECT_STREQ(group->GetDataDirectory(), "Planner Tasks");
    EXPECT_STREQ(group->GetFileExtension(), "tsk");
    EXPECT_TRUE(group->IsManagedTypeExternal());
    EXPECT_TRUE(gcPlannerTaskGroup::IsManagedTypeExternalStatic());
    EXPECT_TRUE(gcPlannerTaskGroup::CanManagedTypeAutoCreateGroup());
}

}  // namespace
}  // namespace plannertest
